/*
 * Runs the real main window and checks how its drawers, gallery, library pane, full screen, menus,
 * search and toolbar act on the window and on each other. init clears the defaults and sets an
 * in-memory keychain, a beep counter and no animation; load then builds the window over a
 * temporary journal, and cleanup takes everything down in a fixed order. Entries are written to
 * disk before load, then selected in the library. Panes are toggled through menu items, selector
 * segments or direct calls, and the tests compare frames, titles, segments and saved defaults
 * afterwards. The frame arithmetic rests on the two screens that main describes to the platform.
 */
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlAnimation.h"
#include "PlCommands.h"
#include "PlDrawer.h"
#include "PlFilePanel.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlLog.h"
#include "PlSearchField.h"
#include "PlToolbar.h"
#include "PlToolbarCustomizationPalette.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWDropBox.h"
#include "TWEntriesDelegate.h"
#include "TWEntryView.h"
#include "TWFullScreenControl.h"
#include "TWGalleryControl.h"
#include "TWHyperlinker.h"
#include "TWJEntryManager.h"
#include "TWJSessionDelegate.h"
#include "TWJournal.h"
#include "TWJournalNotes.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKSplitView.h"
#include "TWKWhiteView.h"
#include "TWLibraryManager.h"
#include "TWLibraryView.h"
#include "TWLibraryViewManager.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"
#include "TWSearchControl.h"
#include "TWViewSelectorControl.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The screens of the test's desktop: one at x = 0, one right of it.
const QRect kLeftScreen(0, 0, 1280, 800);
// Both rectangles must match the screens that main writes to its configuration. QRect::right() is
// x + width - 1, so the tests use right() + 1, here 1280 for the left screen, as the edge.
const QRect kRightScreen(1280, 0, 1024, 768);

// The entries outline's rows of the two entries the selection tests write.
const QString kFirstDay = QStringLiteral("Monday 1 March 2021");
// selectRows compares these strings with the rows' text exactly, so they must follow the outline's
// date format.
const QString kSecondDay = QStringLiteral("Tuesday 2 March 2021");

// The main window description's menu items are its actions, found by their object names.
QAction* menuItem(TWMainWindow* window, const QString& objectName)
{
    QAction* item = window->findChild<QAction*>(objectName);
    // The warning names the missing item, which a null pointer used later by a caller would not
    // do.
    if (!item)
        qWarning("no menu item %s", qPrintable(objectName));
    return item;
}

// Looked up at each use, because one gallery row deletes the item.
QAction* slideshowItem(TWMainWindow* window)
{
    return menuItem(window, QStringLiteral("gallerySlideshowMenuItem"));
}

} // namespace

// The main window as the program builds it (the main window description with the real library
// and editor), offscreen on two screens, with animations off.
class TestTWMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void panesOpenedBeforeTheWindowShowsStillFitTheScreen();
    void drawerRoundTripsGiveTheFrameBack_data();
    void drawerRoundTripsGiveTheFrameBack();
    void twoDrawersOnOneEdgeEachGetTheirOwnRoomBack();
    void aScreenRightOfAnotherIsMeasuredByItsOwnEdges();
    void everyToggleEndsWithItsSegmentAndTitle();
    void notesDrawerIsRefusedWithTwoEntries();
    void galleryShowsTheSelectedEntriesListsInOrder_data();
    void galleryShowsTheSelectedEntriesListsInOrder();
    void libraryRoundTripRestoresTheFrame();
    void collapseWithoutResizingKeepsTheFrameAndSavesNothing();
    void failedDescriptionLoadLeavesThePaneClosed_data();
    void failedDescriptionLoadLeavesThePaneClosed();
    void fullScreenTakesTheSelectedSessionAndEndsOnASecondCall();
    void fullScreenWithoutASessionDoesNothing();
    void menuItemsFollowTheirRulesAndReceivers();
    void itemsFollowTheLibrarySelectionWithoutAMenuOpening();
    void insertCheckboxReportsWhereItCannotInsert();
    void insertGraphicOffersImagesAndInsertsIntoTheFocusedView();
    void editMenuUndoesAnEntryViewItsOwnWay();
    void hyperlinkSheetGetsTheFocusedViewAtEveryOpening();
    void searchRunsOnlyWithATerm();
    void noDockMenuWhileLockedOut();
    void customisedToolbarAndOpenPanesComeBack();

private:
    // With `show` false the window stays hidden, for tests that let setUpMainWindow show it.
    void load(bool show = true);
    std::shared_ptr<PFEntry> writeEntry(const QDate& day, const QVariantList& gallery = {});
    // These accessors go through m_nib each time, so they follow a second load. Pointers a test
    // has kept from before a reset do not.
    TWJournal* journal() const { return m_nib->journal(); }
    TWMainWindow* window() const { return m_nib->mainWindow(); }
    TWViewSelectorControl* selector() const { return journal()->viewSelectorControl(); }
    void selectRows(const QStringList& rowNames);

    // Removes the folder from disk when reset, so it must outlive the window that works in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QString m_journal;
    // Holds the window and its controllers; null until load and again after cleanup.
    std::unique_ptr<TWMainNib> m_nib;
    int m_beeps = 0;
};

void TestTWMainWindow::init()
{
    // The defaults are shared by the whole process. Open panes, drawer edges or frames left by one
    // test would otherwise shape the next window.
    for (const QString& key : defaults().dictionaryRepresentation().keys())
        defaults().removeObjectForKey(key);
    // No warning when several entries are shown: the tests here are about the panes.
    defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    // Passwords go to memory, so no test reads or changes the keychain of the person running it.
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    TWEntriesDelegate::setFirstRestoreDone(true);
    // Without animation a pane has its final frame when the call returns, and the tests compare
    // frames right away.
    PlAnimation::setEnabled(false);
    m_beeps = 0;
    // The function captures this test object; cleanup replaces it with an empty one.
    TWJournal::setBeepFunction([this] { ++m_beeps; });
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = m_dir->filePath(QStringLiteral("Penloft"));
    m_journal = m_root + QStringLiteral("/Diary");
    QVERIFY(QDir().mkpath(m_journal));
}

void TestTWMainWindow::cleanup()
{
    // The window goes first, while the folder, the beep function and the keychain it may use are
    // still there.
    m_nib.reset();
    // Objects released with deleteLater go only when their DeferredDelete event is delivered.
    // Sending those events here keeps them from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TWJournal::setBeepFunction({});
    // These settings are global too and go back to their usual state.
    PlKeychain::setBackend(nullptr);
    PlAnimation::setEnabled(true);
    m_dir.reset();
}

