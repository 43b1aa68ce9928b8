/*
 * Stacks an optional journals table above one entries view and paints a title bar over each.
 * Layout is the hub: calculateLayoutInRect works out the frames of bars, button, grips and chooser
 * and keeps them in members, which the painting and the mouse handlers then read, so a change that
 * moves anything has to go through adjustLayout. A click on the chooser runs switchEntriesViews,
 * which asks the delegate for permission, stores the mode, fetches the view and reports the
 * switch. The journals pane folds by a click or a key press on its disclosure button, both through
 * setJournalsViewHidden.
 */
#include "TWLibraryView.h"

#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWKAccessibility.h"
#include "TWKBottomLeftGeometry.h"
#include "TWKCellTextAttributes.h"
#include "TWKColorExtensions.h"
#include "TWKGradient.h"
#include "TWKImageExtensions.h"
#include "TWKResizingTableView.h"
#include "TWKSegmentedControl.h"
#include "TWKSplitView.h"
#include "TWKViewExtensions.h"

#include <QAccessible>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Posted on a release over the entries title with Alt or Shift held, so an observer can't take Alt
// for granted from the name.
const QString TWLibraryView::entriesTitleAltClickedNotification =
    QStringLiteral("TWPFAltClickedInEntriesTitle");

namespace {

// The titles: the system font of 13 points, dark grey with a white shadow one point below.
const TWKCellTextAttributes& titleAttributes()
{
    // Built at the first call rather than at program start, because Qt fonts need the application
    // object; both title bars share the one copy.
    static const TWKCellTextAttributes attributes = [] {
        TWKCellTextAttributes made;
        made.font = TWKCellTextAttributes::systemFont(13);
        made.foregroundColor = QColor::fromRgbF(0.1, 0.1, 0.1, 0.9);
        PlShadow shadow;
        shadow.offset = QPointF(0, -1);
        shadow.blurRadius = 1;
        shadow.color = QColor::fromRgbF(1, 1, 1, 1);
        made.shadow = shadow;
        return made;
    }();
    return attributes;
}

// A style number without a case of its own gets the chalk gradient. Style 1003 is also tested in
// drawTitleBar and paintEvent, where it changes line and triangle colours.
TWKGradient gradientForStyle(int style)
{
    switch (style) {
    case 1001:
        return TWKGradient::brightAquaGradient();
    case 1000:
        return TWKGradient::darkAquaGradient();
    case 1003:
        return TWKGradient::metalGradient();
    default:
        return TWKGradient::chalkGradient();
    }
}

void drawGrip(QPainter& painter, const QRect& grip)
{
    const QRectF lines = QRectF(grip).adjusted(4, 6, -4, -6);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    for (const qreal x : {lines.left(), lines.center().x(), lines.right()})
        painter.drawLine(QPointF(std::floor(x) + 0.5, lines.top()),
                         QPointF(std::floor(x) + 0.5, lines.bottom()));
}

// A triangle filling `box`, pointing down or right.
void drawTriangle(QPainter& painter, const QRectF& box, bool pointsDown, const QColor& color)
{
    QPainterPath triangle;
    if (pointsDown) {
        triangle.moveTo(box.topLeft());
        triangle.lineTo(box.topRight());
        triangle.lineTo(box.center().x(), box.bottom());
    } else {
        triangle.moveTo(box.topLeft());
        triangle.lineTo(box.right(), box.center().y());
        triangle.lineTo(box.bottomLeft());
    }
    triangle.closeSubpath();
    painter.fillPath(triangle, color);
}

} // namespace

