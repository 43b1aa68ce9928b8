// What the user typed survives every road that replaces the shown entry: the real main window,
// library hub, outline, journals list and editor, driven by the clicks a user makes.
#include "EditorTestSupport.h"
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "TWAppDefaultsKeys.h"
#include "TWCalendarTarget.h"
#include "TWEntriesDelegate.h"
#include "TWJournalFolderNames.h"
#include "TWJournalsDelegate.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKResizingTableView.h"
#include "TWLibraryViewManager.h"

#include <QFileInfo>

using namespace EditorTest;

namespace {

// The roads by which a click can replace the shown entry.
enum class Road
{
    ClickOtherEntry,        // the main road: the outline asks before it moves
    RenameThenOtherSession, // the shown journal renamed, another session of the entry clicked
    CtrlClickEntryRow,      // Ctrl-click on the selected entry's row deselects it
    CtrlClickJournalRow,    // Ctrl-click on the selected journal's row deselects it
    PressBelowJournals,     // a press below the last journal row clears the list
    LockShownJournal,       // the lock column locks the selected journal
};

} // namespace

Q_DECLARE_METATYPE(Road)

class TestTWJournalGuard : public QObject
{
    Q_OBJECT

private slots:
    void everyRoadAsksOnceAndKeepsWhatIsNotLeft_data();
    void everyRoadAsksOnceAndKeepsWhatIsNotLeft();
    void addedUnsavedSessionSurvivesRenameThenClick();
    void anotherObjectOfTheShownPackageIsTheShownEntry();
    void calendarDeleteOfTheEditedEntryLeavesNoPackage();
};

namespace {

TWKOutlineView* outline(Fixture& f)
{
    return f.library()->libraryViewManager()->entriesOutlineView();
}

TWKResizingTableView* journalsTable(Fixture& f)
{
    return f.library()->journalsDelegate()->journalsTableView();
}

// The outline row of an entry package, or of one of its sessions.
int rowOf(Fixture& f, const QString& packagePath, int session = -1)
{
    TWEntriesDelegate* entries = f.library()->entriesDelegate();
    TWJournalNode::Ptr node =
        entries->journalData() ? entries->journalData()->entryNodeWithPath(packagePath) : nullptr;
    if (node && session >= 0)
        node = node->childAtIndex(session);
    return node ? outline(f)->rowForItem(entries->indexForNode(node.get())) : -1;
}

QString shownPackage(Fixture& f)
{
    const std::shared_ptr<PFEntry> shown = f.twJournal()->shownEntry();
    return shown ? shown->packagePath() : QString();
}

// The rename window, as the user fills it in for the selected journal.
void renameSelectedJournal(Fixture& f, const QString& title)
{
    TWJournalsDelegate* journals = f.library()->journalsDelegate();
    journals->renameSelectedJournal();
    QVERIFY(journals->editWindow() && journals->editWindow()->isVisible());
    journals->renameTextField()->selectAll();
    QTest::keyClicks(journals->renameTextField(), title);
    journals->saveButton()->click();
    QVERIFY(!journals->editWindow()->isVisible());
}

} // namespace

void TestTWJournalGuard::everyRoadAsksOnceAndKeepsWhatIsNotLeft_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QString>("answer"); // "Save", "Don't Save" or "fail" (Save, and the write fails)
    const QList<QPair<const char*, Road>> roads{
        {"click on another entry", Road::ClickOtherEntry},
        {"journal renamed, other session, then another entry", Road::RenameThenOtherSession},
        {"Ctrl-click on the entry's row", Road::CtrlClickEntryRow},
        {"Ctrl-click on the journal's row", Road::CtrlClickJournalRow},
        {"press below the journals", Road::PressBelowJournals},
        {"lock the shown journal", Road::LockShownJournal},
    };
    for (const auto& [name, road] : roads)
        for (const QString& answer :
             {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("fail")})
            QTest::addRow("%s, %s", name, qPrintable(answer)) << road << answer;
}

