/*
 * Runs a table of TWKThumbCell items as a thumbnail grid, where a cell is known by row and column
 * or by one position counted row by row. Mouse, key, clipboard, drop and menu events become calls
 * on two partners: the delegate, which supplies dragged paths and handles drops, renames and the
 * Trash, and the action target, which hears of presses and menu choices. A press sets the flags
 * that tell the later move and release whether the table, an edit or a drag owns the gesture. A
 * rename keeps a persistent index and the starting name, so that it reaches the delegate only if
 * the cell still shows the same file.
 */
#include "TWKThumbMatrix.h"

#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "TWKColorExtensions.h"
#include "TWKDesktopEntry.h"
#include "TWKImageExtensions.h"
#include "TWKMatrixExtensions.h"
#include "TWKThumbCell.h"
#include "TWKWorkspaceExtensions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

const QString openWithTitle = QStringLiteral("Open With");

// Body of the default delegate and target methods: it logs and returns, so a partner overrides
// only what it handles.
void notImplemented(const char* who, const char* method)
{
    PlLog::log(QStringLiteral("*** TWKThumbMatrix %1 does not implement %2")
                   .arg(QLatin1String(who), QLatin1String(method)));
}

// Paints every cell through the cell's own drawing.
class ThumbCellPainter : public QStyledItemDelegate
{
public:
    // The grid is also the parent, so the painter is destroyed with it and the plain pointer never
    // outlives its target.
    explicit ThumbCellPainter(TWKThumbMatrix* matrix) : QStyledItemDelegate(matrix), m_matrix(matrix) {}

    // The base painting is not called, so any selection or focus look has to come from the cell
    // itself. A place without a thumb cell paints nothing.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (TWKThumbCell* cell = m_matrix->cellAt(index.row(), index.column()))
            cell->drawInteriorWithFrame(*painter, option.rect, m_matrix);
    }

private:
    TWKThumbMatrix* m_matrix;
};

// One local file is enough: a list holding a web address and a file passes here, and localFiles
// then drops the web address.
bool hasLocalFiles(const QMimeData* data)
{
    if (!data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

// An absolute path is loaded as a picture file and anything else is looked up as a theme icon
// name. If the entry names no icon or the result is null, the image for the desktop file itself
// stands in.
QIcon iconForApplication(const TWKDesktopEntry& entry)
{
    if (!entry.icon.isEmpty()) {
        const QIcon icon =
            QFileInfo(entry.icon).isAbsolute() ? QIcon(entry.icon) : QIcon::fromTheme(entry.icon);
        if (!icon.isNull())
            return icon;
    }
    return QIcon(TWKImageExtensions::imageForFile(entry.path));
}

} // namespace

void TWKThumbMatrixDelegate::thumbMatrixAcceptedDataFromPasteboard(TWKThumbMatrix*, const QMimeData*, int)
{
    notImplemented("delegate", "-[TWKThumbMatrixDelegate thumbMatrix:acceptedDataFromPasteboard:atIndex:]");
}

// The empty list makes mouseMoveEvent give up, so a delegate without this method gets no drags.
QStringList TWKThumbMatrixDelegate::filenamesForDraggingFromCellPositions(const QList<int>&, TWKThumbMatrix*)
{
    notImplemented("delegate",
                   "-[TWKThumbMatrixDelegate filenamesForDraggingFromCellPositions:inThumbMatrix:]");
    return {};
}

void TWKThumbMatrixDelegate::thumbMatrixDraggedFiles(TWKThumbMatrix*, const QStringList&, int)
{
    notImplemented("delegate", "-[TWKThumbMatrixDelegate thumbMatrix:draggedFiles:toIndex:]");
}

void TWKThumbMatrixDelegate::thumbMatrixChangedNameOfImageAtIndex(TWKThumbMatrix*, int, const QString&)
{
    notImplemented("delegate", "-[TWKThumbMatrixDelegate thumbMatrix:changedNameOfImageAtIndex:to:]");
}

void TWKThumbMatrixActionTarget::selectionDidChangeInMatrix(TWKThumbMatrix*)
{
    notImplemented("target", "-[TWKThumbMatrixActionTarget selectionDidChangeInMatrix:]");
}

void TWKThumbMatrixActionTarget::openImageInWindow(QObject*)
{
    notImplemented("context menu target", "-[TWKThumbMatrixActionTarget openImageInWindow:]");
}

void TWKThumbMatrixActionTarget::addImages(QObject*)
{
    notImplemented("context menu target", "-[TWKThumbMatrixActionTarget addImages:]");
}

void TWKThumbMatrixActionTarget::addImageFromClipboard(QObject*)
{
    notImplemented("context menu target", "-[TWKThumbMatrixActionTarget addImageFromClipboard:]");
}

TWKThumbMatrix::TWKThumbMatrix(QWidget* parent) : QTableWidget(parent)
{
    setUp();
}

// setUp goes first because it configures the headers that renewRows sizes through setCellSize.
TWKThumbMatrix::TWKThumbMatrix(int rows, int columns, QWidget* parent) : QTableWidget(parent)
{
    setUp();
    renewRows(rows, columns);
}

TWKThumbMatrix::~TWKThumbMatrix() = default;

void TWKThumbMatrix::setUp()
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // The table's own item editors stay shut; names are edited in the single line editor that
    // nameEditor() makes.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->hide();
        // setCellSize allows sides down to one pixel, and a larger minimum from the style would
        // widen such cells.
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    // The cells always fit the width; the height scrolls. The scroll bar stays so that the width
    // the layout is made for does not change when it would come and go.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Turns off the table's built-in drag and drop, which would move items by itself. This call
    // also clears acceptDrops, so the two calls that switch it on must follow it.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setItemPrototype(new TWKThumbCell);
    setItemDelegate(new ThumbCellPainter(this));
    setCellSize(m_cellSize);
    // A press starts this timer and only its firing sets m_canDrag, so a quick press and move does
    // not start a drag.
    m_dragDelayTimer.setSingleShot(true);
    m_dragDelayTimer.setInterval(dragDelayMilliseconds);
    connect(&m_dragDelayTimer, &QTimer::timeout, this, [this] { dragDelayTimerFire(); });
}

