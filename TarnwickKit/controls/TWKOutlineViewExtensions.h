#pragma once

#include <QList>
#include <QModelIndex>
#include <QRect>

class QTreeView;

// Rows, item access and bulk expanding and collapsing for every tree view.
//
// A tree view's rows are the items on display, counted from the top: the top-level items of the
// root index and, below each expanded item, its children. A row's item is the first-column
// index of that row. Rows hidden with setRowHidden are not supported. On a TWKOutlineView the
// expand and collapse functions go through its expandItem and collapseItem, so its delegate may
// refuse them; on any other tree view they expand and collapse directly.
namespace TWKOutlineViewExtensions {

int numberOfRows(const QTreeView* view);
// The item of the row; invalid outside 0..numberOfRows-1.
QModelIndex itemAtRow(const QTreeView* view, int row);
// -1 when the item is not on display (an ancestor is collapsed) or not of this view's model.
int rowForItem(const QTreeView* view, const QModelIndex& item);
// The row across the whole width of the view (at least the viewport's), in viewport
// coordinates; empty for a row that does not exist.
QRect rectOfRow(const QTreeView* view, int row);
// The row at a point in viewport coordinates, or -1.
int rowAtPoint(const QTreeView* view, const QPoint& point);
// Whether the item's row has a selected cell.
bool isRowOfItemSelected(const QTreeView* view, const QModelIndex& item);
// Rows with a selected cell, ascending.
QList<int> selectedRowIndexes(const QTreeView* view);
// The row selected last: the current row when it is selected, else the last selected row in
// row order; -1 without a selection.
int selectedRow(const QTreeView* view);

// The items of rows 0 to numberOfRows-1, in row order.
QModelIndexList itemsArray(const QTreeView* view);
// The item of selectedRow, or an invalid index.
QModelIndex selectedItem(const QTreeView* view);
// The items of all selected rows, ascending by row.
QModelIndexList selectedItems(const QTreeView* view);
// True as soon as the item of some row is expanded.
bool hasExpandedItems(const QTreeView* view);
void expandSelectedItemsExpandChildren(QTreeView* view, bool expandChildren);
void collapseSelectedItemsCollapseChildren(QTreeView* view, bool collapseChildren);
// Collapses the selected item when it is expanded, else expands it; nothing without a selection.
void toggleExpansionStateOfSelectedItemToggleChildren(QTreeView* view, bool toggleChildren);
// Every row's item with all its children.
void expandAllItems(QTreeView* view);
void collapseAllItems(QTreeView* view);
// In list order, each item the model says has children (is expandable); others are skipped.
void expandItems(QTreeView* view, const QModelIndexList& items, bool expandChildren);
void collapseItems(QTreeView* view, const QModelIndexList& items, bool collapseChildren);

} // namespace TWKOutlineViewExtensions
