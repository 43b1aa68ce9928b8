/*
 * Runs the application's launch inside the test process and checks what it leaves behind: the
 * controller's paths, the stored settings, the files on disk, the alerts and the log. A test lays
 * out a journals folder and settings, queues the answers for the alerts and the password window,
 * calls launch() and then looks at the result. The answers have to be queued first, because the
 * launch runs to its end within that one call. Between tests, init() and cleanup() exchange the
 * temporary home and the in-memory keychain, while the settings are reached through one shared
 * store. The last test starts a separate program instead, to see the exit code of a real process.
 */
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlLog.h"
#include "PlSearchField.h"
#include "PlUserDefaults.h"
#include "PlWindowStyle.h"
#include "ProgramHome.h"
#include "TWBackupManager.h"
#include "TWDefaultsKeys.h"
#include "TWJEntryManager.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWKFileManagerUtils.h"
#include "TWKSRTabView.h"
#include "TWKSplitView.h"
#include "TWKThinSplitView.h"
#include "TWKeychainUtil.h"
#include "TWLibraryManager.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"
#include "TWPFFolderFinder.h"
#include "TWPassProtection.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Paths below the home are stored with the home shortened to "~", while pathStart() and
// pathToJournal() return full paths. A root at <home>/Documents/Penloft is thus stored as
// "~/Documents/Penloft", and the tests compare the two forms separately.
const QString kSaveDirectory = QStringLiteral("Save Directory");
// Holds the whole path of the current journal, root included, not just its name. When the root has
// moved, this value is stale too, and the tests expect the launch to store it again below the new
// root.
const QString kLastJournal = QStringLiteral("Save Directory Last Journal");
const QString kMainPasswordRequired = QStringLiteral("Main Password Required");
// Compared with the titles of all recorded alerts to tell the reminder from other alerts of the
// same launch.
const QString kReminderTitle = QStringLiteral("Encryption Switched On");
const QString kMissingFolderTitle = QStringLiteral(
    "Penloft cannot locate your journals folder. It may have been moved or deleted, or Penloft "
    "may have lost its record of where the folder is kept.");

// The shared store that the launch works with as well: what a test sets here before launch() is
// what the launch finds, and what the launch stores is read back through it.
PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Makes missing parents too and also succeeds when the folder is already there, so a nested name
// such as "2008/03 March" can be passed in one call.
bool makeFolder(const QString& path)
{
    return QDir().mkpath(path);
}

// Replaces any earlier content and returns false when the file cannot be opened or not every byte
// was taken. With empty bytes, write() returns 0, which equals the size, so an empty file counts
// as success. Parent folders are not made: they have to exist.
bool writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A journals folder as later versions leave it: the identifier file, the several-journals marker
// and one folder per journal.
void makeJournalsFolder(const QString& root, const QStringList& journals, bool severalJournalsMarker = true)
{
    // QVERIFY leaves the function it stands in with a plain return, so this helper has to stay
    // void.
    QVERIFY(makeFolder(root));
    // The explicit empty array replaces writeFile()'s default content "x", so the identifier file
    // has no bytes.
    QVERIFY(writeFile(QDir(root).filePath(TWJournalFolderNames::identifierFile), QByteArray()));
    // Without this marker the root looks like one not yet converted to several journals. Tests
    // pass false either to have the conversion happen or to show that it stays away.
    if (severalJournalsMarker)
        QVERIFY(TWJournalMarkers::writeMarker(root, TWJournalFolderNames::fleagleMarker));
    // A journal name may contain a slash; makeFolder() then makes the folders in between as well.
    for (const QString& journal : journals)
        QVERIFY(makeFolder(QDir(root).filePath(journal)));
}

// The items below a folder, without the identifier and time files that the journals list gives
// every journal it lists.
QStringList treeOf(const QString& folder)
{
    QStringList entries;
    // The Hidden flag matters: the identifier file and other names with a leading dot would
    // otherwise be missing from the list. Subdirectories makes the walk recursive, but symbolic
    // links to folders are not followed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A launch may add these two files to the journals it lists, so a comparison of the tree
        // before and after would fail on them although nothing was moved.
        if (it.fileName() == QLatin1String(".journal_nonvolatile") ||
            it.fileName() == QLatin1String(".journal_nonvolatile_t"))
            continue;
        // Only relative paths are kept. Two equal lists show that no item was added, removed,
        // renamed or moved, but say nothing about the content of the files.
        entries.append(QDir(folder).relativeFilePath(path));
    }
    // The iterator promises no order, so the lists are sorted before they are compared.
    entries.sort();
    return entries;
}

// Tells whether the folder carries the bundle flag. The attribute is read as two bytes, high byte
// first: 0x12 and 0x34 would give 0x1234, which is then tested against the flag's bit.
bool isMarkedAsPackage(const QString& path)
{
    unsigned char flags[2] = {0, 0};
    // getxattr returns the length of the value, or -1 when the attribute is absent or longer than
    // the buffer. Any result other than 2 therefore means "not marked".
    if (::getxattr(QFile::encodeName(path).constData(), TWKFinderFlagsAttributeName, flags, sizeof flags) !=
        2)
        return false;
    return ((flags[0] << 8) | flags[1]) & TWKFinderFlag::HasBundle;
}

// Tries to set an attribute on a scratch file, since some file systems refuse user attributes. A
// scratch file that could not be written also gives false, because setxattr fails on a missing
// path. Callers use the answer to leave out checks the file system cannot meet.
bool fileSystemKeepsAttributes(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".xattr-probe")));
    writeFile(QString::fromLocal8Bit(probe));
    const bool keeps = ::setxattr(probe.constData(), "user.penloft.probe", "1", 1, 0) == 0;
    // The scratch file is removed again so that it does not show up in a later treeOf() of the
    // same folder.
    QFile::remove(QString::fromLocal8Bit(probe));
    return keeps;
}

// While it lives, this process can open no file, so no file can be written (as in a folder that
// cannot be written to; root passes every permission check, so tests make writes fail this way).
class FilesCannotBeOpened
{
public:
    // Saves the current limit and then lowers it. Descriptors that are already open keep working;
    // only new ones are refused.
    FilesCannotBeOpened()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_previous);
        // Starts from the saved values so that the hard limit stays as it was. Only the soft limit
        // drops, and a process may raise that again up to the hard limit without special rights.
        rlimit none = m_previous;
        // A new descriptor must have a number below the soft limit, so with 0 even the lowest
        // number is refused.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_NOFILE, &none);
    }
    ~FilesCannotBeOpened() { ::setrlimit(RLIMIT_NOFILE, &m_previous); }
    // A copy would put the limit back at its own destruction while the other object still counts
    // on files being refused.
    FilesCannotBeOpened(const FilesCannotBeOpened&) = delete;
    FilesCannotBeOpened& operator=(const FilesCannotBeOpened&) = delete;

private:
    rlimit m_previous{};
};

} // namespace

