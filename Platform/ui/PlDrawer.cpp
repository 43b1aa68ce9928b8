/*
 * Slides a panel in at the left or right side of a main window, widening the panel and the window
 * together so that the window's own content keeps its size. openOnEdge() wraps the central widget
 * in a host, adds a new panel of no width and starts slidePanel(), which ends in finishOpening().
 * close() runs the slide backwards into finishClosing(), which deletes the panel but not the
 * content view. The state runs from Closed through Opening, Open and Closing back to Closed. A
 * panel's fixed width, read back through maximumWidth(), is the room it takes.
 */
#include "PlDrawer.h"

#include "PlAnimation.h"
#include "PlLog.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QList>

#include <QMainWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>

// The panel of one drawer: the content view inset by half the border on each side, anchored to
// the inner edge so that it slides out from behind the window's content. Its inner border is the
// grip that resizes the drawer.
class PlDrawerPanel : public QWidget
{
public:
    PlDrawerPanel(PlDrawer* drawer, Qt::Edge edge) : QWidget(nullptr), m_drawer(drawer), m_edge(edge)
    {
        setObjectName(QStringLiteral("plDrawerPanel"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, colours.color(QPalette::Window).darker(106));
        setPalette(colours);
        // Without tracking, move events arrive only while a button is held, and the cursor would
        // not change over the grip.
        setMouseTracking(true);
    }

    Qt::Edge edge() const { return m_edge; }
    PlDrawer* drawer() const { return m_drawer; }

    void placeContent()
    {
        QWidget* content = m_drawer ? m_drawer->contentView() : nullptr;
        if (!content || content->parentWidget() != this)
            return;
        const int inset = PlDrawer::borderWidth / 2;
        const int width = m_drawer->contentSize().width();
        // The content keeps its full width while the panel is narrower, so a slide uncovers it
        // instead of squeezing it. With a border of 10 and content 200 wide, a left panel that is
        // 110 wide puts it at 110 - 5 - 200 = -95, and its right part shows.
        const int x = m_edge == Qt::RightEdge ? inset : this->width() - inset - width;
        content->setGeometry(x, 0, width, height());
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeContent(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        const int x = m_edge == Qt::RightEdge ? 0 : width() - 1;
        painter.drawLine(x, 0, x, height());
    }

    bool onInnerEdge(const QPoint& point) const
    {
        const int grip = PlDrawer::borderWidth / 2;
        return m_edge == Qt::RightEdge ? point.x() < grip : point.x() >= width() - grip;
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !onInnerEdge(event->position().toPoint())) {
            // An ignored press goes on to the parent widget.
            event->ignore();
            return;
        }
        m_dragging = true;
        // Global coordinates, because the panel's own origin can move while its width changes
        // under the pointer.
        m_lastX = qRound(event->globalPosition().x());
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        setCursor(m_dragging || onInnerEdge(event->position().toPoint()) ? Qt::SplitHCursor
                                                                         : Qt::ArrowCursor);
        if (!m_dragging || !m_drawer)
            return;
        const int x = qRound(event->globalPosition().x());
        // The inner edge moving away from the window's edge widens the drawer.
        const int change = m_edge == Qt::RightEdge ? m_lastX - x : x - m_lastX;
        m_lastX = x;
        if (change != 0)
            m_drawer->dragInnerEdge(change);
    }

    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Goes through performClose(), so the delegate can refuse, as it cannot with close().
        if (m_drawer && onInnerEdge(event->position().toPoint()))
            m_drawer->performClose();
    }

private:
    QPointer<PlDrawer> m_drawer;
    Qt::Edge m_edge;
    bool m_dragging = false;
    int m_lastX = 0;
};

namespace {

// The central widget of a window with drawers: the window's own content between the panels of
// its left drawers (the newest outermost) and its right ones.
class PlDrawerHost : public QWidget
{
public:
    explicit PlDrawerHost(QWidget* content)
    {
        setObjectName(QStringLiteral("plDrawerHost"));
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        // Only the content has a stretch factor, so it takes up the width that the fixed panels
        // leave.
        m_layout->addWidget(content, 1);
        m_content = content;
    }

    QWidget* content() const { return m_content; }

    void addPanel(PlDrawerPanel* panel)
    {
        if (panel->edge() == Qt::RightEdge)
            m_layout->addWidget(panel);
        else
            m_layout->insertWidget(0, panel);
        // A widget added to a parent that is already visible stays hidden until it is shown.
        panel->show();
    }

