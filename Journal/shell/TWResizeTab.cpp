/*
 * Turns a drag on the tab into a new size for the window that holds it. A press records the mouse
 * position and the window's geometry, and each move computes the frame afresh from those two
 * through resizedFrame, unless the platform is Wayland, where the press starts a system resize and
 * records nothing.
 */
#include "TWResizeTab.h"

#include "PlChildWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

TWResizeTab::TWResizeTab(QWidget* parent) : TWPanelTab(greyColors(), parent)
{
    setToolTip(QStringLiteral("Click and drag to resize the view."));
    setAccessibleName(QStringLiteral("Resize"));
}

QList<QLineF> TWResizeTab::iconLines() const
{
    return {QLineF(-4, -2, 1, -6), QLineF(-4, 2, 1, -2), QLineF(-4, 6, 1, 2)};
}

bool TWResizeTab::drawsTab() const
{
    return !PlChildWindow::parentWindow(window());
}

QRect TWResizeTab::resizedFrame(const QRect& pressedFrame, const QPoint& globalPressed,
                                const QPoint& globalNow, const QSize& minimum)
{
    const QPoint move = globalNow - globalPressed;
    // With a pressed size of 300 by 200, a minimum of 200 by 150 and a move of (-150, 20), the
    // result is 200 by 220. Measuring from the press, not the last move, keeps the clamping from
    // adding up.
    const QSize size(std::max(minimum.width(), pressedFrame.width() + move.x()),
                     std::max(minimum.height(), pressedFrame.height() + move.y()));
    return QRect(pressedFrame.topLeft(), size);
}

void TWResizeTab::mousePressEvent(QMouseEvent* event)
{
    TWPanelTab::mousePressEvent(event);
    QWidget* panel = window();
    if (QGuiApplication::platformName() == QLatin1String("wayland") && panel->windowHandle()) {
        panel->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        return;
    }
    m_pressed = true;
    m_pressedAt = event->globalPosition().toPoint();
    m_pressedFrame = panel->geometry();
}

void TWResizeTab::mouseMoveEvent(QMouseEvent* event)
{
    // Under Wayland m_pressed stays false, so moves never compete with the system resize.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    QWidget* panel = window();
    const QPoint now = event->globalPosition().toPoint();
    const QRect frame = resizedFrame(m_pressedFrame, m_pressedAt, now, panel->minimumSize());
    if (frame != panel->geometry())
        panel->setGeometry(frame);
}
