// The journals-folder and backup-folder sheets of the preferences: real folders moved under the
// real main window, library and editor, on one file system and across two, with the panels
// answered by a responder and the backups made by the real rsync.
#include "../store/BackupTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PrefsTestSupport.h"
#include "RealPanelTestSupport.h"
#include "TWBackupControl.h"
#include "TWBackupManager.h"
#include "TWJournalsDelegate.h"
#include "TWTagManager.h"
#include "UndeletableFolder.h"

#include <QDirIterator>
#include <QRadioButton>
#include <QSignalSpy>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using EditorTest::defaults;

namespace {

// The name lies in the "user." namespace, the one in which Linux lets an ordinary owner set
// attributes on files and folders.
const char kPackageAttribute[] = "user.penloft.finderflags";
// The title that refused and failed moves share in these tests; the message below it tells them
// apart.
const QString kOperationFailed = QStringLiteral("Operation Failed");

// Every item below a folder with its kind, bytes and modification time: equal lists, equal
// folders. Without folder times for a tree a failed save wrote into: a folder's time changes
// whenever a file is made and removed in it, as the save's temporary file is, and its names below
// stand for it.
QStringList describeTree(const QString& root, bool withFolderTimes = true)
{
    // Each line starts with the path relative to the root, so the same tree gives the same list at
    // its old and its new place. The mode is written in octal with the file type bits: a folder
    // with permissions 755 shows as 40755, a plain file with 644 as 100644.
    QStringList lines;
    // QDir::System is needed for pipes, which some tests plant, and for broken links. Hidden items
    // count as well, so a working file left inside a tree makes the lists differ. Links are listed
    // but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // lstat describes a link itself and not what it points to. The structure is zeroed first,
        // so a path that cannot be read shows mode 0 and not stray memory.
        struct stat info = {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        QString line = QDir(root).relativeFilePath(path) + QStringLiteral(" %1").arg(info.st_mode, 0, 8);
        if (withFolderTimes || !S_ISDIR(info.st_mode))
            line += QStringLiteral(" %1").arg(info.st_mtim.tv_sec);
        // Only regular files are opened: reading a pipe would block until somebody wrote to it.
        // The hex text is cut to 64 digits, which stand for the first 32 bytes, so a difference
        // further on shows only through the modification time.
        if (S_ISREG(info.st_mode))
            line += QLatin1Char(' ') + QString::fromLatin1(EditorTest::fileBytes(path).toHex().left(64));
        lines.append(line);
    }
    // The iterator gives items in whatever order the file system holds them, which can differ
    // between a folder and its copy. Sorting makes the lists comparable.
    lines.sort();
    return lines;
}

// The tests compare this with an empty list to show that a move left no dot-named working item
// beside its source or its target. A folder that does not exist gives an empty list too, so a test
// that depends on the folder has to check for it separately.
QStringList hiddenItems(const QString& folder)
{
    // QDir::Hidden adds the hidden names to the others and does not select them, hence the filter
    // on a leading dot.
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Everything directly in the folder, hidden names included, sorted by name. An empty list is how
// the tests say that nothing was left at a new place.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Compares the device numbers of the two paths. If either path cannot be read the answer is false,
// and the caller then skips its test instead of claiming to have crossed file systems.
bool onAnotherFileSystem(const QString& a, const QString& b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev != second.st_dev;
}

// While it lives, moves within one file system take the copying road.
class MovesCopy
{
public:
    // The switch belongs to the whole process, not to this object. The destructor turns it off and
    // does not restore an earlier value, so two of these must not be nested. Passing false is
    // allowed and leaves moves on their usual road, which lets a data row decide.
    explicit MovesCopy(bool on) { PlFileUtil::setMovesAlwaysCopyForTesting(on); }
    ~MovesCopy() { PlFileUtil::setMovesAlwaysCopyForTesting(false); }
    MovesCopy(const MovesCopy&) = delete;
    MovesCopy& operator=(const MovesCopy&) = delete;
};

// A fixture whose defaults name its journals folder as the launch leaves them, with a second
// journal beside the one shown.
class Journals : public EditorTest::Fixture
{
public:
    Journals()
    {
        // The settings hold folders in the form abbreviateWithTilde gives. The checks further down
        // therefore put the path they expect through the same call before comparing.
        defaults().setString(PlPath::abbreviateWithTilde(root()), TWDefaultsKeys::saveDirectory);
        defaults().setString(PlPath::abbreviateWithTilde(journal()),
                             TWDefaultsKeys::saveDirectoryLastJournal);
        // The second journal has to be on disk before the reload, or the library would not list
        // it.
        QDir().mkpath(otherJournal());
        reload();
    }
    // The library reads the journals folder again (after entries were made behind its back).
    void reload() { library()->reloadLibraryFromRootPath(root()); }
    QString otherJournal() const { return root() + QStringLiteral("/Travels"); }
    // The folder that holds the journals folder. A move takes the root out of it, so this is where
    // leftovers of the source side would lie.
    QString parent() const { return QFileInfo(root()).path(); }
};

// Queues that many answers. The callback looks at each alert when it comes up, because the right
// code depends on the kind of alert.
void answerEveryAlertWithItsDefault(PlAlertResponder& alerts, int count = 3)
{
    for (int i = 0; i < count; ++i)
        alerts.queueCallback([](const PlAlertRecord& record) {
            // Alerts come in two kinds with different return codes. An answer from the wrong
            // family would not stand for the default button.
            return PlAlertResponder::Answer{record.usesPanelCodes ? PlAlert::DefaultReturn
                                                                  : PlAlert::FirstButtonReturn};
        });
}

// A backup made long ago under a name of the user's choosing.
void makeOlderBackup(const QString& folder)
{
    // The identifier file and one entry are what sets this folder apart from a folder of other
    // files: movingTheBackup expects a question before this one is replaced, but expects the
    // backup to be put inside the other. A QVERIFY that fails here returns from this helper only;
    // the calling test goes on.
    QVERIFY(BackupTest::writeFile(folder + QStringLiteral("/.__penloft_folder_identifier"), "id"));
    QVERIFY(
        BackupTest::writeFile(BackupTest::entryPath(folder, QStringLiteral("01 Tuesday")), "{\\rtf1 old}"));
}

// Chooses the accessory's cell with that tag, as a click would.
PlFilePanelResponder::AccessoryAction choose(int tag)
{
    // The tag is captured by value because the action runs later, when the panel is answered. In
    // these tests tag 0 moves the known backup and tag 1 makes a new one. click() does nothing on
    // a disabled button, so a cell the sheet has disabled cannot be chosen this way either.
    return [tag](QWidget* accessory) {
        for (QRadioButton* cell : accessory->findChildren<QRadioButton*>()) {
            if (cell->property("tag").toInt() == tag)
                cell->click();
        }
    };
}

// Swallows every request to paint: a forked child has none of the drawing threads of its parent.
class NothingPainted : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true stops the event before it reaches its object. Installed on the application
    // object, the filter sees the events of every widget in the main thread, while timers and
    // other events still pass, so the move itself can run.
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest ||
               event->type() == QEvent::Expose;
    }
};

} // namespace

// The tests that move folders build their own fixture, temporary folders and responders, and none
// relies on what another left on disk. Several of them queue the answers to panels and alerts
// before they start the move, since the answer has to be waiting when the window comes up.
class TestTWJournalPrefsStorage : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test and holds for all of them.
    void initTestCase() { PlAnimation::setEnabled(false); }
    void journalsFolderMovesWithEverything_data();
    void journalsFolderMovesWithEverything();
    void failedSaveOfTheShownEntryMovesNothing();
    void refusedJournalsFolderMoveChangesNothing_data();
    void refusedJournalsFolderMoveChangesNothing();
    void copyFailingPartWayKeepsTheJournalsFolder();
    void aNewPlaceThatCannotBeRecordedMovesNothing_data();
    void aNewPlaceThatCannotBeRecordedMovesNothing();
    void oldJournalsFolderThatCannotBeRemovedIsNamed();
    void nothingMovesWhileRsyncRuns();
    void backupSheetOffersWhatCanBeDone_data();
    void backupSheetOffersWhatCanBeDone();
    void backupNamesLoseTheirExtension_data();
    void backupNamesLoseTheirExtension();
    void newBackupKeepsWhatIsThereAndIsRecordedOnlyWhenRsyncEndsWell_data();
    void newBackupKeepsWhatIsThereAndIsRecordedOnlyWhenRsyncEndsWell();
    void movingTheBackup_data();
    void movingTheBackup();
    void failedBackupMovePutsBackWhatWasThere();
    void aMoveCutOffIsSettledAtTheNextLaunch_data();
    void aMoveCutOffIsSettledAtTheNextLaunch();
    void foldersMoveThroughTheRealPanel_data();
    void foldersMoveThroughTheRealPanel();
    void backupFolderNamedInTheRealPanel_data();
    void backupFolderNamedInTheRealPanel();
    void aBackupNameOfDotsIsUsedAsTypedInTheRealPanel_data();
    void aBackupNameOfDotsIsUsedAsTypedInTheRealPanel();
};

