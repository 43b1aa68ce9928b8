/*
 * Turns one segment's flags and frame into paint. The type and style choose the paths, the pressed
 * and selected flags choose the gradient, and drawInteriorWithFrame() lays band, face, border,
 * title and image over one another in that order. The control size is derived from the frame's
 * height and picks the title font, so drawing refreshes it before asking for the font. The paths
 * depend on nothing but the frame, type and style, and cells whose frames touch get outlines that
 * meet on a shared border line.
 */
#include "TWKSegmentCell.h"

#include "PlWindowStyle.h"
#include "TWKBezierAdditions.h"
#include "TWKButtonStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

QColor grey(qreal value, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(value), float(value), float(value), float(alpha));
}

} // namespace

TWKSegmentCell::TWKSegmentCell(const QSizeF& frameSize, int segmentStyle) : m_segmentStyle(segmentStyle)
{
    adjustControlSizeForFrameSize(frameSize);
}

TWKControlSize TWKSegmentCell::controlSizeForHeight(qreal height)
{
    // The test for 21 is exact and heights can be fractional: 20.5 gives Mini, 21 gives Small and
    // 21.5 gives Regular.
    if (height < 21)
        return TWKControlSize::Mini;
    if (height == 21)
        return TWKControlSize::Small;
    return TWKControlSize::Regular;
}

void TWKSegmentCell::adjustControlSizeForFrameSize(const QSizeF& size)
{
    m_controlSize = controlSizeForHeight(size.height());
}

QFont TWKSegmentCell::titleFont() const
{
    return TWKSystemFontForControlSize(m_controlSize);
}

QColor TWKSegmentCell::titleColor() const
{
    // Detached is tested before the selection, so a selected segment that has been torn off is
    // faded too.
    if (m_detached)
        return grey(0.0, 0.5);
    if (!m_state)
        return grey(0.0, 0.8);
    return grey(0.0);
}

QPainterPath TWKSegmentCell::outlinePath(const QRectF& frame) const
{
    const bool rounded = m_segmentStyle == TWKButtonStyle::SunkenAqua;
    switch (m_segmentType) {
    case FirstSegment: {
        // Three sides move in by one point while the inner edge stays on the frame's edge. A 60 by
        // 23 frame at x = 0 gives x from 1 to 60 and a height of 21, so the rounded radius is
        // ceil(21 / 6) = 4.
        QRectF rect = frame.adjusted(1, 1, -1, -1);
        rect.setWidth(rect.width() + 1);
        if (rounded)
            return TWKBezierAdditions::bezierPathWithRoundedRectOnEdge(
                TWKBezierAdditions::MinXEdge, rect, std::max(2.0, std::ceil(rect.height() / 6)));
        return TWKBezierAdditions::bezierPathWithPlateOnEdge(TWKBezierAdditions::MinXEdge, rect);
    }
    case MiddleSegment: {
        QPainterPath path;
        path.addRect(frame.adjusted(0, 1, 0, -1));
        return path;
    }
    case LastSegment: {
        QRectF rect = frame.adjusted(1, 1, -1, -1);
        rect.setWidth(rect.width() + 1);
        // The shift makes this the mirror of the first segment: a 60 point wide frame at x = 0
        // gives x from 0 to 59, flush on the left and one point in on the right.
        rect.translate(-1, 0);
        if (rounded)
            return TWKBezierAdditions::bezierPathWithRoundedRectOnEdge(TWKBezierAdditions::MaxXEdge, rect,
                                                                       std::ceil(rect.height() / 6));
        return TWKBezierAdditions::bezierPathWithPlateOnEdge(TWKBezierAdditions::MaxXEdge, rect);
    }
    default:
        return {};
    }
}

