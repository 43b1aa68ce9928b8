/*
 * Drives the keychain helper against an in-memory keychain and a scripted alert responder, so that
 * writes, stored items, statuses, log lines and alerts can be checked without a real keyring. The
 * backend, the call timeout and the user defaults are process-wide state shared by the tests;
 * init() puts them back to a known start before each one, and cleanup() fails a test in which an
 * unexpected alert came up. A test queues its alert answers first, then calls the helper, then
 * inspects what the keychain and the responder recorded. The last test replaces the in-memory
 * keychain with the Secret Service backend.
 */
#include "PenloftTest.h"
#include "PlAlert.h"
#include "PlAlertResponder.h"
#include "PlKeychainMemory.h"
#include "PlKeychainSecretService.h"
#include "PlLog.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWKeychainUtil.h"

#include <QUuid>

// Passwords are compared as booleans: a failing QCOMPARE would print them.
class TestTWKeychainUtil : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void generateKeyGivesFreshUuids();
    void addWritesOnlyWhenTheValueDiffers();
    void addRefusesWhenKeychainCannotBeUnlocked_data();
    void addRefusesWhenKeychainCannotBeUnlocked();
    void findsTellMissingFromUnavailable();
    void deleteLogsOnlyRealFailures();
    void lockingPasswordCheck_data();
    void lockingPasswordCheck();
    void alertsCarryTheirTextsButtonsAndAnchors_data();
    void alertsCarryTheirTextsButtonsAndAnchors();
    void missingKeyAlertSwitchesEncryptionOffFirst();
    void reminderStoresTheSuppressionChoice();
    void itemsRoundTripThroughGnomeKeyring();

private:
    // Borrowed: PlKeychain owns the object after init() hands it over. Do not use the pointer once
    // another backend has been set, as cleanup() and the Gnome keyring test do.
    PlKeychainMemory* m_keychain = nullptr;
    std::unique_ptr<PlAlertResponder> m_responder;
};

static PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Qt Test runs this before each test function and before each data row, so the rows of one table
// do not see each other's items, alerts or flags.
void TestTWKeychainUtil::init()
{
    auto keychain = std::make_unique<PlKeychainMemory>();
    // The raw pointer has to be taken here, because the move in the next statement leaves the
    // local unique_ptr empty.
    m_keychain = keychain.get();
    PlKeychain::setBackend(std::move(keychain));
    // Set again each time because addRefusesWhenKeychainCannotBeUnlocked() lowers it to 100 ms and
    // does not restore it.
    PlKeychain::setCallTimeout(std::chrono::seconds(5));
    m_responder = std::make_unique<PlAlertResponder>();
    // The keys are removed instead of set to false, so that a value found later was written during
    // the test itself. reminderStoresTheSuppressionChoice() tells a stored false from a key
    // without a value.
    for (const char* key :
         {"Locking Password Set", "Hide Library Locks", "Encrypt Files", "Suppress Encryption Key Reminder"})
        defaults().removeObjectForKey(QString::fromLatin1(key));
}

void TestTWKeychainUtil::cleanup()
{
    QVERIFY(m_responder->unexpectedAlerts().isEmpty());
    m_responder.reset();
    PlKeychain::setBackend(nullptr);
}

void TestTWKeychainUtil::generateKeyGivesFreshUuids()
{
    TWKeychainUtil* util = TWKeychainUtil::sharedInstance();
    QCOMPARE(util, TWKeychainUtil::sharedInstance());
    QSet<QString> keys;
    for (int i = 0; i < 20; ++i) {
        const QString key = util->generateKey();
        // 32 hexadecimal digits and 4 hyphens, so the key is expected without the braces that
        // QUuid::toString() adds by default, which would make it 38.
        QCOMPARE(key.size(), 36);
        QVERIFY(!QUuid::fromString(key).isNull());
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 20);
}

