// The main controller's menu commands, their rules and the refreshes that keep the menu items
// and toolbar buttons in step with the state.
#include "TWJournal.h"

#include "PlCommands.h"
#include "PlFilePanel.h"
#include "PlLog.h"
#include "PlMusicPlayerWatcher.h"
#include "PlSearchField.h"
#include "PlToolbar.h"
#include "PlUserDefaults.h"
#include "TWBackupManager.h"
#include "TWDefaultsKeys.h"
#include "TWDropBox.h"
#include "TWEntryView.h"
#include "TWExtensions.h"
#include "TWHyperlinker.h"
#include "TWJEntryManager.h"
#include "TWJSessionDelegate.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"
#include "TWSearchControl.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

using TWCommandValidation::Focus;

namespace {

// The focused widget of the key window (QApplication::activeWindow()).
QWidget* keyWindowFocus()
{
    QWidget* window = QApplication::activeWindow();
    // Null when none of the application's windows is active, or when the active one has no focus
    // widget. Callers treat both as no focus.
    return window ? window->focusWidget() : nullptr;
}

// Fills only the focus fields of the state. The entry view is tested first, so one that is also a
// QTextEdit is still reported as EntryView. With None or Other the editable and selection fields
// keep the defaults they came with.
void describeFocus(QWidget* focus, TWCommandValidation::State& state)
{
    if (!focus) {
        state.focus = Focus::None;
        return;
    }
    if (auto* entryView = qobject_cast<TWEntryView*>(focus)) {
        state.focus = Focus::EntryView;
        state.focusIsEditable = !entryView->isReadOnly();
        state.focusHasSelection = entryView->textCursor().hasSelection();
        // Video and audio entries are sessions' work: the notes drawer's views take none.
        state.focusTakesMediaEntries = dynamic_cast<TWJSessionDelegate*>(entryView->delegate()) != nullptr;
        return;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        state.focus = Focus::TextView;
        state.focusIsEditable = !text->isReadOnly();
        state.focusHasSelection = text->textCursor().hasSelection();
        return;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        state.focus = Focus::TextView;
        state.focusIsEditable = !plain->isReadOnly();
        state.focusHasSelection = plain->textCursor().hasSelection();
        return;
    }
    state.focus = Focus::Other;
}

// Inserting replaces the selected text, if there is some. Qt's insertPlainText() also works on a
// read-only widget, so that flag has to be tested here. Other widgets, and null, are passed over
// silently.
void insertIntoTextView(QWidget* focus, const QString& text)
{
    if (auto* view = qobject_cast<QTextEdit*>(focus); view && !view->isReadOnly())
        view->insertPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain && !plain->isReadOnly())
        plain->insertPlainText(text);
}

// The image files an open panel offers: those Qt can read, by extension; folders stay visible.
bool isReadableImageFile(const QString& path)
{
    const QFileInfo info(path);
    // Without this the user could not step into a folder to reach the images in it, although the
    // panel does not let the folder itself be chosen.
    if (info.isDir())
        return true;
    // The list is asked for once and kept. Qt gives the formats in lower case, so the suffix is
    // lowered first: "Photo.JPG" gives "jpg" and matches. A file without an extension gives an
    // empty suffix and is left out.
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(info.suffix().toLower().toLatin1());
}

} // namespace

// The focused entry view of the main window, which the insert commands write into (a note view
// in a drawer counts: the drawer lies in the main window).
static TWEntryView* mainWindowEntryView(TWMainWindow* window)
{
    // This asks the main window and not the active one. A window remembers its focus widget while
    // another window is active, so the view is still found when a panel or a second window is in
    // front.
    return window ? qobject_cast<TWEntryView*>(window->focusWidget()) : nullptr;
}

// ---- Rules

TWCommandValidation::State TWJournal::validationState()
{
    // The state is built afresh at each call and nothing is cached. A part that does not exist
    // yet, such as the library manager or the music player watcher, counts as zero or false, so
    // this can be called early in the launch.
    TWCommandValidation::State state;
    // The focus comes from the active window, whichever it is, while the edited mark and the shown
    // entry below belong to the main window.
    describeFocus(keyWindowFocus(), state);
    state.numberOfSelectedEntries = m_libraryManager ? m_libraryManager->numberOfSelectedEntries() : 0;
    state.isFullScreen = m_isFullScreen;
    state.hasMainPassword = PlUserDefaults::standard().boolForKey(TWDefaultsKeys::hasMainPassword);
    state.documentEdited = m_mainJournalWindow && m_mainJournalWindow->isWindowModified();
    state.musicPlayerRunning = m_musicPlayerWatcher && m_musicPlayerWatcher->isRunning();
    state.entryShown = m_entryManager && m_entryManager->currentEntry();
    return state;
}

