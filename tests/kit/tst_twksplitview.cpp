/*
 * Exercises the split view's layout, divider dragging, collapsing and saved positions by comparing
 * exact pane geometry. Most tests build a shown view with makeSplitView(), act on it through
 * resizes, mouse events or direct calls, and read the result back with thicknessesOf() and
 * dividerRects(). Each divider takes one point, so open panes plus dividers normally add up to the
 * view's length along its major axis. A NotificationLog and a Delegate record what the view
 * reports while this happens. Saved positions go through the shared user defaults, so those tests
 * use different names to stay apart.
 */
#include "PenloftTest.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "PlWindowStyle.h"
#include "TWKSplitView.h"
#include "TWKThinSplitView.h"

#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <memory>

namespace {

// Records the split view's notifications: name and the "subview" of the userInfo.
class NotificationLog : public QObject
{
public:
    // Passing the view as the last argument ties the observer to that view's notifications. Create
    // the log after the setup steps whose notifications should not be counted.
    explicit NotificationLog(TWKSplitView* view)
    {
        for (const QString& name : {QString(TWKSplitViewDidCollapseSubviewNotification),
                                    QString(TWKSplitViewDidExpandSubviewNotification),
                                    QString(TWKSplitViewWillResizeSubviewsNotification),
                                    QString(TWKSplitViewDidResizeSubviewsNotification)}) {
            PlNotificationCenter::defaultCenter().addObserver(
                this, name,
                [this](const PlNotification& n) {
                    names.append(n.name);
                    // Names and subviews are appended together, so the index of a name also finds
                    // its subview. A notification without that userInfo entry adds a null pointer,
                    // which keeps the two lists in step.
                    subviews.append(n.userInfo.value(QStringLiteral("subview")).value<QWidget*>());
                },
                view);
        }
    }
    int count(QLatin1String name) const { return int(names.count(QString(name))); }
    void clear()
    {
        names.clear();
        subviews.clear();
    }
    QStringList names;
    QList<QWidget*> subviews;
};

// A delegate whose answers are set by plain fields and which records the divider indexes it is
// told about. With its defaults it declines double-clicks, leaves the minimum as proposed and lets
// no pane collapse.
class Delegate : public QObject, public TWKSplitViewDelegate
{
public:
    bool answersDoubleClick = false;
    int minimumCoordinate = -1; // -1: not constrained
    QList<QWidget*> collapsible;
    QList<int> doubleClicks;
    QList<int> finishedDrags;

    bool splitViewDidDoubleClickInDivider(TWKSplitView*, int divider) override
    {
        // Returning false hands the double-click back to the split view, which then treats it as
        // the start of an ordinary drag. Nothing is recorded in that case.
        if (!answersDoubleClick)
            return false;
        doubleClicks.append(divider);
        return true;
    }
    int splitViewConstrainMinCoordinate(TWKSplitView*, int proposed, int) override
    {
        return minimumCoordinate < 0 ? proposed : minimumCoordinate;
    }
    bool splitViewCanCollapseSubview(TWKSplitView*, QWidget* subview) override
    {
        return collapsible.contains(subview);
    }
    void splitViewDidFinishDragInDivider(TWKSplitView*, int divider) override
    {
        finishedDrags.append(divider);
    }
};

// A pane with a grip: a press anywhere in it hands the drag to its split view, as the library
// pane's grip does.
class GripPane : public QWidget
{
public:
    using QWidget::QWidget;
    QWidget* dragFrom = nullptr; // the view passed to resizeFromSubview; this pane when null

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        auto* splitView = qobject_cast<TWKSplitView*>(parentWidget());
        QVERIFY(splitView);
        // The event carries a position local to this pane, so the split view is told which widget
        // it came from.
        splitView->resizeFromSubview(dragFrom ? dragFrom : this, event);
        // An accepted press is not passed on to the parent, so the split view does not also
        // receive it as a press of its own.
        event->accept();
    }
};

