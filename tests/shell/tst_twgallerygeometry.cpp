#include "PenloftTest.h"
#include "TWGalleryGeometry.h"

#include <optional>

// The gallery's measurements with the designed numbers. Those were measured from the bottom
// left, y upwards: the helpers below turn them into Qt's coordinates, so every table reads as
// the design does.
namespace {

// A rectangle measured from the bottom of a space `height` high.
QRect up(int x, int y, int w, int h, int height)
{
    return QRect(x, height - y - h, w, h);
}
QRectF upF(qreal x, qreal y, qreal w, qreal h, qreal height)
{
    return QRectF(x, height - y - h, w, h);
}
QPointF upPoint(qreal x, qreal y, qreal height)
{
    return QPointF(x, height - y);
}

using Place = TWGalleryGeometry::DropPlace;
using Kind = TWGalleryGeometry::DropPlace::Kind;

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<TWGalleryGeometry::DropPlace>)

class TestTWGalleryGeometry : public QObject
{
    Q_OBJECT

private slots:
    void slotsFillTheStripInOrder_data();
    void slotsFillTheStripInOrder();
    void gapLeavesOneSlotFree();
    void gapAndDropPlaceFollowThePointer_data();
    void gapAndDropPlaceFollowThePointer();
    void thumbnailPictureFitsOneSideAndIsCutOnTheOther_data();
    void thumbnailPictureFitsOneSideAndIsCutOnTheOther();
    void highlightAndEmptyText();
    void viewingWindowsStandBesideTheStrip_data();
    void viewingWindowsStandBesideTheStrip();
    void zoomKeepsTheEdgeFacingTheStrip();
};

void TestTWGalleryGeometry::slotsFillTheStripInOrder_data()
{
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QList<QRect>>("cells");
    QTest::newRow("row of four") << QSize(400, 100) << false
                                 << QList<QRect>{QRect(1, 1, 98, 98), QRect(101, 1, 98, 98),
                                                 QRect(201, 1, 98, 98), QRect(301, 1, 98, 98)};
    // The first cell at the top: (1, 301) measured from the bottom.
    QTest::newRow("column of four") << QSize(100, 400) << true
                                    << QList<QRect>{up(1, 301, 98, 98, 400), up(1, 201, 98, 98, 400),
                                                    up(1, 101, 98, 98, 400), up(1, 1, 98, 98, 400)};
    // Slots of a third keep their 2-pixel gaps in whole pixels.
    QTest::newRow("row of three in 100")
        << QSize(100, 50) << false
        << QList<QRect>{QRect(1, 1, 31, 48), QRect(34, 1, 32, 48), QRect(68, 1, 31, 48)};
    QTest::newRow("none") << QSize(400, 100) << false << QList<QRect>{};
}

void TestTWGalleryGeometry::slotsFillTheStripInOrder()
{
    QFETCH(QSize, strip);
    QFETCH(bool, vertical);
    QFETCH(QList<QRect>, cells);
    QCOMPARE(TWGalleryGeometry::slotLayout(int(cells.size()), QSizeF(strip), vertical), cells);
    for (const QRect& cell : cells)
        QCOMPARE(TWGalleryGeometry::thumbnailFrame(cell.size()),
                 QRect(4, 4, cell.width() - 8, cell.height() - 8));
    QCOMPARE(TWGalleryGeometry::thumbnailFrame(QSize(98, 98)), QRect(4, 4, 90, 90));
}

void TestTWGalleryGeometry::gapLeavesOneSlotFree()
{
    // Four cells, five slots of 80: slot 3 stays empty.
    QCOMPARE(TWGalleryGeometry::gapLayout(4, 3, QSizeF(400, 100), false),
             (QList<QRect>{QRect(1, 1, 78, 98), QRect(81, 1, 78, 98), QRect(161, 1, 78, 98),
                           QRect(321, 1, 78, 98)}));
    QCOMPARE(TWGalleryGeometry::gapLayout(2, 0, QSizeF(100, 300), true),
             (QList<QRect>{QRect(1, 101, 98, 98), QRect(1, 201, 98, 98)}));
}

