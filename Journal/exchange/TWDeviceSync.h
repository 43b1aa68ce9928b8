#pragma once

#include <QObject>
#include <QPointer>

// The one phone-sync manager. Today it is an empty shell that the main controller sets up at
// launch: it keeps its delegate (the library hub), and asking it to watch changes nothing. The
// phone sync work fills it: browsing the local network for the phone application's sync service
// and handing the data it receives to the delegate.
class TWDeviceSync : public QObject
{
    Q_OBJECT

public:
    static TWDeviceSync* sharedDeviceManager();

    QObject* delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    bool watchingForDeviceInputs() const { return m_watching; }
    // Will start browsing for the phone's sync service; does nothing until the phone sync is
    // built, so watchingForDeviceInputs() stays false.
    void watchForRemoteDataInputs();
    // Stops browsing for the phone's sync service.
    void stopWatchingForRemoteDataInputs();

private:
    TWDeviceSync() = default;

    QPointer<QObject> m_delegate;
    bool m_watching = false;
};
