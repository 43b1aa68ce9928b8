/*
 * Drives the library's menu commands in two ways: the enabling rules are checked as plain calls on
 * made-up states, and the commands themselves run through a real window, library and editor. Most
 * tests build a fixture, point the library at its journals folder, create entries and reload
 * before they select anything, because the library shows what its last reload found. Results are
 * read back from disk, from the entry now shown or from the alerts. Alert answers are queued
 * before the command that asks for them. The clock and the clipboard outlive a fixture, so both
 * are reset after each test.
 */
#include "EditorTestSupport.h"
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlCommands.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWKSegmentedControl.h"
#include "TWLibraryViewManager.h"
#include "TWNostalgiaManager.h"
#include "TWTagManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>

using EditorTest::Fixture;
using State = TWLibraryManager::CommandState;
// Lets a state travel through a test data column and QFETCH, which keep their values in QVariants.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TWLibraryManager::CommandState)

namespace {

// Opens the package again, so the answer is what was written and not what the entry in memory
// holds. A package that cannot be read gives {-1}, which no test can confuse with an entry that
// has no tags.
QList<qint64> tagsOnDisk(const std::shared_ptr<PFEntry>& entry)
{
    const std::shared_ptr<PFEntry> read = PFEntry::entryByReferencingFile(entry->packagePath());
    return read ? read->entryTags() : QList<qint64>{-1};
}

// The clipboard takes ownership of the mime data, so it is not deleted here. The bytes go in as
// they are, under the type the paste command reads.
void putOnClipboard(const QByteArray& data)
{
    auto* mime = new QMimeData;
    mime->setData(TWLibraryManager::copiedTagsMimeType(), data);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Turns an entry into text for comparison. No entry becomes "none", so a null pointer needs no
// separate check and a failure prints readable values.
QString dayOf(const std::shared_ptr<PFEntry>& entry)
{
    return entry ? entry->entryDate().toString(Qt::ISODate) : QStringLiteral("none");
}

} // namespace

// The library's menu commands: the rules that enable them, the tag menus, tagging, copying and
// pasting tags (the clipboard is outside input), the columns, the latest entry and the jumps back
// in time, through the real main window, library and editor.
class TestTWLibraryCommands : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void rules_data();
    void rules();
    void tagMenusFollowTheStore();
    void tagAndUntag();
    void aFailedTagWriteIsNamedAndChangesNothing();
    void copyTwiceSharedTagPasteOnceSorted();
    void hostileClipboards_data();
    void hostileClipboards();
    void showTagsTwiceComesBack();
    void latestEntry();
    void nostalgia_data();
    void nostalgia();
    void jumpsStopWhenTheSaveIsRefused();

private:
    // The fixture's journals folder with its tags, several entries shown without a warning.
    static void useJournalsFolder(Fixture& f)
    {
        EditorTest::defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
        EditorTest::defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
        f.library()->reloadLibraryFromRootPath(f.root());
    }
    // Entries of 1, 2 and 3 June 2010 in the fixture's journal, the journal shown.
    void makeJournal(Fixture& f);
    // Clicks on the first two entries' rows, the second with Ctrl.
    void selectFirstTwo(Fixture& f)
    {
        f.library()->entriesDelegate()->selectEntryAtPath(m_entries.at(0)->packagePath());
        TWKOutlineView* outline = f.library()->libraryViewManager()->entriesOutlineView();
        // The row is looked up and not taken to be 0, so the helper does not depend on what is
        // listed above it. The second entry is expected directly below.
        const int first = outline->selectedRow();
        LibraryTest::clickRow(outline, first + 1, 0, Qt::ControlModifier);
        QCOMPARE(outline->selectedRowIndexes(), (QList<int>{first, first + 1}));
    }
    // Filled by makeJournal() in date order: index 0 is 1 June, index 2 is 3 June.
    QList<std::shared_ptr<PFEntry>> m_entries;
};

