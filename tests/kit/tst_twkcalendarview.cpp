/*
 * Checks a month calendar widget from the outside: it sends clicks, keys and accessibility
 * actions, then compares the widget's state, its signals and the pixels it draws. A recording
 * delegate stands on the other side, giving prepared answers and keeping the dates it was asked
 * about. The helpers share one geometry, a grid of 7 columns and 6 rows numbered 0 to 41 from the
 * top left, so a cell index serves for clicking, for reading colours and for working out dates.
 * The looks are read by grabbing the widget and matching a pixel against the kit images. The
 * calendar reads the list of answered questions when the target is set, so a test that changes
 * that list has to set the target again.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlSystemDateFormats.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWKCalendarView.h"
#include "TWKImageExtensions.h"

#include <QAccessible>
#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

// A target that answers what a test tells it to and records every question.
class RecordingTarget : public QObject, public TWKCalendarViewDelegate
{
public:
    // The three dates of one month notification, kept together so that a test can tell the new
    // month, the old month and the selected day of the same call apart.
    struct MonthChange
    {
        QDate month;
        QDate fromMonth;
        QDate andDay;
    };

    // The questions this target claims to answer. Changing it after setTarget has no effect on the
    // calendar until setTarget is called again. Deletion and the accessible description are asked
    // without a flag here.
    Questions answered;
    // The defaults let a click select and keep a day from being deleted, so a test sets only the
    // answer it wants to differ.
    bool selectAnswer = true;
    bool deleteAnswer = false;
    QList<QDate> markedDays;
    QImage accessoryImage;
    quint32 highlightMask = 0;
    QColor cellTextColor;
    // Days without an entry give an empty description, because QMap::value returns a
    // default-constructed string for a missing key.
    QMap<QDate, QString> descriptions;

    // The questions are recorded in the order they arrive and before the answer is returned, so a
    // refused question is counted as well. Tests compare the whole list to prove that a day was
    // asked about exactly once.
    QList<QDate> selectQuestions;
    QList<QDate> deleteQuestions;
    QList<QDate> displayedDays;
    QList<MonthChange> monthChanges;

    Questions calendarViewAnsweredQuestions() const override { return answered; }
    quint32 calendarViewHighlightMaskForVisibleMonth(TWKCalendarView*, const QDate&) override
    {
        return highlightMask;
    }
    // Records the day of each cell the calendar is about to draw. The list grows with every paint,
    // so a test that counts the cells of one paint clears it first.
    void calendarViewWillDisplayCell(TWKCalendarView*, TWKCalendarDayCell& cell, const QDate& date) override
    {
        displayedDays.append(date);
        if (cellTextColor.isValid())
            cell.textColor = cellTextColor;
    }
    bool calendarViewShouldSelectDate(TWKCalendarView*, const QDate& date) override
    {
        selectQuestions.append(date);
        return selectAnswer;
    }
    void calendarViewDidChangeVisibleMonth(TWKCalendarView*, const QDate& month, const QDate& fromMonth,
                                           const QDate& andDay) override
    {
        monthChanges.append({month, fromMonth, andDay});
    }
    bool calendarViewShouldMarkDate(TWKCalendarView*, const QDate& date, const QRectF&,
                                    QImage& accessory) override
    {
        // The accessory is written only for a marked day. With the default null image the day
        // still gets its mark, just without a picture on top.
        if (!markedDays.contains(date))
            return false;
        accessory = accessoryImage;
        return true;
    }
    bool calendarViewShouldDeleteDate(TWKCalendarView*, const QDate& date) override
    {
        deleteQuestions.append(date);
        return deleteAnswer;
    }
    QString calendarViewAccessibleDescriptionOfDate(TWKCalendarView*, const QDate& date) override
    {
        return descriptions.value(date);
    }
};

// Counts the repaints that reach the calendar.
class CountingCalendar : public TWKCalendarView
{
public:
    // Grows by one for each paint event. A test compares two readings instead of expecting an
    // exact number, since showing the window causes paints of its own.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        // The real painting still has to run, so that the counted widget behaves like the plain
        // calendar.
        TWKCalendarView::paintEvent(event);
    }
};

// 210 divides by 7 without a remainder, so the column edges fall on whole pixels and a probe a few
// pixels inside a cell stays inside it.
constexpr int viewWidth = 210;  // columns of 30
constexpr int viewHeight = 170; // rows of about 22

// Prepares a calendar of known size, month and background, and shows it. A caller may hand in a
// subclass, as the repaint test does; with no view given a plain calendar is made. The caller owns
// the result. In the tests the view is usually declared before the target, so the target is
// destroyed first, which works because the calendar forgets a target that goes away.
std::unique_ptr<TWKCalendarView> shownCalendar(const QDate& month,
                                               std::unique_ptr<TWKCalendarView> view = nullptr)
{
    if (!view)
        view = std::make_unique<TWKCalendarView>();
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::magenta); // the background where a cell draws no image
    view->setPalette(palette);
    view->resize(viewWidth, viewHeight);
    view->setVisibleMonth(month);
    // A new calendar has today selected. Clearing it lets a test compare with a null day to show
    // that a click hit nothing.
    view->setSelectedDay(QDate());
    view->show();
    return view;
}

// Turns a cell index and a fraction of the cell into a widget point. Index 11 is column 11 % 7 = 4
// and row 11 / 7 = 1, so with columns of 30 its middle lies 4.5 * 30 = 135 to the right of the
// grid's left edge. The sizes are read from the view on each call, so points taken before a resize
// no longer fit.
QPoint cellPoint(const TWKCalendarView& view, int index, QPointF fraction = QPointF(0.5, 0.5))
{
    const QRectF body = view.gridBodyRect();
    return QPointF(body.x() + (index % 7 + fraction.x()) * view.columnWidth(),
                   body.y() + (index / 7 + fraction.y()) * view.rowHeight())
        .toPoint();
}

// The accessible part of a shown day; nullptr when the calendar does not expose it.
QAccessibleInterface* accessibleDay(TWKCalendarView& view, const QDate& date)
{
    QAccessibleInterface* calendar = QAccessible::queryAccessibleInterface(&view);
    for (int index = 0; index < calendar->childCount(); ++index) {
        QAccessibleInterface* child = calendar->child(index);
        // Days are parts without a QObject of their own, so children that have one, such as
        // widgets, are passed over before the name is compared. The name holds the full date,
        // which keeps 1 March and 1 April apart when both are in the grid.
        if (!child->object() && child->text(QAccessible::Name) == TWKCalendarView::accessibleNameOfDate(date))
            return child;
    }
    return nullptr;
}

void click(TWKCalendarView& view, const QPoint& point)
{
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, point);
}

// The look of a cell: which of the five images shows at its left middle, away from the number,
// or none.
enum class Look
{
    None,
    Plain,
    Dead,
    Marked,
    Today,
    Selected
};

// Finds the kit image whose colour is nearest to the cell's at one spot near the left edge. The
// distance is the sum of the differences in red, green and blue. A cell that draws no image shows
// the magenta window background there, which is meant to be far from all five images and so gives
// None.
Look lookOfCell(const QImage& grab, const TWKCalendarView& view, int index)
{
    // A tenth of a 30 wide column is 3 pixels, the same inset as the column read from the image
    // below. Both are taken at half height, because the images change from top to bottom.
    const QPoint probe = cellPoint(view, index, QPointF(0.1, 0.5));
    const QColor seen = grab.pixelColor(probe);
    const std::pair<Look, const char*> images[] = {{Look::Plain, "calplaincell"},
                                                   {Look::Dead, "caldeadcell"},
                                                   {Look::Marked, "calentrycell"},
                                                   {Look::Today, "calsunkencell"},
                                                   {Look::Selected, "calselectedcell"}};
    Look best = Look::None;
    // Also the limit for a match: a distance of 40 or more leaves None. On equal distances the
    // image listed first wins, as only a smaller distance replaces it.
    int bestDistance = 40;
    for (const auto& [look, name] : images) {
        const QImage image = TWKImageExtensions::imageNamed(QLatin1String(name));
        const QColor expected = image.pixelColor(3, image.height() / 2);
        const int distance = std::abs(seen.red() - expected.red()) +
                             std::abs(seen.green() - expected.green()) +
                             std::abs(seen.blue() - expected.blue());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = look;
        }
    }
    return best;
}

// True when the middle band of the cell holds something besides its image (a day number): the
// images change only from top to bottom.
bool cellHasText(const QImage& grab, const TWKCalendarView& view, int index)
{
    // The outer 15 percent on each side is left out so that the cell's borders do not count as
    // text. In a column of 30 the scan covers about 21 pixels in the middle.
    const QPoint left = cellPoint(view, index, QPointF(0.15, 0.0));
    const int right = cellPoint(view, index, QPointF(0.85, 0.0)).x();
    const int top = cellPoint(view, index, QPointF(0, 0.3)).y();
    const int bottom = cellPoint(view, index, QPointF(0, 0.7)).y();
    for (int y = top; y <= bottom; ++y) {
        // Each row is compared with its own leftmost pixel, not with one colour for the whole
        // cell, since the image's shade differs from row to row.
        const QColor edge = grab.pixelColor(left.x(), y);
        for (int x = left.x(); x <= right; ++x) {
            const QColor seen = grab.pixelColor(x, y);
            // The limit of 60 on the summed colour difference lets small variations pass and still
            // catches the strokes of a number. One such pixel is enough.
            if (std::abs(seen.red() - edge.red()) + std::abs(seen.green() - edge.green()) +
                    std::abs(seen.blue() - edge.blue()) >
                60)
                return true;
        }
    }
    return false;
}

// Grabs the view once and reads all 42 cells from that picture, so the looks belong to the same
// state. The grab paints the widget, which means that a watching target gets its questions during
// this call.
QList<Look> looksOfAllCells(const TWKCalendarView& view)
{
    // QWidget::grab is not const, though the callers only want to look, hence the cast.
    const QImage grab = const_cast<TWKCalendarView&>(view).grab().toImage();
    QList<Look> looks;
    for (int index = 0; index < 42; ++index)
        looks.append(lookOfCell(grab, view, index));
    return looks;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row that the
// slot of the same name ending in _data provides. Each test builds its own calendar, so none
// relies on an earlier one. Tests that change the default locale or the user defaults put them
// back before they compare.
class TestTWKCalendarView : public QObject
{
    Q_OBJECT

private slots:
    void startsOnTodayWithTheKitImages();
    void gridPlacesTheMonth_data();
    void gridPlacesTheMonth();
    void clicksOnBoundariesHitBySelectionType_data();
    void clicksOnBoundariesHitBySelectionType();
    void clicksOutsideTheMonthDependOnOtherMonthsShown();
    void weekdayHeadingSelectsTheFirstSuchDay();
    void tooSmallAViewHitsNothing();
    void everyColumnFitsTheView_data();
    void everyColumnFitsTheView();
    void selectedLookFollowsTheSelectedDays_data();
    void selectedLookFollowsTheSelectedDays();
    void targetThatWatchesCellsTakesTheLooksOver();
    void highlightMaskRepeatsEveryThirtyTwoCells();
    void markedDaysShowTheMarkAndTheAccessoryImage();
    void refusedSelectionChangesNothing();
    void actionFollowsOnlyASelection();
    void monthWatcherHearsTheOldMonthAndDay();
    void deleteKeyAsksTheTarget();
    void navigationMovesTheMonth_data();
    void navigationMovesTheMonth();
    void goToTodaySelectsTodayWithoutAction();
    void equalSelectedDayRepaintsNothing();
    void unknownSelectionTypeIsRefused();
    void answeredQuestionsAreReadFromTheTarget();
    void titleUsesTheStandaloneMonthName();
    void buildsFromAWindowDescription();
    void aScreenReaderFindsTheShownDays_data();
    void aScreenReaderFindsTheShownDays();
    void aDayIsNamedInTheUsersLongDateFormat();
    void aDayPressedThroughItsActionGoesTheRoadOfAClick_data();
    void aDayPressedThroughItsActionGoesTheRoadOfAClick();
    void theArrowKeysMoveTheKeyboardsDayAndAKeyPressesIt_data();
    void theArrowKeysMoveTheKeyboardsDayAndAKeyPressesIt();
    void theKeyboardsDayStopsAtTheMonthsEdgeAndARefusedPressSelectsNothing();
    void returnOnTheChosenDayPressesTheWindowsDefaultButton();
    void theFocusedCalendarRingsTheKeyboardsDay();
};

void TestTWKCalendarView::startsOnTodayWithTheKitImages()
{
    // The view is neither shown nor changed, so these are the values its constructor sets. The
    // visible month is held as the 1st of the month, whatever day today is.
    const TWKCalendarView view;
    const QDate today = QDate::currentDate();
    QCOMPARE(view.visibleMonth(), QDate(today.year(), today.month(), 1));
    QCOMPARE(view.selectedDay(), today);
    QCOMPARE(view.selectionType(), int(TWKCalViewSelectByDay));
    QVERIFY(view.showsDaysForOtherMonths());
    QCOMPARE(view.dayHighlightMask(), quint32(0));
    QVERIFY(view.navButtons().isEmpty());
    QCOMPARE(view.targetQuestions(), TWKCalendarViewDelegate::Questions());
    // A missing image would make the look comparisons in the other tests meaningless, so their
    // presence is checked here, and a failure names the image.
    for (const char* name :
         {"calentrycell", "calplaincell", "caldeadcell", "calselectedcell", "calsunkencell"})
        QVERIFY2(!TWKImageExtensions::imageNamed(QLatin1String(name)).isNull(), name);
}

void TestTWKCalendarView::gridPlacesTheMonth_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<bool>("showsOtherMonths");
    // The cell holding the last day is the first day's cell plus the length of the month less one.
    // April 2015 starts in cell 3 and has 30 days, so it ends in cell 3 + 29 = 32.
    QTest::addColumn<int>("lastDayCell");

    // 1 February and 1 March 2015 are Sundays; that February has 28 days.
    QTest::newRow("31 days from Sunday") << QDate(2015, 3, 1) << true << 30;
    QTest::newRow("28-day February from Sunday") << QDate(2015, 2, 1) << true << 27;
    QTest::newRow("28-day February, other months hidden") << QDate(2015, 2, 1) << false << 27;
    QTest::newRow("from Wednesday") << QDate(2015, 4, 1) << true << 32;
}

// Checks the 42 cells against the month's first and last cell, then clicks at both edges to show
// that drawing and hit testing agree. The pictures are taken before the clicks, because a
// selection would change the look of a cell.
void TestTWKCalendarView::gridPlacesTheMonth()
{
    QFETCH(QDate, month);
    QFETCH(bool, showsOtherMonths);
    QFETCH(int, lastDayCell);
    auto view = shownCalendar(month);
    view->setShowsDaysForOtherMonths(showsOtherMonths);
    // Qt counts Monday as 1 and Sunday as 7, while the grid starts on Sunday. The remainder turns
    // Sunday into 0 and leaves Wednesday at 3.
    const int firstDayCell = month.dayOfWeek() % 7;
    const QList<Look> looks = looksOfAllCells(*view);
    const QImage grab = view->grab().toImage();
    for (int index = 0; index < 42; ++index) {
        const bool inMonth = index >= firstDayCell && index <= lastDayCell;
        QVERIFY2(looks.at(index) == (inMonth ? Look::Plain : Look::Dead), qPrintable(QString::number(index)));
        // Hidden days of other months keep their dead image but lose the number, so look and text
        // are checked separately.
        QVERIFY2(cellHasText(grab, *view, index) == (inMonth || showsOtherMonths),
                 qPrintable(QString::number(index)));
    }

    // The first cell of the month is the 1st; the cell after the last day is the next month's 1st,
    // which a click reaches only while other months are shown.
    click(*view, cellPoint(*view, firstDayCell));
    QCOMPARE(view->selectedDay(), month);
    click(*view, cellPoint(*view, lastDayCell + 1));
    if (showsOtherMonths) {
        QCOMPARE(view->selectedDay(), month.addMonths(1));
        QCOMPARE(view->visibleMonth(), month.addMonths(1));
    } else {
        QCOMPARE(view->selectedDay(), month);
        QCOMPARE(view->visibleMonth(), month);
    }
}

// A line between two cells counts only in a direction that does not matter to the selection. By
// week the column is irrelevant, so a line between columns hits; by weekday the same holds for a
// line between rows; by day neither does.
void TestTWKCalendarView::clicksOnBoundariesHitBySelectionType_data()
{
    QTest::addColumn<int>("selectionType");
    QTest::addColumn<bool>("rowBoundaryHits");
    QTest::addColumn<bool>("columnBoundaryHits");

    QTest::newRow("by day") << int(TWKCalViewSelectByDay) << false << false;
    QTest::newRow("by week") << int(TWKCalViewSelectByWeek) << false << true;
    QTest::newRow("by weekday") << int(TWKCalViewSelectByWeekday) << true << false;
}

void TestTWKCalendarView::clicksOnBoundariesHitBySelectionType()
{
    QFETCH(int, selectionType);
    QFETCH(bool, rowBoundaryHits);
    QFETCH(bool, columnBoundaryHits);
    const QDate month(2015, 4, 1); // a Wednesday: cell 3
    auto view = shownCalendar(month);
    view->setSelectionType(selectionType);
    const QRectF body = view->gridBodyRect();
    // The click points are built from whole numbers and not with cellPoint, because they have to
    // land exactly on a line; rounding a fraction could move them one pixel into a cell.
    const int columnWidth = int(view->columnWidth());
    const int rowHeight = int(view->rowHeight());
    QVERIFY(columnWidth > 1 && rowHeight > 1);

    // On the line between rows 0 and 1, in the middle of column 4: cell 11 (9 April).
    click(*view, QPoint(int(body.x()) + 4 * columnWidth + columnWidth / 2, int(body.y()) + rowHeight));
    QCOMPARE(view->selectedDay(), rowBoundaryHits ? QDate(2015, 4, 9) : QDate());
    // Cleared again so that the next check for a null day cannot be answered by the previous
    // click.
    view->setSelectedDay(QDate());

    // On the line between columns 4 and 5, in the middle of row 2: cell 19 (17 April).
    click(*view, QPoint(int(body.x()) + 5 * columnWidth, int(body.y()) + 2 * rowHeight + rowHeight / 2));
    QCOMPARE(view->selectedDay(), columnBoundaryHits ? QDate(2015, 4, 17) : QDate());
    view->setSelectedDay(QDate());

    // The top edge of the grid is a row boundary too; one point inside a cell always hits.
    click(*view, QPoint(int(body.x()) + 1, int(body.y()) + 1));
    QCOMPARE(view->selectedDay(), QDate(2015, 3, 29));
}

void TestTWKCalendarView::clicksOutsideTheMonthDependOnOtherMonthsShown()
{
    const QDate month(2015, 4, 1); // cells 3 to 32
    auto view = shownCalendar(month);
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    view->setShowsDaysForOtherMonths(false);
    // Cells 2 and 33 are the direct neighbours of the month, 31 March and 1 May, so a border that
    // is off by one would show here.
    click(*view, cellPoint(*view, 2));
    click(*view, cellPoint(*view, 33));
    QCOMPARE(view->selectedDay(), QDate());
    QCOMPARE(actions.count(), 0);

    view->setShowsDaysForOtherMonths(true);
    click(*view, cellPoint(*view, 2));
    QCOMPARE(view->selectedDay(), QDate(2015, 3, 31));
    QCOMPARE(view->visibleMonth(), QDate(2015, 3, 1));
    QCOMPARE(actions.count(), 1);
    // The click on 31 March turned the calendar to March. April has to be shown again, or cell 41
    // would stand for another day than 9 May.
    view->setVisibleMonth(month);
    click(*view, cellPoint(*view, 41));
    QCOMPARE(view->selectedDay(), QDate(2015, 5, 9));
    QCOMPARE(view->visibleMonth(), QDate(2015, 5, 1));
    QCOMPARE(actions.count(), 2);
}

void TestTWKCalendarView::weekdayHeadingSelectsTheFirstSuchDay()
{
    auto view = shownCalendar(QDate(2015, 4, 1)); // the 1st is a Wednesday
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    const QRectF header = view->gridHeaderRect();
    // The middle of a heading, given its column. Clicking there avoids the lines between columns,
    // which by weekday hit nothing.
    const auto headingPoint = [&](int column) {
        return QPoint(int(header.x() + (column + 0.5) * view->columnWidth()), int(header.center().y()));
    };
    // Column 1 is Monday. The selection type is still by day, so neither a selection nor an action
    // follows.
    click(*view, headingPoint(1));
    QCOMPARE(view->selectedDay(), QDate()); // headings select only by weekday

    view->setSelectionType(TWKCalViewSelectByWeekday);
    // April 2015 starts in column 3, so Monday's cell in the first row is 30 March. The first
    // Monday inside the month is cell 8, which is 6 April.
    click(*view, headingPoint(1));
    QCOMPARE(view->selectedDay(), QDate(2015, 4, 6)); // Monday comes before the 1st: second row
    click(*view, headingPoint(3));
    QCOMPARE(view->selectedDay(), QDate(2015, 4, 1));
    QCOMPARE(view->visibleMonth(), QDate(2015, 4, 1));
    // Two clicks on headings selected a day; the earlier one, by day, adds nothing to the count.
    QCOMPARE(actions.count(), 2);
}

void TestTWKCalendarView::tooSmallAViewHitsNothing()
{
    auto view = shownCalendar(QDate(2015, 4, 1));
    // At a height of 40 the title and the headings leave less than one point for each row.
    view->resize(viewWidth, 40);
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    view->grab(); // draws degenerate cells without harm
    QVERIFY(view->rowHeight() < 1);
    // Walks down the whole rest of the view, at x 45 in the middle of column 1, so that no height
    // below the title can select a day.
    for (int y = TWKCalendarView::titleBandHeight; y < 40; ++y)
        click(*view, QPoint(45, y));
    QCOMPARE(view->selectedDay(), QDate());
    QCOMPARE(actions.count(), 0);
}

void TestTWKCalendarView::everyColumnFitsTheView_data()
{
    QTest::addColumn<int>("width");
    // The sizes the container gives its calendars, and one from sizeToFit.
    for (int width : {280, 197, 169, 148, 141, 127})
        QTest::addRow("%d", width) << width;
    // Width 0 is not a size to set; it tells the test to call sizeToFit instead.
    QTest::newRow("sizeToFit") << 0;
}

void TestTWKCalendarView::everyColumnFitsTheView()
{
    QFETCH(int, width);
    auto view = shownCalendar(QDate(2015, 2, 1));
    if (width > 0)
        view->resize(width, viewHeight);
    else
        view->sizeToFit();
    QVERIFY(7 * view->columnWidth() <= view->width());
    // Whole-point columns may leave up to 6 points unused, the largest remainder of a division by
    // 7. A width of 197 allows columns of 28, which take up 196.
    QVERIFY(7 * view->columnWidth() >= view->width() - 6);
    QVERIFY(view->rowHeight() >= 1);
    // The Saturday column shows its days.
    const QImage grab = view->grab().toImage();
    // February 2015 starts on a Sunday, so cells 6 and 13 are the 7th and 14th. Being in the month
    // they must look plain; a Saturday column cut off at the right edge would not.
    QCOMPARE(lookOfCell(grab, *view, 6), Look::Plain);
    QCOMPARE(lookOfCell(grab, *view, 13), Look::Plain);
}

void TestTWKCalendarView::selectedLookFollowsTheSelectedDays_data()
{
    QTest::addColumn<int>("selectionType");
    QTest::addColumn<bool>("showsOtherMonths");
    QTest::addColumn<QList<int>>("selectedCells");

    // April 2015 from cell 3 (Wednesday 1st); the selected day is Thursday 9 April (cell 11).
    QTest::newRow("day") << int(TWKCalViewSelectByDay) << true << QList<int>{11};
    QTest::newRow("week") << int(TWKCalViewSelectByWeek) << true << QList<int>{7, 8, 9, 10, 11, 12, 13};
    // Every seventh cell from 4 on. Cell 39 is 7 May, so it drops out in the next row, where the
    // days of other months are hidden.
    QTest::newRow("weekday") << int(TWKCalViewSelectByWeekday) << true << QList<int>{4, 11, 18, 25, 32, 39};
    QTest::newRow("weekday, other months hidden")
        << int(TWKCalViewSelectByWeekday) << false << QList<int>{4, 11, 18, 25, 32};
}

// Compares the list of selected days with the drawn cells, so that the two cannot drift apart. The
// selected day itself is set by program; the type decides which days around it belong to the
// selection.
void TestTWKCalendarView::selectedLookFollowsTheSelectedDays()
{
    QFETCH(int, selectionType);
    QFETCH(bool, showsOtherMonths);
    QFETCH(QList<int>, selectedCells);
    auto view = shownCalendar(QDate(2015, 4, 1));
    view->setSelectionType(selectionType);
    view->setShowsDaysForOtherMonths(showsOtherMonths);
    view->setSelectedDay(QDate(2015, 4, 9));

    QList<QDate> expectedDays;
    // Cell 0 is 29 March, so a cell's date is that day plus its index: cell 11 gives 9 April.
    for (int cell : selectedCells)
        expectedDays.append(QDate(2015, 3, 29).addDays(cell));
    QCOMPARE(view->selectedDays(), expectedDays);
    const QList<Look> looks = looksOfAllCells(*view);
    // The comparison runs in both directions: a listed cell must look selected, and a cell not in
    // the list must not.
    for (int index = 0; index < 42; ++index)
        QCOMPARE(looks.at(index) == Look::Selected, selectedCells.contains(index));
}

// A target that watches cells is expected to set their looks itself, so the calendar leaves out
// its own images except the selected one. Even the marked day, 2 April in cell 4, shows no mark
// while the target watches.
void TestTWKCalendarView::targetThatWatchesCellsTakesTheLooksOver()
{
    auto view = shownCalendar(QDate(2015, 4, 1));
    RecordingTarget target;
    target.answered = TWKCalendarViewDelegate::WillDisplayCell | TWKCalendarViewDelegate::ShouldMarkDate;
    target.markedDays = {QDate(2015, 4, 2)};
    view->setTarget(&target);
    view->setSelectedDay(QDate(2015, 4, 9));
    const QList<Look> looks = looksOfAllCells(*view);
    for (int index = 0; index < 42; ++index)
        QCOMPARE(looks.at(index), index == 11 ? Look::Selected : Look::None);
    // One grab paints the calendar once and asks once for each of the 42 cells, in grid order from
    // 29 March.
    QCOMPARE(target.displayedDays.size(), 42);
    QCOMPARE(target.displayedDays.first(), QDate(2015, 3, 29));

    // Hidden days of other months are dead cells and are not shown to the target.
    target.displayedDays.clear();
    view->setShowsDaysForOtherMonths(false);
    view->grab();
    // April has 30 days; the 12 cells around it are not offered to the target.
    QCOMPARE(target.displayedDays.size(), 30);

    // Without the watching answer the calendar draws its own looks again, and marks.
    target.answered = TWKCalendarViewDelegate::ShouldMarkDate;
    view->setTarget(&target);
    QCOMPARE(lookOfCell(view->grab().toImage(), *view, 4), Look::Marked);
}

// The mask has 32 bits for 42 cells, so cell 32 starts again at bit 0. Bit 5 covers cells 5 and
// 37, while bit 31 covers cell 31 alone, because its repeat at 63 lies outside the grid. A
// highlighted cell draws none of the images and so reads as None.
void TestTWKCalendarView::highlightMaskRepeatsEveryThirtyTwoCells()
{
    auto view = shownCalendar(QDate(2015, 4, 1));
    RecordingTarget target;
    target.answered = TWKCalendarViewDelegate::HighlightMaskForVisibleMonth;
    // The shifts are done on unsigned values, since bit 31 would be the sign bit of an int.
    target.highlightMask = (1u << 5) | (1u << 31);
    view->setTarget(&target);
    QCOMPARE(view->dayHighlightMask(), quint32(0)); // asked only when the month changes
    view->updateHighlightMask();
    QCOMPARE(view->dayHighlightMask(), target.highlightMask);
    const QList<Look> looks = looksOfAllCells(*view);
    for (int index = 0; index < 42; ++index) {
        const bool highlighted = index == 5 || index == 31 || index == 37;
        QCOMPARE(looks.at(index) == Look::None, highlighted);
    }

    target.highlightMask = 0;
    // Changing the month asks the target again, so the new answer of 0 replaces the old mask
    // without a call to updateHighlightMask.
    view->nextMonth();
    QCOMPARE(view->dayHighlightMask(), quint32(0));
    view->setTarget(nullptr);
    // A mask set by hand is needed here; after the month change it was already 0, and clearing it
    // would prove nothing.
    view->setDayHighlightMask(1);
    view->updateHighlightMask(); // no target: the mask is cleared
    QCOMPARE(view->dayHighlightMask(), quint32(0));
}

void TestTWKCalendarView::markedDaysShowTheMarkAndTheAccessoryImage()
{
    auto view = shownCalendar(QDate(2015, 4, 1));
    RecordingTarget target;
    target.answered = TWKCalendarViewDelegate::ShouldMarkDate;
    target.markedDays = {QDate(2015, 4, 2), QDate(2015, 4, 9)};
    target.accessoryImage = QImage(10, 4, QImage::Format_ARGB32);
    target.accessoryImage.fill(Qt::green);
    view->setTarget(&target);
    // 9 April is both marked and selected, which puts the two looks in competition for cell 11. 3
    // April in cell 5 is neither and serves as the comparison.
    view->setSelectedDay(QDate(2015, 4, 9));
    const QImage grab = view->grab().toImage();
    QCOMPARE(lookOfCell(grab, *view, 4), Look::Marked);
    QCOMPARE(lookOfCell(grab, *view, 11), Look::Selected); // the selected look wins over the mark
    QCOMPARE(lookOfCell(grab, *view, 5), Look::Plain);

    // The accessory rests on the bottom of the cell, centred, at its own size.
    const QRectF body = view->gridBodyRect();
    // Cell 4 lies in the first row, so its bottom is one row height below the grid's top, and 4.5
    // columns lead to its middle.
    const QPointF bottomCentre(body.x() + 4.5 * view->columnWidth(), body.y() + view->rowHeight());
    // The image is 10 wide and 4 high. Two points above the bottom lies inside it; six points up
    // is above it, and seven points to the left is past its half width of 5.
    QCOMPARE(grab.pixelColor((bottomCentre + QPointF(0, -2)).toPoint()), QColor(Qt::green));
    QVERIFY(grab.pixelColor((bottomCentre + QPointF(0, -6)).toPoint()) != QColor(Qt::green));
    QVERIFY(grab.pixelColor((bottomCentre + QPointF(-7, -2)).toPoint()) != QColor(Qt::green));
}

void TestTWKCalendarView::refusedSelectionChangesNothing()
{
    auto view = shownCalendar(QDate(2015, 4, 1));
    view->setSelectedDay(QDate(2015, 4, 20));
    RecordingTarget target;
    target.answered = TWKCalendarViewDelegate::ShouldSelectDate;
    target.selectAnswer = false;
    view->setTarget(&target);
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    // The clicked day belongs to another month, so a refusal has to hold back three things at
    // once: the selection, the change of month and the action.
    click(*view, cellPoint(*view, 41)); // a day of May
    QCOMPARE(target.selectQuestions, QList<QDate>{QDate(2015, 5, 9)});
    QCOMPARE(view->selectedDay(), QDate(2015, 4, 20));
    QCOMPARE(view->visibleMonth(), QDate(2015, 4, 1));
    QCOMPARE(actions.count(), 0);

    // A target that does not list the question is not asked, and the click selects.
    target.answered = {};
    view->setTarget(&target);
    click(*view, cellPoint(*view, 10));
    // Still the one question from the refused click, which shows that the second click was not put
    // to the target.
    QCOMPARE(target.selectQuestions.size(), 1);
    QCOMPARE(view->selectedDay(), QDate(2015, 4, 8));
    QCOMPARE(actions.count(), 1);
}

// The action signal tells of a selection made by the user. Each step before the first count either
// selects nothing or selects by program, so the count stays at 0 until a left click on a day.
void TestTWKCalendarView::actionFollowsOnlyASelection()
{
    auto view = shownCalendar(QDate(2015, 4, 1));
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    click(*view, QPoint(5, 5));                                              // the title band
    click(*view, QPoint(5, int(view->gridHeaderRect().center().y())));       // a heading, by day
    view->setSelectedDay(QDate(2015, 4, 8));                                 // by program
    view->nextMonth();                                                       // navigation
    QTest::mouseClick(view.get(), Qt::RightButton, {}, cellPoint(*view, 9)); // another button
    QCOMPARE(actions.count(), 0);
    // The view has moved on to May 2015, which starts on a Friday in cell 5. Cells 9 and 10 are
    // therefore the 5th and 6th, inside the month.
    click(*view, cellPoint(*view, 9));
    QCOMPARE(actions.count(), 1);
    QCOMPARE(actions.first().first().value<TWKCalendarView*>(), view.get());

    // Qt discards mouse events for a disabled widget, so the count stays at 1.
    view->setEnabled(false);
    click(*view, cellPoint(*view, 10));
    QCOMPARE(actions.count(), 1);
}

void TestTWKCalendarView::monthWatcherHearsTheOldMonthAndDay()
{
    auto view = shownCalendar(QDate(2015, 3, 1));
    view->setSelectedDay(QDate(2015, 3, 10));
    RecordingTarget target;
    target.answered = TWKCalendarViewDelegate::DidChangeVisibleMonth;
    view->setTarget(&target);
    view->nextMonth();
    QCOMPARE(target.monthChanges.size(), 1);
    QCOMPARE(target.monthChanges.at(0).month, QDate(2015, 4, 1));
    QCOMPARE(target.monthChanges.at(0).fromMonth, QDate(2015, 3, 1));
    // Moving to the next month leaves the selection alone, so the day reported is still 10 March,
    // which is no longer in the visible month.
    QCOMPARE(target.monthChanges.at(0).andDay, QDate(2015, 3, 10));

    // A click on a day of the next month: the old day is the one selected before the click.
    click(*view, cellPoint(*view, 40));
    QCOMPARE(view->selectedDay(), QDate(2015, 5, 8));
    QCOMPARE(target.monthChanges.size(), 2);
    QCOMPARE(target.monthChanges.at(1).month, QDate(2015, 5, 1));
    QCOMPARE(target.monthChanges.at(1).fromMonth, QDate(2015, 4, 1));
    QCOMPARE(target.monthChanges.at(1).andDay, QDate(2015, 3, 10));

    // Showing the month already shown is no change; no day selected gives a null day.
    click(*view, cellPoint(*view, 10));
    view->setSelectedDay(QDate());
    view->previousMonth();
    QCOMPARE(target.monthChanges.size(), 3);
    QCOMPARE(target.monthChanges.at(2).andDay, QDate());
}

// Backspace and Delete ask the target whether the selected day may go. On a yes the calendar
// clears its selection but sends no action; removing any data is up to the target.
void TestTWKCalendarView::deleteKeyAsksTheTarget()
{
    auto view = shownCalendar(QDate(2015, 4, 1));
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    RecordingTarget target; // answers none of the five questions: deletion is always asked
    view->setTarget(&target);

    QTest::keyClick(view.get(), Qt::Key_Backspace);
    // With no day selected the question is still put, with a null date, so a target has to expect
    // one.
    QCOMPARE(target.deleteQuestions, QList<QDate>{QDate()});

    view->setSelectedDay(QDate(2015, 4, 8));
    QTest::keyClick(view.get(), Qt::Key_Delete);
    QCOMPARE(target.deleteQuestions.size(), 2);
    QCOMPARE(target.deleteQuestions.last(), QDate(2015, 4, 8));
    QCOMPARE(view->selectedDay(), QDate(2015, 4, 8));

    target.deleteAnswer = true;
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QCOMPARE(view->selectedDay(), QDate());
    QCOMPARE(actions.count(), 0);

    // Without a target the keys do nothing.
    view->setTarget(nullptr);
    view->setSelectedDay(QDate(2015, 4, 8));
    QTest::keyClick(view.get(), Qt::Key_Delete);
    QCOMPARE(view->selectedDay(), QDate(2015, 4, 8));
}

// The steps are given by name so that the rows stay readable; the test looks up the matching
// method in a map, and a name missing there would throw.
void TestTWKCalendarView::navigationMovesTheMonth_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QDate>("expected");

    // From March 2015.
    QTest::newRow("previous month") << "previousMonth" << QDate(2015, 2, 1);
    QTest::newRow("next month") << "nextMonth" << QDate(2015, 4, 1);
    QTest::newRow("previous year") << "previousYear" << QDate(2014, 3, 1);
    QTest::newRow("next year") << "nextYear" << QDate(2016, 3, 1);
    QTest::newRow("previous decade") << "previousDecade" << QDate(2005, 3, 1);
    QTest::newRow("next decade") << "nextDecade" << QDate(2025, 3, 1);
}

void TestTWKCalendarView::navigationMovesTheMonth()
{
    QFETCH(QString, step);
    QFETCH(QDate, expected);
    TWKCalendarView view;
    // Starting from the 31st shows that the visible month is reduced to its 1st before moving: the
    // next month is 1 April, although April has no 31st.
    view.setVisibleMonth(QDate(2015, 3, 31));
    view.setSelectedDay(QDate(2015, 3, 31));
    const std::map<QString, void (TWKCalendarView::*)()> steps = {
        {QStringLiteral("previousMonth"), &TWKCalendarView::previousMonth},
        {QStringLiteral("nextMonth"), &TWKCalendarView::nextMonth},
        {QStringLiteral("previousYear"), &TWKCalendarView::previousYear},
        {QStringLiteral("nextYear"), &TWKCalendarView::nextYear},
        {QStringLiteral("previousDecade"), &TWKCalendarView::previousDecade},
        {QStringLiteral("nextDecade"), &TWKCalendarView::nextDecade}};
    (view.*steps.at(step))();
    QCOMPARE(view.visibleMonth(), expected);
    // Navigation changes what is shown and never the selected day, here for all six steps.
    QCOMPARE(view.selectedDay(), QDate(2015, 3, 31));
}

// Going to today changes both the month and the selection, but it counts as a selection by program
// and so sends no action.
void TestTWKCalendarView::goToTodaySelectsTodayWithoutAction()
{
    auto view = shownCalendar(QDate(2015, 4, 1));
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    view->goToToday();
    const QDate today = QDate::currentDate();
    QCOMPARE(view->visibleMonth(), QDate(today.year(), today.month(), 1));
    QCOMPARE(view->selectedDay(), today);
    QCOMPARE(actions.count(), 0);
}

void TestTWKCalendarView::equalSelectedDayRepaintsNothing()
{
    auto counting = std::make_unique<CountingCalendar>();
    // The pointer is taken before ownership moves into the returned view, whose type no longer
    // gives access to the counter.
    CountingCalendar* const calendar = counting.get();
    auto view = shownCalendar(QDate(2015, 4, 1), std::move(counting));
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setSelectedDay(QDate(2015, 4, 8));
    QTRY_VERIFY(calendar->paints > 0);
    // The paint from showing the window may already have satisfied the wait above. Running the
    // event loop again lets the repaint for 8 April finish before the count is taken, so it cannot
    // be blamed on the second call.
    QCoreApplication::processEvents();
    const int paints = calendar->paints;
    view->setSelectedDay(QDate(2015, 4, 8));
    QCoreApplication::processEvents();
    QCOMPARE(calendar->paints, paints);
    view->setSelectedDay(QDate());
    // The opposite case: a different day, here none, must repaint. Without it the test would also
    // pass for a calendar that no longer repaints at all.
    QTRY_VERIFY(calendar->paints > paints);
    QCOMPARE(view->selectedDay(), QDate());
}

void TestTWKCalendarView::unknownSelectionTypeIsRefused()
{
    TWKCalendarView view;
    view.setSelectionType(TWKCalViewSelectByWeek);
    // The capture starts after the valid call, so the lines it holds come from the two refused
    // values alone. Each refused value logs one line and leaves the type as it was.
    PlLog::Capture log;
    view.setSelectionType(3);
    view.setSelectionType(-1);
    QCOMPARE(view.selectionType(), int(TWKCalViewSelectByWeek));
    QCOMPARE(log.lines().size(), 2);
    QCOMPARE(log.lines().first(),
             QStringLiteral("Invalid parameter not satisfying: (value == TWKCalViewSelectByDay) || "
                            "(value == TWKCalViewSelectByWeek) || (value == TWKCalViewSelectByWeekday)"));
}

void TestTWKCalendarView::answeredQuestionsAreReadFromTheTarget()
{
    TWKCalendarView view;
    auto target = std::make_unique<RecordingTarget>();
    target->answered =
        TWKCalendarViewDelegate::ShouldSelectDate | TWKCalendarViewDelegate::DidChangeVisibleMonth;
    view.setTarget(target.get());
    QCOMPARE(view.targetQuestions(), target->answered);
    // Read once: a later change of the target's list is not seen until it is set again.
    target->answered = TWKCalendarViewDelegate::WillDisplayCell;
    QVERIFY(!view.targetQuestions().testFlag(TWKCalendarViewDelegate::WillDisplayCell));
    view.setTarget(target.get());
    QCOMPARE(view.targetQuestions(),
             TWKCalendarViewDelegate::Questions(TWKCalendarViewDelegate::WillDisplayCell));
    // A target that goes away is forgotten.
    target.reset();
    QCOMPARE(view.target(), nullptr);
    QCOMPARE(view.targetQuestions(), TWKCalendarViewDelegate::Questions());
    // Changing the month and painting are moments at which a target is asked, so these calls would
    // reach for the destroyed one if the calendar still kept it.
    view.nextMonth();
    view.grab();
}

// Polish writes a month differently on its own and within a date: March is marzec alone but marca
// after a day number. A title of month and year needs the first form, which the last check sets
// apart from the second.
void TestTWKCalendarView::titleUsesTheStandaloneMonthName()
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    TWKCalendarView view;
    view.setVisibleMonth(QDate(2008, 3, 5));
    const QString title = view.monthAndYearTitle();
    // Restored before the comparisons, because a failing QCOMPARE returns from the test at once
    // and would leave Polish as the default for the tests that follow.
    QLocale::setDefault(previous);
    QCOMPARE(title, QLocale(QLocale::Polish).standaloneMonthName(3) + QStringLiteral(" 2008"));
    QVERIFY(title != QLocale(QLocale::Polish).monthName(3) + QStringLiteral(" 2008"));
}

void TestTWKCalendarView::buildsFromAWindowDescription()
{
    PlWindowDescriptionLoader::addSearchFolder(QStringLiteral(PENLOFT_FIXTURES_DIR "/window-descriptions"));
    // Opened before loading, so that a complaint by the loader, for example about a property it
    // cannot set, would show up in the check for an empty log.
    PlLog::Capture log;
    std::unique_ptr<QWidget> root(PlWindowDescriptionLoader::load(QStringLiteral("TestCalendarControls")));
    QVERIFY(root);
    auto* calendar =
        PlWindowDescriptionLoader::outlet<TWKCalendarView>(root.get(), QStringLiteral("calendarView"));
    QVERIFY(calendar);
    QCOMPARE(calendar->size(), QSize(190, 140));
    QCOMPARE(calendar->selectedDay(), QDate::currentDate());
    QVERIFY(log.lines().isEmpty());
}

void TestTWKCalendarView::aScreenReaderFindsTheShownDays_data()
{
    QTest::addColumn<bool>("otherMonthsShown");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("firstDay");
    // March 2024 begins on a Friday.
    QTest::newRow("with the days around the month") << true << 42 << QDate(2024, 2, 25);
    QTest::newRow("the month alone") << false << 31 << QDate(2024, 3, 1);
}

// Walks through the accessible parts in order and checks that each one agrees with its day in
// name, description, selected state and position. Then it clicks the middle of every part's
// rectangle, which ties what a screen reader is told to what the mouse hits.
void TestTWKCalendarView::aScreenReaderFindsTheShownDays()
{
    QFETCH(bool, otherMonthsShown);
    QFETCH(int, days);
    QFETCH(QDate, firstDay);
    auto view = shownCalendar(QDate(2024, 3, 1));
    view->setShowsDaysForOtherMonths(otherMonthsShown);
    view->setSelectedDay(QDate(2024, 3, 13));
    RecordingTarget target;
    // One day has a description and the rest expect an empty one. The target lists no answered
    // questions at this point, so the description has to come without a flag.
    target.descriptions.insert(QDate(2024, 3, 5), QStringLiteral("has entry, tags: Work"));
    view->setTarget(&target);

    QAccessibleInterface* calendar = QAccessible::queryAccessibleInterface(view.get());
    QCOMPARE(calendar->text(QAccessible::Name), view->monthAndYearTitle());
    QList<QAccessibleInterface*> dayParts;
    // Children with an object are not days; leaving them out makes the position in dayParts count
    // days alone. For the same reason indexOfChild is compared below relative to the first day.
    for (int index = 0; index < calendar->childCount(); ++index)
        if (!calendar->child(index)->object())
            dayParts.append(calendar->child(index));
    QCOMPARE(dayParts.size(), days);
    for (int index = 0; index < days; ++index) {
        QAccessibleInterface* day = dayParts.at(index);
        const QDate date = firstDay.addDays(index);
        QCOMPARE(day->role(), QAccessible::PushButton);
        QCOMPARE(day->text(QAccessible::Name), TWKCalendarView::accessibleNameOfDate(date));
        QCOMPARE(day->text(QAccessible::Description), target.descriptions.value(date));
        QCOMPARE(day->state().selected, date == QDate(2024, 3, 13));
        QCOMPARE(day->parent(), calendar);
        QCOMPARE(calendar->indexOfChild(day), calendar->indexOfChild(dayParts.first()) + index);
        // Accessible rectangles are in screen coordinates, which childAt expects as well; the
        // clicks further down have to be mapped back into the view.
        QCOMPARE(calendar->childAt(day->rect().center().x(), day->rect().center().y()), day);
        QCOMPARE(view->placeOfDate(date), view->placeOfDate(firstDay) + index);
    }
    // Where each day is said to be, a click hits that day (the target refuses it, so nothing moves).
    target.answered = TWKCalendarViewDelegate::ShouldSelectDate;
    // Refusing keeps the month still. Otherwise the first click on a day of February would turn
    // the page, and the remaining rectangles would stand for other days.
    target.selectAnswer = false;
    view->setTarget(&target); // the questions answered are read when the target is set
    for (int index = 0; index < days; ++index) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          view->mapFromGlobal(dayParts.at(index)->rect().center()));
        // QList::value gives a null date for an index past the end, so a click that hit nothing
        // shows as a failed comparison and not as an access out of range.
        QCOMPARE(target.selectQuestions.value(index), firstDay.addDays(index));
    }
}

void TestTWKCalendarView::aDayIsNamedInTheUsersLongDateFormat()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QDate day(2024, 3, 5);
    const QString localeName = TWKCalendarView::accessibleNameOfDate(day);
    // Without a format of the user's own the name follows the locale. Only the year and the month
    // name are checked, since the order and the punctuation differ between locales.
    QVERIFY(localeName.contains(QStringLiteral("2024")));
    QVERIFY(localeName.contains(QLocale().monthName(3)));
    defaults.setObject(QStringLiteral("%d.%m.%Y (%A)"), PlSystemDateFormats::dateFormatKey);
    const QString usersName = TWKCalendarView::accessibleNameOfDate(day);
    // Removed before the comparison, so that a failure cannot leave the format behind for other
    // tests.
    defaults.removeObjectForKey(PlSystemDateFormats::dateFormatKey);
    // 5 March 2024 is a Tuesday, day 2 in Qt's count from Monday.
    QCOMPARE(usersName, QStringLiteral("05.03.2024 (%1)").arg(QLocale().dayName(2)));
}

void TestTWKCalendarView::aDayPressedThroughItsActionGoesTheRoadOfAClick_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QDate>("pressed");
    QTest::addColumn<QDate>("selected");
    QTest::addColumn<QDate>("month");
    QTest::newRow("a day of the month")
        << true << QDate(2024, 3, 20) << QDate(2024, 3, 20) << QDate(2024, 3, 1);
    QTest::newRow("a day of the month before")
        << true << QDate(2024, 2, 26) << QDate(2024, 2, 26) << QDate(2024, 2, 1);
    QTest::newRow("refused by the target")
        << false << QDate(2024, 3, 20) << QDate(2024, 3, 13) << QDate(2024, 3, 1);
}

// Pressing a day through its accessibility action must have the same effects as a click: the
// target is asked, then the day is selected, the month follows it and the action is sent. A
// refusal stops everything after the question.
void TestTWKCalendarView::aDayPressedThroughItsActionGoesTheRoadOfAClick()
{
    QFETCH(bool, allowed);
    QFETCH(QDate, pressed);
    QFETCH(QDate, selected);
    QFETCH(QDate, month);
    auto view = shownCalendar(QDate(2024, 3, 1));
    view->setSelectedDay(QDate(2024, 3, 13));
    RecordingTarget target;
    target.answered =
        TWKCalendarViewDelegate::ShouldSelectDate | TWKCalendarViewDelegate::DidChangeVisibleMonth;
    target.selectAnswer = allowed;
    view->setTarget(&target);
    QSignalSpy actions(view.get(), &TWKCalendarView::action);

    QAccessibleInterface* day = accessibleDay(*view, pressed);
    QVERIFY(day);
    day->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(target.selectQuestions, QList<QDate>{pressed});
    QCOMPARE(view->selectedDay(), selected);
    QCOMPARE(view->visibleMonth(), month);
    QCOMPARE(actions.count(), allowed ? 1 : 0);
    // The calendar starts in March 2024, so a change of month is reported only for the row that
    // ends in February.
    QCOMPARE(target.monthChanges.size(), month == QDate(2024, 3, 1) ? 0 : 1);
    // The part's state is read again only while March is still shown, the month in which the part
    // was looked up.
    if (allowed && month == QDate(2024, 3, 1))
        QVERIFY(day->state().selected);
}

void TestTWKCalendarView::theArrowKeysMoveTheKeyboardsDayAndAKeyPressesIt_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("pressKey");
    QTest::addColumn<QDate>("day");
    // All rows start from 13 March: left and right move by one day, up and down by a week of
    // seven. The three press keys are spread over the rows, so each is tried at least once.
    QTest::newRow("left, Space") << int(Qt::Key_Left) << int(Qt::Key_Space) << QDate(2024, 3, 12);
    QTest::newRow("right, Return") << int(Qt::Key_Right) << int(Qt::Key_Return) << QDate(2024, 3, 14);
    QTest::newRow("up, Enter") << int(Qt::Key_Up) << int(Qt::Key_Enter) << QDate(2024, 3, 6);
    QTest::newRow("down, Space") << int(Qt::Key_Down) << int(Qt::Key_Space) << QDate(2024, 3, 20);
}

// An arrow moves the ringed day only: a press may do more than select (the library opens the
// new-entry sheet for an empty day), so only Space or Return presses it, as a click does.
void TestTWKCalendarView::theArrowKeysMoveTheKeyboardsDayAndAKeyPressesIt()
{
    QFETCH(int, key);
    QFETCH(int, pressKey);
    QFETCH(QDate, day);
    auto view = shownCalendar(QDate(2024, 3, 1));
    view->setSelectedDay(QDate(2024, 3, 13));
    RecordingTarget target;
    target.answered = TWKCalendarViewDelegate::ShouldSelectDate;
    view->setTarget(&target);
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    QVERIFY(view->focusPolicy() & Qt::TabFocus);
    view->activateWindow();
    // Keyboard focus takes effect only in the active window, so the test waits for it before
    // setting the focus and asking for the accessible focus child.
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.get(), Qt::Key(key));
    // Before the press nothing may have been asked or selected; only the keyboard's day has moved,
    // and a screen reader is told of that same day as the focus.
    QVERIFY(target.selectQuestions.isEmpty());
    QCOMPARE(view->selectedDay(), QDate(2024, 3, 13));
    QCOMPARE(view->keyboardDay(), day);
    QCOMPARE(QAccessible::queryAccessibleInterface(view.get())->focusChild(), accessibleDay(*view, day));

    QTest::keyClick(view.get(), Qt::Key(pressKey));
    QCOMPARE(target.selectQuestions, QList<QDate>{day});
    QCOMPARE(view->selectedDay(), day);
    QCOMPARE(actions.count(), 1);
}

void TestTWKCalendarView::theKeyboardsDayStopsAtTheMonthsEdgeAndARefusedPressSelectsNothing()
{
    auto view = shownCalendar(QDate(2024, 3, 1));
    view->setShowsDaysForOtherMonths(false);
    view->setSelectedDay(QDate(2024, 3, 29));
    RecordingTarget target;
    target.answered = TWKCalendarViewDelegate::ShouldSelectDate;
    target.selectAnswer = false;
    view->setTarget(&target);
    view->setFocus(Qt::TabFocusReason);
    // Two presses lead from the 29th to the 31st. The third would reach 1 April, which is hidden
    // here, so the keyboard's day stays where it is.
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(view.get(), Qt::Key_Right);
    // April is not in this calendar.
    QCOMPARE(view->keyboardDay(), QDate(2024, 3, 31));
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCOMPARE(target.selectQuestions, QList<QDate>{QDate(2024, 3, 31)});
    QCOMPARE(view->selectedDay(), QDate(2024, 3, 29));
    // The refusal leaves the selection on the 29th and does not pull the keyboard's day back to
    // it, so the two differ from here on.
    QCOMPARE(view->keyboardDay(), QDate(2024, 3, 31));
    QCOMPARE(view->visibleMonth(), QDate(2024, 3, 1));
}

// In a sheet (the new-entry sheet) a click picks the day and Return then creates: Return on the
// chosen day goes to the default button, not to the day again.
void TestTWKCalendarView::returnOnTheChosenDayPressesTheWindowsDefaultButton()
{
    QDialog sheet;
    auto* calendar = new TWKCalendarView(&sheet);
    auto* create = new QPushButton(QStringLiteral("Create"), &sheet);
    // QDialog clicks its default button when a Return reaches it, so the calendar has to let this
    // key pass on to its parent.
    create->setDefault(true);
    connect(create, &QPushButton::clicked, &sheet, &QDialog::accept);
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(calendar);
    layout->addWidget(create);
    calendar->setMinimumSize(viewWidth, viewHeight);
    calendar->setVisibleMonth(QDate(2024, 3, 1));
    calendar->setSelectedDay(QDate(2024, 3, 13));
    RecordingTarget target;
    target.answered = TWKCalendarViewDelegate::ShouldSelectDate;
    calendar->setTarget(&target);
    sheet.show();
    sheet.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    calendar->setFocus(Qt::TabFocusReason);
    QSignalSpy accepted(&sheet, &QDialog::accepted);

    // The key goes to whichever widget holds the focus, as a real key press would. The keyboard's
    // day has not been moved and is still the chosen 13 March.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    // The target would have been asked if the calendar had taken Return as a press of the day.
    QVERIFY(target.selectQuestions.isEmpty());
}

void TestTWKCalendarView::theFocusedCalendarRingsTheKeyboardsDay()
{
    auto view = shownCalendar(QDate(2024, 3, 1));
    view->setSelectedDay(QDate(2024, 3, 13));
    QPalette palette = view->palette();
    // A strong green sets the ring apart from the magenta background and the kit images, so that
    // counting pixels is enough to find it.
    palette.setColor(QPalette::Highlight, Qt::green);
    view->setPalette(palette);
    // Counts the clearly green pixels within one day's cell. The edges are included because
    // QRect::right and bottom name the last pixel inside, and the ring may run along the border.
    const auto greenPixels = [&view](const QDate& day) {
        const QImage image = view->grab().toImage();
        const QRect cell = view->rectOfPlace(view->placeOfDate(day)).toRect();
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += pixel.green() > 150 && pixel.red() < 100 && pixel.blue() < 100;
            }
        return count;
    };
    // Without focus there is no ring, and the count of 0 for the selected day also shows that its
    // own image holds no pixel counted as green.
    QCOMPARE(greenPixels(QDate(2024, 3, 13)), 0);
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->setFocus(Qt::TabFocusReason);
    // A line one pixel wide around a cell of about 30 by 22 would have some 100 pixels, so a limit
    // of 20 leaves room for an inset or softened ring.
    QVERIFY(greenPixels(QDate(2024, 3, 13)) > 20);
    QTest::keyClick(view.get(), Qt::Key_Right);
    // The ring follows the keyboard's day and leaves the old cell completely, although the 13th is
    // still the selected day.
    QCOMPARE(greenPixels(QDate(2024, 3, 13)), 0);
    QVERIFY(greenPixels(QDate(2024, 3, 14)) > 20);
}

PENLOFT_TEST_MAIN(TestTWKCalendarView)
#include "tst_twkcalendarview.moc"
