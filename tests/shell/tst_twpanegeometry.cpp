#include "PenloftTest.h"
#include "TWPaneGeometry.h"

// The pane geometry's rule in numbers: a drawer needs its content width + 10 on its
// own edge of the screen's available area; the library pane moves the window left by the
// overflow and back by the same shift.
class TestTWPaneGeometry : public QObject
{
    Q_OBJECT

private slots:
    void drawerRoom_data();
    void drawerRoom();
    void libraryExpandsLeftNearTheRightEdgeAndCollapsesBack_data();
    void libraryExpandsLeftNearTheRightEdgeAndCollapsesBack();
};

void TestTWPaneGeometry::drawerRoom_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("contentWidth");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<int>("minimumWidth");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("taken");
    const QRect screen(0, 0, 1280, 800);
    const int right = Qt::RightEdge;
    const int left = Qt::LeftEdge;
    // 1000 + 300 + 10 passes 1280 by 30: the window narrows by 30, its origin stays.
    QTest::newRow("right overflow") << QRect(200, 50, 800, 600) << right << 300 << screen << 400
                                    << QRect(200, 50, 770, 600) << 30;
    QTest::newRow("right fits exactly")
        << QRect(200, 50, 770, 600) << right << 300 << screen << 400 << QRect(200, 50, 770, 600) << 0;
    // 100 - 310 is 210 short of 0: the left edge moves right by 210, the right edge stays.
    QTest::newRow("left overflow") << QRect(100, 50, 800, 600) << left << 300 << screen << 400
                                   << QRect(310, 50, 590, 600) << 210;
    QTest::newRow("left fits") << QRect(400, 50, 800, 600) << left << 300 << screen << 400
                               << QRect(400, 50, 800, 600) << 0;
    // Qt keeps the minimum width: only what is above it is taken.
    QTest::newRow("minimum width clamps")
        << QRect(100, 50, 500, 600) << left << 300 << screen << 450 << QRect(150, 50, 450, 600) << 50;
    QTest::newRow("already at minimum")
        << QRect(1000, 50, 450, 600) << right << 300 << screen << 450 << QRect(1000, 50, 450, 600) << 0;
    // A screen right of another: its edges, not x = 0 and its width.
    const QRect second(1280, 0, 1024, 768);
    QTest::newRow("second screen, right fits")
        << QRect(1300, 50, 600, 600) << right << 300 << second << 400 << QRect(1300, 50, 600, 600) << 0;
    QTest::newRow("second screen, right overflow")
        << QRect(1700, 50, 500, 600) << right << 300 << second << 100 << QRect(1700, 50, 294, 600) << 206;
    QTest::newRow("second screen, left overflow")
        << QRect(1400, 50, 800, 600) << left << 300 << second << 400 << QRect(1590, 50, 610, 600) << 190;
}

void TestTWPaneGeometry::drawerRoom()
{
    QFETCH(QRect, frame);
    QFETCH(int, edge);
    QFETCH(int, contentWidth);
    QFETCH(QRect, screen);
    QFETCH(int, minimumWidth);
    QFETCH(QRect, expected);
    QFETCH(int, taken);
    const TWPaneGeometry::FrameChange change =
        TWPaneGeometry::frameMakingRoomForDrawer(frame, Qt::Edge(edge), contentWidth, screen, minimumWidth);
    QCOMPARE(change.frame, expected);
    QCOMPARE(change.amount, taken);
    // With the drawer open the window ends on the screen's edge or inside it, unless the minimum
    // width stops it.
    if (change.frame.width() > minimumWidth) {
        if (edge == Qt::RightEdge)
            QVERIFY(change.frame.x() + change.frame.width() + contentWidth + 10 <=
                    screen.x() + screen.width());
        else
            QVERIFY(change.frame.x() - contentWidth - 10 >= screen.x());
    }
}

void TestTWPaneGeometry::libraryExpandsLeftNearTheRightEdgeAndCollapsesBack_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expanded");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("minimumWidth");
    QTest::addColumn<QRect>("collapsed");
    const QRect screen(0, 0, 1280, 800);
    // 900 + 300 + 260 passes 1280 by 180: the window moves left by 180, and back on collapse.
    QTest::newRow("near the right edge") << QRect(900, 40, 300, 500) << screen << QRect(720, 40, 560, 500)
                                         << 180 << 200 << QRect(900, 40, 300, 500);
    QTest::newRow("room to the right") << QRect(100, 40, 300, 500) << screen << QRect(100, 40, 560, 500) << 0
                                       << 200 << QRect(100, 40, 300, 500);
    // Never narrower than the minimum width.
    QTest::newRow("minimum width") << QRect(900, 40, 300, 500) << screen << QRect(720, 40, 560, 500) << 180
                                   << 400 << QRect(900, 40, 400, 500);
    QTest::newRow("second screen") << QRect(2000, 40, 300, 500) << QRect(1280, 0, 1024, 768)
                                   << QRect(1744, 40, 560, 500) << 256 << 200 << QRect(2000, 40, 300, 500);
}

void TestTWPaneGeometry::libraryExpandsLeftNearTheRightEdgeAndCollapsesBack()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, screen);
    QFETCH(QRect, expanded);
    QFETCH(int, shift);
    QFETCH(int, minimumWidth);
    QFETCH(QRect, collapsed);
    const TWPaneGeometry::FrameChange change = TWPaneGeometry::frameExpandingLibrary(frame, 260, screen);
    QCOMPARE(change.frame, expanded);
    QCOMPARE(change.amount, shift);
    QCOMPARE(TWPaneGeometry::frameCollapsingLibrary(change.frame, 260, change.amount, minimumWidth),
             collapsed);
}

PENLOFT_TEST_MAIN(TestTWPaneGeometry)
#include "tst_twpanegeometry.moc"
