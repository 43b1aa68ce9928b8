#include "TWJournal.h"

#include "PlAlert.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlSearchField.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWBackupManager.h"
#include "TWDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWJEntryManager.h"
#include "TWJournalApplication.h"
#include "TWJournalFolderNames.h"
#include "TWJournalFolders.h"
#include "TWJournalMarkers.h"
#include "TWJournalPrefs.h"
#include "TWKFileManagerUtils.h"
#include "TWKSplitView.h"
#include "TWKeychainUtil.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"
#include "TWPFFolderFinder.h"
#include "TWViewSelectorControl.h"
#include "TWWhatsNew.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QSessionManager>
#include <QSysInfo>
#include <QWidget>

namespace {

const QString kFormerProductFolderName = QStringLiteral("Quillet");

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

void runSecurityBreachAlert()
{
    PlAlert alert(
        QStringLiteral("Security breach!"),
        QStringLiteral("Preferences file has been altered. It is possible that someone has been "
                       "attempting to bypass password security. The alteration has now been rectified."),
        {QStringLiteral("OK")});
    alert.runModal();
}

void runUnprotectedFolderAlert(const QString& root)
{
    PlAlert alert(QStringLiteral("Journals Folder Not Protected"),
                  QStringLiteral("Penloft could not mark the new journals folder \"%1\" as protected by your "
                                 "main password, so the password will not be asked for when Penloft starts. "
                                 "Make sure that the folder can be written to, then turn \"Main Password "
                                 "Required\" off and on again in Preferences.")
                      .arg(root),
                  {QStringLiteral("OK")}, PlAlert::Style::Critical);
    alert.runModal();
}

} // namespace

TWJournal::TWJournal(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TWJournal"));
}

TWJournal::~TWJournal()
{
    // The save panels' accessory is a window of its own between panels, so nothing else deletes it.
    delete m_saveCopyAccessoryView.data();
    defaults().synchronize();
}

// ---- Launch

void TWJournal::awakeFromNib()
{
    // A description loaded for this controller as owner after the main one must not set it up again.
    if (m_isRunningAccessory)
        return;
    updateApplicationBadge();
    setFileViewRanges(defaults().arrayForKey(TWAppDefaultsKeys::fileViewRanges));
    if (m_mainJournalWindow)
        m_mainJournalWindow->setFrameAutosaveName(TWAppDefaultsKeys::mainWindowFrame);
    if (m_searchField) {
        m_searchField->setRecentSearches(defaults().stringArrayForKey(TWAppDefaultsKeys::recentSearches));
        m_searchField->setRecentsAutosaveName(TWAppDefaultsKeys::recentSearches);
    }
    setIsNewSelection(true);
    installMenuCommands();
    // X11 session management: the save request before the session may end (never a quit).
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            // Asking for leave to interact makes the session wait its turn: only when needed.
            if (!m_finishedLaunching || !hasTextToCommit())
                return;
            // Only the entry's save question may need the user.
            const bool mayInteract = isDocumentEdited() && manager.allowsInteraction();
            commitData(mayInteract);
            if (mayInteract)
                manager.release();
        });
}

void TWJournal::applicationDidFinishLaunching()
{
    m_applicationIsQuitting = false;
    m_noticeShownDuringLaunch = false;
    setUpForCurrentOSXVersion();
    // A move of the journals folder or the backup that was cut off is settled before either is
    // looked for.
    TWJournalPrefs::finishInterruptedFolderMove();

    const QString saveDirectory = defaults().stringForKey(TWDefaultsKeys::saveDirectory);
    const QString lastJournal = defaults().stringForKey(TWDefaultsKeys::saveDirectoryLastJournal);
    bool lastJournalFlag = !lastJournal.isEmpty();

    if (saveDirectory.isEmpty()) {
        // First run: the set-up creates the folder and shows the main window itself.
        runJournalSetup();
        if (m_terminatedDuringLaunch)
            return;
        TWKFileManagerUtils::makeFolderIntoPackageAtPath(m_pathStart);
        finishLaunching();
        return;
    }

    QString root = QDir::cleanPath(PlPath::expandTilde(saveDirectory));
    if (PlFileUtil::lastPathComponent(root) == kFormerProductFolderName) {
        // The former edition's folder name; the folder itself is left where it is.
        root = QFileInfo(root).dir().filePath(TWPFFolderFinder::folderName);
        defaults().setString(PlPath::abbreviateWithTilde(root), TWDefaultsKeys::saveDirectory);
    }

    // The root is settled before the password is asked, so the password protects the folder that
    // is really used.
    if (!QFileInfo(root).isDir()) {
        root = settleMissingRoot(root, &lastJournalFlag);
        if (m_terminatedDuringLaunch)
            return;
    }
    if (!runLaunchPasswordIfRequired(root, false))
        return;
    TWKFileManagerUtils::makeFolderIntoPackageAtPath(root);
    TWJournalFolders::logWhenOthersCanRead(root);

    const QString journal = chooseCurrentJournal(root, lastJournalFlag, lastJournal);
    setPathStart(root);
    if (!journal.isEmpty())
        setPathToJournal(journal);

    setUpMainWindow();
    reportTextsLeftUnsaved();
    runWhatsNewUnlessNoticeShown();
    finishLaunching();
}