// A shown thin (1-point divider) split view with one pane per thickness, laid out once.
std::unique_ptr<TWKSplitView> makeSplitView(bool vertical, const QList<int>& thicknesses, int minor = 200)
{
    auto view = std::make_unique<TWKThinSplitView>();
    view->setVertical(vertical);
    int position = 0;
    for (int thickness : thicknesses) {
        auto* pane = new QWidget(view.get());
        pane->setGeometry(vertical ? QRect(position, 0, thickness, minor)
                                   : QRect(0, position, minor, thickness));
        // The extra point leaves room for the divider after each pane. The last pane has none, so
        // it is taken off again below: three panes of 100 end at position 303 and give a view 302
        // long.
        position += thickness + 1;
    }
    const int major = position - 1;
    view->resize(vertical ? QSize(major, minor) : QSize(minor, major));
    view->show();
    return view;
}

// Collapsed panes are included with the size they keep while parked, so the sum matches the view's
// length only when every pane is open.
QList<int> thicknessesOf(const TWKSplitView& view)
{
    QList<int> result;
    for (QWidget* pane : view.subviews())
        result.append(view.isVertical() ? pane->width() : pane->height());
    return result;
}

// A shown widget receives its resize event before resize() returns, so callers can check the new
// layout at once.
void resizeMajor(TWKSplitView& view, int major)
{
    view.resize(view.isVertical() ? QSize(major, view.height()) : QSize(view.width(), major));
}

// Turns a coordinate along the axis on which the panes follow each other into a point, so that one
// test can serve both orientations. The default minor value keeps presses away from the edge;
// passing 0 gives the top left corner of a pane or divider.
QPoint onMajor(const TWKSplitView& view, int coordinate, int minor = 20)
{
    return view.isVertical() ? QPoint(coordinate, minor) : QPoint(minor, coordinate);
}

// The widget that a press at `point` of the split view really reaches.
QWidget* receiverAt(TWKSplitView& view, const QPoint& point)
{
    // childAt() returns null where no child covers the point, and the press then belongs to the
    // split view itself.
    QWidget* child = view.childAt(point);
    return child ? child : &view;
}

void press(TWKSplitView& view, const QPoint& point)
{
    QWidget* receiver = receiverAt(view, point);
    // QTest expects the position in the receiver's own coordinates, so the point has to be mapped
    // from the split view.
    QTest::mousePress(receiver, Qt::LeftButton, Qt::NoModifier, receiver->mapFrom(&view, point));
}

} // namespace

class TestTWKSplitView : public QObject
{
    Q_OBJECT
private slots:
    void resizeGoesToLastOpenPane_data();
    void resizeGoesToLastOpenPane();
    void shrinkingPastTheLastPaneKeepsEveryThicknessNonNegative();
    void collapsedLastPaneStaysParkedWhileThePaneBeforeResizes();
    void everyPaneCollapsedExpandsTheFirstOnResize();
    void dragCollapsesAndExpandsPastHalfwayToTheMinimum();
    void doubleClickOnDivider_data();
    void doubleClickOnDivider();
    void gripDragsTheDividerAfterItsPane_data();
    void gripDragsTheDividerAfterItsPane();
    void dragThroughTheWindowSystem();
    void savedPositionIsWrittenInItsPropertyListForm();
    void savedPositionRestoresFramesCollapsedStatesAndOrientation();
    void foreignSavedPositionIsIgnored_data();
    void foreignSavedPositionIsIgnored();
    void autosaveNameInUseIsRefused();
    void removingAndInsertingSubviewsKeepsDividersInStep();
    void thinDividerIsOnePointGrey_data();
    void thinDividerIsOnePointGrey();
};

// The view starts 302 long. Growing it by 50 gives 352, of which 2 points are dividers and 200
// stay with the first two panes, leaving 150 for the last. Shrinking by 99 leaves the last pane
// its final point, so the others need not give way yet.
void TestTWKSplitView::resizeGoesToLastOpenPane_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QList<int>>("expected");
    for (bool vertical : {true, false}) {
        const char* axis = vertical ? "side by side" : "stacked";
        QTest::addRow("%s, grow by 50", axis) << vertical << 50 << QList<int>{100, 100, 150};
        QTest::addRow("%s, shrink by 50", axis) << vertical << -50 << QList<int>{100, 100, 50};
        QTest::addRow("%s, shrink by 99", axis) << vertical << -99 << QList<int>{100, 100, 1};
    }
}

