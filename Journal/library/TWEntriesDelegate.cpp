/*
 * Shows one journal as a tree of years, months, entries and sessions in an outline, and turns
 * selecting, locking, renaming and deleting rows into calls to the library hub. An index carries a
 * raw pointer to its node, so edits of the tree run inside changeTree(), which resets the model
 * and puts expansion and selection back by node. A selection is first offered to
 * outlineViewShouldSelectItem() and then reported by outlineViewSelectionDidChange(), which
 * records accepted rows in m_shownNodes and brings those back after a refusal. The view needs its
 * selection model before setEntriesOutlineView() is called.
 */
#include "TWEntriesDelegate.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWKColorExtensions.h"
#include "TWKImageExtensions.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKeychainUtil.h"
#include "TWTagManager.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

namespace {

const QString kDefaultDateFormatDidChange =
    QStringLiteral("TW Penloft Entries List Default Date Format Did Change Notification");

// One flag for the whole process. The calendar reads and sets it too, so whichever view restores
// first uses up the launch setting.
bool s_firstRestoreDone = false;

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Accepts null, so the result of nodeForIndex() can be passed without a test; isMonthOrYear() does
// the same.
bool isEntryOrSession(const TWJournalNode* node)
{
    return node && (node->nodeType() == TWJournalNode::Entry || node->nodeType() == TWJournalNode::Session);
}

bool isMonthOrYear(const TWJournalNode* node)
{
    return node && (node->nodeType() == TWJournalNode::Month || node->nodeType() == TWJournalNode::Year);
}

void beep()
{
    TWKOutlineView::beep();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life

TWEntriesDelegate::TWEntriesDelegate(QObject* parent) : QAbstractItemModel(parent)
{
    PlNotificationCenter::defaultCenter().addObserver(
        this, kDefaultDateFormatDidChange, [this](const PlNotification&) { defaultDateFormatDidChange(); });
}

TWEntriesDelegate::~TWEntriesDelegate() = default;

QString TWEntriesDelegate::columnIdentifier(int column)
{
    switch (column) {
    case EntriesColumn:
        return QStringLiteral("entries");
    case TagsColumn:
        return QStringLiteral("tags");
    case LockedColumn:
        return QStringLiteral("locked");
    default:
        return {};
    }
}

void TWEntriesDelegate::setParentPath(const QString& path)
{
    if (path == m_parentPath)
        return;
    // The old tree is released between the begin and end of the reset, because indexes held by
    // views point straight at its nodes and must be dropped with it.
    beginResetModel();
    m_parentPath = path;
    m_journalData.reset();
    // These name rows of the old tree, which a refused selection in the new journal could not
    // bring back.
    m_shownNodes.clear();
    m_shownCurrent.reset();
    if (!path.isEmpty()) {
        m_journalData = TWJournalNode::initAsJournalReadingMonthsWhenNeeded(path);
        // Done before the reset ends, so the first rows the view reads already stand for the
        // editor's own entry object.
        adoptShownEntry();
    }
    endResetModel();
}

// Puts the entry object the editor holds into a freshly read tree, so that the row and the editor
// share one object and its unsaved changes. Nothing happens when the editor shows no entry or one
// that is not in this journal.
void TWEntriesDelegate::adoptShownEntry()
{
    const std::shared_ptr<PFEntry> shown =
        m_libraryManager ? m_libraryManager->entriesDelegateShownEntry(this) : nullptr;
    if (!shown || !m_journalData)
        return;
    const TWJournalNode::Ptr node = m_journalData->entryNodeWithPath(shown->packagePath());
    // The node of that day in this journal: another journal's entry of the same day is another
    // entry.
    if (!node || node->representedEntry() == shown ||
        QDir::cleanPath(node->path()) != QDir::cleanPath(shown->packagePath()))
        return;
    // The rows of its sessions follow the held object too: a session added and not yet saved
    // is not on disk.
    node->setRepresentedEntry(shown);
    node->refreshChildren();
}

void TWEntriesDelegate::setEntriesOutlineView(TWKOutlineView* view)
{
    // The view set before must stop reporting, or its selection changes would be taken for changes
    // in the new one. With a null view, or one without a selection model, no new connection is
    // made.
    if (m_selectionConnection)
        disconnect(m_selectionConnection);
    m_entriesOutlineView = view;
    if (view && view->selectionModel())
        m_selectionConnection = connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                        &TWEntriesDelegate::outlineViewSelectionDidChange);
}

bool TWEntriesDelegate::firstRestoreDone()
{
    return s_firstRestoreDone;
}

void TWEntriesDelegate::setFirstRestoreDone(bool done)
{
    s_firstRestoreDone = done;
}

// ---------------------------------------------------------------------------------------------
// The model

TWJournalNode* TWEntriesDelegate::nodeForIndex(const QModelIndex& index) const
{
    // The model is compared before the cast, because the internal pointer of another model's index
    // need not be a node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TWJournalNode*>(index.internalPointer());
}

QModelIndex TWEntriesDelegate::indexForNode(const TWJournalNode* node) const
{
    // The root has no index of its own: Qt uses the invalid index for it. A null node and one
    // without a parent give the same result, so callers cannot tell these cases apart.
    if (!node || !m_journalData || node == m_journalData.get() || !node->parent())
        return {};
    // The row is looked up each time and not stored in the node, so it stays right after siblings
    // are added or removed.
    const int row = node->parent()->indexOfChild(node);
    if (row < 0)
        return {};
    return createIndex(row, 0, const_cast<TWJournalNode*>(node));
}

QModelIndex TWEntriesDelegate::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    // An invalid parent means the top level, whose rows are the children of the root.
    const TWJournalNode* parentNode = parent.isValid() ? nodeForIndex(parent) : m_journalData.get();
    if (!parentNode || row >= parentNode->numberOfChildren())
        return {};
    // The index does not own the node; the tree's shared pointers keep it alive. Code that needs a
    // node beyond a reset has to hold it through sharedNode().
    return createIndex(row, column, parentNode->childAtIndex(row).get());
}

QModelIndex TWEntriesDelegate::parent(const QModelIndex& child) const
{
    const TWJournalNode* node = nodeForIndex(child);
    if (!node)
        return {};
    // For a top-level row the parent is the root, for which indexForNode() gives the invalid index
    // that Qt expects there.
    return indexForNode(node->parent());
}

int TWEntriesDelegate::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children; answering for the others would repeat
    // the subtree under each cell.
    if (parent.column() > 0)
        return 0;
    const TWJournalNode* node = parent.isValid() ? nodeForIndex(parent) : m_journalData.get();
    return node ? node->numberOfChildren() : 0;
}

int TWEntriesDelegate::columnCount(const QModelIndex& /*parent*/) const
{
    return ColumnCount;
}

bool TWEntriesDelegate::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_journalData && m_journalData->numberOfChildren() > 0;
    const TWJournalNode* node = nodeForIndex(parent);
    // A node that could be expanded but has no children gets no expansion arrow. rowCount() would
    // answer 0 for it as well.
    return parent.column() == 0 && node && node->isExpandable() && node->numberOfChildren() > 0;
}

