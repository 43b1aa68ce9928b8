// The security pane's sheets: setting the main and locking passwords and the encryption key.
// Over the real main window and preferences with the in-memory keychain, and once against the
// desktop's real keyring (gnome-keyring, started by scripts/test-env.sh).
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlHelpViewer.h"
#include "PlKeychainSecretService.h"
#include "PrefsTestSupport.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWJournalFolderNames.h"
#include "TWJournalsDelegate.h"
#include "TWLibraryManager.h"
#include "TWLibraryViewManager.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextBrowser>

using EditorTest::defaults;

namespace {

// Account half of the (service, account) pair that names a keychain item. The three services below
// share it, so they differ only by service name.
const QString kAccount = QStringLiteral("Penloft Passwords");
const QString kMainService = QStringLiteral("Penloft Main Password");
const QString kLockingService = QStringLiteral("Penloft Locking Password");
const QString kKeyService = QStringLiteral("Penloft Encryption Key");
// Title of the alert raised when the keychain cannot answer. It also serves as an expected outcome
// in settingAPassword_data().
const QString kCouldNotUnlock = QStringLiteral("Could not unlock your keychain");

QString stored(const QString& service)
{
    const PlKeychainItem item = PlKeychain::find(service, kAccount);
    return item.status == PlKeychainStatus::Ok ? item.password : QStringLiteral("<none>");
}

// Looks a field up by object name in the password sheet. Call it only after changePassword() has
// created the sheet; an unknown name gives null, and the callers use the result unchecked.
QLineEdit* field(const TWJournalPrefs* prefs, const char* name)
{
    return prefs->passwordWindow()->findChild<QLineEdit*>(QLatin1String(name));
}

QLabel* notice(const TWJournalPrefs* prefs, const char* name)
{
    return prefs->passwordWindow()->findChild<QLabel*>(QLatin1String(name));
}

// Takes the sheet as an argument, unlike field() and notice(), because it serves both the password
// sheet and the key sheet.
QPushButton* button(QWidget* sheet, const char* name)
{
    return sheet->findChild<QPushButton*>(QLatin1String(name));
}

// What a keychain can do when the sheet's OK button is pressed.
enum class Keychain
{
    // The keychain reads and writes normally, so the outcome depends on the typed text alone.
    Working,
    Unavailable, // no keychain service (answers nothing, unlocks nothing)
    Locked,      // locked, and unlocked when asked
    // Reading still works, so the typed text passes its checks and only the final save fails.
    RefusesWrites,
};

} // namespace

// Lets QVariant carry the enum, which QTest::addColumn and QFETCH need. The macro has to stand at
// global scope, outside the namespace that holds the enum.
Q_DECLARE_METATYPE(Keychain)

class TestTWJournalPrefsSheets : public QObject
{
    Q_OBJECT

private slots:
    // The tests check visibility straight after a click without waiting, so a sheet must not still
    // be sliding in or out at that moment.
    void initTestCase() { PlAnimation::setEnabled(false); }
    // Qt Test pairs a function with the one of the same name plus "_data" and runs it once per
    // row. Rename both together, or the rows are no longer found.
    void passwordSheetShowsWhetherAPasswordIsSet_data();
    void passwordSheetShowsWhetherAPasswordIsSet();
    void settingAPassword_data();
    void settingAPassword();
    void editingAFieldHidesTheMismatchNotice();
    void keychainThatCannotAnswerOpensNoPasswordSheet();
    void lockingPasswordShowsTheLockMarksAtOnce();
    void encryptionWithAKeyOpensNoSheet();
    void keySheetSavesATypedOrGeneratedKey_data();
    void keySheetSavesATypedOrGeneratedKey();
    void cancellingTheKeySheetLeavesEncryptionOff();
    void keySheetNeverOpensOverAKeychainThatCannotAnswer();
    void keyThatCannotBeStoredKeepsTheSheetOpen();
    void helpButtonsOpenTheirPages();
    void realKeyringKeepsPasswordsAndKey();
};

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefsSheets::passwordSheetShowsWhetherAPasswordIsSet_data()
{
    // Selects the password: 1 is the main one, 0 the locking one. The lock marks test reaches the
    // locking password with 2 as well.
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("title");
    QTest::newRow("main, none yet") << 1 << false << QStringLiteral("Set Main Password");
    QTest::newRow("main, set") << 1 << true << QStringLiteral("Set Main Password");
    QTest::newRow("locking, none yet") << 0 << false << QStringLiteral("Set Locking Password");
    QTest::newRow("locking, set") << 0 << true << QStringLiteral("Set Locking Password");
}

