/*
 * Connects the journals list, the entries outline, the tags outline, the calendar, the editor and
 * the history, and passes a selection or change in one on to the others. A selection that would
 * replace the shown entry passes checkAndSaveIfNeeded, then goes to the display target, and a
 * single entry that was shown goes on to the history. awakeFromNib builds the journals and entries
 * delegates and the view manager. The tags delegate and calendar target are made when first needed
 * and filled from the entries delegate, so code that merely keeps them current tests their
 * pointers first.
 */
#include "TWLibraryManager.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWDeviceSyncEntryHandler.h"
#include "TWEntryTemplateManager.h"
#include "TWHeaderUtil.h"
#include "TWJournal.h"
#include "TWKCalendarContainer.h"
#include "TWKOutlineView.h"
#include "TWKResizingTableView.h"
#include "TWKSplitView.h"
#include "TWLibraryDisplayTarget.h"
#include "TWLibraryHistoryManager.h"
#include "TWLibraryView.h"
#include "TWLibraryViewManager.h"
#include "TWMainWindow.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>

#include <utility>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The journal folder of an entry package: the package path less its year, month and day parts.
QString journalOfPackage(const QString& packagePath)
{
    // "/lib/Work/2024/3/15.ext" gives "/lib/Work" after three steps up. The path is cleaned first
    // because a trailing slash would use up one of the steps.
    QString path = QDir::cleanPath(packagePath);
    for (int level = 0; level < 3; ++level)
        path = QFileInfo(path).path();
    return path;
}

} // namespace

TWLibraryManager::TWLibraryManager(QObject* parent) : QObject(parent) {}

TWLibraryManager::~TWLibraryManager()
{
    // The views go with the library view; the delegates must not hear from them meanwhile.
    if (m_entriesDelegate)
        m_entriesDelegate->setLibraryManager(nullptr);
    if (m_journalsDelegate)
        m_journalsDelegate->setLibraryManager(nullptr);
    if (m_tagsDelegate)
        m_tagsDelegate->setLibraryManager(nullptr);
    if (m_calendarTarget)
        m_calendarTarget->setLibraryManager(nullptr);
    if (m_libraryViewManager && m_libraryViewManager->hasEntriesOutlineView())
        m_entriesDelegate->setEntriesOutlineView(nullptr);
    if (m_libraryViewManager && m_journalsDelegate)
        m_journalsDelegate->setJournalsTableView(nullptr);
    // Released by hand, after the delegates have let go of their views and while they still exist;
    // left to member destruction, this would depend on the order of declaration.
    m_libraryViewManager.reset();
}

TWJournal* TWLibraryManager::twJournal() const
{
    return m_twJournal;
}

void TWLibraryManager::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWLibraryDisplayTarget* TWLibraryManager::displayTarget() const
{
    // A target held in m_displayTarget goes before the TWJournal. With neither the result is null,
    // and callers take that as nothing to ask or show.
    if (TWLibraryDisplayTarget* target = m_displayTarget.get())
        return target;
    return m_twJournal.data();
}

// ---------------------------------------------------------------------------------------------
// Start

void TWLibraryManager::awakeFromNib()
{
    // The journals delegate comes before installJournalMenu, which connects the menu's actions to
    // it.
    m_journalsDelegate = std::make_unique<TWJournalsDelegate>();
    m_journalsDelegate->setLibraryManager(this);
    installJournalMenu();
    if (defaults().boolForKey(TWAppDefaultsKeys::showEntryTags) && m_showTagsMenuItem)
        m_showTagsMenuItem->setText(QStringLiteral("Hide Tags"));
    // The entries delegate has to exist before tagsDelegate() or calendarTarget() is called below,
    // since both take their first contents from it.
    m_entriesDelegate = std::make_unique<TWEntriesDelegate>();
    m_entriesDelegate->setLibraryManager(this);
    const int mode = m_libraryView ? m_libraryView->libraryViewMode() : ListMode;
    // At the start just the delegate of the chosen mode is made; the other one follows when
    // something first asks for it.
    if (mode == TagsMode)
        tagsDelegate();
    else if (mode == CalendarMode)
        calendarTarget();
    if (m_libraryView) {
        m_libraryViewManager = std::make_unique<TWLibraryViewManager>(
            m_libraryView, TWLibraryViewManager::libraryModeWithJournals, this);
        m_libraryViewManager->setLibraryStyle(1003);
    }
    m_libraryMode = TWLibraryViewManager::libraryModeWithJournals;
    installLibraryCommands();
    if (defaults().boolForKey(TWAppDefaultsKeys::showEntryTags) && displayTarget() && m_twJournal &&
        m_twJournal->entrySplitView())
        displayTarget()->toggleTagPanelInView(m_twJournal->entrySplitView()->parentWidget());
    if (defaults().boolForKey(TWDefaultsKeys::hideLibraryLocks)) {
        if (m_showLibraryLocksMenuItem)
            m_showLibraryLocksMenuItem->setText(QStringLiteral("Show Library Locks"));
        if (m_libraryViewManager)
            m_libraryViewManager->hideLocksColumns();
    }
    // The lock columns draw their marks only while a locking password is set: a password set
    // or removed in the preferences shows or clears them at once, not at the next launch.
    connect(&defaults(), &PlUserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == TWDefaultsKeys::lockingPasswordSet)
            lockingPasswordDidChange();
    });
}

void TWLibraryManager::lockingPasswordDidChange()
{
    if (m_journalsDelegate)
        m_journalsDelegate->refreshLockMarks();
    if (!m_libraryViewManager)
        return;
    // Laid out again as they stand, so a shown lock column has its width.
    if (m_libraryViewManager->locksColumnsHidden())
        m_libraryViewManager->hideLocksColumns();
    else
        m_libraryViewManager->showLocksColumns();
    if (m_libraryViewManager->hasEntriesOutlineView())
        m_libraryViewManager->entriesOutlineView()->viewport()->update();
}

