#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <optional>

// File chores that every layer shares: atomic writes, sorted listings, and the check that a
// name from outside is a single path component.
namespace PlFileUtil {

// Writes the whole file or nothing: the previous file stays whole when anything fails.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Replaces (or creates) the folder at `path` with the one at `staged`, atomically as far as the
// file system allows: the old folder is moved aside, the new one renamed in, the old one removed.
// On failure the old folder is back in place and `staged` is left for the caller to remove.
bool replaceFolder(const QString& staged, const QString& path, QString* error = nullptr);

// The names in a folder, sorted (Linux returns them in no order). Never "." or "..".
QStringList sortedEntryNames(const QString& folder,
                             QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System);

// A name from outside (typed title, received file name) that may become exactly one path
// component: not empty, not "." or "..", no "/" and no NUL.
bool isSafePathComponent(const QString& name);

// The name after the last "/", trailing slashes ignored; "/" stays "/". No "." or ".." is
// resolved: clean the path first where that matters.
QString lastPathComponent(const QString& path);

// `folder`/`name` when `name` is a safe single component, otherwise nothing.
std::optional<QString> childPath(const QString& folder, const QString& name);

// True when `path` is `folder` itself or lies inside it (both made absolute and cleaned;
// symbolic links are resolved where the paths exist).
bool pathIsInside(const QString& path, const QString& folder);

} // namespace PlFileUtil
