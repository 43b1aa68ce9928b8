/*
 * Runs one opening of the notes drawer: it loads the views, fills the note page from the current
 * entry, writes the scratch pad and decides when the drawer may close. User edits arrive through
 * two channels, the view delegate call textDidChange() and the tracked modified flag of the note
 * document; code that fills the note page switches off both, so loading is not taken for typing.
 * Note text leaves through textData() during an entry save, while the scratch pad goes to its
 * file, or to the settings when that fails. The back pointer and library hub must be set before
 * loadDescription(), which must succeed before openNotesDrawer(). Once closed, an instance is not
 * opened again.
 */
#include "TWJournalNotes.h"

#include "PFEntry.h"
#include "PlCommands.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlRichText.h"
#include "PlRichTextCodec.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWEditorNotifications.h"
#include "TWHeaderUtil.h"
#include "TWJEntryManager.h"
#include "TWJSessionDelegate.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWKSegmentedControl.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace {

constexpr int kDefaultWidth = 300;
constexpr int kContentHeight = 150;
const QSize kMinimumContentSize(250, 100);
// The system font's size in the drawer's control and in an empty text.
constexpr qreal kSystemFontSize = 11.0;

// Shorthand for the shared settings, where the page, the width and a scratch pad that could not be
// written are kept between openings.
PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

} // namespace

namespace {
// How long typing in the scratch pad pauses before the pad is written.
constexpr int kScratchPadWriteDelayMilliseconds = 500;
} // namespace

// Sets up the write timer and the selection and save observers. No view exists yet, so the
// handlers must cope with null view pointers until loadDescription() has run.
TWJournalNotes::TWJournalNotes(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("journalNotes"));
    m_scratchPadWrite = new QTimer(this);
    // With a single-shot timer, each start() pushes the write back. Changes at 0, 200 and 400 ms
    // give one write at about 900 ms, not three.
    m_scratchPadWrite->setSingleShot(true);
    m_scratchPadWrite->setInterval(kScratchPadWriteDelayMilliseconds);
    connect(m_scratchPadWrite, &QTimer::timeout, this, &TWJournalNotes::writeScratchPad);
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    center.addObserver(this, TWEditorNotifications::entrySelectionBecameMultiple(),
                       [this](const PlNotification&) { entrySelectionBecameMultiple(); });
    center.addObserver(this, TWEditorNotifications::entrySelectionBecameSingle(),
                       [this](const PlNotification&) { entrySelectionBecameSingle(); });
    // Saved, or "Don't Save": what the note page shows counts as stored.
    center.addObserver(this, TWEditorNotifications::savedEntry(),
                       [this](const PlNotification&) { setDocumentEdited(false); });
}

// The order matters: the pending scratch pad text is read from its view, so the flush has to come
// before the widgets are deleted. The observers go next, so that no notification reaches a
// half-destroyed controller.
TWJournalNotes::~TWJournalNotes()
{
    flushScratchPad();
    PlNotificationCenter::defaultCenter().removeObserver(this);
    resignNotificationObserver();
    // The main window's mark was set on behalf of this controller, so it is taken back here;
    // otherwise it would outlive the note it stands for.
    if (m_isDocumentEdited && m_twJournal)
        m_twJournal->setNoteDocumentEdited(false);
    m_notesDrawer.reset();
    // The guarded pointer is null if the widget has already been destroyed, and deleting null does
    // nothing.
    delete m_drawerView.data();
    // The comparison keeps a newer controller registered if one has already taken this one's
    // place.
    if (m_twJournal && m_twJournal->journalNotes() == this)
        m_twJournal->setJournalNotes(nullptr);
}

TWJournal* TWJournalNotes::twJournal() const
{
    return m_twJournal;
}

void TWJournalNotes::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWLibraryManager* TWJournalNotes::libraryManager() const
{
    return m_libraryManager;
}

void TWJournalNotes::setLibraryManager(TWLibraryManager* manager)
{
    m_libraryManager = manager;
}

// ---- Loading

