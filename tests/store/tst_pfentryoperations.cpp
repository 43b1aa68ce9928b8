/*
 * Exercises PFEntry against real entry packages in a temporary folder, which is emptied and
 * rebuilt before every test run. Tests build their starting state through savedEntry(), which
 * writes a package for a given day, then change the entry and look at the result from two sides:
 * the object's own record lists, and the files read back through a second PFEntry or as raw bytes
 * and property lists. Where an operation must leave files alone, a snapshot of the folder is taken
 * just before it and compared afterwards, so any preparation has to come before the snapshot.
 * Failure cases check the return value as well as the unchanged state in memory and on disk.
 */
#include "PenloftTest.h"

#include "HostileFiles.h"
#include "PFEntry.h"
#include "PFEntryTestSupport.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlRichTextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <memory>

using namespace PFEntryTest;

// What changes an entry: tags, sessions, re-dating, merging, copying, following a journal that
// moved; and the damaged or hostile packages that must cost nothing.
class TestPFEntryOperations : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a private slot named init() before each test function, and again before each
    // row of a data-driven one, so no row sees packages left by the row before it.
    void init();

    void tagsStaySortedAndAreWrittenAtOnce();
    void sessionChangesReachBothRecordLists();
    void renamingASessionNotifiesOnlyWhenAsked();
    void outOfRangeIndexesChangeNothing();
    void removingASessionDeletesItsFileAndSaves();

    // Qt Test pairs the functions by name: the one ending in _data fills a table, and the one
    // without the suffix then runs once per row, picking up its values with QFETCH. The names must
    // keep matching, or QFETCH finds no columns.
    void redatingMovesThePackage_data();
    void redatingMovesThePackage();
    void redatingWithoutRemovingMakesACopy();
    void redatingToTheSameDayKeepsThePackage();
    void redatingOntoAnOccupiedDayIsRefused();
    void failedRedatingKeepsTheEntryInItsOldPackageOnly_data();
    void failedRedatingKeepsTheEntryInItsOldPackageOnly();
    void redatingIntoAnotherJournalMovesTheRealPackage();
    void failedFirstSaveLeavesNoPackage();

    void mergingAppendsSessionsTagsGalleryAndNote();
    void mergingIntoAnEntryWithoutNoteTakesTheOtherNote();
    void copyHasItsOwnIdentifierAndRecords();

    void journalPathChangeRebasesOnlyItsEntries_data();
    void journalPathChangeRebasesOnlyItsEntries();

    void craftedSessionFileNamesTouchNothingOutside_data();
    void craftedSessionFileNamesTouchNothingOutside();
    void unreadableSessionIsKeptOnSave();
    void unreadableSessionMovesWithARedatedEntry();

private:
    // Builds an entry with one session titled "Main" and saves it. An empty journalPath stands for
    // journal(). Returns null when the save fails.
    std::shared_ptr<PFEntry> savedEntry(const QDate& day, const QString& text,
                                        const QString& journalPath = {});
    // One folder serves the whole run. init() empties it between tests, and QTemporaryDir deletes
    // it when the test object is destroyed.
    QTemporaryDir m_dir;
    // The space in the folder name means that every path built from it also covers names with
    // spaces.
    QString journal() const { return m_dir.path() + QStringLiteral("/My Journal"); }
};

void TestPFEntryOperations::init()
{
    // Package paths contain month and weekday names, as in "2008/March/05 Wednesday.pfentry", and
    // the tests spell them in English. With the machine's own locale the expected paths could
    // differ.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // removeRecursively() deletes the temporary folder itself along with its contents; the
    // mkpath() after it brings back both that folder and the journal inside it.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(journal());
}

std::shared_ptr<PFEntry> TestPFEntryOperations::savedEntry(const QDate& day, const QString& text,
                                                           const QString& journalPath)
{
    auto entry =
        PFEntry::entryWithDate(day, journalPath.isEmpty() ? journal() : journalPath, QStringLiteral("Main"));
    entry->setMainEntryData(plainText(text));
    // The save creates the package on disk, which the tests need before they can reference it,
    // damage it or compare snapshots of it.
    if (!entry->saveEntryData())
        return nullptr;
    return entry;
}

// No saveEntryData() follows the tag calls here. Each result is read from the info file straight
// after the call, so the tag methods must write by themselves.
void TestPFEntryOperations::tagsStaySortedAndAreWrittenAtOnce()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("tags"));
    QVERIFY(entry);
    const QString infoPath = entry->packagePath() + QLatin1Char('/') + PFEntry::entryInfoFileName;
    // Parses the file anew on each call, so a check cannot pass on tags that have changed only in
    // memory.
    auto tagsOnDisk = [&] {
        QList<qint64> tags;
        for (const QVariant& tag : plist(infoPath).toMap().value(QStringLiteral("entryTags")).toList())
            tags.append(tag.toLongLong());
        return tags;
    };

    entry->addEntryTags({2});
    // The tags arrive out of order on purpose: {2} followed by {3, 1} has to come out as {1, 2,
    // 3}, both in memory and in the file.
    entry->addEntryTags({3, 1});
    QCOMPARE(entry->entryTags(), (QList<qint64>{1, 2, 3}));
    QCOMPARE(tagsOnDisk(), (QList<qint64>{1, 2, 3}));
    // Kept as the lower bound for the last check, which requires that later tag writes do not set
    // the time back.
    const double stamped = plist(infoPath).toMap().value(QStringLiteral("timeLastSaved")).toDouble();
    QVERIFY(stamped > 0);

    // Tag 2 is already there, so adding it again must not produce a second one.
    entry->addEntryTags({2});
    QCOMPARE(tagsOnDisk(), (QList<qint64>{1, 2, 3}));
    // Tag 7 is not on the entry and is passed over, while tag 2 in the same call is still removed:
    // {1, 2, 3} becomes {1, 3}.
    entry->removeEntryTags({2, 7});
    QCOMPARE(tagsOnDisk(), (QList<qint64>{1, 3}));
    entry->replaceEntryTagsWithTags({});
    // A missing "entryTags" key would read as an empty list too. The time check that follows needs
    // a value above 0, which shows that the file still holds its other contents.
    QCOMPARE(tagsOnDisk(), QList<qint64>());
    QVERIFY(plist(infoPath).toMap().value(QStringLiteral("timeLastSaved")).toDouble() >= stamped);
}

