#pragma once

#include "PlCapture.h"

// Capture on Qt Multimedia with its GStreamer backend (the FFmpeg backend of Qt 6.4 crashes on
// recording): cameras and the default sound input from QMediaDevices, QMediaCaptureSession with
// a QMediaRecorder writing H.264 and AAC into "mov" (video) or AAC into "m4a" (sound), and the
// preview's video sink as the frame output.
class PlCaptureQt : public PlCaptureBackend
{
public:
    bool canCapture(QString* reason) override;
    QList<PlCaptureDevice> videoDevices() override;
    std::optional<PlCaptureDevice> defaultSoundDevice() override;
    std::optional<PlCaptureDevice> defaultDevice(PlCaptureSession::Mode mode) override;
    std::unique_ptr<PlCaptureSession> createSession(PlCaptureSession::Mode mode) override;
};
