#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Encrypts and decrypts one piece of data with a symmetric key (OpenSSL 3). The only cipher is
// "blowfish". Every byte of the key counts: HKDF-SHA256 derives a Blowfish key and a MAC key from
// it; the data is Blowfish-CBC with a fresh random IV and PKCS#7 padding, authenticated with
// HMAC-SHA256 (encrypt-then-MAC). The byte layout is in docs/encryption.md.
class PlSymmetricCipher
{
public:
    static const QString Blowfish; // "blowfish"

    explicit PlSymmetricCipher(const QByteArray& key = {});
    ~PlSymmetricCipher();
    PlSymmetricCipher(const PlSymmetricCipher&) = delete;
    PlSymmetricCipher& operator=(const PlSymmetricCipher&) = delete;

    void setKey(const QByteArray& key);
    void setClearText(const QByteArray& clearText);
    void setCipherText(const QByteArray& cipherText);

    // The cipher text of the clear text; nothing when the cipher name is unknown, the key is
    // empty or OpenSSL fails.
    std::optional<QByteArray> encrypt(const QString& cipherName);
    // The clear text of the cipher text; nothing when the data was not made with this key, is
    // damaged or truncated, or the cipher name is unknown.
    std::optional<QByteArray> decrypt(const QString& cipherName);

    // The Blowfish-CBC step alone (key of 1 to 72 bytes, 8-byte IV), with or without PKCS#7
    // padding; without padding the data must be whole 8-byte blocks. For known-answer checks.
    static std::optional<QByteArray> blowfishCbc(const QByteArray& key, const QByteArray& iv,
                                                 const QByteArray& data, bool encrypting, bool padding);

private:
    bool acceptsCipher(const QString& cipherName) const;

    QByteArray m_key;
    QByteArray m_clearText;
    QByteArray m_cipherText;
};