QImage TWEntriesDelegate::imageForNodeType(int nodeType)
{
    // Loaded on the first call and kept for the life of the process. Returning them by value is
    // cheap, since QImage shares its pixels.
    static const QImage entry = TWKImageExtensions::imageNamed(QStringLiteral("entries_icon_entry"));
    static const QImage month = TWKImageExtensions::imageNamed(QStringLiteral("entries_icon_month"));
    static const QImage year = TWKImageExtensions::imageNamed(QStringLiteral("entries_icon_volume"));
    switch (nodeType) {
    case TWJournalNode::Entry:
        return entry;
    case TWJournalNode::Month:
        return month;
    case TWJournalNode::Year:
        return year;
    // Sessions have no picture; data() turns this null image into an empty variant.
    default:
        return {};
    }
}

QImage TWEntriesDelegate::lockImage(bool locked)
{
    static const QImage lockedImage = TWKImageExtensions::imageNamed(QStringLiteral("lockmini_locked"));
    static const QImage unlockedImage = TWKImageExtensions::imageNamed(QStringLiteral("lockmini_unlocked"));
    return locked ? lockedImage : unlockedImage;
}

QString TWEntriesDelegate::lockStateName(bool locked)
{
    return locked ? tr("locked") : tr("unlocked");
}

QString TWEntriesDelegate::tagNamesForEntry(const TWJournalNode* node)
{
    const QStringList names = TWTagManager::sharedManager()->namesForTagIDs(node->entryTagIDs());
    return names.isEmpty() ? tr("no tags") : names.join(QLatin1String(", "));
}

QVariant TWEntriesDelegate::data(const QModelIndex& index, int role) const
{
    const TWJournalNode* node = nodeForIndex(index);
    if (!node)
        return {};
    // Answered before the columns are told apart, so the row height is the same whichever cell is
    // asked.
    if (role == Qt::SizeHintRole)
        return QSize(0, rowHeight);
    if (role == Qt::AccessibleTextRole || role == Qt::AccessibleDescriptionRole) {
        // The tag and lock columns are pictures: a screen reader hears the entry's tag names and
        // the lock state instead; a cell that shows nothing of its own is named after its row.
        const bool lockShows =
            isMonthOrYear(node) && defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet);
        // The description does not depend on the column: a month or year tells its lock state from
        // any of its cells, but only while a locking password is set.
        if (role == Qt::AccessibleDescriptionRole)
            return lockShows ? lockStateName(node->isLocked()) : QString();
        if (index.column() == TagsColumn && node->nodeType() == TWJournalNode::Entry)
            return tagNamesForEntry(node);
        if (index.column() == LockedColumn && lockShows)
            return lockStateName(node->isLocked());
        return node->displayName();
    }
    switch (index.column()) {
    case EntriesColumn:
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return node->displayName();
        case Qt::DecorationRole: {
            const QImage image = imageForNodeType(node->nodeType());
            return image.isNull() ? QVariant() : QVariant(image);
        }
        case Qt::ForegroundRole:
            return node->nodeType() == TWJournalNode::Session
                       ? TWKColorExtensions::iTunesSelectionMidBlueColor()
                       : QColor::fromRgbF(0.1, 0.1, 0.1);
        default:
            return {};
        }
    case TagsColumn:
        if (role != Qt::DecorationRole || node->nodeType() != TWJournalNode::Entry)
            return {};
        {
            // The strip is drawn as wide as the column is now, or 40 pixels wide when no view is
            // set. qMax keeps a column of width 0 from asking for an image without width.
            const int width = m_entriesOutlineView ? m_entriesOutlineView->columnWidth(TagsColumn) : 40;
            const QImage strip = TWTagManager::sharedManager()->colorSequenceImageWithSize(
                QSize(qMax(1, width), rowHeight), node->entryTagIDs(), false);
            return strip.isNull() ? QVariant() : QVariant(strip);
        }
    case LockedColumn:
        // Locks appear on months and years only, and only while a locking password is set; lock
        // clicks in outlineViewShouldSelectItem() use the same two conditions.
        if (role != Qt::DecorationRole || !isMonthOrYear(node) ||
            !defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet))
            return {};
        return lockImage(node->isLocked());
    default:
        return {};
    }
}

