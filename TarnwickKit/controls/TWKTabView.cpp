/*
 * Pairs a segmented bar with a tabless content view and keeps them in step by index: segment n,
 * item n and key n of m_detachedWindows stand for the same tab. Choosing a segment selects the
 * item. A tear-off request from the bar swaps the item's view for a placeholder and moves the view
 * into a window of its own; an event filter catches that window's close event, undoes the swap and
 * tells the bar. Changes of size, bar position, bar height, tab width or tab count run through
 * calculateLayout.
 */
#include "TWKTabView.h"

#include "PlTabView.h"
#include "PlTabViewItem.h"
#include "TWKButtonStyle.h"
#include "TWKGeometryStrings.h"
#include "TWKPlaceholderView.h"
#include "TWKSegmentedControl.h"

#include <QCloseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int growMilliseconds = 200;
} // namespace

TWKTabView::TWKTabView(QWidget* parent) : QWidget(parent)
{
    m_tabView = new PlTabView(this);
    m_tabView->setGeometry(0, 0, 10, 10);
    m_tabBar = new TWKSegmentedControl(0, TWKButtonStyle::Chalk, this);
    m_tabBar->setGeometry(0, 0, 10, 10);
    m_tabBar->setControlDelegate(this);
    TWKSegmentedControlDetachable::setDetachable(m_tabBar, true);
    // The chosen segment's item is shown.
    connect(m_tabBar, &TWKSegmentedControl::segmentSelected, m_tabView,
            [this](int segment) { m_tabView->selectTabViewItemAtIndex(segment); });
    // The setters return early on an unchanged value; the fields start at 0, so each of these
    // calls takes effect. They must follow the creation of both children, which the layout and the
    // style reach into.
    setTabPosition(bottomTabPosition);
    setTabStyle(TWKButtonStyle::Chalk);
    setMaxTabWidth(60);
    setTabBarSize(21);
}

TWKTabView::~TWKTabView()
{
    // The detached windows are children: they go with the view, and their content with them.
    for (const QPointer<QWidget>& window : std::as_const(m_detachedWindows)) {
        // The QWidget destructor deletes the children after this class's fields are gone, so no
        // event of theirs may come back to eventFilter. The pointer is null for a window that has
        // already been destroyed.
        if (window)
            window->removeEventFilter(this);
    }
}

void TWKTabView::addItemWithTitle(const QString& title, QWidget* view)
{
    auto item = std::make_unique<PlTabViewItem>(title);
    item->setLabel(title);
    if (view)
        item->setView(view);
    // Item and segment are both appended, which keeps their indexes equal; adding to one alone
    // would make the bar select the wrong tab.
    PlTabViewItem* added = m_tabView->addTabViewItem(std::move(item));
    m_tabBar->addSegmentWithLabel(title);
    if (!m_tabView->selectedTabViewItem())
        m_tabView->selectTabViewItem(added);
    // The bar's width depends on the number of tabs, so a new one moves it.
    calculateLayout();
}

void TWKTabView::setTabPosition(int position)
{
    if (position == m_tabPosition)
        return;
    m_tabPosition = position;
    calculateLayout();
}

void TWKTabView::setTabStyle(int style)
{
    if (style == m_tabStyle)
        return;
    m_tabStyle = style;
    m_tabBar->setStyle(style);
    update();
}

void TWKTabView::setMaxTabWidth(double width)
{
    if (width == m_maxTabWidth)
        return;
    m_maxTabWidth = width;
    calculateLayout();
}

void TWKTabView::setTabBarSize(double height)
{
    if (height == m_tabBarHeight)
        return;
    m_tabBarHeight = height;
    calculateLayout();
}

QWidget* TWKTabView::detachedWindowForTab(int index) const
{
    return m_detachedWindows.value(index);
}

QRect TWKTabView::tabBarFrame(const QSize& size, int position, double barHeight, int tabCount,
                              double maxTabWidth)
{
    // The bar's strip is the bar plus 2 on the outer side and 8 on the content's side.
    const double width = size.width();
    double barWidth = width - 8;
    double x = 4;
    // For a view 300 by 200 with the bar at the bottom, height 21 and maximum 60: three tabs need
    // 180 of the 292 available, giving x 60 and y 177. Five tabs would need 300, so the bar keeps
    // 292 at x 4.
    if (barWidth > tabCount * maxTabWidth) {
        barWidth = tabCount * maxTabWidth;
        x = (width - barWidth) / 2;
    }
    const double y = position == bottomTabPosition ? size.height() - 2 - barHeight : 2;
    return QRectF(x, y, barWidth, barHeight).toRect();
}

