/*
 * Runs TWBackupManager through whole operations and checks the files on disk, the user defaults
 * and the calls made to its host. A test queues the answers to alerts and file panels, calls an
 * action and then waits for operationFinished, which carries the operation number and whether it
 * succeeded. FakeJournal supplies the journals folder and counts the requests to reload and to
 * quit. Tests that compare copied files run the real rsync; others put in a fake tool to set the
 * exit status and the duration. init builds new folders on two file systems, because a sync target
 * on the file system of the journals is refused.
 */
#include "BackupTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlFilePanel.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWBackupControl.h"
#include "TWBackupManager.h"
#include "TWDefaultsKeys.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Stands in for the main controller.
class FakeJournal : public TWBackupManagerHost
{
public:
    // Empty until init sets it to the journals folder it has just made.
    QString root;
    // Goes up after an operation that changes the journals folder here: restore, update from
    // target and merge. A backup and an update of the target leave it at 0.
    int reloads = 0;
    // A count, so that a test can tell a quit that has not been asked for yet from one that has.
    int terminates = 0;
    QString pathStart() const override { return root; }
    QWidget* mainJournalWindow() const override { return nullptr; }
    void backupOperationDidFinish() override { ++reloads; }
    void terminateApplication() override { ++terminates; }
};

// The folders from makeJournalsFolder hold the first two entries with the texts "sixteen" and
// "seventeen". The third is not in them, so a test adds it on one side as the file that must
// appear or vanish.
const QString kSixteen = QStringLiteral("16 Wednesday");
const QString kSeventeen = QStringLiteral("17 Thursday");
const QString kEighteen = QStringLiteral("18 Friday");

// rsync's -u compares modification times, so the tests set them hours apart to make clear which
// copy is newer. A negative count gives a time in the past: -2 is 7200 seconds ago.
QDateTime hoursFromNow(int hours)
{
    return QDateTime::currentDateTime().addSecs(hours * 3600);
}

} // namespace

class TestTWBackupManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void backupThenRestoreBringsBackChangedAndDeletedEntries();
    void syncToAndFromTargetOnAnotherFileSystem();
    void mergeKeepsTheNewerFileOnEachSide();
    void backupFolderAndDateRecordedOnlyAfterSuccess();
    void backupIntoOrdinaryFolderUsesOwnSubfolder();
    void aBackupFolderMadeForTheBackupIsPrivate_data();
    void aBackupFolderMadeForTheBackupIsPrivate();
    void foldersOverlappingTheJournalsFolderAreRefused_data();
    void foldersOverlappingTheJournalsFolderAreRefused();
    void syncTargetChecks_data();
    void syncTargetChecks();
    void devicesNoteNamesTheComputer_data();
    void devicesNoteNamesTheComputer();
    void oneOperationAtATime();
    void quitTimePathsAlwaysLetTheQuitGoOn_data();
    void quitTimePathsAlwaysLetTheQuitGoOn();
    void quitWaitsForTheRunningOperation();
    void restoreSetsMainPasswordRequiredFromTheBackup_data();
    void restoreSetsMainPasswordRequiredFromTheBackup();
    void restoreConfirmationWithoutBackupDate();
    void restoreSourceChosenByPanel();
    void backupPanelHidesTheJournalsFolder();

private:
    bool waitForOperation(QSignalSpy& spy);
    void useFakeTool(int status, const QString& sleepSeconds = {});

    std::unique_ptr<QTemporaryDir> m_dir;   // on the journals folder's file system
    std::unique_ptr<QTemporaryDir> m_other; // on another file system (tmpfs)
    std::unique_ptr<FakeJournal> m_journal;
    // Holds a plain pointer to m_journal, so it must be destroyed first. The order of the members
    // would see to that, and cleanup does it explicitly.
    std::unique_ptr<TWBackupManager> m_manager;
    QString m_log;
};

void TestTWBackupManager::init()
{
    // These keys outlive a single test. A folder, date or target recorded by one test would change
    // which alerts and panels the next one meets.
    PlUserDefaults& defaults = PlUserDefaults::standard();
    for (QLatin1String key :
         {TWDefaultsKeys::backupDirectory, TWDefaultsKeys::backupDate, TWDefaultsKeys::syncTarget,
          TWDefaultsKeys::mainPasswordRequired, TWDefaultsKeys::backupToolPath})
        defaults.removeObjectForKey(key);
    m_dir = std::make_unique<QTemporaryDir>();
    // The sync target must lie on another file system than the journals folder: the shared-memory
    // tmpfs is one on every Linux machine.
    m_other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/penloft-target-XXXXXX"));
    // Fails when the shared-memory folder is missing or cannot be written. QtTest then does not
    // run the test function, so no test goes on without its second file system.
    QVERIFY(m_other->isValid());
    m_journal = std::make_unique<FakeJournal>();
    // The journals folder is a subfolder of m_dir, so a backup folder that a test places beside it
    // in m_dir does not overlap it.
    m_journal->root = BackupTest::makeJournalsFolder(m_dir->path());
    m_manager = std::make_unique<TWBackupManager>();
    m_manager->setTWJournal(m_journal.get());
    // init only sets the path of the log. Unless a test calls useFakeTool or sets a tool path
    // itself, the manager runs the real rsync.
    m_log = m_dir->filePath(QStringLiteral("runs.log"));
}

