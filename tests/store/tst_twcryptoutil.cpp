/*
 * Encrypts and decrypts attributed texts through TWCryptoUtil against an in-memory keychain, and
 * checks what comes back, which alert is shown and what reaches the log. Qt Test runs init and
 * cleanup around each data row, so a row starts with a fresh keychain holding kKey, a fresh alert
 * responder and "Encrypt Files" switched on. A test usually writes a session with one
 * TWCryptoUtil, changes the keychain or the session, queues the answer to the coming alert and
 * then reads with a second object. The second object matters because a TWCryptoUtil keeps the key
 * it has fetched.
 */
#include "PenloftTest.h"
#include "PlAlert.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlFlatRtfd.h"
#include "PlKeychainMemory.h"
#include "PlLog.h"
#include "PlSymmetricCipher.h"
#include "PlUserDefaults.h"
#include "TWCryptoUtil.h"
#include "TWKeychainUtil.h"

#include <QBuffer>
#include <QImage>

// Keys and texts are compared as booleans: a failing QCOMPARE would print them.
class TestTWCryptoUtil : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void textsRoundTripInTheirStoredForm_data();
    void textsRoundTripInTheirStoredForm();
    void noKeyGivesItsAlertAndNothing_data();
    void noKeyGivesItsAlertAndNothing();
    void keyIsFetchedOnceAndKept();
    void undecryptableDataGivesIncorrectKeyAlert_data();
    void undecryptableDataGivesIncorrectKeyAlert();
    void obsoleteFormatOffersTheHelper_data();
    void obsoleteFormatOffersTheHelper();
    void keyTextBecomesDistinctBytes_data();
    void keyTextBecomesDistinctBytes();

private:
    void storeKey(const QString& key);

    // Not owned: PlKeychain takes the backend over in init, and this pointer stays only to change
    // its state in mid-test. It is usable until cleanup replaces the backend, and init points it
    // at the next one.
    PlKeychainMemory* m_keychain = nullptr;
    // Lives from init to cleanup, so count() covers the alerts of one data row.
    std::unique_ptr<PlAlertResponder> m_responder;
};

static const QString kKey = QStringLiteral("6B1C2F0A-93D4-4E55-8A7B-0C1D2E3F4A5B");

static PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The order counts: the backend must be in place before storeKey, which writes through
// TWKeychainUtil into whatever keychain is current.
void TestTWCryptoUtil::init()
{
    auto keychain = std::make_unique<PlKeychainMemory>();
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
    m_keychain = keychain.get();
    PlKeychain::setBackend(std::move(keychain));
    // Short, so that the "hanging" rows don't hold the run up for the five seconds that cleanup
    // puts back.
    PlKeychain::setCallTimeout(std::chrono::milliseconds(200));
    m_responder = std::make_unique<PlAlertResponder>();
    // The standard defaults outlive a single row, and the "key item missing" rows leave this flag
    // false, so it is set again each time.
    defaults().setBool(true, QStringLiteral("Encrypt Files"));
    storeKey(kKey);
}

void TestTWCryptoUtil::cleanup()
{
    QVERIFY(m_responder->unexpectedAlerts().isEmpty());
    m_responder.reset();
    PlKeychain::setBackend(nullptr);
    PlKeychain::setCallTimeout(std::chrono::seconds(5));
}

// Also called while a key is already stored, for the "empty" and "other key" rows, so adding must
// succeed over an existing item and replace it. A failed QVERIFY here returns only from this
// helper; the caller runs on, although the test is marked as failed.
void TestTWCryptoUtil::storeKey(const QString& key)
{
    QVERIFY(TWKeychainUtil::sharedInstance()->addGenericPassword(key, TWKeychainNames::encryptionKeyService(),
                                                                 TWKeychainNames::passwordsAccount()));
}

