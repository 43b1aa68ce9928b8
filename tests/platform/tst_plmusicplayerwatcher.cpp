#include "PenloftTest.h"
#include "PlMusicPlayerWatcher.h"

#include <QDBusConnection>
#include <QSignalSpy>

// The test plays a music player itself: it takes a player's name on the session bus that the
// test environment starts, in a connection of its own, as another program would.
class TestPlMusicPlayerWatcher : public QObject
{
    Q_OBJECT

private slots:
    void followsPlayersThatComeAndGo();
};

void TestPlMusicPlayerWatcher::followsPlayersThatComeAndGo()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus: run the tests through scripts/test-env.sh");
    PlMusicPlayerWatcher watcher;
    QVERIFY(!watcher.isRunning());
    QSignalSpy changes(&watcher, &PlMusicPlayerWatcher::runningChanged);

    QDBusConnection player =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("player"));
    QVERIFY(player.isConnected());
    // A name outside the players' namespace is no player.
    QVERIFY(player.registerService(QStringLiteral("org.mpris.MediaPlayer2Other")));
    const QString name = PlMusicPlayerWatcher::playerNamePrefix() + QStringLiteral("penlofttest");
    QVERIFY(player.registerService(name));
    QTRY_VERIFY(watcher.isRunning());
    QCOMPARE(watcher.playerNames(), QStringList{name});
    QCOMPARE(changes.size(), 1);

    // A second watcher reads the names already on the bus.
    PlMusicPlayerWatcher late;
    QVERIFY(late.isRunning());

    QVERIFY(player.unregisterService(name));
    QTRY_VERIFY(!watcher.isRunning());
    QCOMPARE(changes.size(), 2);
    QVERIFY(!late.checkNow());
    QDBusConnection::disconnectFromBus(QStringLiteral("player"));
}

PENLOFT_TEST_MAIN(TestPlMusicPlayerWatcher)
#include "tst_plmusicplayerwatcher.moc"
