// The quit and the lock-out with the entry editor's real save: an edited entry on disk, the save
// that syncs with "Sync When Saving", and a save that fails; the quit nobody answers (a
// termination signal, the session's end) and the session manager's save request.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlApplicationLifecycle.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlRichTextCodec.h"
#include "PlRtfWriter.h"
#include "PrefsTestSupport.h"
#include "TWAppDefaultsKeys.h"
#include "TWBackupControl.h"
#include "TWBackupManager.h"
#include "TWDropBox.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWJournalNotes.h"
#include "TWRecoveredEntries.h"

#include <QDeadlineTimer>
#include <QSessionManager>

#include <csignal>
#include <sys/stat.h>

using namespace EditorTest;

// Drives a fixture application through the shared PlApplicationLifecycle with an exit function
// that notes the code in m_exits, so a test can still look at files, defaults and windows after
// the "exit". A test typically calls launch(), makes an unsaved text, queues answers in a
// PlAlertResponder and then triggers terminate(), a raised signal or the session manager's
// commitDataRequest. Saves are made to fail by a folder standing where the file must be written.
// Tests that raise a signal call watchForSessionEnd() first. Texts that could not be saved are
// followed through the textsLeftUnsaved records into a second TWMainNib, which plays the next
// launch.
class TestTWJournalQuitWithEntries : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row, so every row gets a new fixture, a
    // new scratch folder and an empty list of exits.
    void init();
    void cleanup();

    void aFailedSaveKeepsTheApplicationAndTheText();
    void theExitComesAfterTheSavesSync();
    void theLockOutSavesAnEditedEntry_data();
    void theLockOutSavesAnEditedEntry();
    void theQuitSavesTheDropBoxEditorOrStays();
    void ctrlQInTheDropBoxEditorQuits();

    void theSessionsEndSavesWithoutAsking_data();
    void theSessionsEndSavesWithoutAsking();
    void aSignalSkipsWhatWouldAskAndWaitsForRsync_data();
    void aSignalSkipsWhatWouldAskAndWaitsForRsync();
    void aSignalDuringAUsersQuitLetsTheRestAskNothing();
    void aSignalWaitsForALibraryWideJob();
    void aSignalDuringASaveQuitsOnceTheSaveHasEnded();
    void aFailedSaveAtASignalKeepsACopyForTheNextLaunch_data();
    void aFailedSaveAtASignalKeepsACopyForTheNextLaunch();
    void aSignalQuitKeepsACopyOfTheDropBoxEditorsText();
    void theSaveRequestOfTheSessionSavesWithoutQuitting_data();
    void theSaveRequestOfTheSessionSavesWithoutQuitting();
    void aFailedSaveAtTheSessionsSaveRequestKeepsACopy_data();
    void aFailedSaveAtTheSessionsSaveRequestKeepsACopy();
    void theSessionsSaveRequestLeavesAnUneditedDropBoxFileAlone();
    void theSessionsSaveRequestKeepsTheDropBoxEditorsText_data();
    void theSessionsSaveRequestKeepsTheDropBoxEditorsText();
    void scratchPadTypedJustBeforeASignalIsWritten();
    void theQuitStoresWhatAnOpenPreferencesWindowShows_data();
    void theQuitStoresWhatAnOpenPreferencesWindowShows();

private:
    // The fixture's folder as the journals folder of a finished launch.
    void launch();
    // Makes a sync target in the scratch folder and returns its path: a "My Journal" folder and
    // the identifier file, which stays empty because it is created just by being opened for
    // writing.
    QString makeTarget();
    // Runs the event loop until an exit is recorded and returns false if the time runs out first.
    // An exit recorded before the call gives true at once, without processing further events.
    bool exitedWithin(int milliseconds);
    // An entry of that day shown in the editor with " after" typed behind "before".
    std::shared_ptr<PFEntry> editedEntry(const QDate& day);
    // The drop box's "plans.rtf" in its editor with `typed` added, and a folder where the file
    // must be written.
    void editDropBoxFileThatCannotBeWritten(const QString& typed);

    // The exit function reaches the backup manager through this pointer, so the fixture has to be
    // there whenever the lifecycle exits.
    std::unique_ptr<Fixture> m_fixture;
    // Holds what must lie outside the journals folder: the sync target and the backup folder.
    std::unique_ptr<QTemporaryDir> m_scratch;
    // The codes handed to the exit function, in order. Comparing with QList<int>{0} therefore
    // proves both a normal code and that the exit came exactly once; an empty list means the
    // application still runs.
    QList<int> m_exits;
    // Taken at the moment of the exit, because an rsync could end between the exit and a later
    // look. It has a meaning only after an exit, as init() does not clear it.
    bool m_rsyncRunningAtExit = false;
};

void TestTWJournalQuitWithEntries::init()
{
    // The lifecycle is one object for the whole process, so what the previous test left in it has
    // to go before the new fixture is built.
    PlApplicationLifecycle::shared().reset();
    m_fixture = std::make_unique<Fixture>();
    m_scratch =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/penloft-quit-entries-XXXXXX"));
    m_exits.clear();
    // Replaces the real end of the process: the test goes on running after the exit and can check
    // what the quit left behind. The lambda holds `this`, which is why cleanup() takes it out
    // again.
    PlApplicationLifecycle::shared().setExitFunction([this](int code) {
        m_rsyncRunningAtExit = m_fixture->nib()->backupManager()->isOperationRunning();
        m_exits.append(code);
    });
}

void TestTWJournalQuitWithEntries::cleanup()
{
    // The fixture goes before the scratch folder, since its backup manager may have been pointed
    // at targets in there.
    m_fixture.reset();
    PlApplicationLifecycle::shared().reset();
    PlApplicationLifecycle::shared().setExitFunction(nullptr);
    m_scratch.reset();
}

void TestTWJournalQuitWithEntries::launch()
{
    Fixture& f = *m_fixture;
    // The marker and the defaults have to be in place before applicationDidFinishLaunching(),
    // which starts the launch that works with them. The check of finishedLaunching() after it
    // makes sure that the tests do not go on with a launch that stopped on the way.
    QVERIFY(TWJournalMarkers::writeMarker(f.root(), TWJournalFolderNames::fleagleMarker));
    defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    defaults().setString(f.journal(), TWDefaultsKeys::saveDirectoryLastJournal);
    defaults().setBool(true, QStringLiteral("Hide Tips at Startup"));
    defaults().setBool(true, QStringLiteral("Suppress Automatic Update Checking"));
    defaults().setInteger(250, QStringLiteral("TWPenloftVersionNumber"));
    f.twJournal()->applicationDidFinishLaunching();
    QVERIFY(f.twJournal()->finishedLaunching());
    TWBackupManager* manager = f.nib()->backupManager();
    manager->setProgressDelay(60000);
    const QString root = f.root();
    // Makes the journals folder and the scratch folder look like two file systems, although both
    // may be on one disk: a path that begins with the root gets 1, and "other computer/Penloft" in
    // the scratch folder gets 2. The root is captured by value because the function is used long
    // after launch() has returned.
    manager->setFileSystemNumberFunction(
        [root](const QString& path) { return path.startsWith(root) ? quint64(1) : quint64(2); });
}

