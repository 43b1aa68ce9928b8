#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// A track of the music player or of the music library.
struct PlMusicTrack
{
    QString name;
    QString album;
    QString artist;
    QString location; // the absolute path of the track's file; empty when it is not a file
};

// The desktop's music player, spoken to over MPRIS on the session bus, and the user's music
// folder as its library.
//
// Of the running players the one playing now is used, else the first by bus name. Its
// "Metadata" (xesam:url, xesam:title, xesam:artist, xesam:album) is the current track, "OpenUri"
// plays a file and its "DesktopEntry" names the icon. MPRIS has no library search, so the
// library is the music folder (QStandardPaths::MusicLocation), walked without following links,
// with the titles, albums and artists read from the files' tags (TagLib).
class PlMusicPlayer
{
public:
    PlMusicPlayer();

    // The bus name of the player spoken to; empty when no player is running.
    QString playerName() const;
    bool isRunning() const { return !playerName().isEmpty(); }

    // The player's current track; nothing without a player or track.
    std::optional<PlMusicTrack> currentTrack() const;

    // Plays the file at the absolute `path`: in the running player, or, with none running, in
    // the desktop's application for the file's type. True when one of them took it.
    bool playFile(const QString& path) const;

    // The library's audio files whose name without its extension is `baseName` (letter case
    // aside), in the order of their paths.
    QList<PlMusicTrack> searchLibrary(const QString& baseName) const;

    // The running player's icon at `size` pixels; null when there is no player or icon.
    QImage icon(int size) const;

    QString libraryFolder() const { return m_libraryFolder; }
    void setLibraryFolder(const QString& folder) { m_libraryFolder = folder; }

    // How long a call to the player may take before it counts as unanswered.
    static constexpr int callTimeoutMs = 3000;

private:
    QString m_libraryFolder;
};
