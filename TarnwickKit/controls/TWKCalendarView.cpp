/*
 * Draws one month as a grid of six weeks and turns clicks and keys into a selected day. Days are
 * handled as places, counted from the Sunday that starts the first row; dateAtPlace, placeOfDate
 * and rectOfPlace convert between dates, places and rectangles. calculateSizes works out the
 * rectangles that painting and hit testing share, so both run it first. Clicks and pressed days
 * meet in selectAsClicked, which asks the target, changes the selection and emits action; the
 * plain setters emit no action. The keyboard has its own day, m_keyboardDay, which gives way to
 * m_selectedDay when it is not shown.
 */
#include "TWKCalendarView.h"

#include "PlCalendarDate.h"
#include "PlLog.h"
#include "PlSystemDateFormats.h"
#include "PlUserDefaults.h"
#include "TWKAccessibility.h"
#include "TWKGradient.h"
#include "TWKImageExtensions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QColor grey(qreal value, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(value), float(value), float(value), float(alpha));
}

QColor rgb(qreal red, qreal green, qreal blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

// Measuring and drawing both get their fonts here, so a text measured at one pixel size fits when
// drawn at the same size.
QFont boldSystemFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

const QColor dayTextColor = grey(0.166667);
const QColor otherMonthTextColor = grey(0.694118);

// Weekday number with 0 = Sunday, as the grid's columns run.
int weekdayOf(const QDate& date)
{
    // Qt counts Monday as 1 and Sunday as 7, so the remainder turns Sunday into 0 and leaves the
    // rest unchanged.
    return date.dayOfWeek() % 7;
}

// A point inside a rectangle: the minimum edges belong to it, the maximum edges do not.
bool pointInRect(const QPointF& point, const QRectF& rect)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

// Spreads each pixel over its eight neighbours: a blur of radius 1 for the text shadows.
void blurByOnePixel(QImage& image)
{
    // Expects 32-bit pixels, as it reads whole QRgb values. Images under three pixels either way
    // are left unblurred.
    const int width = image.width();
    const int height = image.height();
    if (width < 3 || height < 3)
        return;
    // Keeps the unblurred pixels: scanLine() below detaches `image` from this shared copy, so rows
    // already written do not feed into the next ones.
    const QImage source = image;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int sums[4] = {0, 0, 0, 0};
            // Pixels at the border have fewer neighbours, four in a corner counting the pixel
            // itself, so the sum is divided by the number actually read. A lone pixel of alpha 255
            // away from the border leaves 28 in each of nine pixels.
            int count = 0;
            for (int sy = std::max(0, y - 1); sy <= std::min(height - 1, y + 1); ++sy) {
                const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
                for (int sx = std::max(0, x - 1); sx <= std::min(width - 1, x + 1); ++sx) {
                    const QRgb pixel = in[sx];
                    sums[0] += qRed(pixel);
                    sums[1] += qGreen(pixel);
                    sums[2] += qBlue(pixel);
                    sums[3] += qAlpha(pixel);
                    ++count;
                }
            }
            out[x] = qRgba(sums[0] / count, sums[1] / count, sums[2] / count, sums[3] / count);
        }
    }
}

// Text cells keep two points clear on either side of their text.
constexpr qreal textCellInset = 2.0;

QSizeF textCellSize(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    return QSizeF(std::ceil(metrics.horizontalAdvance(text)) + 2 * textCellInset,
                  std::ceil(metrics.height()));
}

} // namespace

// How one piece of text is drawn: font, colour and a shadow of blur radius 1. Offsets are in the
// widget's coordinates (y downwards).
struct TWKCalendarView::TextStyle
{
    QFont font;
    QColor color;
    QPointF shadowOffset;
    QColor shadowColor;
};

