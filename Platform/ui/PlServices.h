#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The Services menu's Linux form: the running application offers methods on the session bus that
// other programs call with what they would have put on the pasteboard, a map of MIME types to
// bytes (D-Bus signature "a{say}"). A call from a process of another user is refused; any other
// call is answered at once with an empty reply, and its handler runs later from the event loop,
// once no modal run blocks the application, so that an alert it shows never holds up the caller.
// The handler reports every failure to the user itself: the caller learns nothing more.
namespace PlServices {

using Pasteboard = QMap<QString, QByteArray>;
using Handler = std::function<void(const Pasteboard& pasteboard)>;

// Offers each method (name → handler) under `interfaceName` at `objectPath` on the session bus,
// until `owner` is destroyed or another provider takes the path. False (logged) without a session
// bus or when the path is taken.
bool registerProvider(const QString& objectPath, const QString& interfaceName,
                      const QMap<QString, Handler>& handlers, QObject* owner);
void unregisterProvider(const QString& objectPath);

// The introspection data of such an object (what `gdbus introspect` shows).
QString introspectionXml(const QString& interfaceName, const QStringList& methods);

} // namespace PlServices
