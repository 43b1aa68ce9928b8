/*
 * Finds cameras and sound inputs through Qt Multimedia and records clips from them as a series of
 * segments. A session is built without inputs: openDevice and addSoundInput must supply them
 * before recordToFile can record anything. Each path given to recordToFile becomes one segment,
 * and the recorder's signals lead to reportSegment, which emits segmentFinished and starts a
 * segment that had to wait. m_segmentPath and m_waitingSegment carry that state between the calls.
 * Camera, microphone and picture output outlive the segments, while the capture session and
 * recorder are replaced for each.
 */
#include "PlCaptureQt.h"

#include "PlLog.h"
#include "PlMovieFiles.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <cmath>

namespace {

// GStreamer ships FFmpeg's AAC encoder (gstreamer1.0-libav) without a rank, and Qt Multimedia
// offers only ranked encoders: without this, no AAC, and so no "mov" or "m4a" clip, can be
// recorded. It must be in the environment before Qt Multimedia starts GStreamer, so it is set
// when this library loads. A rank the user set for that encoder is left alone.
void rankAacEncoder()
{
    const QByteArray name = "GST_PLUGIN_FEATURE_RANK";
    QByteArray ranks = qgetenv(name.constData());
    // A mention of the encoder in the user's value, with whatever rank, ends the work here.
    if (ranks.contains("avenc_aac"))
        return;
    // The variable is a comma-separated list, so the user's other ranks are kept: "x:NONE" becomes
    // "x:NONE,avenc_aac:PRIMARY", and an unset variable becomes just "avenc_aac:PRIMARY".
    ranks += QByteArray(ranks.isEmpty() ? "" : ",") + "avenc_aac:PRIMARY";
    qputenv(name.constData(), ranks);
}
// Runs during static initialization, which is before any code of this library can create a Qt
// Multimedia object.
Q_CONSTRUCTOR_FUNCTION(rankAacEncoder)

QMediaFormat clipFormat(PlCaptureSession::Mode mode)
{
    // The containers and codecs here are the ones canCapture looks for; a change to one needs the
    // same change in the other.
    if (mode == PlCaptureSession::Mode::Audio) {
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        return format;
    }
    QMediaFormat format(QMediaFormat::QuickTime);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    return format;
}

PlCaptureDevice fromCamera(const QCameraDevice& camera)
{
    // Qt's device id is a byte array. openDevice finds the camera again by converting each id in
    // the same way and comparing the texts, so both conversions must stay alike.
    return {QString::fromUtf8(camera.id()), camera.description(), true, false};
}

PlCaptureDevice fromSoundInput(const QAudioDevice& input)
{
    return {QString::fromUtf8(input.id()), input.description(), false, true};
}

// Holds on to the video frame and converts it only when toImage is called, so a frame nobody looks
// at costs no conversion.
class QtFrame : public PlCaptureFrame
{
public:
    explicit QtFrame(const QVideoFrame& frame) : m_frame(frame) {}
    QImage toImage() const override { return m_frame.toImage(); }

private:
    QVideoFrame m_frame;
};

// Qt 6.4's GStreamer recorder records reliably only once per capture session: a second
// record() on the same session often ends at once with an empty file. So every segment is
// recorded by a capture session and recorder of its own, to which the camera, the microphone
// and the preview move; a segment asked for while the previous one is still being finished
// starts when that one has reported.
class PlCaptureQtSession : public PlCaptureSession
{
public:
    explicit PlCaptureQtSession(Mode mode)
        : PlCaptureSession(mode), m_session(std::make_unique<QMediaCaptureSession>())
    {
    }

    ~PlCaptureQtSession() override
    {
        // The receiver is cleared before anything is torn down, because the sink may still deliver
        // frames from another thread.
        setFrameReceiver({});
        // Destroying a recorder that is still running can make it report a stop. Without the
        // disconnect that signal would reach reportSegment while the members it uses are being
        // destroyed. A segment still open at this point therefore gets no segmentFinished.
        if (m_recorder)
            QObject::disconnect(m_recorder.get(), nullptr, this, nullptr);
        if (m_camera)
            m_camera->stop();
    }

