#pragma once

#include "PlDelegatePointer.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

class PlTabView;
class PlTabViewItem;

// What a tab view asks and tells its delegate. Every method is optional: the default bodies
// behave as if the delegate did not answer. If the delegate is also a QObject, the tab view
// notices its destruction and stops talking to it.
class PlTabViewDelegate
{
public:
    virtual ~PlTabViewDelegate() = default;

    // Before a selection changes; false keeps the current selection.
    virtual bool tabViewShouldSelectTabViewItem(PlTabView* tabView, PlTabViewItem* item) { return true; }
    virtual void tabViewWillSelectTabViewItem(PlTabView* tabView, PlTabViewItem* item) {}
    virtual void tabViewDidSelectTabViewItem(PlTabView* tabView, PlTabViewItem* item) {}
    // After every add and every remove.
    virtual void tabViewDidChangeNumberOfTabViewItems(PlTabView* tabView) {}
};

// A tab view without tabs and without a border: a list of items of which one at a time shows its
// content view over the whole widget. Whatever shows the tabs (a strip, a segmented control)
// lives outside and selects through it. It draws nothing itself.
//
// Selection: items are selected only by selectTabViewItem (adding selects nothing). Selecting
// the selected item does nothing; selecting another runs the delegate's should, will and did.
// Removing the selected item leaves nothing selected and sends no selection messages: the owner
// chooses what to select next.
//
// Keyboard focus follows the page shown: when a page that holds its window's focus is hidden (by
// another selection, its removal, or a new view of its item), the focus goes to the page shown,
// also while the window is not active (Qt moves a focus out of a hidden widget only in the
// active window). After a removal the tab view holds it until the next page is shown.
class PlTabView : public QWidget
{
    Q_OBJECT

public:
    explicit PlTabView(QWidget* parent = nullptr);
    ~PlTabView() override;

    // Appends the item; the tab view owns it from then on.
    PlTabViewItem* addTabViewItem(std::unique_ptr<PlTabViewItem> item);
    // Removes and deletes the item and its view (the view later, as it may be handling an event
    // now). An item of another tab view is ignored.
    void removeTabViewItem(PlTabViewItem* item);

    int numberOfTabViewItems() const { return int(m_items.size()); }
    QList<PlTabViewItem*> tabViewItems() const;
    // nullptr outside 0 .. numberOfTabViewItems() - 1.
    PlTabViewItem* tabViewItemAtIndex(int index) const;
    // -1 when the item is not one of this tab view's.
    int indexOfTabViewItem(const PlTabViewItem* item) const;
    int indexOfTabViewItemWithIdentifier(const QVariant& identifier) const;

    PlTabViewItem* selectedTabViewItem() const { return m_selectedItem; }
    void selectTabViewItem(PlTabViewItem* item);
    void selectTabViewItemAtIndex(int index);

    PlTabViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PlTabViewDelegate* delegate) { m_delegate = delegate; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PlTabViewItem;
    // Makes the item's view a child shown when the item is selected; `replaced` is the item's
    // view before, which goes out of sight.
    void adoptView(PlTabViewItem* item, QWidget* replaced = nullptr);
    // Shows `shown` (may be null) and hides `hidden` (may be null), taking the window's focus
    // from inside `hidden` to `shown`.
    void switchPages(QWidget* hidden, QWidget* shown);
    bool holdsWindowFocus(const QWidget* page) const;

    std::vector<std::unique_ptr<PlTabViewItem>> m_items;
    PlTabViewItem* m_selectedItem = nullptr;
    // The focus left a removed page and waits here for the next page shown.
    bool m_focusAwaitsPage = false;
    PlDelegatePointer<PlTabViewDelegate> m_delegate;
};
