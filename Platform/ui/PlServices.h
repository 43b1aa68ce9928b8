#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The Services menu's Linux form: the running application offers methods on the session bus that
// other programs call with what they would have put on the pasteboard, a map of MIME types to
// bytes (D-Bus signature "a{say}"). A call from a process of another user is refused; any other
// call is answered at once with an empty reply, and its handler runs later from the event loop,
// once no modal run blocks the application and the provider's window shows no sheet, so that an
// alert it shows never holds up the caller and nothing is changed behind a sheet. Requests run
// one after another in the order they arrived. The handler reports every failure to the user
// itself: the caller learns nothing more.
namespace PlServices {

using Pasteboard = QMap<QString, QByteArray>;
using Handler = std::function<void(const Pasteboard& pasteboard)>;

// How a provider lets requests in.
struct Admission
{
    // Asked as a request arrives, before it waits: a request it refuses is dropped (the function
    // logs why). None: every request is let in.
    std::function<bool()> accepts;
    // The window whose sheets and modal windows (PlModal::sheetsOf) a request waits for, besides
    // application-modal runs. None: only those are waited for.
    QWidget* window = nullptr;
};

// Offers each method (name → handler) under `interfaceName` at `objectPath` on the session bus,
// until `owner` is destroyed or another provider takes the path. False (logged) without a session
// bus or when the path is taken.
bool registerProvider(const QString& objectPath, const QString& interfaceName,
                      const QMap<QString, Handler>& handlers, QObject* owner,
                      const Admission& admission = {});
void unregisterProvider(const QString& objectPath);

// The introspection data of such an object (what `gdbus introspect` shows).
QString introspectionXml(const QString& interfaceName, const QStringList& methods);

} // namespace PlServices
