#pragma once

// A small HTTP server on 127.0.0.1 for the network tests: each path answers as the test set it
// up (a status, headers, a body, or no answer at all), over plain HTTP or, with the test
// certificate of tests/fixtures/tls, over https. Every request is recorded with its method,
// path, headers and body. One request per connection.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace TestHttp {

inline QString fixture(const QString& name)
{
    return QStringLiteral(PENLOFT_FIXTURES_DIR "/tls/") + name;
}

inline QSslCertificate testCertificate()
{
    QFile file(fixture(QStringLiteral("localhost.crt")));
    file.open(QIODevice::ReadOnly);
    return QSslCertificate(file.readAll(), QSsl::Pem);
}

// Makes the program trust the test certificate (and nothing less than it trusted before).
inline void trustTestCertificate()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(testCertificate());
    QSslConfiguration::setDefaultConfiguration(configuration);
}

struct Request
{
    QByteArray method;
    QByteArray path;                       // with the query
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct Response
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // No Content-Length: the body ends when the connection closes.
    bool unknownLength = false;
    // Never answers (the connection stays open).
    bool stall = false;
    // Sends the headers and this much of the body, then closes the connection.
    qsizetype cutAfter = -1;
    // Sends the headers and this much of the body, then nothing more.
    qsizetype stallAfter = -1;
    // Sends the headers, then chunks of the body ("Transfer-Encoding: chunked") for ever, as fast
    // as the client takes them, until the client goes.
    bool endless = false;
    // Sends the headers, then the body one byte every this many milliseconds.
    int trickleMs = 0;
};

class Server : public QObject
{
public:
    enum class Scheme
    {
        Http,
        Https
    };

    explicit Server(Scheme scheme = Scheme::Http) : m_scheme(scheme)
    {
        if (scheme == Scheme::Https) {
            auto* server = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            QFile key(fixture(QStringLiteral("localhost.key")));
            key.open(QIODevice::ReadOnly);
            configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
            configuration.setLocalCertificate(testCertificate());
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(configuration);
            connect(server, &QSslServer::sslErrors, server, [](QSslSocket*, const QList<QSslError>&) {});
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &Server::accept);
        m_server->listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server->serverPort(); }
    // The address of `path` on this server ("/feed" -> "https://127.0.0.1:<port>/feed").
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(m_scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(port())
                        .arg(path));
    }
    // "127.0.0.1:<port>", for host settings.
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    // Each path answers with what was set for it last.
    void route(const QByteArray& path, const Response& response)
    {
        m_handlers.remove(path);
        m_routes.insert(path, response);
    }
    void route(const QByteArray& path, const QByteArray& body, const QByteArray& contentType = "text/xml")
    {
        Response response;
        response.body = body;
        response.headers.append({"Content-Type", contentType});
        route(path, response);
    }
    // Answers a path from a function of the request.
    void route(const QByteArray& path, std::function<Response(const Request&)> answer)
    {
        m_routes.remove(path);
        m_handlers.insert(path, std::move(answer));
    }

    // How many bytes of bodies this server has handed to its sockets, and how many connections
    // have closed (an answer that never ends closes only when the client goes).
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    int connectionsClosed() const { return m_connectionsClosed; }

    QList<Request> requests() const { return m_requests; }
    Request lastRequest() const { return m_requests.isEmpty() ? Request() : m_requests.constLast(); }

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool answered = false;
    };

    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, connection] { read(connection); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            read(connection);
        }
    }

    void read(const std::shared_ptr<Connection>& connection)
    {
        if (!connection->socket || connection->answered)
            return;
        connection->buffer += connection->socket->readAll();
        const qsizetype headerEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = connection->buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                       lines.at(i).mid(colon + 1).trimmed());
        }
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (connection->buffer.size() - (headerEnd + 4) < length)
            return;
        request.body = connection->buffer.mid(headerEnd + 4, length);
        connection->answered = true;
        m_requests.append(request);
        answer(connection->socket, request);
    }

    void answer(QTcpSocket* socket, const Request& request)
    {
        const QByteArray path = request.path.split('?').value(0);
        Response response;
        if (m_handlers.contains(path))
            response = m_handlers.value(path)(request);
        else if (m_routes.contains(path))
            response = m_routes.value(path);
        else
            response = Response{404, "Not Found", {{"Content-Type", "text/plain"}}, "No such page"};
        if (response.stall)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (response.endless)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!response.unknownLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_connectionsClosed; });
        if (response.endless) {
            // The next chunk goes out whenever the last one has left.
            const QByteArray chunk =
                QByteArray::number(response.body.size(), 16) + "\r\n" + response.body + "\r\n";
            auto more = [this, socket, chunk] {
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0) {
                    m_bodyBytesSent += chunk.size();
                    socket->write(chunk);
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        if (response.trickleMs > 0) {
            auto* timer = new QTimer(socket);
            auto position = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, socket, [this, socket, body = response.body, position] {
                if (*position < body.size()) {
                    socket->write(body.mid((*position)++, 1));
                    ++m_bodyBytesSent;
                }
            });
            timer->start(response.trickleMs);
            return;
        }
        if (response.stallAfter >= 0) {
            socket->write(response.body.left(response.stallAfter));
            m_bodyBytesSent += response.body.left(response.stallAfter).size();
            socket->flush();
            return;
        }
        socket->write(response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body);
        m_bodyBytesSent +=
            response.cutAfter >= 0 ? response.body.left(response.cutAfter).size() : response.body.size();
        socket->flush();
        socket->disconnectFromHost();
    }

    Scheme m_scheme;
    QTcpServer* m_server = nullptr;
    QHash<QByteArray, Response> m_routes;
    QHash<QByteArray, std::function<Response(const Request&)>> m_handlers;
    QList<Request> m_requests;
    qint64 m_bodyBytesSent = 0;
    int m_connectionsClosed = 0;
};

} // namespace TestHttp