// Cells

TWKThumbCell* TWKThumbMatrix::cellAt(int row, int column) const
{
    // item() gives null outside the table or for an empty place. The type check then makes the
    // cast valid, so callers get either a thumb cell or null.
    QTableWidgetItem* cell = item(row, column);
    return cell && cell->type() == TWKThumbCell::Type ? static_cast<TWKThumbCell*>(cell) : nullptr;
}

// Positions run row by row: with 4 columns, position 6 is row 6 / 4 = 1, column 6 % 4 = 2. The
// test for zero columns comes before the division.
TWKThumbCell* TWKThumbMatrix::cellAtPosition(int position) const
{
    const int columns = columnCount();
    if (position < 0 || columns == 0 || position >= numberOfCells())
        return nullptr;
    return cellAt(position / columns, position % columns);
}

// Places without a thumb cell are skipped, so an index in this list equals a position only while
// every place is filled.
QList<TWKThumbCell*> TWKThumbMatrix::cells() const
{
    QList<TWKThumbCell*> all;
    for (int position = 0; position < numberOfCells(); ++position) {
        if (TWKThumbCell* cell = cellAtPosition(position))
            all.append(cell);
    }
    return all;
}

// The current cell wins while it is selected. It may not be, for instance after a Ctrl click has
// toggled it off, and then the first selected cell in grid order is used.
TWKThumbCell* TWKThumbMatrix::selectedCell() const
{
    if (TWKThumbCell* current = cellAt(currentRow(), currentColumn()); current && current->isSelected())
        return current;
    const QList<TWKThumbCell*> selected = selectedCells();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Walks the grid rather than asking the selection model, so the result is in grid order, not in
// the order of clicking.
QList<TWKThumbCell*> TWKThumbMatrix::selectedCells() const
{
    QList<TWKThumbCell*> selected;
    for (TWKThumbCell* cell : cells()) {
        if (cell->isSelected())
            selected.append(cell);
    }
    return selected;
}

// Makes the cell current as well as selected, so selectedCell() returns it. A null cell or one
// from another table is ignored.
void TWKThumbMatrix::selectCell(TWKThumbCell* cell)
{
    if (!cell || cell->tableWidget() != this)
        return;
    selectionModel()->setCurrentIndex(indexFromItem(cell), QItemSelectionModel::ClearAndSelect);
}

QRect TWKThumbMatrix::cellFrame(const TWKThumbCell* cell) const
{
    return cell && cell->tableWidget() == this ? visualItemRect(cell) : QRect();
}

// Reshapes the grid without losing cells: they are taken out in order and laid down again row by
// row. Going from 3 columns to 2, the cell at position 3 moves from row 1, column 0 to row 1,
// column 1. Missing cells are created and surplus ones deleted; negative counts become 0.
void TWKThumbMatrix::renewRows(int rows, int columns)
{
    rows = std::max(0, rows);
    columns = std::max(0, columns);
    // Returns early only if the shape matches and every place holds a thumb cell; this keeps the
    // selection and a running edit. With a gap somewhere the count falls short and the grid is
    // rebuilt.
    if (rows == rowCount() && columns == columnCount() && int(cells().size()) == rows * columns)
        return;
    // The cells flow into the new shape, so a name being edited would now be another cell's.
    abandonEditing();
    // takeItem hands ownership to this list. It has to happen before the row and column counts
    // change, because the table deletes the items of the rows and columns it drops.
    QList<QTableWidgetItem*> kept;
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column)
            kept.append(takeItem(row, column));
    }
    // Empty places came out as null. Removing them closes the gaps, so later cells move up.
    kept.removeAll(nullptr);
    setRowCount(rows);
    setColumnCount(columns);
    const int total = rows * columns;
    for (int position = 0; position < total; ++position) {
        QTableWidgetItem* cell = position < kept.size() ? kept.at(position) : new TWKThumbCell;
        setItem(position / columns, position % columns, cell);
    }
    // Cells beyond the new total were not given back to the table and have no other owner. With a
    // total of 0 the loop above does not run and every kept cell is deleted here.
    for (qsizetype position = total; position < kept.size(); ++position)
        delete kept.at(position);
    setCellSize(m_cellSize);
}

