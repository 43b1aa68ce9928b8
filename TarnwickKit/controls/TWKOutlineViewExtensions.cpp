/*
 * Treats a tree view as a flat list of displayed rows, numbered from 0 at the top, and translates
 * between those numbers, items and the selection. Row lookups keep no cache: they walk the view
 * with indexBelow or indexAbove, so a row number holds only until something expands, collapses or
 * changes in the model. The commands collect their items first, then hand them to expandItems or
 * collapseItems. Those two send a TWKOutlineView through its own methods, so that its delegate is
 * asked, and drive a plain QTreeView directly.
 */
#include "TWKOutlineViewExtensions.h"

#include "TWKOutlineView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

namespace TWKOutlineViewExtensions {

namespace {

// Invalid without a model or with no rows under the root index, which ends the walks that start
// here at once.
QModelIndex firstRowItem(const QTreeView* view)
{
    const QAbstractItemModel* model = view->model();
    return model ? model->index(0, 0, view->rootIndex()) : QModelIndex();
}

QModelIndex firstColumn(const QModelIndex& index)
{
    return index.column() == 0 ? index : index.siblingAtColumn(0);
}

// Shown when every ancestor up to the root index is expanded.
bool isOnDisplay(const QTreeView* view, const QModelIndex& item)
{
    if (!item.isValid() || item.model() != view->model())
        return false;
    const QModelIndex root = view->rootIndex();
    // With no root index set, the parent of a top-level item equals the invalid root and the loop
    // ends. With one set, an item outside its subtree climbs to an invalid parent and is refused.
    for (QModelIndex parent = item.parent(); parent != root; parent = parent.parent()) {
        if (!parent.isValid() || !view->isExpanded(parent))
            return false;
    }
    return true;
}

// Only items with children are expanded (expandRecursively would mark leaves expanded too).
void expandPlain(QTreeView* view, const QModelIndex& item, bool expandChildren)
{
    const QAbstractItemModel* model = view->model();
    if (!model->hasChildren(item))
        return;
    view->expand(item);
    if (!expandChildren)
        return;
    for (int row = 0; row < model->rowCount(item); ++row)
        expandPlain(view, model->index(row, 0, item), true);
}

void collapsePlain(QTreeView* view, const QModelIndex& item, bool collapseChildren)
{
    const QAbstractItemModel* model = view->model();
    if (!model->hasChildren(item))
        return;
    // Descendants are collapsed after they are hidden, so that reopening this item later shows
    // them closed.
    view->collapse(item);
    if (!collapseChildren)
        return;
    for (int row = 0; row < model->rowCount(item); ++row)
        collapsePlain(view, model->index(row, 0, item), true);
}

} // namespace

// One selected cell in any column makes the whole row count as selected.
bool isRowOfItemSelected(const QTreeView* view, const QModelIndex& item)
{
    // rowIntersectsSelection cannot be used: in Qt 6.4 it misses rows when the selection holds
    // ranges under other parents.
    const QItemSelectionModel* selection = view->selectionModel();
    if (!selection || !item.isValid())
        return false;
    // The column count is asked of the item's parent, since a model may give each branch its own.
    const int columns = item.model()->columnCount(item.parent());
    for (int column = 0; column < columns; ++column) {
        if (selection->isSelected(item.siblingAtColumn(column)))
            return true;
    }
    return false;
}

int numberOfRows(const QTreeView* view)
{
    // Children of a collapsed item are not counted: two top-level items give 2 rows, or 5 once the
    // first is expanded to show three children.
    int count = 0;
    for (QModelIndex item = firstRowItem(view); item.isValid(); item = view->indexBelow(item))
        ++count;
    return count;
}

QModelIndex itemAtRow(const QTreeView* view, int row)
{
    if (row < 0)
        return {};
    QModelIndex item = firstRowItem(view);
    for (int i = 0; i < row && item.isValid(); ++i)
        item = view->indexBelow(item);
    return item;
}

int rowForItem(const QTreeView* view, const QModelIndex& item)
{
    // Without this test a hidden item would have nothing above it and be reported as row 0.
    if (!isOnDisplay(view, item))
        return -1;
    int row = 0;
    for (QModelIndex above = view->indexAbove(firstColumn(item)); above.isValid();
         above = view->indexAbove(above))
        ++row;
    return row;
}

QRect rectOfRow(const QTreeView* view, int row)
{
    const QModelIndex item = itemAtRow(view, row);
    if (!item.isValid())
        return {};
    const QRect cell = view->visualRect(item);
    const int left = -view->header()->offset();
    // The row covers all columns and reaches at least the viewport's right edge. Scrolled by 30
    // with 200 of columns in a 300 wide viewport, left is -30 and the width is 330.
    const int width = qMax(view->header()->length(), view->viewport()->width() - left);
    return QRect(left, cell.top(), width, cell.height());
}

int rowAtPoint(const QTreeView* view, const QPoint& point)
{
    // The point's own x is ignored: probing just inside column 0 also finds the row for a point
    // beside the cells.
    const QModelIndex index = view->indexAt(QPoint(view->columnViewportPosition(0) + 1, point.y()));
    if (!index.isValid() || point.y() < 0 || point.y() >= view->viewport()->height())
        return -1;
    return rowForItem(view, index);
}

QList<int> selectedRowIndexes(const QTreeView* view)
{
    QList<int> rows;
    if (!view->selectionModel() || !view->selectionModel()->hasSelection())
        return rows;
    int row = 0;
    for (QModelIndex item = firstRowItem(view); item.isValid(); item = view->indexBelow(item), ++row) {
        if (isRowOfItemSelected(view, item))
            rows.append(row);
    }
    return rows;
}

// Prefers the current item if it is selected and displayed, else takes the last selected row. With
// rows 2, 5 and 7 selected, a current row 5 gives 5, but an unselected current row 3 gives 7.
int selectedRow(const QTreeView* view)
{
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && isRowOfItemSelected(view, current)) {
        const int row = rowForItem(view, current);
        if (row >= 0)
            return row;
    }
    const QList<int> rows = selectedRowIndexes(view);
    return rows.isEmpty() ? -1 : rows.last();
}

