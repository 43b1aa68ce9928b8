/*
 * Tests the tree of years, months, entries and sessions that TWJournalNode builds from a journal
 * folder, using real folders in a temporary directory. The helpers write entry packages by hand,
 * initAsType() reads them, and the tests compare nodes by name, date stamp or path; tests of
 * locking, removal and pruning look at the disk as well. Folder names are spelled in the default
 * locale both when a package is written and when the tree is read, so the two steps need the same
 * locale unless a test is about that difference.
 */
#include "PenloftTest.h"
#include "TWDefaultsKeys.h"

#include "PFEntry.h"
#include "PlCalendarDate.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "TWJournalNode.h"
#include "TWKFileManagerUtils.h"
#include "UndeletableFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

using Ptr = TWJournalNode::Ptr;

namespace {

// Sets the user's locale for one test and puts the previous one back.
class LocaleScope
{
public:
    // QLocale() is the default in force, and it must be saved before the body replaces it; the
    // initialiser list runs first.
    explicit LocaleScope(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    // Also runs when a failed check returns early, so the next test does not inherit the locale.
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// "2008/March/05 Wednesday.pfentry" in the current locale, as the store lays packages out.
QString packagePathFor(const QString& journal, const QDate& day)
{
    // The slashes in the format produce the year and month folders, so one call spells all three
    // levels. The same date gives "2008/mars/05 mercredi" under a French locale.
    return journal + QLatin1Char('/') + PlCalendarDate::format(day, QStringLiteral("%Y/%B/%d %A")) +
           QStringLiteral(".pfentry");
}

// An entry package as the store writes it: entry info, session records and one RTF file per
// session. Written by hand so that the tree is tested against the on-disk format itself.
QString writePackage(const QString& packagePath, const QStringList& titles, const QVariantList& tags = {})
{
    // A null string means that some step failed, so callers can check the result with isEmpty().
    // An existing folder is no failure for mkpath().
    if (!QDir().mkpath(packagePath))
        return {};
    const QString base = QFileInfo(packagePath).completeBaseName();
    QVariantList records;
    for (int i = 0; i < titles.size(); ++i) {
        // The first session's file carries the name of the package, such as "05 Wednesday" from
        // "05 Wednesday.pfentry"; later ones are numbered from session-1.
        const QString filename = i == 0 ? base : QStringLiteral("session-%1").arg(i);
        records.append(QVariantMap{{QStringLiteral("title"), QVariant(titles.at(i))},
                                   {QStringLiteral("filename"), QVariant(filename)},
                                   {QStringLiteral("sessionID"), QVariant(filename)},
                                   {QStringLiteral("lastUpdated"), QVariant(100.0)}});
        QFile rtf(packagePath + QLatin1Char('/') + filename + QStringLiteral(".rtf"));
        if (!rtf.open(QIODevice::WriteOnly))
            return {};
        rtf.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0 Text\\par}");
    }
    const QVariantMap info{{QStringLiteral("entryID"), QVariant(QStringLiteral("ID-") + base)},
                           {QStringLiteral("selectedSession"), QVariant(0)},
                           {QStringLiteral("entryTags"), QVariant(tags)}};
    if (!PlPropertyList::writeFile(packagePath + QStringLiteral("/_pf_entry_info.plist"), info) ||
        !PlPropertyList::writeFile(packagePath + QStringLiteral("/_pf_sessions_info.plist"), records))
        return {};
    return packagePath;
}

// Uses the default locale of the moment for the folder names. A tree built under another locale
// may not recognise the package.
QString writeEntry(const QString& journal, const QDate& day,
                   const QStringList& titles = {QStringLiteral("Main")})
{
    return writePackage(packagePathFor(journal, day), titles);
}

QStringList names(const QList<Ptr>& nodes)
{
    QStringList out;
    for (const Ptr& node : nodes)
        out.append(node->displayName());
    return out;
}

// Stamps are digits in year, month, day order, so one list checks both which entries a node holds
// and how they are sorted, whatever the display names look like.
QStringList stamps(const QList<Ptr>& nodes)
{
    QStringList out;
    for (const Ptr& node : nodes)
        out.append(node->dateStamp());
    return out;
}

// Every file below a folder, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    for (const QString& name : PlFileUtil::sortedEntryNames(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isDir())
            files += filesBelow(path);
        else
            files.append(path);
    }
    return files;
}

bool markerAt(const QString& folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/.journal_volatile"));
}

} // namespace

class TestTWJournalNode : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void treeIsBuiltInDateOrderWhateverTheCreationOrder();
    void displayNamesFollowListFormatAndLocale_data();
    void displayNamesFollowListFormatAndLocale();
    void stampsAndLookupsFindTheNodeOfADay();
    void entryNodeWithPathFollowsTheFolders();
    void lockingAYearMarksEveryFolderBelowAndUnlockingClearsThem();
    void markerOnDiskLocksTheRebuiltSubtree();
    void removingTheLastEntryOfAMonthPrunesMonthAndYear();
    void removingTheLastSessionRemovesTheEntryPackage();
    void pruningNeverDeletesFoldersTheTreeSkipped();
    void removalThatFailsOnDiskIsReportedAndKeepsTheNode();
    void strayItemsAreSkippedWithOneLogLinePerFolderAndReason_data();
    void strayItemsAreSkippedWithOneLogLinePerFolderAndReason();
    void linkedFoldersAreStrayAndNeverLocked_data();
    void linkedFoldersAreStrayAndNeverLocked();
    void aLinkedJournalFolderIsReadAndLocked();
    void aChangedLocaleSaysSoInTheLog();
    void addingEntriesKeepsYearsMonthsAndDaysSorted();
    void firstLastAndMostRecentPassOverEmptyMonths();
    void bareNodeHasNoKindPathOrChildren();