void TestTWLibraryCommands::cleanup()
{
    // An empty function takes away the fixed day, which would otherwise decide the "ago" commands
    // of later tests.
    TWNostalgiaManager::setClock({});
    QGuiApplication::clipboard()->clear();
}

// Leaves the journal selected but no entry, so each test chooses its own.
void TestTWLibraryCommands::makeJournal(Fixture& f)
{
    useJournalsFolder(f);
    m_entries = {f.makeEntry(QDate(2010, 6, 1), {"one"}), f.makeEntry(QDate(2010, 6, 2), {"two"}),
                 f.makeEntry(QDate(2010, 6, 3), {"three"})};
    // The folder was already read once in useJournalsFolder(), before these entries existed; a
    // second reading is needed to list them.
    f.library()->reloadLibraryFromRootPath(f.root());
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));
}

// Each row names an action, its menu tag, a state and whether the item should be enabled. The
// states are built by hand, so combinations that are hard to reach in a window can be tried as
// well.
void TestTWLibraryCommands::rules_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("tag");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("enabled");

    // Makes a state by the number of selected rows in the entries and tags outlines; everything
    // else keeps its default.
    const auto list = [](int entries, int tagged = 0) {
        State state;
        state.entriesOutlineSelection = entries;
        state.tagsOutlineSelection = tagged;
        return state;
    };
    // In calendar mode a single flag says whether the chosen day has an entry.
    const auto calendar = [](bool selected) {
        State state;
        state.mode = TWLibraryManager::CalendarMode;
        state.calendarHasSelectedEntry = selected;
        state.entriesOutlineSelection = 1; // left over from the list: not looked at
        return state;
    };
    // Two rows are selected in the tags outline and none in the entries outline, so a rule that
    // looked at the wrong outline would turn the item off.
    State tags = list(0, 2);
    tags.mode = TWLibraryManager::TagsMode;
    State clipboardList = list(1);
    clipboardList.clipboardHoldsCopiedTags = true;
    State clipboardTags = tags;
    clipboardTags.clipboardHoldsCopiedTags = true;
    State clipboardCalendar = calendar(true);
    clipboardCalendar.clipboardHoldsCopiedTags = true;
    State locks;
    locks.lockingPasswordSet = true;
    State phone;
    phone.selectedJournalIsDeviceBased = true;
    // A copy with one more flag, so the two states differ in nothing but whether journals can be
    // unmerged.
    State phoneUnmergeable = phone;
    phoneUnmergeable.journalsCanBeUnmerged = true;

    // A date can be changed for exactly one entry: two are refused, and a calendar day with an
    // entry counts as one.
    QTest::newRow("date, one entry") << "changeEntryDate:" << 0 << list(1) << true;
    QTest::newRow("date, two entries") << "changeEntryDate:" << 0 << list(2) << false;
    QTest::newRow("date, calendar day") << "changeEntryDate:" << 0 << calendar(true) << true;
    QTest::newRow("date, calendar empty") << "changeEntryDate:" << 0 << calendar(false) << false;
    // The "ago" items count from today and need no selection. The "before" items, 1004 to 1006,
    // count from the selected entry and so need exactly one.
    QTest::newRow("week ago, nothing selected") << "selectNostalgiaItem:" << 1001 << list(0) << true;
    QTest::newRow("year ago, nothing selected") << "selectNostalgiaItem:" << 1003 << list(0) << true;
    QTest::newRow("week before, nothing") << "selectNostalgiaItem:" << 1004 << list(0) << false;
    QTest::newRow("year before, one") << "selectNostalgiaItem:" << 1006 << list(1) << true;
    QTest::newRow("year before, two") << "selectNostalgiaItem:" << 1006 << list(2) << false;
    QTest::newRow("month before, calendar") << "selectNostalgiaItem:" << 1005 << calendar(true) << true;
    // Tagging works on one entry or several, so only an empty selection turns it off.
    QTest::newRow("tag, none") << "tagSelectedEntries:" << 1001 << list(0) << false;
    QTest::newRow("tag, two") << "tagSelectedEntries:" << 1001 << list(2) << true;
    QTest::newRow("untag, tags view") << "untagSelectedEntries:" << 0 << tags << true;
    QTest::newRow("copy, tags view") << "copyTags:" << 0 << tags << true;
    QTest::newRow("copy, calendar empty") << "copyTags:" << 0 << calendar(false) << false;
    // Pasting needs both a selection and copied tags on the clipboard; this row has the selection
    // alone.
    QTest::newRow("paste, no clipboard") << "pasteTags:" << 0 << list(1) << false;
    QTest::newRow("paste, list") << "pasteTags:" << 0 << clipboardList << true;
    // Tags can be copied in the tags view but not pasted there, even with a selection and a filled
    // clipboard.
    QTest::newRow("paste, tags view") << "pasteTags:" << 0 << clipboardTags << false;
    QTest::newRow("paste, calendar") << "pasteTags:" << 0 << clipboardCalendar << true;
    QTest::newRow("locks, no password") << "showHideLibraryLocks:" << 0 << list(0) << false;
    QTest::newRow("locks, password") << "showHideLibraryLocks:" << 0 << locks << true;
    // Unmerging needs two things at once: a device-based journal and journals that can be
    // unmerged. The first two rows lack one or both.
    QTest::newRow("unmerge, computer journal") << "unmergeSelectedJournal:" << 0 << list(0) << false;
    QTest::newRow("unmerge, not built") << "unmergeSelectedJournal:" << 0 << phone << false;
    QTest::newRow("unmerge, phone journal") << "unmergeSelectedJournal:" << 0 << phoneUnmergeable << true;
    // From here on the items stay enabled with nothing selected.
    QTest::newRow("latest") << "selectLatestEntry:" << 0 << list(0) << true;
    QTest::newRow("next") << "navigateUpOrDownEntries:" << 1 << list(0) << true;
    QTest::newRow("edit tags") << "editTags:" << 0 << list(0) << true;
    QTest::newRow("show tags") << "showHideTags:" << 0 << list(0) << true;
    QTest::newRow("sync") << "syncMacToIPhone:" << 0 << list(0) << true;
}

