/*
 * Lays out the tabs of a PlTabView as a row of cells and turns mouse, keyboard and menu input into
 * requests to the delegate. updateMatrixAndMenu is the centre: it discards the cells, close button
 * rectangles and overflow menu and builds them again from the tab view's items, so cell pointers
 * and indexes from before a rebuild must not be used after it. Painting and hit testing then read
 * the stored cells and m_cellSpace. A press is remembered until its release, which goes through
 * performAction to the delegate. The selected index stays with the tab view;
 * tabViewDidSelectTabViewItem refreshes the cells' states without a rebuild.
 */
#include "TWKSRTabBarView.h"

#include "HTSRTabBarClippedPopUpBtn.h"
#include "HTSRTabBarItemCell.h"
#include "HTSRTabBarItemCellProtocol.h"
#include "PlTabView.h"
#include "PlTabViewItem.h"
#include "TWKAccessibility.h"
#include "TWKImageExtensions.h"
#include "TWKSRTBISafariStyleCell.h"
#include "TWKSRTabView.h"
#include "TWKSRTabViewItem.h"
#include "TWKSplitView.h"
#include "TWKViewExtensions.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The "+" button: the "TabNew" image (its pressed form while held), or the title "+" when the
// image is missing.
class NewTabButton : public QAbstractButton
{
public:
    // The size is fixed here from the image, and placeButtons later reads it to position the
    // button.
    explicit NewTabButton(QWidget* parent) : QAbstractButton(parent)
    {
        m_image = TWKImageExtensions::imageNamed(QStringLiteral("TabNew"));
        m_pressedImage = TWKImageExtensions::imageNamed(QStringLiteral("TabNew_Pressed"));
        setObjectName(QStringLiteral("newTabButton"));
        // Tab reaches it; a click leaves the focus where it was. Its title stays "+" or nothing:
        // a screen reader gets the request's own words.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("Create New Session"));
        // Senders of the new-session request carry tag 0.
        setProperty("tag", 0);
        if (m_image.isNull()) {
            setText(QStringLiteral("+"));
            resize(18, 18);
        } else {
            // Leaves 2 pixels around the image on each side, as paintEvent centres it: a 14 by 14
            // image gives an 18 by 18 button.
            resize(m_image.width() + 4, m_image.height() + 4);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_image.isNull()) {
            // A missing pressed image falls back to the normal one, so a held button still shows
            // something.
            const QImage& image = isDown() && !m_pressedImage.isNull() ? m_pressedImage : m_image;
            painter.drawImage(QPointF((width() - image.width()) / 2.0, (height() - image.height()) / 2.0),
                              image);
        } else {
            // While held, a half-transparent black copy one pixel lower goes under the title; it
            // has to be drawn first so the title covers it.
            if (isDown()) {
                painter.setPen(QColor::fromRgbF(0, 0, 0, 0.5));
                painter.drawText(rect().translated(0, 1), Qt::AlignCenter, text());
            }
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect(), Qt::AlignCenter, text());
        }
        if (hasFocus())
            TWKAccessibility::drawFocusRing(painter, rect(), this);
    }

private:
    QImage m_image;
    QImage m_pressedImage;
};

