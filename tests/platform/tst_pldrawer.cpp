/*
 * Opens, drags and closes drawers on a real main window and checks the geometry, the delegate
 * calls and the room each drawer takes. A drawer widens its window by its content width plus 10
 * and gives that back on closing, so the expected rectangles follow from the 500 wide window at x
 * 300. Animation is one switch for the whole program: it is off around each test, so that open()
 * and close() are finished when they return, and the animated test turns it on for itself.
 */
#include "PenloftTest.h"
#include "PlAnimation.h"
#include "PlDrawer.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "PlWindowFrame.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Records what the drawer tells it; may refuse a close the user asks for.
class RecordingDelegate : public PlDrawerDelegate
{
public:
    bool drawerShouldClose(PlDrawer*) override
    {
        calls << QStringLiteral("shouldClose");
        return allowClose;
    }
    void drawerWillOpen(PlDrawer*) override { calls << QStringLiteral("willOpen"); }
    void drawerDidOpen(PlDrawer*) override { calls << QStringLiteral("didOpen"); }
    void drawerWillClose(PlDrawer* drawer) override
    {
        calls << QStringLiteral("willClose");
        // Notes whether the content is still attached and visible at this moment, as a closed
        // drawer no longer shows it.
        contentInPlaceAtWillClose = drawer->contentView() && drawer->contentView()->isVisible();
    }
    void drawerDidClose(PlDrawer* drawer) override
    {
        calls << QStringLiteral("didClose");
        // Asks for the room from inside the callback, which shows that it was given back before
        // the delegate heard of the close. The initial -1 cannot be mistaken for a measured 0.
        roomLeftAtDidClose = PlDrawer::roomTakenOnEdge(drawer->parentWindow(), drawer->edge());
    }

    QStringList calls;
    bool allowClose = true;
    bool contentInPlaceAtWillClose = false;
    int roomLeftAtDidClose = -1;
};

// A main window whose content has a known minimum width.
class Window : public QMainWindow
{
public:
    Window()
    {
        auto* content = new QLabel(QStringLiteral("entries"));
        content->setMinimumWidth(200);
        setCentralWidget(content);
        m_content = content;
        // The 300 pixels to the left leave space for left-hand drawers: one with 200 wide content
        // moves the window to x 90.
        setGeometry(300, 50, 500, 300);
    }
    QWidget* content() const { return m_content; }

private:
    QPointer<QWidget> m_content;
};

// The member order matters: the delegate is declared before the drawer and so destroyed after it,
// and a drawer that is still open when it goes can still reach its delegate.
struct Drawer
{
    explicit Drawer(QMainWindow* window, Qt::Edge edge, int width = 200)
        : drawer(QSize(width, 150), edge), content(new QLabel(QStringLiteral("drawer")))
    {
        drawer.setParentWindow(window);
        drawer.setContentView(content);
        drawer.setMinContentSize(QSize(100, 100));
        drawer.setDelegate(&delegate);
    }
    // A closed drawer leaves its content without a parent, so the label is deleted here. The
    // QPointer reads null if something else deleted it first, and deleting null does nothing.
    ~Drawer() { delete content.data(); }
    RecordingDelegate delegate;
    PlDrawer drawer;
    QPointer<QLabel> content;
};

} // namespace

class TestPlDrawer : public QObject
{
    Q_OBJECT

private slots:
    void init() { PlAnimation::setEnabled(false); }
    void cleanup() { PlAnimation::setEnabled(true); }

    void openingMakesRoomOnItsEdgeAndClosingGivesItBack_data();
    void openingMakesRoomOnItsEdgeAndClosingGivesItBack();
    void worksOnAWindowThatIsNotShownYet();
    void twoDrawersOnOneEdgeEachGiveBackTheirOwnRoom();
    void userCloseAsksTheDelegateCodeCloseDoesNot();
    void draggingTheInnerEdgeTakesRoomFromTheContent();
    void animatedOpeningAndClosingEndWhereTheyWouldAtOnce();
    void aDrawerWithoutMainWindowStaysClosed();
    void destroyingAnOpenDrawerGivesItsRoomBack();
    void storedWindowFrameLeavesTheDrawersOut();
};

void TestPlDrawer::openingMakesRoomOnItsEdgeAndClosingGivesItBack_data()
{
    QTest::addColumn<Qt::Edge>("edge");
    QTest::addColumn<QRect>("openGeometry");
    // Content 200 wide: the window grows by 210 on the drawer's edge.
    QTest::newRow("right") << Qt::RightEdge << QRect(300, 50, 710, 300);
    // On the left the window also moves, 300 - 210 = 90, so its right edge stays at 800.
    QTest::newRow("left") << Qt::LeftEdge << QRect(90, 50, 710, 300);
}