TWLibraryView::TWLibraryView(QWidget* parent)
    : QWidget(parent), m_journalsTitle(QStringLiteral("Journals")), m_entriesTitle(QStringLiteral("Entries"))
{
    // Without tracking, Qt sends move events only while a button is down, and neither the button's
    // highlight nor the grip cursor would follow a hovering mouse.
    setMouseTracking(true);
    setAutoFillBackground(false);
    m_entriesViewChooser = new TWKSegmentedControl(3, this);
    m_entriesViewChooser->setObjectName(QStringLiteral("entriesViewChooser"));
    m_entriesViewChooser->resize(10, 10);
    m_entriesViewChooser->setStyle(1003);
    m_entriesViewChooser->setDrawsShadowInSunkenCells(true);
    m_entriesViewChooser->setImage(TWKImageExtensions::imageNamed(QStringLiteral("tiny_entries")), 0);
    m_entriesViewChooser->setImage(TWKImageExtensions::imageNamed(QStringLiteral("tiny_cal")), 1);
    m_entriesViewChooser->setImage(TWKImageExtensions::imageNamed(QStringLiteral("tiny_tag")), 2);
    // The segments show only images: a screen reader says what each one shows.
    const QStringList viewNames = {QStringLiteral("List"), QStringLiteral("Calendar"),
                                   QStringLiteral("Tags")};
    for (int segment = 0; segment < int(viewNames.size()); ++segment)
        m_entriesViewChooser->setSegmentAccessibleName(segment, viewNames.at(segment));
    const PlUserDefaults& defaults = PlUserDefaults::standard();
    // With nothing stored, the member keeps its initial mode instead of the 0 an integer read
    // could give.
    if (defaults.objectForKey(TWAppDefaultsKeys::libraryViewMode).isValid())
        m_libraryViewMode = int(defaults.integerForKey(TWAppDefaultsKeys::libraryViewMode));
    // Selected before the signal is connected, so restoring the stored mode doesn't run
    // switchEntriesViews. The view itself is fetched by the first layout that finds a delegate.
    m_entriesViewChooser->selectSegmentAtIndex(m_libraryViewMode);
    connect(m_entriesViewChooser, &TWKSegmentedControl::segmentSelected, this,
            [this](int) { switchEntriesViews(); });
}

TWLibraryView::~TWLibraryView() = default;

// The previous table is hidden, not deleted, and stays a child of this widget. A null view removes
// the journals pane, and the next layout gives its space to the entries.
void TWLibraryView::setJournalsView(TWKResizingTableView* view)
{
    if (view == m_journalsView)
        return;
    if (m_journalsView)
        m_journalsView->hide();
    m_journalsView = view;
    // The disclosure button is what takes the focus here, and it exists only with a journals
    // table; without one, Tab passes this widget by.
    setFocusPolicy(view ? Qt::TabFocus : Qt::NoFocus);
    if (view) {
        view->setSuperviewDeterminesLayout(true);
        view->setParent(this);
        // Has to follow setParent, which hides a widget in Qt. A fold set before the table arrived
        // is applied here.
        view->setVisible(!m_journalsViewHidden);
    }
    adjustLayout();
}

// The outgoing view is hidden and not deleted, so the delegate can hand out the same widget again
// at a later switch. The parent is checked first because reparenting a widget already in place
// would be needless work.
void TWLibraryView::setCurrentEntriesView(QWidget* view)
{
    if (view == m_currentEntriesView)
        return;
    if (m_currentEntriesView)
        m_currentEntriesView->hide();
    m_currentEntriesView = view;
    if (view) {
        if (view->parentWidget() != this)
            view->setParent(this);
        view->show();
    }
    adjustLayout();
}

void TWLibraryView::setJournalsTitle(const QString& title)
{
    m_journalsTitle = title;
    update();
}

void TWLibraryView::setEntriesTitle(const QString& title)
{
    m_entriesTitle = title;
    update();
}

void TWLibraryView::setLibraryStyle(int style)
{
    if (style == m_libraryStyle)
        return;
    m_libraryStyle = style;
    update();
}

// The flag is kept even with no table yet, and setJournalsView applies it later. The layout must
// run again because folding changes the height left for the entries pane.
void TWLibraryView::setJournalsViewHidden(bool hidden)
{
    m_journalsViewHidden = hidden;
    if (m_journalsView)
        m_journalsView->setVisible(!hidden);
    adjustLayout();
    update(m_journalsTitleFrame);
    if (!m_journalsView)
        return;
    // The disclosure button is the first accessible child of this view.
    QAccessible::State changed;
    // In a state change event the bits name the states that changed, not their new values, so both
    // are set whichever way the pane was folded.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    event.setChild(0);
    QAccessible::updateAccessibility(&event);
}

void TWLibraryView::adjustLayout()
{
    calculateLayoutInRect(rect());
}

void TWLibraryView::resizeEvent(QResizeEvent* /*event*/)
{
    adjustLayout();
}

