/*
 * Holds the process-wide recorder pointer and the fixed list of clip extensions.
 */
#include "TWClipRecorder.h"

namespace {

// Returned by reference so that getter and setter share one slot. It starts null, and replacing a
// recorder deletes nothing, so whoever owns one must reset the slot before destroying it.
TWClipRecorder*& installedRecorder()
{
    static TWClipRecorder* recorder = nullptr;
    return recorder;
}

} // namespace

TWClipRecorder* TWClipRecorder::sharedRecorder()
{
    return installedRecorder();
}

void TWClipRecorder::setSharedRecorder(TWClipRecorder* recorder)
{
    installedRecorder() = recorder;
}

const QStringList& TWClipRecorder::movieFileExtensions()
{
    static const QStringList extensions{
        QStringLiteral("mov"), QStringLiteral("mp4"),  QStringLiteral("m4v"),  QStringLiteral("m4a"),
        QStringLiteral("avi"), QStringLiteral("mkv"),  QStringLiteral("webm"), QStringLiteral("ogv"),
        QStringLiteral("oga"), QStringLiteral("ogg"),  QStringLiteral("opus"), QStringLiteral("wav"),
        QStringLiteral("mp3"), QStringLiteral("aac"),  QStringLiteral("flac"), QStringLiteral("3gp"),
        QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("aif"),  QStringLiteral("aiff")};
    return extensions;
}