// Has a bold run and characters outside Latin 1, but no list, table or attachment, so it is
// expected in the archive form.
static PlAttributedString plainText()
{
    PlCharAttributes bold;
    bold.bold = true;
    PlAttributedString text(QStringLiteral("Dear diary,\nToday was "));
    text.append(QStringLiteral("grand"), bold);
    text.append(QStringLiteral(" — and a little cold ☃.\n"));
    return text;
}

static PlAttributedString listText()
{
    auto list = std::make_shared<PlTextList>();
    list->markerFormat = QStringLiteral("{decimal}.");
    PlParagraphAttributes item;
    // Both items point to the same PlTextList, which makes them entries of one list and not two
    // lists of one entry each.
    item.textLists = {list};
    PlAttributedString text(QStringLiteral("Things to do:\n"));
    text.append(QStringLiteral("Buy bread\n"), {}, item);
    text.append(QStringLiteral("Write letters\n"), {}, item);
    text.append(QStringLiteral("Done.\n"));
    return text;
}

// The table and the attachment are what call for the flat RTFD form; the other two sample texts
// have neither.
static PlAttributedString tableAndImageText()
{
    auto table = std::make_shared<PlTextTable>();
    table->numberOfColumns = 2;
    PlAttributedString text(QStringLiteral("Weather:\n"));
    const QStringList cells{QStringLiteral("Monday"), QStringLiteral("Rain"), QStringLiteral("Tuesday"),
                            QStringLiteral("Sun")};
    for (int i = 0; i < cells.size(); ++i) {
        PlTextTableBlock block;
        block.table = table;
        // Cells fill the two columns row by row: "Tuesday" at i = 2 gets row 1, column 0, and
        // "Sun" at i = 3 gets row 1, column 1. The four blocks share one table pointer, which ties
        // them together.
        block.startingRow = i / 2;
        block.startingColumn = i % 2;
        block.borderWidth = 1;
        PlParagraphAttributes cell;
        cell.textBlocks = {block};
        text.append(cells.at(i) + QLatin1Char('\n'), {}, cell);
    }
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    text.append(QStringLiteral("A picture: "));
    text.appendAttachment(
        std::make_shared<PlTextAttachment>(PlTextAttachment{QStringLiteral("photo.png"), png}));
    text.append(QStringLiteral("\n"));
    return text;
}

// The clear text inside an encrypted session, read with the key the way the cipher does.
static QByteArray plaintextOf(const QVariantMap& session, const QString& key)
{
    PlSymmetricCipher cipher(TWCryptoUtil::keyBytes(key));
    cipher.setCipherText(session.value(TWCryptoUtil::cipheredKey()).toByteArray());
    // A failed decryption comes back as an empty array, leaving it to the caller's check of the
    // form to fail.
    return cipher.decrypt(PlSymmetricCipher::Blowfish).value_or(QByteArray());
}

void TestTWCryptoUtil::textsRoundTripInTheirStoredForm_data()
{
    QTest::addColumn<PlAttributedString>("text");
    QTest::addColumn<QString>("form");
    QTest::newRow("table and image: flat RTFD") << tableAndImageText() << QStringLiteral("flat rtfd");
    QTest::newRow("list: RTF") << listText() << QStringLiteral("rtf");
    QTest::newRow("plain: archive") << plainText() << QStringLiteral("archive");
    // An empty text is still encrypted as an archive, so it gives a session like the others and
    // reads back as a text, not as a failure.
    QTest::newRow("empty: archive") << PlAttributedString() << QStringLiteral("archive");
}

