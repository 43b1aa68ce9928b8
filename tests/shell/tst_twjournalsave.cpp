// The save road of the entry editor: the question before a selection change, saving, its
// failures, the autosave timer, and the keychain's part when entries are encrypted.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlLog.h"
#include "TWAppDefaultsKeys.h"
#include "TWProgressDisplay.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

using namespace EditorTest;

namespace {

// Title of the alert that ends a save which went on to synchronise. In checkAndSaveIfNeeded its
// presence among the expected titles also decides whether a Cancel answer is queued.
const QString kNoSyncTarget = QStringLiteral("No Sync Target");

// An encrypted-session dictionary of a text under a key.
QVariantMap encrypted(const QString& characters, const QString& key)
{
    // The key goes to this object alone, so a test can produce data that the fixture's keychain
    // key does not open. If the encryption yields nothing the result is an empty map, so a caller
    // that depends on real cipher data has to check what was written.
    TWCryptoUtil crypto;
    crypto.setFlibble(key);
    return crypto.encryptedDataFromText(PlAttributedString(characters)).value_or(QVariantMap());
}

// Autosave every second (the timer not started yet) and an entry shown with " after" typed
// behind its stored "before".
std::shared_ptr<PFEntry> showEditedEntryWithOneSecondAutosave(Fixture& f)
{
    // The seconds flag changes the unit of the interval, so the 1 below means 1000 ms and not a
    // minute. All three defaults must be set before the caller starts the timer, because a running
    // timer keeps the period it was started with.
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(true, TWAppDefaultsKeys::autosaveIntervalSeconds);
    defaults().setInteger(1, TWDefaultsKeys::autosaveEntriesInterval);
    const auto entry = f.makeEntry(QDate(2014, 5, 1), {"before"});
    f.select(entry);
    // From here the screen holds "before after" while the file still holds "before". The callers
    // tell a held-back save from a finished one by that difference.
    f.type(0, QStringLiteral(" after"));
    return entry;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests share no state through members: each builds its own Fixture,
// sets the defaults, shows an entry, types into it, and then compares the stored files with what
// is shown and marked. Alert answers are queued before the call that raises the alerts, since
// those run modally.
class TestTWJournalSave : public QObject
{
    Q_OBJECT

private slots:
    void checkAndSaveIfNeeded_data();
    void checkAndSaveIfNeeded();
    void constantModeSwitchedOnWhileEditedSavesInsteadOfDropping();
    void failedSaveKeepsTheEntryShownAndAsksNextTime_data();
    void failedSaveKeepsTheEntryShownAndAsksNextTime();
    void failedSaveWithoutASelectionOnlyLogs();
    void undoInOneTabKeepsTheMarkWhileAnotherIsEdited();
    void autosavePeriod_data();
    void autosavePeriod();
    void timerSynchronisesOnlyAboveFiveSeconds_data();
    void timerSynchronisesOnlyAboveFiveSeconds();
    void secondStartKeepsTheFirstTimer();
    void firingDuringAnOpenAlertSavesAfterItCloses();
    void autosaveFiringWaitsForTheEndOfAModalRun_data();
    void autosaveFiringWaitsForTheEndOfAModalRun();
    void damagedAndUndecryptableSessionsSurviveSavesByteIdentical();
    void lockedKeychainChangesNoFileAndLeavesNoPlainOne();
    void missingKeyIsToldOncePerDisplay();
};

// An empty answer means no question is expected, so no button is queued for it. The last column
// tells whether the call under test itself changes a file, not whether the text is on disk.
void TestTWJournalSave::checkAndSaveIfNeeded_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("autosave");
    QTest::addColumn<bool>("constant");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expectedAlerts");
    QTest::addColumn<bool>("written");

    const QStringList none;
    // Synchronising is switched on here on purpose: with nothing edited, neither the question nor
    // the sync alert may appear.
    QTest::newRow("nothing edited") << false << false << false << true << QString() << none << false;
    QTest::newRow("asks, Save") << true << false << false << false << QStringLiteral("Save")
                                << QStringList{kQuestion} << true;
    // Two alerts in this order: the question is answered with Save, the entry is written, and the
    // sync that follows finds no target.
    QTest::newRow("asks, Save and sync") << true << false << false << true << QStringLiteral("Save")
                                         << QStringList{kQuestion, kNoSyncTarget} << true;
    QTest::newRow("asks, Don't Save")
        << true << false << false << true << QStringLiteral("Don't Save") << QStringList{kQuestion} << false;
    QTest::newRow("autosave saves without asking")
        << true << true << false << false << QString() << none << true;
    // No timer is started in this test, so the limit of five seconds checked in
    // timerSynchronisesOnlyAboveFiveSeconds does not hold the sync back.
    QTest::newRow("autosave without a timer syncs")
        << true << true << false << true << QString() << QStringList{kNoSyncTarget} << true;
    // Nothing is left to write: the typing and its undo were both stored before the snapshot is
    // taken. Yet the undo leaves the mark set, and the call has to clear it without an alert.
    QTest::newRow("constant, marked by an undo")
        << true << true << true << false << QString() << none << false;
}

// Runs one row through the check made before an entry is left. A row passes when the alerts match
// in number and order, the files changed or stayed as stated, and the entry ends unmarked.
void TestTWJournalSave::checkAndSaveIfNeeded()
{
    QFETCH(bool, edit);
    QFETCH(bool, autosave);
    QFETCH(bool, constant);
    QFETCH(bool, sync);
    QFETCH(QString, answer);
    QFETCH(QStringList, expectedAlerts);
    QFETCH(bool, written);

    Fixture f;
    defaults().setBool(autosave, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(constant, TWDefaultsKeys::autosaveEntriesConstant);
    defaults().setBool(sync, TWAppDefaultsKeys::syncWhenSaving);
    const auto entry = f.makeEntry(QDate(2013, 4, 2), {"Dear diary"});
    f.select(entry);
    // Selecting an entry must not mark it, otherwise the mark checked after typing would prove
    // nothing.
    QVERIFY(!f.marked());
    if (edit) {
        f.type(0, QStringLiteral(" today"));
        if (constant) {
            // Every change was saved at once; an undo (saved at once too) leaves the mark.
            QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("Dear diary today"));
            f.view(0)->undo();
        }
        QVERIFY(f.marked());
    }
    // Taken after the edit, so that saves made by constant mode during typing do not count as
    // written by the call below.
    const auto before = snapshot(f.root());

    // The answers are queued in the order the alerts come: first the one to the question, then
    // Cancel for the sync alert.
    PlAlertResponder alerts;
    if (!answer.isEmpty())
        alerts.queueButton(answer);
    if (expectedAlerts.contains(kNoSyncTarget))
        alerts.queueButton(QStringLiteral("Cancel"));
    // The result tells whether the entry may be left, not whether it was saved, so "Don't Save"
    // gives true as well.
    QVERIFY(f.twJournal()->checkAndSaveIfNeeded());
    QCOMPARE(alertTitles(alerts), expectedAlerts);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    // Compares the whole root and not just this entry, so a row with written false also fails if a
    // file appears elsewhere.
    QCOMPARE(snapshot(f.root()) != before, written);
    if (written)
        QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("Dear diary today"));
    // Saved, or answered "Don't Save": the entry may be left and nothing is marked.
    QVERIFY(!f.marked());
    QVERIFY(!f.manager()->isAnySessionEdited());
}

