/*
 * Stacks a strip of tabs over a content tab view and keeps the two in step. Adds, removals and
 * label changes go to the content tab view first, then through updateSegment(), which rebuilds the
 * strip and lays the view out again when the item count can affect the strip's visibility.
 * Selection messages come back through ContentDelegate, which updates the strip before the outside
 * delegate hears of them. The selection history holds plain item pointers, so an item must leave
 * it before the content tab view removes that item.
 */
#include "TWKSRTabView.h"

#include "PlLog.h"
#include "PlUserDefaults.h"
#include "PlWindowStyle.h"
#include "TWKDefaultsKeys.h"
#include "TWKSRTabBarView.h"
#include "TWKSRTabViewItem.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Clamps instead of casting straight away, so a huge stored number such as 3000000000 becomes
// INT_MAX and does not wrap to a negative width.
int integerDefault(const QString& key)
{
    return int(std::clamp<qint64>(PlUserDefaults::standard().integerForKey(key), INT_MIN, INT_MAX));
}

// Keeps the count message back while an add or remove is under way, however it ends.
class ChangingItems
{
public:
    // A counter and not a flag: if a delegate adds an item from inside a selection message, the
    // count goes 1, 2, 1, and the outer operation still holds its message back.
    explicit ChangingItems(int& counter) : m_counter(counter) { ++m_counter; }
    ~ChangingItems() { --m_counter; }
    // A copy would decrement a second time for a single increment.
    ChangingItems(const ChangingItems&) = delete;
    ChangingItems& operator=(const ChangingItems&) = delete;

private:
    int& m_counter;
};

} // namespace

// The view as the content tab view's delegate: forwards its messages to the view's delegate.
class TWKSRTabView::ContentDelegate : public PlTabViewDelegate
{
public:
    explicit ContentDelegate(TWKSRTabView* view) : m_view(view) {}

    bool tabViewShouldSelectTabViewItem(PlTabView*, PlTabViewItem* item) override
    {
        TWKSRTabViewDelegate* delegate = m_view->delegate();
        // Without a delegate every selection is allowed.
        return !delegate || delegate->srTabViewShouldSelectTabViewItem(m_view, sessionItem(item));
    }
    void tabViewWillSelectTabViewItem(PlTabView*, PlTabViewItem* item) override
    {
        if (TWKSRTabViewDelegate* delegate = m_view->delegate())
            delegate->srTabViewWillSelectTabViewItem(m_view, sessionItem(item));
    }
    void tabViewDidSelectTabViewItem(PlTabView* tabView, PlTabViewItem* item) override
    {
        // The strip's tabs first, so the delegate finds them up to date.
        QPointer<TWKSRTabView> view(m_view);
        m_view->m_segment->tabViewDidSelectTabViewItem(tabView, item);
        // The view owns this object, so if the strip's update led to the view's destruction,
        // m_view and this object are both gone; only the local QPointer may be read here.
        if (!view)
            return;
        if (TWKSRTabViewDelegate* delegate = m_view->delegate())
            delegate->srTabViewDidSelectTabViewItem(m_view, sessionItem(item));
    }
    void tabViewDidChangeNumberOfTabViewItems(PlTabView*) override
    {
        // Adding and removing send this message themselves once the strip is rebuilt. Changes made
        // directly on the content tab view are passed on at once.
        if (m_view->m_changingItems > 0)
            return;
        if (TWKSRTabViewDelegate* delegate = m_view->delegate())
            delegate->srTabViewDidChangeNumberOfTabViewItems(m_view);
    }

private:
    static TWKSRTabViewItem* sessionItem(PlTabViewItem* item)
    {
        // Gives nullptr for an item of another class, so the delegate must expect a null item.
        return dynamic_cast<TWKSRTabViewItem*>(item);
    }

    TWKSRTabView* m_view;
};