void TestTWCryptoUtil::textsRoundTripInTheirStoredForm()
{
    QFETCH(PlAttributedString, text);
    QFETCH(QString, form);
    PlLog::Capture log;
    TWCryptoUtil crypto;
    const std::optional<QVariantMap> session = crypto.encryptedDataFromText(text);
    QVERIFY(session);
    // The name is spelled out here instead of using cipheredKey(), so a change to the stored name,
    // which would orphan existing data, fails the test. It must also be the only entry.
    QCOMPARE(session->keys(), QStringList{QStringLiteral("ciphered")});
    const QByteArray ciphered = session->value(QStringLiteral("ciphered")).toByteArray();
    // Each non-empty sample contains one of these words, so clear text left in the stored bytes
    // would be noticed.
    for (const char* word : {"diary", "Weather", "Things"})
        QVERIFY(!ciphered.contains(word));

    const QByteArray plain = plaintextOf(*session, kKey);
    if (form == QLatin1String("flat rtfd"))
        QVERIFY(PlFlatRtfd::hasMagic(plain));
    else if (form == QLatin1String("rtf"))
        QVERIFY(plain.startsWith("{\\rtf"));
    else
        QVERIFY(PlArchive::hasArchiveMagic(plain));

    // A second object fetches the key again and reads the text back whole.
    TWCryptoUtil reader;
    const std::optional<PlAttributedString> back = reader.decryptedTextFromDictionary(*session);
    QVERIFY(back);
    QVERIFY2(*back == text, qPrintable(back->debugDescription()));
    QCOMPARE(m_responder->count(), 0);
    // The capture began before encryption, so this covers the writing as well as the reading.
    QVERIFY(!log.contains(kKey));
}

void TestTWCryptoUtil::noKeyGivesItsAlertAndNothing_data()
{
    QTest::addColumn<QString>("keychain");
    QTest::addColumn<bool>("decrypting");
    QTest::addColumn<QString>("alertTitle");
    QTest::addColumn<bool>("encryptFilesAfter");
    // Five keychain states, each tried in both directions, give ten rows. Only a missing item
    // switches "Encrypt Files" off; a keychain that can't be opened, or an empty key, leaves the
    // setting alone.
    for (const bool decrypting : {false, true}) {
        const char* op = decrypting ? "decrypt" : "encrypt";
        QTest::addRow("%s, key item missing", op)
            << QStringLiteral("missing") << decrypting << QStringLiteral("Cannot find your encryption key")
            << false;
        QTest::addRow("%s, unlock declined", op) << QStringLiteral("declined") << decrypting
                                                 << QStringLiteral("Could not unlock your keychain") << true;
        QTest::addRow("%s, no keychain service", op)
            << QStringLiteral("absent") << decrypting << QStringLiteral("Could not unlock your keychain")
            << true;
        QTest::addRow("%s, prompt never comes", op)
            << QStringLiteral("hanging") << decrypting << QStringLiteral("Could not unlock your keychain")
            << true;
        QTest::addRow("%s, empty key item", op)
            << QStringLiteral("empty") << decrypting << QStringLiteral("Incorrect Encryption Key") << true;
    }
}

void TestTWCryptoUtil::noKeyGivesItsAlertAndNothing()
{
    QFETCH(QString, keychain);
    QFETCH(bool, decrypting);
    QFETCH(QString, alertTitle);
    QFETCH(bool, encryptFilesAfter);

    std::optional<QVariantMap> session;
    {
        // The session is written while the key is still available, so that in the decrypting rows
        // the missing key is the only reason to fail.
        TWCryptoUtil writer;
        session = writer.encryptedDataFromText(plainText());
        QVERIFY(session);
    }
    if (keychain == QLatin1String("missing")) {
        QVERIFY(TWKeychainUtil::sharedInstance()->deleteGenericPasswordOnService(
            TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount()));
    } else if (keychain == QLatin1String("empty")) {
        storeKey(QString());
    } else {
        // The three remaining states share a locked keychain that refuses to unlock. "declined" is
        // just that, "absent" also makes the service unavailable, and "hanging" keeps it available
        // but never answering, which leaves the call timeout to end the wait.
        m_keychain->setLocked(true);
        m_keychain->setUnlockAccepted(false);
        m_keychain->setAvailable(keychain != QLatin1String("absent"));
        m_keychain->setHanging(keychain == QLatin1String("hanging"));
    }

    // Queued before the call, because the alert is answered while encrypting or decrypting is
    // still under way.
    m_responder->queueCode(PlAlert::FirstButtonReturn);
    TWCryptoUtil crypto;
    if (decrypting)
        QVERIFY(!crypto.decryptedTextFromDictionary(*session));
    else
        QVERIFY(!crypto.encryptedDataFromText(plainText()));
    // Holds for the "empty" row too: an empty item is not kept as a key.
    QVERIFY(crypto.flibble().isNull());
    QCOMPARE(m_responder->count(), 1);
    QCOMPARE(m_responder->last().title, alertTitle);
    QCOMPARE(defaults().boolForKey(QStringLiteral("Encrypt Files")), encryptFilesAfter);
}

