/*
 * Starts the backups, restores, syncs and merges of the journals folder, one at a time. The action
 * methods ask the user and find the folder; the methods that take a path refuse a second
 * operation, an overlapping folder or an unsuitable one, record the operation's state and call
 * startControl, which gives the work to a new TWBackupControl. Its end comes back to
 * backupOperationDidFinish, which updates the defaults, reports a failure, and then runs a waiting
 * start or lets a quit go on. With quitting set, a path that starts nothing must lead to
 * letQuitGoOn, or the quit would be left waiting.
 */
#include "TWBackupManager.h"

#include "PlAlert.h"
#include "PlArchive.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWBackupControl.h"
#include "TWDefaultsKeys.h"
#include "TWJournalFolderNames.h"
#include "TWJournalFolders.h"
#include "TWJournalMarkers.h"
#include "TWKFileManagerUtils.h"
#include "TWPFFolderFinder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>

#include <sys/stat.h>

const QString TWBackupManager::backupSubfolderName = QStringLiteral("Penloft backup");

namespace {

// The user's computers are "computers" here, not "Macs" (docs/linux-texts.md); the phone keeps its
// name.
const QString kDevicesNote = QStringLiteral(
    "\n\nNote: This function is for syncing Penloft installations on separate computers. If you are "
    "attempting to sync or merge computer-based and iPhone-based journals, you need to use the appropriate "
    "setting in the Devices section of Preferences.");

// Tells volumes apart for the sync check. 0 stands for "unknown", as for a path that does not
// exist. stat follows symbolic links, so a link is judged by the volume it points to.
quint64 deviceNumberOfPath(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return quint64(info.st_dev);
}

// Works on the text alone: "/media/disk//old/../Penloft/" becomes "/media/disk/Penloft". Symbolic
// links are not resolved and a relative path stays relative, so refuseOverlappingFolder still has
// to test for a full path.
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(path);
}

} // namespace

TWBackupManager::TWBackupManager(QObject* parent) : QObject(parent), m_fileSystemNumber(deviceNumberOfPath) {}

TWBackupManager::~TWBackupManager()
{
    // The engine waits for a running rsync in its destructor; it is never killed mid-copy.
    delete m_control.data();
}

// Without a journal object this is a null string: refuseOverlappingFolder then has nothing to
// compare with, and TWBackupControl refuses to run because the path is not absolute.
QString TWBackupManager::journalsRoot() const
{
    return m_twJournal ? m_twJournal->pathStart() : QString();
}

QWidget* TWBackupManager::sheetWindow() const
{
    return m_twJournal ? m_twJournal->mainJournalWindow() : nullptr;
}

void TWBackupManager::letQuitGoOn(bool quitting)
{
    // Callers may pass their own flag unchecked: without a quit in progress this does nothing.
    if (!quitting || !m_twJournal)
        return;
    // Asked from the event loop: the quit sequence that called us has answered "later" by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_twJournal)
                m_twJournal->terminateApplication();
        },
        Qt::QueuedConnection);
}

// True tells the caller to hold the quit back: backupOperationDidFinish reads the flag and asks
// for the quit once the operation ends. False means that nothing runs and no flag was set.
bool TWBackupManager::terminateWhenIdle()
{
    if (!isOperationRunning())
        return false;
    m_terminateWhenIdle = true;
    return true;
}

// Returns true when the caller must stop. Callers that pass quitting as false may give an empty
// startLater, since it is kept for a quit alone. There is one slot: a later request replaces the
// one that waits.
bool TWBackupManager::refuseWhileRunning(bool quitting, const std::function<void()>& startLater)
{
    if (!isOperationRunning())
        return false;
    if (quitting) {
        // A quit waits for the running operation and then starts its own.
        m_pendingStart = startLater;
        return true;
    }
    PlAlert::runAlertPanel(
        QStringLiteral("Cannot perform operation"),
        QStringLiteral("Another backup, restore or synchronization is still running. Please wait "
                       "until it has finished and try again."),
        QStringLiteral("OK"));
    return true;
}

