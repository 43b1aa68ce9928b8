// The preferences' blog, date and device panes, over the real main window and the in-memory
// keychain.
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlCalendarDate.h"
#include "PlKeychain.h"
#include "PlLog.h"
#include "PlServiceDiscoveryMemory.h"
#include "PrefsTestSupport.h"
#include "TWAppDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWKeychainUtil.h"
#include "TWLibraryManager.h"

#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

using EditorTest::defaults;

namespace {

// These service names serve as the text looked up in the service popup, as the key of each
// account's map inside the settings, and as the keychain service name. Changing one therefore
// breaks lookups in several places at once.
const QString kBlogger = QStringLiteral("Blogger");
const QString kBloggerData = QStringLiteral("Blogger (New)");
const QString kLiveJournal = QStringLiteral("LiveJournal");
const QString kSettings = QStringLiteral("Blog Settings");

// Reads the defaults afresh on each call, so a result held in a variable is a snapshot that later
// saves do not alter.
QVariantMap storedSettings()
{
    return defaults().dictionaryForKey(kSettings);
}

QString keychainPassword(const QString& service, const QString& account)
{
    const PlKeychainItem item = PlKeychain::find(service, account);
    return item.found() ? item.password : QStringLiteral("<none>");
}

} // namespace

// Qt Test runs each private slot as a test, except init(), cleanup() and the slots ending in
// _data, which supply the rows for the slot of the same name without that ending.
class TestTWJournalPrefsPanes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Blog accounts.
    void firstOpeningStoresSecureEndpoints();
    void bloggerNewBorrowsTheBloggerAccountAndSavesItsOwn();
    void storedPasswordMovesToTheKeychain_data();
    void storedPasswordMovesToTheKeychain();
    void aPasswordTheKeychainRefusesSavesNothing();
    void anEmptyPasswordFieldKeepsTheStoredPassword();
    void resetRestoresTheServicesEndpoint_data();
    void resetRestoresTheServicesEndpoint();
    void blogIDsAreKeptForBlogger();
    // Dates.
    void examplesFollowEveryKeystroke_data();
    void examplesFollowEveryKeystroke();
    void choosingOwnFormatsStartsFromTheSystems();
    // Devices.
    void incomingDataStoresAndStartsWatching();
    void deletingADevice_data();
    void deletingADevice();
    void addingADeviceOnlyExplains();
    void mergingAsksFirst_data();
    void mergingAsksFirst();
    void otherDeviceChoicesStoreAtOnce();
    void protectionChoicesSayWhatTheyProtect();

private:
    // Rebuilt for each test. The windows take it by reference and are locals of the test
    // functions, so they are gone before cleanup() destroys it.
    std::unique_ptr<EditorTest::Fixture> m_fixture;
};

// Qt Test calls this before each test function and again before each data row, so no row sees what
// another one stored.
void TestTWJournalPrefsPanes::init()
{
    m_fixture = std::make_unique<EditorTest::Fixture>();
}

void TestTWJournalPrefsPanes::cleanup()
{
    m_fixture.reset();
}

// ---- Blog accounts

