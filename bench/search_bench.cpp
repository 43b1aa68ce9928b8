// Search benchmark: regular expressions through the real search pass (TWSearchPass: the walk,
// the package reads, RTF decoding and PCRE2 on the plain text, all cores) against ripgrep
// ("rg --count-matches --ignore-case", as the pass ignores case) over the same session files, warm cache, in
// the same run. Prints the ratio for a term planted in 1 % of the entries and for one found nowhere, and, for
// each pattern, the longest gap of a 1 ms timer on the GUI thread over all rounds while the pass runs and its
// results are taken, with the CPU time the GUI thread itself used in that gap (about the gap: the thread
// was busy) and the time it waited, ready to run, for a core. Last, how long Stop takes in the middle of a
// pass.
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
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include <unistd.h>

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
    double gapCpuMs = 0;     // what the GUI thread itself ran in that gap
    double gapWaitMs = 0;    // how long it waited for a core in that gap
    QString gapStates;       // what it was doing in that gap, sampled
    double takeMs = 0;       // taking the sorted hits at the end, on the GUI thread
    double stopMs = 0;       // Stop, when the pass was stopped
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// How long this thread has waited, ready to run, for a core (Linux scheduler statistics).
double threadRunQueueWaitMs()
{
    std::FILE* stat = std::fopen("/proc/thread-self/schedstat", "r");
    if (!stat)
        return 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(stat, "%llu %llu", &running, &waiting);
    std::fclose(stat);
    return read == 2 ? waiting / 1e6 : 0;
}

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Samples, every half millisecond on a thread of its own, what the GUI thread is doing: its
// scheduler state and the system call it is in, so that a long gap can be explained.
class GuiThreadSampler
{
public:
    GuiThreadSampler()
        : m_task(QStringLiteral("/proc/self/task/%1/").arg(gettid())), m_thread([this] { sample(); })
    {
    }
    ~GuiThreadSampler()
    {
        m_done = true;
        m_thread.join();
    }
    // The states seen in [from, to], most frequent first: "S poll x12".
    QString describe(double from, double to) const
    {
        std::lock_guard lock(m_mutex);
        QMap<QString, int> counts;
        for (const auto& [at, what] : m_samples)
            if (at >= from && at <= to)
                ++counts[what];
        QList<std::pair<int, QString>> sorted;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            sorted.append({it.value(), it.key()});
        std::sort(sorted.rbegin(), sorted.rend());
        QStringList parts;
        for (const auto& [count, what] : sorted)
            parts << QStringLiteral("%1 x%2").arg(what).arg(count);
        return parts.join(QStringLiteral(", "));
    }

private:
    static QString syscallName(const QByteArray& number)
    {
        static const QMap<QByteArray, QString> names{
            {"0", QStringLiteral("read")},      {"7", QStringLiteral("poll")},
            {"9", QStringLiteral("mmap")},      {"11", QStringLiteral("munmap")},
            {"202", QStringLiteral("futex")},   {"232", QStringLiteral("epoll_wait")},
            {"271", QStringLiteral("ppoll")},   {"-1", QStringLiteral("no call")},
            {"running", QStringLiteral("user")}};
        return names.value(number, QString::fromLatin1(number));
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.read(512) : QByteArray();
    }
    void sample()
    {
        while (!m_done) {
            const QByteArray stat = readFile(m_task + QStringLiteral("stat"));
            const qsizetype close = stat.lastIndexOf(')');
            const char state = close > 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
            const QByteArray call =
                readFile(m_task + QStringLiteral("syscall")).split(' ').value(0).trimmed();
            {
                std::lock_guard lock(m_mutex);
                m_samples.append({monotonicMs(), QStringLiteral("%1 %2").arg(QString(QLatin1Char(state)),
                                                                             syscallName(call))});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    const QString m_task;
    mutable std::mutex m_mutex;
    QList<std::pair<double, QString>> m_samples;
    std::atomic_bool m_done{false};
    std::thread m_thread;
};

// `stopAfterMs` > 0: the pass is stopped after that long.
PassRun runPass(const QString& pattern, const QString& journal, int stopAfterMs = 0)
{
    TWSearchQuery query;
    query.term = pattern;
    query.searchType = 1;
    TWSearchPass pass(query, journal);
    QEventLoop loop;
    PassRun run;
    GuiThreadSampler sampler;
    double gapStart = monotonicMs();
    double gapEnd = gapStart;
    double cpuAtTick = threadCpuMs();
    double waitAtTick = threadRunQueueWaitMs();
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = monotonicMs();
        const double cpu = threadCpuMs();
        const double wait = threadRunQueueWaitMs();
        if (now - gapStart > run.longestGapMs) {
            run.longestGapMs = now - gapStart;
            run.gapCpuMs = cpu - cpuAtTick;
            run.gapWaitMs = wait - waitAtTick;
            gapEnd = now;
        }
        gapStart = monotonicMs();
        cpuAtTick = threadCpuMs();
        waitAtTick = threadRunQueueWaitMs();
    });
    if (stopAfterMs > 0)
        QTimer::singleShot(stopAfterMs, &loop, [&] {
            QElapsedTimer stop;
            stop.start();
            pass.stop();
            run.hits = int(pass.takeHits().size());
            run.stopMs = stop.nsecsElapsed() / 1e6;
            loop.quit();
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
    gapStart = monotonicMs();
    tick.start();
    if (!pass.start())
        return run;
    loop.exec();
    run.gapStates = sampler.describe(gapEnd - run.longestGapMs, gapEnd);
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
    std::printf("%-28s %8s %8s %10s %10s %7s %8s %8s %8s %8s\n", "pattern", "hits", "rg hits", "pass ms",
                "rg ms", "ratio", "gap ms", "gap cpu", "gap wait", "take ms");
    const QStringList patterns{kPlanted + QStringLiteral("\\w*"), QStringLiteral("qx[0-9]zzyq"),
                               QStringLiteral("(morning|evening) light"), QStringLiteral("the")};
    for (const QString& pattern : patterns) {
        runRipgrep(rg, pattern, journal); // warm
        BenchSupport::Best passTime, rgTime;
        PassRun run;
        PassRun worst; // the round with the longest gap
        int rgHits = 0;
        for (int round = 0; round < rounds; ++round) {
            rgTime.run([&] { rgHits = runRipgrep(rg, pattern, journal); });
            passTime.run([&] { run = runPass(pattern, journal); });
            if (run.longestGapMs >= worst.longestGapMs)
                worst = run;
        }
        std::printf("%-28s %8d %8d %10.1f %10.1f %6.2fx %8.2f %8.2f %8.2f %8.2f\n", qPrintable(pattern),
                    run.hits, rgHits, passTime.ms, rgTime.ms, passTime.ms / rgTime.ms, worst.longestGapMs,
                    worst.gapCpuMs, worst.gapWaitMs, run.takeMs);
        std::printf("    in the longest gap the GUI thread was: %s\n", qPrintable(worst.gapStates));
    }
    double longestStop = 0;
    for (int round = 0; round < rounds; ++round)
        longestStop = std::max(longestStop, runPass(QStringLiteral("the"), journal, 100).stopMs);
    std::printf("Stop 100 ms into \"the\": longest %.2f ms of %d rounds\n", longestStop, rounds);
    return 0;
}
