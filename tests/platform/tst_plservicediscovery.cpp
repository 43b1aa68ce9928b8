#include "PenloftTest.h"
#include "PlServiceDiscovery.h"
#include "PlServiceDiscoveryAvahi.h"
#include "PlServiceDiscoveryMemory.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

constexpr int kWait = 15000;
const QString kType = QStringLiteral("_penlo._tcp");

// The private mDNS responder of scripts/test-env.sh; without it only the in-memory network and
// the Avahi backend's failures can be tried.
bool mdnsAvailable()
{
    return qEnvironmentVariableIntValue("PENLOFT_TEST_MDNS") == 1;
}

// The Avahi cache keeps the services of a run that just ended for a while: every name is new.
PlServiceName uniqueService(const QString& stem)
{
    static int serial = 0;
    return PlServiceName{
        QStringLiteral("%1 %2-%3").arg(stem).arg(QCoreApplication::applicationPid()).arg(++serial), kType,
        QStringLiteral("local")};
}

// Waits for a service of that name among the finds of a browser.
bool waitForFind(QSignalSpy& finds, const PlServiceName& service)
{
    return QTest::qWaitFor(
        [&] {
            for (const auto& arguments : std::as_const(finds)) {
                if (arguments.at(0).value<PlServiceName>() == service)
                    return true;
            }
            return false;
        },
        kWait);
}

int countOf(const QSignalSpy& spy, const PlServiceName& service)
{
    int count = 0;
    for (const auto& arguments : spy) {
        if (arguments.at(0).value<PlServiceName>() == service)
            ++count;
    }
    return count;
}

} // namespace

class TestPlServiceDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void publishBrowseResolveWithdraw_data();
    void publishBrowseResolveWithdraw();
    void takenNameIsNotPublishedUnderAnother_data();
    void takenNameIsNotPublishedUnderAnother();
    void resolutionWaitsForTheServiceUntilItsTimeLimit();
    void signalsNeverComeFromInsideTheCall();
    void avahiWithoutDaemonFailsEverything();

private:
    // Chooses the backend for one row; false when the row cannot run on this machine.
    bool useBackend(const QString& name);
};

void TestPlServiceDiscovery::cleanup()
{
    PlServiceDiscovery::setBackend(nullptr);
}

bool TestPlServiceDiscovery::useBackend(const QString& name)
{
    if (name == QLatin1String("avahi")) {
        if (!mdnsAvailable())
            return false;
        PlServiceDiscovery::setBackend(std::make_unique<PlServiceDiscoveryAvahi>());
    } else {
        PlServiceDiscovery::setBackend(std::make_unique<PlServiceDiscoveryMemory>());
    }
    return true;
}

void TestPlServiceDiscovery::publishBrowseResolveWithdraw_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("in memory") << QStringLiteral("memory");
    QTest::newRow("avahi") << QStringLiteral("avahi");
}

