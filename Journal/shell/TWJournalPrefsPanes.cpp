// The preferences' blog, date and device panes: the blog accounts with their passwords in the
// keychain, the date and time formats with live examples, and the phone devices.
#include "TWJournalPrefs.h"

#include "PlAlert.h"
#include "PlCalendarDate.h"
#include "PlFileUtil.h"
#include "PlHelpViewer.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWBlogServices.h"
#include "TWDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWHeaderPref.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWJournalPrefsControls.h"
#include "TWJournalsDelegate.h"
#include "TWKImageExtensions.h"
#include "TWKeychainUtil.h"
#include "TWLibraryManager.h"
#include "TWTitlePref.h"

#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>
#include <QPixmap>

using namespace TWJournalPrefsControls;

namespace {

namespace App = TWAppDefaultsKeys;
using Kind = TWBlogServices::Kind;

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Hides or shows a control that may be null, in the way the shared control helpers treat a missing
// outlet. A null widget is skipped, so callers need no check of their own.
void setVisible(QWidget* widget, bool visible)
{
    if (widget)
        widget->setVisible(visible);
}

// Collects the item texts from top to bottom. The null test sits in the loop condition, so a
// missing combo box gives an empty list.
QStringList comboItems(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; combo && i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// Gives the title of the selected item, which doubles as the key of the account in the blog
// settings and as the keychain service name. A missing popup or one without a selection gives an
// empty string, which saveBlogSettings() refuses.
QString selectedServer(const QComboBox* popup)
{
    return popup ? popup->currentText() : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Outlets, actions and opening

void TWJournalPrefs::connectPaneOutlets(QWidget* root)
{
    using Loader = PlWindowDescriptionLoader;
    // The strings have to match the names in the window description. These pointers must be set
    // before connectPaneActions() and fillPanesFromDefaults() run, since both pass over a control
    // whose pointer is null.
    m_blogServerPopUp = Loader::outlet<QComboBox>(root, QStringLiteral("blogServerPopUp"));
    m_blogURLField = Loader::outlet<QLineEdit>(root, QStringLiteral("blogURLField"));
    m_blogURLLabel = Loader::outlet<QLabel>(root, QStringLiteral("blogURLLabel"));
    m_resetURLButton = Loader::outlet<QPushButton>(root, QStringLiteral("resetURLButton"));
    m_blogUsernameField = Loader::outlet<QLineEdit>(root, QStringLiteral("blogUsernameField"));
    m_blogPasswordField = Loader::outlet<QLineEdit>(root, QStringLiteral("blogPasswordField"));
    m_blogIDCombo = Loader::outlet<QComboBox>(root, QStringLiteral("blogIDCombo"));
    m_blogIDLabel = Loader::outlet<QLabel>(root, QStringLiteral("blogIDLabel"));
    m_saveBlogSettingsButton = Loader::outlet<QPushButton>(root, QStringLiteral("saveBlogSettingsButton"));
    m_dateLongFormatExampleField = Loader::outlet<QLabel>(root, QStringLiteral("dateLongFormatExampleField"));
    m_timeFormatExampleField = Loader::outlet<QLabel>(root, QStringLiteral("timeFormatExampleField"));
    m_devicesTableView = Loader::outlet<QTableView>(root, QStringLiteral("devicesTableView"));
    m_devicesDeleteButton = Loader::outlet<QPushButton>(root, QStringLiteral("devicesDeleteButton"));
}

// Wires the controls to their actions and creates the device model. It has to run before
// fillPanesFromDefaults(), because reloadDevices() does nothing while there is no model.
void TWJournalPrefs::connectPaneActions()
{
    // Looks the button up by its object name in m_window and not through an outlet. A name that is
    // not found is skipped without a message, so a renamed button simply stops reacting.
    const auto onClick = [this](const char* name, const std::function<void()>& action) {
        if (auto* button = m_window->findChild<QPushButton*>(QLatin1String(name)))
            connect(button, &QPushButton::clicked, this, action);
    };
    // The blog pane.
    if (m_blogPasswordField)
        m_blogPasswordField->setEchoMode(QLineEdit::Password);
    // The activated signal comes only from a choice by the user. Selecting the stored server with
    // setCurrentIndex() while the pane is filled therefore does not run setBlogServer().
    if (m_blogServerPopUp)
        connect(m_blogServerPopUp, &QComboBox::activated, this, [this] { setBlogServer(); });
    onClick("saveBlogSettingsButton", [this] { saveBlogSettings(); });
    onClick("resetURLButton", [this] { resetBlogURL(); });
    onClick("blogHelpButton", [this] { showBlogHelp(); });
    // textEdited reports typing but not setText(), so loading an account into the fields does not
    // make it look changed. Code that sets a field itself, such as resetBlogURL(), must enable the
    // save button on its own.
    for (QLineEdit* field : {m_blogURLField.data(), m_blogUsernameField.data(), m_blogPasswordField.data()}) {
        if (field)
            connect(field, &QLineEdit::textEdited, this,
                    [this] { setEnabled(m_saveBlogSettingsButton, true); });
    }
    if (m_blogIDCombo) {
        // The box must become editable first: lineEdit() is null for a box that is not, and the
        // lines below use it without a check.
        m_blogIDCombo->setEditable(true);
        // The label names the box; the field inside it would otherwise have no name.
        m_blogIDCombo->lineEdit()->setAccessibleName(tr("Blog ID"));
        // With NoInsert, Qt does not add typed text to the list when Return is pressed.
        // enterBlogID() does that instead.
        m_blogIDCombo->setInsertPolicy(QComboBox::NoInsert);
        connect(m_blogIDCombo->lineEdit(), &QLineEdit::textEdited, this,
                [this] { setEnabled(m_saveBlogSettingsButton, true); });
        // The combo box hands its keys to the field directly, past any event filter; the field
        // still reports Return.
        connect(m_blogIDCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { enterBlogID(); });
    }
    // The date pane.
    if (m_dateFormatPopup)
        connect(m_dateFormatPopup, &QComboBox::activated, this, [this] { updateExampleFields(); });
    // Unlike the blog fields these use textChanged, which also fires when the program sets the
    // text, so the examples follow a format that was filled in by code.
    for (QLineEdit* field : {m_dateLongFormatField.data(), m_timeFormatField.data()}) {
        if (field)
            connect(field, &QLineEdit::textChanged, this, [this] { updateExampleFields(); });
    }
    onClick("dateFormatHelpButton", [this] { showDateFormatHelp(); });
    // The devices pane: clicks and choices, not the filling at opening.
    if (m_devicesAllowIncomingCheckbox)
        connect(m_devicesAllowIncomingCheckbox, &QCheckBox::clicked, this,
                [this] { devicesAllowIncomingAction(); });
    if (m_devicesMergeJournalsCheckbox)
        connect(m_devicesMergeJournalsCheckbox, &QCheckBox::clicked, this,
                [this] { devicesMergeMatchingJournalsAction(); });
    if (m_devicesTwoWaySyncCheckbox)
        connect(m_devicesTwoWaySyncCheckbox, &QCheckBox::clicked, this,
                [this] { devicesTwoWayTransferAction(); });
    if (m_devicesEntriesRangePopup)
        connect(m_devicesEntriesRangePopup, &QComboBox::activated, this,
                [this] { devicesSetEntriesRangeAction(); });
    if (m_devicesProtectionPopup) {
        connect(m_devicesProtectionPopup, &QComboBox::activated, this,
                [this] { devicesSetProtectionLevelAction(); });
        // Levels 1 and 2 send the same marks: the third item stays for a stored 2 but is not
        // offered as a choice of its own.
        if (auto* list = qobject_cast<QListView*>(m_devicesProtectionPopup->view());
            list && m_devicesProtectionPopup->count() > 2)
            list->setRowHidden(2, true);
    }
    // The number tells the shared handler which button was pressed: 0 deletes the selected device,
    // any other value explains how to add one.
    onClick("devicesAddButton", [this] { devicesAddOrDeleteAction(1); });
    onClick("devicesDeleteButton", [this] { devicesAddOrDeleteAction(0); });
    onClick("deviceSyncHelpButton", [this] { showDeviceSyncHelp(); });
    onClick("editHeaderButton", [this] { editHeaderTemplate(); });
    onClick("editTitlePageButton", [this] { editTitlePage(); });
    if (m_devicesTableView) {
        // setModel() gives the view a new selection model, so the model has to be in place before
        // the selectionChanged connection below. Setting another model later would leave that
        // connection on the old selection model.
        m_devicesModel = new QStandardItemModel(this);
        m_devicesTableView->setModel(m_devicesModel);
        m_devicesTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_devicesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
        m_devicesTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_devicesTableView->horizontalHeader()->setStretchLastSection(true);
        m_devicesTableView->horizontalHeader()->hide();
        m_devicesTableView->verticalHeader()->hide();
        // Keeps the delete button usable only while a row is selected. Resetting the model does
        // not send this signal, so code that refills the list has to disable the button itself.
        connect(m_devicesTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            setEnabled(m_devicesDeleteButton, m_devicesTableView->selectionModel()->hasSelection());
        });
    }
}

// Loads the stored values into the panes. The order matters: the settings are seeded before the
// chosen server is read, and the save button is switched off only after the account has been
// shown.
void TWJournalPrefs::fillPanesFromDefaults()
{
    // The services' pictures on the popup's items ("Blogger" on both Blogger items).
    if (m_blogServerPopUp) {
        // Every item whose kind is not LiveJournal gets the Blogger picture. If the picture cannot
        // be loaded, the item keeps its text without an icon.
        for (int i = 0; i < m_blogServerPopUp->count(); ++i) {
            const QString title = m_blogServerPopUp->itemText(i);
            const QString image = TWBlogServices::kindOfServer(title) == Kind::LiveJournal
                                      ? TWBlogServices::liveJournalName()
                                      : TWBlogServices::bloggerName();
            const QImage picture = TWKImageExtensions::imageNamed(image);
            if (!picture.isNull())
                m_blogServerPopUp->setItemIcon(
                    i, QIcon(QPixmap::fromImage(
                           picture.scaled(13, 13, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
        }
        m_blogServerPopUp->setIconSize(QSize(13, 13));
    }
    // Runs only while no blog settings are stored at all. The map holds one inner map for each
    // server title, plus the blogServer key with the title of the chosen server. The seed fills in
    // the two default addresses and chooses Blogger; existing settings, even incomplete ones, are
    // left alone.
    if (!defaults().objectForKey(App::blogSettings).isValid()) {
        defaults().setObject(
            QVariantMap{
                {TWBlogServices::bloggerName(),
                 QVariantMap{{App::blogURL, TWBlogServices::defaultBloggerEndpoint().toString()}}},
                {TWBlogServices::liveJournalName(),
                 QVariantMap{{App::blogURL, TWBlogServices::defaultLiveJournalEndpoint().toString()}}},
                {App::blogServer, TWBlogServices::bloggerName()}},
            App::blogSettings);
    }
    const QString server = TWBlogServices::chosenServer();
    if (m_blogServerPopUp) {
        // findText() gives -1 for a title that is not among the items, and the popup then keeps
        // its current selection.
        const int index = m_blogServerPopUp->findText(server);
        if (index >= 0)
            m_blogServerPopUp->setCurrentIndex(index);
    }
    retrieveBlogSettingsForServer(server);
    setEnabled(m_saveBlogSettingsButton, false);
    updateExampleFields();
    reloadDevices();
    // reloadDevices() has just rebuilt the rows, so nothing is selected and there is nothing to
    // delete.
    setEnabled(m_devicesDeleteButton, false);
}

// ---------------------------------------------------------------------------------------------
// The blog pane

void TWJournalPrefs::retrieveBlogSettingsForServer(const QString& server)
{
    // Shows the stored account of one server and replaces whatever is in the fields, including
    // unsaved typing. It only reads; nothing is stored until saveBlogSettings() runs.
    const Kind kind = TWBlogServices::kindOfServer(server);
    const QVariantMap account = TWBlogServices::accountOfServer(server);
    const QVariantMap blogger = TWBlogServices::accountOfServer(TWBlogServices::bloggerName());
    // The data API's account starts from the older Blogger account until it has its own.
    const bool borrowsBlogger = kind == Kind::BloggerData && !account.contains(App::blogUsername);

    if (m_blogURLField)
        m_blogURLField->setText(account.value(App::blogURL).toString());
    // Whether an account is its own depends on the username key being present, not on its value. A
    // data API account saved with an empty username therefore shows that empty name and no longer
    // borrows the Blogger one.
    QString username = account.value(App::blogUsername).toString();
    if (borrowsBlogger)
        username = blogger.value(App::blogUsername).toString();
    if (m_blogUsernameField)
        m_blogUsernameField->setText(username);

    // The password is looked up in up to three places. An account with its own username uses its
    // settings password. A data API account without one first asks for a password under its own
    // server with the borrowed username, and if that is empty takes the password of the Blogger
    // account. Any other account without a username, such as a freshly seeded LiveJournal one,
    // shows an empty field.
    QString password;
    if (account.contains(App::blogUsername))
        password = TWBlogServices::settingsPassword(server);
    else if (borrowsBlogger)
        password = TWBlogServices::accountPassword(server, username, QString(), {});
    if (password.isEmpty() && borrowsBlogger)
        password = TWBlogServices::settingsPassword(TWBlogServices::bloggerName());
    if (m_blogPasswordField)
        m_blogPasswordField->setText(password);

    if (m_blogIDCombo) {
        // Only the Blogger kind keeps a list of blog IDs. The edit text is set after the items are
        // added, because adding items to an empty box can select the first one and overwrite the
        // text.
        if (kind == Kind::Blogger && account.contains(App::blogIDs)) {
            m_blogIDCombo->clear();
            m_blogIDCombo->addItems(account.value(App::blogIDs).toStringList());
            m_blogIDCombo->setEditText(account.value(App::blogCurrentBlogID).toString());
        } else {
            m_blogIDCombo->setEditText(QString());
        }
    }
    // The visible controls follow the kind: Blogger shows the address and the blog ID, LiveJournal
    // shows the address only, and the data API kind shows neither.
    setVisible(m_blogIDCombo, kind == Kind::Blogger);
    setVisible(m_blogIDLabel, kind == Kind::Blogger);
    setVisible(m_blogURLField, kind != Kind::BloggerData);
    setVisible(m_blogURLLabel, kind != Kind::BloggerData);
    setVisible(m_resetURLButton, kind != Kind::BloggerData);
}

// The button is enabled even though no field was edited, because the choice of server is itself a
// setting and is stored only by saving.
void TWJournalPrefs::setBlogServer()
{
    retrieveBlogSettingsForServer(selectedServer(m_blogServerPopUp));
    setEnabled(m_saveBlogSettingsButton, true);
}

// Stores the shown account and makes its server the chosen one. It returns false when no server is
// selected or the keychain refuses the password. Both keychain failures return before the settings
// are written, so the stored settings stay as they were and the save button stays enabled for
// another try.
bool TWJournalPrefs::saveBlogSettings()
{
    const QString server = selectedServer(m_blogServerPopUp);
    if (server.isEmpty())
        return false;
    const Kind kind = TWBlogServices::kindOfServer(server);
    // This is a copy of the whole map. Only the entry of this server and the chosen server are
    // replaced below, so the accounts of the other servers survive the save.
    QVariantMap settings = TWBlogServices::blogSettings();
    const QVariantMap previous = settings.value(server).toMap();
    const QString username = textOf(m_blogUsernameField);
    const QString password = textOf(m_blogPasswordField);

    // The account is built anew instead of changing the previous one, so a key not inserted here
    // disappears from the settings. This is how an old blogPassword entry is dropped once the
    // keychain has accepted a typed password.
    QVariantMap account{{App::blogUsername, username}};
    if (kind != Kind::BloggerData)
        account.insert(App::blogURL, textOf(m_blogURLField));
    if (kind == Kind::Blogger) {
        account.insert(App::blogCurrentBlogID, m_blogIDCombo ? m_blogIDCombo->currentText() : QString());
        account.insert(App::blogIDs, comboItems(m_blogIDCombo));
    }

    // The password goes to the keychain only; an empty field (as after a keychain that could not
    // be read) never replaces a stored password, and a password an older version kept in the
    // settings stays there until the keychain holds one.
    if (password.isEmpty()) {
        if (previous.contains(App::blogPassword))
            account.insert(App::blogPassword, previous.value(App::blogPassword));
    } else {
        // The keychain item is filed under the server title as service and the username as
        // account. Changing the username therefore stores a separate item and does not overwrite
        // the one of the former name.
        TWKeychainUtil* keychain = TWKeychainUtil::sharedInstance();
        if (keychain->unlockUserKeychain() != TWKeychainUtil::StatusSuccess) {
            keychain->runAlertForKeychainNotUnlocked();
            return false;
        }
        if (!keychain->addGenericPassword(password, server, username)) {
            PlAlert alert(
                QStringLiteral("Password Not Saved"),
                QStringLiteral("Penloft could not store the password of this account in your keychain. "
                               "Nothing was saved; please try again."),
                {QStringLiteral("OK")});
            alert.runModal();
            return false;
        }
    }

    settings.insert(server, account);
    settings.insert(App::blogServer, server);
    defaults().setObject(settings, App::blogSettings);
    setEnabled(m_saveBlogSettingsButton, false);
    return true;
}

// Adds the typed ID to the list when Return is pressed. The list reaches the settings only with
// the next save, which reads the items back through comboItems().
void TWJournalPrefs::enterBlogID()
{
    if (m_blogIDCombo)
        m_blogIDCombo->addItem(m_blogIDCombo->currentText());
}

// Puts the default address into the field without storing it. Two cases are enough, because the
// reset button is hidden for the data API kind, which has no address field.
void TWJournalPrefs::resetBlogURL()
{
    const bool blogger = TWBlogServices::kindOfServer(selectedServer(m_blogServerPopUp)) == Kind::Blogger;
    if (m_blogURLField)
        m_blogURLField->setText((blogger ? TWBlogServices::defaultBloggerEndpoint()
                                         : TWBlogServices::defaultLiveJournalEndpoint())
                                    .toString());
    setEnabled(m_saveBlogSettingsButton, true);
}

void TWJournalPrefs::showBlogHelp()
{
    PlHelpViewer::findString(QStringLiteral("blogging"));
}

// ---------------------------------------------------------------------------------------------
// The date pane

QDateTime TWJournalPrefs::exampleMoment()
{
    // A fixed moment, Monday 21 February 2005 at 21:43:17, so that the examples change only with
    // the format or the locale. The evening hour makes the clock style visible: a twelve-hour
    // format shows 9 where a 24-hour format shows 21.
    return QDateTime(QDate(2005, 2, 21), QTime(21, 43, 17), Qt::LocalTime);
}

// The format fields are updated first, since the examples are made from their text and not from
// the popup. The second call also refreshes the examples when the choice leaves the field texts
// unchanged and no textChanged signal comes.
void TWJournalPrefs::dateFormatChoiceAction()
{
    updateFormatFieldsWithFormatChoice(indexOfSelectedItem(m_dateFormatPopup));
    updateExampleFields();
}

void TWJournalPrefs::updateExampleFields()
{
    // Both examples use the application's default locale and are rebuilt together, whichever field
    // changed. A missing format field counts as an empty format.
    const QLocale locale;
    if (m_dateLongFormatExampleField)
        m_dateLongFormatExampleField->setText(
            PlCalendarDate::format(exampleMoment(), textOf(m_dateLongFormatField), locale));
    if (m_timeFormatExampleField)
        m_timeFormatExampleField->setText(
            PlCalendarDate::format(exampleMoment(), textOf(m_timeFormatField), locale));
}

void TWJournalPrefs::showDateFormatHelp()
{
    if (m_twJournal)
        m_twJournal->showInfoWithTitle(QStringLiteral("Date/Time Formats"), QStringLiteral("DateFormats"),
                                       QStringLiteral("rtf"));
}

// ---------------------------------------------------------------------------------------------
// The devices pane

void TWJournalPrefs::reloadDevices()
{
    if (!m_devicesModel)
        return;
    // The rows are added in the order of the stored list. devicesAddOrDeleteAction() relies on
    // this when it uses a row number as an index into that list, so the view must not be sorted on
    // its own.
    m_devicesModel->clear();
    for (const QString& name : defaults().objectForKey(App::devices).toStringList())
        m_devicesModel->appendRow(new QStandardItem(name));
}

// Stores the choice first, then brings the running device manager in line with it. If the manager
// is already in the wanted state it is left alone, so watching is not started or stopped twice.
void TWJournalPrefs::devicesAllowIncomingAction()
{
    const bool on = isOn(m_devicesAllowIncomingCheckbox);
    defaults().setBool(on, App::devicesAllowIncoming);
    TWDeviceSync* manager = TWDeviceSync::sharedDeviceManager();
    if (manager->watchingForDeviceInputs() == on)
        return;
    if (on) {
        // The delegate is set before watching begins, so that it is in place for the first
        // incoming data. Without a main controller it is null.
        manager->setDelegate(m_twJournal ? m_twJournal->libraryManager() : nullptr);
        manager->watchForRemoteDataInputs();
    } else {
        manager->stopWatchingForRemoteDataInputs();
    }
}

void TWJournalPrefs::devicesAddOrDeleteAction(int tag)
{
    if (tag != 0) {
        PlAlert alert(
            QStringLiteral("Add a Device"),
            QStringLiteral("To add a new device to the list, simply send data from it and accept it "
                           "when prompted."),
            {QStringLiteral("OK")});
        alert.runModal();
        return;
    }
    QStringList devices = defaults().objectForKey(App::devices).toStringList();
    QString removed;
    const QModelIndexList selected = m_devicesTableView && m_devicesTableView->selectionModel()
                                         ? m_devicesTableView->selectionModel()->selectedRows()
                                         : QModelIndexList();
    // The selected row is also the index in the stored list: with devices A, B and C and row 1
    // selected, B is taken out and A and C are written back. The range check covers a stored list
    // that has become shorter than the one on screen. Without a valid row, removed stays empty and
    // the keychain is not touched.
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    if (row >= 0 && row < devices.size())
        removed = devices.takeAt(row);
    defaults().setObject(devices, App::devices);
    reloadDevices();
    setEnabled(m_devicesDeleteButton, false);
    if (removed.isEmpty())
        return;
    TWKeychainUtil* keychain = TWKeychainUtil::sharedInstance();
    if (keychain->unlockUserKeychain() == TWKeychainUtil::StatusSuccess) {
        PlLog::log(QStringLiteral("Deleting password: %1").arg(removed));
        keychain->deleteGenericPasswordOnService(removed, TWKeychainNames::devicePasscodesAccount());
        return;
    }
    // This message, not the keychain helper's, which speaks of adding a password.
    PlAlert alert(
        QStringLiteral("Could not unlock your keychain"),
        QStringLiteral("Penloft could not unlock your keychain. Please try again or contact TarnwickSoft if "
                       "problem persists."),
        {QStringLiteral("OK")});
    alert.runModal();
}

// Switching the option on asks first, because the merge is permanent, and runs the merge at once
// on agreement. Switching it off only stores the flag.
void TWJournalPrefs::devicesMergeMatchingJournalsAction()
{
    if (isOn(m_devicesMergeJournalsCheckbox)) {
        const int answer = PlAlert::runAlertPanel(
            QStringLiteral("Merge Matching Journals"),
            QStringLiteral("Selecting this option will permanently merge any existing computer-based and "
                           "device-based journals which have matching titles."),
            QStringLiteral("Merge Journals"), QStringLiteral("Cancel"));
        if (answer == PlAlert::DefaultReturn) {
            if (m_twJournal)
                m_twJournal->mergeMatchingJournalsNow();
        } else {
            // Takes the tick back before the state is stored below, so a cancelled question is
            // saved as off. setChecked() does not send the clicked signal, so this handler is not
            // entered again.
            setChecked(m_devicesMergeJournalsCheckbox, false);
        }
    }
    defaults().setBool(isOn(m_devicesMergeJournalsCheckbox), App::devicesMergeMatchingJournals);
}

void TWJournalPrefs::devicesTwoWayTransferAction()
{
    defaults().setBool(isOn(m_devicesTwoWaySyncCheckbox), App::devicesTwoWaySync);
}

// Stores the position of the item, not its text. Reordering the items in the window description
// would change the meaning of values already stored.
void TWJournalPrefs::devicesSetEntriesRangeAction()
{
    defaults().setInteger(indexOfSelectedItem(m_devicesEntriesRangePopup), App::devicesEntriesRange);
}

// The item's index is the protection level. That is why the third item is hidden and not removed:
// the items after it would otherwise move up and be stored one level too low.
void TWJournalPrefs::devicesSetProtectionLevelAction()
{
    defaults().setInteger(indexOfSelectedItem(m_devicesProtectionPopup), App::devicesProtectionLevel);
}

void TWJournalPrefs::showDeviceSyncHelp()
{
    PlHelpViewer::findString(QStringLiteral("device"));
}

// ---------------------------------------------------------------------------------------------
// The header style and title page editors

namespace {

// Follows the chain from the main controller to the journals delegate and gives null as soon as a
// link is missing. The editors below then open without new journal lists.
TWJournalsDelegate* journalsOf(TWJournal* journal)
{
    TWLibraryManager* library = journal ? journal->libraryManager() : nullptr;
    return library ? library->journalsDelegate() : nullptr;
}

} // namespace

TWHeaderPref* TWJournalPrefs::headerPref() const
{
    return m_headerPref;
}

void TWJournalPrefs::setHeaderPref(TWHeaderPref* editor)
{
    m_headerPref = editor;
}

TWTitlePref* TWJournalPrefs::titlePref() const
{
    return m_titlePref;
}

void TWJournalPrefs::setTitlePref(TWTitlePref* editor)
{
    m_titlePref = editor;
}

// The editor is created on first use and kept. Its journal titles and current journal are set
// again at each opening, since both may have changed in between.
void TWJournalPrefs::editHeaderTemplate()
{
    if (!m_headerPref)
        m_headerPref = new TWHeaderPref(this);
    TWHeaderPref* editor = m_headerPref;
    editor->setPrefs(this);
    if (TWJournalsDelegate* journals = journalsOf(m_twJournal))
        editor->setJournals(journals->journalTitles());
    // The current journal is identified by the last part of its path with the phone journal prefix
    // taken out. Without a main controller the name is empty.
    QString journal = m_twJournal ? PlFileUtil::lastPathComponent(m_twJournal->pathToJournal()) : QString();
    journal.remove(TWJournalFolderNames::phoneJournalPrefix);
    editor->setCurrentJournal(journal);
    // The description is loaded only while the editor has no window. If loading fails, the editor
    // is deleted and no modal session starts.
    if (!editor->window() && !editor->loadDescription()) {
        delete editor;
        return;
    }
    PlModal::runModalForWindow(editor->window());
}

void TWJournalPrefs::editTitlePage()
{
    // The editor is not modal: it belongs to the main controller, so that closing the preferences
    // window does not take a page being written with it.
    if (!m_titlePref)
        m_titlePref = new TWTitlePref(m_twJournal ? static_cast<QObject*>(m_twJournal) : this);
    TWTitlePref* editor = m_titlePref;
    editor->setPrefs(this);
    editor->setTWJournal(m_twJournal);
    // The titles and the paths come from the same delegate and are handed over together, so the
    // editor's two lists are refreshed at the same time.
    if (TWJournalsDelegate* journals = journalsOf(m_twJournal)) {
        editor->setJournals(journals->journalTitles());
        editor->setJournalPaths(journals->journalPaths());
    }
    if (m_twJournal)
        editor->setPathStart(m_twJournal->pathToJournal());
    if (!editor->window() && !editor->loadDescription()) {
        delete editor;
        return;
    }
    // The window may already be open behind others from an earlier call. show() alone would not
    // bring it forward, so it is also raised and activated.
    editor->window()->show();
    editor->window()->raise();
    editor->window()->activateWindow();
}

void TWJournalPrefs::redisplayTitlePage()
{
    redisplayTitlePageOf(m_twJournal);
}

// Acts only when no entry is selected; with one or more selected entries the text view is left as
// it is. A missing journal or library manager makes the call do nothing.
void TWJournalPrefs::redisplayTitlePageOf(TWJournal* journal)
{
    if (!journal || !journal->libraryManager())
        return;
    if (journal->libraryManager()->numberOfSelectedEntries() == 0)
        journal->clearTextViewForNewSelection();
}
