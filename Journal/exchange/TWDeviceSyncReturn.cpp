#include "TWDeviceSyncReturn.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace {

// An IPv4 peer on a dual-stack socket shows as "::ffff:a.b.c.d".
bool sameHost(const QHostAddress& a, const QHostAddress& b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

TWDeviceSyncReturn::TWDeviceSyncReturn(QObject* parent) : QObject(parent)
{
    m_server.setMaxPendingConnections(1);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { end(false, QStringLiteral("The device did not collect the data.")); });
    connect(&m_server, &QTcpServer::newConnection, this, &TWDeviceSyncReturn::accept);
}

TWDeviceSyncReturn::~TWDeviceSyncReturn()
{
    withdraw();
}

bool TWDeviceSyncReturn::offer(const QByteArray& data, const QHostAddress& phone,
                               std::chrono::milliseconds timeLimit)
{
    withdraw();
    if (!m_server.listen(QHostAddress::Any, 0))
        return false;
    m_data = data;
    m_phone = phone;
    m_timer.start(timeLimit);
    return true;
}

void TWDeviceSyncReturn::withdraw()
{
    m_timer.stop();
    m_server.close();
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->abort();
        m_connection->deleteLater();
        m_connection = nullptr;
    }
    m_data.clear();
}

void TWDeviceSyncReturn::accept()
{
    while (QTcpSocket* connection = m_server.nextPendingConnection()) {
        if (m_connection || !sameHost(connection->peerAddress(), m_phone)) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        m_connection = connection;
        m_server.pauseAccepting();
        m_written = 0;
        // Once every byte is out, our side is shut for writing; the phone, having read to the end,
        // closes its side, and only that counts as collected.
        connect(connection, &QTcpSocket::bytesWritten, this, [this](qint64 count) {
            m_written += count;
            if (m_connection && m_written == m_data.size() && m_connection->bytesToWrite() == 0)
                ::shutdown(int(m_connection->socketDescriptor()), SHUT_WR);
        });
        connect(connection, &QTcpSocket::readyRead, connection, [connection] { connection->readAll(); });
        connect(connection, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (!m_connection)
                return;
            const bool allWritten = m_written == m_data.size() && m_connection->bytesToWrite() == 0;
            if (error == QAbstractSocket::RemoteHostClosedError && allWritten)
                end(true, {});
            else
                end(false, QStringLiteral("The transfer to the device broke off."));
        });
        if (m_data.isEmpty())
            ::shutdown(int(connection->socketDescriptor()), SHUT_WR);
        else
            connection->write(m_data);
    }
}

void TWDeviceSyncReturn::end(bool served, const QString& reason)
{
    withdraw();
    if (served)
        emit collected();
    else
        emit abandoned(reason);
}
