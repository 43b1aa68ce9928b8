/*
 * Drives a whole application quit in-process and checks what ran, in which order, and what is left
 * on disk. Before a test, init() builds the application in temporary folders and replaces the real
 * exit with a function that records the exit code, so a quit can be observed without ending the
 * test process. The tests then put settings in place, queue answers for alerts and file panels,
 * call terminate(), and let exitedWithin() run the event loop until an exit is recorded. Finished
 * operations collect in m_finished, which the tests compare with the expected order. Settings and
 * queued answers have to be ready before terminate(), because operations and questions start
 * inside that call.
 */
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlApplicationLifecycle.h"
#include "PlFilePanel.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "ProgramHome.h"
#include "TWBackupControl.h"
#include "TWBackupManager.h"
#include "TWJournal.h"
#include "TWKSplitView.h"
#include "TWLibraryManager.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// Returns the one shared settings object by reference, so values set here are the ones the
// application reads during the quit.
PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Creates missing parent folders first, because QFile does not create them. The result is false
// when the file cannot be opened or fewer bytes than given are accepted; the && keeps write() from
// running on a file that did not open.
bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file of the journals root that every copy must carry.
const QString kEntry = QStringLiteral("My First Journal/2026/December/17 Thursday.pfentry/1.rtf");

} // namespace

// The quit with the real backup manager and rsync on temporary folders: the sync and the backup
// at quit in their order, the answers to their questions, every way an operation can fail to
// start, the save before it all, and the work at termination.
class TestTWJournalQuit : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every data row as well as every plain test, so no
    // row sees the settings, folders or recorded exits of the row before it.
    void init();
    void cleanup();

    void syncAndBackupAtQuit_data();
    void syncAndBackupAtQuit();
    void aRepeatedQuitStartsNothingNew();
    void operationsThatCannotStartStillLetTheQuitEnd_data();
    void operationsThatCannotStartStillLetTheQuitEnd();
    void theExitWaitsForEveryRsync();
    void aFailedSaveKeepsTheApplication();
    void terminationWritesThePaneStatesAndCleansUp_data();
    void terminationWritesThePaneStatesAndCleansUp();
    void closingTheMainWindowHidesIt();

private:
    // These helpers go through m_nib without a check, so they are valid only between a successful
    // init() and cleanup().
    TWJournal* journal() const { return m_nib->journal(); }
    TWBackupManager* manager() const { return m_nib->backupManager(); }
    QString root() const { return journal()->pathStart(); }
    QString scratch(const QString& relative) const { return QDir(m_scratch->path()).filePath(relative); }
    // A valid sync target: a journals folder named "Penloft" on what the manager takes for
    // another file system.
    QString makeTarget();
    bool exitedWithin(int milliseconds);

    // The folders are declared before m_nib because members are destroyed in reverse order: the
    // application goes first and its folders after it, the same order cleanup() uses.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_scratch;
    std::unique_ptr<TWMainNib> m_nib;
    // Codes passed to the replaced exit function. An empty list means the application has not
    // exited; one normal quit leaves exactly {0}.
    QList<int> m_exits;
    QList<int> m_finished; // operation codes, in the order they ended
};

