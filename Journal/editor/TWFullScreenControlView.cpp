#include "TWFullScreenControlView.h"

#include "TWFullScreenControl.h"

TWFullScreenControlView::TWFullScreenControlView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void TWFullScreenControlView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_mainController)
        m_mainController->showDock(this);
}