// Builds the window from its description, points the journal controller at the test's folders, and
// gives the window a known geometry.
void TestTWMainWindow::load(bool show)
{
    // Stored before the description is loaded, so that whatever looks up the last journal while
    // loading finds the test's folder.
    defaults().setString(m_journal, TWDefaultsKeys::saveDirectoryLastJournal);
    m_nib = TWMainNib::load();
    QVERIFY(m_nib);
    journal()->setPathStart(m_root);
    journal()->setPathToJournal(m_journal);
    // Spans 300 to 1200 on the 1280-point left screen: 300 points free on the left and 80 on the
    // right, not enough for the notes drawer's 310 on either side.
    window()->setGeometry(300, 100, 900, 600);
    if (!show)
        return;
    window()->show();
    // The frame around the window is known only once it is really on screen, and several tests
    // compare frame geometry.
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

// Makes an entry with one session and a gallery list and saves both. Gives null when either save
// fails, so that a caller can check the result with QVERIFY.
std::shared_ptr<PFEntry> TestTWMainWindow::writeEntry(const QDate& day, const QVariantList& gallery)
{
    std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(day, m_journal, QStringLiteral("Main"));
    entry->setMainEntryData(
        QVariant::fromValue(PlAttributedString(QStringLiteral("Text of ") + day.toString())));
    entry->setGalleryInfo(gallery);
    // The gallery list is not written when saving the text has failed.
    if (!entry->saveEntryData() || !entry->saveGalleryInfo())
        return nullptr;
    return entry;
}

// Finds each row by its shown text and clicks it. The first click is plain and replaces the old
// selection, the later ones hold Control and add to it. A call with one name therefore also ends a
// selection of several entries.
void TestTWMainWindow::selectRows(const QStringList& rowNames)
{
    TWKOutlineView* outline = m_nib->libraryManager()->libraryViewManager()->entriesOutlineView();
    QVERIFY(outline);
    TWKOutlineViewExtensions::expandAllItems(outline);
    bool first = true;
    for (const QString& name : rowNames) {
        int row = -1;
        // Stops at the first match, so of two rows with the same text the upper one is taken; -1
        // means that none matched.
        for (int index = 0; index < outline->numberOfRows() && row < 0; ++index)
            row = outline->itemAtRow(index).data().toString() == name ? index : -1;
        // Names the missing row in the failure message.
        QVERIFY2(row >= 0, qPrintable(name));
        LibraryTest::clickRow(outline, row, 0, first ? Qt::NoModifier : Qt::ControlModifier);
        first = false;
    }
}

// ---- Drawers

void TestTWMainWindow::panesOpenedBeforeTheWindowShowsStillFitTheScreen()
{
    // The window was left against the right edge of the left screen, with both drawers open.
    defaults().setString(QStringLiteral("700 100 560 600 0 0 1280 800"),
                         QStringLiteral("NSWindow Frame Penloft Window Frame"));
    // The three open flags must be in the defaults before setUpMainWindow, which opens the panes
    // they name.
    defaults().setBool(true, TWAppDefaultsKeys::dropBoxOpen);
    defaults().setBool(true, TWAppDefaultsKeys::notesDrawerOpen);
    defaults().setBool(true, TWAppDefaultsKeys::galleryOpen);
    // Loaded by hand, because load() would set its own geometry over the restored frame that this
    // test is about.
    m_nib = TWMainNib::load();
    QVERIFY(m_nib);
    journal()->setPathStart(m_root);
    QVERIFY(!window()->isVisible());
    const QRect restored = window()->frameGeometry();
    QCOMPARE(restored.topLeft(), QPoint(700, 100));

    journal()->setUpMainWindow();
    QVERIFY(window()->isVisible());
    QVERIFY(journal()->journalNotes() && journal()->journalNotes()->notesDrawer());
    QVERIFY(journal()->dropBox() && journal()->dropBox()->dropBoxDrawer());
    QVERIFY(journal()->galleryControl());
    // Notes on the left (300 + 10), the drop box on the right (250 + 10): the drop box did not
    // fit beside a frame ending at 1260 + 2, so the frame gave up the overflow; the notes fitted.
    const QRect frame = window()->frameGeometry();
    // The frame measured here includes the open drawers; PlDrawer::geometryWithoutDrawers gives
    // the window without them.
    QVERIFY(frame.x() >= kLeftScreen.x());
    QCOMPARE(frame.x() + frame.width(), kLeftScreen.right() + 1);
    QCOMPARE(window()->adjustmentForDrawerLeft(), 0.0f);
    // What the drop box took before the window showed, and the window manager's frame once it
    // showed.
    const int frameMargin = window()->frameGeometry().right() - window()->geometry().right();
    // With a frame ending at 700 + 560 = 1260 and a margin of 2, this is 1260 + 260 - 1280 + 2 =
    // 242.
    QCOMPARE(window()->adjustmentForDrawerRight(), float(restored.right() + 1 + 260 - 1280 + frameMargin));
    // 0 is the drop box, 1 the gallery, 2 the library and 3 the notes. The library is shown
    // although no key asked for it.
    for (int segment : {0, 1, 2, 3})
        QVERIFY(selector()->isSelectedForSegment(segment));
    QCOMPARE(journal()->notesMenuItem()->text(), QStringLiteral("Close Note Drawer"));
    QCOMPARE(journal()->dropBoxMenuItem()->text(), QStringLiteral("Close Drop Box"));
    QCOMPARE(journal()->galleryMenuItem()->text(), QStringLiteral("Hide Gallery"));
    QVERIFY(journal()->toolbar());
}

void TestTWMainWindow::drawerRoundTripsGiveTheFrameBack_data()
{
    // 1 puts the notes drawer on the right, 0 on the left; the drop box takes the opposite side.
    QTest::addColumn<int>("notesEdge");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("narrowed");
    // Notes on the left of a window 100 from the screen's left edge: narrowed by 210.
    QTest::newRow("left, narrowed") << 0 << QRect(100, 100, 900, 600) << true;
    // 400 - 310 leaves 90 points on the left, so the window need not give way.
    QTest::newRow("left, fits") << 0 << QRect(400, 100, 700, 600) << false;
    // The window ends at 1200, and 1200 + 310 = 1510 passes the screen's 1280.
    QTest::newRow("right, narrowed") << 1 << QRect(300, 100, 900, 600) << true;
    // 800 + 310 = 1110 stays within 1280.
    QTest::newRow("right, fits") << 1 << QRect(100, 100, 700, 600) << false;
}

// Opens and closes the notes drawer, then the drop box on the other edge. After each round trip
// the window must have exactly the geometry it started with, whether or not it had to be narrowed.
void TestTWMainWindow::drawerRoundTripsGiveTheFrameBack()
{
    QFETCH(int, notesEdge);
    QFETCH(QRect, geometry);
    QFETCH(bool, narrowed);
    defaults().setInteger(notesEdge, TWDefaultsKeys::notesDrawerOpenOnEdge);
    load();
    window()->setGeometry(geometry);
    // The inner geometry is what must come back; the frame is needed for comparing with the
    // screen's edges.
    const QRect before = window()->geometry();
    const QRect frameBefore = window()->frameGeometry();

    journal()->openNotesDrawer();
    PlDrawer* drawer = journal()->journalNotes()->notesDrawer();
    QVERIFY(drawer);
    QCOMPARE(drawer->edge(), notesEdge == 1 ? Qt::RightEdge : Qt::LeftEdge);
    QCOMPARE(drawer->contentSize().width(), 300);
    const QRect open = window()->frameGeometry();
    // The side away from the drawer must not move. On the drawer's side the frame may reach the
    // screen's edge but not pass it.
    if (notesEdge == 1) {
        QCOMPARE(open.x(), frameBefore.x());
        QVERIFY(open.x() + open.width() <= kLeftScreen.right() + 1);
    } else {
        QCOMPARE(open.x() + open.width(), frameBefore.x() + frameBefore.width());
        QVERIFY(open.x() >= kLeftScreen.x());
    }
    // The flags are set only when the window gave up width, since closing uses them to decide
    // whether to give any back.
    QCOMPARE(window()->adjustedForDrawerLeft() || window()->adjustedForDrawerRight(), narrowed);
    // Where the drawer fits, the window itself stays as it was and only the drawer is added beside
    // it.
    if (!narrowed)
        QCOMPARE(PlDrawer::geometryWithoutDrawers(window()), before);

    // The same call closes an open drawer.
    journal()->openNotesDrawer();
    QCOMPARE(window()->geometry(), before);
    QVERIFY(!window()->adjustedForDrawerLeft() && !window()->adjustedForDrawerRight());
    QVERIFY(!journal()->journalNotes());
    // Closing saves the width of the drawer's content, 300, not the 310 points of room it takes on
    // the screen.
    QCOMPARE(defaults().doubleForKey(TWAppDefaultsKeys::notesDrawerWidth), 300.0);

    // The drop box takes the other edge, and gives the frame back the same way.
    journal()->openDropBox();
    QCOMPARE(journal()->dropBox()->dropBoxDrawer()->edge(), notesEdge == 1 ? Qt::LeftEdge : Qt::RightEdge);
    journal()->openDropBox();
    QCOMPARE(window()->geometry(), before);
    // The drop box is destroyed later, from the event loop, so its going has to be waited for.
    QTRY_VERIFY(!window()->findChild<TWDropBox*>());
}

void TestTWMainWindow::twoDrawersOnOneEdgeEachGetTheirOwnRoomBack()
{
    // Notes on the right; then the setting changes, and the drop box opens on the right too.
    defaults().setInteger(1, TWDefaultsKeys::notesDrawerOpenOnEdge);
    load();
    // The window ends at 1000, its frame at 1002.
    window()->setGeometry(200, 100, 800, 600);
    const QRect before = window()->geometry();
    journal()->openNotesDrawer(); // 1002 + 310 passes 1280: narrowed by 32
    const float notesTook = window()->adjustmentForDrawerRight();
    QCOMPARE(notesTook, float(before.x() + before.width() + 2 + 310 - 1280));
    // The setting changes while the notes drawer is open. That drawer stays on the right, and the
    // drop box, which takes the side opposite to the setting, now opens there as well.
    defaults().setInteger(0, TWDefaultsKeys::notesDrawerOpenOnEdge);
    journal()->openDropBox(); // beyond the notes drawer: the frame gives up another 260
    QCOMPARE(journal()->dropBox()->dropBoxDrawer()->edge(), Qt::RightEdge);
    // 32 for the notes and 260 for the drop box: 292 in all.
    QCOMPARE(window()->adjustmentForDrawerRight(), notesTook + 260);
    QCOMPARE(window()->frameGeometry().right() + 1, kLeftScreen.right() + 1);

    // Each closes with its own amount.
    journal()->openNotesDrawer();
    // Closing the notes first gives back their 32 and leaves the drop box's 260. One shared
    // amount, undone at the first close, would widen the window under the drawer that is still
    // open.
    QCOMPARE(window()->adjustmentForDrawerRight(), 260.0f);
    // 800 - 260 = 540 while the drop box is open.
    QCOMPARE(PlDrawer::geometryWithoutDrawers(window()).width(), before.width() - 260);
    journal()->openDropBox();
    QCOMPARE(window()->geometry(), before);
    QVERIFY(!window()->adjustedForDrawerRight());
}

void TestTWMainWindow::aScreenRightOfAnotherIsMeasuredByItsOwnEdges()
{
    load();
    // On the right screen, 30 from its left edge: a left-hand drawer does not fit there.
    window()->setGeometry(1310, 100, 700, 600);
    // The screen is chosen by where the window lies, not taken to be the first one.
    QCOMPARE(window()->screenArea(), kRightScreen);
    const QRect before = window()->geometry();
    journal()->openNotesDrawer();
    // 1310 - 310 would put the drawer at x = 1000, on the left screen. The frame must stop at 1280
    // even though the desktop goes on there.
    QCOMPARE(window()->frameGeometry().x(), kRightScreen.x());
    QVERIFY(window()->adjustedForDrawerLeft());
    journal()->openNotesDrawer();
    QCOMPARE(window()->geometry(), before);

    // A right-hand drawer that fits on the right screen changes nothing.
    window()->setGeometry(1400, 100, 500, 600);
    journal()->openDropBox();
    // 1900 + 260 = 2160, well short of the right screen's end at 2304. Measured against the left
    // screen's 1280 the window would wrongly seem to need narrowing.
    QVERIFY(!window()->adjustedForDrawerRight());
    QCOMPARE(window()->geometry().x(), 1400);
    journal()->openDropBox();
    QCOMPARE(window()->geometry(), QRect(1400, 100, 500, 600));
}

// Each pane is switched one way by its segment and the other way by its menu item, so both must
// lead to the same toggle. After each step the segment and the item's title have to agree with the
// pane, whichever control was used.
void TestTWMainWindow::everyToggleEndsWithItsSegmentAndTitle()
{
    load();
    // The segments send their numbers, like the menu items' tags.
    selector()->buttonForSegment(TWViewSelectorControl::DropBoxSegment)->click();
    QVERIFY(selector()->isSelectedForSegment(0));
    QVERIFY(journal()->dropBox());
    // The menu item closes what the segment opened.
    menuItem(window(), QStringLiteral("dropBoxMenuItem"))->trigger();
    QVERIFY(!selector()->isSelectedForSegment(0));
    QCOMPARE(journal()->dropBoxMenuItem()->text(), QStringLiteral("Open Drop Box"));

    selector()->buttonForSegment(TWViewSelectorControl::GallerySegment)->click();
    QVERIFY(selector()->isSelectedForSegment(1));
    QCOMPARE(journal()->galleryMenuItem()->text(), QStringLiteral("Hide Gallery"));
    menuItem(window(), QStringLiteral("galleryMenuItem"))->trigger();
    QVERIFY(!selector()->isSelectedForSegment(1));
    QCOMPARE(journal()->galleryMenuItem()->text(), QStringLiteral("Show Gallery"));

    // A click on a segment does not change it by itself.
    QVERIFY(!selector()->isSelectedForSegment(2));
    menuItem(window(), QStringLiteral("libraryMenuItem"))->trigger(); // shown at first: hides
    // The library starts out shown, so its first toggle hides it, unlike the other panes.
    QVERIFY(!journal()->libraryIsShown());
    QCOMPARE(journal()->libraryMenuItem()->text(), QStringLiteral("Show Library"));
    selector()->buttonForSegment(TWViewSelectorControl::LibrarySegment)->click();
    QVERIFY(journal()->libraryIsShown());
    QVERIFY(selector()->isSelectedForSegment(2));
    QCOMPARE(journal()->libraryMenuItem()->text(), QStringLiteral("Hide Library"));

    selector()->buttonForSegment(TWViewSelectorControl::NotesSegment)->click();
    QVERIFY(selector()->isSelectedForSegment(3));
    QCOMPARE(journal()->notesMenuItem()->text(), QStringLiteral("Close Note Drawer"));
    menuItem(window(), QStringLiteral("notesMenuItem"))->trigger();
    QVERIFY(!selector()->isSelectedForSegment(3));
    QCOMPARE(journal()->notesMenuItem()->text(), QStringLiteral("Open Note Drawer"));

    // A number that names no pane does nothing.
    QAction stray;
    // Tags 0 to 3 name the panes; 7 lies outside them.
    PlCommands::setTag(&stray, 7);
    journal()->openAncillaryView(&stray);
    // Segment 2 is left out because the library is shown at this point and its segment is rightly
    // on.
    for (int segment : {0, 1, 3})
        QVERIFY(!selector()->isSelectedForSegment(segment));
}

// While two entries are selected the drawer can be neither opened nor closed. Each refusal brings
// an alert and a beep and leaves the drawer, its segment and its menu title as they were.
void TestTWMainWindow::notesDrawerIsRefusedWithTwoEntries()
{
    QVERIFY(writeEntry(QDate(2021, 3, 1)));
    QVERIFY(writeEntry(QDate(2021, 3, 2)));
    load();
    selectRows({kFirstDay, kSecondDay});
    QCOMPARE(m_nib->libraryManager()->numberOfSelectedEntries(), 2);

    PlAlertResponder alerts;
    // Queued before the call, because the alert is raised and answered inside openNotesDrawer; the
    // count is checked right after it, without waiting.
    alerts.queueButton(QStringLiteral("OK"));
    journal()->openNotesDrawer();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Multiple Entries Selected"));
    QCOMPARE(alerts.last().message,
             QStringLiteral("The drawer cannot be opened while a multiple entry operation is in progress."));
    QCOMPARE(m_beeps, 1);
    QVERIFY(!journal()->journalNotes());
    QVERIFY(!selector()->isSelectedForSegment(3));
    QCOMPARE(journal()->notesMenuItem()->text(), QStringLiteral("Open Note Drawer"));

    // Open with one entry; with two again the drawer cannot close, and its segment stays on.
    selectRows({kFirstDay});
    // With one entry selected the drawer opens normally, which sets up the refused close.
    journal()->openNotesDrawer();
    QVERIFY(journal()->journalNotes()->notesDrawer());
    selectRows({kFirstDay, kSecondDay});
    alerts.queueButton(QStringLiteral("OK"));
    journal()->openNotesDrawer();
    QCOMPARE(alerts.last().message,
             QStringLiteral("The drawer cannot be closed while a multiple entry operation is in progress."));
    // The second refusal beeps once more; the successful opening in between did not beep.
    QCOMPARE(m_beeps, 2);
    QVERIFY(journal()->journalNotes()->notesDrawer());
    QVERIFY(selector()->isSelectedForSegment(3));
    QCOMPARE(journal()->notesMenuItem()->text(), QStringLiteral("Close Note Drawer"));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWMainWindow::galleryShowsTheSelectedEntriesListsInOrder_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("withSlideshowItem");
    QTest::newRow("below, with slideshow") << false << true;
    QTest::newRow("beside, with slideshow") << true << true;
    // This row deletes the menu item first: the gallery has to open and close without it.
    QTest::newRow("below, no slideshow item") << false << false;
}

// Opens the gallery over two selected entries and closes it again. Checks the joined picture list,
// the gallery's place in the split view, who receives the slideshow item, and what is saved on
// closing.
void TestTWMainWindow::galleryShowsTheSelectedEntriesListsInOrder()
{
    QFETCH(bool, vertical);
    QFETCH(bool, withSlideshowItem);
    defaults().setBool(vertical, TWAppDefaultsKeys::galleryVertical);
    const QVariantMap a1{{QStringLiteral("filename"), QStringLiteral("a1.jpg")}};
    const QVariantMap a2{{QStringLiteral("filename"), QStringLiteral("a2.jpg")}};
    const QVariantMap b1{{QStringLiteral("filename"), QStringLiteral("b1.png")}};
    QVERIFY(writeEntry(QDate(2021, 3, 1), {a1, a2}));
    QVERIFY(writeEntry(QDate(2021, 3, 2), {b1}));
    // The pictures are in the gallery's store (a record without its file leaves the list).
    const QString store = m_root + QStringLiteral("/Gallery Storage");
    QVERIFY(QDir().mkpath(store));
    for (const char* name : {"a1.jpg", "a2.jpg", "b1.png"}) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(store + QLatin1Char('/') + QLatin1String(name)));
    }
    load();
    // Deleted before the gallery opens, so that opening it already meets the missing item.
    if (!withSlideshowItem)
        delete slideshowItem(window());
    selectRows({kFirstDay, kSecondDay});
    // The expected list follows the library's own order of the selected entries, so the test does
    // not depend on how the outline sorts its days.
    const QList<std::shared_ptr<PFEntry>> selected = m_nib->libraryManager()->selectedEntries();
    QCOMPARE(selected.size(), 2);
    QVariantList expected;
    for (const std::shared_ptr<PFEntry>& entry : selected)
        expected += entry->galleryInfo();
    // 2 + 1 records. The count also shows that the lists were joined and not nested, which would
    // give 2.
    QCOMPARE(expected.size(), 3);

    TWKSplitView* split = journal()->entrySplitView();
    journal()->showGallery();
    TWGalleryControl* gallery = journal()->galleryControl();
    QVERIFY(gallery);
    QCOMPARE(gallery->imageFiles(), expected);
    QCOMPARE(gallery->galleryView()->cells().size(), 3);
    QCOMPARE(split->isVertical(), vertical);
    QCOMPARE(split->subviews().size(), 2);
    // Side by side the gallery comes before the entry; stacked it comes after, below it.
    QCOMPARE(split->subviews().indexOf(gallery->galleryView()), vertical ? 0 : 1);
    QVERIFY(defaults().boolForKey(TWAppDefaultsKeys::galleryOpen));
    if (withSlideshowItem) {
        // The open gallery is the item's receiver, yet the item stays invalid while two entries
        // are shown.
        QCOMPARE(PlCommands::targetOf(slideshowItem(window())), gallery);
        // The slide show is for the gallery of one entry.
        QVERIFY(!PlCommands::isValid(slideshowItem(window())));
    }

    // The second call closes the gallery and leaves the entry alone in the split view.
    journal()->showGallery();
    QVERIFY(!journal()->galleryControl());
    QCOMPARE(split->subviews().size(), 1);
    QVERIFY(!defaults().boolForKey(TWAppDefaultsKeys::galleryOpen));
    // Each orientation has a key of its own, because a divider position measured across is of no
    // use for a split measured downwards.
    const QString positionKey = TWKSplitView::defaultsKeyForName(TWAppDefaultsKeys::entrySplitView(vertical));
    QVERIFY(defaults().objectForKey(positionKey).isValid());
    // The key is spelled out in full: a changed name would leave positions already saved unread.
    QCOMPARE(positionKey, QStringLiteral("TWKSplitView Position Entry SplitView %1").arg(vertical ? 1 : 0));
    if (withSlideshowItem) {
        // Without a gallery the slideshow has no receiver.
        QVERIFY(!PlCommands::targetOf(slideshowItem(window())));
        // The enabled state follows the rules only when they are asked, so validation is run by
        // hand before the check.
        PlCommands::validate(window()->menuBar());
        QVERIFY(!slideshowItem(window())->isEnabled());
    }
}