// An entry keeps two parallel lists: sessions(), and sessionsInfo(), whose records carry no "data"
// key. Index i must mean the same session in both, so each setter has to update both. Index 0 is
// the main session made by savedEntry(); the added one is at index 1.
void TestPFEntryOperations::sessionChangesReachBothRecordLists()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    entry->addSessionWithTitle(QString(), plainText(QStringLiteral("second")), QStringLiteral("PHONE-ID"));
    QCOMPARE(entry->sessions().size(), entry->sessionsInfo().size());
    QCOMPARE(entry->sessionsInfo().at(1).value(QStringLiteral("sessionID")).toString(),
             QStringLiteral("PHONE-ID"));
    QCOMPARE(entry->sessionsInfo().at(1).value(QStringLiteral("title")).toString(), QString());
    const QString filename = entry->sessionsInfo().at(1).value(QStringLiteral("filename")).toString();
    // The session has an empty title, yet it still needs a usable file name. The record holds the
    // name without its extension, since ".rtf" is appended to reach the file; hence the check for
    // dots.
    QVERIFY(PlFileUtil::isSafePathComponent(filename) && !filename.contains(QLatin1Char('.')));

    entry->setTitle(QStringLiteral("Evening"), 1, false);
    entry->setID(QStringLiteral("NEW-ID"), 1);
    entry->setTimeLastUpdated(42.5, 1);
    // Runs the same three checks on the record from each list, so a setter that reached one list
    // and missed the other fails here.
    for (const QVariantMap& record : {entry->sessions().at(1), entry->sessionsInfo().at(1)}) {
        QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Evening"));
        QCOMPARE(record.value(QStringLiteral("sessionID")).toString(), QStringLiteral("NEW-ID"));
        QCOMPARE(record.value(QStringLiteral("lastUpdated")).toDouble(), 42.5);
    }
    QVERIFY(!entry->sessionsInfo().at(1).contains(QStringLiteral("data")));
    // Puts "NEW-ID" on disk. renewIDs() below is not followed by a save, so finding another
    // identifier in the package afterwards proves that it wrote the file itself.
    QVERIFY(entry->saveEntryData());

    // renewIDs writes new identifiers into both lists and onto disk at once.
    const QString oldEntryID = entry->entryID();
    entry->renewIDs();
    QVERIFY(entry->entryID() != oldEntryID);
    QCOMPARE(entry->sessions().at(1).value(QStringLiteral("sessionID")),
             entry->sessionsInfo().at(1).value(QStringLiteral("sessionID")));
    // Reads the package through a separate object, so the comparison is with what was written and
    // not with the state of the entry that was changed.
    auto reread = PFEntry::entryByReferencingFile(entry->packagePath());
    QCOMPARE(reread->entryID(), entry->entryID());
    QCOMPARE(reread->idOfSessionAtIndex(1), entry->idOfSessionAtIndex(1));
    QVERIFY(reread->idOfSessionAtIndex(1) != QStringLiteral("NEW-ID"));
}

void TestPFEntryOperations::renamingASessionNotifiesOnlyWhenAsked()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    entry->addSessionWithTitle(QStringLiteral("Before"), plainText(QStringLiteral("x")));
    QObject observer;
    QList<PlNotification> received;
    // The handler stores each notification in a list, which lets the test check how many arrived
    // as well as what they carried.
    PlNotificationCenter::defaultCenter().addObserver(&observer, PFEntry::sessionTitleChangedNotification,
                                                      [&](const PlNotification& n) { received.append(n); });

    entry->setTitle(QStringLiteral("After"), 1, true);
    QCOMPARE(received.size(), 1);
    // The sender must be the entry itself, so that an observer can tell which entry the title
    // belongs to. The index in userInfo then picks the session.
    QCOMPARE(received.at(0).sender.data(), static_cast<QObject*>(entry.get()));
    QCOMPARE(received.at(0).userInfo.value(QStringLiteral("oldTitle")).toString(), QStringLiteral("Before"));
    QCOMPARE(received.at(0).userInfo.value(QStringLiteral("title")).toString(), QStringLiteral("After"));
    QCOMPARE(received.at(0).userInfo.value(QStringLiteral("index")).toInt(), 1);

    entry->setTitle(QStringLiteral("Quietly"), 1, false);
    // The entry has sessions 0 and 1, so index 2 is one past the end. Even with notifying switched
    // on, nothing may be posted for it, and the count stays at 1.
    entry->setTitle(QStringLiteral("Nowhere"), 2, true);
    QCOMPARE(received.size(), 1);
    QCOMPARE(entry->titleOfSessionAtIndex(1), QStringLiteral("Quietly"));
}