// Stores a password first when the row asks for one, then opens the sheet and checks how it
// presents itself. Title and hidden notices are the same either way; only the current password
// field changes.
void TestTWJournalPrefsSheets::passwordSheetShowsWhetherAPasswordIsSet()
{
    QFETCH(int, tag);
    QFETCH(bool, exists);
    QFETCH(QString, title);
    EditorTest::Fixture fixture;
    if (exists)
        PlKeychain::add(tag == 1 ? kMainService : kLockingService, kAccount, QStringLiteral("old"));
    PrefsTest::Window prefs(fixture);
    prefs->changePassword(tag);

    QVERIFY(prefs->passwordWindow()->isVisible());
    QCOMPARE(prefs->passwordWindow()->parentWidget(), prefs.window());
    QCOMPARE(prefs->passwordWindow()->findChild<QLabel*>(QStringLiteral("setPassTitleText"))->text(), title);
    QLineEdit* current = field(prefs.prefs(), "currentPassField");
    // With nothing stored there is nothing to confirm, so the field is disabled and says "None
    // set". With a password stored it is enabled and has no placeholder.
    QCOMPARE(current->isEnabled(), exists);
    QCOMPARE(current->placeholderText(), exists ? QString() : QStringLiteral("None set"));
    // isVisible() is also false for a child of a hidden window, so this check means something only
    // because the sheet was found visible above.
    QVERIFY(!notice(prefs.prefs(), "currentPassIncorrectText")->isVisible());
    QVERIFY(!notice(prefs.prefs(), "doesNotMatchText")->isVisible());
    prefs->cancelNewPassword();
    prefs.close();
}

void TestTWJournalPrefsSheets::settingAPassword_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("existing"); // empty: none set
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<Keychain>("keychain");
    QTest::addColumn<QString>("outcome"); // "set", a notice's text, "incorrect", or an alert's title

    // The plain "" and "old" literals in the rows work in QString columns because Qt Test converts
    // a const char* to QString. An empty literal becomes an empty string, which the test reads as
    // "not there".
    const QString pw = QStringLiteral("correct horse");
    QTest::newRow("first main password") << 1 << ""
                                         << "" << pw << pw << "" << Keychain::Working << "set";
    QTest::newRow("first locking password, with a hint")
        << 0 << ""
        << "" << pw << pw << "my horse" << Keychain::Working << "set";
    QTest::newRow("changed with the current one") << 1 << "old"
                                                  << "old" << pw << pw << "h" << Keychain::Working << "set";
    // "olde" is the stored "old" plus one letter, so a comparison that stopped at the end of the
    // stored password would wrongly accept it.
    QTest::newRow("wrong current password") << 1 << "old"
                                            << "olde" << pw << pw << "" << Keychain::Working << "incorrect";
    QTest::newRow("empty current password") << 1 << "old"
                                            << "" << pw << pw << "" << Keychain::Working << "incorrect";
    // The two empty fields equal each other, so a plain comparison would accept an empty password.
    // This case has its own wording in the mismatch notice.
    QTest::newRow("nothing entered") << 1 << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "" << Keychain::Working << "Nothing entered";
    // One letter short of "correct horse", so the confirmation must match in full, not just as a
    // prefix.
    QTest::newRow("confirmation differs") << 1 << ""
                                          << "" << pw << "correct hors"
                                          << "" << Keychain::Working << "Does not match";
    // The keychain stops answering while the sheet is open: an empty field and a stored password
    // nobody could read must not count as equal.
    QTest::newRow("empty current password, keychain locked")
        << 1 << "old"
        << "" << pw << pw << "" << Keychain::Locked << "incorrect";
    // Unlike the locked keychain, this one cannot be unlocked to read "old". The typed text can be
    // called neither right nor wrong, so an alert appears instead of the "incorrect" notice.
    QTest::newRow("empty current password, keychain gone")
        << 1 << "old"
        << "" << pw << pw << "" << Keychain::Unavailable << kCouldNotUnlock;
    // No password was stored when the sheet opened, yet a keychain that stops answering must still
    // end in the alert, not in a password taken as set.
    QTest::newRow("first password, keychain gone")
        << 0 << ""
        << "" << pw << pw << "" << Keychain::Unavailable << kCouldNotUnlock;
    QTest::newRow("keychain refuses the write")
        << 1 << ""
        << "" << pw << pw << "" << Keychain::RefusesWrites << "Password Not Saved";
}

