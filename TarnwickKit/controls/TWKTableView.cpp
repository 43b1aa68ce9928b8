/*
 * Puts the delegate's consent in front of the selection changes that Qt's table view makes for the
 * user. Mouse handlers ask through mayChangeSelectionTo before calling the base class; keys are
 * asked about in selectionCommand, which the base class calls while it handles them.
 * m_selectionOrigin is set around each base call, so nested calls and the delegate can tell a
 * click from a key or from code. A refusal leaves a flag behind: m_swallowRelease drops the rest
 * of a mouse gesture, m_keySelectionRefused makes keyPressEvent put the current cell back.
 */
#include "TWKTableView.h"

#include "PlLog.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

void TWKTableViewDataSource::tableViewDeleteSelectedRows(TWKTableView*, const QList<int>&)
{
    PlLog::log(TWKTableView::missingDeleteMethodWarning());
}

TWKTableView::TWKTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows have no header of their own, and all of them one height.
    verticalHeader()->hide();
    // Lets setRowHeight go down to one pixel, below the minimum the header would otherwise take
    // from its font.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

TWKTableView::~TWKTableView() = default;

QString TWKTableView::missingDeleteMethodWarning()
{
    return QStringLiteral("*** Warning ***\nIncomplete implementation of TWKTableView data source\n"
                          " Data Source method -[NSObject(TWKTableViewDataSource) "
                          "tableView:deleteSelectedRows:] not implemented.");
}

void TWKTableView::setSelectionHighlightStyle(SelectionHighlightStyle style)
{
    m_selectionHighlightStyle = style;
    // Without a highlight the selected rows look like the others.
    QPalette colors = palette();
    // The highlight is hidden through the palette, so the selection itself is kept and still
    // reported. The other styles take both colours back from the application's default palette,
    // which undoes an earlier None; the disabled group is left as it is.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (style == SelectionHighlightStyleNone) {
            colors.setColor(group, QPalette::Highlight, Qt::transparent);
            colors.setColor(group, QPalette::HighlightedText, colors.color(group, QPalette::Text));
        } else {
            colors.setColor(group, QPalette::Highlight, QPalette().color(group, QPalette::Highlight));
            colors.setColor(group, QPalette::HighlightedText,
                            QPalette().color(group, QPalette::HighlightedText));
        }
    }
    setPalette(colors);
    viewport()->update();
}

int TWKTableView::rowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TWKTableView::setRowHeight(int height)
{
    // Zero and negative heights are ignored and the old height stays.
    if (height > 0 && height != rowHeight())
        verticalHeader()->setDefaultSectionSize(height);
}

int TWKTableView::numberOfRows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QList<int> TWKTableView::selectedRowIndexes() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // Whole-row selection yields one index per cell, so in a table of two columns rows 4 and 1 may
    // arrive as 4, 4, 1, 1. Sorting gives 1, 1, 4, 4, and unique, which drops only neighbouring
    // repeats, then leaves 1, 4.
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (index.parent() == rootIndex())
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Works on the selection model directly, which is why the delegate is not asked and the view's
// single-selection mode does not limit the result. With five rows, {2, 9, 4} selects 2 and 4 and
// makes 4 current. A list without a valid row clears the selection unless it extends.
void TWKTableView::selectRowIndexes(const QList<int>& rows, bool extendSelection)
{
    if (!selectionModel() || !model())
        return;
    QItemSelection selection;
    QModelIndex last;
    for (int row : rows) {
        if (row < 0 || row >= numberOfRows())
            continue;
        last = model()->index(row, 0, rootIndex());
        selection.select(last, last);
    }
    const auto command = extendSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    selectionModel()->select(selection, command | QItemSelectionModel::Rows);
    // NoUpdate moves the current cell without touching the selection just made.
    if (last.isValid())
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

void TWKTableView::deselectAll()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

// The list may be empty: nothing here checks that a row is selected before the data source is
// called.
void TWKTableView::deleteSelectedRows()
{
    if (TWKTableViewDataSource* source = dataSource())
        source->tableViewDeleteSelectedRows(this, selectedRowIndexes());
    else
        PlLog::log(missingDeleteMethodWarning());
}

void TWKTableView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Tested before m_acceptsKeyEvents, so the Delete keys work in a deletable view even while
    // other keys are dropped.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && m_isDeletable) {
        deleteSelectedRows();
        event->accept();
        return;
    }
    if (!m_acceptsKeyEvents) {
        // Dropped: accepted so that it goes to no parent either.
        event->accept();
        return;
    }
    m_selectionOrigin = SelectionOrigin::Keyboard;
    m_clickedRow = m_clickedColumn = -1;
    // A refused move leaves the current cell where it was, not only the selection.
    const QPersistentModelIndex current = currentIndex();
    m_keySelectionRefused = false;
    QTableView::keyPressEvent(event);
    // The flag is set by selectionCommand during the base call above. Reading and clearing it in
    // one step keeps a refusal from leaking into the next key.
    if (std::exchange(m_keySelectionRefused, false) && selectionModel())
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    m_selectionOrigin = SelectionOrigin::None;
}

void TWKTableView::selectAll()
{
    // Select All from the keyboard asks whether the selection may change; from code it does not.
    if (m_selectionOrigin == SelectionOrigin::Keyboard && delegate() &&
        !delegate()->selectionShouldChangeInTableView(this))
        return;
    QTableView::selectAll();
}

