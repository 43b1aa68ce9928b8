// Search benchmark: regular expressions through the real search pass (TWSearchPass: the walk,
// the package reads, RTF decoding and PCRE2 on the plain text, all cores) against ripgrep
// ("rg --count-matches --ignore-case", as the pass ignores case) over the same session files, warm cache, in
// the same run. Prints the ratio for a term planted in 1 % of the entries and for one found nowhere, and, for
// a term in every entry, the longest gap of a 1 ms timer on the GUI thread while the pass runs and its
// results are taken and sorted.
//
//   search_bench                  2 years, generated in a temporary folder
//   search_bench --years 20       the full-size journal (about 7,300 entries)
//   search_bench --journal PATH   an existing journal folder (e.g. written by make-journal)

#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlAttributedString.h"
#include "TWSearchPass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

const char kUsage[] = "Usage: search_bench [--years N | --journal PATH] [--rounds R]\n";
const QString kPlanted = QStringLiteral("zephyrine");

// Adds the planted word to the first session of every hundredth entry; how many got it.
int plantTerm(const QString& journal)
{
    const QStringList packages = BenchSupport::packagePaths(journal);
    int planted = 0;
    for (qsizetype i = 0; i < packages.size(); i += 100) {
        const std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(packages.at(i));
        if (!entry || entry->sessions().isEmpty())
            continue;
        PlAttributedString text = entry->dataForSessionAtIndex(0).value<PlAttributedString>();
        text.append(QStringLiteral(" A ") + kPlanted + QStringLiteral(" wind.\n"));
        entry->setData(QVariant::fromValue(text), 0);
        planted += entry->saveEntryData() ? 1 : 0;
    }
    return planted;
}

struct PassRun
{
    int hits = 0;
    double longestGapMs = 0; // of the 1 ms timer while the pass ran
    double takeMs = 0;       // taking the sorted hits at the end, on the GUI thread
};

PassRun runPass(const QString& pattern, const QString& journal)
{
    TWSearchQuery query;
    query.term = pattern;
    query.searchType = 1;
    TWSearchPass pass(query, journal);
    QEventLoop loop;
    PassRun run;
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    QList<TWSearchHit> hits;
    QObject::connect(&pass, &TWSearchPass::finished, &loop, [&] {
        // What the window does at the end, on the GUI thread: take the sorted hits.
        QElapsedTimer take;
        take.start();
        hits = pass.takeHits();
        run.hits = int(hits.size());
        run.takeMs = take.nsecsElapsed() / 1e6;
        loop.quit();
    });
    gap.start();
    tick.start();
    if (!pass.start())
        return run;
    loop.exec();
    return run;
}

int runRipgrep(const QString& rg, const QString& pattern, const QString& journal)
{
    QProcess process;
    process.start(rg, {QStringLiteral("--count-matches"), QStringLiteral("--no-filename"),
                       QStringLiteral("--glob"), QStringLiteral("*.rtf"), QStringLiteral("-e"), pattern,
                       journal});
    process.waitForFinished(-1);
    int count = 0;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        count += line.trimmed().toInt();
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int years = 2;
    int rounds = 5;
    QString journal;
    if (const std::optional<int> exitCode = BenchSupport::readArguments(
            app.arguments().mid(1), kUsage,
            {{"--years", &years}, {"--rounds", &rounds}, {"--journal", &journal}}))
        return *exitCode;
    if (years < 1 || years > 200 || rounds < 1)
        return BenchSupport::badUsage(kUsage);
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (rg.isEmpty()) {
        std::fprintf(stderr,
                     "search_bench: ripgrep (rg) is not installed: scripts/install-deps.sh --bench\n");
        return 1;
    }

    QTemporaryDir scratch;
    if (journal.isEmpty()) {
        journal = BenchSupport::writeJournal(scratch.path(), years);
        if (journal.isEmpty())
            return 1;
        std::printf("planted \"%s\" in %d entries\n", qPrintable(kPlanted), plantTerm(journal));
    }
    const int packages = int(BenchSupport::packagePaths(journal).size());
    std::printf("%d entries, %d threads; goal: pass <= 3x rg\n", packages, QThread::idealThreadCount());
    std::printf("%-28s %8s %8s %10s %10s %7s %10s %8s\n", "pattern", "hits", "rg hits", "pass ms", "rg ms",
                "ratio", "gap ms", "take ms");
    const QStringList patterns{kPlanted + QStringLiteral("\\w*"), QStringLiteral("qx[0-9]zzyq"),
                               QStringLiteral("(morning|evening) light"), QStringLiteral("the")};
    for (const QString& pattern : patterns) {
        runRipgrep(rg, pattern, journal); // warm
        BenchSupport::Best passTime, rgTime;
        PassRun run;
        int rgHits = 0;
        for (int round = 0; round < rounds; ++round) {
            rgTime.run([&] { rgHits = runRipgrep(rg, pattern, journal); });
            passTime.run([&] { run = runPass(pattern, journal); });
        }
        std::printf("%-28s %8d %8d %10.1f %10.1f %6.2fx %10.2f %8.2f\n", qPrintable(pattern), run.hits,
                    rgHits, passTime.ms, rgTime.ms, passTime.ms / rgTime.ms, run.longestGapMs, run.takeMs);
    }
    return 0;
}
