// Entry editor benchmark, offscreen: switching between two entries, and showing a year of
// entries as one multiple selection, each against a floor measured in the same run: reading the
// same session files into QTextDocuments (the RTF read and the conversion, nothing else). Prints
// the ratios (best of several rounds, warm cache) and the memory that the year's display keeps.
//
//   editor_bench                  a generated journal of 1 year (365 entries)
//   editor_bench --years 3        more years; the multiple selection is always the last 365 days
//   editor_bench --journal PATH   an existing journal folder (e.g. written by make-journal)

#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlDefaultResponder.h"
#include "PlRichText.h"
#include "PlRichTextCodec.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntryView.h"
#include "TWJEntryManager.h"
#include "TWJournal.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace {

const char kUsage[] = "Usage: editor_bench [--years N | --journal PATH] [--rounds R] [--switches S]\n";

class SilentResponder : public PlDefaultResponder
{
public:
    void unscriptedModalRun(const QString& description) override
    {
        std::fprintf(stderr, "editor_bench: unexpected %s\n", qPrintable(description));
    }
};

// The session files of a package in session order (as the store lists them).
QStringList sessionFiles(const QString& package, bool firstOnly)
{
    QStringList files;
    const std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(package);
    if (!entry)
        return files;
    const int count =
        firstOnly ? std::min<int>(1, int(entry->sessions().size())) : int(entry->sessions().size());
    for (int i = 0; i < count; ++i) {
        const QString base =
            package + QLatin1Char('/') + entry->sessions().at(i).value(QStringLiteral("filename")).toString();
        files.append(QFile::exists(base + QStringLiteral(".rtf")) ? base + QStringLiteral(".rtf")
                                                                  : base + QStringLiteral(".rtfd"));
    }
    return files;
}

// The floor: each file read and converted into a document of its own. With `layoutWidth`, the
// document is also laid out at that width, as a view must do before it can show the text.
int readIntoDocuments(const QStringList& files, qreal layoutWidth = 0)
{
    int characters = 0;
    for (const QString& file : files) {
        QTextDocument document;
        if (const std::optional<PlAttributedString> text = PlRichTextCodec::readDocument(file))
            PlRichText::toTextDocument(*text, &document);
        if (layoutWidth > 0) {
            document.setTextWidth(layoutWidth);
            characters += int(document.size().height() > 0);
        }
        characters += document.characterCount();
    }
    return characters;
}

} // namespace

