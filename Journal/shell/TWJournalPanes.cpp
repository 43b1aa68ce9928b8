// The side panes of the main window: library, gallery, drop box and notes drawer, and the start
// of full-screen writing.
#include "TWJournal.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlAnimation.h"
#include "PlCommands.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "PlWindowFrame.h"
#include "TWAppDefaultsKeys.h"
#include "TWDropBox.h"
#include "TWFullScreenControl.h"
#include "TWGalleryControl.h"
#include "TWJEntryManager.h"
#include "TWJournalNotes.h"
#include "TWKSRTabView.h"
#include "TWKSplitView.h"
#include "TWLibraryManager.h"
#include "TWLibraryView.h"
#include "TWLibraryViewManager.h"
#include "TWMainWindow.h"
#include "TWPaneGeometry.h"
#include "TWViewSelectorControl.h"

#include <QAction>
#include <QApplication>

namespace {

// The points the window moved left when the library last expanded; one value for the process.
int s_libraryShift = 0;

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The menu items may be null; then the title change is skipped and the pane still toggles.
void setTitle(QAction* item, const QString& title)
{
    if (item)
        item->setText(title);
}

// The entry split view with the gallery just added: the gallery takes its own thickness (at most
// half of the split view), the entries the rest.
void layOutGallery(TWKSplitView* splitView, QWidget* gallery, const QSize& preferredSize)
{
    // The sizes are worked out along the split direction only. In a split view 1000 wide with a
    // divider of 1, a preferred width of 300 gives the gallery 300 and the entries 699; a
    // preferred width of 800 is cut to 500, leaving 499.
    const bool vertical = splitView->isVertical();
    const int major = vertical ? splitView->width() : splitView->height();
    const int wanted = qMin(vertical ? preferredSize.width() : preferredSize.height(), major / 2);
    // In a very small split view the subtraction can reach zero or less; the entries still get one
    // point, so no frame has an empty or negative extent.
    const int rest = qMax(1, major - wanted - splitView->dividerThickness());
    for (QWidget* view : splitView->subviews()) {
        QRect frame = view->geometry();
        const int thickness = view == gallery ? wanted : rest;
        if (vertical)
            frame.setWidth(thickness);
        else
            frame.setHeight(thickness);
        view->setGeometry(frame);
    }
    splitView->adjustSubviews();
}

// Returned by reference so that setBeepFunction() and the alert share one function for the whole
// process. While it is empty, the alert uses the application's own beep.
std::function<void()>& beepFunction()
{
    static std::function<void()> beep;
    return beep;
}

void runMultipleEntriesAlert(const QString& message)
{
    if (beepFunction())
        beepFunction()();
    else
        QApplication::beep();
    PlAlert alert(QStringLiteral("Multiple Entries Selected"), message, {QStringLiteral("OK")});
    alert.runModal();
}

} // namespace

// ---- The created controllers

TWJournalNotes* TWJournal::journalNotes() const
{
    return m_journalNotes;
}

void TWJournal::setJournalNotes(TWJournalNotes* notes)
{
    m_journalNotes = notes;
}

TWDropBox* TWJournal::dropBox() const
{
    return m_dropBox;
}

void TWJournal::setDropBox(TWDropBox* dropBox)
{
    m_dropBox = dropBox;
}

TWGalleryControl* TWJournal::galleryControl() const
{
    return m_galleryControl;
}

void TWJournal::setGalleryControl(TWGalleryControl* control)
{
    m_galleryControl = control;
}

TWFullScreenControl* TWJournal::fullScreenControl() const
{
    return m_fullScreenControl;
}

void TWJournal::setFullScreenControl(TWFullScreenControl* control)
{
    m_fullScreenControl = control;
}

void TWJournal::setIsFullScreen(bool fullScreen)
{
    // Validation is scheduled only on a real change, so repeated calls with the same value cost
    // nothing.
    if (m_isFullScreen == fullScreen)
        return;
    m_isFullScreen = fullScreen;
    scheduleValidation();
}

TWViewSelectorControl* TWJournal::viewSelectorControl() const
{
    return m_viewSelectorControl;
}

void TWJournal::setPaneSegment(int segment, bool selected)
{
    if (m_viewSelectorControl)
        m_viewSelectorControl->setSelected(selected, segment);
}

// ---- The toggles