    // In audio mode the id is looked up among the sound inputs, otherwise among the cameras
    // connected at this moment. A device that was listed earlier but has since been unplugged ends
    // in the error after the loop.
    bool openDevice(const PlCaptureDevice& device, QString* error) override
    {
        if (mode() == Mode::Audio)
            return openSoundInput(device.id, error);
        for (const QCameraDevice& camera : QMediaDevices::videoInputs()) {
            if (QString::fromUtf8(camera.id()) != device.id)
                continue;
            auto opened = std::make_unique<QCamera>(camera);
            // A camera that fails at once is dropped here, before the session or m_camera has
            // changed.
            if (opened->error() != QCamera::NoError) {
                setError(error, opened->errorString());
                return false;
            }
            QObject::connect(opened.get(), &QCamera::errorOccurred, this,
                             [](QCamera::Error, const QString& message) {
                                 PlLog::log(QStringLiteral("The camera failed: %1").arg(message));
                             });
            // The session is pointed at the new camera first, because the assignment that follows
            // destroys the one opened before. The session does not own the camera; m_camera does.
            m_session->setCamera(opened.get());
            m_camera = std::move(opened);
            return true;
        }
        setError(error, QStringLiteral("The camera %1 is not connected.").arg(device.description));
        return false;
    }

    // Adds sound to a camera session. The default input's id goes through openSoundInput, so it is
    // looked up in the device list like one the caller chose.
    bool addSoundInput(QString* error) override
    {
        const QAudioDevice input = QMediaDevices::defaultAudioInput();
        if (input.isNull()) {
            setError(error, QStringLiteral("There is no sound input device."));
            return false;
        }
        return openSoundInput(QString::fromUtf8(input.id()), error);
    }

    // Read when a segment starts, so a change does not touch the one being recorded. With 0 or
    // less the recorder picks the size itself.
    void setVideoHeight(int lines) override { m_videoHeight = lines; }

    void attachPreview(QWidget* container) override
    {
        // One preview per session: further calls do nothing while the first widget exists. If its
        // container has deleted it, m_preview is null again and a new one can be attached.
        if (!container || m_preview)
            return;
        auto* layout = container->layout();
        if (!layout) {
            layout = new QVBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // The container is the parent and deletes the widget, which is why the session holds it
        // only through a QPointer.
        m_preview = new QVideoWidget(container);
        layout->addWidget(m_preview);
        m_session->setVideoOutput(m_preview.data());
    }

    void startRunning() override
    {
        if (m_camera)
            m_camera->start();
    }

    void stopRunning() override
    {
        // Cleared before the recorder stops, so that the report caused by the stop finds no
        // segment to start.
        m_waitingSegment.clear();
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
        if (m_camera)
            m_camera->stop();
    }

    // An empty path closes the segment, any other opens one. Opening does not close the current
    // one: for two clips in a row the calls are "a.mov", "", "b.mov". If "a.mov" is still being
    // finished at the third call, "b.mov" waits until it has been reported.
    void recordToFile(const QString& path) override
    {
        if (path.isEmpty()) {
            closeSegment();
            return;
        }
        if (!m_segmentPath.isEmpty() || !m_waitingSegment.isEmpty()) {
            // There is room for one waiting segment, and the path asked for first keeps the place.
            if (m_waitingSegment.isEmpty())
                m_waitingSegment = path;
            return;
        }
        startSegment(path);
    }

    // Stays true after a close until the recorder has stopped and reportSegment has run, and also
    // while a segment waits.
    bool isRecording() const override { return !m_segmentPath.isEmpty() || !m_waitingSegment.isEmpty(); }

    bool startFrameOutput(QString* error) override
    {
        if (!m_camera) {
            setError(error, QStringLiteral("There is no camera to take pictures from."));
            return false;
        }
        // With a preview its own sink supplies the frames, so the picture stays on screen. Without
        // one a sink is created here and becomes the session's video output.
        QVideoSink* sink = m_preview ? m_preview->videoSink() : nullptr;
        if (!sink) {
            m_sink = std::make_unique<QVideoSink>();
            m_session->setVideoOutput(m_sink.get());
            sink = m_sink.get();
        }
        // A second connection to the same sink would deliver every frame twice.
        if (m_frameConnection)
            return true;
        // Direct: the frame is taken on the thread that delivers it.
        m_frameConnection = QObject::connect(
            sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) {
                // An invalid frame is passed on as a null pointer, so the receiver must expect
                // null. It must also expect to be called outside the window's thread.
                deliverFrame(frame.isValid() ? std::make_shared<QtFrame>(frame) : nullptr);
            },
            Qt::DirectConnection);
        return true;
    }

private:
    static void setError(QString* error, const QString& message)
    {
        if (error)
            *error = message;
    }

