/*
 * Runs the window that records clips and takes stills for a journal entry. Loading the window
 * wires its buttons, and a timer then picks a device and starts the capture session. Recording and
 * pausing open and close segment files whose completion is reported later, so Finish joins them
 * once no report is outstanding and hands the movie to the session delegate. Stills take another
 * path: camera frames arrive on the capture's thread and are passed to the main thread under a
 * lock. Closing the window in whatever way leads to windowWillClose(), which stops the capture
 * before the temporary files go.
 */
#include "TWVideoEntryController.h"

#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlMovieFiles.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWClipRecorder.h"
#include "TWExtensions.h"
#include "TWJSessionDelegate.h"
#include "TWKImageExtensions.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLabel>
#include <QLayout>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

namespace {

// Stored under "VideoClipOutputQuality"; the texts stay as they are for the stored settings.
const QString kPresets[] = {QStringLiteral("QTCompressionOptions120SizeH264Video"),
                            QStringLiteral("QTCompressionOptions240SizeH264Video"),
                            QStringLiteral("QTCompressionOptionsSD480SizeH264Video")};
// Matched to kPresets by index, so the two arrays have to keep the same length and order.
const int kStillHeights[] = {120, 240, 480};

// Segments, the joined movie and stills live in a folder of their own that only the user can
// read, below the cache folder, and go with the window.
std::unique_ptr<QTemporaryDir> makeTemporaryFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        auto folder = std::make_unique<QTemporaryDir>(QDir(cache).filePath(QStringLiteral("clip-XXXXXX")));
        if (folder->isValid())
            return folder;
    }
    // Without a usable cache folder the segments go below the system's temporary folder instead.
    return std::make_unique<QTemporaryDir>();
}

// Links the session controllers to this window: it builds a controller for one capture and blocks
// in the modal run until the window closes.
class VideoEntryRecorder : public TWClipRecorder
{
public:
    bool canCapture(QString* reason) override { return PlCapture::backend().canCapture(reason); }

    void runCaptureForType(CaptureType type, TWJSessionDelegate* sessionDelegate) override
    {
        // The type travels as a plain number, so the values of CaptureType have to agree with
        // those of CaptureMode. The controller has no parent yet; loading the window gives it one.
        auto* controller = new TWVideoEntryController(TWVideoEntryController::descriptionName(), int(type));
        controller->setSessionDelegate(sessionDelegate);
        QDialog* window = controller->window();
        // No window was loaded that could own the controller, so it has to be deleted here.
        if (!window) {
            delete controller;
            return;
        }
        // The controller ends the run and deletes itself when its window closes.
        PlModal::runModalForWindow(window);
    }
};

} // namespace

// ---- presets and the recorder

QString TWVideoEntryController::qualityPreset(int item)
{
    // An item out of range, such as the -1 of a pop-up without a selection, gives the default. The
    // default asks for item 1, which is in range, so the two functions do not call each other
    // endlessly.
    return item >= 0 && item < 3 ? kPresets[item] : defaultQualityPreset();
}

int TWVideoEntryController::itemForQualityPreset(const QString& preset)
{
    for (int item = 0; item < 3; ++item) {
        if (kPresets[item] == preset)
            return item;
    }
    return -1;
}

int TWVideoEntryController::stillHeightForQualityPreset(const QString& preset)
{
    const int item = itemForQualityPreset(preset);
    return item < 0 ? 0 : kStillHeights[item];
}

TWClipRecorder* TWVideoEntryController::clipRecorder()
{
    static VideoEntryRecorder recorder;
    return &recorder;
}

// ---- life

