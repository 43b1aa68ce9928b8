/*
 * Shows the sessions of the current entry in tabs, each with a view and a TWJSessionDelegate, and
 * carries their texts back into the entry on saving. Tabs, m_sessionDelegates and the entry's
 * sessions share one index, which displaying, saving and renaming rely on. On display the entry's
 * data goes through the controllers into the views; on saving the texts are first gathered from
 * the controllers and enter the entry only when none was refused. The title page and the text of
 * several entries borrow tab 0 while there is no current entry, so saveCurrentEntry does not write
 * them.
 */
#include "TWJEntryManager.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlRichText.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "PlUserName.h"
#include "ScalingScrollView.h"
#include "TWAppDefaultsKeys.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWEditorNotifications.h"
#include "TWEntryView.h"
#include "TWJSessionDelegate.h"
#include "TWJournal.h"
#include "TWJournalNotes.h"
#include "TWLibraryManager.h"
#include "TWTitleUtil.h"

#include <QAction>
#include <QDir>
#include <QLocale>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The texts of the entry's sessions as their views show them; false when one cannot be encrypted.
bool gatherShownTexts(const PFEntry& entry, const QList<TWJSessionDelegate*>& delegates,
                      QList<TWJSessionDelegate::SessionData>* handed)
{
    // The smaller of the two counts is the limit. An entry without sessions still has the
    // controller of tab 0, which is then not asked.
    const int sessions = int(entry.sessions().size());
    TWCryptoUtil crypto;
    for (int i = 0; i < sessions && i < delegates.size(); ++i) {
        TWJSessionDelegate::SessionData data = delegates.at(i)->sessionDataFromTextHasBeenEdited(&crypto);
        if (data.kind == TWJSessionDelegate::SessionData::Kind::Refused) {
            PlLog::log(
                QStringLiteral("Did not save the entry at path:%1: a session's text could not be encrypted")
                    .arg(entry.packagePath()));
            // One refusal ends the gathering. The list may be partly filled by then, so a caller
            // must not use it after false.
            return false;
        }
        // Added for each session asked, even one that has no data to give, so that the position in
        // the list is the session's index.
        handed->append(data);
    }
    return true;
}

void putTextsInEntry(const QList<TWJSessionDelegate::SessionData>& handed, PFEntry& entry)
{
    // One moment for the whole list, so sessions stored together carry the same time.
    const double now = PlTimeStamp::nowReferenceSeconds();
    for (int i = 0; i < handed.size(); ++i) {
        // A session that hands over no data keeps the bytes it already has in the entry.
        if (handed.at(i).kind != TWJSessionDelegate::SessionData::Kind::Data)
            continue;
        entry.setData(handed.at(i).data, i);
        // Data can come from a session that was not edited; only an edit moves the session's time.
        if (handed.at(i).edited)
            entry.setTimeLastUpdated(now, i);
    }
}

} // namespace

TWJEntryManager::TWJEntryManager(QObject* parent) : QObject(parent)
{
    m_loadingAccessory = false;
    m_mainSessionDelegate = new TWJSessionDelegate(this);
    m_mainSessionDelegate->setEntryManager(this);
    // The controller of tab 0 is in the list before any tab exists and gets its view in
    // addInitialTabViewItem. removeLastTab leaves at least one controller, so the list does not
    // become empty.
    m_sessionDelegates = {m_mainSessionDelegate};
    PlNotificationCenter::defaultCenter().addObserver(
        this, TWEditorNotifications::galleryDidChange(),
        [this](const PlNotification& notification) { galleryDidChange(notification.userInfo); });
    PlNotificationCenter::defaultCenter().addObserver(
        this, PFEntry::sessionTitleChangedNotification, [this](const PlNotification& notification) {
            // A sender that is no entry arrives as null, which sessionTitleDidChange ignores.
            sessionTitleDidChange(dynamic_cast<PFEntry*>(notification.sender.data()), notification.userInfo);
        });
}

