/*
 * Drives the PlKeychain calls through an in-memory backend and the Secret Service one, and checks
 * the status and password each gives back, including when the keychain is locked, absent or too
 * slow. The backend and the call timeout are shared by the whole process, so init() and cleanup()
 * reset both around every test, and a test that uses the keychain picks its backend with
 * useBackend() before its first call. Names made by uniqueService() are remembered so that
 * cleanup() can remove the items stored under them. The last test exercises the deadline class
 * alone.
 */
#include "PenloftTest.h"
#include "PlKeychain.h"
#include "PlKeychainDeadline.h"
#include "PlKeychainMemory.h"
#include "PlKeychainSecretService.h"
#include "PlLog.h"
#include "PlTimeStamp.h"

#include <atomic>

// Passwords are never compared with QCOMPARE: a failure would print them.
class TestPlKeychain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void itemLifecycle_data();
    void itemLifecycle();
    void accountsUnderOneServiceAreSeparate_data();
    void accountsUnderOneServiceAreSeparate();
    void passwordsRoundTrip_data();
    void passwordsRoundTrip();
    void lockedKeychainIsUnavailableNotMissing();
    void absentServiceIsUnavailable();
    void promptThatNeverComesTimesOut();
    void expiredCallToSecretServiceIsUnavailable();
    void deadlineCancelsOnlyLateCalls();

private:
    void useBackend(const QString& name);
    QString uniqueService() const;

    // Does not own the backend, which belongs to PlKeychain once installed. It is null unless
    // useBackend() was called with "memory".
    PlKeychainMemory* m_memory = nullptr;
    // Services whose items cleanup() removes. A test that builds its own service name for the real
    // keyring must add it here.
    QStringList m_realServices;
};

void TestPlKeychain::init()
{
    m_memory = nullptr;
    PlKeychain::setBackend(nullptr);
    PlKeychain::setCallTimeout(std::chrono::seconds(5));
}

void TestPlKeychain::cleanup()
{
    // Leave nothing behind in the shared test keyring.
    PlKeychain::setBackend(nullptr);
    // Some tests leave a limit of 0 or 100 milliseconds, with which the removals below could
    // expire and leave items behind.
    PlKeychain::setCallTimeout(std::chrono::seconds(5));
    for (const QString& service : std::as_const(m_realServices)) {
        // Every account is tried under every service, so many removals find nothing and the result
        // is ignored. An account name new to the Secret Service tests has to join this list.
        for (const char* account : {"Penloft Passwords", "Other Account", "Test Account"})
            PlKeychain::remove(service, QString::fromLatin1(account));
    }
    m_realServices.clear();
}

void TestPlKeychain::useBackend(const QString& name)
{
    if (name == QLatin1String("memory")) {
        auto memory = std::make_unique<PlKeychainMemory>();
        // The pointer is taken before the move, which leaves the unique_ptr null.
        m_memory = memory.get();
        PlKeychain::setBackend(std::move(memory));
    } else {
        PlKeychain::setBackend(std::make_unique<PlKeychainSecretService>());
    }
}

// Gives each call a fresh name, so a first find() cannot meet an item from an earlier run.
// Although const, it also records the name, and does so before anything is stored, so cleanup()
// knows it even if the test fails halfway.
QString TestPlKeychain::uniqueService() const
{
    const QString service = QStringLiteral("Penloft Test ") + PlIdentifier::makeUnique();
    const_cast<TestPlKeychain*>(this)->m_realServices << service;
    return service;
}

// Shared by the tests that need only a backend. The column name must match their QFETCH, and
// useBackend() takes anything other than "memory" as the Secret Service.
static void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("memory") << QStringLiteral("memory");
    QTest::newRow("secret service") << QStringLiteral("secret service");
}

void TestPlKeychain::itemLifecycle_data()
{
    addBackendRows();
}

void TestPlKeychain::itemLifecycle()
{
    QFETCH(QString, backend);
    useBackend(backend);
    const QString service = uniqueService();
    const QString account = QStringLiteral("Penloft Passwords");

    QCOMPARE(PlKeychain::find(service, account).status, PlKeychainStatus::NotFound);
    // Replacing needs an existing item. The find() after it shows that the failed call did not
    // create one.
    QCOMPARE(PlKeychain::replace(service, account, QStringLiteral("x")), PlKeychainStatus::NotFound);
    QCOMPARE(PlKeychain::find(service, account).status, PlKeychainStatus::NotFound);

    QCOMPARE(PlKeychain::add(service, account, QStringLiteral("first secret")), PlKeychainStatus::Ok);
    PlKeychainItem item = PlKeychain::find(service, account);
    QCOMPARE(item.status, PlKeychainStatus::Ok);
    QVERIFY(item.password == QLatin1String("first secret"));

    QCOMPARE(PlKeychain::replace(service, account, QStringLiteral("second secret")), PlKeychainStatus::Ok);
    item = PlKeychain::find(service, account);
    QCOMPARE(item.status, PlKeychainStatus::Ok);
    QVERIFY(item.password == QLatin1String("second secret"));

    // Adding over an existing item overwrites it rather than making a second one.
    QCOMPARE(PlKeychain::add(service, account, QStringLiteral("third secret")), PlKeychainStatus::Ok);
    QVERIFY(PlKeychain::find(service, account).password == QLatin1String("third secret"));

    QCOMPARE(PlKeychain::remove(service, account), PlKeychainStatus::Ok);
    // This also proves that the third add made no duplicate: a second item would still be found
    // after one removal.
    QCOMPARE(PlKeychain::find(service, account).status, PlKeychainStatus::NotFound);
    QCOMPARE(PlKeychain::remove(service, account), PlKeychainStatus::NotFound);
}

