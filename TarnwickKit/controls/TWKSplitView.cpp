/*
 * Lays child widgets out in a row or column with dividers between them, and lets the user drag a
 * divider, collapse the panes beside it and keep the result in the user defaults. Qt's child
 * events keep the subview list current, but the layout waits for the next resize, which sizes the
 * panes, derives the divider rectangles from those sizes and puts a handle widget over each. A
 * press on a divider fixes the limits of the drag once; an application-wide event filter then
 * feeds the pointer to trackDrag until the release. Both paths post will-resize and did-resize
 * notifications, and autosaving hangs on the latter.
 */
#include "TWKSplitView.h"

#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlRectString.h"
#include "PlUserDefaults.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The autosave names in use by live split views, for the whole process.
QSet<QString>& inUsePositionNames()
{
    // Only setPositionAutosaveName adds and removes names here. The destructor goes through it
    // too, so a name becomes free again when its view dies.
    static QSet<QString> names;
    return names;
}

// The divider after the subview last passed to resizeFromSubview, shared by all split views.
int remoteDivider = -1;

// Written into every saved position and required when one is applied, so changing this number
// makes the positions already stored count as unknown and be ignored.
constexpr int savedPositionVersion = 2;

const QString subviewKey = QStringLiteral("subview");

} // namespace

