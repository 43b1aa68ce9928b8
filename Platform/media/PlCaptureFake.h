#pragma once

#include "PlCapture.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class PlCaptureFakeSession;

// A capture backend for tests: the devices it offers are set by the test, a segment is a file
// written when its report comes (from the event loop after it closed, or when the test releases
// held reports), and frames are sent by the test from a thread of their own. Each segment's
// bytes are a copy of the next file of `segmentSources` (round the list), or a short text
// naming the segment when the list is empty.
class PlCaptureFake : public PlCaptureBackend
{
public:
    bool canCapture(QString* reason) override;
    QList<PlCaptureDevice> videoDevices() override { return cameras; }
    std::optional<PlCaptureDevice> defaultSoundDevice() override { return soundDevice; }
    std::optional<PlCaptureDevice> defaultDevice(PlCaptureSession::Mode mode) override;
    std::unique_ptr<PlCaptureSession> createSession(PlCaptureSession::Mode mode) override;

    // Cameras 1 to `count`, described "Camera 1", "Camera 2", ...
    static QList<PlCaptureDevice> makeCameras(int count);
    static PlCaptureDevice makeMicrophone();

    QList<PlCaptureDevice> cameras;
    std::optional<PlCaptureDevice> soundDevice = makeMicrophone();
    QString missingForCapture;     // non-empty: canCapture() fails with this reason
    QStringList segmentSources;    // files whose bytes the segments get, in turn
    QStringList unopenableDevices; // ids of devices whose opening fails
    bool holdSegmentReports = false;
    bool framesAvailable = true;

    // The newest session, while it lives.
    PlCaptureFakeSession* lastSession() const;

private:
    QPointer<PlCaptureFakeSession> m_lastSession;
    int m_segmentsWritten = 0;
    friend class PlCaptureFakeSession;
};

class PlCaptureFakeSession : public PlCaptureSession
{
    Q_OBJECT

public:
    PlCaptureFakeSession(Mode mode, PlCaptureFake& backend);

    bool openDevice(const PlCaptureDevice& device, QString* error) override;
    bool addSoundInput(QString* error) override;
    void setVideoHeight(int lines) override { m_videoHeight = lines; }
    void attachPreview(QWidget* container) override { m_preview = container; }
    void startRunning() override { m_running = true; }
    void stopRunning() override { m_running = false; }
    void recordToFile(const QString& path) override;
    bool isRecording() const override { return !m_recordingPath.isEmpty(); }
    bool startFrameOutput(QString* error) override;

    // Sends a frame (a null picture: a delivery without one) from a thread of its own and waits
    // until the receiver has taken it.
    void sendFrameFromAnotherThread(const QImage& picture);
    // Reports the segments that closed while reports were held, in order.
    void releaseSegmentReports();

    std::optional<PlCaptureDevice> openedDevice() const { return m_device; }
    bool hasSoundInput() const { return m_soundInput; }
    int videoHeight() const { return m_videoHeight; }
    bool isRunning() const { return m_running; }
    bool hasPreview() const { return m_preview != nullptr; }
    bool frameOutputStarted() const { return m_frameOutput; }
    QStringList closedSegments() const { return m_closed; }

private:
    void closeSegment();
    void finishSegment(const QString& path);

    PlCaptureFake& m_backend;
    std::optional<PlCaptureDevice> m_device;
    bool m_soundInput = false;
    int m_videoHeight = 0;
    bool m_running = false;
    bool m_frameOutput = false;
    QPointer<QWidget> m_preview;
    QString m_recordingPath;
    QStringList m_closed;
    QStringList m_heldReports;
};
