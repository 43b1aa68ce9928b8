// A phone on the local network, for the integration test of the phone sync over the real mDNS
// responder: it announces "_penlo._tcp" with its TXT record, serves one property list to the
// first connection, then watches for the computer's reply: a reply with another passcode answers
// another phone and is passed over. It tries the return offer from a second address (which must
// get nothing) and collects it from its own. Its journal is "DEVICE Journal". Each finding is one
// line on standard output; the exit code is 0 when the reply was right.
//
//   phone_peer DEVICE PASSCODE xml|binary one-way|two-way [SECONDS]

#include "PlPropertyList.h"
#include "PlServiceDiscovery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QVariantMap payload(const QString& device)
{
    const QVariantMap session{{"sessionID", QString(device + QStringLiteral("-S1"))},
                              {"title", "Peer"},
                              {"text", "Sent by the peer."},
                              {"timeUpdated", 8.0e8}};
    const QVariantMap entry{{"date", QDateTime(QDate(2026, 1, 5), QTime(12, 0))},
                            {"entryID", QString(device + QStringLiteral("-E1"))},
                            {"entryTags", QVariantList{}},
                            {"sessions", QVariantList{session}},
                            {"images", QVariantList{}},
                            {"timeUpdated", qint64(800000000)}};
    const QVariantMap journal{{"journalID", QString(device + QStringLiteral("-J1"))},
                              {"title", QString(device + QStringLiteral(" Journal"))},
                              {"timeUpdated", 7.0e8},
                              {"entries", QVariantList{entry}}};
    return {{"allTags", QVariantList{}}, {"userData", QVariantList{journal}}, {"lastSent", 0.0}};
}

// Reads everything a connection from `local` to the offer gives, until it closes.
void readOffer(const QHostAddress& local, const QHostAddress& host, quint16 port,
               const std::function<void(const QByteArray&, bool connected)>& done)
{
    auto* socket = new QTcpSocket;
    auto* data = new QByteArray;
    auto* wasConnected = new bool(false);
    socket->bind(local, 0);
    QObject::connect(socket, &QTcpSocket::connected, [wasConnected] { *wasConnected = true; });
    QObject::connect(socket, &QTcpSocket::readyRead, [socket, data] { *data += socket->readAll(); });
    auto finish = [socket, data, wasConnected, done] {
        if (!socket->property("finished").toBool()) {
            socket->setProperty("finished", true);
            *data += socket->readAll();
            done(*data, *wasConnected);
            socket->deleteLater();
            delete data;
            delete wasConnected;
        }
    };
    QObject::connect(socket, &QTcpSocket::disconnected, socket, finish);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, finish);
    socket->connectToHost(host, port);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        say(QStringLiteral("usage: phone_peer DEVICE PASSCODE xml|binary one-way|two-way [SECONDS]"));
        return 2;
    }
    const QString device = args.at(1);
    const QByteArray passcode = args.at(2).toLatin1();
    const bool binary = args.at(3) == QLatin1String("binary");
    const bool twoWay = args.at(4) == QLatin1String("two-way");
    const int seconds = args.size() > 5 ? args.at(5).toInt() : 60;

    const QByteArray data =
        binary ? PlPropertyList::toBinary(payload(device)) : PlPropertyList::toXml(payload(device));
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        say(QStringLiteral("cannot listen"));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            say(QStringLiteral("served"));
            socket->write(data);
            socket->disconnectFromHost();
        }
    });
    const PlServiceName own{QStringLiteral("Penloft M on %1").arg(device), QStringLiteral("_penlo._tcp")};
    std::unique_ptr<PlServicePublication> publication = PlServiceDiscovery::publish(
        own, server.serverPort(),
        {{QStringLiteral("deviceName"), device.toUtf8()}, {QStringLiteral("remotePasscode"), passcode}});
    QObject::connect(publication.get(), &PlServicePublication::published,
                     [] { say(QStringLiteral("announced")); });
    QObject::connect(publication.get(), &PlServicePublication::notPublished, [&](const QString& reason) {
        say(QStringLiteral("not announced: %1").arg(reason));
        app.exit(1);
    });

    const QString expected =
        twoWay ? QStringLiteral("penloft_returns_data") : QStringLiteral("penloft_confirms_receipt");
    std::unique_ptr<PlServiceBrowser> browser;
    std::unique_ptr<PlServiceResolver> resolver;
    bool answered = false;
    std::function<void(const PlServiceName&)> lookForReply;
    // A reply with another passcode answers another phone: it is passed over, and the name is
    // looked up again in a moment (the next reply may take the same name without the browser
    // seeing it go and come).
    auto replied = [&](const PlResolvedService& reply) {
        resolver.release()->deleteLater();
        if (reply.txt.value(QStringLiteral("remotePasscode")) != passcode) {
            say(QStringLiteral("reply %1 for another phone").arg(reply.service.name));
            QTimer::singleShot(500, &app, [&, service = reply.service] { lookForReply(service); });
            return;
        }
        answered = true;
        say(QStringLiteral("reply %1 passcode right").arg(reply.service.name));
        if (!twoWay) {
            app.exit(0);
            return;
        }
        say(QStringLiteral("dataToFollow %1")
                .arg(QString::fromLatin1(reply.txt.value(QStringLiteral("dataToFollow")))));
        const quint16 port = reply.port;
        browser.reset();
        // First from a second address on this host: it must get nothing.
        readOffer(QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress::LocalHost, port,
                  [&, port](const QByteArray& stolen, bool) {
                      say(QStringLiteral("intruder got %1 bytes").arg(stolen.size()));
                      readOffer(
                          QHostAddress::LocalHost, QHostAddress::LocalHost, port,
                          [&, stolen](const QByteArray& returned, bool) {
                              const std::optional<QVariant> root = PlPropertyList::parse(returned);
                              const int journals =
                                  root ? int(root->toMap().value(QStringLiteral("userData")).toList().size())
                                       : -1;
                              say(QStringLiteral("collected %1 journals").arg(journals));
                              app.exit(stolen.isEmpty() && journals > 0 ? 0 : 1);
                          });
                  });
    };
    // Each announcement of the name is resolved; a later one replaces a resolution under way.
    lookForReply = [&](const PlServiceName& found) {
        if (found.name != expected || answered)
            return;
        resolver = PlServiceDiscovery::resolve(found, std::chrono::seconds(5));
        QObject::connect(resolver.get(), &PlServiceResolver::failed, [&, found](const QString& reason) {
            say(QStringLiteral("reply not resolved: %1").arg(reason));
            resolver.release()->deleteLater();
            QTimer::singleShot(500, &app, [&, found] { lookForReply(found); });
        });
        QObject::connect(resolver.get(), &PlServiceResolver::resolved, replied);
    };
    // The reply is looked for once the data went out, as the phone does: a reply announced
    // before that answers another phone.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        if (browser)
            return;
        browser = PlServiceDiscovery::browse(QStringLiteral("_penlo._tcp"));
        QObject::connect(browser.get(), &PlServiceBrowser::serviceFound, lookForReply);
    });
    QTimer::singleShot(seconds * 1000, [&] {
        say(QStringLiteral("timed out"));
        app.exit(3);
    });
    const int code = app.exec();
    // Discovery objects go while the event loop's thread data still exists.
    resolver.reset();
    browser.reset();
    publication.reset();
    return code;
}
