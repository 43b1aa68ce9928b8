/*
 * Turns modifier keys into the actions of a button calendar's two outer buttons. event() hands the
 * modifiers to flagsChanged() after a modifier key event or when the window becomes active.
 * flagsChanged() then sets both buttons together, so they step by the same unit.
 */
#include "TWWindow.h"

#include "TWKButtonCalendarView.h"

#include <QGuiApplication>
#include <QKeyEvent>

TWWindow::TWWindow(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TWWindow::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    // Looked up when no calendar has been set, and again after the calendar is deleted, since the
    // QPointer is then null.
    if (!m_calendarView)
        m_calendarView = findChild<TWKButtonCalendarView*>();
    if (!m_calendarView)
        return;
    using Calendar = TWKCalendarView;
    auto previous = &Calendar::previousMonth;
    auto next = &Calendar::nextMonth;
    // Shift counts only together with Ctrl; alone it leaves the month steps.
    if (modifiers & Qt::ControlModifier) {
        const bool shift = modifiers & Qt::ShiftModifier;
        previous = shift ? &Calendar::previousDecade : &Calendar::previousYear;
        next = shift ? &Calendar::nextDecade : &Calendar::nextYear;
    }
    m_calendarView->setNavButtonAction(0, previous);
    m_calendarView->setNavButtonAction(2, next);
}

bool TWWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta) {
            // The state after this key; the event goes no further.
            flagsChanged(static_cast<QKeyEvent*>(event)->modifiers());
            return true;
        }
        break;
    }
    case QEvent::WindowActivate:
        // An activation event carries no modifiers, so the keyboard itself is asked.
        flagsChanged(QGuiApplication::queryKeyboardModifiers());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