void TestTWLibraryCommands::rules()
{
    QFETCH(QString, action);
    QFETCH(int, tag);
    QFETCH(State, state);
    QFETCH(bool, enabled);
    // The rule is a static function of its three arguments, so no fixture or window is made.
    QCOMPARE(TWLibraryManager::validateMenuItem(action, tag, state), enabled);
}

// Follows the two tag menus from their first opening through a rename and removals, down to a
// store without tags.
void TestTWLibraryCommands::tagMenusFollowTheStore()
{
    Fixture f;
    useJournalsFolder(f);
    QMenu* tagsMenu = f.library()->tagsMenu();
    QMenu* untagMenu = f.library()->untagMenu();
    QVERIFY(tagsMenu && untagMenu);
    QVERIFY(tagsMenu->actions().isEmpty()); // made when it opens
    // Sent by hand in place of opening the menu, which would need a popup on screen.
    emit tagsMenu->aboutToShow();
    // The starter tags, then a separator and the fixed item.
    QCOMPARE(tagsMenu->actions().size(), 4 + 2);
    // Each tag item carries its tag's ID as the command tag, so a single action can serve all of
    // them.
    QCOMPARE(PlCommands::tagOf(tagsMenu->actions().at(0)), 1001);
    QCOMPARE(PlCommands::actionOf(tagsMenu->actions().at(0)), QStringLiteral("tagSelectedEntries:"));
    QVERIFY(!tagsMenu->actions().at(0)->icon().isNull());
    QCOMPARE(tagsMenu->actions().last()->text(), QStringLiteral("Edit Tags..."));
    QCOMPARE(untagMenu->actions().last()->text(), QStringLiteral("Remove All Tags"));
    // 0 stands for all tags here and is not the ID of a tag.
    QCOMPARE(PlCommands::tagOf(untagMenu->actions().last()), 0);

    // A name with "&" shows it; no tags: the separator and the fixed item alone.
    TWTagManager* store = TWTagManager::sharedManager();
    // Qt reads a single "&" in an item's text as the mark of a shortcut letter, so the menu must
    // hold "R&&D" to show "R&D".
    QVERIFY(store->setNameForTagWithID(1001, QStringLiteral("R&D")));
    // With 1002 to 1004 removed, one tag is left: one item, the separator and the fixed item make
    // 3.
    for (qint64 tagID : {1002, 1003, 1004})
        QVERIFY(store->removeTagWithID(tagID));
    // The store is changed directly here, so the library has to be told. It must bring the menus
    // up to date without waiting for them to open again.
    f.library()->tagsDidChange();
    QCOMPARE(tagsMenu->actions().size(), 3);
    QCOMPARE(tagsMenu->actions().at(0)->text(), QStringLiteral("R&&D"));
    QVERIFY(store->removeTagWithID(1001));
    f.library()->tagsDidChange();
    QCOMPARE(tagsMenu->actions().size(), 2);
    QVERIFY(tagsMenu->actions().at(0)->isSeparator());
    QCOMPARE(untagMenu->actions().size(), 2);
    QCOMPARE(untagMenu->actions().at(1)->text(), QStringLiteral("Remove All Tags"));
}

