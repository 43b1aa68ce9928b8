/*
 * Builds the main window's object graph and wires it together. load() first registers the widget
 * classes, creates the objects and hands the application's sheets to the store's managers; then it
 * lets the loader build the widgets. The loader calls back twice: connectOutlets() finds widgets
 * by object name and links the objects with each other, and the awake step starts the controllers
 * once those links exist. The TWMainNib owns the objects, which hold plain pointers to one
 * another, so it has to outlive their use.
 */
#include "TWMainNib.h"

#include "TWAccessibleFactory.h"
#include "TWPanelClasses.h"

#include "MusicPlayerBridge.h"
#include "PlApplicationLifecycle.h"
#include "PlCommands.h"
#include "PlSearchField.h"
#include "PlStandardCommands.h"
#include "PlWindowDescriptionLoader.h"
#include "TWBackupManager.h"
#include "TWClipRecorder.h"
#include "TWJEntryManager.h"
#include "TWJournal.h"
#include "TWKSRTabView.h"
#include "TWKSplitView.h"
#include "TWKThinSplitView.h"
#include "TWLibraryHistoryManager.h"
#include "TWLibraryManager.h"
#include "TWLibraryView.h"
#include "TWMainWindow.h"
#include "TWProgressDisplay.h"
#include "TWTagEditorSheet.h"
#include "TWTemplateSheets.h"
#include "TWVideoEntryController.h"
#include "TWViewSelectorControl.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QWidget>

// Members are initialised in the order the class declares them, whatever the order here, and
// destroyed in reverse. Only empty objects are made at this point; their links follow in
// connectOutlets().
TWMainNib::TWMainNib()
    : m_mainWindow(std::make_unique<TWMainWindow>()), m_tagEditorSheet(std::make_unique<TWTagEditorSheet>()),
      m_templateSheets(std::make_unique<TWTemplateSheets>()),
      m_backupManager(std::make_unique<TWBackupManager>()),
      m_historyManager(std::make_unique<TWLibraryHistoryManager>()),
      m_libraryManager(std::make_unique<TWLibraryManager>()),
      m_entryManager(std::make_unique<TWJEntryManager>()), m_journal(std::make_unique<TWJournal>())
{
}

// Defined here, where the owned classes are complete: the header only forward-declares them, and
// unique_ptr needs the full type to delete its object.
TWMainNib::~TWMainNib() = default;

std::unique_ptr<TWMainNib> TWMainNib::load()
{
    TWAccessibleFactory::install();
    // Registration has to come before load(), since the loader can create a custom widget only
    // from a class it already knows. A new custom class in the description needs a line here or in
    // TWRegisterPanelClasses().
    PlWindowDescriptionLoader::registerClass<PlSearchField>();
    PlWindowDescriptionLoader::registerClass<TWLibraryView>();
    PlWindowDescriptionLoader::registerClass<TWViewSelectorControl>();
    TWRegisterPanelClasses();

    // The constructor is private, so std::make_unique cannot call it. `self` is a plain pointer
    // for the callbacks below; they run while `nib` still owns the object.
    std::unique_ptr<TWMainNib> nib(new TWMainNib);
    TWMainNib* self = nib.get();
    self->installStoreSheets();
    // The editor records clips in the recording window and reaches the desktop's music player.
    TWClipRecorder::setSharedRecorder(TWVideoEntryController::clipRecorder());
    MusicPlayerBridge::setSharedInstance(MusicPlayerBridge::desktopBridge());
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [self](QWidget* root) { self->connectOutlets(root); };
    // The order matters: the main controller wakes last, when the entry manager, the library
    // manager and the history have already done their own setup and can be used by it.
    owner.awakeFromNib = [self] {
        self->m_entryManager->awakeFromNib();
        self->m_libraryManager->awakeFromNib();
        self->m_historyManager->awakeFromNib();
        self->m_journal->awakeFromNib();
    };
    // On failure `nib` goes out of scope and takes the window and the controllers with it; the
    // caller gets null.
    if (!PlWindowDescriptionLoader::load(descriptionName(), self->m_mainWindow.get(), owner))
        return nullptr;
    return nib;
}

// Gives the store its user interface. The progress factory is a function, so no display object has
// to be owned here; the two managers receive plain pointers to sheets that stay owned by this
// object.
void TWMainNib::installStoreSheets()
{
    TWProgressReporter::setFactory(&TWProgressDisplay::reporter);
    TWTagManager::sharedManager()->setTagSheetPresenter(m_tagEditorSheet.get());
    TWEntryTemplateManager::sharedManager()->setTemplateSheetPresenter(m_templateSheets.get());
}

