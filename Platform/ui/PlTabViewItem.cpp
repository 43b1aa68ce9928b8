/*
 * Tells the tab view, if any, when an item's content view changes.
 */
#include "PlTabViewItem.h"

#include "PlTabView.h"

PlTabViewItem::PlTabViewItem(const QVariant& identifier) : m_identifier(identifier) {}

PlTabViewItem::~PlTabViewItem() = default;

void PlTabViewItem::setView(QWidget* view)
{
    if (view == m_view)
        return;
    // Null if the previous view was already deleted.
    QWidget* old = m_view;
    m_view = view;
    if (m_tabView)
        m_tabView->adoptView(this, old);
}
