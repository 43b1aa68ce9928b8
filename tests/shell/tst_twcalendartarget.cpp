/*
 * Checks that the calendar, the editor and the files agree after clicks, keys, menu steps and
 * accessibility actions. Most tests start from makeJournal(), which writes entries, has the
 * library read them, selects the journal and then switches to the calendar. They compare the
 * calendar's selected date with the entry held by the entry manager and the text in the editor, as
 * any of these could move without the others. The helpers above the class turn a date into a month
 * view, a cell or an accessible part. The launch test builds the window itself, because its
 * settings have to be stored before the window is loaded.
 */
#include "EditorTestSupport.h"
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "TWAppDefaultsKeys.h"
#include "TWCalendarTarget.h"
#include "TWDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWKCalendarContainer.h"
#include "TWKGradientButton.h"
#include "TWKSegmentedControl.h"
#include "TWLibraryHistoryManager.h"
#include "TWLibraryViewManager.h"
#include "TWTagManager.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>

using EditorTest::Fixture;

namespace {

// Finds the month view by year and month; the day itself plays no part. The result is null when
// that month is not among the container's views, so it has to be checked before use.
TWKCalendarView* calendarOfMonth(TWKCalendarContainer* container, const QDate& day)
{
    for (TWKCalendarView* calendar : container->calendarViews())
        if (calendar->visibleMonth().year() == day.year() && calendar->visibleMonth().month() == day.month())
            return calendar;
    return nullptr;
}

// The cell of a day in its month's calendar, in the calendar's coordinates.
QRect cellOfDay(TWKCalendarView* calendar, const QDate& day)
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, and the remainder by 7 puts Sunday in
    // column 0. For 9 March 2004 the first is a Monday, so the index is 1 + 9 - 1 = 9: column 2 of
    // row 1, a Tuesday in the second week.
    const int index = QDate(day.year(), day.month(), 1).dayOfWeek() % 7 + day.day() - 1;
    const QRectF body = calendar->gridBodyRect();
    // Column width and row height are kept as fractions until the end, so rounding does not add up
    // across the grid.
    return QRectF(body.x() + (index % 7) * calendar->columnWidth(),
                  body.y() + (index / 7) * calendar->rowHeight(), calendar->columnWidth(),
                  calendar->rowHeight())
        .toRect();
}

// Whether a strongly coloured pixel of about that hue lies in the lowest 8 rows of the cell.
bool cellBottomShowsHue(TWKCalendarView* calendar, const QDate& day, const QColor& colour)
{
    // grab() paints the widget afresh, so the picture shows the present state without waiting for
    // a repaint. Widget coordinates are used as image pixels, which fits a device pixel ratio of
    // 1.
    const QImage image = calendar->grab().toImage();
    const QRect cell = cellOfDay(calendar, day);
    for (int y = cell.bottom() - 8; y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The saturation and value limits leave out greys, pale backgrounds and near-black
            // text. The hue may differ by less than 12: a colour of hue 100 accepts pixels from 89
            // to 111.
            if (pixel.hsvSaturation() > 120 && pixel.value() > 80 &&
                qAbs(pixel.hsvHue() - colour.hsvHue()) < 12)
                return true;
        }
    return false;
}

// The accessible part of a shown day of a calendar.
QAccessibleInterface* accessibleDay(TWKCalendarView* calendar, const QDate& day)
{
    // The interfaces belong to Qt's accessibility layer and are not deleted here.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(calendar);
    // Days are found by their spoken name, built by the calendar's own function, so the test does
    // not depend on its wording. A day the month does not show gives null.
    for (int index = 0; index < node->childCount(); ++index)
        if (node->child(index)->text(QAccessible::Name) == TWKCalendarView::accessibleNameOfDate(day))
            return node->child(index);
    return nullptr;
}

} // namespace

