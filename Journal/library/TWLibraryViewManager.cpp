/*
 * Makes the views of the library's panes when they are first asked for and answers the library
 * view as its delegate. A getter returns the view it made before; otherwise, if the hub still
 * exists, it builds one, joins it to the hub object that supplies its content and registers it
 * there. Views are held in weak pointers, so a destroyed one reads as null and is built again on
 * the next request. Style and lock column state are applied to the views that exist and picked up
 * by those made later. Mode changes by the user pass through here to the hub, for permission and
 * as news.
 */
#include "TWLibraryViewManager.h"

#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWCalendarTarget.h"
#include "TWEntriesDelegate.h"
#include "TWJournalNode.h"
#include "TWJournalsDelegate.h"
#include "TWKCalendarContainer.h"
#include "TWKColorExtensions.h"
#include "TWKOutlineCell.h"
#include "TWKOutlineView.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKResizingTableView.h"
#include "TWKThinSplitView.h"
#include "TWLibraryManager.h"
#include "TWResizingTableViewImageCell.h"
#include "TWTagContainerView.h"
#include "TWTagsDelegate.h"

#include <QDate>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kTagsColumnWidth = 40;
// The lock columns of the two panes differ in width, so code that shows them sets each from its
// own constant.
constexpr int kEntriesLockColumnWidth = 20;
constexpr int kJournalsLockColumnWidth = 26;

} // namespace

// In the mode with journals the hub must already be able to hand out its journals delegate,
// because journalsView() asks for it and uses it while this constructor runs.
TWLibraryViewManager::TWLibraryViewManager(TWLibraryView* libraryView, int mode, TWLibraryManager* manager)
    : m_libraryManager(manager), m_libraryView(libraryView), m_libraryMode(mode)
{
    if (libraryView) {
        libraryView->setDelegate(this);
        if (mode == libraryModeWithJournals)
            libraryView->setJournalsView(journalsView());
        // The library's grips drag the divider of the split view it sits in.
        if (auto* splitView = qobject_cast<TWKThinSplitView*>(libraryView->parentWidget()))
            splitView->setCanDragFromOutside(true);
        // Comes after the journals table is in place, so that the first layout takes it into
        // account.
        libraryView->adjustLayout();
    }
    // No calendar has been made at this point, so this reaches only the library view; the calendar
    // reads the style when it is built.
    setLibraryStyle(1002);
    PlNotificationCenter::defaultCenter().addObserver(
        this, TWLibraryView::entriesTitleAltClickedNotification,
        [this](const PlNotification&) { collapseOrExpandAllEntries(); });
}

TWLibraryViewManager::~TWLibraryViewManager()
{
    // The library view may outlive this object, and would otherwise keep a delegate that is gone.
    // The weak pointer covers the opposite order, where the view went first.
    if (m_libraryView)
        m_libraryView->setDelegate(nullptr);
}

// Gives 0 when there is no library view, so a caller can't take the result to be a valid button
// style.
int TWLibraryViewManager::libraryStyle() const
{
    return m_libraryView ? m_libraryView->libraryStyle() : 0;
}

void TWLibraryViewManager::setLibraryStyle(int style)
{
    if (m_libraryView)
        m_libraryView->setLibraryStyle(style);
    if (m_entriesCalendarView)
        m_entriesCalendarView->setButtonStyle(style);
}

// ---------------------------------------------------------------------------------------------
// The views