TWKCalendarView::TWKCalendarView(QWidget* parent) : QWidget(parent)
{
    // A click or Tab gives it the focus, for the arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    m_markedCellImage = TWKImageExtensions::imageNamed(QStringLiteral("calentrycell"));
    m_plainCellImage = TWKImageExtensions::imageNamed(QStringLiteral("calplaincell"));
    m_deadCellImage = TWKImageExtensions::imageNamed(QStringLiteral("caldeadcell"));
    m_selectedCellImage = TWKImageExtensions::imageNamed(QStringLiteral("calselectedcell"));
    m_todayCellImage = TWKImageExtensions::imageNamed(QStringLiteral("calsunkencell"));

    const QLocale locale;
    // QLocale numbers the days 1 for Monday to 7 for Sunday; asking for 7 first puts Sunday at
    // index 0, in step with weekdayOf and the grid's columns.
    for (int weekday = 0; weekday < 7; ++weekday)
        m_weekdayNames.append(locale.standaloneDayName(weekday == 0 ? 7 : weekday, QLocale::ShortFormat));

    m_monthAndYearView = new QWidget(this);
    m_monthAndYearView->setGeometry(0, 0, width(), titleBandHeight);

    // No target can be set yet, so this first month and selection are reported to nobody and the
    // highlight mask starts at 0.
    const QDate today = QDate::currentDate();
    setVisibleMonth(today);
    setSelectedDay(today);
}

TWKCalendarView::~TWKCalendarView() = default;

void TWKCalendarView::addNavButton(QAbstractButton* button)
{
    // With at least one button in the list, calculateSizes moves the title from the centre to the
    // right edge. The button is neither placed nor given a parent here.
    m_navButtons.append(button);
    calculateSizes();
}

void TWKCalendarView::setTitleAlignment(Qt::Alignment alignment)
{
    m_titleAlignment = alignment;
    update();
}

// ---- Sizes ----

QSizeF TWKCalendarView::titleCellSize() const
{
    return textCellSize(m_title, boldSystemFont(13));
}

QSizeF TWKCalendarView::headingCellSize(int weekday) const
{
    return textCellSize(m_weekdayNames.value(weekday), boldSystemFont(9));
}

QSizeF TWKCalendarView::dayCellSize(const QString& text) const
{
    return textCellSize(text, boldSystemFont(13));
}

qreal TWKCalendarView::maximumDayOfWeekWidth() const
{
    qreal widest = 0;
    for (int weekday = 0; weekday < 7; ++weekday)
        widest = std::max(widest, std::ceil(headingCellSize(weekday).width()));
    return widest;
}

// Measures all of 1 to 31, since digits can differ in width and the widest number depends on the
// font.
QSizeF TWKCalendarView::maximumDayOfMonthSize() const
{
    QSizeF largest(0, 0);
    for (int day = 1; day <= 31; ++day) {
        const QSizeF size = dayCellSize(QString::number(day));
        largest = QSizeF(std::max(largest.width(), std::ceil(size.width())),
                         std::max(largest.height(), std::ceil(size.height())));
    }
    return largest;
}

qreal TWKCalendarView::minimumColumnWidth() const
{
    // The extra point, here and in minimumRowHeight, is the dividing line that hitDateWithLocation
    // treats as belonging to no day.
    return std::max(maximumDayOfWeekWidth(), maximumDayOfMonthSize().width() + 1);
}

qreal TWKCalendarView::minimumRowHeight() const
{
    return maximumDayOfMonthSize().height() + 1;
}