bool TWJournal::validateMenuItem(QAction* item)
{
    if (!item)
        return false;
    // While the drop box's editor is the active window, its answer is final and the general rules
    // are not asked: an edited entry behind it does not enable Save.
    if (PlCommands::actionOf(item) == QLatin1String("saveEntryAction:")) {
        // In the drop box's editor, Save writes the file being edited once its text has changed.
        if (const TWDropBox* box = dropBoxEditorInKeyWindow())
            return box->hasEditedText();
    }
    return TWCommandValidation::validateMenuItem(PlCommands::actionOf(item), item->text(), validationState())
        .enabled;
}

void TWJournal::shareMenuShortcutsWith(QWidget* window)
{
    if (m_mainJournalWindow)
        PlCommands::addShortcutsToWindow(m_mainJournalWindow->menuBar(), window);
}

// Gives the drop box only while it is editing and its editor is the active window, otherwise null.
// Both the check of the Save item and the Save command ask this, so the item is enabled for the
// same target that the command then writes.
TWDropBox* TWJournal::dropBoxEditorInKeyWindow() const
{
    TWDropBox* box = m_dropBox;
    QWidget* editor = box && box->isEditing() ? box->floatingEditWindow() : nullptr;
    return editor && editor == QApplication::activeWindow() ? box : nullptr;
}

void TWJournal::refreshValidation()
{
    // A direct call does the work of a refresh that is still waiting, so the waiting one is
    // dropped.
    if (m_validationTimer)
        m_validationTimer->stop();
    if (m_mainJournalWindow)
        PlCommands::validate(m_mainJournalWindow->menuBar());
    if (m_toolbar)
        m_toolbar->validateVisibleItems();
}

void TWJournal::scheduleValidation()
{
    // The timer is made at the first request and belongs to this controller. Starting a running
    // timer only restarts it, so five changes while one event is handled lead to a single refresh.
    if (!m_validationTimer) {
        m_validationTimer = new QTimer(this);
        m_validationTimer->setSingleShot(true);
        // With an interval of zero the timer fires only after control has returned to the event
        // loop, when the change that asked for the refresh is complete.
        m_validationTimer->setInterval(0);
        connect(m_validationTimer, &QTimer::timeout, this, &TWJournal::refreshValidation);
    }
    m_validationTimer->start();
}

// The rules' inputs change through the user's input (focus, text selection, the library's
// selection), the window's edited mark, full screen (setIsFullScreen), "Has Main Password", the
// lock-out and the music player. Each change schedules one refresh, run once the event loop is
// free, so a shortcut or a button never meets a stale state for long, and the commands check
// their rules once more when they run.
void TWJournal::watchValidationInputs()
{
    // Under a plain QCoreApplication there are no widgets or focus, the cast gives null and
    // nothing is watched.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    connect(application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Only the selection watch goes: the widget that had the focus keeps its other
        // connections to this controller (the toolbar's search field its Return).
        disconnect(m_watchedSelection);
        // At most one text widget is watched at a time. When the focus goes to another kind of
        // widget, the old handle stays in the member, already disconnected, and disconnecting it
        // again does no harm.
        if (auto* text = qobject_cast<QTextEdit*>(now))
            m_watchedSelection =
                connect(text, &QTextEdit::selectionChanged, this, &TWJournal::scheduleValidation);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(now))
            m_watchedSelection =
                connect(plain, &QPlainTextEdit::selectionChanged, this, &TWJournal::scheduleValidation);
        scheduleValidation();
    });
    // The active window becomes null when the user goes to another application, so the rules that
    // depend on the focus change then too.
    connect(application, &QGuiApplication::applicationStateChanged, this, &TWJournal::scheduleValidation);
    // Clicks and keys may move the library's selection.
    application->installEventFilter(this);
    // These connections are made only to objects that exist now. A main window or watcher created
    // after this call would not be followed.
    if (m_mainJournalWindow)
        connect(m_mainJournalWindow, &TWMainWindow::documentEditedChanged, this,
                &TWJournal::scheduleValidation);
    connect(&PlUserDefaults::standard(), &PlUserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == TWDefaultsKeys::hasMainPassword)
            scheduleValidation();
    });
    // installMenuCommands() creates the watcher before it calls this method, so that this
    // connection is made.
    if (m_musicPlayerWatcher)
        connect(m_musicPlayerWatcher, &PlMusicPlayerWatcher::runningChanged, this,
                &TWJournal::scheduleValidation);
}

