/*
 * Talks to a running music player over D-Bus and searches the music folder for tracks by file
 * name. Requests to the player begin with playerName, which chooses one anew each time, so two
 * calls in a row may reach different players. The bus calls block the caller, and a failed call
 * shows up as an empty value, or as false from playFile. The library search uses no player: it
 * walks the folder and reads the tags itself.
 */
#include "PlMusicPlayer.h"

#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlMusicPlayerWatcher.h"
#include "PlWorkspace.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Waits for the reply for at most callTimeoutMs, 3 seconds. A timeout or a vanished player comes
// back as an error message, so callers must check the reply's type before using its arguments.
QDBusMessage callPlayer(const QString& player, const QString& interface, const QString& method,
                        const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(player, kObjectPath, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, PlMusicPlayer::callTimeoutMs);
}

// A property of the player; invalid when it does not answer.
QVariant playerProperty(const QString& player, const QString& interface, const QString& name)
{
    const QDBusMessage reply = callPlayer(player, QStringLiteral("org.freedesktop.DBus.Properties"),
                                          QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the value in a D-Bus variant, which has to be opened to reach the value itself.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// Dictionaries arrive still marshalled inside the variant.
QVariantMap asMap(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    // An invalid variant, as playerProperty returns on failure, becomes an empty map.
    return value.toMap();
}

// Makes one text of a value that may be a string or a list of strings. Artists come as a list, so
// "A" and "B" give "A, B". A value still marshalled is read as a string list.
QString asText(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>()).join(QLatin1String(", "));
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

// The path of a local file address ("file:///..." or "file://localhost/..."); empty otherwise.
QString localPath(const QString& address)
{
    const QUrl url(address);
    // A file address with another host names a file on that machine, so it counts as not local.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    return url.path(QUrl::FullyDecoded);
}

QString desktopEntryIconName(const QString& entry)
{
    // The entry name comes from the player and becomes part of a file name, so it has to be a
    // single path component.
    if (!PlFileUtil::isSafePathComponent(entry))
        return {};
    const QString path =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry + QStringLiteral(".desktop"));
    const std::optional<QByteArray> contents =
        path.isEmpty() ? std::nullopt : PlFileUtil::readRegularFile(path);
    if (!contents)
        return {};
    bool inMainGroup = false;
    for (const QByteArray& rawLine : contents->split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        // Other groups of the file, such as those for actions, can have an Icon line of their own;
        // only the main group's is wanted. Translated keys like "Icon[de]=" do not match the
        // prefix.
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Icon=")))
            return line.mid(5).trimmed();
    }
    return {};
}

bool isAudioByName(const QString& path)
{
    static const QMimeDatabase mimeTypes;
    // Judged by the extension alone; the file is not opened, which keeps the walk through a large
    // folder quick.
    return mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension)
        .name()
        .startsWith(QLatin1String("audio/"));
}

} // namespace

// The user's music folder is only the starting value; setLibraryFolder can replace it.
PlMusicPlayer::PlMusicPlayer()
    : m_libraryFolder(QStandardPaths::writableLocation(QStandardPaths::MusicLocation))
{
}

QString PlMusicPlayer::playerName() const
{
    QStringList names(PlMusicPlayerWatcher::playersOnTheBus().values());
    // Sorting makes the choice the same from call to call when several players are playing, or
    // none is.
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names)) {
        // Each player is asked in turn with a blocking call, so one that does not answer delays
        // the choice by up to the timeout. It then counts as not playing.
        if (playerProperty(name, kPlayerInterface, QStringLiteral("PlaybackStatus")).toString() ==
            QLatin1String("Playing"))
            return name;
    }
    // No player reports "Playing": take the first by name, or an empty string when the list is
    // empty.
    return names.value(0);
}

