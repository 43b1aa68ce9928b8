/*
 * Turns clear text into a self-contained, authenticated cipher text and back. Both directions pass
 * the same check of cipher name, key and OpenSSL, derive two keys from the stored key, and run one
 * CBC routine with a direction flag. Encryption computes the MAC last, over the bytes before it;
 * decryption compares it first and touches the body only when it matches. A success also stores
 * the result as the object's other text, while a failure returns nothing and leaves both texts as
 * they were. The OpenSSL objects are set up once and shared by the whole process.
 */
#include "PlSymmetricCipher.h"

#include "PlLog.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <array>

const QString PlSymmetricCipher::Blowfish = QStringLiteral("blowfish");

namespace {

// Layout of the cipher text: version | IV | Blowfish-CBC data | HMAC-SHA256 of all before it.
constexpr unsigned char kFormatVersion = 1;
constexpr int kIvLength = 8;
constexpr int kBlockLength = 8;
constexpr int kMacLength = 32;
constexpr int kBlowfishKeyLength = 56; // the most Blowfish's key schedule uses in full
// The shortest cipher text is 1 + 8 + 8 + 32 = 49 bytes. PKCS#7 adds at least one byte, so even an
// empty clear text fills one block.
constexpr int kMinimumLength = 1 + kIvLength + kBlockLength + kMacLength;
// The labels differ so that one user key yields two unrelated keys. They are part of the format: a
// changed label derives other keys, and existing cipher texts no longer pass the MAC check.
constexpr char kCipherKeyLabel[] = "Penloft session text Blowfish key v1";
constexpr char kMacKeyLabel[] = "Penloft session text HMAC key v1";

// OpenSSL's algorithms in a library context of our own, with the "legacy" provider (Blowfish)
// and the "default" one (HKDF, HMAC, SHA-256, random numbers) loaded once for the process.
struct OpenSsl
{
    OSSL_LIB_CTX* context = nullptr;
    EVP_CIPHER* blowfishCbc = nullptr;
    EVP_KDF* hkdf = nullptr;
    EVP_MAC* hmac = nullptr;

    bool ready() const { return blowfishCbc && hkdf && hmac; }
};

const OpenSsl& openSsl()
{
    // C++ runs this initialiser once, even when threads race to it. A failure is remembered as
    // well: it is logged the first time, and ready() stays false for the rest of the process. The
    // fetched objects are never freed, because they are in use until the end.
    static const OpenSsl ssl = [] {
        OpenSsl s;
        s.context = OSSL_LIB_CTX_new();
        // Both providers are named because OpenSSL stops loading the default one by itself once
        // another has been loaded explicitly.
        if (!s.context || !OSSL_PROVIDER_load(s.context, "legacy") ||
            !OSSL_PROVIDER_load(s.context, "default")) {
            PlLog::log(QStringLiteral(
                "Encryption unavailable: the OpenSSL legacy and default providers could not be loaded"));
            return s;
        }
        s.blowfishCbc = EVP_CIPHER_fetch(s.context, "BF-CBC", nullptr);
        s.hkdf = EVP_KDF_fetch(s.context, OSSL_KDF_NAME_HKDF, nullptr);
        s.hmac = EVP_MAC_fetch(s.context, OSSL_MAC_NAME_HMAC, nullptr);
        if (!s.ready())
            PlLog::log(QStringLiteral("Encryption unavailable: OpenSSL lacks Blowfish, HKDF or HMAC"));
        return s;
    }();
    return ssl;
}

// Not const because the OSSL_PARAM constructor takes a plain char pointer. The length 0 passed
// with it makes OpenSSL measure the string.
char sha256Name[] = "SHA256";

// Key material that is wiped when it goes out of scope.
template <int N> struct SecretBytes
{
    std::array<unsigned char, N> bytes{};
    // OPENSSL_cleanse is used because the compiler may drop an ordinary fill of memory that is
    // about to die.
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    unsigned char* data() { return bytes.data(); }
};

// The label goes in as HKDF's info and no salt is set, so the same key and label give the same
// bytes each time. That is how decrypt() arrives at the keys that encrypt() used.
bool hkdfSha256(const QByteArray& key, const char* label, unsigned char* out, size_t length)
{
    EVP_KDF_CTX* kdf = EVP_KDF_CTX_new(openSsl().hkdf);
    if (!kdf)
        return false;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, sha256Name, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(key.constData()),
                                          size_t(key.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(label), qstrlen(label)),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = EVP_KDF_derive(kdf, out, length, params) == 1;
    EVP_KDF_CTX_free(kdf);
    return ok;
}

// The key must hold kMacLength bytes and `out` must have room for as many, since neither pointer
// carries a length.
bool hmacSha256(const unsigned char* key, const char* data, size_t length, unsigned char* out)
{
    EVP_MAC_CTX* mac = EVP_MAC_CTX_new(openSsl().hmac);
    if (!mac)
        return false;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha256Name, 0),
        OSSL_PARAM_construct_end(),
    };
    size_t written = 0;
    const bool ok = EVP_MAC_init(mac, key, kMacLength, params) == 1 &&
                    EVP_MAC_update(mac, reinterpret_cast<const unsigned char*>(data), length) == 1 &&
                    EVP_MAC_final(mac, out, &written, kMacLength) == 1 && written == size_t(kMacLength);
    EVP_MAC_CTX_free(mac);
    return ok;
}

