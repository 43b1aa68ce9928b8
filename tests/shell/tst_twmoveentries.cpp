// Entries dropped from the entries outline onto another journal, in the real main window's
// library: moved, merged into the other journal's entry of the day when the user says so, and
// their day's header rewritten for the new journal.

#include "PenloftTest.h"

#include "EditorTestSupport.h"
#include "PlAlert.h"
#include "TWDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWHeaderUtil.h"
#include "TWJournalsDelegate.h"
#include "TWKOutlineView.h"

#include <sys/stat.h>

using EditorTest::Fixture;

namespace {

// Destination journal, a sibling of the fixture's own one. The function only builds the path: each
// test creates the folder with mkpath before restart(), and drop() then expects to find it among
// the library's journals.
QString otherJournal(Fixture& f)
{
    return f.root() + QStringLiteral("/Other");
}

// Where an entry of that day belongs in the given journal, whether or not a package is there, so
// it serves checks for presence and absence alike.
QString packageIn(const QString& journal, const QDate& day)
{
    return journal + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(day);
}

// Drops the packages on the journal "Other", as a drag from the entries outline does.
void drop(Fixture& f, const QStringList& packages)
{
    TWJournalsDelegate* journals = f.library()->journalsDelegate();
    // The fixture's journal has to be the selected one: it holds the dragged packages, and
    // shownPackages() later reads the outline's data for it.
    QVERIFY(journals->selectJournalAtPath(f.journal()));
    TWKOutlineView outline;
    // The row is looked up because the place of "Other" in the list is not fixed here. An unlisted
    // journal would give -1.
    const int row = int(journals->journalPaths().indexOf(otherJournal(f)));
    QVERIFY(journals->tableViewAcceptDrop(&outline, packages, row, true));
}

// Paths of the entry nodes the outline's data holds, not of what is on disk; without journal data
// the list is empty.
QStringList shownPackages(Fixture& f)
{
    QStringList paths;
    const TWJournalNode::Ptr journal = f.library()->entriesDelegate()->journalData();
    for (const TWJournalNode::Ptr& node : journal ? journal->entryNodes() : QList<TWJournalNode::Ptr>())
        paths.append(node->path());
    return paths;
}

// Each file of the folder with its inode: a file written again (atomically) gets a new one.
QMap<QString, quint64> inodes(const QString& folder)
{
    // Keyed by path relative to the folder, so the maps of a package before and after its move
    // compare equal when each file kept its inode.
    QMap<QString, quint64> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info = {};
        // stat() wants the file system's byte encoding, hence encodeName(). A file it can't read
        // is left out of the map.
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            files.insert(QDir(folder).relativeFilePath(path), quint64(info.st_ino));
    }
    return files;
}

} // namespace

class TestTWMoveEntries : public QObject
{
    Q_OBJECT

private slots:
    void aDuplicateDayAsks_data();
    void aDuplicateDayAsks();
    void theHeaderFollowsTheEntry_data();
    void theHeaderFollowsTheEntry();
};

void TestTWMoveEntries::aDuplicateDayAsks_data()
{
    QTest::addColumn<int>("answer");
    // Codes follow the order of the buttons checked below: Merge is the default return, Stop
    // Moving Entries the alternate, Skip Entry the other.
    QTest::newRow("Skip Entry") << PlAlert::OtherReturn;
    QTest::newRow("Stop Moving Entries") << PlAlert::AlternateReturn;
    QTest::newRow("Merge") << PlAlert::DefaultReturn;
}

