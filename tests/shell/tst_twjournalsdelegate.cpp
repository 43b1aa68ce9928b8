/*
 * Runs the journal list of the library window against real folders in a temporary directory and
 * checks what ends up on disk, in the records, in the alerts and in the calls to the hub. Each
 * test first lays out folders, marker files and defaults, then calls scan(), which builds the
 * records that the later clicks, renames, deletions and drops work on. A recording hub turns
 * callbacks into short strings, so one list comparison covers which calls came, their order and
 * the absence of others. Alerts are answered from a queue that has to be filled before the action
 * that raises them. Defaults, keychain backend, folder, hub and table are set up anew for every
 * test row.
 */
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlFileUtil.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWJournalMarkers.h"
#include "TWJournalsDelegate.h"
#include "TWKOutlineView.h"
#include "TWKResizingTableView.h"
#include "TWKeychainUtil.h"
#include "UndeletableFolder.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using LibraryTest::writeEntry;

namespace {

// The store is shared by the whole process, and the tests and the delegate both work on it, which
// is why init() has to empty it.
PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Stands in for the library window. Tests compare the whole call list, so an unexpected extra call
// fails a test just as a missing one does.
class RecordingHub : public TWJournalsDelegateManager
{
public:
    // The answer to the question whether the current journal may be left. False plays a save check
    // that was refused.
    bool mayLeave = true;
    // Grows until a test clears it. Tests clear it after their setup so that the calls caused by
    // scanning or selecting do not mix with those under test.
    QStringList calls;

    // An empty path means that no journal is selected and is written as "none". The flags come out
    // as 1 or 0, so selecting Beta as a new selection without a forced reload gives "select Beta 1
    // 0", and clearing the selection gives "select none 1 0".
    void journalsDelegateDidSelectJournalAtPath(TWJournalsDelegate*, const QString& path, bool newSelection,
                                                bool forceReload) override
    {
        calls.append(QStringLiteral("select %1 %2 %3")
                         .arg(path.isEmpty() ? QStringLiteral("none") : PlFileUtil::lastPathComponent(path))
                         .arg(newSelection)
                         .arg(forceReload));
    }
    // The question is recorded before it is answered, so a refused change still shows as "ask 0"
    // with no "select" after it.
    bool journalsDelegateShouldSelectJournalAtIndex(TWJournalsDelegate*, int row) override
    {
        calls.append(QStringLiteral("ask %1").arg(row));
        return mayLeave;
    }
    void journalsDelegateClickedOnLockedJournalAtIndex(TWJournalsDelegate*, int row) override
    {
        calls.append(QStringLiteral("locked %1").arg(row));
    }
    void journalsDelegateDidDeleteJournalAtIndex(TWJournalsDelegate*, int row) override
    {
        calls.append(QStringLiteral("deleted %1").arg(row));
    }
    // Calls back into the delegate while the delegate is still reporting the new journal. The
    // record must therefore already be in the list by then, and "created Travel" comes before
    // "select Travel 1 0".
    void journalsDelegateDidCreateNewJournalAtPath(TWJournalsDelegate* delegate, const QString& path,
                                                   bool select) override
    {
        calls.append(QStringLiteral("created %1").arg(PlFileUtil::lastPathComponent(path)));
        if (select)
            delegate->selectJournalAtPath(path);
    }
    // Keeps the number of paths and the two titles, for example "received 1 Alpha>Beta". The two
    // unnamed strings are not recorded, so no test here checks them.
    void journalsDelegateReceivedEntryPaths(TWJournalsDelegate*, const QStringList& paths,
                                            const QString& sourceTitle, const QString&,
                                            const QString& destinationTitle, const QString&) override
    {
        calls.append(
            QStringLiteral("received %1 %2>%3").arg(paths.size()).arg(sourceTitle, destinationTitle));
    }
    // This callback and the next leave no trace in the call list, so a test cannot tell from it
    // whether they came.
    void journalsDelegateDidFinishMergingJournals(TWJournalsDelegate*) override {}
    void journalsDelegateDidFinishUpdatingJournalsFromDeviceData(TWJournalsDelegate*) override {}
};

// Replaces what the file held before. A file that cannot be opened or a short write gives false,
// which the callers turn into a test failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives the same empty array as an empty one. Comparing with contents
// that are not empty therefore also proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything below a folder, for "the disk is untouched".
QStringList treeOf(const QString& folder)
{
    // Holds names relative to the folder and no contents. A file rewritten in place does not
    // change the list, so tests that care about contents read the file as well.
    QStringList entries;
    // Hidden entries have to be included because the journal markers have names that start with a
    // dot. Links are listed but not entered, since the iterator is not told to follow them.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order, so two listings of the same tree could differ without the
    // sort.
    entries.sort();
    return entries;
}

// Builds a text file in a chosen byte order, starting with the byte-order mark. The letter I,
// U+0049, becomes 00 49 in big-endian order and 49 00 in little-endian order. Having both orders
// lets a test show that reading does not depend on the machine's own order.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        // Each UTF-16 unit is split into its upper and lower byte by hand, so the result is the
        // same on any host. A character outside the basic plane is two units and is written as two
        // such pairs.
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

} // namespace

// The fixture holds one journals folder, one delegate and one visible table. Qt Test calls init()
// and cleanup() around every data row, so rows cannot see each other's folders or defaults.
class TestTWJournalsDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scanListsJournalFoldersOnlyWithPhoneJournalsLast();
    void identifierAndTimeFiles();
    void commentText_data();
    void commentText();
    void scanSelectsTheStoredJournal();
    void aLinkedJournalMustLeadOutsideTheJournalsFolder_data();
    void aLinkedJournalMustLeadOutsideTheJournalsFolder();
    void clicksAskTheHubAndKeysSelectNothing();
    void lockedJournals_data();
    void lockedJournals();
    void unlockThatLeavesTheMarkerSaysSo();
    void titleRule_data();
    void titleRule();
    void reservedNamesAreNeverJournals_data();
    void reservedNamesAreNeverJournals();
    void createMakesOneJournalAndSelectsIt();
    void createNeverTakesAnExistingItem();
    void renameKeepsThePhonePrefixAndFollowsTheFolder_data();
    void renameKeepsThePhonePrefixAndFollowsTheFolder();
    void renameNeverReplacesAnItem();
    void renameUpdatesTheRecordWhoseFolderMoved();
    void deleteAsksAndReportsAFailure();
    void dropsOnlyFromTheProgramsOwnOutlinesOntoAnotherJournal();

