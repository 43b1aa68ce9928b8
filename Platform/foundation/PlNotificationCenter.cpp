#include "PlNotificationCenter.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

PlNotificationCenter& PlNotificationCenter::defaultCenter()
{
    static PlNotificationCenter center;
    return center;
}

PlNotificationCenter::PlNotificationCenter()
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

bool PlNotificationCenter::isLive(const Registration& registration) const
{
    // A registration ends with its observer, and with its sender when it names one.
    return !registration.removed && registration.observer && (!registration.bySender || registration.sender);
}

void PlNotificationCenter::addObserver(QObject* observer, const QString& name,
                                       std::function<void(const PlNotification&)> handler, QObject* sender)
{
    if (!observer || !handler)
        return;
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = name;
    registration->sender = sender;
    registration->bySender = sender != nullptr;
    registration->handler = std::move(handler);
    QMutexLocker lock(&m_mutex);
    // Registrations whose observer has gone are dropped now and then, not on every add: a view
    // registers several observers as it is made.
    if (m_registrations.size() >= m_compactAt) {
        std::erase_if(m_registrations, [this](const auto& r) { return !isLive(*r); });
        m_compactAt = std::max<std::size_t>(64, 2 * m_registrations.size());
    }
    m_registrations.push_back(std::move(registration));
}

void PlNotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration>& r) {
        const bool match = r->observer == observer && (name.isEmpty() || r->name == name);
        if (match)
            r->removed = true; // a delivery in progress skips it from now on
        return match || !isLive(*r);
    });
}

void PlNotificationCenter::post(const QString& name, QObject* sender, const QVariantMap& userInfo)
{
    PlNotification notification{name, sender, userInfo};
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, notification] { deliver(notification); }, Qt::QueuedConnection);
        return;
    }
    deliver(notification);
}

void PlNotificationCenter::deliver(const PlNotification& notification)
{
    // The observers registered when the post began; each is checked again just before its call,
    // because an earlier handler may have removed or destroyed it.
    std::vector<std::shared_ptr<Registration>> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& r : m_registrations) {
            if (!isLive(*r) || (!r->name.isEmpty() && r->name != notification.name))
                continue;
            if (r->bySender && r->sender != notification.sender)
                continue;
            targets.push_back(r);
        }
    }
    for (const auto& target : targets) {
        {
            QMutexLocker lock(&m_mutex);
            if (!isLive(*target))
                continue;
        }
        target->handler(notification);
    }
}
