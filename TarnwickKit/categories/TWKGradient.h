#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// A colour-stop gradient filled along the vertical axis, and the kit's named gradients that
// controls paint their faces and selected rows with.
//
// Unlike QGradient, it keeps two stops at one location, which is how the four-colour gradients
// get their hard edge: below the edge the first middle colour, above it the second.
//
// Where the beginning colour goes (docs/gradients.md): callers pass the flippedness of the
// view they were designed for, and on a widget (or a printer, PDF or picture) the beginning
// colour is at the bottom of the rectangle whatever the flag says. An image (QImage or
// QPixmap) is an unflipped surface: there the flag NO puts the beginning colour at the bottom
// and YES at the top, as the tag images need.
class TWKGradient
{
public:
    struct ColorStop
    {
        qreal location = 0.0;
        QColor color;
    };

    TWKGradient() = default; // no stops: fills nothing

    // Two stops: the beginning colour at 0.0, the ending colour at 1.0.
    static TWKGradient gradientWithBeginningColor(const QColor& beginningColor, const QColor& endingColor);
    // Four stops: beginning at 0.0, both middle colours at `midPoint` (a hard edge there; the
    // point is kept within 0..1) and ending at 1.0.
    static TWKGradient gradientWithBeginningColor(const QColor& beginningColor, const QColor& midColor1,
                                                  const QColor& midColor2, const QColor& endingColor,
                                                  qreal midPoint = 0.5);

    // The stops in location order, colours in RGB with alpha.
    const QList<ColorStop>& colorStops() const { return m_stops; }

    // Fills the rectangle (in the painter's coordinates) from the beginning colour to the
    // ending colour along its height, blending linearly between neighbouring stops.
    void fillRect(QPainter& painter, const QRectF& rect, bool flipped) const;
    // Fills the path's bounding rectangle the same way, clipped to the path.
    void fillPath(QPainter& painter, const QPainterPath& path, bool flipped) const;

    // True when the beginning colour goes to the bottom (the maximum-y edge in Qt's
    // coordinates) for this painter and flag.
    static bool beginsAtBottom(const QPainter& painter, bool flipped);

    // The named gradients; each call builds a new one.
    static TWKGradient brightAquaGradient();
    static TWKGradient brightAquaGradientSelected();
    static TWKGradient brightAquaGradientPressed();
    static TWKGradient sunkenAquaGradient();
    static TWKGradient sunkenAquaGradientSelected();
    static TWKGradient sunkenAquaGradientPressed();
    static TWKGradient darkAquaGradient();
    static TWKGradient darkAquaGradientSelected();
    static TWKGradient darkAquaGradientPressed();
    static TWKGradient chalkGradient();
    static TWKGradient chalkGradientSelected();
    static TWKGradient chalkGradientPressed();
    static TWKGradient grayChalkGradient();
    static TWKGradient grayChalkGradientSelected();
    static TWKGradient grayChalkGradientPressed();
    static TWKGradient iTunesSelectionGradient();
    static TWKGradient iTunesSelectionGradientInactive();
    static TWKGradient metalGradient();

private:
    explicit TWKGradient(QList<ColorStop> stops);

    QList<ColorStop> m_stops;
};
