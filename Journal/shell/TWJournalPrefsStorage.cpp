// The storage pane of the preferences: moving the journals folder and choosing the backup folder.
// Both move real folders when their sheet ends. No move may cost a file: nothing at the chosen
// place is replaced, the defaults change only once the folder stands whole at its new place, and
// nothing moves while rsync runs (it would delete or miss files).
#include "TWJournalPrefs.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWBackupControl.h"
#include "TWBackupManager.h"
#include "TWDefaultsKeys.h"
#include "TWJournal.h"
#include "TWJournalFolders.h"
#include "TWPFFolderFinder.h"
#include "TWProgressReporter.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>

#include <memory>

namespace {

using PlFileUtil::itemExists;
using PlFileUtil::removeItem;

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

void runOperationFailedAlert(const QString& message)
{
    PlAlert::runAlertPanel(QStringLiteral("Operation Failed"), message, QStringLiteral("OK"));
}

const QString kJournalsFolderNotMoved = QStringLiteral(
    "Could not move your journal folder. You may not have write permission for the selected directory.");
const QString kBackupFolderNotMoved = QStringLiteral(
    "Could not move your backup folder. You may not have write permission for the chosen directory.");

// Shows the progress of a move between file systems (a rename within one shows none).
class MoveProgress
{
public:
    explicit MoveProgress(const QString& task) : m_task(task) {}
    ~MoveProgress()
    {
        if (m_report)
            m_report->finishAndClose();
    }
    MoveProgress(const MoveProgress&) = delete;
    MoveProgress& operator=(const MoveProgress&) = delete;

    void operator()(qint64 done, qint64 total)
    {
        if (!m_report) {
            m_report = TWProgressReporter::create(double(total), m_task, false);
            m_report->setUpWindow();
        }
        m_report->updateProgressBarWithNewValue(double(done));
    }

private:
    QString m_task;
    std::unique_ptr<TWProgressReporter> m_report;
};

// Folder paths written to the defaults and to their file at once, or not at all: what the keys
// held comes back when the file cannot be written.
class StoredPaths
{
public:
    explicit StoredPaths(const QStringList& keys)
    {
        for (const QString& key : keys)
            m_before.insert(key, defaults().objectForKey(key));
    }
    void set(const QString& key, const QString& path)
    {
        defaults().setString(PlPath::abbreviateWithTilde(path), key);
    }
    bool store() const
    {
        if (defaults().synchronize())
            return true;
        for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
            defaults().setObject(it.value(), it.key());
        return false;
    }

private:
    QVariantMap m_before;
};

// ---- The record of a folder move in progress
// A move ended part-way (the process killed) leaves hidden folders beside the old and the new
// place: the copy being made, the source set aside, the older backup set aside. The record names
// them and says how far the move came; it is written before anything moves and removed when the
// move has ended, and the next launch finishes or undoes the move from it.
const QString kRecordKind = QStringLiteral("kind");
const QString kRecordFrom = QStringLiteral("from");
const QString kRecordTo = QStringLiteral("to");
const QString kRecordStaging = QStringLiteral("staging");
const QString kRecordAside = QStringLiteral("aside");
const QString kRecordSetAside = QStringLiteral("setAside");
const QString kRecordSetAsideOf = QStringLiteral("setAsideOf");
const QString kRecordStep = QStringLiteral("step");
const QString kKindJournals = QStringLiteral("journals");
const QString kKindBackup = QStringLiteral("backup");
const QString kStepSettingAside = QStringLiteral("setting aside");
const QString kStepMoving = QStringLiteral("moving");

QString moveRecordPath()
{
    return QFileInfo(PlUserDefaults::standard().storePath())
        .dir()
        .filePath(QStringLiteral("folder-move.plist"));
}

bool writeMoveRecord(const QVariantMap& record)
{
    QString error;
    QDir().mkpath(QFileInfo(moveRecordPath()).path());
    if (PlPropertyList::writeFile(moveRecordPath(), record, PlPropertyList::Format::Xml, &error))
        return true;
    PlLog::log(QStringLiteral("TWJournalPrefs could not record the folder move: %1").arg(error));
    return false;
}

void removeMoveRecord()
{
    if (!QFile::remove(moveRecordPath()) && itemExists(moveRecordPath()))
        PlLog::log(QStringLiteral("TWJournalPrefs could not remove %1").arg(moveRecordPath()));
}

// A hidden folder set aside goes back, or, when its place is taken, stays beside it under a
// name the user can see.
void putBack(const QString& aside, const QString& place)
{
    QString target = place;
    for (int number = 1; itemExists(target); ++number)
        target = number == 1 ? place + QStringLiteral(" (older backup)")
                             : place + QStringLiteral(" (older backup %1)").arg(number);
    QString error;
    if (PlFileUtil::renameWithoutReplacing(aside, target, &error))
        PlLog::log(QStringLiteral("TWJournalPrefs put %1, set aside by a move that did not end, at %2")
                       .arg(aside, target));
    else
        PlLog::log(
            QStringLiteral("TWJournalPrefs could not put %1 back at %2: %3").arg(aside, target, error));
}

// The question the save panel would ask before replacing a folder, asked once the choice of move
// is known: a new backup replaces nothing, so the panel itself does not ask.
bool userAgreesToReplace(const QString& folder)
{
    const QFileInfo info(folder);
    PlAlert alert(QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(info.fileName()),
                  QStringLiteral("A folder with the same name already exists in \"%1\" and holds Penloft "
                                 "journals. Replacing it will delete its current contents once your backup "
                                 "has been moved there.")
                      .arg(info.path()),
                  {QStringLiteral("Cancel"), QStringLiteral("Replace")}, PlAlert::Style::Warning);
    return alert.runModal() == PlAlert::SecondButtonReturn;
}

} // namespace

