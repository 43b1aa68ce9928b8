/*
 * Runs ffmpeg and ffprobe as child processes to join recorded segments and to read a movie's
 * length. Both jobs go through runTool, which blocks the caller until the tool ends and turns each
 * kind of failure into a ToolResult with a readable error. Joining works on hidden files beside
 * the output and renames the result at the end, so a failed run leaves no half-written movie under
 * the final name.
 */
#include "PlMovieFiles.h"

#include "PlFileUtil.h"
#include "PlLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <cmath>

namespace {

// Joining copies streams and a probe reads headers: both take well under a second for clips;
// the limit only keeps a stuck tool from holding the window for ever.
constexpr int kToolTimeoutMs = 120000;

// When ok is false, error says why. Output can be filled even then, if the tool ran but ended with
// a failure code, so check ok first.
struct ToolResult
{
    bool ok = false;
    QByteArray output;
    QString error;
};

// Finds the tool on the search path, runs it and waits for it. Only a normal exit with code 0
// counts as success.
ToolResult runTool(const QString& name, const QStringList& arguments)
{
    ToolResult result;
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        result.error = QStringLiteral("%1 is not installed").arg(name);
        return result;
    }
    QProcess process;
    // With the null device as input, a tool that tries to read an answer gets end of file instead
    // of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        result.error = QStringLiteral("%1 could not be started: %2").arg(name, process.errorString());
        return result;
    }
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        // The killed process must be waited for, as a QProcess must not be destroyed while its
        // process is still running.
        process.waitForFinished();
        result.error = QStringLiteral("%1 did not finish").arg(name);
        return result;
    }
    result.output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString message = QString::fromUtf8(process.readAllStandardError()).trimmed();
        // Only the last line of the error output is kept. Trimming comes first, because a trailing
        // line break would make the last section empty: "a\nb\n" gives "b".
        result.error = QStringLiteral("%1 failed: %2").arg(name, message.section(QLatin1Char('\n'), -1));
        return result;
    }
    result.ok = true;
    return result;
}

// A line of the concat demuxer's list: the path in single quotes, each quote written '\''.
QByteArray concatListLine(const QString& path)
{
    QString quoted = path;
    // The quote closes the string, an escaped quote follows, and a new string opens: /v/it's.mov
    // becomes file '/v/it'\''s.mov'.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QStringLiteral("file '%1'\n").arg(quoted).toUtf8();
}

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

} // namespace

// The caller's list is overwritten, not added to, and is empty when both tools are found.
bool PlMovieFiles::toolsPresent(QStringList* missing)
{
    QStringList absent;
    for (const QString& tool : {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            absent.append(tool);
    }
    if (missing)
        *missing = absent;
    return absent.isEmpty();
}

bool PlMovieFiles::joinMovies(const QStringList& segments, const QString& output, QString* error)
{
    // Checked before any work, so that an existing movie is neither replaced nor touched.
    if (QFileInfo::exists(output)) {
        setError(error, QStringLiteral("%1 exists already").arg(output));
        return false;
    }
    QStringList usable;
    for (const QString& segment : segments) {
        const QFileInfo info(segment);
        // Paths are made absolute because ffmpeg resolves relative ones against the folder of the
        // list file, not the working directory.
        if (info.isFile() && info.size() > 0)
            usable.append(info.absoluteFilePath());
    }
    if (usable.isEmpty()) {
        setError(error, QStringLiteral("Nothing was recorded."));
        return false;
    }
    // Counted after the filter: three segments of which two are empty end up here, and ffmpeg is
    // not needed.
    if (usable.size() == 1)
        return PlFileUtil::copyRegularFile(usable.constFirst(), output, error);

    const QFileInfo target(output);
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // For /v/a.mov the working files are .join-ID.txt and .join-ID.mov in /v. The random ID keeps
    // simultaneous joins apart, and the shared folder lets the final rename stay within one file
    // system.
    const QString listPath = target.dir().filePath(QStringLiteral(".join-%1.txt").arg(unique));
    // ffmpeg picks the container by the extension, so the movie is written under a hidden name
    // with the same one and renamed into place when it is complete.
    const QString partial = target.dir().filePath(QStringLiteral(".join-%1.%2").arg(unique, target.suffix()));
    QByteArray list;
    for (const QString& segment : usable)
        list += concatListLine(segment);
    if (!PlFileUtil::writeFileAtomically(listPath, list, error))
        return false;
    // "-safe 0" lets the list hold absolute paths, "-c copy" takes the streams over without
    // encoding, and "-n" refuses to overwrite a file.
    const ToolResult joined = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-n"),
         QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
         QStringLiteral("-i"), listPath, QStringLiteral("-c"), QStringLiteral("copy"), partial});
    // The list is only needed during the run, so it goes whether or not the join worked.
    QFile::remove(listPath);
    if (!joined.ok) {
        QFile::remove(partial);
        setError(error, joined.error);
        return false;
    }
    // QFile::rename does not overwrite, so a file that appeared at the output during the join is
    // kept and the join fails.
    if (!QFile::rename(partial, output)) {
        QFile::remove(partial);
        setError(error, QStringLiteral("The joined movie could not be moved to %1").arg(output));
        return false;
    }
    return true;
}

std::optional<double> PlMovieFiles::durationInSeconds(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // The options strip key and section names, leaving the bare number: "12.480000" is read as
    // 12.48.
    const ToolResult probe =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"),
                 QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
    if (!probe.ok) {
        PlLog::log(QStringLiteral("Could not read the movie %1: %2").arg(path, probe.error));
        return std::nullopt;
    }
    bool number = false;
    const double seconds = QString::fromUtf8(probe.output).trimmed().toDouble(&number);
    // ffprobe could read the file here, so text that is no number, such as "N/A", gives 0 and not
    // an empty result.
    return number && seconds > 0 ? seconds : 0.0;
}

QString PlMovieFiles::timeText(double seconds)
{
    // Rounding to whole milliseconds before splitting lets the carry reach every field: 59.9996
    // becomes 60000 ms and so "0:00:01:00.000". Negative times count as 0.
    const qint64 total = std::llround(std::max(0.0, seconds) * 1000.0);
    const qint64 milliseconds = total % 1000;
    const qint64 wholeSeconds = total / 1000;
    // 93784.5 seconds give "1:02:03:04.500". Days are not padded and have no upper limit.
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(wholeSeconds / 86400)
        .arg((wholeSeconds / 3600) % 24, 2, 10, QLatin1Char('0'))
        .arg((wholeSeconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(wholeSeconds % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds, 3, 10, QLatin1Char('0'));
}
