#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// The text forms of a rectangle and a point kept in settings: "{{x, y}, {w, h}}" and "{x, y}". Coordinates
// are written as given; the caller decides the coordinate system (the kit's split views store frames in their
// own top-left-origin space, the same as Qt's, so nothing is flipped here).
namespace PlRectString {

// "{{x, y}, {w, h}}" with integer coordinates.
QString fromRect(const QRect& rect);

// Reads the form above; numbers may be reals ("120.5", "1e3"), which are rounded to the nearest
// integer. Anything else (wrong shape, a non-finite or out-of-range number, a negative width or
// height) gives nothing.
std::optional<QRect> toRect(const QString& text);

// "{x, y}" with integer coordinates, and read back as toRect() reads its numbers.
QString fromPoint(const QPoint& point);
std::optional<QPoint> toPoint(const QString& text);

} // namespace PlRectString
