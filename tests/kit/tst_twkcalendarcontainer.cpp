/*
 * Checks how a container stacks calendars of consecutive months in a scroll area above a bar of
 * three buttons, and how picked days, month steps and a target's answers travel through that
 * stack. Input enters through the container's methods or through simulated mouse, key and
 * accessibility actions; the effect is read back from the calendars, from top to bottom, and from
 * a target object that records its calls. Expected months are derived from today's date, so the
 * helpers and the container have to agree on what the current month is. Tests that depend on the
 * screen, on focus or on scroll ranges wait for the window first, and results that arrive through
 * the event loop are polled.
 */
#include "PenloftTest.h"
#include "TWKButtonStyle.h"
#include "TWKCalendarContainer.h"
#include "TWKGradientButton.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace {

// A target that answers what a test tells it to and records what it is told.
class RecordingTarget : public QObject, public TWKCalendarContainerTarget
{
public:
    // The starting answers let a click select and keep Delete from clearing a day; a test flips
    // one of them to see the other outcome.
    bool selectAnswer = true;
    bool deleteAnswer = false;
    QList<QDate> markedDays;
    // Holds the calendar passed with each notice, in order of arrival, so tests can check both who
    // reported a pick and how often.
    QList<TWKCalendarView*> told;
    // Grows by one with each question, repeated dates included, so tests can count how many days
    // one rendering asked about.
    QList<QDate> markQuestions;
    QMap<QDate, QString> descriptions;

    QString calendarViewAccessibleDescriptionOfDate(TWKCalendarView*, const QDate& date) override
    {
        // A day without an entry yields a null string, which is how the accessibility test
        // recognises the days that were given no description.
        return descriptions.value(date);
    }

    void calendarSelectedDate(TWKCalendarView* calendar) override { told.append(calendar); }
    bool calendarViewShouldSelectDate(TWKCalendarView*, const QDate&) override { return selectAnswer; }
    bool calendarViewShouldDeleteDate(TWKCalendarView*, const QDate&) override { return deleteAnswer; }
    bool calendarViewShouldMarkDate(TWKCalendarView*, const QDate& date, const QRectF&, QImage&) override
    {
        markQuestions.append(date);
        return markedDays.contains(date);
    }
};

// A target that only wants to hear of picked days.
class ListeningTarget : public TWKCalendarContainerTarget
{
public:
    // The questions are not overridden here, so a container with this target has to fall back on
    // the interface's own answers.
    QList<TWKCalendarView*> told;
    void calendarSelectedDate(TWKCalendarView* calendar) override { told.append(calendar); }
};

// Returns the first day of the month, the same form in which visibleMonth() reports a month, so
// the two can be compared directly.
QDate thisMonth()
{
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1);
}

// A container whose scroll area is `content` big (the button bar adds 18 points of height).
std::unique_ptr<TWKCalendarContainer> shownContainer(const QSize& content, bool flexible = true)
{
    auto container = std::make_unique<TWKCalendarContainer>();
    // The width mode is set before the resize and the show, so the stack is built with the wanted
    // calendar size from the start. Exposure is not awaited here; a test that needs the window on
    // the screen does that itself.
    container->setUsesFlexibleWidthCalendars(flexible);
    container->resize(content.width(), content.height() + TWKCalendarContainer::buttonBarHeight);
    container->show();
    return container;
}

// Months in the order of calendarViews(), which is top to bottom, so the earliest month comes
// first.
QList<QDate> visibleMonths(const TWKCalendarContainer& container)
{
    QList<QDate> months;
    for (const TWKCalendarView* calendar : container.calendarViews())
        months.append(calendar->visibleMonth());
    return months;
}

// Counts down so that the result ascends and ends with `last`: for March and a count of 3 the
// offsets -2, -1 and 0 give January, February, March.
QList<QDate> consecutiveMonthsEndingAt(const QDate& last, int count)
{
    QList<QDate> months;
    for (int index = count - 1; index >= 0; --index)
        months.append(last.addMonths(-index));
    return months;
}

// The day held by each calendar, whether or not the month it shows contains that day. A null date
// stands for a calendar that holds none.
QList<QDate> selectedDays(const TWKCalendarContainer& container)
{
    QList<QDate> days;
    for (const TWKCalendarView* calendar : container.calendarViews())
        days.append(calendar->selectedDay());
    return days;
}

