/*
 * Makes picture links to music tracks for the editor's text, plays linked files and mends links
 * whose file has moved. Dragged tracks and single tracks both end in linkForTrackWithEscapedPath,
 * which has the picture drawn, encodes it as TIFF and attaches the escaped path as its link.
 * Measuring and drawing share one fixed resolution, so a text shortened to fit does fit when
 * painted. The bridge in use is a single pointer for the whole program, read through
 * sharedInstance and replaced through setSharedInstance.
 */
#include "MusicPlayerBridge.h"

#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "TWEntryView.h"
#include "TWKImageExtensions.h"
#include "TWKStringExtensions.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <memory>

namespace {

// Returns a reference so that setSharedInstance can assign through it.
MusicPlayerBridge*& installedBridge()
{
    static MusicPlayerBridge* bridge = nullptr;
    return bridge;
}

// The picture is drawn at one pixel per point.
constexpr int kPointsPerMetre = 2835; // 72 per inch

// Font metrics depend on the resolution of the device they are made for. The one-pixel image is
// there to carry 72 dots per inch, at which a 10 point font is 10 pixels in size, as in the
// finished picture.
QFontMetricsF pictureMetrics(const QFont& font)
{
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(kPointsPerMetre);
    device.setDotsPerMeterY(kPointsPerMetre);
    return QFontMetricsF(font, &device);
}

// The path of a file address from a drag; empty for anything but a local file.
QString pathOfLocation(const QString& location)
{
    const QUrl url(location);
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    // toLocalFile would turn an address with the host "localhost" into a network path, so the path
    // part is taken alone. It is decoded fully because escapedPath escapes it again: a "%20" left
    // in would become "%2520".
    return url.path(QUrl::FullyDecoded);
}

QByteArray tiffData(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    // A null image fails here too. The link is then still made, with empty picture contents.
    if (!writer.write(image)) {
        PlLog::log(QStringLiteral("Could not make the music link's picture: %1").arg(writer.errorString()));
        return {};
    }
    return data;
}

} // namespace

// The player is not owned and has to outlive the bridge.
MusicPlayerBridge::MusicPlayerBridge(PlMusicPlayer* player) : m_player(player) {}

MusicPlayerBridge::~MusicPlayerBridge() = default;

MusicPlayerBridge* MusicPlayerBridge::sharedInstance()
{
    // Stands in while nothing is installed, so callers need no check for nullptr.
    static MusicPlayerBridge withoutPlayer;
    return installedBridge() ? installedBridge() : &withoutPlayer;
}

void MusicPlayerBridge::setSharedInstance(MusicPlayerBridge* bridge)
{
    // The destructor does not reset this pointer: a bridge must be replaced here before it is
    // destroyed.
    installedBridge() = bridge;
}

MusicPlayerBridge* MusicPlayerBridge::desktopBridge()
{
    // Declared before the bridge that points to it, so at exit it is destroyed after it.
    static PlMusicPlayer player;
    static MusicPlayerBridge bridge(&player);
    return &bridge;
}