void TestTWJournalQuit::init()
{
    m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/penloft-quit-XXXXXX"));
    m_scratch =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/penloft-quit-copies-XXXXXX"));
    // The empty home, the keychain held in memory and the reset lifecycle are set up before the
    // nib is loaded, so the application starts against them and not against the real user's data.
    ProgramHome::useEmptyHome(m_home->path());
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    PlApplicationLifecycle::shared().reset();
    m_exits.clear();
    m_finished.clear();
    // Records the code and returns, so execution continues after an exit and the test can inspect
    // the application that has just quit.
    PlApplicationLifecycle::shared().setExitFunction([this](int code) { m_exits.append(code); });

    m_nib = TWMainNib::load();
    // A failing QVERIFY returns from init() and Qt Test then skips the test function, so a nib
    // that did not load is never dereferenced.
    QVERIFY(m_nib);
    journal()->applicationDidFinishLaunching(); // a first run
    QVERIFY(journal()->finishedLaunching());
    // This entry is the probe for real copies: makeTarget() and the tests do not create it at a
    // destination, so finding it there means that rsync brought it.
    QVERIFY(writeFile(QDir(root()).filePath(kEntry), "{\\rtf1 the day}"));
    manager()->setProgressDelay(60000);
    // The journals root is on "file system 1", everything else on "file system 2".
    const QString journals = root();
    // Both temporary folders normally lie on the same disk, so the numbers are faked by path: the
    // journals root gives 1 and a target under m_scratch gives 2, which makes the target count as
    // another file system. The root is captured by value because the function outlives init().
    manager()->setFileSystemNumberFunction(
        [journals](const QString& path) { return path.startsWith(journals) ? quint64(1) : quint64(2); });
    // This connection is made before any a test adds. Qt calls slots in connection order, so a
    // later slot already finds the finished operation in m_finished.
    connect(manager(), &TWBackupManager::operationFinished, this,
            [this](int type, bool) { m_finished.append(type); });
}

void TestTWJournalQuit::cleanup()
{
    // Has to come first: a running rsync still reads and writes in the two folders, which are
    // removed at the end.
    m_nib.reset(); // waits for any rsync still running
    PlApplicationLifecycle::shared().reset();
    // The recording function captures this test object, so it is taken out of the shared
    // lifecycle, which lives on between tests.
    PlApplicationLifecycle::shared().setExitFunction(nullptr);
    PlKeychain::setBackend(nullptr);
    m_scratch.reset();
    m_home.reset();
}

// Builds the marker file and one journal folder, but no entry. Returns an empty string if either
// cannot be created; used as a setting, that would not name a target.
QString TestTWJournalQuit::makeTarget()
{
    const QString target = scratch(QStringLiteral("other computer/Penloft"));
    if (!writeFile(target + QStringLiteral("/.__penloft_folder_identifier"), "id") ||
        !QDir().mkpath(target + QStringLiteral("/My First Journal")))
        return {};
    return target;
}

// Returns at once if an exit is already recorded. Otherwise it waits in steps of 20 ms with
// qWait(), which processes events; a plain sleep would keep the signals that move the quit forward
// from arriving. The list is looked at once more after the deadline, so an exit during the last
// step still counts.
bool TestTWJournalQuit::exitedWithin(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (m_exits.isEmpty() && !deadline.hasExpired())
        QTest::qWait(20);
    return !m_exits.isEmpty();
}

void TestTWJournalQuit::syncAndBackupAtQuit_data()
{
    QTest::addColumn<bool>("syncOnQuit");
    QTest::addColumn<int>("syncAsk");
    QTest::addColumn<bool>("backupOnQuit");
    QTest::addColumn<int>("backupAsk");
    // Answers are used up in the order of the questions, so the one for the sync stands before the
    // one for the backup, as in {update, backup}.
    QTest::addColumn<QStringList>("answers"); // button titles, in order
    QTest::addColumn<QList<int>>("operations");

    const QString update = QStringLiteral("Update Target");
    const QString cancel = QStringLiteral("Cancel");
    const QString backup = QStringLiteral("Backup");
    const QString dontBackup = QStringLiteral("Don't Backup");
    const int sync = TWBackupControl::SyncToTarget;
    const int copy = TWBackupControl::Backup;
    QTest::newRow("neither") << false << 0 << false << 0 << QStringList() << QList<int>();
    QTest::newRow("sync at once") << true << 0 << false << 0 << QStringList() << QList<int>{sync};
    QTest::newRow("backup at once") << false << 0 << true << 0 << QStringList() << QList<int>{copy};
    QTest::newRow("both at once: the sync first")
        << true << 0 << true << 0 << QStringList() << QList<int>{sync, copy};
    QTest::newRow("sync asked, Update Target")
        << true << 1 << false << 0 << QStringList{update} << QList<int>{sync};
    QTest::newRow("sync asked, Cancel") << true << 1 << false << 0 << QStringList{cancel} << QList<int>();
    QTest::newRow("backup asked, Backup")
        << false << 0 << true << 1 << QStringList{backup} << QList<int>{copy};
    QTest::newRow("backup asked, Don't Backup")
        << false << 0 << true << 1 << QStringList{dontBackup} << QList<int>();
    QTest::newRow("both asked, both yes")
        << true << 1 << true << 1 << QStringList{update, backup} << QList<int>{sync, copy};
    // Cancel applies to the sync alone: the backup has ask value 0, so it runs without a question
    // and is the single operation expected.
    QTest::newRow("sync cancelled, the backup still runs")
        << true << 1 << true << 0 << QStringList{cancel} << QList<int>{copy};
    // Only 0 means "without asking". The values 2 and -4 are neither 0 nor 1 and must still bring
    // up both questions.
    QTest::newRow("unknown ask values ask")
        << true << 2 << true << -4 << QStringList{update, backup} << QList<int>{sync, copy};
}

