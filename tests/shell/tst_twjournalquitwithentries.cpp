// The quit and the lock-out with the entry editor's real save: an edited entry on disk, the save
// that syncs with "Sync When Saving", and a save that fails.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlApplicationLifecycle.h"
#include "PlFileUtil.h"
#include "PlRichTextCodec.h"
#include "PlRtfWriter.h"
#include "TWAppDefaultsKeys.h"
#include "TWBackupControl.h"
#include "TWBackupManager.h"
#include "TWDropBox.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"

#include <QDeadlineTimer>

using namespace EditorTest;

class TestTWJournalQuitWithEntries : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aFailedSaveKeepsTheApplicationAndTheText();
    void theExitComesAfterTheSavesSync();
    void theLockOutSavesAnEditedEntry_data();
    void theLockOutSavesAnEditedEntry();
    void theQuitSavesTheDropBoxEditorOrStays();

private:
    // The fixture's folder as the journals folder of a finished launch.
    void launch();
    QString makeTarget();
    bool exitedWithin(int milliseconds);

    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QList<int> m_exits;
    bool m_rsyncRunningAtExit = false;
};

void TestTWJournalQuitWithEntries::init()
{
    PlApplicationLifecycle::shared().reset();
    m_fixture = std::make_unique<Fixture>();
    m_scratch =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/penloft-quit-entries-XXXXXX"));
    m_exits.clear();
    PlApplicationLifecycle::shared().setExitFunction([this](int code) {
        m_rsyncRunningAtExit = m_fixture->nib()->backupManager()->isOperationRunning();
        m_exits.append(code);
    });
}

void TestTWJournalQuitWithEntries::cleanup()
{
    m_fixture.reset();
    PlApplicationLifecycle::shared().reset();
    PlApplicationLifecycle::shared().setExitFunction(nullptr);
    m_scratch.reset();
}

void TestTWJournalQuitWithEntries::launch()
{
    Fixture& f = *m_fixture;
    QVERIFY(TWJournalMarkers::writeMarker(f.root(), TWJournalFolderNames::fleagleMarker));
    defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    defaults().setString(f.journal(), TWDefaultsKeys::saveDirectoryLastJournal);
    defaults().setBool(true, QStringLiteral("Hide Tips at Startup"));
    defaults().setBool(true, QStringLiteral("Suppress Automatic Update Checking"));
    f.twJournal()->applicationDidFinishLaunching();
    QVERIFY(f.twJournal()->finishedLaunching());
    TWBackupManager* manager = f.nib()->backupManager();
    manager->setProgressDelay(60000);
    const QString root = f.root();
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
    QDeadlineTimer deadline(milliseconds);
    while (m_exits.isEmpty() && !deadline.hasExpired())
        QTest::qWait(20);
    return !m_exits.isEmpty();
}

void TestTWJournalQuitWithEntries::aFailedSaveKeepsTheApplicationAndTheText()
{
    Fixture& f = *m_fixture;
    launch();
    defaults().setString(makeTarget(), QStringLiteral("Sync Target"));
    defaults().setBool(true, TWAppDefaultsKeys::syncOnQuit);
    const auto entry = f.makeEntry(QDate(2015, 6, 1), {"kept"});
    f.select(entry);
    blockSessionFile(entry->packagePath());
    f.type(0, QStringLiteral("!"));
    QVERIFY(f.marked());

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("OK")); // "Could Not Save Entry"
    PlApplicationLifecycle::shared().terminate();
    QTRY_COMPARE(alerts.count(), 2);
    QCOMPARE(alertTitles(alerts), (QStringList{kQuestion, kCouldNotSave}));
    QTest::qWait(50);
    QVERIFY(m_exits.isEmpty());
    QCOMPARE(PlApplicationLifecycle::shared().terminationState(),
             PlApplicationLifecycle::TerminationState::Running);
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
    defaults().setBool(true, TWAppDefaultsKeys::syncWhenSaving);
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    const auto entry = f.makeEntry(QDate(2015, 6, 2), {"the day"});
    f.select(entry);
    f.type(0, QStringLiteral(" went well"));
    QVERIFY(f.marked());
    QList<int> finished;
    connect(f.nib()->backupManager(), &TWBackupManager::operationFinished, this,
            [&finished](int type, bool) { finished.append(type); });

    // The quit's save (autosave) syncs; the quit waits for that rsync, then exits.
    PlApplicationLifecycle::shared().terminate();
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
    if (saveFails)
        blockSessionFile(entry->packagePath());
    f.type(0, QStringLiteral(" after"));
    PlAlertResponder alerts;
    if (saveFails)
        alerts.queueButton(QStringLiteral("OK")); // "Could Not Save Entry", a sheet

    f.twJournal()->lockoutFire();
    QVERIFY(f.twJournal()->lockedOut());
    QVERIFY(!f.window()->isVisible());
    QTRY_COMPARE(alerts.count(), saveFails ? 1 : 0);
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
    box->editView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(box->editView(), " for May");
    // Something stands where the file must go: the editor's text cannot be written.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    PlApplicationLifecycle::shared().terminate();
    QTRY_COMPARE(alertTitles(alerts), QStringList{QStringLiteral("Could not save file")});
    QTest::qWait(50);
    QVERIFY(m_exits.isEmpty());
    QCOMPARE(PlApplicationLifecycle::shared().terminationState(),
             PlApplicationLifecycle::TerminationState::Running);
    QVERIFY(box->isEditing());
    QCOMPARE(box->editView()->toPlainText(), QStringLiteral("plans for May"));

    // Once the file can be written, the quit saves it and goes on.
    QVERIFY(QDir().rmdir(path));
    PlApplicationLifecycle::shared().terminate();
    QVERIFY(exitedWithin(30000));
    QCOMPARE(PlRichTextCodec::readDocument(path).value_or(PlAttributedString()).text(),
             QStringLiteral("plans for May"));
}

PENLOFT_TEST_MAIN(TestTWJournalQuitWithEntries)
#include "tst_twjournalquitwithentries.moc"
