// The phone's entries turned into entry packages and merged into existing ones, and the
// computer's phone journals turned into the dictionaries returned to the phone.

#include "PenloftTest.h"

#include "../shell/EditorTestSupport.h"
#include "PFEntry.h"
#include "PlAlertResponder.h"
#include "PlFileUtil.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWDeviceSyncEntryHandler.h"
#include "TWHeaderUtil.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWJournalsDelegate.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// A session as the phone sends it. The title defaults to "T", the title that most tests give the
// computer's entry too.
QVariantMap session(const QString& id, const QString& text, double time,
                    const QString& title = QStringLiteral("T"))
{
    return {{"sessionID", id}, {"title", title}, {"text", text}, {"timeUpdated", time}};
}

// The phone's dictionary for one day. The date carries noon, the same form that
// returnedTextIsStrippedAndImagesFitted expects on the way back. The time here belongs to the
// entry as a whole and is separate from the times inside the sessions.
QVariantMap received(const QDate& day, const QVariantList& sessions, double time,
                     const QVariantList& images = {}, const QVariantList& tags = {})
{
    return {{"date", QDateTime(day, QTime(12, 0))},
            {"entryID", "E"},
            {"entryTags", tags},
            {"sessions", sessions},
            {"images", images},
            {"timeUpdated", time}};
}

// If the variant does not hold an attributed string or something convertible to it, value() yields
// a default-constructed one, so a wrong type shows up as a text mismatch and not as a crash.
QString textOf(PFEntry& entry, int index)
{
    return entry.dataForSessionAtIndex(index).value<PlAttributedString>().text();
}

// Encodes a plain red picture as real PNG bytes, so that the handler gets data it can decode and
// measure.
QByteArray image(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Drives the shared entry handler in both directions: phone dictionaries into entry packages below
// a temporary folder, and such packages back into dictionaries. Results are mostly read through a
// newly opened entry, so that the checks see what was stored and not what the merged object holds
// in memory.
class TestTWDeviceSyncEntryHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void merge_data();
    void merge();
    void theBoxAppliesOneAnswerToTheWholeEntry();
    void theKeptPhoneCopyIsUpdatedByTheNextTransfer();
    void anUndecryptableSessionIsNotReplaced();
    void imageNames_data();
    void imageNames();
    void aGalleryThatCannotBeMadeLeavesTheEntryWhole();
    void whatIsReturned_data();
    void whatIsReturned();
    void returnedTextIsStrippedAndImagesFitted();
    void lockedEntriesAreNotReturned_data();
    void lockedEntriesAreNotReturned();

private:
    QString journal() const { return m_root->path() + QStringLiteral("/__pfm_J"); }
    // The computer's entry of the day: one session "S1" saved at `saved`, last updated `updated`.
    std::shared_ptr<PFEntry> computerEntry(double saved, double updated);

    // Replaced in init(); the old folder is deleted with its contents, so no package or gallery
    // file reaches the next data row.
    std::unique_ptr<QTemporaryDir> m_root;
    // One object serves all tests here, so anything it remembers can outlast a test; init() sets
    // its device name again.
    TWDeviceSyncEntryHandler* m_handler = TWDeviceSyncEntryHandler::sharedHandler();
    // Fixed, so that package paths are predictable. The tests of the return use days counted from
    // today instead, since age decides there.
    const QDate m_day{2025, 9, 9};
};

// QtTest calls this before each test function and again before each data row.
void TestTWDeviceSyncEntryHandler::init()
{
    // A setting left by an earlier row, such as the time of the last return or the range of
    // entries, would change what the next row gets.
    for (const QString& key : defaults().dictionaryRepresentation().keys())
        defaults().removeObjectForKey(key);
    m_root = std::make_unique<QTemporaryDir>();
    QDir().mkpath(journal());
    m_handler->setDeviceName(QStringLiteral("Phone"));
}

