// The entry manager's session commands (new, rename, delete, the session tab strip's menu item)
// and the tag panel above the editor.
#include "TWJEntryManager.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlCommands.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlRichText.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWEntryView.h"
#include "TWExtensions.h"
#include "TWHeaderUtil.h"
#include "TWJSessionDelegate.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"
#include "TWTagButton.h"
#include "TWTagContainerView.h"
#include "TWTagManager.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextEdit>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The menu item "New Session From Selected Text..." carries this tag.
constexpr int kFromSelectedTextTag = 1001;

} // namespace

// ---- Menu items

void TWJEntryManager::installMenuCommands()
{
    // One check serves all three commands, so whether each item is enabled is decided in
    // validateMenuItem alone.
    const auto validate = [this](QAction* item) { return validateMenuItem(item); };
    PlCommands::setReceiver(
        QStringLiteral("newSessionAction:"), this, [this](QObject* sender) { newSessionAction(sender); },
        validate);
    PlCommands::setReceiver(
        QStringLiteral("editSessionAction:"), this, [this](QObject* sender) { editSessionAction(sender); },
        validate);
    PlCommands::setReceiver(
        QStringLiteral("showSessionTabs:"), this, [this](QObject* sender) { showSessionTabs(sender); },
        validate);
}

// The journal supplies the general state and this class sets entryShown itself, so the answer
// follows m_currentEntry even if the journal's state says otherwise. Without a journal the state
// stays as constructed apart from that field. Only the enabled part of the result is used.
bool TWJEntryManager::validateMenuItem(QAction* item)
{
    if (!item)
        return false;
    TWCommandValidation::State state;
    if (m_twJournal)
        state = m_twJournal->validationState();
    state.entryShown = m_currentEntry != nullptr;
    return TWCommandValidation::validateMenuItem(PlCommands::actionOf(item), item->text(), state).enabled;
}

// ---- The "NewSession" window

QDialog* TWJEntryManager::newSessionWindow() const
{
    return m_newSessionWindow;
}

// Null until loadNewSessionWindow has succeeded once, as for the window and its button. Users of
// these pointers check them or load the window first.
QLineEdit* TWJEntryManager::newSessionTitleField() const
{
    return m_newSessionTitleField;
}

QPushButton* TWJEntryManager::newSessionCreateButton() const
{
    return m_newSessionCreateButton;
}

// Loads the window on first use and returns true at once afterwards, so the connections below are
// made a single time. True means that the window, its title field and its confirm button are there
// to use.
bool TWJEntryManager::loadNewSessionWindow()
{
    if (m_newSessionWindow)
        return true;
    using Loader = PlWindowDescriptionLoader;
    Loader::Owner owner;
    // The callback fills the member pointers from the widget tree under root. The tests after the
    // load read those members to learn whether the description held what is needed.
    owner.connectOutlets = [this](QWidget* root) {
        m_newSessionWindow = qobject_cast<QDialog*>(root);
        m_newSessionTitleField = Loader::outlet<QLineEdit>(root, QStringLiteral("newSessionTitleField"));
        m_newSessionCreateButton =
            Loader::outlet<QPushButton>(root, QStringLiteral("newSessionCreateButton"));
        auto* cancel = Loader::outlet<QPushButton>(root, QStringLiteral("newSessionCancelButton"));
        if (!m_newSessionWindow || !m_newSessionTitleField || !m_newSessionCreateButton || !cancel)
            return;
        connect(m_newSessionTitleField, &QLineEdit::textChanged, this,
                &TWJEntryManager::controlTextDidChange);
        // One button serves both uses of the window. The flag is read at the click, not when
        // connecting, so the same connection creates or renames according to how the window was
        // last opened.
        connect(m_newSessionCreateButton, &QPushButton::clicked, this, [this] {
            if (m_newSessionRenames)
                applySessionEditAction(m_newSessionCreateButton);
            else
                createNewSessionAction(m_newSessionCreateButton);
        });
        connect(cancel, &QPushButton::clicked, this, [this, cancel] { cancelNewSessionAction(cancel); });
        // Escape and the window manager's close button cancel too.
        connect(m_newSessionWindow, &QDialog::rejected, this, [this] { cancelNewSessionAction(nullptr); });
    };
    m_loadingAccessory = true;
    QWidget* parent = m_twJournal ? m_twJournal->mainJournalWindow() : nullptr;
    QWidget* root = Loader::load(newSessionDescriptionName(), nullptr, owner);
    m_loadingAccessory = false;
    if (!root)
        return false;
    // A root of the wrong type or a missing field or button makes the load fail. The members are
    // QPointers, so deleting root also clears those that point into it, and the next call starts a
    // fresh load.
    if (!m_newSessionWindow || !m_newSessionTitleField || !m_newSessionCreateButton) {
        delete root;
        return false;
    }
    // A window of its own over the main window, neither a sheet nor modal.
    m_newSessionWindow->setParent(parent, Qt::Dialog);
    m_newSessionWindow->setModal(false);
    m_newSessionWindow->hide();
    return true;
}

