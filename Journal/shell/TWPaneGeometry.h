#pragma once

#include <QRect>

// The window geometry of the main window's panes, as plain functions of rectangles: the room a
// drawer needs on the screen and the window's frame when the library pane comes and goes.
// Rectangles are frames in the desktop's coordinates (origin top left, right edge = x + width);
// the screen area is the available area of the window's screen, wherever that screen lies.
namespace TWPaneGeometry {

// The room beyond the window's edge that a drawer takes: its content width and its border.
inline constexpr int drawerBorder = 10;

struct FrameChange
{
    QRect frame;
    // The points taken off (a drawer) or the points moved left (the library's shift).
    int amount = 0;
};

// A drawer of `contentWidth` about to open on `edge` of a window whose outer edge on that side is
// `frame`'s (drawers already open there included): when it would not fit in `screenArea`, the
// frame is narrowed by the overflow on that edge (the other edge stays), never below
// `minimumWidth`; `amount` is the width actually taken off. A drawer that fits changes nothing.
FrameChange frameMakingRoomForDrawer(const QRect& frame, Qt::Edge edge, int contentWidth,
                                     const QRect& screenArea, int minimumWidth);

// The frame widened by the library pane's width; moved left by the overflow when it would pass
// the right edge of the screen area (`amount`: that overflow, else 0).
FrameChange frameExpandingLibrary(const QRect& frame, int libraryWidth, const QRect& screenArea);

// The frame narrowed by the library pane's width (not below `minimumWidth`) and moved right by
// the shift of the last expansion.
QRect frameCollapsingLibrary(const QRect& frame, int libraryWidth, int libraryShift, int minimumWidth);

} // namespace TWPaneGeometry
