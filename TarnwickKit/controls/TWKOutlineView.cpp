/*
 * Extends the tree view with row numbers, a delegate that can refuse changes, saved expansion,
 * dragging out and its own selection band. Key and mouse handlers first deal with the cases of
 * their own (delete, arrows, disclosure), then pass the rest to Qt with m_selectionOrigin set, so
 * that later calls know where a change comes from. Code that selects rows by number does not ask
 * the delegate, but expanding and collapsing through this class does. Expansion changes reach
 * saveExpandedItems() by signal, and two guards hold it back during a restore or a whole-branch
 * change.
 */
#include "TWKOutlineView.h"

#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWKColorExtensions.h"
#include "TWKDefaultsKeys.h"
#include "TWKGradient.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKTableViewExtensions.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

namespace {

// One mouse interaction is tracked at a time for the whole process: these belong to the press
// in progress, in the viewport coordinates of the outline view that got it.
bool dragStarted = false;
// Set by a left press and cleared by its release or by a refusal, so moves after a refused press
// cannot start a drag.
bool hasMouseDown = false;
QPoint mouseDownPoint;

// The replacement for the system beep, empty until one is set. It is returned by reference so that
// setBeepFunction() can swap it in place.
TWKOutlineView::BeepFunction& beepFunction()
{
    static TWKOutlineView::BeepFunction function;
    return function;
}

TWKOutlineView::DragFunction& dragFunction()
{
    static TWKOutlineView::DragFunction function;
    return function;
}

// Starts at the parent, so an item does not count as its own descendant.
bool isDescendant(QModelIndex index, const QModelIndex& ancestor)
{
    for (index = index.parent(); index.isValid(); index = index.parent()) {
        if (index == ancestor)
            return true;
    }
    return false;
}

bool selects(QItemSelectionModel::SelectionFlags command)
{
    // ClearAndSelect contains the Select bit and counts; a bare Clear, Deselect or NoUpdate does
    // not.
    return command & (QItemSelectionModel::Select | QItemSelectionModel::Toggle);
}

} // namespace

void TWKOutlineViewDataSource::outlineViewDeleteSelectedItems(TWKOutlineView*, const QModelIndexList&)
{
    PlLog::log(TWKOutlineView::missingDeleteMethodWarning());
}

// Dragging calls this form with row numbers. The default turns them into items and passes them on,
// so a data source that overrides only outlineViewWriteItems() still takes part in dragging.
bool TWKOutlineViewDataSource::tableViewWriteRowsWithIndexes(TWKOutlineView* outlineView,
                                                             const QList<int>& rows, QMimeData* pasteboard)
{
    QModelIndexList items;
    for (int row : rows)
        items.append(outlineView->itemAtRow(row));
    return outlineViewWriteItems(outlineView, items, pasteboard);
}

TWKOutlineView::TWKOutlineView(QWidget* parent) : QTreeView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No focus frame around the current row: the kit's cells draw none either.
    setAllColumnsShowFocus(false);
    // A double click edits or activates; only the disclosure arrow, keys and code expand.
    setExpandsOnDoubleClick(false);
    // The band drawn under selected rows is the selection: the style paints none of its own.
    QPalette colors = palette();
    // The Disabled group is left as it is. Transparent highlights let the band that drawRow()
    // paints beneath the cells show through.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colors.setColor(group, QPalette::Highlight, Qt::transparent);
    setPalette(colors);
    // Qt does not deselect rows that a collapse hides, and they would stay selected out of sight.
    connect(this, &QTreeView::collapsed, this, &TWKOutlineView::deselectRowsHiddenBy);
    connect(this, &QTreeView::expanded, this, &TWKOutlineView::saveExpandedItems);
    connect(this, &QTreeView::collapsed, this, &TWKOutlineView::saveExpandedItems);
    // The user's own scrolling (the bar, the wheel) ends keeping a row in view.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { m_rowKeptInView = QPersistentModelIndex(); });
    // Nor does a collapsed group open again to show it (scrollTo expands the rows above one).
    connect(this, &QTreeView::collapsed, this, [this] { m_rowKeptInView = QPersistentModelIndex(); });
}

TWKOutlineView::~TWKOutlineView() = default;