TWJEntryManager::~TWJEntryManager()
{
    // The observers go first, so that no notification arrives while the entry is being let go.
    PlNotificationCenter::defaultCenter().removeObserver(this);
    setCurrentEntry(nullptr);
}

void TWJEntryManager::awakeFromNib()
{
    if (m_loadingAccessory)
        return;
    if (m_entryTabView) {
        m_entryTabView->setDelegate(this);
        if (m_entryTabView->numberOfItems() == 0)
            addInitialTabViewItem();
    }
    if (m_spellCheckToggle) {
        m_spellCheckToggle->setCheckable(true);
        m_spellCheckToggle->setChecked(
            defaults().boolForKey(TWAppDefaultsKeys::entryViewContinuousSpellChecking));
    }
    // showSessionTabs is a toggle: starting from a shown strip it hides the strip and writes the
    // same true back into the preference.
    if (defaults().boolForKey(TWAppDefaultsKeys::hideSessionTabs))
        showSessionTabs(nullptr);
    installMenuCommands();
}

void TWJEntryManager::setCurrentEntry(const std::shared_ptr<PFEntry>& entry)
{
    // Going on with the same entry would unload its data while it is still the current one.
    if (m_currentEntry == entry)
        return;
    // The entry object may live on elsewhere without its data;
    // displayCurrentEntryWithSelectedSessionAtIndex loads it again when it is next shown.
    if (m_currentEntry)
        m_currentEntry->unloadEntryData();
    m_currentEntry = entry;
    // The "NewSession" window belongs to the entry it was opened for.
    if (m_newSessionWindow && m_newSessionWindow->isVisible())
        cancelNewSessionAction();
}

// ---- Building tabs

ScalingScrollView* TWJEntryManager::scrollViewWithEmbeddedEntryView(TWEntryView** view)
{
    auto* scrollView = new ScalingScrollView;
    auto* textView = new TWEntryView;
    textView->setAccessibleName(QStringLiteral("Entry text"));
    // Always shown, as the platform's text views show it: a bar that came and went would change
    // the viewport's width while a long text is laid out, and QTextEdit then lays it out again
    // from the top (the text never settled).
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setEntryViewMenu(m_entryViewMenu);
    // Wide pictures shrink to the text width.
    textView->setScalesAttachmentsDown(true);
    scrollView->setDocumentView(textView);
    if (view)
        *view = textView;
    return scrollView;
}

void TWJEntryManager::addInitialTabViewItem()
{
    if (!m_entryTabView)
        return;
    TWEntryView* view = nullptr;
    ScalingScrollView* scrollView = scrollViewWithEmbeddedEntryView(&view);
    view->setDelegate(m_mainSessionDelegate);
    // The tie has to go both ways: the view reports to its delegate, and the controller is asked
    // for its view when the text is shown or the background changes.
    m_mainSessionDelegate->setSessionView(view);
    m_entryTabView->addItemWithLabel(QString(), scrollView);
    scrollView->initializeView();
}

void TWJEntryManager::removeLastTab()
{
    // Both callers remove tabs only while there is more than one, so the index is at least 1 and
    // tab 0 is not removed here.
    const int last = m_entryTabView->numberOfItems() - 1;
    m_entryTabView->removeItemAtIndex(last);
    // With three tabs and three controllers, last is 2 and the third controller goes too. The
    // floor of 1 protects the controller of tab 0.
    if (m_sessionDelegates.size() > std::max(last, 1)) {
        // The controller may be on the call stack (a link click that selected another entry).
        TWJSessionDelegate* controller = m_sessionDelegates.takeLast();
        // Retired at once, but deleted only when control is back in the event loop.
        controller->retire();
        controller->deleteLater();
    }
}

void TWJEntryManager::keepOnlyFirstTab()
{
    m_buildingTabs = true;
    if (m_entryTabView->numberOfItems() == 0)
        addInitialTabViewItem();
    while (m_entryTabView->numberOfItems() > 1)
        removeLastTab();
    m_buildingTabs = false;
}

