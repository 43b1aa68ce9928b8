#include "TWLibraryManager.h"

TWLibraryManager::TWLibraryManager(QObject* parent) : QObject(parent) {}

void TWLibraryManager::awakeFromNib() {}

void TWLibraryManager::reloadLibraryFromRootPath(const QString& rootPath)
{
    // The journals list and the library view are not built yet.
    Q_UNUSED(rootPath);
}