private:
    // QtTest uses one object for all the tests, so both members are set anew by init() for each
    // test and each data row.
    QTemporaryDir* m_dir = nullptr;
    QString m_journal;
};

void TestTWJournalNode::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // With no stored choice, entry names use whatever format is the default; without this a choice
    // from an earlier test would carry over.
    PlUserDefaults::standard().removeObjectForKey(TWDefaultsKeys::entriesListDateFormat);
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_journal = m_dir->filePath(QStringLiteral("My Journal"));
    QVERIFY(QDir().mkpath(m_journal));
}

void TestTWJournalNode::cleanup()
{
    // Deleting the QTemporaryDir removes the folder and what is in it. The pointer is cleared so
    // that a later cleanup() without a new folder deletes nothing.
    delete m_dir;
    m_dir = nullptr;
}

void TestTWJournalNode::treeIsBuiltInDateOrderWhateverTheCreationOrder()
{
    QList<QDate> days{QDate(2008, 4, 2),  QDate(2007, 12, 31), QDate(2008, 1, 10), QDate(2008, 3, 5),
                      QDate(2008, 1, 9),  QDate(2008, 12, 1),  QDate(2007, 2, 28), QDate(2008, 3, 1),
                      QDate(2008, 1, 20), QDate(2008, 9, 30)};
    // The fixed seed makes the order repeatable with one standard library; std::shuffle() may give
    // another order elsewhere, which the test allows for.
    std::mt19937 random(4711);
    std::shuffle(days.begin(), days.end(), random);
    for (const QDate& day : std::as_const(days))
        QVERIFY(!writeEntry(m_journal, day).isEmpty());
    // One day written unpadded by hand: days go by number, so 9 comes before 10.
    QVERIFY(QDir(m_journal + QStringLiteral("/2008/January"))
                .rename(QStringLiteral("09 Wednesday.pfentry"), QStringLiteral("9 Wednesday.pfentry")));
    // Neither a hidden item nor a plain file of the journal folder becomes a node; neither does a
    // package with the invisible flag, where the file system keeps the flag.
    QVERIFY(QDir().mkpath(m_journal + QStringLiteral("/2008/March/.hidden.pfentry")));
    // The flagged package must be skipped by the tree, and where the flag cannot be set the
    // package is deleted instead, so the expected days are the same in both cases.
    const QString flagged = writeEntry(m_journal, QDate(2008, 3, 6));
    if (!TWKFileManagerUtils::makeFileInvisibleAtPath(flagged))
        QVERIFY(QDir(flagged).removeRecursively());
    QVERIFY(PlPropertyList::writeFile(m_journal + QStringLiteral("/PenloftTitlePage.plist"), QVariantMap()));

    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    QVERIFY(journal);
    QCOMPARE(journal->displayName(), QStringLiteral("My Journal"));
    QVERIFY(journal->dateStamp().isNull());
    QCOMPARE(names(journal->children()), (QStringList{"2007", "2008"}));
    const Ptr y2008 = journal->childAtIndex(1);
    // Months are ordered by number. By name, April would come before January.
    QCOMPARE(names(y2008->children()), (QStringList{"January", "March", "April", "September", "December"}));
    // A month stands for its first day and a year for 1 January, so January and its year share one
    // date.
    QCOMPARE(y2008->childAtIndex(0)->representedDate(), QDate(2008, 1, 1));
    QCOMPARE(y2008->representedDate(), QDate(2008, 1, 1));
    QCOMPARE(y2008->childAtIndex(0)->parent(), y2008.get());

    QList<QDate> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    QStringList expected;
    for (const QDate& day : std::as_const(sorted))
        expected.append(TWJournalNode::entryDateStamp(day));
    QCOMPARE(stamps(journal->entryNodes()), expected);
    QCOMPARE(journal->entryObjects().size(), days.size());
    QCOMPARE(journal->entryObjects().first()->entryDate(), sorted.first());

    // Each package was written with one title, hence one session. Sessions are the leaves of the
    // tree.
    for (const Ptr& node : journal->entryNodes()) {
        QCOMPARE(node->nodeType(), int(TWJournalNode::Entry));
        QVERIFY(node->isExpandable());
        QCOMPARE(node->numberOfChildren(), 1);
        QCOMPARE(node->childAtIndex(0)->nodeType(), int(TWJournalNode::Session));
        QVERIFY(!node->childAtIndex(0)->isExpandable());
    }
}

