// Moving the journals folder to another file system (PlFileUtil::moveFolder: copy into a staging
// folder, compare, flush, rename into place, remove the source) against the floor measured in the
// same run: `cp -a` of the same folder in the same direction, which copies once and neither
// compares nor flushes nor removes. The move is also timed until the copy stands in place (the
// moment the defaults change), and its removal of the source against `rm -rf` of a copy of the
// same tree on the same file system. Both directions are measured: from the temporary folder's
// disk to the shared-memory file system (/dev/shm) and back. Each figure is the best of several
// rounds; the journal travels to and fro.
//
//   move_bench                        2 years (about 730 entries), the size `make bench` runs
//   move_bench --years 20             the full-size journal (about 7,300 entries)
//   move_bench --target FOLDER        another file system than /dev/shm
//   move_bench --rounds N             rounds per figure (3)

#include "BenchSupport.h"
#include "PlFileUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>

namespace {

const char kUsage[] = "Usage: move_bench [--years N] [--rounds N] [--target FOLDER]\n";

quint64 deviceOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_dev) : 0;
}

double run(const QString& program, const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    const int status = QProcess::execute(program, arguments);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (status != 0)
        std::fprintf(stderr, "move_bench: %s %s failed\n", qPrintable(program),
                     qPrintable(arguments.join(u' ')));
    return ms;
}

// cp -a of the folder to `to`, and rm -rf of a copy of it beside itself (the removal a move adds).
struct Floor
{
    double copy = 1e300;
    double remove = 1e300;
};

void measureFloor(const QString& from, const QString& to, Floor* floor)
{
    floor->copy = std::min(floor->copy, run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), from, to}));
    QDir(to).removeRecursively();
    const QString beside = from + QStringLiteral(".copy");
    run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), from, beside});
    run(QStringLiteral("/bin/sync"), {});
    floor->remove = std::min(floor->remove, run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), beside}));
}

struct Move
{
    double ms = 0;
    double placed = 0; // until the copy stood in place
    qint64 items = 0;
    int reports = 0;
    bool ok = false;
};

Move moveAcross(const QString& from, const QString& to)
{
    Move move;
    PlFileUtil::MoveOptions options;
    options.progress = [&move](qint64, qint64 total) {
        move.items = total;
        ++move.reports;
    };
    QElapsedTimer timer;
    options.placed = [&move, &timer] {
        move.placed = timer.nsecsElapsed() / 1e6;
        return true;
    };
    timer.start();
    const PlFileUtil::MoveResult result = PlFileUtil::moveFolder(from, to, options);
    move.ms = timer.nsecsElapsed() / 1e6;
    move.ok = result.moved && result.leftover.isEmpty();
    if (!move.ok)
        std::fprintf(stderr, "move_bench: moving %s failed: %s\n", qPrintable(from),
                     qPrintable(result.error));
    return move;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QCoreApplication app(argc, argv);
    int years = 2;
    int rounds = 3;
    QString target = QStringLiteral("/dev/shm");
    if (const std::optional<int> exitCode =
            BenchSupport::readArguments(app.arguments().mid(1), kUsage,
                                        {{"--years", &years}, {"--rounds", &rounds}, {"--target", &target}}))
        return *exitCode;
    if (years < 1 || years > 200 || rounds < 1 || rounds > 50)
        return BenchSupport::badUsage(kUsage);

    QTemporaryDir there(QDir(target).filePath(QStringLiteral("penloft-move-bench-XXXXXX")));
    if (!there.isValid()) {
        std::fprintf(stderr, "move_bench: cannot make a folder in %s\n", qPrintable(target));
        return 1;
    }
    if (deviceOf(there.path()) == deviceOf(scratch.path())) {
        std::printf("%s lies on the same file system as %s: moves take the copying road by request\n",
                    qPrintable(target), qPrintable(scratch.path()));
        PlFileUtil::setMovesAlwaysCopyForTesting(true);
    }
    const QString here = scratch.path() + QStringLiteral("/Penloft");
    const QString away = there.path() + QStringLiteral("/Penloft");
    if (BenchSupport::writeJournal(here, years).isEmpty())
        return 1;

    Floor out, back;
    Move bestOut, bestBack;
    bestOut.ms = bestBack.ms = 1e300;
    Move last;
    const auto keepBest = [](Move* best, const Move& move) {
        if (move.ms < best->ms)
            *best = move;
    };
    for (int round = 0; round < rounds; ++round) {
        measureFloor(here, there.path() + QStringLiteral("/cp-copy"), &out);
        last = moveAcross(here, away);
        if (!last.ok)
            return 1;
        keepBest(&bestOut, last);
        measureFloor(away, scratch.path() + QStringLiteral("/cp-copy"), &back);
        const Move returned = moveAcross(away, here);
        if (!returned.ok)
            return 1;
        keepBest(&bestBack, returned);
    }
    std::printf("journal: %d years, %lld items, progress reported %d times per move\n", years,
                static_cast<long long>(last.items), last.reports);
    const auto report = [](const char* direction, const Floor& floor, const Move& move) {
        std::printf(
            "%s:\n  cp -a %.1f ms; move %.1f ms = %.2fx the floor (%.2fx cp -a and rm -rf together)\n"
            "  in place after %.1f ms = %.2fx cp -a; removing the source %.1f ms against rm -rf %.1f ms\n",
            direction, floor.copy, move.ms, move.ms / floor.copy, move.ms / (floor.copy + floor.remove),
            move.placed, move.placed / floor.copy, move.ms - move.placed, floor.remove);
    };
    report(qPrintable(QStringLiteral("to %1").arg(target)), out, bestOut);
    report(qPrintable(QStringLiteral("from %1").arg(target)), back, bestBack);
    return 0;
}
