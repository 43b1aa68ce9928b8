/*
 * Shows a list of rows and puts what the user does with them to a delegate: deleting, moving the
 * selection, dragging out and dropping in. Drag events go through answerDrag, which turns the
 * pointer's position into a row boundary, asks the delegate and keeps the boundary in m_dropRow,
 * or -1 when refused. paintEvent draws the drop line from that field, so it changes through
 * setDropRow, which also asks for a repaint. A press stores its row in m_pressedRow for startDrag
 * to read later.
 */
#include "DropBoxTableView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

DropBoxTableView::DropBoxTableView(QWidget* parent) : QTableView(parent)
{
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // No click or key opens an editor; a rename has to be started by a call to edit().
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
    setTextElideMode(Qt::ElideMiddle);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setAcceptDrops(true);
    // Drag events reach the viewport, not the frame around it, so it must accept drops too.
    viewport()->setAcceptDrops(true);
}

void DropBoxTableView::setAcceptsDrops(bool accepts)
{
    m_acceptsDrops = accepts;
    // Clears the line of a drag that is over the list at this moment; the next move event shows it
    // again if the drag is still taken.
    setDropRow(-1);
}

int DropBoxTableView::selectedRow() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

int DropBoxTableView::dropRowAt(const QPoint& position) const
{
    const int count = model() ? model()->rowCount() : 0;
    const int row = rowAt(position.y());
    // rowAt finds no row in the empty space below the last one, so a drop there goes to the end.
    if (row < 0)
        return position.y() < 0 ? 0 : count;
    // The upper half of a row drops above it, the lower half below it.
    const int middle = rowViewportPosition(row) + rowHeight(row) / 2;
    // A row 3 that starts at y 60 and is 20 high has its middle at 70: y 65 gives boundary 3, y 70
    // gives boundary 4.
    return position.y() < middle ? row : row + 1;
}

void DropBoxTableView::keyPressEvent(QKeyEvent* event)
{
    // While a cell is being edited these keys belong to the text, so they must not reach
    // deleteAction.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && state() != EditingState) {
        if (DropBoxTableViewDelegate* delegate = m_delegate)
            delegate->deleteAction();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags DropBoxTableView::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
    // Only the user's clicks and keys are put to the delegate; the program selects as it likes.
    if (!event || flags == QItemSelectionModel::NoUpdate || (index.isValid() && index.row() == selectedRow()))
        return flags;
    // With row 2 selected, a click on row 2 has already returned above; a click on row 4 gets here
    // and is asked about.
    DropBoxTableViewDelegate* delegate = m_delegate;
    if (delegate && !delegate->selectionShouldChangeInTableView(const_cast<DropBoxTableView*>(this))) {
        QApplication::beep();
        return QItemSelectionModel::NoUpdate;
    }
    return flags;
}

void DropBoxTableView::mousePressEvent(QMouseEvent* event)
{
    // Stays until the next press; -1 when the press hit no row, which sends startDrag to the
    // selection instead.
    m_pressedRow = rowAt(event->position().toPoint().y());
    QTableView::mousePressEvent(event);
}

void DropBoxTableView::startDrag(Qt::DropActions)
{
    DropBoxTableViewDelegate* delegate = m_delegate;
    if (!delegate)
        return;
    // The row the drag started on, also when the selection could not move to it.
    QList<int> rows;
    if (m_pressedRow >= 0) {
        rows.append(m_pressedRow);
    } else if (selectionModel()) {
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows.append(index.row());
    }
    if (rows.isEmpty())
        return;
    QMimeData* data = delegate->tableViewWriteRows(this, rows);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag owns the data from here on.
    drag->setMimeData(data);
    const QModelIndex icon = model()->index(rows.constLast(), 0);
    const QVariant decoration = icon.data(Qt::DecorationRole);
    if (decoration.canConvert<QIcon>())
        drag->setPixmap(decoration.value<QIcon>().pixmap(32, 32));
    // Only copying is offered, so a target cannot turn the drag into a move that takes rows out of
    // the list.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Both outcomes set the drop line and the event's answer together, so the line shows only where a
// drop would be taken.
bool DropBoxTableView::answerDrag(QDropEvent* event)
{
    DropBoxTableViewDelegate* delegate = m_delegate;
    const int row = dropRowAt(event->position().toPoint());
    const bool fromThisList = event->source() == this || event->source() == viewport();
    if (!m_acceptsDrops || !delegate ||
        !delegate->tableViewValidateDrop(this, event->mimeData(), fromThisList, row)) {
        setDropRow(-1);
        event->ignore();
        return false;
    }
    setDropRow(row);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void DropBoxTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag may come in over a row where it is refused and move on to where it is taken.
    if (!answerDrag(event) && m_acceptsDrops && m_delegate) {
        // Qt sends no move events after an ignored enter event. The line stays hidden, as
        // answerDrag has set the boundary to -1.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void DropBoxTableView::dragMoveEvent(QDragMoveEvent* event)
{
    answerDrag(event);
}

void DropBoxTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropRow(-1);
    event->accept();
}

void DropBoxTableView::dropEvent(QDropEvent* event)
{
    const int row = dropRowAt(event->position().toPoint());
    const bool taken = answerDrag(event);
    // The drag is over whatever the delegate says next, so the line goes before it is asked to
    // take the drop.
    setDropRow(-1);
    DropBoxTableViewDelegate* delegate = m_delegate;
    if (!taken || !delegate || !delegate->tableViewAcceptDrop(this, event->mimeData(), row)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropBoxTableView::setDropRow(int row)
{
    // Move events come in quick succession; repainting only when the boundary changes spares the
    // viewport.
    if (m_dropRow == row)
        return;
    m_dropRow = row;
    viewport()->update();
}

void DropBoxTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_dropRow < 0)
        return;
    const int count = model() ? model()->rowCount() : 0;
    // With three rows, boundary 1 is the top of row 1 and boundary 3 the bottom of row 2; an empty
    // list gets its line at 0.
    int y = 0;
    if (m_dropRow < count)
        y = rowViewportPosition(m_dropRow);
    else if (count > 0)
        y = rowViewportPosition(count - 1) + rowHeight(count - 1);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}
