// Phones that wait their turn, on the in-memory network, into the real main window's library:
// whatever becomes of the phone served first (it withdraws, announces nothing usable, or waits
// for its return), the phone that waited behind it is served next, without anyone closing the
// window, and the computer leaves nothing of a transfer announced once incoming transfers are off.

#include "PenloftTest.h"

#include "../shell/EditorTestSupport.h"
#include "PlPropertyList.h"
#include "PlServiceDiscoveryMemory.h"
#include "TWAppDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWTagManager.h"

#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>

using EditorTest::Fixture;

namespace {

const QString kType = QStringLiteral("_penlo._tcp");
const QString kAccount = QStringLiteral("Penloft M Passcodes");
// The entry in message() and the path in journalPackage() both use this day; if they differed, the
// tests would look for a package in the wrong place.
const QDate kDay(2025, 10, 10);

// One journal of one entry, titled after the phone.
QByteArray message(const QString& title)
{
    // All ids derive from the title, so "Early" gives Early-S, Early-E and Early-J, and two phones
    // with different titles never send the same journal, entry or session id.
    const QVariantMap session{{"sessionID", QString(title + QStringLiteral("-S"))},
                              {"title", "t"},
                              {"text", title},
                              {"timeUpdated", 8e8}};
    const QVariantMap entry{{"date", QDateTime(kDay, QTime(12, 0))},
                            {"entryID", QString(title + QStringLiteral("-E"))},
                            {"entryTags", QVariantList{}},
                            {"sessions", QVariantList{session}},
                            {"images", QVariantList{}},
                            {"timeUpdated", qint64(800000000)}};
    const QVariantMap journal{{"journalID", QString(title + QStringLiteral("-J"))},
                              {"title", title},
                              {"timeUpdated", 7e8},
                              {"entries", QVariantList{entry}}};
    return PlPropertyList::toXml(
        QVariantMap{{"allTags", QVariantList{}}, {"userData", QVariantList{journal}}, {"lastSent", 0}});
}

// A phone: serves its one property list to every connection and closes, as the phone does.
class Phone : public QObject
{
public:
    Phone(PlServiceDiscoveryMemory& network, const QString& name, const QByteArray& payload,
          const PlTxtRecord& txt,
          const QList<QHostAddress>& addresses = {QHostAddress(QHostAddress::LocalHost)})
        : m_network(network), m_service{name, kType}
    {
        // No port is given, so the system picks a free one. Listening therefore has to come before
        // announce(), which publishes serverPort().
        m_server.listen(QHostAddress::LocalHost);
        // The payload is captured by value because the handler runs long after the constructor's
        // reference argument may have gone.
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this, payload] {
            // Takes connections until none is pending, when nextPendingConnection() returns null.
            // The sockets belong to the server and go with it.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->write(payload);
                // disconnectFromHost() closes after the written bytes have gone out, so the whole
                // payload is sent; abort() would drop what is still buffered.
                socket->disconnectFromHost();
            }
        });
        network.announce(m_service, m_server.serverPort(), txt, addresses);
    }
    void withdraw() { m_network.withdrawAnnounced(m_service); }
    int resolutions() const { return m_network.resolutionsStarted(m_service); }
    // Counts accepted connections. The tests read it to tell whether this phone was served, and
    // whether it was served more than once.
    int connections = 0;

private:
    // The network must outlive the phone. It does here, because phones are locals of a test
    // function and the backend is replaced in cleanup(), after that function has returned.
    PlServiceDiscoveryMemory& m_network;
    PlServiceName m_service;
    QTcpServer m_server;
};

PlTxtRecord txt(const QString& device, const QByteArray& passcode)
{
    // A null passcode leaves the key out of the record altogether, while an empty but non-null one
    // would still be inserted. The "no passcode" row depends on the first case.
    PlTxtRecord record{{QStringLiteral("deviceName"), device.toUtf8()}};
    if (!passcode.isNull())
        record.insert(QStringLiteral("remotePasscode"), passcode);
    return record;
}

// Collects a return offer the way the phone does: reads to the end and closes.
QByteArray collect(PlServiceDiscoveryMemory& network)
{
    const PlResolvedService offer = network.announced({TWDeviceSync::returnServiceName(), kType});
    QTcpSocket socket;
    QByteArray data;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { data += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, offer.port);
    // The socket leaves the unconnected state when connecting starts and returns to it when the
    // computer closes or the connection fails. A wait that runs out gives an empty result, which
    // the callers treat as nothing collected.
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000))
        return {};
    return data + socket.readAll();
}

} // namespace