// The library calendar through the real main window, library and editor: a day's entry shown
// once per click or command, the save check before anything leaves the editor, steps in the
// records' order, deleting a day, the marks, and each journal's day kept across launches.
class TestTWCalendarTarget : public QObject
{
    Q_OBJECT

private slots:
    void restoreAtLaunch_data();
    void restoreAtLaunch();
    void clickShowsTheDayOnceAndAnEmptyDayStaysUnselected();
    void refusedSaveKeepsDayAndText();
    void lockedDayIsRefusedAndStepsOntoItBeep();
    void newEntryIsSelectedOnlyWhileTheCalendarShows();
    void anEntryWrittenInPlaceOfItsDaysEntryStandsAlone();
    void stepsFollowTheRecordsOrder();
    void deleteAsksAfterTheSaveCheck();
    void marksShowTagColoursOnlyWithShowEntryTags();
    void aScreenReaderHearsWhichDaysHaveEntriesAndPressesOneToShowIt();
    void tabReachesTheMonthsFromTheTopAndShowsEach();

private:
    // Three days: 5 and 9 March 2004 and 1 April 2004; the calendar on screen.
    void makeJournal(Fixture& f);
    // Changes the view by clicking the switch, with the mode's number serving as the index of the
    // segment.
    void chooseMode(Fixture& f, int mode);
    static TWCalendarTarget* target(Fixture& f) { return f.library()->calendarTarget(); }
    TWKCalendarContainer* calendar(Fixture& f) const
    {
        return f.library()->libraryViewManager()->entriesCalendarView();
    }
    QString shownDay(Fixture& f) const
    {
        // Asks the entry manager and not the calendar, so it is a second witness beside
        // selectedDate(). With no entry shown it gives "none".
        const std::shared_ptr<PFEntry> entry = f.manager()->currentEntry();
        return entry ? entry->entryDate().toString(Qt::ISODate) : QStringLiteral("none");
    }

    // Qt Test runs all functions on one object, so this list outlives a test and is filled again
    // by those that need it. After makeJournal() index 0 is 5 March, 1 is 9 March and 2 is 1
    // April.
    QList<std::shared_ptr<PFEntry>> m_entries;
};

void TestTWCalendarTarget::makeJournal(Fixture& f)
{
    EditorTest::defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    m_entries = {f.makeEntry(QDate(2004, 3, 5), {"fifth"}), f.makeEntry(QDate(2004, 3, 9), {"ninth"}),
                 f.makeEntry(QDate(2004, 4, 1), {"april"})};
    // The entries were written straight to disk, so the library has to read the root again before
    // the journal is selected.
    f.library()->reloadLibraryFromRootPath(f.root());
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));
    // Comes after the journal is selected, so that the calendar has records to show when it
    // appears.
    chooseMode(f, TWLibraryManager::CalendarMode);
    QVERIFY(calendar(f)->isVisible());
    QCOMPARE(target(f)->entriesArray().size(), 3);
}

void TestTWCalendarTarget::chooseMode(Fixture& f, int mode)
{
    TWKSegmentedControl* chooser = f.library()->libraryView()->entriesViewChooser();
    // The click goes to the middle of the segment and takes the same way as a user's; the next
    // line makes sure that it changed the mode.
    LibraryTest::click(chooser, chooser->cellFrame(mode).center().toPoint());
    QCOMPARE(int(f.library()->currentEntriesViewMode()), mode);
}

void TestTWCalendarTarget::restoreAtLaunch_data()
{
    QTest::addColumn<bool>("firstRestore");
    QTest::addColumn<bool>("showLastEntryAtLaunch");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDate>("selected");

    // The setting for showing the last entry counts only at the first restore of a run: with it
    // off, the launch row selects nothing, while the later switch still selects the ninth.
    const QDate ninth(2004, 3, 9);
    QTest::newRow("launch, key off") << true << false << QVariant("2004-03-09") << QDate();
    QTest::newRow("launch, key on") << true << true << QVariant("2004-03-09") << ninth;
    QTest::newRow("later switch, key off") << false << false << QVariant("2004-03-09") << ninth;
    // This row and those below have the setting on and the first restore done, so the stored value
    // alone decides. Here it is a proper date on which no entry exists.
    QTest::newRow("day deleted since") << false << true << QVariant("2004-03-10") << QDate();
    QTest::newRow("garbage") << false << true << QVariant("yesterday") << QDate();
    // A number is refused even though its digits read like a date; the value has to be a text.
    QTest::newRow("not a text") << false << true << QVariant(20040309) << QDate();
    // A text that begins with a valid date is not cut down to it: the whole text has to be the
    // date.
    QTest::newRow("with a time and zone")
        << false << true << QVariant("2004-03-09 12:00:00 +0100") << QDate();
}