// Opens the sheet over a working keychain, fills it in, puts the keychain into the row's state and
// presses OK. The checks then split in two: "set" must have changed keychain, settings and
// controls, while any other outcome must have changed none of them and left the sheet open.
void TestTWJournalPrefsSheets::settingAPassword()
{
    QFETCH(int, tag);
    QFETCH(QString, existing);
    QFETCH(QString, current);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, hint);
    QFETCH(Keychain, keychain);
    QFETCH(QString, outcome);
    EditorTest::Fixture fixture;
    const bool main = tag == 1;
    const QString service = main ? kMainService : kLockingService;
    // The item goes straight into the keychain, so the settings know nothing of it. That is why
    // the failure branch can expect the flag and hint keys to be absent even in rows with an
    // existing password.
    if (!existing.isEmpty())
        PlKeychain::add(service, kAccount, existing);
    PrefsTest::Window prefs(fixture);
    prefs->changePassword(tag);
    QVERIFY(prefs->passwordWindow()->isVisible());
    field(prefs.prefs(), "currentPassField")->setText(current);
    field(prefs.prefs(), "enterPassField")->setText(password);
    field(prefs.prefs(), "confirmPassField")->setText(confirmation);
    field(prefs.prefs(), "passHintField")->setText(hint);
    // The state changes only now, with the sheet already open. An unavailable keychain set earlier
    // would affect changePassword() itself, and the OK button would never be tested.
    if (keychain == Keychain::Unavailable)
        fixture.keychain()->setAvailable(false);
    fixture.keychain()->setLocked(keychain == Keychain::Locked);
    fixture.keychain()->setStoreFails(keychain == Keychain::RefusesWrites);

    PlAlertResponder alerts;
    // An outcome other than the four words listed here is taken as an alert title. "Password Not
    // Saved" therefore expects one alert, while "Does not match" expects none and is looked for in
    // the sheet. A new notice text has to be added to this list.
    const bool alerted = outcome != QLatin1String("set") && outcome != QLatin1String("incorrect") &&
                         outcome != QLatin1String("Nothing entered") &&
                         outcome != QLatin1String("Does not match");
    // The answer must be waiting before the click, because the alert comes up while the click is
    // being handled.
    if (alerted)
        alerts.queueCode(PlAlert::FirstButtonReturn);
    button(prefs->passwordWindow(), "okPasswordButton")->click();
    fixture.keychain()->setAvailable(true);
    fixture.keychain()->setStoreFails(false);

    // Compares the whole list, so an unexpected alert or a second one fails the row too.
    QCOMPARE(EditorTest::alertTitles(alerts), alerted ? QStringList{outcome} : QStringList());
    const QString hintKey =
        main ? TWAppDefaultsKeys::mainPasswordHint : TWAppDefaultsKeys::lockingPasswordHint;
    const QString flagKey = main ? TWDefaultsKeys::hasMainPassword : TWDefaultsKeys::lockingPasswordSet;
    if (outcome == QLatin1String("set")) {
        QCOMPARE(stored(service), password);
        QVERIFY(defaults().boolForKey(flagKey));
        // An empty hint is replaced by a fixed text rather than saved empty. "first main password"
        // ends with that text, while the row with "my horse" keeps its hint word for word.
        QCOMPARE(defaults().stringForKey(hintKey),
                 hint.isEmpty()
                     ? QStringLiteral("Uh oh - you didn't provide a hint! If necessary, you can get your "
                                      "password from your keychain using your desktop's password manager.")
                     : hint);
        // The preferences window shows a filler in place of the password. passwordFiller() takes
        // no argument, so the display cannot reveal the password's length.
        QCOMPARE(prefs.state(main ? QStringLiteral("mainPassDisplay") : QStringLiteral("lockPassDisplay")),
                 TWJournalPrefs::passwordFiller());
        // These controls depend on a main password. The locking row has none stored, so setting
        // the locking password must leave them disabled.
        for (const char* control : {"requirePassCheckbox", "lockoutCheckbox", "lockoutTimeField"})
            QCOMPARE(prefs.control<QWidget>(QLatin1String(control))->isEnabled(), main);
        QVERIFY(!prefs->passwordWindow()->isVisible());
        // Nothing of either password stays in the sheet.
        for (QLineEdit* edit : prefs->passwordWindow()->findChildren<QLineEdit*>())
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
    } else {
        // A failed attempt must leave the old password in place: "old" is still "old" after a
        // wrong entry, and a first password that was refused leaves no item.
        QCOMPARE(stored(service), existing.isEmpty() ? QStringLiteral("<none>") : existing);
        QVERIFY(!defaults().objectForKey(flagKey).isValid());
        QVERIFY(!defaults().objectForKey(hintKey).isValid());
        QVERIFY(prefs->passwordWindow()->isVisible());
        QCOMPARE(notice(prefs.prefs(), "currentPassIncorrectText")->isVisible(),
                 outcome == QLatin1String("incorrect"));
        // Both messages share one label, so the test checks its visibility first and then which
        // text it holds.
        const bool noticeShown =
            outcome == QLatin1String("Nothing entered") || outcome == QLatin1String("Does not match");
        QCOMPARE(notice(prefs.prefs(), "doesNotMatchText")->isVisible(), noticeShown);
        if (noticeShown)
            QCOMPARE(notice(prefs.prefs(), "doesNotMatchText")->text(), outcome);
        // The user tries again with what is typed.
        QCOMPARE(field(prefs.prefs(), "enterPassField")->text(), password);
        QCOMPARE(field(prefs.prefs(), "confirmPassField")->text(), confirmation);
        prefs->cancelNewPassword();
    }
    prefs.close();
}