// The point of `day` in `calendar` (other months hidden, selection by day).
QPoint pointOfDay(const TWKCalendarView& calendar, const QDate& day)
{
    // Qt numbers Monday 1 to Sunday 7, so % 7 puts Sunday in column 0. In a month that begins on a
    // Wednesday, day 12 gets index 3 + 11 = 14, which is column 0 of row 2. This relies on
    // visibleMonth() being the first of the month.
    const int index = calendar.visibleMonth().dayOfWeek() % 7 + day.day() - 1;
    const QRectF body = calendar.gridBodyRect();
    // The added half aims at the middle of the cell, so rounding to whole pixels cannot push a
    // click into a neighbouring day.
    return QPointF(body.x() + (index % 7 + 0.5) * calendar.columnWidth(),
                   body.y() + (index / 7 + 0.5) * calendar.rowHeight())
        .toPoint();
}

// How far the top edge of the latest calendar lies above the lower edge of the viewport. Calendars
// join and leave at the top of the stack, so this distance, unlike the scroll value, can stay the
// same when the stack changes.
int distanceOfLastCalendarFromTheBottom(const TWKCalendarContainer& container)
{
    const QScrollArea* scroll = container.scrollView();
    const int top = container.calendarViews().last()->geometry().top() - scroll->verticalScrollBar()->value();
    return scroll->viewport()->height() - top;
}

} // namespace

// Each slot builds its own container, so no selection, scroll position or target carries over. Qt
// Test pairs a slot with the one of the same name plus _data and runs it once per row; renaming
// one of a pair without the other separates them from their rows.
class TestTWKCalendarContainer : public QObject
{
    Q_OBJECT

private slots:
    void stackFillsTheHeight_data();
    void stackFillsTheHeight();
    void calendarsAreAsWideAsTheViewport();
    void resizeWithinTheSlackKeepsTheCalendars();
    void stackStartsAtTheBottomAndKeepsWhatIsShown();
    void newCalendarsStartWithTheContainersDate();
    void selectDate_data();
    void selectDate();
    void selectDateInAnEmptyStackOnlyStores();
    void backAndForwardChangeNoSelection();
    void thisMonthShowsAndScrollsToTheCurrentMonth();
    void clickSelectsInOneCalendarAndTellsTheTarget();
    void questionsArePassedToTheTarget();
    void redrawReachesEveryCalendar();
    void targetWithoutTheQuestionsGetsTheDefaults();
    void buttonsSitInThirdsOfTheBar();
    void buttonGlyphsPointTheWayTheyGo();
    void bezelInsetsEverything();
    void calendarRemovedWhileHandlingItsClick();
    void aScreenReaderNamesTheStepsAndHearsTheTargetOnEachDay();
};

void TestTWKCalendarContainer::stackFillsTheHeight_data()
{
    QTest::addColumn<bool>("flexible");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<int>("count");
    // The size of a single calendar. The stack's height is this height times the count, as in 2 x
    // 151 = 302 for the row that is 279 wide.
    QTest::addColumn<QSize>("calendarSize");

    // Three calendars (570) cover 382 points, then the earliest goes again: 570 > 382 + 140.
    QTest::newRow("flexible, 382 high") << true << QSize(250, 382) << 2 << QSize(250, 190);
    // One point of width separates this row from the next and changes the size from 197 x 151 to
    // 280 x 190, so the pair pins the exact width at which a fixed calendar grows.
    QTest::newRow("fixed, 279 wide") << false << QSize(279, 302) << 2 << QSize(197, 151);
    QTest::newRow("fixed, 280 wide") << false << QSize(280, 380) << 2 << QSize(280, 190);
    QTest::newRow("fixed, 169 wide") << false << QSize(169, 286) << 2 << QSize(169, 143);
    QTest::newRow("fixed, 140 wide") << false << QSize(140, 224) << 2 << QSize(127, 112);
}

