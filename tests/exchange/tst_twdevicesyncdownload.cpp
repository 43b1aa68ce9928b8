/*
 * Plays the phone with a local TCP server and checks how a download from it ends. The rows of the
 * first test say what the phone sends, whether it then closes the connection, and whether the
 * transfer should succeed. No length is announced, so the closed connection is what marks the data
 * as complete; a phone that goes quiet without closing must end in a failure. The second test
 * connects to a port where nobody listens and expects a failure with a message.
 */
#include "PenloftTest.h"
#include "TWDeviceSyncDownload.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace std::chrono_literals;

class TestTWDeviceSyncDownload : public QObject
{
    Q_OBJECT
private slots:
    void phoneSendsThenCloses_data();
    void phoneSendsThenCloses();
    void nobodyListening();
};

void TestTWDeviceSyncDownload::phoneSendsThenCloses_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("succeeds");

    // 300,000 bytes go out as five writes, four of 65,536 and one of 37,856, and stay below the
    // limit.
    QByteArray large(300000, 'p');
    large[0] = '<';
    QTest::newRow("whole, in pieces") << large << true << true;
    QTest::newRow("nothing, closed") << QByteArray() << true << true;
    QTest::newRow("at the size limit") << QByteArray(400000, 'x') << true << true;
    // One byte more than the row above: 400,000 is still accepted, 400,001 is not.
    QTest::newRow("over the size limit") << QByteArray(400001, 'x') << true << false;
    QTest::newRow("stalls") << QByteArray("<?xml") << false << false;
}

// The size limit is 400,000 bytes and the idle limit short, so that a stalled phone is given up.
void TestTWDeviceSyncDownload::phoneSendsThenCloses()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, closes);
    QFETCH(bool, succeeds);

    QTcpServer phone;
    QVERIFY(phone.listen(QHostAddress::LocalHost));
    QObject::connect(&phone, &QTcpServer::newConnection, &phone, [&] {
        QTcpSocket* connection = phone.nextPendingConnection();
        // Written in pieces, as a phone on a slow network would.
        for (qsizetype at = 0; at < sent.size(); at += 65536)
            connection->write(sent.mid(at, 65536));
        // Qt closes the socket after the queued bytes are written, so nothing sent above is lost.
        if (closes)
            connection->disconnectFromHost();
    });

    TWDeviceSyncDownload download;
    QSignalSpy finished(&download, &TWDeviceSyncDownload::finished);
    QSignalSpy failed(&download, &TWDeviceSyncDownload::failed);
    TWDeviceSyncDownload::Limits limits;
    limits.idle = 300ms;
    limits.maximumSize = 400000;
    download.start(QHostAddress(QHostAddress::LocalHost), phone.serverPort(), limits);

    QVERIFY(QTest::qWaitFor([&] { return finished.size() + failed.size() > 0; }, 10000));
    QTest::qWait(50); // nothing more may follow
    QCOMPARE(finished.size() + failed.size(), 1);
    QCOMPARE(finished.size(), succeeds ? 1 : 0);
    if (succeeds)
        QVERIFY(finished.at(0).at(0).toByteArray() == sent);
    QVERIFY(!download.isRunning());
}

void TestTWDeviceSyncDownload::nobodyListening()
{
    // Listening first obtains a free port number; once closed, that port refuses the connection.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    TWDeviceSyncDownload download;
    QSignalSpy failed(&download, &TWDeviceSyncDownload::failed);
    download.start(QHostAddress(QHostAddress::LocalHost), port);
    QVERIFY(failed.wait(10000));
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
}

PENLOFT_TEST_MAIN(TestTWDeviceSyncDownload)
#include "tst_twdevicesyncdownload.moc"