// Causes a mismatch by filling only one of the two fields, then types into the other. The notice
// has to go at that keystroke, without OK being pressed again.
void TestTWJournalPrefsSheets::editingAFieldHidesTheMismatchNotice()
{
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    prefs->changePassword(1);
    prefs.window()->show();
    field(prefs.prefs(), "enterPassField")->setText(QStringLiteral("a"));
    button(prefs->passwordWindow(), "okPasswordButton")->click();
    QLabel* mismatch = notice(prefs.prefs(), "doesNotMatchText");
    QVERIFY(mismatch->isVisible());
    // Sends a key event to the field instead of calling setText(), so the edit arrives the way a
    // user's typing does.
    QTest::keyClick(field(prefs.prefs(), "confirmPassField"), Qt::Key_A);
    QVERIFY(!mismatch->isVisible());
    prefs->cancelNewPassword();
    prefs.close();
}

void TestTWJournalPrefsSheets::keychainThatCannotAnswerOpensNoPasswordSheet()
{
    EditorTest::Fixture fixture;
    PlKeychain::add(kMainService, kAccount, QStringLiteral("old"));
    PrefsTest::Window prefs(fixture);
    // Locked and refusing to unlock, unlike Keychain::Locked, where the unlock succeeds. A
    // password exists but cannot be read, which must not be mistaken for none being set.
    fixture.keychain()->setLocked(true);
    fixture.keychain()->setUnlockAccepted(false);
    PlAlertResponder alerts;
    alerts.queueCode(PlAlert::FirstButtonReturn);
    prefs->changePassword(1);
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{kCouldNotUnlock});
    // Nothing is being added yet: the sheet's own words, not those for adding a password.
    QCOMPARE(alerts.last().message,
             QStringLiteral("Penloft could not unlock your keychain. Please try again or "
                            "contact TarnwickSoft if problem persists."));
    // Had it opened, the password would count as not set and be replaced without the old one.
    QVERIFY(!prefs->passwordWindow() || !prefs->passwordWindow()->isVisible());
    fixture.keychain()->setLocked(false);
    QCOMPARE(stored(kMainService), QStringLiteral("old"));
    prefs.close();
}

