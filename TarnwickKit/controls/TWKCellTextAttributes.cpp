/*
 * Measures and draws one line of cell text. Eliding uses the same font that then paints, so the
 * shortened string fits the width, and the painter's state is saved and restored around the
 * drawing.
 */
#include "TWKCellTextAttributes.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

QFont TWKCellTextAttributes::systemFont(int pointSize, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(pointSize);
    font.setBold(bold);
    return font;
}

qreal TWKCellTextAttributes::lineHeight() const
{
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

void TWKCellTextAttributes::drawText(QPainter& painter, const QRectF& rect, const QString& text) const
{
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, truncation, rect.width());
    int flags = Qt::AlignTop | Qt::TextSingleLine;
    switch (alignment) {
    case PlTextAlignment::Right:
        flags |= Qt::AlignRight;
        break;
    case PlTextAlignment::Center:
        flags |= Qt::AlignHCenter;
        break;
    case PlTextAlignment::Left:
        // AlignAbsolute keeps the text on the left in a right-to-left layout, where a bare
        // AlignLeft would be mirrored.
        flags |= Qt::AlignLeft | Qt::AlignAbsolute;
        break;
    default: // natural: the layout direction's leading edge
        flags |= Qt::AlignLeft;
        break;
    }
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(font);
    if (shadow) {
        painter.setPen(shadow->color.isValid() ? shadow->color : QColor::fromRgbF(0, 0, 0, 1.0 / 3));
        // The offset counts y upwards and Qt counts it downwards, hence the sign: an offset of (1,
        // -2) draws the shadow 1 right and 2 down.
        painter.drawText(rect.translated(shadow->offset.x(), -shadow->offset.y()), flags, shown);
    }
    painter.setPen(foregroundColor);
    painter.drawText(rect, flags, shown);
    painter.restore();
}