// Needs a successful loadNewSessionWindow, since the window, field and button are used here
// without a test. The callers set the mode, entry, package path and index first, because the
// buttons read them once the window is up.
void TWJEntryManager::showNewSessionWindow(const QString& title, const QString& fieldText,
                                           const QString& confirmTitle)
{
    m_newSessionWindow->setWindowTitle(title);
    m_newSessionCreateButton->setText(confirmTitle);
    m_newSessionTitleField->setText(fieldText);
    // QLineEdit does not send textChanged when the new text equals the old one, so the button's
    // state is set here directly. An empty field on first showing would otherwise leave the button
    // as the description made it.
    controlTextDidChange(fieldText);
    m_newSessionTitleField->selectAll();
    if (QWidget* parent = m_newSessionWindow->parentWidget()) {
        // The window is centred on its parent anew at each showing, by the outer frames of both.
        // Without a parent it stays where it was.
        QRect frame = m_newSessionWindow->frameGeometry();
        frame.moveCenter(parent->frameGeometry().center());
        m_newSessionWindow->move(frame.topLeft());
    }
    m_newSessionWindow->show();
    m_newSessionWindow->raise();
    m_newSessionWindow->activateWindow();
    m_newSessionTitleField->setFocus();
}

void TWJEntryManager::closeNewSessionWindow()
{
    // Hidden, not rejected: a rejection is a cancel.
    if (m_newSessionWindow)
        m_newSessionWindow->hide();
    // Forgetting the entry makes newSessionWindowBelongsToShownEntry() false, so a confirm that
    // arrives after closing ends as a cancel. The text to copy is not touched here; the callers
    // drop it where that is wanted.
    m_newSessionEntry.reset();
    m_newSessionPackagePath.clear();
    m_newSessionIndex = -1;
}

// The entry is held weakly, so the window does not keep a replaced entry alive; one that is gone
// counts as not shown. The path is compared as well because the same object can move to another
// package. Both sides went through cleanPath, so "/a/b/" and "/a/b" are equal. True also
// guarantees that m_currentEntry is not null.
bool TWJEntryManager::newSessionWindowBelongsToShownEntry() const
{
    const std::shared_ptr<PFEntry> opened = m_newSessionEntry.lock();
    return opened && opened == m_currentEntry &&
           QDir::cleanPath(opened->packagePath()) == m_newSessionPackagePath;
}

void TWJEntryManager::controlTextDidChange(const QString& text)
{
    if (m_newSessionCreateButton)
        m_newSessionCreateButton->setEnabled(!text.isEmpty());
}

