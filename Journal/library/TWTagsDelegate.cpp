/*
 * Lists the journal entries that pass a tag filter as a two-level Qt model, entries on top and
 * their sessions beneath. Edits of the filter, of the tags and of the node list meet in
 * applyFilter, which works out the new rows first, asks the hub if a selected row would go, and
 * only then swaps rows and filter inside a model reset. Selection changes run the other way:
 * outlineViewSelectionDidChange reports them to the hub and selects the old rows again if the hub
 * declines. Rows are remembered across resets as day plus session index, because a reset
 * invalidates indexes.
 */
#include "TWTagsDelegate.h"

#include "PFEntry.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWKColorExtensions.h"
#include "TWKOutlineViewExtensions.h"
#include "TWTagManager.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QSignalBlocker>

namespace {

const QString kDefaultDateFormatDidChange =
    QStringLiteral("TW Penloft Entries List Default Date Format Did Change Notification");

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// A value that is not a number turns into 0 here; the constructor then passes the list through
// storedIDsOnly, which drops IDs the store does not have.
QList<qint64> idList(const QVariantList& values)
{
    QList<qint64> ids;
    for (const QVariant& value : values)
        ids.append(value.toLongLong());
    return ids;
}

QVariantList variantList(const QList<qint64>& ids)
{
    QVariantList values;
    for (qint64 id : ids)
        values.append(id);
    return values;
}

// The IDs the tag store still has, in their order.
QList<qint64> storedIDsOnly(const QList<qint64>& ids)
{
    // Asked once, before the loop. The result follows the order of `ids`, not the store's: {3, 9,
    // 5} against a store of {5, 3} gives {3, 5}.
    const QList<qint64> stored = TWTagManager::sharedManager()->tagIDs();
    QList<qint64> kept;
    for (qint64 id : ids)
        if (stored.contains(id))
            kept.append(id);
    return kept;
}

} // namespace

TWTagsDelegate::TWTagsDelegate(QObject* parent) : QAbstractItemModel(parent)
{
    PlNotificationCenter::defaultCenter().addObserver(
        this, kDefaultDateFormatDidChange, [this](const PlNotification&) { defaultDateFormatDidChange(); });
    // Whatever is stored, the mode ends up as 0 or 1; any number but 1 counts as OR.
    m_filterMode = defaults().integerForKey(TWAppDefaultsKeys::tagsFilterMode) == 1 ? 1 : 0;
    // Only the members are pruned. The defaults keep the old lists until an accepted filter change
    // writes them.
    m_tagsToFilterIn = storedIDsOnly(idList(defaults().arrayForKey(TWAppDefaultsKeys::tagsToFilterIn)));
    m_tagsToFilterOut = storedIDsOnly(idList(defaults().arrayForKey(TWAppDefaultsKeys::tagsToFilterOut)));
}

TWTagsDelegate::~TWTagsDelegate() = default;

// ---------------------------------------------------------------------------------------------
// Parts

void TWTagsDelegate::setTagsOutlineView(TWKOutlineView* view)
{
    if (view == m_tagsOutlineView)
        return;
    // Without this the previous view's selection would go on being reported as if it were the new
    // one's.
    if (m_selectionConnection)
        disconnect(m_selectionConnection);
    m_tagsOutlineView = view;
    // The connection is to the selection model the view has at this moment. Qt gives a view
    // another one on setModel, so the view needs its model before it is handed over here.
    if (view && view->selectionModel())
        m_selectionConnection = connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                        &TWTagsDelegate::outlineViewSelectionDidChange);
    getTags();
}

void TWTagsDelegate::setTagContainerView(TWTagContainerView* view)
{
    if (view == m_tagContainerView)
        return;
    m_tagContainerView = view;
    if (!view)
        return;
    // The two actions capture `this`, so they may only run while this object lives.
    view->setButtonTarget(this);
    view->setButtonAction([this](qint64 tagID, int state) { changeTagFilters(tagID, state); });
    view->setModeAction([this](int state) { changeFilterMode(state); });
    view->setTags(m_allTags);
    view->refreshButtons();
    showFilterOnStrip();
}

