// The entry editor's share of the main controller: new entries, saving, autosave, templates.
#include "TWJournal.h"

#include "PlAttributedString.h"
#include "TWEntryTemplateManager.h"
#include "TWLibraryManager.h"

void TWJournal::setFileViewRanges(const QVariantList& ranges)
{
    m_fileViewRanges = ranges;
}

void TWJournal::setEncryptFiles(bool encrypt)
{
    m_encryptFiles = encrypt;
}

void TWJournal::startAutosaveTimer() {}

void TWJournal::buildTemplatesMenu() {}

void TWJournal::entryTemplateManagerDidFinishMakingChangesToTemplates(TWEntryTemplateManager* /*manager*/)
{
    buildTemplatesMenu();
}

void TWJournal::backupOperationDidFinish()
{
    if (m_applicationIsQuitting) {
        terminate(0);
        return;
    }
    if (m_libraryManager)
        m_libraryManager->reloadLibraryFromRootPath(m_pathStart);
    TWEntryTemplateManager::sharedManager()->refreshTemplates();
    buildTemplatesMenu();
}

// The display of entries and the save before leaving one come with the entry editor: until then
// every entry may be left and nothing is shown.
bool TWJournal::checkAndSaveIfNeeded()
{
    return true;
}

void TWJournal::displayEntry(const std::shared_ptr<PFEntry>& /*entry*/, int /*sessionIndex*/,
                             bool /*numberOfRowsChanged*/)
{
}

void TWJournal::displayMultipleEntries(const QList<std::shared_ptr<PFEntry>>& /*entries*/,
                                       bool /*numberOfRowsChanged*/)
{
}

void TWJournal::clearTextViewForNewSelection() {}
