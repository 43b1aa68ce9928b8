#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The applications that can open a file, from the freedesktop MIME database and the desktop
// entries (".desktop" files) with their associations (docs/view-image-colour.md).
namespace TWKWorkspaceExtensions {

// A key file ("[Group]" headers, "Key=Value" lines: desktop entries, association lists) read as
// group -> key -> value. Values come as written, escapes included; the first of repeated keys
// counts. Empty when the file cannot be read.
using KeyFile = QHash<QString, QHash<QString, QString>>;
KeyFile readKeyFile(const QString& path);

// The paths of the desktop entries of every application that opens the file's MIME type or one
// of its parent types: defaults first, then added associations, then the applications that list
// the type themselves, without removed associations or hidden entries, each once. An empty list
// for a folder that is not a package; nothing for an empty path or a path where nothing exists.
std::optional<QStringList> registeredApplicationsForFile(const QString& path);

} // namespace TWKWorkspaceExtensions
