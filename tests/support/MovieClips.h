#pragma once

// Small movie and sound files made with the real ffmpeg, and what a movie shows at a moment.

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace MovieClips {

inline bool ffmpegPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

inline bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                       QStringLiteral("error"), QStringLiteral("-y")} +
                                               arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// A clip of one colour with silent sound, as the camera records it: H.264 and AAC in "mov",
// 64 x 48 at 10 frames a second.
inline bool makeColourClip(const QString& path, const QString& colour, double seconds)
{
    const QString length = QString::number(seconds);
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=%1:s=64x48:r=10:d=%2").arg(colour, length),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("anullsrc=r=44100:cl=mono"), QStringLiteral("-t"), length,
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
}

// A short sound file with tags (the format follows the extension).
inline bool makeSoundFile(const QString& path, const QString& title, const QString& artist,
                          const QString& album)
{
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=d=0.2"), QStringLiteral("-metadata"),
                      QStringLiteral("title=") + title, QStringLiteral("-metadata"),
                      QStringLiteral("artist=") + artist, QStringLiteral("-metadata"),
                      QStringLiteral("album=") + album, path});
}

// The colour in the middle of the frame shown at `seconds`; invalid when none could be read.
inline QColor frameColourAt(const QString& movie, double seconds)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("frame.png"));
    if (!runFfmpeg({QStringLiteral("-ss"), QString::number(seconds), QStringLiteral("-i"), movie,
                    QStringLiteral("-frames:v"), QStringLiteral("1"), picture}))
        return {};
    const QImage frame(picture);
    return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

} // namespace MovieClips
