#pragma once

#include <QString>
#include <QStringList>

class TWJSessionDelegate;

// The editor's way to the recording window of video and audio clips. The main window installs
// TWVideoEntryController's recorder; without one, or when capture cannot run here, the Insert
// commands show "Recording not available". A recorder inserts what it recorded through the
// session controller it was given (insertVideoClipFromPath, insertGraphicFromPath).
class TWClipRecorder
{
public:
    enum CaptureType
    {
        Video = 1,
        Audio = 2
    };

    virtual ~TWClipRecorder() = default;

    // The installed recorder, or nullptr. Not owned.
    static TWClipRecorder* sharedRecorder();
    static void setSharedRecorder(TWClipRecorder* recorder);

    // Whether capture can run on this system; when not, why (for the log and the alert).
    virtual bool canCapture(QString* reason) = 0;
    // Runs the recording window application-modally for the type.
    virtual void runCaptureForType(CaptureType type, TWJSessionDelegate* sessionDelegate) = 0;

    // The extensions of the clip files the recorder writes, and of movie and sound files in
    // general (lower case, without the dot).
    static const QStringList& movieFileExtensions();
};
