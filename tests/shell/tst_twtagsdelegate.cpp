/*
 * Drives the tags view of a real main window by mouse clicks and checks both what is listed and
 * what is stored. Most tests build a four-day journal with makeJournal, switch to the tags view
 * with showTagsView, and then click tag buttons or outline rows. A click on a tag runs through the
 * delegate's filter lists, the user defaults and the outline to the editor, and the tests compare
 * these ends with each other. The shared defaults and the m_entries map are set anew by
 * makeJournal, so it has to run before anything that looks up a day by its letter.
 */
#include "EditorTestSupport.h"
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "TWAppDefaultsKeys.h"
#include "TWKSegmentedControl.h"
#include "TWLibraryViewManager.h"
#include "TWTagButton.h"
#include "TWTagContainerView.h"
#include "TWTagManager.h"
#include "TWTagsDelegate.h"

#include <QItemSelectionModel>

using EditorTest::Fixture;
using LibraryTest::clickRow;
using LibraryTest::rowNames;

namespace {

// The starter tags of a new journals folder.
constexpr qint64 kRed = 1001;
constexpr qint64 kYellow = 1002;
constexpr qint64 kGreen = 1003;

// Turns a value stored in the defaults into a list that QCOMPARE can hold against the delegate's
// lists. A missing key is an invalid QVariant, whose toList() is empty, so it compares equal to a
// stored empty list.
QList<qint64> ids(const QVariant& list)
{
    QList<qint64> out;
    for (const QVariant& value : list.toList())
        out.append(value.toLongLong());
    return out;
}

// Sends a real press and release to the middle of the button, in the button's own coordinates, so
// the click takes the same way as a user's.
void click(TWTagButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

} // namespace

// The tags view through the real main window, library and editor: the filter and its strip, the
// rows it lists, the selection across a refilter, and the save check before anything leaves the
// editor.
class TestTWTagsDelegate : public QObject
{
    Q_OBJECT

private slots:
    void filterRule_data();
    void filterRule();
    void stripClicksMoveTheTagThroughTheListsAndTheDefaults();
    void refilterKeepsSelectedRowsAndReportsADroppedOne();
    void refusedSaveKeepsRowsFilterAndStrip();
    void clickOnAnotherRowAsksFirst();
    void entriesTreeStillChangesAfterTheTagsViewListedItsNodes();
    void emptiesWithTheEntriesPane();
    void rowsAreReadOnlyAndEachEntryCountsOnce();
    void changedTagsPruneTheListsAndTheStrip();
    void storedFilterLosesDeletedTagsAtStart();

private:
    // A journal of four days: A (red, two sessions), B (red and yellow), C (green), D (untagged).
    void makeJournal(Fixture& f);
    void showTagsView(Fixture& f);
    TWTagsDelegate* tags(Fixture& f) const { return f.library()->tagsDelegate(); }
    TWKOutlineView* outline(Fixture& f) const { return f.library()->libraryViewManager()->tagsOutlineView(); }
    TWTagButton* button(Fixture& f, qint64 tagID) const;
    QStringList listedDays(Fixture& f) const;