// The text is typed while both autosave defaults are off, so it exists only in the editor. The
// check must not assume from the constant setting that each change has already been stored.
void TestTWJournalSave::constantModeSwitchedOnWhileEditedSavesInsteadOfDropping()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2013, 5, 2), {"draft"});
    f.select(entry);
    f.type(0, QStringLiteral(" kept"));
    QVERIFY(f.marked());
    // The preferences switch constant autosave on before anything was saved.
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(true, TWDefaultsKeys::autosaveEntriesConstant);
    PlAlertResponder alerts;
    QVERIFY(f.twJournal()->checkAndSaveIfNeeded());
    // The switch also means that no question is asked: the pending words are saved silently.
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("draft kept"));
    QVERIFY(!f.marked());
}

void TestTWJournalSave::failedSaveKeepsTheEntryShownAndAsksNextTime_data()
{
    QTest::addColumn<bool>("autosave");
    QTest::addColumn<bool>("constant");
    QTest::newRow("asking") << false << false;
    QTest::newRow("autosave") << true << false;
    QTest::newRow("constant autosave") << true << true;
}

// Follows one unsaved edit through three attempts to leave: a failed save, a failed save after the
// question, and "Don't Save". The rows differ in how the first attempt gets to its failure, and
// from the second attempt on they behave alike.
void TestTWJournalSave::failedSaveKeepsTheEntryShownAndAsksNextTime()
{
    QFETCH(bool, autosave);
    QFETCH(bool, constant);
    Fixture f;
    defaults().setBool(autosave, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(constant, TWDefaultsKeys::autosaveEntriesConstant);
    const auto first = f.makeEntry(QDate(2014, 1, 1), {"kept"});
    const auto second = f.makeEntry(QDate(2014, 1, 2), {"other"});
    f.select(first);
    // Blocked after the entry was created and shown, since both need the file. The snapshot comes
    // after the blocking, so it can be compared again at the end.
    blockSessionFile(first->packagePath());
    const auto before = snapshot(first->packagePath());

    PlAlertResponder alerts;
    PlLog::Capture log;
    // Constant mode tries to save during the keystroke itself, so its failure alert needs an
    // answer before anything is typed.
    if (constant)
        alerts.queueButton(QStringLiteral("OK")); // the failed save of the keystroke
    f.type(0, QStringLiteral("!"));
    QVERIFY(f.marked());

    // The first attempt to leave: the save fails, the entry stays with its text and mark. (After
    // the keystroke's failed save in constant mode, this attempt already asks.)
    if (!autosave || constant)
        alerts.queueButton(QStringLiteral("Save"));
    // Answers the failure alert. Up to here "asking" has queued Save and OK, "autosave" just OK,
    // and "constant autosave" OK, Save and OK.
    alerts.queueButton(QStringLiteral("OK"));
    // Selecting another entry is what triggers the save. As it fails, the selection must fall back
    // to the first entry.
    f.select(second);
    QCOMPARE(f.manager()->currentEntry()->packagePath(), first->packagePath());
    QCOMPARE(f.shownText(0), QStringLiteral("kept!"));
    QVERIFY(f.marked());
    // The rows raise different alerts before this one, so the list is searched and not compared as
    // a whole.
    QVERIFY(alertTitles(alerts).contains(kCouldNotSave));
    QVERIFY(log.contains(
        QStringLiteral("Failed to save entry -saveEntryPrompted:1 synchronizeTarget:0 entry path: %1 "
                       "library manager selected entries = 1")
            .arg(first->packagePath())));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    // An answer left over would mean that an expected alert never came, which the check for
    // unexpected alerts cannot show.
    QCOMPARE(alerts.pendingAnswers(), 0);

    // The next attempt asks, autosave or not, so "Don't Save" is a way out.
    alerts.clear();
    // The same two answers fit all rows now: after a failure the question comes back even where
    // autosave would normally save silently.
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("OK"));
    f.select(second);
    QCOMPARE(alertTitles(alerts), (QStringList{kQuestion, kCouldNotSave}));
    QCOMPARE(f.shownText(0), QStringLiteral("kept!"));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());

    alerts.clear();
    alerts.queueButton(QStringLiteral("Don't Save"));
    f.select(second);
    QCOMPARE(alertTitles(alerts), QStringList{kQuestion});
    QCOMPARE(f.shownText(0), QStringLiteral("other"));
    QVERIFY(!f.marked());
    // The discarded "kept!" must have left no trace, not even a partly written file from the
    // failed attempts.
    QCOMPARE(snapshot(first->packagePath()), before);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// With no selected entry in the library, a failed save is reported by its return value and the