QString TWKOutlineView::missingDeleteMethodWarning()
{
    return QStringLiteral("*** Warning ***\nIncomplete implementation of TWKOutlineView data source\n"
                          " Data Source method -[NSObject(TWKOutlineViewDataSource) "
                          "outlineView:deleteSelectedItems:] not implemented.\n"
                          "OR missing data source. ************************");
}

void TWKOutlineView::setModel(QAbstractItemModel* newModel)
{
    // The base connects its own reset handling in here. Qt calls slots in the order they were
    // connected, so the restore connected below runs after the view has dropped its old state.
    QTreeView::setModel(newModel);
    // After the view's own reset, which forgets every expanded item.
    if (newModel)
        connect(newModel, &QAbstractItemModel::modelReset, this, &TWKOutlineView::restoreExpandedItems);
    restoreExpandedItems();
}

QString TWKOutlineView::autosaveKey(const QString& name)
{
    return TWKDefaultsKeys::outlineViewItems(name);
}

void TWKOutlineView::setAutosaveName(const QString& name)
{
    if (name == m_autosaveName)
        return;
    m_autosaveName = name;
    // With autosave on, what is expanded now gives way to the list stored under the new name; it
    // is not saved under that name first.
    restoreExpandedItems();
}

void TWKOutlineView::setAutosaveExpandedItems(bool autosave)
{
    if (autosave == m_autosaveExpandedItems)
        return;
    m_autosaveExpandedItems = autosave;
    // Switching on loads the stored list. Switching off changes nothing in the tree, because the
    // restore returns at once.
    restoreExpandedItems();
}

void TWKOutlineView::saveExpandedItems()
{
    // A save during a restore or in the middle of a branch change would store a half-finished
    // list.
    if (m_restoringExpandedItems || m_changingBranch > 0 || !m_autosaveExpandedItems ||
        m_autosaveName.isEmpty() || !model() || !dataSource())
        return;
    // Every expanded item, an item inside a collapsed one included (it opens again with it), in
    // tree order so that parents come before their children.
    QVariantList objects;
    // A stack walks the tree without recursion. Children are pushed last to first, so the first
    // comes off first: for A with A1 and A2, followed by B, the order is A, A1, A2, B. Items
    // without children are left out, as they have nothing to expand.
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        for (int row = model()->rowCount(parent) - 1; row >= 0; --row) {
            const QModelIndex item = model()->index(row, 0, parent);
            if (model()->hasChildren(item))
                pending.append(item);
        }
        // The invalid index stands for the root: it only supplies the top-level items and is not
        // stored itself.
        if (!parent.isValid() || !isExpanded(parent))
            continue;
        const QVariant object = dataSource()->outlineViewPersistentObjectForItem(this, parent);
        // An item for which the data source gives no object is skipped, and so is not remembered.
        if (object.isValid())
            objects.append(object);
    }
    // Written even when empty, so that a fully collapsed tree is remembered as well.
    PlUserDefaults::standard().setObject(objects, autosaveKey(m_autosaveName));
}

void TWKOutlineView::restoreExpandedItems()
{
    if (!m_autosaveExpandedItems || m_autosaveName.isEmpty() || !model() || !dataSource())
        return;
    // Each expandItem() below emits a signal that leads to saveExpandedItems(). Without this flag,
    // opening the first of several stored items would overwrite the stored list with just that
    // one.
    m_restoringExpandedItems = true;
    collapseAll();
    const QVariantList objects = PlUserDefaults::standard().arrayForKey(autosaveKey(m_autosaveName));
    for (const QVariant& object : objects) {
        const QModelIndex item = dataSource()->outlineViewItemForPersistentObject(this, object);
        // Objects that no longer lead to an item of this model are passed over. The others go
        // through expandItem(), so the delegate may refuse them.
        if (item.isValid() && item.model() == model())
            expandItem(item);
    }
    m_restoringExpandedItems = false;
}

void TWKOutlineView::beep()
{
    if (const auto& function = beepFunction())
        function();
    else
        QApplication::beep();
}

int TWKOutlineView::numberOfRows() const
{
    return TWKOutlineViewExtensions::numberOfRows(this);
}

QModelIndex TWKOutlineView::itemAtRow(int row) const
{
    return TWKOutlineViewExtensions::itemAtRow(this, row);
}

