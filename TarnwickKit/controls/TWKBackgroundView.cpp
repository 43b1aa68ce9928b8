/*
 * Paints the wash over the dirty rectangle only, then the border on top of it.
 */
#include "TWKBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

TWKBackgroundView::TWKBackgroundView(QWidget* parent) : QWidget(parent) {}

void TWKBackgroundView::paintEvent(QPaintEvent* event)
{
    const QRect dirty = event->rect();
    QPainter painter(this);
    if (m_fillBackground)
        painter.fillRect(dirty, QColor::fromRgbF(1, 1, 1, qBound(0.0f, m_backgroundFillAlpha, 1.0f)));
    if (m_drawBezel && dirty.size() == size()) {
        painter.setPen(QPen(QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3), 1));
        // A one-wide outline reaches one pixel past the rectangle's width and height, hence the
        // shrink.
        painter.drawRect(dirty.adjusted(0, 0, -1, -1));
    }
}