std::optional<PlMusicTrack> PlMusicPlayer::currentTrack() const
{
    const QString player = playerName();
    if (player.isEmpty())
        return std::nullopt;
    const QVariantMap metadata = asMap(playerProperty(player, kPlayerInterface, QStringLiteral("Metadata")));
    // A player that does not answer and one without a track look alike here; both mean no current
    // track.
    if (metadata.isEmpty())
        return std::nullopt;
    PlMusicTrack track;
    track.name = asText(metadata.value(QStringLiteral("xesam:title")));
    track.artist = asText(metadata.value(QStringLiteral("xesam:artist")));
    track.album = asText(metadata.value(QStringLiteral("xesam:album")));
    // A stream's web address is no local file, so its track keeps a title but has an empty
    // location.
    track.location = localPath(asText(metadata.value(QStringLiteral("xesam:url"))));
    return track;
}

bool PlMusicPlayer::playFile(const QString& path) const
{
    const QUrl address = QUrl::fromLocalFile(path);
    const QString player = playerName();
    if (player.isEmpty()) {
        PlWorkspace::openURL(address);
        return true;
    }
    const QDBusMessage reply = callPlayer(player, kPlayerInterface, QStringLiteral("OpenUri"),
                                          {address.toString(QUrl::FullyEncoded)});
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    PlLog::log(
        QStringLiteral("The music player %1 did not play the file: %2").arg(player, reply.errorMessage()));
    return false;
}

QList<PlMusicTrack> PlMusicPlayer::searchLibrary(const QString& baseName) const
{
    QList<PlMusicTrack> tracks;
    if (baseName.isEmpty() || m_libraryFolder.isEmpty() || !QFileInfo(m_libraryFolder).isDir())
        return tracks;
    // Regular files only (no pipes or devices), and no links: neither linked files nor folders.
    QDirIterator files(m_libraryFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    QStringList paths;
    while (files.hasNext()) {
        const QString path = files.next();
        // Only the last extension is cut off, so "a.b.mp3" matches "a.b" but not "a". The name is
        // compared first, which spares the type lookup for files that do not match.
        if (files.fileInfo().completeBaseName().compare(baseName, Qt::CaseInsensitive) == 0 &&
            isAudioByName(path))
            paths.append(path);
    }
    // The directory walk gives no dependable order, so the paths are sorted before the tracks are
    // built.
    std::sort(paths.begin(), paths.end());
    for (const QString& path : std::as_const(paths)) {
        PlMusicTrack track;
        track.location = path;
        // The false tells TagLib to skip the audio properties such as length and bit rate, as only
        // the tag is used. encodeName gives the path in the file system's own encoding.
        const TagLib::FileRef file(QFile::encodeName(path).constData(), false);
        if (!file.isNull() && file.tag()) {
            track.name = QString::fromStdWString(file.tag()->title().toWString());
            track.album = QString::fromStdWString(file.tag()->album().toWString());
            track.artist = QString::fromStdWString(file.tag()->artist().toWString());
        }
        // A file without a title, or one TagLib cannot read, is still listed under its file name,
        // with album and artist empty where no tag gave them.
        if (track.name.isEmpty())
            track.name = QFileInfo(path).completeBaseName();
        tracks.append(track);
    }
    return tracks;
}

// The player names its desktop entry, and that entry's Icon line holds either an absolute path or
// a theme icon name. Each step that finds nothing ends in a null image.
QImage PlMusicPlayer::icon(int size) const
{
    const QString player = playerName();
    if (player.isEmpty())
        return {};
    const QString iconName = desktopEntryIconName(
        playerProperty(player, kRootInterface, QStringLiteral("DesktopEntry")).toString());
    if (iconName.isEmpty())
        return {};
    if (QDir::isAbsolutePath(iconName)) {
        const std::optional<QByteArray> bytes = PlFileUtil::readRegularFile(iconName);
        QImage image;
        if (!bytes || !image.loadFromData(*bytes))
            return {};
        // The proportions are kept, so size bounds the longer side: a 200x100 picture at size 64
        // becomes 64x32.
        return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // A name the icon theme does not have gives an empty pixmap, and so a null image.
    return QIcon::fromTheme(iconName).pixmap(size, size).toImage();
}
