/*
 * Runs PFEntryConverter over journals written to a temporary folder and compares every file's
 * bytes before and after, so that a refused or failed conversion can be shown to have changed
 * nothing. init() gives each test its own keychain backend and folder; storeKey() and
 * makeJournal() then fill them, and the paths and days they record lead the later checks. Alert
 * responders, progress recorders and log captures must be created before the call they watch.
 * Encrypting needs the key in the keychain at that moment, so tests of a missing or wrong key
 * change it after the journal is in place.
 */
#include "FakeProgressReporter.h"
#include "PFEntry.h"
#include "PFEntryConverter.h"
#include "PFEntryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlAttributedString.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlLog.h"
#include "PlRichTextCodec.h"
#include "PlUserDefaults.h"
#include "TWKeychainUtil.h"
#include "TWPFFolderFinder.h"

#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace {

// Two different keys of the same shape: what is encrypted under the first cannot be decrypted
// under the second.
const QString kKey = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
const QString kOtherKey = QStringLiteral("11111111-2222-3333-4444-555555555555");

// The text follows from the day and session alone, so a check after decryption can rebuild what it
// expects: 1 January 2025, session 0, gives "Day 2025-01-01, session 0: …". The accented letters
// and the tick would show a wrong encoding.
QString sessionText(const QDate& day, int session)
{
    return QStringLiteral("Day %1, session %2: ünïcödé ✓").arg(day.toString(Qt::ISODate)).arg(session);
}

// Every file below a folder with its bytes, for before-and-after comparisons.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files count too, so a stray dot file shows up as a difference. Folders themselves are
    // not recorded, and without the FollowSymlinks flag the iterator does not descend into linked
    // ones.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(path, file.readAll());
    }
    return files;
}

} // namespace

class TestPFEntryConverter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void encryptThenDecryptRoundTripsEveryEntry();
    void encryptWithoutKeyChangesNothing();
    void decryptWithoutKeyStopsAtOnce();
    void wrongKeyEntriesAreGatheredIntoOneSummary();
    void mergeMovesMissingFoldersAndAppendsSharedEntries();
    void mergeStopsAtANoteThatCannotBeRead_data();
    void mergeStopsAtANoteThatCannotBeRead();
    void linkedPackagesAndFoldersAreLeftAlone();

private:
    void storeKey(const QString& key);
    void makeJournal(int entries);
    QString root() const { return m_dir->path() + QStringLiteral("/Penloft"); }

    // Held by pointer so that init() can give each test a new folder and cleanup() can delete it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Filled side by side with m_packages by makeJournal(): the same index in both lists means the
    // same entry.
    QList<QDate> m_days;
    QStringList m_packages;
};

void TestPFEntryConverter::init()
{
    // Set before any key is stored, so a test's keys go to this backend and not to the one in use
    // outside the tests.
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    // Shorter than the 5 seconds that cleanup() restores, so that a keychain call that hangs does
    // not hold up the run.
    PlKeychain::setCallTimeout(std::chrono::milliseconds(200));
    m_dir = std::make_unique<QTemporaryDir>();
    // The test object outlives each test; without this the lists would still name packages in a
    // folder already deleted.
    m_days.clear();
    m_packages.clear();
}

void TestPFEntryConverter::cleanup()
{
    // Backend and timeout are static settings, so they have to be undone by hand. Qt Test calls
    // cleanup() after a failed test as well, which keeps one failure from spreading to the next
    // test.
    PlKeychain::setBackend(nullptr);
    PlKeychain::setCallTimeout(std::chrono::seconds(5));
    m_dir.reset();
}

void TestPFEntryConverter::storeKey(const QString& key)
{
    // Removing first lets a test call this twice to swap keys. The result is not checked, because
    // on the first call there is nothing to remove.
    TWKeychainUtil::sharedInstance()->deleteGenericPasswordOnService(TWKeychainNames::encryptionKeyService(),
                                                                     TWKeychainNames::passwordsAccount());
    QVERIFY(TWKeychainUtil::sharedInstance()->addGenericPassword(key, TWKeychainNames::encryptionKeyService(),
                                                                 TWKeychainNames::passwordsAccount()));
}

