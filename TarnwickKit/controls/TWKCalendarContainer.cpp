/*
 * Keeps a scrolling stack of month calendars filled to its height, showing consecutive months with
 * one shared selection. A resize runs calculateLayoutInRect, which adds or removes calendars at
 * the front of m_calendarViews, places them in m_calBoxView and restores the scroll position
 * measured from the bottom. Navigation, selection and placing all rely on that list running from
 * the earliest month to the latest. A click arrives through calendarSelectedDate and a date set by
 * code through selectDate; both bring the stack up to date before telling the target. Questions
 * from the calendars go on to the target, with fixed answers when there is none.
 */
#include "TWKCalendarContainer.h"

#include "TWKBottomLeftGeometry.h"
#include "TWKButtonStyle.h"
#include "TWKGradientButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

QColor grey(qreal value)
{
    return QColor::fromRgbF(float(value), float(value), float(value));
}

const QSize navButtonImageSize(18, 18);

} // namespace

TWKCalendarContainer::TWKCalendarContainer(QWidget* parent) : QWidget(parent)
{
    // The three buttons must exist before setButtonStyle runs below, because it reads the style of
    // m_upButton and then writes to all three.
    m_upButton = createNavButton(0, QStringLiteral("back one month"), &TWKCalendarContainer::backOneMonth);
    m_thisMonthButton =
        createNavButton(3, QStringLiteral("this month"), &TWKCalendarContainer::goToThisMonth);
    m_downButton =
        createNavButton(1, QStringLiteral("forward one month"), &TWKCalendarContainer::forwardOneMonth);
    setButtonStyle(TWKButtonStyle::Chalk);

    m_calScrollView = new QScrollArea(this);
    m_calScrollView->setFrameShape(QFrame::NoFrame);
    m_calScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_calScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_calScrollView->setWidgetResizable(false);
    // A stack shorter than the visible height rests at the bottom, as in a view measured from
    // the bottom.
    m_calScrollView->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QPalette palette = m_calScrollView->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.866667f, 0.890196f, 0.913726f));
    m_calScrollView->setPalette(palette);
    m_calScrollView->viewport()->setPalette(palette);
    m_calScrollView->viewport()->setBackgroundRole(QPalette::Window);
    m_calScrollView->viewport()->setAutoFillBackground(true);
    m_calScrollView->setGeometry(0, 0, width(), std::max(0, height() - buttonBarHeight));

    // Created without a parent: setWidget below hands it to the scroll area, which owns it from
    // then on. The calendars are created later as its children, by the layout.
    m_calBoxView = new QWidget;
    m_calBoxView->resize(m_calScrollView->size());
    m_calScrollView->setWidget(m_calBoxView);
}

TWKCalendarContainer::~TWKCalendarContainer() = default;

// The direction picks nothing but the picture; what a click does comes from `action`, so the two
// must be passed as a matching pair.
TWKGradientButton* TWKCalendarContainer::createNavButton(int direction, const QString& name,
                                                         void (TWKCalendarContainer::*action)())
{
    auto* button = new TWKGradientButton(this);
    button->setGeometry(0, 0, 10, 10);
    // Tab reaches the button; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(name);
    button->setImage(imageForButtonWithArrowDirection(direction, navButtonImageSize));
    connect(button, &QAbstractButton::clicked, this, action);
    return button;
}

void TWKCalendarContainer::redrawCalendars()
{
    update();
    for (TWKCalendarView* calendar : std::as_const(m_calendarViews))
        calendar->update();
}

// One button can answer for all three, since setButtonStyle writes the same style to each of them.
int TWKCalendarContainer::buttonStyle() const
{
    return m_upButton->buttonStyle();
}

void TWKCalendarContainer::setButtonStyle(int style)
{
    if (style == m_upButton->buttonStyle())
        return;
    for (TWKGradientButton* button : {m_upButton, m_thisMonthButton, m_downButton})
        button->setButtonStyle(style);
    update();
}