void TestTWGalleryGeometry::gapAndDropPlaceFollowThePointer_data()
{
    QTest::addColumn<QList<QRect>>("frames");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<int>("dragged");
    QTest::addColumn<std::optional<int>>("gap");
    QTest::addColumn<std::optional<Place>>("place");

    const QList<QRect> row = TWGalleryGeometry::slotLayout(4, QSizeF(400, 100), false);
    // The second thumbnail dragged into the fourth one's left half: a gap before the fourth.
    QTest::newRow("into the fourth's left half")
        << row << false << QPointF(320, 50) << 1 << std::optional<int>(3)
        << std::optional<Place>(Place{Kind::Before, 3});
    // From the middle of the cell before it to the middle of the cell after it, nothing opens.
    for (const qreal x : {51.0, 120.0, 200.0, 249.0})
        QTest::addRow("own place at %g", x)
            << row << false << QPointF(x, 50) << 1 << std::optional<int>() << std::optional<Place>();
    // The cells' 2-pixel gaps leave a dead zone between two ranges.
    QTest::newRow("dead zone") << row << false << QPointF(251, 50) << 1 << std::optional<int>()
                               << std::optional<Place>();
    QTest::newRow("after the cell after it") << row << false << QPointF(260, 50) << 1 << std::optional<int>(3)
                                             << std::optional<Place>(Place{Kind::Before, 3});
    QTest::newRow("left of the first") << row << false << QPointF(30, 50) << 1 << std::optional<int>(0)
                                       << std::optional<Place>(Place{Kind::Before, 0});
    QTest::newRow("right half of the last") << row << false << QPointF(380, 50) << 1 << std::optional<int>(4)
                                            << std::optional<Place>(Place{Kind::AtEnd, 3});
    QTest::newRow("from outside, middle") << row << false << QPointF(180, 50) << -1 << std::optional<int>(2)
                                          << std::optional<Place>(Place{Kind::Before, 2});

    const QList<QRect> column = TWGalleryGeometry::slotLayout(3, QSizeF(100, 300), true);
    // Lower half of the first cell of a column: after it. Its upper half catches nothing.
    QTest::newRow("column, first cell's lower half")
        << column << true << upPoint(50, 220, 300) << -1 << std::optional<int>(1)
        << std::optional<Place>(Place{Kind::After, 0});
    QTest::newRow("column, first cell's upper half")
        << column << true << upPoint(50, 280, 300) << -1 << std::optional<int>() << std::optional<Place>();
    QTest::newRow("column, last cell's lower half")
        << column << true << upPoint(50, 40, 300) << -1 << std::optional<int>(3)
        << std::optional<Place>(Place{Kind::After, 2});
    // Dragging the second of three: its own lower edge and the one above it catch nothing.
    QTest::newRow("column, own place")
        << column << true << upPoint(50, 160, 300) << 1 << std::optional<int>() << std::optional<Place>();
    QTest::newRow("column, after the third")
        << column << true << upPoint(50, 30, 300) << 1 << std::optional<int>(3)
        << std::optional<Place>(Place{Kind::After, 2});
}

void TestTWGalleryGeometry::gapAndDropPlaceFollowThePointer()
{
    QFETCH(QList<QRect>, frames);
    QFETCH(bool, vertical);
    QFETCH(QPointF, pointer);
    QFETCH(int, dragged);
    QFETCH(std::optional<int>, gap);
    QFETCH(std::optional<Place>, place);
    QCOMPARE(TWGalleryGeometry::gapIndex(frames, pointer, dragged, vertical), gap);
    QCOMPARE(TWGalleryGeometry::dropPlace(frames, pointer, dragged, vertical), place);
}

void TestTWGalleryGeometry::thumbnailPictureFitsOneSideAndIsCutOnTheOther_data()
{
    QTest::addColumn<QSize>("bounds");
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRectF>("drawn");
    // Wide thumbnail: fitted to its height (88 of 100), centred across and cut at both sides.
    QTest::newRow("wide thumbnail, wider picture")
        << QSize(200, 100) << QSizeF(400, 100) << upF(-76, 6, 352, 88, 100);
    QTest::newRow("wide thumbnail, tall picture")
        << QSize(200, 100) << QSizeF(100, 200) << upF(78, 6, 44, 88, 100);
    // Square or tall: fitted to the width, centred up and down.
    QTest::newRow("square thumbnail") << QSize(90, 90) << QSizeF(100, 50) << QRectF(6, 25.5, 78, 39);
    QTest::newRow("tall thumbnail, tall picture")
        << QSize(90, 150) << QSizeF(100, 300) << QRectF(6, -42, 78, 234);
    QTest::newRow("no picture") << QSize(90, 90) << QSizeF() << QRectF();
}