// ---------------------------------------------------------------------------------------------
// The journals folder

void TestTWJournalPrefsStorage::journalsFolderMovesWithEverything_data()
{
    // The road the move takes: "rename" within one file system, "seam" for the copying road forced
    // by MovesCopy, and "shm" for a target that really lies on another device. The seam row covers
    // copying on machines where the shm row is skipped.
    QTest::addColumn<QString>("road");
    QTest::newRow("one file system") << QStringLiteral("rename");
    QTest::newRow("across file systems (seam)") << QStringLiteral("seam");
    QTest::newRow("across file systems (/dev/shm)") << QStringLiteral("shm");
}

void TestTWJournalPrefsStorage::journalsFolderMovesWithEverything()
{
    QFETCH(QString, road);
    Journals fixture;
    QTemporaryDir elsewhere;
    // Declared outside the condition so that the folder lives to the end of the test; a
    // QTemporaryDir deletes its folder when it is destroyed.
    std::unique_ptr<QTemporaryDir> shm;
    QString newParent = elsewhere.filePath(QStringLiteral("Documents"));
    if (road == QLatin1String("shm")) {
        // /dev/shm is normally a memory file system of its own. The device numbers are compared
        // all the same, because the row proves nothing if both paths are on one device.
        shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/penloft-prefs-XXXXXX"));
        if (!shm->isValid() || !onAnotherFileSystem(shm->path(), fixture.root()))
            QSKIP("/dev/shm is not a separate file system here");
        newParent = shm->filePath(QStringLiteral("Documents"));
    }
    QVERIFY(QDir().mkpath(newParent));
    const QString oldRoot = fixture.root();
    // The user picks the folder to move into, and the journals folder goes below it under the name
    // Penloft: choosing /x/Documents gives /x/Documents/Penloft.
    const QString newRoot = newParent + QStringLiteral("/Penloft");

    // An entry shown and being edited, and an entry of the other journal alive elsewhere.
    const std::shared_ptr<PFEntry> shown =
        fixture.makeEntry(QDate(2024, 3, 5), {QStringLiteral("Dear diary")}, {QStringLiteral("One")});
    // The test keeps this pointer through the whole move, so the entry object stays alive without
    // being in the editor. Its path is checked at the end.
    std::shared_ptr<PFEntry> travel =
        PFEntry::entryWithDate(QDate(2023, 7, 1), fixture.otherJournal(), QStringLiteral("Rome"));
    travel->setData(QVariant::fromValue(EditorTest::text(QStringLiteral("The Forum"))), 0);
    // Saved now so that the entry has a package on disk that can move with its journal.
    QVERIFY(travel->saveEntryData());
    const unsigned char flags[2] = {0x20, 0x00};
    // Not every file system takes user attributes. Where setting one fails, the check after the
    // move is left out instead of failing the test.
    const bool flagged = ::setxattr(QFile::encodeName(shown->packagePath()).constData(), kPackageAttribute,
                                    flags, sizeof flags, 0) == 0;
    fixture.reload();
    fixture.select(shown);
    QCOMPARE(fixture.shownText(0), QStringLiteral("Dear diary"));
    fixture.type(0, QStringLiteral(", moved"));
    // The edit must still be unsaved here. Otherwise the move would have nothing to ask about, and
    // the saving on the way would go untested.
    QVERIFY(fixture.marked());
    // The path below the root, with its leading slash: for a root /t/Penloft and a package
    // /t/Penloft/My Journal/x this is "/My Journal/x". It can be added to the new root as it
    // stands.
    const QString package = shown->packagePath().mid(oldRoot.size());
    // The shown entry's package changes: its edit is saved on the way.
    const auto unsaved = [&package](QStringList tree) {
        // describeTree writes relative paths without a leading slash, hence mid(1). The prefix
        // matches the line of the package itself and the lines of everything in it. The list is
        // passed by value, so the caller's own copy stays whole.
        tree.removeIf([&package](const QString& line) { return line.startsWith(package.mid(1)); });
        return tree;
    };
    const QStringList before = unsaved(describeTree(oldRoot));

    PrefsTest::Window prefs(fixture);
    // For the shm row this passes false: there the real border between the devices has to bring
    // about the copy.
    MovesCopy copying(road == QLatin1String("seam"));
    PlFilePanelResponder panels;
    panels.queuePath(newParent);
    PlAlertResponder alerts;
    // Answers the question about the unsaved edit, which comes up after the folder has been
    // chosen.
    alerts.queueButton(QStringLiteral("Save"));
    prefs.control<QPushButton>(QStringLiteral("changeFileDirectoryButton"))->click();
    // The move goes on after the click has returned, so the test runs the event loop until the old
    // folder is gone.
    QTRY_VERIFY(!QFileInfo::exists(oldRoot));
    // The reload from the new place takes the entry off the editor: it was saved first.
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{EditorTest::kQuestion});

    // The panel started beside the old folder; the folder is whole at its new place.
    QCOMPARE(panels.count(), 1);
    QCOMPARE(panels.panels().constFirst().panel.directory(), fixture.parent());
    QCOMPARE(panels.panels().constFirst().panel.prompt(), QStringLiteral("Choose"));
    // The lists hold modes and the times of files and folders, so a copy has to carry these over
    // as well as the bytes. A copy with fresh times fails here.
    QCOMPARE(unsaved(describeTree(newRoot)), before);
    // Both sides are looked at, since a move can leave a working item beside the source as well as
    // beside the target.
    QCOMPARE(hiddenItems(fixture.parent()), QStringList());
    QCOMPARE(hiddenItems(newParent), QStringList());
    // A size of two bytes read back shows that the attribute went along with the package folder.
    if (flagged) {
        const QString movedPackage = newRoot + package;
        char value[2] = {};
        QCOMPARE(
            ::getxattr(QFile::encodeName(movedPackage).constData(), kPackageAttribute, value, sizeof value),
            ssize_t(2));
    }
    // Both defaults, the display, the main controller and the library follow.
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::saveDirectory), PlPath::abbreviateWithTilde(newRoot));
    // The last journal is stored as a full path below the root, so it must be rewritten together
    // with the root or it would point into the folder that is gone.
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::saveDirectoryLastJournal),
             PlPath::abbreviateWithTilde(newRoot + QStringLiteral("/My Journal")));
    QCOMPARE(prefs.state(QStringLiteral("fileDirectoryDisplay")), newRoot);
    QCOMPARE(fixture.twJournal()->pathStart(), newRoot);
    QCOMPARE(fixture.twJournal()->pathToJournal(), newRoot + QStringLiteral("/My Journal"));
    QCOMPARE(fixture.library()->journalsDelegate()->rootPath(), newRoot);
    // The slash matters: without it a journal below a neighbour such as "Penloft 2" would also
    // count as lying below the new root.
    for (const QVariantMap& record : fixture.library()->journalsDelegate()->journalsArray())
        QVERIFY(record.value(TWJournalsDelegate::journalPathKey)
                    .toString()
                    .startsWith(newRoot + QLatin1Char('/')));
    // Every live entry follows into its own journal.
    QVERIFY2(travel->packagePath().startsWith(newRoot + QStringLiteral("/Travels/")),
             qPrintable(travel->packagePath()));
    // The entry object is the one from before the move: its path was changed in place, and the
    // test did not fetch it again.
    QCOMPARE(shown->packagePath(), newRoot + package);

    // What the user typed is kept; the entry shown again is saved at the new place, and nothing
    // below the old place comes back, by a save or by a tag written later.
    QCOMPARE(fixture.storedText(newRoot + package, 0), QStringLiteral("Dear diary, moved"));
    QVERIFY(!fixture.marked());
    // The reload took the entry off the editor, so it has to be selected again before there is
    // anything to type into.
    fixture.select(shown);
    QCOMPARE(fixture.shownText(0), QStringLiteral("Dear diary, moved"));
    fixture.type(0, QStringLiteral(" again"));
    fixture.twJournal()->saveEntryAction();
    QCOMPARE(fixture.storedText(newRoot + package, 0), QStringLiteral("Dear diary, moved again"));
    // Adding a tag writes the tag file. It has to land below the new root, and the last check
    // shows that the write did not bring the old root back.
    QVERIFY(TWTagManager::sharedManager()->addNewTagWithName(QStringLiteral("Moved"), Qt::red));
    QVERIFY(QFileInfo::exists(TWTagManager::tagFilePath()));
    QVERIFY(TWTagManager::tagFilePath().startsWith(newRoot));
    QVERIFY(!QFileInfo::exists(oldRoot));
    prefs.close();
}

