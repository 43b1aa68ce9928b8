#include "PlServices.h"

#include "PlApplicationInstance.h"
#include "PlLog.h"
#include "PlModal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

const QString kPasteboardSignature = QStringLiteral("a{say}");

// One object on the bus whose methods are the registered handlers. A virtual object, so that the
// method names come from the caller of registerProvider rather than from compiled slots.
class ServicesObject : public QDBusVirtualObject
{
public:
    ServicesObject(const QString& interfaceName, const QMap<QString, PlServices::Handler>& handlers,
                   const PlServices::Admission& admission)
        : m_interface(interfaceName), m_handlers(handlers), m_accepts(admission.accepts),
          m_window(admission.window)
    {
    }
    ~ServicesObject() override { QObject::disconnect(m_ownerGone); }
    ServicesObject(const ServicesObject&) = delete;
    ServicesObject& operator=(const ServicesObject&) = delete;

    QMetaObject::Connection m_ownerGone; // withdraws this object when its owner is destroyed

    QString introspect(const QString& /*path*/) const override
    {
        return PlServices::introspectionXml(m_interface, m_handlers.keys());
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (!message.interface().isEmpty() && message.interface() != m_interface)
            return false;
        const auto handler = m_handlers.constFind(message.member());
        if (handler == m_handlers.constEnd())
            return false;
        if (!PlApplicationInstance::callerIsThisUser(connection, message)) {
            PlLog::log(QStringLiteral("PlServices: refused %1 from another user").arg(message.member()));
            connection.send(message.createErrorReply(
                QDBusError::AccessDenied, QStringLiteral("Only the same user may use this service")));
            return true;
        }
        if (message.signature() != kPasteboardSignature || message.arguments().size() != 1) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("%1 takes one map of MIME types to bytes (a{say})").arg(message.member())));
            return true;
        }
        PlServices::Pasteboard pasteboard;
        message.arguments().constFirst().value<QDBusArgument>() >> pasteboard;
        connection.send(message.createReply());
        // The caller has its answer. On the object's own thread (at once when the bus delivers
        // there), what the application would not take now is dropped; the rest waits its turn.
        QMetaObject::invokeMethod(
            this,
            [this, run = *handler, pasteboard] {
                admit({run, pasteboard});
            },
            Qt::AutoConnection);
        return true;
    }

private:
    struct Request
    {
        PlServices::Handler run;
        PlServices::Pasteboard pasteboard;
    };

    // A request waits for the event loop, for any modal run and for the window's sheets.
    void admit(const Request& request)
    {
        if (m_accepts && !m_accepts())
            return;
        m_pending.append(request);
        runNextWhenReady();
    }

    void runNextWhenReady()
    {
        if (m_waiting || m_pending.isEmpty())
            return;
        m_waiting = true;
        PlModal::whenNoSheet(m_window, this, [this] {
            m_waiting = false;
            if (m_pending.isEmpty())
                return;
            const Request request = m_pending.takeFirst();
            const QPointer<ServicesObject> self(this);
            request.run(request.pasteboard);
            // After the handler, which may have put up a sheet of its own for the next to wait for.
            if (self)
                runNextWhenReady();
        });
    }

    QString m_interface;
    QMap<QString, PlServices::Handler> m_handlers;
    std::function<bool()> m_accepts;
    QPointer<QWidget> m_window;
    QList<Request> m_pending;
    bool m_waiting = false;
};

QMap<QString, ServicesObject*>& providers()
{
    static QMap<QString, ServicesObject*> objects;
    return objects;
}

} // namespace

namespace PlServices {

QString introspectionXml(const QString& interfaceName, const QStringList& methods)
{
    QString xml = QStringLiteral("<interface name=\"%1\">\n").arg(interfaceName);
    for (const QString& method : methods)
        xml += QStringLiteral(
                   "  <method name=\"%1\">\n    <arg name=\"pasteboard\" type=\"%2\" direction=\"in\"/>\n"
                   "  </method>\n")
                   .arg(method, kPasteboardSignature);
    xml += QStringLiteral("</interface>\n");
    return xml;
}

bool registerProvider(const QString& objectPath, const QString& interfaceName,
                      const QMap<QString, Handler>& handlers, QObject* owner, const Admission& admission)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        PlLog::log(QStringLiteral("PlServices: no session bus, so %1 is not offered").arg(interfaceName));
        return false;
    }
    unregisterProvider(objectPath);
    auto* object = new ServicesObject(interfaceName, handlers, admission);
    if (!bus.registerVirtualObject(objectPath, object)) {
        PlLog::log(QStringLiteral("PlServices: could not offer %1 at %2 on the session bus")
                       .arg(interfaceName, objectPath));
        delete object;
        return false;
    }
    providers().insert(objectPath, object);
    // Its handlers serve the owner alone: the object goes with it.
    object->m_ownerGone =
        QObject::connect(owner, &QObject::destroyed, [objectPath] { unregisterProvider(objectPath); });
    return true;
}

void unregisterProvider(const QString& objectPath)
{
    ServicesObject* object = providers().take(objectPath);
    if (!object)
        return;
    QDBusConnection::sessionBus().unregisterObject(objectPath);
    delete object;
}

} // namespace PlServices
