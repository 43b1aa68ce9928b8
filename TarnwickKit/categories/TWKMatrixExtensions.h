#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

class QTableWidget;
class QTableWidgetItem;

// Lookups in a grid of cells. The grid is a QTableWidget whose items are the cells; a cell's
// position is its index counted row by row (row * columnCount + column). Points are in the
// coordinates of the table's viewport, origin top left.
namespace TWKMatrixExtensions {

// The first cell (row by row) whose text equals the string, ignoring case; nullptr if none.
QTableWidgetItem* cellWithStringValue(const QTableWidget* matrix, const QString& string);
int numberOfSelectedCells(const QTableWidget* matrix);
// Positions of the selected cells, ascending.
QList<int> selectedCellPositions(const QTableWidget* matrix);
// Position of the selected cell (the first when several are); -1 when none is.
int positionOfSelectedCell(const QTableWidget* matrix);
// Selects the cell at that position by its row and column; a position at or beyond the number
// of cells is ignored.
void selectCellAtPosition(QTableWidget* matrix, int position);
// -1 when the cell is not in this matrix.
int positionOfCell(const QTableWidget* matrix, const QTableWidgetItem* cell);
// Positions of those cells that are in the matrix, ascending.
QList<int> positionsOfCells(const QTableWidget* matrix, const QList<QTableWidgetItem*>& cells);
// The cell at that row and column; nullptr outside the cells (row and column then -1).
QTableWidgetItem* cellAtPoint(const QTableWidget* matrix, const QPoint& point, int* row = nullptr,
                              int* column = nullptr);
// An image of the viewport's size showing the given cells (others skipped) at their places with
// opacity 0.4, transparent elsewhere.
QImage dragImageForCells(QTableWidget* matrix, const QList<QTableWidgetItem*>& cells);

} // namespace TWKMatrixExtensions
