#pragma once

#include "PlAttributedString.h"
#include "PlMusicPlayer.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>

#include <optional>

class TWEntryView;

// The editor's way to the music player: links to tracks, dragged tracks, playing a linked track
// and finding a track whose file has moved.
//
// A link is a small picture in the text (the player's icon, the artist and the title) whose link
// is "itns://" followed by the track file's absolute path, percent-escaped in UTF-8. In the text
// it is three characters: a blank, the picture (a file attachment "iTunes Link.tiff" carrying
// the link and nothing else) and a blank, both blanks in the attributes of the text around.
//
// The player is PlMusicPlayer (MPRIS); a bridge without one still makes links, but knows no
// current track, plays nothing and finds nothing.
class MusicPlayerBridge
{
public:
    explicit MusicPlayerBridge(PlMusicPlayer* player = nullptr);
    virtual ~MusicPlayerBridge();

    // The installed bridge, or one without a player. Not owned by the caller.
    static MusicPlayerBridge* sharedInstance();
    // Installs a bridge (not owned; nullptr goes back to the one without a player).
    static void setSharedInstance(MusicPlayerBridge* bridge);
    // The bridge over the desktop's music player, made on first use; the main window installs it.
    static MusicPlayerBridge* desktopBridge();

    // The drag type of music-player tracks: an XML property list {"Tracks": {id: {"Location": a
    // file address, "Name", "Artist"}}}.
    static QString trackDragType() { return QStringLiteral("application/x-penloft-music-tracks"); }
    static QString linkPrefix() { return QStringLiteral("itns://"); }
    static QString linkPictureFileName() { return QStringLiteral("iTunes Link.tiff"); }
    // A path as it is written into a link: percent-escaped in UTF-8, "/" kept.
    static QString escapedPath(const QString& path);

    PlMusicPlayer* player() const { return m_player; }

    virtual std::optional<PlMusicTrack> currentTrack();
    // One link per dragged track that is a local file, in the order of the tracks' keys.
    virtual PlAttributedString linksFromDraggedData(const QByteArray& data,
                                                    const PlCharAttributes& attributes);
    // The link for a track; empty when the track is not a file.
    virtual PlAttributedString linkForTrack(const PlMusicTrack& track, const PlCharAttributes& attributes);
    PlAttributedString linkForTrackWithEscapedPath(const QString& escapedPath, const QString& title,
                                                   const QString& artist, const PlCharAttributes& attributes);
    // Plays the file in the player. The path comes from a link, which may come from anywhere: only
    // an absolute path to a regular file that is audio by its name and by its content is played.
    virtual void playTrackWithPath(const QString& path);
    // The file of the link over [start, start + length) of the view is gone: asks the user to
    // search the library for it and rewrites the link to the track the user accepts.
    virtual void locateTrackWithDefunctPath(const QString& path, int start, int length, TWEntryView* view);

    // The link's picture: the background "iTunes_Link" with the player's icon at the left, the
    // artist in the upper and the title in the lower half of the rest, each shortened in the
    // middle when it is too wide. One pixel per point.
    QImage imageForTrackWithTitle(const QString& title, const QString& artist) const;
    // The texts as they are drawn into the picture of `width` points.
    static QString fittedText(const QString& text, const QFont& font, int pictureWidth);
    static QFont artistFont();
    static QFont titleFont();
    // Where the texts go: the picture minus the icon strip at the left.
    static constexpr int iconStripWidth = 34;

    static bool isPlayableAudioFile(const QString& path);

private:
    PlMusicPlayer* m_player;
};
