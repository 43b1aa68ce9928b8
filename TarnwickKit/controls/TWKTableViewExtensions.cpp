/*
 * Finds where a row lies in the viewport and paints chosen rows into a picture for dragging. The
 * index version turns rows into rectangles and passes them to the rectangle version, so both share
 * one coordinate system, the viewport's. The picture is as large as the viewport and each row
 * keeps its on-screen position in it.
 */
#include "TWKTableViewExtensions.h"

#include "TWKOutlineViewExtensions.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QTreeView>

namespace TWKTableViewExtensions {

QRect rectOfRow(const QAbstractItemView* view, int row)
{
    if (const auto* treeView = qobject_cast<const QTreeView*>(view))
        return TWKOutlineViewExtensions::rectOfRow(treeView, row);
    const auto* tableView = qobject_cast<const QTableView*>(view);
    const QAbstractItemModel* model = view->model();
    // The empty rectangle returned for an unknown row is skipped by the drawing loop.
    if (!tableView || !model || row < 0 || row >= model->rowCount(view->rootIndex()))
        return {};
    const int left = -tableView->horizontalHeader()->offset();
    // Scrolled by 50 with columns totalling 400 in a viewport of 300, the row starts at -50 and is
    // 400 wide. Columns narrower than the viewport still give a row reaching its right edge.
    const int width = qMax(tableView->horizontalHeader()->length(), view->viewport()->width() - left);
    return QRect(left, tableView->rowViewportPosition(row), width, tableView->rowHeight(row));
}

QImage dragImageForRowIndexes(QAbstractItemView* view, const QList<int>& rows)
{
    QList<QRect> rects;
    for (int row : rows)
        rects.append(rectOfRow(view, row));
    return dragImageForRowRects(view, rects, true);
}

QImage dragImageForRowRects(QAbstractItemView* view, const QList<QRect>& rowRects, bool translucent)
{
    QWidget* viewport = view->viewport();
    const qreal ratio = viewport->devicePixelRatioF();
    // At a ratio of 2, a viewport of 300 by 200 needs 600 by 400 pixels; drawing stays in logical
    // units.
    QImage image(viewport->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    for (const QRect& place : rowRects) {
        if (place.isEmpty())
            continue;
        if (translucent)
            painter.fillRect(place, QColor::fromRgbF(1, 1, 1, 0.4));
        // Only the part on screen can be rendered; it keeps its place.
        const QRect shown = place & viewport->rect();
        if (!shown.isEmpty()) {
            // The row is rendered to its own image first, so that the opacity applies to it as a
            // whole.
            QImage rowImage(shown.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            rowImage.setDevicePixelRatio(ratio);
            rowImage.fill(Qt::transparent);
            viewport->render(&rowImage, QPoint(), QRegion(shown),
                             QWidget::DrawWindowBackground | QWidget::DrawChildren);
            painter.setOpacity(translucent ? 0.4 : 1.0);
            painter.drawImage(shown.topLeft(), rowImage);
            painter.setOpacity(1.0);
        }
        painter.setPen(QColor::fromRgbF(0, 0, 0, 0.6));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline extends past the rectangle's right and bottom, so it is shrunk by 1
        // to stay inside the row.
        painter.drawRect(place.adjusted(0, 0, -1, -1));
    }
    return image;
}

} // namespace TWKTableViewExtensions
