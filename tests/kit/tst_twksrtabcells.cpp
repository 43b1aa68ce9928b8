/*
 * Checks how a tab cell lays itself out, draws and tracks the mouse inside a tab bar, how cell
 * classes are registered and looked up by name, and how the overflow button swaps its image. Most
 * tests build a bar on the stack, make one cell against a fixed frame, feed it points directly and
 * then read back rectangles, the tracking mode, the highlight and the action left on the bar. The
 * close images are globals and the overflow button's image is shared by its instances, so a test
 * that replaces either must put it back for those that follow. The globals are filled when the
 * first cell is made, which the setup step does before any test runs.
 */
#include "HTSRTabBarClippedPopUpBtn.h"
#include "HTSRTabBarItemCell.h"
#include "HTSRTabBarItemCellProtocol.h"
#include "PenloftTest.h"
#include "TWKImageExtensions.h"
#include "TWKSRTBISafariStyleCell.h"
#include "TWKSRTabBarView.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <memory>

namespace {

// Spans x 100 to 220 and y 0 to 22. The non-zero x exposes code that forgets to add the frame's
// origin, and the expected rectangles and hit points below are all worked out from these numbers.
const QRectF tabFrame(100, 0, 120, 22);
// Inside the frame but well right of the close rectangle, which ends at x 117.
const QPointF onBody(180, 10);
const QPointF onClose(110, 10); // the close rectangle is (105, 4, 12, 12)

// The caller owns the cell, while the cell is handed the bar as a plain pointer. The tests declare
// the bar first, so the cell is destroyed before it.
std::unique_ptr<TWKSRTBISafariStyleCell> makeCell(TWKSRTabBarView* bar, const QString& label,
                                                  bool closeButton = true)
{
    auto cell = std::make_unique<TWKSRTBISafariStyleCell>(bar, nullptr);
    cell->setStringValue(label);
    cell->setHasCloseButton(closeButton);
    cell->setFrame(tabFrame);
    return cell;
}

// Replaces the shared close images for one test and puts them back afterwards.
class CloseImagesGone
{
public:
    // The members are initialised before the body runs, so the copies are taken before the globals
    // are blanked. Needs the images to be loaded already, or it would save and restore null ones.
    CloseImagesGone()
        : m_saved{gHTTabBarGeneralCloseBtn, gHTTabBarGeneralClosePress, gHTTabBarGeneralCloseROver}
    {
        gHTTabBarGeneralCloseBtn = gHTTabBarGeneralClosePress = gHTTabBarGeneralCloseROver = QImage();
    }
    // Restoring in the destructor also covers a failed QCOMPARE or QVERIFY, which returns from the
    // test function early.
    ~CloseImagesGone()
    {
        gHTTabBarGeneralCloseBtn = m_saved[0];
        gHTTabBarGeneralClosePress = m_saved[1];
        gHTTabBarGeneralCloseROver = m_saved[2];
    }

private:
    QImage m_saved[3];
};

} // namespace

// Qt Test runs initTestCase first and then the private slots in the order declared here. A slot
// ending in _data is not a test itself: it supplies the rows for the slot of the same name, which
// runs once per row.
class TestTWKSRTabCells : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imagesComeFromTheApplicationThenTheKit();
    void cellClassesAreChosenOnlyAmongRegisteredOnes();
    void closeAndLabelRectanglesFollowTheCloseImage_data();
    void closeAndLabelRectanglesFollowTheCloseImage();
    void missingCloseImagesLeaveNoCloseRectangle();
    void aLoadingTabLeavesRoomForAnIndicatorOnlyWhenNeeded();
    void aLabelTooWideEndsInAnEllipsisAndFillsTheLabelRect();
    void displayWidthIsTheLabelTheCloseImageAndSeventeen();
    void aPressOnTheBodyHighlightsForOneRepaintOnly();
    void closeButtonTrackingChoosesTheAction_data();
    void closeButtonTrackingChoosesTheAction();
    void trackingTheBodyTurnsTheCellOn();
    void thePointerOverTheCloseButtonShowsTheRolloverImage();
    void anInvalidColourKeepsThePreviousOne();
    void theOverflowButtonIsAPullDownThatSwapsItsSharedImage();
};

void TestTWKSRTabCells::initTestCase()
{
    // The bar and the temporary cell are gone when this returns, but the images stay because they
    // live in globals.
    TWKSRTabBarView bar;
    makeCell(&bar, QStringLiteral("x")); // the first cell loads the shared images
}