void TestTWKSplitView::resizeGoesToLastOpenPane()
{
    QFETCH(bool, vertical);
    QFETCH(int, delta);
    QFETCH(QList<int>, expected);
    auto view = makeSplitView(vertical, {100, 100, 100});
    QCOMPARE(thicknessesOf(*view), (QList<int>{100, 100, 100}));

    resizeMajor(*view, 302 + delta);
    QCOMPARE(thicknessesOf(*view), expected);
    const QList<QWidget*> panes = view->subviews();
    // Panes follow each other with one point of divider between them, from the origin.
    QCOMPARE(panes.at(1)->geometry().topLeft(), onMajor(*view, 101, 0));
    QCOMPARE(panes.at(2)->geometry().topLeft(), onMajor(*view, 202, 0));
    QCOMPARE(view->dividerRects().size(), 2);
    QCOMPARE(view->dividerRects().at(1).topLeft(), onMajor(*view, 201, 0));
}

void TestTWKSplitView::shrinkingPastTheLastPaneKeepsEveryThicknessNonNegative()
{
    // Much too small: every pane gives up a point; nothing goes below zero.
    auto view = makeSplitView(true, {100, 100, 100});
    resizeMajor(*view, 52);
    QCOMPARE(thicknessesOf(*view), (QList<int>{99, 0, 0}));

    // One point too small: the excess point is taken from one pane chosen at random.
    for (int run = 0; run < 20; ++run) {
        auto small = makeSplitView(true, {100, 100, 100});
        resizeMajor(*small, 202);
        const QList<int> thicknesses = thicknessesOf(*small);
        // The pane that loses the point varies, so only what holds for each choice is checked: no
        // thickness is negative, the last pane has at most 1 point, and the panes fill the 200
        // points left beside two dividers. Repeating the run lets different choices come up.
        QVERIFY(thicknesses.at(2) <= 1);
        int total = 0;
        for (int thickness : thicknesses) {
            QVERIFY(thickness >= 0);
            total += thickness;
        }
        QCOMPARE(total + 2, 202);
    }
}

void TestTWKSplitView::collapsedLastPaneStaysParkedWhileThePaneBeforeResizes()
{
    auto view = makeSplitView(false, {100, 100, 100});
    QWidget* last = view->subviews().at(2);
    view->setSubview(last, true);
    // setSubview() marks the pane as collapsed; this call then lays the view out again and parks
    // the pane. Passing the current size as the old one asks for a layout without a change of
    // size.
    view->resizeSubviewsWithOldSize(view->size());
    QCOMPARE(last->pos(), TWKOffScreenPoint);

    resizeMajor(*view, 352);
    // A collapsed pane takes no room, but the divider before it stays: 100 + 1 + 250 + 1 = 352.
    QCOMPARE(view->subviews().at(1)->geometry(), QRect(0, 101, 200, 250));
    QCOMPARE(last->geometry(), QRect(TWKOffScreenPoint, QSize(200, 100))); // keeps its size
    QCOMPARE(view->dividerRects().at(1), QRect(0, 351, 200, 1));           // at the far edge
    QVERIFY(view->isSubviewCollapsed(last));
}

