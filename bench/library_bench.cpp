// Library benchmark: what the library does with a large journal, against the reading it cannot
// avoid, measured in the same run. The library: the journals folder scanned (records, ID and time
// files, count text) and the journal selected (its tree, the outline's model, the selection of
// its latest entry) by the hub with a real library view. The floor: a plain recursive listing of
// the journals folder plus the library tree of the journal. Warm cache, best of several rounds.
//
//   library_bench                   2 years, generated in a temporary folder
//   library_bench --years 20        the full-size journal (about 7,300 entries)
//   library_bench --root PATH       an existing journals folder and its journal "My First Journal"

#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWJournalFolderNames.h"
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
    const QStringList args = app.arguments().mid(1);
    int years = 2;
    int rounds = 7;
    QString root;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--years") && hasValue)
            years = args.at(++i).toInt();
        else if (arg == QLatin1String("--rounds") && hasValue)
            rounds = args.at(++i).toInt();
        else if (arg == QLatin1String("--root") && hasValue)
            root = QDir(args.at(++i)).absolutePath();
        else {
            std::fputs(kUsage, arg == QLatin1String("--help") ? stdout : stderr);
            return arg == QLatin1String("--help") ? 0 : 2;
        }
    }
    if (years < 1 || years > 200 || rounds < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QString journal;
    if (root.isEmpty()) {
        root = scratch.path() + QStringLiteral("/Penloft");
        journal = BenchSupport::writeJournal(root, years);
    } else {
        journal = root + QLatin1Char('/') + TWJournalFolderNames::firstJournal;
    }
    if (journal.isEmpty() || !QFileInfo(journal).isDir()) {
        std::fprintf(stderr, "library_bench: no journal at %s\n", qPrintable(journal));
        return 1;
    }
    PlUserDefaults::standard().setString(journal, TWDefaultsKeys::saveDirectoryLastJournal);
    const TWJournalNode::Ptr tree = TWJournalNode::initAsType(TWJournalNode::Journal, journal);
    const TWJournalNode::Ptr latestNode = tree ? tree->mostRecentEntryNode() : nullptr;
    if (!latestNode) {
        std::fprintf(stderr, "library_bench: the journal has no entry\n");
        return 1;
    }
    const QString latest = latestNode->path();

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
    std::printf("floor (listing + tree)           %8.1f ms\n", floor.ms);
    std::printf("library (scan + select journal)  %8.1f ms   %.2fx the floor\n", whole.ms,
                whole.ms / floor.ms);
    std::printf("  of which the scan              %8.1f ms\n", scan.ms);
    return 0;
}