// Takes the label by value because replace edits it in place; "A & B" becomes "A && B" and the
// item's own label is untouched.
QString menuTitleForLabel(QString label)
{
    // A menu title takes "&" for a mnemonic; a label shows it as written.
    return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TWKSRTabBarView::TWKSRTabBarView(QWidget* parent) : QWidget(parent)
{
    // Has to be set before tabBarViewHeight is called, which reads the bar height from the cell
    // class.
    m_cellClass = &TWKSRTBISafariStyleCell::cellClass();
    const int height = int(std::ceil(tabBarViewHeight()));
    resize(width(), height);
    setMouseTracking(true);
    // Tab reaches the strip; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);

    m_clippedPopUpBtn = new HTSRTabBarClippedPopUpBtn(this, true);
    m_clippedPopUpBtn->setObjectName(QStringLiteral("clippedPopUpButton"));
    m_clippedPopUpBtn->setAccessibleName(QStringLiteral("More sessions"));
    // A starting place only: placeButtons sets the geometry again whenever tabs overflow.
    m_clippedPopUpBtn->setGeometry(width() - 23, 0, 23, height);
    m_clippedPopUpBtn->hide();

    m_newTabBtn = new NewTabButton(this);
    m_newTabBtn->move(width() - 23, -1);
    // The button passes itself as the sender, so the receiver can read its tag of 0.
    connect(m_newTabBtn, &QAbstractButton::clicked, this, [this] { sendNewSessionAction(m_newTabBtn); });
}

TWKSRTabBarView::~TWKSRTabBarView() = default;

TWKSRTabView* TWKSRTabBarView::delegate() const
{
    return m_delegate;
}

void TWKSRTabBarView::setDelegate(TWKSRTabView* delegate)
{
    m_delegate = delegate;
}

PlTabView* TWKSRTabBarView::tabView() const
{
    return m_tabView;
}

// Stores the pointer and builds nothing: tabs appear at the next updateMatrixAndMenu, which
// returns at once while there is no tab view.
void TWKSRTabBarView::setTabView(PlTabView* tabView)
{
    m_tabView = tabView;
}

// The menu of the last rebuild. It differs from the installed one while an older menu is still
// open, see installMenu.
QMenu* TWKSRTabBarView::clippedMenu() const
{
    return m_latestMenu;
}

QAbstractButton* TWKSRTabBarView::newTabButton() const
{
    return m_newTabBtn;
}

// Null, the current class and one that does not conform are ignored. The pointer is kept, so the
// class object must outlive its use here.
void TWKSRTabBarView::setCellClass(const HTSRTabBarItemCellProtocol* cellClass)
{
    if (!cellClass || cellClass == m_cellClass || !cellClass->conforms())
        return;
    m_cellClass = cellClass;
    resize(width(), int(std::ceil(tabBarViewHeight())));
    if (m_delegate)
        m_delegate->updateAppearance();
    // Called even though resize can lead to a rebuild through resizeEvent: with an equal height
    // there is no resize, yet the cells must still be made anew from the new class.
    updateMatrixAndMenu();
}

// An unknown name selects the Safari style rather than leaving the present class in place.
void TWKSRTabBarView::setCellClassWithName(const QString& className)
{
    const HTSRTabBarItemCellProtocol* cellClass = HTSRTabBarItemCellProtocol::cellClassNamed(className);
    setCellClass(cellClass ? cellClass : &TWKSRTBISafariStyleCell::cellClass());
}

void TWKSRTabBarView::setHasCloseButton(bool hasCloseButton)
{
    if (hasCloseButton == m_hasCloseButton)
        return;
    m_hasCloseButton = hasCloseButton;
    updateMatrixAndMenu();
}

void TWKSRTabBarView::setAccordingToLabelWidth(bool accordingToLabelWidth)
{
    if (accordingToLabelWidth == m_accordingToLabelWidth)
        return;
    m_accordingToLabelWidth = accordingToLabelWidth;
    updateMatrixAndMenu();
}

void TWKSRTabBarView::setTabBarStyle(int style)
{
    if (style == m_tabBarStyle)
        return;
    m_tabBarStyle = style;
    updateMatrixAndMenu();
}

// Widths of 1600 and more are ignored. An accepted width does not lay out the tabs; it counts from
// the next updateMatrixAndMenu. The minimum width wins when the two conflict.
void TWKSRTabBarView::setTabDefaultWidth(int width)
{
    if (width < 1600)
        m_tabDefaultWidth = width;
}

// Widths under 45 are ignored, which also keeps zero out of the division in updateMatrixAndMenu.
// Like the default width, it takes effect at the next rebuild.
void TWKSRTabBarView::setTabMinWidth(int width)
{
    if (width >= 45)
        m_tabMinWidth = width;
}

qreal TWKSRTabBarView::tabBarViewHeight() const
{
    return m_cellClass->barHeight();
}

int TWKSRTabBarView::indexOfCell(const HTSRTabBarItemCell* cell) const
{
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (cell && m_cells[i].get() == cell)
            return int(i);
    }
    return -1;
}

// The returned cell belongs to the bar and dies at the next updateMatrixAndMenu; don't hold on to
// it.
HTSRTabBarItemCell* TWKSRTabBarView::cellForPoint(const QPointF& point, QRectF* cellFrame) const
{
    const int index = cellIndexForPoint(point, cellFrame);
    return index < 0 ? nullptr : m_cells[size_t(index)].get();
}