// True means refused, with the user already told. Overlap is tested both ways, because rsync runs
// with --delete in all operations but a merge: with the journals in /home/a/Penloft, syncing onto
// /home/a would delete the rest of that folder, and a backup in /home/a/Penloft/copy would be
// copied into itself.
bool TWBackupManager::refuseOverlappingFolder(const QString& path, const QString& title)
{
    const QString root = journalsRoot();
    if (!QDir::isAbsolutePath(path)) {
        PlLog::log(QStringLiteral("TWBackupManager refused a folder that is not a full path:%1").arg(path));
        PlAlert::runAlertPanel(
            title,
            QStringLiteral("\"%1\" is not a full path to a folder. Please choose the folder again.")
                .arg(path),
            QStringLiteral("OK"));
        return true;
    }
    if (root.isEmpty() || !(PlFileUtil::pathIsInside(path, root) || PlFileUtil::pathIsInside(root, path)))
        return false;
    PlLog::log(
        QStringLiteral("TWBackupManager refused a folder that overlaps the journals folder:%1").arg(path));
    PlAlert::runAlertPanel(
        title,
        QStringLiteral("\"%1\" lies inside your Penloft folder or contains it. Backups and sync "
                       "targets must be kept apart from the journals they copy; please choose "
                       "another folder.")
            .arg(path),
        QStringLiteral("OK"));
    return true;
}

// The prompt text decides here: if the "Backup" prompt in backupAction changes and this one does
// not, the filter hides nothing. While they match, entries named TWPFFolderFinder::folderName are
// left out, wherever they lie.
bool TWBackupManager::panelShouldShowFilename(const QString& prompt, const QString& path)
{
    if (prompt != QLatin1String("Backup"))
        return true;
    return QFileInfo(path).fileName() != TWPFFolderFinder::folderName;
}

bool TWBackupManager::checkPathIsValidPenloftFolder(const QString& path, bool forSync, bool matchName) const
{
    if (forSync) {
        // Both numbers must be known for a refusal: 2049 and 2049 mean the same volume and fail,
        // 2065 and 2049 go on, and a 0 on either side leaves the decision to the folder check
        // below.
        const quint64 target = m_fileSystemNumber ? m_fileSystemNumber(path) : 0;
        const quint64 root = m_fileSystemNumber ? m_fileSystemNumber(journalsRoot()) : 0;
        if (target != 0 && target == root)
            return false; // a sync target lies on another volume, computer or partition
    }
    // Sync targets are checked with matchName true, backups with false, as a backup may bear a
    // name such as "Penloft backup".
    return TWPFFolderFinder::isPenloftFolderAtPath(path, matchName);
}

void TWBackupManager::startControl(const QString& source, const QString& destination, int type)
{
    // Made without a parent, so this class has to delete it: backupOperationDidFinish does so
    // after the report, the destructor if the operation is still under way.
    auto* control = new TWBackupControl(source, destination, this);
    if (m_progressDelayMs >= 0)
        control->setProgressDelay(m_progressDelayMs);
    // Stored before the start, because backupOperationDidFinish recognises the current operation
    // by this pointer and the destructor deletes through it.
    m_control = control;
    switch (type) {
    case TWBackupControl::Backup:
        control->doBackup();
        break;
    case TWBackupControl::Restore:
        control->doRestore();
        break;
    case TWBackupControl::Merge:
        control->doSyncMerge();
        break;
    default:
        control->doSyncOfType(type);
        break;
    }
}

// ---- Backup