void TestTWJournalPrefsStorage::failedSaveOfTheShownEntryMovesNothing()
{
    Journals fixture;
    const std::shared_ptr<PFEntry> shown =
        fixture.makeEntry(QDate(2024, 3, 5), {QStringLiteral("Dear diary")});
    fixture.reload();
    fixture.select(shown);
    fixture.type(0, QStringLiteral(", unsaved"));
    // Blocked only after the entry was selected and edited, so that the save during the move is
    // the one that fails, and before the tree is described, so that whatever the blocking changes
    // on disk is in both lists.
    EditorTest::blockSessionFile(shown->packagePath());
    QTemporaryDir elsewhere;
    // Folder times are left out: the failed save may make and remove a file in the package, which
    // changes the folder's time though nothing in it differs.
    const QStringList before = describeTree(fixture.root(), false);

    PrefsTest::Window prefs(fixture);
    PlFilePanelResponder panels;
    panels.queuePath(elsewhere.path());
    PlAlertResponder alerts;
    // The answers are used in order: Save for the question about the edit, then the default button
    // for the alert that the save failed.
    alerts.queueButton(QStringLiteral("Save"));
    answerEveryAlertWithItsDefault(alerts, 1);
    prefs->changeFileDirectory();
    // The second alert is the end of this road. Once it has come, nothing more may follow, and the
    // checks can read the disk.
    QTRY_COMPARE(alerts.count(), 2);

    QCOMPARE(EditorTest::alertTitles(alerts),
             (QStringList{EditorTest::kQuestion, EditorTest::kCouldNotSave}));
    QCOMPARE(describeTree(fixture.root(), false), before);
    // No folder may be made at the new place before the save has succeeded.
    QCOMPARE(namesIn(elsewhere.path()), QStringList());
    // The edit exists only in the editor now. It has to stay there and stay marked as unsaved, or
    // the user's words would be lost without notice.
    QCOMPARE(fixture.shownText(0), QStringLiteral("Dear diary, unsaved"));
    QVERIFY(fixture.marked());
    QCOMPARE(fixture.twJournal()->pathStart(), fixture.root());
    prefs.close();
}

void TestTWJournalPrefsStorage::refusedJournalsFolderMoveChangesNothing_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("copying");
    // Choosing the parent asks for the place the folder already has.
    QTest::newRow("its own parent") << QStringLiteral("parent") << false;
    // This row and the next run on the copying road. The system itself refuses to rename a folder
    // into its own subtree, but nothing in the system stops a copy into itself, so the refusal has
    // to come from the program.
    QTest::newRow("the folder itself") << QStringLiteral("root") << true;
    QTest::newRow("below it") << QStringLiteral("journal") << true;
    // A plain rename would replace an empty folder of that name.
    QTest::newRow("onto an empty Penloft folder") << QStringLiteral("empty Penloft") << false;
    // The file stands under the very name the folder would take. It belongs to the user and must
    // survive with its content.
    QTest::newRow("onto a Penloft file") << QStringLiteral("Penloft file") << true;
}

void TestTWJournalPrefsStorage::refusedJournalsFolderMoveChangesNothing()
{
    QFETCH(QString, choice);
    QFETCH(bool, copying);
    Journals fixture;
    fixture.makeEntry(QDate(2024, 3, 5), {QStringLiteral("Dear diary")});
    QTemporaryDir elsewhere;
    QString chosen = elsewhere.path();
    if (choice == QLatin1String("parent"))
        chosen = fixture.parent();
    else if (choice == QLatin1String("root"))
        chosen = fixture.root();
    else if (choice == QLatin1String("journal"))
        chosen = fixture.journal();
    else if (choice == QLatin1String("empty Penloft"))
        QVERIFY(QDir().mkpath(elsewhere.filePath(QStringLiteral("Penloft"))));
    else
        QVERIFY(PlFileUtil::writeFileAtomically(elsewhere.filePath(QStringLiteral("Penloft")), "not mine"));
    // Taken after the target has been set up, so that the planted folder or file is in the list
    // and its loss would show.
    const QStringList before = describeTree(fixture.root());
    const QStringList there = describeTree(elsewhere.path());
    // A copy of the settings from before the attempt; the recorded folder is compared with it
    // afterwards.
    const QVariantMap settings = defaults().dictionaryRepresentation();

    PrefsTest::Window prefs(fixture);
    MovesCopy road(copying);
    PlFilePanelResponder panels;
    panels.queuePath(chosen);
    PlAlertResponder alerts;
    // This alert answers with panel codes, unlike the one about an old folder that could not be
    // removed.
    alerts.queueCode(PlAlert::DefaultReturn);
    prefs->changeFileDirectory();
    QTRY_COMPARE(alerts.count(), 1);

    QCOMPARE(alerts.last().title, kOperationFailed);
    QCOMPARE(alerts.last().message,
             QStringLiteral("Could not move your journal folder. You may not have write "
                            "permission for the selected directory."));
    QCOMPARE(describeTree(fixture.root()), before);
    // The chosen folder must be just as before: nothing added to it, and an empty Penloft folder
    // or a Penloft file still there.
    QCOMPARE(describeTree(elsewhere.path()), there);
    QCOMPARE(hiddenItems(fixture.parent()), QStringList());
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::saveDirectory),
             settings.value(TWDefaultsKeys::saveDirectory).toString());
    QCOMPARE(fixture.twJournal()->pathStart(), fixture.root());
    // The display shows the full path, while the setting holds the form with the tilde.
    QCOMPARE(prefs.state(QStringLiteral("fileDirectoryDisplay")), fixture.root());
    prefs.close();
}

void TestTWJournalPrefsStorage::copyFailingPartWayKeepsTheJournalsFolder()
{
    Journals fixture;
    // The 28 days give the copy plenty of real files to deal with besides the pipe, so there is
    // partial work to undo.
    for (int day = 1; day <= 28; ++day)
        fixture.makeEntry(QDate(2024, 2, day), {QStringLiteral("Day %1").arg(day)});
    // A named pipe has no content to copy, so the copy fails when it meets it. It needs no special
    // rights and works for any user running the test.
    QVERIFY(::mkfifo(QFile::encodeName(fixture.otherJournal() + QStringLiteral("/a pipe")).constData(),
                     0600) == 0);
    QTemporaryDir elsewhere;
    const QStringList before = describeTree(fixture.root());

    PrefsTest::Window prefs(fixture);
    // Without this the move would be a rename, which takes the pipe along like any other item and
    // succeeds.
    MovesCopy copying(true);
    PlFilePanelResponder panels;
    panels.queuePath(elsewhere.path());
    PlAlertResponder alerts;
    alerts.queueCode(PlAlert::DefaultReturn);
    prefs->changeFileDirectory();
    QTRY_COMPARE(alerts.count(), 1);

    QCOMPARE(alerts.last().title, kOperationFailed);
    QCOMPARE(describeTree(fixture.root()), before);
    // namesIn lists hidden names too, so a partial copy under a working name would be found here.
    QCOMPARE(namesIn(elsewhere.path()), QStringList());
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::saveDirectory),
             PlPath::abbreviateWithTilde(fixture.root()));
    QCOMPARE(fixture.twJournal()->pathStart(), fixture.root());
    QCOMPARE(fixture.library()->journalsDelegate()->rootPath(), fixture.root());
    prefs.close();
}

void TestTWJournalPrefsStorage::aNewPlaceThatCannotBeRecordedMovesNothing_data()
{
    // Both roads are tried for both folders. The folder comes to its new place before that place
    // is recorded, so when recording fails, a rename has to be taken back as surely as a copy.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("copying");
    QTest::newRow("journals, one file system") << QStringLiteral("journals") << false;
    QTest::newRow("journals, across file systems") << QStringLiteral("journals") << true;
    QTest::newRow("backup, one file system") << QStringLiteral("backup") << false;
    QTest::newRow("backup, across file systems") << QStringLiteral("backup") << true;
}