void TestTWJournalNode::displayNamesFollowListFormatAndLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("monthName");
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    QTest::newRow("english 0") << english << 0 << QStringLiteral("Wednesday 5 March 2008")
                               << QStringLiteral("March");
    QTest::newRow("english 1") << english << 1 << QStringLiteral("5 March 2008 (Wed)")
                               << QStringLiteral("March");
    QTest::newRow("english 2") << english << 2 << QStringLiteral("5 Mar 2008") << QStringLiteral("March");
    // Choices outside 0 to 2 go to the nearest valid one: -3 counts as 0 and 7 as 2.
    QTest::newRow("english -3 as 0") << english << -3 << QStringLiteral("Wednesday 5 March 2008")
                                     << QStringLiteral("March");
    QTest::newRow("english 7 as 2") << english << 7 << QStringLiteral("5 Mar 2008")
                                    << QStringLiteral("March");
    QTest::newRow("french 0") << QLocale(QLocale::French, QLocale::France) << 0
                              << QStringLiteral("mercredi 5 mars 2008") << QStringLiteral("mars");
    // Polish names a month beside a day in the genitive ("marca"), alone in the nominative.
    QTest::newRow("polish 0") << QLocale(QLocale::Polish, QLocale::Poland) << 0
                              << QStringLiteral("środa 5 marca 2008") << QStringLiteral("marzec");
    // Russian shows the same split: "марта" beside the day, "март" for the month alone.
    QTest::newRow("russian 1") << QLocale(QLocale::Russian, QLocale::Russia) << 1
                               << QStringLiteral("5 марта 2008 (ср)") << QStringLiteral("март");
}

void TestTWJournalNode::displayNamesFollowListFormatAndLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(int, choice);
    QFETCH(QString, entryName);
    QFETCH(QString, monthName);
    // The locale must be set before writeEntry(), which spells the folders in it, and stay set
    // while the tree reads and names them.
    LocaleScope scope(locale);
    PlUserDefaults::standard().setInteger(choice, TWDefaultsKeys::entriesListDateFormat);
    const QString package = writeEntry(m_journal, QDate(2008, 3, 5), {QString(), QStringLiteral("Evening")});
    QCOMPARE(QFileInfo(package).dir().dirName(), monthName); // the month folder stands alone

    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    const Ptr entry = journal->childWithEntryDate(QDate(2008, 3, 5));
    QVERIFY(entry);
    QCOMPARE(entry->displayName(), entryName);
    QCOMPARE(entry->parent()->displayName(), monthName);
    QCOMPARE(names(entry->children()), (QStringList{"untitled session", "Evening"}));

    // The browser renames the entries when the list format changes.
    PlUserDefaults::standard().setInteger(2, TWDefaultsKeys::entriesListDateFormat);
    // Called on the journal, the refresh reaches the entries below its years and months; `entry`
    // is the same node as before, now with a new name.
    journal->refreshEntryNodeDisplayNamesFromDefaultFormat();
    QCOMPARE(entry->displayName(),
             PlCalendarDate::format(QDate(2008, 3, 5), QStringLiteral("%e %b %Y"), locale));
}

void TestTWJournalNode::stampsAndLookupsFindTheNodeOfADay()
{
    writeEntry(m_journal, QDate(2008, 3, 5), {QStringLiteral("A"), QStringLiteral("B")});
    writeEntry(m_journal, QDate(2008, 3, 20));
    writeEntry(m_journal, QDate(2009, 7, 1));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);

    // Only the year of the date counts for this lookup: there is no November in the journal, yet
    // 2008 is found. In the same way 31 March finds the month.
    const Ptr year = journal->childWithDate(QDate(2008, 11, 11));
    QVERIFY(year);
    // Parts that a node does not cover are zero, so a year, a month and a day have different
    // stamps: 20080000, 20080300 and 20080305.
    QCOMPARE(year->dateStamp(), QStringLiteral("20080000"));
    const Ptr month = year->childWithDate(QDate(2008, 3, 31));
    QCOMPARE(month->dateStamp(), QStringLiteral("20080300"));
    const Ptr entry = month->childWithDate(QDate(2008, 3, 5));
    QCOMPARE(entry->dateStamp(), QStringLiteral("20080305"));
    QCOMPARE(entry->childAtIndex(0)->dateStamp(), QStringLiteral(""));
    QVERIFY(!entry->childWithDate(QDate(2008, 3, 5))); // only months, years and journals answer
    QVERIFY(!journal->childWithDate(QDate(2010, 1, 1)));

    // Non-recursive looks at the children only; recursive goes depth first.
    QVERIFY(!journal->childWithDateStamp(QStringLiteral("20080305")));
    QCOMPARE(journal->childWithDateStamp(QStringLiteral("20080305"), true), entry);
    QCOMPARE(journal->childWithEntryDate(QDate(2008, 3, 5)), entry);
    QCOMPARE(journal->childWithEntry(*entry->representedEntry()), entry);
    QVERIFY(!journal->childWithEntryDate(QDate(2008, 3, 6)));
    QVERIFY(!journal->childWithEntryDate(QDate()));

    // The relation holds at any depth, not just one level: the entry is below its month and below
    // the journal.
    QVERIFY(entry->isChildOfNode(*journal));
    QVERIFY(entry->isChildOfNode(*month));
    QVERIFY(!entry->isChildOfNode(*journal->childWithDate(QDate(2009, 1, 1))));
    QVERIFY(!journal->isChildOfNode(*journal)); // the journal has no stamp to find

    QCOMPARE(journal->indexOfChild(year.get()), 0);
    QCOMPARE(journal->indexOfChild(entry.get()), -1);
    QVERIFY(!journal->childAtIndex(5));
    QVERIFY(!journal->childAtIndex(-1));
}