bool TWJournalNotes::loadDescription()
{
    // The loader must know both custom widget classes before it builds a description that contains
    // them.
    PlWindowDescriptionLoader::registerClass<TWEntryView>();
    PlWindowDescriptionLoader::registerClass<TWKSegmentedControl>();
    using Loader = PlWindowDescriptionLoader;
    Loader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        // The root is remembered before the outlets are checked, so a load that fails on a missing
        // outlet still has its widgets deleted by the destructor.
        m_drawerView = root;
        m_noteView = Loader::outlet<TWEntryView>(root, QStringLiteral("noteView"));
        m_scratchView = Loader::outlet<TWEntryView>(root, QStringLiteral("scratchView"));
        m_titleField = Loader::outlet<QLabel>(root, QStringLiteral("titleField"));
        m_noteScratchTabView = Loader::outlet<QStackedWidget>(root, QStringLiteral("noteScratchTabView"));
        m_modeSelect = Loader::outlet<TWKSegmentedControl>(root, QStringLiteral("modeSelect"));
        m_entryViewMenu = Loader::outlet<QMenu>(root, QStringLiteral("entryViewMenu"));
    };
    QWidget* root = Loader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    root->hide();
    // One missing outlet fails the whole load. awakeFromNib() and openNotesDrawer() rely on this
    // and use the views without checking them again.
    if (!m_noteView || !m_scratchView || !m_titleField || !m_noteScratchTabView || !m_modeSelect ||
        !m_entryViewMenu) {
        PlLog::log(QStringLiteral("Failed to load NoteDrawer.nib"));
        return false;
    }
    awakeFromNib();
    return true;
}

// Finishes the loaded widgets. The journal has to be set by now, because the scratch pad's path
// comes from it; without one, just the settings copy could be found.
void TWJournalNotes::awakeFromNib()
{
    const bool scratchPadShown = defaults().boolForKey(TWAppDefaultsKeys::noteViewScratchPad);
    QFont font = m_modeSelect->font();
    font.setPixelSize(int(kSystemFontSize));
    m_modeSelect->setFont(font);
    m_modeSelect->setSegmentCount(2);
    m_modeSelect->setLabel(QStringLiteral("Scratch Pad"), scratchPadPage);
    m_modeSelect->setLabel(QStringLiteral("Note"), notePage);
    connect(m_modeSelect, &TWKSegmentedControl::segmentSelected, this, &TWJournalNotes::noteModeSelect);

    // The insert menu's items send the main controller's commands, in this order.
    const QStringList actions{QStringLiteral("insertDate:"), QStringLiteral("insertTime:"),
                              QStringLiteral("insertCheckbox:"), QStringLiteral("insertGraphic:")};
    const QList<QAction*> items = m_entryViewMenu->actions();
    // Pairs items and commands by position and stops at the shorter list, so reordering the menu
    // in the description would attach commands to the wrong items.
    for (int i = 0; i < actions.size() && i < items.size(); ++i)
        PlCommands::setAction(items.at(i), actions.at(i));
    PlCommands::install(m_entryViewMenu);
    m_noteView->setNoteViewMenu(m_entryViewMenu);
    m_scratchView->setNoteViewMenu(m_entryViewMenu);

    const int page = scratchPadShown ? scratchPadPage : notePage;
    m_modeSelect->selectSegmentAtIndex(page);
    // Called directly so that the page and the tracking are right whether or not selecting a
    // segment in code emits the signal. A second call does no harm, since registering first drops
    // the earlier connection.
    noteModeSelect(page);

    clearNoteView();
    // While the text is loaded the view has no delegate, so textDidChange() cannot start the write
    // timer for text that was just read.
    m_scratchView->setDelegate(nullptr);
    // A fresh document: no undo step, nobody told.
    m_scratchView->setAttributedText(scratchPadText());
    m_scratchView->setDelegate(this);
}

// ---- Opening and closing

PlDrawer* TWJournalNotes::notesDrawer() const
{
    // The drawer object lives on until the deferred deletion, but callers must already see it as
    // gone once it has closed.
    return m_closed ? nullptr : m_notesDrawer.get();
}