// An invisible child over one divider: it shows the resize cursor while the pointer is over
// the divider and hands presses to the split view. It never counts as a subview.
class TWKSplitView::DividerHandle : public QWidget
{
public:
    // Passing the split view as parent sends it a child event from inside this constructor, before
    // the handle can be in m_handles. updateDividerHandles sets m_addingHandle around the call for
    // that reason.
    explicit DividerHandle(TWKSplitView* splitView) : QWidget(splitView), m_splitView(splitView) {}

protected:
    void mousePressEvent(QMouseEvent* event) override { pass(event, 1); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { pass(event, 2); }

private:
    void pass(QMouseEvent* event, int clickCount)
    {
        // The position goes over in global coordinates because the split view maps it into its
        // own. An ignored press travels on to the parent widget, as Qt does with unaccepted mouse
        // events.
        if (event->button() == Qt::LeftButton && m_splitView->mouseDown(event->globalPosition(), clickCount))
            event->accept();
        else
            event->ignore();
    }

    TWKSplitView* m_splitView;
};

// The state of the one divider drag that can run at a time.
struct TWKSplitView::Drag
{
    // The view and both panes are held by QPointer, so one destroyed in the middle of a drag reads
    // as null here instead of dangling.
    QPointer<TWKSplitView> view;
    int divider = -1;
    QPointer<QWidget> previous;
    QPointer<QWidget> next;
    // The absolute limits are the span the two panes share; the working limits are that span
    // narrowed by the delegate. All are positions of the divider's leading edge, and they stay
    // fixed for the whole drag.
    int absoluteMinimum = 0; // a
    int absoluteMaximum = 0; // b
    int farEnd = 0;          // e
    int workingMinimum = 0;  // a'
    int workingMaximum = 0;  // b'
    // Halfway points between the absolute and the working limits. With an absolute minimum of 0
    // and a working minimum of 100 this is 50: a position of 49 collapses the previous pane, while
    // 50 to 99 hold the divider at 100.
    double collapsePreviousBelow = 0;
    double collapseNextFrom = 0;
    bool previousMayCollapse = false;
    bool nextMayCollapse = false;
    // Divider origin minus pointer position at the press, so the divider does not jump to the
    // pointer. A divider at 200 grabbed at 202 gives -2, and a pointer at 260 then proposes 258.
    int grabOffset = 0;
    // Position of the last completed step; a step that yields the same position is skipped. The
    // large start value keeps the first step from being skipped although the divider has not moved
    // yet.
    double lastPosition = 1000000.0;
};

// Null when no drag runs. Otherwise it points at the static Drag inside mouseDown, so nothing is
// ever freed through it.
TWKSplitView::Drag* TWKSplitView::s_activeDrag = nullptr;

// Takes every left-button drag and release of the application while a divider drag runs,
// wherever the pointer is, as a modal tracking loop would.
class TWKSplitView::DragTracker : public QObject
{
public:
    static DragTracker& instance()
    {
        static DragTracker tracker;
        return tracker;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application filter sees the events of every object, so those sent to something other
        // than a widget pass through untouched.
        if (!watched->isWidgetType() || !s_activeDrag)
            return false;
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The split view was destroyed during the drag: endDrag then only clears the state and
        // removes this filter, and the event goes on to its receiver.
        if (!s_activeDrag->view) {
            TWKSplitView::endDrag();
            return false;
        }
        if (event->type() == QEvent::MouseMove) {
            if (!(mouse->buttons() & Qt::LeftButton))
                return false;
            // Returning true after this swallows the move, so the widget under the pointer does
            // not react to it as well.
            s_activeDrag->view->trackDrag(mouse->globalPosition());
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return false;
        TWKSplitView::endDrag();
        return true;
    }
};

TWKSplitView::TWKSplitView(QWidget* parent) : QWidget(parent)
{
    // Qt's split cursors always exist, so the arrow-cursor fallback is never needed.
    m_isVerticalResizeCursor = QCursor(Qt::SplitHCursor);
    // Both cursors must be set before setVertical runs below, since it copies one of them into the
    // current cursor.
    m_notIsVerticalResizeCursor = QCursor(Qt::SplitVCursor);
    m_defaults = &PlUserDefaults::standard();
    m_notificationCenter = &PlNotificationCenter::defaultCenter();
    // A separate observer object for the delegate's handlers lets setDelegate drop them all at
    // once without touching the autosave handler, which is registered under the split view itself.
    m_delegateObserver = new QObject(this);
    setVertical(m_isVertical);
}

TWKSplitView::~TWKSplitView()
{
    // Has to come before the delegate is cleared, because endDrag still tells the delegate that
    // the drag finished.
    if (s_activeDrag && s_activeDrag->view == this)
        endDrag();
    setDelegate(nullptr);
    // Gives the autosave name back to the process-wide set; otherwise no later split view could
    // take it.
    setPositionAutosaveName(QString());
    m_notificationCenter->removeObserver(this);
}

void TWKSplitView::awakeFromNib()
{
    recalculateDividerRects();
}

void TWKSplitView::addSubview(QWidget* view)
{
    insertSubview(view, int(m_subviews.size()));
}

void TWKSplitView::insertSubview(QWidget* view, int index)
{
    if (!view || view == this)
        return;
    // A view that is already a child is taken out first, so this call can also move it. The index
    // then counts without it: with A, B and C, inserting A at 2 gives B, C, A. Leaving also clears
    // its collapsed mark.
    if (view->parentWidget() == this)
        view->setParent(nullptr);
    // childEvent runs inside setParent and reads this index; at -1 it appends instead. The index
    // must therefore be set just before the call and reset just after it.
    m_pendingInsertIndex = std::clamp(index, 0, int(m_subviews.size()));
    view->setParent(this);
    m_pendingInsertIndex = -1;
    // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
    view->setVisible(true);
}

void TWKSplitView::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    QObject* child = event->child();
    if (event->removed()) {
        // A child being destroyed is no longer a widget here: compare the pointer, never use it.
        for (QWidget* view : std::as_const(m_subviews)) {
            if (static_cast<QObject*>(view) == child) {
                willRemoveSubview(view);
                break;
            }
        }
        return;
    }
    if (!event->added() || !child->isWidgetType())
        return;
    auto* widget = static_cast<QWidget*>(child);
    // Skips the divider handles, child widgets that are windows of their own such as dialogs, and
    // views already listed. Whatever passes becomes a subview but gets no frame until the next
    // layout.
    if (m_addingHandle || widget->isWindow() || m_handles.contains(widget) || m_subviews.contains(widget))
        return;
    if (m_pendingInsertIndex >= 0)
        m_subviews.insert(std::min<qsizetype>(m_pendingInsertIndex, m_subviews.size()), widget);
    else
        m_subviews.append(widget);
}

// Called while the view may be half destroyed, so the pointer serves only for comparison and
// lookup. Nothing is laid out: the remaining panes keep their frames until the next resize.
void TWKSplitView::willRemoveSubview(QWidget* view)
{
    const int count = int(m_subviews.size());
    // The count still includes the leaving view. With three subviews and two dividers this drops
    // entry 1, the last one, whichever view leaves; positions are corrected when the rectangles
    // are next recalculated.
    if (count >= 2 && !m_dividerRects.isEmpty() && m_dividerRects.size() > count - 2)
        m_dividerRects.removeAt(count - 2);
    m_subviews.removeOne(view);
    // A view that leaves is no longer ours to call collapsed.
    m_collapsedSubviews.remove(view);
    // The limits of a drag were computed for this exact pair of panes, so it cannot go on once one
    // of them has left.
    if (s_activeDrag && s_activeDrag->view == this &&
        (s_activeDrag->previous == view || s_activeDrag->next == view))
        endDrag();
    updateDividerHandles();
}

void TWKSplitView::resizeFromSubview(QWidget* subview, QMouseEvent* event)
{
    const int index = int(m_subviews.indexOf(subview));
    if (index < 0 || !event) {
        remoteDivider = -1;
        return;
    }
    // For the last subview this is count - 1, which has no divider after it, and mouseDown refuses
    // it as a remote divider.
    remoteDivider = index;
    mouseDown(event->globalPosition(), 1);
}

void TWKSplitView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && mouseDown(event->globalPosition(), 1))
        event->accept();
    else
        event->ignore();
}

