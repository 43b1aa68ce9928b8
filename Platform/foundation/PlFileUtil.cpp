/*
 * Reads, writes, replaces and removes files and folders so that a crash or a full disk leaves the
 * old content or the new one, not a mixture. Reading goes through one opening routine that accepts
 * regular files only and passes on an open descriptor. Writing puts the new content under a
 * temporary name in the same folder and then renames it into place, since a rename works only
 * within one file system. Folders are staged by the caller, then swapped in. The temporary names
 * follow fixed patterns, by which later calls recognise and remove what an interrupted save left
 * behind.
 */
#include "PlFileUtil.h"
#include "PlFileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace PlFileUtil {

namespace {

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A name for the temporary file beside `name`: hidden, so that a file left by a crash shows
// nowhere, and short enough for any file system.
QByteArray temporaryName(const QByteArray& name)
{
    // A 64-bit number takes at most 13 digits in base 36, so the whole name stays within 1 + 200 +
    // 1 + 13 + 7 = 222 bytes, below the usual limit of 255. The cut counts bytes of the encoded
    // name, not characters.
    const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    return '.' + name.left(200) + '.' + random + ".saving";
}

// Opens the regular file at `path` for reading; anything else is refused after one look. The
// descriptor (the caller closes it) and the file's size, or -1 with `error` set.
int openRegularFile(const QString& path, QString* error, qint64* size)
{
    const QByteArray native = QFile::encodeName(path);
    // What the name shows is refused unopened: even a moment's open of a named pipe lets a writer
    // in, and opening a device may act on it.
    struct stat named = {};
    // stat() follows links, so a link to a regular file is accepted. When stat() itself fails,
    // nothing is decided here and the open below reports the reason.
    if (::stat(native.constData(), &named) == 0 && !S_ISREG(named.st_mode)) {
        setError(error, QStringLiteral("Could not read %1: not a regular file").arg(path));
        return -1;
    }
    // The name may be given to something else in between: the descriptor is looked at too. Without
    // O_NONBLOCK, opening a named pipe waits for a writer; with it, the open returns at once and
    // the descriptor is refused below.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setError(error, QStringLiteral("Could not open %1: %2").arg(path, systemError(errno)));
        return -1;
    }
    // Closes the descriptor on the refusals below; only release() at the end passes it to the
    // caller.
    PlFileDescriptor file(fd);
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        setError(error, QStringLiteral("Could not read %1: %2").arg(path, systemError(errno)));
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        setError(error, QStringLiteral("Could not read %1: not a regular file").arg(path));
        return -1;
    }
    // Sizes are kept below the largest int: a file of 2147483646 bytes is still accepted, one of
    // 2147483647 is not. The readers repeat this test on the bytes they actually get, because the
    // file may grow after this look.
    if (info.st_size >= std::numeric_limits<int>::max()) {
        setError(error, QStringLiteral("Could not read %1: the file is too large").arg(path));
        return -1;
    }
    // O_NONBLOCK changes nothing for a regular file (its reads never wait), so it may stay set.
    *size = info.st_size;
    return file.release();
}

} // namespace

namespace {

// Reads the opened file `fd` of `size` bytes (a hint: it may change while it is read), at most
// `limit` bytes when that is not negative.
std::optional<QByteArray> readOpened(int fd, const QString& path, qint64 size, qsizetype limit,
                                     QString* error)
{
    QByteArray data;
    const bool limited = limit >= 0;
    data.reserve((limited ? std::min<qsizetype>(limit, size) : qsizetype(size)) + 1);
    char buffer[65536];
    // Ends at the limit or at the end of the file, whichever comes first. With a limit of 100000,
    // the first read asks for 65536 bytes and, if that is filled, the second for the remaining
    // 34464. A short read just leads to another round, and a limit of 0 reads nothing.
    while (!limited || data.size() < limit) {
        const size_t wanted =
            limited ? std::min<size_t>(sizeof buffer, size_t(limit - data.size())) : sizeof buffer;
        const ssize_t n = ::read(fd, buffer, wanted);
        if (n == 0)
            break;
        if (n < 0) {
            // A signal interrupted the read before any data came; nothing is lost by asking again.
            if (errno == EINTR)
                continue;
            setError(error, QStringLiteral("Could not read %1: %2").arg(path, systemError(errno)));
            return std::nullopt;
        }
        if (data.size() + n >= std::numeric_limits<int>::max()) {
            setError(error, QStringLiteral("Could not read %1: the file is too large").arg(path));
            return std::nullopt;
        }
        data.append(buffer, n);
    }
    // An empty file gives an empty array that is not null; failure is told by the missing optional
    // alone.
    if (data.isNull())
        data = QByteArray("");
    return data;
}

} // namespace

