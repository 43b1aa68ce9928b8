// Export of a generated journal against reading it: every entry's sessions read (the floor), then
// the same reading with the year written as one document, and with one document per entry, in
// each rich format. PDF is measured against Qt printing the same document itself. Prints the
// times and the ratios (export / floor; goals: 2 or less for one document, 2.5 or less per
// entry, 1.3 or less for PDF) and the heap before and after the per-entry export (flat: the
// entries are let go one by one). The per-entry export is also set against the same durable
// writing without the conversion, which shows how much of it is the disk's.
//   export_bench [--years N] [--rounds N]
#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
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
        // As the per-entry export writes: one entry at a time, put in place in batches. Each
        // round writes into a new folder, so that every round creates its documents (a batch
        // leaves a file alone that already holds the same bytes). Against it, in the same rounds,
        // the same durable work without the conversion: each entry's sessions read and the
        // bytes of its document (kept from a first, untimed round) written through a batch alike.
        int round = 0;
        QList<QByteArray> documents;
        const auto pass = [&](bool convert) {
            const QString folder =
                out + QStringLiteral("/%1-%2").arg(QLatin1String(format.name)).arg(++round);
            QDir().mkpath(folder);
            int written = 0;
            PlSyncBatch batch(folder);
            for (qsizetype i = 0; i < packages.size(); ++i) {
                const PlAttributedString text = entryText(packages.at(i));
                const QString path = folder + QLatin1Char('/') +
                                     QFileInfo(packages.at(i)).completeBaseName() + QLatin1Char('.') +
                                     writer->extensionForText(text);
                if (convert)
                    written += writer->write(text, path, nullptr, &batch);
                else
                    written += batch.writeFile(path, documents.value(i));
                if (batch.isDue())
                    batch.commit();
            }
            if (!batch.commit())
                return -1;
            if (documents.isEmpty()) {
                for (const QString& package : packages)
                    documents.append(PlFileUtil::readRegularFile(
                                         folder + QLatin1Char('/') + QFileInfo(package).completeBaseName() +
                                         QLatin1Char('.') + writer->extensionForText({}))
                                         .value_or(QByteArray()));
            }
            return written;
        };
        pass(true); // keeps the documents' bytes (the generated entries hold no pictures)
        const double heapBefore = BenchSupport::heapInUseMB();
        BenchSupport::Best perEntry;
        BenchSupport::Best durableFloor;
        for (int r = 0; r < rounds; ++r) {
            perEntry.run([&] { return pass(true); });
            durableFloor.run([&] { return pass(false); });
        }
        const double heapAfter = BenchSupport::heapInUseMB();
        std::printf("%-5s one document %.1f ms (x%.2f), one per entry %.1f ms (x%.2f; x%.2f against "
                    "reading and writing the same documents durably, %.1f ms); heap %.1f -> %.1f MB\n",
                    format.name, whole, whole / floor, perEntry.ms, perEntry.ms / floor,
                    perEntry.ms / durableFloor.ms, durableFloor.ms, heapBefore, heapAfter);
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
