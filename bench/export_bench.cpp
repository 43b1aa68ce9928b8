// Export of a generated journal against reading it: every entry's sessions read (the floor), then
// the same reading with the year written as one document, and with one document per entry, in
// each rich format. PDF is measured against Qt printing the same document itself. Prints the
// times and the ratios (export / floor; goals: 2 or less for one document, 2.5 or less per
// entry, 1.3 or less for PDF) and the heap before and after the per-entry export (flat: the
// entries are let go one by one).
//   export_bench [--years N] [--rounds N]
#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlAttributedString.h"
#include "PlRichText.h"
#include "PlSyncBatch.h"
#include "PlTextFormat.h"

#include <QApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QTextDocument>

#include <cstdio>

namespace {

const char* const kUsage = "usage: export_bench [--years N] [--rounds N]\n";

// The sessions of one entry joined as the per-entry export joins them.
PlAttributedString entryText(const QString& package)
{
    PlAttributedString text;
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(package);
    if (!entry)
        return text;
    entry->loadEntryData();
    for (int i = 0; i < entry->sessions().size(); ++i) {
        text.append(entry->dataForSessionAtIndex(i).value<PlAttributedString>());
        text.append(QStringLiteral("\n\n"));
    }
    entry->unloadEntryData();
    return text;
}

struct Format
{
    const char* name;
    PlTextFormats::Kind kind;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QApplication app(argc, argv);
    int years = 1;
    int rounds = 3;
    if (const std::optional<int> exit = BenchSupport::readArguments(
            app.arguments().mid(1), kUsage, {{"--years", &years}, {"--rounds", &rounds}}))
        return *exit;
    if (years < 1 || rounds < 1)
        return BenchSupport::badUsage(kUsage);
    QString root;
    const QString journal = BenchSupport::journalToMeasure(&root, years, scratch, "export_bench");
    if (journal.isEmpty())
        return 1;
    const QStringList packages = BenchSupport::packagePaths(journal);
    const QString out = scratch.path() + QStringLiteral("/out");
    QDir().mkpath(out);

    const double floor = BenchSupport::bestOf(rounds, [&] {
        qsizetype characters = 0;
        for (const QString& package : packages)
            characters += entryText(package).length();
        return characters;
    });
    std::printf("%lld entries; reading their sessions: %.1f ms\n", qlonglong(packages.size()), floor);

    const Format formats[] = {{"RTF", PlTextFormats::Kind::RichText},
                              {"HTML", PlTextFormats::Kind::Html},
                              {"Word", PlTextFormats::Kind::Word}};
    for (const Format& format : formats) {
        const std::unique_ptr<PlTextFormat> writer = PlTextFormats::format(format.kind);
        const double whole = BenchSupport::bestOf(rounds, [&] {
            PlAttributedString all;
            for (const QString& package : packages)
                all.append(entryText(package));
            return writer->write(all, out + QStringLiteral("/year.") + writer->extensionForText(all));
        });
        const double heapBefore = BenchSupport::heapInUseMB();
        // As the per-entry export writes: one entry at a time, put in place in batches.
        const double perEntry = BenchSupport::bestOf(rounds, [&] {
            int written = 0;
            PlSyncBatch batch(out);
            for (const QString& package : packages) {
                const PlAttributedString text = entryText(package);
                written += writer->write(text,
                                         out + QLatin1Char('/') + QFileInfo(package).completeBaseName() +
                                             QLatin1Char('.') + writer->extensionForText(text),
                                         nullptr, &batch);
                if (batch.isDue())
                    batch.commit();
            }
            return batch.commit() ? written : -1;
        });
        const double heapAfter = BenchSupport::heapInUseMB();
        std::printf(
            "%-5s one document %.1f ms (x%.2f), one per entry %.1f ms (x%.2f); heap %.1f -> %.1f MB\n",
            format.name, whole, whole / floor, perEntry, perEntry / floor, heapBefore, heapAfter);
    }

    // PDF: our writer against Qt printing the same document with the same printer settings.
    PlAttributedString all;
    for (const QString& package : packages)
        all.append(entryText(package));
    const double ours = BenchSupport::bestOf(rounds, [&] {
        return PlTextFormats::format(PlTextFormats::Kind::Pdf)->write(all, out + QStringLiteral("/year.pdf"));
    });
    const double qt = BenchSupport::bestOf(rounds, [&] {
        QTextDocument document;
        PlRichText::toTextDocument(all, &document);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out + QStringLiteral("/qt.pdf"));
        document.print(&printer);
        return printer.printerState();
    });
    std::printf("PDF   %.1f ms, Qt printing it %.1f ms (x%.2f)\n", ours, qt, ours / qt);
    return 0;
}