void TestTWKCalendarContainer::stackFillsTheHeight()
{
    QFETCH(bool, flexible);
    QFETCH(QSize, content);
    QFETCH(int, count);
    QFETCH(QSize, calendarSize);
    // The static size calculation is checked first, so a wrong size shows up here and not as a
    // puzzling count or geometry further down.
    QCOMPARE(TWKCalendarContainer::calendarSizeForFrameWidth(content.width(), flexible), calendarSize);
    auto container = shownContainer(content, flexible);
    // Without a bezel the scroll area begins at the corner and gets the whole height that
    // shownContainer() was asked for, the button bar being extra.
    QCOMPARE(container->scrollView()->geometry(), QRect(QPoint(0, 0), content));
    const QList<TWKCalendarView*> calendars = container->calendarViews();
    QCOMPARE(calendars.size(), count);
    QCOMPARE(container->boxView()->size(), QSize(content.width(), count * calendarSize.height()));
    // Integer division drops an odd point: 140 - 127 = 13 gives x = 6. A container that rounded
    // the other way would fail the geometry check.
    const int x = (content.width() - calendarSize.width()) / 2; // centred
    for (int index = 0; index < count; ++index) {
        const TWKCalendarView* calendar = calendars.at(index);
        QCOMPARE(calendar->geometry(), QRect(QPoint(x, index * calendarSize.height()), calendarSize));
        QVERIFY(!calendar->showsDaysForOtherMonths());
        // The container stands between its calendars and the outside target: it is their target
        // and passes questions and notices on.
        QCOMPARE(calendar->target(), container.get());
    }
    // Consecutive months, the latest (this month) at the bottom.
    QCOMPARE(visibleMonths(*container), consecutiveMonthsEndingAt(thisMonth(), count));
}

void TestTWKCalendarContainer::calendarsAreAsWideAsTheViewport()
{
    // 300 high: two calendars (380) need the scroller, which takes its width from the content.
    auto container = shownContainer(QSize(250, 300));
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    QCOMPARE(container->calendarViews().size(), 2);
    // The scroll bar can appear after the first layout, so its visibility is polled before the
    // viewport is measured; measured too early, the width could still be the full 250.
    QTRY_VERIFY(container->scrollView()->verticalScrollBar()->isVisible());
    const int viewportWidth = container->scrollView()->viewport()->width();
    // Guards the loop below: if the scroll bar took no room, calendars of the full content width
    // would pass unnoticed.
    QVERIFY(viewportWidth < 250);
    for (const TWKCalendarView* calendar : container->calendarViews())
        QCOMPARE(calendar->width(), viewportWidth);
}

void TestTWKCalendarContainer::resizeWithinTheSlackKeepsTheCalendars()
{
    auto container = shownContainer(QSize(250, 380));
    const QList<TWKCalendarView*> before = container->calendarViews();
    QCOMPARE(before.size(), 2);
    // These pointers turn null when the calendar is deleted, which lets the test tell a deleted
    // calendar from one that has merely left the list.
    const QPointer<TWKCalendarView> earliest = before.first();
    const QPointer<TWKCalendarView> latest = before.last();

    // 380 points of calendars stay for any height from 241 to 380.
    for (int height : {241, 300, 380}) {
        container->resize(250, height + TWKCalendarContainer::buttonBarHeight);
        // Compares pointers, not months, so calendars that were torn down and rebuilt with the
        // same months would fail here.
        QCOMPARE(container->calendarViews(), before);
    }
    // One point less and the earliest month goes.
    container->resize(250, 239 + TWKCalendarContainer::buttonBarHeight);
    // At 239 the slack is exceeded, since 380 > 239 + 140 = 379. The deletion is polled because it
    // need not have happened when resize() returns.
    QTRY_VERIFY(!earliest);
    QCOMPARE(container->calendarViews(), QList<TWKCalendarView*>{latest});
    // Growing adds earlier months at the top.
    container->resize(250, 450 + TWKCalendarContainer::buttonBarHeight);
    // One calendar of 190 is left, and 450 points take three: two cover only 380, while three make
    // 570, still within 450 + 140 = 590, so none is dropped again.
    QCOMPARE(container->calendarViews().size(), 3);
    // The latest calendar is the same object throughout, so a selection it holds outlives both
    // shrinking and growing.
    QCOMPARE(container->calendarViews().last(), latest.data());
    QCOMPARE(visibleMonths(*container), consecutiveMonthsEndingAt(thisMonth(), 3));
}

void TestTWKCalendarContainer::stackStartsAtTheBottomAndKeepsWhatIsShown()
{
    auto container = shownContainer(QSize(250, 300));
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    QScrollBar* scroller = container->scrollView()->verticalScrollBar();
    // Two calendars of 190 in a viewport of 300 leave 380 - 300 = 80 points to scroll, and the bar
    // starts at its far end, where the latest month is.
    QCOMPARE(scroller->maximum(), 80);
    QCOMPARE(scroller->value(), 80);

    scroller->setValue(30);
    // With the value at 30 the last calendar's top is at 190 - 30 = 160 in the viewport, so the
    // distance is 300 - 160 = 140.
    const int distance = distanceOfLastCalendarFromTheBottom(*container);
    container->resize(250, 450 + TWKCalendarContainer::buttonBarHeight); // a calendar joins at the top
    QCOMPARE(container->calendarViews().size(), 3);
    QCOMPARE(scroller->maximum(), 120);
    QCOMPARE(distanceOfLastCalendarFromTheBottom(*container), distance);
    // The new calendar moves the last one's top to 380, and keeping 140 points below that top in a
    // viewport of 450 needs a value of 380 - (450 - 140) = 70.
    QCOMPARE(scroller->value(), 70);
}

