// Library tree benchmark: builds the TWJournalNode tree of a generated journal and, in the same
// run, the floor: a plain loop that lists the same folders and reads the same three property
// lists of every package with QFile::readAll. Prints the ratio (warm cache, best of several
// rounds), the tree's memory and how the time grows with the number of years.
//
//   tree_bench                    2 years, generated in a temporary folder
//   tree_bench --years 20         the full-size journal (about 7,300 entries)
//   tree_bench --journal PATH     an existing journal folder (e.g. written by make-journal)

#include "JournalGenerator.h"
#include "TWJournalNode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

const char kUsage[] = "Usage: tree_bench [--years N | --journal PATH] [--rounds R]\n";

// Heap bytes in use (glibc), the precise measure of what the tree holds.
double heapInUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QStringList folders(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The floor: the same folders listed and the same three files of every package read whole.
int floorPass(const QString& journal, qint64* bytes)
{
    static const QStringList files{PFEntry::entryInfoFileName, PFEntry::sessionsInfoFileName,
                                   PFEntry::galleryInfoFileName};
    int packages = 0;
    for (const QString& year : folders(journal)) {
        const QString yearPath = journal + QLatin1Char('/') + year;
        for (const QString& month : folders(yearPath)) {
            const QString monthPath = yearPath + QLatin1Char('/') + month;
            for (const QString& package : folders(monthPath)) {
                ++packages;
                for (const QString& name : files) {
                    QFile file(monthPath + QLatin1Char('/') + package + QLatin1Char('/') + name);
                    if (file.open(QIODevice::ReadOnly))
                        *bytes += file.readAll().size();
                }
            }
        }
    }
    return packages;
}

int treePass(const QString& journal)
{
    const TWJournalNode::Ptr tree = TWJournalNode::initAsType(TWJournalNode::Journal, journal);
    return tree ? int(tree->entryNodes().size()) : 0;
}

QList<std::shared_ptr<PFEntry>> referencePass(const QString& journal)
{
    QList<std::shared_ptr<PFEntry>> entries;
    for (const QString& year : folders(journal)) {
        const QString yearPath = journal + QLatin1Char('/') + year;
        for (const QString& month : folders(yearPath)) {
            const QString monthPath = yearPath + QLatin1Char('/') + month;
            for (const QString& package : folders(monthPath))
                entries.append(PFEntry::entryByReferencingFile(monthPath + QLatin1Char('/') + package));
        }
    }
    return entries;
}

// The best of several timed runs of one pass. What a pass returns is dropped after its timing, so
// that only the building is measured; releasing it is timed apart.
struct Timing
{
    double best = 1e300;
    double release = 1e300;

    template <typename F> void run(F&& pass)
    {
        QElapsedTimer timer;
        timer.start();
        {
            [[maybe_unused]] const auto result = pass();
            best = std::min(best, timer.nsecsElapsed() / 1e6);
            timer.restart();
        }
        release = std::min(release, timer.nsecsElapsed() / 1e6);
    }
};

// A copy of `from` at `to` whose files are hard links to the originals: the same packages on
// disk, read from the same cache, in folders of its own (the tree skips linked folders).
bool linkTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList items =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QString target = to + QLatin1Char('/') + item.fileName();
        if (item.isDir() && !item.isSymLink()) {
            if (!linkTree(item.filePath(), target))
                return false;
        } else if (::link(QFile::encodeName(item.filePath()).constData(),
                          QFile::encodeName(target).constData()) != 0 &&
                   !QFile::copy(item.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// A journal of the first `years` year folders of `journal`, made of hard links, so that every
// size is measured on the same packages.
QString journalOfFirstYears(const QString& journal, const QStringList& yearFolders, int years,
                            const QString& scratch)
{
    if (years >= yearFolders.size())
        return journal;
    const QString view = scratch + QStringLiteral("/first-%1/").arg(years) + QDir(journal).dirName();
    QDir().mkpath(view);
    for (int i = 0; i < years; ++i)
        linkTree(journal + QLatin1Char('/') + yearFolders.at(i), view + QLatin1Char('/') + yearFolders.at(i));
    return view;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int years = 2;
    int rounds = 7;
    QString journal;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--years") && hasValue)
            years = args.at(++i).toInt();
        else if (arg == QLatin1String("--rounds") && hasValue)
            rounds = args.at(++i).toInt();
        else if (arg == QLatin1String("--journal") && hasValue)
            journal = args.at(++i);
        else {
            std::fputs(kUsage, arg == QLatin1String("--help") ? stdout : stderr);
            return arg == QLatin1String("--help") ? 0 : 2;
        }
    }
    if (years < 1 || years > 200 || rounds < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    QTemporaryDir scratch;
    if (journal.isEmpty()) {
        JournalGenerator::Options options;
        options.years = years;
        QString error;
        std::fprintf(stderr, "writing a journal of %d years...\n", years);
        if (JournalGenerator::writeJournal(scratch.path(), options, &error) < 0) {
            std::fprintf(stderr, "tree_bench: %s\n", qPrintable(error));
            return 1;
        }
        journal = scratch.path() + QLatin1Char('/') + options.journalName;
    }
    journal = QDir(journal).absolutePath();
    QStringList yearFolders = folders(journal);
    std::sort(yearFolders.begin(), yearFolders.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    if (yearFolders.isEmpty()) {
        std::fprintf(stderr, "tree_bench: no year folders in %s\n", qPrintable(journal));
        return 1;
    }

    // Memory first, while the heap holds nothing of earlier trees.
    qint64 bytes = 0;
    floorPass(journal, &bytes); // warms the cache
    const double heapBefore = heapInUseMB();
    const double rssBefore = residentMB();
    int entries = 0;
    {
        const TWJournalNode::Ptr tree = TWJournalNode::initAsType(TWJournalNode::Journal, journal);
        entries = tree ? int(tree->entryNodes().size()) : 0;
        const double heapAfter = heapInUseMB();
        const double rssAfter = residentMB();
        std::printf("tree of %d entries (%lld years): heap %.1f MB, resident %.1f MB (%.1f KB per entry)\n",
                    entries, static_cast<long long>(yearFolders.size()), heapAfter - heapBefore,
                    rssAfter - rssBefore, entries ? (heapAfter - heapBefore) * 1024.0 / entries : 0.0);
    }

    QList<int> sizes;
    for (int k : {1, 2, 5, 10, 20, 50})
        if (k < yearFolders.size())
            sizes.append(k);
    sizes.append(int(yearFolders.size()));

    // "by ref": the same packages opened with PFEntry::entryByReferencingFile in a plain loop, no
    // tree; the part of the tree's time that the entries themselves take.
    std::printf("%6s %8s %10s %10s %7s %10s %7s %10s\n", "years", "entries", "tree ms", "floor ms", "ratio",
                "by ref ms", "ratio", "release ms");
    double firstPerEntry = 0;
    double lastPerEntry = 0;
    for (int k : std::as_const(sizes)) {
        const QString path = journalOfFirstYears(journal, yearFolders, k, scratch.path());
        qint64 readBytes = 0;
        const int packages = floorPass(path, &readBytes);
        const int built = treePass(path);
        if (built != packages)
            std::fprintf(stderr, "tree_bench: the tree has %d entries, the folders %d packages\n", built,
                         packages);
        // The three passes take turns, so that a busy machine slows them alike.
        Timing floorTime, referenceTime, treeTime;
        for (int round = 0; round < rounds; ++round) {
            floorTime.run([&] { return floorPass(path, &readBytes); });
            referenceTime.run([&] { return referencePass(path); });
            treeTime.run([&] { return TWJournalNode::initAsType(TWJournalNode::Journal, path); });
        }
        const double floorMs = floorTime.best;
        const double referenceMs = referenceTime.best;
        const double treeMs = treeTime.best;
        const double releaseMs = treeTime.release;
        std::printf("%6d %8d %10.1f %10.1f %6.2fx %10.1f %6.2fx %10.1f\n", k, packages, treeMs, floorMs,
                    treeMs / floorMs, referenceMs, referenceMs / floorMs, releaseMs);
        const double perEntry = packages ? treeMs / packages : 0;
        if (k == sizes.first())
            firstPerEntry = perEntry;
        lastPerEntry = perEntry;
    }
    if (sizes.size() > 1 && firstPerEntry > 0)
        std::printf("growth from %d to %d years: time per entry x%.2f (1.00 is linear)\n", sizes.first(),
                    sizes.last(), lastPerEntry / firstPerEntry);
    return 0;
}
