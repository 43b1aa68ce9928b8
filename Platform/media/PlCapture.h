#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Recording video and sound clips: the devices a clip can be recorded from, and a capture session
// that shows a live picture, records segment files one after the other and hands out camera
// frames for stills. The backend in use is Qt Multimedia on GStreamer unless another one was set
// (tests set the fake one, PlCaptureFake.h), chosen in PlCapture::backend() only.

// A device to record from: a camera (video clips) or a sound input (audio clips).
struct PlCaptureDevice
{
    QString id;
    QString description; // what the user sees in the device list
    bool hasVideo = false;
    bool hasSound = false; // sound of its own: no microphone is added beside it

    bool operator==(const PlCaptureDevice& other) const = default;
};

// One camera frame. It may be made on a capture thread; its picture is read on the main thread.
class PlCaptureFrame
{
public:
    virtual ~PlCaptureFrame() = default;
    virtual QImage toImage() const = 0;
};
using PlCaptureFramePtr = std::shared_ptr<const PlCaptureFrame>;

// A frame that already is a picture.
class PlCaptureImageFrame : public PlCaptureFrame
{
public:
    explicit PlCaptureImageFrame(QImage image) : m_image(std::move(image)) {}
    QImage toImage() const override { return m_image; }

private:
    QImage m_image;
};

// One window's capture: a device (and a microphone beside a camera), a live preview, segment
// recording and the frame output. Made by the backend, used on the main thread; only the frame
// receiver is called on another thread.
class PlCaptureSession : public QObject
{
    Q_OBJECT

public:
    enum class Mode
    {
        Video, // camera with sound, "mov": H.264 and AAC
        Audio  // sound only, "m4a": AAC
    };
    // Called for every frame once the frame output is started, on whatever thread the capture
    // delivers frames on; a null frame stands for a delivery without a picture.
    using FrameReceiver = std::function<void(const PlCaptureFramePtr& frame)>;

    explicit PlCaptureSession(Mode mode, QObject* parent = nullptr);
    ~PlCaptureSession() override;

    Mode mode() const { return m_mode; }

    // Takes the device as the session's input; false (with `error`) when it cannot be opened.
    virtual bool openDevice(const PlCaptureDevice& device, QString* error) = 0;
    // Adds the default sound input beside a camera; false (with `error`) when there is none or it
    // cannot be opened: the clip is then recorded without sound.
    virtual bool addSoundInput(QString* error) = 0;
    // The height in lines of the recorded picture (120, 240, 480); the width follows the camera's
    // proportions. Applies to the next segment.
    virtual void setVideoHeight(int lines) = 0;
    // Shows the live picture inside `container` (video mode).
    virtual void attachPreview(QWidget* container) = 0;
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;

    // Starts a segment into `path` (which must not exist), or with an empty path closes the
    // segment being recorded. Each segment ends with segmentFinished, sent from the event loop
    // once its file is complete (also when recording it failed: `error` then says why).
    virtual void recordToFile(const QString& path) = 0;
    virtual bool isRecording() const = 0;

    // Starts delivering frames to the receiver; false (with `error`) when the session has no
    // frames to give.
    virtual bool startFrameOutput(QString* error) = 0;
    // Every frame delivered from now on goes to `receiver`; an empty one stops the deliveries.
    // After this returns, the previous receiver is never called again.
    void setFrameReceiver(FrameReceiver receiver);

signals:
    void segmentFinished(const QString& path, const QString& error);

protected:
    // Hands a frame to the receiver (any thread).
    void deliverFrame(const PlCaptureFramePtr& frame);

private:
    Mode m_mode;
    QMutex m_receiverLock;
    FrameReceiver m_receiver;
};

class PlCaptureBackend
{
public:
    virtual ~PlCaptureBackend() = default;

    // Whether clips can be recorded and joined here; when not, `reason` names what is missing
    // (encoders, the joining tools) and the packages that bring it.
    virtual bool canCapture(QString* reason) = 0;
    // Every camera, in the system's order.
    virtual QList<PlCaptureDevice> videoDevices() = 0;
    // The default sound input, if there is one.
    virtual std::optional<PlCaptureDevice> defaultSoundDevice() = 0;
    // The device a session takes when none is chosen: the default camera or sound input.
    virtual std::optional<PlCaptureDevice> defaultDevice(PlCaptureSession::Mode mode) = 0;
    virtual std::unique_ptr<PlCaptureSession> createSession(PlCaptureSession::Mode mode) = 0;
};

namespace PlCapture {

// The backend in use: Qt Multimedia unless another one was set.
PlCaptureBackend& backend();
// Sets the backend (nullptr goes back to Qt Multimedia).
void setBackend(std::unique_ptr<PlCaptureBackend> backend);

} // namespace PlCapture
