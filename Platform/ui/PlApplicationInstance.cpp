/*
 * Lets one process own a name on the session bus and passes later starts on to it.
 * claimOrHandOver() either registers the name and exports an object with an Activate slot, or,
 * when the name is taken, calls that slot in the owner and waits for the reply. In the owner,
 * Activate checks the caller's user id and queues the reopen on a zero timer, so it needs a
 * running event loop. The queued step runs the function kept by setActivationHandler(), or the
 * lifecycle's reopen when that is empty.
 */
#include "PlApplicationInstance.h"

#include "PlApplicationLifecycle.h"
#include "PlLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <unistd.h>

namespace {

const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");

std::function<void()>& activationHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The object a later start talks to.
class ApplicationObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    using QObject::QObject;

public slots:
    void Activate(const QVariantMap& platformData)
    {
        Q_UNUSED(platformData);
        if (!callerIsThisUser()) {
            PlLog::log(QStringLiteral("PlApplicationInstance: refused an activation from another user"));
            sendErrorReply(QDBusError::AccessDenied,
                           QStringLiteral("Only the same user may activate Penloft"));
            return;
        }
        // Answered at once; the reopen may run a modal window.
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            // The handler is looked up when the timer fires, so one set or cleared after the call
            // arrived still takes effect.
            if (activationHandler())
                activationHandler()();
            else
                PlApplicationLifecycle::shared().reopen();
        });
    }

private:
    bool callerIsThisUser() const
    {
        // The order matters: connection() and message() are only meaningful during a call from the
        // bus, so a direct call is accepted before they are read.
        return !calledFromDBus() || PlApplicationInstance::callerIsThisUser(connection(), message());
    }
};

} // namespace

namespace PlApplicationInstance {

Claim claimOrHandOver(const QString& busName, const QString& objectPath, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        PlLog::log(
            QStringLiteral("No session bus (%1): this start runs on its own").arg(bus.lastError().message()));
        return Claim::First;
    }
    // Without queueing, a taken name is reported at once instead of leaving this process in line
    // to inherit it later.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered =
        bus.interface()->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
        static ApplicationObject* object = new ApplicationObject(QCoreApplication::instance());
        // A failed export still returns First, because the name is already owned; later starts
        // then get an error reply and end with NotAnswered.
        if (!bus.registerObject(objectPath, object, QDBusConnection::ExportAllSlots))
            PlLog::log(QStringLiteral("PlApplicationInstance: could not offer %1 on the session bus")
                           .arg(objectPath));
        return Claim::First;
    }
    if (!registered.isValid()) {
        PlLog::log(QStringLiteral("The session bus did not register %1 (%2): this start runs on its own")
                       .arg(busName, registered.error().message()));
        return Claim::First;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, kApplicationInterface,
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    // Blocks this thread for at most timeoutMs. An error reply, such as AccessDenied from
    // Activate, also ends as NotAnswered, not just a timeout.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Claim::HandedOver;
    PlLog::log(
        QStringLiteral("The running copy did not answer the activation: %1").arg(reply.errorMessage()));
    return Claim::NotAnswered;
}

void setActivationHandler(std::function<void()> handler)
{
    activationHandler() = std::move(handler);
}

bool callerIsThisUser(const QDBusConnection& bus, const QDBusMessage& message)
{
    if (message.service().isEmpty())
        return true; // delivered inside this process
    if (!bus.interface())
        return false;
    // The bus itself is asked for the sender's user id. If the sender has already left the bus,
    // the lookup fails and the caller counts as foreign.
    const QDBusReply<uint> uid = bus.interface()->serviceUid(message.service());
    return uid.isValid() && uid.value() == uint(::getuid());
}

} // namespace PlApplicationInstance

#include "PlApplicationInstance.moc"
