// Phone journals in the real main window's library: merging the computer's journals into the
// phone journals of the same title, and unsyncing a phone journal.

#include "PenloftTest.h"

#include "EditorTestSupport.h"
#include "HostileFiles.h"
#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWJournalsDelegate.h"
#include "TWKResizingTableView.h"

#include <QDirIterator>

using EditorTest::Fixture;

namespace {

// The name is joined to the library root as it stands, so callers may also pass a trailing slash
// or a deeper path, as in "__pfm_Travels/" or "__pfm_B/2025".
QString folderOf(Fixture& f, const QString& name)
{
    return f.root() + QLatin1Char('/') + name;
}

// An entry of one session in the journal folder `name`.
QString makeEntry(Fixture& f, const QString& name, const QDate& day, const QString& text)
{
    // The callers do not make the journal folder first, so saving the entry has to create it. The
    // text goes in as session 0, and the returned package path lets a test check later whether
    // this very entry still stands where it was written.
    const std::shared_ptr<PFEntry> entry =
        PFEntry::entryWithDate(day, folderOf(f, name), QStringLiteral("S"));
    entry->setData(QVariant::fromValue(PlAttributedString(text)), 0);
    entry->saveEntryData();
    return entry->packagePath();
}

// A phone journal as the phone sends it, each entry of one session.
QVariantMap phoneJournal(const QString& id, const QString& title, const QList<QDate>& days)
{
    // The IDs are built from the journal's: "PN" with the day 2025-07-07 gives the entry ID "EPN"
    // and the session ID "SPN2025-07-07". Entries of several days would share one entry ID and
    // differ in their session IDs. With no days the journal arrives with an empty entry list,
    // which is how a test gets a phone journal that has nothing to save.
    QVariantList entries;
    for (const QDate& day : days) {
        const QVariantMap session{{"sessionID", QString("S" + id + day.toString(Qt::ISODate))},
                                  {"title", "t"},
                                  {"text", QString("phone " + title)},
                                  {"timeUpdated", 8.0e8}};
        entries.append(QVariantMap{{"date", QDateTime(day, QTime(12, 0))},
                                   {"entryID", QString("E" + id)},
                                   {"entryTags", QVariantList{}},
                                   {"sessions", QVariantList{session}},
                                   {"images", QVariantList{}},
                                   {"timeUpdated", 8.0e8}});
    }
    return {{"journalID", id}, {"title", title}, {"timeUpdated", 7.0e8}, {"entries", entries}};
}

// The names come in the order of the library's own array. A comparison with this list therefore
// checks the order too, and an index found in it is valid as a row of journalsArray() as long as
// the library has not changed in between.
QStringList journalFolders(Fixture& f)
{
    QStringList names;
    for (const QVariantMap& record : f.library()->journalsDelegate()->journalsArray())
        names.append(
            PlFileUtil::lastPathComponent(record.value(TWJournalsDelegate::journalPathKey).toString()));
    return names;
}

} // namespace

// Each test has its own Fixture and writes its computer and phone folders before restart(), so
// that the library finds them as it would at a normal start. A folder with the prefix "__pfm_" is
// a phone journal, and the rest of its name is the title that is matched. Each test ends by
// checking that no alert came up that it had not prepared for.
class TestTWPhoneJournals : public QObject
{
    Q_OBJECT

private slots:
    void mergeMovesMatchingJournalsIntoPhoneJournalsAndSkipsLockedOnes();
    void aFailedMergeDeletesNothing();
    void newPhoneJournalsOfOneTransferAllMerge();
    void aFailedTransferLeavesNoEmptyJournalItMade_data();
    void aFailedTransferLeavesNoEmptyJournalItMade();
    void aComputerJournalsIDStaysWithThePhoneJournal();
    void unsync_data();
    void unsync();
};

