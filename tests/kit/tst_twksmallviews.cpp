/*
 * Checks small kit widgets mainly by what they paint. A test sets up a view, draws it over a black
 * or white backdrop with render(), and compares chosen pixels, so an expected colour holds only
 * for its backdrop. Passing a region to render() redraws just that part and leaves the rest of the
 * backdrop as it was. Geometry and picture names that a view works out before painting are also
 * checked directly, with rows from the matching _data slot.
 */
#include "PenloftTest.h"
#include "TWKBackgroundView.h"
#include "TWKBigIconView.h"
#include "TWKCalendarCell.h"
#include "TWKImageExtensions.h"
#include "TWKImageWindow.h"
#include "WidgetPixels.h"

#include <QImage>
#include <QPainter>

namespace {

using WidgetPixels::near;
using WidgetPixels::render;

// An icon whose left half is red and right half blue.
QImage twoColourIcon(int width, int height)
{
    // This constructor leaves the pixels uninitialised, so the two fills together must cover the
    // whole image. The right part takes the odd column: a width of 5 gives 2 red columns and 3
    // blue ones.
    QImage icon(width, height, QImage::Format_ARGB32);
    QPainter painter(&icon);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return icon;
}

// Red and blue at opacity 0.2 over white.
const QColor faintRed(255, 204, 204);
// The channels the icon lacks keep 0.8 of the white backdrop, 0.8 * 255 = 204, while its own
// channel stays at 255.
const QColor faintBlue(204, 204, 255);

} // namespace

class TestSmallViews : public QObject
{
    Q_OBJECT

private slots:
    // Over black, the default wash at alpha 0.5 gives about 0.5 * 255 = 128 in each channel. The
    // border pixel at x = 0 comes out darker, at 85, but only when the whole view is redrawn.
    void backgroundViewWashesAndBordersOnlyWhenWhole()
    {
        TWKBackgroundView view;
        view.resize(60, 40);
        QCOMPARE(view.backgroundFillAlpha(), 0.5f);
        QVERIFY(view.fillBackground());
        QVERIFY(!view.drawBezel());
        view.setDrawBezel(true);

        const QImage whole = render(&view, Qt::black);
        QVERIFY(near(whole.pixelColor(30, 20), QColor(128, 128, 128)));
        QVERIFY(near(whole.pixelColor(0, 20), QColor(85, 85, 85)));
        const QImage part = render(&view, Qt::black, QRegion(0, 0, 30, 40));
        QVERIFY(near(part.pixelColor(0, 20), QColor(128, 128, 128))); // washed, no border
        QCOMPARE(part.pixelColor(45, 20), QColor(Qt::black));         // not redrawn

        // With no wash and no border the backdrop must show through unchanged. This is also why
        // the view may not claim opaque painting: Qt would then skip drawing what lies beneath it.
        view.setBackgroundFillAlpha(0);
        view.setDrawBezel(false);
        QCOMPARE(render(&view, Qt::black).pixelColor(30, 20), QColor(Qt::black));
        QVERIFY(!view.testAttribute(Qt::WA_OpaquePaintEvent));
    }

    // The dirty rectangle is scaled by icon size over view size, separately for each axis. In the
    // row pushed out at the top the vertical factor is 64 / 100, so y = 25 becomes 16 and a height
    // of 75 becomes 48, while the full width of 200 maps to 64.
    void bigIconSourceRectangleFollowsTheRedrawnPart_data()
    {
        QTest::addColumn<QRectF>("dirty");
        QTest::addColumn<QSizeF>("viewSize");
        QTest::addColumn<QSizeF>("iconSize");
        QTest::addColumn<QRectF>("source");
        QTest::newRow("whole view: whole icon")
            << QRectF(0, 0, 200, 100) << QSizeF(200, 100) << QSizeF(400, 200) << QRectF(0, 0, 400, 200);
        QTest::newRow("view pushed 50 out on the left")
            << QRectF(50, 0, 150, 100) << QSizeF(200, 100) << QSizeF(400, 200) << QRectF(100, 0, 300, 200);
        QTest::newRow("view pushed 25 out at the top")
            << QRectF(0, 25, 200, 75) << QSizeF(200, 100) << QSizeF(64, 64) << QRectF(0, 16, 64, 48);
        QTest::newRow("a part in the middle")
            << QRectF(100, 50, 50, 25) << QSizeF(200, 100) << QSizeF(400, 200) << QRectF(200, 100, 100, 50);
    }
    void bigIconSourceRectangleFollowsTheRedrawnPart()
    {
        QFETCH(QRectF, dirty);
        QFETCH(QSizeF, viewSize);
        QFETCH(QSizeF, iconSize);
        QFETCH(QRectF, source);
        QCOMPARE(TWKBigIconView::sourceRectForDirtyRect(dirty, viewSize, iconSize), source);
    }

    void bigIconViewDrawsAFaintStretchedIcon()
    {
        TWKBigIconView view;
        view.resize(200, 100);
        QCOMPARE(render(&view, Qt::white).pixelColor(100, 50), QColor(Qt::white)); // no icon: nothing

        view.setIcon(twoColourIcon(40, 10));
        const QImage whole = render(&view, Qt::white);
        // The points lie near opposite corners to prove that the icon is stretched without keeping
        // its proportions. A 40 x 10 icon scaled evenly to 200 x 50 and centred would leave y = 90
        // and y = 10 white.
        QVERIFY(near(whole.pixelColor(10, 90), faintRed));
        QVERIFY(near(whole.pixelColor(190, 10), faintBlue));

        // Redrawing only the right half shows the right half of the icon there.
        const QImage part = render(&view, Qt::white, QRegion(100, 0, 100, 100));
        // If the whole icon were squeezed into the redrawn half, x = 110 would fall in its red
        // part.
        QVERIFY(near(part.pixelColor(110, 50), faintBlue));
        QCOMPARE(part.pixelColor(90, 50), QColor(Qt::white));
    }