// log, without an alert.
void TestTWJournalSave::failedSaveWithoutASelectionOnlyLogs()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2014, 2, 1), {"text"});
    f.twJournal()->displayEntry(entry, 0, true); // shown without a library selection
    blockSessionFile(entry->packagePath());
    f.type(0, QStringLiteral("x"));
    PlAlertResponder alerts;
    PlLog::Capture log;
    // The two arguments return in the log line as saveEntryPrompted:0 and synchronizeTarget:1.
    // Although a sync was asked for, no sync alert may follow a save that failed.
    QVERIFY(!f.twJournal()->saveEntryPrompted(false, true));
    QCOMPARE(alerts.count(), 0);
    QVERIFY(log.contains(
        QStringLiteral("Failed to save entry -saveEntryPrompted:0 synchronizeTarget:1 entry path: %1 "
                       "library manager selected entries = 0")
            .arg(entry->packagePath())));
    QVERIFY(f.marked());
}

// Each tab has its own edited state and undo history, while the mark covers the entry as a whole.
// It may go only when the last edited tab is back at its stored text.
void TestTWJournalSave::undoInOneTabKeepsTheMarkWhileAnotherIsEdited()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2014, 3, 1), {"morning", "evening"});
    f.select(entry);
    f.type(0, QStringLiteral(" sun"));
    f.type(1, QStringLiteral(" rain"));
    f.view(1)->undo();
    QCOMPARE(f.shownText(1), QStringLiteral("evening"));
    QVERIFY(!f.manager()->sessionDelegates().at(1)->isDocumentEdited());
    QVERIFY(f.marked()); // tab 0 still holds unsaved words
    f.view(0)->undo();
    QVERIFY(!f.marked());
}