// Adds and removes tags through the menu items on one selected entry and reads the disk after each
// change.
void TestTWLibraryCommands::tagAndUntag()
{
    Fixture f;
    makeJournal(f);
    f.library()->entriesDelegate()->selectEntryAtPath(m_entries.at(0)->packagePath());
    QCOMPARE(f.library()->selectedEntries().size(), 1);
    // Both menus have no items until this signal, so it must come before any item is picked by its
    // place.
    emit f.library()->tagsMenu()->aboutToShow();
    emit f.library()->untagMenu()->aboutToShow();
    // The items stand in the order of the store: place 0 is tag 1001 and place 1 is tag 1002.
    QAction* red = f.library()->tagsMenu()->actions().at(0);
    QAction* yellow = f.library()->tagsMenu()->actions().at(1);
    // Chosen as the menu bar chooses them: the items are made as the menu opens.
    red->trigger();
    // The second tag joins the first and does not replace it, so the disk holds both.
    yellow->trigger();
    QCOMPARE(tagsOnDisk(m_entries.at(0)), (QList<qint64>{1001, 1002}));
    // A tag item removes its own tag; "Remove All Tags" every tag of the store.
    f.library()->untagMenu()->actions().at(1)->trigger();
    // The item at place 1 of the untag menu belongs to 1002; taking that off leaves 1001.
    QCOMPARE(tagsOnDisk(m_entries.at(0)), QList<qint64>{1001});
    // Puts the second tag back, so that "Remove All Tags" has two to remove and not just one.
    yellow->trigger();
    f.library()->untagMenu()->actions().last()->trigger();
    QCOMPARE(tagsOnDisk(m_entries.at(0)), QList<qint64>());
    // Without a selection the items are off.
    f.library()->deselectAllSelectedEntries();
    // The action object is still there; it is the rule behind it that now says no.
    QVERIFY(!PlCommands::isValid(red));
}

