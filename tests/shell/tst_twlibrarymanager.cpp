/*
 * Runs the journal library hub inside the real main window and checks it by what reaches the
 * editor side. init() puts a small library on disk and resets the shared settings; a test may then
 * add preferences or lock markers before launch() loads the window over that library. Clicks, key
 * presses or direct calls follow, and the recorders turn the hub's requests into short strings
 * that the tests compare in order. A recorder can also refuse to let the shown entry go, which is
 * how the tests check that a refused change leaves selection, mode and journal alone.
 */
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlUserDefaults.h"
#include "TWCalendarTarget.h"
#include "TWEntriesDelegate.h"
#include "TWJournal.h"
#include "TWJournalMarkers.h"
#include "TWJournalsDelegate.h"
#include "TWKCalendarContainer.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKSegmentedControl.h"
#include "TWKeychainUtil.h"
#include "TWLibraryManager.h"
#include "TWLibraryView.h"
#include "TWLibraryViewManager.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"
#include "TWPassProtection.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <memory>

using LibraryTest::clickRow;
using LibraryTest::rowNames;
using LibraryTest::writeEntry;

namespace {

// The shared store that the program reads as well, so a value written before launch() acts like a
// preference saved in an earlier run.
PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

} // namespace

// The hub with the real main window description: the journals list, the entries outline, the
// library view and its manager as the program builds them, and a recording editor side.
class TestTWLibraryManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and again for each data row, so
    // the three calendar rows do not share a library or a window.
    void init();
    void cleanup();

    void journalMenuHoldsTheJournalsListsActions();
    void aClickShowsTheEntryOnceAndNothingAfterARefusal();
    void journalsRememberTheirSelection();
    void renamingTheShownJournalKeepsWhatIsShown();
    void switchingToTheCalendarCarriesTheOneSelectedEntry_data();
    void switchingToTheCalendarCarriesTheOneSelectedEntry();
    void refusedSwitchKeepsModeViewAndChooser();
    void tagsModeShowsTheTitlePageAndShortensItsOutlineOnce();
    void calendarDayChoices();
    void refusedDaySelectedByCodeIsPutBack();
    void lockedItemsUnlockWithThePassword();
    void lockColumnsFollowHideLibraryLocksForOutlinesMadeLater();
    void selectEntryAtPathAcrossJournals();
    void anEntryInAnotherJournalIsShownWithoutItsStoredSelection();
    void editorNotices();
    void deletedEditedEntryStaysDeleted();

private:
    void launch();
    TWLibraryManager* hub() const { return m_nib->libraryManager(); }
    TWKOutlineView* outline() const { return hub()->libraryViewManager()->entriesOutlineView(); }
    TWLibraryView* libraryView() const { return hub()->libraryView(); }
    // Gives -1 for a name that is not among the listed rows. Rows under a collapsed parent are not
    // listed, so tests expand the outline first. The first match wins: "Main" can occur under
    // several entries, while "Evening" exists once.
    int rowOf(const QString& name) const { return int(rowNames(outline()).indexOf(name)); }
    // The second line of a journal in the journals list: its years and number of entries.
    QString journalLine(int row) const
    {
        // In this library row 0 is Travel and row 1 is Work. at() needs a row inside the array, so
        // the journals must have been loaded by launch().
        return hub()
            ->journalsDelegate()
            ->journalsArray()
            .at(row)
            .value(QStringLiteral("commentStringValue"))
            .toString();
    }
    void chooseMode(int mode);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    std::unique_ptr<TWMainNib> m_nib;
    // launch() hands the hub the addresses of both recorders. They are members so that they
    // outlive the window, which cleanup() destroys first.
    LibraryTest::RecordingDisplay m_display;
    LibraryTest::RecordingHistory m_history;
};