// The unit is minutes unless the seconds flag is set: 2 gives 2 × 60 × 1000 = 120000 ms, or 2 ×
// 1000 = 2000 ms with the flag.
void TestTWJournalSave::autosavePeriod_data()
{
    QTest::addColumn<QVariant>("interval");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("2 minutes") << QVariant(2) << false << 120000;
    QTest::newRow("2 seconds") << QVariant(2) << true << 2000;
    QTest::newRow("absent: the first run's 5 minutes") << QVariant() << false << 300000;
    // The fallback ignores the unit: even with the seconds flag set, zero gives 300000 ms, that is
    // 5 minutes and not 5 seconds.
    QTest::newRow("zero: 5 minutes") << QVariant(0) << true << 300000;
    QTest::newRow("negative: 5 minutes") << QVariant(-3) << false << 300000;
    // 0.25 s would be 250 ms and is raised to 1000 ms. The value must therefore be read as a
    // fraction, since cut to an integer it would be 0 and take the fallback instead.
    QTest::newRow("never under a second") << QVariant(0.25) << true << 1000;
}

void TestTWJournalSave::autosavePeriod()
{
    QFETCH(QVariant, interval);
    QFETCH(bool, seconds);
    QFETCH(int, milliseconds);
    Fixture f;
    // Stored as an object because the rows mix integers, a fraction and an invalid QVariant, which
    // stands for a missing setting.
    defaults().setObject(interval, TWDefaultsKeys::autosaveEntriesInterval);
    defaults().setBool(seconds, TWAppDefaultsKeys::autosaveIntervalSeconds);
    f.twJournal()->startAutosaveTimer();
    QVERIFY(f.twJournal()->autosaveTimer());
    QCOMPARE(f.twJournal()->autosaveTimer()->interval(), milliseconds);
    QVERIFY(!f.twJournal()->autosaveTimer()->isSingleShot());
}

// The two rows sit on either side of the limit: exactly 5 seconds does not synchronise yet, 6
// seconds does.
void TestTWJournalSave::timerSynchronisesOnlyAboveFiveSeconds_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("syncs");
    QTest::newRow("5 s") << 5 << false;
    QTest::newRow("6 s") << 6 << true;
}

void TestTWJournalSave::timerSynchronisesOnlyAboveFiveSeconds()
{
    QFETCH(int, seconds);
    QFETCH(bool, syncs);
    Fixture f;
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(true, TWAppDefaultsKeys::autosaveIntervalSeconds);
    defaults().setInteger(seconds, TWDefaultsKeys::autosaveEntriesInterval);
    // Synchronising is on in both rows, so the interval alone decides whether the sync alert
    // appears.
    defaults().setBool(true, TWAppDefaultsKeys::syncWhenSaving);
    const auto entry = f.makeEntry(QDate(2014, 4, 1), {"a"});
    f.select(entry);
    f.twJournal()->startAutosaveTimer();
    f.type(0, QStringLiteral("b"));

    PlAlertResponder alerts;
    if (syncs)
        alerts.queueButton(QStringLiteral("Cancel"));
    // The firing is called directly with the running timer, so the test need not wait out 5 or 6
    // seconds. The entry is saved in both rows, only the sync differs.
    QVERIFY(f.twJournal()->autosaveFire(f.twJournal()->autosaveTimer()));
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("ab"));
    QCOMPARE(alertTitles(alerts), syncs ? QStringList{kNoSyncTarget} : QStringList());
}

