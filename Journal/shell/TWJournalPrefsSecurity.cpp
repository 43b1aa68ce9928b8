// The security pane of the preferences: the password sheet, the encryption-key sheet and the
// help buttons. Passwords and the key go only to the keychain; the defaults hold flags and hints.
// A keychain that cannot answer is never taken for one without the item: nothing is stored and
// the user is told.
#include "TWJournalPrefs.h"

#include "PlAlert.h"
#include "PlArchive.h"
#include "PlHelpViewer.h"
#include "PlModal.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWJournal.h"
#include "TWKeychainUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

TWKeychainUtil& keychain()
{
    return *TWKeychainUtil::sharedInstance();
}

// The hint stored when none was typed. The desktop's password manager stands for the program the
// original text names, which Linux desktops do not have (docs/linux-texts.md).
const QString kFallbackHint = QStringLiteral(
    "Uh oh - you didn't provide a hint! If necessary, you can get your password from your keychain "
    "using your desktop's password manager.");

// "Encryption Key" holds an archive of this fixed text, never the key, which lives only in the
// keychain.
const QString kKeyPlaceholder = QStringLiteral("Kept in keychain");

} // namespace

bool TWJournalPrefs::loadAccessory(const QString& name, const std::function<void(QWidget*)>& connect)
{
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = connect;
    // The further description names this controller as its owner: its awakeFromNib runs again
    // and returns at once, because the main controller says an accessory is being loaded.
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QPointer<TWJournal> journal = m_twJournal;
    owner.setIsRunningAccessory = [journal](bool running) {
        if (journal)
            journal->setIsRunningAccessory(running);
    };
    return PlWindowDescriptionLoader::load(name, nullptr, owner) != nullptr;
}