void TWJEntryManager::newSessionAction(QObject* sender)
{
    if (!m_currentEntry) {
        // The title page and several entries have no entry to add a session to.
        PlLog::log(QStringLiteral("Cannot add a session: no single entry is shown."));
        // A text set for this request must not turn up later in a session of some other entry.
        m_textToCopy.reset();
        return;
    }
    if (!loadNewSessionWindow())
        return;
    if (auto* item = qobject_cast<QAction*>(sender);
        item && PlCommands::tagOf(item) == kFromSelectedTextTag) {
        // The window's own focusWidget() is asked because it remembers the focused child even
        // while another window is active. With no selection there, a text set earlier through
        // setTextToCopy() is kept.
        QWidget* window = m_twJournal ? m_twJournal->mainJournalWindow() : nullptr;
        auto* focus = qobject_cast<QTextEdit*>(window ? window->focusWidget() : nullptr);
        if (focus && focus->textCursor().hasSelection())
            m_textToCopy = PlRichText::fromSelection(focus->textCursor());
    }
    // These four members are what the confirm button and the ownership check work from. The index
    // is -1 because a new session has no place yet; only renaming uses it.
    m_newSessionRenames = false;
    m_newSessionEntry = m_currentEntry;
    m_newSessionPackagePath = QDir::cleanPath(m_currentEntry->packagePath());
    m_newSessionIndex = -1;
    showNewSessionWindow(QStringLiteral("Create New Session"),
                         TWExtensions::descriptionAsTimeForLocale(QDateTime::currentDateTime()),
                         QStringLiteral("Create"));
}

// Builds the text of the session, adds it to the entry, then lets the journal display it and puts
// the cursor at its end. An empty title leaves the window open, while a window whose entry is no
// longer shown is cancelled.
void TWJEntryManager::createNewSessionAction(QObject*)
{
    if (!m_newSessionTitleField || m_newSessionRenames)
        return;
    if (!newSessionWindowBelongsToShownEntry()) {
        cancelNewSessionAction();
        return;
    }
    const QString title = m_newSessionTitleField->text();
    if (title.isEmpty())
        return;
    // A strong reference of its own: the calls to the journal below may replace m_currentEntry,
    // and the later comparisons need the entry that got the session.
    const std::shared_ptr<PFEntry> entry = m_currentEntry;

    // The text attributes are looked up by the journal's folder name, with the phone prefix taken
    // out first.
    QString journal = PlFileUtil::lastPathComponent(twJournalPathToJournal());
    journal.remove(TWJournalFolderNames::phoneJournalPrefix);
    const TWHeaderUtil& header = TWHeaderUtil::sharedUtility();
    const TWTextAttributes body = header.bodyAttributesForJournal(journal);
    const bool subjectOn = defaults().boolForKey(TWAppDefaultsKeys::insertSubjectsInNewSessions);
    const bool timeOn = defaults().boolForKey(TWAppDefaultsKeys::insertTimeInNewSessions);
    // Time first applies only when both lines are wanted. With the time off and only the order
    // setting on, the title would otherwise be skipped in both places below; with the subject off,
    // it would be added although unwanted.
    const bool timeFirst =
        subjectOn && timeOn && defaults().boolForKey(TWDefaultsKeys::insertTimeBeforeSubject);

    PlAttributedString text;
    // Each line is followed by two newlines in body style, so what comes after it does not start
    // in the heading's style. With both settings on and time first, the text is the time, a blank
    // line, the title, a blank line, then any copied text.
    const auto appendLine = [&text, &body](const QString& line, const TWTextAttributes& attributes) {
        text.append(line, attributes.character, attributes.paragraph);
        text.append(QStringLiteral("\n\n"), body.character, body.paragraph);
    };
    const TWTextAttributes subject = header.subjectAttributesForJournal(journal);
    if (subjectOn && !timeFirst)
        appendLine(title, subject);
    if (timeOn) {
        appendLine(TWExtensions::descriptionAsTimeForLocale(QDateTime::currentDateTime()),
                   header.timeAttributesForJournal(journal));
        if (timeFirst)
            appendLine(title, subject);
    }
    // The copied text goes last and keeps its own attributes.
    if (m_textToCopy)
        text.append(*m_textToCopy);

    entry->addSessionWithTitle(title, QVariant::fromValue(text));
    closeNewSessionWindow();
    m_textToCopy.reset();
    if (m_twJournal) {
        // The library adds the session's row and shows the entry with its new session.
        m_twJournal->didAddSessionToCurrentEntry(entry);
        // It may not have (another journal's entry is shown): the new session shows all the same.
        if (m_currentEntry == entry && m_entryTabView &&
            m_entryTabView->numberOfItems() < int(entry->sessions().size()))
            m_twJournal->displayNewSessionInCurrentEntry();
    }
    // The journal may have switched to another entry by now, in which case its sessions must not
    // be focused or marked edited.
    if (m_currentEntry != entry || m_sessionDelegates.isEmpty())
        return;
    // A new session is appended, so its controller is the last one. The focus moves only if its
    // tab is also the selected one.
    TWJSessionDelegate* last = m_sessionDelegates.constLast();
    // The user goes on by typing, below the lines just written: the new session's text takes the
    // focus, whatever had it before the window opened (the main window gives it to the text
    // once it is active again).
    if (TWEntryView* view = last->sessionView();
        view && m_entryTabView && m_entryTabView->selectedIndex() == m_sessionDelegates.size() - 1) {
        view->moveCursor(QTextCursor::End);
        view->setFocus(Qt::OtherFocusReason);
    }
    last->setDocumentEdited(true);
    if (TWJEntryManager::isConstantAutosave())
        twJournalSaveEntryPrompted(false, false);
    else
        last->setDocumentEdited(true);
}