// Installed on the application, this sees events for its objects before they do. A release is
// therefore seen before the library has handled it, and the zero timer puts the refresh after
// that. The event is passed on, not consumed.
bool TWJournal::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
        scheduleValidation();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- The menu items' receivers

void TWJournal::installMenuCommands()
{
    // An existing watcher is kept. It has to be there before watchValidationInputs() below, which
    // connects to it only if it is set.
    if (!m_musicPlayerWatcher)
        m_musicPlayerWatcher = new PlMusicPlayerWatcher(this);
    // The validator shared by nearly all the receivers below, so a menu item and a later check of
    // the same command follow the same rules.
    auto validate = [this](QAction* item) { return validateMenuItem(item); };
    // Ties an action name to a member function taking the sender. The member pointer is captured
    // by value because the stored closure outlives this call.
    auto receive = [this, validate](const char* action, void (TWJournal::*command)(QObject*)) {
        PlCommands::setReceiver(
            QLatin1String(action), this, [this, command](QObject* sender) { (this->*command)(sender); },
            validate);
    };
    // The action names are the link to the menu items, so a name must match the item's action
    // exactly, colon included.
    receive("insertTime:", &TWJournal::insertTime);
    receive("insertDate:", &TWJournal::insertDate);
    receive("insertGraphic:", &TWJournal::insertGraphic);
    receive("insertVideoEntry:", &TWJournal::insertVideoEntry);
    receive("insertAudioEntry:", &TWJournal::insertAudioEntry);
    receive("insertCheckbox:", &TWJournal::insertCheckbox);
    receive("insertiTunesLink:", &TWJournal::insertiTunesLink);
    receive("openHyperlinkWindow:", &TWJournal::openHyperlinkWindow);
    receive("print:", &TWJournal::print);
    // lockoutManual() takes no sender, so its type does not fit the helper and it is registered by
    // hand.
    PlCommands::setReceiver(
        QStringLiteral("lockoutManual:"), this, [this](QObject*) { lockoutManual(); }, validate);
    // The entry editor's commands that exist so far.
    PlCommands::setReceiver(
        QStringLiteral("saveEntryAction:"), this,
        [this](QObject* sender) {
            // The target is looked up when the command runs, not when it is registered, as the
            // drop box's editor can open and close at any time.
            if (TWDropBox* box = dropBoxEditorInKeyWindow())
                box->saveEditWindow();
            else
                saveEntryAction(sender);
        },
        validate);
    receive("saveAndSyncAction:", &TWJournal::saveAndSyncAction);
    receive("openSearchWindow:", &TWJournal::openSearchWindow);
    receive("blogEntry:", &TWJournal::blogEntry);
    receive("viewBlogs:", &TWJournal::viewBlogs);
    receive("updateCheck:", &TWJournal::updateCheck);
    receive("emailEntry:", &TWJournal::emailEntry);
    receive("feedbackAction:", &TWJournal::feedbackAction);
    receive("showTips:", &TWJournal::showTips);
    receive("showWhatsNew:", &TWJournal::showWhatsNew);
    receive("showAcknowledgements:", &TWJournal::showAcknowledgements);
    receive("openAncillaryView:", &TWJournal::openAncillaryView);
    receive("fullScreenModeAction:", &TWJournal::fullScreenModeAction);
    receive("runNewEntry:", &TWJournal::runNewEntry);
    receive("createNewEntryForTodayAction:", &TWJournal::createNewEntryForTodayAction);
    receive("newEntryByCopyingEntry:", &TWJournal::newEntryByCopyingEntry);
    receive("createTemplateFromEntry:", &TWJournal::createTemplateFromEntry);
    receive("newEntryFromTemplate:", &TWJournal::newEntryFromTemplate);
    receive("editEntryTemplates:", &TWJournal::editEntryTemplates);
    receive("openPreferences:", &TWJournal::openPreferences);
    receive("importFileAction:", &TWJournal::importFileAction);
    receive("saveClearCopy:", &TWJournal::saveClearCopy);
    receive("exportVideoClips:", &TWJournal::exportVideoClips);
    // Backup, restore and synchronisation replace or copy the whole journals folder: the shown
    // entry is settled first, and a no stops the command.
    const std::pair<const char*, void (TWBackupManager::*)()> backupCommands[] = {
        {"backupAction:", &TWBackupManager::backupAction},
        {"restoreAction:", &TWBackupManager::restoreAction},
        {"syncUpdateFromTarget:", &TWBackupManager::syncUpdateFromTarget},
        {"syncUpdateToTarget:", &TWBackupManager::syncUpdateToTarget},
        {"syncMerge:", &TWBackupManager::syncMerge},
        {"syncChooseTarget:", &TWBackupManager::syncChooseTarget},
    };
    // A lambda cannot capture a structured binding by name in C++17, so the command is copied into
    // a capture of its own.
    for (const auto& [action, command] : backupCommands) {
        PlCommands::setReceiver(
            QLatin1String(action), this,
            [this, command = command](QObject*) {
                // The lock-out is tested first, so a locked journal neither asks about the shown
                // entry nor saves it. The manager is fetched only after the entry is settled, and
                // nothing happens if there is none.
                if (lockedOut() || !checkAndSaveIfNeeded())
                    return;
                if (TWBackupManager* manager = backupManager())
                    (manager->*command)();
            },
            validate);
    }
    // This command depends on the toolbar alone, so it brings its own validator in place of the
    // shared one.
    PlCommands::setReceiver(
        QStringLiteral("runToolbarCustomizationPalette:"), this,
        [this](QObject*) {
            if (m_toolbar)
                m_toolbar->runCustomizationPalette();
        },
        [this](QAction*) { return m_toolbar && m_toolbar->allowsUserCustomization(); });
    // The watchers come first and the refresh last, when all receivers are registered, so the
    // first pass over the menu already finds each command's rules.
    watchValidationInputs();
    refreshValidation();
}

