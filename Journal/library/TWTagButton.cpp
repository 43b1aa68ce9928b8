/*
 * Turns mouse and key input into state changes of one tag button and passes them on to the strip
 * that is its parent widget. A left release inside the button and the Space key both end in
 * performClick(), which stores the next state through setState() and only then tells the strip.
 * The cell holds the state and the hover flag and does the drawing, so setState() and the hover
 * handlers call update() after changing it. Under a parent of another type strip() gives null, and
 * the button works without reporting.
 */
#include "TWTagButton.h"

#include "TWKAccessibility.h"
#include "TWTagContainerView.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TWTagButton::TWTagButton(QWidget* parent) : QWidget(parent)
{
    m_cell.setState(TWTagButtonCell::MixedState);
    setFocusPolicy(Qt::TabFocus);
    // Enter and leave events arrive without mouse tracking, which only adds move events while no
    // button is held.
    setMouseTracking(false);
}

void TWTagButton::setState(int state)
{
    if (state == m_cell.state())
        return;
    m_cell.setState(state);
    update();
    QAccessible::State changed;
    // These flags name the properties that changed, not their new values.
    changed.checked = true;
    changed.checkStateMixed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TWTagButton::setTracksMouse(bool tracks)
{
    m_tracksMouse = tracks;
    // The highlight has to go here, because leaveEvent() returns early once tracking is off and
    // would leave it drawn.
    if (!tracks && m_cell.mouseInside()) {
        m_cell.setMouseInside(false);
        update();
    }
}

TWTagContainerView* TWTagButton::strip() const
{
    return qobject_cast<TWTagContainerView*>(parentWidget());
}

int TWTagButton::stateAfterClick() const
{
    if (!m_allowsOffState)
        return m_cell.state() == TWTagButtonCell::MixedState ? TWTagButtonCell::OnState
                                                             : TWTagButtonCell::MixedState;
    return m_cell.nextState();
}

void TWTagButton::performClick()
{
    setState(stateAfterClick());
    // The strip's owner may rebuild the buttons while it hears of the click: nothing of this
    // button is touched after the report.
    if (TWTagContainerView* container = strip()) {
        container->update();
        container->buttonWasClicked(this);
    }
}

void TWTagButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    m_cell.drawWithFrame(painter, rect());
    if (hasFocus())
        TWKAccessibility::drawFocusRing(painter, rect(), this, height() / 2.0);
}

void TWTagButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        performClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TWTagButton::enterEvent(QEnterEvent* /*event*/)
{
    if (!m_tracksMouse)
        return;
    m_cell.setMouseInside(true);
    update();
    if (TWTagContainerView* container = strip())
        container->mouseEntered(this);
}

void TWTagButton::leaveEvent(QEvent* /*event*/)
{
    if (!m_tracksMouse)
        return;
    m_cell.setMouseInside(false);
    update();
    if (TWTagContainerView* container = strip())
        container->mouseExited(this);
}

void TWTagButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are ignored and so offered to the parent. A left press stays accepted, which
    // makes Qt send the matching release here even when the pointer has moved off.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (TWTagContainerView* container = strip())
        container->update();
}

void TWTagButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press dragged off the button before it ends clicks nothing.
    if (rect().contains(event->position().toPoint()))
        performClick();
}