// Opens the drawer once. It does nothing if a drawer was already made, if this controller has
// closed, or if there is no journal or main window to attach to.
void TWJournalNotes::openNotesDrawer()
{
    if (m_notesDrawer || m_closed || !m_twJournal || !m_twJournal->mainJournalWindow())
        return;
    const Qt::Edge edge =
        defaults().integerForKey(TWDefaultsKeys::notesDrawerOpenOnEdge) == 1 ? Qt::RightEdge : Qt::LeftEdge;
    const double storedWidth = defaults().doubleForKey(TWAppDefaultsKeys::notesDrawerWidth);
    // A stored width of 312.6 becomes 313; a missing, zero or negative one gives 300.
    const int width = storedWidth > 0 ? qRound(storedWidth) : kDefaultWidth;

    TWMainWindow* window = m_twJournal->mainJournalWindow();
    m_notesDrawer = std::make_unique<PlDrawer>(QSize(width, kContentHeight), edge);
    m_notesDrawer->setParentWindow(window);
    m_notesDrawer->setDelegate(this);
    m_notesDrawer->setMinContentSize(kMinimumContentSize);
    // The note page is filled before the view goes into the drawer, so the drawer opens with its
    // content and title in place.
    updateDrawerView();
    m_notesDrawer->setContentView(m_drawerView);
    window->adjustWidthForOpenDrawer(m_notesDrawer.get());
    m_notesDrawer->openOnEdge(edge);
    for (TWEntryView* view : {m_noteView.data(), m_scratchView.data()}) {
        view->setIsInDrawer(true);
        view->setContainerDrawer(m_drawerView);
    }
}

// Returns whether closing may go on. True also covers the case where no drawer is open, so a
// caller that is quitting is not held up.
bool TWJournalNotes::closeNotesDrawer()
{
    // Whatever becomes of the drawer (the main window's close at quit comes this way too).
    flushScratchPad();
    if (!m_notesDrawer || m_closed)
        return true;
    // The save runs just for an edited note. If it fails, the method returns before close(), and
    // the text and its mark stay as they are.
    if (m_isDocumentEdited && m_twJournal &&
        !m_twJournal->saveEntryPrompted(false, defaults().boolForKey(TWAppDefaultsKeys::syncWhenSaving)))
        return false;
    m_notesDrawer->close();
    return true;
}

bool TWJournalNotes::drawerShouldClose(PlDrawer*)
{
    return false;
}

// Stores the page and width that the next controller reads in awakeFromNib() and
// openNotesDrawer(). This is done before the close, while the content still has its open size.
void TWJournalNotes::drawerWillClose(PlDrawer* drawer)
{
    flushScratchPad();
    defaults().setBool(shownPage() == scratchPadPage, TWAppDefaultsKeys::noteViewScratchPad);
    defaults().setDouble(drawer->contentSize().width(), TWAppDefaultsKeys::notesDrawerWidth);
}

void TWJournalNotes::drawerDidClose(PlDrawer* drawer)
{
    if (m_twJournal && m_twJournal->mainJournalWindow())
        m_twJournal->mainJournalWindow()->adjustWidthForClosedDrawer(drawer);
    // Gone for the main controller at once, freed once the close has finished.
    m_closed = true;
    // Unregistering here, not in the destructor alone, lets the main controller make a new drawer
    // before the deferred deletion has run.
    if (m_twJournal && m_twJournal->journalNotes() == this)
        m_twJournal->setJournalNotes(nullptr);
    // The call comes from the drawer that this object owns, so deleting at once would destroy the
    // drawer inside its own callback.
    deleteLater();
}

// ---- Pages and edit tracking

int TWJournalNotes::shownPage() const
{
    return m_noteScratchTabView ? m_noteScratchTabView->currentIndex() : notePage;
}

// Tracking follows the page: it runs on the note page with a single selection and stops otherwise.
// Switching pages leaves the edited mark alone, so an unsaved note stays marked while the scratch
// pad is shown.
void TWJournalNotes::noteModeSelect(int segment)
{
    if (!m_noteScratchTabView || segment < 0 || segment >= m_noteScratchTabView->count())
        return;
    if (segment == notePage && !m_multipleSelection)
        registerWithNotificationCenter();
    else
        resignNotificationObserver();
    m_noteScratchTabView->setCurrentIndex(segment);
}