// Adds up the cell widths from the left edge of the space, the way updateMatrixAndMenu placed
// them. Returns -1 outside the space or right of the last tab, and cellFrame is then left
// unwritten.
int TWKSRTabBarView::cellIndexForPoint(const QPointF& point, QRectF* cellFrame) const
{
    // The space of the last layout, not a fresh cellSpaceRect: it has to match the cells now in
    // m_cells.
    const QRectF space = m_cellSpace;
    if (!HTSRTabBarItemCell::mouseInRect(point, space))
        return -1;
    qreal x = space.x();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const QRectF frame(x, space.y(), m_cells[i]->width(), space.height());
        if (HTSRTabBarItemCell::mouseInRect(point, frame)) {
            if (cellFrame)
                *cellFrame = frame;
            return int(i);
        }
        x += m_cells[i]->width();
    }
    return -1;
}

// Besides returning the width, this decides whether there is a split view grip and sets
// m_gripRect, which painting, cursor, presses and placeButtons rely on. A bar too narrow for its
// margins gives 0, not a negative width.
qreal TWKSRTabBarView::cellSpaceWidth()
{
    qreal space = width() - rightMargin();
    m_hasSplitViewGrip = false;
    QWidget* owner = parentWidget();
    if (owner) {
        auto* splitView = TWKViewExtensions::firstSuperviewOfClass<TWKSplitView>(owner);
        // The grip shows when the bar's parent sits directly in the split view and is not its last
        // subview, so there is a neighbour after it to resize against.
        if (splitView && owner->parentWidget() == splitView && !splitView->subviews().isEmpty() &&
            splitView->subviews().last() != owner) {
            m_hasSplitViewGrip = true;
            space -= GripWidth;
        }
    }
    m_gripRect = m_hasSplitViewGrip ? QRectF(width() - GripWidth, 0, GripWidth, height()) : QRectF();
    return std::max<qreal>(space, 0);
}

QRectF TWKSRTabBarView::cellSpaceRect()
{
    return QRectF(0, m_cellClass->cellTopMargin, cellSpaceWidth(), m_cellClass->cellHeight);
}

int TWKSRTabBarView::numberOfItems() const
{
    return m_tabView ? m_tabView->numberOfTabViewItems() : 0;
}

int TWKSRTabBarView::selectedItemIndex() const
{
    return m_tabView ? m_tabView->indexOfTabViewItem(m_tabView->selectedTabViewItem()) : -1;
}

