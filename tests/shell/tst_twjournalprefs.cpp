// The preferences window: the defaults it shows and writes back, the order of its closing, the
// autosave timer, the field rules, its panes and toolbar. Over the real main window, library
// and editor with the in-memory keychain.
#include "PFEntryConverter.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlNotificationCenter.h"
#include "PlRectString.h"
#include "PrefsTestSupport.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWProgressDisplay.h"
#include "TWProgressReporter.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLayout>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <csignal>
#include <sys/resource.h>

using EditorTest::defaults;
using PrefsTest::canonical;

namespace {

// While it lives, no file of this process can grow, as on a full disk (root passes every
// permission check, so this is how a test makes a write fail).
class FilesCannotGrow
{
public:
    // SIGXFSZ is ignored before the limit drops: its default action ends the process, whereas an
    // ignored signal lets the write come back with an error that the code under test can handle.
    FilesCannotGrow() : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // The hard limit is carried over unchanged and the soft one alone is lowered, because a
        // process without privileges could not raise a lowered hard limit again.
        rlimit none = m_previous;
        // A soft limit of zero still lets a file be created, but its first byte is refused. A
        // writer therefore fails at the write and not at the open, just as on a full disk.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The limit goes back before the signal handler. In the reverse order a write between the two
    // calls could still hit the limit with the default action in force and end the test program.
    ~FilesCannotGrow()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the old limit when it died, while the original still counted on files
    // being unable to grow.
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

private:
    // Holds both the soft and the hard limit as they were found, so the destructor puts back
    // exactly that state.
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};

// Records the start of every library-wide job (through its progress report) and the defaults'
// changes, in one sequence, with what "Encrypt Files" held when each job started.
class ClosingRecorder : public QObject
{
public:
    // Hooks into two process-wide objects, so create it after the set-up whose jobs and defaults
    // must stay out of the record, and keep it alive across the closing.
    ClosingRecorder()
    {
        // The factory holds a bare pointer to this recorder, which is why the destructor has to
        // replace it. It hands back an empty reporter: the job's start is noted and no progress
        // display appears.
        TWProgressReporter::setFactory([this](double, const QString& task, bool) {
            events.append(QStringLiteral("job: ") + task);
            encryptFilesDuringJob.append(defaults().boolForKey(TWDefaultsKeys::encryptFiles));
            return std::unique_ptr<TWProgressReporter>();
        });
        // The recorder is the context object of the connection, so Qt drops the connection when
        // the recorder is destroyed and no later change reaches a dead list.
        connect(&defaults(), &PlUserDefaults::valueChanged, this,
                [this](const QString& key) { events.append(key); });
    }
    // Installs the real progress display's factory by name instead of a remembered one, so
    // recorders must not be nested: the inner one's end would silence the outer one.
    ~ClosingRecorder() override { TWProgressReporter::setFactory(&TWProgressDisplay::reporter); }

    // Picks the job entries out by their prefix and keeps their order. The remaining entries are
    // bare defaults keys.
    QStringList jobs() const { return events.filter(QRegularExpression(QStringLiteral("^job: "))); }

    // Job entries and defaults keys share one list, so a comparison of two indices tells which
    // happened first.
    QStringList events;
    // One value for each job, in the same order as jobs(), read at the moment the job asked for
    // its reporter.
    QList<bool> encryptFilesDuringJob;
};

// Title of the question that closing asks when the encryption box differs from the stored setting.
const QString kEncryptionChanged = QStringLiteral("Encryption State Changed");

} // namespace

// The tests share one pattern: an EditorTest::Fixture, then the stored defaults, then a
// PrefsTest::Window, which reads them into its controls, then changes to the controls and a close,
// which writes them back. Defaults set after the window is built would no longer reach the
// controls. Each slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestTWJournalPrefs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultsRoundTrip_data();
    void defaultsRoundTrip();
    void windowOriginComesBackOrIsCentred_data();
    void windowOriginComesBackOrIsCentred();
    void closingConvertsFirstAndStoresEncryptionOnlyWithAKey_data();
    void closingConvertsFirstAndStoresEncryptionOnlyWithAKey();
    void mainPasswordMarkerFollowsTheBoxAndRecordsWhatIsOnDisk_data();
    void mainPasswordMarkerFollowsTheBoxAndRecordsWhatIsOnDisk();
    void autosaveTimerIsRestartedOnlyForAChange_data();
    void autosaveTimerIsRestartedOnlyForAChange();
    void changedUnitRestartsTheRealTimerInSeconds();
    void entriesListFormatNoticeOnceOrNever();
    void numericFieldsKeepTheirRange_data();
    void numericFieldsKeepTheirRange();
    void formatFieldsKeepTheFocusWhileEmpty();
    void enablingBoxesFollowTheirControls();
    void toolbarShowsEveryPaneAndStoresTheChoiceAtOnce();
    void firstPaneChangeMeasuresTheEighthPane();
    void closeKeyClosesAndStores();
    void furtherDescriptionsDoNotResetTheControls_data();
    void furtherDescriptionsDoNotResetTheControls();
};

