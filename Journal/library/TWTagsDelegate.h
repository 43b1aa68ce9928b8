#pragma once

#include "PlDelegatePointer.h"
#include "TWJournalNode.h"
#include "TWKOutlineView.h"
#include "TWTagContainerView.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>

class PFEntry;
class TWTagsDelegate;

// What the tags outline tells the library hub and asks of it; its reports are handled as the
// entries outline's.
class TWTagsDelegateManager
{
public:
    virtual ~TWTagsDelegateManager() = default;

    // Each answers whether the editor shows the selection now (no: it kept an edited entry, and
    // the rows it shows are selected again).
    virtual bool tagsDelegateDidSelectSessionAtIndex(TWTagsDelegate* delegate, int index,
                                                     const std::shared_ptr<PFEntry>& entry,
                                                     bool numberOfRowsChanged) = 0;
    virtual bool tagsDelegateDidSelectEntries(TWTagsDelegate* delegate,
                                              const QList<std::shared_ptr<PFEntry>>& entries,
                                              bool numberOfRowsChanged) = 0;
    // Asked before the selection moves by the user and before a refilter drops a selected
    // entry: the shown entry is saved or left first. No item: not a click on a row.
    virtual bool tagsDelegateShouldSelectItem(TWTagsDelegate* delegate, TWJournalNode* item) = 0;
};

// The tags outline of the library: the current journal's entries that pass the tag filter, each
// with its sessions, and the filter itself (tags an entry must carry, tags it must not carry, AND
// or OR), kept in the user defaults and shown on the filter strip above the outline.
//
// The entry nodes are the entries outline's own: this model lists them without ever becoming
// their parent, so the entries tree keeps adding and removing its nodes. A session row stands by
// its entry's row and its own index, never by a pointer to the session node, so a session the
// entries outline removes is never reached through this model.
//
// Every change of the rows (a filter edit, a new set of nodes, changed tags) keeps the selected
// rows that stay listed. When a selected entry would go, the hub is asked first; on its no, the
// rows, the filter and the strip stay as they were.
class TWTagsDelegate : public QAbstractItemModel,
                       public TWKOutlineViewDataSource,
                       public TWKOutlineViewDelegate
{
    Q_OBJECT

public:
    enum Column
    {
        EntriesColumn = 0, // "entries": the entry's or session's name
        TagsColumn = 1,    // "tags": the entry's tag colours
        ColumnCount = 2
    };
    static constexpr int rowHeight = 20;

    // Reads the filter from the user defaults, without the IDs the tag store no longer has.
    explicit TWTagsDelegate(QObject* parent = nullptr);
    ~TWTagsDelegate() override;

    TWTagsDelegateManager* libraryManager() const { return m_libraryManager.get(); }
    void setLibraryManager(TWTagsDelegateManager* manager) { m_libraryManager = manager; }
    TWKOutlineView* tagsOutlineView() const { return m_tagsOutlineView; }
    void setTagsOutlineView(TWKOutlineView* view);
    TWTagContainerView* tagContainerView() const { return m_tagContainerView; }
    // The strip's buttons report here; it shows the tags and the filter.
    void setTagContainerView(TWTagContainerView* view);

    // The journal's unlocked entry nodes, in tree order; other nodes filter again.
    QList<TWJournalNode::Ptr> allEntryNodes() const { return m_allEntryNodes; }
    void setAllEntryNodes(const QList<TWJournalNode::Ptr>& nodes);
    // The entry nodes listed now, the outline's top rows.
    QList<TWJournalNode::Ptr> displayedEntryNodes() const { return m_shownNodes; }

    QList<qint64> tagsToFilterIn() const { return m_tagsToFilterIn; }
    QList<qint64> tagsToFilterOut() const { return m_tagsToFilterOut; }
    // 1 AND, 0 OR.
    int filterMode() const { return m_filterMode; }
    // The tag records the strip shows (a copy of the tag store's).
    QVariantList allTags() const { return m_allTags; }
    void setAllTags(const QVariantList& tags);
    // {"tagsToFilterIn", "tagsToFilterOut", "tagFilterMode"} for the strip.
    QVariantMap stripSettings() const;

    // Whether an entry with these tags is listed. An empty in-list lists nothing in either mode.
    static bool entryPassesFilter(const QList<qint64>& entryTags, const QList<qint64>& in,
                                  const QList<qint64>& out, int mode);

    // Filters the nodes again; false when the hub kept a selected entry that would have gone.
    bool refreshDisplayedEntries();
    // The tags were edited or came from the phone: the strip shows them, and the filter drops
    // IDs the store no longer has and applies again.
    void tagsChanged();
    // The strip's mode button (1 AND, 0 OR) and tag buttons (a tag and its new state: 1 the
    // entries must carry it, 0 they must not, -1 it does not count; tag 0 puts every tag in).
    void changeFilterMode(int state);
    void changeTagFilters(qint64 tagID, int state);
    void defaultDateFormatDidChange();

    // Each entry of the selected rows once, in row order.
    QList<std::shared_ptr<PFEntry>> selectedEntries() const;
    int numberOfSelectedEntries() const { return m_numberOfSelectedEntries; }
    // The entries outline has added or deleted a session of the shared entry node.
    void didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& entry);
    void didDeleteSessionAtIndex(int index, const std::shared_ptr<PFEntry>& entry);

    // The model.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    TWJournalNode::Ptr nodeForIndex(const QModelIndex& index) const;
    // The first-column index of a listed entry node or of one of its sessions.
    QModelIndex indexForNode(const TWJournalNode* node) const;

    // As the outline's data source: Delete only beeps; expanded rows are kept by day.
    void outlineViewDeleteSelectedItems(TWKOutlineView* outlineView, const QModelIndexList& items) override;
    QVariant outlineViewPersistentObjectForItem(TWKOutlineView* outlineView,
                                                const QModelIndex& item) override;
    QModelIndex outlineViewItemForPersistentObject(TWKOutlineView* outlineView,
                                                   const QVariant& object) override;

    // As the outline's delegate.
    bool selectionShouldChangeInOutlineView(TWKOutlineView* outlineView) override;
    bool outlineViewShouldSelectItem(TWKOutlineView* outlineView, const QModelIndex& item) override;
    void outlineViewSelectionDidChange();

