/*
 * Turns session texts into encrypted dictionaries and back with one key that is held in memory for
 * the life of the object. Both directions first ask haveKey(), which goes to the keychain only
 * while no key is held; without a key they return nothing. Encrypting goes from text to stored
 * form to cipher, and decrypting runs the same path backwards. A dictionary that yields no clear
 * bytes ends in one of two alerts, chosen by whether it holds the obsolete key.
 */
#include "TWCryptoUtil.h"

#include "PlAlert.h"
#include "PlApplicationLifecycle.h"
#include "PlLog.h"
#include "PlRichTextCodec.h"
#include "PlSymmetricCipher.h"
#include "TWKeychainUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

TWCryptoUtil::~TWCryptoUtil()
{
    setFlibble(QString());
}

void TWCryptoUtil::setFlibble(const QString& key)
{
    m_flibble.fill(QChar(0)); // wipe the old key, unless another copy still shares it
    m_flibble = key;
}

// One character above 0xFF switches the whole key to UTF-8. "é" alone gives the single byte E9,
// while "é€" gives C3 A9 E2 82 AC. Texts already encrypted depend on this choice, so changing it
// would make them unreadable.
QByteArray TWCryptoUtil::keyBytes(const QString& key)
{
    for (const QChar c : key) {
        if (c.unicode() > 0xFF)
            return key.toUtf8();
    }
    return key.toLatin1();
}

void TWCryptoUtil::getFlibble()
{
    TWKeychainUtil* keychain = TWKeychainUtil::sharedInstance();
    // Starting from Unavailable makes a failed unlock, which skips the lookup, end in the first
    // alert.
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    QString key;
    if (keychain->unlockUserKeychain() == TWKeychainUtil::StatusSuccess)
        key = keychain->passwordForGenericService(TWKeychainNames::encryptionKeyService(),
                                                  TWKeychainNames::passwordsAccount(), &status);
    // Only a keychain that answered "no such item" means that the key is gone; one that cannot
    // answer leaves encryption on and the text unsaved.
    if (status == PlKeychainStatus::Unavailable) {
        PlAlert(QStringLiteral("Could not unlock your keychain"),
                QStringLiteral(
                    "Penloft could not unlock your keychain. Please try again or contact TarnwickSoft if "
                    "problem persists."),
                {QStringLiteral("OK")})
            .runModal();
    } else if (status == PlKeychainStatus::NotFound) {
        keychain->runAlertForMissingEncryptionKey();
    } else if (key.isEmpty()) {
        // An empty item cannot be the key that was made for this library.
        keychain->runAlertForIncorrectEncryptionKey();
        // haveKey() tests for null, so an empty string that is not null would pass as a key.
        key = QString();
    }
    setFlibble(key);
}

bool TWCryptoUtil::haveKey()
{
    // A failed fetch leaves the key null, so the next call asks the keychain again and may show
    // its alert again.
    if (m_flibble.isNull())
        getFlibble();
    return !m_flibble.isNull();
}

std::optional<QVariantMap> TWCryptoUtil::encryptedDataFromText(const PlAttributedString& text)
{
    if (!haveKey())
        return std::nullopt;
    PlSymmetricCipher cipher(keyBytes(m_flibble));
    cipher.setClearText(PlRichTextCodec::storedData(text));
    const std::optional<QByteArray> ciphered = cipher.encrypt(PlSymmetricCipher::Blowfish);
    if (!ciphered) {
        PlLog::log(QStringLiteral("Failed to encrypt a session text"));
        return std::nullopt;
    }
    return QVariantMap{{cipheredKey(), *ciphered}};
}

std::optional<PlAttributedString> TWCryptoUtil::decryptedTextFromDictionary(const QVariantMap& dictionary)
{
    if (!haveKey())
        return std::nullopt;

    const QVariant ciphered = dictionary.value(cipheredKey());
    // A missing or wrongly typed value skips the cipher and falls through to the alerts below.
    if (ciphered.typeId() == QMetaType::QByteArray) {
        PlSymmetricCipher cipher(keyBytes(m_flibble));
        cipher.setCipherText(ciphered.toByteArray());
        if (const std::optional<QByteArray> plain = cipher.decrypt(PlSymmetricCipher::Blowfish)) {
            QString error;
            std::optional<PlAttributedString> text = PlRichTextCodec::textFromStoredData(*plain, &error);
            // The cipher accepted the key here, so the failure is only logged and the key alerts
            // are not reached.
            if (!text)
                PlLog::log(QStringLiteral("Failed to read a decrypted session text: %1").arg(error));
            return text;
        }
    }

    if (dictionary.contains(obsoleteCiphertextKey()))
        runObsoleteFormatAlert();
    else
        TWKeychainUtil::sharedInstance()->runAlertForIncorrectEncryptionKey();
    return std::nullopt;
}

void TWCryptoUtil::runObsoleteFormatAlert() const
{
    PlAlert alert(
        QStringLiteral("Encountered obsolete encryption format"),
        QStringLiteral("Penloft now uses an improved method of encryption which is incompatible with older "
                       "versions of Penloft. You will need to decrypt all your encrypted entries before "
                       "using the current version of Penloft. We've provided a Helper application which "
                       "can do the decryption for you. Do you want to use the Helper?"),
        {QStringLiteral("Open Helper..."), QStringLiteral("Not Now")});
    if (alert.runModal() != PlAlert::FirstButtonReturn)
        return;

    // The helper would sit among the installed resources (share/penloft next to bin/).
    const QString folder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/penloft"));
    const QString helper = folder + QLatin1Char('/') + encryptionHelperName();
    // startDetached gives a process that outlives this one, which matters because the application
    // quits next. A missing helper or a failed start leaves the application running.
    if (!QFileInfo(helper).isExecutable() || !QProcess::startDetached(helper, {})) {
        PlLog::log(QStringLiteral("Could not launch %1 from %2").arg(encryptionHelperName(), folder));
        return;
    }
    // Only a helper that really started takes over: then the application quits as usual.
    PlApplicationLifecycle::shared().terminate();
}