void TWJournal::openAncillaryView(QObject* sender)
{
    // Stays -1 for a sender that is neither a menu item nor the selector, which then falls through
    // to the default case and toggles nothing.
    int index = -1;
    if (auto* item = qobject_cast<QAction*>(sender))
        index = PlCommands::tagOf(item);
    else if (auto* selector = qobject_cast<TWViewSelectorControl*>(sender))
        index = selector->selectedSegment();

    switch (index) {
    case TWViewSelectorControl::DropBoxSegment:
        openDropBox();
        break;
    case TWViewSelectorControl::GallerySegment:
        showGallery();
        break;
    case TWViewSelectorControl::LibrarySegment:
        if (libraryIsShown())
            collapseLibraryAndResize(true);
        else
            expandLibrary();
        break;
    case TWViewSelectorControl::NotesSegment:
        openNotesDrawer();
        break;
    default:
        break;
    }
}

// Works as a toggle on whether notesDrawer() returns a drawer, not on a flag of its own. Each way
// out, refusals and failures included, sets the Notes segment to the state the drawer is really
// in, because a click on the selector may already have changed it.
void TWJournal::openNotesDrawer()
{
    if (!m_journalNotes) {
        // The back pointer and the hub come before the description loads.
        auto* notes = new TWJournalNotes(this);
        notes->setTWJournal(this);
        notes->setLibraryManager(m_libraryManager);
        if (!notes->loadDescription()) {
            // m_journalNotes is not yet set here, so a failed load leaves no half-built controller
            // behind and the next call tries again from the start.
            delete notes;
            setPaneSegment(TWViewSelectorControl::NotesSegment, false);
            return;
        }
        m_journalNotes = notes;
    }

    // Two or more selected entries block both opening and closing; without a library manager the
    // count is 0 and nothing is blocked.
    const int selected = m_libraryManager ? m_libraryManager->numberOfSelectedEntries() : 0;
    if (!m_journalNotes->notesDrawer()) {
        if (selected >= 2) {
            runMultipleEntriesAlert(QStringLiteral(
                "The drawer cannot be opened while a multiple entry operation is in progress."));
            // Never opened: the controller has nothing to keep.
            m_journalNotes->deleteLater();
            // Cleared at once although the object is deleted later, so that a call before the
            // deletion builds a new controller instead of using the dying one.
            m_journalNotes = nullptr;
            setPaneSegment(TWViewSelectorControl::NotesSegment, false);
            return;
        }
        m_journalNotes->openNotesDrawer();
        setTitle(m_notesMenuItem, QStringLiteral("Close Note Drawer"));
        setPaneSegment(TWViewSelectorControl::NotesSegment, true);
        return;
    }

    if (selected >= 2) {
        runMultipleEntriesAlert(
            QStringLiteral("The drawer cannot be closed while a multiple entry operation is in progress."));
        // The drawer stays open, and so does its segment.
        setPaneSegment(TWViewSelectorControl::NotesSegment, true);
        return;
    }
    // The title and the segment change only after the close has succeeded; until then the menu
    // item must go on offering to close the drawer.
    if (!m_journalNotes->closeNotesDrawer()) {
        // An edited note that could not be saved keeps the drawer open.
        setPaneSegment(TWViewSelectorControl::NotesSegment, true);
        return;
    }
    setTitle(m_notesMenuItem, QStringLiteral("Open Note Drawer"));
    setPaneSegment(TWViewSelectorControl::NotesSegment, false);
}

// Creates the controller on first use and keeps it when the drawer closes, so later calls only
// open or close the drawer.
void TWJournal::openDropBox()
{
    if (!m_dropBox) {
        auto* dropBox = new TWDropBox(this);
        if (!dropBox->loadDescription()) {
            delete dropBox;
            setPaneSegment(TWViewSelectorControl::DropBoxSegment, false);
            return;
        }
        // The drop box gets its back pointer after its description has loaded.
        dropBox->setTWJournal(this);
        m_dropBox = dropBox;
    }

    if (m_dropBox->dropBoxDrawer()) {
        // The drop box saves its open editor first; when that fails it stays open.
        if (!m_dropBox->closeDrawer()) {
            setPaneSegment(TWViewSelectorControl::DropBoxSegment, true);
            return;
        }
        setTitle(m_dropBoxMenuItem, QStringLiteral("Open Drop Box"));
        setPaneSegment(TWViewSelectorControl::DropBoxSegment, false);
    } else {
        m_dropBox->openDrawer();
        setTitle(m_dropBoxMenuItem, QStringLiteral("Close Drop Box"));
        setPaneSegment(TWViewSelectorControl::DropBoxSegment, true);
    }
}

