// make-journal: writes a journals folder with one large journal of daily entries, through the
// entry model itself. Used by the benchmarks and for trying the application on a full library.

#include "JournalGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace {

const char kUsage[] = "Usage: make-journal [--years N] [--journal NAME] DIR\n"
                      "       make-journal --help\n"
                      "\n"
                      "Writes the journals folder DIR (created when missing) with one journal, NAME\n"
                      "(default \"My First Journal\"), holding an entry for every day of N whole years\n"
                      "(default 20, about 7,300 entries) ending with 2025. Each entry has a main session\n"
                      "of about 2 KB of RTF, a second session every tenth day, tags and a note;\n"
                      "the journals folder's tag file gets the seven tags the entries carry.\n"
                      "The journal folder must not exist yet: nothing is ever written over.\n"
                      "Month and weekday folder names follow the user's locale.\n";

// Prints the message and the whole usage text to stderr. It returns 2 so that main can end with it
// in one statement; status 1 is kept for a failure while writing.
int usageError(const QString& message)
{
    std::fprintf(stderr, "make-journal: %s\n\n%s", qPrintable(message), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    JournalGenerator::Options options;
    QString folder;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--years") || arg == QLatin1String("--journal")) {
            // Checked before the value is read, since at() must not be given an index past the
            // end. The ++i below then consumes the value, so whatever follows the option is taken
            // as its value, even text that begins with a dash.
            if (i + 1 >= args.size())
                return usageError(arg + QStringLiteral(" needs a value"));
            const QString value = args.at(++i);
            if (arg == QLatin1String("--journal")) {
                options.journalName = value;
                continue;
            }
            bool ok = false;
            options.years = value.toInt(&ok);
            // toInt clears ok for text that is not wholly a number, so "20x" is refused as well as
            // 0 and 201.
            if (!ok || options.years < 1 || options.years > 200)
                return usageError(QStringLiteral("--years takes a number from 1 to 200"));
            continue;
        }
        if (arg.startsWith(QLatin1Char('-')))
            return usageError(QStringLiteral("unknown option ") + arg);
        if (!folder.isEmpty())
            return usageError(QStringLiteral("only one folder may be given"));
        folder = arg;
    }
    if (folder.isEmpty())
        return usageError(QStringLiteral("the journals folder is missing"));

    QElapsedTimer timer;
    timer.start();
    QString error;
    bool progressShown = false;
    const int entries = JournalGenerator::writeJournal(folder, options, &error, [&](int written, int total) {
        // The second condition shows the final count when the total is not a multiple of 365: with
        // 731 entries the line can stand at 365, 730 and then 731.
        if (written % 365 == 0 || written == total) {
            std::fprintf(stderr, "\r%d of %d entries", written, total);
            progressShown = true;
        }
    });
    // The progress line ends in no newline, so one is added before the result or an error is
    // printed.
    if (progressShown)
        std::fputc('\n', stderr);
    // A negative count means failure. The tag file is attempted only once the journal is written,
    // and either step leaves its message in error.
    if (entries < 0 || !JournalGenerator::writeTagRecords(folder, &error)) {
        std::fprintf(stderr, "make-journal: %s\n", qPrintable(error));
        return 1;
    }
    // Progress and errors go to stderr, so stdout carries this line alone. The time includes
    // writing the tag file.
    std::printf("make-journal: %d entries in %s/%s (%.1f s)\n", entries, qPrintable(folder),
                qPrintable(options.journalName), timer.elapsed() / 1000.0);
    return 0;
}
