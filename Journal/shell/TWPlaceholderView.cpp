/*
 * Draws a dashed, rounded outline just inside the widget's edges and, when a title is set, the
 * text in the middle third of that outline. frameRect and titleRect are pure functions of the
 * bounds, and titleRect builds on frameRect, so frame and text keep their relation at any size.
 * paintEvent recomputes both from the current rect() on each paint; setTitle only stores the text
 * and asks for a repaint.
 */
#include "TWPlaceholderView.h"

#include "TWPanelTab.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <cmath>

TWPlaceholderView::TWPlaceholderView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TWPlaceholderView::setTitle(const QString& title)
{
    m_title = title;
    update();
}

QRectF TWPlaceholderView::frameRect(const QRectF& bounds)
{
    return bounds.adjusted(9, 9, -9, -9);
}

QRectF TWPlaceholderView::titleRect(const QRectF& bounds)
{
    // Bounds of 218 by 318 at the origin give a frame of 200 by 300 at (9, 9), so the title gets
    // 192 by 100 at (13, 109).
    const QRectF frame = frameRect(bounds);
    const qreal third = frame.height() / 3;
    return frame.adjusted(4, third, -4, -third);
}

void TWPlaceholderView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = frameRect(rect());
    const qreal left = std::trunc(r.left());
    const qreal top = std::trunc(r.top());
    const qreal right = std::trunc(r.right() + 1);
    const qreal bottom = std::trunc(r.bottom() + 1);
    const qreal midX = std::trunc(r.center().x());
    const qreal midY = std::trunc(r.center().y());
    QPainterPath outline;
    outline.moveTo(midX, bottom);
    TWPathUtil::appendArcFromPoint(outline, {right, bottom}, {right, midY}, 15);
    TWPathUtil::appendArcFromPoint(outline, {right, top}, {midX, top}, 15);
    TWPathUtil::appendArcFromPoint(outline, {left, top}, {left, midY}, 15);
    TWPathUtil::appendArcFromPoint(outline, {r.left(), r.top() + r.height()}, {midX, bottom}, 15);
    outline.closeSubpath();
    QPen pen(color(), 3);
    // Dividing by the width of 3 makes the dashes 15 pixels and the gaps 4; a change of pen width
    // must change both divisors.
    pen.setDashPattern({15.0 / 3, 4.0 / 3}); // the pattern is in units of the pen's width
    pen.setDashOffset(0);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawPath(outline);
    if (m_title.isEmpty())
        return;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(color());
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    painter.drawText(titleRect(rect()), m_title, option);
}