TWKResizingTableView* TWLibraryViewManager::journalsView()
{
    // Returns the table made earlier, or null if there is none and the hub is gone.
    if (m_journalsView || !m_libraryManager)
        return m_journalsView;
    auto* table = new TWKResizingTableView(m_libraryView);
    table->setObjectName(QStringLiteral("journalsView"));
    table->setAccessibleName(tr("Journals"));
    // Tab leaves the table for the next control; the arrows move between its rows.
    table->setTabKeyNavigation(false);
    // A provisional size; the library view sets the real frame when it lays out its panes.
    table->resize(100, 100);
    table->setDraggable(false);
    table->setDeletable(true);
    table->setAcceptsKeyEvents(false);
    table->setSelectionHighlightStyle(TWKTableView::SelectionHighlightStyleSourceList);
    table->setAcceptDrops(true);
    // Qt delivers drag events over the rows to the viewport, so it has to accept drops as well as
    // the table itself.
    table->viewport()->setAcceptDrops(true);
    table->setDragDropMode(QAbstractItemView::DropOnly);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TWJournalsDelegate* journals = m_libraryManager->journalsDelegate();
    // The model has to be set before the header is configured: the calls for single sections below
    // need the sections that the model's columns create.
    table->setModel(journals);
    table->setDataSource(journals);
    table->setDelegate(journals);
    // Only the journals column grows; the lock column keeps its width.
    auto* imageCell = new TWResizingTableViewImageCell(table);
    imageCell->setImageScaling(TWResizingTableViewImageCell::ImageScaleProportionallyDown);
    // A Qt view does not take ownership of an item delegate. The cell is deleted with the table
    // because the table is its parent.
    table->setItemDelegateForColumn(TWJournalsDelegate::LockedColumn, imageCell);
    QHeaderView* header = table->horizontalHeader();
    // Without a zero minimum, the style's own minimum section size could widen the narrow lock
    // column beyond 26 pixels.
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TWJournalsDelegate::JournalsColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(TWJournalsDelegate::LockedColumn, QHeaderView::Fixed);
    header->resizeSection(TWJournalsDelegate::LockedColumn, kJournalsLockColumnWidth);
    table->setColumnHidden(TWJournalsDelegate::LockedColumn, m_locksColumnsHidden);
    journals->setJournalsTableView(table);
    // Stored last, so nothing called above may ask for journalsView() again: it would find no
    // table and build a second one.
    m_journalsView = table;
    return table;
}

// Sets up what the list and tags outlines have in common. The caller still has to add the model,
// the column cells, the header sizes and the autosave name, in that order, since header sections
// exist only once there is a model.
TWKOutlineView* TWLibraryViewManager::createOutlineViewForViewMode(int mode)
{
    auto* outline = new TWKOutlineView(m_libraryView);
    // A child made before its parent is shown would appear together with it. The explicit hide
    // keeps the outline out of sight until it is chosen and shown.
    outline->hide();
    outline->resize(100, 100);
    QPalette colors = outline->palette();
    colors.setColor(QPalette::Base, TWKColorExtensions::mailBlueBackgroundColor());
    outline->setPalette(colors);
    outline->setFrameShape(QFrame::NoFrame);
    outline->setAttribute(Qt::WA_MacShowFocusRect, false);
    outline->setUsesModifierToExpandOrCollapseAll(true);
    outline->setDeletable(true);
    outline->setHeaderHidden(true);
    outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // widthShowingWholeEntryNames() reads this step back from the outline, so a change here
    // carries over to the computed width.
    outline->setIndentation(18);
    // Lets Qt take the height of one row for all of them, which is faster in long outlines but
    // holds only while every row is equally high.
    outline->setUniformRowHeights(true);
    outline->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outline->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A double click starts editing on editable rows; the handler below acts on the other rows, so
    // the two don't compete.
    outline->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    outline->setAutosaveExpandedItems(true);
    // A double click on a row that cannot be edited opens or closes it with its children.
    connect(outline, &QAbstractItemView::doubleClicked, this, [this, outline](const QModelIndex& item) {
        if (!(item.flags() & Qt::ItemIsEditable))
            toggleExpansionOfSelectedItem(outline);
    });
    return outline;
}

