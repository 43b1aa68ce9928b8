#pragma once

#include <QPainterPath>
#include <QRectF>

// Shapes open on one edge, for the end segments of segmented controls: a plate (one end a half
// circle) and a rectangle with the two corners of one end rounded.
//
// Rectangles are in Qt's coordinates (origin top left, y downwards). Directions such as "top"
// and "left" are what the user sees, and arc angles are Qt's (0 degrees at three o'clock,
// positive counter-clockwise on screen), so the shapes look the same as when they are drawn in a
// bottom-left coordinate system with the same numbers turned upside down.
namespace TWKBezierAdditions {

// The edge that gets the round end. MinXEdge rounds the left end; any other value the right end.
enum RectEdge
{
    MinXEdge = 0,
    MinYEdge = 1,
    MaxXEdge = 2,
    MaxYEdge = 3
};

// Nothing is appended when the rectangle's height is not positive.
QPainterPath bezierPathWithPlateOnEdge(int edge, const QRectF& rect);
void appendBezierPathWithPlateOnEdge(QPainterPath& path, int edge, const QRectF& rect);

QPainterPath bezierPathWithRoundedRectOnEdge(int edge, const QRectF& rect, qreal cornerRadius);
void appendBezierPathWithRoundedRectOnEdge(QPainterPath& path, int edge, const QRectF& rect,
                                           qreal cornerRadius);

} // namespace TWKBezierAdditions
