/*
 * Keeps child windows at a fixed offset from their parent window and stacked above it. The free
 * functions forward to one shared object that maps each child to its single parent and remembers
 * each parent's last position. An event filter on the parent turns its Move events into a delta
 * applied to the children, and destroyed signals clear the entries of widgets that go away.
 */
#include "PlChildWindow.h"

#include <QEvent>
#include <QHash>
#include <QMoveEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Follows each parent's moves and keeps its children's offsets.
class ChildWindows : public QObject
{
public:
    static ChildWindows& instance()
    {
        static ChildWindows* windows = new ChildWindows;
        return *windows;
    }

    void add(QWidget* parent, QWidget* child)
    {
        if (!parent || !child || parent == child)
            return;
        // A child has one parent at most, so an earlier link is undone before the new one is
        // stored; adding the same pair again just renews it.
        if (QWidget* old = m_parents.value(child))
            remove(old, child);
        m_parents.insert(child, parent);
        m_positions.insert(parent, parent->pos());
        parent->installEventFilter(this);
        connect(parent, &QObject::destroyed, this, &ChildWindows::forget, Qt::UniqueConnection);
        connect(child, &QObject::destroyed, this, &ChildWindows::forget, Qt::UniqueConnection);
        // Above its parent: the window system keeps a transient window over the window it belongs to.
        parent->winId();
        // winId() forces the native window into being; without it windowHandle() can be null and
        // the transient link below would be skipped.
        child->winId();
        if (child->windowHandle() && parent->windowHandle())
            child->windowHandle()->setTransientParent(parent->windowHandle());
    }

    void remove(QWidget* parent, QWidget* child)
    {
        // A pair that is not linked is left alone, so a former parent cannot detach a child that
        // has since moved to another.
        if (!child || m_parents.value(child) != parent)
            return;
        m_parents.remove(child);
        if (child->windowHandle())
            child->windowHandle()->setTransientParent(nullptr);
    }

    QWidget* parentOf(const QWidget* child) const { return m_parents.value(const_cast<QWidget*>(child)); }

    // Scans every link and returns a separate list in hash order, so callers must not rely on the
    // order.
    QList<QWidget*> childrenOf(const QWidget* parent) const
    {
        QList<QWidget*> children;
        for (auto it = m_parents.cbegin(); it != m_parents.cend(); ++it) {
            if (it.value() == parent)
                children.append(it.key());
        }
        return children;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Move)
            return false;
        auto* parent = static_cast<QWidget*>(watched);
        const QPoint now = parent->pos();
        // A parent at (100, 100) that moves to (130, 90) gives (30, -10), and a child at (400,
        // 200) goes to (430, 190). With no stored position the delta is zero.
        const QPoint delta = now - m_positions.value(parent, now);
        m_positions.insert(parent, now);
        if (delta.isNull())
            return false;
        // A child that has children of its own passes the move on through its own Move event.
        for (QWidget* child : childrenOf(parent))
            child->move(child->pos() + delta);
        return false;
    }

private:
    void forget(QObject* object)
    {
        // By the time destroyed is emitted the QWidget part is gone, so the pointer serves only as
        // a key and must not be dereferenced.
        auto* widget = static_cast<QWidget*>(object);
        m_parents.remove(widget);
        m_positions.remove(widget);
        for (auto it = m_parents.begin(); it != m_parents.end();) {
            if (it.value() == widget)
                it = m_parents.erase(it);
            else
                ++it;
        }
    }

    QHash<QWidget*, QWidget*> m_parents;
    QHash<QWidget*, QPoint> m_positions;
};

} // namespace

namespace PlChildWindow {

void addChildWindow(QWidget* parent, QWidget* child)
{
    ChildWindows::instance().add(parent, child);
}

void removeChildWindow(QWidget* parent, QWidget* child)
{
    ChildWindows::instance().remove(parent, child);
}

QWidget* parentWindow(const QWidget* child)
{
    return ChildWindows::instance().parentOf(child);
}

QList<QWidget*> childWindows(const QWidget* parent)
{
    return ChildWindows::instance().childrenOf(parent);
}

} // namespace PlChildWindow