void TWTagsDelegate::setAllTags(const QVariantList& tags)
{
    // Equal tags leave the strip alone. Callers that need the filter shown regardless call
    // showFilterOnStrip themselves, as tagsChanged does.
    if (tags == m_allTags)
        return;
    m_allTags = tags;
    if (m_tagContainerView) {
        m_tagContainerView->setTags(m_allTags);
        m_tagContainerView->refreshButtons();
        showFilterOnStrip();
    }
}

void TWTagsDelegate::getTags()
{
    setAllTags(TWTagManager::sharedManager()->tags());
}

QVariantMap TWTagsDelegate::stripSettings() const
{
    // Built from the members, not from a filter still being tried, so after a refused change the
    // strip gets the old filter back.
    return {{TWTagContainerView::tagsToFilterInKey(), variantList(m_tagsToFilterIn)},
            {TWTagContainerView::tagsToFilterOutKey(), variantList(m_tagsToFilterOut)},
            {TWTagContainerView::tagFilterModeKey(), m_filterMode}};
}

void TWTagsDelegate::showFilterOnStrip()
{
    if (m_tagContainerView)
        m_tagContainerView->setButtonStatesWithSettings(stripSettings());
}

// Writes all three values, since pruning can shorten both lists at once. The strip's single edits
// write only the keys they can change.
void TWTagsDelegate::writeFilterToDefaults() const
{
    defaults().setObject(variantList(m_tagsToFilterIn), TWAppDefaultsKeys::tagsToFilterIn);
    defaults().setObject(variantList(m_tagsToFilterOut), TWAppDefaultsKeys::tagsToFilterOut);
    defaults().setInteger(m_filterMode, TWAppDefaultsKeys::tagsFilterMode);
}

// ---------------------------------------------------------------------------------------------
// The filter

bool TWTagsDelegate::entryPassesFilter(const QList<qint64>& entryTags, const QList<qint64>& in,
                                       const QList<qint64>& out, int mode)
{
    // Needed for AND as well: its loop over an empty in-list would find nothing missing and let
    // every entry through that has no excluded tag.
    if (in.isEmpty())
        return false;
    // Exclusion is tested first and wins in both modes: an entry with tags {2, 5} is hidden by in
    // {2}, out {5}.
    for (qint64 tag : entryTags)
        if (out.contains(tag))
            return false;
    // With in {2, 3}, an entry tagged {2} fails under AND but passes under OR, while {2, 3, 7}
    // passes both. An entry without tags passes neither.
    if (mode == 1) {
        for (qint64 tag : in)
            if (!entryTags.contains(tag))
                return false;
        return true;
    }
    for (qint64 tag : entryTags)
        if (in.contains(tag))
            return true;
    return false;
}

QList<TWJournalNode::Ptr> TWTagsDelegate::filteredNodes(const QList<TWJournalNode::Ptr>& nodes,
                                                        const Filter& filter) const
{
    QList<TWJournalNode::Ptr> shown;
    if (filter.in.isEmpty())
        return shown;
    // Null nodes are dropped here, so m_shownNodes holds none; rowOfEntryNode and indexForRowKey
    // rely on that when they use its items unchecked.
    for (const TWJournalNode::Ptr& node : nodes)
        if (node && entryPassesFilter(node->entryTagIDs(), filter.in, filter.out, filter.mode))
            shown.append(node);
    return shown;
}