private:
    void makeTable();
    // Reads m_root at the moment of the call, so a test may point it at another folder before its
    // first scan.
    void scan() { m_journals->retrieveJournalsFromPath(m_root); }
    // Without a name this is the journals folder itself. A name may hold slashes, as in
    // "Little/.journal_nonvolatile", and nothing is created.
    QString root(const QString& name = {}) const
    {
        return name.isEmpty() ? m_root : m_root + QLatin1Char('/') + name;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    // Owns the table as its Qt parent, so resetting the window also destroys what m_table points
    // to.
    std::unique_ptr<QWidget> m_window;
    // Not owned here. It is valid from makeTable() until cleanup() resets the window.
    TWKResizingTableView* m_table = nullptr;
    std::unique_ptr<TWJournalsDelegate> m_journals;
    // The delegate is given the address of this member. init() assigns a fresh value to it instead
    // of replacing the object, so the address stays the same through all tests.
    RecordingHub m_hub;
};

void TestTWJournalsDelegate::init()
{
    // A password flag, a hidden-locks setting or a stored last journal left by an earlier row
    // would change what the next scan lists as locked or selects.
    for (const QString& key : defaults().dictionaryRepresentation().keys())
        defaults().removeObjectForKey(key);
    // Set before the delegate is built, and taken out again in cleanup() after the delegate is
    // gone, so it is in place for the delegate's whole life.
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    m_dir = std::make_unique<QTemporaryDir>();
    // The journals folder lies one level below the temporary directory. Tests can thus put a
    // journal beside it, such as "Elsewhere", or link to the folder above, and still stay inside
    // what is removed at the end.
    m_root = m_dir->filePath(QStringLiteral("Penloft"));
    QVERIFY(QDir().mkpath(m_root));
    m_hub = RecordingHub();
    makeTable();
}

void TestTWJournalsDelegate::cleanup()
{
    // The window goes first because its table still refers to the delegate as model, data source
    // and delegate. The folder goes last, once nothing that works on it is left.
    m_window.reset();
    m_journals.reset();
    PlKeychain::setBackend(nullptr);
    m_dir.reset();
}

