/*
 * Runs the password window through scripted answers and checks what the application does
 * afterwards. Each test starts from empty settings, a keychain held in memory and a freshly loaded
 * main nib. A scripted run stores the password, queues the answers in a TWPassProtection::Script
 * and calls the journal's runPasswordWindowForFunction, which returns when the run is over; lock
 * state, hiding and alerts are compared after that. Answers must therefore be queued before the
 * call. Texts and the notice are checked on a TWPassProtection used directly, without a run. The
 * last test switches to the real keychain.
 */
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlApplicationLifecycle.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWJournal.h"
#include "TWKeychainUtil.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"
#include "TWPassProtection.h"

#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// The check mark lies outside Latin-1, so a step that loses such characters on the way to the
// keychain or back makes the right password fail.
const QString kMainSecret = QStringLiteral("harbour ✓ light");
const QString kLockingSecret = QStringLiteral("lock-4-drawer");

enum class Keychain
{
    Stored,      // both passwords stored
    Missing,     // no item for the window's password
    Locked,      // locked; the user unlocks it when asked
    Unavailable, // locked, and the unlock is declined
};

enum class Outcome
{
    Unlocked, // the password was accepted
    Left,     // the left button (or what acts as it) ended the run
};

} // namespace

// Lets the two enums be columns of a data table. The macro specialises a Qt template, so it has to
// stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Keychain)
Q_DECLARE_METATYPE(Outcome)

// The password window: every function with every kind of answer, the texts it shows, the notice
// that typing hides, and one run against the real keychain.
class TestTWPassProtection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void functionsAndAnswers_data();
    void functionsAndAnswers();
    void textsOfEachFunction_data();
    void textsOfEachFunction();
    void typingHidesTheNotice();
    void escapeAndTheWindowManagersCloseAtLaunchDoNothing();
    void theWindowIsModalAndTheControllerGoesAwayWithIt();
    void realKeychain();

private:
    std::unique_ptr<TWMainNib> m_nib;
    // Not owned: it points to the backend handed over to PlKeychain, and must be set to null when
    // that backend is replaced.
    PlKeychainMemory* m_keychain = nullptr;
};

// Runs before each test function and each data row, so no row sees settings, items or a lock left
// by the one before.
void TestTWPassProtection::init()
{
    for (const QString& key : PlUserDefaults::standard().dictionaryRepresentation().keys())
        PlUserDefaults::standard().removeObjectForKey(key);
    auto keychain = std::make_unique<PlKeychainMemory>();
    m_keychain = keychain.get();
    PlKeychain::setBackend(std::move(keychain));
    PlApplicationLifecycle::shared().reset();
    m_nib = TWMainNib::load();
    QVERIFY(m_nib);
}

void TestTWPassProtection::cleanup()
{
    // The nib goes first, while the memory keychain it was used with is still in place. The null
    // backend afterwards puts back the real one.
    m_nib.reset();
    PlApplicationLifecycle::shared().reset();
    PlKeychain::setBackend(nullptr);
    m_keychain = nullptr;
}

// Crosses five function numbers with nine situations, which makes 45 rows. The last three columns
// are what the run must lead to.
void TestTWPassProtection::functionsAndAnswers_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<Keychain>("keychain");
    QTest::addColumn<QStringList>("answers"); // "<left>", "<esc>" or a typed password
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("failedAttempts");
    QTest::addColumn<QStringList>("alerts");

    const QString left = QStringLiteral("<left>");
    const QString esc = QStringLiteral("<esc>");
    const QString wrong = QStringLiteral("not it");
    const QString missingMain = QStringLiteral("Penloft Main Password Is Missing");
    const QString missingLocking = QStringLiteral("Penloft Locking Password Is Missing");
    const QString notUnlocked = QStringLiteral("Could not unlock your keychain");

    // function, its password, its missing-item alert
    const QList<std::tuple<int, QString, QString>> functions{{0, kMainSecret, missingMain},
                                                             {-1, kMainSecret, missingMain},
                                                             {1, kLockingSecret, missingLocking},
                                                             {2, kLockingSecret, missingLocking},
                                                             {-5, kMainSecret, missingMain}};
    for (const auto& [function, secret, missing] : functions) {
        // C++17 does not let a lambda capture a structured binding directly, hence the copy in the
        // capture. The return type is spelled out because the row must be filled in place, not
        // copied.
        const auto row = [function = function](const char* what) -> QTestData& {
            return QTest::addRow("%d, %s", function, what);
        };
        row("right") << function << Keychain::Stored << QStringList{secret} << Outcome::Unlocked << 0
                     << QStringList();
        row("wrong, then right") << function << Keychain::Stored << QStringList{wrong, secret}
                                 << Outcome::Unlocked << 1 << QStringList();
        // The other password of the application is not this one.
        row("the other password") << function << Keychain::Stored
                                  << QStringList{secret == kMainSecret ? kLockingSecret : kMainSecret, left}
                                  << Outcome::Left << 1 << QStringList();
        row("empty") << function << Keychain::Stored << QStringList{QString(), left} << Outcome::Left << 1
                     << QStringList();
        // Every attempt says that the item is missing; the only way out is the left button.
        row("missing item") << function << Keychain::Missing << QStringList{secret, QString(), left}
                            << Outcome::Left << 2 << QStringList{missing, missing};
        // A locked keychain is unlocked before the read: the user's unlock lets the password in.
        row("locked keychain, unlocked when asked")
            << function << Keychain::Locked << QStringList{secret} << Outcome::Unlocked << 0 << QStringList();
        // A keychain that cannot be unlocked is never a wrong password.
        row("unavailable keychain") << function << Keychain::Unavailable << QStringList{secret, left}
                                    << Outcome::Left << 1 << QStringList{notUnlocked};
        row("left button") << function << Keychain::Stored << QStringList{left} << Outcome::Left << 0
                           << QStringList();
        // At launch Esc is ignored and the left button ends the run. Otherwise Esc ends it and the
        // left button stays in the queue. Both are queued so that one row fits all functions.
        row("esc") << function << Keychain::Stored << QStringList{esc, left} << Outcome::Left << 0
                   << QStringList();
    }
}