bool TWTagsDelegate::applyFilter(const QList<TWJournalNode::Ptr>& nodes, const Filter& filter, bool ask)
{
    // Everything up to the hub's answer works on locals, so a refusal can return without undoing
    // anything. The selected keys must be read now, while the old rows still match the view's
    // indexes.
    const QList<TWJournalNode::Ptr> shown = filteredNodes(nodes, filter);
    const QList<RowKey> noted = selectedRowKeys();
    QSet<QString> listedDays;
    for (const TWJournalNode::Ptr& node : shown)
        listedDays.insert(node->dateStamp());
    // A key stays if its day is still listed. With (day A, -1) and (day B, 0) selected and only A
    // passing, `kept` is just the first key, it differs from `noted`, and the hub is asked. With
    // nothing selected both lists are empty and no question comes up.
    QList<RowKey> kept;
    for (const RowKey& key : noted)
        if (listedDays.contains(key.first))
            kept.append(key);
    const bool selectionChanges = kept != noted;
    if (selectionChanges && ask && !askHub(nullptr))
        return false;

    m_allEntryNodes = nodes;
    m_tagsToFilterIn = filter.in;
    m_tagsToFilterOut = filter.out;
    m_filterMode = filter.mode;
    {
        // The rows go and come back inside one reset; the view puts its expanded rows back, and the
        // kept rows are selected again without a report: they show what they showed.
        QItemSelectionModel* selection = m_tagsOutlineView ? m_tagsOutlineView->selectionModel() : nullptr;
        // Accepts null, so no view is needed. The block ends with this scope, before the report
        // below is made.
        const QSignalBlocker quiet(selection);
        beginResetModel();
        // The list may change only between the begin and end calls, as views must not read rows
        // halfway through. Selecting waits until after the end call, because indexes made earlier
        // are no longer valid.
        m_shownNodes = shown;
        endResetModel();
        selectRowKeys(kept);
    }
    // A lost row is reported once, with the new rows in place, and that call updates m_shownRows
    // itself. Otherwise the editor's content stands and only the remembered rows are brought up to
    // date.
    if (selectionChanges)
        outlineViewSelectionDidChange();
    else
        m_shownRows = kept;
    return true;
}

bool TWTagsDelegate::refreshDisplayedEntries()
{
    // Same nodes and same filter, yet the result can differ, because each node's tags are read
    // afresh.
    return applyFilter(m_allEntryNodes, currentFilter(), true);
}

void TWTagsDelegate::setAllEntryNodes(const QList<TWJournalNode::Ptr>& nodes)
{
    // Compares the node pointers, not what the nodes hold. After a change of tags inside the same
    // nodes, refreshDisplayedEntries is the call to use.
    if (nodes == m_allEntryNodes)
        return;
    getTags();
    // The hub has asked already: another journal, or the same one read again.
    applyFilter(nodes, currentFilter(), false);
}

void TWTagsDelegate::tagsChanged()
{
    getTags();
    // If the store has lost tag 4 and the in-list was {4}, the pruned in-list is empty and no
    // entry is listed. On the hub's no, the unpruned lists stay in the members and in the
    // defaults.
    const Filter pruned{storedIDsOnly(m_tagsToFilterIn), storedIDsOnly(m_tagsToFilterOut), m_filterMode};
    if (applyFilter(m_allEntryNodes, pruned, true))
        writeFilterToDefaults();
    showFilterOnStrip();
}

void TWTagsDelegate::changeFilterMode(int state)
{
    Filter filter = currentFilter();
    // Any state but 1 means OR, which keeps the mode within 0 and 1.
    filter.mode = state == 1 ? 1 : 0;
    if (applyFilter(m_allEntryNodes, filter, true))
        defaults().setInteger(m_filterMode, TWAppDefaultsKeys::tagsFilterMode);
    showFilterOnStrip();
}

void TWTagsDelegate::changeTagFilters(qint64 tagID, int state)
{
    // Edits a copy; the members change only inside applyFilter, once the hub has agreed.
    Filter filter = currentFilter();
    // The state is ignored for tag 0, and the mode stays as it is: under AND an entry must then
    // carry every stored tag to be listed.
    if (tagID == 0) {
        filter.in = TWTagManager::sharedManager()->tagIDs();
        filter.out.clear();
    } else if (state == 1) {
        // The check prevents duplicates, and removing the tag from the other list keeps the two
        // apart. With in {2} and out {5}, state 1 for tag 5 gives in {2, 5} and an empty out-list.
        if (!filter.in.contains(tagID))
            filter.in.append(tagID);
        filter.out.removeAll(tagID);
    } else if (state == 0) {
        filter.in.removeAll(tagID);
        if (!filter.out.contains(tagID))
            filter.out.append(tagID);
    } else {
        filter.in.removeAll(tagID);
        filter.out.removeAll(tagID);
    }
    // The mode is not written, as no branch above touches it. The lists are read from the members,
    // which hold the new filter by now.
    if (applyFilter(m_allEntryNodes, filter, true)) {
        defaults().setObject(variantList(m_tagsToFilterIn), TWAppDefaultsKeys::tagsToFilterIn);
        defaults().setObject(variantList(m_tagsToFilterOut), TWAppDefaultsKeys::tagsToFilterOut);
    }
    // On the hub's no the button that was clicked shows the filter as it stays.
    showFilterOnStrip();
}

