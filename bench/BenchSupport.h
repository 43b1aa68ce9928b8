#pragma once

// What the benchmarks share: their command line, a settings folder and home of their own, the
// journal they measure, the floors they are measured against, a best-of timer and the heap in use.

#include "JournalGenerator.h"
#include "PFEntry.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "TWJournalFolderNames.h"
#include "TWJournalNode.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace BenchSupport {

// One "--name value" option of a benchmark's command line and the variable it sets; a text
// option names a folder and is made absolute.
struct Option
{
    const char* name;
    std::variant<int*, QString*> value;
};

// Reads the command line `args` (without the program) into `options`. On --help or anything it
// does not know, prints `usage` and gives the exit code; nothing when the program goes on.
inline std::optional<int> readArguments(const QStringList& args, const char* usage,
                                        std::initializer_list<Option> options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        const Option* option = std::find_if(options.begin(), options.end(), [&](const Option& candidate) {
            return arg == QLatin1String(candidate.name);
        });
        if (option == options.end() || !hasValue) {
            std::fputs(usage, arg == QLatin1String("--help") ? stdout : stderr);
            return arg == QLatin1String("--help") ? 0 : 2;
        }
        const QString& value = args.at(++i);
        if (int* const* number = std::get_if<int*>(&option->value))
            **number = value.toInt();
        else
            *std::get<QString*>(option->value) = QDir(value).absolutePath();
    }
    return std::nullopt;
}

// The exit code of a command line whose values are out of range, after the usage.
inline int badUsage(const char* usage)
{
    std::fputs(usage, stderr);
    return 2;
}

// A home, settings and data folder of the benchmark's own, set before anything reads them, so
// that no run touches the user's settings or journals.
inline void isolate(const QTemporaryDir& scratch)
{
    const QByteArray base = QFile::encodeName(scratch.path());
    qputenv("HOME", base + "/home");
    qputenv("XDG_CONFIG_HOME", base + "/home/.config");
    qputenv("XDG_DATA_HOME", base + "/home/.local/share");
    qputenv("XDG_CACHE_HOME", base + "/home/.cache");
    QDir().mkpath(scratch.path() + QStringLiteral("/home/.config"));
    QDir().mkpath(scratch.path() + QStringLiteral("/home/.local/share"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Writes a generated journal of `years` years into the journals folder `root`; its path, or
// nothing after a message.
inline QString writeJournal(const QString& root, int years)
{
    JournalGenerator::Options options;
    options.years = years;
    QString error;
    std::fprintf(stderr, "writing a journal of %d years...\n", years);
    if (JournalGenerator::writeJournal(root, options, &error) < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return {};
    }
    return root + QLatin1Char('/') + options.journalName;
}

// The journal the library benchmarks measure: with no journals folder given, one of `years`
// years generated in a folder under `scratch` (and `root` set to it), else the first journal of
// `root`. Its path, or nothing after a message.
inline QString journalToMeasure(QString* root, int years, const QTemporaryDir& scratch, const char* program)
{
    QString journal;
    if (root->isEmpty()) {
        *root = scratch.path() + QStringLiteral("/Penloft");
        journal = writeJournal(*root, years);
    } else {
        journal = *root + QLatin1Char('/') + TWJournalFolderNames::firstJournal;
    }
    if (journal.isEmpty() || !QFileInfo(journal).isDir()) {
        std::fprintf(stderr, "%s: no journal at %s\n", program, qPrintable(journal));
        return {};
    }
    return journal;
}

// The entry packages of a journal in the order of the store's walk: sorted year, month, package.
inline QStringList packagePaths(const QString& journal)
{
    QStringList packages;
    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString& year : PlFileUtil::sortedEntryNames(journal, folders)) {
        const QString yearPath = journal + QLatin1Char('/') + year;
        for (const QString& month : PlFileUtil::sortedEntryNames(yearPath, folders)) {
            const QString monthPath = yearPath + QLatin1Char('/') + month;
            for (const QString& package : PlFileUtil::sortedEntryNames(monthPath, folders))
                packages.append(monthPath + QLatin1Char('/') + package);
        }
    }
    return packages;
}

// The path of the latest entry of the library tree `tree`, or nothing after a message.
inline QString latestEntryPath(const TWJournalNode::Ptr& tree, const char* program)
{
    const TWJournalNode::Ptr latest = tree ? tree->mostRecentEntryNode() : nullptr;
    if (!latest) {
        std::fprintf(stderr, "%s: the journal has no entry\n", program);
        return {};
    }
    return latest->path();
}

// The threads the library tree reads a journal's months with (TWJournalNode's prefetch).
inline qsizetype readingThreads(qsizetype months)
{
    return std::min<qsizetype>(months, std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 8));
}

// The names of the folders in a folder, as plainly as they can be had: one pass over the folder,
// its entry types telling folders apart.
inline QStringList subfolders(const QString& path)
{
    QStringList names;
    DIR* const folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return names;
    while (const dirent* entry = ::readdir(folder))
        if (entry->d_type == DT_DIR && std::strcmp(entry->d_name, ".") != 0 &&
            std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    ::closedir(folder);
    names.sort();
    return names;
}

// What the library tree must read of a journal, done plainly: its year and month folders listed
// and, in every package, the three property lists read whole and the lock marker looked for,
// the months shared out over as many threads as the tree uses, kept between passes as the
// tree's are. The number of packages; `bytes`
// grows by what was read.
inline int readPackages(const QString& journal, qint64* bytes)
{
    static const QStringList files{PFEntry::entryInfoFileName, PFEntry::sessionsInfoFileName,
                                   PFEntry::galleryInfoFileName};
    QStringList months;
    for (const QString& year : subfolders(journal)) {
        const QString yearPath = journal + QLatin1Char('/') + year;
        for (const QString& month : subfolders(yearPath))
            months.append(yearPath + QLatin1Char('/') + month);
    }
    std::atomic<qsizetype> next{0};
    std::atomic<int> packages{0};
    std::atomic<qint64> read{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < months.size(); i = next++) {
            for (const QString& package : subfolders(months.at(i))) {
                ++packages;
                const QString packagePath = months.at(i) + QLatin1Char('/') + package;
                for (const QString& name : files)
                    read += PlFileUtil::readRegularFile(packagePath + QLatin1Char('/') + name)
                                .value_or(QByteArray())
                                .size();
                QFileInfo::exists(packagePath + QLatin1Char('/') + TWJournalFolderNames::lockMarker);
            }
        }
    };
    // Threads kept between passes, as the tree keeps its readers (QThreadPool::waitForDone() would
    // end them, so the pass waits for its own tasks).
    static QThreadPool pool;
    pool.setMaxThreadCount(int(readingThreads(1 << 20)));
    QSemaphore finished;
    const int helpers = int(readingThreads(months.size())) - 1;
    for (int t = 0; t < helpers; ++t)
        pool.start([&] {
            work();
            finished.release();
        });
    work();
    finished.acquire(helpers);
    *bytes += read;
    return packages;
}

// The launch's floor: the reading nothing can avoid, without our tree. The journals folder
// scanned with the walk that counts every journal's entries, and the packages of the journal
// shown read (readPackages()).
inline int floorPass(const QString& root, const QString& journal)
{
    int entries = 0;
    for (const QString& name : subfolders(root)) {
        const QString folder = root + QLatin1Char('/') + name;
        for (const QString& year : subfolders(folder))
            for (const QString& month : subfolders(folder + QLatin1Char('/') + year))
                for (const QString& package :
                     subfolders(folder + QLatin1Char('/') + year + QLatin1Char('/') + month))
                    entries += package.endsWith(QLatin1Char('.') + PFEntry::packageExtension) ? 1 : 0;
    }
    qint64 bytes = 0;
    return entries + readPackages(journal, &bytes);
}

// A field of /proc/self/status (or of another process's status) in megabytes.
inline double statusMB(const char* field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts a new peak: the resident high-water mark is set back to what is resident now.
inline void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak (needs Linux 4.0)\n");
}

// A long session of `bytes` bytes: a pasted text (plain paragraphs, a bold heading every
// fiftieth) or, `styled`, one with bold and italic words in every paragraph.
inline QByteArray largeSessionRtf(qint64 bytes, bool styled)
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

// The best of several timed runs; what a run leaves is released outside the timing, and the
// releasing is timed apart.
struct Best
{
    double ms = 1e300;
    double release = 1e300;

    template <typename F> void run(F&& pass)
    {
        QElapsedTimer timer;
        timer.start();
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            pass();
            ms = std::min(ms, timer.nsecsElapsed() / 1e6);
            timer.restart();
        } else {
            [[maybe_unused]] const auto result = pass();
            ms = std::min(ms, timer.nsecsElapsed() / 1e6);
            timer.restart();
        }
        release = std::min(release, timer.nsecsElapsed() / 1e6);
    }
};

