// One large session shown in the editor, offscreen: an entry whose session is an RTF file of N
// megabytes (a pasted text and a formatted one, as bench/session_bench writes them), shown through
// the main window's editor, against a bare QTextEdit of the same size given the same file read
// into a text document. Each side runs in a process of its own, so that each has its own peak.
// Printed for each: the time until the text is drawn, the time until the main thread is idle (the
// event loop then waits for a whole quiet period, using little processor time), the longest stretch the event
// loop was not reached after the text was drawn (how long a signal or a key waits at worst), and the peak of
// resident memory above what the process held before; then the editor's ratios to the bare view.
// A bare view that is still not idle after three times the editor's time (two minutes at least)
// is stopped from outside (a view stuck inside one event never lets its own clock stop it): its
// idle time is then "not idle", and its peak the one its process had reached (read every half
// second from outside, which also gives the peak of a side that dies).
// Last, the whole program (its own start-up, as main.cpp runs it) shows the entry and is sent
// SIGTERM while the session is still being laid out, once right after it is shown and once half
// of the editor's idle time later: the time until it has ended, and its code.
//
//   largesession_bench                   a 2 MB session, the size `make bench` runs
//   largesession_bench --megabytes 200   the reliability report's sizes are 20 and 200
//   largesession_bench --only formatted  one kind alone ("pasted" or "formatted")

#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlAttributedString.h"
#include "PlDefaultResponder.h"
#include "PlRichText.h"
#include "PlRichTextCodec.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntryView.h"
#include "TWJEntryManager.h"
#include "TWJournal.h"
#include "TWJournalApplication.h"
#include "TWLibraryManager.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

const char kUsage[] = "Usage: largesession_bench [--megabytes N] [--only pasted|formatted]\n";

// The probe's interval, how late it may come without the loop counting as held, and how long it
// must come on time for the loop to count as idle.
constexpr double kProbeMs = 20;
constexpr double kLateMs = 5;
constexpr double kQuietMs = 400;
// A side that is not idle after this long is reported as never idle (-1).
constexpr double kGiveUpMs = 20 * 60 * 1000;

class SilentResponder : public PlDefaultResponder
{
public:
    void unscriptedModalRun(const QString& description) override
    {
        std::fprintf(stderr, "largesession_bench: unexpected %s\n", qPrintable(description));
    }
};

// The processor time of the calling thread (the main thread, where the probe runs).
double mainThreadCpuMs()
{
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return spent.tv_sec * 1e3 + spent.tv_nsec / 1e6;
}

struct Figures
{
    double shownMs = 0;
    double idleMs = 0;
    double longestBusyMs = 0;
    double peakMB = 0;
};

// Runs `show` on a shown widget tree and watches `viewport` and the event loop: the time until
// the viewport has drawn a non-empty text, the time until the loop is idle (the end of the last
// stretch it was held for more than a few milliseconds), the longest stretch it was held after
// the drawing, and the peak of memory.
Figures watch(QWidget* viewport, const std::function<void()>& show, const std::function<bool()>& hasText)
{
    QElapsedTimer clock;
    Figures figures;
    bool shown = false;
    bool idle = false;

    struct PaintWatcher : QObject
    {
        std::function<void()> painted;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                QTimer::singleShot(0, object, painted); // after the drawing is done
            return false;
        }
    } watcher;
    // A probe that the event loop runs every kProbeMs when it is free: it comes late by as long as
    // the loop was held, and the loop is idle once it has come on time for kQuietMs.
    double lastProbe = -1;
    double lastLate = 0;
    double lastCpu = 0;
    BenchSupport::resetPeak();
    const double before = BenchSupport::statusMB("VmRSS:");
    watcher.painted = [&] {
        if (!shown && hasText()) {
            shown = true;
            figures.shownMs = clock.nsecsElapsed() / 1e6;
            lastProbe = lastLate = figures.shownMs;
            lastCpu = mainThreadCpuMs();
            // For the parent, should it have to stop this side before it is idle.
            std::printf("shown %.1f %.1f\n", figures.shownMs, before);
            std::fflush(stdout);
        }
    };
    viewport->installEventFilter(&watcher);
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    // Lateness alone can miss a loop kept busy by short slices of work: a timer that fires late
    // is set again on its old schedule, so work in step with it makes it look nearly on time. The
    // main thread's processor time tells: the loop is busy while it uses half of the time or more.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!shown)
            return;
        const double now = clock.nsecsElapsed() / 1e6;
        const double held = now - lastProbe - kProbeMs;
        const double cpu = mainThreadCpuMs();
        figures.longestBusyMs = std::max(figures.longestBusyMs, held);
        if (held > kLateMs)
            lastLate = now - held;
        else if (cpu - lastCpu > (now - lastProbe) / 2)
            lastLate = now;
        lastProbe = now;
        lastCpu = cpu;
        if (now - lastLate >= kQuietMs) {
            idle = true;
            figures.idleMs = lastLate;
        }
    });
    probe.start(int(kProbeMs));

    clock.start();
    show();
    while (!idle && clock.nsecsElapsed() / 1e6 < kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!idle)
        figures.idleMs = -1;
    figures.peakMB = BenchSupport::statusMB("VmHWM:") - before;
    viewport->removeEventFilter(&watcher);
    return figures;
}

