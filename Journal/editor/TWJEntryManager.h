#pragma once

#include "PlAttributedString.h"
#include "TWHeaderUtil.h"
#include "TWKSRTabView.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class PFEntry;
class QDialog;
class QLineEdit;
class QPushButton;
class QTextDocument;
class ScalingScrollView;
class TWEntryView;
class TWJSessionDelegate;
class TWJournal;
class TWTagContainerView;

// The entry editing area of the main window: the displayed entry as one tab per session in the
// session tab view, each tab a text view in a zooming frame with its own session controller. It
// has three display states: one entry (editable tabs), the current journal's title page (no entry:
// one read-only tab) and the joined text of several entries (one tab whose changes are never
// saved). It gathers the session texts when the entry is saved and relays a few requests of the
// session controllers to the main controller. The main window description's loader creates it.
//
// There is always at least one tab, and tab 0's controller is mainSessionDelegate(), made with the
// manager and kept for its whole life. Tabs and controllers come and go only at the end, so an
// index that survives keeps its view and, unless the entry changed, its text.
class TWJEntryManager : public QObject, public TWKSRTabViewDelegate
{
    Q_OBJECT

public:
    explicit TWJEntryManager(QObject* parent = nullptr);
    ~TWJEntryManager() override;

    void awakeFromNib();

    // Outlets.
    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* value);
    TWKSRTabView* entryTabView() const { return m_entryTabView; }
    void setEntryTabView(TWKSRTabView* view) { m_entryTabView = view; }
    // The item that shows the state of "EntryView Continuous Spell Checking".
    void setSpellCheckToggle(QAction* toggle) { m_spellCheckToggle = toggle; }
    // The menu every session view shows on a Ctrl-click.
    QMenu* entryViewMenu() const { return m_entryViewMenu; }
    void setEntryViewMenu(QMenu* menu) { m_entryViewMenu = menu; }
    // The item titled "Show Session Tabs" or "Hide Session Tabs".
    void setShowTabsMenuItem(QAction* item) { m_showTabsMenuItem = item; }

    // The displayed entry; replacing it unloads the texts of the one before.
    std::shared_ptr<PFEntry> currentEntry() const { return m_currentEntry; }
    void setCurrentEntry(const std::shared_ptr<PFEntry>& entry);
    // Element i controls tab i.
    const QList<TWJSessionDelegate*>& sessionDelegates() const { return m_sessionDelegates; }
    TWJSessionDelegate* mainSessionDelegate() const { return m_mainSessionDelegate; }
    // Text for the next new session, kept as a copy.
    std::optional<PlAttributedString> textToCopy() const { return m_textToCopy; }
    void setTextToCopy(const std::optional<PlAttributedString>& text) { m_textToCopy = text; }

    // Display (the main controller's display operations).
    void displayTitlePageForJournalAtPath(const QString& path);
    void displayCurrentEntryWithSelectedSessionAtIndex(int index, bool entrySelectionChanged);
    void displayMultipleEntriesText(const PlAttributedString& text);
    TWTextAttributes blankEntryTypingAttributes() const;
    void selectRangeAndScrollToVisible(int location, int length);

    // The tab strip.
    void showSessionTabs(QObject* sender = nullptr);
    void srTabViewDidSelectTabViewItem(TWKSRTabView* tabView, TWKSRTabViewItem* item) override;

    // Queries.
    TWEntryView* currentEntryView() const;
    QColor backgroundColorOfCurrentView() const;
    int indexOfSelectedSession() const;
    QTextDocument* textStorageForSessionAtIndex(int index) const;
    QTextDocument* architecturalTextStorageForSessionAtIndex(int index) const;
    // (start, length) of the view's selection.
    QList<QPair<int, int>> selectedRangesForSessionViewAtIndex(int index) const;
    bool selectedSessionHasSelectedText() const;
    PlAttributedString textSelectedInSelectedSession() const;
    TWEntryView* viewAtIndex(int index) const;

    // Programmatic insertion: one undoable change that marks the session like typing.
    void insertTextInCurrentView(const PlAttributedString& text);
    void addTextToCurrentView(const PlAttributedString& text);

    void changeAllEntryViewsExcept(TWEntryView* view, const QColor& color);
    void galleryDidChange(const QVariantMap& userInfo);
    // A session was renamed elsewhere (the library outline, a replace in session titles): for
    // the shown entry, whichever object of its package was renamed, the tab, the title line of
    // the text and the entry take the new title, and the session counts as edited (saved at once
    // in constant mode). Other entries are not the editor's.
    void sessionTitleDidChange(PFEntry* entry, const QVariantMap& userInfo);

    // Gathers the first n session texts (n sessions), then hands them to the entry and writes it.
    // False without a current entry, when a session refused to hand back its text (no key) or the
    // write failed; the texts stay shown either way.
    bool saveCurrentEntry();
    // A copy of the current entry holding the texts as shown, written nowhere (the copy's package
    // path is the entry's). nullptr without a current entry or when a text cannot be encrypted.
    std::shared_ptr<PFEntry> copyOfCurrentEntryAsShown();

    // The dirty mark: any session edited, and whether any view differs from its stored text.
    bool isAnySessionEdited() const;
    bool hasUnsavedText() const;
    // A controller's edited flag changed: the main window's mark follows.
    void sessionEditedStateDidChange();
    // Empties every session view's undo stack (nothing reaches back into another entry).
    void removeAllUndoActions();

    // Constant autosave: "Autosave Entries" and "Autosave Entries Constant" both on, so every
    // change of the shown entry is saved as it is made.
    static bool isConstantAutosave();

    // Relays for the session controllers.
    bool twJournalSelectEntryAtPath(const QString& path);
    int twJournalNumberOfSelectedEntries() const;
    bool twJournalSaveEntryPrompted(bool prompted, bool synchronizeTarget);
    QString twJournalPathStart() const;
    QString twJournalPathToJournal() const;
    std::optional<PlAttributedString> printOutputForCurrentEntry();

    // Tab building.
    void addInitialTabViewItem();
    ScalingScrollView* scrollViewWithEmbeddedEntryView(TWEntryView** view);

    // ---- Session commands and the tag panel (TWJEntryManager_Sessions.cpp)

    static QString newSessionDescriptionName() { return QStringLiteral("NewSession"); }
    // The receivers of the menu items "New Session...", "New Session From Selected Text...",
    // "Change Session Title..." and "Show/Hide Session Tabs", with their rules.
    void installMenuCommands();
    bool validateMenuItem(QAction* item);

    // A new session for the shown entry: the tab strip's "+" and its "Create New Session" item,
    // the menus, and the Services handler after it set the text to copy. A menu item tagged 1001
    // makes the selection of the main window's focused text view the text to copy. Opens the
    // "NewSession" window (a normal window, loaded once) with the time as title.
    void newSessionAction(QObject* sender) override;
    // The same window, to rename the selected session.
    void editSessionAction(QObject* sender = nullptr);
    // The window's buttons. The window belongs to the entry and the session it was opened for:
    // when the shown entry changes (or moves to another package) it closes as if cancelled.
    void createNewSessionAction(QObject* sender = nullptr);
    void applySessionEditAction(QObject* sender = nullptr);
    void cancelNewSessionAction(QObject* sender = nullptr);
    // The title field changed: the confirm button is enabled exactly when it holds text.
    void controlTextDidChange(const QString& text);
    QDialog* newSessionWindow() const;
    QLineEdit* newSessionTitleField() const;
    QPushButton* newSessionCreateButton() const;

    // The tab strip's close button and the library: asks "Delete Session?", saves the entry and
    // only then removes the session; the tabs are shown again from the entry. An index out of
    // range and the only session are left alone.
    void deleteSessionAtIndex(int index) override;

    // Shows the tag panel (the tag strip in panel mode, 22 high) on top of the view's first
    // child, or takes it away again.
    void toggleTagPanelInView(QWidget* view);
    TWTagContainerView* tagPanel() const;
    // A tag button was clicked: the shown entry gets or loses the tag (stored at once); without
    // an entry the button goes back to mixed.
    void entryTagButtonClicked(qint64 tagID, int state);
    // The tags or the shown entry's tags changed elsewhere: the panel shows them anew.
    void entryTagsDidChange();