// The entry has a single session, so the loop covers a negative index, the first index past the
// end and one far beyond it. Setters must do nothing, getters must return an empty value, and no
// file may change, even for removeSessionAtIndex(), which otherwise saves at once.
void TestPFEntryOperations::outOfRangeIndexesChangeNothing()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    const auto sessions = entry->sessions();
    const auto sessionsInfo = entry->sessionsInfo();
    const auto before = snapshot(journal());

    for (int index : {-1, 1, 100}) {
        entry->setTitle(QStringLiteral("t"), index, true);
        entry->setData(plainText(QStringLiteral("d")), index);
        entry->setID(QStringLiteral("i"), index);
        entry->setTimeLastUpdated(1.0, index);
        entry->removeSessionAtIndex(index);
        // The "nothing there" answers differ by type: a null string for identifier and title, 0.0
        // for the time, and data that reports itself invalid.
        QVERIFY(entry->idOfSessionAtIndex(index).isNull());
        QCOMPARE(entry->timeLastUpdatedOfSessionAtIndex(index), 0.0);
        QVERIFY(!entry->dataForSessionAtIndex(index).isValid());
        QVERIFY(entry->titleOfSessionAtIndex(index).isNull());
    }
    QCOMPARE(entry->sessions(), sessions);
    QCOMPARE(entry->sessionsInfo(), sessionsInfo);
    QCOMPARE(snapshot(journal()), before);
}

void TestPFEntryOperations::removingASessionDeletesItsFileAndSaves()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    // The text holds an image, and the session still counts as one file in the package: two
    // sessions give two session files.
    entry->addSessionWithTitle(QStringLiteral("Gone"), textWithImage(QStringLiteral("picture")));
    QVERIFY(entry->saveEntryData());
    QCOMPARE(sessionFilesIn(entry->packagePath()).size(), 2);

    // No save call follows. The session's file and its record in the sessions list must both be
    // gone as soon as this returns.
    entry->removeSessionAtIndex(1);
    // The main session's file bears the name of the day, just as the package does, which is why
    // the remaining name can be written out here.
    QCOMPARE(sessionFilesIn(entry->packagePath()), QStringList{QStringLiteral("05 Wednesday.rtf")});
    QCOMPARE(plist(entry->packagePath() + QLatin1Char('/') + PFEntry::sessionsInfoFileName).toList().size(),
             1);
}

void TestPFEntryOperations::redatingMovesThePackage_data()
{
    QTest::addColumn<QDate>("target");
    QTest::addColumn<QString>("newPackage");
    // This row stays inside the existing March folder, so the old and the new package are siblings
    // during the move.
    QTest::newRow("two days later") << QDate(2008, 3, 7) << QStringLiteral("2008/March/07 Friday.pfentry");
    // The template manager's fixed date, in a year and month that have no folders yet.
    QTest::newRow("template date") << QDate(2001, 1, 1) << QStringLiteral("2001/January/01 Monday.pfentry");
}

void TestPFEntryOperations::redatingMovesThePackage()
{
    QFETCH(QDate, target);
    QFETCH(QString, newPackage);
    auto original = savedEntry(QDate(2008, 3, 5), QStringLiteral("main text"));
    original->addSessionWithTitle(QStringLiteral("Second"), plainText(QStringLiteral("second text")));
    original->setNoteData(QByteArray("note"));
    original->addEntryTags({5});
    QVERIFY(original->saveEntryData());
    const QString oldPackage = original->packagePath();

    // A referenced entry is moved with every text and the note it has on disk.
    auto entry = PFEntry::entryByReferencingFile(oldPackage);
    QVERIFY(entry->changeEntryDateToDate(target, true));
    QCOMPARE(entry->packagePath(), journal() + QLatin1Char('/') + newPackage);
    QCOMPARE(entry->entryDate(), target);
    QVERIFY(!QFileInfo::exists(oldPackage));
    // Catches leftovers in the old month. For 7 March the new package must be the one item there;
    // for January 2001 the March folder must list nothing.
    QCOMPARE(PlFileUtil::sortedEntryNames(journal() + QStringLiteral("/2008/March")),
             target.month() == 3 ? QStringList{QStringLiteral("07 Friday.pfentry")} : QStringList());

    // completeBaseName() turns "2008/March/07 Friday.pfentry" into "07 Friday". The main session's
    // file is named after the day, so re-dating has to rename that file and change its record in
    // step; if one lagged behind, the main text would no longer be found.
    const QString mainName = QFileInfo(newPackage).completeBaseName();
    QCOMPARE(entry->sessionsInfo().at(0).value(QStringLiteral("filename")).toString(), mainName);
    auto reread = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QCOMPARE(reread->entryDate(), target);
    QCOMPARE(reread->sessionsInfo().at(0).value(QStringLiteral("filename")).toString(), mainName);
    QVERIFY(QFileInfo::exists(entry->packagePath() + QLatin1Char('/') + mainName + QStringLiteral(".rtf")));
    QCOMPARE(textOf(reread->dataForSessionAtIndex(0)), QStringLiteral("main text"));
    QCOMPARE(textOf(reread->dataForSessionAtIndex(1)), QStringLiteral("second text"));
    QCOMPARE(reread->noteData(), QByteArray("note"));
    QCOMPARE(reread->entryTags(), QList<qint64>{5});
    // Moving an entry keeps its identifier. Getting a new one takes a separate renewIDs() call, as
    // in the copy test that follows.
    QCOMPARE(reread->entryID(), original->entryID());
}

