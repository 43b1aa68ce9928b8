/*
 * Translates between a table's items, row-by-row positions and viewport points. The -1 that
 * positionOfCell gives for a null item or one from another table is what positionsOfCells and
 * dragImageForCells use to skip cells. A position depends on the current column count, so it goes
 * stale when columns are added or removed. Slots without an item still take up positions, but give
 * nullptr as a cell.
 */
#include "TWKMatrixExtensions.h"

#include <QPainter>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <algorithm>

namespace TWKMatrixExtensions {

QTableWidgetItem* cellWithStringValue(const QTableWidget* matrix, const QString& string)
{
    for (int row = 0; row < matrix->rowCount(); ++row) {
        for (int column = 0; column < matrix->columnCount(); ++column) {
            QTableWidgetItem* cell = matrix->item(row, column);
            if (cell && cell->text().compare(string, Qt::CaseInsensitive) == 0)
                return cell;
        }
    }
    return nullptr;
}

int numberOfSelectedCells(const QTableWidget* matrix)
{
    return int(matrix->selectedItems().size());
}

QList<int> selectedCellPositions(const QTableWidget* matrix)
{
    return positionsOfCells(matrix, matrix->selectedItems());
}

int positionOfSelectedCell(const QTableWidget* matrix)
{
    const QList<int> positions = selectedCellPositions(matrix);
    return positions.isEmpty() ? -1 : positions.first();
}

void selectCellAtPosition(QTableWidget* matrix, int position)
{
    const int columns = matrix->columnCount();
    if (position < 0 || columns == 0 || position >= matrix->rowCount() * columns)
        return;
    // In a table of four columns, position 7 is row 7 / 4 = 1, column 7 % 4 = 3.
    matrix->setCurrentCell(position / columns, position % columns);
}

int positionOfCell(const QTableWidget* matrix, const QTableWidgetItem* cell)
{
    if (!cell || cell->tableWidget() != matrix)
        return -1;
    return cell->row() * matrix->columnCount() + cell->column();
}

QList<int> positionsOfCells(const QTableWidget* matrix, const QList<QTableWidgetItem*>& cells)
{
    QList<int> positions;
    for (const QTableWidgetItem* cell : cells) {
        const int position = positionOfCell(matrix, cell);
        if (position >= 0)
            positions.append(position);
    }
    std::sort(positions.begin(), positions.end());
    // std::unique drops only equal neighbours, so the sort has to come first.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

QTableWidgetItem* cellAtPoint(const QTableWidget* matrix, const QPoint& point, int* row, int* column)
{
    const int r = matrix->rowAt(point.y());
    const int c = matrix->columnAt(point.x());
    const bool inside = r >= 0 && c >= 0;
    if (row)
        *row = inside ? r : -1;
    if (column)
        *column = inside ? c : -1;
    // A slot without an item gives nullptr here although row and column have been set.
    return inside ? matrix->item(r, c) : nullptr;
}

QImage dragImageForCells(QTableWidget* matrix, const QList<QTableWidgetItem*>& cells)
{
    QWidget* viewport = matrix->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(0.4);
    for (QTableWidgetItem* cell : cells) {
        if (positionOfCell(matrix, cell) < 0)
            continue;
        const QRect frame = matrix->visualItemRect(cell);
        if (frame.isEmpty())
            continue;
        QImage cellImage(frame.size(), QImage::Format_ARGB32_Premultiplied);
        cellImage.fill(Qt::transparent);
        // The cell's region is rendered to the top left of an image of its own, which is then
        // placed at the frame; drawn as one picture, background and text together get the opacity
        // of 0.4 once.
        viewport->render(&cellImage, QPoint(), QRegion(frame));
        painter.drawImage(frame.topLeft(), cellImage);
    }
    painter.end();
    return image;
}

} // namespace TWKMatrixExtensions