void TestTWCryptoUtil::keyIsFetchedOnceAndKept()
{
    TWCryptoUtil crypto;
    QVERIFY(crypto.encryptedDataFromText(plainText()));
    QVERIFY(crypto.flibble() == kKey);
    // Counted after the first fetch, so that any later request shows up as a difference.
    const int unlocks = m_keychain->unlockRequests();

    // Once fetched, the key serves the object's life without asking the keychain again.
    m_keychain->setLocked(true);
    m_keychain->setUnlockAccepted(false);
    const std::optional<QVariantMap> session = crypto.encryptedDataFromText(listText());
    QVERIFY(session);
    QVERIFY(crypto.decryptedTextFromDictionary(*session));
    QCOMPARE(m_keychain->unlockRequests(), unlocks);
    QCOMPARE(m_responder->count(), 0);

    // While the key is missing, every call asks again (and may alert again).
    TWCryptoUtil other;
    m_responder->queueCode(PlAlert::FirstButtonReturn);
    m_responder->queueCode(PlAlert::FirstButtonReturn);
    QVERIFY(!other.encryptedDataFromText(plainText()));
    QVERIFY(!other.encryptedDataFromText(plainText()));
    QCOMPARE(m_responder->count(), 2);
    // The keychain is still locked, but now agrees to open. The same object then succeeds on its
    // third call, which shows that the two failures were not remembered, and the alert count stays
    // at 2.
    m_keychain->setUnlockAccepted(true);
    QVERIFY(other.encryptedDataFromText(plainText()));
    QCOMPARE(m_responder->count(), 2);
}

void TestTWCryptoUtil::undecryptableDataGivesIncorrectKeyAlert_data()
{
    QTest::addColumn<QString>("damage");
    for (const char* damage :
         {"other key", "flipped byte", "truncated", "empty data", "no ciphered value", "ciphered as text"})
        QTest::newRow(damage) << QString::fromLatin1(damage);
}

void TestTWCryptoUtil::undecryptableDataGivesIncorrectKeyAlert()
{
    QFETCH(QString, damage);
    QVariantMap session;
    {
        TWCryptoUtil writer;
        session = writer.encryptedDataFromText(tableAndImageText()).value_or(QVariantMap());
        // Guards against a failed encryption, which value_or turns into an empty map and which
        // would make the rows below pass for the wrong reason.
        QVERIFY(!session.isEmpty());
    }
    QByteArray data = session.value(TWCryptoUtil::cipheredKey()).toByteArray();
    // The new key replaces kKey only after the session was written, so the reader fetches a valid
    // key that doesn't fit the data. The next three cases keep the key and damage the bytes: the
    // flip changes a single bit in the middle and leaves the length as it was, while cutting 40
    // bytes removes five 8-byte Blowfish blocks, so the length modulo the block size gives nothing
    // away.
    if (damage == QLatin1String("other key"))
        storeKey(TWKeychainUtil::sharedInstance()->generateKey());
    else if (damage == QLatin1String("flipped byte"))
        data[data.size() / 2] = char(data[data.size() / 2] ^ 0x10);
    else if (damage == QLatin1String("truncated"))
        data.chop(40);
    else if (damage == QLatin1String("empty data"))
        data.clear();
    // Comes before the last two cases, which would otherwise be undone: one empties the whole
    // session, the other puts a Base64 string where bytes belong.
    session.insert(TWCryptoUtil::cipheredKey(), data);
    if (damage == QLatin1String("no ciphered value"))
        session.clear();
    else if (damage == QLatin1String("ciphered as text"))
        session.insert(TWCryptoUtil::cipheredKey(), QString::fromLatin1(data.toBase64()));

    PlLog::Capture log;
    m_responder->queueCode(PlAlert::FirstButtonReturn);
    TWCryptoUtil reader;
    QVERIFY(!reader.decryptedTextFromDictionary(session));
    QCOMPARE(m_responder->count(), 1);
    QCOMPARE(m_responder->last().title, QStringLiteral("Incorrect Encryption Key"));
    QCOMPARE(m_responder->last().helpAnchor, QStringLiteral("EncryptionProblemsHelp"));
    // Unlike a missing key, a wrong one must not switch encryption off.
    QVERIFY(defaults().boolForKey(QStringLiteral("Encrypt Files")));
    QVERIFY(!log.contains(kKey));
}