void TWLibraryManager::installJournalMenu()
{
    // The "Journal" menu of the menu bar; made here while the main window's menus do not have it.
    QMenuBar* menuBar = m_twJournal && m_twJournal->mainJournalWindow()
                            ? m_twJournal->mainJournalWindow()->menuBar()
                            : nullptr;
    // Without a menu bar no Journal menu is made and its two actions are not created.
    if (!menuBar)
        return;
    // Looked up by object name, so a Journal menu the window already has is extended and not made
    // a second time.
    QMenu* journalMenu = menuBar->findChild<QMenu*>(QStringLiteral("journalMenu"));
    if (!journalMenu) {
        journalMenu = new QMenu(QStringLiteral("Journal"), menuBar);
        journalMenu->setObjectName(QStringLiteral("journalMenu"));
        // Journal goes right after File: with File, Edit and View, this becomes Edit. It stays
        // null when there is no File menu or File is the last one, and insertMenu then appends.
        QAction* before = nullptr;
        const QList<QAction*> menus = menuBar->actions();
        for (int i = 0; i < menus.size(); ++i)
            if (menus.at(i)->menu() && menus.at(i)->menu()->objectName() == QLatin1String("fileMenu"))
                before = menus.value(i + 1);
        menuBar->insertMenu(before, journalMenu);
    }
    TWJournalsDelegate* journals = m_journalsDelegate.get();
    // The journals list's items come first, before the description's own.
    QAction* first = journalMenu->actions().value(0);
    m_createNewJournalMenuItem = new QAction(QStringLiteral("Create New Journal..."), journalMenu);
    journalMenu->insertAction(first, m_createNewJournalMenuItem);
    m_createNewJournalMenuItem->setObjectName(QStringLiteral("createNewJournalMenuItem"));
    connect(m_createNewJournalMenuItem, &QAction::triggered, journals, &TWJournalsDelegate::createNewJournal);
    m_renameSelectedJournalMenuItem = new QAction(QStringLiteral("Rename Selected Journal..."), journalMenu);
    journalMenu->insertAction(first, m_renameSelectedJournalMenuItem);
    m_renameSelectedJournalMenuItem->setObjectName(QStringLiteral("renameSelectedJournalMenuItem"));
    connect(m_renameSelectedJournalMenuItem, &QAction::triggered, journals,
            &TWJournalsDelegate::renameSelectedJournal);
    // Renaming needs a selected journal.
    connect(journalMenu, &QMenu::aboutToShow, this, [this] {
        if (m_renameSelectedJournalMenuItem && m_journalsDelegate)
            m_renameSelectedJournalMenuItem->setEnabled(m_journalsDelegate->validateRenameSelectedJournal());
    });
}

// Makes the delegate at the first call and hands it the unlocked nodes of the journal open at that
// moment. From then on a change of journal hands over the new nodes, so nothing is filled in again
// here.
TWTagsDelegate* TWLibraryManager::tagsDelegate()
{
    if (!m_tagsDelegate) {
        m_tagsDelegate = std::make_unique<TWTagsDelegate>();
        m_tagsDelegate->setLibraryManager(this);
        if (m_entriesDelegate)
            m_tagsDelegate->setAllEntryNodes(m_entriesDelegate->unlockedEntryNodes());
    }
    return m_tagsDelegate.get();
}

// Like tagsDelegate(), this makes the target at the first call. It takes over the entries
// delegate's current path, so a calendar made late starts on the journal that is already open.
TWCalendarTarget* TWLibraryManager::calendarTarget()
{
    if (!m_calendarTarget) {
        m_calendarTarget = std::make_unique<TWCalendarTarget>();
        m_calendarTarget->setLibraryManager(this);
        if (m_entriesDelegate)
            m_calendarTarget->setParentPath(m_entriesDelegate->parentPath());
    }
    return m_calendarTarget.get();
}

int TWLibraryManager::libraryStyle() const
{
    // 0 stands for no view manager, which is also the case before awakeFromNib.
    return m_libraryViewManager ? m_libraryViewManager->libraryStyle() : 0;
}