// Appends one row of new cells at the end, so existing positions stay valid and an edit can go on,
// unlike in renewRows.
void TWKThumbMatrix::addRow()
{
    const int row = rowCount();
    insertRow(row);
    verticalHeader()->resizeSection(row, m_cellSize.height());
    for (int column = 0; column < columnCount(); ++column)
        setItem(row, column, new TWKThumbCell);
}

// Sets the default for sections added later and then resizes each existing one. Each side is at
// least one pixel: 0 by 40 becomes 1 by 40.
void TWKThumbMatrix::setCellSize(const QSize& size)
{
    m_cellSize = size.expandedTo(QSize(1, 1));
    horizontalHeader()->setDefaultSectionSize(m_cellSize.width());
    verticalHeader()->setDefaultSectionSize(m_cellSize.height());
    for (int column = 0; column < columnCount(); ++column)
        horizontalHeader()->resizeSection(column, m_cellSize.width());
    for (int row = 0; row < rowCount(); ++row)
        verticalHeader()->resizeSection(row, m_cellSize.height());
}

// Mouse

void TWKThumbMatrix::mousePressEvent(QMouseEvent* event)
{
    handlePress(event, 1);
}

void TWKThumbMatrix::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press, so the first click has already passed through
    // handlePress with a count of 1.
    handlePress(event, 2);
}

