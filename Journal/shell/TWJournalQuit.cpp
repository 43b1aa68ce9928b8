// The quit and the application's lifecycle as the main controller answers them: the quit
// sequence with its save, sync and backup, the work at termination, the main window that hides
// instead of closing, activation and reopen.
#include "TWJournal.h"

#include "PlAlert.h"
#include "PlAnimation.h"
#include "PlApplicationLifecycle.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWBackupManager.h"
#include "TWCalendarTarget.h"
#include "TWDefaultsKeys.h"
#include "TWDropBox.h"
#include "TWEntriesDelegate.h"
#include "TWFullScreenControl.h"
#include "TWJournalFolderNames.h"
#include "TWJournalNotes.h"
#include "TWKDictionaryExtensions.h"
#include "TWKSplitView.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

const QString kShowMainWindowItemName = QStringLiteral("showMainWindowItem");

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
    return m_checkAndSaveForTesting ? m_checkAndSaveForTesting() : checkAndSaveIfNeeded();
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
    m_applicationIsQuitting = true;
    if (!m_finishedLaunching) {
        m_terminatedDuringLaunch = true;
        return TerminateReply::Now;
    }

    // The entry on display, on every pass. A save that failed has been reported: the application
    // and the text stay, and nothing is synchronised or backed up.
    if (!entryMayBeLeft()) {
        m_applicationIsQuitting = false;
        return TerminateReply::Cancel;
    }
    // So is the drop box's editor: a file it could not write keeps the application.
    if (TWDropBox* dropBox = this->dropBox(); dropBox && !dropBox->closeEditWindow()) {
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
        manager->syncUpdateToTargetQuitting(
            true, settings.integerForKey(TWAppDefaultsKeys::syncOnQuitAutoOrAsk) != 0);
        return TerminateReply::Later;
    }

    const QVariantMap backupSettings = settings.dictionaryForKey(TWAppDefaultsKeys::backupSettings);
    if (!m_backupOnQuitStarted &&
        TWKDictionaryExtensions::boolForKey(backupSettings, TWAppDefaultsKeys::backupOnQuit)) {
        // 0, or no value, backs up at once; 1, and any value the preferences never write, asks first.
        if (backupSettings.value(TWAppDefaultsKeys::backupAutoOrAsk).toInt() != 0) {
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
}

void TWJournal::applicationWillResignActive()
{
    // The full-screen window stays on top of everything: it goes while another application works.
    if (m_isFullScreen && m_fullScreenControl)
        m_fullScreenControl->hide();
}

bool TWJournal::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!m_lockedOut && !hasVisibleWindows)
        showMainWindow(nullptr);
    return true;
}
