/*
 * Drives a month calendar with three navigation buttons in its title band and checks button
 * layout, month stepping, drawn pixels, loading from a description and accessibility. Most tests
 * begin with the same shown calendar at April 2015, so expected months can be written as fixed
 * dates. Clicks go to the real button widgets and the result is read back from the calendar, which
 * tests the connection between the two as well. The pixel tests compare rendered images with grey
 * levels within a small tolerance.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlWindowDescriptionLoader.h"
#include "TWKBottomLeftGeometry.h"
#include "TWKButtonCalendarView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QSignalSpy>

#include <memory>

namespace {

// The size and the dates are fixed because tests compare against them: 190 x 140, April 2015, with
// the 8th selected. Selecting a day in the visible month keeps that month in place. The caller
// owns the view.
std::unique_ptr<TWKButtonCalendarView> shownButtonCalendar()
{
    auto view = std::make_unique<TWKButtonCalendarView>();
    view->resize(190, 140);
    view->setVisibleMonth(QDate(2015, 4, 1));
    view->setSelectedDay(QDate(2015, 4, 8));
    view->show();
    return view;
}

// Compares the three colour channels and ignores alpha, so a translucent pixel can match too. The
// grey is a fraction of 255: 1/3 gives 85, 0.5 gives 128 and 2/3 gives 170, each give or take 2.
bool near(const QColor& seen, qreal grey, int tolerance = 2)
{
    const int expected = qRound(grey * 255);
    return std::abs(seen.red() - expected) <= tolerance && std::abs(seen.green() - expected) <= tolerance &&
           std::abs(seen.blue() - expected) <= tolerance;
}

} // namespace

class TestTWKButtonCalendarView : public QObject
{
    Q_OBJECT

private slots:
    void threeButtonsInTheTitleBand();
    void buttonsStepTheMonthAndMiddleShowsToday();
    void retargetedButtonStepsAYear();
    void disablingTheCalendarDisablesItsButtons();
    void buttonPicturesHaveADarkUpperAndALightLowerRim();
    void borderIsGreyLeftAndBottomLightRightAndTop();
    void buildsFromAWindowDescription();
    void aScreenReaderFindsTheButtonsAndTheDays();
};

// Button frames are given from the bottom left while Qt measures from the top left, so y is
// flipped within the band: 26 - 4 - 14 = 8 for each button.
void TestTWKButtonCalendarView::threeButtonsInTheTitleBand()
{
    auto view = shownButtonCalendar();
    const QList<QAbstractButton*> buttons = view->navButtons();
    QCOMPARE(buttons.size(), 3);
    // The frames were laid out from the bottom left of the 26-point band: (4, 4), (18, 4) and
    // (32, 4), each 14 x 14.
    const int band = TWKCalendarView::titleBandHeight;
    const int bottomLeftX[] = {4, 18, 32};
    for (int index = 0; index < 3; ++index) {
        QCOMPARE(buttons.at(index)->parentWidget(), view->monthAndYearView());
        QCOMPARE(buttons.at(index)->geometry(),
                 TWKBottomLeftGeometry::rect(QRectF(bottomLeftX[index], 4, 14, 14), band).toRect());
        // Auto-repeat keeps a button stepping while it is held down.
        QVERIFY(buttons.at(index)->autoRepeat());
    }
    // Stated once in plain Qt coordinates, so that an error in the conversion helper cannot hide
    // in both sides of the comparison above.
    QCOMPARE(buttons.at(0)->geometry(), QRect(4, 8, 14, 14));
    QCOMPARE(view->navButtonAction(0), &TWKCalendarView::previousMonth);
    QCOMPARE(view->navButtonAction(1), &TWKCalendarView::goToToday);
    QCOMPARE(view->navButtonAction(2), &TWKCalendarView::nextMonth);

    // The title sits at the right end of the band; the buttons keep their place on resizing.
    QCOMPARE(view->monthAndYearRect().right(), qreal(view->width()));
    view->resize(260, 160);
    QCOMPARE(view->monthAndYearView()->width(), 260);
    QCOMPARE(buttons.at(2)->geometry(), QRect(32, 8, 14, 14));
    QCOMPARE(view->monthAndYearRect().right(), 260.0);
}

// Stepping moves the visible month and leaves the selected day alone, so the 8th of April stays
// selected while March or May is shown. The today button changes both.
void TestTWKButtonCalendarView::buttonsStepTheMonthAndMiddleShowsToday()
{
    auto view = shownButtonCalendar();
    // Watches that navigation by button never emits action, not even when the today button changes
    // the selected day.
    QSignalSpy actions(view.get(), &TWKCalendarView::action);
    const QList<QAbstractButton*> buttons = view->navButtons();
    QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    QCOMPARE(view->visibleMonth(), QDate(2015, 3, 1));
    QTest::mouseClick(buttons.at(2), Qt::LeftButton);
    QTest::mouseClick(buttons.at(2), Qt::LeftButton);
    QCOMPARE(view->visibleMonth(), QDate(2015, 5, 1));
    QCOMPARE(view->selectedDay(), QDate(2015, 4, 8));

    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    const QDate today = QDate::currentDate();
    QCOMPARE(view->visibleMonth(), QDate(today.year(), today.month(), 1));
    QCOMPARE(view->selectedDay(), today);
    QCOMPARE(actions.count(), 0);
}

// A button's action is a pointer to a calendar method that can be exchanged at run time. The steps
// add up from April 2015: a year back is April 2014, a decade on is April 2024, and a month back
// is March 2024.
void TestTWKButtonCalendarView::retargetedButtonStepsAYear()
{
    auto view = shownButtonCalendar();
    QAbstractButton* previous = view->navButtons().at(0);
    view->setNavButtonAction(0, &TWKCalendarView::previousYear);
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(view->visibleMonth(), QDate(2014, 4, 1));
    view->setNavButtonAction(2, &TWKCalendarView::nextDecade);
    QTest::mouseClick(view->navButtons().at(2), Qt::LeftButton);
    QCOMPARE(view->visibleMonth(), QDate(2024, 4, 1));
    view->setNavButtonAction(0, &TWKCalendarView::previousMonth);
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(view->visibleMonth(), QDate(2024, 3, 1));
    // An index outside the three changes nothing.
    view->setNavButtonAction(3, &TWKCalendarView::nextYear);
    // Reading an index out of range gives a null method pointer, so a caller must check it before
    // calling through it.
    QCOMPARE(view->navButtonAction(3), TWKButtonCalendarView::NavigationAction());
}

// The buttons follow the calendar's enabled state both ways. Clicking in each state shows that the
// month really stays at April while disabled and moves to May afterwards.
void TestTWKButtonCalendarView::disablingTheCalendarDisablesItsButtons()
{
    auto view = shownButtonCalendar();
    view->setEnabled(false);
    for (QAbstractButton* button : view->navButtons())
        QVERIFY(!button->isEnabled());
    QTest::mouseClick(view->navButtons().at(2), Qt::LeftButton);
    QCOMPARE(view->visibleMonth(), QDate(2015, 4, 1));
    view->setEnabled(true);
    for (QAbstractButton* button : view->navButtons())
        QVERIFY(button->isEnabled());
    QTest::mouseClick(view->navButtons().at(2), Qt::LeftButton);
    QCOMPARE(view->visibleMonth(), QDate(2015, 5, 1));
}

// Samples the column x = 7, in the middle of a 14 x 14 picture, from the top rim through the face
// to the bottom rim. Row 2 lies above the glyphs, so it shows the bare face whatever the
// direction.
void TestTWKButtonCalendarView::buttonPicturesHaveADarkUpperAndALightLowerRim()
{
    for (int direction : {0, 2, 3}) {
        const QImage image =
            TWKButtonCalendarView::imageForButtonWithArrowDirection(direction, QSize(14, 14));
        QVERIFY(near(image.pixelColor(7, 0), 1.0 / 3)); // the plate one point higher shows above
        QVERIFY(near(image.pixelColor(7, 2), 0.5));     // the face
        QVERIFY(near(image.pixelColor(7, 13), 1.0));    // the plate one point lower shows below
        // The lower rim is white but translucent. The colour check ignores alpha, so the opacity
        // is tested separately.
        QVERIFY(image.pixelColor(7, 13).alphaF() > 0.3 && image.pixelColor(7, 13).alphaF() < 0.81);
    }
    // The glyphs: a small plate for today, triangles pointing the way their buttons go.
    const QImage today = TWKButtonCalendarView::imageForButtonWithArrowDirection(0, QSize(14, 14));
    QVERIFY(near(today.pixelColor(7, 6), 1.0));
    // The left triangle is tall on its right side: (8, 6) is inside it, while (4, 3), near the tip
    // but above it, still shows the face. The right triangle is checked with the tall side and the
    // tip exchanged.
    const QImage left = TWKButtonCalendarView::imageForButtonWithArrowDirection(2, QSize(14, 14));
    QVERIFY(near(left.pixelColor(8, 6), 1.0));
    QVERIFY(near(left.pixelColor(4, 3), 0.5));
    const QImage right = TWKButtonCalendarView::imageForButtonWithArrowDirection(3, QSize(14, 14));
    QVERIFY(near(right.pixelColor(6, 6), 1.0));
    QVERIFY(near(right.pixelColor(10, 3), 0.5));
}

void TestTWKButtonCalendarView::borderIsGreyLeftAndBottomLightRightAndTop()
{
    auto view = shownButtonCalendar();
    // grab() renders the widget into a pixmap, so the border is read without depending on what
    // covers the window on screen.
    const QImage grab = view->grab().toImage();
    const int w = view->width();
    const int h = view->height();
    QVERIFY(near(grab.pixelColor(0, h / 2), 0.5));
    QVERIFY(near(grab.pixelColor(w / 2, h - 1), 0.5));
    QVERIFY(near(grab.pixelColor(w - 1, h / 2), 2.0 / 3));
    QVERIFY(near(grab.pixelColor(w / 2, 0), 2.0 / 3));
    // Drawn in that order: the top line crosses the left one last.
    QVERIFY(near(grab.pixelColor(0, 0), 2.0 / 3));
    // Right is drawn after bottom, so their shared corner is light as well.
    QVERIFY(near(grab.pixelColor(w - 1, h - 1), 2.0 / 3));
}

// Shows that the loader can create the calendar by class name and that it has its buttons when
// built that way, with nothing logged.
void TestTWKButtonCalendarView::buildsFromAWindowDescription()
{
    PlWindowDescriptionLoader::addSearchFolder(QStringLiteral(PENLOFT_FIXTURES_DIR "/window-descriptions"));
    PlLog::Capture log;
    std::unique_ptr<QWidget> root(PlWindowDescriptionLoader::load(QStringLiteral("TestCalendarControls")));
    QVERIFY(root);
    auto* calendar = PlWindowDescriptionLoader::outlet<TWKButtonCalendarView>(
        root.get(), QStringLiteral("buttonCalendar"));
    QVERIFY(calendar);
    QCOMPARE(calendar->navButtons().size(), 3);
    QVERIFY(log.lines().isEmpty());
}

// The names come in the order of navButtons, and tab focus makes the buttons reachable without a
// mouse.
void TestTWKButtonCalendarView::aScreenReaderFindsTheButtonsAndTheDays()
{
    auto view = shownButtonCalendar();
    QStringList names;
    for (QAbstractButton* button : view->navButtons()) {
        names.append(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name));
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("previous month"), QStringLiteral("today"),
                                 QStringLiteral("next month")}));
    QAccessible::queryAccessibleInterface(view->navButtons().at(2))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Qt presses a plain button as an animated click, which ends on the event loop.
    QTRY_COMPARE(view->visibleMonth(), QDate(2015, 5, 1));

    // Its days are the month calendar's, with the days around the month.
    QAccessibleInterface* calendar = QAccessible::queryAccessibleInterface(view.get());
    // The days are drawn by the calendar and are not widgets, so their accessible nodes have no
    // QObject behind them. That separates them from the buttons, which are children of the same
    // node or deeper.
    QList<QAccessibleInterface*> days;
    for (int index = 0; index < calendar->childCount(); ++index)
        if (!calendar->child(index)->object())
            days.append(calendar->child(index));
    // The press above moved the view to May 2015. The 1st is a Friday and the rows start on
    // Sunday, so the first place shows the 26th of April.
    QCOMPARE(days.size(), int(TWKCalendarView::dayPlaces));
    QCOMPARE(days.first()->text(QAccessible::Name),
             TWKCalendarView::accessibleNameOfDate(QDate(2015, 4, 26)));
    QCOMPARE(days.first()->role(), QAccessible::PushButton);
}

PENLOFT_TEST_MAIN(TestTWKButtonCalendarView)
#include "tst_twkbuttoncalendarview.moc"
