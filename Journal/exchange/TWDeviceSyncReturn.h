#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <chrono>

class QTcpSocket;

// The return data of a two-way sync, offered on a listening port to the phone that sent the
// data: the first connection from that phone's address gets the bytes whole and is closed once
// they are all written. Connections from any other address are closed unserved and the offer
// stays. The offer ends unserved when nobody collects it in time.
class TWDeviceSyncReturn : public QObject
{
    Q_OBJECT
public:
    explicit TWDeviceSyncReturn(QObject* parent = nullptr);
    ~TWDeviceSyncReturn() override;

    // Listens on any address, on a port the system chooses; false when no port can be had.
    bool offer(const QByteArray& data, const QHostAddress& phone,
               std::chrono::milliseconds timeLimit = std::chrono::minutes(5));
    quint16 port() const { return m_server.serverPort(); }
    bool isOffered() const { return m_server.isListening(); }
    // Stops listening; a collection under way is cut off and not reported.
    void withdraw();

signals:
    // Every byte went out and the phone closed the connection after reading to the end.
    void collected();
    // The offer ended without the phone collecting it (time limit, or the transfer broke off).
    void abandoned(const QString& reason);

private:
    void accept();
    void end(bool served, const QString& reason);

    QTcpServer m_server;
    QTimer m_timer;
    QByteArray m_data;
    QHostAddress m_phone;
    QTcpSocket* m_connection = nullptr;
    qint64 m_written = 0;
};
