#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

// The text form in which sizes and rectangles are kept in dictionaries, user defaults and
// property lists: "{w, h}" and "{{x, y}, {w, h}}". Numbers are written in their shortest exact
// form. Values are stored as given; converting between bottom-left and top-left coordinates is
// the caller's business.
namespace TWKGeometryStrings {

QString stringFromSize(const QSizeF& size);
QString stringFromRect(const QRectF& rect);

// Reading is lenient, like the writer's counterpart on the original platform: the numbers of
// the text are taken in order and missing ones read as 0, so text without numbers gives the
// zero size or rectangle.
QSizeF sizeFromString(const QString& text);
QRectF rectFromString(const QString& text);

} // namespace TWKGeometryStrings
