/*
 * Imitates a capture device for tests, with the backend's public fields deciding what succeeds. A
 * session closes a segment in recordToFile(), and its file is written and segmentFinished emitted
 * later, either from the event loop or by releaseSegmentReports(). Frames take a separate path:
 * startFrameOutput() must have succeeded before sendFrameFromAnotherThread() delivers anything.
 */
#include "PlCaptureFake.h"

#include "PlFileUtil.h"

#include <QMetaObject>

#include <thread>
#include <utility>

bool PlCaptureFake::canCapture(QString* reason)
{
    if (missingForCapture.isEmpty())
        return true;
    if (reason)
        *reason = missingForCapture;
    return false;
}

std::optional<PlCaptureDevice> PlCaptureFake::defaultDevice(PlCaptureSession::Mode mode)
{
    if (mode == PlCaptureSession::Mode::Audio)
        return soundDevice;
    if (cameras.isEmpty())
        return std::nullopt;
    return cameras.constFirst();
}

std::unique_ptr<PlCaptureSession> PlCaptureFake::createSession(PlCaptureSession::Mode mode)
{
    // The session keeps a reference to this backend, which must therefore outlive it. The caller
    // owns the session; m_lastSession is a QPointer and becomes null when it is destroyed.
    auto session = std::make_unique<PlCaptureFakeSession>(mode, *this);
    m_lastSession = session.get();
    return session;
}

QList<PlCaptureDevice> PlCaptureFake::makeCameras(int count)
{
    QList<PlCaptureDevice> devices;
    for (int i = 1; i <= count; ++i)
        devices.append({QStringLiteral("camera-%1").arg(i), QStringLiteral("Camera %1").arg(i), true, false});
    return devices;
}

PlCaptureDevice PlCaptureFake::makeMicrophone()
{
    return {QStringLiteral("microphone"), QStringLiteral("Microphone"), false, true};
}

PlCaptureFakeSession* PlCaptureFake::lastSession() const
{
    return m_lastSession;
}

PlCaptureFakeSession::PlCaptureFakeSession(Mode mode, PlCaptureFake& backend)
    : PlCaptureSession(mode), m_backend(backend)
{
}

bool PlCaptureFakeSession::openDevice(const PlCaptureDevice& device, QString* error)
{
    // A refused device leaves the one opened before in place.
    if (m_backend.unopenableDevices.contains(device.id)) {
        if (error)
            *error = QStringLiteral("The device %1 is busy.").arg(device.description);
        return false;
    }
    m_device = device;
    return true;
}

bool PlCaptureFakeSession::addSoundInput(QString* error)
{
    if (!m_backend.soundDevice) {
        if (error)
            *error = QStringLiteral("No sound input device.");
        return false;
    }
    m_soundInput = true;
    return true;
}

void PlCaptureFakeSession::recordToFile(const QString& path)
{
    // A new path also ends the open segment, so the calls "a", "b" and "" close a and then b, and
    // leave the session not recording.
    if (!m_recordingPath.isEmpty())
        closeSegment();
    m_recordingPath = path;
}

void PlCaptureFakeSession::closeSegment()
{
    // The path is cleared before any report, so isRecording() is already false when a closing call
    // returns. The queued report below has the session as its context and is dropped if the
    // session is destroyed first.
    const QString path = std::exchange(m_recordingPath, {});
    m_closed.append(path);
    if (m_backend.holdSegmentReports) {
        m_heldReports.append(path);
        return;
    }
    // A real capture reports a closed segment later, from the event loop.
    QMetaObject::invokeMethod(
        this, [this, path] { finishSegment(path); }, Qt::QueuedConnection);
}

void PlCaptureFakeSession::finishSegment(const QString& path)
{
    // As with a real capture, the file is complete only when its report comes.
    const int index = m_backend.m_segmentsWritten++;
    QString error;
    bool written = false;
    if (m_backend.segmentSources.isEmpty()) {
        written = PlFileUtil::writeFileAtomically(path, QStringLiteral("segment %1").arg(index + 1).toUtf8(),
                                                  &error);
    } else {
        const QString source = m_backend.segmentSources.at(index % m_backend.segmentSources.size());
        written = PlFileUtil::copyRegularFile(source, path, &error);
    }
    emit segmentFinished(path, written ? QString() : error);
}

void PlCaptureFakeSession::releaseSegmentReports()
{
    // Taking the list first lets a slot close further segments while the loop runs: they go into
    // the emptied m_heldReports and wait for the next release.
    const QStringList held = std::exchange(m_heldReports, {});
    // A report may end the window, and this session with it.
    const QPointer<PlCaptureFakeSession> alive = this;
    for (const QString& path : held) {
        if (!alive)
            return;
        finishSegment(path);
    }
}

bool PlCaptureFakeSession::startFrameOutput(QString* error)
{
    if (!m_backend.framesAvailable) {
        if (error)
            *error = QStringLiteral("The device gives no frames.");
        return false;
    }
    m_frameOutput = true;
    return true;
}

void PlCaptureFakeSession::sendFrameFromAnotherThread(const QImage& picture)
{
    if (!m_frameOutput)
        return;
    // The deep copy gives the frame pixels of its own, not shared with the caller's picture on
    // another thread.
    const PlCaptureFramePtr frame =
        picture.isNull() ? nullptr : std::make_shared<PlCaptureImageFrame>(picture.copy());
    std::thread capture([this, frame] { deliverFrame(frame); });
    // Waiting here means that the receiver must not block on the calling thread, or neither would
    // go on.
    capture.join();
}