void TestTWBackupManager::cleanup()
{
    // The manager goes before the host it points to, and the temporary folders go last, when
    // nobody works in them any more.
    m_manager.reset();
    m_journal.reset();
    m_other.reset();
    m_dir.reset();
    PlUserDefaults::standard().removeObjectForKey(TWDefaultsKeys::backupToolPath);
}

// The signal may have come before this call, and QSignalSpy::wait only notices later ones, so the
// count is looked at first. A signal left in the spy would end the next wait at once; take it out
// with takeFirst before starting another operation.
bool TestTWBackupManager::waitForOperation(QSignalSpy& spy)
{
    return spy.count() > 0 || spy.wait(20000);
}

// Replaces rsync for the operations that start after this call. The status is what the tool exits
// with, and the pause keeps an operation running long enough to act during it.
void TestTWBackupManager::useFakeTool(int status, const QString& sleepSeconds)
{
    PlUserDefaults::standard().setString(BackupTest::makeFakeTool(m_dir->path(), m_log, status, sleepSeconds),
                                         TWDefaultsKeys::backupToolPath);
}

void TestTWBackupManager::backupThenRestoreBringsBackChangedAndDeletedEntries()
{
    const QString root = m_journal->root;
    // Neither "Backups" nor the folder in it exists yet, so the backup has to make both levels.
    const QString backup = m_dir->filePath(QStringLiteral("Backups/Journal copy"));
    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    alerts.queueButton(QStringLiteral("Backup"));
    panels.queuePath(backup);
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    m_manager->backupAction();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{100, true}));
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(BackupTest::readFile(BackupTest::entryPath(backup, kSeventeen)),
             QByteArray("{\\rtf1 seventeen}"));
    // The folder is recorded in the form that abbreviateWithTilde gives, so the expected path goes
    // through the same function.
    QCOMPARE(PlUserDefaults::standard().stringForKey(TWDefaultsKeys::backupDirectory),
             PlPath::abbreviateWithTilde(backup));
    QCOMPARE(m_journal->reloads, 0);

    // Change one entry (newer than the backup's copy), delete one, add one.
    QVERIFY(
        BackupTest::writeFile(BackupTest::entryPath(root, kSeventeen), "{\\rtf1 changed}", hoursFromNow(2)));
    // The folder that holds the entry's file is removed, not just the file, so the restore has to
    // make it again.
    QVERIFY(QDir(QFileInfo(BackupTest::entryPath(root, kSixteen)).absolutePath()).removeRecursively());
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(root, kEighteen), "{\\rtf1 eighteen}"));

    // Declining the confirmation changes nothing.
    alerts.queueButton(QStringLiteral("Cancel"));
    m_manager->restoreAction();
    QCOMPARE(alerts.last().title, QStringLiteral("Restore from backup?"));
    // The backup above recorded its date, so the confirmation can name it;
    // restoreConfirmationWithoutBackupDate covers the other case.
    QVERIFY(!alerts.last().message.contains(QStringLiteral("<date unknown>")));
    QVERIFY(!m_manager->isOperationRunning());
    QVERIFY(QFileInfo::exists(BackupTest::entryPath(root, kEighteen)));

    alerts.queueButton(QStringLiteral("Restore"));
    m_manager->restoreAction();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{101, true}));
    // The changed entry is dated two hours ahead, so it is newer than the copy in the backup. It
    // is replaced all the same because a restore runs without -u.
    QCOMPARE(BackupTest::readFile(BackupTest::entryPath(root, kSeventeen)), QByteArray("{\\rtf1 seventeen}"));
    QCOMPARE(BackupTest::readFile(BackupTest::entryPath(root, kSixteen)), QByteArray("{\\rtf1 sixteen}"));
    // The entry added after the backup is gone: a restore makes the folder equal to the backup and
    // does not merge the two.
    QVERIFY(!QFileInfo::exists(BackupTest::entryPath(root, kEighteen)));
    // One reload for the finished restore, none for the one that was declined.
    QCOMPARE(m_journal->reloads, 1);
    QCOMPARE(m_journal->terminates, 0);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWBackupManager::syncToAndFromTargetOnAnotherFileSystem()
{
    const QString root = m_journal->root;
    const QString target = BackupTest::makeJournalsFolder(m_other->path());
    // This entry exists on the target alone, so the update of the target must remove it.
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(target, kEighteen), "{\\rtf1 only on target}"));
    PlUserDefaults::standard().setString(target, TWDefaultsKeys::syncTarget);
    // The target's own copy was written moments ago. Without a date clearly ahead of it, -u could
    // take that copy for the newer one and skip this file.
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(root, kSeventeen), "{\\rtf1 from here}",
                                  hoursFromNow(1)));

    PlAlertResponder alerts;
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    alerts.queueButton(QStringLiteral("Update Target"));
    m_manager->syncUpdateToTarget();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{103, true}));
    QCOMPARE(BackupTest::readFile(BackupTest::entryPath(target, kSeventeen)),
             QByteArray("{\\rtf1 from here}"));
    QVERIFY(!QFileInfo::exists(BackupTest::entryPath(target, kEighteen)));
    QCOMPARE(m_journal->reloads, 0); // nothing changed here

    // Three hours ahead makes the target's copy the newer one, so the update from the target may
    // replace the file here.
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(target, kSixteen), "{\\rtf1 edited there}",
                                  hoursFromNow(3)));
    alerts.queueButton(QStringLiteral("Update From Target"));
    m_manager->syncUpdateFromTarget();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{102, true}));
    QCOMPARE(BackupTest::readFile(BackupTest::entryPath(root, kSixteen)),
             QByteArray("{\\rtf1 edited there}"));
    QCOMPARE(m_journal->reloads, 1);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// Each side holds one newer and one older copy. The first pass brings "newer there" and the entry