// A negative `limit` means the whole file. A limit shortens what is read, not what is accepted: a
// file too large for openRegularFile() is refused even when only its first bytes are wanted.
std::optional<QByteArray> readRegularFile(const QString& path, QString* error, qsizetype limit)
{
    qint64 size = 0;
    PlFileDescriptor file(openRegularFile(path, error, &size));
    if (!file.valid())
        return std::nullopt;
    return readOpened(file.get(), path, size, limit, error);
}

// Unlike a limit in readRegularFile(), which cuts the data short, exceeding `maximumSize` is a
// failure here. The size is tested before reading, so that an oversized file costs no memory, and
// once more on the data read.
std::optional<QByteArray> readRegularFileWithin(const QString& path, qint64 maximumSize, QString* error)
{
    qint64 size = 0;
    PlFileDescriptor file(openRegularFile(path, error, &size));
    if (!file.valid())
        return std::nullopt;
    const QString tooLarge =
        QStringLiteral(
            "Could not read %1: the file is larger than %2 bytes, more than a file of its kind holds")
            .arg(path)
            .arg(maximumSize);
    if (size > maximumSize) {
        setError(error, tooLarge);
        return std::nullopt;
    }
    // One byte more than allowed shows a file that grew while it was read.
    std::optional<QByteArray> data = readOpened(file.get(), path, size, qsizetype(maximumSize) + 1, error);
    if (data && data->size() > maximumSize) {
        setError(error, tooLarge);
        return std::nullopt;
    }
    return data;
}