void TestTWLibraryManager::init()
{
    // The keys are gathered in a list of their own, so removing entries from the store does not
    // disturb the loop. Without this a view mode or outline state from one test would shape the
    // next.
    for (const QString& key : defaults().dictionaryRepresentation().keys())
        defaults().removeObjectForKey(key);
    // A new in-memory store for each test: the password that one test adds is gone in the next.
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    // This flag is static and so outlives a test. Setting it here gives the tests the same start
    // whatever order they run in.
    TWEntriesDelegate::setFirstRestoreDone(true);
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = m_dir->filePath(QStringLiteral("Penloft"));
    // Travel: 2004 March 5 (two sessions) and 9, April 1. Work: 2010 May 5.
    const QString travel = m_root + QStringLiteral("/Travel");
    QVERIFY(!writeEntry(travel, QDate(2004, 3, 5), {QStringLiteral("Main"), QStringLiteral("Evening")})
                 .isEmpty());
    QVERIFY(!writeEntry(travel, QDate(2004, 3, 9)).isEmpty());
    QVERIFY(!writeEntry(travel, QDate(2004, 4, 1)).isEmpty());
    QVERIFY(!writeEntry(m_root + QStringLiteral("/Work"), QDate(2010, 5, 5)).isEmpty());
    // Makes Travel the journal shown after launch(), which the tests rely on when they look for
    // 2004 rows without choosing a journal first.
    defaults().setString(travel, QStringLiteral("Save Directory Last Journal"));
    // A fresh recorder also drops a mayLeave = false and a whileChecking callback from an earlier
    // test. That callback refers to local variables of its test and must not be called after it.
    m_display = LibraryTest::RecordingDisplay();
    m_history.entries.clear();
}

void TestTWLibraryManager::cleanup()
{
    // The window goes first, while the keychain backend, the files and the recorders its objects
    // may use still exist. Releasing the temporary directory last removes the library from disk.
    m_nib.reset();
    PlKeychain::setBackend(nullptr);
    m_dir.reset();
}

void TestTWLibraryManager::launch()
{
    m_nib = TWMainNib::load();
    QVERIFY(m_nib);
    // The recorders are connected before the library gets its root folder, so calls made while the
    // journals load are recorded too. That is why tests clear m_display.calls just before the step
    // they measure.
    hub()->setDisplayTarget(&m_display);
    hub()->setHistoryManager(&m_history);
    m_nib->mainWindow()->resize(900, 700);
    m_nib->mainWindow()->show();
    // Clicks, visibility checks and the geometry compared in the tags test need a window that is
    // really on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_nib->mainWindow()));
    m_nib->journal()->setPathStart(m_root);
}

void TestTWLibraryManager::chooseMode(int mode)
{
    // Clicks the segment itself instead of calling the hub, so the chooser's own selection takes
    // part in the test. The mode number serves as the segment index: list mode is 0 and calendar
    // mode is 1.
    TWKSegmentedControl* chooser = libraryView()->entriesViewChooser();
    LibraryTest::click(chooser, chooser->cellFrame(mode).center().toPoint());
}

void TestTWLibraryManager::journalMenuHoldsTheJournalsListsActions()
{
    launch();
    QMenu* menu = m_nib->mainWindow()->menuBar()->findChild<QMenu*>(QStringLiteral("journalMenu"));
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("Journal"));
    QCOMPARE(menu->actions().size(), 6);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Create New Journal..."));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Rename Selected Journal..."));
    // The phone journals' commands of the description follow.
    QCOMPARE(menu->actions().at(3)->text(), QStringLiteral("Sync With iPhone..."));
    // "Create New Journal..." opens the edit window; renaming needs a selected journal.
    hub()->createNewJournalMenuItem()->trigger();
    QVERIFY(hub()->journalsDelegate()->editWindow()->isVisible());
    QCOMPARE(hub()->journalsDelegate()->editMode(), TWJournalsDelegate::EditMode::Create);
    hub()->journalsDelegate()->cancelEdit();
    // The item's state is brought up to date when the menu is about to show. Emitting the signal
    // by hand does this without opening a menu, and it has to be repeated after deselectAll() for
    // the change to be seen.
    emit menu->aboutToShow();
    QVERIFY(hub()->renameSelectedJournalMenuItem()->isEnabled());
    hub()->journalsDelegate()->journalsTableView()->deselectAll();
    emit menu->aboutToShow();
    QVERIFY(!hub()->renameSelectedJournalMenuItem()->isEnabled());
}