// ---- Commands

void TWJournal::insertTime(QObject* /*sender*/)
{
    // The text goes into the focused text widget of whichever window is active, so this works in a
    // search field's window or a drawer as well, provided the widget is a multi-line text view.
    insertIntoTextView(keyWindowFocus(),
                       TWExtensions::descriptionAsTimeForLocale(QDateTime::currentDateTime()));
}

void TWJournal::insertDate(QObject* /*sender*/)
{
    insertIntoTextView(keyWindowFocus(),
                       TWExtensions::descriptionAsDateForLocale(QDateTime::currentDateTime()));
}

void TWJournal::insertGraphic(QObject* /*sender*/)
{
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setPrompt(QStringLiteral("Insert"));
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(false);
    panel.setCanCreateDirectories(false);
    panel.setFilter(isReadableImageFile);
    // The answer arrives through a callback, so it holds a guarded pointer. If this controller has
    // been destroyed by then, self is null and the chosen path is dropped.
    QPointer<TWJournal> self(this);
    panel.beginSheetModalForWindow(m_mainJournalWindow, [self](int returnCode, const QString& path) {
        if (!self || returnCode != PlFilePanel::OKButton || path.isEmpty())
            return;
        // The view is looked up when the panel has closed: the focus may have moved meanwhile.
        TWEntryView* view = mainWindowEntryView(self->m_mainJournalWindow);
        if (!view || !view->delegate()) {
            PlLog::log(QStringLiteral("Failed to insert picture. No entry view has the focus."));
            return;
        }
        view->delegate()->insertGraphicFromPath(path);
    });
}

void TWJournal::insertVideoEntry(QObject* /*sender*/)
{
    TWEntryView* view = mainWindowEntryView(m_mainJournalWindow);
    // The item can be triggered before a pending refresh has disabled it, so the view and its
    // delegate are tested again here.
    if (!view || !view->delegate()) {
        PlLog::log(
            QStringLiteral("Failed to insert video entry. No entry view with a delegate has the focus."));
        return;
    }
    view->delegate()->insertVideoEntry();
}

void TWJournal::insertAudioEntry(QObject* /*sender*/)
{
    TWEntryView* view = mainWindowEntryView(m_mainJournalWindow);
    if (!view || !view->delegate()) {
        PlLog::log(
            QStringLiteral("Failed to insert audio entry. No entry view with a delegate has the focus."));
        return;
    }
    view->delegate()->insertAudioEntry();
}

void TWJournal::insertCheckbox(QObject* /*sender*/)
{
    // The plain focus widget is kept beside the cast one so that the last log line can name what
    // had the focus, for example "QLineEdit", or "(none)" when nothing had it.
    QWidget* focus = m_mainJournalWindow ? m_mainJournalWindow->focusWidget() : nullptr;
    auto* view = qobject_cast<TWEntryView*>(focus);
    if (view && view->delegate()) {
        view->delegate()->insertCheckbox();
        return;
    }
    if (view) {
        PlLog::log(QStringLiteral("Failed to insert checkbox. TWEntryView has no delegate."));
        return;
    }
    PlLog::log(
        QStringLiteral("Failed to insert checkbox. firstResponder is class %1")
            .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("(none)")));
}

