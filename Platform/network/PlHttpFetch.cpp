#include "PlHttpFetch.h"

#include "PlNetworkAccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

QByteArray PlHttpFetch::Result::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

PlHttpFetch::PlHttpFetch(QObject* parent) : QObject(parent) {}

PlHttpFetch::~PlHttpFetch()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

PlHttpFetch* PlHttpFetch::get(const QUrl& url, const Headers& headers, QObject* parent)
{
    return send("GET", url, {}, headers, parent);
}

PlHttpFetch* PlHttpFetch::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                               const Headers& headers, QObject* parent)
{
    if (!PlNetworkAccess::isWebURL(url))
        return nullptr;
    auto* fetch = new PlHttpFetch(parent);
    fetch->start(verb, url, body, headers);
    return fetch;
}

void PlHttpFetch::start(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                        const Headers& headers)
{
    QNetworkRequest request = PlNetworkAccess::request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkAccessManager* manager = PlNetworkAccess::manager();
    if (verb == "GET")
        m_reply = manager->get(request);
    else
        m_reply = manager->sendCustomRequest(request, verb, body);
    connect(m_reply, &QNetworkReply::finished, this, &PlHttpFetch::replyFinished);
}

void PlHttpFetch::abort()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    deleteLater();
}

void PlHttpFetch::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    Result result;
    result.answered = PlNetworkAccess::serverAnswered(reply);
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.url = reply->url();
    result.data = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    result.ok = result.answered && reply->error() == QNetworkReply::NoError && result.status >= 200 &&
                result.status < 300;
    if (!result.ok) {
        if (result.answered) {
            const QString reason = QString::fromLatin1(
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
            result.errorDescription =
                QStringLiteral("The server answered %1 %2").arg(result.status).arg(reason).trimmed() +
                QLatin1Char('.');
        } else {
            result.errorDescription = PlNetworkAccess::errorDescription(reply);
        }
    }
    m_reply = nullptr;
    reply->deleteLater();
    emit finished(result);
    deleteLater();
}