void report(const char* side, const Figures& figures, QSize viewSize)
{
    std::printf("%s %.1f %.1f %.1f %.1f %d %d\n", side, figures.shownMs, figures.idleMs,
                figures.longestBusyMs, figures.peakMB, viewSize.width(), viewSize.height());
    std::fflush(stdout);
}

// The editor: the main window shows the entry as a click in the outline would.
int runEditor(QApplication& app, const QString& package)
{
    SilentResponder responder;
    PlDefaultResponder::install(&responder);
    PlUserDefaults::standard().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    std::unique_ptr<TWMainNib> nib = TWMainNib::load();
    if (!nib)
        return 1;
    TWJournal* journal = nib->journal();
    const QString journalPath = QDir(package).absoluteFilePath(QStringLiteral("../../.."));
    journal->setPathStart(QDir(journalPath).absoluteFilePath(QStringLiteral("..")));
    journal->setPathToJournal(journalPath);
    nib->mainWindow()->resize(1000, 700);
    nib->mainWindow()->show();
    app.processEvents();
    TWEntryView* view = nib->entryManager()->viewAtIndex(0);
    if (!view)
        return 1;
    const std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(package);
    const Figures figures = watch(
        view->viewport(), [&] { journal->displayEntry(entry, 0, true); },
        [&] { return nib->entryManager()->viewAtIndex(0)->document()->characterCount() > 1; });
    report("editor", figures, view->size());
    return 0;
}

// The floor: a bare QTextEdit of the editor view's size given the file read into a document,
// built as the editor builds it (no undo steps while it is built).
int runBare(QApplication& app, const QString& file, QSize size)
{
    QTextEdit edit;
    edit.resize(size);
    edit.show();
    app.processEvents();
    const Figures figures = watch(
        edit.viewport(),
        [&] {
            auto* document = new QTextDocument(&edit);
            document->setUndoRedoEnabled(false);
            if (const std::optional<PlAttributedString> text = PlRichTextCodec::readDocument(file))
                PlRichText::toTextDocument(*text, document);
            document->setUndoRedoEnabled(true);
            edit.setDocument(document);
        },
        [&] { return edit.document()->characterCount() > 1; });
    report("bare", figures, edit.size());
    return 0;
}

// The whole program, as main.cpp starts it, over the journals folder the parent wrote settings
// for: it shows the entry as a click in the outline would and says "shown".
int runProgram(int argc, char** argv, const QString& package)
{
    TWJournalApplication app(argc, argv);
    QTimer::singleShot(0, &app, [&] {
        app.mainNib()->libraryManager()->selectEntryAtPath(package);
        const TWEntryView* view = app.mainNib()->entryManager()->viewAtIndex(0);
        std::printf(view && view->document()->characterCount() > 1 ? "shown\n" : "not shown\n");
        std::fflush(stdout);
    });
    return app.run();
}