void TWKCalendarContainer::setDrawsBezel(bool draws)
{
    // Stored before the layout, which reads it to decide on the inset.
    m_drawsBezel = draws;
    calculateLayoutInRect(rect());
    update();
}

// Flexible calendars take the full width at a fixed height of 190. Otherwise the widest fixed size
// that fits is chosen: a width of 265 gives 197 x 151. Below 141 the answer is 127 x 112 even if
// the frame is narrower. The height is positive in every case, which the filling loop in
// calculateLayoutInRect needs in order to end.
QSize TWKCalendarContainer::calendarSizeForFrameWidth(int width, bool flexible)
{
    if (flexible)
        return QSize(std::max(0, width), 190);
    if (width >= 280)
        return QSize(280, 190);
    if (width >= 197)
        return QSize(197, 151);
    if (width >= 169)
        return QSize(169, 143);
    if (width >= 148)
        return QSize(148, 137);
    if (width >= 141)
        return QSize(141, 119);
    return QSize(127, 112);
}

QImage TWKCalendarContainer::imageForButtonWithArrowDirection(int direction, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Five points stay clear on each side, so the 18 x 18 button picture holds an 8 x 8 glyph. A
    // size of 10 or less either way leaves no glyph and returns a transparent image.
    const QRectF glyph(5, 5, size.width() - 10, size.height() - 10);
    if (glyph.isEmpty())
        return image;
    QPainterPath path;
    if (direction == 3) {
        // A radius of half the height rounds the ends fully; the square 8 x 8 glyph becomes a
        // circle.
        const qreal radius = glyph.height() / 2;
        path.addRoundedRect(glyph, radius, radius);
    } else if (direction == 0) {
        path.addPolygon(
            QPolygonF{QPointF(glyph.center().x(), glyph.top()), glyph.bottomRight(), glyph.bottomLeft()});
    } else {
        path.addPolygon(
            QPolygonF{glyph.topLeft(), glyph.topRight(), QPointF(glyph.center().x(), glyph.bottom())});
    }
    path.closeSubpath();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, grey(0.5));
    return image;
}

// ---- Layout ----

void TWKCalendarContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resizeSubviewsWithOldSize(event->oldSize());
}

void TWKCalendarContainer::resizeSubviewsWithOldSize(const QSize&)
{
    calculateLayoutInRect(rect());
    update();
}

void TWKCalendarContainer::addCalendarViewOfSize(const QSize& size)
{
    // The order matters here: the month is worked out from the calendar that is still first, so
    // the new one joins the list at the end. With neither calendars nor a selected date it keeps
    // the current month set by its own constructor.
    auto* calendar = new TWKCalendarView(m_calBoxView);
    calendar->resize(size);
    if (!m_calendarViews.isEmpty())
        calendar->setVisibleMonth(m_calendarViews.first()->visibleMonth().addMonths(-1));
    else if (m_selectedDate.isValid()) // chosen before the first layout: its month at the bottom
        calendar->setVisibleMonth(QDate(m_selectedDate.year(), m_selectedDate.month(), 1));
    // Replaces today, which the calendar's constructor selects; a null date leaves nothing
    // selected. The date may lie outside this calendar's month: it is then not drawn, since days
    // of other months are hidden on the next line.
    calendar->setSelectedDay(m_selectedDate);
    calendar->setShowsDaysForOtherMonths(false);
    calendar->setTarget(this);
    connect(calendar, &TWKCalendarView::action, this, &TWKCalendarContainer::calendarSelectedDate);
    // A child added to a parent that is already visible stays hidden until it is shown.
    calendar->show();
    m_calendarViews.prepend(calendar);
}