// Rebuilds everything from the tab view's items: widths first, then a cell for each tab that fits
// and a menu item for each that doesn't, then states, menu and buttons. Every change to the cell
// class, close buttons, width mode, style or bar size ends here.
void TWKSRTabBarView::updateMatrixAndMenu()
{
    if (!m_tabView)
        return;
    // A press under way is dropped, since its index refers to cells about to be destroyed; the
    // release then finds -1 and does nothing.
    endGesture();
    const int selected = selectedItemIndex();

    // Tear down: the old cells and the rectangles watched for them go.
    m_cells.clear();
    m_trackingRects.clear();
    // 0 means no close button is hovered. Without this reset, updateHover would look for a tag
    // whose rectangle is gone.
    m_hoveredTrackingTag = 0;
    m_selectedCellIndex = -1;

    const QRectF space = cellSpaceRect();
    m_cellSpace = space;
    const int count = numberOfItems();
    const qreal spaceWidth = space.width();
    const QList<PlTabViewItem*> items = m_tabView->tabViewItems();

    // The widths of the visible tabs; with no tabs there is nothing to divide.
    QList<qreal> widths;
    if (count > 0 && !m_accordingToLabelWidth) {
        // How many tabs of minimum width fit. If not even one does, a single tab takes the whole
        // space and the rest go to the menu.
        const int fitting = int(spaceWidth / m_tabMinWidth);
        if (fitting <= 0) {
            widths.append(spaceWidth);
        } else {
            const int visible = std::min(fitting, count);
            // Whole pixels less 0.2: 500 wide with 3 tabs gives 166 - 0.2 = 165.8 each, then
            // capped at the default width. With a minimum of 100 and 8 tabs, 5 are visible; 99.8
            // is raised back to 100 and they fill the 500 exactly.
            float width = float(double(int(spaceWidth / visible)) - 0.2);
            width = std::min(width, float(m_tabDefaultWidth));
            if (width < m_tabMinWidth)
                width = float(m_tabMinWidth);
            widths = QList<qreal>(visible, qreal(width));
        }
    } else if (count > 0) {
        qreal sum = 0;
        for (int i = 0; i < count; ++i) {
            const qreal width =
                std::min(m_cellClass->displayWidthOfString(items.at(i)->label()), qreal(AccordingMaxWidth));
            // The first tab that reaches the end gets what is left, if that is at least the
            // minimum width, and the loop stops. With 300 wide, a minimum of 45 and labels needing
            // 120 each, the widths are 120, 120 and 60; a fourth tab goes to the menu.
            if (sum + width >= spaceWidth) {
                if (spaceWidth - sum >= m_tabMinWidth)
                    widths.append(spaceWidth - sum);
                break;
            }
            sum += width;
            widths.append(width);
        }
    }
    const int visible = int(widths.size());

    qreal x = space.x();
    QMenu* menu = nullptr;
    for (int i = 0; i < count; ++i) {
        PlTabViewItem* item = items.at(i);
        if (i >= visible) {
            // The menu is made at the first tab that doesn't fit, so a null menu means there is no
            // overflow.
            if (!menu)
                menu = new QMenu(this);
            QAction* action = menu->addAction(menuTitleForLabel(item->label()));
            // The tag is the tab's index, which clippedMenuAction and tabViewDidSelectTabViewItem
            // read back.
            action->setProperty("tag", i);
            action->setCheckable(true);
            action->setChecked(i == selected);
            connect(action, &QAction::triggered, this, [this, action] { clippedMenuAction(action); });
            continue;
        }
        std::unique_ptr<HTSRTabBarItemCell> cell = m_cellClass->create(this, item->view());
        cell->setStringValue(item->label());
        cell->setTag(i);
        // The first tab never has a close button. This has to be set before closeBtnRectForFrame
        // is asked below, as that rectangle depends on it.
        cell->setHasCloseButton(m_hasCloseButton && i > 0);
        cell->setColor(m_color);
        const QRectF frame(x, space.y(), widths.at(i), space.height());
        cell->setFrame(frame);
        const auto* sessionItem = dynamic_cast<const TWKSRTabViewItem*>(item);
        cell->setIsLoading(sessionItem && sessionItem->isLoading());
        if (i > 0 && m_cellClass->canHaveCloseButton) {
            const int tag = m_nextTrackingTag++;
            m_trackingRects.append(TrackingRect{tag, cell->closeBtnRectForFrame(frame), i});
            cell->setCloseBtnTrackingTag(tag);
        }
        cell->setEnabled(true);
        // Moves on by the cell's own width, the same value cellIndexForPoint adds up, so drawing
        // and hit testing agree.
        x += cell->width();
        m_cells.push_back(std::move(cell));
    }
    applyTabStates(selected);

    if (menu) {
        menu->addSeparator();
        QAction* newSession = menu->addAction(QStringLiteral("Create New Session"));
        // This item is not checkable, which keeps its tag of 0 from being taken for tab 0 when the
        // check marks are updated.
        newSession->setProperty("tag", 0);
        connect(newSession, &QAction::triggered, this,
                [this, newSession] { sendNewSessionAction(newSession); });
    }
    m_latestMenu = menu;
    installMenu(menu);
    placeButtons(menu != nullptr, x);
    update();
    // A pointer resting on a close button shows it again on the new cell.
    if (m_hoverPoint)
        updateHover(m_hoverPoint);
}

