#pragma once

#include "PlDelegatePointer.h"
#include "TWJournalNode.h"
#include "TWKOutlineView.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PFEntry;
class TWEntriesDelegate;

// What the entries outline tells the library hub and asks of it.
class TWEntriesDelegateManager
{
public:
    virtual ~TWEntriesDelegateManager() = default;

    // One entry or session row is selected (no entry: nothing is). Both reports answer whether
    // the editor now shows the selection; on false (the user kept an edited entry) the outline
    // puts back the rows it reported before, without a report.
    virtual bool entriesDelegateDidSelectSessionAtIndex(TWEntriesDelegate* delegate, int index,
                                                        const std::shared_ptr<PFEntry>& entry,
                                                        bool numberOfRowsChanged) = 0;
    // Several rows, or a month or year row, are selected.
    virtual bool entriesDelegateDidSelectEntries(TWEntriesDelegate* delegate,
                                                 const QList<std::shared_ptr<PFEntry>>& entries,
                                                 bool numberOfRowsChanged) = 0;
    // The entry the editor holds, if any: a tree read again takes that object for its package,
    // and a session renamed in the outline is written by the editor when it is that entry's.
    virtual std::shared_ptr<PFEntry> entriesDelegateShownEntry(TWEntriesDelegate* /*delegate*/)
    {
        return nullptr;
    }
    // Asked before the selection moves (no item: before a change that is not a click on a row,
    // and before the outline's own deletions); the shown entry is saved or left first.
    virtual bool entriesDelegateShouldSelectItem(TWEntriesDelegate* delegate, TWJournalNode* item) = 0;
    virtual void entriesDelegateClickedOnLockedItem(TWEntriesDelegate* delegate,
                                                    const TWJournalNode::Ptr& item) = 0;
    virtual void entriesDelegateDidDeleteItems(TWEntriesDelegate* delegate,
                                               const QList<TWJournalNode::Ptr>& items) = 0;
    // The one session row to delete is a session of an entry with others: the editor deletes it.
    virtual void entriesDelegateWillDeleteSessionAtIndex(TWEntriesDelegate* delegate, int index) = 0;
};