QString MusicPlayerBridge::escapedPath(const QString& path)
{
    // "/Music/Été 1.mp3" becomes "/Music/%C3%89t%C3%A9%201.mp3". The result is plain ASCII, so
    // fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

std::optional<PlMusicTrack> MusicPlayerBridge::currentTrack()
{
    return m_player ? m_player->currentTrack() : std::nullopt;
}

PlAttributedString MusicPlayerBridge::linksFromDraggedData(const QByteArray& data,
                                                           const PlCharAttributes& attributes)
{
    PlAttributedString links;
    QString error;
    const std::optional<QVariant> root = PlPropertyList::parse(data, &error);
    if (!root) {
        PlLog::log(QStringLiteral("Could not read the dragged music tracks: %1").arg(error));
        return links;
    }
    // A root that is no dictionary, or one without "Tracks", turns into an empty map and gives no
    // links.
    const QVariantMap tracks = root->toMap().value(QStringLiteral("Tracks")).toMap();
    // The map is sorted by key as text, so track "10" comes before track "9".
    for (const QVariant& value : tracks) {
        const QVariantMap track = value.toMap();
        const QString path = pathOfLocation(track.value(QStringLiteral("Location")).toString());
        if (path.isEmpty())
            continue;
        links.append(
            linkForTrackWithEscapedPath(escapedPath(path), track.value(QStringLiteral("Name")).toString(),
                                        track.value(QStringLiteral("Artist")).toString(), attributes));
    }
    return links;
}

PlAttributedString MusicPlayerBridge::linkForTrack(const PlMusicTrack& track,
                                                   const PlCharAttributes& attributes)
{
    if (track.location.isEmpty())
        return {};
    return linkForTrackWithEscapedPath(escapedPath(track.location), track.name, track.artist, attributes);
}

PlAttributedString MusicPlayerBridge::linkForTrackWithEscapedPath(const QString& escaped,
                                                                  const QString& title, const QString& artist,
                                                                  const PlCharAttributes& attributes)
{
    auto picture = std::make_shared<PlTextAttachment>();
    picture->fileName = linkPictureFileName();
    picture->contents = tiffData(imageForTrackWithTitle(title, artist));
    PlCharAttributes linkOnly;
    // The escaped path brings its own leading slash, so three slashes follow the colon; whoever
    // reads the link must cut off the prefix alone to get an absolute path back.
    linkOnly.link = linkPrefix() + escaped;

    PlAttributedString link(QStringLiteral(" "), attributes);
    link.appendAttachment(picture, linkOnly);
    link.append(QStringLiteral(" "), attributes);
    return link;
}

bool MusicPlayerBridge::isPlayableAudioFile(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    static const QMimeDatabase mimeTypes;
    // Goes by the name alone and does not open the file, so a wrong extension is turned away
    // before anything is read.
    const QMimeType byName = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!byName.name().startsWith(QLatin1String("audio/")))
        return false;
    // Enough of the start of the file for every magic the MIME database knows of audio.
    const std::optional<QByteArray> start = PlFileUtil::readRegularFile(path, nullptr, 16384);
    if (!start)
        return false;
    // Unknown content gets the default type, application/octet-stream, from which Qt lets audio
    // types inherit; without the isDefault test below, any unrecognised data named "a.mp3" would
    // pass. A shell script of that name fails, since audio/mpeg does not inherit from a script
    // type.
    const QMimeType byContent = mimeTypes.mimeTypeForData(*start);
    if (byContent.name().startsWith(QLatin1String("audio/")))
        return true;
    // A container the content alone names (an Ogg stream) holding what the name says.
    return !byContent.isDefault() && byName.inherits(byContent.name());
}

void MusicPlayerBridge::playTrackWithPath(const QString& path)
{
    // Checked before the player is looked at, so a refused path is logged even when there is no
    // player.
    if (!isPlayableAudioFile(path)) {
        PlLog::log(QStringLiteral("Not playing %1: it is not an audio file").arg(path));
        return;
    }
    if (m_player)
        m_player->playFile(path);
}