void TWBackupManager::backupAction()
{
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Make backup?"), QStringLiteral("Making a backup will overwrite any existing backup."),
        QStringLiteral("Cancel"), QStringLiteral("Backup"));
    if (answer != PlAlert::AlternateReturn)
        return;
    const QString stored = PlUserDefaults::standard().stringForKey(TWDefaultsKeys::backupDirectory);
    if (!stored.isEmpty()) {
        // The setting is stored with "~" for the home folder, so it is expanded before use.
        createBackupAtPath(PlPath::expandTilde(stored));
        return;
    }
    PlFilePanel panel(PlFilePanel::Kind::Save);
    panel.setCanCreateDirectories(true);
    // The name of an existing folder chooses it: an older backup is brought up to date, a folder of
    // other files gets a backup folder of its own inside. Neither replaces anything the user was
    // not told of ("Making a backup will overwrite any existing backup."), so the panel does not ask.
    panel.setCanChooseDirectories(true);
    panel.setAsksToReplace(false);
    panel.setPrompt(QStringLiteral("Backup"));
    panel.setProposedName(backupSubfolderName);
    const QString prompt = panel.prompt();
    panel.setFilter([prompt](const QString& path) { return panelShouldShowFilename(prompt, path); });
    QPointer<TWBackupManager> self(this);
    panel.beginSheetModalForWindow(sheetWindow(), [self](int code, const QString& path) {
        if (self && code == PlFilePanel::OKButton)
            self->createBackupAtPath(path);
    });
}

