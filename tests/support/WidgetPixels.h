#pragma once

// Pixels of drawn widgets for the drawing tests: a widget, or a part of it, rendered over a
// background of the test's choice, and colours compared within a tolerance.

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>

namespace WidgetPixels {

// Renders the widget (or only `region` of it) over an image filled with `background`; the part's
// top left lands at the same place in the image.
inline QImage render(QWidget* widget, QColor background, const QRegion& region = QRegion())
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(background);
    const QRegion part = region.isEmpty() ? QRegion(widget->rect()) : region;
    widget->render(&image, part.boundingRect().topLeft(), part, QWidget::DrawChildren);
    return image;
}

// Whether every component, alpha included, is within `tolerance` of the expected one.
inline bool near(QColor actual, QColor expected, int tolerance = 3)
{
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance &&
           qAbs(actual.alpha() - expected.alpha()) <= tolerance;
}

} // namespace WidgetPixels
