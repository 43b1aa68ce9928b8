#pragma once

#include <QObject>
#include <QPointer>

// The one phone-sync manager: it browses the local network for the phone application's sync
// service and hands the data it receives to its delegate (the library hub).
class TWDeviceSync : public QObject
{
    Q_OBJECT

public:
    static TWDeviceSync* sharedDeviceManager();

    QObject* delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    bool watchingForDeviceInputs() const { return m_watching; }
    // Starts browsing for the phone's sync service.
    void watchForRemoteDataInputs();

private:
    TWDeviceSync() = default;

    QPointer<QObject> m_delegate;
    bool m_watching = false;
};
