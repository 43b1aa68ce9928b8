#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlApplicationLifecycle.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlUserDefaults.h"
#include "PlWorkspace.h"
#include "ProgramHome.h"
#include "TWJournal.h"
#include "TWJournalApplication.h"
#include "TWKImageExtensions.h"
#include "TWKeychainUtil.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"
#include "TWPassProtection.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <memory>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

const QString kSecret = QStringLiteral("lighthouse");

} // namespace

// The idle lock-out in a program whose application object is Penloft's own, so that real input
// events reach the lock-out the way they do in the program.
class TestTWJournalLockout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void whichEventsMoveTheLockout_data();
    void whichEventsMoveTheLockout();
    void inputThroughTheApplicationMovesTheDate();
    void lockoutOffArmsNothingButTheCommandStillLocks();
    void intervalIsReadInMinutes_data();
    void intervalIsReadInMinutes();
    void aDeadlineInsideAnOpenAlertFiresWhenItCloses();
    void saveBeforeLocking_data();
    void saveBeforeLocking();
    void exactlyTheVisibleWindowsAreHiddenAndRestored();
    void aSecondFiringAddsToTheList();
    void activationWhileLockedAsksForThePassword();
    void badgeOnTheIcon();
    void onlineHelpIsHttpsOnTheServerOfTheSetting_data();
    void onlineHelpIsHttpsOnTheServerOfTheSetting();

private:
    TWJournal* journal() const { return m_nib->journal(); }
    TWMainWindow* mainWindow() const { return m_nib->mainWindow(); }
    void armFor(double minutes);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TWMainNib> m_nib;
};

void TestTWJournalLockout::init()
{
    m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/penloft-lockout-XXXXXX"));
    ProgramHome::useEmptyHome(m_home->path());
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    QCOMPARE(
        PlKeychain::add(TWKeychainNames::mainPasswordService(), TWKeychainNames::passwordsAccount(), kSecret),
        PlKeychainStatus::Ok);
    PlApplicationLifecycle::shared().reset();
    m_nib = TWMainNib::load();
    QVERIFY(m_nib);
    journal()->applicationDidFinishLaunching(); // a first run: the main window shows
    QVERIFY(journal()->finishedLaunching());
    QVERIFY(mainWindow()->isVisible());
}

void TestTWJournalLockout::cleanup()
{
    m_nib.reset();
    PlApplicationLifecycle::shared().reset();
    PlKeychain::setBackend(nullptr);
    m_home.reset();
}

void TestTWJournalLockout::armFor(double minutes)
{
    defaults().setBool(true, QStringLiteral("Lockout Active"));
    defaults().setDouble(minutes, QStringLiteral("Lockout Interval"));
    journal()->startLockoutTimer();
}

