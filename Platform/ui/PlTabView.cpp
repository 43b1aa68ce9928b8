#include "PlTabView.h"

#include "PlTabViewItem.h"

#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The widget of a page that takes the keyboard: the one that last had it there, else the page
// itself or its first descendant that takes focus.
QWidget* focusTargetOf(QWidget* page)
{
    if (QWidget* last = page->focusWidget();
        last && page->isAncestorOf(last) && last->isEnabled() && last->isVisibleTo(page))
        return last;
    if (page->focusPolicy() != Qt::NoFocus)
        return page;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus && child->isEnabled() && child->isVisibleTo(page))
            return child;
    }
    return page;
}

} // namespace

PlTabView::PlTabView(QWidget* parent) : QWidget(parent) {}

PlTabView::~PlTabView()
{
    // The items' views are children and go with the widget.
    for (const auto& item : m_items)
        item->m_tabView = nullptr;
}

PlTabViewItem* PlTabView::addTabViewItem(std::unique_ptr<PlTabViewItem> item)
{
    if (!item || item->m_tabView)
        return nullptr;
    PlTabViewItem* added = item.get();
    added->m_tabView = this;
    m_items.push_back(std::move(item));
    adoptView(added);
    if (PlTabViewDelegate* tabDelegate = delegate())
        tabDelegate->tabViewDidChangeNumberOfTabViewItems(this);
    return added;
}

void PlTabView::removeTabViewItem(PlTabViewItem* item)
{
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [item](const auto& candidate) { return candidate.get() == item; });
    if (found == m_items.end())
        return;
    std::unique_ptr<PlTabViewItem> removed = std::move(*found);
    m_items.erase(found);
    if (m_selectedItem == item)
        m_selectedItem = nullptr;
    removed->m_tabView = nullptr;
    if (QWidget* view = removed->view()) {
        switchPages(view, nullptr);
        view->deleteLater();
    }
    removed.reset();
    if (PlTabViewDelegate* tabDelegate = delegate())
        tabDelegate->tabViewDidChangeNumberOfTabViewItems(this);
}

QList<PlTabViewItem*> PlTabView::tabViewItems() const
{
    QList<PlTabViewItem*> items;
    items.reserve(qsizetype(m_items.size()));
    for (const auto& item : m_items)
        items.append(item.get());
    return items;
}

PlTabViewItem* PlTabView::tabViewItemAtIndex(int index) const
{
    if (index < 0 || index >= numberOfTabViewItems())
        return nullptr;
    return m_items[size_t(index)].get();
}

int PlTabView::indexOfTabViewItem(const PlTabViewItem* item) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (item && m_items[i].get() == item)
            return int(i);
    }
    return -1;
}

int PlTabView::indexOfTabViewItemWithIdentifier(const QVariant& identifier) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->identifier() == identifier)
            return int(i);
    }
    return -1;
}

void PlTabView::selectTabViewItem(PlTabViewItem* item)
{
    if (!item || item == m_selectedItem || indexOfTabViewItem(item) < 0)
        return;
    // The delegate may change the items while it is asked: check again after each call.
    QPointer<PlTabView> self(this);
    if (PlTabViewDelegate* tabDelegate = delegate()) {
        if (!tabDelegate->tabViewShouldSelectTabViewItem(this, item))
            return;
    }
    if (!self || indexOfTabViewItem(item) < 0)
        return;
    if (PlTabViewDelegate* tabDelegate = delegate())
        tabDelegate->tabViewWillSelectTabViewItem(this, item);
    if (!self || indexOfTabViewItem(item) < 0 || item == m_selectedItem)
        return;

    PlTabViewItem* previous = m_selectedItem;
    m_selectedItem = item;
    switchPages(previous ? previous->view() : nullptr, item->view());
    if (PlTabViewDelegate* tabDelegate = delegate())
        tabDelegate->tabViewDidSelectTabViewItem(this, item);
}

void PlTabView::selectTabViewItemAtIndex(int index)
{
    selectTabViewItem(tabViewItemAtIndex(index));
}

void PlTabView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_selectedItem && m_selectedItem->view())
        m_selectedItem->view()->setGeometry(rect());
}

void PlTabView::adoptView(PlTabViewItem* item, QWidget* replaced)
{
    QWidget* view = item->view();
    if (view && view->parentWidget() != this)
        view->setParent(this);
    if (item == m_selectedItem) {
        switchPages(replaced, view);
        return;
    }
    if (view)
        view->hide();
    if (replaced)
        replaced->hide();
}

bool PlTabView::holdsWindowFocus(const QWidget* page) const
{
    // The window's focus widget, not the application's: the window need not be active.
    const QWidget* focus = window()->focusWidget();
    return page && focus && (focus == page || page->isAncestorOf(focus));
}

void PlTabView::switchPages(QWidget* hidden, QWidget* shown)
{
    const bool moveFocus =
        (hidden && holdsWindowFocus(hidden)) || (m_focusAwaitsPage && window()->focusWidget() == this);
    m_focusAwaitsPage = false;
    if (shown) {
        shown->setGeometry(rect());
        shown->show();
    }
    // The focus goes first: hiding a widget that holds it lets Qt pass it on to any neighbour.
    if (moveFocus && shown) {
        focusTargetOf(shown)->setFocus(Qt::OtherFocusReason);
    } else if (moveFocus) {
        // Nothing is shown yet: the tab view keeps the focus for the page the owner shows next.
        setFocus(Qt::OtherFocusReason);
        m_focusAwaitsPage = true;
    }
    if (hidden && hidden != shown)
        hidden->hide();
}