void TestTWJournalPrefsStorage::aNewPlaceThatCannotBeRecordedMovesNothing()
{
    QFETCH(QString, folder);
    QFETCH(bool, copying);
    Journals fixture;
    fixture.makeEntry(QDate(2024, 3, 5), {QStringLiteral("Dear diary")});
    QTemporaryDir elsewhere;
    // The two kinds name their target differently: for the journals the panel gives the folder to
    // move into, for the backup it gives the new path of the backup itself. That is why the paths,
    // the setting and the folders made beforehand all depend on this flag.
    const bool journals = folder == QLatin1String("journals");
    const QString oldFolder =
        journals ? fixture.root()
                 : BackupTest::makeJournalsFolder(elsewhere.filePath(QStringLiteral("Backups")));
    const QString chosen = journals ? elsewhere.filePath(QStringLiteral("Documents"))
                                    : elsewhere.filePath(QStringLiteral("Documents/Journal Backup"));
    // The parent of the target must exist in both cases; for the journals the chosen folder itself
    // has to exist as well.
    QVERIFY(QDir().mkpath(QFileInfo(chosen).path()));
    if (journals)
        QVERIFY(QDir().mkpath(chosen));
    else
        defaults().setString(PlPath::abbreviateWithTilde(oldFolder), TWDefaultsKeys::backupDirectory);
    const QString key = journals ? TWDefaultsKeys::saveDirectory : TWDefaultsKeys::backupDirectory;
    // Kept as the stored text and not as a path, so the comparison afterwards is with exactly what
    // the settings held.
    const QString recorded = defaults().stringForKey(key);
    const QStringList before = describeTree(oldFolder);

    PrefsTest::Window prefs(fixture);
    MovesCopy road(copying);
    PlFilePanelResponder panels;
    if (journals)
        panels.queuePath(chosen);
    else
        panels.queuePath(chosen, choose(0));
    PlAlertResponder alerts;
    alerts.queueCode(PlAlert::DefaultReturn);
    {
        // The settings file cannot be written while the folder moves.
        QVERIFY(defaults().synchronize());
        const QString store = defaults().storePath();
        QVERIFY(QFile::rename(store, store + QStringLiteral(".kept")));
        // A folder under the file's name blocks every way of writing it: it cannot be opened for
        // writing as a file, and a new file cannot be renamed over it.
        QVERIFY(QDir().mkdir(store));
        if (journals)
            prefs->changeFileDirectory();
        else
            prefs->changeBackupDirectory();
        // Waited for inside the block, because the move must have ended before the real settings
        // file is put back.
        QTRY_COMPARE(alerts.count(), 1);
        QVERIFY(QDir().rmdir(store));
        QVERIFY(QFile::rename(store + QStringLiteral(".kept"), store));
    }

    // The folder stays where the settings say it is, whole, and nothing is left at the new place.
    QCOMPARE(alerts.last().title, kOperationFailed);
    QCOMPARE(describeTree(oldFolder), before);
    QCOMPARE(defaults().stringForKey(key), recorded);
    // For the journals the chosen folder still exists and has to be empty; for the backup the same
    // holds for the folder around the chosen name.
    QCOMPARE(namesIn(journals ? chosen : QFileInfo(chosen).path()), QStringList());
    if (journals)
        QCOMPARE(fixture.twJournal()->pathStart(), fixture.root());
    prefs.close();
}

void TestTWJournalPrefsStorage::oldJournalsFolderThatCannotBeRemovedIsNamed()
{
    Journals fixture;
    fixture.makeEntry(QDate(2024, 3, 5), {QStringLiteral("Dear diary")});
    QTemporaryDir elsewhere;
    const QString newRoot = elsewhere.filePath(QStringLiteral("Penloft"));
    const QStringList before = describeTree(fixture.root());

    PrefsTest::Window prefs(fixture);
    // A rename would have to take the folder out of its parent and so fail as a whole. Only a copy
    // can be complete at the new place while the old folder stays behind.
    MovesCopy copying(true);
    PlFilePanelResponder panels;
    panels.queuePath(elsewhere.path());
    PlAlertResponder alerts;
    // This alert has ordinary buttons, so it is answered with a button code and not a panel code.
    alerts.queueCode(PlAlert::FirstButtonReturn);
    {
        // The guard is given the parent, since removing an item changes the folder that holds it.
        // The inner block ends the guard as soon as the alert has come, before the results are
        // checked.
        UndeletableFolder guard(fixture.parent());
        if (!guard.isActive())
            QSKIP("no way to make a folder undeletable here");
        prefs->changeFileDirectory();
        QTRY_COMPARE(alerts.count(), 1);
    }
    QCOMPARE(alerts.last().title, QStringLiteral("Old Folder Not Removed"));
    QVERIFY(alerts.last().message.contains(fixture.root()));
    // A leftover source is not a failed move: the new folder is whole, and the setting and the
    // main controller point to it. The alert only tells the user which folder is left, so its
    // message must hold the path.
    QCOMPARE(describeTree(newRoot), before);
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::saveDirectory), PlPath::abbreviateWithTilde(newRoot));
    QCOMPARE(fixture.twJournal()->pathStart(), newRoot);
    prefs.close();
}

void TestTWJournalPrefsStorage::nothingMovesWhileRsyncRuns()
{
    Journals fixture;
    QTemporaryDir work;
    // A stand-in for rsync that runs until the test lets it end.
    const QString tool = work.filePath(QStringLiteral("rsync-until-the-gate-opens"));
    const QString gate = work.filePath(QStringLiteral("gate"));
    // The script looks for the gate file every 0.05 seconds and then ends with status 0, whatever
    // arguments it was given. The single quotes keep a path with spaces in one piece.
    QVERIFY(BackupTest::writeFile(tool, "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(gate) +
                                            "' ]; do sleep 0.05; done\nexit 0\n"));
    // The file is started as a program, so it needs the execute permission as well.
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    defaults().setString(tool, TWDefaultsKeys::backupToolPath);
    TWBackupManager* manager = fixture.twJournal()->backupManager();
    // The spy is attached before the operation starts, so that its end cannot be missed.
    QSignalSpy finished(manager, &TWBackupManager::operationFinished);
    manager->createBackupAtPath(work.filePath(QStringLiteral("backup")));
    QVERIFY(manager->isOperationRunning());

    PrefsTest::Window prefs(fixture);
    PlFilePanelResponder panels;
    PlAlertResponder alerts;
    // One answer for each of the two requests below.
    alerts.queueCode(PlAlert::DefaultReturn);
    alerts.queueCode(PlAlert::DefaultReturn);
    prefs->changeFileDirectory();
    prefs->changeBackupDirectory();
    // No waiting is needed: both calls raise their alert before they return. The list is the same
    // title twice.
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList(2, QStringLiteral("Cannot perform operation")));
    // The refusal comes before any panel, so the user is not asked for a folder that could not be
    // used.
    QCOMPARE(panels.count(), 0);
    QVERIFY(BackupTest::writeFile(gate, "open"));
    // The operation has to end before the temporary folders go, since the script and its gate lie
    // in one of them.
    QVERIFY(finished.wait(10000));
    QVERIFY(QFileInfo::exists(fixture.root()));
    prefs.close();
}

// ---------------------------------------------------------------------------------------------
// The backup folder

void TestTWJournalPrefsStorage::backupSheetOffersWhatCanBeDone_data()
{
    QTest::addColumn<bool>("known");
    QTest::newRow("no backup yet") << false;
    QTest::newRow("a backup known") << true;
}

void TestTWJournalPrefsStorage::backupSheetOffersWhatCanBeDone()
{
    QFETCH(bool, known);
    Journals fixture;
    QTemporaryDir work;
    // Only the setting is made, not the folder. The proposed name in the panel comes from the
    // recorded path.
    if (known)
        defaults().setString(work.filePath(QStringLiteral("Old Backups")), TWDefaultsKeys::backupDirectory);
    PrefsTest::Window prefs(fixture);
    PlFilePanelResponder panels;
    // Cancelling is enough: the test looks at how the panel was set up, and nothing is to be
    // moved.
    panels.queueCancel();
    prefs.control<QPushButton>(QStringLiteral("changeBackupDirectoryButton"))->click();
    QTRY_COMPARE(panels.count(), 1);

    const PlFilePanel panel = panels.panels().constFirst().panel;
    QCOMPARE(panel.kind(), PlFilePanel::Kind::Save);
    QCOMPARE(panel.prompt(), QStringLiteral("Backup"));
    QVERIFY(panel.canCreateDirectories());
    QCOMPARE(panel.proposedName(), known ? QStringLiteral("Old Backups") : QStringLiteral("Penloft backup"));
    // Neither path exists on disk, so it is the path itself that makes the filter turn one away
    // and let the other through.
    QVERIFY(!panel.filter()(work.filePath(QStringLiteral("Penloft"))));
    QVERIFY(panel.filter()(work.filePath(QStringLiteral("Backups"))));
    QCOMPARE(panel.accessoryView(), prefs->backupAccessory());
    QWidget* matrix = prefs->backupAccessory()->findChild<QWidget*>(QStringLiteral("emptyOrBackupRadio"));
    // Cell 0 moves an existing backup, so it is enabled only when one is known. Without one, cell
    // 1 has to be selected, or the sheet would open on a choice that cannot be carried out.
    QCOMPARE(TWJournalPrefs::cellWithTag(matrix, 0)->isEnabled(), known);
    QCOMPARE(TWJournalPrefs::selectedTag(matrix), known ? 0 : 1);
    prefs.close();
}