// Does without the fixture, since the entries, the settings and the restore flag must all be in
// place when the main window is loaded.
void TestTWCalendarTarget::restoreAtLaunch()
{
    QFETCH(bool, firstRestore);
    QFETCH(bool, showLastEntryAtLaunch);
    QFETCH(QVariant, stored);
    QFETCH(QDate, selected);
    // The journal and its stored day, written before the program starts in calendar mode.
    QTemporaryDir home;
    const QString root = home.filePath(QStringLiteral("Penloft"));
    const QString journal = root + QStringLiteral("/Travel");
    for (const QDate& day : {QDate(2004, 3, 5), QDate(2004, 3, 9)})
        QVERIFY(!LibraryTest::writeEntry(journal, day).isEmpty());
    PlUserDefaults& defaults = EditorTest::defaults();
    // Clears what earlier rows or tests stored. keys() returns a list of its own, so removing keys
    // inside the loop does not disturb it.
    for (const QString& key : defaults.dictionaryRepresentation().keys())
        defaults.removeObjectForKey(key);
    defaults.setString(journal, QStringLiteral("Save Directory Last Journal"));
    defaults.setInteger(TWLibraryManager::CalendarMode, TWAppDefaultsKeys::libraryViewMode);
    defaults.setBool(showLastEntryAtLaunch, TWAppDefaultsKeys::showLastEntryAtLaunch);
    // The selections are a map from the journal's folder name to its day, so "Travel" has to match
    // the last part of the journal path above.
    defaults.setObject(QVariantMap{{QStringLiteral("Travel"), stored}},
                       TWAppDefaultsKeys::calendarSelections);
    // The flag is static and lasts across the rows, so each row sets it. It records the opposite
    // of the column: a first restore is one that has not been done yet.
    TWEntriesDelegate::setFirstRestoreDone(!firstRestore);
    // An in-memory keychain takes the place of the system's for this row. It is set before
    // loading, and taken away after the window is gone.
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    std::unique_ptr<TWMainNib> nib = TWMainNib::load();
    QVERIFY(nib);
    // As at launch: the journal is chosen before the window shows.
    nib->journal()->setPathStart(root);
    nib->mainWindow()->resize(900, 700);
    nib->mainWindow()->show();
    TWCalendarTarget* target = nib->libraryManager()->calendarTarget();
    QVERIFY(target->calendarView() && target->calendarView()->isVisible());
    // For the rows that select nothing, the expected value is a null QDate, which equals the
    // calendar's empty selection.
    QCOMPARE(target->calendarView()->selectedDate(), selected);
    const std::shared_ptr<PFEntry> entry = nib->entryManager()->currentEntry();
    // The editor has to agree with the calendar: the entry of the selected day, or none at all.
    QCOMPARE(entry ? entry->entryDateAsRawCalendarDate() : QDate(), selected);
    // The first restore counts as done even when it selected nothing, so the flag is checked in
    // all rows.
    QVERIFY(TWEntriesDelegate::firstRestoreDone());
    // The window is destroyed before the keychain it was loaded with is replaced.
    nib.reset();
    PlKeychain::setBackend(nullptr);
}