void TestTWJournalNode::entryNodeWithPathFollowsTheFolders()
{
    const QString package = writeEntry(m_journal, QDate(2008, 3, 5));
    writeEntry(m_journal, QDate(2008, 4, 1));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);

    Ptr month, year;
    // The out-parameters give the month and year passed on the way; the removal tests use them to
    // reach the entry's parent.
    const Ptr entry = journal->entryNodeWithPath(package, &month, &year);
    QVERIFY(entry);
    QCOMPARE(entry->path(), package);
    QCOMPARE(month->dateStamp(), QStringLiteral("20080300"));
    QCOMPARE(year->dateStamp(), QStringLiteral("20080000"));

    // A missing day leaves what was found on the way in the out-parameters.
    QVERIFY(!journal->entryNodeWithPath(packagePathFor(m_journal, QDate(2008, 3, 6)), &month, &year));
    QCOMPARE(month->dateStamp(), QStringLiteral("20080300"));
    // A level that is not found is set to null: May 2008 gives the year and a null month, and 2011
    // clears the year as well. Otherwise the March node of the call before would remain.
    QVERIFY(!journal->entryNodeWithPath(packagePathFor(m_journal, QDate(2008, 5, 6)), &month, &year));
    QVERIFY(!month);
    QCOMPARE(year->dateStamp(), QStringLiteral("20080000"));
    QVERIFY(!journal->entryNodeWithPath(packagePathFor(m_journal, QDate(2011, 5, 6)), &month, &year));
    QVERIFY(!year);
    QVERIFY(!journal->entryNodeWithPath(m_journal + QStringLiteral("/2008/March/Nonsense.pfentry")));

    // Only a journal node answers.
    QVERIFY(!journal->childAtIndex(0)->entryNodeWithPath(package, &month, &year));
}

// Locking the year puts a marker in five folders here: the year, its two months and their two
// packages. The journal above and the year beside it must stay unmarked, and unlocking has to
// clear the same five.
void TestTWJournalNode::lockingAYearMarksEveryFolderBelowAndUnlockingClearsThem()
{
    const QString a = writeEntry(m_journal, QDate(2008, 3, 5));
    const QString b = writeEntry(m_journal, QDate(2008, 7, 14));
    const QString c = writeEntry(m_journal, QDate(2009, 1, 1));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    const Ptr year = journal->childWithDate(QDate(2008, 1, 1));

    QVERIFY(year->lock());
    QVERIFY(year->isLocked());
    const QStringList marked{year->path(), QFileInfo(a).path(), QFileInfo(b).path(), a, b};
    for (const QString& folder : marked)
        QVERIFY2(markerAt(folder), qPrintable(folder));
    QVERIFY(!markerAt(m_journal));
    QVERIFY(!markerAt(c));
    // Asked of the entry itself, which was not locked directly; the state passes down from the
    // year.
    QVERIFY(journal->childWithEntryDate(QDate(2008, 3, 5))->isLocked());

    // The marker is the text "<Values>\n\t<NULL>" in UTF-16 with a byte-order mark.
    QFile marker(a + QStringLiteral("/.journal_volatile"));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    const QByteArray bytes = marker.readAll();
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    // Two mark bytes are skipped and the rest halved to get the number of 16-bit units. The cast
    // reads them in the machine's own byte order, which has to be little-endian to match the FF FE
    // mark.
    QCOMPARE(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2),
        QStringLiteral("<Values>\n\t<NULL>"));

    QCOMPARE(stamps(journal->unlockedEntryNodes()), (QStringList{"20090101"}));
    QCOMPARE(journal->unlockedEntryNodePaths(), (QStringList{c}));
    QCOMPARE(journal->unlockedEntryObjects().size(), 1);
    QVERIFY(year->unlockedEntryNodes().isEmpty());
    QCOMPARE(journal->entryNodes().size(), 3); // the locked ones are still in the tree

    QVERIFY(year->unlock());
    for (const QString& folder : marked)
        QVERIFY2(!markerAt(folder), qPrintable(folder));
    QCOMPARE(journal->unlockedEntryNodes().size(), 3);
    QVERIFY(!journal->childWithEntryDate(QDate(2008, 3, 5))->isLocked());
}