// Expanding the library near the screen's edge widens the window and shifts it left; collapsing
// must undo both. Later the minimum width limits how far collapsing may shrink the window.
void TestTWMainWindow::libraryRoundTripRestoresTheFrame()
{
    load();
    // Near the right edge: expanding moves the window left, collapsing moves it back.
    window()->setGeometry(900, 100, 700, 600);
    // Collapsed without resizing, then given a narrow geometry: a known starting point with the
    // library hidden.
    journal()->collapseLibraryAndResize(false);
    QPointer<TWLibraryView> library = m_nib->libraryManager()->libraryView();
    window()->setGeometry(900, 100, 300, 600);
    const QRect before = window()->geometry();
    // The hidden library keeps its width, which says how much room expanding will need.
    const int width = library->width();

    journal()->expandLibrary();
    QVERIFY(journal()->libraryIsShown());
    const QRect expanded = window()->frameGeometry();
    // The widened frame ends exactly at the screen's edge.
    QCOMPARE(expanded.right() + 1, kLeftScreen.right() + 1);
    QCOMPARE(expanded.width(), before.width() + 4 + width);
    // The shift is the part that would pass the edge. For a library 200 wide: 898 + 300 + 4 + 200
    // = 1402, so the window moves left by 122.
    QCOMPARE(TWJournal::libraryShift(), 900 - 2 + before.width() + 4 + width - 1280);

    journal()->collapseLibraryAndResize(true);
    QVERIFY(!journal()->libraryIsShown());
    QCOMPARE(window()->geometry(), before);
    // The hidden library stays alive outside the split view.
    QVERIFY(library);
    // The view has left the split view but was not deleted, so it can be put back later.
    QVERIFY(!journal()->mainSplitView()->subviews().contains(library.data()));
    QVERIFY(
        defaults().objectForKey(TWKSplitView::defaultsKeyForName(TWAppDefaultsKeys::openLibrary)).isValid());

    // Never narrower than the window's minimum width.
    journal()->expandLibrary();
    // The minimum lies only 20 points below the present width. Giving back the library's whole
    // width would go under it, so the collapse has to stop there.
    window()->setMinimumWidth(window()->width() - 20);
    journal()->collapseLibraryAndResize(true);
    QCOMPARE(window()->width(), window()->minimumWidth());
}