// The Blowfish key and the MAC key of a user key.
struct DerivedKeys
{
    SecretBytes<kBlowfishKeyLength> cipherKey;
    SecretBytes<kMacLength> macKey;

    bool derive(const QByteArray& key)
    {
        return hkdfSha256(key, kCipherKeyLabel, cipherKey.data(), kBlowfishKeyLength) &&
               hkdfSha256(key, kMacKeyLabel, macKey.data(), kMacLength);
    }
    QByteArray blowfishKey() const
    {
        // This wraps the array without copying it, so no extra copy of the key is left behind. The
        // result is valid only while this DerivedKeys lives.
        return QByteArray::fromRawData(reinterpret_cast<const char*>(cipherKey.bytes.data()),
                                       kBlowfishKeyLength);
    }
};

} // namespace

PlSymmetricCipher::PlSymmetricCipher(const QByteArray& key)
{
    setKey(key);
}

PlSymmetricCipher::~PlSymmetricCipher()
{
    m_key.fill('\0');
}

void PlSymmetricCipher::setKey(const QByteArray& key)
{
    // The old key is overwritten first, because the assignment would merely release its buffer
    // with the bytes still in it.
    m_key.fill('\0');
    m_key = QByteArray(key.constData(), key.size()); // our own copy, so that it can be wiped
}

void PlSymmetricCipher::setClearText(const QByteArray& clearText)
{
    m_clearText = clearText;
}

void PlSymmetricCipher::setCipherText(const QByteArray& cipherText)
{
    m_cipherText = cipherText;
}

bool PlSymmetricCipher::acceptsCipher(const QString& cipherName) const
{
    if (cipherName != Blowfish) {
        PlLog::log(QStringLiteral("Unknown cipher name: %1").arg(cipherName));
        return false;
    }
    if (m_key.isEmpty()) {
        PlLog::log(QStringLiteral("Cannot use the cipher without a key"));
        return false;
    }
    // Nothing is logged here, since openSsl() already did so when loading failed.
    return openSsl().ready();
}

std::optional<QByteArray> PlSymmetricCipher::blowfishCbc(const QByteArray& key, const QByteArray& iv,
                                                         const QByteArray& data, bool encrypting,
                                                         bool padding)
{
    // OpenSSL reads the IV through a bare pointer and expects 8 bytes there, so the length has to
    // be checked before the call.
    if (key.isEmpty() || key.size() > 72 || iv.size() != kIvLength || !openSsl().ready())
        return std::nullopt;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return std::nullopt;
    const int enc = encrypting ? 1 : 0;
    // Padding can add up to one block: 5 bytes become 8 and 8 bytes become 16, and the buffer has
    // 13 and 16.
    QByteArray out(data.size() + kBlockLength, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int finalWritten = 0;
    // Blowfish's key length varies: it has to be set between two initialisations.
    const bool ok =
        EVP_CipherInit_ex2(ctx, openSsl().blowfishCbc, nullptr, nullptr, enc, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_key_length(ctx, int(key.size())) == 1 &&
        EVP_CipherInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData()), enc, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, outBytes, &written, reinterpret_cast<const unsigned char*>(data.constData()),
                         int(data.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, outBytes + written, &finalWritten) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        // What was written before the failure may be partly decrypted text, so it is wiped before
        // the buffer is released.
        out.fill('\0');
        return std::nullopt;
    }
    // The update holds back an unfinished block and the final step writes it. Encrypting 5 bytes
    // with padding gives 0 and then 8, so only the sum is the true length.
    out.truncate(written + finalWritten);
    return out;
}