void TWJournalPrefs::beginSheet(QDialog* sheet)
{
    PlModal::postGoingModal();
    sheet->setParent(m_window, Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void TWJournalPrefs::endSheet(QDialog* sheet)
{
    if (!sheet)
        return;
    // No password or key stays in a field of a closed sheet.
    const QList<QLineEdit*> fields = sheet->findChildren<QLineEdit*>();
    for (QLineEdit* field : fields)
        field->clear();
    sheet->hide();
}

void TWJournalPrefs::runKeychainNotUnlockedAlert() const
{
    PlAlert(QStringLiteral("Could not unlock your keychain"),
            QStringLiteral("Penloft could not unlock your keychain. Please try again or contact TarnwickSoft "
                           "if problem persists."),
            {QStringLiteral("OK")}, PlAlert::Style::Warning)
        .runModal();
}

bool TWJournalPrefs::unlockOrSay() const
{
    if (keychain().unlockUserKeychain() == TWKeychainUtil::StatusSuccess)
        return true;
    keychain().runAlertForKeychainNotUnlocked();
    return false;
}

// ---------------------------------------------------------------------------------------------
// The password sheet

void TWJournalPrefs::changePassword(int tag)
{
    if (!m_passwordWindow) {
        loadAccessory(QStringLiteral("PassChange"), [this](QWidget* root) {
            using Loader = PlWindowDescriptionLoader;
            m_passwordWindow = qobject_cast<QDialog*>(root);
            m_setPassTitleText = Loader::outlet<QLabel>(root, QStringLiteral("setPassTitleText"));
            m_currentPassField = Loader::outlet<QLineEdit>(root, QStringLiteral("currentPassField"));
            m_currentPassIncorrectText =
                Loader::outlet<QLabel>(root, QStringLiteral("currentPassIncorrectText"));
            m_enterPassField = Loader::outlet<QLineEdit>(root, QStringLiteral("enterPassField"));
            m_confirmPassField = Loader::outlet<QLineEdit>(root, QStringLiteral("confirmPassField"));
            m_doesNotMatchText = Loader::outlet<QLabel>(root, QStringLiteral("doesNotMatchText"));
            m_passHintField = Loader::outlet<QLineEdit>(root, QStringLiteral("passHintField"));
            if (auto* ok = Loader::outlet<QPushButton>(root, QStringLiteral("okPasswordButton")))
                connect(ok, &QPushButton::clicked, this, &TWJournalPrefs::enterNewPassword);
            if (auto* cancel = Loader::outlet<QPushButton>(root, QStringLiteral("cancelPasswordButton")))
                connect(cancel, &QPushButton::clicked, this, &TWJournalPrefs::cancelNewPassword);
            if (m_passwordWindow)
                connect(m_passwordWindow, &QDialog::rejected, this, &TWJournalPrefs::cancelNewPassword);
            for (QLineEdit* field : root->findChildren<QLineEdit*>())
                connect(field, &QLineEdit::textEdited, this,
                        [this, field] { controlTextDidBeginEditing(field); });
        });
    }
    if (!m_passwordWindow || !m_setPassTitleText || !m_currentPassField || !m_enterPassField ||
        !m_confirmPassField || !m_passHintField)
        return;
    for (QLineEdit* field : {m_currentPassField.data(), m_confirmPassField.data(), m_enterPassField.data(),
                             m_passHintField.data()})
        field->clear();

    const bool mainPassword = tag == 1;
    const QString service =
        mainPassword ? TWKeychainNames::mainPasswordService() : TWKeychainNames::lockingPasswordService();
    // Whether a password is set must be known: a keychain that cannot say is not one without it.
    // Nothing is being added yet, so the sheet's own alert speaks, not the one for adding.
    if (keychain().unlockUserKeychain() != TWKeychainUtil::StatusSuccess) {
        runKeychainNotUnlockedAlert();
        return;
    }
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    const bool exists =
        keychain().passwordExistsForGenericService(service, TWKeychainNames::passwordsAccount(), &status);
    if (status == PlKeychainStatus::Unavailable) {
        runKeychainNotUnlockedAlert();
        return;
    }
    m_currentPassField->setPlaceholderText(exists ? QString() : QStringLiteral("None set"));
    m_currentPassField->setEnabled(exists);
    if (m_currentPassIncorrectText)
        m_currentPassIncorrectText->hide();
    if (m_doesNotMatchText)
        m_doesNotMatchText->hide();
    m_setPassTitleText->setText(mainPassword ? QStringLiteral("Set Main Password")
                                             : QStringLiteral("Set Locking Password"));
    beginSheet(m_passwordWindow);
    (exists ? m_currentPassField : m_enterPassField)->setFocus(Qt::OtherFocusReason);
}

void TWJournalPrefs::enterNewPassword()
{
    if (!m_passwordWindow || !m_setPassTitleText || !m_enterPassField || !m_confirmPassField)
        return;
    // "Set Main Password" -> "Main Password": the service is "Penloft Main Password", the hint key
    // "Main Password Hint".
    const QString what = m_setPassTitleText->text().mid(4);
    const QString service = QStringLiteral("Penloft ") + what;
    const bool mainPassword = service == TWKeychainNames::mainPasswordService();
    if (m_doesNotMatchText)
        m_doesNotMatchText->hide();
    if (m_currentPassIncorrectText)
        m_currentPassIncorrectText->hide();
    const auto notice = [this](const QString& text) {
        QApplication::beep();
        if (m_doesNotMatchText) {
            m_doesNotMatchText->setText(text);
            m_doesNotMatchText->show();
        }
    };
    const QString password = m_enterPassField->text();
    if (password.isEmpty())
        return notice(QStringLiteral("Nothing entered"));
    if (m_confirmPassField->text() != password)
        return notice(QStringLiteral("Does not match"));

    // The keychain is unlocked first, so that the stored password can really be read.
    if (!unlockOrSay())
        return;
    if (m_currentPassField && m_currentPassField->isEnabled()) {
        PlKeychainStatus status = PlKeychainStatus::Unavailable;
        const QString stored =
            keychain().passwordForGenericService(service, TWKeychainNames::passwordsAccount(), &status);
        if (status == PlKeychainStatus::Unavailable) {
            keychain().runAlertForKeychainNotUnlocked();
            return;
        }
        // An empty field never matches, whatever the keychain gave back.
        const QString typed = m_currentPassField->text();
        if (status != PlKeychainStatus::Ok || typed.isEmpty() || typed != stored) {
            QApplication::beep();
            if (m_currentPassIncorrectText)
                m_currentPassIncorrectText->show();
            return;
        }
    }

    if (!keychain().addGenericPassword(password, service, TWKeychainNames::passwordsAccount())) {
        PlAlert(QStringLiteral("Password Not Saved"),
                QStringLiteral("Penloft could not store the password in your keychain, so nothing has "
                               "changed. Please try again."),
                {QStringLiteral("OK")}, PlAlert::Style::Warning)
            .runModal();
        return;
    }
    if (mainPassword) {
        if (m_mainPassDisplay)
            m_mainPassDisplay->setText(passwordFiller());
        for (QWidget* control : {static_cast<QWidget*>(m_requirePassCheckbox.data()),
                                 static_cast<QWidget*>(m_lockoutCheckbox.data()),
                                 static_cast<QWidget*>(m_lockoutTimeField.data())}) {
            if (control)
                control->setEnabled(true);
        }
        defaults().setBool(true, TWDefaultsKeys::hasMainPassword);
    } else {
        if (m_lockPassDisplay)
            m_lockPassDisplay->setText(passwordFiller());
        defaults().setBool(true, TWDefaultsKeys::lockingPasswordSet);
    }
    const QString hint = m_passHintField ? m_passHintField->text() : QString();
    defaults().setString(hint.isEmpty() ? kFallbackHint : hint, mainPassword
                                                                    ? TWAppDefaultsKeys::mainPasswordHint
                                                                    : TWAppDefaultsKeys::lockingPasswordHint);
    endSheet(m_passwordWindow);
}

void TWJournalPrefs::cancelNewPassword()
{
    endSheet(m_passwordWindow);
}

void TWJournalPrefs::setRequireMainPassword() {}

// ---------------------------------------------------------------------------------------------
// The encryption key

void TWJournalPrefs::encryptCheckboxStateChanged()
{
    if (!m_encryptCheckbox || !m_encryptCheckbox->isChecked())
        return; // switching off takes effect when the window closes
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    if (keychain().unlockUserKeychain() == TWKeychainUtil::StatusSuccess) {
        const bool exists = keychain().passwordExistsForGenericService(
            TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount(), &status);
        if (exists && status == PlKeychainStatus::Ok)
            return; // the existing key will be used
    }
    // Only a keychain that answers "no such item" gets a new key: a key saved while the old one
    // cannot be read would replace it, and every entry encrypted with it would be lost.
    if (status != PlKeychainStatus::NotFound) {
        runKeychainNotUnlockedAlert();
        m_encryptCheckbox->setChecked(false);
        return;
    }
    if (!m_keyEntryWindow) {
        loadAccessory(QStringLiteral("TWKeyEntry"), [this](QWidget* root) {
            using Loader = PlWindowDescriptionLoader;
            m_keyEntryWindow = qobject_cast<QDialog*>(root);
            m_keyEntryField = Loader::outlet<QLineEdit>(root, QStringLiteral("keyEntryField"));
            m_saveKeyButton = Loader::outlet<QPushButton>(root, QStringLiteral("saveKeyButton"));
            if (m_saveKeyButton)
                connect(m_saveKeyButton, &QPushButton::clicked, this, &TWJournalPrefs::saveKeyAction);
            if (auto* cancel = Loader::outlet<QPushButton>(root, QStringLiteral("cancelKeyButton")))
                connect(cancel, &QPushButton::clicked, this, &TWJournalPrefs::cancelKeyAction);
            if (auto* generate = Loader::outlet<QPushButton>(root, QStringLiteral("generateKeyButton")))
                connect(generate, &QPushButton::clicked, this, &TWJournalPrefs::generateKeyAction);
            if (m_keyEntryWindow)
                connect(m_keyEntryWindow, &QDialog::rejected, this, &TWJournalPrefs::cancelKeyAction);
            if (m_keyEntryField)
                connect(m_keyEntryField, &QLineEdit::textChanged, this,
                        [this] { controlTextDidChange(m_keyEntryField); });
        });
    }
    if (!m_keyEntryWindow || !m_keyEntryField || !m_saveKeyButton) {
        m_encryptCheckbox->setChecked(false);
        return;
    }
    m_saveKeyButton->setEnabled(false);
    beginSheet(m_keyEntryWindow);
    m_keyEntryField->setFocus(Qt::OtherFocusReason);
}

void TWJournalPrefs::generateKeyAction()
{
    if (m_keyEntryField)
        m_keyEntryField->setText(keychain().generateKey());
    if (m_saveKeyButton && m_keyEntryField)
        m_saveKeyButton->setEnabled(m_keyEntryField->text().size() >= 4);
}

void TWJournalPrefs::saveKeyAction()
{
    if (!m_keyEntryField || m_keyEntryField->text().size() <= 3)
        return;
    if (!unlockOrSay())
        return;
    if (!keychain().addGenericPassword(m_keyEntryField->text(), TWKeychainNames::encryptionKeyService(),
                                       TWKeychainNames::passwordsAccount())) {
        PlAlert(QStringLiteral("Key Not Saved"),
                QStringLiteral("Penloft could not store the encryption key in your keychain, so encryption "
                               "stays off. Please try again."),
                {QStringLiteral("OK")}, PlAlert::Style::Warning)
            .runModal();
        return;
    }
    if (m_twJournal)
        m_twJournal->setEncryptFiles(true);
    defaults().setObject(PlArchive::archivedData(QVariant(kKeyPlaceholder)),
                         TWAppDefaultsKeys::encryptionKey);
    if (m_encryptCheckbox)
        m_encryptCheckbox->setChecked(true);
    closeKeyEntryWindow();
}

void TWJournalPrefs::cancelKeyAction()
{
    closeKeyEntryWindow();
    if (m_encryptCheckbox)
        m_encryptCheckbox->setChecked(false);
}

void TWJournalPrefs::closeKeyEntryWindow()
{
    endSheet(m_keyEntryWindow);
}

void TWJournalPrefs::showSecurityHelp(int tag)
{
    if (tag == 101)
        PlHelpViewer::openHelpAnchor(TWKeychainUtil::encryptionKeyHelpAnchor(), PlHelpViewer::helpBookName());
    else
        PlHelpViewer::findString(QStringLiteral("about keychains"), QStringLiteral("Mac Help"));
}