void TWKTabView::calculateLayout()
{
    const int strip = int(std::lround(m_tabBarHeight + 2 + 8));
    // With a bar of 21 the strip is 31, so a view 200 high leaves 169 for the content. A view
    // lower than the strip gets a content height of 0, not a negative one.
    const int contentHeight = std::max(0, height() - strip);
    m_tabView->setGeometry(0, m_tabPosition == bottomTabPosition ? 0 : strip, width(), contentHeight);
    m_tabBar->setGeometry(
        tabBarFrame(size(), m_tabPosition, m_tabBarHeight, m_tabView->numberOfTabViewItems(), m_maxTabWidth));
    update();
}

void TWKTabView::resizeEvent(QResizeEvent*)
{
    calculateLayout();
}

void TWKTabView::detachItem(const QVariantMap& request)
{
    const QRect frame =
        TWKGeometryStrings::rectFromString(request.value(TWKDetachCellWindowFrameKey).toString()).toRect();
    const QString title = request.value(TWKDetachedCellKey).toString();
    // By the segment's index when the request has it: two tabs may carry one title.
    int index = request.contains(TWKDetachedCellIndexKey)
                    ? request.value(TWKDetachedCellIndexKey).toInt()
                    : m_tabView->indexOfTabViewItemWithIdentifier(title);
    PlTabViewItem* item = m_tabView->tabViewItemAtIndex(index);
    // The title must match too, so an index that no longer fits the named tab detaches nothing.
    if (!item || item->identifier().toString() != title)
        return;
    QWidget* view = item->view();
    // A tab already torn off has only its placeholder to give.
    if (!view || m_detachedWindows.value(index) || qobject_cast<TWKPlaceholderView*>(view))
        return;
    // Read before the view changes parent, since the new window's layout will resize it; the
    // animation needs the old size.
    const QRect viewFrame = view->geometry();
    item->setView(new TWKPlaceholderView(title, nullptr)); // the view stays alive, no longer the item's

    auto* window = new QWidget(this, Qt::Window);
    window->setWindowTitle(title);
    // windowWillClose takes the content out first and then deletes the window itself.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Qt hides a widget when its parent changes.
    view->show();
    window->setGeometry(frame);
    window->installEventFilter(this);
    m_detachedWindows.insert(index, window);
    window->show();
    window->raise();
    window->activateWindow();

    // The window grows from the picture to the content's size around its centre.
    const QSize target = viewFrame.size();
    // A picture of 100 by 40 at (200, 300) growing to 300 by 200 ends at (100, 220); the centre
    // stays at (250, 320).
    const QRect grown(frame.x() - (target.width() - frame.width()) / 2,
                      frame.y() - (target.height() - frame.height()) / 2, target.width(), target.height());
    auto* grow = new QPropertyAnimation(window, "geometry", window);
    grow->setDuration(growMilliseconds);
    grow->setStartValue(frame);
    grow->setEndValue(grown);
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TWKTabView::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on afterwards, so the window still closes in the usual way.
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (m_detachedWindows.key(window, -1) >= 0)
            windowWillClose(window);
    }
    return QWidget::eventFilter(watched, event);
}

void TWKTabView::windowWillClose(QWidget* window)
{
    const int index = m_detachedWindows.key(window, -1);
    // Forgotten first, so that the tab counts as attached again and can be torn off anew.
    m_detachedWindows.remove(index);
    window->removeEventFilter(this);
    PlTabViewItem* item = m_tabView->tabViewItemAtIndex(index);
    QWidget* content = nullptr;
    if (QLayout* layout = window->layout(); layout && layout->count() > 0)
        content = layout->itemAt(0)->widget();
    if (item && content) {
        window->layout()->removeWidget(content);
        // Fetched before setView, after which the item would return the content instead.
        QWidget* placeholder = item->view();
        item->setView(content); // back among the tab view's children
        if (placeholder && placeholder != content)
            placeholder->deleteLater();
    }
    TWKSegmentedControlDetachable::reattachCellAtIndex(m_tabBar, index);
    // Deferred because the window is still in the middle of its own close event.
    window->deleteLater();
}