TWJSessionDelegate* TWJEntryManager::controllerAtIndex(int index) const
{
    return index >= 0 && index < m_sessionDelegates.size() ? m_sessionDelegates.at(index) : nullptr;
}

// ---- Display

void TWJEntryManager::displayCurrentEntryWithSelectedSessionAtIndex(int index, bool entrySelectionChanged)
{
    if (!m_entryTabView || !m_currentEntry)
        return;
    // The title page and the text of several entries hide the strip; an entry brings it back
    // unless the preference hides it.
    if (!m_entryTabView->isTabShown() && !defaults().boolForKey(TWAppDefaultsKeys::hideSessionTabs))
        m_entryTabView->setTabShown(true);
    if (!m_currentEntry->isDataLoaded())
        m_currentEntry->loadEntryData();

    const int sessions = int(m_currentEntry->sessions().size());
    // An entry without sessions keeps tab 0, empty and read-only.
    const int tabs = std::max(sessions, 1);
    // Adding and removing tabs can move the selection. While the flag is set,
    // srTabViewDidSelectTabViewItem does not store such moves in the entry as its selected
    // session.
    m_buildingTabs = true;
    if (m_entryTabView->numberOfItems() == 0)
        addInitialTabViewItem();
    // Surplus tabs go from the end and the others are used again: from five sessions to two, tabs
    // 4, 3 and 2 go.
    while (m_entryTabView->numberOfItems() > tabs)
        removeLastTab();

    // One key lookup for the whole display: a missing key is told once, not once per session.
    TWCryptoUtil crypto;
    bool keyMissing = false;
    const QString dateLabel = QLocale().toString(m_currentEntry->entryDate(), QLocale::LongFormat);
    for (int i = 0; i < tabs; ++i) {
        bool isNew = false;
        if (i >= m_entryTabView->numberOfItems()) {
            auto* controller = new TWJSessionDelegate(this);
            controller->setEntryManager(this);
            TWEntryView* view = nullptr;
            ScalingScrollView* scrollView = scrollViewWithEmbeddedEntryView(&view);
            view->setDelegate(controller);
            controller->setSessionView(view);
            m_entryTabView->addItemWithLabel(QStringLiteral("new"), scrollView);
            scrollView->initializeView();
            m_sessionDelegates.append(controller);
            isNew = true;
        }
        const QString title = i < sessions
                                  ? m_currentEntry->sessions().at(i).value(QStringLiteral("title")).toString()
                                  : QString();
        // The entry's date stands in for a missing title, also on the empty tab of an entry
        // without sessions.
        m_entryTabView->setLabel(title.isEmpty() ? dateLabel : title, i);

        TWJSessionDelegate* controller = controllerAtIndex(i);
        if (!controller)
            continue;
        // When the same entry is displayed again, for instance with a session more, only new tabs
        // are filled. Filling the others too would put the entry's stored data over text that is
        // being edited.
        if (isNew || entrySelectionChanged) {
            controller->setSessionData(i < sessions ? m_currentEntry->dataForSessionAtIndex(i) : QVariant());
            controller->displayText(crypto, keyMissing);
        }
        // displayTitlePageForJournalAtPath turns undo off in the document of tab 0, and that view
        // is used again here.
        if (QTextDocument* undo = controller->undoManagerForTextView(controller->sessionView());
            undo && !undo->isUndoRedoEnabled())
            undo->setUndoRedoEnabled(true);
    }
    // Cleared before the selection below, so that this one can be stored in the entry as its
    // selected session.
    m_buildingTabs = false;

    // A stored index comes from the entry's information file, which may come from elsewhere.
    if (index < 0 || index >= m_entryTabView->numberOfItems())
        index = 0;
    m_entryTabView->selectItemAtIndex(index);
    refreshTagPanelStates();
}