// The whole program shows the session and gets SIGTERM `afterMs` later, while the text is being
// laid out; the milliseconds from the signal to the program's end, or nothing after a message.
std::optional<double> terminateWhileLaidOut(const QString& package, double afterMs)
{
    QFile settings(
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Penloft/defaults.plist")));
    QDir().mkpath(QFileInfo(settings).path());
    const QString root = QDir(package).absoluteFilePath(QStringLiteral("../../../.."));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                       "\t<key>Save Directory</key>\n\t<string>" +
                       QDir::cleanPath(root).toHtmlEscaped().toUtf8() +
                       "</string>\n"
                       "\t<key>Hide Tips at Startup</key>\n\t<true/>\n"
                       "\t<key>Suppress Automatic Update Checking</key>\n\t<true/>\n"
                       "\t<key>TWPenloftVersionNumber</key>\n\t<integer>250</integer>\n</dict>\n</plist>\n") <
            0)
        return std::nullopt;
    settings.close();
    QFile(QDir(root).filePath(QStringLiteral(".__penloft_folder_identifier"))).open(QIODevice::WriteOnly);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No session bus: another copy of the program must not take the hand-over.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.setProcessEnvironment(environment);
    // Its log says what a start says; only its end counts here.
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--side"), QStringLiteral("program"), package});
    QByteArray said;
    while (!said.contains('\n') && program.waitForReadyRead(-1))
        said += program.readAllStandardOutput();
    if (!said.startsWith("shown\n")) {
        std::fprintf(stderr, "largesession_bench: the program did not show the session\n");
        return std::nullopt;
    }
    if (afterMs > 0)
        QThread::msleep(qint64(afterMs));
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(-1) || program.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "largesession_bench: the program did not end by itself\n");
        return std::nullopt;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf("  SIGTERM %.0f s after it was shown, while it is laid out: the program ended with %d after "
                "%.0f ms (goal: 0 within 2000 ms)\n",
                afterMs / 1000, program.exitCode(), ms);
    std::fflush(stdout);
    return ms;
}

// One side in a process of its own; its line of figures, or nothing after a message. A side still
// running after `limitMs` is stopped: it was shown (its first line says when) but never idle.
std::optional<Figures> runSide(const QStringList& arguments, QSize* viewSize, int limitMs = -1)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--side")} + arguments);
    // The child's own peak, read from outside while it runs: what is known of a side that is
    // stopped, or that dies inside the view's layout.
    QElapsedTimer clock;
    clock.start();
    double peak = 0;
    bool stopped = false;
    while (!child.waitForFinished(500) && child.state() == QProcess::Running) {
        peak = std::max(peak, BenchSupport::statusMB("VmHWM:", child.processId()));
        if (limitMs > 0 && clock.elapsed() >= limitMs) {
            child.kill();
            child.waitForFinished(-1);
            stopped = true;
        }
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const bool ended = !stopped && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!ended) {
        const QList<QByteArray> shown = lines.value(0).split(' ');
        if (shown.size() != 3 || shown[0] != "shown") {
            std::fprintf(stderr, "largesession_bench: the %s side failed\n", qPrintable(arguments.value(0)));
            return std::nullopt;
        }
        if (!stopped)
            std::fprintf(stderr, "largesession_bench: the %s side died after %.0f s, not idle\n",
                         qPrintable(arguments.value(0)), clock.elapsed() / 1000.0);
        return Figures{shown[1].toDouble(), -1, -1, peak - shown[2].toDouble()};
    }
    const QList<QByteArray> fields = lines.last().split(' ');
    if (fields.size() != 7)
        return std::nullopt;
    if (viewSize)
        *viewSize = QSize(fields[5].toInt(), fields[6].toInt());
    return Figures{fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble(), fields[4].toDouble()};
}