void TWTagsDelegate::defaultDateFormatDidChange()
{
    // The entries outline renames the shared nodes on the same notice; the rows only redraw.
    if (m_tagsOutlineView)
        m_tagsOutlineView->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// The model: top rows are the listed entry nodes (internal id 0), their children the entry's
// sessions (internal id: the entry's row + 1).

int TWTagsDelegate::rowOfEntryNode(const TWJournalNode* node) const
{
    for (int row = 0; row < m_shownNodes.size(); ++row)
        if (m_shownNodes.at(row).get() == node)
            return row;
    return -1;
}

TWJournalNode::Ptr TWTagsDelegate::nodeForIndex(const QModelIndex& index) const
{
    // An index of another model would carry an internal id with a different meaning, so it is
    // turned away before the id is read.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // Id 0 marks an entry row; any other id is the entry's row plus 1. Row 1 with id 3 is
    // therefore the second session of the entry in row 2. An entry row out of range gives null.
    const quintptr id = index.internalId();
    if (id == 0)
        return m_shownNodes.value(index.row());
    const TWJournalNode::Ptr entry = m_shownNodes.value(int(id) - 1);
    return entry ? entry->childAtIndex(index.row()) : nullptr;
}

QModelIndex TWTagsDelegate::indexForNode(const TWJournalNode* node) const
{
    if (!node)
        return {};
    if (node->nodeType() == TWJournalNode::Session && node->parent()) {
        // A session has an index only while its entry is listed; if the filter hides the entry,
        // the result is invalid.
        const int entryRow = rowOfEntryNode(node->parent());
        const int session = node->parent()->indexOfChild(node);
        return entryRow >= 0 && session >= 0 ? createIndex(session, 0, quintptr(entryRow + 1))
                                             : QModelIndex();
    }
    const int row = rowOfEntryNode(node);
    return row >= 0 ? createIndex(row, 0, quintptr(0)) : QModelIndex();
}

QModelIndex TWTagsDelegate::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < m_shownNodes.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Sessions have no children, and only first-column indexes act as parents, the usual
    // convention for Qt tree models.
    if (parent.internalId() != 0 || parent.column() != 0)
        return {};
    const TWJournalNode::Ptr entry = m_shownNodes.value(parent.row());
    if (!entry || row >= entry->numberOfChildren())
        return {};
    // The plus 1 keeps sessions of the entry in row 0 apart from top rows, whose id is 0. As the
    // id holds a row number, a change in the order of entries makes existing session indexes
    // wrong, which is why the rows change only within a reset.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex TWTagsDelegate::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // Undoes the coding of index(): id 3 leads to the entry in row 2. The parent is given in
    // column 0, matching the parents index() accepts.
    return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
}

int TWTagsDelegate::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_shownNodes.size());
    if (parent.column() != 0 || parent.internalId() != 0)
        return 0;
    const TWJournalNode::Ptr entry = m_shownNodes.value(parent.row());
    return entry ? entry->numberOfChildren() : 0;
}

int TWTagsDelegate::columnCount(const QModelIndex& /*parent*/) const
{
    return ColumnCount;
}