// Derives every rectangle from the current size, title and fonts. A new month changes the title
// without a resize, so painting and mouse presses call this again instead of trusting the last
// resize.
void TWKCalendarView::calculateSizes()
{
    const QRectF bounds = rect();
    // Whole columns that fit: rounding up would cut the Saturday column of a calendar 7 x c + 1
    // wide (every size the container makes, and sizeToFit's) by six points.
    m_columnWidth = std::floor(bounds.width() / 7);
    // Resized only when the width differs, because this method also runs during painting.
    if (m_monthAndYearView->width() != width())
        m_monthAndYearView->resize(width(), m_monthAndYearView->height());

    const qreal titleWidth = titleCellSize().width();
    m_topRect =
        QRectF(bounds.x(), bounds.y(), bounds.width(), std::min<qreal>(titleBandHeight, bounds.height()));
    m_gridHeaderAndBodyRect = QRectF(bounds.x(), m_topRect.bottom(), bounds.width(),
                                     std::max<qreal>(0, bounds.height() - m_topRect.height()));
    if (!m_navButtons.isEmpty()) {
        m_monthAndYearRect =
            QRectF(m_topRect.right() - titleWidth, m_topRect.y(), titleWidth, m_topRect.height());
    } else {
        // The strip is negative when the title is wider than the calendar, and the title then
        // overhangs on both sides.
        const qreal leftStrip = std::floor((bounds.width() - titleWidth) / 2);
        m_monthAndYearRect = QRectF(m_topRect.x() + leftStrip, m_topRect.y(), titleWidth, m_topRect.height());
    }

    // The heading row and the day rows share what is below the title band, less its last row.
    const QRectF grid(m_gridHeaderAndBodyRect.x(), m_gridHeaderAndBodyRect.y(),
                      m_gridHeaderAndBodyRect.width(),
                      std::max<qreal>(0, m_gridHeaderAndBodyRect.height() - 1));
    // Limited to the height there is, so that a very low calendar gets an empty body rather than a
    // negative one.
    const qreal headerHeight = std::min(std::ceil(headingCellSize(0).height()), grid.height());
    m_gridHeaderRect = QRectF(grid.x(), grid.y(), grid.width(), headerHeight);
    m_gridBodyRect = QRectF(grid.x(), grid.y() + headerHeight, grid.width(), grid.height() - headerHeight);

    // Six rows share the body, the last without a line under it, hence the added point here and
    // the one taken off below. A body of 122 gives floor(123 / 6) = 20 per row and is cut to 119,
    // so no strip below the last row counts as a day.
    m_rowHeight = std::floor((m_gridBodyRect.height() + 1) / 6);
    m_gridBodyRect.setHeight(std::max<qreal>(0, 6 * m_rowHeight - 1));
    // Ends the joint rectangle one point below the trimmed body, putting back the row held off
    // above.
    m_gridHeaderAndBodyRect.setHeight(m_gridBodyRect.bottom() - m_gridHeaderAndBodyRect.top() + 1);
}

// The heights of the title band and heading row come from the first calculateSizes call, so it has
// to precede the sum.
void TWKCalendarView::sizeToFit()
{
    calculateSizes();
    // The extra point does not widen the columns: with a minimum of 20 the width is 141, and
    // floor(141 / 7) gives 20 again.
    const qreal width = 7 * minimumColumnWidth() + 1;
    const qreal height = m_monthAndYearRect.height() + m_gridHeaderRect.height() + 6 * minimumRowHeight();
    resize(int(std::ceil(width)), int(std::ceil(height)));
    // A hidden widget gets its resize event only when shown, so the sizes are brought up to date
    // here directly.
    calculateSizes();
    update();
}

// ---- State ----

void TWKCalendarView::setVisibleMonth(const QDate& date)
{
    changeVisibleMonth(date, m_selectedDay);
}

// Takes any day of the wanted month and ignores an invalid date. `oldDay` is passed in because a
// click has already replaced m_selectedDay by the time this runs.
void TWKCalendarView::changeVisibleMonth(const QDate& date, const QDate& oldDay)
{
    if (!date.isValid())
        return;
    const QDate oldMonth = m_visibleMonth;
    m_visibleMonth = QDate(date.year(), date.month(), 1);
    m_title = QLocale().standaloneMonthName(m_visibleMonth.month(), QLocale::LongFormat) + QLatin1Char(' ') +
              QString::number(m_visibleMonth.year());
    // Runs even when the month stays the same, so the mask is asked for afresh. The target hears
    // of the month last, and only if it changed, when month, title and mask already agree.
    updateHighlightMask();
    if (m_visibleMonth != oldMonth && answers(TWKCalendarViewDelegate::DidChangeVisibleMonth))
        target()->calendarViewDidChangeVisibleMonth(this, m_visibleMonth, oldMonth, oldDay);
}

void TWKCalendarView::setSelectedDay(const QDate& day)
{
    const QDate newDay = day.isValid() ? day : QDate();
    // The keyboard goes on from a day selected by anyone.
    m_keyboardDay = QDate();
    // The keyboard day is reset above this test, so selecting the same day again still brings the
    // keyboard back to it.
    if (newDay == m_selectedDay)
        return;
    m_selectedDay = newDay;
    update();
    TWKAccessibility::notifyCurrentPart(this);
}

void TWKCalendarView::setDayHighlightMask(quint32 mask)
{
    // Lasts until the next valid call of setVisibleMonth or changeVisibleMonth, which replaces it
    // through updateHighlightMask.
    m_dayHighlightMask = mask;
    update();
}