Qt::ItemFlags TWEntriesDelegate::flags(const QModelIndex& index) const
{
    const TWJournalNode* node = nodeForIndex(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only session titles are edited in place.
    if (index.column() == EntriesColumn && !node->isExpandable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TWEntriesDelegate::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TWJournalNode* node = nodeForIndex(index);
    // Tested again although flags() limits editing, since setData() can be called for any index.
    // The parent test is needed because renameSession() uses the parent without checking it.
    if (role != Qt::EditRole || index.column() != EntriesColumn || !node ||
        node->nodeType() != TWJournalNode::Session || !node->parent())
        return false;
    if (!renameSession(node, value.toString()))
        return false;
    emit dataChanged(index, index);
    return true;
}

bool TWEntriesDelegate::renameSession(TWJournalNode* node, const QString& title)
{
    // The node's row among its siblings serves as the session index, so the children must be in
    // the same order as the entry's sessions.
    const std::shared_ptr<PFEntry> entry = node->parent()->representedEntry();
    const int session = node->parent()->indexOfChild(node);
    if (!entry || session < 0)
        return false;
    const std::shared_ptr<PFEntry> shown =
        m_libraryManager ? m_libraryManager->entriesDelegateShownEntry(this) : nullptr;
    // The editor may hold another object for the same package, so the paths are compared as well.
    // cleanPath() makes "/a/b/" and "/a//b" equal.
    const bool isShown = shown && (shown == entry || QDir::cleanPath(shown->packagePath()) ==
                                                         QDir::cleanPath(entry->packagePath()));
    // Read before setTitle() replaces it, so that a failed write can be undone and the alert can
    // name the title that was kept.
    const QString oldTitle = entry->storedTitleOfSessionAtIndex(session);
    // The notification has the editor rename the tab and the title line of the entry it shows;
    // its next save writes the list.
    entry->setTitle(title, session, true);
    // An entry that is not shown has no later save from the editor, so its list is written at
    // once. When that fails, the old title goes back into the object, which keeps it in step with
    // the disk.
    if (!isShown && !entry->saveSessionsInfo()) {
        entry->setTitle(oldTitle, session, false);
        const QString package = entry->packagePath();
        const QString kept = oldTitle.isEmpty() ? TWJournalNode::untitledSessionName : oldTitle;
        // After the edit has ended: an alert taking the focus from the open editor would commit
        // it a second time.
        QTimer::singleShot(0, this, [package, kept] {
            PlAlert(QStringLiteral("Could Not Rename Session"),
                    QStringLiteral("Penloft could not write the new title into \"%1\", so the session keeps "
                                   "its title \"%2\". Check that the journal's folders can be changed.")
                        .arg(package, kept),
                    {QStringLiteral("OK")})
                .runModal();
        });
        return false;
    }
    // An empty title is kept empty in the entry; only the row shows the name for untitled
    // sessions.
    node->setDisplayName(title.isEmpty() ? TWJournalNode::untitledSessionName : title);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keeping the outline's state over changes of the tree

bool TWEntriesDelegate::isInTree(const TWJournalNode* node) const
{
    if (!m_journalData)
        return false;
    // Follows the parents up to the current root. A node of a tree read earlier ends at a
    // different root and gives false, as null does.
    for (; node; node = node->parent())
        if (node == m_journalData.get())
            return true;
    return false;
}

TWJournalNode::Ptr TWEntriesDelegate::sharedNode(const TWJournalNode* node) const
{
    // shared_from_this() needs a node that a shared pointer already owns, which holds for nodes
    // that live in the tree. The const cast lets const lookups hand out a pointer that callers may
    // change.
    return node ? std::const_pointer_cast<TWJournalNode>(node->shared_from_this()) : nullptr;
}

QList<TWJournalNode::Ptr> TWEntriesDelegate::selectedNodes() const
{
    QList<TWJournalNode::Ptr> nodes;
    if (!m_entriesOutlineView)
        return nodes;
    // Nodes are returned rather than indexes because a reset makes indexes invalid, while the
    // shared pointers stay good.
    for (const QModelIndex& item : TWKOutlineViewExtensions::selectedItems(m_entriesOutlineView))
        if (TWJournalNode* node = nodeForIndex(item))
            nodes.append(sharedNode(node));
    return nodes;
}

// Records the outline's state by node. The walk goes down only into expanded items, so what is
// open inside a collapsed month or year is not recorded.
TWEntriesDelegate::Snapshot TWEntriesDelegate::snapshot() const
{
    Snapshot state;
    if (!m_entriesOutlineView || !m_journalData)
        return state;
    state.selected = selectedNodes();
    state.current = sharedNode(nodeForIndex(m_entriesOutlineView->currentIndex()));
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        for (int row = 0; row < rowCount(parent); ++row) {
            const QModelIndex item = index(row, 0, parent);
            if (hasChildren(item) && m_entriesOutlineView->isExpanded(item)) {
                // A parent is added before anything below it, so restore() opens the outer items
                // first.
                state.expanded.append(sharedNode(nodeForIndex(item)));
                pending.append(item);
            }
        }
    }
    return state;
}

void TWEntriesDelegate::restore(const Snapshot& state)
{
    TWKOutlineView* view = m_entriesOutlineView;
    if (!view)
        return;
    // Nodes that the change took out of the tree are passed over, and so are all of them when the
    // whole tree was replaced.
    for (const TWJournalNode::Ptr& node : state.expanded)
        if (isInTree(node.get()))
            view->setExpanded(indexForNode(node.get()), true);
    selectQuietly(state.selected, state.current);
}

// The same entries as before: nothing to report.
void TWEntriesDelegate::selectQuietly(const QList<TWJournalNode::Ptr>& nodes,
                                      const TWJournalNode::Ptr& current)
{
    TWKOutlineView* view = m_entriesOutlineView;
    QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (!selection)
        return;
    // Keeps selectionChanged from reaching outlineViewSelectionDidChange(), which would ask the
    // hub again. The view does not hear of the change either, hence the explicit repaint further
    // down.
    const QSignalBlocker quiet(selection);
    QItemSelection rows;
    for (const TWJournalNode::Ptr& node : nodes)
        if (isInTree(node.get())) {
            const QModelIndex item = indexForNode(node.get());
            // The range runs from the first to the last column, so the whole row is selected and
            // not a single cell.
            rows.select(item, item.siblingAtColumn(ColumnCount - 1));
        }
    selection->select(rows, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the selection made just before.
    if (current && isInTree(current.get()))
        selection->setCurrentIndex(indexForNode(current.get()), QItemSelectionModel::NoUpdate);
    view->viewport()->update();
    // A quiet selection is the one the editor shows.
    m_shownNodes = selectedNodes();
    m_shownCurrent = current && isInTree(current.get()) ? current : nullptr;
}

// Describes the state by date stamps instead of nodes, so that it can be applied to a tree read
// anew, where the old nodes no longer exist. restoreStampState() is the counterpart.
TWEntriesDelegate::StampState TWEntriesDelegate::stampState() const
{
    StampState state;
    const Snapshot now = snapshot();
    for (const TWJournalNode::Ptr& node : now.expanded)
        state.expanded.append(node->dateStamp());
    for (const TWJournalNode::Ptr& node : now.selected) {
        // A session is stored as its entry's stamp and its position, so the third session of an
        // entry is that stamp with 2. All other nodes get -1, which restoreStampState() reads as
        // "the node itself".
        if (node->nodeType() == TWJournalNode::Session && node->parent())
            state.selected.append({node->parent()->dateStamp(), node->parent()->indexOfChild(node.get())});
        else
            state.selected.append({node->dateStamp(), -1});
    }
    return state;
}

void TWEntriesDelegate::restoreStampState(const StampState& state)
{
    if (!m_journalData || !m_entriesOutlineView)
        return;
    for (const QString& stamp : state.expanded)
        if (const TWJournalNode::Ptr node = m_journalData->childWithDateStamp(stamp, true))
            m_entriesOutlineView->expandItem(indexForNode(node.get()));
    QList<TWJournalNode::Ptr> nodes;
    for (const auto& [stamp, session] : state.selected) {
        TWJournalNode::Ptr node = m_journalData->childWithDateStamp(stamp, true);
        // A position the entry no longer has gives a null node, which is then left out; the entry
        // is not selected in its place.
        if (node && session >= 0)
            node = node->childAtIndex(session);
        if (node)
            nodes.append(node);
    }
    // The last node found becomes the current row. The hub is not told, so the caller must know
    // that the editor already shows this selection.
    selectQuietly(nodes, nodes.isEmpty() ? nullptr : nodes.constLast());
}

void TWEntriesDelegate::changeTree(const std::function<void()>& change)
{
    // Taken before the reset, because the view forgets its expanded and selected rows during it.
    const Snapshot state = snapshot();
    beginResetModel();
    // The callback may alter the tree or replace m_journalData, but must not call changeTree()
    // itself: resets do not nest.
    change();
    endResetModel();
    restore(state);
}

// ---------------------------------------------------------------------------------------------
// The tree

void TWEntriesDelegate::removeEntriesData()
{
    if (!m_journalData)
        return;
    // Deselecting while the nodes are still there reports the empty selection to the hub in the
    // usual way; the restore after the change is silent.
    if (m_entriesOutlineView)
        m_entriesOutlineView->deselectAll();
    changeTree([this] { m_journalData->setChildren({}); });
}

QList<std::shared_ptr<PFEntry>> TWEntriesDelegate::entriesArray() const
{
    return m_journalData ? m_journalData->entryObjects() : QList<std::shared_ptr<PFEntry>>();
}

QList<std::shared_ptr<PFEntry>> TWEntriesDelegate::unlockedEntriesArray() const
{
    return m_journalData ? m_journalData->unlockedEntryObjects() : QList<std::shared_ptr<PFEntry>>();
}

QList<std::shared_ptr<PFEntry>> TWEntriesDelegate::entriesOfMonth(const QDate& day) const
{
    if (!m_journalData || !day.isValid())
        return {};
    // The same lookup is made twice, first among the years and then inside the year found, so only
    // the matching month is asked for its entries. A missing year or month gives an empty list.
    const TWJournalNode::Ptr year = m_journalData->childWithDate(day);
    const TWJournalNode::Ptr month = year ? year->childWithDate(day) : nullptr;
    return month ? month->entryObjects() : QList<std::shared_ptr<PFEntry>>();
}

QList<TWJournalNode::Ptr> TWEntriesDelegate::entryNodes() const
{
    return m_journalData ? m_journalData->entryNodes() : QList<TWJournalNode::Ptr>();
}

QList<TWJournalNode::Ptr> TWEntriesDelegate::unlockedEntryNodes() const
{
    return m_journalData ? m_journalData->unlockedEntryNodes() : QList<TWJournalNode::Ptr>();
}

std::shared_ptr<PFEntry> TWEntriesDelegate::mostRecentEntry() const
{
    const TWJournalNode::Ptr node = m_journalData ? m_journalData->mostRecentEntryNode() : nullptr;
    return node ? node->representedEntry() : nullptr;
}

std::shared_ptr<PFEntry> TWEntriesDelegate::entryObjectWithPath(const QString& packagePath) const
{
    const TWJournalNode::Ptr node = m_journalData ? m_journalData->entryNodeWithPath(packagePath) : nullptr;
    return node ? node->representedEntry() : nullptr;
}

bool TWEntriesDelegate::entryIsLockedForDate(const QDate& date) const
{
    const TWJournalNode::Ptr node = m_journalData ? m_journalData->childWithEntryDate(date) : nullptr;
    // A day without an entry counts as not locked.
    return node && node->isLocked();
}

// Maps a row to the entry it stands for: an entry to itself and a session to its parent. Months
// and years give null, as they stand for several entries.
TWJournalNode::Ptr TWEntriesDelegate::entryNodeOf(const TWJournalNode* node) const
{
    if (!node)
        return nullptr;
    if (node->nodeType() == TWJournalNode::Entry)
        return sharedNode(node);
    if (node->nodeType() == TWJournalNode::Session && node->parent())
        return sharedNode(node->parent());
    return nullptr;
}

// The entry of the selected row (a session stands for its entry) while the outline is on screen.
TWJournalNode::Ptr TWEntriesDelegate::selectedEntryNode() const
{
    // A hidden outline may still hold an old selection, so it gives null here and callers look the
    // entry up by other means.
    if (!m_entriesOutlineView || !m_entriesOutlineView->isVisible())
        return nullptr;
    return entryNodeOf(nodeForIndex(m_entriesOutlineView->itemAtRow(m_entriesOutlineView->selectedRow())));
}

// Finds the entry to go to from the row below the selected one, without moving the selection. A
// step that leads nowhere beeps and gives null.
std::shared_ptr<PFEntry> TWEntriesDelegate::nextEntry()
{
    TWKOutlineView* view = m_entriesOutlineView;
    if (!view)
        return nullptr;
    const int row = view->selectedRow() + 1;
    const TWJournalNode* node = nodeForIndex(view->itemAtRow(row));
    if (!node) {
        beep();
        return nullptr;
    }
    TWJournalNode::Ptr found;
    switch (node->nodeType()) {
    case TWJournalNode::Entry:
        found = sharedNode(node);
        break;
    case TWJournalNode::Month:
    case TWJournalNode::Year:
        // Whether the month or year is open or collapsed makes no difference, since its first
        // entry is taken from the tree and not from the rows.
        found = node->firstEntryNode();
        break;
    case TWJournalNode::Session: {
        // The entry after the session's entry in its month, else in the months and years after.
        const TWJournalNode* entry = node->parent();
        // The row below is a session when the selected entry is open or a session is selected.
        // Going by rows would meet the same entry's other sessions, so the search goes on in the
        // tree.
        const TWJournalNode* month = entry ? entry->parent() : nullptr;
        const TWJournalNode* year = month ? month->parent() : nullptr;
        if (!month || !year)
            break;
        // Past the last child childAtIndex() gives null: after entry 3 of a month with four
        // entries (0 to 3), index 4 finds nothing and the search moves on to the next month, then
        // to the next year.
        found = month->childAtIndex(month->indexOfChild(entry) + 1);
        if (!found)
            if (const TWJournalNode::Ptr nextMonth = year->childAtIndex(year->indexOfChild(month) + 1))
                found = nextMonth->firstEntryNode();
        if (!found && year->parent())
            if (const TWJournalNode::Ptr nextYear =
                    year->parent()->childAtIndex(year->parent()->indexOfChild(year) + 1))
                found = nextYear->firstEntryNode();
        break;
    }
    default:
        break;
    }
    if (!found || !found->representedEntry()) {
        beep();
        return nullptr;
    }
    return found->representedEntry();
}

std::shared_ptr<PFEntry> TWEntriesDelegate::previousEntry()
{
    TWKOutlineView* view = m_entriesOutlineView;
    if (!view)
        return nullptr;
    // For a selected session the search starts at its entry's row; otherwise the row above could
    // belong to the same entry.
    int start = view->selectedRow();
    if (const TWJournalNode* selected = nodeForIndex(view->itemAtRow(start));
        selected && selected->nodeType() == TWJournalNode::Session)
        start = view->rowForItem(indexForNode(selected->parent()));
    if (start <= 0) {
        beep();
        return nullptr;
    }
    const TWJournalNode* above = nodeForIndex(view->itemAtRow(start - 1));
    TWJournalNode::Ptr found;
    // The row above may be the last session of an open entry, which entryNodeOf() turns into that
    // entry.
    if (above && isEntryOrSession(above)) {
        found = entryNodeOf(above);
    } else if (above && start - 1 > 0) {
        // A month or year just above: the last entry before it.
        int row = start - 2;
        // Example: the first entry of April is at row 6 and April at row 5. Row 4 is then the end
        // of March, or March itself when collapsed, and lastEntryNode() gives the entry wanted.
        const TWJournalNode* candidate = nodeForIndex(view->itemAtRow(row));
        // The first month of a year has the year's row directly above it, so one more row is
        // skipped: with January at row 5 and its year at row 4, row 3 is the end of the year
        // before. Without such a row the search fails and beeps.
        if (candidate && candidate->nodeType() == TWJournalNode::Year) {
            row = start - 3;
            candidate = row >= 0 ? nodeForIndex(view->itemAtRow(row)) : nullptr;
        }
        if (candidate)
            found = candidate->lastEntryNode();
    }
    if (!found || !found->representedEntry()) {
        beep();
        return nullptr;
    }
    return found->representedEntry();
}

// ---------------------------------------------------------------------------------------------
// The editor's changes

void TWEntriesDelegate::expandNode(const TWJournalNode::Ptr& node)
{
    if (m_entriesOutlineView && node)
        m_entriesOutlineView->expandItem(indexForNode(node.get()));
}

void TWEntriesDelegate::selectNodeRow(const TWJournalNode::Ptr& node)
{
    TWKOutlineView* view = m_entriesOutlineView;
    if (!view || !node)
        return;
    // An item inside a collapsed parent has no row, so callers expand the parents first; otherwise
    // nothing is selected.
    const int row = view->rowForItem(indexForNode(node.get()));
    if (row < 0)
        return;
    view->selectRowIndexes({row});
    view->scrollRowToVisible(row);
}

void TWEntriesDelegate::addNewEntry(const std::shared_ptr<PFEntry>& entry, bool select)
{
    if (!m_journalData || !entry)
        return;
    TWJournalNode::Ptr year;
    TWJournalNode::Ptr month;
    TWJournalNode::Ptr node;
    // The tree fills in year, month and node for the entry. All three are needed below to open the
    // path down to the new row.
    changeTree([&] { m_journalData->addNewEntryNodeWithEntry(entry, &year, &month, &node); });
    if (!node) {
        PlLog::log(QStringLiteral("TWEntriesDelegate failed to create new node with date: %1")
                       .arg(entry->entryDate().toString(Qt::ISODate)));
        return;
    }
    // A new entry written in place of the day's entry: the row opens the new one.
    if (node->representedEntry() != entry)
        changeTree([&] { node->takeEntry(entry); });
    // The tree has taken the entry in by now; only the selection is optional.
    if (!select || !m_entriesOutlineView)
        return;
    // The year is opened before the month, and the row is looked up after both, because opening
    // items shifts the rows below them.
    expandNode(year);
    expandNode(month);
    TWKOutlineView* view = m_entriesOutlineView;
    const int row = view->rowForItem(indexForNode(node.get()));
    // Deselecting first makes the selection report follow when the row was already selected.
    if (row >= 0 && view->selectedRowIndexes() == QList<int>{row})
        view->deselectAll();
    selectNodeRow(node);
    if (view->isVisible())
        view->setFocus();
}

void TWEntriesDelegate::didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry,
                                                     const QDate& fromDate, bool byCopying)
{
    if (!m_journalData)
        return;
    const bool onScreen = m_entriesOutlineView && m_entriesOutlineView->isVisible();
    // On screen the selected row is the entry whose date changed. Otherwise it is found by the day
    // it left, as the entry object already carries the new date.
    const TWJournalNode::Ptr old =
        onScreen ? selectedEntryNode() : m_journalData->childWithEntryDate(fromDate);
    // A copy leaves the entry on its old day as well, so its node stays in the tree.
    if (!byCopying && old && old->parent()) {
        // Deselected before the node goes, so the view does not keep a row that is about to
        // vanish.
        if (m_entriesOutlineView)
            m_entriesOutlineView->deselectAll();
        changeTree([&old] { old->parent()->removeChild(old.get()); });
    }
    // The move ends as an addition: the entry gets a node under its new day, creating the
    // selection report that shows it.
    addNewEntry(entry, true);
}

void TWEntriesDelegate::didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (!m_journalData || !entry)
        return;
    // While the outline is visible the selected row has to belong to this entry. When it is
    // hidden, or a month or year is selected, the node is looked up through the entry.
    TWJournalNode::Ptr node = selectedEntryNode();
    if (!node)
        node = m_journalData->childWithEntry(*entry);
    if (!node || entry->sessionsInfo().isEmpty())
        return;
    // The last session is taken for the new one, so the entry must have it before this is called.
    const QString title = entry->sessionsInfo().constLast().value(QStringLiteral("title")).toString();
    changeTree([&] {
        QList<TWJournalNode::Ptr> children = node->children();
        children.append(TWJournalNode::initAsJournalNodeSessionWithName(
            title.isEmpty() ? TWJournalNode::untitledSessionName : title, node.get()));
        node->setChildren(children);
    });
    expandNode(node);
    // The new session was appended, so it is the last child. Its entry was expanded above, without
    // which it would have no row.
    if (m_entriesOutlineView && m_entriesOutlineView->isVisible())
        selectNodeRow(node->childAtIndex(node->numberOfChildren() - 1));
}

void TWEntriesDelegate::didDeleteSessionAtIndex(int index, const std::shared_ptr<PFEntry>& entry)
{
    if (!m_journalData || !entry)
        return;
    TWJournalNode::Ptr node = selectedEntryNode();
    if (!node)
        node = m_journalData->childWithEntry(*entry);
    // removeAt() needs a valid position, so an index the node does not have ends the call before
    // the tree is touched.
    if (!node || index < 0 || index >= node->numberOfChildren())
        return;
    changeTree([&] {
        QList<TWJournalNode::Ptr> children = node->children();
        children.removeAt(index);
        node->setChildren(children);
    });
    // The session's row is gone, so the selection falls back to its entry.
    if (m_entriesOutlineView && m_entriesOutlineView->isVisible())
        selectNodeRow(node);
}

void TWEntriesDelegate::deleteEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (!m_journalData || !entry)
        return;
    const TWJournalNode::Ptr node = m_journalData->childWithEntry(*entry);
    if (!node || !node->parent())
        return;
    // Without questions, but otherwise like a deletion by the user: the package is removed and the
    // hub is told.
    deleteItems({node}, false);
}