// The best time of `rounds` runs of `pass` in a row, in milliseconds.
template <typename F> double bestOf(int rounds, F&& pass)
{
    Best best;
    for (int round = 0; round < rounds; ++round)
        best.run(pass);
    return best.ms;
}

// Heap bytes in use (glibc), in megabytes: the precise measure of what a structure holds.
inline double heapInUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The large-session benches' command line and entry: "--megabytes N" (`megabytes` by default) and
// "--only pasted|formatted"; each kind asked for is measured by `measure(package, sessionFile,
// bytes, styled)` on one entry written under `scratch`. The program's exit code.
template <typename Measure>
int runOnLargeSession(QStringList arguments, const char* usage, const char* program, int megabytes,
                      const QTemporaryDir& scratch, Measure&& measure)
{
    QString only;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--only"));
        at >= 0 && at + 1 < arguments.size()) {
        only = arguments.takeAt(at + 1);
        arguments.removeAt(at);
    }
    if (const std::optional<int> exitCode = readArguments(arguments, usage, {{"--megabytes", &megabytes}}))
        return *exitCode;
    if (megabytes < 1 || megabytes > 1500 ||
        !(only.isEmpty() || only == QLatin1String("pasted") || only == QLatin1String("formatted")))
        return badUsage(usage);

    const QString journal =
        scratch.path() + QStringLiteral("/Penloft/") + QString(TWJournalFolderNames::firstJournal);
    QString package;
    {
        auto entry = PFEntry::entryWithDate(QDate(2024, 6, 1), journal, QStringLiteral("Morning"));
        entry->setMainEntryData(QVariant::fromValue(PlAttributedString(QStringLiteral("placeholder"))));
        if (!entry->saveEntryData()) {
            std::fprintf(stderr, "%s: could not write the entry\n", program);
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

} // namespace BenchSupport