void TWJournalNotes::entrySelectionBecameMultiple()
{
    // Remembered so that a later switch back to the note page does not restart tracking on joined
    // notes.
    m_multipleSelection = true;
    resignNotificationObserver();
    detachNoteView();
}

// Restarts the tracking connection alone. The view's delegate comes back when showNoteOfEntry()
// fills the page with a readable note.
void TWJournalNotes::entrySelectionBecameSingle()
{
    m_multipleSelection = false;
    if (shownPage() == notePage)
        registerWithNotificationCenter();
}

void TWJournalNotes::registerWithNotificationCenter()
{
    // Counted once however often tracking starts.
    resignNotificationObserver();
    if (!m_noteView)
        return;
    m_trackingConnections = {
        connect(m_noteView, &TWEntryView::documentModificationChanged, this,
                [this](bool modified) {
                    // In constant mode every change is saved as it is made.
                    if (modified && TWJEntryManager::isConstantAutosave())
                        return;
                    setDocumentEdited(modified);
                }),
    };
}

void TWJournalNotes::resignNotificationObserver()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_trackingConnections))
        disconnect(connection);
    // isTracking() tests whether this list is empty, so disconnecting without clearing it would
    // still report tracking as on.
    m_trackingConnections.clear();
}

// Keeps three things in step: the document's modified flag, the local mark and the main window's
// mark. Clearing the mark also resets the document; setting it leaves the document's flag alone,
// because a colour change marks the note too.
void TWJournalNotes::setDocumentEdited(bool edited)
{
    // A clean note is one whose text is the stored one: an undo back to it clears the mark.
    if (!edited && m_noteView && m_noteView->document()->isModified())
        m_noteView->document()->setModified(false);
    // Resetting the document above can come back here through the tracked connection. The inner
    // call then does the work and this test ends the outer one, so the journal is told once.
    if (edited == m_isDocumentEdited)
        return;
    m_isDocumentEdited = edited;
    if (m_twJournal)
        m_twJournal->setNoteDocumentEdited(edited);
}

void TWJournalNotes::attachNoteView()
{
    if (m_noteView)
        m_noteView->setDelegate(this);
}

void TWJournalNotes::detachNoteView()
{
    // The view is released just when this controller is its delegate, so a delegate set by someone
    // else stays.
    if (m_noteView && m_noteView->delegate() == this)
        m_noteView->setDelegate(nullptr);
}

// ---- The note

std::shared_ptr<PFEntry> TWJournalNotes::shownEntry() const
{
    TWJEntryManager* manager = m_twJournal ? m_twJournal->entryManager() : nullptr;
    return manager ? manager->currentEntry() : nullptr;
}

int TWJournalNotes::numberOfSelectedEntries() const
{
    return m_libraryManager ? m_libraryManager->numberOfSelectedEntries() : 0;
}

// Stores the note through the entry save, without a sync. A failed save returns early and keeps
// both the mark and the undo steps.
void TWJournalNotes::saveNoteFile()
{
    if (m_twJournal && !m_twJournal->saveEntryPrompted(false, false))
        return;
    setDocumentEdited(false);
    if (m_noteView)
        m_noteView->document()->clearUndoRedoStacks();
}

std::optional<QByteArray> TWJournalNotes::textData(const PFEntry* entry) const
{
    // The lock keeps the entry alive during the comparison. Identity is tested, not equality, so a
    // save of any other entry gets nothing and leaves that entry's note as it is.
    const std::shared_ptr<PFEntry> shown = m_noteEntry.lock();
    if (!m_noteView || m_noteUnreadable || !shown || shown.get() != entry)
        return std::nullopt;
    return PlRichTextCodec::storedData(m_noteView->attributedText());
}