// Without Shift or Ctrl the table never sees the press: editing, selection and the drag timer are
// handled here, in that order. The target is told last, when the selection is settled, and on
// every left press whether or not the selection changed.
void TWKThumbMatrix::handlePress(QMouseEvent* event, int clickCount)
{
    // Other buttons leave the selection alone, so a context menu can act on the cells already
    // selected.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        // Extending (Shift) or toggling (Ctrl) the selection is the table's own business.
        m_standardPress = true;
        if (clickCount == 2)
            QTableWidget::mouseDoubleClickEvent(event);
        else
            QTableWidget::mousePressEvent(event);
    } else {
        // Tells the move and release handlers to keep their events from the table, which has not
        // seen this press.
        m_standardPress = false;
        const QPoint point = event->position().toPoint();
        // A drag begins later but is for the cell pressed here, and this point also becomes the
        // hot spot of the drag picture.
        m_mouseDownPoint = point;
        abandonEditing();
        setFocus(Qt::MouseFocusReason);
        auto* cell = static_cast<TWKThumbCell*>(TWKMatrixExtensions::cellAtPoint(this, point));
        if (cell && cell->type() != TWKThumbCell::Type)
            cell = nullptr;
        // Tested before the selection changes below, so the title must belong to a cell selected
        // by an earlier press: the first click selects, the next one on the title edits.
        if (cell && cell == selectedCell() && cell->titleTextFrame().contains(point)) {
            m_isEditing = true;
            m_editedCell = indexFromItem(cell);
            // commitEditing compares this with the cell's name at the end to see whether the cell
            // still stands for the same file.
            m_editedName = cell->trueStringValue();
            cell->beginEditingInCellFrame(visualItemRect(cell), this);
        }
        // A press on one of several selected cells keeps them all, so the group can be dragged. A
        // press on no cell, or on a cell without a name, only clears the selection.
        if (!selectedCells().contains(cell)) {
            clearSelection();
            if (cell && !cell->trueStringValue().isEmpty())
                selectCell(cell);
        }
        m_canDrag = false;
        m_isDragging = false;
        if (m_isDraggable)
            startDragDelayTimer();
    }
    if (TWKThumbMatrixActionTarget* target = m_actionTarget) {
        target->selectionDidChangeInMatrix(this);
        if (m_isDoubleClickable && clickCount == 2)
            target->openImageInWindow(this);
    }
}

void TWKThumbMatrix::mouseMoveEvent(QMouseEvent* event)
{
    if (m_standardPress) {
        QTableWidget::mouseMoveEvent(event);
        return;
    }
    // Drag needs the delay to have passed and the left button still down. m_isDragging stops a
    // second drag from moves that arrive while the first one runs.
    if (!m_isDraggable || m_isDragging || !m_canDrag || !(event->buttons() & Qt::LeftButton))
        return;
    TWKThumbCell* downCell = nullptr;
    if (QTableWidgetItem* found = TWKMatrixExtensions::cellAtPoint(this, m_mouseDownPoint);
        found && found->type() == TWKThumbCell::Type)
        downCell = static_cast<TWKThumbCell*>(found);
    QList<QTableWidgetItem*> dragged;
    // A pressed cell can be unselected because handlePress does not select cells without a name;
    // it is then offered alone. Otherwise the whole selection is dragged.
    if (downCell && !downCell->isSelected()) {
        dragged.append(downCell);
    } else {
        for (TWKThumbCell* cell : selectedCells())
            dragged.append(cell);
    }
    if (dragged.isEmpty())
        return;
    TWKThumbMatrixDelegate* matrixDelegate = m_delegate;
    const QStringList paths = matrixDelegate ? matrixDelegate->filenamesForDraggingFromCellPositions(
                                                   TWKMatrixExtensions::positionsOfCells(this, dragged), this)
                                             : QStringList();
    // With no paths nothing starts, but m_canDrag stays set, so the next move asks the delegate
    // again.
    if (paths.isEmpty())
        return;
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    // Set before the drag starts because isOwnDrag reads it during the drag, and the drop is
    // delivered before executeDrag returns.
    m_isDragging = true;
    const QImage picture = TWKMatrixExtensions::dragImageForCells(this, dragged);
    // The drag runs an event loop in which the grid may be destroyed; no member may be touched
    // afterwards until this pointer has been checked.
    QPointer<TWKThumbMatrix> self(this);
    executeDrag(std::move(data), picture, m_mouseDownPoint);
    if (!self)
        return;
    // The drop ends the gesture: no release reaches the grid after a drag.
    m_isDragging = false;
    m_canDrag = false;
    cancelDragDelayTimer();
}

void TWKThumbMatrix::mouseReleaseEvent(QMouseEvent* event)
{
    m_isDragging = false;
    m_canDrag = false;
    cancelDragDelayTimer();
    // Only a release whose press went to the table is passed on, so the table sees whole gestures
    // or nothing.
    if (m_standardPress)
        QTableWidget::mouseReleaseEvent(event);
    m_standardPress = false;
}