void TestTWJournalLockout::whichEventsMoveTheLockout_data()
{
    QTest::addColumn<std::shared_ptr<QEvent>>("event");
    QTest::addColumn<bool>("moves");
    const QPointF at(5, 5);
    const auto mouse = [&](QEvent::Type type, Qt::MouseButton button) {
        return std::make_shared<QMouseEvent>(type, at, at, button, button, Qt::NoModifier);
    };
    const auto key = [](QEvent::Type type, bool repeat) {
        return std::make_shared<QKeyEvent>(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), repeat);
    };
    QTest::newRow("key press") << std::shared_ptr<QEvent>(key(QEvent::KeyPress, false)) << true;
    QTest::newRow("auto-repeated key press") << std::shared_ptr<QEvent>(key(QEvent::KeyPress, true)) << true;
    QTest::newRow("shortcut check before a shortcut's key")
        << std::shared_ptr<QEvent>(key(QEvent::ShortcutOverride, false)) << true;
    QTest::newRow("key release") << std::shared_ptr<QEvent>(key(QEvent::KeyRelease, false)) << false;
    QTest::newRow("left press") << std::shared_ptr<QEvent>(mouse(QEvent::MouseButtonPress, Qt::LeftButton))
                                << true;
    QTest::newRow("double click's second press, left")
        << std::shared_ptr<QEvent>(mouse(QEvent::MouseButtonDblClick, Qt::LeftButton)) << true;
    QTest::newRow("left press on a window frame")
        << std::shared_ptr<QEvent>(mouse(QEvent::NonClientAreaMouseButtonPress, Qt::LeftButton)) << true;
    QTest::newRow("right press") << std::shared_ptr<QEvent>(mouse(QEvent::MouseButtonPress, Qt::RightButton))
                                 << false;
    QTest::newRow("middle press") << std::shared_ptr<QEvent>(
                                         mouse(QEvent::MouseButtonPress, Qt::MiddleButton))
                                  << false;
    QTest::newRow("right double click")
        << std::shared_ptr<QEvent>(mouse(QEvent::MouseButtonDblClick, Qt::RightButton)) << false;
    QTest::newRow("left release") << std::shared_ptr<QEvent>(
                                         mouse(QEvent::MouseButtonRelease, Qt::LeftButton))
                                  << false;
    QTest::newRow("move") << std::shared_ptr<QEvent>(mouse(QEvent::MouseMove, Qt::NoButton)) << false;
    QTest::newRow("wheel") << std::shared_ptr<QEvent>(std::make_shared<QWheelEvent>(
                                  at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false))
                           << false;
}

void TestTWJournalLockout::whichEventsMoveTheLockout()
{
    QFETCH(std::shared_ptr<QEvent>, event);
    QFETCH(bool, moves);
    QCOMPARE(TWJournalApplication::eventMovesLockout(event.get()), moves);

    // Through the application, to a real widget.
    armFor(10);
    const QDateTime before = journal()->lockoutFireDate();
    QTest::qWait(30);
    QCoreApplication::sendEvent(mainWindow(), event.get());
    QCOMPARE(journal()->lockoutFireDate() > before, moves);
}