// The gallery's existence is the toggle's state: the first branch builds the controller and puts
// its view into the entry split view, the second takes the view out and deletes the controller.
// Unlike the drop box, nothing is kept between two openings except the divider position and the
// open flag in the defaults.
void TWJournal::showGallery()
{
    QAction* slideshow = m_gallerySlideshowMenuItem;
    const bool vertical = defaults().boolForKey(TWAppDefaultsKeys::galleryVertical);
    // The name depends on the orientation, so a divider position saved side by side is not applied
    // to the stacked layout.
    const QString positionName = TWAppDefaultsKeys::entrySplitView(vertical);

    if (!m_galleryControl) {
        auto* gallery = new TWGalleryControl(this);
        if (slideshow)
            PlCommands::setTarget(
                slideshow, gallery, [gallery](QObject* sender) { gallery->runSlideshow(sender); },
                [gallery](QAction* item) { return gallery->validateMenuItem(item); });
        gallery->setTWJournal(this);
        if (!gallery->loadDescription() || !m_entrySplitView) {
            delete gallery;
            setPaneSegment(TWViewSelectorControl::GallerySegment, false);
            return;
        }
        // Has to be set before positionGalleryDivider() below, which returns without doing
        // anything while m_galleryControl is null.
        m_galleryControl = gallery;

        // Beside the entries ("vertical": side by side, first) or below them (last).
        m_entrySplitView->setVertical(vertical);
        if (vertical)
            m_entrySplitView->insertSubview(gallery->galleryView(), 0);
        else
            m_entrySplitView->addSubview(gallery->galleryView());
        gallery->galleryView()->show();
        positionGalleryDivider();

        QVariantList imageFiles;
        // The gallery starts with the images of all selected entries, in the order of the
        // selection. With no selection it gets an empty list, which also goes through
        // buildGallery().
        if (m_libraryManager && m_libraryManager->numberOfSelectedEntries() > 0) {
            for (const std::shared_ptr<PFEntry>& entry : m_libraryManager->selectedEntries()) {
                if (entry)
                    imageFiles += entry->galleryInfo();
            }
        }
        gallery->setImageFiles(imageFiles);
        gallery->buildGallery();

        setTitle(m_galleryMenuItem, QStringLiteral("Hide Gallery"));
        defaults().setBool(true, TWAppDefaultsKeys::galleryOpen);
        // Limited to notifications sent by the entry split view, so a resize of the main split
        // view does not reach the gallery.
        PlNotificationCenter::defaultCenter().addObserver(
            gallery, TWKSplitViewDidResizeSubviewsNotification,
            [gallery](const PlNotification& notification) { gallery->splitViewDidResize(notification); },
            m_entrySplitView);
        setPaneSegment(TWViewSelectorControl::GallerySegment, true);
    } else {
        // Saved while the gallery is still one of the panes; once its view is removed there is no
        // divider position left to record.
        if (m_entrySplitView)
            m_entrySplitView->savePositionUsingName(positionName);
        TWGalleryControl* gallery = m_galleryControl;
        if (QWidget* view = gallery->galleryView()) {
            view->hide();
            view->setParent(nullptr);
        }
        // The entries take the room back.
        if (m_entrySplitView)
            m_entrySplitView->adjustSubviews();
        // The slideshow item's actions capture the gallery pointer, so they are taken off before
        // the gallery is deleted; otherwise choosing the item would call into a destroyed object.
        if (slideshow)
            PlCommands::setTarget(slideshow, nullptr, {});
        delete gallery; // clears m_galleryControl
        m_galleryControl = nullptr;
        setTitle(m_galleryMenuItem, QStringLiteral("Show Gallery"));
        defaults().setBool(false, TWAppDefaultsKeys::galleryOpen);
        setPaneSegment(TWViewSelectorControl::GallerySegment, false);
    }
    if (m_entrySplitView)
        m_entrySplitView->update();
}

void TWJournal::positionGalleryDivider()
{
    if (!m_galleryControl || !m_entrySplitView || !m_galleryControl->galleryView())
        return;
    const bool vertical = defaults().boolForKey(TWAppDefaultsKeys::galleryVertical);
    // A position saved for this orientation wins; only when none can be applied does the gallery
    // get its preferred size.
    if (!m_entrySplitView->setPositionUsingName(TWAppDefaultsKeys::entrySplitView(vertical)))
        layOutGallery(m_entrySplitView, m_galleryControl->galleryView(), m_galleryControl->preferredSize());
}