void TestPlDrawer::openingMakesRoomOnItsEdgeAndClosingGivesItBack()
{
    QFETCH(Qt::Edge, edge);
    QFETCH(QRect, openGeometry);
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    const int contentWidth = window.content()->width();
    Drawer d(&window, edge);

    d.drawer.open();
    QCOMPARE(d.drawer.state(), PlDrawer::State::Open);
    QCOMPARE(d.drawer.edge(), edge);
    QCOMPARE(window.geometry(), openGeometry);
    QCOMPARE(PlDrawer::roomTakenOnEdge(&window, edge), 210);
    QCOMPARE(PlDrawer::geometryWithoutDrawers(&window), before);
    // The window grew by exactly what the panel takes, so the content keeps its width. The check
    // retries because the layout may settle later.
    QTRY_COMPARE(window.content()->width(), contentWidth);
    QCOMPARE(d.content->parentWidget(), d.drawer.panel());
    QCOMPARE(d.content->width(), 200);
    // The panel lies on its own edge of the window.
    QTRY_COMPARE(d.drawer.panel()->mapTo(&window, QPoint(0, 0)).x(),
                 edge == Qt::RightEdge ? openGeometry.width() - 210 : 0);

    d.drawer.close();
    QCOMPARE(d.drawer.state(), PlDrawer::State::Closed);
    QCOMPARE(window.geometry(), before);
    QVERIFY(!d.drawer.panel());
    // After the close the label belongs to no widget and is hidden, ready to be put into a new
    // panel.
    QVERIFY(!d.content->parentWidget());
    QVERIFY(!d.content->isVisible());
    QCOMPARE(d.delegate.calls, QStringList({QStringLiteral("willOpen"), QStringLiteral("didOpen"),
                                            QStringLiteral("willClose"), QStringLiteral("didClose")}));
    QVERIFY(d.delegate.contentInPlaceAtWillClose);
    QCOMPARE(d.delegate.roomLeftAtDidClose, 0);
}

void TestPlDrawer::worksOnAWindowThatIsNotShownYet()
{
    Window window;
    Drawer d(&window, Qt::LeftEdge);
    d.drawer.open();
    QCOMPARE(d.drawer.state(), PlDrawer::State::Open);
    // The geometry changes at once even while the window is hidden, and the later show must not
    // add the room again.
    QCOMPARE(window.geometry(), QRect(90, 50, 710, 300));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry().width(), 710);
    QCOMPARE(d.content->width(), 200);
    QVERIFY(d.content->isVisible());
}

void TestPlDrawer::twoDrawersOnOneEdgeEachGiveBackTheirOwnRoom()
{
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Drawer first(&window, Qt::RightEdge, 200);
    Drawer second(&window, Qt::RightEdge, 120);
    first.drawer.open();
    second.drawer.open();
    // The drawers take 200 + 10 and 120 + 10, together 340.
    QCOMPARE(window.geometry(), QRect(300, 50, 500 + 210 + 130, 300));
    QCOMPARE(PlDrawer::roomTakenOnEdge(&window, Qt::RightEdge), 340);
    // The newer drawer lies outside the older one.
    QTRY_COMPARE(second.drawer.panel()->mapTo(&window, QPoint()).x(), 500 + 210);

    first.drawer.close();
    // Closing the inner drawer first takes off its own 210 and not the newer one's 130, which
    // leaves 500 + 130 = 630.
    QCOMPARE(window.geometry(), QRect(300, 50, 630, 300));
    QCOMPARE(second.content->width(), 120);
    second.drawer.close();
    QCOMPARE(window.geometry(), QRect(300, 50, 500, 300));
}

void TestPlDrawer::userCloseAsksTheDelegateCodeCloseDoesNot()
{
    Window window;
    Drawer d(&window, Qt::RightEdge);
    d.drawer.open();
    d.delegate.calls.clear();
    d.delegate.allowClose = false;
    // performClose() is the user's way and asks the delegate, which refuses: no willClose follows
    // and the drawer stays open. close() further down skips the question, so it works although the
    // answer is still no.
    d.drawer.performClose();
    QCOMPARE(d.drawer.state(), PlDrawer::State::Open);
    QCOMPARE(d.delegate.calls, QStringList{QStringLiteral("shouldClose")});

    d.delegate.calls.clear();
    d.drawer.close();
    QCOMPARE(d.drawer.state(), PlDrawer::State::Closed);
    QVERIFY(!d.delegate.calls.contains(QStringLiteral("shouldClose")));

    d.delegate.allowClose = true;
    d.drawer.open();
    d.drawer.performClose();
    QCOMPARE(d.drawer.state(), PlDrawer::State::Closed);
}

