#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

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

// The reply's failure in a sentence for the user; a reply that ran out of time says so.
QString errorDescription(const QNetworkReply* reply);

} // namespace PlNetworkAccess