// Without resizing, the window keeps its frame while the library goes. No divider position may be
// saved either, under the name used by collapsing or the one used at launch.
void TestTWMainWindow::collapseWithoutResizingKeepsTheFrameAndSavesNothing()
{
    load();
    const QRect before = window()->geometry();
    journal()->collapseLibraryAndResize(false);
    QVERIFY(!journal()->libraryIsShown());
    QCOMPARE(window()->geometry(), before);
    QVERIFY(
        !defaults().objectForKey(TWKSplitView::defaultsKeyForName(TWAppDefaultsKeys::openLibrary)).isValid());
    QVERIFY(!selector()->isSelectedForSegment(TWViewSelectorControl::LibrarySegment));
    // "Open Library" is the collapse's name, not the launch's "Main Split View".
    QVERIFY(!defaults()
                 .objectForKey(TWKSplitView::defaultsKeyForName(TWAppDefaultsKeys::mainSplitView))
                 .isValid());
}

void TestTWMainWindow::failedDescriptionLoadLeavesThePaneClosed_data()
{
    // Doubles as the tag sent to openAncillaryView and as the segment number checked afterwards.
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("line");
    QTest::newRow("notes") << 3 << QStringLiteral("Failed to load NoteDrawer.nib");
    QTest::newRow("drop box") << 0 << QStringLiteral("Failed to load DropBox.nib");
    QTest::newRow("gallery") << 1 << QStringLiteral("Failed to load Gallery.nib");
}

