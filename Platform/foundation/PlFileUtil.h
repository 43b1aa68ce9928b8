#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

// File chores that every layer shares: reading only regular files, atomic writes, sorted
// listings, and the check that a name from outside is a single path component.
namespace PlFileUtil {

// The bytes of the regular file at `path` (a link to one is followed). Anything else at the path
// (a named pipe, a device, a socket, a folder) is not read at all: it is refused unopened, or,
// should the name change to one in between, opened without waiting for a writer and refused after
// one look at what was opened; nothing comes back, with `error` saying why. Every reader of the journals
// folder reads through this, so a pipe or a link to a device planted there can neither stall the program nor
// fill its memory. An empty file gives an empty, non-null array. With a `limit`, at most that many bytes are
// read from the start.
std::optional<QByteArray> readRegularFile(const QString& path, QString* error = nullptr,
                                          qsizetype limit = -1);

// The bytes of the regular file at `path`, as readRegularFile() reads them, when it holds at most
// `maximumSize` bytes; a larger file is refused before a byte of it is read (and one that grows
// past the size while it is read is refused too), with `error` saying so. For the property lists
// and small records the program reads: a huge damaged file is never held in memory.
std::optional<QByteArray> readRegularFileWithin(const QString& path, qint64 maximumSize,
                                                QString* error = nullptr);

// The regular file at `path` read a piece at a time, for readers that parse the bytes as they come
// and would otherwise hold a large file whole beside what they make of it. Each call gives the
// next piece of at most `pieceSize` bytes, then an empty array at the end, or nothing with `error`
// set; what readRegularFile() refuses is refused at the first call, with its message.
std::function<std::optional<QByteArray>(QString* error)> regularFilePieces(const QString& path,
                                                                           qsizetype pieceSize = 256 * 1024);

// Writes the whole file or nothing: the previous file stays whole when anything fails. The data
// goes to a new file beside `path` (in the folder of the path as given, never where a link at
// `path` points), is synced to disk and then renamed over `path`. A symbolic link at `path` is
// thereby replaced by the file; its target is never touched. A file that is replaced keeps its
// permission bits; a new file gets the usual ones (0666 narrowed by the umask). Folders above
// `path` may be links (a journals folder kept elsewhere): the file goes into their target.
// Everything inside the journals folder is written this way.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Writes all of `data` to the descriptor, going on after interruptions; false (errno set) on an
// error.
bool writeAllToDescriptor(int fd, const QByteArray& data);

// A new, empty temporary file beside `path` (in the folder of the path as given), opened for
// writing: the hidden name ".<name>.<random>.saving" that writeFileAtomically() writes to and
// removeWriteLeftovers() removes. Its descriptor (the caller closes it), or -1 with `error` set;
// `temporary` receives its path.
int openTemporaryBeside(const QString& path, QByteArray* temporary, QString* error = nullptr);

// Writes atomically as above, but through a symbolic link at `path`: the link stays and its
// target is replaced. Only for the user's own settings file, which people keep as a link into a
// folder of their own; never for anything inside the journals folder.
bool writeFileAtomicallyFollowingLink(const QString& path, const QByteArray& data, QString* error = nullptr);

// Copies the regular file `from` to `to` (which must not exist yet), atomically; anything but a
// regular file at `from` is refused as readRegularFile() refuses it.
bool copyRegularFile(const QString& from, const QString& to, QString* error = nullptr);

// Folders that are saved whole (an RTFD text, a template) are built in a staging folder beside
// the old one and swapped in by replaceFolder(). `path` then always holds one whole version,
// except where the file system cannot exchange two folders in one step: there the old folder is
// moved aside first, and a process killed before the new one is in has neither at `path`, only
// the two siblings, which leftoverFolderVersions() finds.

// A new, empty, hidden folder beside `path` to build its replacement in (".<name>.saving-<id>").
std::optional<QString> makeStagingFolder(const QString& path, QString* error = nullptr);

// Replaces (or creates) the folder at `path` with `staged`, which lies beside it. An existing
// item at `path` is exchanged with `staged` in one rename (renameat2 RENAME_EXCHANGE) and then
// removed under the staged name. Only where the file system has no exchange (EINVAL, ENOSYS)
// is it renamed aside (".<name>.old-<id>") and the new folder renamed in. On failure the old
// folder is back in place and `staged` is left for the caller to remove. With `oldVersion`, the
// old folder is not removed but left where that names (empty when nothing was at `path`), for a
// caller that removes it only once the new one is on disk.
bool replaceFolder(const QString& staged, const QString& path, QString* error = nullptr,
                   QString* oldVersion = nullptr);

// The versions of the folder `path` that a save cut short can leave beside it (staging folders
// and folders moved aside, also the unhidden "<name>.old-<id>" of earlier versions), newest
// first; a staged one comes before one moved aside at the same time. Only folders count.
QStringList leftoverFolderVersions(const QString& path);

// Removes what cut-short writes of the items `names` in `folder` left beside them: the
// temporary files of writeFileAtomically() and the folders of replaceFolder(). Only for names
// that have just been written whole: a leftover may be the only copy of an item that is missing.
// Returns how many were removed.
int removeWriteLeftovers(const QString& folder, const QStringList& names);

// The steps of replaceFolder(), for tests that stop a process between them.
enum class FolderReplaceStep
{
    Staged,     // the new folder is complete; nothing at `path` has changed yet
    MovedAside, // no exchange: the old folder is aside, nothing is at `path`
    Replaced,   // the new folder is at `path`; the old one is not removed yet
};
// Called at each step (nothing is called when empty); `exchange` false makes replaceFolder()
// take the road of a file system without exchange. Tests only.
void setFolderReplaceHookForTesting(std::function<void(FolderReplaceStep)> hook, bool exchange = true);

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

// Whether anything stands at the path: a file, a folder, or a link (even one that leads nowhere).
bool itemExists(const QString& path);
// Removes a file, a link (itself, never what it leads to) or a folder with everything in it.
bool removeItem(const QString& path);

// What moveFolder() did.
struct MoveResult
{
    // The folder stands whole at its new path (what is left at the old one is `leftover`).
    bool moved = false;
    // After a move between file systems: the part of the source that could not be removed (the
    // source set aside, or the source itself when it could not be set aside); empty otherwise.
    QString leftover;
    // Why the move failed, or why the leftover stayed: the system's reason, after the name of
    // the item concerned when it is one inside the folder.
    QString error;
};

struct MoveOptions
{
    // Called while a move between file systems copies: first with 0 items done, then every 100
    // items, then with all of them. A rename within one file system reports nothing.
    std::function<void(qint64 done, qint64 total)> progress;
    // Called once the folder stands whole at its new path, before the source is taken away: the
    // moment for the caller to record the new place. When it answers false (the new place could
    // not be recorded) the move is undone: the folder goes back, or the copy is removed, and the
    // move fails.
    std::function<bool()> placed;
    // The hidden names the move uses: beside `to` for its copy while it is made, beside `from` for
    // the source set aside before it is removed. Chosen by the move when empty; a caller that
    // records a move in progress chooses them first (hiddenSiblingPath), so that its record names
    // everything a process ended part-way can leave.
    QString stagingPath;
    QString asidePath;
};

// A free-looking hidden name beside `path` for the purpose named: ".<name>.<purpose>-<random>".
QString hiddenSiblingPath(const QString& path, const QString& purpose);

// Renames `from` to `to` in one step, never replacing what is at `to`. False, with the system's
// reason in `error`, when it cannot (another file system among others).
bool renameWithoutReplacing(const QString& from, const QString& to, QString* error = nullptr);

// Moves the folder `from` to `to`, which must not exist: never replaces anything. Within one file
// system this is one rename. Between two, the folder is copied into a hidden staging folder beside
// `to` (links stay links; permission bits, modification times and the extended attributes the
// target keeps go along), the copy is compared with the source (names, link targets, sizes,
// bytes) and flushed to disk, renamed to `to`, and only then is the source set aside and removed.
// A failure before the copy is in place leaves the source as it was and no staging folder; a
// source that cannot be removed afterwards is reported as the leftover of a successful move.
MoveResult moveFolder(const QString& from, const QString& to, const MoveOptions& options = {});

// For tests: every rename within one file system answers as if the paths lay on two, so that
// the copying road can be taken on one disk.
void setMovesAlwaysCopyForTesting(bool copy);

// The steps of moveFolder(), for tests that stop a process between them.
enum class FolderMoveStep
{
    Copied,      // between file systems: the copy is whole in its hidden folder, `to` is free
    InPlace,     // the folder stands at `to`; `placed` has not been called
    Placed,      // `placed` answered true; the source is still at `from` (between file systems)
    SourceAside, // between file systems: the source is set aside, not yet removed
};
// Called at each step (nothing is called when empty). Tests only.
void setFolderMoveHookForTesting(std::function<void(FolderMoveStep)> hook);

} // namespace PlFileUtil