void TestTWJournalPrefs::initTestCase()
{
    // Some tests read the window's geometry directly after a pane change. Without animations that
    // is already the final geometry and not a step on the way.
    PlAnimation::setEnabled(false);
}

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefs::defaultsRoundTrip_data()
{
    // Defaults set before the window is built. A key left out of the map stays absent, which is
    // how the rows for missing values work.
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("controls"); // control name -> state (PrefsTest::stateOf)
    // Only the keys named here are compared after closing; an empty map limits the row to what the
    // controls show.
    QTest::addColumn<QVariantMap>("written");  // key -> value after opening and closing

    // The typed parameters let the rows below pass braced lists as maps, which the streaming
    // operator of a test row cannot take by itself.
    const auto row = [](const char* name, const QVariantMap& stored, const QVariantMap& controls,
                        const QVariantMap& written) { QTest::newRow(name) << stored << controls << written; };
    const QVariant yes(true);
    const QVariant no(false);

    // The key says "suppress" and the box says "do", so a stored yes shows as off, and the box
    // left off must come back as yes. An inversion missed on one of the two ways would show up
    // here.
    row("update check, inverse box", {{"Suppress Automatic Update Checking", yes}},
        {{"autoUpdateCheckbox", "off"}}, {{"Suppress Automatic Update Checking", yes}});
    // With nothing stored, the box is on and closing writes an explicit no: opening and closing
    // the window turns a missing key into a stored one.
    row("update check absent", {}, {{"autoUpdateCheckbox", "on"}},
        {{"Suppress Automatic Update Checking", no}});
    row("title page, inverse box", {{"Suppress Title Page", yes}}, {{"useTitlePageCheckbox", "off"}},
        {{"Suppress Title Page", yes}});
    row("gallery help label, inverse box", {{"Gallery Hide Help Label", yes}}, {{"helpLabelCheckbox", "off"}},
        {{"Gallery Hide Help Label", yes}});
    // The value is the number of a box state, not a yes or no, hence 0 on both sides of the row.
    row("hyperlink colours, a box's state", {{"Hyperlinks Colour Coded", 0}},
        {{"coloredHyperlinksCheckbox", "off"}}, {{"Hyperlinks Colour Coded", 0}});
    // For these two radio groups a stored yes selects the cell with tag 1, the direct mapping. The
    // blog row below has the opposite one.
    row("gallery radios",
        {{"Gallery Vertical", yes}, {"Gallery Suppress Mouseover", yes}, {"Gallery HQ Zoom", yes}},
        {{"galleryAlignmentRadio", "tag 1"},
         {"galleryMouseoverRadio", "tag 1"},
         {"galleryZoomCheckbox", "on"}},
        {{"Gallery Vertical", yes}, {"Gallery Suppress Mouseover", yes}, {"Gallery HQ Zoom", yes}});
    // Here tag 1 stands for no: "Blog Archive All" = no selects tag 1 of archiveRadio, and
    // imageTagRadio follows the same rule. Treating these groups like the gallery ones would swap
    // the user's choice at each closing.
    row("blog archive, cells the other way round",
        {{"Blog Archive All", no},
         {"Blog Archive Limit", 42},
         {"Blog Autotag Posts", yes},
         {"Blog Autotag Image Placeholders", no}},
        {{"archiveRadio", "tag 1"},
         {"archiveLimitField", "42"},
         {"autoTagCheckbox", "on"},
         {"imageTagRadio", "tag 1"}},
        {{"Blog Archive All", no},
         {"Blog Archive Limit", 42},
         {"Blog Autotag Posts", yes},
         {"Blog Autotag Image Placeholders", no}});
    row("lock-out", {{"Lockout Active", yes}, {"Lockout Autosave", yes}, {"Lockout Interval", 30}},
        {{"lockoutCheckbox", "on"}, {"autosaveOnLockoutCheckbox", "on"}, {"lockoutTimeField", "30"}},
        {{"Lockout Active", yes}, {"Lockout Autosave", yes}, {"Lockout Interval", 30}});
    // Every value here differs from what an absent yes/no key would read as, or switches a box
    // off, so the controls cannot pass merely by keeping an untouched state.
    row("entries and headers",
        {{"Show Last Entry At Launch", yes},
         {"Use Headers", no},
         {"Multiple Selection Include Sessions", yes},
         {"Insert Time in New Entries", yes},
         {"Insert Time in New Sessions", yes},
         {"Insert Subjects in New Entries", yes},
         {"Insert Subjects in New Sessions", yes},
         {"Insert Time Before Subject", yes}},
        {{"showLastEntryCheckbox", "on"},
         {"useHeaderCheckbox", "off"},
         {"multipleSelectionRadio", "tag 1"},
         {"currentTimeInsertCheckbox", "on"},
         {"currentTimeInsertInSessionsCheckbox", "on"},
         {"insertSubjectsCheckbox", "on"},
         {"insertSubjectsInSessionsCheckbox", "on"},
         {"timeBeforeSubjectCheckbox", "on"}},
        {{"Show Last Entry At Launch", yes},
         {"Use Headers", no},
         {"Multiple Selection Include Sessions", yes},
         {"Insert Time in New Entries", yes},
         {"Insert Time in New Sessions", yes},
         {"Insert Subjects in New Entries", yes},
         {"Insert Subjects in New Sessions", yes},
         {"Insert Time Before Subject", yes}});
    // Two yes/no keys feed one popup. If both are yes, the first wins and gives item 2, and
    // closing then writes no to the second, so a contradictory pair is resolved by opening and
    // closing the window.
    row("date popup from the first key",
        {{"New Entries Use Incremented Dates", yes}, {"New Entries Use Yesterdays Date", yes}},
        {{"defaultDatePopup", "item 2"}},
        {{"New Entries Use Incremented Dates", yes}, {"New Entries Use Yesterdays Date", no}});
    // With the second key alone the popup shows item 1, and closing also writes the first key, as
    // an explicit no.
    row("date popup from the second key", {{"New Entries Use Yesterdays Date", yes}},
        {{"defaultDatePopup", "item 1"}},
        {{"New Entries Use Incremented Dates", no}, {"New Entries Use Yesterdays Date", yes}});
    // These numbers are used directly as the tag or the item index, without inversion. The edge
    // radio is tested with 0, the value that a check for "set or not" would lose.
    row("pictures, notes and lists",
        {{"Display Images at Pixel Res", yes},
         {"Notes Drawer Open On Edge", 0},
         {"Notes Carry Over Content", 1},
         {"TW Entries List Date Format", 2}},
        {{"resolutionRadio", "tag 1"},
         {"noteDrawerEdgeRadio", "tag 0"},
         {"carryOverNotePopup", "item 1"},
         {"entriesListFormatPopup", "item 2"}},
        {{"Display Images at Pixel Res", yes},
         {"Notes Drawer Open On Edge", 0},
         {"Notes Carry Over Content", 1},
         {"TW Entries List Date Format", 2}});
    // The backup choices sit together in one dictionary under a single key, while the sync choices
    // have a key each, so the two groups are read and written differently although their controls
    // look alike.
    row("backup and sync",
        {{"Backup Settings", QVariantMap{{"Backup on Quit", yes}, {"Auto or Ask", 1}}},
         {"Sync on Quit", yes},
         {"Sync on Quit Auto or Ask", 1},
         {"Sync When Saving", yes}},
        {{"createBackupCheckbox", "on"},
         {"autoAskRadio", "tag 1"},
         {"syncOnQuitCheckbox", "on"},
         {"syncOnQuitRadio", "tag 1"},
         {"syncOnSaveCheckbox", "on"}},
        {{"Backup Settings", QVariantMap{{"Backup on Quit", yes}, {"Auto or Ask", 1}}},
         {"Sync on Quit", yes},
         {"Sync on Quit Auto or Ask", 1},
         {"Sync When Saving", yes}});
    // A missing dictionary shows as off with tag 0, and closing creates it with both members
    // filled in.
    row("backup settings absent", {}, {{"createBackupCheckbox", "off"}, {"autoAskRadio", "tag 0"}},
        {{"Backup Settings", QVariantMap{{"Backup on Quit", no}, {"Auto or Ask", 0}}}});
    row("autosave",
        {{"Autosave Entries Constant", yes},
         {"Autosave Entries Interval", 7},
         {"Autosave Interval Seconds", yes}},
        {{"autosaveRadio", "tag 1"}, {"autosaveIntervalField", "7"}, {"autosavePopup", "item 1"}},
        {{"Autosave Entries Constant", yes},
         {"Autosave Entries Interval", 7},
         {"Autosave Interval Seconds", yes}});
    // With nothing stored, the number already in the window's description stays in the field and
    // is written. It is stored as text, "10", inside the history dictionary.
    row("history absent: the description's number", {}, {{"recentsTextField", "10"}},
        {{"Entries History", QVariantMap{{"Number of History Items", "10"}}}});
    // The window edits the count alone, but the count shares its dictionary with the list of
    // items. Closing must put both back, or saving the preferences would wipe the user's history.
    row("history written back whole",
        {{"Entries History", QVariantMap{{"Number of History Items", "25"},
                                         {"History Items", QVariantList{"a.pfentry", "b.pfentry"}}}}},
        {{"recentsTextField", "25"}},
        {{"Entries History", QVariantMap{{"Number of History Items", "25"},
                                         {"History Items", QVariantList{"a.pfentry", "b.pfentry"}}}}});
    row("own date formats",
        {{"TW Use Custom TimeDate Formats", yes},
         {"TWPFDateFormatString", "%e %B %Y"},
         {"TWPFTimeFormatString", "%H.%M"}},
        {{"dateFormatPopup", "item 1"}, {"dateLongFormatField", "%e %B %Y"}, {"timeFormatField", "%H.%M"}},
        {{"TW Use Custom TimeDate Formats", yes},
         {"TWPFDateFormatString", "%e %B %Y"},
         {"TWPFTimeFormatString", "%H.%M"}});
    // The empty last map means that this row checks the five controls and says nothing about what
    // closing stores for them.
    row("devices",
        {{"TWPFMDevicesAllowIncoming", yes},
         {"TWPFMDevicesMergeMatchingJournals", yes},
         {"TWPFMDevicesTwoWaySync", yes},
         {"TWPFMDevicesEntriesRange", 2},
         {"TWPFMDevicesProtectionLevel", 1}},
        {{"devicesAllowIncomingCheckbox", "on"},
         {"devicesMergeJournalsCheckbox", "on"},
         {"devicesTwoWaySyncCheckbox", "on"},
         {"devicesEntriesRangePopup", "item 2"},
         {"devicesProtectionPopup", "item 1"}},
        {});
    row("stored pane", {{"Tab View Last Selected Item", 3}}, {{"tabView", "pane 3"}},
        {{"Tab View Last Selected Item", 3}});
    // 42 matches no pane, so the pane chosen in the description stays visible, and its index
    // replaces the 42 on closing.
    row("pane out of range: the description's", {{"Tab View Last Selected Item", 42}},
        {{"tabView", QStringLiteral("pane %1").arg(TWJournalPrefs::kEighthPane)}},
        {{"Tab View Last Selected Item", TWJournalPrefs::kEighthPane}});
    // The two fields show a fixed filler as a sign that a password is set, not the password
    // itself.
    row("main password set", {{"Has Main Password", yes}, {"Locking Password Set", yes}},
        {{"mainPassDisplay", TWJournalPrefs::passwordFiller()},
         {"lockPassDisplay", TWJournalPrefs::passwordFiller()}},
        {});
    // "<absent>" is a marker for the comparison, not a value: closing must leave the key missing
    // and not write a no.
    row("no main password", {}, {{"mainPassDisplay", ""}, {"lockPassDisplay", ""}},
        {{"Has Main Password", "<absent>"}});
}