// Follows a title already changed elsewhere: only the row's text is set, and the entry is not
// written. It acts on the first selected row and does nothing unless that is a session.
void TWEntriesDelegate::changeDisplayNameOfSelectedSession(const QString& name)
{
    if (!m_entriesOutlineView)
        return;
    const QList<int> rows = m_entriesOutlineView->selectedRowIndexes();
    if (rows.isEmpty())
        return;
    const QModelIndex item = m_entriesOutlineView->itemAtRow(rows.first());
    TWJournalNode* node = nodeForIndex(item);
    if (!node || node->nodeType() != TWJournalNode::Session)
        return;
    node->setDisplayName(name);
    emit dataChanged(item, item);
}

void TWEntriesDelegate::defaultDateFormatDidChange()
{
    if (!m_journalData)
        return;
    // Every entry row may get a new name, so the model is reset as a whole; changeTree() keeps the
    // open and selected rows.
    changeTree([this] { m_journalData->refreshEntryNodeDisplayNamesFromDefaultFormat(); });
}

// ---------------------------------------------------------------------------------------------
// The selection

QList<std::shared_ptr<PFEntry>> TWEntriesDelegate::selectedEntries() const
{
    QList<std::shared_ptr<PFEntry>> entries;
    // An entry can be reached twice, for example through its month and through its own row when
    // both are selected. It is listed once, at the place where it was met first.
    QSet<const PFEntry*> seen;
    const auto add = [&](const std::shared_ptr<PFEntry>& entry) {
        if (entry && !seen.contains(entry.get())) {
            seen.insert(entry.get());
            entries.append(entry);
        }
    };
    for (const TWJournalNode::Ptr& node : selectedNodes()) {
        if (isMonthOrYear(node.get())) {
            // A month or year contributes only its unlocked entries, so selecting a parent does
            // not reveal what is locked inside it.
            for (const std::shared_ptr<PFEntry>& entry : node->unlockedEntryObjects())
                add(entry);
        } else if (const TWJournalNode::Ptr entryNode = entryNodeOf(node.get())) {
            add(entryNode->representedEntry());
        }
    }
    return entries;
}