// Sets each cell's state, its place beside the selected tab and its place in the row. With 3 tabs
// and index 1 selected, cell 0 is left of the selection and first, cell 1 selected, cell 2 right
// of it. A selection of -1 or in the menu leaves no cell selected.
void TWKSRTabBarView::applyTabStates(int selected)
{
    const int cellCount = int(m_cells.size());
    const int count = numberOfItems();
    m_selectedCellIndex = -1;
    for (int i = 0; i < cellCount; ++i) {
        HTSRTabBarItemCell* cell = m_cells[size_t(i)].get();
        int tabState = 0;
        if (selected >= 0 && i == selected) {
            cell->setState(1);
            tabState = HTSRTabBarItemCell::SelectedTab;
            m_selectedCellIndex = i;
        } else {
            cell->setState(0);
            // The last cell is left out: if the tab after it is selected, that tab is in the menu
            // and not drawn beside it.
            if (selected >= 0 && i == selected - 1 && i != cellCount - 1)
                tabState = HTSRTabBarItemCell::LeftOfSelectedTab;
            else if (selected >= 0 && i == selected + 1)
                tabState = HTSRTabBarItemCell::RightOfSelectedTab;
        }
        // Counts the tabs in the menu too, so a lone visible cell with others clipped is the first
        // tab, not the only one.
        if (count == 1)
            tabState |= HTSRTabBarItemCell::OnlyTab;
        else if (i == 0)
            tabState |= HTSRTabBarItemCell::FirstTab;
        cell->setTabState(tabState);
    }
}

// Shows one of the two buttons: the menu button when tabs overflow, as that menu carries its own
// "Create New Session", otherwise the new tab button 4 pixels after the last tab.
void TWKSRTabBarView::placeButtons(bool overflow, qreal endOfTabs)
{
    const qreal height = tabBarViewHeight();
    if (overflow) {
        // The button overhangs the right edge by one pixel: in a bar 400 wide it starts at 377 and
        // is 24 wide. A grip moves it left.
        qreal x = width() - 24 + 1;
        if (m_hasSplitViewGrip)
            x -= GripWidth;
        m_clippedPopUpBtn->setGeometry(QRectF(x, -1, 24, height + 2).toRect());
        m_clippedPopUpBtn->show();
        m_newTabBtn->hide();
        return;
    }
    m_clippedPopUpBtn->hide();
    const QSize size = m_newTabBtn->size();
    const int offset = m_cellClass->className == TWKSRTBISafariStyleCell::className() ? 1 : 2;
    // Centred, then moved down by the offset: a bar 22 high and a button 18 high give 2 + 1 = 3 in
    // the Safari style. The widget's height is named in full because the local height hides it.
    const int top = (int(QWidget::height() - size.height())) / 2 + offset;
    m_newTabBtn->setGeometry(QRect(qRound(endOfTabs + 4), top, size.width(), size.height()));
    m_newTabBtn->show();
}

// Puts the menu on the button, or null for none, and deletes the one it replaces. While the old
// menu is open the new one waits as pending, and a later rebuild replaces a pending menu that was
// never shown.
void TWKSRTabBarView::installMenu(QMenu* menu)
{
    QMenu* shown = m_installedMenu;
    if (shown && shown->isVisible()) {
        // Never pull the menu away while it is open: the new one takes over once it has closed.
        if (m_pendingMenu && m_pendingMenu != menu)
            m_pendingMenu->deleteLater();
        m_pendingMenu = menu;
        // A separate flag, because a pending null menu is a real request to remove the menu.
        m_hasPendingMenu = true;
        // aboutToHide comes while the menu is still closing, so the swap waits for the next turn
        // of the event loop. Several rebuilds during one opening make several connections; the
        // first call installs and the others find the flag cleared.
        connect(
            shown, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { installPendingMenu(); }); },
            Qt::SingleShotConnection);
        return;
    }
    if (m_pendingMenu && m_pendingMenu != menu)
        m_pendingMenu->deleteLater();
    m_pendingMenu = nullptr;
    m_hasPendingMenu = false;
    if (shown && shown != menu)
        shown->deleteLater();
    m_installedMenu = menu;
    m_clippedPopUpBtn->setPullDownMenu(menu);
}

void TWKSRTabBarView::installPendingMenu()
{
    if (!m_hasPendingMenu)
        return;
    QMenu* shown = m_installedMenu;
    if (shown && shown->isVisible())
        return;
    QMenu* pending = m_pendingMenu;
    m_pendingMenu = nullptr;
    m_hasPendingMenu = false;
    installMenu(pending);
}