// Holds the test functions and the little state they share. Qt Test calls init() and cleanup()
// around each test function and, for those with a _data function, around each row, so a row never
// sees the home or the keychain of the row before.
class TestTWJournalLaunch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mainDescriptionConnectsTheOutlets();
    void firstRunCreatesTheFolderAndShowsTheWindow();
    void secondStartFindsTheFolderAndTheSameJournal();
    void aJournalsFolderOthersCanReadIsLoggedAndLeftAlone_data();
    void aJournalsFolderOthersCanReadIsLoggedAndLeftAlone();
    void quilletRootIsRewrittenToPenloft();
    void missingRootFoundByTheSearch();
    void missingRootFoundWithoutTheStoredJournal();
    void foundFolderWithoutTheStoredJournalConvertsNothing();
    void firstRunFolderWithoutAStoredJournalConvertsNothing();
    void missingRootCreateNew();
    void missingRootCreateNewFallsBackToTheDefaultFolder();
    void missingRootCreateNewWritesThePasswordMarker();
    void missingRootCreateNewTellsWhenThePasswordMarkerFails();
    void missingRootQuitEndsAtOnceAndWritesNothing();
    void singleJournalRootIsConvertedOnce();
    void lastJournalFolderByTheJournalsListRule();
    void aLinkLeadingBackIntoTheJournalsIsNoCurrentJournal_data();
    void aLinkLeadingBackIntoTheJournalsIsNoCurrentJournal();
    void aStoredJournalWithAReservedNameIsNoCurrentJournal();
    void launchPassword_data();
    void launchPassword();
    void securityBreachRestoresTheSettingAndStillAsks();
    void markerOnARootFoundByTheSearchIsHonoured();
    void encryptionKeyReminderRunsOnlyWithoutANotice_data();
    void encryptionKeyReminderRunsOnlyWithoutANotice();
    void awakeFromNibRestoresRecentsAndViewRanges();
    void processQuitBeforeTheEventLoopExitsWithZero();

private:
    std::unique_ptr<TWMainNib> launch();
    QString home(const QString& relative = {}) const;
    void setMainPassword(const QString& password);

    // Destroying it deletes the folder with all its content, so it has to outlive whatever a test
    // does in the home.
    std::unique_ptr<QTemporaryDir> m_home;
    // Not owned: it points into the backend that init() hands to PlKeychain, and must not be used
    // after cleanup() has taken that backend away.
    PlKeychainMemory* m_keychain = nullptr;
};

void TestTWJournalLaunch::init()
{
    // A new, empty home for every launch; the defaults store itself stays where the test main put it.
    m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/penloft-home-XXXXXX"));
    QVERIFY(m_home->isValid());
    // The launch works out its default folders from the home, so the switch has to come before any
    // launch() and before settings with "~" paths are used.
    ProgramHome::useEmptyHome(m_home->path());
    // Names a desktop folder inside the temporary home, in place of any value this variable had in
    // the tester's own environment.
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(home(QStringLiteral("Desktop"))));
    auto keychain = std::make_unique<PlKeychainMemory>();
    // The pointer is taken before the move, because the unique_ptr is null afterwards.
    m_keychain = keychain.get();
    PlKeychain::setBackend(std::move(keychain));
}

// Runs after a failed test as well. The main window and controller a test launched are locals of
// the test function, so they are gone before the keychain and the home are taken away here.
void TestTWJournalLaunch::cleanup()
{
    PlKeychain::setBackend(nullptr);
    m_keychain = nullptr;
    m_home.reset();
}

// Gives the full path of an item in the temporary home without checking that it exists: with the
// home at /tmp/penloft-home-abc, "Penloft" gives /tmp/penloft-home-abc/Penloft. Without an
// argument it is the home itself.
QString TestTWJournalLaunch::home(const QString& relative) const
{
    return relative.isEmpty() ? m_home->path() : QDir(m_home->path()).filePath(relative);
}

// Stores only the keychain item. That alone does not make a launch ask for it: the "Main Password
// Required" setting and the dongleMarker file in the journals folder are separate, and each test
// sets those it needs.
void TestTWJournalLaunch::setMainPassword(const QString& password)
{
    QCOMPARE(PlKeychain::add(TWKeychainNames::mainPasswordService(), TWKeychainNames::passwordsAccount(),
                             password),
             PlKeychainStatus::Ok);
}

// Loads the main description and then runs the launch step on its controller, in the order of a
// real start. Null means that the description failed to load. A launch that ended early, for
// instance by "Quit", still returns the object, so that terminatedDuringLaunch() and
// launchExitCode() can be read. Destroying the result and calling this again stands for a restart
// of the program.
std::unique_ptr<TWMainNib> TestTWJournalLaunch::launch()
{
    std::unique_ptr<TWMainNib> nib = TWMainNib::load();
    if (nib)
        nib->journal()->applicationDidFinishLaunching();
    return nib;
}