    // In the layout's order, from the window's left edge to its right edge.
    QList<PlDrawerPanel*> panels() const
    {
        QList<PlDrawerPanel*> panels;
        for (int index = 0; index < m_layout->count(); ++index) {
            // The window's own content is in the same layout and is skipped by the cast.
            if (auto* panel = dynamic_cast<PlDrawerPanel*>(m_layout->itemAt(index)->widget()))
                panels.append(panel);
        }
        return panels;
    }

    static PlDrawerHost* of(const QWidget* window)
    {
        const auto* mainWindow = qobject_cast<const QMainWindow*>(window);
        // Null for a window that is not a QMainWindow or has had no drawer opened on it yet.
        return mainWindow ? dynamic_cast<PlDrawerHost*>(mainWindow->centralWidget()) : nullptr;
    }

    static PlDrawerHost* install(QMainWindow* window)
    {
        // The host stays in place after its drawers have closed, and later openings use it again.
        if (PlDrawerHost* host = of(window))
            return host;
        // Taking the central widget out and giving it a new parent can lose the keyboard focus, so
        // it is remembered and put back below.
        QWidget* focus = window->focusWidget();
        // Taken out first, because setCentralWidget() deletes the widget it replaces.
        QWidget* content = window->takeCentralWidget();
        if (!content)
            content = new QWidget;
        auto* host = new PlDrawerHost(content);
        window->setCentralWidget(host);
        content->show();
        if (focus && window->isAncestorOf(focus))
            focus->setFocus();
        return host;
    }

private:
    QHBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
};

Qt::Edge leftOrRight(Qt::Edge edge)
{
    // Drawers open only at the sides: a top or bottom edge counts as left.
    return edge == Qt::RightEdge ? Qt::RightEdge : Qt::LeftEdge;
}

// The window's layout settles at once, so that its minimum size follows a panel's new width
// before the window itself is resized.
void settleLayout(QWidget* window)
{
    // The host's layout goes first, because the window's minimum size is worked out from it.
    if (PlDrawerHost* host = PlDrawerHost::of(window))
        host->layout()->activate();
    if (window->layout())
        window->layout()->activate();
}

QRect between(const QRect& from, const QRect& to, qreal progress)
{
    // Only x and width change. For a left drawer 200 wide, a window at x 300 and 800 wide goes to
    // x 100 and 1000 wide; halfway it is at 200 and 900 wide, so its right edge stays at 1100.
    auto at = [progress](int a, int b) { return a + qRound((b - a) * progress); };
    return QRect(at(from.x(), to.x()), from.y(), at(from.width(), to.width()), from.height());
}

} // namespace

PlDrawer::PlDrawer(const QSize& contentSize, Qt::Edge preferredEdge, QObject* parent)
    : QObject(parent), m_contentSize(contentSize), m_preferredEdge(leftOrRight(preferredEdge)),
      m_edge(m_preferredEdge)
{
}

PlDrawer::~PlDrawer()
{
    if (m_state == State::Closed || !m_panel)
        return;
    QMainWindow* window = m_parentWindow;
    // The slide's callbacks can still reach this drawer here, so finishing a close may already
    // have deleted the panel. That is why m_panel is checked again.
    if (window)
        PlAnimation::finish(window);
    if (!m_panel)
        return;
    // Read before removePanel() deletes the panel; the window then gives back this much width on
    // the drawer's side.
    const int width = m_panel->maximumWidth();
    removePanel();
    if (window) {
        settleLayout(window);
        const QRect geometry = window->geometry();
        window->setGeometry(m_edge == Qt::RightEdge ? geometry.adjusted(0, 0, -width, 0)
                                                    : geometry.adjusted(width, 0, 0, 0));
    }
}

void PlDrawer::setContentView(QWidget* view)
{
    if (m_contentView == view)
        return;
    // The old view is hidden and left without a parent, not deleted.
    if (m_contentView && m_panel && m_contentView->parentWidget() == m_panel) {
        m_contentView->hide();
        m_contentView->setParent(nullptr);
    }
    m_contentView = view;
    if (view && m_panel) {
        view->setParent(m_panel);
        view->show();
        m_panel->placeContent();
    }
}

void PlDrawer::setContentSize(const QSize& size)
{
    m_contentSize = size.expandedTo(m_minContentSize);
    // An open drawer changes its panel only and the window is not resized. A closed one uses the
    // new size when it next opens.
    if (m_panel && m_state == State::Open) {
        m_panel->setFixedWidth(panelWidth());
        m_panel->placeContent();
    }
}

