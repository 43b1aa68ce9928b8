#include "TWKBezierAdditions.h"

namespace TWKBezierAdditions {

// Qt's arcTo takes the bounding square of the circle; angles run counter-clockwise on screen.
static QRectF circleSquare(const QPointF& centre, qreal radius)
{
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

void appendBezierPathWithPlateOnEdge(QPainterPath& path, int edge, const QRectF& rect)
{
    const qreal h = rect.height();
    if (!(h > 0))
        return;
    const qreal radius = h / 2;
    const qreal midY = rect.center().y();
    if (edge != MinXEdge) {
        // Top-left corner, down the left side, along the bottom, the half circle from the
        // bottom through the right up to the top, closed along the top.
        path.moveTo(rect.left(), rect.top());
        path.lineTo(rect.left(), rect.bottom());
        path.lineTo(rect.right() - radius, rect.bottom());
        path.arcTo(circleSquare(QPointF(rect.right() - radius, midY), radius), 270, 180);
        path.closeSubpath();
    } else {
        // Bottom-right corner, up the right side, along the top, the half circle from the top
        // through the left down to the bottom, closed along the bottom.
        path.moveTo(rect.right(), rect.bottom());
        path.lineTo(rect.right(), rect.top());
        path.lineTo(rect.left() + radius, rect.top());
        path.arcTo(circleSquare(QPointF(rect.left() + radius, midY), radius), 90, 180);
        path.closeSubpath();
    }
}

QPainterPath bezierPathWithPlateOnEdge(int edge, const QRectF& rect)
{
    QPainterPath path;
    appendBezierPathWithPlateOnEdge(path, edge, rect);
    return path;
}

void appendBezierPathWithRoundedRectOnEdge(QPainterPath& path, int edge, const QRectF& rect,
                                           qreal cornerRadius)
{
    if (!(rect.height() > 0))
        return;
    const qreal r = cornerRadius;
    if (edge != MinXEdge) {
        // Down the left side, then the bottom-right and top-right corners, closed along the top.
        path.moveTo(rect.left(), rect.top());
        path.lineTo(rect.left(), rect.bottom());
        path.arcTo(circleSquare(QPointF(rect.right() - r, rect.bottom() - r), r), 270, 90);
        path.arcTo(circleSquare(QPointF(rect.right() - r, rect.top() + r), r), 0, 90);
        path.closeSubpath();
    } else {
        // Up the right side, then the top-left and bottom-left corners, closed along the bottom.
        path.moveTo(rect.right(), rect.bottom());
        path.lineTo(rect.right(), rect.top());
        path.arcTo(circleSquare(QPointF(rect.left() + r, rect.top() + r), r), 90, 90);
        path.arcTo(circleSquare(QPointF(rect.left() + r, rect.bottom() - r), r), 180, 90);
        path.closeSubpath();
    }
}

QPainterPath bezierPathWithRoundedRectOnEdge(int edge, const QRectF& rect, qreal cornerRadius)
{
    QPainterPath path;
    appendBezierPathWithRoundedRectOnEdge(path, edge, rect, cornerRadius);
    return path;
}

} // namespace TWKBezierAdditions