void TestTWJournalPrefsStorage::backupNamesLoseTheirExtension_data()
{
    // The prompt is part of the rule: the extension is dropped only in the panel whose prompt is
    // "Backup". Any other panel keeps the name as typed.
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("used");
    QTest::newRow("an extension") << "Backup"
                                  << "My Backup.old"
                                  << "My Backup";
    // Only the part after the last dot goes, so the year in the middle stays.
    QTest::newRow("the last of two") << "Backup"
                                     << "Journals.2024.bak"
                                     << "Journals.2024";
    // Cutting at the last dot would leave an empty name here, so the name is kept as it is.
    QTest::newRow("a hidden name") << "Backup"
                                   << ".backup"
                                   << ".backup";
    // Cutting at the last dot would leave "..", which means the parent folder.
    QTest::newRow("dots only") << "Backup"
                               << "..."
                               << "...";
    // Cutting at the last dot would leave ".", which means the folder itself.
    QTest::newRow("dots left") << "Backup"
                               << "..old"
                               << "..old";
    QTest::newRow("none") << "Backup"
                          << "Penloft backup"
                          << "Penloft backup";
    QTest::newRow("another prompt") << "Save"
                                    << "Entry.rtf"
                                    << "Entry.rtf";
}

void TestTWJournalPrefsStorage::backupNamesLoseTheirExtension()
{
    QFETCH(QString, prompt);
    QFETCH(QString, typed);
    QFETCH(QString, used);
    QCOMPARE(TWJournalPrefs::panelUserEnteredFilename(prompt, typed), used);
}

void TestTWJournalPrefsStorage::newBackupKeepsWhatIsThereAndIsRecordedOnlyWhenRsyncEndsWell_data()
{
    QTest::addColumn<bool>("rsyncSucceeds");
    QTest::newRow("rsync ends well") << true;
    QTest::newRow("rsync fails") << false;
}

void TestTWJournalPrefsStorage::newBackupKeepsWhatIsThereAndIsRecordedOnlyWhenRsyncEndsWell()
{
    QFETCH(bool, rsyncSucceeds);
    Journals fixture;
    fixture.makeEntry(QDate(2024, 3, 5), {QStringLiteral("Dear diary")});
    QTemporaryDir work;
    // The real rsync, held until the test opens a gate so that the preferences can be seen waiting
    // for it; or a tool that fails without copying anything.
    const QString tool = work.filePath(QStringLiteral("rsync-behind-a-gate"));
    const QString gate = work.filePath(QStringLiteral("gate"));
    const QByteArray wait =
        "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(gate) + "' ]; do sleep 0.05; done\n";
    // exec puts rsync in the place of the shell, so its own exit status reaches the program. "$@"
    // passes every argument on unbroken, spaces included. In the failing row any status other than
    // 0 would do.
    QVERIFY(
        BackupTest::writeFile(tool, wait + (rsyncSucceeds ? "exec /usr/bin/rsync \"$@\"\n" : "exit 11\n")));
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    defaults().setString(tool, TWDefaultsKeys::backupToolPath);
    // A folder of the user's own, with files of its own.
    const QString folder = work.filePath(QStringLiteral("Documents"));
    QVERIFY(BackupTest::writeFile(folder + QStringLiteral("/letter.txt"), "Dear Sir"));
    QVERIFY(BackupTest::writeFile(folder + QStringLiteral("/Penloft backup/old.txt"), "older"));

    PrefsTest::Window prefs(fixture);
    PlFilePanelResponder panels;
    // The typed Documents.zip loses its extension and becomes Documents. That folder holds other
    // files, so the backup goes into a folder of its own inside it; "Penloft backup" is taken
    // there, so the name becomes "Penloft backup 2".
    panels.queuePath(folder + QStringLiteral(".zip"), choose(1)); // typed with an extension
    PlAlertResponder alerts;
    // An alert is expected only when rsync fails, so an answer is queued only then.
    if (!rsyncSucceeds)
        answerEveryAlertWithItsDefault(alerts, 1);
    QSignalSpy finished(fixture.twJournal()->backupManager(), &TWBackupManager::operationFinished);
    prefs->changeBackupDirectory();
    QTRY_VERIFY(fixture.twJournal()->backupManager()->isOperationRunning());
    // Nothing recorded, nothing shown while rsync runs.
    QVERIFY(!defaults().objectForKey(TWDefaultsKeys::backupDirectory).isValid());
    QVERIFY(!defaults().objectForKey(TWDefaultsKeys::backupDate).isValid());
    QCOMPARE(prefs.state(QStringLiteral("backupDirectoryDisplay")), QString());
    QVERIFY(BackupTest::writeFile(gate, "open"));
    QVERIFY(finished.wait(20000));
    // Lets through whatever was put off until after the signal before the results are read.
    QCoreApplication::processEvents();

    // Nothing of the user's went, whatever rsync did.
    QCOMPARE(BackupTest::readFile(folder + QStringLiteral("/letter.txt")), QByteArray("Dear Sir"));
    QCOMPARE(BackupTest::readFile(folder + QStringLiteral("/Penloft backup/old.txt")), QByteArray("older"));
    const QString backup = folder + QStringLiteral("/Penloft backup 2");
    if (rsyncSucceeds) {
        QVERIFY(QFileInfo::exists(backup + QStringLiteral("/My Journal")));
        // The path with the added number is recorded and not the folder that was typed, or the
        // next backup would go to the wrong place.
        QCOMPARE(defaults().stringForKey(TWDefaultsKeys::backupDirectory),
                 PlPath::abbreviateWithTilde(backup));
        QVERIFY(defaults().objectForKey(TWDefaultsKeys::backupDate).isValid());
        QCOMPARE(prefs.state(QStringLiteral("backupDirectoryDisplay")), backup);
        QCOMPARE(prefs->backupDirectory(), backup);
    } else {
        // After a failure the settings look as if no backup had been tried, so the program does
        // not take an unfinished copy for a good one.
        QVERIFY(!defaults().objectForKey(TWDefaultsKeys::backupDirectory).isValid());
        QVERIFY(!defaults().objectForKey(TWDefaultsKeys::backupDate).isValid());
        QCOMPARE(prefs.state(QStringLiteral("backupDirectoryDisplay")), QString());
    }
    prefs.close();
}

void TestTWJournalPrefsStorage::movingTheBackup_data()
{
    QTest::addColumn<QString>("target"); // what stands where the backup is to go
    QTest::addColumn<bool>("copying");
    QTest::addColumn<QString>("outcome"); // where the backup ends up, or the refusal's alert text

    QTest::newRow("a new place") << "nothing" << false << "there";
    QTest::newRow("a new place across file systems") << "nothing" << true << "there";
    // An empty folder is used as the backup folder itself, while one with other files gets the
    // backup in a new folder inside it.
    QTest::newRow("an empty folder") << "empty folder" << false << "there";
    QTest::newRow("an older backup, replaced") << "older backup" << true << "there";
    QTest::newRow("an older backup, kept") << "older backup kept" << false << "unchanged";
    QTest::newRow("a folder of other files") << "other files" << false << "inside";
    // Choosing the folder the backup already has is neither an error nor a question: nothing
    // happens.
    QTest::newRow("the same folder") << "same" << false << "unchanged";
    QTest::newRow("a file") << "file" << false << "is a file, not a folder";
    // A backup there would lie in the very tree it is a backup of.
    QTest::newRow("inside the journals folder")
        << "in journals" << false << "lies inside your Penloft folder";
    QTest::newRow("inside the old backup") << "in backup" << false << "lies inside your backup folder";
}