void TWJEntryManager::cancelNewSessionAction(QObject*)
{
    closeNewSessionWindow();
    // Cancelling gives up the copied text too; otherwise the next new session would receive it.
    m_textToCopy.reset();
}

void TWJEntryManager::editSessionAction(QObject*)
{
    if (!m_currentEntry || !m_entryTabView)
        return;
    // The selected tab must stand for a session of the entry. No selection (-1) or a tab beyond
    // the entry's sessions opens nothing.
    const int index = m_entryTabView->selectedIndex();
    if (index < 0 || index >= int(m_currentEntry->sessions().size()))
        return;
    if (!loadNewSessionWindow())
        return;
    // The index is fixed at opening, so selecting another tab while the window is up does not
    // change which session gets the title.
    m_newSessionRenames = true;
    m_newSessionEntry = m_currentEntry;
    m_newSessionPackagePath = QDir::cleanPath(m_currentEntry->packagePath());
    m_newSessionIndex = index;
    showNewSessionWindow(QStringLiteral("Change Session Title"), m_entryTabView->labelAtIndex(index),
                         QStringLiteral("Set"));
}

void TWJEntryManager::applySessionEditAction(QObject*)
{
    if (!m_newSessionTitleField || !m_newSessionRenames)
        return;
    const int index = m_newSessionIndex;
    // The ownership test comes first because it proves m_currentEntry is not null before the
    // sessions are counted. The index is checked again since sessions or tabs may have gone while
    // the window was open.
    if (!newSessionWindowBelongsToShownEntry() || index < 0 ||
        index >= int(m_currentEntry->sessionsInfo().size()) || index >= m_entryTabView->numberOfItems()) {
        cancelNewSessionAction();
        return;
    }
    const QString title = m_newSessionTitleField->text();
    if (title.isEmpty())
        return;
    // The old title is read before renameShownSession writes the new one into the same record, as
    // it is needed to find the title line in the text.
    const QString oldTitle =
        m_currentEntry->sessionsInfo().at(index).value(QStringLiteral("title")).toString();
    closeNewSessionWindow();
    renameShownSession(index, oldTitle, title, true);
}

void TWJEntryManager::renameShownSession(int index, const QString& oldTitle, const QString& title,
                                         bool setEntryTitle)
{
    TWJSessionDelegate* controller = controllerAtIndex(index);
    if (!m_currentEntry || !controller)
        return;
    // An empty title would leave a blank tab, so the tab shows the entry's date in long form
    // instead. Only the label is replaced; the record and the text get the title as given.
    m_entryTabView->setLabel(
        title.isEmpty() ? QLocale().toString(m_currentEntry->entryDate(), QLocale::LongFormat) : title,
        index);
    if (setEntryTitle)
        m_currentEntry->setTitle(title, index, false);
    // An untitled session has no title line to look for, so its text is left as it is.
    if (!oldTitle.isEmpty())
        controller->replaceTitleInEntry(oldTitle, title);
    // Here a constant save follows the user's setting for synchronizing, unlike the saves made
    // when a session is added or deleted, which pass false.
    if (TWJEntryManager::isConstantAutosave())
        twJournalSaveEntryPrompted(false, defaults().boolForKey(TWAppDefaultsKeys::syncWhenSaving));
    else
        controller->setDocumentEdited(true);
}