// Tags two entries in one command while one of them cannot be written. The good one must keep its
// new tag, the bad one must stay as it was, and the alert must name only the bad one.
void TestTWLibraryCommands::aFailedTagWriteIsNamedAndChangesNothing()
{
    Fixture f;
    makeJournal(f);
    selectFirstTwo(f);
    // Kept from before the command, because the checks below need to know which entry was first
    // and which second.
    const QList<std::shared_ptr<PFEntry>> selected = f.library()->selectedEntries();
    QCOMPARE(selected.size(), 2);
    // The second entry's information cannot be written: a folder stands where it goes.
    const QString info = selected.at(1)->packagePath() + QStringLiteral("/_pf_entry_info.plist");
    // The file has to go before a folder can take its name. Writing a file over a folder fails
    // whatever rights the user has, so the test does not depend on permissions.
    QVERIFY(QFile::remove(info));
    QVERIFY(QDir().mkdir(info));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    f.library()->tagSelectedEntries(1003);
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Tags Not Saved"));
    QVERIFY(alerts.last().message.contains(
        TWLibraryHistoryManager::displayNameForPath(selected.at(1)->packagePath())));
    // Naming the first entry as well would tell the user that a tag was lost which in fact was
    // saved.
    QVERIFY(!alerts.last().message.contains(
        TWLibraryHistoryManager::displayNameForPath(selected.at(0)->packagePath())));
    // One failure does not undo the entries that were written.
    QCOMPARE(selected.at(0)->entryTags(), QList<qint64>{1003});
    QCOMPARE(selected.at(1)->entryTags(), QList<qint64>()); // memory is what the disk holds
}

// The first two entries share tag 1003. Copying keeps it twice, while pasting adds it once and
// puts the result in order.
void TestTWLibraryCommands::copyTwiceSharedTagPasteOnceSorted()
{
    Fixture f;
    makeJournal(f);
    // Given in falling order on purpose: the copied list further down has to be sorted.
    QVERIFY(m_entries.at(0)->addEntryTags({1003, 1001}));
    QVERIFY(m_entries.at(1)->addEntryTags({1003}));
    QVERIFY(m_entries.at(2)->addEntryTags({1002}));
    // The tags were added straight to the entries, so the library reads the folder again before
    // its selection is used.
    f.library()->reloadLibraryFromRootPath(f.root());
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));
    selectFirstTwo(f);
    f.library()->copyTags();
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    // The tags go out under the library's own type alone, so another program finds no plain text
    // to paste.
    QCOMPARE(clipboard->formats(), QStringList{TWLibraryManager::copiedTagsMimeType()});
    const std::optional<QVariant> copied =
        PlPropertyList::parse(clipboard->data(TWLibraryManager::copiedTagsMimeType()));
    QVERIFY(copied);
    // {1001, 1003} and {1003} are put together and sorted, with the repeated tag kept: three
    // numbers from two entries.
    QCOMPARE(copied->toList(), (QVariantList{1001, 1003, 1003}));

    f.library()->entriesDelegate()->selectEntryAtPath(m_entries.at(2)->packagePath());
    // Performed by name, as a menu would do it, so the enabling rule and the clipboard check are
    // met on the way.
    QVERIFY(PlCommands::perform(QStringLiteral("pasteTags:"), nullptr));
    // The entry had 1002 already. The pasted 1001 and 1003 join it, and the second 1003 adds
    // nothing.
    QCOMPARE(tagsOnDisk(m_entries.at(2)), (QList<qint64>{1001, 1002, 1003}));
}

// Each row puts bytes on the clipboard and gives the tags that may come out of them. Anything but
// a list of whole numbers that are known tag IDs has to be dropped without stopping the paste.
void TestTWLibraryCommands::hostileClipboards_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qint64>>("pasted");

    const auto plist = [](const QVariant& value) { return PlPropertyList::toXml(value); };
    // The repeated 1002 comes out once, and the order is rising.
    QTest::newRow("good") << plist(QVariantList{1002, 1001, 1002}) << QList<qint64>{1001, 1002};
    // "1001" is refused although its digits spell a known tag: the type has to be a number.
    QTest::newRow("strings") << plist(QVariantList{"1001", "Work"}) << QList<qint64>();
    // Bad values are dropped one by one, so the good 1003 beside them still comes through.
    QTest::newRow("negative and zero") << plist(QVariantList{-1001, 0, 1003}) << QList<qint64>{1003};
    // 4711 is in no store here. 2147483648 is one more than a signed 32-bit number can hold, so it
    // must not be cut down to fit.
    QTest::newRow("unknown IDs") << plist(QVariantList{4711, 2147483648LL}) << QList<qint64>();
    // 1001.0 equals a known ID in value but is stored as a real, so it is refused as well.
    QTest::newRow("reals") << plist(QVariantList{1001.0, 1002.5}) << QList<qint64>();
    QTest::newRow("a map") << plist(QVariantMap{{"tagID", 1001}}) << QList<qint64>();
    // The ID sits in a list inside the list; inner lists are not searched.
    QTest::newRow("nested") << plist(QVariantList{QVariantList{1001}}) << QList<qint64>();
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end. The list also breaks off in the middle of a number.
    QTest::newRow("garbage") << QByteArray("\x00\xff<plist><array><integer>10", 28) << QList<qint64>();
    QTest::newRow("empty") << QByteArray() << QList<qint64>();
}