// Builds the delegate and the table and ties each to the other. The hub is set before the table,
// so it is already there when the table begins to report selections.
void TestTWJournalsDelegate::makeTable()
{
    m_journals = std::make_unique<TWJournalsDelegate>();
    m_journals->setLibraryManager(&m_hub);
    m_window = std::make_unique<QWidget>();
    m_window->resize(300, 400);
    m_table = new TWKResizingTableView(m_window.get());
    m_table->setGeometry(0, 0, 300, 400);
    // With this off, an arrow key must not move the selection, which the click test checks. The
    // Delete key still has to reach the delegate, as the deletion test shows.
    m_table->setAcceptsKeyEvents(false);
    // One object fills all three roles: it supplies the rows, answers the table's questions and
    // hears its events. The table knows the delegate before the delegate is given the table.
    m_table->setModel(m_journals.get());
    m_table->setDataSource(m_journals.get());
    m_table->setDelegate(m_journals.get());
    m_journals->setJournalsTableView(m_table);
    m_window->show();
    // The tests send real mouse and key events, so the window has to be on screen before the first
    // click.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The folders are made in mixed order, so the expected list shows sorting as well as filtering.
// Computer journals come first, then phone journals, each group sorted by title.
void TestTWJournalsDelegate::scanListsJournalFoldersOnlyWithPhoneJournalsLast()
{
    for (const char* name : {"DropBox", "Gallery Storage", "_entry_templates", "penloft_temp_files", "Zed",
                             "__pfm_Aardvark", "Alpha", "__pfm_Mole"})
        QVERIFY(QDir(m_root).mkdir(QString::fromLatin1(name)));
    // A plain file in the journals folder must not turn into a record.
    QVERIFY(writeFile(root(QStringLiteral("notes.txt")), "x"));
    scan();
    QCOMPARE(m_journals->journalTitles(), (QStringList{"Alpha", "Zed", "Aardvark", "Mole"}));
    QCOMPARE(m_journals->journalCounter(), 2);
    QCOMPARE(m_journals->deviceJournalCounter(), 2);
    // Row 2 is the first phone journal, after Alpha and Zed. Its title has lost the "__pfm_"
    // prefix, while its path must keep it because that is the folder's real name.
    const QVariantMap phone = m_journals->journalsArray().at(2);
    QCOMPARE(phone.value(QStringLiteral("journalType")).toString(), QStringLiteral("deviceBased"));
    QCOMPARE(phone.value(QStringLiteral("iconImage")).toString(), QStringLiteral("booksiphone"));
    QCOMPARE(phone.value(QStringLiteral("journalPath")).toString(), root(QStringLiteral("__pfm_Aardvark")));
    QCOMPARE(m_journals->journalsArray().at(0).value(QStringLiteral("iconImage")).toString(),
             QStringLiteral("books"));
    // The table shows the records.
    QCOMPARE(
        m_table->model()->index(1, 0).data().toMap().value(QStringLiteral("titleStringValue")).toString(),
        QStringLiteral("Zed"));
}

// Scanning both reads and writes: it takes the ID and time from files that exist and creates them
// where they are missing. The records sort as Big, Fresh, Little, which gives the indexes 0, 1 and
// 2 used below.
void TestTWJournalsDelegate::identifierAndTimeFiles()
{
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Fresh")));
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Little")));
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Big")));
    // Files of the other byte order, and an unreadable time text.
    QVERIFY(writeFile(root(QStringLiteral("Little/.journal_nonvolatile")),
                      utf16(QStringLiteral("ID-LITTLE"), false)));
    QVERIFY(writeFile(root(QStringLiteral("Little/.journal_nonvolatile_t")),
                      utf16(QStringLiteral("12.5"), false)));
    QVERIFY(
        writeFile(root(QStringLiteral("Big/.journal_nonvolatile")), utf16(QStringLiteral("ID-BIG"), true)));
    QVERIFY(writeFile(root(QStringLiteral("Big/.journal_nonvolatile_t")), "not a number"));
    scan();
    const QList<QVariantMap> records = m_journals->journalsArray();
    QCOMPARE(m_journals->journalTitles(), (QStringList{"Big", "Fresh", "Little"}));
    QCOMPARE(records.at(0).value(QStringLiteral("journalID")).toString(), QStringLiteral("ID-BIG"));
    QCOMPARE(records.at(0).value(QStringLiteral("timeUpdated")).toDouble(), 0.0);
    // The unreadable time counts as 0 in the record, but the file itself must stay as it was and
    // not be overwritten with "0".
    QCOMPARE(readFile(root(QStringLiteral("Big/.journal_nonvolatile_t"))), QByteArray("not a number"));
    QCOMPARE(records.at(2).value(QStringLiteral("journalID")).toString(), QStringLiteral("ID-LITTLE"));
    QCOMPARE(records.at(2).value(QStringLiteral("timeUpdated")).toDouble(), 12.5);

    // A journal without the files gets an ID once, kept from then on, and a time of "0", both in
    // UTF-16 with a byte-order mark.
    const QString madeID = records.at(1).value(QStringLiteral("journalID")).toString();
    QVERIFY(!madeID.isEmpty());
    QCOMPARE(readFile(root(QStringLiteral("Fresh/.journal_nonvolatile"))),
             TWJournalMarkers::markerFileContents(madeID));
    QCOMPARE(readFile(root(QStringLiteral("Fresh/.journal_nonvolatile_t"))),
             TWJournalMarkers::markerFileContents(QStringLiteral("0")));
    // The second scan has to find the ID in the file the first one wrote. A newly made ID here
    // would mean the journal changes identity on every scan.
    scan();
    QCOMPARE(m_journals->journalsArray().at(1).value(QStringLiteral("journalID")).toString(), madeID);
}

// Neighbouring years join into a range and a gap splits it. With entries in 2004, 2006 and 2008
// plus an empty 2005 folder, the years 2004 to 2006 form one run and 2008 stands alone because
// 2007 is missing. The count covers entries, so it is 3.
void TestTWJournalsDelegate::commentText_data()
{
    QTest::addColumn<QList<QDate>>("days");
    QTest::addColumn<QString>("comment");
    // A year folder without entries (2005) still counts in the range.
    QTest::newRow("several years") << QList<QDate>{{2004, 1, 5}, {2006, 7, 7}, {2008, 2, 2}}
                                   << "2004-2006, 2008 \u2022 3 entries";
    QTest::newRow("one entry") << QList<QDate>{{2010, 5, 5}} << "2010 \u2022 1 entry";
    // The count text begins with a blank; with no year range before it, the comment does not.
    QTest::newRow("none") << QList<QDate>{} << "\u2022 0 entries";
}

void TestTWJournalsDelegate::commentText()
{
    QFETCH(QList<QDate>, days);
    QFETCH(QString, comment);
    const QString journal = root(QStringLiteral("Travel"));
    QVERIFY(QDir().mkpath(journal));
    for (const QDate& day : days)
        QVERIFY(!writeEntry(journal, day).isEmpty());
    // Added just for the row with several years. In the other rows it would put 2005 into a
    // comment that expects one year or none.
    if (days.size() > 1)
        QVERIFY(QDir().mkpath(journal + QStringLiteral("/2005")));
    // A folder that is no year, and links to another journal's entries, count for nothing; a
    // linked year is no year of the range either, as the tree leaves it out.
    QVERIFY(QDir().mkpath(journal + QStringLiteral("/Old Photos")));
    // Lies beside the journals folder, so the scan does not list it as a journal of its own. Its
    // single entry would raise the count by one if either link below were followed.
    const QString elsewhere = m_dir->filePath(QStringLiteral("Elsewhere"));
    QVERIFY(!writeEntry(elsewhere, QDate(2001, 1, 1)).isEmpty());
    QVERIFY(QFile::link(elsewhere + QStringLiteral("/2001"), journal + QStringLiteral("/Old Photos/2001")));
    QVERIFY(QFile::link(elsewhere + QStringLiteral("/2001"), journal + QStringLiteral("/1999")));
    scan();
    QCOMPARE(m_journals->journalsArray().at(0).value(QStringLiteral("commentStringValue")).toString(),
             comment);
    // The bare count text keeps its leading blank, which separates it from the years when both are
    // joined.
    QVERIFY(TWJournalsDelegate::entriesCountStringForJournalAtPath(journal).startsWith(QLatin1Char(' ')));
}

void TestTWJournalsDelegate::scanSelectsTheStoredJournal()
{
    for (const char* name : {"Alpha", "Beta"})
        QVERIFY(QDir(m_root).mkdir(QString::fromLatin1(name)));
    // The path is stored in its abbreviated form, so the scan has to expand it before comparing it
    // with the folders it finds.
    defaults().setString(PlPath::abbreviateWithTilde(root(QStringLiteral("Beta"))),
                         QStringLiteral("Save Directory Last Journal"));
    scan();
    // Beta is row 1 because Alpha sorts before it.
    QCOMPARE(m_table->selectedRowIndexes(), QList<int>{1});
    QCOMPARE(m_hub.calls, QStringList{QStringLiteral("select Beta 1 0")});
    // Scanning again starts with no selection, which the hub hears, then selects anew.
    m_hub.calls.clear();
    scan();
    QCOMPARE(m_hub.calls, (QStringList{"select none 1 0", "select Beta 1 0"}));
}

// A link is refused when it leads to the journals folder, to something inside it or to a folder
// that contains it, since the same journals would then be reached twice or the list would hold
// itself. A target that is apart from the folder is accepted.
void TestTWJournalsDelegate::aLinkedJournalMustLeadOutsideTheJournalsFolder_data()
{
    QTest::addColumn<QString>("target"); // where the link "Zed" in the journals folder leads
    QTest::addColumn<bool>("listed");
    QTest::newRow("the folder above") << QStringLiteral("..") << false;
    QTest::newRow("the file system's root") << QStringLiteral("/") << false;
    QTest::newRow("the journals folder") << QStringLiteral(".") << false;
    QTest::newRow("a journal inside it") << QStringLiteral("./Alpha") << false;
    QTest::newRow("a journal kept elsewhere") << QStringLiteral("../Elsewhere") << true;
}

void TestTWJournalsDelegate::aLinkedJournalMustLeadOutsideTheJournalsFolder()
{
    QFETCH(QString, target);
    QFETCH(bool, listed);
    QVERIFY(!writeEntry(root(QStringLiteral("Alpha")), QDate(2008, 3, 5)).isEmpty());
    // A journal elsewhere with one entry, and more packages deeper than any journal holds them.
    const QString elsewhere = m_dir->filePath(QStringLiteral("Elsewhere"));
    QVERIFY(!writeEntry(elsewhere, QDate(2007, 6, 1)).isEmpty());
    // This package lies one folder too deep, below the month, and the next one below a folder that
    // is no year. If either were counted, the comment at the end would say more than 1 entry.
    QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/2007/June/Scans/01 Friday.pfentry")));
    QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/Archive/2006/May/Old/02 Tuesday.pfentry")));
    // Without this first scan, the second one would write the marker files into Alpha, and the row
    // that links to Alpha would wrongly look as if the link had been written through.
    scan(); // the journal inside gets its own files first

    // Relative targets are resolved against the journals folder, so ".." becomes the temporary
    // directory. The root "/" is kept as it is, because root() would put the journals folder in
    // front of it.
    const QString resolved = target.startsWith(QLatin1Char('/')) ? target : QDir::cleanPath(root(target));
    QVERIFY(QFile::link(resolved, root(QStringLiteral("Zed"))));
    const QStringList before = PlFileUtil::sortedEntryNames(resolved);
    // Has to start before the scan, so that the message about the refused link falls within the
    // capture.
    PlLog::Capture log;
    scan();
    QCOMPARE(m_journals->journalTitles().contains(QStringLiteral("Zed")), listed);
    QCOMPARE(m_journals->journalTitles().contains(QStringLiteral("Alpha")), true);
    QCOMPARE(log.contains(
                 QStringLiteral("The link %1 is not taken for a journal").arg(root(QStringLiteral("Zed")))),
             !listed);
    if (!listed) {
        QCOMPARE(PlFileUtil::sortedEntryNames(resolved), before); // no marker written there
        return;
    }
    // A journal kept elsewhere is read as deep as a journal goes, and no deeper.
    QCOMPARE(m_journals->journalsArray().at(1).value(QStringLiteral("commentStringValue")).toString(),
             QStringLiteral("2007 \u2022 1 entry"));
}

// A click asks the hub first and selects after a yes. The selection is then stored as the last
// journal, which the next scan will pick up.
void TestTWJournalsDelegate::clicksAskTheHubAndKeysSelectNothing()
{
    for (const char* name : {"Alpha", "Beta"})
        QVERIFY(QDir(m_root).mkdir(QString::fromLatin1(name)));
    scan();
    LibraryTest::clickTableRow(m_table, 1);
    QCOMPARE(m_hub.calls, (QStringList{"ask 1", "select Beta 1 0"}));
    QCOMPARE(defaults().stringForKey(QStringLiteral("Save Directory Last Journal")),
             PlPath::abbreviateWithTilde(root(QStringLiteral("Beta"))));
    m_hub.calls.clear();
    QTest::keyClick(m_table, Qt::Key_Up);
    QCOMPARE(m_table->selectedRowIndexes(), QList<int>{1});
    QVERIFY(m_hub.calls.isEmpty());
    // A refused save check keeps the journal.
    m_hub.mayLeave = false;
    LibraryTest::clickTableRow(m_table, 0);
    // The refusal leaves one question and no "select", and the table still shows Beta.
    QCOMPARE(m_hub.calls, QStringList{QStringLiteral("ask 0")});
    QCOMPARE(m_table->selectedRowIndexes(), QList<int>{1});
}

// An empty "answer" means that no alert may appear; otherwise it names the button to press. A
// click on a locked journal never selects it: confirming hands the row to the hub as "locked 0".
// With the locks hidden there is no padlock to click, so the first column has to offer the
// unlocking.
void TestTWJournalsDelegate::lockedJournals_data()
{
    QTest::addColumn<bool>("passwordSet");
    QTest::addColumn<bool>("hideLocks");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("selected");

    QTest::newRow("locks shown, first column: nothing") << true << false << 0 << "" << QStringList() << false;
    QTest::newRow("locks hidden, first column: unlock")
        << true << true << 0 << "Unlock" << QStringList{"locked 0"} << false;
    QTest::newRow("lock column: unlock") << true << false << 1 << "" << QStringList{"locked 0"} << false;
    QTest::newRow("no locking password: a normal click")
        << false << false << 1 << "" << QStringList{"ask 0", "select Alpha 1 0"} << true;
}

void TestTWJournalsDelegate::lockedJournals()
{
    QFETCH(bool, passwordSet);
    QFETCH(bool, hideLocks);
    QFETCH(int, column);
    QFETCH(QString, answer);
    QFETCH(QStringList, calls);
    QFETCH(bool, selected);
    // Both settings have to stand before the scan, because the scan works out whether the record
    // is locked.
    defaults().setBool(passwordSet, QStringLiteral("Locking Password Set"));
    defaults().setBool(hideLocks, QStringLiteral("Hide Library Locks"));
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Alpha")));
    QVERIFY(
        TWJournalMarkers::writeMarker(root(QStringLiteral("Alpha")), QStringLiteral(".journal_volatile")));
    scan();
    // The marker file alone does not lock a journal. It counts when a locking password is set as
    // well, so the last row behaves like an ordinary journal.
    QCOMPARE(m_journals->journalsArray().at(0).value(QStringLiteral("locked")).toBool(), passwordSet);
    PlAlertResponder alerts;
    if (!answer.isEmpty())
        alerts.queueButton(answer);
    LibraryTest::clickTableRow(m_table, 0, column);
    QCOMPARE(alerts.count(), answer.isEmpty() ? 0 : 1);
    QCOMPARE(m_hub.calls, calls);
    QCOMPARE(m_table->selectedRowIndexes().isEmpty(), !selected);
    // Selecting a locked journal by path warns or tells the hub that nothing is selected.
    if (passwordSet) {
        // The click above may have left calls behind. Without the second argument a locked journal
        // is refused silently and the hub hears "select none 1 0"; with true an alert explains the
        // refusal.
        m_hub.calls.clear();
        QVERIFY(!m_journals->selectJournalAtPath(root(QStringLiteral("Alpha"))));
        QCOMPARE(m_hub.calls, QStringList{QStringLiteral("select none 1 0")});
        alerts.queueButton(QStringLiteral("OK"));
        QVERIFY(!m_journals->selectJournalAtPath(root(QStringLiteral("Alpha")), true));
        QCOMPARE(alerts.last().message,
                 QStringLiteral(
                     "The selected journal is locked. Click on the padlock icon next to it to unlock it."));
        // Unlocking must remove the marker from disk and clear the lock in the record, after which
        // the same selection that failed above succeeds.
        m_journals->unlockJournalAtIndex(0);
        QVERIFY(!QFileInfo::exists(root(QStringLiteral("Alpha/.journal_volatile"))));
        QVERIFY(m_journals->selectJournalAtPath(root(QStringLiteral("Alpha"))));
    }
}

void TestTWJournalsDelegate::unlockThatLeavesTheMarkerSaysSo()
{
    defaults().setBool(true, QStringLiteral("Locking Password Set"));
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Alpha")));
    QVERIFY(
        TWJournalMarkers::writeMarker(root(QStringLiteral("Alpha")), QStringLiteral(".journal_volatile")));
    scan();
    // Set up after the scan, which still has to write the ID and time files into the folder. From
    // here on the marker cannot be deleted.
    UndeletableFolder kept(root(QStringLiteral("Alpha")));
    // Where deletions go through regardless, the failure cannot be produced, and the checks below
    // would fail for the wrong reason.
    if (!kept.isActive())
        QSKIP("this file system lets every deletion through");
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    // False reports that the marker is still on disk. It does not mean that the journal stayed
    // locked, as the last check shows.
    QVERIFY(!m_journals->unlockJournalAtIndex(0));
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Could Not Unlock"));
    QCOMPARE(alerts.last().message,
             QStringLiteral("Penloft could not remove the lock marker from \"%1\", so the journal will be "
                            "locked again the next time Penloft starts.")
                 .arg(root(QStringLiteral("Alpha"))));
    QVERIFY(QFileInfo::exists(root(QStringLiteral("Alpha/.journal_volatile"))));
    // Unlocked for this run all the same.
    QVERIFY(!m_journals->journalsArray().at(0).value(QStringLiteral("locked")).toBool());
}

// Two kinds of refusal: "Invalid Title" for names that are empty, hold a slash, start with a dot
// or carry the phone prefix, and "Duplicate Title" for names that are taken. Reserved names count
// as taken even when no such folder exists, as with "DropBox" here.
void TestTWJournalsDelegate::titleRule_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("alert");
    const QString invalid = QStringLiteral("Invalid Title");
    const QString duplicate = QStringLiteral("Duplicate Title");
    QTest::newRow("empty") << "" << invalid;
    QTest::newRow(".") << "." << invalid;
    QTest::newRow("..") << ".." << invalid;
    QTest::newRow("a/b") << "a/b" << invalid;
    QTest::newRow(".x") << ".x" << invalid;
    QTest::newRow("__pfm_x") << "__pfm_x" << invalid;
    QTest::newRow("penloft_temp_files") << "penloft_temp_files" << duplicate;
    QTest::newRow("DropBox") << "DropBox" << duplicate;
    QTest::newRow("Gallery Storage") << "Gallery Storage" << duplicate;
    QTest::newRow("_entry_templates") << "_entry_templates" << duplicate;
    QTest::newRow("a duplicate") << "Beta" << duplicate;
    QTest::newRow("a phone journal's title") << "Phone" << duplicate;
    QTest::newRow("its own title") << "Alpha" << duplicate;
}