// The tests share one sync object, so its delegate, its watching and the discovery backend are set
// up and taken down around each test. Success is judged from outside: by connections to the
// phones, by services announced on the memory network and by packages on disk.
class TestTWDeviceSyncWaiting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aPhoneBehindOneThatCannotBeServedIsServed_data();
    void aPhoneBehindOneThatCannotBeServedIsServed();
    void aPhoneFoundDuringAReturnIsServedWhenItIsCollected();
    void turningIncomingOffWithdrawsTheAcknowledgement();

private:
    TWDeviceSync* sync() const { return TWDeviceSync::sharedDeviceManager(); }
    void open(Fixture& f, bool twoWay);
    // Where an imported entry lands: the title "Late" gives the library root, then /__pfm_Late/,
    // then the entry's own path for kDay. The tests take its existence as proof that the import
    // reached the disk.
    QString journalPackage(const Fixture& f, const QString& title) const
    {
        return f.root() + QStringLiteral("/__pfm_") + title + QLatin1Char('/') +
               PFEntry::localPathWithFileExtensionFromDate(kDay);
    }
    // Not owned: init() hands the object over to PlServiceDiscovery, and cleanup() replaces it
    // there, so the pointer is good only while a test runs.
    PlServiceDiscoveryMemory* m_network = nullptr;
    // Every test's phones are new devices, so that nothing stored by one decides another.
    QString m_device;
    // Never reset between tests. Qt Test calls init() for each data row too, so rows of one test
    // also get different device names.
    int m_run = 0;
};

void TestTWDeviceSyncWaiting::init()
{
    auto network = std::make_unique<PlServiceDiscoveryMemory>();
    // The raw pointer must be taken before the move, which leaves the local unique_ptr empty.
    m_network = network.get();
    PlServiceDiscovery::setBackend(std::move(network));
    sync()->setReturnTimeLimit(std::chrono::seconds(10));
    m_device = QStringLiteral("Waiting phone %1").arg(++m_run);
}

// The directory, the two-way preference, the tags and the delegate are set before watching starts,
// so they are in place for the first phone found. The tests store known passcodes before this call
// and announce their phones after it.
void TestTWDeviceSyncWaiting::open(Fixture& f, bool twoWay)
{
    PlUserDefaults::standard().setString(f.root(), TWDefaultsKeys::saveDirectory);
    PlUserDefaults::standard().setBool(twoWay, TWAppDefaultsKeys::devicesTwoWaySync);
    TWTagManager::sharedManager()->reloadTags();
    sync()->setDelegate(f.library());
    sync()->watchForRemoteDataInputs();
}

// Stops the shared sync object before the discovery backend is taken away, so that the watch ends
// while its network still exists.
void TestTWDeviceSyncWaiting::cleanup()
{
    sync()->closeDownAction();
    sync()->stopWatchingForRemoteDataInputs();
    sync()->setDelegate(nullptr);
    PlServiceDiscovery::setBackend(nullptr);
}

void TestTWDeviceSyncWaiting::aPhoneBehindOneThatCannotBeServedIsServed_data()
{
    QTest::addColumn<QString>("first");
    QTest::newRow("asks for its passcode, then withdraws") << QStringLiteral("withdraws");
    QTest::newRow("no TXT record") << QStringLiteral("no TXT record");
    QTest::newRow("no passcode") << QStringLiteral("no passcode");
    QTest::newRow("no address") << QStringLiteral("no address");
}