void TestTWKCalendarContainer::newCalendarsStartWithTheContainersDate()
{
    auto plain = shownContainer(QSize(250, 380));
    QCOMPARE(selectedDays(*plain), (QList<QDate>{QDate(), QDate()}));

    // A day chosen before the first layout, in another year: its month is the latest shown.
    auto dated = std::make_unique<TWKCalendarContainer>();
    // Going back 13 months lands in an earlier year whatever the current month is, so code that
    // compared only month numbers would be caught.
    const QDate month = thisMonth().addMonths(-13);
    const QDate day = month.addDays(3);
    dated->setSelectedDate(day);
    dated->resize(250, 380 + TWKCalendarContainer::buttonBarHeight);
    dated->show();
    QCOMPARE(visibleMonths(*dated), consecutiveMonthsEndingAt(month, 2));
    // Both new calendars take over the container's date, though only the last one shows its month.
    // selectDate() differs from this: it leaves the day in a single calendar.
    QCOMPARE(selectedDays(*dated), (QList<QDate>{day, day}));
}

void TestTWKCalendarContainer::selectDate_data()
{
    // Counts from the month the first calendar shows after the setup has stepped back, not from
    // the current month.
    QTest::addColumn<int>("monthsAfterTheFirst"); // where the date lies; -1000: no date
    // An index into the stack from the top; -1 means that no calendar may hold a day and that the
    // target must not be told.
    QTest::addColumn<int>("holder");              // the calendar that then holds it
    QTest::addColumn<bool>("monthsMove");

    // Three calendars: months 0, 1 and 2 after the first shown.
    QTest::newRow("in the first month") << 0 << 0 << false;
    QTest::newRow("in the last month") << 2 << 2 << false;
    // Month 4 becomes the last shown, so the stack goes from months 0 to 2 to months 2 to 4. The
    // middle calendar then shows month 3, which is where the setup left its old selection.
    QTest::newRow("two months past the last") << 4 << 2 << true;
    QTest::newRow("a year before the first") << -12 << 2 << true;
    QTest::newRow("no date") << -1000 << -1 << false;
}

void TestTWKCalendarContainer::selectDate()
{
    QFETCH(int, monthsAfterTheFirst);
    QFETCH(int, holder);
    QFETCH(bool, monthsMove);
    // At 500 points three calendars make 570, which leaves 70 points to scroll, so the position 10
    // set below is within range.
    auto container = shownContainer(QSize(250, 500));
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    RecordingTarget target;
    container->setTarget(&target);
    const QList<TWKCalendarView*> calendars = container->calendarViews();
    QCOMPARE(calendars.size(), 3);
    // A day selected in the middle calendar; two months back, that calendar holds it out of
    // sight, and a stack moved two months on brings its month back.
    container->selectDate(calendars.at(1)->visibleMonth().addDays(9));
    container->backOneMonth();
    container->backOneMonth();
    // The selection made during setup was reported as well; clearing the list leaves only what the
    // tested call reports.
    target.told.clear();
    container->scrollView()->verticalScrollBar()->setValue(10);
    const QDate first = calendars.first()->visibleMonth();

    // Adding 14 days to the first of a month gives the 15th, which exists in every month, so no
    // row depends on a month's length.
    const QDate date =
        monthsAfterTheFirst == -1000 ? QDate() : first.addMonths(monthsAfterTheFirst).addDays(14);
    container->selectDate(date);

    const QList<QDate> expectedMonths =
        monthsMove ? consecutiveMonthsEndingAt(QDate(date.year(), date.month(), 1), 3)
                   : consecutiveMonthsEndingAt(first.addMonths(2), 3);
    QCOMPARE(visibleMonths(*container), expectedMonths);
    // Exactly one day looks selected in the whole stack.
    QList<QDate> expectedDays{QDate(), QDate(), QDate()};
    if (holder >= 0)
        expectedDays[holder] = date;
    QCOMPARE(selectedDays(*container), expectedDays);
    QCOMPARE(container->selectedDate(), date);
    if (holder >= 0)
        QCOMPARE(target.told, QList<TWKCalendarView*>{calendars.at(holder)});
    else
        QVERIFY(target.told.isEmpty());
    // The same calendar objects must remain: moving the stack changes the months they show and
    // neither replaces them nor scrolls.
    QCOMPARE(container->calendarViews(), calendars);
    QCOMPARE(container->scrollView()->verticalScrollBar()->value(), 10);
}