// Only loads the description and does not run the launch, so all that is checked here comes from
// the loading itself.
void TestTWJournalLaunch::mainDescriptionConnectsTheOutlets()
{
    // Set up before the load, because the messages looked for at the end are written while it
    // runs.
    PlLog::Capture log;
    std::unique_ptr<TWMainNib> nib = TWMainNib::load();
    QVERIFY(nib);
    TWJournal* journal = nib->journal();
    QCOMPARE(journal->mainJournalWindow(), nib->mainWindow());
    QCOMPARE(journal->libraryManager(), nib->libraryManager());
    QCOMPARE(journal->entryManager(), nib->entryManager());
    QCOMPARE(journal->backupManager(), nib->backupManager());
    // Both sides of QCOMPARE need the same type, so the controller is converted to the interface
    // type through which the backup manager knows it.
    QCOMPARE(nib->backupManager()->twJournal(), static_cast<TWBackupManagerHost*>(journal));

    // The exact kit classes, not the base classes a plain loader falls back to.
    QVERIFY(qobject_cast<TWKThinSplitView*>(journal->mainSplitView()));
    QVERIFY(journal->entrySplitView());
    // qobject_cast would also accept a subclass. Comparing the meta-objects demands exactly this
    // class.
    QCOMPARE(journal->entrySplitView()->metaObject(), &TWKSplitView::staticMetaObject);
    QVERIFY(journal->searchField());
    QVERIFY(journal->searchFieldMenu());
    QVERIFY(journal->entryTemplatesMenu());

    // The library pane and the entry area are the two panes of the main split view; the entry
    // area holds the entry split view (and, while it is shown, the tag panel above it).
    const QList<QWidget*> panes = journal->mainSplitView()->subviews();
    // The size is checked first because at() must not be called with an index outside the list; a
    // failed QCOMPARE leaves the test before that happens.
    QCOMPARE(panes.size(), 2);
    QCOMPARE(panes.at(0), nib->libraryManager()->libraryView());
    QCOMPARE(panes.at(1)->objectName(), QStringLiteral("entryPaneView"));
    QCOMPARE(journal->entrySplitView()->parentWidget(), panes.at(1));
    QVERIFY(journal->mainSplitView()->isVertical());

    // The entry area is the session tab view, the first pane of the entry split view, whose
    // divider the tab strip's grip may drag; the main window has the textured look.
    TWKSRTabView* tabView = nib->entryManager()->entryTabView();
    QVERIFY(tabView);
    QCOMPARE(tabView->metaObject(), &TWKSRTabView::staticMetaObject);
    // value(0) gives a null pointer for an empty list, so a missing pane shows as a failed
    // comparison.
    QCOMPARE(journal->entrySplitView()->subviews().value(0), static_cast<QWidget*>(tabView));
    QVERIFY(journal->entrySplitView()->canDragFromOutside());
    QVERIFY(PlWindowStyle::hasTexturedBackground(tabView));

    QCOMPARE(nib->mainWindow()->frameAutosaveName(), QStringLiteral("Penloft Window Frame"));
    QVERIFY(journal->isNewSelection());
    // On failure the whole captured log is printed, which names the outlet that was not connected.
    QVERIFY2(!log.contains(QStringLiteral("Missing outlet")),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    QVERIFY(!log.contains(QStringLiteral("Failed to load")));
}

// No folder and no stored path: the launch has to choose the default root below .local/share, make
// the first journal there and store the root.
void TestTWJournalLaunch::firstRunCreatesTheFolderAndShowsTheWindow()
{
    // Nothing is queued in these two. They record what comes up, and their zero counts further
    // down show that a first run asks the user nothing.
    PlAlertResponder alerts;
    TWPassProtection::Script passwords;
    PlLog::Capture log;
    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib);
    TWJournal* journal = nib->journal();

    const QString root = home(QStringLiteral(".local/share/Penloft"));
    QVERIFY(!journal->terminatedDuringLaunch());
    QVERIFY(journal->finishedLaunching());
    QCOMPARE(journal->pathStart(), root);
    QCOMPARE(journal->pathToJournal(), root + QStringLiteral("/My First Journal"));
    QVERIFY(QFileInfo(journal->pathToJournal()).isDir());
    QCOMPARE(defaults().stringForKey(kSaveDirectory), QStringLiteral("~/.local/share/Penloft"));
    QVERIFY(nib->mainWindow()->isVisible());
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(passwords.runs(), 0);
    // The new folder already holds several journals' layout, and says so.
    QFile marker(QDir(root).filePath(TWJournalFolderNames::fleagleMarker));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(marker.readAll(), TWJournalMarkers::markerFileContents());
    // The package mark is an extended attribute, so it can only be expected where the file system
    // stores such attributes.
    if (fileSystemKeepsAttributes(home()))
        QVERIFY(isMarkedAsPackage(root));
    // The launch notes the system it runs on, in the application layer's log category.
    const qsizetype running = log.lines().indexOf(QRegularExpression(QStringLiteral("Running on .*")));
    QVERIFY(running >= 0);
    QCOMPARE(log.categories().at(running), QByteArray("penloft.app"));
}

void TestTWJournalLaunch::secondStartFindsTheFolderAndTheSameJournal()
{
    PlAlertResponder alerts;
    QString firstRoot;
    QString firstJournal;
    {
        // The first launch lives in a block of its own, so its window and controller are gone
        // before the second one starts. Only the two paths are carried out of it.
        std::unique_ptr<TWMainNib> nib = launch();
        QVERIFY(nib && nib->journal()->finishedLaunching());
        firstRoot = nib->journal()->pathStart();
        firstJournal = nib->journal()->pathToJournal();
    }
    // Taken after the first launch has been destroyed, so anything it wrote while closing down is
    // part of the expected tree.
    const QStringList treeAfterFirstRun = treeOf(firstRoot);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(nib->journal()->pathStart(), firstRoot);
    QCOMPARE(nib->journal()->pathToJournal(), firstJournal);
    QVERIFY(nib->mainWindow()->isVisible());
    // Nothing was converted or moved.
    QCOMPARE(treeOf(firstRoot), treeAfterFirstRun);
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::aJournalsFolderOthersCanReadIsLoggedAndLeftAlone_data()
{
    // The modes are octal. Of the bits for group and others, 0755 leaves 055 and 0750 leaves 050,
    // both with a read bit; 0700 leaves none and is the one row that expects no log line.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("logged");
    QTest::newRow("everyone may read") << 0755 << true;
    QTest::newRow("the group may read") << 0750 << true;
    QTest::newRow("private") << 0700 << false;
}

void TestTWJournalLaunch::aJournalsFolderOthersCanReadIsLoggedAndLeftAlone()
{
    // The user may share the folder on purpose: the launch says so in the log and changes nothing.
    QFETCH(int, mode);
    QFETCH(bool, logged);
    PlAlertResponder alerts;
    const QString root = home(QStringLiteral("Documents/Penloft"));
    makeJournalsFolder(root, {QStringLiteral("Travel")});
    defaults().setString(QStringLiteral("~/Documents/Penloft"), kSaveDirectory);
    // Set with chmod after the folder was made, because the mode of a new folder depends on the
    // umask of the process, while chmod sets exactly the bits given.
    QVERIFY(::chmod(QFile::encodeName(root).constData(), mode_t(mode)) == 0);

    PlLog::Capture log;
    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    const QStringList lines = log.lines().filter(QStringLiteral("can be read by other users"));
    // Exactly one line is expected, so a message repeated during the same launch fails as well.
    QCOMPARE(lines.size(), logged ? 1 : 0);
    if (logged)
        QVERIFY(lines.first().contains(root));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(root).constData(), &info), 0);
    // st_mode also holds the file type. The mask 07777 leaves the permission bits: 040755 for a
    // folder becomes 0755, which can be compared with the row's mode.
    QCOMPARE(int(info.st_mode & 07777), mode);
    QCOMPARE(alerts.count(), 0);
}