bool TWJournalPrefs::refuseWhileBackupRuns() const
{
    const TWBackupManager* manager = m_twJournal ? m_twJournal->backupManager() : nullptr;
    if (!manager || !manager->isOperationRunning())
        return false;
    PlAlert::runAlertPanel(
        QStringLiteral("Cannot perform operation"),
        QStringLiteral("Another backup, restore or synchronization is still running. Please "
                       "wait until it has finished and try again."),
        QStringLiteral("OK"));
    return true;
}

void TWJournalPrefs::reportLeftover(const QString& movedTo, const QString& leftover,
                                    const QString& what) const
{
    PlLog::log(
        QStringLiteral("TWJournalPrefs could not remove %1 after moving it to %2").arg(leftover, movedTo));
    PlAlert(QStringLiteral("Old Folder Not Removed"),
            QStringLiteral("Your %1 is now in \"%2\", but Penloft could not remove what was left of it at "
                           "\"%3\". You can delete that folder yourself.")
                .arg(what, movedTo, leftover),
            {QStringLiteral("OK")}, PlAlert::Style::Warning)
        .runModal();
}

// ---------------------------------------------------------------------------------------------
// The journals folder

void TWJournalPrefs::changeFileDirectory()
{
    if (refuseWhileBackupRuns())
        return;
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setCanChooseDirectories(true);
    panel.setCanChooseFiles(false);
    panel.setCanCreateDirectories(true);
    panel.setPrompt(QStringLiteral("Choose"));
    panel.setDirectory(QFileInfo(m_fileDirectory).path());
    QPointer<TWJournalPrefs> self(this);
    panel.beginSheetModalForWindow(m_window, [self](int returnCode, const QString& path) {
        if (self)
            self->didEndDirectorySheet(returnCode, path);
    });
}

void TWJournalPrefs::didEndDirectorySheet(int returnCode, const QString& path)
{
    if (returnCode == PlFilePanel::OKButton && !path.isEmpty())
        moveJournalsFolder(QDir::cleanPath(path));
}