TWKOutlineView* TWLibraryViewManager::entriesOutlineView()
{
    if (m_entriesOutlineView || !m_libraryManager)
        return m_entriesOutlineView;
    TWKOutlineView* outline = createOutlineViewForViewMode(TWLibraryManager::ListMode);
    outline->setObjectName(QStringLiteral("entriesOutlineView"));
    outline->setAccessibleName(tr("Entries"));
    outline->setTabKeyNavigation(false);
    outline->setDraggable(true);
    TWEntriesDelegate* entries = m_libraryManager->entriesDelegate();
    outline->setModel(entries);
    outline->setDataSource(entries);
    outline->setDelegate(entries);
    // The same cell class measures the names in widthShowingWholeEntryNames(), which keeps the
    // computed width in step with what is drawn.
    outline->setItemDelegateForColumn(TWEntriesDelegate::EntriesColumn, new TWKOutlineCell(outline));
    for (int column : {TWEntriesDelegate::TagsColumn, TWEntriesDelegate::LockedColumn}) {
        auto* imageCell = new TWResizingTableViewImageCell(outline);
        imageCell->setImageScaling(TWResizingTableViewImageCell::ImageScaleProportionallyDown);
        outline->setItemDelegateForColumn(column, imageCell);
    }
    QHeaderView* header = outline->header();
    header->setMinimumSectionSize(0);
    // A Qt tree stretches its last section by default, which here would widen the lock column
    // instead of the names.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TWEntriesDelegate::EntriesColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(TWEntriesDelegate::TagsColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(TWEntriesDelegate::LockedColumn, QHeaderView::Fixed);
    header->resizeSection(TWEntriesDelegate::TagsColumn, kTagsColumnWidth);
    header->resizeSection(TWEntriesDelegate::LockedColumn, kEntriesLockColumnWidth);
    // The user's setting is read once, when the outline is made. Later changes arrive through the
    // methods that add and remove the tags column, which do nothing while there is no outline.
    outline->setColumnHidden(TWEntriesDelegate::TagsColumn,
                             !PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::showEntryTags));
    // An outline made after the start takes the lock columns' state as it stands.
    outline->setColumnHidden(TWEntriesDelegate::LockedColumn, m_locksColumnsHidden);
    outline->setAutosaveName(TWAppDefaultsKeys::entriesOutline);
    entries->setEntriesOutlineView(outline);
    m_entriesOutlineView = outline;
    return outline;
}

// Builds the entries outline if needed and returns 0 if that is impossible. Otherwise it adds up
// the widest name, the indentation, the visible side columns and the scroll bar. For a widest name
// of 150 with both columns shown, that is 150 + 3 * 18 + 40 + 20 = 264, plus the scroll bar.
int TWLibraryViewManager::widthShowingWholeEntryNames()
{
    TWKOutlineView* outline = entriesOutlineView();
    if (!outline)
        return 0;
    const QImage image = TWEntriesDelegate::imageForNodeType(TWJournalNode::Entry);
    int widest = 0;
    // The year 2000 is a leap year, so the 366 passes include 29 February. Each name is measured
    // because the longest text need not be the widest.
    for (QDate day(2000, 1, 1); day.year() == 2000; day = day.addDays(1))
        widest = qMax(widest, TWKOutlineCell::widthShowingTitle(TWJournalNode::entryNameForDay(day), image));
    // An entry sits under its year and month, each a step in from the disclosure column.
    int width = widest + 3 * outline->indentation();
    for (int column : {TWEntriesDelegate::TagsColumn, TWEntriesDelegate::LockedColumn}) {
        if (!outline->isColumnHidden(column))
            width += outline->header()->sectionSize(column);
    }
    return width + outline->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, outline);
}

QWidget* TWLibraryViewManager::entriesOutlineScrollView()
{
    return entriesOutlineView();
}