void TWKSplitView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && mouseDown(event->globalPosition(), 2))
        event->accept();
    else
        event->ignore();
}

// Starts a drag if the position lies on a divider or a remote divider applies. Returns true when
// the press was used, either by the delegate's double-click method or by a new drag.
bool TWKSplitView::mouseDown(const QPointF& globalPosition, int clickCount)
{
    const int count = int(m_subviews.size());
    const int c = majorCoordinate(mapFromGlobal(globalPosition));
    int divider = getDividerAtMajorCoordinate(c);
    // A divider directly under the pointer wins; the remote one is used only when there is none
    // and dragging from outside is allowed.
    if (divider < 0) {
        if (!m_canDragFromOutside || remoteDivider < 0 || remoteDivider >= count - 1)
            return false;
        divider = remoteDivider;
    }
    // The rectangles can lag behind the subview list, because adding a subview does not create its
    // divider until the next layout.
    if (divider >= m_dividerRects.size() || divider + 1 >= count)
        return false;

    TWKSplitViewDelegate* const splitDelegate = delegate();
    if (clickCount > 1 && splitDelegate && splitDelegate->splitViewDidDoubleClickInDivider(this, divider))
        return true;

    // Only one drag exists at a time; ending the old one first lets its delegate hear that it
    // finished.
    if (s_activeDrag)
        endDrag();

    const int t = dividerThickness();
    QWidget* previous = m_subviews.at(divider);
    QWidget* next = m_subviews.at(divider + 1);
    const QRect dividerRect = m_dividerRects.at(divider);

    // Static, so the reference trackDrag holds stays valid even when a notification handler ends
    // the drag in the middle of a step.
    static Drag drag;
    drag = Drag();
    drag.view = this;
    drag.divider = divider;
    drag.previous = previous;
    drag.next = next;
    // A collapsed pane is parked far outside the view, so its geometry cannot give a limit and the
    // divider's own edge stands in for it.
    drag.absoluteMinimum =
        isSubviewCollapsed(previous) ? majorOrigin(dividerRect) : majorOrigin(previous->geometry());
    drag.farEnd = isSubviewCollapsed(next) ? majorOrigin(dividerRect) + t
                                           : majorOrigin(next->geometry()) + thickness(next->geometry());
    // The divider itself must fit before the far end. With the next pane ending at 400 and a
    // divider 5 thick, its leading edge can reach 395.
    drag.absoluteMaximum = drag.farEnd - t;

    int minimum = drag.absoluteMinimum;
    int maximum = drag.absoluteMaximum;
    if (splitDelegate) {
        minimum = splitDelegate->splitViewConstrainMinCoordinate(this, drag.absoluteMinimum, divider);
        maximum = splitDelegate->splitViewConstrainMaxCoordinate(this, drag.absoluteMaximum, divider);
    }
    // The delegate can only narrow the range, never widen it. If its limits cross, say a minimum
    // of 300 and a maximum of 200, both are dropped and the full range applies.
    drag.workingMinimum = std::max(drag.absoluteMinimum, minimum);
    drag.workingMaximum = std::min(drag.absoluteMaximum, maximum);
    if (drag.workingMinimum > drag.workingMaximum) {
        drag.workingMinimum = drag.absoluteMinimum;
        drag.workingMaximum = drag.absoluteMaximum;
    }

    if (splitDelegate) {
        drag.previousMayCollapse = splitDelegate->splitViewCanCollapseSubview(this, previous);
        drag.nextMayCollapse = splitDelegate->splitViewCanCollapseSubview(this, next);
    }
    drag.collapsePreviousBelow = drag.absoluteMinimum + (drag.workingMinimum - drag.absoluteMinimum) * 0.5;
    // Mirrors the lower end: with an absolute maximum of 400 and a working maximum of 300 this is
    // 350, so 300 to 349 hold the divider at 300, and from 350 the next pane collapses.
    drag.collapseNextFrom = drag.absoluteMaximum - (drag.absoluteMaximum - drag.workingMaximum) * 0.5;
    drag.grabOffset = majorOrigin(dividerRect) - c;
    drag.lastPosition = 1000000.0;

    s_activeDrag = &drag;
    qApp->installEventFilter(&DragTracker::instance());
    // Runs one step at once, so the limits and any collapse take effect on the press, before the
    // pointer moves.
    trackDrag(globalPosition);
    return true;
}