// The write counter tells a real write from a skipped one, which the return value cannot: all
// three adds return true, while the count goes 1, 1, 2.
void TestTWKeychainUtil::addWritesOnlyWhenTheValueDiffers()
{
    TWKeychainUtil* util = TWKeychainUtil::sharedInstance();
    const QString service = TWKeychainNames::mainPasswordService();
    const QString account = TWKeychainNames::passwordsAccount();

    QVERIFY(util->addGenericPassword(QStringLiteral("first"), service, account));
    QCOMPARE(m_keychain->writeCount(), 1);
    QVERIFY(util->addGenericPassword(QStringLiteral("first"), service, account));
    QCOMPARE(m_keychain->writeCount(), 1); // same value: untouched
    QVERIFY(util->addGenericPassword(QStringLiteral("second"), service, account));
    QCOMPARE(m_keychain->writeCount(), 2);
    QCOMPARE(m_keychain->itemCount(), 1);
    QVERIFY(util->passwordForGenericService(service, account) == QLatin1String("second"));
    QCOMPARE(m_responder->count(), 0);
}

void TestTWKeychainUtil::addRefusesWhenKeychainCannotBeUnlocked_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("unlock declined") << QStringLiteral("declined");
    QTest::newRow("no keychain service") << QStringLiteral("absent");
    QTest::newRow("prompt never comes") << QStringLiteral("hanging");
}

