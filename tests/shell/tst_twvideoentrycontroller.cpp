// The recording window, run from the Insert commands of a session of the real main window, on
// the fake capture backend: devices, segments and Finish (joined by the real ffmpeg), stills
// from a frame thread, Cancel, the picture size and the information label.
#include "EditorTestSupport.h"
#include "MovieClips.h"
#include "PenloftTest.h"
#include "PlCaptureFake.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlMovieFiles.h"
#include "TWAppDefaultsKeys.h"
#include "TWClipRecorder.h"
#include "TWExtensions.h"
#include "TWVideoEntryController.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>

using namespace EditorTest;

namespace {

using Script = std::function<void(TWVideoEntryController*)>;

// Finds a button by its object name at any depth in the window. The result is null when no such
// button exists; click() checks for that, while the tests that read text or state use the pointer
// directly.
QPushButton* button(TWVideoEntryController* controller, const char* name)
{
    return controller->window()->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Waits until the window has closed; the controller may be gone afterwards.
void waitUntilClosed(TWVideoEntryController* controller)
{
    // The window is held by a guarded pointer, so both ways of closing end the wait: hidden but
    // still alive, or already deleted. The controller is read once here and not again, as it may
    // die while the event loop runs.
    const QPointer<QDialog> window = controller->window();
    QTRY_VERIFY(!window || !window->isVisible());
}

// Presses a button as a user could. QPushButton::click() does nothing on a disabled button, so the
// check turns a press that would be silently lost into a failure carrying the button's name. A
// failed check returns from this helper only, not from the script that called it.
void click(TWVideoEntryController* controller, const char* name)
{
    QPushButton* target = button(controller, name);
    QVERIFY2(target && target->isEnabled(), name);
    target->click();
}

// Two clips of one second each, red then blue, made once.
const QStringList& colourClips()
{
    // Both statics live until the process ends, so the paths handed out stay valid for every test
    // that uses them, and the folder is removed at exit.
    static QTemporaryDir folder;
    static QStringList clips;
    // The list stays empty without ffmpeg or when a clip could not be made; callers take an empty
    // list as the sign to skip. An empty list also means that the next call tries again.
    if (clips.isEmpty() && MovieClips::ffmpegPresent()) {
        const QString red = folder.filePath(QStringLiteral("red.mov"));
        const QString blue = folder.filePath(QStringLiteral("blue.mov"));
        // The list is filled only when both clips exist, so a caller sees two paths or none.
        if (MovieClips::makeColourClip(red, QStringLiteral("red"), 1.0) &&
            MovieClips::makeColourClip(blue, QStringLiteral("blue"), 1.0))
            clips = {red, blue};
    }
    return clips;
}

// The editor with one entry shown and the fake capture installed.
class Recording
{
public:
    // Installs the fake with one camera and puts the cursor behind "Clip: ", where the recording
    // will be inserted. The devices are looked at when run() opens the window, so a test may still
    // change the fake between constructing this object and calling run().
    Recording()
    {
        auto backend = std::make_unique<PlCaptureFake>();
        // The plain pointer has to be taken before the move below, which empties the unique_ptr
        // and hands ownership to PlCapture.
        capture = backend.get();
        capture->cameras = PlCaptureFake::makeCameras(1);
        PlCapture::setBackend(std::move(backend));
        entry = f.makeEntry(QDate(2016, 5, 1), {QStringLiteral("Clip: ")});
        f.select(entry);
        f.view(0)->moveCursor(QTextCursor::End);
    }

    // A destructor's body runs before its members are destroyed, so the fake is uninstalled while
    // the session in the fixture still exists. The capture pointer must not be used after this.
    ~Recording() { PlCapture::setBackend(nullptr); }

    // Runs Insert Video (or Audio) on the shown session; `script` drives the recording window
    // from inside its modal run. However the script ends, the window is closed afterwards.
    void run(TWClipRecorder::CaptureType type, const Script& script)
    {
        // The insert call below blocks in the window's modal event loop, so the script has to be
        // scheduled beforehand; the zero timer fires inside that loop. The lambda can capture
        // locals by reference because run() is still on the stack at that time. If ran stays
        // false, no loop was entered.
        bool ran = false;
        QPointer<QWidget> window;
        QTimer::singleShot(0, [&] {
            ran = true;
            window = PlModal::modalWindow();
            // The controller is looked up as a direct child of the modal window, so one nested
            // deeper would not be found and the script would not be called.
            auto* controller =
                window ? window->findChild<TWVideoEntryController*>(QString(), Qt::FindDirectChildrenOnly)
                       : nullptr;
            if (controller)
                script(controller);
            // A failed check inside the script returns from the script only. Without this close
            // the modal loop would keep running and the insert call would never return.
            if (window && window->isVisible())
                window->close();
        });
        TWJSessionDelegate* session = f.manager()->mainSessionDelegate();
        if (type == TWClipRecorder::Video)
            session->insertVideoEntry();
        else
            session->insertAudioEntry();
        QVERIFY(ran);
        QVERIFY(!PlModal::modalWindow());
        // However the window closed, its run was ended, not abandoned.
        QVERIFY(!log.contains(QStringLiteral("went away without ending its run")));
        // The window and its controller go once the run is over.
        QTRY_VERIFY(!window);
    }

    QList<PlTextAttachmentPtr> attachments() const { return f.view(0)->attributedText().allAttachments(); }
    // Filters by the end of the file name. A finished recording adds two attachments, the movie
    // and the picture in its information label, so counting ".mov" gives 1 where the full list
    // gives 2.
    QList<PlTextAttachmentPtr> attachmentsWithSuffix(const QString& suffix) const
    {
        QList<PlTextAttachmentPtr> found;
        for (const PlTextAttachmentPtr& attachment : attachments()) {
            if (attachment->fileName.endsWith(suffix))
                found.append(attachment);
        }
        return found;
    }

    // Declared before the fixture, so it is constructed first and destroyed last and is listening
    // during the fixture's whole life.
    PlLog::Capture log;
    Fixture f;
    // Not owned: PlCapture holds the fake until the destructor replaces it.
    PlCaptureFake* capture = nullptr;
    std::shared_ptr<PFEntry> entry;
};

} // namespace

// Tests that open the window build their own Recording, so devices, entry and log start afresh for
// each data row. Qt Test pairs each function ending in _data with the test of the same name and
// runs that test once per row.
class TestTWVideoEntryController : public QObject
{
    Q_OBJECT

private slots:
    void devicesDecideHowTheWindowStarts_data();
    void devicesDecideHowTheWindowStarts();
    void finishJoinsTheSegmentsInOrder();
    void finishWaitsForTheSegmentsItClosed_data();
    void finishWaitsForTheSegmentsItClosed();
    void aFailedJoinInsertsNothingAndKeepsTheWindow();
    void closingRemovesTheRecordingAndInsertsNothing_data();
    void closingRemovesTheRecordingAndInsertsNothing();
    void stillsComeFromTheLatestFrameOfTheCaptureThread();
    void pictureSizeComesFromTheSettingAndIsFixedByTheFirstRecording_data();
    void pictureSizeComesFromTheSettingAndIsFixedByTheFirstRecording();
    void informationLabel_data();
    void informationLabel();
    void missingEncodersShowRecordingNotAvailable();
};

void TestTWVideoEntryController::devicesDecideHowTheWindowStarts_data()
{
    // The capture type travels as an int and is cast back to the enum when the test calls run().
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<QString>("unopenable"); // a device whose opening fails
    QTest::addColumn<int>("choice");         // row chosen in the device sheet; -1 cancels it
    QTest::addColumn<QString>("alert");      // the sheet shown, if any
    QTest::addColumn<QString>("device");     // the device recorded from; empty: no capture
    QTest::addColumn<bool>("soundBeside");   // a microphone beside the device
    const int video = TWClipRecorder::Video;
    const int audio = TWClipRecorder::Audio;
    const QString none = QString();
    const QString noDevice = QStringLiteral("No Recording Device");
    QTest::newRow("video, no camera") << video << 0 << true << none << 0 << noDevice << none << false;
    QTest::newRow("audio, no microphone") << audio << 1 << false << none << 0 << noDevice << none << false;
    QTest::newRow("one camera: no choice, a microphone beside it")
        << video << 1 << true << none << 0 << none << QStringLiteral("Camera 1") << true;
    QTest::newRow("one camera without a microphone records without sound")
        << video << 1 << false << none << 0 << none << QStringLiteral("Camera 1") << false;
    QTest::newRow("two cameras: the second chosen")
        << video << 2 << true << none << 1 << none << QStringLiteral("Camera 2") << true;
    QTest::newRow("two cameras: the choice cancelled")
        << video << 2 << true << none << -1 << none << none << false;
    // Row 1 of the sheet is Camera 2, whose opening fails, so the capture falls back to Camera 1
    // and still gets its microphone.
    QTest::newRow("the chosen camera cannot be opened: the default one")
        << video << 2 << true << QStringLiteral("camera-2") << 1 << none << QStringLiteral("Camera 1")
        << true;
    // The only camera is also the default one, so there is nothing to fall back to and the window
    // stays open without a capture.
    QTest::newRow("no camera can be opened: no capture")
        << video << 1 << true << QStringLiteral("camera-1") << 0 << none << none << false;
    // Two cameras are present, yet no device sheet is expected: the choice is offered for video
    // only.
    QTest::newRow("audio: the microphone, nothing beside it")
        << audio << 2 << true << none << 0 << none << QStringLiteral("Microphone") << false;
}

void TestTWVideoEntryController::devicesDecideHowTheWindowStarts()
{
    QFETCH(int, mode);
    QFETCH(int, cameras);
    QFETCH(bool, microphone);
    QFETCH(QString, unopenable);
    QFETCH(int, choice);
    QFETCH(QString, alert);
    QFETCH(QString, device);
    QFETCH(bool, soundBeside);
    Recording r;
    // Replaces the single camera set up by the constructor; this has to happen before run() opens
    // the window.
    r.capture->cameras = PlCaptureFake::makeCameras(cameras);
    if (!microphone)
        r.capture->soundDevice.reset();
    if (!unopenable.isEmpty())
        r.capture->unopenableDevices = {unopenable};
    // The answer is queued before the window opens, as the sheet appears inside the modal run.
    // Rows without an alert queue nothing and check below that none was shown.
    PlAlertResponder alerts;
    if (!alert.isEmpty())
        alerts.queueButton(QStringLiteral("Close"));

    r.run(TWClipRecorder::CaptureType(mode), [&](TWVideoEntryController* controller) {
        if (!alert.isEmpty()) {
            // The sheet ends the window by itself once it is answered.
            waitUntilClosed(controller);
            return;
        }
        // The device sheet appears only for video with at least two cameras, which also guarantees
        // that row 1 exists when its text is read.
        const bool choosing = mode == TWClipRecorder::Video && cameras > 1;
        if (choosing) {
            QTRY_VERIFY(controller->deviceSelectionWindow()->isVisible());
            QTableWidget* list = controller->deviceSelectionTableView();
            QCOMPARE(list->rowCount(), cameras);
            QCOMPARE(list->item(1, 0)->text(), QStringLiteral("Camera 2"));
            // Cancelling the choice closes the whole recording window, not just the sheet, so the
            // controller is left alone afterwards.
            if (choice < 0) {
                controller->deviceSelectionWindow()
                    ->findChild<QPushButton*>(QStringLiteral("cancelChoosingDeviceButton"))
                    ->click();
                waitUntilClosed(controller);
                return;
            }
            list->selectRow(choice);
            controller->deviceSelectionWindow()
                ->findChild<QPushButton*>(QStringLiteral("chooseDeviceButton"))
                ->click();
        }
        // Without a usable device the window stays up with recording disabled and no session. The
        // script just returns, and run() closes the window.
        if (device.isEmpty()) {
            QTRY_VERIFY(!button(controller, "recordButton")->isEnabled());
            QVERIFY(!controller->captureSession());
            return;
        }
        // The capture is set up after the window appears, so the test waits for it before asking
        // the fake for its session.
        QTRY_VERIFY(controller->captureSession());
        PlCaptureFakeSession* session = r.capture->lastSession();
        QCOMPARE(session->openedDevice()->description, device);
        QCOMPARE(session->hasSoundInput(), soundBeside);
        QVERIFY(session->isRunning());
        QCOMPARE(session->hasPreview(), mode == TWClipRecorder::Video);
        // isVisibleTo() asks whether the size list itself was hidden, whatever the state of the
        // window around it. Sound has no picture size, so the list is hidden for audio.
        QCOMPARE(controller->window()
                     ->findChild<QComboBox*>(QStringLiteral("videoQualityPopup"))
                     ->isVisibleTo(controller->window()),
                 mode == TWClipRecorder::Video);
        QCOMPARE(controller->fileExtension(),
                 mode == TWClipRecorder::Video ? QStringLiteral("mov") : QStringLiteral("m4a"));
    });

    // Comparing the full list also catches an alert that a row did not expect.
    QCOMPARE(alertTitles(alerts), alert.isEmpty() ? QStringList() : QStringList{alert});
    if (!alert.isEmpty()) {
        QVERIFY(alerts.last().sheet);
        QCOMPARE(alerts.last().message,
                 QStringLiteral("Unable to find any inbuilt or attached recording devices. "
                                "Please check your devices and try again."));
    }
    // The log line belongs to the case where no device could be opened at all. With camera-2
    // failing, Camera 1 takes over and the line must be absent; with camera-1 failing and no other
    // camera, it must be there.
    if (!unopenable.isEmpty())
        QCOMPARE(r.log.contains(QStringLiteral("TWVideoEntryController unable to open device")),
                 device.isEmpty());
    // Opening and closing the window without recording leaves the entry as it was: nothing
    // inserted and nothing marked.
    QVERIFY(r.attachments().isEmpty());
    QVERIFY(!r.f.marked());
}

void TestTWVideoEntryController::finishJoinsTheSegmentsInOrder()
{
    if (colourClips().isEmpty())
        QSKIP("ffmpeg is not installed");
    Recording r;
    // The fake takes its segments from this list in order, so the first recording is red and the
    // second blue.
    r.capture->segmentSources = colourClips();
    QStringList segments;

    r.run(TWClipRecorder::Video, [&](TWVideoEntryController* controller) {
        QTRY_VERIFY(controller->captureSession());
        // There is nothing to finish before the first recording has started.
        QVERIFY(!button(controller, "finishButton")->isEnabled());
        // One button starts, pauses and resumes, and its text names what the next press will do.
        // Each start or resume opens a new segment file, so pressing three times leaves two files
        // with the second still being recorded.
        click(controller, "recordButton");
        QCOMPARE(button(controller, "recordButton")->text(), QStringLiteral("Pause Recording"));
        QCOMPARE(button(controller, "cancelButton")->text(), QStringLiteral("Cancel"));
        click(controller, "recordButton");
        QCOMPARE(button(controller, "recordButton")->text(), QStringLiteral("Resume Recording"));
        click(controller, "recordButton");
        // The paths are copied now because the controller may be gone once Finish has closed the
        // window; they are needed later to check that the files were removed.
        segments = controller->movieFiles();
        QCOMPARE(segments.size(), 2);
        // Finish is pressed while the second segment is still recording, so it has to close that
        // segment before joining.
        click(controller, "finishButton");
        waitUntilClosed(controller);
    });

    const QList<PlTextAttachmentPtr> movies = r.attachmentsWithSuffix(QStringLiteral(".mov"));
    QCOMPARE(movies.size(), 1);
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("inserted.mov"));
    // The inserted movie exists only as bytes in the attachment; the duration and colour checks
    // need a file.
    QVERIFY(PlFileUtil::writeFileAtomically(movie, movies.constFirst()->contents));
    // Two clips of 1 second must give about 2 seconds; the margin allows for frame and container
    // rounding. An unreadable movie counts as 0, which is 2 away and fails.
    QVERIFY(qAbs(PlMovieFiles::durationInSeconds(movie).value_or(0) - 2.0) < 0.2);
    // The two times are the middles of the first and second clip, so swapped segments would fail.
    // Dividing the hue by 10 absorbs small colour shifts from encoding: blue is 240, giving 24,
    // and anything from 240 to 249 matches.
    QCOMPARE(MovieClips::frameColourAt(movie, 0.5).hue() / 10, QColor(Qt::red).hue() / 10);
    QCOMPARE(MovieClips::frameColourAt(movie, 1.5).hue() / 10, QColor(Qt::blue).hue() / 10);

