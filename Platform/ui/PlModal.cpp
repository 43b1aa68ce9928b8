#include "PlModal.h"

#include "PlNotificationCenter.h"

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
    PlNotificationCenter::defaultCenter().post(name, QCoreApplication::instance());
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
