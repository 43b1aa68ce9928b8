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
class QTextDocument;
class ScalingScrollView;
class TWEntryView;
class TWJSessionDelegate;
class TWJournal;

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

private:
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
};
