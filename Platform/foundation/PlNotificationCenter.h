#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

struct PlNotification
{
    QString name;
    QPointer<QObject> sender;
    QVariantMap userInfo;
};

// Named notifications for loose coupling: one default centre for the process. Observers are
// QObjects and leave by themselves when destroyed. Delivery is synchronous, in the order the
// observers were added, on the main thread: a post from another thread is delivered there
// later. Observers may add, remove or destroy observers and post again while being called.
class PlNotificationCenter : public QObject
{
    Q_OBJECT
public:
    static PlNotificationCenter& defaultCenter();

    // An empty name observes every notification; a sender limits it to notifications from that
    // object (and ends with that object).
    void addObserver(QObject* observer, const QString& name,
                     std::function<void(const PlNotification&)> handler, QObject* sender = nullptr);
    // An empty name removes every registration of the observer.
    void removeObserver(QObject* observer, const QString& name = {});
    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& userInfo = {});

private:
    struct Registration
    {
        QPointer<QObject> observer;
        QString name;
        QPointer<QObject> sender;
        bool bySender = false;
        std::function<void(const PlNotification&)> handler;
        bool removed = false; // set under the mutex; read before each call
    };

    PlNotificationCenter();
    void deliver(const PlNotification& notification);
    bool isLive(const Registration& registration) const;

    mutable QMutex m_mutex;
    std::vector<std::shared_ptr<Registration>> m_registrations;
    std::size_t m_compactAt = 64; // the size at which dead registrations are dropped next
};