QString TestTWJournalQuitWithEntries::makeTarget()
{
    const QString target = m_scratch->filePath(QStringLiteral("other computer/Penloft"));
    QDir().mkpath(target + QStringLiteral("/My Journal"));
    QFile identifier(target + QStringLiteral("/.__penloft_folder_identifier"));
    identifier.open(QIODevice::WriteOnly);
    return target;
}

bool TestTWJournalQuitWithEntries::exitedWithin(int milliseconds)
{
    // The loop looks again every 20 ms, and qWait() handles events meanwhile; without that neither
    // a signal's quit nor the end of an rsync would get through.
    QDeadlineTimer deadline(milliseconds);
    while (m_exits.isEmpty() && !deadline.hasExpired())
        QTest::qWait(20);
    return !m_exits.isEmpty();
}

void TestTWJournalQuitWithEntries::aFailedSaveKeepsTheApplicationAndTheText()
{
    Fixture& f = *m_fixture;
    launch();
    // A sync at quit is set up although the first quit must not get that far: it shows that a
    // failed save stops the quit before the sync starts.
    defaults().setString(makeTarget(), QStringLiteral("Sync Target"));
    defaults().setBool(true, TWAppDefaultsKeys::syncOnQuit);
    const auto entry = f.makeEntry(QDate(2015, 6, 1), {"kept"});
    f.select(entry);
    // Blocked after the entry has been made and selected, so the text loads normally and just the
    // later save fails. The typed "!" then makes "kept!" the text that must survive.
    blockSessionFile(entry->packagePath());
    f.type(0, QStringLiteral("!"));
    QVERIFY(f.marked());

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("OK")); // "Could Not Save Entry"
    PlApplicationLifecycle::shared().terminate();
    // The failure is reported in a sheet, which may need the event loop to appear; hence a
    // comparison that waits.
    QTRY_COMPARE(alerts.count(), 2);
    QCOMPARE(alertTitles(alerts), (QStringList{kQuestion, kCouldNotSave}));
    // An exit that wrongly followed the failed save could still be waiting in the event loop. The
    // pause gives it time to show up before the list is checked.
    QTest::qWait(50);
    QVERIFY(m_exits.isEmpty());
    QCOMPARE(PlApplicationLifecycle::shared().terminationState(),
             PlApplicationLifecycle::TerminationState::Running);
    // The quit must be taken back completely: were the application still marked as quitting, or
    // the sync as started, the second quit below would not begin from the normal state.
    QVERIFY(!f.twJournal()->applicationIsQuitting());
    QVERIFY(!f.twJournal()->syncOnQuitStarted());
    QVERIFY(!f.nib()->backupManager()->isOperationRunning());
    QCOMPARE(f.shownText(0), QStringLiteral("kept!"));
    QVERIFY(f.marked());
    QVERIFY(f.window()->isVisible());

    // The next quit asks again: "Don't Save" lets the user leave, and the sync at quit runs.
    alerts.clear();
    alerts.queueButton(QStringLiteral("Don't Save"));
    PlApplicationLifecycle::shared().terminate();
    // The long limit is for the rsync that now runs; an exit that did not wait for it would be
    // caught by m_rsyncRunningAtExit below.
    QVERIFY(exitedWithin(30000));
    QCOMPARE(alertTitles(alerts), QStringList{kQuestion});
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    QVERIFY(!m_rsyncRunningAtExit);
}

void TestTWJournalQuitWithEntries::theExitComesAfterTheSavesSync()
{
    Fixture& f = *m_fixture;
    launch();
    const QString target = makeTarget();
    defaults().setString(target, QStringLiteral("Sync Target"));
    // It is the save that starts this sync, not the quit: syncOnQuit is not set here. With
    // autosave on, the save itself needs no answer, so no alert responder is used.
    defaults().setBool(true, TWAppDefaultsKeys::syncWhenSaving);
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    const auto entry = f.makeEntry(QDate(2015, 6, 2), {"the day"});
    f.select(entry);
    f.type(0, QStringLiteral(" went well"));
    QVERIFY(f.marked());
    // Collects the type of each operation that ends; whether it succeeded is left out here and
    // shown by the copied text instead.
    QList<int> finished;
    connect(f.nib()->backupManager(), &TWBackupManager::operationFinished, this,
            [&finished](int type, bool) { finished.append(type); });

    // The quit's save (autosave) syncs; the quit waits for that rsync, then exits.
    PlApplicationLifecycle::shared().terminate();
    // Checked straight after terminate() returns, before the event loop runs again: the quit must
    // be waiting for the rsync and not have exited within the call.
    QVERIFY(m_exits.isEmpty());
    QVERIFY(exitedWithin(30000));
    QVERIFY(!m_rsyncRunningAtExit);
    QVERIFY(finished.contains(int(TWBackupControl::SyncToTarget)));
    QVERIFY(!f.marked());
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("the day went well"));
    // The copy on the other computer holds the saved text.
    const QString copied = QDir(target).filePath(QDir(f.root()).relativeFilePath(entry->packagePath()));
    QCOMPARE(f.storedText(copied, 0), QStringLiteral("the day went well"));
}

void TestTWJournalQuitWithEntries::theLockOutSavesAnEditedEntry_data()
{
    // One flag decides the whole expectation: the entry stays marked exactly when the save fails,
    // while the lock has to come in both rows.
    QTest::addColumn<bool>("saveFails");
    QTest::newRow("the save succeeds") << false;
    QTest::newRow("the save fails: still locks, the text and its mark stay") << true;
}

