#include "TWKCalendarCell.h"

#include "TWKImageExtensions.h"

#include <QPaintEvent>
#include <QPainter>

TWKCalendarCell::TWKCalendarCell(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

TWKCalendarCell::TextAttributes TWKCalendarCell::textAttributes() const
{
    TextAttributes attributes;
    attributes.font = font();
    attributes.color = palette().color(foregroundRole());
    attributes.shadowOffset = QPointF(1, -1);
    attributes.shadowBlurRadius = 1;
    attributes.shadowColor = QColor::fromRgbF(1, 1, 1, 1);
    return attributes;
}

void TWKCalendarCell::setText(const QString& text)
{
    if (text == m_text && text.isNull() == m_text.isNull())
        return;
    m_text = text;
    if (!text.isNull())
        QLabel::setText(text);
}

QString TWKCalendarCell::stateImageName() const
{
    if (m_isSelected)
        return QStringLiteral("calselectedcell");
    if (m_hasEntry)
        return QStringLiteral("calentrycell");
    return m_isCurrentMonth ? QStringLiteral("calplaincell") : QStringLiteral("caldeadcell");
}

QRect TWKCalendarCell::stateImageRect(const QRect& rect) const
{
    // Measured from the bottom, the selected picture sits one pixel higher and is one taller; the
    // entry picture one higher and two taller. The bottom edge thus rises by one, the top by two
    // or three.
    if (m_isSelected)
        return rect.adjusted(0, -2, 0, -1);
    if (m_hasEntry)
        return rect.adjusted(0, -3, 0, -1);
    return rect;
}

void TWKCalendarCell::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        const QImage picture = TWKImageExtensions::imageNamed(stateImageName());
        if (!picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(stateImageRect(rect()), picture);
        }
        // The shadow: the text once more in white, offset right and down (y upwards is up).
        const TextAttributes attributes = textAttributes();
        painter.setFont(attributes.font);
        painter.setPen(attributes.shadowColor);
        const QPointF offset(attributes.shadowOffset.x(), -attributes.shadowOffset.y());
        painter.drawText(QRectF(contentsRect()).translated(offset), int(alignment()), QLabel::text());
    }
    QLabel::paintEvent(event);
}
