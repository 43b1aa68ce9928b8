/*
 * Watches a control's mouse events through an event filter and takes over those of a Ctrl-press.
 * The press starts a timer, the timer puts up the floating picture, moves shift it, and the
 * release removes it and hands the delegate a request. Each handler returns true to keep the event
 * from the control, so a press it took must have its moves and release taken as well. There is one
 * gesture object per control, created on first use and owned by the control, and the cell's
 * detached flag outlives the gesture until a reattach call clears it.
 */
#include "TWKSegmentedControlDetachable.h"

#include "TWKGeometryStrings.h"
#include "TWKSegmentedControl.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

const QString gestureName = QStringLiteral("TWKSegmentedControlDetachable");

// The state of one tearing-off gesture on one control: the pending hold, where the pointer was
// last, whether a Ctrl-press is under way, the floating picture and the segment torn off.
class DetachGesture : public QObject
{
public:
    explicit DetachGesture(TWKSegmentedControl* control) : QObject(control), m_control(control)
    {
        setObjectName(gestureName);
        m_holdTimer.setSingleShot(true);
        m_holdTimer.setInterval(TWKSegmentedControlDetachable::holdMilliseconds);
        connect(&m_holdTimer, &QTimer::timeout, this, [this] { detachCell(); });
        control->installEventFilter(this);
    }
    // The picture is also a child of the control. If the control's destruction reaches it first,
    // the QPointer is already null and this deletes nothing.
    ~DetachGesture() override { delete m_cellWindow; }

    QWidget* cellWindow() const { return m_cellWindow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The flag is read at every event, so switching it off makes the filter let everything
        // through without being removed.
        if (watched != m_control || !m_control->isDetachable())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second of two quick presses; left out, that
        // press would reach the control and select.
        case QEvent::MouseButtonDblClick:
            return mouseDown(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return mouseDragged(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return mouseUp(static_cast<QMouseEvent*>(event));
        default:
            return false;
        }
    }

private:
    bool mouseDown(QMouseEvent* event)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        m_holdTimer.stop();
        if (!(event->modifiers() & Qt::ControlModifier)) {
            m_detaching = false;
            return false; // the control's own press: selection and action
        }
        m_lastPosition = event->globalPosition().toPoint();
        m_detaching = true;
        m_heldSegment = -1;
        for (int segment = 0; segment < m_control->segmentCount(); ++segment) {
            // QRectF::contains() includes the edges, so a point on a shared border matches two
            // segments and the later one wins. With segments 100 wide, x = 100 gives segment 1, as
            // it does for the control's own clicks.
            if (m_control->cellFrame(segment).contains(event->position()))
                m_heldSegment = segment;
        }
        if (m_heldSegment >= 0)
            m_holdTimer.start();
        // Taken even when no segment was hit, in which case no timer runs and the release ends the
        // gesture.
        return true; // no selection, no action
    }