void TestTWPassProtection::functionsAndAnswers()
{
    QFETCH(int, function);
    QFETCH(Keychain, keychain);
    QFETCH(QStringList, answers);
    QFETCH(Outcome, outcome);
    QFETCH(int, failedAttempts);
    QFETCH(QStringList, alerts);

    const QString account = TWKeychainNames::passwordsAccount();
    // Missing leaves out only the password this function asks for. For function 1 the main
    // password is still stored, so the alert has to come from the one absent item and not from an
    // empty keychain.
    if (keychain != Keychain::Missing || function > 0)
        QCOMPARE(PlKeychain::add(TWKeychainNames::mainPasswordService(), account, kMainSecret),
                 PlKeychainStatus::Ok);
    if (keychain != Keychain::Missing || function <= 0)
        QCOMPARE(PlKeychain::add(TWKeychainNames::lockingPasswordService(), account, kLockingSecret),
                 PlKeychainStatus::Ok);
    // Locked only after the items are stored, so the adds above work on an open keychain. The two
    // locked cases differ in how the unlock request is answered.
    m_keychain->setLocked(keychain == Keychain::Locked || keychain == Keychain::Unavailable);
    m_keychain->setUnlockAccepted(keychain != Keychain::Unavailable);

    PlAlertResponder alertResponder;
    for (int i = 0; i < alerts.size(); ++i)
        alertResponder.queueButton(QStringLiteral("OK"));
    // Has to exist and be filled before the run starts, as the run does not return until an answer
    // ends it.
    TWPassProtection::Script script;
    for (const QString& answer : answers) {
        if (answer == QLatin1String("<left>"))
            script.queueLeftButton();
        else if (answer == QLatin1String("<esc>"))
            script.queueEscape();
        else
            script.queuePassword(answer);
    }

    TWJournal* journal = m_nib->journal();
    PlApplicationLifecycle& lifecycle = PlApplicationLifecycle::shared();
    const bool lockOut = function == -1;
    journal->setLockedOut(lockOut);
    PlLog::Capture log;
    journal->runPasswordWindowForFunction(function);

    QCOMPARE(script.runs(), 1);
    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.failedAttempts(), failedAttempts);
    // Esc acts as the left button except at launch, where it does nothing.
    const bool escLeaves = answers.contains(QStringLiteral("<esc>")) && function != 0 && function >= -1;
    // With Esc and then the left button queued, functions -1, 1 and 2 end on Esc and leave one
    // answer pending; 0 and -5 use up both.
    QCOMPARE(script.pendingAnswers(), escLeaves ? 1 : 0);
    QStringList shown;
    for (const PlAlertRecord& alert : alertResponder.alerts())
        shown << alert.title;
    QCOMPARE(shown, alerts);
    QVERIFY(alertResponder.unexpectedAlerts().isEmpty());
    QVERIFY(!PlModal::isBlocking());

    // What each function does at the end.
    const bool atLaunch = function == 0 || function < -1;
    const bool unlocked = outcome == Outcome::Unlocked;
    // Numbers below -1 are treated like 0, so -5 counts as launch. Leaving the window then ends
    // the program, while the right password lets it go on.
    QCOMPARE(journal->terminatedDuringLaunch(), atLaunch && !unlocked);
    QCOMPARE(journal->lockedOut(), lockOut && !unlocked);
    QTRY_COMPARE(lifecycle.isHidden(), lockOut && !unlocked); // once the run has ended
    // The main window comes up only when the right password ends a lock-out; in the other cases
    // the run leaves it unshown.
    QCOMPARE(m_nib->mainWindow()->isVisible(), lockOut && unlocked);
    // The window is gone, and so is its controller once the event loop turns.
    QTRY_COMPARE(journal->passProtection(), nullptr);
    // Nothing of either password reaches the log.
    for (const QString& line : log.lines()) {
        QVERIFY(!line.contains(kMainSecret));
        QVERIFY(!line.contains(kLockingSecret));
    }
}