// ---- Deleting a session

void TWJEntryManager::deleteSessionAtIndex(int index)
{
    if (!m_currentEntry || !m_entryTabView)
        return;
    const int sessions = int(m_currentEntry->sessions().size());
    if (index < 0 || index >= sessions || index >= m_entryTabView->numberOfItems()) {
        PlLog::log(QStringLiteral("Did not delete session %1 of an entry with %2 sessions")
                       .arg(index)
                       .arg(sessions));
        return;
    }
    if (sessions < 2) {
        // An entry keeps at least one session; the library deletes whole entries.
        PlLog::log(QStringLiteral("Did not delete the only session of the entry at path:%1")
                       .arg(m_currentEntry->packagePath()));
        return;
    }
    // The alert runs its own event loop, so another entry may be shown by the time it returns.
    // This reference lets the answer be applied only to the entry the question was about.
    const std::shared_ptr<PFEntry> entry = m_currentEntry;
    const int answer =
        PlAlert::panel(QStringLiteral("Delete Session?"),
                       QStringLiteral("Do you want to delete the session \"%1\"? You cannot "
                                      "undo this action.")
                           .arg(m_entryTabView->labelAtIndex(index)),
                       QStringLiteral("Cancel"), QStringLiteral("Delete"), {}, PlAlert::Style::Critical)
            .runModal();
    if (m_currentEntry != entry)
        return;
    // Only the second button, Delete, goes on. Any other answer counts as a refusal and merely
    // brings the tab in question to the front.
    if (answer != PlAlert::AlternateReturn) {
        m_entryTabView->selectItemAtIndex(index);
        return;
    }
    // What was typed is saved first, so that showing the entry again below loses nothing; a
    // save that fails deletes nothing.
    if (!twJournalSaveEntryPrompted(false, false) || m_currentEntry != entry)
        return;
    // The selection is read before the removal, as the indexes after the removed session move down
    // by one. Deleting session 1 with 2 selected selects 1, the same session as before; with 1
    // itself selected it selects 0; with 0 selected it stays 0. Deleting a selected session 0 also
    // gives 0, through the max.
    const int selected = m_entryTabView->selectedIndex();
    entry->removeSessionAtIndex(index);
    const int select = selected == index  ? std::max(0, index - 1)
                       : selected > index ? selected - 1
                                          : selected;
    // Tabs go only from the end: every tab is loaded again from the entry.
    displayCurrentEntryWithSelectedSessionAtIndex(select, true);
    // After the reload a tab can hold a different session: with session 1 of three deleted, tab 1
    // shows what was in tab 2. Undo steps kept from before would be applied to the wrong text.
    removeAllUndoActions();
    // The journal gets the index the session had before its removal, and is told only once the
    // entry and the tabs agree again.
    if (m_twJournal)
        m_twJournal->didDeleteSessionAtIndex(index, entry);
}

// ---- The tag panel

TWTagContainerView* TWJEntryManager::tagPanel() const
{
    return m_tagPanel;
}

// The panel is the same strip that is used for filtering, so the entry's tags are handed over
// under its filter-in key. The filter-out list is always empty, and without an entry both lists
// are.
QVariantMap TWJEntryManager::tagPanelSettings() const
{
    QVariantList tags;
    if (m_currentEntry) {
        for (qint64 tag : m_currentEntry->entryTags())
            tags.append(tag);
    }
    return {{TWTagContainerView::tagsToFilterInKey(), tags},
            {TWTagContainerView::tagsToFilterOutKey(), QVariantList()}};
}