// Follows each row through the whole circle: defaults to controls on opening, controls back to
// defaults on closing. The controls are left untouched in between, so a value that comes back
// changed was altered by the window itself.
void TestTWJournalPrefs::defaultsRoundTrip()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, controls);
    QFETCH(QVariantMap, written);
    EditorTest::Fixture fixture;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        defaults().setObject(it.value(), it.key());

    // Building the window is what reads the defaults, so the loop above has to run first.
    PrefsTest::Window prefs(fixture);
    for (auto it = controls.cbegin(); it != controls.cend(); ++it)
        QCOMPARE(prefs.state(it.key()), it.value().toString());
    // The values are written during the closing; the comparison below would otherwise see what the
    // row itself stored.
    prefs.close();

    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        // The marker for a missing key is compared as it stands, and other values go through
        // canonical(), which gives text. For a dictionary toString() yields an empty string, so it
        // cannot be mistaken for the marker.
        const QString expected = it.value().toString() == QLatin1String("<absent>") ? it.value().toString()
                                                                                    : canonical(it.value());
        QCOMPARE(canonical(defaults().objectForKey(it.key())), expected);
    }
}

void TestTWJournalPrefs::windowOriginComesBackOrIsCentred_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("centred");
    QTest::newRow("on the screen") << QStringLiteral("{40, 60}") << false;
    // A position that lies on no screen, such as one from a monitor since unplugged, would open
    // the window out of reach, so it is dropped in favour of the centre.
    QTest::newRow("off every screen") << QStringLiteral("{-5000, 9000}") << true;
    QTest::newRow("absent") << QString() << true;
    // A well-formed rectangle is still not a point and counts as unreadable, so its first pair
    // must not be taken for an origin.
    QTest::newRow("not a point") << QStringLiteral("{{0, 0}, {5, 5}}") << true;
}

