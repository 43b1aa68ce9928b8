#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <optional>

class QDateTime;

// The kit's file chores shared by the application and the controls: standard folders, folder
// tests and creation, the invisible and package flags, free names next to an existing file and
// sizes on disk. Paths are plain strings; nothing here throws or shows anything.
//
// Standard folders are the XDG folders (see docs/standard-folders.md). The invisible and package
// flags are bits of a 16-bit flags word kept big-endian in the extended attribute
// "user.penloft.finderflags"; a name beginning with "." is invisible whatever the flags say.

// A folder type written as its four characters, first character in the high byte.
constexpr quint32 TWKFourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

namespace TWKFolderDomain {
constexpr qint16 User = -32763;
constexpr qint16 Local = -32765;
constexpr qint16 System = -32766;
} // namespace TWKFolderDomain

namespace TWKFolderType {
constexpr quint32 Applications = TWKFourCharCode("apps");
constexpr quint32 Utilities = 0x757469C4; // "uti" followed by the byte C4
constexpr quint32 Developer = TWKFourCharCode("devf");
constexpr quint32 DeveloperApplications = TWKFourCharCode("dapp");
constexpr quint32 Library = TWKFourCharCode("dlib");
constexpr quint32 System = TWKFourCharCode("macs");
constexpr quint32 Trash = TWKFourCharCode("trsh");
constexpr quint32 Preferences = TWKFourCharCode("pref");
constexpr quint32 ApplicationSupport = TWKFourCharCode("asup");
constexpr quint32 Desktop = TWKFourCharCode("desk");
constexpr quint32 Documents = TWKFourCharCode("docs");
} // namespace TWKFolderType

namespace TWKFinderFlag {
constexpr quint16 Invisible = 0x4000;
constexpr quint16 HasBundle = 0x2000; // a folder shown as a single package
} // namespace TWKFinderFlag

// The extended attribute that holds the flags word (2 bytes, big-endian).
inline constexpr char TWKFinderFlagsAttributeName[] = "user.penloft.finderflags";

// The folder of `folderType` in `domain`, never created; "" when the type has no place on this
// system, the domain is unknown or the path is longer than 1023 bytes of UTF-8.
QString TWKPathForFolderInDomain(qint16 domain, quint32 folderType);
QString TWKPathForFolderInLocalDomain(quint32 folderType);
QString TWKPathForFolderInUserDomain(quint32 folderType);

// Sets the item's modification time to now (nanoseconds kept); when that would leave the stored
// time unchanged, to one second after it, so that the date always moves. True on success.
bool FSBumpDate(const QString& path);

// Space the item itself takes on disk (allocated blocks, not its length); a symbolic link is not
// followed. 0 when the path cannot be read.
quint64 TWKFSFileSizeAtPath(const QString& path);

namespace TWKFileManagerUtils {

// The attribute key understood by directoryExistsAtPath: the permission bits (an integer such as
// 0700) given to every folder it creates.
inline const QString kFilePosixPermissionsKey = QStringLiteral("NSFilePosixPermissions");

QString pathForApplicationsFolder();
QString pathForUtilitiesFolder();
QString pathForDeveloperFolder();
QString pathForDeveloperApplicationsFolder();
QString pathForLocalLibraryFolder();
QString pathForSystemFolder();
// The application-support folder plus `name`, created with intermediate folders when missing;
// nothing when it cannot be made.
std::optional<QString> pathForAppSupportFolder(const QString& name);
QString pathForUserTrashFolder();
QString pathForUserLibraryFolder();
QString pathForUserPreferencesFolder();
QString pathForUserFolderType(quint32 folderType);

// False when the invisible flag is set or the name begins with ".".
bool fileAtPathIsVisible(const QString& path);
// The four flag changes return false and change nothing when the item is missing or its file
// system keeps no extended attributes; after a change they bump the parent folder's date.
bool toggleVisibilityOfFileAtPath(const QString& path);
bool makeFileInvisibleAtPath(const QString& path);
bool makeFolderIntoPackageAtPath(const QString& path);
bool makePackageIntoFolderAtPath(const QString& path);

// The path itself when nothing is there, else the first free "name_i.ext" (or "name.ext_i" when
// appending after the extension) for i below maxIndex; nothing when all of those are taken.
std::optional<QString> indexAdjustmentForExistingFileAtPath(const QString& path, int maxIndex,
                                                            bool appendAfterExtension = false);
// The path itself when nothing is there, else "name <stamp>.ext" with the stamp of the first
// millisecond at which that name is free.
QString timestampAdjustmentForExistingFileAtPath(const QString& path, bool appendAfterExtension = false);
// One name "name <stamp>_index.ext" from the clock, without looking at the disk.
QString timestampAdjustmentForFileAtPath(const QString& path, bool appendAfterExtension, int index);

// True when a folder (or a link to one) is at the path; otherwise, with createIfNeeded, whether
// creating it with its missing intermediate folders succeeded. A plain file in the way gives
// false and is left alone.
bool directoryExistsAtPath(const QString& path, bool createIfNeeded = false,
                           const QVariantMap& attributes = {});
bool isSymbolicLinkAtPath(const QString& path);

// For a folder the space of everything inside it, walked deeply without following links to
// folders; for anything else TWKFSFileSizeAtPath. 0 for an empty path.
quint64 sizeOfFileAtPath(const QString& path);

// FSBumpDate with the clock given (nanoseconds since the Unix epoch).
bool bumpDateAtTime(const QString& path, qint64 nowNanoseconds);

// The time stamp used in free names: day, hours, minutes, seconds and milliseconds, zero-padded
// and joined by "-" ("17-09-05-03-042"), from the local time of `moment`.
QString timestampString(const QDateTime& moment);

} // namespace TWKFileManagerUtils
