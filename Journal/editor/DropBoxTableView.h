#pragma once

#include "PlDelegatePointer.h"

#include <QList>
#include <QTableView>

class DropBoxTableView;
class QMimeData;

// What the drop box's list asks of its delegate. Every method is optional: the default bodies
// behave as if the delegate did not answer (nothing is deleted, dragged or dropped).
class DropBoxTableViewDelegate
{
public:
    virtual ~DropBoxTableViewDelegate() = default;

    // The Delete or Backspace key.
    virtual void deleteAction() {}
    // Whether the selection may move to another row now (false: the list beeps and keeps it).
    virtual bool selectionShouldChangeInTableView(DropBoxTableView* view) { return true; }
    // The data of a drag of these rows out of the list; nullptr starts no drag.
    virtual QMimeData* tableViewWriteRows(DropBoxTableView* view, const QList<int>& rows) { return nullptr; }
    // Whether a drag may drop between the rows at `row` (0 to the row count); `fromThisList`
    // when the drag started in this very list.
    virtual bool tableViewValidateDrop(DropBoxTableView* view, const QMimeData* data, bool fromThisList,
                                       int row)
    {
        return false;
    }
    // The drop itself; true when it was taken.
    virtual bool tableViewAcceptDrop(DropBoxTableView* view, const QMimeData* data, int row) { return false; }
};

// The drop box's file list: alternating rows, no focus frame, one row selected at a time, drags
// of the selected row out. Drops land between rows only: the row boundary nearest the pointer,
// shown as a line. The Delete and Backspace keys send deleteAction to the delegate. A rename that
// ends with Return stays on its row.
class DropBoxTableView : public QTableView
{
    Q_OBJECT

public:
    explicit DropBoxTableView(QWidget* parent = nullptr);

    DropBoxTableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(DropBoxTableViewDelegate* delegate) { m_delegate = delegate; }

    // Whether drags of files and text are taken (the drawer stops taking them as it closes).
    bool acceptsDrops() const { return m_acceptsDrops; }
    void setAcceptsDrops(bool accepts);

    int selectedRow() const;
    // The row boundary a drop at this viewport position goes to: 0 to the row count.
    int dropRowAt(const QPoint& position) const;
    // The boundary a drag over the list would now drop at, or -1.
    int dropIndicatorRow() const { return m_dropRow; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    bool answerDrag(QDropEvent* event);
    void setDropRow(int row);

    PlDelegatePointer<DropBoxTableViewDelegate> m_delegate;
    bool m_acceptsDrops = true;
    int m_dropRow = -1;
    int m_pressedRow = -1;
};
