#include "TWTagContainerView.h"

#include "TWKColorExtensions.h"

TWTagContainerView::TWTagContainerView(bool libraryMode, QWidget* parent)
    : QWidget(parent), m_libraryMode(libraryMode)
{
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, TWKColorExtensions::mailBlueBackgroundColor());
    setPalette(colors);
}