// Writes entries for consecutive days from 1 January 2025, each with a "Morning" and an "Evening"
// session. With 200 entries the last is 19 July, so the walk crosses seven month folders.
void TestPFEntryConverter::makeJournal(int entries)
{
    const QString journal = root() + QStringLiteral("/My First Journal");
    const QDate first(2025, 1, 1);
    for (int i = 0; i < entries; ++i) {
        const QDate day = first.addDays(i);
        auto entry = PFEntry::entryWithDate(day, journal, QStringLiteral("Morning"));
        QVERIFY(entry);
        entry->setMainEntryData(QVariant::fromValue(PlAttributedString(sessionText(day, 0))));
        entry->addSessionWithTitle(QStringLiteral("Evening"),
                                   QVariant::fromValue(PlAttributedString(sessionText(day, 1))));
        QVERIFY(entry->saveEntryData());
        // Recorded after the save has passed, so both lists name only packages that are on disk.
        m_days.append(day);
        m_packages.append(entry->packagePath());
    }
    // A template keeps its form: the walk never enters the templates folder.
    auto templ = PFEntry::entryWithDate(first, root() + QStringLiteral("/_entry_templates"),
                                        QStringLiteral("Template"));
    templ->setMainEntryData(QVariant::fromValue(PlAttributedString(QStringLiteral("template text"))));
    QVERIFY(templ->saveEntryData());
}

void TestPFEntryConverter::encryptThenDecryptRoundTripsEveryEntry()
{
    storeKey(kKey);
    makeJournal(200);
    // Taken after the template is written and before the conversion, to show later that its bytes
    // did not change.
    const QMap<QString, QByteArray> templatesBefore = snapshot(root() + QStringLiteral("/_entry_templates"));
    PlAlertResponder alerts;
    QList<double> progress;
    FakeProgress::Recorder reports;
    PFEntryConverter encrypter(root());
    // The observer gets the same values as the progress report; both are collected here and
    // compared below.
    encrypter.setProgressObserver([&progress](double value) { progress.append(value); });
    QVERIFY(encrypter.encryptAllEntries());
    QCOMPARE(alerts.count(), 0);
    QVERIFY(!progress.isEmpty());
    // The values count walked items, not percent, and come at every tenth item: 10, 20, 30 and so
    // on.
    for (int i = 0; i < progress.size(); ++i)
        QCOMPARE(progress.at(i), double((i + 1) * 10));
    // One determinate report over the walked items, shown once, fed the same values, closed.
    QCOMPARE(reports.reports.size(), size_t(1));
    const FakeProgress::Report& report = *reports.reports.front();
    QCOMPARE(report.task, QStringLiteral("Encrypting your existing entries..."));
    QVERIFY(!report.indeterminate);
    // The total may exceed the last value, because items after the last full ten are not reported:
    // 207 items would end at 200.
    QVERIFY(report.limit >= progress.last());
    QCOMPARE(report.setUps, 1);
    QCOMPARE(report.values, progress);
    QVERIFY(report.closed && !report.alive);

    // as_const keeps the loop from detaching the shared list.
    for (const QString& package : std::as_const(m_packages)) {
        auto entry = PFEntry::entryWithContentsOfFile(package);
        QVERIFY(entry);
        QVERIFY(entry->isEncrypted());
        // An encrypted session comes back as a map, where a readable one would be a
        // PlAttributedString. Both sessions are checked, since isEncrypted() is a single answer
        // for the whole entry.
        QCOMPARE(entry->dataForSessionAtIndex(0).typeId(), int(QMetaType::QVariantMap));
        QCOMPARE(entry->dataForSessionAtIndex(1).typeId(), int(QMetaType::QVariantMap));
    }
    QCOMPARE(snapshot(root() + QStringLiteral("/_entry_templates")), templatesBefore);
    const QStringList files = snapshot(root() + QStringLiteral("/My First Journal")).keys();
    // Encrypting must also remove the clear files. An .rtf left beside the .jrnl would keep the
    // text readable to anyone, while the entry itself would still report being encrypted.
    QVERIFY(std::none_of(files.cbegin(), files.cend(),
                         [](const QString& f) { return f.endsWith(QLatin1String(".rtf")); }));

    // A new converter works from the files and the keychain alone; it has nothing from the first
    // one to rely on.
    PFEntryConverter decrypter(root());
    QVERIFY(decrypter.decryptAllEntries());
    QCOMPARE(alerts.count(), 0);
    for (int i = 0; i < m_packages.size(); ++i) {
        const QDate day = m_days.at(i);
        auto entry = PFEntry::entryWithContentsOfFile(m_packages.at(i));
        QVERIFY(entry);
        QVERIFY(!entry->isEncrypted());
        QCOMPARE(entry->sessions().size(), 2);
        for (int session = 0; session < 2; ++session)
            QCOMPARE(entry->dataForSessionAtIndex(session).value<PlAttributedString>().text(),
                     sessionText(day, session));
    }
}

