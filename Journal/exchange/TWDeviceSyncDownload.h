#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

// Reads the one property list a phone sends: connects to it, reads until the phone closes the
// connection, and reports the bytes. The connect and every pause in the data have a time limit,
// and the data a size limit; running into one of them fails the download with a reason.
class TWDeviceSyncDownload : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        std::chrono::milliseconds connect{10000};
        std::chrono::milliseconds idle{30000};
        qint64 maximumSize = qint64(512) * 1024 * 1024;
    };

    explicit TWDeviceSyncDownload(QObject* parent = nullptr);

    void start(const QHostAddress& address, quint16 port, const Limits& limits);
    void start(const QHostAddress& address, quint16 port) { start(address, port, Limits{}); }
    bool isRunning() const { return m_running; }

signals:
    void finished(const QByteArray& data);
    void failed(const QString& reason);

private:
    void readAvailable();
    void fail(const QString& reason);

    QTcpSocket m_socket;
    QTimer m_timer;
    QByteArray m_data;
    Limits m_limits;
    bool m_running = false;
};
