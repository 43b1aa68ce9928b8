/*
 * Fills the divider's whole rectangle with one flat colour, without a handle.
 */
#include "ThinSplitView.h"

#include <QPainter>

ThinSplitView::ThinSplitView(QWidget* parent) : TWKSplitView(parent) {}

void ThinSplitView::drawDividerInRect(QPainter& painter, const QRect& rect)
{
    painter.fillRect(rect, dividerColor());
}