// Carries out one step: turns the pointer into a proposed position, lets the delegate change it,
// picks the collapse states and final position from the fixed limits, then moves the divider and
// its two panes. Other panes are not touched.
void TWKSplitView::trackDrag(const QPointF& globalPosition)
{
    Drag& drag = *s_activeDrag;
    if (!drag.previous || !drag.next) {
        endDrag();
        return;
    }
    QWidget* previous = drag.previous;
    QWidget* next = drag.next;
    TWKSplitViewDelegate* const splitDelegate = delegate();

    int q = majorCoordinate(mapFromGlobal(globalPosition)) + drag.grabOffset;
    if (splitDelegate)
        q = splitDelegate->splitViewConstrainSplitPosition(this, q, drag.divider);

    int position = 0;
    // The two panes have no span to share, for example when both are collapsed. The divider cannot
    // move, so each pane is collapsed if the delegate allows it and opened otherwise.
    if (drag.absoluteMinimum == drag.absoluteMaximum) {
        setSubview(previous, drag.previousMayCollapse);
        setSubview(next, drag.nextMayCollapse);
        position = drag.absoluteMinimum;
    } else if (drag.previousMayCollapse && q < drag.collapsePreviousBelow) {
        setSubview(next, false);
        setSubview(previous, true);
        position = drag.absoluteMinimum;
    } else if (q < drag.workingMinimum) {
        setSubview(previous, false);
        setSubview(next, false);
        position = drag.workingMinimum;
    } else if (q < drag.workingMaximum) {
        setSubview(previous, false);
        setSubview(next, false);
        position = q;
    } else {
        setSubview(previous, false);
        if (drag.nextMayCollapse && q >= drag.collapseNextFrom) {
            setSubview(next, true);
            position = drag.absoluteMaximum;
        } else {
            setSubview(next, false);
            position = drag.workingMaximum;
        }
    }

    // A notification handler may have ended the drag or removed a pane.
    if (s_activeDrag != &drag || !drag.previous || !drag.next || position == drag.lastPosition)
        return;

    const int t = dividerThickness();
    // The did-resize notification has to come last, after the divider, frames and handles are in
    // place, because its autosave handler reads the geometry as it stands.
    postNotification(TWKSplitViewWillResizeSubviewsNotification);
    putDivider(drag.divider, position);
    if (isSubviewCollapsed(previous))
        previous->move(TWKOffScreenPoint);
    else
        setFrameIfChanged(previous,
                          frameAlongMajorAxis(drag.absoluteMinimum, position - drag.absoluteMinimum));
    if (isSubviewCollapsed(next))
        next->move(TWKOffScreenPoint);
    else
        setFrameIfChanged(next, frameAlongMajorAxis(position + t, drag.farEnd - (position + t)));
    updateDividerHandles();
    postNotification(TWKSplitViewDidResizeSubviewsNotification);
    // A handler of the notification above may have ended the drag, so this is checked again before
    // the step is recorded.
    if (s_activeDrag == &drag)
        drag.lastPosition = position;
}

// Safe to call with no drag running. The state is copied and cleared before the delegate is told,
// so a nested call from the delegate returns at once and a new drag can be started from there.
void TWKSplitView::endDrag()
{
    if (!s_activeDrag)
        return;
    qApp->removeEventFilter(&DragTracker::instance());
    QPointer<TWKSplitView> view = s_activeDrag->view;
    const int divider = s_activeDrag->divider;
    s_activeDrag = nullptr;
    if (!view)
        return;
    if (TWKSplitViewDelegate* splitDelegate = view->delegate())
        splitDelegate->splitViewDidFinishDragInDivider(view, divider);
}

void TWKSplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resizeSubviewsWithOldSize(event->oldSize());
}