void TestPlDrawer::draggingTheInnerEdgeTakesRoomFromTheContent()
{
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Drawer d(&window, Qt::RightEdge);
    d.drawer.open();
    const QRect open = window.geometry();
    QWidget* panel = d.drawer.panel();

    // The inner edge of a right-hand drawer is its left border: dragging it left widens it.
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(2, 100));
    // The positions are relative to the panel, so going from 2 to -48 is 50 to the left: the
    // content grows from 200 to 250. The window keeps its size, and the 50 come from the main
    // content.
    QTest::mouseMove(panel, QPoint(-48, 100));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(-48, 100));
    QCOMPARE(d.drawer.contentSize().width(), 250);
    QCOMPARE(window.geometry(), open);
    QTRY_COMPARE(window.content()->width(), 500 - 50);

    // Not below the minimum content width, and the content keeps its own minimum.
    d.drawer.setContentSize(QSize(250, 150));
    QTest::mousePress(d.drawer.panel(), Qt::LeftButton, {}, QPoint(2, 100));
    // 398 to the right would take the 250 wide content below zero; it stops at the minimum of 100
    // set in the Drawer helper.
    QTest::mouseMove(d.drawer.panel(), QPoint(400, 100));
    QTest::mouseRelease(d.drawer.panel(), Qt::LeftButton, {}, QPoint(400, 100));
    QCOMPARE(d.drawer.contentSize().width(), 100);
    QTest::mousePress(d.drawer.panel(), Qt::LeftButton, {}, QPoint(2, 100));
    // Far more than the window has to give: the drawer must stop growing while the main content
    // still has its minimum width.
    QTest::mouseMove(d.drawer.panel(), QPoint(-1000, 100));
    QTest::mouseRelease(d.drawer.panel(), Qt::LeftButton, {}, QPoint(-1000, 100));
    QTRY_VERIFY(window.content()->width() >= window.content()->minimumSizeHint().width());
    QCOMPARE(window.geometry(), open);

    // Closing takes off the panel as it is now.
    const int room = PlDrawer::roomTakenOnEdge(&window, Qt::RightEdge);
    // The room is read before the close, because afterwards it is 0. It is not a fixed number
    // here, as the last drag ended wherever the content's minimum stopped it.
    d.drawer.close();
    QCOMPARE(window.geometry().width(), open.width() - room);
}

void TestPlDrawer::animatedOpeningAndClosingEndWhereTheyWouldAtOnce()
{
    // Undoes what init() set; cleanup() leaves animation on in any case.
    PlAnimation::setEnabled(true);
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Drawer d(&window, Qt::LeftEdge);
    d.drawer.open();
    QCOMPARE(d.drawer.state(), PlDrawer::State::Opening);
    QTRY_COMPARE(d.drawer.state(), PlDrawer::State::Open);
    QCOMPARE(window.geometry(), QRect(90, 50, 710, 300));

    d.drawer.close();
    QCOMPARE(d.drawer.state(), PlDrawer::State::Closing);
    // Opening again while it closes first ends the close.
    d.drawer.open();
    // The interrupted close is completed inside open(), so its didClose is already there without
    // waiting, and the second opening starts from the closed geometry instead of adding room
    // twice.
    QCOMPARE(d.delegate.calls.count(QStringLiteral("didClose")), 1);
    QTRY_COMPARE(d.drawer.state(), PlDrawer::State::Open);
    QCOMPARE(window.geometry(), QRect(90, 50, 710, 300));
    d.drawer.close();
    QTRY_COMPARE(d.drawer.state(), PlDrawer::State::Closed);
    QCOMPARE(window.geometry(), QRect(300, 50, 500, 300));
}

void TestPlDrawer::aDrawerWithoutMainWindowStaysClosed()
{
    // A bare PlDrawer, because the Drawer helper would set a parent window. Opening it logs one
    // line and tells the delegate nothing.
    PlDrawer drawer(QSize(200, 150), Qt::RightEdge);
    RecordingDelegate delegate;
    drawer.setDelegate(&delegate);
    PlLog::Capture log;
    drawer.open();
    QCOMPARE(drawer.state(), PlDrawer::State::Closed);
    QVERIFY(delegate.calls.isEmpty());
    QCOMPARE(log.lines().size(), 1);
}

void TestPlDrawer::destroyingAnOpenDrawerGivesItsRoomBack()
{
    Window window;
    // On the heap, so that the drawer can be destroyed while its window lives on.
    auto d = std::make_unique<Drawer>(&window, Qt::RightEdge);
    d->drawer.open();
    QCOMPARE(window.geometry().width(), 710);
    d.reset();
    QCOMPARE(window.geometry(), QRect(300, 50, 500, 300));
    QCOMPARE(PlDrawer::roomTakenOnEdge(&window, Qt::RightEdge), 0);
}

void TestPlDrawer::storedWindowFrameLeavesTheDrawersOut()
{
    const QString key = PlWindowFrame::defaultsKeyForName(QStringLiteral("Drawer Window"));
    // Removes a frame stored by an earlier run, which could otherwise move the window or pass for
    // the result.
    PlUserDefaults::standard().removeObjectForKey(key);
    Window window;
    QVERIFY(PlWindowFrame::setFrameAutosaveName(&window, QStringLiteral("Drawer Window")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Drawer left(&window, Qt::LeftEdge, 150);
    Drawer right(&window, Qt::RightEdge);
    left.drawer.open();
    right.drawer.open();
    const QRect stored = PlWindowFrame::geometryFromDescriptor(PlUserDefaults::standard().stringForKey(key));
    // The left drawer takes 150 + 10 and moved the window by that much, so the stored x lies 160
    // to the right of the present one. The width leaves out both drawers: 870 - 160 - 210 = 500.
    QCOMPARE(stored.x(), window.pos().x() + 160);
    QCOMPARE(stored.width(), 500);
}

PENLOFT_TEST_MAIN(TestPlDrawer)
#include "tst_pldrawer.moc"