QString TWJournal::settleMissingRoot(const QString& missingRoot, bool* lastJournalFlag)
{
    const QString found = TWPFFolderFinder::pathToPenloftFolder();
    if (!found.isEmpty()) {
        const QString root = QDir::cleanPath(found);
        defaults().setString(PlPath::abbreviateWithTilde(root), TWDefaultsKeys::saveDirectory);
        return root;
    }

    PlAlert alert(
        QStringLiteral("Penloft cannot locate your journals folder. It may have been moved or deleted, "
                       "or Penloft may have lost its record of where the folder is kept."),
        QStringLiteral("Do you want to create a new, empty folder? If you would prefer to retrieve your "
                       "old folder, you must quit now and move the folder back to where it was."),
        {QStringLiteral("Create New"), QStringLiteral("Quit")});
    if (alert.runModal() != PlAlert::FirstButtonReturn) {
        terminate(0);
        return {};
    }

    // A journals folder made anew is the user's alone, as at the first run.
    QString root = missingRoot;
    if (!TWJournalFolders::createPrivateFolder(root)) {
        root = QDir::cleanPath(defaultJournalsFolderPath());
        if (!TWJournalFolders::createPrivateFolder(root)) {
            // Going on without a folder would lose every entry the user writes.
            PlLog::log(QStringLiteral("Failed to create the journals folder at %1").arg(root));
            PlAlert failure(QStringLiteral("Penloft cannot create a journals folder."),
                            QStringLiteral("Neither the folder you used before nor %1 could be created. Make "
                                           "sure that there is free space and that your home folder can be "
                                           "written to.")
                                .arg(root),
                            {QStringLiteral("Quit")}, PlAlert::Style::Critical);
            failure.runModal();
            terminate(1);
            return {};
        }
        defaults().setString(PlPath::abbreviateWithTilde(root), TWDefaultsKeys::saveDirectory);
    }
    // Only the marker makes later launches ask for the password: a folder left without it is not
    // protected, and the user is told so.
    if (defaults().boolForKey(TWDefaultsKeys::mainPasswordRequired) &&
        !TWJournalMarkers::writeMarker(root, TWJournalFolderNames::dongleMarker))
        runUnprotectedFolderAlert(root);
    *lastJournalFlag = false;
    m_noticeShownDuringLaunch = true;
    return root;
}

bool TWJournal::runLaunchPasswordIfRequired(const QString& root, bool alsoSetHasMainPassword)
{
    if (!TWJournalMarkers::markerExists(root, TWJournalFolderNames::dongleMarker))
        return true;
    if (!defaults().boolForKey(TWDefaultsKeys::mainPasswordRequired)) {
        // The marker says a password is required, the settings say not: they were edited.
        runSecurityBreachAlert();
        defaults().setBool(true, TWDefaultsKeys::mainPasswordRequired);
        if (alsoSetHasMainPassword)
            defaults().setBool(true, TWDefaultsKeys::hasMainPassword);
        m_noticeShownDuringLaunch = true;
    }
    runPasswordWindowForFunction(0);
    return !m_terminatedDuringLaunch;
}