void TWLibraryManager::setLibraryStyle(int style)
{
    if (m_libraryViewManager)
        m_libraryViewManager->setLibraryStyle(style);
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool TWLibraryManager::checkAndSaveIfNeeded()
{
    TWLibraryDisplayTarget* target = displayTarget();
    return !target || target->checkAndSaveIfNeeded();
}

bool TWLibraryManager::isOnScreen(const QWidget* view) const
{
    // A missing view counts as not on screen. isVisible is also false while a parent is hidden, so
    // an outline inside a hidden window does not count either.
    return view && view->isVisible();
}

void TWLibraryManager::setPathToJournal(const QString& path)
{
    if (m_twJournal)
        m_twJournal->setPathToJournal(path);
}

TWLibraryManager::EntriesViewMode TWLibraryManager::currentEntriesViewMode() const
{
    // Judged by the view now in place, not by the stored mode. The calendar is tested first, a
    // scroll area or no view at all counts as the list, and anything else as the tags view.
    QWidget* current = m_libraryView ? m_libraryView->currentEntriesView() : nullptr;
    if (qobject_cast<TWKCalendarContainer*>(current))
        return CalendarMode;
    if (!current || qobject_cast<QAbstractScrollArea*>(current))
        return ListMode;
    return TagsMode;
}

void TWLibraryManager::clearCalendar()
{
    if (!m_calendarTarget)
        return;
    m_calendarTarget->setParentPath(QString());
    if (TWKCalendarContainer* calendar = m_calendarTarget->calendarView()) {
        calendar->selectDate(QDate());
        calendar->update();
    }
    // Forgotten together with the selection; a later refusal in calendarTargetDidSelectEntry would
    // otherwise put back a day of the journal that was left.
    m_calendarShownDay = QDate();
}

// The common way of the entries and tags outlines to the editor. A null entry asks for the title
// page. The answer is false only when the display target says no, and the outline then puts its
// former rows back.
bool TWLibraryManager::showSelection(int index, const std::shared_ptr<PFEntry>& entry,
                                     bool numberOfRowsChanged)
{
    TWLibraryDisplayTarget* target = displayTarget();
    if (!entry)
        return !target || target->clearTextViewForNewSelection();
    if (target && !target->displayEntry(entry, index, numberOfRowsChanged))
        return false;
    // Recorded after the target has accepted, so an entry the editor refused does not enter the
    // history. During a step through the history the manager ignores this call.
    if (m_historyManager)
        m_historyManager->updateHistoryWithEntry(entry);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Queries

QList<std::shared_ptr<PFEntry>> TWLibraryManager::selectedEntries()
{
    switch (currentEntriesViewMode()) {
    case CalendarMode: {
        // The calendar selects one day at a time, so the list has one entry, or none for a day
        // without an entry.
        const std::shared_ptr<PFEntry> entry = calendarTarget()->selectedEntry();
        return entry ? QList<std::shared_ptr<PFEntry>>{entry} : QList<std::shared_ptr<PFEntry>>();
    }
    case TagsMode:
        return tagsDelegate()->selectedEntries();
    default:
        return m_entriesDelegate ? m_entriesDelegate->selectedEntries() : QList<std::shared_ptr<PFEntry>>();
    }
}

int TWLibraryManager::numberOfSelectedEntries()
{
    // This goes by the library view's chosen mode, while selectedEntries goes by the view in
    // place.
    const int mode = m_libraryView ? m_libraryView->libraryViewMode() : ListMode;
    if (mode == CalendarMode) {
        const TWKCalendarContainer* calendar = m_calendarTarget ? m_calendarTarget->calendarView() : nullptr;
        // In the calendar a valid selected day counts as 1, without a look at whether it has an
        // entry. A calendar target not made yet gives 0 and is not created for the question.
        return calendar && calendar->selectedDate().isValid() ? 1 : 0;
    }
    if (mode == ListMode)
        return m_entriesDelegate ? m_entriesDelegate->numberOfSelectedEntries() : 0;
    return tagsDelegate()->numberOfSelectedEntries();
}

// ---------------------------------------------------------------------------------------------
// Commands

void TWLibraryManager::reloadLibraryFromRootPath(const QString& rootPath)
{
    if (!m_journalsDelegate)
        return;
    m_journalsDelegate->retrieveJournalsFromPath(rootPath);
    // Reading the folder can change the number of journals, so the layout is fitted after the list
    // is filled.
    if (m_libraryView)
        m_libraryView->adjustLayout();
    // The tags are the journals folder's: its tag file may differ from the one read before.
    if (m_tagsDelegate)
        m_tagsDelegate->tagsChanged();
}

// Opens the entry's journal and then the entry. The three answers matter to the history:
// SaveRefused means nothing was changed and its position stays, while NotShown lets it move past
// an entry that is gone.
TWLibraryManager::EntrySelection TWLibraryManager::showEntryAtPath(const QString& packagePath,
                                                                   int sessionIndex)
{
    if (!m_journalsDelegate || !m_entriesDelegate)
        return EntrySelection::NotShown;
    // Asked before the journal is selected, so a refusal leaves both the journal and the shown
    // entry as they are.
    if (!checkAndSaveIfNeeded())
        return EntrySelection::SaveRefused;
    // A call that ends in Shown may leave this set, so it is cleared before each new attempt.
    m_skippedJournalRestore = false;
    {
        // The journal's stored selection is not shown first: the entry replaces it at once.
        const QScopedValueRollback choosingEntry(m_choosingEntryInJournal, true);
        if (!m_journalsDelegate->selectJournalAtPath(journalOfPackage(packagePath), true))
            return EntrySelection::NotShown;
    }
    const EntrySelection shown = showEntryOfSelectedJournal(packagePath, sessionIndex);
    // No such entry after all: the journal shows what choosing it shows.
    if (shown != EntrySelection::Shown && std::exchange(m_skippedJournalRestore, false))
        restoreSelectionOfNewJournal();
    return shown;
}

TWLibraryManager::EntrySelection TWLibraryManager::showEntryOfSelectedJournal(const QString& packagePath,
                                                                              int sessionIndex)
{
    if (currentEntriesViewMode() != CalendarMode) {
        // What came of the selection is read back from the outline: Shown needs exactly one
        // selected entry, and its cleaned path must equal the cleaned path asked for.
        m_entriesDelegate->selectEntryAtPath(packagePath, sessionIndex, true);
        const QList<std::shared_ptr<PFEntry>> shown = m_entriesDelegate->selectedEntries();
        return shown.size() == 1 &&
                       QDir::cleanPath(shown.first()->packagePath()) == QDir::cleanPath(packagePath)
                   ? EntrySelection::Shown
                   : EntrySelection::NotShown;
    }
    const std::shared_ptr<PFEntry> entry = m_entriesDelegate->entryObjectWithPath(packagePath);
    if (!entry || !calendarTarget()->selectDate(entry->entryDateAsRawCalendarDate()))
        return EntrySelection::NotShown;
    // A day chosen in the calendar displays session 0, so a later session needs this second
    // request. For index 0 there is nothing to add.
    if (sessionIndex > 0 && displayTarget())
        displayTarget()->displaySessionInCurrentEntry(sessionIndex);
    return EntrySelection::Shown;
}

void TWLibraryManager::selectEntry(const std::shared_ptr<PFEntry>& entry, const QString& journalTitle,
                                   int sessionIndex)
{
    // The journal is found by its title here, not from the entry's path. If it cannot be selected,
    // the entry is not looked for.
    if (!entry || !m_journalsDelegate || !m_journalsDelegate->selectJournalWithTitle(journalTitle))
        return;
    if (currentEntriesViewMode() == CalendarMode) {
        calendarTarget()->selectDate(entry->entryDateAsRawCalendarDate());
        if (sessionIndex > 0 && displayTarget())
            displayTarget()->displaySessionInCurrentEntry(sessionIndex);
        return;
    }
    m_entriesDelegate->selectEntryAtPath(entry->packagePath(), sessionIndex, true);
}

void TWLibraryManager::deselectAllSelectedEntries()
{
    // Touches the entries outline alone, and only once it has been made; a selection in the tags
    // outline or the calendar stays.
    if (m_libraryViewManager && m_libraryViewManager->hasEntriesOutlineView())
        m_libraryViewManager->entriesOutlineView()->deselectAll();
}

void TWLibraryManager::changeDisplayNameOfSelectedSession(const QString& name)
{
    if (m_entriesDelegate)
        m_entriesDelegate->changeDisplayNameOfSelectedSession(name);
}

void TWLibraryManager::mergeMatchingJournalsNow()
{
    // Merging rewrites journals on disk, so an unsaved entry is settled first and a refusal leaves
    // the journals unmerged.
    if (m_journalsDelegate && checkAndSaveIfNeeded())
        m_journalsDelegate->mergeMatchingJournals();
}

// ---------------------------------------------------------------------------------------------
// Unlocking

void TWLibraryManager::runPasswordWindowForLockedItems()
{
    if (m_twJournal)
        m_twJournal->runPasswordWindowForFunction(1);
}

void TWLibraryManager::journalsDelegateClickedOnLockedJournalAtIndex(TWJournalsDelegate* /*delegate*/,
                                                                     int row)
{
    // One locked item can be pending at a time: a node or a journal row. Setting one clears the
    // other, so unlockLibraryItem acts on the item clicked last. Both are set before the password
    // window runs.
    m_pendingNode.reset();
    m_pendingJournalIndex = row;
    runPasswordWindowForLockedItems();
}

void TWLibraryManager::entriesDelegateClickedOnLockedItem(TWEntriesDelegate* /*delegate*/,
                                                          const TWJournalNode::Ptr& item)
{
    // -1 stands for no journal row; rows count from 0, so 0 would name the first journal.
    m_pendingJournalIndex = -1;
    m_pendingNode = item;
    runPasswordWindowForLockedItems();
}

void TWLibraryManager::unlockLibraryItem()
{
    // The node is held weakly. If the tree was read again while the password window was open, the
    // lock gives null, and with the row at -1 nothing is unlocked.
    if (const TWJournalNode::Ptr node = m_pendingNode.lock()) {
        const bool removed = node->unlock();
        if (m_libraryViewManager && m_entriesDelegate) {
            TWKOutlineView* outline = m_libraryViewManager->entriesOutlineView();
            // The item is opened and redrawn whatever unlock answered; the alert about a marker
            // that stayed on disk comes after it.
            outline->expandItem(m_entriesDelegate->indexForNode(node.get()));
            outline->viewport()->update();
        }
        if (!removed)
            PlAlert(
                QStringLiteral("Could Not Unlock"),
                QStringLiteral("Penloft could not remove the lock marker from \"%1\", so the item will be "
                               "locked again the next time Penloft starts.")
                    .arg(node->path()),
                {QStringLiteral("OK")})
                .runModal();
    } else if (m_pendingJournalIndex >= 0 && m_journalsDelegate) {
        m_journalsDelegate->unlockJournalAtIndex(m_pendingJournalIndex);
        if (m_journalsDelegate->journalsTableView())
            m_journalsDelegate->journalsTableView()->viewport()->update();
    }
    // Cleared on each way through, so a second call without a new click unlocks nothing.
    m_pendingNode.reset();
    m_pendingJournalIndex = -1;
}

// ---------------------------------------------------------------------------------------------
// The journals list

bool TWLibraryManager::journalsDelegateShouldSelectJournalAtIndex(TWJournalsDelegate* /*delegate*/,
                                                                  int /*row*/)
{
    return checkAndSaveIfNeeded();
}

// Takes a journal choice to the entries, the calendar, the tags and the editor, in that order. An
// empty path means no journal. With newSelection false the same journal was renamed or read again,
// so its rows keep their state and the editor is left alone.
void TWLibraryManager::journalsDelegateDidSelectJournalAtPath(TWJournalsDelegate* /*delegate*/,
                                                              const QString& path, bool newSelection,
                                                              bool forceReload)
{
    if (!m_entriesDelegate)
        return;
    TWLibraryDisplayTarget* target = displayTarget();
    // A Ctrl-click on the selected row or a press below the rows clears the list without asking
    // first (choosing another journal asked): an edited entry the user keeps keeps its journal.
    if (newSelection && path.isEmpty() && !m_entriesDelegate->parentPath().isEmpty() &&
        !checkAndSaveIfNeeded()) {
        // Nothing has been changed yet at this point; the list merely gets back the row of the
        // journal that is still open.
        if (m_journalsDelegate)
            m_journalsDelegate->selectJournalAtPathQuietly(m_entriesDelegate->parentPath());
        return;
    }
    // With no journal each part is emptied, and the editor shows the title page instead of an
    // entry of the journal that was left.
    if (path.isEmpty()) {
        setPathToJournal(QString());
        m_entriesDelegate->setParentPath(QString());
        clearCalendar();
        if (m_tagsDelegate)
            m_tagsDelegate->setAllEntryNodes({});
        if (target)
            target->clearTextViewForNewSelection();
        return;
    }
    // The same journal under a new name or read again keeps its rows and its selection.
    const TWEntriesDelegate::StampState kept =
        newSelection ? TWEntriesDelegate::StampState() : m_entriesDelegate->stampState();
    if (forceReload) {
        // Passing through the empty path makes the later call with the real path a change, even
        // when that journal is the one already open.
        m_entriesDelegate->setParentPath(QString());
        if (m_calendarTarget)
            m_calendarTarget->setParentPath(QString());
    }
    // The outline's selection is recorded before the new path brings in other rows.
    m_entriesDelegate->recordOutlineSelectionsInDefaults();
    setPathToJournal(path);
    m_entriesDelegate->setParentPath(path);
    if (m_libraryViewManager) {
        TWKOutlineView* outline = m_libraryViewManager->entriesOutlineView();
        // The name is built from the journal's folder name, so the outline's stored state is kept
        // per journal. It is set once the new rows are there.
        outline->setAutosaveName(
            TWAppDefaultsKeys::entriesOutlineOfJournal(PlFileUtil::lastPathComponent(path)));
        // Comes after the autosave name, so that the state kept from before the reload has the
        // last word over the stored one.
        if (!newSelection)
            m_entriesDelegate->restoreStampState(kept);
    }
    if (m_calendarTarget) {
        // The same order as for the outline: the selection is recorded before the calendar moves
        // to the new journal.
        m_calendarTarget->recordSelectionInDefaults();
        m_calendarTarget->setParentPath(path);
        if (m_calendarTarget->calendarView())
            m_calendarTarget->calendarView()->redrawCalendars();
    }
    if (m_tagsDelegate)
        m_tagsDelegate->setAllEntryNodes(m_entriesDelegate->unlockedEntryNodes());
    if (!newSelection)
        return;
    // showEntryAtPath is choosing an entry and will show it next. The skipped restore is noted
    // here, so that it can be made up for if the entry turns out not to be there.
    if (m_choosingEntryInJournal) {
        m_skippedJournalRestore = true;
        return;
    }
    restoreSelectionOfNewJournal();
}

// Puts back the selection stored for the journal now open. When nothing could be restored, the
// title page takes the place of the former journal's entry.
void TWLibraryManager::restoreSelectionOfNewJournal()
{
    bool restored = false;
    // By the chosen mode, not by what is on screen: at launch the journal is chosen before the
    // window shows.
    if (m_calendarTarget && currentEntriesViewMode() == CalendarMode)
        restored = m_calendarTarget->recoverSelectionFromDefaults();
    else
        restored = m_entriesDelegate->recoverOutlineSelectionsFromDefaults();
    if (!restored)
        if (TWLibraryDisplayTarget* target = displayTarget())
            target->clearTextViewForNewSelection();
}

// The journal is gone already when this is called, so whatever showed it is emptied without a save
// check: the path, the rows and their data, the calendar, the tags and finally the editor.
void TWLibraryManager::journalsDelegateDidDeleteJournalAtIndex(TWJournalsDelegate* /*delegate*/, int /*row*/)
{
    if (m_libraryView)
        m_libraryView->adjustLayout();
    setPathToJournal(QString());
    if (m_entriesDelegate) {
        m_entriesDelegate->setParentPath(QString());
        m_entriesDelegate->removeEntriesData();
    }
    clearCalendar();
    if (m_tagsDelegate)
        m_tagsDelegate->setAllEntryNodes({});
    if (TWLibraryDisplayTarget* target = displayTarget())
        target->clearTextViewForNewSelection();
}

void TWLibraryManager::journalsDelegateDidCreateNewJournalAtPath(TWJournalsDelegate* delegate,
                                                                 const QString& path, bool select)
{
    if (m_libraryView)
        m_libraryView->adjustLayout();
    // Selecting the new journal replaces the shown entry: it is saved or left first.
    if (select && checkAndSaveIfNeeded())
        delegate->selectJournalAtPath(path);
}

void TWLibraryManager::journalsDelegateReceivedEntryPaths(
    TWJournalsDelegate* /*delegate*/, const QStringList& paths, const QString& sourceTitle,
    const QString& /*sourcePath*/, const QString& destinationTitle, const QString& destinationPath)
{
    // The shown entry may be among the moved ones: it is saved or left first.
    if (!checkAndSaveIfNeeded())
        return;
    // Collects the sources that were moved or merged. Their rows alone leave the outline at the
    // end; an entry that was skipped or failed keeps its row.
    QStringList handled;
    for (const QString& source : paths) {
        const QStringList components = QDir::cleanPath(source).split(QLatin1Char('/'));
        // A path of fewer than three components has no year, month and day parts to carry over.
        if (components.size() < 3)
            continue;
        // The last three parts are set under the other journal: "/lib/Work/2024/3/15.ext" moved to
        // "/lib/Home" becomes "/lib/Home/2024/3/15.ext".
        const QString target =
            QDir(destinationPath).filePath(components.mid(components.size() - 3).join(QLatin1Char('/')));
        const QString folder = QFileInfo(target).path();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            PlLog::log(QStringLiteral("TWLibraryManager: Error creating directory at path %1 error:%2")
                           .arg(folder, QStringLiteral("the folder could not be created")));
        // exists() follows links and is false for a link whose target is missing. The second test
        // makes such a link count as an occupied place too.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            const std::shared_ptr<PFEntry> existing = PFEntry::entryWithContentsOfFile(target);
            const std::shared_ptr<PFEntry> moved = PFEntry::entryWithContentsOfFile(source);
            if (!existing || !moved) {
                PlLog::log(QStringLiteral("TWLibraryManager: Error moving entry %1 to path %2 error:%3")
                               .arg(source, target, QStringLiteral("an entry could not be read")));
                // When either entry cannot be read there is nothing to merge. Both stay as they
                // are and the loop goes on with the next path.
                continue;
            }
            const QDate day = existing->entryDate();
            const int answer =
                PlAlert::panel(QStringLiteral("Duplicate Entry"),
                               QStringLiteral("An entry already exists in the journal \"%1\" for %2.")
                                   .arg(destinationTitle, QLocale().toString(day, QLocale::LongFormat)),
                               QStringLiteral("Merge"), QStringLiteral("Stop Moving Entries"),
                               QStringLiteral("Skip Entry"))
                    .runModal();
            // This leaves the loop, not the method: entries handled before the stop are still
            // taken out of the outline below.
            if (answer == PlAlert::AlternateReturn)
                break;
            // A merge counts as handled only when incorporateEntry reports success. After a failed
            // merge or "Skip Entry" the source keeps its place in the old journal's rows.
            if (answer == PlAlert::DefaultReturn && existing->incorporateEntry(*moved))
                handled.append(source);
            continue;
        }
        const PlFileUtil::MoveResult result = PlFileUtil::moveFolder(source, target);
        if (!result.moved) {
            PlLog::log(QStringLiteral("TWLibraryManager: Error moving entry %1 to path %2 error:%3")
                           .arg(source, target, result.error));
            continue;
        }
        handled.append(source);
        // Only an entry moved as a whole gets its header rewritten; a merged one has continued
        // above.
        if (PlUserDefaults::standard().boolForKey(TWDefaultsKeys::useHeaders))
            rewriteHeaderOfMovedEntry(target, sourceTitle, destinationTitle);
    }
    // Done once after the loop, for all handled paths together.
    if (!handled.isEmpty() && m_entriesDelegate)
        m_entriesDelegate->removeEntryNodesWithPaths(handled);
}

void TWLibraryManager::rewriteHeaderOfMovedEntry(const QString& packagePath, const QString& sourceTitle,
                                                 const QString& destinationTitle)
{
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(packagePath);
    if (!entry)
        return;
    const QVariant data = entry->dataForMainEntry();
    TWCryptoUtil crypto;
    std::optional<PlAttributedString> text;
    // The main text comes either as a dictionary, which is decrypted, or as plain attributed text.
    // Any other type leaves the text empty, and the method ends at the next check.
    if (data.metaType().id() == QMetaType::QVariantMap)
        text = crypto.decryptedTextFromDictionary(data.toMap());
    else if (data.metaType() == QMetaType::fromType<PlAttributedString>())
        text = data.value<PlAttributedString>();
    // A text that cannot be read here, or has no header of its old journal, stays as it was moved.
    const QDate day = entry->entryDate();
    // The text is tested before it is used. The same day is passed for the old and the new header,
    // so it is the journal title that changes.
    if (!text || !TWHeaderUtil::sharedUtility().replaceHeader(*text, day, sourceTitle, day, destinationTitle))
        return;
    // The form written follows the current encryption setting, not the form the text was read in.
    if (!PlUserDefaults::standard().boolForKey(TWDefaultsKeys::encryptFiles)) {
        entry->setMainEntryData(QVariant::fromValue(*text));
    } else if (const std::optional<QVariantMap> sealed = crypto.encryptedDataFromText(*text)) {
        entry->setMainEntryData(QVariant(*sealed));
    } else {
        PlLog::log(QStringLiteral("The header of the moved entry at path:%1 was left: no encryption key")
                       .arg(packagePath));
        // Leaves before saveEntryData: with encryption on and no key, the text is not written
        // unencrypted, and the entry keeps its old header.
        return;
    }
    // A failed save is just logged; the entry has been moved by now and stays in its new journal.
    if (!entry->saveEntryData())
        PlLog::log(
            QStringLiteral("The header of the moved entry at path:%1 could not be saved").arg(packagePath));
}

void TWLibraryManager::journalsDelegateDidFinishMergingJournals(TWJournalsDelegate* /*delegate*/)
{
    // The journals list changed length.
    if (m_libraryView)
        m_libraryView->adjustLayout();
}

void TWLibraryManager::journalsDelegateDidFinishUpdatingJournalsFromDeviceData(TWJournalsDelegate* delegate)
{
    TWDeviceSync* sync = TWDeviceSync::sharedDeviceManager();
    // The sync gets one of two answers: with two-way sync the journals to send back, otherwise
    // just the word that the update is finished.
    if (PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::devicesTwoWaySync))
        sync->delegateFinishedUpdatingAndReturnedJournalsToSend(delegate->journalsFormattedForReturnSync());
    else
        sync->delegateDidFinishUpdatingJournalsFromDeviceData();
}

