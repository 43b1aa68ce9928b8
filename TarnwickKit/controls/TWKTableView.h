#pragma once

#include "PlDelegatePointer.h"

#include <QList>
#include <QTableView>

class TWKTableView;

// What a table view asks of its data source beyond the model, which gives rows and columns.
class TWKTableViewDataSource
{
public:
    virtual ~TWKTableViewDataSource() = default;

    // The Delete keys: delete the selected rows (ascending). A data source that does not
    // implement it keeps this body, which logs the warning of a missing method and deletes
    // nothing.
    virtual void tableViewDeleteSelectedRows(TWKTableView* tableView, const QList<int>& rows);
};

// What a table view asks its delegate. Every method is optional; the default bodies answer yes.
// While a question runs, the view's clickedRow, clickedColumn and selectionOrigin tell where it
// comes from.
class TWKTableViewDelegate
{
public:
    virtual ~TWKTableViewDelegate() = default;

    // Before a click or a key changes the selection.
    virtual bool selectionShouldChangeInTableView(TWKTableView* tableView) { return true; }
    // Before a click, a drag across the rows or a key selects the row.
    virtual bool tableViewShouldSelectRow(TWKTableView* tableView, int row) { return true; }
};

// The kit's table view for short lists: whole rows are selected; the Delete keys (Backspace and
// Delete) go to the data source when the view is deletable; other keys get the standard
// handling only while it accepts key events, and are otherwise taken and dropped, so that no
// parent sees them (Tab and Backtab still move the focus); Return ends an edit on the same row.
//
// The selection is asked of the delegate before a click, a drag or a key moves it; code that
// selects rows itself is not asked.
class TWKTableView : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool deletable READ isDeletable WRITE setDeletable)
    Q_PROPERTY(bool acceptsKeyEvents READ acceptsKeyEvents WRITE setAcceptsKeyEvents)
    Q_PROPERTY(int rowHeight READ rowHeight WRITE setRowHeight)
    Q_PROPERTY(SelectionHighlightStyle selectionHighlightStyle READ selectionHighlightStyle WRITE
                   setSelectionHighlightStyle)

public:
    enum class SelectionOrigin
    {
        None,     // code, or nothing under way
        Click,    // a mouse press or a drag across the rows
        Keyboard, // a key
    };
    // How the table shows its selected rows; it draws them itself (with the platform's
    // highlight) in every style but None.
    enum SelectionHighlightStyle
    {
        SelectionHighlightStyleNone = -1,
        SelectionHighlightStyleRegular = 0,
        SelectionHighlightStyleSourceList = 1,
    };
    Q_ENUM(SelectionHighlightStyle)

    explicit TWKTableView(QWidget* parent = nullptr);
    ~TWKTableView() override;

    TWKTableViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(TWKTableViewDataSource* dataSource) { m_dataSource = dataSource; }
    TWKTableViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TWKTableViewDelegate* delegate) { m_delegate = delegate; }

    bool isDeletable() const { return m_isDeletable; }
    void setDeletable(bool deletable) { m_isDeletable = deletable; }
    bool acceptsKeyEvents() const { return m_acceptsKeyEvents; }
    void setAcceptsKeyEvents(bool accepts) { m_acceptsKeyEvents = accepts; }
    SelectionHighlightStyle selectionHighlightStyle() const { return m_selectionHighlightStyle; }
    void setSelectionHighlightStyle(SelectionHighlightStyle style);

    // Every row has this height (the rows' fixed section size).
    int rowHeight() const;
    void setRowHeight(int height);
    int numberOfRows() const;
    QList<int> selectedRowIndexes() const;
    // Selects the rows (replacing the selection unless extending) without asking the delegate.
    void selectRowIndexes(const QList<int>& rows, bool extendSelection = false);
    void deselectAll();

    // The row and column of the press being handled or last handled; -1 beside the rows or
    // columns, and -1 while a key is handled.
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    SelectionOrigin selectionOrigin() const { return m_selectionOrigin; }

    // Sends the selected rows to the data source (the Delete keys come here).
    void deleteSelectedRows();
    void selectAll() override;

    // The line a Delete key logs when the data source cannot delete.
    static QString missingDeleteMethodWarning();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    bool mayChangeSelectionTo(int row, bool deselectsOnly);

    PlDelegatePointer<TWKTableViewDataSource> m_dataSource;
    PlDelegatePointer<TWKTableViewDelegate> m_delegate;
    bool m_isDeletable = false;
    bool m_acceptsKeyEvents = false;
    SelectionHighlightStyle m_selectionHighlightStyle = SelectionHighlightStyleRegular;

    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    SelectionOrigin m_selectionOrigin = SelectionOrigin::None;
    bool m_keySelectionRefused = false; // the delegate refused a move of the key being handled
    bool m_swallowRelease = false;      // the press was refused: its moves and release are dropped
    int m_lastDragRow = -1;             // the row a drag across the rows last asked about
};