void TestTWJournalPrefsPanes::firstOpeningStoresSecureEndpoints()
{
    PrefsTest::Window prefs(*m_fixture);
    // Nothing has been clicked at this point: building the window is enough to write the service
    // and its endpoints to the settings.
    const QVariantMap settings = storedSettings();
    QCOMPARE(settings.value(QStringLiteral("Server")).toString(), kBlogger);
    const QUrl blogger(settings.value(kBlogger).toMap().value(QStringLiteral("URL")).toString());
    const QUrl liveJournal(settings.value(kLiveJournal).toMap().value(QStringLiteral("URL")).toString());
    QCOMPARE(blogger.scheme(), QStringLiteral("https"));
    QCOMPARE(blogger.path(), QStringLiteral("/api/RPC2"));
    QCOMPARE(liveJournal.scheme(), QStringLiteral("https"));
    QCOMPARE(liveJournal.path(), QStringLiteral("/interface/xmlrpc"));
    QCOMPARE(prefs.state(QStringLiteral("blogServerPopUp")), QStringLiteral("item 0"));
    QCOMPARE(prefs.state(QStringLiteral("blogURLField")), blogger.toString());
    QCOMPARE(prefs.state(QStringLiteral("blogUsernameField")), QString());
    QCOMPARE(prefs.state(QStringLiteral("blogPasswordField")), QString());
    // Stored endpoints alone are not an unsaved change, so there is nothing to save yet.
    QVERIFY(!prefs.control<QPushButton>(QStringLiteral("saveBlogSettingsButton"))->isEnabled());
    // isHidden() looks at the widget's own state. isVisible() would also be false for a widget
    // whose window or page is not being shown, and so could not tell the two cases apart.
    QVERIFY(!prefs.control<QLineEdit>(QStringLiteral("blogURLField"))->isHidden());
    QVERIFY(!prefs.control<QComboBox>(QStringLiteral("blogIDCombo"))->isHidden());
}

void TestTWJournalPrefsPanes::bloggerNewBorrowsTheBloggerAccountAndSavesItsOwn()
{
    // Only Blogger has an account here. Blogger (New) has no entry of its own, so whatever its
    // fields show must come from Blogger.
    defaults().setObject(
        QVariantMap{{QStringLiteral("Server"), kBlogger},
                    {kBlogger, QVariantMap{{QStringLiteral("URL"), QStringLiteral("https://b/")},
                                           {QStringLiteral("Username"), QStringLiteral("ann")}}}},
        kSettings);
    QCOMPARE(PlKeychain::add(kBlogger, QStringLiteral("ann"), QStringLiteral("old-pw")),
             PlKeychainStatus::Ok);
    PrefsTest::Window prefs(*m_fixture);
    auto* popup = prefs.control<QComboBox>(QStringLiteral("blogServerPopUp"));
    popup->setCurrentIndex(popup->findText(kBloggerData));
    // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
    // handler is called directly.
    prefs->setBlogServer();
    // The name comes from Blogger's map in the settings, the password from Blogger's keychain
    // item.
    QCOMPARE(prefs.state(QStringLiteral("blogUsernameField")), QStringLiteral("ann"));
    QCOMPARE(prefs.state(QStringLiteral("blogPasswordField")), QStringLiteral("old-pw"));
    for (const char* hidden :
         {"blogURLField", "blogURLLabel", "resetURLButton", "blogIDCombo", "blogIDLabel"})
        QVERIFY2(prefs.control<QWidget>(QLatin1String(hidden))->isHidden(), hidden);
    // Nothing was typed, yet saving is offered: the borrowed name and password are not stored
    // under Blogger (New) until the user saves them.
    QVERIFY(prefs.control<QPushButton>(QStringLiteral("saveBlogSettingsButton"))->isEnabled());

    prefs.control<QPushButton>(QStringLiteral("saveBlogSettingsButton"))->click();
    const QVariantMap settings = storedSettings();
    QCOMPARE(settings.value(QStringLiteral("Server")).toString(), kBloggerData);
    // The whole map is compared, so a URL, a blog ID or a password written next to the user name
    // would fail the test.
    QCOMPARE(settings.value(kBloggerData).toMap(),
             (QVariantMap{{QStringLiteral("Username"), QStringLiteral("ann")}}));
    // The password is now also held under the new service's name, with the same account name.
    QCOMPARE(keychainPassword(kBloggerData, QStringLiteral("ann")), QStringLiteral("old-pw"));
    // Saving one service must leave the other's entry in place, since all accounts share one
    // settings dictionary.
    QCOMPARE(settings.value(kBlogger).toMap().value(QStringLiteral("URL")).toString(),
             QStringLiteral("https://b/"));
    QVERIFY(!prefs.control<QPushButton>(QStringLiteral("saveBlogSettingsButton"))->isEnabled());
}

