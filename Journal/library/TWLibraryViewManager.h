#pragma once

#include "TWKCalendarContainer.h"
#include "TWKOutlineView.h"
#include "TWLibraryView.h"

#include <QObject>
#include <QPointer>

class QWidget;
class TWLibraryManager;

// Builds the library's pane views on first use, connects each to the hub's pane delegate and
// back, gives the library view the view of a mode and tells the hub when the user switched. It
// also shows and hides the entries outline's tags column and the lock columns, and collapses or
// expands a whole outline when the entries title bar is Alt-clicked.
//
// Qt's outline views scroll by themselves: the outline is its own scroll view, so the view of
// list mode is the entries outline itself.
class TWLibraryViewManager : public QObject, public TWLibraryViewDelegate
{
    Q_OBJECT

public:
    // A library with a journals pane.
    static constexpr int libraryModeWithJournals = 10;

    TWLibraryViewManager(TWLibraryView* libraryView, int mode, TWLibraryManager* manager);
    ~TWLibraryViewManager() override;

    int libraryStyle() const;
    // The library view's style and the calendar's button style.
    void setLibraryStyle(int style);
    TWLibraryManager* libraryManager() const { return m_libraryManager; }
    TWLibraryView* libraryView() const { return m_libraryView; }
    int libraryMode() const { return m_libraryMode; }

    // The views, each made on first use.
    TWKResizingTableView* journalsView();
    TWKOutlineView* entriesOutlineView();
    QWidget* entriesOutlineScrollView();
    // The entries outline's width that shows every entry's name whole (the longest day of a year in
    // the user's list date format, bold as when selected) with the columns beside it and a
    // scroll bar.
    int widthShowingWholeEntryNames();
    TWKOutlineView* tagsOutlineView();
    QWidget* tagsOutlineScrollView();
    QWidget* tagsContainerView();
    TWKCalendarContainer* entriesCalendarView();
    // Whether a view was made already.
    bool hasEntriesOutlineView() const { return m_entriesOutlineView; }
    bool hasTagsOutlineView() const { return m_tagsOutlineView; }
    bool hasEntriesCalendarView() const { return m_entriesCalendarView; }
    bool hasTagsContainerView() const { return m_tagsContainerView; }

    void addTagsColumnToEntriesOutlineView();
    void removeTagsColumnFromEntriesOutlineView();
    void showLocksColumns();
    void hideLocksColumns();
    bool locksColumnsHidden() const { return m_locksColumnsHidden; }
    // The tags outline when it is on screen, else the entries outline: everything collapses when
    // an item is expanded, else everything expands.
    void collapseOrExpandAllEntries();
    void toggleExpansionOfSelectedItem(TWKOutlineView* outlineView);

    // As the library view's delegate.
    QWidget* entriesViewAtIndex(int mode, TWLibraryView* libraryView) override;
    bool libraryViewShouldSwitchToMode(TWLibraryView* libraryView, int mode) override;
    void libraryViewDidSwitchViewsToNewView(TWLibraryView* libraryView, QWidget* newView) override;

private:
    void resizeLocksColumnsHidden(bool hidden);
    TWKOutlineView* createOutlineViewForViewMode(int mode);

    QPointer<TWLibraryManager> m_libraryManager;
    QPointer<TWLibraryView> m_libraryView;
    QPointer<TWKOutlineView> m_entriesOutlineView;
    QPointer<TWKOutlineView> m_tagsOutlineView;
    QPointer<QWidget> m_tagsContainerView;
    QPointer<TWKResizingTableView> m_journalsView;
    QPointer<TWKCalendarContainer> m_entriesCalendarView;
    int m_libraryMode = libraryModeWithJournals;
    // The lock columns' state, which an outline made later takes too.
    bool m_locksColumnsHidden = false;
};
