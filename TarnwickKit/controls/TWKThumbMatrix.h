#pragma once

#include "PlDelegatePointer.h"

#include <QAction>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

#include <memory>

class QMimeData;
class TWKThumbCell;
class TWKThumbMatrix;

// What a thumbnail grid asks of the one who keeps its files (the thumbnail controller). A method
// the delegate does not override is not implemented: its default body logs the "*** " line and
// does nothing.
class TWKThumbMatrixDelegate
{
public:
    virtual ~TWKThumbMatrixDelegate() = default;

    // Insert what `data` holds at cell position `index` (-1 for a paste).
    virtual void thumbMatrixAcceptedDataFromPasteboard(TWKThumbMatrix* matrix, const QMimeData* data,
                                                       int index);
    // The full paths of the files of the cells at `positions` (ascending).
    virtual QStringList filenamesForDraggingFromCellPositions(const QList<int>& positions,
                                                              TWKThumbMatrix* matrix);
    // Move those files (full paths) to position `index`: a drag inside the grid.
    virtual void thumbMatrixDraggedFiles(TWKThumbMatrix* matrix, const QStringList& files, int index);
    // Rename the file of the cell at `index`; `name` comes without the extension.
    virtual void thumbMatrixChangedNameOfImageAtIndex(TWKThumbMatrix* matrix, int index, const QString& name);

    // Optional: move the selected cells' files to the Trash. Not implemented: nothing happens.
    virtual void moveFilesToTrash(QObject* sender) {}
    // Optional: open the selected cells' files with the application of the "Open With" item
    // `sender`, whose data is the application's desktop entry. The grid offers the "Open With"
    // submenu only to a delegate that answers true to opensFilesWithApplications().
    virtual void openFileWithApplication(QAction* sender) {}
    virtual bool opensFilesWithApplications() const { return false; }
};

// Whoever owns the grid: told of selection changes and asked to open and add images. A method
// the target does not override is not implemented: its default body logs the "*** " line.
class TWKThumbMatrixActionTarget
{
public:
    virtual ~TWKThumbMatrixActionTarget() = default;

    // After every press in the grid.
    virtual void selectionDidChangeInMatrix(TWKThumbMatrix* matrix);
    // `sender` is the grid on a double-click, the menu item from the context menu.
    virtual void openImageInWindow(QObject* sender);
    virtual void addImages(QObject* sender);
    virtual void addImageFromClipboard(QObject* sender);
};

// A grid of thumbnails for a folder of pictures: a table of TWKThumbCells (one per slot, counted
// row by row) in list selection mode. It handles selection clicks, renaming in place (a click on
// the name of the selected cell), double-click to open, dragging files out after a 0.2 s hold,
// drops and pastes of files, pictures and rich text with an insertion line between cells,
// Delete and Backspace to move files to the Trash, and a context menu with "Open With". It knows
// nothing of files itself: every file operation is asked of its delegate.
class TWKThumbMatrix : public QTableWidget
{
    Q_OBJECT

public:
    // How long the button must be held before a movement drags.
    static constexpr int dragDelayMilliseconds = 200;

    explicit TWKThumbMatrix(QWidget* parent = nullptr);
    TWKThumbMatrix(int rows, int columns, QWidget* parent = nullptr);
    ~TWKThumbMatrix() override;

    TWKThumbMatrixDelegate* delegate() const { return m_delegate; }
    void setDelegate(TWKThumbMatrixDelegate* delegate) { m_delegate = delegate; }
    TWKThumbMatrixActionTarget* actionTarget() const { return m_actionTarget; }
    void setActionTarget(TWKThumbMatrixActionTarget* target) { m_actionTarget = target; }

    // The folder of the pictures shown: the "Open With" submenu looks at its files.
    QString basePath() const { return m_basePath; }
    void setBasePath(const QString& path) { m_basePath = path; }
    // Governs dragging out and accepting drops and pastes alike.
    bool isDraggable() const { return m_isDraggable; }
    void setDraggable(bool draggable) { m_isDraggable = draggable; }
    bool isDoubleClickable() const { return m_isDoubleClickable; }
    void setDoubleClickable(bool doubleClickable) { m_isDoubleClickable = doubleClickable; }
    bool hasContextMenu() const { return m_menu != nullptr; }
    void setHasContextMenu(bool hasMenu);

