#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class TWEntryView;

// The editor's way to the music player: links to tracks ("itns://" followed by the track file's
// percent-escaped path), dragged tracks, playing and relocating a track. The player itself is
// reached by the music-player work; until a bridge is installed, the shared bridge knows no
// player: there is no current track, dragged tracks make no links and nothing plays.
class MusicPlayerBridge
{
public:
    virtual ~MusicPlayerBridge() = default;

    // The installed bridge, or the one without a player. Not owned by the caller.
    static MusicPlayerBridge* sharedInstance();
    // Installs a bridge (not owned; nullptr goes back to the one without a player).
    static void setSharedInstance(MusicPlayerBridge* bridge);

    // The drag type of music-player tracks in drag and drop.
    static QString trackDragType() { return QStringLiteral("application/x-penloft-music-tracks"); }

    // The playing or selected track's description, nothing when there is none.
    virtual std::optional<QVariantMap> currentTrack() { return std::nullopt; }
    // Links for the dragged tracks, with the text's attributes around them.
    virtual PlAttributedString linksFromDraggedData(const QByteArray& data,
                                                    const PlCharAttributes& attributes)
    {
        return {};
    }
    virtual PlAttributedString linkForTrack(const QVariantMap& track, const PlCharAttributes& attributes)
    {
        return {};
    }
    virtual void playTrackWithPath(const QString& path) {}
    // A link whose file is gone: the player is asked to find the track again and the link in
    // the range of the view is corrected.
    virtual void locateTrackWithDefunctPath(const QString& path, int start, int length, TWEntryView* view) {}
};
