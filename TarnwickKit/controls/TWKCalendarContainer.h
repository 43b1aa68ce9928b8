#pragma once

#include "PlDelegatePointer.h"
#include "TWKCalendarView.h"

#include <QDate>
#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>

class QScrollArea;
class TWKGradientButton;

// What a calendar container asks and tells its target. The three questions come from the
// container's calendars; the defaults allow every selection, mark no day and refuse deletion.
class TWKCalendarContainerTarget
{
public:
    virtual ~TWKCalendarContainerTarget() = default;

    // A day was picked in `calendar` (its selectedDay()), by a click or by selectDate().
    virtual void calendarSelectedDate(TWKCalendarView* calendar) {}
    virtual bool calendarViewShouldSelectDate(TWKCalendarView* calendar, const QDate& date) { return true; }
    virtual bool calendarViewShouldDeleteDate(TWKCalendarView* calendar, const QDate& date) { return false; }
    // What a screen reader says of a day after its date; empty says nothing.
    virtual QString calendarViewAccessibleDescriptionOfDate(TWKCalendarView* calendar, const QDate& date)
    {
        return {};
    }
    virtual bool calendarViewShouldMarkDate(TWKCalendarView* calendar, const QDate& date, const QRectF& rect,
                                            QImage& accessoryImage)
    {
        return false;
    }
};

// A vertical stack of consecutive month calendars in a scroll area, the earliest month at the
// top, with a bar of three buttons under it: back one month, this month, forward one month. It
// has as many calendars as fill its height and keeps one selected date for the whole stack. Like
// a view measured from the bottom, the scroll area starts at the latest month, and calendars
// added or removed at the top do not move what is shown.
class TWKCalendarContainer : public QWidget, public TWKCalendarViewDelegate
{
    Q_OBJECT

public:
    static constexpr int buttonBarHeight = 18;
    // Calendars are removed only when the stack is taller than the visible height by more than
    // this.
    static constexpr int removalSlack = 140;

    explicit TWKCalendarContainer(QWidget* parent = nullptr);
    ~TWKCalendarContainer() override;

    TWKCalendarContainerTarget* target() const { return m_target.get(); }
    void setTarget(TWKCalendarContainerTarget* target) { m_target = target; }

    // The style of the three buttons (1000-1003).
    int buttonStyle() const;
    void setButtonStyle(int style);
    bool drawsBezel() const { return m_drawsBezel; }
    // Draws a white bezel and insets everything by 2 points; lays out again.
    void setDrawsBezel(bool draws);
    bool usesFlexibleWidthCalendars() const { return m_usesFlexibleWidthCalendars; }
    // Takes effect at the next layout.
    void setUsesFlexibleWidthCalendars(bool uses) { m_usesFlexibleWidthCalendars = uses; }

    // The container's selected date; setting it touches neither the calendars nor the target.
    QDate selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDate& date) { m_selectedDate = date; }
    // Selects `date` in the calendar of its month, showing that month at the bottom of the stack
    // when it is not shown, and tells the target. A null date clears every selection quietly.
    void selectDate(const QDate& date);

    // The calendars, earliest month first.
    QList<TWKCalendarView*> calendarViews() const { return m_calendarViews; }
    // Redraws the container and every calendar in it: the months sit in the scroll area's
    // viewport, which a redraw of the container alone does not reach.
    void redrawCalendars();
    QScrollArea* scrollView() const { return m_calScrollView; }
    QWidget* boxView() const { return m_calBoxView; }
    TWKGradientButton* upButton() const { return m_upButton; }
    TWKGradientButton* thisMonthButton() const { return m_thisMonthButton; }
    TWKGradientButton* downButton() const { return m_downButton; }

    // The size of each calendar for a scroll area content `width` wide.
    static QSize calendarSizeForFrameWidth(int width, bool flexible);
    // The glyph pictures of the buttons: direction 0 a triangle pointing up (back, towards the
    // earlier months above), 1 pointing down (forward), 3 a plate (this month).
    static QImage imageForButtonWithArrowDirection(int direction, const QSize& size);

    // Lays the stack and the buttons out for the current size and redraws.
    void resizeSubviewsWithOldSize(const QSize& oldSize);

    // As the target of its calendars.
    Questions calendarViewAnsweredQuestions() const override;
    bool calendarViewShouldSelectDate(TWKCalendarView* calendar, const QDate& date) override;
    bool calendarViewShouldDeleteDate(TWKCalendarView* calendar, const QDate& date) override;
    bool calendarViewShouldMarkDate(TWKCalendarView* calendar, const QDate& date, const QRectF& rect,
                                    QImage& accessoryImage) override;
    QString calendarViewAccessibleDescriptionOfDate(TWKCalendarView* calendar, const QDate& date) override;

public slots:
    void backOneMonth();
    // Shows the current month in the last calendar and scrolls to it.
    void goToThisMonth();
    void forwardOneMonth();
    // The action of every calendar of the stack.
    void calendarSelectedDate(TWKCalendarView* calendar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stepCalendarsByMonthIncrement(int increment);
    void resetCalendarsRunningBackFromDate(const QDate& date);
    void calculateLayoutInRect(const QRect& frame);
    void addCalendarViewOfSize(const QSize& size);
    TWKGradientButton* createNavButton(int direction, const QString& name,
                                       void (TWKCalendarContainer::*action)());

    QWidget* m_calBoxView = nullptr;
    QScrollArea* m_calScrollView = nullptr;
    QList<TWKCalendarView*> m_calendarViews;
    QDate m_selectedDate;
    PlDelegatePointer<TWKCalendarContainerTarget> m_target;
    TWKGradientButton* m_upButton = nullptr;
    TWKGradientButton* m_downButton = nullptr;
    TWKGradientButton* m_thisMonthButton = nullptr;
    bool m_drawsBezel = false;
    bool m_usesFlexibleWidthCalendars = true;
};