void TestTWLibraryCommands::hostileClipboards()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<qint64>, pasted);
    Fixture f;
    makeJournal(f);
    // The reading is checked on its own first, so a failure shows whether it lies there or in the
    // paste.
    QCOMPARE(TWLibraryManager::tagIDsFromCopiedTags(data), pasted);
    f.library()->entriesDelegate()->selectEntryAtPath(m_entries.at(1)->packagePath());
    putOnClipboard(data);
    f.library()->pasteTags();
    // The entry has no tags before the paste, so what it holds afterwards is exactly what was
    // accepted.
    QCOMPARE(tagsOnDisk(m_entries.at(1)), pasted);
}

// Shows and hides the tags column with the same item. The item's text, the column and the stored
// setting have to change together, and a second use must bring all three back.
void TestTWLibraryCommands::showTagsTwiceComesBack()
{
    Fixture f;
    makeJournal(f);
    QAction* item = f.library()->showTagsMenuItem();
    QCOMPARE(item->text(), QStringLiteral("Show Tags"));
    TWKOutlineView* outline = f.library()->libraryViewManager()->entriesOutlineView();
    // The column has to start hidden, otherwise the first use of the item would hide it.
    QVERIFY(outline->isColumnHidden(TWEntriesDelegate::TagsColumn));
    QVERIFY(PlCommands::send(item));
    QCOMPARE(item->text(), QStringLiteral("Hide Tags"));
    QVERIFY(!outline->isColumnHidden(TWEntriesDelegate::TagsColumn));
    QVERIFY(EditorTest::defaults().boolForKey(TWAppDefaultsKeys::showEntryTags));
    QVERIFY(PlCommands::send(item));
    QCOMPARE(item->text(), QStringLiteral("Show Tags"));
    QVERIFY(outline->isColumnHidden(TWEntriesDelegate::TagsColumn));
    QVERIFY(!EditorTest::defaults().boolForKey(TWAppDefaultsKeys::showEntryTags));
}

// Asks for the latest entry first in an empty journal, which gives an alert, and then in one with
// three entries.
void TestTWLibraryCommands::latestEntry()
{
    Fixture f;
    // An empty journal has none.
    useJournalsFolder(f);
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Close"));
    f.library()->selectLatestEntry();
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("No Recent Entry")});
    QCOMPARE(alerts.last().message,
             QStringLiteral("Penloft could not find a recent entry in the selected journal."));

    // The entries are added to the same fixture, so the journal found empty above is now read
    // again with content.
    makeJournal(f);
    f.library()->selectLatestEntry();
    QCOMPARE(dayOf(f.manager()->currentEntry()), QStringLiteral("2010-06-03"));
    // Still the one alert from the empty journal: finding an entry asks nothing.
    QCOMPARE(alerts.count(), 1);
}

