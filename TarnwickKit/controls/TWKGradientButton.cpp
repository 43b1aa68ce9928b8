/*
 * Paints an image button in layers: the style's gradient, the frame line, the centred image and,
 * with keyboard focus, the ring on top. The setters only store a value and ask for a repaint;
 * paintEvent() reads the state afresh.
 */
#include "TWKGradientButton.h"

#include "TWKAccessibility.h"
#include "TWKButtonStyle.h"

#include <QPainter>

#include <cmath>

TWKGradientButton::TWKGradientButton(QWidget* parent)
    : QAbstractButton(parent), m_buttonStyle(TWKButtonStyle::Chalk)
{
}

void TWKGradientButton::setButtonStyle(int style)
{
    if (style == m_buttonStyle)
        return;
    m_buttonStyle = style;
    update();
}

void TWKGradientButton::setImage(const QImage& image)
{
    m_image = image;
    update();
}

QSize TWKGradientButton::sizeHint() const
{
    // The image plus two pixels on each side, with 10 x 10 as the least image size: 16 x 16 gives
    // 20 x 20, no image gives 14 x 14.
    return m_image.deviceIndependentSize().toSize().expandedTo(QSize(10, 10)) + QSize(4, 4);
}

void TWKGradientButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = rect();
    const auto face = isDown() ? TWKButtonStyle::selectedGradient(m_buttonStyle)
                               : TWKButtonStyle::normalGradient(m_buttonStyle);
    if (face)
        face->fillRect(painter, frame, true);

    const qreal frameGrey = m_buttonStyle == TWKButtonStyle::SunkenAqua ? 0.5 : 2.0 / 3.0;
    painter.setPen(QPen(QColor::fromRgbF(float(frameGrey), float(frameGrey), float(frameGrey)), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the one-pixel line on the outermost pixels instead of across the
    // widget's edge.
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));

    if (!m_image.isNull()) {
        const QSizeF size = m_image.deviceIndependentSize();
        // Rounded to whole pixels to keep the image sharp: 16 in 21 leaves 2.5, which becomes 3.
        const QPointF origin(std::round((frame.width() - size.width()) / 2),
                             std::round((frame.height() - size.height()) / 2));
        painter.drawImage(origin, m_image);
    }
    if (hasFocus())
        TWKAccessibility::drawFocusRing(painter, frame, this);
}