void TestTWJournalPrefsStorage::movingTheBackup()
{
    QFETCH(QString, target);
    QFETCH(bool, copying);
    QFETCH(QString, outcome);
    Journals fixture;
    QTemporaryDir work;
    // A backup made earlier, with its date.
    const QString oldBackup = BackupTest::makeJournalsFolder(work.filePath(QStringLiteral("Backups")));
    defaults().setString(PlPath::abbreviateWithTilde(oldBackup), TWDefaultsKeys::backupDirectory);
    // An old fixed date, so that a move which wrongly stamped the backup with the present time
    // would show. The bytes are kept in their archived form and compared as such.
    const QByteArray date =
        PlArchive::archivedData(QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC)));
    defaults().setObject(date, TWDefaultsKeys::backupDate);
    const QStringList backupTree = describeTree(oldBackup);

    QString chosen = work.filePath(QStringLiteral("Elsewhere/Journal Backup"));
    QVERIFY(QDir().mkpath(QFileInfo(chosen).path()));
    if (target == QLatin1String("empty folder"))
        QVERIFY(QDir().mkpath(chosen));
    else if (target.startsWith(QLatin1String("older backup")))
        makeOlderBackup(chosen);
    else if (target == QLatin1String("other files"))
        QVERIFY(BackupTest::writeFile(chosen + QStringLiteral("/letter.txt"), "Dear Sir"));
    else if (target == QLatin1String("same"))
        chosen = oldBackup;
    else if (target == QLatin1String("file"))
        QVERIFY(BackupTest::writeFile(chosen, "a file"));
    else if (target == QLatin1String("in journals"))
        chosen = fixture.journal() + QStringLiteral("/Backup");
    else if (target == QLatin1String("in backup"))
        chosen = oldBackup + QStringLiteral("/Inner");
    // Describes the folder around the target and not only the target, so that a leftover beside it
    // would show too.
    const QStringList chosenBefore = describeTree(QFileInfo(chosen).path());

    PrefsTest::Window prefs(fixture);
    MovesCopy road(copying);
    PlFilePanelResponder panels;
    panels.queuePath(chosen, choose(0));
    PlAlertResponder alerts;
    // The outcome column holds either one of three words or a piece of the refusal's text. "is a
    // file, not a folder" is none of the three, so that row counts as refused and the text is
    // looked for in the message.
    const bool refused = outcome != QLatin1String("there") && outcome != QLatin1String("inside") &&
                         outcome != QLatin1String("unchanged");
    // An older backup is replaced only when the user says so.
    const bool asked = target.startsWith(QLatin1String("older backup"));
    // The same question is answered both ways: one row replaces the older backup, the other
    // cancels and expects everything to stay.
    if (asked)
        alerts.queueButton(outcome == QLatin1String("there") ? QStringLiteral("Replace")
                                                             : QStringLiteral("Cancel"));
    if (refused)
        alerts.queueCode(PlAlert::DefaultReturn);
    prefs->changeBackupDirectory();
    // Some rows end with neither an alert nor a moved folder, so there is no result to wait for.
    // The test waits until the panel has come and its answer has been used, then lets the
    // remaining events run.
    QTRY_COMPARE(panels.count(), 1);
    QTRY_COMPARE(panels.pendingAnswers(), 0);
    QCoreApplication::processEvents();

    // A moved backup is no newer than it was.
    QCOMPARE(defaults().dataForKey(TWDefaultsKeys::backupDate), date);
    if (asked)
        QVERIFY2(alerts.count() >= 1 && alerts.alerts().at(0).title.contains(QStringLiteral("replace it?")),
                 "an older backup is replaced without a question");
    if (refused || outcome == QLatin1String("unchanged")) {
        // Read as (refused || asked) ? 1 : 0. Choosing the same folder gives 0 alerts, a cancelled
        // replacement gives 1 and a refusal gives 1.
        QCOMPARE(alerts.count(), refused || asked ? 1 : 0);
        if (refused) {
            QCOMPARE(alerts.last().title, kOperationFailed);
            QVERIFY2(alerts.last().message.contains(outcome), qPrintable(alerts.last().message));
        }
        QCOMPARE(describeTree(oldBackup), backupTree);
        QCOMPARE(defaults().stringForKey(TWDefaultsKeys::backupDirectory),
                 PlPath::abbreviateWithTilde(oldBackup));
        // In the three rows left out, the chosen path is not a target set up under Elsewhere: the
        // folder around it is the journal, the old backup or the work folder.
        if (target != QLatin1String("in journals") && target != QLatin1String("in backup") &&
            target != QLatin1String("same"))
            QCOMPARE(describeTree(QFileInfo(chosen).path()), chosenBefore);
        prefs.close();
        return;
    }
    QCOMPARE(alerts.count(), asked ? 1 : 0);
    const QString destination =
        outcome == QLatin1String("inside") ? chosen + QStringLiteral("/Penloft backup") : chosen;
    // Equal lists also show that nothing of the older backup was mixed into the new one: its extra
    // entries would be in the list.
    QCOMPARE(describeTree(destination), backupTree);
    QVERIFY(!QFileInfo::exists(oldBackup));
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::backupDirectory),
             PlPath::abbreviateWithTilde(destination));
    QCOMPARE(prefs.state(QStringLiteral("backupDirectoryDisplay")), destination);
    // The older backup is kept under another name while the move runs. Once the move is done, no
    // such item may be left.
    QCOMPARE(hiddenItems(QFileInfo(chosen).path()), QStringList());
    if (outcome == QLatin1String("inside"))
        QCOMPARE(BackupTest::readFile(chosen + QStringLiteral("/letter.txt")), QByteArray("Dear Sir"));
    prefs.close();
}

void TestTWJournalPrefsStorage::failedBackupMovePutsBackWhatWasThere()
{
    Journals fixture;
    QTemporaryDir work;
    const QString oldBackup = BackupTest::makeJournalsFolder(work.filePath(QStringLiteral("Backups")));
    // The pipe makes the copy of the backup stop part way, after the user has agreed to replace
    // the older backup.
    QVERIFY(::mkfifo(QFile::encodeName(oldBackup + QStringLiteral("/My First Journal/a pipe")).constData(),
                     0600) == 0);
    defaults().setString(PlPath::abbreviateWithTilde(oldBackup), TWDefaultsKeys::backupDirectory);
    const QString older = work.filePath(QStringLiteral("Elsewhere/Older Backup"));
    makeOlderBackup(older);
    const QStringList backupTree = describeTree(oldBackup);
    const QStringList olderTree = describeTree(older);

    PrefsTest::Window prefs(fixture);
    // Only a copy fails at the pipe; a rename would carry it along.
    MovesCopy copying(true);
    PlFilePanelResponder panels;
    panels.queuePath(older, choose(0));
    PlAlertResponder alerts;
    // First the question whether to replace, answered by its button, then the failure alert,
    // answered by its panel code.
    alerts.queueButton(QStringLiteral("Replace"));
    alerts.queueCode(PlAlert::DefaultReturn);
    prefs->changeBackupDirectory();
    QTRY_COMPARE(alerts.count(), 2);

    QCOMPARE(alerts.last().title, kOperationFailed);
    QCOMPARE(alerts.last().message,
             QStringLiteral("Could not move your backup folder. You may not have write "
                            "permission for the chosen directory."));
    // The older backup was to make way for the new one. It must be back under its own name with
    // its modes and times unchanged.
    QCOMPARE(describeTree(older), olderTree);
    QCOMPARE(describeTree(oldBackup), backupTree);
    QCOMPARE(hiddenItems(QFileInfo(older).path()), QStringList());
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::backupDirectory),
             PlPath::abbreviateWithTilde(oldBackup));
    prefs.close();
}

void TestTWJournalPrefsStorage::aMoveCutOffIsSettledAtTheNextLaunch_data()
{
    using Step = PlFileUtil::FolderMoveStep;
    // The steps come in the order Copied, InPlace, Placed, SourceAside, and the new place is
    // recorded between InPlace and Placed. That record is the turning point: a move cut off before
    // it is undone at the next launch, one cut off after it is finished.
    QTest::addColumn<bool>("backup"); // the backup onto an older one, else the journals folder
    QTest::addColumn<bool>("copying");
    QTest::addColumn<int>("step"); // where the process is killed
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("unmounted"); // the new place's disk is away at the first launch after
    QTest::newRow("journals, copied, not in place: undone")
        << false << true << int(Step::Copied) << false << false;
    QTest::newRow("journals, copy in place, not recorded: undone")
        << false << true << int(Step::InPlace) << false << false;
    QTest::newRow("journals, renamed, not recorded: undone")
        << false << false << int(Step::InPlace) << false << false;
    QTest::newRow("journals, recorded: finished, the old folder left")
        << false << true << int(Step::Placed) << true << false;
    QTest::newRow("journals, source set aside: finished")
        << false << true << int(Step::SourceAside) << true << false;
    QTest::newRow("backup, copied: the older backup put back")
        << true << true << int(Step::Copied) << false << false;
    QTest::newRow("backup, source set aside: finished, the older backup kept beside")
        << true << true << int(Step::SourceAside) << true << false;
    // The next launch cannot settle a move whose target it cannot reach, so it has to leave the
    // record for a later one.
    QTest::newRow("backup, copied, its disk away at first: put back once it is there")
        << true << true << int(Step::Copied) << false << true;
}

