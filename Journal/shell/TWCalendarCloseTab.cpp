/*
 * Runs a panel's close tab and keeps the table that tells it whom to ask. A delegate is registered
 * per window; when the mouse is released, the tab looks up the delegate of its own top-level
 * window and calls it. An entry leaves the table when it is reset to null, or when its window or
 * its delegate is destroyed.
 */
#include "TWCalendarCloseTab.h"

#include <QHash>
#include <QMouseEvent>

namespace {

QHash<const QWidget*, TWEditWindowDelegate*>& delegates()
{
    static QHash<const QWidget*, TWEditWindowDelegate*> map;
    return map;
}

} // namespace

TWEditWindowDelegate::~TWEditWindowDelegate()
{
    // One delegate may serve several windows, so the whole table is searched; erase() returns the
    // next iterator, which is why only the other branch advances.
    for (auto it = delegates().begin(); it != delegates().end();) {
        if (it.value() == this)
            it = delegates().erase(it);
        else
            ++it;
    }
}

void TWEditWindowDelegate::setDelegateOfWindow(QWidget* window, TWEditWindowDelegate* delegate)
{
    if (!window)
        return;
    if (!delegate) {
        delegates().remove(window);
        return;
    }
    // Connected only when the window has no entry, so replacing a delegate adds no second handler.
    // The handler uses the pointer purely as a key, since the widget is already being destroyed.
    if (!delegates().contains(window))
        QObject::connect(window, &QObject::destroyed, [window] { delegates().remove(window); });
    delegates().insert(window, delegate);
}

TWEditWindowDelegate* TWEditWindowDelegate::delegateOfWindow(const QWidget* window)
{
    return delegates().value(window);
}

TWCalendarCloseTab::TWCalendarCloseTab(QWidget* parent)
    : TWPanelTab({QColor::fromRgbF(0.7f, 0.18f, 0.18f, 0.55f), QColor::fromRgbF(0.7f, 0.18f, 0.18f, 0.8f),
                  QColor::fromRgbF(0.6f, 0.18f, 0.18f, 1.0f), QColor::fromRgbF(0.7f, 0.18f, 0.18f, 0.9f)},
                 parent)
{
    setToolTip(QStringLiteral("Click to put the view back in the main window Browser."));
    setAccessibleName(QStringLiteral("Close"));
    // The one tab a key can use: Space clicks it, as it does any button.
    setFocusPolicy(Qt::TabFocus);
}

QList<QLineF> TWCalendarCloseTab::iconLines() const
{
    return {QLineF(-4, -3, 2, 3), QLineF(-4, 3, 2, -3)};
}

void TWCalendarCloseTab::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first: the delegate may close the panel, so nothing of the tab is used
    // after that call.
    TWPanelTab::mouseReleaseEvent(event);
    if (TWEditWindowDelegate* delegate = TWEditWindowDelegate::delegateOfWindow(window()))
        delegate->closeEditWindow(this);
}