void TWKCalendarContainer::calculateLayoutInRect(const QRect& frame)
{
    // Measured from the bottom left, as designed: the button bar is the bottom 18 points of the
    // working area and the scroll area the rest.
    const qreal height = frame.height();
    const QRectF work = m_drawsBezel
                            ? QRectF(2, 2, std::max(0, frame.width() - 4), std::max(0, frame.height() - 4))
                            : QRectF(0, 0, frame.width(), frame.height());
    // A frame lower than the bar gives the bar all of its height and leaves the scroll area none,
    // so no height goes negative.
    const QRectF bar(work.x(), work.y(), work.width(), std::min<qreal>(buttonBarHeight, work.height()));
    const QRectF scroll(work.x(), bar.bottom(), work.width(), work.height() - bar.height());
    const QRect scrollFrame = TWKBottomLeftGeometry::rect(scroll, height).toRect();

    QScrollBar* scroller = m_calScrollView->verticalScrollBar();
    // Read before the geometry changes, as that can alter the scroller's range and value. A fresh
    // scroller has 0 for both, so the distance is 0 and the first layout ends at the latest month.
    const int distanceFromBottom = scroller->maximum() - scroller->value();
    m_calScrollView->setGeometry(scrollFrame);

    const int contentHeight = scrollFrame.height();
    // Brings the number of calendars in line with the height for one content width. With 500
    // points and calendars 190 high it adds until there are three, 570 in all, and keeps them
    // because 570 is within 500 + 140. The slack stops small changes of height from creating and
    // deleting calendars over and over. Both loops work at the front of the list, so the latest
    // month stays where it is.
    const auto settle = [&](int contentWidth) {
        const QSize calendarSize = calendarSizeForFrameWidth(contentWidth, m_usesFlexibleWidthCalendars);
        const int calendarHeight = calendarSize.height();
        while (contentHeight > m_calendarViews.size() * calendarHeight)
            addCalendarViewOfSize(calendarSize);
        while (m_calendarViews.size() * calendarHeight > contentHeight + removalSlack) {
            // Deleted later: the layout may run while the calendar is handling an event.
            TWKCalendarView* earliest = m_calendarViews.takeFirst();
            earliest->hide();
            earliest->deleteLater();
        }
        return calendarSize;
    };
    // The content width is the viewport's: the whole width, less the scroller when the stack
    // is taller than the visible height.
    int contentWidth = scrollFrame.width();
    QSize calendarSize = settle(contentWidth);
    // A stack that is too tall needs the scroller, which narrows the content, and with fixed sizes
    // that can change the height too. At 280 wide and 500 high, three calendars of 190 overflow; a
    // 15-point scroller leaves 265, so the size drops to 197 x 151, three make 453, and the second
    // pass adds a fourth.
    if (m_calendarViews.size() * calendarSize.height() > contentHeight) {
        const int scrollerWidth =
            m_calScrollView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
        contentWidth = std::max(0, contentWidth - scrollerWidth);
        calendarSize = settle(contentWidth);
    }

    const int count = int(m_calendarViews.size());
    const int boxHeight = count * calendarSize.height();
    m_calBoxView->resize(contentWidth, boxHeight);
    // Centres the calendars. The value is negative when the smallest fixed size is wider than the
    // content, which then cuts both sides.
    const qreal x = std::floor((contentWidth - calendarSize.width()) / 2.0);
    for (int index = 0; index < count; ++index) {
        // Index 0 gets the highest place from the bottom: with three calendars of 190 it starts at
        // 380 of 570, the top of the box once converted.
        const QRectF bottomLeft(x, boxHeight - (index + 1) * calendarSize.height(), calendarSize.width(),
                                calendarSize.height());
        m_calendarViews.at(index)->setGeometry(TWKBottomLeftGeometry::rect(bottomLeft, boxHeight).toRect());
    }
    // What is shown keeps its distance from the bottom of the stack.
    const int maximum = std::max(0, boxHeight - contentHeight);
    // The range must be set before the value, which would otherwise be clamped to the old range.
    // With a maximum of 70 and a value of 40 the distance is 30; one more calendar of 190 raises
    // the maximum to 260 and the value to 230, so the same days stay in view.
    scroller->setRange(0, maximum);
    scroller->setValue(std::clamp(maximum - distanceFromBottom, 0, maximum));

    const QRect barFrame = TWKBottomLeftGeometry::rect(bar, height).toRect();
    // Rounds the edges rather than the widths, so the buttons meet without gaps and end exactly at
    // the bar's edge. A bar 280 wide has edges at 0, 93, 187 and 280, giving widths of 93, 94 and
    // 93.
    const auto third = [&](int index) {
        return barFrame.x() + int(std::lround(barFrame.width() * index / 3.0));
    };
    m_upButton->setGeometry(third(0), barFrame.y(), third(1) - third(0), barFrame.height());
    m_thisMonthButton->setGeometry(third(1), barFrame.y(), third(2) - third(1), barFrame.height());
    m_downButton->setGeometry(third(2), barFrame.y(), third(3) - third(2), barFrame.height());
}