void TestTWKSplitView::everyPaneCollapsedExpandsTheFirstOnResize()
{
    auto view = makeSplitView(true, {100, 100, 100});
    const QList<QWidget*> panes = view->subviews();
    for (QWidget* pane : panes)
        view->setSubview(pane, true);
    // Created after the collapsing above, so only notifications from the resize are counted.
    NotificationLog log(view.get());

    resizeMajor(*view, 400);
    // The two dividers remain although their panes are parked, so the expanded pane gets 400 - 2 =
    // 398 points.
    QCOMPARE(panes.at(0)->geometry(), QRect(0, 0, 398, 200));
    QVERIFY(!view->isSubviewCollapsed(panes.at(0)));
    QVERIFY(view->isSubviewCollapsed(panes.at(1)));
    QCOMPARE(log.count(TWKSplitViewDidExpandSubviewNotification), 1);
    QCOMPARE(log.subviews.at(log.names.indexOf(QString(TWKSplitViewDidExpandSubviewNotification))),
             panes.at(0));
    QCOMPARE(panes.at(2)->pos(), TWKOffScreenPoint);
}

// The view is 401 long with its divider at 200. With a minimum of 100 the threshold for collapsing
// is 50: a pointer at 40 collapses the first pane, while at 80 it opens again but is held at 100.
// One press carries through all the moves, so the steps depend on their order.
void TestTWKSplitView::dragCollapsesAndExpandsPastHalfwayToTheMinimum()
{
    auto view = makeSplitView(true, {200, 200});
    const QList<QWidget*> panes = view->subviews();
    Delegate delegate;
    delegate.minimumCoordinate = 100;
    delegate.collapsible = {panes.at(0)};
    view->setDelegate(&delegate);
    NotificationLog log(view.get());

    // The first step posts the resize notifications even though the divider has not moved.
    press(*view, onMajor(*view, 200));
    QCOMPARE(log.count(TWKSplitViewDidResizeSubviewsNotification), 1);
    QCOMPARE(log.count(TWKSplitViewWillResizeSubviewsNotification), 1);
    // A move to the same place changes nothing and must not post again, so the count stays at the
    // one from the press.
    QTest::mouseMove(view.get(), onMajor(*view, 200));
    QCOMPARE(log.count(TWKSplitViewDidResizeSubviewsNotification), 1);

    QTest::mouseMove(view.get(), onMajor(*view, 120));
    QCOMPARE(thicknessesOf(*view), (QList<int>{120, 280}));

    // Past half-way from the edge to the minimum (100): the pane collapses.
    QTest::mouseMove(view.get(), onMajor(*view, 40));
    QVERIFY(view->isSubviewCollapsed(panes.at(0)));
    QCOMPARE(panes.at(0)->pos(), TWKOffScreenPoint);
    // With the first pane gone its divider moves to x = 0, and the second pane starts at 1 and
    // fills the remaining 400 points.
    QCOMPARE(panes.at(1)->geometry(), QRect(1, 0, 400, 200));
    QCOMPARE(view->dividerRects().at(0).x(), 0);
    QCOMPARE(log.count(TWKSplitViewDidCollapseSubviewNotification), 1);
    QCOMPARE(log.subviews.at(log.names.indexOf(QString(TWKSplitViewDidCollapseSubviewNotification))),
             panes.at(0));

    // Back over the threshold it expands, held at the minimum.
    QTest::mouseMove(view.get(), onMajor(*view, 80));
    QVERIFY(!view->isSubviewCollapsed(panes.at(0)));
    QCOMPARE(panes.at(0)->geometry(), QRect(0, 0, 100, 200));
    QCOMPARE(log.count(TWKSplitViewDidExpandSubviewNotification), 1);
    QCOMPARE(log.subviews.at(log.names.indexOf(QString(TWKSplitViewDidExpandSubviewNotification))),
             panes.at(0));

    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, onMajor(*view, 80));
    QCOMPARE(delegate.finishedDrags, QList<int>{0});
    // After the release, moves no longer drag.
    QTest::mouseMove(view.get(), onMajor(*view, 150));
    QCOMPARE(panes.at(0)->width(), 100);
}

void TestTWKSplitView::doubleClickOnDivider_data()
{
    QTest::addColumn<bool>("answers");
    QTest::newRow("delegate answers: only it is told") << true;
    QTest::newRow("delegate silent: an ordinary drag") << false;
}

