#pragma once

#include "PlDelegatePointer.h"

#include <QList>
#include <QModelIndex>
#include <QTreeView>
#include <QVariant>

#include <functional>

class QDrag;
class QMimeData;
class QPainter;
class TWKOutlineView;

// What an outline view asks of its data source beyond the model, which gives the rows, the
// columns and (through hasChildren) which items are expandable. Items are first-column indexes
// of the view's model.
class TWKOutlineViewDataSource
{
public:
    virtual ~TWKOutlineViewDataSource() = default;

    // The Delete keys: delete the selected items (ascending row order). A data source that does
    // not implement it keeps this body, which logs the warning of a missing method and deletes
    // nothing.
    virtual void outlineViewDeleteSelectedItems(TWKOutlineView* outlineView, const QModelIndexList& items);
    // A row drag: write the items to the drag's data and answer true, or false to refuse the drag.
    virtual bool outlineViewWriteItems(TWKOutlineView* outlineView, const QModelIndexList& items,
                                       QMimeData* pasteboard)
    {
        return false;
    }
    // The drag asks this with the dragged rows; the default hands their items to
    // outlineViewWriteItems, so a data source implements either.
    virtual bool tableViewWriteRowsWithIndexes(TWKOutlineView* outlineView, const QList<int>& rows,
                                               QMimeData* pasteboard);
    // Expanded items kept under the autosave name: the value that stands for an item in the user
    // defaults (a property-list value), and the item for such a value (invalid when it is gone).
    // Without them nothing is kept.
    virtual QVariant outlineViewPersistentObjectForItem(TWKOutlineView* outlineView, const QModelIndex& item)
    {
        return {};
    }
    virtual QModelIndex outlineViewItemForPersistentObject(TWKOutlineView* outlineView,
                                                           const QVariant& object)
    {
        return {};
    }
};

// What an outline view asks its delegate. Every method is optional; the default bodies answer
// yes. While a question about a click runs, the view's clickedRow, clickedColumn and
// selectionOrigin tell where it comes from.
class TWKOutlineViewDelegate
{
public:
    virtual ~TWKOutlineViewDelegate() = default;

    // Before a click or a key of the standard handling changes the selection.
    virtual bool selectionShouldChangeInOutlineView(TWKOutlineView* outlineView) { return true; }
    // Before a click, an arrow key or another key selects the item.
    virtual bool outlineViewShouldSelectItem(TWKOutlineView* outlineView, const QModelIndex& item)
    {
        return true;
    }
    // Before expandItem or collapseItem changes the item (clicks and keys go through them).
    virtual bool outlineViewShouldExpandItem(TWKOutlineView* outlineView, const QModelIndex& item)
    {
        return true;
    }
    virtual bool outlineViewShouldCollapseItem(TWKOutlineView* outlineView, const QModelIndex& item)
    {
        return true;
    }
};

// The kit's outline view. Selected rows get a gradient band under their cells; the Delete keys
// (Backspace and Delete) go to the data source; Up and Down move a single selection only as far
// as the delegate allows and beep at the ends; with usesModifierToExpandOrCollapseAll an
// Alt-click on a row (or a Shift-click on its disclosure arrow, for window managers that take
// Alt-click) expands or collapses the item with all its descendants; Return ends an edit on the
// same row; rows are dragged out with a picture of the rows as they stand on screen, at most
// one drag per press.
//
// The selection is asked of the delegate before a click or a key moves it; code that selects
// rows itself is not asked. Collapsing an item deselects the rows it hides.
class TWKOutlineView : public QTreeView
{
    Q_OBJECT
    Q_PROPERTY(bool draggable READ isDraggable WRITE setDraggable)
    Q_PROPERTY(bool deletable READ isDeletable WRITE setDeletable)
    Q_PROPERTY(bool usesModifierToExpandOrCollapseAll READ usesModifierToExpandOrCollapseAll WRITE
                   setUsesModifierToExpandOrCollapseAll)

public:
    enum class SelectionOrigin
    {
        None,     // code, or nothing under way
        Click,    // a mouse press on the view
        Keyboard, // a key
    };

    explicit TWKOutlineView(QWidget* parent = nullptr);
    ~TWKOutlineView() override;

    TWKOutlineViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(TWKOutlineViewDataSource* dataSource) { m_dataSource = dataSource; }
    TWKOutlineViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TWKOutlineViewDelegate* delegate) { m_delegate = delegate; }

    bool isDeletable() const { return m_isDeletable; }
    void setDeletable(bool deletable) { m_isDeletable = deletable; }
    bool isDraggable() const { return m_isDraggable; }
    void setDraggable(bool draggable) { m_isDraggable = draggable; }
    bool verticalMotionCanBeginDrag() const { return true; }
    bool usesModifierToExpandOrCollapseAll() const { return m_usesModifierToExpandOrCollapseAll; }
    void setUsesModifierToExpandOrCollapseAll(bool uses) { m_usesModifierToExpandOrCollapseAll = uses; }
    // The drop actions a row drag offers (copy by default).
    Qt::DropActions draggingSourceOperationMask() const { return m_draggingSourceOperationMask; }
    void setDraggingSourceOperationMask(Qt::DropActions mask) { m_draggingSourceOperationMask = mask; }

    // With an autosave name and autosaveExpandedItems, the expanded items are kept in the user
    // defaults (the data source's persistent objects, under autosaveKey(name)) whenever an item
    // expands or collapses, and are expanded again (through expandItem) when the name is set and
    // after every reset of the model.
    QString autosaveName() const { return m_autosaveName; }
    void setAutosaveName(const QString& name);
    bool autosaveExpandedItems() const { return m_autosaveExpandedItems; }
    void setAutosaveExpandedItems(bool autosave);
    static QString autosaveKey(const QString& name);

    void setModel(QAbstractItemModel* model) override;

    // Rows (see TWKOutlineViewExtensions).
    int numberOfRows() const;
    QModelIndex itemAtRow(int row) const;
    int rowForItem(const QModelIndex& item) const;
    QRect rectOfRow(int row) const;
    int rowAtPoint(const QPoint& point) const;
    QList<int> selectedRowIndexes() const;
    int selectedRow() const;
    bool isRowSelected(int row) const;
    // Selects the rows (replacing the selection unless extending) without asking the delegate.
    void selectRowIndexes(const QList<int>& rows, bool extendSelection = false);
    void deselectAll();
    // Scrolls the row into view and keeps it there while the view changes size (a window that
    // is still finding its size at launch), until the user scrolls, clicks or types in it.
    void scrollRowToVisible(int row);

    // The row and column of the press being handled or last handled; -1 for a press beside the
    // rows or columns, and -1 while a key is handled.
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    SelectionOrigin selectionOrigin() const { return m_selectionOrigin; }

    // Expand and collapse, asking the delegate for each item that would change. With children,
    // every descendant follows.
    void expandItem(const QModelIndex& item, bool expandChildren = false);
    void collapseItem(const QModelIndex& item, bool collapseChildren = false);
    bool isItemExpanded(const QModelIndex& item) const;

    // Sends the selected items to the data source (the Delete keys come here).
    void deleteSelectedItems();
    void selectAll() override;

    // The picture of a row drag: the visible rectangle's size, each row at its place on screen
    // with a one-point frame.
    QImage dragImageForRowIndexes(const QList<int>& rows);

    // The selection band over `rect` (in the painter's coordinates), in the active colours when
    // `view` is its window's focus widget in the active window, else in the inactive ones.
    static void drawSelectionBand(QPainter& painter, const QRect& rect, const QWidget* view);
    static bool selectionBandIsActive(const QWidget* view);

    // What a refused beep and a started drag do. Tests replace them to count beeps and to
    // record drags without running one; an empty function restores the default. Each returns
    // the previous function.
    using BeepFunction = std::function<void()>;
    using DragFunction = std::function<void(TWKOutlineView* view, QDrag* drag)>;
    static BeepFunction setBeepFunction(BeepFunction function);
    // The beep of a refused move, for the outline and its data source alike.
    static void beep();
    static DragFunction setDragFunction(DragFunction function);

    // The line a Delete key logs when the data source cannot delete.
    static QString missingDeleteMethodWarning();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void changeBranch(const QModelIndex& item, bool expanding, bool withChildren);
    void changeExpansion(const QModelIndex& item, bool expanding, bool withChildren);
    bool handleExpansionClick(QMouseEvent* event);
    bool pressMaySelect(const QMouseEvent* event);
    bool keyboardMaySelect(const QModelIndex& index);
    void moveSelectionByArrow(bool up);
    bool handleExpansionKey(const QKeyEvent* event);
    bool isPointInDisclosure(const QPoint& point) const;
    void startDragIfAllowed(const QMouseEvent* event);
    void deselectRowsHiddenBy(const QModelIndex& collapsedItem);
    void setSelectionOrigin(SelectionOrigin origin, int row = -1, int column = -1);
    void saveExpandedItems();
    void restoreExpandedItems();

    PlDelegatePointer<TWKOutlineViewDataSource> m_dataSource;
    PlDelegatePointer<TWKOutlineViewDelegate> m_delegate;
    bool m_isDraggable = false;
    bool m_isDeletable = false;
    bool m_usesModifierToExpandOrCollapseAll = false;
    Qt::DropActions m_draggingSourceOperationMask = Qt::CopyAction;

    QPersistentModelIndex m_rowKeptInView;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    SelectionOrigin m_selectionOrigin = SelectionOrigin::None;
    bool m_keySelectionRefused = false; // the delegate refused a move of the key being handled
    bool m_swallowRelease = false;      // the press was handled here: its release is not the base's
    QString m_autosaveName;
    bool m_autosaveExpandedItems = false;
    bool m_restoringExpandedItems = false;
    int m_changingBranch = 0; // inside a whole-branch expand or collapse: kept once at its end
};
