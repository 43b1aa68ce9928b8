#include "TWKWhiteTabView.h"

#include <QPaintEvent>
#include <QPainter>

TWKWhiteTabView::TWKWhiteTabView(QWidget* parent) : PlTabView(parent) {}

void TWKWhiteTabView::setTabViewType(TabViewType) {}

void TWKWhiteTabView::paintEvent(QPaintEvent* event)
{
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.fillRect(dirty, QColor(255, 255, 255, 128));
    // Only a complete redraw outlines the panel; a partial one would leave lines inside it.
    if (dirty == rect()) {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(dirty.adjusted(0, 0, -1, -1));
    }
}