void TestTWCalendarTarget::clickShowsTheDayOnceAndAnEmptyDayStaysUnselected()
{
    Fixture f;
    makeJournal(f);
    calendar(f)->selectDate(QDate(2004, 4, 1)); // March and April in view
    // Puts the April entry in the editor, so that the click on the ninth is a real change of
    // entry.
    QVERIFY(f.library()->selectEntryAtPath(m_entries.at(2)->packagePath()));
    // Emptied after the preparation, so the history afterwards holds just what the click added.
    // Showing the day twice would give a second item.
    f.nib()->historyManager()->clearRecentEntries();
    LibraryTest::clickDay(calendar(f), QDate(2004, 3, 9));
    QCOMPARE(calendar(f)->selectedDate(), QDate(2004, 3, 9));
    QCOMPARE(shownDay(f), QStringLiteral("2004-03-09"));
    QCOMPARE(f.shownText(0), QStringLiteral("ninth"));
    // Shown once: the history has it once.
    QCOMPARE(f.nib()->historyManager()->historyItems().size(), 1);
    QCOMPARE(f.library()->selectedEntries().size(), 1);

    // An empty day offers a new entry and is not selected.
    LibraryTest::clickDay(calendar(f), QDate(2004, 3, 10));
    QCOMPARE(calendar(f)->selectedDate(), QDate(2004, 3, 9));
    QCOMPARE(shownDay(f), QStringLiteral("2004-03-09"));
}

void TestTWCalendarTarget::refusedSaveKeepsDayAndText()
{
    Fixture f;
    makeJournal(f);
    // selectDate() on the target reports whether the day could be shown, so a failed preparation
    // stops the test here.
    QVERIFY(target(f)->selectDate(QDate(2004, 3, 9)));
    f.type(0, QStringLiteral(" typed"));
    // Blocked after typing, so the entry is open with unsaved text and the next attempt to save it
    // fails.
    EditorTest::blockSessionFile(m_entries.at(1)->packagePath());
    PlAlertResponder alerts;
    // Two attempts to leave follow, a click and a step, and each needs two answers: "Save" to the
    // question, then "OK" to the report of the failure.
    for (int i = 0; i < 2; ++i) {
        alerts.queueButton(QStringLiteral("Save"));
        alerts.queueButton(QStringLiteral("OK"));
    }
    LibraryTest::clickDay(calendar(f), QDate(2004, 3, 5));
    QCOMPARE(calendar(f)->selectedDate(), QDate(2004, 3, 9));
    // A step from the menu: stopped by the same question, without a beep or a move.
    int beeps = 0;
    // The beep function is shared by the whole program, and this one refers to a local counter.
    // The previous one is put back before the counter goes out of scope.
    const auto previous = TWKOutlineView::setBeepFunction([&beeps] { ++beeps; });
    f.library()->navigateUpOrDownEntries(2);
    TWKOutlineView::setBeepFunction(previous);
    // A beep means that there is nowhere to go. Here the step was stopped by the save question,
    // which is a different outcome.
    QCOMPARE(beeps, 0);
    QCOMPARE(EditorTest::alertTitles(alerts),
             (QStringList{EditorTest::kQuestion, EditorTest::kCouldNotSave, EditorTest::kQuestion,
                          EditorTest::kCouldNotSave}));
    QCOMPARE(calendar(f)->selectedDate(), QDate(2004, 3, 9));
    QCOMPARE(shownDay(f), QStringLiteral("2004-03-09"));
    // The typed text is still in the editor and still marked as unsaved, so nothing was lost by
    // the two refusals.
    QCOMPARE(f.shownText(0), QStringLiteral("ninth typed"));
    QVERIFY(f.marked());
}

