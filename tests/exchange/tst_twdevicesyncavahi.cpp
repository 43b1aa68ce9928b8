// The phone sync over the real mDNS responder that scripts/test-env.sh starts: a peer process
// plays the phone (tests/support/phone_peer.cpp), the real main window's library takes its data
// in and answers it. Skipped where no responder runs.

#include "PenloftTest.h"

#include "../shell/EditorTestSupport.h"
#include "PlServiceDiscovery.h"
#include "TWAppDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWTagManager.h"

#include <QProcess>

using EditorTest::Fixture;

class TestTWDeviceSyncAvahi : public QObject
{
    Q_OBJECT

private slots:
    void aPeerIsServedAndAnswered_data();
    void aPeerIsServedAndAnswered();
};

void TestTWDeviceSyncAvahi::aPeerIsServedAndAnswered_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("twoWay");
    QTest::newRow("XML, one-way") << QStringLiteral("xml") << false;
    QTest::newRow("binary, two-way") << QStringLiteral("binary") << true;
}

void TestTWDeviceSyncAvahi::aPeerIsServedAndAnswered()
{
    if (qEnvironmentVariableIsEmpty("PENLOFT_TEST_MDNS"))
        QSKIP("no private mDNS responder (run under scripts/test-env.sh as root)");
    QFETCH(QString, format);
    QFETCH(bool, twoWay);
    Fixture f;
    PlAlertResponder alerts;
    PlServiceDiscovery::setBackend(nullptr);
    const QString device = QStringLiteral("Peer %1").arg(QTest::currentDataTag());
    PlKeychain::add(device, QStringLiteral("Penloft M Passcodes"), QStringLiteral("4321"));
    PlUserDefaults::standard().setString(f.root(), TWDefaultsKeys::saveDirectory);
    PlUserDefaults::standard().setBool(twoWay, TWAppDefaultsKeys::devicesTwoWaySync);
    TWTagManager::sharedManager()->reloadTags();
    TWDeviceSync* sync = TWDeviceSync::sharedDeviceManager();
    sync->setDelegate(f.library());
    sync->watchForRemoteDataInputs();

    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/phone_peer"),
               {device, QStringLiteral("4321"), format,
                twoWay ? QStringLiteral("two-way") : QStringLiteral("one-way"), QStringLiteral("40")});
    QVERIFY(peer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QProcess::NotRunning, 45000);
    const QString output = QString::fromUtf8(peer.readAllStandardOutput());
    QVERIFY2(peer.exitCode() == 0, qPrintable(output));
    QVERIFY(output.contains(QStringLiteral("served")));
    if (twoWay) {
        QVERIFY(output.contains(QStringLiteral("dataToFollow YES")));
        QVERIFY(output.contains(QStringLiteral("intruder got 0 bytes")));
    }
    QVERIFY(QFileInfo::exists(f.root() + QStringLiteral("/__pfm_Peer Journal/") +
                              PFEntry::localPathWithFileExtensionFromDate(QDate(2026, 1, 5))));
    sync->stopWatchingForRemoteDataInputs();
    sync->closeDownAction();
    sync->stopWatchingForRemoteDataInputs();
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

PENLOFT_TEST_MAIN(TestTWDeviceSyncAvahi)
#include "tst_twdevicesyncavahi.moc"