void TWEntriesDelegate::outlineViewSelectionDidChange()
{
    TWKOutlineView* view = m_entriesOutlineView;
    if (!view)
        return;
    const QList<TWJournalNode::Ptr> nodes = selectedNodes();
    const TWJournalNode::Ptr current = sharedNode(nodeForIndex(view->currentIndex()));
    // The counts change once the editor has taken the selection: while it asks whether to save,
    // they still describe what it shows.
    int selectedEntryCount = 0;
    int selectedRows = 0;
    bool shown = true;
    // An empty selection is reported as well, with a null entry, so that the hub can empty the
    // editor or refuse.
    if (nodes.isEmpty()) {
        if (m_libraryManager)
            shown = m_libraryManager->entriesDelegateDidSelectSessionAtIndex(this, 0, nullptr, false);
    } else if (nodes.size() == 1 && isEntryOrSession(nodes.first().get())) {
        // Tells the hub that the selection went from several rows to one. The remembered number is
        // 0, 1 or 2, where 2 stands for the case handled by the last branch.
        const bool rowsChanged = m_previousNumberOfSelectedRows > 1;
        const TWJournalNode::Ptr& node = nodes.first();
        const TWJournalNode::Ptr entry = entryNodeOf(node.get());
        const int session = node->nodeType() == TWJournalNode::Session ? entry->indexOfChild(node.get()) : 0;
        selectedEntryCount = 1;
        selectedRows = 1;
        if (m_libraryManager)
            shown = m_libraryManager->entriesDelegateDidSelectSessionAtIndex(
                this, session, entry->representedEntry(), rowsChanged);
    } else {
        // The opposite change: true when coming from nothing or a single entry, false when a
        // multiple selection only grows or shrinks. A single month or year lands here too, as it
        // stands for several entries.
        const bool rowsChanged = m_previousNumberOfSelectedRows < 2;
        const QList<std::shared_ptr<PFEntry>> entries = selectedEntries();
        selectedEntryCount = int(entries.size());
        // Set to 2 even for one month row: the value marks the kind of selection and is not a
        // count.
        selectedRows = 2;
        if (m_libraryManager)
            shown = m_libraryManager->entriesDelegateDidSelectEntries(this, entries, rowsChanged);
    }
    // Both arguments are passed as copies because selectQuietly() writes m_shownNodes and
    // m_shownCurrent while it still uses what it was given.
    if (!shown) {
        // The editor kept an edited entry: the rows it shows come back, asking nothing.
        selectQuietly(QList<TWJournalNode::Ptr>(m_shownNodes), TWJournalNode::Ptr(m_shownCurrent));
        return;
    }
    // Reached only when the hub accepted. These four fields then describe what the editor shows
    // and are what a later refusal goes back to.
    m_numberOfSelectedEntries = selectedEntryCount;
    m_previousNumberOfSelectedRows = selectedRows;
    m_shownNodes = nodes;
    m_shownCurrent = current;
}