    bool openSoundInput(const QString& id, QString* error)
    {
        // The list is read anew each time, so an input that has been unplugged is not found and
        // leaves the present one in place.
        for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
            if (QString::fromUtf8(input.id()) != id)
                continue;
            m_audioInput = std::make_unique<QAudioInput>(input);
            m_session->setAudioInput(m_audioInput.get());
            return true;
        }
        setError(error, QStringLiteral("The sound input is not connected."));
        return false;
    }

    // The output that startSegment hands to the next session: the session's own sink if there is
    // one, else the preview, else null. The sink object stays the same across segments, so the
    // frame connection made in startFrameOutput keeps working.
    QObject* videoOutput() const
    {
        if (m_sink)
            return m_sink.get();
        return m_preview.data();
    }

    // The order matters: detach everything from the old session, attach it to the new one, set up
    // the recorder, store the path, and only then record.
    void startSegment(const QString& path)
    {
        // The inputs and the picture move to a new session with a new recorder.
        auto session = std::make_unique<QMediaCaptureSession>();
        // The old session has to let go of the camera, input, output and recorder first, since
        // each of them serves one session at a time.
        m_session->setCamera(nullptr);
        m_session->setAudioInput(nullptr);
        m_session->setVideoOutput(nullptr);
        m_session->setRecorder(nullptr);
        session->setCamera(m_camera.get());
        session->setAudioInput(m_audioInput.get());
        session->setVideoOutput(videoOutput());
        // Destroys the previous segment's recorder, so this method must not run from inside one of
        // that recorder's signals.
        m_recorder = std::make_unique<QMediaRecorder>();
        m_recorder->setMediaFormat(clipFormat(mode()));
        m_recorder->setQuality(QMediaRecorder::NormalQuality);
        if (mode() == Mode::Video && m_videoHeight > 0)
            m_recorder->setVideoResolution(videoResolution());
        QObject::connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this,
                         [this](QMediaRecorder::Error, const QString& message) {
                             m_segmentError = message;
                             PlLog::log(QStringLiteral("Recording failed: %1").arg(message));
                             // A recorder that fails before it gets going stays stopped and sends
                             // no state change, so the segment is reported here. If it is still
                             // running, the later change to stopped reports it together with the
                             // stored message.
                             if (m_recorder->recorderState() == QMediaRecorder::StoppedState)
                                 reportSegment();
                         });
        QObject::connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this,
                         [this](QMediaRecorder::RecorderState state) {
                             if (state == QMediaRecorder::StoppedState)
                                 reportSegment();
                         });
        session->setRecorder(m_recorder.get());
        m_session = std::move(session);
        // Set before record(), which can fail at once and emit errorOccurred. reportSegment
        // ignores calls while the path is empty, so with a later assignment that failure would be
        // lost.
        m_segmentPath = path;
        m_segmentError.clear();
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        m_recorder->record();
    }

    void closeSegment()
    {
        if (!m_waitingSegment.isEmpty()) {
            // Asked for and closed before it could start: it holds nothing.
            const QString path = std::exchange(m_waitingSegment, {});
            // Queued, so that segmentFinished arrives after recordToFile has returned to its
            // caller.
            QMetaObject::invokeMethod(
                this, [this, path] { emit segmentFinished(path, QStringLiteral("Nothing was recorded.")); },
                Qt::QueuedConnection);
            return;
        }
        // This only asks for the end. The file is finished when the recorder reports the stopped
        // state, and segmentFinished follows from there.
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
    }

    // The camera's proportions, 4:3 when it does not tell them; encoders want even sizes.
    QSize videoResolution() const
    {
        const QSize camera = m_camera ? m_camera->cameraFormat().resolution() : QSize();
        const double aspect =
            camera.isValid() && camera.height() > 0 ? double(camera.width()) / camera.height() : 4.0 / 3.0;
        // Halving, rounding and doubling makes the width even. With 480 lines and a 1280x720
        // camera, 480 * 1.778 / 2 is 426.7, rounded to 427, which gives 854x480; at 4:3 it is
        // 640x480. The height is passed on unchanged.
        return QSize(int(std::lround(m_videoHeight * aspect / 2.0)) * 2, m_videoHeight);
    }

    void reportSegment()
    {
        // An error and a state change can both lead here for one segment. The first call empties
        // m_segmentPath and the second returns, so the segment is reported once.
        if (m_segmentPath.isEmpty())
            return;
        const QString path = std::exchange(m_segmentPath, {});
        // The recorder may have given the file an extension of its own.
        const QString written = m_recorder->actualLocation().toLocalFile();
        // Moves the file to the name the caller knows, but only when nothing exists there yet.
        if (!written.isEmpty() && written != path && QFile::exists(written) && !QFile::exists(path))
            QFile::rename(written, path);
        // The error text is empty when the recorder reported no error.
        emit segmentFinished(path, m_segmentError);
        // Queued because the recorder's signal is still being delivered here, and startSegment
        // destroys that recorder.
        if (!m_waitingSegment.isEmpty())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Checked again since things may have changed before the queued call runs:
                    // stopRunning or a close may have dropped the waiting segment, or another may
                    // have started.
                    if (!m_waitingSegment.isEmpty() && m_segmentPath.isEmpty())
                        startSegment(std::exchange(m_waitingSegment, {}));
                },
                Qt::QueuedConnection);
    }

    // Members are destroyed from last to first, so the sink, sound input and camera go before the
    // recorder and the session that refer to them.
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QAudioInput> m_audioInput;
    std::unique_ptr<QVideoSink> m_sink;
    QPointer<QVideoWidget> m_preview;
    QMetaObject::Connection m_frameConnection;
    QString m_segmentPath;    // the segment being recorded or finished
    QString m_waitingSegment; // asked for while the previous one was being finished
    QString m_segmentError;
    int m_videoHeight = 0;
};

} // namespace