void TestTWJournalQuitWithEntries::theLockOutSavesAnEditedEntry()
{
    QFETCH(bool, saveFails);
    Fixture& f = *m_fixture;
    launch();
    defaults().setBool(true, TWDefaultsKeys::lockoutAutosave);
    const auto entry = f.makeEntry(QDate(2015, 6, 3), {"before"});
    f.select(entry);
    // Has to come after the selection and before the typing, so that the editor shows "before" and
    // the save at the lock-out meets the blocked file.
    if (saveFails)
        blockSessionFile(entry->packagePath());
    f.type(0, QStringLiteral(" after"));
    PlAlertResponder alerts;
    if (saveFails)
        alerts.queueButton(QStringLiteral("OK")); // "Could Not Save Entry", a sheet

    // Called directly instead of waiting for a period without use to pass.
    f.twJournal()->lockoutFire();
    // Looked at before the event loop runs again: the lock and the hidden window must not depend
    // on somebody answering the failure's sheet.
    QVERIFY(f.twJournal()->lockedOut());
    QVERIFY(!f.window()->isVisible());
    // With 0 expected the comparison passes at once; in the failing row it waits for the sheet.
    QTRY_COMPARE(alerts.count(), saveFails ? 1 : 0);
    // The mark is what tells a later save or quit that there is unsaved text. Clearing it after a
    // failed save would lose " after" without a word.
    QCOMPARE(f.marked(), saveFails);
    QCOMPARE(f.shownText(0), QStringLiteral("before after"));
    if (!saveFails)
        QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before after"));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWJournalQuitWithEntries::theQuitSavesTheDropBoxEditorOrStays()
{
    Fixture& f = *m_fixture;
    launch();
    editDropBoxFileThatCannotBeWritten(QStringLiteral(" for May"));
    // A failed QVERIFY in a helper leaves just the helper, so the test has to ask for the failure
    // itself before it uses an editor that may not be there.
    if (QTest::currentTestFailed())
        return;
    const QString path = f.root() + QStringLiteral("/DropBox/plans.rtf");
    TWDropBox* box = f.twJournal()->dropBox();

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    PlApplicationLifecycle::shared().terminate();
    // The failure is the one alert expected: the drop box editor's text is saved at the quit
    // without a question first, unlike the entry's.
    QTRY_COMPARE(alertTitles(alerts), QStringList{QStringLiteral("Could not save file")});
    QTest::qWait(50);
    QVERIFY(m_exits.isEmpty());
    QCOMPARE(PlApplicationLifecycle::shared().terminationState(),
             PlApplicationLifecycle::TerminationState::Running);
    QVERIFY(box->isEditing());
    QCOMPARE(box->editView()->toPlainText(), QStringLiteral("plans for May"));

    // Once the file can be written, the quit saves it and goes on.
    QVERIFY(QDir().rmdir(path));
    // The quit can be repeated because the failed one went back to Running and left the editor
    // open with its text.
    PlApplicationLifecycle::shared().terminate();
    QVERIFY(exitedWithin(30000));
    QCOMPARE(PlRichTextCodec::readDocument(path).value_or(PlAttributedString()).text(),
             QStringLiteral("plans for May"));
}

void TestTWJournalQuitWithEntries::ctrlQInTheDropBoxEditorQuits()
{
    Fixture& f = *m_fixture;
    launch();
    const QString folder = f.root() + QStringLiteral("/DropBox");
    const QString path = folder + QStringLiteral("/plans.rtf");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(PlFileUtil::writeFileAtomically(path, PlRtfWriter::write(text(QStringLiteral("plans")))));
    f.twJournal()->openDropBox();
    TWDropBox* box = f.twJournal()->dropBox();
    QVERIFY(box);
    box->fileTable()->selectRow(0);
    box->editTextFile();
    // Key events depend on the focus, and a window that is not active has no focus widget to type
    // into.
    QVERIFY(QTest::qWaitForWindowActive(box->floatingEditWindow()));
    QWidget* typing = QApplication::focusWidget();
    // The keys must go to the text view itself: the test is about the quit sequence arriving
    // there, where a text editor could keep it for itself.
    QCOMPARE(typing, box->editView());
    // Ctrl+End puts the cursor behind "plans", so that the typed text is appended.
    QTest::keyClick(typing, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(typing, QStringLiteral(" for May"));

    // The quit sequence saves the editor's text and ends the program.
    QTest::keyClick(typing, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(exitedWithin(30000));
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(PlRichTextCodec::readDocument(path).value_or(PlAttributedString()).text(),
             QStringLiteral("plans for May"));
}

// ---- The quit nobody answers

namespace {

// How the session ends: a termination signal, or (0) the session manager's QEvent::Quit.
void endSession(int signal)
{
    // 0 can stand for the event because it is no real signal: raise(0) would deliver nothing.
    if (signal == 0) {
        QEvent quit(QEvent::Quit);
        // sendEvent() delivers the event before it returns and does not take it over, so it may
        // live on the stack; a posted event would have to be on the heap.
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        return;
    }
    ::raise(signal);
}

QString recoveredEntriesFolder()
{
    return TWRecoveredEntries::folderPath();
}

// Reads each file below the folder, in subfolders and hidden ones too, so that a search for
// readable text in a copy cannot miss a file. The order is the iterator's and means nothing.
QList<QByteArray> snapshotBytes(const QString& folder)
{
    QList<QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(fileBytes(it.next()));
    return files;
}

} // namespace

// Leaves a known difference between disk and editor: the file holds "before", the editor "before
// after". A test can thus tell from the stored text whether a save took place.
std::shared_ptr<PFEntry> TestTWJournalQuitWithEntries::editedEntry(const QDate& day)
{
    Fixture& f = *m_fixture;
    const auto entry = f.makeEntry(day, {"before"});
    f.select(entry);
    f.type(0, QStringLiteral(" after"));
    // QVERIFY returns without a value and so cannot be used in a function that returns an entry.
    // The warning at least explains the failures that follow in the calling test.
    if (!f.marked())
        qWarning("the typed text did not mark the entry");
    return entry;
}

// The order matters: the file is written and opened as a normal one, then edited, and only
// afterwards replaced by a folder. The editor therefore holds "plans" plus `typed`, and the save
// is the first thing to meet the obstacle. Callers check currentTestFailed() afterwards.
void TestTWJournalQuitWithEntries::editDropBoxFileThatCannotBeWritten(const QString& typed)
{
    Fixture& f = *m_fixture;
    const QString folder = f.root() + QStringLiteral("/DropBox");
    const QString path = folder + QStringLiteral("/plans.rtf");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(PlFileUtil::writeFileAtomically(path, PlRtfWriter::write(text(QStringLiteral("plans")))));
    f.twJournal()->openDropBox();
    TWDropBox* box = f.twJournal()->dropBox();
    QVERIFY(box);
    box->fileTable()->selectRow(0);
    box->editTextFile();
    QVERIFY(box->isEditing());
    // Without this the text would be typed wherever the editor put the cursor, and the expected
    // "plans for May" would not come out.
    box->editView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(box->editView(), typed);
    // The file has to go first, since mkdir() fails when something of that name exists. A folder,
    // unlike missing write permission, also stops a test run as root.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
}

void TestTWJournalQuitWithEntries::theSessionsEndSavesWithoutAsking_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    // The value 0 is the one endSession() turns into the event instead of a signal.
    QTest::newRow("the session manager's end (QEvent::Quit)") << 0;
}

void TestTWJournalQuitWithEntries::theSessionsEndSavesWithoutAsking()
{
    QFETCH(int, signal);
    Fixture& f = *m_fixture;
    launch();
    // Must come before the signal is raised: with the default handling SIGTERM, SIGINT and SIGHUP
    // would end the test program itself.
    PlApplicationLifecycle::shared().watchForSessionEnd();
    const auto entry = editedEntry(QDate(2015, 7, 1));
    QVERIFY(f.marked());

    PlAlertResponder alerts; // nothing queued: the save question would be unexpected
    endSession(signal);
    QVERIFY(exitedWithin(10000));
    // One exit with code 0: being ended by a signal counts as a normal quit here, not as a crash
    // or an error.
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before after"));
    QVERIFY(!f.marked());
    // The termination's work ran: the main window is really closed.
    QVERIFY(!f.window()->isVisible());
}

void TestTWJournalQuitWithEntries::aSignalSkipsWhatWouldAskAndWaitsForRsync_data()
{
    QTest::addColumn<bool>("sync"); // "Sync on Quit", else "Backup on Quit"
    // 1 is stored for asking first and 0 for running at once, both for the sync and for the
    // backup.
    QTest::addColumn<bool>("ask");
    QTest::newRow("Sync on Quit asking first: skipped") << true << true;
    QTest::newRow("Backup on Quit asking first: skipped") << false << true;
    QTest::newRow("Sync on Quit at once: runs, the exit waits") << true << false;
    QTest::newRow("Backup on Quit at once: runs, the exit waits") << false << false;
}

void TestTWJournalQuitWithEntries::aSignalSkipsWhatWouldAskAndWaitsForRsync()
{
    QFETCH(bool, sync);
    QFETCH(bool, ask);
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    const QString target = makeTarget();
    const QString backup = m_scratch->filePath(QStringLiteral("backup"));
    // The two settings are stored differently: the sync has a key for each value, the backup keeps
    // them together in one dictionary.
    if (sync) {
        defaults().setString(target, TWDefaultsKeys::syncTarget);
        defaults().setBool(true, TWAppDefaultsKeys::syncOnQuit);
        defaults().setInteger(ask ? 1 : 0, TWAppDefaultsKeys::syncOnQuitAutoOrAsk);
    } else {
        defaults().setString(backup, TWDefaultsKeys::backupDirectory);
        defaults().setObject(QVariantMap{{TWAppDefaultsKeys::backupOnQuit, true},
                                         {TWAppDefaultsKeys::backupAutoOrAsk, ask ? 1 : 0}},
                             TWAppDefaultsKeys::backupSettings);
    }
    const auto entry = editedEntry(QDate(2015, 7, 2));
    QList<int> finished;
    // Connected before the signal, so that an operation that starts and ends during the quit is
    // not missed.
    connect(f.nib()->backupManager(), &TWBackupManager::operationFinished, this,
            [&finished](int type, bool) { finished.append(type); });

    PlAlertResponder alerts;
    PlLog::Capture log;
    ::raise(SIGTERM);
    QVERIFY(exitedWithin(30000));
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(alerts.count(), 0);
    QVERIFY(!m_rsyncRunningAtExit);
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before after"));
    const int operation = sync ? TWBackupControl::SyncToTarget : TWBackupControl::Backup;
    // An exact comparison: when the setting asks first nothing may have run, otherwise just the
    // one operation chosen by the row, and once.
    QCOMPARE(finished, ask ? QList<int>{} : QList<int>{operation});
    // The skipped operation must leave a line in the log, as nobody sees an alert; and the line
    // must be missing when the operation ran.
    QCOMPARE(log.contains(sync ? QStringLiteral("Sync on Quit asks first: skipped")
                               : QStringLiteral("Backup on Quit asks first: skipped")),
             ask);
    // What ran copied the saved text.
    const QString copies = sync ? target : backup;
    const QString copied = QDir(copies).filePath(QDir(f.root()).relativeFilePath(entry->packagePath()));
    // makeTarget() creates the target folder itself, so its existence proves nothing. The entry's
    // own package inside it is there only if the operation copied it.
    QCOMPARE(QFileInfo(copied).isDir(), !ask);
    if (!ask)
        QCOMPARE(f.storedText(copied, 0), QStringLiteral("before after"));
}

void TestTWJournalQuitWithEntries::aSignalDuringAUsersQuitLetsTheRestAskNothing()
{
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    defaults().setString(makeTarget(), TWDefaultsKeys::syncTarget);
    // syncOnQuitAutoOrAsk is not set, and the sync runs at once; the backup below is set to ask.
    // The quit therefore has one step that waits and, after it, one that would put a question.
    defaults().setBool(true, TWAppDefaultsKeys::syncOnQuit);
    defaults().setString(m_scratch->filePath(QStringLiteral("backup")), TWDefaultsKeys::backupDirectory);
    defaults().setObject(
        QVariantMap{{TWAppDefaultsKeys::backupOnQuit, true}, {TWAppDefaultsKeys::backupAutoOrAsk, 1}},
        TWAppDefaultsKeys::backupSettings);
    const auto entry = editedEntry(QDate(2015, 7, 3));
    QList<int> finished;
    connect(f.nib()->backupManager(), &TWBackupManager::operationFinished, this,
            [&finished](int type, bool) { finished.append(type); });

    // The user quits: "Save", then the sync at quit runs and the quit waits for it.
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Save"));
    PlApplicationLifecycle::shared().terminate();
    // Checked before the event loop runs again: the save is done and the rsync is under way, which
    // is the moment the signals have to hit.
    QCOMPARE(PlApplicationLifecycle::shared().terminationState(),
             PlApplicationLifecycle::TerminationState::Waiting);
    QVERIFY(f.nib()->backupManager()->isOperationRunning());

    // The session ends meanwhile, twice: no new pass, and the backup's question is not asked.
    PlLog::Capture log;
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    QVERIFY(exitedWithin(30000));
    // Three requests to end (the user's and two signals) must still lead to one exit.
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(alertTitles(alerts), QStringList{kQuestion});
    // The backup is missing although the user began the quit: once a signal has come, the steps
    // still ahead count as unattended, and one that asks is skipped.
    QCOMPARE(finished, QList<int>{TWBackupControl::SyncToTarget});
    // One line for each of the two signals, so the second is noticed too and not taken for a new
    // quit.
    QCOMPARE(log.lines().filter(QStringLiteral("while quitting: the quit under way goes on")).size(), 2);
    QVERIFY(log.contains(QStringLiteral("Backup on Quit asks first: skipped")));
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before after"));
}

void TestTWJournalQuitWithEntries::aSignalWaitsForALibraryWideJob()
{
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    const auto entry = editedEntry(QDate(2015, 7, 4));
    PlAlertResponder alerts;
    {
        // A job over the whole library lets only the window system's events through; the entry
        // is not written beside it.
        const PlModal::BlockingScope job;
        ::raise(SIGTERM);
        // The signal is handled by way of the event loop, so the state changes a little after
        // raise(). Waiting for it makes sure that the checks below see the quit held up by the
        // job, not one that has yet to begin.
        QTRY_COMPARE(PlApplicationLifecycle::shared().terminationState(),
                     PlApplicationLifecycle::TerminationState::Waiting);
        // The old text on disk shows that the save itself is put off, not just the exit.
        QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before"));
        QVERIFY(m_exits.isEmpty());
    }
    // The job ended with the scope above; the quit then goes on by itself, saves and exits,
    // without a second signal.
    QVERIFY(exitedWithin(10000));
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before after"));
}

void TestTWJournalQuitWithEntries::aSignalDuringASaveQuitsOnceTheSaveHasEnded()
{
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    // Encryption on and no key: the save stops at an alert, which lets events through.
    defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    const auto entry = editedEntry(QDate(2015, 7, 8));
    PlAlertResponder alerts;
    bool exitedDuringTheSave = false;
    // Runs while the alert is up, which means in the middle of saveEntryAction() below. That is
    // how the signal is made to arrive during a save.
    alerts.queueCallback([this, &exitedDuringTheSave](const PlAlertRecord& record) {
        ::raise(SIGTERM);
        QDeadlineTimer deadline(2000);
        // Handles events until the signal has turned into a waiting quit, for 2 seconds at most,
        // so that a quit that does not come fails the test and does not hang it.
        while (PlApplicationLifecycle::shared().terminationState() !=
                   PlApplicationLifecycle::TerminationState::Waiting &&
               !deadline.hasExpired())
            QCoreApplication::processEvents();
        QTest::qWait(50);
        // Noted here and checked after the save: QVERIFY cannot be used in a lambda that returns
        // an answer.
        exitedDuringTheSave = !m_exits.isEmpty();
        // The alert says which of the two sets of return codes it expects, so the answer is picked
        // to match.
        return PlAlertResponder::Answer{record.usesPanelCodes ? PlAlert::DefaultReturn
                                                              : PlAlert::FirstButtonReturn};
    });
    // Returns after the callback has answered the alert. The exit may come from then on, but not
    // before.
    f.twJournal()->saveEntryAction();
    QVERIFY(!exitedDuringTheSave);
    QVERIFY(exitedWithin(10000));
    QCOMPARE(m_exits, QList<int>{0});
    // value(0) gives an empty record when there was no alert, so the comparison fails cleanly
    // where an index would run past the end.
    QCOMPARE(alerts.alerts().value(0).title, QStringLiteral("Cannot find your encryption key"));
}

void TestTWJournalQuitWithEntries::aFailedSaveAtASignalKeepsACopyForTheNextLaunch_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("key");
    QTest::newRow("in the clear") << false << false;
    QTest::newRow("Encrypt Files: an encrypted copy") << true << true;
    QTest::newRow("Encrypt Files without a key: no copy") << true << false;
}

void TestTWJournalQuitWithEntries::aFailedSaveAtASignalKeepsACopyForTheNextLaunch()
{
    QFETCH(bool, encrypt);
    QFETCH(bool, key);
    // Plain text gives true; encryption with a key gives true, as the copy can be encrypted too;
    // encryption without a key gives false, because a copy would have to be readable by anybody.
    const bool copyKept = !encrypt || key;
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    if (key)
        f.setEncryptionKey();
    defaults().setBool(encrypt, TWDefaultsKeys::encryptFiles);
    const auto entry = f.makeEntry(QDate(2015, 7, 5), {"before"});
    f.select(entry);
    // Neither a plain nor an encrypted session file can be written.
    const QString base =
        QDir(entry->packagePath()).filePath(entry->sessions().at(0).value("filename").toString());
    // Two obstacles are needed because the name of the file depends on the encryption: this one
    // for the plain file, the folder ending in ".jrnl" for the encrypted one. Each row then fails
    // to save.
    blockSessionFile(entry->packagePath());
    QVERIFY(QDir().mkdir(base + QStringLiteral(".jrnl")));
    f.type(0, QStringLiteral(" unsaved words"));

    // The folder lies outside the fixture's and may hold copies of earlier rows, so the row
    // without a copy compares with this list instead of expecting an empty folder.
    const QStringList copiesBefore = PlFileUtil::sortedEntryNames(recoveredEntriesFolder());
    PlAlertResponder alerts;
    // The alerts a person would have seen: without a key the one that says encryption goes off,
    // and "Could Not Save Entry", a sheet.
    QStringList expectedAlerts{kCouldNotSave};
    // The missing key is met first, while the save is being prepared; the failed write is reported
    // after it.
    if (!copyKept)
        expectedAlerts.prepend(QStringLiteral("Cannot find your encryption key"));
    for (int i = 0; i < expectedAlerts.size(); ++i)
        alerts.queueButton(QStringLiteral("OK"));
    ::raise(SIGTERM);
    QVERIFY(exitedWithin(10000));
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(alertTitles(alerts), expectedAlerts);

    // The record is what connects this run with the next launch: the kind of text, the original's
    // path and the copy's path.
    const QVariantList records = defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved);
    QCOMPARE(records.size(), 1);
    const QVariantMap record = records.constFirst().toMap();
    QCOMPARE(record.value("kind").toString(), QStringLiteral("entry"));
    QCOMPARE(record.value("original").toString(), entry->packagePath());
    const QString copy = record.value("copy").toString();
    // There is a record even when no copy could be kept, with an empty path, so that the next
    // launch can still say that changes were lost.
    QCOMPARE(!copy.isEmpty(), copyKept);
    if (copy.isEmpty()) {
        // Not even a copy in the clear after encryption went off on the way.
        QCOMPARE(PlFileUtil::sortedEntryNames(recoveredEntriesFolder()), copiesBefore);
    } else {
        // A journal of its own, in a folder of the user's alone outside the journals folder.
        QCOMPARE(QFileInfo(copy).path(), recoveredEntriesFolder());
        QVERIFY(!PlFileUtil::pathIsInside(copy, f.root()));
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(recoveredEntriesFolder()).constData(), &info), 0);
        // The mask leaves just the permission bits. 0700 means that the owner alone may read,
        // write or enter the folder.
        QCOMPARE(info.st_mode & 0777, 0700u);
        // The copy repeats the layout of the journal it comes from: <journal>/a/b is found at
        // <copy>/a/b.
        const QString package = QDir(copy).filePath(QDir(f.journal()).relativeFilePath(entry->packagePath()));
        std::shared_ptr<PFEntry> kept = PFEntry::entryByReferencingFile(package);
        QVERIFY(kept);
        // The type depends on the row: a dictionary with the encrypted data, or the attributed
        // string itself.
        const QVariant data = kept->dataForSessionAtIndex(0);
        if (encrypt) {
            // Nothing of the text in the clear in any file of the copy.
            for (const QByteArray& bytes : snapshotBytes(copy))
                QVERIFY(!bytes.contains("unsaved words"));
            // That the words cannot be found is not enough, since a damaged copy would pass too.
            // Decrypting it shows that the user gets the text back.
            const std::optional<PlAttributedString> text =
                TWCryptoUtil().decryptedTextFromDictionary(data.toMap());
            QVERIFY(text);
            QCOMPARE(text->text(), QStringLiteral("before unsaved words"));
        } else {
            QCOMPARE(data.value<PlAttributedString>().text(), QStringLiteral("before unsaved words"));
        }
    }
    // The text stays on display until the process ends.
    QCOMPARE(f.shownText(0), QStringLiteral("before unsaved words"));

    // The next launch says what became of the text, once.
    alerts.clear();
    alerts.queueButton(QStringLiteral("OK"));
    // A second application in the same process plays the next launch. It finds the record because
    // both use the same defaults.
    std::unique_ptr<TWMainNib> next = TWMainNib::load();
    QVERIFY(next);
    next->journal()->applicationDidFinishLaunching();
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Your Last Changes Were Not Saved")});
    QVERIFY(alerts.last().message.contains(entry->packagePath()));
    if (!copy.isEmpty())
        QVERIFY(alerts.last().message.contains(copy));
    else
        QVERIFY(alerts.last().message.contains(QStringLiteral("No copy")));
    // Removed once the notice has been shown; otherwise each further launch would repeat it.
    QVERIFY(defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved).isEmpty());
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWJournalQuitWithEntries::aSignalQuitKeepsACopyOfTheDropBoxEditorsText()
{
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    editDropBoxFileThatCannotBeWritten(QStringLiteral(" for June"));
    // See theQuitSavesTheDropBoxEditorOrStays(): a failure in the helper does not end the test by
    // itself.
    if (QTest::currentTestFailed())
        return;
    const QString path = f.root() + QStringLiteral("/DropBox/plans.rtf");

    PlAlertResponder alerts;
    // "Could not save file", a sheet nobody sees: once from the quit's pass, once from the
    // drawer's close at termination.
    alerts.queueButton(QStringLiteral("OK"));
    alerts.queueButton(QStringLiteral("OK"));
    ::raise(SIGTERM);
    QVERIFY(exitedWithin(10000));
    QCOMPARE(m_exits, QList<int>{0});
    // Waits, because a sheet may be recorded later than the exit.
    QTRY_COMPARE(alertTitles(alerts), QStringList(2, QStringLiteral("Could not save file")));

    const QVariantList records = defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved);
    // Two failed attempts must still give one record, or the next launch would report the same
    // text twice.
    QCOMPARE(records.size(), 1);
    const QVariantMap record = records.constFirst().toMap();
    QCOMPARE(record.value("kind").toString(), QStringLiteral("drop box file"));
    QCOMPARE(record.value("original").toString(), path);
    const QString copy = record.value("copy").toString();
    // Unlike an entry's copy, which is a journal folder, this one is a single document directly in
    // the folder.
    QCOMPARE(QFileInfo(copy).path(), recoveredEntriesFolder());
    QCOMPARE(PlRichTextCodec::readDocument(copy).value_or(PlAttributedString()).text(),
             QStringLiteral("plans for June"));
}