int TWKOutlineView::rowForItem(const QModelIndex& item) const
{
    return TWKOutlineViewExtensions::rowForItem(this, item);
}

QRect TWKOutlineView::rectOfRow(int row) const
{
    return TWKOutlineViewExtensions::rectOfRow(this, row);
}

int TWKOutlineView::rowAtPoint(const QPoint& point) const
{
    return TWKOutlineViewExtensions::rowAtPoint(this, point);
}

QList<int> TWKOutlineView::selectedRowIndexes() const
{
    return TWKOutlineViewExtensions::selectedRowIndexes(this);
}

int TWKOutlineView::selectedRow() const
{
    return TWKOutlineViewExtensions::selectedRow(this);
}

bool TWKOutlineView::isRowSelected(int row) const
{
    return TWKOutlineViewExtensions::isRowOfItemSelected(this, itemAtRow(row));
}

void TWKOutlineView::selectRowIndexes(const QList<int>& rows, bool extendSelection)
{
    if (!selectionModel())
        return;
    const QModelIndexList items = TWKOutlineViewExtensions::itemsArray(this);
    QItemSelection selection;
    QModelIndex last;
    for (int row : rows) {
        // Rows out of range are skipped: {1, 99, 3} in a ten-row view selects 1 and 3 and makes 3
        // current. If no row is valid and the selection is not being extended, it ends up empty.
        if (row < 0 || row >= items.size())
            continue;
        selection.select(items.at(row), items.at(row));
        last = items.at(row);
    }
    const auto command = extendSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    selectionModel()->select(selection, command | QItemSelectionModel::Rows);
    // NoUpdate moves only the current row; any other command would change the selection just made.
    if (last.isValid())
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

void TWKOutlineView::deselectAll()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

void TWKOutlineView::scrollRowToVisible(int row)
{
    const QModelIndex item = itemAtRow(row);
    // Kept as a persistent index, so it follows the item when rows are added or removed. A row out
    // of range gives an invalid index, which ends keeping a row in view.
    m_rowKeptInView = item;
    if (item.isValid())
        scrollTo(item);
}

void TWKOutlineView::resizeEvent(QResizeEvent* event)
{
    // The base goes first so that scrollTo() works with the new size.
    QTreeView::resizeEvent(event);
    if (m_rowKeptInView.isValid())
        scrollTo(m_rowKeptInView);
}

bool TWKOutlineView::isItemExpanded(const QModelIndex& item) const
{
    // The tree keeps expansion for column 0, so an index from another column is moved there.
    return item.isValid() && isExpanded(item.siblingAtColumn(0));
}

void TWKOutlineView::expandItem(const QModelIndex& item, bool expandChildren)
{
    changeBranch(item, true, expandChildren);
}

void TWKOutlineView::collapseItem(const QModelIndex& item, bool collapseChildren)
{
    changeBranch(item, false, collapseChildren);
}

void TWKOutlineView::changeBranch(const QModelIndex& item, bool expanding, bool withChildren)
{
    if (!withChildren) {
        // A single change needs no call to save: the expanded or collapsed signal does it.
        changeExpansion(item, expanding, false);
        return;
    }
    // A whole branch is kept once, at its end, not once for every item in it.
    ++m_changingBranch;
    changeExpansion(item, expanding, true);
    --m_changingBranch;
    saveExpandedItems();
}

void TWKOutlineView::changeExpansion(const QModelIndex& item, bool expanding, bool withChildren)
{
    // Persistent because the delegate and the slots run below may change the model; the index is
    // tested again after each of them.
    const QPersistentModelIndex index = item.siblingAtColumn(0);
    if (!index.isValid() || index.model() != model() || !model()->hasChildren(index))
        return;
    // An item already in the wanted state is not asked about, but its children are still visited.
    if (isExpanded(index) != expanding) {
        TWKOutlineViewDelegate* outlineDelegate = delegate();
        const bool allowed =
            !outlineDelegate || (expanding ? outlineDelegate->outlineViewShouldExpandItem(this, index)
                                           : outlineDelegate->outlineViewShouldCollapseItem(this, index));
        // A refusal also ends the work on this branch: its children are left as they are.
        if (!allowed || !index.isValid())
            return;
        if (expanding)
            expand(index);
        else
            collapse(index);
    }
    if (!withChildren)
        return;
    // The row count is read at every step, as a call for one child may add or remove others.
    for (int row = 0; index.isValid() && row < model()->rowCount(index); ++row)
        changeExpansion(model()->index(row, 0, index), expanding, true);
}

void TWKOutlineView::deselectRowsHiddenBy(const QModelIndex& collapsedItem)
{
    QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return;
    QItemSelection hidden;
    const QModelIndexList selected = selection->selectedIndexes();
    for (const QModelIndex& index : selected) {
        // The collapsed item itself stays selected, and no other row is selected in place of the
        // hidden ones.
        if (isDescendant(index, collapsedItem))
            hidden.select(index, index);
    }
    if (!hidden.isEmpty())
        selection->select(hidden, QItemSelectionModel::Deselect);
}

void TWKOutlineView::deleteSelectedItems()
{
    // The view removes nothing itself: the data source is handed the selected items and decides.
    if (TWKOutlineViewDataSource* source = dataSource())
        source->outlineViewDeleteSelectedItems(this, TWKOutlineViewExtensions::selectedItems(this));
    else
        PlLog::log(missingDeleteMethodWarning());
}

QImage TWKOutlineView::dragImageForRowIndexes(const QList<int>& rows)
{
    QList<QRect> rects;
    for (int row : rows)
        rects.append(rectOfRow(row));
    return TWKTableViewExtensions::dragImageForRowRects(this, rects, false);
}

bool TWKOutlineView::selectionBandIsActive(const QWidget* view)
{
    if (!view)
        return false;
    const QWidget* window = view->window();
    // Focus must be on the view itself. While an editor inside it has the focus, the band takes
    // its inactive colours.
    return window->isActiveWindow() && window->focusWidget() == view;
}

void TWKOutlineView::drawSelectionBand(QPainter& painter, const QRect& rect, const QWidget* view)
{
    if (rect.isEmpty())
        return;
    const bool active = selectionBandIsActive(view);
    const TWKGradient gradient =
        active ? TWKGradient::iTunesSelectionGradient() : TWKGradient::iTunesSelectionGradientInactive();
    gradient.fillRect(painter, rect, true);
    // One-point lines on the band's first and last pixel rows.
    painter.save();
    // Keeps each line on one pixel row. For a band at 40 with a height of 20 these are rows 40 and
    // 59, since bottom() is top + height - 1.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(active ? TWKColorExtensions::iTunesSelectionTopStrokeColor()
                               : TWKColorExtensions::iTunesSelectionTopStrokeColorInactive(),
                        1));
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.setPen(QPen(active ? TWKColorExtensions::iTunesSelectionBottomStrokeColor()
                               : TWKColorExtensions::iTunesSelectionBottomStrokeColorInactive(),
                        1));
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter.restore();
}