void TWJEntryManager::displayTitlePageForJournalAtPath(const QString& path)
{
    if (!m_entryTabView)
        return;
    if (m_entryTabView->isTabShown())
        m_entryTabView->setTabShown(false);
    // The entry is let go before the tabs are taken down, so that no change of tab is stored in
    // it.
    setCurrentEntry(nullptr);

    keepOnlyFirstTab();
    if (!path.isEmpty())
        m_entryTabView->setLabel(PlFileUtil::lastPathComponent(path), 0);

    TWJSessionDelegate* controller = m_mainSessionDelegate;
    TWEntryView* view = controller->sessionView();
    if (!view)
        return;
    // The page is nobody's session text: nothing to hand back, nothing edited.
    controller->setSessionData(QVariant());
    controller->setSessionTextFromFile(std::nullopt);
    controller->setDocumentEdited(false);
    view->document()->setUndoRedoEnabled(false);
    view->setReadOnly(false);
    view->moveCursor(QTextCursor::Start);
    // Taken off before the text changes, so that neither emptying the view nor filling in the page
    // is reported to a delegate.
    view->setDelegate(nullptr);
    view->setAttributedText(PlAttributedString());

    // An empty path leaves tab 0 blank and read-only.
    if (!path.isEmpty()) {
        const QString name = PlUserName::fullUserName();
        // With a journal set, its own folder decides which title page is read, and `path` gives
        // only the tab's label.
        const QString journal = m_twJournal ? m_twJournal->pathToJournal() : path;
        const QString file = TWTitleUtil::sharedInstance().titlePagePathForJournal(journal);
        QColor background;
        const PlAttributedString page =
            TWTitleUtil::sharedInstance().textForTitleWithName(name, file, &background);
        // White replaces a missing colour, so that the background of the entry shown before does
        // not stay behind the page.
        view->setBackgroundColor(background.isValid() ? background : QColor(Qt::white));
        view->setAttributedText(page);
        view->moveCursor(QTextCursor::Start);
    }
    view->setReadOnly(true);
    refreshTagPanelStates();
}

void TWJEntryManager::displayMultipleEntriesText(const PlAttributedString& text)
{
    if (!m_entryTabView)
        return;
    m_entryTabView->setTabShown(false);
    setCurrentEntry(nullptr);
    keepOnlyFirstTab();

    TWJSessionDelegate* controller = m_mainSessionDelegate;
    // The controller of tab 0 must not go on holding the data of the entry shown before, now that
    // its view shows something else.
    controller->setSessionData(QVariant());
    controller->setSessionTextFromFile(std::nullopt);
    if (TWEntryView* view = viewAtIndex(0)) {
        // The text can be edited and undone, for instance before printing, but saveCurrentEntry
        // turns it down because there is no current entry.
        view->setReadOnly(false);
        view->document()->setUndoRedoEnabled(true);
        view->setAttributedText(text);
        view->moveCursor(QTextCursor::Start);
    }
    refreshTagPanelStates();

    // The text is already on show at this point, so the preference skips only the warning.
    if (defaults().boolForKey(TWAppDefaultsKeys::suppressMultiSelectionWarning))
        return;
    PlAlert alert(
        QStringLiteral("Multiple Entries Selected"),
        QStringLiteral("You have selected more than one entry. Multiple selection is intended for "
                       "printing/exporting ranges of entries. Any changes you make to the entries' text "
                       "while in this mode will NOT be saved. To make permanent, saveable changes to an "
                       "entry, you must select that entry individually."),
        {QStringLiteral("OK")});
    alert.setShowsSuppressionButton(true);
    alert.runModal();
    PlLog::log(QStringLiteral("[[alert suppressionButton] state] = %1")
                   .arg(alert.suppressionButtonChecked() ? 1 : 0));
    if (alert.suppressionButtonChecked())
        defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
}

TWTextAttributes TWJEntryManager::blankEntryTypingAttributes() const
{
    const QString journal = m_twJournal ? m_twJournal->pathToJournal() : QString();
    return TWHeaderUtil::sharedUtility().bodyAttributesForJournal(PlFileUtil::lastPathComponent(journal));
}