    // Maps the day letters "A" to "D" to the saved entries of the running test. Tests compare
    // package paths, not pointers, because the library reads the folder itself and may hold other
    // entry objects for the same days.
    QMap<QString, std::shared_ptr<PFEntry>> m_entries;
};

// Sets the defaults, writes the entries with their tags, and lets the library load them, in this
// order. The tags must be on the entries before the reload, or the tags view would find nothing to
// filter.
void TestTWTagsDelegate::makeJournal(Fixture& f)
{
    m_entries.clear();
    EditorTest::defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    // One test selects three rows at once, and the warning would bring up an alert that no test
    // has queued an answer for.
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    const struct
    {
        const char* name;
        QDate day;
        QList<qint64> tags;
        int sessions;
    } days[] = {{"A", {2012, 1, 3}, {kRed}, 2},
                {"B", {2012, 1, 5}, {kRed, kYellow}, 1},
                {"C", {2012, 2, 1}, {kGreen}, 1},
                {"D", {2012, 2, 9}, {}, 1}};
    for (const auto& day : days) {
        QStringList texts;
        // Each text becomes one session: A gets "A text 0" and "A text 1", B gets "B text 0". The
        // tests later look for these texts in the editor.
        for (int i = 0; i < day.sessions; ++i)
            texts.append(QStringLiteral("%1 text %2").arg(QLatin1String(day.name)).arg(i));
        std::shared_ptr<PFEntry> entry = f.makeEntry(day.day, texts);
        QVERIFY(entry->addEntryTags(day.tags));
        m_entries.insert(QLatin1String(day.name), entry);
    }
    // The library reads the journals folder afresh, with its tags.
    f.library()->reloadLibraryFromRootPath(f.root());
    // The entries pane is filled from the selected journal, so the four days are there to count
    // only after this selection.
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));
    QCOMPARE(f.library()->entriesDelegate()->entriesArray().size(), 4);
}

// Switches views by clicking the Tags segment of the chooser instead of setting the mode, so the
// mode and the visible outline are both results of the click.
void TestTWTagsDelegate::showTagsView(Fixture& f)
{
    TWKSegmentedControl* chooser = f.library()->libraryView()->entriesViewChooser();
    LibraryTest::click(chooser, chooser->cellFrame(TWLibraryManager::TagsMode).center().toPoint());
    QCOMPARE(f.library()->currentEntriesViewMode(), TWLibraryManager::TagsMode);
    QVERIFY(outline(f)->isVisible());
}

// Finds a tag's button by ID, or gives nullptr if the strip has none. Tests look it up for each
// click instead of keeping a pointer or a position, because a change of tags can give a position
// to another tag.
TWTagButton* TestTWTagsDelegate::button(Fixture& f, qint64 tagID) const
{
    for (TWTagButton* candidate : tags(f)->tagContainerView()->buttons())
        if (candidate->tag() == tagID)
            return candidate;
    return nullptr;
}

// The listed days as year, month and day stamps in display order, so 3 January 2012 is "20120103".
// Comparing the whole list checks the order along with the content.
QStringList TestTWTagsDelegate::listedDays(Fixture& f) const
{
    QStringList days;
    for (const TWJournalNode::Ptr& node : tags(f)->displayedEntryNodes())
        days.append(node->dateStamp());
    return days;
}

void TestTWTagsDelegate::filterRule_data()
{
    QTest::addColumn<QList<qint64>>("entry");
    QTest::addColumn<QList<qint64>>("in");
    QTest::addColumn<QList<qint64>>("out");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("listed");

    const QList<qint64> none;
    // An entry without any out tag is still not listed while the in-list is empty. In AND mode
    // this matters most: a plain "has all of the in tags" would be true for an empty list.
    QTest::newRow("empty in-list, OR") << QList<qint64>{1} << none << QList<qint64>{2} << 0 << false;
    QTest::newRow("empty in-list, AND") << QList<qint64>{1} << none << QList<qint64>{2} << 1 << false;
    QTest::newRow("AND lacks one") << QList<qint64>{1} << QList<qint64>{1, 2} << none << 1 << false;
    QTest::newRow("AND has both and more")
        << QList<qint64>{1, 2, 3} << QList<qint64>{1, 2} << none << 1 << true;
    // An out tag wins over the in tags. The entry {1, 2, 3} has both 1 and 2, as in the row
    // before, but 3 alone keeps it off the list.
    QTest::newRow("AND, the more is out")
        << QList<qint64>{1, 2, 3} << QList<qint64>{1, 2} << QList<qint64>{3} << 1 << false;
    QTest::newRow("OR has one") << QList<qint64>{2} << QList<qint64>{1, 2} << none << 0 << true;
    QTest::newRow("OR, another is out")
        << QList<qint64>{1, 3} << QList<qint64>{1, 2} << QList<qint64>{3} << 0 << false;
    QTest::newRow("OR, untagged") << none << QList<qint64>{1, 2} << none << 0 << false;
    // Mode 5 must be told apart from AND: the entry {2} has one of {1, 2}, which passes as OR but
    // would fail as AND because 1 is lacking.
    QTest::newRow("mode other than 1 is OR") << QList<qint64>{2} << QList<qint64>{1, 2} << none << 5 << true;
}