void TestTWCalendarTarget::lockedDayIsRefusedAndStepsOntoItBeep()
{
    Fixture f;
    makeJournal(f);
    QVERIFY(target(f)->selectDate(QDate(2004, 3, 5)));
    // The ninth is locked.
    const TWJournalNode::Ptr ninth =
        f.library()->entriesDelegate()->journalData()->childWithEntryDate(QDate(2004, 3, 9));
    // The lock is set on the node in the library's own tree, which is the one the calendar's day
    // leads to.
    QVERIFY(ninth && ninth->lock());
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    LibraryTest::clickDay(calendar(f), QDate(2004, 3, 9));
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Item Locked")});
    QCOMPARE(calendar(f)->selectedDate(), QDate(2004, 3, 5));
    QCOMPARE(shownDay(f), QStringLiteral("2004-03-05"));

    int beeps = 0;
    const auto previous = TWKOutlineView::setBeepFunction([&beeps] { ++beeps; });
    alerts.queueButton(QStringLiteral("OK"));
    // The locked entry is not skipped: the step raises the alert, beeps once and leaves the fifth
    // selected.
    target(f)->selectNextEntry(); // onto the locked ninth
    QCOMPARE(beeps, 1);
    QCOMPARE(calendar(f)->selectedDate(), QDate(2004, 3, 5));
    // Beyond the first record there is no entry to ask about, so this step beeps without an alert
    // and needs no queued answer.
    target(f)->selectPreviousEntry(); // before the first record
    QCOMPARE(beeps, 2);
    // Moves past the locked day by choosing a date directly, so the ninth can be approached from
    // the other side.
    QVERIFY(target(f)->selectDate(QDate(2004, 4, 1)));
    alerts.queueButton(QStringLiteral("OK"));
    target(f)->selectPreviousEntry(); // back onto the ninth
    TWKOutlineView::setBeepFunction(previous);
    QCOMPARE(beeps, 3);
    // Three alerts for the click and the two steps onto the ninth. The beeps are also three but
    // come from other moves: the two steps onto it and the one before the first record.
    QCOMPARE(alerts.count(), 3);
    QCOMPARE(shownDay(f), QStringLiteral("2004-04-01"));
}

void TestTWCalendarTarget::newEntryIsSelectedOnlyWhileTheCalendarShows()
{
    Fixture f;
    makeJournal(f);
    QVERIFY(target(f)->selectDate(QDate(2004, 3, 5)));
    // In calendar mode the added entry becomes the selected day and is shown in the editor without
    // a click.
    f.library()->addNewEntry(f.makeEntry(QDate(2004, 3, 20), {"added"}));
    QCOMPARE(calendar(f)->selectedDate(), QDate(2004, 3, 20));
    QCOMPARE(f.shownText(0), QStringLiteral("added"));

    // In list mode the calendar only records it.
    chooseMode(f, TWLibraryManager::ListMode);
    // Remembered after the switch to the list, so a change made by the switch itself is not blamed
    // on the added entry.
    const QDate before = calendar(f)->selectedDate();
    f.library()->addNewEntry(f.makeEntry(QDate(2004, 3, 21), {"listed"}));
    // The three days of the journal and the two added ones.
    QCOMPARE(target(f)->entriesArray().size(), 5);
    const QList<TWCalendarTarget::DayRecord> records = target(f)->entriesArray();
    QVERIFY(std::any_of(records.cbegin(), records.cend(), [](const TWCalendarTarget::DayRecord& record) {
        return record.date == QDate(2004, 3, 21);
    }));
    QCOMPARE(calendar(f)->selectedDate(), before);
}

void TestTWCalendarTarget::anEntryWrittenInPlaceOfItsDaysEntryStandsAlone()
{
    Fixture f;
    makeJournal(f);
    // The new-entry sheet's Replace: the fifth's package goes and a new entry takes its day.
    QVERIFY(QDir(m_entries.at(0)->packagePath()).removeRecursively());
    f.library()->addNewEntry(f.makeEntry(QDate(2004, 3, 5), {"replaced"}));
    // Reads the records anew at each call. The old record has to be replaced: one more beside it
    // would give a count of 2.
    const auto fifths = [&f] {
        const QList<TWCalendarTarget::DayRecord> records = target(f)->entriesArray();
        return std::count_if(records.cbegin(), records.cend(), [](const TWCalendarTarget::DayRecord& record) {
            return record.date == QDate(2004, 3, 5);
        });
    };
    QCOMPARE(fifths(), 1);
    // Going to another day and back makes the fifth load through its record, so the text cannot
    // simply be left over from adding the entry.
    QVERIFY(target(f)->selectDate(QDate(2004, 3, 9)));
    QVERIFY(target(f)->selectDate(QDate(2004, 3, 5)));
    QCOMPARE(f.shownText(0), QStringLiteral("replaced"));
}

