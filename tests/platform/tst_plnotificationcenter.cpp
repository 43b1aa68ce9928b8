/*
 * Exercises delivery of named notifications inside one process: who receives a post, when a
 * registration ends, what handlers may change while a post is being delivered, and which thread
 * they run on. The tests share one default centre, register lambdas that record calls in local
 * variables, post, and compare the record. Because the centre is shared between tests and the
 * lambdas capture locals by reference, registrations have to end by the time a test returns,
 * through removeObserver or the destruction of an observer or sender.
 */
#include "PenloftTest.h"
#include "PlNotificationCenter.h"

#include <QStringList>
#include <QThread>

#include <memory>

// Q_OBJECT stands in a .cpp file here, so the moc output has to be included after the class, at
// the end.
class TestPlNotificationCenter : public QObject
{
    Q_OBJECT
private slots:
    void deliversByNameAndSender();
    void observersLeaveWhenDestroyedOrRemoved();
    void observersMayChangeTheCentreDuringDelivery();
    void postFromAnotherThreadArrivesOnTheMainThread();
};

void TestPlNotificationCenter::deliversByNameAndSender()
{
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    QObject anyObserver, senderObserver, allObserver, senderA, senderB;
    QStringList calls;
    QVariantMap lastInfo;
    QObject* lastSender = nullptr;
    center.addObserver(&anyObserver, QStringLiteral("Saved"), [&](const PlNotification& n) {
        calls << QStringLiteral("any:") + n.name;
        lastInfo = n.userInfo;
        lastSender = n.sender;
    });
    // The trailing argument limits this registration to posts whose sender is senderA.
    center.addObserver(
        &senderObserver, QStringLiteral("Saved"),
        [&](const PlNotification& n) { calls << QStringLiteral("sender:") + n.name; }, &senderA);
    center.addObserver(&allObserver, QString(),
                       [&](const PlNotification& n) { calls << QStringLiteral("all:") + n.name; });

    // senderB is not senderA, so the filtered observer stays silent. The calls are compared as an
    // ordered list, so delivery has to follow registration order too.
    center.post(QStringLiteral("Saved"), &senderB, {{QStringLiteral("path"), QStringLiteral("/x")}});
    QCOMPARE(calls, (QStringList{QStringLiteral("any:Saved"), QStringLiteral("all:Saved")}));
    QCOMPARE(lastInfo.value(QStringLiteral("path")).toString(), QStringLiteral("/x"));
    QCOMPARE(lastSender, &senderB);

    calls.clear();
    center.post(QStringLiteral("Saved"), &senderA);
    QCOMPARE(calls, (QStringList{QStringLiteral("any:Saved"), QStringLiteral("sender:Saved"),
                                 QStringLiteral("all:Saved")}));

    calls.clear();
    center.post(QStringLiteral("Other"));
    QCOMPARE(calls, QStringList{QStringLiteral("all:Other")});
    // Without a name, removal drops whatever the observer registered, while the captured locals
    // still exist.
    center.removeObserver(&anyObserver);
    center.removeObserver(&senderObserver);
    center.removeObserver(&allObserver);
}

void TestPlNotificationCenter::observersLeaveWhenDestroyedOrRemoved()
{
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    int destroyedCalls = 0, senderCalls = 0, removedCalls = 0, keptCalls = 0;
    auto observer = std::make_unique<QObject>();
    center.addObserver(observer.get(), QStringLiteral("N"), [&](const PlNotification&) { ++destroyedCalls; });
    auto sender = std::make_unique<QObject>();
    QObject senderWatcher, twoNames;
    center.addObserver(
        &senderWatcher, QStringLiteral("N"), [&](const PlNotification&) { ++senderCalls; }, sender.get());
    center.addObserver(&twoNames, QStringLiteral("N"), [&](const PlNotification&) { ++removedCalls; });
    center.addObserver(&twoNames, QStringLiteral("M"), [&](const PlNotification&) { ++keptCalls; });

    observer.reset();
    sender.reset(); // a registration for one sender ends with it, not widening to every sender
    // Removal by name leaves the observer's other registration alone: "N" is gone, while "M" still
    // counts one call below.
    center.removeObserver(&twoNames, QStringLiteral("N"));
    center.post(QStringLiteral("N"));
    center.post(QStringLiteral("M"));
    QCOMPARE(destroyedCalls, 0);
    QCOMPARE(senderCalls, 0);
    QCOMPARE(removedCalls, 0);
    QCOMPARE(keptCalls, 1);

    center.removeObserver(&twoNames);
    center.post(QStringLiteral("M"));
    QCOMPARE(keptCalls, 1);
}

