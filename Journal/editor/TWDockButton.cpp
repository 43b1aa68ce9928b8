/*
 * Turns a mouse release or a press key into the stored action and reports the pointer's coming and
 * going to the target, which shows the title or, given an empty one, clears it. Action and target
 * may both be unset; then nothing happens.
 */
#include "TWDockButton.h"

#include "TWFullScreenControl.h"
#include "TWKAccessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TWDockButton::TWDockButton(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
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
    QPainter painter(this);
    if (!m_icon.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawn in device-independent size: an icon of 64 pixels with a pixel ratio of 2 covers
        // 32.
        painter.drawImage(QRect(QPoint(0, 0), m_icon.deviceIndependentSize().toSize()), m_icon);
    }
    if (hasFocus())
        TWKAccessibility::drawFocusRing(painter, rect(), this, 6);
}

void TWDockButton::keyPressEvent(QKeyEvent* event)
{
    if (TWKAccessibility::isPressKey(event)) {
        performAction();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TWDockButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the button cancels the click.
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