// Blocks until the drop or cancellation. The QDrag takes over the data, and Qt disposes of the
// QDrag itself. The hot spot is a point in the grid, so it fits only a picture that shares the
// grid's origin.
void TWKThumbMatrix::executeDrag(std::unique_ptr<QMimeData> data, const QImage& picture,
                                 const QPoint& hotSpot)
{
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(QPixmap::fromImage(picture));
    drag->setHotSpot(hotSpot);
    drag->exec(draggingSourceOperationMaskForLocal(false), Qt::CopyAction);
}

void TWKThumbMatrix::beep()
{
    QApplication::beep();
}

void TWKThumbMatrix::startDragDelayTimer()
{
    m_dragDelayTimer.start();
}

void TWKThumbMatrix::cancelDragDelayTimer()
{
    m_dragDelayTimer.stop();
}

void TWKThumbMatrix::dragDelayTimerFire()
{
    m_canDrag = true;
}

Qt::DropActions TWKThumbMatrix::draggingSourceOperationMaskForLocal(bool local) const
{
    if (!m_isDraggable)
        return Qt::IgnoreAction;
    return local ? Qt::MoveAction : Qt::CopyAction;
}

// Renaming

QLineEdit* TWKThumbMatrix::nameEditor()
{
    // Made on first use and reused for each rename. As a child of the viewport it shares the
    // coordinates of the cell frames.
    if (!m_nameEditor) {
        m_nameEditor = new QLineEdit(viewport());
        m_nameEditor->setFrame(false);
        m_nameEditor->setAttribute(Qt::WA_MacSmallSize);
        m_nameEditor->setFont(TWKThumbCell::labelFont());
        m_nameEditor->hide();
        // Brings Escape and loss of focus on the editor to eventFilter below; Return comes through
        // the signal instead.
        m_nameEditor->installEventFilter(this);
        connect(m_nameEditor, &QLineEdit::returnPressed, this, [this] {
            if (textShouldEndEditing())
                commitEditing();
        });
    }
    return m_nameEditor;
}

// The persistent index follows its place when rows are added and turns invalid when the place is
// removed; the result is then null.
TWKThumbCell* TWKThumbMatrix::editedCell() const
{
    if (!m_isEditing || !m_editedCell.isValid())
        return nullptr;
    return cellAt(m_editedCell.row(), m_editedCell.column());
}

// While an edit runs an empty name may not end it, so Return on an empty field leaves the editor
// open.
bool TWKThumbMatrix::textShouldEndEditing() const
{
    return !m_isEditing || (m_nameEditor && !m_nameEditor->text().isEmpty());
}

// The cell is fetched first because editedCell() returns null once the flag is cleared. The flag
// is cleared before the editor is put away, since that can cause a FocusOut which eventFilter
// would otherwise take as a reason to commit.
void TWKThumbMatrix::abandonEditing()
{
    if (!m_isEditing)
        return;
    TWKThumbCell* cell = editedCell();
    m_isEditing = false;
    m_editedCell = QPersistentModelIndex();
    if (cell)
        cell->endEditingCellInControlView(this);
    else if (m_nameEditor)
        m_nameEditor->hide();
}

// Copies cell, text and starting name before clearing the edit state, then closes the editor and
// calls the delegate last, when no edit is open. If the cell has gone, the text is dropped.
void TWKThumbMatrix::commitEditing()
{
    TWKThumbCell* cell = editedCell();
    const QString name = m_nameEditor ? m_nameEditor->text() : QString();
    const QString nameAtStart = m_editedName;
    m_isEditing = false;
    m_editedCell = QPersistentModelIndex();
    if (!cell) {
        if (m_nameEditor)
            m_nameEditor->hide();
        return;
    }
    const int position = TWKMatrixExtensions::positionOfCell(this, cell);
    // A cell that stands for another file by now (the grid was refilled meanwhile) is not renamed.
    const bool sameFile = cell->trueStringValue() == nameAtStart && !nameAtStart.isEmpty();
    cell->endEditingCellInControlView(this);
    setFocus(Qt::OtherFocusReason);
    // The delegate is called even when the text equals the old name, so it has to cope with a
    // rename to the same name.
    if (sameFile) {
        if (TWKThumbMatrixDelegate* matrixDelegate = m_delegate)
            matrixDelegate->thumbMatrixChangedNameOfImageAtIndex(this, position, name);
    }
}

