#include "PlWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

PlWorkspace::OpenURLHandler& handler()
{
    static PlWorkspace::OpenURLHandler current;
    return current;
}

PlWorkspace::RevealFileHandler& revealHandler()
{
    static PlWorkspace::RevealFileHandler current;
    return current;
}

} // namespace

namespace PlWorkspace {

bool openURL(const QUrl& url)
{
    if (url.toEncoded().size() > maximumURLLength)
        return false;
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

QUrl mailURL(const QString& address, const QList<QPair<QString, QString>>& fields)
{
    // Everything but the unreserved characters is escaped ("@" may stay in the recipient).
    QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address, "@");
    char separator = '?';
    for (const auto& [name, value] : fields) {
        QString lines = value;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        encoded += separator + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(lines);
        separator = '&';
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void setOpenURLHandler(OpenURLHandler newHandler)
{
    handler() = std::move(newHandler);
}

bool revealFile(const QString& path)
{
    if (revealHandler())
        return revealHandler()(path);
    const QFileInfo info(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return openURL(QUrl::fromLocalFile(info.absolutePath()));
}

void setRevealFileHandler(RevealFileHandler newHandler)
{
    revealHandler() = std::move(newHandler);
}

} // namespace PlWorkspace