void TestTWJournalQuitWithEntries::theSaveRequestOfTheSessionSavesWithoutQuitting_data()
{
    QTest::addColumn<bool>("mayInteract");
    QTest::newRow("the manager's request, no interaction: saved unasked") << false;
    QTest::newRow("interaction allowed: the save question") << true;
}

void TestTWJournalQuitWithEntries::theSaveRequestOfTheSessionSavesWithoutQuitting()
{
    QFETCH(bool, mayInteract);
    Fixture& f = *m_fixture;
    launch();
    const auto entry = editedEntry(QDate(2015, 7, 6));
    // The starting point: as the file still holds the old text, "before after" below can come only
    // from the save request.
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before"));
    PlAlertResponder alerts;
    if (mayInteract) {
        alerts.queueButton(QStringLiteral("Save"));
        // Called directly because the application's own session manager allows no interaction, so
        // its signal cannot reach the branch that asks.
        f.twJournal()->commitData(true);
    } else {
        // The application's own session manager; it lets nobody interact.
        auto* manager = qApp->findChild<QSessionManager*>();
        QVERIFY(manager);
        QVERIFY(!manager->allowsInteraction());
        // Emits the signal Qt sends when a session asks for its data; the checks below follow
        // without a wait, so the save has to be finished when it returns.
        emit qApp->commitDataRequest(*manager);
    }
    QCOMPARE(alertTitles(alerts), mayInteract ? QStringList{kQuestion} : QStringList{});
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before after"));
    QVERIFY(!f.marked());
    // Time for a quit that was wrongly started to reach the exit function. A save request may be
    // followed by the session going on, so the application must stay as it was.
    QTest::qWait(50);
    QVERIFY(m_exits.isEmpty());
    QCOMPARE(PlApplicationLifecycle::shared().terminationState(),
             PlApplicationLifecycle::TerminationState::Running);
    QVERIFY(!f.twJournal()->applicationIsQuitting());
    QVERIFY(f.window()->isVisible());
}

