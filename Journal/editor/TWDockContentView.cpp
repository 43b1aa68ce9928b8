/*
 * Paints the dock's veil and help tag and reports the pointer's leaving to the controller, if one
 * is set.
 */
#include "TWDockContentView.h"

#include "TWFullScreenControl.h"

#include <QPaintEvent>
#include <QPainter>

TWDockContentView::TWDockContentView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
    setMouseTracking(true);
}

void TWDockContentView::setHelpTag(const QString& tag)
{
    m_helpTag = tag;
    update();
}

void TWDockContentView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgbF(1.0, 1.0, 1.0, 0.1));
    // A partial repaint leaves the frame out; the rectangle is one pixel smaller because drawRect
    // draws its right and bottom lines just outside the given size.
    if (event->rect().contains(rect())) {
        painter.setPen(QColor::fromRgbF(0.6, 0.6, 0.6, 0.3));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_helpTag.isEmpty())
        return;
    QFont font = this->font();
    font.setPointSize(helpTagPointSize);
    painter.setFont(font);
    painter.setPen(Qt::gray);
    // Centred on the view's height, starting at the tag area's left edge.
    const QRect line(m_tagRect.x(), (height() - helpTagPointSize) / 2 - 4, m_tagRect.width(),
                     helpTagPointSize + 8);
    // In a view 60 high the line starts at (60 - 18) / 2 - 4 = 17 and is 26 high, so its middle is
    // at 30.
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_helpTag);
}

void TWDockContentView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_controller)
        m_controller->hideDock();
}