void TestTWJournalPrefsPanes::storedPasswordMovesToTheKeychain_data()
{
    // Both rows start from the same stored password. The flag decides whether the keychain can
    // take it over.
    QTest::addColumn<bool>("keychainAvailable");
    QTest::newRow("keychain answers") << true;
    QTest::newRow("keychain unavailable") << false;
}

void TestTWJournalPrefsPanes::storedPasswordMovesToTheKeychain()
{
    QFETCH(bool, keychainAvailable);
    // The password sits in plain settings and the keychain has no item for bob, which is the state
    // the move starts from.
    defaults().setObject(
        QVariantMap{{QStringLiteral("Server"), kLiveJournal},
                    {kLiveJournal, QVariantMap{{QStringLiteral("URL"), QStringLiteral("https://lj/")},
                                               {QStringLiteral("Username"), QStringLiteral("bob")},
                                               {QStringLiteral("Password"), QStringLiteral("legacy")}}}},
        kSettings);
    // Must come before the window is built, because opening the preferences is what triggers the
    // move.
    m_fixture->keychain()->setAvailable(keychainAvailable);
    // No answer is queued, and the count is checked at the end: a move that cannot be made is
    // passed over without an alert.
    PlAlertResponder alerts;
    PrefsTest::Window prefs(*m_fixture);
    // Shown either way; it leaves the settings only once the keychain holds it.
    QCOMPARE(prefs.state(QStringLiteral("blogPasswordField")), QStringLiteral("legacy"));
    // With the keychain unavailable the Password key must survive, or the only copy of the
    // password would be lost.
    const QVariantMap account = storedSettings().value(kLiveJournal).toMap();
    QCOMPARE(account.contains(QStringLiteral("Password")), !keychainAvailable);
    m_fixture->keychain()->setAvailable(true);
    QCOMPARE(keychainPassword(kLiveJournal, QStringLiteral("bob")),
             keychainAvailable ? QStringLiteral("legacy") : QStringLiteral("<none>"));
    QCOMPARE(alerts.count(), 0);
}

void TestTWJournalPrefsPanes::aPasswordTheKeychainRefusesSavesNothing()
{
    PrefsTest::Window prefs(*m_fixture);
    // Taken after the window is built, because opening it writes the default endpoints. An earlier
    // snapshot would differ even if the refused save stored nothing.
    const QVariantMap before = storedSettings();
    prefs.control<QLineEdit>(QStringLiteral("blogUsernameField"))->setText(QStringLiteral("ann"));
    // keyClicks() sends key events as a user's typing would, so the field emits textEdited() as
    // well as textChanged(). setText() emits only the latter.
    QTest::keyClicks(prefs.control<QLineEdit>(QStringLiteral("blogPasswordField")), QStringLiteral("pw"));
    auto* save = prefs.control<QPushButton>(QStringLiteral("saveBlogSettingsButton"));
    QVERIFY(save->isEnabled());
    // Makes storing fail from here on, after the window has opened normally.
    m_fixture->keychain()->setStoreFails(true);
    PlAlertResponder alerts;
    // Queued before the click because the alert is raised and answered while click() is still
    // running.
    alerts.queueButton(QStringLiteral("OK"));
    save->click();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Password Not Saved"));
    // The button stays enabled so that the user can try again, and the user name is not stored
    // either: an account is saved whole or not at all.
    QVERIFY(save->isEnabled());
    QCOMPARE(storedSettings(), before);

    m_fixture->keychain()->setStoreFails(false);
    // The same click now succeeds without retyping, which shows that the refused save left the
    // fields as they were.
    save->click();
    QVERIFY(!save->isEnabled());
    QCOMPARE(keychainPassword(kBlogger, QStringLiteral("ann")), QStringLiteral("pw"));
    QCOMPARE(storedSettings().value(kBlogger).toMap().value(QStringLiteral("Username")).toString(),
             QStringLiteral("ann"));
    // Searches the text of the entire settings, not just the Password key, so the password cannot
    // slip in under another name.
    QVERIFY(!PrefsTest::canonical(storedSettings()).contains(QStringLiteral("pw")));
}