// A row fixes today, the entry selected beforehand and the days that have entries. An invalid
// current date means no entry is selected, and an invalid found date means the command must not
// move. The answers are used up in order, one for each alert.
void TestTWLibraryCommands::nostalgia_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("current");
    QTest::addColumn<QList<QDate>>("days");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QDate>("found");
    QTest::addColumn<QStringList>("alerts");
    QTest::addColumn<QString>("log");

    // A week before this day is 8 June, the target of the first rows.
    const QDate today(2010, 6, 15);
    const QString closest = QStringLiteral("Go To Closest Entry");
    const QString noExact = QStringLiteral("No Exact Match");
    const QString noMatch = QStringLiteral("No Match");
    // 8 June has an entry, so it is opened without a question, although 9 June is close by.
    QTest::newRow("week ago, exact") << 1001 << today << QDate() << QList<QDate>{{2010, 6, 8}, {2010, 6, 9}}
                                     << QStringList() << QDate(2010, 6, 8) << QStringList() << QString();
    // 6 and 10 June both lie two days from 8 June; the earlier one wins.
    QTest::newRow("two days either side: the earlier")
        << 1001 << today << QDate() << QList<QDate>{{2010, 6, 6}, {2010, 6, 10}} << QStringList{closest}
        << QDate(2010, 6, 6) << QStringList{noExact} << QString();
    // 12 June is four days from the target, one more than a week's jump allows. The user asks for
    // the closest entry and is then told that there is none.
    QTest::newRow("four days away: no match within 3")
        << 1001 << today << QDate() << QList<QDate>{{2010, 6, 12}} << QStringList{closest, "OK"} << QDate()
        << QStringList{noExact, noMatch} << QStringLiteral("within 3 days");
    // 9 June would be near enough, but the user declines and no entry is opened.
    QTest::newRow("cancelled") << 1001 << today << QDate() << QList<QDate>{{2010, 6, 9}}
                               << QStringList{"Cancel"} << QDate() << QStringList{noExact} << QString();
    // A year before 1 May 2010 is 1 May 2009, and 31 May is 30 days later: just inside the limit.
    // The current entry has to be among the days too, since it must exist to be selected.
    QTest::newRow("year before, 30 days after")
        << 1006 << today << QDate(2010, 5, 1) << QList<QDate>{{2009, 5, 31}, {2010, 5, 1}}
        << QStringList{closest} << QDate(2009, 5, 31) << QStringList{noExact} << QString();
    // One day further than the row above: 1 June is 31 days from the target and is refused.
    QTest::newRow("year before, 31 days after")
        << 1006 << today << QDate(2010, 5, 1) << QList<QDate>{{2009, 6, 1}, {2010, 5, 1}}
        << QStringList{closest, "OK"} << QDate() << QStringList{noExact, noMatch}
        << QStringLiteral("within 30 days");
    // There is no 31 February, so the target becomes the 28th. That counts as an exact match and
    // nothing is asked.
    QTest::newRow("month ago from 31 March: end of February")
        << 1002 << QDate(2010, 3, 31) << QDate() << QList<QDate>{{2010, 2, 28}} << QStringList()
        << QDate(2010, 2, 28) << QStringList() << QString();
    // With no entries at all there is nothing close to offer, so no alert appears.
    QTest::newRow("empty journal: silent") << 1003 << today << QDate() << QList<QDate>() << QStringList()
                                           << QDate() << QStringList() << QString();
    QTest::newRow("week before without an entry: logged")
        << 1004 << today << QDate() << QList<QDate>{{2010, 6, 8}} << QStringList() << QDate() << QStringList()
        << QStringLiteral("***ERROR: TWNostalgiaManager initialised with nostalgiaType 1004 and nil entry");
}

