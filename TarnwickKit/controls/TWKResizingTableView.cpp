/*
 * Fits row heights to a short list in two ways. A superview can call
 * adjustedFrameHeightWithAdjustedRowHeight, which sets the row height and returns the height to
 * give the view; otherwise paintEvent sets it from the visible height at every redraw.
 */
#include "TWKResizingTableView.h"

#include "TWKColorExtensions.h"
#include "TWKResizingTableCell.h"

#include <QHeaderView>

#include <algorithm>

TWKResizingTableView::TWKResizingTableView(QWidget* parent, FromDescription) : TWKTableView(parent)
{
    horizontalHeader()->setStretchLastSection(true);
}

TWKResizingTableView::TWKResizingTableView(QWidget* parent) : TWKResizingTableView(parent, FromDescription{})
{
    // The view does not take ownership of a delegate; the parent argument is what deletes it.
    setItemDelegate(new TWKResizingTableCell(this));
    setShowGrid(false);
    horizontalHeader()->hide();
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, TWKColorExtensions::mailBlueBackgroundColor());
    setPalette(colors);
    setAcceptsKeyEvents(true);
    setDeletable(true);
}

TWKResizingTableView::~TWKResizingTableView() = default;

int TWKResizingTableView::adjustedFrameHeightWithAdjustedRowHeight()
{
    const int rows = numberOfRows();
    if (rows <= 6) {
        setRowHeight(40);
        return rows == 0 ? 40 : rows * 40;
    }
    // With the default maximum, 7 rows get 240 / 7 = 34 and the result stays 240; 8 rows would get
    // 30, so they are held at 32 and the result is 256.
    int frameHeight = maxFrameHeight();
    int height = frameHeight / rows;
    if (height < 32) {
        height = 32;
        frameHeight = rows * 32;
    }
    setRowHeight(height);
    return frameHeight;
}

int TWKResizingTableView::rowHeightForVisibleHeight(int visibleHeight) const
{
    const int rows = numberOfRows();
    return rows == 0 ? 40 : std::clamp(visibleHeight / rows, 32, 40);
}

void TWKResizingTableView::paintEvent(QPaintEvent* event)
{
    if (!m_superviewDeterminesLayout) {
        // Painting again settles: with the same viewport height and row count the next pass
        // computes the same value and requests no further update.
        const int before = rowHeight();
        setRowHeight(rowHeightForVisibleHeight(viewport()->height()));
        // A new row height moves every row: the rest of the list follows in the next pass (this
        // one can only draw inside the region it was asked for).
        if (rowHeight() != before)
            viewport()->update();
    }
    TWKTableView::paintEvent(event);
}