// ---------------------------------------------------------------------------------------------
// The phone sync

void TWLibraryManager::deviceSyncDidReceiveDeviceTagData(TWDeviceSync* /*sync*/, const QVariantList& tags)
{
    // A reason left from an earlier transfer must not turn this one down.
    m_phoneTransferRefusal.clear();
    // Nothing of a transfer is taken in while the editor holds an entry it could not save.
    if (!checkAndSaveIfNeeded()) {
        m_phoneTransferRefusal = QStringLiteral(
            "The entries from Penloft M were not taken in: the entry being edited could not be saved.");
        return;
    }
    // The tag store has undone the change and said why; the phone keeps its tags and entries
    // for another transfer.
    if (!TWTagManager::sharedManager()->updateTagsFromDeviceTags(tags)) {
        m_phoneTransferRefusal = QStringLiteral(
            "The entries from Penloft M were not taken in: the tags from Penloft M could not be saved.");
        return;
    }
    // Done after the store has taken the tags, so the menu, the tags outline and the editor show
    // the new set.
    buildTagsMenu();
    if (m_tagsDelegate)
        m_tagsDelegate->tagsChanged();
    if (TWLibraryDisplayTarget* display = displayTarget())
        display->entryTagsDidChange();
}

void TWLibraryManager::deviceSyncDidReceiveData(TWDeviceSync* sync, const QVariantList& journals,
                                                const QString& deviceName, double lastReceived)
{
    // Taken out and cleared in one step, so the refusal counts for this transfer and not for the
    // next.
    const QString refusal = std::exchange(m_phoneTransferRefusal, QString());
    if (!refusal.isEmpty()) {
        sync->delegateFailedUpdatingJournals(refusal);
        return;
    }
    if (!m_journalsDelegate) {
        sync->delegateFailedUpdatingJournals(
            QStringLiteral("The entries from Penloft M were not taken in: the library is not open."));
        return;
    }
    // No phone entry stays open while it is rewritten.
    if (m_journalsDelegate->selectedJournalIsDeviceBased()) {
        // Both the outline and the calendar can hold the open entry, so both selections are
        // cleared before the files are rewritten.
        deselectAllSelectedEntries();
        if (m_calendarTarget && m_calendarTarget->calendarView())
            m_calendarTarget->calendarView()->selectDate(QDate());
    }
    QString error;
    // Just the failure is answered here. The word of success is sent in
    // journalsDelegateDidFinishUpdatingJournalsFromDeviceData.
    if (!m_journalsDelegate->updateDeviceBasedJournalsWithReceivedData(journals, deviceName, lastReceived,
                                                                       &error))
        sync->delegateFailedUpdatingJournals(error);
}