void TestTWTagsDelegate::filterRule()
{
    QFETCH(QList<qint64>, entry);
    QFETCH(QList<qint64>, in);
    QFETCH(QList<qint64>, out);
    QFETCH(int, mode);
    QFETCH(bool, listed);
    // The rule is a static function of its four arguments, so these rows need no window, journal
    // or defaults.
    QCOMPARE(TWTagsDelegate::entryPassesFilter(entry, in, out, mode), listed);
}

// Follows one tag through its whole cycle: the first click puts it in, the second moves it out,
// the third takes it off both lists. After each click the defaults are compared too, because the
// filter has to be stored at once.
void TestTWTagsDelegate::stripClicksMoveTheTagThroughTheListsAndTheDefaults()
{
    Fixture f;
    makeJournal(f);
    showTagsView(f);
    QVERIFY(listedDays(f).isEmpty()); // nothing is in: nothing is listed
    // Reads the defaults again at each call, so the comparison is with what the last click wrote.
    const auto stored = [](QLatin1String key) { return ids(EditorTest::defaults().objectForKey(key)); };

    click(button(f, kRed));
    QCOMPARE(tags(f)->tagsToFilterIn(), QList<qint64>{kRed});
    QCOMPARE(stored(TWAppDefaultsKeys::tagsToFilterIn), QList<qint64>{kRed});
    QCOMPARE(listedDays(f), (QStringList{"20120103", "20120105"}));

    // Moving red out also empties the in-list. C and D lack red, but they are not listed either,
    // because nothing is in any more.
    click(button(f, kRed));
    QCOMPARE(tags(f)->tagsToFilterIn(), QList<qint64>());
    QCOMPARE(tags(f)->tagsToFilterOut(), QList<qint64>{kRed});
    QCOMPARE(stored(TWAppDefaultsKeys::tagsToFilterOut), QList<qint64>{kRed});
    QVERIFY(listedDays(f).isEmpty());

    click(button(f, kRed));
    QCOMPARE(tags(f)->tagsToFilterOut(), QList<qint64>());
    QCOMPARE(stored(TWAppDefaultsKeys::tagsToFilterOut), QList<qint64>());

    // Yellow and green in, OR: B and C; AND: nobody has both.
    click(button(f, kYellow));
    click(button(f, kGreen));
    QCOMPARE(listedDays(f), (QStringList{"20120105", "20120201"}));
    // The mode button switches from OR (0) to AND (1) and the list is filtered again at once,
    // without another click on a tag.
    click(tags(f)->tagContainerView()->modeButton());
    QCOMPARE(tags(f)->filterMode(), 1);
    QCOMPARE(EditorTest::defaults().integerForKey(TWAppDefaultsKeys::tagsFilterMode), 1);
    QVERIFY(listedDays(f).isEmpty());
}

