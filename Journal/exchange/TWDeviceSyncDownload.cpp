/*
 * Collects everything a peer sends over one TCP connection and reports the outcome by signal.
 * start() drops an earlier connection and arms one timer for the connect; once connected, the same
 * timer is restarted after each chunk and so measures silence, not total time. The peer closing
 * the connection is the success case, while a timeout, too much data or another socket error ends
 * in fail(). m_running is cleared before either signal is emitted, so one run reports once.
 */
#include "TWDeviceSyncDownload.h"

#include <utility>

TWDeviceSyncDownload::TWDeviceSyncDownload(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        fail(m_socket.state() == QAbstractSocket::ConnectedState
                 ? QStringLiteral("The device stopped sending data.")
                 : QStringLiteral("The device did not answer."));
    });
    connect(&m_socket, &QTcpSocket::connected, this, [this] { m_timer.start(m_limits.idle); });
    connect(&m_socket, &QTcpSocket::readyRead, this, &TWDeviceSyncDownload::readAvailable);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (!m_running)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // Bytes still buffered at the close are taken first; this can exceed the size limit
            // and fail the run, hence the second check.
            readAvailable();
            if (!m_running)
                return;
            m_running = false;
            m_timer.stop();
            m_socket.abort();
            emit finished(std::exchange(m_data, {}));
            return;
        }
        fail(m_socket.errorString());
    });
}

void TWDeviceSyncDownload::start(const QHostAddress& address, quint16 port, const Limits& limits)
{
    m_socket.abort();
    m_data.clear();
    m_limits = limits;
    m_running = true;
    m_timer.start(m_limits.connect);
    m_socket.connectToHost(address, port, QIODevice::ReadOnly);
}

void TWDeviceSyncDownload::readAvailable()
{
    if (!m_running)
        return;
    const QByteArray chunk = m_socket.readAll();
    if (m_data.size() + chunk.size() > m_limits.maximumSize) {
        fail(QStringLiteral("The device sent more data than can be received."));
        return;
    }
    m_data += chunk;
    m_timer.start(m_limits.idle);
}

void TWDeviceSyncDownload::fail(const QString& reason)
{
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    m_socket.abort();
    m_data.clear();
    emit failed(reason);
}