void TWLibraryManager::deviceSyncReceivedAcknowledgementOfTransferWithTime(TWDeviceSync* sync, double time)
{
    // Time and marks are set on the acknowledgement, not on sending. A transfer that was never
    // confirmed leaves its entries unmarked. The time is stored under the device's name, so
    // several devices do not share one.
    PlUserDefaults::standard().setObject(time, TWAppDefaultsKeys::timeLastSentToDevice(sync->deviceName()));
    TWDeviceSyncEntryHandler::sharedHandler()->markFormattedEntriesSent();
}

// ---------------------------------------------------------------------------------------------
// The entries and tags outlines

bool TWLibraryManager::entriesDelegateShouldSelectItem(TWEntriesDelegate* /*delegate*/,
                                                       TWJournalNode* /*item*/)
{
    return checkAndSaveIfNeeded();
}

bool TWLibraryManager::entriesDelegateDidSelectSessionAtIndex(TWEntriesDelegate* /*delegate*/, int index,
                                                              const std::shared_ptr<PFEntry>& entry,
                                                              bool numberOfRowsChanged)
{
    return showSelection(index, entry, numberOfRowsChanged);
}

// Several entries are shown together but not entered in the history, which records single entries.
// Without a display target the selection is accepted.
bool TWLibraryManager::entriesDelegateDidSelectEntries(TWEntriesDelegate* /*delegate*/,
                                                       const QList<std::shared_ptr<PFEntry>>& entries,
                                                       bool numberOfRowsChanged)
{
    TWLibraryDisplayTarget* target = displayTarget();
    return !target || target->displayMultipleEntries(entries, numberOfRowsChanged);
}