void TestTWCalendarTarget::stepsFollowTheRecordsOrder()
{
    Fixture f;
    makeJournal(f);
    // An entry earlier than all the others takes its place in the records at once, as a
    // journal read again has it.
    f.library()->addNewEntry(f.makeEntry(QDate(2003, 12, 24), {"earlier"}));
    // The records are kept by date and not by the order of adding, so the newest arrival comes
    // first here.
    QCOMPARE(target(f)->entriesArray().first().date, QDate(2003, 12, 24));
    QVERIFY(target(f)->selectDate(QDate(2004, 3, 5)));
    // The step goes to the neighbouring record, across months and the turn of the year, not to the
    // neighbouring day.
    target(f)->selectPreviousEntry();
    QCOMPARE(calendar(f)->selectedDate(), QDate(2003, 12, 24));
    QCOMPARE(f.shownText(0), QStringLiteral("earlier"));
    int beeps = 0;
    const auto previous = TWKOutlineView::setBeepFunction([&beeps] { ++beeps; });
    // Already at the first record, so the step beeps and does not wrap round to the last one.
    target(f)->selectPreviousEntry();
    TWKOutlineView::setBeepFunction(previous);
    QCOMPARE(beeps, 1);
    // Reading the journal again from disk must give the same order as adding the entry did.
    f.library()->reloadLibraryFromRootPath(f.root());
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));
    QCOMPARE(target(f)->entriesArray().first().date, QDate(2003, 12, 24));
}

void TestTWCalendarTarget::deleteAsksAfterTheSaveCheck()
{
    Fixture f;
    makeJournal(f);
    QVERIFY(target(f)->selectDate(QDate(2004, 3, 9)));
    TWKCalendarView* march = calendarOfMonth(calendar(f), QDate(2004, 3, 9));
    QVERIFY(march);
    const QString package = m_entries.at(1)->packagePath();

    // A failed save first: nothing is asked about deleting.
    f.type(0, QStringLiteral(" unsaved"));
    EditorTest::blockSessionFile(package);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("OK"));
    // The key goes to the month view itself. The failed save ends the command, so two answers are
    // enough.
    QTest::keyClick(march, Qt::Key_Delete);
    QCOMPARE(EditorTest::alertTitles(alerts),
             (QStringList{EditorTest::kQuestion, EditorTest::kCouldNotSave}));
    QVERIFY(QFileInfo::exists(package));
    // The month's own selection is checked, since the key press was handled there.
    QCOMPARE(march->selectedDay(), QDate(2004, 3, 9));

    // Cancel keeps the entry and the day.
    alerts.queueButton(QStringLiteral("Don't Save"));
    alerts.queueButton(QStringLiteral("Cancel"));
    QTest::keyClick(march, Qt::Key_Delete);
    QCOMPARE(alerts.last().title, QStringLiteral("Delete Selected Entry?"));
    QVERIFY(QFileInfo::exists(package));
    QCOMPARE(march->selectedDay(), QDate(2004, 3, 9));

    // Delete removes it, shows the title page and leaves the day unmarked.
    alerts.queueButton(QStringLiteral("Delete"));
    QTest::keyClick(march, Qt::Key_Delete);
    QVERIFY(!QFileInfo::exists(package));
    QCOMPARE(shownDay(f), QStringLiteral("none"));
    // The day has lost its record, and with it the ground for a mark in the calendar.
    QVERIFY(!target(f)->recordOfDay(QDate(2004, 3, 9)));
    QCOMPARE(f.library()->entriesDelegate()->entriesArray().size(), 2);
}

