#include "TWLibraryHistoryManager.h"

TWLibraryHistoryManager::TWLibraryHistoryManager(QObject* parent) : QObject(parent) {}

void TWLibraryHistoryManager::updateHistoryWithEntry(const std::shared_ptr<PFEntry>& /*entry*/)
{
    // The history list and its menus come with the history work.
}
