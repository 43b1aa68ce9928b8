#include "PenloftTest.h"
#include "PlAlert.h"
#include "PlAlertResponder.h"
#include "PlDefaultModeTimer.h"
#include "PlFilePanel.h"
#include "PlModal.h"
#include "PlNotificationCenter.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>

// Modal runs as the rest of the application sees them: the two notifications, the runs of a
// window, and the timers that wait for the ordinary event loop.
class TestPlModal : public QObject
{
    Q_OBJECT

private slots:
    void notificationsOfEachKindOfRun_data();
    void notificationsOfEachKindOfRun();
    void aRunEndsOnlyThroughItsStopOrItsWindow_data();
    void aRunEndsOnlyThroughItsStopOrItsWindow();
    void nestedRunsStopInnermostFirst();
    void timerFiresAtItsDateAndOnce();
    void timerDatePassingInsideAModalRunFiresWhenItEnds();
    void timerHeldThroughABlockingJobUntilTheJobEnds();
    void timerMovedOrInvalidatedWhileHeld();
    void firingNowIgnoresModalRunsAndMayDestroyTheTimer();
};

namespace {

struct NotificationCount
{
    NotificationCount()
    {
        PlNotificationCenter::defaultCenter().addObserver(&observer, PlModal::goingModalNotification(),
                                                          [this](const PlNotification&) { ++going; });
        PlNotificationCenter::defaultCenter().addObserver(&observer, PlModal::endingModalNotification(),
                                                          [this](const PlNotification&) { ++ending; });
    }
    QObject observer;
    int going = 0;
    int ending = 0;
};

enum class RunKind
{
    AlertModal,
    AlertSheet,
    FilePanelSheet,
    WindowStopped,
    WindowClosed
};

} // namespace

void TestPlModal::notificationsOfEachKindOfRun_data()
{
    QTest::addColumn<RunKind>("kind");
    QTest::addColumn<int>("going");
    QTest::addColumn<int>("ending");
    QTest::newRow("alert, application-modal") << RunKind::AlertModal << 1 << 1;
    QTest::newRow("alert as a sheet: its end posts nothing") << RunKind::AlertSheet << 1 << 0;
    QTest::newRow("file panel as a sheet") << RunKind::FilePanelSheet << 1 << 0;
    QTest::newRow("window run stopped with a code") << RunKind::WindowStopped << 1 << 1;
    QTest::newRow("window run whose window closed") << RunKind::WindowClosed << 1 << 1;
}

void TestPlModal::notificationsOfEachKindOfRun()
{
    QFETCH(RunKind, kind);
    QFETCH(int, going);
    QFETCH(int, ending);
    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    QWidget window;
    NotificationCount count;
    bool completed = false;
    switch (kind) {
    case RunKind::AlertModal:
        alerts.queueCode(PlAlert::DefaultReturn);
        PlAlert::runAlertPanel(QStringLiteral("Modal"), QString(), QStringLiteral("OK"));
        break;
    case RunKind::AlertSheet:
        alerts.queueCode(PlAlert::FirstButtonReturn);
        PlAlert(QStringLiteral("Sheet"), QString()).beginSheetModalForWindow(&window, [&](int) {
            completed = true;
        });
        QTRY_VERIFY(completed);
        break;
    case RunKind::FilePanelSheet:
        panels.queueCancel();
        PlFilePanel(PlFilePanel::Kind::Open).beginSheetModalForWindow(&window, [&](int, const QString&) {
            completed = true;
        });
        QTRY_VERIFY(completed);
        break;
    case RunKind::WindowStopped:
        QCOMPARE(PlModal::runModalForWindow(&window, [] { PlModal::stopModalWithCode(7); }), 7);
        break;
    case RunKind::WindowClosed:
        QCOMPARE(PlModal::runModalForWindow(&window, [&] { window.close(); }), PlModal::AbortResponse);
        break;
    }
    QCOMPARE(count.going, going);
    QCOMPARE(count.ending, ending);
    QVERIFY(!PlModal::isBlocking());
}

void TestPlModal::aRunEndsOnlyThroughItsStopOrItsWindow_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("code");
    QTest::newRow("stop with a code") << QStringLiteral("stop") << 42;
    QTest::newRow("plain stop") << QStringLiteral("plain stop") << PlModal::StopResponse;
    QTest::newRow("window hidden") << QStringLiteral("hide") << PlModal::AbortResponse;
    QTest::newRow("window destroyed") << QStringLiteral("destroy") << PlModal::AbortResponse;
}

void TestPlModal::aRunEndsOnlyThroughItsStopOrItsWindow()
{
    QFETCH(QString, ending);
    QFETCH(int, code);
    // A real event loop: the window is up, application-modal, and the run waits for its end.
    auto* window = new QWidget;
    bool sawModal = false;
    QTimer::singleShot(50, window, [&] {
        sawModal = PlModal::modalWindow() == window && window->isVisible() &&
                   window->windowModality() == Qt::ApplicationModal && PlModal::isBlocking();
        if (ending == QLatin1String("stop"))
            PlModal::stopModalWithCode(42);
        else if (ending == QLatin1String("plain stop"))
            PlModal::stopModal();
        else if (ending == QLatin1String("hide"))
            window->hide();
        else
            delete window;
    });
    QCOMPARE(PlModal::runModalForWindow(window), code);
    QVERIFY(sawModal);
    QVERIFY(!PlModal::isBlocking());
    QCOMPARE(PlModal::modalWindow(), nullptr);
    if (ending != QLatin1String("destroy"))
        delete window;
}