// Decodes the entry's stored bytes, not the view, so unsaved typing is missing from the result.
// Null data means no note, whereas empty but non-null data is still passed to the decoder.
std::optional<PlAttributedString> TWJournalNotes::noteText() const
{
    const std::shared_ptr<PFEntry> entry = shownEntry();
    if (!entry || entry->noteData().isNull())
        return std::nullopt;
    return PlRichTextCodec::textFromStoredData(entry->noteData());
}

QString TWJournalNotes::noteTitle() const
{
    if (shownEntry() && m_twJournal)
        return QStringLiteral("Notes for %1")
            .arg(QLocale().toString(m_twJournal->dateOfCurrentEntry(), QLocale::LongFormat));
    // This is reached when no entry is shown. A count of 1 at this point still gives "No entry
    // selected".
    if (numberOfSelectedEntries() >= 2)
        return QStringLiteral("Multiple entries selected");
    return QStringLiteral("No entry selected");
}

// Runs a change with the tracking connection off and restores the earlier state afterwards. It
// does not silence textDidChange(), so callers detach the delegate themselves when that matters.
void TWJournalNotes::withoutTracking(const std::function<void()>& change)
{
    const bool tracking = isTracking();
    resignNotificationObserver();
    change();
    // The flag is reset before tracking resumes, so the reset itself is not reported as an edit.
    if (m_noteView)
        m_noteView->document()->setModified(false);
    if (tracking)
        registerWithNotificationCenter();
}

void TWJournalNotes::clearNoteView()
{
    if (!m_noteView)
        return;
    // Detaching comes first because the old entry is still recorded: in constant mode, emptying
    // the view could otherwise save an empty note for it.
    detachNoteView();
    withoutTracking([this] {
        m_noteView->setAttributedText(PlAttributedString());
        // Without this, typing could carry on in the character format of the note shown before.
        m_noteView->setCurrentCharFormat(QTextCharFormat());
        m_noteView->setReadOnly(true);
    });
    m_noteEntry.reset();
    m_noteUnreadable = false;
    setDocumentEdited(false);
}

void TWJournalNotes::updateDrawerView()
{
    if (!m_noteView)
        return;
    const std::shared_ptr<PFEntry> entry = shownEntry();
    if (!entry && numberOfSelectedEntries() >= 2) {
        // The joined notes come with displayMultipleEntriesText(); untracked, never saved.
        detachNoteView();
        // With no entry recorded, textData() returns nothing, so the joined text cannot be stored
        // as one entry's note.
        m_noteEntry.reset();
        withoutTracking([this] {
            m_noteView->moveCursor(QTextCursor::End);
            m_noteView->insertPlainText(QStringLiteral("\n\n"));
        });
    } else {
        // Clearing first gives showNoteOfEntry() a known start: empty, read-only, unmarked and
        // without a delegate.
        clearNoteView();
        if (entry)
            showNoteOfEntry(entry);
    }
    if (m_titleField)
        m_titleField->setText(noteTitle());
}

// Expects a page just emptied by clearNoteView(). Both the unreadable case and the loading steps
// depend on that state.
void TWJournalNotes::showNoteOfEntry(const std::shared_ptr<PFEntry>& entry)
{
    const QByteArray data = entry->noteData();
    std::optional<PlAttributedString> text;
    if (!data.isNull())
        text = PlRichTextCodec::textFromStoredData(data);
    m_noteEntry = entry;
    // A note file that is there but could not be read (or held) is never written over: the page
    // stays empty and read-only, and saves leave the stored bytes alone.
    if ((!data.isNull() && !text) || (data.isNull() && entry->hasNote())) {
        // Two cases end here: bytes that cannot be decoded, and an entry that reports a note but
        // holds no bytes. Returning now leaves the page read-only and without a delegate, and the
        // flag makes textData() withhold the empty text.
        PlLog::log(
            QStringLiteral("Could not read the note of the entry at path:%1").arg(entry->packagePath()));
        m_noteUnreadable = true;
        return;
    }
    const TWTextAttributes body = TWHeaderUtil::sharedUtility().bodyAttributesForJournal(
        PlFileUtil::lastPathComponent(m_twJournal ? m_twJournal->pathToJournal() : QString()));
    withoutTracking([&] {
        m_noteView->setReadOnly(false);
        m_noteView->setBackgroundColor(entry->entryBackgroundColor());
        if (text && !text->isEmpty()) {
            m_noteView->setAttributedText(*text);
            m_noteView->moveCursor(QTextCursor::Start);
            // This leaves just the lambda, so the delegate is still attached below.
            return;
        }
        // An empty note is typed in the journal's body attributes.
        QTextDocument* document = m_noteView->document();
        const bool undo = document->isUndoRedoEnabled();
        // Undo is off while the typing format is set, so the user's first undo does not remove the
        // format. The previous setting is restored afterwards.
        document->setUndoRedoEnabled(false);
        const QTextCharFormat typing = PlRichText::characterFormat(body.character);
        // The block format covers the empty paragraph itself and the current format covers the
        // next typed characters; an empty document has no text to carry either.
        QTextCursor(document).setBlockCharFormat(typing);
        m_noteView->setCurrentCharFormat(typing);
        document->setUndoRedoEnabled(undo);
    });
    // Attached last, so that none of the loading above reaches textDidChange() as if it were
    // typing.
    attachNoteView();
}

