#pragma once

#include "PlTabViewItem.h"

#include <QPointer>

class TWKSRTabBarView;

// An item of a session tab view: a tab view item that also says whether its content is still
// loading (the strip copies that into the tab's cell at its next rebuild) and knows its strip.
class TWKSRTabViewItem : public PlTabViewItem
{
public:
    explicit TWKSRTabViewItem(const QVariant& identifier = QVariant()) : PlTabViewItem(identifier) {}

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool isLoading) { m_isLoading = isLoading; }

    TWKSRTabBarView* tabBarView() const;
    void setTabBarView(TWKSRTabBarView* tabBarView);

private:
    bool m_isLoading = false;
    QPointer<TWKSRTabBarView> m_keeperView;
};
