#pragma once

#include "PlTabView.h"

// A tab view without tabs or border, drawn as a translucent white panel: a tabless tab view whose
// items are chosen by whatever shows the tabs elsewhere. It is never opaque, and its type is
// always "no tabs, no border", whatever type is set.
class TWKWhiteTabView : public PlTabView
{
    Q_OBJECT

public:
    // The kinds of tab view the platform knows; this one is always NoTabsNoBorder.
    enum class TabViewType
    {
        TopTabsBezelBorder,
        LeftTabsBezelBorder,
        BottomTabsBezelBorder,
        RightTabsBezelBorder,
        NoTabsBezelBorder,
        NoTabsLineBorder,
        NoTabsNoBorder
    };

    explicit TWKWhiteTabView(QWidget* parent = nullptr);

    TabViewType tabViewType() const { return TabViewType::NoTabsNoBorder; }
    // Accepted for descriptions and callers that set a type; it changes nothing.
    void setTabViewType(TabViewType type);

protected:
    void paintEvent(QPaintEvent* event) override;
};