void TestTWLibraryManager::aClickShowsTheEntryOnceAndNothingAfterARefusal()
{
    launch();
    QCOMPARE(m_nib->journal()->pathToJournal(), m_root + QStringLiteral("/Travel"));
    TWKOutlineViewExtensions::expandAllItems(outline());
    m_display.calls.clear();
    clickRow(outline(), rowOf(QStringLiteral("Tuesday 9 March 2004")));
    // The number after the date is the index of the session, counted from 0. Comparing the whole
    // list, not just its last item, makes a second display for the same click fail.
    QCOMPARE(m_display.calls, (QStringList{"check", "display 2004-03-09 0 same"}));
    QCOMPARE(m_history.entries, QStringList{QStringLiteral("2004-03-09")});
    // Several rows: the entries, without history.
    clickRow(outline(), rowOf(QStringLiteral("Thursday 1 April 2004")), 0, Qt::ControlModifier);
    QCOMPARE(m_display.calls.last(), QStringLiteral("multiple 2004-03-09,2004-04-01 changed"));
    QCOMPARE(m_history.entries.size(), 1);

    m_display.calls.clear();
    // From here the editor refuses to let go of what it shows. The click may then cause one
    // question and nothing more, and the two rows chosen before must still be selected, both in
    // the count and in the list of entries.
    m_display.mayLeave = false;
    clickRow(outline(), rowOf(QStringLiteral("Friday 5 March 2004")));
    QCOMPARE(m_display.calls, QStringList{QStringLiteral("check")});
    QCOMPARE(hub()->numberOfSelectedEntries(), 2);
    QCOMPARE(hub()->selectedEntries().size(), 2);
}

