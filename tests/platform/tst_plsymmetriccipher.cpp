/*
 * Checks the session text cipher from three sides: the bare Blowfish CBC step, the complete
 * encrypted layout, and its refusal of bad input. The CBC step is compared with known vectors and
 * with OpenSSL's low-level functions. The layout is taken apart by helpers here that derive the
 * keys and compute the HMAC without the class under test, so a change to the format or the key
 * labels has to be made in both places. Most other tests go through encrypted() and decrypted(),
 * which use a new cipher object per call, so that no state carries over from one step to the next.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlSymmetricCipher.h"

#include <QRandomGenerator>

#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

// Clear texts and keys are compared as booleans: a failing QCOMPARE would print them.
class TestPlSymmetricCipher : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once per
    // row.
    void blowfishPublishedVectors_data();
    void blowfishPublishedVectors();
    void blowfishStepMatchesLowLevelApi();
    void roundTrip_data();
    void roundTrip();
    void layoutDecodesIndependently();
    void everyEncryptionUsesFreshIv();
    void keysDifferingLateStillDiffer_data();
    void keysDifferingLateStillDiffer();
    void damagedDataFailsCleanly_data();
    void damagedDataFailsCleanly();
    void unknownCipherOrNoKeyIsRefused();
};

// The array starts uninitialized, which is fine because the loop writes each byte, with values
// from 0 to 255.
static QByteArray randomBytes(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A failed encryption comes back as an empty array. That cannot be mistaken for a result, since
// even an empty text gives 1 + 8 + 8 + 32 = 49 bytes.
static QByteArray encrypted(const QByteArray& key, const QByteArray& clear)
{
    PlSymmetricCipher cipher(key);
    cipher.setClearText(clear);
    return cipher.encrypt(PlSymmetricCipher::Blowfish).value_or(QByteArray());
}

// Keeps the optional, because an empty clear text is a valid result and must stay distinct from a
// failure.
static std::optional<QByteArray> decrypted(const QByteArray& key, const QByteArray& data)
{
    PlSymmetricCipher cipher(key);
    cipher.setCipherText(data);
    return cipher.decrypt(PlSymmetricCipher::Blowfish);
}

void TestPlSymmetricCipher::blowfishPublishedVectors_data()
{
    // The three columns hold hex digits, not raw bytes; the test decodes them.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("clear");
    QTest::addColumn<QByteArray>("cipher");
    // Eric Young's Blowfish test vectors (one block: CBC with a zero IV is ECB).
    QTest::newRow("zero") << QByteArray("0000000000000000") << QByteArray("0000000000000000")
                          << QByteArray("4ef997456198dd78");
    QTest::newRow("ones") << QByteArray("FFFFFFFFFFFFFFFF") << QByteArray("FFFFFFFFFFFFFFFF")
                          << QByteArray("51866fd5b85ecb8a");
    QTest::newRow("bit") << QByteArray("3000000000000000") << QByteArray("1000000000000001")
                         << QByteArray("7d856f9a613063f2");
    QTest::newRow("mixed") << QByteArray("0123456789ABCDEF") << QByteArray("1111111111111111")
                           << QByteArray("61f9c3802281b096");
    QTest::newRow("reversed") << QByteArray("FEDCBA9876543210") << QByteArray("0123456789ABCDEF")
                              << QByteArray("0aceab0fc6a0a28d");
    // At 24 bytes this key is longer than EVP's default of 16, so a key cut to the default length
    // would fail here.
    QTest::newRow("24-byte key") << QByteArray("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677")
                                 << QByteArray("FEDCBA9876543210") << QByteArray("05044b62fa52d080");
}

void TestPlSymmetricCipher::blowfishPublishedVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, clear);
    QFETCH(QByteArray, cipher);
    const QByteArray zeroIv(8, '\0');
    // The last two arguments choose encryption and padding. Padding is off because it would add a
    // second block to these 8-byte texts and the output would no longer match the vector.
    const auto out = PlSymmetricCipher::blowfishCbc(QByteArray::fromHex(key), zeroIv,
                                                    QByteArray::fromHex(clear), true, false);
    QVERIFY(out);
    QCOMPARE(out->toHex(), cipher);
    const auto back = PlSymmetricCipher::blowfishCbc(QByteArray::fromHex(key), zeroIv, *out, false, false);
    QVERIFY(back);
    // toHex() writes lower-case digits while the vectors use capitals.
    QCOMPARE(back->toHex(), clear.toLower());
}

// The EVP path against OpenSSL's separate low-level implementation, with a long key, a real IV,
// several blocks and PKCS#7 padding.
void TestPlSymmetricCipher::blowfishStepMatchesLowLevelApi()
{
    const QByteArray key = randomBytes(56);
    const QByteArray iv = randomBytes(8);
    // The lengths cover the padding cases: 0 and 8 get a full extra block of 8, 5 gets 3 bytes and
    // 100 gets 4, making 104.
    for (const qsizetype length : {0, 5, 8, 100}) {
        const QByteArray clear = randomBytes(length);
        const auto out = PlSymmetricCipher::blowfishCbc(key, iv, clear, true, true);
        QVERIFY(out);

        // PKCS#7 fills up to the next block boundary with bytes that hold the pad length, and adds
        // 8 when the text already ends on one.
        const int pad = 8 - int(length % 8);
        QByteArray padded = clear + QByteArray(pad, char(pad));
        QByteArray expected(padded.size(), '\0');
        BF_KEY schedule;
        BF_set_key(&schedule, int(key.size()), reinterpret_cast<const unsigned char*>(key.constData()));
        // BF_cbc_encrypt overwrites the IV it is given, and the original is needed again for the
        // decryption below.
        QByteArray ivCopy = iv;
        BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(padded.constData()),
                       reinterpret_cast<unsigned char*>(expected.data()), long(padded.size()), &schedule,
                       reinterpret_cast<unsigned char*>(ivCopy.data()), BF_ENCRYPT);
        QCOMPARE(out->toHex(), expected.toHex());

        const auto back = PlSymmetricCipher::blowfishCbc(key, iv, *out, false, true);
        QVERIFY(back && *back == clear);
    }
}

void TestPlSymmetricCipher::roundTrip_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("clear");
    const QByteArray uuidKey("0F8A3C2E-5B1D-4E7A-9C6F-2D8B1A4E7C90");
    // An empty text still has to come back as a success with an empty value, not as a failure.
    QTest::newRow("empty text") << uuidKey << QByteArray();
    QTest::newRow("one byte") << uuidKey << QByteArray("x");
    QTest::newRow("one block less one") << uuidKey << QByteArray("1234567");
    QTest::newRow("one block") << uuidKey << QByteArray("12345678");
    QTest::newRow("one block and one") << uuidKey << QByteArray("123456789");
    QTest::newRow("binary, large") << uuidKey << randomBytes(200000);
    QTest::newRow("one-byte key") << QByteArray("k") << QByteArray("some text");
    // Far beyond the 56 bytes Blowfish takes, which works because the given key is first run
    // through a key derivation.
    QTest::newRow("300-byte key") << randomBytes(300) << QByteArray("some text");
    QTest::newRow("utf-8 key") << QStringLiteral("Schlüssel ✓").toUtf8() << QByteArray("{\\rtf1 text}");
}

void TestPlSymmetricCipher::roundTrip()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, clear);
    const QByteArray data = encrypted(key, clear);
    QVERIFY(!data.isEmpty());
    // The clear text must not show through. Texts under 4 bytes are exempt: an empty one is
    // contained in any array, and a single byte can turn up by chance.
    QVERIFY(!data.contains(clear) || clear.size() < 4);
    const auto back = decrypted(key, data);
    QVERIFY(back);
    QVERIFY2(*back == clear, "the decrypted text differs from the clear text");
}

// Reads the cipher text as docs/encryption.md describes it, with OpenSSL's one-shot HMAC and
// low-level Blowfish, so the written layout and the code cannot drift apart unnoticed.
static QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    // 32 bytes is the size of a SHA-256 digest.
    unsigned char out[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), out, &length);
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

// HKDF in its two steps: extract a fixed-size key, then expand it, feeding each block into the
// next together with the label and a counter that starts at 1. For 56 bytes it runs two rounds and
// cuts 64 bytes down; for 32 one round is enough.
static QByteArray hkdfSha256(const QByteArray& key, const QByteArray& label, int length)
{
    const QByteArray prk = hmacSha256(QByteArray(32, '\0'), key); // extract, no salt
    QByteArray okm;
    QByteArray block;
    for (char counter = 1; okm.size() < length; ++counter) {
        block = hmacSha256(prk, block + label + QByteArray(1, counter));
        okm += block;
    }
    return okm.left(length);
}

void TestPlSymmetricCipher::layoutDecodesIndependently()
{
    const QByteArray key("A1B2C3D4-0000-4000-8000-123456789ABC");
    const QByteArray clear("A session text that spans several Blowfish blocks.");
    const QByteArray data = encrypted(key, clear);

    // The layout is 1 version byte, 8 bytes of IV, the padded body and a 32-byte HMAC. The 50-byte
    // text here pads to 56, so the data is 97 bytes long.
    QCOMPARE(int(data.at(0)), 1); // version
    const QByteArray iv = data.mid(1, 8);
    const QByteArray body = data.mid(9, data.size() - 9 - 32);
    const QByteArray tag = data.right(32);
    QCOMPARE(body.size() % 8, 0);
    // Integer division plus one, because the padding adds a whole block when the text already
    // fills its last one: 50 / 8 + 1 = 7 blocks.
    QCOMPARE(body.size(), (clear.size() / 8 + 1) * 8);

    // Different labels give two independent keys from the one the caller supplies. The labels are
    // part of the format: changing one makes existing data undecipherable.
    const QByteArray blowfishKey = hkdfSha256(key, "Penloft session text Blowfish key v1", 56);
    const QByteArray macKey = hkdfSha256(key, "Penloft session text HMAC key v1", 32);
    // The HMAC covers everything before it, so the version byte and the IV are protected as well
    // as the body.
    QVERIFY(hmacSha256(macKey, data.left(data.size() - 32)) == tag);

    BF_KEY schedule;
    BF_set_key(&schedule, 56, reinterpret_cast<const unsigned char*>(blowfishKey.constData()));
    QByteArray plain(body.size(), '\0');
    QByteArray ivCopy = iv;
    BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(body.constData()),
                   reinterpret_cast<unsigned char*>(plain.data()), long(body.size()), &schedule,
                   reinterpret_cast<unsigned char*>(ivCopy.data()), BF_DECRYPT);
    // The last byte tells how many padding bytes to remove, 6 for this text. Its range is checked
    // before it is used as a length.
    const int pad = plain.back();
    QVERIFY(pad >= 1 && pad <= 8);
    QVERIFY(plain.endsWith(QByteArray(pad, char(pad))));
    plain.chop(pad);
    QVERIFY(plain == clear);
}

void TestPlSymmetricCipher::everyEncryptionUsesFreshIv()
{
    const QByteArray key("key");
    const QByteArray clear("same text");
    const QByteArray first = encrypted(key, clear);
    const QByteArray second = encrypted(key, clear);
    // Key and text are the same both times, so the IV after the version byte is what has to make
    // the results differ.
    QVERIFY(first.mid(1, 8) != second.mid(1, 8));
    QVERIFY(first != second);
    QVERIFY(decrypted(key, first) == clear);
    QVERIFY(decrypted(key, second) == clear);
}

void TestPlSymmetricCipher::keysDifferingLateStillDiffer_data()
{
    QTest::addColumn<int>("length");
    // This is a zero-based index, while the row names count from one: "byte 17" changes index 16.
    // Each key is longer than the limit it probes, so cutting it there would make both keys equal.
    QTest::addColumn<int>("differingByte");
    // Past 16 bytes (EVP's default key length), 56 (Blowfish's full key) and 72 (its key schedule).
    QTest::newRow("byte 17") << 40 << 16;
    QTest::newRow("byte 57") << 64 << 56;
    QTest::newRow("byte 73") << 80 << 72;
    QTest::newRow("byte 300") << 300 << 299;
}

void TestPlSymmetricCipher::keysDifferingLateStillDiffer()
{
    QFETCH(int, length);
    QFETCH(int, differingByte);
    const QByteArray keyA(length, 'k');
    QByteArray keyB = keyA;
    keyB[differingByte] = 'K';
    const QByteArray clear("secret diary text");

    const QByteArray fromA = encrypted(keyA, clear);
    const QByteArray fromB = encrypted(keyB, clear);
    QVERIFY(decrypted(keyA, fromA) == clear);
    // The wrong key has to give a refusal, not garbage text.
    QVERIFY(!decrypted(keyB, fromA));
    QVERIFY(!decrypted(keyA, fromB));

    // The Blowfish keys themselves differ: with the same IV, the bodies differ.
    const QByteArray iv(8, '\x5a');
    // The refusals above could come from the HMAC key alone, so the Blowfish keys are compared
    // separately. They are derived with the helper that layoutDecodesIndependently() checks
    // against the class.
    const auto bodyA = PlSymmetricCipher::blowfishCbc(
        hkdfSha256(keyA, "Penloft session text Blowfish key v1", 56), iv, clear, true, true);
    const auto bodyB = PlSymmetricCipher::blowfishCbc(
        hkdfSha256(keyB, "Penloft session text Blowfish key v1", 56), iv, clear, true, true);
    QVERIFY(bodyA && bodyB && *bodyA != *bodyB);
}

void TestPlSymmetricCipher::damagedDataFailsCleanly_data()
{
    QTest::addColumn<QString>("damage");
    // The names are matched as strings in the test. A row without a matching branch would leave
    // the data intact, and the test would then fail because decryption succeeds.
    for (const char* damage : {"wrong key", "version byte", "iv", "body", "last body byte", "mac",
                               "truncated by one", "truncated by one block", "mac only", "empty",
                               "one byte appended", "block appended", "random bytes"})
        QTest::newRow(damage) << QString::fromLatin1(damage);
}

void TestPlSymmetricCipher::damagedDataFailsCleanly()
{
    QFETCH(QString, damage);
    const QByteArray key("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    QByteArray data = encrypted(key, QByteArray("Dear diary, today nothing happened."));
    QByteArray useKey = key;
    // Taken before the damage is done. The 35-byte text pads to 40, so the data has 81 bytes: IV
    // at 1 to 8, body at 9 to 48, HMAC from 49. The altered indexes 3 and 12 thus fall in the IV
    // and the body. The rows that remove or insert 8 bytes keep the body a multiple of 8, so a
    // length check alone would not catch them.
    const qsizetype macStart = data.size() - 32;
    if (damage == QLatin1String("wrong key"))
        useKey = "3F2504E0-4F89-11D3-9A0C-0305E82C3302";
    else if (damage == QLatin1String("version byte"))
        data[0] = 2;
    else if (damage == QLatin1String("iv"))
        data[3] = char(data[3] ^ 0x01);
    else if (damage == QLatin1String("body"))
        data[12] = char(data[12] ^ 0x80);
    else if (damage == QLatin1String("last body byte"))
        data[macStart - 1] = char(data[macStart - 1] ^ 0x01);
    else if (damage == QLatin1String("mac"))
        data[data.size() - 1] = char(data[data.size() - 1] ^ 0x01);
    else if (damage == QLatin1String("truncated by one"))
        data.chop(1);
    else if (damage == QLatin1String("truncated by one block"))
        data.remove(9, 8);
    else if (damage == QLatin1String("mac only"))
        data = data.right(32);
    else if (damage == QLatin1String("empty"))
        data.clear();
    else if (damage == QLatin1String("one byte appended"))
        data.append('\0');
    else if (damage == QLatin1String("block appended"))
        data.insert(macStart, QByteArray(8, '\0'));
    else if (damage == QLatin1String("random bytes"))
        data = QByteArray(1, '\1') + randomBytes(8 + 64 + 32);

    // Capturing starts after the encryption, so the expected message has to come from the
    // decryption. The log must report the failure without giving away the key.
    PlLog::Capture log;
    QVERIFY(!decrypted(useKey, data));
    QVERIFY(log.contains(QStringLiteral("Decryption failed")));
    QVERIFY(!log.contains(QString::fromLatin1(key)));
}

void TestPlSymmetricCipher::unknownCipherOrNoKeyIsRefused()
{
    PlSymmetricCipher cipher(QByteArray("key"));
    cipher.setClearText("text");
    // Cipher names have to match exactly; the next one differs just by a trailing blank.
    QVERIFY(!cipher.encrypt(QStringLiteral("aes")));
    QVERIFY(!cipher.encrypt(QStringLiteral("Blowfish ")));
    // The refused calls must leave key and clear text in place, so the same object can still
    // encrypt.
    const auto data = cipher.encrypt(PlSymmetricCipher::Blowfish);
    QVERIFY(data);
    cipher.setCipherText(*data);
    // The data is valid for this key, which leaves the cipher name as the reason for the refusal.
    QVERIFY(!cipher.decrypt(QStringLiteral("des")));

    // Without a key both directions must refuse, even though the name is right and the data is
    // well formed.
    PlSymmetricCipher keyless;
    keyless.setClearText("text");
    QVERIFY(!keyless.encrypt(PlSymmetricCipher::Blowfish));
    keyless.setCipherText(*data);
    QVERIFY(!keyless.decrypt(PlSymmetricCipher::Blowfish));
}

PENLOFT_TEST_MAIN(TestPlSymmetricCipher)
#include "tst_plsymmetriccipher.moc"
