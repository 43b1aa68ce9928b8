/*
 * Drives the entries outline through a real outline view over a journal written to a temporary
 * folder, and checks rows, selection, locks, deletion, drags and saved state. init() builds that
 * journal, an emptied defaults store and a new view and delegate before each test; cleanup() takes
 * them down in a fixed order. A test acts by clicks, keys or direct calls, then compares three
 * things: the rows shown, the text log the recording hub kept of the delegate's calls, and
 * sometimes the disk. Alerts are answered by buttons queued beforehand, so a queue must be filled
 * before the click or key that raises the alert. Many tests address rows and entries by number, so
 * they depend on the exact journal that init() writes.
 */
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWEntriesDelegate.h"
#include "TWKOutlineCell.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKeychainUtil.h"
#include "UndeletableFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using LibraryTest::clickRow;
using LibraryTest::rowNames;
using LibraryTest::writeEntry;

namespace {

// This is a reference to the one shared store, so what a test sets here is seen by the delegate at
// once and would reach the next test if init() did not empty it.
PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The hub as the outline sees it, writing down what it hears.
class RecordingHub : public TWEntriesDelegateManager
{
public:
    // The answer given to the question asked before a selection or a deletion. Setting it to false
    // plays an editor that refuses to let go of its entry.
    bool mayLeave = true;
    // Runs after the question is logged and before the answer is returned, so a test can change
    // things in the middle of the delegate's own call. An empty function is skipped.
    std::function<void()> whileAsked;
    // One line of text per call, in the order received. Tests compare the whole list or its last
    // line, so the exact wording and the order are both part of what is checked.
    QStringList calls;

    // Matches on the start of the line, so "ask" counts the questions whatever item they name.
    int count(const QString& prefix) const
    {
        return int(std::count_if(calls.cbegin(), calls.cend(),
                                 [&](const QString& c) { return c.startsWith(prefix); }));
    }

    // An entry gives a line such as "one 2004-03-05 1 changed": day, session index, flag. A null
    // entry means nothing is selected and gives just "none"; the index and the flag are dropped
    // there, so no test can see them.
    bool entriesDelegateDidSelectSessionAtIndex(TWEntriesDelegate*, int index,
                                                const std::shared_ptr<PFEntry>& entry, bool changed) override
    {
        calls.append(entry ? QStringLiteral("one %1 %2 %3")
                                 .arg(LibraryTest::dayText(entry))
                                 .arg(index)
                                 .arg(changed ? QStringLiteral("changed") : QStringLiteral("same"))
                           : QStringLiteral("none"));
        return true;
    }
    // The days are joined by commas in the order received. An empty list leaves nothing between
    // the two spaces, which is why a selected locked month is expected as "many  changed" with a
    // double space.
    bool entriesDelegateDidSelectEntries(TWEntriesDelegate*, const QList<std::shared_ptr<PFEntry>>& entries,
                                         bool changed) override
    {
        QStringList days;
        for (const auto& entry : entries)
            days.append(LibraryTest::dayText(entry));
        calls.append(QStringLiteral("many %1 %2")
                         .arg(days.join(QLatin1Char(',')),
                              changed ? QStringLiteral("changed") : QStringLiteral("same")));
        return true;
    }
    // A null item is logged as "ask nothing". That is what the delete key produces, since it asks
    // whether the editor may leave its entry without a new item to go to.
    bool entriesDelegateShouldSelectItem(TWEntriesDelegate*, TWJournalNode* item) override
    {
        calls.append(QStringLiteral("ask %1").arg(item ? item->displayName() : QStringLiteral("nothing")));
        if (whileAsked)
            whileAsked();
        return mayLeave;
    }
    // Unlike the question above, this one reads the item's name without a null check, so the
    // delegate has to pass a real node.
    void entriesDelegateClickedOnLockedItem(TWEntriesDelegate*, const TWJournalNode::Ptr& item) override
    {
        calls.append(QStringLiteral("locked %1").arg(item->displayName()));
    }
    // Logs how many items were passed, not how many entries they held: deleting a month with two
    // entries gives "deleted 1".
    void entriesDelegateDidDeleteItems(TWEntriesDelegate*, const QList<TWJournalNode::Ptr>& items) override
    {
        calls.append(QStringLiteral("deleted %1").arg(items.size()));
    }
    void entriesDelegateWillDeleteSessionAtIndex(TWEntriesDelegate*, int index) override
    {
        calls.append(QStringLiteral("delete session %1").arg(index));
    }
};

} // namespace

// The entries outline over a real journal on disk, in a real outline view.
class TestTWEntriesDelegate : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and around each row of a _data
    // table, so every row starts with a new journal and view.
    void init();
    void cleanup();

    void rowsCellsAndSessionRenaming();
    void selectionReportsAndRowsChangedFlags();
    void clickAsksTheHubOnceButNotForAnotherSessionOfTheEntry();
    void refusedClickLeavesTheSelection();
    void selectedEntriesGivesEachEntryOnceAndOnlyUnlockedOnesOfAMonth();
    void lockColumn_data();
    void lockColumn();
    void lockedMonthInTheFirstColumn_data();
    void lockedMonthInTheFirstColumn();
    void deleteAlertsAndMonthPruning_data();
    void deleteAlertsAndMonthPruning();
    void deletingSessions();
    void saveCheckRunsBeforeTheFirstDeleteAlert();
    void packageThatCannotBeDeletedIsNotShownAsGone();
    void selectByPathExpandsAndStopsAtALock();
    void selectByPathOfAnEntryWithoutThatSessionSelectsTheEntry();
    void nextAndPreviousEntry_data();
    void nextAndPreviousEntry();
    void selectionMemory_data();
    void selectionMemory();
    void dragsCarryPackageAddresses();
    void expandedItemsAreKeptPerJournal();
    void editorChangesFollowTheTree();