void TestPlKeychain::accountsUnderOneServiceAreSeparate_data()
{
    addBackendRows();
}

void TestPlKeychain::accountsUnderOneServiceAreSeparate()
{
    QFETCH(QString, backend);
    useBackend(backend);
    const QString service = uniqueService();
    const QString one = QStringLiteral("Penloft Passwords");
    const QString other = QStringLiteral("Other Account");

    QCOMPARE(PlKeychain::add(service, one, QStringLiteral("alpha")), PlKeychainStatus::Ok);
    QCOMPARE(PlKeychain::add(service, other, QStringLiteral("beta")), PlKeychainStatus::Ok);
    QVERIFY(PlKeychain::find(service, one).password == QLatin1String("alpha"));
    QVERIFY(PlKeychain::find(service, other).password == QLatin1String("beta"));

    // Another service with the same account is a different item too.
    const QString secondService = uniqueService();
    QCOMPARE(PlKeychain::find(secondService, one).status, PlKeychainStatus::NotFound);

    // Removal has to match the account as well as the service, or "beta" would go along with
    // "alpha".
    QCOMPARE(PlKeychain::remove(service, one), PlKeychainStatus::Ok);
    QCOMPARE(PlKeychain::find(service, one).status, PlKeychainStatus::NotFound);
    QVERIFY(PlKeychain::find(service, other).password == QLatin1String("beta"));
}

void TestPlKeychain::passwordsRoundTrip_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("password");
    // The key sign needs two UTF-16 units and four UTF-8 bytes, the punctuation row begins and
    // ends with a space that must survive, and 2000 times "ß" makes 4000 bytes in UTF-8.
    const QList<QPair<const char*, QString>> passwords = {
        {"latin 1", QStringLiteral("Grüße, naïve café")},
        {"beyond latin 1", QStringLiteral("日本語 Ελληνικά ✓ 🔑")},
        {"punctuation", QStringLiteral(" \"quoted\" 'x' ; $(rm) \\ %s %n ")},
        {"long", QString(2000, QChar(u'ß'))},
    };
    // Two backends times four passwords give eight rows, with names such as "memory, long".
    for (const char* backend : {"memory", "secret service"}) {
        for (const auto& [name, password] : passwords)
            QTest::addRow("%s, %s", backend, name) << QString::fromLatin1(backend) << password;
    }
}

void TestPlKeychain::passwordsRoundTrip()
{
    QFETCH(QString, backend);
    QFETCH(QString, password);
    useBackend(backend);
    const QString service = uniqueService() + QStringLiteral(" Tagebuch ✓");
    // uniqueService() recorded the name without the suffix, so the full name is added for
    // cleanup() to find the item.
    m_realServices << service;
    const QString account = QStringLiteral("Test Account");
    QCOMPARE(PlKeychain::add(service, account, password), PlKeychainStatus::Ok);
    const PlKeychainItem item = PlKeychain::find(service, account);
    QCOMPARE(item.status, PlKeychainStatus::Ok);
    QVERIFY2(item.password == password, "the password read back differs from the one stored");
}

void TestPlKeychain::lockedKeychainIsUnavailableNotMissing()
{
    useBackend(QStringLiteral("memory"));
    // A fixed name will do here, since the in-memory backend is created anew for this test.
    const QString service = QStringLiteral("Penloft Main Password");
    const QString account = QStringLiteral("Penloft Passwords");
    QCOMPARE(PlKeychain::add(service, account, QStringLiteral("secret")), PlKeychainStatus::Ok);

    m_memory->setLocked(true);
    QCOMPARE(PlKeychain::find(service, account).status, PlKeychainStatus::Unavailable);
    // Even an item that does not exist is reported as unavailable: while locked, the keychain
    // cannot say that something is missing.
    QCOMPARE(PlKeychain::find(QStringLiteral("absent"), account).status, PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::add(service, account, QStringLiteral("other")), PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::replace(service, account, QStringLiteral("other")), PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::remove(service, account), PlKeychainStatus::Unavailable);

    // Plays a refused unlock: the call fails and the keychain stays locked.
    m_memory->setUnlockAccepted(false);
    QCOMPARE(PlKeychain::unlock(), PlKeychainStatus::Unavailable);
    QVERIFY(m_memory->isLocked());

    m_memory->setUnlockAccepted(true);
    QCOMPARE(PlKeychain::unlock(), PlKeychainStatus::Ok);
    QVERIFY(!m_memory->isLocked());
    const PlKeychainItem item = PlKeychain::find(service, account);
    QCOMPARE(item.status, PlKeychainStatus::Ok);
    QVERIFY(item.password == QLatin1String("secret"));    // nothing was changed while locked
    QCOMPARE(PlKeychain::unlock(), PlKeychainStatus::Ok); // unlocking an open keychain is fine
}

