// The phone sync over the real mDNS responder that scripts/test-env.sh starts: peer processes
// play the phones (tests/support/phone_peer.cpp), the real main window's library takes their data
// in and answers them. Every test is one more transfer in the same run of the program, as a user
// syncs again and again. Skipped where no responder runs.

#include "PenloftTest.h"

#include "../shell/EditorTestSupport.h"
#include "PlServiceDiscovery.h"
#include "TWAppDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWTagManager.h"

#include <QProcess>

using EditorTest::Fixture;

namespace {

// A phone's process: announces the device's data and reports what it saw on standard output.
std::unique_ptr<QProcess> startPhone(const QString& device, const QString& passcode, const QString& format,
                                     bool twoWay)
{
    PlKeychain::add(device, QStringLiteral("Penloft M Passcodes"), passcode);
    auto peer = std::make_unique<QProcess>();
    peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer->start(QCoreApplication::applicationDirPath() + QStringLiteral("/phone_peer"),
                {device, passcode, format, twoWay ? QStringLiteral("two-way") : QStringLiteral("one-way"),
                 QStringLiteral("40")});
    return peer;
}

QString journalPackage(const Fixture& f, const QString& device)
{
    return f.root() + QStringLiteral("/__pfm_%1 Journal/").arg(device) +
           PFEntry::localPathWithFileExtensionFromDate(QDate(2026, 1, 5));
}

} // namespace

class TestTWDeviceSyncAvahi : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void aPeerIsServedAndAnswered_data();
    void aPeerIsServedAndAnswered();
    void twoPhonesAnnouncedTogetherAreBothServed();

private:
    // The library as the program opens it, browsing for phones.
    void open(Fixture& f, bool twoWay);
};

void TestTWDeviceSyncAvahi::open(Fixture& f, bool twoWay)
{
    PlServiceDiscovery::setBackend(nullptr);
    PlUserDefaults::standard().setString(f.root(), TWDefaultsKeys::saveDirectory);
    PlUserDefaults::standard().setBool(twoWay, TWAppDefaultsKeys::devicesTwoWaySync);
    TWTagManager::sharedManager()->reloadTags();
    TWDeviceSync* sync = TWDeviceSync::sharedDeviceManager();
    sync->setDelegate(f.library());
    sync->watchForRemoteDataInputs();
}

void TestTWDeviceSyncAvahi::cleanup()
{
    // The user closes the window, then turns incoming transfers off.
    TWDeviceSync* sync = TWDeviceSync::sharedDeviceManager();
    sync->closeDownAction();
    sync->stopWatchingForRemoteDataInputs();
    sync->setDelegate(nullptr);
}

void TestTWDeviceSyncAvahi::aPeerIsServedAndAnswered_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("twoWay");
    QTest::addColumn<QString>("passcode");
    QTest::newRow("XML, one-way") << QStringLiteral("xml") << false << QStringLiteral("4321");
    QTest::newRow("binary, two-way") << QStringLiteral("binary") << true << QStringLiteral("8765");
    QTest::newRow("XML, one-way again") << QStringLiteral("xml") << false << QStringLiteral("1357");
}

void TestTWDeviceSyncAvahi::aPeerIsServedAndAnswered()
{
    if (qEnvironmentVariableIsEmpty("PENLOFT_TEST_MDNS"))
        QSKIP("no private mDNS responder (run under scripts/test-env.sh as root)");
    QFETCH(QString, format);
    QFETCH(bool, twoWay);
    QFETCH(QString, passcode);
    Fixture f;
    PlAlertResponder alerts;
    open(f, twoWay);
    const QString device = QStringLiteral("Peer %1").arg(QTest::currentDataTag());
    const std::unique_ptr<QProcess> peer = startPhone(device, passcode, format, twoWay);
    QVERIFY(peer->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(peer->state() == QProcess::NotRunning, 45000);
    const QString output = QString::fromUtf8(peer->readAllStandardOutput());
    QVERIFY2(peer->exitCode() == 0, qPrintable(output));
    QVERIFY(output.contains(QStringLiteral("served")));
    if (twoWay) {
        QVERIFY(output.contains(QStringLiteral("dataToFollow YES")));
        QVERIFY(output.contains(QStringLiteral("intruder got 0 bytes")));
    }
    QVERIFY(QFileInfo::exists(journalPackage(f, device)));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

// Two phones announce at once with two-way sync on: the first is served and collects its
// return, then the second, without anyone closing the window in between.
void TestTWDeviceSyncAvahi::twoPhonesAnnouncedTogetherAreBothServed()
{
    if (qEnvironmentVariableIsEmpty("PENLOFT_TEST_MDNS"))
        QSKIP("no private mDNS responder (run under scripts/test-env.sh as root)");
    Fixture f;
    PlAlertResponder alerts;
    open(f, true);
    const QStringList devices{QStringLiteral("First phone"), QStringLiteral("Second phone")};
    const std::unique_ptr<QProcess> first =
        startPhone(devices[0], QStringLiteral("2468"), QStringLiteral("binary"), true);
    const std::unique_ptr<QProcess> second =
        startPhone(devices[1], QStringLiteral("9753"), QStringLiteral("xml"), true);
    QVERIFY(first->waitForStarted());
    QVERIFY(second->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        first->state() == QProcess::NotRunning && second->state() == QProcess::NotRunning, 45000);
    for (QProcess* peer : {first.get(), second.get()}) {
        const QString output = QString::fromUtf8(peer->readAllStandardOutput());
        QVERIFY2(peer->exitCode() == 0, qPrintable(output));
        QVERIFY(output.contains(QStringLiteral("served")));
        QVERIFY(output.contains(QStringLiteral("collected")));
    }
    for (const QString& device : devices)
        QVERIFY2(QFileInfo::exists(journalPackage(f, device)), qPrintable(device));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

PENLOFT_TEST_MAIN(TestTWDeviceSyncAvahi)
#include "tst_twdevicesyncavahi.moc"