// The road a phone sync takes: a service announced with its TXT record is found once, resolves to
// its port, an IPv4 address and the TXT bytes key by key, and disappears when withdrawn.
void TestPlServiceDiscovery::publishBrowseResolveWithdraw()
{
    QFETCH(QString, backend);
    if (!useBackend(backend))
        QSKIP("No private mDNS responder (run the tests through scripts/test-env.sh as root)");

    const PlServiceName service = uniqueService(QStringLiteral("Phone"));
    const PlTxtRecord txt{{QStringLiteral("deviceName"), QByteArray("Ann\xe2\x80\x99s phone")},
                          {QStringLiteral("remotePasscode"), QByteArray("0042")},
                          {QStringLiteral("empty"), QByteArray()},
                          {QStringLiteral("binary"), QByteArray("a\0b=c", 5)}};

    // A trailing dot on the type is the same type.
    auto browser = PlServiceDiscovery::browse(kType + QLatin1Char('.'), QStringLiteral("local."));
    QSignalSpy finds(browser.get(), &PlServiceBrowser::serviceFound);
    QSignalSpy removals(browser.get(), &PlServiceBrowser::serviceRemoved);
    QSignalSpy browseFailures(browser.get(), &PlServiceBrowser::failed);
    auto otherType = PlServiceDiscovery::browse(QStringLiteral("_penloother._tcp"));
    QSignalSpy otherFinds(otherType.get(), &PlServiceBrowser::serviceFound);

    auto publication = PlServiceDiscovery::publish(service, 51234, txt);
    QSignalSpy published(publication.get(), &PlServicePublication::published);
    QSignalSpy stopped(publication.get(), &PlServicePublication::stopped);
    QVERIFY(published.wait(kWait));
    QVERIFY(waitForFind(finds, service));
    QVERIFY(browseFailures.isEmpty());

    auto resolver = PlServiceDiscovery::resolve(service, 5s);
    QSignalSpy resolved(resolver.get(), &PlServiceResolver::resolved);
    QVERIFY(resolved.wait(kWait));
    const auto result = resolved.at(0).at(0).value<PlResolvedService>();
    QCOMPARE(result.service, service);
    QCOMPARE(result.port, quint16(51234));
    QCOMPARE(result.firstIPv4(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(result.txt, txt);

    publication->withdraw();
    QVERIFY(stopped.wait(kWait));
    QVERIFY(QTest::qWaitFor([&] { return countOf(removals, service) == 1; }, kWait));
    // Seen on however many interfaces, found once; the other type saw nothing of it.
    QCOMPARE(countOf(finds, service), 1);
    QCOMPARE(countOf(otherFinds, service), 0);
    QCOMPARE(stopped.count(), 1);
}

void TestPlServiceDiscovery::takenNameIsNotPublishedUnderAnother_data()
{
    publishBrowseResolveWithdraw_data();
}

// A reply service keeps its exact name: when the name is taken it is not announced at all, and
// the holder keeps it.
void TestPlServiceDiscovery::takenNameIsNotPublishedUnderAnother()
{
    QFETCH(QString, backend);
    if (!useBackend(backend))
        QSKIP("No private mDNS responder (run the tests through scripts/test-env.sh as root)");

    const PlServiceName service = uniqueService(QStringLiteral("Reply"));
    auto first = PlServiceDiscovery::publish(service, 50001, {{QStringLiteral("k"), "first"}});
    QSignalSpy firstPublished(first.get(), &PlServicePublication::published);
    QVERIFY(firstPublished.wait(kWait));

    auto second = PlServiceDiscovery::publish(service, 50002, {{QStringLiteral("k"), "second"}});
    QSignalSpy secondPublished(second.get(), &PlServicePublication::published);
    QSignalSpy secondRefused(second.get(), &PlServicePublication::notPublished);
    QVERIFY(secondRefused.wait(kWait));
    QVERIFY(secondPublished.isEmpty());

    auto resolver = PlServiceDiscovery::resolve(service, 5s);
    QSignalSpy resolved(resolver.get(), &PlServiceResolver::resolved);
    QVERIFY(resolved.wait(kWait));
    const auto result = resolved.at(0).at(0).value<PlResolvedService>();
    QCOMPARE(result.port, quint16(50001));
    QCOMPARE(result.txt.value(QStringLiteral("k")), QByteArray("first"));
}

void TestPlServiceDiscovery::resolutionWaitsForTheServiceUntilItsTimeLimit()
{
    auto memory = std::make_unique<PlServiceDiscoveryMemory>();
    PlServiceDiscoveryMemory* network = memory.get();
    PlServiceDiscovery::setBackend(std::move(memory));
    const PlServiceName late = uniqueService(QStringLiteral("Late"));
    const PlServiceName never = uniqueService(QStringLiteral("Never"));

    auto lateResolver = PlServiceDiscovery::resolve(late, 10s);
    QSignalSpy lateResolved(lateResolver.get(), &PlServiceResolver::resolved);
    auto neverResolver = PlServiceDiscovery::resolve(never, 50ms);
    QSignalSpy neverResolved(neverResolver.get(), &PlServiceResolver::resolved);
    QSignalSpy neverFailed(neverResolver.get(), &PlServiceResolver::failed);

    QVERIFY(neverFailed.wait(kWait));
    QVERIFY(neverResolved.isEmpty());
    // A phone with an IPv6 address only resolves, and shows that it has no IPv4 one.
    QVERIFY(network->announce(late, 4000, {}, {QHostAddress(QStringLiteral("fe80::1"))}));
    QVERIFY(lateResolved.wait(kWait));
    const auto result = lateResolved.at(0).at(0).value<PlResolvedService>();
    QVERIFY(result.firstIPv4().isNull());
    QCOMPARE(network->resolutionsStarted(late), 1);
}

// The reports of a publication, browser or resolver come from the event loop, so a caller that
// connects right after the call hears them all.
void TestPlServiceDiscovery::signalsNeverComeFromInsideTheCall()
{
    auto memory = std::make_unique<PlServiceDiscoveryMemory>();
    PlServiceDiscoveryMemory* network = memory.get();
    PlServiceDiscovery::setBackend(std::move(memory));
    const PlServiceName service = uniqueService(QStringLiteral("Announced"));
    QVERIFY(network->announce(service, 4000, {}));

    auto browser = PlServiceDiscovery::browse(kType);
    auto resolver = PlServiceDiscovery::resolve(service, 1s);
    auto publication = PlServiceDiscovery::publish(service, 4001, {});
    QSignalSpy finds(browser.get(), &PlServiceBrowser::serviceFound);
    QSignalSpy resolved(resolver.get(), &PlServiceResolver::resolved);
    QSignalSpy refused(publication.get(), &PlServicePublication::notPublished);
    QVERIFY(QTest::qWaitFor([&] { return finds.size() == 1 && resolved.size() == 1 && refused.size() == 1; },
                            kWait));

    // A deleted browser hears nothing more, and a deleted publication is withdrawn.
    browser.reset();
    network->withdrawAnnounced(service);
    const PlServiceName own = uniqueService(QStringLiteral("Own"));
    auto ownPublication = PlServiceDiscovery::publish(own, 4002, {});
    QSignalSpy ownPublished(ownPublication.get(), &PlServicePublication::published);
    QVERIFY(ownPublished.wait(kWait));
    QVERIFY(network->isAnnounced(own));
    ownPublication.reset();
    QVERIFY(!network->isAnnounced(own));
}

// With no daemon to speak to, nothing is found or announced, each object says so, and nothing
// crashes. The system bus address is read once per process, so this runs in a process of its own
// whose bus leads nowhere.
void TestPlServiceDiscovery::avahiWithoutDaemonFailsEverything()
{
    if (qEnvironmentVariableIsEmpty("PENLOFT_TEST_NO_MDNS_DAEMON")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PENLOFT_TEST_NO_MDNS_DAEMON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           QStringLiteral("unix:path=%1/no-such-bus").arg(PenloftTest::scratchHome().path()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(QTest::currentTestFunction())});
        QVERIFY(child.waitForFinished(kWait * 2));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        return;
    }
    PlServiceDiscovery::setBackend(std::make_unique<PlServiceDiscoveryAvahi>());
    auto browser = PlServiceDiscovery::browse(kType);
    auto resolver = PlServiceDiscovery::resolve(uniqueService(QStringLiteral("Absent")), 5s);
    auto publication = PlServiceDiscovery::publish(uniqueService(QStringLiteral("Mine")), 4000, {});
    QSignalSpy browseFailed(browser.get(), &PlServiceBrowser::failed);
    QSignalSpy resolveFailed(resolver.get(), &PlServiceResolver::failed);
    QSignalSpy notPublished(publication.get(), &PlServicePublication::notPublished);
    QVERIFY(QTest::qWaitFor(
        [&] { return browseFailed.size() == 1 && resolveFailed.size() == 1 && notPublished.size() == 1; },
        kWait));
    QVERIFY(!browseFailed.at(0).at(0).toString().isEmpty());
}

PENLOFT_TEST_MAIN(TestPlServiceDiscovery)
#include "tst_plservicediscovery.moc"