    // Movie, then its label; the segments went with the window.
    const QString shown = r.f.shownText(0);
    // U+FFFC is the character that stands for an attachment in the text. The first is the movie,
    // the second the picture that opens the information label.
    QVERIFY2(shown.startsWith(QStringLiteral("Clip: \n\uFFFC\n\uFFFC\nCreated:\t")), qPrintable(shown));
    // The duration reads days, hours, minutes and seconds, so the joined movie shows 2 seconds.
    QVERIFY2(shown.contains(QStringLiteral("\nDuration:\t0:00:00:02\nFile size:\t")), qPrintable(shown));
    QVERIFY(r.f.marked());
    for (const QString& segment : segments)
        QVERIFY(!QFileInfo::exists(segment));
}

void TestTWVideoEntryController::finishWaitsForTheSegmentsItClosed_data()
{
    QTest::addColumn<bool>("pausedFirst");
    QTest::newRow("finish while recording") << false;
    QTest::newRow("finish while paused, the report not yet in") << true;
}

void TestTWVideoEntryController::finishWaitsForTheSegmentsItClosed()
{
    QFETCH(bool, pausedFirst);
    if (colourClips().isEmpty())
        QSKIP("ffmpeg is not installed");
    Recording r;
    r.capture->segmentSources = colourClips();
    // The fake holds back its notices that a segment is complete, which opens the gap between
    // closing a segment and knowing that its file can be used.
    r.capture->holdSegmentReports = true;

    r.run(TWClipRecorder::Video, [&](TWVideoEntryController* controller) {
        QTRY_VERIFY(controller->captureSession());
        click(controller, "recordButton"); // start
        click(controller, "recordButton"); // pause
        click(controller, "recordButton"); // resume
        // With this fourth press both segments are already closed when Finish comes, but neither
        // has been reported. Without it, Finish itself closes the second one.
        if (pausedFirst)
            click(controller, "recordButton");
        click(controller, "finishButton");
        // A second Finish and a late report start no second joining.
        controller->finishAndClose();
        // Gives the event loop time to run a joining that started too early; the checks after it
        // would then find a movie or a closed window.
        QTest::qWait(20);
        QVERIFY(r.attachments().isEmpty());
        QVERIFY(controller->window()->isVisible());
        // The reports come in order; the movie is joined once both segments are complete.
        r.capture->lastSession()->releaseSegmentReports();
        waitUntilClosed(controller);
    });

    // Exactly one movie shows that the repeated Finish did not insert a second, and the 2 seconds
    // in the label show that neither segment was left out.
    QCOMPARE(r.attachmentsWithSuffix(QStringLiteral(".mov")).size(), 1);
    QVERIFY(r.f.shownText(0).contains(QStringLiteral("\nDuration:\t0:00:00:02\n")));
}

