/*
 * Stands in for detached content with a single painted panel. The title is kept in m_title;
 * textForTitle puts it into the sentence, and paintEvent draws that in white, starting a third of
 * the way down the panel.
 */
#include "TWKPlaceholderView.h"

#include "PlWindowStyle.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

TWKPlaceholderView::TWKPlaceholderView(QWidget* parent) : TWKPlaceholderView(QString(), parent) {}

TWKPlaceholderView::TWKPlaceholderView(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(title.isNull() ? QStringLiteral("untitled") : title)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QString TWKPlaceholderView::textForTitle(const QString& title)
{
    return QStringLiteral("The content of %1\nhas been detached").arg(title);
}

void TWKPlaceholderView::paintEvent(QPaintEvent* event)
{
    const QRectF dirty(event->rect());
    const bool textured = PlWindowStyle::hasTexturedBackground(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A textured window keeps its own background behind the translucent panel, which then gets a
    // white outline below to set it off; elsewhere the ground is painted white.
    if (!textured)
        painter.fillRect(dirty, Qt::white);
    const QRectF panel = dirty.adjusted(9, 9, -9, -9);
    const qreal third = panel.height() / 3;
    const QRectF textRect = panel.adjusted(4, third, -4, -third);
    QPainterPath path;
    path.addRoundedRect(panel, 15, 15);
    painter.fillPath(path, QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.6f));
    if (textured)
        painter.strokePath(path, QPen(Qt::white, 1));
    // The constructors replace a null title, but setTitle stores one as it is; the panel then
    // stays without a sentence.
    if (m_title.isNull())
        return;
    QFont font = this->font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, textForTitle(m_title));
}
