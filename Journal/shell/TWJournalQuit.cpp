// The quit and the application's lifecycle as the main controller answers them: the quit
// sequence with its save, sync and backup, the work at termination, the main window that hides
// instead of closing, activation and reopen.
#include "TWJournal.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlAnimation.h"
#include "PlApplicationLifecycle.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWBackupManager.h"
#include "TWCalendarTarget.h"
#include "TWDefaultsKeys.h"
#include "TWDropBox.h"
#include "TWEntriesDelegate.h"
#include "TWEntryView.h"
#include "TWFullScreenControl.h"
#include "TWGalleryControl.h"
#include "TWJEntryManager.h"
#include "TWJournalFolderNames.h"
#include "TWJournalNotes.h"
#include "TWJournalPrefs.h"
#include "TWKDictionaryExtensions.h"
#include "TWKSplitView.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"
#include "TWRecoveredEntries.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

const QString kShowMainWindowItemName = QStringLiteral("showMainWindowItem");
// The records of "Texts Left Unsaved".
const QString kLeftUnsavedKind = QStringLiteral("kind");
const QString kLeftUnsavedOriginal = QStringLiteral("original");
const QString kLeftUnsavedCopy = QStringLiteral("copy");
const QString kKindEntry = QStringLiteral("entry");
const QString kKindDropBoxFile = QStringLiteral("drop box file");

bool quitIsUnattended()
{
    return PlApplicationLifecycle::shared().quitIsUnattended();
}

// The record of `copy`, a copy of `original`, among the records read.
QVariantList::iterator findRecord(QVariantList& records, const QString& kind, const QString& original,
                                  const QString& copy)
{
    if (copy.isEmpty())
        return records.end();
    return std::find_if(records.begin(), records.end(), [&](const QVariant& record) {
        const QVariantMap fields = record.toMap();
        return fields.value(kLeftUnsavedKind).toString() == kind &&
               fields.value(kLeftUnsavedOriginal).toString() == original &&
               fields.value(kLeftUnsavedCopy).toString() == copy;
    });
}

// Adds a text that was left unsaved to what the next launch reports; written at once: the process
// may end any moment. `lastCopy` is the copy of the same kind this run recorded before: a newer
// copy of the same text takes its record and the older copy goes, so the launch names one copy per
// text, the newest. When no new copy could be written, the older one stays named.
void recordTextLeftUnsaved(const QString& kind, const QString& original, const QString& copy,
                           QString& lastCopy)
{
    QVariantList records = defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved);
    const QVariantMap record{
        {kLeftUnsavedKind, kind}, {kLeftUnsavedOriginal, original}, {kLeftUnsavedCopy, copy}};
    const auto older = findRecord(records, kind, original, lastCopy);
    const bool replacing = older != records.end();
    if (replacing && copy.isEmpty()) {
        PlLog::log(QStringLiteral("The copy %1 of an earlier text of %2 stays the one kept")
                       .arg(lastCopy, original));
        return;
    }
    if (replacing)
        *older = record;
    else
        records.append(record);
    defaults().setObject(records, TWAppDefaultsKeys::textsLeftUnsaved);
    defaults().synchronize();
    if (replacing && lastCopy != copy && !PlFileUtil::removeItem(lastCopy))
        PlLog::log(QStringLiteral("Could not remove the older copy %1").arg(lastCopy));
    lastCopy = copy;
}

// The record of `lastCopy` (of `original`) dropped, and the copy removed: the text it kept has
// been saved since, with what was typed after.
void forgetTextLeftUnsaved(const QString& kind, const QString& original, QString& lastCopy)
{
    QVariantList records = defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved);
    const auto kept = findRecord(records, kind, original, lastCopy);
    if (kept == records.end())
        return;
    records.erase(kept);
    defaults().setObject(records, TWAppDefaultsKeys::textsLeftUnsaved);
    defaults().synchronize();
    if (!PlFileUtil::removeItem(lastCopy))
        PlLog::log(QStringLiteral("Could not remove the copy %1 of a text saved since").arg(lastCopy));
    lastCopy.clear();
}