// A marker found on disk has the effect of lock(): the month and its entries are locked, and
// building the tree writes the markers missing in the packages. Nothing spreads upwards, so year
// and journal stay unlocked.
void TestTWJournalNode::markerOnDiskLocksTheRebuiltSubtree()
{
    const QString a = writeEntry(m_journal, QDate(2008, 3, 5));
    const QString b = writeEntry(m_journal, QDate(2008, 3, 9));
    const QString monthFolder = QFileInfo(a).path();
    // The content is just "x": the tree goes by the file's presence, not by its text.
    QVERIFY(PlFileUtil::writeFileAtomically(monthFolder + QStringLiteral("/.journal_volatile"), "x"));

    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    const Ptr month = journal->childWithDate(QDate(2008, 1, 1))->childWithDate(QDate(2008, 3, 1));
    QVERIFY(month->isLocked());
    QVERIFY(!journal->isLocked());
    QVERIFY(!month->parent()->isLocked());
    QVERIFY(journal->childWithEntryDate(QDate(2008, 3, 9))->isLocked());
    QVERIFY(markerAt(a));
    QVERIFY(markerAt(b));
    QVERIFY(journal->unlockedEntryNodes().isEmpty());
}

void TestTWJournalNode::removingTheLastEntryOfAMonthPrunesMonthAndYear()
{
    const QString march = writeEntry(m_journal, QDate(2008, 3, 5));
    const QString april1 = writeEntry(m_journal, QDate(2008, 4, 1));
    const QString april2 = writeEntry(m_journal, QDate(2008, 4, 2));
    const QString lone = writeEntry(m_journal, QDate(2009, 6, 6));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);

    // Without the flag only the tree changes.
    Ptr month;
    Ptr entry = journal->entryNodeWithPath(april1, &month);
    // `entry` shares ownership, so the node can be examined after it has left the tree, with no
    // parent.
    month->removeChild(entry.get());
    QVERIFY(QFileInfo::exists(april1));
    QVERIFY(!entry->parent());
    QCOMPARE(month->numberOfChildren(), 1);

    // The last entry of a month takes the month with it, folders included.
    entry = journal->entryNodeWithPath(march, &month);
    // `month` must be a shared pointer here: pruning takes the month out of its year while
    // removeChild() is still running on it.
    month->removeChild(entry.get(), true);
    QVERIFY(!QFileInfo::exists(march));
    QVERIFY(!QFileInfo::exists(QFileInfo(march).path()));
    QCOMPARE(names(journal->childAtIndex(0)->children()), (QStringList{"April"}));
    QVERIFY(QFileInfo::exists(april2));

    // The last entry of the last month takes the year too; the journal stays.
    entry = journal->entryNodeWithPath(lone, &month);
    month->removeChild(entry.get(), true);
    QVERIFY(!QFileInfo::exists(m_journal + QStringLiteral("/2009")));
    QCOMPARE(names(journal->children()), (QStringList{"2008"}));
    QVERIFY(QFileInfo::exists(m_journal));
    QCOMPARE(stamps(journal->entryNodes()), (QStringList{"20080402"}));
}

// An entry without sessions does not remain: removing its only one on disk deletes the whole
// package. The month keeps its other entry and is not pruned.
void TestTWJournalNode::removingTheLastSessionRemovesTheEntryPackage()
{
    const QString keep = writeEntry(m_journal, QDate(2008, 3, 4));
    const QString gone = writeEntry(m_journal, QDate(2008, 3, 5));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    const Ptr entry = journal->entryNodeWithPath(gone);
    entry->removeChild(entry->childAtIndex(0).get(), true);
    QVERIFY(!QFileInfo::exists(gone));
    QVERIFY(QFileInfo::exists(keep));
    QCOMPARE(stamps(journal->entryNodes()), (QStringList{"20080304"}));
}

// The tree knows only what it could read, so an empty month node does not prove an empty folder.
// Pruning on disk has to look at the folder itself and leave it when something visible remains.
void TestTWJournalNode::pruningNeverDeletesFoldersTheTreeSkipped()
{
    const QString entryPath = writeEntry(m_journal, QDate(2008, 3, 5));
    const QString monthFolder = QFileInfo(entryPath).path();
    // An entry written under a German locale, which this English tree cannot read, and a note.
    const QString german =
        writePackage(monthFolder + QStringLiteral("/06 Donnerstag.pfentry"), {QStringLiteral("X")});
    QVERIFY(PlFileUtil::writeFileAtomically(monthFolder + QStringLiteral("/.journal_volatile"), "x"));
    PlLog::Capture log;
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    QCOMPARE(journal->entryNodes().size(), 1);

    Ptr month;
    const Ptr entry = journal->entryNodeWithPath(entryPath, &month);
    month->removeChild(entry.get(), true);
    QVERIFY(!QFileInfo::exists(entryPath));
    QVERIFY(QFileInfo::exists(german + QStringLiteral("/_pf_sessions_info.plist")));
    QVERIFY(log.contains(QStringLiteral("kept \"") + monthFolder));
    QVERIFY(journal->children().isEmpty()); // the tree lost the month and year all the same
    QVERIFY(QFileInfo::exists(m_journal + QStringLiteral("/2008")));

    // A folder holding nothing visible goes with its last entry.
    const QString other = writeEntry(m_journal, QDate(2010, 1, 1));
    QVERIFY(PlFileUtil::writeFileAtomically(QFileInfo(other).path() + QStringLiteral("/.DS_Store"), "x"));
    // The first tree was built before 2010 was written, so a new one is needed to find the entry.
    const Ptr rebuilt = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    const Ptr last = rebuilt->entryNodeWithPath(other, &month);
    month->removeChild(last.get(), true);
    QVERIFY(!QFileInfo::exists(m_journal + QStringLiteral("/2010")));
}

