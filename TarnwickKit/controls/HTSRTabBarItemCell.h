#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;
class TWKSRTabBarView;

// The shared close-button images of every tab cell: normal, pressed, and while the pointer rests
// over the button. Looked up when the first cell is made ("TabClose_Front",
// "TabClose_Front_Pressed", "TabClose_Front_Rollover", among the application's images, else the
// kit's) and kept for the life of the process; a null image when there is none.
extern QImage gHTTabBarGeneralCloseBtn;
extern QImage gHTTabBarGeneralClosePress;
extern QImage gHTTabBarGeneralCloseROver;

// One tab of a tab bar (TWKSRTabBarView). A cell is not a widget: the bar makes one per visible
// tab at every rebuild, lays it out in its own coordinates (origin top left, y downwards), paints
// it and hands it the mouse. The cell knows its rectangle, its tab's index and label, its place
// among the tabs and whether it has a close button, and tracks presses on that button.
//
// A concrete class draws the tab (drawWithFrame) and describes itself to the bar with an
// HTSRTabBarItemCellProtocol.
class HTSRTabBarItemCell
{
public:
    // Tab state bits (tabState), set by the bar at every rebuild and selection change.
    static constexpr int SelectedTab = 0x02;
    static constexpr int RightOfSelectedTab = 0x04;
    static constexpr int LeftOfSelectedTab = 0x08; // unless it is the last visible tab
    static constexpr int FirstTab = 0x10;
    static constexpr int OnlyTab = 0xD0; // FirstTab with 0x40 and 0x80

    // Close-button activity (trackingMode).
    static constexpr int NotTracking = 0;            // also while the tab body is pressed
    static constexpr int CloseButtonPressed = 1;     // a press on the close button is tracked
    static constexpr int PointerOverCloseButton = 3; // the pointer rests over the close button

    // `contentView` (the tab's content) is not used by the kit's cells.
    HTSRTabBarItemCell(TWKSRTabBarView* keeperView, QWidget* contentView);
    virtual ~HTSRTabBarItemCell();
    HTSRTabBarItemCell(const HTSRTabBarItemCell&) = delete;
    HTSRTabBarItemCell& operator=(const HTSRTabBarItemCell&) = delete;

    TWKSRTabBarView* keeperView() const { return m_keeperView; }

    int tabState() const { return m_tabState; }
    void setTabState(int tabState) { m_tabState = tabState; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool isLoading) { m_isLoading = isLoading; }
    int closeBtnTrackingTag() const { return m_closeBtnTrackingTag; }
    void setCloseBtnTrackingTag(int tag) { m_closeBtnTrackingTag = tag; }
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }
    qreal width() const { return m_frame.width(); }
    bool hasCloseButton() const { return m_hasCloseButton; }
    void setHasCloseButton(bool hasCloseButton) { m_hasCloseButton = hasCloseButton; }
    QColor color() const { return m_color; }
    // An invalid colour is ignored.
    void setColor(const QColor& color);

    // The cell's state proper: 1 for the selected tab, 0 for the others.
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }
    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool highlighted) { m_isHighlighted = highlighted; }
    QString stringValue() const { return m_stringValue; }
    virtual void setStringValue(const QString& string) { m_stringValue = string; }

    int trackingMode() const { return m_trackingMode; }
    bool trackingHilite() const { return m_trackingHilite; }

    // Where the close button and the loading indicator go in a tab rectangle; the base cell has
    // neither (the zero rectangle).
    virtual QRectF closeBtnRectForFrame(const QRectF& frame) const;
    virtual QRectF indicatorRectForFrame(const QRectF& frame) const;

    // A press at `point` on the tab whose rectangle is `frame`, sent by the bar from its mouse
    // press. On the tab body the tab is drawn pressed for one repaint and the result is false: the
    // bar waits for the release itself. On the close button the tracking starts and the result is
    // true: the bar then hands the cell the moves (continueTracking) and the release
    // (stopTracking), after which it performs the action the cell chose (setAction).
    bool myTrackMouse(const QPointF& point, const QRectF& frame, TWKSRTabBarView* view);
    bool startTrackingAt(const QPointF& point, TWKSRTabBarView* view);
    bool continueTracking(const QPointF& lastPoint, const QPointF& point, TWKSRTabBarView* view);
    void stopTracking(const QPointF& lastPoint, const QPointF& point, TWKSRTabBarView* view, bool mouseIsUp);

    // The pointer entered or left the close button (the bar watches it for the cell).
    void mouseEntered();
    void mouseExited();

    // The bar's background in the base look: a line along its top and its bottom row.
    virtual void drawBackgroundRect(QPainter& painter, const QRectF& rect, TWKSRTabBarView* view);
    virtual void drawWithFrame(QPainter& painter, const QRectF& frame, TWKSRTabBarView* view) = 0;
    void draw(QPainter& painter);

    static QString name() { return QStringLiteral("HTSRTabBarItemCell"); }
    // Fills the rectangle with the window's background (the palette's Window colour).
    static void myDrawWindowBackgroundRect(QPainter& painter, const QRectF& rect, const QWidget* view);
    // The colour of the tabs' lines: dark grey in a window with the textured background, the
    // control shadow colour (the palette's Mid) in others.
    static QColor lineColor(const QWidget* view);
    // True when the pointer at `point` is in `rect`, edges as the bar's coordinates have them:
    // the left and top edges are inside, the right and bottom edges are not.
    static bool mouseInRect(const QPointF& point, const QRectF& rect);

    // Looks the shared close images up once; every new cell makes sure of it.
    static void initialize();

private:
    TWKSRTabBarView* m_keeperView = nullptr;
    QRectF m_frame;
    int m_tag = 0;
    int m_tabState = 0;
    bool m_isLoading = false;
    bool m_hasCloseButton = false;
    int m_trackingMode = NotTracking;
    bool m_trackingHilite = false;
    QRectF m_trackingRect;
    int m_closeBtnTrackingTag = 0;
    QColor m_color;
    int m_state = 0;
    bool m_isEnabled = true;
    bool m_isHighlighted = false;
    QString m_stringValue;
};
