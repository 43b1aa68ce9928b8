#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Movie files through FFmpeg's command-line tools (run with argument lists, never a shell):
// joining recorded segments into one movie and reading a movie's duration.
namespace PlMovieFiles {

// Whether "ffmpeg" and "ffprobe" can be run; `missing` names those that cannot.
bool toolsPresent(QStringList* missing = nullptr);

// Joins the segment files, in order, into `output` (which must not exist): the streams are
// copied, not encoded again, so the segments must share their formats. A segment that is
// missing or empty contributes nothing; a single remaining segment is copied as it is. The
// movie appears at `output` whole or not at all; false (with `error`) when nothing could be
// joined.
bool joinMovies(const QStringList& segments, const QString& output, QString* error = nullptr);

// The movie's duration in seconds: nothing when the file cannot be read as a movie, 0 when it
// can but tells no duration.
std::optional<double> durationInSeconds(const QString& path);

// A time as days, hours, minutes, seconds and milliseconds: "D:HH:MM:SS.mmm".
QString timeText(double seconds);

} // namespace PlMovieFiles