// The journals list reads a journal's lock only while a locking password is set: setting the
// first one must show the marks, a locked journal's as locked, without a restart.
void TestTWJournalPrefsSheets::lockingPasswordShowsTheLockMarksAtOnce()
{
    EditorTest::Fixture fixture;
    // Opening the file for writing creates it, and it stays empty: its presence is what marks the
    // journal as locked.
    QFile marker(QDir(fixture.journal()).filePath(TWJournalFolderNames::lockMarker));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    TWJournalsDelegate* journals = fixture.library()->journalsDelegate();
    QVERIFY(journals);
    // Finds the fixture's journal by path, since its row is not known in advance. If no row
    // matches, the value stays -1 and the check after the loop stops the test before an invalid
    // index is used.
    int row = -1;
    for (int index = 0; index < journals->rowCount(); ++index)
        if (journals->data(journals->index(index, TWJournalsDelegate::JournalsColumn), Qt::DisplayRole)
                .toMap()
                .value(QStringLiteral("journalPath"))
                .toString() == fixture.journal())
            row = index;
    QVERIFY(row >= 0);
    const QModelIndex lock = journals->index(row, TWJournalsDelegate::LockedColumn);
    // The marker file already exists, yet no mark is shown because no locking password is set.
    // This is the state the rest of the test has to see change.
    QVERIFY(journals->data(lock, Qt::DecorationRole).isNull());
    // Has to exist before the password is set, since a spy records only signals sent after its
    // creation.
    QSignalSpy redrawn(journals, &QAbstractItemModel::dataChanged);

    PrefsTest::Window prefs(fixture);
    prefs->changePassword(2);
    field(prefs.prefs(), "enterPassField")->setText(QStringLiteral("secret"));
    field(prefs.prefs(), "confirmPassField")->setText(QStringLiteral("secret"));
    button(prefs->passwordWindow(), "okPasswordButton")->click();
    QVERIFY(defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet));

    // The model's new answer is not enough by itself: a view repaints the cell only when
    // dataChanged tells it to.
    QVERIFY(!redrawn.isEmpty());
    QCOMPARE(journals->data(lock, Qt::DecorationRole).value<QImage>(), TWEntriesDelegate::lockImage(true));
    TWLibraryViewManager* views = fixture.library()->libraryViewManager();
    // Lock columns can be hidden altogether, and then only the model is checked. When they are
    // shown, the width is tested as well, since a column that is not hidden can still be zero
    // pixels wide.
    if (!views->locksColumnsHidden()) {
        QVERIFY(!views->journalsView()->isColumnHidden(TWJournalsDelegate::LockedColumn));
        QVERIFY(views->journalsView()->columnWidth(TWJournalsDelegate::LockedColumn) > 0);
    }
    prefs.close();
}

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefsSheets::encryptionWithAKeyOpensNoSheet()
{
    EditorTest::Fixture fixture;
    // Stored before the checkbox is clicked, so encryption can be switched on with the existing
    // key. The sheet is then never created, and keyEntryWindow() stays null.
    fixture.setEncryptionKey();
    PrefsTest::Window prefs(fixture);
    prefs.control<QCheckBox>(QStringLiteral("encryptCheckbox"))->click();
    QVERIFY(!prefs->keyEntryWindow());
    QCOMPARE(prefs.state(QStringLiteral("encryptCheckbox")), QStringLiteral("on"));
    PlAlertResponder alerts;
    // Closing the window after encryption was switched on asks a question, so its answer must be
    // queued first. Where encryption stays off, as after a cancelled key sheet, closing asks
    // nothing.
    alerts.queueButton(QStringLiteral("Leave Them Alone"));
    prefs.close();
    QVERIFY(defaults().boolForKey(TWDefaultsKeys::encryptFiles));
}

