/*
 * Places one content view and paints a rounded frame round it. Setting a view and resizing the
 * container both run calculateLayout(), which moves the content, stores the frame in m_borderRect
 * and asks for a repaint. paintEvent() then draws the frame from that rectangle.
 */
#include "TWKContainerView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

TWKContainerView::TWKContainerView(QWidget* parent) : TWKWhiteView(parent) {}

TWKContainerView::TWKContainerView(QWidget* contentSubview, QWidget* parent) : TWKWhiteView(parent)
{
    setContentSubview(contentSubview);
}

void TWKContainerView::setContentSubview(QWidget* view)
{
    if (view == m_contentSubview)
        return;
    if (QWidget* old = m_contentSubview; old && old->parentWidget() == this) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_contentSubview = view;
    if (!view)
        return;
    view->setParent(this);
    // setParent() hides a widget, so it has to be shown again.
    view->show();
    calculateLayout();
}

QRect TWKContainerView::contentFrameForSizes(const QSize& containerSize, const QSize& contentSize)
{
    // With 25 by 100 free, x is 13 (12.5 rounded up), the gap below 67 and y 33. Negative free
    // space works too: -30 in height gives a gap below of -20 and y -10.
    const int freeWidth = containerSize.width() - contentSize.width();
    const int freeHeight = containerSize.height() - contentSize.height();
    const int x = int(std::ceil(freeWidth * 0.5));
    // Measured from the bottom, the gap below is two thirds of the free height (rounded up);
    // what is left is the gap above.
    const int gapBelow = int(std::ceil(freeHeight / 1.5));
    return QRect(QPoint(x, freeHeight - gapBelow), contentSize);
}

void TWKContainerView::calculateLayout()
{
    if (QWidget* content = m_contentSubview) {
        const QRect frame = contentFrameForSizes(size(), content->size());
        content->setGeometry(frame);
        m_borderRect = frame.adjusted(-40, -20, 40, 20);
    }
    update();
}

void TWKContainerView::resizeEvent(QResizeEvent*)
{
    calculateLayout();
}

void TWKContainerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawWhiteView(painter, event->rect());
    if (m_borderRect.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(m_borderRect), 12, 12);
    // The pen is centred on the path, so the line reaches 1.5 pixels outside m_borderRect.
    painter.setPen(QPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}