void TWKCalendarView::updateHighlightMask()
{
    m_dayHighlightMask = answers(TWKCalendarViewDelegate::HighlightMaskForVisibleMonth)
                             ? target()->calendarViewHighlightMaskForVisibleMonth(this, m_visibleMonth)
                             : 0;
    update();
}

void TWKCalendarView::setShowsDaysForOtherMonths(bool shows)
{
    if (shows == m_showsDaysForOtherMonths)
        return;
    m_showsDaysForOtherMonths = shows;
    update();
}

void TWKCalendarView::setSelectionType(int type)
{
    // An unknown type is logged and the old one kept, so the later switch and hit tests see one of
    // the three known values.
    if (type != TWKCalViewSelectByDay && type != TWKCalViewSelectByWeek &&
        type != TWKCalViewSelectByWeekday) {
        PlLog::log(
            QStringLiteral("Invalid parameter not satisfying: (value == TWKCalViewSelectByDay) || "
                           "(value == TWKCalViewSelectByWeek) || (value == TWKCalViewSelectByWeekday)"));
        return;
    }
    if (type == m_selectionType)
        return;
    m_selectionType = type;
    update();
}

// Expands the selected day by the selection type. Days outside the selected day's own month, not
// the visible one, are left out unless days of other months are shown.
QList<QDate> TWKCalendarView::selectedDays() const
{
    const QDate selected = m_selectedDay;
    if (!selected.isValid())
        return {};
    QList<QDate> days;
    const auto addIfShown = [&](const QDate& day) {
        if (m_showsDaysForOtherMonths || (day.month() == selected.month() && day.year() == selected.year()))
            days.append(day);
    };
    switch (m_selectionType) {
    case TWKCalViewSelectByWeek: {
        // Steps back to the Sunday of that week: Wednesday 15 May 2024 has weekday 3, so the week
        // runs from 12 to 18 May.
        const QDate sunday = selected.addDays(-weekdayOf(selected));
        for (int offset = 0; offset < 7; ++offset)
            addIfShown(sunday.addDays(offset));
        break;
    }
    case TWKCalViewSelectByWeekday: {
        const int weekdayOfFirst = weekdayOf(QDate(selected.year(), selected.month(), 1));
        // The row of the grid that holds the day, counted from 1. May 2024 starts on weekday 3, so
        // the 15th gives (15 + 3 - 1) / 7 + 1 = 3, and two weeks back is 1 May. For Monday the
        // 13th the first row is 29 April, which addIfShown drops when other months are hidden.
        const int weekOfMonth = (selected.day() + weekdayOfFirst - 1) / 7 + 1;
        const QDate firstRow = selected.addDays(-7 * (weekOfMonth - 1));
        for (int row = 0; row < 6; ++row)
            addIfShown(firstRow.addDays(7 * row));
        break;
    }
    default:
        days.append(selected);
        break;
    }
    return days;
}

// The flags are read here once. A target whose answers change later has to be set again for that
// to take effect.
void TWKCalendarView::setTarget(TWKCalendarViewDelegate* newTarget)
{
    m_target = newTarget;
    m_targetQuestions =
        newTarget ? newTarget->calendarViewAnsweredQuestions() : TWKCalendarViewDelegate::Questions();
}

// Tests the target each time, so flags left from one that is no longer set count for nothing. When
// answers() is true, target() is therefore not null, and callers use it without a further test.
TWKCalendarViewDelegate::Questions TWKCalendarView::targetQuestions() const
{
    return m_target ? m_targetQuestions : TWKCalendarViewDelegate::Questions();
}

bool TWKCalendarView::answers(TWKCalendarViewDelegate::Question question) const
{
    return targetQuestions().testFlag(question);
}

// ---- Navigation ----

void TWKCalendarView::previousMonth()
{
    // The visible month is always held as its first day, so stepping by months or years cannot run
    // into a day the new month lacks.
    setVisibleMonth(m_visibleMonth.addMonths(-1));
}

void TWKCalendarView::nextMonth()
{
    setVisibleMonth(m_visibleMonth.addMonths(1));
}

void TWKCalendarView::previousYear()
{
    setVisibleMonth(m_visibleMonth.addYears(-1));
}

void TWKCalendarView::nextYear()
{
    setVisibleMonth(m_visibleMonth.addYears(1));
}