// found only on the target into the journals folder and skips "older there"; the second sends
// "newer here" and only-here.txt the other way. Both folders must then be equal, which is why the
// loop makes the same checks on each.
void TestTWBackupManager::mergeKeepsTheNewerFileOnEachSide()
{
    const QString root = m_journal->root;
    const QString target = BackupTest::makeJournalsFolder(m_other->path());
    PlUserDefaults::standard().setString(target, TWDefaultsKeys::syncTarget);
    QVERIFY(
        BackupTest::writeFile(BackupTest::entryPath(root, kSixteen), "{\\rtf1 newer here}", hoursFromNow(2)));
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(target, kSixteen), "{\\rtf1 older there}",
                                  hoursFromNow(-2)));
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(root, kSeventeen), "{\\rtf1 older here}",
                                  hoursFromNow(-2)));
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(target, kSeventeen), "{\\rtf1 newer there}",
                                  hoursFromNow(2)));
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(target, kEighteen), "{\\rtf1 only there}"));
    // A file that only this side has would be lost in the first pass if a merge used --delete.
    QVERIFY(BackupTest::writeFile(root + QStringLiteral("/only-here.txt"), "mine"));

    PlAlertResponder alerts;
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    alerts.queueButton(QStringLiteral("Merge Journals"));
    m_manager->syncMerge();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{104, true}));
    for (const QString& side : {root, target}) {
        QCOMPARE(BackupTest::readFile(BackupTest::entryPath(side, kSixteen)),
                 QByteArray("{\\rtf1 newer here}"));
        QCOMPARE(BackupTest::readFile(BackupTest::entryPath(side, kSeventeen)),
                 QByteArray("{\\rtf1 newer there}"));
        QCOMPARE(BackupTest::readFile(BackupTest::entryPath(side, kEighteen)),
                 QByteArray("{\\rtf1 only there}"));
        QCOMPARE(BackupTest::readFile(side + QStringLiteral("/only-here.txt")), QByteArray("mine"));
    }
    QCOMPARE(m_journal->reloads, 1);
}

void TestTWBackupManager::backupFolderAndDateRecordedOnlyAfterSuccess()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
    // An old date is put in first, so that the test can tell a date that was removed from one that
    // was never there.
    defaults.setObject(PlArchive::archivedData(QVariant(old)), TWDefaultsKeys::backupDate);
    const QString backup = m_dir->filePath(QStringLiteral("Backup"));

    // The first backup is made to fail with status 23; the second one below goes to the same
    // folder with the real rsync.
    useFakeTool(23);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    m_manager->createBackupAtPath(backup);
    QVERIFY(m_manager->isOperationRunning());
    QVERIFY(!defaults.objectForKey(TWDefaultsKeys::backupDirectory).isValid()); // not while it runs
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{100, false}));
    QVERIFY(!defaults.objectForKey(TWDefaultsKeys::backupDirectory).isValid());
    // After the failure not even the date from 30 days ago is left, so no later message can give
    // it as the date of this backup.
    QVERIFY(!defaults.objectForKey(TWDefaultsKeys::backupDate).isValid());
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Backup Failed"));

    defaults.removeObjectForKey(TWDefaultsKeys::backupToolPath); // the real rsync
    // One second of slack: a recorded date that has lost its fraction of a second still passes the
    // comparison below.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    m_manager->createBackupAtPath(backup);
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{100, true}));
    QCOMPARE(defaults.stringForKey(TWDefaultsKeys::backupDirectory), PlPath::abbreviateWithTilde(backup));
    const auto date = PlArchive::unarchive(defaults.dataForKey(TWDefaultsKeys::backupDate));
    QVERIFY(date.has_value());
    QVERIFY(date->toDateTime() >= before);
    QVERIFY(date->toDateTime() <= QDateTime::currentDateTimeUtc());
    // Still 1, from the failure: a backup that succeeds shows no alert.
    QCOMPARE(alerts.count(), 1);
}