void TestTWJournalGuard::everyRoadAsksOnceAndKeepsWhatIsNotLeft()
{
    QFETCH(Road, road);
    QFETCH(QString, answer);
    Fixture f;
    if (road == Road::LockShownJournal) {
        defaults().setBool(true, TWDefaultsKeys::lockingPasswordSet);
        QCOMPARE(PlKeychain::add(TWKeychainNames::lockingPasswordService(),
                                 TWKeychainNames::passwordsAccount(), QStringLiteral("brass key")),
                 PlKeychainStatus::Ok);
    }
    const auto shown = f.makeEntry(QDate(2004, 3, 5), {"first", "second"});
    const auto other = f.makeEntry(QDate(2004, 3, 9), {"other"});
    const QString otherInJournal = QDir(f.journal()).relativeFilePath(other->packagePath());
    f.select(shown);
    QCOMPARE(shownPackage(f), shown->packagePath());
    TWKOutlineViewExtensions::expandAllItems(outline(f));
    f.type(0, QStringLiteral(" typed"));
    QVERIFY(f.marked());

    PlAlertResponder alerts;
    QString journal = f.journal();
    if (road == Road::RenameThenOtherSession) {
        // Renaming asks nothing and keeps the entry; its other session is the same entry.
        renameSelectedJournal(f, QStringLiteral("Trips"));
        journal = f.root() + QStringLiteral("/Trips");
        QCOMPARE(f.twJournal()->pathToJournal(), journal);
        LibraryTest::clickRow(outline(f), rowOf(f, shownPackage(f), 1));
        QVERIFY(alerts.alerts().isEmpty());
        QCOMPARE(f.tabs()->selectedIndex(), 1);
        QCOMPARE(f.shownText(0), QStringLiteral("first typed"));
        QVERIFY(f.marked());
    }
    const QString package = shownPackage(f);
    QCOMPARE(QFileInfo(package).path().section(QLatin1Char('/'), 0, -3), journal);
    const bool fails = answer == QLatin1String("fail");
    if (fails)
        blockSessionFile(package);
    alerts.queueButton(fails ? QStringLiteral("Save") : answer);
    if (fails)
        alerts.queueButton(QStringLiteral("OK"));

    const int shownRow = outline(f)->selectedRow();
    QVERIFY(shownRow >= 0);
    TWKResizingTableView* table = journalsTable(f);
    QCOMPARE(f.library()->journalsDelegate()->selectedRow(), 0);
    const QRect journalRow = table->visualRect(table->model()->index(0, TWJournalsDelegate::JournalsColumn));
    switch (road) {
    case Road::ClickOtherEntry:
    case Road::RenameThenOtherSession:
        LibraryTest::clickRow(outline(f), rowOf(f, QDir(journal).filePath(otherInJournal)));
        break;
    case Road::CtrlClickEntryRow:
        LibraryTest::clickRow(outline(f), shownRow, 0, Qt::ControlModifier);
        break;
    case Road::CtrlClickJournalRow:
        LibraryTest::click(table->viewport(), journalRow.center(), Qt::ControlModifier);
        break;
    case Road::PressBelowJournals: {
        // The layout fits the table to its rows; the press below them is made in a table given
        // room for it, as Qt handles it in any table.
        table->resize(table->width(), table->height() + 2 * journalRow.height());
        const QPoint below(journalRow.center().x(), journalRow.bottom() + 4);
        QVERIFY2(table->viewport()->rect().contains(below), "no room below the journal rows");
        QCOMPARE(table->rowAt(below.y()), -1);
        LibraryTest::click(table->viewport(), below);
        break;
    }
    case Road::LockShownJournal:
        LibraryTest::clickTableRow(table, 0, TWJournalsDelegate::LockedColumn);
        break;
    }

    // One question, whoever asked it; a failed save says so, and nothing more is asked.
    QCOMPARE(alertTitles(alerts), fails ? (QStringList{kQuestion, kCouldNotSave}) : QStringList{kQuestion});
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    const QString lockMarker = QDir(journal).filePath(TWJournalFolderNames::lockMarker);
    if (fails) {
        // Nothing changes: the entry, its text, its mark, and the rows that show it.
        QCOMPARE(shownPackage(f), package);
        QCOMPARE(f.shownText(0), QStringLiteral("first typed"));
        QVERIFY(f.marked());
        QCOMPARE(outline(f)->selectedRowIndexes(), QList<int>{shownRow});
        QCOMPARE(f.library()->journalsDelegate()->selectedRow(), 0);
        QCOMPARE(f.twJournal()->pathToJournal(), journal);
        QVERIFY(!QFileInfo::exists(lockMarker));
        // The next try asks again and "Don't Save" still lets the entry go.
        alerts.clear();
        alerts.queueButton(QStringLiteral("Don't Save"));
        QVERIFY(f.twJournal()->checkAndSaveIfNeeded());
        QCOMPARE(alertTitles(alerts), QStringList{kQuestion});
        return;
    }

    QCOMPARE(f.storedText(package, 0),
             answer == QLatin1String("Save") ? QStringLiteral("first typed") : QStringLiteral("first"));
    QVERIFY(!f.marked());
    switch (road) {
    case Road::ClickOtherEntry:
    case Road::RenameThenOtherSession:
        QCOMPARE(f.shownText(0), QStringLiteral("other"));
        QCOMPARE(QFileInfo(shownPackage(f)).fileName(), QFileInfo(other->packagePath()).fileName());
        break;
    case Road::CtrlClickEntryRow:
        QVERIFY(!f.twJournal()->shownEntry());
        QVERIFY(outline(f)->selectedRowIndexes().isEmpty());
        break;
    case Road::CtrlClickJournalRow:
    case Road::PressBelowJournals:
        QVERIFY(!f.twJournal()->shownEntry());
        QCOMPARE(f.library()->journalsDelegate()->selectedRow(), -1);
        QVERIFY(f.twJournal()->pathToJournal().isEmpty());
        break;
    case Road::LockShownJournal:
        QVERIFY(!f.twJournal()->shownEntry());
        QVERIFY(QFileInfo::exists(lockMarker));
        QCOMPARE(f.library()->journalsDelegate()->selectedRow(), -1);
        break;
    }
}

