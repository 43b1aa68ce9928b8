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

std::optional<QRect> toRect(const QString& text)
{
    static const QString number = QStringLiteral(R"(\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*)");
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*\{\s*\{%1,%1\}\s*,\s*\{%1,%1\}\s*\}\s*$)").arg(number));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // Room for a parked view at 1000000 plus any real size; far beyond that is not a frame.
    constexpr double limit = 1.0e9;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double value = match.captured(i + 1).toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
            return std::nullopt;
        values[i] = static_cast<int>(std::lround(value));
    }
    if (values[2] < 0 || values[3] < 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace PlRectString