// What the launch says of one record.
QString sentenceForTextLeftUnsaved(const QVariantMap& record)
{
    const QString original = record.value(kLeftUnsavedOriginal).toString();
    const QString copy = record.value(kLeftUnsavedCopy).toString();
    const bool entry = record.value(kLeftUnsavedKind).toString() == kKindEntry;
    if (copy.isEmpty())
        return QStringLiteral("No copy of your changes to the %1 \"%2\" could be kept; the system journal "
                              "(journalctl --user) says why.")
            .arg(entry ? QStringLiteral("entry") : QStringLiteral("drop box file"), original);
    if (entry)
        return QStringLiteral("A copy of the entry \"%1\" with your changes was kept in the folder \"%2\". "
                              "To read it, move that folder into your journals folder: it shows as a "
                              "journal of its own.")
            .arg(original, copy);
    return QStringLiteral("A copy of the drop box file \"%1\" with your changes was kept as \"%2\".")
        .arg(original, copy);
}

// The root's scratch folder, with everything in it. A link of that name is not the folder: it is
// left alone, and so is whatever it points to.
void removeTemporaryFolder(const QString& root)
{
    if (root.isEmpty())
        return;
    const QString path = QDir(root).filePath(TWJournalFolderNames::tempFiles);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return;
    if (!QDir(path).removeRecursively())
        PlLog::log(QStringLiteral("Could not remove all of %1").arg(path));
}

} // namespace

void TWJournal::setEntrySavingForTesting(std::function<bool()> checkAndSave,
                                         std::function<bool(bool, bool)> save)
{
    m_checkAndSaveForTesting = std::move(checkAndSave);
    m_saveForTesting = std::move(save);
}

bool TWJournal::entryMayBeLeft()
{
    if (quitIsUnattended())
        return saveEntryUnasked();
    return m_checkAndSaveForTesting ? m_checkAndSaveForTesting() : checkAndSaveIfNeeded();
}

bool TWJournal::saveEntryUnasked(bool mayStartSync)
{
    // Nobody is there to choose "Don't Save" or to try again: the quit goes on either way, and a
    // text that could not be saved is kept as a copy (once per quit). The session's save request
    // tries every time: the session may go on, and a later text replaces the copy kept before.
    if (!isDocumentEdited() || (m_unsavedEntryKept && m_applicationIsQuitting))
        return true;
    // Read before the save: a key found missing on the way switches "Encrypt Files" off after an
    // alert that nobody sees now; the copy must not be written in the clear all the same.
    const bool encrypted = defaults().boolForKey(TWDefaultsKeys::encryptFiles);
    const bool synchronize = mayStartSync && defaults().boolForKey(TWAppDefaultsKeys::syncWhenSaving);
    const bool saved =
        m_saveForTesting ? m_saveForTesting(false, synchronize) : saveEntryPrompted(false, synchronize);
    if (!saved)
        keepCopyOfUnsavedEntry(encrypted);
    return true;
}

void TWJournal::keepCopyOfUnsavedEntry(bool encrypted)
{
    m_unsavedEntryKept = true;
    const std::shared_ptr<PFEntry> shown = m_entryManager ? m_entryManager->currentEntry() : nullptr;
    if (!shown)
        return; // nothing of an entry is on display (the title page, several entries)
    // The texts as shown, encrypted when "Encrypt Files" is on; none when a text cannot be.
    const std::shared_ptr<PFEntry> copy = m_entryManager->copyOfCurrentEntryAsShown();
    const QString kept = copy ? TWRecoveredEntries::keepCopy(*copy, encrypted) : QString();
    recordTextLeftUnsaved(kKindEntry, shown->packagePath(), kept, m_keptEntryCopy);
}

void TWJournal::forgetKeptCopyOfEntry()
{
    m_unsavedEntryKept = false;
    if (const std::shared_ptr<PFEntry> shown = m_entryManager ? m_entryManager->currentEntry() : nullptr)
        forgetTextLeftUnsaved(kKindEntry, shown->packagePath(), m_keptEntryCopy);
}

bool TWJournal::dropBoxEditorMayBeLeft()
{
    TWDropBox* dropBox = this->dropBox();
    if (!dropBox || m_unsavedDropBoxTextKept || dropBox->closeEditWindow())
        return true;
    if (!quitIsUnattended())
        return false;
    keepCopyOfDropBoxText();
    return true;
}

