#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

// The gallery's measurements as plain functions: the strip's slots, the gap a drag opens and the
// place a drop lands, a thumbnail's picture, the cell highlight, the empty strip's text and the
// viewing windows' frames. Everything is in Qt's coordinates (origin top left, y downwards); the
// gallery was designed with the origin at the bottom left, and the conversion happens here once.
// A strip is "vertical" when it is a column beside the entry, horizontal when it is a row below.
namespace TWGalleryGeometry {

// Slot `index` of `count` equal slots filling a strip of `strip` size: a column from the top, or a
// row from the left.
QRectF slotRect(int index, int count, const QSizeF& strip, bool vertical);
// The cell frames of `count` cells: each slot inset by 1 on every side, in whole pixels.
QList<QRect> slotLayout(int count, const QSizeF& strip, bool vertical);
// The same cells with one slot more, slot `gap` left free (a drag's gap).
QList<QRect> gapLayout(int count, int gap, const QSizeF& strip, bool vertical);
// A cell's thumbnail: the cell's bounds inset by 4 on every side.
QRect thumbnailFrame(const QSize& cellSize);

// Where a dragged picture would go, for the pointer at `point` over cells with `frames` (in
// order). `dragged` is the index of the dragged thumbnail's cell, or -1 for a drag from outside.
// Each cell catches the pointer within half its size of one edge (the left edge in a row, the
// lower edge in a column); the cells at and next to the dragged one do not, so moving a picture
// onto its own place opens nothing. The answer is the index of the free slot.
std::optional<int> gapIndex(const QList<QRect>& frames, const QPointF& point, int dragged, bool vertical);

// The place a drop lands, found with the same ranges.
struct DropPlace
{
    enum class Kind
    {
        Before,     // directly before cell `cell`
        After,      // directly after cell `cell`
        AtEnd,      // after the last cell
        AtBeginning // before the first cell
    };
    Kind kind = Kind::AtEnd;
    int cell = -1;
    bool operator==(const DropPlace& other) const = default;
};
std::optional<DropPlace> dropPlace(const QList<QRect>& frames, const QPointF& point, int dragged,
                                   bool vertical);

// Where a thumbnail draws a picture of `imageSize` in its `bounds`: inset by 6, fitted to the
// height in a wide thumbnail and to the width otherwise, in whole pixels, centred across; what
// passes the thumbnail's edges is cut off evenly.
QRectF thumbnailImageRect(const QSize& bounds, const QSizeF& imageSize);

// The highlight of a pinned cell: a rounded rectangle (radius 5) in the cell's bounds inset by
// 2, its corners and edge middles cut to whole pixels.
QPainterPath highlightPath(const QRectF& cellBounds);

// The rectangle the empty strip's text is drawn in (from its top): the bounds inset by 8, then by
// 4 across and a third of that height up and down; a text taller than that gets its height,
// growing upwards from the rectangle's lower edge.
QRectF emptyTextRect(const QRectF& bounds, qreal textHeight);

// A viewing window for a picture of `imageSize`, beside the strip whose frame on the screen is
// `strip`, on a screen whose available area is `available`. Below the entry (horizontal) the
// window stands on the strip's upper edge, centred on it; beside the entry (vertical) it stands
// right of the strip, centred on its height. A window larger than the room left there shrinks
// with its proportions, and it never passes the available area's left or lower edge.
QRectF viewingWindowFrame(const QSizeF& imageSize, const QRectF& strip, const QRectF& available,
                          bool vertical);
// A viewing window zoomed by `factor`: below the entry it keeps its lower edge and horizontal
// centre, beside the entry its left edge and vertical centre.
QRectF zoomedFrame(const QRectF& frame, qreal factor, bool vertical);

} // namespace TWGalleryGeometry