private:
    void makeOutline();
    // Opens the tree to the sessions. Most tests need this first, because rowOf() and fixed row
    // numbers see just the rows that are currently shown.
    void expandAll() { TWKOutlineViewExtensions::expandAllItems(m_outline); }
    // Gives the first row with that name, or -1 if none is shown. "Main" occurs once per entry, so
    // a particular session is reached as its entry's row plus one, or by number. The result goes
    // stale as soon as rows above it open, close or go.
    int rowOf(const QString& name) const { return int(rowNames(m_outline).indexOf(name)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_journal;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child widget. It dangles once the window is reset, until
    // makeOutline() sets it again.
    TWKOutlineView* m_outline = nullptr;
    std::unique_ptr<TWEntriesDelegate> m_entries;
    RecordingHub m_hub;
    int m_beeps = 0;
};

void TestTWEntriesDelegate::init()
{
    // keys() returns a separate list, so removing keys from the store does not disturb the loop.
    for (const QString& key : defaults().dictionaryRepresentation().keys())
        defaults().removeObjectForKey(key);
    // A new backend for each test keeps a password added by one row of lockColumn() from being
    // found by the next, which expects the alert for a missing password.
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    m_dir = std::make_unique<QTemporaryDir>();
    // The folder name matters: selectionMemory() looks for the stored selection under "Travel".
    // Changing it here means changing it there too.
    m_journal = m_dir->filePath(QStringLiteral("Travel"));
    // 2004: March 5 (two sessions) and 9, April 1; 2005: June 6.
    QVERIFY(!writeEntry(m_journal, QDate(2004, 3, 5), {QStringLiteral("Main"), QStringLiteral("Evening")})
                 .isEmpty());
    // Without a list of titles an entry gets one session, shown as "Main". The order by date gives
    // the indexes used with entryNodes(): 0 is 5 March, 1 is 9 March, 2 is 1 April and 3 is 6
    // June.
    QVERIFY(!writeEntry(m_journal, QDate(2004, 3, 9)).isEmpty());
    QVERIFY(!writeEntry(m_journal, QDate(2004, 4, 1)).isEmpty());
    QVERIFY(!writeEntry(m_journal, QDate(2005, 6, 6)).isEmpty());
    // Replaces the log, the answer and the callback in one go. The object stays at the same
    // address, which is what makeOutline() hands to the delegate.
    m_hub = RecordingHub();
    m_beeps = 0;
    TWKOutlineView::setBeepFunction([this] { ++m_beeps; });
    // This flag is static, so it outlives the delegate. selectionMemory() changes it, and setting
    // it here keeps the other tests from starting as a first restore.
    TWEntriesDelegate::setFirstRestoreDone(true);
    makeOutline();
}

void TestTWEntriesDelegate::cleanup()
{
    // The window goes first because its outline uses the delegate as model, data source and
    // delegate. Left to the members' own destruction, which runs in reverse order of declaration,
    // the delegate would go before the view.
    m_window.reset();
    m_entries.reset();
    // The beep function captured this test object, so it is taken out again before the object can
    // go away.
    TWKOutlineView::setBeepFunction({});
    PlKeychain::setBackend(nullptr);
    m_dir.reset();
}

void TestTWEntriesDelegate::makeOutline()
{
    // The old view must be gone before the next line replaces the delegate it points to.
    m_window.reset();
    m_entries = std::make_unique<TWEntriesDelegate>();
    m_entries->setLibraryManager(&m_hub);
    m_window = std::make_unique<QWidget>();
    m_window->resize(360, 600);
    m_outline = new TWKOutlineView(m_window.get());
    m_outline->setGeometry(0, 0, 360, 600);
    // Extended selection is what lets a Control click add a row to the selection instead of
    // replacing it.
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setUniformRowHeights(true);
    m_outline->setHeaderHidden(true);
    // One object serves as model, data source and delegate, so the view has to be connected to it
    // three times.
    m_outline->setModel(m_entries.get());
    m_outline->setDataSource(m_entries.get());
    m_outline->setDelegate(m_entries.get());
    m_outline->setDraggable(true);
    m_outline->setDeletable(true);
    m_outline->setItemDelegateForColumn(0, new TWKOutlineCell(m_outline));
    m_outline->setAutosaveExpandedItems(true);
    m_outline->setAutosaveName(QStringLiteral("Entries Outline Travel"));
    m_entries->setEntriesOutlineView(m_outline);
    // The journal is given last, when the hub, the view and the autosave name are already in place
    // for whatever reading it sets off.
    m_entries->setParentPath(m_journal);
    m_window->show();
    // Clicks and visualRect() need a window that is really laid out on screen, so the tests wait
    // for it here.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestTWEntriesDelegate::rowsCellsAndSessionRenaming()
{
    QCOMPARE(rowNames(m_outline), (QStringList{"2004", "2005"}));
    // Opened fully, the journal has 14 rows, numbered 0 to 13. Row 2 is 5 March, row 3 its "Main"
    // and row 4 its "Evening", the second session that several tests address simply as 4.
    expandAll();
    QCOMPARE(rowNames(m_outline),
             (QStringList{"2004", "March", "Friday 5 March 2004", "Main", "Evening", "Tuesday 9 March 2004",
                          "Main", "April", "Thursday 1 April 2004", "Main", "2005", "June",
                          "Monday 6 June 2005", "Main"}));
    const QModelIndex year = m_outline->itemAtRow(0);
    const QModelIndex entry = m_outline->itemAtRow(2);
    const QModelIndex session = m_outline->itemAtRow(4);
    QCOMPARE(m_entries->columnCount(), 3);
    QCOMPARE(TWEntriesDelegate::columnIdentifier(TWEntriesDelegate::LockedColumn), QStringLiteral("locked"));
    QCOMPARE(year.data(Qt::DecorationRole).value<QImage>(),
             TWEntriesDelegate::imageForNodeType(TWJournalNode::Year));
    QCOMPARE(entry.data(Qt::DecorationRole).value<QImage>(),
             TWEntriesDelegate::imageForNodeType(TWJournalNode::Entry));
    // Years and entries carry an icon, sessions none. They are told apart by the text colour
    // checked below.
    QVERIFY(!session.data(Qt::DecorationRole).isValid());
    QVERIFY(!TWEntriesDelegate::imageForNodeType(TWJournalNode::Month).isNull());
    QCOMPARE(session.data(Qt::ForegroundRole).value<QColor>(), QColor(34, 124, 218));
    QCOMPARE(m_outline->visualRect(entry).height(), TWEntriesDelegate::rowHeight);
    // Only session titles are edited in place; the entry is told, with the notification.
    QVERIFY(!(entry.flags() & Qt::ItemIsEditable));
    QVERIFY(session.flags() & Qt::ItemIsEditable);
    // The refusal must come from setData() itself, not just from the flags, as a caller can reach
    // it without asking for them.
    QVERIFY(!m_entries->setData(entry, QStringLiteral("x")));
    QVERIFY(m_entries->setData(session, QStringLiteral("Night")));
    QCOMPARE(session.data().toString(), QStringLiteral("Night"));
    // Reads the title back through the entry's own node, to show that the rename reached the entry
    // and not just the text of the row. "Evening" was session 1.
    const TWJournalNode* node = m_entries->nodeForIndex(entry);
    QCOMPARE(node->representedEntry()->titleOfSessionAtIndex(1), QStringLiteral("Night"));
    // The lock column shows locks only while a locking password is set.
    const QModelIndex lock = year.siblingAtColumn(TWEntriesDelegate::LockedColumn);
    QVERIFY(!lock.data(Qt::DecorationRole).isValid());
    // The same index is read before and after this switch with no reload between, so the lock
    // column has to look at the defaults each time it is asked for its image.
    defaults().setBool(true, QStringLiteral("Locking Password Set"));
    QCOMPARE(lock.data(Qt::DecorationRole).value<QImage>(), TWEntriesDelegate::lockImage(false));
    // Entry rows show no lock image even with the password switch on; the open lock above belongs
    // to the year.
    QVERIFY(!entry.siblingAtColumn(TWEntriesDelegate::LockedColumn).data(Qt::DecorationRole).isValid());
}

void TestTWEntriesDelegate::selectionReportsAndRowsChangedFlags()
{
    expandAll();
    // one, many, one, none: the flag says when the editor goes from one entry to several and back.
    clickRow(m_outline, rowOf(QStringLiteral("Tuesday 9 March 2004")));
    // Adding a second entry moves the editor from one to several, so the flag turns to "changed".
    // Clicking row 4 alone brings it back to one, which is "changed" again, while the very first
    // click was "same".
    clickRow(m_outline, rowOf(QStringLiteral("Thursday 1 April 2004")), 0, Qt::ControlModifier);
    clickRow(m_outline, 4); // the second session of 5 March
    m_outline->deselectAll();
    // The questions are filtered out here, leaving the reports in their order.
    QCOMPARE(m_hub.calls.filter(QRegularExpression(QStringLiteral("^(one|many|none)"))),
             (QStringList{"one 2004-03-09 0 same", "many 2004-03-09,2004-04-01 changed",
                          "one 2004-03-05 1 changed", "none"}));
    QCOMPARE(m_entries->numberOfSelectedEntries(), 0);

    // A year row with one of its entries reports each entry once.
    m_hub.calls.clear();
    // The year stands for its three entries: 5 March, 9 March and 1 April. Adding the row of 1
    // April, which the year already covers, must give the same three days again, now with "same"
    // because several were selected before too.
    clickRow(m_outline, rowOf(QStringLiteral("2004")));
    clickRow(m_outline, rowOf(QStringLiteral("Thursday 1 April 2004")), 0, Qt::ControlModifier);
    QCOMPARE(m_hub.calls.filter(QStringLiteral("many")),
             (QStringList{"many 2004-03-05,2004-03-09,2004-04-01 changed",
                          "many 2004-03-05,2004-03-09,2004-04-01 same"}));
    QCOMPARE(m_entries->numberOfSelectedEntries(), 3);
}

void TestTWEntriesDelegate::clickAsksTheHubOnceButNotForAnotherSessionOfTheEntry()
{
    expandAll();
    clickRow(m_outline, rowOf(QStringLiteral("Friday 5 March 2004")));
    QCOMPARE(m_hub.count(QStringLiteral("ask")), 1);
    QCOMPARE(m_hub.calls.first(), QStringLiteral("ask Friday 5 March 2004"));
    // Another session of the same entry: the editor only changes tab.
    clickRow(m_outline, 4);
    QCOMPARE(m_hub.count(QStringLiteral("ask")), 1);
    QCOMPARE(m_hub.calls.last(), QStringLiteral("one 2004-03-05 1 same"));
    // Another entry asks again; an arrow key onto another entry asks too.
    clickRow(m_outline, rowOf(QStringLiteral("Tuesday 9 March 2004")));
    QCOMPARE(m_hub.count(QStringLiteral("ask")), 2);
    // Up from 9 March lands on row 4, the "Evening" session of 5 March. That is another entry, so
    // the hub is asked a third time, and the report names session 1.
    QTest::keyClick(m_outline, Qt::Key_Up);
    QCOMPARE(m_hub.count(QStringLiteral("ask")), 3);
    QCOMPARE(m_hub.calls.last(), QStringLiteral("one 2004-03-05 1 same"));
}

void TestTWEntriesDelegate::refusedClickLeavesTheSelection()
{
    expandAll();
    clickRow(m_outline, rowOf(QStringLiteral("Tuesday 9 March 2004")));
    m_hub.mayLeave = false;
    // Cleared after the first click, so the comparison below proves that the refused click led to
    // the question and to no selection report.
    m_hub.calls.clear();
    clickRow(m_outline, rowOf(QStringLiteral("Thursday 1 April 2004")));
    QCOMPARE(m_hub.calls, QStringList{QStringLiteral("ask Thursday 1 April 2004")});
    QCOMPARE(m_outline->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Tuesday 9 March 2004"))});
}

void TestTWEntriesDelegate::selectedEntriesGivesEachEntryOnceAndOnlyUnlockedOnesOfAMonth()
{
    expandAll();
    // Locks a single entry inside a month that itself stays unlocked.
    QVERIFY(m_entries->entryNodes().at(1)->lock()); // 9 March
    // 5 March is reached three ways: through March, by its own row and by its session in row 4. It
    // must come out once. 9 March is reached through the month but is locked, so it is left out,
    // and 1 April makes the second day.
    m_outline->selectRowIndexes({rowOf(QStringLiteral("March")), rowOf(QStringLiteral("Friday 5 March 2004")),
                                 4, rowOf(QStringLiteral("Thursday 1 April 2004"))});
    QStringList days;
    for (const auto& entry : m_entries->selectedEntries())
        days.append(LibraryTest::dayText(entry));
    QCOMPARE(days, (QStringList{"2004-03-05", "2004-04-01"}));
    QCOMPARE(m_hub.calls.last(), QStringLiteral("many 2004-03-05,2004-04-01 changed"));
}

void TestTWEntriesDelegate::lockColumn_data()
{
    // The switch in the defaults and the password in the keychain are separate inputs, because the
    // delegate treats "no locking wanted" and "wanted, but no password found" differently. The
    // "locked" column is the month's state after the click.
    QTest::addColumn<bool>("passwordSet");
    QTest::addColumn<bool>("passwordInKeychain");
    QTest::addColumn<bool>("lockedBefore");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("alert");

    QTest::newRow("month locks with a password")
        << true << true << false << "March" << true << QStringList() << "";
    QTest::newRow("no password: alert")
        << true << false << false << "March" << false << QStringList() << "No Locking Password";
    // The month is still locked after the click. The delegate just tells the hub "locked March"
    // and leaves the unlocking to it, and this hub does nothing but write it down.
    QTest::newRow("locked month with a password: unlock")
        << true << true << true << "March" << true << QStringList{"locked March"} << "";
    // Without a locking password the lock column is a normal click, whatever the lock.
    QTest::newRow("no password set, locked month: a normal click")
        << false << false << true << "March" << true << QStringList{"ask March", "many  changed"}
        << ""; // a locked month gives no entries
    QTest::newRow("entry: a normal click")
        << true << true << false << "Tuesday 9 March 2004" << false
        << QStringList{"ask Tuesday 9 March 2004", "one 2004-03-09 0 same"} << "";
}

void TestTWEntriesDelegate::lockColumn()
{
    QFETCH(bool, passwordSet);
    QFETCH(bool, passwordInKeychain);
    QFETCH(bool, lockedBefore);
    QFETCH(QString, row);
    QFETCH(bool, locked);
    QFETCH(QStringList, calls);
    QFETCH(QString, alert);
    defaults().setBool(passwordSet, QStringLiteral("Locking Password Set"));
    if (passwordInKeychain)
        QCOMPARE(PlKeychain::add(TWKeychainNames::lockingPasswordService(),
                                 TWKeychainNames::passwordsAccount(), QStringLiteral("brass")),
                 PlKeychainStatus::Ok);
    expandAll();
    // First year, first month: March 2004. It is watched in the entry row of the table as well,
    // where the click must leave it unlocked.
    const TWJournalNode::Ptr month = m_entries->journalData()->childAtIndex(0)->childAtIndex(0);
    if (lockedBefore)
        QVERIFY(month->lock());
    PlAlertResponder alerts;
    // A button is queued just for the row that expects an alert.
    if (!alert.isEmpty())
        alerts.queueButton(QStringLiteral("OK"));
    clickRow(m_outline, rowOf(row), TWEntriesDelegate::LockedColumn);
    QCOMPARE(m_hub.calls, calls);
    // For rows without an alert this compares with an empty title, so it also checks that none
    // came up.
    QCOMPARE(alerts.last().title, alert);
    QCOMPARE(month->isLocked(), locked);
    // The lock is a file in the month's folder. Testing for it shows that the state in memory and
    // on disk agree, both after a lock and when nothing was locked.
    QCOMPARE(QFileInfo::exists(month->path() + QStringLiteral("/.journal_volatile")), locked);
    // A month locked from the lock column is collapsed with all below it.
    if (locked && !lockedBefore)
        QVERIFY(!m_outline->isExpanded(m_entries->indexForNode(month.get())));
}

void TestTWEntriesDelegate::lockedMonthInTheFirstColumn_data()
{
    QTest::addColumn<bool>("hideLocks");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("alerts");
    QTest::addColumn<QStringList>("calls");
    // With locks shown, a click on the name of a locked month does nothing at all, not even ask
    // the hub. With locks hidden there is no lock to click, so the name raises the alert, and the
    // hub hears of it just when "Unlock" is chosen.
    QTest::newRow("locks shown: nothing") << false << "" << 0 << QStringList();
    QTest::newRow("locks hidden: unlock") << true << "Unlock" << 1 << QStringList{"locked March"};
    QTest::newRow("locks hidden: cancel") << true << "Cancel" << 1 << QStringList();
}

void TestTWEntriesDelegate::lockedMonthInTheFirstColumn()
{
    QFETCH(bool, hideLocks);
    QFETCH(QString, answer);
    QFETCH(int, alerts);
    QFETCH(QStringList, calls);
    defaults().setBool(hideLocks, QStringLiteral("Hide Library Locks"));
    expandAll();
    QVERIFY(m_entries->journalData()->childAtIndex(0)->childAtIndex(0)->lock());
    PlAlertResponder responder;
    if (!answer.isEmpty())
        responder.queueButton(answer);
    clickRow(m_outline, rowOf(QStringLiteral("March")));
    QCOMPARE(responder.count(), alerts);
    if (alerts)
        QCOMPARE(responder.last().title, QStringLiteral("Item Locked"));
    QCOMPARE(m_hub.calls, calls);
    // Holds for all three rows: a locked month is not selected by this click, even when the user
    // chose to unlock it.
    QVERIFY(m_outline->selectedRowIndexes().isEmpty());
}

void TestTWEntriesDelegate::deleteAlertsAndMonthPruning_data()
{
    // "left" lists the days that must remain of the four. The text depends on what is selected: a
    // single entry, month or year has its own message, and a mixed or longer selection gets the
    // general one.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("one entry")
        << QStringList{"Tuesday 9 March 2004"} << "Delete Entry?"
        << "Are you sure you want to delete the selected entry? You cannot undo this action."
        << "Delete Entry" << QStringList{"2004-03-05", "2004-04-01", "2005-06-06"};
    QTest::newRow("last entry of a month and year")
        << QStringList{"Monday 6 June 2005"} << "Delete Entry?"
        << "Are you sure you want to delete the selected entry? You cannot undo this action."
        << "Delete Entry" << QStringList{"2004-03-05", "2004-03-09", "2004-04-01"};
    QTest::newRow("a month")
        << QStringList{"March"} << "Delete Entries?"
        << "Are you sure you want to delete all the entries for the selected month? You cannot "
           "undo this action."
        << "Delete Entries" << QStringList{"2004-04-01", "2005-06-06"};
    QTest::newRow("a year")
        << QStringList{"2005"} << "Delete Entries?"
        << "Are you sure you want to delete all the entries for the selected year? You cannot "
           "undo this action."
        << "Delete Entries" << QStringList{"2004-03-05", "2004-03-09", "2004-04-01"};
    QTest::newRow("several")
        << QStringList{"Friday 5 March 2004", "Thursday 1 April 2004"} << "Delete Entries?"
        << "Are you sure you want to delete all the selected items? You cannot undo this action."
        << "Delete Entries" << QStringList{"2004-03-09", "2005-06-06"};
}

void TestTWEntriesDelegate::deleteAlertsAndMonthPruning()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, button);
    QFETCH(QStringList, left);
    expandAll();
    QList<int> selected;
    for (const QString& row : rows)
        selected.append(rowOf(row));
    m_outline->selectRowIndexes(selected);
    // Taken before the first key press, so the cancelled deletion can be compared row by row with
    // the tree as it was.
    const QStringList before = rowNames(m_outline);

    // "Cancel" (the default) deletes nothing.
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Cancel"));
    // Backspace is used for the cancelled round and Delete for the real one, so both keys are
    // shown to start a deletion.
    QTest::keyClick(m_outline, Qt::Key_Backspace);
    QCOMPARE(alerts.last().title, title);
    QCOMPARE(alerts.last().message, message);
    QCOMPARE(alerts.last().buttons, (QStringList{QStringLiteral("Cancel"), button}));
    QCOMPARE(alerts.last().style, PlAlert::Style::Critical);
    QCOMPARE(rowNames(m_outline), before);

    m_hub.calls.clear();
    alerts.queueButton(button);
    QTest::keyClick(m_outline, Qt::Key_Delete);
    QCOMPARE(alerts.count(), 2);
    // The order is the point: first the question whether the editor may leave, then the empty
    // selection, then the deletion report. The editor has let go of the entry before the hub hears
    // that it went. The number counts selected rows, so the month gives 1 and the two separate
    // entries give 2.
    QCOMPARE(m_hub.calls, (QStringList{"ask nothing", "none", "deleted " + QString::number(rows.size())}));
    QStringList days;
    for (const auto& entry : m_entries->entriesArray())
        days.append(LibraryTest::dayText(entry));
    QCOMPARE(days, left);
    // The disk agrees, and emptied months and years are gone with their folders.
    TWEntriesDelegate reread;
    reread.setParentPath(m_journal);
    QCOMPARE(reread.entriesArray().size(), left.size());
    // The folders follow the days left. Deleting 9 March leaves 5 March, so "2004/March" must
    // stay; deleting 6 June, the one entry of 2005, must take the year's folder along.
    QCOMPARE(QFileInfo::exists(m_journal + QStringLiteral("/2005")),
             left.contains(QStringLiteral("2005-06-06")));
    QCOMPARE(QFileInfo::exists(m_journal + QStringLiteral("/2004/March")),
             left.contains(QStringLiteral("2004-03-05")) || left.contains(QStringLiteral("2004-03-09")));
}

void TestTWEntriesDelegate::deletingSessions()
{
    expandAll();
    PlAlertResponder alerts;
    // One session of an entry with two: the hub has the editor delete it; nothing goes here.
    m_outline->selectRowIndexes({4});
    m_hub.calls.clear();
    QTest::keyClick(m_outline, Qt::Key_Delete);
    QCOMPARE(alerts.count(), 0);
    // Session 1 is "Evening", the row selected above. The delegate passes the index on and raises
    // no alert of its own.
    QCOMPARE(m_hub.calls, (QStringList{"ask nothing", "delete session 1"}));
    QCOMPARE(m_entries->entryNodes().size(), 4);

    // The only session of an entry: asked once, with the only-session text, and the package goes.
    const QString package = m_entries->entryNodes().at(1)->path();
    // The row below the entry is its one session, so deleting it would leave an entry with none.
    m_outline->selectRowIndexes({rowOf(QStringLiteral("Tuesday 9 March 2004")) + 1});
    alerts.queueButton(QStringLiteral("Delete Entry"));
    QTest::keyClick(m_outline, Qt::Key_Delete);
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().message,
             QStringLiteral("This is the only session in this entry. Are you sure you want "
                            "to delete the whole entry? You cannot undo this action."));
    QVERIFY(!QFileInfo::exists(package));
    QCOMPARE(m_entries->entryNodes().size(), 3);
}

