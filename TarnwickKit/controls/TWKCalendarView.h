#pragma once

#include "PlDelegatePointer.h"

#include <QColor>
#include <QDate>
#include <QFlags>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QPainter;
class TWKCalendarView;

// How a click picks the selection: one day, the week of the day, or a weekday (a heading or a
// day selects that weekday of the month).
enum TWKCalendarViewSelectionType
{
    TWKCalViewSelectByDay = 0,
    TWKCalViewSelectByWeek = 1,
    TWKCalViewSelectByWeekday = 2
};

// The day-number cell, as a target that watches cell display sees it before each day is drawn.
// The calendar then chooses no image and no colour for the day itself: the number is drawn in
// this colour (dark grey unless the target changes it), or white when the day is selected.
struct TWKCalendarDayCell
{
    QColor textColor;
};

// What a calendar asks and tells its target. Every method has a default body that behaves as
// if the target did not answer. Five of them change what the calendar does merely by being
// answered (a target that watches cell display takes the days' looks over), so a target lists
// those it answers in calendarViewAnsweredQuestions(); the calendar reads the list once, when
// the target is set, and asks only those. calendarViewShouldDeleteDate is always asked.
class TWKCalendarViewDelegate
{
public:
    enum Question
    {
        HighlightMaskForVisibleMonth = 0x01,
        WillDisplayCell = 0x02,
        ShouldSelectDate = 0x04,
        DidChangeVisibleMonth = 0x08,
        ShouldMarkDate = 0x10
    };
    Q_DECLARE_FLAGS(Questions, Question)

    virtual ~TWKCalendarViewDelegate() = default;

    virtual Questions calendarViewAnsweredQuestions() const = 0;

    // Bit i (mod 32) set: grid cell i gets no image and no colour. Asked when the visible month
    // changes and on updateHighlightMask().
    virtual quint32 calendarViewHighlightMaskForVisibleMonth(TWKCalendarView* calendar, const QDate& month)
    {
        return 0;
    }
    // Before each shown day is drawn.
    virtual void calendarViewWillDisplayCell(TWKCalendarView* calendar, TWKCalendarDayCell& cell,
                                             const QDate& date)
    {
    }
    // Before a click selects a date (a day, or a weekday heading).
    virtual bool calendarViewShouldSelectDate(TWKCalendarView* calendar, const QDate& date) { return true; }
    // After every change of the visible month: the new first day, the old first day and the day
    // that was selected before (null when none).
    virtual void calendarViewDidChangeVisibleMonth(TWKCalendarView* calendar, const QDate& month,
                                                   const QDate& fromMonth, const QDate& andDay)
    {
    }
    // Before each shown day is drawn, unless the target watches cell display or the day's
    // highlight bit is set: true draws the day marked; the target may set an accessory image,
    // drawn at its own size at the bottom of the cell (`rect`, in the calendar's coordinates).
    virtual bool calendarViewShouldMarkDate(TWKCalendarView* calendar, const QDate& date, const QRectF& rect,
                                            QImage& accessoryImage)
    {
        return false;
    }
    // Delete or Forward Delete: true clears the selected day (`date`, null when there is none).
    virtual bool calendarViewShouldDeleteDate(TWKCalendarView* calendar, const QDate& date) { return false; }
    // What a screen reader says of a shown day after its date ("has entry" and the like); always
    // asked, empty says nothing.
    virtual QString calendarViewAccessibleDescriptionOfDate(TWKCalendarView* calendar, const QDate& date)
    {
        return {};
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TWKCalendarViewDelegate::Questions)

// The kit's month calendar: a title band with the month and year, a row of weekday headings and
// six rows of seven days, Sunday first, drawn in code with five cell images. A click picks a day
// (or a week, or a weekday) and emits action(); Delete asks the target before clearing the
// selection. Days are QDates; the visible month is held as its first day. It takes the focus by
// a click or by Tab; the arrow keys then move a ring to the next or previous day or week, and
// Space or Return presses the ringed day as a click would (Return on the chosen day is left to the
// window's default button).
class TWKCalendarView : public QWidget
{
    Q_OBJECT

public:
    // Height of the title band.
    static constexpr int titleBandHeight = 26;
    // The places of the day grid: six rows of seven.
    static constexpr int dayPlaces = 42;

    explicit TWKCalendarView(QWidget* parent = nullptr);
    ~TWKCalendarView() override;

    // The navigation buttons of a calendar that has them (the button calendar); empty otherwise.
    QList<QAbstractButton*> navButtons() const { return m_navButtons; }

    // Resizes the view to the smallest size that shows every heading and day number.
    void sizeToFit();

    QDate visibleMonth() const { return m_visibleMonth; }
    // Shows the month of `date`; an invalid date changes nothing.
    void setVisibleMonth(const QDate& date);
    QDate selectedDay() const { return m_selectedDay; }
    // A null date clears the selection. Changes neither the visible month nor tells anyone.
    void setSelectedDay(const QDate& day);

    quint32 dayHighlightMask() const { return m_dayHighlightMask; }
    void setDayHighlightMask(quint32 mask);
    // Asks the target for the mask of the visible month (0 when it does not answer).
    void updateHighlightMask();