// The outline starts as a child of the library view; entriesViewAtIndex() moves it into the tags
// container when tags mode is first requested.
TWKOutlineView* TWLibraryViewManager::tagsOutlineView()
{
    if (m_tagsOutlineView || !m_libraryManager)
        return m_tagsOutlineView;
    TWKOutlineView* outline = createOutlineViewForViewMode(TWLibraryManager::TagsMode);
    outline->setObjectName(QStringLiteral("tagsOutlineView"));
    outline->setAccessibleName(tr("Tags"));
    outline->setTabKeyNavigation(false);
    TWTagsDelegate* tags = m_libraryManager->tagsDelegate();
    outline->setModel(tags);
    outline->setDataSource(tags);
    outline->setDelegate(tags);
    outline->setItemDelegateForColumn(TWTagsDelegate::EntriesColumn, new TWKOutlineCell(outline));
    auto* imageCell = new TWResizingTableViewImageCell(outline);
    imageCell->setImageScaling(TWResizingTableViewImageCell::ImageScaleProportionallyDown);
    outline->setItemDelegateForColumn(TWTagsDelegate::TagsColumn, imageCell);
    QHeaderView* header = outline->header();
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TWTagsDelegate::EntriesColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(TWTagsDelegate::TagsColumn, QHeaderView::Fixed);
    header->resizeSection(TWTagsDelegate::TagsColumn, kTagsColumnWidth);
    outline->setAutosaveName(TWAppDefaultsKeys::tagsOutline);
    tags->setTagsOutlineView(outline);
    m_tagsOutlineView = outline;
    return outline;
}

QWidget* TWLibraryViewManager::tagsOutlineScrollView()
{
    return tagsOutlineView();
}

// Makes the container with only the filter strip in it. The outline is added by
// entriesViewAtIndex(), so a caller that comes here directly may get a container without one.
QWidget* TWLibraryViewManager::tagsContainerView()
{
    if (m_tagsContainerView || !m_libraryManager)
        return m_tagsContainerView;
    auto* container = new QWidget(m_libraryView);
    container->setObjectName(QStringLiteral("tagsContainerView"));
    container->hide();
    container->resize(100, 100);
    // The filter strip stays at the top; the tags outline fills the rest under it.
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new TWTagContainerView(container);
    strip->setObjectName(QStringLiteral("tagContainerView"));
    strip->setFixedHeight(TWTagContainerView::stripHeight);
    // The strip must be the first widget in the layout, as the outline is appended later and so
    // ends up under it.
    layout->addWidget(strip);
    m_libraryManager->tagsDelegate()->setTagContainerView(strip);
    m_tagsContainerView = container;
    return container;
}

TWKCalendarContainer* TWLibraryViewManager::entriesCalendarView()
{
    if (m_entriesCalendarView || !m_libraryManager)
        return m_entriesCalendarView;
    auto* calendar = new TWKCalendarContainer(m_libraryView);
    calendar->setObjectName(QStringLiteral("entriesCalendarView"));
    calendar->hide();
    calendar->resize(100, 100);
    TWCalendarTarget* target = m_libraryManager->calendarTarget();
    calendar->setTarget(target);
    // The calendar and its target each need to know the other, so both directions are set here.
    target->setCalendarView(calendar);
    // Takes up a style that was chosen before the calendar existed, which setLibraryStyle() could
    // not pass on.
    calendar->setButtonStyle(libraryStyle());
    calendar->setUsesFlexibleWidthCalendars(true);
    calendar->update();
    m_entriesCalendarView = calendar;
    return calendar;
}

// ---------------------------------------------------------------------------------------------
// Columns

void TWLibraryViewManager::addTagsColumnToEntriesOutlineView()
{
    // The model keeps the lock column last.
    if (m_entriesOutlineView)
        m_entriesOutlineView->setColumnHidden(TWEntriesDelegate::TagsColumn, false);
}

// The column is hidden and stays in the model, so the column numbers used elsewhere keep their
// meaning.
void TWLibraryViewManager::removeTagsColumnFromEntriesOutlineView()
{
    if (m_entriesOutlineView)
        m_entriesOutlineView->setColumnHidden(TWEntriesDelegate::TagsColumn, true);
}