// The chooser already shows the clicked segment on entry, while m_libraryViewMode still holds the
// mode on display until the delegate agrees.
void TWLibraryView::switchEntriesViews()
{
    const int mode = m_entriesViewChooser->selectedSegment();
    // Choosing the current mode again does nothing, unless no view is installed yet; then the call
    // goes on and fetches one.
    if (mode == m_libraryViewMode && m_currentEntriesView)
        return;
    if (m_delegate && !m_delegate->libraryViewShouldSwitchToMode(this, mode)) {
        // A refusal must put the old segment back, or the chooser would name a view that isn't
        // shown. Neither the stored setting nor the view has been touched by then.
        m_entriesViewChooser->selectSegmentAtIndex(m_libraryViewMode);
        return;
    }
    PlUserDefaults::standard().setInteger(mode, TWAppDefaultsKeys::libraryViewMode);
    m_libraryViewMode = mode;
    QWidget* view = m_delegate ? m_delegate->entriesViewAtIndex(mode, this) : nullptr;
    setCurrentEntriesView(view);
    // Told last, so the delegate finds the new view already installed and laid out. The view may
    // be null if entriesViewAtIndex returned none.
    if (m_delegate)
        m_delegate->libraryViewDidSwitchViewsToNewView(this, view);
}

// ---------------------------------------------------------------------------------------------
// Layout, measured from the bottom left

