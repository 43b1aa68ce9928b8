/*
 * Sets up a frameless, translucent tool window that can take the focus, and closes it on a mouse
 * press, which it accepts.
 */
#include "TransparentWindow.h"

#include <QMouseEvent>

TransparentWindow::TransparentWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowOpacity(1.0);
    setFocusPolicy(Qt::StrongFocus);
}

void TransparentWindow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}
