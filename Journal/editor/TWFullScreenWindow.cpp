#include "TWFullScreenWindow.h"

#include "TWFullScreenControl.h"

#include <QCloseEvent>
#include <QKeyEvent>

TWFullScreenWindow::TWFullScreenWindow(QWidget* parent) : QWidget(parent)
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    setFocusPolicy(Qt::StrongFocus);
}

void TWFullScreenWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & Qt::AltModifier) && m_delegate) {
        m_delegate->endFullScreenSession();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TWFullScreenWindow::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager: the session ends as by Escape.
    if (m_delegate)
        m_delegate->endFullScreenSession();
    QWidget::closeEvent(event);
}