void TWJEntryManager::refreshTagPanelStates()
{
    if (m_tagPanel)
        m_tagPanel->setButtonStatesWithSettings(tagPanelSettings());
}

void TWJEntryManager::toggleTagPanelInView(QWidget* view)
{
    if (!view)
        return;
    auto* box = qobject_cast<QBoxLayout*>(view->layout());
    const int height = TWTagContainerView::panelHeight;
    // The view's first child other than the panel takes the room the panel leaves or needs.
    QWidget* first = nullptr;
    // The search runs before a new panel is made, so it cannot find that one. Objects that are not
    // widgets and separate windows, such as dialogs owned by the view, are passed over because
    // they take no room in it.
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != m_tagPanel && !widget->isWindow()) {
            first = widget;
            break;
        }
    }

    if (m_tagPanel) {
        TWTagContainerView* panel = m_tagPanel;
        // Cleared before the deletion, so nothing called on the way finds a panel that is being
        // taken down.
        m_tagPanel = nullptr;
        if (box && box->indexOf(panel) >= 0) {
            box->removeWidget(panel);
        } else if (first) {
            // Without a layout the room is given back by hand. setTop() moves only the top edge: a
            // child from 22 down to 400 reaches from 0 to 400 again.
            QRect frame = first->geometry();
            frame.setTop(frame.top() - height);
            first->setGeometry(frame);
        }
        delete panel;
        return;
    }

    auto* panel = new TWTagContainerView(1, view);
    panel->setObjectName(QStringLiteral("tagPanel"));
    panel->setFixedHeight(height);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    panel->setButtonTarget(this);
    panel->setButtonAction([this](qint64 tagID, int state) { entryTagButtonClicked(tagID, state); });
    panel->setTags(TWTagManager::sharedManager()->tags());
    // The member has to be set before the states are refreshed, because refreshTagPanelStates does
    // nothing without it. The tags come before that too, as the states belong to the buttons made
    // for them.
    m_tagPanel = panel;
    refreshTagPanelStates();
    if (box) {
        box->insertWidget(0, panel);
    } else {
        // Without a layout the panel is placed at the top edge, as wide as the tab view if there
        // is one, and the first child gives up the same height from its top while its bottom stays
        // put.
        const int width = m_entryTabView ? m_entryTabView->width() : view->width();
        panel->setGeometry(0, 0, width, height);
        if (first) {
            QRect frame = first->geometry();
            frame.setTop(frame.top() + height);
            first->setGeometry(frame);
        }
    }
    panel->refreshButtons();
    panel->show();
}

void TWJEntryManager::entryTagButtonClicked(qint64 tagID, int state)
{
    if (!m_currentEntry) {
        // Nothing to tag: the button goes back to mixed.
        if (m_tagPanel) {
            for (TWTagButton* button : m_tagPanel->buttons()) {
                if (button->tag() == tagID)
                    button->setState(-1);
            }
        }
        return;
    }
    // State 1 adds the tag; every other state removes it.
    const bool stored =
        state == 1 ? m_currentEntry->addEntryTags({tagID}) : m_currentEntry->removeEntryTags({tagID});
    TWLibraryManager* library = m_twJournal ? m_twJournal->libraryManager() : nullptr;
    if (!stored) {
        // The entry keeps the tags it had: the buttons show them again, and the user is told.
        refreshTagPanelStates();
        if (library)
            library->alertEntriesNotTagged({m_currentEntry});
        return;
    }
    // Only a stored change reaches the library's list, so it does not show a tag the entry failed
    // to take.
    if (library)
        library->refreshCurrentEntriesView();
}

void TWJEntryManager::entryTagsDidChange()
{
    if (!m_tagPanel)
        return;
    // Tags first, then states: a tag added elsewhere needs its button before the entry's state can
    // be shown on it. Without a panel there is nothing to update, since toggleTagPanelInView reads
    // the tags afresh when it makes one.
    m_tagPanel->setTags(TWTagManager::sharedManager()->tags());
    refreshTagPanelStates();
    m_tagPanel->refreshButtons();
}