void TestTWJournalPrefsStorage::aMoveCutOffIsSettledAtTheNextLaunch()
{
    QFETCH(bool, backup);
    QFETCH(bool, copying);
    QFETCH(int, step);
    QFETCH(bool, finished);
    QFETCH(bool, unmounted);
    Journals fixture;
    QTemporaryDir work;
    const QString key = backup ? TWDefaultsKeys::backupDirectory : TWDefaultsKeys::saveDirectory;
    // For the journals the panel gets the folder around the target, so "to" ends in Penloft and
    // "chosen" does not. For the backup the two are the same path.
    QString from = fixture.root();
    QString to = work.filePath(QStringLiteral("Documents/Penloft"));
    QString chosen = QFileInfo(to).path();
    QStringList olderTree;
    if (backup) {
        from = BackupTest::makeJournalsFolder(work.filePath(QStringLiteral("Backups")));
        defaults().setString(PlPath::abbreviateWithTilde(from), key);
        to = chosen = work.filePath(QStringLiteral("Elsewhere/Journal Backup"));
        makeOlderBackup(chosen);
        olderTree = describeTree(chosen);
    }
    QVERIFY(QDir().mkpath(QFileInfo(to).path()));
    const QStringList tree = describeTree(from);
    const QString recordedBefore = defaults().stringForKey(key);
    // The settings are read again from disk after the child is dead. Anything set only in memory
    // would be lost then and be taken for a result of the move.
    QVERIFY(defaults().synchronize());

    // The window and the queued answers are made before the fork, so the child has its own copy of
    // both and can go straight to the move.
    PrefsTest::Window prefs(fixture);
    MovesCopy road(copying);
    PlFilePanelResponder panels;
    if (backup)
        panels.queuePath(chosen, choose(0));
    else
        panels.queuePath(chosen);
    PlAlertResponder alerts;
    if (backup)
        alerts.queueButton(QStringLiteral("Replace"));
    // The move runs in a child process that is killed at the step: nothing of it cleans up.
    const pid_t child = ::fork();
    if (child == 0) {
        // The parent's drawing threads are not in the child: nothing may be painted here.
        qApp->installEventFilter(new NothingPainted(qApp));
        // Set in the child only, so the settling done later by the parent is not cut off. SIGKILL
        // cannot be caught: no destructor runs and no clean-up is done, and the disk stays as it
        // was at that step.
        PlFileUtil::setFolderMoveHookForTesting([step](PlFileUtil::FolderMoveStep reached) {
            if (int(reached) == step)
                ::raise(SIGKILL);
        });
        if (backup)
            prefs->changeBackupDirectory();
        else
            prefs.control<QPushButton>(QStringLiteral("changeFileDirectoryButton"))->click();
        // Gives the move up to ten seconds to reach its step. If it never does, _exit ends the
        // child without destructors, which would otherwise delete the temporary folders the parent
        // still needs.
        QTest::qWait(10000);
        ::_exit(1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // A child that ran out of time ends with status 1 and not by a signal, so this check also
    // fails when the chosen step was never reached.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the move was not cut off at its step");

    // The next launch.
    defaults().reloadFromStore();
    if (unmounted) {
        // A launch that cannot reach the new place leaves everything, the record included.
        const QString disk = QFileInfo(to).path();
        const QString away = work.filePath(QStringLiteral("away"));
        // Renaming the folder around the target away makes it unreachable, much like a disk that
        // is not mounted.
        QVERIFY(QDir().rename(disk, away));
        TWJournalPrefs::finishInterruptedFolderMove();
        QVERIFY(QDir().rename(away, disk));
        // The working items must still be there after the first launch: the second one needs them
        // to put the older backup back.
        QVERIFY(!hiddenItems(QFileInfo(to).path()).isEmpty());
    }
    // For most rows this is the first launch after the cut, for the unmounted row the second.
    TWJournalPrefs::finishInterruptedFolderMove();

    // Whatever the outcome, no working item may be left on either side.
    QCOMPARE(hiddenItems(QFileInfo(from).path()), QStringList());
    QCOMPARE(hiddenItems(QFileInfo(to).path()), QStringList());
    if (!finished) {
        QCOMPARE(defaults().stringForKey(key), recordedBefore);
        QCOMPARE(describeTree(from), tree);
        if (backup)
            QCOMPARE(describeTree(to), olderTree);
        else
            QVERIFY(!PlFileUtil::itemExists(to));
        prefs.close();
        return;
    }
    QCOMPARE(defaults().stringForKey(key), PlPath::abbreviateWithTilde(to));
    QCOMPARE(describeTree(to), tree);
    // A source not yet set aside stays where the user can see it; one set aside is gone.
    QCOMPARE(PlFileUtil::itemExists(from), step == int(PlFileUtil::FolderMoveStep::Placed));
    // The older backup the move replaced is never deleted by the launch.
    if (backup)
        QCOMPARE(describeTree(to + QStringLiteral(" (older backup)")), olderTree);
    prefs.close();
}

// ---------------------------------------------------------------------------------------------
// Through the real panel

void TestTWJournalPrefsStorage::foldersMoveThroughTheRealPanel_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("answer"); // how the panel is answered
    QTest::addColumn<bool>("fails");     // the move ends with "Operation Failed"

    // Two folders, two ways to answer and two endings give eight rows, with names such as
    // "journals, accept button, fails".
    for (const char* folder : {"journals", "backup"}) {
        for (const char* answer : {"typed path and Return", "accept button"}) {
            QTest::addRow("%s, %s", folder, answer) << folder << answer << false;
            QTest::addRow("%s, %s, fails", folder, answer) << folder << answer << true;
        }
    }
}

// The panel's completion saves the shown entry (an alert), copies with a progress window and may
// end with an alert; the panel is gone before any of them shows, and the program goes on.
void TestTWJournalPrefsStorage::foldersMoveThroughTheRealPanel()
{
    QFETCH(QString, folder);
    QFETCH(QString, answer);
    QFETCH(bool, fails);
    const bool journals = folder == QLatin1String("journals");
    const bool typed = answer == QLatin1String("typed path and Return");
    Journals fixture;
    QTemporaryDir work;
    const std::shared_ptr<PFEntry> shown =
        fixture.makeEntry(QDate(2024, 3, 5), {QStringLiteral("Dear diary")});
    const QString package = shown->packagePath().mid(fixture.root().size());
    QString oldBackup;
    if (!journals) {
        oldBackup = BackupTest::makeJournalsFolder(work.filePath(QStringLiteral("Backups")));
        defaults().setString(PlPath::abbreviateWithTilde(oldBackup), TWDefaultsKeys::backupDirectory);
    }
    // A pipe cannot be copied: the copy stops part way and undoes itself.
    const QString moved = journals ? fixture.otherJournal() : oldBackup + QStringLiteral("/My First Journal");
    if (fails)
        QVERIFY(::mkfifo(QFile::encodeName(moved + QStringLiteral("/a pipe")).constData(), 0600) == 0);
    const QString from = journals ? fixture.root() : oldBackup;
    // The shown entry's package changes: its edit is saved on the way.
    const auto unsaved = [&package](QStringList tree) {
        tree.removeIf([&package](const QString& line) { return line.startsWith(package.mid(1)); });
        return tree;
    };
    // Taken before the edit is typed and with the package of the shown entry left out, so saving
    // on the way does not count as a difference.
    const QStringList tree = unsaved(describeTree(from));
    const QString parent = work.filePath(QStringLiteral("Documents"));
    QVERIFY(QDir().mkpath(parent));
    const QString to =
        journals ? parent + QStringLiteral("/Penloft") : parent + QStringLiteral("/Journal Backup");
    fixture.reload();
    fixture.select(shown);
    // The edit is made for the backup rows too. There it must stay in the editor, since moving the
    // backup does not touch the journals.
    fixture.type(0, QStringLiteral(", typed"));

    PrefsTest::Window prefs(fixture);
    MovesCopy copying(true); // the road with a progress window
    RealPanel::Shown widgets;
    // Save is given only to an alert that has such a button, which is the question about the
    // unsaved edit and not the failure alert.
    RealPanel::Watcher watcher([](const PlAlert& alert) {
        return alert.buttons().contains(QStringLiteral("Save")) ? QStringLiteral("Save") : QString();
    });
    if (journals)
        prefs.control<QPushButton>(QStringLiteral("changeFileDirectoryButton"))->click();
    else
        prefs.control<QPushButton>(QStringLiteral("changeBackupDirectoryButton"))->click();
    QFileDialog* panel = RealPanel::waitForShownFileDialog();
    QVERIFY(panel);
    // The journals folder is chosen by the folder it goes into, a backup by its own new name.
    const QString chosen = journals ? parent : to;
    if (typed) {
        RealPanel::typePathAndReturn(panel, chosen);
    } else {
        // For the journals the folder shown in the panel is the answer, so accepting is enough.
        // The backup also needs its new name typed.
        panel->setDirectory(parent);
        if (!journals)
            RealPanel::typeName(panel, QFileInfo(to).fileName());
        RealPanel::clickAccept(panel);
    }
    // Only moving the journals saves the shown entry first, so only those rows expect the
    // question. The failing rows add the failure alert after it.
    const QStringList titles = journals ? QStringList{EditorTest::kQuestion} : QStringList{};
    if (fails)
        QTRY_COMPARE(watcher.titles, titles + QStringList{kOperationFailed});
    else
        QTRY_VERIFY(!QFileInfo::exists(from));
    QTRY_VERIFY(RealPanel::fileDialogs().isEmpty());

    QCOMPARE(watcher.titles, titles + (fails ? QStringList{kOperationFailed} : QStringList{}));
    QVERIFY(watcher.progressWindows > 0);
    // No file dialog may still be open when an alert or a progress window comes up.
    QCOMPARE(watcher.fileDialogsAtWindows, 0);
    const QString key =
        journals ? QString(TWDefaultsKeys::saveDirectory) : QString(TWDefaultsKeys::backupDirectory);
    QCOMPARE(defaults().stringForKey(key), PlPath::abbreviateWithTilde(fails ? from : to));
    QCOMPARE(unsaved(describeTree(fails ? from : to)), tree);
    QVERIFY(!PlFileUtil::itemExists(fails ? to : from));

    // The program goes on: the editor takes typing and saves it where the entry is now.
    const QString entryPath = (journals && !fails ? to : fixture.root()) + package;
    // The journals rows saved the edit on the way, even when the move then failed. In the backup
    // rows the stored text is still the old one.
    QCOMPARE(fixture.storedText(entryPath, 0),
             journals ? QStringLiteral("Dear diary, typed") : QStringLiteral("Dear diary"));
    fixture.select(shown);
    fixture.type(0, QStringLiteral(" on"));
    fixture.twJournal()->saveEntryAction();
    // All rows meet here: the first edit and the second are both in the stored text, whether the
    // first was saved during the move or had waited in the editor.
    QCOMPARE(fixture.storedText(entryPath, 0), QStringLiteral("Dear diary, typed on"));
    prefs.close();
}

void TestTWJournalPrefsStorage::backupFolderNamedInTheRealPanel_data()
{
    QTest::addColumn<bool>("same");      // the backup folder itself, or an older backup elsewhere
    QTest::addColumn<bool>("typedPath"); // its whole path and Return, or its name and the button
    for (const bool same : {true, false}) {
        for (const bool typedPath : {true, false})
            QTest::addRow("%s, %s", same ? "the same folder again" : "onto an older backup",
                          typedPath ? "typed path and Return" : "typed name and Backup")
                << same << typedPath;
    }
}

// An existing folder named in the save panel is chosen, not entered: the backup folder itself
// moves nowhere, and an older backup is replaced once the user says so.
void TestTWJournalPrefsStorage::backupFolderNamedInTheRealPanel()
{
    QFETCH(bool, same);
    QFETCH(bool, typedPath);
    Journals fixture;
    QTemporaryDir work;
    const QString backup = work.filePath(QStringLiteral("Backups/Journal Backup"));
    // The same helper makes the current backup and, further down, the older one, so both are
    // folders the program knows as backups.
    makeOlderBackup(backup);
    defaults().setString(PlPath::abbreviateWithTilde(backup), TWDefaultsKeys::backupDirectory);
    const QStringList backupTree = describeTree(backup);
    const QString chosen = same ? backup : work.filePath(QStringLiteral("Elsewhere/Journal Backup"));
    if (!same) {
        makeOlderBackup(chosen);
        // Without this file the two backups would hold the same things, and a replacement could
        // not be told from a folder left alone.
        QVERIFY(BackupTest::writeFile(chosen + QStringLiteral("/only in the older backup"), "old"));
    }

    PrefsTest::Window prefs(fixture);
    RealPanel::Shown widgets;
    // The answer is ready for any alert. For the same folder none may come, and the empty list of
    // titles checks that.
    RealPanel::Watcher watcher([](const PlAlert&) { return QStringLiteral("Replace"); });
    prefs.control<QPushButton>(QStringLiteral("changeBackupDirectoryButton"))->click();
    QFileDialog* panel = RealPanel::waitForShownFileDialog();
    QVERIFY(panel);
    if (typedPath) {
        RealPanel::typePathAndReturn(panel, chosen);
    } else {
        panel->setDirectory(QFileInfo(chosen).path());
        // The dialog reads a folder in the background. The test waits for the row to appear, so
        // that the typed name meets a listing that already holds the folder.
        QTRY_VERIFY(RealPanel::rowNamed(panel, QFileInfo(chosen).fileName()).isValid());
        RealPanel::typeName(panel, QFileInfo(chosen).fileName());
        RealPanel::clickAccept(panel);
    }
    QTRY_VERIFY(RealPanel::fileDialogs().isEmpty());
    if (same) {
        // Choosing the same folder changes nothing that could be waited for, so the remaining
        // events are run once before the check.
        QCoreApplication::processEvents();
        QCOMPARE(watcher.titles, QStringList());
    } else {
        QTRY_VERIFY(!QFileInfo::exists(backup));
        QCOMPARE(watcher.titles, QStringList{QStringLiteral(
                                     "\"Journal Backup\" already exists. Do you want to replace it?")});
    }
    // In the replacing rows this also shows that the file found only in the older backup is gone
    // and was not merged.
    QCOMPARE(describeTree(chosen), backupTree);
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::backupDirectory), PlPath::abbreviateWithTilde(chosen));
    QCOMPARE(prefs.state(QStringLiteral("backupDirectoryDisplay")), chosen);
    prefs.close();
}