// The seconds flag is not set here, so the intervals count as minutes: 2 gives 120000 ms and 10
// gives 600000 ms.
void TestTWJournalSave::secondStartKeepsTheFirstTimer()
{
    Fixture f;
    defaults().setInteger(2, TWDefaultsKeys::autosaveEntriesInterval);
    f.twJournal()->startAutosaveTimer();
    QTimer* first = f.twJournal()->autosaveTimer();
    defaults().setInteger(10, TWDefaultsKeys::autosaveEntriesInterval);
    f.twJournal()->startAutosaveTimer();
    // The same timer object with its old period shows that the second start neither replaced nor
    // retimed it.
    QCOMPARE(f.twJournal()->autosaveTimer(), first);
    QCOMPARE(first->interval(), 120000);
    // A preferences change takes effect by cancelling and starting again.
    f.twJournal()->cancelAutosaving();
    QVERIFY(!f.twJournal()->autosaveTimer());
    f.twJournal()->startAutosaveTimer();
    QCOMPARE(f.twJournal()->autosaveTimer()->interval(), 600000);
}

// The alert is shown as a real widget, because the autosave timer has to come due inside its modal
// event loop.
void TestTWJournalSave::firingDuringAnOpenAlertSavesAfterItCloses()
{
    Fixture f;
    const auto entry = showEditedEntryWithOneSecondAutosave(f);
    f.twJournal()->startAutosaveTimer();

    PlAlertResponder shown(PlAlertResponder::Mode::ShowWidgets);
    QString storedWhileOpen;
    bool closed = false;
    // After 2.5 s the one-second timer has come due while the alert was open. The stored text is
    // read before the click, so it shows the state during the alert. The references stay valid,
    // since runModal() returns while the locals are still alive.
    QTimer::singleShot(2500, [&] {
        storedWhileOpen = f.storedText(entry->packagePath(), 0);
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            if (auto* button = dialog->findChild<QPushButton*>(QStringLiteral("PlAlertButton0"))) {
                button->click();
                closed = true;
            }
        }
    });
    PlAlert(QStringLiteral("Something happened"), QString(), {QStringLiteral("OK")}).runModal();
    // Proves that the lambda found the button and ended the alert by its click.
    QVERIFY(closed);
    QCOMPARE(storedWhileOpen, QStringLiteral("before"));
    // The save may come some time after the alert has closed, so the event loop is kept running
    // for up to 3 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(f.storedText(entry->packagePath(), 0), QStringLiteral("before after"), 3000);
}

void TestTWJournalSave::autosaveFiringWaitsForTheEndOfAModalRun_data()
{
    QTest::addColumn<QString>("run");
    QTest::newRow("a library-wide job's progress window") << QStringLiteral("batch");
    QTest::newRow("an open popup menu") << QStringLiteral("popup");
    QTest::newRow("a mouse button held down") << QStringLiteral("button");
}

