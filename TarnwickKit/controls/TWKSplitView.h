#pragma once

#include "PlAwakeFromNib.h"

#include <QCursor>
#include <QLatin1String>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class PlNotificationCenter;
class PlUserDefaults;
class QMouseEvent;
class QPainter;
struct PlNotification;
class TWKSplitView;

// Where collapsed subviews are parked: they keep their size but take no room in the layout.
inline constexpr QPoint TWKOffScreenPoint(1000000, 1000000);

// Posted with the split view as sender and the userInfo {"subview": the subview (QWidget*)}.
inline constexpr QLatin1String
    TWKSplitViewDidCollapseSubviewNotification("TWKSplitViewDidCollapseSubviewNotification");
inline constexpr QLatin1String
    TWKSplitViewDidExpandSubviewNotification("TWKSplitViewDidExpandSubviewNotification");
// Posted with the split view as sender around every layout and every step of a divider drag.
inline constexpr QLatin1String
    TWKSplitViewWillResizeSubviewsNotification("NSSplitViewWillResizeSubviewsNotification");
inline constexpr QLatin1String
    TWKSplitViewDidResizeSubviewsNotification("NSSplitViewDidResizeSubviewsNotification");

// What a split view asks and tells its delegate. Every method is optional: the default bodies
// behave as if the delegate did not answer. Coordinates are along the major axis, in the split
// view's own coordinates (top-left origin). If the delegate is also a QObject, the split view
// notices its destruction and stops talking to it.
class TWKSplitViewDelegate
{
public:
    virtual ~TWKSplitViewDelegate() = default;

    // A double click on a divider. Return true when handled; false lets the click start a drag.
    virtual bool splitViewDidDoubleClickInDivider(TWKSplitView* splitView, int dividerIndex) { return false; }
    // At the start of a drag: the limits of the divider's position.
    virtual int splitViewConstrainMinCoordinate(TWKSplitView* splitView, int proposedMinimum,
                                                int dividerIndex)
    {
        return proposedMinimum;
    }
    virtual int splitViewConstrainMaxCoordinate(TWKSplitView* splitView, int proposedMaximum,
                                                int dividerIndex)
    {
        return proposedMaximum;
    }
    // At the start of a drag, asked for the subview before the divider, then the one after it.
    virtual bool splitViewCanCollapseSubview(TWKSplitView* splitView, QWidget* subview) { return false; }
    // Every step of a drag: the position to use instead of the proposed one.
    virtual int splitViewConstrainSplitPosition(TWKSplitView* splitView, int proposedPosition,
                                                int dividerIndex)
    {
        return proposedPosition;
    }
    // After the mouse-up that ends a drag.
    virtual void splitViewDidFinishDragInDivider(TWKSplitView* splitView, int dividerIndex) {}
    // Every resize: return true when the delegate laid the subviews out itself; false runs
    // adjustSubviews().
    virtual bool splitViewResizeSubviewsWithOldSize(TWKSplitView* splitView, const QSize& oldSize)
    {
        return false;
    }
    // The split view's four notifications, delivered through the default notification centre.
    virtual void splitViewWillResizeSubviews(const PlNotification& notification) {}
    virtual void splitViewDidResizeSubviews(const PlNotification& notification) {}
    virtual void splitViewDidCollapseSubview(const PlNotification& notification) {}
    virtual void splitViewDidExpandSubview(const PlNotification& notification) {}
};

// The kit's split view. It lays out its subviews itself (every child widget that is not a
// window, in the order added): when it grows or shrinks, the last open subview takes up the
// difference and the others keep their sizes. Subviews can be collapsed to nothing and expanded
// again, a divider can be dragged from inside a subview (resizeFromSubview), and the divider
// positions can be saved in the user defaults under a name.
//
// "Vertical" names the dividers, not the stacking, so it is the opposite of Qt::Vertical: a
// vertical split view (isVertical() true) puts its subviews side by side from the left, with
// upright dividers between them (a QSplitter with Qt::Horizontal). Not vertical, the default, it
// stacks them from the top with level dividers (Qt::Vertical). The major axis is the one the
// subviews follow: x when vertical, y otherwise; coordinates are the widget's own (origin top
// left).
class TWKSplitView : public QWidget, public PlAwakeFromNib
{
    Q_OBJECT
    Q_PROPERTY(bool vertical READ isVertical WRITE setVertical)
    Q_PROPERTY(bool canDragFromOutside READ canDragFromOutside WRITE setCanDragFromOutside)

public:
    explicit TWKSplitView(QWidget* parent = nullptr);
    ~TWKSplitView() override;

    // Called by the window-description loader once the description is built.
    void awakeFromNib() override;

    // The subviews in layout order. A child widget becomes a subview when it is parented to the
    // split view (appended) and stops being one when it is reparented or destroyed.
    QList<QWidget*> subviews() const { return m_subviews; }
    void addSubview(QWidget* view);
    // Puts `view` at `index` (clamped) among the subviews.
    void insertSubview(QWidget* view, int index);

