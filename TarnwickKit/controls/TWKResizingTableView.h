#pragma once

#include "TWKTableView.h"

// A table for a handful of rows that fill it: rows stretch between 32 and 40 points to fit the
// visible height at every redraw (unless its superview lays it out), and the table says how
// tall it wants to be for its rows, at most 240 points until rows would drop below 32.
//
// Made in code it is a ready list: its rows are drawn by a TWKResizingTableCell, it has no grid,
// headers, frame or focus ring, the light blue list background, key events on and deletion on.
// One built from a window description gets none of that: the description sets what it wants.
// The last column always takes the remaining width.
class TWKResizingTableView : public TWKTableView
{
    Q_OBJECT
    Q_PROPERTY(
        bool superviewDeterminesLayout READ superviewDeterminesLayout WRITE setSuperviewDeterminesLayout)
    Q_PROPERTY(bool draggable READ isDraggable WRITE setDraggable)

public:
    explicit TWKResizingTableView(QWidget* parent = nullptr);
    // The form the window-description loader uses.
    struct FromDescription
    {
    };
    TWKResizingTableView(QWidget* parent, FromDescription);
    ~TWKResizingTableView() override;

    bool superviewDeterminesLayout() const { return m_superviewDeterminesLayout; }
    void setSuperviewDeterminesLayout(bool determines) { m_superviewDeterminesLayout = determines; }
    // Stored and reported only.
    bool isDraggable() const { return m_isDraggable; }
    void setDraggable(bool draggable) { m_isDraggable = draggable; }

    virtual int maxFrameHeight() const { return 240; }
    // Sets the row height for the number of rows and returns the height the view wants:
    // up to 6 rows, rows of 40 and 40 per row (40 when empty); more rows share maxFrameHeight,
    // rounded down, and below 32 the rows stay at 32 and the height grows 32 per row.
    int adjustedFrameHeightWithAdjustedRowHeight();
    // The row height a redraw gives for the visible height: visible height / rows rounded down,
    // within 32 and 40; 40 without rows.
    int rowHeightForVisibleHeight(int visibleHeight) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isDraggable = false;
    bool m_superviewDeterminesLayout = false;
};