void TWJournalNotes::displayMultipleEntriesText(const PlAttributedString& text)
{
    if (!m_noteView)
        return;
    // The delegate and the entry are dropped before the text is replaced; otherwise the joined
    // notes could be taken for an edit of the entry shown before.
    detachNoteView();
    m_noteEntry.reset();
    m_noteUnreadable = false;
    m_noteView->setReadOnly(false);
    m_noteView->setAttributedText(text);
    m_noteView->moveCursor(QTextCursor::Start);
    // Only several entries come this way (the library may count its rows only afterwards).
    if (m_titleField)
        m_titleField->setText(QStringLiteral("Multiple entries selected"));
}

void TWJournalNotes::setNoteViewBackgroundColor(const QColor& color)
{
    if (m_noteView)
        m_noteView->setBackgroundColor(color);
}

// ---- The scratch pad

QString TWJournalNotes::pathForScratchPadFile() const
{
    const QString root = m_twJournal ? m_twJournal->pathStart() : QString();
    // An empty path tells the callers that there is no file location; joining the name to an empty
    // root would give a relative path.
    return root.isEmpty() ? QString() : QDir(root).filePath(TWJournalFolderNames::scratchPadFile);
}

PlAttributedString TWJournalNotes::scratchPadText() const
{
    // The settings hold the newer text while a write of the file failed.
    if (defaults().objectForKey(TWAppDefaultsKeys::noteViewScratchPadData).isValid()) {
        // A settings copy that cannot be decoded is passed over, and the file gets its turn.
        if (std::optional<PlAttributedString> text = PlRichTextCodec::textFromStoredData(
                defaults().dataForKey(TWAppDefaultsKeys::noteViewScratchPadData)))
            return *text;
    }
    const QString path = pathForScratchPadFile();
    // A file that does not exist yet is normal and gives an empty pad without a log line. One that
    // exists but cannot be read or decoded is logged.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        if (const std::optional<QByteArray> data = PlFileUtil::readRegularFile(path)) {
            if (std::optional<PlAttributedString> text = PlRichTextCodec::textFromStoredData(*data))
                return *text;
        }
        PlLog::log(QStringLiteral("Could not read the scratch pad at path:%1").arg(path));
    }
    return {};
}

// Does nothing unless a write is waiting, so repeated calls during one close cost nothing.
// Stopping the timer first prevents a second write of the same text.
void TWJournalNotes::flushScratchPad()
{
    if (m_scratchPadWrite && m_scratchPadWrite->isActive()) {
        m_scratchPadWrite->stop();
        writeScratchPad();
    }
}