void TWKCalendarView::previousDecade()
{
    setVisibleMonth(m_visibleMonth.addYears(-10));
}

void TWKCalendarView::nextDecade()
{
    setVisibleMonth(m_visibleMonth.addYears(10));
}

void TWKCalendarView::goToToday()
{
    const QDate today = QDate::currentDate();
    // The month goes first, so the target's month notice still carries the day selected before. No
    // action is emitted.
    setVisibleMonth(today);
    setSelectedDay(today);
}

// ---- Events ----

void TWKCalendarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    calculateSizes();
}

// Turns a point into the day under it, or a null date. With columns of 28 and rows of 20, a point
// 30 across and 45 down lies in column 1 of row 2, which is place 15.
QDate TWKCalendarView::hitDateWithLocation(const QPointF& point) const
{
    // Also keeps zero sizes out of the divisions and remainders below, as in a calendar too small
    // for six rows.
    if (m_rowHeight < 1 || m_columnWidth < 1 || !pointInRect(point, m_gridBodyRect))
        return {};
    const int dx = int(point.x() - m_gridBodyRect.x());
    const int dy = int(point.y() - m_gridBodyRect.y());
    const int columnWidth = int(m_columnWidth);
    const int rowHeight = int(m_rowHeight);
    // The first line of points in each row or column is a divider and hits no day. Selecting by
    // weekday marks a whole column, so the lines between rows count as hits there; selecting by
    // week does the same for the lines between columns.
    if (m_selectionType != TWKCalViewSelectByWeekday && dy % rowHeight == 0)
        return {};
    if (m_selectionType != TWKCalViewSelectByWeek && dx % columnWidth == 0)
        return {};
    return dateAtPlace((dy / rowHeight) * 7 + dx / columnWidth);
}

// Answers with the first day of the visible month on the clicked heading's weekday. May 2024
// starts on weekday 3: column 3 gives 1 May, while column 1 lies before it and gives 1 + 7 - 3 = 5
// days on, Monday 6 May.
QDate TWKCalendarView::hitWeekdayWithLocation(const QPointF& point) const
{
    if (m_columnWidth < 1 || !pointInRect(point, m_gridHeaderRect))
        return {};
    const int dx = int(point.x() - m_gridHeaderRect.x());
    const int columnWidth = int(m_columnWidth);
    if (dx % columnWidth == 0)
        return {};
    const int column = dx / columnWidth;
    const int weekdayOfFirst = weekdayOf(m_visibleMonth);
    return m_visibleMonth.addDays(column >= weekdayOfFirst ? column - weekdayOfFirst
                                                           : column + 7 - weekdayOfFirst);
}

void TWKCalendarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    calculateSizes();
    const QDate date = hitDateWithLocation(event->position());
    if (date.isValid()) {
        // The target and the receivers of action run inside the next call and may delete this
        // calendar, so the member is written only if it is still there.
        const QPointer<TWKCalendarView> alive(this);
        selectAsClicked(date, true);
        // Set after the selection, because setSelectedDay clears the keyboard day. It is set even
        // when the target refused the date, so the arrow keys go on from the day clicked.
        if (alive)
            m_keyboardDay = date;
        return;
    }
    if (m_selectionType != TWKCalViewSelectByWeekday)
        return;
    const QDate weekday = hitWeekdayWithLocation(event->position());
    if (weekday.isValid())
        selectAsClicked(weekday, false);
}

// A click's selection: the target may refuse the date; otherwise it is selected, its month shown
// (for a day, not for a weekday heading) and action() sent. The calendar may be gone afterwards.
void TWKCalendarView::selectAsClicked(const QDate& date, bool showMonth)
{
    const QPointer<TWKCalendarView> alive(this);
    // A target that does not answer this question allows every date. The test for `alive` follows
    // because asking may already have ended the calendar.
    if (answers(TWKCalendarViewDelegate::ShouldSelectDate) &&
        !target()->calendarViewShouldSelectDate(this, date))
        return;
    if (!alive)
        return;
    // The month watcher hears of the day that was selected before this click.
    const QDate oldDay = m_selectedDay;
    setSelectedDay(date);
    // With days of other months shown, a click on one of them turns the calendar to its month.
    if (showMonth)
        changeVisibleMonth(date, oldDay);
    if (alive)
        emit action(this);
}

