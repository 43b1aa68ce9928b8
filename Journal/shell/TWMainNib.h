#pragma once

#include <QString>

#include <memory>

class TWBackupManager;
class TWJEntryManager;
class TWJournal;
class TWLibraryHistoryManager;
class TWLibraryManager;
class TWMainWindow;
class TWTagEditorSheet;
class TWTemplateSheets;
class QWidget;

// The main window description and the objects that come with it. A description holds widgets
// only, so the loader creates the main controller, the entry manager, the library hub, the
// backup manager, the library's history and the main window in code, loads "MainMenu" into the main window,
// connects every outlet by object name and then sends awakeFromNib(): the entry manager's and the library
// hub's first, the main controller's last. It owns all of them for the life of the application.
//
// Before the description is loaded it gives the journal store the application's side of it: the
// progress window of long jobs (TWProgressDisplay), the tag editor sheet (TWTagEditorSheet) and
// the template sheets (TWTemplateSheets).
class TWMainNib
{
public:
    static QString descriptionName() { return QStringLiteral("MainMenu"); }

    // Nothing when the description cannot be loaded ("Failed to load MainMenu.nib" is logged).
    static std::unique_ptr<TWMainNib> load();
    ~TWMainNib();

    TWJournal* journal() const { return m_journal.get(); }
    TWMainWindow* mainWindow() const { return m_mainWindow.get(); }
    TWJEntryManager* entryManager() const { return m_entryManager.get(); }
    TWLibraryManager* libraryManager() const { return m_libraryManager.get(); }
    TWLibraryHistoryManager* historyManager() const { return m_historyManager.get(); }
    TWBackupManager* backupManager() const { return m_backupManager.get(); }
    TWTagEditorSheet* tagEditorSheet() const { return m_tagEditorSheet.get(); }
    TWTemplateSheets* templateSheets() const { return m_templateSheets.get(); }

private:
    TWMainNib();
    void connectOutlets(QWidget* root);
    void installStoreSheets();

    // Destroyed in reverse order: the controller first, the window with its widgets last.
    std::unique_ptr<TWMainWindow> m_mainWindow;
    std::unique_ptr<TWTagEditorSheet> m_tagEditorSheet;
    std::unique_ptr<TWTemplateSheets> m_templateSheets;
    std::unique_ptr<TWBackupManager> m_backupManager;
    std::unique_ptr<TWLibraryHistoryManager> m_historyManager;
    std::unique_ptr<TWLibraryManager> m_libraryManager;
    std::unique_ptr<TWJEntryManager> m_entryManager;
    std::unique_ptr<TWJournal> m_journal;
};
