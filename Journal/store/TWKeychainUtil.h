#pragma once

#include "PlKeychain.h"

#include <QString>
#include <QtGlobal>

// The one way to the user's secrets: the main and locking passwords, the encryption key and the
// phones' passcodes are generic passwords in the keychain, reached only through this shared
// object. It also makes new encryption keys, keeps "Locking Password Set" honest and runs the
// standard alerts for keychain and key problems. Main thread only; every alert is
// application-modal.
//
// A keychain that cannot answer (locked, no Secret Service, error, time-out) is never taken for a
// missing item: the finds say which it was through their optional status.
class TWKeychainUtil
{
public:
    // The answers of unlockUserKeychain().
    static constexpr qint16 StatusSuccess = 0;
    static constexpr qint16 StatusUnavailable = -1;

    static TWKeychainUtil* sharedInstance();

    // A new encryption key: a random UUID in its 36-character upper-case form.
    QString generateKey() const;

    // Whether a locking password is set up. When the defaults say so but the keychain has no
    // such item, the defaults are repaired ("Locking Password Set" NO, "Hide Library Locks" YES).
    bool lockingPasswordExists() const;

    // Unlocks the default keychain (the system prompts where it can): StatusSuccess or
    // StatusUnavailable.
    qint16 unlockUserKeychain() const;

    bool passwordExistsForGenericService(const QString& service, const QString& account,
                                         PlKeychainStatus* status = nullptr) const;
    // The item's password, or a null string when it is missing or the keychain cannot answer.
    QString passwordForGenericService(const QString& service, const QString& account,
                                      PlKeychainStatus* status = nullptr) const;
    // Stores the password unless the item already holds it. True when the item holds the
    // password afterwards; a keychain that cannot be unlocked shows an alert and stores nothing.
    bool addGenericPassword(const QString& password, const QString& service, const QString& account) const;
    // Deletes the item (nothing happens when there is none). False, with a log line, when it
    // could not be deleted.
    bool deleteGenericPasswordOnService(const QString& service, const QString& account) const;

    // "Could not unlock your keychain": shown by every caller that needs the keychain unlocked.
    void runAlertForKeychainNotUnlocked() const;
    void runAlertForMissingPasswordOfType(const QString& kind) const;
    void runAlertForIncorrectEncryptionKey() const;
    // Switches "Encrypt Files" off, then says so.
    void runAlertForMissingEncryptionKey() const;
    // The reminder to keep a copy of the key, titled with the caller's text; "Don't Show This
    // Again" stores YES in "Suppress Encryption Key Reminder", "OK" stores NO.
    void runCopyEncryptionKeyReminderForCircumstance(const QString& title) const;

    // The help anchors of the alerts' help buttons, in the help book "PenloftHelp".
    static QString passwordProblemsHelpAnchor() { return QStringLiteral("PasswordProblemsHelp"); }
    static QString encryptionProblemsHelpAnchor() { return QStringLiteral("EncryptionProblemsHelp"); }
    static QString encryptionKeyHelpAnchor() { return QStringLiteral("EncryptionKeyHelp"); }

private:
    TWKeychainUtil() = default;
    TWKeychainUtil(const TWKeychainUtil&) = delete;
    TWKeychainUtil& operator=(const TWKeychainUtil&) = delete;

    int runCriticalAlertWithTitle(const QString& title, const QString& text, const QString& firstButton,
                                  const QString& secondButton, const QString& helpAnchor) const;
    int runInformationalAlertWithTitle(const QString& title, const QString& text, const QString& firstButton,
                                       const QString& secondButton, const QString& helpAnchor) const;
};

// Names of the application's own keychain items.
namespace TWKeychainNames {
inline QString passwordsAccount()
{
    return QStringLiteral("Penloft Passwords");
}
inline QString mainPasswordService()
{
    return QStringLiteral("Penloft Main Password");
}
inline QString lockingPasswordService()
{
    return QStringLiteral("Penloft Locking Password");
}
inline QString encryptionKeyService()
{
    return QStringLiteral("Penloft Encryption Key");
}
inline QString devicePasscodesAccount()
{
    return QStringLiteral("Penloft M Passcodes");
}
} // namespace TWKeychainNames