void TestPFEntryOperations::redatingWithoutRemovingMakesACopy()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    // The new-entry window's dated copy: a second object from the old package, moved, renewed.
    auto copy = PFEntry::entryWithContentsOfFile(entry->packagePath());
    // Passing false leaves the old package in place. Until renewIDs() runs, both packages carry
    // the same identifiers.
    QVERIFY(copy->changeEntryDateToDate(QDate(2008, 3, 7), false));
    // The order matters: renewIDs() writes to the entry's current package at once. Called before
    // the date change, it would put the new identifiers into the original package.
    copy->renewIDs();

    QCOMPARE(PlFileUtil::sortedEntryNames(journal() + QStringLiteral("/2008/March")),
             (QStringList{QStringLiteral("05 Wednesday.pfentry"), QStringLiteral("07 Friday.pfentry")}));
    // Read back from disk to show that neither the move nor the renewal touched the original's
    // identifier or text.
    auto old = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QCOMPARE(old->entryID(), entry->entryID());
    QCOMPARE(textOf(old->dataForMainEntry()), QStringLiteral("main"));
    auto moved = PFEntry::entryByReferencingFile(copy->packagePath());
    QVERIFY(moved->entryID() != entry->entryID());
    QVERIFY(moved->idOfSessionAtIndex(0) != old->idOfSessionAtIndex(0));
}

// With removal asked for and an unchanged day, source and target are the same package. Removing
// the "old" one after writing would delete the entry itself, so the call must succeed and leave
// text and note in place.
void TestPFEntryOperations::redatingToTheSameDayKeepsThePackage()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("still here"));
    entry->setNoteData(QByteArray("note"));
    QVERIFY(entry->saveEntryData());

    QVERIFY(entry->changeEntryDateToDate(QDate(2008, 3, 5), true));
    auto reread = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QVERIFY(reread);
    QCOMPARE(textOf(reread->dataForMainEntry()), QStringLiteral("still here"));
    QCOMPARE(reread->noteData(), QByteArray("note"));
}

void TestPFEntryOperations::redatingOntoAnOccupiedDayIsRefused()
{
    auto moving = savedEntry(QDate(2008, 3, 5), QStringLiteral("moving"));
    auto resident = savedEntry(QDate(2008, 3, 7), QStringLiteral("resident"));
    const auto before = snapshot(journal());

    // Capturing starts after both entries are saved, so the single expected line comes from the
    // refusal.
    PlLog::Capture log;
    QVERIFY(!moving->changeEntryDateToDate(QDate(2008, 3, 7), true));
    QCOMPARE(log.lines().size(), 1);
    QCOMPARE(snapshot(journal()), before);
    // The refusal must also leave the object as it was. Had it taken the new day or path, its next
    // save would be aimed at the resident's package.
    QCOMPARE(moving->entryDate(), QDate(2008, 3, 5));
    QCOMPARE(moving->packagePath(), journal() + QStringLiteral("/2008/March/05 Wednesday.pfentry"));
}

void TestPFEntryOperations::failedRedatingKeepsTheEntryInItsOldPackageOnly_data()
{
    QTest::addColumn<bool>("sessionWithoutText");
    // The save at the new day fails at a session that has no text to write.
    QTest::newRow("save fails") << true;
    // The new package is written whole, but the file of a session that could not be read (a
    // named pipe) cannot come along.
    QTest::newRow("a session file cannot come along") << false;
}

void TestPFEntryOperations::failedRedatingKeepsTheEntryInItsOldPackageOnly()
{
    QFETCH(bool, sessionWithoutText);
    auto saved = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    saved->addSessionWithTitle(QStringLiteral("Second"), plainText(QStringLiteral("second")));
    QVERIFY(saved->saveEntryData());
    const QString oldPackage = saved->packagePath();
    // Stays null in the row with the textless session. In the other row it lives until the
    // function ends, so the pipe is still being fed during the re-dating and the later save.
    std::unique_ptr<HostileFiles::FedPipe> pipe;
    if (!sessionWithoutText) {
        const QString name = saved->sessionsInfo().at(1).value(QStringLiteral("filename")).toString();
        const QString file = oldPackage + QLatin1Char('/') + name + QStringLiteral(".rtf");
        // The regular file has to go first, because the pipe is created under the same path.
        QVERIFY(QFile::remove(file));
        // Fed, so that a reader that opens it blocking gets bytes instead of hanging the test.
        pipe = std::make_unique<HostileFiles::FedPipe>(file, QByteArray("fed"));
        QVERIFY(pipe->isMade());
    }
    // Taken after the file has been swapped for the pipe, so that swap does not count as a change.
    const auto before = snapshot(journal());

    auto entry = PFEntry::entryByReferencingFile(oldPackage);
    entry->loadEntryData();
    if (sessionWithoutText)
        entry->addSessionWithTitle(QStringLiteral("Empty"));
    // Recorded after the textless session was added, so that session must survive the failure as
    // well. The comparison also covers the main session's file name, which follows the day and
    // would change with a successful move.
    const QList<QVariantMap> records = entry->sessionsInfo();
    QVERIFY(!entry->changeEntryDateToDate(QDate(2009, 6, 7), true));

    // Its one place is the old package, unchanged, and the entry still says so.
    QCOMPARE(entry->packagePath(), oldPackage);
    QCOMPARE(entry->entryDate(), QDate(2008, 3, 5));
    QCOMPARE(entry->sessionsInfo(), records);
    QCOMPARE(snapshot(journal()), before);
    // Creating the package for 7 June 2009 needs a year and a month folder that did not exist.
    // After the failure these must be gone too, and not just the package.
    QVERIFY(!QFileInfo::exists(journal() + QStringLiteral("/2009")));
    // A later save goes where the entry is.
    if (sessionWithoutText)
        entry->setData(plainText(QStringLiteral("now with text")), 2);
    // Must succeed in both rows. In one, session 2 has been given its text by now; in the other,
    // the session behind the pipe still cannot be read, and that must not block the save.
    QVERIFY(entry->saveEntryData());
    if (sessionWithoutText)
        QCOMPARE(textOf(PFEntry::entryWithContentsOfFile(oldPackage)->dataForSessionAtIndex(2)),
                 QStringLiteral("now with text"));
}

