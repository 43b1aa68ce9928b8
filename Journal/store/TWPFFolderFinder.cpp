#include "TWPFFolderFinder.h"

#include "PFEntry.h"
#include "TWJournalFolderNames.h"
#include "TWKFileManagerUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

const QString TWPFFolderFinder::folderName = QStringLiteral("Penloft");

namespace {

// The depth (journal, year, month, package) at which an entry package marks a journals folder.
constexpr int kPackageDepth = 4;

// The sub-folders of a folder, sorted; symbolic links are left out, so no walk can loop. A
// folder that cannot be read has none.
QStringList sortedSubfolders(const QString& folder)
{
    QStringList names = QDir(folder).entryList(
        QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end());
    return names;
}

QString child(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Whether an item with the package extension lies exactly kPackageDepth levels below `folder`.
// Only folders can lead there, so the walk never goes deeper than that.
bool holdsEntryPackageAtDepth(const QString& folder, int depth)
{
    if (depth == kPackageDepth - 1) {
        const QStringList items =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QString suffix = QLatin1Char('.') + PFEntry::packageExtension;
        return std::any_of(items.cbegin(), items.cend(), [&](const QString& name) {
            return name.endsWith(suffix) && name.size() > suffix.size();
        });
    }
    const QStringList subfolders = sortedSubfolders(folder);
    return std::any_of(subfolders.cbegin(), subfolders.cend(), [&](const QString& name) {
        return holdsEntryPackageAtDepth(child(folder, name), depth + 1);
    });
}

} // namespace

bool TWPFFolderFinder::isPenloftFolderAtPath(const QString& path, bool matchName)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(QDir::cleanPath(path));
    if (matchName && info.fileName() != folderName)
        return false;
    if (!info.isDir())
        return false;
    if (QFileInfo::exists(child(path, TWJournalFolderNames::identifierFile)))
        return true;
    if (holdsEntryPackageAtDepth(path, 0))
        return true;
    return QFileInfo(child(path, TWJournalFolderNames::firstJournal)).isDir();
}

QString TWPFFolderFinder::pathToPenloftFolder()
{
    return pathToPenloftFolder(QDir::homePath());
}

QString TWPFFolderFinder::pathToPenloftFolder(const QString& homeFolder)
{
    if (homeFolder.isEmpty())
        return QString();
    // Depth first, pre-order: a folder is tested before its own contents and before its later
    // siblings. The stack holds folders still to be visited, the next one on top.
    std::vector<QString> pending;
    const auto pushChildren = [&pending](const QString& folder) {
        const QStringList names = sortedSubfolders(folder);
        for (auto it = names.crbegin(); it != names.crend(); ++it)
            pending.push_back(child(folder, *it));
    };
    pushChildren(homeFolder);
    while (!pending.empty()) {
        const QString folder = std::move(pending.back());
        pending.pop_back();
        // The name test comes first: each folder that is not named "Penloft" costs one comparison.
        if (isPenloftFolderAtPath(folder, true))
            return folder;
        pushChildren(folder);
    }
    return QString();
}

QString userFolderPathForType(quint32 folderType)
{
    return TWKPathForFolderInUserDomain(folderType);
}

QString defaultJournalsFolderPath()
{
    QString base = userFolderPathForType(TWKFolderType::ApplicationSupport);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath();
    return child(base, TWPFFolderFinder::folderName);
}

QString desktopFolderPath()
{
    const QString desktop = userFolderPathForType(TWKFolderType::Desktop);
    if (desktop.isEmpty() || QDir::isRelativePath(desktop))
        return QDir::homePath();
    return desktop;
}