void TWLibraryView::calculateLayoutInRect(const QRect& rect)
{
    const qreal width = rect.width();
    const qreal height = rect.height();
    // Frames below have y growing upwards from the bottom edge and are turned into whole-pixel
    // widget coordinates here. For such a frame, top() is therefore its lower edge on screen.
    const auto toQt = [height](const QRectF& frame) {
        return TWKBottomLeftGeometry::rect(frame, height).toRect();
    };

    QRectF entriesArea(0, 0, width, height);
    if (m_journalsView) {
        const int tableHeight = m_journalsView->adjustedFrameHeightWithAdjustedRowHeight();
        // Folded, the area has a fixed height of 30. Open, it is the rows plus title bar plus 8:
        // with 100 points of rows, the table below gets areaHeight - titleBarHeight - 8 = 100
        // again and ends where the title bar begins.
        const qreal areaHeight = m_journalsViewHidden ? 30 : tableHeight + titleBarHeight + 8;
        const QRectF journalsArea(0, height - areaHeight, width, areaHeight);
        entriesArea = QRectF(0, 0, width, height - areaHeight);
        const QRectF title(0, height - titleBarHeight, width, titleBarHeight);
        // The rest of the area moved up 8 points, as tall as its rows: the table sits right under
        // its title bar, 8 points above the entries pane.
        const QRectF table(0, journalsArea.y() + 8, width, areaHeight - titleBarHeight - 8);
        // A strip 22 wide, inset by 4 on each side, leaves a button 14 wide at the left end of the
        // bar.
        const QRectF button = QRectF(title.x(), title.y(), 22, titleBarHeight).adjusted(4, 4, -4, -4);
        const QRectF rest(title.x() + 22, title.y(), width - 22, titleBarHeight);
        const QRectF grip(rest.right() - gripWidth, rest.y(), gripWidth, titleBarHeight);
        m_journalsTitleFrame = toQt(title);
        m_journalsViewFrame = toQt(table);
        m_journalsButtonFrame = toQt(button);
        m_journalsGripFrame = toQt(grip);
        if (!m_journalsViewHidden)
            m_journalsView->setGeometry(m_journalsViewFrame);
    } else {
        // Empty rectangles contain no point, so the hit tests can't find a button or grip of a
        // pane that isn't there.
        m_journalsTitleFrame = m_journalsViewFrame = m_journalsButtonFrame = m_journalsGripFrame = QRect();
    }

    const QRectF entriesTitle(0, entriesArea.top() + entriesArea.height() - titleBarHeight, width,
                              titleBarHeight);
    // Clamped at zero for a pane shorter than its title bar.
    const QRectF entriesView(0, entriesArea.top(), width,
                             std::max<qreal>(0, entriesArea.height() - titleBarHeight));
    m_entriesTitleFrame = toQt(entriesTitle);
    m_entriesViewFrame = toQt(entriesView);

    // The first entries view is fetched here. setCurrentEntriesView lays out again from inside
    // this call, but the nested run finds the view set and goes no deeper; if the delegate returns
    // null, it returns early, so there is no endless recursion.
    if (!m_currentEntriesView && m_delegate)
        setCurrentEntriesView(m_delegate->entriesViewAtIndex(m_entriesViewChooser->selectedSegment(), this));
    if (m_currentEntriesView)
        m_currentEntriesView->setGeometry(m_entriesViewFrame);

    const QRectF afterButton(entriesTitle.x() + 22, entriesTitle.y(), width - 22, titleBarHeight);
    const QRectF grip(afterButton.right() - gripWidth, afterButton.y(), gripWidth, titleBarHeight);
    const qreal chooserWidth = m_entriesViewChooser->segmentCount() * segmentWidth;
    const QRectF beforeGrip(afterButton.x(), afterButton.y(), afterButton.width() - gripWidth,
                            titleBarHeight);
    // Right-aligned against the grip, then moved 8 to the left: its right edge ends at width -
    // gripWidth - 8. Taking 3 off at top and bottom leaves it titleBarHeight - 6 tall.
    QRectF chooser(beforeGrip.right() - chooserWidth, beforeGrip.y(), chooserWidth, titleBarHeight);
    chooser.adjust(0, 3, 0, -3);
    chooser.translate(-8, 0);
    m_entriesGripFrame = toQt(grip);
    m_entriesButtonFrame = toQt(chooser);
    m_entriesViewChooser->setGeometry(m_entriesButtonFrame);
    update();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TWLibraryView::drawTitleBar(QPainter& painter, const QRect& bar, bool journals)
{
    gradientForStyle(m_libraryStyle).fillRect(painter, bar, false);
    const bool metal = m_libraryStyle == 1003;
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    // QRect's bottom() is the last pixel row inside the bar, so a bar of height 20 at y 0 gets its
    // line at 19.5. The same rule makes right() + 1 the full width.
    painter.drawLine(QPointF(bar.left(), bar.bottom() + 0.5), QPointF(bar.right() + 1, bar.bottom() + 0.5));
    QColor top = Qt::white;
    // Only style 1003 departs from white: black on the journals bar, and on the entries bar light
    // grey below a journals pane or dark grey when it stands alone.
    if (journals)
        top = metal ? QColor(Qt::black) : QColor(Qt::white);
    else if (metal)
        top = QColor::fromRgbF(m_journalsView ? 0.7 : 0.333, m_journalsView ? 0.7 : 0.333,
                               m_journalsView ? 0.7 : 0.333);
    painter.setPen(QPen(top, 1));
    painter.drawLine(QPointF(bar.left(), bar.top() + 0.5), QPointF(bar.right() + 1, bar.top() + 0.5));
    drawGrip(painter, journals ? m_journalsGripFrame : m_entriesGripFrame);

    const TWKCellTextAttributes& attributes = titleAttributes();
    const qreal textHeight = attributes.lineHeight();
    // Applied to both bars, although the entries bar has no button, so that the two titles start
    // at the same x.
    const qreal buttonWidth = m_journalsView ? journalsButtonWidth : 0;
    const qreal x = bar.left() + buttonWidth + 4 + 8;
    qreal offset = (bar.height() - textHeight) / 2;
    if (!journals)
        offset = std::floor(offset);
    // The text stops 4 points before the grip or the chooser. On a narrow bar the width is held at
    // zero instead of going negative.
    const qreal right = (journals ? m_journalsGripFrame.left() : m_entriesButtonFrame.left()) - 4;
    attributes.drawText(painter, QRectF(x, bar.top() + offset, std::max<qreal>(0, right - x), textHeight),
                        journals ? m_journalsTitle : m_entriesTitle);
}

void TWLibraryView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), TWKColorExtensions::mailBlueBackgroundColor());
    // Off for the bars with their one-pixel lines, on for the circle, triangle and focus ring, and
    // off again before the entries bar is drawn.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_journalsView) {
        drawTitleBar(painter, m_journalsTitleFrame, true);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QRectF triangle = QRectF(m_journalsButtonFrame).adjusted(3, 3, -3, -3);
        const bool pointsDown = !m_journalsViewHidden;
        QColor color = QColor::fromRgbF(0.7, 0.7, 0.7);
        if (m_mouseInTitleJournals) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(200, 200, 200));
            painter.drawEllipse(QRectF(m_journalsButtonFrame));
            // Under the mouse the triangle moves one point the way it points: down when open,
            // right when folded. This branch also wins over the 1003 colour.
            triangle.translate(pointsDown ? QPointF(0, 1) : QPointF(1, 0));
            color = Qt::white;
        } else if (m_libraryStyle == 1003) {
            color = QColor::fromRgbF(0.6, 0.6, 0.6);
        }
        drawTriangle(painter, triangle, pointsDown, color);
        if (hasFocus())
            TWKAccessibility::drawFocusRing(painter, QRectF(m_journalsButtonFrame).adjusted(-1, -1, 1, 1),
                                            this, 4);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    drawTitleBar(painter, m_entriesTitleFrame, false);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TWLibraryView::trackMouseAt(const QPoint& point)
{
    // The grips are tested first because the entries grip lies inside the entries title frame; a
    // point on it must not count as the title.
    const bool overGrip = m_journalsGripFrame.contains(point) || m_entriesGripFrame.contains(point);
    if (overGrip)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
    // Despite its name, m_mouseInTitleJournals covers just the disclosure button, while the
    // entries flag covers its whole title bar except the grip.
    const bool inJournals = !overGrip && m_journalsButtonFrame.contains(point);
    const bool inEntries = !overGrip && m_entriesTitleFrame.contains(point);
    // Setting the flags after update() is fine: it only schedules the paint, which then sees the
    // new values. The entries bar draws no hover state and needs no repaint.
    if (inJournals != m_mouseInTitleJournals)
        update(m_journalsTitleFrame);
    m_mouseInTitleJournals = inJournals;
    m_mouseInTitleEntries = inEntries;
}