void TWKSplitView::resizeSubviewsWithOldSize(const QSize& oldSize)
{
    postNotification(TWKSplitViewWillResizeSubviewsNotification);
    TWKSplitViewDelegate* const splitDelegate = delegate();
    // A delegate that returns true replaces only the sizing; the dividers are still derived from
    // the frames it set, and collapsed subviews are parked in either case.
    if (!splitDelegate || !splitDelegate->splitViewResizeSubviewsWithOldSize(this, oldSize))
        adjustSubviews();
    recalculateDividerRects();
    moveCollapsedSubviewsOffScreen();
    postNotification(TWKSplitViewDidResizeSubviewsNotification);
}

// Keeps the thickness of every open subview but the last, which gets the rest. In a vertical view
// 300 wide with dividers of 5 and open panes of 100 and 120 before a collapsed third, 290 is
// available and the second pane becomes 190.
void TWKSplitView::adjustSubviews()
{
    const int count = int(m_subviews.size());
    if (count == 0)
        return;

    QList<int> thicknesses(count, 0);
    qint64 oldTotal = 0;
    QList<int> open;
    for (int i = 0; i < count; ++i) {
        QWidget* view = m_subviews.at(i);
        if (isSubviewCollapsed(view))
            continue;
        thicknesses[i] = thickness(view->geometry());
        oldTotal += thicknesses[i];
        open.append(i);
    }

    // Each divider takes room, including those next to collapsed subviews. A view too small for
    // its dividers has nothing available rather than a negative amount.
    const double room = std::floor(double(majorSize()) - double(dividerThickness()) * (count - 1));
    const int available = room > 0 ? int(room) : 0;

    if (oldTotal == 0) {
        // Nothing had a size yet: the first open subview (or subview 0, expanded by the
        // layout) gets everything.
        thicknesses[open.isEmpty() ? 0 : open.first()] = available;
        layoutSubviewsUsingThicknesses(thicknesses);
        return;
    }

    // The total above is not zero, so at least one subview is open and the list cannot be empty.
    const int last = open.last();
    qint64 before = 0;
    for (int i : open) {
        if (i != last)
            before += thicknesses.at(i);
    }
    thicknesses[last] = int(std::max<qint64>(1, available - before));

    // Only when the last open subview had to keep one point: take the excess from the open
    // subviews one point each, spread at random, never below zero.
    qint64 sum = 0;
    for (int i : open)
        sum += thicknesses.at(i);
    qint64 difference = sum - available;
    const int step = difference > 0 ? -1 : 1;
    difference = std::llabs(difference);
    qint64 unvisited = open.size();
    for (int i : open) {
        if (difference == 0)
            break;
        // Each subview steps with probability difference / unvisited, and with certainty once the
        // two are equal. With one point to remove from three panes the chances run 1/3, then 1/2,
        // then 1, so exactly one pane loses it unless a pane of zero is passed over.
        const bool steps =
            difference == unvisited ||
            double(std::rand()) < (double(difference) / double(unvisited)) * (double(RAND_MAX) + 1.0);
        if (steps && !(step < 0 && thicknesses.at(i) == 0)) {
            thicknesses[i] += step;
            --difference;
        }
        --unvisited;
    }
    layoutSubviewsUsingThicknesses(thicknesses);
}

// Places the subviews one after another with a divider's gap between them. A zero leaves a
// collapsed subview alone and gives an open one an empty frame; any other value expands a
// collapsed subview.
void TWKSplitView::layoutSubviewsUsingThicknesses(const QList<int>& thicknesses)
{
    const int count = int(std::min(m_subviews.size(), thicknesses.size()));
    const int t = dividerThickness();
    int lastSized = -1;
    for (int i = 0; i < count; ++i) {
        if (thicknesses.at(i) != 0)
            lastSized = i;
    }

    int position = 0;
    for (int i = 0; i < count; ++i) {
        // Expanding below posts a notification whose handler may change the subviews.
        if (i >= m_subviews.size())
            break;
        QWidget* view = m_subviews.at(i);
        if (thicknesses.at(i) == 0) {
            if (!isSubviewCollapsed(view))
                setFrameIfChanged(view, frameAlongMajorAxis(position, 0));
        } else {
            if (isSubviewCollapsed(view))
                setSubview(view, false);
            int size = thicknesses.at(i);
            // Absorbs whatever the given thicknesses leave over or exceed, while reserving the
            // dividers behind it. In 300 points with dividers of 5 and thicknesses 100, 190 and 0,
            // the second starts at 105 and gets 300 - 105 - 5 = 190.
            if (i == lastSized) {
                // The last sized subview always reaches the far edge.
                size = majorSize() - position - (count - 1 - i) * t;
                if (size <= 0)
                    size = 0;
            }
            setFrameIfChanged(view, frameAlongMajorAxis(position, size));
            position += size;
        }
        if (i < count - 1)
            position += t;
    }
}

