/*
 * Receives journal entries from phones announced on the local network and, in two-way sync, offers
 * data back. Found phones queue in m_services and are served one at a time: resolved, admitted by
 * passcode, downloaded, then merged by the delegate, which must reply during the merge. The reply
 * becomes a published acknowledgement or a return offer that the phone collects. isTransferring
 * spans these stages, and serveWaitingPhone is the gate to the next phone, so each path that ends
 * a turn has to lead back to it.
 */
#include "TWDeviceSync.h"

#include "PlAlert.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWDeviceSyncAnnouncement.h"
#include "TWDeviceSyncDownload.h"
#include "TWDeviceSyncMessage.h"
#include "TWDeviceSyncReturn.h"
#include "TWKStringExtensions.h"
#include "TWKeychainUtil.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTcpSocket>

using Loader = PlWindowDescriptionLoader;

namespace {

// The values are page indexes of the stacked widget, so they must match the order of the pages in
// the window description.
enum Pane
{
    AuthorisationPane = 0,
    ProgressPane = 1,
    DonePane = 2
};

QString fill(const QString& format, const QStringList& values)
{
    return TWKStringExtensions::stringByFillingPlaceholders(format, values);
}

QString doneText(const QString& deviceName)
{
    return fill(QStringLiteral("Your entries were transferred successfully from Penloft M on device \"%@\"."),
                {deviceName});
}

} // namespace

TWDeviceSync* TWDeviceSync::sharedDeviceManager()
{
    // Made on the first call and never deleted, so the pointer stays valid for the life of the
    // process.
    static TWDeviceSync* manager = new TWDeviceSync;
    return manager;
}

