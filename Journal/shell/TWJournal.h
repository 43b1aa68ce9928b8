#pragma once

#include "PlApplicationLifecycle.h"
#include "PlAttributedString.h"
#include "PlToolbar.h"
#include "TWBackupManager.h"
#include "TWCommandValidation.h"
#include "TWEntryTemplateManager.h"
#include "TWJournalSetup.h"
#include "TWLibraryDisplayTarget.h"
#include "TWMainWindow.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class PFEntry;
class PlDefaultModeTimer;
class PlMusicPlayerWatcher;
class PlSearchField;
class PlSyncBatch;
class QAction;
class QComboBox;
class QMenu;
class QTimer;
class QWidget;
class TWJEntryManager;
class TWKSRTabView;
class TWKSplitView;
class TWLibraryManager;
class TWViewSelectorControl;

// Window controllers that the main controller creates on demand; each tells the controller when
// it goes away by calling the matching setter with nullptr.
class TWBlogControl;
class TWDropBox;
class TWFullScreenControl;
class TWGalleryControl;
class TWHyperlinker;
class TWJournalNotes;
class TWJournalPrefs;
class TWNewEntry;
class TWPassProtection;
class TWSearchControl;
class TWTipsControl;
class TWUpdateControl;

// The main controller: the application's delegate and the hub through which the other
// controllers find each other. The main window description's loader (TWMainNib) creates it with
// the entry manager, the library hub, the backup manager and the main window, connects its
// outlets, and sends it awakeFromNib(); the application then sends
// applicationDidFinishLaunching(), which settles the journals folder, asks for the main password
// when the folder requires it and shows the main window.
//
// Members whose work belongs to other parts of the application are declared here with the rest
// of the class and defined in their own files: the quit and the application's lifecycle
// (TWJournalQuit.cpp), the lock-out and the password window (TWJournalLockout.cpp), the panes
// (TWJournalPanes.cpp), the toolbar (TWJournal_Toolbar.cpp), the window openers
// (TWJournalWindowOpeners.cpp) and the entry editor's share (editor/TWJournal_OpenSave.cpp).
// Most of them are still empty; each group's comment below says which later work fills it.
class TWJournal : public QObject,
                  public TWJournalSetupDelegate,
                  public TWBackupManagerHost,
                  public TWEntryTemplateManagerDelegate,
                  public TWLibraryDisplayTarget,
                  public PlApplicationDelegate,
                  public TWMainWindowDelegate,
                  public PlToolbarDelegate
{
    Q_OBJECT

public:
    explicit TWJournal(QObject* parent = nullptr);
    ~TWJournal() override;

    // Launch.
    void awakeFromNib();
    void applicationDidFinishLaunching();
    void setUpForCurrentOSXVersion();
    void setUpMainWindow();
    void runJournalSetup();

    // Ends the application. Before the launch has finished it ends at once: the launch stops
    // where it is, no quit work runs, and the process leaves with `exitCode` before its event
    // loop starts (see terminatedDuringLaunch()). Afterwards it asks the application to quit:
    // the quit sequence runs (applicationShouldTerminate()) and the process exits with 0.
    void terminate(int exitCode = 0);
    bool terminatedDuringLaunch() const { return m_terminatedDuringLaunch; }
    int launchExitCode() const { return m_launchExitCode; }
    bool finishedLaunching() const { return m_finishedLaunching; }
    void terminateApplication() override { terminate(0); }

    // The two paths. setPathStart() reloads the library when the value changes.
    QString pathStart() const override { return m_pathStart; }
    void setPathStart(const QString& path) override;
    QString pathToJournal() const { return m_pathToJournal; }
    void setPathToJournal(const QString& path) override;

    // Plain accessors.
    TWBackupManager* backupManager() const;
    TWLibraryManager* libraryManager() const;
    TWJEntryManager* entryManager() const;
    TWMainWindow* mainJournalWindow() const override;
    PlSearchField* searchField() const;
    TWKSplitView* mainSplitView() const;
    TWKSplitView* entrySplitView() const;
    QMenu* searchFieldMenu() const;
    QMenu* entryTemplatesMenu() const;
    // The dock menu: none while locked out (there is no dock on Linux; see docs/main-window.md).
    QMenu* applicationDockMenu() const;
    QDate dateOfCurrentEntry() const { return m_dateOfCurrentEntry; }
    void setDateOfCurrentEntry(const QDate& date) { m_dateOfCurrentEntry = date; }
    bool isRunningAccessory() const { return m_isRunningAccessory; }
    void setIsRunningAccessory(bool running) { m_isRunningAccessory = running; }
    bool applicationIsQuitting() const { return m_applicationIsQuitting; }

    // The controllers created on demand; the setters do not take ownership.
    TWJournalNotes* journalNotes() const;
    void setJournalNotes(TWJournalNotes* notes);
    TWPassProtection* passProtection() const { return m_passProtection; }
    void setPassProtection(TWPassProtection* protection) { m_passProtection = protection; }
    TWJournalPrefs* preferencesObject() const { return m_preferencesObject; }
    void setPreferencesObject(TWJournalPrefs* preferences) { m_preferencesObject = preferences; }
    TWJournalSetup* journalSetup() const { return m_journalSetup; }
    void setJournalSetup(TWJournalSetup* setup) override { m_journalSetup = setup; }
    TWSearchControl* searchControl() const;
    void setSearchControl(TWSearchControl* control);
    TWHyperlinker* hyperlinker() const;
    void setHyperlinker(TWHyperlinker* hyperlinker);
    TWBlogControl* blogControl() const { return m_blogControl; }
    void setBlogControl(TWBlogControl* control) { m_blogControl = control; }
    TWNewEntry* newEntry() const { return m_newEntry; }
    void setNewEntry(TWNewEntry* newEntry) { m_newEntry = newEntry; }
    TWGalleryControl* galleryControl() const;
    void setGalleryControl(TWGalleryControl* control);
    TWUpdateControl* updater() const { return m_updater; }
    void setUpdater(TWUpdateControl* updater) { m_updater = updater; }
    TWDropBox* dropBox() const;
    void setDropBox(TWDropBox* dropBox);
    TWTipsControl* tips() const { return m_tips; }
    void setTips(TWTipsControl* tips) { m_tips = tips; }

    // ---- The quit and the application's lifecycle (TWJournalQuit.cpp)
    // The quit sequence: save the entry on display, then the sync on quit and, on the next pass,
    // the backup on quit, each once per run; never while rsync runs.
    TerminateReply applicationShouldTerminate() override;
    // Records the library selections and pane states, removes the temporary folder, stores the
    // version and closes the main window.
    void applicationWillTerminate() override;
    // While rsync runs, the exit waits for it.
    bool applicationMustWaitBeforeExit() override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    // The main window's delegate: closing hides it behind an item of the "Window" menu.
    bool windowShouldClose(QWidget* window) override;
    void windowWillClose(QWidget* window) override;
    void windowDidBecomeKey(QWidget* window) override;
    // Brings the main window back, or, after a lock-out, the windows it hid.
    void showMainWindow(QAction* sender = nullptr);
    // The session manager's save request (X11): saves the entry on display, asking only when the
    // manager lets the application interact; the application never quits here.
    void commitData(bool mayInteract);
    // Whether the session's save request has anything to write: an edited entry, or the drop
    // box's editor open.
    bool hasTextToCommit() const;
    // Whether a quit has already started its sync or its backup during this run.
    bool syncOnQuitStarted() const { return m_syncOnQuitStarted; }
    bool backupOnQuitStarted() const { return m_backupOnQuitStarted; }

    // ---- Lock-out and the password window (TWJournalLockout.cpp)
    // Arms the inactivity timer, or moves its date ("Lockout Interval" minutes from now).
    void startLockoutTimer();
    void cancelLockout();
    // The lock-out: saves an edited entry when asked to, hides and remembers the visible
    // windows, badges the icon and hides the application.
    void lockoutFire();
    void lockoutManual();
    // When the armed timer fires; invalid while none is armed.
    QDateTime lockoutFireDate() const;
    bool lockedOut() const { return m_lockedOut; }
    void setLockedOut(bool lockedOut) { m_lockedOut = lockedOut; }
    // The windows the lock-out hid, in order; empty when none are remembered.
    QList<QWidget*> archivedWindows() const;
    // Draws the application's icon, with the lock badge while locked out.
    bool updateApplicationBadge();
    // Runs the password window for a function: 0 at launch (main password; leaving the window
    // ends the application), -1 after a lock-out, above 0 for a locked journal or entry.
    void runPasswordWindowForFunction(int function);
    // Where the lock badge goes on an icon of that size.
    static QRect lockBadgeRect(const QSize& iconSize);

    // ---- The main window's panes (TWJournalPanes.cpp)
    // The numbers of the view selector's segments and of the pane items' tags: 0 drop box,
    // 1 gallery, 2 library, 3 notes drawer. The sender is a menu item (its tag counts) or the
    // view selector (its clicked segment); any other number does nothing.
    void openAncillaryView(QObject* sender);
    // The toggles; each ends with its menu item's title and its segment showing whether its pane
    // is open.
    void openNotesDrawer();
    void openDropBox();
    void showGallery();
    // The entry split view's divider with the gallery: its saved position, or the gallery's own
    // thickness.
    void positionGalleryDivider();
    void expandLibrary();
    // With no library width kept, the library widens until an entry's name shows whole in the
    // entries list, and the window with it as far as the screen allows unless a frame was kept.
    void widenLibraryForWholeEntryNames();
    // With `resize` the window narrows by the library's width (and moves back by the library
    // shift); without, it keeps its frame and no divider position is saved.
    void collapseLibraryAndResize(bool resize);
    bool libraryIsShown() const;
    // The beep that comes with the "Multiple Entries Selected" alerts (QApplication::beep when
    // none is set); tests count it.
    static void setBeepFunction(std::function<void()> beep);
    // The points the window moved left when the library was last expanded (one value for the
    // whole process).
    static int libraryShift();
    // Enters full-screen writing with the selected session, or ends it.
    void fullScreenModeAction(QObject* sender = nullptr);
    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool fullScreen);
    TWFullScreenControl* fullScreenControl() const;
    void setFullScreenControl(TWFullScreenControl* control);
    TWViewSelectorControl* viewSelectorControl() const;
    QAction* galleryMenuItem() const { return m_galleryMenuItem; }
    QAction* notesMenuItem() const { return m_notesMenuItem; }
    QAction* libraryMenuItem() const { return m_libraryMenuItem; }
    QAction* dropBoxMenuItem() const { return m_dropBoxMenuItem; }

    // ---- Menu commands and their validation (TWJournalCommands.cpp)
    // Into the key window's focused text view.
    void insertTime(QObject* sender = nullptr);
    void insertDate(QObject* sender = nullptr);
    // Into the main window's focused entry view, through its delegate.
    void insertGraphic(QObject* sender = nullptr);
    void insertVideoEntry(QObject* sender = nullptr);
    void insertAudioEntry(QObject* sender = nullptr);
    void insertCheckbox(QObject* sender = nullptr);
    void insertiTunesLink(QObject* sender = nullptr);
    void openHyperlinkWindow(QObject* sender = nullptr);
    // To the key window's focused entry view.
    void print(QObject* sender = nullptr);
    // The toolbar's search field: a term runs a search; an empty one does nothing.
    void searchJournal(QObject* sender = nullptr);
    void openSearchWindow(QObject* sender = nullptr);
    // The main-menu items of the controller's commands (their receivers and rules).
    void installMenuCommands();
    bool validateMenuItem(QAction* item);
    bool validateToolbarItem(PlToolbarItem* item) override;
    // What the rules look at now: the key window's focus, the library's selection, full screen,
    // "Has Main Password", the window's edited mark, the music player.
    TWCommandValidation::State validationState();
    // Enables and disables the menu items and toolbar buttons for the state now; refreshes are
    // also scheduled by themselves whenever an input of the rules may have changed.
    void refreshValidation();
    PlMusicPlayerWatcher* musicPlayerWatcher() const { return m_musicPlayerWatcher; }
    // The main menu's shortcuts work in that window too (the full-screen window, the drop box's
    // editor), with the same rules, which look at the key window's focus.
    void shareMenuShortcutsWith(QWidget* window);

    // ---- Toolbar (TWJournal_Toolbar.cpp)
    // The identifier the toolbar's configuration is saved under.
    static QString toolbarIdentifier();
    void setupToolbar();
    PlToolbar* toolbar() const { return m_toolbar; }
    PlToolbarItem* toolbarItemForItemIdentifier(PlToolbar* toolbar, const QString& identifier,
                                                bool willBeInserted) override;
    QStringList toolbarAllowedItemIdentifiers(PlToolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(PlToolbar* toolbar) override;

    // Window openers (TWJournalWindowOpeners.cpp). The tips window: made when there is none,
    // centred, then made key and brought to the front.
    void showTips(QObject* sender);
    // A read-only text window (with a find bar) showing the RTF resource `file`.`type`; it goes
    // away when closed. Nothing when the resource cannot be read (logged).
    QWidget* showInfoWithTitle(const QString& title, const QString& file, const QString& type);
    void showAcknowledgements(QObject* sender = nullptr);
    // What's new in the releases that the last automatic showing listed.
    void showWhatsNew(QObject* sender = nullptr);
    // The update check: sent by the controller itself at launch, a silent check (never a second
    // updater); from any other sender (the menu), the update window.
    void updateCheck(QObject* sender);
    // The preferences window: made when there is none (each opening reads the defaults afresh),
    // then made key and brought to the front.
    void openPreferences(QObject* sender = nullptr);

    // ---- Mail (TWJournalSending.cpp)
    // The shown entry's text (the part the user chooses) in a new mail of the user's mail program.
    void emailEntry(QObject* sender = nullptr);
    // The sender's "tag": 0 a problem report to the support address, any other the feedback mail.
    void feedbackAction(QObject* sender = nullptr);
    // The problem report's body: the user's description to fill in, then the facts below a rule.
    QString problemReport() const;

    // ---- Posting to a blog (TWJournalSending.cpp)
    // The shown entry's text (the part the user chooses) into the blog window.
    void blogEntry(QObject* sender = nullptr);
    // The blog window with its posts drawer.
    void viewBlogs(QObject* sender = nullptr);
    // Whether "Blog Settings" names a server with a user name; otherwise the user is told.
    bool checkForBlogSettings();
    void prepareBlogWindow();
    void showBlogWindow();
    // The text as HTML for a post: no document, head, style, span or div markup, and no images
    // or objects unless "Blog Autotag Image Placeholders" is on; local images lose "file:///".
    QString htmlConvertText(const PlAttributedString& text) const;

    // The entry editor's share of the controller (editor/TWJournal_OpenSave.cpp): the display of
    // one entry, several entries or the title page, the save road and the autosave timer. The
    // new-entry flows, templates menu, Services, import and export come with their own work.
    // The quit and the lock-out reach the two above through these; tests that have no entries
    // on disk put their own in place (empty functions restore the editor's).
    void setEntrySavingForTesting(std::function<bool()> checkAndSave,
                                  std::function<bool(bool prompted, bool synchronizeTarget)> save);
    QVariantList fileViewRanges() const { return m_fileViewRanges; }
    void setFileViewRanges(const QVariantList& ranges);
    bool isNewSelection() const { return m_isNewSelection; }
    void setIsNewSelection(bool isNew) { m_isNewSelection = isNew; }
    bool encryptFiles() const { return m_encryptFiles; }
    void setEncryptFiles(bool encrypt) override;
    void buildTemplatesMenu() override;
    // The template manager sheet closed after a change: the templates menu is built again.
    void entryTemplateManagerDidFinishMakingChangesToTemplates(TWEntryTemplateManager* manager) override;

    // Display. The library hub calls these after checkAndSaveIfNeeded() let the selection change.
    // Whoever calls them, an edited entry is replaced (by another entry, several or the title
    // page) only after the save check let it go: on its no nothing changes and the answer is
    // false. An entry object with the package path of the shown entry is the shown entry: the
    // editor keeps its own object (with what was added to it and not yet saved) and only
    // selects the session.
    // One entry, with the session tab to select (an index out of range selects the first).
    bool displayEntry(const std::shared_ptr<PFEntry>& entry, int sessionIndex,
                      bool numberOfRowsChanged) override;
    // The entry at its own selected session, unless the editor already shows that package.
    void displayEntry(const std::shared_ptr<PFEntry>& entry);
    void displayNewSessionInCurrentEntry() override;
    void displaySessionInCurrentEntry(int index) override;
    // Several entries joined into one text that is never saved.
    bool displayMultipleEntries(const QList<std::shared_ptr<PFEntry>>& entries,
                                bool numberOfRowsChanged) override;
    // No entry: the current journal's title page.
    bool clearTextViewForNewSelection() override;
    std::shared_ptr<PFEntry> shownEntry() const override;
    void selectRangeAndScrollToVisible(int location, int length);
    // Always (0, 0).
    QPair<int, int> getRangeForNextEntry(const QString& string) const;

    // Saving. Each answers whether the shown entry may be left: nothing was unsaved, it was
    // saved, or the user chose "Don't Save". On false the entry stays shown with its text and
    // the window's mark; callers that would replace the entry must stop.
    bool checkAndSaveIfNeeded() override;
    bool promptToSaveChanges();
    bool saveEntryPrompted(bool prompted, bool synchronizeTarget);
    // The timer's firing (with the timer) or a save without asking (nullptr).
    bool autosaveFire(QTimer* timer);
    void saveEntryAction(QObject* sender = nullptr);
    void saveAndSyncAction(QObject* sender = nullptr);
    void startAutosaveTimer();
    void cancelAutosaving();
    QTimer* autosaveTimer() const { return m_autosaveTimer; }
    // True while a modal dialog, a menu, a mouse press or drag, a library-wide job or a save
    // runs: the autosave timer holds its firing until it ends.
    bool isModalRunActive() const;

    // The editor-wide dirty mark: the main window's modified mark ("Penloft*"), set while any
    // session or the note is edited, or after a failed save of an entry.
    bool isDocumentEdited() const;
    void updateDocumentEditedMark();
    // The notes drawer's part of the mark.
    void setNoteDocumentEdited(bool edited);

    // The part of the shown entry to send (print, export, mail, post): asked when there is a
    // choice; nothing when the user cancels.
    std::optional<PlAttributedString> textToSendForFunction(const QString& function);

    // ---- New entries, templates and Services (editor/TWJournal_OpenSave.cpp)
    // The commands. Each settles the shown entry first (checkAndSaveIfNeeded) and stops on its no.
    void runNewEntry(QObject* sender = nullptr);
    void createNewEntryForTodayAction(QObject* sender = nullptr);
    void newEntryByCopyingEntry(QObject* sender = nullptr);
    void createTemplateFromEntry(QObject* sender = nullptr);
    // The sender is an item of the templates menu: its data is the template's name.
    void newEntryFromTemplate(QObject* sender = nullptr);
    void editEntryTemplates(QObject* sender = nullptr);
    void changeDateOfEntry(const std::shared_ptr<PFEntry>& entry) override;
    // The sheet openers: each creates the sheet's controller when there is none and begins the
    // sheet on the main window. An invalid date means the suggested one. Only the date opener
    // leaves an existing controller's date and text as they are; it and the today flow do
    // nothing in full screen.
    void runNewEntryWindowForDate(const QDate& date,
                                  const std::optional<PlAttributedString>& textToCopy) override;
    void runNewEntryWindowForCopyingEntry(const std::shared_ptr<PFEntry>& entry, const QDate& date = QDate());
    void runNewEntryWindowForEntryTemplate(const QString& templateName, const QDate& date) override;
    void runNewEntryWindowForChangingDateOfEntry(const std::shared_ptr<PFEntry>& entry);
    // Today's entry without the sheet.
    void createNewEntryForTodayWithTextToCopy(const std::optional<PlAttributedString>& textToCopy);
    // The day after the last entry made ("New Entries Use Incremented Dates"), yesterday ("New
    // Entries Use Yesterdays Date") or today.
    QDate suggestedDateForNewEntry() const;
    // The sheet closed.
    void endNewEntrySession();
    // From the sheet, for the library: a new entry, and an entry moved or copied to another day.
    // An entry on display that was replaced or moved is shown anew, never saved back.
    void didCreateNewEntry(const std::shared_ptr<PFEntry>& entry);
    void didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry, const QDate& fromDate,
                                      bool byCopying);
    // The toolbar's new-entry button shows "newEntry_hl" while a new-entry command has its sheet
    // open.
    bool newEntryButtonHighlighted() const { return m_newEntryButtonHighlighted; }
    // The Services: pasteboards of MIME types and their bytes, offered on the session bus.
    void newEntryFromSelection(const QMap<QString, QByteArray>& pasteboard);
    void newSessionFromSelection(const QMap<QString, QByteArray>& pasteboard);
    void addSelectionToCurrentSession(const QMap<QString, QByteArray>& pasteboard);
    // Flat RTFD first, then RTF, then plain text (UTF-8); nothing when none of them reads.
    static std::optional<PlAttributedString> textFromPasteboard(const QMap<QString, QByteArray>& pasteboard);
    bool registerServices();

    // ---- Import and export (editor/TWJournal_OpenSave.cpp)
    // Tag 0: files made into entries through the new-entry sheet; other tags: one file into the
    // shown session at its selection.
    void importFileAction(QObject* sender = nullptr);
    // Tag 0: one document of the shown entry (the part the user chooses); other tags: one
    // document per selected entry into a chosen folder.
    void saveClearCopy(QObject* sender = nullptr);
    // The movie and sound clips of the shown session, into a chosen folder.
    void exportVideoClips(QObject* sender = nullptr);
    // The format pop-up of the export panels ("SaveAccessory": 0 rich text, 1 PDF, 2 HTML,
    // 3 Word), loaded once; false (after its log line) when it cannot be loaded.
    bool loadSaveAccessory();
    QWidget* saveCopyAccessoryView() const;
    QComboBox* saveCopyFormatPopup() const;
    // Writes `text` at `path` in the export format `index` (put in place when `batch` is
    // committed, when one is given); false after the "Save failed." alert.
    bool writeExportText(const PlAttributedString& text, const QString& path, int index,
                         PlSyncBatch* batch = nullptr);
    // From the new-entry sheet: the entries an import made or added a session to.
    void didImportEntries(const QList<std::shared_ptr<PFEntry>>& entries);

    // Library events from the entry manager, passed on to the hub.
    void didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& entry);
    void didDeleteSessionAtIndex(int index, const std::shared_ptr<PFEntry>& entry);
    void mergeMatchingJournalsNow();
    // The library's requests for the entry manager: delete a session of the shown entry (asked
    // first), show the shown entry's tags anew, show or hide the tag panel.
    void deleteSessionAtIndex(int sessionIndex) override;
    void entryTagsDidChange() override;
    void toggleTagPanelInView(QWidget* view) override;
    // After a restore, a sync from the target or a merge: while a quit waits, this is the cue
    // for the next quit pass; otherwise the library and the templates are read again.
    void backupOperationDidFinish() override;