void TestPFEntryOperations::redatingIntoAnotherJournalMovesTheRealPackage()
{
    // An entry kept elsewhere (a template, another journal) is read from, and removed from, its
    // own package; the same day's package in the target journal is never taken for it.
    const QString elsewhere = m_dir.path() + QStringLiteral("/Elsewhere");
    auto outside = savedEntry(QDate(2008, 3, 5), QStringLiteral("outside"), elsewhere);
    auto resident = savedEntry(QDate(2008, 3, 5), QStringLiteral("resident"));
    // The resident has the same day as the outside entry had, in the journal that is the target of
    // the move. A lookup by day and target journal would find this package instead of the real
    // source.
    const auto residentBefore = snapshot(resident->packagePath());

    auto entry = PFEntry::entryByReferencingFile(outside->packagePath());
    // The fourth argument names the journal to move into. Day and journal change in one call.
    QVERIFY(entry->changeEntryDateToDate(QDate(2008, 3, 9), true, journal()));
    QCOMPARE(entry->packagePath(), journal() + QStringLiteral("/2008/March/09 Sunday.pfentry"));
    QCOMPARE(textOf(PFEntry::entryWithContentsOfFile(entry->packagePath())->dataForMainEntry()),
             QStringLiteral("outside"));
    // "outside" is a different object from the one that was moved, so its packagePath() still
    // gives the old location.
    QVERIFY(!QFileInfo::exists(outside->packagePath()));
    QCOMPARE(snapshot(resident->packagePath()), residentBefore);
}

void TestPFEntryOperations::failedFirstSaveLeavesNoPackage()
{
    // A year folder that was there before stays; the month and package made by the save go.
    QVERIFY(QDir().mkpath(journal() + QStringLiteral("/2008")));
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QStringLiteral("Main"));
    entry->setMainEntryData(plainText(QStringLiteral("main")));
    // A session added without text makes the save fail. The main session does have a text, so the
    // failure comes from this one alone.
    entry->addSessionWithTitle(QStringLiteral("Never given a text"));

    QVERIFY(!entry->saveEntryData());
    QVERIFY(QFileInfo(journal() + QStringLiteral("/2008")).isDir());
    // An empty listing of the year folder means that "March" was removed together with the
    // unfinished package inside it.
    QCOMPARE(PlFileUtil::sortedEntryNames(journal() + QStringLiteral("/2008")), QStringList());

    // A failed save of a package that exists removes nothing.
    auto saved = savedEntry(QDate(2008, 3, 7), QStringLiteral("kept"));
    // Same failing save, but on a package that already exists: here the cleanup of the first half
    // must not run, and the package has to stay exactly as it was.
    const auto before = snapshot(saved->packagePath());
    saved->addSessionWithTitle(QStringLiteral("Never given a text"));
    QVERIFY(!saved->saveEntryData());
    QCOMPARE(snapshot(saved->packagePath()), before);
}