void TestTWJournalPrefsPanes::anEmptyPasswordFieldKeepsTheStoredPassword()
{
    defaults().setObject(
        QVariantMap{{QStringLiteral("Server"), kLiveJournal},
                    {kLiveJournal, QVariantMap{{QStringLiteral("Username"), QStringLiteral("bob")}}}},
        kSettings);
    // The password is only in the keychain, so its item is the one copy that the save could
    // damage.
    QCOMPARE(PlKeychain::add(kLiveJournal, QStringLiteral("bob"), QStringLiteral("kept")),
             PlKeychainStatus::Ok);
    PrefsTest::Window prefs(*m_fixture);
    // An emptied field means "no change" when saving, not "delete the password".
    prefs.control<QLineEdit>(QStringLiteral("blogPasswordField"))->clear();
    prefs.control<QLineEdit>(QStringLiteral("blogURLField"))->setText(QStringLiteral("https://new/"));
    QVERIFY(prefs->saveBlogSettings());
    QCOMPARE(keychainPassword(kLiveJournal, QStringLiteral("bob")), QStringLiteral("kept"));
    // The new address proves that the save really went through. Without this check, a save that
    // did nothing would also leave the password in place.
    QCOMPARE(storedSettings().value(kLiveJournal).toMap().value(QStringLiteral("URL")).toString(),
             QStringLiteral("https://new/"));
}

void TestTWJournalPrefsPanes::resetRestoresTheServicesEndpoint_data()
{
    // The path is what tells the two services' endpoints apart in this test. The scheme is https
    // for both and is checked in the test itself.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("path");
    QTest::newRow("Blogger") << kBlogger << QStringLiteral("/api/RPC2");
    QTest::newRow("LiveJournal") << kLiveJournal << QStringLiteral("/interface/xmlrpc");
}

void TestTWJournalPrefsPanes::resetRestoresTheServicesEndpoint()
{
    QFETCH(QString, server);
    QFETCH(QString, path);
    PrefsTest::Window prefs(*m_fixture);
    auto* popup = prefs.control<QComboBox>(QStringLiteral("blogServerPopUp"));
    popup->setCurrentIndex(popup->findText(server));
    prefs->setBlogServer();
    // Differs from the expected endpoint in both scheme and path, so neither comparison below can
    // pass unless the reset changed the field.
    prefs.control<QLineEdit>(QStringLiteral("blogURLField"))->setText(QStringLiteral("http://elsewhere/x"));
    // Saving comes before the reset so that a reset which merely reread the settings would bring
    // back the wrong address and be caught.
    prefs->saveBlogSettings();
    prefs.control<QPushButton>(QStringLiteral("resetURLButton"))->click();
    const QUrl url(prefs.state(QStringLiteral("blogURLField")));
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.path(), path);
    // The reset counts as an edit that still has to be saved.
    QVERIFY(prefs.control<QPushButton>(QStringLiteral("saveBlogSettingsButton"))->isEnabled());
}

