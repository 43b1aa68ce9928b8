/*
 * Builds a small journal tree in a shown window for each test, drives the outline view with
 * synthetic keys, clicks and moves, and checks rows, selection, expansion, deletion, dragging and
 * drawing. One recorder serves as both delegate and data source: tests set its answers first, act
 * on the view, then compare what it was asked. Beeps and drags are diverted for the whole run into
 * a counter and a list, so no real drag loop is needed. Cleanup destroys the window before the
 * recorder that its view points to. Further tests run the helper functions on a plain tree view
 * too, and check the cell's layout and text attributes.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWKColorExtensions.h"
#include "TWKOutlineCell.h"
#include "TWKOutlineView.h"
#include "TWKOutlineViewExtensions.h"

#include <QDrag>
#include <QEventLoop>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>

#include <memory>

using Origin = TWKOutlineView::SelectionOrigin;

namespace {

// A journal-like tree: years, months, entries. Only entries are editable.
//   row 0 2004          (expanded)
//   row 1   January     (expanded)
//   row 2     Entry 1
//   row 3     Entry 2
//   row 4   February    (collapsed: Entry 3)
//   row 5 2005          (collapsed: March > Entry 4)
void fillJournal(QStandardItemModel& model, int columns)
{
    // Clearing deletes the earlier items, so indexes taken before a refill must not be used
    // afterwards.
    model.clear();
    model.setColumnCount(columns);
    // Only column 0 carries the bare text: with three columns the cells of Entry 1 read "Entry 1",
    // "Entry 1 col 1" and "Entry 1 col 2". An exact search by text therefore finds the row's first
    // cell.
    auto row = [columns](const QString& text, bool editable) {
        QList<QStandardItem*> cells;
        for (int column = 0; column < columns; ++column) {
            auto* cell =
                new QStandardItem(column == 0 ? text : QStringLiteral("%1 col %2").arg(text).arg(column));
            cell->setEditable(editable && column == 0);
            cells.append(cell);
        }
        return cells;
    };
    auto y2004 = row(QStringLiteral("2004"), false);
    auto january = row(QStringLiteral("January"), false);
    // Children hang on the first cell of their parent row, as a tree view shows the children of
    // column 0. The model takes over the items once the finished years are appended at the end.
    january.first()->appendRow(row(QStringLiteral("Entry 1"), true));
    january.first()->appendRow(row(QStringLiteral("Entry 2"), true));
    auto february = row(QStringLiteral("February"), false);
    february.first()->appendRow(row(QStringLiteral("Entry 3"), true));
    y2004.first()->appendRow(january);
    y2004.first()->appendRow(february);
    auto y2005 = row(QStringLiteral("2005"), false);
    auto march = row(QStringLiteral("March"), false);
    march.first()->appendRow(row(QStringLiteral("Entry 4"), true));
    y2005.first()->appendRow(march);
    model.appendRow(y2004);
    model.appendRow(y2005);
}

// Turns indexes into display texts, so that expectations can be written, and failures read, as
// names.
QStringList texts(const QModelIndexList& items)
{
    QStringList result;
    for (const QModelIndex& item : items)
        result.append(item.data().toString());
    return result;
}

// The outline's delegate and data source, recording what it is asked.
class Recorder : public QObject, public TWKOutlineViewDelegate, public TWKOutlineViewDataSource
{
public:
    // The answers start out permissive; a test that wants a refusal changes them before it acts on
    // the view.
    bool allowsSelection = true;
    bool allowsChange = true;
    QStringList refusedExpansions; // item texts that may not expand or collapse
    int writeRefusals = 0;         // refuse this many drag writes first
    // Runs in the middle of the question, before the answer is returned, so a test can put a
    // nested event loop inside a mouse press.
    std::function<void()> whileAskedToSelect;

    // A snapshot taken while the question is being asked: the view's origin is back to None after
    // a click, so reading it later would lose it.
    struct Question
    {
        QString item;
        Origin origin;
        int clickedRow;
        int clickedColumn;
    };
    QList<Question> selectQuestions;
    int selectionChangeQuestions = 0;
    // Each entry is one call, so one deletion of two items differs from two deletions of one item.
    QList<QStringList> deletions;
    QList<QList<int>> writes;

    bool selectionShouldChangeInOutlineView(TWKOutlineView*) override
    {
        ++selectionChangeQuestions;
        return allowsChange;
    }
    bool outlineViewShouldSelectItem(TWKOutlineView* view, const QModelIndex& item) override
    {
        selectQuestions.append(
            {item.data().toString(), view->selectionOrigin(), view->clickedRow(), view->clickedColumn()});
        // The question is recorded first and the answer read last, so the callback may change
        // allowsSelection and have it count.
        if (whileAskedToSelect)
            whileAskedToSelect();
        return allowsSelection;
    }
    bool outlineViewShouldExpandItem(TWKOutlineView*, const QModelIndex& item) override
    {
        return !refusedExpansions.contains(item.data().toString());
    }
    bool outlineViewShouldCollapseItem(TWKOutlineView*, const QModelIndex& item) override
    {
        return !refusedExpansions.contains(item.data().toString());
    }
    void outlineViewDeleteSelectedItems(TWKOutlineView*, const QModelIndexList& items) override
    {
        deletions.append(texts(items));
    }
    // Items stand for their text in the defaults.
    QVariant outlineViewPersistentObjectForItem(TWKOutlineView*, const QModelIndex& item) override
    {
        return item.data();
    }
    QModelIndex outlineViewItemForPersistentObject(TWKOutlineView* view, const QVariant& object) override
    {
        const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                                           object, 1, Qt::MatchExactly | Qt::MatchRecursive);
        // The search covers collapsed branches too and stops at the first hit. Without a hit,
        // value(0) gives an invalid index.
        return found.value(0);
    }
    bool tableViewWriteRowsWithIndexes(TWKOutlineView*, const QList<int>& rows,
                                       QMimeData* pasteboard) override
    {
        // Recorded before the refusal is decided, so a drag refused once and then accepted leaves
        // two entries.
        writes.append(rows);
        if (writeRefusals > 0) {
            --writeRefusals;
            return false;
        }
        pasteboard->setText(QStringLiteral("rows"));
        return true;
    }
};

// Implements nothing: every question keeps its default answer.
class SilentDelegate : public TWKOutlineViewDelegate, public TWKOutlineViewDataSource
{
};

// Writes the dragged items the way an outline's data source does, through the item form.
class ItemWriter : public TWKOutlineViewDataSource
{
public:
    QStringList written;
    // Just the item form is overridden here; the row form stays with the base class, so written is
    // filled only if the dragged rows arrive as items.
    bool outlineViewWriteItems(TWKOutlineView*, const QModelIndexList& items, QMimeData* pasteboard) override
    {
        written = texts(items);
        pasteboard->setText(written.join(QLatin1Char(',')));
        return true;
    }
};

// Records the keys that reach it: a parent must not see the ones the outline took.
class KeyWitness : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt hands a key that a child ignores on to its parent. The base class is not called, so the
    // key ends here.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// An outline view whose interaction state tests can read.
class ProbedOutlineView : public TWKOutlineView
{
public:
    using TWKOutlineView::TWKOutlineView;
    // state() is protected in Qt's item view, so reading it takes a subclass.
    bool isIdle() const { return state() == NoState; }
    bool isEditing() const { return state() == EditingState; }
};

// Values copied out of a drag while it is handled, as the drag object itself is deleted soon
// afterwards.
struct Drag
{
    QStringList mimeTexts;
    QSize pixmapSize;
    QPoint hotSpot;
};

// Delivers the event directly and synchronously: when the call returns, the view has handled it,
// including any question to the delegate. Points are in the target's coordinates, so callers pass
// the viewport and not the view.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The single button is the one that caused the event, while buttons is what is held after it.
    // A move has no causing button, and a release passes NoButton for buttons.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), target->mapToGlobal(QPointF(point)), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

void click(QWidget* target, const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(target, QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
    sendMouse(target, QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
}

} // namespace

// Each test function, and each of its data rows, runs between init() and cleanup(), so it gets a
// fresh tree, window, view and recorder. Row numbers in the expectations refer to the six visible
// rows drawn above fillJournal(), unless a test adds its own.
class TestTWKOutlineView : public QObject
{
    Q_OBJECT

private:
    // Declared before the window, so that at destruction the view goes before the model it shows.
    QStandardItemModel m_model;
    std::unique_ptr<KeyWitness> m_window;
    // Owned by m_window as a child widget, so cleanup() sets it to null and does not delete it.
    ProbedOutlineView* m_view = nullptr;
    std::unique_ptr<Recorder> m_recorder;
    int m_beeps = 0;
    QList<Drag> m_drags;

    void makeOutline(int columns = 1);
    QModelIndex item(const QString& text) const;
    QPoint textPoint(int row, int column = 0) const;
    QPoint arrowPoint(int row) const;
    QList<int> selectedRows() const { return m_view->selectedRowIndexes(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { makeOutline(); }
    void cleanup();

    void rowsFollowTheExpandedItems();
    void aRowScrolledIntoViewStaysThereUntilTheUserScrolls_data();
    void aRowScrolledIntoViewStaysThereUntilTheUserScrolls();
    void aCollapsedGroupStaysClosedForARowKeptInView();
    void arrowKeysMoveAsTheDelegateAllows_data();
    void arrowKeysMoveAsTheDelegateAllows();
    void selectAllFromTheKeyboardAsksFirst();
    void deleteKeysGoToTheDataSource_data();
    void deleteKeysGoToTheDataSource();
    void returnEndsAnEditOnTheSameRow_data();
    void returnEndsAnEditOnTheSameRow();
    void modifierClicksExpandOrCollapseTheWholeBranch_data();
    void modifierClicksExpandOrCollapseTheWholeBranch();
    void delegateCanRefuseExpandingAndCollapsing();
    void collapsingDeselectsTheRowsItHides();
    void expandedItemsAreKeptUnderTheAutosaveName();
    void clicksAskTheDelegateWithTheClickedColumn_data();
    void clicksAskTheDelegateWithTheClickedColumn();
    void refusedClickLeavesNoPressOrDragState();
    void dragsTheRightRowsOncePerPress_data();
    void dragsTheRightRowsOncePerPress();
    void dragWithoutDataSourceOrBesideTheRowsStartsNothing();
    void dragImageShowsRowsWhereTheyStand();
    void selectedRowsGetTheBand();
    void categoryExpandsAndCollapsesAnyTreeView_data();
    void categoryExpandsAndCollapsesAnyTreeView();
    void outlineCellDividesItsFrame_data();
    void outlineCellDividesItsFrame();
    void outlineCellTitleAttributes();
};

void TestTWKOutlineView::initTestCase()
{
    TWKOutlineView::setBeepFunction([this] { ++m_beeps; });
    // Replaces the real drag, whose exec() would wait for a drop that no test supplies. The texts
    // stay an empty list if the drag carries no plain text, which is distinct from a list with one
    // empty text.
    TWKOutlineView::setDragFunction([this](TWKOutlineView*, QDrag* drag) {
        m_drags.append({drag->mimeData()->formats().contains(QStringLiteral("text/plain"))
                            ? QStringList{drag->mimeData()->text()}
                            : QStringList{},
                        drag->pixmap().deviceIndependentSize().toSize(), drag->hotSpot()});
        // Deferred deletion keeps the drag valid while control goes back through the view's code
        // that called this function.
        drag->deleteLater();
    });
}

void TestTWKOutlineView::cleanupTestCase()
{
    // The functions capture this object, so they are taken out before it goes.
    TWKOutlineView::setBeepFunction({});
    TWKOutlineView::setDragFunction({});
}

void TestTWKOutlineView::cleanup()
{
    // The view is destroyed with its window and goes first, since it was given plain pointers to
    // the recorder.
    m_window.reset();
    m_view = nullptr;
    m_recorder.reset();
    m_beeps = 0;
    m_drags.clear();
}

void TestTWKOutlineView::makeOutline(int columns)
{
    // A second call within a test replaces the window and the view; the old view has to go before
    // the model is refilled under it.
    m_window.reset();
    fillJournal(m_model, columns);
    m_window = std::make_unique<KeyWitness>();
    m_window->resize(320, 240);
    m_view = new ProbedOutlineView(m_window.get());
    m_view->setGeometry(0, 0, 320, 240);
    m_view->setModel(&m_model);
    // Qt's setter does not take ownership of a delegate, so the view is made its parent.
    m_view->setItemDelegateForColumn(0, new TWKOutlineCell(m_view));
    m_recorder = std::make_unique<Recorder>();
    m_view->setDelegate(m_recorder.get());
    m_view->setDataSource(m_recorder.get());
    m_view->expand(item(QStringLiteral("2004")));
    m_view->expand(item(QStringLiteral("January")));
    m_window->show();
    m_window->activateWindow();
    // Keyboard focus and the active colours of the selection depend on an active window, so the
    // wait is done here for the tests.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

QModelIndex TestTWKOutlineView::item(const QString& text) const
{
    // Finds items inside collapsed branches as well, and gives an invalid index for an unknown
    // text. The index belongs to m_model, so a view on a proxy needs it mapped.
    const QModelIndexList found =
        m_model.match(m_model.index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

// The row counts visible rows from the top of the outline, and the point is in viewport
// coordinates, ready for sendMouse().
QPoint TestTWKOutlineView::textPoint(int row, int column) const
{
    const QModelIndex rowItem = m_view->itemAtRow(row);
    return m_view->visualRect(rowItem.siblingAtColumn(column)).center();
}

QPoint TestTWKOutlineView::arrowPoint(int row) const
{
    // In column 0 the cell begins after the indentation, and the arrow sits in the step just left
    // of it. With an indentation of 20 and a cell starting at 40, the point is at x = 30.
    const QRect cell = m_view->visualRect(m_view->itemAtRow(row));
    return QPoint(cell.left() - m_view->indentation() / 2, cell.center().y());
}

void TestTWKOutlineView::aRowScrolledIntoViewStaysThereUntilTheUserScrolls_data()
{
    QTest::addColumn<QString>("userAction");
    QTest::addColumn<bool>("keptInView");
    QTest::newRow("none: the window finds its size") << QString() << true;
    QTest::newRow("the wheel") << QStringLiteral("wheel") << false;
    QTest::newRow("a click on a row") << QStringLiteral("click") << false;
    QTest::newRow("the scroll bar") << QStringLiteral("bar") << false;
}

// At launch the outline scrolls its last row into view before the window has its final size: the
// row stays in view as the outline shrinks, until the user scrolls or clicks.
void TestTWKOutlineView::aRowScrolledIntoViewStaysThereUntilTheUserScrolls()
{
    QFETCH(QString, userAction);
    QFETCH(bool, keptInView);
    // The 44 added years make 50 rows, more than fit in the window, so the last row (49) shows
    // only after scrolling.
    for (int year = 2006; year < 2050; ++year)
        m_model.appendRow(new QStandardItem(QString::number(year)));
    const int last = m_view->numberOfRows() - 1;
    // Asks for the whole row: one that is cut off at the lower edge counts as not shown.
    const auto lastRowShows = [this, last] {
        const QRect row = m_view->rectOfRow(last);
        return row.isValid() && m_view->viewport()->rect().contains(row);
    };
    m_view->scrollRowToVisible(last);
    QVERIFY(lastRowShows());

    if (userAction == QLatin1String("wheel")) {
        const QPoint at = m_view->viewport()->rect().center();
        // An angle delta of 120 is one wheel notch, turned so that the view scrolls up, away from
        // the last row.
        QWheelEvent wheel(at, m_view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view->viewport(), &wheel);
    } else if (userAction == QLatin1String("click")) {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->rectOfRow(last - 2).center());
    } else if (userAction == QLatin1String("bar")) {
        // One step up and one step down bring the bar back to where it was, so what the test sees
        // is the effect of the user's action itself and not of a changed position.
        m_view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        m_view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // Half the height no longer reaches the last row unless the view scrolls again by itself.
    m_view->resize(m_view->width(), m_view->height() / 2);
    QCOMPARE(lastRowShows(), keptInView);
    // Growing by 30 and then shrinking by 60 repeats the check over further sizes, so a row that
    // was let go must not be caught again later.
    m_view->resize(m_view->width(), m_view->height() + 30);
    m_view->resize(m_view->width(), m_view->height() - 60);
    QCOMPARE(lastRowShows(), keptInView);
}

// A group collapsed after one of its rows was scrolled into view stays closed as the outline is
// resized: it keeps that row in view no more.
void TestTWKOutlineView::aCollapsedGroupStaysClosedForARowKeptInView()
{
    auto* group = new QStandardItem(QStringLiteral("2050"));
    // The group comes after the other years, so its day 40 is the outline's last row and the
    // target of the scroll below.
    for (int day = 1; day <= 40; ++day)
        group->appendRow(new QStandardItem(QString::number(day)));
    m_model.appendRow(group);
    const QModelIndex groupIndex = m_model.indexFromItem(group);
    m_view->expand(groupIndex);
    m_view->scrollRowToVisible(m_view->numberOfRows() - 1);
    m_view->collapse(groupIndex);
    // Qt's tree view opens the collapsed parents of an item it is told to scroll to, so a resize
    // that still followed day 40 would open 2050 again.
    m_view->resize(m_view->width(), m_view->height() / 2);
    QVERIFY(!m_view->isExpanded(groupIndex));
}

void TestTWKOutlineView::rowsFollowTheExpandedItems()
{
    // Two years, two months and two entries are on display; Entry 3, March and Entry 4 sit in
    // closed branches and have no row.
    QCOMPARE(m_view->numberOfRows(), 6);
    QCOMPARE(texts(TWKOutlineViewExtensions::itemsArray(m_view)),
             (QStringList{"2004", "January", "Entry 1", "Entry 2", "February", "2005"}));
    QCOMPARE(m_view->rowForItem(item(QStringLiteral("Entry 2"))), 3);
    QCOMPARE(m_view->rowForItem(item(QStringLiteral("Entry 3"))), -1); // inside a collapsed month
    QCOMPARE(m_view->rowAtPoint(textPoint(4)), 4);
    // Row 6 is one past the end and gives an invalid index.
    QVERIFY(!m_view->itemAtRow(6).isValid());

    // Selected out of order on purpose: the list of rows comes back ascending, while selectedRow()
    // follows the order of selection.
    m_view->selectRowIndexes({4, 2});
    QCOMPARE(selectedRows(), (QList<int>{2, 4}));
    QCOMPARE(m_view->selectedRow(), 2); // the last one selected
    QCOMPARE(texts(TWKOutlineViewExtensions::selectedItems(m_view)), (QStringList{"Entry 1", "February"}));
    m_view->collapse(item(QStringLiteral("January")));
    // Closing January takes away its two entries, so the count drops from 6 to 4 and February
    // moves up from row 4 to row 2.
    QCOMPARE(m_view->numberOfRows(), 4);
    QCOMPARE(m_view->rowForItem(item(QStringLiteral("February"))), 2);
}

// The asked column lists the items the delegate is questioned about, in order. It stays empty at
// the ends of the outline, where there is no row to move to, and where the recorder is not the
// delegate.
void TestTWKOutlineView::arrowKeysMoveAsTheDelegateAllows_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("delegate"); // "recorder yes", "recorder no", "silent", "none"
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QStringList>("asked");

    const int down = Qt::Key_Down;
    const int up = Qt::Key_Up;
    const QString yes = QStringLiteral("recorder yes");
    QTest::newRow("down without a selection selects row 0")
        << QList<int>{} << down << yes << QList<int>{0} << 0 << QStringList{"2004"};
    // With rows 1 and 2 selected the move counts from row 2, and the old rows are dropped: the
    // result is row 3 alone.
    QTest::newRow("down selects the next row alone")
        << QList<int>{1, 2} << down << yes << QList<int>{3} << 0 << QStringList{"Entry 2"};
    QTest::newRow("up selects the row above")
        << QList<int>{3} << up << yes << QList<int>{2} << 0 << QStringList{"Entry 1"};
    QTest::newRow("up on row 0 beeps") << QList<int>{0} << up << yes << QList<int>{0} << 1 << QStringList{};
    QTest::newRow("down on the last row beeps")
        << QList<int>{5} << down << yes << QList<int>{5} << 1 << QStringList{};
    // The beep is for having nowhere to go; a no from the delegate keeps row 2 selected without a
    // sound.
    QTest::newRow("a refusal is silent") << QList<int>{2} << down << QStringLiteral("recorder no")
                                         << QList<int>{2} << 0 << QStringList{"Entry 2"};
    QTest::newRow("a delegate without the question counts as yes")
        << QList<int>{2} << down << QStringLiteral("silent") << QList<int>{3} << 0 << QStringList{};
    QTest::newRow("no delegate moves too")
        << QList<int>{2} << up << QStringLiteral("none") << QList<int>{1} << 0 << QStringList{};
}

void TestTWKOutlineView::arrowKeysMoveAsTheDelegateAllows()
{
    QFETCH(QList<int>, selection);
    QFETCH(int, key);
    QFETCH(QString, delegate);
    QFETCH(QList<int>, expected);
    QFETCH(int, beeps);
    QFETCH(QStringList, asked);

    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->selectRowIndexes(selection);
    SilentDelegate silent;
    m_recorder->allowsSelection = delegate != QStringLiteral("recorder no");
    if (delegate == QStringLiteral("silent"))
        m_view->setDelegate(&silent);
    else if (delegate == QStringLiteral("none"))
        m_view->setDelegate(nullptr);

    QTest::keyClick(m_view, Qt::Key(key));
    QCOMPARE(selectedRows(), expected);
    QCOMPARE(m_beeps, beeps);
    QStringList askedItems;
    for (const Recorder::Question& question : m_recorder->selectQuestions) {
        askedItems.append(question.item);
        // A key press has no clicked cell, so row and column are -1 and the origin alone tells the
        // delegate how the change came about.
        QCOMPARE(question.origin, Origin::Keyboard);
        QCOMPARE(question.clickedRow, -1);
        QCOMPARE(question.clickedColumn, -1);
    }
    QCOMPARE(askedItems, asked);
    // Holds for beeps and refusals as well: the outline counts the key as handled even if the
    // selection does not move.
    QVERIFY(m_window->keys.isEmpty());
}

void TestTWKOutlineView::selectAllFromTheKeyboardAsksFirst()
{
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->selectRowIndexes({1});
    m_recorder->allowsChange = false;
    QTest::keyClick(m_view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selectedRows(), QList<int>{1});
    // The question is put once for the whole change and not once per row.
    QCOMPARE(m_recorder->selectionChangeQuestions, 1);
    m_recorder->allowsChange = true;
    QTest::keyClick(m_view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selectedRows(), (QList<int>{0, 1, 2, 3, 4, 5}));
    // Code is not asked.
    m_view->deselectAll();
    // The refusal is in force again here, so a selectAll() that asked would leave nothing selected
    // and the count of 6 would fail.
    m_recorder->allowsChange = false;
    m_view->selectAll();
    QCOMPARE(selectedRows().size(), 6);
}

void TestTWKOutlineView::deleteKeysGoToTheDataSource_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("deletable");
    QTest::addColumn<QString>("source"); // "recorder", "silent", "none"
    QTest::addColumn<QList<QStringList>>("deletions");
    QTest::addColumn<bool>("warns");

    // The rows are selected as 4 and then 2, but the data source gets one call with the items in
    // row order.
    const QList<QStringList> both{{"Entry 1", "February"}};
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << true << QStringLiteral("recorder") << both
                               << false;
    QTest::newRow("delete") << int(Qt::Key_Delete) << true << QStringLiteral("recorder") << both << false;
    // A missing method and a missing data source end alike: nothing is deleted and the warning is
    // logged.
    QTest::newRow("data source without the method")
        << int(Qt::Key_Delete) << true << QStringLiteral("silent") << QList<QStringList>{} << true;
    QTest::newRow("no data source") << int(Qt::Key_Backspace) << true << QStringLiteral("none")
                                    << QList<QStringList>{} << true;
    // With deleting switched off, the key neither reaches the data source nor causes the warning.
    QTest::newRow("not deletable: standard handling")
        << int(Qt::Key_Delete) << false << QStringLiteral("recorder") << QList<QStringList>{} << false;
}

void TestTWKOutlineView::deleteKeysGoToTheDataSource()
{
    QFETCH(int, key);
    QFETCH(bool, deletable);
    QFETCH(QString, source);
    QFETCH(QList<QStringList>, deletions);
    QFETCH(bool, warns);

    SilentDelegate silent;
    if (source == QStringLiteral("silent"))
        m_view->setDataSource(&silent);
    else if (source == QStringLiteral("none"))
        m_view->setDataSource(nullptr);
    m_view->setDeletable(deletable);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->selectRowIndexes({4, 2});

    // Started before the key press, so that the lines compared below include what the press logs.
    PlLog::Capture log;
    QTest::keyClick(m_view, Qt::Key(key));
    QCOMPARE(m_recorder->deletions, deletions);
    QCOMPARE(log.lines(), warns ? QStringList{TWKOutlineView::missingDeleteMethodWarning()} : QStringList{});
    // Pins the text to the letter, line breaks and spacing included, so a reworded warning has to
    // be changed here as well.
    QCOMPARE(
        TWKOutlineView::missingDeleteMethodWarning(),
        QStringLiteral("*** Warning ***\nIncomplete implementation of TWKOutlineView data source\n Data "
                       "Source method -[NSObject(TWKOutlineViewDataSource) outlineView:deleteSelectedItems:] "
                       "not implemented.\nOR missing data source. ************************"));
    QCOMPARE(selectedRows(), (QList<int>{2, 4}));
    QCOMPARE(m_model.rowCount(), 2); // the view itself deletes nothing
}

void TestTWKOutlineView::returnEndsAnEditOnTheSameRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<bool>("stillEditing");
    QTest::newRow("return stays on the row") << int(Qt::Key_Return) << 2 << false;
    // The next editable cell is Entry 2 in row 3, as only entries can be edited.
    QTest::newRow("tab moves to the next editable cell") << int(Qt::Key_Tab) << 3 << true;
}

void TestTWKOutlineView::returnEndsAnEditOnTheSameRow()
{
    QFETCH(int, key);
    QFETCH(int, selectedAfter);
    QFETCH(bool, stillEditing);

    m_view->selectRowIndexes({2});
    m_view->setFocus();
    const QModelIndex entry = m_view->itemAtRow(2);
    m_view->edit(entry);
    auto* editor = m_view->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setFocus();
    // The old title is selected so that the typed text replaces it and is not added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Morning walk"));
    QTest::keyClick(editor, Qt::Key(key));
    // Lets work queued by the key press finish before the stored text, the selection and the
    // editing state are read.
    QCoreApplication::processEvents();

    QCOMPARE(entry.data().toString(), QStringLiteral("Morning walk"));
    QCOMPARE(selectedRows(), (QList<int>{selectedAfter}));
    QCOMPARE(m_view->isEditing(), stillEditing);
    // After Return the keyboard has to be back with the outline, so that arrow keys work on it
    // again.
    if (!stillEditing)
        QCOMPARE(QApplication::focusWidget(), m_view);
}

void TestTWKOutlineView::modifierClicksExpandOrCollapseTheWholeBranch_data()
{
    QTest::addColumn<bool>("usesModifier");
    QTest::addColumn<QString>("where"); // "text" or "arrow"
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("expandedAfter");
    QTest::addColumn<QList<int>>("selectedAfter");

    const int alt = Qt::AltModifier;
    const int shift = Qt::ShiftModifier;
    const QString text = QStringLiteral("text");
    const QString arrow = QStringLiteral("arrow");
    // Before each click: 2004 and January expanded, row 3 (Entry 2) selected.
    QTest::newRow("alt-click on an expanded row collapses it and everything below")
        << true << text << 0 << alt << QStringList{} << QList<int>{};
    // Row 5 is 2005, which holds March: both open, and the selection stays on row 3 because a
    // click on a branch does not select.
    QTest::newRow("alt-click on a collapsed row expands it and everything below")
        << true << text << 5 << alt << QStringList{"2004", "January", "2005", "March"} << QList<int>{3};
    QTest::newRow("shift-click on the arrow stands in for alt-click")
        << true << arrow << 4 << shift << QStringList{"2004", "January", "February"} << QList<int>{3};
    // On the text, shift keeps its usual meaning even with the option on: the selection grows from
    // row 3 up to row 1.
    QTest::newRow("shift-click on the row extends the selection")
        << true << text << 1 << shift << QStringList{"2004", "January"} << QList<int>{1, 2, 3};
    QTest::newRow("alt-click without the option selects as usual")
        << false << text << 5 << alt << QStringList{"2004", "January"} << QList<int>{5};
    // With the option off, shift makes no difference on the arrow: 2005 opens and March inside it
    // stays closed.
    QTest::newRow("shift-click on the arrow without the option toggles the item alone")
        << false << arrow << 5 << shift << QStringList{"2004", "January", "2005"} << QList<int>{3};
    // Closing January hides row 3, where the selection was, so nothing is left selected.
    QTest::newRow("a plain click on the arrow toggles the item alone")
        << true << arrow << 1 << int(Qt::NoModifier) << QStringList{"2004"} << QList<int>{};
}

void TestTWKOutlineView::modifierClicksExpandOrCollapseTheWholeBranch()
{
    QFETCH(bool, usesModifier);
    QFETCH(QString, where);
    QFETCH(int, row);
    QFETCH(int, modifiers);
    QFETCH(QStringList, expandedAfter);
    QFETCH(QList<int>, selectedAfter);

    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setUsesModifierToExpandOrCollapseAll(usesModifier);
    m_view->selectRowIndexes({3});
    const QPoint point = where == QStringLiteral("arrow") ? arrowPoint(row) : textPoint(row);
    click(m_view->viewport(), point, Qt::KeyboardModifiers(modifiers));

    QStringList expanded;
    // Asks by item and not by row, so a branch left open inside a closed parent is found too: in
    // the first case January must be closed as well as 2004.
    for (const char* name : {"2004", "January", "February", "2005", "March"}) {
        if (m_view->isItemExpanded(item(QString::fromLatin1(name))))
            expanded.append(QString::fromLatin1(name));
    }
    QCOMPARE(expanded, expandedAfter);
    QCOMPARE(selectedRows(), selectedAfter);
}

void TestTWKOutlineView::delegateCanRefuseExpandingAndCollapsing()
{
    m_view->setUsesModifierToExpandOrCollapseAll(true);
    // The one list refuses both directions: 2005 is closed and may not open, and January is open
    // and may not close.
    m_recorder->refusedExpansions = {QStringLiteral("2005"), QStringLiteral("January")};

    click(m_view->viewport(), arrowPoint(5));                 // the arrow
    click(m_view->viewport(), textPoint(5), Qt::AltModifier); // the whole branch
    // The key acts on the current item, so 2005 is made current first.
    m_view->setCurrentIndex(item(QStringLiteral("2005")));
    QTest::keyClick(m_view, Qt::Key_Right);           // the key
    TWKOutlineViewExtensions::expandAllItems(m_view); // the category
    // Four ways of opening have been tried by now. March is checked too, since a refused 2005 must
    // not have its branch opened further down.
    QVERIFY(!m_view->isItemExpanded(item(QStringLiteral("2005"))));
    QVERIFY(!m_view->isItemExpanded(item(QStringLiteral("March"))));

    // January may not collapse, so collapsing all leaves it open, and February, which may,
    // was opened and closed again.
    QVERIFY(m_view->isItemExpanded(item(QStringLiteral("February"))));
    TWKOutlineViewExtensions::collapseAllItems(m_view);
    QVERIFY(!m_view->isItemExpanded(item(QStringLiteral("2004"))));
    // January keeps its open state although 2004 around it is closed and hides it.
    QVERIFY(m_view->isItemExpanded(item(QStringLiteral("January"))));
    QVERIFY(!m_view->isItemExpanded(item(QStringLiteral("February"))));
}

void TestTWKOutlineView::collapsingDeselectsTheRowsItHides()
{
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Row 2 is Entry 1 inside January and row 5 is 2005 outside it, so the collapse hides one
    // selected row and leaves the other.
    m_view->selectRowIndexes({2, 5});
    click(m_view->viewport(), arrowPoint(1)); // collapses January
    QCOMPARE(texts(TWKOutlineViewExtensions::selectedItems(m_view)), QStringList{"2005"});
    // A hidden item has no row, so the list above could simply miss it; the selection model is
    // asked directly.
    QVERIFY(!m_view->selectionModel()->isSelected(item(QStringLiteral("Entry 1"))));

    // Deleting now deletes only what is on display.
    m_view->setDeletable(true);
    QTest::keyClick(m_view, Qt::Key_Delete);
    QCOMPARE(m_recorder->deletions, (QList<QStringList>{{"2005"}}));
}

void TestTWKOutlineView::expandedItemsAreKeptUnderTheAutosaveName()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QString key = TWKOutlineView::autosaveKey(QStringLiteral("Journal A"));
    // Clears what an earlier run may have left, as the check for nothing stored depends on it.
    defaults.removeObjectForKey(key);
    m_view->setAutosaveExpandedItems(true);
    // Setting the name applies what is stored under it, and so closes 2004 and January, which were
    // open from makeOutline().
    m_view->setAutosaveName(QStringLiteral("Journal A"));
    // Nothing stored yet: everything is collapsed.
    QVERIFY(!TWKOutlineViewExtensions::hasExpandedItems(m_view));

    m_view->expandItem(item(QStringLiteral("2005")));
    m_view->expandItem(item(QStringLiteral("March")));
    // Closing 2005 keeps the open state of March inside it, so March is stored while 2005 is not.
    m_view->collapseItem(item(QStringLiteral("2005")));
    m_view->expandItem(item(QStringLiteral("2004")));
    // A month inside a collapsed year is kept, parents before children.
    QCOMPARE(defaults.arrayForKey(key), (QVariantList{"2004", "March"}));

    // Another name has its own items; coming back expands the stored ones again, through the
    // delegate, which may refuse.
    m_view->setAutosaveName(QStringLiteral("Journal B"));
    QVERIFY(!TWKOutlineViewExtensions::hasExpandedItems(m_view));
    m_recorder->refusedExpansions = {QStringLiteral("March")};
    m_view->setAutosaveName(QStringLiteral("Journal A"));
    QVERIFY(m_view->isExpanded(item(QStringLiteral("2004"))));
    QVERIFY(!m_view->isExpanded(item(QStringLiteral("March"))));
    QCOMPARE(defaults.arrayForKey(key), (QVariantList{"2004", "March"})); // a restore writes nothing

    // A reset of the model forgets Qt's expanded items; the stored ones come back.
    m_recorder->refusedExpansions.clear();
    // The view gets a proxy that is still empty; giving the proxy its source afterwards resets it
    // while the view is attached.
    QIdentityProxyModel proxy;
    m_view->setModel(&proxy);
    proxy.setSourceModel(&m_model); // a reset, now with rows
    // The view now works on indexes of the proxy, so items found in m_model are mapped first.
    QVERIFY(m_view->isExpanded(proxy.mapFromSource(item(QStringLiteral("2004")))));
    QVERIFY(m_view->isExpanded(proxy.mapFromSource(item(QStringLiteral("March")))));
    // The proxy is local to this test, so the view goes back to m_model before the proxy is
    // destroyed.
    m_view->setModel(&m_model);

    // A whole branch is kept once, when it is done, not once for every item that changed in it.
    QSignalSpy writes(&defaults, &PlUserDefaults::valueChanged);
    // 2005 is closed already, but March inside it is still open; closing the whole branch takes
    // March out of the stored list.
    m_view->collapseItem(item(QStringLiteral("2005")), true);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(defaults.arrayForKey(key), (QVariantList{"2004"}));
    m_view->expandItem(item(QStringLiteral("2005")), true);
    // The spy counts from its creation, so 2 means one further write for the two items opened.
    QCOMPARE(writes.count(), 2);
    QCOMPARE(defaults.arrayForKey(key), (QVariantList{"2004", "2005", "March"}));
    defaults.removeObjectForKey(key);
}

void TestTWKOutlineView::clicksAskTheDelegateWithTheClickedColumn_data()
{
    QTest::addColumn<bool>("allows");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QList<int>>("selectedAfter");
    QTest::addColumn<int>("selectQuestions");
    QTest::newRow("allowed") << true << int(Qt::NoModifier) << QList<int>{4} << 1;
    QTest::newRow("refused") << false << int(Qt::NoModifier) << QList<int>{2} << 1;
    QTest::newRow("ctrl-click adds the row when allowed")
        << true << int(Qt::ControlModifier) << QList<int>{2, 4} << 1;
}

void TestTWKOutlineView::clicksAskTheDelegateWithTheClickedColumn()
{
    QFETCH(bool, allows);
    QFETCH(int, modifiers);
    QFETCH(QList<int>, selectedAfter);
    QFETCH(int, selectQuestions);

    // Replaces the one-column outline from init() with a new view and recorder, so it has to come
    // before anything is set on them.
    makeOutline(3);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->selectRowIndexes({2});
    m_recorder->allowsSelection = allows;
    click(m_view->viewport(), textPoint(4, 2), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(selectedRows(), selectedAfter);
    // A wrong count ends the test here, so first() below is not called on an empty list.
    QCOMPARE(m_recorder->selectQuestions.size(), selectQuestions);
    const Recorder::Question question = m_recorder->selectQuestions.first();
    QCOMPARE(question.item, QStringLiteral("February")); // the row's item, whatever the column
    QCOMPARE(question.origin, Origin::Click);
    QCOMPARE(question.clickedRow, 4);
    QCOMPARE(question.clickedColumn, 2);
    QCOMPARE(m_recorder->selectionChangeQuestions, 1);
    QCOMPARE(m_view->selectionOrigin(), Origin::None);

    // Ctrl-click on a selected row only deselects it: the row is not asked about.
    m_recorder->selectQuestions.clear();
    // Refusing from here on makes sure that the deselection does not depend on the delegate's
    // answer.
    m_recorder->allowsSelection = false;
    // Row 4 after an allowed click and row 2 after the refused one; either way the row is selected
    // at this point.
    const int selected = selectedAfter.last();
    click(m_view->viewport(), textPoint(selected), Qt::ControlModifier);
    QVERIFY(!m_view->isRowSelected(selected));
    QVERIFY(m_recorder->selectQuestions.isEmpty());
}

void TestTWKOutlineView::refusedClickLeavesNoPressOrDragState()
{
    m_view->setDraggable(true);
    m_view->selectRowIndexes({2});
    // The refusal runs an alert, which takes the release of the press.
    m_recorder->allowsSelection = false;
    // Runs an event loop inside the question, as a modal alert would, and quits it as soon as its
    // timer fires.
    m_recorder->whileAskedToSelect = [] {
        QEventLoop alert;
        QTimer::singleShot(0, &alert, &QEventLoop::quit);
        alert.exec();
    };
    QWidget* viewport = m_view->viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, textPoint(3), Qt::LeftButton);
    // No release is sent first, and the button is reported as held: a view that still remembered
    // the press could take this move of 30 pixels for a drag.
    sendMouse(viewport, QEvent::MouseMove, textPoint(3) + QPoint(0, 30), Qt::LeftButton);
    QVERIFY(m_recorder->writes.isEmpty());
    QVERIFY(m_drags.isEmpty());
    QCOMPARE(selectedRows(), (QList<int>{2}));
    QVERIFY(m_view->isIdle());

    // The next press starts afresh.
    m_recorder->whileAskedToSelect = nullptr;
    m_recorder->allowsSelection = true;
    sendMouse(viewport, QEvent::MouseButtonPress, textPoint(4), Qt::LeftButton);
    QCOMPARE(selectedRows(), (QList<int>{4}));
    sendMouse(viewport, QEvent::MouseMove, textPoint(4) + QPoint(0, 30), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, textPoint(4) + QPoint(0, 30), Qt::NoButton);
    // Just the new press shows up, with row 4; nothing of the refused press on row 3 is left over.
    QCOMPARE(m_recorder->writes, (QList<QList<int>>{{4}}));
    QCOMPARE(m_drags.size(), 1);
}

// The writes column lists the calls to the data source with their rows, whether accepted or
// refused.
void TestTWKOutlineView::dragsTheRightRowsOncePerPress_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<int>("pressedRow");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<QList<QList<int>>>("writes");
    QTest::newRow("a selected row drags the whole selection")
        << QList<int>{1, 3} << 3 << 0 << QList<QList<int>>{{1, 3}};
    QTest::newRow("an unselected row drags alone") << QList<int>{1, 3} << 4 << 0 << QList<QList<int>>{{4}};
    // The first move is refused and the second asks again and succeeds, so row 2 appears twice
    // although one drag starts.
    QTest::newRow("a refusal asks again at the next move")
        << QList<int>{2} << 2 << 1 << QList<QList<int>>{{2}, {2}};
}

void TestTWKOutlineView::dragsTheRightRowsOncePerPress()
{
    QFETCH(QList<int>, selection);
    QFETCH(int, pressedRow);
    QFETCH(int, refusals);
    QFETCH(QList<QList<int>>, writes);

    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setDraggable(true);
    m_view->selectRowIndexes(selection);
    m_recorder->writeRefusals = refusals;
    QWidget* viewport = m_view->viewport();
    const QPoint start = textPoint(pressedRow);
    sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Moves 10, 20, 30 and 40 pixels down with the button held. Moves after the drag has started
    // must not start another. With one refusal it starts at step 2, so the picture is held 20
    // pixels below the press.
    for (int step = 1; step <= 4; ++step)
        sendMouse(viewport, QEvent::MouseMove, start + QPoint(0, 10 * step), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, start + QPoint(0, 40), Qt::NoButton);

    QCOMPARE(m_recorder->writes, writes);
    QCOMPARE(m_drags.size(), 1);
    QCOMPARE(m_drags.first().mimeTexts, QStringList{"rows"});
    // The picture is as large as the viewport whatever rows it shows, which is what lets the hot
    // spot equal the mouse position.
    QCOMPARE(m_drags.first().pixmapSize, viewport->size());
    // The picture covers the visible rows where they stand: it is held where the mouse is.
    QCOMPARE(m_drags.first().hotSpot, start + QPoint(0, 10 * (refusals + 1)));
    QVERIFY(m_view->isIdle());
    // A dragged selection stays selected; a pressed row that was not selected is selected alone.
    QCOMPARE(selectedRows(), selection.contains(pressedRow) ? selection : QList<int>{pressedRow});
}

void TestTWKOutlineView::dragWithoutDataSourceOrBesideTheRowsStartsNothing()
{
    m_view->setDraggable(true);
    QWidget* viewport = m_view->viewport();
    // Lies below the last of the six rows, so the press hits no item, and the move upwards must
    // not pick one up.
    const QPoint below(40, viewport->height() - 5);
    sendMouse(viewport, QEvent::MouseButtonPress, below, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, below - QPoint(0, 40), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, below - QPoint(0, 40), Qt::NoButton);
    QVERIFY(m_recorder->writes.isEmpty());

    m_view->setDataSource(nullptr);
    sendMouse(viewport, QEvent::MouseButtonPress, textPoint(1), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, textPoint(1) + QPoint(0, 40), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, textPoint(1) + QPoint(0, 40), Qt::NoButton);
    QVERIFY(m_drags.isEmpty());

    // A data source that writes items gets the rows' items.
    ItemWriter writer;
    m_view->setDataSource(&writer);
    // The press happens while dragging is off. Switching it on with the button still held lets the
    // next move start the drag from that same press on row 2.
    m_view->setDraggable(false);
    sendMouse(viewport, QEvent::MouseButtonPress, textPoint(2), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, textPoint(2) + QPoint(0, 40), Qt::LeftButton);
    QVERIFY(m_drags.isEmpty()); // not draggable
    m_view->setDraggable(true);
    sendMouse(viewport, QEvent::MouseMove, textPoint(2) + QPoint(0, 50), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, textPoint(2) + QPoint(0, 50), Qt::NoButton);
    QCOMPARE(writer.written, QStringList{"Entry 1"});
    QCOMPARE(m_drags.size(), 1);
}

void TestTWKOutlineView::dragImageShowsRowsWhereTheyStand()
{
    // Enough rows to scroll, then scrolled down.
    for (int i = 0; i < 30; ++i)
        m_model.appendRow(new QStandardItem(QStringLiteral("Year %1").arg(2006 + i)));
    // Lets the view lay out the new rows first, as the end to scroll to depends on them.
    QCoreApplication::processEvents();
    m_view->scrollToBottom();
    QCoreApplication::processEvents();
    const int row = m_view->rowAtPoint(QPoint(20, 60));
    // A row beyond the first six shows that the outline did scroll; otherwise the position checks
    // below would say little.
    QVERIFY(row > 5);
    const QRect place = m_view->rectOfRow(row);
    QCOMPARE(place.top(), m_view->visualRect(m_view->itemAtRow(row)).top());

    // Row 0 is requested as well although it is scrolled out of sight, and must leave no trace in
    // the picture.
    const QImage image = m_view->dragImageForRowIndexes({row, 0});
    const QImage screen = m_view->viewport()->grab().toImage();
    QCOMPARE(image.deviceIndependentSize().toSize(), m_view->viewport()->size());
    const qreal ratio = image.devicePixelRatio();
    // Turns viewport coordinates into picture pixels: at a ratio of 2, point (10, 5) is read at
    // pixel (20, 10).
    auto at = [ratio](const QImage& picture, int x, int y) {
        return picture.pixelColor(int(x * ratio), int(y * ratio));
    };
    // Inside its place the row is as it shows on screen.
    const QPoint inside(place.center().x(), place.center().y());
    QCOMPARE(at(image, inside.x(), inside.y()), at(screen, inside.x(), inside.y()));
    // Its frame: black at 60 % over the row.
    const QColor under = at(screen, place.left() + 1, place.top());
    const QColor frame = at(image, place.left() + 1, place.top());
    QCOMPARE(frame.alpha(), 255);
    // Black at 60 % leaves 40 % of the colour beneath: a red value of 255 becomes 102. One level
    // is allowed for rounding.
    QVERIFY2(qAbs(frame.red() - qRound(under.red() * 0.4)) <= 1, qPrintable(frame.name()));
    // Around it, and where row 0 would be (scrolled away), nothing.
    QCOMPARE(at(image, inside.x(), place.top() - 1).alpha(), 0);
    QCOMPARE(at(image, inside.x(), place.bottom() + 8).alpha(), 0);
}

void TestTWKOutlineView::selectedRowsGetTheBand()
{
    m_view->selectRowIndexes({2});
    m_window->activateWindow();
    m_view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    const QRect place = m_view->rectOfRow(2);

    // Grabs the viewport anew at every call and reads one column near the right end of the row,
    // away from the title: the top, middle and bottom lines of row 2, then the middle of the
    // unselected row 3.
    auto bandLines = [&] {
        const QImage picture = m_view->viewport()->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const int x = int((place.right() - 4) * ratio);
        return QList<QColor>{picture.pixelColor(x, int(place.top() * ratio)),
                             picture.pixelColor(x, int(place.center().y() * ratio)),
                             picture.pixelColor(x, int(place.bottom() * ratio)),
                             picture.pixelColor(x, int(m_view->rectOfRow(3).center().y() * ratio))};
    };
    QVERIFY(TWKOutlineView::selectionBandIsActive(m_view));
    // Saves a picture to look at when the variable is set; no check depends on it.
    if (qEnvironmentVariableIsSet("PENLOFT_GRAB_DIR"))
        m_view->grab().save(qEnvironmentVariable("PENLOFT_GRAB_DIR") + QStringLiteral("/outline.png"));
    QList<QColor> lines = bandLines();
    QCOMPARE(lines[0], TWKColorExtensions::iTunesSelectionTopStrokeColor());
    QCOMPARE(lines[2], TWKColorExtensions::iTunesSelectionBottomStrokeColor());
    QVERIFY2(lines[1].blue() > lines[1].red() + 80, qPrintable(lines[1].name())); // the blue gradient
    QCOMPARE(lines[3], m_view->palette().color(QPalette::Base));                  // unselected row

    // Another widget takes the focus: the band turns to the inactive colours.
    auto* other = new QLineEdit(m_window.get());
    other->setGeometry(0, 0, 10, 10);
    other->show();
    other->setFocus();
    QVERIFY(!TWKOutlineView::selectionBandIsActive(m_view));
    lines = bandLines();
    QCOMPARE(lines[0], TWKColorExtensions::iTunesSelectionTopStrokeColorInactive());
    QCOMPARE(lines[2], TWKColorExtensions::iTunesSelectionBottomStrokeColorInactive());
}

void TestTWKOutlineView::categoryExpandsAndCollapsesAnyTreeView_data()
{
    QTest::addColumn<bool>("kitOutline");
    QTest::newRow("kit outline view") << true;
    QTest::newRow("plain tree view") << false;
}

void TestTWKOutlineView::categoryExpandsAndCollapsesAnyTreeView()
{
    QFETCH(bool, kitOutline);
    std::unique_ptr<QTreeView> plain;
    // The helpers take Qt's tree view, so the same steps run on both kinds.
    QTreeView* view = m_view;
    if (!kitOutline) {
        plain = std::make_unique<QTreeView>();
        // Shares the model with the outline but keeps its own expansion state.
        plain->setModel(&m_model);
        plain->resize(300, 300);
        plain->show();
        view = plain.get();
    }
    using namespace TWKOutlineViewExtensions;
    // Starts both kinds from the same state, since the outline has 2004 and January open and the
    // plain view has nothing open.
    collapseAllItems(view);
    QVERIFY(!hasExpandedItems(view));
    QCOMPARE(numberOfRows(view), 2);
    toggleExpansionStateOfSelectedItemToggleChildren(view, true); // nothing selected: nothing happens
    QCOMPARE(numberOfRows(view), 2);
    QVERIFY(!selectedItem(view).isValid());

    expandAllItems(view);
    QVERIFY(hasExpandedItems(view));
    // Two years, three months and four entries.
    QCOMPARE(numberOfRows(view), 9);
    // Leaves are not expandable and stay as they are.
    expandItems(view, {item(QStringLiteral("Entry 1"))}, true);
    QVERIFY(!view->isExpanded(item(QStringLiteral("Entry 1"))));

    view->selectionModel()->select(item(QStringLiteral("2004")),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(selectedItem(view).data().toString(), QStringLiteral("2004"));
    // Passing true takes the children along: January closes with 2004, while the unselected 2005
    // stays open.
    toggleExpansionStateOfSelectedItemToggleChildren(view, true);
    QVERIFY(!view->isExpanded(item(QStringLiteral("2004"))));
    QVERIFY(!view->isExpanded(item(QStringLiteral("January"))));
    QVERIFY(view->isExpanded(item(QStringLiteral("2005"))));
    // Passing false opens 2004 by itself, so January shows as a closed row. 2005 and March were
    // not touched, which is why Entry 4 is in the list below.
    toggleExpansionStateOfSelectedItemToggleChildren(view, false);
    QVERIFY(view->isExpanded(item(QStringLiteral("2004"))));
    QVERIFY(!view->isExpanded(item(QStringLiteral("January"))));
    QCOMPARE(texts(itemsArray(view)),
             (QStringList{"2004", "January", "February", "2005", "March", "Entry 4"}));
}

void TestTWKOutlineView::outlineCellDividesItsFrame_data()
{
    QTest::addColumn<int>("imageWidth"); // 0: no image
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("titleLeft");
    QTest::addColumn<int>("editorLeft");
    QTest::addColumn<int>("imageTop");
    QTest::addColumn<int>("extraWidth");
    // Without an image the editor still starts 3 in, but the title goes to 12; the -1 skips the
    // check of the image's place.
    QTest::newRow("no image") << 0 << 20 << 12 << 3 << -1 << 3;
    // The image takes its 16 points plus 3 in front, so the editor starts at 19 and the title 3
    // further in, at 22. The 18-point square for the image is centred in the height: (20 - 18) / 2
    // = 1.
    QTest::newRow("16-point image") << 16 << 20 << 22 << 19 << 1 << 19;
    // In an odd height the half point is rounded up: (23 - 18) / 2 = 2.5 gives 3.
    QTest::newRow("18-point image, odd height") << 18 << 23 << 24 << 21 << 3 << 21;
}

void TestTWKOutlineView::outlineCellDividesItsFrame()
{
    QFETCH(int, imageWidth);
    QFETCH(int, frameHeight);
    QFETCH(int, titleLeft);
    QFETCH(int, editorLeft);
    QFETCH(int, imageTop);
    QFETCH(int, extraWidth);

    TWKOutlineCell cell;
    QImage image;
    if (imageWidth > 0) {
        image = QImage(imageWidth, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
    }
    cell.setImage(image);
    const QRect frame(100, 50, 200, frameHeight);
    const TWKCellTextAttributes attributes = cell.attributesForTitle(false, Qt::black);
    const QRectF title = TWKOutlineCell::titleRectInFrame(frame, image, attributes);
    QCOMPARE(title.left(), qreal(frame.left() + titleLeft));
    QCOMPARE(title.top(), frame.top() + (frameHeight - attributes.lineHeight()) / 2);
    // Adding the width gives the true right edge to compare with QRectF::right(); QRect::right()
    // would be one less.
    QVERIFY(title.right() <= frame.left() + frame.width());
    QCOMPARE(TWKOutlineCell::textPartInFrame(frame, image).left(), frame.left() + editorLeft);
    if (imageTop >= 0)
        QCOMPARE(TWKOutlineCell::imageRectInFrame(frame),
                 QRect(frame.left() + 3, frame.top() + imageTop, 18, 18));

    // The cell's size: the standard one, wider by the image strip (3 points without an image).
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("A title")));
    QStyleOptionViewItem option;
    QStyledItemDelegate standard;
    // The standard delegate measures with the same font, so the two sizes differ by the image
    // strip alone.
    option.font = attributes.font;
    QCOMPARE(cell.sizeHint(option, model.index(0, 0)),
             standard.sizeHint(option, model.index(0, 0)) + QSize(extraWidth, 0));

    // The editor takes the text part only.
    auto* viewCell = new TWKOutlineCell(m_view);
    viewCell->setImage(image);
    // Replaces the delegate from makeOutline() for column 0, so the editor opened next comes from
    // the cell with this image.
    m_view->setItemDelegateForColumn(0, viewCell);
    m_view->edit(m_view->itemAtRow(2));
    auto* editor = m_view->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    const QRect row = m_view->visualRect(m_view->itemAtRow(2));
    // Just the left edge moves in; the editor keeps the row's top, right and bottom.
    QCOMPARE(editor->geometry(), row.adjusted(editorLeft, 0, 0, 0));
    QCOMPARE(editor->font().pixelSize(), 11);
    // The background has to be filled, or the title painted beneath could show through the editor.
    QVERIFY(editor->autoFillBackground());
}

void TestTWKOutlineView::outlineCellTitleAttributes()
{
    TWKOutlineCell cell;
    QVERIFY(!cell.wraps());
    QVERIFY(!cell.drawsBackground());
    const TWKCellTextAttributes plain = cell.attributesForTitle(false, QColor(Qt::darkGreen));
    QCOMPARE(plain.font.pixelSize(), 11);
    QVERIFY(!plain.font.bold());
    QCOMPARE(plain.foregroundColor, QColor(Qt::darkGreen));
    QVERIFY(!plain.shadow);
    QCOMPARE(plain.truncation, Qt::ElideRight);

    // Highlighting overrides the colour passed in: the text is white although dark green is asked
    // for.
    const TWKCellTextAttributes highlighted = cell.attributesForTitle(true, QColor(Qt::darkGreen));
    QCOMPARE(highlighted.font.pixelSize(), 11);
    QVERIFY(highlighted.font.bold());
    QCOMPARE(highlighted.foregroundColor, QColor(Qt::white));
    // Checked first, because a failure ends the test before the shadow is dereferenced below.
    QVERIFY(highlighted.shadow);
    QCOMPARE(highlighted.shadow->offset, QPointF(0, -1.5));
    QCOMPARE(highlighted.shadow->blurRadius, 1.0);
    QCOMPARE(highlighted.shadow->color, QColor::fromRgbF(0, 0, 0, 0.5));

    // The row's own image comes first; the cell's image stands in when the row has none.
    QStandardItemModel model;
    auto* withIcon = new QStandardItem(QStringLiteral("a"));
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    withIcon->setData(red, Qt::DecorationRole);
    model.appendRow(withIcon);
    model.appendRow(new QStandardItem(QStringLiteral("b")));
    QImage blue(18, 18, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    cell.setImage(blue);
    // Red and blue tell the two sources apart: row 0 has its own image, while row 1 has none and
    // gets the cell's.
    QCOMPARE(cell.imageForIndex(model.index(0, 0)).pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(cell.imageForIndex(model.index(1, 0)).pixelColor(1, 1), QColor(Qt::blue));
}

PENLOFT_TEST_MAIN(TestTWKOutlineView)
#include "tst_twkoutlineview.moc"