void TestTWJournalsDelegate::titleRule()
{
    QFETCH(QString, title);
    QFETCH(QString, alert);
    for (const char* name : {"Alpha", "Beta", "__pfm_Phone", "penloft_temp_files"})
        QVERIFY(QDir(m_root).mkdir(QString::fromLatin1(name)));
    scan();
    // Renaming works on the selected row, so Alpha has to be selected for the second pass.
    m_table->selectRowIndexes({0});
    const QStringList before = treeOf(m_root);
    PlAlertResponder alerts;
    // Creating and renaming share the edit window and the title rule, so each title goes through
    // both. The button's text tells which of the two the window is set up for.
    for (const bool rename : {false, true}) {
        if (rename)
            m_journals->renameSelectedJournal();
        else
            m_journals->createNewJournal();
        QVERIFY(m_journals->editWindow() && m_journals->editWindow()->isVisible());
        QCOMPARE(m_journals->saveButton()->text(),
                 rename ? QStringLiteral("Rename") : QStringLiteral("Create"));
        m_journals->renameTextField()->setText(title);
        alerts.queueButton(QStringLiteral("OK"));
        m_journals->saveChanges();
        QCOMPARE(alerts.last().title, alert);
        if (alert == QLatin1String("Duplicate Title"))
            QCOMPARE(alerts.last().message,
                     QStringLiteral("You already have a journal entitled \"%1\"").arg(title));
        // A refused title keeps the window open for another try and leaves the disk alone.
        // Cancelling closes it before the next pass opens it again.
        QVERIFY(m_journals->editWindow()->isVisible());
        QCOMPARE(treeOf(m_root), before);
        m_journals->cancelEdit();
        QVERIFY(!m_journals->editWindow()->isVisible());
    }
    // One alert for each pass, so neither way in asks twice or lets the title through.
    QCOMPARE(alerts.count(), 2);
}

