/*
 * Checks the tab view whose segments can be torn off: where bar and content are placed, how clicks
 * select, and how a Ctrl-press held long enough lifts a picture of the segment that follows the
 * mouse. On release the bar sends its delegate a request; the tab view answers by moving the
 * content into a window of its own and leaving a placeholder, and closing that window reverses
 * this. init() builds three tabs for each test, and the helpers turn a segment index into points
 * for the mouse events. Some tests put another delegate in the tab view's place to look at the
 * request itself.
 */
#include "PenloftTest.h"
#include "PlTabView.h"
#include "PlTabViewItem.h"
#include "TWKGeometryStrings.h"
#include "TWKPlaceholderView.h"
#include "TWKSegmentedControl.h"
#include "TWKSegmentedControlDetachable.h"
#include "TWKTabView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>

#include <memory>

namespace {

// Sends the event directly to the widget and returns once it is handled. The held buttons follow
// from the type: left for a press or a move, none after a release.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), widget->mapToGlobal(QPointF(point)), Qt::LeftButton, buttons,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

// Makes a page whose object name equals its text, so tests can find it by name wherever it has
// been moved. Its size matters, as a torn-off window grows to it. It has no parent until a tab
// takes it.
QWidget* content(const QString& name, const QSize& size)
{
    auto* label = new QLabel(name);
    label->setObjectName(name);
    label->resize(size);
    return label;
}

// Records detach requests instead of detaching.
class RequestLog : public QObject, public TWKSegmentedControlDetachDelegate
{
public:
    // Requests in order of arrival. As nothing is detached, the tabs stay as they were and the
    // request can be examined alone.
    QList<QVariantMap> requests;
    void detachItem(const QVariantMap& request) override { requests.append(request); }
};

} // namespace

class TestTabView : public QObject
{
    Q_OBJECT

    std::unique_ptr<TWKTabView> tabs;

    TWKSegmentedControl* bar() const { return tabs->tabBar(); }
    QPoint segmentCentre(int index) const { return bar()->cellFrame(index).center().toPoint(); }
    // The segment's place in screen coordinates, to compare with the floating picture. The frame
    // may have fractions, so it is widened to whole pixels first.
    QRect segmentOnScreen(int index) const
    {
        const QRect frame = bar()->cellFrame(index).toAlignedRect();
        return QRect(bar()->mapToGlobal(frame.topLeft()), frame.size());
    }
    // Ctrl-press a segment and hold it until the picture floats.
    QWidget* holdSegment(int index)
    {
        sendMouse(bar(), QEvent::MouseButtonPress, segmentCentre(index), Qt::ControlModifier);
        // Waiting runs the event loop, which the hold timer needs in order to fire. If no picture
        // appears in time the result is null, and the caller's QVERIFY reports it.
        if (!QTest::qWaitFor(
                [this] { return TWKSegmentedControlDetachable::floatingWindow(bar()) != nullptr; }))
            return nullptr;
        return TWKSegmentedControlDetachable::floatingWindow(bar());
    }

private slots:
    // Three tabs at indexes 0, 1 and 2, with pages of different sizes; the first is selected. The
    // window is moved down from the screen's edge to leave room for dragging.
    void init()
    {
        tabs = std::make_unique<TWKTabView>();
        tabs->move(100, 150);
        tabs->resize(400, 300);
        tabs->addItemWithTitle(QStringLiteral("Entries"),
                               content(QStringLiteral("entries"), QSize(200, 100)));
        tabs->addItemWithTitle(QStringLiteral("Notes"), content(QStringLiteral("notes"), QSize(320, 240)));
        tabs->addItemWithTitle(QStringLiteral("Tags"), content(QStringLiteral("tags"), QSize(100, 80)));
        tabs->show();
        // The window must be on the screen before screen positions and visibility can be compared.
        QVERIFY(QTest::qWaitForWindowExposed(tabs.get()));
    }
    void cleanup() { tabs.reset(); }