std::shared_ptr<PFEntry> TWLibraryManager::entriesDelegateShownEntry(TWEntriesDelegate* /*delegate*/)
{
    TWLibraryDisplayTarget* target = displayTarget();
    return target ? target->shownEntry() : nullptr;
}

void TWLibraryManager::entriesDelegateDidDeleteItems(TWEntriesDelegate* /*delegate*/,
                                                     const QList<TWJournalNode::Ptr>& /*items*/)
{
    // The outline has already dropped the rows. The selected journal's information and the
    // calendar's entries are brought up to date from what is left.
    if (m_journalsDelegate)
        m_journalsDelegate->updateJournalInfoForSelectedJournal();
    if (m_calendarTarget)
        m_calendarTarget->getEntries();
}

void TWLibraryManager::entriesDelegateWillDeleteSessionAtIndex(TWEntriesDelegate* /*delegate*/, int index)
{
    // The editor is asked to delete the session, not the outline. The rows are adjusted when
    // didDeleteSessionAtIndex is called.
    if (TWLibraryDisplayTarget* target = displayTarget())
        target->deleteSessionAtIndex(index);
}

bool TWLibraryManager::tagsDelegateDidSelectSessionAtIndex(TWTagsDelegate* /*delegate*/, int index,
                                                           const std::shared_ptr<PFEntry>& entry,
                                                           bool numberOfRowsChanged)
{
    return showSelection(index, entry, numberOfRowsChanged);
}