// Sessions are appended after the target's own: "mine" stays at 0, the other entry's session 0
// becomes 1 and its "Night" goes from 1 to 2. Tags are united without duplicates, {1, 4} and {2,
// 4} giving {1, 2, 4}. Gallery records are simply joined, so two with the same file name stay two.
void TestPFEntryOperations::mergingAppendsSessionsTagsGalleryAndNote()
{
    const QString otherJournal = m_dir.path() + QStringLiteral("/Other");
    auto mine = savedEntry(QDate(2008, 3, 5), QStringLiteral("mine"));
    mine->addEntryTags({1, 4});
    mine->setGalleryInfo({QVariantMap{{QStringLiteral("filename"), QStringLiteral("a.jpg")}}});
    mine->setNoteData(PlRichTextCodec::storedData(PlAttributedString(QStringLiteral("my note. "))));
    QVERIFY(mine->saveEntryData());

    auto other = savedEntry(QDate(2008, 3, 5), QStringLiteral("theirs"), otherJournal);
    // The other entry's main session loses its title, to show that a merged session without one is
    // listed as "untitled session".
    other->setTitle(QString(), 0, false);
    other->addSessionWithTitle(QStringLiteral("Night"), plainText(QStringLiteral("night text")));
    other->addEntryTags({2, 4});
    other->setGalleryInfo({QVariantMap{{QStringLiteral("filename"), QStringLiteral("a.jpg")}}});
    other->setNoteData(PlRichTextCodec::storedData(PlAttributedString(QStringLiteral("their note"))));
    QVERIFY(other->saveEntryData());
    const auto otherBefore = snapshot(otherJournal);

    // Both entries are opened afresh by reference, so the merge has to fetch texts and notes from
    // the packages and cannot rely on what the objects above hold.
    auto target = PFEntry::entryByReferencingFile(mine->packagePath());
    auto source = PFEntry::entryByReferencingFile(other->packagePath());
    QVERIFY(target->incorporateEntry(*source));

    // Read from disk with no save call in between, so incorporateEntry() must have written the
    // merged entry itself.
    auto merged = PFEntry::entryWithContentsOfFile(mine->packagePath());
    QCOMPARE(merged->sessions().size(), 3);
    QCOMPARE(merged->titleOfSessionAtIndex(1), QStringLiteral("untitled session"));
    QCOMPARE(merged->titleOfSessionAtIndex(2), QStringLiteral("Night"));
    QCOMPARE(textOf(merged->dataForSessionAtIndex(1)), QStringLiteral("theirs"));
    QCOMPARE(textOf(merged->dataForSessionAtIndex(2)), QStringLiteral("night text"));
    // An appended session gets a new identifier, so that the same one is not in use in both
    // entries.
    QVERIFY(merged->idOfSessionAtIndex(2) != other->idOfSessionAtIndex(1));
    QCOMPARE(merged->entryTags(), (QList<qint64>{1, 2, 4}));
    QCOMPARE(merged->galleryInfo().size(), 2);
    // Nothing is put between the two notes; the space in the result comes from the end of "my
    // note. ".
    QCOMPARE(PlRichTextCodec::textFromStoredData(merged->noteData())->text(),
             QStringLiteral("my note. their note"));
    // The source of a merge is only read: its journal must be the same afterwards.
    QCOMPARE(snapshot(otherJournal), otherBefore);
}

void TestPFEntryOperations::mergingIntoAnEntryWithoutNoteTakesTheOtherNote()
{
    auto mine = savedEntry(QDate(2008, 3, 5), QStringLiteral("mine"));
    auto other =
        savedEntry(QDate(2008, 3, 5), QStringLiteral("theirs"), m_dir.path() + QStringLiteral("/Other"));
    // These bytes could not be joined with another note as rich text. As the target has no note,
    // they need no decoding and must arrive byte for byte.
    other->setNoteData(QByteArray("raw note bytes, in no known form"));
    QVERIFY(other->saveEntryData());

    QVERIFY(mine->incorporateEntry(*other));
    QCOMPARE(readBytes(mine->packagePath() + QLatin1Char('/') + PFEntry::noteFileName),
             QByteArray("raw note bytes, in no known form"));
}

void TestPFEntryOperations::copyHasItsOwnIdentifierAndRecords()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    entry->setNoteData(QByteArray("note"));
    const QString infoPath = entry->packagePath() + QLatin1Char('/') + PFEntry::entryInfoFileName;
    // Read after the last change to the original, so a difference found later can only come from
    // making the copy.
    const QByteArray infoBefore = readBytes(infoPath);

    auto copy = entry->copy();
    QVERIFY(copy->entryID() != entry->entryID());
    // The copy has a new identifier but still points at the same package. That identifier must
    // stay in memory, since writing it would change the original's info file.
    QCOMPARE(copy->packagePath(), entry->packagePath());
    QCOMPARE(copy->entryDate(), entry->entryDate());
    QCOMPARE(copy->noteData(), QByteArray("note"));
    QCOMPARE(copy->isDataLoaded(), entry->isDataLoaded());
    QCOMPARE(textOf(copy->dataForMainEntry()), QStringLiteral("main"));
    QCOMPARE(readBytes(infoPath), infoBefore);

    // Edits to the copy must not show through in the original. A title lives in both record lists,
    // so both are checked.
    copy->setTitle(QStringLiteral("Copy's title"), 0, false);
    copy->setData(plainText(QStringLiteral("copy's text")), 0);
    QCOMPARE(entry->titleOfSessionAtIndex(0), QStringLiteral("Main"));
    QCOMPARE(entry->sessionsInfo().at(0).value(QStringLiteral("title")).toString(), QStringLiteral("Main"));
    QCOMPARE(textOf(entry->dataForMainEntry()), QStringLiteral("main"));
}

void TestPFEntryOperations::journalPathChangeRebasesOnlyItsEntries_data()
{
    QTest::addColumn<QString>("oldPath");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<bool>("otherJournalFollows");
    QTest::newRow("renamed journal") << "Journals/Travel"
                                     << "Journals/Trips" << false;
    QTest::newRow("moved journals folder") << "Journals"
                                           << "Elsewhere/Journals" << false;
    // Without the old path every entry takes the new journal path (older posters).
    QTest::newRow("no old path") << ""
                                 << "Journals/Trips" << true;
}