// 3 and -7 stand for their neighbours: above 0 the window asks for the locking password, and below
// -1 it looks as it does for 0. Only at launch does the left button say "Quit" and the close
// button go away.
void TestTWPassProtection::textsOfEachFunction_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("leftButton");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("0") << 0 << "Welcome to Penloft"
                       << "Please enter your Main Password"
                       << "Quit"
                       << "the main one" << false;
    QTest::newRow("-1") << -1 << "Penloft Lockout Activated"
                        << "Please enter your Main Password"
                        << "Cancel"
                        << "the main one" << true;
    QTest::newRow("1") << 1 << "Item is locked."
                       << "Please enter your Locking Password"
                       << "Cancel"
                       << "<b>drawer</b>" << true;
    QTest::newRow("3") << 3 << "Item is locked."
                       << "Please enter your Locking Password"
                       << "Cancel"
                       << "<b>drawer</b>" << true;
    QTest::newRow("-7") << -7 << "Welcome to Penloft"
                        << "Please enter your Main Password"
                        << "Quit"
                        << "the main one" << false;
}

void TestTWPassProtection::textsOfEachFunction()
{
    QFETCH(int, function);
    QFETCH(QString, heading);
    QFETCH(QString, prompt);
    QFETCH(QString, leftButton);
    QFETCH(QString, hint);
    QFETCH(bool, closeButton);
    PlUserDefaults::standard().setString(QStringLiteral("the main one"),
                                         QStringLiteral("Main Password Hint"));
    PlUserDefaults::standard().setString(QStringLiteral("<b>drawer</b>"),
                                         QStringLiteral("Locking Password Hint"));

    TWPassProtection protection;
    protection.setFunction(function);
    QWidget* window = protection.window();
    QVERIFY(window);
    QCOMPARE(protection.titleField()->text(), heading);
    QCOMPARE(protection.promptField()->text(), prompt);
    QCOMPARE(protection.cancelOrQuitButton()->text(), leftButton);
    QCOMPARE(bool(window->windowFlags() & Qt::WindowCloseButtonHint), closeButton);
    QCOMPARE(protection.passwordField()->echoMode(), QLineEdit::Password);
    window->show();
    // isHidden() is true only for a widget that is hidden itself; isVisible() would also be false
    // for a child of a window not yet shown.
    QVERIFY(protection.incorrectField()->isHidden());
    QVERIFY(protection.hintField()->isHidden());
    protection.hintButton()->click();
    QVERIFY(protection.hintField()->isVisible());
    // The hint is the user's own text, shown as it is.
    QCOMPARE(protection.hintField()->text(), hint);
    // text() returns the string with its tags under either format, so the format is checked
    // separately. With Qt's default, AutoText, the locking hint would be drawn as a bold word
    // without its tags.
    QCOMPARE(protection.hintField()->textFormat(), Qt::PlainText);

    // Without a hint stored.
    PlUserDefaults::standard().removeObjectForKey(QStringLiteral("Main Password Hint"));
    PlUserDefaults::standard().removeObjectForKey(QStringLiteral("Locking Password Hint"));
    TWPassProtection another;
    another.setFunction(function);
    QVERIFY(another.window());
    QCOMPARE(another.hintField()->text(), QStringLiteral("No hint available."));
}

void TestTWPassProtection::typingHidesTheNotice()
{
    // With the item stored, "guess" is a wrong password. Without it the answer would be the alert
    // about a missing item, not the notice.
    QCOMPARE(PlKeychain::add(TWKeychainNames::mainPasswordService(), TWKeychainNames::passwordsAccount(),
                             kMainSecret),
             PlKeychainStatus::Ok);
    TWPassProtection protection;
    protection.setFunction(-1);
    QWidget* window = protection.window();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    protection.passwordField()->setFocus();
    QTest::keyClicks(protection.passwordField(), QStringLiteral("guess"));
    QTest::keyClick(protection.passwordField(), Qt::Key_Return); // the default button
    QVERIFY(protection.incorrectField()->isVisible());
    // Emptying the field changes its text too, so hiding the notice on every change would remove
    // it in the same step that shows it.
    QVERIFY(protection.passwordField()->text().isEmpty());
    QVERIFY(window->isVisible());
    // The field emptied by the window keeps the notice; the first typed letter hides it.
    QTest::keyClick(protection.passwordField(), Qt::Key_H);
    QVERIFY(protection.incorrectField()->isHidden());
}

