#include "TWJournalFolders.h"

#include "PlFileUtil.h"

#include <QDir>
#include <QFileInfo>

namespace TWJournalFolders {

bool isUtilityFolderName(const QString& name)
{
    return name == QLatin1String("DropBox") || name == QLatin1String("Gallery Storage") ||
           name == QLatin1String("penloft_temp_files") || name == QLatin1String("_entry_templates");
}

bool isPhoneJournalName(const QString& name)
{
    return name.startsWith(QLatin1String("__pfm_"));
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