void TWKSplitView::moveCollapsedSubviewsOffScreen()
{
    for (QWidget* view : std::as_const(m_subviews)) {
        if (isSubviewCollapsed(view))
            view->move(TWKOffScreenPoint);
    }
}

void TWKSplitView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const QRect& rect : std::as_const(m_dividerRects))
        drawDividerInRect(painter, rect);
}

void TWKSplitView::drawDividerInRect(QPainter& painter, const QRect& rect)
{
    QStyleOption option;
    option.initFrom(this);
    option.rect = rect;
    // The style's "horizontal" splitter is the one whose panes stand side by side.
    if (m_isVertical)
        option.state |= QStyle::State_Horizontal;
    else
        option.state &= ~QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}

int TWKSplitView::dividerThickness() const
{
    // A style may report a width of 0, and such a divider would cover no coordinate and could not
    // be hit; at least one point is kept.
    return std::max(1, style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, this));
}

int TWKSplitView::getDividerAtMajorCoordinate(int coordinate) const
{
    const int t = dividerThickness();
    for (int i = 0; i < m_dividerRects.size(); ++i) {
        const int start = majorOrigin(m_dividerRects.at(i));
        // The range is half open: a divider at 100 that is 5 thick covers 100 to 104, and 105
        // belongs to the next pane.
        if (start <= coordinate && coordinate < start + t)
            return i;
    }
    return -1;
}

void TWKSplitView::putDivider(int index, int coordinate)
{
    while (m_dividerRects.size() <= index)
        m_dividerRects.append(QRect());
    const int t = dividerThickness();
    const QRect rect = m_isVertical ? QRect(coordinate, 0, t, height()) : QRect(0, coordinate, width(), t);
    if (rect == m_dividerRects.at(index))
        return;
    // Both the old and the new place need repainting, or the divider would leave its former image
    // behind.
    update(m_dividerRects.at(index));
    m_dividerRects[index] = rect;
    update(rect);
    for (int i : {index, index + 1}) {
        if (i < m_subviews.size())
            m_subviews.at(i)->update();
    }
}

// Adds up thicknesses instead of reading the panes' origins, since a collapsed pane's origin is
// off screen. Panes of 100, collapsed and 190 with dividers of 5 give dividers at 100 and 105.
void TWKSplitView::recalculateDividerRects()
{
    const int count = int(m_subviews.size());
    const int t = dividerThickness();
    int position = 0;
    for (int i = 0; i + 1 < count; ++i) {
        QWidget* view = m_subviews.at(i);
        const int at = position + (isSubviewCollapsed(view) ? 0 : thickness(view->geometry()));
        putDivider(i, at);
        position = at + t;
    }
    const int wanted = std::max(0, count - 1);
    while (m_dividerRects.size() > wanted)
        m_dividerRects.removeLast();
    updateDividerHandles();
}

void TWKSplitView::updateDividerHandles()
{
    // Brings the handles to one per rectangle, so handle i always sits over divider i.
    while (m_handles.size() > m_dividerRects.size()) {
        DividerHandle* handle = m_handles.takeLast();
        delete handle;
    }
    while (m_handles.size() < m_dividerRects.size()) {
        // Flagged while it is parented, so that childEvent does not take it for a subview.
        m_addingHandle = true;
        auto* handle = new DividerHandle(this);
        m_addingHandle = false;
        m_handles.append(handle);
        handle->show();
    }
    for (int i = 0; i < m_handles.size(); ++i) {
        DividerHandle* handle = m_handles.at(i);
        handle->setGeometry(m_dividerRects.at(i));
        handle->setCursor(m_currentResizeCursor);
        // Subviews added later would otherwise lie above the handle and take its presses.
        handle->raise();
    }
}

void TWKSplitView::setVertical(bool vertical)
{
    m_isVertical = vertical;
    m_currentResizeCursor = vertical ? m_isVerticalResizeCursor : m_notIsVerticalResizeCursor;
    for (DividerHandle* handle : std::as_const(m_handles))
        handle->setCursor(m_currentResizeCursor);
}

