/*
 * Runs the first-launch journal setup against real folders under the home directory and checks
 * what it leaves on disk, in the settings file and in the calls to its delegate. A test starts
 * from the home emptied by init(), sends a RecordingController through runFirstRun() and then
 * compares the results. The home folder and the process-wide PlUserDefaults are shared state, so
 * tests rely on that reset and must not run in parallel on one home. Where an alert matters, a
 * PlAlertResponder is created and given its answers before the run.
 */
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "TWHeaderUtil.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWJournalSetup.h"
#include "TWPFFolderFinder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QVariantList>

#include <memory>
#include <sys/stat.h>

namespace {

// Stands in for the main controller and records what it is told.
class RecordingController : public TWJournalSetupDelegate
{
public:
    // The bool is recorded as a digit, so false becomes "encrypt 0", the form the tests compare
    // with.
    void setEncryptFiles(bool encrypt) override { calls.append(QStringLiteral("encrypt %1").arg(encrypt)); }
    void setPathStart(const QString& path) override { calls.append(QStringLiteral("root ") + path); }
    void setPathToJournal(const QString& path) override { calls.append(QStringLiteral("journal ") + path); }
    void setJournalSetup(TWJournalSetup* setup) override
    {
        // A null setup gets its own text, so a test can tell that the delegate was told to let go
        // of the setup object.
        calls.append(setup ? QStringLiteral("setup") : QStringLiteral("setup cleared"));
    }
    // Kept in call order; tests compare the whole list, so a reordered or additional call fails
    // them too.
    QStringList calls;
};

// Has to agree with the literal "~/.local/share/Penloft" values expected in the settings further
// down.
QString dataFolder()
{
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString journalsFolder()
{
    return dataFolder() + QStringLiteral("/Penloft");
}

// An empty home again: no journals folder, no settings.
void resetHome()
{
    // Deletes real folders, Documents included, under whatever QDir::homePath() returns, so the
    // tests need a throwaway home.
    QDir(journalsFolder()).removeRecursively();
    // Covers a plain file sitting at the folder's path, which removeRecursively() leaves alone.
    // After a normal removal this call simply fails, and the result is ignored.
    QFile::remove(journalsFolder());
    // One test moves the journals folder into Documents; left there, the folder search could find
    // it in a later test.
    QDir(QDir::homePath() + QStringLiteral("/Documents")).removeRecursively();
    PlUserDefaults& defaults = PlUserDefaults::standard();
    // keys() returns a separate list, so removing entries inside the loop does not disturb the
    // iteration.
    for (const QString& key : defaults.dictionaryRepresentation().keys())
        defaults.removeObjectForKey(key);
    // Writes out the emptied settings; otherwise storedSettings() could still read values saved by
    // the previous test.
    defaults.synchronize();
}

// What the settings file holds: what the next launch will read.
QVariantMap storedSettings()
{
    // Reads the file itself, not the live defaults, so values that were set but never saved don't
    // show up. If nothing can be read the result is an empty map.
    const std::optional<QVariant> root = PlPropertyList::readFile(PlUserDefaults::standard().storePath());
    return root ? root->toMap() : QVariantMap();
}

// Returns true when the setup finished and false when the user quit after a failure. The setup
// object is destroyed on return, while the controller belongs to the caller and must outlive the
// call.
bool runFirstRun(RecordingController* controller)
{
    auto setup = std::make_unique<TWJournalSetup>();
    setup->setTWJournal(controller);
    return setup->saveSettingsAndFinish();
}

} // namespace

// Qt Test calls initTestCase() once and init() before each test function, so every test begins
// with an empty home.
class TestTWJournalSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstRunOnEmptyHome();
    void firstRunHeaderStyles();
    void firstRunInAnExistingFolderLeavesItsConversion();
    void secondStartRecognisesTheFolder();
    void firstRunFoldersArePrivate();
    void failedFolderCreationAsksAndWritesNothing();
    void tryAgainAfterAFailureFinishes();
};