void TestTWKCalendarContainer::selectDateInAnEmptyStackOnlyStores()
{
    TWKCalendarContainer container; // never laid out
    ListeningTarget target;
    container.setTarget(&target);
    QVERIFY(container.calendarViews().isEmpty());
    // With no calendar to hold the day, the container still keeps the date, but there is no
    // calendar to name in a notice, so the target hears nothing.
    container.selectDate(QDate(2015, 4, 8));
    QCOMPARE(container.selectedDate(), QDate(2015, 4, 8));
    QVERIFY(target.told.isEmpty());
    // The steps have to cope with an empty list, and they must not create calendars before there
    // has been a layout.
    container.backOneMonth();
    container.goToThisMonth();
    container.forwardOneMonth();
    QVERIFY(container.calendarViews().isEmpty());
}

void TestTWKCalendarContainer::backAndForwardChangeNoSelection()
{
    auto container = shownContainer(QSize(250, 380));
    const QDate day = thisMonth().addDays(4);
    container->selectDate(day);
    // The held days are compared by position later, so a day that wandered to another calendar
    // would be noticed even if the container's date stayed the same.
    const QList<QDate> days = selectedDays(*container);
    container->backOneMonth();
    QCOMPARE(visibleMonths(*container), consecutiveMonthsEndingAt(thisMonth().addMonths(-1), 2));
    // From one month back, two presses lead to one month ahead and one press up returns to the
    // start, so the buttons are checked in both directions against backOneMonth().
    QTest::mouseClick(container->downButton(), Qt::LeftButton);
    QTest::mouseClick(container->downButton(), Qt::LeftButton);
    QCOMPARE(visibleMonths(*container), consecutiveMonthsEndingAt(thisMonth().addMonths(1), 2));
    QTest::mouseClick(container->upButton(), Qt::LeftButton);
    QCOMPARE(visibleMonths(*container), consecutiveMonthsEndingAt(thisMonth(), 2));
    QCOMPARE(selectedDays(*container), days);
    QCOMPARE(container->selectedDate(), day);
}

void TestTWKCalendarContainer::thisMonthShowsAndScrollsToTheCurrentMonth()
{
    auto container = shownContainer(QSize(250, 300));
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    for (int step = 0; step < 5; ++step)
        container->backOneMonth();
    QScrollBar* scroller = container->scrollView()->verticalScrollBar();
    // Moves away from the bottom first; otherwise the check that the button scrolls to the current
    // month could pass without any scrolling.
    scroller->setValue(0);
    QTest::mouseClick(container->thisMonthButton(), Qt::LeftButton);
    QCOMPARE(visibleMonths(*container), consecutiveMonthsEndingAt(thisMonth(), 2));
    QCOMPARE(scroller->value(), scroller->maximum());
    // The button only navigates: showing the current month must not select today.
    QCOMPARE(container->selectedDate(), QDate());
}

void TestTWKCalendarContainer::clickSelectsInOneCalendarAndTellsTheTarget()
{
    auto container = shownContainer(QSize(250, 380));
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    RecordingTarget target;
    container->setTarget(&target);
    TWKCalendarView* earlier = container->calendarViews().first();
    TWKCalendarView* later = container->calendarViews().last();
    const QDate laterDay = later->visibleMonth().addDays(2);
    container->selectDate(laterDay);
    // selectDate() tells the target too, so the list is emptied to count only the notices caused
    // by clicks.
    target.told.clear();

    const QDate earlierDay = earlier->visibleMonth().addDays(11);
    QTest::mouseClick(earlier, Qt::LeftButton, {}, pointOfDay(*earlier, earlierDay));
    QCOMPARE(container->selectedDate(), earlierDay);
    // The day was held by the later calendar before the click; the container has to clear it
    // there, or two days would look selected.
    QCOMPARE(selectedDays(*container), (QList<QDate>{earlierDay, QDate()}));
    QCOMPARE(target.told, QList<TWKCalendarView*>{earlier});

    // A refused day is not selected and nobody is told.
    target.selectAnswer = false;
    QTest::mouseClick(later, Qt::LeftButton, {}, pointOfDay(*later, laterDay));
    QCOMPARE(container->selectedDate(), earlierDay);
    QCOMPARE(later->selectedDay(), QDate());
    // Still the one notice from the accepted click: the refusal comes before both the selection
    // and the notice.
    QCOMPARE(target.told.size(), 1);
}