QPainterPath TWKSegmentCell::shadowPath(const QRectF& frame) const
{
    const bool rounded = m_segmentStyle == TWKButtonStyle::SunkenAqua;
    // The outline's radius (from the outline's height, one point less than the frame's at
    // each edge).
    const qreal outlineHeight = frame.height() - 2;
    switch (m_segmentType) {
    case FirstSegment:
        if (!rounded)
            return {};
        // The band fills the whole frame, so it reaches one point past the face above, below and
        // at the outer end. For a frame 20 high the radius is ceil(18 / 6) = 3, like the
        // outline's; the frame's own height would give 4.
        return TWKBezierAdditions::bezierPathWithRoundedRectOnEdge(
            TWKBezierAdditions::MinXEdge, frame, std::max(2.0, std::ceil(outlineHeight / 6)));
    case MiddleSegment: {
        QPainterPath path;
        path.addRect(frame);
        return path;
    }
    case LastSegment:
        if (!rounded)
            return {};
        return TWKBezierAdditions::bezierPathWithRoundedRectOnEdge(TWKBezierAdditions::MaxXEdge, frame,
                                                                   std::ceil(outlineHeight / 6));
    default:
        return {};
    }
}

void TWKSegmentCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QWidget* controlView)
{
    adjustControlSizeForFrameSize(frame.size());
    // Pressed wins over selected, so a press on the selected segment still shows.
    const auto face = m_highlighted ? TWKButtonStyle::pressedGradient(m_segmentStyle)
                      : m_state     ? TWKButtonStyle::selectedGradient(m_segmentStyle)
                                    : TWKButtonStyle::normalGradient(m_segmentStyle);
    const QPainterPath outline = outlinePath(frame);
    const QPainterPath shadow = shadowPath(frame);

    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    if (m_drawsShadow && !shadow.isEmpty()) {
        // The band runs the other way round from the face: its dark end at the top. The shapes
        // are the same upside down, so the painter is mirrored about the band's middle.
        painter.save();
        const qreal middle = shadow.boundingRect().center().y();
        // A point at y lands at 2 * middle - y: for a band from 0 to 22 the middle is 11, so 0
        // goes to 22 and 22 to 0. The inner save and restore keep the face and title from being
        // flipped as well.
        painter.translate(0, 2 * middle);
        painter.scale(1, -1);
        TWKGradient::metalGradient().fillPath(painter, shadow, false);
        painter.restore();
    }
    if (face && !outline.isEmpty())
        face->fillPath(painter, outline, true);
    if (!outline.isEmpty()) {
        // Without a view the border takes the lighter grey of a plain window.
        const bool textured = controlView && PlWindowStyle::hasTexturedBackground(controlView);
        painter.setPen(QPen(textured ? grey(0.5) : grey(2.0 / 3), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }

    if (!m_stringValue.isEmpty()) {
        const QFont font = titleFont();
        const QFontMetricsF metrics(font);
        const qreal x = std::floor(frame.width() * 0.5 - metrics.horizontalAdvance(m_stringValue) * 0.5);
        // Centring in a height two points smaller puts the title about a point above the middle.
        // drawText() wants the baseline, so the ascent is added: height 22, ascent 12 and descent
        // 3 give floor(10 - 7.5) = 2 and a baseline at 14.
        const qreal y = std::floor((frame.height() - 2) * 0.5 - (metrics.ascent() + metrics.descent()) * 0.5);
        painter.setFont(font);
        painter.setPen(titleColor());
        painter.drawText(QPointF(frame.x() + x, frame.y() + y + metrics.ascent()), m_stringValue);
    }
    if (!m_image.isNull()) {
        // Measured in points, not pixels: a 32 pixel image with a device pixel ratio of 2 takes up
        // 16.
        const QSizeF size = m_image.deviceIndependentSize();
        const QRectF imageRect(frame.x() + std::floor((frame.width() - size.width()) / 2),
                               frame.y() + std::floor((frame.height() - size.height()) / 2), size.width(),
                               size.height());
        // Set after the title is drawn, so it fades the image alone; the final restore undoes it.
        painter.setOpacity(0.7);
        painter.drawImage(imageRect, m_image);
    }
    painter.restore();
}