TWKSRTabView::TWKSRTabView(QWidget* parent)
    : QWidget(parent), m_contentDelegate(std::make_unique<ContentDelegate>(this))
{
    // Zero counts as no setting and is replaced by the built-in width. Other values are kept as
    // read, even those the strip will refuse.
    m_tabDefaultWidth = integerDefault(TWKDefaultsKeys::tabDefaultWidth);
    if (m_tabDefaultWidth == 0)
        m_tabDefaultWidth = 180;
    m_tabMinWidth = integerDefault(TWKDefaultsKeys::tabMinWidth);
    if (m_tabMinWidth == 0)
        m_tabMinWidth = 60;

    m_segment = new TWKSRTabBarView(this);
    m_segment->setObjectName(QStringLiteral("tabBarView"));
    m_segment->setHasCloseButton(true);
    m_segment->setTabDefaultWidth(m_tabDefaultWidth);
    m_segment->setTabMinWidth(m_tabMinWidth);
    m_segment->setDelegate(this);

    m_tabView = new PlTabView(this);
    m_tabView->setObjectName(QStringLiteral("contentTabView"));
    m_tabView->setDelegate(m_contentDelegate.get());
    // The strip skips rebuilds until it has a content tab view, so the setters above do no
    // rebuilding.
    m_segment->setTabView(m_tabView);
    m_segment->setTabBarStyle(DefaultTabBarStyle);
    updateAppearance();

    connect(&PlUserDefaults::standard(), &PlUserDefaults::valueChanged, this,
            &TWKSRTabView::userDefaultsDidChange);
}

// m_contentDelegate is destroyed with the members, before QWidget's destructor deletes the child
// m_tabView, so the link between them has to be cut here.
TWKSRTabView::~TWKSRTabView()
{
    // The content tab view goes with the widget; it must not call back into a half-gone view.
    m_tabView->setDelegate(nullptr);
}

// In an empty view even index 0 is refused. Callers use the item at the index without a null
// check, so this test must come first.
bool TWKSRTabView::isIndexValid(int index, const char* operation) const
{
    if (index >= 0 && index < numberOfItems())
        return true;
    PlLog::log(QStringLiteral("*** TWKSRTabView %1: index %2 is outside the %3 items; ignored")
                   .arg(QLatin1String(operation))
                   .arg(index)
                   .arg(numberOfItems()));
    return false;
}

TWKSRTabViewItem* TWKSRTabView::itemAtIndex(int index) const
{
    return dynamic_cast<TWKSRTabViewItem*>(m_tabView->tabViewItemAtIndex(index));
}

void TWKSRTabView::addItemWithLabel(const QString& label, QWidget* view, bool select)
{
    // Selecting runs delegate code that may destroy this view, hence the checks of self after the
    // selections.
    QPointer<TWKSRTabView> self(this);
    // Read before the new item is selected, or the old selection could not be restored.
    PlTabViewItem* previous = m_tabView->selectedTabViewItem();
    {
        ChangingItems changing(m_changingItems);
        auto created = std::make_unique<TWKSRTabViewItem>();
        // Strip and label are set before the item joins the tab view, so code that reacts to the
        // add finds them in place.
        created->setTabBarView(m_segment);
        created->setLabel(label);
        auto* item = static_cast<TWKSRTabViewItem*>(m_tabView->addTabViewItem(std::move(created)));
        // The new item goes last in the history even with `select` false: adding B while A is
        // selected gives A, B, although A is selected again below.
        addSelectedItemsOrder(item);
        item->setView(view);
        m_tabView->selectTabViewItem(item);
        if (!self)
            return;
        // The delegate may have removed the previous item during the first selection, so its
        // membership is checked again. For the first item there is no previous one, and the new
        // item stays selected.
        if (!select && previous && m_tabView->indexOfTabViewItem(previous) >= 0)
            m_tabView->selectTabViewItem(previous);
        if (!self)
            return;
    }
    // Runs after the guard's scope has ended, and before the delegate is told, so the delegate
    // finds a strip that matches the new count.
    updateSegment();
    if (TWKSRTabViewDelegate* viewDelegate = delegate())
        viewDelegate->srTabViewDidChangeNumberOfTabViewItems(this);
}

void TWKSRTabView::addItemWithLabel(const QString&) {}

void TWKSRTabView::removeItemAtIndex(int index)
{
    if (!isIndexValid(index, "removeItemAtIndex"))
        return;
    QPointer<TWKSRTabView> self(this);
    {
        ChangingItems changing(m_changingItems);
        TWKSRTabViewItem* item = itemAtIndex(index);
        // Taken out first, so the history cannot offer the removed item as the next selection.
        m_selectedItemsOrder.removeAll(item);
        // Must be read before the removal, which takes the selected item away.
        const bool wasSelected = m_tabView->selectedTabViewItem() == m_tabView->tabViewItemAtIndex(index);
        m_tabView->removeTabViewItem(m_tabView->tabViewItemAtIndex(index));
        // With the history A, C, B and B selected, removing B leaves A, C and selects C. Removing
        // an unselected item leaves the selection alone.
        if (wasSelected && !m_selectedItemsOrder.isEmpty())
            m_tabView->selectTabViewItem(m_selectedItemsOrder.last());
        if (!self)
            return;
    }
    updateSegment();
    if (TWKSRTabViewDelegate* viewDelegate = delegate())
        viewDelegate->srTabViewDidChangeNumberOfTabViewItems(this);
}