void TWJournal::restoreDividersOnceShown()
{
    // Does nothing until the window is visible, so a call made too early has to be repeated after
    // the window is shown.
    if (!m_mainJournalWindow || !m_mainJournalWindow->isVisible())
        return;
    // With the library collapsed the main split view has a single pane and therefore no divider to
    // place.
    if (m_mainSplitView && libraryIsShown())
        m_mainSplitView->setPositionUsingName(TWAppDefaultsKeys::mainSplitView);
    positionGalleryDivider();
}

// ---- The library pane

bool TWJournal::libraryIsShown() const
{
    // The number of panes in the split view is itself the state: two or more means that the
    // library is in. expandLibrary() and collapseLibraryAndResize() change it by inserting or
    // removing the view, so there is no flag to keep in step.
    return m_mainSplitView && m_mainSplitView->subviews().size() >= 2;
}

void TWJournal::setBeepFunction(std::function<void()> beep)
{
    beepFunction() = std::move(beep);
}

int TWJournal::libraryShift()
{
    return s_libraryShift;
}

void TWJournal::expandLibrary()
{
    TWLibraryView* library = m_libraryManager ? m_libraryManager->libraryView() : nullptr;
    if (!m_mainJournalWindow || !m_mainSplitView || !library || libraryIsShown())
        return;
    // Ends a resize still under way, so that the frame read next is the final one and not a step
    // in between.
    PlAnimation::finish(m_mainJournalWindow);
    const TWPaneGeometry::FrameChange change = TWPaneGeometry::frameExpandingLibrary(
        m_mainJournalWindow->frameGeometry(), library->width(), m_mainJournalWindow->screenArea());
    // Kept for collapseLibraryAndResize(), which passes it on when it works out the smaller frame.
    s_libraryShift = change.amount;
    const QRect frame = m_mainJournalWindow->frameGeometry();
    // The change is computed on the outer frame but applied to the inner geometry, so only the
    // differences of the edges are passed on. If the left edge goes from 100 to 40 and the right
    // one from 899 to 1039, the adjustments are -60 and +140, and the window grows by 200.
    PlAnimation::setWindowGeometry(m_mainJournalWindow, m_mainJournalWindow->geometry().adjusted(
                                                            change.frame.left() - frame.left(), 0,
                                                            change.frame.right() - frame.right(), 0));

    // Back into the split view, before the entries.
    m_mainSplitView->insertSubview(library, 0);
    library->show();
    // Comes after the insertion because the divider exists only with both panes in place. This is
    // the position that collapsing with a resize saves.
    m_mainSplitView->setPositionUsingName(TWAppDefaultsKeys::openLibrary);
    setPaneSegment(TWViewSelectorControl::LibrarySegment, true);
    setTitle(m_libraryMenuItem, QStringLiteral("Hide Library"));
    m_mainSplitView->update();
}

void TWJournal::widenLibraryForWholeEntryNames()
{
    TWLibraryView* library = m_libraryManager ? m_libraryManager->libraryView() : nullptr;
    TWLibraryViewManager* views = m_libraryManager ? m_libraryManager->libraryViewManager() : nullptr;
    if (!m_mainJournalWindow || !m_mainSplitView || !library || !views)
        return;
    // The library is only ever widened: when the names already fit, the difference is zero or
    // negative and everything stays as it is.
    const int extra = views->widthShowingWholeEntryNames() - library->width();
    if (extra <= 0)
        return;
    // A window whose frame the user left keeps it, and the entries give up the room.
    const QString frameName = PlWindowFrame::frameAutosaveName(m_mainJournalWindow);
    if (frameName.isEmpty() ||
        !defaults().objectForKey(PlWindowFrame::defaultsKeyForName(frameName)).isValid()) {
        const QRect room = m_mainJournalWindow->screenArea();
        const int windowWidth = m_mainJournalWindow->width();
        // The window grows up to the width of the screen area but never shrinks. With 900 wide,
        // 200 extra and room for 1000 it becomes 1000; a window already 1100 wide there stays at
        // 1100.
        m_mainJournalWindow->resize(qMax(windowWidth, qMin(windowWidth + extra, room.width())),
                                    m_mainJournalWindow->height());
        // Widened to the right, it stays on the screen.
        const int left = m_mainJournalWindow->x();
        // QRect::right() is the last column inside, hence the + 1. In an area from 0 to 1919, a
        // window 1000 wide at 1100 moves to 920. The outer qMax keeps the left edge visible when
        // the window is wider than the area.
        m_mainJournalWindow->move(
            qMax(room.left(), qMin(left, room.right() + 1 - m_mainJournalWindow->width())),
            m_mainJournalWindow->y());
        PlWindowFrame::storeFrame(m_mainJournalWindow);
    }
    // The split view lays its panes out when the window takes its new size: the entries take
    // what is left.
    library->resize(library->width() + extra, library->height());
}

