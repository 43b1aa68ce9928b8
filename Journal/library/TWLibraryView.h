#pragma once

#include "PlDelegatePointer.h"
#include "TWKResizingTableView.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class TWKSegmentedControl;
class TWLibraryView;

// What the library view asks of the object that builds its panes (the view manager).
class TWLibraryViewDelegate
{
public:
    virtual ~TWLibraryViewDelegate() = default;

    // The view to show for an entries mode (0 list, 1 calendar, 2 tags), or nothing.
    virtual QWidget* entriesViewAtIndex(int mode, TWLibraryView* libraryView) = 0;
    // Asked before the user's choice of another mode takes effect; a no keeps the mode, its view
    // and the chooser as they were.
    virtual bool libraryViewShouldSwitchToMode(TWLibraryView* /*libraryView*/, int /*mode*/) { return true; }
    // The user chose another mode, whose view is now shown.
    virtual void libraryViewDidSwitchViewsToNewView(TWLibraryView* libraryView, QWidget* newView) = 0;
};

// The library pane of the main window: the journals pane on top (a title bar with a disclosure
// button that hides or shows the journals table) and the entries pane below it (a title bar with
// a three-segment chooser of the entries view: list, calendar or tags, and the chosen view). The
// chosen mode is kept in the user defaults. The right end of each title bar is a grip that drags
// the divider of the split view the library sits in. Alt-click (or Shift-click) on the entries
// title bar posts entriesTitleAltClickedNotification.
//
// With a journals table, Tab stops on the view itself for the disclosure button: a ring shows round
// the triangle, and Space or Return hides or shows the table.
//
// The layout is worked out measuring from the bottom left, with y upwards, as the library was
// designed, and converted to Qt's measure once, when the frames are stored.
class TWLibraryView : public QWidget
{
    Q_OBJECT

public:
    // "TWPFAltClickedInEntriesTitle", posted without a sender or user info.
    static const QString entriesTitleAltClickedNotification;
    static constexpr int titleBarHeight = 22;
    static constexpr int journalsButtonWidth = 14;
    static constexpr int gripWidth = 14;
    static constexpr int segmentWidth = 22;

    explicit TWLibraryView(QWidget* parent = nullptr);
    ~TWLibraryView() override;

    TWLibraryViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TWLibraryViewDelegate* delegate) { m_delegate = delegate; }
    TWKResizingTableView* journalsView() const { return m_journalsView; }
    // The table lays itself out no more: this view does, and it becomes a subview.
    void setJournalsView(TWKResizingTableView* view);
    QWidget* currentEntriesView() const { return m_currentEntriesView; }
    // Hides the previous view and shows this one in the entries area; the same view changes
    // nothing.
    void setCurrentEntriesView(QWidget* view);
    QString journalsTitle() const { return m_journalsTitle; }
    void setJournalsTitle(const QString& title);
    QString entriesTitle() const { return m_entriesTitle; }
    void setEntriesTitle(const QString& title);
    // The button style (1000 to 1003) that picks the title bars' gradient.
    int libraryStyle() const { return m_libraryStyle; }
    void setLibraryStyle(int style);
    int libraryViewMode() const { return m_libraryViewMode; }
    TWKSegmentedControl* entriesViewChooser() const { return m_entriesViewChooser; }
    bool journalsViewHidden() const { return m_journalsViewHidden; }
    void setJournalsViewHidden(bool hidden);

    void adjustLayout();
    // The chooser's action.
    void switchEntriesViews();

    // The frames of the last layout, in Qt's measure (top left, y downwards).
    QRect journalsViewFrame() const { return m_journalsViewFrame; }
    QRect journalsTitleFrame() const { return m_journalsTitleFrame; }
    QRect journalsButtonFrame() const { return m_journalsButtonFrame; }
    QRect journalsGripFrame() const { return m_journalsGripFrame; }
    QRect entriesViewFrame() const { return m_entriesViewFrame; }
    QRect entriesTitleFrame() const { return m_entriesTitleFrame; }
    QRect entriesButtonFrame() const { return m_entriesButtonFrame; }
    QRect entriesGripFrame() const { return m_entriesGripFrame; }
    bool mouseInTitleJournals() const { return m_mouseInTitleJournals; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void calculateLayoutInRect(const QRect& rect);
    void trackMouseAt(const QPoint& point);
    void drawTitleBar(QPainter& painter, const QRect& bar, bool journals);

    PlDelegatePointer<TWLibraryViewDelegate> m_delegate;
    QPointer<TWKResizingTableView> m_journalsView;
    QPointer<QWidget> m_currentEntriesView;
    TWKSegmentedControl* m_entriesViewChooser = nullptr;
    QString m_journalsTitle;
    QString m_entriesTitle;
    QRect m_journalsViewFrame;
    QRect m_journalsTitleFrame;
    QRect m_journalsButtonFrame;
    QRect m_journalsGripFrame;
    QRect m_entriesViewFrame;
    QRect m_entriesTitleFrame;
    QRect m_entriesButtonFrame;
    QRect m_entriesGripFrame;
    bool m_mouseInTitleJournals = false;
    bool m_mouseInTitleEntries = false;
    bool m_journalsViewHidden = false;
    int m_libraryStyle = 1002;
    int m_libraryViewMode = 0;
};