void TestTWJournalQuitWithEntries::aFailedSaveAtTheSessionsSaveRequestKeepsACopy_data()
{
    QTest::addColumn<bool>("dropBox");
    QTest::addColumn<QString>("then");
    // Two kinds of text times three continuations make six rows, named for instance "entry:
    // request fails" or "drop box file: SIGTERM".
    for (const bool dropBox : {false, true}) {
        const char* text = dropBox ? "drop box file" : "entry";
        for (const char* then : {"request fails", "request saves", "SIGTERM"})
            QTest::addRow("%s: %s", text, then) << dropBox << QString::fromLatin1(then);
    }
}

void TestTWJournalQuitWithEntries::aFailedSaveAtTheSessionsSaveRequestKeepsACopy()
{
    QFETCH(bool, dropBox);
    QFETCH(QString, then);
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    // The entry is made in the drop box rows too, but stays unedited there, so that just one text
    // is unsaved in each row.
    const auto entry = f.makeEntry(QDate(2015, 7, 7), {"before"});
    f.select(entry);
    QString original = entry->packagePath();
    QString before = QStringLiteral("before asked");
    if (dropBox) {
        editDropBoxFileThatCannotBeWritten(QStringLiteral(" asked"));
        if (QTest::currentTestFailed())
            return;
        original = f.root() + QStringLiteral("/DropBox/plans.rtf");
        before = QStringLiteral("plans asked");
    } else {
        blockSessionFile(entry->packagePath());
        f.type(0, QStringLiteral(" asked"));
    }
    TWDropBox* box = f.twJournal()->dropBox();
    PlAlertResponder alerts;
    // The rows meet different numbers of failure sheets, two at most; the number itself is not
    // what this test checks.
    for (int i = 0; i < 3; ++i)
        alerts.queueButton(QStringLiteral("OK")); // "Could Not Save Entry" or the editor's, a sheet
    const QString journal = f.journal();
    // The text of each copy named for the next launch, and the copies.
    const auto kept = [&] {
        QStringList texts;
        QStringList copies;
        for (const QVariant& record : defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved)) {
            // A record for some other text is turned into a string that cannot match, so the
            // comparison fails and its message names the file.
            if (record.toMap().value("original").toString() != original) {
                texts.append(QStringLiteral("a copy of ") + record.toMap().value("original").toString());
                continue;
            }
            const QString copy = record.toMap().value("copy").toString();
            copies.append(copy);
            if (dropBox) {
                texts.append(PlRichTextCodec::readDocument(copy).value_or(PlAttributedString()).text());
                continue;
            }
            const QString package = QDir(copy).filePath(QDir(journal).relativeFilePath(original));
            const std::shared_ptr<PFEntry> entryKept = PFEntry::entryByReferencingFile(package);
            // If the package cannot be read, the copy's path takes the place of the text and shows
            // up in the failed comparison.
            texts.append(entryKept ? entryKept->dataForSessionAtIndex(0).value<PlAttributedString>().text()
                                   : copy);
        }
        return std::pair{texts, copies};
    };

    // The session manager's request, nobody to ask: the save fails and a copy is kept.
    auto* manager = qApp->findChild<QSessionManager*>();
    QVERIFY(manager);
    emit qApp->commitDataRequest(*manager);
    // The path of the first copy is kept for later, when that copy must have been removed.
    const auto [firstTexts, firstCopies] = kept();
    QCOMPARE(firstTexts, QStringList{before});
    QVERIFY(m_exits.isEmpty());

    // The session goes on and the user types more; the next request, or the session's end, tries
    // again. What is then lost when the process ends is nothing: the file holds the newest text,
    // or one copy does, in place of the older one.
    if (dropBox)
        QTest::keyClicks(box->editView(), QStringLiteral(" and more"));
    else
        f.type(0, QStringLiteral(" and more"));
    // For an entry this gives "before asked and more", for the drop box file "plans asked and
    // more".
    const QString newest = before + QStringLiteral(" and more");
    if (then == QLatin1String("request saves")) {
        // Finds the folder that blocks the save. For the drop box it has the file's own name; for
        // an entry it is the folder inside the package whose name ends in ".rtf".
        const QString blocked =
            dropBox ? original
                    : QDir(original).filePath(
                          QDir(original).entryList({QStringLiteral("*.rtf")}, QDir::Dirs).value(0));
        // Only now can the file be written, so the second request is the first save to succeed.
        QVERIFY(QDir().rmdir(blocked));
    }
    if (then == QLatin1String("SIGTERM")) {
        ::raise(SIGTERM);
        QVERIFY(exitedWithin(10000));
    } else {
        emit qApp->commitDataRequest(*manager);
        QVERIFY(m_exits.isEmpty());
    }
    const auto [texts, copies] = kept();
    // A successful save must also take back the record of the failed one, or the next launch would
    // report a loss that did not happen.
    if (then == QLatin1String("request saves")) {
        QCOMPARE(texts, QStringList{});
        const QString stored =
            dropBox ? PlRichTextCodec::readDocument(original).value_or(PlAttributedString()).text()
                    : f.storedText(original, 0);
        QCOMPARE(stored, newest);
    } else {
        // Exactly one text, the newest: the second failure has to replace the first copy and not
        // add another beside it.
        QCOMPARE(texts, QStringList{newest});
    }
    // The older copy is gone: nothing names it any more.
    QVERIFY(!PlFileUtil::itemExists(firstCopies.value(0)));

    // The next launch names the one copy there is, or says nothing when everything was saved.
    alerts.clear();
    alerts.queueButton(QStringLiteral("OK"));
    std::unique_ptr<TWMainNib> next = TWMainNib::load();
    QVERIFY(next);
    next->journal()->applicationDidFinishLaunching();
    if (copies.isEmpty()) {
        QCOMPARE(alertTitles(alerts), QStringList{});
        return;
    }
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Your Last Changes Were Not Saved")});
    QVERIFY(alerts.last().message.contains(copies.value(0)));
    // Each copy's path begins with this folder, so finding it once in the message means that one
    // copy is named.
    QCOMPARE(alerts.last().message.count(TWRecoveredEntries::folderPath()), 1);
}

