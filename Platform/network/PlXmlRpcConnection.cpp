#include "PlXmlRpcConnection.h"

#include "PlNetworkAccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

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
    connection->m_reply = PlNetworkAccess::manager()->post(networkRequest, request.body());
    connect(connection->m_reply, &QNetworkReply::finished, connection, &PlXmlRpcConnection::replyFinished);
    return connection;
}

void PlXmlRpcConnection::cancel()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void PlXmlRpcConnection::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    // Any answer from the server counts, whatever its status: a fault may come with an error
    // status, and a page that is not an answer tells the user to look at the address.
    if (PlNetworkAccess::serverAnswered(reply))
        emit receivedResponse(PlXmlRpcResponse(reply->readAll()), m_method);
    else
        emit failed(PlNetworkAccess::errorDescription(reply), m_method);
}
