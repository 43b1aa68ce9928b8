/*
 * Checks a one-time hand-over of bytes over loopback TCP, in which an offer serves a single
 * expected address. Collector sockets bound to different loopback addresses play the expected
 * phone or a stranger. Two signal spies per test show whether the offer ended as collected or as
 * abandoned, and the waits spin the event loop that the sockets need to make progress.
 */
#include "PenloftTest.h"
#include "TWDeviceSyncReturn.h"

#include <QSignalSpy>
#include <QTcpSocket>

using namespace std::chrono_literals;

namespace {

const QHostAddress kPhone(QStringLiteral("127.0.0.1"));
const QHostAddress kIntruder(QStringLiteral("127.0.0.2"));

// A peer that connects from `from` and reads until the computer closes, then closes itself; or
// that gives up after `readLimit` bytes.
struct Collector
{
    QTcpSocket socket;
    QByteArray received;
    // Set from the disconnected signal, so it turns true after the peer's close and after the
    // collector's own abort(), but stays false if no connection was ever made.
    bool sawEnd = false;

    void collect(const QHostAddress& from, quint16 port, qint64 readLimit = -1)
    {
        QVERIFY(socket.bind(from));
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this, readLimit] {
            received += socket.readAll();
            if (readLimit >= 0 && received.size() >= readLimit)
                socket.abort();
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { sawEnd = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
};

} // namespace

class TestTWDeviceSyncReturn : public QObject
{
    Q_OBJECT
private slots:
    void onlyThePhoneCollects();
    void brokenOffOrUncollectedIsAbandoned_data();
    void brokenOffOrUncollectedIsAbandoned();
};

// An intruder that connects first gets nothing and does not end the offer; the phone then
// collects every byte.
void TestTWDeviceSyncReturn::onlyThePhoneCollects()
{
    QByteArray data(3 * 1024 * 1024, 'r');
    // One differing byte breaks the uniform filling, so data shifted by a byte would fail the
    // comparison even at the right length.
    data[17] = 'x';
    TWDeviceSyncReturn offer;
    QSignalSpy collected(&offer, &TWDeviceSyncReturn::collected);
    QSignalSpy abandoned(&offer, &TWDeviceSyncReturn::abandoned);
    QVERIFY(offer.offer(data, kPhone, 10s));

    Collector intruder;
    intruder.collect(kIntruder, offer.port());
    QVERIFY(QTest::qWaitFor([&] { return intruder.sawEnd; }, 10000));
    QVERIFY(intruder.received.isEmpty());
    QVERIFY(offer.isOffered());

    Collector phone;
    phone.collect(kPhone, offer.port());
    QVERIFY(collected.wait(10000));
    QVERIFY(phone.received == data);
    QVERIFY(abandoned.isEmpty());
    QVERIFY(!offer.isOffered());
}

void TestTWDeviceSyncReturn::brokenOffOrUncollectedIsAbandoned_data()
{
    QTest::addColumn<bool>("phoneConnects");
    QTest::addColumn<qint64>("readLimit");
    QTest::newRow("phone stops reading") << true << qint64(4096);
    QTest::newRow("nobody comes") << false << qint64(-1);
}

void TestTWDeviceSyncReturn::brokenOffOrUncollectedIsAbandoned()
{
    QFETCH(bool, phoneConnects);
    QFETCH(qint64, readLimit);

    TWDeviceSyncReturn offer;
    QSignalSpy collected(&offer, &TWDeviceSyncReturn::collected);
    QSignalSpy abandoned(&offer, &TWDeviceSyncReturn::abandoned);
    // 8 MiB is far more than the 4096 bytes the phone reads before it aborts, so the break falls
    // well before the end. With no phone, the 200 ms limit has to end the offer.
    QVERIFY(offer.offer(QByteArray(8 * 1024 * 1024, 'r'), kPhone, phoneConnects ? 10s : 200ms));
    Collector phone;
    if (phoneConnects)
        phone.collect(kPhone, offer.port(), readLimit);
    QVERIFY(abandoned.wait(10000));
    QVERIFY(collected.isEmpty());
    QVERIFY(!offer.isOffered());
}

PENLOFT_TEST_MAIN(TestTWDeviceSyncReturn)
#include "tst_twdevicesyncreturn.moc"