void TestTWLibraryCommands::nostalgia()
{
    QFETCH(int, type);
    QFETCH(QDate, today);
    QFETCH(QDate, current);
    QFETCH(QList<QDate>, days);
    QFETCH(QStringList, answers);
    QFETCH(QDate, found);
    QFETCH(QStringList, alerts);
    QFETCH(QString, log);
    // Set before the fixture is built, so nothing in it can see the real date.
    TWNostalgiaManager::setClock([today] { return today; });
    Fixture f;
    for (const QDate& day : days)
        f.makeEntry(day, {day.toString(Qt::ISODate)});
    useJournalsFolder(f);
    QVERIFY(f.library()->journalsDelegate()->selectJournalAtPath(f.journal()));
    // Selects the most recent entry instead of looking the day up, so a row with a current date
    // must make that its latest day. The check that follows catches a row that does not.
    if (current.isValid())
        f.library()->entriesDelegate()->selectEntryAtPath(
            f.library()->entriesDelegate()->mostRecentEntry()->packagePath());
    QCOMPARE(dayOf(f.manager()->currentEntry()), current.isValid() ? current.toString(Qt::ISODate) : "none");

    PlAlertResponder responder;
    for (const QString& answer : answers)
        responder.queueButton(answer);
    // Collects log lines from here on, so messages from building the fixture do not count.
    PlLog::Capture lines;
    // The menu's item for the type, as the user chooses it.
    QAction* item = nullptr;
    // The jump items share one action name and differ in their tag, so both have to match.
    for (QAction* candidate : f.window()->findChildren<QAction*>())
        if (PlCommands::actionOf(candidate) == QLatin1String("selectNostalgiaItem:") &&
            PlCommands::tagOf(candidate) == type)
            item = candidate;
    QVERIFY(item);
    if (type >= 1004 && !current.isValid())
        f.library()->selectNostalgiaItem(type); // the item is off; the command still logs and does nothing
    else
        QVERIFY(PlCommands::send(item));
    QCOMPARE(EditorTest::alertTitles(responder), alerts);
    // The expected text may stand in the log or in the last alert. The log is looked at first,
    // which matters for the row that logs without showing an alert: it has no last alert to ask.
    if (!log.isEmpty())
        QVERIFY2(lines.contains(log) || responder.last().message.contains(log),
                 qPrintable(lines.lines().join('\n')));
    // The entry that should be shown: the one found, else the one selected before, else none.
    const QString expected = found.isValid()     ? found.toString(Qt::ISODate)
                             : current.isValid() ? current.toString(Qt::ISODate)
                                                 : QStringLiteral("none");
    QCOMPARE(dayOf(f.manager()->currentEntry()), expected);
}

// Three commands try to leave an entry whose text cannot be saved. Each has to stop at the failed
// save, because moving on would lose what was typed.
void TestTWLibraryCommands::jumpsStopWhenTheSaveIsRefused()
{
    // A week before 9 June is 2 June, which has an entry, so the jump itself would raise no
    // question and the alerts counted below come from saving alone.
    TWNostalgiaManager::setClock([] { return QDate(2010, 6, 9); });
    Fixture f;
    makeJournal(f);
    f.library()->entriesDelegate()->selectEntryAtPath(m_entries.at(0)->packagePath());
    f.type(0, QStringLiteral(" typed"));
    // Done after typing, so the entry is edited and its session file cannot be written when a
    // command tries to leave it.
    EditorTest::blockSessionFile(m_entries.at(0)->packagePath());
    PlAlertResponder alerts;
    // Two answers for each of the three commands: "Save" to the question and "OK" to the failure,
    // six in all.
    for (int i = 0; i < 3; ++i) {
        alerts.queueButton(QStringLiteral("Save"));
        alerts.queueButton(QStringLiteral("OK"));
    }
    // The three commands aim at other entries: the latest is 3 June, a week ago is 2 June, and the
    // last asks for the next one.
    f.library()->selectLatestEntry();
    f.library()->selectNostalgiaItem(1001);
    f.library()->navigateUpOrDownEntries(1);
    QCOMPARE(alerts.count(), 6);
    QCOMPARE(dayOf(f.manager()->currentEntry()), QStringLiteral("2010-06-01"));
    // The typed word is still in the view after three failed saves, so the user can try again.
    QCOMPARE(f.shownText(0), QStringLiteral("one typed"));
}

PENLOFT_TEST_MAIN(TestTWLibraryCommands)
#include "tst_twlibrarycommands.moc"
