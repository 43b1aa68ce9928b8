// Backup, restore, synchronisation and merge reached from the File menu of the real main window:
// each settles the shown entry first, and each does what the backup manager's own tests show.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlAnimation.h"
#include "PlUserDefaults.h"
#include "RealPanelTestSupport.h"
#include "TWBackupManager.h"
#include "TWDefaultsKeys.h"
#include "TWEntriesDelegate.h"

#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace EditorTest;

namespace {

// Alert titles are compared with these strings exactly, so a new wording in the program has to be
// followed here. The alert and the menu item are matched by different texts: the title here, the
// action name there.
const QString kMakeBackup = QStringLiteral("Make backup?");
const QString kRestore = QStringLiteral("Restore from backup?");

// The menu bar's item that sends `action`, searched through every menu and submenu.
QAction* menuItem(QMenuBar* bar, const QString& action)
{
    // findChildren searches all descendants by default, so the menus of submenus such as
    // Synchronize are found without recursion here. The first item with the action wins.
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        for (QAction* item : menu->actions())
            if (item->property("action").toString() == action)
                return item;
    }
    // The tests trigger the result without a null check, so the action passed in has to be one
    // that stands in some menu.
    return nullptr;
}

// Waits up to 20 seconds for an operation to end. The spy must have been created before the menu
// item is triggered.
bool waitForOperation(QSignalSpy& spy)
{
    // The count is looked at first because wait() needs a new signal: if the operation had already
    // ended, waiting alone would run into the timeout. For the same reason the tests empty the spy
    // with takeFirst() before they start the next operation.
    return spy.count() > 0 || spy.wait(20000);
}

} // namespace

// The tests trigger a menu item by its action name, answer the alerts and wait for
// operationFinished. That signal carries the operation's number and whether it succeeded: 100 for
// a backup, 101 for a restore, 102 for an update from the target, 103 for an update to the target
// and 104 for a merge. Results are then read from the packages on disk, not from the window.
class TestTWBackupMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PlAnimation::setEnabled(false); }
    void cleanup();
    void itemsSitInTheFileMenuAndAreEnabled();
    void backupThenRestoreBringsBackADeletedEntry();
    void backUpWithoutAFolderAsksThroughTheRealPanel_data();
    void backUpWithoutAFolderAsksThroughTheRealPanel();
    void aBackupFolderIsChosenToRestoreFromInTheRealPanel_data();
    void aBackupFolderIsChosenToRestoreFromInTheRealPanel();
    void aWayToAFolderTypedInTheRealPanelChoosesNothing_data();
    void aWayToAFolderTypedInTheRealPanelChoosesNothing();
    void theShownEntryIsSettledFirst_data();
    void theShownEntryIsSettledFirst();
    void syncToAndFromASecondFolderAndMerge();
    void nothingRunsWhileLockedOut();
};

// Qt Test calls this after each test function and after each data row, also when one failed.
void TestTWBackupMenus::cleanup()
{
    // Backups made through the panel store their folder, and several tests set these keys
    // themselves. A value left behind would keep the next row from asking for a folder.
    for (const QLatin1String key : {TWDefaultsKeys::backupDirectory, TWDefaultsKeys::syncTarget})
        defaults().removeObjectForKey(key);
}

void TestTWBackupMenus::itemsSitInTheFileMenuAndAreEnabled()
{
    Fixture f;
    auto* file = f.window()->findChild<QMenu*>(QStringLiteral("fileMenu"));
    QVERIFY(file);
    QStringList actions;
    for (QAction* item : file->actions()) {
        // The submenu's items are gathered at the place where the submenu stands, so the list
        // keeps the order a user reads from top to bottom.
        if (item->menu() && item->menu()->objectName() == QLatin1String("synchronizeMenu")) {
            QCOMPARE(item->text(), QStringLiteral("Synchronize"));
            for (QAction* inner : item->menu()->actions())
                if (!inner->isSeparator())
                    actions.append(inner->property("action").toString());
        } else if (item->property("action").toString().contains(QLatin1String("Action:")) &&
                   (item->property("action").toString().startsWith(QLatin1String("backup")) ||
                    item->property("action").toString().startsWith(QLatin1String("restore")))) {
            // Of the File menu's own items, those whose action starts with "backup" or "restore"
            // are kept, so unrelated items can be added without touching this test.
            actions.append(item->property("action").toString());
        }
    }
    // Comparing whole lists checks the order as well as the presence: a missing, doubled or moved
    // item fails here.
    QCOMPARE(actions,
             (QStringList{QStringLiteral("backupAction:"), QStringLiteral("restoreAction:"),
                          QStringLiteral("syncUpdateFromTarget:"), QStringLiteral("syncUpdateToTarget:"),
                          QStringLiteral("syncMerge:"), QStringLiteral("syncChooseTarget:")}));
    // No menu is opened in this test, so the validation is asked for directly before the enabled
    // states are read.
    f.twJournal()->refreshValidation();
    for (const QString& action : actions)
        QVERIFY2(menuItem(f.window()->menuBar(), action)->isEnabled(), qPrintable(action));
}

