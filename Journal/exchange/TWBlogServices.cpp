/*
 * Tells the blog services apart by name and looks up their endpoints, saved accounts and
 * passwords. Account data is read from the user defaults on each call and not cached. A password
 * is sought in the keychain first; one still held in the settings serves as a fallback and is
 * moved over when the keychain allows it.
 */
#include "TWBlogServices.h"

#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWKeychainUtil.h"

namespace TWBlogServices {

Kind kindOfServer(const QString& server)
{
    // The comparison is exact, so "blogger" in lower case ends up as LiveJournal.
    if (server == bloggerName())
        return Kind::Blogger;
    if (server == bloggerDataName())
        return Kind::BloggerData;
    return Kind::LiveJournal;
}

QUrl defaultBloggerEndpoint()
{
    return QUrl(QStringLiteral("https://www.blogger.com/api/RPC2"));
}

QUrl defaultLiveJournalEndpoint()
{
    return QUrl(QStringLiteral("https://www.livejournal.com/interface/xmlrpc"));
}

QUrl bloggerDataBlogsFeed()
{
    return QUrl(QStringLiteral("https://www.blogger.com/feeds/default/blogs"));
}

QVariantMap blogSettings()
{
    return PlUserDefaults::standard().dictionaryForKey(TWAppDefaultsKeys::blogSettings);
}

QString chosenServer()
{
    return blogSettings().value(TWAppDefaultsKeys::blogServer).toString();
}

QVariantMap accountOfServer(const QString& server)
{
    return blogSettings().value(server).toMap();
}

QString accountPassword(const QString& server, const QString& username, const QString& legacy,
                        const std::function<void()>& removeLegacy)
{
    // Without a user name there is no keychain item to ask for.
    if (username.isEmpty())
        return legacy;
    TWKeychainUtil* keychain = TWKeychainUtil::sharedInstance();
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    const QString stored = keychain->passwordForGenericService(server, username, &status);
    if (status == PlKeychainStatus::Ok) {
        if (!legacy.isEmpty() && removeLegacy)
            removeLegacy();
        return stored;
    }
    // Only a definite NotFound leads to a write; after any other failure the keychain may already
    // hold an item that this would replace.
    if (legacy.isEmpty() || status != PlKeychainStatus::NotFound)
        return legacy;
    // The old copy goes only after the keychain has accepted the password, so a failed write loses
    // nothing.
    if (keychain->addGenericPassword(legacy, server, username) && removeLegacy)
        removeLegacy();
    return legacy;
}

QString settingsPassword(const QString& server)
{
    const QVariantMap account = accountOfServer(server);
    const QString username = account.value(TWAppDefaultsKeys::blogUsername).toString();
    const QString legacy = account.value(TWAppDefaultsKeys::blogPassword).toString();
    return accountPassword(server, username, legacy, [server] {
        // The settings are read again at removal time, so that only this account's password entry
        // drops out and the rest is written back as it stands then.
        PlUserDefaults& defaults = PlUserDefaults::standard();
        QVariantMap settings = defaults.dictionaryForKey(TWAppDefaultsKeys::blogSettings);
        QVariantMap account = settings.value(server).toMap();
        account.remove(TWAppDefaultsKeys::blogPassword);
        settings.insert(server, account);
        defaults.setObject(settings, TWAppDefaultsKeys::blogSettings);
    });
}

} // namespace TWBlogServices