bool measure(const QString& package, const QString& file, qint64 bytes, bool styled)
{
    {
        const QByteArray rtf = BenchSupport::largeSessionRtf(bytes, styled);
        if (!PlFileUtil::writeFileAtomically(file, rtf)) {
            std::fprintf(stderr, "largesession_bench: could not write %s\n", qPrintable(file));
            return false;
        }
    }
    const double sizeMB = QFileInfo(file).size() / (1024.0 * 1024.0);
    QSize viewSize;
    const std::optional<Figures> editor = runSide({QStringLiteral("editor"), package}, &viewSize);
    if (!editor)
        return false;
    const int bareLimitMs = int(std::max(120000.0, editor->idleMs < 0 ? kGiveUpMs : 3 * editor->idleMs));
    const std::optional<Figures> bare = runSide(
        {QStringLiteral("bare"), file, QString::number(viewSize.width()), QString::number(viewSize.height())},
        nullptr, bareLimitMs);
    if (!bare)
        return false;
    std::printf("%s session of %.1f MB of RTF, in a view of %dx%d\n", styled ? "a formatted" : "a pasted",
                sizeMB, viewSize.width(), viewSize.height());
    std::printf("  %-16s %10s %10s %14s %10s %8s\n", "", "shown ms", "idle ms", "longest busy", "peak MB",
                "x file");
    const auto row = [&](const char* side, const Figures& f) {
        if (f.idleMs < 0) {
            std::printf("  %-16s %10.0f %10s %14s %10.1f %7.2fx  (not idle when stopped)\n", side, f.shownMs,
                        "never", "-", f.peakMB, f.peakMB / sizeMB);
            return;
        }
        std::printf("  %-16s %10.0f %10.0f %14.0f %10.1f %7.2fx\n", side, f.shownMs, f.idleMs,
                    f.longestBusyMs, f.peakMB, f.peakMB / sizeMB);
    };
    row("bare QTextEdit", *bare);
    row("editor", *editor);
    if (bare->idleMs < 0 && editor->idleMs >= 0)
        std::printf(
            "  editor / bare: shown %.2fx (goal <= 1.5x), idle below %.2fx (the bare view was not idle "
            "when stopped after %.0f s; goal <= 2x), peak %.2fx of the bare view's peak when stopped "
            "(goal <= 1.5x)\n",
            editor->shownMs / bare->shownMs, editor->idleMs / bareLimitMs, bareLimitMs / 1000.0,
            editor->peakMB / bare->peakMB);
    else
        std::printf(
            "  editor / bare: shown %.2fx (goal <= 1.5x), idle %.2fx (goal <= 2x), peak %.2fx (goal <= "
            "1.5x)\n",
            editor->shownMs / bare->shownMs, editor->idleMs / bare->idleMs, editor->peakMB / bare->peakMB);
    std::fflush(stdout);
    return terminateWhileLaidOut(package, 0).has_value() &&
           terminateWhileLaidOut(package, std::max(0.0, editor->idleMs - editor->shownMs) / 2).has_value();
}

} // namespace

int main(int argc, char** argv)
{
    // A side: "--side editor PACKAGE" or "--side bare FILE WIDTH HEIGHT", in the scratch home the
    // parent made (its environment carries over).
    if (argc >= 4 && qstrcmp(argv[1], "--side") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qstrcmp(argv[2], "program") == 0)
            return runProgram(argc, argv, QString::fromLocal8Bit(argv[3]));
        QApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("Penloft"));
        // No blinking insertion point: the loop of either side is quiet once the text is laid out.
        QApplication::setCursorFlashTime(0);
        const QString side = QString::fromLocal8Bit(argv[2]);
        if (side == QLatin1String("editor"))
            return runEditor(app, QString::fromLocal8Bit(argv[3]));
        if (side == QLatin1String("bare") && argc >= 6)
            return runBare(app, QString::fromLocal8Bit(argv[3]), QSize(atoi(argv[4]), atoi(argv[5])));
        return BenchSupport::badUsage(kUsage);
    }

    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QGuiApplication app(argc, argv);
    return BenchSupport::runOnLargeSession(app.arguments().mid(1), kUsage, "largesession_bench", 2, scratch,
                                           measure);
}