void TestTWKCalendarContainer::questionsArePassedToTheTarget()
{
    auto container = shownContainer(QSize(250, 380));
    RecordingTarget target;
    container->setTarget(&target);
    TWKCalendarView* calendar = container->calendarViews().last();
    // These flags are what the calendar learns from its own target, the container. Deletion is not
    // among them, yet the target's answer to it still decides what the Delete key does below.
    QCOMPARE(calendar->targetQuestions(),
             TWKCalendarViewDelegate::ShouldSelectDate | TWKCalendarViewDelegate::ShouldMarkDate);

    // Marking: every shown day of every calendar is asked about.
    target.markedDays = {calendar->visibleMonth().addDays(1)};
    // Renders this one calendar at once, without the event loop, so the count that follows equals
    // the days of a single month. It has to be read before the direct call further down, which
    // records one more question.
    calendar->grab();
    QCOMPARE(target.markQuestions.size(), calendar->visibleMonth().daysInMonth());
    QImage accessory;
    QVERIFY(container->calendarViewShouldMarkDate(calendar, target.markedDays.first(), QRectF(), accessory));

    // Delete: a yes clears the calendar's day but not the container's date.
    const QDate day = calendar->visibleMonth().addDays(5);
    container->selectDate(day);
    // The key goes straight to the calendar widget, so no focus is needed. With deleteAnswer still
    // false the day has to stay.
    QTest::keyClick(calendar, Qt::Key_Delete);
    QCOMPARE(calendar->selectedDay(), day);
    target.deleteAnswer = true;
    QTest::keyClick(calendar, Qt::Key_Delete);
    QCOMPARE(calendar->selectedDay(), QDate());
    // After a deletion the two deliberately disagree: the calendar holds no day while the
    // container keeps its date.
    QCOMPARE(container->selectedDate(), day);
}

// What the target marks changes (tags shown, an entry tagged): one redraw of the container must
// draw every month again, not only the container around the scroll area.
void TestTWKCalendarContainer::redrawReachesEveryCalendar()
{
    // Two calendars of 190 fill 380 points exactly, so every cell compared below is in view
    // without scrolling.
    auto container = shownContainer(QSize(250, 380));
    RecordingTarget target;
    container->setTarget(&target);
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    const QList<TWKCalendarView*> calendars = container->calendarViews();
    QVERIFY(calendars.size() >= 2);
    // What is on the screen, not a fresh rendering.
    const auto shown = [&] { return container->screen()->grabWindow(container->winId()).toImage(); };
    // Waits until the first painting has asked its questions; a picture taken before that could
    // differ for reasons other than the marks.
    QTRY_VERIFY(!target.markQuestions.isEmpty());
    QCoreApplication::processEvents();
    const QImage before = shown();

    // Forgets the questions of the first painting, so any found after redrawCalendars() were asked
    // by a new one.
    target.markQuestions.clear();
    for (const TWKCalendarView* calendar : calendars)
        target.markedDays.append(calendar->visibleMonth().addDays(9));
    container->redrawCalendars();
    for (const TWKCalendarView* calendar : calendars)
        QTRY_VERIFY(target.markQuestions.contains(calendar->visibleMonth().addDays(9)));
    // The question is asked while a calendar paints; processing the events that are left lets the
    // result reach the window before it is grabbed.
    QCoreApplication::processEvents();
    const QImage after = shown();
    for (TWKCalendarView* calendar : calendars) {
        const QDate day = calendar->visibleMonth().addDays(9);
        // The grabbed picture has the container's origin, so the day's point is mapped from its
        // calendar through the scroll area to the container.
        const QPoint centre = calendar->mapTo(container.get(), pointOfDay(*calendar, day));
        const int width = qRound(calendar->columnWidth());
        const int height = qRound(calendar->rowHeight());
        const QRect cell(centre - QPoint(width / 2, height / 2), QSize(width, height));
        bool changed = false;
        // One differing pixel in the day's cell is enough, which keeps the test independent of how
        // a mark is drawn; both loops stop at the first one.
        for (int y = cell.top(); y <= cell.bottom() && !changed; ++y)
            for (int x = cell.left(); x <= cell.right() && !changed; ++x)
                changed = before.pixel(x, y) != after.pixel(x, y);
        QVERIFY2(changed, qPrintable(day.toString(Qt::ISODate)));
    }
}

