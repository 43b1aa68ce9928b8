#include "PlNetworkAccess.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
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

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kMinute = 60 * 1000;

// What Qt holds for a reply before the program reads it: the program reads on every arrival, so
// this only bounds the pieces (and stops the reading while a download waits for its place).
constexpr qint64 kReadBufferSize = 256 * 1024;

PlNetworkAccess::Limits defaultLimits(PlNetworkAccess::Answer kind)
{
    using PlNetworkAccess::Answer;
    switch (kind) {
    case Answer::XmlRpc:
        return {4 * kMiB, 5 * kMinute};
    case Answer::Feed:
        return {8 * kMiB, 5 * kMinute};
    case Answer::VersionList:
        return {1 * kMiB, 2 * kMinute};
    case Answer::ReleaseNotes:
        return {4 * kMiB, 2 * kMinute};
    case Answer::Download:
        return {1024 * kMiB, 120 * kMinute};
    }
    return {};
}

QHash<int, PlNetworkAccess::Limits>& limitsSet()
{
    static QHash<int, PlNetworkAccess::Limits> set;
    return set;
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

Limits limits(Answer kind)
{
    return limitsSet().value(int(kind), defaultLimits(kind));
}

void setLimits(Answer kind, const Limits& limits)
{
    limitsSet().insert(int(kind), limits);
}

void resetLimits()
{
    limitsSet().clear();
}

QString tooLargeDescription(qint64 maximumSize)
{
    return QStringLiteral("The server's answer is larger than %1, more than this program takes for it.")
        .arg(QLocale::system().formattedDataSize(maximumSize, 0, QLocale::DataSizeTraditionalFormat));
}

QString tooSlowDescription()
{
    return QStringLiteral("The server took too long to send its whole answer.");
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

bool answerComplete(const QNetworkReply* reply)
{
    if (!serverAnswered(reply))
        return false;
    // Errors below 200 are the connection's (closed, timed out, cancelled, proxy), 3xx ones the
    // protocol's (a garbled answer); 2xx and 4xx ones only name an error status.
    const int error = reply->error();
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError) ||
           error >= QNetworkReply::InternalServerError;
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

PlAnswerLimit::PlAnswerLimit(QNetworkReply* reply, PlNetworkAccess::Answer kind,
                             std::function<void(const QString&)> exceeded, QObject* parent)
    : QObject(parent), m_reply(reply), m_exceeded(std::move(exceeded))
{
    const PlNetworkAccess::Limits limits = PlNetworkAccess::limits(kind);
    m_maximumSize = limits.maximumSize;
    reply->setReadBufferSize(kReadBufferSize);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { exceed(PlNetworkAccess::tooSlowDescription()); });
    m_deadline.start(limits.deadlineMs);
    connect(reply, &QNetworkReply::metaDataChanged, this, &PlAnswerLimit::announcedLength);
    // A request with a body reaches the network thread only after this, and that thread learns
    // a buffer size set before it only when it is set again: once the body is under way.
    connect(reply, &QNetworkReply::uploadProgress, this, [this] {
        if (m_reply)
            m_reply->setReadBufferSize(kReadBufferSize);
    });
}

void PlAnswerLimit::announcedLength()
{
    if (!m_reply)
        return;
    m_reply->setReadBufferSize(kReadBufferSize);
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return;
    // A shorter announced length needs no lower limit here: Qt takes no byte past it.
    if (length.toLongLong() > m_maximumSize)
        exceed(PlNetworkAccess::tooLargeDescription(m_maximumSize));
}

bool PlAnswerLimit::take(qint64 bytes)
{
    if (m_exceededOnce)
        return false;
    m_received += bytes;
    if (m_received <= m_maximumSize)
        return true;
    exceed(PlNetworkAccess::tooLargeDescription(m_maximumSize));
    return false;
}

void PlAnswerLimit::stop()
{
    m_deadline.stop();
}

void PlAnswerLimit::exceed(const QString& reason)
{
    if (m_exceededOnce)
        return;
    m_exceededOnce = true;
    m_deadline.stop();
    if (m_reply)
        disconnect(m_reply, nullptr, this, nullptr);
    if (m_exceeded)
        m_exceeded(reason);
}