TWKSplitViewDelegate* TWKSplitView::delegate() const
{
    // The QPointer turns null when a QObject delegate dies, while the flag remembers that there
    // was one. Any other delegate cannot be tracked, so its owner must call setDelegate(nullptr)
    // before destroying it.
    if (m_delegateIsQObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void TWKSplitView::setDelegate(TWKSplitViewDelegate* newDelegate)
{
    // Drops the handlers of the former delegate first; otherwise each notification would reach the
    // new one once per earlier call.
    m_notificationCenter->removeObserver(m_delegateObserver);
    m_delegate = newDelegate;
    m_delegateObject = dynamic_cast<QObject*>(newDelegate);
    m_delegateIsQObject = m_delegateObject != nullptr;
    if (!newDelegate)
        return;

    using Handler = void (TWKSplitViewDelegate::*)(const PlNotification&);
    const std::pair<QLatin1String, Handler> observed[] = {
        {TWKSplitViewWillResizeSubviewsNotification, &TWKSplitViewDelegate::splitViewWillResizeSubviews},
        {TWKSplitViewDidResizeSubviewsNotification, &TWKSplitViewDelegate::splitViewDidResizeSubviews},
        {TWKSplitViewDidCollapseSubviewNotification, &TWKSplitViewDelegate::splitViewDidCollapseSubview},
        {TWKSplitViewDidExpandSubviewNotification, &TWKSplitViewDelegate::splitViewDidExpandSubview},
    };
    // The handler is copied under its own name because a structured binding cannot be captured
    // directly before C++20. The delegate is looked up at delivery, so one that has died in the
    // meantime is skipped.
    for (const auto& [name, handler] : observed) {
        m_notificationCenter->addObserver(
            m_delegateObserver, name,
            [this, handler = handler](const PlNotification& notification) {
                if (TWKSplitViewDelegate* current = delegate())
                    (current->*handler)(notification);
            },
            this);
    }
}

void TWKSplitView::setSubview(QWidget* subview, bool isCollapsed)
{
    // Views that are not subviews and unchanged states are ignored, so callers can set the state
    // on every drag step without repeating the notification. The state changes before posting, so
    // handlers already see the new one.
    if (!subview || !m_subviews.contains(subview) || isSubviewCollapsed(subview) == isCollapsed)
        return;
    if (isCollapsed)
        m_collapsedSubviews.insert(subview);
    else
        m_collapsedSubviews.remove(subview);
    postNotification(isCollapsed ? TWKSplitViewDidCollapseSubviewNotification
                                 : TWKSplitViewDidExpandSubviewNotification,
                     subview);
}

QString TWKSplitView::defaultsKeyForName(const QString& name)
{
    return QStringLiteral("TWKSplitView Position ") + name;
}

void TWKSplitView::removePositionUsingName(const QString& name)
{
    PlUserDefaults::standard().removeObjectForKey(defaultsKeyForName(name));
}

void TWKSplitView::savePositionUsingName(const QString& name)
{
    m_defaults->setObject(plistObjectWithSavedPosition(), defaultsKeyForName(name));
}

bool TWKSplitView::setPositionUsingName(const QString& name)
{
    const QVariant saved = m_defaults->objectForKey(defaultsKeyForName(name));
    if (!saved.isValid())
        return false;
    setPositionFromPlistObject(saved);
    return true;
}

bool TWKSplitView::setPositionAutosaveName(const QString& name)
{
    // Comes before any change, so a refused name leaves the current one in force. The view's own
    // current name is refused as well.
    if (!name.isEmpty() && inUsePositionNames().contains(name))
        return false;
    if (!m_positionAutosaveName.isEmpty())
        inUsePositionNames().remove(m_positionAutosaveName);
    m_positionAutosaveName = name.isEmpty() ? QString() : name;
    m_notificationCenter->removeObserver(this, TWKSplitViewDidResizeSubviewsNotification);
    if (m_positionAutosaveName.isEmpty())
        return true;
    // Applied before the save handler is registered, so the layout this causes is not written
    // straight back. With nothing stored under the name, the current layout simply stays.
    setPositionUsingName(m_positionAutosaveName);
    inUsePositionNames().insert(m_positionAutosaveName);
    m_notificationCenter->addObserver(
        this, TWKSplitViewDidResizeSubviewsNotification,
        [this](const PlNotification& notification) { savePositionUsingAutosaveName(notification); }, this);
    return true;
}

void TWKSplitView::savePositionUsingAutosaveName(const PlNotification&)
{
    if (!m_positionAutosaveName.isEmpty())
        savePositionUsingName(m_positionAutosaveName);
}

namespace {

// Accepts the number in whichever numeric type the store returns, so 2 and 2.0 both match. Text
// such as "2" does not.
bool isVersion(const QVariant& value, int version)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() == version;
    default:
        return false;
    }
}

} // namespace