// The two times are independent: `updated` is put on the session, `saved` is registered for the
// entry by the save. With saved 300 and updated 100, the entry was saved after the import at 200
// although this session was not touched since. The entry is handed out as read back from its file.
std::shared_ptr<PFEntry> TestTWDeviceSyncEntryHandler::computerEntry(double saved, double updated)
{
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(m_day, journal(), QStringLiteral("T"));
    entry->setData(QVariant::fromValue(PlAttributedString(QStringLiteral("computer"))), 0);
    entry->setID(QStringLiteral("S1"), 0);
    entry->setTimeLastUpdated(updated, 0);
    entry->setIsDataLoaded(true);
    entry->saveEntryDataAndRegisterTime(saved);
    return PFEntry::entryWithContentsOfFile(entry->packagePath());
}

void TestTWDeviceSyncEntryHandler::merge_data()
{
    // The last import was at 200. B: the computer's entry was not saved since; A: it was.
    QTest::addColumn<double>("saved");
    QTest::addColumn<double>("updated");
    QTest::addColumn<QString>("sessionID");
    QTest::addColumn<double>("phoneTime");
    QTest::addColumn<int>("answer"); // 0: no alert
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("computerIDKept");
    const QString c = QStringLiteral("computer");
    // The computer's entry is older than the import, so the phone's session from 300 replaces it
    // without a question. Text from the phone is stored with a line break in front.
    QTest::newRow("B, phone newer") << 100.0 << 100.0 << "S1" << 300.0 << 0 << QStringList{"\nphone"} << true;
    // 150 is later than the session's own 100 but earlier than the import at 200. The text stays,
    // so it is the import time that decides whether the phone's session counts as new.
    QTest::newRow("B, phone not newer") << 100.0 << 100.0 << "S1" << 150.0 << 0 << QStringList{c} << true;
    // A session whose ID the computer does not have is appended even when it is older than the
    // import, as there is nothing it could overwrite.
    QTest::newRow("B, unknown ID, older")
        << 100.0 << 100.0 << "S9" << 150.0 << 0 << QStringList{c, "\nphone"} << true;
    QTest::newRow("A, unknown ID") << 300.0 << 300.0 << "S9" << 250.0 << 0 << QStringList{c, "\nphone"}
                                   << true;
    // The entry was saved at 300, but this session dates from 100, before the import. That leaves
    // the phone's 250 as the sole change, and no question is needed.
    QTest::newRow("A, only the phone changed")
        << 300.0 << 100.0 << "S1" << 250.0 << 0 << QStringList{"\nphone"} << true;
    // The reverse: the phone's 150 lies before the import at 200, so the computer's change from
    // 300 stands.
    QTest::newRow("A, only the computer changed")
        << 300.0 << 300.0 << "S1" << 150.0 << 0 << QStringList{c} << true;
    // Both sides changed after 200, the computer at 300 and the phone at 250, so the user is
    // asked. With both kept, the phone's copy holds S1 and the computer's session must take
    // another ID, or two sessions would share one.
    QTest::newRow("A, Keep Both") << 300.0 << 300.0 << "S1" << 250.0 << int(PlAlert::FirstButtonReturn)
                                  << QStringList{c, "\nphone"} << false;
    // The computer's session gives up S1 here too, although no phone copy is stored beside it.
    QTest::newRow("A, Keep Computer Version")
        << 300.0 << 300.0 << "S1" << 250.0 << int(PlAlert::SecondButtonReturn) << QStringList{c} << false;
    // The phone's text takes the place of the computer's, and the session remains S1.
    QTest::newRow("A, Replace") << 300.0 << 300.0 << "S1" << 250.0 << int(PlAlert::ThirdButtonReturn)
                                << QStringList{"\nphone"} << true;
}