// Each row brings the application into another state that counts as a modal run, lets the autosave
// timer fire in it, and ends it. The edit must stay unsaved and marked until then and be stored
// soon afterwards.
void TestTWJournalSave::autosaveFiringWaitsForTheEndOfAModalRun()
{
    QFETCH(QString, run);
    Fixture f;
    const auto entry = showEditedEntryWithOneSecondAutosave(f);

    // Filled for the batch row alone, and tested again below to choose how the run is ended.
    std::unique_ptr<TWProgressDisplay> progress;
    QMenu menu;
    menu.addAction(QStringLiteral("Nothing"));
    QWidget pressed;
    if (run == QLatin1String("batch")) {
        progress = std::make_unique<TWProgressDisplay>(
            10, QStringLiteral("Encrypting your existing entries..."), false);
        progress->setUpWindow();
    } else if (run == QLatin1String("popup")) {
        menu.popup(f.window()->geometry().center());
        QTRY_VERIFY(QApplication::activePopupWidget());
    } else {
        pressed.resize(100, 100);
        pressed.show();
        // The press goes to the native window, so the widget must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&pressed));
        // Sent through the QWindow so that the application's own button state changes, which the
        // next line confirms. The button stays down until the release at the end.
        QTest::mousePress(pressed.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(QGuiApplication::mouseButtons(), Qt::MouseButtons(Qt::LeftButton));
    }
    // Checked before the timer starts: without an active run the first tick would save at once and
    // the waiting below would test nothing.
    QVERIFY(f.twJournal()->isModalRunActive());

    f.twJournal()->startAutosaveTimer();
    QVERIFY(f.twJournal()->autosaveTimer());
    // Counting real ticks proves that the timer did fire and was held back. Unchanged text alone
    // could also mean that it never ran.
    QSignalSpy ticks(f.twJournal()->autosaveTimer(), &QTimer::timeout);
    // Two periods pass without a save while the run lasts.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 20000);
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("before"));
    QVERIFY(f.marked());

    if (progress)
        progress->finishAndClose();
    else if (run == QLatin1String("popup"))
        menu.close();
    else
        QTest::mouseRelease(pressed.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    // The timer goes on running, so with a period of one second a save is due well within the 3
    // seconds allowed.
    QTRY_COMPARE_WITH_TIMEOUT(f.storedText(entry->packagePath(), 0), QStringLiteral("before after"), 3000);
    QVERIFY(!f.marked());
}

// Two of the three sessions cannot be shown, for different reasons. Saving the readable one must
// not overwrite the others with the empty text their tabs display.
void TestTWJournalSave::damagedAndUndecryptableSessionsSurviveSavesByteIdentical()
{
    Fixture f;
    f.setEncryptionKey();
    const auto made = f.makeEntry(QDate(2015, 6, 1), {"readable", "secret", "damaged"});
    // Session 2 is encrypted with a key this keychain does not hold; session 3's file is damaged.
    auto writer = PFEntry::entryWithContentsOfFile(made->packagePath());
    // Indexes count from 0, so this is the second session. It is written through a separate entry
    // object before the editor opens the package.
    writer->setData(encrypted(QStringLiteral("secret"), QStringLiteral("another key")), 1);
    QVERIFY(writer->saveEntryData());
    const QString package = made->packagePath();
    const QString damaged = QDir(package).filePath(
        writer->sessions().at(2).value(QStringLiteral("filename")).toString() + QStringLiteral(".rtf"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a text at all");
    file.close();
    const QString jrnl = QDir(package).filePath(
        writer->sessions().at(1).value(QStringLiteral("filename")).toString() + QStringLiteral(".jrnl"));
    const QByteArray jrnlBefore = fileBytes(jrnl);
    const QByteArray damagedBefore = fileBytes(damaged);
    // Guards the comparisons below: a wrong path would give empty bytes before and after, and
    // these would match.
    QVERIFY(!jrnlBefore.isEmpty());

    PlAlertResponder alerts;
    // One answer is queued, for the key alert. The damaged session must not raise an alert of its
    // own, as the exact title list shows.
    alerts.queueCallback([](const PlAlertRecord& record) { return PlAlertResponder::Answer{1000, false}; });
    f.select(PFEntry::entryByReferencingFile(package));
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Incorrect Encryption Key")});
    // Read-only matters as much as empty: text typed into such a tab would compete with content
    // that is still in the file.
    for (int tab : {1, 2}) {
        QVERIFY(f.shownText(tab).isEmpty());
        QVERIFY(f.view(tab)->isReadOnly());
    }
    f.type(0, QStringLiteral(" again"));
    // The second round saves again on top of the first one's result, so damage that shows only on
    // a repeated save is caught too.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
        QCOMPARE(fileBytes(jrnl), jrnlBefore);
        QCOMPARE(fileBytes(damaged), damagedBefore);
    }
    QCOMPARE(f.storedText(package, 0), QStringLiteral("readable again"));
}

// When the key cannot be reached, the save has to fail as a whole. It may neither write plain text
// in place of cipher data nor switch encryption off.
void TestTWJournalSave::lockedKeychainChangesNoFileAndLeavesNoPlainOne()
{
    Fixture f;
    f.setEncryptionKey();
    defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    const auto made = f.makeEntry(QDate(2015, 7, 1), {"one", "two"});
    {
        // The entry as an encrypting save leaves it: every session enciphered.
        auto writer = PFEntry::entryWithContentsOfFile(made->packagePath());
        TWCryptoUtil crypto;
        for (int i = 0; i < 2; ++i)
            writer->setData(
                *crypto.encryptedDataFromText(text(i == 0 ? QStringLiteral("one") : QStringLiteral("two"))),
                i);
        QVERIFY(writer->saveEntryData());
    }
    // Opened anew from disk, so the text checked next has really been through encryption and
    // decryption.
    f.select(PFEntry::entryByReferencingFile(made->packagePath()));
    QCOMPARE(f.shownText(1), QStringLiteral("two"));
    f.type(0, QStringLiteral(" more"));
    f.type(1, QStringLiteral(" more"));
    // Taken after the typing and before the locking, so a difference later can come only from the
    // failed save.
    const auto before = snapshot(f.root());

    // Both settings are needed: the keychain is locked, and the attempt to unlock it is refused.
    f.keychain()->setLocked(true);
    f.keychain()->setUnlockAccepted(false);
    PlAlertResponder alerts;
    // Two alerts follow each other, the keychain's own and then the general one about the failed
    // save, and both are answered with OK.
    alerts.queueButton(QStringLiteral("OK"));
    alerts.queueButton(QStringLiteral("OK"));
    QVERIFY(!f.twJournal()->saveEntryPrompted(false, false));
    QCOMPARE(alertTitles(alerts),
             (QStringList{QStringLiteral("Could not unlock your keychain"), kCouldNotSave}));
    QCOMPARE(snapshot(f.root()), before);
    QVERIFY(
        QDir(made->packagePath()).entryList({QStringLiteral("*.rtf"), QStringLiteral("*.rtfd")}).isEmpty());
    // Encryption must still be on, or the next save would write the entry in plain text.
    QVERIFY(defaults().boolForKey(TWDefaultsKeys::encryptFiles));
    QCOMPARE(f.shownText(0), QStringLiteral("one more"));
    QVERIFY(f.marked());

    // Unlocked again, the same text is saved, enciphered.
    f.keychain()->setLocked(false);
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    QVERIFY(
        QDir(made->packagePath()).entryList({QStringLiteral("*.rtf"), QStringLiteral("*.rtfd")}).isEmpty());
    // A new reader and a newly opened entry look at the file itself and not at what the editor
    // still holds in memory.
    TWCryptoUtil reader;
    const auto saved = PFEntry::entryByReferencingFile(made->packagePath());
    QCOMPARE(reader.decryptedTextFromDictionary(saved->dataForSessionAtIndex(1).toMap())->text(),
             QStringLiteral("two more"));
}

// Several sessions lack the same key, but the user is to be told once for a display and again at
// the next one. The second half does this with two entries shown together.
void TestTWJournalSave::missingKeyIsToldOncePerDisplay()
{
    Fixture f;
    f.setEncryptionKey();
    defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    QStringList packages;
    for (int day = 1; day <= 2; ++day) {
        const auto made = f.makeEntry(QDate(2015, 8, day), {"a", "b", "c"});
        auto writer = PFEntry::entryWithContentsOfFile(made->packagePath());
        TWCryptoUtil crypto;
        for (int i = 0; i < 3; ++i)
            writer->setData(*crypto.encryptedDataFromText(text(QStringLiteral("s%1").arg(i))), i);
        QVERIFY(writer->saveEntryData());
        packages.append(made->packagePath());
    }
    // Removed after the entries were written, so the cipher data is intact and just the key is
    // missing.
    PlKeychain::remove(TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount());

    PlAlertResponder alerts;
    // A single answer is queued although three sessions fail to decrypt. The exact title list
    // below would show a second alert.
    alerts.queueCallback([](const PlAlertRecord&) { return PlAlertResponder::Answer{1000, false}; });
    f.twJournal()->displayEntry(PFEntry::entryByReferencingFile(packages.at(0)), 0, true);
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Cannot find your encryption key")});
    for (int tab = 0; tab < 3; ++tab)
        QVERIFY(f.view(tab)->isReadOnly());

    alerts.clear();
    // The title list is compared exactly, so no alert about the multiple selection may join the
    // one about the key.
    defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    // Again one answer, now for six sessions: three in each of the two entries.
    alerts.queueCallback([](const PlAlertRecord&) { return PlAlertResponder::Answer{1000, false}; });
    f.twJournal()->displayMultipleEntries(
        {PFEntry::entryByReferencingFile(packages.at(0)), PFEntry::entryByReferencingFile(packages.at(1))},
        true);
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Cannot find your encryption key")});
    QVERIFY(f.shownText(0).isEmpty());
}

PENLOFT_TEST_MAIN(TestTWJournalSave)
#include "tst_twjournalsave.moc"
