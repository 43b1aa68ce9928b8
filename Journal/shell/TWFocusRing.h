#pragma once

#include <QRectF>

class QPainter;
class QWidget;

// The ring a hand-drawn control of the application draws round itself (or round the part that
// has the keyboard) while it has the focus, so that a user moving with Tab sees where they are.
// Drawn in the widget's highlight colour, 2 points wide, inside `rect`, with rounded corners.
class TWFocusRing
{
public:
    static void draw(QPainter& painter, const QWidget* widget, const QRectF& rect, qreal radius = 3);
    // The same ring, drawn by its own painter over everything the widget drew, when it has the
    // focus; nothing otherwise.
    static void drawIfFocused(QWidget* widget, const QRectF& rect, qreal radius = 3);
};
