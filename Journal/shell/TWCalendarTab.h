#pragma once

#include "TWPanelTab.h"

#include <QRect>

#include <functional>

// The move tab of a panel: dragging it first detaches the panel from the window it is attached
// to (its resize tab then shows), then moves the panel with the mouse, sideways always, upwards
// only while the panel's top stays within the available area of its own screen. Under Wayland,
// where a program cannot place its windows, the move is handed to the compositor (without the
// top limit).
class TWCalendarTab : public TWPanelTab
{
    Q_OBJECT

public:
    explicit TWCalendarTab(QWidget* parent = nullptr);
    QList<QLineF> iconLines() const override;

    // The panel's new top-left corner: `frame` moved by `move`, except that the vertical part is
    // left out when it would put the top above `available`'s top (Qt's coordinates).
    static QPoint movedOrigin(const QRect& frame, const QPoint& move, const QRect& available);
    // The available area that limits a panel: its own screen's (tests inject another).
    using AvailableArea = std::function<QRect(const QWidget* panel)>;
    static void setAvailableAreaForTesting(AvailableArea area);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_lastGlobal;
    bool m_pressed = false;
};