TWVideoEntryController::TWVideoEntryController(const QString& descriptionName, int captureMode,
                                               QObject* parent)
    : QObject(parent), m_captureMode(captureMode), m_descriptionName(descriptionName),
      m_fileExtension(captureMode == AudioMode ? QStringLiteral("m4a") : QStringLiteral("mov")),
      m_temporaryFolder(makeTemporaryFolder())
{
    // A stored text that is not one of the three sizes gives the default one.
    const QString stored = PlUserDefaults::standard().stringForKey(TWAppDefaultsKeys::videoClipOutputQuality);
    m_videoCaptureQuality = itemForQualityPreset(stored) < 0 ? defaultQualityPreset() : stored;
    // One path serves for the whole life of the window, so a repeated Finish writes to the same
    // place. The temporary folder has to exist by now, as the path is built inside it.
    m_finalMoviePath = newTemporaryPath(m_fileExtension);
}

TWVideoEntryController::~TWVideoEntryController()
{
    // A session is still here only if the controller goes without windowWillClose() having run.
    // The receiver is taken off first because it calls into this object.
    if (m_captureSession) {
        m_captureSession->setFrameReceiver({});
        m_captureSession->stopRunning();
    }
    // Once the window is the parent it is what deletes this controller, and deleting it from here
    // would destroy it twice.
    if (!m_windowIsParent && m_window)
        delete m_window.data();
}

TWJSessionDelegate* TWVideoEntryController::sessionDelegate() const
{
    return m_sessionDelegate;
}

void TWVideoEntryController::setSessionDelegate(TWJSessionDelegate* delegate)
{
    m_sessionDelegate = delegate;
}

QDialog* TWVideoEntryController::deviceSelectionWindow() const
{
    return m_deviceSelectionWindow;
}

QTableWidget* TWVideoEntryController::deviceSelectionTableView() const
{
    return m_deviceSelectionTableView;
}

PlCaptureSession::Mode TWVideoEntryController::sessionMode() const
{
    return m_captureMode == AudioMode ? PlCaptureSession::Mode::Audio : PlCaptureSession::Mode::Video;
}

QString TWVideoEntryController::newTemporaryPath(const QString& extension) const
{
    // A random name for each call keeps segments, stills and the movie from overwriting one
    // another in the shared folder.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(m_temporaryFolder->path()).filePath(name + QLatin1Char('.') + extension);
}

// ---- the window

QDialog* TWVideoEntryController::window()
{
    if (m_loaded)
        return m_window;
    // Set before loading, so that a failed load is not tried again: later calls return the null
    // window.
    m_loaded = true;
    PlWindowDescriptionLoader::registerClass<TWVideoEntryWindow>();
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QWidget* root = PlWindowDescriptionLoader::load(m_descriptionName, nullptr, owner);
    if (!root)
        return nullptr;
    // The root was loaded but is not a dialog, so nothing else owns it.
    if (!m_window) {
        delete root;
        return nullptr;
    }
    // The controller lives exactly as long as its window.
    setParent(m_window);
    // From here on the destructor leaves the window alone.
    m_windowIsParent = true;
    windowDidLoad();
    return m_window;
}