// Does for the keyboard what a click does for the mouse, ignoring days that are not shown. `date`
// must not refer to m_keyboardDay itself, which is cleared on the way; keyboardDay() returns a
// copy.
void TWKCalendarView::pressDay(const QDate& date)
{
    if (placeOfDate(date) < 0)
        return;
    calculateSizes();
    const QPointer<TWKCalendarView> alive(this);
    selectAsClicked(date, true);
    if (alive)
        m_keyboardDay = date;
}

// The keyboard's own day counts only while it is shown. After a change of month, or when it is
// null, the selected day takes over.
QDate TWKCalendarView::keyboardDay() const
{
    return placeOfDate(m_keyboardDay) >= 0 ? m_keyboardDay : m_selectedDay;
}

// An arrow key: the keyboard's day (the ringed one) moves that many days, within the days the
// calendar shows; nothing is selected until Space or Return presses it, since a press on a day
// may do more than select it (the library opens the new-entry sheet for an empty day). With no
// day yet, the month's first day.
void TWKCalendarView::moveKeyboardDay(int days)
{
    const QDate from = keyboardDay();
    const QDate date = from.isValid() ? from.addDays(days) : m_visibleMonth;
    // The ring stays put at the edge instead of turning the month: Down on 29 May leads to 5 June,
    // which has no place while other months are hidden.
    if (placeOfDate(date) < 0)
        return;
    m_keyboardDay = date;
    update();
    TWKAccessibility::notifyCurrentPart(this);
}

void TWKCalendarView::keyPressEvent(QKeyEvent* event)
{
    static const QHash<int, int> arrowSteps = {
        {Qt::Key_Left, -1}, {Qt::Key_Right, 1}, {Qt::Key_Up, -7}, {Qt::Key_Down, 7}};
    // Arrow keys on the numeric pad carry KeypadModifier, so that one is allowed. With any other
    // modifier the key is passed on.
    if (arrowSteps.contains(event->key()) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        moveKeyboardDay(arrowSteps.value(event->key()));
        return;
    }
    // Return on the day already chosen is for the window's default button (Create in the new-entry
    // sheet); on another day, and Space anywhere, it presses the ringed day.
    const bool pressKey = TWKAccessibility::isPressKey(event) || event->key() == Qt::Key_Select;
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A Return left out here reaches QWidget::keyPressEvent below, which ignores it so that it
    // travels on to the parent. That includes the case where neither a keyboard day nor a selected
    // day exists, as two null dates are equal.
    if (pressKey && !(event->modifiers() & ~Qt::KeypadModifier) &&
        !(returnKey && keyboardDay() == m_selectedDay)) {
        event->accept();
        if (keyboardDay().isValid())
            pressDay(keyboardDay());
        return;
    }
    if (event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Delete) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    TWKCalendarViewDelegate* const calendarTarget = target();
    // Deletion concerns the selected day, not the ringed one, and the date passed may be null. The
    // target is asked without a look at its flags; if it agrees, the selection is cleared. The key
    // counts as handled either way.
    if (calendarTarget && calendarTarget->calendarViewShouldDeleteDate(this, m_selectedDay)) {
        setSelectedDay(QDate());
        update();
    }
}

void TWKCalendarView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    TWKAccessibility::notifyCurrentPart(this);
}

// ---- Days as places ----

QDate TWKCalendarView::dateAtPlace(int place) const
{
    if (place < 0 || place >= dayPlaces || !m_visibleMonth.isValid())
        return {};
    // May 2024 starts on weekday 3, so place 0 is 28 April, place 3 is 1 May and place 33 is 31
    // May.
    const QDate date = m_visibleMonth.addDays(place - weekdayOf(m_visibleMonth));
    if (!m_showsDaysForOtherMonths && date.month() != m_visibleMonth.month())
        return {};
    return date;
}

// The reverse of dateAtPlace, with -1 for a day that is not shown: 15 May 2024 is 14 days after
// the first, plus 3, so place 17.
int TWKCalendarView::placeOfDate(const QDate& date) const
{
    if (!date.isValid() || !m_visibleMonth.isValid())
        return -1;
    const qint64 place = m_visibleMonth.daysTo(date) + weekdayOf(m_visibleMonth);
    // Checked before the cast, since a distant date can give a count too large for an int.
    if (place < 0 || place >= dayPlaces)
        return -1;
    // Going back through dateAtPlace applies the rule about hidden days of other months in one
    // spot.
    return dateAtPlace(int(place)).isValid() ? int(place) : -1;
}