void TestTWVideoEntryController::aFailedJoinInsertsNothingAndKeepsTheWindow()
{
    // Only the program is needed here, not the colour clips, because the segments are meant to be
    // unusable.
    if (!MovieClips::ffmpegPresent())
        QSKIP("ffmpeg is not installed");
    Recording r;
    // Two segments that are no movies: ffmpeg cannot join them.
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    QStringList segments;

    r.run(TWClipRecorder::Video, [&](TWVideoEntryController* controller) {
        QTRY_VERIFY(controller->captureSession());
        // Start, pause, resume, pause: two segments, both closed, with the window left in its
        // paused state.
        click(controller, "recordButton");
        click(controller, "recordButton");
        click(controller, "recordButton");
        click(controller, "recordButton");
        segments = controller->movieFiles();
        // The file of the last segment may appear a little after the press, so it is waited for
        // before Finish is tried.
        QTRY_VERIFY(QFileInfo::exists(segments.constLast()));
        click(controller, "finishButton");
        QTRY_COMPARE(alerts.count(), 1);
        // A window that closed late, after the alert was answered, would show up during this wait.
        QTest::qWait(20);
        QVERIFY(controller->window()->isVisible());
        // Finish stays enabled and the segments stay on disk, so a failed joining loses nothing
        // and can be tried again. Only the Cancel below removes them.
        QVERIFY(button(controller, "finishButton")->isEnabled());
        for (const QString& segment : segments)
            QVERIFY(QFileInfo::exists(segment));
        click(controller, "cancelButton");
    });

    QCOMPARE(alerts.last().title, QStringLiteral("Could Not Finish Recording"));
    QVERIFY(alerts.last().sheet);
    QVERIFY(r.attachments().isEmpty());
    // Not even an information label or a line break was left in the entry.
    QCOMPARE(r.f.shownText(0), QStringLiteral("Clip: "));
    for (const QString& segment : segments)
        QVERIFY(!QFileInfo::exists(segment));
}

