#pragma once

#include "TWKControlSize.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QWidget;

// One segment of a segmented control: its place in the bar (first, middle or last), its button
// style, whether it is selected, pressed, detached or draws the sunken shadow band, and its
// label and image. The control lays the cells out and has each draw itself in its frame.
class TWKSegmentCell
{
public:
    // Segment types; a fresh cell holds 0 until its control sets one.
    enum : int
    {
        FirstSegment = 100,
        MiddleSegment = 101,
        LastSegment = 102
    };

    // An empty cell of `style`, its control size taken from `frameSize`.
    TWKSegmentCell(const QSizeF& frameSize, int segmentStyle);

    int segmentType() const { return m_segmentType; }
    void setSegmentType(int type) { m_segmentType = type; }
    int segmentStyle() const { return m_segmentStyle; }
    void setSegmentStyle(int style) { m_segmentStyle = style; }
    // The segment's content is shown in a window of its own; its title is drawn faded.
    bool detached() const { return m_detached; }
    void setDetached(bool detached) { m_detached = detached; }
    bool drawsShadow() const { return m_drawsShadow; }
    void setDrawsShadow(bool draws) { m_drawsShadow = draws; }

    QString stringValue() const { return m_stringValue; }
    void setStringValue(const QString& value) { m_stringValue = value; }
    QImage image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }
    // On: the selected segment.
    bool state() const { return m_state; }
    void setState(bool on) { m_state = on; }
    // Pressed while the mouse is down on it.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    // Mini below 21 points high, small at 21, regular above; set at creation and before every
    // drawing from the frame's height.
    TWKControlSize controlSize() const { return m_controlSize; }
    static TWKControlSize controlSizeForHeight(qreal height);

    // The title is the system font of the control size, in black: at half opacity when detached,
    // at 0.8 when not selected, opaque when selected.
    QFont titleFont() const;
    QColor titleColor() const;

    // The outline filled with the face, and the band behind it drawn when the cell draws its
    // shadow; both empty where there is none (a segment of no type; a plate end has no band).
    QPainterPath outlinePath(const QRectF& frame) const;
    QPainterPath shadowPath(const QRectF& frame) const;

    // Draws the segment in `frame` of `controlView`.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QWidget* controlView);

private:
    void adjustControlSizeForFrameSize(const QSizeF& size);

    int m_segmentType = 0;
    int m_segmentStyle;
    bool m_detached = false;
    bool m_drawsShadow = false;
    QString m_stringValue;
    QImage m_image;
    bool m_state = false;
    bool m_highlighted = false;
    TWKControlSize m_controlSize = TWKControlSize::Regular;
};