void TWJournalPrefs::moveJournalsFolder(const QString& chosenFolder)
{
    if (refuseWhileBackupRuns())
        return;
    const QString oldRoot = m_fileDirectory;
    const QString newRoot = QDir(chosenFolder).filePath(TWPFFolderFinder::folderName);
    // Into the folder itself or below it the move could never end; onto a "Penloft" that is there
    // already it would replace the user's folder. Both are refused before anything is copied.
    if (oldRoot.isEmpty() || PlFileUtil::pathIsInside(chosenFolder, oldRoot) || itemExists(newRoot)) {
        PlLog::log(QStringLiteral("TWJournalPrefs refused to move the journals folder to %1").arg(newRoot));
        runOperationFailedAlert(kJournalsFolderNotMoved);
        return;
    }
    // The library is read again from the new place, which takes the shown entry off the editor:
    // what the user typed is saved (or left, as the user says) before anything moves.
    if (m_twJournal && !m_twJournal->checkAndSaveIfNeeded())
        return;
    const QString oldJournal = m_twJournal ? m_twJournal->pathToJournal() : QString();
    const QString newJournal =
        oldJournal.isEmpty() ? QString() : QDir(newRoot).filePath(PlFileUtil::lastPathComponent(oldJournal));

    PlFileUtil::MoveOptions options;
    options.stagingPath = PlFileUtil::hiddenSiblingPath(newRoot, QStringLiteral("moving"));
    options.asidePath = PlFileUtil::hiddenSiblingPath(oldRoot, QStringLiteral("moved"));
    if (!writeMoveRecord({{kRecordKind, kKindJournals},
                          {kRecordFrom, oldRoot},
                          {kRecordTo, newRoot},
                          {kRecordStaging, options.stagingPath},
                          {kRecordAside, options.asidePath},
                          {kRecordStep, kStepMoving}})) {
        runOperationFailedAlert(kJournalsFolderNotMoved);
        return;
    }
    PlFileUtil::MoveResult result;
    {
        MoveProgress progress(QStringLiteral("Moving your journals folder..."));
        options.progress = [&progress](qint64 done, qint64 total) { progress(done, total); };
        // Recorded once the new folder is whole, before the old one goes: a launch must find
        // the folder the settings name, so a record that cannot be written undoes the move.
        options.placed = [&newRoot, &newJournal] {
            StoredPaths record({TWDefaultsKeys::saveDirectory, TWDefaultsKeys::saveDirectoryLastJournal});
            record.set(TWDefaultsKeys::saveDirectory, newRoot);
            if (!newJournal.isEmpty())
                record.set(TWDefaultsKeys::saveDirectoryLastJournal, newJournal);
            return record.store();
        };
        result = PlFileUtil::moveFolder(oldRoot, newRoot, options);
    }
    removeMoveRecord();
    if (!result.moved) {
        PlLog::log(
            QStringLiteral("TWJournalPrefs could not move %1 to %2: %3").arg(oldRoot, newRoot, result.error));
        runOperationFailedAlert(kJournalsFolderNotMoved);
        return;
    }
    m_fileDirectory = newRoot;
    showFolder(m_fileDirectoryDisplay, newRoot);
    // Every live entry of every journal follows its folder before anything can save it again.
    for (const QString& journal : TWJournalFolders::journalFolderPaths(newRoot)) {
        const QString oldPath = QDir(oldRoot).filePath(PlFileUtil::lastPathComponent(journal));
        PlNotificationCenter::defaultCenter().post(
            PFEntry::pathToJournalDidChangeNotification, this,
            {{PFEntry::pathToJournalKey, journal}, {PFEntry::oldPathToJournalKey, oldPath}});
    }
    if (m_twJournal) {
        m_twJournal->setPathStart(newRoot); // which reloads the library from the new place
        if (!newJournal.isEmpty())
            m_twJournal->setPathToJournal(newJournal);
    }
    if (!result.leftover.isEmpty())
        reportLeftover(newRoot, result.leftover, QStringLiteral("journals folder"));
}

// ---------------------------------------------------------------------------------------------
// The backup folder

QString TWJournalPrefs::panelUserEnteredFilename(const QString& prompt, const QString& name)
{
    if (prompt != QLatin1String("Backup"))
        return name;
    // The extension goes; a name that would be left with dots only ("..." or "..old") stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString cut = dot > 0 ? name.left(dot) : name;
    return cut.count(QLatin1Char('.')) == cut.size() ? name : cut;
}

