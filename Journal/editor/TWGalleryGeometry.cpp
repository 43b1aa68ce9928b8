#include "TWGalleryGeometry.h"

#include <QtMath>

#include <cmath>

namespace TWGalleryGeometry {

namespace {

// A slot inset by 1 on every side, its edges rounded to whole pixels (so that neighbouring cells
// keep their 2-pixel gap whatever the division leaves).
QRect cellInSlot(const QRectF& slot)
{
    const int left = qRound(slot.left() + 1);
    const int top = qRound(slot.top() + 1);
    const int right = qRound(slot.right() - 1);
    const int bottom = qRound(slot.bottom() - 1);
    return QRect(left, top, qMax(0, right - left), qMax(0, bottom - top));
}

// Whether the pointer lies within half a cell of the edge that cell catches drags at: the left
// edge in a row (a picture lands before the cell), the lower edge in a column (it lands after).
bool inCatchRange(const QRect& frame, const QPointF& point, bool vertical)
{
    if (vertical) {
        const qreal lower = frame.y() + frame.height();
        const qreal half = frame.height() / 2.0;
        return lower - half < point.y() && point.y() < lower + half;
    }
    const qreal half = frame.width() / 2.0;
    return frame.x() - half < point.x() && point.x() < frame.x() + half;
}

// Beyond the catch range of the last cell: right of its middle in a row, below its lower edge's
// range in a column.
bool pastLastCell(const QRect& frame, const QPointF& point, bool vertical)
{
    if (vertical)
        return point.y() > frame.y() + frame.height() + frame.height() / 2.0;
    return point.x() > frame.x() + frame.width() / 2.0;
}

// The cells that cannot take the dragged one: itself and its neighbour on the side its catch
// range faces (after it in a row, before it in a column); both would put it back where it is.
bool skipped(int index, int dragged, bool vertical)
{
    if (dragged < 0)
        return false;
    return index == dragged || index == (vertical ? dragged - 1 : dragged + 1);
}

} // namespace

QRectF slotRect(int index, int count, const QSizeF& strip, bool vertical)
{
    if (count <= 0)
        return {};
    if (vertical) {
        const qreal height = strip.height() / count;
        return QRectF(0, index * height, strip.width(), height);
    }
    const qreal width = strip.width() / count;
    return QRectF(index * width, 0, width, strip.height());
}

QList<QRect> slotLayout(int count, const QSizeF& strip, bool vertical)
{
    QList<QRect> frames;
    for (int i = 0; i < count; ++i)
        frames.append(cellInSlot(slotRect(i, count, strip, vertical)));
    return frames;
}

QList<QRect> gapLayout(int count, int gap, const QSizeF& strip, bool vertical)
{
    QList<QRect> frames;
    int slot = 0;
    for (int i = 0; i < count; ++i, ++slot) {
        if (slot == gap)
            ++slot;
        frames.append(cellInSlot(slotRect(slot, count + 1, strip, vertical)));
    }
    return frames;
}

QRect thumbnailFrame(const QSize& cellSize)
{
    return QRect(QPoint(0, 0), cellSize).adjusted(4, 4, -4, -4);
}

std::optional<int> gapIndex(const QList<QRect>& frames, const QPointF& point, int dragged, bool vertical)
{
    const int last = int(frames.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        if (skipped(i, dragged, vertical))
            continue;
        if (inCatchRange(frames.at(i), point, vertical))
            return vertical ? i + 1 : i;
        if (i == last && pastLastCell(frames.at(i), point, vertical))
            return i + 1;
    }
    return std::nullopt;
}

std::optional<DropPlace> dropPlace(const QList<QRect>& frames, const QPointF& point, int dragged,
                                   bool vertical)
{
    const int last = int(frames.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        if (skipped(i, dragged, vertical))
            continue;
        const QRect& frame = frames.at(i);
        if (vertical) {
            if (inCatchRange(frame, point, true) || (i == last && pastLastCell(frame, point, true)))
                return DropPlace{DropPlace::Kind::After, i};
            continue;
        }
        if (inCatchRange(frame, point, false))
            return DropPlace{DropPlace::Kind::Before, i};
        if (i == last && pastLastCell(frame, point, false))
            return DropPlace{DropPlace::Kind::AtEnd, i};
        if (i == 0 && point.x() < frame.x() - frame.width() / 2.0)
            return DropPlace{DropPlace::Kind::AtBeginning, i};
    }
    return std::nullopt;
}

QRectF thumbnailImageRect(const QSize& bounds, const QSizeF& imageSize)
{
    if (imageSize.isEmpty() || bounds.isEmpty())
        return {};
    const QRectF inner = QRectF(QPointF(0, 0), QSizeF(bounds)).adjusted(6, 6, -6, -6);
    if (bounds.width() > bounds.height()) {
        const qreal scale = inner.height() / imageSize.height();
        const qreal width = std::floor(imageSize.width() * scale);
        const qreal height = std::floor(imageSize.height() * scale);
        // The lower edge stays 6 above the bottom; the picture is centred across.
        return QRectF((bounds.width() - width) / 2, bounds.height() - 6 - height, width, height);
    }
    const qreal scale = inner.width() / imageSize.width();
    const qreal width = std::floor(imageSize.width() * scale);
    const qreal height = std::floor(imageSize.height() * scale);
    return QRectF(6, (bounds.height() - height) / 2, width, height);
}

QPainterPath highlightPath(const QRectF& cellBounds)
{
    const QRectF inner = cellBounds.adjusted(2, 2, -2, -2);
    const QRectF cut(QPointF(std::trunc(inner.left()), std::trunc(inner.top())),
                     QPointF(std::trunc(inner.right()), std::trunc(inner.bottom())));
    QPainterPath path;
    path.addRoundedRect(cut, 5.0, 5.0);
    return path;
}

QRectF emptyTextRect(const QRectF& bounds, qreal textHeight)
{
    const QRectF outer = bounds.adjusted(8, 8, -8, -8);
    const qreal third = outer.height() / 3;
    QRectF rect = outer.adjusted(4, third, -4, -third);
    if (textHeight > rect.height())
        rect.setTop(rect.bottom() - textHeight);
    return rect;
}

QRectF viewingWindowFrame(const QSizeF& imageSize, const QRectF& strip, const QRectF& available,
                          bool vertical)
{
    // Measured as designed: from the available area's lower left corner, y upwards; the strip's
    // point is its upper left corner.
    const qreal sx = strip.x() - available.x();
    const qreal sy = available.bottom() - strip.y();
    const qreal roomWidth =
        qMax<qreal>(1, vertical ? available.width() - sx - strip.width() : available.width());
    const qreal roomHeight = qMax<qreal>(1, vertical ? available.height() : available.height() - sy);

    QSizeF size = imageSize;
    if (size.width() > roomWidth)
        size = QSizeF(roomWidth, roomWidth / size.width() * size.height());
    if (size.height() > roomHeight)
        size = QSizeF(roomHeight / size.height() * size.width(), roomHeight);

    qreal x = 0;
    qreal y = 0; // the window's lower edge, upwards
    if (vertical) {
        x = sx + strip.width();
        y = qMax<qreal>(0, sy - strip.height() / 2 - size.height() / 2);
    } else {
        x = qMax<qreal>(0, sx + strip.width() / 2 - size.width() / 2);
        y = sy;
    }
    return QRectF(available.x() + x, available.bottom() - y - size.height(), size.width(), size.height());
}

QRectF zoomedFrame(const QRectF& frame, qreal factor, bool vertical)
{
    const QSizeF size = frame.size() * factor;
    if (vertical)
        return QRectF(frame.x(), frame.y() + (frame.height() - size.height()) / 2, size.width(),
                      size.height());
    return QRectF(frame.x() + (frame.width() - size.width()) / 2, frame.bottom() - size.height(),
                  size.width(), size.height());
}

} // namespace TWGalleryGeometry