QString TWJournal::chooseCurrentJournal(const QString& root, bool lastJournalFlag, const QString& lastJournal)
{
    if (lastJournalFlag) {
        const QString stored = QDir::cleanPath(PlPath::expandTilde(lastJournal));
        const bool inRoot = QFileInfo(stored).dir().path() == root;
        // A link back into the journals folder or above it is no journal (the list leaves it out),
        // and neither is a reserved name.
        if (inRoot && !TWJournalFolders::isUtilityFolderName(PlFileUtil::lastPathComponent(stored)) &&
            !TWJournalFolders::isRefusedJournalLink(root, stored))
            return stored;
        // The journal of a folder that was found elsewhere or renamed: the journal of the same name
        // in this folder, never a path under the old one.
        const QString name = PlFileUtil::lastPathComponent(stored);
        const QString here = QDir(root).filePath(name);
        if (!inRoot && PlFileUtil::isSafePathComponent(name) &&
            !TWJournalFolders::isUtilityFolderName(name) && QFileInfo(here).isDir() &&
            !TWJournalFolders::isRefusedJournalLink(root, here)) {
            defaults().setString(PlPath::abbreviateWithTilde(here), TWDefaultsKeys::saveDirectoryLastJournal);
            return here;
        }
    }
    // Only a folder from the time of a single journal is converted, and such a folder never had a
    // stored journal: a stored one that is not here means the folder holds journals of its own.
    if (!lastJournalFlag && !TWJournalMarkers::markerExists(root, TWJournalFolderNames::fleagleMarker))
        return convertToSeveralJournals(root);

    const QStringList journals = TWJournalFolders::journalFolderPaths(root);
    if (journals.isEmpty())
        return {};
    defaults().setString(PlPath::abbreviateWithTilde(journals.constLast()),
                         TWDefaultsKeys::saveDirectoryLastJournal);
    return journals.constLast();
}

QString TWJournal::convertToSeveralJournals(const QString& root)
{
    // A folder from the time of a single journal: its items become the first journal.
    QDir rootFolder(root);
    const QString journal = rootFolder.filePath(TWJournalFolderNames::firstJournal);
    if (!TWKFileManagerUtils::directoryExistsAtPath(journal, true)) {
        // Without the marker the conversion is tried again at the next launch.
        PlLog::log(QStringLiteral("Failed to create the journal folder %1").arg(journal));
        return {};
    }
    // The one-time conversion leaves hidden items, the drop box, the gallery's pictures and the
    // new journal itself in the root; everything else, templates and scratch files included,
    // moves into the journal.
    const QStringList staying{TWJournalFolderNames::dropBox, TWJournalFolderNames::galleryStorage,
                              TWJournalFolderNames::firstJournal};
    for (const QString& name : PlFileUtil::sortedEntryNames(root)) {
        if (name.startsWith(QLatin1Char('.')) || staying.contains(name))
            continue;
        const QString target = QDir(journal).filePath(name);
        // A failed move leaves the item in the root; an item of the same name in the journal is
        // never replaced.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        rootFolder.rename(name, target);
    }
    TWJournalMarkers::writeMarker(root, TWJournalFolderNames::fleagleMarker);
    defaults().setString(PlPath::abbreviateWithTilde(journal), TWDefaultsKeys::saveDirectoryLastJournal);
    defaults().removeObjectForKey(TWAppDefaultsKeys::backupSettings);
    defaults().removeObjectForKey(TWDefaultsKeys::backupDirectory);
    return journal;
}

void TWJournal::runWhatsNewUnlessNoticeShown()
{
    if (m_noticeShownDuringLaunch)
        return;
    auto* whatsNew = new TWWhatsNew(this);
    if (whatsNew->currentVersionIsNew()) {
        whatsNew->autoRunWhatsNewInfo(); // it goes away with its window
        m_noticeShownDuringLaunch = true;
    } else {
        delete whatsNew;
    }
}

void TWJournal::finishLaunching()
{
    TWJournalApplication::setServicesProvider(this);
    registerServices();

    setEncryptFiles(defaults().boolForKey(TWDefaultsKeys::encryptFiles));
    if (m_encryptFiles && !m_noticeShownDuringLaunch &&
        !defaults().boolForKey(TWDefaultsKeys::suppressEncryptionKeyReminder))
        TWKeychainUtil::sharedInstance()->runCopyEncryptionKeyReminderForCircumstance(
            QStringLiteral("Encryption Switched On"));
    if (!defaults().boolForKey(TWAppDefaultsKeys::hideTipsAtStartup))
        showTips(this);
    if (!defaults().boolForKey(TWAppDefaultsKeys::suppressAutomaticUpdateChecking))
        updateCheck(this);
    startLockoutTimer();
    m_finishedLaunching = true;
    // The library takes the phone's data whenever the sync runs, also when the preferences
    // start it later.
    TWDeviceSync* deviceSync = TWDeviceSync::sharedDeviceManager();
    deviceSync->setDelegate(m_libraryManager.data());
    if (defaults().boolForKey(TWAppDefaultsKeys::devicesAllowIncoming))
        deviceSync->watchForRemoteDataInputs();
    buildTemplatesMenu();
}

