/*
 * Plays both sides of the hand-over: the test process owns a bus name while a child, the same
 * executable run with "--claim", tries to claim it and prints one phrase for the outcome. main
 * picks the role from the arguments, runLaterStart runs the child and returns its phrase, and the
 * tests compare it. The child's claim is answered from this process's event loop, so the loop must
 * turn while the child is awaited. Each test takes its own bus name, so a claim made in one does
 * not decide the next.
 */
#include "PenloftTest.h"
#include "PlApplicationInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstring>

// One running copy per session: a later start hands over to the first on the session bus and
// leaves; without a bus, or when the owner does not answer, the later start knows it. The later
// start is this test program run again with "--claim NAME PATH".
class TestPlApplicationInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aLaterStartHandsOverToTheFirst();
    void anOwnerThatDoesNotAnswerIsReported();
    void withoutASessionBusEveryStartIsTheFirst();

private:
    QString runLaterStart(const QString& busName, const QProcessEnvironment& environment = {});
    // The process id keeps parallel runs on one bus apart. The "p" before it is needed because an
    // element of a D-Bus name must not begin with a digit, as in
    // "org.penloft.PlatformTest.silent.p4711".
    QString uniqueName(const char* what) const
    {
        return QStringLiteral("org.penloft.PlatformTest.%1.p%2")
            .arg(QLatin1String(what))
            .arg(QCoreApplication::applicationPid());
    }
};

namespace {
const QString kPath = QStringLiteral("/org/penloft/PlatformTest");
}

void TestPlApplicationInstance::initTestCase()
{
    // A skip here skips the whole class, the test without a bus included.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus: run the tests through scripts/test-env.sh");
}

QString TestPlApplicationInstance::runLaterStart(const QString& busName,
                                                 const QProcessEnvironment& environment)
{
    QProcess later;
    // An empty environment leaves the child with the one it inherits from this process.
    if (!environment.isEmpty())
        later.setProcessEnvironment(environment);
    later.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--claim"), busName, kPath});
    // The event loop turns meanwhile: the first start answers from it.
    QEventLoop loop;
    connect(&later, &QProcess::finished, &loop, &QEventLoop::quit);
    // Bounds the wait for a child that hangs, well above the 3000 the child passes to its claim.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // A child that is already over sends no further finished signal, and the loop would then run
    // for the full 20 seconds.
    if (later.state() != QProcess::NotRunning)
        loop.exec();
    // Returning here destroys the QProcess, which kills the child that is still running.
    if (later.state() != QProcess::NotRunning)
        return QStringLiteral("did not end");
    return QString::fromUtf8(later.readAllStandardOutput()).trimmed();
}

void TestPlApplicationInstance::aLaterStartHandsOverToTheFirst()
{
    int activations = 0;
    PlApplicationInstance::setActivationHandler([&] { ++activations; });
    const QString name = uniqueName("handover");
    // The claim must come before the first child runs, or that child would find the name free and
    // become the first itself.
    QCOMPARE(PlApplicationInstance::claimOrHandOver(name, kPath), PlApplicationInstance::Claim::First);

    QCOMPARE(runLaterStart(name), QStringLiteral("handed over"));
    QTRY_COMPARE(activations, 1);
    QCOMPARE(runLaterStart(name), QStringLiteral("handed over"));
    QTRY_COMPARE(activations, 2);
    // The handler refers to the local counter, so it is taken out before the counter goes out of
    // scope.
    PlApplicationInstance::setActivationHandler(nullptr);
}

void TestPlApplicationInstance::anOwnerThatDoesNotAnswerIsReported()
{
    // The name is held by a connection that offers nothing at the path.
    QDBusConnection holder =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("holder"));
    const QString name = uniqueName("silent");
    QVERIFY(holder.registerService(name));
    QCOMPARE(runLaterStart(name), QStringLiteral("not answered"));
    holder.unregisterService(name);
    QDBusConnection::disconnectFromBus(QStringLiteral("holder"));
}

void TestPlApplicationInstance::withoutASessionBusEveryStartIsTheFirst()
{
    // setProcessEnvironment replaces the child's environment instead of adding to it, hence the
    // full copy to start from.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") +
                                                                       PenloftTest::scratchHome().path() +
                                                                       QStringLiteral("/no-bus"));
    // Without a display, libdbus has no X11 route to a session bus either.
    environment.remove(QStringLiteral("DISPLAY"));
    QCOMPARE(runLaterStart(uniqueName("nobus"), environment), QStringLiteral("first"));
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--claim") == 0) {
        QCoreApplication app(argc, argv);
        const auto claim = PlApplicationInstance::claimOrHandOver(QString::fromUtf8(argv[2]),
                                                                  QString::fromUtf8(argv[3]), 3000);
        // Indexed by the enumerator's value, so the words must keep the order of Claim: value 1
        // prints "handed over".
        const char* words[] = {"first", "handed over", "not answered"};
        std::printf("%s\n", words[int(claim)]);
        return 0;
    }
    PenloftTest::isolateHome();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Penloft"));
    PenloftTest::FailingDefaultResponder failUnscriptedRuns;
    TestPlApplicationInstance tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_plapplicationinstance.moc"