void TestTWTagsDelegate::refilterKeepsSelectedRowsAndReportsADroppedOne()
{
    Fixture f;
    makeJournal(f);
    showTagsView(f);
    click(button(f, kRed));
    click(button(f, kGreen));
    // B has red and C has green, so in OR mode all three tagged days are listed, and the untagged
    // D is not.
    QCOMPARE(listedDays(f), (QStringList{"20120103", "20120105", "20120201"}));
    // A's sessions are open above B, which is shown.
    outline(f)->expandItem(outline(f)->itemAtRow(0));
    // Three days plus A's two sessions. The rows are now A at 0, its sessions at 1 and 2, B at 3
    // and C at 4, so the click on row 3 below hits B.
    QCOMPARE(outline(f)->numberOfRows(), 5);
    clickRow(outline(f), 3);
    QCOMPARE(f.manager()->currentEntry()->packagePath(), m_entries.value("B")->packagePath());
    QCOMPARE(f.shownText(0), QStringLiteral("B text 0"));

    // Yellow in too: B stays listed, stays selected below the open A, and stays shown.
    click(button(f, kYellow));
    QCOMPARE(outline(f)->numberOfRows(), 5);
    QCOMPARE(outline(f)->selectedRowIndexes(), QList<int>{3});
    QCOMPARE(tags(f)->selectedEntries().size(), 1);
    QCOMPARE(tags(f)->selectedEntries().first()->packagePath(), m_entries.value("B")->packagePath());
    QCOMPARE(f.shownText(0), QStringLiteral("B text 0"));

    // Yellow out: B goes, and the editor hears of the empty selection.
    click(button(f, kYellow));
    QCOMPARE(listedDays(f), (QStringList{"20120103", "20120201"}));
    QVERIFY(outline(f)->selectedRowIndexes().isEmpty());
    QCOMPARE(tags(f)->numberOfSelectedEntries(), 0);
    QVERIFY(!f.manager()->currentEntry());
}

void TestTWTagsDelegate::refusedSaveKeepsRowsFilterAndStrip()
{
    Fixture f;
    makeJournal(f);
    showTagsView(f);
    click(button(f, kRed));
    // A is collapsed here, so B is at row 1, directly below it.
    clickRow(outline(f), 1); // B
    f.type(0, QStringLiteral(" and more"));
    QVERIFY(f.marked());
    // Blocked only after typing, so that B is open with unsaved text and its next save fails.
    EditorTest::blockSessionFile(m_entries.value("B")->packagePath());

    // Yellow out would drop B: the save fails and the user keeps the text.
    PlAlertResponder alerts;
    // The answers are used in the order they are queued: "Save" for the question about the unsaved
    // text, then "OK" for the alert that tells of the failed save.
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("OK"));
    // This click keeps B listed, so it must not ask. The alert titles below hold just one question
    // and one failure, both from the second click.
    click(button(f, kYellow)); // in
    click(button(f, kYellow)); // out
    QCOMPARE(EditorTest::alertTitles(alerts),
             (QStringList{EditorTest::kQuestion, EditorTest::kCouldNotSave}));
    // The refused click must leave no trace: yellow is still in, nothing is out in the delegate or
    // the defaults, and the button, rows, selection and typed text are as before.
    QCOMPARE(tags(f)->tagsToFilterIn(), (QList<qint64>{kRed, kYellow}));
    QCOMPARE(tags(f)->tagsToFilterOut(), QList<qint64>());
    QCOMPARE(ids(EditorTest::defaults().objectForKey(TWAppDefaultsKeys::tagsToFilterOut)), QList<qint64>());
    // State 1 goes with a tag on the in-list.
    QCOMPARE(button(f, kYellow)->state(), 1);
    QCOMPARE(listedDays(f), (QStringList{"20120103", "20120105"}));
    QCOMPARE(outline(f)->selectedRowIndexes(), QList<int>{1});
    QVERIFY(f.shownText(0).endsWith(QLatin1String(" and more")));
    QVERIFY(f.marked());
}