void TestTWJournalPrefsStorage::aBackupNameOfDotsIsUsedAsTypedInTheRealPanel_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("used"); // the name of the folder the backup moves to
    QTest::newRow("an extension goes") << "Journal Backup.old"
                                       << "Journal Backup";
    QTest::newRow("dots only") << "..."
                               << "...";
    QTest::newRow("nothing but dots left") << "..old"
                                           << "..old";
}

// The backup panel drops a typed name's extension, but never down to "." or "..": the backup
// moves to the folder named in the panel's folder, not to that folder or its parent.
void TestTWJournalPrefsStorage::aBackupNameOfDotsIsUsedAsTypedInTheRealPanel()
{
    QFETCH(QString, typed);
    QFETCH(QString, used);
    Journals fixture;
    QTemporaryDir work;
    const QString oldBackup = BackupTest::makeJournalsFolder(work.filePath(QStringLiteral("Backups")));
    defaults().setString(PlPath::abbreviateWithTilde(oldBackup), TWDefaultsKeys::backupDirectory);
    const QStringList backupTree = describeTree(oldBackup);
    const QString elsewhere = work.filePath(QStringLiteral("Elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString to = elsewhere + QLatin1Char('/') + used;

    PrefsTest::Window prefs(fixture);
    RealPanel::Shown widgets;
    // Given no answers, because no alert is expected here; the empty list of titles below confirms
    // it.
    RealPanel::Watcher watcher;
    prefs.control<QPushButton>(QStringLiteral("changeBackupDirectoryButton"))->click();
    QFileDialog* panel = RealPanel::waitForShownFileDialog();
    QVERIFY(panel);
    panel->setDirectory(elsewhere);
    RealPanel::typeName(panel, typed);
    RealPanel::pressReturn(panel);
    QTRY_VERIFY(RealPanel::fileDialogs().isEmpty());
    // The panel closes before the move has ended, so the old folder's going is waited for
    // separately.
    QTRY_VERIFY(!QFileInfo::exists(oldBackup));

    QCOMPARE(watcher.titles, QStringList());
    QCOMPARE(describeTree(to), backupTree);
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::backupDirectory), PlPath::abbreviateWithTilde(to));
    // QDir::Hidden is needed because "..." and "..old" start with a dot. NoDotAndDotDot leaves out
    // only "." and "..", so a folder really named "..." is still listed. One name in the list also
    // means that no working item was left.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{used});
    prefs.close();
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output has
// to be included at the end, after the class.
PENLOFT_TEST_MAIN(TestTWJournalPrefsStorage)
#include "tst_twjournalprefsstorage.moc"