void TestTWJournalPrefsSheets::keySheetSavesATypedOrGeneratedKey_data()
{
    QTest::addColumn<bool>("generate");
    QTest::newRow("typed") << false;
    QTest::newRow("generated") << true;
}

// Runs the key sheet both ways, typed and generated, up to a common end: the key is in the
// keychain, the sheet is closed and empty, and encryption is on for the open journal and in the
// settings.
void TestTWJournalPrefsSheets::keySheetSavesATypedOrGeneratedKey()
{
    QFETCH(bool, generate);
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    prefs.window()->show();
    prefs.control<QCheckBox>(QStringLiteral("encryptCheckbox"))->click();
    QDialog* sheet = prefs->keyEntryWindow();
    QVERIFY(sheet && sheet->isVisible());
    QPushButton* save = button(sheet, "saveKeyButton");
    QLineEdit* key = sheet->findChild<QLineEdit*>(QStringLiteral("keyEntryField"));
    QVERIFY(!save->isEnabled());
    // Filled in before Save is pressed, because saving clears the field and a generated key could
    // no longer be read from it.
    QString expected;
    if (generate) {
        button(sheet, "generateKeyButton")->click();
        expected = key->text();
        QCOMPARE(expected.size(), 36);
    } else {
        // Save follows the length of the text as it is typed: "abc" leaves it disabled, and the
        // fourth character enables it.
        QTest::keyClicks(key, QStringLiteral("abc"));
        QVERIFY(!save->isEnabled()); // three characters are not a key
        QTest::keyClicks(key, QStringLiteral("d"));
        expected = QStringLiteral("abcd");
    }
    QVERIFY(save->isEnabled());
    save->click();

    QCOMPARE(stored(kKeyService), expected);
    QVERIFY(!sheet->isVisible());
    QVERIFY(key->text().isEmpty());
    QCOMPARE(prefs.state(QStringLiteral("encryptCheckbox")), QStringLiteral("on"));
    // Checked while the preferences are still open: the journal already encrypts once the key is
    // saved, before the window closes.
    QVERIFY(fixture.twJournal()->encryptFiles());
    // "Encryption Key" holds a fixed text, never the key.
    const std::optional<QVariant> placeholder =
        PlArchive::unarchive(defaults().dataForKey(TWAppDefaultsKeys::encryptionKey));
    QVERIFY(placeholder);
    // The same 16 characters' length is expected for the 4-character typed key and the
    // 36-character generated one, so the placeholder does not follow the key's length.
    QCOMPARE(placeholder->toString().size(), 16);
    QVERIFY(!defaults().dataForKey(TWAppDefaultsKeys::encryptionKey).contains(expected.toUtf8()));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Leave Them Alone"));
    prefs.close();
    QVERIFY(defaults().boolForKey(TWDefaultsKeys::encryptFiles));
}

