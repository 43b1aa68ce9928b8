// Renames made in the library reach the disk and rename what the user renamed: a session title
// typed in the entries outline, and a journal's title in the rename window.
#include "EditorTestSupport.h"
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWJournalsDelegate.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKResizingTableView.h"
#include "TWLibraryViewManager.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

using namespace EditorTest;

// Every slot builds its own Fixture, so no journal, window or selection passes from one test to
// the next. A slot ending in _data supplies the rows for the slot of the same name, which then
// runs once per row.
class TestTWLibraryRenames : public QObject
{
    Q_OBJECT

private slots:
    void sessionRenamedInTheOutlineIsOnDiskAfterARestart_data();
    void sessionRenamedInTheOutlineIsOnDiskAfterARestart();
    void unwritableSessionsListKeepsTheOldTitleAndSaysSo();
    void renameWindowRenamesTheJournalItWasOpenedFor_data();
    void renameWindowRenamesTheJournalItWasOpenedFor();
};

namespace {

TWKOutlineView* outline(Fixture& f)
{
    return f.library()->libraryViewManager()->entriesOutlineView();
}

// Looks up the entry's node by its package path and turns its child into a model index. A path
// without a node gives an invalid index. The tests ask again after each step instead of keeping an
// index, since a QModelIndex can go stale once the model changes.
QModelIndex sessionItem(Fixture& f, const QString& packagePath, int session)
{
    TWEntriesDelegate* entries = f.library()->entriesDelegate();
    const TWJournalNode::Ptr entry = entries->journalData()->entryNodeWithPath(packagePath);
    return entry ? entries->indexForNode(entry->childAtIndex(session).get()) : QModelIndex();
}

// Edits a session row's title in place, as a double click or F2 does, and confirms it with Return.
void typeSessionTitle(Fixture& f, const QModelIndex& item, const QString& title)
{
    // A failed QVERIFY in a helper marks the test as failed but returns only from the helper.
    QVERIFY(item.isValid());
    outline(f)->edit(item);
    // Item views put their in-place editor inside the viewport. The QPointer turns null when that
    // editor is destroyed, which is what the last line waits for.
    QPointer<QLineEdit> field = outline(f)->viewport()->findChild<QLineEdit*>();
    QVERIFY(field);
    // With everything selected, the first key typed replaces the old title instead of adding to
    // it.
    field->selectAll();
    QTest::keyClicks(field, title);
    QTest::keyClick(field, Qt::Key_Return);
    // The delegate commits and closes the editor from the event loop.
    QTRY_VERIFY(!field);
}

// Reads the title through an entry looked up by path, and asks for the stored one instead of the
// one held in memory. A missing entry gives an empty string, which fails any comparison with a
// real title.
QString storedTitle(const QString& packagePath, int session)
{
    const std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(packagePath);
    return entry ? entry->storedTitleOfSessionAtIndex(session) : QString();
}

// The shown entry and a second one selected with it: the editor then holds no single entry.
void selectBoth(Fixture& f, const std::shared_ptr<PFEntry>& shown, const std::shared_ptr<PFEntry>& other)
{
    // Set before the second entry is selected, because a caller may already be collecting alerts
    // and expects none from the selection.
    defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    f.select(shown);
    // Expanding first gives the second entry a visible row to click.
    TWKOutlineViewExtensions::expandAllItems(outline(f));
    TWEntriesDelegate* entries = f.library()->entriesDelegate();
    const TWJournalNode::Ptr node = entries->journalData()->entryNodeWithPath(other->packagePath());
    // Control adds the row to the selection; a plain click would drop the first entry.
    LibraryTest::clickRow(outline(f), outline(f)->rowForItem(entries->indexForNode(node.get())), 0,
                          Qt::ControlModifier);
    QVERIFY(!f.twJournal()->shownEntry());
}

} // namespace

void TestTWLibraryRenames::sessionRenamedInTheOutlineIsOnDiskAfterARestart_data()
{
    QTest::addColumn<bool>("shownEntry");
    QTest::newRow("the shown entry: tab, title line, saved with the entry") << true;
    QTest::newRow("an entry not shown: its list is written at once") << false;
}