void TestTWGalleryGeometry::thumbnailPictureFitsOneSideAndIsCutOnTheOther()
{
    QFETCH(QSize, bounds);
    QFETCH(QSizeF, image);
    QFETCH(QRectF, drawn);
    QCOMPARE(TWGalleryGeometry::thumbnailImageRect(bounds, image), drawn);
}

void TestTWGalleryGeometry::highlightAndEmptyText()
{
    QCOMPARE(TWGalleryGeometry::highlightPath(QRectF(0, 0, 98, 98)).boundingRect(), QRectF(2, 2, 94, 94));
    // Fractions are cut off.
    QCOMPARE(TWGalleryGeometry::highlightPath(QRectF(0, 0, 98.6, 60.8)).boundingRect(), QRectF(2, 2, 94, 56));

    // 400 x 100: inset by 8 (384 x 84), then 4 across and 28 up and down.
    QCOMPARE(TWGalleryGeometry::emptyTextRect(QRectF(0, 0, 400, 100), 20), upF(12, 36, 376, 28, 100));
    // A taller text keeps the lower edge and grows upwards.
    QCOMPARE(TWGalleryGeometry::emptyTextRect(QRectF(0, 0, 400, 100), 40), upF(12, 36, 376, 40, 100));
}

void TestTWGalleryGeometry::viewingWindowsStandBesideTheStrip_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRectF>("strip");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QRectF>("window");
    const qreal screenHeight = 800;
    // Below the entry: the strip's upper left corner at (100, 50) on a 1280 x 800 screen, room
    // 1280 x 750 above it.
    const QRectF row = upF(100, 50 - 120, 600, 120, screenHeight);
    QTest::newRow("below, fits") << QSizeF(400, 300) << row << false << upF(200, 50, 400, 300, screenHeight);
    // Narrowed to the room's width; its left edge stops at the screen's.
    QTest::newRow("below, too wide") << QSizeF(2000, 1000) << row << false
                                     << upF(0, 50, 1280, 640, screenHeight);
    QTest::newRow("below, too high") << QSizeF(300, 1500) << row << false
                                     << upF(325, 50, 150, 750, screenHeight);
    // Beside the entry: the strip's upper left corner at (0, 700), 150 x 600; room 1130 x 800.
    const QRectF column = upF(0, 700 - 600, 150, 600, screenHeight);
    QTest::newRow("beside, fits") << QSizeF(200, 200) << column << true
                                  << upF(150, 300, 200, 200, screenHeight);
    QTest::newRow("beside, too high: its lower edge stops at the screen's")
        << QSizeF(1000, 2000) << column << true << upF(150, 0, 400, 800, screenHeight);
}

void TestTWGalleryGeometry::viewingWindowsStandBesideTheStrip()
{
    QFETCH(QSizeF, image);
    QFETCH(QRectF, strip);
    QFETCH(bool, vertical);
    QFETCH(QRectF, window);
    QCOMPARE(TWGalleryGeometry::viewingWindowFrame(image, strip, QRectF(0, 0, 1280, 800), vertical), window);
    // A screen elsewhere moves everything with it.
    const QPointF offset(1280, 100);
    QCOMPARE(TWGalleryGeometry::viewingWindowFrame(image, strip.translated(offset),
                                                   QRectF(0, 0, 1280, 800).translated(offset), vertical),
             window.translated(offset));
}

void TestTWGalleryGeometry::zoomKeepsTheEdgeFacingTheStrip()
{
    const qreal screenHeight = 800;
    // Below: the lower edge and the horizontal centre stay.
    const QRectF below = upF(200, 50, 400, 300, screenHeight);
    const QRectF larger = TWGalleryGeometry::zoomedFrame(below, 1.25, false);
    QCOMPARE(larger, upF(150, 50, 500, 375, screenHeight));
    QCOMPARE(TWGalleryGeometry::zoomedFrame(larger, 0.8, false), below);
    // Beside: the left edge and the vertical centre stay.
    const QRectF beside = upF(150, 300, 200, 200, screenHeight);
    QCOMPARE(TWGalleryGeometry::zoomedFrame(beside, 1.25, true), upF(150, 275, 250, 250, screenHeight));
}

PENLOFT_TEST_MAIN(TestTWGalleryGeometry)
#include "tst_twgallerygeometry.moc"