    // Three tabs of 60 are 180 wide, so the bar starts at (400 - 180) / 2 = 110, 2 points from the
    // edge: 300 - 21 - 2 = 277 at the bottom. Three of 80 need 240, too much for 200, so the bar
    // gets the width less 4 on either side, 192.
    void barSitsCentredAtTheEdge_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("three tabs, bottom")
            << QSize(400, 300) << 100 << 3 << 60.0 << QRect(110, 277, 180, 21);
        QTest::newRow("three tabs, top") << QSize(400, 300) << 0 << 3 << 60.0 << QRect(110, 2, 180, 21);
        QTest::newRow("too many for the width")
            << QSize(200, 100) << 100 << 3 << 80.0 << QRect(4, 77, 192, 21);
    }
    void barSitsCentredAtTheEdge()
    {
        QFETCH(QSize, size);
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(double, maximum);
        QFETCH(QRect, frame);
        QCOMPARE(TWKTabView::tabBarFrame(size, position, 21, count, maximum), frame);
    }

    // Checks the starting values and that bar and content change places together when the tab
    // position changes.
    void viewLaysOutBarAndContent()
    {
        QCOMPARE(tabs->tabPosition(), TWKTabView::bottomTabPosition);
        QCOMPARE(tabs->tabStyle(), 1002);
        QCOMPARE(tabs->maxTabWidth(), 60.0);
        QCOMPARE(tabs->tabBarSize(), 21.0);
        QCOMPARE(bar()->geometry(), QRect(110, 277, 180, 21));
        // The content ends 8 points before the bar: 277 - 8 = 269. With the bar on top it starts
        // at 2 + 21 + 8 = 31 and keeps the same height.
        QCOMPARE(tabs->contentView()->geometry(), QRect(0, 0, 400, 269));
        // A position of 7 puts the bar at the top, just as 0 does in the table above.
        tabs->setTabPosition(7);
        QCOMPARE(bar()->geometry(), QRect(110, 2, 180, 21));
        QCOMPARE(tabs->contentView()->geometry(), QRect(0, 31, 400, 269));
        tabs->setTabStyle(1003);
        QCOMPARE(bar()->style(), 1003);
        // A change of style must reach the bar without switching off tearing.
        QVERIFY(bar()->isDetachable());
    }

    void plainClickSelectsTheTab()
    {
        QCOMPARE(tabs->contentView()->indexOfTabViewItem(tabs->contentView()->selectedTabViewItem()), 0);
        sendMouse(bar(), QEvent::MouseButtonPress, segmentCentre(2), Qt::NoModifier);
        sendMouse(bar(), QEvent::MouseButtonRelease, segmentCentre(2), Qt::NoModifier);
        QCOMPARE(tabs->contentView()->indexOfTabViewItem(tabs->contentView()->selectedTabViewItem()), 2);
        QVERIFY(tabs->findChild<QLabel*>(QStringLiteral("tags"))->isVisible());
    }

    // A Ctrl-click let go before the hold time is neither a selection nor a tear: no signal, no
    // picture, no faded segment.
    void ctrlClickReleasedEarlyDoesNothing()
    {
        QSignalSpy picked(bar(), &TWKSegmentedControl::segmentSelected);
        sendMouse(bar(), QEvent::MouseButtonPress, segmentCentre(1), Qt::ControlModifier);
        sendMouse(bar(), QEvent::MouseButtonRelease, segmentCentre(1), Qt::ControlModifier);
        // Waits past the hold time, so a timer left running by the release would fire and show
        // itself in the checks below.
        QTest::qWait(TWKSegmentedControlDetachable::holdMilliseconds + 100);
        QCOMPARE(picked.count(), 0);
        QCOMPARE(bar()->selectedSegment(), 0);
        QVERIFY(!TWKSegmentedControlDetachable::floatingWindow(bar()));
        QVERIFY(!bar()->cellAt(1)->detached());
        QVERIFY(!tabs->detachedWindowForTab(1));
    }

    // Follows the picture from its first place, exactly over the segment, through two moves. The
    // tab must not be selected during the drag or at its end.
    void heldSegmentFloatsAndDragsBelowTheScreenTop()
    {
        QSignalSpy picked(bar(), &TWKSegmentedControl::segmentSelected);
        QWidget* picture = holdSegment(1);
        QVERIFY(picture);
        QCOMPARE(picture->geometry(), segmentOnScreen(1));
        QVERIFY(picture->isVisible());
        QVERIFY(bar()->cellAt(1)->detached());

        const QRect start = picture->geometry();
        sendMouse(bar(), QEvent::MouseMove, segmentCentre(1) + QPoint(30, 20), Qt::ControlModifier);
        QCOMPARE(picture->geometry(), start.translated(30, 20));
        // Far up: the picture follows across but its top stays on the screen.
        const int available = picture->screen()->availableGeometry().top();
        // The move goes 2000 points up, beyond the screen. The picture takes the new x offset of
        // 50 but keeps the y offset of 20 from the move before; it does not jump to the screen's
        // edge.
        sendMouse(bar(), QEvent::MouseMove, segmentCentre(1) + QPoint(50, -2000), Qt::ControlModifier);
        QCOMPARE(picture->geometry(), start.translated(50, 20));
        QVERIFY(picture->geometry().top() >= available);
        QCOMPARE(picked.count(), 0);
        sendMouse(bar(), QEvent::MouseButtonRelease, segmentCentre(1) + QPoint(50, -2000),
                  Qt::ControlModifier);
        QCOMPARE(picked.count(), 0);
    }

    // Takes one tab through the whole round: torn off, shown in its own window, closed and back in
    // place.
    void releaseDetachesAndCloseBringsBack()
    {
        QPointer<QWidget> notes = tabs->findChild<QLabel*>(QStringLiteral("notes"));
        QWidget* picture = holdSegment(1);
        QVERIFY(picture);
        sendMouse(bar(), QEvent::MouseMove, segmentCentre(1) + QPoint(40, 30), Qt::ControlModifier);
        // The frame is read before the release, since the picture is gone afterwards.
        const QRect released = picture->geometry();
        sendMouse(bar(), QEvent::MouseButtonRelease, segmentCentre(1) + QPoint(40, 30), Qt::ControlModifier);
        QVERIFY(!TWKSegmentedControlDetachable::floatingWindow(bar()));

        QWidget* window = tabs->detachedWindowForTab(1);
        QVERIFY(window);
        QVERIFY(window->isWindow() && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Notes"));
        // The page itself moved to the new window, not a copy, and the tab shows a placeholder
        // with its title instead.
        QCOMPARE(notes->window(), window);
        PlTabViewItem* item = tabs->contentView()->tabViewItemAtIndex(1);
        auto* placeholder = qobject_cast<TWKPlaceholderView*>(item->view());
        QVERIFY(placeholder);
        QCOMPARE(placeholder->title(), QStringLiteral("Notes"));
        QVERIFY(bar()->cellAt(1)->detached());
        // Grown around the picture's centre to the content's size.
        const QRect grown(released.center().x() + 1 - 160, released.center().y() + 1 - 120, 320, 240);
        // The size is waited for, as the window need not have its full size at once.
        QTRY_COMPARE(window->geometry().size(), QSize(320, 240));
        // Growing keeps the centre where the picture was let go. One point of difference is
        // allowed because an integer centre is rounded for even sizes.
        QVERIFY(qAbs(window->geometry().center().x() - released.center().x()) <= 1);
        QVERIFY(qAbs(window->geometry().center().y() - released.center().y()) <= 1);
        Q_UNUSED(grown);

        QPointer<QWidget> windowWatch = window;
        window->close();
        // Checked directly after close() without running events: the page has to be back before
        // the window is deleted, or it would be deleted with it as its child.
        QCOMPARE(item->view(), notes.data());
        QVERIFY(notes->parentWidget() == tabs->contentView());
        QVERIFY(!bar()->cellAt(1)->detached());
        QVERIFY(!tabs->detachedWindowForTab(1));
        // A window due for deleteLater() goes when this event is delivered. Sending it now lets
        // the QPointer show that the window was not kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(windowWatch.isNull());
        tabs->contentView()->selectTabViewItemAtIndex(1);
        QVERIFY(notes->isVisible());
    }

    // With two tabs of the same title the title alone cannot tell which was torn off. The index in
    // the request must decide, so the second page moves and the first stays.
    void twoTabsOfOneTitleDetachTheOneTornOff()
    {
        TWKTabView twins;
        twins.resize(400, 300);
        QPointer<QWidget> first = content(QStringLiteral("first"), QSize(150, 100));
        QPointer<QWidget> second = content(QStringLiteral("second"), QSize(150, 100));
        twins.addItemWithTitle(QStringLiteral("Notes"), first);
        twins.addItemWithTitle(QStringLiteral("Notes"), second);
        twins.show();
        TWKSegmentedControl* twinBar = twins.tabBar();
        // The press is sent by hand because holdSegment() works on the bar of the shared tab view.
        sendMouse(twinBar, QEvent::MouseButtonPress, twinBar->cellFrame(1).center().toPoint(),
                  Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor(
            [&] { return TWKSegmentedControlDetachable::floatingWindow(twinBar) != nullptr; }));
        sendMouse(twinBar, QEvent::MouseButtonRelease, twinBar->cellFrame(1).center().toPoint(),
                  Qt::ControlModifier);

        QWidget* window = twins.detachedWindowForTab(1);
        QVERIFY(window);
        QCOMPARE(second->window(), window);
        QCOMPARE(twins.contentView()->tabViewItemAtIndex(0)->view(), first.data());
        QVERIFY(!twinBar->cellAt(0)->detached());
        QVERIFY(twinBar->cellAt(1)->detached());
        window->close();
        QCOMPARE(twins.contentView()->tabViewItemAtIndex(1)->view(), second.data());
        QCOMPARE(twins.contentView()->tabViewItemAtIndex(0)->view(), first.data());
        QVERIFY(!twinBar->cellAt(1)->detached());
    }

    void requestCarriesTheFrameTitleAndIndex()
    {
        RequestLog log;
        // Takes the tab view's place as delegate, so the release ends in the log and no window
        // opens.
        bar()->setControlDelegate(&log);
        QWidget* picture = holdSegment(2);
        QVERIFY(picture);
        const QRect frame = picture->geometry();
        sendMouse(bar(), QEvent::MouseButtonRelease, segmentCentre(2), Qt::ControlModifier);
        QCOMPARE(log.requests.size(), 1);
        const QVariantMap request = log.requests.first();
        QCOMPARE(request.value(QStringLiteral("cellWindowFrame")).toString(),
                 TWKGeometryStrings::stringFromRect(frame));
        QCOMPARE(request.value(QStringLiteral("detachedCell")).toString(), QStringLiteral("Tags"));
        QCOMPARE(request.value(QStringLiteral("detachedCellIndex")).toInt(), 2);

        // Unknown titles and stale indexes are ignored.
        tabs->detachItem({{"cellWindowFrame", "{{0, 0}, {10, 10}}"}, {"detachedCell", "Nothing"}});
        // Index 0 belongs to "Entries", so title and index contradict each other and the request
        // is dropped without tearing off either tab.
        tabs->detachItem(
            {{"cellWindowFrame", "{{0, 0}, {10, 10}}"}, {"detachedCell", "Tags"}, {"detachedCellIndex", 0}});
        QVERIFY(!tabs->detachedWindowForTab(0) && !tabs->detachedWindowForTab(2));
        // Without the index, the title finds the tab.
        tabs->detachItem({{"cellWindowFrame", "{{0, 0}, {10, 10}}"}, {"detachedCell", "Tags"}});
        QVERIFY(tabs->detachedWindowForTab(2));
        // A tab already torn off stays as it is.
        tabs->detachItem({{"cellWindowFrame", "{{0, 0}, {10, 10}}"}, {"detachedCell", "Tags"}});
        // After the repeated request the page is still in the tab's window and was not moved a
        // second time.
        QCOMPARE(tabs->findChild<QLabel*>(QStringLiteral("tags"))->window(), tabs->detachedWindowForTab(2));
    }

    // A delegate without a matching method leaves the request unanswered. The picture goes away,
    // but the segment stays marked until someone calls reattachCellWithLabel().
    void delegateThatDoesNotAnswerLeavesTheSegmentFaded()
    {
        QObject bystander;
        bar()->setControlDelegate(&bystander);
        QVERIFY(holdSegment(0));
        sendMouse(bar(), QEvent::MouseButtonRelease, segmentCentre(0), Qt::ControlModifier);
        QVERIFY(!TWKSegmentedControlDetachable::floatingWindow(bar()));
        QVERIFY(bar()->cellAt(0)->detached());
        QVERIFY(!tabs->detachedWindowForTab(0));
        // The label matches "Entries" although it is written in capitals.
        TWKSegmentedControlDetachable::reattachCellWithLabel(bar(), QStringLiteral("ENTRIES"));
        QVERIFY(!bar()->cellAt(0)->detached());
    }

    // Checks the fallback title, the sentence shown, and the drawing by reading pixels from a
    // grab.
    void placeholderSaysWhatWasDetached()
    {
        TWKPlaceholderView untitled;
        QCOMPARE(untitled.title(), QStringLiteral("untitled"));
        // An empty title is treated like none at all.
        QCOMPARE(TWKPlaceholderView(QString(), nullptr).title(), QStringLiteral("untitled"));
        QCOMPARE(TWKPlaceholderView::textForTitle(QStringLiteral("Notes")),
                 QStringLiteral("The content of Notes\nhas been detached"));
        TWKPlaceholderView placeholder(QStringLiteral("Notes"), nullptr);
        placeholder.resize(300, 200);
        QCOMPARE(placeholder.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        const QImage image = placeholder.grab().toImage();
        QCOMPARE(image.pixelColor(3, 3), QColor(Qt::white)); // outside the panel
        // A point inside the panel, left of the centred text. The expected grey is 0.6 * 0.6 + 0.4
        // = 0.76 of 255, about 194.
        const QColor panel = image.pixelColor(30, 100);
        QVERIFY(qAbs(panel.red() - 194) <= 3 && panel.red() == panel.blue()); // grey 0.6 at 0.6 over white
        bool whiteText = false;
        // Looks through the middle of the 300 x 200 view and stops at the first pure white pixel.
        // The panel there is grey, so such a pixel can come from the text alone.
        for (int x = 20; x < 280 && !whiteText; ++x) {
            for (int y = 75; y < 125 && !whiteText; ++y)
                whiteText = image.pixelColor(x, y) == QColor(Qt::white);
        }
        QVERIFY(whiteText);
    }
};

PENLOFT_TEST_MAIN(TestTabView)
#include "tst_twktabview.moc"
