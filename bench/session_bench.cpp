// Memory of one large session: an entry whose session is an RTF file of N megabytes opened through
// PFEntry, as the editor opens it; a pasted text (plain paragraphs, a heading now and then) and a
// formatted one (styled words in every paragraph). Prints the time and the peak of resident
// memory above what the process held before, as a multiple of the file's size (the floor: its
// bytes must be read), for reading the bytes alone, reading RTF whose bytes the caller keeps, and
// opening the entry (whose reader lets the bytes go once parsed). Then the time the opened text
// takes to become a text document, the editor's form of it.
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

// A field of /proc/self/status in megabytes.
double statusMB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts a new peak: the resident high-water mark is set back to what is resident now.
void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "session_bench: cannot reset the peak (needs Linux 4.0)\n");
}

// A long session of `bytes` bytes: a pasted text (plain paragraphs, a bold heading every
// fiftieth) or, `styled`, one with bold and italic words in every paragraph.
QByteArray largeRtf(qint64 bytes, bool styled)
{
    QByteArray rtf("{\\rtf1\\ansi\\ansicpg1252\\cocoartf2580\n"
                   "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                   "{\\colortbl;\\red255\\green255\\blue255;}\n"
                   "\\pard\\tx560\\tx1120\\pardirnatural\\partightenfactor0\n\\f0\\fs24 \\cf0 ");
    rtf.reserve(bytes + 4096);
    const QByteArray paragraph =
        styled ? QByteArray("The morning was grey and still, and the water moved slowly past the old "
                            "mill where we stopped for {\\b coffee}. We talked of {\\i other "
                            "rivers} and of the year before.\\\n")
               : QByteArray("The morning was grey and still, and the water moved slowly past the old "
                            "mill where we stopped for coffee. We talked of other rivers and of the "
                            "year before.\\\n");
    for (int n = 0; rtf.size() < bytes; ++n) {
        if (!styled && n % 50 == 0)
            rtf += "{\\b Part " + QByteArray::number(n / 50) + "}\\\n";
        rtf += paragraph;
    }
    rtf += "}";
    return rtf;
}

// Writes the session and opens it: each step alone, from the same start, to show where the peak
// comes from.
bool measure(const QString& package, const QString& file, qint64 bytes, bool styled)
{
    qint64 size = 0;
    {
        const QByteArray rtf = largeRtf(bytes, styled);
        size = rtf.size();
        if (!PlFileUtil::writeFileAtomically(file, rtf)) {
            std::fprintf(stderr, "session_bench: could not write %s\n", qPrintable(file));
            return false;
        }
    }
    const double sizeMB = size / (1024.0 * 1024.0);
    const auto peakOf = [](auto&& work) {
        resetPeak();
        const double before = statusMB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        work();
        return std::pair{statusMB("VmHWM:") - before, timer.nsecsElapsed() / 1e6};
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
    QElapsedTimer documentTimer;
    documentTimer.start();
    {
        QTextDocument document;
        PlRichText::toTextDocument(opened, &document);
    }
    const double documentMs = documentTimer.nsecsElapsed() / 1e6;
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
    std::printf("  the opened text made a text document (the editor's form) in %.0f ms, %.1fx the floor\n",
                documentMs, documentMs / readMs);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QGuiApplication app(argc, argv);
    int megabytes = 20;
    QStringList arguments = app.arguments().mid(1);
    QString only;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--only"));
        at >= 0 && at + 1 < arguments.size()) {
        only = arguments.takeAt(at + 1);
        arguments.removeAt(at);
    }
    if (const std::optional<int> exitCode =
            BenchSupport::readArguments(arguments, kUsage, {{"--megabytes", &megabytes}}))
        return *exitCode;
    if (megabytes < 1 || megabytes > 1500 ||
        !(only.isEmpty() || only == QLatin1String("pasted") || only == QLatin1String("formatted")))
        return BenchSupport::badUsage(kUsage);

    const QString journal = scratch.path() + QStringLiteral("/Penloft/My Journal");
    QString package;
    {
        auto entry = PFEntry::entryWithDate(QDate(2024, 6, 1), journal, QStringLiteral("Morning"));
        entry->setMainEntryData(QVariant::fromValue(PlAttributedString(QStringLiteral("placeholder"))));
        if (!entry->saveEntryData()) {
            std::fprintf(stderr, "session_bench: could not write the entry\n");
            return 1;
        }
        package = entry->packagePath();
    }
    const QString file = package + QLatin1Char('/') +
                         PlFileUtil::sortedEntryNames(package).filter(QStringLiteral(".rtf")).value(0);
    for (const bool styled : {false, true}) {
        if (!only.isEmpty() && styled != (only == QLatin1String("formatted")))
            continue;
        if (!measure(package, file, qint64(megabytes) * 1024 * 1024, styled))
            return 1;
    }
    return 0;
}
