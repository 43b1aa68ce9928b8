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

class PythonBlogServer
{
public:
    PythonBlogServer()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(PENLOFT_SOURCE_DIR "/tests/exchange/blog_server.py")});
        if (!m_process.waitForStarted(kWait))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(kWait)) {
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }

    ~PythonBlogServer()
    {
        m_process.kill();
        m_process.waitForFinished(kWait);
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

    QProcess m_process;
    int m_port = 0;
    QVariant m_last;
};

} // namespace BlogTest