std::optional<QByteArray> PlSymmetricCipher::encrypt(const QString& cipherName)
{
    if (!acceptsCipher(cipherName))
        return std::nullopt;
    DerivedKeys keys;
    // A new IV for each call makes the same text encrypt differently every time. It is not secret
    // and travels in front of the body.
    QByteArray iv(kIvLength, Qt::Uninitialized);
    if (!keys.derive(m_key) ||
        RAND_bytes_ex(openSsl().context, reinterpret_cast<unsigned char*>(iv.data()), kIvLength, 0) != 1) {
        PlLog::log(QStringLiteral("Encryption failed: OpenSSL could not derive the keys or make an IV"));
        return std::nullopt;
    }
    const std::optional<QByteArray> body = blowfishCbc(keys.blowfishKey(), iv, m_clearText, true, true);
    if (!body) {
        PlLog::log(QStringLiteral("Encryption failed: Blowfish refused the data"));
        return std::nullopt;
    }

    QByteArray out;
    out.reserve(1 + kIvLength + body->size() + kMacLength);
    out.append(char(kFormatVersion)).append(iv).append(*body);
    // The MAC covers the version and the IV as well as the body, so a change to any of them is
    // noticed.
    unsigned char mac[kMacLength];
    if (!hmacSha256(keys.macKey.data(), out.constData(), size_t(out.size()), mac)) {
        PlLog::log(QStringLiteral("Encryption failed: OpenSSL could not compute the MAC"));
        return std::nullopt;
    }
    out.append(reinterpret_cast<const char*>(mac), kMacLength);
    m_cipherText = out;
    return out;
}

std::optional<QByteArray> PlSymmetricCipher::decrypt(const QString& cipherName)
{
    if (!acceptsCipher(cipherName))
        return std::nullopt;
    const QByteArray& data = m_cipherText;
    // For the shortest text this is 49 - 1 - 8 - 32 = 8. It goes negative for shorter data, which
    // the size test rejects; that test also has to precede data.at(0), which needs a byte to read.
    const qsizetype bodyLength = data.size() - 1 - kIvLength - kMacLength;
    if (data.size() < kMinimumLength || bodyLength % kBlockLength != 0 ||
        static_cast<unsigned char>(data.at(0)) != kFormatVersion) {
        PlLog::log(QStringLiteral("Decryption failed: the data is not in a known encrypted form"));
        return std::nullopt;
    }

    DerivedKeys keys;
    unsigned char mac[kMacLength];
    const qsizetype macStart = data.size() - kMacLength;
    // The MAC is recomputed over everything before the stored one: the first 17 bytes of a 49-byte
    // text.
    if (!keys.derive(m_key) || !hmacSha256(keys.macKey.data(), data.constData(), size_t(macStart), mac)) {
        PlLog::log(QStringLiteral("Decryption failed: OpenSSL could not derive the keys or compute the MAC"));
        return std::nullopt;
    }
    // A mismatch means another key or damaged data; nothing is decrypted then.
    if (CRYPTO_memcmp(mac, data.constData() + macStart, kMacLength) != 0) {
        PlLog::log(QStringLiteral("Decryption failed: the data does not match the key"));
        return std::nullopt;
    }
    // The IV starts at byte 1 and the body at byte 9. Both are copies, so m_cipherText stays as it
    // is.
    std::optional<QByteArray> clear = blowfishCbc(keys.blowfishKey(), data.mid(1, kIvLength),
                                                  data.mid(1 + kIvLength, bodyLength), false, true);
    if (!clear) {
        PlLog::log(QStringLiteral("Decryption failed: bad padding"));
        return std::nullopt;
    }
    m_clearText = *clear;
    return clear;
}