void TestTWJournalPrefsPanes::blogIDsAreKeptForBlogger()
{
    PrefsTest::Window prefs(*m_fixture);
    auto* combo = prefs.control<QComboBox>(QStringLiteral("blogIDCombo"));
    // Typed as a user types, into the shown blog pane: the keys go to whatever has the focus once
    // the combo box is clicked.
    for (QWidget* page = combo; page && page->parentWidget(); page = page->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget()))
            stack->setCurrentWidget(page);
    // Key focus needs a shown and active window, and activation arrives asynchronously from the
    // window system, hence the wait before the click.
    prefs.window()->show();
    prefs.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(prefs.window()));
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    // Focus may land a little after the click, so this polls. It accepts any focused widget inside
    // the combo box, such as its line edit.
    QTRY_VERIFY(QApplication::focusWidget() && combo->isAncestorOf(QApplication::focusWidget()));
    // 222 is entered twice on purpose, to pin down what happens to a repeated ID.
    for (const QString& id : {QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("222")}) {
        // Without clearing, the next ID would be appended to the last one, giving 111222 instead
        // of 222.
        combo->clearEditText();
        QTest::keyClicks(QApplication::focusWidget(), id);
        // Return is what turns the typed text into an item of the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    prefs.control<QLineEdit>(QStringLiteral("blogUsernameField"))->setText(QStringLiteral("ann"));
    QVERIFY(prefs->saveBlogSettings());
    const QVariantMap account = storedSettings().value(kBlogger).toMap();
    // Entry order and the repeated ID are both kept: three entries give three list elements, not
    // two.
    QCOMPARE(account.value(QStringLiteral("Blog IDs")).toStringList(),
             (QStringList{QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("222")}));
    QCOMPARE(account.value(QStringLiteral("Current Blog ID")).toString(), QStringLiteral("222"));
    // The first window is closed before a second one is built, so the list below has to come from
    // the stored settings and not from the old combo box.
    prefs.close();
    PrefsTest::Window again(*m_fixture);
    QCOMPARE(again.control<QComboBox>(QStringLiteral("blogIDCombo"))->count(), 3);
    QCOMPARE(again.control<QComboBox>(QStringLiteral("blogIDCombo"))->currentText(), QStringLiteral("222"));
}

// ---- Dates

void TestTWJournalPrefsPanes::examplesFollowEveryKeystroke_data()
{
    // The examples show one fixed moment, 21 February 2005 at 21:43:17, so the expected texts can
    // be written out in full.
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("dateExample");
    QTest::addColumn<QString>("timeExample");
    QTest::newRow("numbers") << "%Y-%m-%d"
                             << "%H:%M:%S"
                             << "2005-02-21"
                             << "21:43:17";
    // On the 12-hour clock 21:43 becomes 21 - 12 = 9, padded to 09, with PM added.
    QTest::newRow("unpadded day, 12-hour clock") << "%e/%m/%y"
                                                 << "%I.%M %p"
                                                 << "21/02/05"
                                                 << "09.43 PM";
    // 31 days of January plus 21 give day 52, padded to 052. That date is a Monday, which is 1
    // when Sunday counts as 0. In the time format, %% yields a literal percent sign and %M the
    // minutes, hence %43.
    QTest::newRow("day of the year, weekday number") << "%j %w"
                                                     << "%%%M"
                                                     << "052 1"
                                                     << "%43";
    // No keys are sent for an empty string, so here the empty examples must come from clearing the
    // fields.
    QTest::newRow("empty fields") << ""
                                  << ""
                                  << ""
                                  << "";
}

void TestTWJournalPrefsPanes::examplesFollowEveryKeystroke()
{
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QString, dateExample);
    QFETCH(QString, timeExample);
    // The PM text depends on the locale, so it is fixed before the window is built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PrefsTest::Window prefs(*m_fixture);
    auto* popup = prefs.control<QComboBox>(QStringLiteral("dateFormatPopup"));
    // Item 1 is the user's own formats. It enables the format fields for typing.
    popup->setCurrentIndex(1);
    prefs->dateFormatChoiceAction();
    auto* dateField = prefs.control<QLineEdit>(QStringLiteral("dateLongFormatField"));
    auto* timeField = prefs.control<QLineEdit>(QStringLiteral("timeFormatField"));
    // Choosing own formats leaves the system's format in the field, and typed keys would be added
    // to that text.
    dateField->clear();
    timeField->clear();
    // Characters arrive one at a time, so the example is also worked out for unfinished formats
    // such as a lone percent sign on the way to the final text.
    QTest::keyClicks(dateField, dateFormat);
    QTest::keyClicks(timeField, timeFormat);
    QCOMPARE(prefs.control<QLabel>(QStringLiteral("dateLongFormatExampleField"))->text(), dateExample);
    QCOMPARE(prefs.control<QLabel>(QStringLiteral("timeFormatExampleField"))->text(), timeExample);
    // The default locale belongs to the whole process, so it is set back for the tests that
    // follow.
    QLocale::setDefault(QLocale::system());
}