void TestTWJournalQuitWithEntries::theSessionsSaveRequestLeavesAnUneditedDropBoxFileAlone()
{
    Fixture& f = *m_fixture;
    launch();
    // A file another program wrote, in a form our writer would not give it.
    const QString folder = f.root() + QStringLiteral("/DropBox");
    const QString path = folder + QStringLiteral("/plans.rtf");
    QVERIFY(QDir().mkpath(folder));
    // The unknown group and the chosen font would be lost or changed if the file were read and
    // written again, which makes any rewriting visible in the bytes.
    const QByteArray bytes("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Courier;}}{\\*\\unknown kept}\\f0 plans}");
    QVERIFY(PlFileUtil::writeFileAtomically(path, bytes));
    struct stat written
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &written), 0);
    f.twJournal()->openDropBox();
    TWDropBox* box = f.twJournal()->dropBox();
    QVERIFY(box);
    box->fileTable()->selectRow(0);
    box->editTextFile();
    QVERIFY(box->isEditing());
    QCOMPARE(box->editView()->toPlainText(), QStringLiteral("plans"));

    auto* manager = qApp->findChild<QSessionManager*>();
    QVERIFY(manager);
    PlAlertResponder alerts;
    emit qApp->commitDataRequest(*manager);
    // The same request once more, without going through the session manager, must leave the file
    // alone as well.
    f.twJournal()->commitData(false);
    struct stat after
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The inode shows more than the content does: an atomic write puts a new file in place of the
    // old one, which would be noticed even if the bytes were the same.
    QCOMPARE(after.st_ino, written.st_ino);
    QCOMPARE(fileBytes(path), bytes);
    // An open editor alone is nothing to commit; the text must have been changed.
    QVERIFY(!f.twJournal()->hasTextToCommit());

    // Typed into, it is written, once: the next request finds nothing new to write.
    box->editView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(box->editView(), QStringLiteral(" for July"));
    QVERIFY(f.twJournal()->hasTextToCommit());
    emit qApp->commitDataRequest(*manager);
    QCOMPARE(PlRichTextCodec::readDocument(path).value_or(PlAttributedString()).text(),
             QStringLiteral("plans for July"));
    QVERIFY(!f.twJournal()->hasTextToCommit());
    // Taken again after the save has replaced the file, as the new starting point for the request
    // that must write nothing.
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &written), 0);
    emit qApp->commitDataRequest(*manager);
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, written.st_ino);
    // Saving for the session leaves the editor open, as the user may go on working.
    QVERIFY(box->isEditing());
    QCOMPARE(alertTitles(alerts), QStringList{});
    QVERIFY(defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved).isEmpty());
}