void TWKCalendarContainer::paintEvent(QPaintEvent*)
{
    if (!m_drawsBezel)
        return;
    // A white field with a sunken one-point edge: dark above and at the left, light below and
    // at the right.
    QPainter painter(this);
    const QRect bounds = rect();
    painter.fillRect(bounds, Qt::white);
    // Later lines cover earlier ones where they meet, so the top right and bottom left corners
    // come out light.
    painter.fillRect(QRect(bounds.left(), bounds.top(), bounds.width(), 1), grey(0.5));
    painter.fillRect(QRect(bounds.left(), bounds.top(), 1, bounds.height()), grey(0.5));
    painter.fillRect(QRect(bounds.left(), bounds.bottom(), bounds.width(), 1), grey(0.85));
    painter.fillRect(QRect(bounds.right(), bounds.top(), 1, bounds.height()), grey(0.85));
}

// ---- Navigation and selection ----

void TWKCalendarContainer::stepCalendarsByMonthIncrement(int increment)
{
    // Every calendar moves by the same amount, so the months stay consecutive. The selected date
    // is left alone and is drawn again when its month comes back.
    if (increment == 0)
        return;
    for (TWKCalendarView* calendar : std::as_const(m_calendarViews))
        calendar->setVisibleMonth(calendar->visibleMonth().addMonths(increment));
}

// Puts the month of `date` in the last calendar and the months before it above. With three
// calendars, 31 May gives March, April and May. addMonths shortens a day that a month lacks, which
// does no harm as setVisibleMonth goes to the first of the month anyway.
void TWKCalendarContainer::resetCalendarsRunningBackFromDate(const QDate& date)
{
    const int count = int(m_calendarViews.size());
    for (int index = 0; index < count; ++index)
        m_calendarViews.at(index)->setVisibleMonth(date.addMonths(index - (count - 1)));
}

void TWKCalendarContainer::backOneMonth()
{
    stepCalendarsByMonthIncrement(-1);
}

void TWKCalendarContainer::forwardOneMonth()
{
    stepCalendarsByMonthIncrement(1);
}

void TWKCalendarContainer::goToThisMonth()
{
    if (m_calendarViews.isEmpty())
        return;
    resetCalendarsRunningBackFromDate(QDate::currentDate());
    // The geometry is in the box's coordinates, where the scroller's value is the top visible
    // line. A last calendar ending at 570 in a view 500 high needs a value of 70; a month already
    // in full view causes no scrolling.
    const QRect last = m_calendarViews.last()->geometry();
    QScrollBar* scroller = m_calScrollView->verticalScrollBar();
    const int visibleHeight = m_calScrollView->height();
    if (last.y() + last.height() > scroller->value() + visibleHeight)
        scroller->setValue(last.y() + last.height() - visibleHeight);
    else if (last.y() < scroller->value())
        scroller->setValue(last.y());
}