void TWJournalNotes::writeScratchPad()
{
    if (!m_scratchView)
        return;
    const QByteArray data = PlRichTextCodec::storedData(m_scratchView->attributedText());
    const QString path = pathForScratchPadFile();
    if (!path.isEmpty() && PlFileUtil::writeFileAtomically(path, data)) {
        // scratchPadText() prefers the settings copy, so one left behind after a successful write
        // would hide the newer file at the next load.
        if (defaults().objectForKey(TWAppDefaultsKeys::noteViewScratchPadData).isValid())
            defaults().removeObjectForKey(TWAppDefaultsKeys::noteViewScratchPadData);
        return;
    }
    PlLog::log(
        QStringLiteral("Failed to write scratch pad data to file for path:%1 * Saving to defaults instead.")
            .arg(path));
    // Also reached when there is no path at all. The text then waits in the settings until a later
    // write to the file succeeds.
    defaults().setObject(data, TWAppDefaultsKeys::noteViewScratchPadData);
}

// ---- The views' delegate

void TWJournalNotes::textDidChange(TWEntryView* view)
{
    if (view == m_scratchView) {
        // Starting a running timer restarts it, so the write waits for a pause in the changes.
        m_scratchPadWrite->start();
        return;
    }
    // An expired entry means that the page holds joined notes or none, and there is nothing to
    // save or mark.
    if (view != m_noteView || m_noteEntry.expired())
        return;
    if (TWJEntryManager::isConstantAutosave()) {
        // The save concerns the manager's current entry. If the selection has moved on while the
        // page still shows the old note, saving here would act on the wrong entry.
        if (m_noteEntry.lock() == shownEntry())
            saveNoteFile();
        return;
    }
    // The modified signal fires when the flag flips, so further typing in an already modified
    // document is caught here instead.
    if (isTracking() && m_noteView->document()->isModified())
        setDocumentEdited(true);
}

// Returns whether the link was dealt with. Journal links go through the entry manager and file
// links to the workspace; other schemes give false.
bool TWJournalNotes::textViewClickedOnLink(TWEntryView* view, const QString& link, int)
{
    if (link.startsWith(QLatin1String("jrnl"))) {
        QString relative;
        const QString path =
            m_twJournal ? TWJSessionDelegate::entryPackagePathForLink(link, m_twJournal->pathStart(),
                                                                      m_twJournal->pathToJournal(), &relative)
                        : QString();
        TWJEntryManager* manager = m_twJournal ? m_twJournal->entryManager() : nullptr;
        // A link that leads to no package and a journal without an entry manager end the same way,
        // with the alert.
        if (path.isEmpty() || !manager) {
            TWJSessionDelegate::runMissingEntryAlert(view ? view->viewWindow() : nullptr, relative);
            return false;
        }
        // The save check comes before the library moves to another journal or entry.
        manager->twJournalSelectEntryAtPath(path);
        return true;
    }
    if (link.startsWith(QLatin1String("file"))) {
        PlWorkspace::openURL(QUrl(link));
        return true;
    }
    return false;
}

void TWJournalNotes::textViewClickedOnCell(TWEntryView* view, int index)
{
    if (!view || view->isReadOnly())
        return;
    // The picture's file name carries the checkbox state. For example, "chckbx_blue_c.png" has the
    // base name "chckbx_blue_c", which counts as checked, so the unchecked picture replaces it.
    // Any other name starting with "chckbx" counts as unchecked.
    const QTextCharFormat format = view->characterFormatAt(index);
    const QString name = format.isImageFormat()
                             ? QFileInfo(PlRichText::attachmentFileName(format)).completeBaseName()
                             : QString();
    if (!name.startsWith(QLatin1String("chckbx")))
        return;
    const bool checked = name == TWJSessionDelegate::checkedCheckboxImage();
    changeCheckboxStateInView(view,
                              checked ? TWJSessionDelegate::uncheckedCheckboxImage()
                                      : TWJSessionDelegate::checkedCheckboxImage(),
                              index);
}

void TWJournalNotes::changeCheckboxStateInView(TWEntryView* view, const QString& imageName, int index)
{
    // One undo step of the view; the view tells its delegate of the change, so a note change is
    // tracked or saved and a scratch pad change written.
    if (view)
        view->replaceAttachmentWithImage(index, imageName);
}