void TWJournal::keepCopyOfDropBoxText()
{
    TWDropBox* dropBox = this->dropBox();
    if (!dropBox || !dropBox->isEditing())
        return;
    // Drop box files are kept in the clear (as in the journals folder): so is their copy.
    m_unsavedDropBoxTextKept = true;
    const QString original = dropBox->editingPath();
    const QString kept =
        dropBox->editView()
            ? TWRecoveredEntries::keepCopyOfText(dropBox->editView()->attributedText(), original)
            : QString();
    recordTextLeftUnsaved(kKindDropBoxFile, original, kept, m_keptDropBoxCopy);
}

bool TWJournal::hasTextToCommit() const
{
    const TWDropBox* dropBox = this->dropBox();
    return isDocumentEdited() || (dropBox && dropBox->hasEditedText());
}

void TWJournal::reportTextsLeftUnsaved()
{
    const QVariantList records = defaults().arrayForKey(TWAppDefaultsKeys::textsLeftUnsaved);
    if (records.isEmpty())
        return;
    defaults().removeObjectForKey(TWAppDefaultsKeys::textsLeftUnsaved);
    QStringList sentences{QStringLiteral("Penloft was ended before it could save your last changes.")};
    for (const QVariant& record : records)
        sentences.append(sentenceForTextLeftUnsaved(record.toMap()));
    PlAlert alert(QStringLiteral("Your Last Changes Were Not Saved"), sentences.join(QLatin1Char(' ')),
                  {QStringLiteral("OK")}, PlAlert::Style::Warning);
    alert.runModal();
    m_noticeShownDuringLaunch = true;
}

void TWJournal::commitData(bool mayInteract)
{
    if (!m_finishedLaunching)
        return;
    // The session may go on (a checkpoint) or end right after: never a quit here. The drop box's
    // editor stays open; a text changed in it is written to its file, or kept as a copy when it
    // cannot be (the copy of an earlier request goes once the file holds the text).
    if (TWDropBox* dropBox = this->dropBox(); dropBox && dropBox->hasEditedText()) {
        const QString original = dropBox->editingPath();
        if (dropBox->saveEditedText())
            forgetTextLeftUnsaved(kKindDropBoxFile, original, m_keptDropBoxCopy);
        else
            keepCopyOfDropBoxText();
    }
    if (!isDocumentEdited())
        return;
    // Without leave to interact nobody could answer the question: the entry is saved as a quit
    // nobody attends saves it (without starting a sync the session's end would wait for), and
    // a text that cannot be saved is kept as a copy, the newest replacing the one kept before.
    if (mayInteract)
        checkAndSaveIfNeeded();
    else
        saveEntryUnasked(false);
}

// ---- Quit

void TWJournal::terminate(int exitCode)
{
    if (!m_finishedLaunching) {
        // Nothing to save or back up yet: the application ends at once.
        m_applicationIsQuitting = true;
        m_terminatedDuringLaunch = true;
        m_launchExitCode = exitCode;
        return;
    }
    PlApplicationLifecycle::shared().terminate();
}