void TestTWVideoEntryController::closingRemovesTheRecordingAndInsertsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel while recording") << QStringLiteral("cancel");
    QTest::newRow("Escape while paused") << QStringLiteral("escape");
    QTest::newRow("the close box") << QStringLiteral("close");
}

void TestTWVideoEntryController::closingRemovesTheRecordingAndInsertsNothing()
{
    QFETCH(QString, how);
    Recording r;
    QStringList files;
    QString folder;

    r.run(TWClipRecorder::Video, [&](TWVideoEntryController* controller) {
        QTRY_VERIFY(controller->captureSession());
        click(controller, "recordButton");
        click(controller, "recordButton");
        click(controller, "recordButton");
        files = controller->movieFiles();
        // The recording folder is remembered here, since the controller cannot be asked for it
        // after the window has closed.
        folder = QFileInfo(controller->finalMoviePath()).path();
        QTRY_VERIFY(QFileInfo::exists(files.constFirst()));
        // Masking with the two read flags must leave nothing: the folder holding the recording is
        // not readable by the group or by others.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        // The three presses above leave the second segment recording. Cancel and the close box act
        // in that state, while Escape is tried after one more press has paused it.
        if (how == QLatin1String("cancel")) {
            click(controller, "cancelButton");
        } else if (how == QLatin1String("escape")) {
            click(controller, "recordButton");
            QTest::keyClick(controller->window(), Qt::Key_Escape);
        } else {
            controller->window()->close();
        }
        // Checked without waiting: each of the three ways hides the window at once.
        QVERIFY(!controller->window()->isVisible());
    });

    QVERIFY(r.attachments().isEmpty());
    QVERIFY(!r.f.marked());
    // An empty path does not exist either, so without this check the next one would pass even if
    // the script had ended before reading the folder.
    QVERIFY(!folder.isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
    // The fake no longer has a session to return, so closing the window also let go of the
    // capture.
    QVERIFY(!r.capture->lastSession());
}

void TestTWVideoEntryController::stillsComeFromTheLatestFrameOfTheCaptureThread()
{
    Recording r;
    const auto picture = [](Qt::GlobalColor colour) {
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(colour);
        return frame;
    };
    // Decodes the stills from the entry's current attachments on each call, so the script can
    // count them as they arrive and the checks after the run see the final list.
    const auto stills = [&r] {
        QList<QImage> found;
        for (const PlTextAttachmentPtr& attachment : r.attachmentsWithSuffix(QStringLiteral(".jpg")))
            found.append(QImage::fromData(attachment->contents, "JPEG"));
        return found;
    };

    r.run(TWClipRecorder::Video, [&](TWVideoEntryController* controller) {
        QTRY_VERIFY(controller->captureSession());
        PlCaptureFakeSession* session = r.capture->lastSession();
        // The first press starts the frames; a second one before any frame takes nothing.
        click(controller, "snapshotButton");
        QVERIFY(session->frameOutputStarted());
        click(controller, "snapshotButton");
        // An empty image does not count as a frame: no still comes of it, and the first press
        // stays pending until the red frame arrives.
        session->sendFrameFromAnotherThread(QImage());
        QTest::qWait(20);
        QVERIFY(stills().isEmpty());
        // The first frame makes a still by itself; later frames only replace the kept one.
        session->sendFrameFromAnotherThread(picture(Qt::red));
        // The frame is sent from another thread and handled later, so the still has to be waited
        // for.
        QTRY_COMPARE(stills().size(), 1);
        session->sendFrameFromAnotherThread(picture(Qt::green));
        session->sendFrameFromAnotherThread(picture(Qt::blue));
        // Lets the green and blue frames arrive, both to show that they add no still and to make
        // blue the kept frame for the next press.
        QTest::qWait(20);
        QCOMPARE(stills().size(), 1);
        click(controller, "snapshotButton");
        // Compared without waiting, because a frame is already kept and the press makes its still
        // at once.
        QCOMPARE(stills().size(), 2);
        // Recording hides the snapshot button for good.
        click(controller, "recordButton");
        QVERIFY(button(controller, "snapshotButton")->isHidden());
        click(controller, "recordButton");
        QVERIFY(button(controller, "snapshotButton")->isHidden());
        click(controller, "cancelButton");
    });

    // The size check further down turns pixels into points: dots per metre times 0.0254 gives dots
    // per inch, and pixels divided by that times 72 gives points. 240 pixels at 72 dots per inch
    // come out as 240 points.
    const QList<QImage> taken = stills();
    QCOMPARE(taken.size(), 2);
    QCOMPARE(taken.at(0).size(), QSize(320, 240));
    QCOMPARE(taken.at(0).pixelColor(160, 120).hue() / 10, QColor(Qt::red).hue() / 10);
    // Blue rather than green: the second still uses the last frame received, not the first one
    // after the earlier still.
    QCOMPARE(taken.at(1).pixelColor(160, 120).hue() / 10, QColor(Qt::blue).hue() / 10);
    // The pixels are the camera's; the picture is as tall as the chosen size, 240 points.
    QVERIFY(qAbs(taken.at(1).height() / (taken.at(1).dotsPerMeterY() * 0.0254) * 72 - 240) < 1);
    QVERIFY(r.log.lines().contains(QStringLiteral("no video frame")));
    QVERIFY(r.f.marked());
}

void TestTWVideoEntryController::pictureSizeComesFromTheSettingAndIsFixedByTheFirstRecording_data()
{
    // An invalid QVariant stands for a setting that was never stored.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("height");
    QTest::newRow("absent: 240 lines") << QVariant() << 1 << 240;
    QTest::newRow("the small size") << QVariant(QStringLiteral("QTCompressionOptions120SizeH264Video")) << 0
                                    << 120;
    QTest::newRow("the large size") << QVariant(QStringLiteral("QTCompressionOptionsSD480SizeH264Video")) << 2
                                    << 480;
    // A stored text that is not one of the known identifiers is treated like an absent one and
    // gives the middle item.
    QTest::newRow("another text: 240 lines") << QVariant(QStringLiteral("HD1080")) << 1 << 240;
}

void TestTWVideoEntryController::pictureSizeComesFromTheSettingAndIsFixedByTheFirstRecording()
{
    QFETCH(QVariant, stored);
    QFETCH(int, item);
    QFETCH(int, height);
    Recording r;
    // Stored before run(), because the window reads the setting as it opens.
    if (stored.isValid())
        defaults().setObject(stored, TWAppDefaultsKeys::videoClipOutputQuality);

    r.run(TWClipRecorder::Video, [&](TWVideoEntryController* controller) {
        QTRY_VERIFY(controller->captureSession());
        auto* sizes = controller->window()->findChild<QComboBox*>(QStringLiteral("videoQualityPopup"));
        QCOMPARE(sizes->currentIndex(), item);
        QCOMPARE(r.capture->lastSession()->videoHeight(), height);
        // A choice is stored as its identifier and reaches the capture.
        sizes->setCurrentIndex(0);
        // QComboBox emits activated() for a user's choice only, not for setCurrentIndex(), so the
        // signal is sent by hand to play the user's part.
        emit sizes->activated(0);
        QCOMPARE(defaults().stringForKey(TWAppDefaultsKeys::videoClipOutputQuality),
                 QStringLiteral("QTCompressionOptions120SizeH264Video"));
        QCOMPARE(r.capture->lastSession()->videoHeight(), 120);
        click(controller, "recordButton");
        // The list stays disabled while paused as well, so all segments of one movie are recorded
        // at the same size.
        QVERIFY(!sizes->isEnabled());
        click(controller, "recordButton");
        QVERIFY(!sizes->isEnabled());
        click(controller, "cancelButton");
    });
}

void TestTWVideoEntryController::informationLabel_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<double>("seconds"); // below 0: no duration could be read
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("duration");
    // Sizes are counted in whole K: 500 bytes divided by 1024 gives 0.
    QTest::newRow("500 bytes") << qint64(500) << 0.0 << QStringLiteral("0.0 K")
                               << QStringLiteral("0:00:00:00");
    // 1024 * 1024 + 1023 bytes are 1024 whole K with 1023 bytes dropped, and 1024 K is still shown
    // in K. Seconds are cut, not rounded, so 5.97 shows as 05.
    QTest::newRow("1024 K, remainder dropped")
        << qint64(1024 * 1024 + 1023) << 5.97 << QStringLiteral("1024.0 K") << QStringLiteral("0:00:00:05");
    // One K more switches to MB: 1025 / 1024 is about 1.001, shown as 1.0. The 3725.5 seconds are
    // 3600 + 2 * 60 + 5, thus 0:01:02:05.
    QTest::newRow("1025 K") << qint64(1025 * 1024) << 3725.5 << QStringLiteral("1.0 MB")
                            << QStringLiteral("0:01:02:05");
    QTest::newRow("a day and more, no duration")
        << qint64(25 * 1024 * 1024) << -1.0 << QStringLiteral("25.0 MB") << QStringLiteral("not available");
    // 90061 seconds are 86400 + 3600 + 60 + 1, one of each unit.
    QTest::newRow("a day and more") << qint64(10) << 90061.0 << QStringLiteral("0.0 K")
                                    << QStringLiteral("1:01:01:01");
}