void TWKTableView::keyboardSearch(const QString& search)
{
    // The base search sets the current index, which reaches selectionCommand without an event; the
    // origin is then the sole sign that a key is behind it. The former value is restored because
    // this can run inside keyPressEvent.
    const SelectionOrigin previous = std::exchange(m_selectionOrigin, SelectionOrigin::Keyboard);
    QTableView::keyboardSearch(search);
    m_selectionOrigin = previous;
}

// Asks in two stages: whether the selection may change at all, then whether this row may be
// selected. The second is skipped for a press beside the rows (row -1) and for a plain
// deselection, as neither selects a row.
bool TWKTableView::mayChangeSelectionTo(int row, bool deselectsOnly)
{
    TWKTableViewDelegate* tableDelegate = delegate();
    if (!tableDelegate)
        return true;
    // A press beside the rows changes something only when it clears a selection.
    if (row < 0 && !(selectionModel() && selectionModel()->hasSelection()))
        return true;
    if (!tableDelegate->selectionShouldChangeInTableView(this))
        return false;
    return row < 0 || deselectsOnly || tableDelegate->tableViewShouldSelectRow(this, row);
}

QItemSelectionModel::SelectionFlags TWKTableView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    // Mouse events answer false here because mousePressEvent and mouseMoveEvent have already
    // asked; asking again would put the same question twice.
    const bool fromKey =
        event ? event->type() == QEvent::KeyPress : m_selectionOrigin == SelectionOrigin::Keyboard;
    if (!fromKey || !index.isValid() ||
        !(command & (QItemSelectionModel::Select | QItemSelectionModel::Toggle)))
        return command;
    // The standard key handling asks here, before it moves the selection.
    auto* self = const_cast<TWKTableView*>(this);
    const SelectionOrigin previous = std::exchange(self->m_selectionOrigin, SelectionOrigin::Keyboard);
    self->m_clickedRow = self->m_clickedColumn = -1;
    const bool allowed = self->mayChangeSelectionTo(index.row(), false);
    self->m_selectionOrigin = previous;
    // Accumulates, so one refusal counts even if a later call for the same key is allowed.
    self->m_keySelectionRefused = self->m_keySelectionRefused || !allowed;
    return allowed ? command : QItemSelectionModel::NoUpdate;
}

void TWKTableView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_clickedRow = index.isValid() ? index.row() : -1;
    m_clickedColumn = index.isValid() ? index.column() : -1;
    m_swallowRelease = false;
    // The pressed row is asked about below, so a drag that stays on it does not ask again.
    m_lastDragRow = m_clickedRow;

    m_selectionOrigin = SelectionOrigin::Click;
    // Ctrl-click on a selected row only deselects it.
    const bool deselectsOnly = (event->modifiers() & Qt::ControlModifier) && index.isValid() &&
                               selectionModel() && selectionModel()->isRowSelected(index.row(), rootIndex());
    if (!mayChangeSelectionTo(m_clickedRow, deselectsOnly)) {
        // Refused (perhaps after an alert that took the release): the rest of the press is
        // dropped, so no drag across the rows follows.
        m_selectionOrigin = SelectionOrigin::None;
        m_swallowRelease = true;
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    m_selectionOrigin = SelectionOrigin::None;
}

void TWKTableView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    if (m_swallowRelease) {
        event->accept();
        return;
    }
    // A drag across the rows asks once for each row it reaches that is not selected yet.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Pressing on row 2 and dragging to 3 asks once, however long the pointer stays on 3. Just the
    // last row asked about is remembered, so returning to 2 asks again if it is no longer
    // selected. A running drag of items is not a selection and is left out.
    if (index.isValid() && index.row() != m_lastDragRow && state() != DraggingState && selectionModel() &&
        !selectionModel()->isRowSelected(index.row(), rootIndex())) {
        m_lastDragRow = index.row();
        m_clickedRow = index.row();
        m_clickedColumn = index.column();
        m_selectionOrigin = SelectionOrigin::Click;
        const bool allowed = mayChangeSelectionTo(index.row(), false);
        m_selectionOrigin = SelectionOrigin::None;
        if (!allowed) {
            // Ends the base class's drag selection; the flag then drops the remaining moves and
            // the release.
            setState(NoState);
            m_swallowRelease = true;
            event->accept();
            return;
        }
    }
    m_selectionOrigin = SelectionOrigin::Click;
    QTableView::mouseMoveEvent(event);
    m_selectionOrigin = SelectionOrigin::None;
}

void TWKTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared as it is read, so one refused press costs one release.
    if (std::exchange(m_swallowRelease, false)) {
        event->accept();
        return;
    }
    m_selectionOrigin = SelectionOrigin::Click;
    QTableView::mouseReleaseEvent(event);
    m_selectionOrigin = SelectionOrigin::None;
}

void TWKTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Return commits and stays on the edited row; Tab and Backtab move on as usual.
    const bool endedByReturn = hint == QAbstractItemDelegate::SubmitModelCache;
    QTableView::closeEditor(editor, hint);
    // Focus returns to the table so that the next key goes to it and not to the closed editor.
    if (endedByReturn)
        setFocus(Qt::OtherFocusReason);
}