void TestTWJournalQuitWithEntries::theSessionsSaveRequestKeepsTheDropBoxEditorsText_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("the files can be written: both saved in place") << true;
    QTest::newRow("neither can be written: one copy of each, reported once") << false;
}

void TestTWJournalQuitWithEntries::theSessionsSaveRequestKeepsTheDropBoxEditorsText()
{
    QFETCH(bool, writable);
    Fixture& f = *m_fixture;
    launch();
    const auto entry = f.makeEntry(QDate(2015, 7, 8), {"before"});
    f.select(entry);
    // Blocked before the typing, as in the other tests; the entry is loaded by then.
    if (!writable)
        blockSessionFile(entry->packagePath());
    f.type(0, QStringLiteral(" typed"));
    editDropBoxFileThatCannotBeWritten(QStringLiteral(" for July"));
    if (QTest::currentTestFailed())
        return;
    const QString path = f.root() + QStringLiteral("/DropBox/plans.rtf");
    // The helper blocks the file in both rows, so the editor is in the same state in each; this
    // row just clears the way again.
    if (writable)
        QVERIFY(QDir().rmdir(path));
    TWDropBox* box = f.twJournal()->dropBox();

    // Two save requests of a session that is then ended without a quit (the process is killed).
    PlAlertResponder alerts;
    if (!writable) {
        // "Could Not Save Entry", a sheet nobody sees, at each request
        alerts.queueButton(QStringLiteral("OK"));
        alerts.queueButton(QStringLiteral("OK"));
    }
    auto* manager = qApp->findChild<QSessionManager*>();
    QVERIFY(manager);
    emit qApp->commitDataRequest(*manager);
    // The second request finds the same unsaved texts. It must try again without leaving a second
    // copy or record of either.
    emit qApp->commitDataRequest(*manager);
    QVERIFY(m_exits.isEmpty());
    // The editors stay as they were.
    QVERIFY(box->isEditing());
    QCOMPARE(box->editView()->toPlainText(), QStringLiteral("plans for July"));
    QCOMPARE(f.shownText(0), QStringLiteral("before typed"));

    const QVariantList records = defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved);
    if (writable) {
        QCOMPARE(alertTitles(alerts), QStringList{});
        QVERIFY(records.isEmpty());
        QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before typed"));
        QCOMPARE(PlRichTextCodec::readDocument(path).value_or(PlAttributedString()).text(),
                 QStringLiteral("plans for July"));
        return;
    }
    // The entry's failure is reported at each request, but the drop box editor's adds no alert
    // here, unlike at a quit.
    QCOMPARE(alertTitles(alerts), (QStringList{kCouldNotSave, kCouldNotSave}));
    QStringList kinds;
    for (const QVariant& record : records)
        kinds.append(record.toMap().value("kind").toString());
    // Sorted because the order of the records does not matter; what counts is one of each kind
    // after two requests.
    kinds.sort();
    QCOMPARE(kinds, (QStringList{QStringLiteral("drop box file"), QStringLiteral("entry")}));
    for (const QVariant& record : records) {
        const QVariantMap fields = record.toMap();
        // The text of an entry's copy is checked in
        // aFailedSaveAtTheSessionsSaveRequestKeepsACopy(), so just the drop box file is read here.
        if (fields.value("kind") != QStringLiteral("drop box file"))
            continue;
        QCOMPARE(fields.value("original").toString(), path);
        QCOMPARE(PlRichTextCodec::readDocument(fields.value("copy").toString())
                     .value_or(PlAttributedString())
                     .text(),
                 QStringLiteral("plans for July"));
    }

    // The next launch names both copies in one notice.
    alerts.clear();
    alerts.queueButton(QStringLiteral("OK"));
    std::unique_ptr<TWMainNib> next = TWMainNib::load();
    QVERIFY(next);
    next->journal()->applicationDidFinishLaunching();
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Your Last Changes Were Not Saved")});
    QVERIFY(alerts.last().message.contains(path));
    QVERIFY(alerts.last().message.contains(entry->packagePath()));
}