private:
    struct Filter
    {
        QList<qint64> in;
        QList<qint64> out;
        int mode = 0;
    };
    // A row by its entry's day and a session's index (-1 for the entry's own row).
    using RowKey = QPair<QString, int>;

    Filter currentFilter() const { return {m_tagsToFilterIn, m_tagsToFilterOut, m_filterMode}; }
    QList<TWJournalNode::Ptr> filteredNodes(const QList<TWJournalNode::Ptr>& nodes,
                                            const Filter& filter) const;
    // Lists `nodes` with `filter`, keeping the selected rows that stay; asks the hub first when
    // `ask` and a selected entry would go. False (nothing changed) on the hub's no.
    bool applyFilter(const QList<TWJournalNode::Ptr>& nodes, const Filter& filter, bool ask);
    void writeFilterToDefaults() const;
    void showFilterOnStrip();
    void getTags();
    QList<RowKey> selectedRowKeys() const;
    QModelIndex indexForRowKey(const RowKey& key) const;
    void selectRowKeys(const QList<RowKey>& keys);
    QList<TWJournalNode::Ptr> selectedNodes() const;
    TWJournalNode::Ptr entryNodeOf(const TWJournalNode::Ptr& node) const;
    int rowOfEntryNode(const TWJournalNode* node) const;
    bool askHub(TWJournalNode* item);

    PlDelegatePointer<TWTagsDelegateManager> m_libraryManager;
    QPointer<TWKOutlineView> m_tagsOutlineView;
    QPointer<TWTagContainerView> m_tagContainerView;
    QList<TWJournalNode::Ptr> m_allEntryNodes;
    QList<TWJournalNode::Ptr> m_shownNodes;
    QVariantList m_allTags;
    QList<qint64> m_tagsToFilterIn;
    QList<qint64> m_tagsToFilterOut;
    int m_filterMode = 0;
    int m_numberOfSelectedEntries = 0;
    int m_previousNumberOfSelectedRows = 0; // 0 after none, 1 after one entry or session, else 2
    QList<RowKey> m_shownRows;              // the rows whose entries the editor shows
    QMetaObject::Connection m_selectionConnection;
};