void TestTWVideoEntryController::informationLabel()
{
    QFETCH(qint64, bytes);
    QFETCH(double, seconds);
    QFETCH(QString, size);
    QFETCH(QString, duration);
    QTemporaryDir folder;
    QFile movie(folder.filePath(QStringLiteral("clip.mov")));
    QVERIFY(movie.open(QIODevice::WriteOnly));
    // Only the size of the file matters, as the duration is passed in, so the file is stretched to
    // the wanted length without any movie data.
    QVERIFY(movie.resize(bytes));
    movie.close();
    const QDateTime created(QDate(2016, 5, 1), QTime(14, 30));

    // A negative number in the data table becomes an empty optional, which the label shows as "not
    // available".
    const PlAttributedString label = TWVideoEntryController::infoLabelForMovie(
        movie.fileName(), seconds < 0 ? std::nullopt : std::optional<double>(seconds), created);

    // Passing all four texts to a single arg() call replaces the markers in one go, so a percent
    // sign inside a date or time could not be taken for a marker.
    const QString expected = QStringLiteral("\n\uFFFC\nCreated:\t%1: %2\nDuration:\t%3\nFile size:\t%4\n")
                                 .arg(TWExtensions::descriptionAsDateForLocale(created),
                                      TWExtensions::descriptionAsTimeForLocale(created), duration, size);
    QCOMPARE(label.text(), expected);
    // The picture is the clip's export button; labels are black, values grey, all 8 points.
    QCOMPARE(label.allAttachments().constFirst()->fileName, QStringLiteral("circlearrow4grey.png"));
    QVERIFY(!label.allAttachments().constFirst()->contents.isEmpty());
    // The value follows "Duration:" and a tab, so the position two before it is the colon, which
    // still has the label's colour.
    const int valueAt = int(expected.indexOf(duration));
    QCOMPARE(label.attributesAt(valueAt - 2).foreground, QColor(Qt::black));
    QCOMPARE(label.attributesAt(valueAt).foreground, QColor(Qt::darkGray));
    QCOMPARE(label.attributesAt(valueAt).pointSize, 8.0);
}

void TestTWVideoEntryController::missingEncodersShowRecordingNotAvailable()
{
    Recording r;
    const QString reason =
        QStringLiteral("Recording clips needs the AAC sound encoder, which is not installed. "
                       "Install gstreamer1.0-libav, then try again.");
    // The fake has a camera and a microphone, so the missing encoder is the only thing that stops
    // the recording.
    r.capture->missingForCapture = reason;
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Close"));

    // Called directly rather than through run(), which requires a modal window to appear; here the
    // session shows a sheet instead and no recording window opens.
    r.f.manager()->mainSessionDelegate()->insertAudioEntry();

    QTRY_COMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Recording not available"));
    QCOMPARE(alerts.last().message, reason);
    QVERIFY(alerts.last().sheet);
    // Neither a capture session nor a modal window was created, so the refusal comes before any
    // device is opened.
    QVERIFY(!r.capture->lastSession());
    QVERIFY(!PlModal::modalWindow());
}

PENLOFT_TEST_MAIN(TestTWVideoEntryController)
#include "tst_twvideoentrycontroller.moc"