void TestTWPassProtection::escapeAndTheWindowManagersCloseAtLaunchDoNothing()
{
    PlAlertResponder alerts;
    TWPassProtection::Script script;
    // Neither of the first two answers may end the run. If Esc did, three answers would stay
    // pending; all four being used shows that only the left button ended it.
    script.queueEscape();
    script.queueClose();
    script.queuePassword(QString()); // an empty try; the window stays
    script.queueLeftButton();
    QCOMPARE(PlKeychain::add(TWKeychainNames::mainPasswordService(), TWKeychainNames::passwordsAccount(),
                             kMainSecret),
             PlKeychainStatus::Ok);
    m_nib->journal()->runPasswordWindowForFunction(0);
    QCOMPARE(script.pendingAnswers(), 0);
    QCOMPARE(script.failedAttempts(), 1);
    QVERIFY(m_nib->journal()->terminatedDuringLaunch());
    QCOMPARE(m_nib->journal()->launchExitCode(), 0);

    // After a lock-out the window manager's close acts as "Cancel".
    TWPassProtection::Script closing;
    // The first script still exists here, but its queue is used up; the answer must come from the
    // one made last.
    closing.queueClose();
    m_nib->journal()->setLockedOut(true);
    m_nib->journal()->runPasswordWindowForFunction(-1);
    QCOMPARE(closing.pendingAnswers(), 0);
    QCOMPARE(closing.unexpected(), 0);
    QVERIFY(m_nib->journal()->lockedOut());
    QTRY_VERIFY(PlApplicationLifecycle::shared().isHidden());
}

void TestTWPassProtection::theWindowIsModalAndTheControllerGoesAwayWithIt()
{
    // A person's run: the window is application-modal, posts the two notifications and ends with
    // the left button.
    QObject observer;
    QStringList notifications;
    for (const QString& name : {PlModal::goingModalNotification(), PlModal::endingModalNotification()})
        PlNotificationCenter::defaultCenter().addObserver(
            &observer, name, [&notifications](const PlNotification& n) { notifications << n.name; });
    // The window is shown only without a default responder.
    PlDefaultResponder* const testResponder = PlDefaultResponder::installed();
    PlDefaultResponder::install(nullptr);
    TWJournal* journal = m_nib->journal();
    bool modal = false;
    // Set up before the blocking call and fired from that call's event loop. The click in it is
    // what ends the run. The locals captured by reference stay alive because the call has not
    // returned yet.
    QTimer::singleShot(50, journal, [&] {
        TWPassProtection* protection = journal->passProtection();
        QVERIFY(protection && protection->window());
        modal = protection->window()->isVisible() &&
                protection->window()->windowModality() == Qt::ApplicationModal && PlModal::isBlocking();
        protection->cancelOrQuitButton()->click();
    });
    journal->runPasswordWindowForFunction(2);
    // Put back before the checks: a failed QVERIFY returns at once and would leave the following
    // tests without a responder.
    PlDefaultResponder::install(testResponder);
    QVERIFY(modal);
    QCOMPARE(notifications,
             (QStringList{PlModal::goingModalNotification(), PlModal::endingModalNotification()}));
    QTRY_COMPARE(journal->passProtection(), nullptr);
}

void TestTWPassProtection::realKeychain()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("No session bus: the real keychain runs under scripts/test-env.sh");
    PlKeychain::setBackend(nullptr); // the Secret Service
    m_keychain = nullptr;
    const QString service = TWKeychainNames::mainPasswordService();
    const QString account = TWKeychainNames::passwordsAccount();
    // Storing the item doubles as a probe for a working service; if it fails, the test is skipped,
    // not failed.
    if (PlKeychain::add(service, account, kMainSecret) != PlKeychainStatus::Ok)
        QSKIP("The Secret Service does not store items here");

    PlAlertResponder alerts;
    TWPassProtection::Script script;
    // The main password without its check mark, which must be refused.
    script.queuePassword(QStringLiteral("harbour light"));
    script.queuePassword(kMainSecret);
    TWJournal* journal = m_nib->journal();
    journal->setLockedOut(true);
    journal->runPasswordWindowForFunction(-1);
    // Removed before the checks, so a failing one cannot leave the test's item in the user's own
    // keychain.
    PlKeychain::remove(service, account);
    QCOMPARE(script.failedAttempts(), 1);
    QCOMPARE(script.pendingAnswers(), 0);
    QCOMPARE(alerts.count(), 0);
    QVERIFY(!journal->lockedOut());
    QVERIFY(m_nib->mainWindow()->isVisible());
}

PENLOFT_TEST_MAIN(TestTWPassProtection)
#include "tst_twpassprotection.moc"