void TWEntriesDelegate::selectEntryAtPath(const QString& packagePath, int sessionIndex, bool warnIfLocked)
{
    if (!m_journalData || !m_entriesOutlineView)
        return;
    TWJournalNode::Ptr month;
    TWJournalNode::Ptr year;
    const TWJournalNode::Ptr entry = m_journalData->entryNodeWithPath(packagePath, &month, &year);
    if (!entry)
        return;
    bool locked = false;
    // From the outside in, as an item must be open before its children have rows. At the first
    // locked node the walk stops; what was opened above it stays open.
    for (const TWJournalNode::Ptr& node : {year, month, entry}) {
        if (node->isLocked()) {
            locked = true;
            break;
        }
        expandNode(node);
    }
    if (!locked) {
        // The session's row; an entry without that session gets its own row, never a neighbour's.
        const TWJournalNode::Ptr session = entry->childAtIndex(sessionIndex);
        selectNodeRow(session ? session : entry);
        return;
    }
    if (warnIfLocked)
        PlAlert(
            QStringLiteral("Item Locked"),
            QStringLiteral("The item you are trying to access is locked. You must unlock it before you can "
                           "access it."),
            {QStringLiteral("OK")})
            .runModal();
}

bool TWEntriesDelegate::recoverOutlineSelectionsFromDefaults()
{
    TWKOutlineView* view = m_entriesOutlineView;
    const bool firstRestore = !s_firstRestoreDone;
    // Set even without a view, so the launch setting applies to one restore only, whether or not
    // that restore succeeds.
    s_firstRestoreDone = true;
    if (!view)
        return false;
    const QString name = PlFileUtil::lastPathComponent(m_parentPath);
    const QByteArray stored =
        defaults().dictionaryForKey(TWAppDefaultsKeys::entrySelections).value(name).toByteArray();
    const std::optional<QVariant> rows = stored.isEmpty() ? std::nullopt : PlArchive::unarchive(stored);
    // Covers a journal with no stored rows, data that cannot be read and data that is not a list.
    // In each case rows left selected by the previous journal are cleared.
    if (!rows || rows->metaType().id() != QMetaType::QVariantList) {
        view->deselectAll();
        return false;
    }
    const int lastRow = view->numberOfRows() - 1;
    // At launch with the setting off nothing is selected, but the outline is still scrolled to its
    // end.
    if (firstRestore && !defaults().boolForKey(TWAppDefaultsKeys::showLastEntryAtLaunch)) {
        view->scrollRowToVisible(lastRow);
        view->deselectAll();
        return false;
    }
    QList<int> selected;
    // The stored values are row positions and not nodes, so the outline has to be expanded as it
    // was when they were recorded; otherwise they select other rows.
    for (const QVariant& row : rows->toList())
        selected.append(row.toInt());
    view->selectRowIndexes(selected);
    view->scrollRowToVisible(selected.isEmpty() ? lastRow : selected.constLast());
    return !selected.isEmpty();
}

void TWEntriesDelegate::recordOutlineSelectionsInDefaults()
{
    if (m_parentPath.isEmpty() || !m_entriesOutlineView)
        return;
    QVariantList rows;
    for (int row : m_entriesOutlineView->selectedRowIndexes())
        rows.append(row);
    // Read, changed and written as a whole, so the other journals keep their rows. An empty
    // selection is stored too and replaces the rows kept before.
    QVariantMap selections = defaults().dictionaryForKey(TWAppDefaultsKeys::entrySelections);
    selections.insert(PlFileUtil::lastPathComponent(m_parentPath), PlArchive::archivedData(rows));
    defaults().setObject(selections, TWAppDefaultsKeys::entrySelections);
}