void TestTWJournalPrefs::windowOriginComesBackOrIsCentred()
{
    QFETCH(QString, stored);
    QFETCH(bool, centred);
    EditorTest::Fixture fixture;
    // An empty column stands for a missing key: nothing is stored, which is not the same as
    // storing an empty string.
    if (!stored.isEmpty())
        defaults().setString(stored, TWAppDefaultsKeys::preferencesFrameOrigin);
    PrefsTest::Window prefs(fixture);
    const QRect frame = prefs.window()->frameGeometry();
    if (centred) {
        const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The tolerance covers rounding when odd sizes are halved. It is the sum of both
        // distances: 2 pixels across and 2 down still pass, 3 and 2 do not.
        QVERIFY2((frame.center() - middle).manhattanLength() <= 4, qPrintable(PlRectString::fromRect(frame)));
    } else {
        // The parsed point is used without a check because the one row that gets here, "{40, 60}",
        // is well formed.
        QCOMPARE(frame.topLeft(), *PlRectString::toPoint(stored));
    }
    // Moving the window shows that closing stores where it stands then and not what was read on
    // opening: from "{40, 60}" the stored origin has to become 47 across and 69 down.
    prefs->window()->move(frame.topLeft() + QPoint(7, 9));
    prefs.close();
    QCOMPARE(defaults().stringForKey(TWAppDefaultsKeys::preferencesFrameOrigin),
             PlRectString::fromPoint(frame.topLeft() + QPoint(7, 9)));
}

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefs::closingConvertsFirstAndStoresEncryptionOnlyWithAKey_data()
{
    // The stored setting and the box together decide whether there is a change to ask about; the
    // key then decides whether the change can take effect.
    QTest::addColumn<bool>("storedOn");
    QTest::addColumn<bool>("boxOn");
    QTest::addColumn<bool>("key");
    QTest::addColumn<QString>("answer");      // to "Encryption State Changed"; empty: no alert
    QTest::addColumn<bool>("entryEncrypted"); // how the entry's session is stored afterwards
    QTest::addColumn<bool>("written");        // "Encrypt Files" and the main controller's flag
    QTest::addColumn<QStringList>("otherAlerts");

    // Box and stored setting agree, so no question is asked even though a key is there.
    QTest::newRow("unchanged: no alert")
        << false << false << true << QString() << false << false << QStringList();
    QTest::newRow("on, converting") << false << true << true << QStringLiteral("Encrypt My Existing Entries")
                                    << true << true << QStringList();
    // Setting and entries may differ: encryption is on from now on, while the existing entry stays
    // as it was. Hence "written" is true and "entryEncrypted" is false.
    QTest::newRow("on, leave them alone")
        << false << true << true << QStringLiteral("Leave Them Alone") << false << true << QStringList();
    QTest::newRow("off, converting") << true << false << true << QStringLiteral("Decrypt My Existing Entries")
                                     << false << false << QStringList();
    // Encryption without a key would refuse every later save: it stays off and the user is told.
    QTest::newRow("on without a key, leave them alone")
        << false << true << false << QStringLiteral("Leave Them Alone") << false << false
        << QStringList{QStringLiteral("Encryption Not Switched On")};
    // Two alerts follow the question: first the failed conversion, then the refusal to switch the
    // setting on. The order of this list matters, as its last title must also be the last one
    // shown.
    QTest::newRow("on without a key, converting")
        << false << true << false << QStringLiteral("Encrypt My Existing Entries") << false << false
        << QStringList{QStringLiteral("Entries Not Encrypted"), QStringLiteral("Encryption Not Switched On")};
}

void TestTWJournalPrefs::closingConvertsFirstAndStoresEncryptionOnlyWithAKey()
{
    QFETCH(bool, storedOn);
    QFETCH(bool, boxOn);
    QFETCH(bool, key);
    QFETCH(QString, answer);
    QFETCH(bool, entryEncrypted);
    QFETCH(bool, written);
    QFETCH(QStringList, otherAlerts);
    EditorTest::Fixture fixture;
    if (key)
        fixture.setEncryptionKey();
    // The defaults and the main controller each hold the setting. Both start equal, so a
    // difference after closing comes from the closing.
    defaults().setBool(storedOn, TWDefaultsKeys::encryptFiles);
    fixture.twJournal()->setEncryptFiles(storedOn);
    const std::shared_ptr<PFEntry> entry =
        fixture.makeEntry(QDate(2024, 3, 5), {QStringLiteral("Dear diary")}, {QStringLiteral("One")});
    // The entry on disk has to match the stored setting before the window opens. The "off" row
    // needs an encrypted entry to decrypt, and the check on the *.jrnl file confirms that it has
    // one.
    if (storedOn) {
        PFEntryConverter(fixture.root()).encryptAllEntries();
        QVERIFY(QDir(entry->packagePath()).entryList({QStringLiteral("*.jrnl")}).size() == 1);
    }

    PrefsTest::Window prefs(fixture);
    // Set as the key sheet leaves it, without the click that would open the sheet.
    prefs.control<QCheckBox>(QStringLiteral("encryptCheckbox"))->setChecked(boxOn);
    PlAlertResponder alerts;
    // Answers are used in the order queued, and the question about existing entries comes first,
    // so its answer must stand ahead of the general ones.
    if (!answer.isEmpty())
        alerts.queueButton(answer);
    // The job's own alerts and ours: each answered with its default button.
    for (int i = 0; i < 4; ++i)
        alerts.queueCallback([](const PlAlertRecord& record) {
            // Alerts come with two sets of return codes, and the default button has a different
            // constant in each, so the answer is chosen by the kind of alert being shown.
            return PlAlertResponder::Answer{record.usesPanelCodes ? PlAlert::DefaultReturn
                                                                  : PlAlert::FirstButtonReturn};
        });
    // Created after the set-up, because the conversion that prepares the encrypted entry would
    // otherwise be counted as a job of the closing.
    ClosingRecorder recorder;
    prefs.close();

    const QStringList titles = EditorTest::alertTitles(alerts);
    // value(0) gives an empty string for an empty list, so the row without an alert passes through
    // the same comparison.
    QCOMPARE(titles.value(0), answer.isEmpty() ? QString() : kEncryptionChanged);
    // A second alert must appear exactly in the rows that expect one. The other rows would fail
    // here if the converter or the closing had something unforeseen to report.
    QCOMPARE(titles.size() > 1, !otherAlerts.isEmpty());
    for (const QString& other : otherAlerts)
        QVERIFY2(titles.contains(other), qPrintable(titles.join(QLatin1String(", "))));
    // The refusal has to come last: whether encryption can be switched on is told after the
    // outcome of the conversion.
    if (!otherAlerts.isEmpty())
        QCOMPARE(titles.constLast(), otherAlerts.constLast());
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    // Both holders of the setting must agree afterwards, or the running program and its next
    // launch would treat entries differently.
    QCOMPARE(defaults().boolForKey(TWDefaultsKeys::encryptFiles), written);
    QCOMPARE(fixture.twJournal()->encryptFiles(), written);
    QCOMPARE(QDir(entry->packagePath()).entryList({QStringLiteral("*.jrnl")}).size() == 1, entryEncrypted);
    // A conversion runs first, while "Encrypt Files" still holds the old value, and nothing else
    // is stored before it.
    const bool converted =
        answer.startsWith(QLatin1String("Encrypt")) || answer.startsWith(QLatin1String("Decrypt"));
    // Without a key the conversion is turned down before it asks for a progress report, so the row
    // that chose to convert without one belongs to the branch with no jobs.
    if (converted && key) {
        QCOMPARE(recorder.jobs().size(), 1);
        // Index 0 means that no defaults key changed before the job began.
        QCOMPARE(recorder.events.indexOf(recorder.jobs().constFirst()), 0);
        QCOMPARE(recorder.encryptFilesDuringJob, QList<bool>{storedOn});
    } else {
        QVERIFY(recorder.jobs().isEmpty());
    }
    // The last write of the encryption setting precedes the first of the main password setting. If
    // the latter were not recorded, indexOf() would give -1 and the comparison would fail, so a
    // skipped write cannot pass unnoticed.
    QVERIFY(recorder.events.lastIndexOf(TWDefaultsKeys::encryptFiles) <
            recorder.events.indexOf(TWDefaultsKeys::mainPasswordRequired));
}

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefs::mainPasswordMarkerFollowsTheBoxAndRecordsWhatIsOnDisk_data()
{
    QTest::addColumn<bool>("boxOn");
    // A folder is included because it can stand under the marker's name without being a file that
    // can be replaced or deleted like one.
    QTest::addColumn<QString>("before"); // what stands at ".Journal_dongle": "", "file", "folder"
    QTest::addColumn<bool>("full");      // no file may grow during the closing
    // Serves both for what is on disk and for the two defaults that describe it, since these must
    // agree even after a failure.
    QTest::addColumn<bool>("markerAfter");
    QTest::addColumn<bool>("alert");

    QTest::newRow("required: written") << true << QString() << false << true << false;
    // The old file has other contents than a fresh marker, so the comparison of bytes at the end
    // tells a rewritten file from one left in place.
    QTest::newRow("required: an old marker replaced")
        << true << QStringLiteral("file") << false << true << false;
    QTest::newRow("not required: removed") << false << QStringLiteral("file") << false << false << false;
    QTest::newRow("not required, none there") << false << QString() << false << false << false;
    // Failures are told, and the defaults say what the launch will find.
    QTest::newRow("required, write fails") << true << QString() << true << false << true;
    // The box is off, yet the marker is expected to stay: the folder has something inside and is
    // not removed. The setting is therefore recorded as still required, and the user is told.
    QTest::newRow("not required, a folder in the way")
        << false << QStringLiteral("folder") << false << true << true;
}

