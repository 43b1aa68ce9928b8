#pragma once

// The blog service of blog_server.py (Python's own XML-RPC server) started for a test, and what it
// was sent.

#include "PlXmlRpcConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <memory>

namespace BlogTest {

constexpr int kWait = 30000;

// A handle on the one blog service of the test program. The service is started on first use and
// stopped when the application ends (starting Python for every test would cost more than the
// tests); each new handle finds it with the default answers and no calls recorded.
class PythonBlogServer
{
public:
    PythonBlogServer() : m_port(sharedPort())
    {
        if (isRunning())
            configure({{QStringLiteral("itemidFirst"), false}});
    }

    bool isRunning() const { return m_port > 0; }
    QUrl url(const QString& path = QStringLiteral("/RPC2")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // The calls the server recorded, each {"method", "params", "userAgent"}, as Python decoded
    // them (so a string and a number stay told apart).
    QJsonArray calls()
    {
        return QJsonDocument::fromJson(call(QStringLiteral("test.calls"), {}).toString().toUtf8()).array();
    }

    // Changes its answers ({"itemidFirst": true}) and forgets the calls so far.
    void configure(const QVariantMap& settings) { call(QStringLiteral("test.configure"), {settings}); }

private:
    QVariant call(const QString& method, const QVariantList& parameters)
    {
        m_last = QVariant();
        PlXmlRpcRequest request(url());
        request.setMethod(method, parameters);
        PlXmlRpcConnection* connection = PlXmlRpcConnection::open(request);
        bool done = false;
        QObject::connect(connection, &PlXmlRpcConnection::receivedResponse, connection,
                         [this, &done](const PlXmlRpcResponse& response, const QString&) {
                             m_last = response.object();
                             done = true;
                         });
        QObject::connect(connection, &PlXmlRpcConnection::failed, connection,
                         [&done](const QString&, const QString&) { done = true; });
        if (!QTest::qWaitFor([&done] { return done; }, kWait))
            qWarning("the test server did not answer");
        connection->deleteLater();
        return m_last;
    }

    static QProcess*& sharedProcess()
    {
        static QProcess* process = nullptr;
        return process;
    }

    static void stopSharedProcess()
    {
        if (QProcess* process = sharedProcess()) {
            process->kill();
            process->waitForFinished(kWait);
            delete process;
            sharedProcess() = nullptr;
        }
    }

    static int sharedPort()
    {
        static int port = 0;
        if (port > 0 || sharedProcess())
            return port;
        auto* process = new QProcess;
        sharedProcess() = process;
        qAddPostRoutine(stopSharedProcess);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(QStringLiteral("python3"),
                       {QStringLiteral(PENLOFT_SOURCE_DIR "/tests/exchange/blog_server.py")});
        if (!process->waitForStarted(kWait))
            return port;
        while (!process->canReadLine() && process->waitForReadyRead(kWait)) {
        }
        const QByteArray line = process->readLine().trimmed();
        if (line.startsWith("PORT "))
            port = line.mid(5).toInt();
        return port;
    }

    int m_port = 0;
    QVariant m_last;
};

} // namespace BlogTest