void TestTWBackupManager::backupIntoOrdinaryFolderUsesOwnSubfolder()
{
    const QString documents = m_dir->filePath(QStringLiteral("Documents"));
    QVERIFY(BackupTest::writeFile(documents + QStringLiteral("/taxes.txt"), "keep me"));
    // The usual name of the subfolder is taken by a file, so the manager has to move on to the
    // next free name, with a 2 at its end, and leave the file alone.
    QVERIFY(BackupTest::writeFile(documents + QStringLiteral("/Penloft backup"), "a file in the way"));
    // Read before the backup, to show later that the chosen folder keeps its mode when only the
    // subfolder is made private.
    const QFileDevice::Permissions documentsMode = QFileInfo(documents).permissions();
    PlAlertResponder alerts;
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    m_manager->createBackupAtPath(documents);
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{100, true}));
    // QFileInfo reports the rights of the current user in bits of their own beside those of the
    // owner. They are masked out below, which leaves the owner's three bits to compare, the same
    // as mode 0700.
    const QString subfolder = documents + QStringLiteral("/Penloft backup 2");
    // The subfolder made for the backup is the user's alone; the chosen folder keeps its mode.
    QCOMPARE(QFileInfo(subfolder).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QFileInfo(documents).permissions(), documentsMode);
    QCOMPARE(BackupTest::readFile(documents + QStringLiteral("/taxes.txt")), QByteArray("keep me"));
    QCOMPARE(BackupTest::readFile(documents + QStringLiteral("/Penloft backup")),
             QByteArray("a file in the way"));
    QCOMPARE(BackupTest::readFile(BackupTest::entryPath(subfolder, kSixteen)),
             QByteArray("{\\rtf1 sixteen}"));
    QCOMPARE(PlUserDefaults::standard().stringForKey(TWDefaultsKeys::backupDirectory),
             PlPath::abbreviateWithTilde(subfolder));

    // The recorded subfolder is a journals folder now: the next backup goes straight into it.
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(m_journal->root, kEighteen), "{\\rtf1 eighteen}"));
    alerts.queueButton(QStringLiteral("Backup"));
    // No file panel is queued: with a recorded backup folder the answer to the alert is enough to
    // start.
    m_manager->backupAction();
    QVERIFY(waitForOperation(finished));
    QVERIFY(QFileInfo::exists(BackupTest::entryPath(subfolder, kEighteen)));
    // A subfolder here would mean that the manager took its own backup for an ordinary folder, and
    // backups would nest one level deeper each time.
    QVERIFY(!QFileInfo::exists(subfolder + QStringLiteral("/Penloft backup")));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// A folder that the manager makes gets 0700. One that was there before keeps its mode, so 0755
// stays 0755 and is only mentioned in the log, while 0700 needs no mention.
void TestTWBackupManager::aBackupFolderMadeForTheBackupIsPrivate_data()
{
    QTest::addColumn<int>("existingMode"); // -1: the folder chosen in the panel does not exist yet
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<bool>("logged");
    QTest::newRow("made for the backup") << -1 << 0700 << false;
    QTest::newRow("there already, open to others") << 0755 << 0755 << true;
    QTest::newRow("there already, private") << 0700 << 0700 << false;
}

void TestTWBackupManager::aBackupFolderMadeForTheBackupIsPrivate()
{
    QFETCH(int, existingMode);
    QFETCH(int, expectedMode);
    QFETCH(bool, logged);
    const QString backup = m_dir->filePath(QStringLiteral("Penloft backup"));
    if (existingMode >= 0) {
        QVERIFY(QDir().mkpath(backup));
        // The mode from mkpath depends on the umask of the process; chmod sets exactly the one the
        // row asks for.
        QVERIFY(::chmod(QFile::encodeName(backup).constData(), mode_t(existingMode)) == 0);
    }
    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    alerts.queueButton(QStringLiteral("Backup"));
    panels.queuePath(backup);
    // Starts capturing before the action, so that a message logged at any point of the backup is
    // seen.
    PlLog::Capture log;
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    m_manager->backupAction();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{100, true}));

    struct stat info = {};
    QVERIFY(::stat(QFile::encodeName(backup).constData(), &info) == 0);
    // The mask drops the file type from st_mode and keeps the permission bits, so the value can be
    // compared with 0700 or 0755.
    QCOMPARE(int(info.st_mode & 07777), expectedMode);
    // The entries lie directly in the chosen folder, also when it was there before. It was empty,
    // and it got no subfolder, unlike the folder with other files in the test above.
    QCOMPARE(BackupTest::readFile(BackupTest::entryPath(backup, kSixteen)), QByteArray("{\\rtf1 sixteen}"));
    QCOMPARE(log.contains(QStringLiteral("The backup folder %1 can be read by other users").arg(backup)),
             logged);
}

// Overlap is refused in both directions. A copy with --delete into a folder that contains the
// source would remove the source as something extra, and a backup inside the journals folder would
// become part of what is copied.
void TestTWBackupManager::foldersOverlappingTheJournalsFolderAreRefused_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("relativePath"); // to the temporary folder holding "Penloft"
    QTest::newRow("backup inside") << QStringLiteral("backup")
                                   << QStringLiteral("Penloft/My First Journal/copy");
    // The empty path stands for the temporary folder itself, which holds the journals folder.
    QTest::newRow("backup containing") << QStringLiteral("backup") << QString();
    QTest::newRow("backup onto itself") << QStringLiteral("backup") << QStringLiteral("Penloft");
    QTest::newRow("restore from inside")
        << QStringLiteral("restore") << QStringLiteral("Penloft/My First Journal");
    QTest::newRow("sync target inside")
        << QStringLiteral("sync") << QStringLiteral("Penloft/My First Journal");
    QTest::newRow("merge target containing") << QStringLiteral("merge") << QString();
}