void TestTWKSRTabCells::imagesComeFromTheApplicationThenTheKit()
{
    // Normal and pressed come with the kit; the test application ships its own rollover image.
    QCOMPARE(gHTTabBarGeneralCloseBtn.size(), QSize(12, 12));
    QCOMPARE(gHTTabBarGeneralClosePress.size(), QSize(12, 12));
    // The size tells the two sources apart: 14 by 14 can only be the application's image, since
    // the kit's close images checked above are 12 by 12. The lookup by name below must give the
    // same one.
    QCOMPARE(gHTTabBarGeneralCloseROver.size(), QSize(14, 14));
    QCOMPARE(QColor(gHTTabBarGeneralCloseROver.pixel(7, 7)), QColor(200, 30, 30));
    QCOMPARE(TWKImageExtensions::imageNamed(QStringLiteral("TabClose_Front_Rollover")).size(), QSize(14, 14));
    QVERIFY(!TWKImageExtensions::imageNamed(QStringLiteral("TabNew")).isNull());
    QVERIFY(!TWKImageExtensions::imageNamed(QStringLiteral("ClipIndicator")).isNull());
    QVERIFY(TWKImageExtensions::imageNamed(QStringLiteral("NoSuchImage")).isNull());
    // TabNew alone is found above, so the null result here comes from the path in front of it: a
    // name may not climb out of the image directory.
    QVERIFY(TWKImageExtensions::imageNamed(QStringLiteral("../images/TabNew")).isNull());
    QVERIFY(!HTSRTabBarClippedPopUpBtn::sharedImage().isNull());
}

void TestTWKSRTabCells::cellClassesAreChosenOnlyAmongRegisteredOnes()
{
    const HTSRTabBarItemCellProtocol* safari =
        HTSRTabBarItemCellProtocol::cellClassNamed(QStringLiteral("TWKSRTBISafariStyleCell"));
    QVERIFY(safari);
    QCOMPARE(safari->name, QStringLiteral("Safari Style"));
    QCOMPARE(safari->barHeight(), 22.0);
    QVERIFY(safari->canHaveCloseButton);
    QVERIFY(safari->canHaveIndicator);
    QVERIFY(!safari->reverseEnumerateWhenDraw);
    // QWidget is a real Qt class, yet the lookup knows only what was registered.
    QCOMPARE(HTSRTabBarItemCellProtocol::cellClassNamed(QStringLiteral("QWidget")), nullptr);

    // A class without a factory does not conform and is refused; so is a second use of a name.
    HTSRTabBarItemCellProtocol incomplete;
    incomplete.className = QStringLiteral("TestIncompleteCell");
    incomplete.displayWidthOfString = [](const QString&) { return 10.0; };
    QVERIFY(!HTSRTabBarItemCellProtocol::registerCellClass(incomplete));
    QCOMPARE(HTSRTabBarItemCellProtocol::cellClassNamed(QStringLiteral("TestIncompleteCell")), nullptr);
    // The protocol is complete, so the name already in use is the only reason for refusal.
    QVERIFY(!HTSRTabBarItemCellProtocol::registerCellClass(*safari));

    // The copy brings the factory and the other functions along, so a new class name is enough to
    // make it acceptable. The registration is not undone at the end of the test.
    HTSRTabBarItemCellProtocol tall = *safari;
    tall.className = QStringLiteral("TestTallCell");
    tall.cellHeight = 30;
    QVERIFY(HTSRTabBarItemCellProtocol::registerCellClass(tall));
    QCOMPARE(HTSRTabBarItemCellProtocol::cellClassNamed(QStringLiteral("TestTallCell"))->barHeight(), 30.0);

    // The bar takes registered classes by name and falls back to the kit's for any other.
    TWKSRTabBarView bar;
    bar.setCellClassWithName(QStringLiteral("TestTallCell"));
    QCOMPARE(bar.cellClass().className, QStringLiteral("TestTallCell"));
    // Choosing a class also resizes the bar to that class's height, here 30, and the fallback
    // below brings it back to 22.
    QCOMPARE(bar.height(), 30);
    bar.setCellClassWithName(QStringLiteral("QPushButton"));
    QCOMPARE(bar.cellClass().className, QStringLiteral("TWKSRTBISafariStyleCell"));
    QCOMPARE(bar.height(), 22);
    // Passing a protocol directly does not get round the conformance check.
    bar.setCellClass(&incomplete);
    QCOMPARE(bar.cellClass().className, QStringLiteral("TWKSRTBISafariStyleCell"));
}