void TWJournalPrefs::changeBackupDirectory()
{
    if (refuseWhileBackupRuns())
        return;
    if (!m_backupAccessory) {
        loadAccessory(QStringLiteral("BackupAccessory"), [this](QWidget* root) {
            m_backupAccessory = root;
            m_emptyOrBackupRadio =
                PlWindowDescriptionLoader::outlet<QWidget>(root, QStringLiteral("emptyOrBackupRadio"));
        });
    }
    if (!m_backupAccessory || !m_emptyOrBackupRadio)
        return;
    const bool hasBackup = !defaults().stringForKey(TWDefaultsKeys::backupDirectory).isEmpty();
    if (QAbstractButton* move = cellWithTag(m_emptyOrBackupRadio, 0))
        move->setEnabled(hasBackup);
    selectCellWithTag(m_emptyOrBackupRadio, hasBackup ? 0 : 1);

    PlFilePanel panel(PlFilePanel::Kind::Save);
    panel.setPrompt(QStringLiteral("Backup"));
    panel.setCanCreateDirectories(true);
    // The backup folder itself, or an older backup to move onto, is chosen by its name.
    panel.setCanChooseDirectories(true);
    panel.setAccessoryView(m_backupAccessory);
    panel.setProposedName(hasBackup ? PlFileUtil::lastPathComponent(m_backupDirectory)
                                    : TWBackupManager::backupSubfolderName);
    const QString prompt = panel.prompt();
    panel.setFilter(
        [prompt](const QString& path) { return TWBackupManager::panelShouldShowFilename(prompt, path); });
    panel.setUserEnteredFilename(
        [prompt](const QString& name) { return panelUserEnteredFilename(prompt, name); });
    // The panel cannot tell a new backup (which replaces nothing) from a move: the question comes
    // when a move would replace an older backup.
    panel.setAsksToReplace(false);
    QPointer<TWJournalPrefs> self(this);
    panel.beginSheetModalForWindow(m_window, [self](int returnCode, const QString& path) {
        if (self)
            self->didEndBackupSheet(returnCode, path);
    });
}

void TWJournalPrefs::didEndBackupSheet(int returnCode, const QString& path)
{
    if (returnCode != PlFilePanel::OKButton || path.isEmpty())
        return;
    const QString oldFolder = m_backupDirectory;
    const QString newFolder = QDir::cleanPath(path);
    const int choice = selectedTag(m_emptyOrBackupRadio);
    if (choice == 0 && QDir::cleanPath(oldFolder) == newFolder)
        return;
    if (refuseWhileBackupRuns())
        return;
    if (choice == 1)
        startNewBackup(newFolder);
    else
        moveBackupFolder(oldFolder, newFolder);
}

void TWJournalPrefs::startNewBackup(const QString& path)
{
    TWBackupManager* manager = m_twJournal ? m_twJournal->backupManager() : nullptr;
    if (!manager)
        return;
    // The manager checks the place, keeps what is there (a folder of other files gets a backup
    // folder of its own inside it) and records the folder and the date only once rsync has ended
    // well; the display follows then.
    manager->createBackupAtPath(path);
    if (!manager->isOperationRunning())
        return; // refused, and the manager has said why
    disconnect(m_backupEnd);
    m_backupEnd =
        connect(manager, &TWBackupManager::operationFinished, this, [this](int type, bool succeeded) {
            disconnect(m_backupEnd);
            if (type != TWBackupControl::Backup || !succeeded)
                return;
            m_backupDirectory = PlPath::expandTilde(defaults().stringForKey(TWDefaultsKeys::backupDirectory));
            showFolder(m_backupDirectoryDisplay, m_backupDirectory);
        });
}

