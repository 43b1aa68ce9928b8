#include "TWKThinSplitView.h"

#include "PlWindowStyle.h"

#include <QColor>
#include <QPainter>

TWKThinSplitView::TWKThinSplitView(QWidget* parent) : TWKSplitView(parent) {}

int TWKThinSplitView::dividerThickness() const
{
    return 1;
}

void TWKThinSplitView::drawDividerInRect(QPainter& painter, const QRect& rect)
{
    constexpr double grey = 0.647059;
    painter.fillRect(rect, QColor::fromRgbF(grey, grey, grey, 1.0));
    if (!PlWindowStyle::hasTexturedBackground(this))
        return;
    // The view is flipped (top-left origin), so the top edge is the rectangle's minimum y.
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), QColor(Qt::black));
}
