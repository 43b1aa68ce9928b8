#pragma once

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// What every request of the program shares: one QNetworkAccessManager on the main thread, a time
// limit, the redirect rule and the user agent.
//
// Certificate errors are never ignored, and a redirect never goes from https to http (Qt's
// "no less safe" policy). A request whose server sends nothing for the time limit is abandoned.
namespace PlNetworkAccess {

// The process-wide manager (main thread).
QNetworkAccessManager* manager();

// The time without any data after which a request is abandoned: 60 s. Tests shorten it.
int timeoutMs();
void setTimeoutMs(int milliseconds);

// A request for `url` with the time limit, the redirect rule and, when given, the user agent.
QNetworkRequest request(const QUrl& url, const QString& userAgent = {});

// The kinds of answer the program asks for. Each has a size limit fitting what it carries and an
// overall deadline for the whole request, besides the time limit without data above.
enum class Answer
{
    XmlRpc,       // a blog service's answer to a post: a post ID or a fault
    Feed,         // a page of the data API's Atom feed, or its answer to a new or changed post
    VersionList,  // the update check's version list
    ReleaseNotes, // the release-notes page
    Download,     // the file of a new version
};

struct Limits
{
    qint64 maximumSize = 0;
    int deadlineMs = 0;
};

// The limits of a kind of answer: XML-RPC answers 4 MiB in 5 minutes, feed pages 8 MiB in 5
// minutes, the version list 1 MiB in 2 minutes, the release notes 4 MiB in 2 minutes, a download
// 1 GiB in 2 hours. An answer that announces a longer length is refused at once; one that
// announces a shorter length ends there. Tests set smaller limits.
Limits limits(Answer kind);
void setLimits(Answer kind, const Limits& limits);
void resetLimits();

// The texts of an answer that went over its limits.
QString tooLargeDescription(qint64 maximumSize);
QString tooSlowDescription();

// Only http and https addresses with a host are fetched.
bool isWebURL(const QUrl& url);

// Whether a setting names a host (and a port) and nothing else: "example.org", "example.org:8443".
bool isHostAndPort(const QString& text);
// https://<host and port><path>, or an empty address when `hostAndPort` is not one. A setting
// that names a server thus gives only the host: the scheme and the path stay the program's.
QUrl httpsURL(const QString& hostAndPort, const QString& path);

// Whether the reply came back from a server (any HTTP status), as opposed to a connection that
// failed, timed out or was refused.
bool serverAnswered(const QNetworkReply* reply);

// Whether the whole answer came: a server answered and the connection did not break, stall or
// garble the answer afterwards (an error status is a whole answer).
bool answerComplete(const QNetworkReply* reply);

// The reply's failure in a sentence for the user; a reply that ran out of time says so.
QString errorDescription(const QNetworkReply* reply);

} // namespace PlNetworkAccess

// Holds one reply to the limits of its kind of answer. It caps what Qt buffers for the reply, so
// the program takes the answer piece by piece as it arrives; the owner counts each piece it takes
// with take(). An answer that announces or brings more than the size limit, or a request still
// running at its deadline, is reported once through `exceeded` with the reason; the owner then
// drops the reply and reports a failure like any other.
class PlAnswerLimit : public QObject
{
public:
    PlAnswerLimit(QNetworkReply* reply, PlNetworkAccess::Answer kind,
                  std::function<void(const QString& reason)> exceeded, QObject* parent);

    // Counts `bytes` more of the answer; false once the answer is over its size limit.
    bool take(qint64 bytes);
    qint64 received() const { return m_received; }
    // Stops the deadline (the owner has the whole answer).
    void stop();

private:
    void announcedLength();
    void exceed(const QString& reason);

    QPointer<QNetworkReply> m_reply;
    std::function<void(const QString&)> m_exceeded;
    QTimer m_deadline;
    qint64 m_maximumSize = 0;
    qint64 m_received = 0;
    bool m_exceededOnce = false;
};