// Makes one pane's description fail to load. The failure must be logged and must leave no
// controller, lit segment or narrowed window behind, and a second try must succeed.
void TestTWMainWindow::failedDescriptionLoadLeavesThePaneClosed()
{
    QFETCH(int, pane);
    QFETCH(QString, line);
    load();
    const QRect before = window()->geometry();
    // A broken description: its white view (the gallery's strip) comes out as another class.
    const QMetaObject& broken =
        pane == 1 ? ThumbGalleryView::staticMetaObject : TWKWhiteView::staticMetaObject;
    // The loader makes widgets through registered factories. A plain QWidget where the controller
    // expects its own class makes that description fail.
    PlWindowDescriptionLoader::registerClass(broken, [](QWidget* parent) { return new QWidget(parent); });
    {
        PlLog::Capture log;
        // A bare action carrying the pane's tag is enough as sender, since the tag selects the
        // pane.
        QAction item;
        PlCommands::setTag(&item, pane);
        journal()->openAncillaryView(&item);
        QVERIFY(log.contains(line));
    }
    // Registration lasts for the whole process, so both real classes are put back, for the second
    // try below and for the tests after this one.
    PlWindowDescriptionLoader::registerClass<TWKWhiteView>();
    PlWindowDescriptionLoader::registerClass<ThumbGalleryView>();
    QVERIFY(!journal()->journalNotes());
    QVERIFY(!journal()->dropBox());
    QVERIFY(!journal()->galleryControl());
    QVERIFY(!selector()->isSelectedForSegment(pane));
    // No width may stay given up for a drawer that never opened.
    QCOMPARE(window()->geometry(), before);
    QCOMPARE(journal()->entrySplitView()->subviews().size(), 1);
    // The next try starts afresh and opens.
    QAction item;
    PlCommands::setTag(&item, pane);
    journal()->openAncillaryView(&item);
    QVERIFY(selector()->isSelectedForSegment(pane));
}