private:
    friend class TWMainNib;

    // The drop box whose editor is the key window, if it is.
    TWDropBox* dropBoxEditorInKeyWindow() const;

    // The steps of the launch that settle the journals folder and the current journal.
    // A missing root: the one found in the home folder, or a new one; empty when the user quit.
    QString settleMissingRoot(const QString& missingRoot, bool* lastJournalFlag);
    // False when the user quit instead of giving the password.
    bool runLaunchPasswordIfRequired(const QString& root, bool alsoSetHasMainPassword);
    // The current journal, always a folder directly below the root.
    QString chooseCurrentJournal(const QString& root, bool lastJournalFlag, const QString& lastJournal);
    QString convertToSeveralJournals(const QString& root);
    void runWhatsNewUnlessNoticeShown();
    void finishLaunching();
    // Whether the shown entry may give way to `next` (nothing: several entries or the title
    // page): true for the shown entry itself and when nothing is edited, else the save check.
    bool mayReplaceShownEntry(const std::shared_ptr<PFEntry>& next);

    // Outlets (not owned), connected by TWMainNib.
    QPointer<TWKSRTabView> m_entryTabView;
    QPointer<TWJEntryManager> m_entryManager;
    QPointer<TWLibraryManager> m_libraryManager;
    QPointer<TWBackupManager> m_backupManager;
    QPointer<TWMainWindow> m_mainJournalWindow;
    QPointer<PlSearchField> m_searchField;
    QPointer<QMenu> m_searchFieldMenu;
    QPointer<TWKSplitView> m_mainSplitView;
    QPointer<TWKSplitView> m_entrySplitView;
    QPointer<TWViewSelectorControl> m_viewSelectorControl;
    QPointer<QAction> m_galleryMenuItem;
    QPointer<QAction> m_notesMenuItem;
    QPointer<QAction> m_libraryMenuItem;
    QPointer<QAction> m_dropBoxMenuItem;
    QPointer<QAction> m_gallerySlideshowMenuItem;
    QPointer<QMenu> m_windowMenu;
    QPointer<QWidget> m_saveCopyAccessoryView;
    QPointer<QComboBox> m_saveCopyFormatPopup;
    QPointer<QWidget> m_searchView;
    QPointer<QWidget> m_arrowView;
    QPointer<QMenu> m_entryTemplatesMenu;
    QPointer<QMenu> m_applicationDockMenu;

    // Created on demand; each clears its own reference when it goes away.
    TWPassProtection* m_passProtection = nullptr;
    TWJournalPrefs* m_preferencesObject = nullptr;
    TWJournalSetup* m_journalSetup = nullptr;
    TWBlogControl* m_blogControl = nullptr;
    TWNewEntry* m_newEntry = nullptr;
    TWUpdateControl* m_updater = nullptr;
    TWTipsControl* m_tips = nullptr;
    // The panes, sheets and windows of the main window's work, each held in a QPointer: a
    // controller that goes away clears its reference by itself too.
    QPointer<TWSearchControl> m_searchControl;
    QPointer<TWHyperlinker> m_hyperlinker;
    QPointer<TWJournalNotes> m_journalNotes;
    QPointer<TWDropBox> m_dropBox;
    QPointer<TWGalleryControl> m_galleryControl;
    QPointer<TWFullScreenControl> m_fullScreenControl;
    // The toolbar, the music player's watcher and the coalesced validation refresh.
    QPointer<PlToolbar> m_toolbar;
    PlMusicPlayerWatcher* m_musicPlayerWatcher = nullptr;
    QTimer* m_validationTimer = nullptr;
    // The focused text view's selection, watched: only that connection goes when the focus moves.
    QMetaObject::Connection m_watchedSelection;
    void scheduleValidation();
    void watchValidationInputs();
    void setPaneSegment(int segment, bool selected);
    // The divider positions of the panes that are shown, again once the window shows: on a window
    // not shown yet the split views have no size, and a restored position would be squeezed.
    void restoreDividersOnceShown();