void TestTWBackupManager::foldersOverlappingTheJournalsFolderAreRefused()
{
    QFETCH(QString, operation);
    QFETCH(QString, relativePath);
    const QString path = relativePath.isEmpty() ? m_dir->path() : m_dir->filePath(relativePath);
    // If an operation did start, the fake tool would leave a record of it, and that is what the
    // empty log at the end rules out.
    useFakeTool(0);
    PlAlertResponder alerts;
    if (operation == QLatin1String("backup")) {
        alerts.queueButton(QStringLiteral("OK"));
        m_manager->createBackupAtPath(path);
    } else if (operation == QLatin1String("restore")) {
        // A restore asks for confirmation before it checks the folder, so it needs two answers, in
        // this order. The other operations show the refusal alone.
        alerts.queueButton(QStringLiteral("Restore"));
        alerts.queueButton(QStringLiteral("OK"));
        m_manager->restoreJournalsFromBackupAtPath(path);
    } else if (operation == QLatin1String("sync")) {
        alerts.queueButton(QStringLiteral("OK"));
        m_manager->syncToTargetAtPath(path, false);
    } else {
        alerts.queueButton(QStringLiteral("OK"));
        m_manager->mergeWithTargetAtPath(path);
    }
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    QVERIFY(!m_manager->isOperationRunning());
    QVERIFY(alerts.last().message.contains(QStringLiteral("lies inside your Penloft folder or contains it")));
    // Gives a start that was only queued the chance to run before the log is read.
    QCoreApplication::processEvents();
    QVERIFY(BackupTest::recordedRuns(m_log).isEmpty());
    // A refused folder must not be remembered, or the next backup would begin with it.
    QVERIFY(!PlUserDefaults::standard().objectForKey(TWDefaultsKeys::backupDirectory).isValid());
}

// A target is accepted when it exists, is named like the journals folder and lies on another file
// system. Each row after the first breaks one of these conditions.
void TestTWBackupManager::syncTargetChecks_data()
{
    QTest::addColumn<QString>("where"); // "same" file system, "other" file system, "missing"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("alertTitle"); // empty: accepted
    QTest::newRow("valid, other file system")
        << QStringLiteral("other") << QStringLiteral("Penloft") << QString();
    QTest::newRow("valid, same file system")
        << QStringLiteral("same") << QStringLiteral("Penloft") << QStringLiteral("Invalid Target");
    QTest::newRow("other name") << QStringLiteral("other") << QStringLiteral("Journals")
                                << QStringLiteral("Invalid Target");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("Penloft")
                             << QStringLiteral("Cannot Find Target");
}

void TestTWBackupManager::syncTargetChecks()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(QString, alertTitle);
    QString target;
    if (where == QLatin1String("same")) {
        target = BackupTest::makeJournalsFolder(m_dir->filePath(QStringLiteral("elsewhere")));
    } else {
        target = BackupTest::makeJournalsFolder(m_other->path());
        // makeJournalsFolder always gives the folder the accepted name, so the row with another
        // name has to rename it.
        if (name != QLatin1String("Penloft")) {
            const QString renamed = m_other->filePath(name);
            QVERIFY(QDir().rename(target, renamed));
            target = renamed;
        }
        // The folder is made and then removed, so that its parent exists and only the target
        // itself is missing.
        if (where == QLatin1String("missing"))
            QVERIFY(QDir(target).removeRecursively());
    }
    useFakeTool(0);
    PlAlertResponder alerts;
    // The accepted row queues nothing, since syncToTargetAtPath starts without asking. The other
    // two alerts are closed with different buttons.
    if (!alertTitle.isEmpty())
        alerts.queueButton(alertTitle == QLatin1String("Cannot Find Target") ? QStringLiteral("Cancel")
                                                                             : QStringLiteral("OK"));
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    m_manager->syncToTargetAtPath(target, false);
    if (alertTitle.isEmpty()) {
        // Acceptance is shown by a finished operation and one recorded run, and not merely by the
        // lack of an alert.
        QVERIFY(waitForOperation(finished));
        QCOMPARE(alerts.count(), 0);
        QCOMPARE(BackupTest::recordedRuns(m_log).size(), 1);
    } else {
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(alerts.last().title, alertTitle);
        QVERIFY(!m_manager->isOperationRunning());
    }
    QCOMPARE(m_journal->terminates, 0);
}

// Six alerts carry the same note about devices. Each row reaches one of them and closes it with a
// button that starts nothing.
void TestTWBackupManager::devicesNoteNamesTheComputer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("alertTitle");
    QTest::addColumn<QString>("answer");
    QTest::newRow("no target") << QStringLiteral("merge, no target") << QStringLiteral("No Sync Target")
                               << QStringLiteral("Cancel");
    QTest::newRow("merge") << QStringLiteral("merge") << QStringLiteral("Merge Journals?")
                           << QStringLiteral("Cancel");
    QTest::newRow("update from target")
        << QStringLiteral("from target") << QStringLiteral("Synchronize Journals?")
        << QStringLiteral("Cancel");
    QTest::newRow("update target") << QStringLiteral("to target") << QStringLiteral("Synchronize Journals?")
                                   << QStringLiteral("Cancel");
    QTest::newRow("invalid target") << QStringLiteral("same file system") << QStringLiteral("Invalid Target")
                                    << QStringLiteral("OK");
    QTest::newRow("target not found")
        << QStringLiteral("missing") << QStringLiteral("Cannot Find Target") << QStringLiteral("Cancel");
}