void TWVideoEntryController::connectOutlets(QWidget* root)
{
    using Loader = PlWindowDescriptionLoader;
    // Comes first because the rest hangs on it: without a dialog as root no button is connected
    // and window() gives up. Outlets that the description lacks stay null, which is why their uses
    // are checked.
    m_window = qobject_cast<QDialog*>(root);
    m_captureView = Loader::outlet<QFrame>(root, QStringLiteral("mCaptureView"));
    m_deviceSelectionWindow = Loader::outlet<QDialog>(root, QStringLiteral("deviceSelectionWindow"));
    m_deviceSelectionTableView =
        Loader::outlet<QTableWidget>(root, QStringLiteral("deviceSelectionTableView"));
    m_recordButton = Loader::outlet<QPushButton>(root, QStringLiteral("recordButton"));
    m_finishButton = Loader::outlet<QPushButton>(root, QStringLiteral("finishButton"));
    m_cancelButton = Loader::outlet<QPushButton>(root, QStringLiteral("cancelButton"));
    m_snapshotButton = Loader::outlet<QPushButton>(root, QStringLiteral("snapshotButton"));
    m_videoQualityPopup = Loader::outlet<QComboBox>(root, QStringLiteral("videoQualityPopup"));
    m_videoQualityLabel = Loader::outlet<QLabel>(root, QStringLiteral("videoQualityLabel"));
    if (!m_window)
        return;
    if (m_recordButton)
        connect(m_recordButton, &QPushButton::clicked, this, &TWVideoEntryController::recordButtonClicked);
    if (m_finishButton)
        connect(m_finishButton, &QPushButton::clicked, this, &TWVideoEntryController::finishAndClose);
    if (m_cancelButton)
        connect(m_cancelButton, &QPushButton::clicked, this, &TWVideoEntryController::cancelRecording);
    if (m_snapshotButton)
        connect(m_snapshotButton, &QPushButton::clicked, this, &TWVideoEntryController::takeStillSnapshot);
    // activated() comes from the user's choice and not from setCurrentIndex(), so showing the
    // stored size in awakeFromNib() does not write it back to the settings.
    if (m_videoQualityPopup)
        connect(m_videoQualityPopup, &QComboBox::activated, this,
                &TWVideoEntryController::setVideoCaptureQualityAction);
    if (m_deviceSelectionWindow) {
        // The sheet belongs to the recording window, whatever the description nests it in.
        m_deviceSelectionWindow->setParent(m_window, Qt::Sheet | Qt::Dialog);
        m_deviceSelectionWindow->setWindowModality(Qt::WindowModal);
        // Escape in the sheet counts as Cancel and closes the recording window as well.
        connect(m_deviceSelectionWindow, &QDialog::rejected, this,
                &TWVideoEntryController::cancelChoosingDevice);
        if (auto* choose = Loader::outlet<QPushButton>(root, QStringLiteral("chooseDeviceButton")))
            connect(choose, &QPushButton::clicked, this, &TWVideoEntryController::chooseDevice);
        if (auto* cancel = Loader::outlet<QPushButton>(root, QStringLiteral("cancelChoosingDeviceButton")))
            connect(cancel, &QPushButton::clicked, this, &TWVideoEntryController::cancelChoosingDevice);
    }
    // Every way of closing (Finish, Cancel, Escape, the close box) ends here, before the window
    // is hidden, so that the modal run is ended rather than abandoned.
    if (auto* window = qobject_cast<TWVideoEntryWindow*>(m_window))
        connect(window, &TWVideoEntryWindow::windowWillClose, this, &TWVideoEntryController::windowWillClose);
    else
        connect(m_window, &QDialog::finished, this, &TWVideoEntryController::windowWillClose);
}

