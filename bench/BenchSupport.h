#pragma once

// What the library benchmarks share: a settings folder and home of their own, the journal they
// measure, the floor they are measured against and a best-of timer.

#include "JournalGenerator.h"
#include "TWJournalNode.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace BenchSupport {

// A home, settings and data folder of the benchmark's own, set before anything reads them, so
// that no run touches the user's settings or journals.
inline void isolate(const QTemporaryDir& scratch)
{
    const QByteArray base = QFile::encodeName(scratch.path());
    qputenv("HOME", base + "/home");
    qputenv("XDG_CONFIG_HOME", base + "/home/.config");
    qputenv("XDG_DATA_HOME", base + "/home/.local/share");
    qputenv("XDG_CACHE_HOME", base + "/home/.cache");
    QDir().mkpath(scratch.path() + QStringLiteral("/home/.config"));
    QDir().mkpath(scratch.path() + QStringLiteral("/home/.local/share"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Writes a generated journal of `years` years into the journals folder `root`; its path, or
// nothing after a message.
inline QString writeJournal(const QString& root, int years)
{
    JournalGenerator::Options options;
    options.years = years;
    QString error;
    std::fprintf(stderr, "writing a journal of %d years...\n", years);
    if (JournalGenerator::writeJournal(root, options, &error) < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return {};
    }
    return root + QLatin1Char('/') + options.journalName;
}

// The floor: the reading nothing can avoid. A plain recursive listing of the journals folder and
// the library tree of the journal, which reads every package's property lists.
inline int floorPass(const QString& root, const QString& journal)
{
    int items = 0;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++items;
    }
    const TWJournalNode::Ptr tree = TWJournalNode::initAsType(TWJournalNode::Journal, journal);
    return items + (tree ? int(tree->entryNodes().size()) : 0);
}

// The best of several timed runs; what a run leaves is released outside the timing.
struct Best
{
    double ms = 1e300;

    template <typename F> void run(F&& pass)
    {
        QElapsedTimer timer;
        timer.start();
        [[maybe_unused]] const auto result = pass();
        ms = std::min(ms, timer.nsecsElapsed() / 1e6);
    }
};

} // namespace BenchSupport