void TestTWJournalSetup::initTestCase()
{
    // The sample header is built from date words, and the style test counts on the four words of
    // the English form.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

void TestTWJournalSetup::init()
{
    resetHome();
}

void TestTWJournalSetup::firstRunOnEmptyHome()
{
    // Checks the premise: a folder that already exists would get no several-journals marker, and
    // the listing below would differ.
    QVERIFY(!QFileInfo::exists(journalsFolder()));
    RecordingController controller;
    PlAlertResponder responder;
    QVERIFY(runFirstRun(&controller));
    QCOMPARE(responder.count(), 0);

    const QString root = journalsFolder();
    const QString firstJournal = root + QStringLiteral("/My First Journal");
    QCOMPARE(controller.calls,
             (QStringList{QStringLiteral("encrypt 0"), QStringLiteral("root ") + root,
                          QStringLiteral("journal ") + firstJournal, QStringLiteral("setup cleared")}));

    // The layout: the identifier file (empty), the several-journals marker (the folder has that
    // layout from the start) and an empty first journal, nothing else.
    QCOMPARE(PlFileUtil::sortedEntryNames(root),
             (QStringList{TWJournalFolderNames::fleagleMarker, ".__penloft_folder_identifier",
                          "My First Journal"}));
    // size() is also 0 for a missing file; the listing above is what proves that this one exists.
    QCOMPARE(QFileInfo(root + QStringLiteral("/.__penloft_folder_identifier")).size(), 0);
    QFile marker(QDir(root).filePath(TWJournalFolderNames::fleagleMarker));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(marker.readAll(), TWJournalMarkers::markerFileContents());
    QVERIFY(QFileInfo(firstJournal).isDir());
    QVERIFY(PlFileUtil::sortedEntryNames(firstJournal).isEmpty());

    // Every first-run value with its exact type, as the settings file holds it.
    const QVariantMap settings = storedSettings();
    const QList<std::pair<QString, QVariant>> expected{
        {"Save Directory", QStringLiteral("~/.local/share/Penloft")},
        {"Save Directory Last Journal", QStringLiteral("~/.local/share/Penloft/My First Journal")},
        {"Encrypt Files", false},
        {"Main Password Required", false},
        {"Has Main Password", false},
        {"Locking Password Set", false},
        {"Use Smart Quotes", qint64(0)},
        {"Notes Carry Over Content", qint64(0)},
        {"EntryView Hyphenation Factor", 0.0},
        {"Use Headers", true},
        {"Suppress Title Page", false},
        {"Autosave Entries", false},
        {"Autosave Entries Interval", qint64(5)},
        {"Autosave Entries Constant", false},
        {"Lockout Active", false},
        {"Lockout Interval", qint64(120)},
        {"Lockout Autosave", false},
        {"Browser EntryTable ascending", true},
        {"Browser EntryTable Subjects ascending", true},
        {"Browser EntryTable hide subjects", false},
        {"Last Search Parameter", qint64(30)},
        {"Volume Table last selection", qint64(-1)},
        {"Notes Drawer Open On Edge", qint64(1)},
        {"Navigation Button Behaviour", qint64(0)},
        {"Hyperlinks Colour Coded", qint64(1)},
    };
    // These two hold archived data and are checked by type only, so they start the key list
    // instead of appearing in the table.
    QStringList expectedKeys{QStringLiteral("Header Attributes"), QStringLiteral("Text Attributes")};
    for (const auto& [key, value] : expected) {
        const QVariant stored = settings.value(key);
        // The type is compared separately because QVariant equality converts between numeric
        // types: a stored false would equal qint64(0). A missing key gives an invalid variant and
        // fails here as well.
        QVERIFY2(stored.metaType() == value.metaType(),
                 qPrintable(key + QStringLiteral(": ") + QString::fromLatin1(stored.metaType().name())));
        QVERIFY2(stored == value, qPrintable(key));
        expectedKeys.append(key);
    }
    for (const QString& key : {QStringLiteral("Header Attributes"), QStringLiteral("Text Attributes")})
        QCOMPARE(settings.value(key).metaType(), QMetaType::fromType<QByteArray>());
    expectedKeys.sort();
    // QVariantMap returns its keys in sorted order, hence the sort above. Comparing whole lists
    // also catches a setting that was written but is not expected.
    QCOMPARE(settings.keys(), expectedKeys);
    // Every reader expands the stored form.
    QCOMPARE(PlPath::expandTilde(settings.value(QStringLiteral("Save Directory")).toString()), root);
}

void TestTWJournalSetup::firstRunHeaderStyles()
{
    RecordingController controller;
    QVERIFY(runFirstRun(&controller));
    PlUserDefaults& defaults = PlUserDefaults::standard();
    TWHeaderUtil& util = TWHeaderUtil::sharedUtility();

    const std::optional<TWTextAttributes> text =
        TWTextAttributes::fromArchivedData(defaults.dataForKey(QStringLiteral("Text Attributes")));
    QVERIFY(text);
    QCOMPARE(*text, util.bodyAttributesForFirstRun());

    // One style per word of today's sample header ("2026", "Thursday,", "December", "17").
    const std::optional<QList<TWTextAttributes>> header = [&]() -> std::optional<QList<TWTextAttributes>> {
        // Yields no value if the data can't be unarchived or isn't a list, so the QVERIFY after
        // the lambda reports it.
        const std::optional<QVariant> list =
            PlArchive::unarchive(defaults.dataForKey(QStringLiteral("Header Attributes")));
        if (!list || list->metaType() != QMetaType::fromType<QVariantList>())
            return std::nullopt;
        QList<TWTextAttributes> styles;
        // An item that can't be decoded becomes a default style rather than being dropped, so
        // positions still match the words.
        for (const QVariant& item : list->toList())
            styles.append(TWTextAttributes::fromVariant(item).value_or(TWTextAttributes{}));
        return styles;
    }();
    QVERIFY(header);
    // QCOMPARE leaves the test on a mismatch, which keeps the at() calls below within range.
    QCOMPARE(header->size(), 4);
    QCOMPARE(header->at(0).character.pointSize, 36.0);
    QVERIFY(header->at(0).character.shadow.has_value());
    for (int i = 1; i < header->size(); ++i) {
        QCOMPARE(header->at(i).character.pointSize, 22.0);
        QCOMPARE(header->at(i).character.foreground, QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f));
    }
    // Those are the styles the header of the unsuffixed-key-free journal would show anyway, and
    // the body style now comes from the unsuffixed "Text Attributes".
    QCOMPARE(util.bodyAttributesForJournal(QStringLiteral("Any")), util.bodyAttributesForFirstRun());
}