// Runs one transfer against the computer's entry and compares texts, IDs, alerts and the save time
// with the row. The order of the stored sessions matters: the computer's comes first, an appended
// one follows.
void TestTWDeviceSyncEntryHandler::merge()
{
    QFETCH(double, saved);
    QFETCH(double, updated);
    QFETCH(QString, sessionID);
    QFETCH(double, phoneTime);
    QFETCH(int, answer);
    QFETCH(QStringList, texts);
    QFETCH(bool, computerIDKept);
    PlAlertResponder alerts;
    // The alert is raised and answered inside updateEntry, so the reply has to be queued before
    // that call.
    if (answer)
        alerts.queueCode(answer);
    const std::shared_ptr<PFEntry> entry = computerEntry(saved, updated);

    // 900 is the time of the phone's entry as a whole and 200 the time of the last import, against
    // which both sides are measured.
    QVERIFY(m_handler->updateEntry(*entry, received(m_day, {session(sessionID, "phone", phoneTime)}, 900),
                                   journal(), QStringLiteral("J"), 200));

    const std::shared_ptr<PFEntry> stored = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QStringList storedTexts;
    for (int i = 0; i < stored->sessions().size(); ++i)
        storedTexts.append(textOf(*stored, i));
    QCOMPARE(storedTexts, texts);
    QCOMPARE(stored->idOfSessionAtIndex(0) == QStringLiteral("S1"), computerIDKept);
    // An appended phone session, a kept copy too, has the phone's ID.
    if (texts.size() > 1)
        QCOMPARE(stored->idOfSessionAtIndex(1), sessionID);
    QCOMPARE(alerts.alerts().size(), answer ? 1 : 0);
    if (answer) {
        const PlAlertRecord alert = alerts.alerts().first();
        QCOMPARE(alert.title, QStringLiteral("Sessions Edited Independently"));
        QCOMPARE(alert.buttons,
                 (QStringList{QStringLiteral("Keep Both"), QStringLiteral("Keep Computer Version"),
                              QStringLiteral("Replace With Phone Version")}));
        QVERIFY(alert.message.contains(TWDeviceSyncEntryHandler::computerName()));
    }
    // The phone's entry time becomes the save time in all rows, also where the computer's text
    // won. A later transfer therefore measures the entry from 900 and not from its earlier save.
    QCOMPARE(stored->timeLastSaved(), 900.0);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// Two sessions conflict in one entry, yet one answer with the box ticked settles both. A second
// transfer then shows that this answer is not carried over to the next entry.
void TestTWDeviceSyncEntryHandler::theBoxAppliesOneAnswerToTheWholeEntry()
{
    PlAlertResponder alerts;
    // One reply for two conflicts; the second argument ticks the box.
    alerts.queueCode(PlAlert::FirstButtonReturn, true);
    const std::shared_ptr<PFEntry> entry = computerEntry(300, 300);
    entry->addSessionWithTitle(QStringLiteral("Two"),
                               QVariant::fromValue(PlAttributedString(QStringLiteral("second"))),
                               QStringLiteral("S2"));
    // The second session needs its own time after the import at 200, otherwise the phone's 250
    // would simply replace it and there would be one conflict instead of two.
    entry->setTimeLastUpdated(300, 1);
    QVERIFY(entry->saveEntryDataAndRegisterTime(300));
    const QVariantMap phone = received(m_day, {session("S1", "p1", 250), session("S2", "p2", 250)}, 900);

    QVERIFY(m_handler->updateEntry(*entry, phone, journal(), QStringLiteral("J"), 200));

    QCOMPARE(alerts.alerts().size(), 1);
    // Keep Both applied to each conflict: two computer sessions and two phone copies make four.
    QCOMPARE(PFEntry::entryWithContentsOfFile(entry->packagePath())->sessions().size(), 4);
    // The next entry asks again.
    alerts.queueCode(PlAlert::SecondButtonReturn);
    const std::shared_ptr<PFEntry> again = PFEntry::entryWithContentsOfFile(entry->packagePath());
    // The next import time is 900, so 1000 here and 950 on the phone are both later and conflict
    // again.
    again->setTimeLastUpdated(1000, 2);
    QVERIFY(again->saveEntryDataAndRegisterTime(1000));
    const QString bothID = again->idOfSessionAtIndex(2);
    QVERIFY(m_handler->updateEntry(*again, received(m_day, {session(bothID, "p3", 950)}, 1100), journal(),
                                   QStringLiteral("J"), 900));
    // Two alerts in total: one for the first transfer's two conflicts and one for the second
    // transfer.
    QCOMPARE(alerts.alerts().size(), 2);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// After Keep Both, S1 means the phone's copy. A later change on the phone must land in that copy
// and leave the computer's session alone.
void TestTWDeviceSyncEntryHandler::theKeptPhoneCopyIsUpdatedByTheNextTransfer()
{
    PlAlertResponder alerts;
    alerts.queueCode(PlAlert::FirstButtonReturn);
    const std::shared_ptr<PFEntry> entry = computerEntry(300, 300);
    // A conflict, 300 against 250 after the import at 200. The merge leaves the entry with the
    // phone's time, 400, as its save time.
    QVERIFY(m_handler->updateEntry(*entry, received(m_day, {session("S1", "phone", 250)}, 400), journal(),
                                   QStringLiteral("J"), 200));
    QCOMPARE(alerts.alerts().size(), 1);

    // The phone changes its session again; the computer's entry was not saved since.
    const std::shared_ptr<PFEntry> kept = PFEntry::entryWithContentsOfFile(entry->packagePath());
    // The import time is now 500. The entry's 400 lies before it and the phone's 600 after it, so
    // the session with ID S1 is replaced without a question; that is the copy at index 1.
    QVERIFY(m_handler->updateEntry(*kept, received(m_day, {session("S1", "phone again", 600)}, 600),
                                   journal(), QStringLiteral("J"), 500));

    const std::shared_ptr<PFEntry> stored = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QCOMPARE(stored->sessions().size(), 2);
    QCOMPARE(textOf(*stored, 0), QStringLiteral("computer"));
    QCOMPARE(textOf(*stored, 1), QStringLiteral("\nphone again"));
    QCOMPARE(stored->idOfSessionAtIndex(1), QStringLiteral("S1"));
    QCOMPARE(alerts.alerts().size(), 1);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// A session that cannot be decrypted may still be readable with its old key, so the phone's
// version must be added beside it and its file must keep the same bytes.
void TestTWDeviceSyncEntryHandler::anUndecryptableSessionIsNotReplaced()
{
    PlAlertResponder alerts;
    // The keychain backend is shared by the whole process. A memory one lets the test change the
    // key freely, and the last line of the test puts the default back.
    auto keychain = std::make_unique<PlKeychainMemory>();
    PlKeychain::setBackend(std::move(keychain));
    PlKeychain::add(TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount(),
                    QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(m_day, journal(), QStringLiteral("T"));
    {
        // The session is given to the entry already encrypted under the first key, in place of
        // attributed text.
        TWCryptoUtil crypto;
        entry->setData(QVariant(*crypto.encryptedDataFromText(PlAttributedString(QStringLiteral("secret")))),
                       0);
    }
    entry->setID(QStringLiteral("S1"), 0);
    entry->setIsDataLoaded(true);
    QVERIFY(entry->saveEntryDataAndRegisterTime(100));
    // Taken before the key changes, as the reference for the comparison after the merge.
    const auto before = EditorTest::snapshot(entry->packagePath());
    // Another key now: the stored session cannot be read.
    PlKeychain::replace(TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount(),
                        QStringLiteral("11111111-2222-3333-4444-555555555555"));
    alerts.queueCode(PlAlert::FirstButtonReturn);

    const std::shared_ptr<PFEntry> loaded = PFEntry::entryWithContentsOfFile(entry->packagePath());
    // By the times alone this would be a silent replacement: saved at 100, imported at 200,
    // changed on the phone at 300. The unreadable session has to turn it into an addition, which
    // gives the two sessions counted below.
    QVERIFY(m_handler->updateEntry(*loaded, received(m_day, {session("S1", "phone", 300)}, 900), journal(),
                                   QStringLiteral("J"), 200));

    const auto after = EditorTest::snapshot(entry->packagePath());
    // Every session file as it was; only the information lists change.
    for (const QString& file : before.keys()) {
        // A session file that had been removed would give an empty value here and fail as well, as
        // long as it held something before.
        if (!file.startsWith(QLatin1Char('_')))
            QCOMPARE(after.value(file), before.value(file));
    }
    QCOMPARE(PFEntry::entryWithContentsOfFile(entry->packagePath())->sessions().size(), 2);
    PlKeychain::setBackend(nullptr);
}

// Image names come from the phone and must not choose a folder. Just the last part of a path is
// used, and a name that leaves no file name, such as an empty one or a dot name, skips the image.
void TestTWDeviceSyncEntryHandler::imageNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // empty: skipped
    QTest::newRow("..") << ".."
                        << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow(".") << "."
                       << "";
    QTest::newRow("a/b") << "a/b"
                         << "b";
    QTest::newRow("climbing") << "../../x.png"
                              << "x.png";
    // The entry gets its record for this name, but the file that is already in the gallery is not
    // overwritten.
    QTest::newRow("existing") << "kept.png"
                              << "kept.png";
}

void TestTWDeviceSyncEntryHandler::imageNames()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    // The gallery lies beside the journal folder, not inside it.
    const QString gallery = m_root->path() + QStringLiteral("/Gallery Storage");
    QDir().mkpath(gallery);
    QVERIFY(PlFileUtil::writeFileAtomically(gallery + QStringLiteral("/kept.png"), "already here"));
    const QVariantList images{
        QVariantMap{{"filename", name}, {"imageData", image(4, 4)}, {"timeUpdated", 7.0}}};

    QVERIFY(m_handler->createNewEntryFromDeviceEntryData(received(m_day, {session("S", "t", 5)}, 9, images),
                                                         journal(), QStringLiteral("J"), true));

    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(
        journal() + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(m_day));
    QVERIFY(entry);
    const QVariantList records = entry->galleryInfo();
    QCOMPARE(records.size(), stored.isEmpty() ? 0 : 1);
    QStringList files = QDir(gallery).entryList(QDir::Files);
    files.sort();
    // A skipped image leaves neither a record nor a file; the gallery still holds just the file
    // put there above.
    if (stored.isEmpty()) {
        QCOMPARE(files, QStringList{QStringLiteral("kept.png")});
        return;
    }
    QCOMPARE(records.first().toMap().value("filename").toString(), stored);
    QVERIFY(files.contains(stored));
    QCOMPARE(QFileInfo::exists(m_root->path() + QStringLiteral("/x.png")), false);
    // The phone sent a real PNG under this name, so unchanged bytes prove that the existing file
    // was left alone.
    if (stored == QLatin1String("kept.png")) {
        QFile kept(gallery + QStringLiteral("/kept.png"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("already here"));
    }
}

// A plain file occupies the gallery's path, so the folder cannot be created. The import must still
// report success and keep the words; the image is dropped, with no record pointing to a missing
// file.
void TestTWDeviceSyncEntryHandler::aGalleryThatCannotBeMadeLeavesTheEntryWhole()
{
    QVERIFY(PlFileUtil::writeFileAtomically(m_root->path() + QStringLiteral("/Gallery Storage"), "a file"));
    const QVariantList images{
        QVariantMap{{"filename", "p.png"}, {"imageData", image(4, 4)}, {"timeUpdated", 7.0}}};
    QVERIFY(m_handler->createNewEntryFromDeviceEntryData(
        received(m_day, {session("S", "words", 5)}, 9, images), journal(), QStringLiteral("J"), true));
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(
        journal() + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(m_day));
    QCOMPARE(textOf(*entry, 0), QStringLiteral("\nwords"));
    QVERIFY(entry->galleryInfo().isEmpty());
}

// An entry is returned if its day is within the chosen range and it still has something to tell
// the phone: it was not sent yet, or no earlier return is known to cover its last save.
void TestTWDeviceSyncEntryHandler::whatIsReturned_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<int>("range");             // -1: absent
    QTest::addColumn<QString>("lastReturnKey"); // "device", "fallback" or "" (none)
    QTest::addColumn<bool>("sentBefore");
    QTest::addColumn<bool>("returned");
    // -1 leaves the setting unset. The limit is exclusive: at an age of exactly 90 days the entry
    // is already out.
    QTest::newRow("exactly 90 days, range absent") << 90 << -1 << "" << false << false;
    QTest::newRow("89 days") << 89 << 0 << "" << false << true;
    // A negative age gives a day 30 days ahead; the range limits the past and not the future.
    QTest::newRow("in the future") << -30 << 0 << "" << false << true;
    // The same age as in the next row, so the range alone makes the difference: 2 sets no limit, 1
    // stops at 365 days.
    QTest::newRow("400 days, all") << 400 << 2 << "" << false << true;
    QTest::newRow("400 days, 365") << 400 << 1 << "" << false << false;
    QTest::newRow("sent, nothing since the device's return") << 10 << 0 << "device" << true << false;
    QTest::newRow("sent, nothing since the fallback return") << 10 << 0 << "fallback" << true << false;
    // Without a known time of return, it cannot be told whether the phone has the latest text, so
    // the entry goes again.
    QTest::newRow("sent, no return known") << 10 << 0 << "" << true << true;
    // The return happened after the save, but this entry was not part of it, so the time alone
    // must not hold it back.
    QTest::newRow("never sent, nothing since the return") << 10 << 0 << "device" << false << true;
}

void TestTWDeviceSyncEntryHandler::whatIsReturned()
{
    QFETCH(int, daysAgo);
    QFETCH(int, range);
    QFETCH(QString, lastReturnKey);
    QFETCH(bool, sentBefore);
    QFETCH(bool, returned);
    if (range >= 0)
        defaults().setInteger(range, TWAppDefaultsKeys::devicesEntriesRange);
    // Saved an hour ago. The last return is set 60 seconds after that, so the entry has not
    // changed since the return.
    const double saved = PlTimeStamp::nowReferenceSeconds() - 3600;
    if (lastReturnKey == QLatin1String("device"))
        defaults().setObject(saved + 60, TWAppDefaultsKeys::timeLastSentToDevice(QStringLiteral("Phone")));
    if (lastReturnKey == QLatin1String("fallback"))
        defaults().setObject(saved + 60, TWAppDefaultsKeys::timeLastSentToDeviceFallback);
    const std::shared_ptr<PFEntry> entry =
        PFEntry::entryWithDate(QDate::currentDate().addDays(-daysAgo), journal(), QStringLiteral("T"));
    entry->setData(QVariant::fromValue(PlAttributedString(QStringLiteral("text"))), 0);
    entry->setTimeLastUpdated(saved, 0);
    entry->setIsDataLoaded(true);
    QVERIFY(entry->saveEntryDataAndRegisterTime(saved));
    // Set after the save, so that the row's value is the state in which the handler finds the
    // entry.
    entry->setHasBeenSentToDevice(sentBefore);
    const QList<QVariantMap> records{{{TWJournalsDelegate::journalPathKey, journal()},
                                      {TWJournalsDelegate::titleStringValueKey, QStringLiteral("J")},
                                      {TWJournalsDelegate::journalIDKey, QStringLiteral("JID")},
                                      {TWJournalsDelegate::timeUpdatedKey, 5.0}}};

    const QVariantList journals = m_handler->deviceFormattedJournalsFromJournals(records);

    // The journal is listed even when its entry is held back; its entry list is then empty.
    QCOMPARE(journals.size(), 1);
    const QVariantList entries = journals.first().toMap().value("entries").toList();
    QCOMPARE(entries.size(), returned ? 1 : 0);
    // Only a collected return marks the entry sent.
    QCOMPARE(PFEntry::entryByReferencingFile(entry->packagePath())->hasBeenSentToDevice(), sentBefore);
    m_handler->markFormattedEntriesSent();
    // The mark applies to what was formatted just before. An entry held back keeps its old state:
    // the row at 90 days stays unsent, the one at 89 days becomes sent.
    QCOMPARE(PFEntry::entryByReferencingFile(entry->packagePath())->hasBeenSentToDevice(),
             sentBefore || returned);
}

// The phone gets the bare words without header and title, and pictures no larger than 640 by 480.
void TestTWDeviceSyncEntryHandler::returnedTextIsStrippedAndImagesFitted()
{
    defaults().setInteger(1, TWAppDefaultsKeys::devicesProtectionLevel);
    const QDate day = QDate::currentDate();
    const QString header = TWHeaderUtil::sharedUtility().headerStringForDate(day, QStringLiteral("J"));
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(day, journal(), QStringLiteral("Title"));
    // The header comes from the shared utility, so it has the program's own form. Header, title
    // and the blank lines after them must all go, which leaves "The words."
    entry->setData(
        QVariant::fromValue(PlAttributedString(header + QStringLiteral("\nTitle\n\n\nThe words."))), 0);
    const QString gallery = m_root->path() + QStringLiteral("/Gallery Storage");
    QDir().mkpath(gallery);
    // 600 by 400 fits, so these bytes must arrive unchanged. 800 by 600 does not fit; scaled by
    // 0.8 it would be exactly 640 by 480.
    const QByteArray small = image(600, 400);
    QVERIFY(PlFileUtil::writeFileAtomically(gallery + QStringLiteral("/small.png"), small));
    QVERIFY(PlFileUtil::writeFileAtomically(gallery + QStringLiteral("/large.png"), image(800, 600)));
    // The third record names a file that does not exist. It is left out, so three records give two
    // images.
    entry->setGalleryInfo({QVariantMap{{"filename", "small.png"}, {"timeAdded", 3.0}},
                           QVariantMap{{"filename", "large.png"}, {"timeAdded", 4.0}},
                           QVariantMap{{"filename", "gone.png"}, {"timeAdded", 5.0}}});
    entry->setIsDataLoaded(true);
    QVERIFY(entry->saveEntryData());
    const QList<QVariantMap> records{{{TWJournalsDelegate::journalPathKey, journal()},
                                      {TWJournalsDelegate::titleStringValueKey, QStringLiteral("J")},
                                      {TWJournalsDelegate::journalIDKey, QStringLiteral("JID")},
                                      {TWJournalsDelegate::timeUpdatedKey, 5.0}}};

    const QVariantMap sent = m_handler->deviceFormattedJournalsFromJournals(records)
                                 .first()
                                 .toMap()
                                 .value("entries")
                                 .toList()
                                 .first()
                                 .toMap();

    const QVariantMap sentSession = sent.value("sessions").toList().first().toMap();
    QCOMPARE(sentSession.value("text").toString(), QStringLiteral("The words."));
    QCOMPARE(sentSession.value("protected").toBool(), false);
    QCOMPARE(sentSession.value("timeUpdated").metaType().id(), QMetaType::Double);
    QCOMPARE(sent.value("date").toDateTime(), QDateTime(day, QTime(12, 0)));
    const QVariantList images = sent.value("images").toList();
    QCOMPARE(images.size(), 2);
    QCOMPARE(images.at(0).toMap().value("imageData").toByteArray(), small);
    QImage large;
    // Naming the format makes the load fail for other data: the reduced picture is sent as JPEG
    // although its file name ends in .png.
    QVERIFY(large.loadFromData(images.at(1).toMap().value("imageData").toByteArray(), "JPEG"));
    QVERIFY(large.width() <= 640 && large.height() <= 480);
    QCOMPARE(images.at(1).toMap().value("thumbFilename").toString(), QStringLiteral("tn_large.png"));
    m_handler->markFormattedEntriesSent();
}

void TestTWDeviceSyncEntryHandler::lockedEntriesAreNotReturned_data()
{
    QTest::addColumn<QString>("locked"); // the folder marked, relative to the journal
    QTest::newRow("journal") << "";
    QTest::newRow("month") << "month";
    QTest::newRow("entry") << "entry";
}

// The lock may sit on the journal, the month or the entry itself, and each of them must keep the
// entry from the phone.
void TestTWDeviceSyncEntryHandler::lockedEntriesAreNotReturned()
{
    QFETCH(QString, locked);
    // Two days old and not sent before, so neither the range nor an earlier return can be what
    // holds the entry back.
    const QDate day = QDate::currentDate().addDays(-2);
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(day, journal(), QStringLiteral("T"));
    entry->setData(QVariant::fromValue(PlAttributedString(QStringLiteral("private"))), 0);
    QVERIFY(entry->saveEntryData());
    // The month's folder is the one that directly contains the entry's package.
    const QString folder = locked.isEmpty()                   ? journal()
                           : locked == QLatin1String("month") ? QFileInfo(entry->packagePath()).path()
                                                              : entry->packagePath();
    QVERIFY(TWJournalMarkers::writeMarker(folder, TWJournalFolderNames::lockMarker));
    const QList<QVariantMap> records{{{TWJournalsDelegate::journalPathKey, journal()},
                                      {TWJournalsDelegate::titleStringValueKey, QStringLiteral("J")},
                                      {TWJournalsDelegate::journalIDKey, QStringLiteral("JID")},
                                      {TWJournalsDelegate::timeUpdatedKey, 5.0}}};

    const QVariantList journals = m_handler->deviceFormattedJournalsFromJournals(records);

    QVERIFY(journals.first().toMap().value("entries").toList().isEmpty());
    // The entry must not be noted as formatted either, or the next marking would record it as
    // sent.
    QVERIFY(m_handler->formattedPackagePaths().isEmpty());
}

PENLOFT_TEST_MAIN(TestTWDeviceSyncEntryHandler)
#include "tst_twdevicesyncentryhandler.moc"