// The move and release after the double-click show whether a drag began. If the delegate answered,
// the panes keep their 100 points; otherwise the divider follows the pointer to 60 and the second
// pane gets 201 - 60 - 1 = 140.
void TestTWKSplitView::doubleClickOnDivider()
{
    QFETCH(bool, answers);
    auto view = makeSplitView(false, {100, 100});
    Delegate delegate;
    delegate.answersDoubleClick = answers;
    view->setDelegate(&delegate);
    NotificationLog log(view.get());

    const QPoint onDivider = onMajor(*view, 100);
    QWidget* receiver = receiverAt(*view, onDivider);
    QTest::mouseDClick(receiver, Qt::LeftButton, Qt::NoModifier, receiver->mapFrom(view.get(), onDivider));
    QTest::mouseMove(view.get(), onMajor(*view, 60));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, onMajor(*view, 60));

    QCOMPARE(delegate.doubleClicks, answers ? QList<int>{0} : QList<int>{});
    QCOMPARE(log.count(TWKSplitViewDidResizeSubviewsNotification) > 0, !answers);
    QCOMPARE(thicknessesOf(*view), answers ? (QList<int>{100, 100}) : (QList<int>{60, 140}));
}

// The grip moves from x = 50 to 70, so an accepted drag shifts the divider by the same 20, from
// 200 to 220, and leaves 401 - 220 - 1 = 180 for the other pane. The last row allows outside drags
// but names a widget nested inside a pane, which has no divider of its own, so nothing may move.
void TestTWKSplitView::gripDragsTheDividerAfterItsPane_data()
{
    QTest::addColumn<bool>("canDragFromOutside");
    QTest::addColumn<bool>("fromNestedView");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("allowed") << true << false << QList<int>{220, 180};
    QTest::newRow("not allowed") << false << false << QList<int>{200, 200};
    QTest::newRow("not a direct subview") << true << true << QList<int>{200, 200};
}

void TestTWKSplitView::gripDragsTheDividerAfterItsPane()
{
    QFETCH(bool, canDragFromOutside);
    QFETCH(bool, fromNestedView);
    QFETCH(QList<int>, expected);
    TWKThinSplitView view;
    view.setVertical(true);
    view.setCanDragFromOutside(canDragFromOutside);
    auto* grip = new GripPane(&view);
    grip->setGeometry(0, 0, 200, 200);
    auto* other = new QWidget(&view);
    other->setGeometry(201, 0, 200, 200);
    // Belongs to the other pane, so it is a descendant of the split view but not one of its
    // subviews.
    if (fromNestedView)
        grip->dragFrom = new QWidget(other);
    view.resize(401, 200);
    view.show();

    // Pressed 150 points before the divider; the divider keeps that distance from the pointer.
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // The grip pane keeps its origin at 0 while it is resized, so its local coordinates equal
    // those of the split view throughout the drag.
    QTest::mouseMove(grip, QPoint(70, 50));
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, QPoint(70, 50));
    QCOMPARE(thicknessesOf(view), expected);
    QCOMPARE(view.dividerRects().at(0).x(), expected.at(0));

    // A press of the split view itself away from every divider drags only when allowed.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(&view, QPoint(30, 10));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    if (!canDragFromOutside || fromNestedView)
        QCOMPARE(thicknessesOf(view), expected);
    else
        QCOMPARE(thicknessesOf(view).at(0), expected.at(0) + 20);
}

void TestTWKSplitView::dragThroughTheWindowSystem()
{
    // Events through the window, as a person's mouse sends them: the press lands on the grip
    // (or the divider), which keeps the mouse grab while the split view follows the pointer.
    TWKThinSplitView view;
    view.setVertical(true);
    view.setCanDragFromOutside(true);
    auto* grip = new GripPane(&view);
    grip->setGeometry(0, 0, 200, 200);
    (new QWidget(&view))->setGeometry(201, 0, 200, 200);
    view.resize(401, 200);
    view.show();
    // Events are sent to the native window here, so it must be on screen before the first press.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWindow* window = view.windowHandle();

    // The pointer moves 40 points, which takes the divider from 200 to 240. The vertical change
    // plays no part in a side by side view.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(window, QPoint(90, 60));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(90, 60));
    QCOMPARE(thicknessesOf(view), (QList<int>{240, 160}));

    // This press relies on the drag above having left the divider at exactly 240.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(240, 100));
    QTest::mouseMove(window, QPoint(300, 100));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    QCOMPARE(thicknessesOf(view), (QList<int>{300, 100}));
}

