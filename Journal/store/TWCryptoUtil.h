#pragma once

#include "PlAttributedString.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Encryption of session texts. An encrypted session is the dictionary {"ciphered": data}; the
// data is the text's stored form (RTF or flat RTFD when it holds lists or tables, else the
// archive) enciphered with "blowfish" under the key kept in the keychain item "Penloft
// Encryption Key". Make one object for a piece of work: the key is fetched once, on first use,
// and wiped when the object goes. Main thread only; the alerts are application-modal.
class TWCryptoUtil
{
public:
    static QString cipheredKey() { return QStringLiteral("ciphered"); }
    // The one key of a session in the obsolete format, which cannot be read here.
    static QString obsoleteCiphertextKey() { return QStringLiteral("MulleCipherCiphertext"); }
    // The helper program that reads the obsolete format, looked for among the installed resources.
    static QString encryptionHelperName() { return QStringLiteral("PenloftEncryptionHelper"); }

    TWCryptoUtil() = default;
    ~TWCryptoUtil();
    TWCryptoUtil(const TWCryptoUtil&) = delete;
    TWCryptoUtil& operator=(const TWCryptoUtil&) = delete;

    // The encrypted-session dictionary of the text, or nothing when no key can be had (after the
    // alert that says why) or the cipher fails. Nothing means: do not save this text.
    std::optional<QVariantMap> encryptedDataFromText(const PlAttributedString& text);

    // The text of an encrypted-session dictionary, or nothing when there is no key, the key does
    // not fit the data (or the data is damaged), or the data is in the obsolete format; each case
    // shows its alert.
    std::optional<PlAttributedString> decryptedTextFromDictionary(const QVariantMap& dictionary);

    // Fetches the key from the keychain into flibble(); stays null when none can be had.
    void getFlibble();
    QString flibble() const { return m_flibble; }
    void setFlibble(const QString& key);

    // The bytes the cipher gets for a key text: Latin 1 when every character lies in it, UTF-8
    // otherwise, so that different keys never become the same bytes.
    static QByteArray keyBytes(const QString& key);

    // The alert for a text in the obsolete format, offering the helper that reads it.
    void runObsoleteFormatAlert() const;

private:
    bool haveKey();

    QString m_flibble;
};
