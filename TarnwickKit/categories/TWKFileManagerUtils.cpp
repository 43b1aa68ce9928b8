/*
 * Answers questions about paths and makes small changes on disk: standard folders, folder
 * creation, flag bits, free names, modification times and disk use. Public functions take a
 * QString, turn it into bytes through nativePath just before a POSIX call, and report failure as
 * false, 0, an empty string or nullopt. A flag change reads the stored word, writes it back and
 * then moves the parent's date through FSBumpDate and bumpDateAtTime. Folder creation tests the
 * path, lists what is missing, creates that list and tests again. Nothing is remembered between
 * calls, so an answer holds only for the moment of the call.
 */
#include "TWKFileManagerUtils.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The longest path a folder lookup hands out, in bytes of UTF-8 (a 1024-byte buffer with its NUL).
constexpr int kMaxFolderPathBytes = 1023;
constexpr qint64 kNanosecondsPerSecond = 1000000000;

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// True when a directory entry has this name, whatever it is: a dangling link occupies a name too.
bool itemExists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(nativePath(path).constData(), &st) == 0;
}

// Follows links, unlike itemExists: a link to a folder is a folder here, while a dangling link is
// an item but not a folder.
bool isFolder(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The size test keeps a lone "/", so "/a//" becomes "/a" and "//" becomes "/".
QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A path cut into its folder (with the trailing "/", empty for a bare name), the name without
// its extension, and the extension. A leading dot does not start an extension (".journal") and
// a trailing dot ends none ("notes.").
struct PathParts
{
    QString folder;
    QString name;
    QString base;
    QString extension;

    // Must be asked with the same flag as stem, as the caller's addition goes between the two. For
    // "/d/a.txt", false gives "/d/a" and ".txt", while true gives "/d/a.txt" and an empty suffix.
    QString suffix(bool appendAfterExtension) const
    {
        return appendAfterExtension || extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    }
    QString stem(bool appendAfterExtension) const { return folder + (appendAfterExtension ? name : base); }
};

PathParts splitPath(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    PathParts parts;
    // A bare name gives -1 here, so left(0) yields the empty folder and mid(0) the whole name.
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    parts.folder = trimmed.left(slash + 1);
    parts.name = trimmed.mid(slash + 1);
    const qsizetype dot = parts.name.lastIndexOf(QLatin1Char('.'));
    // The last dot decides: in "a.tar.gz" it is at 5 of 8 characters, giving the base "a.tar" and
    // the extension "gz".
    if (dot > 0 && dot < parts.name.size() - 1) {
        parts.base = parts.name.left(dot);
        parts.extension = parts.name.mid(dot + 1);
    } else {
        parts.base = parts.name;
    }
    return parts;
}

QString parentFolder(const QString& path)
{
    // The slashes go first because QFileInfo takes "/a/b/" for a nameless entry inside "/a/b" and
    // would return the folder itself. A bare name gets the current working directory as its
    // parent.
    return QFileInfo(withoutTrailingSlashes(path)).absolutePath();
}

QString limitedFolderPath(const QString& path)
{
    // A path that is too long is dropped, not cut, since a shortened one would name another place.
    // Bytes count, not characters: 600 two-byte letters make 1200 bytes and are refused.
    if (path.isEmpty() || path.toUtf8().size() > kMaxFolderPathBytes)
        return QString();
    return path;
}

QString writableLocation(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

// The first machine-wide entry of an XDG search list (the entries after the user's own).
QString firstSharedLocation(QStandardPaths::StandardLocation location)
{
    // value() gives an empty string when the list has no second entry, which callers see as "no
    // such folder".
    return QStandardPaths::standardLocations(location).value(1);
}

QString userFolder(quint32 folderType)
{
    switch (folderType) {
    case TWKFolderType::ApplicationSupport:
    case TWKFolderType::Library:
        return writableLocation(QStandardPaths::GenericDataLocation);
    case TWKFolderType::Preferences:
        return writableLocation(QStandardPaths::GenericConfigLocation);
    case TWKFolderType::Trash: {
        const QString data = writableLocation(QStandardPaths::GenericDataLocation);
        // Without the test an empty data folder would turn into "/Trash" at the root of the file
        // system.
        return data.isEmpty() ? QString() : data + QStringLiteral("/Trash");
    }
    case TWKFolderType::Desktop:
        return writableLocation(QStandardPaths::DesktopLocation);
    case TWKFolderType::Documents:
        return writableLocation(QStandardPaths::DocumentsLocation);
    case TWKFolderType::Applications:
        return writableLocation(QStandardPaths::ApplicationsLocation);
    default:
        return QString();
    }
}

// Trash, Desktop and Documents have no case here, so they resolve only in the user domain.
QString localFolder(quint32 folderType)
{
    switch (folderType) {
    case TWKFolderType::ApplicationSupport:
    case TWKFolderType::Library:
        return firstSharedLocation(QStandardPaths::GenericDataLocation);
    case TWKFolderType::Preferences:
        return firstSharedLocation(QStandardPaths::GenericConfigLocation);
    case TWKFolderType::Applications:
        return firstSharedLocation(QStandardPaths::ApplicationsLocation);
    default:
        return QString();
    }
}

// Keeps "no flags set" (0) apart from "could not be read" (nullopt), because changeFinderFlags may
// write after the first but not after the second.
std::optional<quint16> readFinderFlags(const QByteArray& path)
{
    unsigned char word[2];
    // Follows links, so the flags are those of the target. A value longer than the buffer fails
    // with ERANGE and a shorter one returns its own length; both end as 0 below.
    const ssize_t length = ::getxattr(path.constData(), TWKFinderFlagsAttributeName, word, sizeof word);
    if (length == 2)
        return quint16((word[0] << 8) | word[1]);
    // No attribute, or one of the wrong length (damaged): no flags set.
    if (length >= 0 || errno == ENODATA || errno == ERANGE)
        return quint16(0);
    return std::nullopt;
}

// `change` receives the current word and returns the whole new one, so bits it does not touch
// survive the rewrite.
template <typename Change> bool changeFinderFlags(const QString& path, Change change)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = nativePath(path);
    const std::optional<quint16> flags = readFinderFlags(native);
    if (!flags)
        return false;
    const quint16 updated = change(*flags);
    // High byte first, as readFinderFlags expects, whatever the processor's byte order: 0x6000 is
    // stored as the bytes 60 00.
    const unsigned char word[2] = {static_cast<unsigned char>(updated >> 8),
                                   static_cast<unsigned char>(updated & 0xFF)};
    // The last argument 0 creates the attribute when it is absent and replaces it otherwise.
    if (::setxattr(native.constData(), TWKFinderFlagsAttributeName, word, sizeof word, 0) != 0)
        return false;
    // File managers notice a changed folder by its date.
    FSBumpDate(parentFolder(path));
    // The outcome of the bump is ignored: the flags are already written, so a parent whose date
    // cannot be set does not turn the change into a failure.
    return true;
}

bool writeModificationTime(const QByteArray& path, const timespec& moment)
{
    // The access time comes first in this array and UTIME_OMIT leaves it alone. Links are
    // followed, matching the stat in bumpDateAtTime, so both concern the same item.
    const timespec times[2] = {{0, UTIME_OMIT}, moment};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The folders of `path` that do not exist yet, outermost first; nothing when something other
// than a folder stands in the way or the path cannot be examined.
std::optional<QStringList> missingFolders(const QString& path)
{
    QStringList missing;
    QString current = withoutTrailingSlashes(path);
    // Climbs until a folder exists. For "/a/b/c" with only "/a" present it notes "/a/b/c", puts
    // "/a/b" in front of it and stops at "/a".
    while (!current.isEmpty()) {
        const QByteArray native = nativePath(current);
        struct stat st;
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return std::nullopt;
            break;
        }
        // ENOTDIR means that something higher up is not a folder; the climb goes on until stat
        // reaches that item and rejects it. Other errors, such as a refused permission, leave it
        // open what exists.
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        if (::lstat(native.constData(), &st) == 0) // a dangling link
            return std::nullopt;
        missing.prepend(current);
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        // A relative path has run out of parts; its first part will be made in the current working
        // directory.
        if (slash < 0)
            break;
        // For "/a" the slash is at 0 and left(0) would be empty, so the root is named outright.
        current = slash == 0 ? QStringLiteral("/") : current.left(slash);
    }
    return missing;
}

// Relies on the outermost-first order of missingFolders, since mkdir makes one level at a time. On
// failure the folders made by this call are removed again.
bool createFolders(const QStringList& folders, std::optional<mode_t> permissions)
{
    QStringList created;
    auto undo = [&created] {
        // Innermost first, because rmdir takes only empty folders. One that has been filled in the
        // meantime therefore stays.
        for (auto it = created.crbegin(); it != created.crend(); ++it)
            ::rmdir(nativePath(*it).constData());
        return false;
    };
    for (const QString& folder : folders) {
        const QByteArray native = nativePath(folder);
        // Without asked-for permissions the umask decides: 0777 under a umask of 022 becomes 0755.
        if (::mkdir(native.constData(), permissions.value_or(0777)) != 0) {
            // Such a folder is accepted but not recorded, so undo never removes it and its
            // permissions are not touched.
            if (errno == EEXIST && isFolder(folder)) // made by someone else meanwhile
                continue;
            return undo();
        }
        // Recorded before the chmod, so that a failing chmod removes this folder as well.
        created.append(folder);
        // mkdir is narrowed by the umask; the asked-for bits are set exactly.
        if (permissions && ::chmod(native.constData(), *permissions) != 0)
            return undo();
    }
    return true;
}

} // namespace

