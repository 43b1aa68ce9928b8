/*
 * Passes camera frames to a replaceable receiver under a lock, and holds the one backend of the
 * process, which is created when first asked for.
 */
#include "PlCapture.h"

#include "PlCaptureQt.h"

#include <QMutexLocker>

PlCaptureSession::PlCaptureSession(Mode mode, QObject* parent) : QObject(parent), m_mode(mode) {}

PlCaptureSession::~PlCaptureSession() = default;

void PlCaptureSession::setFrameReceiver(FrameReceiver receiver)
{
    // A delivery in progress holds the lock, so the old receiver has returned once this has.
    QMutexLocker locker(&m_receiverLock);
    m_receiver = std::move(receiver);
}

void PlCaptureSession::deliverFrame(const PlCaptureFramePtr& frame)
{
    QMutexLocker locker(&m_receiverLock);
    // The receiver runs with the lock held, so it must not call setFrameReceiver() itself: the
    // lock is not recursive.
    if (m_receiver)
        m_receiver(frame);
}

namespace {

std::unique_ptr<PlCaptureBackend>& installedBackend()
{
    static std::unique_ptr<PlCaptureBackend> backend;
    return backend;
}

} // namespace

PlCaptureBackend& PlCapture::backend()
{
    auto& backend = installedBackend();
    if (!backend)
        backend = std::make_unique<PlCaptureQt>();
    return *backend;
}

void PlCapture::setBackend(std::unique_ptr<PlCaptureBackend> backend)
{
    // References from an earlier backend() call dangle after this.
    installedBackend() = std::move(backend);
}
