#include "PlWindowStyle.h"

#include <QVariant>
#include <QWidget>

namespace {
const char* const texturedProperty = "penloftTexturedBackground";
}

namespace PlWindowStyle {

void setTexturedBackground(QWidget* window, bool textured)
{
    if (!window)
        return;
    // Set before the window is first shown; controls read it when they paint.
    window->setProperty(texturedProperty, textured);
}

bool hasTexturedBackground(const QWidget* widget)
{
    if (!widget)
        return false;
    return widget->window()->property(texturedProperty).toBool();
}

} // namespace PlWindowStyle
