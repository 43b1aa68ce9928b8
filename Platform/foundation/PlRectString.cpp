/*
 * Converts rectangles and points to brace-delimited text and back. Each reader matches the whole
 * string against a pattern built from one shared number pattern, then passes the captures to a
 * single helper that converts, range-checks and rounds them. Either all the numbers pass or the
 * caller gets nothing.
 */
#include "PlRectString.h"

#include <QRegularExpression>

#include <cmath>

namespace PlRectString {

QString fromRect(const QRect& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

namespace {

const QString& numberPattern()
{
    static const QString number = QStringLiteral(R"(\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*)");
    return number;
}

// The captured numbers of a match, rounded; nothing when one is not a sensible coordinate.
template <int Count> bool roundedNumbers(const QRegularExpressionMatch& match, int (&values)[Count])
{
    if (!match.hasMatch())
        return false;
    // Room for a parked view at 1000000 plus any real size; far beyond that is not a frame.
    constexpr double limit = 1.0e9;
    for (int i = 0; i < Count; ++i) {
        bool ok = false;
        const double value = match.captured(i + 1).toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
            return false;
        // The limit checked above keeps the rounded value inside int. Halves round away from zero:
        // "120.5" gives 121 and "-0.5" gives -1.
        values[i] = static_cast<int>(std::lround(value));
    }
    return true;
}

} // namespace

QString fromPoint(const QPoint& point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

std::optional<QPoint> toPoint(const QString& text)
{
    // Each %1 takes the same number pattern, so the form has two capture groups, in the order x,
    // y.
    static const QRegularExpression form(QStringLiteral(R"(^\s*\{%1,%1\}\s*$)").arg(numberPattern()));
    int values[2];
    if (!roundedNumbers(form.match(text), values))
        return std::nullopt;
    return QPoint(values[0], values[1]);
}

std::optional<QRect> toRect(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*\{\s*\{%1,%1\}\s*,\s*\{%1,%1\}\s*\}\s*$)").arg(numberPattern()));
    int values[4];
    if (!roundedNumbers(form.match(text), values))
        return std::nullopt;
    // The sign is checked after rounding, so a width of "-0.4" counts as 0 and is accepted.
    if (values[2] < 0 || values[3] < 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace PlRectString