// The stored form is read by later runs, so keys, value types and frame strings are all pinned
// down here. Changing any of them makes positions that are already saved unreadable unless the
// reader handles both forms.
void TestTWKSplitView::savedPositionIsWrittenInItsPropertyListForm()
{
    auto view = makeSplitView(true, {120, 200, 80});
    view->setSubview(view->subviews().at(2), true);
    view->resizeSubviewsWithOldSize(view->size());
    view->savePositionUsingName(QStringLiteral("Main Split View"));

    PlUserDefaults& defaults = PlUserDefaults::standard();
    QVERIFY(defaults.synchronize());
    // Writing out and reading back makes the checks see what the store returns, not the values
    // still held in memory. This matters for the types: a flag must come back as a bool.
    defaults.reloadFromStore();
    const QVariant saved = defaults.objectForKey(QStringLiteral("TWKSplitView Position Main Split View"));
    QCOMPARE(saved.typeId(), int(QMetaType::QVariantMap));
    const QVariantMap position = saved.toMap();
    QCOMPARE(position.value(QStringLiteral("version")).toLongLong(), 2);
    QCOMPARE(position.value(QStringLiteral("isVertical")).typeId(), int(QMetaType::Bool));
    QCOMPARE(position.value(QStringLiteral("isVertical")).toBool(), true);
    const QVariantList subviews = position.value(QStringLiteral("subviews")).toList();
    QCOMPARE(subviews.size(), 3);
    const auto entry = [&](int i, const char* key) {
        return subviews.at(i).toMap().value(QLatin1String(key));
    };
    QCOMPARE(entry(0, "frame").toString(), QStringLiteral("{{0, 0}, {120, 200}}"));
    // The third pane is collapsed, so the second takes over its room: 402 - 120 - 2 = 280. The
    // parked pane is saved with its off-screen origin and its own width of 80.
    QCOMPARE(entry(1, "frame").toString(), QStringLiteral("{{121, 0}, {280, 200}}"));
    QCOMPARE(entry(2, "frame").toString(), QStringLiteral("{{1000000, 1000000}, {80, 200}}"));
    QCOMPARE(entry(0, "collapsed").typeId(), int(QMetaType::Bool));
    QCOMPARE(entry(0, "collapsed").toBool(), false);
    QCOMPARE(entry(2, "collapsed").toBool(), true);

    TWKSplitView::removePositionUsingName(QStringLiteral("Main Split View"));
    QVERIFY(!defaults.objectForKey(QStringLiteral("TWKSplitView Position Main Split View")).isValid());
}

void TestTWKSplitView::savedPositionRestoresFramesCollapsedStatesAndOrientation()
{
    {
        auto original = makeSplitView(false, {150, 100, 50});
        original->setSubview(original->subviews().at(0), true);
        original->resizeSubviewsWithOldSize(original->size());
        original->savePositionUsingName(QStringLiteral("Restore"));
    }
    auto view = makeSplitView(true, {100, 100, 102});
    const QList<QWidget*> panes = view->subviews();
    // An unknown name returns false and leaves orientation and panes as they were.
    QVERIFY(!view->setPositionUsingName(QStringLiteral("Nothing stored")));
    QVERIFY(view->isVertical());
    QCOMPARE(thicknessesOf(*view), (QList<int>{100, 100, 102}));

    NotificationLog log(view.get());
    QVERIFY(view->setPositionUsingName(QStringLiteral("Restore")));
    QVERIFY(!view->isVertical());
    QVERIFY(view->isSubviewCollapsed(panes.at(0)));
    QCOMPARE(log.count(TWKSplitViewDidCollapseSubviewNotification), 1);
    QCOMPARE(panes.at(0)->pos(), TWKOffScreenPoint);
    // Stacked now: the saved thicknesses are back, the last open pane fills the view's height.
    QCOMPARE(panes.at(1)->geometry().height(), 100);
    // The new view is only 200 high while the saved one was 302, so the last pane is cut to fit
    // instead of getting its saved height. The collapsed first pane leaves its divider at y = 0.
    QCOMPARE(panes.at(2)->geometry().bottom(), view->height() - 1);
    QCOMPARE(view->dividerRects().at(0).y(), 0);
}