// Chooses the second of two sessions and part of its text, then enters full screen. Text,
// delegate, selection and colours must come from that session, not from the first one.
void TestTWMainWindow::fullScreenTakesTheSelectedSessionAndEndsOnASecondCall()
{
    std::shared_ptr<PFEntry> entry = writeEntry(QDate(2021, 4, 2));
    QVERIFY(entry);
    entry->addSessionWithTitle(QStringLiteral("Evening"),
                               QVariant::fromValue(PlAttributedString(QStringLiteral("Late"))));
    // Saved again, because writeEntry had already written the entry before this session was added.
    QVERIFY(entry->saveEntryData());
    load();
    m_nib->libraryManager()->selectEntryAtPath(entry->packagePath());
    TWJEntryManager* manager = m_nib->entryManager();
    // The session from writeEntry and the one added here.
    QCOMPARE(manager->sessionDelegates().size(), 2);
    manager->entryTabView()->selectItemAtIndex(1);
    QCOMPARE(manager->indexOfSelectedSession(), 1);
    TWEntryView* view = manager->viewAtIndex(1);
    // Anchor at 1 and position at 3: two characters are selected.
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);

    journal()->fullScreenModeAction();
    TWFullScreenControl* control = journal()->fullScreenControl();
    QVERIFY(control);
    QVERIFY(journal()->isFullScreen());
    // Full screen works on the text and delegate that the session's tab uses, so there is no
    // second text to bring back afterwards.
    QCOMPARE(control->fullScreenTextStorage(), manager->architecturalTextStorageForSessionAtIndex(1));
    QCOMPARE(control->fullScreenTextDelegate(), manager->sessionDelegates().at(1));
    // Each range is a start and a length: from 1 to 3 gives {1, 2}.
    QCOMPARE(control->initialSelectedRanges(), (QList<QPair<int, int>>{{1, 2}}));
    QCOMPARE(control->backgroundColor(), manager->backgroundColorOfCurrentView());
    QCOMPARE(control->mainWindowTextViewWidth(), manager->entryTabView()->width());
    QVERIFY(control->window()->isVisible());

    // The window goes while another application is active, and comes back with the application.
    journal()->applicationWillResignActive();
    QVERIFY(!control->window()->isVisible());
    journal()->applicationDidBecomeActive();
    QVERIFY(control->window()->isVisible());

    // The second call ends full screen, but the controller is deleted from the event loop. The
    // QPointer shows when it is really gone.
    QPointer<TWFullScreenControl> watched = control;
    journal()->fullScreenModeAction();
    QTRY_VERIFY(!watched);
    QVERIFY(!journal()->fullScreenControl());
    QVERIFY(!journal()->isFullScreen());
}

void TestTWMainWindow::fullScreenWithoutASessionDoesNothing()
{
    load();
    // Capturing starts after load, so the single line expected below comes from the refused call
    // alone.
    PlLog::Capture log;
    journal()->fullScreenModeAction();
    QVERIFY(!journal()->fullScreenControl());
    QVERIFY(!journal()->isFullScreen());
    QCOMPARE(log.lines().size(), 1);
}

// Checks what decides whether a menu item is enabled: a receiver for its command, the focused
// view, a stored default and the full-screen flag.
void TestTWMainWindow::menuItemsFollowTheirRulesAndReceivers()
{
    load();
    QAction* lockout = menuItem(window(), QStringLiteral("lockoutMenuItem"));
    QAction* insertDate = menuItem(window(), QStringLiteral("insertDateMenuItem"));
    QAction* lists = menuItem(window(), QStringLiteral("showListsMenuItem"));
    QAction* notes = menuItem(window(), QStringLiteral("notesMenuItem"));
    // Asks the rules at once, so the checks that follow need not wait for the automatic refresh.
    journal()->refreshValidation();
    // A command nothing carries out yet is disabled, whatever its rule says.
    QVERIFY(!lists->isEnabled());
    QVERIFY(notes->isEnabled());

    // Insert into an editable text view of the key window only.
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    // The search field takes typing too, but it is no text view, so the date cannot be inserted
    // there.
    journal()->searchField()->setFocus();
    journal()->refreshValidation();
    QVERIFY(!insertDate->isEnabled());
    // Lives on the stack although the window is its parent. It goes at the end of the test, before
    // cleanup deletes the window, so it is not deleted twice.
    QTextEdit text(window());
    text.show();
    text.setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &text);
    journal()->refreshValidation();
    QVERIFY(insertDate->isEnabled());
    insertDate->trigger();
    // Only checks that something was inserted; the wording depends on the date and its format.
    QVERIFY(!text.toPlainText().isEmpty());
    // Focus alone is not enough: the view must also be editable.
    text.setReadOnly(true);
    journal()->refreshValidation();
    QVERIFY(!insertDate->isEnabled());

    // "Has Main Password" is an input of its own: the item follows it after the next refresh.
    if (PlCommands::hasReceiver(QStringLiteral("lockoutManual:"))) {
        // Changing the default does not update the item within the call, so both states are waited
        // for.
        defaults().setBool(false, TWDefaultsKeys::hasMainPassword);
        QTRY_VERIFY(!lockout->isEnabled());
        defaults().setBool(true, TWDefaultsKeys::hasMainPassword);
        QTRY_VERIFY(lockout->isEnabled());
    } else {
        QVERIFY(!lockout->isEnabled());
    }

    // In full screen the new-entry rules hold the items back; the rules see it at once.
    QVERIFY(journal()->validationState().isFullScreen == false);
    journal()->setIsFullScreen(true);
    // The state is read when asked for, with no refresh in between.
    QVERIFY(journal()->validationState().isFullScreen);
    journal()->setIsFullScreen(false);
}

