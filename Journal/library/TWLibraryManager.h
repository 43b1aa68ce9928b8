#pragma once

#include "PlDelegatePointer.h"
#include "TWCalendarTarget.h"
#include "TWDeviceSyncDelegate.h"
#include "TWEntriesDelegate.h"
#include "TWJournalNode.h"
#include "TWJournalsDelegate.h"
#include "TWLibraryDisplayTarget.h"
#include "TWLibraryHistoryManager.h"
#include "TWLibraryView.h"
#include "TWTagManager.h"
#include "TWTagsDelegate.h"

#include <QDate>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class PFEntry;
class QAction;
class QWidget;
class TWJournal;
class TWLibraryViewManager;

// The library hub: it owns the panes' delegates (the journals list, the entries outline, the
// tags outline and the calendar target) and the view manager, decides what the editor shows when
// a pane's selection changes (through the display target, the main controller), records every
// shown entry in the history, keeps the panes in step when the user switches journal or entries
// view and when the editor adds, imports, re-dates or deletes entries and sessions, and runs the
// unlocking of locked journals and library items. The main window description's loader creates
// it and connects its outlets; awakeFromNib builds the rest. Main thread only.
//
// Every road that replaces the shown entry asks the display target's checkAndSaveIfNeeded first
// and stops on its no (docs/library-browser.md).
class TWLibraryManager : public QObject,
                         public TWJournalsDelegateManager,
                         public TWEntriesDelegateManager,
                         public TWTagsDelegateManager,
                         public TWCalendarTargetManager,
                         public TWTagManagerDelegate,
                         public TWDeviceSyncDelegate
{
    Q_OBJECT

public:
    // One alert naming the entries whose tags could not be written.
    void alertEntriesNotTagged(const QList<std::shared_ptr<PFEntry>>& entries);
    enum EntriesViewMode
    {
        ListMode = 0,
        CalendarMode = 1,
        TagsMode = 2
    };

    explicit TWLibraryManager(QObject* parent = nullptr);
    ~TWLibraryManager() override;

    void awakeFromNib();

    // Outlets.
    TWLibraryView* libraryView() const { return m_libraryView; }
    void setLibraryView(TWLibraryView* view) { m_libraryView = view; }
    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);
    TWLibraryHistoryManager* historyManager() const { return m_historyManager; }
    void setHistoryManager(TWLibraryHistoryManager* manager) { m_historyManager = manager; }
    QAction* showTagsMenuItem() const { return m_showTagsMenuItem; }
    void setShowTagsMenuItem(QAction* item) { m_showTagsMenuItem = item; }
    QAction* showLibraryLocksMenuItem() const { return m_showLibraryLocksMenuItem; }
    void setShowLibraryLocksMenuItem(QAction* item) { m_showLibraryLocksMenuItem = item; }
    // The menus of the tags that can be added to and removed from the selected entries.
    QMenu* tagsMenu() const { return m_tagsMenu; }
    void setTagsMenu(QMenu* menu) { m_tagsMenu = menu; }
    QMenu* untagMenu() const { return m_untagMenu; }
    void setUntagMenu(QMenu* menu) { m_untagMenu = menu; }
    // The editor side; the main controller unless another one is set (tests record it).
    TWLibraryDisplayTarget* displayTarget() const;
    void setDisplayTarget(TWLibraryDisplayTarget* target) { m_displayTarget = target; }

    // The owned parts. The tags delegate and the calendar target are made on first use.
    TWLibraryViewManager* libraryViewManager() const { return m_libraryViewManager.get(); }
    TWJournalsDelegate* journalsDelegate() const { return m_journalsDelegate.get(); }
    TWEntriesDelegate* entriesDelegate() const { return m_entriesDelegate.get(); }
    TWTagsDelegate* tagsDelegate();
    TWCalendarTarget* calendarTarget();
    bool hasTagsDelegate() const { return bool(m_tagsDelegate); }
    bool hasCalendarTarget() const { return bool(m_calendarTarget); }
    int libraryMode() const { return m_libraryMode; }
    void setLibraryMode(int mode) { m_libraryMode = mode; }
    int libraryStyle() const;
    void setLibraryStyle(int style);
    // The "Journal" menu's items of the journals list.
    QAction* createNewJournalMenuItem() const { return m_createNewJournalMenuItem; }
    QAction* renameSelectedJournalMenuItem() const { return m_renameSelectedJournalMenuItem; }

    // Queries.
    // The mode of the entries view on display: list, calendar or tags.
    EntriesViewMode currentEntriesViewMode() const;
    // The selection of the visible view: in calendar mode the selected day's entry; in tags mode
    // the tags outline's; otherwise the entries outline's (each entry once, a month or year giving
    // its unlocked entries only).
    QList<std::shared_ptr<PFEntry>> selectedEntries();
    int numberOfSelectedEntries();

    // Commands from the rest of the program.
    void reloadLibraryFromRootPath(const QString& rootPath);
    // What became of a request to show an entry.
    enum class EntrySelection
    {
        Shown,       // the entry is shown now
        SaveRefused, // the save check said no: nothing else was touched
        NotShown,    // the journal or the entry is gone or stayed locked
    };
    // Shows the entry and its session (0: the first), after the save check.
    EntrySelection showEntryAtPath(const QString& packagePath, int sessionIndex = 0);
    // Whether the entry is shown now (false: the save was refused, the journal is locked or gone,
    // or the entry is locked or gone).
    bool selectEntryAtPath(const QString& packagePath, int sessionIndex = 0)
    {
        return showEntryAtPath(packagePath, sessionIndex) == EntrySelection::Shown;
    }
    void selectEntry(const std::shared_ptr<PFEntry>& entry, const QString& journalTitle, int sessionIndex);
    void deselectAllSelectedEntries();
    void changeDisplayNameOfSelectedSession(const QString& name);
    void mergeMatchingJournalsNow();
    // The locking password was given: the pending locked item is unlocked.
    void unlockLibraryItem();
    bool hasPendingLockedItem() const { return !m_pendingNode.expired() || m_pendingJournalIndex >= 0; }

    // Notices from the editor.
    void addNewEntry(const std::shared_ptr<PFEntry>& entry);
    void addEntries(const QList<std::shared_ptr<PFEntry>>& entries);
    void didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry, const QDate& fromDate,
                                      bool byCopying);
    void didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& entry);
    void didDeleteSessionAtIndex(int index, const std::shared_ptr<PFEntry>& entry);
    void refreshCurrentEntriesView();
    // A locking password was set or removed: the lock columns show their marks or clear them.
    void lockingPasswordDidChange();

    // The library's menu commands (TWLibraryCommands.cpp). A tag command takes the tag of its
    // menu item; a failed write of an entry's tags is named in one alert.
    void syncMacToIPhone();
    void unmergeSelectedJournal();
    void mergeMatchingJournals();
    void showHideTags();
    void editTags();
    void tagSelectedEntries(qint64 tagID);
    // Tag 0 (or below): every tag of the store.
    void untagSelectedEntries(qint64 tagID);
    void copyTags();
    void pasteTags();
    void changeEntryDate();
    void showHideLibraryLocks();
    void selectLatestEntry();
    void selectNostalgiaItem(int nostalgiaType);
    // Tag 1: the next (later) entry; any other tag the previous one.
    void navigateUpOrDownEntries(int tag);
    // The tags were edited or came from the phone: the tag menus, the panes' tag colours, the
    // tags outline's filter and the editor's tag panel follow.
    void tagsDidChange();
    void tagManagerDidFinishMakingChangesToTags(TWTagManager* manager) override;

    // What the menu rules look at.
    struct CommandState
    {
        EntriesViewMode mode = ListMode;
        bool calendarHasSelectedEntry = false;
        int entriesOutlineSelection = 0; // entries selected in the entries outline
        int tagsOutlineSelection = 0;    // entries selected in the tags outline
        bool clipboardHoldsCopiedTags = false;
        bool lockingPasswordSet = false;
        bool selectedJournalIsDeviceBased = false;
        bool journalsCanBeUnmerged = false;
    };
    CommandState commandState() const;
    // Whether a library command (its action, "copyTags:", and its item's tag) may be used now.
    static bool validateMenuItem(const QString& action, int tag, const CommandState& state);
    // The clipboard format of copied tags: a property list (XML) of an array of tag IDs.
    static QString copiedTagsMimeType() { return QStringLiteral("application/x-penloft-copied-tags"); }
    // The tag IDs of copied-tags data that name tags of the store, each once, ascending;
    // anything else in it is ignored.
    static QList<qint64> tagIDsFromCopiedTags(const QByteArray& data);

    // The view manager: the user switched the entries view.
    void libraryViewManagerDidReplaceEntriesView(TWLibraryViewManager* manager, QWidget* oldView,
                                                 QWidget* newView);
    // Asked before the user switches to the calendar or tags view, which replace what is shown.
    bool libraryViewManagerShouldSwitchToMode(TWLibraryViewManager* manager, int mode);

    // The journals list.
    void journalsDelegateDidSelectJournalAtPath(TWJournalsDelegate* delegate, const QString& path,
                                                bool newSelection, bool forceReload) override;
    bool journalsDelegateShouldSelectJournalAtIndex(TWJournalsDelegate* delegate, int row) override;
    void journalsDelegateClickedOnLockedJournalAtIndex(TWJournalsDelegate* delegate, int row) override;
    void journalsDelegateDidDeleteJournalAtIndex(TWJournalsDelegate* delegate, int row) override;
    void journalsDelegateDidCreateNewJournalAtPath(TWJournalsDelegate* delegate, const QString& path,
                                                   bool select) override;
    void journalsDelegateReceivedEntryPaths(TWJournalsDelegate* delegate, const QStringList& paths,
                                            const QString& sourceTitle, const QString& sourcePath,
                                            const QString& destinationTitle,
                                            const QString& destinationPath) override;
    void journalsDelegateDidFinishMergingJournals(TWJournalsDelegate* delegate) override;
    void journalsDelegateDidFinishUpdatingJournalsFromDeviceData(TWJournalsDelegate* delegate) override;

    // The entries outline.
    bool entriesDelegateDidSelectSessionAtIndex(TWEntriesDelegate* delegate, int index,
                                                const std::shared_ptr<PFEntry>& entry,
                                                bool numberOfRowsChanged) override;
    bool entriesDelegateDidSelectEntries(TWEntriesDelegate* delegate,
                                         const QList<std::shared_ptr<PFEntry>>& entries,
                                         bool numberOfRowsChanged) override;
    std::shared_ptr<PFEntry> entriesDelegateShownEntry(TWEntriesDelegate* delegate) override;
    bool entriesDelegateShouldSelectItem(TWEntriesDelegate* delegate, TWJournalNode* item) override;
    void entriesDelegateClickedOnLockedItem(TWEntriesDelegate* delegate,
                                            const TWJournalNode::Ptr& item) override;
    void entriesDelegateDidDeleteItems(TWEntriesDelegate* delegate,
                                       const QList<TWJournalNode::Ptr>& items) override;
    void entriesDelegateWillDeleteSessionAtIndex(TWEntriesDelegate* delegate, int index) override;

    // The tags outline.
    bool tagsDelegateDidSelectSessionAtIndex(TWTagsDelegate* delegate, int index,
                                             const std::shared_ptr<PFEntry>& entry,
                                             bool numberOfRowsChanged) override;
    bool tagsDelegateDidSelectEntries(TWTagsDelegate* delegate,
                                      const QList<std::shared_ptr<PFEntry>>& entries,
                                      bool numberOfRowsChanged) override;
    bool tagsDelegateShouldSelectItem(TWTagsDelegate* delegate, TWJournalNode* item) override;

    // The calendar.
    bool calendarTargetDidSelectEntry(TWCalendarTarget* target, const std::shared_ptr<PFEntry>& entry,
                                      const QDate& date) override;
    bool calendarTargetShouldDeleteEntry(TWCalendarTarget* target, const std::shared_ptr<PFEntry>& entry,
                                         const QDate& date) override;
    void calendarTargetDidDeleteEntry(TWCalendarTarget* target, const std::shared_ptr<PFEntry>& entry,
                                      const QDate& date) override;
    QList<std::shared_ptr<PFEntry>> entriesArrayForCalendarTarget(TWCalendarTarget* target) override;
    QList<std::shared_ptr<PFEntry>> entriesOfMonthForCalendarTarget(TWCalendarTarget* target,
                                                                    const QDate& day) override;

    // The phone sync's delivery: tags first, then the journals; the reply is made inside the
    // second call. A collected return marks what it carried as sent.
    void deviceSyncDidReceiveDeviceTagData(TWDeviceSync* sync, const QVariantList& tags) override;
    void deviceSyncDidReceiveData(TWDeviceSync* sync, const QVariantList& journals, const QString& deviceName,
                                  double lastReceived) override;
    void deviceSyncReceivedAcknowledgementOfTransferWithTime(TWDeviceSync* sync, double time) override;