// When a package cannot be deleted, its node stays in place and removeChild() returns false, so
// the tree still shows what is on disk.
void TestTWJournalNode::removalThatFailsOnDiskIsReportedAndKeepsTheNode()
{
    const QString first = writeEntry(m_journal, QDate(2008, 3, 4));
    const QString second = writeEntry(m_journal, QDate(2008, 3, 5));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    Ptr month;
    Ptr year;
    const Ptr entry = journal->entryNodeWithPath(first, &month, &year);
    QVERIFY(entry && month && year);

    {
        // The block limits the protection: the folder becomes deletable again when `locked` goes
        // out of scope, which the successful removal below depends on.
        UndeletableFolder locked(QFileInfo(first).path());
        if (!locked.isActive())
            QSKIP("this file system lets every deletion through");
        PlLog::Capture log;
        // The package stays, and so does its node; a month whose entries stay is no success either.
        QVERIFY(!month->removeChild(entry.get(), true));
        QVERIFY(QFileInfo::exists(first));
        QCOMPARE(month->numberOfChildren(), 2);
        QCOMPARE(entry->parent(), month.get());
        // Removing the month fails for the same reason, since its entries cannot be deleted, and
        // the year keeps it.
        QVERIFY(!year->removeChild(month.get(), true));
        QCOMPARE(year->numberOfChildren(), 1);
        QVERIFY(log.contains(QStringLiteral("failed to remove represented file")));
        // Not a child: nothing to remove.
        QVERIFY(!journal->removeChild(entry.get(), true));
    }
    // The very call that failed now succeeds. The entry of 5 March stays, so the month is not
    // pruned.
    QVERIFY(month->removeChild(entry.get(), true));
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(QFileInfo::exists(second));
}

void TestTWJournalNode::strayItemsAreSkippedWithOneLogLinePerFolderAndReason_data()
{
    QTest::addColumn<int>("bulk"); // more stray folders in the month
    QTest::newRow("a few") << 0;
    // Fifty thousand more folders must give no more log lines than a few do, which is the point of
    // one line per reason.
    QTest::newRow("fifty thousand") << 50000;
}

// 5 March 2008 was a Wednesday, so "05 Thursday.pfentry" names no real day; "05 Wednesday.old" has
// the wrong ending and "Backup" has neither day nor ending. All three count as one reason, while
// notes.txt, a plain file in the same folder, is reported separately.
void TestTWJournalNode::strayItemsAreSkippedWithOneLogLinePerFolderAndReason()
{
    QFETCH(int, bulk);
    const QString entryPath = writeEntry(m_journal, QDate(2008, 3, 5));
    const QString monthFolder = QFileInfo(entryPath).path();
    // Alone of their kind in their folder: a line each, naming the item.
    const QStringList single{m_journal + QStringLiteral("/Old Photos"),
                             m_journal + QStringLiteral("/2008/Misc"),
                             monthFolder + QStringLiteral("/notes.txt")};
    // Several in one folder for one reason: one line with the count and the first.
    QStringList several{monthFolder + QStringLiteral("/05 Thursday.pfentry"),
                        monthFolder + QStringLiteral("/05 Wednesday.old"),
                        monthFolder + QStringLiteral("/Backup")};
    // Numbers are padded to five digits, "stray 00000" to "stray 49999". These names sort after
    // "05 Thursday.pfentry", which therefore stays the first one named in the log.
    for (int i = 0; i < bulk; ++i)
        several.append(monthFolder + QStringLiteral("/stray %1").arg(i, 5, 10, QLatin1Char('0')));
    for (const QString& folder : single.mid(0, 2) + several)
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(PlFileUtil::writeFileAtomically(single.last(), "x"));

    PlLog::Capture log;
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    QCOMPARE(stamps(journal->entryNodes()), (QStringList{"20080305"}));
    QCOMPARE(names(journal->children()), (QStringList{"2008"}));
    QCOMPARE(journal->childAtIndex(0)->numberOfChildren(), 1);
    // Three lines for the single items and one for the rest, whether those are 3 or 50003.
    QCOMPARE(log.lines().size(), single.size() + 1);
    for (const QString& item : single) {
        const auto hits = std::count_if(log.lines().cbegin(), log.lines().cend(), [&](const QString& line) {
            // The closing quote and colon make the match exact, so a longer name starting the same
            // way is not counted.
            return line.contains(QStringLiteral("skipped \"%1\": ").arg(item));
        });
        QVERIFY2(hits == 1, qPrintable(item));
    }
    // The two-string arg() replaces %2 and %3 in one pass, so a percent sign in the temporary path
    // is not taken for a place marker. The count is filled in before, by its own call.
    QVERIFY(
        log.contains(QStringLiteral("TWJournalNode skipped %1 items in \"%2\", the first \"%3\": not entry "
                                    "packages of a day in the locale ")
                         .arg(several.size())
                         .arg(monthFolder, several.first())));
    // Nothing was touched on disk.
    for (const QString& folder : single.mid(0, 2) + several)
        QVERIFY(QFileInfo(folder).isDir());
}