bool TWKThumbMatrix::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_nameEditor || !m_isEditing)
        return QTableWidget::eventFilter(watched, event);
    // Returning true swallows the key, so neither the editor nor the grid handles Escape a second
    // time.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        abandonEditing();
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // Focus moving on to another control ends the edit as Return does; a press in the grid
        // abandons it instead (the press does that), and a popup or another window leaves it open.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Qt records the new focus widget before it sends FocusOut, so this is where the focus is
        // going, or null if it leaves the application.
        QWidget* now = QApplication::focusWidget();
        const bool intoGrid = now == this || now == viewport();
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
             reason == Qt::MouseFocusReason) &&
            !intoGrid && textShouldEndEditing())
            commitEditing();
    }
    return QTableWidget::eventFilter(watched, event);
}

// Keys and the clipboard

void TWKThumbMatrix::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        if (!selectedCells().isEmpty())
            moveFilesToTrash(nullptr);
        else
            beep();
        return;
    }
    // What a menu's key equivalent would do.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    beep();
    QTableWidget::keyPressEvent(event);
}

// The index -1 lies outside the list, which the delegate takes as a request to append. The data
// belongs to the clipboard and is valid only for the duration of the call.
void TWKThumbMatrix::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!acceptsDrag(data))
        return;
    if (TWKThumbMatrixDelegate* matrixDelegate = m_delegate)
        matrixDelegate->thumbMatrixAcceptedDataFromPasteboard(this, data, -1);
}

void TWKThumbMatrix::moveFilesToTrash(QObject* sender)
{
    if (TWKThumbMatrixDelegate* matrixDelegate = m_delegate)
        matrixDelegate->moveFilesToTrash(sender);
}

// Drops

bool TWKThumbMatrix::shouldAcceptData(const QMimeData* data)
{
    if (!data)
        return false;
    // One match is enough: a local file, one of the three picture formats, an image Qt can
    // convert, or flat RTFD. Plain text or a web address alone matches none of them.
    return hasLocalFiles(data) || data->hasFormat(QStringLiteral("image/tiff")) ||
           data->hasFormat(QStringLiteral("image/png")) || data->hasFormat(QStringLiteral("image/jpeg")) ||
           data->hasImage() || data->hasFormat(QLatin1String(PlFlatRtfd::mimeType));
}

bool TWKThumbMatrix::isOwnDrag(QDropEvent* event) const
{
    // QDrag::exec blocks until the drop, so whatever lands here meanwhile is this grid's drag.
    return m_isDragging || event->source() == this;
}

Qt::DropAction TWKThumbMatrix::dropActionFor(QDropEvent* event) const
{
    // executeDrag offers only CopyAction, so for the grid's own drag MoveAction is not among the
    // possible actions and the proposed one is used. Whether a drop reorders or inserts depends on
    // isOwnDrag, not on this action.
    const Qt::DropAction wanted = isOwnDrag(event) ? Qt::MoveAction : Qt::CopyAction;
    return event->possibleActions() & wanted ? wanted : event->proposedAction();
}

// Finds the cell under the point and which half was hit; the exact middle counts as the right
// half. With 4 columns, the left half of row 1, column 2 gives index 1 * 4 + 2 = 6 and the right
// half 7.
TWKThumbMatrix::DropPlace TWKThumbMatrix::dropPlaceAtPoint(const QPoint& point) const
{
    DropPlace place;
    TWKMatrixExtensions::cellAtPoint(this, point, &place.row, &place.column);
    if (place.row < 0 || place.column < 0) {
        place.index = numberOfCells(); // on no cell: the end
        return place;
    }
    const QRect frame = visualRect(model()->index(place.row, place.column));
    place.after = point.x() >= frame.x() + frame.width() / 2;
    place.index = place.row * columnCount() + place.column + (place.after ? 1 : 0);
    return place;
}