void TestPFEntryConverter::encryptWithoutKeyChangesNothing()
{
    storeKey(kKey);
    makeJournal(12);
    // The journal is written in the clear and only then does the key go, so the converter meets
    // entries to encrypt but nothing to encrypt them with.
    TWKeychainUtil::sharedInstance()->deleteGenericPasswordOnService(TWKeychainNames::encryptionKeyService(),
                                                                     TWKeychainNames::passwordsAccount());
    const QMap<QString, QByteArray> before = snapshot(root());
    PlAlertResponder alerts;
    // Answers with the first button in whichever code the alert uses: panels and plain alerts
    // number their buttons differently, so a fixed value would fit only one kind.
    alerts.queueCallback([](const PlAlertRecord& record) {
        return PlAlertResponder::Answer{
            record.usesPanelCodes ? PlAlert::DefaultReturn : PlAlert::FirstButtonReturn, false};
    });
    // A second answer is queued because more than one alert may come up before the converter gives
    // up.
    alerts.queueCallback([](const PlAlertRecord& record) {
        return PlAlertResponder::Answer{
            record.usesPanelCodes ? PlAlert::DefaultReturn : PlAlert::FirstButtonReturn, false};
    });
    bool terminated = false;
    PFEntryConverter converter(root());
    // Records a call to the terminate handler. Giving up on the encryption must not lead to one.
    converter.setTerminateHandler([&terminated] { terminated = true; });
    QVERIFY(!converter.encryptAllEntries());
    QCOMPARE(snapshot(root()), before);
    QVERIFY(!terminated);
    // Only the last alert is compared, so the check holds whether or not another one comes first.
    QCOMPARE(alerts.last().title, QStringLiteral("Entries Not Encrypted"));
}

void TestPFEntryConverter::decryptWithoutKeyStopsAtOnce()
{
    storeKey(kKey);
    makeJournal(12);
    // Has to run while the key is still stored; the test needs encrypted entries whose key then
    // disappears.
    QVERIFY(PFEntryConverter(root()).encryptAllEntries());
    TWKeychainUtil::sharedInstance()->deleteGenericPasswordOnService(TWKeychainNames::encryptionKeyService(),
                                                                     TWKeychainNames::passwordsAccount());
    // Taken after the encryption, so it holds the encrypted files that the failed decryption must
    // leave alone.
    const QMap<QString, QByteArray> before = snapshot(root());
    PlAlertResponder alerts;
    for (int i = 0; i < 2; ++i)
        alerts.queueCallback([](const PlAlertRecord& record) {
            return PlAlertResponder::Answer{
                record.usesPanelCodes ? PlAlert::DefaultReturn : PlAlert::FirstButtonReturn, false};
        });
    QVERIFY(!PFEntryConverter(root()).decryptAllEntries());
    QCOMPARE(snapshot(root()), before);
    // Twelve encrypted entries but no more than two alerts: the run stops at the missing key
    // instead of complaining once per entry.
    QVERIFY(alerts.count() <= 2); // the keychain's own word on the missing key, and ours
    QCOMPARE(alerts.last().title, QStringLiteral("Entries Not Decrypted"));
}