protected:
    // Clicks and keys anywhere in the application schedule a validation refresh.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_isFullScreen = false;
    bool m_encryptFiles = false;
    QString m_pathStart;
    QString m_pathToJournal;
    QDate m_dateOfCurrentEntry;
    QVariantList m_fileViewRanges;
    bool m_isNewSelection = false;
    bool m_isRunningAccessory = false;
    bool m_finishedLaunching = false;
    QTimer* m_autosaveTimer = nullptr;
    QTimer* m_autosaveHoldTimer = nullptr; // polls until a held autosave firing may run
    bool m_autosaveHeld = false;
    bool m_saveInProgress = false;
    bool m_lastSaveFailed = false; // the last save of a shown entry failed: its text is unsaved
    bool m_noteDocumentEdited = false;
    bool m_newEntryButtonHighlighted = false;
    void setNewEntryButtonHighlighted(bool highlighted);
    void didEndSaveClearConcatenatedSheet(int returnCode, const QString& path);
    void didEndSaveClearMultiFilesSheet(int returnCode, const QString& folder);
    void didEndExportMovieFilesSheet(int returnCode, const QString& folder);
    void rememberSaveCopyDirectory(const QString& folder);
    TWNewEntry* newEntryController();
    void showStoredEntryAnew(const std::shared_ptr<PFEntry>& entry);
    bool servicesRequestRefused() const;
    void bringToFront();
    // The entry the editor shows is the object a sheet works on, whoever asked for its package.
    std::shared_ptr<PFEntry> shownObjectFor(const std::shared_ptr<PFEntry>& entry) const;
    PlDefaultModeTimer* m_lockoutTimer = nullptr;
    bool m_lockedOut = false;
    bool m_applicationIsQuitting = false;
    std::unique_ptr<PlAttributedString> m_exportText;
    QList<QPointer<QWidget>> m_archivedWindows;

    // The quit (TWJournalQuit.cpp). The two flags live for the whole run and are never reset:
    // each quit-time operation runs at most once.
    bool entryMayBeLeft();
    // The quit that nobody answers (a signal, the session's end): the entry is saved without
    // asking; when that fails, a copy is kept outside the journals folder and the next launch
    // says where.
    // `mayStartSync` false: no sync even with "Sync When Saving" (the session's save request).
    bool saveEntryUnasked(bool mayStartSync = true);
    void keepCopyOfUnsavedEntry(bool encrypted);
    // The entry on display was saved: a copy kept of an earlier text of it is no longer needed.
    void forgetKeptCopyOfEntry();
    // Saves and closes the drop box's editor; false when its file could not be written (an
    // unattended quit keeps a copy and goes on).
    bool dropBoxEditorMayBeLeft();
    // The drop box editor's text as a copy outside the journals folder, in place of the one kept
    // before.
    void keepCopyOfDropBoxText();
    void reportTextsLeftUnsaved();
    bool m_quitWaitsForSave = false; // an unattended quit waits for the save under way
    bool m_unsavedEntryKept = false;
    bool m_unsavedDropBoxTextKept = false;
    // The copies this run named for the next launch, replaced by newer ones.
    QString m_keptEntryCopy;
    QString m_keptDropBoxCopy;
    bool m_syncOnQuitStarted = false;
    bool m_backupOnQuitStarted = false;
    bool m_applicationIsTerminating = false;
    std::function<bool()> m_checkAndSaveForTesting;
    std::function<bool(bool, bool)> m_saveForTesting;

    // The user was shown a notice during this launch (an alert or what's new): the key reminder
    // and what's new then wait for another launch.
    bool m_noticeShownDuringLaunch = false;
    bool m_terminatedDuringLaunch = false;
    int m_launchExitCode = 0;
};