void TestTWBackupMenus::backupThenRestoreBringsBackADeletedEntry()
{
    Fixture f;
    QTemporaryDir backups;
    // After the restart this object serves to find the entry and to name its package path; the
    // stored text is read from disk.
    const std::shared_ptr<PFEntry> kept = f.makeEntry(QDate(2026, 3, 4), {QStringLiteral("worth keeping")});
    f.restart();
    defaults().setString(backups.filePath(QStringLiteral("Penloft backup")), TWDefaultsKeys::backupDirectory);
    QSignalSpy finished(f.twJournal()->backupManager(), &TWBackupManager::operationFinished);

    PlAlertResponder alerts;
    // The answer is queued before the trigger, because the alert may already be answered inside
    // trigger().
    alerts.queueButton(QStringLiteral("Backup"));
    menuItem(f.window()->menuBar(), QStringLiteral("backupAction:"))->trigger();
    QVERIFY(waitForOperation(finished));
    // Taking the signal out empties the spy, so the wait after Restore cannot be satisfied by the
    // backup's signal.
    QCOMPARE(finished.takeFirst(), (QVariantList{100, true}));

    f.select(kept);
    // The entry to delete is taken from the library's own selection, not from the object the test
    // made.
    const QList<std::shared_ptr<PFEntry>> shown = f.library()->entriesDelegate()->selectedEntries();
    QCOMPARE(shown.size(), 1);
    f.library()->entriesDelegate()->deleteEntry(shown.first());
    // The package must be gone from disk first; otherwise the text read after the restore could be
    // the file that was there all along.
    QVERIFY(!QFileInfo::exists(kept->packagePath()));

    alerts.queueButton(QStringLiteral("Restore"));
    menuItem(f.window()->menuBar(), QStringLiteral("restoreAction:"))->trigger();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{101, true}));
    // The responder lists the alerts of the whole test, so both confirmations appear here, in the
    // order they were asked.
    QCOMPARE(alertTitles(alerts), (QStringList{kMakeBackup, kRestore}));
    QCOMPARE(f.storedText(kept->packagePath(), 0), QStringLiteral("worth keeping"));
    // The library reads the restored folder: the entry can be shown again.
    QTRY_VERIFY(f.library()->entriesDelegate()->entryObjectWithPath(kept->packagePath()));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// The rows differ in what stands at the typed path. A new folder and an older backup are used
// directly, while a folder with other contents gets a subfolder "Penloft backup" for the copy.
void TestTWBackupMenus::backUpWithoutAFolderAsksThroughTheRealPanel_data()
{
    QTest::addColumn<QString>("there");  // what stands at the typed path
    QTest::addColumn<QString>("backup"); // where the backup is made, below the typed path
    QTest::newRow("nothing") << "nothing"
                             << "";
    QTest::newRow("an older backup") << "older backup"
                                     << "";
    QTest::newRow("a folder of other files") << "other files"
                                             << "/Penloft backup";
}