void TestTWJournalPrefsPanes::choosingOwnFormatsStartsFromTheSystems()
{
    PrefsTest::Window prefs(*m_fixture);
    auto* dateField = prefs.control<QLineEdit>(QStringLiteral("dateLongFormatField"));
    const QString systemDate = defaults().stringForKey(QStringLiteral("NSDateFormatString"));
    QCOMPARE(dateField->text(), systemDate);
    // While the system's formats are in use, the field shows them but cannot be edited.
    QVERIFY(!dateField->isEnabled());
    // The expected text is computed from the pane's own sample moment, because the system's format
    // can differ from machine to machine.
    QCOMPARE(prefs.control<QLabel>(QStringLiteral("dateLongFormatExampleField"))->text(),
             PlCalendarDate::format(TWJournalPrefs::exampleMoment(), systemDate));
    auto* popup = prefs.control<QComboBox>(QStringLiteral("dateFormatPopup"));
    popup->setCurrentIndex(1);
    prefs->dateFormatChoiceAction();
    // Switching changes only whether the field can be edited. The user starts from the system's
    // format rather than from an empty field.
    QCOMPARE(dateField->text(), systemDate);
    QVERIFY(dateField->isEnabled());
}

// ---- Devices

void TestTWJournalPrefsPanes::incomingDataStoresAndStartsWatching()
{
    // Browsing goes to a network of this test's own, not to the mDNS responder other programs
    // of the run announce phones on.
    PlServiceDiscovery::setBackend(std::make_unique<PlServiceDiscoveryMemory>());
    PrefsTest::Window prefs(*m_fixture);
    TWDeviceSync* manager = TWDeviceSync::sharedDeviceManager();
    // The manager is shared, so a delegate left from earlier use could make the check below pass
    // without the click having set one.
    manager->setDelegate(nullptr);
    auto* box = prefs.control<QCheckBox>(QStringLiteral("devicesAllowIncomingCheckbox"));
    PlLog::Capture log;
    // Counts starts from the log, since watchingForDeviceInputs() only says whether watching is on
    // and would not reveal a second start.
    const auto starts = [&log] {
        return int(log.lines().filter(QStringLiteral("STARTING watching for remote inputs")).size());
    };
    box->click();
    QCOMPARE(defaults().boolForKey(QStringLiteral("TWPFMDevicesAllowIncoming")), true);
    // The library is cast to the delegate interface so that both sides of the comparison have the
    // same pointer type.
    QCOMPARE(manager->delegate(), static_cast<TWDeviceSyncDelegate*>(m_fixture->library()));
    QVERIFY(manager->watchingForDeviceInputs());
    QCOMPARE(starts(), 1);
    // On a second time (the box on again): stored, but the manager is not started twice.
    prefs->devicesAllowIncomingAction();
    QCOMPARE(starts(), 1);
    // The direct call above did not toggle the box, so this click switches it off and must stop
    // the watching too.
    box->click();
    QCOMPARE(defaults().objectForKey(QStringLiteral("TWPFMDevicesAllowIncoming")).toBool(), false);
    QVERIFY(!manager->watchingForDeviceInputs());
    PlServiceDiscovery::setBackend(nullptr);
}

void TestTWJournalPrefsPanes::deletingADevice_data()
{
    // Row -1 stands for no selection, and an empty alert title means that no alert is expected.
    // Devices and passcodes have separate columns because the two can end up different.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("unlocks");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QStringList>("passcodesLeft");
    QTest::addColumn<QString>("alert");
    const QStringList both{QStringLiteral("Ann's phone"), QStringLiteral("Bob's phone")};
    QTest::newRow("a selected row") << 1 << true << QStringList{both.first()} << QStringList{both.first()}
                                    << QString();
    QTest::newRow("no row selected") << -1 << true << both << both << QString();
    // Ann's phone leaves the device list although its passcode cannot be reached, so the list ends
    // with one device while the keychain still holds both passcodes.
    QTest::newRow("keychain stays locked")
        << 0 << false << QStringList{both.last()} << both << QStringLiteral("Could not unlock your keychain");
}