void TestTWBackupManager::devicesNoteNamesTheComputer()
{
    // On Linux the note speaks of the user's computers; the phone keeps its name.
    QFETCH(QString, action);
    QFETCH(QString, alertTitle);
    QFETCH(QString, answer);
    const QString target = BackupTest::makeJournalsFolder(m_other->path());
    // Without the default syncMerge stops at the alert about the missing target. With it the
    // target passes the checks, and the confirmation comes up instead.
    if (action != QLatin1String("merge, no target"))
        PlUserDefaults::standard().setString(target, TWDefaultsKeys::syncTarget);
    PlAlertResponder alerts;
    alerts.queueButton(answer);
    // Takes both merge rows, since "merge, no target" begins with the same word.
    if (action.startsWith(QLatin1String("merge")))
        m_manager->syncMerge();
    else if (action == QLatin1String("from target"))
        m_manager->syncUpdateFromTarget();
    else if (action == QLatin1String("to target"))
        m_manager->syncUpdateToTarget();
    else if (action == QLatin1String("same file system"))
        m_manager->syncToTargetAtPath(
            BackupTest::makeJournalsFolder(m_dir->filePath(QStringLiteral("elsewhere"))), false);
    else if (QDir(target).removeRecursively())
        m_manager->syncToTargetAtPath(target, false);
    // Also catches a failure to remove the folder in the "missing" row: the manager is then not
    // called at all and the count stays at 0.
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, alertTitle);
    const QString message = alerts.last().message;
    QVERIFY2(message.contains(QStringLiteral("Penloft installations on separate computers.")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("computer-based and iPhone-based journals")),
             qPrintable(message));
    // The wording is checked from both sides: the terms for Linux must be there, and the other
    // platform's name must not.
    QVERIFY2(!message.contains(QStringLiteral("Mac")), qPrintable(message));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    QVERIFY(!m_manager->isOperationRunning());
}

void TestTWBackupManager::oneOperationAtATime()
{
    const QString target = BackupTest::makeJournalsFolder(m_other->path());
    // The pause keeps the backup running while the second request is made.
    useFakeTool(0, QStringLiteral("0.3"));
    PlAlertResponder alerts;
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    m_manager->createBackupAtPath(m_dir->filePath(QStringLiteral("Backup")));
    QVERIFY(m_manager->isOperationRunning());
    alerts.queueButton(QStringLiteral("OK"));
    // Refused at once with an alert, not put in a queue; only a backup asked for by a quit waits
    // its turn, as quitWaitsForTheRunningOperation shows.
    m_manager->syncFromTargetAtPath(target);
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Cannot perform operation"));
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(BackupTest::recordedRuns(m_log).size(), 1);
    // An update from the target would have asked for a reload, so 0 confirms that it never ran
    // later either.
    QCOMPARE(m_journal->reloads, 0);
}

// Each row is one way through the work done at quit time, most of them ending in a failure or a
// refusal. In all of them the host must still be told to terminate, or the application would hang
// in its quit.
void TestTWBackupManager::quitTimePathsAlwaysLetTheQuitGoOn_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("buttons"); // answers to the alerts, in order
    QTest::addColumn<QString>("panelPath");   // "cancel", "target" or nothing (no panel)
    QTest::addColumn<QStringList>("alertTitles");
    const QString notFound = QStringLiteral("Cannot Find Target"),
                  ask = QStringLiteral("Synchronize Journals?");
    QTest::newRow("no backup folder") << QStringLiteral("backup-nil") << QStringList{QStringLiteral("OK")}
                                      << QString() << QStringList{QStringLiteral("Could not create backup")};
    QTest::newRow("no rsync") << QStringLiteral("backup-no-tool") << QStringList{QStringLiteral("OK")}
                              << QString() << QStringList{QStringLiteral("Cannot perform operation")};
    QTest::newRow("rsync fails") << QStringLiteral("backup-fails") << QStringList{QStringLiteral("OK")}
                                 << QString() << QStringList{QStringLiteral("Backup Failed")};
    QTest::newRow("no target, cancel")
        << QStringLiteral("sync-unset") << QStringList{QStringLiteral("Cancel")} << QString()
        << QStringList{QStringLiteral("No Sync Target")};
    QTest::newRow("no target, choose, cancelled")
        << QStringLiteral("sync-unset") << QStringList{QStringLiteral("Choose Target...")}
        << QStringLiteral("cancel") << QStringList{QStringLiteral("No Sync Target")};
    QTest::newRow("target missing, cancel")
        << QStringLiteral("sync-missing") << QStringList{QStringLiteral("Cancel")} << QString()
        << QStringList{notFound};
    QTest::newRow("target missing, choose, cancelled")
        << QStringLiteral("sync-missing") << QStringList{QStringLiteral("Choose Target...")}
        << QStringLiteral("cancel") << QStringList{notFound};
    QTest::newRow("invalid target") << QStringLiteral("sync-invalid") << QStringList{QStringLiteral("OK")}
                                    << QString() << QStringList{QStringLiteral("Invalid Target")};
    QTest::newRow("ask, cancel") << QStringLiteral("sync-ask") << QStringList{QStringLiteral("Cancel")}
                                 << QString() << QStringList{ask};
    QTest::newRow("ask, other target, cancelled")
        << QStringLiteral("sync-ask") << QStringList{QStringLiteral("Choose Different Target...")}
        << QStringLiteral("cancel") << QStringList{ask};
    // The panel gives the folder that is already the target. The sync then goes ahead without a
    // second question, so the title is expected once.
    QTest::newRow("ask, other target chosen")
        << QStringLiteral("sync-ask") << QStringList{QStringLiteral("Choose Different Target...")}
        << QStringLiteral("target") << QStringList{ask};
    QTest::newRow("ask, update target")
        << QStringLiteral("sync-ask") << QStringList{QStringLiteral("Update Target")} << QString()
        << QStringList{ask};
}

