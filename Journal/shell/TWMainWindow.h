#pragma once

#include "PlDelegatePointer.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

class PlDrawer;
class QScreen;

// What the main window asks and tells its delegate, the main controller.
class TWMainWindowDelegate
{
public:
    virtual ~TWMainWindowDelegate() = default;
    // The close button or the close command; false keeps the window (it may order itself out).
    virtual bool windowShouldClose(QWidget* window) = 0;
    // The window really closes.
    virtual void windowWillClose(QWidget* window) = 0;
    virtual void windowDidBecomeKey(QWidget* window) = 0;
};

// The main journal window: the library pane beside the entry area, the menus, the toolbar and
// the drawers. The main window description's loader creates it and puts the loaded content and
// menu bar into it; the main controller is its delegate.
//
// Before a drawer opens, adjustWidthForOpenDrawer() makes room for it on the screen: when the
// window's frame (without its open drawers) and the drawer would pass the edge of the available
// area of the window's screen on the drawer's side, the frame is narrowed by the overflow on that
// side. After the drawer has closed, adjustWidthForClosedDrawer() gives back what that drawer's
// opening took. Each drawer's amount is kept for that drawer, so two drawers on one edge each get
// their own back; the per-edge flags and amounts are the sums for the drawers open on that edge.
class TWMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TWMainWindow(QWidget* parent = nullptr);
    ~TWMainWindow() override;

    TWMainWindowDelegate* delegate() const { return m_delegate; }
    void setDelegate(TWMainWindowDelegate* delegate) { m_delegate = delegate; }

    // The frame is kept in the user defaults under this name (PlWindowFrame).
    bool setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const;

    // Shows the window in front of the others and gives it the keyboard focus.
    void makeKeyAndOrderFront();
    bool canBecomeKeyWindow() const { return true; }

    void adjustWidthForOpenDrawer(PlDrawer* drawer);
    void adjustWidthForClosedDrawer(PlDrawer* drawer);

    bool adjustedForDrawerLeft() const { return adjustmentOnEdge(Qt::LeftEdge) > 0; }
    bool adjustedForDrawerRight() const { return adjustmentOnEdge(Qt::RightEdge) > 0; }
    float adjustmentForDrawerLeft() const { return float(adjustmentOnEdge(Qt::LeftEdge)); }
    float adjustmentForDrawerRight() const { return float(adjustmentOnEdge(Qt::RightEdge)); }

    // The available area of the screen the window lies on (by its frame's centre, so also before
    // it is shown), or of its own screen.
    QRect screenArea() const;
    // The smallest width the window's frame can have without its drawers.
    int minimumFrameWidth() const;
    // The drawer rule again on the window as it is now: its screen and the window manager's
    // frame are settled only once it shows, so drawers opened before that may pass the screen's
    // edge; the frame then gives up the overflow too, added to what the outermost drawer on that
    // edge took. Runs by itself when the window shows.
    void settleRoomForDrawers();

    // The controls Tab moves through, in the order the window lays them out: the toolbar left to
    // right, the library column (with the view selector under it), then the entry pane, whose
    // entry text comes last as it keeps Tab for itself. Within each part, top to bottom and left
    // to right. Only shown, enabled controls that Tab may reach.
    QList<QWidget*> tabOrder() const;

signals:
    // The window's document-edited mark (isWindowModified()) changed.
    void documentEditedChanged(bool edited);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::pair<QPoint, QPoint> tabPlace(const QWidget* widget) const;

    struct DrawerAdjustment
    {
        QPointer<PlDrawer> drawer;
        Qt::Edge edge = Qt::LeftEdge;
        int amount = 0;
    };
    int adjustmentOnEdge(Qt::Edge edge) const;

    QList<DrawerAdjustment> m_drawerAdjustments;
    PlDelegatePointer<TWMainWindowDelegate> m_delegate;
};
