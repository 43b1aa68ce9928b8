/*
 * Runs one request, gathers its answer in memory and reports a single Result. Both get() and
 * send() lead to start(), which ties the reply to a PlAnswerLimit; takeAvailable() then counts and
 * stores each piece as it arrives. The fetch ends in replyFinished(), in overLimit() or in
 * abort(), and each of them lets go of the reply and schedules the fetch's own deletion. A null
 * m_reply means that the fetch is over.
 */
#include "PlHttpFetch.h"

#include "PlNetworkAccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <utility>

QByteArray PlHttpFetch::Result::header(const QByteArray& name) const
{
    // HTTP header names ignore case. The first match wins, and a missing header gives the same
    // empty array as an empty one.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

PlHttpFetch::PlHttpFetch(QObject* parent) : QObject(parent) {}

PlHttpFetch::~PlHttpFetch()
{
    dropReply();
}

PlHttpFetch* PlHttpFetch::get(const QUrl& url, PlNetworkAccess::Answer kind, const Headers& headers,
                              QObject* parent)
{
    return send("GET", url, {}, kind, headers, parent);
}

PlHttpFetch* PlHttpFetch::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                               PlNetworkAccess::Answer kind, const Headers& headers, QObject* parent)
{
    if (!PlNetworkAccess::isWebURL(url))
        return nullptr;
    auto* fetch = new PlHttpFetch(parent);
    fetch->start(verb, url, body, kind, headers);
    return fetch;
}

void PlHttpFetch::start(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                        PlNetworkAccess::Answer kind, const Headers& headers)
{
    QNetworkRequest request = PlNetworkAccess::request(url);
    // Set after the shared defaults, so a caller's header replaces one of the same name.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkAccessManager* manager = PlNetworkAccess::manager();
    // The comparison is case-sensitive, and a body passed along with GET is not sent.
    if (verb == "GET")
        m_reply = manager->get(request);
    else
        m_reply = manager->sendCustomRequest(request, verb, body);
    m_limit = new PlAnswerLimit(
        m_reply, kind, [this](const QString& reason) { overLimit(reason); }, this);
    connect(m_reply, &QNetworkReply::readyRead, this, &PlHttpFetch::takeAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &PlHttpFetch::replyFinished);
}

void PlHttpFetch::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    // Cleared and disconnected first, because abort() emits finished() at once and replyFinished()
    // would report a fetch that was given up.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void PlHttpFetch::abort()
{
    dropReply();
    deleteLater();
}

bool PlHttpFetch::takeAvailable()
{
    if (!m_reply)
        return false;
    // A reply closed by a time-out has nothing more to read.
    const QByteArray piece = m_reply->isOpen() ? m_reply->readAll() : QByteArray();
    // On false, overLimit() has already run inside take(): the result is sent and m_reply is null,
    // so callers must return without reporting.
    if (!m_limit->take(piece.size()))
        return false; // the fetch has reported
    m_data += piece;
    return true;
}

void PlHttpFetch::overLimit(const QString& reason)
{
    Result result;
    // The status and address are read before dropReply() lets go of the reply. The received count
    // includes the piece that crossed the limit: 3 MiB and then 2 MiB against a 4 MiB limit gives
    // 5 MiB.
    result.answered = PlNetworkAccess::serverAnswered(m_reply);
    result.status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    result.url = m_reply ? m_reply->url() : QUrl();
    result.errorDescription = reason;
    result.received = m_limit->received();
    m_data.clear();
    dropReply();
    emit finished(result);
    // Deferred, since the limit object or takeAvailable() is still on the call stack.
    deleteLater();
}

void PlHttpFetch::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    if (!takeAvailable())
        return;
    m_limit->stop();
    Result result;
    result.answered = PlNetworkAccess::serverAnswered(reply);
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.url = reply->url();
    result.data = std::exchange(m_data, {});
    result.received = m_limit->received();
    result.headers = reply->rawHeaderPairs();
    result.ok = result.answered && reply->error() == QNetworkReply::NoError && result.status >= 200 &&
                result.status < 300;
    // A 404 that came whole keeps its page as data and reads "The server answered 404 Not Found.";
    // a 200 that stalled midway keeps its status but loses its data and gets the connection's
    // error text.
    if (!result.ok) {
        // A status line followed by a stall or a broken connection is no answer: the status is
        // not what went wrong.
        if (!PlNetworkAccess::answerComplete(reply))
            result.data.clear();
        if (result.answered && PlNetworkAccess::answerComplete(reply)) {
            const QString reason = QString::fromLatin1(
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
            result.errorDescription =
                QStringLiteral("The server answered %1 %2").arg(result.status).arg(reason).trimmed() +
                QLatin1Char('.');
        } else {
            result.errorDescription = PlNetworkAccess::errorDescription(reply);
        }
    }
    // Cleared before the signal, so a slot that calls abort() finds no reply to drop.
    m_reply = nullptr;
    reply->deleteLater();
    emit finished(result);
    deleteLater();
}