// Entries listen for the notification and correct their own paths in memory. The part below the
// old path is kept: with "Journals" becoming "Elsewhere/Journals", the entry in "Journals/Travel"
// ends up under "Elsewhere/Journals/Travel/2008/March". An entry outside the old path keeps its
// place.
void TestPFEntryOperations::journalPathChangeRebasesOnlyItsEntries()
{
    QFETCH(QString, oldPath);
    QFETCH(QString, newPath);
    QFETCH(bool, otherJournalFollows);
    const QString root = m_dir.path() + QLatin1Char('/');
    const QString relative = QStringLiteral("/2008/March/05 Wednesday.pfentry");
    auto travel =
        savedEntry(QDate(2008, 3, 5), QStringLiteral("t"), root + QStringLiteral("Journals/Travel"));
    auto work = savedEntry(QDate(2008, 3, 5), QStringLiteral("w"), root + QStringLiteral("Work"));
    // Even in the row where every entry takes the new journal path, this one must stay without a
    // path, as it has no day to build one from.
    auto loose = std::make_shared<PFEntry>(); // no path, no date

    QVariantMap userInfo{{PFEntry::pathToJournalKey, QString(root + newPath)}};
    // The key is left out altogether when there is no old path, instead of being sent with an
    // empty value.
    if (!oldPath.isEmpty())
        userInfo.insert(PFEntry::oldPathToJournalKey, QString(root + oldPath));
    PlNotificationCenter::defaultCenter().post(PFEntry::pathToJournalDidChangeNotification, nullptr,
                                               userInfo);

    // With "Journals" as the old path, the "/Travel" part survives behind the new one. The two
    // other rows both end in "Journals/Trips": one by replacing the full journal path, the other
    // by taking the new path outright.
    const QString travelExpected = oldPath == QLatin1String("Journals")
                                       ? QString(root + newPath + QStringLiteral("/Travel") + relative)
                                       : QString(root + QStringLiteral("Journals/Trips") + relative);
    QCOMPARE(travel->packagePath(), travelExpected);
    const QString workExpected = otherJournalFollows ? QString(root + newPath + relative)
                                                     : QString(root + QStringLiteral("Work") + relative);
    QCOMPARE(work->packagePath(), workExpected);
    QVERIFY(loose->packagePath().isEmpty());
    QVERIFY(QFileInfo::exists(root + QStringLiteral("Journals/Travel") + relative)); // nothing moved on disk
}

void TestPFEntryOperations::craftedSessionFileNamesTouchNothingOutside_data()
{
    QTest::addColumn<QString>("filename");
    // The package lies at 2008/March/05 Wednesday.pfentry, so two steps up lead to the 2008
    // folder. With ".rtf" appended, this name points exactly at the bait file the test puts there.
    QTest::newRow("parent") << "../../outside";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("subfolder") << "sub/inner";
    QTest::newRow("absolute") << "/tmp/elsewhere";
}

void TestPFEntryOperations::craftedSessionFileNamesTouchNothingOutside()
{
    QFETCH(QString, filename);
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    const QString package = entry->packagePath();
    // Files where the crafted names would lead, outside the package (and one inside a subfolder).
    const QString bait = journal() + QStringLiteral("/2008/outside.rtf");
    QVERIFY(writeBytes(bait, QByteArray("{\\rtf1 not yours}")));
    QVERIFY(writeBytes(package + QStringLiteral("/sub/inner.rtf"), QByteArray("{\\rtf1 inner}")));
    // The record is added to the file directly, as PFEntry would pick a file name of its own for a
    // new session. It lands at index 1, behind the main session.
    QVariantList records = plist(package + QLatin1Char('/') + PFEntry::sessionsInfoFileName).toList();
    records.append(QVariantMap{{QStringLiteral("title"), QStringLiteral("Crafted")},
                               {QStringLiteral("filename"), filename},
                               {QStringLiteral("sessionID"), QStringLiteral("X")}});
    QVERIFY(PlPropertyList::writeFile(package + QLatin1Char('/') + PFEntry::sessionsInfoFileName, records));
    // Everything but the package's own files, which a save rewrites.
    const QString packageRelative = QDir(m_dir.path()).relativeFilePath(package) + QLatin1Char('/');
    // Snapshot keys are paths relative to the temporary folder. Files of the package are dropped
    // because a save may rewrite them, except those under "/sub/", which must stay untouched
    // although they lie inside it.
    auto outsideFiles = [&] {
        auto files = snapshot(m_dir.path());
        files.removeIf([&](auto it) {
            return it.key().startsWith(packageRelative) && !it.key().contains(QStringLiteral("/sub/"));
        });
        return files;
    };
    const auto before = outsideFiles();

    auto loaded = PFEntry::entryWithContentsOfFile(package);
    // A name that is not a plain file name counts as unreadable: no data is returned even where a
    // file exists at that place, as for the parent and subfolder rows. The main session beside it
    // still loads.
    QVERIFY(!loaded->dataForSessionAtIndex(1).isValid());
    QVERIFY(loaded->isSessionUnreadable(1));
    QCOMPARE(textOf(loaded->dataForSessionAtIndex(0)), QStringLiteral("main"));
    QVERIFY(loaded->saveEntryData());
    QCOMPARE(outsideFiles(), before);
    // The save succeeds and keeps the record with its name unchanged, so the session stays listed
    // though its text could not be read.
    QCOMPARE(loaded->sessionsInfo().at(1).value(QStringLiteral("filename")).toString(), filename);

    // A real text for that session goes into a file of its own inside the package.
    loaded->setData(plainText(QStringLiteral("rescued")), 1);
    // Now there is a text to write, and the stored name cannot be used for it. The session must
    // get a new name that is a single path component, and the files at the old targets must keep
    // their bytes.
    QVERIFY(loaded->saveEntryData());
    QCOMPARE(readBytes(bait), QByteArray("{\\rtf1 not yours}"));
    QCOMPARE(readBytes(package + QStringLiteral("/sub/inner.rtf")), QByteArray("{\\rtf1 inner}"));
    const QString newName = loaded->sessionsInfo().at(1).value(QStringLiteral("filename")).toString();
    QVERIFY(PlFileUtil::isSafePathComponent(newName));
    QCOMPARE(textOf(PFEntry::entryWithContentsOfFile(package)->dataForSessionAtIndex(1)),
             QStringLiteral("rescued"));

    // The session now has a file under its new name, so the removal concerns that one; the files
    // outside and the one in the subfolder must still match the first snapshot.
    loaded->removeSessionAtIndex(1);
    QCOMPARE(outsideFiles(), before);
}

