#pragma once

#include "TWPanelTab.h"

#include <functional>

// The resize tab of a detached panel: dragging it moves the panel's bottom-right corner with the
// mouse while the top-left corner stays, never below the panel's minimum size. It shows only while
// its panel floats free (has no parent window). Under Wayland, where a program cannot size its
// windows itself, the drag is handed to the compositor.
class TWResizeTab : public TWPanelTab
{
    Q_OBJECT

public:
    explicit TWResizeTab(QWidget* parent = nullptr);
    QList<QLineF> iconLines() const override;
    Qt::PenCapStyle iconCap() const override { return Qt::RoundCap; }

    // The panel's frame for the mouse at `globalNow`, pressed at `globalPressed` on a panel of
    // frame `pressedFrame` (Qt's coordinates): the size grows by the mouse's move, the top-left
    // corner stays, and the size stays at least `minimum`.
    static QRect resizedFrame(const QRect& pressedFrame, const QPoint& globalPressed, const QPoint& globalNow,
                              const QSize& minimum);

protected:
    bool drawsTab() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressedAt;
    QRect m_pressedFrame;
    bool m_pressed = false;
};
