#pragma once

#include <QColor>
#include <QLatin1String>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class HTSRTabBarClippedPopUpBtn;
class HTSRTabBarItemCell;
struct HTSRTabBarItemCellProtocol;
class PlTabView;
class PlTabViewItem;
class QAbstractButton;
class QAction;
class QMenu;
class TWKSRTabView;

// The pasteboard type name of tab drags. Tabs cannot be dragged; the name is exported for
// whoever needs to recognise it.
inline constexpr QLatin1String HTSRTabBarViewItemPBType("HTSRTabBarViewItemPBType");

// The strip of tabs at the top of a session tab view (TWKSRTabView), its owner: one cell per tab
// of the owner's content tab view, as many as fit. The tabs that do not fit go into a pull-down
// menu behind a small overflow button at the right end, which also offers "Create New Session";
// when everything fits, a "+" button sits just right of the last tab. Every tab but the first has
// a close button. A click on a tab selects it through the owner; a release inside a close button
// asks the owner's delegate to delete that session; "+" and the menu item ask it for a new one.
// In a split view with a pane after the owner, a grip at the right end drags the divider.
// Tab gives the strip the focus (a click does not); the left and right arrow keys then select
// the tab beside the selected one as a click would.
//
// The strip draws only a background and the grip: the tabs are drawn by cells of an exchangeable
// class (HTSRTabBarItemCellProtocol). Its coordinates are Qt's (origin top left, y downwards),
// one point one pixel, so the cells' numbers hold as written. Every change of tabs, widths,
// modes, style, class or size rebuilds all cells and the menu; cells never outlive a rebuild.
class TWKSRTabBarView : public QWidget
{
    Q_OBJECT

public:
    // What a cell asks the strip to do at the end of its tracking.
    enum Action
    {
        NoAction,
        MatrixAction,         // select the pressed tab
        MatrixActionCloseBtn, // ask for the pressed tab's session to be deleted
        MatrixActionNothing   // only rebuild
    };
    // What the strip's mouse is doing.
    static constexpr int NotTracking = 0;
    static constexpr int TrackingCloseButton = 1; // the pressed cell tracks its close button
    static constexpr int TrackingTabPress = 2;    // a press on a tab body waits for the release
    static constexpr int AccordingMaxWidth = 320; // widest tab in label-width mode
    static constexpr qreal GripWidth = 14;

    explicit TWKSRTabBarView(QWidget* parent = nullptr);
    ~TWKSRTabBarView() override;

    // The owner and its content tab view, whose items are the tabs. Neither is owned.
    TWKSRTabView* delegate() const;
    void setDelegate(TWKSRTabView* delegate);
    PlTabView* tabView() const;
    void setTabView(PlTabView* tabView);

    const HTSRTabBarItemCellProtocol& cellClass() const { return *m_cellClass; }
    // Ignored for nullptr, the current class or a class that does not conform; otherwise the
    // strip takes the class's height (keeping its top edge), the owner lays itself out again and
    // the strip rebuilds.
    void setCellClass(const HTSRTabBarItemCellProtocol* cellClass);
    // The registered class of that name; the "Safari Style" class for any other name.
    void setCellClassWithName(const QString& className);