    bool showsDaysForOtherMonths() const { return m_showsDaysForOtherMonths; }
    void setShowsDaysForOtherMonths(bool shows);

    int selectionType() const { return m_selectionType; }
    // 0, 1 or 2 (TWKCalendarViewSelectionType); any other value is logged and refused.
    void setSelectionType(int type);

    // The days of the selection, by selection type; empty when no day is selected.
    QList<QDate> selectedDays() const;

    TWKCalendarViewDelegate* target() const { return m_target.get(); }
    // Reads the questions the target answers; null clears them.
    void setTarget(TWKCalendarViewDelegate* target);
    // The questions the calendar asks its target (read when the target was set).
    TWKCalendarViewDelegate::Questions targetQuestions() const;

    // The empty title band across the top, titleBandHeight high; the button calendar puts its
    // buttons in it.
    QWidget* monthAndYearView() const { return m_monthAndYearView; }
    // The month title as drawn: the standalone month name of the locale and the year.
    QString monthAndYearTitle() const { return m_title; }

    // The layout of the last draw (or resize).
    qreal columnWidth() const { return m_columnWidth; }
    qreal rowHeight() const { return m_rowHeight; }
    QRectF topRect() const { return m_topRect; }
    QRectF monthAndYearRect() const { return m_monthAndYearRect; }
    QRectF gridHeaderAndBodyRect() const { return m_gridHeaderAndBodyRect; }
    QRectF gridHeaderRect() const { return m_gridHeaderRect; }
    QRectF gridBodyRect() const { return m_gridBodyRect; }

    // The day at a place of the grid (0 top left, row by row); null outside the grid and for a
    // day of another month while those are not shown.
    QDate dateAtPlace(int place) const;
    // The place of a shown day, -1 for any other date.
    int placeOfDate(const QDate& date) const;
    // Where the day at that place is drawn (as of the last layout).
    QRectF rectOfPlace(int place) const;
    // What a click on a shown day does: the target is asked whether it may be selected; if so it
    // is selected, its month shown and action() emitted. A date not shown does nothing.
    void pressDay(const QDate& date);
    // The day the arrow keys move from: the last one they or a click pressed while it is shown
    // (the target may have refused it), else the selected day.
    QDate keyboardDay() const;

    // A day's name for a screen reader: the date in the user's long date format.
    static QString accessibleNameOfDate(const QDate& date);
    // What the target says of the day (see calendarViewAccessibleDescriptionOfDate).
    QString accessibleDescriptionOfDate(const QDate& date);

public slots:
    void previousMonth();
    void nextMonth();
    void previousYear();
    void nextYear();
    void previousDecade();
    void nextDecade();
    // Shows the current month and selects today; sends no action.
    void goToToday();

signals:
    // A click changed the selection.
    void action(TWKCalendarView* sender);

protected:
    // For calendars with navigation buttons: the title then sits at the right end of the band.
    void addNavButton(QAbstractButton* button);
    void setTitleAlignment(Qt::Alignment alignment);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct TextStyle;

    void calculateSizes();
    void drawDaysOfMonth(QPainter& painter);
    void drawText(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
                  const TextStyle& style) const;
    bool answers(TWKCalendarViewDelegate::Question question) const;
    void changeVisibleMonth(const QDate& date, const QDate& oldDay);
    QSizeF titleCellSize() const;
    QSizeF headingCellSize(int weekday) const;
    QSizeF dayCellSize(const QString& text) const;
    qreal maximumDayOfWeekWidth() const;
    QSizeF maximumDayOfMonthSize() const;
    qreal minimumColumnWidth() const;
    qreal minimumRowHeight() const;
    QDate hitDateWithLocation(const QPointF& point) const;
    QDate hitWeekdayWithLocation(const QPointF& point) const;
    void selectAsClicked(const QDate& date, bool showMonth);
    void moveKeyboardDay(int days);

    QDate m_visibleMonth;
    QDate m_selectedDay;
    QDate m_keyboardDay;
    QString m_title;
    QWidget* m_monthAndYearView = nullptr;
    Qt::Alignment m_titleAlignment = Qt::AlignHCenter;
    QStringList m_weekdayNames; // index 0 = Sunday
    QImage m_markedCellImage;
    QImage m_plainCellImage;
    QImage m_deadCellImage;
    QImage m_selectedCellImage;
    QImage m_todayCellImage;
    quint32 m_dayHighlightMask = 0;
    int m_selectionType = TWKCalViewSelectByDay;
    qreal m_columnWidth = 0;
    qreal m_rowHeight = 0;
    QRectF m_monthAndYearRect;
    QRectF m_gridHeaderAndBodyRect;
    QRectF m_gridHeaderRect;
    QRectF m_gridBodyRect;
    QRectF m_topRect;
    bool m_showsDaysForOtherMonths = true;
    TWKCalendarViewDelegate::Questions m_targetQuestions;
    PlDelegatePointer<TWKCalendarViewDelegate> m_target;
    QList<QAbstractButton*> m_navButtons;
};