void TestTWLibraryManager::journalsRememberTheirSelection()
{
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    clickRow(outline(), rowOf(QStringLiteral("Thursday 1 April 2004")));
    TWKResizingTableView* journals = hub()->journalsDelegate()->journalsTableView();
    m_display.calls.clear();
    LibraryTest::clickTableRow(journals, 1); // Work: nothing stored yet
    QCOMPARE(m_display.calls, (QStringList{"check", "clear"}));
    QCOMPARE(m_nib->journal()->pathToJournal(), m_root + QStringLiteral("/Work"));
    // A journal opened for the first time starts collapsed, so the year is its only row. The
    // autosave name contains the journal's name, which keeps the expanded rows of Travel and Work
    // apart.
    QCOMPARE(rowNames(outline()), QStringList{QStringLiteral("2010")});
    QCOMPARE(outline()->autosaveName(), QStringLiteral("Entries Outline Work"));

    m_display.calls.clear();
    LibraryTest::clickTableRow(journals, 0);
    QCOMPARE(m_display.calls, (QStringList{"check", "display 2004-04-01 0 same"}));
    // Coming back also restores the expanded rows: rowOf() finds the April entry without another
    // expandAllItems().
    QCOMPARE(outline()->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Thursday 1 April 2004"))});
}

void TestTWLibraryManager::renamingTheShownJournalKeepsWhatIsShown()
{
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    // The second session is chosen so that falling back to the entry or to its first session would
    // be noticed after the rename.
    clickRow(outline(), rowOf(QStringLiteral("Evening")));
    m_display.calls.clear();
    TWJournalsDelegate* journals = hub()->journalsDelegate();
    journals->renameSelectedJournal();
    journals->renameTextField()->setText(QStringLiteral("Trips"));
    journals->saveChanges();
    QCOMPARE(m_nib->journal()->pathToJournal(), m_root + QStringLiteral("/Trips"));
    // Renaming changes the path of the shown entry but not its content, so the editor is neither
    // asked nor told to display it again. The nodes must still take the new folder into their
    // paths, as the last comparison checks.
    QVERIFY(m_display.calls.isEmpty());
    QCOMPARE(outline()->autosaveName(), QStringLiteral("Entries Outline Trips"));
    QCOMPARE(outline()->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Evening"))});
    QCOMPARE(hub()->entriesDelegate()->entryNodes().first()->path(),
             m_root + QStringLiteral("/Trips/2004/March/05 Friday.pfentry"));
}

void TestTWLibraryManager::switchingToTheCalendarCarriesTheOneSelectedEntry_data()
{
    // An invalid date stands for no selected day. A session row counts as its entry, so "Evening"
    // leads to 5 March, while two entries have no single day to carry over.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QDate>("day");
    QTest::newRow("one entry") << QStringList{"Tuesday 9 March 2004"} << QDate(2004, 3, 9);
    QTest::newRow("a session") << QStringList{"Evening"} << QDate(2004, 3, 5);
    QTest::newRow("two entries") << QStringList{"Tuesday 9 March 2004", "Thursday 1 April 2004"} << QDate();
}

void TestTWLibraryManager::switchingToTheCalendarCarriesTheOneSelectedEntry()
{
    QFETCH(QStringList, rows);
    QFETCH(QDate, day);
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    QList<int> selected;
    for (const QString& row : rows)
        selected.append(rowOf(row));
    outline()->selectRowIndexes(selected);
    m_display.calls.clear();
    chooseMode(TWLibraryManager::CalendarMode);
    QCOMPARE(libraryView()->libraryViewMode(), 1);
    QCOMPARE(defaults().integerForKey(QStringLiteral("TWLibraryViewMode")), 1);
    auto* calendar = qobject_cast<TWKCalendarContainer*>(libraryView()->currentEntriesView());
    QVERIFY(calendar && calendar->isVisible());
    QCOMPARE(hub()->currentEntriesViewMode(), TWLibraryManager::CalendarMode);
    QCOMPARE(calendar->selectedDate(), day);
    // The switch changes the view and may change the selection too, yet the editor is asked once
    // for the whole step.
    QCOMPARE(m_display.count(QStringLiteral("check")), 1);
    // Two rows: nothing stays selected anywhere.
    QCOMPARE(outline()->selectedRowIndexes().isEmpty(), !day.isValid());
    QVERIFY(!outline()->isVisible());

    // Back to the list: the outline and its rows are as they were.
    chooseMode(TWLibraryManager::ListMode);
    QCOMPARE(libraryView()->currentEntriesView(), static_cast<QWidget*>(outline()));
    QVERIFY(outline()->isVisible());
}

void TestTWLibraryManager::refusedSwitchKeepsModeViewAndChooser()
{
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    outline()->selectRowIndexes({rowOf(QStringLiteral("Tuesday 9 March 2004"))});
    m_display.mayLeave = false;
    m_display.calls.clear();
    for (int mode : {TWLibraryManager::CalendarMode, TWLibraryManager::TagsMode}) {
        chooseMode(mode);
        QCOMPARE(libraryView()->libraryViewMode(), 0);
        QCOMPARE(libraryView()->entriesViewChooser()->selectedSegment(), 0);
        QCOMPARE(libraryView()->currentEntriesView(), static_cast<QWidget*>(outline()));
        // init() removed this key, so it must still be absent: a refused switch may not even write
        // the old mode back.
        QVERIFY(!defaults().objectForKey(QStringLiteral("TWLibraryViewMode")).isValid());
    }
    // One question for each of the two attempts. Putting the chooser back to the list segment must
    // not count as another switch and ask again.
    QCOMPARE(m_display.calls, (QStringList{"check", "check"}));
    QCOMPARE(outline()->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Tuesday 9 March 2004"))});
}

void TestTWLibraryManager::tagsModeShowsTheTitlePageAndShortensItsOutlineOnce()
{
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    outline()->selectRowIndexes({rowOf(QStringLiteral("Tuesday 9 March 2004"))});
    m_display.calls.clear();
    chooseMode(TWLibraryManager::TagsMode);
    QCOMPARE(hub()->currentEntriesViewMode(), TWLibraryManager::TagsMode);
    QVERIFY(outline()->selectedRowIndexes().isEmpty());
    QCOMPARE(m_display.calls.last(), QStringLiteral("clear"));
    // Three are the entries of Travel alone: 5 March, 9 March and 1 April. The two sessions of 5
    // March count as one entry, and Work's entry is not included.
    QCOMPARE(hub()->tagsDelegate()->allEntryNodes().size(), 3);
    QWidget* container = libraryView()->currentEntriesView();
    TWKOutlineView* tags = hub()->libraryViewManager()->tagsOutlineView();
    // The second round returns to a view that already exists. In a container 500 high the outline
    // must be 462 both times; taking off the 38 at every switch would leave 424.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(tags->parentWidget(), container);
        QCOMPARE(tags->geometry().top(), 38);
        QCOMPARE(tags->height(), container->height() - 38);
        chooseMode(TWLibraryManager::ListMode);
        chooseMode(TWLibraryManager::TagsMode);
    }
}

void TestTWLibraryManager::calendarDayChoices()
{
    // Set before launch(), so the window opens in calendar mode and the calendar view exists
    // without a switch.
    defaults().setInteger(1, QStringLiteral("TWLibraryViewMode"));
    launch();
    TWCalendarTarget* target = hub()->calendarTarget();
    QVERIFY(target->calendarView());
    // Index 1 is 9 March, the second entry of Travel.
    const std::shared_ptr<PFEntry> entry = hub()->entriesDelegate()->entriesArray().at(1);
    m_display.calls.clear();
    QVERIFY(hub()->calendarTargetDidSelectEntry(target, entry, QDate(2004, 3, 9)));
    QCOMPARE(m_display.calls, (QStringList{"check", "display 2004-03-09 0 changed"}));
    QCOMPARE(m_history.entries, QStringList{QStringLiteral("2004-03-09")});
    // An empty day offers a new entry for it and is not selected.
    m_display.calls.clear();
    QVERIFY(!hub()->calendarTargetDidSelectEntry(target, nullptr, QDate(2004, 3, 10)));
    QCOMPARE(m_display.calls, (QStringList{"check", "new entry 2004-03-10"}));
    // A day in a locked month.
    QVERIFY(hub()->entriesDelegate()->journalData()->childAtIndex(0)->childAtIndex(0)->lock());
    PlAlertResponder alerts;
    // The answer is queued before the call that raises the alert, so the test does not wait for a
    // user.
    alerts.queueButton(QStringLiteral("OK"));
    QVERIFY(!hub()->calendarTargetDidSelectEntry(target, entry, QDate(2004, 3, 9)));
    QCOMPARE(alerts.last().title, QStringLiteral("Item Locked"));
    QCOMPARE(alerts.last().message,
             QStringLiteral("The year, month or entry you are trying to select is locked. Use "
                            "the list view of the journal library to unlock it."));
    // In calendar mode the selection is the day's entry.
    QCOMPARE(hub()->numberOfSelectedEntries(), 0);
}

void TestTWLibraryManager::refusedDaySelectedByCodeIsPutBack()
{
    defaults().setInteger(1, QStringLiteral("TWLibraryViewMode"));
    launch();
    TWCalendarTarget* target = hub()->calendarTarget();
    TWKCalendarContainer* calendar = target->calendarView();
    // Gives the calendar an accepted day to return to once the later choices are refused.
    QVERIFY(target->selectDate(QDate(2004, 3, 5)));
    m_display.calls.clear();
    // A command selects another day, which the container shows at once; the editor refuses.
    m_display.mayLeave = false;
    QVERIFY(!target->selectDate(QDate(2004, 4, 1)));
    QCOMPARE(calendar->selectedDate(), QDate(2004, 3, 5));
    // Putting 5 March back is a change of the selected day too, but it must not ask the editor
    // again. A second "check" would show that the hub had answered its own correction.
    QCOMPARE(m_display.calls, QStringList{QStringLiteral("check")});
    // So is a click on a day with an entry: asked once, after the calendar moved.
    LibraryTest::clickDay(calendar, QDate(2004, 3, 9));
    QCOMPARE(calendar->selectedDate(), QDate(2004, 3, 5));
    QCOMPARE(m_display.calls, (QStringList{"check", "check"}));
}

void TestTWLibraryManager::lockedItemsUnlockWithThePassword()
{
    // The flag, the stored password and the marker files are all in place before launch(), so the
    // library is already locked when it is first read. The marker file in a month's or journal's
    // folder is the lock on disk, and the test follows its presence to see what is locked.
    defaults().setBool(true, QStringLiteral("Locking Password Set"));
    QCOMPARE(PlKeychain::add(TWKeychainNames::lockingPasswordService(), TWKeychainNames::passwordsAccount(),
                             QStringLiteral("brass key")),
             PlKeychainStatus::Ok);
    QVERIFY(TWJournalMarkers::writeMarker(m_root + QStringLiteral("/Travel/2004/March"),
                                          QStringLiteral(".journal_volatile")));
    QVERIFY(
        TWJournalMarkers::writeMarker(m_root + QStringLiteral("/Work"), QStringLiteral(".journal_volatile")));
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    // Expanding everything passes over the locked month: March is listed without its entries,
    // while April shows its own.
    QCOMPARE(rowNames(outline()), (QStringList{"2004", "March", "April", "Thursday 1 April 2004", "Main"}));

    // A cancelled password leaves the month pending; a click on the locked journal replaces it.
    {
        // This script lives in its own block, so it is gone before unlockLibraryItem() runs and
        // before the second script is made.
        TWPassProtection::Script prompt;
        prompt.queueLeftButton();
        clickRow(outline(), rowOf(QStringLiteral("March")), TWEntriesDelegate::LockedColumn);
        QCOMPARE(prompt.runs(), 1);
        QVERIFY(hub()->hasPendingLockedItem());
        prompt.queueLeftButton();
        LibraryTest::clickTableRow(hub()->journalsDelegate()->journalsTableView(), 1,
                                   TWJournalsDelegate::LockedColumn);
        QCOMPARE(prompt.runs(), 2);
    }
    hub()->unlockLibraryItem(); // as the password window does after the right password
    // Just one locked item can be pending. The later click put Work in March's place, so Work is
    // unlocked and March keeps its marker.
    QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/Work/.journal_volatile")));
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/Travel/2004/March/.journal_volatile")));
    QVERIFY(!hub()->hasPendingLockedItem());

    // The right password unlocks the month and opens it; a wrong one changes nothing.
    TWPassProtection::Script prompt;
    // A wrong password does not end the prompt, so this single click needs a second answer to
    // close it. The right password further down needs none.
    prompt.queuePassword(QStringLiteral("wrong"));
    prompt.queueLeftButton();
    clickRow(outline(), rowOf(QStringLiteral("March")), TWEntriesDelegate::LockedColumn);
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/Travel/2004/March/.journal_volatile")));
    prompt.queuePassword(QStringLiteral("brass key"));
    clickRow(outline(), rowOf(QStringLiteral("March")), TWEntriesDelegate::LockedColumn);
    QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/Travel/2004/March/.journal_volatile")));
    // The entry is listed without a new expandAllItems(), which shows that unlocking also opened
    // the month.
    QVERIFY(rowNames(outline()).contains(QStringLiteral("Friday 5 March 2004")));
}

void TestTWLibraryManager::lockColumnsFollowHideLibraryLocksForOutlinesMadeLater()
{
    defaults().setBool(true, QStringLiteral("Hide Library Locks"));
    defaults().setInteger(1, QStringLiteral("TWLibraryViewMode"));
    launch();
    TWLibraryViewManager* manager = hub()->libraryViewManager();
    QVERIFY(manager->locksColumnsHidden());
    QVERIFY(hub()->journalsDelegate()->journalsTableView()->isColumnHidden(TWJournalsDelegate::LockedColumn));
    // The window started in calendar mode, so the list comes into view only now. Its lock column
    // must take the hidden state from the manager, not from a call made on the outline earlier.
    chooseMode(TWLibraryManager::ListMode);
    QVERIFY(outline()->isColumnHidden(TWEntriesDelegate::LockedColumn));
    manager->showLocksColumns();
    // Qt reports a width of 0 for a hidden column, so these widths also prove that both columns
    // are visible again.
    QCOMPARE(outline()->columnWidth(TWEntriesDelegate::LockedColumn), 20);
    QCOMPARE(hub()->journalsDelegate()->journalsTableView()->columnWidth(TWJournalsDelegate::LockedColumn),
             26);
    // The tags column joins before the lock column, which stays last.
    manager->addTagsColumnToEntriesOutlineView();
    QHeaderView* header = outline()->header();
    // The column constants are logical indexes and do not tell the order on screen, hence
    // visualIndex(). Position 2 leaves the tags column between the names and the locks.
    QCOMPARE(header->visualIndex(TWEntriesDelegate::LockedColumn), 2);
    QCOMPARE(outline()->columnWidth(TWEntriesDelegate::TagsColumn), 40);
    manager->removeTagsColumnFromEntriesOutlineView();
    // Removing hides the column and keeps it in the model, so the logical indexes of the others do
    // not move.
    QVERIFY(outline()->isColumnHidden(TWEntriesDelegate::TagsColumn));
}

void TestTWLibraryManager::selectEntryAtPathAcrossJournals()
{
    launch();
    const QString work = m_root + QStringLiteral("/Work/2010/May/05 Wednesday.pfentry");
    m_display.calls.clear();
    hub()->selectEntryAtPath(work);
    QCOMPARE(m_nib->journal()->pathToJournal(), m_root + QStringLiteral("/Work"));
    // Only the first and last calls are compared here: the question must come before anything
    // changes, and the linked entry must be what is finally shown.
    QCOMPARE(m_display.calls.first(), QStringLiteral("check"));
    QCOMPARE(m_display.calls.last(), QStringLiteral("display 2010-05-05 0 same"));
    // A refusal stops the road at once.
    m_display.mayLeave = false;
    m_display.calls.clear();
    hub()->selectEntryAtPath(m_root + QStringLiteral("/Travel/2004/April/01 Thursday.pfentry"));
    QCOMPARE(m_display.calls, QStringList{QStringLiteral("check")});
    // The question comes before the journal is changed, so after a refusal Work is still the
    // current one.
    QCOMPARE(m_nib->journal()->pathToJournal(), m_root + QStringLiteral("/Work"));
}

// A link into another journal whose stored selection is a month: the linked entry is shown, and
// the month's entries never are (with their "Multiple Entries Selected" alert).
void TestTWLibraryManager::anEntryInAnotherJournalIsShownWithoutItsStoredSelection()
{
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    // Choosing a month selects its entries, 5 and 9 March. Leaving for Work then stores the month
    // as Travel's selection.
    clickRow(outline(), rowOf(QStringLiteral("March")));
    QVERIFY(m_display.count(QStringLiteral("multiple")) > 0);
    LibraryTest::clickTableRow(hub()->journalsDelegate()->journalsTableView(), 1); // Work
    QCOMPARE(m_nib->journal()->pathToJournal(), m_root + QStringLiteral("/Work"));

    m_display.calls.clear();
    QVERIFY(hub()->selectEntryAtPath(m_root + QStringLiteral("/Travel/2004/April/01 Thursday.pfentry")));
    // The complete list is compared, so showing the stored month for even a moment before the
    // linked entry would add a "multiple" call and fail.
    QCOMPARE(m_display.calls, (QStringList{"check", "display 2004-04-01 0 changed"}));
    QCOMPARE(m_nib->journal()->pathToJournal(), m_root + QStringLiteral("/Travel"));

    // An entry that is not there after all: the journal shows what choosing it shows.
    LibraryTest::clickTableRow(hub()->journalsDelegate()->journalsTableView(), 1);
    clickRow(outline(), rowOf(QStringLiteral("2010")));
    LibraryTest::clickTableRow(hub()->journalsDelegate()->journalsTableView(), 0);
    // Following the link left 1 April selected in Travel. March has to be chosen again, and Travel
    // left once more, before the month is the stored selection.
    clickRow(outline(), rowOf(QStringLiteral("March")));
    LibraryTest::clickTableRow(hub()->journalsDelegate()->journalsTableView(), 1);
    m_display.calls.clear();
    // The result is false because no entry has this path, yet the journal has changed by then.
    // Travel therefore falls back to its stored month and shows those two entries exactly once.
    QVERIFY(!hub()->selectEntryAtPath(m_root + QStringLiteral("/Travel/2004/April/02 Friday.pfentry")));
    QCOMPARE(m_nib->journal()->pathToJournal(), m_root + QStringLiteral("/Travel"));
    QCOMPARE(m_display.count(QStringLiteral("multiple 2004-03-05,2004-03-09")), 1);
}

void TestTWLibraryManager::editorNotices()
{
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    // A new entry in list mode is selected, and the journal's line counts it.
    const QString path = writeEntry(m_root + QStringLiteral("/Travel"), QDate(2004, 4, 2));
    hub()->addNewEntry(PFEntry::entryByReferencingFile(path));
    QCOMPARE(m_display.calls.last(), QStringLiteral("display 2004-04-02 0 same"));
    QCOMPARE(journalLine(0), QStringLiteral("2004 \u2022 4 entries"));
    // In calendar mode: added unselected to the outline, selected and shown in the calendar; a
    // new session is shown by the editor.
    chooseMode(TWLibraryManager::CalendarMode);
    m_display.calls.clear();
    const QString later = writeEntry(m_root + QStringLiteral("/Travel"), QDate(2004, 4, 3));
    hub()->addNewEntry(PFEntry::entryByReferencingFile(later));
    // One question and one display: adding the row to the hidden outline must not cause a display
    // of its own.
    QCOMPARE(m_display.calls, (QStringList{"check", "display 2004-04-03 0 changed"}));
    QCOMPARE(hub()->calendarTarget()->calendarView()->selectedDate(), QDate(2004, 4, 3));
    m_display.calls.clear();
    const std::shared_ptr<PFEntry> entry = hub()->entriesDelegate()->entryObjectWithPath(later);
    entry->addSessionWithTitle(QStringLiteral("Night"),
                               QVariant::fromValue(PlAttributedString(QStringLiteral("x"))));
    hub()->didAddSessionToCurrentEntry(entry);
    // The entry already had a session at index 0, so "Night" is index 1. There is no "check",
    // since the editor stays with the same entry.
    QCOMPARE(m_display.calls, (QStringList{"display 2004-04-03 1 same", "new session"}));
}

void TestTWLibraryManager::deletedEditedEntryStaysDeleted()
{
    launch();
    TWKOutlineViewExtensions::expandAllItems(outline());
    clickRow(outline(), rowOf(QStringLiteral("Tuesday 9 March 2004")));
    const QString package = m_root + QStringLiteral("/Travel/2004/March/09 Tuesday.pfentry");
    // The shown entry has an unsaved change; the save check writes it before anything is asked.
    PlAlertResponder alerts;
    QStringList order;
    // Runs inside the editor's check and notes how many alerts have appeared by then. "0 alerts"
    // proves that saving comes before the delete question, and a single item in the list proves
    // that no second save follows, which could write the deleted package again.
    m_display.whileChecking = [&] {
        order.append(QStringLiteral("save, %1 alerts").arg(alerts.count()));
        const std::shared_ptr<PFEntry> shown = PFEntry::entryWithContentsOfFile(package);
        if (shown)
            shown->saveEntryData();
    };
    alerts.queueButton(QStringLiteral("Delete Entry"));
    QTest::keyClick(outline(), Qt::Key_Delete);
    QCOMPARE(order, QStringList{QStringLiteral("save, 0 alerts")});
    QVERIFY(!QFileInfo::exists(package));
    QCOMPARE(m_display.calls.last(), QStringLiteral("clear"));
    // Travel began with three entries, so the journal's line must count two once the package is
    // gone.
    QCOMPARE(journalLine(0), QStringLiteral("2004 \u2022 2 entries"));
}

// The test class carries Q_OBJECT and is defined in a source file, so the moc file is included at
// the end, where the complete class is known. Without it the class's meta-object would be
// undefined when linking.
PENLOFT_TEST_MAIN(TestTWLibraryManager)
#include "tst_twlibrarymanager.moc"