// Same arithmetic as dropPlaceAtPoint, but from the stored line: -1 when no drag is over the grid,
// the number of cells when the drag is over no cell.
int TWKThumbMatrix::insertionIndex() const
{
    if (!m_showsInsertion)
        return -1;
    if (m_insertionRow < 0 || m_insertionColumn < 0)
        return numberOfCells();
    return m_insertionRow * columnCount() + m_insertionColumn + (m_insertionAfter ? 1 : 0);
}

void TWKThumbMatrix::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Qt sends move and drop events only after the enter event has been accepted.
    event->setDropAction(dropActionFor(event));
    event->accept();
}

void TWKThumbMatrix::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    const DropPlace place = dropPlaceAtPoint(event->position().toPoint());
    // The line is redrawn only when it moves to another cell or the other half of one.
    if (!m_showsInsertion || place.row != m_insertionRow || place.column != m_insertionColumn ||
        place.after != m_insertionAfter) {
        m_showsInsertion = true;
        m_insertionRow = place.row;
        m_insertionColumn = place.column;
        m_insertionAfter = place.after;
        viewport()->update();
    }
    event->setDropAction(dropActionFor(event));
    event->accept();
}

void TWKThumbMatrix::dragLeaveEvent(QDragLeaveEvent*)
{
    // Row, column and half keep their old values; the cleared flag alone makes the next move store
    // new ones and redraw.
    m_showsInsertion = false;
    viewport()->update();
}

void TWKThumbMatrix::dropEvent(QDropEvent* event)
{
    m_showsInsertion = false;
    viewport()->update();
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Worked out again from the drop point instead of the stored line, so it holds even if the
    // last move was elsewhere.
    const int index = dropPlaceAtPoint(event->position().toPoint()).index;
    const Qt::DropAction action = dropActionFor(event);
    const bool own = isOwnDrag(event);
    event->setDropAction(action);
    event->accept();
    TWKThumbMatrixDelegate* matrixDelegate = m_delegate;
    if (!matrixDelegate)
        return;
    // The index counts the cells as they stand before the change, dragged ones included: dropping
    // the cell at position 1 on the right half of position 3 passes 4.
    if (own)
        matrixDelegate->thumbMatrixDraggedFiles(this, localFiles(event->mimeData()), index);
    else
        matrixDelegate->thumbMatrixAcceptedDataFromPasteboard(this, event->mimeData(), index);
}

void TWKThumbMatrix::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    // A drop past the cells has no cell to draw beside, so no line shows although the drop goes to
    // the end.
    if (!m_showsInsertion || m_insertionRow < 0 || m_insertionColumn < 0)
        return;
    const QRect frame = visualRect(model()->index(m_insertionRow, m_insertionColumn));
    const int x = m_insertionAfter ? frame.x() + frame.width() : frame.x();
    // Painting goes to the viewport after the table has drawn its cells, so the line lies on top
    // of them.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(TWKColorExtensions::iTunesSelectionBottomStrokeColor(), 3, Qt::SolidLine, Qt::RoundCap));
    // The pen is 3 wide, so its round caps reach 1.5 beyond each end; the inset of 2 keeps them
    // inside the cell's height.
    painter.drawLine(QPointF(x, frame.y() + 2), QPointF(x, frame.y() + frame.height() - 2));
}

// Context menu

void TWKThumbMatrix::setHasContextMenu(bool hasMenu)
{
    if (hasMenu) {
        setUpMenu();
        return;
    }
    // The submenus are children of the menu and die with it, so the table of them is emptied first
    // and keeps no dead pointers.
    m_openWithMenus.clear();
    delete m_menu;
}

void TWKThumbMatrix::setUpMenu()
{
    // A second call keeps the existing menu, so its entries and connections are not doubled.
    if (m_menu)
        return;
    m_menu = new QMenu(this);
    connect(m_menu->addAction(QStringLiteral("Open Images")), &QAction::triggered, this,
            [this] { openImagesFromMenu(); });
    connect(m_menu->addAction(QStringLiteral("Add Images...")), &QAction::triggered, this,
            [this] { addImagesFromMenu(); });
    connect(m_menu->addAction(QStringLiteral("Add From Clipboard")), &QAction::triggered, this,
            [this] { addImageFromClipboardFromMenu(); });
    m_menu->addSeparator();
    // Kept apart from the other entries because menuForEvent enables it and changes its submenu
    // for each request.
    m_openWithItem = m_menu->addAction(openWithTitle);
}