// The entries outline of the library: the current journal as years, months, entries and
// sessions, as a model over the journal's TWJournalNode tree, and the outline's data source and
// delegate. It reports every selection change to the hub, guards the selection against locked
// items and unsaved edits, locks and unlocks months and years through the lock column, deletes
// rows, drags entry packages out, steps to the next or previous entry, selects an entry by its
// package path, follows the editor's changes and keeps each journal's selected rows in the user
// defaults. docs/library-browser.md describes its choices.
//
// Items are the tree's nodes (the index's internal pointer). Every change of the tree is made
// inside a reset of the model with nothing of the event loop in between; the outline's expanded
// items and its selection are then put back as far as their nodes are still in the tree, without
// a selection report.
class TWEntriesDelegate : public QAbstractItemModel,
                          public TWKOutlineViewDataSource,
                          public TWKOutlineViewDelegate
{
    Q_OBJECT

public:
    enum Column
    {
        EntriesColumn = 0, // "entries": the row's name and icon
        TagsColumn = 1,    // "tags": the tag colours of entry rows, shown while entry tags are
        LockedColumn = 2,  // "locked": the lock state of month and year rows
        ColumnCount = 3
    };
    static QString columnIdentifier(int column);
    // The outline's fixed row height.
    static constexpr int rowHeight = 20;

    explicit TWEntriesDelegate(QObject* parent = nullptr);
    ~TWEntriesDelegate() override;

    // The journal shown. A path equal to the current one changes nothing; another one builds the
    // journal's tree from disk; an empty one leaves no tree and no rows.
    QString parentPath() const { return m_parentPath; }
    void setParentPath(const QString& path);
    TWJournalNode::Ptr journalData() const { return m_journalData; }

    TWEntriesDelegateManager* libraryManager() const { return m_libraryManager.get(); }
    void setLibraryManager(TWEntriesDelegateManager* manager) { m_libraryManager = manager; }
    // The outline this object is the model, data source and delegate of.
    TWKOutlineView* entriesOutlineView() const { return m_entriesOutlineView; }
    void setEntriesOutlineView(TWKOutlineView* view);

    // The tree.
    void removeEntriesData();
    QList<std::shared_ptr<PFEntry>> entriesArray() const;
    QList<std::shared_ptr<PFEntry>> unlockedEntriesArray() const;
    // The entries of the month of `day`; of the months not read yet, only that one is read.
    QList<std::shared_ptr<PFEntry>> entriesOfMonth(const QDate& day) const;
    QList<TWJournalNode::Ptr> entryNodes() const;
    QList<TWJournalNode::Ptr> unlockedEntryNodes() const;
    std::shared_ptr<PFEntry> mostRecentEntry() const;
    std::shared_ptr<PFEntry> entryObjectWithPath(const QString& packagePath) const;
    bool entryIsLockedForDate(const QDate& date) const;
    // The entry to step to from the selection, or nothing after a beep.
    std::shared_ptr<PFEntry> nextEntry();
    std::shared_ptr<PFEntry> previousEntry();

    // The editor's changes.
    void addNewEntry(const std::shared_ptr<PFEntry>& entry, bool select);
    void didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry, const QDate& fromDate,
                                      bool byCopying);
    void didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& entry);
    void didDeleteSessionAtIndex(int index, const std::shared_ptr<PFEntry>& entry);
    // The calendar's delete: the entry's package and row go.
    void deleteEntry(const std::shared_ptr<PFEntry>& entry);
    void changeDisplayNameOfSelectedSession(const QString& name);
    void defaultDateFormatDidChange();

    // The selection.
    // Each entry of the selected rows once, in row order; a month or year row gives its unlocked
    // entries only.
    QList<std::shared_ptr<PFEntry>> selectedEntries() const;
    int numberOfSelectedEntries() const { return m_numberOfSelectedEntries; }
    // Selects the session's row (its entry's row when the entry has no such session), expanding
    // the year, month and entry; a locked one stops the way, with the "Item Locked" alert when
    // warnIfLocked.
    void selectEntryAtPath(const QString& packagePath, int sessionIndex = 0, bool warnIfLocked = false);
    bool recoverOutlineSelectionsFromDefaults();
    void recordOutlineSelectionsInDefaults();
    // Whether the first restore since launch has run (it alone honours "Show Last Entry At
    // Launch"); tests set it back.
    static bool firstRestoreDone();
    static void setFirstRestoreDone(bool done);

    // The outline's expanded items and selection by the days of their nodes, for the same journal
    // read again (renamed, or changed on disk): putting it back reports nothing.
    struct StampState
    {
        QStringList expanded;
        QList<QPair<QString, int>> selected; // a node's stamp, and a session's index or -1
    };
    StampState stampState() const;
    void restoreStampState(const StampState& state);

    // Deleting.
    void deleteItems(const QList<TWJournalNode::Ptr>& items, bool alertUser);
    // The entry nodes of the paths go without alerts (entries moved to another journal).
    void removeEntryNodesWithPaths(const QStringList& packagePaths);

    // The model.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    TWJournalNode* nodeForIndex(const QModelIndex& index) const;
    // The first-column index of a node of the tree; invalid for the root and nodes not in it.
    QModelIndex indexForNode(const TWJournalNode* node) const;

    // As the outline's data source.
    void outlineViewDeleteSelectedItems(TWKOutlineView* outlineView, const QModelIndexList& items) override;
    bool outlineViewWriteItems(TWKOutlineView* outlineView, const QModelIndexList& items,
                               QMimeData* pasteboard) override;
    QVariant outlineViewPersistentObjectForItem(TWKOutlineView* outlineView,
                                                const QModelIndex& item) override;
    QModelIndex outlineViewItemForPersistentObject(TWKOutlineView* outlineView,
                                                   const QVariant& object) override;

    // As the outline's delegate.
    bool selectionShouldChangeInOutlineView(TWKOutlineView* outlineView) override;
    bool outlineViewShouldSelectItem(TWKOutlineView* outlineView, const QModelIndex& item) override;
    bool outlineViewShouldExpandItem(TWKOutlineView* outlineView, const QModelIndex& item) override;
    bool outlineViewShouldCollapseItem(TWKOutlineView* outlineView, const QModelIndex& item) override;
    void outlineViewSelectionDidChange();

    // The pictures of the rows (by node kind) and of the lock column.
    static QImage imageForNodeType(int nodeType);
    static QImage lockImage(bool locked);
    // What a screen reader says of a lock ("locked"/"unlocked") and of an entry's tags (their
    // names, or "no tags"): the lock and tag columns show these only as pictures.
    static QString lockStateName(bool locked);
    static QString tagNamesForEntry(const TWJournalNode* node);

private:
    struct Snapshot
    {
        QList<TWJournalNode::Ptr> expanded;
        QList<TWJournalNode::Ptr> selected;
        TWJournalNode::Ptr current;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& snapshot);
    void selectQuietly(const QList<TWJournalNode::Ptr>& nodes, const TWJournalNode::Ptr& current);
    // The entry node of the editor's entry takes that object (and its sessions' rows).
    void adoptShownEntry();
    // Writes a session title typed in the outline: the editor takes it for the entry it shows;
    // any other entry's sessions list is written at once, and a failed write puts the old title
    // back and says so.
    bool renameSession(TWJournalNode* node, const QString& title);
    // Changes the tree inside a reset of the model and puts the outline's state back.
    void changeTree(const std::function<void()>& change);
    bool isInTree(const TWJournalNode* node) const;
    TWJournalNode::Ptr sharedNode(const TWJournalNode* node) const;
    TWJournalNode::Ptr entryNodeOf(const TWJournalNode* node) const; // an entry or a session's entry
    TWJournalNode::Ptr selectedEntryNode() const;
    QList<TWJournalNode::Ptr> selectedNodes() const;
    void expandNode(const TWJournalNode::Ptr& node);
    void selectNodeRow(const TWJournalNode::Ptr& node);
    bool askHub(TWJournalNode* item);
    bool lockNodeFromLockColumn(const TWJournalNode::Ptr& node);
    void readJournalAgain();

    PlDelegatePointer<TWEntriesDelegateManager> m_libraryManager;
    QPointer<TWKOutlineView> m_entriesOutlineView;
    TWJournalNode::Ptr m_journalData;
    QString m_parentPath;
    int m_numberOfSelectedEntries = 0;
    int m_previousNumberOfSelectedRows = 0; // 0 after none, 1 after one entry or session, else 2
    // The rows the editor shows: put back when it refuses a new selection.
    QList<TWJournalNode::Ptr> m_shownNodes;
    TWJournalNode::Ptr m_shownCurrent;
    QMetaObject::Connection m_selectionConnection;
};