// Every reserved name is tried both as a folder and as a file, since either may stand there. The
// last two rows are the counter-check: names that look special but must still be listed.
void TestTWJournalsDelegate::reservedNamesAreNeverJournals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("journal"); // the title it is listed under; empty: none
    for (const char* name : {"DropBox", "Gallery Storage", "penloft_temp_files", "_entry_templates",
                             ".__penloft_folder_identifier", "._pf_entrytags.plist",
                             "_penloft_scratchpad_text.jnts", ".Journal_dongle", ".Journal_fleagle"}) {
        for (const bool folder : {true, false})
            QTest::addRow("%s as a %s", name, folder ? "folder" : "file")
                << QString::fromLatin1(name) << folder << QString();
    }
    QTest::newRow("the first run's journal") << "My First Journal" << true << "My First Journal";
    QTest::newRow("a phone journal") << "__pfm_Phone" << true << "Phone";
}

// The names the journals folder keeps for its own files and folders are no journals, whatever
// stands there: none is listed, nothing is written into it, and no new journal may take the name.
void TestTWJournalsDelegate::reservedNamesAreNeverJournals()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QString, journal);
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Alpha")));
    if (folder)
        QVERIFY(QDir(m_root).mkdir(name));
    else
        QVERIFY(writeFile(root(name), "kept"));
    scan();
    QStringList titles{QStringLiteral("Alpha")};
    if (!journal.isEmpty())
        titles.append(journal);
    QCOMPARE(m_journals->journalTitles(), titles);
    if (!journal.isEmpty())
        return;
    // An empty tree shows that the scan put no ID or time file into the reserved folder, as it
    // would for a journal.
    if (folder)
        QCOMPARE(treeOf(root(name)), QStringList());
    else
        QCOMPARE(readFile(root(name)), QByteArray("kept"));
    // A text that is not empty is the reason why the title is refused, so this covers creating a
    // journal under the reserved name.
    QVERIFY(!m_journals->titleProblem(name).isEmpty());
}

