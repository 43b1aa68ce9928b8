#include "PlNetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

namespace {

int& timeout()
{
    static int milliseconds = 60000;
    return milliseconds;
}

} // namespace

namespace PlNetworkAccess {

QNetworkAccessManager* manager()
{
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        shared->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return shared;
}

int timeoutMs()
{
    return timeout();
}

void setTimeoutMs(int milliseconds)
{
    timeout() = milliseconds;
}

QNetworkRequest request(const QUrl& url, const QString& userAgent)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeout());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Answers are read whole by the program; no cookie is kept between requests.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    return request;
}

bool isWebURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isHostAndPort(const QString& text)
{
    static const QRegularExpression hostAndPort(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}"
                       "[A-Za-z0-9])?)*(?::[0-9]{1,5})?$"));
    return !text.isEmpty() && text.size() <= 259 && hostAndPort.match(text).hasMatch();
}

QUrl httpsURL(const QString& hostAndPort, const QString& path)
{
    if (!isHostAndPort(hostAndPort))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(hostAndPort);
    url.setPath(path);
    return url;
}

bool serverAnswered(const QNetworkReply* reply)
{
    return reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

QString errorDescription(const QNetworkReply* reply)
{
    if (!reply)
        return {};
    // A transfer time-out ends the reply as cancelled; nobody else cancels without aborting the
    // reply's owner first, so a cancelled reply that still reports ran out of time.
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError)
        return QStringLiteral("The server did not answer in time.");
    return reply->errorString();
}

} // namespace PlNetworkAccess
