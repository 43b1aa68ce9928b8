#pragma once

#include <QImage>
#include <QList>
#include <QRect>

class QAbstractItemView;

// Row pictures for dragging out of any table or tree view.
//
// A table view's rows are its model's rows under the root index; a tree view's rows are the
// items on display (TWKOutlineViewExtensions). Places are in viewport coordinates, which is
// where the rows show: a scrolled view still gets its rows where the user sees them.
namespace TWKTableViewExtensions {

// The row across the view's whole width (at least the viewport's), in viewport coordinates;
// empty for a row that does not exist or a view that has no rows.
QRect rectOfRow(const QAbstractItemView* view, int row);

// An image of the viewport's size, transparent except at the given rows: each row's place is
// filled with white at 40 %, the row is drawn over it at 40 % and framed with a one-point black
// line at 60 %.
QImage dragImageForRowIndexes(QAbstractItemView* view, const QList<int>& rows);

// The same picture from row places; `translucent` false draws each row opaque without the white
// fill (the outline view's own drag picture).
QImage dragImageForRowRects(QAbstractItemView* view, const QList<QRect>& rowRects, bool translucent);

} // namespace TWKTableViewExtensions
