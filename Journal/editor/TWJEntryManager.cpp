#include "TWJEntryManager.h"

TWJEntryManager::TWJEntryManager(QObject* parent) : QObject(parent) {}

void TWJEntryManager::awakeFromNib()
{
    // Becomes the session tab view's delegate once the tab view exists.
}