void TestPFEntryOperations::unreadableSessionIsKeptOnSave()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    entry->addSessionWithTitle(QStringLiteral("Damaged"), plainText(QStringLiteral("soon damaged")));
    entry->addSessionWithTitle(QStringLiteral("Third"), plainText(QStringLiteral("third")));
    QVERIFY(entry->saveEntryData());
    const QString damagedFile = entry->packagePath() + QLatin1Char('/') +
                                entry->sessionsInfo().at(1).value(QStringLiteral("filename")).toString() +
                                QStringLiteral(".rtf");
    // The length is given because the data starts with a zero byte, where a constructor taking a
    // plain C string would stop. The 25 bytes are the two control characters and the 23 characters
    // after them.
    const QByteArray garbage("\x00\x01 this is not RTF at all", 25);
    QVERIFY(writeBytes(damagedFile, garbage));

    auto loaded = PFEntry::entryWithContentsOfFile(entry->packagePath());
    // One damaged session does not stop the entry from counting as loaded; the damage is marked on
    // that session alone.
    QVERIFY(loaded->isDataLoaded());
    QVERIFY(!loaded->isSessionUnreadable(0));
    QVERIFY(loaded->isSessionUnreadable(1));
    loaded->setData(plainText(QStringLiteral("third, edited")), 2);

    // Capturing starts after loading, so the one expected line is the save reporting the file it
    // left as it was.
    PlLog::Capture log;
    QVERIFY(loaded->saveEntryData());
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.contains(damagedFile));
    // The damaged bytes stay in place and the record keeps its title, while the edit to the third
    // session in the same save goes through. Writing an empty text over the file would destroy
    // whatever might still be recovered from it.
    QCOMPARE(readBytes(damagedFile), garbage);
    auto reread = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QCOMPARE(reread->sessionsInfo().size(), 3);
    QCOMPARE(reread->titleOfSessionAtIndex(1), QStringLiteral("Damaged"));
    QCOMPARE(textOf(reread->dataForSessionAtIndex(2)), QStringLiteral("third, edited"));

    // Giving the session a text lifts the unreadable mark, so the next save writes it like any
    // other session.
    loaded->setData(plainText(QStringLiteral("rewritten")), 1);
    QVERIFY(!loaded->isSessionUnreadable(1));
    QVERIFY(loaded->saveEntryData());
    QCOMPARE(textOf(PFEntry::entryWithContentsOfFile(entry->packagePath())->dataForSessionAtIndex(1)),
             QStringLiteral("rewritten"));
}

void TestPFEntryOperations::unreadableSessionMovesWithARedatedEntry()
{
    auto entry = savedEntry(QDate(2008, 3, 5), QStringLiteral("main"));
    entry->addSessionWithTitle(QStringLiteral("Damaged"), plainText(QStringLiteral("x")));
    QVERIFY(entry->saveEntryData());
    const QString name = entry->sessionsInfo().at(1).value(QStringLiteral("filename")).toString();
    const QByteArray garbage("garbage, not RTF");
    QVERIFY(writeBytes(entry->packagePath() + QLatin1Char('/') + name + QStringLiteral(".rtf"), garbage));

    // Opened by reference, so the damaged text is first met during the re-dating itself.
    auto loaded = PFEntry::entryByReferencingFile(entry->packagePath());
    QVERIFY(loaded->changeEntryDateToDate(QDate(2008, 3, 7), true));
    QVERIFY(!QFileInfo::exists(entry->packagePath()));
    // The file is carried over byte for byte and under its old name. The day's name is used for
    // the main session's file; this session keeps its own, so its record still leads to the file.
    QCOMPARE(readBytes(loaded->packagePath() + QLatin1Char('/') + name + QStringLiteral(".rtf")), garbage);
    QCOMPARE(PFEntry::entryByReferencingFile(loaded->packagePath())->titleOfSessionAtIndex(1),
             QStringLiteral("Damaged"));
}

// The class uses Q_OBJECT and is defined in a .cpp file, so the code generated by moc is included
// at the end, where the full class definition is already known.
PENLOFT_TEST_MAIN(TestPFEntryOperations)
#include "tst_pfentryoperations.moc"