// Gives a function that returns the next piece at each call, an empty piece at the end of the
// file, and nothing on failure. The file is opened at the first call, not here, so a missing file
// is reported only then. A piece may be shorter than `pieceSize` before the end is reached; only
// an empty one means the end.
std::function<std::optional<QByteArray>(QString* error)> regularFilePieces(const QString& path,
                                                                           qsizetype pieceSize)
{
    struct Reader
    {
        QString path;
        qsizetype pieceSize = 0;
        std::optional<PlFileDescriptor> file;
        qint64 total = 0;
        bool failed = false;
    };
    // std::function needs a callable that can be copied, and a PlFileDescriptor cannot be, so the
    // state is shared. Copies of the returned function therefore advance through the same file
    // together, and the descriptor closes when the last copy is gone.
    auto reader = std::make_shared<Reader>();
    reader->path = path;
    // A read of zero bytes returns 0, which would look like the end of the file; hence at least
    // one byte.
    reader->pieceSize = std::max<qsizetype>(pieceSize, 1);
    return [reader](QString* error) -> std::optional<QByteArray> {
        Reader& r = *reader;
        // A failure is final: later calls return nothing without touching the file, and leave
        // `error` as it is, since the first failure has set it.
        if (r.failed)
            return std::nullopt;
        if (!r.file) {
            qint64 size = 0;
            r.file.emplace(openRegularFile(r.path, error, &size));
            if (!r.file->valid()) {
                r.failed = true;
                return std::nullopt;
            }
        }
        QByteArray piece(r.pieceSize, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(r.file->get(), piece.data(), size_t(piece.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                setError(error, QStringLiteral("Could not read %1: %2").arg(r.path, systemError(errno)));
                r.failed = true;
                return std::nullopt;
            }
            r.total += n;
            // The limit holds for the sum of the pieces, so reading piecewise accepts no larger
            // file than reading at once.
            if (r.total >= std::numeric_limits<int>::max()) {
                setError(error, QStringLiteral("Could not read %1: the file is too large").arg(r.path));
                r.failed = true;
                return std::nullopt;
            }
            piece.truncate(n);
            return n == 0 ? QByteArray("") : piece;
        }
    };
}

// write() may take fewer bytes than offered, so the loop moves on by what was taken, offering at
// most 1 MiB at a time. On false, errno still holds the reason and part of the data may have been
// written; the descriptor stays open and belongs to the caller.
bool writeAllToDescriptor(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Returns a descriptor that the caller must close, with the file's path in `temporary`, which the
// caller must rename or unlink. On failure it returns -1, and `temporary` may hold a name that was
// tried but not created.
int openTemporaryBeside(const QString& path, QByteArray* temporary, QString* error)
{
    const QFileInfo target(path);
    const QByteArray name = QFile::encodeName(target.fileName());
    if (name.isEmpty()) {
        setError(error, QStringLiteral("Could not write %1: the path names no file").arg(path));
        return -1;
    }
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        *temporary = folder + '/' + temporaryName(name);
        // O_EXCL makes the open fail if the name is taken, so a file already there is never
        // written into. Only that case is worth another random name; other errors, such as a
        // folder without write permission, would repeat and end the loop. The mode 0666 is
        // narrowed by the process's umask.
        fd = ::open(temporary->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        setError(error, QStringLiteral("Could not write %1: %2").arg(path, systemError(errno)));
    return fd;
}

// The steps must keep this order: write, set permissions, fsync, close, rename. Until the rename
// the old file is untouched, and a failure in an earlier step removes the temporary file. Renaming
// before the data has reached the disk could leave an empty or partial file at the name after a
// power loss.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    const QFileInfo target(path);
    const QByteArray destination =
        QFile::encodeName(target.absolutePath()) + '/' + QFile::encodeName(target.fileName());

    // What is at the name now: a regular file hands on its permission bits; a link is replaced.
    struct stat existing = {};
    // lstat() looks at the link itself, so a link at the name does not count as a regular file and
    // its target's permissions are not taken over.
    const bool replacesFile = ::lstat(destination.constData(), &existing) == 0 && S_ISREG(existing.st_mode);

    QByteArray temporary;
    const int fd = openTemporaryBeside(path, &temporary, error);
    if (fd < 0)
        return false;
    PlFileDescriptor file(fd);
    // `code` is taken by value before unlink() runs, because unlink() may change errno and the
    // message would then name the wrong cause.
    const auto fail = [&](int code) {
        ::unlink(temporary.constData());
        setError(error, QStringLiteral("Could not write %1: %2").arg(path, systemError(code)));
        return false;
    };
    if (!writeAllToDescriptor(fd, data))
        return fail(errno);
    // The temporary file was created with default permissions. Without this, saving a file of mode
    // 0600 could make it readable to others.
    if (replacesFile && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    // Closed explicitly, not by the destructor, so that a write error reported only at close still
    // stops the rename.
    if (!file.close())
        return fail(errno);
    // rename() replaces whatever stands at the name, a link included, and never follows it.
    if (::rename(temporary.constData(), destination.constData()) != 0)
        return fail(errno);
    return true;
}

// For a path that is a link, writes the file it points to and keeps the link, where
// writeFileAtomically() would replace the link by a file. QSaveFile also works through a temporary
// file, so the old content stays until commit().
bool writeFileAtomicallyFollowingLink(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // QSaveFile buffers the data and commits even when writing the buffer out fails (a full
    // disk), which would put a cut-short file in place of the old one: the flush is checked here.
    if (file.write(data) != data.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Refuses to overwrite; lstat() makes even a link with a missing target count as something there.
// Only the content is copied, through memory and within the size limit of readRegularFile(); the
// copy gets default permissions, not those of `from`.
bool copyRegularFile(const QString& from, const QString& to, QString* error)
{
    struct stat existing = {};
    if (::lstat(QFile::encodeName(to).constData(), &existing) == 0) {
        setError(error, QStringLiteral("Could not copy to %1: something is there already").arg(to));
        return false;
    }
    const std::optional<QByteArray> data = readRegularFile(from, error);
    return data && writeFileAtomically(to, *data, error);
}

namespace {

// Lets a test act at given steps of replaceFolder(), for example to stop there as a crash would.
// With `exchange` false the two-rename path is taken even where the file system could exchange.
struct FolderReplaceHook
{
    std::function<void(FolderReplaceStep)> hook;
    bool exchange = true;
};

FolderReplaceHook& folderReplaceHook()
{
    static FolderReplaceHook hook;
    return hook;
}

void reachedStep(FolderReplaceStep step)
{
    if (folderReplaceHook().hook)
        folderReplaceHook().hook(step);
}

// These marks are used both to make names and to recognise them. Changing one means that leftovers
// already on disk under the old mark are no longer found.
const QLatin1String kStagedMark(".saving-");
const QLatin1String kAsideMark(".old-");
const QLatin1String kSavingSuffix(".saving");

QString uniqueSuffix()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Matches what uniqueSuffix() makes: 32 characters without braces or dashes, letters in lower
// case. This strictness keeps a user's own folder such as "Notes.old-copy" from being taken for a
// leftover and removed.
bool isUniqueSuffix(QStringView text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); });
}

// ".<name>.saving-<id>" or ".<name>.old-<id>" (and "<name>.old-<id>", the unhidden form of
// earlier versions): a version of the folder `name` left by replaceFolder().
enum class FolderLeftover
{
    None,
    Staged,
    Aside
};

// For the name "Notes", ".Notes.saving-<id>" is Staged, and both ".Notes.old-<id>" and
// "Notes.old-<id>" are Aside. An unhidden "Notes.saving-<id>" is None, as staging names begin with
// a dot.
FolderLeftover folderLeftoverKind(const QString& entry, const QString& name)
{
    for (const bool hidden : {true, false}) {
        const QString prefix = hidden ? QString(QLatin1Char('.') + name) : name;
        if (!entry.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(entry).mid(prefix.size());
        if (hidden && rest.startsWith(kStagedMark) && isUniqueSuffix(rest.mid(kStagedMark.size())))
            return FolderLeftover::Staged;
        if (rest.startsWith(kAsideMark) && isUniqueSuffix(rest.mid(kAsideMark.size())))
            return FolderLeftover::Aside;
    }
    return FolderLeftover::None;
}

// ".<name>.<random>.saving": a temporary file of writeFileAtomically() for `name`.
bool isTemporaryFileOf(const QString& entry, const QString& name)
{
    const QByteArray bytes = QFile::encodeName(entry);
    // The prefix is cut at 200 bytes just as temporaryName() does; the two must change together,
    // or the leftovers of long names are no longer recognised.
    const QByteArray prefix = '.' + QFile::encodeName(name).left(200) + '.';
    if (!bytes.startsWith(prefix) || !bytes.endsWith(QByteArray(kSavingSuffix.data())))
        return false;
    const QByteArray random = bytes.mid(prefix.size(), bytes.size() - prefix.size() - kSavingSuffix.size());
    return !random.isEmpty() && std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

// Creates an empty hidden folder beside `path` for the caller to fill and then give to
// replaceFolder(). The parent folder must exist, since mkdir() makes one level only. It lies
// beside the target so that the later rename stays on one file system.
std::optional<QString> makeStagingFolder(const QString& path, QString* error)
{
    const QFileInfo target(path);
    const QString staged = QDir(target.absolutePath())
                               .filePath(QLatin1Char('.') + target.fileName() + kStagedMark + uniqueSuffix());
    if (!QDir().mkdir(staged)) {
        setError(error, QStringLiteral("Could not create a folder beside %1").arg(path));
        return std::nullopt;
    }
    return staged;
}

// Puts the folder `staged` at `path`. On failure `staged` keeps its name and remains the caller's
// to remove or retry. If a version was replaced and `oldVersion` is given, it receives that
// version's path and the caller must dispose of it; without it the old version is deleted here. It
// stays empty when nothing was at `path`.
bool replaceFolder(const QString& staged, const QString& path, QString* error, QString* oldVersion)
{
    if (oldVersion)
        oldVersion->clear();
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(path);
    reachedStep(FolderReplaceStep::Staged);
    struct stat existing = {};
    // Nothing to preserve: a plain rename is enough, and no old version is reported.
    if (::lstat(to.constData(), &existing) != 0) {
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        setError(error, QStringLiteral("Could not move %1 into place: %2").arg(path, systemError(errno)));
        return false;
    }

    // One step: `path` holds the old version or the new one, never nothing.
    if (folderReplaceHook().exchange &&
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        reachedStep(FolderReplaceStep::Replaced);
        // The old version now has the staged name; should it survive a crash, the next save of
        // the folder removes it.
        if (oldVersion)
            *oldVersion = staged;
        else
            removeItem(staged);
        return true;
    }
    // EINVAL and ENOSYS are what the system answers when the file system or kernel does not know
    // the exchange; only these lead on to the two renames. Another error, such as missing
    // permission, would meet them as well and is reported at once.
    if (folderReplaceHook().exchange && errno != EINVAL && errno != ENOSYS) {
        setError(error, QStringLiteral("Could not move %1 into place: %2").arg(path, systemError(errno)));
        return false;
    }

    // No exchange on this file system: two renames, with nothing at `path` between them.
    const QFileInfo target(path);
    const QString aside = QDir(target.absolutePath())
                              .filePath(QLatin1Char('.') + target.fileName() + kAsideMark + uniqueSuffix());
    const QByteArray asideName = QFile::encodeName(aside);
    if (::rename(to.constData(), asideName.constData()) != 0) {
        setError(error, QStringLiteral("Could not move %1 aside: %2").arg(path, systemError(errno)));
        return false;
    }
    // A crash from here until the next rename leaves nothing at `path`, but both versions still
    // exist under names that leftoverFolderVersions() recognises.
    reachedStep(FolderReplaceStep::MovedAside);
    if (::rename(from.constData(), to.constData()) != 0) {
        // Saved first, because the rename that puts the old version back may overwrite errno.
        const int code = errno;
        ::rename(asideName.constData(), to.constData());
        setError(error, QStringLiteral("Could not move %1 into place: %2").arg(path, systemError(code)));
        return false;
    }
    reachedStep(FolderReplaceStep::Replaced);
    if (oldVersion)
        *oldVersion = aside;
    else
        removeItem(aside);
    return true;
}

// Lists the folders that an interrupted replaceFolder() left for `path`, newest first, and changes
// nothing. The kind does not tell old from new: after an exchange, the old version carries the
// staged name.
QStringList leftoverFolderVersions(const QString& path)
{
    struct Version
    {
        QString path;
        qint64 modified = 0; // nanoseconds
        bool staged = false;
    };
    const QString folder = folderOf(path);
    const QString name = lastPathComponent(path);
    QList<Version> versions;
    for (const QString& entry : sortedEntryNames(folder)) {
        const FolderLeftover kind = folderLeftoverKind(entry, name);
        if (kind == FolderLeftover::None)
            continue;
        const QString candidate = QDir(folder).filePath(entry);
        struct stat info = {};
        // lstat() keeps out links and plain files that happen to bear such a name.
        if (::lstat(QFile::encodeName(candidate).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        versions.append({candidate, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                         kind == FolderLeftover::Staged});
    }
    // Later modification comes first; at the same nanosecond a staged folder goes before one moved
    // aside. Remaining ties keep the name order of sortedEntryNames().
    std::stable_sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.staged && !b.staged;
    });
    QStringList paths;
    for (const Version& version : std::as_const(versions))
        paths.append(version.path);
    return paths;
}

// Removes the leftovers belonging to `names` directly in `folder` and counts those actually
// removed. It cannot tell a leftover from a save still under way, so none may be running for these
// names, and a version still wanted from leftoverFolderVersions() must be rescued first.
int removeWriteLeftovers(const QString& folder, const QStringList& names)
{
    int removed = 0;
    for (const QString& entry : sortedEntryNames(folder, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        // A cheap first test: the leftover names either begin with a dot or contain ".old-", so
        // ordinary entries skip the comparison with the whole list of names.
        if (!entry.startsWith(QLatin1Char('.')) && !entry.contains(kAsideMark))
            continue;
        const bool leftover = std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
            return folderLeftoverKind(entry, name) != FolderLeftover::None || isTemporaryFileOf(entry, name);
        });
        if (leftover && removeItem(QDir(folder).filePath(entry)))
            ++removed;
    }
    return removed;
}

void setFolderReplaceHookForTesting(std::function<void(FolderReplaceStep)> hook, bool exchange)
{
    folderReplaceHook() = {std::move(hook), exchange};
}

// std::sort compares the names by character code, so the order does not depend on the locale: "B"
// comes before "a". "." and ".." are left out whatever the filters say.
QStringList sortedEntryNames(const QString& folder, QDir::Filters filters)
{
    QStringList names = QDir(folder).entryList(filters | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end());
    return names;
}

// True for a name that stays directly within its folder. A null character is refused because
// system calls would end the name there; names such as "..a" are allowed.
bool isSafePathComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Trailing slashes are ignored, where QFileInfo::fileName() would give an empty name. For
// "/a/b//", `end` goes from 6 to 4, the last slash before it is at 2, and one character from 3
// gives "b". A path of slashes only gives "/", an empty path an empty string.
QString lastPathComponent(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.at(0) == u'/')
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

std::optional<QString> childPath(const QString& folder, const QString& name)
{
    if (!isSafePathComponent(name))
        return std::nullopt;
    return QDir(folder).filePath(name);
}

// An item that does not exist has no canonical path; its absolute path, with "." and ".." resolved
// as text only, is used then.
static QString canonicalOrClean(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? absolute : canonical);
}

// A folder counts as inside itself. The slash added to the prefix keeps "/a/bc" from counting as
// inside "/a/b"; the root already ends in one.
bool pathIsInside(const QString& path, const QString& folder)
{
    const QString p = canonicalOrClean(path);
    const QString f = canonicalOrClean(folder);
    if (p == f)
        return true;
    const QString prefix = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    return p.startsWith(prefix);
}

// exists() follows links and is false for one whose target is missing, so links are asked about
// separately.
bool itemExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The link test comes first: isDir() is true for a link to a folder, and the target's content must
// not be deleted with the link. A missing item gives false.
bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

} // namespace PlFileUtil
