/*
 * Converts attributed text to and from a rich-text folder: one RTF file plus one file for each
 * attachment it refers to. Both directions go through a name check, so a reference is reduced to a
 * single file name before it is written or looked up. Saving builds a complete package in memory,
 * writes it to a staging folder and only then swaps that folder into place. Loading, from a
 * package or from disk, shares one helper that fails the whole read when a reference cannot be
 * resolved. When a normal read is not possible, leftover folder versions can be tried in turn with
 * the same strict reading.
 */
#include "PlRtfd.h"

#include "PlFileUtil.h"
#include "PlRtfReader.h"
#include "PlRtfWriter.h"
#include "PlSyncBatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Reads the RTF that `readText` reads, with attachment references resolved by `find`; a reference
// that `find` cannot resolve makes the whole read fail, so nothing comes back with an attachment
// silently missing.
using TextReader = std::function<std::optional<PlAttributedString>(
    const PlRtfReader::AttachmentResolver& resolve, QString* error)>;
// The resolver can only answer "nothing" to the RTF reader, so it also notes the problem in a
// captured string, which is checked once reading ends. Both callers supply their own text source
// and lookup, and so share the same rule for missing attachments.
std::optional<PlAttributedString>
readWithReferences(const TextReader& readText,
                   const std::function<std::optional<QByteArray>(const QString&)>& find, QString* error)
{
    QString referenceError;
    const PlRtfReader::AttachmentResolver resolve =
        [&](const QString& reference) -> std::optional<PlTextAttachment> {
        const std::optional<QString> name = PlRtfd::safeAttachmentName(reference);
        if (!name) {
            // Only the first bad reference is kept, so the message names the earliest problem even
            // if the reader goes on to ask for more.
            if (referenceError.isEmpty())
                referenceError =
                    QStringLiteral("The attachment name \"%1\" is not a file name").arg(reference);
            return std::nullopt;
        }
        std::optional<QByteArray> contents = find(*name);
        if (!contents) {
            if (referenceError.isEmpty())
                referenceError = QStringLiteral("The attachment \"%1\" is missing").arg(*name);
            return std::nullopt;
        }
        return PlTextAttachment{*name, *contents};
    };
    QString readError;
    std::optional<PlAttributedString> text = readText(resolve, &readError);
    // A failure of the reader itself takes precedence: its message is reported even if a reference
    // failed too.
    if (!text) {
        setError(error, readError);
        return std::nullopt;
    }
    // The reader may have produced text despite an unresolved reference, so its success alone is
    // not enough to return the text.
    if (!referenceError.isEmpty()) {
        setError(error, referenceError);
        return std::nullopt;
    }
    return text;
}

} // namespace