void TestTWJournalPrefs::mainPasswordMarkerFollowsTheBoxAndRecordsWhatIsOnDisk()
{
    QFETCH(bool, boxOn);
    QFETCH(QString, before);
    QFETCH(bool, full);
    QFETCH(bool, markerAfter);
    QFETCH(bool, alert);
    EditorTest::Fixture fixture;
    // Closing looks for the marker in the save directory, so this has to point at the fixture's
    // own folder, in the shortened form with a tilde.
    defaults().setString(PlPath::abbreviateWithTilde(fixture.root()), TWDefaultsKeys::saveDirectory);
    // A main password counts as set in every row, which leaves the box and the state of the disk
    // as the only differences between rows.
    defaults().setBool(true, TWDefaultsKeys::hasMainPassword);
    const QString marker = QDir(fixture.root()).filePath(TWJournalFolderNames::dongleMarker);
    if (before == QLatin1String("file"))
        QVERIFY(PlFileUtil::writeFileAtomically(marker, "an old marker"));
    else if (before == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(marker + QStringLiteral("/inside")));

    PrefsTest::Window prefs(fixture);
    prefs.control<QCheckBox>(QStringLiteral("requirePassCheckbox"))->setChecked(boxOn);
    PlAlertResponder alerts;
    // An answer is queued just for the rows that must fail. The count below then catches both a
    // missing alert and one too many.
    if (alert)
        alerts.queueCode(PlAlert::FirstButtonReturn);
    {
        // The block keeps the limit to the closing alone. The set-up has to write files before it,
        // and the test program may write its own output after it. A null pointer leaves the disk
        // as it is.
        std::unique_ptr<FilesCannotGrow> diskFull(full ? new FilesCannotGrow : nullptr);
        prefs.close();
    }

    QCOMPARE(alerts.count(), alert ? 1 : 0);
    if (alert)
        QCOMPARE(alerts.last().title, QStringLiteral("Main Password Setting Not Saved"));
    // The file, the yes/no default and the stored box state are three records of one fact. They
    // follow what is on disk and not the box: in the two failing rows box and result are
    // opposites.
    QCOMPARE(TWJournalMarkers::markerExists(fixture.root(), TWJournalFolderNames::dongleMarker), markerAfter);
    QCOMPARE(defaults().boolForKey(TWDefaultsKeys::mainPasswordRequired), markerAfter);
    QCOMPARE(defaults().integerForKey(TWAppDefaultsKeys::passCheckBoxState), markerAfter ? 1 : 0);
    // Restricted to a marker that was meant to be written; the folder left in the way has no bytes
    // to compare.
    if (boxOn && markerAfter)
        QCOMPARE(EditorTest::fileBytes(marker), TWJournalMarkers::markerFileContents());
}

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefs::autosaveTimerIsRestartedOnlyForAChange_data()
{
    QTest::addColumn<bool>("storedOn");
    QTest::addColumn<bool>("storedConstant");
    QTest::addColumn<bool>("boxOn");
    QTest::addColumn<int>("cell"); // autosaveRadio: 0 on a timer, 1 after every change
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("unit");
    // Calls made during the closing, not timers left running: a start may be asked for while a
    // timer already runs.
    QTest::addColumn<int>("cancels");
    QTest::addColumn<int>("starts");

    // Stored: on a timer of 5 minutes unless the row says otherwise.
    QTest::newRow("4a unchanged: start (a running timer stays)") << true << false << true << 0 << "5"
                                                                 << "minutes" << 0 << 1;
    // Saving after every change needs no timer, so an unchanged setting leads to no call at all.
    QTest::newRow("4a unchanged, after every change: nothing") << true << true << true << 1 << "5"
                                                               << "minutes" << 0 << 0;
    // From 5 to 9 minutes: the old timer is cancelled and a new one started, one call of each.
    QTest::newRow("4b new interval") << true << false << true << 0 << "9"
                                     << "minutes" << 1 << 1;
    QTest::newRow("4b new unit") << true << false << true << 0 << "5"
                                 << "seconds" << 1 << 1;
    // The timer has no further use once every change is saved, hence a cancel without a start.
    QTest::newRow("4b to after every change") << true << false << true << 1 << "5"
                                              << "minutes" << 1 << 0;
    QTest::newRow("4b switched off") << true << false << false << 0 << "5"
                                     << "minutes" << 1 << 0;
    // The interval goes from 5 to 9 while autosave stays off. The new number is stored, but there
    // is no timer to act on.
    QTest::newRow("4b staying off") << false << false << false << 0 << "9"
                                    << "minutes" << 0 << 0;
    // The interval and the unit are as stored and only the box changes, so a start is enough.
    QTest::newRow("4a switched on at the stored interval") << false << false << true << 0 << "5"
                                                           << "minutes" << 0 << 1;
    // Switched on and changed from 5 to 6 at once: the changed interval brings the cancel with it,
    // even though no timer was wanted before.
    QTest::newRow("4b switched on at a new interval") << false << false << true << 0 << "6"
                                                      << "minutes" << 1 << 1;
}