// ---------------------------------------------------------------------------------------------
// Deleting

void TWEntriesDelegate::outlineViewDeleteSelectedItems(TWKOutlineView* /*outlineView*/,
                                                       const QModelIndexList& items)
{
    // The indexes are turned into nodes at once, because they become invalid when deleteItems()
    // resets the model.
    QList<TWJournalNode::Ptr> nodes;
    for (const QModelIndex& item : items)
        if (TWJournalNode* node = nodeForIndex(item))
            nodes.append(sharedNode(node));
    deleteItems(nodes, true);
}

void TWEntriesDelegate::deleteItems(const QList<TWJournalNode::Ptr>& items, bool alertUser)
{
    if (items.isEmpty())
        return;
    // The shown entry is saved (or left) before anything is asked, so that no pending save can
    // write a deleted package back.
    if (alertUser && m_libraryManager && !m_libraryManager->entriesDelegateShouldSelectItem(this, nullptr))
        return;

    // A single session skips the general question: it is either handed to the hub below or, as the
    // only one of its entry, asked about in its own words.
    const bool singleSession = items.size() == 1 && items.first()->nodeType() == TWJournalNode::Session;
    QString object = QStringLiteral("all the selected items");
    QString title = QStringLiteral("Delete Entries?");
    QString button = QStringLiteral("Delete Entries");
    if (items.size() == 1) {
        switch (items.first()->nodeType()) {
        case TWJournalNode::Entry:
            object = QStringLiteral("the selected entry");
            title = QStringLiteral("Delete Entry?");
            button = QStringLiteral("Delete Entry");
            break;
        case TWJournalNode::Month:
            object = QStringLiteral("all the entries for the selected month");
            break;
        case TWJournalNode::Year:
            object = QStringLiteral("all the entries for the selected year");
            break;
        default:
            break;
        }
    }
    if (alertUser && !singleSession) {
        const int answer =
            PlAlert::panel(title,
                           QStringLiteral("Are you sure you want to delete %1? You cannot undo this action.")
                               .arg(object),
                           QStringLiteral("Cancel"), button, {}, PlAlert::Style::Critical)
                .runModal();
        // Any answer but the second button leaves everything as it was.
        if (answer != PlAlert::AlternateReturn)
            return;
    }

    // What goes is settled first, alerts included; the tree then changes in one step.
    QList<TWJournalNode::Ptr> removals;
    int sessionLeftInPlace = -1;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        const TWJournalNode::Ptr& node = *it;
        if (node->nodeType() != TWJournalNode::Session) {
            removals.append(node);
            continue;
        }
        const TWJournalNode::Ptr entry = entryNodeOf(node.get());
        if (!entry)
            continue;
        // An entry with other sessions outlives this one, so it is not added to the removals. The
        // position is kept for the hub, which is told below when this session was the only item.
        if (entry->numberOfChildren() >= 2) {
            sessionLeftInPlace = entry->indexOfChild(node.get());
            continue;
        }
        // An entry cannot be left without sessions, so removing the last one removes the entry.
        // Callers that pass false have this done without a question.
        if (alertUser) {
            const int answer =
                PlAlert::panel(
                    QStringLiteral("Delete Entry?"),
                    QStringLiteral("This is the only session in this entry. Are you sure you want to "
                                   "delete the whole entry? You cannot undo this action."),
                    QStringLiteral("Cancel"), QStringLiteral("Delete Entry"), {}, PlAlert::Style::Critical)
                    .runModal();
            // Declining keeps this entry only; the other items are still dealt with.
            if (answer != PlAlert::AlternateReturn)
                continue;
        }
        removals.append(entry);
    }

    // The tree is left alone here: the row goes when didDeleteSessionAtIndex() is called.
    if (singleSession && sessionLeftInPlace >= 0) {
        if (m_libraryManager)
            m_libraryManager->entriesDelegateWillDeleteSessionAtIndex(this, sessionLeftInPlace);
        return;
    }

    // Deselecting before the change lets the report go out while the nodes still exist.
    if (m_entriesOutlineView)
        m_entriesOutlineView->deselectAll();
    QString failedPath;
    changeTree([&] {
        for (const TWJournalNode::Ptr& node : std::as_const(removals)) {
            // An ancestor removed before may have taken it along.
            if (!isInTree(node.get()) || !node->parent())
                continue;
            // A failure does not stop the loop, so the other items are still deleted. Only the
            // first path that failed is kept, as the alert names just one.
            if (!node->parent()->removeChild(node.get(), true) && failedPath.isEmpty())
                failedPath = node->path();
        }
    });
    if (!failedPath.isEmpty()) {
        // What is still on disk is not shown as gone: the journal is read again.
        PlAlert(QStringLiteral("Could Not Delete"),
                QStringLiteral("Penloft could not delete \"%1\", so it stays in the journal. Check that the "
                               "journal's folders can be changed.")
                    .arg(failedPath),
                {QStringLiteral("OK")}, PlAlert::Style::Critical)
            .runModal();
        // removeChild() may have taken away part of a month or year before it failed, so only a
        // new read shows what is left.
        readJournalAgain();
    }
    // The hub gets the list as it was asked for, which can include items the user chose to keep or
    // that could not be deleted.
    if (m_libraryManager)
        m_libraryManager->entriesDelegateDidDeleteItems(this, items);
}

void TWEntriesDelegate::readJournalAgain()
{
    if (m_parentPath.isEmpty())
        return;
    changeTree([this] {
        // The new root replaces the old one inside the change, so the remembered nodes no longer
        // belong to the tree. The outline comes back collapsed and with nothing selected.
        m_journalData = TWJournalNode::initAsJournalReadingMonthsWhenNeeded(m_parentPath);
        adoptShownEntry();
    });
}

void TWEntriesDelegate::removeEntryNodesWithPaths(const QStringList& packagePaths)
{
    if (!m_journalData)
        return;
    // All paths are resolved before anything is deleted, since a deletion can replace the tree.
    // Paths that are not in this journal are ignored, and an empty result makes deleteItems()
    // return at once.
    QList<TWJournalNode::Ptr> nodes;
    for (const QString& path : packagePaths)
        if (const TWJournalNode::Ptr node = m_journalData->entryNodeWithPath(path))
            nodes.append(node);
    deleteItems(nodes, false);
}

// ---------------------------------------------------------------------------------------------
// Data source

bool TWEntriesDelegate::outlineViewWriteItems(TWKOutlineView* /*outlineView*/, const QModelIndexList& items,
                                              QMimeData* pasteboard)
{
    QStringList paths;
    for (const QModelIndex& item : items) {
        const TWJournalNode* node = nodeForIndex(item);
        if (!node)
            continue;
        // Sessions add nothing, as they have no package of their own. Months and years add only
        // their unlocked entries, so locked ones cannot be dragged out.
        if (node->nodeType() == TWJournalNode::Entry)
            paths.append(node->path());
        else if (isMonthOrYear(node))
            paths.append(node->unlockedEntryNodePaths());
    }
    // An entry selected together with its month arrives twice, and would otherwise be copied twice
    // by the receiver.
    paths.removeDuplicates();
    if (paths.isEmpty())
        return false;
    QList<QUrl> urls;
    for (const QString& path : std::as_const(paths))
        urls.append(QUrl::fromLocalFile(path));
    pasteboard->setUrls(urls);
    return true;
}