    // Setters that change the value rebuild; an unchanged value does nothing.
    bool hasCloseButton() const { return m_hasCloseButton; }
    void setHasCloseButton(bool hasCloseButton);
    bool accordingToLabelWidth() const { return m_accordingToLabelWidth; }
    void setAccordingToLabelWidth(bool accordingToLabelWidth);
    int tabBarStyle() const { return m_tabBarStyle; }
    void setTabBarStyle(int style);
    // Handed to every cell at the next rebuild.
    QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }

    // Taken only below 1600 (default) and from 45 up (minimum); neither rebuilds.
    int tabDefaultWidth() const { return m_tabDefaultWidth; }
    void setTabDefaultWidth(int width);
    int tabMinWidth() const { return m_tabMinWidth; }
    void setTabMinWidth(int width);

    qreal tabBarViewHeight() const;
    qreal leftMargin() const { return 0.0; }
    qreal rightMargin() const { return 24.0; }

    // The cells of the visible tabs, in tab order.
    const std::vector<std::unique_ptr<HTSRTabBarItemCell>>& cells() const { return m_cells; }
    // Its index among the visible cells; -1 when it is none of them.
    int indexOfCell(const HTSRTabBarItemCell* cell) const;
    // The cell under the point (and its rectangle), or nullptr.
    HTSRTabBarItemCell* cellForPoint(const QPointF& point, QRectF* cellFrame = nullptr) const;
    // The selected tab's cell after a rebuild or selection change, the pressed cell during a
    // click; -1 for none.
    int selectedCellIndex() const { return m_selectedCellIndex; }
    int trackingMode() const { return m_trackingMode; }

    // The width the cells share: the strip less the right margin, less the grip when the owner
    // sits in a split view with a pane after it (this decides hasSplitViewGrip). Never negative.
    qreal cellSpaceWidth();
    QRectF cellSpaceRect();
    bool hasSplitViewGrip() const { return m_hasSplitViewGrip; }
    QRectF gripRect() const { return m_gripRect; }

    QAbstractButton* newTabButton() const;
    HTSRTabBarClippedPopUpBtn* clippedPopUpButton() const { return m_clippedPopUpBtn; }
    // The overflow menu of the last rebuild (nullptr when every tab fits).
    QMenu* clippedMenu() const;

    // Menu item actions. A label-width menu item toggles the mode and shows the new state.
    void actAccordingToLabelWidthMenu(QAction* item);
    // An item of the overflow menu: selects the tab of its tag; a tag that names no tab, or an
    // item of a menu that a rebuild has replaced, only rebuilds.
    void clippedMenuAction(QAction* item);
    // The actions of a click, on the tab of selectedCellIndex(); each acts only for the strip as
    // sender. matrixAction selects that tab (a click on the selected tab only rebuilds),
    // matrixActionCloseBtn asks the delegate to delete its session, matrixActionNothing
    // rebuilds.
    void matrixAction(QObject* sender);
    void matrixActionCloseBtn(QObject* sender);
    void matrixActionNothing(QObject* sender);
    // A click's actions for the keyboard and assistive technology, on the visible tab at
    // `index`: pressTabAtIndex selects it through the owner as a click does (the owner's delegate
    // may refuse; the selected tab only rebuilds); pressCloseButtonOfTabAtIndex asks the
    // delegate to delete its session. Nothing for an index of no visible tab, or for the close
    // button of a tab that has none.
    void pressTabAtIndex(int index);
    void pressCloseButtonOfTabAtIndex(int index);
    // The visible tab has a close button that a click can reach.
    bool tabHasCloseButton(int index) const;
    // The selected tab's index among the visible cells; -1 when it is in the overflow menu or
    // there is none.
    int selectedTabIndex() const;

    // Called by a cell during its tracking; the strip performs it at the release.
    Action action() const { return m_action; }
    void setAction(Action action) { m_action = action; }

    // The owner's selection changed: cell states and the menu's check marks follow.
    void tabViewDidSelectTabViewItem(PlTabView* tabView, PlTabViewItem* item);
    // The rebuild of all cells and the menu; nothing while no content tab view is set. A rebuild
    // ends a press that is going on, without selecting or deleting anything.
    void updateMatrixAndMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // A close button's rectangle that the strip watches for the pointer, for the cell of that
    // index: the stand-in for a tracking rectangle.
    struct TrackingRect
    {
        int tag = 0;
        QRectF rect;
        int cellIndex = -1;
    };

    int cellIndexForPoint(const QPointF& point, QRectF* cellFrame = nullptr) const;
    int selectedItemIndex() const;
    int numberOfItems() const;
    void applyTabStates(int selectedIndex);
    void performAction(Action action, int cellIndex);
    void selectCellAtIndex(int index);
    void sendNewSessionAction(QObject* sender);
    void endGesture();
    void installMenu(QMenu* menu);
    void installPendingMenu();
    void placeButtons(bool overflow, qreal endOfTabs);
    void updateHover(const std::optional<QPointF>& point);
    void updateCursor(const QPointF& point);

    int m_selectedCellIndex = -1;
    int m_tabDefaultWidth = 0;
    int m_tabMinWidth = 64;
    int m_trackingMode = NotTracking;
    int m_pressedIndex = -1; // the tab the going press began on; never a cell pointer
    QPointF m_trackingStartPoint;
    QPointF m_lastTrackingPoint;
    std::vector<std::unique_ptr<HTSRTabBarItemCell>> m_cells;
    Action m_action = NoAction;
    bool m_hasCloseButton = true;
    bool m_accordingToLabelWidth = false;
    bool m_hasSplitViewGrip = false;
    QRectF m_gripRect;
    QRectF m_cellSpace; // the cell space of the last rebuild, where the cells lie
    QColor m_color;
    const HTSRTabBarItemCellProtocol* m_cellClass = nullptr;
    HTSRTabBarClippedPopUpBtn* m_clippedPopUpBtn = nullptr;
    QAbstractButton* m_newTabBtn = nullptr;
    QPointer<PlTabView> m_tabView;
    QPointer<TWKSRTabView> m_delegate;
    int m_tabBarStyle = 0;

    QList<TrackingRect> m_trackingRects;
    int m_nextTrackingTag = 1;
    int m_hoveredTrackingTag = 0;
    std::optional<QPointF> m_hoverPoint;

    // The overflow menu: the one the button shows, and the one a rebuild made while that one was
    // open (it takes over once the open one has closed).
    QPointer<QMenu> m_installedMenu;
    QPointer<QMenu> m_latestMenu;
    QPointer<QMenu> m_pendingMenu;
    bool m_hasPendingMenu = false;
};