QString TWKPathForFolderInDomain(qint16 domain, quint32 folderType)
{
    switch (domain) {
    case TWKFolderDomain::User:
        return limitedFolderPath(userFolder(folderType));
    case TWKFolderDomain::Local:
        return limitedFolderPath(localFolder(folderType));
    default:
        // The operating system's own folders are not places the application may rely on.
        return QString();
    }
}

QString TWKPathForFolderInLocalDomain(quint32 folderType)
{
    return TWKPathForFolderInDomain(TWKFolderDomain::Local, folderType);
}

QString TWKPathForFolderInUserDomain(quint32 folderType)
{
    return TWKPathForFolderInDomain(TWKFolderDomain::User, folderType);
}

bool FSBumpDate(const QString& path)
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return TWKFileManagerUtils::bumpDateAtTime(path,
                                               qint64(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec);
}

quint64 TWKFSFileSizeAtPath(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(nativePath(path).constData(), &st) != 0)
        return 0;
    // st_blocks counts units of 512 bytes on Linux whatever the file system's own block size: a
    // one-byte file occupying 8 of them counts as 4096.
    return quint64(st.st_blocks) * 512;
}

namespace TWKFileManagerUtils {

QString pathForApplicationsFolder()
{
    return TWKPathForFolderInLocalDomain(TWKFolderType::Applications);
}

QString pathForUtilitiesFolder()
{
    return TWKPathForFolderInLocalDomain(TWKFolderType::Utilities);
}

QString pathForDeveloperFolder()
{
    // TWKPathForFolderInDomain has no case for the System domain, so this gives an empty string.
    return TWKPathForFolderInDomain(TWKFolderDomain::System, TWKFolderType::Developer);
}

QString pathForDeveloperApplicationsFolder()
{
    return TWKPathForFolderInDomain(TWKFolderDomain::System, TWKFolderType::DeveloperApplications);
}

QString pathForLocalLibraryFolder()
{
    return TWKPathForFolderInLocalDomain(TWKFolderType::Library);
}

QString pathForSystemFolder()
{
    return TWKPathForFolderInLocalDomain(TWKFolderType::System);
}

std::optional<QString> pathForAppSupportFolder(const QString& name)
{
    const QString support = TWKPathForFolderInUserDomain(TWKFolderType::ApplicationSupport);
    if (support.isEmpty())
        return std::nullopt;
    // An empty name stands for the support folder itself, which is then created if needed just
    // like a named one below it.
    const QString path = name.isEmpty() ? support : support + QLatin1Char('/') + name;
    if (!directoryExistsAtPath(path, true))
        return std::nullopt;
    return path;
}

QString pathForUserTrashFolder()
{
    return TWKPathForFolderInUserDomain(TWKFolderType::Trash);
}

QString pathForUserLibraryFolder()
{
    return TWKPathForFolderInUserDomain(TWKFolderType::Library);
}

QString pathForUserPreferencesFolder()
{
    return TWKPathForFolderInUserDomain(TWKFolderType::Preferences);
}

QString pathForUserFolderType(quint32 folderType)
{
    return TWKPathForFolderInUserDomain(folderType);
}

bool fileAtPathIsVisible(const QString& path)
{
    if (splitPath(path).name.startsWith(QLatin1Char('.')))
        return false;
    const std::optional<quint16> flags = path.isEmpty() ? std::nullopt : readFinderFlags(nativePath(path));
    // Flags that cannot be read count as visible, so a missing item or an empty path gives true
    // unless its name begins with a dot.
    return !(flags && (*flags & TWKFinderFlag::Invisible));
}

bool toggleVisibilityOfFileAtPath(const QString& path)
{
    // XOR flips this one bit: 0x6000 becomes 0x2000 and the next call restores it. The result
    // tells whether the write worked, not the new state, and a name with a leading dot stays
    // invisible either way.
    return changeFinderFlags(path, [](quint16 flags) { return quint16(flags ^ TWKFinderFlag::Invisible); });
}

bool makeFileInvisibleAtPath(const QString& path)
{
    return changeFinderFlags(path, [](quint16 flags) { return quint16(flags | TWKFinderFlag::Invisible); });
}

bool makeFolderIntoPackageAtPath(const QString& path)
{
    // Keeps the package flag off plain files; a link to a folder passes.
    if (!directoryExistsAtPath(path))
        return false;
    return changeFinderFlags(path, [](quint16 flags) { return quint16(flags | TWKFinderFlag::HasBundle); });
}

bool makePackageIntoFolderAtPath(const QString& path)
{
    if (!directoryExistsAtPath(path))
        return false;
    return changeFinderFlags(path, [](quint16 flags) { return quint16(flags & ~TWKFinderFlag::HasBundle); });
}

std::optional<QString> indexAdjustmentForExistingFileAtPath(const QString& path, int maxIndex,
                                                            bool appendAfterExtension)
{
    if (!itemExists(path))
        return path;
    const PathParts parts = splitPath(path);
    const QString stem = parts.stem(appendAfterExtension) + QLatin1Char('_');
    const QString suffix = parts.suffix(appendAfterExtension);
    // With "/d/a.txt" taken and a maxIndex of 3, "/d/a_1.txt" and "/d/a_2.txt" are tried. A
    // maxIndex of 1 or less tries none. The name found is not reserved, so it can be taken before
    // the caller uses it.
    for (int index = 1; index < maxIndex; ++index) {
        const QString candidate = stem + QString::number(index) + suffix;
        if (!itemExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString timestampAdjustmentForExistingFileAtPath(const QString& path, bool appendAfterExtension)
{
    const PathParts parts = splitPath(path);
    // Built from the original path, so each new attempt replaces the earlier stamp instead of
    // adding another.
    const QString stem = parts.stem(appendAfterExtension) + QLatin1Char(' ');
    const QString suffix = parts.suffix(appendAfterExtension);
    QString candidate = path;
    // Ends once the clock has reached a millisecond whose name is free.
    while (itemExists(candidate))
        candidate = stem + timestampString(QDateTime::currentDateTime()) + suffix;
    return candidate;
}

QString timestampAdjustmentForFileAtPath(const QString& path, bool appendAfterExtension, int index)
{
    const PathParts parts = splitPath(path);
    // The index separates names made within one millisecond: "a.txt" with index 2 becomes, for
    // example, "a 17-09-05-03-042_2.txt".
    return parts.stem(appendAfterExtension) + QLatin1Char(' ') +
           timestampString(QDateTime::currentDateTime()) + QLatin1Char('_') + QString::number(index) +
           parts.suffix(appendAfterExtension);
}

bool directoryExistsAtPath(const QString& path, bool createIfNeeded, const QVariantMap& attributes)
{
    // Returns before the attributes are read, so an existing folder keeps its permissions.
    if (isFolder(path))
        return true;
    if (!createIfNeeded || path.isEmpty() || itemExists(path))
        return false;
    std::optional<mode_t> permissions;
    if (attributes.contains(kFilePosixPermissionsKey)) {
        bool ok = false;
        const uint bits = attributes.value(kFilePosixPermissionsKey).toUInt(&ok);
        // 07777 spans the permission bits plus set-user-ID, set-group-ID and sticky. An unusable
        // value ends the call before anything is created.
        if (!ok || bits > 07777)
            return false;
        permissions = mode_t(bits);
    }
    const std::optional<QStringList> missing = missingFolders(path);
    // An empty list is a success with nothing to make, as when the folder appeared since the first
    // test; the last check settles the result.
    return missing && createFolders(*missing, permissions) && isFolder(path);
}

bool isSymbolicLinkAtPath(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(nativePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

quint64 sizeOfFileAtPath(const QString& path)
{
    if (path.isEmpty())
        return 0;
    // A link to a folder takes the folder branch below. There the total covers the contents but
    // not the folder's own blocks, and a file with two hard links inside counts twice.
    if (!directoryExistsAtPath(path))
        return TWKFSFileSizeAtPath(path);
    // Without FollowSymlinks the walk lists a link to a folder but does not enter it. The sum
    // does not depend on the order, so the listing is not sorted.
    quint64 total = 0;
    QDirIterator walk(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        total += TWKFSFileSizeAtPath(walk.next());
    return total;
}

bool bumpDateAtTime(const QString& path, qint64 nowNanoseconds)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = nativePath(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    // Copied out because the second stat below overwrites st, and the comparison there needs the
    // time from before the write.
    const timespec stored = st.st_mtim;
    const timespec oneSecondLater = {stored.tv_sec + 1, stored.tv_nsec};
    timespec now = {time_t(nowNanoseconds / kNanosecondsPerSecond),
                    long(nowNanoseconds % kNanosecondsPerSecond)};
    // Division truncates toward zero, so moments before 1970 leave negative nanoseconds, which
    // utimensat does not accept: -1 gives 0 s and -1 ns, turned here into -1 s and 999999999 ns.
    if (now.tv_nsec < 0) {
        now.tv_sec -= 1;
        now.tv_nsec += kNanosecondsPerSecond;
    }
    if (sameTime(now, stored))
        now = oneSecondLater;
    if (!writeModificationTime(native, now))
        return false;
    // A file system with coarse time stamps may round the new time back onto the stored one.
    if (::stat(native.constData(), &st) == 0 && sameTime(st.st_mtim, stored))
        return writeModificationTime(native, oneSecondLater);
    return true;
}

QString timestampString(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    const QTime time = local.time();
    // Month and year are left out, so a stamp can recur in a later month; it is no proof that a
    // name is free.
    return QString::asprintf("%02d-%02d-%02d-%02d-%03d", local.date().day(), time.hour(), time.minute(),
                             time.second(), time.msec());
}

} // namespace TWKFileManagerUtils