void TestTWEntriesDelegate::saveCheckRunsBeforeTheFirstDeleteAlert()
{
    expandAll();
    m_outline->selectRowIndexes({rowOf(QStringLiteral("Tuesday 9 March 2004"))});
    const QString package = m_entries->entryNodes().at(1)->path();
    PlAlertResponder alerts;
    // The editor's pending save lands before the alert, so the deleted package stays deleted.
    int alertsWhenAsked = -1;
    // Stands in for an editor that still has a change to save when it is asked. It captures local
    // variables by reference, so it may run no later than this test and is emptied below.
    m_hub.whileAsked = [&] {
        alertsWhenAsked = alerts.count();
        m_entries->entryNodes().at(1)->representedEntry()->setTitle(QStringLiteral("Edited"), 0, false);
    };
    alerts.queueButton(QStringLiteral("Delete Entry"));
    QTest::keyClick(m_outline, Qt::Key_Delete);
    QCOMPARE(alertsWhenAsked, 0);
    QVERIFY(!QFileInfo::exists(package));

    // A refused save check asks nothing and deletes nothing.
    m_hub.mayLeave = false;
    // With the callback gone, the next question does nothing but return the refusal.
    m_hub.whileAsked = {};
    m_outline->selectRowIndexes({rowOf(QStringLiteral("Thursday 1 April 2004"))});
    QTest::keyClick(m_outline, Qt::Key_Delete);
    // Still the one alert from the first deletion: the refusal comes before the second would be
    // raised. Three entries remain of the four.
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(m_entries->entryNodes().size(), 3);
}