void TestTWKeychainUtil::addRefusesWhenKeychainCannotBeUnlocked()
{
    QFETCH(QString, state);
    m_keychain->setLocked(true);
    // Only the named obstacle is switched on. For "declined" the service is there and answers but
    // the unlock is refused; for "absent" and "hanging" the unlock would be accepted if the
    // request got that far.
    m_keychain->setUnlockAccepted(state != QLatin1String("declined"));
    m_keychain->setAvailable(state != QLatin1String("absent"));
    m_keychain->setHanging(state == QLatin1String("hanging"));
    // The "hanging" row can end only through the timeout; 100 ms keeps it from waiting the five
    // seconds set in init().
    PlKeychain::setCallTimeout(std::chrono::milliseconds(100));
    m_responder->queueCode(PlAlert::FirstButtonReturn);

    PlLog::Capture log;
    QVERIFY(!TWKeychainUtil::sharedInstance()->addGenericPassword(QStringLiteral("new-main-password"),
                                                                  TWKeychainNames::mainPasswordService(),
                                                                  TWKeychainNames::passwordsAccount()));
    QCOMPARE(m_keychain->itemCount(), 0);
    QCOMPARE(m_responder->count(), 1);
    const PlAlertRecord shown = m_responder->last();
    QCOMPARE(shown.title, QStringLiteral("Could not unlock your keychain"));
    QCOMPARE(shown.message,
             QStringLiteral("Penloft could not unlock your keychain to add the password. Please try "
                            "again or contact TarnwickSoft if problem persists."));
    QCOMPARE(shown.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(shown.helpAnchor.isEmpty());
    QVERIFY(!log.contains(QStringLiteral("new-main-password")));
}

// A null result alone is ambiguous, so the finds also report a status: NotFound means the keychain
// was read and has no such item, Unavailable means that it could not be asked.
void TestTWKeychainUtil::findsTellMissingFromUnavailable()
{
    TWKeychainUtil* util = TWKeychainUtil::sharedInstance();
    const QString service = TWKeychainNames::encryptionKeyService();
    const QString account = TWKeychainNames::passwordsAccount();
    PlKeychainStatus status = PlKeychainStatus::Ok;

    QVERIFY(!util->passwordExistsForGenericService(service, account, &status));
    QCOMPARE(status, PlKeychainStatus::NotFound);
    QVERIFY(util->passwordForGenericService(service, account, &status).isNull());
    QCOMPARE(status, PlKeychainStatus::NotFound);

    QVERIFY(util->addGenericPassword(QStringLiteral("Schlüssel ✓"), service, account));
    QVERIFY(util->passwordExistsForGenericService(service, account, &status));
    QCOMPARE(status, PlKeychainStatus::Ok);
    QVERIFY(util->passwordForGenericService(service, account) == QStringLiteral("Schlüssel ✓"));

    // The item stored above is still there. Reporting NotFound now would make a caller believe it
    // was gone; for the locking password that would mean clearing a flag that is still right, see
    // lockingPasswordCheck().
    m_keychain->setLocked(true);
    QVERIFY(!util->passwordExistsForGenericService(service, account, &status));
    QCOMPARE(status, PlKeychainStatus::Unavailable);
    QVERIFY(util->passwordForGenericService(service, account, &status).isNull());
    QCOMPARE(status, PlKeychainStatus::Unavailable);
    QCOMPARE(m_responder->count(), 0); // finds never alert
}

// Deleting an item that does not exist counts as success and logs nothing; a delete that the
// keychain prevents returns false, logs the service and account, and keeps the item.
void TestTWKeychainUtil::deleteLogsOnlyRealFailures()
{
    TWKeychainUtil* util = TWKeychainUtil::sharedInstance();
    const QString service = QStringLiteral("Living Room Phone");
    const QString account = TWKeychainNames::devicePasscodesAccount();
    PlLog::Capture log;

    QVERIFY(util->deleteGenericPasswordOnService(service, account)); // nothing there: nothing happens
    QVERIFY(util->addGenericPassword(QStringLiteral("1234"), service, account));
    QVERIFY(util->deleteGenericPasswordOnService(service, account));
    QVERIFY(!util->passwordExistsForGenericService(service, account));
    QVERIFY(log.lines().isEmpty());

    QVERIFY(util->addGenericPassword(QStringLiteral("1234"), service, account));
    m_keychain->setLocked(true);
    QVERIFY(!util->deleteGenericPasswordOnService(service, account));
    QVERIFY(log.contains(
        QStringLiteral("Failed to delete keychain item Living Room Phone for account Penloft M Passcodes")));
    QCOMPARE(m_keychain->itemCount(), 1);
}

// The first three columns set up the state, the last three are the expected result and the two
// defaults afterwards: flagAfter is "Locking Password Set", hideLocksAfter is "Hide Library
// Locks".
void TestTWKeychainUtil::lockingPasswordCheck_data()
{
    QTest::addColumn<bool>("flagSet");
    QTest::addColumn<bool>("itemPresent");
    QTest::addColumn<bool>("keychainLocked");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("flagAfter");
    QTest::addColumn<bool>("hideLocksAfter");
    QTest::newRow("flag off") << false << true << false << false << false << false;
    QTest::newRow("flag and item") << true << true << false << true << true << false;
    // Flag on, keychain readable, item absent: the answer is false and the stored state is
    // corrected to match, with the flag cleared and the locks hidden.
    QTest::newRow("item gone: repaired") << true << false << false << false << false << true;
    // A locked keychain says nothing about the item: the locks stay in force, nothing is repaired.
    QTest::newRow("keychain locked") << true << false << true << true << true << false;
}

void TestTWKeychainUtil::lockingPasswordCheck()
{
    QFETCH(bool, flagSet);
    QFETCH(bool, itemPresent);
    QFETCH(bool, keychainLocked);
    QFETCH(bool, exists);
    QFETCH(bool, flagAfter);
    QFETCH(bool, hideLocksAfter);
    defaults().setBool(flagSet, QStringLiteral("Locking Password Set"));
    if (itemPresent)
        QVERIFY(TWKeychainUtil::sharedInstance()->addGenericPassword(
            QStringLiteral("lock"), TWKeychainNames::lockingPasswordService(),
            TWKeychainNames::passwordsAccount()));
    m_keychain->setLocked(keychainLocked);

    QCOMPARE(TWKeychainUtil::sharedInstance()->lockingPasswordExists(), exists);
    QCOMPARE(defaults().boolForKey(QStringLiteral("Locking Password Set")), flagAfter);
    // init() removed this key and an unset key reads as false, so false here means that the check
    // did not turn it on.
    QCOMPARE(defaults().boolForKey(QStringLiteral("Hide Library Locks")), hideLocksAfter);
    QCOMPARE(m_responder->count(), 0);
}

// One row per alert method; "which" is the case number in the switch of the test. Despite its
// name, messageStart holds the whole message and is compared in full.
void TestTWKeychainUtil::alertsCarryTheirTextsButtonsAndAnchors_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("anchor");
    const QStringList ok{QStringLiteral("OK")};
    const int critical = int(PlAlert::Style::Critical);
    QTest::newRow("missing password")
        << 0 << QStringLiteral("Locking Password Is Missing")
        << QStringLiteral(
               "The password is missing from your user keychain. Please click the Help button below for "
               "further information and advice on how to fix this problem.")
        << ok << critical << QStringLiteral("PasswordProblemsHelp");
    QTest::newRow("incorrect key")
        << 1 << QStringLiteral("Incorrect Encryption Key")
        << QStringLiteral(
               "Penloft requires your encryption key to encrypt and decrypt your entries. The key is "
               "present, but appears to be incorrect. Please click the Help button below for further "
               "information and advice. In the meantime, please do NOT attempt to create, edit or save "
               "any entries.")
        << ok << critical << QStringLiteral("EncryptionProblemsHelp");
    QTest::newRow("missing key")
        << 2 << QStringLiteral("Cannot find your encryption key")
        << QStringLiteral(
               "Penloft requires your encryption key to encrypt and decrypt your entries. The key cannot "
               "be found. Please click the Help button below for further information and advice. In the "
               "meantime, encryption is being switched off. Any entries saved after this point will not "
               "be encrypted.")
        << ok << critical << QStringLiteral("EncryptionProblemsHelp");
    // The only row with two buttons and the informational style: it is a reminder, not a failure,
    // and its second button stores the wish not to see it again.
    QTest::newRow("key reminder")
        << 3 << QStringLiteral("Encryption Is On")
        << QStringLiteral(
               "Reminder: Penloft strongly recommends that you keep a safe copy of your encryption key in "
               "case anything happens to your keychain. If you haven't already made a safe copy of your "
               "key, you should do so at your earliest convenience.\n\nFor more information on this, click "
               "the Help button below.\n\nIf you do not need the level of security provided by "
               "encryption, you are advised to switch it off in Preferences.")
        << QStringList{QStringLiteral("OK"), QStringLiteral("Don't Show This Again")}
        << int(PlAlert::Style::Informational) << QStringLiteral("EncryptionKeyHelp");
}

