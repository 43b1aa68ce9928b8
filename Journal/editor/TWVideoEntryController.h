#pragma once

#include "PlAttributedString.h"
#include "PlCapture.h"

#include <QDateTime>
#include <QDialog>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;
class QTemporaryDir;
class TWClipRecorder;
class TWJSessionDelegate;

// The recording window: it says when it is about to close, whichever way it closes (Finish,
// Cancel, Escape, the close box), before it is hidden.
class TWVideoEntryWindow : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;
    void done(int result) override
    {
        emit windowWillClose();
        QDialog::done(result);
    }

signals:
    void windowWillClose();
};

// The window that records a video clip (camera and microphone) or an audio clip (microphone)
// into the session being edited: a live picture, a record button that pauses and resumes,
// Finish, Cancel, a snapshot button and the picture size. Each recording run is one segment
// file; Finish joins the segments into one movie, which the session controller inserts with an
// information label. Snapshots taken before the first recording go into the text at once as
// JPEG pictures.
//
// The session controller runs the window application-modal through the shared clip recorder
// (clipRecorder()); asking for the window loads it, and the capture starts once the modal run
// is under way. The controller lives as long as its window: however the window closes, the run
// ends, the capture stops, the temporary folder with the segments, the movie and the stills is
// removed, and the controller deletes itself.
class TWVideoEntryController : public QObject
{
    Q_OBJECT

public:
    enum CaptureMode
    {
        VideoMode = 1,
        AudioMode = 2
    };

    static QString descriptionName() { return QStringLiteral("VideoEntry"); }
    // The picture sizes, as stored under "VideoClipOutputQuality": items 0, 1 and 2 of the size
    // pop-up, 120, 240 and 480 lines; 240 is the default.
    static QString qualityPreset(int item);
    static int itemForQualityPreset(const QString& preset);        // -1 for another text
    static int stillHeightForQualityPreset(const QString& preset); // 0 for another text
    static QString defaultQualityPreset() { return qualityPreset(1); }

    // The recorder that the session controllers use: it runs this window.
    static TWClipRecorder* clipRecorder();

    TWVideoEntryController(const QString& descriptionName, int captureMode, QObject* parent = nullptr);
    ~TWVideoEntryController() override;

    TWJSessionDelegate* sessionDelegate() const;
    void setSessionDelegate(TWJSessionDelegate* delegate);
    int captureMode() const { return m_captureMode; }
    QString fileExtension() const { return m_fileExtension; }
    QString videoCaptureQuality() const { return m_videoCaptureQuality; }

    // The window, loaded on the first call; nullptr when its description cannot be loaded.
    QDialog* window();

    // The window's actions.
    void chooseDevice();
    void cancelChoosingDevice();
    void setVideoCaptureQualityAction();
    void startRecording();
    void pauseRecording();
    void finishAndClose();
    void cancelRecording();
    void takeStillSnapshot();

    bool isRecording() const { return m_recording; }
    bool isReadyToFinish() const { return m_readyToFinish; }
    QList<PlCaptureDevice> inputDevices() const { return m_inputDevices; }
    QStringList movieFiles() const { return m_movieFiles; }
    QString finalMoviePath() const { return m_finalMoviePath; }
    PlCaptureSession* captureSession() const { return m_captureSession.get(); }
    QDialog* deviceSelectionWindow() const;
    QTableWidget* deviceSelectionTableView() const;

    // The information label inserted after a movie: the export button, then "Created:",
    // "Duration:" and "File size:" lines.
    static PlAttributedString infoLabelForMovie(const QString& path, std::optional<double> durationSeconds,
                                                const QDateTime& created);
    // "%.1f K" of the size in whole kilobytes, or "%.1f MB" above 1024 kilobytes.
    static QString fileSizeText(quint64 bytes);
    // The duration as "D:HH:MM:SS", or "not available" without one.
    static QString durationText(std::optional<double> seconds);

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();
    void windowDidLoad();
    void beginCaptureSession();
    void windowWillClose();
    void showDeviceSelectionWindow();
    void setUpSessionWithDevice(const std::optional<PlCaptureDevice>& device);
    void recordButtonClicked();
    void segmentDidFinish(const QString& path, const QString& error);
    void assembleVideoAndFinish();
    void frameArrived(const PlCaptureFramePtr& frame); // on the capture's thread
    void insertStillImageFromCurrentImageBuffer();
    void removeComponentFiles();
    QString newTemporaryPath(const QString& extension) const;
    PlCaptureSession::Mode sessionMode() const;

    int m_captureMode;
    QString m_descriptionName;
    QString m_fileExtension;
    QString m_videoCaptureQuality;
    QPointer<TWJSessionDelegate> m_sessionDelegate;

    QPointer<QDialog> m_window;
    QPointer<QFrame> m_captureView;
    QPointer<QDialog> m_deviceSelectionWindow;
    QPointer<QTableWidget> m_deviceSelectionTableView;
    QPointer<QPushButton> m_recordButton;
    QPointer<QPushButton> m_finishButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_snapshotButton;
    QPointer<QComboBox> m_videoQualityPopup;
    QPointer<QLabel> m_videoQualityLabel;
    bool m_loaded = false;
    // The window is the parent: it deletes the controller, and is by then no QDialog any more.
    bool m_windowIsParent = false;
    bool m_closing = false;

    std::unique_ptr<QTemporaryDir> m_temporaryFolder;
    std::unique_ptr<PlCaptureSession> m_captureSession;
    QList<PlCaptureDevice> m_inputDevices;
    QStringList m_movieFiles;
    QStringList m_unreportedSegments; // closed or recording, their reports not yet in
    QString m_finalMoviePath;
    bool m_recording = false;
    bool m_readyToFinish = false;
    bool m_assembling = false;
    bool m_frameOutputStarted = false;

    // The latest camera frame, swapped by the capture's thread, read by the main thread.
    QMutex m_frameLock;
    PlCaptureFramePtr m_currentFrame;
};