void TestTWKCalendarContainer::targetWithoutTheQuestionsGetsTheDefaults()
{
    auto container = shownContainer(QSize(250, 380));
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    TWKCalendarView* calendar = container->calendarViews().last();
    const QDate day = calendar->visibleMonth().addDays(6);
    QImage accessory;

    for (bool withTarget : {false, true}) {
        ListeningTarget target;
        container->setTarget(withTarget ? &target : nullptr);
        // Clears the day selected in the previous round, so the click has to select it anew.
        // Passing no date tells nobody, so the single notice expected below comes from the click.
        container->selectDate(QDate());
        QTest::mouseClick(calendar, Qt::LeftButton, {}, pointOfDay(*calendar, day));
        QCOMPARE(container->selectedDate(), day); // selections are allowed
        QCOMPARE(target.told.size(), withTarget ? 1 : 0);
        QVERIFY(!container->calendarViewShouldMarkDate(calendar, day, QRectF(), accessory)); // nothing marked
        QTest::keyClick(calendar, Qt::Key_Backspace);
        QCOMPARE(calendar->selectedDay(), day); // deletion refused
    }
    container->setTarget(nullptr);
}

void TestTWKCalendarContainer::buttonsSitInThirdsOfTheBar()
{
    auto container = shownContainer(QSize(300, 380));
    // The bar lies directly below the 380 points of content, and 300 / 3 gives each button 100
    // points.
    QCOMPARE(container->upButton()->geometry(), QRect(0, 380, 100, 18));
    QCOMPARE(container->thisMonthButton()->geometry(), QRect(100, 380, 100, 18));
    QCOMPARE(container->downButton()->geometry(), QRect(200, 380, 100, 18));

    QCOMPARE(container->buttonStyle(), int(TWKButtonStyle::Chalk));
    container->setButtonStyle(TWKButtonStyle::SunkenAqua);
    // The style is set once on the container and has to reach each of the three buttons.
    for (TWKGradientButton* button :
         {container->upButton(), container->thisMonthButton(), container->downButton()})
        QCOMPARE(button->buttonStyle(), int(TWKButtonStyle::SunkenAqua));
}

void TestTWKCalendarContainer::buttonGlyphsPointTheWayTheyGo()
{
    // Back goes to the earlier months above: its triangle points up; forward points down.
    const QImage back = TWKCalendarContainer::imageForButtonWithArrowDirection(0, QSize(18, 18));
    const QImage forward = TWKCalendarContainer::imageForButtonWithArrowDirection(1, QSize(18, 18));
    const QImage thisMonthGlyph = TWKCalendarContainer::imageForButtonWithArrowDirection(3, QSize(18, 18));
    // The threshold accepts nearly opaque pixels, so smoothed edges do not decide the result.
    const auto filled = [](const QImage& image, int x, int y) {
        return image.pixelColor(x, y).alpha() > 200;
    };
    // Filled near both sides at y = 12 but empty at x = 6 for y = 6: the shape narrows upwards.
    // The next check is its mirror image, with y replaced by 17 - y, so 12 becomes 5 and 6 becomes
    // 11.
    QVERIFY(filled(back, 6, 12) && filled(back, 11, 12) && !filled(back, 6, 6));
    QVERIFY(filled(forward, 6, 5) && filled(forward, 11, 5) && !filled(forward, 6, 11));
    QVERIFY(filled(thisMonthGlyph, 9, 9) && !filled(thisMonthGlyph, 1, 1));
    QCOMPARE(back.pixelColor(9, 11).red(), 128);
    auto container = shownContainer(QSize(250, 380));
    QCOMPARE(container->upButton()->image(), back);
    QCOMPARE(container->downButton()->image(), forward);
}

void TestTWKCalendarContainer::bezelInsetsEverything()
{
    auto container = shownContainer(QSize(300, 380));
    container->setDrawsBezel(true);
    QVERIFY(container->drawsBezel());
    // The bezel takes 2 points on each side: 300 - 4 = 296 wide, and 398 - 4 - 18 = 376 high once
    // the button bar is taken off too.
    QCOMPARE(container->scrollView()->geometry(), QRect(2, 2, 296, 398 - 4 - 18));
    QCOMPARE(container->upButton()->geometry().top(), 398 - 2 - 18);
    QCOMPARE(container->upButton()->geometry().left(), 2);
    // QRect::right() is the last column inside, so 2 + 296 - 1 = 297. Since 296 does not divide by
    // three, only the outer edges of the bar are checked.
    QCOMPARE(container->downButton()->geometry().right(), 297);
    const QImage grab = container->grab().toImage();
    // Column 1 lies inside the 2-point border, left of the scroll area, so this pixel is painted
    // by the container itself.
    QCOMPARE(grab.pixelColor(1, 200), QColor(Qt::white));
}

