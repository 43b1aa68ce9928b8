/*
 * Reads, writes and deletes generic passwords through PlKeychain, and shows the alerts that belong
 * to keychain and key trouble. The lookups pass on the status of PlKeychain::find(), so that
 * callers can tell a missing item from a keychain that gave no answer; lockingPasswordExists()
 * depends on that difference before it changes any setting. Storing goes through
 * unlockUserKeychain() first, while lookups and deletion go straight to the keychain. The alerts
 * all end in one local helper, and two of them also change a user default.
 */
#include "TWKeychainUtil.h"

#include "PlAlert.h"
#include "PlLog.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"

namespace {

const QString kOk = QStringLiteral("OK");

bool defaultsBool(const QString& key)
{
    return PlUserDefaults::standard().boolForKey(key);
}

void setDefaultsBool(const QString& key, bool value)
{
    PlUserDefaults::standard().setBool(value, key);
}

// Adds each button that has a title, shows the help button only with an anchor, and answers
// 1000 for the first button and 1001 for the second.
int runAlert(const QString& title, const QString& text, const QString& firstButton,
             const QString& secondButton, const QString& helpAnchor, PlAlert::Style style)
{
    // The alert starts without buttons; they are added in order, so the first title given answers
    // 1000 and the next 1001.
    PlAlert alert(title, text, {}, style, helpAnchor);
    // The test is for null, not empty: callers pass `{}` for a button they do not want, whereas an
    // empty but non-null title would still add one.
    if (!firstButton.isNull())
        alert.addButton(firstButton);
    if (!secondButton.isNull())
        alert.addButton(secondButton);
    return alert.runModal();
}

} // namespace

TWKeychainUtil* TWKeychainUtil::sharedInstance()
{
    // Made on first use and never destroyed: its users may run until the very end.
    static TWKeychainUtil* shared = new TWKeychainUtil;
    return shared;
}

QString TWKeychainUtil::generateKey() const
{
    return PlIdentifier::makeUnique();
}

// Although const, this may write to the defaults. With the flag set and the item not found, it
// clears the flag, hides the library locks and answers false; the next call then returns at the
// first test without asking the keychain.
bool TWKeychainUtil::lockingPasswordExists() const
{
    if (!defaultsBool(TWDefaultsKeys::lockingPasswordSet))
        return false;
    // Starts as Unavailable, the value that keeps the locks in force; the lookup overwrites it
    // with the real status.
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    if (passwordExistsForGenericService(TWKeychainNames::lockingPasswordService(),
                                        TWKeychainNames::passwordsAccount(), &status))
        return true;
    // A keychain that cannot answer says nothing about the item: the locks stay in force (the
    // password window will say why it cannot check the password).
    if (status == PlKeychainStatus::Unavailable)
        return true;
    // Reached only when the keychain did answer and has no such item. Clearing the flag on a mere
    // failure to answer would switch the locks off while the password still exists.
    setDefaultsBool(TWDefaultsKeys::lockingPasswordSet, false);
    setDefaultsBool(TWDefaultsKeys::hideLibraryLocks, true);
    return false;
}

// Every status other than Ok becomes StatusUnavailable, so the caller cannot tell a refused prompt
// from a missing service.
qint16 TWKeychainUtil::unlockUserKeychain() const
{
    return PlKeychain::unlock() == PlKeychainStatus::Ok ? StatusSuccess : StatusUnavailable;
}

// False alone does not mean that the item is missing. A caller that acts on its absence must pass
// `status` and check it.
bool TWKeychainUtil::passwordExistsForGenericService(const QString& service, const QString& account,
                                                     PlKeychainStatus* status) const
{
    const PlKeychainItem item = PlKeychain::find(service, account);
    if (status)
        *status = item.status;
    return item.found();
}

// Whether an item exists should be judged by `status`, not by an empty result, since a stored
// password may itself be empty.
QString TWKeychainUtil::passwordForGenericService(const QString& service, const QString& account,
                                                  PlKeychainStatus* status) const
{
    const PlKeychainItem item = PlKeychain::find(service, account);
    if (status)
        *status = item.status;
    return item.found() ? item.password : QString();
}

// The order is unlock, look up, compare, write. A failed unlock is shown to the user here, but a
// failed lookup or write is only logged, so the caller must check the result.
bool TWKeychainUtil::addGenericPassword(const QString& password, const QString& service,
                                        const QString& account) const
{
    if (unlockUserKeychain() != StatusSuccess) {
        runAlertForKeychainNotUnlocked();
        return false;
    }
    // Look first, and write only when the value differs.
    const PlKeychainItem existing = PlKeychain::find(service, account);
    // Starting from the lookup's status carries a failed lookup through to the check below.
    // NotFound leads to add(), and its Ok gives true; Unavailable matches neither branch, so
    // nothing is written and the answer is false.
    PlKeychainStatus stored = existing.status;
    // An equal value ends the call without a write to the keychain.
    if (existing.found() && existing.password == password)
        return true;
    if (existing.status == PlKeychainStatus::Ok)
        stored = PlKeychain::replace(service, account, password);
    else if (existing.status == PlKeychainStatus::NotFound)
        stored = PlKeychain::add(service, account, password);
    if (stored != PlKeychainStatus::Ok) {
        // The log line names the service and account but leaves the password out.
        PlLog::log(QStringLiteral("Failed to store keychain item %1 for account %2").arg(service, account));
        return false;
    }
    return true;
}

