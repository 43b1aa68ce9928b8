// Moving a folder without ever replacing anything, within one file system or between two.
#include "PlFileDescriptor.h"
#include "PlFileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace PlFileUtil {

namespace {

// While true, moveFolder() skips the plain rename and acts as if it had answered EXDEV. It is read
// without a lock, so set it before a move starts.
bool g_movesAlwaysCopy = false;

std::function<void(FolderMoveStep)>& moveHook()
{
    // Built on first use, so it does not depend on the order in which globals of other source
    // files are constructed.
    static std::function<void(FolderMoveStep)> hook;
    return hook;
}

void reached(FolderMoveStep step)
{
    // Calling an empty std::function throws, hence the test: without a hook each step passes
    // silently.
    if (moveHook())
        moveHook()(step);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString pathText(const QByteArray& path)
{
    return QFile::decodeName(path);
}

int openFolder(int parent, const char* name)
{
    // O_NOFOLLOW with O_DIRECTORY makes this fail for a link, even one that leads to a folder, so
    // a walk stays inside the tree it started in.
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A rename that never replaces: 0 or the error number. Where the file system cannot promise
// that, the target is checked first.
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Kept at once, since later calls may overwrite errno. Only the three codes that can mean
    // "this flag is not supported" go on to the fallback; EXDEV and EEXIST go straight back to the
    // caller.
    const int code = errno;
    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
        return code;
    // A plain rename() silently replaces an empty folder or a file, so anything at the target has
    // to stop it here. lstat() also counts a link that leads nowhere as something there.
    struct stat existing = {};
    if (::lstat(to.constData(), &existing) == 0)
        return EEXIST;
    return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// The entries of an open folder (name and kind, DT_UNKNOWN where the file system does not say),
// sorted by name; nothing (and `error` set) when it cannot be read.
struct Entry
{
    QByteArray name;
    unsigned char type = DT_UNKNOWN;
};

std::optional<QList<Entry>> entriesIn(int folder, int* error)
{
    // fdopendir() takes over the descriptor it is given and closedir() closes it. Working on a
    // duplicate keeps the caller's `folder` open. The duplicate shares its read position with the
    // original, so the listing is rewound before reading; otherwise a second listing of the same
    // descriptor would start where the first ended.
    const int copy = ::dup(folder);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        *error = errno;
        // When fdopendir() fails the duplicate still belongs to this function.
        if (copy >= 0)
            ::close(copy);
        return std::nullopt;
    }
    ::rewinddir(dir);
    QList<Entry> entries;
    // readdir() returns null both at the end and on an error; only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            entries.append(Entry{name, entry->d_type});
        errno = 0;
    }
    // Saved before closedir(), which may change errno. A listing broken off by an error is thrown
    // away whole, so no caller takes a partial list for the full one.
    const int code = errno;
    ::closedir(dir);
    if (code != 0) {
        *error = code;
        return std::nullopt;
    }
    // Sorting by bytes gives copies a fixed order and lets copyContents() compare two listings
    // with a plain ==.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::optional<QList<QByteArray>> namesIn(int folder, int* error)
{
    const std::optional<QList<Entry>> entries = entriesIn(folder, error);
    if (!entries)
        return std::nullopt;
    QList<QByteArray> names;
    names.reserve(entries->size());
    for (const Entry& entry : *entries)
        names.append(entry.name);
    return names;
}

bool isFolder(int parent, const Entry& entry)
{
    // The kind from the listing saves a stat call per entry. A link is reported as DT_LNK and
    // therefore is no folder, whatever it leads to.
    if (entry.type != DT_UNKNOWN)
        return entry.type == DT_DIR;
    // Asked only where the file system gave no kind. An entry that cannot be examined counts as
    // not a folder.
    struct stat info = {};
    return ::fstatat(parent, entry.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

// Declared ahead because it and removeContents() call each other, one level of the tree per round.
bool removeFolderAt(int parent, const QByteArray& name);

// Removes everything in an open folder, each item by its name in its folder (as rm -r does), links
// as links.
bool removeContents(int folder)
{
    int error = 0;
    const std::optional<QList<Entry>> entries = entriesIn(folder, &error);
    if (!entries)
        return false;
    // One failure does not end the loop: as much as possible is removed, and the result is true
    // only when every item went. The call stands before `&& removed` so that it still runs after
    // an earlier failure.
    bool removed = true;
    for (const Entry& entry : *entries) {
        if (isFolder(folder, entry))
            removed = removeFolderAt(folder, entry.name) && removed;
        else
            removed = (::unlinkat(folder, entry.name.constData(), 0) == 0 || errno == ENOENT) && removed;
    }
    return removed;
}

// Folders without write permission for the owner get it first.
bool removeFolderAt(int parent, const QByteArray& name)
{
    struct stat info = {};
    // A folder that is already gone counts as removed.
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Without read, write and search permission the owner could not list or empty the folder. The
    // other bits stay: 0555 becomes 0755.
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(parent, name.constData(), (info.st_mode & 07777) | S_IRWXU, 0);
    bool removed = false;
    {
        PlFileDescriptor child(
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        removed = child.valid() && removeContents(child.get());
    }
    // The folder itself can go only when it is empty, so its contents are removed first; after a
    // failure inside, this normally fails too.
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 && removed;
}

// Removes a folder and everything in it (or the one item at the path).
bool removeTree(const QByteArray& path)
{
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT;
    // A link or file at the path is unlinked itself; a link's target is not touched.
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.constData()) == 0;
    // Split into parent and name because removeFolderAt() works relative to an open parent. The
    // parent may be reached through links, so it is opened without O_NOFOLLOW.
    const QFileInfo item(QFile::decodeName(path));
    PlFileDescriptor parent(
        ::open(QFile::encodeName(item.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parent.valid() && removeFolderAt(parent.get(), QFile::encodeName(item.fileName()));
}

// The copy of one folder tree into another: the walk, its count and the first failure.
class TreeCopy
{
public:
    // Only a reference to the options is kept, so they must outlive this object.
    explicit TreeCopy(const MoveOptions& options) : m_options(options) {}

    QString failure() const { return m_failure; }
    qint64 total() const { return m_total; }

    // The first walk, made before anything is written, so that progress has a total and an
    // unreadable subfolder shows up early. Each entry counts once, folders and links included, but
    // not the top folder: two files beside a subfolder holding three files make 6.
    bool count(int folder)
    {
        int error = 0;
        const std::optional<QList<Entry>> entries = entriesIn(folder, &error);
        if (!entries)
            return fail(QStringLiteral("a folder"), error);
        m_total += entries->size();
        for (const Entry& entry : *entries) {
            if (!isFolder(folder, entry))
                continue;
            PlFileDescriptor child(openFolder(folder, entry.name.constData()));
            if (!child.valid())
                return fail(pathText(entry.name), errno);
            if (!count(child.get()))
                return false;
        }
        return true;
    }

    // Copies what is in `source` into the empty folder `target`; `where` names the folder in
    // messages.
    bool copyContents(int source, int target, const QByteArray& where)
    {
        int error = 0;
        const std::optional<QList<QByteArray>> names = namesIn(source, &error);
        if (!names)
            return fail(pathText(where), error);
        for (const QByteArray& name : *names) {
            // Relative to the top folder and used only for messages; the file calls work with
            // `name` in the open folders.
            const QByteArray path = where.isEmpty() ? name : where + '/' + name;
            struct stat info = {};
            // Links are examined themselves, so they reach copyLink() and are not copied as what
            // they lead to.
            if (::fstatat(source, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(pathText(path), errno);
            bool copied = false;
            if (S_ISDIR(info.st_mode))
                copied = copyFolder(source, target, name, path, info);
            else if (S_ISREG(info.st_mode))
                copied = copyFile(source, target, name, path, info);
            else if (S_ISLNK(info.st_mode))
                copied = copyLink(source, target, name, path, info);
            else
                copied = fail(pathText(path), 0, QStringLiteral("it is not a file, folder or link"));
            if (!copied)
                return false;
            // A subfolder is counted after its contents, which keeps the number done in line with
            // what count() added up.
            step();
        }
        // The copy holds the same names, no more, no fewer.
        const std::optional<QList<QByteArray>> copiedNames = namesIn(target, &error);
        if (!copiedNames)
            return fail(pathText(where), error);
        // Both lists are sorted, so this catches a missing or extra name and also a target file
        // system that stores a name in another form.
        if (*copiedNames != *names)
            return fail(pathText(where), 0, QStringLiteral("the copy does not hold the same items"));
        return true;
    }

    // Gives a copied folder or file the permission bits, attributes and times of its original.
    bool finishItem(int sourceFd, int targetFd, const QByteArray& path, const struct stat& info)
    {
        if (::fchmod(targetFd, info.st_mode & 07777) != 0)
            return fail(pathText(path), errno);
        if (!copyAttributes(sourceFd, targetFd, path))
            return false;
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(targetFd, times) != 0)
            return fail(pathText(path), errno);
        return true;
    }

    bool fail(const QString& path, int code, const QString& reason = {})
    {
        // The first failure is kept. Returning false lets callers report and leave in one
        // statement. A `reason` replaces the system's text where no error number fits, and `code`
        // is then ignored.
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("%1: %2").arg(path, reason.isEmpty() ? systemError(code) : reason);
        return false;
    }

private:
    void step()
    {
        ++m_done;
        // With 250 items this reports 100 and 200; copyAcross() itself reports 0 before the copy
        // and 250 once it is in place.
        if (m_options.progress && m_done % 100 == 0)
            m_options.progress(m_done, m_total);
    }

    bool copyFolder(int source, int target, const QByteArray& name, const QByteArray& path,
                    const struct stat& info)
    {
        // 0700 lets this process fill the folder whatever the original's mode is; finishItem()
        // sets the real bits afterwards.
        if (::mkdirat(target, name.constData(), 0700) != 0)
            return fail(pathText(path), errno);
        PlFileDescriptor from(openFolder(source, name.constData()));
        PlFileDescriptor to(openFolder(target, name.constData()));
        if (!from.valid() || !to.valid())
            return fail(pathText(path), errno);
        // The folder's own times and mode go on last: filling it changes its time, and a folder
        // without write permission could not be filled.
        return copyContents(from.get(), to.get(), path) && finishItem(from.get(), to.get(), path, info);
    }

    bool copyFile(int source, int target, const QByteArray& name, const QByteArray& path,
                  const struct stat& info)
    {
        // The name may have changed since it was examined. O_NONBLOCK keeps the open from waiting
        // if it is a pipe by now, and O_NOFOLLOW refuses a link.
        PlFileDescriptor from(
            ::openat(source, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!from.valid())
            return fail(pathText(path), errno);
        // Checks that the opened item is a regular file with the inode number seen in the listing.
        // From here on mode and times come from `opened`, which describes the file actually being
        // read.
        struct stat opened = {};
        if (::fstat(from.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != info.st_ino)
            return fail(pathText(path), 0, QStringLiteral("it changed while it was copied"));
        // O_EXCL refuses to write into anything already there. Reading is allowed as well because
        // sameBytes() reads the copy back, and 0600 keeps it private until finishItem().
        PlFileDescriptor to(
            ::openat(target, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!to.valid())
            return fail(pathText(path), errno);
        // The order matters: the bytes are compared before the copy is given its final mode and
        // times, and the first step that fails ends the chain.
        if (!copyBytes(from.get(), to.get(), path) || !sameBytes(from.get(), to.get(), path) ||
            !finishItem(from.get(), to.get(), path, opened))
            return false;
        // Some file systems, NFS among them, report a failed write only at close, so its result
        // counts.
        return to.close() || fail(pathText(path), errno);
    }

    bool copyBytes(int from, int to, const QByteArray& path)
    {
        for (;;) {
            // Copies up to 1 GiB per call inside the kernel. With no offset given it moves the
            // source's own read position, so both the next round and the fallback below go on
            // exactly where the last call stopped.
            const ssize_t sent = ::sendfile(to, from, nullptr, 1 << 30);
            if (sent > 0)
                continue;
            if (sent == 0)
                return true;
            if (errno == EINTR)
                continue;
            // Only these two codes mean that sendfile() does not serve this pair; others, such as
            // a full disk, are real failures.
            if (errno != EINVAL && errno != ENOSYS)
                return fail(pathText(path), errno);
            break; // no sendfile between these two: plain reads and writes
        }
        static thread_local char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n == 0)
                return true;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail(pathText(path), errno);
            }
            // write() may take less than asked: of 65536 bytes it might accept 40000, and the next
            // round then sends the remaining 25536.
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(to, buffer + written, size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return fail(pathText(path), errno);
                written += w;
            }
        }
    }

    bool copyLink(int source, int target, const QByteArray& name, const QByteArray& path,
                  const struct stat& info)
    {
        // The link's text is copied as it stands. A relative link is not rewritten, so it is
        // resolved from its new place after the move.
        const std::optional<QByteArray> destination = linkTarget(source, name);
        if (!destination)
            return fail(pathText(path), errno);
        if (::symlinkat(destination->constData(), target, name.constData()) != 0)
            return fail(pathText(path), errno);
        // Read back as a check; a link that cannot be read gives nothing, which also differs from
        // `destination`.
        if (linkTarget(target, name) != destination)
            return fail(pathText(path), 0, QStringLiteral("the copied link points elsewhere"));
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        // Sets the times of the link itself. A file system that does not support this is accepted,
        // as the link is whole without them.
        if (::utimensat(target, name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0 && errno != EOPNOTSUPP)
            return fail(pathText(path), errno);
        return true;
    }

    static std::optional<QByteArray> linkTarget(int folder, const QByteArray& name)
    {
        QByteArray buffer(256, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::readlinkat(folder, name.constData(), buffer.data(), size_t(buffer.size()));
            if (n < 0)
                return std::nullopt;
            // readlinkat() cuts a long target short without an error, so a completely filled
            // buffer may hold only part of it. A 300-byte target fills the first 256 bytes, the
            // buffer grows to 512, and the second read returns all 300.
            if (n < buffer.size())
                return buffer.left(n);
            buffer.resize(buffer.size() * 2);
        }
    }

    // Extended attributes go along where the target keeps them; a file system without them, or
    // a name space this process may not write, drops them.
    bool copyAttributes(int from, int to, const QByteArray& path)
    {
        // Asks for the size only. Both an error and an empty list mean there is nothing to carry
        // over, which is no failure.
        ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size <= 0)
            return true;
        QByteArray names(size, Qt::Uninitialized);
        size = ::flistxattr(from, names.data(), size_t(names.size()));
        if (size <= 0)
            return true;
        names.truncate(size);
        // The list is a run of names each ended by a NUL, so the split leaves an empty last piece,
        // which is skipped.
        for (const QByteArray& name : names.split('\0')) {
            if (name.isEmpty())
                continue;
            const ssize_t length = ::fgetxattr(from, name.constData(), nullptr, 0);
            // An attribute that has vanished or cannot be read is left out; so is one that
            // outgrows its buffer before the second call.
            if (length < 0)
                continue;
            QByteArray value(length, Qt::Uninitialized);
            const ssize_t read = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
            if (read < 0)
                continue;
            if (::fsetxattr(to, name.constData(), value.constData(), size_t(read), 0) == 0)
                continue;
            if (errno == ENOTSUP || errno == EOPNOTSUPP || errno == EPERM || errno == EACCES)
                continue;
            // Anything else, such as no space left on the target, fails the copy.
            return fail(pathText(path), errno);
        }
        return true;
    }

    // Reads both files again from their start: the copy must hold the source's bytes, no more.
    bool sameBytes(int source, int target, const QByteArray& path)
    {
        static thread_local char left[1 << 16];
        static thread_local char right[1 << 16];
        for (off_t offset = 0;;) {
            // readFully() returns less than a full buffer only at the end of a file, so the two
            // counts differ only when the lengths do. A 70000-byte file is compared in rounds of
            // 65536 and 4464 bytes, then 0 ends the loop. Comparing the counts first also keeps
            // memcmp() within what was read.
            const ssize_t n = readFully(source, left, sizeof left, offset);
            const ssize_t m = readFully(target, right, sizeof right, offset);
            if (n < 0 || m < 0)
                return fail(pathText(path), errno);
            if (n != m || std::memcmp(left, right, size_t(n)) != 0)
                return fail(pathText(path), 0, QStringLiteral("the copy differs from the original"));
            if (n == 0)
                return true;
            offset += n;
        }
    }

    static ssize_t readFully(int fd, char* buffer, size_t size, off_t offset)
    {
        size_t got = 0;
        while (got < size) {
            // pread() takes its own offset, so it does not matter that copying left both
            // descriptors at the end of their files.
            const ssize_t n = ::pread(fd, buffer + got, size - got, offset + off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got += size_t(n);
        }
        return ssize_t(got);
    }

    const MoveOptions& m_options;
    QString m_failure;
    // Set by count() before copying starts; step() passes it on with each report.
    qint64 m_total = 0;
    qint64 m_done = 0;
};

QByteArray hiddenSibling(const QByteArray& path, const char* purpose)
{
    const QFileInfo info(QFile::decodeName(path));
    const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    // For "/a/Notes" and "moving" this gives "/a/.Notes.moving-<random>". The name is cut to 150
    // bytes because the dots, purpose and up to 13 random characters must also fit into the usual
    // limit of 255 bytes per name.
    return QFile::encodeName(info.path()) + "/." + QFile::encodeName(info.fileName()).left(150) + '.' +
           purpose + '-' + random;
}

void syncFolder(const QByteArray& path)
{
    // Flushes the folder's own entries, so that a rename in it lasts. It is done as far as
    // possible: a failure is not reported.
    PlFileDescriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
}

MoveResult failed(const QString& reason)
{
    MoveResult result;
    result.error = reason;
    return result;
}

// The road between two file systems: copy beside the target, check, put in place, then take the
// source away.
const QString kNotRecorded = QStringLiteral("the new place could not be recorded");

MoveResult copyAcross(const QString& fromPath, const QString& toPath, const MoveOptions& options)
{
    // Cleaning drops a trailing slash. With one, QFileInfo would see an empty file name, and
    // hiddenSibling() would place its item inside the folder instead of beside it.
    const QByteArray from = QFile::encodeName(QDir::cleanPath(QFileInfo(fromPath).absoluteFilePath()));
    const QByteArray to = QFile::encodeName(QDir::cleanPath(QFileInfo(toPath).absoluteFilePath()));
    // Otherwise the copy would be made inside the very tree being read.
    if (pathIsInside(toPath, fromPath))
        return failed(QStringLiteral("the target lies inside the folder"));

    // Held open through the whole copy. A link at `from` is refused here and not followed.
    PlFileDescriptor source(::open(from.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid())
        return failed(systemError(errno));
    struct stat rootInfo = {};
    if (::fstat(source.get(), &rootInfo) != 0)
        return failed(systemError(errno));

    TreeCopy copy(options);
    if (!copy.count(source.get()))
        return failed(copy.failure());
    if (options.progress)
        options.progress(0, copy.total());

    const QByteArray staging =
        options.stagingPath.isEmpty() ? hiddenSibling(to, "moving") : QFile::encodeName(options.stagingPath);
    // mkdir() fails when the name is taken, so an older staging folder is neither reused nor
    // removed: `abandon` comes into play only once this folder is our own.
    if (::mkdir(staging.constData(), 0700) != 0)
        return failed(systemError(errno));
    // Used up to the rename into place: it removes the staging folder and leaves the source
    // untouched.
    const auto abandon = [&](const QString& reason) {
        removeTree(staging);
        return failed(reason);
    };
    {
        PlFileDescriptor target(::open(staging.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target.valid())
            return abandon(systemError(errno));
        if (!copy.copyContents(source.get(), target.get(), {}))
            return abandon(copy.failure());
        // Nothing of the source goes before its copy is on the disk.
        if (::syncfs(target.get()) != 0)
            return abandon(systemError(errno));
        // The top folder is not an entry of copyContents(), so it gets its mode, attributes and
        // times here, after it has been filled.
        if (!copy.finishItem(source.get(), target.get(), {}, rootInfo))
            return abandon(copy.failure());
    }
    reached(FolderMoveStep::Copied);
    // If something has appeared at `to` during the copy, this answers EEXIST and the staging
    // folder goes; the newcomer stays.
    if (const int code = renameWithoutReplacing(staging, to); code != 0)
        return abandon(systemError(code));
    syncFolder(QFile::encodeName(QFileInfo(toPath).absolutePath()));
    reached(FolderMoveStep::InPlace);
    if (options.progress)
        options.progress(copy.total(), copy.total());
    // The copy is ours: when the new place cannot be recorded it goes, and the source stays.
    if (options.placed && !options.placed()) {
        removeTree(to);
        return failed(kNotRecorded);
    }

    reached(FolderMoveStep::Placed);

    MoveResult result;
    result.moved = true;
    // Setting the source aside takes it from its old path in one step, so a removal cut short does
    // not leave a half-empty folder at `from`.
    const QByteArray aside =
        options.asidePath.isEmpty() ? hiddenSibling(from, "moved") : QFile::encodeName(options.asidePath);
    // From here on the move counts as done, because the copy is in place and `placed`, if given,
    // has accepted it. Problems with the source only fill `leftover` and `error`; callers should
    // look at both even when `moved` is true.
    if (const int code = renameWithoutReplacing(from, aside); code != 0) {
        result.leftover = fromPath;
        result.error = systemError(code);
        return result;
    }
    reached(FolderMoveStep::SourceAside);
    if (!removeTree(aside)) {
        // What is left may already be incomplete, since removeTree() goes on after a failure; the
        // whole version is the one at the new path.
        result.leftover = pathText(aside);
        result.error = systemError(errno);
    }
    return result;
}

} // namespace

MoveResult moveFolder(const QString& from, const QString& to, const MoveOptions& options)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Checked before the rename because, between file systems, that can answer EXDEV without
    // looking at the target. The clash would then show only after everything had been copied.
    struct stat existing = {};
    if (::lstat(target.constData(), &existing) == 0)
        return failed(systemError(EEXIST));
    // EXDEV can also come from two mounts of the same file system, and copying serves there too.
    const int code = g_movesAlwaysCopy ? EXDEV : renameWithoutReplacing(source, target);
    if (code == EXDEV)
        return copyAcross(from, to, options);
    if (code != 0)
        return failed(systemError(code));
    reached(FolderMoveStep::InPlace);
    if (options.placed && !options.placed()) {
        // The way back does not replace anything either. If something now stands at `from`, the
        // folder stays at `to` although `moved` is false, and the error text is what tells the
        // caller where it is.
        if (const int back = renameWithoutReplacing(target, source); back != 0)
            return failed(
                QStringLiteral("%1; the folder stays at %2: %3").arg(kNotRecorded, to, systemError(back)));
        return failed(kNotRecorded);
    }
    reached(FolderMoveStep::Placed);
    MoveResult result;
    result.moved = true;
    return result;
}

QString hiddenSiblingPath(const QString& path, const QString& purpose)
{
    // The purpose passes through Latin-1, so it should be plain ASCII.
    return QFile::decodeName(hiddenSibling(QFile::encodeName(path), purpose.toLatin1().constData()));
}

bool renameWithoutReplacing(const QString& from, const QString& to, QString* error)
{
    // The QByteArray arguments pick the internal overload, which returns an error number. `error`
    // is left unchanged on success.
    const int code = renameWithoutReplacing(QFile::encodeName(from), QFile::encodeName(to));
    if (code != 0 && error)
        *error = systemError(code);
    return code == 0;
}

void setMovesAlwaysCopyForTesting(bool copy)
{
    g_movesAlwaysCopy = copy;
}

void setFolderMoveHookForTesting(std::function<void(FolderMoveStep)> hook)
{
    // An empty function switches the hook off again.
    moveHook() = std::move(hook);
}

} // namespace PlFileUtil