void TWJournalPrefs::moveBackupFolder(const QString& oldFolder, const QString& newFolder)
{
    const QString root = m_twJournal ? m_twJournal->pathStart() : m_fileDirectory;
    if (oldFolder.isEmpty())
        return runOperationFailedAlert(kBackupFolderNotMoved);
    if (!root.isEmpty() &&
        (PlFileUtil::pathIsInside(newFolder, root) || PlFileUtil::pathIsInside(root, newFolder)))
        return runOperationFailedAlert(
            QStringLiteral(
                "\"%1\" lies inside your Penloft folder or contains it. Backups must be kept apart "
                "from the journals they copy; please choose another folder.")
                .arg(newFolder));
    if (PlFileUtil::pathIsInside(newFolder, oldFolder))
        return runOperationFailedAlert(
            QStringLiteral("\"%1\" lies inside your backup folder. Please choose a place outside it.")
                .arg(newFolder));

    // What stands at the chosen place: nothing, a file (refused), an empty folder (set aside
    // until the move has succeeded), an older backup (replaced the same way, but only when the
    // user says so: it is a folder of the user's that may hold the only copy of something), or a
    // folder of other files (which gets a backup folder of its own inside it).
    QString destination = newFolder;
    bool setAside = false;
    const QFileInfo there(newFolder);
    if (itemExists(newFolder)) {
        if (!there.isDir())
            return runOperationFailedAlert(
                QStringLiteral("\"%1\" is a file, not a folder. Please choose a folder for your backup.")
                    .arg(newFolder));
        const bool empty = PlFileUtil::sortedEntryNames(newFolder).isEmpty();
        const bool replaceable = (empty || TWPFFolderFinder::isPenloftFolderAtPath(newFolder, false)) &&
                                 !PlFileUtil::pathIsInside(oldFolder, newFolder);
        if (replaceable && !empty && !userAgreesToReplace(newFolder))
            return;
        if (replaceable)
            setAside = true;
        else
            destination = TWBackupManager::freeBackupSubfolder(newFolder);
    }

    PlFileUtil::MoveOptions options;
    options.stagingPath = PlFileUtil::hiddenSiblingPath(destination, QStringLiteral("moving"));
    options.asidePath = PlFileUtil::hiddenSiblingPath(oldFolder, QStringLiteral("moved"));
    const QString aside =
        setAside ? PlFileUtil::hiddenSiblingPath(newFolder, QStringLiteral("set-aside")) : QString();
    QVariantMap record{
        {kRecordKind, kKindBackup},        {kRecordFrom, oldFolder},
        {kRecordTo, destination},          {kRecordStaging, options.stagingPath},
        {kRecordAside, options.asidePath}, {kRecordSetAside, aside},
        {kRecordSetAsideOf, newFolder},    {kRecordStep, setAside ? kStepSettingAside : kStepMoving}};
    if (!writeMoveRecord(record))
        return runOperationFailedAlert(kBackupFolderNotMoved);
    if (setAside) {
        QString error;
        record.insert(kRecordStep, kStepMoving);
        if (!PlFileUtil::renameWithoutReplacing(newFolder, aside, &error) || !writeMoveRecord(record)) {
            PlLog::log(QStringLiteral("TWJournalPrefs could not set %1 aside: %2").arg(newFolder, error));
            if (itemExists(aside) && !PlFileUtil::renameWithoutReplacing(aside, newFolder))
                PlLog::log(
                    QStringLiteral("TWJournalPrefs could not put %1 back at %2").arg(aside, newFolder));
            removeMoveRecord();
            return runOperationFailedAlert(kBackupFolderNotMoved);
        }
    }

    PlFileUtil::MoveResult result;
    {
        MoveProgress progress(QStringLiteral("Moving your backup folder..."));
        options.progress = [&progress](qint64 done, qint64 total) { progress(done, total); };
        // Recorded before the old folder goes. A moved backup is no newer than it was: its date
        // stays.
        options.placed = [&destination] {
            StoredPaths stored({TWDefaultsKeys::backupDirectory});
            stored.set(TWDefaultsKeys::backupDirectory, destination);
            return stored.store();
        };
        result = PlFileUtil::moveFolder(oldFolder, destination, options);
    }
    if (!result.moved) {
        PlLog::log(QStringLiteral("TWJournalPrefs could not move %1 to %2: %3")
                       .arg(oldFolder, destination, result.error));
        if (setAside && !PlFileUtil::renameWithoutReplacing(aside, newFolder))
            PlLog::log(QStringLiteral("TWJournalPrefs could not put %1 back at %2").arg(aside, newFolder));
        removeMoveRecord();
        return runOperationFailedAlert(kBackupFolderNotMoved);
    }
    if (setAside && !removeItem(aside))
        PlLog::log(QStringLiteral("TWJournalPrefs could not remove %1, set aside for the backup").arg(aside));
    removeMoveRecord();
    m_backupDirectory = destination;
    showFolder(m_backupDirectoryDisplay, destination);
    if (!result.leftover.isEmpty())
        reportLeftover(destination, result.leftover, QStringLiteral("backup"));
}