void TestPFEntryConverter::wrongKeyEntriesAreGatheredIntoOneSummary()
{
    storeKey(kKey);
    makeJournal(15);
    QVERIFY(PFEntryConverter(root()).encryptAllEntries());
    // Replaces the key under which the entries were encrypted. Unlike in the test above a key is
    // found, so the failure shows only when each entry is tried.
    storeKey(kOtherKey);
    const QMap<QString, QByteArray> before = snapshot(root());
    PlAlertResponder alerts;
    // Answers are used in the order queued: the first goes to the summary, the second to the
    // notice that the list was saved.
    alerts.queueButton(QStringLiteral("Save Full List to Text File"));
    alerts.queueButton(QStringLiteral("OK"));
    // Succeeds although no entry could be decrypted: such entries are reported and skipped, and do
    // not fail the run as a missing key does.
    QVERIFY(PFEntryConverter(root()).decryptAllEntries());
    QCOMPARE(snapshot(root()), before); // nothing undecryptable is rewritten
    QCOMPARE(alerts.count(), 2);
    const PlAlertRecord summary = alerts.alerts().at(0);
    QCOMPARE(summary.title, QStringLiteral("Failed to decrypt some entries"));
    // The count is of entries, not sessions: 15 entries with two sessions each give 15 and not 30.
    QVERIFY(summary.message.contains(QStringLiteral("Failed to decrypt 15 entry files (partial list):")));
    // The alert names at most twelve packages to stay readable, while the saved file below lists
    // all 15.
    QCOMPARE(summary.message.count(QStringLiteral(".pfentry")), 12);
    QCOMPARE(alerts.alerts().at(1).title, QStringLiteral("List Saved"));

    // The desktop folder did not exist: it was made for the list.
    QFile list(desktopFolderPath() + QStringLiteral("/penloft_undecryptable_entries.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // If the file opens with a byte order mark, the decoder takes the order from it and drops it,
    // so the text can be compared from its first letter.
    QStringDecoder decoder(QStringConverter::Utf16);
    const QString text = decoder.decode(list.readAll());
    QVERIFY(text.startsWith(QStringLiteral("Penloft failed to decrypt the following entries.")));
    QCOMPARE(text.count(QStringLiteral(".pfentry")), 15);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestPFEntryConverter::mergeMovesMissingFoldersAndAppendsSharedEntries()
{
    const QString source = root() + QStringLiteral("/Trip");
    const QString target = root() + QStringLiteral("/My First Journal");
    const QDate shared(2025, 3, 4);
    const QDate onlyInSource(2009, 5, 1);
    const auto text = [](const QString& t) { return QVariant::fromValue(PlAttributedString(t)); };
    const auto gallery = [](const QString& name) {
        return QVariantMap{{QStringLiteral("filename"), name}, {QStringLiteral("timeAdded"), 1.0}};
    };

    // The target's side of the shared day; its session, note and picture must come first in the
    // merged entry.
    auto kept = PFEntry::entryWithDate(shared, target, QStringLiteral("Morning"));
    kept->setMainEntryData(text(QStringLiteral("target text")));
    // The trailing space matters: the notes are joined with nothing put between them, so this is
    // the space seen in the final text.
    kept->setNoteData(PlRichTextCodec::storedData(PlAttributedString(QStringLiteral("target note. "))));
    kept->setGalleryInfo({gallery(QStringLiteral("t.jpg"))});
    QVERIFY(kept->saveEntryData());
    auto incoming = PFEntry::entryWithDate(shared, source, QStringLiteral("Evening"));
    incoming->setMainEntryData(text(QStringLiteral("source text")));
    incoming->addSessionWithTitle(QStringLiteral("Night"), text(QStringLiteral("second source text")));
    incoming->setNoteData(PlRichTextCodec::storedData(PlAttributedString(QStringLiteral("source note."))));
    incoming->setGalleryInfo({gallery(QStringLiteral("s.jpg"))});
    QVERIFY(incoming->saveEntryData());
    // Read before the merge, which removes the source package. The sessions must keep these IDs in
    // their new place.
    const QStringList sourceIDs{incoming->idOfSessionAtIndex(0), incoming->idOfSessionAtIndex(1)};
    const QString incomingPackage = incoming->packagePath();
    auto old = PFEntry::entryWithDate(onlyInSource, source, QStringLiteral("Old"));
    old->setMainEntryData(text(QStringLiteral("2009 text")));
    QVERIFY(old->saveEntryData());
    // Keeps the leading slash, giving "/2009/May/01 Friday.pfentry", so that it can be appended to
    // the target path as it is.
    const QString oldRelative = old->packagePath().mid(source.size());

    PlAlertResponder alerts;
    PFEntryConverter converter(root());
    QVERIFY(converter.mergeJournalAtPath(source, target));
    QCOMPARE(alerts.count(), 0);

    // The target had nothing for 2009, so the folder was moved; a copy left behind would put the
    // same entry in two journals.
    QVERIFY(!QFileInfo::exists(source + QStringLiteral("/2009")));
    auto moved = PFEntry::entryWithContentsOfFile(target + oldRelative);
    QVERIFY(moved);
    QCOMPARE(moved->dataForSessionAtIndex(0).value<PlAttributedString>().text(), QStringLiteral("2009 text"));

    // The shared day's source package goes once its contents are in the target; if it stayed,
    // merging again would append the same sessions twice.
    QVERIFY(!QFileInfo::exists(incomingPackage));
    auto merged = PFEntry::entryWithContentsOfFile(kept->packagePath());
    QVERIFY(merged);
    // One session from the target and two from the source, the target's first and the source's in
    // their own order.
    QCOMPARE(merged->sessions().size(), 3);
    QCOMPARE(merged->titleOfSessionAtIndex(0), QStringLiteral("Morning"));
    QCOMPARE(merged->titleOfSessionAtIndex(1), QStringLiteral("Evening"));
    QCOMPARE(merged->titleOfSessionAtIndex(2), QStringLiteral("Night"));
    QCOMPARE(merged->dataForSessionAtIndex(2).value<PlAttributedString>().text(),
             QStringLiteral("second source text"));
    QCOMPARE((QStringList{merged->idOfSessionAtIndex(1), merged->idOfSessionAtIndex(2)}), sourceIDs);
    QCOMPARE(merged->galleryInfo().size(), 2);
    QCOMPARE(merged->galleryInfo().at(1).toMap().value(QStringLiteral("filename")).toString(),
             QStringLiteral("s.jpg"));
    merged->loadNoteData();
    const auto note = PlRichTextCodec::textFromStoredData(merged->noteData());
    QVERIFY(note.has_value());
    // The target's note followed directly by the source's.
    QCOMPARE(note->text(), QStringLiteral("target note. source note."));
}

void TestPFEntryConverter::mergeStopsAtANoteThatCannotBeRead_data()
{
    // Tells which of the two packages gets the unreadable note; the outcome must be the same for
    // both.
    QTest::addColumn<bool>("sourceNoteDamaged");
    QTest::newRow("source note") << true;
    QTest::newRow("target note") << false;
}

void TestPFEntryConverter::mergeStopsAtANoteThatCannotBeRead()
{
    // Joining would lose the note that cannot be read: that entry is not merged, both packages
    // stay as they are, and the merge stops there and fails; entries merged before it stay merged.
    QFETCH(bool, sourceNoteDamaged);
    const QString source = root() + QStringLiteral("/Trip");
    const QString target = root() + QStringLiteral("/My First Journal");
    // The length is given because the bytes are not plain text: two control bytes, twelve
    // characters and one final byte make 15.
    const QByteArray damaged("\x01\x02 not a note \xFF", 15);
    // Checks the premise: if these bytes could be read as a note, the merge would have no reason
    // to stop.
    QVERIFY(!PlRichTextCodec::textFromStoredData(damaged));
    const auto note = [](const QString& t) { return PlRichTextCodec::storedData(PlAttributedString(t)); };
    // Returns an empty path on failure because QVERIFY cannot be used in a lambda that returns a
    // value; the loop below checks the paths.
    const auto save = [&](const QString& journal, const QDate& day, const QString& title,
                          const QByteArray& noteData) {
        auto entry = PFEntry::entryWithDate(day, journal, title);
        entry->setMainEntryData(QVariant::fromValue(PlAttributedString(title + QStringLiteral(" text"))));
        entry->setNoteData(noteData);
        return entry->saveEntryData() ? entry->packagePath() : QString();
    };
    // Three days in a row show where the merge stops: the first is merged, the second fails, the
    // third is not reached. This relies on days being merged in date order.
    const QDate before(2025, 3, 4);
    const QDate stopping(2025, 3, 5);
    const QDate after(2025, 3, 6);
    const QString mergedTarget = save(target, before, QStringLiteral("Kept"), note(QStringLiteral("kept. ")));
    const QString mergedSource =
        save(source, before, QStringLiteral("Incoming"), note(QStringLiteral("incoming.")));
    const QString stopTarget = save(target, stopping, QStringLiteral("Kept"), note(QStringLiteral("kept.")));
    const QString stopSource =
        save(source, stopping, QStringLiteral("Incoming"), note(QStringLiteral("incoming.")));
    // A null note leaves this day without one, so nothing about the entry itself could stop its
    // merge.
    const QString laterTarget = save(target, after, QStringLiteral("Kept"), QByteArray());
    const QString laterSource = save(source, after, QStringLiteral("Incoming"), QByteArray());
    for (const QString& package :
         {mergedTarget, mergedSource, stopTarget, stopSource, laterTarget, laterSource})
        QVERIFY(!package.isEmpty());
    const QString damagedPackage = sourceNoteDamaged ? stopSource : stopTarget;
    // Overwrites the note after all packages are saved, since the entry was given a valid one.
    QVERIFY(PFEntryTest::writeBytes(QDir(damagedPackage).filePath(PFEntry::noteFileName), damaged));
    // Taken after the damage, so the unreadable bytes themselves must survive.
    const QMap<QString, QByteArray> stopTargetBefore = snapshot(stopTarget);
    const QMap<QString, QByteArray> stopSourceBefore = snapshot(stopSource);
    const QMap<QString, QByteArray> laterSourceBefore = snapshot(laterSource);

    PlAlertResponder alerts;
    PlLog::Capture log;
    PFEntryConverter converter(root());
    QVERIFY(!converter.mergeJournalAtPath(source, target));
    QCOMPARE(alerts.count(), 0);
    // The log names the package whose note is at fault, source or target, and not just the day;
    // with no alert raised, this is what tells them apart.
    QVERIFY(log.contains(damagedPackage));

    // Merged before the failure.
    QVERIFY(!QFileInfo::exists(mergedSource));
    auto merged = PFEntry::entryWithContentsOfFile(mergedTarget);
    QVERIFY(merged);
    // One session from each side: stopping at the second day does not undo the first.
    QCOMPARE(merged->sessions().size(), 2);
    merged->loadNoteData();
    QCOMPARE(PlRichTextCodec::textFromStoredData(merged->noteData())->text(),
             QStringLiteral("kept. incoming."));
    // The entry with the damaged note, and everything after it, untouched.
    QCOMPARE(snapshot(stopTarget), stopTargetBefore);
    QCOMPARE(snapshot(stopSource), stopSourceBefore);
    QCOMPARE(snapshot(laterSource), laterSourceBefore);
}

void TestPFEntryConverter::linkedPackagesAndFoldersAreLeftAlone()
{
    // Packages and a year of a journal elsewhere, linked into this one and into a journal to merge.
    storeKey(kKey);
    makeJournal(3);
    const QString outside = m_dir->path() + QStringLiteral("/Elsewhere");
    const QString journal = root() + QStringLiteral("/My First Journal");
    const QString trip = root() + QStringLiteral("/Trip");
    const auto text = [](const QString& t) { return QVariant::fromValue(PlAttributedString(t)); };
    QStringList outsidePackages;
    // The days are chosen by what the journal has, which is 1 to 3 January 2025: 2 January is in
    // both, 5 January is not in the journal, and June 2024 is in a year it lacks.
    for (const QDate& day : {QDate(2025, 1, 2), QDate(2025, 1, 5), QDate(2024, 6, 1)}) {
        auto entry = PFEntry::entryWithDate(day, outside, QStringLiteral("Elsewhere"));
        entry->setMainEntryData(text(QStringLiteral("not this journal's text")));
        QVERIFY(entry->saveEntryData());
        outsidePackages.append(entry->packagePath());
    }
    // The link sits exactly where an entry of that day would lie; 5 January 2025 was a Sunday.
    // These names need English month and weekday names in the default locale.
    QVERIFY(QFile::link(outsidePackages.at(1), journal + QStringLiteral("/2025/January/05 Sunday.pfentry")));
    // Here a whole year folder is the link, so packages that are real folders are reached through
    // a linked parent.
    QVERIFY(QFile::link(outside + QStringLiteral("/2024"), journal + QStringLiteral("/2024")));
    // The journal to merge holds a link to a package whose day the target has too.
    QVERIFY(QDir().mkpath(trip + QStringLiteral("/2025/January")));
    QVERIFY(QFile::link(outsidePackages.at(0), trip + QStringLiteral("/2025/January/02 Thursday.pfentry")));
    // Taken through the real paths, so a change made by way of a link shows up here.
    const QMap<QString, QByteArray> before = snapshot(outside);

    PlAlertResponder alerts;
    FakeProgress::Recorder reports;
    PFEntryConverter converter(root());
    QVERIFY(converter.encryptAllEntries());
    // Compared after each step: encrypting through a link and then decrypting again could
    // otherwise cancel out and go unnoticed.
    QCOMPARE(snapshot(outside), before);
    QVERIFY(converter.decryptAllEntries());
    QCOMPARE(snapshot(outside), before);
    // A linked package in the source is passed over and does not make the merge fail.
    QVERIFY(converter.mergeJournalAtPath(trip, journal));
    QCOMPARE(snapshot(outside), before);
    // The target's own entry of that day got nothing from the linked package, which stays.
    auto own = PFEntry::entryWithContentsOfFile(m_packages.at(1));
    QVERIFY(own);
    // The two sessions that makeJournal() wrote; a third would have come through the link.
    QCOMPARE(own->sessions().size(), 2);
    QVERIFY(QFileInfo(trip + QStringLiteral("/2025/January/02 Thursday.pfentry")).isSymLink());

    // An entry whose place in the target lies behind its linked year is not merged there.
    auto june = PFEntry::entryWithDate(QDate(2024, 6, 1), trip, QStringLiteral("June"));
    june->setMainEntryData(text(QStringLiteral("June text")));
    // This is a real package, unlike the link above, so the merge has something it must place in
    // the target.
    QVERIFY(june->saveEntryData());
    // The target's "2024" leads into the other journal, where 1 June has an entry too. Merging
    // there would change that journal, so the call fails and the June package stays in the source.
    QVERIFY(!converter.mergeJournalAtPath(trip, journal));
    QCOMPARE(snapshot(outside), before);
    QVERIFY(QFileInfo(june->packagePath()).isDir());
    QCOMPARE(alerts.count(), 0);
}

PENLOFT_TEST_MAIN(TestPFEntryConverter)
#include "tst_pfentryconverter.moc"