QRectF TWKCalendarView::rectOfPlace(int place) const
{
    if (place < 0 || place >= dayPlaces)
        return {};
    // Place 17 is column 3 of row 2; with cells of 28 x 20 it starts 84 across and 40 down from
    // the body's corner.
    return QRectF(m_gridBodyRect.x() + (place % 7) * m_columnWidth,
                  m_gridBodyRect.y() + (place / 7) * m_rowHeight, m_columnWidth, m_rowHeight);
}

QString TWKCalendarView::accessibleNameOfDate(const QDate& date)
{
    return PlCalendarDate::format(
        date, PlUserDefaults::standard().stringForKey(PlSystemDateFormats::dateFormatKey));
}

QString TWKCalendarView::accessibleDescriptionOfDate(const QDate& date)
{
    TWKCalendarViewDelegate* const calendarTarget = target();
    return calendarTarget ? calendarTarget->calendarViewAccessibleDescriptionOfDate(this, date) : QString();
}

// ---- Drawing ----

void TWKCalendarView::drawText(QPainter& painter, const QRectF& rect, Qt::Alignment alignment,
                               const QString& text, const TextStyle& style) const
{
    const QRectF textRect = rect.adjusted(textCellInset, 0, -textCellInset, 0);
    const int flags = int(alignment | Qt::AlignTop) | Qt::TextSingleLine;
    if (style.shadowColor.isValid() && style.shadowColor.alpha() > 0 && !textRect.isEmpty()) {
        // The shadow is the text in the shadow colour, blurred by one pixel and offset.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Leaves room for the blur to spread past the text; the same margin is subtracted when the
        // shadow is drawn, so it lands exactly at its offset.
        constexpr qreal margin = 2;
        const QSizeF size = textRect.size() + QSizeF(2 * margin, 2 * margin);
        // Sized in device pixels so the shadow stays sharp on dense screens. The blur then covers
        // one device pixel, half a point at a ratio of 2.
        QImage shadow((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(ratio);
        shadow.fill(Qt::transparent);
        QPainter shadowPainter(&shadow);
        shadowPainter.setRenderHint(QPainter::TextAntialiasing);
        shadowPainter.setFont(style.font);
        shadowPainter.setPen(style.shadowColor);
        shadowPainter.drawText(QRectF(QPointF(margin, margin), textRect.size()), flags, text);
        // The painter has to finish before the blur reads and writes the pixels directly.
        shadowPainter.end();
        blurByOnePixel(shadow);
        painter.drawImage(textRect.topLeft() + style.shadowOffset - QPointF(margin, margin), shadow);
    }
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(textRect, flags, text);
}

void TWKCalendarView::paintEvent(QPaintEvent*)
{
    calculateSizes();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);

    TWKGradient::gradientWithBeginningColor(rgb(0.706471, 0.733922, 0.757451),
                                            rgb(0.866667, 0.890196, 0.913726))
        .fillRect(painter, m_topRect.united(m_gridHeaderRect), true);

    const TextStyle titleStyle{boldSystemFont(13), grey(0.166667), QPointF(2, 2), grey(1.0)};
    // The title is drawn 4 points lower than its rectangle and the headings 4 points higher than
    // theirs; hit testing still uses the unmoved rectangles.
    drawText(painter, m_monthAndYearRect.translated(0, 4), m_titleAlignment, m_title, titleStyle);

    const TextStyle headingStyle{boldSystemFont(9), grey(0.266667), QPointF(0, 1), grey(1.0)};
    for (int weekday = 0; weekday < 7; ++weekday) {
        const QRectF heading(m_gridHeaderRect.x() + weekday * m_columnWidth, m_gridHeaderRect.y() - 4,
                             m_columnWidth, m_gridHeaderRect.height());
        drawText(painter, heading, Qt::AlignHCenter, m_weekdayNames.value(weekday), headingStyle);
    }

    drawDaysOfMonth(painter);
    // Drawn last so that the cells do not cover it. With no shown day to ring, the whole grid body
    // gets the ring.
    if (hasFocus()) {
        const int place = placeOfDate(keyboardDay());
        TWKAccessibility::drawFocusRing(painter, place >= 0 ? rectOfPlace(place) : m_gridBodyRect, this);
    }
}

void TWKCalendarView::drawDaysOfMonth(QPainter& painter)
{
    const qreal numberHeight = dayCellSize(QStringLiteral("31")).height();
    const int month = m_visibleMonth.month();
    const QDate today = QDate::currentDate();
    const QList<QDate> selection = selectedDays();
    const QPointer<TWKCalendarView> alive(this);
    // Starts at the Sunday of the first row, in step with dateAtPlace, so `index` is the place of
    // `day` all through the loop.
    QDate day = m_visibleMonth.addDays(-weekdayOf(m_visibleMonth));

    // The target is called from inside the loop, so whether the calendar still exists is checked
    // again before each cell.
    for (int index = 0; index < dayPlaces && alive; ++index, day = day.addDays(1)) {
        const QRectF cell = rectOfPlace(index);
        const bool otherMonth = day.month() != month;
        if (otherMonth && !m_showsDaysForOtherMonths) {
            if (!m_deadCellImage.isNull())
                painter.drawImage(cell, m_deadCellImage);
            continue;
        }

        TextStyle style{boldSystemFont(13), dayTextColor, QPointF(2, 2), grey(1.0)};
        const QImage* image = nullptr;
        QImage accessoryImage;
        // A target that styles cells itself decides the text colour alone: the mask, the marks and
        // the background images for today and plain days are passed over. An invalid colour falls
        // back to the usual one.
        if (answers(TWKCalendarViewDelegate::WillDisplayCell)) {
            TWKCalendarDayCell dayCell{dayTextColor};
            target()->calendarViewWillDisplayCell(this, dayCell, day);
            style.color = dayCell.textColor.isValid() ? dayCell.textColor : dayTextColor;
        } else if (!(m_dayHighlightMask & (quint32(1) << (index % 32)))) {
            // Reached only when the place's bit in the mask is clear; a set bit leaves the cell
            // without a background. Bits count places, so 1 May 2024 is bit 3, and the remainder
            // by 32 keeps the shift within the mask: place 35 shares bit 3. A mark wins over
            // today, and today over a plain day.
            if (answers(TWKCalendarViewDelegate::ShouldMarkDate) &&
                target()->calendarViewShouldMarkDate(this, day, cell, accessoryImage)) {
                image = &m_markedCellImage;
                style.color = grey(1.0);
                style.shadowColor = grey(0.0, 0.5);
                style.shadowOffset = QPointF(0, -1);
            } else if (day == today) {
                image = &m_todayCellImage;
                style.color = grey(1.0);
                style.shadowColor = grey(0.0, 0.5);
                style.shadowOffset = QPointF(0, -1);
            } else if (!otherMonth) {
                image = &m_plainCellImage;
            } else {
                image = &m_deadCellImage;
                style.color = otherMonthTextColor;
            }
        }
        // Comes after the other choices so that a selected day looks the same whatever it was
        // before. An accessory image already supplied is still drawn.
        if (selection.contains(day)) {
            image = &m_selectedCellImage;
            style.color = grey(1.0);
            style.shadowColor = grey(0.0, 1.0);
            style.shadowOffset = QPointF(0, -1);
        }

        if (image && !image->isNull())
            painter.drawImage(cell, *image);
        if (!accessoryImage.isNull()) {
            // The accessory image is an unflipped image drawn in this flipped view: upside down.
            const QSizeF size = accessoryImage.deviceIndependentSize();
            // Centred across the cell and resting on its lower edge, at its own size rather than
            // scaled to the cell.
            const QRectF placed(cell.x() + (cell.width() - size.width()) / 2, cell.bottom() - size.height(),
                                size.width(), size.height());
            painter.drawImage(placed, accessoryImage.mirrored(false, true));
        }
        // drawText aligns to the top, so the number is centred by lowering the rectangle: a row of
        // 20 and a number 16 high give 2 points.
        const QRectF numberRect = cell.adjusted(0, std::floor((m_rowHeight - numberHeight) / 2), 0, 0);
        drawText(painter, numberRect, Qt::AlignHCenter, QString::number(day.day()), style);
    }
}