void TestTWCryptoUtil::obsoleteFormatOffersTheHelper_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("not now") << QStringLiteral("Not Now");
    QTest::newRow("open helper, none installed") << QStringLiteral("Open Helper...");
}

void TestTWCryptoUtil::obsoleteFormatOffersTheHelper()
{
    QFETCH(QString, button);
    // Holds the obsolete entry and no ciphered one. That entry is what sets this apart from the
    // "no ciphered value" row, which gets the incorrect key alert.
    const QVariantMap session{
        {TWCryptoUtil::obsoleteCiphertextKey(), QByteArray("\x01\x02\x03 old cipher text")}};
    PlLog::Capture log;
    // The answer is chosen by its title, so the same test can take either button whatever its
    // position.
    m_responder->queueButton(button);
    TWCryptoUtil reader;
    QVERIFY(!reader.decryptedTextFromDictionary(session));
    QCOMPARE(m_responder->count(), 1);
    const PlAlertRecord shown = m_responder->last();
    QCOMPARE(shown.title, QStringLiteral("Encountered obsolete encryption format"));
    QVERIFY(shown.message.startsWith(QStringLiteral("Penloft now uses an improved method of encryption")));
    QCOMPARE(shown.buttons, (QStringList{QStringLiteral("Open Helper..."), QStringLiteral("Not Now")}));
    QVERIFY(shown.helpAnchor.isEmpty());
    // No helper ships: the launch fails with a log line and the application goes on.
    QCOMPARE(log.contains(QStringLiteral("Could not launch PenloftEncryptionHelper")),
             button == QLatin1String("Open Helper..."));
}

void TestTWCryptoUtil::keyTextBecomesDistinctBytes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    // The three rows fix the encoding: text that fits Latin 1 becomes one byte per character, so
    // "ü" is the single byte fc and not the UTF-8 pair c3 bc, while text that doesn't fit becomes
    // UTF-8, so "鍵" is e9 8d b5. Changing either would give other key bytes for the same key text
    // and make data already encrypted with it unreadable.
    QTest::newRow("uuid") << kKey << kKey.toLatin1();
    QTest::newRow("latin 1") << QStringLiteral("Schlüssel")
                             << QByteArray("Schl\xfc"
                                           "ssel");
    QTest::newRow("beyond latin 1") << QStringLiteral("鍵 key") << QByteArray("\xe9\x8d\xb5 key");
}

void TestTWCryptoUtil::keyTextBecomesDistinctBytes()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    QVERIFY(TWCryptoUtil::keyBytes(key) == bytes);
    // Keys that Latin 1 would both turn into "? key" stay apart.
    QVERIFY(TWCryptoUtil::keyBytes(QStringLiteral("鍵 key")) !=
            TWCryptoUtil::keyBytes(QStringLiteral("錠 key")));
}

// The moc include after this is needed because a Q_OBJECT class is declared in a source file and
// not in a header.
PENLOFT_TEST_MAIN(TestTWCryptoUtil)
#include "tst_twcryptoutil.moc"