// ---------------------------------------------------------------------------------------------
// A move that did not end

void TWJournalPrefs::finishInterruptedFolderMove()
{
    const QString path = moveRecordPath();
    if (!itemExists(path))
        return;
    const std::optional<QVariant> root =
        PlPropertyList::readFile(path, nullptr, PlPropertyList::smallListLimit);
    const QVariantMap record = root ? root->toMap() : QVariantMap();
    const auto pathFor = [&record](const QString& key) {
        const QString value = record.value(key).toString();
        return value.isEmpty() ? QString() : QDir::cleanPath(value);
    };
    const QString from = pathFor(kRecordFrom);
    const QString to = pathFor(kRecordTo);
    if (from.isEmpty() || to.isEmpty()) {
        PlLog::log(QStringLiteral("TWJournalPrefs ignored the unreadable folder move record %1").arg(path));
        removeMoveRecord();
        return;
    }
    // A place on a disk not mounted yet cannot be settled now: the record, the only thing that
    // names what the move set aside, waits for a launch that can reach every place it names.
    for (const QString& key : {kRecordFrom, kRecordTo, kRecordSetAside}) {
        const QString place = pathFor(key);
        if (!place.isEmpty() && !QFileInfo(QFileInfo(place).path()).isDir()) {
            PlLog::log(QStringLiteral("TWJournalPrefs cannot reach %1 to finish the move of %2 to %3; it "
                                      "tries again at the next launch")
                           .arg(QFileInfo(place).path(), from, to));
            return;
        }
    }
    PlLog::log(
        QStringLiteral("TWJournalPrefs finishes the move of %1 to %2, which did not end").arg(from, to));
    // The move's new place is recorded once the folder stands whole there: from then on the move
    // is finished, before then it is undone.
    const QString key = record.value(kRecordKind).toString() == kKindBackup ? TWDefaultsKeys::backupDirectory
                                                                            : TWDefaultsKeys::saveDirectory;
    const bool placed = QDir::cleanPath(PlPath::expandTilde(defaults().stringForKey(key))) == to;
    const QString staging = pathFor(kRecordStaging);
    const QString aside = pathFor(kRecordAside);
    // A copy being made is only a copy: the source is untouched while it exists.
    if (!staging.isEmpty() && itemExists(staging) && !removeItem(staging))
        PlLog::log(QStringLiteral("TWJournalPrefs could not remove %1").arg(staging));
    if (record.value(kRecordStep).toString() == kStepMoving) {
        if (placed) {
            // The source was set aside only after its copy stood whole at the new place.
            if (!aside.isEmpty() && itemExists(aside) && !removeItem(aside))
                PlLog::log(QStringLiteral("TWJournalPrefs could not remove %1").arg(aside));
            if (itemExists(from))
                PlLog::log(QStringLiteral("TWJournalPrefs left %1: it was moved to %2").arg(from, to));
        } else if (!aside.isEmpty() && itemExists(aside) && !itemExists(from)) {
            PlFileUtil::renameWithoutReplacing(aside, from);
        } else if (itemExists(to) && !itemExists(from)) {
            // A rename within one file system that was never recorded goes back.
            PlFileUtil::renameWithoutReplacing(to, from);
        } else if (itemExists(to) && !removeItem(to)) {
            // The move's own copy, the source whole beside it.
            PlLog::log(QStringLiteral("TWJournalPrefs could not remove %1").arg(to));
        }
    }
    const QString setAside = pathFor(kRecordSetAside);
    if (!setAside.isEmpty() && itemExists(setAside))
        putBack(setAside, pathFor(kRecordSetAsideOf));
    removeMoveRecord();
}