void TestTWCalendarTarget::marksShowTagColoursOnlyWithShowEntryTags()
{
    Fixture f;
    EditorTest::defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    m_entries = {f.makeEntry(QDate(2004, 3, 9), {"tagged"}), f.makeEntry(QDate(2004, 3, 16), {"plain"})};
    // The tags are stored before the library reads the journal, so they are part of what it loads.
    // This is why makeJournal() is not used here.
    QVERIFY(m_entries.first()->addEntryTags({1001, 1002, 1003}));
    f.library()->reloadLibraryFromRootPath(f.root());
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));
    chooseMode(f, TWLibraryManager::CalendarMode);
    // The sixteenth is selected and not the ninth, which keeps the colour of the selection out of
    // the cell whose hues are examined.
    calendar(f)->selectDate(QDate(2004, 3, 16));
    TWKCalendarView* march = calendarOfMonth(calendar(f), QDate(2004, 3, 9));
    QVERIFY(march);
    TWTagManager* store = TWTagManager::sharedManager();
    const QList<QColor> colours{store->colorForTagWithID(1001), store->colorForTagWithID(1002),
                                store->colorForTagWithID(1003)};

    QImage strip;
    // The return value says whether the day gets a mark, and the image comes back through the last
    // argument. The sixteenth has an entry; the seventeenth has none.
    QVERIFY(target(f)->calendarViewShouldMarkDate(march, QDate(2004, 3, 16), QRectF(0, 0, 28, 20), strip));
    QVERIFY(!target(f)->calendarViewShouldMarkDate(march, QDate(2004, 3, 17), QRectF(0, 0, 28, 20), strip));
    // The ninth has three tags, but none of their colours may show while the setting is off.
    for (const QColor& colour : colours)
        QVERIFY(!cellBottomShowsHue(march, QDate(2004, 3, 9), colour));

    // This call flips the setting, so the next line makes sure that it is now on. The calendar has
    // to paint the colours without being reloaded.
    f.library()->showHideTags();
    QVERIFY(EditorTest::defaults().boolForKey(TWAppDefaultsKeys::showEntryTags));
    for (const QColor& colour : colours)
        QVERIFY2(cellBottomShowsHue(march, QDate(2004, 3, 9), colour), qPrintable(colour.name()));
    QVERIFY(!cellBottomShowsHue(march, QDate(2004, 3, 16), colours.at(2))); // untagged: the mark only
    QVERIFY(target(f)->calendarViewShouldMarkDate(march, QDate(2004, 3, 9), QRectF(0, 0, 28, 20), strip));
    // With tags shown, the image for a tagged day has the fixed height of the strip, whatever the
    // height of the rectangle passed in.
    QCOMPARE(strip.height(), TWCalendarTarget::tagStripHeight);
}

