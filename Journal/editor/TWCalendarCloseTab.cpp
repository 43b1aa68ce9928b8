/*
 * Paints a rounded tab with a cross, in darker grey and white while it is held down; the click
 * itself comes from QAbstractButton.
 */
#include "TWCalendarCloseTab.h"

#include <QPainter>

TWCalendarCloseTab::TWCalendarCloseTab(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Close"));
    setFocusPolicy(Qt::NoFocus);
}

void TWCalendarCloseTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the outline inside the widget: 18 by 18 gives a tab of 17 by 17.
    const QRectF tab = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor(120, 120, 120));
    painter.setBrush(isDown() ? QColor(150, 150, 150) : QColor(200, 200, 200));
    painter.drawRoundedRect(tab, 4, 4);
    painter.setPen(QPen(isDown() ? Qt::white : QColor(70, 70, 70), 1.6, Qt::SolidLine, Qt::RoundCap));
    const QRectF cross =
        tab.adjusted(tab.width() * 0.3, tab.height() * 0.3, -tab.width() * 0.3, -tab.height() * 0.3);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}