void TestTWJournalPrefs::autosaveTimerIsRestartedOnlyForAChange()
{
    QFETCH(bool, storedOn);
    QFETCH(bool, storedConstant);
    QFETCH(bool, boxOn);
    QFETCH(int, cell);
    QFETCH(QString, interval);
    QFETCH(QString, unit);
    QFETCH(int, cancels);
    QFETCH(int, starts);
    EditorTest::Fixture fixture;
    defaults().setBool(storedOn, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(storedConstant, TWDefaultsKeys::autosaveEntriesConstant);
    defaults().setInteger(5, TWDefaultsKeys::autosaveEntriesInterval);
    defaults().setBool(false, TWAppDefaultsKeys::autosaveIntervalSeconds);

    PrefsTest::Window prefs(fixture);
    int cancelCount = 0;
    int startCount = 0;
    TWJournal* journal = fixture.twJournal();
    // The replacements count and then pass the call on to the real controller, so the closing
    // still has its usual effect. They refer to the two local counters, which must outlive the
    // closing.
    prefs->setAutosaveTimerCallsForTesting([&] { ++startCount, journal->startAutosaveTimer(); },
                                           [&] { ++cancelCount, journal->cancelAutosaving(); });
    prefs.control<QCheckBox>(QStringLiteral("autosaveCheckbox"))->setChecked(boxOn);
    // Both the cell and the box are set in each row, also where they equal the stored state, so
    // that setting a control to its old value is shown not to count as a change.
    prefs.clickCell(QStringLiteral("autosaveRadio"), cell);
    prefs.control<QLineEdit>(QStringLiteral("autosaveIntervalField"))->setText(interval);
    auto* popup = prefs.control<QComboBox>(QStringLiteral("autosavePopup"));
    // The unit is looked up by its visible text. An unknown text would give -1 and leave the popup
    // without a choice, which the check of the stored unit below would reveal for "seconds".
    popup->setCurrentIndex(popup->findText(unit));
    prefs.close();

    QCOMPARE(cancelCount, cancels);
    QCOMPARE(startCount, starts);
    QCOMPARE(defaults().boolForKey(TWDefaultsKeys::autosaveEntries), boxOn);
    // Cell 1 is saving after every change and is stored as yes; cell 0, the timer, is stored as
    // no.
    QCOMPARE(defaults().boolForKey(TWDefaultsKeys::autosaveEntriesConstant), cell != 0);
    QCOMPARE(defaults().integerForKey(TWDefaultsKeys::autosaveEntriesInterval), interval.toLongLong());
    QCOMPARE(defaults().boolForKey(TWAppDefaultsKeys::autosaveIntervalSeconds),
             unit == QLatin1String("seconds"));
}

// Complements the counted calls above with the timer itself: the same number 5 has to mean 300000
// milliseconds before the closing and 5000 after it.
void TestTWJournalPrefs::changedUnitRestartsTheRealTimerInSeconds()
{
    EditorTest::Fixture fixture;
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    defaults().setInteger(5, TWDefaultsKeys::autosaveEntriesInterval);
    fixture.twJournal()->startAutosaveTimer();
    // A guarded pointer becomes null when the timer is deleted, so the test can ask about the old
    // timer after the closing without touching freed memory.
    QPointer<QTimer> minutes = fixture.twJournal()->autosaveTimer();
    QVERIFY(minutes);
    QCOMPARE(minutes->interval(), 5 * 60 * 1000);

    PrefsTest::Window prefs(fixture);
    auto* popup = prefs.control<QComboBox>(QStringLiteral("autosavePopup"));
    popup->setCurrentIndex(popup->findText(QStringLiteral("seconds")));
    prefs.close();

    // The old timer is gone by the time the closing is over, and a different one runs in its
    // place. A timer left alive beside the new one would save at both intervals.
    QVERIFY(!minutes);
    QVERIFY(fixture.twJournal()->autosaveTimer());
    QCOMPARE(fixture.twJournal()->autosaveTimer()->interval(), 5 * 1000);
}

void TestTWJournalPrefs::entriesListFormatNoticeOnceOrNever()
{
    EditorTest::Fixture fixture;
    defaults().setInteger(1, TWDefaultsKeys::entriesListDateFormat);
    const QString notice = TWJournalPrefs::entriesListDateFormatDidChangeNotification;
    // The literal text is pinned as well as the constant, because an observer registered under
    // that text would miss a notification posted under another.
    QCOMPARE(notice, QStringLiteral("TW Penloft Entries List Default Date Format Did Change Notification"));
    // The order matters: the first pass picks the stored 1 again and so must not post, and it
    // leaves 1 stored for the second pass, where 2 is a real change. With 2 first, both passes
    // would be changes.
    for (const int chosen : {1, 2}) {
        // Observer and counter are new in each pass, so a notification from one cannot be counted
        // in the other.
        QObject observer;
        int posted = 0;
        PlNotificationCenter::defaultCenter().addObserver(&observer, notice,
                                                          [&](const PlNotification&) { ++posted; });
        PrefsTest::Window prefs(fixture);
        prefs.control<QComboBox>(QStringLiteral("entriesListFormatPopup"))->setCurrentIndex(chosen);
        prefs.close();
        QCOMPARE(posted, chosen == 1 ? 0 : 1);
        QCOMPARE(defaults().integerForKey(TWDefaultsKeys::entriesListDateFormat), chosen);
    }
}

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefs::numericFieldsKeepTheirRange_data()
{
    // Each row is a text plus one keystroke, because the rule is applied while the user types. Too
    // large a lock-out time is cut to its maximum, whereas the other fields fall back to a fixed
    // number of their own.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before"); // the text before the keystroke
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");

    QTest::newRow("lock-out 150") << "lockoutTimeField"
                                  << "15" << int(Qt::Key_0) << "120";
    QTest::newRow("lock-out 120 stays") << "lockoutTimeField"
                                        << "12" << int(Qt::Key_0) << "120";
    // Zero lies below the range, so the field returns to 10 at once.
    QTest::newRow("history 0") << "recentsTextField"
                               << "" << int(Qt::Key_0) << "10";
    QTest::newRow("history -3") << "recentsTextField"
                                << "-" << int(Qt::Key_3) << "10";
    QTest::newRow("history abc") << "recentsTextField"
                                 << "ab" << int(Qt::Key_C) << "10";
    // Deleting the last digit counts as leaving the range, so the field does not stay empty.
    QTest::newRow("history emptied") << "recentsTextField"
                                     << "7" << int(Qt::Key_Backspace) << "10";
    // 99 is the largest history count accepted; the next row goes one step beyond it.
    QTest::newRow("history 99 stays") << "recentsTextField"
                                      << "9" << int(Qt::Key_9) << "99";
    QTest::newRow("history 100") << "recentsTextField"
                                 << "10" << int(Qt::Key_0) << "10";
    // The number at the start of the text decides: "12ab" reads as 12, which is in range, so the
    // letters stay. "abc" above has no leading number and is replaced.
    QTest::newRow("history 12 and letters stays") << "recentsTextField"
                                                  << "12a" << int(Qt::Key_B) << "12ab";
    // Falls back to 5, which differs from the "10" before the key. This shows that the field is
    // reset and the keystroke not merely refused.
    QTest::newRow("autosave 100") << "autosaveIntervalField"
                                  << "10" << int(Qt::Key_0) << "5";
    // This field takes three digits: 999 is accepted, while 1000 in the next row falls back to 20.
    QTest::newRow("archive 999 stays") << "archiveLimitField"
                                       << "99" << int(Qt::Key_9) << "999";
    QTest::newRow("archive 1000") << "archiveLimitField"
                                  << "100" << int(Qt::Key_0) << "20";
}

void TestTWJournalPrefs::numericFieldsKeepTheirRange()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(QString, after);
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    auto* edit = prefs.control<QLineEdit>(field);
    // As the boxes that govern the lock-out and autosave fields would leave them.
    for (QWidget* holder = edit; holder; holder = holder->parentWidget())
        holder->setEnabled(true);
    edit->setText(before);
    edit->setCursorPosition(int(before.size()));
    // A real key event is sent because setText() does not emit textEdited, the signal for changes
    // made by the user. Without a modifier the letter keys type small letters, hence "12ab".
    QTest::keyClick(edit, Qt::Key(key), Qt::NoModifier);
    QCOMPARE(edit->text(), after);
    prefs.close();
}

