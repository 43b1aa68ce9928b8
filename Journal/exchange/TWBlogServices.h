#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// The blog services the program posts to, told apart by the name the preferences store as
// "Server" of "Blog Settings": "Blogger" and "LiveJournal" over XML-RPC, "Blogger (New)" over the
// blog service's data API. Any other name is served like "LiveJournal". The default endpoints are
// named here once, for the preferences and the blog window alike; all of them are https.
namespace TWBlogServices {

enum class Kind
{
    Blogger,     // XML-RPC, "blogger.newPost" / "blogger.editPost"
    LiveJournal, // XML-RPC, "LJ.XMLRPC.postevent" / "LJ.XMLRPC.editevent"
    BloggerData  // the data API
};

inline QString bloggerName()
{
    return QStringLiteral("Blogger");
}
inline QString bloggerDataName()
{
    return QStringLiteral("Blogger (New)");
}
inline QString liveJournalName()
{
    return QStringLiteral("LiveJournal");
}

Kind kindOfServer(const QString& server);

// The "URL" of a new account.
QUrl defaultBloggerEndpoint();
QUrl defaultLiveJournalEndpoint();
// The data API's feed of the signed-in user's blogs.
QUrl bloggerDataBlogsFeed();

// What the program calls itself to the services (user agent, post author).
inline QString userAgent()
{
    return QStringLiteral("Penloft");
}

// "Blog Settings" and the chosen server's name in it.
QVariantMap blogSettings();
QString chosenServer();
QVariantMap accountOfServer(const QString& server);

// An account's password: the keychain item (service = the server's name, account = the user
// name). When the keychain has none, `legacy` (a password an older version kept in a file) is
// used and moved into the keychain; `removeLegacy` runs once the keychain holds the password, so
// the caller takes it out of its file. A keychain that cannot answer leaves the file as it is.
QString accountPassword(const QString& server, const QString& username, const QString& legacy,
                        const std::function<void()>& removeLegacy);

// The password of the chosen account of "Blog Settings", moving a "Password" still held there.
QString settingsPassword(const QString& server);

} // namespace TWBlogServices