void TestTWKeychainUtil::alertsCarryTheirTextsButtonsAndAnchors()
{
    QFETCH(int, which);
    QFETCH(QString, title);
    QFETCH(QString, messageStart);
    QFETCH(QStringList, buttons);
    QFETCH(int, style);
    QFETCH(QString, anchor);
    TWKeychainUtil* util = TWKeychainUtil::sharedInstance();
    m_responder->queueCode(PlAlert::FirstButtonReturn);
    switch (which) {
    case 0:
        util->runAlertForMissingPasswordOfType(QStringLiteral("Locking Password"));
        break;
    case 1:
        util->runAlertForIncorrectEncryptionKey();
        break;
    case 2:
        util->runAlertForMissingEncryptionKey();
        break;
    case 3:
        util->runCopyEncryptionKeyReminderForCircumstance(title);
        break;
    }
    QCOMPARE(m_responder->count(), 1);
    const PlAlertRecord shown = m_responder->last();
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.message, messageStart);
    QCOMPARE(shown.buttons, buttons);
    QCOMPARE(int(shown.style), style);
    QCOMPARE(shown.helpAnchor, anchor);
    QVERIFY(!shown.sheet);
    QCOMPARE(shown.returnCode, PlAlert::FirstButtonReturn);
}

void TestTWKeychainUtil::missingKeyAlertSwitchesEncryptionOffFirst()
{
    defaults().setBool(true, QStringLiteral("Encrypt Files"));
    // Stays false if the callback never runs, so the test also fails when no alert is shown.
    bool offWhileShown = false;
    // The callback runs while the alert is open and reads the setting at that moment. Checking
    // only after the call could not tell whether encryption went off before or after the user
    // answered.
    m_responder->queueCallback([&offWhileShown](const PlAlertRecord&) {
        offWhileShown = !defaults().boolForKey(QStringLiteral("Encrypt Files"));
        return PlAlertResponder::Answer{PlAlert::FirstButtonReturn};
    });
    TWKeychainUtil::sharedInstance()->runAlertForMissingEncryptionKey();
    QVERIFY(offWhileShown);
    QVERIFY(!defaults().boolForKey(QStringLiteral("Encrypt Files")));
}