// Returns the previous function so that the caller can put it back; an empty one restores the
// system beep.
TWKOutlineView::BeepFunction TWKOutlineView::setBeepFunction(BeepFunction function)
{
    return std::exchange(beepFunction(), std::move(function));
}

TWKOutlineView::DragFunction TWKOutlineView::setDragFunction(DragFunction function)
{
    return std::exchange(dragFunction(), std::move(function));
}

void TWKOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    // Painted before the base draws the cells, so the band lies under their text.
    if (TWKOutlineViewExtensions::isRowOfItemSelected(this, index)) {
        const int left = -horizontalOffset();
        // The band starts at the content's left edge and reaches at least the viewport's right
        // edge. Scrolled by 100, with columns 500 wide in a viewport of 300, it runs from -100 for
        // 500; columns only 200 wide, unscrolled, give 300.
        const int width = qMax(header()->length(), viewport()->width() - left);
        drawSelectionBand(*painter, QRect(left, option.rect.top(), width, option.rect.height()), this);
    }
    QTreeView::drawRow(painter, option, index);
}

void TWKOutlineView::setSelectionOrigin(SelectionOrigin origin, int row, int column)
{
    m_selectionOrigin = origin;
    // Going back to None keeps the clicked row and column, so they can still be read after the
    // event.
    if (origin != SelectionOrigin::None) {
        m_clickedRow = row;
        m_clickedColumn = column;
    }
}

