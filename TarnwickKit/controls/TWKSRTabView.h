#pragma once

#include "PlDelegatePointer.h"
#include "PlTabView.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class TWKSRTabBarView;
class TWKSRTabView;
class TWKSRTabViewItem;

// What a session tab view tells its delegate, and the two requests of its strip. Every method is
// optional: the default bodies behave as if the delegate did not answer. If the delegate is also
// a QObject, its destruction is noticed and it is no longer called.
class TWKSRTabViewDelegate
{
public:
    virtual ~TWKSRTabViewDelegate() = default;

    // Before a selection changes; false keeps the current selection.
    virtual bool srTabViewShouldSelectTabViewItem(TWKSRTabView* tabView, TWKSRTabViewItem* item)
    {
        return true;
    }
    virtual void srTabViewWillSelectTabViewItem(TWKSRTabView* tabView, TWKSRTabViewItem* item) {}
    // After the selection changed and the strip has updated its tabs.
    virtual void srTabViewDidSelectTabViewItem(TWKSRTabView* tabView, TWKSRTabViewItem* item) {}
    // Once after each add or remove, after the selection messages it caused.
    virtual void srTabViewDidChangeNumberOfTabViewItems(TWKSRTabView* tabView) {}
    // The user asks for a new session: the strip's "+" button or its "Create New Session" menu
    // item, each with the "tag" property 0.
    virtual void newSessionAction(QObject* sender) {}
    // The user released the mouse inside the close button of the tab at that index.
    virtual void deleteSessionAtIndex(int index) {}
};

// The session tab view: the sessions of a journal entry as tabs. A strip of tabs
// (TWKSRTabBarView) lies along the top edge and, below it, a tab view without tabs
// (PlTabView) holds one content view and its label per item. The view keeps a history of which
// items were selected, and three user-defaults settings that size and style the tabs
// ("tabDefaultWidth", "tabMinWidth", "tabStyleClassName"); it forwards the content tab view's
// messages to its delegate, and the strip sends that delegate its two requests.
//
// The strip is shown when isTabShown() and (isTabShownAlways() or there are two items or
// more); the content keeps its bottom edge and takes the rest of the height (all of it, or all
// but the one-pixel separator line at the top, while the strip is hidden).
//
// Indices count from 0 in the order of addition. An index outside 0 .. numberOfItems() - 1 is
// ignored with a "*** " log line; the queries then answer -1, an empty string or nullptr.
class TWKSRTabView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DefaultTabBarStyle = 101;

    explicit TWKSRTabView(QWidget* parent = nullptr);
    ~TWKSRTabView() override;

    // Adds an item at the end with that label and content (owned by the view from now on) and
    // selects it; with `select` false the previous selection, when there was one, is selected
    // again, so the delegate sees the new item selected and then the old one.
    void addItemWithLabel(const QString& label, QWidget* view, bool select = false);
    // Adds nothing: an item needs a content view (which may be nullptr, passed explicitly).
    void addItemWithLabel(const QString& label);
    // Removes the item and deletes its content view. When it was selected, the most recently
    // selected remaining item is selected.
    void removeItemAtIndex(int index);
    // Removes every item, the last first, without selection messages; the delegate hears once
    // that the number of items changed.
    void removeAllItems();
    // Moves the item to the end of the selection history, then selects it.
    void selectItemAtIndex(int index);
    int selectedIndex() const; // -1 when nothing is selected
    int numberOfItems() const;

    PlTabView* tabView() const { return m_tabView; }
    TWKSRTabBarView* tabBarView() const { return m_segment; }
    QWidget* viewOfSelectedTabViewItem() const;
    QWidget* viewAtIndex(int index) const;
    int indexOfView(const QWidget* view) const; // -1 for nullptr or a view no item holds
    QString labelAtIndex(int index) const;
    void setLabel(const QString& label, int index);

    // Passed through to the strip; 101 at creation.
    int tabBarStyle() const;
    void setTabBarStyle(int style);
    // All true at creation. A setter that changes the value lays the view out again.
    bool isTabShown() const { return m_isTabShown; }
    void setTabShown(bool shown);
    bool isTabShownAlways() const { return m_isTabShownAlways; }
    void setTabShownAlways(bool shownAlways);
    bool isSeparatorShown() const { return m_isSeparatorShown; }
    void setSeparatorShow(bool shown);
    // Tab widths from the label widths (the strip's label-width mode).
    bool isAccordingToStringWidth() const;
    void setAccordingToStringWidth(bool accordingToStringWidth);

    // The widths read from the defaults (before the strip's own limits apply).
    int tabDefaultWidth() const { return m_tabDefaultWidth; }
    int tabMinWidth() const { return m_tabMinWidth; }

    TWKSRTabViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TWKSRTabViewDelegate* delegate) { m_delegate = delegate; }

    // Lays the strip and the content out for the current size and strip visibility (the strip
    // calls it when its height changes).
    void updateAppearance();

signals:
    // Comma and full stop (keypad too) without Ctrl, Alt or Meta.
    void previousTabAction();
    void nextTabAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class ContentDelegate;
    friend class ContentDelegate;

    bool isIndexValid(int index, const char* operation) const;
    TWKSRTabViewItem* itemAtIndex(int index) const;
    void updateSegment();
    void addSelectedItemsOrder(TWKSRTabViewItem* item);
    void userDefaultsDidChange(const QString& key);
    bool isStripShown() const;

    int m_tabDefaultWidth = 180;
    int m_tabMinWidth = 60;
    TWKSRTabBarView* m_segment = nullptr;
    PlTabView* m_tabView = nullptr;
    QList<TWKSRTabViewItem*> m_selectedItemsOrder; // each item once, the most recently selected last
    bool m_isTabShownAlways = true;
    bool m_isTabShown = true;
    bool m_isSeparatorShown = true;
    PlDelegatePointer<TWKSRTabViewDelegate> m_delegate;
    std::unique_ptr<ContentDelegate> m_contentDelegate;
    int m_changingItems = 0; // inside an add or remove: the count message waits for its end
};