// With no backup folder stored, Back Up asks for one in a save panel that starts in the home
// folder; a typed name of a folder that is there chooses that folder.
void TestTWBackupMenus::backUpWithoutAFolderAsksThroughTheRealPanel()
{
    QFETCH(QString, there);
    QFETCH(QString, backup);
    Fixture f;
    QTemporaryDir work;
    const std::shared_ptr<PFEntry> entry = f.makeEntry(QDate(2026, 3, 4), {QStringLiteral("worth keeping")});
    f.restart();
    const QString typed = work.filePath(QStringLiteral("Journal Backup"));
    // In the "nothing" row neither branch runs, and the typed folder does not exist when the
    // backup starts.
    if (there == QLatin1String("older backup")) {
        QVERIFY(QDir().mkpath(typed + QStringLiteral("/My Journal")));
        // The temporary QFile creates the file and closes it at the end of the statement, which
        // leaves an empty file. The folder then holds both this file and a journal folder.
        QVERIFY(QFile(typed + QStringLiteral("/.__penloft_folder_identifier")).open(QIODevice::WriteOnly));
    } else if (there == QLatin1String("other files")) {
        QVERIFY(QDir().mkpath(typed));
        QFile letter(typed + QStringLiteral("/letter.txt"));
        // write() returns the number of bytes taken, 8 for "Dear Sir". The file is closed when the
        // block ends, before the backup starts.
        QVERIFY(letter.open(QIODevice::WriteOnly) && letter.write("Dear Sir") == 8);
    }
    QSignalSpy finished(f.twJournal()->backupManager(), &TWBackupManager::operationFinished);

    // Not used by name again, but it has to live as long as the test works with the panel.
    RealPanel::Shown widgets;
    // Here the alerts are answered by a function instead of a queue, and their titles are
    // collected in watcher.titles.
    RealPanel::Watcher watcher([](const PlAlert&) { return QStringLiteral("Backup"); });
    menuItem(f.window()->menuBar(), QStringLiteral("backupAction:"))->trigger();
    QFileDialog* panel = RealPanel::waitForShownFileDialog();
    QVERIFY(panel);
    // A panel without a folder of its own starts where the last one ended; before any (the first
    // real panel of this program) it starts in the home folder, never in the working folder.
    QCOMPARE(panel->directory().absolutePath(), QDir::homePath());
    RealPanel::typePathAndReturn(panel, typed);
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{100, true}));
    QCOMPARE(watcher.titles, QStringList{kMakeBackup});
    // Cutting the length of the root off the package path leaves the part below it, starting with
    // a slash. With root "/r" and package "/r/J/e" that is "/J/e", so the "other files" row reads
    // "<typed>/Penloft backup/J/e".
    QCOMPARE(f.storedText(typed + backup + entry->packagePath().mid(f.root().size()), 0),
             QStringLiteral("worth keeping"));
    // What is stored is the folder the backup really went to, including an added subfolder, with
    // the home folder shortened to a tilde.
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::backupDirectory),
             PlPath::abbreviateWithTilde(typed + backup));
    // The backup must not clear the folder it was pointed at: the letter is still beside the new
    // subfolder.
    if (there == QLatin1String("other files"))
        QVERIFY(QFileInfo::exists(typed + QStringLiteral("/letter.txt")));
}

void TestTWBackupMenus::aBackupFolderIsChosenToRestoreFromInTheRealPanel_data()
{
    QTest::addColumn<bool>("typed"); // its path typed and Return, or clicked in the list and Choose
    QTest::newRow("typed path and Return") << true;
    QTest::newRow("clicked and Choose") << false;
}