QString TWBackupManager::freeBackupSubfolder(const QString& folder)
{
    const auto taken = [](const QString& path) {
        // A broken symbolic link does not "exist" for QFileInfo, but its name is in use, so it
        // counts as taken.
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString path = QDir(folder).filePath(backupSubfolderName);
    // With "Penloft backup" and "Penloft backup 2" present, the loop stops at index 3 and gives
    // "Penloft backup 3". Nothing is created yet.
    for (int index = 2; taken(path); ++index)
        path = QDir(folder).filePath(QStringLiteral("%1 %2").arg(backupSubfolderName).arg(index));
    return path;
}

// Turns the chosen path into the folder to write to, and makes that folder if needed. A path that
// is not there, an empty folder or an existing Penloft folder is taken as it is; /media/disk with
// photos in it gives "/media/disk/Penloft backup". An empty result means failure, with the reason
// in *error, which must not be null.
QString TWBackupManager::backupDestinationForPath(const QString& path, QString* error) const
{
    const QFileInfo info(path);
    QString destination = path;
    if (info.exists() && !info.isDir()) {
        *error = QStringLiteral("\"%1\" is a file, not a folder. Please choose a folder for your backup.")
                     .arg(path);
        return {};
    }
    if (info.isDir() && !PlFileUtil::sortedEntryNames(path).isEmpty() &&
        !TWPFFolderFinder::isPenloftFolderAtPath(path, false)) {
        // rsync's --delete would remove everything in the folder that the journals folder lacks:
        // an ordinary folder with other files gets a subfolder of its own instead.
        destination = freeBackupSubfolder(path);
    }
    // A folder made here holds a copy of the journals and is the user's alone, as the journals
    // folder is (rsync runs without -p, so nothing carries that mode over). A folder that is
    // there already keeps its own mode.
    if (QFileInfo(destination).isDir()) {
        TWJournalFolders::logWhenOthersCanRead(destination, QStringLiteral("backup folder"));
    } else if (!TWJournalFolders::createPrivateFolder(destination)) {
        *error = QStringLiteral("The backup folder \"%1\" could not be created.").arg(destination);
        return {};
    }
    return destination;
}

// A request stored for later runs this method again with quitting true, so its checks are made
// against the folders as they are then.
void TWBackupManager::createBackupAtPath(const QString& path, bool quitting)
{
    // Checked before anything is set: a refused request must not change the running operation's state.
    if (refuseWhileRunning(quitting, [this, path] { createBackupAtPath(path, true); }))
        return;
    m_quitAfterOperation = quitting;
    m_backupOpType = TWBackupControl::Backup;
    const QString title = QStringLiteral("Could not create backup");
    if (path.isEmpty()) {
        PlAlert::runAlertPanel(
            title,
            QStringLiteral("You have not created a backup folder. To create a backup folder, use "
                           "the Storage section of Preferences."),
            QStringLiteral("OK"));
        letQuitGoOn(quitting);
        return;
    }
    const QString folder = cleanAbsolute(path);
    // Tested on the chosen folder, before backupDestinationForPath may pick or create a subfolder,
    // so a refused choice leaves nothing on the disk.
    if (refuseOverlappingFolder(folder, title)) {
        letQuitGoOn(quitting);
        return;
    }
    QString error;
    const QString destination = backupDestinationForPath(folder, &error);
    if (destination.isEmpty()) {
        PlLog::log(QStringLiteral("-[TWBackupManager createBackupAtPath:] %1").arg(error));
        PlAlert::runAlertPanel(title, error, QStringLiteral("OK"));
        letQuitGoOn(quitting);
        return;
    }
    // Kept for the end: the folder used, not the one chosen, is stored after a success. A user who
    // chose /media/disk gets "/media/disk/Penloft backup" stored, so the next backup updates it
    // rather than making "Penloft backup 2".
    m_backupDestination = destination;
    // The date is that of the start, because a file changed while the copy runs may be missing
    // from it.
    m_backupStartTime = QDateTime::currentDateTimeUtc();
    startControl(journalsRoot(), destination, TWBackupControl::Backup);
}

// ---- Restore

void TWBackupManager::restoreAction()
{
    // The type belongs to the running operation, if there is one, and must not change under it.
    if (!isOperationRunning())
        m_backupOpType = TWBackupControl::Restore;
    const QString stored = PlUserDefaults::standard().stringForKey(TWDefaultsKeys::backupDirectory);
    const QString path = stored.isEmpty() ? QString() : PlPath::expandTilde(stored);
    if (!path.isEmpty() && QFileInfo::exists(path) && checkPathIsValidPenloftFolder(path, false, false)) {
        restoreJournalsFromBackupAtPath(path);
        return;
    }
    const int answer = PlAlert::runCriticalAlertPanel(
        QStringLiteral("No Valid Backup Exists"),
        QStringLiteral(
            "Your backup cannot be found or is not a valid Penloft backup.\nIf your backup is on a "
            "separate disk or device, please ensure that it is mounted. Or choose a valid backup source to "
            "restore from."),
        QStringLiteral("Choose Backup Source"), QStringLiteral("Cancel"));
    if (answer == PlAlert::DefaultReturn)
        chooseBackupToRestoreFrom();
}

void TWBackupManager::chooseBackupToRestoreFrom()
{
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setCanChooseDirectories(true);
    panel.setCanChooseFiles(true);
    panel.setCanCreateDirectories(false);
    panel.setPrompt(QStringLiteral("Choose"));
    panel.setTitle(QStringLiteral("Choose backup to restore from"));
    QPointer<TWBackupManager> self(this);
    panel.beginSheetModalForWindow(sheetWindow(), [self](int code, const QString& path) {
        if (!self || code != PlFilePanel::OKButton)
            return;
        if (self->checkPathIsValidPenloftFolder(path, false, false)) {
            // The restore's own question and checks follow in this call. The path is stored when
            // it returns, which is before the copy has ended, and also when the user cancelled.
            self->restoreJournalsFromBackupAtPath(path);
            PlUserDefaults::standard().setString(PlPath::abbreviateWithTilde(path),
                                                 TWDefaultsKeys::backupDirectory);
            return;
        }
        const int answer =
            PlAlert::runAlertPanel(QStringLiteral("Invalid file"),
                                   QStringLiteral("\"%1\" is not a valid Penloft backup file.").arg(path),
                                   QStringLiteral("Choose Again"), QStringLiteral("Cancel"));
        if (answer == PlAlert::DefaultReturn)
            self->chooseBackupToRestoreFrom();
    });
}

// Asks before overwriting the journals. The date comes from the defaults, where a successful
// backup writes it and a failed one removes it, not from the folder at path; without a readable
// date the two placeholders are shown.
void TWBackupManager::restoreJournalsFromBackupAtPath(const QString& path)
{
    QString dateText = QStringLiteral("<date unknown>");
    QString timeText = QStringLiteral("<time unknown>");
    const QByteArray archived = PlUserDefaults::standard().dataForKey(TWDefaultsKeys::backupDate);
    if (!archived.isEmpty()) {
        const std::optional<QVariant> value = PlArchive::unarchive(archived);
        if (value && value->canConvert<QDateTime>() && value->toDateTime().isValid()) {
            const QDateTime local = value->toDateTime().toLocalTime();
            dateText = QLocale().toString(local.date(), QLocale::LongFormat);
            timeText = QLocale().toString(local.time(), QLocale::ShortFormat);
        }
    }
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Restore from backup?"),
        QStringLiteral(
            "Restoring will completely overwrite all your current journals with the contents of the backup "
            "created on %1 at %2.")
            .arg(dateText, timeText),
        QStringLiteral("Cancel"), QStringLiteral("Restore"));
    if (answer != PlAlert::AlternateReturn)
        return;
    // An operation may have begun while the question was open, so this is tested here, before the
    // state below changes.
    if (refuseWhileRunning(false, {}))
        return;
    m_backupOpType = TWBackupControl::Restore;
    const QString source = cleanAbsolute(path);
    if (refuseOverlappingFolder(source, QStringLiteral("Invalid Backup Source")))
        return;
    // Read from the backup now and kept until the end: backupOperationDidFinish writes it to
    // mainPasswordRequired if the restore succeeded.
    m_restoreSourceHasDongle = TWJournalMarkers::markerExists(source, TWJournalFolderNames::dongleMarker);
    startControl(source, journalsRoot(), TWBackupControl::Restore);
}

