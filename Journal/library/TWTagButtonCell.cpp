/*
 * Keeps the state of one tag button within the values it allows, works out the state after a click
 * and paints the result. The state alone picks the picture and the hover flag alone decides on the
 * outline; nothing here asks for a repaint, so the owning widget must do that after a change.
 */
#include "TWTagButtonCell.h"

#include <QPainter>
#include <QPainterPath>

void TWTagButtonCell::setState(int state)
{
    if (state == MixedState && !m_allowsMixedState)
        state = OnState;
    m_state = (state == MixedState || state == OffState) ? state : OnState;
}

void TWTagButtonCell::setAllowsMixedState(bool allows)
{
    m_allowsMixedState = allows;
    // Keeps the rule that a cell which does not allow the mixed state is never in it; nextState()
    // relies on that for its plain on and off turn.
    if (!allows && m_state == MixedState)
        m_state = OnState;
}

int TWTagButtonCell::nextState() const
{
    if (!m_allowsMixedState)
        return m_state == OnState ? OffState : OnState;
    switch (m_state) {
    case OnState:
        return OffState;
    case OffState:
        return MixedState;
    default:
        return OnState;
    }
}

QImage TWTagButtonCell::imageForState() const
{
    switch (m_state) {
    case MixedState:
        return m_mixedStateImage;
    case OffState:
        return m_image;
    default:
        return m_alternateImage;
    }
}

void TWTagButtonCell::drawWithFrame(QPainter& painter, const QRect& frame) const
{
    drawInteriorWithFrame(painter, frame);
}

void TWTagButtonCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_mouseInside) {
        QPainterPath outline;
        // The half point centres the 1 point pen on a pixel row, so the line covers the band from
        // 2 to 3 points inside the frame.
        outline.addRoundedRect(QRectF(frame).adjusted(2.5, 2.5, -2.5, -2.5), 4.0, 4.0);
        painter.setPen(QPen(QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
    const QImage picture = imageForState();
    const QRectF target = QRectF(frame).adjusted(4.0, 4.0, -4.0, -4.0);
    // A frame of 8 points or less leaves no room after the inset, as with a new button that has no
    // size yet. A 22 point frame leaves 14 by 14.
    if (!picture.isNull() && target.isValid()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        painter.drawImage(target, picture, QRectF(picture.rect()));
    }
    painter.restore();
}