void TestTWJournalNode::linkedFoldersAreStrayAndNeverLocked_data()
{
    QTest::addColumn<QString>("linked"); // relative to the journal, pointing at the same layout elsewhere
    QTest::newRow("year") << QStringLiteral("1999");
    QTest::newRow("month") << QStringLiteral("2008/April");
    QTest::newRow("entry") << QStringLiteral("2008/March/06 Thursday.pfentry");
}

void TestTWJournalNode::linkedFoldersAreStrayAndNeverLocked()
{
    QFETCH(QString, linked);
    // Creates 2008 and March in the journal, the folders in which the month and entry links are
    // placed.
    writeEntry(m_journal, QDate(2008, 3, 5));
    // A journal elsewhere holding the linked item with an entry in it.
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath(QStringLiteral("Other Journal"));
    // One entry for each row: whichever level is linked, its target exists and holds an entry that
    // could be read.
    for (const QDate& day : {QDate(1999, 1, 4), QDate(2008, 4, 2), QDate(2008, 3, 6)})
        QVERIFY(!writeEntry(elsewhere, day).isEmpty());
    // The link has a valid name at its level, so only being a link can make the tree skip it.
    QVERIFY(QFile::link(elsewhere + QLatin1Char('/') + linked, m_journal + QLatin1Char('/') + linked));
    const QStringList before = filesBelow(elsewhere);

    PlLog::Capture log;
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    QCOMPARE(stamps(journal->entryNodes()), (QStringList{"20080305"}));
    const QString link = m_journal + QLatin1Char('/') + linked;
    QCOMPARE(log.lines(),
             QStringList{QStringLiteral("TWJournalNode skipped \"%1\": a symbolic link").arg(link)});

    // Locks the whole journal. The real package gets its marker, while following the link would
    // put one in the other journal.
    QVERIFY(journal->lock());
    QVERIFY(markerAt(m_journal + QStringLiteral("/2008/March/05 Wednesday.pfentry")));
    // Nothing was written where the link points.
    QCOMPARE(filesBelow(elsewhere), before);
    QVERIFY(journal->unlock());
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestTWJournalNode::aLinkedJournalFolderIsReadAndLocked()
{
    // The journal folder itself, or a folder above it, may be a link: the tree reads through it.
    writeEntry(m_journal, QDate(2008, 3, 5));
    const QString linkedJournal = m_dir->filePath(QStringLiteral("Linked Journal"));
    QVERIFY(QFile::link(m_journal, linkedJournal));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, linkedJournal);
    QCOMPARE(stamps(journal->entryNodes()), (QStringList{"20080305"}));
    QVERIFY(journal->lock());
    // Checked through the real path, so the marker was written to the folder the link points at,
    // not beside it.
    QVERIFY(markerAt(m_journal + QStringLiteral("/2008/March/05 Wednesday.pfentry")));
    QVERIFY(QFileInfo(linkedJournal).isSymLink());
}

void TestTWJournalNode::aChangedLocaleSaysSoInTheLog()
{
    {
        // The packages lie in "mars" and "août". The scope ends before the tree is built, so the
        // English set by init() is back for reading.
        LocaleScope french(QLocale(QLocale::French, QLocale::France));
        writeEntry(m_journal, QDate(2008, 3, 5));
        writeEntry(m_journal, QDate(2008, 8, 5));
    }
    PlLog::Capture log;
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    QVERIFY(journal->entryNodes().isEmpty());
    // Both months of the year in one line, which names the locale that cannot read them.
    QCOMPARE(log.lines().size(), 1);
    // "août" was written second but comes first by name, so it is the one mentioned.
    QVERIFY(
        log.contains(QStringLiteral("skipped 2 items in \"%1/2008\", the first \"%1/2008/août\": the names "
                                    "are not months in the locale en-GB")
                         .arg(m_journal)));

    // The disk is unchanged; with the locale that wrote the names in force again, the same folders
    // give both entries.
    LocaleScope french(QLocale(QLocale::French, QLocale::France));
    const Ptr again = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);
    QCOMPARE(stamps(again->entryNodes()), (QStringList{"20080305", "20080805"}));
}