// ---- Synchronisation

void TWBackupManager::syncUpdateFromTarget()
{
    // Used as stored: syncChooseTargetQuitting saves the path without abbreviating it, so no "~"
    // needs expanding here.
    const QString target = PlUserDefaults::standard().stringForKey(TWDefaultsKeys::syncTarget);
    if (target.isEmpty()) {
        if (runNoTargetWarning() == PlAlert::DefaultReturn)
            syncChooseTarget();
        return;
    }
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Synchronize Journals?"),
        QStringLiteral(
            "This action will replace the contents of the journals on this computer with the contents of "
            "the journals on the target computer.\n\nPath to target:\n%1")
                .arg(target) +
            kDevicesNote,
        QStringLiteral("Cancel"), QStringLiteral("Choose Different Target..."),
        QStringLiteral("Update From Target"));
    if (answer == PlAlert::AlternateReturn)
        syncChooseTarget();
    else if (answer == PlAlert::OtherReturn)
        syncFromTargetAtPath(target);
}

void TWBackupManager::syncFromTargetAtPath(const QString& path)
{
    // Comes before the two assignments, which would otherwise change whether the running operation
    // ends in a quit.
    if (refuseWhileRunning(false, {}))
        return;
    m_quitAfterOperation = false;
    m_backupOpType = TWBackupControl::SyncFromTarget;
    if (!targetChecksPass(path, QStringLiteral("syncFromTargetAtPath:"), false))
        return;
    // The target is the source here: with --delete, a journal file that is missing on the target
    // is removed from this computer.
    startControl(cleanAbsolute(path), journalsRoot(), TWBackupControl::SyncFromTarget);
}

void TWBackupManager::syncUpdateToTarget()
{
    syncUpdateToTargetQuitting(false, true);
}