TWJournal::TerminateReply TWJournal::applicationShouldTerminate()
{
    // A copy of an unsaved text is kept once per quit: a new quit keeps the text as it is now.
    if (!m_applicationIsQuitting) {
        m_unsavedEntryKept = false;
        m_unsavedDropBoxTextKept = false;
    }
    m_applicationIsQuitting = true;
    if (!m_finishedLaunching) {
        m_terminatedDuringLaunch = true;
        return TerminateReply::Now;
    }

    const bool unattended = quitIsUnattended();
    const bool jobRuns = PlModal::isBlocking() && !QApplication::activeModalWidget();
    if (unattended && (m_saveInProgress || jobRuns)) {
        // A save or a library-wide job is under way: the quit takes over once it has ended (the
        // save's end asks again; see saveEntryPrompted). An open alert or window is no reason to
        // wait: nobody may be there to answer it.
        m_quitWaitsForSave = m_saveInProgress;
        if (jobRuns)
            PlModal::whenNotBlocking(this, [] { PlApplicationLifecycle::shared().terminate(); });
        return TerminateReply::Later;
    }

    // The entry on display, on every pass. A save that failed has been reported: the application
    // and the text stay, and nothing is synchronised or backed up. Unattended, the quit goes on.
    if (!entryMayBeLeft()) {
        m_applicationIsQuitting = false;
        return TerminateReply::Cancel;
    }
    // So is the drop box's editor: a file it could not write keeps the application (unattended, a
    // copy is kept instead).
    if (!dropBoxEditorMayBeLeft()) {
        m_applicationIsQuitting = false;
        return TerminateReply::Cancel;
    }

    // Never while rsync runs (a sync the save started, a backup or restore from the menu): the
    // backup manager asks for the quit again once it has ended.
    TWBackupManager* manager = m_backupManager;
    if (!manager)
        return TerminateReply::Now;
    if (manager->terminateWhenIdle())
        return TerminateReply::Later;

    PlUserDefaults& settings = defaults();
    if (!m_syncOnQuitStarted && settings.boolForKey(TWAppDefaultsKeys::syncOnQuit)) {
        m_syncOnQuitStarted = true;
        // 0 syncs at once; 1, and any value the preferences never write, asks first.
        const bool ask = settings.integerForKey(TWAppDefaultsKeys::syncOnQuitAutoOrAsk) != 0;
        if (!ask || !unattended) {
            manager->syncUpdateToTargetQuitting(true, ask);
            return TerminateReply::Later;
        }
        PlLog::log(QStringLiteral("Sync on Quit asks first: skipped, the quit on %1 asks nothing")
                       .arg(PlApplicationLifecycle::shared().unattendedReason()));
    }

    const QVariantMap backupSettings = settings.dictionaryForKey(TWAppDefaultsKeys::backupSettings);
    if (!m_backupOnQuitStarted &&
        TWKDictionaryExtensions::boolForKey(backupSettings, TWAppDefaultsKeys::backupOnQuit)) {
        // 0, or no value, backs up at once; 1, and any value the preferences never write, asks first.
        const bool ask = backupSettings.value(TWAppDefaultsKeys::backupAutoOrAsk).toInt() != 0;
        if (ask && unattended) {
            m_backupOnQuitStarted = true;
            PlLog::log(QStringLiteral("Backup on Quit asks first: skipped, the quit on %1 asks nothing")
                           .arg(PlApplicationLifecycle::shared().unattendedReason()));
            return TerminateReply::Now;
        }
        if (ask) {
            PlAlert question(QStringLiteral("Do you want to make a backup of your Penloft folder?"),
                             QStringLiteral("Making a backup will overwrite any existing backup."),
                             {QStringLiteral("Backup"), QStringLiteral("Don't Backup")});
            if (question.runModal() != PlAlert::FirstButtonReturn)
                return TerminateReply::Now;
        }
        m_backupOnQuitStarted = true;
        manager->createBackupAtPath(
            PlPath::expandTilde(settings.stringForKey(TWDefaultsKeys::backupDirectory)), true);
        return TerminateReply::Later;
    }
    return TerminateReply::Now;
}

void TWJournal::applicationWillTerminate()
{
    if (!m_finishedLaunching)
        return;
    m_applicationIsTerminating = true;
    // What an open preferences window shows is stored as its closing would.
    if (m_preferencesObject)
        m_preferencesObject->closeWindowAtQuit();
    // The library's selections, for the next start.
    if (m_libraryManager) {
        if (TWEntriesDelegate* entries = m_libraryManager->entriesDelegate())
            entries->recordOutlineSelectionsInDefaults();
        m_libraryManager->calendarTarget()->recordSelectionInDefaults();
    }
    const bool libraryHidden = m_mainSplitView && m_mainSplitView->subviews().size() == 1;
    defaults().setBool(libraryHidden, TWAppDefaultsKeys::libraryHidden);
    removeTemporaryFolder(m_pathStart);
    defaults().setInteger(250, TWAppDefaultsKeys::penloftVersionNumber);
    defaults().synchronize();
    updateApplicationBadge();
    // The window is really closed now; its close records the pane states (windowWillClose()),
    // so the defaults are written once more after it.
    if (m_mainJournalWindow)
        m_mainJournalWindow->close();
    defaults().synchronize();
}

