// Memory of one large session: an entry whose session is an RTF file of N megabytes opened through
// PFEntry, as the editor opens it; a pasted text (plain paragraphs, a heading now and then) and a
// formatted one (styled words in every paragraph). Prints the time and the peak of resident
// memory above what the process held before, as a multiple of the file's size (the floor: its
// bytes must be read), for reading the bytes alone, reading RTF whose bytes the caller keeps, and
// opening the entry (whose reader lets the bytes go once parsed). Then the time and peak of the
// opened text becoming a text document, the editor's form of it, and the heap the document holds.
// bench/largesession_bench shows such a session in the editor itself.
//
//   session_bench                  a 20 MB session, the size `make bench` runs
//   session_bench --megabytes 200  the reliability report's size
//   session_bench --only formatted one kind alone ("pasted" or "formatted"), e.g. under heaptrack

#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlAttributedString.h"
#include "PlRichText.h"
#include "PlRtfReader.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <malloc.h>

#include <cstdio>
#include <tuple>

namespace {

const char kUsage[] = "Usage: session_bench [--megabytes N] [--only pasted|formatted]\n";

// Writes the session and opens it: each step alone, from the same start, to show where the peak
// comes from.
bool measure(const QString& package, const QString& file, qint64 bytes, bool styled)
{
    qint64 size = 0;
    {
        const QByteArray rtf = BenchSupport::largeSessionRtf(bytes, styled);
        size = rtf.size();
        if (!PlFileUtil::writeFileAtomically(file, rtf)) {
            std::fprintf(stderr, "session_bench: could not write %s\n", qPrintable(file));
            return false;
        }
    }
    const double sizeMB = size / (1024.0 * 1024.0);
    const auto peakOf = [](auto&& work) {
        BenchSupport::resetPeak();
        const double before = BenchSupport::statusMB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        work();
        return std::pair{BenchSupport::statusMB("VmHWM:") - before, timer.nsecsElapsed() / 1e6};
    };
    const auto [readPeak, readMs] = peakOf([&] { PlFileUtil::readRegularFile(file); });
    double parsePeak = 0;
    double parseMs = 0;
    {
        const QByteArray held = PlFileUtil::readRegularFile(file).value_or(QByteArray());
        std::tie(parsePeak, parseMs) = peakOf([&] { PlRtfReader::read(held); });
    }

    PlAttributedString opened;
    double heldMB = 0;
    const double heapBefore = BenchSupport::heapInUseMB();
    const auto [openPeak, openMs] = peakOf([&] {
        const auto entry = PFEntry::entryWithContentsOfFile(package);
        const QVariant data = entry ? entry->dataForMainEntry() : QVariant();
        opened = data.value<PlAttributedString>();
        heldMB = BenchSupport::heapInUseMB() - heapBefore;
    });
    const int characters = opened.length();
    // The editor's form: a document built without undo steps, held beside the opened text.
    double documentHeldMB = 0;
    const auto [documentPeak, documentMs] = peakOf([&] {
        const double heapBefore = BenchSupport::heapInUseMB();
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        PlRichText::toTextDocument(opened, &document);
        documentHeldMB = BenchSupport::heapInUseMB() - heapBefore;
    });
    if (characters == 0) {
        std::fprintf(stderr, "session_bench: the session did not read\n");
        return false;
    }
    std::printf("%s session of %.1f MB of RTF, %d characters (%.1f MB as UTF-16)\n",
                styled ? "a formatted" : "a pasted", sizeMB, characters, characters * 2 / (1024.0 * 1024.0));
    std::printf("  %-40s %8s %8s %9s %8s\n", "step (each from the same start)", "ms", "x floor", "peak MB",
                "x file");
    const auto row = [&](const char* step, double ms, double peak, const char* goal) {
        std::printf("  %-40s %8.0f %7.1fx %9.1f %7.2fx%s\n", step, ms, ms / readMs, peak, peak / sizeMB,
                    goal);
    };
    row("read the file's bytes (the floor)", readMs, readPeak, "");
    row("read RTF whose bytes the caller keeps", parseMs, parsePeak, "");
    row("open through PFEntry", openMs, openPeak, "  (goal: peak <= 3x)");
    std::printf("  heap held by the opened entry: %.1f MB (%.2fx the file)\n", heldMB, heldMB / sizeMB);
    row("the opened text made a text document", documentMs, documentPeak, "");
    std::printf("  heap held by the text document: %.1f MB (%.2fx the file)\n", documentHeldMB,
                documentHeldMB / sizeMB);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QGuiApplication app(argc, argv);
    return BenchSupport::runOnLargeSession(app.arguments().mid(1), kUsage, "session_bench", 20, scratch,
                                           measure);
}