// With no backup known, Restore asks for one: the backup folder chosen in the panel (not entered)
// brings back a deleted entry.
void TestTWBackupMenus::aBackupFolderIsChosenToRestoreFromInTheRealPanel()
{
    QFETCH(bool, typed);
    Fixture f;
    QTemporaryDir work;
    const std::shared_ptr<PFEntry> kept = f.makeEntry(QDate(2026, 3, 4), {QStringLiteral("worth keeping")});
    f.restart();
    const QString backup = work.filePath(QStringLiteral("Journal Backup"));
    // With a folder stored, the first backup runs without a panel, so the one panel of this test
    // is the one Restore opens.
    defaults().setString(backup, TWDefaultsKeys::backupDirectory);
    QSignalSpy finished(f.twJournal()->backupManager(), &TWBackupManager::operationFinished);
    RealPanel::Shown widgets;
    // Answers with "Backup" or "Restore", whichever the alert offers, looking for "Backup" first.
    // For an alert with neither button it returns an empty text.
    RealPanel::Watcher watcher([](const PlAlert& alert) {
        for (const char* wanted : {"Backup", "Restore"})
            if (alert.buttons().contains(QLatin1String(wanted)))
                return QString::fromLatin1(wanted);
        return QString();
    });
    menuItem(f.window()->menuBar(), QStringLiteral("backupAction:"))->trigger();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{100, true}));
    // The backup stays on disk but the program no longer knows where it is, which is the state in
    // which Restore has to ask.
    defaults().removeObjectForKey(TWDefaultsKeys::backupDirectory);
    f.select(kept);
    // value(0) gives a null pointer for an empty selection, where first() would assert.
    f.library()->entriesDelegate()->deleteEntry(f.library()->entriesDelegate()->selectedEntries().value(0));
    QVERIFY(!QFileInfo::exists(kept->packagePath()));

    menuItem(f.window()->menuBar(), QStringLiteral("restoreAction:"))->trigger();
    QFileDialog* panel = RealPanel::waitForShownFileDialog();
    QVERIFY(panel);
    if (typed) {
        RealPanel::typePathAndReturn(panel, backup);
    } else {
        // The panel shows the parent folder and the backup is a selected row in it. The choice
        // therefore has to come from the selection and not from the folder the panel is in.
        panel->setDirectory(work.path());
        RealPanel::clickRow(panel, QFileInfo(backup).fileName());
        RealPanel::clickAccept(panel);
    }
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{101, true}));
    // The order matters: the missing backup is reported before the panel, and the restore is
    // confirmed after a folder was chosen.
    QCOMPARE(watcher.titles, (QStringList{kMakeBackup, QStringLiteral("No Valid Backup Exists"), kRestore}));
    QCOMPARE(f.storedText(kept->packagePath(), 0), QStringLiteral("worth keeping"));
    // Choosing a source for the restore also makes it the stored backup folder again.
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::backupDirectory), PlPath::abbreviateWithTilde(backup));
}

void TestTWBackupMenus::aWayToAFolderTypedInTheRealPanelChoosesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("asked"); // the alert before the panel, answered with its default
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("home"); // the panel goes to the home folder, else stays where it is
    // Three actions with three typed names give nine rows. The empty title for syncChooseTarget:
    // means that its panel opens without an alert before it.
    const QList<std::pair<const char*, QString>> actions{
        {"backupAction:", kMakeBackup},
        {"restoreAction:", QStringLiteral("No Valid Backup Exists")},
        {"syncChooseTarget:", QString()}};
    for (const auto& [action, asked] : actions) {
        // addRow() formats the row name as printf does, so a failing row reads, for example,
        // backupAction: "Sub/..".
        QTest::addRow("%s \".\"", action) << QString::fromLatin1(action) << asked << "." << false;
        QTest::addRow("%s \"Sub/..\"", action) << QString::fromLatin1(action) << asked << "Sub/.." << false;
        QTest::addRow("%s \"~\"", action) << QString::fromLatin1(action) << asked << "~" << true;
    }
}