void TestPlModal::nestedRunsStopInnermostFirst()
{
    QWidget outer;
    QWidget inner;
    int innerCode = 0;
    const int outerCode = PlModal::runModalForWindow(&outer, [&] {
        innerCode = PlModal::runModalForWindow(&inner, [&] {
            QCOMPARE(PlModal::modalWindow(), &inner);
            PlModal::stopModalWithCode(1);
        });
        QCOMPARE(PlModal::modalWindow(), &outer);
        PlModal::stopModalWithCode(2);
    });
    QCOMPARE(innerCode, 1);
    QCOMPARE(outerCode, 2);
    // A stop without a run does nothing.
    NotificationCount count;
    PlModal::stopModalWithCode(3);
    QCOMPARE(count.ending, 0);
}

void TestPlModal::timerFiresAtItsDateAndOnce()
{
    int fired = 0;
    QDateTime firedAt;
    PlDefaultModeTimer timer([&] {
        ++fired;
        firedAt = QDateTime::currentDateTimeUtc();
    });
    QVERIFY(!timer.isValid());
    const QDateTime date = QDateTime::currentDateTimeUtc().addMSecs(150);
    timer.setFireDate(date);
    QCOMPARE(timer.fireDate(), date);
    QVERIFY(timer.isValid());
    QTRY_COMPARE(fired, 1);
    QVERIFY(firedAt >= date);
    QVERIFY(!timer.isValid());
    QTest::qWait(100);
    QCOMPARE(fired, 1);

    // A far date is kept as it is, however long the wait.
    const QDateTime far = QDateTime::currentDateTimeUtc().addDays(40);
    timer.setFireDate(far);
    QCOMPARE(timer.fireDate(), far);
    QTest::qWait(20);
    QCOMPARE(fired, 1);
}

void TestPlModal::timerDatePassingInsideAModalRunFiresWhenItEnds()
{
    PlAlertResponder alerts;
    int fired = 0;
    int firedDuringAlert = -1;
    PlDefaultModeTimer timer([&] { ++fired; });
    timer.setFireDate(QDateTime::currentDateTimeUtc().addMSecs(30));
    alerts.queueCallback([&](const PlAlertRecord&) {
        // The alert is up and the event loop turns inside it, past the date.
        QTest::qWait(150);
        firedDuringAlert = fired;
        return PlAlertResponder::Answer{PlAlert::DefaultReturn};
    });
    PlAlert::runAlertPanel(QStringLiteral("Busy"), QString(), QStringLiteral("OK"));
    QCOMPARE(firedDuringAlert, 0);
    QTRY_COMPARE(fired, 1);
}

void TestPlModal::timerHeldThroughABlockingJobUntilTheJobEnds()
{
    int fired = 0;
    PlDefaultModeTimer timer([&] { ++fired; });
    timer.setFireDate(QDateTime::currentDateTimeUtc().addMSecs(20));
    {
        // A job on the main thread that lets only window-system events through, now and then.
        for (int step = 0; step < 10; ++step) {
            QTest::qSleep(10);
            const PlModal::BlockingScope blocking;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        QCOMPARE(fired, 0);
    }
    QTRY_COMPARE(fired, 1);
}

void TestPlModal::timerMovedOrInvalidatedWhileHeld()
{
    int fired = 0;
    QDateTime firedAt;
    PlDefaultModeTimer timer([&] {
        ++fired;
        firedAt = QDateTime::currentDateTimeUtc();
    });
    const QDateTime first = QDateTime::currentDateTimeUtc().addMSecs(10);
    timer.setFireDate(first);
    QDateTime moved;
    {
        const PlModal::BlockingScope blocking;
        QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentDateTimeUtc() > first; }));
        QTest::qWait(20);
        QCOMPARE(fired, 0); // held while the run lasts
        // A key press inside the run moves the date on: the held firing waits for the new date.
        moved = QDateTime::currentDateTimeUtc().addMSecs(300);
        timer.setFireDate(moved);
    }
    QTRY_COMPARE(fired, 1);
    QVERIFY(firedAt >= moved);

    timer.setFireDate(QDateTime::currentDateTimeUtc().addMSecs(10));
    {
        const PlModal::BlockingScope blocking;
        QTest::qWait(50);
        timer.invalidate();
    }
    QTest::qWait(50);
    QCOMPARE(fired, 1);
}

void TestPlModal::firingNowIgnoresModalRunsAndMayDestroyTheTimer()
{
    int fired = 0;
    auto* timer = new PlDefaultModeTimer([&] { ++fired; });
    timer->setFireDate(QDateTime::currentDateTimeUtc().addSecs(3600));
    {
        const PlModal::BlockingScope blocking;
        timer->fire();
    }
    QCOMPARE(fired, 1);
    QVERIFY(!timer->isValid());

    delete timer;

    // The lock-out forgets its timer from the timer's own action.
    PlDefaultModeTimer* selfDeleting = nullptr;
    selfDeleting = new PlDefaultModeTimer([&] {
        ++fired;
        delete selfDeleting;
        selfDeleting = nullptr;
    });
    const QPointer<PlDefaultModeTimer> watch(selfDeleting);
    selfDeleting->setFireDate(QDateTime::currentDateTimeUtc());
    QTRY_VERIFY(watch.isNull());
    QCOMPARE(fired, 2);
}

PENLOFT_TEST_MAIN(TestPlModal)
#include "tst_plmodal.moc"
