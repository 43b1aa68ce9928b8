#include "TWMainWindow.h"

#include "PlAnimation.h"
#include "PlDrawer.h"
#include "PlWindowFrame.h"
#include "PlWindowStyle.h"
#include "TWPaneGeometry.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextEdit>
#include <QToolBar>

#include <QTimer>
#include <algorithm>

TWMainWindow::TWMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainJournalWindow"));
    // "[*]" is where the unsaved-changes mark shows (setWindowModified).
    setWindowTitle(QStringLiteral("Penloft[*]"));
    resize(960, 640);
    PlWindowStyle::setTexturedBackground(this, true);
}

TWMainWindow::~TWMainWindow() = default;

bool TWMainWindow::setFrameAutosaveName(const QString& name)
{
    return PlWindowFrame::setFrameAutosaveName(this, name);
}

QString TWMainWindow::frameAutosaveName() const
{
    return PlWindowFrame::frameAutosaveName(this);
}

void TWMainWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

QRect TWMainWindow::screenArea() const
{
    const QRect frame = PlDrawer::frameGeometryWithoutDrawers(this);
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

int TWMainWindow::minimumFrameWidth() const
{
    if (layout())
        layout()->activate();
    const int minimum = qMax(minimumWidth(), minimumSizeHint().width());
    return qMax(0, minimum - PlDrawer::roomTakenOnEdge(this, Qt::LeftEdge) -
                       PlDrawer::roomTakenOnEdge(this, Qt::RightEdge));
}

int TWMainWindow::adjustmentOnEdge(Qt::Edge edge) const
{
    int amount = 0;
    for (const DrawerAdjustment& adjustment : m_drawerAdjustments) {
        if (adjustment.edge == edge && adjustment.drawer)
            amount += adjustment.amount;
    }
    return amount;
}

void TWMainWindow::adjustWidthForOpenDrawer(PlDrawer* drawer)
{
    if (!drawer || drawer->state() != PlDrawer::State::Closed)
        return;
    // Measured on the window as it will be once a change under way has ended.
    PlAnimation::finish(this);
    // A drawer that went away without closing keeps nothing to give back.
    m_drawerAdjustments.removeIf([](const DrawerAdjustment& adjustment) { return !adjustment.drawer; });
    const Qt::Edge edge = drawer->preferredEdge();
    // The frame without the drawers, but measured from the outer edge of any drawer already open
    // on this side, since the new one opens beyond it.
    QRect frame = PlDrawer::frameGeometryWithoutDrawers(this);
    const int roomOnEdge = PlDrawer::roomTakenOnEdge(this, edge);
    if (edge == Qt::RightEdge)
        frame.setWidth(frame.width() + roomOnEdge);
    else
        frame.setLeft(frame.left() - roomOnEdge);
    const TWPaneGeometry::FrameChange change = TWPaneGeometry::frameMakingRoomForDrawer(
        frame, edge, drawer->contentSize().width(), screenArea(), minimumFrameWidth() + roomOnEdge);
    if (change.amount <= 0)
        return;

    m_drawerAdjustments.append({drawer, edge, change.amount});
    const QRect geometry = this->geometry();
    PlAnimation::setWindowGeometry(this, edge == Qt::RightEdge ? geometry.adjusted(0, 0, -change.amount, 0)
                                                               : geometry.adjusted(change.amount, 0, 0, 0));
}

void TWMainWindow::adjustWidthForClosedDrawer(PlDrawer* drawer)
{
    PlAnimation::finish(this);
    for (int index = 0; index < m_drawerAdjustments.size(); ++index) {
        const DrawerAdjustment adjustment = m_drawerAdjustments.at(index);
        if (!drawer || adjustment.drawer.data() != drawer)
            continue;
        m_drawerAdjustments.removeAt(index);
        const QRect geometry = this->geometry();
        PlAnimation::setWindowGeometry(this, adjustment.edge == Qt::RightEdge
                                                 ? geometry.adjusted(0, 0, adjustment.amount, 0)
                                                 : geometry.adjusted(-adjustment.amount, 0, 0, 0));
        return;
    }
}

void TWMainWindow::settleRoomForDrawers()
{
    PlAnimation::finish(this);
    const QRect area = screenArea();
    for (const Qt::Edge edge : {Qt::LeftEdge, Qt::RightEdge}) {
        const QList<PlDrawer*> drawers = PlDrawer::drawersOnEdge(this, edge);
        if (drawers.isEmpty())
            continue;
        const QRect frame = frameGeometry();
        const int overflow = edge == Qt::RightEdge ? frame.x() + frame.width() - (area.x() + area.width())
                                                   : area.x() - frame.x();
        const int spare = PlDrawer::geometryWithoutDrawers(this).width() - minimumFrameWidth();
        const int taken = qMin(overflow, spare);
        if (taken <= 0)
            continue;
        PlDrawer* outermost = drawers.constLast();
        bool added = false;
        for (DrawerAdjustment& adjustment : m_drawerAdjustments) {
            if (adjustment.drawer == outermost) {
                adjustment.amount += taken;
                added = true;
            }
        }
        if (!added)
            m_drawerAdjustments.append({outermost, edge, taken});
        setGeometry(edge == Qt::RightEdge ? geometry().adjusted(0, 0, -taken, 0)
                                          : geometry().adjusted(taken, 0, 0, 0));
    }
}

void TWMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    settleRoomForDrawers();
    // Once more when the window manager has framed and placed the window.
    QTimer::singleShot(0, this, &TWMainWindow::settleRoomForDrawers);
}