TWEntryView* TWJournalNotes::insertionView() const
{
    // A window's focusWidget() keeps naming the same widget while another window is active, so a
    // file panel in front does not change where the insertion goes.
    QWidget* focus = m_twJournal && m_twJournal->mainJournalWindow()
                         ? m_twJournal->mainJournalWindow()->focusWidget()
                         : nullptr;
    return focus == m_scratchView ? m_scratchView.data() : m_noteView.data();
}

PlCharAttributes TWJournalNotes::insertionAttributes(TWEntryView* view,
                                                     PlParagraphAttributes* paragraph) const
{
    QTextDocument* document = view->document();
    // characterCount() includes the closing paragraph separator, so an empty document counts 1 and
    // gives a length of 0.
    const int length = document->characterCount() - 1;
    if (length == 0) {
        PlCharAttributes attributes;
        attributes.pointSize = kSystemFontSize;
        *paragraph = {};
        return attributes;
    }
    const int location = view->textCursor().selectionStart();
    // In "abc" a cursor at 3 has no character after it, so index 2, the "c", is used; a cursor at
    // 1 uses index 1. This keeps the one-character selection below inside the text.
    const int index = location >= length ? length - 1 : location;
    QTextCursor one(document);
    one.setPosition(index);
    one.setPosition(index + 1, QTextCursor::KeepAnchor);
    const PlAttributedString reference = PlRichText::fromSelection(one);
    *paragraph = reference.paragraphAttributes(0);
    PlCharAttributes attributes = PlRichText::characterAttributes(view->characterFormatAt(index));
    // The character here may itself be a picture or checkbox. Its attachment is dropped so that
    // the inserted space does not carry it along.
    attributes.attachment.reset();
    return attributes;
}

void TWJournalNotes::insertGraphicFromPath(const QString& path)
{
    TWEntryView* view = insertionView();
    if (!view || view->isReadOnly())
        return;
    const PlTextAttachmentPtr picture = TWEntryView::fileAttachment(path);
    if (!picture)
        return;
    PlParagraphAttributes paragraph;
    const PlCharAttributes attributes = insertionAttributes(view, &paragraph);
    PlAttributedString inserted;
    inserted.appendAttachment(picture, attributes, paragraph);
    // The space takes the same attributes as the picture, so typing goes on after it in the
    // surrounding format.
    inserted.append(QStringLiteral(" "), attributes, paragraph);
    view->insertAttributedText(inserted);
}

// Inserts the unchecked picture under the name that textViewClickedOnCell() later recognises,
// which makes the new box clickable.
void TWJournalNotes::insertCheckbox()
{
    TWEntryView* view = insertionView();
    if (!view || view->isReadOnly())
        return;
    PlParagraphAttributes paragraph;
    const PlCharAttributes attributes = insertionAttributes(view, &paragraph);
    PlAttributedString box;
    box.appendAttachment(
        TWEntryView::applicationImageAttachment(TWJSessionDelegate::uncheckedCheckboxImage()), attributes,
        paragraph);
    box.append(QStringLiteral(" "), attributes, paragraph);
    view->insertAttributedText(box);
}

// Passes the note page's new colour to the entry's other views, leaving out the sender, which
// already has it. A colour change from the scratch pad is ignored.
void TWJournalNotes::entryViewColorPanelDidChangeBackgroundColor(TWEntryView* view, const QColor& color)
{
    if (view != m_noteView || !m_twJournal || !m_twJournal->entryManager())
        return;
    m_twJournal->entryManager()->changeAllEntryViewsExcept(view, color);
    // The entry's colour is saved with the entry, like the note's text.
    if (isTracking() && !m_noteEntry.expired() && !TWJEntryManager::isConstantAutosave())
        setDocumentEdited(true);
}

// The factor belongs to the note view alone, in reading and in setting; the scratch pad's is not
// touched. Without a note view it reads as 0.
double TWJournalNotes::hyphenationFactor()
{
    return m_noteView ? m_noteView->hyphenationFactor() : 0.0;
}

void TWJournalNotes::setHyphenationFactor(double factor)
{
    if (m_noteView)
        m_noteView->setHyphenationFactor(factor);
}