void TestTWJournalPrefsSheets::cancellingTheKeySheetLeavesEncryptionOff()
{
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    prefs.control<QCheckBox>(QStringLiteral("encryptCheckbox"))->click();
    QVERIFY(prefs->keyEntryWindow()->isVisible());
    // Ten characters, long enough to be saved as a key. Cancelling has to discard them, put the
    // checkbox back to off and write nothing to the keychain.
    prefs->keyEntryWindow()
        ->findChild<QLineEdit*>(QStringLiteral("keyEntryField"))
        ->setText(QStringLiteral("half-typed"));
    button(prefs->keyEntryWindow(), "cancelKeyButton")->click();
    QVERIFY(!prefs->keyEntryWindow()->isVisible());
    QCOMPARE(prefs.state(QStringLiteral("encryptCheckbox")), QStringLiteral("off"));
    QCOMPARE(stored(kKeyService), QStringLiteral("<none>"));
    // No answer is queued, because closing must not ask anything when encryption ended as it
    // began. The count afterwards confirms it.
    PlAlertResponder alerts;
    prefs.close();
    QCOMPARE(alerts.count(), 0);
    QVERIFY(!defaults().boolForKey(TWDefaultsKeys::encryptFiles));
}

void TestTWJournalPrefsSheets::keySheetNeverOpensOverAKeychainThatCannotAnswer()
{
    // A key saved there would replace one that may exist but cannot be read now.
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    fixture.keychain()->setLocked(true);
    fixture.keychain()->setUnlockAccepted(false);
    PlAlertResponder alerts;
    alerts.queueCode(PlAlert::FirstButtonReturn);
    prefs.control<QCheckBox>(QStringLiteral("encryptCheckbox"))->click();

    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, kCouldNotUnlock);
    QCOMPARE(alerts.last().message,
             QStringLiteral("Penloft could not unlock your keychain. Please try again or "
                            "contact TarnwickSoft if problem persists."));
    QVERIFY(!prefs->keyEntryWindow() || !prefs->keyEntryWindow()->isVisible());
    QCOMPARE(prefs.state(QStringLiteral("encryptCheckbox")), QStringLiteral("off"));
    // Counts writes instead of looking for the key, so a write of any item to the keychain fails
    // the test.
    QCOMPARE(fixture.keychain()->writeCount(), 0);
    fixture.keychain()->setLocked(false);
    prefs.close();
}

// Makes only the save fail, after a key has been generated. The sheet stays open with the user
// still in it, and neither the journal nor the settings may claim encryption, since files would
// then depend on a key that was not kept.
void TestTWJournalPrefsSheets::keyThatCannotBeStoredKeepsTheSheetOpen()
{
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    prefs.control<QCheckBox>(QStringLiteral("encryptCheckbox"))->click();
    QDialog* sheet = prefs->keyEntryWindow();
    button(sheet, "generateKeyButton")->click();
    fixture.keychain()->setStoreFails(true);
    PlAlertResponder alerts;
    alerts.queueCode(PlAlert::FirstButtonReturn);
    button(sheet, "saveKeyButton")->click();
    fixture.keychain()->setStoreFails(false);

    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Key Not Saved")});
    QVERIFY(sheet->isVisible());
    QVERIFY(!fixture.twJournal()->encryptFiles());
    QVERIFY(!defaults().objectForKey(TWAppDefaultsKeys::encryptionKey).isValid());
    // Leaving the sheet after the failed save is an ordinary cancel, so the checkbox goes back to
    // off.
    button(sheet, "cancelKeyButton")->click();
    QCOMPARE(prefs.state(QStringLiteral("encryptCheckbox")), QStringLiteral("off"));
    prefs.close();
}