void TWKCalendarContainer::selectDate(const QDate& date)
{
    if (!date.isValid()) {
        for (TWKCalendarView* calendar : std::as_const(m_calendarViews))
            calendar->setSelectedDay(QDate());
        m_selectedDate = QDate();
        return;
    }
    m_selectedDate = date;
    // Before the first layout there is nothing to select in and the target is not told. The stored
    // date later decides the month of the first calendar added.
    if (m_calendarViews.isEmpty())
        return;

    const QDate firstDay = m_calendarViews.first()->visibleMonth();
    // The last day of the latest month: one month on from its first day, then one day back.
    const QDate lastDay = m_calendarViews.last()->visibleMonth().addMonths(1).addDays(-1);
    // The last calendar is the right holder after a reset as well, because the reset puts the
    // month of `date` there.
    TWKCalendarView* holder = m_calendarViews.last();
    if (date >= firstDay && date <= lastDay) {
        for (TWKCalendarView* calendar : std::as_const(m_calendarViews)) {
            if (calendar->visibleMonth() == QDate(date.year(), date.month(), 1))
                holder = calendar;
        }
    } else {
        resetCalendarsRunningBackFromDate(date);
    }
    // Exactly one day of the stack looks selected.
    for (TWKCalendarView* calendar : std::as_const(m_calendarViews))
        calendar->setSelectedDay(calendar == holder ? date : QDate());
    update();
    // setSelectedDay does not emit action, so calendarSelectedDate does not run for this change
    // and the target hears of it once, from here. Unlike a click, the date is not put to
    // calendarViewShouldSelectDate.
    if (TWKCalendarContainerTarget* containerTarget = target())
        containerTarget->calendarSelectedDate(holder);
}

void TWKCalendarContainer::calendarSelectedDate(TWKCalendarView* calendar)
{
    if (!calendar)
        return;
    // The date and the other calendars are settled before the target is called, so it finds a
    // consistent stack if it asks the container back.
    m_selectedDate = calendar->selectedDay();
    for (TWKCalendarView* other : std::as_const(m_calendarViews)) {
        // Calendars without a selection are skipped, which also spares their keyboard day:
        // setSelectedDay would reset it.
        if (other != calendar && other->selectedDay().isValid())
            other->setSelectedDay(QDate());
    }
    if (TWKCalendarContainerTarget* containerTarget = target())
        containerTarget->calendarSelectedDate(calendar);
}

// ---- Questions of the calendars, passed on ----

TWKCalendarViewDelegate::Questions TWKCalendarContainer::calendarViewAnsweredQuestions() const
{
    // A calendar reads these flags once, in its setTarget. Deletion and the spoken description are
    // missing here because the calendar asks for them without looking at the flags.
    return ShouldSelectDate | ShouldMarkDate;
}

bool TWKCalendarContainer::calendarViewShouldSelectDate(TWKCalendarView* calendar, const QDate& date)
{
    TWKCalendarContainerTarget* const containerTarget = target();
    return containerTarget ? containerTarget->calendarViewShouldSelectDate(calendar, date) : true;
}

QString TWKCalendarContainer::calendarViewAccessibleDescriptionOfDate(TWKCalendarView* calendar,
                                                                      const QDate& date)
{
    TWKCalendarContainerTarget* const containerTarget = target();
    return containerTarget ? containerTarget->calendarViewAccessibleDescriptionOfDate(calendar, date)
                           : QString();
}

bool TWKCalendarContainer::calendarViewShouldDeleteDate(TWKCalendarView* calendar, const QDate& date)
{
    TWKCalendarContainerTarget* const containerTarget = target();
    return containerTarget && containerTarget->calendarViewShouldDeleteDate(calendar, date);
}

bool TWKCalendarContainer::calendarViewShouldMarkDate(TWKCalendarView* calendar, const QDate& date,
                                                      const QRectF& rect, QImage& accessoryImage)
{
    TWKCalendarContainerTarget* const containerTarget = target();
    return containerTarget &&
           containerTarget->calendarViewShouldMarkDate(calendar, date, rect, accessoryImage);
}
