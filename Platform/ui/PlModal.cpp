#include "PlModal.h"

#include <QCoreApplication>

namespace PlModal {

QString goingModalNotification()
{
    return QStringLiteral("TW Penloft Application Going Modal Notification");
}

QString endingModalNotification()
{
    return QStringLiteral("TW Penloft Application Ending Modal Notification");
}

namespace {

// The one place where modal announcements reach the notification centre.
void post(const QString& name)
{
    // NOTIFICATION-CENTRE: post through PlNotificationCenter::defaultCenter().post(name,
    // QCoreApplication::instance(), {}) once the notification centre is available.
    Q_UNUSED(name);
}

} // namespace

void postGoingModal()
{
    post(goingModalNotification());
}

void postEndingModal()
{
    post(endingModalNotification());
}

} // namespace PlModal