// The rename takes one of two paths. For the shown entry it stays in the editor until
// saveEntryAction; for the other it goes straight to that entry's list on disk. Both must read the
// same after a restart.
void TestTWLibraryRenames::sessionRenamedInTheOutlineIsOnDiskAfterARestart()
{
    QFETCH(bool, shownEntry);
    Fixture f;
    // The title is the middle line of the first session's text, so the test can see that only this
    // line changes. The second session shows that its neighbour's title is left alone.
    const auto shown = f.makeEntry(QDate(2004, 3, 5), {"A day\nMorning\nwalked", "later"},
                                   {QStringLiteral("Morning"), QStringLiteral("Noon")});
    const auto other = f.makeEntry(QDate(2004, 3, 9), {"other"}, {QStringLiteral("Evening")});
    // A path is kept, not an entry object, so that the entry can be looked up afresh after the
    // restart.
    const QString renamed = shownEntry ? shown->packagePath() : other->packagePath();
    PlAlertResponder alerts;
    if (shownEntry) {
        f.select(shown);
        TWKOutlineViewExtensions::expandAllItems(outline(f));
    } else {
        selectBoth(f, shown, other);
    }
    // Taken after the selection, so that only what the rename itself writes can make a difference.
    const QMap<QString, QByteArray> before = snapshot(f.journal());

    typeSessionTitle(f, sessionItem(f, renamed, 0), QStringLiteral("Dawn"));
    QCOMPARE(sessionItem(f, renamed, 0).data().toString(), QStringLiteral("Dawn"));
    if (shownEntry) {
        // The editor takes the rename: the tab, the title line (its other lines stay), the mark.
        QCOMPARE(f.tabs()->labelAtIndex(0), QStringLiteral("Dawn"));
        QCOMPARE(f.shownText(0), QStringLiteral("A day\nDawn\nwalked"));
        QVERIFY(f.marked());
        // No file has changed yet: until the save, the new title lives in the editor alone.
        QCOMPARE(snapshot(f.journal()), before);
        f.twJournal()->saveEntryAction();
        QVERIFY(!f.marked());
        QCOMPARE(storedTitle(renamed, 1), QStringLiteral("Noon"));
    } else {
        // Several entries are shown: nothing in the editor changes.
        QVERIFY(!f.marked());
        // Only the beginning is compared, up to the title line that must keep its old wording.
        QVERIFY(f.shownText(0).startsWith(QStringLiteral("A day\nMorning\n")));
    }
    QCOMPARE(storedTitle(renamed, 0), QStringLiteral("Dawn"));
    QVERIFY(alerts.alerts().isEmpty());

    f.restart();
    f.select(PFEntry::entryByReferencingFile(renamed));
    TWKOutlineViewExtensions::expandAllItems(outline(f));
    QCOMPARE(sessionItem(f, renamed, 0).data().toString(), QStringLiteral("Dawn"));
    QCOMPARE(f.tabs()->labelAtIndex(0), QStringLiteral("Dawn"));
    // The other entry's text is just "other", with no title line that could have changed.
    if (shownEntry)
        QCOMPARE(f.shownText(0), QStringLiteral("A day\nDawn\nwalked"));
}

// Uses the entry that is not shown, because its list is written during the rename itself. For the
// shown entry nothing would be written before a save.
void TestTWLibraryRenames::unwritableSessionsListKeepsTheOldTitleAndSaysSo()
{
    Fixture f;
    const auto shown = f.makeEntry(QDate(2004, 3, 5), {"first"});
    const auto other = f.makeEntry(QDate(2004, 3, 9), {"other"}, {QStringLiteral("Evening")});
    selectBoth(f, shown, other);
    // A folder that holds something stands where the list must go: it cannot be replaced.
    const QString list = QDir(other->packagePath()).filePath(PFEntry::sessionsInfoFileName);
    // The remove must succeed, which also proves that the list was a file at this path before the
    // folder takes its place.
    QVERIFY(QFile::remove(list));
    QVERIFY(QDir().mkpath(list + QStringLiteral("/kept")));

    PlAlertResponder alerts;
    // Queued before typing, since the alert can come up while typeSessionTitle is still waiting
    // for the editor to close.
    alerts.queueButton(QStringLiteral("OK"));
    typeSessionTitle(f, sessionItem(f, other->packagePath(), 0), QStringLiteral("Dusk"));
    QTRY_COMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Could Not Rename Session"));
    QVERIFY2(alerts.last().message.contains(QStringLiteral("\"Evening\"")),
             qPrintable(alerts.last().message));
    // The outline and the entry object must both hold the old title, or the screen would disagree
    // with the disk.
    QCOMPARE(sessionItem(f, other->packagePath(), 0).data().toString(), QStringLiteral("Evening"));
    QCOMPARE(
        f.library()->entriesDelegate()->entryObjectWithPath(other->packagePath())->titleOfSessionAtIndex(0),
        QStringLiteral("Evening"));
    QVERIFY(QFileInfo(list).isDir());
}