// The backup, restore-source and sync-target panels may choose folders; a name typed to go to a
// folder takes the panel there and chooses nothing: no backup lands in the folder the panel shows,
// nothing is restored or synchronised from it.
void TestTWBackupMenus::aWayToAFolderTypedInTheRealPanelChoosesNothing()
{
    QFETCH(QString, action);
    QFETCH(QString, asked);
    QFETCH(QString, typed);
    QFETCH(bool, home);
    Fixture f;
    QTemporaryDir work;
    // The folder has two uses: it makes "Sub/.." a path that exists, and its row shows when the
    // panel has listed the directory.
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("Sub"))));
    QSignalSpy finished(f.twJournal()->backupManager(), &TWBackupManager::operationFinished);

    RealPanel::Shown widgets;
    RealPanel::Watcher watcher([](const PlAlert& alert) {
        return alert.buttons().contains(QStringLiteral("Backup")) ? QStringLiteral("Backup") : QString();
    });
    menuItem(f.window()->menuBar(), action)->trigger();
    // A QPointer turns null if the dialog is deleted, so the checks below can tell a closed panel
    // from one that stayed open.
    const QPointer<QFileDialog> panel = RealPanel::waitForShownFileDialog();
    QVERIFY(panel);
    panel->setDirectory(work.path());
    // The listing is filled in the background, so the name is typed once the row is there.
    QTRY_VERIFY(RealPanel::rowNamed(panel, QStringLiteral("Sub")).isValid());
    RealPanel::typeName(panel, typed);
    RealPanel::pressReturn(panel);
    const QString shown = home ? QDir::homePath() : work.path();
    // A vanished panel ends the wait at once and is then reported by the next line. Only "~" has
    // to change the directory; for the other rows it already is the expected one.
    QTRY_VERIFY(!panel || panel->directory().absolutePath() == shown);
    QVERIFY(panel && panel->isVisible());

    QTest::keyClick(panel, Qt::Key_Escape);
    QTRY_VERIFY(RealPanel::fileDialogs().isEmpty());
    // Gives work that was queued when the panel closed a chance to run, so that it would show in
    // the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(watcher.titles, asked.isEmpty() ? QStringList() : QStringList{asked});
    QCOMPARE(finished.count(), 0);
    // Hidden files are listed too, since a folder marked as a backup holds a file whose name
    // starts with a dot.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Sub")});
    // Neither folder may be remembered: a stored one would be used by a later backup or
    // synchronisation without asking.
    QVERIFY(defaults().stringForKey(TWDefaultsKeys::backupDirectory).isEmpty());
    QVERIFY(defaults().stringForKey(TWDefaultsKeys::syncTarget).isEmpty());
}

// The rows pair an answer with the text the backup must hold. "Save" gives "before typed"; "Don't
// Save" gives "before", the text already on disk.
void TestTWBackupMenus::theShownEntryIsSettledFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QString>("backedUp"); // the session as the backup holds it; empty: no backup
    QTest::newRow("Save") << QStringLiteral("Save") << false << QStringLiteral("before typed");
    QTest::newRow("Don't Save") << QStringLiteral("Don't Save") << false << QStringLiteral("before");
    QTest::newRow("a failed save stops the backup") << QStringLiteral("Save") << true << QString();
}

void TestTWBackupMenus::theShownEntryIsSettledFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, saveFails);
    QFETCH(QString, backedUp);
    Fixture f;
    QTemporaryDir backups;
    const std::shared_ptr<PFEntry> entry = f.makeEntry(QDate(2026, 3, 4), {QStringLiteral("before")});
    f.restart();
    f.select(entry);
    f.type(0, QStringLiteral(" typed"));
    QVERIFY(f.marked());
    // The file is blocked after the text was typed, so that the save made for the backup is the
    // one that fails.
    if (saveFails)
        blockSessionFile(entry->packagePath());
    const QString backup = backups.filePath(QStringLiteral("Penloft backup"));
    defaults().setString(backup, TWDefaultsKeys::backupDirectory);
    QSignalSpy finished(f.twJournal()->backupManager(), &TWBackupManager::operationFinished);

    PlAlertResponder alerts;
    alerts.queueButton(answer);
    // The second answer belongs to a different alert in each case: "OK" closes the report of the
    // failed save, "Backup" confirms the backup that follows a settled entry.
    alerts.queueButton(saveFails ? QStringLiteral("OK") : QStringLiteral("Backup"));
    menuItem(f.window()->menuBar(), QStringLiteral("backupAction:"))->trigger();
    // After a failed save the operation is never started, so there is no signal to wait for. The
    // text and its unsaved mark must still be there.
    if (backedUp.isEmpty()) {
        QCOMPARE(alertTitles(alerts), (QStringList{kQuestion, kCouldNotSave}));
        QVERIFY(f.marked());
        QCOMPARE(f.shownText(0), QStringLiteral("before typed"));
        QVERIFY(!QFileInfo::exists(backup));
        return;
    }
    QCOMPARE(alertTitles(alerts), (QStringList{kQuestion, kMakeBackup}));
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{100, true}));
    const QString copied = backup + entry->packagePath().mid(f.root().size());
    QCOMPARE(f.storedText(copied, 0), backedUp);
}