void TestTWTagsDelegate::clickOnAnotherRowAsksFirst()
{
    Fixture f;
    makeJournal(f);
    showTagsView(f);
    click(button(f, kRed));
    clickRow(outline(f), 1); // B
    f.type(0, QStringLiteral(" kept"));
    EditorTest::blockSessionFile(m_entries.value("B")->packagePath());
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("OK"));
    // Selecting A would take B out of the editor, so the save check runs first. When the save
    // fails, the selection has to be at B's row again, or the outline and the editor would
    // disagree.
    clickRow(outline(f), 0); // A
    QCOMPARE(EditorTest::alertTitles(alerts),
             (QStringList{EditorTest::kQuestion, EditorTest::kCouldNotSave}));
    QCOMPARE(outline(f)->selectedRowIndexes(), QList<int>{1});
    QCOMPARE(f.manager()->currentEntry()->packagePath(), m_entries.value("B")->packagePath());
    QVERIFY(f.shownText(0).endsWith(QLatin1String(" kept")));

    // Left without saving, the click goes through.
    alerts.queueButton(QStringLiteral("Don't Save"));
    clickRow(outline(f), 0);
    QCOMPARE(f.manager()->currentEntry()->packagePath(), m_entries.value("A")->packagePath());
}

// The tags view lists nodes that belong to the tree of the entries pane. If listing them changed
// their parents, adding or deleting a day in that tree would go wrong, and that is what the steps
// below try out.
void TestTWTagsDelegate::entriesTreeStillChangesAfterTheTagsViewListedItsNodes()
{
    Fixture f;
    makeJournal(f);
    showTagsView(f);
    click(button(f, kRed));
    click(button(f, kGreen));
    const QList<TWJournalNode::Ptr> listed = tags(f)->displayedEntryNodes();
    QCOMPARE(listed.size(), 3);
    // The listed nodes still belong to their months.
    for (const TWJournalNode::Ptr& node : listed)
        QCOMPARE(node->parent()->nodeType(), int(TWJournalNode::Month));

    // The entries outline adds a day to January and removes C, February's only tagged day.
    TWEntriesDelegate* entries = f.library()->entriesDelegate();
    const std::shared_ptr<PFEntry> added = f.makeEntry(QDate(2012, 1, 4), {"new"});
    f.library()->addNewEntry(added);
    // The first child of the root's first child holds the January days. With 4 January added it
    // has three, and the new one must be in the middle, between the 3rd and the 5th.
    const TWJournalNode::Ptr january = entries->journalData()->childAtIndex(0)->childAtIndex(0);
    QCOMPARE(january->numberOfChildren(), 3);
    QCOMPARE(january->childAtIndex(1)->representedEntry()->packagePath(), added->packagePath());
    entries->deleteEntry(m_entries.value("C"));
    QVERIFY(!QFileInfo::exists(m_entries.value("C")->packagePath()));
    // Four days, one added and one deleted, make four again.
    QCOMPARE(entries->entriesArray().size(), 4);

    // Back in the tags view the list is read from the tree again.
    TWKSegmentedControl* chooser = f.library()->libraryView()->entriesViewChooser();
    // Leaving the tags view and coming back makes it read the tree anew. The new day has no tag
    // and C is gone, so red and green now list only A and B.
    LibraryTest::click(chooser, chooser->cellFrame(TWLibraryManager::ListMode).center().toPoint());
    showTagsView(f);
    QCOMPARE(listedDays(f), (QStringList{"20120103", "20120105"}));
}

void TestTWTagsDelegate::emptiesWithTheEntriesPane()
{
    Fixture f;
    makeJournal(f);
    showTagsView(f);
    click(button(f, kRed));
    QCOMPARE(outline(f)->numberOfRows(), 2);
    // No journal selected: the entries outline and the tags outline are empty alike.
    f.library()->journalsDelegateDidSelectJournalAtPath(f.library()->journalsDelegate(), QString(), true,
                                                        false);
    QCOMPARE(f.library()->entriesDelegate()->rowCount(), 0);
    QCOMPARE(outline(f)->numberOfRows(), 0);
    QVERIFY(tags(f)->allEntryNodes().isEmpty());
}