// The settings name ~/Documents/Quillet, which still exists, next to a complete
// ~/Documents/Penloft. The launch is expected to take the Penloft folder, so this is not the case
// of a missing root.
void TestTWJournalLaunch::quilletRootIsRewrittenToPenloft()
{
    PlAlertResponder alerts;
    const QString root = home(QStringLiteral("Documents/Penloft"));
    makeJournalsFolder(root, {QStringLiteral("Alpha"), QStringLiteral("Travel")});
    const QString former = home(QStringLiteral("Documents/Quillet"));
    QVERIFY(makeFolder(former + QStringLiteral("/Travel")));
    defaults().setString(QStringLiteral("~/Documents/Quillet"), kSaveDirectory);
    // The stored journal has to move along: ~/Documents/Quillet/Travel becomes
    // ~/Documents/Penloft/Travel. Travel also exists in the new folder, so it can stay the current
    // journal.
    defaults().setString(QStringLiteral("~/Documents/Quillet/Travel"), kLastJournal);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(defaults().stringForKey(kSaveDirectory), QStringLiteral("~/Documents/Penloft"));
    QCOMPARE(nib->journal()->pathStart(), root);
    QCOMPARE(nib->journal()->pathToJournal(), root + QStringLiteral("/Travel"));
    QCOMPARE(defaults().stringForKey(kLastJournal), QStringLiteral("~/Documents/Penloft/Travel"));
    QVERIFY(QFileInfo(former + QStringLiteral("/Travel")).isDir()); // the old folder is left alone
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::missingRootFoundByTheSearch()
{
    PlAlertResponder alerts;
    const QString moved = home(QStringLiteral("Archive/Moved/Penloft"));
    // Travel is in the middle of the sorted list on purpose. Without the stored name the launch
    // would take the last one, Zoo, so ending up at Travel shows that the name was carried over
    // from the old path.
    makeJournalsFolder(moved, {QStringLiteral("Alpha"), QStringLiteral("Travel"), QStringLiteral("Zoo")});
    defaults().setString(QStringLiteral("~/Old/Penloft"), kSaveDirectory);
    defaults().setString(QStringLiteral("~/Old/Penloft/Travel"), kLastJournal);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(nib->journal()->pathStart(), moved);
    QCOMPARE(defaults().stringForKey(kSaveDirectory), QStringLiteral("~/Archive/Moved/Penloft"));
    QCOMPARE(nib->journal()->pathToJournal(), moved + QStringLiteral("/Travel"));
    QCOMPARE(defaults().stringForKey(kLastJournal), QStringLiteral("~/Archive/Moved/Penloft/Travel"));
    // The search must not make the old location again on its way to the new one.
    QVERIFY(!QFileInfo::exists(home(QStringLiteral("Old"))));
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::missingRootFoundWithoutTheStoredJournal()
{
    // The stored journal is not in the found folder: the last journal of the list, as when none is
    // stored.
    PlAlertResponder alerts;
    const QString moved = home(QStringLiteral("Moved/Penloft"));
    makeJournalsFolder(moved, {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    defaults().setString(QStringLiteral("~/Old/Penloft"), kSaveDirectory);
    defaults().setString(QStringLiteral("~/Old/Penloft/Travel"), kLastJournal);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(nib->journal()->pathToJournal(), moved + QStringLiteral("/Beta"));
    // The journal chosen instead is stored too, so the stale ~/Old/Penloft/Travel does not stay in
    // the settings.
    QCOMPARE(defaults().stringForKey(kLastJournal), QStringLiteral("~/Moved/Penloft/Beta"));
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::foundFolderWithoutTheStoredJournalConvertsNothing()
{
    // A folder the first run made (no several-journals marker), moved by the user; the stored
    // journal is in neither the old nor the found folder. The journals stay where they are and the
    // last of the list becomes current.
    PlAlertResponder alerts;
    const QString moved = home(QStringLiteral("Documents/Penloft"));
    makeJournalsFolder(moved, {TWJournalFolderNames::firstJournal, QStringLiteral("Work")}, false);
    // Gives the journal some content, so a conversion that moved items around would show in the
    // tree.
    QVERIFY(writeFile(moved + QStringLiteral("/Work/note.txt")));
    defaults().setString(QStringLiteral("~/.local/share/Penloft"), TWDefaultsKeys::saveDirectory);
    defaults().setString(QStringLiteral("~/.local/share/Penloft/Travel"),
                         TWDefaultsKeys::saveDirectoryLastJournal);
    const QStringList treeBefore = treeOf(moved);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(nib->journal()->pathStart(), moved);
    // treeOf() would list a new several-journals marker too, so equal trees mean that the launch
    // neither moved anything nor added that marker.
    QCOMPARE(treeOf(moved), treeBefore);
    QCOMPARE(nib->journal()->pathToJournal(), moved + QStringLiteral("/Work"));
    QCOMPARE(defaults().stringForKey(TWDefaultsKeys::saveDirectoryLastJournal),
             QStringLiteral("~/Documents/Penloft/Work"));
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::firstRunFolderWithoutAStoredJournalConvertsNothing()
{
    // Settings that name the folder but no current journal (the key removed, or settings carried
    // over from another computer) on a folder the first run made.
    PlAlertResponder alerts;
    QString root;
    {
        // The folder is made by a real first run, not by makeJournalsFolder(), so it has exactly
        // the markers such a run leaves.
        std::unique_ptr<TWMainNib> nib = launch();
        QVERIFY(nib && nib->journal()->finishedLaunching());
        root = nib->journal()->pathStart();
    }
    // A second journal with a year folder inside, added after the first launch has ended. It sorts
    // after "My First Journal" and is therefore the one expected as the last of the list.
    QVERIFY(makeFolder(root + QStringLiteral("/Work/2024")));
    defaults().removeObjectForKey(TWDefaultsKeys::saveDirectoryLastJournal);
    const QStringList treeBefore = treeOf(root);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(treeOf(root), treeBefore);
    QCOMPARE(nib->journal()->pathToJournal(), root + QStringLiteral("/Work"));
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::missingRootCreateNew()
{
    PlAlertResponder alerts;
    // The alert comes up inside launch(), so its answer has to be waiting beforehand.
    alerts.queueButton(QStringLiteral("Create New"));
    defaults().setString(QStringLiteral("~/Gone/Penloft"), kSaveDirectory);
    defaults().setString(QStringLiteral("~/Gone/Penloft/Travel"), kLastJournal);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    // The count comes first: last() needs at least one recorded alert.
    QCOMPARE(alerts.count(), 1);
    const PlAlertRecord alert = alerts.last();
    QCOMPARE(alert.title, kMissingFolderTitle);
    QCOMPARE(
        alert.message,
        QStringLiteral("Do you want to create a new, empty folder? If you would prefer to retrieve your old "
                       "folder, you must quit now and move the folder back to where it was."));
    // The order counts: missingRootCreateNewTellsWhenThePasswordMarkerFails() answers this same
    // alert with its first button to choose "Create New".
    QCOMPARE(alert.buttons, QStringList({QStringLiteral("Create New"), QStringLiteral("Quit")}));

    const QString root = home(QStringLiteral("Gone/Penloft"));
    QCOMPARE(nib->journal()->pathStart(), root);
    QCOMPARE(defaults().stringForKey(kSaveDirectory), QStringLiteral("~/Gone/Penloft"));
    // A new folder holds one new journal, never the old journal path.
    QCOMPARE(nib->journal()->pathToJournal(), root + QStringLiteral("/My First Journal"));
    QVERIFY(QFileInfo(nib->journal()->pathToJournal()).isDir());
    QVERIFY(TWJournalMarkers::markerExists(root, TWJournalFolderNames::fleagleMarker));
    // The password marker is absent because this test does not require the main password;
    // missingRootCreateNewWritesThePasswordMarker() covers the other case.
    QVERIFY(!TWJournalMarkers::markerExists(root, TWJournalFolderNames::dongleMarker));
    QVERIFY(nib->mainWindow()->isVisible());
}

// "Create New" normally makes the folder at the stored path. Here that path cannot be made, so the
// launch has to fall back to the default root and store that one.
void TestTWJournalLaunch::missingRootCreateNewFallsBackToTheDefaultFolder()
{
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Create New"));
    // A plain file where a folder of the stored path would have to be made.
    QVERIFY(writeFile(home(QStringLiteral("Blocked"))));
    defaults().setString(QStringLiteral("~/Blocked/Penloft"), kSaveDirectory);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    const QString fallback = home(QStringLiteral(".local/share/Penloft"));
    QCOMPARE(nib->journal()->pathStart(), fallback);
    QCOMPARE(defaults().stringForKey(kSaveDirectory), QStringLiteral("~/.local/share/Penloft"));
    QVERIFY(QFileInfo(fallback + QStringLiteral("/My First Journal")).isDir());
    QVERIFY(QFileInfo(home(QStringLiteral("Blocked"))).isFile());
}

void TestTWJournalLaunch::missingRootCreateNewWritesThePasswordMarker()
{
    // A new folder for a user who requires the main password is protected at once.
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Create New"));
    TWPassProtection::Script passwords;
    passwords.queuePassword(QStringLiteral("right one"));
    setMainPassword(QStringLiteral("right one"));
    defaults().setString(QStringLiteral("~/Gone/Penloft"), kSaveDirectory);
    defaults().setBool(true, kMainPasswordRequired);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QVERIFY(TWJournalMarkers::markerExists(home(QStringLiteral("Gone/Penloft")),
                                           TWJournalFolderNames::dongleMarker));
    // The marker written for the new folder counts in the same launch: the password window runs
    // once and the first answer is accepted.
    QCOMPARE(passwords.runs(), 1);
    QCOMPARE(passwords.attempts(), 1);
    QCOMPARE(alerts.count(), 1); // the missing-folder alert, no breach alert
}

// Makes only the marker file fail, not the folder. Making a folder needs no descriptor, so
// "Gone/Penloft" still appears while opening a file in it is refused. The two alert callbacks mark
// the beginning and the end of that period.
void TestTWJournalLaunch::missingRootCreateNewTellsWhenThePasswordMarkerFails()
{
    // The marker alone makes later launches ask for the password: a folder left without it is
    // not protected, and the user hears of it.
    PlAlertResponder alerts;
    std::unique_ptr<FilesCannotBeOpened> noWrites;
    // The answer to the first alert is the last moment before the launch makes the folder.
    // Blocking files earlier would also disturb the loading and the reading of settings.
    alerts.queueCallback([&](const PlAlertRecord&) {
        noWrites = std::make_unique<FilesCannotBeOpened>();
        return PlAlertResponder::Answer{PlAlert::FirstButtonReturn, false}; // "Create New"
    });
    // Runs when the launch reports the missing protection. The limit is lifted here so that the
    // rest of the launch can open files again.
    alerts.queueCallback([&](const PlAlertRecord&) {
        noWrites.reset();
        return PlAlertResponder::Answer{PlAlert::FirstButtonReturn, false}; // "OK"
    });
    TWPassProtection::Script passwords;
    defaults().setString(QStringLiteral("~/Gone/Penloft"), TWDefaultsKeys::saveDirectory);
    defaults().setBool(true, TWDefaultsKeys::mainPasswordRequired);

    std::unique_ptr<TWMainNib> nib = launch();
    // Does nothing when the second alert has already lifted the limit. When that alert never came,
    // files have to be available again for the checks below.
    noWrites.reset();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    const QString root = home(QStringLiteral("Gone/Penloft"));
    QVERIFY(!TWJournalMarkers::markerExists(root, TWJournalFolderNames::dongleMarker));
    QCOMPARE(alerts.count(), 2);
    const PlAlertRecord alert = alerts.last();
    QCOMPARE(alert.title, QStringLiteral("Journals Folder Not Protected"));
    QVERIFY(alert.message.contains(root));
    QCOMPARE(alert.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    // No password window runs although the setting requires one, which is the state the second
    // alert tells the user about.
    QCOMPARE(passwords.runs(), 0);
}

void TestTWJournalLaunch::missingRootQuitEndsAtOnceAndWritesNothing()
{
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Quit"));
    defaults().setString(QStringLiteral("~/Gone/Penloft"), kSaveDirectory);
    defaults().setString(QStringLiteral("~/Gone/Penloft/Travel"), kLastJournal);
    // Writes out pending changes, so the picture of the settings taken next has nothing left to be
    // stored.
    QVERIFY(defaults().synchronize());
    const QVariantMap before = defaults().dictionaryRepresentation();
    const QStringList homeBefore = treeOf(home());

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib);
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, kMissingFolderTitle);
    // A launch ended by "Quit" is told apart by three values: ended early, exit code 0 and not
    // finished. The window stays hidden as well.
    QVERIFY(nib->journal()->terminatedDuringLaunch());
    QCOMPARE(nib->journal()->launchExitCode(), 0);
    QVERIFY(!nib->journal()->finishedLaunching());
    QVERIFY(!nib->mainWindow()->isVisible());
    QCOMPARE(defaults().dictionaryRepresentation(), before);
    QCOMPARE(treeOf(home()), homeBefore);
}

void TestTWJournalLaunch::singleJournalRootIsConvertedOnce()
{
    PlAlertResponder alerts;
    const QString root = home(QStringLiteral("Penloft"));
    const QString journal = root + QStringLiteral("/My First Journal");
    // The root of a single journal: its year folders, templates and loose files lie directly in
    // the root, beside folders that belong to no journal. The last argument leaves out the
    // several-journals marker, so the launch has to convert it.
    makeJournalsFolder(root,
                       {QStringLiteral("2007"), QStringLiteral("2008/03 March"), QStringLiteral("DropBox"),
                        QStringLiteral("Gallery Storage"), QStringLiteral("_entry_templates"),
                        QStringLiteral("My First Journal")},
                       false);
    QVERIFY(writeFile(root + QStringLiteral("/loose note.txt"), "root copy"));
    QVERIFY(writeFile(root + QStringLiteral("/.hidden"), "hidden"));
    // An item of the same name already in the journal is never replaced.
    QVERIFY(writeFile(root + QStringLiteral("/clash.txt"), "root clash"));
    QVERIFY(writeFile(journal + QStringLiteral("/clash.txt"), "journal clash"));
    defaults().setString(QStringLiteral("~/Penloft"), kSaveDirectory);
    // These two backup settings were made for the former layout. They are set here only to show
    // that the conversion removes them.
    defaults().setObject(QVariantMap{{QStringLiteral("Backup on Quit"), true}},
                         QStringLiteral("Backup Settings"));
    defaults().setString(QStringLiteral("~/Backups"), QStringLiteral("Backup Directory"));

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(nib->journal()->pathToJournal(), journal);
    QCOMPARE(defaults().stringForKey(kLastJournal), QStringLiteral("~/Penloft/My First Journal"));
    QVERIFY(!defaults().objectForKey(QStringLiteral("Backup Settings")).isValid());
    QVERIFY(!defaults().objectForKey(QStringLiteral("Backup Directory")).isValid());

    // What belongs to the journal has to be in the journal folder and gone from the root, so a
    // copy left behind fails too. "2008/03 March" checks that a folder moves with its content.
    for (const QString& moved : {QStringLiteral("2007"), QStringLiteral("2008/03 March"),
                                 QStringLiteral("_entry_templates"), QStringLiteral("loose note.txt")}) {
        QVERIFY2(QFileInfo::exists(journal + QLatin1Char('/') + moved), qPrintable(moved));
        QVERIFY2(!QFileInfo::exists(root + QLatin1Char('/') + moved), qPrintable(moved));
    }
    // These stay in the root: the shared folders, names with a leading dot, and clash.txt, whose
    // place in the journal was already taken.
    for (const QString& kept :
         {QStringLiteral("DropBox"), QStringLiteral("Gallery Storage"), QStringLiteral(".hidden"),
          QString(TWJournalFolderNames::identifierFile), QStringLiteral("clash.txt")})
        QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + kept), qPrintable(kept));
    QFile clash(journal + QStringLiteral("/clash.txt"));
    QVERIFY(clash.open(QIODevice::ReadOnly));
    // The journal's own text, not "root clash", shows that the existing file was not overwritten.
    QCOMPARE(clash.readAll(), QByteArray("journal clash"));

    // The marker: the filler text in UTF-16 after a byte-order mark.
    QFile marker(root + QLatin1Char('/') + TWJournalFolderNames::fleagleMarker);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    const QByteArray bytes = marker.readAll();
    // Two bytes for the byte-order mark and two for each of the 516 characters: 2 + 2 * 516 =
    // 1034.
    QCOMPARE(bytes.size(), 2 + 2 * 516);
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    // The +2 skips the byte-order mark. The length counts 16-bit units, not bytes.
    const QString filler = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), 516);
    QCOMPARE(filler, TWJournalMarkers::fillerText());
    QVERIFY(!QByteArray::fromBase64(filler.toLatin1()).isEmpty());

    // Once only: a later launch with the journal forgotten leaves a new root item where it is.
    nib.reset();
    defaults().removeObjectForKey(kLastJournal);
    // A second conversion would move this file into the journal, just as it moved "loose
    // note.txt". Finding it still in the root shows that there was none.
    QVERIFY(writeFile(root + QStringLiteral("/later.txt")));
    nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/later.txt")));
    QCOMPARE(nib->journal()->pathToJournal(), journal);
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::lastJournalFolderByTheJournalsListRule()
{
    // Without a stored journal: the last journal of the journals list (the computer's journals, then
    // the phone's), never a utility folder or a file.
    PlAlertResponder alerts;
    const QString root = home(QStringLiteral("Penloft"));
    // Of these only Alpha, Work and __pfm_Phone count as journals, with the phone's last, so
    // __pfm_Phone is expected. Sorting everything in the root by name would put "zzz notes.txt" at
    // the end.
    makeJournalsFolder(root, {QStringLiteral("Alpha"), QStringLiteral("__pfm_Phone"), QStringLiteral("Work"),
                              QStringLiteral("_entry_templates"), QStringLiteral("penloft_temp_files"),
                              QStringLiteral("Gallery Storage")});
    QVERIFY(writeFile(root + QStringLiteral("/zzz notes.txt")));
    defaults().setString(QStringLiteral("~/Penloft"), kSaveDirectory);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(nib->journal()->pathToJournal(), root + QStringLiteral("/__pfm_Phone"));
    QCOMPARE(defaults().stringForKey(kLastJournal), QStringLiteral("~/Penloft/__pfm_Phone"));

    // Without phone journals, the last computer journal in sorted order.
    nib.reset();
    QVERIFY(QDir(root + QStringLiteral("/__pfm_Phone")).removeRecursively());
    // The first launch stored the phone journal as the current one. The key is removed so that the
    // second launch again starts without a stored journal; Alpha and Work are left, and Work is
    // last.
    defaults().removeObjectForKey(kLastJournal);
    nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(nib->journal()->pathToJournal(), root + QStringLiteral("/Work"));
}

void TestTWJournalLaunch::aLinkLeadingBackIntoTheJournalsIsNoCurrentJournal_data()
{
    // Targets are relative to the journals folder, except one that starts with a slash. Only the
    // last row leads to a folder that neither contains the journals nor is their folder.
    QTest::addColumn<QString>("target"); // where the stored journal, a link "Zed", leads
    QTest::addColumn<bool>("taken");
    QTest::newRow("the folder above") << QStringLiteral("..") << false;
    QTest::newRow("the file system's root") << QStringLiteral("/") << false;
    QTest::newRow("the journals folder") << QStringLiteral(".") << false;
    QTest::newRow("a journal kept elsewhere") << QStringLiteral("../Elsewhere") << true;
}

void TestTWJournalLaunch::aLinkLeadingBackIntoTheJournalsIsNoCurrentJournal()
{
    // The stored journal, and the last one of the list, would both be the link: neither takes it.
    QFETCH(QString, target);
    QFETCH(bool, taken);
    PlAlertResponder alerts;
    const QString root = home(QStringLiteral("Penloft"));
    makeJournalsFolder(root, {QStringLiteral("Alpha")});
    QVERIFY(QDir().mkpath(home(QStringLiteral("Elsewhere"))));
    // With the root at /h/Penloft, ".." becomes /h, "." becomes /h/Penloft and "../Elsewhere"
    // becomes /h/Elsewhere. The target "/" is already absolute and stays as it is.
    const QString resolved =
        target.startsWith(QLatin1Char('/')) ? target : QDir::cleanPath(root + u'/' + target);
    // "Zed" sorts after Alpha, so the link would win both as the stored journal and as the last of
    // the list.
    const QString link = root + QStringLiteral("/Zed");
    QVERIFY(QFile::link(resolved, link));
    defaults().setString(QStringLiteral("~/Penloft"), kSaveDirectory);
    defaults().setString(QStringLiteral("~/Penloft/Zed"), kLastJournal);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    // When the link is accepted, the current journal is the path of the link, not of the folder it
    // leads to. Otherwise Alpha is the only journal left.
    QCOMPARE(nib->journal()->pathToJournal(), taken ? link : root + QStringLiteral("/Alpha"));
    // The journals list writes a journal's identifier and time files into it, and only into a journal.
    for (const QString& file :
         {QStringLiteral(".journal_nonvolatile"), QStringLiteral(".journal_nonvolatile_t")})
        QCOMPARE(QFileInfo::exists(resolved + u'/' + file), taken);
}

// A reserved name stored as the current journal (listed as one by an older version, or typed into
// the settings) is no journal: the launch takes the last of the list and writes nothing into it.
void TestTWJournalLaunch::aStoredJournalWithAReservedNameIsNoCurrentJournal()
{
    PlAlertResponder alerts;
    const QString root = home(QStringLiteral("Penloft"));
    // The reserved name is made as a folder here, like a journal, so that only its name can rule
    // it out.
    makeJournalsFolder(root, {QStringLiteral("Alpha"), TWJournalFolderNames::scratchPadFile});
    defaults().setString(QStringLiteral("~/Penloft"), kSaveDirectory);
    defaults().setString(QStringLiteral("~/Penloft/") + TWJournalFolderNames::scratchPadFile, kLastJournal);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(nib->journal()->pathToJournal(), root + QStringLiteral("/Alpha"));
    // Lists the folder directly, since treeOf() leaves out the very two files that a launch would
    // write into a journal.
    QCOMPARE(QDir(root + u'/' + TWJournalFolderNames::scratchPadFile)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::launchPassword_data()
{
    // Each row gives the keychain item, what is typed in turn, whether the launch completes and
    // how many tries fail. "Quit" is not counted as a try: with no item, an empty entry,
    // "anything" and then Quit make 2 failed attempts.
    QTest::addColumn<QString>("stored");    // the keychain item; empty: none
    QTest::addColumn<QStringList>("typed"); // "<quit>" presses Quit
    QTest::addColumn<bool>("launched");
    QTest::addColumn<int>("failedAttempts");

    const QString quit = QStringLiteral("<quit>");
    // The check mark is outside ASCII, so the row also shows that such a password survives being
    // stored and compared.
    QTest::newRow("right password") << QStringLiteral("s3cret ✓") << QStringList{QStringLiteral("s3cret ✓")}
                                    << true << 0;
    // The two entries differ only in the case of the first letter: upper and lower case count.
    QTest::newRow("wrong, then right")
        << QStringLiteral("s3cret") << QStringList{QStringLiteral("S3cret"), QStringLiteral("s3cret")} << true
        << 1;
    QTest::newRow("wrong, then quit")
        << QStringLiteral("s3cret") << QStringList{QStringLiteral("guess"), quit} << false << 1;
    QTest::newRow("empty never matches")
        << QStringLiteral("s3cret") << QStringList{QString(), quit} << false << 1;
    QTest::newRow("no password item: every try fails")
        << QString() << QStringList{QString(), QStringLiteral("anything"), quit} << false << 2;
}

void TestTWJournalLaunch::launchPassword()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, typed);
    QFETCH(bool, launched);
    QFETCH(int, failedAttempts);

    PlAlertResponder alerts;
    TWPassProtection::Script passwords;
    // Answers are queued in the order they are given. An alert answer is queued only together with
    // a try, never with "Quit", which looks up no password.
    for (const QString& answer : typed) {
        if (answer == QLatin1String("<quit>")) {
            passwords.queueLeftButton();
        } else {
            passwords.queuePassword(answer);
            // Without the item every try also says that it is missing.
            if (stored.isEmpty())
                alerts.queueButton(QStringLiteral("OK"));
        }
    }
    if (!stored.isEmpty())
        setMainPassword(stored);
    const QString root = home(QStringLiteral("Penloft"));
    makeJournalsFolder(root, {QStringLiteral("Travel")});
    // Marker and setting agree in this test, so no breach alert mixes with the alerts counted
    // below.
    QVERIFY(TWJournalMarkers::writeMarker(root, TWJournalFolderNames::dongleMarker));
    defaults().setString(QStringLiteral("~/Penloft"), kSaveDirectory);
    defaults().setString(QStringLiteral("~/Penloft/Travel"), kLastJournal);
    defaults().setBool(true, kMainPasswordRequired);
    QVERIFY(defaults().synchronize());
    const QVariantMap before = defaults().dictionaryRepresentation();

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib);
    // One window takes all the tries; a wrong password does not open a new one.
    QCOMPARE(passwords.runs(), 1);
    QCOMPARE(passwords.unexpected(), 0);
    // No answer may be left over, which shows that the window did not close before the last
    // scripted step.
    QCOMPARE(passwords.pendingAnswers(), 0);
    QCOMPARE(passwords.failedAttempts(), failedAttempts);
    QCOMPARE(passwords.headings(), QStringList{QStringLiteral("Welcome to Penloft")});
    QCOMPARE(passwords.leftButtons(), QStringList{QStringLiteral("Quit")});
    // With no keychain item each failed try brings one alert. With an item, a wrong password is
    // counted without an alert.
    QCOMPARE(alerts.count(), stored.isEmpty() ? failedAttempts : 0);
    for (const PlAlertRecord& alert : alerts.alerts())
        QCOMPARE(alert.title, QStringLiteral("Penloft Main Password Is Missing"));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    QCOMPARE(nib->journal()->finishedLaunching(), launched);
    QCOMPARE(nib->mainWindow()->isVisible(), launched);
    if (launched) {
        QCOMPARE(nib->journal()->pathToJournal(), root + QStringLiteral("/Travel"));
    } else {
        QVERIFY(nib->journal()->terminatedDuringLaunch());
        QCOMPARE(nib->journal()->launchExitCode(), 0);
        // Failed tries and "Quit" must leave the settings exactly as they were before the launch.
        QCOMPARE(defaults().dictionaryRepresentation(), before);
    }
}

// The marker in the journals folder says that a password is required, while the setting says it is
// not. The launch has to believe the marker: it tells the user, turns the setting on again and
// asks for the password all the same.
void TestTWJournalLaunch::securityBreachRestoresTheSettingAndStillAsks()
{
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    TWPassProtection::Script passwords;
    // Presses "Quit" in the password window. The launch ends there, which shows that the alert did
    // not take the place of the question.
    passwords.queueLeftButton();
    setMainPassword(QStringLiteral("s3cret"));
    const QString root = home(QStringLiteral("Penloft"));
    makeJournalsFolder(root, {QStringLiteral("Travel")});
    QVERIFY(TWJournalMarkers::writeMarker(root, TWJournalFolderNames::dongleMarker));
    defaults().setString(QStringLiteral("~/Penloft"), kSaveDirectory);
    defaults().setBool(false, kMainPasswordRequired); // edited behind the application's back

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib);
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Security breach!"));
    QCOMPARE(alerts.last().message,
             QStringLiteral(
                 "Preferences file has been altered. It is possible that someone has been attempting to "
                 "bypass password security. The alteration has now been rectified."));
    QCOMPARE(alerts.last().buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    QVERIFY(defaults().boolForKey(kMainPasswordRequired));
    QCOMPARE(passwords.runs(), 1);
    QVERIFY(nib->journal()->terminatedDuringLaunch());
    QVERIFY(!nib->mainWindow()->isVisible());
}

void TestTWJournalLaunch::markerOnARootFoundByTheSearchIsHonoured()
{
    PlAlertResponder alerts;
    TWPassProtection::Script passwords;
    // A wrong password goes first, so the test sees that the entry is really checked and not just
    // asked for.
    passwords.queuePassword(QStringLiteral("wrong"));
    passwords.queuePassword(QStringLiteral("s3cret"));
    setMainPassword(QStringLiteral("s3cret"));
    const QString moved = home(QStringLiteral("Moved/Penloft"));
    makeJournalsFolder(moved, {QStringLiteral("Travel")});
    QVERIFY(TWJournalMarkers::writeMarker(moved, TWJournalFolderNames::dongleMarker));
    defaults().setString(QStringLiteral("~/Old/Penloft"), kSaveDirectory);
    defaults().setBool(true, kMainPasswordRequired);

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QCOMPARE(passwords.runs(), 1);
    QCOMPARE(passwords.failedAttempts(), 1);
    QCOMPARE(nib->journal()->pathStart(), moved);
    // Setting and marker agree and the search finds the folder, so neither the breach alert nor
    // the missing-folder alert may come up.
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalLaunch::encryptionKeyReminderRunsOnlyWithoutANotice_data()
{
    // Only the plain row expects the reminder. The others either switch it off or have the launch
    // show something else first.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("reminder");
    QTest::newRow("no notice") << QStringLiteral("plain") << true;
    QTest::newRow("reminder suppressed") << QStringLiteral("suppressed") << false;
    QTest::newRow("after the missing-folder alert") << QStringLiteral("missing") << false;
    QTest::newRow("after the security breach alert") << QStringLiteral("breach") << false;
    QTest::newRow("after what's new at the first launch of this version")
        << QStringLiteral("new version") << false;
}

void TestTWJournalLaunch::encryptionKeyReminderRunsOnlyWithoutANotice()
{
    QFETCH(QString, situation);
    QFETCH(bool, reminder);

    PlAlertResponder alerts;
    TWPassProtection::Script passwords;
    setMainPassword(QStringLiteral("s3cret"));
    defaults().setBool(true, QStringLiteral("Encrypt Files"));
    const QString root = home(QStringLiteral("Penloft"));
    defaults().setString(QStringLiteral("~/Penloft"), kSaveDirectory);
    // The home's version ran before (what's new stays away), unless the row is about it.
    if (situation == QLatin1String("new version"))
        defaults().removeObjectForKey(QStringLiteral("TWPenloftVersionNumber"));
    // In this row the folder is left out on purpose, so that its absence brings up the
    // missing-folder alert.
    if (situation == QLatin1String("missing")) {
        alerts.queueButton(QStringLiteral("Create New"));
    } else {
        makeJournalsFolder(root, {QStringLiteral("Travel")});
    }
    if (situation == QLatin1String("suppressed"))
        defaults().setBool(true, QStringLiteral("Suppress Encryption Key Reminder"));
    // The marker is written while the setting that requires the password is left unset, which is
    // the breach case. It needs one answer for the alert and one for the password window that
    // follows.
    if (situation == QLatin1String("breach")) {
        QVERIFY(TWJournalMarkers::writeMarker(root, TWJournalFolderNames::dongleMarker));
        alerts.queueButton(QStringLiteral("OK"));
        passwords.queuePassword(QStringLiteral("s3cret"));
    }
    // An answer is queued only where the reminder is expected. In the other rows a reminder would
    // come without one and fail the checks below.
    if (reminder)
        alerts.queueButton(QStringLiteral("OK"));

    std::unique_ptr<TWMainNib> nib = launch();
    QVERIFY(nib && nib->journal()->finishedLaunching());
    QVERIFY(nib->journal()->encryptFiles());
    bool reminded = false;
    // All alerts are searched by title, because a row may have shown another one as well.
    for (const PlAlertRecord& alert : alerts.alerts())
        reminded = reminded || alert.title == kReminderTitle;
    QCOMPARE(reminded, reminder);
    QCOMPARE(alerts.unexpectedAlerts().size(), 0);
}

void TestTWJournalLaunch::awakeFromNibRestoresRecentsAndViewRanges()
{
    // Set before the load, since the controller reads both values while the description is being
    // loaded.
    const QVariantList ranges{QVariantMap{{QStringLiteral("location"), 3}, {QStringLiteral("length"), 9}}};
    defaults().setObject(ranges, QStringLiteral("File View Ranges"));
    defaults().setObject(QStringList{QStringLiteral("harbour"), QStringLiteral("lighthouse")},
                         QStringLiteral("Recent Searches"));

    // Only load() is called, not launch(): the values have to be in place before
    // applicationDidFinishLaunching().
    std::unique_ptr<TWMainNib> nib = TWMainNib::load();
    QVERIFY(nib);
    TWJournal* journal = nib->journal();
    QCOMPARE(journal->fileViewRanges(), ranges);
    QCOMPARE(journal->searchField()->recentSearches(),
             QStringList({QStringLiteral("harbour"), QStringLiteral("lighthouse")}));
    QCOMPARE(journal->searchField()->recentsAutosaveName(), QStringLiteral("Recent Searches"));

    // A description loaded for the controller later does not run the set-up again.
    journal->searchField()->setRecentsAutosaveName(QString());
    // The name was cleared just above as a trace: set-up running again would put "Recent Searches"
    // back. The flag is on only for this one call, and the name still being empty afterwards shows
    // that the set-up was left out.
    journal->setIsRunningAccessory(true);
    journal->awakeFromNib();
    journal->setIsRunningAccessory(false);
    QVERIFY(journal->searchField()->recentsAutosaveName().isEmpty());
}

void TestTWJournalLaunch::processQuitBeforeTheEventLoopExitsWithZero()
{
    // The program's start-up in a process of its own: "Quit" at the launch password ends the
    // process before its event loop, with exit code 0, and writes nothing.
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("scripted_penloft"));
    // The helper program is expected in the same folder as this test. The check gives a clear
    // message with its path when it was not built.
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    const QString root = home(QStringLiteral("Penloft"));
    makeJournalsFolder(root, {QStringLiteral("Travel")});
    QVERIFY(TWJournalMarkers::writeMarker(root, TWJournalFolderNames::dongleMarker));
    const QString config = home(QStringLiteral(".config"));
    QVERIFY(makeFolder(config + QStringLiteral("/Penloft")));
    const QString store = config + QStringLiteral("/Penloft/defaults.plist");
    // The settings are written as a file because the other process has its own store and sees
    // nothing that is set through defaults() here.
    const QByteArray settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<plist version=\"1.0\">\n<dict>\n"
                                "\t<key>Save Directory</key>\n\t<string>~/Penloft</string>\n"
                                "\t<key>Main Password Required</key>\n\t<true/>\n"
                                "</dict>\n</plist>\n";
    QVERIFY(writeFile(store, settings));
    // Taken after the settings file and the marker were written, so any difference later comes
    // from the other process.
    const QStringList treeBefore = treeOf(home());

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The XDG folders are set along with HOME, because values inherited from the tester's
    // environment would otherwise lead the program out of the temporary home.
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A session bus of its own: no running copy of another test to hand over to.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home(QStringLiteral("no-session-bus")));
    process.setProcessEnvironment(environment);
    process.start(program, {});
    // Returns false when the program is still running after 30 seconds, for example because it
    // reached its event loop.
    QVERIFY(process.waitForFinished(30000));
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The whole output has to match, so exactly one password window was reported and nothing else
    // was printed.
    QCOMPARE(process.readAllStandardOutput(), QByteArray("password windows: 1\n"));
    QVERIFY2(!process.readAllStandardError().contains("unscripted"), "an alert or panel ran unscripted");

    QFile stored(store);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // Compared byte by byte: even the same settings written again in another layout would fail.
    QCOMPARE(stored.readAll(), settings);
    QCOMPARE(treeOf(home()), treeBefore);
}

// Supplies the main function. The .moc file is included after it because a class with Q_OBJECT
// that is defined in a .cpp file needs its generated code in the same file.
PENLOFT_TEST_MAIN(TestTWJournalLaunch)
#include "tst_twjournallaunch.moc"