void TestTWEntriesDelegate::packageThatCannotBeDeletedIsNotShownAsGone()
{
    expandAll();
    const QString package = m_entries->entryNodes().at(2)->path(); // 1 April
    // Covers the folder that holds the package, here the April folder, because removing something
    // needs rights on the folder around it. As a local object it ends before cleanup() removes the
    // temporary directory.
    UndeletableFolder locked(QFileInfo(package).path());
    // Whether the protection takes hold depends on the system the test runs on; without it the
    // failure cannot be produced, so the test is skipped, not failed.
    if (!locked.isActive())
        QSKIP("this file system lets every deletion through");
    // One item that will fail together with one that can go. The failure on 1 April must not keep
    // 2005 from being deleted.
    m_outline->selectRowIndexes(
        {rowOf(QStringLiteral("Thursday 1 April 2004")), rowOf(QStringLiteral("2005"))});
    PlAlertResponder alerts;
    // Two answers in order: the first confirms the deletion, the second dismisses the report of
    // the failure.
    alerts.queueButton(QStringLiteral("Delete Entries"));
    alerts.queueButton(QStringLiteral("OK"));
    QTest::keyClick(m_outline, Qt::Key_Delete);
    QCOMPARE(alerts.count(), 2);
    QCOMPARE(alerts.last().title, QStringLiteral("Could Not Delete"));
    QVERIFY(alerts.last().message.contains(package));
    // The journal was read again: what is on disk is shown, what went is gone.
    QStringList days;
    for (const auto& entry : m_entries->entriesArray())
        days.append(LibraryTest::dayText(entry));
    QCOMPARE(days, (QStringList{"2004-03-05", "2004-03-09", "2004-04-01"}));
}

