/*
 * Works out window frames and moves nothing itself: the caller applies the returned rectangle. The
 * amount returned with it is what undoes the change later, as frameCollapsingLibrary() does with
 * the expansion's shift. Right edges are x + width here, because QRect::right() is one less.
 */
#include "TWPaneGeometry.h"

#include <QtGlobal>

namespace TWPaneGeometry {

FrameChange frameMakingRoomForDrawer(const QRect& frame, Qt::Edge edge, int contentWidth,
                                     const QRect& screenArea, int minimumWidth)
{
    const int needed = contentWidth + drawerBorder;
    // Capping at the frame's own width keeps the amount from going negative when the frame is
    // already below the minimum.
    const int lowest = qMin(frame.width(), qMax(minimumWidth, 0));
    int overflow = 0;
    if (edge == Qt::RightEdge)
        overflow = frame.x() + frame.width() + needed - (screenArea.x() + screenArea.width());
    else
        overflow = screenArea.x() - (frame.x() - needed);
    if (overflow <= 0)
        return {frame, 0};
    // Frame at x 100, 800 wide, content 250, screen ending at 1000, minimum 700: the overflow is
    // 160 but only 100 is taken.
    const int taken = qMin(overflow, frame.width() - lowest);
    if (taken <= 0)
        return {frame, 0};
    QRect narrowed = frame;
    if (edge == Qt::RightEdge)
        narrowed.setWidth(frame.width() - taken);
    else
        narrowed.setLeft(frame.left() + taken);
    return {narrowed, taken};
}

FrameChange frameExpandingLibrary(const QRect& frame, int libraryWidth, const QRect& screenArea)
{
    QRect expanded = frame;
    expanded.setWidth(frame.width() + libraryWidth);
    const int overflow = expanded.x() + expanded.width() - (screenArea.x() + screenArea.width());
    if (overflow <= 0)
        return {expanded, 0};
    expanded.translate(-overflow, 0);
    return {expanded, overflow};
}

QRect frameCollapsingLibrary(const QRect& frame, int libraryWidth, int libraryShift, int minimumWidth)
{
    QRect collapsed = frame;
    collapsed.setWidth(qMax(frame.width() - libraryWidth, minimumWidth));
    collapsed.translate(libraryShift, 0);
    return collapsed;
}

} // namespace TWPaneGeometry
