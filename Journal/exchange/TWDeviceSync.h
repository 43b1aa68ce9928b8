#pragma once

#include "PlDelegatePointer.h"
#include "PlServiceDiscovery.h"
#include "TWDeviceSyncDelegate.h"

#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class QTcpSocket;
class QWidget;
class TWDeviceSyncDownload;
class TWDeviceSyncReturn;

// The one phone-sync manager: the computer's side of the exchange with the phone application.
// The phone starts every transfer by announcing a "_penlo._tcp" service. This object browses for
// it, resolves the first one found, checks its passcode against the keychain (asking the user in
// the "DeviceSync" window when the device or its passcode is new, or the phone asks for it),
// downloads the one property list the phone serves, checks it and hands its tags and journals to
// its delegate, the library hub. The hub answers inside that call with one of the two replies:
// an acknowledgement service (one-way), or the computer's journals offered on a listening port to
// the phone that sent the data (two-way). docs/phone-sync.md describes the protocol's choices.
class TWDeviceSync : public QObject
{
    Q_OBJECT

public:
    static TWDeviceSync* sharedDeviceManager();

    // The service type of the phone and of our replies, and our two reply services.
    static QString serviceType() { return QStringLiteral("_penlo._tcp."); }
    static QString acknowledgementServiceName() { return QStringLiteral("penloft_confirms_receipt"); }
    static QString returnServiceName() { return QStringLiteral("penloft_returns_data"); }

    TWDeviceSyncDelegate* delegate() const { return m_delegate.get(); }
    // Not owned.
    void setDelegate(TWDeviceSyncDelegate* delegate) { m_delegate = delegate; }

    bool watchingForDeviceInputs() const { return m_watching; }
    bool sendingAll() const { return m_sendingAll; }
    // The device of the current transfer.
    QString deviceName() const { return m_deviceName; }
    QVariantMap dataDictionaryReceived() const { return m_dataDictionaryReceived; }
    QStringList excludedJournalTitles() const { return m_excludedJournalTitles; }

    // Starts (or keeps) browsing and resets the state of a transfer.
    void watchForRemoteDataInputs();
    // Stops browsing and resets, and withdraws the acknowledgement; a return offer that is
    // pending stays.
    void stopWatchingForRemoteDataInputs();

    // The replies of the delegate, made inside deviceSyncDidReceiveData. One-way: the phone is
    // told that its data arrived.
    void delegateDidFinishUpdatingJournalsFromDeviceData();
    // Two-way: {"formattedJournals", "excludedJournalTitles", "allTags"}, offered to the phone.
    void delegateFinishedUpdatingAndReturnedJournalsToSend(const QVariantMap& journals);
    // Neither: the data could not be taken in. The reason is shown and the phone gets no reply,
    // so it keeps its data.
    void delegateFailedUpdatingJournals(const QString& reason);

    // The window's two actions; both end the transfer shown and go back to browsing.
    void cancelTransferAction();
    void closeDownAction();

    // The window ("DeviceSync"), loaded on first need and then kept; nothing before.
    QWidget* authorisationWindow() const { return m_authorisationWindow; }
    QStackedWidget* tabView() const { return m_tabView; }
    QLabel* informationField() const { return m_informationField; }
    QLineEdit* passcodeField(int number) const; // 1 to 4
    QLabel* incorrectField() const { return m_incorrectField; }
    QLabel* progressField() const { return m_progressField; }
    QLabel* endField() const { return m_endField; }
    QLabel* excludedJournalsField() const { return m_excludedJournalsField; }

    // How long the acknowledgement stays announced (60 seconds); tests shorten it.
    void setAcknowledgementLifetime(std::chrono::milliseconds lifetime)
    {
        m_acknowledgementLifetime = lifetime;
    }
    // How long a return offer waits for the phone (5 minutes); tests shorten it.
    void setReturnTimeLimit(std::chrono::milliseconds limit) { m_returnTimeLimit = limit; }
    bool isAcknowledging() const { return m_responseService != nullptr; }
    bool isOfferingReturn() const { return m_netService != nullptr; }

private:
    TWDeviceSync() = default;

    void serviceFound(const PlServiceName& service);
    void serviceRemoved(const PlServiceName& service);
    void resolveFirstService();
    void stopResolving();
    void serviceResolved(const PlResolvedService& service);
    bool isOwnReplyService(const PlServiceName& service) const;
    bool isTransferring() const;
    // A phone found during a transfer is resolved once the transfer is over.
    void serveWaitingPhone();
    // The phone being resolved or served leaves the list, and the next one is served.
    void letGoOfPhone();

    void passcodeTextChanged(int field);
    void enterPasscode();
    void storeRemotePasscodeOnKeychain();
    std::optional<QString> getRemotePasscodeFromKeychain();
    void requestAuthorisation(const QString& sentence);
    void showProgress();
    void showError(const QString& text);
    void createConnection();
    void readAllTheData(const QByteArray& data);
    void downloadFailed(const QString& reason);
    void updateJournalsFromReceivedData();
    void afterDownload();
    bool loadWindow();
    void connectOutlets(QWidget* root);
    void showPane(int pane);
    void showDone();

    void acknowledgementPublished();
    void responseConnectionTimedOut();
    void returnCollected();
    void returnAbandoned(const QString& reason);
    void withdrawReturn();
    void resetTransfer(bool keepDeviceName);

    PlDelegatePointer<TWDeviceSyncDelegate> m_delegate;

    std::unique_ptr<PlServiceBrowser> m_browser;
    QList<PlServiceName> m_services;
    std::unique_ptr<PlServiceResolver> m_resolver;
    std::optional<PlServiceName> m_serviceBeingResolved;
    std::optional<PlResolvedService> m_initialContact;
    std::unique_ptr<TWDeviceSyncDownload> m_download;
    QHostAddress m_phoneAddress; // where the data of the transfer came from

    QVariantMap m_dataDictionaryReceived;
    std::optional<QString> m_storedRemotePasscode;
    std::optional<QString> m_remotePasscodeReceived;
    QString m_remotePasscodeReceivedCopy;
    QString m_deviceName;
    QString m_remotePasscodeEntered;
    bool m_requiresAuth = false;
    bool m_watching = false;
    bool m_sendingAll = false;
    bool m_merging = false;
    bool m_replied = false;
    int m_resolveAttempts = 0; // of the phone below
    std::optional<PlServiceName> m_attemptedService;

    std::unique_ptr<PlServicePublication> m_responseService;
    std::unique_ptr<QTcpSocket> m_responsePortHolder; // only reserves the acknowledgement's port
    QTimer m_responseTimer;
    std::chrono::milliseconds m_acknowledgementLifetime{60000};

    std::unique_ptr<TWDeviceSyncReturn> m_return;
    std::unique_ptr<PlServicePublication> m_netService;
    QString m_returnDeviceName;
    double m_returnBuiltTime = 0;
    QStringList m_excludedJournalTitles;
    std::chrono::milliseconds m_returnTimeLimit{std::chrono::minutes(5)};

    QPointer<QWidget> m_authorisationWindow;
    QPointer<QStackedWidget> m_tabView;
    QPointer<QLabel> m_informationField;
    QPointer<QLineEdit> m_passcodeFields[4];
    QPointer<QLabel> m_incorrectField;
    QPointer<QLabel> m_progressField;
    QPointer<QProgressBar> m_transferProgressIndicator;
    QPointer<QLabel> m_endField;
    QPointer<QLabel> m_excludedJournalsField;
};
