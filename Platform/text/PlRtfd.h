#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class PlSyncBatch;

// RTFD: a folder holding "TXT.rtf" and one file per attachment, which the RTF refers to by file
// name. The same contents travel in one blob as flat RTFD (PlFlatRtfd).
//
// Attachment names come from outside. Only the last path component of a name is used, "", "."
// and ".." are refused, and a name that is already taken (by "TXT.rtf" or an earlier attachment)
// becomes "name_1.ext", "name_2.ext"... (at most 100 tries), so no attachment overwrites another.
//
// The RTF inside is written by PlRtfWriter with attachments referred to by their fileName (the
// package gives each attachment its final, unique name first), and read by PlRtfReader, which
// gives every reference as an attachment carrying the referenced name and no bytes; the package
// then fills in the bytes of the file that name resolves to.
namespace PlRtfd {

inline constexpr auto textFileName = "TXT.rtf";

// The files of an RTFD in memory: "TXT.rtf" first, then the attachments in text order.
struct Package
{
    QList<QPair<QString, QByteArray>> files;
    QByteArray textFile() const;
    std::optional<QByteArray> file(const QString& name) const;
};

// The package of `text`: attachments get their unique file names; RTF written with references
// to them. Nothing (and `error`) when a name cannot be made safe or unique.
std::optional<Package> packageFromText(const PlAttributedString& text, QString* error = nullptr);
// The text of a package: reads "TXT.rtf" and fills every attachment from the file it names.
// A reference that is unsafe or names no file of the package is an error.
std::optional<PlAttributedString> textFromPackage(const Package& package, QString* error = nullptr);

// Writes `text` as the folder `path`. An existing folder there is replaced only once the new one
// is complete (written beside it, then swapped in by PlFileUtil::replaceFolder), so a failed or
// cut-short save leaves the old one whole. With a `batch`, the new folder is swapped in when the
// batch is committed (PlSyncBatch), and the old one removed after that.
bool write(const PlAttributedString& text, const QString& path, QString* error = nullptr,
           PlSyncBatch* batch = nullptr);
// Reads the folder `path`. References never reach outside the folder (symbolic links included).
std::optional<PlAttributedString> read(const QString& path, QString* error = nullptr);
// For a folder that is missing because a save of it was cut short: the newest version left
// beside it (PlFileUtil::leftoverFolderVersions) that reads whole; `from` names it.
std::optional<PlAttributedString> readLeftoverVersion(const QString& path, QString* from = nullptr);

// The last path component of an outside name, or nothing when that is "", "." or "..".
std::optional<QString> safeAttachmentName(const QString& name);
// `name` itself, or the first of "name_1.ext" ... "name_100.ext" for which `isTaken` is false.
std::optional<QString> uniqueName(const QString& name, const std::function<bool(const QString&)>& isTaken);

} // namespace PlRtfd
