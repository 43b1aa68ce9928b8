/*
 * Tracks the mouse over one tab cell and draws the cell's border lines, reporting the outcome of a
 * click to the tab bar view through setAction(). myTrackMouse() stores the frame and starts
 * tracking only for a press in the close button; continueTracking() and stopTracking() then test
 * later points against that stored frame. The close button images are file-level globals, loaded
 * when the first cell is constructed.
 */
#include "HTSRTabBarItemCell.h"

#include "PlWindowStyle.h"
#include "TWKImageExtensions.h"
#include "TWKSRTabBarView.h"

#include <QPainter>
#include <QWidget>

QImage gHTTabBarGeneralCloseBtn;
QImage gHTTabBarGeneralClosePress;
QImage gHTTabBarGeneralCloseROver;

HTSRTabBarItemCell::HTSRTabBarItemCell(TWKSRTabBarView* keeperView, QWidget*) : m_keeperView(keeperView)
{
    initialize();
}

HTSRTabBarItemCell::~HTSRTabBarItemCell() = default;

void HTSRTabBarItemCell::initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    gHTTabBarGeneralCloseBtn = TWKImageExtensions::imageNamed(QStringLiteral("TabClose_Front"));
    gHTTabBarGeneralClosePress = TWKImageExtensions::imageNamed(QStringLiteral("TabClose_Front_Pressed"));
    gHTTabBarGeneralCloseROver = TWKImageExtensions::imageNamed(QStringLiteral("TabClose_Front_Rollover"));
}

void HTSRTabBarItemCell::setColor(const QColor& color)
{
    // An invalid colour is ignored and the previous one stays.
    if (color.isValid())
        m_color = color;
}

QRectF HTSRTabBarItemCell::closeBtnRectForFrame(const QRectF&) const
{
    // An empty rectangle contains no point for mouseInRect(), so with this result a press never
    // counts as one on the close button.
    return {};
}

QRectF HTSRTabBarItemCell::indicatorRectForFrame(const QRectF&) const
{
    return {};
}

bool HTSRTabBarItemCell::myTrackMouse(const QPointF& point, const QRectF& frame, TWKSRTabBarView* view)
{
    m_trackingRect = frame;
    m_trackingMode = NotTracking;
    // The action is preset for an ordinary click, since the early return below does not go through
    // stopTracking().
    view->setAction(TWKSRTabBarView::MatrixAction);
    if (!mouseInRect(point, closeBtnRectForFrame(frame))) {
        m_trackingHilite = true;
        // The repaint must be immediate: a merely scheduled one would run after the highlight is
        // cleared again and never show it.
        view->repaint();
        m_trackingHilite = false;
        return false;
    }
    return startTrackingAt(point, view);
}

bool HTSRTabBarItemCell::startTrackingAt(const QPointF& point, TWKSRTabBarView* view)
{
    // Relies on m_trackingRect, which myTrackMouse() has to set beforehand.
    m_trackingMode =
        mouseInRect(point, closeBtnRectForFrame(m_trackingRect)) ? CloseButtonPressed : NotTracking;
    m_trackingHilite = true;
    view->update();
    return true;
}

bool HTSRTabBarItemCell::continueTracking(const QPointF&, const QPointF& point, TWKSRTabBarView* view)
{
    if (m_trackingMode == NotTracking) {
        const bool hilite = mouseInRect(point, m_trackingRect);
        // Here a redraw is asked for only when the pointer crosses the cell's edge, not on each
        // move.
        if (hilite != m_trackingHilite) {
            m_trackingHilite = hilite;
            view->update();
        }
    } else if (m_trackingMode == CloseButtonPressed) {
        // Sliding off a pressed close button removes the highlight and sliding back restores it,
        // so the user can still change their mind.
        m_trackingHilite = mouseInRect(point, closeBtnRectForFrame(m_trackingRect));
        view->update();
    }
    return true;
}

void HTSRTabBarItemCell::stopTracking(const QPointF&, const QPointF& point, TWKSRTabBarView* view,
                                      bool mouseIsUp)
{
    m_trackingHilite = false;
    TWKSRTabBarView::Action action = TWKSRTabBarView::MatrixActionNothing;
    // A close needs both press and release inside the button. Releasing elsewhere leaves
    // MatrixActionNothing, so the click has no effect.
    if (mouseIsUp && m_trackingMode == CloseButtonPressed) {
        if (mouseInRect(point, closeBtnRectForFrame(m_trackingRect)))
            action = TWKSRTabBarView::MatrixActionCloseBtn;
    } else if (m_trackingMode == NotTracking && mouseInRect(point, m_trackingRect)) {
        m_state = 1;
        action = TWKSRTabBarView::MatrixAction;
    }
    view->setAction(action);
    view->update();
}

void HTSRTabBarItemCell::mouseEntered()
{
    // Hovering uses the same field as press tracking, so entering replaces whatever mode was set.
    m_trackingMode = PointerOverCloseButton;
    if (m_keeperView)
        m_keeperView->update();
}

void HTSRTabBarItemCell::mouseExited()
{
    m_trackingMode = NotTracking;
    if (m_keeperView)
        m_keeperView->update();
}

void HTSRTabBarItemCell::drawBackgroundRect(QPainter& painter, const QRectF& rect, TWKSRTabBarView* view)
{
    painter.save();
    painter.setPen(QPen(lineColor(view), 1.0));
    // The half-pixel shift centres the one-unit pen on a pixel row. For y 10 and height 20 the
    // lines lie at 10.5 and 29.5, filling the first and last rows inside the rectangle.
    painter.drawLine(QPointF(rect.x(), rect.y() + 0.5), QPointF(rect.x() + rect.width(), rect.y() + 0.5));
    painter.drawLine(QPointF(rect.x(), rect.y() + rect.height() - 0.5),
                     QPointF(rect.x() + rect.width(), rect.y() + rect.height() - 0.5));
    painter.restore();
}

void HTSRTabBarItemCell::draw(QPainter& painter)
{
    // A cell without a view draws nothing, because drawing takes its colours from the view.
    if (m_keeperView)
        drawWithFrame(painter, m_frame, m_keeperView);
}

void HTSRTabBarItemCell::myDrawWindowBackgroundRect(QPainter& painter, const QRectF& rect,
                                                    const QWidget* view)
{
    painter.fillRect(rect, view->palette().color(QPalette::Window));
}

QColor HTSRTabBarItemCell::lineColor(const QWidget* view)
{
    if (PlWindowStyle::hasTexturedBackground(view))
        return QColor(85, 85, 85); // dark grey: white 1/3
    return view->palette().color(QPalette::Mid);
}

bool HTSRTabBarItemCell::mouseInRect(const QPointF& point, const QRectF& rect)
{
    // The right and bottom edges are excluded, so two adjoining cells never both claim a point:
    // with cells from 0 to 100 and 100 to 200, x = 100 belongs to the second.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}