void TestTWJournalNode::addingEntriesKeepsYearsMonthsAndDaysSorted()
{
    writeEntry(m_journal, QDate(2008, 3, 5));
    writeEntry(m_journal, QDate(2008, 3, 20));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);

    // A day in an existing month goes between its neighbours and shows the given entry.
    std::shared_ptr<PFEntry> entry =
        PFEntry::entryByReferencingFile(writeEntry(m_journal, QDate(2008, 3, 10), {QStringLiteral("New")}));
    QVERIFY(entry);
    Ptr year, month, node;
    QCOMPARE(journal->addNewEntryNodeWithEntry(entry, &year, &month, &node), node);
    // Equal shared pointers mean the very object passed in, not a second one read from the same
    // package.
    QCOMPARE(node->representedEntry(), entry);
    QCOMPARE(node->parent(), month.get());
    QCOMPARE(month->parent(), year.get());
    QCOMPARE(stamps(month->children()), (QStringList{"20080305", "20080310", "20080320"}));
    QCOMPARE(names(node->children()), (QStringList{"New"}));

    // A new year and a new month are read from disk and sorted in; the entry node in them is new.
    entry = PFEntry::entryByReferencingFile(writeEntry(m_journal, QDate(2006, 11, 2)));
    // 2006 has no node yet, so year, month and entry all come in at once. Reading the new year
    // from disk finds the package too, yet the node must show `entry` and not another object for
    // it.
    journal->addNewEntryNodeWithEntry(entry, &year, &month, &node);
    QCOMPARE(node->representedEntry(), entry);
    QCOMPARE(names(journal->children()), (QStringList{"2006", "2008"}));
    entry = PFEntry::entryByReferencingFile(writeEntry(m_journal, QDate(2008, 1, 31)));
    journal->addNewEntryNodeWithEntry(entry, &year, &month, &node);
    QCOMPARE(node->representedEntry(), entry);
    QCOMPARE(names(year->children()), (QStringList{"January", "March"}));
    QCOMPARE(stamps(journal->entryNodes()),
             (QStringList{"20061102", "20080131", "20080305", "20080310", "20080320"}));

    // An existing node of the day is returned unchanged.
    const Ptr existing = journal->childWithEntryDate(QDate(2008, 3, 5));
    const std::shared_ptr<PFEntry> shown = existing->representedEntry();
    // A second object for the same package. Passing it in must not replace the one the node
    // already shows.
    const std::shared_ptr<PFEntry> other = PFEntry::entryByReferencingFile(existing->path());
    QCOMPARE(journal->addNewEntryNodeWithEntry(other, &year, &month, &node), existing);
    QCOMPARE(existing->representedEntry(), shown);
    QCOMPARE(journal->entryNodes().size(), 5);

    // Only the journal node adds entries.
    QVERIFY(!year->addNewEntryNodeWithEntry(other, &year, &month, &node));
    // The three still held nodes from the call before; a refused call sets them to null.
    QVERIFY(!year && !month && !node);
}

void TestTWJournalNode::firstLastAndMostRecentPassOverEmptyMonths()
{
    writeEntry(m_journal, QDate(2008, 3, 5));
    writeEntry(m_journal, QDate(2008, 3, 9));
    writeEntry(m_journal, QDate(2009, 2, 1));
    // Empty months at both ends of the journal.
    QVERIFY(QDir().mkpath(m_journal + QStringLiteral("/2008/January")));
    QVERIFY(QDir().mkpath(m_journal + QStringLiteral("/2009/December")));
    const Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, m_journal);

    // January 2008 comes first in the tree but has no entries, so the search goes on to March.
    // From the other end it passes December 2009.
    QCOMPARE(journal->firstEntryNode()->dateStamp(), QStringLiteral("20080305"));
    QCOMPARE(journal->lastEntryNode()->dateStamp(), QStringLiteral("20090201"));
    QCOMPARE(journal->mostRecentEntryNode()->dateStamp(), QStringLiteral("20090201"));
    const Ptr year = journal->childAtIndex(0);
    QCOMPARE(year->lastEntryNode()->dateStamp(), QStringLiteral("20080309"));
    QVERIFY(!year->childAtIndex(0)->firstEntryNode()); // the empty January

    const Ptr entry = journal->childWithEntryDate(QDate(2008, 3, 9));
    // An entry node answers for itself, and a session for the entry above it. The list methods
    // look below the node only, so for an entry they are empty.
    QCOMPARE(entry->firstEntryNode(), entry);
    QCOMPARE(entry->lastEntryNode(), entry);
    QCOMPARE(entry->childAtIndex(0)->firstEntryNode(), entry);
    QVERIFY(!entry->mostRecentEntryNode());
    QVERIFY(entry->entryNodes().isEmpty());
    QVERIFY(entry->unlockedEntryNodePaths().isEmpty());
}

void TestTWJournalNode::bareNodeHasNoKindPathOrChildren()
{
    // Made without initAsType(), so it reads no folder and has no path, date or kind.
    const auto root = std::make_shared<TWJournalNode>();
    QCOMPARE(root->nodeType(), int(TWJournalNode::NoKind));
    QVERIFY(root->path().isNull());
    QVERIFY(root->dateStamp().isNull());
    QCOMPARE(root->numberOfChildren(), 0);
    QVERIFY(!root->isExpandable());
    QVERIFY(!root->isLocked());
    QVERIFY(root->entryNodes().isEmpty());
    QVERIFY(!root->firstEntryNode());

    // The tags outline hangs its own nodes below it.
    const Ptr tag = TWJournalNode::initAsJournalNodeSessionWithName(QStringLiteral("Travel"));
    // setChildren() also sets the parent of the child. parent() gives a plain pointer, so holding
    // it does not keep the parent alive.
    root->setChildren({tag});
    QCOMPARE(tag->parent(), root.get());
    QCOMPARE(root->childAtIndex(0)->displayName(), QStringLiteral("Travel"));
    QVERIFY(root->lock()); // only the flag: there is no folder to mark
}

PENLOFT_TEST_MAIN(TestTWJournalNode)
#include "tst_twjournalnode.moc"
