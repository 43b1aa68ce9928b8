#pragma once

#include <QString>

#include <functional>
#include <memory>

class HTSRTabBarItemCell;
class QWidget;
class TWKSRTabBarView;

// What a tab cell class offers the tab bar besides its cells' drawing: its name, its metrics,
// the width a label needs and a factory for its cells. Cell classes are registered under their
// class name, and the bar (and the "tabStyleClassName" default) chooses only among registered
// classes; the kit's TWKSRTBISafariStyleCell is registered from the start.
struct HTSRTabBarItemCellProtocol
{
    using WidthOfString = std::function<qreal(const QString& string)>;
    using Factory =
        std::function<std::unique_ptr<HTSRTabBarItemCell>(TWKSRTabBarView* keeperView, QWidget* contentView)>;

    QString className;      // the name the class is registered and chosen by
    QString name;           // the style's display name
    qreal cellHeight = 0.0; // height of a tab
    qreal cellTopMargin = 0.0;
    qreal cellBottomMargin = 0.0;
    bool canHaveCloseButton = false;
    bool canHaveIndicator = false;
    bool reverseEnumerateWhenDraw = false; // the bar draws the cells from the last to the first
    WidthOfString displayWidthOfString;    // width a tab needs for a label (label-width mode)
    Factory create;                        // a new cell of the class

    // A class name, a label width and a factory: what the bar cannot do without.
    bool conforms() const;
    // Height of a bar of these cells: the cell height and both margins.
    qreal barHeight() const { return cellHeight + cellTopMargin + cellBottomMargin; }

    // Registers a class under its class name. Refused (false) when it does not conform or the
    // name is taken: a registered class stays as it is for the life of the process, so bars can
    // keep pointing at it.
    static bool registerCellClass(const HTSRTabBarItemCellProtocol& cellClass);
    // The registered class of that name, or nullptr.
    static const HTSRTabBarItemCellProtocol* cellClassNamed(const QString& className);
};