void TestTWJournalQuit::syncAndBackupAtQuit()
{
    QFETCH(bool, syncOnQuit);
    QFETCH(int, syncAsk);
    QFETCH(bool, backupOnQuit);
    QFETCH(int, backupAsk);
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, operations);

    // Checked here because an empty target would otherwise show up later as a confusing failure
    // about alerts or operations.
    const QString target = makeTarget();
    QVERIFY(!target.isEmpty());
    const QString backupFolder = scratch(QStringLiteral("backups"));
    defaults().setString(target, QStringLiteral("Sync Target"));
    defaults().setString(backupFolder, QStringLiteral("Backup Directory"));
    defaults().setBool(syncOnQuit, QStringLiteral("Sync on Quit"));
    defaults().setInteger(syncAsk, QStringLiteral("Sync on Quit Auto or Ask"));
    // The sync settings are separate top-level keys, while the backup keeps its switch and its ask
    // value together in one map, so the map has to be written as a whole.
    defaults().setObject(QVariantMap{{QStringLiteral("Backup on Quit"), backupOnQuit},
                                     {QStringLiteral("Auto or Ask"), backupAsk}},
                         QStringLiteral("Backup Settings"));
    PlAlertResponder alerts;
    for (const QString& answer : answers)
        alerts.queueButton(answer);

    PlApplicationLifecycle::shared().terminate();
    QVERIFY(exitedWithin(30000));
    // Compares the whole list, so a second exit, for example one after the sync and another after
    // the backup, would fail as well as a wrong code.
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(m_finished, operations);
    // No answer left over means every expected question was asked; no unexpected alert means
    // nothing else was. Together they pin down the exact number of questions.
    QCOMPARE(alerts.pendingAnswers(), 0);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    QVERIFY(!manager()->isOperationRunning());
    // The copies are real.
    QCOMPARE(QFileInfo::exists(QDir(target).filePath(kEntry)),
             operations.contains(int(TWBackupControl::SyncToTarget)));
    QCOMPARE(QFileInfo::exists(QDir(backupFolder).filePath(kEntry)),
             operations.contains(int(TWBackupControl::Backup)));
}

// The map leaves out "Auto or Ask" and no alert responder is set up, so this also relies on a
// missing value meaning that the backup starts without asking.
void TestTWJournalQuit::aRepeatedQuitStartsNothingNew()
{
    defaults().setString(scratch(QStringLiteral("backups")), QStringLiteral("Backup Directory"));
    defaults().setObject(QVariantMap{{QStringLiteral("Backup on Quit"), true}},
                         QStringLiteral("Backup Settings"));
    PlApplicationLifecycle& lifecycle = PlApplicationLifecycle::shared();
    lifecycle.terminate();
    // terminate() returns while the backup is still running. The events that end it are processed
    // later, in exitedWithin(), which leaves room for the repeated quits.
    QVERIFY(manager()->isOperationRunning());
    QVERIFY(journal()->backupOnQuitStarted());
    // The user asks again while the backup runs: the quit waits, nothing new starts.
    lifecycle.terminate();
    lifecycle.terminate();
    QCOMPARE(lifecycle.terminationState(), PlApplicationLifecycle::TerminationState::Waiting);
    QVERIFY(m_exits.isEmpty());
    QVERIFY(exitedWithin(30000));
    // One entry after three calls to terminate() shows that the two extra ones did not queue
    // another backup.
    QCOMPARE(m_finished, QList<int>{TWBackupControl::Backup});
}