void TestTWEntriesDelegate::selectByPathExpandsAndStopsAtALock()
{
    const QString march9 = m_entries->entryNodes().at(1)->path();
    // The tree is still closed here, so the call has to open the year, the month and the entry by
    // itself. Session 0 is the row just below its entry, hence the plus one.
    m_entries->selectEntryAtPath(march9, 0);
    QCOMPARE(m_outline->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Tuesday 9 March 2004")) + 1});
    QCOMPARE(m_hub.calls.last(), QStringLiteral("one 2004-03-09 0 same"));

    // Into a locked month: the year opens, nothing is selected; with warnings the alert says why.
    m_outline->deselectAll();
    TWKOutlineViewExtensions::collapseAllItems(m_outline);
    QVERIFY(m_entries->journalData()->childAtIndex(0)->childAtIndex(0)->lock());
    PlAlertResponder alerts;
    // The last argument decides whether a lock on the way is reported. Without it the attempt ends
    // silently, with the tree opened as far as the locked month.
    m_entries->selectEntryAtPath(march9, 0, false);
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(rowNames(m_outline), (QStringList{"2004", "March", "April", "2005"}));
    QVERIFY(m_outline->selectedRowIndexes().isEmpty());
    alerts.queueButton(QStringLiteral("OK"));
    m_entries->selectEntryAtPath(march9, 0, true);
    QCOMPARE(alerts.last().title, QStringLiteral("Item Locked"));
    QVERIFY(m_outline->selectedRowIndexes().isEmpty());
    // A path of no entry changes nothing.
    m_entries->selectEntryAtPath(m_journal + QStringLiteral("/2010/May/01 Saturday.pfentry"), 0, true);
    // The count stays at the 1 of the previous step: an unknown path raises no alert, even with
    // warnings on.
    QCOMPARE(alerts.count(), 1);
}

void TestTWEntriesDelegate::selectByPathOfAnEntryWithoutThatSessionSelectsTheEntry()
{
    const QString april = m_entries->entryNodes().at(2)->path();
    // 1 April has a single session, so index 3 is out of range and the choice falls back to the
    // entry's own row. The next call uses index 1, which 5 March does have.
    m_entries->selectEntryAtPath(april, 3);
    QCOMPARE(m_outline->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Thursday 1 April 2004"))});
    m_entries->selectEntryAtPath(m_entries->entryNodes().at(0)->path(), 1);
    QCOMPARE(m_hub.calls.last(), QStringLiteral("one 2004-03-05 1 same"));
}

void TestTWEntriesDelegate::nextAndPreviousEntry_data()
{
    QTest::addColumn<QString>("selected"); // empty: no selection
    QTest::addColumn<QString>("next");     // "beep": none
    QTest::addColumn<QString>("previous");
    // Without a selection, next starts at the first entry and previous has nowhere to go. The
    // first row, a year, behaves the same: its first entry lies below it and nothing lies above.
    QTest::newRow("no selection") << ""
                                  << "2004-03-05"
                                  << "beep";
    QTest::newRow("first row") << "2004"
                               << "2004-03-05"
                               << "beep";
    // A session stands for its entry: next is the entry after it, previous the one before.
    QTest::newRow("last row") << "Main@last"
                              << "beep"
                              << "2004-04-01";
    QTest::newRow("session of the last entry of a month") << "Main@9 March"
                                                          << "2004-04-01"
                                                          << "2004-03-05";
    QTest::newRow("entry after a month row") << "Thursday 1 April 2004"
                                             << "2005-06-06"
                                             << "2004-03-09";
    // June is a month row. Next is the entry inside it, 6 June, and previous is the last one above
    // it, 1 April.
    QTest::newRow("month after a year row") << "June"
                                            << "2005-06-06"
                                            << "2004-04-01";
}

void TestTWEntriesDelegate::nextAndPreviousEntry()
{
    QFETCH(QString, selected);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    expandAll();
    const QStringList names = rowNames(m_outline);
    // "Main" alone would not say which session is meant, so two made-up names in the table are
    // turned into rows here. An empty name leaves -1 and nothing selected.
    int row = -1;
    if (selected == QLatin1String("Main@last"))
        row = int(names.size()) - 1;
    else if (selected == QLatin1String("Main@9 March"))
        row = rowOf(QStringLiteral("Tuesday 9 March 2004")) + 1;
    else if (!selected.isEmpty())
        row = rowOf(selected);
    if (row >= 0)
        m_outline->selectRowIndexes({row});
    const auto answer = [this](const std::shared_ptr<PFEntry>& entry) {
        return entry ? LibraryTest::dayText(entry) : QStringLiteral("beep");
    };
    m_beeps = 0;
    // Both calls are measured from the same selected row, so neither may move the selection. From
    // 9 March, next gives 1 April; had that become the selection, previous would give 9 March
    // instead of the expected 5 March.
    QCOMPARE(answer(m_entries->nextEntry()), next);
    // A null result must come with exactly one beep and a found entry with none. The counter is
    // set back to zero before each of the two calls.
    QCOMPARE(m_beeps, next == QLatin1String("beep") ? 1 : 0);
    m_beeps = 0;
    QCOMPARE(answer(m_entries->previousEntry()), previous);
    QCOMPARE(m_beeps, previous == QLatin1String("beep") ? 1 : 0);
}

void TestTWEntriesDelegate::selectionMemory_data()
{
    QTest::addColumn<bool>("firstRestore");
    QTest::addColumn<bool>("showLastEntryAtLaunch");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("restored");
    // The launch setting matters to the first restore alone. A later one goes ahead with the
    // setting off, while a first one is held back by it even though a selection is stored.
    QTest::newRow("later restore") << false << false << true << true;
    QTest::newRow("first restore, shown at launch") << true << true << true << true;
    QTest::newRow("first restore, not shown at launch") << true << false << true << false;
    QTest::newRow("nothing stored") << false << true << false << false;
}

void TestTWEntriesDelegate::selectionMemory()
{
    QFETCH(bool, firstRestore);
    QFETCH(bool, showLastEntryAtLaunch);
    QFETCH(bool, stored);
    QFETCH(bool, restored);
    expandAll();
    // Rows 5 and 11 of the opened tree. Stored numbers mean the same entries just as long as the
    // tree is open the same way when they are read back.
    const QList<int> rows{rowOf(QStringLiteral("Tuesday 9 March 2004")), rowOf(QStringLiteral("June"))};
    if (stored) {
        m_outline->selectRowIndexes(rows);
        m_entries->recordOutlineSelectionsInDefaults();
        // Row numbers in the program's archive, under the journal folder's name.
        const QByteArray data = defaults()
                                    .dictionaryForKey(QStringLiteral("Entry Selections"))
                                    .value(QStringLiteral("Travel"))
                                    .toByteArray();
        QCOMPARE(PlArchive::unarchive(data).value_or(QVariant()).toList(),
                 (QVariantList{rows.at(0), rows.at(1)}));
    } else {
        // Unreadable bytes count as nothing stored.
        defaults().setObject(QVariantMap{{QStringLiteral("Travel"), QByteArray("garbage")}},
                             QStringLiteral("Entry Selections"));
    }
    // Selects something else first. A successful restore must replace this row, and a failed one
    // must clear it, as the empty list below expects.
    m_outline->selectRowIndexes({0});
    defaults().setBool(showLastEntryAtLaunch, QStringLiteral("Show Last Entry At Launch"));
    // The table says whether this is the first restore, the flag whether it has already happened,
    // so the value is turned round.
    TWEntriesDelegate::setFirstRestoreDone(!firstRestore);
    QCOMPARE(m_entries->recoverOutlineSelectionsFromDefaults(), restored);
    QCOMPARE(m_outline->selectedRowIndexes(), restored ? rows : QList<int>());
    // The flag is set afterwards whatever the outcome, so a restore that was held back or found
    // nothing still uses up the first one.
    QVERIFY(TWEntriesDelegate::firstRestoreDone());
}

void TestTWEntriesDelegate::dragsCarryPackageAddresses()
{
    expandAll();
    QVERIFY(m_entries->journalData()->childAtIndex(0)->childAtIndex(1)->lock()); // April
    // Returns the dragged paths relative to the journal, which keeps the temporary folder's name
    // out of the comparisons. A refused drag becomes the word "refused", so it cannot be mistaken
    // for one that was accepted with no paths.
    const auto write = [this](const QStringList& rows) {
        QModelIndexList items;
        for (const QString& row : rows)
            items.append(m_outline->itemAtRow(rowOf(row)));
        QMimeData data;
        const bool written = m_entries->outlineViewWriteItems(m_outline, items, &data);
        QStringList paths;
        for (const QUrl& url : data.urls())
            paths.append(QDir(m_journal).relativeFilePath(url.toLocalFile()));
        return written ? paths : QStringList{QStringLiteral("refused")};
    };
    // A year gives its unlocked entries; an entry inside it is not given twice; sessions give none.
    QCOMPARE(write({"2004", "Tuesday 9 March 2004"}),
             (QStringList{"2004/March/05 Friday.pfentry", "2004/March/09 Tuesday.pfentry"}));
    // Both names are found under 5 March, as rowOf() takes the first "Main". Sessions have no
    // package of their own to drag, so a selection of sessions alone is refused.
    QCOMPARE(write({"Main", "Evening"}), QStringList{QStringLiteral("refused")});
    // Other programs get copies only.
    QCOMPARE(m_outline->draggingSourceOperationMask(), Qt::DropActions(Qt::CopyAction));
}

void TestTWEntriesDelegate::expandedItemsAreKeptPerJournal()
{
    m_outline->expandItem(m_outline->itemAtRow(1)); // 2005
    // The open year is stored as a text key and not as a row number, under a defaults key made
    // from the autosave name. It is there right after the expansion, with no separate save.
    QCOMPARE(defaults().arrayForKey(TWKOutlineView::autosaveKey(QStringLiteral("Entries Outline Travel"))),
             QVariantList{QStringLiteral("20050000")});
    // Another journal read in the same outline opens what it kept, not what this one kept.
    m_outline->setAutosaveName(QStringLiteral("Entries Outline Other"));
    QVERIFY(!TWKOutlineViewExtensions::hasExpandedItems(m_outline));
    m_outline->setAutosaveName(QStringLiteral("Entries Outline Travel"));
    QCOMPARE(rowNames(m_outline), (QStringList{"2004", "2005", "June"}));
    // A locked item does not open again.
    QVERIFY(m_entries->journalData()->childAtIndex(1)->lock());
    m_outline->setAutosaveName(QStringLiteral("Entries Outline Other"));
    m_outline->setAutosaveName(QStringLiteral("Entries Outline Travel"));
    QCOMPARE(rowNames(m_outline), (QStringList{"2004", "2005"}));
}

void TestTWEntriesDelegate::editorChangesFollowTheTree()
{
    expandAll();
    // A new entry in a new year: made, opened and selected, the expansion of the rest kept.
    const QString path = writeEntry(m_journal, QDate(2006, 1, 2));
    m_entries->addNewEntry(PFEntry::entryByReferencingFile(path), true);
    QCOMPARE(m_hub.calls.last(), QStringLiteral("one 2006-01-02 0 same"));
    QVERIFY(rowNames(m_outline).contains(QStringLiteral("Evening")));
    QCOMPARE(m_outline->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Monday 2 January 2006"))});

    // The selected entry moves to another day: its old row goes, the new one is selected.
    const std::shared_ptr<PFEntry> entry = m_entries->entryObjectWithPath(path);
    QVERIFY(entry->changeEntryDateToDate(QDate(2006, 1, 3), true));
    // The entry already carries the new date by now, so the old one is passed along for finding
    // the row that has to go.
    m_entries->didChangeDateOfSelectedEntry(entry, QDate(2006, 1, 2), false);
    QVERIFY(!rowNames(m_outline).contains(QStringLiteral("Monday 2 January 2006")));
    QCOMPARE(m_outline->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Tuesday 3 January 2006"))});

    // A session added and deleted.
    entry->addSessionWithTitle(QStringLiteral("Later"),
                               QVariant::fromValue(PlAttributedString(QStringLiteral("x"))));
    m_entries->didAddSessionToCurrentEntry(entry);
    QCOMPARE(m_outline->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Later"))});
    // "Later" was added after "Main", which makes it session 1. With its row gone, the selection
    // falls back to the entry.
    m_entries->didDeleteSessionAtIndex(1, entry);
    QVERIFY(!rowNames(m_outline).contains(QStringLiteral("Later")));
    QCOMPARE(m_outline->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Tuesday 3 January 2006"))});

    // Unchanged rows keep their selection over a change elsewhere, without a report.
    m_outline->selectRowIndexes({rowOf(QStringLiteral("Evening"))});
    // Counted after the selection, whose own report is thereby included. The addition that follows
    // must leave the number as it is.
    const int reports = int(m_hub.calls.size());
    // With false as the last argument the new entry is added without being selected, in contrast
    // to the first addition in this test.
    m_entries->addNewEntry(PFEntry::entryByReferencingFile(writeEntry(m_journal, QDate(2007, 5, 5))), false);
    QCOMPARE(m_outline->selectedRowIndexes(), QList<int>{rowOf(QStringLiteral("Evening"))});
    QCOMPARE(m_hub.calls.size(), reports);
}

// The test class is declared in a source file and uses Q_OBJECT, so the moc output has to be
// included below, after the class, or its meta-object code would be missing at link time.
PENLOFT_TEST_MAIN(TestTWEntriesDelegate)
#include "tst_twentriesdelegate.moc"