void TestTWJournalGuard::addedUnsavedSessionSurvivesRenameThenClick()
{
    Fixture f;
    const auto made = f.makeEntry(QDate(2004, 3, 5), {"first"});
    const QString inJournal = QDir(f.journal()).relativeFilePath(made->packagePath());
    f.select(made);
    TWKOutlineViewExtensions::expandAllItems(outline(f));
    // A session added to the shown entry (as the new-session sheet does), not yet saved.
    const std::shared_ptr<PFEntry> held = f.twJournal()->shownEntry();
    held->addSessionWithTitle(QStringLiteral("Added"), QVariant::fromValue(text(QStringLiteral("added"))));
    f.twJournal()->didAddSessionToCurrentEntry(held);
    QCOMPARE(f.tabs()->numberOfItems(), 2);
    f.type(1, QStringLiteral(" typed"));
    QVERIFY(f.marked());

    PlAlertResponder alerts;
    renameSelectedJournal(f, QStringLiteral("Trips"));
    const QString package = f.root() + QStringLiteral("/Trips/") + inJournal;
    QCOMPARE(held->packagePath(), package);
    // The tree read again holds the editor's entry, with the row of the added session.
    QCOMPARE(f.library()->entriesDelegate()->entryObjectWithPath(package), held);
    QVERIFY(LibraryTest::rowNames(outline(f)).contains(QStringLiteral("Added")));

    LibraryTest::clickRow(outline(f), rowOf(f, package, 0));
    QVERIFY(alerts.alerts().isEmpty());
    QCOMPARE(f.twJournal()->shownEntry(), held);
    QCOMPARE(f.tabs()->numberOfItems(), 2);
    QCOMPARE(f.tabs()->selectedIndex(), 0);
    QCOMPARE(f.shownText(1), QStringLiteral("added typed"));
    QVERIFY(f.marked());

    f.twJournal()->saveEntryAction();
    QCOMPARE(f.storedText(package, 1), QStringLiteral("added typed"));
    QCOMPARE(PFEntry::entryByReferencingFile(package)->titleOfSessionAtIndex(1), QStringLiteral("Added"));
}

void TestTWJournalGuard::anotherObjectOfTheShownPackageIsTheShownEntry()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2004, 3, 5), {"first", "second"});
    f.select(entry);
    const std::shared_ptr<PFEntry> held = f.twJournal()->shownEntry();
    held->addSessionWithTitle(QStringLiteral("Added"), QVariant::fromValue(text(QStringLiteral("added"))));
    f.twJournal()->displayNewSessionInCurrentEntry();
    f.type(0, QStringLiteral(" typed"));

    // Another object read from the same package, as a tree read again holds it.
    PlAlertResponder alerts;
    QVERIFY(f.twJournal()->displayEntry(PFEntry::entryByReferencingFile(entry->packagePath()), 1, false));
    QVERIFY(alerts.alerts().isEmpty());
    QCOMPARE(f.twJournal()->shownEntry(), held);
    QCOMPARE(f.tabs()->numberOfItems(), 3);
    QCOMPARE(f.tabs()->selectedIndex(), 1);
    QCOMPARE(f.shownText(0), QStringLiteral("first typed"));
    QCOMPARE(f.shownText(2), QStringLiteral("added"));
    QVERIFY(f.marked());
}

void TestTWJournalGuard::calendarDeleteOfTheEditedEntryLeavesNoPackage()
{
    Fixture f;
    const QDate day(2004, 3, 5);
    const auto entry = f.makeEntry(day, {"first"});
    f.select(entry);
    // Shown from the calendar: the outline selects nothing, so its delete moves no selection.
    f.library()->deselectAllSelectedEntries();
    TWCalendarTarget* calendar = f.library()->calendarTarget();
    QVERIFY(f.library()->calendarTargetDidSelectEntry(calendar, entry, day));
    f.type(0, QStringLiteral(" typed"));

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Save"));
    f.library()->calendarTargetDidDeleteEntry(calendar, entry, day);
    QCOMPARE(alertTitles(alerts), QStringList{kQuestion});
    QVERIFY(!QFileInfo::exists(entry->packagePath()));
    QVERIFY(!f.twJournal()->shownEntry());
    QVERIFY(!f.marked());
}

PENLOFT_TEST_MAIN(TestTWJournalGuard)
#include "tst_twjournalguard.moc"