void TestTWJournalQuit::operationsThatCannotStartStillLetTheQuitEnd_data()
{
    // Selects the setup in the test function by exact text, so a new name here needs its own
    // branch there. Qt Test turns the plain string literals in the rows into QString to match this
    // column.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("answers");
    // Titles of all the alerts expected, in order. A row with a cancelled target sheet still lists
    // one title, so cancelling must not bring the question up again.
    QTest::addColumn<QStringList>("alerts");
    QTest::addColumn<int>("panels"); // target sheets, each cancelled
    QTest::newRow("no backup folder") << "no backup folder" << QStringList{QStringLiteral("OK")}
                                      << QStringList{QStringLiteral("Could not create backup")} << 0;
    QTest::newRow("no sync target, Cancel") << "no target" << QStringList{QStringLiteral("Cancel")}
                                            << QStringList{QStringLiteral("No Sync Target")} << 0;
    QTest::newRow("no sync target, the target sheet cancelled")
        << "no target" << QStringList{QStringLiteral("Choose Target...")}
        << QStringList{QStringLiteral("No Sync Target")} << 1;
    QTest::newRow("missing target") << "missing target" << QStringList{QStringLiteral("Cancel")}
                                    << QStringList{QStringLiteral("Cannot Find Target")} << 0;
    QTest::newRow("invalid target") << "invalid target" << QStringList{QStringLiteral("OK")}
                                    << QStringList{QStringLiteral("Invalid Target")} << 0;
    QTest::newRow("target on the journals' own file system")
        << "same file system" << QStringList{QStringLiteral("OK")}
        << QStringList{QStringLiteral("Invalid Target")} << 0;
    QTest::newRow("no rsync") << "no rsync" << QStringList{QStringLiteral("OK")}
                              << QStringList{QStringLiteral("Cannot perform operation")} << 0;
    QTest::newRow("Cancel in the sync question") << "ask" << QStringList{QStringLiteral("Cancel")}
                                                 << QStringList{QStringLiteral("Synchronize Journals?")} << 0;
    QTest::newRow("the sync question's target sheet cancelled")
        << "ask" << QStringList{QStringLiteral("Choose Different Target...")}
        << QStringList{QStringLiteral("Synchronize Journals?")} << 1;
}