// With quitting set, Cancel in either question still has to let the quit go on: the user turned
// down the sync, not the quit. askPermission false goes straight to the sync when a target is
// stored; without one, the user is asked in any case.
void TWBackupManager::syncUpdateToTargetQuitting(bool quitting, bool askPermission)
{
    const QString target = PlUserDefaults::standard().stringForKey(TWDefaultsKeys::syncTarget);
    if (target.isEmpty()) {
        if (runNoTargetWarning() == PlAlert::DefaultReturn)
            syncChooseTargetQuitting(quitting);
        else
            letQuitGoOn(quitting);
        return;
    }
    if (!askPermission) {
        syncToTargetAtPath(target, quitting);
        return;
    }
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Synchronize Journals?"),
        QStringLiteral(
            "This action will replace the contents of the journals on the target computer with the "
            "contents of the journals on this computer.\n\nPath to target:\n%1")
                .arg(target) +
            kDevicesNote,
        QStringLiteral("Cancel"), QStringLiteral("Choose Different Target..."),
        QStringLiteral("Update Target"));
    if (answer == PlAlert::AlternateReturn)
        syncChooseTargetQuitting(quitting);
    else if (answer == PlAlert::OtherReturn)
        syncToTargetAtPath(target, quitting);
    else
        letQuitGoOn(quitting);
}

void TWBackupManager::syncToTargetAtPath(const QString& path, bool quitting)
{
    if (refuseWhileRunning(quitting, [this, path] { syncToTargetAtPath(path, true); }))
        return;
    m_quitAfterOperation = quitting;
    m_backupOpType = TWBackupControl::SyncToTarget;
    // A failed check has already told the user and taken care of a waiting quit, so a plain return
    // is enough.
    if (!targetChecksPass(path, QStringLiteral("syncToTargetAtPath:"), quitting))
        return;
    startControl(journalsRoot(), cleanAbsolute(path), TWBackupControl::SyncToTarget);
}

void TWBackupManager::syncMerge()
{
    const QString target = PlUserDefaults::standard().stringForKey(TWDefaultsKeys::syncTarget);
    if (target.isEmpty()) {
        if (runNoTargetWarning() == PlAlert::DefaultReturn)
            syncChooseTarget();
        return;
    }
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Merge Journals?"),
        QStringLiteral(
            "This action will merge the contents of the journals on the target computer with the contents "
            "of the journals on this computer. Where duplicate files exist, the older file will be "
            "replaced by the newer one.\n\nPath to target:\n%1\n\nNote: This function is for syncing "
            "Penloft installations on separate computers. If you are attempting to merge computer-based and "
            "iPhone-based journals, you need to use the appropriate setting in the Devices section of "
            "Preferences.")
            .arg(target),
        QStringLiteral("Cancel"), QStringLiteral("Choose Different Target..."),
        QStringLiteral("Merge Journals"));
    if (answer == PlAlert::AlternateReturn)
        syncChooseTarget();
    else if (answer == PlAlert::OtherReturn)
        mergeWithTargetAtPath(target);
}

void TWBackupManager::mergeWithTargetAtPath(const QString& path)
{
    if (refuseWhileRunning(false, {}))
        return;
    m_quitAfterOperation = false;
    m_backupOpType = TWBackupControl::Merge;
    if (!targetChecksPass(path, QStringLiteral("mergeWithTargetAtPath:"), false))
        return;
    // The journals are given as the source, yet the engine's first merge pass runs from
    // destination to source, so the target's newer files come in before this computer's go out.
    startControl(journalsRoot(), cleanAbsolute(path), TWBackupControl::Merge);
}