int main(int argc, char** argv)
{
    // A home of its own, apart from the folder of the journal: the benchmark never touches the
    // user's settings or keyring, and the journal's folder holds nothing but journals.
    QTemporaryDir home;
    BenchSupport::isolate(home);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Penloft"));
    SilentResponder responder;
    PlDefaultResponder::install(&responder);

    int years = 1;
    int rounds = 5;
    int switches = 40;
    QString journal;
    if (const std::optional<int> exitCode = BenchSupport::readArguments(
            app.arguments().mid(1), kUsage,
            {{"--years", &years}, {"--rounds", &rounds}, {"--switches", &switches}, {"--journal", &journal}}))
        return *exitCode;
    if (years < 1 || years > 200 || rounds < 1 || switches < 2)
        return BenchSupport::badUsage(kUsage);

    QTemporaryDir scratch;
    if (journal.isEmpty())
        journal = BenchSupport::writeJournal(scratch.path(), years);
    if (journal.isEmpty())
        return 1;
    const QStringList packages = BenchSupport::packagePaths(journal);
    if (packages.size() < 2) {
        std::fprintf(stderr, "editor_bench: fewer than two entries in %s\n", qPrintable(journal));
        return 1;
    }

    PlUserDefaults::standard().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    std::unique_ptr<TWMainNib> nib = TWMainNib::load();
    if (!nib)
        return 1;
    TWJournal* twJournal = nib->journal();
    twJournal->setPathStart(QDir(journal).absoluteFilePath(QStringLiteral("..")));
    twJournal->setPathToJournal(journal);
    nib->mainWindow()->resize(1000, 700);
    nib->mainWindow()->show();
    app.processEvents();

    // Two entries side by side, the first with two sessions (every tenth day has one).
    QString withTwo = packages.constFirst();
    for (const QString& package : packages) {
        if (sessionFiles(package, false).size() == 2) {
            withTwo = package;
            break;
        }
    }
    const QString other = packages.at((packages.indexOf(withTwo) + 1) % packages.size());
    const std::shared_ptr<PFEntry> a = PFEntry::entryByReferencingFile(withTwo);
    const std::shared_ptr<PFEntry> b = PFEntry::entryByReferencingFile(other);
    const QStringList switchFiles = sessionFiles(withTwo, false) + sessionFiles(other, false);

    // Warm the cache and the code paths.
    readIntoDocuments(switchFiles);
    twJournal->displayEntry(a, 0, true);
    twJournal->displayEntry(b, 0, false);

    const double switchFloor = BenchSupport::bestOf(rounds, [&] {
        for (int i = 0; i < switches / 2; ++i)
            readIntoDocuments(switchFiles);
    });
    const double switching = BenchSupport::bestOf(rounds, [&] {
        for (int i = 0; i < switches / 2; ++i) {
            twJournal->displayEntry(a, 0, false);
            twJournal->displayEntry(b, 0, false);
        }
    });
    const qreal width = nib->entryManager()->viewAtIndex(0)->lineWrapColumnOrWidth();
    const double switchLayoutFloor = BenchSupport::bestOf(rounds, [&] {
        for (int i = 0; i < switches / 2; ++i)
            readIntoDocuments(switchFiles, width);
    });
    std::printf("switching between an entry of two sessions and one of one (%d switches): editor %.1f ms, "
                "floor %.1f ms, ratio %.2fx; floor with the texts laid out %.1f ms, ratio %.2fx\n",
                switches, switching, switchFloor, switching / switchFloor, switchLayoutFloor,
                switching / switchLayoutFloor);

    // The same between two entries of one session each: no tab comes or goes.
    QStringList single;
    for (const QString& package : packages) {
        if (sessionFiles(package, false).size() == 1)
            single.append(package);
        if (single.size() == 2)
            break;
    }
    const std::shared_ptr<PFEntry> c = PFEntry::entryByReferencingFile(single.value(0));
    const std::shared_ptr<PFEntry> d = PFEntry::entryByReferencingFile(single.value(1));
    const QStringList singleFiles =
        sessionFiles(single.value(0), false) + sessionFiles(single.value(1), false);
    twJournal->displayEntry(c, 0, false);
    const double sameFloor = BenchSupport::bestOf(rounds, [&] {
        for (int i = 0; i < switches / 2; ++i)
            readIntoDocuments(singleFiles);
    });
    const double sameLayoutFloor = BenchSupport::bestOf(rounds, [&] {
        for (int i = 0; i < switches / 2; ++i)
            readIntoDocuments(singleFiles, width);
    });
    const double same = BenchSupport::bestOf(rounds, [&] {
        for (int i = 0; i < switches / 2; ++i) {
            twJournal->displayEntry(d, 0, false);
            twJournal->displayEntry(c, 0, false);
        }
    });
    std::printf("switching between two entries of one session (%d switches): editor %.1f ms, floor %.1f ms, "
                "ratio %.2fx; floor with the texts laid out %.1f ms, ratio %.2fx\n",
                switches, same, sameFloor, same / sameFloor, sameLayoutFloor, same / sameLayoutFloor);

    // A year as one multiple selection: the last 365 entries, first sessions only.
    const QStringList year = packages.mid(std::max<qsizetype>(0, packages.size() - 365));
    QStringList yearFiles;
    for (const QString& package : year)
        yearFiles += sessionFiles(package, true);
    QList<std::shared_ptr<PFEntry>> entries;
    for (const QString& package : year)
        entries.append(PFEntry::entryByReferencingFile(package));
    readIntoDocuments(yearFiles);

    const double yearFloor = BenchSupport::bestOf(rounds, [&] { readIntoDocuments(yearFiles); });
    const double yearDisplay =
        BenchSupport::bestOf(rounds, [&] { twJournal->displayMultipleEntries(entries, true); });
    std::printf("%lld entries as one multiple selection: editor %.1f ms, floor %.1f ms, ratio %.2fx\n",
                static_cast<long long>(entries.size()), yearDisplay, yearFloor, yearDisplay / yearFloor);

    // Memory: what the shown year keeps, beside the joined text itself; every entry let go.
    twJournal->clearTextViewForNewSelection();
    malloc_trim(0);
    const double heapBefore = BenchSupport::heapInUseMB();
    twJournal->displayMultipleEntries(entries, true);
    const double heapAfter = BenchSupport::heapInUseMB();
    const int joinedCharacters = nib->entryManager()->textStorageForSessionAtIndex(0)->characterCount();
    int stillLoaded = 0;
    for (const std::shared_ptr<PFEntry>& entry : std::as_const(entries))
        stillLoaded += entry->isDataLoaded() ? 1 : 0;
    std::printf("the shown year keeps %.1f MB of heap for %d characters (%.0f bytes per character); "
                "entries still loaded: %d\n",
                heapAfter - heapBefore, joinedCharacters,
                joinedCharacters ? (heapAfter - heapBefore) * 1024.0 * 1024.0 / joinedCharacters : 0.0,
                stillLoaded);
    return 0;
}
