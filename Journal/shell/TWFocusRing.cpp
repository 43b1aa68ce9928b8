/*
 * Paints the keyboard focus ring for hand-drawn controls, either with a painter the caller already
 * has or with one of its own. Both ways end in the same drawing code, so the rings look alike.
 */
#include "TWFocusRing.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

void TWFocusRing::draw(QPainter& painter, const QWidget* widget, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The Active group is named outright, so the colour does not change with the window's
    // activation.
    QColor colour = widget->palette().color(QPalette::Active, QPalette::Highlight);
    colour.setAlphaF(0.85f);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-wide pen is centred on the path, so an inset of 1 keeps the stroke inside: for x from
    // 0 to 20 the path runs from 1 to 19 and the ink covers 0 to 20.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void TWFocusRing::drawIfFocused(QWidget* widget, const QRectF& rect, qreal radius)
{
    if (!widget->hasFocus())
        return;
    // Qt allows a widget one active painter, within its paint event, so the caller's own painter
    // must have ended before this.
    QPainter painter(widget);
    draw(painter, widget, rect, radius);
}