void TWKOutlineView::keyPressEvent(QKeyEvent* event)
{
    m_rowKeptInView = QPersistentModelIndex();
    const int key = event->key();
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && m_isDeletable) {
        deleteSelectedItems();
        event->accept();
        return;
    }
    // Up without a selected row is left to the base. Down is taken in either case, and from a
    // selected row of -1 it goes to row 0.
    if (key == Qt::Key_Down || (key == Qt::Key_Up && selectedRow() >= 0)) {
        moveSelectionByArrow(key == Qt::Key_Up);
        event->accept();
        return;
    }
    if (handleExpansionKey(event)) {
        event->accept();
        return;
    }
    // Stays set during the base call: selectAll() and selectionCommand() read it to recognise the
    // keyboard.
    setSelectionOrigin(SelectionOrigin::Keyboard);
    // A refused move leaves the current row where it was, not only the selection.
    const QPersistentModelIndex current = currentIndex();
    m_keySelectionRefused = false;
    QTreeView::keyPressEvent(event);
    // After a refusal the base has still moved the current row, only without selecting it. This
    // moves it back, and NoUpdate leaves the selection alone.
    if (std::exchange(m_keySelectionRefused, false) && selectionModel())
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    setSelectionOrigin(SelectionOrigin::None);
}

void TWKOutlineView::moveSelectionByArrow(bool up)
{
    const int target = selectedRow() + (up ? -1 : 1);
    // Persistent, because the delegate is asked before the item is used and may change the model.
    const QPersistentModelIndex item = itemAtRow(target);
    if (!item.isValid()) {
        // With five rows and row 4 selected, Down aims at row 5, finds no item and beeps; the
        // selection stays.
        beep();
        return;
    }
    setSelectionOrigin(SelectionOrigin::Keyboard);
    const bool allowed = !delegate() || delegate()->outlineViewShouldSelectItem(this, item);
    setSelectionOrigin(SelectionOrigin::None);
    if (!allowed || !item.isValid() || !selectionModel())
        return;
    // Goes straight to the selection model and not through selectionCommand(), so the delegate is
    // not asked a second time.
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(item);
}

// Returns true when the key is used up, even if the item was already in that state or the delegate
// refused. False hands the key on to the base handling.
bool TWKOutlineView::handleExpansionKey(const QKeyEvent* event)
{
    const QModelIndex current = currentIndex().siblingAtColumn(0);
    if (!current.isValid() || !itemsExpandable() || !model()->hasChildren(current))
        return false;
    int key = event->key();
    // In a right-to-left layout children lie to the left, so Left opens and Right closes.
    if (isRightToLeft() && (key == Qt::Key_Left || key == Qt::Key_Right))
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    const bool expanded = isExpanded(current);
    switch (key) {
    case Qt::Key_Plus:
        expandItem(current);
        return true;
    case Qt::Key_Asterisk:
        expandItem(current, true);
        return true;
    case Qt::Key_Minus:
        collapseItem(current);
        return true;
    case Qt::Key_Right:
        if (expanded)
            return false; // moves into the children
        expandItem(current);
        return true;
    case Qt::Key_Left:
        if (!expanded)
            return false; // moves to the parent
        collapseItem(current);
        return true;
    default:
        return false;
    }
}

// Qt's key handling calls this same method for the select-all key, while keyPressEvent() has the
// origin set to Keyboard.
void TWKOutlineView::selectAll()
{
    // Select All from the keyboard asks whether the selection may change; from code it does not.
    if (m_selectionOrigin == SelectionOrigin::Keyboard && delegate() &&
        !delegate()->selectionShouldChangeInOutlineView(this))
        return;
    QTreeView::selectAll();
}

void TWKOutlineView::keyboardSearch(const QString& search)
{
    const SelectionOrigin previous = m_selectionOrigin;
    // The base search selects through selectionCommand() without an event, so the origin is the
    // only sign that a key is behind it. The earlier value is put back because keyPressEvent() may
    // already have set it.
    setSelectionOrigin(SelectionOrigin::Keyboard);
    QTreeView::keyboardSearch(search);
    setSelectionOrigin(previous);
}

