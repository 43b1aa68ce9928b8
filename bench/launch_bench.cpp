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

#include "BenchSupport.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWJournal.h"
#include "TWLibraryManager.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"

#include <QApplication>

#include <memory>

namespace {

const char kUsage[] = "Usage: launch_bench [--years N | --root PATH] [--rounds R]\n";

struct Steps
{
    double load = 0;
    double launch = 0;
    double select = 0;
    double draw = 0;
    double total() const { return load + launch + select + draw; }
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QApplication app(argc, argv);
    int years = 2;
    int rounds = 5;
    QString root;
    if (const std::optional<int> exitCode = BenchSupport::readArguments(
            app.arguments().mid(1), kUsage, {{"--years", &years}, {"--rounds", &rounds}, {"--root", &root}}))
        return *exitCode;
    if (years < 1 || years > 200 || rounds < 1)
        return BenchSupport::badUsage(kUsage);
    const QString journal = BenchSupport::journalToMeasure(&root, years, scratch, "launch_bench");
    if (journal.isEmpty())
        return 1;
    // A second start: the folder and journal are known, nothing else runs at launch.
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setString(root, TWDefaultsKeys::saveDirectory);
    defaults.setString(journal, TWDefaultsKeys::saveDirectoryLastJournal);
    defaults.setBool(true, TWAppDefaultsKeys::hideTipsAtStartup);
    defaults.setBool(true, TWAppDefaultsKeys::suppressAutomaticUpdateChecking);
    defaults.setString(QStringLiteral("0"), QStringLiteral("TWPenloftVersionNumber"));
    const TWJournalNode::Ptr tree = TWJournalNode::initAsType(TWJournalNode::Journal, journal);
    const QString latest = BenchSupport::latestEntryPath(tree, "launch_bench");
    if (latest.isEmpty())
        return 1;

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
