#include "PlXmlRpcConnection.h"

#include "PlNetworkAccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <utility>

PlXmlRpcResponse::PlXmlRpcResponse(const QByteArray& body) : m_body(body)
{
    if (const std::optional<PlXmlRpc::Response> parsed = PlXmlRpc::parseResponse(body)) {
        m_valid = true;
        m_response = *parsed;
    }
}

PlXmlRpcConnection::PlXmlRpcConnection(QObject* parent) : QObject(parent) {}

PlXmlRpcConnection::~PlXmlRpcConnection()
{
    cancel();
}

PlXmlRpcConnection* PlXmlRpcConnection::open(const PlXmlRpcRequest& request, QObject* parent)
{
    if (!PlNetworkAccess::isWebURL(request.url()))
        return nullptr;
    auto* connection = new PlXmlRpcConnection(parent);
    connection->m_method = request.method();
    QNetworkRequest networkRequest = PlNetworkAccess::request(request.url(), request.userAgent());
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    connection->m_reply =
        PlNetworkAccess::manager()->sendCustomRequest(networkRequest, "POST", request.body());
    connection->m_limit = new PlAnswerLimit(
        connection->m_reply, PlNetworkAccess::Answer::XmlRpc,
        [connection](const QString& reason) { connection->fail(reason); }, connection);
    connect(connection->m_reply, &QNetworkReply::readyRead, connection, &PlXmlRpcConnection::takeAvailable);
    connect(connection->m_reply, &QNetworkReply::finished, connection, &PlXmlRpcConnection::replyFinished);
    return connection;
}

bool PlXmlRpcConnection::takeAvailable()
{
    if (!m_reply)
        return false;
    // A reply closed by a time-out has nothing more to read.
    const QByteArray piece = m_reply->isOpen() ? m_reply->readAll() : QByteArray();
    if (!m_limit->take(piece.size()))
        return false; // failed() has been sent
    m_data += piece;
    return true;
}

qint64 PlXmlRpcConnection::receivedBytes() const
{
    return m_limit ? m_limit->received() : 0;
}

void PlXmlRpcConnection::fail(const QString& errorDescription)
{
    cancel();
    emit failed(errorDescription, m_method);
}

void PlXmlRpcConnection::cancel()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    m_data.clear();
    if (m_limit)
        m_limit->stop();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void PlXmlRpcConnection::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply || !takeAvailable())
        return;
    m_limit->stop();
    m_reply = nullptr;
    reply->deleteLater();
    // Any whole answer from the server counts, whatever its status: a fault may come with an
    // error status, and a page that is not an answer tells the user to look at the address. A
    // part of an answer is none.
    if (PlNetworkAccess::answerComplete(reply))
        emit receivedResponse(PlXmlRpcResponse(std::exchange(m_data, {})), m_method);
    else
        emit failed(PlNetworkAccess::errorDescription(reply), m_method);
}