void TestTWJournalQuit::operationsThatCannotStartStillLetTheQuitEnd()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, alerts);
    QFETCH(int, panels);

    const bool backup =
        situation == QLatin1String("no backup folder") || situation == QLatin1String("no rsync");
    if (backup) {
        defaults().setObject(QVariantMap{{QStringLiteral("Backup on Quit"), true}},
                             QStringLiteral("Backup Settings"));
        if (situation == QLatin1String("no rsync")) {
            // The backup folder is valid here, so the tool path that points to nothing is the sole
            // reason the backup cannot start.
            defaults().setString(scratch(QStringLiteral("backups")), QStringLiteral("Backup Directory"));
            defaults().setString(scratch(QStringLiteral("no-such-tool/rsync")),
                                 QStringLiteral("Backup Tool Path"));
        }
    } else {
        defaults().setBool(true, QStringLiteral("Sync on Quit"));
        // Only "ask" gets 1. The other sync rows start without the question, so the alert they see
        // comes from the failed start itself.
        defaults().setInteger(situation == QLatin1String("ask") ? 1 : 0,
                              QStringLiteral("Sync on Quit Auto or Ask"));
        // Each branch spoils one thing. The "unplugged" path is never created; "backups" exists
        // but has neither the marker file nor the expected name; "no target" leaves the setting
        // out. "ask" and "same file system" both get a fully valid target.
        if (situation == QLatin1String("missing target"))
            defaults().setString(scratch(QStringLiteral("unplugged/Penloft")), QStringLiteral("Sync Target"));
        else if (situation == QLatin1String("invalid target"))
            defaults().setString(scratch(QStringLiteral("backups")), QStringLiteral("Sync Target"));
        else if (situation != QLatin1String("no target"))
            defaults().setString(makeTarget(), QStringLiteral("Sync Target"));
        // The folder must exist, or this row would be another case of a missing target instead of
        // an invalid one.
        if (situation == QLatin1String("invalid target"))
            QVERIFY(QDir().mkpath(scratch(QStringLiteral("backups"))));
        // Replaces the function from init(): with 1 for every path, an otherwise valid target
        // appears to share the journals' file system.
        if (situation == QLatin1String("same file system"))
            manager()->setFileSystemNumberFunction([](const QString&) { return quint64(1); });
    }
    PlAlertResponder alertResponder;
    for (const QString& answer : answers)
        alertResponder.queueButton(answer);
    PlFilePanelResponder panelResponder;
    for (int i = 0; i < panels; ++i)
        panelResponder.queueCancel();

    PlApplicationLifecycle::shared().terminate();
    QVERIFY(exitedWithin(10000));
    QStringList titles;
    for (const PlAlertRecord& alert : alertResponder.alerts())
        titles << alert.title;
    // Comparing the full list also catches an alert that appears twice.
    QCOMPARE(titles, alerts);
    QVERIFY(alertResponder.unexpectedAlerts().isEmpty());
    QCOMPARE(panelResponder.pendingAnswers(), 0);
    QVERIFY(!manager()->isOperationRunning());
}

void TestTWJournalQuit::theExitWaitsForEveryRsync()
{
    // A slow rsync: each run takes a while, so an exit that did not wait would come first.
    const QString tool = scratch(QStringLiteral("slow-rsync"));
    // The script copies nothing and reports success after 0.4 s, so two runs in a row keep the
    // quit busy for about 0.8 s. It needs the execute permission set below to be started at all.
    QVERIFY(writeFile(tool, "#!/bin/sh\nsleep 0.4\nexit 0\n"));
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    defaults().setString(tool, QStringLiteral("Backup Tool Path"));
    defaults().setString(makeTarget(), QStringLiteral("Sync Target"));
    defaults().setBool(true, QStringLiteral("Sync When Saving"));

    // An edited entry: its save on the first pass and its save when the main window closes at
    // termination each start a sync, as the editor's save does with "Sync When Saving".
    int saves = 0;
    // Stands in for the editor's save. The first call always starts a sync; later calls do so only
    // if the window is marked as modified, and each call clears the mark. Returning true lets the
    // quit go on.
    journal()->setEntrySavingForTesting(
        [&] {
            if (saves++ == 0 || m_nib->mainWindow()->isWindowModified())
                manager()->syncUpdateToTargetQuitting(false, false);
            m_nib->mainWindow()->setWindowModified(false);
            return true;
        },
        nullptr);
    // Runs after the slot from init(), so the size is 1 just after the first sync. The window is
    // then marked as modified, the save at closing starts the second sync, and at size 2 nothing
    // is marked again, which ends the chain.
    connect(manager(), &TWBackupManager::operationFinished, this, [this] {
        // Something is edited again before the last save.
        if (m_finished.size() == 1)
            m_nib->mainWindow()->setWindowModified(true);
    });
    // Starts as true so that the check below can pass only if the exit function really ran and
    // found no operation. That function must also fill m_exits, since it replaces the one
    // exitedWithin() depends on.
    bool rsyncRunningAtExit = true;
    PlApplicationLifecycle::shared().setExitFunction([&](int code) {
        rsyncRunningAtExit = manager()->isOperationRunning();
        m_exits.append(code);
    });

    PlApplicationLifecycle::shared().terminate();
    QVERIFY(m_exits.isEmpty());
    QVERIFY(exitedWithin(30000));
    QVERIFY(!rsyncRunningAtExit);
    QCOMPARE(m_finished, (QList<int>{TWBackupControl::SyncToTarget, TWBackupControl::SyncToTarget}));
}