bool TWKOutlineView::keyboardMaySelect(const QModelIndex& index)
{
    TWKOutlineViewDelegate* outlineDelegate = delegate();
    if (!outlineDelegate)
        return true;
    const SelectionOrigin previous = m_selectionOrigin;
    setSelectionOrigin(SelectionOrigin::Keyboard);
    // The general question comes first; the one about the item is asked only if that was allowed.
    const bool allowed = outlineDelegate->selectionShouldChangeInOutlineView(this) &&
                         outlineDelegate->outlineViewShouldSelectItem(this, index.siblingAtColumn(0));
    setSelectionOrigin(previous);
    return allowed;
}

QItemSelectionModel::SelectionFlags TWKOutlineView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QTreeView::selectionCommand(index, event);
    // With an event its type decides, without one the origin does. Mouse presses pass through
    // unchanged, since pressMaySelect() has already asked about them.
    const bool fromKey =
        event ? event->type() == QEvent::KeyPress : m_selectionOrigin == SelectionOrigin::Keyboard;
    if (!fromKey || !index.isValid() || !selects(command))
        return command;
    // The standard key handling asks here, before it moves the selection.
    auto* self = const_cast<TWKOutlineView*>(this);
    const bool allowed = self->keyboardMaySelect(index);
    // One key may lead here more than once, so a refusal is kept until keyPressEvent() reads and
    // clears it.
    self->m_keySelectionRefused = self->m_keySelectionRefused || !allowed;
    return allowed ? command : QItemSelectionModel::NoUpdate;
}

bool TWKOutlineView::isPointInDisclosure(const QPoint& point) const
{
    const QModelIndex item = itemAtRow(rowAtPoint(point));
    if (!item.isValid() || !itemsExpandable() || !model()->hasChildren(item))
        return false;
    // Top-level items have no arrow when the root is not decorated.
    if (!rootIsDecorated() && item.parent() == rootIndex())
        return false;
    // The arrow takes the indentation step just before the item's cell.
    const QRect cell = visualRect(item);
    // With an indentation of 20 and a cell starting at 40, the arrow covers 20 to 39. Right to
    // left, it lies just past the cell's right edge.
    const QRect arrow = isRightToLeft()
                            ? QRect(cell.right() + 1, cell.top(), indentation(), cell.height())
                            : QRect(cell.left() - indentation(), cell.top(), indentation(), cell.height());
    return arrow.contains(point);
}

// Relies on m_clickedRow, which mousePressEvent() sets beforehand. True means the press is used up
// and must not select, even when the row has nothing to expand.
bool TWKOutlineView::handleExpansionClick(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const bool onArrow = isPointInDisclosure(point);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QModelIndex item = itemAtRow(m_clickedRow);
    // Alt-click anywhere on the row; Shift-click only on the arrow, since Shift-click on the row
    // extends the selection.
    const bool wholeBranch = m_usesModifierToExpandOrCollapseAll &&
                             ((modifiers & Qt::AltModifier) || (onArrow && (modifiers & Qt::ShiftModifier)));
    if (!wholeBranch && !onArrow)
        return false;
    if (item.isValid()) {
        // The clicked item's own state sets the direction for the whole branch.
        if (isExpanded(item))
            collapseItem(item, wholeBranch);
        else
            expandItem(item, wholeBranch);
    }
    return true;
}

bool TWKOutlineView::pressMaySelect(const QMouseEvent* event)
{
    TWKOutlineViewDelegate* outlineDelegate = delegate();
    const QModelIndex item = itemAtRow(m_clickedRow);
    // A press beside the rows changes something only when it clears a selection.
    if (!outlineDelegate || (!item.isValid() && !(selectionModel() && selectionModel()->hasSelection())))
        return true;
    const SelectionOrigin previous = m_selectionOrigin;
    // Assigned directly, since setSelectionOrigin() would also overwrite the clicked row and
    // column that the delegate may want to read.
    m_selectionOrigin = SelectionOrigin::Click;
    bool allowed = outlineDelegate->selectionShouldChangeInOutlineView(this);
    // Ctrl-click on a selected row only deselects it.
    const bool deselects = (event->modifiers() & Qt::ControlModifier) && isRowSelected(m_clickedRow);
    // When the click only deselects, nothing new is selected, so just the general question is
    // asked.
    if (allowed && item.isValid() && !deselects)
        allowed = outlineDelegate->outlineViewShouldSelectItem(this, item);
    m_selectionOrigin = previous;
    return allowed;
}

