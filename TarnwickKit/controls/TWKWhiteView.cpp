/*
 * Fills the repainted rectangle with white, then adds the edge only if that rectangle is the
 * widget's whole area.
 */
#include "TWKWhiteView.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
const QColor darkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
} // namespace

TWKWhiteView::TWKWhiteView(QWidget* parent) : QWidget(parent) {}

void TWKWhiteView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawWhiteView(painter, event->rect());
}

void TWKWhiteView::drawWhiteView(QPainter& painter, const QRect& dirty)
{
    painter.fillRect(dirty, Qt::white);
    // The lines are placed from `dirty`, so on a partial repaint they would cut across the panel.
    if (dirty != rect())
        return;
    // One-pixel lines just inside the edges; the light falls from the top left.
    const int left = dirty.left();
    const int top = dirty.top();
    const int right = dirty.right();
    const int bottom = dirty.bottom();
    painter.setPen(QPen(darkGrey, 1));
    painter.drawLine(right, top, left, top);
    painter.drawLine(left, top, left, bottom);
    // Drawn second, so the two corners shared with the dark lines end up grey.
    painter.setPen(QPen(grey, 1));
    painter.drawLine(left, bottom, right, bottom);
    painter.drawLine(right, bottom, right, top);
}