// Gathers everything that is missing before answering, so that one message names all of it along
// with the packages to install.
bool PlCaptureQt::canCapture(QString* reason)
{
    QStringList missing;
    QStringList packages;
    QMediaFormat movie(QMediaFormat::QuickTime);
    QMediaFormat sound(QMediaFormat::Mpeg4Audio);
    if (!movie.supportedVideoCodecs(QMediaFormat::Encode).contains(QMediaFormat::VideoCodec::H264)) {
        missing.append(QStringLiteral("the H.264 video encoder"));
        packages << QStringLiteral("gstreamer1.0-plugins-good")
                 << QStringLiteral("gstreamer1.0-plugins-ugly");
    }
    // Both containers are asked, because video clips carry AAC in "mov" and sound clips carry it
    // in "m4a".
    if (!movie.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC) ||
        !sound.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC)) {
        missing.append(QStringLiteral("the AAC sound encoder"));
        packages << QStringLiteral("gstreamer1.0-plugins-good") << QStringLiteral("gstreamer1.0-libav");
    }
    QStringList tools;
    if (!PlMovieFiles::toolsPresent(&tools)) {
        missing.append(tools.join(QLatin1String(" and ")));
        packages << QStringLiteral("ffmpeg");
    }
    if (missing.isEmpty())
        return true;
    // Two missing encoders both name gstreamer1.0-plugins-good; the user should read it once.
    packages.removeDuplicates();
    if (reason)
        *reason =
            QStringLiteral("Recording clips needs %1, which %2 not installed. Install %3, then try again.")
                .arg(missing.join(QLatin1String(", ")),
                     missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                     packages.join(QLatin1String(", ")));
    return false;
}

// Reads the connected cameras at each call and keeps nothing, so the list can be out of date by
// the time a device is opened.
QList<PlCaptureDevice> PlCaptureQt::videoDevices()
{
    QList<PlCaptureDevice> devices;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        devices.append(fromCamera(camera));
    return devices;
}

std::optional<PlCaptureDevice> PlCaptureQt::defaultSoundDevice()
{
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull())
        return std::nullopt;
    return fromSoundInput(input);
}

// Audio mode asks for the default microphone, other modes for the default camera. No value means
// that no such device is connected.
std::optional<PlCaptureDevice> PlCaptureQt::defaultDevice(PlCaptureSession::Mode mode)
{
    if (mode == PlCaptureSession::Mode::Audio)
        return defaultSoundDevice();
    const QCameraDevice camera = QMediaDevices::defaultVideoInput();
    if (camera.isNull())
        return std::nullopt;
    return fromCamera(camera);
}

// The caller owns the session and has to open a device on it before frames can be taken or clips
// recorded.
std::unique_ptr<PlCaptureSession> PlCaptureQt::createSession(PlCaptureSession::Mode mode)
{
    return std::make_unique<PlCaptureQtSession>(mode);
}