void TestTWKSplitView::foreignSavedPositionIsIgnored_data()
{
    // Each entry says collapsed and has a small frame, so a position applied by mistake would be
    // visible in the panes.
    const auto entry = [](const QString& frame) {
        return QVariantMap{{QStringLiteral("frame"), frame}, {QStringLiteral("collapsed"), true}};
    };
    const QVariantList frames{entry(QStringLiteral("{{0, 0}, {10, 200}}")),
                              entry(QStringLiteral("{{11, 0}, {20, 200}}"))};
    QTest::addColumn<QVariant>("saved");
    QTest::newRow("version 1") << QVariant(
        QVariantMap{{QStringLiteral("version"), qint64(1)}, {QStringLiteral("subviews"), frames}});
    QTest::newRow("no version") << QVariant(QVariantMap{{QStringLiteral("subviews"), frames}});
    QTest::newRow("not a dictionary") << QVariant(QStringLiteral("{{0, 0}, {10, 10}}"));
    // The first entry is well formed and only the second has a negative width. The position must
    // be refused as a whole, not applied up to the damaged entry.
    QTest::newRow("damaged frame") << QVariant(QVariantMap{
        {QStringLiteral("version"), qint64(2)},
        {QStringLiteral("subviews"), QVariantList{entry(QStringLiteral("{{0, 0}, {10, 200}}")),
                                                  entry(QStringLiteral("{{0, 0}, {-5, 200}}"))}}});
}

void TestTWKSplitView::foreignSavedPositionIsIgnored()
{
    QFETCH(QVariant, saved);
    PlUserDefaults::standard().setObject(saved, TWKSplitView::defaultsKeyForName(QStringLiteral("Foreign")));
    auto view = makeSplitView(true, {100, 100});
    view->resize(251, 200); // the view still lays itself out
    // True here means that something is stored under the name, not that it was applied. The checks
    // below show that panes, orientation and collapsed states are untouched.
    QVERIFY(view->setPositionUsingName(QStringLiteral("Foreign")));
    QCOMPARE(thicknessesOf(*view), (QList<int>{100, 150}));
    QVERIFY(view->isVertical());
    QVERIFY(!view->isSubviewCollapsed(view->subviews().at(0)));
}

void TestTWKSplitView::autosaveNameInUseIsRefused()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QString key = TWKSplitView::defaultsKeyForName(QStringLiteral("Shared"));
    // Taking a name applies any position stored under it, so a leftover value would disturb the
    // first layout.
    defaults.removeObjectForKey(key);
    auto first = makeSplitView(true, {100, 100});
    QVERIFY(first->setPositionAutosaveName(QStringLiteral("Shared")));
    QVERIFY(!first->setPositionAutosaveName(QStringLiteral("Shared"))); // in use, by itself too

    // Every resize writes the position back.
    resizeMajor(*first, 251);
    QCOMPARE(defaults.dictionaryForKey(key)
                 .value(QStringLiteral("subviews"))
                 .toList()
                 .at(1)
                 .toMap()
                 .value(QStringLiteral("frame")),
             QVariant(QStringLiteral("{{101, 0}, {150, 200}}")));

    auto second = makeSplitView(true, {150, 150});
    QVERIFY(!second->setPositionAutosaveName(QStringLiteral("Shared")));
    QVERIFY(second->positionAutosaveName().isEmpty());
    // A refused name must not apply the stored position either, so the second view keeps its own
    // layout.
    QCOMPARE(thicknessesOf(*second), (QList<int>{150, 150}));

    // A name that is let go (or whose view is gone) can be taken; taking it applies the position.
    QVERIFY(first->setPositionAutosaveName(QString()));
    // An empty name releases the old one and stops the saving. The stored width therefore stays at
    // 150, although the last pane has just grown to 200.
    resizeMajor(*first, 301);
    QCOMPARE(defaults.dictionaryForKey(key)
                 .value(QStringLiteral("subviews"))
                 .toList()
                 .at(1)
                 .toMap()
                 .value(QStringLiteral("frame")),
             QVariant(QStringLiteral("{{101, 0}, {150, 200}}")));
    QVERIFY(first->setPositionAutosaveName(QStringLiteral("Shared")));
    // Destroying a view also frees its name; without this the next call would be refused.
    first.reset();
    QVERIFY(second->setPositionAutosaveName(QStringLiteral("Shared")));
    QCOMPARE(second->positionAutosaveName(), QStringLiteral("Shared"));
    // Only the first pane is compared, because the last one is stretched to fill this view
    // whatever width was saved.
    QCOMPARE(thicknessesOf(*second).at(0), 100);
}

