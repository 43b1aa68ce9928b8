/*
 * Writes sizes and rectangles as text in braces and reads them back. The readers look only at the
 * order of the numbers, not at braces or commas, so the writers' order of x, y, width and height
 * must stay as it is.
 */
#include "TWKGeometryStrings.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>

namespace TWKGeometryStrings {

namespace {

QString number(qreal value)
{
    // Uses a decimal point in every locale and may write an exponent, which the pattern in
    // leadingNumbers accepts.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The first N numbers of the text, in order; missing ones are 0.
template <std::size_t N> std::array<qreal, N> leadingNumbers(const QString& text)
{
    static const QRegularExpression numberPattern(
        QStringLiteral("[-+]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?"));
    std::array<qreal, N> numbers{};
    std::size_t found = 0;
    for (auto it = numberPattern.globalMatch(text); it.hasNext() && found < N;) {
        bool ok = false;
        const double value = QLocale::c().toDouble(it.next().capturedView(), &ok);
        // A number beyond the range of a double becomes 0 but keeps its place, so the later ones
        // do not shift.
        numbers[found++] = ok ? value : 0.0;
    }
    return numbers;
}

} // namespace

QString stringFromSize(const QSizeF& size)
{
    return QStringLiteral("{") % number(size.width()) % QStringLiteral(", ") % number(size.height()) %
           QStringLiteral("}");
}

QString stringFromRect(const QRectF& rect)
{
    return QStringLiteral("{{") % number(rect.x()) % QStringLiteral(", ") % number(rect.y()) %
           QStringLiteral("}, {") % number(rect.width()) % QStringLiteral(", ") % number(rect.height()) %
           QStringLiteral("}}");
}

QSizeF sizeFromString(const QString& text)
{
    const auto n = leadingNumbers<2>(text);
    return QSizeF(n[0], n[1]);
}

QRectF rectFromString(const QString& text)
{
    const auto n = leadingNumbers<4>(text);
    return QRectF(n[0], n[1], n[2], n[3]);
}

} // namespace TWKGeometryStrings