void TestTWJournalQuitWithEntries::scratchPadTypedJustBeforeASignalIsWritten()
{
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    f.twJournal()->openNotesDrawer();
    TWJournalNotes* notes = f.twJournal()->journalNotes();
    QVERIFY(notes);
    // The scratch pad's page has to be the current one before its view can take the focus and the
    // keys.
    notes->noteModeSelect(TWJournalNotes::scratchPadPage);
    notes->scratchView()->setFocus();
    QTest::keyClicks(notes->scratchView(), QStringLiteral("last thought"));

    ::raise(SIGTERM);
    QVERIFY(exitedWithin(10000));
    // The signal was raised right after the last key, so a write that waits for a pause in the
    // typing gets no such pause; the quit has to see to it that the text is in the file.
    const std::optional<PlAttributedString> stored = PlRichTextCodec::textFromStoredData(
        fileBytes(QDir(f.root()).filePath(TWJournalFolderNames::scratchPadFile)));
    QVERIFY(stored);
    QCOMPARE(stored->text(), QStringLiteral("last thought"));
}

void TestTWJournalQuitWithEntries::theQuitStoresWhatAnOpenPreferencesWindowShows_data()
{
    // -1 and not 0 for the user's quit, because endSession() already takes 0 for the session
    // manager's event.
    QTest::addColumn<int>("signal"); // -1: the user's quit
    QTest::newRow("the user's quit") << -1;
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestTWJournalQuitWithEntries::theQuitStoresWhatAnOpenPreferencesWindowShows()
{
    QFETCH(int, signal);
    Fixture& f = *m_fixture;
    launch();
    PlApplicationLifecycle::shared().watchForSessionEnd();
    // Makes sure that the setting starts out off; otherwise finding it on at the end would prove
    // nothing.
    QVERIFY(!defaults().boolForKey(TWAppDefaultsKeys::showLastEntryAtLaunch));
    PrefsTest::Window prefs(f);
    auto* box = prefs.control<QCheckBox>(QStringLiteral("showLastEntryCheckbox"));
    QVERIFY(box && !box->isChecked());
    // The window is left open with the changed box, so storing the change falls to the quit.
    box->click();

    PlAlertResponder alerts; // nothing is asked
    if (signal < 0)
        PlApplicationLifecycle::shared().terminate();
    else
        endSession(signal);
    QVERIFY(exitedWithin(10000));
    QCOMPARE(alerts.count(), 0);
    // Reads the defaults from their store again, so that the check is about what was written and
    // would be there at the next launch, not about a value held in memory.
    defaults().reloadFromStore();
    QVERIFY(defaults().boolForKey(TWAppDefaultsKeys::showLastEntryAtLaunch));
}

// The .moc file has to be included after the class because a class with Q_OBJECT is declared in
// this source file and not in a header.
PENLOFT_TEST_MAIN(TestTWJournalQuitWithEntries)
#include "tst_twjournalquitwithentries.moc"