void TWJournal::setUpForCurrentOSXVersion()
{
    // The menu items that older systems lacked all exist here: nothing is pruned.
    PlLog::log(QStringLiteral("Running on %1 %2 (%3 %4)")
                   .arg(QSysInfo::productType(), QSysInfo::productVersion(), QSysInfo::kernelType(),
                        QSysInfo::kernelVersion()));
}

void TWJournal::setUpMainWindow()
{
    if (m_viewSelectorControl) {
        QFont font = QApplication::font();
        font.setPointSize(11);
        m_viewSelectorControl->setFont(font);
    }
    if (m_searchFieldMenu) {
        for (QAction* item : m_searchFieldMenu->actions()) {
            if (PlSearchField::tagOfAction(item) == PlSearchField::RecentsMenuItemTag)
                item->setProperty("indentationLevel", 1);
        }
        if (m_searchField)
            m_searchField->setSearchMenuTemplate(m_searchFieldMenu);
    }

    if (defaults().boolForKey(TWAppDefaultsKeys::libraryHidden))
        collapseLibraryAndResize(false);
    else if (m_mainSplitView && !m_mainSplitView->setPositionUsingName(TWAppDefaultsKeys::mainSplitView))
        widenLibraryForWholeEntryNames();
    setPaneSegment(TWViewSelectorControl::LibrarySegment, libraryIsShown());
    if (defaults().boolForKey(TWAppDefaultsKeys::galleryOpen))
        showGallery();
    if (defaults().boolForKey(TWAppDefaultsKeys::dropBoxOpen))
        openDropBox();
    if (defaults().boolForKey(TWAppDefaultsKeys::notesDrawerOpen))
        openNotesDrawer();

    if (defaults().boolForKey(TWDefaultsKeys::autosaveEntries) &&
        !defaults().boolForKey(TWDefaultsKeys::autosaveEntriesConstant))
        startAutosaveTimer();
    setupToolbar();
    // Until the library shows a selected entry, the editor shows the journal's title page.
    if (m_entryManager && !m_entryManager->currentEntry())
        clearTextViewForNewSelection();
    if (m_mainJournalWindow)
        m_mainJournalWindow->makeKeyAndOrderFront();
    restoreDividersOnceShown();
}

void TWJournal::runJournalSetup()
{
    if (!m_journalSetup)
        m_journalSetup = new TWJournalSetup;
    TWJournalSetup* setup = m_journalSetup;
    setup->setTWJournal(this);

    if (!setup->saveSettingsAndFinish()) {
        // The folder could not be made and the user chose to quit.
        delete setup;
        terminate(0);
        return;
    }
    if (runLaunchPasswordIfRequired(m_pathStart, true))
        setUpMainWindow();
    delete setup; // clears m_journalSetup through setJournalSetup(nullptr)
}

// ---- Paths and accessors

void TWJournal::setPathStart(const QString& path)
{
    if (path == m_pathStart)
        return;
    m_pathStart = path;
    if (m_libraryManager)
        m_libraryManager->reloadLibraryFromRootPath(m_pathStart);
}

void TWJournal::setPathToJournal(const QString& path)
{
    m_pathToJournal = path;
}

TWBackupManager* TWJournal::backupManager() const
{
    return m_backupManager;
}

TWLibraryManager* TWJournal::libraryManager() const
{
    return m_libraryManager;
}

TWJEntryManager* TWJournal::entryManager() const
{
    return m_entryManager;
}

TWMainWindow* TWJournal::mainJournalWindow() const
{
    return m_mainJournalWindow;
}

PlSearchField* TWJournal::searchField() const
{
    return m_searchField;
}

TWKSplitView* TWJournal::mainSplitView() const
{
    return m_mainSplitView;
}

TWKSplitView* TWJournal::entrySplitView() const
{
    return m_entrySplitView;
}

QMenu* TWJournal::searchFieldMenu() const
{
    return m_searchFieldMenu;
}

QMenu* TWJournal::entryTemplatesMenu() const
{
    return m_entryTemplatesMenu;
}