void TestTWJournalLockout::inputThroughTheApplicationMovesTheDate()
{
    armFor(10);
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    QDateTime date = journal()->lockoutFireDate();
    QTest::qWait(30);
    QTest::mouseMove(mainWindow(), QPoint(40, 40));
    QCOMPARE(journal()->lockoutFireDate(), date);
    QTest::mouseClick(mainWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QVERIFY(journal()->lockoutFireDate() > date);

    // A shortcut's key never arrives as a press; the check before it does.
    bool triggered = false;
    auto* shortcut = new QAction(mainWindow());
    shortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    mainWindow()->addAction(shortcut);
    connect(shortcut, &QAction::triggered, this, [&] { triggered = true; });
    date = journal()->lockoutFireDate();
    QTest::qWait(30);
    QTest::keyClick(mainWindow(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(triggered);
    QVERIFY(journal()->lockoutFireDate() > date);
}

void TestTWJournalLockout::lockoutOffArmsNothingButTheCommandStillLocks()
{
    defaults().setBool(false, QStringLiteral("Lockout Active"));
    defaults().setDouble(0.001, QStringLiteral("Lockout Interval"));
    journal()->startLockoutTimer();
    QTest::keyClick(mainWindow(), Qt::Key_A);
    QVERIFY(!journal()->lockoutFireDate().isValid());
    QTest::qWait(150);
    QVERIFY(!journal()->lockedOut());

    journal()->lockoutManual();
    QVERIFY(journal()->lockedOut());
    QVERIFY(!mainWindow()->isVisible());
    QVERIFY(PlApplicationLifecycle::shared().isHidden());
    QVERIFY(PlApplicationLifecycle::shared().standIn()->isVisible());

    // With a timer armed, the command fires it: the timer is spent.
    journal()->setLockedOut(false);
    journal()->showMainWindow();
    armFor(60);
    QVERIFY(journal()->lockoutFireDate().isValid());
    journal()->lockoutManual();
    QVERIFY(journal()->lockedOut());
    QVERIFY(!journal()->lockoutFireDate().isValid());
}

void TestTWJournalLockout::intervalIsReadInMinutes_data()
{
    QTest::addColumn<QVariant>("interval");
    QTest::addColumn<qint64>("seconds"); // -1: nothing armed
    QTest::newRow("120 minutes") << QVariant(120) << qint64(7200);
    QTest::newRow("a fraction") << QVariant(0.5) << qint64(30);
    QTest::newRow("text of a number") << QVariant(QStringLiteral("2.5")) << qint64(150);
    QTest::newRow("zero arms nothing") << QVariant(0) << qint64(-1);
    QTest::newRow("negative arms nothing") << QVariant(-3) << qint64(-1);
}

void TestTWJournalLockout::intervalIsReadInMinutes()
{
    QFETCH(QVariant, interval);
    QFETCH(qint64, seconds);
    defaults().setBool(true, QStringLiteral("Lockout Active"));
    defaults().setObject(interval, QStringLiteral("Lockout Interval"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    journal()->startLockoutTimer();
    const QDateTime date = journal()->lockoutFireDate();
    if (seconds < 0) {
        QVERIFY(!date.isValid());
        return;
    }
    // Read, not waited for.
    QVERIFY(qAbs(now.secsTo(date) - seconds) <= 1);
}

void TestTWJournalLockout::aDeadlineInsideAnOpenAlertFiresWhenItCloses()
{
    armFor(0.001); // 60 ms
    PlAlertResponder alerts;
    bool lockedDuringAlert = true;
    alerts.queueCallback([&](const PlAlertRecord&) {
        QTest::qWait(300);
        lockedDuringAlert = journal()->lockedOut() || !mainWindow()->isVisible();
        return PlAlertResponder::Answer{PlAlert::DefaultReturn};
    });
    PlAlert::runAlertPanel(QStringLiteral("Still here"), QString(), QStringLiteral("OK"));
    QVERIFY(!lockedDuringAlert);
    QTRY_VERIFY(journal()->lockedOut());
    QVERIFY(!mainWindow()->isVisible());
}

void TestTWJournalLockout::saveBeforeLocking_data()
{
    QTest::addColumn<bool>("lockoutAutosave");
    QTest::addColumn<bool>("autosaveEntries");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::newRow("nothing edited") << true << true << false << false << true;
    QTest::newRow("edited, neither setting") << false << false << true << false << true;
    QTest::newRow("edited, Lockout Autosave") << true << false << true << true << true;
    QTest::newRow("edited, Autosave Entries") << false << true << true << true << true;
    QTest::newRow("edited, the save fails: still locks") << true << false << true << true << false;
}

void TestTWJournalLockout::saveBeforeLocking()
{
    QFETCH(bool, lockoutAutosave);
    QFETCH(bool, autosaveEntries);
    QFETCH(bool, edited);
    QFETCH(bool, saves);
    QFETCH(bool, saveSucceeds);
    defaults().setBool(lockoutAutosave, QStringLiteral("Lockout Autosave"));
    defaults().setBool(autosaveEntries, QStringLiteral("Autosave Entries"));
    defaults().setBool(true, QStringLiteral("Sync When Saving"));
    QList<std::pair<bool, bool>> savesAsked;
    journal()->setEntrySavingForTesting(nullptr, [&](bool prompted, bool synchronize) {
        savesAsked.append({prompted, synchronize});
        if (saveSucceeds)
            mainWindow()->setWindowModified(false);
        return saveSucceeds;
    });
    mainWindow()->setWindowTitle(QStringLiteral("Penloft[*]"));
    mainWindow()->setWindowModified(edited);

    journal()->lockoutFire();
    using Asked = QList<std::pair<bool, bool>>;
    const Asked expected = saves ? Asked{{false, true}} : Asked(); // unprompted, with "Sync When Saving"
    QCOMPARE(savesAsked, expected);
    QVERIFY(journal()->lockedOut());
    // A failed save keeps the entry's edited mark for after the unlock.
    QCOMPARE(mainWindow()->isWindowModified(), edited && !(saves && saveSucceeds));
}

void TestTWJournalLockout::exactlyTheVisibleWindowsAreHiddenAndRestored()
{
    QWidget notes;
    notes.setWindowTitle(QStringLiteral("Notes"));
    notes.show();
    QWidget sameTitle; // shares the main window's title, hidden before the lock-out
    sameTitle.setWindowTitle(mainWindow()->windowTitle());
    sameTitle.show();
    sameTitle.hide();
    mainWindow()->activateWindow();

    journal()->lockoutFire();
    QVERIFY(journal()->lockedOut());
    const QList<QWidget*> archived = journal()->archivedWindows();
    QCOMPARE(QSet<QWidget*>(archived.begin(), archived.end()), (QSet<QWidget*>{mainWindow(), &notes}));
    QVERIFY(!mainWindow()->isVisible());
    QVERIFY(!notes.isVisible());
    QVERIFY(PlApplicationLifecycle::shared().standIn()->isVisible());

    // The password after the lock-out brings back exactly those windows.
    TWPassProtection::Script script;
    script.queuePassword(kSecret);
    PlApplicationLifecycle::shared().reopen();
    QCOMPARE(script.functions(), QList<int>{-1});
    QVERIFY(!journal()->lockedOut());
    QVERIFY(mainWindow()->isVisible());
    QVERIFY(notes.isVisible());
    QVERIFY(!sameTitle.isVisible());
    QVERIFY(journal()->archivedWindows().isEmpty());
    QVERIFY(!PlApplicationLifecycle::shared().standIn()->isVisible());
}

void TestTWJournalLockout::aSecondFiringAddsToTheList()
{
    journal()->lockoutFire();
    QCOMPARE(journal()->archivedWindows(), QList<QWidget*>{mainWindow()});
    // A window that appears while locked (a progress window, say) is hidden by a second firing,
    // which keeps what the first one hid.
    QWidget progress;
    progress.show();
    journal()->lockoutFire();
    QCOMPARE(journal()->archivedWindows(), (QList<QWidget*>{mainWindow(), &progress}));
    QVERIFY(!progress.isVisible());
    QVERIFY(PlApplicationLifecycle::shared().standIn()->isVisible());

    // A firing with nothing visible adds nothing and repeats nothing.
    journal()->lockoutFire();
    QCOMPARE(journal()->archivedWindows(), (QList<QWidget*>{mainWindow(), &progress}));
    QVERIFY(PlApplicationLifecycle::shared().standIn()->isVisible()); // the stand-in is no window

    // The unlock shows every window the firings hid.
    TWPassProtection::Script script;
    script.queuePassword(kSecret);
    PlApplicationLifecycle::shared().reopen();
    QVERIFY(!journal()->lockedOut());
    QVERIFY(mainWindow()->isVisible());
    QVERIFY(progress.isVisible());
    QVERIFY(journal()->archivedWindows().isEmpty());

    // The next lock-out starts a list of its own.
    progress.hide();
    journal()->lockoutFire();
    QCOMPARE(journal()->archivedWindows(), QList<QWidget*>{mainWindow()});
}

void TestTWJournalLockout::activationWhileLockedAsksForThePassword()
{
    journal()->lockoutFire();
    // "Cancel": the application hides again and stays locked; the main window stays hidden.
    TWPassProtection::Script cancel;
    cancel.queueLeftButton();
    PlApplicationLifecycle::shared().reopen();
    QCOMPARE(cancel.headings(), QStringList{QStringLiteral("Penloft Lockout Activated")});
    QVERIFY(journal()->lockedOut());
    QVERIFY(!mainWindow()->isVisible());
    QTRY_VERIFY(PlApplicationLifecycle::shared().isHidden());
    QVERIFY(PlApplicationLifecycle::shared().standIn()->isVisible());

    // The badge stays while locked, and goes when the main window is key again.
    const QImage locked = PlApplicationLifecycle::shared().applicationIconImage();
    TWPassProtection::Script unlock;
    unlock.queuePassword(kSecret);
    PlApplicationLifecycle::shared().reopen();
    QVERIFY(!journal()->lockedOut());
    QVERIFY(mainWindow()->isVisible());
    journal()->windowDidBecomeKey(mainWindow());
    QVERIFY(PlApplicationLifecycle::shared().applicationIconImage() != locked);
}

void TestTWJournalLockout::badgeOnTheIcon()
{
    QCOMPARE(TWJournal::lockBadgeRect(QSize(128, 128)), QRect(4, 60, 64, 64));
    const QImage plain = TWKImageExtensions::imageNamed(QStringLiteral("Penloft"))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(plain.size(), QSize(128, 128));
    journal()->setLockedOut(false);
    QVERIFY(journal()->updateApplicationBadge());
    QCOMPARE(PlApplicationLifecycle::shared().applicationIconImage(), plain);

    journal()->setLockedOut(true);
    QVERIFY(journal()->updateApplicationBadge());
    const QImage badged = PlApplicationLifecycle::shared().applicationIconImage();
    QImage expected = plain;
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(4, 60, 64, 64),
                          TWKImageExtensions::imageNamed(QStringLiteral("Lock_Locked State")));
    }
    QCOMPARE(badged, expected);
    // Outside the badge's square the icon is untouched; inside, the badge covers it.
    QCOMPARE(badged.pixel(100, 20), plain.pixel(100, 20));
    QCOMPARE(badged.pixel(3, 100), plain.pixel(3, 100));
    QCOMPARE(badged.pixel(68, 100), plain.pixel(68, 100));
    QVERIFY(badged.pixel(36, 110) != plain.pixel(36, 110)); // the padlock's body
}

void TestTWJournalLockout::onlineHelpIsHttpsOnTheServerOfTheSetting_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QString>("url");
    const QString builtIn = QStringLiteral("https://www.tarnwicksoft.example/help/penloft/PenloftHelp.html");
    QTest::newRow("unset") << QVariant() << builtIn;
    QTest::newRow("a host") << QVariant(QStringLiteral("help.example.net"))
                            << "https://help.example.net/help/penloft/PenloftHelp.html";
    QTest::newRow("a host and port") << QVariant(QStringLiteral("docs.example.org:8443"))
                                     << "https://docs.example.org:8443/help/penloft/PenloftHelp.html";
    QTest::newRow("a scheme is not a host") << QVariant(QStringLiteral("http://evil.example")) << builtIn;
    QTest::newRow("a file URL") << QVariant(QStringLiteral("file:///etc/passwd")) << builtIn;
    QTest::newRow("user information") << QVariant(QStringLiteral("me@evil.example")) << builtIn;
    QTest::newRow("a path") << QVariant(QStringLiteral("evil.example/x?")) << builtIn;
    QTest::newRow("blanks inside") << QVariant(QStringLiteral("evil example")) << builtIn;
    QTest::newRow("blanks around a host") << QVariant(QStringLiteral(" help.example.net "))
                                          << "https://help.example.net/help/penloft/PenloftHelp.html";
}

void TestTWJournalLockout::onlineHelpIsHttpsOnTheServerOfTheSetting()
{
    QFETCH(QVariant, setting);
    QFETCH(QString, url);
    if (setting.isValid())
        defaults().setObject(setting, QStringLiteral("Online Help Server"));
    QCOMPARE(TWJournalApplication::onlineHelpURL().toString(), url);

    // The address goes to the desktop's opener, answered here instead.
    QList<QUrl> opened;
    PlWorkspace::setOpenURLHandler([&opened](const QUrl& address) {
        opened.append(address);
        return true;
    });
    static_cast<TWJournalApplication*>(QCoreApplication::instance())->showOnlineHelp();
    PlWorkspace::setOpenURLHandler({});
    QCOMPARE(opened, QList<QUrl>{QUrl(url)});
}

int main(int argc, char** argv)
{
    PenloftTest::isolateHome();
    TWJournalApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    PenloftTest::FailingDefaultResponder failUnscriptedRuns;
    TestTWJournalLockout tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_twjournallockout.moc"