namespace PlRtfd {

// An absent text file and an empty one both give an empty array here; use file() where the
// difference matters, as textFromPackage does.
QByteArray Package::textFile() const
{
    return file(QLatin1String(textFileName)).value_or(QByteArray());
}

std::optional<QByteArray> Package::file(const QString& name) const
{
    // Names are compared exactly, including case, and the first match wins.
    for (const auto& entry : files) {
        if (entry.first == name)
            return entry.second;
    }
    return std::nullopt;
}

std::optional<QString> safeAttachmentName(const QString& name)
{
    // Any folder part is dropped: "images/photo.png" becomes "photo.png", so a reference cannot
    // reach into another folder.
    const QString last = name.section(u'/', -1);
    if (!PlFileUtil::isSafePathComponent(last))
        return std::nullopt;
    // The name must survive the file system's UTF-8 unchanged, or the reference would not find it.
    if (QString::fromUtf8(last.toUtf8()) != last)
        return std::nullopt;
    return last;
}

// Tries the name itself, then numbers 1 to 100 before the extension. With "photo.png" taken the
// next candidate is "photo_1.png"; for "a.tar.gz" it is "a.tar_1.gz", because only the last dot
// counts. Nothing is returned once all 101 names are taken.
std::optional<QString> uniqueName(const QString& name, const std::function<bool(const QString&)>& isTaken)
{
    if (!isTaken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 does not start an extension, so ".notes" becomes ".notes_1" rather than
    // "_1.notes".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int number = 1; number <= 100; ++number) {
        const QString candidate = base + u'_' + QString::number(number) + extension;
        if (!isTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<Package> packageFromText(const PlAttributedString& text, QString* error)
{
    // Renames go into this copy, which leaves the caller's text alone and keeps the runs being
    // looped over unchanged.
    PlAttributedString named = text;
    Package package;
    package.files.append({QLatin1String(textFileName), QByteArray()});
    // The text file's own name is reserved from the start, so an attachment with that name gets a
    // numbered one instead of overwriting the text.
    QSet<QString> taken{QLatin1String(textFileName)};
    for (const PlAttributedString::Run& run : text.runs()) {
        if (!run.attributes.attachment)
            continue;
        const PlTextAttachment& attachment = *run.attributes.attachment;
        const std::optional<QString> safe = safeAttachmentName(attachment.fileName);
        if (!safe) {
            setError(
                error,
                QStringLiteral("The attachment name \"%1\" cannot be a file name").arg(attachment.fileName));
            return std::nullopt;
        }
        const std::optional<QString> unique =
            uniqueName(*safe, [&](const QString& candidate) { return taken.contains(candidate); });
        if (!unique) {
            setError(error, QStringLiteral("Too many attachments are named \"%1\"").arg(*safe));
            return std::nullopt;
        }
        // Recording the name makes later attachments avoid it: three called "a.png" are stored as
        // "a.png", "a_1.png" and "a_2.png", even if their contents are equal.
        taken.insert(*unique);
        package.files.append({*unique, attachment.contents});
        if (*unique != attachment.fileName) {
            // A new attachment object is made because the copied text may share the old one with
            // the caller's text. The RTF takes its references from these names, so they must match
            // the stored files.
            auto renamed = std::make_shared<PlTextAttachment>(PlTextAttachment{*unique, attachment.contents});
            named.modifyAttributes(run.start, 1, [&](PlCharAttributes& a) { a.attachment = renamed; });
        }
    }
    package.files[0].second = PlRtfWriter::write(named, PlRtfWriter::Attachments::ByFileName);
    return package;
}

std::optional<PlAttributedString> textFromPackage(const Package& package, QString* error)
{
    const std::optional<QByteArray> rtf = package.file(QLatin1String(textFileName));
    if (!rtf) {
        setError(error, QStringLiteral("The rich text holds no \"%1\"").arg(QLatin1String(textFileName)));
        return std::nullopt;
    }
    return readWithReferences([&](const PlRtfReader::AttachmentResolver& resolve,
                                  QString* readError) { return PlRtfReader::read(*rtf, resolve, readError); },
                              [&](const QString& name) { return package.file(name); }, error);
}

bool write(const PlAttributedString& text, const QString& path, QString* error, PlSyncBatch* batch)
{
    // The package is built before the disk is touched, so a bad attachment name fails without
    // leaving anything behind.
    const std::optional<Package> package = packageFromText(text, error);
    if (!package)
        return false;
    const QFileInfo target(path);
    const QString parent = target.absolutePath();
    if (!QFileInfo(parent).isDir()) {
        setError(error, QStringLiteral("The folder %1 does not exist").arg(parent));
        return false;
    }
    // Written beside the old folder (same file system), then swapped in.
    const std::optional<QString> staging = PlFileUtil::makeStagingFolder(path, error);
    if (!staging)
        return false;
    const QString& staged = *staging;
    for (const auto& entry : package->files) {
        const std::optional<QString> file = PlFileUtil::childPath(staged, entry.first);
        QString writeError;
        const bool written =
            file && (batch ? batch->writeStagedFile(*file, entry.second, &writeError)
                           : PlFileUtil::writeFileAtomically(*file, entry.second, &writeError));
        if (!written) {
            // The half-filled staging folder is removed, and the folder at the target path has not
            // been touched yet.
            QDir(staged).removeRecursively();
            setError(error,
                     QStringLiteral("Could not write %1 into %2: %3").arg(entry.first, path, writeError));
            return false;
        }
    }
    // With a batch, true means that the files were staged and the swap was handed over; the
    // staging folder must stay in place for it.
    if (batch) {
        batch->replaceFolder(staged, path);
        return true;
    }
    if (!PlFileUtil::replaceFolder(staged, path, error)) {
        QDir(staged).removeRecursively();
        return false;
    }
    return true;
}

std::optional<PlAttributedString> read(const QString& path, QString* error)
{
    if (!QFileInfo(path).isDir()) {
        setError(error, QStringLiteral("%1 is not a rich-text folder").arg(path));
        return std::nullopt;
    }
    // Every file is looked up as one name inside the folder, and must still be inside it once
    // symbolic links are followed.
    const auto fileNamed = [&](const QString& name) -> std::optional<QString> {
        const std::optional<QString> file = PlFileUtil::childPath(path, name);
        if (!file || !QFileInfo(*file).isFile() || !PlFileUtil::pathIsInside(*file, path))
            return std::nullopt;
        return file;
    };
    // A name that fails the folder checks and a file that cannot be read both come back as
    // nothing, which readWithReferences reports as a missing attachment.
    const auto find = [&](const QString& name) -> std::optional<QByteArray> {
        const std::optional<QString> file = fileNamed(name);
        return file ? PlFileUtil::readRegularFile(*file) : std::nullopt;
    };
    const std::optional<QString> rtf = fileNamed(QLatin1String(textFileName));
    if (!rtf) {
        setError(error, QStringLiteral("%1 holds no readable \"%2\"").arg(path, QLatin1String(textFileName)));
        return std::nullopt;
    }
    // The text is read as it is parsed: a long session's bytes are never all held beside it.
    const auto readText = [&](const PlRtfReader::AttachmentResolver& resolve, QString* readError) {
        return PlRtfReader::read(PlFileUtil::regularFilePieces(*rtf), resolve, readError,
                                 QFileInfo(*rtf).size());
    };
    return readWithReferences(readText, find, error);
}

// Returns the first version that reads completely, in the order the file helper lists them. The
// caller's "from" is set only on success, and reasons for skipped versions are not reported.
std::optional<PlAttributedString> readLeftoverVersion(const QString& path, QString* from)
{
    for (const QString& version : PlFileUtil::leftoverFolderVersions(path)) {
        // A staging folder cut short lacks "TXT.rtf" or a file it refers to, and reads as nothing.
        if (std::optional<PlAttributedString> text = read(version)) {
            if (from)
                *from = version;
            return text;
        }
    }
    return std::nullopt;
}

} // namespace PlRtfd