void TestTWBackupManager::quitTimePathsAlwaysLetTheQuitGoOn()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, buttons);
    QFETCH(QString, panelPath);
    QFETCH(QStringList, alertTitles);
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QString target = BackupTest::makeJournalsFolder(m_other->path());
    // Only the sync scenarios that need a target get one. "sync-unset" and the backups match no
    // branch and keep the empty state from init.
    if (scenario == QLatin1String("sync-missing"))
        defaults.setString(m_other->filePath(QStringLiteral("gone/Penloft")), TWDefaultsKeys::syncTarget);
    else if (scenario == QLatin1String("sync-invalid"))
        defaults.setString(BackupTest::makeJournalsFolder(m_dir->filePath(QStringLiteral("same"))),
                           TWDefaultsKeys::syncTarget);
    else if (scenario == QLatin1String("sync-ask"))
        defaults.setString(m_other->filePath(QStringLiteral("Penloft")), TWDefaultsKeys::syncTarget);
    // The other scenarios keep the real rsync, which the sync rows need because their copied files
    // are checked.
    if (scenario == QLatin1String("backup-no-tool"))
        defaults.setString(m_dir->filePath(QStringLiteral("no-rsync")), TWDefaultsKeys::backupToolPath);
    else if (scenario == QLatin1String("backup-fails"))
        useFakeTool(23);

    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    for (const QString& button : buttons)
        alerts.queueButton(button);
    if (panelPath == QLatin1String("cancel"))
        panels.queueCancel();
    else if (panelPath == QLatin1String("target"))
        panels.queuePath(target);
    // Written in the journals folder only, so its presence on the target at the end tells whether
    // a sync really ran.
    QVERIFY(BackupTest::writeFile(BackupTest::entryPath(m_journal->root, kEighteen), "{\\rtf1 at quit}"));

    // Quitting is the first argument of the sync call and the last of the backup call. The second
    // argument of the sync call is true for "sync-ask" alone, the scenario that expects the
    // question before the copy; the others meet an alert about the target instead.
    if (scenario == QLatin1String("backup-nil"))
        m_manager->createBackupAtPath(QString(), true);
    else if (scenario.startsWith(QLatin1String("backup")))
        m_manager->createBackupAtPath(m_dir->filePath(QStringLiteral("Backup")), true);
    else
        m_manager->syncUpdateToTargetQuitting(true, scenario == QLatin1String("sync-ask"));
    QCOMPARE(m_journal->terminates, 0); // never from inside the quit request itself
    // The request to terminate comes from the event loop, after the operation or the last alert,
    // so the test has to wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(m_journal->terminates, 1, 20000);
    QVERIFY(!m_manager->isOperationRunning());
    QStringList shown;
    for (const PlAlertRecord& record : alerts.alerts())
        shown << record.title;
    // Compares titles and order in one go, so an extra alert fails the row as much as a missing
    // one.
    QCOMPARE(shown, alertTitles);
    QCOMPARE(panels.count(), panelPath.isEmpty() ? 0 : 1);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    // Only two rows should have copied: "Update Target", and another target chosen in the panel.
    // "Cancel" among the buttons or a cancelled panel makes this false, and so does every scenario
    // other than "sync-ask".
    const bool synced = scenario == QLatin1String("sync-ask") &&
                        !buttons.contains(QStringLiteral("Cancel")) && panelPath != QLatin1String("cancel");
    QCOMPARE(QFileInfo::exists(BackupTest::entryPath(target, kEighteen)), synced);
    if (panelPath == QLatin1String("target"))
        QCOMPARE(defaults.stringForKey(TWDefaultsKeys::syncTarget), target);
}

// Follows one quit through two backups: the first runs, the quit is put off, the second is queued
// behind it, and the host is told to terminate only after both.
void TestTWBackupManager::quitWaitsForTheRunningOperation()
{
    useFakeTool(0, QStringLiteral("0.3"));
    PlAlertResponder alerts;
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    // False means that nothing is running and the caller can quit by itself. True, as below, means
    // that the manager will call terminateApplication later.
    QVERIFY(!m_manager->terminateWhenIdle());
    m_manager->createBackupAtPath(m_dir->filePath(QStringLiteral("First")));
    QVERIFY(m_manager->terminateWhenIdle());
    // A backup that the quit asks for meanwhile waits for the running one instead of being refused.
    m_manager->createBackupAtPath(m_dir->filePath(QStringLiteral("Second")), true);
    QCOMPARE(alerts.count(), 0);
    QVERIFY(waitForOperation(finished));
    // The first backup has ended, but the quit must still wait, because the queued one starts in
    // its place.
    QCOMPARE(m_journal->terminates, 0);
    QVERIFY(m_manager->isOperationRunning()); // the queued backup
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_journal->terminates, 1, 20000);
    // Two records show that the queued backup was really carried out and not dropped when the
    // first one ended.
    QCOMPARE(BackupTest::recordedRuns(m_log).size(), 2);
}

void TestTWBackupManager::restoreSetsMainPasswordRequiredFromTheBackup_data()
{
    QTest::addColumn<bool>("dongle");
    QTest::newRow("with marker") << true;
    QTest::newRow("without marker") << false;
}