    bool canDragFromOutside() const { return m_canDragFromOutside; }
    void setCanDragFromOutside(bool canDrag) { m_canDragFromOutside = canDrag; }
    // Called by a subview (a pane's grip) from its own mouse press: drags the divider after
    // `subview`, which must be a direct subview. Needs canDragFromOutside to start the drag.
    void resizeFromSubview(QWidget* subview, QMouseEvent* event);

    // Lays the subviews out for the current size (the delegate may do it instead), recalculates
    // the dividers and parks the collapsed subviews. Runs on every resize of the view.
    void resizeSubviewsWithOldSize(const QSize& oldSize);
    // The resize rule alone: the last open subview takes up the difference.
    void adjustSubviews();

    virtual int dividerThickness() const;
    // Entry i is divider i, between subview i and subview i+1.
    QList<QRect> dividerRects() const { return m_dividerRects; }
    // The divider whose rectangle covers `coordinate` along the major axis, or -1.
    int getDividerAtMajorCoordinate(int coordinate) const;

    // True: side by side, upright dividers (Qt::Horizontal in Qt's terms); false: stacked.
    bool isVertical() const { return m_isVertical; }
    // Changes the orientation; does not lay out.
    void setVertical(bool vertical);
    QCursor currentResizeCursor() const { return m_currentResizeCursor; }

    TWKSplitViewDelegate* delegate() const;
    void setDelegate(TWKSplitViewDelegate* delegate);

    bool isSubviewCollapsed(QWidget* subview) const { return m_collapsedSubviews.contains(subview); }
    // Marks a subview collapsed or open and posts the matching notification when the state
    // changes. Moves nothing: the layout follows at the next resize or drag.
    void setSubview(QWidget* subview, bool isCollapsed);

    // Saved positions: "TWKSplitView Position " + name in the user defaults.
    void savePositionUsingName(const QString& name);
    // False, with nothing changed, when no position is stored under the name.
    bool setPositionUsingName(const QString& name);
    // Saves the position under the name after every resize and applies the stored one at once.
    // An empty name stops that. False, with nothing changed, when another split view (or this
    // one) already uses the name.
    bool setPositionAutosaveName(const QString& name);
    QString positionAutosaveName() const { return m_positionAutosaveName; }
    // Applies a saved position (version 2 only; anything else is ignored), then lays out.
    void setPositionFromPlistObject(const QVariant& object);
    QVariantMap plistObjectWithSavedPosition() const;

    static void removePositionUsingName(const QString& name);
    static QString defaultsKeyForName(const QString& name);

protected:
    // Draws one divider; the plain split view draws the style's splitter handle.
    virtual void drawDividerInRect(QPainter& painter, const QRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    class DividerHandle;
    class DragTracker;
    struct Drag;
    friend class DividerHandle;
    friend class DragTracker;

    void layoutSubviewsUsingThicknesses(const QList<int>& thicknesses);
    void moveCollapsedSubviewsOffScreen();
    void putDivider(int index, int coordinate);
    void recalculateDividerRects();
    void willRemoveSubview(QWidget* view);
    void updateDividerHandles();
    void savePositionUsingAutosaveName(const PlNotification& notification);

    // Divider tracking: one interaction at a time for the whole process.
    bool mouseDown(const QPointF& globalPosition, int clickCount);
    void trackDrag(const QPointF& globalPosition);
    static void endDrag();
    static Drag* s_activeDrag;

    int majorCoordinate(const QPointF& point) const;
    int majorOrigin(const QRect& rect) const;
    int thickness(const QRect& rect) const;
    int majorSize() const;
    int minorSize() const;
    QRect frameAlongMajorAxis(int position, int thickness) const;
    void setFrameIfChanged(QWidget* view, const QRect& frame);
    void postNotification(QLatin1String name, QWidget* subview = nullptr);

    QSet<QWidget*> m_collapsedSubviews;
    QList<QRect> m_dividerRects;
    QString m_positionAutosaveName;
    QCursor m_isVerticalResizeCursor;
    QCursor m_notIsVerticalResizeCursor;
    QCursor m_currentResizeCursor;
    PlUserDefaults* m_defaults = nullptr;
    PlNotificationCenter* m_notificationCenter = nullptr;
    bool m_isVertical = false;
    TWKSplitViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject; // set when the delegate is a QObject: tracks its life
    bool m_delegateIsQObject = false;
    bool m_canDragFromOutside = false;

    QList<QWidget*> m_subviews;
    QList<DividerHandle*> m_handles;
    QObject* m_delegateObserver = nullptr; // registers the delegate's notification handlers
    int m_pendingInsertIndex = -1;
    bool m_addingHandle = false;
};