// The first phone is announced alone and cannot be served, then a second one with a known passcode
// joins behind it. The second must be imported with no step by the user beyond the one queued
// alert answer.
void TestTWDeviceSyncWaiting::aPhoneBehindOneThatCannotBeServedIsServed()
{
    QFETCH(QString, first);
    Fixture f;
    PlAlertResponder alerts;
    const QString known = m_device + QStringLiteral(" (known)");
    // The keychain entry is kept under the device name and matches the passcode 2222 that the
    // second phone announces, so that phone needs no authorisation window.
    PlKeychain::add(known, kAccount, QStringLiteral("2222"));
    open(f, false);
    PlTxtRecord record = txt(m_device + QStringLiteral(" (new)"), "1111");
    QList<QHostAddress> addresses{QHostAddress(QHostAddress::LocalHost)};
    if (first == QLatin1String("no TXT record"))
        record.clear();
    if (first == QLatin1String("no passcode")) {
        // This row alone leads to an alert, so an answer is queued for it, and the count at the
        // end expects 1 here and 0 in the other rows.
        record = txt(m_device, QByteArray());
        alerts.queueButton(QStringLiteral("OK"));
    }
    if (first == QLatin1String("no address"))
        addresses.clear();
    Phone blocking(*m_network, QStringLiteral("First"), message(QStringLiteral("First")), record, addresses);
    // The second phone may appear only once the first has been taken up, shown by the
    // authorisation window or by one resolution started. Otherwise the second could be served
    // first and the row would prove nothing about waiting.
    if (first == QLatin1String("withdraws"))
        QTRY_VERIFY(sync()->authorisationWindow() && sync()->authorisationWindow()->isVisible());
    else
        QTRY_COMPARE(blocking.resolutions(), 1);

    Phone waiting(*m_network, QStringLiteral("Second"), message(QStringLiteral("Second")),
                  txt(known, "2222"));
    if (first == QLatin1String("withdraws"))
        blocking.withdraw();
    QTRY_COMPARE(waiting.connections, 1);
    QTRY_VERIFY(QFileInfo::exists(journalPackage(f, QStringLiteral("Second"))));
    // Checked after the second phone's package exists, so a wrong connection to the first phone,
    // made before it was passed over, would already have been counted.
    QCOMPARE(blocking.connections, 0);
    QVERIFY(!QFileInfo::exists(journalPackage(f, QStringLiteral("First"))));
    QCOMPARE(alerts.count(), first == QLatin1String("no passcode") ? 1 : 0);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncWaiting::aPhoneFoundDuringAReturnIsServedWhenItIsCollected()
{
    Fixture f;
    PlAlertResponder alerts;
    const QString second = m_device + QStringLiteral(" too");
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    PlKeychain::add(second, kAccount, QStringLiteral("5678"));
    open(f, true);
    Phone phone(*m_network, QStringLiteral("First phone"), message(QStringLiteral("Early")),
                txt(m_device, "1234"));
    const PlServiceName offer{TWDeviceSync::returnServiceName(), kType};
    // The announced offer marks the time in which the computer waits for the first phone to
    // collect; the second phone has to be found during it.
    QTRY_VERIFY(m_network->isAnnounced(offer));
    Phone other(*m_network, QStringLiteral("Second phone"), message(QStringLiteral("Late")),
                txt(second, "5678"));

    // The first phone collects its return, still announced as a phone is while it collects;
    // nobody touches the window.
    QVERIFY(!collect(*m_network).isEmpty());
    QTRY_COMPARE(other.connections, 1);
    QTRY_VERIFY(QFileInfo::exists(journalPackage(f, QStringLiteral("Late"))));
    // The passcode in the TXT record tells whose return is on offer: 5678 belongs to the second
    // phone. Waiting for it keeps the next collect() from looking up a leftover offer for 1234.
    QTRY_COMPARE(m_network->announced(offer).txt.value(QStringLiteral("remotePasscode")), QByteArray("5678"));
    QVERIFY(!collect(*m_network).isEmpty());
    QVERIFY(sync()->watchingForDeviceInputs());
    // Each phone was served once.
    QCOMPARE(phone.connections, 1);
    QCOMPARE(other.connections, 1);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncWaiting::turningIncomingOffWithdrawsTheAcknowledgement()
{
    Fixture f;
    PlAlertResponder alerts;
    PlKeychain::add(m_device, kAccount, QStringLiteral("4321"));
    // With two-way sync off, the test waits for an acknowledgement to be announced, not for a
    // return offer.
    open(f, false);
    Phone phone(*m_network, QStringLiteral("Phone"), message(QStringLiteral("Acknowledged")),
                txt(m_device, "4321"));
    const PlServiceName acknowledgement{TWDeviceSync::acknowledgementServiceName(), kType};
    QTRY_VERIFY(m_network->isAnnounced(acknowledgement));
    sync()->stopWatchingForRemoteDataInputs();
    // Retried, so the withdrawal may take a turn of the event loop. The import itself must stay,
    // as the package check below shows.
    QTRY_VERIFY(!m_network->isAnnounced(acknowledgement));
    QVERIFY(!sync()->isAcknowledging());
    QVERIFY(QFileInfo::exists(journalPackage(f, QStringLiteral("Acknowledged"))));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

PENLOFT_TEST_MAIN(TestTWDeviceSyncWaiting)
#include "tst_twdevicesyncwaiting.moc"