void TestTWTagsDelegate::rowsAreReadOnlyAndEachEntryCountsOnce()
{
    Fixture f;
    makeJournal(f);
    showTagsView(f);
    click(button(f, kRed));
    // With A open the rows are A, its two sessions and B, so index 1 is the first session and
    // index 3 is B.
    outline(f)->expandItem(outline(f)->itemAtRow(0));
    const QModelIndex session = outline(f)->itemAtRow(1);
    QCOMPARE(session.data().toString(), QStringLiteral("Session 1"));
    QVERIFY(!(session.flags() & Qt::ItemIsEditable));
    outline(f)->selectRowIndexes({0, 1, 3});
    QCOMPARE(tags(f)->selectedEntries().size(), 2); // A, its session, B
    QCOMPARE(f.library()->selectedEntries().size(), 2);
    // Delete only beeps: nothing leaves the journal from here.
    int beeps = 0;
    const auto previous = TWKOutlineView::setBeepFunction([&beeps] { ++beeps; });
    QTest::keyClick(outline(f), Qt::Key_Delete);
    // The earlier function is put back before the checks. A failed check leaves the test at once,
    // and the outline would otherwise keep a lambda that refers to the local counter.
    TWKOutlineView::setBeepFunction(previous);
    QCOMPARE(beeps, 1);
    QVERIFY(QFileInfo::exists(m_entries.value("A")->packagePath()));
}

void TestTWTagsDelegate::changedTagsPruneTheListsAndTheStrip()
{
    Fixture f;
    makeJournal(f);
    showTagsView(f);
    click(button(f, kRed));   // in
    click(button(f, kGreen)); // in
    // Two clicks on yellow take it through in to out, so the removal of green below is checked
    // with a tag on each list.
    click(button(f, kYellow));
    click(button(f, kYellow)); // out
    QCOMPARE(tags(f)->tagContainerView()->buttons().size(), 4);
    QVERIFY(TWTagManager::sharedManager()->removeTagWithID(kGreen));
    // The tag manager has already dropped green; this tells the library, which passes it on to the
    // filter lists, the defaults and the strip.
    f.library()->tagsDidChange();
    QCOMPARE(tags(f)->tagsToFilterIn(), QList<qint64>{kRed});
    QCOMPARE(tags(f)->tagsToFilterOut(), QList<qint64>{kYellow});
    QCOMPARE(ids(EditorTest::defaults().objectForKey(TWAppDefaultsKeys::tagsToFilterIn)),
             QList<qint64>{kRed});
    // The third button is 1004's now, and shows 1004's state, not green's.
    const QList<TWTagButton*> buttons = tags(f)->tagContainerView()->buttons();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(2)->tag(), qint64(1004));
    // 1004 is on neither list, which is state -1. A 1 here would be left over from green, whose
    // place it took.
    QCOMPARE(buttons.at(2)->state(), -1);
    // A has red alone. B is kept off by yellow, and C has lost its way in now that green is no
    // longer part of the filter.
    QCOMPARE(listedDays(f), (QStringList{"20120103"}));
}

void TestTWTagsDelegate::storedFilterLosesDeletedTagsAtStart()
{
    Fixture f;
    // Known tags belong to the journals folder, so the folder must be set before the delegate is
    // made and checks the stored IDs against them.
    EditorTest::defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    // 4711 and 9999 are no tags of the folder. One stands after and one before a known ID, so the
    // pruning is tried at both ends of a list.
    EditorTest::defaults().setObject(QVariantList{kRed, 4711}, TWAppDefaultsKeys::tagsToFilterIn);
    EditorTest::defaults().setObject(QVariantList{9999, kYellow}, TWAppDefaultsKeys::tagsToFilterOut);
    EditorTest::defaults().setInteger(1, TWAppDefaultsKeys::tagsFilterMode);
    TWTagsDelegate fresh;
    QCOMPARE(fresh.tagsToFilterIn(), QList<qint64>{kRed});
    QCOMPARE(fresh.tagsToFilterOut(), QList<qint64>{kYellow});
    QCOMPARE(fresh.filterMode(), 1);
}

PENLOFT_TEST_MAIN(TestTWTagsDelegate)
#include "tst_twtagsdelegate.moc"