// Moves the selection on the existing cells and menu without a rebuild, so cell pointers stay
// valid.
void TWKSRTabBarView::tabViewDidSelectTabViewItem(PlTabView* tabView, PlTabViewItem* item)
{
    const int selected = tabView ? tabView->indexOfTabViewItem(item) : -1;
    if (m_latestMenu) {
        for (QAction* action : m_latestMenu->actions()) {
            if (action->isCheckable())
                action->setChecked(false);
        }
    }
    applyTabStates(selected);
    // The selected tab is in the menu: with 5 cells and index 6 selected, the item tagged 6 gets
    // the check mark.
    if (selected >= int(m_cells.size()) && m_latestMenu) {
        for (QAction* action : m_latestMenu->actions()) {
            if (action->isCheckable() && action->property("tag").toInt() == selected)
                action->setChecked(true);
        }
    }
    update();
    TWKAccessibility::notifyCurrentPart(this);
}

// The new mode is the opposite of the item's check mark, not of the stored mode, and the tabs are
// always laid out again.
void TWKSRTabBarView::actAccordingToLabelWidthMenu(QAction* item)
{
    if (!item)
        return;
    const bool mode = !item->isChecked();
    m_accordingToLabelWidth = mode;
    item->setCheckable(true);
    item->setChecked(mode);
    updateMatrixAndMenu();
}

void TWKSRTabBarView::clippedMenuAction(QAction* item)
{
    const int tag = item ? item->property("tag").toInt() : -1;
    // A menu left open across a rebuild can carry indexes that no longer fit the tabs, so a choice
    // from any but the latest menu just rebuilds.
    const bool current = item && m_latestMenu && item->parent() == m_latestMenu;
    if (current && tag >= 0 && tag < numberOfItems() && m_delegate)
        m_delegate->selectItemAtIndex(tag);
    else
        updateMatrixAndMenu();
}

// This and the next two methods act on m_selectedCellIndex, which a press sets to the cell under
// it, and ignore other senders.
void TWKSRTabBarView::matrixAction(QObject* sender)
{
    if (sender == this)
        performAction(MatrixAction, m_selectedCellIndex);
}

void TWKSRTabBarView::matrixActionCloseBtn(QObject* sender)
{
    if (sender == this)
        performAction(MatrixActionCloseBtn, m_selectedCellIndex);
}

void TWKSRTabBarView::matrixActionNothing(QObject* sender)
{
    if (sender == this)
        performAction(MatrixActionNothing, m_selectedCellIndex);
}

void TWKSRTabBarView::pressTabAtIndex(int index)
{
    if (index < 0 || index >= int(m_cells.size()))
        return;
    performAction(MatrixAction, index);
}

void TWKSRTabBarView::pressCloseButtonOfTabAtIndex(int index)
{
    if (tabHasCloseButton(index))
        performAction(MatrixActionCloseBtn, index);
}

bool TWKSRTabBarView::tabHasCloseButton(int index) const
{
    return index >= 0 && index < int(m_cells.size()) && m_cells[size_t(index)]->hasCloseButton() &&
           m_cellClass->canHaveCloseButton;
}

// The selected tab's index if it has a cell, or -1 when nothing is selected or the tab is in the
// menu.
int TWKSRTabBarView::selectedTabIndex() const
{
    const int selected = selectedItemIndex();
    return selected < int(m_cells.size()) ? selected : -1;
}

void TWKSRTabBarView::performAction(Action action, int cellIndex)
{
    switch (action) {
    case MatrixAction:
        selectCellAtIndex(cellIndex);
        break;
    case MatrixActionCloseBtn:
        // Nothing is removed here: the request goes to the delegate's own delegate, and the cells
        // stay until a rebuild.
        if (m_delegate && cellIndex >= 0) {
            if (TWKSRTabViewDelegate* requests = m_delegate->delegate())
                requests->deleteSessionAtIndex(cellIndex);
        }
        break;
    case MatrixActionNothing:
        updateMatrixAndMenu();
        break;
    case NoAction:
        break;
    }
}