// The order sets the message the user sees: a target that is not mounted is reported as not found,
// and not as invalid.
bool TWBackupManager::targetChecksPass(const QString& path, const QString& caller, bool quitting)
{
    if (!TWKFileManagerUtils::directoryExistsAtPath(path)) {
        PlLog::log(QStringLiteral("-[TWBackupManager %1] path not found:%2").arg(caller, path));
        // Takes the quit along because it may lead to a new choice of target; calling letQuitGoOn
        // here as well would end the application under that panel.
        runTargetNotFoundWarning(quitting);
        return false;
    }
    const QString target = cleanAbsolute(path);
    if (refuseOverlappingFolder(target, QStringLiteral("Invalid Target"))) {
        letQuitGoOn(quitting);
        return false;
    }
    if (!checkPathIsValidPenloftFolder(target, true, true)) {
        PlLog::log(QStringLiteral("-[TWBackupManager %1] invalid target:%2").arg(caller, path));
        runInvalidTargetWarning();
        letQuitGoOn(quitting);
        return false;
    }
    return true;
}

void TWBackupManager::syncChooseTarget()
{
    syncChooseTargetQuitting(false);
}

// The panel's answer arrives in the callback, which therefore carries quitting along. Cancel and
// an invalid choice let the quit go on and leave the stored target unchanged.
void TWBackupManager::syncChooseTargetQuitting(bool quitting)
{
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setCanChooseDirectories(true);
    panel.setCanChooseFiles(true);
    panel.setCanCreateDirectories(false);
    panel.setPrompt(QStringLiteral("Choose"));
    panel.setTitle(QStringLiteral("Choose target"));
    QPointer<TWBackupManager> self(this);
    panel.beginSheetModalForWindow(sheetWindow(), [self, quitting](int code, const QString& path) {
        if (!self)
            return;
        if (code != PlFilePanel::OKButton) {
            self->letQuitGoOn(quitting);
            return;
        }
        if (!self->checkPathIsValidPenloftFolder(path, true, true)) {
            self->runInvalidTargetWarning();
            self->letQuitGoOn(quitting);
            return;
        }
        PlUserDefaults::standard().setString(path, TWDefaultsKeys::syncTarget);
        if (quitting) {
            // The quit was on its way to a sync: the newly chosen target gets it, then the quit goes on.
            self->syncToTargetAtPath(path, true);
            return;
        }
        const int answer = PlAlert::runAlertPanel(
            QStringLiteral("Sync Target Recorded"),
            QStringLiteral(
                "Your synchronization target has been recorded. You can use it to sync with your journals "
                "on this computer at any time."),
            QStringLiteral("Not Now"), QStringLiteral("Update From Target..."),
            QStringLiteral("Update Target..."));
        if (answer == PlAlert::AlternateReturn)
            self->syncUpdateFromTarget();
        else if (answer == PlAlert::OtherReturn)
            self->syncUpdateToTarget();
    });
}

// ---- End of an operation

void TWBackupManager::backupOperationDidFinish(TWBackupControl* control)
{
    if (!control)
        return;
    const int type = control->operationType();
    const bool succeeded = control->succeeded();
    if (control == m_control)
        m_control = nullptr;
    // Not a plain delete: the engine's finishOperation is still on the call stack. The object
    // lasts until control is back in the event loop, so runFailureAlert can still read it below.
    control->deleteLater();

    PlUserDefaults& defaults = PlUserDefaults::standard();
    if (type == TWBackupControl::Backup) {
        if (succeeded) {
            // Written on success alone, so a failed backup leaves the previous folder setting in
            // place.
            defaults.setString(PlPath::abbreviateWithTilde(m_backupDestination),
                               TWDefaultsKeys::backupDirectory);
            defaults.setObject(PlArchive::archivedData(QVariant(m_backupStartTime)),
                               TWDefaultsKeys::backupDate);
        } else {
            // A half-written copy is never offered as a dated backup.
            defaults.removeObjectForKey(TWDefaultsKeys::backupDate);
        }
    }
    if (type == TWBackupControl::Restore && succeeded)
        defaults.setBool(m_restoreSourceHasDongle, TWDefaultsKeys::mainPasswordRequired);
    // The engine shows its own alert when rsync is missing or cannot start; other failures are
    // told here.
    if (!succeeded && !control->failureAlertShown())
        runFailureAlert(*control);

    // These three types write to the journals folder. The journal object is told after a failure
    // too, because a copy that broke off may already have changed files there.
    if ((type == TWBackupControl::Restore || type == TWBackupControl::SyncFromTarget ||
         type == TWBackupControl::Merge) &&
        m_twJournal)
        m_twJournal->backupOperationDidFinish();
    emit operationFinished(type, succeeded);

    // Read before start() below, which sets m_quitAfterOperation anew for its own operation.
    const bool quit = m_quitAfterOperation || m_terminateWhenIdle;
    m_terminateWhenIdle = false;
    if (m_pendingStart) {
        // An operation that a quit asked for while this one ran starts now; its end lets the quit go on.
        auto start = std::move(m_pendingStart);
        // Emptied before the call, because start() goes through refuseWhileRunning again and could
        // store a new request, which a later reset would lose.
        m_pendingStart = nullptr;
        start();
        return;
    }
    if (quit)
        letQuitGoOn(true);
}