void TestTWJournalQuit::aFailedSaveKeepsTheApplication()
{
    defaults().setString(makeTarget(), QStringLiteral("Sync Target"));
    defaults().setBool(true, QStringLiteral("Sync on Quit"));
    defaults().setString(scratch(QStringLiteral("backups")), QStringLiteral("Backup Directory"));
    defaults().setObject(QVariantMap{{QStringLiteral("Backup on Quit"), true}},
                         QStringLiteral("Backup Settings"));
    // The first quit takes false and is called off; the second takes true. Further calls find the
    // list empty and get true, and the isEmpty() test is needed because takeFirst() must not be
    // called on an empty list.
    QList<bool> answers{false, true}; // the save fails (reported by the editor), then "Don't Save"
    int asked = 0;
    journal()->setEntrySavingForTesting(
        [&] {
            ++asked;
            return answers.isEmpty() ? true : answers.takeFirst();
        },
        nullptr);

    PlApplicationLifecycle& lifecycle = PlApplicationLifecycle::shared();
    lifecycle.terminate();
    // Sync and backup are both switched on, so the checks here show that the save is settled
    // before either starts, and that the cancelled quit leaves no state behind to block the next
    // one.
    QCOMPARE(lifecycle.terminationState(), PlApplicationLifecycle::TerminationState::Running);
    QVERIFY(!journal()->applicationIsQuitting());
    QVERIFY(!journal()->syncOnQuitStarted());
    QVERIFY(!journal()->backupOnQuitStarted());
    QVERIFY(!manager()->isOperationRunning());
    QVERIFY(m_nib->mainWindow()->isVisible());
    // Gives an exit that was merely postponed to the event loop time to arrive before the list is
    // checked.
    QTest::qWait(50);
    QVERIFY(m_exits.isEmpty());

    // The next quit asks again; leaving the entry lets the quit go on.
    lifecycle.terminate();
    QVERIFY(exitedWithin(30000));
    // A lower bound, because a single quit may ask for the save more than once.
    QVERIFY(asked >= 2);
    QCOMPARE(m_finished, (QList<int>{TWBackupControl::SyncToTarget, TWBackupControl::Backup}));
}

void TestTWJournalQuit::terminationWritesThePaneStatesAndCleansUp_data()
{
    QTest::addColumn<bool>("libraryHidden");
    QTest::addColumn<bool>("tempIsALink");
    QTest::newRow("library shown, a temporary folder") << false << false;
    QTest::newRow("library hidden, a link named like the temporary folder") << true << true;
}