void TestPlKeychain::absentServiceIsUnavailable()
{
    useBackend(QStringLiteral("memory"));
    // Unlike the locked case, unlocking cannot help here, so unlock() fails as well.
    m_memory->setAvailable(false);
    const QString service = QStringLiteral("Penloft Encryption Key");
    const QString account = QStringLiteral("Penloft Passwords");
    QCOMPARE(PlKeychain::unlock(), PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::find(service, account).status, PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::add(service, account, QStringLiteral("k")), PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::remove(service, account), PlKeychainStatus::Unavailable);
    // The failed add() must not have stored its item.
    QCOMPARE(m_memory->itemCount(), 0);
}

void TestPlKeychain::promptThatNeverComesTimesOut()
{
    useBackend(QStringLiteral("memory"));
    m_memory->setLocked(true);
    m_memory->setHanging(true);
    // With the five seconds set by init(), the three calls below could take 15 seconds together;
    // now they need about 0.3.
    PlKeychain::setCallTimeout(std::chrono::milliseconds(100));
    // Each call comes back (as unavailable) when its limit passes instead of waiting for ever.
    QCOMPARE(PlKeychain::unlock(), PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::find(QStringLiteral("s"), QStringLiteral("a")).status,
             PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::add(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("p")),
             PlKeychainStatus::Unavailable);
    QCOMPARE(m_memory->itemCount(), 0);
}

void TestPlKeychain::expiredCallToSecretServiceIsUnavailable()
{
    useBackend(QStringLiteral("secret service"));
    const QString service = uniqueService();
    const QString account = QStringLiteral("Test Account");
    const QString password = QStringLiteral("must-not-be-logged-7f3a");
    // Stored under the normal limit, so that the calls below have a real item they could read,
    // remove or overwrite.
    QCOMPARE(PlKeychain::add(service, account, password), PlKeychainStatus::Ok);

    PlLog::Capture log;
    // A limit of zero has passed before an answer can arrive, so the outcome does not depend on
    // how fast the service is.
    PlKeychain::setCallTimeout(std::chrono::milliseconds(0));
    QCOMPARE(PlKeychain::find(service, account).status, PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::remove(service, account), PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::add(service, account, QStringLiteral("new-secret-9b1c")),
             PlKeychainStatus::Unavailable);
    QCOMPARE(PlKeychain::unlock(), PlKeychainStatus::Unavailable);
    QVERIFY(log.contains(QStringLiteral("no answer in time")));
    QVERIFY(!log.contains(password));
    QVERIFY(!log.contains(QStringLiteral("new-secret-9b1c")));

    // A cancelled call changed nothing.
    PlKeychain::setCallTimeout(std::chrono::seconds(5));
    // Finding the old password shows two things at once: the expired remove() did not delete the
    // item and the expired add() did not overwrite it.
    QVERIFY(PlKeychain::find(service, account).password == password);
}

void TestPlKeychain::deadlineCancelsOnlyLateCalls()
{
    // Each handler shares ownership of the flag through its copy of the pointer, and the atomic
    // lets it be set from whichever thread runs the handler.
    auto fired = std::make_shared<std::atomic<bool>>(false);
    {
        // Thirty seconds is far longer than this block takes, so finish() comes first. The flag is
        // read after the block to show that destroying the deadline does not run the handler
        // either.
        PlKeychainDeadline deadline(std::chrono::seconds(30));
        deadline.setExpiryHandler([fired] { *fired = true; });
        deadline.finish();
        QVERIFY(!deadline.hasExpired());
    }
    QVERIFY(!*fired);

    PlKeychainDeadline late(std::chrono::milliseconds(20));
    late.setExpiryHandler([fired] { *fired = true; });
    // Blocks until the 20 milliseconds are over, which makes finish() come late on purpose.
    late.waitForExpiry();
    late.finish(); // the handler has run by the time finish() returns
    QVERIFY(late.hasExpired());
    QVERIFY(*fired);

    // A handler set after the limit passed runs at once.
    auto lateHandler = std::make_shared<std::atomic<bool>>(false);
    // No wait or finish() follows, so the flag can only be set if setExpiryHandler() itself runs
    // the handler before returning.
    PlKeychainDeadline zero(std::chrono::milliseconds(0));
    zero.setExpiryHandler([lateHandler] { *lateHandler = true; });
    QVERIFY(*lateHandler);
}

PENLOFT_TEST_MAIN(TestPlKeychain)
#include "tst_plkeychain.moc"