void TWMainWindow::closeEvent(QCloseEvent* event)
{
    if (m_delegate && !m_delegate->windowShouldClose(this)) {
        event->ignore();
        return;
    }
    if (m_delegate)
        m_delegate->windowWillClose(this);
    QMainWindow::closeEvent(event);
}

void TWMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ModifiedChange)
        emit documentEditedChanged(isWindowModified());
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_delegate)
        m_delegate->windowDidBecomeKey(this);
}

// ---- Keyboard focus

// Where a control stands for Tab: the place of the outermost scrolled area it lies in, then its
// place within that area's content. A month of the library's calendar scrolled out above the view
// has a place above the whole window, and came before everything else.
std::pair<QPoint, QPoint> TWMainWindow::tabPlace(const QWidget* widget) const
{
    const QAbstractScrollArea* outermost = nullptr;
    for (const QWidget* above = widget->parentWidget(); above && above != this; above = above->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(above);
            area && area->viewport()->isAncestorOf(widget))
            outermost = area;
    if (!outermost)
        return {widget->mapTo(this, QPoint(0, 0)), QPoint(0, 0)};
    return {outermost->mapTo(this, QPoint(0, 0)), widget->mapTo(outermost->viewport(), QPoint(0, 0))};
}

QList<QWidget*> TWMainWindow::tabOrder() const
{
    // Each part, and whether it runs along one line (left to right, whatever the height of each
    // item) rather than in rows.
    QList<std::pair<QWidget*, bool>> parts;
    for (QToolBar* toolbar : findChildren<QToolBar*>())
        parts.append({toolbar, true});
    for (const char* name : {"libraryView", "bottomBar", "entryPaneView"})
        if (auto* part = findChild<QWidget*>(QLatin1String(name)))
            parts.append({part, false});
    const auto reachable = [this](QWidget* widget) {
        return widget->window() == this && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() &&
               widget->isEnabled() && !widget->focusProxy();
    };
    QList<QWidget*> order;
    for (const auto& [part, oneLine] : std::as_const(parts)) {
        QList<QWidget*> controls;
        if (reachable(part))
            controls.append(part);
        for (QWidget* widget : part->findChildren<QWidget*>())
            if (reachable(widget))
                controls.append(widget);
        const auto before = [oneLine](QPoint a, QPoint b) {
            return oneLine || a.y() == b.y() ? a.x() < b.x() : a.y() < b.y();
        };
        std::stable_sort(controls.begin(), controls.end(), [&](const QWidget* a, const QWidget* b) {
            const auto [areaA, inA] = tabPlace(a);
            const auto [areaB, inB] = tabPlace(b);
            return areaA != areaB ? before(areaA, areaB) : before(inA, inB);
        });
        for (QWidget* widget : std::as_const(controls))
            if (!order.contains(widget))
                order.append(widget);
    }
    // A text that keeps Tab for itself comes last: Tab typed there types a tab, so whatever came
    // after it (the gallery below the entry) would be reached only by going round backwards.
    std::stable_partition(order.begin(), order.end(), [](const QWidget* widget) {
        const auto* text = qobject_cast<const QTextEdit*>(widget);
        return !text || text->tabChangesFocus();
    });
    return order;
}

bool TWMainWindow::focusNextPrevChild(bool next)
{
    const QList<QWidget*> order = tabOrder();
    if (order.isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    // The control with the focus, or the one that holds the widget with the focus.
    int at = -1;
    for (QWidget* widget = focusWidget(); widget && at < 0; widget = widget->parentWidget())
        at = int(order.indexOf(widget));
    const int count = int(order.size());
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    QWidget* const reached = order.at(to);
    reached->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control reached in a scrolled area is scrolled into view, innermost area first.
    for (QWidget* above = reached->parentWidget(); above && above != this; above = above->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(above); area && area->viewport()->isAncestorOf(reached))
            area->ensureWidgetVisible(reached, 0, 0);
    return true;
}