void TestTWKSRTabCells::closeAndLabelRectanglesFollowTheCloseImage_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::addColumn<QRectF>("closeRect");
    QTest::addColumn<QRectF>("labelRect");
    // The label starts 5 in, or 5 + close width 12 + 3 in; it ends 4 before the right edge.
    QTest::newRow("with a close button") << true << QRectF(105, 4, 12, 12) << QRectF(120, 4, 96, 22);
    // The label width is what remains up to x 216, which is 220 - 4. With the button that is 216 -
    // 120 = 96, and without it 216 - 105 = 111.
    QTest::newRow("first tab, no close button") << false << QRectF() << QRectF(105, 4, 111, 22);
}

void TestTWKSRTabCells::closeAndLabelRectanglesFollowTheCloseImage()
{
    QFETCH(bool, closeButton);
    QFETCH(QRectF, closeRect);
    QFETCH(QRectF, labelRect);
    TWKSRTabBarView bar;
    auto cell = makeCell(&bar, QStringLiteral("Day"), closeButton);
    QCOMPARE(cell->closeBtnRectForFrame(tabFrame), closeRect);
    QCOMPARE(cell->labelRectForFrame(tabFrame), labelRect);
    // The indicator is 16 wide and ends 4 before the right edge: 220 - 4 - 16 = 200. Both rows
    // expect the same place, so the close button has no influence on it.
    QCOMPARE(cell->indicatorRectForFrame(tabFrame), QRectF(200, 2, 16, 16));
}

void TestTWKSRTabCells::missingCloseImagesLeaveNoCloseRectangle()
{
    CloseImagesGone gone;
    TWKSRTabBarView bar;
    auto cell = makeCell(&bar, QStringLiteral("Day"));
    // The cell still has its close button flag set. The rectangle takes its size from the image,
    // so without one it is empty and the label moves left to 105, as for a tab without the button.
    QVERIFY(cell->closeBtnRectForFrame(tabFrame).isEmpty());
    QCOMPARE(cell->labelRectForFrame(tabFrame).x(), 105.0);
    // Nothing can be pressed as a close button: a press there is a press on the tab.
    QVERIFY(!cell->myTrackMouse(onClose, tabFrame, &bar));
    QCOMPARE(cell->trackingMode(), int(HTSRTabBarItemCell::NotTracking));
}

void TestTWKSRTabCells::aLoadingTabLeavesRoomForAnIndicatorOnlyWhenNeeded()
{
    TWKSRTabBarView bar;
    auto shortLabel = makeCell(&bar, QStringLiteral("a"));
    shortLabel->setIsLoading(true);
    // Loading alone does not shrink the label: this one is far too short to reach the indicator at
    // x 200.
    QCOMPARE(shortLabel->labelRectForFrame(tabFrame).width(), 96.0);

    auto longLabel = makeCell(&bar, QString(40, QLatin1Char('w')));
    QCOMPARE(longLabel->labelRectForFrame(tabFrame).width(), 96.0);
    longLabel->setIsLoading(true);
    // The long label gives up 18, the 16 of the indicator and a gap of 2, so it ends at 120 + 78 =
    // 198.
    QCOMPARE(longLabel->labelRectForFrame(tabFrame).width(), 78.0);
}

void TestTWKSRTabCells::aLabelTooWideEndsInAnEllipsisAndFillsTheLabelRect()
{
    TWKSRTabBarView bar;
    bar.resize(400, 22);
    const QString longText = QStringLiteral("A session with a title far too long for one tab");
    auto wide = makeCell(&bar, longText);
    auto narrow = makeCell(&bar, QStringLiteral("Day"));
    QImage image(400, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Drawing has to come before the labelRect() checks below, which read the rectangle the cell
    // kept from its last draw.
    wide->drawWithFrame(painter, tabFrame, &bar);
    narrow->drawWithFrame(painter, tabFrame, &bar);
    painter.end();

    const QRectF labelRect = wide->labelRectForFrame(tabFrame);
    const QString shown = wide->displayedLabelForWidth(labelRect.width());
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.size() < longText.size());
    QVERIFY(QFontMetricsF(TWKSRTBISafariStyleCell::labelFont()).horizontalAdvance(shown) <=
            labelRect.width());
    QCOMPARE(wide->labelRect(), labelRect);

    // A label that fits is centred in the label rectangle at its own size.
    const QRectF fits = narrow->labelRect();
    QCOMPARE(narrow->displayedLabelForWidth(labelRect.width()), QStringLiteral("Day"));
    QVERIFY(qFuzzyCompare(fits.width(), narrow->stringWidth()));
    // The label rectangle runs from 120 to 216, so both centres lie at 168. The comparison is
    // fuzzy because the text width is a fractional font measure.
    QVERIFY(qFuzzyCompare(fits.center().x(), labelRect.center().x()));
    QCOMPARE(fits.y(), labelRect.y());
}