void TestTWKSplitView::removingAndInsertingSubviewsKeepsDividersInStep()
{
    auto view = makeSplitView(true, {100, 100, 100});
    QList<QWidget*> panes = view->subviews();
    // The pane is collapsed before it is deleted, so the view has to drop both the subview and its
    // collapsed state. After this only entries 0 and 2 of the list may be used.
    view->setSubview(panes.at(1), true);
    delete panes.at(1);
    QCOMPARE(view->subviews(), (QList<QWidget*>{panes.at(0), panes.at(2)}));
    QCOMPARE(view->dividerRects().size(), 1);

    // Put back in front, as the main window does with its library pane.
    auto* library = new QWidget;
    library->resize(80, 200);
    view->insertSubview(library, 0);
    QCOMPARE(view->subviews(), (QList<QWidget*>{library, panes.at(0), panes.at(2)}));
    // Qt hides a widget when it gets a new parent, so insertSubview() has to show it again. The
    // view also takes ownership of it here.
    QVERIFY(library->isVisible());
    view->resizeSubviewsWithOldSize(view->size());
    QCOMPARE(view->dividerRects().size(), 2);
    QCOMPARE(library->geometry(), QRect(0, 0, 80, 200));

    // Taken out again: no longer a subview and no longer collapsed.
    view->setSubview(library, true);
    // Without a parent the pane belongs to the test again, which is why it is deleted by hand at
    // the end.
    library->setParent(nullptr);
    QCOMPARE(view->subviews().size(), 2);
    QVERIFY(!view->isSubviewCollapsed(library));
    delete library;
}

void TestTWKSplitView::thinDividerIsOnePointGrey_data()
{
    QTest::addColumn<bool>("textured");
    QTest::newRow("plain window") << false;
    QTest::newRow("textured window") << true;
}

void TestTWKSplitView::thinDividerIsOnePointGrey()
{
    QFETCH(bool, textured);
    auto view = makeSplitView(true, {100, 100});
    PlWindowStyle::setTexturedBackground(view.get(), textured);
    QCOMPARE(view->dividerThickness(), 1);
    QCOMPARE(view->dividerRects().at(0), QRect(100, 0, 1, 200));

    const QImage image = view->grab().toImage();
    const QColor grey(165, 165, 165);
    QCOMPARE(image.pixelColor(100, 10), grey);
    // In a textured window only the topmost pixel of the divider differs, black instead of grey.
    // The row at y = 10 is grey in both cases.
    QCOMPARE(image.pixelColor(100, 0), textured ? QColor(Qt::black) : grey);
    // The pixels on either side must not be grey, which proves that the divider is painted just
    // one point wide.
    QVERIFY(image.pixelColor(99, 10) != grey && image.pixelColor(101, 10) != grey);
}

PENLOFT_TEST_MAIN(TestTWKSplitView)
#include "tst_twksplitview.moc"
