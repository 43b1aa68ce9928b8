// Library benchmark: what the library does with a large journal, against the reading it cannot
// avoid, measured in the same run. The library: the journals folder scanned (records, ID and time
// files, count text) and the journal selected (its tree, the outline's model, the selection of
// its latest entry) by the hub with a real library view. The floor (BenchSupport::floorPass): the
// journals folder scanned with the walk that counts the entries, and the journal's packages read
// with the tree's threads, without our tree. Warm cache, best of several rounds.
//
//   library_bench                   2 years, generated in a temporary folder
//   library_bench --years 20        the full-size journal (about 7,300 entries)
//   library_bench --root PATH       an existing journals folder and its journal "My First Journal"

#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWLibraryManager.h"
#include "TWLibraryView.h"

#include <QApplication>

#include <memory>

namespace {

const char kUsage[] = "Usage: library_bench [--years N | --root PATH] [--rounds R]\n";

struct Library
{
    std::unique_ptr<TWLibraryView> view = std::make_unique<TWLibraryView>();
    std::unique_ptr<TWLibraryManager> hub = std::make_unique<TWLibraryManager>();
    ~Library() { hub.reset(); }
};

std::unique_ptr<Library> makeLibrary()
{
    auto library = std::make_unique<Library>();
    library->view->resize(260, 700);
    library->hub->setLibraryView(library->view.get());
    library->hub->awakeFromNib();
    return library;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QApplication app(argc, argv);
    int years = 2;
    int rounds = 7;
    QString root;
    if (const std::optional<int> exitCode = BenchSupport::readArguments(
            app.arguments().mid(1), kUsage, {{"--years", &years}, {"--rounds", &rounds}, {"--root", &root}}))
        return *exitCode;
    if (years < 1 || years > 200 || rounds < 1)
        return BenchSupport::badUsage(kUsage);
    const QString journal = BenchSupport::journalToMeasure(&root, years, scratch, "library_bench");
    if (journal.isEmpty())
        return 1;
    PlUserDefaults::standard().setString(journal, TWDefaultsKeys::saveDirectoryLastJournal);
    const TWJournalNode::Ptr tree = TWJournalNode::initAsType(TWJournalNode::Journal, journal);
    const QString latest = BenchSupport::latestEntryPath(tree, "library_bench");
    if (latest.isEmpty())
        return 1;

    int selectedRows = 0;
    const auto libraryPass = [&] {
        std::unique_ptr<Library> library = makeLibrary();
        library->hub->reloadLibraryFromRootPath(root);
        library->hub->entriesDelegate()->selectEntryAtPath(latest);
        selectedRows = library->hub->entriesDelegate()->numberOfSelectedEntries();
        return library;
    };
    // The scan alone: with no stored journal, nothing is selected after it.
    const auto scanPass = [&] {
        std::unique_ptr<Library> library = makeLibrary();
        PlUserDefaults::standard().removeObjectForKey(TWDefaultsKeys::saveDirectoryLastJournal);
        library->hub->journalsDelegate()->retrieveJournalsFromPath(root);
        PlUserDefaults::standard().setString(journal, TWDefaultsKeys::saveDirectoryLastJournal);
        return library;
    };
    BenchSupport::floorPass(root, journal); // warms the cache
    libraryPass();                          // writes the journals' ID and time files once
    BenchSupport::Best floor, whole, scan;
    for (int round = 0; round < rounds; ++round) {
        floor.run([&] { return BenchSupport::floorPass(root, journal); });
        whole.run(libraryPass);
        scan.run(scanPass);
    }
    if (selectedRows != 1)
        std::fprintf(stderr, "library_bench: the latest entry was not selected\n");
    std::printf("entries %lld\n", static_cast<long long>(tree->entryNodes().size()));
    std::printf("floor (scan, count walk, packages read) %8.1f ms\n", floor.ms);
    std::printf("library (scan + select journal)  %8.1f ms   %.2fx the floor\n", whole.ms,
                whole.ms / floor.ms);
    std::printf("  of which the scan              %8.1f ms\n", scan.ms);
    return 0;
}