void TWKSRTabBarView::selectCellAtIndex(int index)
{
    const int selected = selectedItemIndex();
    // With nothing to switch to, including a click on the tab already selected, the cells are
    // rebuilt from the tab view's state.
    if (index < 0 || index >= numberOfItems() || index == selected || !m_delegate) {
        updateMatrixAndMenu();
        return;
    }
    if (selected >= 0 && selected < int(m_cells.size()))
        m_cells[size_t(selected)]->setState(0);
    if (index < int(m_cells.size()))
        m_cells[size_t(index)]->setState(1);
    // Paints at once, unlike update, so the new cell states are on screen before the delegate
    // starts switching.
    repaint();
    m_delegate->selectItemAtIndex(index);
}

void TWKSRTabBarView::sendNewSessionAction(QObject* sender)
{
    if (!m_delegate)
        return;
    if (TWKSRTabViewDelegate* requests = m_delegate->delegate())
        requests->newSessionAction(sender);
}

void TWKSRTabBarView::endGesture()
{
    m_trackingMode = NotTracking;
    m_pressedIndex = -1;
    m_action = NoAction;
}

void TWKSRTabBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_cells.empty()) {
        const int selected = selectedItemIndex();
        // One cell draws the background for the whole bar: the selected one, or the last cell when
        // the selected tab is in the menu. It comes first so the tabs lie on top.
        HTSRTabBarItemCell* background = selected >= 0 && selected < int(m_cells.size())
                                             ? m_cells[size_t(selected)].get()
                                             : m_cells.back().get();
        background->drawBackgroundRect(painter, QRectF(rect()), this);
        // Drawing from right to left lets each tab cover the edge of the one after it.
        if (m_cellClass->reverseEnumerateWhenDraw) {
            for (auto cell = m_cells.rbegin(); cell != m_cells.rend(); ++cell)
                (*cell)->draw(painter);
        } else {
            for (const auto& cell : m_cells)
                cell->draw(painter);
        }
        const int focused = hasFocus() ? selectedTabIndex() : -1;
        if (focused >= 0)
            TWKAccessibility::drawFocusRing(painter, m_cells[size_t(focused)]->frame(), this);
    }
    if (m_hasSplitViewGrip) {
        const QRectF grip = m_gripRect.adjusted(4, 5, -4, -5);
        painter.setPen(QPen(QColor(128, 128, 128), 1.0));
        // Moved to half pixels so that the one-pixel pen fills a single column under antialiasing
        // instead of blurring over two.
        for (const qreal x : {grip.left(), grip.center().x(), grip.right()})
            painter.drawLine(QPointF(std::floor(x) + 0.5, grip.top()),
                             QPointF(std::floor(x) + 0.5, grip.bottom()));
    }
}

void TWKSRTabBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMatrixAndMenu();
}

void TWKSRTabBarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press whose release never came (the grab went elsewhere) is over.
    if (m_trackingMode == TrackingCloseButton && m_pressedIndex >= 0 && m_pressedIndex < int(m_cells.size()))
        m_cells[size_t(m_pressedIndex)]->stopTracking(m_lastTrackingPoint, m_lastTrackingPoint, this, false);
    endGesture();

    const QPointF point = event->position();
    if (m_hasSplitViewGrip && HTSRTabBarItemCell::mouseInRect(point, m_gripRect)) {
        // The split view takes over from here; no tab gesture is started, so the release does
        // nothing in the bar.
        if (auto* splitView = TWKViewExtensions::firstSuperviewOfClass<TWKSplitView>(this))
            splitView->resizeFromSubview(parentWidget(), event);
        return;
    }

    QRectF frame;
    const int index = cellIndexForPoint(point, &frame);
    if (index < 0) {
        m_selectedCellIndex = -1;
        return;
    }
    m_selectedCellIndex = index;
    m_pressedIndex = index;
    // The press takes over the close button's look from the pointer's rest until the release.
    m_hoveredTrackingTag = 0;
    // Cleared directly rather than through updateHover, so the cell gets no mouseExited and a
    // rebuild during the press brings no hover back.
    m_hoverPoint.reset();
    // True when the cell starts tracking its close button; otherwise the press counts for the tab
    // itself and is decided at the release.
    const bool tracksCloseButton = m_cells[size_t(index)]->myTrackMouse(point, frame, this);
    m_action = NoAction;
    if (tracksCloseButton) {
        m_trackingMode = TrackingCloseButton;
        m_lastTrackingPoint = point;
    } else {
        m_trackingMode = TrackingTabPress;
        m_trackingStartPoint = point;
    }
}