// Three cases share one merge: Travels has a phone journal of the same title and must move, Locked
// has one too but carries a lock, and Other has no partner. The entries of a pair lie on different
// days, so no entry meets another of its own date.
void TestTWPhoneJournals::mergeMovesMatchingJournalsIntoPhoneJournalsAndSkipsLockedOnes()
{
    Fixture f;
    PlAlertResponder alerts;
    const QDate first(2025, 5, 1);
    const QDate second(2025, 5, 2);
    const QString moved = makeEntry(f, QStringLiteral("Travels"), first, QStringLiteral("from the computer"));
    makeEntry(f, QStringLiteral("__pfm_Travels"), second, QStringLiteral("from the phone"));
    makeEntry(f, QStringLiteral("Locked"), first, QStringLiteral("locked away"));
    makeEntry(f, QStringLiteral("__pfm_Locked"), second, QStringLiteral("phone"));
    makeEntry(f, QStringLiteral("Other"), first, QStringLiteral("stays"));
    // Only the computer's side of the pair is locked, which must be enough to leave both sides as
    // they are. The marker has to be on disk before the restart below.
    QVERIFY(TWJournalMarkers::writeMarker(folderOf(f, QStringLiteral("Locked")),
                                          TWJournalFolderNames::lockMarker));
    f.restart();

    f.library()->mergeMatchingJournalsNow();

    // The path below the journal follows from the date alone, so the moved entry must turn up in
    // the phone folder under the same relative path it had in Travels.
    const QString target =
        folderOf(f, QStringLiteral("__pfm_Travels/")) + PFEntry::localPathWithFileExtensionFromDate(first);
    QCOMPARE(f.storedText(target, 0), QStringLiteral("from the computer"));
    QVERIFY(!QFileInfo::exists(moved));
    QVERIFY(!QFileInfo::exists(folderOf(f, QStringLiteral("Travels"))));
    // A skipped pair must not be half merged: the computer's folder stays and the phone's folder
    // gets no entry for the first day.
    QVERIFY(QFileInfo::exists(folderOf(f, QStringLiteral("Locked"))));
    QVERIFY(!QFileInfo::exists(folderOf(f, QStringLiteral("__pfm_Locked/")) +
                               PFEntry::localPathWithFileExtensionFromDate(first)));
    QCOMPARE(journalFolders(f),
             (QStringList{QStringLiteral("Locked"), QStringLiteral("My Journal"), QStringLiteral("Other"),
                          QStringLiteral("__pfm_Locked"), QStringLiteral("__pfm_Travels")}));
    // The merged folder is in the Trash, not gone.
    bool trashed = false;
    // Trash folders usually lie below a hidden folder of the home folder, so the walk would miss
    // them without QDir::Hidden. The star allows for a suffix added to the name in the Trash,
    // while "__pfm_Travels" does not match because the pattern is tied to the start of the name.
    QDirIterator it(QDir::homePath(), {QStringLiteral("Travels*")}, QDir::Dirs | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        trashed = trashed || it.next().contains(QStringLiteral("Trash"));
    QVERIFY(trashed);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// A could be merged and B cannot, both in one run. Neither computer folder may be removed then, so
// the success of A alone does not allow its deletion. For B the entry itself is checked at its old
// path, not just the folder.
void TestTWPhoneJournals::aFailedMergeDeletesNothing()
{
    Fixture f;
    PlAlertResponder alerts;
    const QDate day(2025, 5, 1);
    makeEntry(f, QStringLiteral("A"), day, QStringLiteral("a"));
    makeEntry(f, QStringLiteral("__pfm_A"), day.addDays(1), QStringLiteral("pa"));
    const QString blocked = makeEntry(f, QStringLiteral("B"), day, QStringLiteral("b"));
    // The phone journal has a file where the year folder would go: B cannot be merged.
    QDir().mkpath(folderOf(f, QStringLiteral("__pfm_B")));
    QFile year(folderOf(f, QStringLiteral("__pfm_B/2025")));
    QVERIFY(year.open(QIODevice::WriteOnly));
    year.close();
    f.restart();

    f.library()->mergeMatchingJournalsNow();

    QVERIFY(QFileInfo::exists(folderOf(f, QStringLiteral("A"))));
    QVERIFY(QFileInfo::exists(blocked));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// Here the transfer starts the merge, not a call to mergeMatchingJournalsNow(). Two titles are
// needed, because a merge that handled just the first or the last new phone journal would pass
// with one.
void TestTWPhoneJournals::newPhoneJournalsOfOneTransferAllMerge()
{
    Fixture f;
    PlAlertResponder alerts;
    const QDate day(2025, 6, 1);
    const QStringList titles{QStringLiteral("Travels"), QStringLiteral("Work")};
    QStringList computerEntries;
    for (const QString& title : titles)
        computerEntries.append(makeEntry(f, title, day, QStringLiteral("computer ") + title));
    f.restart();
    // This default makes the transfer below merge by itself; without it the computer's folders
    // would be expected to stay.
    PlUserDefaults::standard().setBool(true, TWAppDefaultsKeys::devicesMergeMatchingJournals);

    // One transfer brings both journals, new to this library, each with an entry of the next day.
    QVariantList received;
    for (const QString& title : titles) {
        const QVariantMap session{{"sessionID", QString("S" + title)},
                                  {"title", "t"},
                                  {"text", QString("phone " + title)},
                                  {"timeUpdated", 8.0e8}};
        const QVariantMap entry{{"date", QDateTime(day.addDays(1), QTime(12, 0))},
                                {"entryID", QString("E" + title)},
                                {"entryTags", QVariantList{}},
                                {"sessions", QVariantList{session}},
                                {"images", QVariantList{}},
                                {"timeUpdated", 8.0e8}};
        received.append(QVariantMap{{"journalID", QString("P" + title)},
                                    {"title", title},
                                    {"timeUpdated", 7.0e8},
                                    {"entries", QVariantList{entry}}});
    }
    QString error;
    QVERIFY(f.library()->journalsDelegate()->updateDeviceBasedJournalsWithReceivedData(
        received, QStringLiteral("Phone"), 0, &error));

    // Each phone folder must hold both days: June 1 moved over from the computer and June 2 from
    // the phone. The computer's text is compared whole, the phone's by what it contains.
    for (int i = 0; i < titles.size(); ++i) {
        const QString phoneFolder = folderOf(f, QStringLiteral("__pfm_") + titles.at(i)) + QLatin1Char('/');
        QCOMPARE(f.storedText(phoneFolder + PFEntry::localPathWithFileExtensionFromDate(day), 0),
                 QStringLiteral("computer ") + titles.at(i));
        QVERIFY(f.storedText(phoneFolder + PFEntry::localPathWithFileExtensionFromDate(day.addDays(1)), 0)
                    .contains(QStringLiteral("phone ") + titles.at(i)));
        QVERIFY(!QFileInfo::exists(computerEntries.at(i)));
    }
    QCOMPARE(journalFolders(f), (QStringList{QStringLiteral("My Journal"), QStringLiteral("__pfm_Travels"),
                                             QStringLiteral("__pfm_Work")}));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// Each row makes the transfer fail at a different point. The last column names the phone folders
// that may remain, which is empty unless a journal received an entry before the failure.
void TestTWPhoneJournals::aFailedTransferLeavesNoEmptyJournalItMade_data()
{
    QTest::addColumn<QVariantList>("journals");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("folders"); // the phone journals left
    const QDate day(2025, 7, 7);
    // A valid journal is built and its entry then loses the date. The maps are values, so the
    // changed entry has to be put back into the journal; removing the date from the copy alone
    // would change nothing.
    QVariantMap undated = phoneJournal(QStringLiteral("PN"), QStringLiteral("NoDate"), {day});
    QVariantMap entry = undated.value("entries").toList().first().toMap();
    entry.remove("date");
    undated.insert("entries", QVariantList{entry});
    QTest::newRow("an entry without a date")
        << QVariantList{undated} << false << QStringLiteral("an entry without a date (ID \"EPN\")")
        << QStringList();
    QTest::newRow("an entry that cannot be written")
        << QVariantList{phoneJournal(QStringLiteral("PF"), QStringLiteral("Full"), {day})} << true
        << QStringLiteral("for 2025-07-07 could not be saved") << QStringList();
    // The order matters: Empty is taken first and has no entries, then Blocked fails. Empty must
    // go again, although nothing went wrong with it.
    QTest::newRow("an empty journal before a folder that cannot be made")
        << QVariantList{phoneJournal(QStringLiteral("PE"), QStringLiteral("Empty"), {}),
                        phoneJournal(QStringLiteral("PB"), QStringLiteral("Blocked"), {day})}
        << false << QStringLiteral("could not be created") << QStringList();
    // Saved has its entry on disk when Blocked fails. It stays, so a transfer reported as failed
    // may still have added journals.
    QTest::newRow("a journal that got its entry stays")
        << QVariantList{phoneJournal(QStringLiteral("PS"), QStringLiteral("Saved"), {day}),
                        phoneJournal(QStringLiteral("PB"), QStringLiteral("Blocked"), {day})}
        << false << QStringLiteral("could not be created") << QStringList{QStringLiteral("__pfm_Saved")};
}

// The failure is checked in four places: the return value, the reason in the error text, the
// library's list and the folders on disk. The last two must agree, or the library would list a
// journal without a folder or miss one that has it.
void TestTWPhoneJournals::aFailedTransferLeavesNoEmptyJournalItMade()
{
    QFETCH(QVariantList, journals);
    QFETCH(bool, diskFull);
    QFETCH(QString, reason);
    QFETCH(QStringList, folders);
    Fixture f;
    PlAlertResponder alerts;
    // A file stands where the journal "Blocked" would go.
    QVERIFY(PlFileUtil::writeFileAtomically(folderOf(f, QStringLiteral("__pfm_Blocked")), "a file"));
    f.restart();
    QString error;
    bool taken = true;
    {
        // The limit object lives only in this block, so it is gone before the checks run. It is
        // empty in the rows that do not need it.
        std::optional<HostileFiles::FileSizeLimit> full;
        if (diskFull)
            QVERIFY(full.emplace(16).isSet());
        taken = f.library()->journalsDelegate()->updateDeviceBasedJournalsWithReceivedData(
            journals, QStringLiteral("Phone"), 0, &error);
    }
    QVERIFY(!taken);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(journalFolders(f), QStringList{QStringLiteral("My Journal")} + folders);
    // QDir::Dirs leaves out the plain file "__pfm_Blocked", which would otherwise count as a
    // leftover journal. The check further down makes sure that this file was neither replaced nor
    // removed.
    QStringList onDisk = QDir(f.root()).entryList({QStringLiteral("__pfm_*")}, QDir::Dirs);
    onDisk.sort();
    QCOMPARE(onDisk, folders);
    QVERIFY(QFileInfo(folderOf(f, QStringLiteral("__pfm_Blocked"))).isFile());
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// A computer journal already holds the ID that a phone journal brings along. The phone's journal
// must get that ID and the computer's a fresh one, both in the library and in the ID file, with
// the computer's entry left byte for byte as it was.
void TestTWPhoneJournals::aComputerJournalsIDStaysWithThePhoneJournal()
{
    Fixture f;
    PlAlertResponder alerts;
    const QDate day(2025, 8, 1);
    const QString diary = folderOf(f, QStringLiteral("Diary"));
    const QString entry = makeEntry(f, QStringLiteral("Diary"), day, QStringLiteral("mine"));
    QVERIFY(TWJournalMarkers::writeMarker(diary, TWJournalsDelegate::journalIDFileName,
                                          QStringLiteral("DIARY-ID")));
    f.restart();
    const auto before = EditorTest::snapshot(entry);
    TWJournalsDelegate* journals = f.library()->journalsDelegate();
    // An unknown folder name gives an empty string instead of a lookup at row -1. The lambda
    // captures the delegate pointer by reference, so it goes on working after the pointer is set
    // again below.
    const auto idOf = [&](const QString& name) {
        const int row = int(journalFolders(f).indexOf(name));
        return row < 0 ? QString()
                       : journals->journalsArray().at(row).value(TWJournalsDelegate::journalIDKey).toString();
    };
    QCOMPARE(idOf(QStringLiteral("Diary")), QStringLiteral("DIARY-ID"));
    PlLog::Capture log;

    QString error;
    QVERIFY2(journals->updateDeviceBasedJournalsWithReceivedData(
                 {phoneJournal(QStringLiteral("DIARY-ID"), QStringLiteral("X"), {day})},
                 QStringLiteral("Phone"), 0, &error),
             qPrintable(error));

    // The phone journal has the phone's ID, which the computer's journal gave up for a new one.
    QCOMPARE(idOf(QStringLiteral("__pfm_X")), QStringLiteral("DIARY-ID"));
    // The new ID is made up during the transfer and cannot be known beforehand. It is kept here to
    // compare it with the file and with what the library reads after the restart.
    const QString newID = idOf(QStringLiteral("Diary"));
    QVERIFY(!newID.isEmpty() && newID != QStringLiteral("DIARY-ID"));
    QCOMPARE(EditorTest::fileBytes(diary + QLatin1Char('/') + TWJournalsDelegate::journalIDFileName),
             TWJournalMarkers::markerFileContents(newID));
    QVERIFY(log.contains(QStringLiteral("the journal \"Diary\" had the ID DIARY-ID")));
    QCOMPARE(EditorTest::snapshot(entry), before);
    // The ID found again after a new start, from the files.
    f.restart();
    // The pointer came from the library as it was before the restart and has to be fetched again;
    // idOf then uses the new one.
    journals = f.library()->journalsDelegate();
    QCOMPARE(idOf(QStringLiteral("__pfm_X")), QStringLiteral("DIARY-ID"));
    QCOMPARE(idOf(QStringLiteral("Diary")), newID);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// A free name with consent, a free name without it, and a taken name. In the last row the user
// agrees, so only the folder in the way can stop the unsyncing.
void TestTWPhoneJournals::unsync_data()
{
    QTest::addColumn<bool>("nameTaken");
    QTest::addColumn<int>("answer");
    QTest::newRow("done") << false << PlAlert::DefaultReturn;
    QTest::newRow("cancelled") << false << PlAlert::AlternateReturn;
    QTest::newRow("refused: the name is taken") << true << PlAlert::DefaultReturn;
}

// Unsyncing renames "__pfm_Walks" to "Walks" and so makes it a computer journal. If the user
// cancels or the name is taken, the phone folder must stay where it is.
void TestTWPhoneJournals::unsync()
{
    QFETCH(bool, nameTaken);
    QFETCH(int, answer);
    Fixture f;
    PlAlertResponder alerts;
    const QString phone = folderOf(f, QStringLiteral("__pfm_Walks"));
    makeEntry(f, QStringLiteral("__pfm_Walks"), QDate(2025, 2, 2), QStringLiteral("walk"));
    // A known ID is stored beforehand, so that the end of the test can tell whether the unsynced
    // journal got another one.
    QVERIFY(TWJournalMarkers::writeMarker(phone, TWJournalsDelegate::journalIDFileName,
                                          QStringLiteral("PHONE-ID")));
    if (nameTaken)
        QDir().mkpath(folderOf(f, QStringLiteral("Walks")));
    f.restart();
    TWJournalsDelegate* journals = f.library()->journalsDelegate();
    // The command works on the selected journal, so the phone journal has to be selected first.
    QVERIFY(journals->selectJournalAtPath(phone));
    QVERIFY(journals->selectedJournalIsDeviceJournal());
    alerts.queueCode(answer);
    // A taken name leads to the alert "Cannot Unsync Journal", which needs an answer of its own
    // after the one queued above.
    if (nameTaken)
        alerts.queueCode(PlAlert::DefaultReturn);

    f.library()->unmergeSelectedJournal();

    const bool done = !nameTaken && answer == PlAlert::DefaultReturn;
    // The phone folder is gone exactly when the unsyncing was done. Both ways of not doing it are
    // covered by the same comparison.
    QCOMPARE(QFileInfo::exists(phone), !done);
    QCOMPARE(alerts.alerts().last().title,
             nameTaken ? QStringLiteral("Cannot Unsync Journal") : QStringLiteral("Unsync \"Walks\"?"));
    if (done) {
        const QString unsynced = folderOf(f, QStringLiteral("Walks"));
        QVERIFY(journalFolders(f).contains(QStringLiteral("Walks")));
        QCOMPARE(journals->deviceJournalCounter(), 0);
        QVERIFY(!EditorTest::fileBytes(unsynced + QStringLiteral("/.journal_nonvolatile")).isEmpty());
        const int row = int(journalFolders(f).indexOf(QStringLiteral("Walks")));
        QVERIFY(journals->journalsArray().at(row).value(TWJournalsDelegate::journalIDKey).toString() !=
                QStringLiteral("PHONE-ID"));
    }
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// The class with Q_OBJECT is declared in a source file, so the moc output included below has to
// come after it.
PENLOFT_TEST_MAIN(TestTWPhoneJournals)
#include "tst_twphonejournals.moc"