void TestTWJournalSetup::firstRunInAnExistingFolderLeavesItsConversion()
{
    // A folder already at the default place may come from the time of a single journal: it gets
    // no several-journals marker, so its one-time conversion can still run.
    QVERIFY(QDir().mkpath(journalsFolder() + QStringLiteral("/2008/03 March")));
    RecordingController controller;
    QVERIFY(runFirstRun(&controller));
    QVERIFY(!TWJournalMarkers::markerExists(journalsFolder(), TWJournalFolderNames::fleagleMarker));
    // The first journal is still created, next to the old "2008" folder.
    QVERIFY(QFileInfo(QDir(journalsFolder()).filePath(TWJournalFolderNames::firstJournal)).isDir());
}

void TestTWJournalSetup::secondStartRecognisesTheFolder()
{
    RecordingController controller;
    QVERIFY(runFirstRun(&controller));
    // The setting is stored with a leading tilde, which file functions don't understand, so it is
    // expanded first.
    const QString stored =
        PlPath::expandTilde(PlUserDefaults::standard().stringForKey(QStringLiteral("Save Directory")));
    QVERIFY(TWPFFolderFinder::isPenloftFolderAtPath(stored, true));
    QCOMPARE(TWPFFolderFinder::pathToPenloftFolder(), stored);

    // Moved elsewhere in the home, it is found by the search (the settings folder, also named
    // "Penloft", is passed over).
    const QString moved = QDir::homePath() + QStringLiteral("/Documents/Archive/Penloft");
    // Only the parent is created: rename() needs it to exist, but the target itself must not.
    QVERIFY(QDir().mkpath(QFileInfo(moved).path()));
    QVERIFY(QDir().rename(stored, moved));
    // Confirms that the decoy is real: a search going by folder name alone could return the
    // settings folder.
    QVERIFY(QFileInfo(PlUserDefaults::standard().storePath()).path().endsWith(QLatin1String("/Penloft")));
    // The stored setting still names the old place, so this result can't come from it.
    QCOMPARE(TWPFFolderFinder::pathToPenloftFolder(), moved);
}