void TWKSRTabBarView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (m_trackingMode == TrackingCloseButton && (event->buttons() & Qt::LeftButton)) {
        if (m_pressedIndex >= 0 && m_pressedIndex < int(m_cells.size()))
            m_cells[size_t(m_pressedIndex)]->continueTracking(m_lastTrackingPoint, point, this);
        m_lastTrackingPoint = point;
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        updateHover(point);
        updateCursor(point);
    }
}

void TWKSRTabBarView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Everything needed is copied first, because endGesture clears the mode and the index.
    const QPointF point = event->position();
    const int mode = m_trackingMode;
    const int index = m_pressedIndex;
    const QPointF start = m_trackingStartPoint;
    const QPointF last = m_lastTrackingPoint;
    // The gesture is over before anyone is told, whatever they do then.
    endGesture();
    if (index < 0 || index >= int(m_cells.size()))
        return;

    // performAction reaches delegates that may delete the bar; self is tested before rect() is
    // used at the end.
    QPointer<TWKSRTabBarView> self(this);
    if (mode == TrackingCloseButton) {
        m_cells[size_t(index)]->stopTracking(last, point, this, true);
        // endGesture has cleared m_action, so a value here was set during stopTracking. It is
        // copied because performAction may rebuild and clear it again.
        const Action action = m_action;
        m_action = NoAction;
        performAction(action, index);
    } else if (mode == TrackingTabPress) {
        // The pointer may wander as long as it comes back to the same tab. Released on another tab
        // or off the row, the press selects nothing and the cells are rebuilt.
        const bool sameTab = cellIndexForPoint(start) == cellIndexForPoint(point);
        performAction(sameTab ? MatrixAction : MatrixActionNothing, index);
    }
    if (self && rect().contains(point.toPoint()))
        updateHover(point);
}

void TWKSRTabBarView::keyPressEvent(QKeyEvent* event)
{
    const int step = TWKAccessibility::horizontalArrowStep(event);
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even at the ends of the row, so an arrow that can't move the selection isn't passed
    // on to the parent.
    event->accept();
    const int selected = selectedTabIndex();
    // With no visible tab selected, either arrow goes to the first tab. There is no wrapping, and
    // tabs in the menu are not reached.
    const int next = selected < 0 ? 0 : selected + step;
    if (next >= 0 && next < int(m_cells.size()) && next != selected)
        pressTabAtIndex(next);
}

void TWKSRTabBarView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    TWKAccessibility::notifyCurrentPart(this);
}

void TWKSRTabBarView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Forgets the pointer as well, so a later rebuild doesn't light up a close button.
    updateHover(std::nullopt);
    unsetCursor();
}

// Finds the close button under the point and tells the cells only when it has changed: the old one
// gets mouseExited, then the new one mouseEntered. No point, or one off the buttons, gives tag 0.
void TWKSRTabBarView::updateHover(const std::optional<QPointF>& point)
{
    // Stored before the early return, so the next rebuild tests the pointer's latest place.
    m_hoverPoint = point;
    int tag = 0;
    int cellIndex = -1;
    if (point) {
        for (const TrackingRect& tracking : std::as_const(m_trackingRects)) {
            if (HTSRTabBarItemCell::mouseInRect(*point, tracking.rect)) {
                tag = tracking.tag;
                cellIndex = tracking.cellIndex;
                break;
            }
        }
    }
    if (tag == m_hoveredTrackingTag)
        return;
    for (const TrackingRect& tracking : std::as_const(m_trackingRects)) {
        if (tracking.tag == m_hoveredTrackingTag && tracking.cellIndex < int(m_cells.size()))
            m_cells[size_t(tracking.cellIndex)]->mouseExited();
    }
    m_hoveredTrackingTag = tag;
    if (cellIndex >= 0 && cellIndex < int(m_cells.size()))
        m_cells[size_t(cellIndex)]->mouseEntered();
}

void TWKSRTabBarView::updateCursor(const QPointF& point)
{
    if (m_hasSplitViewGrip && HTSRTabBarItemCell::mouseInRect(point, m_gripRect))
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}