// Fields are numbered from 1 but stored from 0: number 4 gives index 3, and 0 or 5 gives nullptr.
QLineEdit* TWDeviceSync::passcodeField(int number) const
{
    return number >= 1 && number <= 4 ? m_passcodeFields[number - 1].data() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Browsing

void TWDeviceSync::watchForRemoteDataInputs()
{
    PlLog::log(QStringLiteral("TWDeviceSync - STARTING watching for remote inputs."));
    resetTransfer(false);
    // An existing browser is kept, so a second call does not find again the phones already listed
    // or served. resetTransfer has run before this, whether or not browsing was already on.
    if (!m_browser) {
        m_browser = PlServiceDiscovery::browse(serviceType());
        connect(m_browser.get(), &PlServiceBrowser::serviceFound, this, &TWDeviceSync::serviceFound);
        connect(m_browser.get(), &PlServiceBrowser::serviceRemoved, this, &TWDeviceSync::serviceRemoved);
        connect(m_browser.get(), &PlServiceBrowser::failed, this, [](const QString& reason) {
            PlLog::log(QStringLiteral("TWDeviceSync - browsing failed: %1").arg(reason));
        });
    }
    m_watching = true;
}

void TWDeviceSync::stopWatchingForRemoteDataInputs()
{
    PlLog::log(QStringLiteral("TWDeviceSync - STOPPING watching for remote inputs."));
    resetTransfer(true);
    m_services.clear();
    m_browser.reset();
    m_watching = false;
    // An acknowledgement still announced carries the phone's passcode: once the computer stops
    // taking part, nothing of it stays on the network. A pending return offer stays for its phone.
    responseConnectionTimedOut();
}

void TWDeviceSync::resetTransfer(bool keepDeviceName)
{
    // The list is emptied only when a resolution is under way. After a download none is, so the
    // phones that queued meanwhile keep their places.
    if (m_serviceBeingResolved) {
        m_services.clear();
        stopResolving();
    }
    // m_remotePasscodeReceivedCopy is left alone on purpose of the reply: its TXT record is built
    // from that copy, which is cleared once the record is published.
    m_dataDictionaryReceived.clear();
    m_storedRemotePasscode.reset();
    m_remotePasscodeReceived.reset();
    if (!keepDeviceName)
        m_deviceName.clear();
    m_remotePasscodeEntered.clear();
}

bool TWDeviceSync::isOwnReplyService(const PlServiceName& service) const
{
    // Our replies are answers to the phone, never phones themselves: they are not resolved, and
    // neither is another computer's reply of the same name.
    return service.name == acknowledgementServiceName() || service.name == returnServiceName();
}

bool TWDeviceSync::isTransferring() const
{
    // A return offer that waits for its phone counts too: a phone found meanwhile waits in the
    // list, still announced and unanswered, and is served once the offer has ended.
    return m_initialContact || (m_download && m_download->isRunning()) || m_merging || isOfferingReturn();
}

void TWDeviceSync::serviceFound(const PlServiceName& service)
{
    if (isOwnReplyService(service))
        return;
    m_services.append(service);
    // A transfer or a resolution under way is finished first; the finds wait in the list.
    serveWaitingPhone();
}

void TWDeviceSync::serviceRemoved(const PlServiceName& service)
{
    if (isOwnReplyService(service))
        return;
    const qsizetype index = m_services.indexOf(service);
    // A phone whose download has begun was already taken off the list by createConnection, so its
    // withdrawal ends here and does not disturb the download.
    if (index < 0)
        return;
    // Taken out before serveWaitingPhone runs, which would otherwise pick the phone that has just
    // gone.
    m_services.removeAt(index);
    // A phone that goes while it is resolved or asked about is let go, and the next phone that
    // waits is served: nothing else would start its turn.
    if (m_serviceBeingResolved == service || (m_initialContact && m_initialContact->service == service)) {
        PlLog::log(QStringLiteral("TWDeviceSync - the phone being served withdrew its service."));
        stopResolving();
        m_initialContact.reset();
        serveWaitingPhone();
    }
}

// The phone stays at the head of the list while it is resolved and asked about; createConnection
// or letGoOfPhone removes it.
void TWDeviceSync::resolveFirstService()
{
    if (m_services.isEmpty())
        return;
    m_serviceBeingResolved = m_services.first();
    // Failures are counted per phone: a retry of the same service goes on counting, a different
    // one starts at zero.
    if (m_attemptedService != m_serviceBeingResolved) {
        m_attemptedService = m_serviceBeingResolved;
        m_resolveAttempts = 0;
    }
    m_resolver = PlServiceDiscovery::resolve(*m_serviceBeingResolved, std::chrono::seconds(5));
    connect(m_resolver.get(), &PlServiceResolver::resolved, this, &TWDeviceSync::serviceResolved);
    connect(m_resolver.get(), &PlServiceResolver::failed, this, [this](const QString& reason) {
        // A phone that could not be resolved in time (a busy network) is tried a few more times
        // while it stays announced.
        PlLog::log(QStringLiteral("TWDeviceSync - resolution failed: %1").arg(reason));
        // Failures one and two lead to another try, the third gives up. With a limit of 5 seconds
        // per try and 1 second between tries, a silent phone holds the queue for about 5 + 1 + 5 +
        // 1 + 5 = 17 seconds.
        if (++m_resolveAttempts < 3) {
            stopResolving();
            // Nothing is being resolved during this second, so another phone found in it triggers
            // the retry early. The timer then meets a resolution under way and does nothing.
            QTimer::singleShot(1000, this, &TWDeviceSync::serveWaitingPhone);
            return;
        }
        // Given up: the phone leaves the list, so that it does not block those after it.
        letGoOfPhone();
    });
}

void TWDeviceSync::stopResolving()
{
    // This can run inside the resolver's own signal, as when a try fails, so the object must live
    // until control is back in the event loop.
    if (m_resolver)
        m_resolver.release()->deleteLater();
    m_serviceBeingResolved.reset();
}

// Ends the turn of the current phone without a transfer. The list entries are removed first,
// because the two resets below forget which phone it was.
void TWDeviceSync::letGoOfPhone()
{
    if (m_serviceBeingResolved)
        m_services.removeAll(*m_serviceBeingResolved);
    if (m_initialContact)
        m_services.removeAll(m_initialContact->service);
    stopResolving();
    m_initialContact.reset();
    serveWaitingPhone();
}

void TWDeviceSync::serviceResolved(const PlResolvedService& service)
{
    m_resolveAttempts = 0;
    // A service that cannot start a transfer (ours, one without an address or without a TXT
    // record) is let go at once: kept, it would hold every later phone in the list.
    if (isOwnReplyService(service.service) || service.addresses.isEmpty() || service.txt.isEmpty()) {
        PlLog::log(QStringLiteral("TWDeviceSync - \"%1\" is not a phone transfer: no address or no TXT "
                                  "record.")
                       .arg(service.service.name));
        letGoOfPhone();
        return;
    }
    // From here on isTransferring is true, so phones found while the user is being asked only join
    // the list.
    m_initialContact = service;
    const TWDeviceSyncAnnouncement announcement = TWDeviceSyncAnnouncement::fromTxtRecord(service.txt);
    m_deviceName = announcement.deviceName;
    m_remotePasscodeReceived = announcement.remotePasscode;
    m_requiresAuth = announcement.requiresAuth;
    m_sendingAll = announcement.sendingAll;
    m_remotePasscodeReceivedCopy = announcement.remotePasscode.value_or(QString());

    // The keychain item is looked up by m_deviceName, so the name from the announcement must be
    // set before this call.
    m_storedRemotePasscode = getRemotePasscodeFromKeychain();
    switch (admissionFor(announcement, m_storedRemotePasscode)) {
    case TWDeviceSyncAdmission::NoPasscode:
        // The panel is modal and m_initialContact is still set, so no other phone gets its turn
        // until the user has answered and letGoOfPhone runs.
        PlAlert::panel(QStringLiteral("Authorization Failed"),
                       QStringLiteral("No remote passcode was received. Please try again, and contact "
                                      "TarnwickSoft Support if the problem persists."),
                       QStringLiteral("OK"))
            .runModal();
        letGoOfPhone();
        return;
    case TWDeviceSyncAdmission::Connect:
        // Shown before connecting, because createConnection can fail at once and put its error on
        // the same pane, where the progress text would overwrite it.
        showProgress();
        createConnection();
        return;
    case TWDeviceSyncAdmission::AskNewDevice:
        requestAuthorisation(QStringLiteral("This device has not previously been authorized."));
        return;
    case TWDeviceSyncAdmission::AskChangedPasscode:
        requestAuthorisation(
            QStringLiteral("The passcode used by this device has not previously been authorized."));
        return;
    case TWDeviceSyncAdmission::AskOwnerRequest:
        requestAuthorisation(QStringLiteral("The owner of this device has requested manual authorization."));
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Passcodes

std::optional<QString> TWDeviceSync::getRemotePasscodeFromKeychain()
{
    TWKeychainUtil* keychain = TWKeychainUtil::sharedInstance();
    // A keychain that stays locked gives the same result as an unknown device, no stored passcode,
    // after the user has been told.
    if (keychain->unlockUserKeychain() != TWKeychainUtil::StatusSuccess) {
        keychain->runAlertForKeychainNotUnlocked();
        return std::nullopt;
    }
    const QString stored =
        keychain->passwordForGenericService(m_deviceName, TWKeychainNames::devicePasscodesAccount());
    // A null string means there is no item. A stored passcode that is empty but not null still
    // counts as stored.
    if (stored.isNull())
        return std::nullopt;
    return stored;
}

void TWDeviceSync::storeRemotePasscodeOnKeychain()
{
    TWKeychainUtil* keychain = TWKeychainUtil::sharedInstance();
    if (keychain->unlockUserKeychain() != TWKeychainUtil::StatusSuccess) {
        keychain->runAlertForKeychainNotUnlocked();
        return;
    }
    // The passcode is filed under the device's name and is the one just typed, so enterPasscode
    // must set m_remotePasscodeEntered first. The device enters the list in the defaults only
    // after the keychain has taken the passcode, and only once.
    if (!keychain->addGenericPassword(m_remotePasscodeEntered, m_deviceName,
                                      TWKeychainNames::devicePasscodesAccount()))
        return;
    PlUserDefaults& defaults = PlUserDefaults::standard();
    QVariantList devices = defaults.arrayForKey(TWAppDefaultsKeys::devices);
    if (devices.contains(QVariant(m_deviceName)))
        return;
    devices.append(m_deviceName);
    defaults.setObject(devices, TWAppDefaultsKeys::devices);
}

void TWDeviceSync::requestAuthorisation(const QString& sentence)
{
    if (!loadWindow())
        return;
    showPane(AuthorisationPane);
    if (m_informationField)
        m_informationField->setText(
            fill(QStringLiteral("Incoming connection from Penloft M on device \"%@\". "), {m_deviceName}) +
            sentence);
    // Clearing by program does not emit textEdited, so this does not set off passcodeTextChanged
    // and move the focus about.
    for (const auto& field : m_passcodeFields) {
        if (field)
            field->clear();
    }
    if (m_incorrectField)
        m_incorrectField->clear();
    m_authorisationWindow->show();
    m_authorisationWindow->raise();
    m_authorisationWindow->activateWindow();
    if (m_passcodeFields[0])
        m_passcodeFields[0]->setFocus();
}

// An edit in fields 1 to 3 moves the focus one field on; an edit in field 4 submits the passcode
// at once, with no button to press. Typing in field 1 also removes the message left by a wrong
// attempt.
void TWDeviceSync::passcodeTextChanged(int field)
{
    if (field == 1 && m_incorrectField)
        m_incorrectField->clear();
    if (field < 4) {
        if (QLineEdit* next = passcodeField(field + 1))
            next->setFocus();
        return;
    }
    enterPasscode();
}

void TWDeviceSync::enterPasscode()
{
    QString entered;
    // The fields are joined as text, so leading zeros count: 0, 0, 4, 2 gives "0042". A missing
    // field shortens the result.
    for (const auto& field : m_passcodeFields)
        entered += field ? field->text() : QString();
    m_remotePasscodeEntered = entered;
    // When no passcode is held, for instance after resetTransfer, no entry is accepted. If storing
    // the passcode fails, the transfer still goes ahead.
    if (m_remotePasscodeReceived && entered == *m_remotePasscodeReceived) {
        storeRemotePasscodeOnKeychain();
        showProgress();
        createConnection();
        return;
    }
    if (m_incorrectField)
        m_incorrectField->setText(QStringLiteral("Incorrect. Please try again."));
    for (const auto& field : m_passcodeFields) {
        if (field)
            field->clear();
    }
    if (m_passcodeFields[0])
        m_passcodeFields[0]->setFocus();
}

// ---------------------------------------------------------------------------------------------
// The window

bool TWDeviceSync::loadWindow()
{
    // The window is loaded once and then reused. Callers give up when this returns false, so past
    // their check they may use m_authorisationWindow without testing it again.
    if (m_authorisationWindow)
        return true;
    Loader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    QWidget* root = Loader::load(QStringLiteral("DeviceSync"), nullptr, owner);
    // m_authorisationWindow is set by connectOutlets, which the loader calls through the owner; if
    // that did not happen the window counts as not loaded.
    if (!root || !m_authorisationWindow)
        return false;
    // Closing must only hide the window, since later transfers show the same one again.
    root->setAttribute(Qt::WA_DeleteOnClose, false);
    for (int i = 0; i < 4; ++i) {
        // Only the user's own typing emits textEdited. The index is captured by value and passed
        // on as a field number from 1 to 4.
        if (QLineEdit* field = m_passcodeFields[i])
            connect(field, &QLineEdit::textEdited, this, [this, i] { passcodeTextChanged(i + 1); });
    }
    if (auto* cancel = root->findChild<QPushButton*>(QStringLiteral("cancelAuthorisationButton")))
        connect(cancel, &QPushButton::clicked, this, &TWDeviceSync::cancelTransferAction);
    if (auto* cancel = root->findChild<QPushButton*>(QStringLiteral("cancelTransferButton")))
        connect(cancel, &QPushButton::clicked, this, &TWDeviceSync::cancelTransferAction);
    if (auto* close = root->findChild<QPushButton*>(QStringLiteral("closeDownButton")))
        connect(close, &QPushButton::clicked, this, &TWDeviceSync::closeDownAction);
    // The window's own close button and Escape end the transfer shown, as the buttons do.
    if (auto* dialog = qobject_cast<QDialog*>(root))
        connect(dialog, &QDialog::rejected, this, &TWDeviceSync::closeDownAction);
    // The size has to be settled before the window is centred with it.
    root->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        root->move(screen->availableGeometry().center() - root->rect().center());
    return true;
}

void TWDeviceSync::connectOutlets(QWidget* root)
{
    m_authorisationWindow = root;
    m_tabView = Loader::outlet<QStackedWidget>(root, QStringLiteral("tabView"));
    m_informationField = Loader::outlet<QLabel>(root, QStringLiteral("informationField"));
    for (int i = 0; i < 4; ++i)
        m_passcodeFields[i] = Loader::outlet<QLineEdit>(root, QStringLiteral("passcodeField%1").arg(i + 1));
    m_incorrectField = Loader::outlet<QLabel>(root, QStringLiteral("incorrectField"));
    m_progressField = Loader::outlet<QLabel>(root, QStringLiteral("progressField"));
    m_transferProgressIndicator =
        Loader::outlet<QProgressBar>(root, QStringLiteral("transferProgressIndicator"));
    m_endField = Loader::outlet<QLabel>(root, QStringLiteral("endField"));
    m_excludedJournalsField = Loader::outlet<QLabel>(root, QStringLiteral("excludedJournalsField"));
}

void TWDeviceSync::showPane(int pane)
{
    if (m_tabView)
        m_tabView->setCurrentIndex(pane);
}

void TWDeviceSync::showProgress()
{
    if (!loadWindow())
        return;
    if (m_progressField)
        m_progressField->setText(
            fill(QStringLiteral("Downloading data from Penloft M on device \"%@\"..."), {m_deviceName}));
    if (m_transferProgressIndicator) {
        // An empty range makes the bar a busy indicator, as no total is known here.
        m_transferProgressIndicator->setRange(0, 0);
        m_transferProgressIndicator->show();
    }
    showPane(ProgressPane);
    m_authorisationWindow->show();
    m_authorisationWindow->raise();
}

// Errors reuse the progress pane: the text replaces the progress message and the bar is hidden.
// The bar comes back with showProgress or when the next merge begins.
void TWDeviceSync::showError(const QString& text)
{
    PlLog::log(QStringLiteral("TWDeviceSync - %1").arg(text));
    if (!loadWindow())
        return;
    if (m_progressField)
        m_progressField->setText(text);
    if (m_transferProgressIndicator)
        m_transferProgressIndicator->hide();
    showPane(ProgressPane);
    m_authorisationWindow->show();
    m_authorisationWindow->raise();
}

// The caller fills m_endField and m_excludedJournalsField beforehand; this only switches to the
// pane and brings the window forward.
void TWDeviceSync::showDone()
{
    if (!loadWindow())
        return;
    if (m_transferProgressIndicator)
        m_transferProgressIndicator->hide();
    showPane(DonePane);
    m_authorisationWindow->show();
    m_authorisationWindow->raise();
}

void TWDeviceSync::cancelTransferAction()
{
    closeDownAction();
}

void TWDeviceSync::closeDownAction()
{
    // The phone shown is let go; one that waited meanwhile is served next.
    if (m_initialContact)
        m_services.removeAll(m_initialContact->service);
    stopResolving();
    m_initialContact.reset();
    // A download under way ends unused; a pending return offer stays for the phone.
    if (m_download && m_download->isRunning())
        m_download.release()->deleteLater();
    if (m_authorisationWindow)
        m_authorisationWindow->hide();
    // If browsing was stopped it starts afresh and phones arrive through serviceFound; otherwise
    // the next one in the list gets its turn now.
    if (!m_watching)
        watchForRemoteDataInputs();
    else
        serveWaitingPhone();
}

// Starts the next turn only when browsing is on, no transfer or resolution is under way and a
// phone waits. In any other state it does nothing, so it may be called after every event that
// could have freed the queue.
void TWDeviceSync::serveWaitingPhone()
{
    if (m_watching && !isTransferring() && !m_serviceBeingResolved && !m_services.isEmpty())
        resolveFirstService();
}

// ---------------------------------------------------------------------------------------------
// The download

void TWDeviceSync::createConnection()
{
    // The phone can withdraw while the passcode pane is open. serviceRemoved then clears the
    // contact, and a correct passcode typed afterwards ends up here.
    if (!m_initialContact) {
        showError(fill(QStringLiteral("Could not download data from Penloft M on device \"%@\". Error: %@"),
                       {m_deviceName, QStringLiteral("the device withdrew its service")}));
        return;
    }
    // A copy is needed because the contact is cleared two lines further on, while its address and
    // port are used below.
    const PlResolvedService contact = *m_initialContact;
    stopResolving();
    m_initialContact.reset();
    // Served now: it does not wait in the list for another turn.
    m_services.removeAll(contact.service);
    const QHostAddress address = contact.firstIPv4();
    if (address.isNull()) {
        showError(fill(QStringLiteral("Could not download data from Penloft M on device \"%@\". Error: %@"),
                       {m_deviceName, QStringLiteral("the device has no IPv4 address")}));
        return;
    }
    // Kept beyond the download: a return offer is made to this address.
    m_phoneAddress = address;
    m_download = std::make_unique<TWDeviceSyncDownload>();
    // Connected before start, so that a failure reported at once is not missed.
    connect(m_download.get(), &TWDeviceSyncDownload::finished, this, &TWDeviceSync::readAllTheData);
    connect(m_download.get(), &TWDeviceSyncDownload::failed, this, &TWDeviceSync::downloadFailed);
    m_download->start(address, contact.port);
}

void TWDeviceSync::downloadFailed(const QString& reason)
{
    // The download is the sender of this signal, so it is deleted later. Releasing it now also
    // makes isTransferring stop counting it before afterDownload looks for the next phone.
    if (m_download)
        m_download.release()->deleteLater();
    showError(fill(QStringLiteral("Could not download data from Penloft M on device \"%@\". Error: %@"),
                   {m_deviceName, reason}));
    afterDownload();
}

void TWDeviceSync::readAllTheData(const QByteArray& data)
{
    if (m_download)
        m_download.release()->deleteLater();
    QString error;
    const std::optional<QVariant> root = PlPropertyList::parse(data, &error);
    if (!root) {
        showError(fill(QStringLiteral("Error deserialising data. Error: %@"), {error}));
        afterDownload();
        return;
    }
    // Checked before the conversion, because toMap turns a root of another type into an empty map
    // and the fault would pass unnoticed.
    if (const std::optional<QString> problem = TWDeviceSyncMessage::problemWith(*root)) {
        showError(fill(QStringLiteral("Error deserialising data. Error: %@"), {*problem}));
        afterDownload();
        return;
    }
    m_dataDictionaryReceived = root->toMap();
    updateJournalsFromReceivedData();
    afterDownload();
}

void TWDeviceSync::updateJournalsFromReceivedData()
{
    if (!loadWindow())
        return;
    if (m_progressField)
        m_progressField->setText(QStringLiteral("Updating your entries..."));
    if (m_transferProgressIndicator)
        m_transferProgressIndicator->show();
    showPane(ProgressPane);
    m_authorisationWindow->show();
    m_authorisationWindow->raise();

    TWDeviceSyncDelegate* delegate = m_delegate.get();
    if (!delegate) {
        showError(QStringLiteral("Error: the library is not open."));
        return;
    }
    // A local copy, since a reply made inside the delegate calls clears m_dataDictionaryReceived.
    const QVariantMap received = m_dataDictionaryReceived;
    // Replies are accepted only between here and the line that resets the flag, so the delegate
    // has to answer before its call returns. Of several replies the first one counts.
    m_merging = true;
    m_replied = false;
    // The tags are handed over before the entries.
    delegate->deviceSyncDidReceiveDeviceTagData(this, received.value(QStringLiteral("allTags")).toList());
    delegate->deviceSyncDidReceiveData(this, received.value(QStringLiteral("userData")).toList(),
                                       m_deviceName, received.value(QStringLiteral("lastSent")).toDouble());
    m_merging = false;
    if (!m_replied)
        PlLog::log(QStringLiteral("TWDeviceSync - the library did not reply to the transfer."));
}

void TWDeviceSync::afterDownload()
{
    // Browsing goes on, in two-way sync too: a phone found while the return offer waits for its
    // phone waits in the list and is served when the offer ends. Stopping the browser here would
    // make the next one find again the phone just served, still announced while it collects.
    watchForRemoteDataInputs();
    serveWaitingPhone();
}

// ---------------------------------------------------------------------------------------------
// The replies

void TWDeviceSync::delegateFailedUpdatingJournals(const QString& reason)
{
    if (!m_merging || m_replied) {
        PlLog::log(QStringLiteral("TWDeviceSync - a reply outside a transfer was ignored."));
        return;
    }
    // Set before anything can fail below, so a second reply in the same merge is turned away.
    m_replied = true;
    m_dataDictionaryReceived.clear();
    showError(reason);
}

void TWDeviceSync::delegateDidFinishUpdatingJournalsFromDeviceData()
{
    if (!m_merging || m_replied) {
        PlLog::log(QStringLiteral("TWDeviceSync - a reply outside a transfer was ignored."));
        return;
    }
    m_replied = true;
    // The acknowledgement's port only names the service: nothing listens on it.
    auto portHolder = std::make_unique<QTcpSocket>();
    // Port 0 lets the system choose a free port. The bound socket is kept in m_responsePortHolder,
    // so the number stays taken while the service is announced.
    if (!portHolder->bind(QHostAddress(QHostAddress::AnyIPv4), 0) || portHolder->localPort() == 0) {
        showError(
            fill(QStringLiteral("Could not confirm the transfer to Penloft M on device \"%@\". Error: %@"),
                 {m_deviceName, portHolder->errorString()}));
        return;
    }
    // An acknowledgement from an earlier transfer is withdrawn first. With its timer still
    // running, that timeout would take down the new one early.
    m_responseTimer.stop();
    m_responseService.reset();
    m_responsePortHolder = std::move(portHolder);
    const PlTxtRecord txt{{QStringLiteral("remotePasscode"), m_remotePasscodeReceivedCopy.toLatin1()}};
    m_responseService = PlServiceDiscovery::publish({acknowledgementServiceName(), serviceType()},
                                                    m_responsePortHolder->localPort(), txt);
    connect(m_responseService.get(), &PlServicePublication::published, this,
            &TWDeviceSync::acknowledgementPublished);
    connect(m_responseService.get(), &PlServicePublication::notPublished, this,
            [this](const QString& reason) {
                PlLog::log(
                    QStringLiteral("TWDeviceSync - the acknowledgement was not announced: %1").arg(reason));
                responseConnectionTimedOut();
            });

    m_dataDictionaryReceived.clear();
    if (m_endField)
        m_endField->setText(doneText(m_deviceName));
    if (m_excludedJournalsField)
        m_excludedJournalsField->clear();
    showDone();
}

void TWDeviceSync::acknowledgementPublished()
{
    // The timer is reused, so its earlier connections are dropped; otherwise each further transfer
    // would add one more call at timeout. The lifetime counts from the actual announcement, not
    // from the request to publish.
    m_responseTimer.disconnect();
    m_responseTimer.setSingleShot(true);
    m_responseTimer.setInterval(m_acknowledgementLifetime);
    connect(&m_responseTimer, &QTimer::timeout, this, &TWDeviceSync::responseConnectionTimedOut);
    m_responseTimer.start();
    m_remotePasscodeReceivedCopy.clear();
}

void TWDeviceSync::responseConnectionTimedOut()
{
    m_responseTimer.stop();
    // Deleted later because this also runs from the publication's own notPublished signal. Letting
    // go of the port holder afterwards frees the port.
    if (m_responseService)
        m_responseService.release()->deleteLater();
    m_responsePortHolder.reset();
}

void TWDeviceSync::delegateFinishedUpdatingAndReturnedJournalsToSend(const QVariantMap& journals)
{
    if (!m_merging || m_replied) {
        PlLog::log(QStringLiteral("TWDeviceSync - a reply outside a transfer was ignored."));
        return;
    }
    m_replied = true;
    m_excludedJournalTitles = journals.value(QStringLiteral("excludedJournalTitles")).toStringList();
    // The delegate's "formattedJournals" goes out as "userData", the key under which incoming
    // entries are read too.
    const QVariantMap outgoing{
        {QStringLiteral("userData"), journals.value(QStringLiteral("formattedJournals"))},
        {QStringLiteral("allTags"), journals.value(QStringLiteral("allTags"))}};
    QString error;
    const QByteArray data = PlPropertyList::toBinary(outgoing, &error);
    // Empty data is the sign that writing failed; error then holds the reason.
    if (data.isEmpty()) {
        showError(fill(QStringLiteral("Error serialising data. Error: %@"), {error}));
        return;
    }
    m_dataDictionaryReceived.clear();
    if (m_progressField)
        m_progressField->setText(
            fill(QStringLiteral("Sending data to Penloft M on device \"%@\"..."), {m_deviceName}));

    // At most one offer is pending: an earlier one is withdrawn before the new one takes its
    // place.
    withdrawReturn();
    m_return = std::make_unique<TWDeviceSyncReturn>();
    connect(m_return.get(), &TWDeviceSyncReturn::collected, this, &TWDeviceSync::returnCollected);
    connect(m_return.get(), &TWDeviceSyncReturn::abandoned, this, &TWDeviceSync::returnAbandoned);
    // The offer has to be open before it is announced, because the announcement carries the port
    // that m_return listens on.
    if (!m_return->offer(data, m_phoneAddress, m_returnTimeLimit)) {
        m_return.reset();
        showError(fill(QStringLiteral("Error serialising data. Error: %@"),
                       {QStringLiteral("no port could be opened for the return data")}));
        return;
    }
    // Entries saved from now on go next time.
    m_returnBuiltTime = PlTimeStamp::nowReferenceSeconds();
    // afterDownload clears m_deviceName soon after this reply, while the offer may wait much
    // longer, so the name is kept separately for the two outcomes.
    m_returnDeviceName = m_deviceName;
    const PlTxtRecord txt{{QStringLiteral("remotePasscode"), m_remotePasscodeReceivedCopy.toLatin1()},
                          {QStringLiteral("dataToFollow"), QByteArrayLiteral("YES")}};
    m_netService = PlServiceDiscovery::publish({returnServiceName(), serviceType()}, m_return->port(), txt);
    connect(m_netService.get(), &PlServicePublication::published, this,
            [this] { m_remotePasscodeReceivedCopy.clear(); });
    connect(m_netService.get(), &PlServicePublication::notPublished, this,
            [this](const QString& reason) { returnAbandoned(reason); });
}

void TWDeviceSync::withdrawReturn()
{
    // Both objects may be the sender of the signal being handled, so they are released now and
    // deleted later.
    if (m_return)
        m_return.release()->deleteLater();
    if (m_netService)
        m_netService.release()->deleteLater();
}

void TWDeviceSync::returnCollected()
{
    const QString deviceName = m_returnDeviceName;
    const double builtTime = m_returnBuiltTime;
    // Withdrawn before the delegate is told and the queue is served, so the finished offer no
    // longer holds back the next phone.
    withdrawReturn();
    if (m_endField)
        m_endField->setText(doneText(deviceName));
    if (m_excludedJournalsField) {
        // The joining string closes one pair of quotes and opens the next, and the sentence
        // supplies the outer pair: Home and Work become "Home"; "Work". An empty list clears the
        // text of an earlier transfer.
        m_excludedJournalsField->setText(
            m_excludedJournalTitles.isEmpty()
                ? QString()
                : fill(QStringLiteral(
                           "The following journals were not synced because they do not match any "
                           "journals on %@:\"%@\"\n\nTo include these journals in future syncs, you "
                           "need to create journals with identical titles in Penloft M and select "
                           "the Preference \"Merge Matching Journals\" in Penloft."),
                       {deviceName, m_excludedJournalTitles.join(QStringLiteral("\"; \""))}));
    }
    showDone();
    // The acknowledgement is filed under the device that collected, whatever transfer the window
    // shows meanwhile.
    const QString current = m_deviceName;
    m_deviceName = deviceName;
    // The time passed is when the return data was built, not when it was collected, so entries
    // saved in between are not taken as sent.
    if (TWDeviceSyncDelegate* delegate = m_delegate.get())
        delegate->deviceSyncReceivedAcknowledgementOfTransferWithTime(this, builtTime);
    m_deviceName = current;
    serveWaitingPhone();
}

// Reached when the offer ends uncollected and also when it could not be announced. The delegate
// gets no acknowledgement in either case; the user sees the reason and the next waiting phone is
// served.
void TWDeviceSync::returnAbandoned(const QString& reason)
{
    const QString deviceName = m_returnDeviceName;
    withdrawReturn();
    showError(
        fill(QStringLiteral("Penloft M on device \"%@\" did not collect the data sent to it. Error: %@"),
             {deviceName, reason}));
    serveWaitingPhone();
}