// Unlike the test before it, this one never asks for a refresh. Selecting rows and setting the
// window's edited mark must update the items by themselves.
void TestTWMainWindow::itemsFollowTheLibrarySelectionWithoutAMenuOpening()
{
    QVERIFY(writeEntry(QDate(2021, 3, 1)));
    QVERIFY(writeEntry(QDate(2021, 3, 2)));
    load();
    QAction* fullScreen = menuItem(window(), QStringLiteral("fullScreenMenuItem"));
    QAction* saveEntry = menuItem(window(), QStringLiteral("saveEntryMenuItem"));
    // One entry: full screen may start; two: it may not, nor may the copy of an entry.
    selectRows({kFirstDay});
    // The refresh follows the selection from the event loop, hence the wait.
    QTRY_VERIFY(fullScreen->isEnabled());
    selectRows({kFirstDay, kSecondDay});
    QTRY_VERIFY(!fullScreen->isEnabled());
    // A shortcut that comes before the refresh finds the rules asked again.
    fullScreen->setEnabled(true);
    // send asks the rule again and refuses, although the action was enabled by hand just above. A
    // stale enabled state is therefore not enough to start full screen.
    QVERIFY(!PlCommands::send(fullScreen));
    QVERIFY(!journal()->fullScreenControl());
    // The window's edited mark is an input too.
    QVERIFY(!saveEntry->isEnabled());
    // The edited mark alone decides here; no text was changed.
    window()->setWindowModified(true);
    QTRY_VERIFY(saveEntry->isEnabled());
    window()->setWindowModified(false);
    QTRY_VERIFY(!saveEntry->isEnabled());
}

// Two ways an insertion can fail: the focus is not in an entry view, or it is in an entry view
// that no session controls. Each must log its own reason.
void TestTWMainWindow::insertCheckboxReportsWhereItCannotInsert()
{
    load();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    journal()->searchField()->setFocus();
    QTRY_COMPARE(window()->focusWidget(), journal()->searchField());
    {
        PlLog::Capture log;
        journal()->insertCheckbox();
        // The whole list is compared, so an additional line would fail as well.
        QCOMPARE(log.lines(), QStringList{QStringLiteral(
                                  "Failed to insert checkbox. firstResponder is class PlSearchField")});
    }
    // An entry view made directly, outside the entry tabs, has no delegate to carry out the
    // insertion.
    TWEntryView orphan(window());
    orphan.show();
    orphan.setFocus();
    QTRY_COMPARE(window()->focusWidget(), &orphan);
    PlLog::Capture log;
    journal()->insertCheckbox();
    QCOMPARE(log.lines(),
             QStringList{QStringLiteral("Failed to insert checkbox. TWEntryView has no delegate.")});
    // The media entries check their receiver too (the delegate of the focused view).
    log.clear();
    journal()->insertVideoEntry();
    QCOMPARE(log.lines().size(), 1);
}

void TestTWMainWindow::editMenuUndoesAnEntryViewItsOwnWay()
{
    load();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    TWEntryView view(window());
    view.show();
    view.setFocus();
    QTRY_COMPARE(window()->focusWidget(), &view);
    QTest::keyClicks(&view, QStringLiteral("ink"));
    // The signal shows that the entry view's own undo ran, and not just the document's.
    QSignalSpy undone(&view, &TWEntryView::didUndo);
    QAction* undo = menuItem(window(), QStringLiteral("undoMenuItem"));
    // Typing made something undoable; validation has to notice it before the item can be
    // triggered.
    PlCommands::validate(window()->menuBar());
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(undone.size(), 1);
    // The three typed letters form a single undo step, so one undo empties the view.
    QVERIFY(view.toPlainText().isEmpty());
}

void TestTWMainWindow::insertGraphicOffersImagesAndInsertsIntoTheFocusedView()
{
    std::shared_ptr<PFEntry> entry = writeEntry(QDate(2021, 6, 7));
    QVERIFY(entry);
    load();
    m_nib->libraryManager()->selectEntryAtPath(entry->packagePath());
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    TWEntryView* view = m_nib->entryManager()->viewAtIndex(0);
    view->setFocus();
    QTRY_COMPARE(window()->focusWidget(), view);
    // Measured before the panel opens, so that growth of the document proves an insertion.
    const int before = view->document()->characterCount();

    const QString picture = m_dir->filePath(QStringLiteral("harbour.png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(picture));
    PlFilePanelResponder panels;
    // The answer must be waiting before insertGraphic opens the panel.
    panels.queuePath(picture);
    journal()->insertGraphic();
    QTRY_COMPARE(panels.count(), 1);
    const PlFilePanel panel = panels.panels().first().panel;
    QCOMPARE(panel.prompt(), QStringLiteral("Insert"));
    QVERIFY(panel.canChooseFiles());
    QVERIFY(!panel.canChooseDirectories());
    QVERIFY(!panel.canCreateDirectories());
    QVERIFY(panel.filter()(picture));
    // The text file is never created; the filter turns its path down all the same.
    QVERIFY(!panel.filter()(m_dir->filePath(QStringLiteral("notes.txt"))));
    // The picture goes into the focused entry view through its session controller.
    QTRY_VERIFY(view->document()->characterCount() > before);
    // QTextDocument puts this character where an embedded object stands, so the picture itself
    // went in and not its path as text.
    QVERIFY(view->document()->toPlainText().contains(QChar::ObjectReplacementCharacter));
}

// The controller is made at the first opening and kept, while the view it works on is taken anew
// from the focus each time. With the old view kept, a link would end up in the wrong session.
void TestTWMainWindow::hyperlinkSheetGetsTheFocusedViewAtEveryOpening()
{
    std::shared_ptr<PFEntry> entry = writeEntry(QDate(2021, 5, 6));
    entry->addSessionWithTitle(QStringLiteral("Later"),
                               QVariant::fromValue(PlAttributedString(QStringLiteral("More"))));
    QVERIFY(entry->saveEntryData());
    load();
    m_nib->libraryManager()->selectEntryAtPath(entry->packagePath());
    TWJEntryManager* manager = m_nib->entryManager();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));

    // Without an entry view in focus no sheet opens.
    journal()->searchField()->setFocus();
    QTRY_COMPARE(window()->focusWidget(), journal()->searchField());
    PlLog::Capture log;
    journal()->openHyperlinkWindow();
    // Without a suitable view not even the controller is made.
    QVERIFY(!journal()->hyperlinker());

    TWEntryView* first = manager->viewAtIndex(0);
    first->setFocus();
    QTRY_COMPARE(window()->focusWidget(), first);
    journal()->openHyperlinkWindow();
    TWHyperlinker* hyperlinker = journal()->hyperlinker();
    QVERIFY(hyperlinker);
    QCOMPARE(hyperlinker->currentView(), first);
    QVERIFY(hyperlinker->isSheetOpen());
    QCOMPARE(hyperlinker->window()->windowModality(), Qt::WindowModal);
    hyperlinker->cancelHyperlink();
    QVERIFY(!hyperlinker->isSheetOpen());

    // The controller stays; the next opening takes the view focused then.
    manager->entryTabView()->selectItemAtIndex(1);
    TWEntryView* second = manager->viewAtIndex(1);
    second->setFocus();
    QTRY_COMPARE(window()->focusWidget(), second);
    journal()->openHyperlinkWindow();
    // The same object as before; only its current view has changed.
    QCOMPARE(journal()->hyperlinker(), hyperlinker);
    QCOMPARE(hyperlinker->currentView(), second);
    hyperlinker->cancelHyperlink();
}