void TWKSplitView::setPositionFromPlistObject(const QVariant& object)
{
    const QVariantMap position = object.toMap();
    if (object.typeId() == QMetaType::QVariantMap &&
        isVersion(position.value(QStringLiteral("version")), savedPositionVersion)) {
        const QVariantList entries = position.value(QStringLiteral("subviews")).toList();
        // If the saved list and the present subviews differ in number, only the common leading
        // part is restored.
        const qsizetype applied = std::min(m_subviews.size(), entries.size());
        // Read every frame first, so a damaged entry leaves all subviews as they were.
        QList<QRect> frames;
        for (qsizetype i = 0; i < applied; ++i) {
            const std::optional<QRect> frame =
                PlRectString::toRect(entries.at(i).toMap().value(QStringLiteral("frame")).toString());
            if (!frame) {
                PlLog::log(
                    QStringLiteral("Ignoring a damaged split view position: subview %1 has no frame").arg(i));
                frames.clear();
                break;
            }
            frames.append(*frame);
        }
        // A damaged entry emptied the list, so the sizes differ and nothing is applied. With no
        // entries at all both are zero, and the orientation is still restored.
        if (frames.size() == applied) {
            // Works on a copy, because setSubview posts notifications whose handlers may change
            // the list during the loop.
            const QList<QWidget*> views = m_subviews;
            for (qsizetype i = 0; i < applied; ++i) {
                QWidget* view = views.at(i);
                setFrameIfChanged(view, frames.at(i));
                setSubview(view, entries.at(i).toMap().value(QStringLiteral("collapsed")).toBool());
            }
            setVertical(position.value(QStringLiteral("isVertical")).toBool());
        }
    }
    // Runs even when the object was ignored. The view's own size has not changed, so the current
    // size is passed as the old one.
    resizeSubviewsWithOldSize(size());
}

QVariantMap TWKSplitView::plistObjectWithSavedPosition() const
{
    QVariantList entries;
    for (QWidget* view : m_subviews) {
        // A collapsed subview is saved with its parked origin and its real size, so the size is
        // kept across saving and restoring.
        entries.append(QVariantMap{
            {QStringLiteral("frame"), PlRectString::fromRect(view->geometry())},
            {QStringLiteral("collapsed"), isSubviewCollapsed(view)},
        });
    }
    return QVariantMap{
        {QStringLiteral("version"), qint64(savedPositionVersion)},
        {QStringLiteral("subviews"), entries},
        {QStringLiteral("isVertical"), m_isVertical},
    };
}

int TWKSplitView::majorCoordinate(const QPointF& point) const
{
    // Rounds down, not toward zero: -0.5 becomes -1, so a point just before the view's edge is not
    // taken for coordinate 0.
    return int(std::floor(m_isVertical ? point.x() : point.y()));
}

int TWKSplitView::majorOrigin(const QRect& rect) const
{
    return m_isVertical ? rect.x() : rect.y();
}

int TWKSplitView::thickness(const QRect& rect) const
{
    return m_isVertical ? rect.width() : rect.height();
}

int TWKSplitView::majorSize() const
{
    return m_isVertical ? width() : height();
}

int TWKSplitView::minorSize() const
{
    return m_isVertical ? height() : width();
}

QRect TWKSplitView::frameAlongMajorAxis(int position, int size) const
{
    // Subviews always fill the other axis. In a vertical view 80 high, position 105 and size 190
    // give the rectangle 105, 0, 190, 80.
    return m_isVertical ? QRect(position, 0, size, minorSize()) : QRect(0, position, minorSize(), size);
}

void TWKSplitView::setFrameIfChanged(QWidget* view, const QRect& frame)
{
    if (view->geometry() == frame)
        return;
    view->setGeometry(frame);
    view->update();
}

void TWKSplitView::postNotification(QLatin1String name, QWidget* subview)
{
    QVariantMap userInfo;
    // Only the collapse and expand notifications name a subview; the resize ones go out with an
    // empty userInfo.
    if (subview)
        userInfo.insert(subviewKey, QVariant::fromValue(subview));
    m_notificationCenter->post(name, this, userInfo);
}