void TestTWJournalPrefsSheets::helpButtonsOpenTheirPages()
{
    EditorTest::Fixture fixture;
    PrefsTest::Window prefs(fixture);
    prefs.control<QPushButton>(QStringLiteral("encryptionKeyHelpButton"))->click();
    // The first help page is recognised by the anchor in the viewer's address, the second by a
    // page name in the HTML shown.
    QCOMPARE(PlHelpViewer::sharedViewer()->browser()->source().fragment(),
             QStringLiteral("EncryptionKeyHelp"));
    prefs.control<QPushButton>(QStringLiteral("keychainHelpButton"))->click();
    QVERIFY(PlHelpViewer::sharedViewer()->browser()->toHtml().contains(QStringLiteral("keychain.html")));
    // The viewer is one shared object that outlives this test's preferences window, so it is
    // closed explicitly.
    PlHelpViewer::sharedViewer()->close();
    prefs.close();
}

// ---------------------------------------------------------------------------------------------

void TestTWJournalPrefsSheets::realKeyringKeepsPasswordsAndKey()
{
    EditorTest::Fixture fixture;
    // Replaces the fixture's in-memory keychain, so it must come after the fixture is built. From
    // here on fixture.keychain() no longer influences what PlKeychain reads or writes.
    PlKeychain::setBackend(std::make_unique<PlKeychainSecretService>());
    const auto cleanUp = qScopeGuard([] {
        for (const QString& service : {kMainService, kKeyService})
            PlKeychain::remove(service, kAccount);
    });
    if (PlKeychain::unlock() != PlKeychainStatus::Ok ||
        PlKeychain::find(kMainService, kAccount).status != PlKeychainStatus::NotFound)
        QSKIP("no unlocked keyring without Penloft's items (run under scripts/test-env.sh)");

    PrefsTest::Window prefs(fixture);
    // Takes the sheet through one complete change of the main password. An empty current password
    // means none is set yet, so the field must be disabled. A check that fails in here returns
    // from the lambda only, and the test function carries on after the call.
    const auto setPassword = [&](const QString& current, const QString& password) {
        prefs->changePassword(1);
        QCOMPARE(field(prefs.prefs(), "currentPassField")->isEnabled(), !current.isEmpty());
        field(prefs.prefs(), "currentPassField")->setText(current);
        field(prefs.prefs(), "enterPassField")->setText(password);
        field(prefs.prefs(), "confirmPassField")->setText(password);
        button(prefs->passwordWindow(), "okPasswordButton")->click();
        QVERIFY(!prefs->passwordWindow()->isVisible());
    };
    // The first password contains "ä", so the text has to survive the trip through the keyring
    // beyond plain ASCII. The second call must then give it back as the current password to
    // replace it.
    setPassword({}, QStringLiteral("first pässword"));
    QCOMPARE(stored(kMainService), QStringLiteral("first pässword"));
    setPassword(QStringLiteral("first pässword"), QStringLiteral("zweites Geheimnis"));
    QCOMPARE(stored(kMainService), QStringLiteral("zweites Geheimnis"));

    prefs.control<QCheckBox>(QStringLiteral("encryptCheckbox"))->click();
    QVERIFY(prefs->keyEntryWindow()->isVisible());
    button(prefs->keyEntryWindow(), "generateKeyButton")->click();
    // Read before saving, while the field still holds the generated key.
    const QString key =
        prefs->keyEntryWindow()->findChild<QLineEdit*>(QStringLiteral("keyEntryField"))->text();
    button(prefs->keyEntryWindow(), "saveKeyButton")->click();
    QCOMPARE(stored(kKeyService), key);
    // Nothing of them in the settings file.
    QVERIFY(defaults().synchronize());
    // Reads the raw file after the settings have been flushed to disk, since an earlier read could
    // miss values still held in memory.
    const QByteArray settings = EditorTest::fileBytes(defaults().storePath());
    // Searches for the password and key in force at the end, in UTF-8.
    for (const QString& secret : {QStringLiteral("zweites Geheimnis"), key})
        QVERIFY(!settings.contains(secret.toUtf8()));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Leave Them Alone"));
    prefs.close();
    QVERIFY(defaults().boolForKey(TWDefaultsKeys::encryptFiles));
}

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the class; without it the link fails.
PENLOFT_TEST_MAIN(TestTWJournalPrefsSheets)
#include "tst_twjournalprefssheets.moc"