void TWVideoEntryController::awakeFromNib()
{
    if (!m_window)
        return;
    // The video window keeps its layout and just shows the stored size; what follows turns the
    // same window into the audio one.
    if (m_captureMode != AudioMode) {
        if (m_videoQualityPopup)
            m_videoQualityPopup->setCurrentIndex(itemForQualityPreset(m_videoCaptureQuality));
        return;
    }
    m_window->setWindowTitle(QStringLiteral("Audio Entry"));
    if (m_captureView) {
        // In place of the live picture: the sound-only image, scaled down to fit.
        auto* imageView = new QLabel(m_window);
        imageView->setObjectName(QStringLiteral("audioOnlyImageView"));
        imageView->setAlignment(Qt::AlignCenter);
        imageView->setMinimumSize(m_captureView->minimumSize());
        const QImage image = TWKImageExtensions::imageNamed(QStringLiteral("audio_only"));
        // An image that already fits is left at its size and never enlarged. With a minimum size
        // of 320 by 240, a 600 by 400 image becomes 320 by 213, while one of 300 by 200 stays as
        // it is.
        imageView->setPixmap(QPixmap::fromImage(
            image.size().boundedTo(m_captureView->minimumSize()) == image.size()
                ? image
                : image.scaled(m_captureView->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // replaceWidget() hands back the layout item of the old widget, which the caller has to
        // delete. The capture view itself remains a child of the window, so it has to be hidden
        // separately.
        if (QLayout* layout = m_window->layout())
            delete layout->replaceWidget(m_captureView, imageView);
        m_captureView->hide();
    }
    for (QWidget* hidden :
         {static_cast<QWidget*>(m_videoQualityPopup), static_cast<QWidget*>(m_videoQualityLabel),
          static_cast<QWidget*>(m_snapshotButton)}) {
        if (hidden)
            hidden->hide();
    }
}

void TWVideoEntryController::windowDidLoad()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    // The capture starts once the window is up and its modal run has begun, so that a sheet
    // (no device, a choice of devices) has a window to stand on and ends the run in order.
    QTimer::singleShot(0, this, &TWVideoEntryController::beginCaptureSession);
}

void TWVideoEntryController::beginCaptureSession()
{
    // The window may have closed between the posting of the timer and its firing.
    if (m_closing)
        return;
    PlCaptureBackend& backend = PlCapture::backend();
    // The list is filled once. In audio mode it holds at most the default microphone, so the sheet
    // for choosing a device appears for video alone.
    if (m_inputDevices.isEmpty()) {
        if (m_captureMode == AudioMode) {
            if (const std::optional<PlCaptureDevice> microphone = backend.defaultSoundDevice())
                m_inputDevices.append(*microphone);
        } else {
            m_inputDevices = backend.videoDevices();
        }
    }
    if (m_inputDevices.isEmpty()) {
        PlAlert alert(QStringLiteral("No Recording Device"),
                      QStringLiteral("Unable to find any inbuilt or attached recording devices. Please check "
                                     "your devices and try again."),
                      {QStringLiteral("Close")});
        // The answer to the sheet can arrive after the controller is gone, so the callback holds a
        // guarded pointer in place of this.
        QPointer<TWVideoEntryController> self = this;
        alert.beginSheetModalForWindow(m_window.data(), [self](int) {
            if (self)
                self->cancelRecording();
        });
        return;
    }
    if (m_inputDevices.size() > 1) {
        showDeviceSelectionWindow();
        return;
    }
    setUpSessionWithDevice(m_inputDevices.constFirst());
}

void TWVideoEntryController::showDeviceSelectionWindow()
{
    // With no sheet to ask in, the default device is taken.
    if (!m_deviceSelectionWindow || !m_deviceSelectionTableView) {
        setUpSessionWithDevice(std::nullopt);
        return;
    }
    m_deviceSelectionTableView->setRowCount(int(m_inputDevices.size()));
    // Row and list index are the same number, which chooseDevice() relies on to find the device
    // again.
    for (int row = 0; row < m_inputDevices.size(); ++row)
        m_deviceSelectionTableView->setItem(row, 0, new QTableWidgetItem(m_inputDevices.at(row).description));
    m_deviceSelectionTableView->selectRow(0);
    PlModal::postGoingModal();
    m_deviceSelectionWindow->open();
}

void TWVideoEntryController::chooseDevice()
{
    const int row = m_deviceSelectionTableView ? m_deviceSelectionTableView->currentRow() : -1;
    // hide() sends no rejected(), which would cancel.
    if (m_deviceSelectionWindow)
        m_deviceSelectionWindow->hide();
    // Without a row the session takes the default device.
    setUpSessionWithDevice(row >= 0 && row < m_inputDevices.size() ? std::optional(m_inputDevices.at(row))
                                                                   : std::nullopt);
}

void TWVideoEntryController::cancelChoosingDevice()
{
    // After Escape the sheet is already hidden; after the button it is not. hide() sends no
    // rejected(), so this method is not entered a second time.
    if (m_deviceSelectionWindow && m_deviceSelectionWindow->isVisible())
        m_deviceSelectionWindow->hide();
    cancelRecording();
}

void TWVideoEntryController::setUpSessionWithDevice(const std::optional<PlCaptureDevice>& device)
{
    // A window has one session for its life: a second choice changes nothing, and neither does one
    // made while closing.
    if (m_captureSession || m_closing)
        return;
    PlCaptureBackend& backend = PlCapture::backend();
    // Held locally until it runs. If no device opens, the session is dropped on return and
    // m_captureSession stays null, which makes startRecording() and takeStillSnapshot() do
    // nothing.
    std::unique_ptr<PlCaptureSession> session = backend.createSession(sessionMode());
    // The chosen device, else the default one of the mode (on Linux no device records picture
    // and sound together, so the default device is also what a failed choice falls back to).
    std::optional<PlCaptureDevice> opened;
    QString error = QStringLiteral("no device");
    const std::optional<PlCaptureDevice> fallback = backend.defaultDevice(sessionMode());
    const std::optional<PlCaptureDevice> first = device ? device : fallback;
    // At most two attempts: the chosen device, then the default one if it is a different device.
    // Without a choice both are the same, so the default is tried once. The error text kept is
    // that of the last attempt.
    for (const std::optional<PlCaptureDevice>& candidate :
         {first, fallback != first ? fallback : std::nullopt}) {
        if (candidate && session->openDevice(*candidate, &error)) {
            opened = candidate;
            break;
        }
    }
    // The window stays open with its recording controls disabled, and Cancel still closes it.
    if (!opened) {
        PlLog::log(QStringLiteral("TWVideoEntryController unable to open device: %1").arg(error));
        if (m_recordButton)
            m_recordButton->setEnabled(false);
        if (m_snapshotButton)
            m_snapshotButton->setEnabled(false);
        return;
    }
    // A camera without sound of its own records with the default microphone beside it.
    if (!opened->hasSound && !session->addSoundInput(&error))
        PlLog::log(QStringLiteral("TWVideoEntryController unable to open audio device input: %1").arg(error));
    // Connected before the session runs, so that no segment report can be missed. Failing to add a
    // microphone above is merely logged, and the capture goes on without sound.
    connect(session.get(), &PlCaptureSession::segmentFinished, this,
            &TWVideoEntryController::segmentDidFinish);
    if (m_captureMode != AudioMode) {
        session->setVideoHeight(stillHeightForQualityPreset(m_videoCaptureQuality));
        session->attachPreview(m_captureView);
    }
    session->startRunning();
    m_captureSession = std::move(session);
}

void TWVideoEntryController::setVideoCaptureQualityAction()
{
    if (!m_videoQualityPopup)
        return;
    // Stored at once rather than on Finish, so the choice holds for the next window even if this
    // one is cancelled.
    m_videoCaptureQuality = qualityPreset(m_videoQualityPopup->currentIndex());
    PlUserDefaults::standard().setString(m_videoCaptureQuality, TWAppDefaultsKeys::videoClipOutputQuality);
    if (m_captureSession)
        m_captureSession->setVideoHeight(stillHeightForQualityPreset(m_videoCaptureQuality));
}

// ---- recording

void TWVideoEntryController::recordButtonClicked()
{
    if (m_recording)
        pauseRecording();
    else
        startRecording();
}

void TWVideoEntryController::startRecording()
{
    // Recording needs an open device and is refused once Finish was pressed, since a new segment
    // would then hold up the joining.
    if (!m_captureSession || m_recording || m_readyToFinish)
        return;
    m_recording = true;
    if (m_snapshotButton)
        m_snapshotButton->hide(); // for the rest of the window's life
    if (m_cancelButton)
        m_cancelButton->setText(QStringLiteral("Cancel"));
    if (m_finishButton)
        m_finishButton->setEnabled(true);
    // With the pop-up disabled, the user cannot change the picture height between the segments of
    // one clip.
    if (m_videoQualityPopup)
        m_videoQualityPopup->setEnabled(false); // for the rest of the window's life
    if (m_recordButton)
        m_recordButton->setText(QStringLiteral("Pause Recording"));
    // The path enters both lists before the recording starts, so that even an immediate report
    // finds it. m_movieFiles keeps the order of recording, which is the order of joining;
    // m_unreportedSegments empties as reports come in.
    const QString segment = newTemporaryPath(m_fileExtension);
    m_movieFiles.append(segment);
    m_unreportedSegments.append(segment);
    m_captureSession->recordToFile(segment);
}

void TWVideoEntryController::pauseRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (m_recordButton)
        m_recordButton->setText(QStringLiteral("Resume Recording"));
    // An empty path closes the current segment. Its file is not complete until segmentDidFinish()
    // is told so, and resuming opens a new segment instead of adding to this one.
    m_captureSession->recordToFile(QString());
}

void TWVideoEntryController::segmentDidFinish(const QString& path, const QString& error)
{
    // A segment that failed stays in the list: joining uses what it holds.
    if (!error.isEmpty())
        PlLog::log(QStringLiteral("TWVideoEntryController recording of a segment ended with: %1").arg(error));
    // After a mere pause this is all that happens, as m_readyToFinish is still false.
    m_unreportedSegments.removeOne(path);
    // Joining waits for every segment's file to be complete, the one Finish closed included.
    if (m_readyToFinish && !m_assembling && m_unreportedSegments.isEmpty())
        assembleVideoAndFinish();
}

void TWVideoEntryController::finishAndClose()
{
    if (m_assembling || m_closing)
        return;
    // Set before the segment is closed, because segmentDidFinish() looks at it to decide whether
    // the report should start the joining.
    m_readyToFinish = true;
    if (m_finishButton)
        m_finishButton->setEnabled(false);
    if (m_recordButton)
        m_recordButton->setEnabled(false);
    if (m_recording) {
        m_recording = false;
        m_captureSession->recordToFile(QString()); // its report starts the joining
        return;
    }
    // If a paused segment is still waiting for its report, nothing starts here; the last report to
    // arrive starts the joining.
    if (m_unreportedSegments.isEmpty())
        assembleVideoAndFinish();
}

void TWVideoEntryController::assembleVideoAndFinish()
{
    // Keeps another Finish or a late report from starting a second joining while this one is under
    // way. It is cleared on failure alone, as success closes the window.
    m_assembling = true;
    QString error;
    bool inserted = false;
    if (PlMovieFiles::joinMovies(m_movieFiles, m_finalMoviePath, &error)) {
        // The label is made first because it reads the size and duration from the movie file,
        // which is removed below.
        const PlAttributedString label =
            infoLabelForMovie(m_finalMoviePath, PlMovieFiles::durationInSeconds(m_finalMoviePath),
                              QDateTime::currentDateTime());
        // The delegate has to be done with the file when it returns. A delegate that has been
        // deleted reads as null and counts as a failed insertion.
        inserted = m_sessionDelegate && m_sessionDelegate->insertVideoClipFromPath(m_finalMoviePath, label);
        if (!inserted)
            error = QStringLiteral("the entry could not take the clip");
        QFile::remove(m_finalMoviePath); // a second Finish joins afresh
    }
    if (!inserted) {
        // Nothing recorded is dropped in silence: the window stays for another Finish or Cancel.
        PlLog::log(QStringLiteral("TWVideoEntryController could not finish the clip: %1").arg(error));
        // Both flags have to fall, or Finish and Record would be refused from now on. The segments
        // and their list are kept, so a further recording is added to them and the next Finish
        // joins the lot.
        m_assembling = false;
        m_readyToFinish = false;
        if (m_finishButton)
            m_finishButton->setEnabled(true);
        if (m_recordButton)
            m_recordButton->setEnabled(true);
        PlAlert alert(QStringLiteral("Could Not Finish Recording"),
                      QStringLiteral("The recording could not be put into the entry (%1). Nothing was added; "
                                     "press Finish to try again, or Cancel to discard the recording.")
                          .arg(error),
                      {QStringLiteral("OK")});
        alert.beginSheetModalForWindow(m_window.data(), [](int) {});
        return;
    }
    // accept() ends in done(), which announces the closing and so starts the cleanup in
    // windowWillClose().
    if (m_window)
        m_window->accept();
}

void TWVideoEntryController::cancelRecording()
{
    if (m_window)
        m_window->reject();
}

void TWVideoEntryController::windowWillClose()
{
    // done() can be called more than once, for instance by Escape while the window is already
    // closing; the cleanup runs the first time.
    if (m_closing)
        return;
    m_closing = true;
    // Stops the modal run just when it is this window's own, so that a run belonging to another
    // window is not ended by mistake.
    if (m_window && PlModal::modalWindow() == m_window.data())
        PlModal::stopModal();
    if (m_captureSession) {
        // The order matters: first no more frames reach this object, then the capture stops, then
        // the session is destroyed. Only after that are the files removed, when the session no
        // longer writes to them.
        m_captureSession->setFrameReceiver({});
        m_captureSession->stopRunning();
        m_captureSession.reset();
    }
    removeComponentFiles();
    // Deletion has to wait for the event loop, because this is called from inside the window's own
    // done(), which goes on to use the window.
    if (m_window)
        m_window->deleteLater(); // and this controller with it
    else
        deleteLater();
}

void TWVideoEntryController::removeComponentFiles()
{
    for (const QString& path : std::as_const(m_movieFiles))
        QFile::remove(path);
    QFile::remove(m_finalMoviePath);
    // Takes the stills as well, which are in no list of their own.
    if (m_temporaryFolder)
        m_temporaryFolder->remove();
}

// ---- stills

void TWVideoEntryController::takeStillSnapshot()
{
    if (!m_captureSession || m_captureMode == AudioMode)
        return;
    // The first click has no frame to use yet: it starts the frame output and leaves the still to
    // frameArrived(). Later clicks use the newest frame already held.
    if (!m_frameOutputStarted) {
        m_captureSession->setFrameReceiver([this](const PlCaptureFramePtr& frame) { frameArrived(frame); });
        QString error;
        // On failure the flag stays false and the receiver is taken off again, so the next click
        // makes a new attempt.
        if (!m_captureSession->startFrameOutput(&error)) {
            m_captureSession->setFrameReceiver({});
            PlLog::log(QStringLiteral("Could not create decompressed output for still images. Error: %1")
                           .arg(error));
            return;
        }
        // The first frame that arrives makes the first still.
        m_frameOutputStarted = true;
        return;
    }
    insertStillImageFromCurrentImageBuffer();
}

void TWVideoEntryController::frameArrived(const PlCaptureFramePtr& frame)
{
    if (!frame) {
        PlLog::log(QStringLiteral("no video frame"));
        return;
    }
    bool first = false;
    {
        QMutexLocker locker(&m_frameLock);
        // True once in the window's life, as the held frame is replaced but never cleared. The
        // queued call moves the work to the main thread, where the delegate is used.
        first = !m_currentFrame;
        m_currentFrame = frame;
    }
    if (first)
        QMetaObject::invokeMethod(this, &TWVideoEntryController::insertStillImageFromCurrentImageBuffer,
                                  Qt::QueuedConnection);
}

void TWVideoEntryController::insertStillImageFromCurrentImageBuffer()
{
    PlCaptureFramePtr frame;
    {
        // The lock covers just the copying of the pointer, so the slow conversion and JPEG writing
        // below do not hold up the capture's thread.
        QMutexLocker locker(&m_frameLock);
        frame = m_currentFrame;
    }
    // A click that comes before the first frame ends here; the still is then made once, when that
    // frame arrives.
    if (!frame || !m_sessionDelegate)
        return;
    QImage still = frame->toImage();
    if (still.isNull())
        return;
    // The pixels stay the camera's; the picture's size in points is the chosen height.
    const int height = stillHeightForQualityPreset(m_videoCaptureQuality);
    if (height > 0) {
        // A point is 1/72 inch and an inch 0.0254 metres. A frame 480 pixels high shown at 240
        // points needs 480 * 72 / 240 = 144 dots per inch, which is 5669 dots per metre.
        const int dotsPerMetre = qRound(still.height() * 72.0 / height / 0.0254);
        still.setDotsPerMeterX(dotsPerMetre);
        still.setDotsPerMeterY(dotsPerMetre);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    if (!writer.write(still.convertToFormat(QImage::Format_RGB32)))
        return;
    const QString path = newTemporaryPath(QStringLiteral("jpg"));
    // The picture is inserted only if its file could be written. The file stays in the temporary
    // folder until the window closes.
    if (PlFileUtil::writeFileAtomically(path, jpeg))
        m_sessionDelegate->insertGraphicFromPath(path);
}

// ---- the information label

QString TWVideoEntryController::fileSizeText(quint64 bytes)
{
    // The integer division drops the remainder, so 1535 bytes give "1.0 K" and anything under 1024
    // bytes gives "0.0 K". Exactly 1024 kilobytes still read "1024.0 K", while 1536 kilobytes
    // become "1.5 MB".
    double size = double(bytes / 1024); // whole kilobytes
    QString unit = QStringLiteral("K");
    if (size > 1024.0) {
        size *= 0.0009765625;
        unit = QStringLiteral("MB");
    }
    return QString::asprintf("%.1f ", size) + unit;
}

QString TWVideoEntryController::durationText(std::optional<double> seconds)
{
    if (!seconds)
        return QStringLiteral("not available");
    // Cuts off the fraction of a second without rounding: 0:00:01:05.73 would read 0:00:01:05.
    return PlMovieFiles::timeText(*seconds).section(QLatin1Char('.'), 0, 0);
}

PlAttributedString TWVideoEntryController::infoLabelForMovie(const QString& path,
                                                             std::optional<double> durationSeconds,
                                                             const QDateTime& created)
{
    PlCharAttributes label;
    label.pointSize = 8;
    label.foreground = QColor(Qt::black);
    // Copied after the size is set, so names and values differ in colour alone.
    PlCharAttributes value = label;
    value.foreground = QColor(Qt::darkGray);

    // The export button: a click on it offers to save the movie elsewhere.
    auto button = std::make_shared<PlTextAttachment>();
    button->fileName = TWJSessionDelegate::clipExportButtonImage() + QStringLiteral(".png");
    QFile image(QStringLiteral(":/penloft/images/%1").arg(button->fileName));
    // If the image cannot be read, the button is still attached, with empty contents.
    if (image.open(QIODevice::ReadOnly))
        button->contents = image.readAll();

    PlAttributedString info(QStringLiteral("\n"), label);
    info.appendAttachment(button, label);
    info.append(QStringLiteral("\n"), label);
    info.append(QStringLiteral("Created:\t"), label);
    info.append(QStringLiteral("%1: %2\n")
                    .arg(TWExtensions::descriptionAsDateForLocale(created),
                         TWExtensions::descriptionAsTimeForLocale(created)),
                value);
    info.append(QStringLiteral("Duration:\t"), label);
    info.append(durationText(durationSeconds) + QLatin1Char('\n'), value);
    info.append(QStringLiteral("File size:\t"), label);
    // The size is read from the disk now, so the file has to be there: a missing one would show as
    // "0.0 K".
    info.append(fileSizeText(QFileInfo(path).size()) + QLatin1Char('\n'), value);
    return info;
}