void TestTWJournalPrefsPanes::deletingADevice()
{
    QFETCH(int, row);
    QFETCH(bool, unlocks);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, passcodesLeft);
    QFETCH(QString, alert);
    const QStringList devices{QStringLiteral("Ann's phone"), QStringLiteral("Bob's phone")};
    // Devices and passcodes are stored before the window is built, so that the table has its two
    // rows from the start.
    defaults().setObject(devices, QStringLiteral("TWPFMDevices"));
    for (const QString& device : devices)
        PlKeychain::add(device, TWKeychainNames::devicePasscodesAccount(), QStringLiteral("1234"));
    PrefsTest::Window prefs(*m_fixture);
    QTableView* table = prefs->devicesTableView();
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(table->model()->index(1, 0).data().toString(), devices.last());
    auto* remove = prefs.control<QPushButton>(QStringLiteral("devicesDeleteButton"));
    // Deleting is offered only while a row is selected.
    QVERIFY(!remove->isEnabled());
    if (row >= 0) {
        table->selectRow(row);
        QVERIFY(remove->isEnabled());
    }
    // Locked only now, after the passcodes were added, so the unlock request falls within the
    // deletion.
    m_fixture->keychain()->setLocked(true);
    m_fixture->keychain()->setUnlockAccepted(unlocks);
    PlAlertResponder alerts;
    if (!alert.isEmpty())
        alerts.queueButton(QStringLiteral("OK"));
    PlLog::Capture log;
    // Called directly rather than through the button, because a disabled button ignores clicks and
    // the row without a selection would never reach the action.
    prefs->devicesAddOrDeleteAction(0);

    QCOMPARE(defaults().objectForKey(QStringLiteral("TWPFMDevices")).toStringList(), remaining);
    QCOMPARE(table->model()->rowCount(), remaining.size());
    // Unlocked again so that the lookups below show what is stored, whichever way the unlock
    // request was answered.
    m_fixture->keychain()->setLocked(false);
    QStringList left;
    for (const QString& device : devices) {
        if (PlKeychain::find(device, TWKeychainNames::devicePasscodesAccount()).found())
            left.append(device);
    }
    // The names are collected in the order of the device list, so this compares both which
    // passcodes are left and their order.
    QCOMPARE(left, passcodesLeft);
    QCOMPARE(alerts.count(), alert.isEmpty() ? 0 : 1);
    if (!alert.isEmpty()) {
        QCOMPARE(alerts.last().title, alert);
        QCOMPARE(alerts.last().message,
                 QStringLiteral("Penloft could not unlock your keychain. Please try again or "
                                "contact TarnwickSoft if problem persists."));
    }
    // The deletion is logged only if a row was selected and the keychain opened. Of the three
    // rows, just the first meets both conditions.
    QCOMPARE(log.contains(QStringLiteral("Deleting password: ")), row >= 0 && unlocks);
}

void TestTWJournalPrefsPanes::addingADeviceOnlyExplains()
{
    defaults().setObject(QStringList{QStringLiteral("phone")}, QStringLiteral("TWPFMDevices"));
    PrefsTest::Window prefs(*m_fixture);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    prefs.control<QPushButton>(QStringLiteral("devicesAddButton"))->click();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Add a Device"));
    // The alert is all that happens: the button adds nothing to the stored list.
    QCOMPARE(defaults().objectForKey(QStringLiteral("TWPFMDevices")).toStringList(), QStringList{"phone"});
}

void TestTWJournalPrefsPanes::mergingAsksFirst_data()
{
    // The answer is the title of the alert button to press, and the flag is the value expected in
    // both the checkbox and the defaults.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stored");
    QTest::newRow("merge") << QStringLiteral("Merge Journals") << true;
    QTest::newRow("cancel") << QStringLiteral("Cancel") << false;
}