void TWLibraryView::mouseMoveEvent(QMouseEvent* event)
{
    trackMouseAt(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void TWLibraryView::leaveEvent(QEvent* event)
{
    // No further move event comes once the mouse is outside, so the highlight and the grip cursor
    // have to be cleared here.
    if (m_mouseInTitleJournals)
        update(m_journalsTitleFrame);
    m_mouseInTitleJournals = false;
    m_mouseInTitleEntries = false;
    unsetCursor();
    QWidget::leaveEvent(event);
}

void TWLibraryView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    trackMouseAt(point);
    if (event->button() == Qt::LeftButton &&
        (m_journalsGripFrame.contains(point) || m_entriesGripFrame.contains(point))) {
        // The grips drag the divider of the split view the library sits in.
        if (auto* splitView = TWKViewExtensions::firstSuperviewOfClass<TWKSplitView>(this)) {
            // Climbs to the ancestor that is a direct child of the split view, since the library
            // may be nested deeper inside its pane.
            QWidget* pane = this;
            while (pane->parentWidget() && pane->parentWidget() != splitView)
                pane = pane->parentWidget();
            splitView->resizeFromSubview(pane, event);
        }
        return;
    }
    event->accept();
}

void TWLibraryView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release position decides, so sliding off the button before letting go leaves the pane as
    // it was. Over a grip both flags are false and neither branch runs.
    trackMouseAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    if (m_mouseInTitleJournals && m_journalsView) {
        setJournalsViewHidden(!m_journalsViewHidden);
    } else if (m_mouseInTitleEntries && (event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))) {
        // Alt-click, or Shift-click where the window manager takes Alt-click.
        PlNotificationCenter::defaultCenter().post(entriesTitleAltClickedNotification);
    }
    update();
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void TWLibraryView::keyPressEvent(QKeyEvent* event)
{
    // Only a key typed on the title's button itself: a list inside passes on keys it is done with.
    if (hasFocus() && m_journalsView && TWKAccessibility::isPressKey(event)) {
        setJournalsViewHidden(!m_journalsViewHidden);
        return;
    }
    // The base class ignores keys it has no use for, which lets them travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

void TWLibraryView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // paintEvent draws the focus ring around the button, within this bar, so repainting the bar is
    // enough.
    update(m_journalsTitleFrame);
    // What has the focus is the disclosure button, not the whole library.
    if (m_journalsView) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(0);
        QAccessible::updateAccessibility(&focus);
    }
}

void TWLibraryView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update(m_journalsTitleFrame);
}