    void detachCell()
    {
        TWKSegmentCell* cell = m_control->cellAt(m_heldSegment);
        if (!cell)
            return;
        m_detachedSegment = m_heldSegment;
        // Rounded outwards to whole pixels, so a segment from 33.3 to 66.7 is grabbed from 33 to
        // 67 and loses no edge.
        const QRect frame = m_control->cellFrame(m_heldSegment).toAlignedRect();
        auto* picture = new QLabel(m_control, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // The picture lies under the pointer and must not take the moves and the release that the
        // control has to receive.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Grabbed before the cell is marked detached below; afterwards the picture would show the
        // faded title.
        picture->setPixmap(m_control->grab(frame));
        picture->setGeometry(QRect(m_control->mapToGlobal(frame.topLeft()), frame.size()));
        picture->show();
        picture->raise();
        m_cellWindow = picture;
        cell->setDetached(true);
        m_control->update();
    }

    bool mouseDragged(QMouseEvent* event)
    {
        // Before the picture is up, moves are swallowed but m_lastPosition stays at the press. If
        // the pointer drifts from x = 100 to 108 during the hold, the first move after it, to 109,
        // shifts the picture by 9.
        if (!m_cellWindow)
            return m_detaching;
        const QPoint position = event->globalPosition().toPoint();
        if (position == m_lastPosition)
            return true;
        const QPoint delta = position - m_lastPosition;
        QRect frame = m_cellWindow->geometry();
        frame.translate(delta.x(), 0);
        // Up and down only while the top stays within the screen's available area.
        const QScreen* screen = m_cellWindow->screen();
        // A step that would cross the limit loses its whole vertical part: with the top at 30 and
        // the area starting at 25, a move of -10 shifts the picture sideways only.
        if (!screen || frame.top() + delta.y() >= screen->availableGeometry().top())
            frame.translate(0, delta.y());
        m_cellWindow->setGeometry(frame);
        m_lastPosition = position;
        return true;
    }

    bool mouseUp(QMouseEvent* event)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        // A release before the timeout stops the timer, so detachCell() does not run afterwards.
        m_holdTimer.stop();
        const bool wasDetaching = m_detaching;
        if (m_cellWindow) {
            const QRect frame = m_cellWindow->geometry();
            m_cellWindow->close();
            m_cellWindow->deleteLater();
            // Cleared before the delegate is called, so floatingWindow() already returns nullptr
            // inside detachItem(). The frame was read earlier, while the picture was still open.
            m_cellWindow = nullptr;
            const TWKSegmentCell* cell = m_control->cellAt(m_detachedSegment);
            QVariantMap request;
            request.insert(TWKDetachCellWindowFrameKey, TWKGeometryStrings::stringFromRect(frame));
            request.insert(TWKDetachedCellKey, cell ? cell->stringValue() : QString());
            request.insert(TWKDetachedCellIndexKey, m_detachedSegment);
            m_detaching = false;
            // The delegate is stored as a QObject and the interface is not one, so this casts
            // across: a delegate class must inherit from both. A null delegate gives null and is
            // skipped.
            if (auto* delegate =
                    dynamic_cast<TWKSegmentedControlDetachDelegate*>(m_control->controlDelegate()))
                delegate->detachItem(request);
            return true;
        }
        m_detaching = false;
        // With no picture up, the release is withheld if its press was; an ordinary click passes
        // through to the control.
        return wasDetaching;
    }

    TWKSegmentedControl* m_control;
    QTimer m_holdTimer;
    QPoint m_lastPosition;
    bool m_detaching = false;
    int m_heldSegment = -1;
    int m_detachedSegment = -1;
    QPointer<QWidget> m_cellWindow;
};

DetachGesture* gestureOf(const TWKSegmentedControl* control)
{
    // DetachGesture has no Q_OBJECT, so findChild() can test its type no further than QObject, and
    // the object name is what tells it from the control's other children. No other direct child
    // may use that name.
    return control ? control->findChild<DetachGesture*>(gestureName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

namespace TWKSegmentedControlDetachable {

void setDetachable(TWKSegmentedControl* control, bool detachable)
{
    if (!control)
        return;
    control->setIsDetachable(detachable);
    // A second gesture would filter the same events again, so an existing one is reused. The
    // control owns the new object as its parent.
    if (detachable && !gestureOf(control))
        new DetachGesture(control);
}

QWidget* floatingWindow(const TWKSegmentedControl* control)
{
    const DetachGesture* gesture = gestureOf(control);
    return gesture ? gesture->cellWindow() : nullptr;
}

void reattachCellWithLabel(TWKSegmentedControl* control, const QString& label)
{
    if (!control)
        return;
    // Surplus cells are searched too, so a segment torn off before the count was lowered can still
    // be restored. If two labels match, the lower index is taken, whichever was torn off.
    for (int index = 0; index < control->numberOfCells(); ++index) {
        if (control->cellAt(index)->stringValue().compare(label, Qt::CaseInsensitive) == 0) {
            reattachCellAtIndex(control, index);
            return;
        }
    }
}

void reattachCellAtIndex(TWKSegmentedControl* control, int index)
{
    // A null control or an index outside the cells in use does nothing.
    if (TWKSegmentCell* cell = control ? control->cellAt(index) : nullptr) {
        cell->setDetached(false);
        control->update();
    }
}

} // namespace TWKSegmentedControlDetachable