void TestTWKeychainUtil::reminderStoresTheSuppressionChoice()
{
    TWKeychainUtil* util = TWKeychainUtil::sharedInstance();
    const QString key = QStringLiteral("Suppress Encryption Key Reminder");
    m_responder->queueButton(QStringLiteral("Don't Show This Again"));
    util->runCopyEncryptionKeyReminderForCircumstance(QStringLiteral("Encryption Is On"));
    QVERIFY(defaults().boolForKey(key));
    QCOMPARE(m_responder->last().returnCode, PlAlert::SecondButtonReturn);

    // Suppression is still on from the first run, yet the method is expected to show the alert: it
    // does not look at the flag itself. Answering "OK" then overwrites the true value.
    m_responder->queueButton(QStringLiteral("OK"));
    util->runCopyEncryptionKeyReminderForCircumstance(QStringLiteral("Encryption Is On"));
    // boolForKey() gives false for an absent key too, so the stored value has to be looked up to
    // see that false was written.
    QVERIFY(defaults().objectForKey(key).isValid());
    QVERIFY(!defaults().boolForKey(key)); // written NO, not left alone
}

void TestTWKeychainUtil::itemsRoundTripThroughGnomeKeyring()
{
    // Takes the place of the in-memory keychain set by init(), so m_keychain, its counters and its
    // lock switches must not be used from here on.
    PlKeychain::setBackend(std::make_unique<PlKeychainSecretService>());
    TWKeychainUtil* util = TWKeychainUtil::sharedInstance();
    // The unique part keeps the test off the user's own items and off leftovers of an earlier run
    // that stopped before the delete.
    const QString service = QStringLiteral("Penloft Test ") + PlIdentifier::makeUnique();
    const QString account = TWKeychainNames::passwordsAccount();

    QCOMPARE(util->unlockUserKeychain(), TWKeychainUtil::StatusSuccess);
    QVERIFY(util->addGenericPassword(QStringLiteral("Passwort äöü ✓"), service, account));
    QVERIFY(util->addGenericPassword(QStringLiteral("Passwort äöü ✓"), service, account));
    QVERIFY(util->passwordForGenericService(service, account) == QStringLiteral("Passwort äöü ✓"));
    QVERIFY(util->addGenericPassword(QStringLiteral("neu"), service, account));
    QVERIFY(util->passwordForGenericService(service, account) == QLatin1String("neu"));
    QVERIFY(util->deleteGenericPasswordOnService(service, account));
    PlKeychainStatus status = PlKeychainStatus::Ok;
    QVERIFY(!util->passwordExistsForGenericService(service, account, &status));
    QCOMPARE(status, PlKeychainStatus::NotFound);
}

PENLOFT_TEST_MAIN(TestTWKeychainUtil)
#include "tst_twkeychainutil.moc"