void TestTWKSRTabCells::displayWidthIsTheLabelTheCloseImageAndSeventeen()
{
    const QString label = QStringLiteral("Evening walk");
    const qreal text = QFontMetricsF(TWKSRTBISafariStyleCell::labelFont()).horizontalAdvance(label);
    QCOMPARE(TWKSRTBISafariStyleCell::displayWidthOfString(label), text + 12 + 17);
    QCOMPARE(TWKSRTBISafariStyleCell::labelFont().pixelSize(), 11);
    // Declared only now so that the check above still sees the 12 wide image. The width is
    // computed per call from the current global, so the 12 drops out at once.
    CloseImagesGone gone;
    QCOMPARE(TWKSRTBISafariStyleCell::displayWidthOfString(label), text + 17);
}

void TestTWKSRTabCells::aPressOnTheBodyHighlightsForOneRepaintOnly()
{
    TWKSRTabBarView bar;
    auto cell = makeCell(&bar, QStringLiteral("Day"));
    // False means that no tracking goes on after the press. By the time the call returns the
    // highlight is already off again, unlike a press on the close button, which returns true and
    // stays highlighted.
    QVERIFY(!cell->myTrackMouse(onBody, tabFrame, &bar));
    QCOMPARE(cell->trackingMode(), int(HTSRTabBarItemCell::NotTracking));
    QVERIFY(!cell->trackingHilite());
    QCOMPARE(bar.action(), TWKSRTabBarView::MatrixAction);
}

void TestTWKSRTabCells::closeButtonTrackingChoosesTheAction_data()
{
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<int>("action");
    // The close rectangle ends at x 117 and y 16, so (116, 15) is just inside it and (118, 10)
    // just outside but still on the tab. The tab itself ends at 220, well before 300.
    QTest::newRow("released on the button") << QPointF(116, 15) << int(TWKSRTabBarView::MatrixActionCloseBtn);
    QTest::newRow("moved off the button") << QPointF(118, 10) << int(TWKSRTabBarView::MatrixActionNothing);
    QTest::newRow("moved off the tab") << QPointF(300, 10) << int(TWKSRTabBarView::MatrixActionNothing);
}

void TestTWKSRTabCells::closeButtonTrackingChoosesTheAction()
{
    QFETCH(QPointF, release);
    QFETCH(int, action);
    TWKSRTabBarView bar;
    auto cell = makeCell(&bar, QStringLiteral("Day"));
    QVERIFY(cell->myTrackMouse(onClose, tabFrame, &bar));
    QCOMPARE(cell->trackingMode(), int(HTSRTabBarItemCell::CloseButtonPressed));
    QVERIFY(cell->trackingHilite());
    // Comparing addresses proves that the cell hands out the global image itself and not a copy
    // that merely looks the same.
    QCOMPARE(&cell->currentCloseImage(), &gHTTabBarGeneralClosePress);

    // Off the button the pressed look goes, back on it it returns.
    cell->continueTracking(onClose, onBody, &bar);
    QVERIFY(!cell->trackingHilite());
    QCOMPARE(&cell->currentCloseImage(), &gHTTabBarGeneralCloseBtn);
    cell->continueTracking(onBody, onClose, &bar);
    QVERIFY(cell->trackingHilite());

    // The release point decides the action, not the last move. The pointer was just back on the
    // button, yet a release at (118, 10) must still give MatrixActionNothing.
    cell->stopTracking(onClose, release, &bar, true);
    QVERIFY(!cell->trackingHilite());
    QCOMPARE(int(bar.action()), action);
    // Using the close button never turns the cell on, whichever way the press ends.
    QCOMPARE(cell->state(), 0);
}

void TestTWKSRTabCells::trackingTheBodyTurnsTheCellOn()
{
    TWKSRTabBarView bar;
    auto cell = makeCell(&bar, QStringLiteral("Day"));
    cell->myTrackMouse(onBody, tabFrame, &bar);
    QVERIFY(cell->startTrackingAt(onBody, &bar));
    // The mode stays NotTracking although the cell is highlighted, since a press on the body is
    // shown by the highlight alone.
    QCOMPARE(cell->trackingMode(), int(HTSRTabBarItemCell::NotTracking));
    QVERIFY(cell->trackingHilite());
    cell->continueTracking(onBody, QPointF(400, 10), &bar);
    QVERIFY(!cell->trackingHilite());
    // x 400 is beyond the tab's right edge at 220, so the release counts as cancelled and the
    // state stays 0.
    cell->stopTracking(onBody, QPointF(400, 10), &bar, true);
    QCOMPARE(bar.action(), TWKSRTabBarView::MatrixActionNothing);
    QCOMPARE(cell->state(), 0);
    // The action was MatrixActionNothing until here, so reading MatrixAction next shows that this
    // release set it.
    cell->stopTracking(onBody, onBody, &bar, true);
    QCOMPARE(bar.action(), TWKSRTabBarView::MatrixAction);
    QCOMPARE(cell->state(), 1);
}

