#include "PenloftTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The real program started twice on the test session bus: the second start hands over to the
// first and ends with 0 before any launch step; the first shows its hidden main window, or the
// password window while locked out.
class TestTWJournalInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aSecondStartBringsTheFirstForward_data();
    void aSecondStartBringsTheFirstForward();
};

void TestTWJournalInstance::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("No session bus: run the tests through scripts/test-env.sh");
}

void TestTWJournalInstance::aSecondStartBringsTheFirstForward_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("broughtUp");
    QTest::newRow("main window closed") << "--closed"
                                        << "main window shown";
    QTest::newRow("locked out") << "--locked"
                                << "password window: Penloft Lockout Activated";
}

void TestTWJournalInstance::aSecondStartBringsTheFirstForward()
{
    QFETCH(QString, mode);
    QFETCH(QString, broughtUp);
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString first = programs.filePath(QStringLiteral("handover_penloft"));
    const QString penloft = programs.filePath(QStringLiteral("../Journal/penloft"));
    QVERIFY2(QFileInfo(first).isExecutable(), qPrintable(first));
    QVERIFY2(QFileInfo(penloft).isExecutable(), qPrintable(penloft));

    // A home whose first run has been done: the first start finds its journals folder, and this
    // version ran before, so no "What's New" window stands in for the main window.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/penloft-instance-XXXXXX"));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Penloft/My First Journal"))));
    QFile(home.filePath(QStringLiteral("Penloft/.__penloft_folder_identifier"))).open(QIODevice::WriteOnly);
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config/Penloft"))));
    QFile settings(home.filePath(QStringLiteral(".config/Penloft/defaults.plist")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                   "\t<key>Save Directory</key>\n\t<string>~/Penloft</string>\n"
                   "\t<key>Hide Tips at Startup</key>\n\t<true/>\n"
                   "\t<key>Suppress Automatic Update Checking</key>\n\t<true/>\n"
                   "\t<key>TWPenloftVersionNumber</key>\n\t<integer>250</integer>\n"
                   "</dict>\n</plist>\n");
    settings.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess running;
    running.setProcessEnvironment(environment);
    running.start(first, {mode});
    QVERIFY(running.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += running.readAllStandardOutput()).contains("ready\n"), 20000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(penloft, {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // It ended before any launch step (the launch's first step logs the system it runs on).
    QVERIFY2(!second.readAllStandardError().contains("Running on"), "the second start launched");

    QVERIFY(running.waitForFinished(20000));
    said += running.readAllStandardOutput();
    QCOMPARE(running.exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(said), QStringLiteral("ready\n%1\n").arg(broughtUp));
    QVERIFY2(!running.readAllStandardError().contains("unscripted"), "an alert or window ran unscripted");
}

PENLOFT_TEST_MAIN(TestTWJournalInstance)
#include "tst_twjournalinstance.moc"