bool TWJournal::applicationMustWaitBeforeExit()
{
    // A save at termination may have started a sync: rsync is never cut off.
    return m_backupManager && m_backupManager->terminateWhenIdle();
}

// ---- The main window

bool TWJournal::windowShouldClose(QWidget* window)
{
    if (window != m_mainJournalWindow || m_applicationIsTerminating)
        return true;
    if (QMenu* menu = m_windowMenu) {
        // The title as shown: without the placeholder of the unsaved-changes mark.
        QString title = window->windowTitle();
        title.remove(QLatin1String("[*]"));
        auto* item = new QAction(title, menu);
        item->setObjectName(kShowMainWindowItemName);
        connect(item, &QAction::triggered, this, [this, item] { showMainWindow(item); });
        menu->addAction(item);
    }
    window->hide();
    // The running application stays within reach: the dock icon's stand-in shows when no window
    // is left.
    PlApplicationLifecycle& lifecycle = PlApplicationLifecycle::shared();
    if (!lifecycle.hasVisibleWindows())
        lifecycle.showStandIn();
    return false;
}

void TWJournal::windowWillClose(QWidget* window)
{
    if (window != m_mainJournalWindow)
        return;
    if (!defaults().boolForKey(TWAppDefaultsKeys::libraryHidden) && m_mainSplitView)
        m_mainSplitView->savePositionUsingName(TWAppDefaultsKeys::mainSplitView);
    // The drawers close through their controllers' own close (never the toggles, which may refuse
    // or ask), at once, so the window's frame is given back before it goes.
    TWJournalNotes* notes = journalNotes();
    TWDropBox* dropBox = this->dropBox();
    defaults().setBool(notes != nullptr, TWAppDefaultsKeys::notesDrawerOpen);
    defaults().setBool(dropBox != nullptr, TWAppDefaultsKeys::dropBoxOpen);
    if (notes)
        notes->closeNotesDrawer();
    if (dropBox)
        dropBox->closeDrawer();
    PlAnimation::finish(m_mainJournalWindow);
    entryMayBeLeft();
}

void TWJournal::windowDidBecomeKey(QWidget* window)
{
    if (window == m_mainJournalWindow)
        updateApplicationBadge();
}

void TWJournal::showMainWindow(QAction* sender)
{
    if (!m_mainJournalWindow || m_mainJournalWindow->isVisible())
        return;
    if (QMenu* menu = m_windowMenu) {
        QAction* item = sender;
        if (!item) {
            const QList<QAction*> items = menu->actions();
            const auto found = std::find_if(items.begin(), items.end(), [](const QAction* candidate) {
                return candidate->objectName() == kShowMainWindowItemName;
            });
            item = found == items.end() ? nullptr : *found;
        }
        if (item && menu->actions().contains(item)) {
            menu->removeAction(item);
            item->deleteLater();
        }
    }
    // After a lock-out, the windows it hid (an empty list counts as none).
    const QList<QWidget*> archived = archivedWindows();
    m_archivedWindows.clear();
    if (archived.isEmpty()) {
        m_mainJournalWindow->makeKeyAndOrderFront();
        return;
    }
    for (QWidget* window : archived) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

// ---- Activation

void TWJournal::applicationDidBecomeActive()
{
    if (PlModal::isBlocking())
        return;
    if (m_lockedOut)
        runPasswordWindowForFunction(-1);
    // The full-screen window comes back, unless the lock-out stays: it shows the entry's text.
    if (m_isFullScreen && m_fullScreenControl && !m_lockedOut)
        m_fullScreenControl->unhide();
    if (m_galleryControl && !m_lockedOut)
        m_galleryControl->setViewingWindowsHidden(false);
}

void TWJournal::applicationWillResignActive()
{
    // The full-screen window stays on top of everything: it goes while another application works.
    if (m_isFullScreen && m_fullScreenControl)
        m_fullScreenControl->hide();
    // So do the gallery's floating pictures.
    if (m_galleryControl)
        m_galleryControl->setViewingWindowsHidden(true);
}

bool TWJournal::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!m_lockedOut && !hasVisibleWindows)
        showMainWindow(nullptr);
    return true;
}
