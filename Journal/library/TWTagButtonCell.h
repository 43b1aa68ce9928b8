#pragma once

#include <QImage>
#include <QRect>

class QPainter;

// How a tag button looks and which state a click gives it. The picture of the state (the image
// when off, the alternate image when on, the mixed-state image when mixed) is drawn into the frame
// inset by 4 points, with no bezel; while the pointer is inside, a light grey rounded outline
// (the frame inset by 2 points, corners of 4) lies under it.
class TWTagButtonCell
{
public:
    enum State
    {
        MixedState = -1,
        OffState = 0,
        OnState = 1
    };

    int state() const { return m_state; }
    // Mixed is taken only while the cell allows it; a value outside the three is on.
    void setState(int state);
    bool allowsMixedState() const { return m_allowsMixedState; }
    void setAllowsMixedState(bool allows);

    // The state a plain click gives: on, off, mixed and on again with the mixed state, else off
    // and on in turn.
    int nextState() const;

    QImage image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }
    QImage alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage& image) { m_alternateImage = image; }
    QImage mixedStateImage() const { return m_mixedStateImage; }
    void setMixedStateImage(const QImage& image) { m_mixedStateImage = image; }
    // The picture drawn for the current state.
    QImage imageForState() const;

    bool mouseInside() const { return m_mouseInside; }
    void setMouseInside(bool inside) { m_mouseInside = inside; }

    void drawWithFrame(QPainter& painter, const QRect& frame) const;
    void drawInteriorWithFrame(QPainter& painter, const QRect& frame) const;

private:
    int m_state = OffState;
    bool m_allowsMixedState = true;
    bool m_mouseInside = false;
    QImage m_image;
    QImage m_alternateImage;
    QImage m_mixedStateImage;
};