void TestTWKSRTabCells::thePointerOverTheCloseButtonShowsTheRolloverImage()
{
    TWKSRTabBarView bar;
    auto cell = makeCell(&bar, QStringLiteral("Day"));
    // No position is passed: entering by itself counts as being over the close button.
    cell->mouseEntered();
    QCOMPARE(cell->trackingMode(), int(HTSRTabBarItemCell::PointerOverCloseButton));
    QCOMPARE(&cell->currentCloseImage(), &gHTTabBarGeneralCloseROver);
    cell->mouseExited();
    QCOMPARE(cell->trackingMode(), int(HTSRTabBarItemCell::NotTracking));
    QCOMPARE(&cell->currentCloseImage(), &gHTTabBarGeneralCloseBtn);
}

void TestTWKSRTabCells::anInvalidColourKeepsThePreviousOne()
{
    TWKSRTabBarView bar;
    auto cell = makeCell(&bar, QStringLiteral("Day"));
    cell->setColor(Qt::red);
    cell->setColor(QColor());
    QCOMPARE(cell->color(), QColor(Qt::red));
}

void TestTWKSRTabCells::theOverflowButtonIsAPullDownThatSwapsItsSharedImage()
{
    // The shared image outlives this test, so it is kept here and put back at the end. Plain blue
    // and green stand in for the two looks so that a single pixel tells them apart.
    const QImage saved = HTSRTabBarClippedPopUpBtn::sharedImage();
    QImage normal(10, 9, QImage::Format_ARGB32);
    normal.fill(Qt::blue);
    QImage pressed(10, 9, QImage::Format_ARGB32);
    pressed.fill(Qt::green);
    HTSRTabBarClippedPopUpBtn::setSharedImages(normal, pressed);

    QWidget window;
    window.resize(100, 40);
    // The window owns both buttons as their parent. The second one is never pressed and shows that
    // the swap reaches other instances.
    auto* button = new HTSRTabBarClippedPopUpBtn(&window, false);
    auto* other = new HTSRTabBarClippedPopUpBtn(&window);
    button->setGeometry(0, 0, 24, 24);
    // Holds although the constructor was given false.
    QVERIFY(button->pullsDown());
    QMenu menu;
    menu.addAction(QStringLiteral("Only"));
    button->setPullDownMenu(&menu);
    window.show();

    // The image lies 4 in and 7 down.
    QImage shot = button->grab().toImage();
    QCOMPARE(QColor(shot.pixel(4, 7)), QColor(Qt::blue));
    // The image is 10 by 9 and starts at (4, 7), so (13, 15) is its last pixel. The two corners
    // together prove that it is drawn unscaled.
    QCOMPARE(QColor(shot.pixel(13, 15)), QColor(Qt::blue));

    // Pressed: the one image of all buttons is the pressed one until the menu closes.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(12, 12));
    // The press has to return while the menu is still open, or the checks that follow could not
    // run.
    QVERIFY(menu.isVisible());
    QCOMPARE(HTSRTabBarClippedPopUpBtn::sharedImage(), pressed);
    QCOMPARE(QColor(other->grab().toImage().pixel(5, 8)), QColor(Qt::green));
    // No mouse release is sent, so it is the closing of the menu that brings the normal image
    // back.
    menu.hide();
    QCOMPARE(HTSRTabBarClippedPopUpBtn::sharedImage(), normal);

    // Without an image the platform button is drawn.
    HTSRTabBarClippedPopUpBtn::setSharedImages(QImage(), QImage());
    QVERIFY(HTSRTabBarClippedPopUpBtn::sharedImage().isNull());
    shot = button->grab().toImage();
    QVERIFY(QColor(shot.pixel(4, 7)) != QColor(Qt::blue));
    // Only the normal image was saved above, so the pressed one is loaded again by name.
    HTSRTabBarClippedPopUpBtn::setSharedImages(
        saved, TWKImageExtensions::imageNamed(QStringLiteral("ClipIndicatorPressed")));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included below it.
PENLOFT_TEST_MAIN(TestTWKSRTabCells)
#include "tst_twksrtabcells.moc"