void TestTWJournalQuit::terminationWritesThePaneStatesAndCleansUp()
{
    QFETCH(bool, libraryHidden);
    QFETCH(bool, tempIsALink);
    const QString temp = QDir(root()).filePath(QStringLiteral("penloft_temp_files"));
    const QString outside = scratch(QStringLiteral("not the application's"));
    QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    if (tempIsALink) {
        // QFile::link() takes the existing path first and the new link second, so the temporary
        // name becomes a link to the outside folder.
        QVERIFY(QFile::link(outside, temp));
    } else {
        QVERIFY(writeFile(temp + QStringLiteral("/gallery scratch.png"), "png"));
        QVERIFY(writeFile(temp + QStringLiteral("/deeper/more.tmp"), "tmp"));
        // A link inside the folder goes with it; what it points to stays.
        QVERIFY(QFile::link(outside, temp + QStringLiteral("/outside")));
    }
    // Without a parent the view no longer belongs to the split view, whose pane count drops from 2
    // to 1. The settings written at termination have to reflect that.
    if (libraryHidden)
        m_nib->libraryManager()->libraryView()->setParent(nullptr); // the library pane is out
    QCOMPARE(journal()->mainSplitView()->subviews().size(), libraryHidden ? 1 : 2);

    PlApplicationLifecycle::shared().terminate();
    QVERIFY(exitedWithin(10000));

    // What is in the settings file itself, as the next start reads it.
    const std::optional<QVariant> stored = PlPropertyList::readFile(defaults().storePath());
    QVERIFY(stored);
    const QVariantMap file = stored->toMap();
    QCOMPARE(file.value(QStringLiteral("Library Hidden")), QVariant(libraryHidden));
    // The type is checked separately because toInt() would also accept the text "250".
    QCOMPARE(file.value(QStringLiteral("TWPenloftVersionNumber")).typeId(), QMetaType::LongLong);
    QCOMPARE(file.value(QStringLiteral("TWPenloftVersionNumber")).toInt(), 250);
    // A missing key gives an invalid QVariant, which differs from QVariant(false), so these lines
    // also prove that the keys were written.
    QCOMPARE(file.value(QStringLiteral("Notes Drawer Open")), QVariant(false));
    QCOMPARE(file.value(QStringLiteral("Drop Box Open")), QVariant(false));
    // The divider position is saved only while the library shows.
    QCOMPARE(file.contains(QStringLiteral("TWKSplitView Position Main Split View")), !libraryHidden);

    // Cleanup may remove a real folder but not follow or delete a link in its place. In the other
    // case both checks are needed: exists() follows links and is false for a dangling one, which
    // isSymLink() still detects.
    if (tempIsALink)
        QVERIFY(QFileInfo(temp).isSymLink());
    else
        QVERIFY(!QFileInfo::exists(temp) && !QFileInfo(temp).isSymLink());
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    QVERIFY(!m_nib->mainWindow()->isVisible());
}

// Closing is refused, so close() returns false, yet the window is hidden and a menu item is added
// to bring it back. Both ways back, the item and reopen(), must remove that item, or the menu
// would grow with every close.
void TestTWJournalQuit::closingTheMainWindowHidesIt()
{
    TWMainWindow* window = m_nib->mainWindow();
    QMenu* windowMenu = nullptr;
    for (QAction* item : window->menuBar()->actions()) {
        if (item->text() == QLatin1String("Window"))
            windowMenu = item->menu();
    }
    QVERIFY(windowMenu);
    const int itemsBefore = int(windowMenu->actions().size());

    QVERIFY(!window->close());
    QVERIFY(!window->isVisible());
    QCOMPARE(windowMenu->actions().size(), itemsBefore + 1);
    // The new item is expected at the end of the menu. The pointer is not used after trigger(),
    // since the menu has dropped the item by then.
    QAction* item = windowMenu->actions().constLast();
    QCOMPARE(item->text(), QStringLiteral("Penloft"));
    QVERIFY(item->shortcut().isEmpty());
    // Nothing is left on screen but the dock icon's stand-in.
    QVERIFY(PlApplicationLifecycle::shared().standIn()->isVisible());

    item->trigger();
    QVERIFY(window->isVisible());
    QCOMPARE(windowMenu->actions().size(), itemsBefore);

    // The dock click brings it back too, and takes the menu item away.
    QVERIFY(!window->close());
    PlApplicationLifecycle::shared().reopen();
    QVERIFY(window->isVisible());
    QCOMPARE(windowMenu->actions().size(), itemsBefore);
    QVERIFY(!PlApplicationLifecycle::shared().standIn()->isVisible());
    QVERIFY(m_exits.isEmpty());
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file, not
// in a header.
PENLOFT_TEST_MAIN(TestTWJournalQuit)
#include "tst_twjournalquit.moc"