void PlDrawer::setMinContentSize(const QSize& size)
{
    m_minContentSize = size;
    // Only the height acts on the panel directly; the minimum width is applied in setContentSize()
    // and dragInnerEdge().
    if (m_panel)
        m_panel->setMinimumHeight(size.height());
}

void PlDrawer::setPreferredEdge(Qt::Edge edge)
{
    m_preferredEdge = leftOrRight(edge);
    // A drawer that is not closed stays on its edge; finishClosing() takes over the new
    // preference.
    if (m_state == State::Closed)
        m_edge = m_preferredEdge;
}

QWidget* PlDrawer::panel() const
{
    return m_panel;
}

void PlDrawer::openOnEdge(Qt::Edge edge)
{
    // A close still under way is brought to its end first, so that the drawer can open again from
    // Closed.
    if (m_state == State::Closing && m_parentWindow)
        PlAnimation::finish(m_parentWindow);
    if (m_state != State::Closed)
        return;
    QMainWindow* window = m_parentWindow;
    if (!window) {
        PlLog::log(QStringLiteral("*** PlDrawer: no main window to open the drawer on"));
        return;
    }
    m_edge = leftOrRight(edge);
    // A change of the window still under way ends first: the slide starts from where it ends.
    PlAnimation::finish(window);
    if (m_delegate)
        m_delegate->drawerWillOpen(this);

    PlDrawerHost* host = PlDrawerHost::install(window);
    auto* panel = new PlDrawerPanel(this, m_edge);
    m_panel = panel;
    // With no width at first, adding the panel does not push the window's content aside before the
    // slide starts.
    panel->setFixedWidth(0);
    panel->setMinimumHeight(m_minContentSize.height());
    if (m_contentView) {
        m_contentView->setParent(panel);
        m_contentView->show();
    }
    host->addPanel(panel);

    // Set before the slide starts, because finishOpening() does nothing in any other state.
    m_state = State::Opening;
    slidePanel(window, 0, panelWidth(), &PlDrawer::finishOpening);
}

void PlDrawer::slidePanel(QMainWindow* window, int fromWidth, int toWidth, void (PlDrawer::*done)())
{
    const int change = toWidth - fromWidth;
    const QRect start = window->geometry();
    // For a panel growing from 0 to 200 on the right, a window 800 wide ends at 1000. On the left
    // its x also drops by 200. A closing slide has a negative change and undoes this.
    const QRect end =
        m_edge == Qt::RightEdge ? start.adjusted(0, 0, change, 0) : start.adjusted(-change, 0, 0, 0);
    // The drawer or the window may be destroyed while the slide runs, so the callbacks hold
    // guarded pointers and check them.
    QPointer<PlDrawer> self(this);
    QPointer<QMainWindow> target(window);
    PlAnimation::run(
        window,
        [self, target, start, end, fromWidth, toWidth](qreal progress) {
            if (!self || !target || !self->m_panel)
                return;
            // The panel's width first: the window's move and resize then see its room taken. When
            // it shrinks, the window's minimum size follows it at once.
            self->m_panel->setFixedWidth(qRound(fromWidth * (1.0 - progress) + toWidth * progress));
            if (toWidth < fromWidth)
                settleLayout(target);
            target->setGeometry(between(start, end, progress));
        },
        [self, done] {
            if (self)
                (self.data()->*done)();
        });
}

void PlDrawer::finishOpening()
{
    if (m_state != State::Opening)
        return;
    m_state = State::Open;
    if (m_parentWindow)
        settleLayout(m_parentWindow);
    if (m_panel)
        m_panel->placeContent();
    if (m_delegate)
        m_delegate->drawerDidOpen(this);
}

void PlDrawer::close()
{
    // An opening still under way is completed first, so the delegate hears that the drawer did
    // open before it hears that it will close.
    if (m_state == State::Opening && m_parentWindow)
        PlAnimation::finish(m_parentWindow);
    if (m_state != State::Open)
        return;
    if (m_delegate)
        m_delegate->drawerWillClose(this);
    QMainWindow* window = m_parentWindow;
    // With no window or panel there is nothing to slide, but the state and the delegate still get
    // their end of the close.
    if (!window || !m_panel) {
        finishClosing();
        return;
    }

    PlAnimation::finish(window);
    // Checked again, because the delegate or the end of another change of the window may have
    // altered this drawer.
    if (m_state != State::Open || !m_panel)
        return;
    m_state = State::Closing;
    slidePanel(window, m_panel->maximumWidth(), 0, &PlDrawer::finishClosing);
}