void TWJournal::insertiTunesLink(QObject* /*sender*/)
{
    // The player may have quit since the menu was last validated.
    if (!m_musicPlayerWatcher || !m_musicPlayerWatcher->checkNow()) {
        PlLog::log(QStringLiteral("Failed to insert music player link. No music player is running."));
        // Brings the menu item into line with what the check has just found.
        scheduleValidation();
        return;
    }
    TWEntryView* view = mainWindowEntryView(m_mainJournalWindow);
    if (!view || !view->delegate()) {
        PlLog::log(QStringLiteral("Failed to insert music player link. No entry view has the focus."));
        return;
    }
    view->delegate()->insertiTunesLink();
}

void TWJournal::openHyperlinkWindow(QObject* /*sender*/)
{
    // The view goes to the sheet at every opening, guarded: a later link never lands in another
    // session's view or in one that has gone.
    TWEntryView* view = mainWindowEntryView(m_mainJournalWindow);
    // Tested before the sheet is created, so a command without a target leaves nothing behind.
    if (!view) {
        PlLog::log(QStringLiteral("Add link: no entry view has the focus."));
        return;
    }
    // The sheet is built at the first use and then reused. If its description does not load, the
    // member stays unset, and the next command tries again.
    if (!m_hyperlinker) {
        auto* hyperlinker = new TWHyperlinker(this);
        if (!hyperlinker->loadDescription()) {
            delete hyperlinker;
            return;
        }
        hyperlinker->setTWJournal(this);
        m_hyperlinker = hyperlinker;
    }
    // The view has to be set before the sheet opens, since a reused sheet still holds the view of
    // its previous opening.
    m_hyperlinker->setCurrentView(view);
    if (m_hyperlinker->window())
        m_hyperlinker->beginSheet(m_mainJournalWindow);
}

void TWJournal::print(QObject* sender)
{
    // Printing goes to the entry view of the active window. With the focus elsewhere the command
    // does nothing.
    if (auto* view = qobject_cast<TWEntryView*>(keyWindowFocus()))
        view->print(sender);
}

void TWJournal::searchJournal(QObject* sender)
{
    // Return in a search field sends that field, and its text is used. A sender of another kind,
    // or null, falls back to the toolbar's field. With no field at all the term is empty and the
    // search ends without opening a window.
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field)
        field = m_searchField;
    const QString term = field ? field->text() : QString();
    if (term.isEmpty())
        return;
    openSearchWindow(sender);
    // openSearchWindow() leaves the member unset when the description cannot be loaded, and there
    // is then nothing to search with.
    if (!m_searchControl)
        return;
    // The field is filled only so that the window shows what is being searched for. The search
    // itself gets the term directly and runs even without a field.
    if (QLineEdit* termField = m_searchControl->termField())
        termField->setText(term);
    m_searchControl->searchFilesForString(term);
}

void TWJournal::openSearchWindow(QObject* /*sender*/)
{
    // There is one search control at a time, which lets searchJournal() call this before each
    // search without making a second one.
    if (m_searchControl)
        return;
    auto* search = new TWSearchControl(this);
    if (!search->loadDescription()) {
        delete search;
        return;
    }
    search->setTWJournal(this);
    // The member is set before the window is shown, so code that runs while it opens already finds
    // the control.
    m_searchControl = search;
    search->showWindow();
}

QMenu* TWJournal::applicationDockMenu() const
{
    // No dock menu is offered while the journal is locked, so its commands cannot be reached
    // around the password window.
    return m_lockedOut ? nullptr : m_applicationDockMenu.data();
}

TWSearchControl* TWJournal::searchControl() const
{
    return m_searchControl;
}

void TWJournal::setSearchControl(TWSearchControl* control)
{
    // Only the pointer changes, and the previous control is not deleted here. Setting null makes
    // the next openSearchWindow() build a new one.
    m_searchControl = control;
}

TWHyperlinker* TWJournal::hyperlinker() const
{
    return m_hyperlinker;
}

void TWJournal::setHyperlinker(TWHyperlinker* hyperlinker)
{
    // As with the search control, the old sheet is not deleted, and null makes the next link
    // command load the description again.
    m_hyperlinker = hyperlinker;
}
