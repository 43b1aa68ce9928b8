#pragma once

#include "PlNetworkAccess.h"
#include "PlXmlRpc.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

class QNetworkReply;

// An XML-RPC call: the endpoint, the method with its parameters and the user agent.
class PlXmlRpcRequest
{
public:
    explicit PlXmlRpcRequest(const QUrl& url = {}) : m_url(url) {}

    QUrl url() const { return m_url; }
    QString method() const { return m_method; }
    QVariantList parameters() const { return m_parameters; }
    void setMethod(const QString& method, const QVariantList& parameters)
    {
        m_method = method;
        m_parameters = parameters;
    }
    void setMethod(const QString& method, const QVariant& parameter)
    {
        setMethod(method, QVariantList{parameter});
    }
    QString userAgent() const { return m_userAgent; }
    void setUserAgent(const QString& userAgent) { m_userAgent = userAgent; }

    // The call as sent.
    QByteArray body() const { return PlXmlRpc::methodCall(m_method, m_parameters); }

private:
    QUrl m_url;
    QString m_method;
    QVariantList m_parameters;
    QString m_userAgent;
};

// What a server answered to a call. An answer that is not an XML-RPC method response (a web
// page, an empty body) is not valid.
class PlXmlRpcResponse
{
public:
    PlXmlRpcResponse() = default;
    explicit PlXmlRpcResponse(const QByteArray& body);

    bool isValid() const { return m_valid; }
    bool isFault() const { return m_response.isFault; }
    QString faultString() const { return m_response.faultString; }
    int faultCode() const { return m_response.faultCode; }
    // The decoded answer of a call that succeeded.
    QVariant object() const { return m_response.value; }
    // The answer's XML as it came.
    QByteArray body() const { return m_body; }

private:
    bool m_valid = false;
    PlXmlRpc::Response m_response;
    QByteArray m_body;
};

// One call in progress, over the shared network access (time limit, redirect rule). It reports
// once, on the main thread: receivedResponse() when the server answered (whatever the answer),
// failed() when no whole answer came (no connection, unknown host, refused, timed out, a
// certificate that does not check, a connection that broke or stalled inside the answer, an
// answer over the XML-RPC limits of PlNetworkAccess). Deleting it, or cancel(), stops the call
// without a report.
class PlXmlRpcConnection : public QObject
{
    Q_OBJECT

public:
    // Starts the call; nothing when the endpoint is not an http or https address.
    static PlXmlRpcConnection* open(const PlXmlRpcRequest& request, QObject* parent = nullptr);
    ~PlXmlRpcConnection() override;

    QString method() const { return m_method; }
    // How many bytes of the answer have come.
    qint64 receivedBytes() const;
    void cancel();

signals:
    void receivedResponse(const PlXmlRpcResponse& response, const QString& method);
    void failed(const QString& errorDescription, const QString& method);

private:
    explicit PlXmlRpcConnection(QObject* parent);
    bool takeAvailable();
    void replyFinished();
    void fail(const QString& errorDescription);

    QPointer<QNetworkReply> m_reply;
    PlAnswerLimit* m_limit = nullptr;
    QByteArray m_data;
    QString m_method;
};