void TWKSRTabView::removeAllItems()
{
    const bool hadItems = numberOfItems() > 0;
    {
        ChangingItems changing(m_changingItems);
        // Once the view is empty the index is -1 and the lookup gives nullptr, which ends the
        // loop.
        while (PlTabViewItem* last = m_tabView->tabViewItemAtIndex(numberOfItems() - 1))
            m_tabView->removeTabViewItem(last);
        m_selectedItemsOrder.clear();
    }
    updateSegment();
    // An already empty view still rebuilds its strip, but the delegate hears nothing because the
    // count did not change.
    if (!hadItems)
        return;
    if (TWKSRTabViewDelegate* viewDelegate = delegate())
        viewDelegate->srTabViewDidChangeNumberOfTabViewItems(this);
}

void TWKSRTabView::selectItemAtIndex(int index)
{
    if (!isIndexValid(index, "selectItemAtIndex"))
        return;
    TWKSRTabViewItem* item = itemAtIndex(index);
    // Recorded before selecting, so the history is already in order if the delegate removes items
    // during the selection messages.
    addSelectedItemsOrder(item);
    m_tabView->selectTabViewItem(item);
}

int TWKSRTabView::selectedIndex() const
{
    return m_tabView->indexOfTabViewItem(m_tabView->selectedTabViewItem());
}

int TWKSRTabView::numberOfItems() const
{
    return m_tabView->numberOfTabViewItems();
}

QWidget* TWKSRTabView::viewOfSelectedTabViewItem() const
{
    PlTabViewItem* selected = m_tabView->selectedTabViewItem();
    return selected ? selected->view() : nullptr;
}

QWidget* TWKSRTabView::viewAtIndex(int index) const
{
    if (!isIndexValid(index, "viewAtIndex"))
        return nullptr;
    return m_tabView->tabViewItemAtIndex(index)->view();
}

int TWKSRTabView::indexOfView(const QWidget* view) const
{
    // Items may hold a null view, so a null argument would otherwise match one of them.
    if (!view)
        return -1;
    for (int i = 0; i < numberOfItems(); ++i) {
        if (m_tabView->tabViewItemAtIndex(i)->view() == view)
            return i;
    }
    return -1;
}

QString TWKSRTabView::labelAtIndex(int index) const
{
    if (!isIndexValid(index, "labelAtIndex"))
        return QString();
    return m_tabView->tabViewItemAtIndex(index)->label();
}

void TWKSRTabView::setLabel(const QString& label, int index)
{
    if (!isIndexValid(index, "setLabel"))
        return;
    m_tabView->tabViewItemAtIndex(index)->setLabel(label);
    // In label-width mode a new text changes the tab's width, so the strip is rebuilt, not just
    // repainted.
    updateSegment();
}

int TWKSRTabView::tabBarStyle() const
{
    return m_segment->tabBarStyle();
}

void TWKSRTabView::setTabBarStyle(int style)
{
    m_segment->setTabBarStyle(style);
}

void TWKSRTabView::setTabShown(bool shown)
{
    if (shown == m_isTabShown)
        return;
    m_isTabShown = shown;
    updateAppearance();
}

void TWKSRTabView::setTabShownAlways(bool shownAlways)
{
    if (shownAlways == m_isTabShownAlways)
        return;
    m_isTabShownAlways = shownAlways;
    updateAppearance();
}

void TWKSRTabView::setSeparatorShow(bool shown)
{
    if (shown == m_isSeparatorShown)
        return;
    m_isSeparatorShown = shown;
    updateAppearance();
}

bool TWKSRTabView::isAccordingToStringWidth() const
{
    // The strip alone stores this mode; no copy is kept here that could drift from it.
    return m_segment->accordingToLabelWidth();
}

void TWKSRTabView::setAccordingToStringWidth(bool accordingToStringWidth)
{
    m_segment->setAccordingToLabelWidth(accordingToStringWidth);
}

void TWKSRTabView::addSelectedItemsOrder(TWKSRTabViewItem* item)
{
    // Removing before appending keeps each item in the list once: selecting A in A, B, C gives B,
    // C, A.
    m_selectedItemsOrder.removeAll(item);
    m_selectedItemsOrder.append(item);
}