bool TWLibraryManager::tagsDelegateDidSelectEntries(TWTagsDelegate* /*delegate*/,
                                                    const QList<std::shared_ptr<PFEntry>>& entries,
                                                    bool numberOfRowsChanged)
{
    TWLibraryDisplayTarget* target = displayTarget();
    return !target || target->displayMultipleEntries(entries, numberOfRowsChanged);
}

bool TWLibraryManager::tagsDelegateShouldSelectItem(TWTagsDelegate* /*delegate*/, TWJournalNode* /*item*/)
{
    // The tags outline is gated like the others: it replaces the shown entry too.
    return checkAndSaveIfNeeded();
}

// ---------------------------------------------------------------------------------------------
// The calendar

bool TWLibraryManager::calendarTargetDidSelectEntry(TWCalendarTarget* target,
                                                    const std::shared_ptr<PFEntry>& entry, const QDate& date)
{
    // Putting the old day back or carrying an entry over selects a day by code and can lead here
    // again. That selection is accepted at once, without another save check or alert.
    if (m_restoringCalendarDay)
        return true;
    // A day the container selected by code has moved already; a refusal puts the old one back.
    const auto refuse = [this, target, &date] {
        TWKCalendarContainer* calendar = target ? target->calendarView() : nullptr;
        if (calendar && calendar->selectedDate() == date && date != m_calendarShownDay) {
            m_restoringCalendarDay = true;
            calendar->selectDate(m_calendarShownDay);
            m_restoringCalendarDay = false;
        }
        return false;
    };
    if (!checkAndSaveIfNeeded())
        return refuse();
    // The calendar offers no way to unlock, so a locked year, month or entry is turned down here,
    // before the editor is asked to show it.
    if (m_entriesDelegate && m_entriesDelegate->entryIsLockedForDate(date)) {
        PlAlert::panel(
            QStringLiteral("Item Locked"),
            QStringLiteral("The year, month or entry you are trying to select is locked. Use the list view "
                           "of the journal library to unlock it."),
            QStringLiteral("OK"))
            .runModal();
        return refuse();
    }
    TWLibraryDisplayTarget* display = displayTarget();
    if (entry) {
        if (display && !display->displayEntry(entry, 0, true))
            return refuse();
        if (m_historyManager)
            m_historyManager->updateHistoryWithEntry(entry);
        // Set only once the entry is shown, because refuse goes back to this day.
        m_calendarShownDay = date;
        return true;
    }
    // An empty day: the new-entry sheet for it, with the default template when there is one.
    if (display) {
        const QString templateName = TWEntryTemplateManager::sharedManager()->defaultTemplateName();
        // An empty name means there is no default template, and the plain new-entry sheet is used.
        if (!templateName.isEmpty())
            display->runNewEntryWindowForEntryTemplate(templateName, date);
        else
            display->runNewEntryWindowForDate(date, std::nullopt);
    }
    // The empty day itself is not kept as selected. If it has become the shown day by the time the
    // sheet call returns, refuse leaves the calendar on it.
    return refuse();
}

bool TWLibraryManager::calendarTargetShouldDeleteEntry(TWCalendarTarget* /*target*/,
                                                       const std::shared_ptr<PFEntry>& /*entry*/,
                                                       const QDate& /*date*/)
{
    return checkAndSaveIfNeeded();
}

void TWLibraryManager::calendarTargetDidDeleteEntry(TWCalendarTarget* /*target*/,
                                                    const std::shared_ptr<PFEntry>& entry,
                                                    const QDate& /*date*/)
{
    // The shown entry is saved or left before anything is deleted: a save after the delete
    // would write a deleted package back.
    if (!checkAndSaveIfNeeded())
        return;
    // The deletion itself happens here, through the entries delegate, and the editor then goes to
    // the title page so that it no longer holds the deleted entry.
    if (m_entriesDelegate)
        m_entriesDelegate->deleteEntry(entry);
    if (TWLibraryDisplayTarget* display = displayTarget())
        display->clearTextViewForNewSelection();
}

QList<std::shared_ptr<PFEntry>> TWLibraryManager::entriesArrayForCalendarTarget(TWCalendarTarget* /*target*/)
{
    // The calendar takes its entries from the entries delegate, so both views work on the same
    // journal. Without a delegate it gets an empty list.
    return m_entriesDelegate ? m_entriesDelegate->entriesArray() : QList<std::shared_ptr<PFEntry>>();
}

QList<std::shared_ptr<PFEntry>>
TWLibraryManager::entriesOfMonthForCalendarTarget(TWCalendarTarget* /*target*/, const QDate& day)
{
    return m_entriesDelegate ? m_entriesDelegate->entriesOfMonth(day) : QList<std::shared_ptr<PFEntry>>();
}

// ---------------------------------------------------------------------------------------------
// Switching the entries view

bool TWLibraryManager::libraryViewManagerShouldSwitchToMode(TWLibraryViewManager* /*manager*/, int mode)
{
    // The calendar and the tags view replace (or may replace) the shown entry.
    if (mode != CalendarMode && mode != TagsMode)
        return true;
    return checkAndSaveIfNeeded();
}