void TestTWLibraryRenames::renameWindowRenamesTheJournalItWasOpenedFor_data()
{
    QTest::addColumn<bool>("goneMeanwhile");
    QTest::newRow("another journal selected before Save") << false;
    QTest::newRow("the journal deleted before Save") << true;
}

// The window is opened for A, then B is selected, then C is typed and saved. The rename must go to
// A, never to the journal selected at that moment.
void TestTWLibraryRenames::renameWindowRenamesTheJournalItWasOpenedFor()
{
    QFETCH(bool, goneMeanwhile);
    Fixture f;
    const QString a = f.root() + QStringLiteral("/A");
    const QString b = f.root() + QStringLiteral("/B");
    QVERIFY(QDir().mkpath(a));
    QVERIFY(QDir().mkpath(b));
    f.library()->reloadLibraryFromRootPath(f.root());
    TWJournalsDelegate* journals = f.library()->journalsDelegate();
    TWKResizingTableView* table = journals->journalsTableView();
    // Worked out at each call, because a renamed or deleted journal can shift the rows of the
    // others. A path not in the list gives -1.
    const auto rowOf = [journals](const QString& path) {
        return int(journals->journalPaths().indexOf(path));
    };

    LibraryTest::clickTableRow(table, rowOf(a));
    QCOMPARE(f.twJournal()->pathToJournal(), a);
    f.library()->renameSelectedJournalMenuItem()->trigger();
    QDialog* window = journals->editWindow();
    QVERIFY(window && window->isVisible());
    // A plain window, not modal: the list can still be clicked.
    QVERIFY(!window->isModal());
    QCOMPARE(journals->renameTextField()->text(), QStringLiteral("A"));

    LibraryTest::clickTableRow(table, rowOf(b));
    QCOMPARE(f.twJournal()->pathToJournal(), b);
    // The folder goes while the window is open, so Save meets a journal that no longer exists.
    if (goneMeanwhile)
        QVERIFY(QDir(a).removeRecursively());
    journals->renameTextField()->selectAll();
    QTest::keyClicks(journals->renameTextField(), QStringLiteral("C"));
    PlAlertResponder alerts;
    // Only the deleted journal may raise an alert; in the other row any alert fails the check
    // further down.
    if (goneMeanwhile)
        alerts.queueButton(QStringLiteral("OK"));
    journals->saveButton()->click();

    QVERIFY(!window->isVisible());
    QVERIFY(QFileInfo(b).isDir());
    QCOMPARE(f.twJournal()->pathToJournal(), b);
    QCOMPARE(f.library()->journalsDelegate()->selectedRow(), rowOf(b));
    const QString c = f.root() + QStringLiteral("/C");
    if (goneMeanwhile) {
        QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Journal Not Renamed")});
        QVERIFY(!QFileInfo::exists(c));
        return;
    }
    QVERIFY(alerts.alerts().isEmpty());
    // A gone and C present together show that the folder was moved, not copied.
    QVERIFY(!QFileInfo::exists(a));
    QVERIFY(QFileInfo(c).isDir());
    QVERIFY(journals->journalTitles().contains(QStringLiteral("C")));
    QVERIFY(!journals->journalTitles().contains(QStringLiteral("A")));
}

PENLOFT_TEST_MAIN(TestTWLibraryRenames)
#include "tst_twlibraryrenames.moc"
