// Library tree benchmark: builds the TWJournalNode tree of a generated journal and, in the same
// run, the floor: a plain loop that lists the same folders and reads the same three property
// lists of every package whole, with as many threads as the tree reads with. Prints the ratio (warm cache,
// best of several rounds), the tree's memory and how the time grows with the number of years.
//
//   tree_bench                    2 years, generated in a temporary folder
//   tree_bench --years 20         the full-size journal (about 7,300 entries)
//   tree_bench --journal PATH     an existing journal folder (e.g. written by make-journal)

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

const char kUsage[] = "Usage: tree_bench [--years N | --journal PATH] [--rounds R]\n";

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

// The floor: the same folders listed and the same files of every package read, with the tree's
// threads.
int floorPass(const QString& journal, qint64* bytes)
{
    return BenchSupport::readPackages(journal, bytes);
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
    int years = 2;
    int rounds = 7;
    QString journal;
    if (const std::optional<int> exitCode = BenchSupport::readArguments(
            app.arguments().mid(1), kUsage,
            {{"--years", &years}, {"--rounds", &rounds}, {"--journal", &journal}}))
        return *exitCode;
    if (years < 1 || years > 200 || rounds < 1)
        return BenchSupport::badUsage(kUsage);

    QTemporaryDir scratch;
    if (journal.isEmpty())
        journal = BenchSupport::writeJournal(scratch.path(), years);
    if (journal.isEmpty())
        return 1;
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
    const double heapBefore = BenchSupport::heapInUseMB();
    const double rssBefore = residentMB();
    int entries = 0;
    {
        const TWJournalNode::Ptr tree = TWJournalNode::initAsType(TWJournalNode::Journal, journal);
        entries = tree ? int(tree->entryNodes().size()) : 0;
        const double heapAfter = BenchSupport::heapInUseMB();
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
    std::printf("floor: %lld reading threads, as the tree's (goal: tree <= 1.2x the floor)\n",
                static_cast<long long>(BenchSupport::readingThreads(1 << 20)));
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
        BenchSupport::Best floorTime, referenceTime, treeTime;
        for (int round = 0; round < rounds; ++round) {
            floorTime.run([&] { return floorPass(path, &readBytes); });
            referenceTime.run([&] { return referencePass(path); });
            treeTime.run([&] { return TWJournalNode::initAsType(TWJournalNode::Journal, path); });
        }
        const double floorMs = floorTime.ms;
        const double referenceMs = referenceTime.ms;
        const double treeMs = treeTime.ms;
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
