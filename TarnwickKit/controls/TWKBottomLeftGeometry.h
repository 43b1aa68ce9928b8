#pragma once

#include <QPointF>
#include <QRectF>

// Geometry measured from the bottom left with y upwards (as some of the kit's controls were laid
// out) turned into Qt's measure from the top left with y downwards, inside a space `height`
// high. The same functions turn Qt's measure back, so each is its own inverse.
namespace TWKBottomLeftGeometry {

inline QRectF rect(const QRectF& rect, qreal height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

inline QPointF point(const QPointF& point, qreal height)
{
    return QPointF(point.x(), height - point.y());
}

} // namespace TWKBottomLeftGeometry
