/*
 * Paints vertical colour blends made of stops between 0, the beginning edge, and 1, the ending
 * edge. The constructor sorts the stops once, and fillRect relies on that order as it paints the
 * rectangle band by band. fillPath clips to the path and hands its bounding rectangle to fillRect.
 * The presets build their stops through the two gradientWithBeginningColor forms, one with a plain
 * blend and one with a hard edge in the middle.
 */
#include "TWKGradient.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor grey(qreal value)
{
    return QColor::fromRgbF(float(value), float(value), float(value));
}

QColor rgb(qreal red, qreal green, qreal blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

} // namespace

TWKGradient::TWKGradient(QList<ColorStop> stops) : m_stops(std::move(stops))
{
    for (ColorStop& stop : m_stops)
        stop.color = stop.color.toRgb();
    // The sort must be stable: two stops at one location form a hard edge, and their given order
    // says which colour lies on which side.
    std::stable_sort(m_stops.begin(), m_stops.end(),
                     [](const ColorStop& a, const ColorStop& b) { return a.location < b.location; });
}

TWKGradient TWKGradient::gradientWithBeginningColor(const QColor& beginningColor, const QColor& endingColor)
{
    return TWKGradient({{0.0, beginningColor}, {1.0, endingColor}});
}

TWKGradient TWKGradient::gradientWithBeginningColor(const QColor& beginningColor, const QColor& midColor1,
                                                    const QColor& midColor2, const QColor& endingColor,
                                                    qreal midPoint)
{
    // The clamp keeps the sort from moving the middle stops past the outer ones. At 0 only the
    // blend from midColor2 to endingColor is left to see, at 1 only the one from beginningColor to
    // midColor1.
    const qreal mid = std::clamp(midPoint, 0.0, 1.0);
    return TWKGradient({{0.0, beginningColor}, {mid, midColor1}, {mid, midColor2}, {1.0, endingColor}});
}

bool TWKGradient::beginsAtBottom(const QPainter& painter, bool flipped)
{
    // A widget stands for a view of either kind, and the caller's flag names that kind, so the
    // beginning colour lands at the bottom on screen in both. Images keep the original
    // platform's unflipped coordinates: YES draws them upside down, which the tag images rely on.
    const QPaintDevice* device = painter.device();
    const bool isImage =
        device && (device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap);
    // False only for an image with the flag set; location 0 is then the top edge.
    return !(isImage && flipped);
}

void TWKGradient::fillRect(QPainter& painter, const QRectF& rect, bool flipped) const
{
    // isValid asks for a width and height above 0, so empty and inverted rectangles paint nothing.
    if (m_stops.isEmpty() || !rect.isValid())
        return;
    const bool atBottom = beginsAtBottom(painter, flipped);
    // The band of the rectangle between two locations (0 at the beginning edge, 1 at the end).
    const auto band = [&](qreal from, qreal to) {
        const auto yAt = [&](qreal location) {
            location = std::clamp(location, 0.0, 1.0);
            // For a top of 10 and a height of 20, beginning at the bottom, location 0 is y 30, 0.6
            // is y 18 and 1 is y 10.
            return atBottom ? rect.bottom() - location * rect.height()
                            : rect.top() + location * rect.height();
        };
        const qreal y1 = yAt(from);
        const qreal y2 = yAt(to);
        // From the bottom y1 is the larger value, from the top y2 is; min and abs give an upright
        // rectangle in both cases.
        return QRectF(rect.left(), std::min(y1, y2), rect.width(), std::abs(y2 - y1));
    };

    // Each band between neighbouring stops is filled on its own, without antialiasing, so that
    // neighbouring bands share their edge exactly: a hard edge (two stops at one location) stays
    // one clean step even inside a pixel row, no row is painted twice (colours with alpha stay
    // right) and none is left out.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const ColorStop& first = m_stops.first();
    const ColorStop& last = m_stops.last();
    // Outside the outermost stops their colours continue unblended, here before the first and
    // after the loop behind the last.
    if (first.location > 0.0)
        painter.fillRect(band(0.0, first.location), first.color);
    // A single stop skips this loop, and the solid bands around it fill the whole rectangle with
    // its colour.
    for (qsizetype i = 0; i + 1 < m_stops.size(); ++i) {
        const ColorStop& from = m_stops.at(i);
        const ColorStop& to = m_stops.at(i + 1);
        // Two stops at one location have no band between them; skipping the pair lets the bands on
        // either side meet in a hard edge.
        if (to.location <= from.location)
            continue;
        const QRectF area = band(from.location, to.location);
        // The blend spans this band alone, so 0 and 1 below are the band's own edges, and it runs
        // in the same direction as yAt.
        QLinearGradient blend(atBottom ? area.bottomLeft() : area.topLeft(),
                              atBottom ? area.topLeft() : area.bottomLeft());
        blend.setColorAt(0.0, from.color);
        blend.setColorAt(1.0, to.color);
        painter.fillRect(area, blend);
    }
    if (last.location < 1.0)
        painter.fillRect(band(last.location, 1.0), last.color);
    painter.restore();
}