bool TWTagsDelegate::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TWTagsDelegate::data(const QModelIndex& index, int role) const
{
    const TWJournalNode::Ptr node = nodeForIndex(index);
    if (!node)
        return {};
    // Only the height matters; the width of 0 leaves the columns to the view.
    if (role == Qt::SizeHintRole)
        return QSize(0, rowHeight);
    const bool isEntry = node->nodeType() == TWJournalNode::Entry;
    // A screen reader hears the row's text, and an entry's tag names for its tag strip.
    if (role == Qt::AccessibleTextRole)
        return index.column() == TagsColumn && isEntry ? TWEntriesDelegate::tagNamesForEntry(node.get())
                                                       : node->displayName();
    if (index.column() == EntriesColumn) {
        switch (role) {
        case Qt::DisplayRole:
            return node->displayName();
        case Qt::DecorationRole:
            return isEntry ? QVariant(TWEntriesDelegate::imageForNodeType(TWJournalNode::Entry)) : QVariant();
        case Qt::ForegroundRole:
            return isEntry ? QColor::fromRgbF(0.1, 0.1, 0.1)
                           : TWKColorExtensions::iTunesSelectionMidBlueColor();
        default:
            return {};
        }
    }
    if (index.column() == TagsColumn && role == Qt::DecorationRole && isEntry) {
        // The strip is drawn as wide as the column is now, or 40 wide without a view. The lower
        // limit of 1 avoids an empty image when the column has no width.
        const int width = m_tagsOutlineView ? m_tagsOutlineView->columnWidth(TagsColumn) : 40;
        const QImage strip = TWTagManager::sharedManager()->colorSequenceImageWithSize(
            QSize(qMax(1, width), rowHeight), node->entryTagIDs(), false);
        return strip.isNull() ? QVariant() : QVariant(strip);
    }
    return {};
}

