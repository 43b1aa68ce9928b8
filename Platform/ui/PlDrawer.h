#pragma once

#include "PlDelegatePointer.h"

#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class PlDrawer;
class PlDrawerPanel;
class QWidget;

// What a drawer tells its delegate. Every method is optional.
class PlDrawerDelegate
{
public:
    virtual ~PlDrawerDelegate() = default;
    // A close the user asked for (a double click on the drawer's inner edge); false keeps the
    // drawer open. Closes asked for by code (close()) are not put to the delegate.
    virtual bool drawerShouldClose(PlDrawer* drawer) { return true; }
    virtual void drawerWillOpen(PlDrawer* drawer) {}
    virtual void drawerDidOpen(PlDrawer* drawer) {}
    // Before the panel starts to close; the content view is still in place.
    virtual void drawerWillClose(PlDrawer* drawer) {}
    // After the panel has gone and the window has given up its room. The delegate may delete
    // the drawer from here (deleteLater() is the safe way).
    virtual void drawerDidClose(PlDrawer* drawer) {}
};

// A drawer: a panel inside a main window on its left or right edge, holding a content view.
// Opening it makes room for it: the window grows on that edge by the panel's width (the content
// width plus a border of `borderWidth`), so the window's other content keeps its size; closing
// takes the panel off and the window shrinks by the panel's width again. Only the window's x and
// width change. The panel slides in and out in a short animation (see PlAnimation, whose switch
// also turns this one off); it runs at once on a window that is not shown.
//
// Dragging the panel's inner edge widens or narrows the content (never below the minimum content
// width, never squeezing the window's other content below its minimum): the window keeps its
// width, so the room comes from the other content. A double click on the inner edge asks the
// delegate whether the drawer may close, then closes it.
//
// The drawer is not a window of its own: it works offscreen and with no window manager. Its
// window must be a QMainWindow; the window's central widget is wrapped, the first time a drawer
// opens on it, in a host that lays the drawers out beside it.
class PlDrawer : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Closed,
        Opening,
        Open,
        Closing
    };

    // The room the window makes beyond the content width: the panel's border on both sides.
    static constexpr int borderWidth = 10;

    explicit PlDrawer(const QSize& contentSize, Qt::Edge preferredEdge = Qt::LeftEdge,
                      QObject* parent = nullptr);
    // An open drawer is taken off its window at once, without telling the delegate; the window
    // gives up the drawer's room.
    ~PlDrawer() override;

    QMainWindow* parentWindow() const { return m_parentWindow; }
    // Takes effect at the next opening.
    void setParentWindow(QMainWindow* window) { m_parentWindow = window; }
    // The content view is not owned; while the drawer is open it is a child of the panel, and
    // after the drawer has closed it has no parent and is hidden.
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);

    // The content's size; its width follows drags of the inner edge. The height follows the
    // window's; only the minimum height is kept.
    QSize contentSize() const { return m_contentSize; }
    void setContentSize(const QSize& size);
    QSize minContentSize() const { return m_minContentSize; }
    void setMinContentSize(const QSize& size);

    // Left or right (Qt::LeftEdge, Qt::RightEdge); other edges are taken as left.
    Qt::Edge preferredEdge() const { return m_preferredEdge; }
    void setPreferredEdge(Qt::Edge edge);
    // The edge the drawer is open on, or will open on when closed.
    Qt::Edge edge() const { return m_edge; }

    PlDrawerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PlDrawerDelegate* delegate) { m_delegate = delegate; }

    State state() const { return m_state; }
    void open() { openOnEdge(m_preferredEdge); }
    // Nothing when the drawer is open or opening, or has no main window (logged).
    void openOnEdge(Qt::Edge edge);
    // Nothing when closed or closing. The delegate is not asked.
    void close();
    void toggle();
    // A close asked for by the user: the delegate decides.
    void performClose();

    // The drawer's panel while it is on the window (for pictures of the window); null otherwise.
    QWidget* panel() const;

    // The drawers on the window's edge, innermost first.
    static QList<PlDrawer*> drawersOnEdge(const QWidget* window, Qt::Edge edge);
    // The room the drawers on an edge of `window` take now (their panels' widths).
    static int roomTakenOnEdge(const QWidget* window, Qt::Edge edge);
    // The window's geometry without the drawers on its edges: the "window frame" that geometry
    // rules measure. frameGeometry...() is the same with the window manager's frame.
    static QRect geometryWithoutDrawers(const QWidget* window);
    static QRect frameGeometryWithoutDrawers(const QWidget* window);

private:
    friend class PlDrawerPanel;
    int panelWidth() const { return m_contentSize.width() + borderWidth; }
    // Animates the panel from `fromWidth` to `toWidth`, the window growing or shrinking by as
    // much on the drawer's edge; `done` runs at the end while the drawer lives.
    void slidePanel(QMainWindow* window, int fromWidth, int toWidth, void (PlDrawer::*done)());
    void finishOpening();
    // Removes the panel; the drawer is then closed.
    void finishClosing();
    void removePanel();
    // From the panel's inner edge.
    void dragInnerEdge(int widthChange);

    QPointer<QMainWindow> m_parentWindow;
    QPointer<QWidget> m_contentView;
    QPointer<PlDrawerPanel> m_panel;
    QSize m_contentSize;
    QSize m_minContentSize;
    Qt::Edge m_preferredEdge = Qt::LeftEdge;
    Qt::Edge m_edge = Qt::LeftEdge;
    State m_state = State::Closed;
    PlDelegatePointer<PlDrawerDelegate> m_delegate;
};