void TestTWMoveEntries::aDuplicateDayAsks()
{
    QFETCH(int, answer);
    Fixture f;
    PlAlertResponder alerts;
    // Only the middle day is taken in the other journal. The first shows what happens before the
    // question, the third whether the answer ends the whole drop.
    const QList<QDate> days{QDate(2025, 4, 1), QDate(2025, 4, 2), QDate(2025, 4, 3)};
    QStringList sources;
    for (const QDate& day : days)
        sources.append(f.makeEntry(day, {day.toString(Qt::ISODate)})->packagePath());
    QDir().mkpath(otherJournal(f));
    const std::shared_ptr<PFEntry> there =
        PFEntry::entryWithDate(days.at(1), otherJournal(f), QStringLiteral("Already"));
    there->setData(QVariant::fromValue(PlAttributedString(QStringLiteral("already there"))), 0);
    QVERIFY(there->saveEntryData());
    f.restart();
    // The answer is queued ahead of the drop, because the alert comes up while the drop is still
    // running.
    alerts.queueCode(answer);

    drop(f, sources);

    QCOMPARE(alerts.alerts().size(), 1);
    QCOMPARE(alerts.alerts().first().title, QStringLiteral("Duplicate Entry"));
    QCOMPARE(alerts.alerts().first().buttons,
             (QStringList{QStringLiteral("Merge"), QStringLiteral("Stop Moving Entries"),
                          QStringLiteral("Skip Entry")}));
    // Merge: the second source goes and the third moves. Skip: the second stays and the third
    // moves. Stop: both stay.
    const bool merged = answer == PlAlert::DefaultReturn;
    const bool thirdMoved = answer != PlAlert::AlternateReturn;
    // Holds for each answer: an entry moved before the question is not brought back, even by Stop.
    QVERIFY(!QFileInfo::exists(sources.at(0)));
    QCOMPARE(f.storedText(packageIn(otherJournal(f), days.at(0)), 0), QStringLiteral("2025-04-01"));
    QCOMPARE(QFileInfo::exists(sources.at(1)), !merged);
    const std::shared_ptr<PFEntry> second =
        PFEntry::entryWithContentsOfFile(packageIn(otherJournal(f), days.at(1)));
    // Merging adds the dropped session to the one already there, 1 + 1 = 2; otherwise the existing
    // entry keeps its single session.
    QCOMPARE(second->sessions().size(), merged ? 2 : 1);
    QCOMPARE(QFileInfo::exists(sources.at(2)), !thirdMoved);
    QCOMPARE(QFileInfo::exists(packageIn(otherJournal(f), days.at(2))), thirdMoved);
    // The outline shows what is left in the journal.
    for (const QString& source : sources)
        QCOMPARE(shownPackages(f).contains(source), QFileInfo::exists(source));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWMoveEntries::theHeaderFollowsTheEntry_data()
{
    QTest::addColumn<bool>("useHeaders");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("headerInText");
    QTest::newRow("headers on") << true << false << true;
    QTest::newRow("headers off") << false << false << true;
    QTest::newRow("encrypted") << true << true << true;
    QTest::newRow("header not found") << true << false << false;
}

void TestTWMoveEntries::theHeaderFollowsTheEntry()
{
    QFETCH(bool, useHeaders);
    QFETCH(bool, encrypted);
    QFETCH(bool, headerInText);
    Fixture f;
    PlAlertResponder alerts;
    EditorTest::defaults().setBool(useHeaders, TWDefaultsKeys::useHeaders);
    const QDate day(2025, 6, 7);
    const TWHeaderUtil& headers = TWHeaderUtil::sharedUtility();
    // The header names the journal the entry comes from, so finding "Other" in it afterwards
    // proves a rewrite. Without it the text is just the body, and there is nothing to replace.
    PlAttributedString text = headerInText
                                  ? headers.headerForDate(day, QStringLiteral("My Journal"), true, false)
                                  : PlAttributedString();
    text.append(QStringLiteral("body text"));
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(day, f.journal(), QStringLiteral("S"));
    if (encrypted) {
        // The key has to be set before the text is enciphered, as the result is dereferenced
        // without a check.
        f.setEncryptionKey();
        EditorTest::defaults().setBool(true, TWDefaultsKeys::encryptFiles);
        TWCryptoUtil crypto;
        entry->setData(QVariant(*crypto.encryptedDataFromText(text)), 0);
    } else {
        entry->setData(QVariant::fromValue(text), 0);
    }
    QVERIFY(entry->saveEntryData());
    QDir().mkpath(otherJournal(f));
    f.restart();
    const auto before = EditorTest::snapshot(entry->packagePath());
    // Both records are taken before the drop, since the source package is gone afterwards. The
    // snapshot tells changed contents, the inodes tell a file written again.
    const auto filesBefore = inodes(entry->packagePath());

    drop(f, {entry->packagePath()});

    const QString moved = packageIn(otherJournal(f), day);
    // An entry whose header is not rewritten is moved, never written again.
    if (!useHeaders || !headerInText)
        QCOMPARE(inodes(moved), filesBefore);
    if (!useHeaders) {
        QCOMPARE(EditorTest::snapshot(moved), before);
        return;
    }
    const std::shared_ptr<PFEntry> after = PFEntry::entryWithContentsOfFile(moved);
    const QVariant data = after->dataForMainEntry();
    // A rewritten entry keeps its kind of storage: an enciphered one is still a map, a plain one
    // still text.
    QCOMPARE(data.metaType().id() == QMetaType::QVariantMap, encrypted);
    TWCryptoUtil crypto;
    const PlAttributedString stored =
        encrypted ? *crypto.decryptedTextFromDictionary(data.toMap()) : data.value<PlAttributedString>();
    QVERIFY2(stored.text().endsWith(QStringLiteral("body text")), qPrintable(stored.text()));
    // Exactly one new header where there was one before, and none added to a text that had none.
    QCOMPARE(stored.text().count(headers.headerStringForDate(day, QStringLiteral("Other"))),
             headerInText ? 1 : 0);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// The class with Q_OBJECT is declared in a .cpp file, so the .moc file has to be included here for
// its meta-object code to be built.
PENLOFT_TEST_MAIN(TestTWMoveEntries)
#include "tst_twmoveentries.moc"