Qt::ItemFlags TWTagsDelegate::flags(const QModelIndex& index) const
{
    // Session titles are renamed in the entries outline; here every row is read-only.
    return nodeForIndex(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------
// The selection

TWJournalNode::Ptr TWTagsDelegate::entryNodeOf(const TWJournalNode::Ptr& node) const
{
    if (!node)
        return nullptr;
    // The session's parent is a plain pointer, so the owning pointer is fetched from the listed
    // nodes. If the entry is not listed, the row is -1 and value() returns null.
    if (node->nodeType() == TWJournalNode::Session)
        return m_shownNodes.value(rowOfEntryNode(node->parent()));
    return node;
}

QList<TWJournalNode::Ptr> TWTagsDelegate::selectedNodes() const
{
    QList<TWJournalNode::Ptr> nodes;
    if (!m_tagsOutlineView)
        return nodes;
    for (const QModelIndex& item : TWKOutlineViewExtensions::selectedItems(m_tagsOutlineView))
        if (const TWJournalNode::Ptr node = nodeForIndex(item))
            nodes.append(node);
    return nodes;
}

QList<TWTagsDelegate::RowKey> TWTagsDelegate::selectedRowKeys() const
{
    QList<RowKey> keys;
    if (!m_tagsOutlineView)
        return keys;
    for (const QModelIndex& item : TWKOutlineViewExtensions::selectedItems(m_tagsOutlineView)) {
        // Takes the entry's row from the index alone and does not look up the session node, so a
        // key can be made even if that session has been removed. Row 1 with id 3 gives the day of
        // entry row 2 and session 1.
        const TWJournalNode::Ptr entry =
            m_shownNodes.value(item.internalId() == 0 ? item.row() : int(item.internalId()) - 1);
        if (entry)
            keys.append({entry->dateStamp(), item.internalId() == 0 ? -1 : item.row()});
    }
    return keys;
}

QModelIndex TWTagsDelegate::indexForRowKey(const RowKey& key) const
{
    // The first entry with the day decides. A session index beyond the entry's sessions gives an
    // invalid index through index(), which selectRowKeys skips.
    for (int row = 0; row < m_shownNodes.size(); ++row) {
        if (m_shownNodes.at(row)->dateStamp() != key.first)
            continue;
        if (key.second < 0)
            return index(row, 0);
        return index(key.second, 0, index(row, 0));
    }
    return {};
}

void TWTagsDelegate::selectRowKeys(const QList<RowKey>& keys)
{
    TWKOutlineView* view = m_tagsOutlineView;
    QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (!selection)
        return;
    QItemSelection rows;
    QModelIndex last;
    for (const RowKey& key : keys) {
        const QModelIndex item = indexForRowKey(key);
        if (!item.isValid())
            continue;
        // A selected session inside a collapsed entry would not be visible.
        if (item.parent().isValid())
            view->expand(item.parent());
        // Each range spans both columns, so the whole row is selected.
        rows.select(item, item.siblingAtColumn(ColumnCount - 1));
        last = item;
    }
    // Replaces the old selection in one step; if no key could be found, the selection ends up
    // empty.
    selection->select(rows, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current item, where keyboard movement starts, without disturbing the rows
    // just selected.
    if (last.isValid())
        selection->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    // Both callers block the selection model's signals, so the view is not told of the change and
    // has to be repainted by hand.
    view->viewport()->update();
}

QList<std::shared_ptr<PFEntry>> TWTagsDelegate::selectedEntries() const
{
    QList<std::shared_ptr<PFEntry>> entries;
    // Tells entries apart by address: an entry's own row and two of its sessions, all selected,
    // give that entry once.
    QSet<const PFEntry*> seen;
    for (const TWJournalNode::Ptr& node : selectedNodes()) {
        const TWJournalNode::Ptr entryNode = entryNodeOf(node);
        const std::shared_ptr<PFEntry> entry = entryNode ? entryNode->representedEntry() : nullptr;
        if (entry && !seen.contains(entry.get())) {
            seen.insert(entry.get());
            entries.append(entry);
        }
    }
    return entries;
}

void TWTagsDelegate::outlineViewSelectionDidChange()
{
    const QList<TWJournalNode::Ptr> nodes = selectedNodes();
    // The counts change once the editor has taken the selection.
    int selectedEntryCount = 0;
    int selectedRows = 0;
    bool shown = true;
    if (nodes.isEmpty()) {
        if (m_libraryManager)
            shown = m_libraryManager->tagsDelegateDidSelectSessionAtIndex(this, 0, nullptr, false);
    } else if (nodes.size() == 1) {
        // True only when several rows were selected before. Going from none to one row counts as
        // no change, as does going from one to another.
        const bool rowsChanged = m_previousNumberOfSelectedRows > 1;
        const TWJournalNode::Ptr& node = nodes.first();
        const TWJournalNode::Ptr entry = entryNodeOf(node);
        // An entry's own row is reported as session 0.
        const int session =
            node->nodeType() == TWJournalNode::Session && entry ? entry->indexOfChild(node.get()) : 0;
        selectedEntryCount = 1;
        selectedRows = 1;
        if (m_libraryManager && entry)
            shown = m_libraryManager->tagsDelegateDidSelectSessionAtIndex(
                this, session, entry->representedEntry(), rowsChanged);
    } else {
        // The counterpart of the single-row case: true when coming from none or one, false while
        // several rows stay selected.
        const bool rowsChanged = m_previousNumberOfSelectedRows < 2;
        const QList<std::shared_ptr<PFEntry>> entries = selectedEntries();
        // Can be 1 although several rows are selected, when they all belong to one entry.
        selectedEntryCount = int(entries.size());
        // Stands for two or more; the comparisons need no finer count.
        selectedRows = 2;
        if (m_libraryManager)
            shown = m_libraryManager->tagsDelegateDidSelectEntries(this, entries, rowsChanged);
    }
    if (!shown) {
        // The editor kept an edited entry: the rows it shows come back, asking nothing.
        const QSignalBlocker quiet(m_tagsOutlineView ? m_tagsOutlineView->selectionModel() : nullptr);
        // m_shownRows and both counts still describe the last selection the editor accepted,
        // because they are set only below this return.
        selectRowKeys(m_shownRows);
        return;
    }
    m_numberOfSelectedEntries = selectedEntryCount;
    m_previousNumberOfSelectedRows = selectedRows;
    m_shownRows = selectedRowKeys();
}

void TWTagsDelegate::didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& /*entry*/)
{
    // The node has to be noted before the reset, which clears the selection.
    const QList<TWJournalNode::Ptr> selected = selectedNodes();
    const TWJournalNode::Ptr entryNode = selected.isEmpty() ? nullptr : entryNodeOf(selected.first());
    // The list of entries is unchanged, but rowCount reads the sessions live from the shared
    // nodes, so the view must be made to count again.
    beginResetModel();
    endResetModel();
    if (!entryNode || !m_tagsOutlineView || entryNode->numberOfChildren() == 0)
        return;
    const QModelIndex entryItem = indexForNode(entryNode.get());
    m_tagsOutlineView->expandItem(entryItem);
    // Picks the entry's last session: with three sessions that is child row 2. The entry is
    // expanded first so that this row can be on view.
    const int row = m_tagsOutlineView->rowForItem(index(entryNode->numberOfChildren() - 1, 0, entryItem));
    if (row >= 0)
        m_tagsOutlineView->selectRowIndexes({row});
}

void TWTagsDelegate::didDeleteSessionAtIndex(int /*index*/, const std::shared_ptr<PFEntry>& entry)
{
    beginResetModel();
    endResetModel();
    if (!entry || !m_tagsOutlineView)
        return;
    // The selection is gone after the reset, so the entry is found again by its day, and its own
    // row is selected rather than one of the remaining sessions.
    const QString day = TWJournalNode::entryDateStamp(entry->entryDateAsRawCalendarDate());
    const int row = m_tagsOutlineView->rowForItem(indexForRowKey({day, -1}));
    if (row >= 0)
        m_tagsOutlineView->selectRowIndexes({row});
}

// ---------------------------------------------------------------------------------------------
// Data source and delegate

void TWTagsDelegate::outlineViewDeleteSelectedItems(TWKOutlineView* /*outlineView*/,
                                                    const QModelIndexList& /*items*/)
{
    // Entries are deleted in the entries outline or the calendar, never from a filtered list.
    TWKOutlineView::beep();
}

QVariant TWTagsDelegate::outlineViewPersistentObjectForItem(TWKOutlineView* /*outlineView*/,
                                                            const QModelIndex& item)
{
    // The day string outlives a reset, unlike an index. Sessions give no value, as they have
    // nothing beneath them to expand.
    const TWJournalNode::Ptr node = nodeForIndex(item);
    return node && node->nodeType() == TWJournalNode::Entry ? QVariant(node->dateStamp()) : QVariant();
}

QModelIndex TWTagsDelegate::outlineViewItemForPersistentObject(TWKOutlineView* /*outlineView*/,
                                                               const QVariant& object)
{
    const QString day = object.toString();
    // An entry the filter has since removed is not found by its day and gives an invalid index.
    return day.isEmpty() ? QModelIndex() : indexForRowKey({day, -1});
}

bool TWTagsDelegate::askHub(TWJournalNode* item)
{
    // Without a hub nobody can object, so every change is allowed.
    return !m_libraryManager || m_libraryManager->tagsDelegateShouldSelectItem(this, item);
}

bool TWTagsDelegate::selectionShouldChangeInOutlineView(TWKOutlineView* outlineView)
{
    // A click on a row is let through here because outlineViewShouldSelectItem can put the
    // question with the clicked node; asking in both places would ask twice. Keyboard moves and
    // clicks outside the rows are asked about here, without a node.
    if (outlineView->selectionOrigin() == TWKOutlineView::SelectionOrigin::Click &&
        outlineView->clickedRow() >= 0)
        return true;
    return askHub(nullptr);
}

bool TWTagsDelegate::outlineViewShouldSelectItem(TWKOutlineView* /*outlineView*/, const QModelIndex& item)
{
    const TWJournalNode::Ptr node = nodeForIndex(item);
    if (!node)
        return true;
    // Another session of the entry already selected: no save question.
    const QList<TWJournalNode::Ptr> selected = selectedNodes();
    // Holds only for a single selected row: with several selected, even a move to one of their
    // entries goes to the hub.
    if (selected.size() == 1 && entryNodeOf(selected.first()) == entryNodeOf(node))
        return true;
    return askHub(node.get());
}