void TWJEntryManager::selectRangeAndScrollToVisible(int location, int length)
{
    TWEntryView* view = currentEntryView();
    if (!view)
        return;
    // characterCount() includes the closing paragraph separator: a text of 10 characters counts
    // 11, and its cursor positions run from 0 to 10. Location 8 with length 5 therefore selects 8
    // to 10 instead of being refused by the cursor.
    const int last = view->document()->characterCount() - 1;
    QTextCursor cursor(view->document());
    cursor.setPosition(std::clamp(location, 0, last));
    cursor.setPosition(std::clamp(location + length, 0, last), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    view->scrollRangeToVisible(location, length);
}

// ---- Tab strip

void TWJEntryManager::showSessionTabs(QObject*)
{
    if (!m_entryTabView)
        return;
    // The state before the toggle. A strip that is shown now is about to be hidden, so the same
    // value serves as the new "hide" preference and decides that the menu offers to show it again.
    const bool shown = m_entryTabView->isTabShown();
    if (m_showTabsMenuItem)
        m_showTabsMenuItem->setText(shown ? QStringLiteral("Show Session Tabs")
                                          : QStringLiteral("Hide Session Tabs"));
    defaults().setBool(shown, TWAppDefaultsKeys::hideSessionTabs);
    m_entryTabView->setTabShown(!shown);
}

void TWJEntryManager::srTabViewDidSelectTabViewItem(TWKSRTabView* tabView, TWKSRTabViewItem*)
{
    if (m_buildingTabs || !m_currentEntry || !tabView)
        return;
    m_currentEntry->setSelectedSession(tabView->selectedIndex());
}

// ---- Queries

TWEntryView* TWJEntryManager::viewAtIndex(int index) const
{
    if (!m_entryTabView || index < 0 || index >= m_entryTabView->numberOfItems())
        return nullptr;
    auto* scrollView = qobject_cast<ScalingScrollView*>(m_entryTabView->viewAtIndex(index));
    return scrollView ? scrollView->documentView() : nullptr;
}

TWEntryView* TWJEntryManager::currentEntryView() const
{
    // An index outside the tabs makes viewAtIndex answer null, so callers have to check the view
    // even when there is a tab view.
    return m_entryTabView ? viewAtIndex(m_entryTabView->selectedIndex()) : nullptr;
}

QColor TWJEntryManager::backgroundColorOfCurrentView() const
{
    TWEntryView* view = currentEntryView();
    return view ? view->backgroundColor() : QColor();
}

int TWJEntryManager::indexOfSelectedSession() const
{
    return m_entryTabView ? m_entryTabView->selectedIndex() : -1;
}

QTextDocument* TWJEntryManager::textStorageForSessionAtIndex(int index) const
{
    TWEntryView* view = viewAtIndex(index);
    return view ? view->document() : nullptr;
}

QTextDocument* TWJEntryManager::architecturalTextStorageForSessionAtIndex(int index) const
{
    // A view draws from its own document; there is no second storage behind it.
    return textStorageForSessionAtIndex(index);
}

QList<QPair<int, int>> TWJEntryManager::selectedRangesForSessionViewAtIndex(int index) const
{
    TWEntryView* view = viewAtIndex(index);
    if (!view)
        return {};
    const QTextCursor cursor = view->textCursor();
    // The pair is location and length, not start and end: a selection from 4 to 9 gives 4 and 5.
    // Without a selection the length is 0 at the cursor.
    return {{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()}};
}

bool TWJEntryManager::selectedSessionHasSelectedText() const
{
    TWEntryView* view = currentEntryView();
    return view && view->textCursor().hasSelection();
}

PlAttributedString TWJEntryManager::textSelectedInSelectedSession() const
{
    TWEntryView* view = currentEntryView();
    return view ? PlRichText::fromSelection(view->textCursor()) : PlAttributedString();
}

void TWJEntryManager::insertTextInCurrentView(const PlAttributedString& text)
{
    TWEntryView* view = currentEntryView();
    if (!view || view->isReadOnly())
        return;
    view->insertAttributedText(text);
}

void TWJEntryManager::addTextToCurrentView(const PlAttributedString& text)
{
    TWEntryView* view = currentEntryView();
    if (!view || view->isReadOnly())
        return;
    // Moving to the end also drops the selection, so the new text comes after the old instead of
    // at the place the user was working.
    view->moveCursor(QTextCursor::End);
    view->insertAttributedText(text);
}

void TWJEntryManager::changeAllEntryViewsExcept(TWEntryView* view, const QColor& color)
{
    if (!m_currentEntry)
        return;
    // The entry takes the colour in any case; `view` is left out only of the loop below.
    m_currentEntry->setEntryBackgroundColor(color);
    for (TWJSessionDelegate* controller : std::as_const(m_sessionDelegates)) {
        if (controller->sessionView() && controller->sessionView() != view)
            controller->sessionView()->setBackgroundColor(color);
    }
    if (TWJournalNotes* notes = m_twJournal ? m_twJournal->journalNotes() : nullptr)
        notes->setNoteViewBackgroundColor(color);
}

void TWJEntryManager::galleryDidChange(const QVariantMap& userInfo)
{
    if (!m_currentEntry)
        return;
    m_currentEntry->setGalleryInfo(userInfo.value(QStringLiteral("imageFiles")).toList());
    // Stored right away, without waiting for saveCurrentEntry, so a change of the gallery does not
    // depend on the text being saved.
    m_currentEntry->saveGalleryInfo();
}

void TWJEntryManager::sessionTitleDidChange(PFEntry* entry, const QVariantMap& userInfo)
{
    // Entries are matched by package path, because two objects can stand for one package. Cleaning
    // makes "/a/b/" and "/a/b" equal.
    if (!entry || !m_currentEntry || !m_entryTabView ||
        QDir::cleanPath(entry->packagePath()) != QDir::cleanPath(m_currentEntry->packagePath()))
        return;
    const int index = userInfo.value(QStringLiteral("index")).toInt();
    TWJSessionDelegate* controller = controllerAtIndex(index);
    // controllerAtIndex also turns away a negative index, so only a tab that exists is renamed.
    if (!controller || index >= m_entryTabView->numberOfItems())
        return;
    const QString title = userInfo.value(QStringLiteral("title")).toString();
    // The last argument below is false in one case only: the sender is the very entry object shown
    // here and there was no old title.
    const QString oldTitle = userInfo.value(QStringLiteral("oldTitle")).toString();
    // The renamed object may be another one of the same package (the library's): the entry the
    // editor saves takes the title too.
    renameShownSession(index, oldTitle, title, !oldTitle.isEmpty() || entry != m_currentEntry.get());
}

// ---- Saving and the dirty mark

bool TWJEntryManager::saveCurrentEntry()
{
    if (!m_currentEntry) {
        PlLog::log(QStringLiteral("Cannot save current entry. Current entry is nil."));
        return false;
    }
    // Every text is gathered before the entry changes, so a refusal leaves the entry as it was.
    QList<TWJSessionDelegate::SessionData> handed;
    if (!gatherShownTexts(*m_currentEntry, m_sessionDelegates, &handed))
        return false;
    putTextsInEntry(handed, *m_currentEntry);
    // The note reaches the entry only here, while the notes drawer is there; a note that could
    // not be read gives nothing, so its bytes stay as they are.
    TWJournalNotes* notes = m_twJournal ? m_twJournal->journalNotes() : nullptr;
    if (notes) {
        if (const std::optional<QByteArray> note = notes->textData(m_currentEntry.get()))
            m_currentEntry->setNoteData(*note);
    }
    // A failed write returns before the controllers refresh their copies of the saved text,
    // although the entry object already holds the new texts.
    if (!m_currentEntry->saveEntryData())
        return false;
    for (int i = 0; i < handed.size(); ++i) {
        // The list was filled in the order of the controllers and is no longer than theirs, so the
        // index fits both.
        if (handed.at(i).edited)
            m_sessionDelegates.at(i)->refreshCopyOfTextFromFile();
    }
    // A failed save keeps the note marked, with its undo steps.
    if (notes)
        notes->setDocumentEdited(false);
    return true;
}

std::shared_ptr<PFEntry> TWJEntryManager::copyOfCurrentEntryAsShown()
{
    if (!m_currentEntry)
        return nullptr;
    QList<TWJSessionDelegate::SessionData> handed;
    if (!gatherShownTexts(*m_currentEntry, m_sessionDelegates, &handed))
        return nullptr;
    // The texts go into the copy alone, so the current entry keeps its last stored data and
    // nothing is written to disk here. Null means either no current entry or a text that could not
    // be encrypted.
    std::shared_ptr<PFEntry> copy = m_currentEntry->copy();
    putTextsInEntry(handed, *copy);
    return copy;
}

bool TWJEntryManager::isAnySessionEdited() const
{
    for (const TWJSessionDelegate* controller : m_sessionDelegates) {
        if (controller->isDocumentEdited())
            return true;
    }
    return false;
}

bool TWJEntryManager::hasUnsavedText() const
{
    // Without a current entry, as with the title page or several entries, nothing counts as
    // unsaved. isAnySessionEdited has no such condition and goes by the controllers alone.
    if (!m_currentEntry)
        return false;
    for (const TWJSessionDelegate* controller : m_sessionDelegates) {
        if (controller->hasUnsavedText())
            return true;
    }
    return false;
}

void TWJEntryManager::sessionEditedStateDidChange()
{
    if (m_twJournal)
        m_twJournal->updateDocumentEditedMark();
}

void TWJEntryManager::removeAllUndoActions()
{
    for (TWJSessionDelegate* controller : std::as_const(m_sessionDelegates)) {
        if (QTextDocument* undo = controller->undoManagerForTextView(controller->sessionView()))
            undo->clearUndoRedoStacks();
    }
}

// ---- Relays

bool TWJEntryManager::isConstantAutosave()
{
    // The constant kind counts only while autosave as a whole is switched on.
    return defaults().boolForKey(TWDefaultsKeys::autosaveEntriesConstant) &&
           defaults().boolForKey(TWDefaultsKeys::autosaveEntries);
}

bool TWJEntryManager::twJournalSelectEntryAtPath(const QString& path)
{
    // A false answer leaves the selection alone, so the entry on show is not replaced before its
    // changes are dealt with.
    if (!m_twJournal || !m_twJournal->checkAndSaveIfNeeded())
        return false;
    if (TWLibraryManager* library = m_twJournal->libraryManager())
        library->selectEntryAtPath(path);
    // True says that the current entry was dealt with, not that `path` was found; it is also the
    // answer when there is no library manager.
    return true;
}

int TWJEntryManager::twJournalNumberOfSelectedEntries() const
{
    TWLibraryManager* library = m_twJournal ? m_twJournal->libraryManager() : nullptr;
    return library ? library->numberOfSelectedEntries() : 0;
}

bool TWJEntryManager::twJournalSaveEntryPrompted(bool prompted, bool synchronizeTarget)
{
    // Without a journal the answer is false, which a caller cannot tell from a save that did not
    // happen.
    return m_twJournal && m_twJournal->saveEntryPrompted(prompted, synchronizeTarget);
}

QString TWJEntryManager::twJournalPathStart() const
{
    return m_twJournal ? m_twJournal->pathStart() : QString();
}

QString TWJEntryManager::twJournalPathToJournal() const
{
    return m_twJournal ? m_twJournal->pathToJournal() : QString();
}

std::optional<PlAttributedString> TWJEntryManager::printOutputForCurrentEntry()
{
    // No value means that there is no journal to ask, which differs from a text that is empty.
    if (!m_twJournal)
        return std::nullopt;
    return m_twJournal->textToSendForFunction(QStringLiteral("print"));
}

TWJournal* TWJEntryManager::twJournal() const
{
    return m_twJournal;
}

void TWJEntryManager::setTWJournal(TWJournal* value)
{
    // Null is allowed: the relays above then answer false, 0, an empty string or no value.
    m_twJournal = value;
}
