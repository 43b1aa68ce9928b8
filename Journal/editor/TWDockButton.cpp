#include "TWDockButton.h"

#include "TWFullScreenControl.h"

#include <QMouseEvent>
#include <QPainter>

TWDockButton::TWDockButton(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    setCursor(Qt::PointingHandCursor);
}

void TWDockButton::setIcon(const QImage& icon)
{
    m_icon = icon;
    update();
}

void TWDockButton::performAction()
{
    if (m_action)
        m_action();
}

void TWDockButton::paintEvent(QPaintEvent*)
{
    if (m_icon.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), m_icon.deviceIndependentSize().toSize()), m_icon);
}

void TWDockButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        performAction();
    QWidget::mouseReleaseEvent(event);
}

void TWDockButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_target)
        m_target->showDockButtonTag(m_title);
}

void TWDockButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_target)
        m_target->showDockButtonTag(QString());
}
