/*
 * Checks the kit's table views and the cells that draw in them, by sending key and mouse events to
 * a shown window or by calling the layout methods directly. Before a test, init() builds a
 * five-row model, a parent window that notes the keys reaching it, the view, and a recorder
 * serving as both delegate and data source; cleanup() takes them down again. Tests with a _data()
 * partner run once per named row and fetch its columns by name, so names and types must agree in
 * both. Tests of the resizing table and its cells build their own models and tables instead of
 * using the shared view.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlWindowDescriptionLoader.h"
#include "TWKColorExtensions.h"
#include "TWKOutlineView.h"
#include "TWKResizingTableCell.h"
#include "TWKResizingTableView.h"
#include "TWKTableView.h"
#include "TWKTableViewExtensions.h"
#include "TWResizingTableViewImageCell.h"

#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using Origin = TWKTableView::SelectionOrigin;

namespace {

// A journal record as the journals list gives it to its cells.
QVariantMap record(const QString& title, const QString& comment, const QString& icon = QString())
{
    QVariantMap result{{QStringLiteral("titleStringValue"), title},
                       {QStringLiteral("commentStringValue"), comment}};
    // A record without an icon has no icon key at all, which is the case the layout test uses for
    // text without a picture.
    if (!icon.isEmpty())
        result.insert(QStringLiteral("iconImage"), icon);
    return result;
}

// Refills the model from nothing with texts that name their own position, such as "Row 2 col 0".
// With rows = 0 the model keeps its columns but has no rows, which the empty-table cases rely on.
void fillRows(QStandardItemModel& model, int rows, int columns = 2)
{
    model.clear();
    // clear() drops the columns too, so the count is set again after it; otherwise an empty model
    // would have no columns.
    model.setColumnCount(columns);
    for (int row = 0; row < rows; ++row) {
        QList<QStandardItem*> cells;
        for (int column = 0; column < columns; ++column)
            cells.append(new QStandardItem(QStringLiteral("Row %1 col %2").arg(row).arg(column)));
        // The model takes ownership of the appended items, so nothing here deletes them.
        model.appendRow(cells);
    }
}

// Plays both roles the view talks to. It answers selection questions with a fixed yes or no and
// keeps a copy of what the view reported at that moment, and it notes delete requests without
// carrying them out, so the model keeps its rows.
class Recorder : public QObject, public TWKTableViewDelegate, public TWKTableViewDataSource
{
public:
    // The answer to the selection questions that follow; a test changes it between events to turn
    // a refusal into a permission.
    bool allowsSelection = true;
    // Runs inside the question, before the answer goes back to the view. A test uses it to process
    // events at the point where an application might show an alert.
    std::function<void()> whileAsked;
    // The view's state as seen during the question. It has to be copied then, because the origin
    // is back at None once the click is over.
    struct Question
    {
        int row;
        Origin origin;
        int clickedRow;
        int clickedColumn;
    };
    QList<Question> questions;
    // One inner list per request: {{1}} means a single request for row 1, and an empty outer list
    // means the view did not ask.
    QList<QList<int>> deletions;

    bool tableViewShouldSelectRow(TWKTableView* view, int row) override
    {
        // The question is noted before the hook runs, since events handled in the hook could
        // change what the view reports.
        questions.append({row, view->selectionOrigin(), view->clickedRow(), view->clickedColumn()});
        if (whileAsked)
            whileAsked();
        return allowsSelection;
    }
    void tableViewDeleteSelectedRows(TWKTableView*, const QList<int>& rows) override
    {
        deletions.append(rows);
    }
};

// Overrides nothing, so a delete request ends in the interface's own default. The warning test
// needs a source that is present but lacks the method.
class SilentSource : public TWKTableViewDataSource
{
};

// Parent of the tested view. Qt offers a key event to the parent widget when the child ignores it,
// so a key in this list is one the table passed on, and an empty list means the table kept it.
class KeyWitness : public QWidget
{
public:
    QList<int> keys;

protected:
    // The base class is not called, so the event stays accepted and goes no further up.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// Opens up the protected state() of QAbstractItemView, so that tests can tell a view at rest from
// one still selecting by drag or still editing.
class ProbedTableView : public TWKTableView
{
public:
    using TWKTableView::TWKTableView;
    bool isIdle() const { return state() == NoState; }
    bool isEditing() const { return state() == EditingState; }
};

// Delivers a mouse event straight to the widget, and returns after it has been handled, so results
// can be checked on the next line. The point is in the target's own coordinates; for a table that
// means the viewport, not the view.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt reports no causing button for a move; the buttons argument says what is held. So a drag
    // step is NoButton with LeftButton held, and a release is LeftButton with nothing held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), target->mapToGlobal(QPointF(point)), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// An alert run from inside a question: a nested event loop, as a modal window has.
void runAlert()
{
    QEventLoop alert;
    // A zero timer fires once the loop has started and ends it again. Without it exec() would not
    // return.
    QTimer::singleShot(0, &alert, &QEventLoop::quit);
    alert.exec();
}

// Reads a pixel by its widget coordinates. A grab on a high-density screen has more pixels than
// points: at a ratio of 2 the point (5, 20) is read at pixel (10, 40).
QColor pixelAt(const QImage& image, const QPoint& point)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

} // namespace

class TestTWKTableView : public QObject
{
    Q_OBJECT

private:
    QStandardItemModel m_model;
    // Owns m_view, which is its child widget; m_view is a plain pointer for that reason and must
    // not be deleted on its own.
    std::unique_ptr<KeyWitness> m_window;
    ProbedTableView* m_view = nullptr;
    // Must outlive the view, which is handed its raw pointer as delegate and data source.
    std::unique_ptr<Recorder> m_recorder;

    // Centre of a cell in viewport coordinates, so it fits events sent to the viewport. The row
    // must be scrolled into view for the point to hit it.
    QPoint cellPoint(int row, int column = 0) const
    {
        return m_view->visualRect(m_model.index(row, column)).center();
    }

private slots:
    void init();
    void cleanup();

    void keysFollowDeletionAndKeyAcceptance_data();
    void keysFollowDeletionAndKeyAcceptance();
    void deleteWithoutTheMethodWarns_data();
    void deleteWithoutTheMethodWarns();
    void returnEndsAnEditOnTheSameRow_data();
    void returnEndsAnEditOnTheSameRow();
    void delegateLearnsTheClickedColumnOrTheKeyboard();
    void refusedPressDropsTheRestOfTheGesture();
    void redrawFitsTheRowHeight_data();
    void redrawFitsTheRowHeight();
    void wantedFrameHeight_data();
    void wantedFrameHeight();
    void madeInCodeOrFromADescription();
    void resizingCellFontSizes_data();
    void resizingCellFontSizes();
    void resizingCellLayout_data();
    void resizingCellLayout();
    void cellsDrawTheBandOnlyWhereTheViewShowsNoSelection();
    void imageCellScalesItsImage_data();
    void imageCellScalesItsImage();
    void tableDragImageKeepsScrolledRowsInPlace();
};

// Gives the test a fresh view in an active window, so no selection, setting or recorded question
// carries over from the test before.
void TestTWKTableView::init()
{
    fillRows(m_model, 5);
    m_window = std::make_unique<KeyWitness>();
    m_window->resize(320, 240);
    m_view = new ProbedTableView(m_window.get());
    m_view->setGeometry(0, 0, 320, 240);
    m_view->setModel(&m_model);
    m_recorder = std::make_unique<Recorder>();
    m_view->setDelegate(m_recorder.get());
    m_view->setDataSource(m_recorder.get());
    m_window->show();
    m_window->activateWindow();
    // Keyboard focus needs an active window. The edit test compares the application's focus
    // widget, which would be null otherwise.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_view->setFocus();
}

void TestTWKTableView::cleanup()
{
    // The window goes first and takes the view with it while the recorder still exists; the
    // reverse order would leave the view holding a dead delegate for a moment.
    m_window.reset();
    m_view = nullptr;
    m_recorder.reset();
}

// Each row combines the two switches of the view with one key. A key can end in three ways: the
// table acts on it, drops it silently, or passes it to the parent.
void TestTWKTableView::keysFollowDeletionAndKeyAcceptance_data()
{
    QTest::addColumn<bool>("deletable");
    QTest::addColumn<bool>("acceptsKeys");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<QList<int>>>("deletions");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<bool>("parentSeesKey");

    const QList<QList<int>> none;
    // One request carrying the single selected row 1.
    const QList<QList<int>> rowOne{{1}};
    QTest::newRow("keys off, deletable: Delete deletes")
        << true << false << int(Qt::Key_Delete) << rowOne << 1 << false;
    QTest::newRow("keys off, deletable: Backspace deletes")
        << true << false << int(Qt::Key_Backspace) << rowOne << 1 << false;
    QTest::newRow("keys off: an arrow is dropped")
        << true << false << int(Qt::Key_Down) << none << 1 << false;
    QTest::newRow("keys off: a letter is dropped") << false << false << int(Qt::Key_A) << none << 1 << false;
    QTest::newRow("keys off, not deletable: Delete is dropped")
        << false << false << int(Qt::Key_Delete) << none << 1 << false;
    // With keys accepted, Down moves the selection from row 1 to row 2. The same key with keys
    // off, above, leaves it at 1 and still does not reach the parent.
    QTest::newRow("keys on: an arrow moves the selection")
        << true << true << int(Qt::Key_Down) << none << 2 << false;
    // The table accepts keys but may not delete, so Delete gets ordinary key handling, and the
    // parent window sees it.
    QTest::newRow("keys on, not deletable: Delete is the table's to pass on")
        << false << true << int(Qt::Key_Delete) << none << 1 << true;
}

void TestTWKTableView::keysFollowDeletionAndKeyAcceptance()
{
    QFETCH(bool, deletable);
    QFETCH(bool, acceptsKeys);
    QFETCH(int, key);
    QFETCH(QList<QList<int>>, deletions);
    QFETCH(int, selectedAfter);
    QFETCH(bool, parentSeesKey);

    // Both switches start off in a plain table. Checking this first makes sure the settings below
    // come from the test row.
    QVERIFY(!m_view->isDeletable());
    QVERIFY(!m_view->acceptsKeyEvents());
    m_view->setDeletable(deletable);
    m_view->setAcceptsKeyEvents(acceptsKeys);
    m_view->selectRowIndexes({1});
    // Capture begins before the key press, so a warning written while the key is handled would
    // show up in the check below.
    PlLog::Capture log;
    QTest::keyClick(m_view, Qt::Key(key));
    QCOMPARE(m_recorder->deletions, deletions);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{selectedAfter});
    QCOMPARE(!m_window->keys.isEmpty(), parentSeesKey);
    QVERIFY(log.lines().isEmpty());
    // The view asks the data source to delete and leaves the model alone. As the recorder removes
    // nothing, all five rows remain even after a delete request.
    QCOMPARE(m_model.rowCount(), 5);
}

void TestTWKTableView::deleteWithoutTheMethodWarns_data()
{
    QTest::addColumn<bool>("hasSource");
    QTest::newRow("data source without the method") << true;
    QTest::newRow("no data source") << false;
}

// Asks for a deletion that nobody can carry out, with a source lacking the method and then with no
// source. Both must give the same warning and leave rows and selection as they were.
void TestTWKTableView::deleteWithoutTheMethodWarns()
{
    QFETCH(bool, hasSource);
    SilentSource silent;
    m_view->setDataSource(hasSource ? &silent : nullptr);
    m_view->setDeletable(true);
    m_view->selectRowIndexes({3});
    PlLog::Capture log;
    QTest::keyClick(m_view, Qt::Key_Backspace);
    // The list has one entry: the warning is logged as a single message with line breaks in it,
    // not as three messages.
    QCOMPARE(log.lines(), QStringList{QStringLiteral(
                              "*** Warning ***\nIncomplete implementation of TWKTableView data source\n "
                              "Data Source method -[NSObject(TWKTableViewDataSource) "
                              "tableView:deleteSelectedRows:] not implemented.")});
    QCOMPARE(m_model.rowCount(), 5);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{3});
}

void TestTWKTableView::returnEndsAnEditOnTheSameRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<bool>("stillEditing");
    QTest::newRow("return stays on the row") << int(Qt::Key_Return) << 2 << false;
    QTest::newRow("tab moves to the next cell") << int(Qt::Key_Tab) << 2 << true;
}

// Types into an open cell editor and leaves it with Return or Tab. Return must store the text,
// keep row 2 selected and give the focus back to the table; Tab must store it and go on editing in
// the next column.
void TestTWKTableView::returnEndsAnEditOnTheSameRow()
{
    QFETCH(int, key);
    QFETCH(int, selectedAfter);
    QFETCH(bool, stillEditing);

    m_view->selectRowIndexes({2});
    const QModelIndex cell = m_model.index(2, 0);
    m_view->setCurrentIndex(cell);
    m_view->edit(cell);
    // The view creates its editor as a child of the viewport, so it can be found there by type.
    auto* editor = m_view->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setFocus();
    // With the old text selected, typing replaces it; otherwise "Travel" would be mixed into "Row
    // 2 col 0" and the comparison below would fail.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Travel"));
    QTest::keyClick(editor, Qt::Key(key));
    // Qt's item delegate can queue the commit and the closing of the editor, so pending events run
    // before the results are read.
    QCoreApplication::processEvents();

    QCOMPARE(cell.data().toString(), QStringLiteral("Travel"));
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{selectedAfter});
    QCOMPARE(m_view->isEditing(), stillEditing);
    // After Tab the focus is in the new editor, so the current cell is checked instead: column 1
    // of the same row, which is why the selected row is 2 in both cases.
    if (!stillEditing)
        QCOMPARE(QApplication::focusWidget(), m_view);
    else
        QCOMPARE(m_view->currentIndex(), m_model.index(2, 1));
}

// Checks what the delegate can learn while it is asked: a click reports its row and column, a key
// reports column -1. Refused questions must leave the selection alone, allowed ones must move it.
void TestTWKTableView::delegateLearnsTheClickedColumnOrTheKeyboard()
{
    m_view->setAcceptsKeyEvents(true);
    m_view->selectRowIndexes({1});

    // A click: the row, with the clicked row and column.
    m_recorder->allowsSelection = false;
    sendMouse(m_view->viewport(), QEvent::MouseButtonPress, cellPoint(3, 1), Qt::LeftButton);
    sendMouse(m_view->viewport(), QEvent::MouseButtonRelease, cellPoint(3, 1), Qt::NoButton);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{1});
    // Press and release make up one click and lead to one question, not two.
    QCOMPARE(m_recorder->questions.size(), 1);
    QCOMPARE(m_recorder->questions[0].row, 3);
    QCOMPARE(m_recorder->questions[0].origin, Origin::Click);
    QCOMPARE(m_recorder->questions[0].clickedRow, 3);
    QCOMPARE(m_recorder->questions[0].clickedColumn, 1);

    // A key: no click at all.
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{1});
    QCOMPARE(m_recorder->questions.size(), 2);
    // Down asks for row 2, counted from the selected row 1. The refused click on row 3 therefore
    // left no trace; had it moved the current row, this question would be about row 4.
    QCOMPARE(m_recorder->questions[1].row, 2);
    QCOMPARE(m_recorder->questions[1].origin, Origin::Keyboard);
    QCOMPARE(m_recorder->questions[1].clickedColumn, -1);

    m_recorder->allowsSelection = true;
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{2});
    sendMouse(m_view->viewport(), QEvent::MouseButtonPress, cellPoint(4, 0), Qt::LeftButton);
    sendMouse(m_view->viewport(), QEvent::MouseButtonRelease, cellPoint(4, 0), Qt::NoButton);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{4});
    // The origin holds for the duration of the event only. Later changes made by code must not
    // look like a click.
    QCOMPARE(m_view->selectionOrigin(), Origin::None);
}

// Covers a drag that begins with a refusal and one that is refused on the way. In both, the events
// left over from the gesture must neither select nor ask again, and the view must end up at rest.
void TestTWKTableView::refusedPressDropsTheRestOfTheGesture()
{
    QWidget* viewport = m_view->viewport();
    m_view->selectRowIndexes({1});
    m_recorder->allowsSelection = false;
    // The nested event loop runs while the view is still inside its press handling, the situation
    // in which it could lose track of the gesture.
    m_recorder->whileAsked = runAlert;
    // The alert took the release: a move with the button still reported down selects nothing.
    sendMouse(viewport, QEvent::MouseButtonPress, cellPoint(0), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, cellPoint(3), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, cellPoint(3), Qt::NoButton);
    QCOMPARE(m_recorder->questions.size(), 1);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{1});
    // A view still in its drag-selecting state would treat later moves as part of the old drag.
    QVERIFY(m_view->isIdle());

    // An allowed press, then a drag across the rows: each new row is asked once, and a refusal
    // ends the drag.
    m_recorder->whileAsked = nullptr;
    m_recorder->allowsSelection = true;
    sendMouse(viewport, QEvent::MouseButtonPress, cellPoint(0), Qt::LeftButton);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{0});
    sendMouse(viewport, QEvent::MouseMove, cellPoint(1), Qt::LeftButton);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{1});
    m_recorder->allowsSelection = false;
    sendMouse(viewport, QEvent::MouseMove, cellPoint(2), Qt::LeftButton);
    // Three points to the side on the same row, then on to row 3: after the refusal at row 2
    // neither move leads to a question.
    sendMouse(viewport, QEvent::MouseMove, cellPoint(2) + QPoint(3, 0), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, cellPoint(3), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, cellPoint(3), Qt::NoButton);
    QCOMPARE(m_view->selectedRowIndexes(), QList<int>{1});
    QList<int> asked;
    for (const Recorder::Question& question : m_recorder->questions)
        asked.append(question.row);
    // The first 0 is the refused press, the second 0 the allowed one, 1 the accepted drag step and
    // 2 the refused step. Row 3 is missing because both drags were over before it was reached.
    QCOMPARE(asked, (QList<int>{0, 0, 1, 2}));
    QVERIFY(m_view->isIdle());
}

// The visible height is shared among the rows, cut to whole points and held between 32 and 40.
// Four rows in 150 give 37.5, so 37; six give 25, which becomes 32, and the rows then need 192 and
// no longer fit.
void TestTWKTableView::redrawFitsTheRowHeight_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("visibleHeight");
    QTest::addColumn<bool>("superviewDecides");
    QTest::addColumn<int>("rowHeight");
    QTest::newRow("3 rows in 150: 50 held at 40") << 3 << 150 << false << 40;
    QTest::newRow("4 rows in 150: 37") << 4 << 150 << false << 37;
    QTest::newRow("6 rows in 150: 25 raised to 32") << 6 << 150 << false << 32;
    QTest::newRow("no rows: 40") << 0 << 150 << false << 40;
    QTest::newRow("the superview decides: unchanged") << 3 << 150 << true << 24;
}

// Paints a resizing table once and checks the row height it chose for itself.
void TestTWKTableView::redrawFitsTheRowHeight()
{
    QFETCH(int, rows);
    QFETCH(int, visibleHeight);
    QFETCH(bool, superviewDecides);
    QFETCH(int, rowHeight);

    QStandardItemModel model;
    fillRows(model, rows, 1);
    TWKResizingTableView table(m_window.get());
    table.setModel(&model);
    table.setGeometry(0, 0, 200, visibleHeight);
    // A start value outside the range 32 to 40, so a table that skips the fitting is noticed. It
    // is also the value that must survive when the superview decides.
    table.setRowHeight(24);
    table.setSuperviewDeterminesLayout(superviewDecides);
    table.show();
    // Confirms that neither frame nor header takes any height, so the heights in the test data
    // apply to the rows undivided.
    QCOMPARE(table.viewport()->height(), visibleHeight);
    // repaint() paints before it returns, unlike update(), so the new row height can be read on
    // the next line.
    table.viewport()->repaint();
    QCOMPARE(table.rowHeight(), rowHeight);
    // Shows that the rows really moved and not just that the number was stored: with four rows the
    // last one begins at 3 * 37 = 111. An empty table has no last row to ask about.
    if (rows > 0)
        QCOMPARE(table.rowViewportPosition(rows - 1), (rows - 1) * rowHeight);
}

// The limit of 240 holds six rows of 40. Seven rows give 240 / 7 = 34 and keep the 240; eight
// would give 30, so the minimum of 32 wins and the frame grows past the limit to 8 * 32 = 256. An
// empty table still asks for the height of one row.
void TestTWKTableView::wantedFrameHeight_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("rowHeight");
    QTest::newRow("0 rows") << 0 << 40 << 40;
    QTest::newRow("1 row") << 1 << 40 << 40;
    QTest::newRow("6 rows") << 6 << 240 << 40;
    QTest::newRow("7 rows") << 7 << 240 << 34;
    QTest::newRow("8 rows") << 8 << 256 << 32;
    QTest::newRow("10 rows") << 10 << 320 << 32;
}

void TestTWKTableView::wantedFrameHeight()
{
    QFETCH(int, rows);
    QFETCH(int, frameHeight);
    QFETCH(int, rowHeight);
    QStandardItemModel model;
    fillRows(model, rows, 1);
    TWKResizingTableView table;
    table.setModel(&model);
    // With this switch on, painting leaves the row height alone, so the value checked after the
    // repaint is the one the method below set.
    table.setSuperviewDeterminesLayout(true);
    QCOMPARE(table.maxFrameHeight(), 240);
    // The call returns the frame height and also sets the matching row height, so it has to come
    // before the next check.
    QCOMPARE(table.adjustedFrameHeightWithAdjustedRowHeight(), frameHeight);
    QCOMPARE(table.rowHeight(), rowHeight);
    // Sized so, the table shows exactly its rows.
    table.resize(200, frameHeight);
    table.show();
    table.viewport()->repaint();
    QCOMPARE(table.rowHeight(), rowHeight);
    QCOMPARE(table.viewport()->height(), frameHeight);
}

// Compares a resizing table built by its constructor with one built by the description loader. The
// first comes with its own settings, colours and cell; the second keeps the plain defaults unless
// the description sets a property.
void TestTWKTableView::madeInCodeOrFromADescription()
{
    TWKResizingTableView made;
    QVERIFY(made.isDeletable());
    QVERIFY(made.acceptsKeyEvents());
    QVERIFY(!made.isDraggable());
    QVERIFY(!made.superviewDeterminesLayout());
    QVERIFY(qobject_cast<TWKResizingTableCell*>(made.itemDelegate()));
    QVERIFY(!made.showGrid());
    QVERIFY(made.horizontalHeader()->isHidden());
    QVERIFY(made.verticalHeader()->isHidden());
    QCOMPARE(made.frameShape(), QFrame::NoFrame);
    QCOMPARE(made.palette().color(QPalette::Base), TWKColorExtensions::mailBlueBackgroundColor());
    QVERIFY(made.horizontalHeader()->stretchLastSection());

    QTemporaryDir folder;
    QFile description(folder.filePath(QStringLiteral("TestListWindow.ui")));
    QVERIFY(description.open(QIODevice::WriteOnly));
    // The text starts directly after the opening bracket because an XML declaration must be the
    // very first thing in a file.
    description.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>TestListWindow</class>
 <widget class="QWidget" name="TestListWindow">
  <widget class="TWKOutlineView" name="entriesOutline">
   <property name="deletable"><bool>true</bool></property>
   <property name="usesModifierToExpandOrCollapseAll"><bool>true</bool></property>
  </widget>
  <widget class="TWKTableView" name="plainTable">
   <property name="acceptsKeyEvents"><bool>true</bool></property>
  </widget>
  <widget class="TWKResizingTableView" name="journalsTable"/>
 </widget>
</ui>
)");
    // Closing writes out buffered data, so the loader finds the complete description.
    description.close();
    PlWindowDescriptionLoader::addSearchFolder(folder.path());
    PlLog::Capture log;
    // The root widget owns the tables inside it. The outlets fetched below are plain pointers that
    // live as long as it does.
    std::unique_ptr<QWidget> root(PlWindowDescriptionLoader::load(QStringLiteral("TestListWindow")));
    // On failure the captured log is printed with the message, as the loader's result alone does
    // not say what went wrong.
    QVERIFY2(root, qPrintable(log.lines().join(QLatin1Char('\n'))));
    auto* outline =
        PlWindowDescriptionLoader::outlet<TWKOutlineView>(root.get(), QStringLiteral("entriesOutline"));
    QVERIFY(outline);
    QVERIFY(outline->isDeletable());
    QVERIFY(outline->usesModifierToExpandOrCollapseAll());
    auto* plain = PlWindowDescriptionLoader::outlet<TWKTableView>(root.get(), QStringLiteral("plainTable"));
    QVERIFY(plain);
    QVERIFY(plain->acceptsKeyEvents());
    QVERIFY(!plain->isDeletable());
    // From a description, none of the settings of a table made in code.
    auto* journals =
        PlWindowDescriptionLoader::outlet<TWKResizingTableView>(root.get(), QStringLiteral("journalsTable"));
    QVERIFY(journals);
    QVERIFY(!journals->isDeletable());
    QVERIFY(!journals->acceptsKeyEvents());
    QVERIFY(!qobject_cast<TWKResizingTableCell*>(journals->itemDelegate()));
    // The one setting both ways of making the table share: the last column fills the width.
    QVERIFY(journals->horizontalHeader()->stretchLastSection());
}

// The rows sit on both sides of two limits: between 32 and 33 points the title goes from 11 to 12,
// between 36 and 37 the comment moves down by 2 instead of 1. Selection makes the title bold and
// one size larger at either height.
void TestTWKTableView::resizingCellFontSizes_data()
{
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<int>("titleSize");
    QTest::addColumn<int>("commentDrop");
    QTest::newRow("33 points: 12") << 33 << false << 12 << 1;
    QTest::newRow("33 points selected: bold 13") << 33 << true << 13 << 1;
    QTest::newRow("32 points: 11") << 32 << false << 11 << 1;
    QTest::newRow("32 points selected: bold 12") << 32 << true << 12 << 1;
    QTest::newRow("36 points: comment 1 down") << 36 << false << 12 << 1;
    QTest::newRow("37 points: comment 2 down") << 37 << false << 12 << 2;
}

// Checks fonts, colours and vertical places of the two text lines for one frame height, selected
// or not.
void TestTWKTableView::resizingCellFontSizes()
{
    QFETCH(int, frameHeight);
    QFETCH(bool, highlighted);
    QFETCH(int, titleSize);
    QFETCH(int, commentDrop);

    TWKResizingTableCell cell;
    // The frame starts at 100 rather than 0, so a layout that forgets the frame's own top gives
    // wrong numbers.
    const QRect frame(0, 100, 200, frameHeight);
    const TWKCellTextAttributes title = cell.attributesForTitleInFrame(frame, highlighted);
    QCOMPARE(title.font.pixelSize(), titleSize);
    QCOMPARE(title.font.bold(), highlighted);
    QCOMPARE(title.foregroundColor, highlighted ? QColor(Qt::white) : QColor::fromRgbF(0.3, 0.3, 0.3));
    QCOMPARE(bool(title.shadow), highlighted);
    // The shadow exists for a selected title only, so its offset may be read just in that case.
    if (highlighted)
        QCOMPARE(title.shadow->offset, QPointF(0, -1));
    QCOMPARE(title.truncation, Qt::ElideRight);
    const TWKCellTextAttributes comment = cell.attributesForComment(highlighted);
    QCOMPARE(comment.font.pixelSize(), 10);
    QCOMPARE(comment.foregroundColor, highlighted ? QColor(Qt::white) : QColor::fromRgbF(0.5, 0.5, 0.5));

    // The comment sits in the lower half of the text, which leaves 2 points above and below.
    const TWKResizingTableCell::Layout layout = cell.layoutInFrame(frame, QSizeF(), highlighted);
    // For 33 points half is 14.5, so the comment starts at 100 + 2 + 14.5 + 1 = 117.5. For 37
    // points half is 16.5 and the drop 2, giving 120.5. The title is centred in the upper half by
    // its line height.
    const qreal half = (frameHeight - 4) / 2.0;
    QCOMPARE(layout.comment.top(), frame.top() + 2 + half + commentDrop);
    QCOMPARE(layout.title.top(), frame.top() + 2 + (half - title.lineHeight()) / 2);
}

// The frame in the test is at (10, 50). An icon begins 4 points in and leaves 8 above and below,
// so 40 points give a height of 24 at y = 58. Text follows 6 points after the icon: 14 + 24 + 6 =
// 44. At 32 points the 64 x 32 image becomes 32 x 16 and text starts at 52. Without an icon text
// begins 10 points in, at 20.
void TestTWKTableView::resizingCellLayout_data()
{
    QTest::addColumn<QString>("icon"); // image name in the record
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<QRectF>("iconRect");
    QTest::addColumn<qreal>("textLeft");
    QTest::newRow("32 x 32 icon in 40 points")
        << QStringLiteral("books") << 40 << QRectF(14, 58, 24, 24) << 44.0;
    QTest::newRow("wide icon keeps its proportions")
        << QStringLiteral("wide") << 32 << QRectF(14, 58, 32, 16) << 52.0;
    QTest::newRow("no icon") << QString() << 40 << QRectF() << 20.0;
    QTest::newRow("an icon that does not exist") << QStringLiteral("nothing") << 40 << QRectF() << 20.0;
}

void TestTWKTableView::resizingCellLayout()
{
    QFETCH(QString, icon);
    QFETCH(int, frameHeight);
    QFETCH(QRectF, iconRect);
    QFETCH(qreal, textLeft);

    QTemporaryDir folder;
    QImage books(32, 32, QImage::Format_ARGB32);
    books.fill(Qt::darkBlue);
    QVERIFY(books.save(folder.filePath(QStringLiteral("books.png"))));
    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(Qt::darkRed);
    QVERIFY(wide.save(folder.filePath(QStringLiteral("wide.png"))));
    // The image folders are shared by all cells, so the old list is kept here and put back at the
    // end of the test.
    const QStringList folders = TWKResizingTableCell::imageFolders();
    TWKResizingTableCell::setImageFolders({folder.path()});

    TWKResizingTableCell cell;
    const QVariantMap values = record(QStringLiteral("Travel"), QStringLiteral(" • 3 entries"), icon);
    const QImage image = cell.iconImage(values);
    // An absent name and a name without a file both give a null image, and the layout then gets an
    // empty size for it.
    QCOMPARE(image.isNull(), iconRect.isNull());
    QCOMPARE(cell.titleStringValue(values), QStringLiteral("Travel"));
    QCOMPARE(cell.commentStringValue(values), QStringLiteral(" • 3 entries"));
    const QRect frame(10, 50, 300, frameHeight);
    const auto layout = cell.layoutInFrame(frame, image.isNull() ? QSizeF() : QSizeF(image.size()), false);
    // Without an icon just the width has to be zero; where the empty rectangle lies does not
    // matter.
    if (!iconRect.isNull())
        QCOMPARE(layout.icon, iconRect);
    else
        QCOMPARE(layout.icon.width(), 0.0);
    QCOMPARE(layout.title.left(), textLeft);
    QCOMPARE(layout.comment.left(), textLeft);
    // Computed by hand because QRect::right() is one less than left plus width: here 309, while
    // the QRectF of the layout ends at 310.
    QCOMPARE(layout.title.right(), qreal(frame.left() + frame.width()));
    TWKResizingTableCell::setImageFolders(folders);
}

// Draws the same cells in an ordinary Qt table and in the kit's own, then reads single pixels to
// see who painted the selection. The points are chosen to miss text and images, so they show pure
// background or stroke.
void TestTWKTableView::cellsDrawTheBandOnlyWhereTheViewShowsNoSelection()
{
    QStandardItemModel model;
    const QList<QVariantMap> records{
        record(QStringLiteral("My First Journal"), QStringLiteral("2004-2006 • 3 entries")),
        record(QStringLiteral("Travel"), QStringLiteral(" • 1 entry")),
        record(QStringLiteral("Dreams"), QStringLiteral(" • 0 entries"))};
    for (const QVariantMap& values : records) {
        auto* title = new QStandardItem;
        // The whole record travels as one map in the display role; the second column carries its
        // image in the decoration role.
        title->setData(values, Qt::DisplayRole);
        auto* lock = new QStandardItem;
        QImage padlock(12, 14, QImage::Format_ARGB32);
        padlock.fill(Qt::darkGray);
        lock->setData(padlock, Qt::DecorationRole);
        model.appendRow({title, lock});
    }

    // A plain table does not show its selection through these cells: they draw the band.
    QTableView plain(m_window.get());
    plain.setModel(&model);
    // A view does not take ownership of a column delegate, so the table is made its parent.
    plain.setItemDelegateForColumn(0, new TWKResizingTableCell(&plain));
    plain.setItemDelegateForColumn(1, new TWResizingTableViewImageCell(&plain));
    // Grid lines are drawn along the lower edge of a row and could cover the bottom stroke that is
    // checked there.
    plain.setShowGrid(false);
    // Rows of 36 points put the top stroke at offset 0 and the bottom stroke at offset 35.
    plain.verticalHeader()->setDefaultSectionSize(36);
    plain.setGeometry(0, 0, 320, 200);
    plain.show();
    plain.selectRow(1);
    plain.setFocus();
    const QImage plainPicture = plain.viewport()->grab().toImage();
    const int top = plain.rowViewportPosition(1);
    const int lockX = plain.columnViewportPosition(1) + 2;
    QCOMPARE(pixelAt(plainPicture, QPoint(lockX, top)), TWKColorExtensions::iTunesSelectionTopStrokeColor());
    QCOMPARE(pixelAt(plainPicture, QPoint(lockX, top + 35)),
             TWKColorExtensions::iTunesSelectionBottomStrokeColor());
    QCOMPARE(pixelAt(plainPicture, QPoint(5, top + 35)),
             TWKColorExtensions::iTunesSelectionBottomStrokeColor());

    // The kit's table shows its selection itself, with the platform's highlight.
    TWKResizingTableView table(m_window.get());
    table.setModel(&model);
    table.setItemDelegateForColumn(1, new TWResizingTableViewImageCell(&table));
    table.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // This table stretches its last column by default, which would override the 26 points set for
    // the image column.
    table.horizontalHeader()->setStretchLastSection(false);
    table.setColumnWidth(1, 26);
    // Three rows ask for 3 * 40 = 120 points, and the call sets the row height of 40 that is
    // checked below.
    table.setGeometry(0, 0, 320, table.adjustedFrameHeightWithAdjustedRowHeight());
    table.setSuperviewDeterminesLayout(true);
    table.show();
    table.selectRowIndexes({1});
    table.setFocus();
    const QImage tablePicture = table.viewport()->grab().toImage();
    // Saves pictures of both tables to a folder named in the environment, for looking at by eye.
    // The checks do not depend on it.
    if (qEnvironmentVariableIsSet("PENLOFT_GRAB_DIR")) {
        plain.grab().save(qEnvironmentVariable("PENLOFT_GRAB_DIR") + QStringLiteral("/plain-table.png"));
        table.grab().save(qEnvironmentVariable("PENLOFT_GRAB_DIR") + QStringLiteral("/resizing-table.png"));
    }
    const int tableTop = table.rowViewportPosition(1);
    QCOMPARE(table.rowHeight(), 40);
    // Text starts 10 points in when there is no icon, so x = 5 shows the background of the
    // selected row.
    QCOMPARE(pixelAt(tablePicture, QPoint(5, tableTop + 20)), table.palette().color(QPalette::Highlight));
    QCOMPARE(pixelAt(tablePicture, QPoint(5, table.rowViewportPosition(2) + 20)),
             TWKColorExtensions::mailBlueBackgroundColor());
    // The lock image sits centred in its column.
    QCOMPARE(pixelAt(tablePicture, QPoint(table.columnViewportPosition(1) + 13, tableTop + 20)),
             QColor(Qt::darkGray));
}

// Places for a frame of 26 x 40. The 12 x 14 image keeps its size and gets (26 - 12) / 2 = 7 and
// (40 - 14) / 2 = 13 as margins. The 52 x 40 image is halved to 26 x 20; the 13 x 10 image may
// double, as the width allows 2 and the height 4, and the smaller factor counts.
void TestTWKTableView::imageCellScalesItsImage_data()
{
    QTest::addColumn<int>("scaling");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QRectF>("place");
    const QRect frame(0, 0, 26, 40);
    QTest::newRow("small image: natural size, centred")
        << int(TWResizingTableViewImageCell::ImageScaleProportionallyDown) << QSize(12, 14)
        << QRectF(7, 13, 12, 14);
    QTest::newRow("large image: shrunk, proportions kept")
        << int(TWResizingTableViewImageCell::ImageScaleProportionallyDown) << QSize(52, 40)
        << QRectF(0, 10, 26, 20);
    QTest::newRow("up or down: grows to fit")
        << int(TWResizingTableViewImageCell::ImageScaleProportionallyUpOrDown) << QSize(13, 10)
        << QRectF(0, 10, 26, 20);
    QTest::newRow("axes independently: the frame")
        << int(TWResizingTableViewImageCell::ImageScaleAxesIndependently) << QSize(12, 14) << QRectF(frame);
}

void TestTWKTableView::imageCellScalesItsImage()
{
    QFETCH(int, scaling);
    QFETCH(QSize, imageSize);
    QFETCH(QRectF, place);
    TWResizingTableViewImageCell cell;
    // Shrinking without enlarging is the setting a new cell starts with, checked before the test
    // row's setting replaces it.
    QCOMPARE(cell.imageScaling(), TWResizingTableViewImageCell::ImageScaleProportionallyDown);
    cell.setImageScaling(TWResizingTableViewImageCell::ImageScaling(scaling));
    QCOMPARE(cell.imageRectInFrame(QRect(0, 0, 26, 40), QSizeF(imageSize)), place);
}

// Scrolls a long table and checks that the drag image has the viewport's size, with the dragged
// row exactly where it is on the screen and transparency elsewhere.
void TestTWKTableView::tableDragImageKeepsScrolledRowsInPlace()
{
    // Forty rows of 20 points are 800 high, far more than the 240 of the view, so it has to scroll
    // to reach row 30.
    fillRows(m_model, 40);
    m_view->verticalHeader()->setDefaultSectionSize(20);
    QCoreApplication::processEvents();
    m_view->scrollTo(m_model.index(30, 0));
    QCoreApplication::processEvents();
    const int row = m_view->rowAt(100);
    // Unscrolled, y = 100 would fall at about row 5. A number above 10 proves that the scrolling
    // took place.
    QVERIFY(row > 10);
    const QRect place = TWKTableViewExtensions::rectOfRow(m_view, row);
    QCOMPARE(place.top(), m_view->rowViewportPosition(row));
    QCOMPARE(place.width(), m_view->viewport()->width());

    const QImage screen = m_view->viewport()->grab().toImage();
    // Row 0 is scrolled out of sight; asking for it as well must not enlarge the image or shift
    // the visible row.
    const QImage image = TWKTableViewExtensions::dragImageForRowIndexes(m_view, {row, 0});
    QCOMPARE(image.deviceIndependentSize().toSize(), m_view->viewport()->size());
    // Inside: white at 40 %, the row over it at 40 %.
    const QPoint inside(place.right() - 3, place.center().y());
    const QColor under = pixelAt(screen, inside);
    const QColor shown = pixelAt(image, inside);
    // Two layers of 40 % cover 0.4 + 0.4 * 0.6 = 0.64 together, an alpha of 163.
    QCOMPARE(shown.alpha(), qRound(255 * (0.4 + 0.4 * 0.6)));
    // The colour of a QColor is not multiplied by its alpha, so the blend is divided by the total
    // cover. A screen red of 0.5 gives (0.2 + 0.24) / 0.64 = 0.69. The tolerance allows for
    // rounding to 8 bits.
    const qreal expectedRed = (0.4 * under.redF() + 0.6 * 0.4) / (0.4 + 0.4 * 0.6);
    QVERIFY2(qAbs(shown.redF() - expectedRed) < 0.02, qPrintable(shown.name()));
    // Its frame: black at 60 % over that; around it nothing.
    QVERIFY(pixelAt(image, QPoint(inside.x(), place.top())).alpha() > shown.alpha());
    // Black at 60 % leaves 40 % of what lies under it. Even over white that is 0.256 / 0.856 =
    // 0.3, a red of about 76, so 100 is a sufficient limit.
    QVERIFY(pixelAt(image, QPoint(inside.x(), place.top())).red() < 100);
    QCOMPARE(pixelAt(image, QPoint(inside.x(), place.top() - 1)).alpha(), 0);
    QCOMPARE(pixelAt(image, QPoint(inside.x(), place.bottom() + 5)).alpha(), 0);
}

PENLOFT_TEST_MAIN(TestTWKTableView)
#include "tst_twktableview.moc"