void MusicPlayerBridge::locateTrackWithDefunctPath(const QString& path, int start, int length,
                                                   TWEntryView* view)
{
    const QString fileName = QFileInfo(path).fileName();
    if (PlAlert::runAlertPanel(
            QStringLiteral("File Not Found"),
            QStringLiteral("The music file \"%1\" appears to have been moved. Search for it?").arg(fileName),
            QStringLiteral("Search"), QStringLiteral("Cancel")) != PlAlert::DefaultReturn)
        return;

    // The link as it was clicked; it is rewritten only where it still stands after the questions.
    QPointer<TWEntryView> target = view;
    const QString clickedLink = view ? view->characterFormatAt(start).anchorHref() : QString();
    // Only the last extension is dropped: "/Music/Song.live.mp3" is searched for as "Song.live".
    const QList<PlMusicTrack> tracks =
        m_player ? m_player->searchLibrary(QFileInfo(path).completeBaseName()) : QList<PlMusicTrack>();
    for (const PlMusicTrack& track : tracks) {
        const int answer = PlAlert::runAlertPanel(
            QStringLiteral("Found Track"),
            QStringLiteral(
                "Found a track with title \"%1\" from the album \"%2\" by the artist %3. Is this the "
                "correct one?")
                .arg(track.name, track.album, track.artist),
            QStringLiteral("Correct"), QStringLiteral("Try Again"), QStringLiteral("Cancel"));
        // Cancel ends the whole search without the closing message, while "Try Again" moves on to
        // the next track found.
        if (answer == PlAlert::OtherReturn)
            return;
        if (answer != PlAlert::DefaultReturn)
            continue;
        // The view may be gone or its text edited while a panel was open. characterCount includes
        // the final paragraph separator, hence the - 1: "abc" counts 4, so a link from 1 with
        // length 2 ends at 3 and still fits.
        if (!target || length <= 0 || start < 0 ||
            start + length > target->document()->characterCount() - 1 ||
            target->characterFormatAt(start).anchorHref() != clickedLink) {
            PlLog::log(QStringLiteral("The music link to %1 is no longer in the text").arg(path));
            return;
        }
        QTextCursor cursor(target->document());
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        // Holds the anchor properties alone, so merging it leaves the other formatting of the
        // range, the picture included, as it was.
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(linkPrefix() + escapedPath(track.location));
        // A change of the text like any other, so the session is marked edited and saves it.
        cursor.mergeCharFormat(link);
        return;
    }
    // Reached when there is no player, when the search finds nothing and when the user has turned
    // down each track.
    PlAlert::runAlertPanel(QStringLiteral("Could Not Find File"),
                           QStringLiteral("The music file \"%1\" could not be found").arg(fileName),
                           QStringLiteral("OK"));
}

QFont MusicPlayerBridge::artistFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    font.setBold(true);
    return font;
}

QFont MusicPlayerBridge::titleFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    font.setBold(false);
    return font;
}

QString MusicPlayerBridge::fittedText(const QString& text, const QFont& font, int pictureWidth)
{
    // Measured at the picture's resolution; a screen's metrics would shorten the text at the wrong
    // width. A picture 200 wide leaves 166 for the text.
    const QFontMetricsF metrics = pictureMetrics(font);
    return TWKStringExtensions::stringByEllipsingToFitWidth(
        text, pictureWidth - iconStripWidth,
        [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
}

QImage MusicPlayerBridge::imageForTrackWithTitle(const QString& title, const QString& artist) const
{
    QImage picture = TWKImageExtensions::imageNamed(QStringLiteral("iTunes_Link"))
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) {
        PlLog::log(QStringLiteral("Missing application image iTunes_Link"));
        return picture;
    }
    // Set before the painter is opened, so that fonts are drawn at the size pictureMetrics
    // measures.
    picture.setDotsPerMeterX(kPointsPerMetre);
    picture.setDotsPerMeterY(kPointsPerMetre);
    const int width = picture.width();
    const int height = picture.height();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);

    // The text area: right of the icon strip, 4 points in from top and bottom, in two halves.
    const qreal halfHeight = (height - 8) / 2.0;
    // In a picture 40 high each half is (40 - 8) / 2 = 16 high: the artist's starts at 4, the
    // title's at 20.
    const auto drawLine = [&](const QString& text, const QFont& font, qreal halfTop) {
        if (text.isEmpty())
            return;
        const QFontMetricsF metrics = pictureMetrics(font);
        // Centres the line in its half. With a half of 16 from 4, ascent 10 and descent 3, the top
        // is 4 + 1.5 = 5.5; drawText wants the baseline, so the text goes to 15.5.
        const qreal lineTop = halfTop + (halfHeight - (metrics.ascent() + metrics.descent())) / 2;
        painter.setFont(font);
        painter.drawText(QPointF(iconStripWidth, lineTop + metrics.ascent()), fittedText(text, font, width));
    };
    drawLine(artist, artistFont(), 4);
    drawLine(title, titleFont(), 4 + halfHeight);

    // The icon: 30 x 30 points, 2 from the left and 5 above the bottom edge.
    const QImage icon = m_player ? m_player->icon(30) : QImage();
    // The icon ends at 2 + 30 = 32, short of the texts at 34. Without a player or an icon the
    // background shows there.
    if (!icon.isNull())
        painter.drawImage(QRectF(2, height - 5 - 30, 30, 30), icon);
    return picture;
}
