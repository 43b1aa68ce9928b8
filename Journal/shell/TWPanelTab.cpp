/*
 * Paints a tab from two stored colours, one for the shape and one for the icon, and changes them
 * as the mouse moves and clicks. The mouse handlers only store a colour and ask for a repaint;
 * paintEvent() alone draws, with the lines a subclass gives in iconLines(). The rounded corners
 * come from appendArcFromPoint(), which continues the path from wherever it ends, so the order of
 * calls in tabShape() matters.
 */
#include "TWPanelTab.h"
#include "TWKAccessibility.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace TWPathUtil {

void appendArcFromPoint(QPainterPath& path, const QPointF& corner, const QPointF& towards, qreal radius)
{
    const QPointF start = path.currentPosition();
    const QPointF in = start - corner;
    const QPointF out = towards - corner;
    const qreal inLength = std::hypot(in.x(), in.y());
    const qreal outLength = std::hypot(out.x(), out.y());
    // The cross product is near zero when the three points lie on one line, where no circle
    // touches both lines and the divisions below would break down.
    const qreal cross = in.x() * out.y() - in.y() * out.x();
    if (radius <= 0 || inLength == 0 || outLength == 0 || std::abs(cross) < 1e-9) {
        path.lineTo(corner);
        return;
    }
    const QPointF inUnit = in / inLength;
    const QPointF outUnit = out / outLength;
    // Rounding can push the dot product just past 1 or -1, for which acos gives NaN.
    const qreal angle = std::acos(std::clamp(inUnit.x() * outUnit.x() + inUnit.y() * outUnit.y(), -1.0, 1.0));
    // The tangent points lie this far from the corner on both lines.
    const qreal distance = radius / std::tan(angle / 2);
    const QPointF first = corner + inUnit * distance;
    const QPointF second = corner + outUnit * distance;
    const QPointF bisector = (inUnit + outUnit) / std::hypot((inUnit + outUnit).x(), (inUnit + outUnit).y());
    // At a right angle with radius 12 the tangent points lie 12 from the corner and the centre
    // about 17 along the bisector.
    const QPointF centre = corner + bisector * (radius / std::sin(angle / 2));
    path.lineTo(first);
    // QPainterPath's angles run counter-clockwise with y up, so y is negated.
    const qreal startAngle = std::atan2(-(first.y() - centre.y()), first.x() - centre.x()) * 180 / M_PI;
    const qreal endAngle = std::atan2(-(second.y() - centre.y()), second.x() - centre.x()) * 180 / M_PI;
    // Both angles lie within -180 to 180, so their difference may go the long way round: from 170
    // to -170 is -340, which becomes 20.
    qreal sweep = endAngle - startAngle;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
}

} // namespace TWPathUtil

TWPanelTab::Colors TWPanelTab::greyColors()
{
    return {QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.75f), QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.9f),
            QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f), QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.9f)};
}

TWPanelTab::TWPanelTab(const Colors& colors, QWidget* parent) : QAbstractButton(parent), m_colors(colors)
{
    m_tabColor = colors.resting;
    m_iconColor = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.75f);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void TWPanelTab::setColors(const QColor& tab, const QColor& icon)
{
    m_tabColor = tab;
    m_iconColor = icon;
    update();
}

void TWPanelTab::setTabColor(const QColor& tab)
{
    m_tabColor = tab;
    update();
}

QPainterPath TWPanelTab::tabShape(const QRect& rect)
{
    const qreal left = rect.left();
    const qreal top = rect.top();
    const qreal right = rect.left() + rect.width();
    const qreal bottom = rect.top() + rect.height();
    const qreal midX = std::trunc(rect.left() + rect.width() / 2.0);
    const qreal midY = std::trunc(rect.top() + rect.height() / 2.0);
    QPainterPath path;
    path.moveTo(left, bottom);
    // For a 40 by 40 rectangle at the origin the outline runs from (0, 40) to (28, 40), curves to
    // (40, 28), goes up to (40, 12) and curves to (28, 0).
    TWPathUtil::appendArcFromPoint(path, {right, bottom}, {right, midY}, 12);
    TWPathUtil::appendArcFromPoint(path, {right, top}, {midX, top}, 12);
    path.lineTo(left, top);
    path.closeSubpath();
    return path;
}

void TWPanelTab::paintEvent(QPaintEvent* /*event*/)
{
    if (!drawsTab())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(tabShape(rect()), m_tabColor);
    const QPointF centre(std::trunc(width() / 2.0), std::trunc(height() / 2.0));
    QPen pen(m_iconColor, 2);
    pen.setCapStyle(iconCap());
    painter.setPen(pen);
    for (const QLineF& line : iconLines())
        painter.drawLine(line.translated(centre));
    if (hasFocus())
        TWKAccessibility::drawFocusRing(painter, rect(), this);
}

void TWPanelTab::enterEvent(QEnterEvent* /*event*/)
{
    setColors(m_colors.hover, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f));
}

void TWPanelTab::leaveEvent(QEvent* /*event*/)
{
    setColors(m_colors.resting, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.75f));
}

void TWPanelTab::mousePressEvent(QMouseEvent* event)
{
    // The colour is set before the base class handles the event; the base call is what keeps the
    // button's down state, and so clicked(), working.
    setTabColor(m_colors.pressed);
    QAbstractButton::mousePressEvent(event);
}

void TWPanelTab::mouseReleaseEvent(QMouseEvent* event)
{
    setTabColor(m_colors.released);
    QAbstractButton::mouseReleaseEvent(event);
}