private:
    bool loadNewSessionWindow();
    void showNewSessionWindow(const QString& title, const QString& fieldText, const QString& confirmTitle);
    void closeNewSessionWindow();
    // Whether the shown entry is still the one (and in the package) the window was opened for.
    bool newSessionWindowBelongsToShownEntry() const;
    // The shown entry's session `index` takes a new title: its tab, its record (unless it has
    // it already) and the line of its text that holds exactly the old title; then it is saved
    // at once in constant mode, else marked edited.
    void renameShownSession(int index, const QString& oldTitle, const QString& title, bool setEntryTitle);
    QVariantMap tagPanelSettings() const;
    void refreshTagPanelStates();

    void removeLastTab();
    // Down to tab 0, the main session's, which is made first when there is no tab.
    void keepOnlyFirstTab();
    TWJSessionDelegate* controllerAtIndex(int index) const;

    QPointer<TWJournal> m_twJournal;
    QPointer<QAction> m_spellCheckToggle;
    QPointer<QMenu> m_entryViewMenu;
    QPointer<QAction> m_showTabsMenuItem;
    QPointer<TWKSRTabView> m_entryTabView;
    std::shared_ptr<PFEntry> m_currentEntry;
    QList<TWJSessionDelegate*> m_sessionDelegates;
    TWJSessionDelegate* m_mainSessionDelegate = nullptr;
    std::optional<PlAttributedString> m_textToCopy;
    bool m_loadingAccessory = false;
    // While tabs are built, their selection messages are not the user's choice of a session.
    bool m_buildingTabs = false;

    // The "NewSession" window and what it was opened for.
    QPointer<QDialog> m_newSessionWindow;
    QPointer<QLineEdit> m_newSessionTitleField;
    QPointer<QPushButton> m_newSessionCreateButton;
    bool m_newSessionRenames = false;
    std::weak_ptr<PFEntry> m_newSessionEntry;
    QString m_newSessionPackagePath;
    int m_newSessionIndex = -1;
    QPointer<TWTagContainerView> m_tagPanel;
};