void TestPlNotificationCenter::observersMayChangeTheCentreDuringDelivery()
{
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    QStringList calls;
    QObject first, second, latecomer;
    auto third = std::make_unique<QObject>();
    auto fourth = std::make_unique<QObject>();
    // Registration order is first, second, third, fourth, so the other three are still waiting
    // when this handler runs. Its changes have to affect the delivery already in progress.
    center.addObserver(&first, QStringLiteral("Go"), [&](const PlNotification&) {
        calls << QStringLiteral("first");
        center.removeObserver(&first);         // itself
        center.removeObserver(&second);        // one not yet called
        third.reset();                         // one destroyed before its turn
        center.post(QStringLiteral("Nested")); // a post inside a post
        // An observer added while "Go" is being delivered hears later posts only, so "late" is
        // missing from the first result and alone in the second.
        center.addObserver(&latecomer, QStringLiteral("Go"),
                           [&](const PlNotification&) { calls << QStringLiteral("late"); });
    });
    center.addObserver(&second, QStringLiteral("Go"),
                       [&](const PlNotification&) { calls << QStringLiteral("second"); });
    center.addObserver(third.get(), QStringLiteral("Go"),
                       [&](const PlNotification&) { calls << QStringLiteral("third"); });
    // The nested post gets here before the outer one. It must not destroy the observer, or the
    // outer "Go" would find no fourth observer left.
    center.addObserver(fourth.get(), QString(), [&](const PlNotification& n) {
        calls << QStringLiteral("fourth:") + n.name;
        if (n.name == QLatin1String("Go"))
            fourth.reset(); // destroys the observer whose handler is running
    });

    center.post(QStringLiteral("Go"));
    QCOMPARE(calls, (QStringList{QStringLiteral("first"), QStringLiteral("fourth:Nested"),
                                 QStringLiteral("fourth:Go")}));
    calls.clear();
    center.post(QStringLiteral("Go"));
    QCOMPARE(calls, QStringList{QStringLiteral("late")});
    center.removeObserver(&latecomer);
}

void TestPlNotificationCenter::postFromAnotherThreadArrivesOnTheMainThread()
{
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    QObject observer;
    QThread* deliveredOn = nullptr;
    QString value;
    center.addObserver(&observer, QStringLiteral("Version Checked"), [&](const PlNotification& n) {
        deliveredOn = QThread::currentThread();
        value = n.userInfo.value(QStringLiteral("version")).toString();
    });
    // The main thread blocks in wait(), so a handler that belongs to it cannot run until
    // QTRY_COMPARE processes events. That is why the value is polled for and not compared at once.
    std::unique_ptr<QThread> worker(QThread::create([&center] {
        center.post(QStringLiteral("Version Checked"), nullptr,
                    {{QStringLiteral("version"), QStringLiteral("2.1")}});
    }));
    worker->start();
    QVERIFY(worker->wait(5000));
    QTRY_COMPARE(value, QStringLiteral("2.1"));
    QCOMPARE(deliveredOn, QThread::currentThread());
    center.removeObserver(&observer);
}

PENLOFT_TEST_MAIN(TestPlNotificationCenter)
#include "tst_plnotificationcenter.moc"