// An empty field must not open the search window. With a term, Return opens it and runs the search
// at once.
void TestTWMainWindow::searchRunsOnlyWithATerm()
{
    load();
    PlSearchField* field = journal()->searchField();
    field->clear();
    // Called directly with the empty field, while the next search goes through the field's own
    // signal as a pressed Return does.
    journal()->searchJournal(field);
    QVERIFY(!journal()->searchControl());
    field->setText(QStringLiteral("harbour"));
    emit field->returnPressed();
    TWSearchControl* search = journal()->searchControl();
    QVERIFY(search);
    QCOMPARE(search->termField()->text(), QStringLiteral("harbour"));
    // The term was searched for, not merely copied into the window's field.
    QCOMPARE(search->lastSearchedTerm(), QStringLiteral("harbour"));
    // The search window opens once.
    journal()->openSearchWindow();
    QCOMPARE(journal()->searchControl(), search);
    search->window()->close();
    // Closing the window lets go of its controller a little later, so a new search starts with a
    // new one.
    QTRY_VERIFY(!journal()->searchControl());
}

void TestTWMainWindow::noDockMenuWhileLockedOut()
{
    load();
    QVERIFY(journal()->applicationDockMenu());
    journal()->setLockedOut(true);
    QVERIFY(!journal()->applicationDockMenu());
    journal()->setLockedOut(false);
    QVERIFY(journal()->applicationDockMenu());
}

// Changes the toolbar, opens the gallery and sets the library's width, then builds the window a
// second time from the same defaults. Everything must come back as it was left.
void TestTWMainWindow::customisedToolbarAndOpenPanesComeBack()
{
    // Left hidden, because setUpMainWindow shows the window and sets up the toolbar and the panes.
    load(false);
    journal()->setUpMainWindow();
    PlToolbar* toolbar = journal()->toolbar();
    QVERIFY(toolbar);
    QCOMPARE(toolbar->itemIdentifiers(),
             (QStringList{QStringLiteral("arrowView"), PlToolbar::separatorItemIdentifier,
                          QStringLiteral("newEntry"), PlToolbar::flexibleSpaceItemIdentifier,
                          QStringLiteral("searchView")}));
    QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // `print` here is the newEntry item; the item with the identifier "print" joins the toolbar
    // only further down.
    PlToolbarItem* print = toolbar->itemWithIdentifier(QStringLiteral("newEntry"));
    QCOMPARE(print->toolTip(), QStringLiteral("Create a new entry in the selected journal."));
    QVERIFY(!print->image().isNull());

    // Customised through the palette of the View menu's item.
    menuItem(window(), QStringLiteral("customizeToolbarMenuItem"))->trigger();
    PlToolbarCustomizationPalette* palette = toolbar->customizationPalette();
    QVERIFY(palette);
    // The list's rows follow the order of paletteIdentifiers, so an identifier's index there is
    // its row.
    palette->paletteList()->setCurrentRow(
        int(palette->paletteIdentifiers().indexOf(QStringLiteral("print"))));
    palette->addChosenItem();
    palette->accept();
    journal()->showGallery();
    const QStringList customised = toolbar->itemIdentifiers();
    QVERIFY(customised.contains(QStringLiteral("print")));
    // The quit keeps the library's divider (a width the split view would not pick by itself).
    TWKSplitView* split = journal()->mainSplitView();
    QWidget* library = m_nib->libraryManager()->libraryView();
    // Gives the library 300 points by hand, then lets the split view arrange the other pane around
    // it.
    library->setGeometry(0, 0, 300, library->height());
    split->adjustSubviews();
    const int libraryWidth = library->width();
    QCOMPARE(libraryWidth, 300);
    // Saved under the name that is read at launch, not the one used when the library is collapsed.
    split->savePositionUsingName(TWAppDefaultsKeys::mainSplitView);

    // The next start: the same toolbar, and the gallery open again.
    m_nib.reset();
    // The old window's delayed deletions are carried out before the new one is built, so the two
    // never exist side by side. The pointers taken above are no longer valid from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    load(false);
    journal()->setUpMainWindow();
    // The order is compared as well as the items.
    QCOMPARE(journal()->toolbar()->itemIdentifiers(), customised);
    QVERIFY(journal()->galleryControl());
    // The dividers come back on the window as shown: the library as wide as it was, the gallery
    // at its own height.
    QCOMPARE(m_nib->libraryManager()->libraryView()->width(), libraryWidth);
    QCOMPARE(journal()->galleryControl()->galleryView()->height(),
             journal()->galleryControl()->preferredSize().height());
    QVERIFY(selector()->isSelectedForSegment(TWViewSelectorControl::GallerySegment));
}

// The test has its own main because the screens must be described before QApplication exists.
int main(int argc, char** argv)
{
    // Comes first, so that no settings or files of the real home folder are read or written
    // afterwards.
    PenloftTest::isolateHome();
    // Two screens side by side, the second right of the first.
    const QString config = PenloftTest::scratchHome().filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens":[{"name":"left","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,)"
               R"("logicalBaseDpi":96,"dpr":1},{"name":"right","x":1280,"y":0,"width":1024,"height":768,)"
               R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    // Closed so that the whole description is on disk before the platform plugin reads it.
    file.close();
    // QApplication picks and configures its platform plugin while it is constructed, so setting
    // this variable any later would have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    app.setApplicationName(QStringLiteral("Penloft"));
    PenloftTest::FailingDefaultResponder failUnscriptedRuns;
    TestTWMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twmainwindow.moc"