// With `resize` false only the pane goes: the window keeps its size and the saved divider position
// is left as it was.
void TWJournal::collapseLibraryAndResize(bool resize)
{
    TWLibraryView* library = m_libraryManager ? m_libraryManager->libraryView() : nullptr;
    if (!m_mainJournalWindow || !m_mainSplitView || !library || !libraryIsShown())
        return;
    PlAnimation::finish(m_mainJournalWindow);
    // The width and the divider position are both taken before the view leaves the split view,
    // while they still describe the open library.
    const int libraryWidth = library->width();
    if (resize)
        m_mainSplitView->savePositionUsingName(TWAppDefaultsKeys::openLibrary);
    // The library view stays alive outside the split view, a hidden child of the window.
    library->hide();
    library->setParent(m_mainJournalWindow);
    if (resize) {
        const QRect frame = m_mainJournalWindow->frameGeometry();
        const QRect collapsed = TWPaneGeometry::frameCollapsingLibrary(
            frame, libraryWidth, s_libraryShift, m_mainJournalWindow->minimumFrameWidth());
        // As in expandLibrary(), the edge differences of the outer frame are applied to the inner
        // geometry, and the vertical edges of the window do not move.
        PlAnimation::setWindowGeometry(m_mainJournalWindow, m_mainJournalWindow->geometry().adjusted(
                                                                collapsed.left() - frame.left(), 0,
                                                                collapsed.right() - frame.right(), 0));
    }
    setPaneSegment(TWViewSelectorControl::LibrarySegment, false);
    setTitle(m_libraryMenuItem, QStringLiteral("Show Library"));
    m_mainSplitView->update();
}

// ---- Full-screen writing

void TWJournal::fullScreenModeAction(QObject* /*sender*/)
{
    // An existing control means that a session is running, so the same command ends it.
    if (m_fullScreenControl) {
        m_fullScreenControl->endFullScreenSession();
        return;
    }
    // The selected session's controller, checked: without one (no entry shown, the title page,
    // several entries) full-screen writing has nothing to write in.
    const int index = m_entryManager ? m_entryManager->indexOfSelectedSession() : -1;
    const QList<TWJSessionDelegate*> sessions =
        m_entryManager ? m_entryManager->sessionDelegates() : QList<TWJSessionDelegate*>();
    // The index and the list come from separate calls, so the range and the pointer are both
    // checked before sessions.at(index) is used further down. With no entry manager the index is
    // -1 and the list is empty, and the log line still has values to print.
    if (!m_entryManager || !m_entryManager->currentEntry() || index < 0 || index >= sessions.size() ||
        !sessions.at(index)) {
        PlLog::log(QStringLiteral("Full screen: no session is selected (session %1 of %2)")
                       .arg(index)
                       .arg(sessions.size()));
        return;
    }
    auto* control = new TWFullScreenControl(this);
    // m_fullScreenControl is set only after the load has succeeded; a failed attempt therefore
    // does not make the next command take the branch that ends a session.
    if (!control->loadDescription()) {
        delete control;
        return;
    }
    control->setTWJournal(this);
    m_fullScreenControl = control;
    control->setBackgroundColor(m_entryManager->backgroundColorOfCurrentView());
    // The session's own text storage is handed over, together with its delegate and selection, all
    // for the same index. Everything is set before showWindow(), so the window appears with its
    // text in place.
    control->setFullScreenTextStorage(m_entryManager->architecturalTextStorageForSessionAtIndex(index));
    control->setFullScreenTextDelegate(sessions.at(index));
    control->setInitialSelectedRanges(m_entryManager->selectedRangesForSessionViewAtIndex(index));
    // Without an entry tab view the width passed is 0.
    control->setMainWindowTextViewWidth(m_entryTabView ? m_entryTabView->width() : 0);
    control->showWindow();
}