bool TWKeychainUtil::deleteGenericPasswordOnService(const QString& service, const QString& account) const
{
    // Only Unavailable is a failure. An item that was not there counts as deleted, so calling this
    // twice does no harm.
    if (PlKeychain::remove(service, account) == PlKeychainStatus::Unavailable) {
        PlLog::log(QStringLiteral("Failed to delete keychain item %1 for account %2").arg(service, account));
        return false;
    }
    return true;
}

void TWKeychainUtil::runAlertForKeychainNotUnlocked() const
{
    runAlert(QStringLiteral("Could not unlock your keychain"),
             QStringLiteral("Penloft could not unlock your keychain to add the password. Please try again or "
                            "contact TarnwickSoft if problem persists."),
             kOk, {}, {}, PlAlert::Style::Warning);
}

// `kind` opens the title and should be written as a title: "Main Password" gives "Main Password Is
// Missing".
void TWKeychainUtil::runAlertForMissingPasswordOfType(const QString& kind) const
{
    runCriticalAlertWithTitle(
        QStringLiteral("%1 Is Missing").arg(kind),
        QStringLiteral("The password is missing from your user keychain. Please click the "
                       "Help button below for further information and advice on how to fix "
                       "this problem."),
        kOk, {}, passwordProblemsHelpAnchor());
}

// Only informs: encryption stays switched on, unlike with a missing key, and the text asks the
// user not to touch entries meanwhile.
void TWKeychainUtil::runAlertForIncorrectEncryptionKey() const
{
    runCriticalAlertWithTitle(
        QStringLiteral("Incorrect Encryption Key"),
        QStringLiteral(
            "Penloft requires your encryption key to encrypt and decrypt your entries. The key is present, "
            "but appears to be incorrect. Please click the Help button below for further information and "
            "advice. In the meantime, please do NOT attempt to create, edit or save any entries."),
        kOk, {}, encryptionProblemsHelpAnchor());
}

void TWKeychainUtil::runAlertForMissingEncryptionKey() const
{
    // Set before the modal alert opens, so that encryption is already off in the defaults while
    // the text says so.
    setDefaultsBool(TWDefaultsKeys::encryptFiles, false);
    runCriticalAlertWithTitle(
        QStringLiteral("Cannot find your encryption key"),
        QStringLiteral(
            "Penloft requires your encryption key to encrypt and decrypt your entries. The key cannot be "
            "found. Please click the Help button below for further information and advice. In the "
            "meantime, encryption is being switched off. Any entries saved after this point will not be "
            "encrypted."),
        kOk, {}, encryptionProblemsHelpAnchor());
}

// Does not read the suppress setting itself and shows the reminder on each call; a caller that
// wants to respect the user's choice has to check it first.
void TWKeychainUtil::runCopyEncryptionKeyReminderForCircumstance(const QString& title) const
{
    const int code = runInformationalAlertWithTitle(
        title,
        QStringLiteral(
            "Reminder: Penloft strongly recommends that you keep a safe copy of your encryption key in "
            "case anything happens to your keychain. If you haven't already made a safe copy of your key, "
            "you should do so at your earliest convenience.\n\nFor more information on this, click the "
            "Help button below.\n\nIf you do not need the level of security provided by encryption, you "
            "are advised to switch it off in Preferences."),
        kOk, QStringLiteral("Don't Show This Again"), encryptionKeyHelpAnchor());
    // Written for either answer: the second button (1001) stores true, and OK (1000) stores false,
    // which also clears an earlier true.
    setDefaultsBool(TWDefaultsKeys::suppressEncryptionKeyReminder, code == PlAlert::SecondButtonReturn);
}

// Returns the button code, which the alerts above ignore because they offer only OK.
int TWKeychainUtil::runCriticalAlertWithTitle(const QString& title, const QString& text,
                                              const QString& firstButton, const QString& secondButton,
                                              const QString& helpAnchor) const
{
    return runAlert(title, text, firstButton, secondButton, helpAnchor, PlAlert::Style::Critical);
}

// Differs from the critical form only in style; the key reminder uses the code it returns.
int TWKeychainUtil::runInformationalAlertWithTitle(const QString& title, const QString& text,
                                                   const QString& firstButton, const QString& secondButton,
                                                   const QString& helpAnchor) const
{
    return runAlert(title, text, firstButton, secondButton, helpAnchor, PlAlert::Style::Informational);
}