void TestTWJournalPrefsPanes::mergingAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, stored);
    PrefsTest::Window prefs(*m_fixture);
    PlAlertResponder alerts;
    alerts.queueButton(answer);
    auto* box = prefs.control<QCheckBox>(QStringLiteral("devicesMergeJournalsCheckbox"));
    // The click checks the box before the question is answered, so Cancel has to uncheck it again.
    box->click();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Merge Matching Journals"));
    QVERIFY(alerts.last().message.contains(QStringLiteral("computer-based and device-based journals")));
    QCOMPARE(box->isChecked(), stored);
    QCOMPARE(defaults().objectForKey(QStringLiteral("TWPFMDevicesMergeMatchingJournals")).toBool(), stored);
    // A missing key would also read as false in the line above, so this makes sure that a value is
    // there after Cancel too.
    QVERIFY(defaults().objectForKey(QStringLiteral("TWPFMDevicesMergeMatchingJournals")).isValid());
    // Switching it off asks nothing.
    if (stored) {
        // No further answer is queued, and the count stays at 1 from the first question.
        box->click();
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(defaults().objectForKey(QStringLiteral("TWPFMDevicesMergeMatchingJournals")).toBool(),
                 false);
    }
}

void TestTWJournalPrefsPanes::otherDeviceChoicesStoreAtOnce()
{
    PrefsTest::Window prefs(*m_fixture);
    prefs.control<QCheckBox>(QStringLiteral("devicesTwoWaySyncCheckbox"))->click();
    auto* range = prefs.control<QComboBox>(QStringLiteral("devicesEntriesRangePopup"));
    range->setCurrentIndex(2);
    // As with the other popups, setting the index in code does not emit activated(), so the action
    // is called by hand.
    prefs->devicesSetEntriesRangeAction();
    auto* protection = prefs.control<QComboBox>(QStringLiteral("devicesProtectionPopup"));
    protection->setCurrentIndex(1);
    prefs->devicesSetProtectionLevelAction();
    QCOMPARE(defaults().boolForKey(QStringLiteral("TWPFMDevicesTwoWaySync")), true);
    // The popups' positions are stored as they are, so reordering their items would change the
    // meaning of values already saved.
    QCOMPARE(defaults().integerForKey(QStringLiteral("TWPFMDevicesEntriesRange")), 2);
    QCOMPARE(defaults().integerForKey(QStringLiteral("TWPFMDevicesProtectionLevel")), 1);
}

// The first item protects every session; the other two send the same marks, so the list offers
// one of them and a stored 2 reads like a 1.
void TestTWJournalPrefsPanes::protectionChoicesSayWhatTheyProtect()
{
    // Stored before the window is built, as a user's earlier choice of the third item would be.
    defaults().setInteger(2, QStringLiteral("TWPFMDevicesProtectionLevel"));
    PrefsTest::Window prefs(*m_fixture);
    auto* protection = prefs.control<QComboBox>(QStringLiteral("devicesProtectionPopup"));
    // The stored 2 is kept as the current index and not rewritten to 1. Only the text shown is the
    // same as that of item 1.
    QCOMPARE(protection->currentIndex(), 2);
    QCOMPARE(protection->currentText(), protection->itemText(1));
    QVERIFY(protection->itemText(0).contains(QStringLiteral("Every session")));
    QVERIFY(protection->itemText(1) != protection->itemText(0));
    // view() returns the general item view type, while isRowHidden() belongs to QListView, hence
    // the cast and the check that it worked.
    auto* list = qobject_cast<QListView*>(protection->view());
    QVERIFY(list);
    QCOMPARE(list->isRowHidden(0), false);
    QCOMPARE(list->isRowHidden(1), false);
    // The third item is hidden in the list only. It stays in the model, so a stored 2 can still be
    // selected and displayed.
    QCOMPARE(list->isRowHidden(2), true);
}

// The test class has Q_OBJECT and is defined in a source file, so its moc output is included
// below, after the full class definition.
PENLOFT_TEST_MAIN(TestTWJournalPrefsPanes)
#include "tst_twjournalprefspanes.moc"