void TWKSRTabView::updateSegment()
{
    m_segment->updateMatrixAndMenu();
    // A strip that is always shown does not appear or vanish with the item count, so the layout
    // can stay as it is.
    if (!m_isTabShownAlways)
        updateAppearance();
}

bool TWKSRTabView::isStripShown() const
{
    return m_isTabShown && (m_isTabShownAlways || numberOfItems() > 1);
}

void TWKSRTabView::updateAppearance()
{
    const bool shown = isStripShown();
    // Rounded up so that the content never overlaps a fractional strip height: 22.5 reserves 23
    // pixels.
    const int stripHeight = int(std::ceil(m_segment->tabBarViewHeight()));
    const int fullHeight = height();
    // At height 400 with a 23-pixel strip the content is 377 high and starts at 23; with the strip
    // hidden and the separator on, it is 399 high and starts at 1.
    int contentHeight = shown ? fullHeight - stripHeight : fullHeight - (m_isSeparatorShown ? 1 : 0);
    // A view shorter than its strip would give a negative height; the content then shrinks to
    // nothing at the bottom edge.
    contentHeight = std::max(contentHeight, 0);

    const QRect stripFrame(0, 0, width(), stripHeight);
    // The strip is placed even while hidden, so it has the right size when it appears. Comparing
    // first spares needless resizing and rebuilding.
    if (m_segment->geometry() != stripFrame) {
        m_segment->setGeometry(stripFrame);
        // A hidden strip hears of its new size only when it is shown: rebuild for it now.
        if (m_segment->testAttribute(Qt::WA_PendingResizeEvent))
            m_segment->updateMatrixAndMenu();
    }
    // The content keeps its bottom edge.
    const QRect contentFrame(0, fullHeight - contentHeight, width(), contentHeight);
    if (m_tabView->geometry() != contentFrame)
        m_tabView->setGeometry(contentFrame);
    m_segment->setVisible(shown);
    // The separator and border lines are painted by this widget and depend on the strip's
    // visibility, which may have just changed.
    update();
}

void TWKSRTabView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateAppearance();
}

void TWKSRTabView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Asks whether the strip itself was hidden, which does not depend on whether the window is on
    // screen.
    if (m_segment->isHidden()) {
        // The separator: the top line, seen when the content leaves it free.
        const QColor line =
            PlWindowStyle::hasTexturedBackground(this) ? QColor(85, 85, 85) : palette().color(QPalette::Mid);
        painter.setPen(QPen(line, 1.0));
        // The half-pixel offset centres the one-pixel pen on the first row; drawn at 0 it would
        // straddle the edge.
        painter.drawLine(QPointF(dirty.left(), 0.5), QPointF(dirty.left() + dirty.width(), 0.5));
        return;
    }
    // A complete redraw adds the left and right border lines, on the first and last columns.
    if (dirty.width() >= width()) {
        painter.setPen(QPen(QColor(85, 85, 85), 1.0));
        painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
        painter.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
    }
}

void TWKSRTabView::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are left out of the mask, so neither stops the shortcuts.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!held && event->key() == Qt::Key_Comma) {
        event->accept();
        emit previousTabAction();
        return;
    }
    if (!held && event->key() == Qt::Key_Period) {
        event->accept();
        emit nextTabAction();
        return;
    }
    // Other keys go to the base class, which lets the parent widget have them.
    QWidget::keyPressEvent(event);
}

void TWKSRTabView::userDefaultsDidChange(const QString& key)
{
    if (key == TWKDefaultsKeys::tabDefaultWidth) {
        m_tabDefaultWidth = integerDefault(key);
        if (m_tabDefaultWidth == 0)
            m_tabDefaultWidth = 180;
        m_segment->setTabDefaultWidth(m_tabDefaultWidth);
        // The strip's width setters do not rebuild by themselves, so the new width shows only
        // after this call.
        updateSegment();
    } else if (key == TWKDefaultsKeys::tabMinWidth) {
        m_tabMinWidth = integerDefault(key);
        if (m_tabMinWidth == 0)
            m_tabMinWidth = 100;
        m_segment->setTabMinWidth(m_tabMinWidth);
        updateSegment();
    } else if (key == TWKDefaultsKeys::tabStyleClassName) {
        // No updateSegment() is needed: a change of cell class makes the strip rebuild and has
        // this view laid out again for the new height.
        m_segment->setCellClassWithName(PlUserDefaults::standard().stringForKey(key));
    }
}