void TWLibraryViewManager::showLocksColumns()
{
    resizeLocksColumnsHidden(false);
}

void TWLibraryViewManager::hideLocksColumns()
{
    resizeLocksColumnsHidden(true);
}

void TWLibraryViewManager::resizeLocksColumnsHidden(bool hidden)
{
    // Recorded even when neither view exists yet, because both getters read it when they build
    // their view.
    m_locksColumnsHidden = hidden;
    if (m_entriesOutlineView) {
        m_entriesOutlineView->setColumnHidden(TWEntriesDelegate::LockedColumn, hidden);
        // The width is set anew each time the column is shown, so it does not depend on the size
        // the header kept while it was hidden.
        if (!hidden)
            m_entriesOutlineView->header()->resizeSection(TWEntriesDelegate::LockedColumn,
                                                          kEntriesLockColumnWidth);
    }
    if (m_journalsView) {
        m_journalsView->setColumnHidden(TWJournalsDelegate::LockedColumn, hidden);
        if (!hidden)
            m_journalsView->horizontalHeader()->resizeSection(TWJournalsDelegate::LockedColumn,
                                                              kJournalsLockColumnWidth);
    }
}

// ---------------------------------------------------------------------------------------------
// Expanding

void TWLibraryViewManager::collapseOrExpandAllEntries()
{
    // Uses the stored pointers and not the getters, so an Alt-click never builds an outline. When
    // the tags outline is not visible, the entries outline is taken even if it is itself hidden,
    // as in calendar mode.
    TWKOutlineView* outline = m_tagsOutlineView && m_tagsOutlineView->isVisible()
                                  ? m_tagsOutlineView.data()
                                  : m_entriesOutlineView.data();
    if (!outline || outline->numberOfRows() == 0)
        return;
    // One expanded item is enough to collapse everything: with 1 of 12 open, the first Alt-click
    // closes it and the next opens all 12.
    if (TWKOutlineViewExtensions::hasExpandedItems(outline))
        TWKOutlineViewExtensions::collapseAllItems(outline);
    else
        TWKOutlineViewExtensions::expandAllItems(outline);
}

void TWLibraryViewManager::toggleExpansionOfSelectedItem(TWKOutlineView* outlineView)
{
    if (outlineView)
        TWKOutlineViewExtensions::toggleExpansionStateOfSelectedItemToggleChildren(outlineView, true);
}

// ---------------------------------------------------------------------------------------------
// The library view's delegate

QWidget* TWLibraryViewManager::entriesViewAtIndex(int mode, TWLibraryView* /*libraryView*/)
{
    switch (mode) {
    case TWLibraryManager::ListMode:
        return entriesOutlineScrollView();
    case TWLibraryManager::CalendarMode:
        return entriesCalendarView();
    case TWLibraryManager::TagsMode: {
        QWidget* container = tagsContainerView();
        TWKOutlineView* outline = tagsOutlineView();
        // Only the first request moves the outline; after that its parent is the container and
        // this is skipped.
        if (container && outline && outline->parentWidget() != container) {
            container->layout()->addWidget(outline);
            // Needed because the outline was hidden explicitly when made, and would stay hidden
            // inside a visible container.
            outline->show();
        }
        return container;
    }
    default:
        return nullptr;
    }
}

bool TWLibraryViewManager::libraryViewShouldSwitchToMode(TWLibraryView* /*libraryView*/, int mode)
{
    // With no hub left to object, the switch is allowed.
    return !m_libraryManager || m_libraryManager->libraryViewManagerShouldSwitchToMode(this, mode);
}

void TWLibraryViewManager::libraryViewDidSwitchViewsToNewView(TWLibraryView* /*libraryView*/,
                                                              QWidget* newView)
{
    if (m_libraryManager)
        m_libraryManager->libraryViewManagerDidReplaceEntriesView(this, nullptr, newView);
}