private:
    // The entry at that path shown in the journal just selected (its session when given).
    EntrySelection showEntryOfSelectedJournal(const QString& packagePath, int sessionIndex);
    // A journal chosen anew shows its stored selection, or nothing selected.
    void restoreSelectionOfNewJournal();
    // After a move: the day's header of session 0 names the new journal ("Use Headers" on).
    void rewriteHeaderOfMovedEntry(const QString& packagePath, const QString& sourceTitle,
                                   const QString& destinationTitle);
    void buildTagsMenu();
    void installLibraryCommands();
    // The panes and the editor's tag panel show the entries' tags again.
    void redrawAfterTagsChanged(bool tagsOutlineToo);
    // Selects an entry of the current journal as the latest and nostalgia jumps do.
    void selectEntryInCurrentJournal(const std::shared_ptr<PFEntry>& entry);
    void installJournalMenu();
    bool checkAndSaveIfNeeded();
    bool showSelection(int index, const std::shared_ptr<PFEntry>& entry, bool numberOfRowsChanged);
    void runPasswordWindowForLockedItems();
    void setPathToJournal(const QString& path);
    void clearCalendar();
    bool isOnScreen(const QWidget* view) const;

    QPointer<TWLibraryView> m_libraryView;
    QPointer<TWJournal> m_twJournal;
    QPointer<TWLibraryHistoryManager> m_historyManager;
    QPointer<QAction> m_showTagsMenuItem;
    QPointer<QAction> m_showLibraryLocksMenuItem;
    QPointer<QMenu> m_tagsMenu;
    QPointer<QMenu> m_untagMenu;
    QPointer<QAction> m_createNewJournalMenuItem;
    QPointer<QAction> m_renameSelectedJournalMenuItem;
    PlDelegatePointer<TWLibraryDisplayTarget> m_displayTarget;

    std::unique_ptr<TWJournalsDelegate> m_journalsDelegate;
    std::unique_ptr<TWEntriesDelegate> m_entriesDelegate;
    std::unique_ptr<TWTagsDelegate> m_tagsDelegate;
    std::unique_ptr<TWCalendarTarget> m_calendarTarget;
    std::unique_ptr<TWLibraryViewManager> m_libraryViewManager;
    int m_libraryMode = 10;

    // The locked item clicked last, waiting for the locking password: a node of the entries
    // outline or a journal row (-1: none). Recording one forgets the other.
    std::weak_ptr<TWJournalNode> m_pendingNode;
    int m_pendingJournalIndex = -1;

    // The day the calendar last showed by the hub's leave, put back when the editor refuses to
    // leave its entry after the container has moved its day by code.
    QDate m_calendarShownDay;
    bool m_restoringCalendarDay = false;
    // Why the phone's tags were not taken in (the editor would not leave an edited entry, or the
    // tag file could not be written): the journals of the same transfer are refused with it.
    QString m_phoneTransferRefusal;
    // Set while selectEntryAtPath() selects the entry's journal: the journal's stored outline
    // selection is not shown on the way.
    bool m_choosingEntryInJournal = false;
    // A journal was chosen on the way and its stored selection not shown.
    bool m_skippedJournalRestore = false;
};