void TWKGradient::fillPath(QPainter& painter, const QPainterPath& path, bool flipped) const
{
    if (path.isEmpty())
        return;
    painter.save();
    // Intersecting keeps a clip the caller has already set; the default operation would replace
    // it.
    painter.setClipPath(path, Qt::IntersectClip);
    // The blend is stretched over the path's full bounding height, even when the clip shows only
    // part of it.
    fillRect(painter, path.boundingRect(), flipped);
    painter.restore();
}

// Stops run from the beginning (bottom) to the ending (top) colour.

TWKGradient TWKGradient::brightAquaGradient()
{
    // White at the bottom darkens to 0.855 at 60 percent of the height, jumps to 0.929 there and
    // lightens to 0.976 at the top.
    return gradientWithBeginningColor(grey(1.000), grey(0.855), grey(0.929), grey(0.976), 0.6);
}

TWKGradient TWKGradient::brightAquaGradientSelected()
{
    return gradientWithBeginningColor(rgb(0.757, 0.996, 1.000), rgb(0.439, 0.678, 0.937),
                                      rgb(0.620, 0.780, 0.941), rgb(0.914, 0.929, 0.973), 0.6);
}

TWKGradient TWKGradient::brightAquaGradientPressed()
{
    return gradientWithBeginningColor(rgb(0.655, 1.000, 1.000), rgb(0.235, 0.545, 0.922),
                                      rgb(0.467, 0.686, 0.925), rgb(0.886, 0.910, 0.976), 0.6);
}

TWKGradient TWKGradient::sunkenAquaGradient()
{
    // The edge sits at half height, and above it the grey falls from 0.953 to 0.918, so this upper
    // half darkens towards the top where that of brightAquaGradient lightens.
    return gradientWithBeginningColor(grey(0.949), rgb(0.859, 0.855, 0.859), grey(0.953), grey(0.918), 0.5);
}

TWKGradient TWKGradient::sunkenAquaGradientSelected()
{
    return gradientWithBeginningColor(rgb(0.576, 0.863, 0.980), rgb(0.443, 0.706, 0.918),
                                      rgb(0.651, 0.808, 0.945), rgb(0.561, 0.698, 0.902), 0.5);
}

TWKGradient TWKGradient::sunkenAquaGradientPressed()
{
    return gradientWithBeginningColor(rgb(0.482, 0.800, 0.933), rgb(0.337, 0.627, 0.863),
                                      rgb(0.518, 0.718, 0.898), rgb(0.404, 0.580, 0.843), 0.5);
}

TWKGradient TWKGradient::darkAquaGradient()
{
    return gradientWithBeginningColor(grey(0.933), grey(0.859), grey(0.886), grey(0.945), 0.5);
}

TWKGradient TWKGradient::darkAquaGradientSelected()
{
    return gradientWithBeginningColor(rgb(0.757, 0.792, 0.839), rgb(0.655, 0.702, 0.773),
                                      rgb(0.725, 0.765, 0.820), rgb(0.875, 0.890, 0.918), 0.5);
}

TWKGradient TWKGradient::darkAquaGradientPressed()
{
    return gradientWithBeginningColor(rgb(0.635, 0.722, 0.788), rgb(0.537, 0.616, 0.710),
                                      rgb(0.635, 0.694, 0.769), rgb(0.835, 0.859, 0.894), 0.5);
}

TWKGradient TWKGradient::chalkGradient()
{
    // Two stops give one even blend without an edge, about 0.92 at half height.
    return gradientWithBeginningColor(grey(0.843), grey(0.996));
}

TWKGradient TWKGradient::chalkGradientSelected()
{
    return gradientWithBeginningColor(grey(0.725), grey(0.859));
}

TWKGradient TWKGradient::chalkGradientPressed()
{
    return gradientWithBeginningColor(grey(0.576), grey(0.682));
}

TWKGradient TWKGradient::grayChalkGradient()
{
    return gradientWithBeginningColor(grey(0.563), grey(0.843));
}

TWKGradient TWKGradient::grayChalkGradientSelected()
{
    return gradientWithBeginningColor(grey(0.368), grey(0.769));
}

TWKGradient TWKGradient::grayChalkGradientPressed()
{
    // Begins with the same 0.368 as the selected form and differs only at the top, 0.569 against
    // 0.769.
    return gradientWithBeginningColor(grey(0.368), grey(0.569));
}

TWKGradient TWKGradient::iTunesSelectionGradient()
{
    return gradientWithBeginningColor(rgb(0.098, 0.337, 0.678), rgb(0.357, 0.573, 0.835));
}

TWKGradient TWKGradient::iTunesSelectionGradientInactive()
{
    return gradientWithBeginningColor(rgb(0.451, 0.525, 0.678), rgb(0.627, 0.682, 0.808));
}

TWKGradient TWKGradient::metalGradient()
{
    return gradientWithBeginningColor(rgb(0.541, 0.537, 0.537), rgb(0.863, 0.859, 0.859));
}