QModelIndexList itemsArray(const QTreeView* view)
{
    QModelIndexList items;
    for (QModelIndex item = firstRowItem(view); item.isValid(); item = view->indexBelow(item))
        items.append(item);
    return items;
}

QModelIndex selectedItem(const QTreeView* view)
{
    return itemAtRow(view, selectedRow(view));
}

QModelIndexList selectedItems(const QTreeView* view)
{
    QModelIndexList items;
    if (!view->selectionModel() || !view->selectionModel()->hasSelection())
        return items;
    for (QModelIndex item = firstRowItem(view); item.isValid(); item = view->indexBelow(item)) {
        if (isRowOfItemSelected(view, item))
            items.append(item);
    }
    return items;
}

// Looks at displayed rows only, so a branch left expanded under a collapsed parent does not count.
bool hasExpandedItems(const QTreeView* view)
{
    for (QModelIndex item = firstRowItem(view); item.isValid(); item = view->indexBelow(item)) {
        if (view->isExpanded(item))
            return true;
    }
    return false;
}

void expandSelectedItemsExpandChildren(QTreeView* view, bool expandChildren)
{
    expandItems(view, selectedItems(view), expandChildren);
}

void collapseSelectedItemsCollapseChildren(QTreeView* view, bool collapseChildren)
{
    collapseItems(view, selectedItems(view), collapseChildren);
}

void toggleExpansionStateOfSelectedItemToggleChildren(QTreeView* view, bool toggleChildren)
{
    const QModelIndex item = selectedItem(view);
    if (!item.isValid())
        return;
    if (view->isExpanded(item))
        collapseItems(view, {item}, toggleChildren);
    else
        expandItems(view, {item}, toggleChildren);
}

void expandAllItems(QTreeView* view)
{
    // The list holds only displayed items; passing true is what reaches the descendants still
    // hidden.
    expandItems(view, itemsArray(view), true);
}

void collapseAllItems(QTreeView* view)
{
    collapseItems(view, itemsArray(view), true);
}

void expandItems(QTreeView* view, const QModelIndexList& items, bool expandChildren)
{
    auto* outlineView = qobject_cast<TWKOutlineView*>(view);
    // Persistent copies follow their items if the model changes during the loop, and turn invalid,
    // to be skipped, if an item is removed.
    for (const QPersistentModelIndex& item : QList<QPersistentModelIndex>(items.begin(), items.end())) {
        if (!item.isValid() || !view->model() || !view->model()->hasChildren(item))
            continue;
        if (outlineView)
            outlineView->expandItem(item, expandChildren);
        else
            expandPlain(view, item, expandChildren);
    }
}

void collapseItems(QTreeView* view, const QModelIndexList& items, bool collapseChildren)
{
    auto* outlineView = qobject_cast<TWKOutlineView*>(view);
    // A child listed after its parent is hidden by then, but its index stays valid and it is still
    // collapsed.
    for (const QPersistentModelIndex& item : QList<QPersistentModelIndex>(items.begin(), items.end())) {
        if (!item.isValid() || !view->model() || !view->model()->hasChildren(item))
            continue;
        if (outlineView)
            outlineView->collapseItem(item, collapseChildren);
        else
            collapsePlain(view, item, collapseChildren);
    }
}

} // namespace TWKOutlineViewExtensions
