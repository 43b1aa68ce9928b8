/*
 * Paints an image faintly, mapping each dirty rectangle back to the matching icon pixels so that
 * partial redraws join up.
 */
#include "TWKBigIconView.h"

#include <QPaintEvent>
#include <QPainter>

TWKBigIconView::TWKBigIconView(QWidget* parent) : QWidget(parent) {}

QRectF TWKBigIconView::sourceRectForDirtyRect(const QRectF& dirty, const QSizeF& viewSize,
                                              const QSizeF& iconSize)
{
    // An empty view would make the scales below divide by zero.
    if (viewSize.isEmpty())
        return {};
    // A 100 pixel wide icon in a 200 wide view scales by 0.5: dirty x 50, width 20 takes x 25,
    // width 10.
    const qreal scaleX = iconSize.width() / viewSize.width();
    const qreal scaleY = iconSize.height() / viewSize.height();
    return QRectF(dirty.x() * scaleX, dirty.y() * scaleY, dirty.width() * scaleX, dirty.height() * scaleY);
}

void TWKBigIconView::paintEvent(QPaintEvent* event)
{
    if (m_icon.isNull())
        return;
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(0.2);
    painter.drawImage(QRectF(dirty), m_icon, sourceRectForDirtyRect(dirty, size(), m_icon.size()));
}
