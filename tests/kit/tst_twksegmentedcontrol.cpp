/*
 * Exercises a segmented control through its public calls, its drawn pixels, simulated input and
 * its accessibility tree. Most cases build a parentless control of fixed size, change it, then
 * read back cell types, frames and states or grab the drawing and sample single pixels. Cases with
 * a data function run once for each row it adds, and the row's columns must match the fetched
 * names and types. Sampled pixel positions equal widget coordinates only at a device pixel ratio
 * of 1. Accessibility presses are queued, so the event loop has to turn before their result can be
 * read.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlWindowStyle.h"
#include "TWKButtonStyle.h"
#include "TWKSegmentedControl.h"

#include <QAccessible>
#include <QDialog>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>

#include <memory>

namespace {

// Builds a control with no parent, owned by the returned pointer. The size is set after the
// constructor has made its cells, so a cell made there may hold a control size from another height
// until the next drawing.
std::unique_ptr<TWKSegmentedControl> makeControl(int segments, int style, const QSize& size)
{
    auto control = std::make_unique<TWKSegmentedControl>(segments, style);
    // The palette is copied, changed and set back because palette() gives a const reference.
    // Magenta then fills the widget's background in a grab, so a pixel still magenta means no cell
    // painted there.
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, Qt::magenta); // where nothing is drawn
    control->setPalette(palette);
    control->resize(size);
    return control;
}

// Walks numberOfCells(), not segmentCount(), so cells left over after the count was lowered appear
// in the list too.
QList<int> segmentTypes(const TWKSegmentedControl& control)
{
    QList<int> types;
    for (int index = 0; index < control.numberOfCells(); ++index)
        types.append(control.cellAt(index)->segmentType());
    return types;
}

// Cuts one cell's area out of a grab. toRect() rounds to whole pixels, which changes nothing for
// the 100-wide frames it is given here.
QImage regionOf(const QImage& image, const QRectF& rect)
{
    return image.copy(rect.toRect());
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the
// table for the slot of the same name without the suffix. Renaming one of a pair without the other
// breaks the link.
class TestTWKSegmentedControl : public QObject
{
    Q_OBJECT

private slots:
    void threeSegmentsShareTheWidth();
    void addedSegmentTurnsTheLastIntoAMiddle();
    void singleSegmentIsALastSegment();
    void outOfRangeSegmentsAreLogged_data();
    void outOfRangeSegmentsAreLogged();
    void lowerCountKeepsTheCells();
    void controlSizeFollowsTheHeight_data();
    void controlSizeFollowsTheHeight();
    void endsByStyle_data();
    void endsByStyle();
    void shadowBandGoesToTheSegmentsThatHaveOne_data();
    void shadowBandGoesToTheSegmentsThatHaveOne();
    void titleOpacityByState_data();
    void titleOpacityByState();
    void unknownStyleIsOutlinedAndTitledButNotFilled();
    void texturedWindowGivesDarkerOutlines();
    void clickSelectsAndReports();
    void imagesAndToolTipsPerSegment();
    void controlDelegateIsNotOwned();
    void aScreenReaderNamesEachSegment_data();
    void aScreenReaderNamesEachSegment();
    void pressingASegmentThroughItsActionOrTheArrowsActsAsAClick();
    void aScreenReaderPressDoesNothingBehindAModalWindow_data();
    void aScreenReaderPressDoesNothingBehindAModalWindow();
};

void TestTWKSegmentedControl::threeSegmentsShareTheWidth()
{
    auto control = makeControl(3, TWKButtonStyle::SunkenAqua, QSize(300, 22));
    QCOMPARE(control->segmentCount(), 3);
    QCOMPARE(control->style(), int(TWKButtonStyle::SunkenAqua));
    // Segment types depend on position: 100 is the first, 101 a middle one and 102 the last.
    QCOMPARE(segmentTypes(*control), (QList<int>{100, 101, 102}));
    // The width is split evenly, 300 / 3 = 100, and each cell has the full height. Cell 2
    // therefore starts at 2 * 100 = 200.
    QCOMPARE(control->cellSize(), QSizeF(100, 22));
    QCOMPARE(control->cellFrame(2), QRectF(200, 0, 100, 22));
    // Nothing was selected explicitly: a control made with segments starts on segment 0, while the
    // one without segments below reports -1.
    QCOMPARE(control->selectedSegment(), 0);
    for (int index = 0; index < 3; ++index)
        QCOMPARE(control->cellAt(index)->segmentStyle(), int(TWKButtonStyle::SunkenAqua));

    const TWKSegmentedControl empty;
    QCOMPARE(empty.segmentCount(), 0);
    QCOMPARE(empty.style(), int(TWKButtonStyle::Chalk));
    QCOMPARE(empty.selectedSegment(), -1);
    QCOMPARE(TWKSegmentedControl(2).style(), int(TWKButtonStyle::Chalk));
}

void TestTWKSegmentedControl::addedSegmentTurnsTheLastIntoAMiddle()
{
    auto control = makeControl(3, TWKButtonStyle::Chalk, QSize(300, 22));
    control->addSegmentWithLabel(QStringLiteral("Tags"));
    // The old last cell changes from 102 to 101 and the new one takes 102. The width is shared
    // again at once, 300 / 4 = 75.
    QCOMPARE(segmentTypes(*control), (QList<int>{100, 101, 101, 102}));
    QCOMPARE(control->cellAt(3)->stringValue(), QStringLiteral("Tags"));
    QCOMPARE(control->cellSize(), QSizeF(75, 22));

    // Starting from no segments, the first one added is alone and so a last segment; adding the
    // second has to turn it into a first one. The selection also has to move from -1 to 0 without
    // a call to select.
    auto fromNothing = makeControl(0, TWKButtonStyle::Chalk, QSize(200, 22));
    fromNothing->addSegmentWithLabel(QStringLiteral("One"));
    fromNothing->addSegmentWithLabel(QStringLiteral("Two"));
    QCOMPARE(segmentTypes(*fromNothing), (QList<int>{100, 102}));
    QCOMPARE(fromNothing->selectedSegment(), 0);
}

// A lone segment counts as a last segment, not a first one, so its outline is rounded on one side
// only. Two styles are tried because the outline depends on the style.
void TestTWKSegmentedControl::singleSegmentIsALastSegment()
{
    for (int style : {int(TWKButtonStyle::Chalk), int(TWKButtonStyle::SunkenAqua)}) {
        auto control = makeControl(1, style, QSize(100, 20));
        QCOMPARE(segmentTypes(*control), QList<int>{102});
        const QPainterPath outline = control->cellAt(0)->outlinePath(control->cellFrame(0));
        // Square at the left, round at the right.
        QVERIFY(outline.contains(QPointF(0.5, 1.5)));
        // The points lie 1.5 from the top and bottom and, on the right, 1.5 from the edge. Even a
        // small corner radius of 3 leaves out (98.5, 1.5): with the corner at (99, 1) the arc's
        // centre is (96, 4), about 3.5 away.
        QVERIFY(outline.contains(QPointF(0.5, 18.5)));
        QVERIFY(!outline.contains(QPointF(98.5, 1.5)));
        QVERIFY(!outline.contains(QPointF(98.5, 18.5)));
    }
}

void TestTWKSegmentedControl::outOfRangeSegmentsAreLogged_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("segment");
    // Each method gets two rows, one past the last valid index and one below zero, giving six in
    // all. The method text both picks the call and appears in the expected log line.
    for (const char* method : {"setLabel:forSegment:", "setImage:forSegment:", "setToolTip:forSegment:"}) {
        QTest::addRow("%s 3", method) << QString::fromLatin1(method) << 3;
        QTest::addRow("%s -1", method) << QString::fromLatin1(method) << -1;
    }
}

void TestTWKSegmentedControl::outOfRangeSegmentsAreLogged()
{
    QFETCH(QString, method);
    QFETCH(int, segment);
    // Starting with 5 and dropping to 3 makes index 3 a cell that exists but is no segment, so a
    // range test against the number of cells would wrongly let it through.
    auto control = makeControl(5, TWKButtonStyle::Chalk, QSize(300, 22));
    control->setSegmentCount(3); // cells 3 and 4 remain, beyond the edge, but are no segments
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    PlLog::Capture log;
    if (method.startsWith(QLatin1String("setLabel")))
        control->setLabel(QStringLiteral("Extra"), segment);
    else if (method.startsWith(QLatin1String("setImage")))
        control->setImage(image, segment);
    else
        control->setToolTip(QStringLiteral("Extra"), segment);
    // Comparing the whole list demands exactly one log line per bad call. The count in the message
    // is 3, the segments, although five cells exist.
    QCOMPARE(log.lines(), QStringList{QStringLiteral("*** -[TWKSegmentedControl %1] segment %2 out of range. "
                                                     "3 segments.")
                                          .arg(method)
                                          .arg(segment)});
    // Goes over all five cells, so a label or image that slipped into the kept cell 3 would be
    // found as well.
    for (int index = 0; index < control->numberOfCells(); ++index) {
        QVERIFY(control->cellAt(index)->stringValue().isEmpty());
        QVERIFY(control->cellAt(index)->image().isNull());
        QVERIFY(control->toolTipForSegment(index).isEmpty());
    }
}

void TestTWKSegmentedControl::lowerCountKeepsTheCells()
{
    auto control = makeControl(0, TWKButtonStyle::Chalk, QSize(300, 22));
    control->setLabels({QStringLiteral("Entries"), QStringLiteral("Calendar"), QStringLiteral("Tags")});
    // Kept to prove later that raising the count brings back the same cell object and does not
    // make a new one in its place.
    const TWKSegmentCell* last = control->cellAt(2);
    control->setSegmentCount(1);
    QCOMPARE(control->segmentCount(), 1);
    QCOMPARE(control->numberOfCells(), 3);
    // Only the cells in use get their types set again: cell 0 becomes a lone last segment, while
    // cells 1 and 2 keep the 101 and 102 they had. The width is divided by the one segment, not
    // the three cells.
    QCOMPARE(segmentTypes(*control), (QList<int>{102, 101, 102}));
    QCOMPARE(control->cellSize(), QSizeF(300, 22));

    // Nothing, or less than nothing, changes nothing.
    control->setSegmentCount(0);
    control->setSegmentCount(-2);
    QCOMPARE(control->segmentCount(), 1);

    control->setSegmentCount(3);
    // Raising the count again reuses the kept cells with their labels, and cell 0 goes back from
    // 102 to 100.
    QCOMPARE(control->cellAt(2), last);
    QCOMPARE(segmentTypes(*control), (QList<int>{100, 101, 102}));
    QCOMPARE(control->cellAt(1)->stringValue(), QStringLiteral("Calendar"));
    QCOMPARE(control->cellAt(2)->stringValue(), QStringLiteral("Tags"));
}

void TestTWKSegmentedControl::controlSizeFollowsTheHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<TWKControlSize>("size");
    QTest::addColumn<int>("fontPixels");
    // Three neighbouring heights pin both limits: 20 is still mini, 21 alone is small, and 22 is
    // already regular.
    QTest::newRow("20: mini") << 20 << TWKControlSize::Mini << 9;
    QTest::newRow("21: small") << 21 << TWKControlSize::Small << 11;
    QTest::newRow("22: regular") << 22 << TWKControlSize::Regular << 13;
}

void TestTWKSegmentedControl::controlSizeFollowsTheHeight()
{
    QFETCH(int, height);
    QFETCH(TWKControlSize, size);
    QFETCH(int, fontPixels);
    // Cells take their size from the control's height when made, and again at every drawing.
    auto made = makeControl(2, TWKButtonStyle::Chalk, QSize(200, height));
    // Cell 2 is created after the resize and has never been drawn, so its size can only come from
    // the height at the moment it was made.
    made->setSegmentCount(3);
    QCOMPARE(made->cellAt(2)->controlSize(), size);
    auto resized = makeControl(2, TWKButtonStyle::Chalk, QSize(200, 30));
    resized->resize(200, height);
    // The cells were made before this height was set, and grab() makes the control draw, which is
    // when they take the new size and font.
    resized->grab();
    for (int index = 0; index < 2; ++index) {
        QCOMPARE(resized->cellAt(index)->controlSize(), size);
        QCOMPARE(resized->cellAt(index)->titleFont().pixelSize(), fontPixels);
    }
}

void TestTWKSegmentedControl::endsByStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("rounded");
    for (int style : {1000, 1001, 1002})
        QTest::addRow("%d: plates", style) << style << false;
    QTest::newRow("1003: rounded") << 1003 << true;
}

void TestTWKSegmentedControl::endsByStyle()
{
    QFETCH(int, style);
    QFETCH(bool, rounded);
    // 20 high: the ends are 18 high; plates have radius 9, the rounded ends radius ceil(18 / 6) = 3.
    auto control = makeControl(3, style, QSize(300, 20));
    const QPainterPath first = control->cellAt(0)->outlinePath(control->cellFrame(0));
    const QPainterPath last = control->cellAt(2)->outlinePath(control->cellFrame(2));
    // The sampled points tell the two radii apart. With the corner at (1, 1), radius 9 puts the
    // arc's centre at (10, 10), and (2, 2) is about 11.3 away, outside. Radius 3 puts it at (4,
    // 4), about 2.8 away, inside.
    QCOMPARE(first.contains(QPointF(2, 2)), rounded);
    QVERIFY(!first.contains(QPointF(1.5, 1.5)) || !rounded);
    QCOMPARE(last.contains(QPointF(297, 2)), rounded);
    QVERIFY(first.contains(QPointF(10, 10)) && last.contains(QPointF(290, 10)));
    // A radius of 3 and not more: 1 point in from the corner diagonal is inside.
    if (rounded) {
        // These two points bracket the arc of radius 3 around (4, 4): (1.8, 1.8) is about 3.1 from
        // the centre and (2.2, 2.2) about 2.5. A slightly larger or smaller radius would move one
        // of them across.
        QVERIFY(!first.contains(QPointF(1.8, 1.8)));
        QVERIFY(first.contains(QPointF(2.2, 2.2)));
    }
    const QImage grab = control->grab().toImage();
    // Repeats the corner test on the painted result, since an outline path could be right while
    // the drawing fills outside it.
    QCOMPARE(grab.pixelColor(2, 2) != QColor(Qt::magenta), rounded);
    QCOMPARE(grab.pixelColor(297, 2) != QColor(Qt::magenta), rounded);
}

void TestTWKSegmentedControl::shadowBandGoesToTheSegmentsThatHaveOne_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("endsHaveBand");
    for (int style : {1000, 1001, 1002})
        QTest::addRow("%d", style) << style << false;
    QTest::newRow("1003") << 1003 << true;
}

void TestTWKSegmentedControl::shadowBandGoesToTheSegmentsThatHaveOne()
{
    QFETCH(int, style);
    QFETCH(bool, endsHaveBand);
    const QSize size(300, 22);
    // Three controls differ only in the shadow flag: never set, set once the cells exist, and set
    // before there are any. The last one shows that the control remembers the flag and hands it to
    // cells made later; its drawing must equal the second's exactly.
    auto plain = makeControl(3, style, size);
    auto after = makeControl(3, style, size);
    after->setDrawsShadowInSunkenCells(true);
    auto before = makeControl(0, style, size);
    before->setDrawsShadowInSunkenCells(true);
    before->setSegmentCount(3);
    QVERIFY(before->cellAt(2)->drawsShadow());

    const QImage plainGrab = plain->grab().toImage();
    const QImage afterGrab = after->grab().toImage();
    QCOMPARE(before->grab().toImage(), afterGrab);
    for (int index = 0; index < 3; ++index) {
        const QRectF frame = plain->cellFrame(index);
        // The middle segment has a band in every style tried, the ends only in style 1003.
        // Comparing each frame with the plain drawing also proves that ends without a band stay
        // pixel for pixel the same.
        const bool hasBand = index == 1 || endsHaveBand;
        QCOMPARE(regionOf(afterGrab, frame) != regionOf(plainGrab, frame), hasBand);
    }
    // The band is dark at the top: the metal gradient the other way round from the faces.
    const QColor top = afterGrab.pixelColor(150, 0);
    // x = 150 is the centre of the middle segment, and rows 0 and 21 are the first and last of the
    // 22.
    const QColor bottom = afterGrab.pixelColor(150, 21);
    QVERIFY2(top.lightness() < bottom.lightness(), qPrintable(top.name() + bottom.name()));
}

void TestTWKSegmentedControl::titleOpacityByState_data()
{
    QTest::addColumn<bool>("detached");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<qreal>("alpha");
    QTest::newRow("selected") << false << true << 1.0;
    QTest::newRow("not selected") << false << false << 0.8;
    // Being detached outranks being selected: both detached rows expect 0.5, whatever the state.
    QTest::newRow("detached, selected") << true << true << 0.5;
    QTest::newRow("detached") << true << false << 0.5;
}

void TestTWKSegmentedControl::titleOpacityByState()
{
    QFETCH(bool, detached);
    QFETCH(bool, selected);
    QFETCH(qreal, alpha);
    TWKSegmentCell cell(QSizeF(10, 22), TWKButtonStyle::Chalk);
    cell.setDetached(detached);
    cell.setState(selected);
    // rgb() always carries 0xff in its alpha byte, so the mask leaves only red, green and blue to
    // compare with black. The alpha is compared with a tolerance because QColor stores it rounded.
    QCOMPARE(cell.titleColor().rgb() & 0xffffff, QRgb(0));
    QVERIFY(std::abs(cell.titleColor().alphaF() - alpha) < 0.01);
}

void TestTWKSegmentedControl::unknownStyleIsOutlinedAndTitledButNotFilled()
{
    // 7 is outside the styles from 1000 to 1003 used in the other tests, so the cells have no fill
    // to choose, yet they must still draw their outline and title.
    auto control = makeControl(3, 7, QSize(300, 22));
    control->setLabels({QStringLiteral("WWW"), QStringLiteral("WWW"), QStringLiteral("WWW")});
    const QImage grab = control->grab().toImage();
    QCOMPARE(grab.pixelColor(110, 5), QColor(Qt::magenta));  // inside the middle segment
    QVERIFY(grab.pixelColor(110, 1) != QColor(Qt::magenta)); // its outline
    // Counts title pixels in the middle segment, leaving out the outline's rows at the top and
    // bottom. The unfilled magenta has lightness 127 and does not count, while an unselected
    // title, black at 0.8 over it, comes to about 25 and does.
    int darkPixels = 0;
    for (int x = 120; x < 180; ++x)
        for (int y = 2; y < 20; ++y)
            darkPixels += grab.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    QVERIFY(darkPixels > 10); // the title
}

void TestTWKSegmentedControl::texturedWindowGivesDarkerOutlines()
{
    QWidget plainWindow;
    QWidget texturedWindow;
    // The mark is set on the window, not on the control, so the control has to look it up through
    // its window when it draws. Both controls are children and are deleted by the windows on the
    // stack.
    PlWindowStyle::setTexturedBackground(&texturedWindow, true);
    auto* plain = new TWKSegmentedControl(3, TWKButtonStyle::Chalk, &plainWindow);
    auto* textured = new TWKSegmentedControl(3, TWKButtonStyle::Chalk, &texturedWindow);
    plain->resize(300, 22);
    textured->resize(300, 22);
    const QColor plainLine = plain->grab().toImage().pixelColor(150, 1);
    const QColor texturedLine = textured->grab().toImage().pixelColor(150, 1);
    QVERIFY2(texturedLine.lightness() < plainLine.lightness(),
             qPrintable(texturedLine.name() + plainLine.name()));
}

void TestTWKSegmentedControl::clickSelectsAndReports()
{
    auto control = makeControl(3, TWKButtonStyle::SunkenAqua, QSize(300, 22));
    control->show();
    QSignalSpy picks(control.get(), &TWKSegmentedControl::segmentSelected);

    // x = 250 falls in segment 2, which spans 200 to 300. A press only highlights the cell; the
    // selection and the signal wait for the release.
    QTest::mousePress(control.get(), Qt::LeftButton, {}, QPoint(250, 10));
    QVERIFY(control->cellAt(2)->isHighlighted());
    QCOMPARE(control->selectedSegment(), 0);
    QTest::mouseRelease(control.get(), Qt::LeftButton, {}, QPoint(250, 10));
    QVERIFY(!control->cellAt(2)->isHighlighted());
    QCOMPARE(control->selectedSegment(), 2);
    QCOMPARE(picks.count(), 1);
    QCOMPARE(picks.first().first().toInt(), 2);
    // Selection is exclusive, so picking segment 2 must also clear the state of segment 0, which
    // was selected at the start.
    QVERIFY(control->cellAt(2)->state() && !control->cellAt(0)->state() && !control->cellAt(1)->state());

    // Released over another segment: nothing picked.
    QTest::mousePress(control.get(), Qt::LeftButton, {}, QPoint(150, 10));
    // The press was in segment 1 and the release is in segment 0, and neither may become selected.
    QTest::mouseRelease(control.get(), Qt::LeftButton, {}, QPoint(40, 10));
    QCOMPARE(control->selectedSegment(), 2);
    QCOMPARE(picks.count(), 1);

    // Chosen by the program: no signal; an index outside the cells is ignored.
    control->selectSegmentAtIndex(1);
    // 3 is one past the last segment. Neither bad index may clear or clamp the selection, so it
    // stays at 1.
    control->selectSegmentAtIndex(3);
    control->selectSegmentAtIndex(-1);
    QCOMPARE(control->selectedSegment(), 1);
    QCOMPARE(picks.count(), 1);
}

void TestTWKSegmentedControl::imagesAndToolTipsPerSegment()
{
    auto control = makeControl(3, TWKButtonStyle::Chalk, QSize(300, 22));
    QImage image(10, 8, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    control->setImage(image, 1);
    control->setToolTip(QStringLiteral("Calendar"), 1);
    QCOMPARE(control->cellAt(1)->image(), image);
    QCOMPARE(control->toolTipForSegment(1), QStringLiteral("Calendar"));

    // Centred at its own size, at 0.7 opacity over the face.
    const QImage grab = control->grab().toImage();
    const QColor centre = grab.pixelColor(150, 11);
    // At 0.7 opacity, red is 0.3 of the face's red and blue is about 178 plus 0.3 of the face's
    // blue. A face of 240 gives red 72 and blue 250. Full opacity would give red 0, which the
    // lower limit of 30 rules out.
    QVERIFY(centre.blue() > 200 && centre.red() < 100 && centre.red() > 30);
    // The image is 10 wide and centred on 150, so it covers 145 to 154, and 144 is the first
    // column beside it. Scaling the image up to the cell would cover this pixel.
    QVERIFY(grab.pixelColor(144, 11).red() > 150); // the face beside it

    control->show();
    QVERIFY(QTest::qWaitForWindowExposed(control.get()));
    // A help event carries both the local position, which decides the segment, and the global one,
    // where the tip is placed. It is sent directly, so no hover delay has to pass.
    QHelpEvent help(QEvent::ToolTip, QPoint(150, 10), control->mapToGlobal(QPoint(150, 10)));
    QApplication::sendEvent(control.get(), &help);
    QCOMPARE(QToolTip::text(), QStringLiteral("Calendar"));
}

void TestTWKSegmentedControl::controlDelegateIsNotOwned()
{
    TWKSegmentedControl control(2);
    auto delegate = std::make_unique<QObject>();
    control.setControlDelegate(delegate.get());
    QCOMPARE(control.controlDelegate(), delegate.get());
    // Destroying the delegate has to clear the control's pointer by itself. If the control owned
    // the delegate, the object would be deleted twice.
    delegate.reset();
    QCOMPARE(control.controlDelegate(), nullptr);
    control.setIsDetachable(true);
    QVERIFY(control.isDetachable());
}

void TestTWKSegmentedControl::aScreenReaderNamesEachSegment_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("name");
    // The rows fix the order in which a name is found: the accessible name set for the segment,
    // then its label, then its tool tip.
    QTest::newRow("its label") << "Day"
                               << "Show the day"
                               << ""
                               << "Day";
    QTest::newRow("an image-only segment's tool tip") << ""
                                                      << "Show the day"
                                                      << ""
                                                      << "Show the day";
    QTest::newRow("the name set for it") << ""
                                         << "Show the day"
                                         << "Day view"
                                         << "Day view";
    QTest::newRow("the name set for it before its label") << "Day"
                                                          << ""
                                                          << "Day view"
                                                          << "Day view";
}

void TestTWKSegmentedControl::aScreenReaderNamesEachSegment()
{
    QFETCH(QString, label);
    QFETCH(QString, toolTip);
    QFETCH(QString, accessibleName);
    QFETCH(QString, name);
    auto control = makeControl(3, TWKButtonStyle::Chalk, QSize(300, 22));
    // Only the presence of an image matters here, so its pixels are left unset.
    control->setImage(QImage(8, 8, QImage::Format_ARGB32), 1);
    control->setLabel(label, 1);
    control->setToolTip(toolTip, 1);
    // Skipped for an empty column, so those rows test a segment whose name was never set, not one
    // set to an empty string.
    if (!accessibleName.isEmpty())
        control->setSegmentAccessibleName(1, accessibleName);
    control->setLabel(QStringLiteral("Other"), 0);
    control->setLabel(QStringLiteral("Third"), 2);
    control->selectSegmentAtIndex(1);

    // Qt's accessibility cache owns the interfaces, so neither this one nor the children are
    // deleted here.
    QAccessibleInterface* segments = QAccessible::queryAccessibleInterface(control.get());
    QCOMPARE(segments->childCount(), 3);
    const QStringList names = {QStringLiteral("Other"), name, QStringLiteral("Third")};
    for (int index = 0; index < 3; ++index) {
        QAccessibleInterface* segment = segments->child(index);
        QCOMPARE(segment->role(), QAccessible::RadioButton);
        QCOMPARE(segment->text(QAccessible::Name), names.at(index));
        QCOMPARE(segment->state().checked, index == 1);
        // The rectangle is in screen coordinates, so only its width, 300 / 3, is compared.
        QCOMPARE(segment->rect().width(), 100);
        QCOMPARE(segments->indexOfChild(segment), index);
    }
}

void TestTWKSegmentedControl::pressingASegmentThroughItsActionOrTheArrowsActsAsAClick()
{
    auto control = makeControl(3, TWKButtonStyle::Chalk, QSize(300, 22));
    control->setLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    control->show();
    QSignalSpy picks(control.get(), &TWKSegmentedControl::segmentSelected);
    QAccessibleInterface* segments = QAccessible::queryAccessibleInterface(control.get());
    // A disabled control does nothing for a screen reader either.
    const int before = control->selectedSegment();
    control->setEnabled(false);
    segments->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Gives a queued press the chance to run while the control is still disabled. Without this, it
    // could run after the control is enabled again and select segment 2 before the second press is
    // tested.
    QCoreApplication::processEvents();
    QCOMPARE(control->selectedSegment(), before);
    control->setEnabled(true);
    segments->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(control->selectedSegment(), 2);
    QVERIFY(segments->child(2)->state().checked && !segments->child(0)->state().checked);

    // Tab reaches the control (a click does not give it the focus); the arrows press the
    // neighbours, and stop at the ends.
    QVERIFY(control->focusPolicy() == Qt::TabFocus);
    // Key presses reach the control through keyboard focus, which it can hold only while its
    // window is active.
    control->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(control.get()));
    control->setFocus(Qt::TabFocusReason);
    // Starting at segment 2, Right finds no neighbour, the next two Lefts go to 1 and 0, and the
    // last two stay at 0 without wrapping round.
    QTest::keyClick(control.get(), Qt::Key_Right);
    QTest::keyClick(control.get(), Qt::Key_Left);
    QTest::keyClick(control.get(), Qt::Key_Left);
    QTest::keyClick(control.get(), Qt::Key_Left);
    QTest::keyClick(control.get(), Qt::Key_Left);
    QCOMPARE(control->selectedSegment(), 0);
    QList<int> picked;
    for (const QList<QVariant>& pick : std::as_const(picks))
        picked.append(pick.first().toInt());
    // The first 2 comes from the accessibility press. The press on the disabled control and the
    // arrows at the ends must not report anything, or extra entries would appear here.
    QCOMPARE(picked, (QList<int>{2, 1, 0}));
    // The segment reported as focused follows the selection, so a screen reader announces the one
    // the arrows reached.
    QCOMPARE(segments->focusChild(), segments->child(0));
}

void TestTWKSegmentedControl::aScreenReaderPressDoesNothingBehindAModalWindow_data()
{
    QTest::addColumn<QString>("modal");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("another window's application-modal run") << "application" << false;
    QTest::newRow("a sheet on its window") << "sheet" << false;
    QTest::newRow("inside the modal window itself") << "inside" << true;
    QTest::newRow("a window of its own that is not modal") << "plain" << true;
}

// A screen reader's press waits for the event loop, which an alert's nested run also turns: by
// then a modal window may block the control, and the press does nothing there, as a click does.
void TestTWKSegmentedControl::aScreenReaderPressDoesNothingBehindAModalWindow()
{
    QFETCH(QString, modal);
    QFETCH(bool, pressed);
    // Declared before the dialog so that it is destroyed after it: a child on the stack must be
    // gone before its parent deletes its children.
    QWidget window;
    window.resize(320, 60);
    // The application-modal dialog has no parent, to show that it blocks an unrelated window. The
    // others belong to the window, which is what window modality needs to block it.
    QDialog dialog(modal == QLatin1String("application") ? nullptr : &window);
    // Both "application" and "inside" end up application-modal; they differ in whether the control
    // sits outside or inside the dialog.
    dialog.setWindowModality(modal == QLatin1String("plain")   ? Qt::NonModal
                             : modal == QLatin1String("sheet") ? Qt::WindowModal
                                                               : Qt::ApplicationModal);
    auto* control =
        new TWKSegmentedControl(modal == QLatin1String("inside") ? static_cast<QWidget*>(&dialog) : &window);
    control->setSegmentCount(3);
    control->setGeometry(10, 10, 300, 22);
    control->setLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    control->selectSegmentAtIndex(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* segments = QAccessible::queryAccessibleInterface(control);
    // Queued before the dialog is shown, so whether the control is blocked has to be decided when
    // the press runs, not when it is asked for.
    segments->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    dialog.show(); // up by the time the press is taken from the event loop
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Read straight after the wait, which has to have turned the event loop and handled the press.
    // A blocked press leaves the starting selection of 0.
    QCOMPARE(control->selectedSegment(), pressed ? 2 : 0);

    dialog.hide();
    segments->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // With the dialog gone, the control in the window is free again and the new press selects 1;
    // the macro keeps turning the event loop until it does. In the "inside" row the control is
    // hidden along with its dialog, and the 2 from the first press is expected to stand.
    QTRY_COMPARE(control->selectedSegment(), modal == QLatin1String("inside") ? (pressed ? 2 : 0) : 1);
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it for its slots to be known.
PENLOFT_TEST_MAIN(TestTWKSegmentedControl)
#include "tst_twksegmentedcontrol.moc"