// Goes through the window as a user would, with typed keys and a real click, so the button's
// enabling and its connection are tested along with the creation itself.
void TestTWJournalsDelegate::createMakesOneJournalAndSelectsIt()
{
    for (const char* name : {"Alpha", "__pfm_Phone"})
        QVERIFY(QDir(m_root).mkdir(QString::fromLatin1(name)));
    scan();
    m_journals->createNewJournal();
    QCOMPARE(m_journals->titleInstructionField()->text(),
             QStringLiteral("Provide a name for your new journal:"));
    // With no title typed yet there is nothing to create, so the button has to be off until the
    // first letters arrive.
    QVERIFY(!m_journals->saveButton()->isEnabled());
    QTest::keyClicks(m_journals->renameTextField(), QStringLiteral("Travel"));
    QVERIFY(m_journals->saveButton()->isEnabled());
    QTest::mouseClick(m_journals->saveButton(), Qt::LeftButton);
    QVERIFY(!m_journals->editWindow()->isVisible());
    // Inserted before the phone journals, with its ID and time files, and selected by the hub.
    QCOMPARE(m_journals->journalTitles(), (QStringList{"Alpha", "Travel", "Phone"}));
    QCOMPARE(m_journals->journalCounter(), 2);
    const QVariantMap record = m_journals->journalsArray().at(1);
    QCOMPARE(record.value(QStringLiteral("commentStringValue")).toString(),
             QStringLiteral("\u2022 0 entries"));
    QCOMPARE(readFile(root(QStringLiteral("Travel/.journal_nonvolatile"))),
             TWJournalMarkers::markerFileContents(record.value(QStringLiteral("journalID")).toString()));
    // A journal created here gets a real time, unlike a folder found by a scan without a time
    // file, which gets 0.
    QVERIFY(record.value(QStringLiteral("timeUpdated")).toDouble() > 0);
    QCOMPARE(treeOf(root(QStringLiteral("Travel"))),
             (QStringList{".journal_nonvolatile", ".journal_nonvolatile_t"}));
    QCOMPARE(m_hub.calls, (QStringList{"created Travel", "select Travel 1 0"}));
}

// "Notes" is a plain file, so the scan does not list it and the title rule has no duplicate to
// report. The refusal has to come from the attempt to make the folder, hence "Journal Not Created"
// and not "Duplicate Title".
void TestTWJournalsDelegate::createNeverTakesAnExistingItem()
{
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Alpha")));
    QVERIFY(writeFile(root(QStringLiteral("Notes")), "keep"));
    scan();
    const QStringList before = treeOf(m_root);
    m_journals->createNewJournal();
    m_journals->renameTextField()->setText(QStringLiteral("Notes"));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    m_journals->saveChanges();
    QCOMPARE(alerts.last().title, QStringLiteral("Journal Not Created"));
    QVERIFY(alerts.last().message.contains(root(QStringLiteral("Notes"))));
    QVERIFY(m_journals->editWindow()->isVisible());
    QCOMPARE(treeOf(m_root), before);
    QCOMPARE(readFile(root(QStringLiteral("Notes"))), QByteArray("keep"));
    QCOMPARE(m_journals->journalTitles(), QStringList{QStringLiteral("Alpha")});
}

