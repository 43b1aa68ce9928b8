#pragma once

#include "TWKSegmentedControlDetachable.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>

class PlTabView;
class TWKSegmentedControl;

// A tab view whose tabs are the segments of a TWKSegmentedControl below (or above) a tabless
// content area. A tab can be torn off: Ctrl-press its segment, hold half a second, drag the
// picture that appears and let go; the tab's content then moves into a titled window that grows
// from the picture to the content's size, and a TWKPlaceholderView stands in the tab meanwhile.
// Closing that window brings the content back.
class TWKTabView : public QWidget, public TWKSegmentedControlDetachDelegate
{
    Q_OBJECT

public:
    // The bar sits at the bottom in this position, at the top in any other.
    static constexpr int bottomTabPosition = 100;

    explicit TWKTabView(QWidget* parent = nullptr);
    ~TWKTabView() override;

    // A new tab, identified and labelled by `title`, showing `view` (may be nullptr).
    void addItemWithTitle(const QString& title, QWidget* view);

    int tabPosition() const { return m_tabPosition; }
    void setTabPosition(int position);
    // The button style of the bar (1000-1003).
    int tabStyle() const { return m_tabStyle; }
    void setTabStyle(int style);
    double maxTabWidth() const { return m_maxTabWidth; }
    void setMaxTabWidth(double width);
    // The height of the bar.
    double tabBarSize() const { return m_tabBarHeight; }
    void setTabBarSize(double height);

    TWKSegmentedControl* tabBar() const { return m_tabBar; }
    PlTabView* contentView() const { return m_tabView; }
    // The window that holds tab `index`'s content while it is detached, or nullptr.
    QWidget* detachedWindowForTab(int index) const;

    // Where the bar goes in a view of `size`: bar height tall, 2 pixels from the outer edge and
    // 8 from the content, inset 4 at the sides, and no wider than the tabs at their widest,
    // centred.
    static QRect tabBarFrame(const QSize& size, int position, double barHeight, int tabCount,
                             double maxTabWidth);

    // The bar's detach request: {"cellWindowFrame", "detachedCell", "detachedCellIndex"}.
    void detachItem(const QVariantMap& request) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void calculateLayout();
    void windowWillClose(QWidget* window);

    TWKSegmentedControl* m_tabBar = nullptr;
    PlTabView* m_tabView = nullptr;
    int m_tabPosition = 0;
    int m_tabStyle = 0;
    double m_maxTabWidth = 0;
    double m_tabBarHeight = 0;
    QHash<int, QPointer<QWidget>> m_detachedWindows; // by tab index
};
