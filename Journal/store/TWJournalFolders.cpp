/*
 * Decides which entries of the journals root are journals, and makes or checks folders that hold
 * private text. journalFolderPaths is the main path: it lists the root, drops reserved names, then
 * non-folders, then refused links, so the cheap name test spares the disk lookups for reserved
 * entries. Apart from the fixed name set nothing is remembered, and each call looks at the disk
 * afresh.
 */
#include "TWJournalFolders.h"

#include "PlFileUtil.h"
#include "PlLog.h"
#include "TWJournalFolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace TWJournalFolders {

// The set is built on the first call and shared afterwards, so the returned reference stays valid.
const QSet<QString>& reservedNames()
{
    // The utility folders, and the shared files and markers: a folder of such a name (made by
    // hand, or left where the file should be) is no journal either.
    static const QSet<QString> names{
        TWJournalFolderNames::dropBox,        TWJournalFolderNames::galleryStorage,
        TWJournalFolderNames::tempFiles,      TWJournalFolderNames::entryTemplates,
        TWJournalFolderNames::identifierFile, TWJournalFolderNames::tagFile,
        TWJournalFolderNames::scratchPadFile, TWJournalFolderNames::dongleMarker,
        TWJournalFolderNames::fleagleMarker};
    return names;
}

bool isUtilityFolderName(const QString& name)
{
    // The whole name must match, case included: "dropbox" is not reserved.
    return reservedNames().contains(name);
}

bool isPhoneJournalName(const QString& name)
{
    return name.startsWith(TWJournalFolderNames::phoneJournalPrefix);
}

QString journalTitle(const QString& journalPath)
{
    // cleanPath drops a trailing slash, which would otherwise hide the folder's name:
    // "/j/__pfm_Work/" gives "Work".
    QString title = PlFileUtil::lastPathComponent(QDir::cleanPath(journalPath));
    return title.remove(TWJournalFolderNames::phoneJournalPrefix);
}

bool isRefusedJournalLink(const QString& root, const QString& path)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return false;
    QString reason;
    // isDir follows the link, so a dangling link and a link to a file both end here.
    if (!link.isDir())
        reason = QStringLiteral("it leads to no folder");
    else if (PlFileUtil::pathIsInside(root, path))
        reason = QStringLiteral("it leads to the journals folder or a folder above it");
    else if (PlFileUtil::pathIsInside(path, root))
        reason = QStringLiteral("it leads to a folder inside the journals folder");
    else
        return false;
    PlLog::log(QStringLiteral("The link %1 is not taken for a journal: %2 (%3)")
                   .arg(path, reason, link.symLinkTarget()));
    return true;
}

QStringList journalFolderPaths(const QString& root)
{
    QStringList computer;
    QStringList phone;
    const QDir folder(root);
    for (const QString& name : PlFileUtil::sortedEntryNames(root)) {
        if (isUtilityFolderName(name))
            continue;
        const QString path = folder.filePath(name);
        // isDir also accepts a link to a folder, hence the second test. A dangling link already
        // fails the first and is passed over without a log line.
        if (!QFileInfo(path).isDir() || isRefusedJournalLink(root, path))
            continue;
        (isPhoneJournalName(name) ? phone : computer).append(path);
    }
    return computer + phone;
}

bool createPrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray native = QFile::encodeName(path);
    // The mode is given at creation, so the folder is not open to others even briefly. If mkdir
    // fails because the folder appeared in the meantime, that counts as success and its mode is
    // left alone.
    if (::mkdir(native.constData(), 0700) != 0)
        return QFileInfo(path).isDir();
    // mkdir is narrowed by the umask only, never widened; set the bits exactly all the same.
    ::chmod(native.constData(), 0700);
    return true;
}

void logWhenOthersCanRead(const QString& root, const QString& what)
{
    struct stat info = {};
    // 077 selects the group and other bits: 0755 leaves 055 and is logged, 0700 leaves 0 and is
    // not. A folder that cannot be examined is passed over silently.
    if (::stat(QFile::encodeName(root).constData(), &info) != 0 || (info.st_mode & 077) == 0)
        return;
    PlLog::log(
        QStringLiteral("The %1 %2 can be read by other users of this computer "
                       "(permissions %3); it is left as it is")
            .arg(what, root, QString::number(info.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'))));
}

} // namespace TWJournalFolders