void TestTWJournalSetup::firstRunFoldersArePrivate()
{
    // Whatever the umask lets others read, the journals folder and the settings folder are the
    // user's alone; the first journal inside keeps the usual mode.
    const mode_t previousMask = ::umask(022);
    const QString settingsFolder = QFileInfo(PlUserDefaults::standard().storePath()).absolutePath();
    // An existing folder would keep its old mode; removing it forces the run to create it under
    // the mask set above.
    QVERIFY(QDir(settingsFolder).removeRecursively());
    PlUserDefaults::standard().setBool(true, QStringLiteral("Unsaved"));
    RecordingController controller;
    // Kept in a variable because a failing QVERIFY returns at once and would skip restoring the
    // mask.
    const bool finished = runFirstRun(&controller);
    ::umask(previousMask);
    QVERIFY(finished);
    const auto modeOf = [](const QString& path) {
        struct stat info = {};
        // Keeps the permission and special bits and drops the file type. The -1 for a failed stat
        // matches no expected mode.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    QCOMPARE(modeOf(journalsFolder()), 0700);
    QCOMPARE(modeOf(settingsFolder), 0700);
    // The usual 0777 less the mask 022 gives 0755, so the 0700 folders above can't result from the
    // mask alone.
    QCOMPARE(modeOf(journalsFolder() + QStringLiteral("/My First Journal")), 0755);
}

void TestTWJournalSetup::failedFolderCreationAsksAndWritesNothing()
{
    // A file where the first journal should go: the folder cannot be made.
    QVERIFY(QDir().mkpath(journalsFolder()));
    QVERIFY(PlFileUtil::writeFileAtomically(journalsFolder() + QStringLiteral("/My First Journal"), "x"));

    RecordingController controller;
    PlAlertResponder responder;
    responder.queueButton(QStringLiteral("Quit"));
    QVERIFY(!runFirstRun(&controller));

    QCOMPARE(responder.count(), 1);
    QCOMPARE(responder.last().title, QStringLiteral("Could Not Create Journals Folder"));
    QCOMPARE(responder.last().buttons, (QStringList{"Try Again", "Quit"}));
    QVERIFY(responder.last().message.contains(QStringLiteral("My First Journal")));
    QVERIFY(responder.unexpectedAlerts().isEmpty());
    // The delegate hears of no path or encryption choice, yet it is still told to let go of the
    // setup.
    QCOMPARE(controller.calls, QStringList{QStringLiteral("setup cleared")});
    // Checks the saved file first, then the live defaults, where a value could be waiting unsaved.
    QVERIFY(storedSettings().isEmpty());
    QVERIFY(PlUserDefaults::standard().objectForKey(QStringLiteral("Save Directory")).isNull());
}

void TestTWJournalSetup::tryAgainAfterAFailureFinishes()
{
    const QString blocker = journalsFolder() + QStringLiteral("/My First Journal");
    QVERIFY(QDir().mkpath(journalsFolder()));
    QVERIFY(PlFileUtil::writeFileAtomically(blocker, "x"));

    RecordingController controller;
    PlAlertResponder responder;
    // The user clears the way, then tries again.
    responder.queueCallback([&](const PlAlertRecord&) {
        // Runs while the alert is being answered, in the middle of the setup, so the path is free
        // before the next attempt.
        QFile::remove(blocker);
        return PlAlertResponder::Answer{1000, false};
    });
    QVERIFY(runFirstRun(&controller));
    QCOMPARE(responder.count(), 1);
    QVERIFY(QFileInfo(blocker).isDir());
    QCOMPARE(PlUserDefaults::standard().stringForKey(QStringLiteral("Save Directory")),
             QStringLiteral("~/.local/share/Penloft"));
    // As many calls as in a run without trouble, so the failed attempt reported nothing that the
    // retry then repeated.
    QCOMPARE(controller.calls.size(), 4);
}

// The .moc include that follows is needed because a Q_OBJECT class is defined in this .cpp;
// without it the meta-object code would be missing at link time.
PENLOFT_TEST_MAIN(TestTWJournalSetup)
#include "tst_twjournalsetup.moc"