    void bigIconViewAtANegativeOriginShowsTheMatchingPart()
    {
        QWidget parent;
        parent.resize(200, 100);
        auto* view = new TWKBigIconView(&parent);
        // The view spans x = -150 to 50 of the parent, so parent x = 10 is view x = 160, in the
        // blue half. Squeezing the whole icon into the visible 50 points would make that pixel
        // red. At x = 60 the view has already ended.
        view->setGeometry(-150, 0, 200, 100); // only its right quarter is inside the parent
        view->setIcon(twoColourIcon(40, 10));
        const QImage image = render(&parent, Qt::white);
        QVERIFY(near(image.pixelColor(10, 50), faintBlue));
        QVERIFY(near(image.pixelColor(45, 50), faintBlue));
        QCOMPARE(image.pixelColor(60, 50), QColor(Qt::white));
    }

    void imageWindowNeedsAnImage()
    {
        // A null image yields no window at all, so callers must check the returned pointer.
        QVERIFY(!TWKImageWindow::initWithImage(QImage(), QStringLiteral("Nothing")));

        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const std::unique_ptr<TWKImageWindow> window =
            TWKImageWindow::initWithImage(picture, QStringLiteral("A picture"));
        QVERIFY(window);
        QVERIFY(window->isWindow());
        QCOMPARE(window->size(), QSize(300, 200));
        QCOMPARE(window->windowTitle(), QStringLiteral("A picture"));
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(render(window.get(), Qt::white).pixelColor(150, 100), QColor(Qt::green));

        const std::unique_ptr<TWKImageWindow> untitled = TWKImageWindow::initWithImage(picture);
        QVERIFY(untitled->windowTitle().isEmpty());
    }

    // The rows fix the order of precedence: selected wins over an entry, and an entry wins over
    // the month the day belongs to. The selected and entry pictures start 2 or 3 points above the
    // cell and end at y = 19, one short of its height of 20, since -2 + 21 and -3 + 22 both give
    // 19.
    void calendarCellPicksItsStatePicture_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<bool>("currentMonth");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("area");
        const QRect cell(0, 0, 30, 20);
        QTest::newRow("selected with an entry")
            << true << true << true << QStringLiteral("calselectedcell") << QRect(0, -2, 30, 21);
        QTest::newRow("entry") << false << true << false << QStringLiteral("calentrycell")
                               << QRect(0, -3, 30, 22);
        QTest::newRow("plain day") << false << false << true << QStringLiteral("calplaincell") << cell;
        QTest::newRow("another month's day")
            << false << false << false << QStringLiteral("caldeadcell") << cell;
    }
    void calendarCellPicksItsStatePicture()
    {
        QFETCH(bool, selected);
        QFETCH(bool, entry);
        QFETCH(bool, currentMonth);
        QFETCH(QString, name);
        QFETCH(QRect, area);
        TWKCalendarCell cell;
        cell.resize(30, 20);
        cell.setIsSelected(selected);
        cell.setHasEntry(entry);
        cell.setIsCurrentMonth(currentMonth);
        cell.setIsToday(true); // plays no part
        QCOMPARE(cell.stateImageName(), name);
        QCOMPARE(cell.stateImageRect(cell.rect()), area);
        // A name alone is not enough; it must also resolve to a picture that can be loaded.
        QVERIFY(!TWKImageExtensions::imageNamed(name).isNull());
    }

    void calendarCellDrawsTheDayOverItsPicture()
    {
        TWKCalendarCell cell;
        cell.resize(30, 20);
        QCOMPARE(cell.alignment(), Qt::AlignCenter);
        cell.setIsSelected(true);
        cell.setText(QStringLiteral("17"));
        const QImage image = render(&cell, Qt::white);
        // This pixel is close to the left edge, clear of the centred digits, so it shows the
        // picture and not the text.
        const QColor corner = image.pixelColor(2, 10);
        QVERIFY(corner.blue() > 150 && corner.red() < 120); // the blue selected picture

        const TWKCalendarCell::TextAttributes attributes = cell.textAttributes();
        QCOMPARE(attributes.shadowOffset, QPointF(1, -1));
        QCOMPARE(attributes.shadowBlurRadius, 1.0);
        QCOMPARE(attributes.shadowColor, QColor(Qt::white));
        QCOMPARE(attributes.font, cell.font());

        cell.setText(QString()); // no text: the shown one stays
        // The cell's own text() and the label's text are separate here. A null text is remembered
        // by the cell but not passed on to QLabel, so the two differ until the next real text
        // arrives.
        QVERIFY(cell.text().isNull());
        QCOMPARE(cell.QLabel::text(), QStringLiteral("17"));
        cell.setText(QStringLiteral("18"));
        QCOMPARE(cell.QLabel::text(), QStringLiteral("18"));
        cell.setDate(QDate(2024, 2, 29));
        QCOMPARE(cell.date(), QDate(2024, 2, 29));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
PENLOFT_TEST_MAIN(TestSmallViews)
#include "tst_twksmallviews.moc"
