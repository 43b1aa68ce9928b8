/*
 * Turns a drag on the tab into movement of the whole panel window. A press records the global
 * mouse position; each move with the left button held detaches the panel if it is still attached,
 * then shifts it by the distance since the recorded position. That position advances only by what
 * the panel really moved, so the two stay in step when the top limit holds the panel back.
 */
#include "TWCalendarTab.h"

#include "PlChildWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {

TWCalendarTab::AvailableArea& availableAreaOverride()
{
    static TWCalendarTab::AvailableArea area;
    return area;
}

QRect availableArea(const QWidget* panel)
{
    // An empty std::function counts as false, so setting an empty override brings the screen's own
    // area back.
    if (availableAreaOverride())
        return availableAreaOverride()(panel);
    QScreen* screen = panel->screen() ? panel->screen() : QGuiApplication::primaryScreen();
    // Without any screen the null rectangle has top 0, which then serves as the upper limit.
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

TWCalendarTab::TWCalendarTab(QWidget* parent) : TWPanelTab(greyColors(), parent)
{
    setToolTip(QStringLiteral("Click and drag to move the view"));
    setAccessibleName(QStringLiteral("Move"));
}

QList<QLineF> TWCalendarTab::iconLines() const
{
    return {QLineF(-3, -5, -3, 5), QLineF(0, -5, 0, 5), QLineF(3, -2, 3, 2)};
}

void TWCalendarTab::setAvailableAreaForTesting(AvailableArea area)
{
    availableAreaOverride() = std::move(area);
}

QPoint TWCalendarTab::movedOrigin(const QRect& frame, const QPoint& move, const QRect& available)
{
    QPoint origin(frame.x() + move.x(), frame.y());
    // With available top 25, a frame at y 30 and a move of (4, -10), the new top would be 20, so y
    // stays 30 while x still grows by 4. The vertical part is dropped whole, not shortened to
    // reach 25.
    if (frame.y() + move.y() >= available.top())
        origin.setY(frame.y() + move.y());
    return origin;
}

void TWCalendarTab::mousePressEvent(QMouseEvent* event)
{
    TWPanelTab::mousePressEvent(event);
    m_pressed = true;
    m_lastGlobal = event->globalPosition().toPoint();
}

void TWCalendarTab::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    QWidget* panel = window();
    if (QWidget* parent = PlChildWindow::parentWindow(panel)) {
        PlChildWindow::removeChildWindow(parent, panel);
        panel->update();
        for (QWidget* child : panel->findChildren<QWidget*>())
            child->update();
    }
    if (QGuiApplication::platformName() == QLatin1String("wayland") && panel->windowHandle()) {
        // The compositor has the drag from here on; clearing the flag keeps later move events from
        // starting another until the next press.
        m_pressed = false;
        panel->windowHandle()->startSystemMove();
        return;
    }
    const QPoint now = event->globalPosition().toPoint();
    const QPoint move = now - m_lastGlobal;
    if (move.isNull())
        return;
    const QRect frame = panel->frameGeometry();
    const QPoint origin = movedOrigin(frame, move, availableArea(panel));
    panel->move(origin);
    // The mouse keeps its place in the panel: what the panel did not follow is not counted again.
    m_lastGlobal += origin - frame.topLeft();
}
