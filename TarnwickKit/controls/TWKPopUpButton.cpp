/*
 * Paints a combo box as a rounded plate with a title and a pair of arrows, leaving selection and
 * menu to QComboBox. paintEvent drives the work: it derives the control size from the height, sets
 * the shared title font if there is none yet, fills and outlines the shape, then puts title and
 * arrows into the areas the two static frame functions give. Control size and displayed title are
 * recorded while painting, so their getters lag behind a change until the next paint.
 */
#include "TWKPopUpButton.h"

#include "TWKButtonStyle.h"
#include "TWKStringExtensions.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QColor grey(qreal value)
{
    return QColor::fromRgbF(float(value), float(value), float(value));
}

std::optional<QFont>& sharedTitleFont()
{
    static std::optional<QFont> font;
    return font;
}

// Two triangles in a 12 x 24 image, one pointing up in the top half and one pointing down in the
// bottom half, each inset 2 points across and 3 along; made once for the process.
const QImage& arrowImage()
{
    static const QImage image = [] {
        QImage arrows(12, 24, QImage::Format_ARGB32_Premultiplied);
        arrows.fill(Qt::transparent);
        QPainter painter(&arrows);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey(0.1));
        const QRectF up = QRectF(0, 0, 12, 12).adjusted(2, 3, -2, -3);
        const QRectF down = QRectF(0, 12, 12, 12).adjusted(2, 3, -2, -3);
        painter.drawPolygon(QPolygonF{QPointF(up.center().x(), up.top()), up.bottomRight(), up.bottomLeft()});
        painter.drawPolygon(
            QPolygonF{down.topLeft(), down.topRight(), QPointF(down.center().x(), down.bottom())});
        return arrows;
    }();
    return image;
}

// The corners follow the height: a shape 20 points high gets a radius of ceil(20 / 6) = 4 in the
// sunken aqua style, where 2 is the least, and 10 in the others, which makes the ends half
// circles.
QPainterPath shapeForStyle(int style, const QRectF& rect)
{
    QPainterPath path;
    if (style == TWKButtonStyle::SunkenAqua) {
        const qreal radius = std::max(2.0, std::ceil(rect.height() / 6));
        path.addRoundedRect(rect, radius, radius);
    } else {
        path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    }
    return path;
}

} // namespace

TWKPopUpButton::TWKPopUpButton(QWidget* parent) : QComboBox(parent), m_buttonStyle(TWKButtonStyle::Chalk) {}

void TWKPopUpButton::setButtonStyle(int style)
{
    if (style == m_buttonStyle)
        return;
    m_buttonStyle = style;
    update();
}

TWKControlSize TWKPopUpButton::controlSizeForHeight(qreal height)
{
    if (height < 20)
        return TWKControlSize::Mini;
    if (height == 20)
        return TWKControlSize::Small;
    return TWKControlSize::Regular;
}

// A 100 x 22 frame has an inner shape of 98 x 20, a left margin of ceil(13.3) = 14 and 24 for the
// arrows, so the title runs from x 15 to 75, where the arrows begin. The factors must match those
// in arrowAreaForFrame.
QRectF TWKPopUpButton::titleAreaForFrame(const QRectF& frame)
{
    const QRectF inner = frame.adjusted(1, 1, -1, -1);
    const qreal left = std::ceil(inner.height() / 1.5);
    const qreal arrows = std::ceil(inner.height() * 1.2);
    return QRectF(inner.x() + left, inner.y(), std::max(0.0, inner.width() - left - arrows), inner.height());
}

QRectF TWKPopUpButton::arrowAreaForFrame(const QRectF& frame)
{
    const QRectF inner = frame.adjusted(1, 1, -1, -1);
    const qreal left = std::ceil(inner.height() / 1.5);
    // In a narrow frame the arrows get what the margin leaves: at 32 x 22 that is min(24, 30 - 14)
    // = 16, and the title's width is 0.
    const qreal arrows = std::min(std::ceil(inner.height() * 1.2), std::max(0.0, inner.width() - left));
    return QRectF(inner.right() - arrows, inner.y(), arrows, inner.height());
}

QFont TWKPopUpButton::titleFont()
{
    return sharedTitleFont().value_or(QFont());
}

void TWKPopUpButton::paintEvent(QPaintEvent*)
{
    const QRectF frame = rect();
    m_controlSize = controlSizeForHeight(frame.height());
    if (!sharedTitleFont())
        sharedTitleFont() = TWKSystemFontForControlSize(m_controlSize);

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QRectF inner = frame.adjusted(1, 1, -1, -1);
    const QPainterPath shape = shapeForStyle(m_buttonStyle, inner);
    if (const auto face = TWKButtonStyle::normalGradient(m_buttonStyle))
        face->fillPath(painter, shape, true);
    painter.setPen(QPen(m_buttonStyle == TWKButtonStyle::SunkenAqua ? grey(0.5) : grey(2.0 / 3.0), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    // Cleared first, so that a button without a selected item reports no title from an earlier
    // paint.
    m_displayedTitle.clear();
    if (currentIndex() >= 0) {
        const QRectF titleArea = titleAreaForFrame(frame);
        const QFont font = titleFont();
        m_displayedTitle = currentText();
        if (QFontMetricsF(font).horizontalAdvance(m_displayedTitle) > titleArea.width())
            m_displayedTitle =
                TWKStringExtensions::stringByEllipsingToFitWidth(m_displayedTitle, titleArea.width(), font);
        painter.setFont(font);
        painter.setPen(grey(0.2));
        painter.drawText(titleArea, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                         m_displayedTitle);
    }

    const QRectF arrowArea = arrowAreaForFrame(frame);
    // A frame 4 points high or less leaves nothing here, as the shape and the arrows each lose 2.
    const qreal height = arrowArea.height() - 2;
    if (height <= 0)
        return;
    // Keeps the image's 12 to 24 proportions: in a 22-point frame the arrows are 18 high and 9
    // wide.
    const qreal width = 12.0 / 24.0 * height;
    painter.drawImage(QRectF(arrowArea.right() - 8 - width, arrowArea.y() + 1, width, height), arrowImage());
}