// The default must follow the marker file in the backup, whatever it was before. Restoring a
// backup without the marker has to switch the requirement off, since the journals folder then
// holds no marker either.
void TestTWBackupManager::restoreSetsMainPasswordRequiredFromTheBackup()
{
    QFETCH(bool, dongle);
    const QString backup = BackupTest::makeJournalsFolder(m_dir->filePath(QStringLiteral("Backup")));
    if (dongle)
        QVERIFY(BackupTest::writeFile(backup + QStringLiteral("/.Journal_dongle"), "x"));
    // Set to the opposite of what is expected, so that a restore that leaves the default alone
    // fails in both rows.
    PlUserDefaults::standard().setBool(!dongle, TWDefaultsKeys::mainPasswordRequired);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Restore"));
    QSignalSpy finished(m_manager.get(), &TWBackupManager::operationFinished);
    m_manager->restoreJournalsFromBackupAtPath(backup);
    QVERIFY(waitForOperation(finished));
    QCOMPARE(PlUserDefaults::standard().boolForKey(TWDefaultsKeys::mainPasswordRequired), dongle);
    // The marker is a hidden file, and it must be copied along with the journals for the default
    // and the folder to agree.
    QCOMPARE(QFileInfo::exists(m_journal->root + QStringLiteral("/.Journal_dongle")), dongle);
}

void TestTWBackupManager::restoreConfirmationWithoutBackupDate()
{
    // Made by the test and not by a backup, so no date is recorded for it and the message has to
    // use its placeholders.
    const QString backup = BackupTest::makeJournalsFolder(m_dir->filePath(QStringLiteral("Backup")));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Cancel"));
    m_manager->restoreJournalsFromBackupAtPath(backup);
    QCOMPARE(alerts.last().message,
             QStringLiteral(
                 "Restoring will completely overwrite all your current journals with the contents of the "
                 "backup created on <date unknown> at <time unknown>."));
    // Both the buttons and their order are compared.
    QCOMPARE(alerts.last().buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Restore")}));
    QVERIFY(!m_manager->isOperationRunning());
}

// Walks through the choice of a backup: with none recorded the user is sent to the panel, an empty
// folder is turned down with the offer to choose again, and a valid one leads to the usual
// confirmation.
void TestTWBackupManager::restoreSourceChosenByPanel()
{
    const QString backup = BackupTest::makeJournalsFolder(m_dir->filePath(QStringLiteral("Chosen")));
    const QString notBackup = m_dir->filePath(QStringLiteral("Empty"));
    QVERIFY(QDir().mkpath(notBackup));
    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    alerts.queueButton(QStringLiteral("Choose Backup Source"));
    // Alerts and panels have separate queues. Each is used up in its own order, so the lines here
    // can follow the order in which the user would meet them.
    panels.queuePath(notBackup);
    alerts.queueButton(QStringLiteral("Choose Again"));
    panels.queuePath(backup);
    alerts.queueButton(QStringLiteral("Cancel")); // declines the restore itself
    m_manager->restoreAction();
    // The chain may go on after restoreAction has returned, so the counts are waited for: two
    // panels and three alerts.
    QTRY_COMPARE_WITH_TIMEOUT(panels.count(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 3, 20000);
    QStringList shown;
    for (const PlAlertRecord& record : alerts.alerts())
        shown << record.title;
    QCOMPARE(shown, (QStringList{QStringLiteral("No Valid Backup Exists"), QStringLiteral("Invalid file"),
                                 QStringLiteral("Restore from backup?")}));
    QCOMPARE(panels.panels().at(0).panel.title(), QStringLiteral("Choose backup to restore from"));
    QVERIFY(!m_manager->isOperationRunning());
    // The chosen folder is remembered although the restore itself was declined, so a later restore
    // can offer it without the panel.
    QCOMPARE(PlUserDefaults::standard().stringForKey(TWDefaultsKeys::backupDirectory),
             PlPath::abbreviateWithTilde(backup));
}

void TestTWBackupManager::backupPanelHidesTheJournalsFolder()
{
    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    alerts.queueButton(QStringLiteral("Backup"));
    // The panel is cancelled, since the test only looks at how it was set up.
    panels.queueCancel();
    m_manager->backupAction();
    QTRY_COMPARE_WITH_TIMEOUT(panels.count(), 1, 20000);
    const PlFilePanel panel = panels.panels().constFirst().panel;
    QCOMPARE(panel.prompt(), QStringLiteral("Backup"));
    QCOMPARE(panel.proposedName(), QStringLiteral("Penloft backup"));
    QVERIFY(panel.canCreateDirectories());
    // The filter returns false for a path that the panel should hide: the journals folder is
    // hidden, a sibling of it is shown.
    QVERIFY(!panel.filter()(m_journal->root));
    QVERIFY(panel.filter()(m_dir->filePath(QStringLiteral("Other"))));
    // The same folder is shown when the first argument is "Choose", so the hiding depends on that
    // argument and not on the path alone.
    QVERIFY(TWBackupManager::panelShouldShowFilename(QStringLiteral("Choose"), m_journal->root));
    // Lets anything queued by the cancelled panel run first, so that a backup started late would
    // be noticed.
    QCoreApplication::processEvents();
    QVERIFY(!m_manager->isOperationRunning());
}

PENLOFT_TEST_MAIN(TestTWBackupManager)
#include "tst_twbackupmanager.moc"