void TWMainNib::connectOutlets(QWidget* root)
{
    using Loader = PlWindowDescriptionLoader;
    // The controllers are linked before any outlet is fetched, and these links do not depend on
    // the description's contents. An outlet that is not found may leave its member null, which is
    // why the uses further down in this method test the pointer first.
    TWMainWindow* window = m_mainWindow.get();
    TWJournal* journal = m_journal.get();
    journal->m_entryManager = m_entryManager.get();
    journal->m_libraryManager = m_libraryManager.get();
    journal->m_backupManager = m_backupManager.get();
    m_backupManager->setTWJournal(journal);
    journal->m_mainJournalWindow = window;
    window->setDelegate(journal);
    // The main controller is the application's delegate.
    PlApplicationLifecycle::shared().setDelegate(journal);
    journal->m_mainSplitView = Loader::outlet<TWKThinSplitView>(root, QStringLiteral("mainSplitView"));
    journal->m_entrySplitView = Loader::outlet<TWKSplitView>(root, QStringLiteral("entrySplitView"));
    journal->m_entryTabView = Loader::outlet<TWKSRTabView>(root, QStringLiteral("entryTabView"));
    journal->m_searchView = Loader::outlet<QWidget>(root, QStringLiteral("searchView"));
    journal->m_searchField = Loader::outlet<PlSearchField>(root, QStringLiteral("searchField"));
    journal->m_searchFieldMenu = Loader::outlet<QMenu>(root, QStringLiteral("searchFieldMenu"));
    journal->m_entryTemplatesMenu = Loader::outlet<QMenu>(root, QStringLiteral("entryTemplatesMenu"));
    journal->m_applicationDockMenu = Loader::outlet<QMenu>(root, QStringLiteral("applicationDockMenu"));
    journal->m_libraryMenuItem = Loader::outlet<QAction>(root, QStringLiteral("libraryMenuItem"));
    journal->m_galleryMenuItem = Loader::outlet<QAction>(root, QStringLiteral("galleryMenuItem"));
    journal->m_dropBoxMenuItem = Loader::outlet<QAction>(root, QStringLiteral("dropBoxMenuItem"));
    journal->m_notesMenuItem = Loader::outlet<QAction>(root, QStringLiteral("notesMenuItem"));
    journal->m_gallerySlideshowMenuItem =
        Loader::outlet<QAction>(root, QStringLiteral("gallerySlideshowMenuItem"));
    journal->m_windowMenu = Loader::outlet<QMenu>(root, QStringLiteral("windowMenu"));
    if (auto* quit = Loader::outlet<QAction>(root, QStringLiteral("quitMenuItem"))) {
        // Shortcuts of the menu bar's actions work through the window that holds them.
        window->addAction(quit);
        // With the journal as context, Qt drops the connection when the journal is destroyed, so
        // the captured pointer is not used after that. The selector and search field connections
        // below rely on the same rule.
        QObject::connect(quit, &QAction::triggered, journal, [journal] { journal->terminate(); });
    }

    m_libraryManager->setLibraryView(Loader::outlet<TWLibraryView>(root, QStringLiteral("libraryView")));
    m_libraryManager->setTWJournal(journal);
    // The library manager and the history know each other: this call sets one direction,
    // setLibraryManager() below the other. Both must be set before either is awakened.
    m_libraryManager->setHistoryManager(m_historyManager.get());
    m_libraryManager->setTagsMenu(Loader::outlet<QMenu>(root, QStringLiteral("tagsMenu")));
    m_libraryManager->setUntagMenu(Loader::outlet<QMenu>(root, QStringLiteral("untagMenu")));
    m_libraryManager->setShowTagsMenuItem(Loader::outlet<QAction>(root, QStringLiteral("showTagsMenuItem")));
    m_libraryManager->setShowLibraryLocksMenuItem(
        Loader::outlet<QAction>(root, QStringLiteral("showLibraryLocksMenuItem")));
    m_historyManager->setLibraryManager(m_libraryManager.get());
    m_historyManager->setHistoryMenu(Loader::outlet<QMenu>(root, QStringLiteral("historyMenu")));
    m_historyManager->setNavigateButtons(
        Loader::outlet<QToolButton>(root, QStringLiteral("navigateBackButton")),
        Loader::outlet<QToolButton>(root, QStringLiteral("navigateForwardButton")));
    m_historyManager->setNavigateMenuItems(
        Loader::outlet<QAction>(root, QStringLiteral("navigateBackMenuItem")),
        Loader::outlet<QAction>(root, QStringLiteral("navigateForwardMenuItem")));
    // Reads the tab view that was stored in the journal above, so this line has to stay after that
    // assignment; moved before it, the entry manager would get null.
    m_entryManager->setEntryTabView(journal->m_entryTabView);
    m_entryManager->setShowTabsMenuItem(Loader::outlet<QAction>(root, QStringLiteral("showTabsMenuItem")));
    m_entryManager->setTWJournal(journal);

    // The main window's panes, menus and toolbar: the view selector, the toolbar's views, the
    // menu items' commands (their receivers register in TWJournal::installMenuCommands()).
    journal->m_viewSelectorControl =
        Loader::outlet<TWViewSelectorControl>(root, QStringLiteral("viewSelectorControl"));
    // Kept for the toolbar: toolbarItemForItemIdentifier() puts this view and m_searchView into
    // their items, so both must be connected before setupToolbar() builds the toolbar.
    journal->m_arrowView = Loader::outlet<QWidget>(root, QStringLiteral("arrowView"));
    if (TWViewSelectorControl* selector = journal->m_viewSelectorControl)
        QObject::connect(selector, &TWViewSelectorControl::segmentClicked, journal,
                         [journal, selector] { journal->openAncillaryView(selector); });
    if (PlSearchField* field = journal->m_searchField)
        QObject::connect(field, &QLineEdit::returnPressed, journal,
                         [journal, field] { journal->searchJournal(field); });
    PlStandardCommands::install();

    // Last, as the menu bar leaves the loaded tree when the window takes it.
    if (auto* menuBar = Loader::outlet<QMenuBar>(root, QStringLiteral("mainMenu"))) {
        // The window takes ownership of the menu bar. Outlets inside the menus are looked up from
        // `root`, so new lookups belong above this block.
        window->setMenuBar(menuBar);
        PlCommands::install(menuBar);
    }
    // The window also takes ownership of the remaining tree, which becomes its content below the
    // menu bar and toolbar.
    window->setCentralWidget(root);
}