// An empty format field takes the focus back, and a filled one lets it go. Both halves are needed:
// a field that held on to the focus regardless would pass the first.
void TestTWJournalPrefs::formatFieldsKeepTheFocusWhileEmpty()
{
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    prefs->window()->show();
    // Qt gives the keyboard focus to a widget of the active window, so the focus checks mean
    // nothing before this has succeeded.
    QVERIFY(QTest::qWaitForWindowActive(prefs.window()));
    // The fields have to be on the visible pane, since a hidden widget cannot take the focus.
    prefs->selectPane(3);
    auto* choice = prefs.control<QComboBox>(QStringLiteral("dateFormatPopup"));
    choice->setCurrentIndex(1);
    // Choosing an item from code does not emit the popup's activated() signal as a user's choice
    // does, so the step that enables the fields is called directly.
    prefs->updateFormatFieldsWithFormatChoice(1);
    auto* date = prefs.control<QLineEdit>(QStringLiteral("dateLongFormatField"));
    auto* time = prefs.control<QLineEdit>(QStringLiteral("timeFormatField"));
    QVERIFY(date->isEnabled());

    date->setFocus();
    QTRY_VERIFY(date->hasFocus());
    date->clear();
    time->setFocus();
    // The check waits, since the focus may come back through the event loop and not within
    // setFocus().
    QTRY_VERIFY(date->hasFocus());
    date->setText(QStringLiteral("%Y"));
    time->setFocus();
    QTRY_VERIFY(time->hasFocus());
    // A late return of the focus would come after the first successful check, so events are
    // processed a little longer before looking again.
    QTest::qWait(20);
    QVERIFY(time->hasFocus());
    prefs.close();
}

void TestTWJournalPrefs::enablingBoxesFollowTheirControls()
{
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    // Each box is paired with the controls it governs. The names are looked up in the window, so a
    // new dependent control has to be added here to be covered.
    const QList<QPair<QString, QStringList>> boxes{
        {QStringLiteral("createBackupCheckbox"), {QStringLiteral("autoAskRadio")}},
        {QStringLiteral("syncOnQuitCheckbox"), {QStringLiteral("syncOnQuitRadio")}},
        {QStringLiteral("lockoutCheckbox"),
         {QStringLiteral("lockoutTimeField"), QStringLiteral("autosaveOnLockoutCheckbox")}},
        {QStringLiteral("autosaveCheckbox"),
         {QStringLiteral("autosaveIntervalField"), QStringLiteral("autosaveRadio")}},
    };
    for (const auto& [box, controls] : boxes) {
        // On comes first and off second, so both directions are seen whatever state the box had on
        // opening.
        for (const bool on : {true, false}) {
            prefs.control<QCheckBox>(box)->setChecked(on);
            for (const QString& name : controls)
                QVERIFY2(prefs.control<QWidget>(name)->isEnabled() == on,
                         qPrintable(box + QLatin1Char(' ') + name));
        }
    }
    // The one box that writes its key at once.
    prefs.control<QCheckBox>(QStringLiteral("timeBeforeSubjectCheckbox"))->setChecked(true);
    // Read before the closing, since afterwards the key would be stored in either case.
    QVERIFY(defaults().boolForKey(TWDefaultsKeys::insertTimeBeforeSubject));
    prefs.close();
}

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefs::toolbarShowsEveryPaneAndStoresTheChoiceAtOnce()
{
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    QToolBar* toolbar = prefs->toolbar();
    QVERIFY(toolbar);
    QStringList labels;
    // The labels are collected in the order of the actions, which lets the position of a label
    // serve below as the index of both its action and its pane.
    for (const QAction* item : toolbar->actions()) {
        labels.append(item->text());
        QVERIFY(item->isCheckable());
        QVERIFY2(!item->icon().isNull(), qPrintable(item->objectName()));
    }
    QVERIFY(labels.size() >= 8);
    // The panes other texts send the user to.
    for (const char* named : {"Journal", "Security", "Blog", "Devices", "Storage"})
        QVERIFY2(labels.contains(QLatin1String(named)), named);
    // Each default identifier yields one item; an identifier without an item behind it would make
    // the counts differ.
    QCOMPARE(prefs->toolbarDefaultItemIdentifiers().size(), labels.size());
    // An unknown identifier gives a null item and not an empty button.
    QVERIFY(!prefs->toolbarItemForItemIdentifier(QStringLiteral("no such pane")));
    // No pane is stored in this fixture, and the window opens on General. The later title can
    // therefore only come from the click.
    QCOMPARE(prefs.window()->windowTitle(), QStringLiteral("Preferences - General"));

    QAction* security = toolbar->actions().at(labels.indexOf(QStringLiteral("Security")));
    security->trigger();
    QCOMPARE(prefs->tabView()->currentIndex(), labels.indexOf(QStringLiteral("Security")));
    QCOMPARE(prefs.window()->windowTitle(), QStringLiteral("Preferences - Security"));
    // The pane index is in the defaults while the window is still open, unlike the settings that
    // wait for the closing.
    QCOMPARE(defaults().integerForKey(TWAppDefaultsKeys::tabViewLastSelectedItem),
             labels.indexOf(QStringLiteral("Security")));
    QVERIFY(security->isChecked());
    QCOMPARE(std::count_if(toolbar->actions().cbegin(), toolbar->actions().cend(),
                           [](const QAction* item) { return item->isChecked(); }),
             1);
    prefs.close();
}