void PlDrawer::finishClosing()
{
    removePanel();
    // Closed is set before the delegate is told, so the delegate may open the drawer again from
    // that call.
    m_state = State::Closed;
    m_edge = m_preferredEdge;
    if (m_delegate)
        m_delegate->drawerDidClose(this);
}

void PlDrawer::removePanel()
{
    // The view is detached first, since deleting the panel would delete its children too.
    if (m_contentView && m_panel && m_contentView->parentWidget() == m_panel) {
        m_contentView->hide();
        m_contentView->setParent(nullptr);
    }
    delete m_panel.data();
    if (m_parentWindow)
        settleLayout(m_parentWindow);
}

void PlDrawer::toggle()
{
    // A drawer that is closing counts as closed, so toggling it opens it again.
    if (m_state == State::Open || m_state == State::Opening)
        close();
    else
        open();
}

void PlDrawer::performClose()
{
    if (m_state != State::Open)
        return;
    if (m_delegate && !m_delegate->drawerShouldClose(this))
        return;
    close();
}

void PlDrawer::dragInnerEdge(int widthChange)
{
    if (m_state != State::Open || !m_panel)
        return;
    PlDrawerHost* host = m_parentWindow ? PlDrawerHost::of(m_parentWindow) : nullptr;
    // A drag cannot go below the minimum: with content 200 wide and a minimum of 150, a change of
    // -80 gives 150, not 120.
    int width = qMax(m_contentSize.width() + widthChange, m_minContentSize.width());
    if (host && host->content() && widthChange > 0) {
        // The other content gives up room only down to its own minimum.
        QWidget* content = host->content();
        // If the window's content is 500 wide and needs 470, 30 is spare, so a drag of 50 widens a
        // drawer of 200 to 230 only.
        const int spare = qMax(0, content->width() - content->minimumSizeHint().width());
        width = qMin(width, m_contentSize.width() + spare);
    }
    if (width == m_contentSize.width())
        return;
    m_contentSize.setWidth(width);
    m_panel->setFixedWidth(panelWidth());
    if (m_parentWindow)
        settleLayout(m_parentWindow);
    m_panel->placeContent();
}

// Lists the drawers from the innermost to the outermost on either edge; empty when the window has
// no host.
QList<PlDrawer*> PlDrawer::drawersOnEdge(const QWidget* window, Qt::Edge edge)
{
    QList<PlDrawer*> drawers;
    const PlDrawerHost* host = PlDrawerHost::of(window);
    if (!host)
        return drawers;
    for (const PlDrawerPanel* panel : host->panels()) {
        if (panel->edge() == leftOrRight(edge) && panel->drawer())
            drawers.append(panel->drawer());
    }
    // The layout holds the left ones outermost first.
    if (leftOrRight(edge) == Qt::LeftEdge)
        std::reverse(drawers.begin(), drawers.end());
    return drawers;
}

int PlDrawer::roomTakenOnEdge(const QWidget* window, Qt::Edge edge)
{
    const PlDrawerHost* host = PlDrawerHost::of(window);
    if (!host)
        return 0;
    int room = 0;
    for (const PlDrawerPanel* panel : host->panels()) {
        // The width the panel is given (fixed), which its geometry follows at the next layout.
        if (panel->edge() == leftOrRight(edge))
            room += panel->maximumWidth();
    }
    return room;
}

QRect PlDrawer::geometryWithoutDrawers(const QWidget* window)
{
    if (!window)
        return {};
    // A window at x 100 and 1000 wide with a left drawer taking 200 gives x 300 and width 800.
    // During a slide the window and the panel change together, so the result stays the same after
    // each step.
    return window->geometry().adjusted(roomTakenOnEdge(window, Qt::LeftEdge), 0,
                                       -roomTakenOnEdge(window, Qt::RightEdge), 0);
}

QRect PlDrawer::frameGeometryWithoutDrawers(const QWidget* window)
{
    if (!window)
        return {};
    return window->frameGeometry().adjusted(roomTakenOnEdge(window, Qt::LeftEdge), 0,
                                            -roomTakenOnEdge(window, Qt::RightEdge), 0);
}