    // Cells. Positions count row by row from 0.
    TWKThumbCell* cellAt(int row, int column) const;
    TWKThumbCell* cellAtPosition(int position) const;
    QList<TWKThumbCell*> cells() const;
    int numberOfCells() const { return rowCount() * columnCount(); }
    // The cell that counts as "the" selected one: the current cell when selected, else the first
    // selected; nullptr when none is selected.
    TWKThumbCell* selectedCell() const;
    // The selected cells, in position order.
    QList<TWKThumbCell*> selectedCells() const;
    void selectCell(TWKThumbCell* cell);
    QRect cellFrame(const TWKThumbCell* cell) const;

    // Gives the grid `rows` x `columns` slots, keeping the cells in position order: the first
    // cells stay first, missing slots get new cells, cells beyond the last slot go.
    void renewRows(int rows, int columns);
    void addRow();
    QSize cellSize() const { return m_cellSize; }
    void setCellSize(const QSize& size);
    // Cells touch: there is no room between them.
    QSize intercellSpacing() const { return QSize(0, 0); }

    // Hands the clipboard to the delegate at index -1 when the grid is draggable and the clipboard
    // holds something it accepts.
    void paste();
    // Sends the delegate's moveFilesToTrash with the same sender.
    void moveFilesToTrash(QObject* sender);
    // The context menu for a press at `position` (viewport coordinates), or nullptr without one.
    QMenu* menuForEvent(const QPoint& position);

    // Move inside the application, copy outside it (Qt offers only the copy to other programs,
    // so no other program can move a picture out of the folder).
    Qt::DropActions draggingSourceOperationMaskForLocal(bool local) const;
    // True for files (local file URLs), PNG, JPEG, TIFF and other pictures, and flat RTFD.
    static bool shouldAcceptData(const QMimeData* data);

    // State of a press and a rename, for the window's owner and for tests.
    QLineEdit* nameEditor();
    TWKThumbCell* editedCell() const;
    bool isEditingName() const { return m_isEditing; }
    bool canDrag() const { return m_canDrag; }
    // Where a drop would go now: the position before which it inserts, or -1 outside a drag.
    int insertionIndex() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Runs the drag of `data` showing `picture` with the pointer at `hotSpot` of it. QDrag::exec
    // blocks until the drop; tests replace this to see what would be dragged.
    virtual void executeDrag(std::unique_ptr<QMimeData> data, const QImage& picture, const QPoint& hotSpot);
    virtual void beep();

private:
    void setUp();
    void handlePress(QMouseEvent* event, int clickCount);
    void abandonEditing();
    void commitEditing();
    bool textShouldEndEditing() const;
    void startDragDelayTimer();
    void cancelDragDelayTimer();
    void dragDelayTimerFire();
    bool acceptsDrag(const QMimeData* data) const { return m_isDraggable && shouldAcceptData(data); }
    Qt::DropAction dropActionFor(QDropEvent* event) const;
    bool isOwnDrag(QDropEvent* event) const;
    // Where a drop lands: the cell under the point (-1, -1 on none), whether after its middle, and
    // the position before which it inserts (the end of the grid on no cell).
    struct DropPlace
    {
        int row = -1;
        int column = -1;
        bool after = false;
        int index = 0;
    };
    DropPlace dropPlaceAtPoint(const QPoint& point) const;
    void setUpMenu();
    QMenu* openWithMenuForFile(const QString& path);
    void openImagesFromMenu();
    void addImagesFromMenu();
    void addImageFromClipboardFromMenu();

    PlDelegatePointer<TWKThumbMatrixDelegate> m_delegate;
    PlDelegatePointer<TWKThumbMatrixActionTarget> m_actionTarget;
    QString m_basePath;
    bool m_isDraggable = false;
    bool m_isDoubleClickable = false;
    QSize m_cellSize{64, 64};

    // The press and the rename.
    QPoint m_mouseDownPoint;
    bool m_standardPress = false; // the press went through the table's own handling
    bool m_isEditing = false;
    QPersistentModelIndex m_editedCell;
    QString m_editedName; // the cell's name when the rename began
    QPointer<QLineEdit> m_nameEditor;
    bool m_canDrag = false;
    bool m_isDragging = false;
    QTimer m_dragDelayTimer;

    // The insertion line of a drag over the grid.
    bool m_showsInsertion = false;
    int m_insertionRow = -1;
    int m_insertionColumn = -1;
    bool m_insertionAfter = false;

    QPointer<QMenu> m_menu;
    QPointer<QAction> m_openWithItem;       // the menu's "Open With"
    QHash<QString, QMenu*> m_openWithMenus; // by MIME type name, children of m_menu
};
