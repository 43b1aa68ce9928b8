// Launch benchmark: the whole launch of the program on a large journal, in this process and
// offscreen: the main window description loaded, the launch sequence (which reloads the library:
// the journals folder scanned, the stored journal selected and its tree read), the latest entry
// selected in the outline and the window laid out and drawn once. Against the same floor as the
// library benchmark, in the same run: the journals folder scanned with the walk that counts the
// entries and the journal's packages read, without our tree. Warm cache, best of several rounds;
// also where the time goes.
//
//   launch_bench                    2 years, generated in a temporary folder
//   launch_bench --years 20         the full-size journal (about 7,300 entries)
//   launch_bench --root PATH        an existing journals folder and its journal "My First Journal"
//   launch_bench --xvfb 1 [...]     instead: the program itself started on a private Xvfb display,
//                                   timed to its first drawn frame with its peak memory, median
//                                   and minimum of --rounds starts, against Almanah started the same
//                                   way on the same days (about 2 KB each); --penloft PROGRAM
//                                   starts another build of the program; with
//                                   PENLOFT_BENCH_FRAME_DIR set, the settled frames are kept
//                                   there as pictures

#include "BenchSupport.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWJournal.h"
#include "TWLibraryManager.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"
#include "TWWhatsNew.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <random>

#ifdef PENLOFT_BENCH_XVFB
#include "XFirstFrame.h"
#endif

namespace {

const char kUsage[] =
    "Usage: launch_bench [--years N | --root PATH] [--rounds R] [--xvfb 1 [--penloft PROGRAM]]\n";

struct Steps
{
    double load = 0;
    double launch = 0;
    double select = 0;
    double draw = 0;
    double total() const { return load + launch + select + draw; }
};

#ifdef PENLOFT_BENCH_XVFB
struct Runs
{
    QList<double> frames;
    QList<double> settled;
    QList<double> peaks;
    QString title;
    QString error;

    static double median(QList<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0 : values.at(values.size() / 2);
    }
    static double minimum(const QList<double>& values)
    {
        return values.isEmpty() ? 0 : *std::min_element(values.cbegin(), values.cend());
    }
};

// Almanah's diary of the same days, about 2 KB of text each, in the database it reads at start.
bool writeAlmanahDiary(const QString& dataHome, const QList<QDate>& days, QString* error)
{
    QDir().mkpath(dataHome);
    QFile sql(dataHome + QStringLiteral("/diary.sql"));
    if (!sql.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = sql.errorString();
        return false;
    }
    QTextStream out(&sql);
    out << "BEGIN;\n"
           "CREATE TABLE entries (year INTEGER, month INTEGER, day INTEGER, content TEXT, is_important "
           "INTEGER, "
           "edited_year INTEGER, edited_month INTEGER, edited_day INTEGER, version INTEGER DEFAULT 1, "
           "PRIMARY KEY (year, month, day));\n"
           "CREATE TABLE entry_tag (year INTEGER, month INTEGER, day INTEGER, tag TEXT);\n"
           "CREATE INDEX idx_tag ON entry_tag(tag);\n";
    for (const QDate& day : days) {
        std::mt19937 random(uint32_t(day.toJulianDay()));
        QString text = JournalGenerator::prose(random, 2000);
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        out << "INSERT INTO entries VALUES(" << day.year() << ',' << day.month() << ',' << day.day() << ",'"
            << text << "',0," << day.year() << ',' << day.month() << ',' << day.day() << ",1);\n";
    }
    out << "COMMIT;\n";
    out.flush();
    sql.close();
    QProcess sqlite;
    sqlite.setStandardInputFile(sql.fileName());
    sqlite.start(QStringLiteral("sqlite3"), {dataHome + QStringLiteral("/diary.db")});
    if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0) {
        *error = QString::fromLocal8Bit(sqlite.readAllStandardError());
        return false;
    }
    QFile::remove(sql.fileName());
    return true;
}