// A phone journal is renamed by its title, without the prefix, and the prefix has to be put back
// on the folder. In the last row the prefix appears in the path of the journals folder, so it must
// be judged by the journal's own folder name and not by the whole path.
void TestTWJournalsDelegate::renameKeepsThePhonePrefixAndFollowsTheFolder_data()
{
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("newFolder");
    QTest::newRow("computer journal") << "Penloft"
                                      << "Alpha"
                                      << "Trips";
    QTest::newRow("phone journal") << "Penloft"
                                   << "__pfm_Alpha"
                                   << "__pfm_Trips";
    QTest::newRow("root whose path holds the prefix") << "__pfm_Penloft"
                                                      << "Alpha"
                                                      << "Trips";
}

void TestTWJournalsDelegate::renameKeepsThePhonePrefixAndFollowsTheFolder()
{
    QFETCH(QString, rootName);
    QFETCH(QString, folder);
    QFETCH(QString, newFolder);
    // Replaces the folder made by init(), so everything below has to use root() after this point.
    // Writing the entry also creates the new journals folder, which the mkdir for "Other" relies
    // on.
    m_root = m_dir->filePath(rootName);
    const QString journal = root(folder);
    const QString entryPath = writeEntry(journal, QDate(2008, 3, 5));
    QVERIFY(!entryPath.isEmpty());
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Other")));
    // These two settings are stored under a key that ends in the journal's title, so a rename has
    // to move them to the new key.
    defaults().setObject(QByteArray("text"), QStringLiteral("Text AttributesAlpha"));
    defaults().setObject(QByteArray("header"), QStringLiteral("Header AttributesAlpha"));
    scan();
    // A computer journal Alpha comes before Other and has row 0; as a phone journal it comes after
    // Other and has row 1.
    const int row = int(m_journals->journalTitles().indexOf(QStringLiteral("Alpha")));
    m_table->selectRowIndexes({row});
    m_hub.calls.clear();
    // A live entry of the journal follows its folder.
    const std::shared_ptr<PFEntry> live = PFEntry::entryByReferencingFile(entryPath);
    QStringList posted;
    // Declared after "posted", so it is destroyed first, before the list that the callback writes
    // to.
    QObject observer;
    PlNotificationCenter::defaultCenter().addObserver(
        &observer, PFEntry::pathToJournalDidChangeNotification, [&posted](const PlNotification& note) {
            posted << note.userInfo.value(PFEntry::oldPathToJournalKey).toString()
                   << note.userInfo.value(PFEntry::pathToJournalKey).toString();
        });

    m_journals->renameSelectedJournal();
    QCOMPARE(m_journals->renameTextField()->text(), QStringLiteral("Alpha"));
    m_journals->renameTextField()->setText(QStringLiteral("Trips"));
    m_journals->saveChanges();
    QVERIFY(!m_journals->editWindow()->isVisible());
    const QString moved = root(newFolder);
    QVERIFY(QFileInfo(moved).isDir());
    QVERIFY(!QFileInfo::exists(journal));
    // Exactly one notification, with the old path first and the new one second. A second one would
    // make the list four strings long.
    QCOMPARE(posted, (QStringList{journal, moved}));
    QCOMPARE(live->packagePath(), moved + QStringLiteral("/2008/March/05 Wednesday.pfentry"));
    // The record is changed where it stands. Trips would sort after Other, yet the computer
    // journal is still expected at row 0.
    QCOMPARE(m_journals->journalsArray().at(row).value(QStringLiteral("journalPath")).toString(), moved);
    QCOMPARE(m_journals->journalsArray().at(row).value(QStringLiteral("titleStringValue")).toString(),
             QStringLiteral("Trips"));
    // The first flag is 0 because the same journal is still selected and just its path has
    // changed.
    QCOMPARE(m_hub.calls, QStringList{QStringLiteral("select %1 0 0").arg(newFolder)});
    QCOMPARE(defaults().stringForKey(QStringLiteral("Save Directory Last Journal")),
             PlPath::abbreviateWithTilde(moved));
    QCOMPARE(defaults().dataForKey(QStringLiteral("Text AttributesTrips")), QByteArray("text"));
    QCOMPARE(defaults().dataForKey(QStringLiteral("Header AttributesTrips")), QByteArray("header"));
    QVERIFY(!defaults().objectForKey(QStringLiteral("Text AttributesAlpha")).isValid());
}

// Calls the rename directly, without the edit window. Trips is not among the records, so the
// refusal has to come from looking at the disk.
void TestTWJournalsDelegate::renameNeverReplacesAnItem()
{
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Alpha")));
    scan();
    m_table->selectRowIndexes({0});
    // An empty folder made after the scan, which a plain move would replace.
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("Trips")));
    const QStringList before = treeOf(m_root);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    QVERIFY(!m_journals->renameJournalAtPath(root(QStringLiteral("Alpha")), QString(),
                                             QStringLiteral("Alpha"), QStringLiteral("Trips")));
    QCOMPARE(alerts.last().title, QStringLiteral("Journal Not Renamed"));
    QVERIFY(alerts.last().message.contains(root(QStringLiteral("Alpha"))));
    QCOMPARE(treeOf(m_root), before);
    QCOMPARE(m_journals->journalTitles(), QStringList{QStringLiteral("Alpha")});
}

// Both records hold "SAME-ID", and Alpha comes first. Looking the record up by ID would change
// Alpha, so the folder's path has to decide which one is updated.
void TestTWJournalsDelegate::renameUpdatesTheRecordWhoseFolderMoved()
{
    // A copied journal folder carries the same ID; only the renamed one changes.
    for (const char* name : {"Alpha", "Copy of Alpha"}) {
        QVERIFY(QDir(m_root).mkdir(QString::fromLatin1(name)));
        QVERIFY(TWJournalMarkers::writeMarker(m_root + QLatin1Char('/') + QString::fromLatin1(name),
                                              QStringLiteral(".journal_nonvolatile"),
                                              QStringLiteral("SAME-ID")));
    }
    scan();
    QVERIFY(m_journals->renameJournalAtPath(root(QStringLiteral("Copy of Alpha")), QStringLiteral("SAME-ID"),
                                            QStringLiteral("Copy of Alpha"), QStringLiteral("Beta")));
    QCOMPARE(m_journals->journalTitles(), (QStringList{"Alpha", "Beta"}));
    QCOMPARE(m_journals->journalPaths(),
             (QStringList{root(QStringLiteral("Alpha")), root(QStringLiteral("Beta"))}));
    // Not the selected journal: the hub hears nothing.
    QVERIFY(m_hub.calls.isEmpty());
}