void TWKThumbMatrix::openImagesFromMenu()
{
    // sender() is the menu's action only while its triggered signal is being delivered.
    if (TWKThumbMatrixActionTarget* target = m_actionTarget)
        target->openImageInWindow(sender());
}

void TWKThumbMatrix::addImagesFromMenu()
{
    if (TWKThumbMatrixActionTarget* target = m_actionTarget)
        target->addImages(sender());
}

void TWKThumbMatrix::addImageFromClipboardFromMenu()
{
    if (TWKThumbMatrixActionTarget* target = m_actionTarget)
        target->addImageFromClipboard(sender());
}

// Prepares the one shared menu for the cell under the pointer, or returns null when the grid has
// none. Outside the selection only the "Open With" entry is disabled; the others do not depend on
// the cell.
QMenu* TWKThumbMatrix::menuForEvent(const QPoint& position)
{
    if (!m_menu)
        return nullptr;
    QAction* openWith = m_openWithItem;
    QTableWidgetItem* found = TWKMatrixExtensions::cellAtPoint(this, position);
    auto* cell = found && found->type() == TWKThumbCell::Type ? static_cast<TWKThumbCell*>(found) : nullptr;
    if (!cell || !cell->isSelected()) {
        if (openWith)
            openWith->setEnabled(false);
        return m_menu;
    }
    if (!openWith)
        return m_menu;
    TWKThumbMatrixDelegate* matrixDelegate = m_delegate;
    QMenu* submenu = nullptr;
    if (matrixDelegate && matrixDelegate->opensFilesWithApplications() && !cell->trueStringValue().isEmpty())
        submenu = openWithMenuForFile(m_basePath + QLatin1Char('/') + cell->trueStringValue());
    // A null submenu is set on purpose too: it detaches the one left from an earlier file, whose
    // applications may not suit this one.
    openWith->setMenu(submenu);
    openWith->setEnabled(true);
    return m_menu;
}

QMenu* TWKThumbMatrix::openWithMenuForFile(const QString& path)
{
    // One submenu per kind of file: a text file is never offered a picture's applications.
    const QString mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    // A submenu is built once per type and reused until the context menu is switched off, so
    // applications registered later do not appear before then.
    if (QMenu* built = m_openWithMenus.value(mimeType))
        return built;
    auto* submenu = new QMenu(openWithTitle, m_menu);
    const QStringList applications =
        TWKWorkspaceExtensions::registeredApplicationsForFile(path).value_or(QStringList());
    for (qsizetype i = 0; i < applications.size(); ++i) {
        const std::optional<TWKDesktopEntry> entry = TWKDesktopEntry::read(applications.at(i));
        // An entry that cannot be read is left out. If that is the first one, its separator is
        // left out as well.
        if (!entry)
            continue;
        // An entry without a name shows its file name less the last suffix:
        // "sample.viewer.desktop" becomes "sample.viewer".
        const QString title = entry->name.isEmpty() ? QFileInfo(entry->path).completeBaseName() : entry->name;
        QAction* action = submenu->addAction(iconForApplication(*entry), title);
        // The action carries the path of the desktop file, which tells the delegate which
        // application was chosen.
        action->setData(entry->path);
        connect(action, &QAction::triggered, this, [this, action] {
            if (TWKThumbMatrixDelegate* matrixDelegate = m_delegate)
                matrixDelegate->openFileWithApplication(action);
        });
        // The desktop's default application for the file comes first, on its own.
        if (i == 0)
            submenu->addSeparator();
    }
    // Stored even when no application was found, so an empty submenu is not looked up again for
    // the same type.
    m_openWithMenus.insert(mimeType, submenu);
    return submenu;
}

void TWKThumbMatrix::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    if (!menu) {
        // Left unaccepted, the event can go on to the parent widget, which may have a menu of its
        // own.
        event->ignore();
        return;
    }
    menu->exec(event->globalPos());
}