void TestTWCalendarTarget::aScreenReaderHearsWhichDaysHaveEntriesAndPressesOneToShowIt()
{
    Fixture f;
    EditorTest::defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    m_entries = {f.makeEntry(QDate(2004, 3, 5), {"fifth"}), f.makeEntry(QDate(2004, 3, 9), {"ninth"})};
    // Tagged before the library reads the journal, as the spoken description is built from what
    // was loaded.
    QVERIFY(m_entries.at(1)->addEntryTags({1001, 1002}));
    f.library()->reloadLibraryFromRootPath(f.root());
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));

    // The image-only switch says what each segment shows, and its press changes the view.
    QAccessibleInterface* chooser =
        QAccessible::queryAccessibleInterface(f.library()->libraryView()->entriesViewChooser());
    QStringList segmentNames;
    for (int index = 0; index < chooser->childCount(); ++index)
        segmentNames.append(chooser->child(index)->text(QAccessible::Name));
    QCOMPARE(segmentNames,
             (QStringList{QStringLiteral("List"), QStringLiteral("Calendar"), QStringLiteral("Tags")}));
    // The mode's number is also the index of the segment among the accessible children, as it is
    // for the click in chooseMode().
    chooser->child(TWLibraryManager::CalendarMode)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(int(f.library()->currentEntriesViewMode()), int(TWLibraryManager::CalendarMode));
    QVERIFY(calendar(f)->isVisible());
    const QStringList stepNames = {
        QAccessible::queryAccessibleInterface(calendar(f)->upButton())->text(QAccessible::Name),
        QAccessible::queryAccessibleInterface(calendar(f)->thisMonthButton())->text(QAccessible::Name),
        QAccessible::queryAccessibleInterface(calendar(f)->downButton())->text(QAccessible::Name)};
    QCOMPARE(stepNames, (QStringList{QStringLiteral("back one month"), QStringLiteral("this month"),
                                     QStringLiteral("forward one month")}));

    calendar(f)->selectDate(QDate(2004, 3, 5));
    TWKCalendarView* march = calendarOfMonth(calendar(f), QDate(2004, 3, 1));
    QVERIFY(march);
    TWTagManager* store = TWTagManager::sharedManager();
    const QStringList tagNames = {store->nameForTagWithID(1001), store->nameForTagWithID(1002)};
    // Both tags need a name in the store. With an empty one the expected description below would
    // prove nothing about the names.
    QVERIFY(!tagNames.contains(QString()));
    QAccessibleInterface* ninth = accessibleDay(march, QDate(2004, 3, 9));
    QVERIFY(ninth);
    // The tags follow in the order they were added, separated by commas. A day with an entry but
    // no tags says just "has entry", and a day without an entry says nothing.
    QCOMPARE(ninth->text(QAccessible::Description),
             QStringLiteral("has entry, tags: ") + tagNames.join(QStringLiteral(", ")));
    QCOMPARE(accessibleDay(march, QDate(2004, 3, 5))->text(QAccessible::Description),
             QStringLiteral("has entry"));
    QVERIFY(accessibleDay(march, QDate(2004, 3, 10))->text(QAccessible::Description).isEmpty());
    // The selection made through the container has to reach the accessible state, not just the
    // painted cell.
    QVERIFY(accessibleDay(march, QDate(2004, 3, 5))->state().selected);

    // Pressed through its action, the day's entry is shown, as after a click.
    ninth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(calendar(f)->selectedDate(), QDate(2004, 3, 9));
    QCOMPARE(shownDay(f), QStringLiteral("2004-03-09"));
    QCOMPARE(f.shownText(0), QStringLiteral("ninth"));
    // The interface was fetched before the press and reports the new selection, so its state is
    // read live and not kept from when it was made.
    QVERIFY(ninth->state().selected);
}

// With the calendar scrolled to its last month (the first partly hidden above), Tab from the
// journals list reaches the months from the first one down, each scrolled into view as it takes
// the focus.
void TestTWCalendarTarget::tabReachesTheMonthsFromTheTopAndShowsEach()
{
    Fixture f;
    makeJournal(f);
    f.window()->activateWindow();
    // Keyboard focus moves reliably only in an active window, so the test waits for it before it
    // sends keys.
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    QScrollArea* area = calendar(f)->scrollView();
    QList<TWKCalendarView*> months = calendar(f)->calendarViews();
    QVERIFY(months.size() > 1);
    // Sorted by position, so the expected order is the one on screen, whatever order the container
    // keeps its views in.
    std::sort(months.begin(), months.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // Makes sure that the first month is not wholly visible at the start; without that, the check
    // for scrolling into view would pass by itself.
    QVERIFY(months.first()->visibleRegion().boundingRect() != months.first()->rect());

    f.library()->libraryViewManager()->journalsView()->setFocus(Qt::TabFocusReason);
    QList<TWKCalendarView*> reached;
    // The limit of 40 presses ends the loop if the focus goes round without reaching all the
    // months. Other widgets may take the focus in between and are passed over.
    for (int presses = 0; presses < 40 && reached.size() < months.size(); ++presses) {
        // The key is sent to whichever widget has the focus now, as the window system would do.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (auto* month = qobject_cast<TWKCalendarView*>(QApplication::focusWidget())) {
            // Checked at the moment the month takes the focus, before the next Tab can scroll it
            // away.
            QCOMPARE(month->visibleRegion().boundingRect(), month->rect());
            reached.append(month);
        }
    }
    // Comparing the lists checks order and completeness at once: a month skipped, reached twice or
    // out of turn makes them differ.
    QCOMPARE(reached, months);
}

PENLOFT_TEST_MAIN(TestTWCalendarTarget)
#include "tst_twcalendartarget.moc"