// Goes through cancelling, a deletion that fails and one that succeeds, all on the same journal.
// The first two must leave the journal in the list.
void TestTWJournalsDelegate::deleteAsksAndReportsAFailure()
{
    QVERIFY(!writeEntry(root(QStringLiteral("Alpha")), QDate(2008, 3, 5)).isEmpty());
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("__pfm_Phone")));
    scan();
    m_table->selectRowIndexes({0});
    m_hub.calls.clear();
    PlAlertResponder alerts;
    // The alert is answered while the key press is being handled, so its button has to be queued
    // beforehand.
    alerts.queueButton(QStringLiteral("Cancel"));
    QTest::keyClick(m_table, Qt::Key_Delete);
    QCOMPARE(alerts.last().title, QStringLiteral("Delete \"Alpha\"?"));
    QCOMPARE(alerts.last().message,
             QStringLiteral("Are you sure you want to delete the whole journal \"Alpha\"?\n\n"
                            "All the entries in this journal will be deleted.\nYou cannot undo "
                            "this action."));
    QCOMPARE(alerts.last().buttons, (QStringList{"Cancel", "Delete Journal \"Alpha\""}));
    QVERIFY(QFileInfo::exists(root(QStringLiteral("Alpha"))));
    QCOMPARE(m_hub.calls, QStringList{QStringLiteral("ask 0")}); // the save check comes first

    {
        // The month folder holds the entry, so deleting the whole journal fails deep inside it.
        // The block ends the object's life before the last part, where the same deletion has to
        // succeed.
        UndeletableFolder locked(root(QStringLiteral("Alpha/2008/March")));
        if (!locked.isActive())
            QSKIP("this file system lets every deletion through");
        // Two alerts follow each other here: the question, then the report of the failure.
        alerts.queueButton(QStringLiteral("Delete Journal \"Alpha\""));
        alerts.queueButton(QStringLiteral("Okay"));
        m_table->selectRowIndexes({0});
        QTest::keyClick(m_table, Qt::Key_Delete);
        QCOMPARE(alerts.last().title, QStringLiteral("Deletion failed"));
        QCOMPARE(alerts.last().message,
                 QStringLiteral(
                     "Failed to delete the journal at path \"%1\". Please check that you have read/write "
                     "permission for the relevant directory.")
                     .arg(root(QStringLiteral("Alpha"))));
        QCOMPARE(m_journals->journalTitles(), (QStringList{"Alpha", "Phone"}));
    }
    m_hub.calls.clear();
    alerts.queueButton(QStringLiteral("Delete Journal \"Alpha\""));
    m_table->selectRowIndexes({0});
    // Selecting the row may itself add a call, so the list is cleared again right before the key
    // press.
    m_hub.calls.clear();
    QTest::keyClick(m_table, Qt::Key_Delete);
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("Alpha"))));
    QCOMPARE(m_journals->journalTitles(), QStringList{QStringLiteral("Phone")});
    QVERIFY(m_table->selectedRowIndexes().isEmpty());
    // The save check comes first, then the hub learns that nothing is selected, and the deletion
    // is reported last, when folder and record are gone.
    QCOMPARE(m_hub.calls, (QStringList{"ask 0", "select none 1 0", "deleted 0"}));
    // The two counters are separate: Alpha was the one computer journal, and the phone journal
    // must not be affected.
    QCOMPARE(m_journals->journalCounter(), 0);
    QCOMPARE(m_journals->deviceJournalCounter(), 1);
}

// A drop counts when it comes from an outline of this program, lands on a row and not between two,
// and the row is neither the selected journal nor a locked one. Each refused case below differs
// from the accepted one in a single point.
void TestTWJournalsDelegate::dropsOnlyFromTheProgramsOwnOutlinesOntoAnotherJournal()
{
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        QVERIFY(QDir(m_root).mkdir(QString::fromLatin1(name)));
    // Gamma is locked by the marker together with the password flag, and both have to be there
    // before the scan.
    QVERIFY(
        TWJournalMarkers::writeMarker(root(QStringLiteral("Gamma")), QStringLiteral(".journal_volatile")));
    defaults().setBool(true, QStringLiteral("Locking Password Set"));
    scan();
    m_table->selectRowIndexes({0});
    TWKOutlineView outline;
    QObject stranger;
    QVERIFY(m_journals->tableViewValidateDrop(&outline, 1, true));
    QVERIFY(!m_journals->tableViewValidateDrop(&outline, 0, true));  // the selected journal
    QVERIFY(!m_journals->tableViewValidateDrop(&outline, 1, false)); // between two rows
    QVERIFY(!m_journals->tableViewValidateDrop(&outline, 2, true));  // locked
    QVERIFY(!m_journals->tableViewValidateDrop(nullptr, 1, true));   // another program
    QVERIFY(!m_journals->tableViewValidateDrop(&stranger, 1, true)); // not an outline
    m_hub.calls.clear();
    // Accepting checks the source again and does not rely on an earlier validation. The call list
    // was cleared before both drops, so the single "received" also shows that the refused one told
    // the hub nothing.
    QVERIFY(!m_journals->tableViewAcceptDrop(nullptr, {QStringLiteral("/x.pfentry")}, 1, true));
    QVERIFY(m_journals->tableViewAcceptDrop(&outline, {QStringLiteral("/x.pfentry")}, 1, true));
    QCOMPARE(m_hub.calls, QStringList{QStringLiteral("received 1 Alpha>Beta")});
}

// The test class is declared in a source file and uses Q_OBJECT, so its moc output has to be
// included here, after the class is complete.
PENLOFT_TEST_MAIN(TestTWJournalsDelegate)
#include "tst_twjournalsdelegate.moc"
