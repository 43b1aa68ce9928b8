#include "TWJournalFolders.h"

#include "PlFileUtil.h"
#include "TWJournalFolderNames.h"

#include <QDir>
#include <QFileInfo>

namespace TWJournalFolders {

bool isUtilityFolderName(const QString& name)
{
    // The journals scan skips the drop box, the gallery's pictures, the scratch files and the
    // templates.
    return name == TWJournalFolderNames::dropBox || name == TWJournalFolderNames::galleryStorage ||
           name == TWJournalFolderNames::tempFiles || name == TWJournalFolderNames::entryTemplates;
}

bool isPhoneJournalName(const QString& name)
{
    return name.startsWith(TWJournalFolderNames::phoneJournalPrefix);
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
        if (!QFileInfo(path).isDir())
            continue;
        (isPhoneJournalName(name) ? phone : computer).append(path);
    }
    return computer + phone;
}

} // namespace TWJournalFolders