QVariant TWEntriesDelegate::outlineViewPersistentObjectForItem(TWKOutlineView* /*outlineView*/,
                                                               const QModelIndex& item)
{
    const TWJournalNode* node = nodeForIndex(item);
    // The stamp identifies the item when the tree is built anew, which a node pointer could not
    // do. Items without a stamp are not remembered.
    return node && !node->dateStamp().isEmpty() ? QVariant(node->dateStamp()) : QVariant();
}

QModelIndex TWEntriesDelegate::outlineViewItemForPersistentObject(TWKOutlineView* /*outlineView*/,
                                                                  const QVariant& object)
{
    if (!m_journalData || object.toString().isEmpty())
        return {};
    // A stamp that is no longer in the journal gives a null node, and from that an invalid index.
    return indexForNode(m_journalData->childWithDateStamp(object.toString(), true).get());
}

// ---------------------------------------------------------------------------------------------
// Delegate

bool TWEntriesDelegate::askHub(TWJournalNode* item)
{
    // Without a hub nothing needs to be saved, so the answer is yes. A null item means that the
    // selection changes without a particular row being chosen.
    return !m_libraryManager || m_libraryManager->entriesDelegateShouldSelectItem(this, item);
}

bool TWEntriesDelegate::selectionShouldChangeInOutlineView(TWKOutlineView* outlineView)
{
    // A click on a row is settled in outlineViewShouldSelectItem(), which knows the row; asking
    // here as well could put the save question twice.
    if (outlineView->selectionOrigin() == TWKOutlineView::SelectionOrigin::Click &&
        outlineView->clickedRow() >= 0)
        return true;
    return askHub(nullptr);
}

bool TWEntriesDelegate::outlineViewShouldSelectItem(TWKOutlineView* outlineView, const QModelIndex& item)
{
    TWJournalNode* node = nodeForIndex(item);
    if (!node)
        return true;
    // Another session of the entry already selected: no save question.
    if (isEntryOrSession(node)) {
        // Two rows belong together when entryNodeOf() gives the same node for both, so moving
        // between an entry and its sessions leaves the editor's entry in place.
        const QList<TWJournalNode::Ptr> selected = selectedNodes();
        if (selected.size() == 1 && isEntryOrSession(selected.first().get()) &&
            entryNodeOf(selected.first().get()) == entryNodeOf(node))
            return true;
    }
    const bool clicked = outlineView->selectionOrigin() == TWKOutlineView::SelectionOrigin::Click;
    // Keyboard and program selections come this way whatever column was clicked last, so they
    // cannot lock or unlock anything.
    if (!clicked || outlineView->clickedColumn() != LockedColumn) {
        if (!node->isLocked())
            return askHub(node);
        // With the lock column hidden, a click on the name is the way to unlock an item. The click
        // still selects nothing, even after a successful unlock; the item has to be chosen again.
        if (defaults().boolForKey(TWDefaultsKeys::hideLibraryLocks) && clicked &&
            outlineView->clickedColumn() == EntriesColumn) {
            const int answer =
                PlAlert(
                    QStringLiteral("Item Locked"),
                    QStringLiteral("That item is locked. You need to unlock it before you can select it."),
                    {QStringLiteral("Unlock"), QStringLiteral("Cancel")})
                    .runModal();
            if (answer == PlAlert::FirstButtonReturn && m_libraryManager) {
                m_libraryManager->entriesDelegateClickedOnLockedItem(this, sharedNode(node));
                outlineView->viewport()->update();
            }
        }
        return false;
    }
    // The lock column.
    if (!defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet) || isEntryOrSession(node))
        return askHub(node);
    // A click on a lock switches it and does not select, so both directions end in false.
    if (node->isLocked()) {
        if (m_libraryManager)
            m_libraryManager->entriesDelegateClickedOnLockedItem(this, sharedNode(node));
        outlineView->viewport()->update();
        return false;
    }
    // The preference only says that a password is in use. Before locking, the keychain is asked
    // whether it really holds one, because without it the item could not be unlocked again.
    if (TWKeychainUtil::sharedInstance()->lockingPasswordExists()) {
        lockNodeFromLockColumn(sharedNode(node));
    } else {
        PlAlert(QStringLiteral("No Locking Password"),
                QStringLiteral(
                    "You cannot lock items in the Library unless you have set a Locking Password in the "
                    "Security section of Penloft Preferences."),
                {QStringLiteral("OK")})
            .runModal();
    }
    return false;
}

bool TWEntriesDelegate::lockNodeFromLockColumn(const TWJournalNode::Ptr& node)
{
    if (m_entriesOutlineView) {
        // Collapsing may move the selection out of the item, which asks the hub first.
        m_entriesOutlineView->collapseItem(indexForNode(node.get()), true);
        // Still being open means that the hub refused to let go of an entry inside. Nothing is
        // locked then, since rows of a locked item would stay visible.
        if (m_entriesOutlineView->isItemExpanded(indexForNode(node.get())))
            return false;
    }
    // The result tells whether the marker reached the disk. A failed write leaves the item locked
    // for this session only, which is what the alert explains.
    const bool written = node->lock();
    if (m_entriesOutlineView)
        m_entriesOutlineView->viewport()->update();
    if (!written)
        PlAlert(QStringLiteral("Could Not Lock"),
                QStringLiteral("Penloft could not write the lock marker into \"%1\", so the item will not be "
                               "locked the next time Penloft starts.")
                    .arg(node->path()),
                {QStringLiteral("OK")})
            .runModal();
    return written;
}

bool TWEntriesDelegate::outlineViewShouldExpandItem(TWKOutlineView* /*outlineView*/, const QModelIndex& item)
{
    const TWJournalNode* node = nodeForIndex(item);
    // Refusing locked items here covers every way of opening them, from the arrow to the keyboard.
    return node && node->isExpandable() && !node->isLocked();
}

bool TWEntriesDelegate::outlineViewShouldCollapseItem(TWKOutlineView* outlineView, const QModelIndex& item)
{
    const TWJournalNode* node = nodeForIndex(item);
    // Collapsing an entry can only move the selection from one of its sessions to the entry
    // itself, which the editor already shows, so there is nothing to ask.
    if (!node || node->nodeType() == TWJournalNode::Entry)
        return true;
    const TWJournalNode* selected = nodeForIndex(outlineView->itemAtRow(outlineView->selectedRow()));
    if (!selected)
        return true;
    // Collapsing moves the selection when it lies inside.
    for (const TWJournalNode* up = selected->parent(); up; up = up->parent())
        if (up == node)
            return askHub(nullptr);
    return true;
}