void TestTWBackupMenus::syncToAndFromASecondFolderAndMerge()
{
    Fixture f;
    // A sync target lies on another file system than the journals folder.
    QTemporaryDir other(QStringLiteral("/dev/shm/penloft-menu-target-XXXXXX"));
    // Fails early where the shared memory file system cannot be written, instead of later with a
    // misleading copy error.
    QVERIFY(other.isValid());
    const std::shared_ptr<PFEntry> here = f.makeEntry(QDate(2026, 3, 4), {QStringLiteral("from here")});
    f.restart();
    QSignalSpy finished(f.twJournal()->backupManager(), &TWBackupManager::operationFinished);
    PlAlertResponder alerts;

    // The target: a journals folder of another installation, made a copy of this one by
    // "Update Target...".
    const QString target = other.filePath(QStringLiteral("Penloft"));
    // mkpath() creates the target folder itself along with the journal folder in it.
    QVERIFY(QDir().mkpath(target + QStringLiteral("/My First Journal")));
    defaults().setString(target, TWDefaultsKeys::syncTarget);

    alerts.queueButton(QStringLiteral("Update Target"));
    menuItem(f.window()->menuBar(), QStringLiteral("syncUpdateToTarget:"))->trigger();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{103, true}));
    // The same entry on the target's side: its path below the root, appended to the target folder.
    const QString there = target + here->packagePath().mid(f.root().size());
    QCOMPARE(f.storedText(there, 0), QStringLiteral("from here"));

    // Changed on the target, brought back by "Update From Target...".
    const std::shared_ptr<PFEntry> copy = PFEntry::entryWithContentsOfFile(there);
    QVERIFY(copy);
    // The target's package is changed through an entry object of its own, loaded, altered and
    // saved, without the running window taking part.
    copy->loadEntryData();
    copy->setData(QVariant::fromValue(text(QStringLiteral("edited there"))), 0);
    QVERIFY(copy->saveEntryData());
    alerts.queueButton(QStringLiteral("Update From Target"));
    menuItem(f.window()->menuBar(), QStringLiteral("syncUpdateFromTarget:"))->trigger();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{102, true}));
    // Both sides had a version of this entry; the update replaces the local text with the
    // target's.
    QCOMPARE(f.storedText(here->packagePath(), 0), QStringLiteral("edited there"));

    // A new entry on each side: merged, both sides hold both.
    const std::shared_ptr<PFEntry> mine = f.makeEntry(QDate(2026, 5, 6), {QStringLiteral("only here")});
    // This is the entry edited above, and the merge has to leave it with its edited text while it
    // copies the new one over.
    const QString onlyThere = there;
    alerts.queueButton(QStringLiteral("Merge Journals"));
    menuItem(f.window()->menuBar(), QStringLiteral("syncMerge:"))->trigger();
    QVERIFY(waitForOperation(finished));
    QCOMPARE(finished.takeFirst(), (QVariantList{104, true}));
    QCOMPARE(f.storedText(target + mine->packagePath().mid(f.root().size()), 0), QStringLiteral("only here"));
    QCOMPARE(f.storedText(onlyThere, 0), QStringLiteral("edited there"));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWBackupMenus::nothingRunsWhileLockedOut()
{
    Fixture f;
    QTemporaryDir backups;
    defaults().setString(backups.filePath(QStringLiteral("Penloft backup")), TWDefaultsKeys::backupDirectory);
    // The lock is set directly on the journal object, and the items are triggered without opening
    // the menu.
    f.twJournal()->setLockedOut(true);
    // No button is queued, because not even a question is expected. An alert would show in the
    // count below.
    PlAlertResponder alerts;
    for (const char* action : {"backupAction:", "restoreAction:", "syncUpdateFromTarget:",
                               "syncUpdateToTarget:", "syncMerge:", "syncChooseTarget:"})
        menuItem(f.window()->menuBar(), QLatin1String(action))->trigger();
    // Released before the checks, so a failing check does not leave the window locked while the
    // fixture is taken down.
    f.twJournal()->setLockedOut(false);
    QCOMPARE(alerts.count(), 0);
    QVERIFY(!QFileInfo::exists(backups.filePath(QStringLiteral("Penloft backup"))));
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included at
// the end of it.
PENLOFT_TEST_MAIN(TestTWBackupMenus)
#include "tst_twbackupmenus.moc"
