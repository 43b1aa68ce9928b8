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
