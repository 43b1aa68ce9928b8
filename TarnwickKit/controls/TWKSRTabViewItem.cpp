/*
 * Keeps the item's strip in a QPointer, so tabBarView() gives nullptr once the strip is destroyed.
 */
#include "TWKSRTabViewItem.h"

#include "TWKSRTabBarView.h"

TWKSRTabBarView* TWKSRTabViewItem::tabBarView() const
{
    return m_keeperView;
}

void TWKSRTabViewItem::setTabBarView(TWKSRTabBarView* tabBarView)
{
    m_keeperView = tabBarView;
}
