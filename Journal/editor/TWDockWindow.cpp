/*
 * Makes a translucent widget without a filled background, nothing more.
 */
#include "TWDockWindow.h"

TWDockWindow::TWDockWindow(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
}