void TWKOutlineView::mousePressEvent(QMouseEvent* event)
{
    m_rowKeptInView = QPersistentModelIndex();
    const QPoint point = event->position().toPoint();
    const bool leftButton = event->button() == Qt::LeftButton;
    if (leftButton) {
        dragStarted = false;
        hasMouseDown = true;
        mouseDownPoint = point;
    }
    // Clears what an earlier press may have left behind if its release did not arrive here.
    m_swallowRelease = false;
    m_clickedRow = rowAtPoint(point);
    m_clickedColumn = m_clickedRow >= 0 ? columnAt(point.x()) : -1;

    // Comes before any selection handling, so using an arrow leaves the selection alone and does
    // not ask the delegate about it. The release is swallowed too, or the base would treat it as a
    // click.
    if (leftButton && handleExpansionClick(event)) {
        m_swallowRelease = true;
        event->accept();
        return;
    }
    m_selectionOrigin = SelectionOrigin::Click;
    const bool allowed = pressMaySelect(event);
    if (!allowed) {
        // Refused (perhaps after an alert that took the release): nothing of the press stays.
        m_selectionOrigin = SelectionOrigin::None;
        // Moves that follow with the button still down then start no drag.
        hasMouseDown = false;
        m_swallowRelease = true;
        event->accept();
        return;
    }
    // The disclosure arrows were handled above: the tree view's own arrow handling is skipped.
    QAbstractItemView::mousePressEvent(event);
    m_selectionOrigin = SelectionOrigin::None;
}

void TWKOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    bool dragged = false;
    if (event->button() == Qt::LeftButton) {
        // Read and reset in one step, so the next press starts clean.
        dragged = std::exchange(dragStarted, false);
        hasMouseDown = false;
    }
    // After a drag the release is no click: a dragged selection stays as it is.
    if (std::exchange(m_swallowRelease, false) || dragged) {
        event->accept();
        return;
    }
    // The base may still change the selection on release, so the origin is set here as well as on
    // the press.
    m_selectionOrigin = SelectionOrigin::Click;
    QAbstractItemView::mouseReleaseEvent(event);
    m_selectionOrigin = SelectionOrigin::None;
}

void TWKOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    // A move with the button down drags rows out or does nothing: no rubber-band selection.
    if (event->buttons() & Qt::LeftButton) {
        startDragIfAllowed(event);
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void TWKOutlineView::startDragIfAllowed(const QMouseEvent* event)
{
    if (!m_isDraggable || dragStarted || !hasMouseDown)
        return;
    const QPoint point = event->position().toPoint();
    // Horizontal and vertical distance are added: with a start distance of 10, a move by 4 and 5
    // is still too short.
    if ((point - mouseDownPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    const int pressedRow = rowAtPoint(mouseDownPoint);
    if (pressedRow < 0)
        return;
    // Pressing inside the selection drags all selected rows; pressing elsewhere drags only the
    // pressed one and does not select it.
    QList<int> rows = selectedRowIndexes();
    if (!rows.contains(pressedRow))
        rows = {pressedRow};

    // Held here until the data source accepts, so a refusal frees it. setMimeData() then hands it
    // over to the drag.
    auto mimeData = std::make_unique<QMimeData>();
    TWKOutlineViewDataSource* source = dataSource();
    if (!source || !source->tableViewWriteRowsWithIndexes(this, rows, mimeData.get()))
        return; // asked again at the next move of this press
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData.release());
    drag->setPixmap(QPixmap::fromImage(dragImageForRowIndexes(rows)));
    // The picture covers the visible rows where they stand, so it is held where it was grabbed.
    drag->setHotSpot(point);
    // Set before the drag runs, because exec() handles events until the drop and a further move
    // must not start a second drag. If the drop takes the release with it, the next press clears
    // this.
    dragStarted = true;
    if (const auto& function = dragFunction())
        function(this, drag);
    else
        drag->exec(m_draggingSourceOperationMask, Qt::CopyAction);
}

void TWKOutlineView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Return commits and stays on the edited row; Tab and Backtab move on as usual.
    const bool endedByReturn = hint == QAbstractItemDelegate::SubmitModelCache;
    // The base closes the editor first; taking the focus afterwards lets the next arrow key reach
    // this view.
    QTreeView::closeEditor(editor, hint);
    if (endedByReturn)
        setFocus(Qt::OtherFocusReason);
}