// Starts Penloft and Almanah in turns on a private X server, `rounds` times each.
int compareOnXvfb(QString penloft, const QList<QDate>& days, int rounds, const QTemporaryDir& scratch)
{
    if (penloft.isEmpty())
        penloft = QCoreApplication::applicationDirPath() + QStringLiteral("/../Journal/penloft");
    const QString almanah = QStandardPaths::findExecutable(QStringLiteral("almanah"));
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (!QFileInfo(penloft).isExecutable()) {
        std::fprintf(stderr, "launch_bench: %s is not built\n", qPrintable(penloft));
        return 1;
    }
    XFirstFrame::Display display;
    QString error;
    if (!display.start(&error)) {
        std::printf("launch_bench --xvfb: skipped, %s\n", qPrintable(error));
        return 0;
    }
    const QProcessEnvironment penloftEnvironment =
        display.environment(QProcessEnvironment::systemEnvironment());
    // Almanah gets a home of its own, holding its diary.
    const QString almanahHome = scratch.path() + QStringLiteral("/almanah-home");
    QProcessEnvironment almanahEnvironment = penloftEnvironment;
    almanahEnvironment.insert(QStringLiteral("HOME"), almanahHome);
    almanahEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), almanahHome + QStringLiteral("/.local/share"));
    almanahEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), almanahHome + QStringLiteral("/.config"));
    almanahEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), almanahHome + QStringLiteral("/.cache"));
    bool withAlmanah = !almanah.isEmpty() && !sqlite.isEmpty();
    if (!withAlmanah)
        std::printf("Almanah or sqlite3 is not installed (scripts/install-deps.sh --bench): Penloft alone\n");
    else if (!writeAlmanahDiary(almanahHome + QStringLiteral("/.local/share"), days, &error)) {
        std::printf("Almanah's diary could not be written (%s): Penloft alone\n", qPrintable(error));
        withAlmanah = false;
    }

    Runs ours;
    Runs theirs;
    const auto measure = [&](Runs& runs, const QString& program, const QProcessEnvironment& environment) {
        QString why;
        // The settled frame of each program's last start is kept as a picture when asked for.
        const QString pictures = qEnvironmentVariable("PENLOFT_BENCH_FRAME_DIR");
        const QString picture =
            pictures.isEmpty()
                ? QString()
                : pictures + QLatin1Char('/') + QFileInfo(program).fileName() + QStringLiteral(".png");
        if (const std::optional<XFirstFrame::Sample> sample =
                display.launch(program, {}, environment, 60000, &why, picture)) {
            runs.frames.append(sample->firstFrameMs);
            runs.settled.append(sample->settledMs);
            runs.peaks.append(sample->peakMB);
            runs.title = sample->windowTitle;
        } else {
            runs.error = why;
        }
    };
    // One start of each first: caches warm, first-start files written.
    measure(ours, penloft, penloftEnvironment);
    if (withAlmanah)
        measure(theirs, almanah, almanahEnvironment);
    ours = {};
    theirs = {};
    for (int round = 0; round < rounds; ++round) {
        measure(ours, penloft, penloftEnvironment);
        if (withAlmanah)
            measure(theirs, almanah, almanahEnvironment);
    }
    const auto report = [](const char* name, const Runs& runs) {
        if (runs.frames.isEmpty()) {
            std::printf("%-8s no frame: %s\n", name, qPrintable(runs.error));
            return;
        }
        std::printf(
            "%-8s first frame median %7.1f ms, min %7.1f ms; settled median %7.1f ms, min %7.1f ms; peak "
            "memory median %6.1f MB (%d starts, window \"%s\")%s%s\n",
            name, Runs::median(runs.frames), Runs::minimum(runs.frames), Runs::median(runs.settled),
            Runs::minimum(runs.settled), Runs::median(runs.peaks), int(runs.frames.size()),
            qPrintable(runs.title), runs.error.isEmpty() ? "" : "; failed: ", qPrintable(runs.error));
    };
    std::printf("entries %lld, started on Xvfb\n", static_cast<long long>(days.size()));
    report("Penloft", ours);
    if (withAlmanah) {
        report("Almanah", theirs);
        if (!ours.frames.isEmpty() && !theirs.frames.isEmpty())
            std::printf("Penloft / Almanah: first frame %.2fx, settled %.2fx (goal <= 1x), peak memory %.2fx "
                        "(goal <= 1x)\n",
                        Runs::median(ours.frames) / Runs::median(theirs.frames),
                        Runs::median(ours.settled) / Runs::median(theirs.settled),
                        Runs::median(ours.peaks) / Runs::median(theirs.peaks));
    }
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QApplication app(argc, argv);
    int years = 2;
    int rounds = 5;
    QString root;
    int xvfb = 0;
    QString penloft;
    if (const std::optional<int> exitCode = BenchSupport::readArguments(app.arguments().mid(1), kUsage,
                                                                        {{"--years", &years},
                                                                         {"--rounds", &rounds},
                                                                         {"--root", &root},
                                                                         {"--xvfb", &xvfb},
                                                                         {"--penloft", &penloft}}))
        return *exitCode;
    if (years < 1 || years > 200 || rounds < 1)
        return BenchSupport::badUsage(kUsage);
    // The program started on Xvfb reads the defaults written here from its own folder.
    if (xvfb)
        QCoreApplication::setApplicationName(QStringLiteral("Penloft"));
    const QString journal = BenchSupport::journalToMeasure(&root, years, scratch, "launch_bench");
    if (journal.isEmpty())
        return 1;
    // A second start: the folder and journal are known, nothing else runs at launch.
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setString(root, TWDefaultsKeys::saveDirectory);
    defaults.setString(journal, TWDefaultsKeys::saveDirectoryLastJournal);
    defaults.setBool(true, TWAppDefaultsKeys::hideTipsAtStartup);
    defaults.setBool(true, TWAppDefaultsKeys::suppressAutomaticUpdateChecking);
    defaults.setInteger(TWWhatsNew::currentVersionNumber, TWAppDefaultsKeys::penloftVersionNumber);
    const TWJournalNode::Ptr tree = TWJournalNode::initAsType(TWJournalNode::Journal, journal);
    const QString latest = BenchSupport::latestEntryPath(tree, "launch_bench");
    if (latest.isEmpty())
        return 1;
    if (xvfb) {
#ifdef PENLOFT_BENCH_XVFB
        PlUserDefaults::standard().synchronize();
        QList<QDate> days;
        for (const TWJournalNode::Ptr& node : tree->entryNodes())
            days.append(node->representedEntry()->entryDate());
        return compareOnXvfb(penloft, days, rounds, scratch);
#else
        std::printf("launch_bench --xvfb: skipped, built without the xcb DAMAGE headers "
                    "(scripts/install-deps.sh --bench)\n");
        return 0;
#endif
    }

    Steps best{1e300, 1e300, 1e300, 1e300};
    double bestTotal = 1e300;
    int selected = 0;
    const auto launch = [&] {
        Steps steps;
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<TWMainNib> nib = TWMainNib::load();
        steps.load = timer.nsecsElapsed() / 1e6;
        timer.restart();
        nib->journal()->applicationDidFinishLaunching();
        steps.launch = timer.nsecsElapsed() / 1e6;
        timer.restart();
        nib->libraryManager()->selectEntryAtPath(latest);
        steps.select = timer.nsecsElapsed() / 1e6;
        timer.restart();
        QApplication::processEvents();
        steps.draw = timer.nsecsElapsed() / 1e6;
        selected = nib->libraryManager()->entriesDelegate()->numberOfSelectedEntries();
        if (steps.total() < bestTotal) {
            bestTotal = steps.total();
            best = steps;
        }
        return nib;
    };
    BenchSupport::floorPass(root, journal); // warms the cache
    launch();                               // and the first launch writes what a first one writes
    BenchSupport::Best floor;
    for (int round = 0; round < rounds; ++round) {
        floor.run([&] { return BenchSupport::floorPass(root, journal); });
        launch();
    }
    if (selected != 1)
        std::fprintf(stderr, "launch_bench: the latest entry was not selected\n");
    std::printf("entries %lld\n", static_cast<long long>(tree->entryNodes().size()));
    std::printf("floor (scan, count walk, packages read) %8.1f ms\n", floor.ms);
    std::printf("launch                                 %8.1f ms   %.2fx the floor\n", bestTotal,
                bestTotal / floor.ms);
    std::printf("  main window description %7.1f ms\n", best.load);
    std::printf("  launch sequence         %7.1f ms (the library reload with the tree in it)\n", best.launch);
    std::printf("  latest entry selected   %7.1f ms\n", best.select);
    std::printf("  first layout and drawing %6.1f ms\n", best.draw);
    return 0;
}