// The window's height changes by the difference between the new pane and the one it is measured
// from. The first change takes the eighth pane as that starting point whatever is showing; later
// ones take the pane shown.
void TestTWJournalPrefs::firstPaneChangeMeasuresTheEighthPane()
{
    EditorTest::Fixture fixture;
    const int eighth = TWJournalPrefs::kEighthPane;
    defaults().setInteger(eighth, TWAppDefaultsKeys::tabViewLastSelectedItem);
    PrefsTest::Window prefs(fixture);
    // Opening on a stored pane does not count as a change, so the window still regards its first
    // change as ahead.
    QVERIFY(!prefs->isInitialized());
    // The description shows the eighth pane: the window fits it, and the panes differ in height.
    QCOMPARE(prefs->tabView()->currentIndex(), eighth);
    // The layout is otherwise worked out when the window is shown. This one is not, so the heights
    // are brought up to date by hand.
    prefs.window()->layout()->activate();
    QVERIFY2(
        prefs->tabView()->height() >= prefs->paneContentHeight(eighth),
        qPrintable(
            QStringLiteral("%1 %2").arg(prefs->tabView()->height()).arg(prefs->paneContentHeight(eighth))));
    // The test depends on this: were the heights equal, the differences below would come out the
    // same whichever pane had been the starting point.
    QVERIFY(prefs->paneContentHeight(0) != prefs->paneContentHeight(eighth));
    QVERIFY(prefs->paneContentHeight(2) != prefs->paneContentHeight(eighth));

    // Another pane shown without a change (as a restored one would be): the first change still
    // measures from the eighth.
    prefs->tabView()->setCurrentIndex(2);
    const QRect before = prefs.window()->geometry();
    // Goes from pane 2, now visible, to pane 0. Measuring from the visible pane would give the
    // height of 0 less that of 2, and the next comparison would fail.
    prefs->toolbar()->actions().at(0)->trigger();
    QVERIFY(prefs->isInitialized());
    QRect after = prefs.window()->geometry();
    // If the eighth pane needed 400 pixels and the first 300, the window would have to become 100
    // lower, even though pane 2 was on show.
    QCOMPARE(after.height() - before.height(),
             prefs->paneContentHeight(0) - prefs->paneContentHeight(eighth));
    // The upper edge and the width stay put, so the toolbar remains under the pointer and the
    // window grows or shrinks at its lower edge.
    QCOMPARE(after.top(), before.top());
    QCOMPARE(after.width(), before.width());

    // Later changes measure the pane shown.
    prefs->toolbar()->actions().at(5)->trigger();
    const QRect third = prefs.window()->geometry();
    // The starting point is now pane 0, the one shown, and no longer the eighth.
    QCOMPARE(third.height() - after.height(), prefs->paneContentHeight(5) - prefs->paneContentHeight(0));
    QCOMPARE(third.top(), after.top());
    prefs.close();
}

void TestTWJournalPrefs::closeKeyClosesAndStores()
{
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    prefs.window()->show();
    // The key sequence works as a shortcut, and Qt matches shortcuts against the active window.
    QVERIFY(QTest::qWaitForWindowActive(prefs.window()));
    prefs.control<QCheckBox>(QStringLiteral("showLastEntryCheckbox"))->setChecked(true);
    // Watches the controller from outside: the pointer turns null once it has been deleted, which
    // is how the end of the closing is recognised.
    QPointer<TWJournalPrefs> controller = prefs.prefs();
    QTest::keySequence(prefs.window(), QKeySequence::Close);
    // Waits for the deletion, since it may be left to the event loop. By then the value below has
    // been written, without a call to close() from the test.
    QTRY_VERIFY(!controller);
    QVERIFY(defaults().boolForKey(TWAppDefaultsKeys::showLastEntryAtLaunch));
}

// Each row loads one further description with the same controller while the window is open.
// Setting the controls up again at that point would throw away what the user had not yet stored.
void TestTWJournalPrefs::furtherDescriptionsDoNotResetTheControls_data()
{
    QTest::addColumn<QString>("description");
    QTest::newRow("password sheet") << QStringLiteral("PassChange");
    QTest::newRow("key sheet") << QStringLiteral("TWKeyEntry");
    QTest::newRow("backup accessory") << QStringLiteral("BackupAccessory");
}

void TestTWJournalPrefs::furtherDescriptionsDoNotResetTheControls()
{
    QFETCH(QString, description);
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    // Changes the user made and has not closed the window on yet.
    prefs.control<QCheckBox>(QStringLiteral("autoUpdateCheckbox"))->setChecked(false);
    // Both controls are moved away from what the untouched defaults show, so a reset would be
    // visible: the box would return to on and the popup would leave item 2.
    prefs.control<QComboBox>(QStringLiteral("entriesListFormatPopup"))->setCurrentIndex(2);
    const int pane = prefs->tabView()->currentIndex();
    const QString title = prefs.window()->windowTitle();
    // A second run of the set-up could also add the toolbar items again, so their number is
    // compared as well.
    const int toolbarItems = int(prefs->toolbar()->actions().size());

    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    if (description == QLatin1String("PassChange")) {
        // The sheet is opened and cancelled without a new password, so loading its description is
        // the one thing that could disturb the window.
        prefs->changePassword(1);
        QVERIFY(prefs->passwordWindow());
        prefs->cancelNewPassword();
    } else if (description == QLatin1String("TWKeyEntry")) {
        // A click, unlike setChecked() in the test of the closing, runs the user's path and opens
        // the sheet for the key.
        prefs.control<QCheckBox>(QStringLiteral("encryptCheckbox"))->click();
        QVERIFY(prefs->keyEntryWindow());
        prefs->cancelKeyAction();
    } else {
        // The cancel is queued before the directory panel is asked for, so the panel finds its
        // answer waiting and does not hold up the test.
        panels.queueCancel();
        prefs->changeBackupDirectory();
        QVERIFY(prefs->backupAccessory());
        // The panel may open by way of the event loop, so its count is awaited and not read at
        // once.
        QTRY_COMPARE(panels.count(), 1);
    }
    // After a cancelled sheet or panel the main controller must no longer regard an accessory as
    // running.
    QVERIFY(!fixture.twJournal()->isRunningAccessory());
    QCOMPARE(prefs.state(QStringLiteral("autoUpdateCheckbox")), QStringLiteral("off"));
    QCOMPARE(prefs.state(QStringLiteral("entriesListFormatPopup")), QStringLiteral("item 2"));
    QCOMPARE(prefs->tabView()->currentIndex(), pane);
    QCOMPARE(prefs.window()->windowTitle(), title);
    QCOMPARE(int(prefs->toolbar()->actions().size()), toolbarItems);
    // Cancelling is an ordinary outcome and must not raise an alert in any of the three rows.
    QCOMPARE(alerts.count(), 0);
    prefs.close();
}

// Supplies the program's entry point for this class. The generated moc file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
PENLOFT_TEST_MAIN(TestTWJournalPrefs)
#include "tst_twjournalprefs.moc"