// Carries the selection into the view that was just put in place. The list and the calendar take
// over a single entry where there is one, while the tags view starts with nothing selected and the
// title page shown.
void TWLibraryManager::libraryViewManagerDidReplaceEntriesView(TWLibraryViewManager* manager,
                                                               QWidget* /*oldView*/, QWidget* newView)
{
    if (!manager || !m_entriesDelegate)
        return;
    TWKCalendarContainer* calendar = m_calendarTarget ? m_calendarTarget->calendarView() : nullptr;
    if (manager->hasTagsContainerView() && newView == manager->tagsContainerView()) {
        // The views left behind lose their selection, so an old choice does not come back when the
        // user returns to them.
        if (manager->hasEntriesOutlineView())
            manager->entriesOutlineView()->deselectAll();
        if (calendar) {
            calendar->selectDate(QDate());
            m_calendarShownDay = QDate();
        }
        if (TWLibraryDisplayTarget* display = displayTarget())
            display->clearTextViewForNewSelection();
        // The tags delegate gets fresh nodes on each switch, since changes made while it was off
        // screen may not have reached it.
        tagsDelegate()->setAllEntryNodes(m_entriesDelegate->unlockedEntryNodes());
        tagsDelegate()->refreshDisplayedEntries();
        return;
    }
    std::shared_ptr<PFEntry> carried;
    if (m_tagsDelegate) {
        const QList<std::shared_ptr<PFEntry>> tagged = m_tagsDelegate->selectedEntries();
        // Taken before the tags outline is deselected, which would lose it. Of several selected
        // entries the first is carried over.
        if (!tagged.isEmpty())
            carried = tagged.first();
        if (m_tagsDelegate->tagsOutlineView())
            m_tagsDelegate->tagsOutlineView()->deselectAll();
    }
    if (manager->hasEntriesOutlineView() && newView == manager->entriesOutlineView()) {
        // An entry chosen in the tags view goes before the calendar's. With neither, the outline
        // stays as it is.
        std::shared_ptr<PFEntry> entry = carried;
        if (!entry && m_calendarTarget)
            entry = m_calendarTarget->selectedEntry();
        if (entry)
            m_entriesDelegate->selectEntryAtPath(entry->packagePath());
        return;
    }
    if (manager->hasEntriesCalendarView() && newView == manager->entriesCalendarView()) {
        std::shared_ptr<PFEntry> entry = carried;
        // The calendar shows one day, so an outline selection of several entries is not carried
        // over, and the calendar then starts without a day.
        if (!entry && m_entriesDelegate->numberOfSelectedEntries() == 1) {
            const QList<std::shared_ptr<PFEntry>> selected = m_entriesDelegate->selectedEntries();
            if (!selected.isEmpty())
                entry = selected.first();
        }
        TWKCalendarContainer* container = manager->entriesCalendarView();
        if (entry) {
            // The entry shown stays shown, on the session it shows: its day is the calendar's,
            // with nothing more to ask or show.
            m_calendarShownDay = entry->entryDateAsRawCalendarDate();
            // While this is set, calendarTargetDidSelectEntry accepts the day at once. Without it
            // the entry would be displayed again, from session 0.
            m_restoringCalendarDay = true;
            container->selectDate(entry->entryDateAsRawCalendarDate());
            m_restoringCalendarDay = false;
            return;
        }
        // With nothing to carry over, the outline's selection, the calendar's day and the
        // remembered day are cleared together so that they agree.
        if (manager->hasEntriesOutlineView())
            manager->entriesOutlineView()->deselectAll();
        container->selectDate(QDate());
        m_calendarShownDay = QDate();
    }
}

// ---------------------------------------------------------------------------------------------
// Notices from the editor

void TWLibraryManager::addNewEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (!m_entriesDelegate || !entry)
        return;
    const bool outlineOnScreen = m_libraryViewManager && m_libraryViewManager->hasEntriesOutlineView() &&
                                 isOnScreen(m_libraryViewManager->entriesOutlineView());
    // The second argument is false in one case: the library is visible but shows another view than
    // the outline. With the whole library hidden it is true, as when the outline is on screen.
    m_entriesDelegate->addNewEntry(entry, outlineOnScreen || !isOnScreen(m_libraryView));
    if (m_calendarTarget)
        m_calendarTarget->addNewEntry(entry, true);
    // Comes last, after the entry has been added to the rows.
    if (m_journalsDelegate)
        m_journalsDelegate->updateJournalInfoForSelectedJournal();
}

void TWLibraryManager::addEntries(const QList<std::shared_ptr<PFEntry>>& entries)
{
    if (!m_entriesDelegate)
        return;
    for (int i = 0; i < entries.size(); ++i) {
        // Just the last entry is added with true, so for three entries the calls carry false,
        // false and true. The views need not follow each one on the way.
        const bool last = i == entries.size() - 1;
        m_entriesDelegate->addNewEntry(entries.at(i), last);
        if (m_calendarTarget)
            m_calendarTarget->addNewEntry(entries.at(i), last);
    }
    if (m_journalsDelegate)
        m_journalsDelegate->updateJournalInfoForSelectedJournal();
}

void TWLibraryManager::didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry,
                                                    const QDate& fromDate, bool byCopying)
{
    if (!m_entriesDelegate || !entry)
        return;
    m_entriesDelegate->didChangeDateOfSelectedEntry(entry, fromDate, byCopying);
    if (m_calendarTarget) {
        // A copy leaves the entry of the old day in place, so the calendar gains one. A move also
        // has to clear fromDate, which the other call is given.
        if (byCopying)
            m_calendarTarget->addNewEntry(entry, true);
        else
            m_calendarTarget->didChangeDateOfSelectedEntry(entry, fromDate);
    }
    if (m_journalsDelegate)
        m_journalsDelegate->updateJournalInfoForSelectedJournal();
}

void TWLibraryManager::didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (!m_entriesDelegate || !entry)
        return;
    // The outline's rows are updated first, whether it is on screen or not.
    m_entriesDelegate->didAddSessionToCurrentEntry(entry);
    const bool outlineOnScreen = m_libraryViewManager && m_libraryViewManager->hasEntriesOutlineView() &&
                                 isOnScreen(m_libraryViewManager->entriesOutlineView());
    TWLibraryDisplayTarget* display = displayTarget();
    // With the outline off screen the editor is told directly. Sessions count from 0, so an entry
    // with three sessions is shown at index 2, the new one.
    if (!outlineOnScreen && display)
        display->displayEntry(entry, int(entry->sessionsInfo().size()) - 1, false);
    if (m_calendarTarget && isOnScreen(m_calendarTarget->calendarView())) {
        // In the calendar the editor gets this second call after the entry was displayed.
        if (display)
            display->displayNewSessionInCurrentEntry();
    } else if (m_tagsDelegate && isOnScreen(m_tagsDelegate->tagsOutlineView())) {
        m_tagsDelegate->didAddSessionToCurrentEntry(entry);
    }
}

void TWLibraryManager::didDeleteSessionAtIndex(int index, const std::shared_ptr<PFEntry>& entry)
{
    if (!m_entriesDelegate)
        return;
    m_entriesDelegate->didDeleteSessionAtIndex(index, entry);
    // The tags outline is adjusted only while it is on screen; a later switch to it fills it again
    // from the entries delegate.
    if (m_tagsDelegate && isOnScreen(m_tagsDelegate->tagsOutlineView()))
        m_tagsDelegate->didDeleteSessionAtIndex(index, entry);
}

void TWLibraryManager::refreshCurrentEntriesView()
{
    // An outline that exists is redrawn in each mode, also while another view covers it. The list
    // mode therefore needs nothing more below.
    if (m_libraryViewManager && m_libraryViewManager->hasEntriesOutlineView())
        m_libraryViewManager->entriesOutlineView()->viewport()->update();
    switch (currentEntriesViewMode()) {
    case CalendarMode:
        if (m_calendarTarget && m_calendarTarget->calendarView())
            m_calendarTarget->calendarView()->redrawCalendars();
        break;
    case TagsMode:
        tagsDelegate()->refreshDisplayedEntries();
        break;
    default:
        break;
    }
}