void TWBackupManager::runFailureAlert(const TWBackupControl& control)
{
    QString title;
    switch (control.operationType()) {
    case TWBackupControl::Backup:
        title = QStringLiteral("Backup Failed");
        break;
    case TWBackupControl::Restore:
        title = QStringLiteral("Restore Failed");
        break;
    case TWBackupControl::Merge:
        title = QStringLiteral("Merge Failed");
        break;
    default:
        title = QStringLiteral("Synchronization Failed");
        break;
    }
    // The description lands between two other sentences, so one that reaches this alert has to be
    // a whole sentence with its own full stop.
    PlAlert::runAlertPanel(
        title,
        QStringLiteral("The operation did not complete. %1 Please check that both folders are "
                       "available and writable, and try again.")
            .arg(control.failureDescription()),
        QStringLiteral("OK"));
}

// ---- Warnings

void TWBackupManager::runInvalidTargetWarning()
{
    PlAlert::runAlertPanel(
        QStringLiteral("Invalid Target"),
        QStringLiteral(
            "The chosen item is not a valid sync target. Your target should be the package called "
            "\"Penloft\" containing your journals, and should be on a separate computer, device or "
            "partition from the one you are currently working on.") +
            kDevicesNote,
        QStringLiteral("OK"));
}

void TWBackupManager::runInvalidBackupWarning()
{
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Invalid Backup Source"),
        QStringLiteral(
            "The chosen item is not a valid Penloft backup. Your backup should be a package or folder "
            "containing your journals."),
        QStringLiteral("Choose Again"), QStringLiteral("Cancel"));
    if (answer == PlAlert::DefaultReturn)
        chooseBackupToRestoreFrom();
}

// Returns the button and leaves the next step to the caller, since a caller with a quit waiting
// must react to Cancel and others need not.
int TWBackupManager::runNoTargetWarning()
{
    return PlAlert::runAlertPanel(
        QStringLiteral("No Sync Target"),
        QStringLiteral("You have not chosen a target to sync with. Please choose a target and try again.") +
            kDevicesNote,
        QStringLiteral("Choose Target..."), QStringLiteral("Cancel"));
}

// Unlike runInvalidTargetWarning this settles the quit itself: "Choose Target..." hands it on to
// the panel, and Cancel lets it go on.
void TWBackupManager::runTargetNotFoundWarning(bool quitting)
{
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Cannot Find Target"),
        QStringLiteral(
            "The sync target cannot be found. Please ensure that the target computer or device is mounted "
            "correctly and that its file system is accessible. If it is, then ensure that the target "
            "folder has not been moved. If it has, click Choose Target to locate it.") +
            kDevicesNote,
        QStringLiteral("Choose Target..."), QStringLiteral("Cancel"));
    if (answer == PlAlert::DefaultReturn)
        syncChooseTargetQuitting(quitting);
    else
        letQuitGoOn(quitting);
}