void TestTWKCalendarContainer::calendarRemovedWhileHandlingItsClick()
{
    // A target that makes the pane smaller when told of a pick, so that the calendar that was
    // clicked leaves the stack while its click is still being handled.
    class ShrinkingTarget : public TWKCalendarContainerTarget
    {
    public:
        TWKCalendarContainer* container = nullptr;
        void calendarSelectedDate(TWKCalendarView*) override
        {
            // At 239 points the earliest calendar no longer fits the slack (380 > 239 + 140), and
            // that is the one being clicked.
            container->resize(250, 239 + TWKCalendarContainer::buttonBarHeight);
        }
    };
    auto container = shownContainer(QSize(250, 380));
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    ShrinkingTarget target;
    target.container = container.get();
    container->setTarget(&target);
    const QPointer<TWKCalendarView> earliest = container->calendarViews().first();
    const QDate day = earliest->visibleMonth().addDays(3);
    // The notice runs inside the calendar's own mouse handling. If the resize deleted the calendar
    // on the spot, control would return into a destroyed object, so it must leave the list now and
    // be deleted later.
    QTest::mouseClick(earliest, Qt::LeftButton, {}, pointOfDay(*earliest, day));
    QCOMPARE(container->selectedDate(), day);
    QCOMPARE(container->calendarViews().size(), 1);
    // The stack is already down to one calendar here, while the deletion itself may still wait for
    // the event loop.
    QTRY_VERIFY(!earliest);
    // The target was declared after the container and is therefore destroyed first, so the
    // container is made to let go of it.
    container->setTarget(nullptr);
}

void TestTWKCalendarContainer::aScreenReaderNamesTheStepsAndHearsTheTargetOnEachDay()
{
    auto container = shownContainer(QSize(180, 400));
    auto* text = new QLineEdit(container.get());
    text->show();
    container->activateWindow();
    // Focus is only reported in an active window, so setFocus() and the later check of the focus
    // widget depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(container.get()));
    text->setFocus();
    RecordingTarget target;
    target.descriptions.insert(thisMonth(), QStringLiteral("has entry"));
    container->setTarget(&target);

    const QList<TWKGradientButton*> buttons = {container->upButton(), container->thisMonthButton(),
                                               container->downButton()};
    QStringList names;
    for (TWKGradientButton* button : buttons) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(node->role(), QAccessible::PushButton);
        names.append(node->text(QAccessible::Name));
        // The buttons can be reached with Tab, while the click further down has to leave the focus
        // in the text field; both rules must hold together.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("back one month"), QStringLiteral("this month"),
                                 QStringLiteral("forward one month")}));

    // The press goes back a month; a click on a step leaves the focus in the text.
    const QList<QDate> before = visibleMonths(*container);
    QAccessible::queryAccessibleInterface(container->upButton())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(visibleMonths(*container).first(), before.first().addMonths(-1));
    QTest::mouseClick(container->downButton(), Qt::LeftButton);
    // The press went back and the click went forward, so the stack is where it began and the last
    // calendar shows the current month again, the one with the described day.
    QCOMPARE(visibleMonths(*container), before);
    QCOMPARE(QApplication::focusWidget(), text);

    // A day's description comes from the container's target.
    TWKCalendarView* last = container->calendarViews().last();
    QAccessibleInterface* calendar = QAccessible::queryAccessibleInterface(last);
    QStringList descriptions;
    for (int index = 0; index < calendar->childCount(); ++index)
        if (!calendar->child(index)->object())
            descriptions.append(calendar->child(index)->text(QAccessible::Description));
    QCOMPARE(descriptions.size(), thisMonth().daysInMonth());
    QCOMPARE(descriptions.first(), QStringLiteral("has entry"));
    // The first of the month carries the inserted text and the remaining days get the null string
    // from the target, so a description must not spill over to other days.
    QCOMPARE(descriptions.count(QString()), thisMonth().daysInMonth() - 1);
}

// The test class is declared in a .cpp, so the code moc generates for its Q_OBJECT has to be
// included here, after the class definition.
PENLOFT_TEST_MAIN(TestTWKCalendarContainer)
#include "tst_twkcalendarcontainer.moc"
