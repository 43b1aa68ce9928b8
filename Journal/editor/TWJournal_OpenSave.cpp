// The entry editor's share of the main controller: showing the selected entry, several entries or
// the title page, the save road with its question and failure messages, and the autosave timer.
#include "TWJournal.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlApplicationLifecycle.h"
#include "PlCommands.h"
#include "PlFilePanel.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlRichText.h"
#include "PlRichTextCodec.h"
#include "PlRtfReader.h"
#include "PlServices.h"
#include "PlSyncBatch.h"
#include "PlTextFormat.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWClipRecorder.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWEditorNotifications.h"
#include "TWEntryTemplateManager.h"
#include "TWEntryView.h"
#include "TWGalleryControl.h"
#include "TWJEntryManager.h"
#include "TWJSessionDelegate.h"
#include "TWJournalApplication.h"
#include "TWJournalNotes.h"
#include "TWKAttributedStringAppKitAdditions.h"
#include "TWKCalendarView.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"
#include "TWNewEntry.h"
#include "TWProgressDisplay.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The period of the first run's settings, for an interval that is missing or not positive.
constexpr double kFallbackAutosaveSeconds = 5 * 60;
// No period is shorter: a save per second is the most the timer asks for.
constexpr double kShortestAutosaveSeconds = 1;
// How often a held firing looks whether the modal run has ended.
constexpr int kHeldFiringPollMilliseconds = 250;

// The Linux form of the failure message: the original sends the user to the Mac's Console.
const QString kCouldNotSaveMessage = QStringLiteral(
    "You might not have Write permission for the chosen directory. If problem persists, please contact "
    "TarnwickSoft for help. Please quote any Penloft-related messages from the system journal "
    "(journalctl --user) or from the terminal Penloft was started in.");

} // namespace

void TWJournal::setFileViewRanges(const QVariantList& ranges)
{
    m_fileViewRanges = ranges;
}

void TWJournal::setEncryptFiles(bool encrypt)
{
    m_encryptFiles = encrypt;
}

void TWJournal::buildTemplatesMenu()
{
    if (!m_entryTemplatesMenu)
        return;
    m_entryTemplatesMenu->clear();
    // An item's title is shown as a menu text ("&" marks a shortcut letter there); the template's
    // name itself travels as the item's data.
    for (const QString& name : TWEntryTemplateManager::sharedManager()->availableTemplates()) {
        QAction* item =
            m_entryTemplatesMenu->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(name);
        PlCommands::setAction(item, QStringLiteral("newEntryFromTemplate:"));
    }
    m_entryTemplatesMenu->addSeparator();
    PlCommands::setAction(m_entryTemplatesMenu->addAction(QStringLiteral("Edit Templates...")),
                          QStringLiteral("editEntryTemplates:"));
}

void TWJournal::entryTemplateManagerDidFinishMakingChangesToTemplates(TWEntryTemplateManager* /*manager*/)
{
    buildTemplatesMenu();
}

// ---- Display

namespace {

// Two objects of one package are one entry: a tree read again (after a rename of its journal)
// holds new objects for the packages the editor shows.
bool isSamePackage(const std::shared_ptr<PFEntry>& a, const std::shared_ptr<PFEntry>& b)
{
    if (!a || !b)
        return false;
    return a == b || (!a->packagePath().isEmpty() &&
                      QDir::cleanPath(a->packagePath()) == QDir::cleanPath(b->packagePath()));
}

// The gallery shows the list of what the editor shows now, for `entries` selected entries (the
// library counts them only once the display is done). It is refilled after the entry manager
// holds the new entry (or none), since a change the build posts goes into that entry.
void showGalleryList(TWGalleryControl* gallery, const QVariantList& imageFiles, int entries)
{
    if (!gallery)
        return;
    gallery->clearGallery();
    gallery->setImageFiles(imageFiles);
    gallery->buildGallery(entries);
}

} // namespace

std::shared_ptr<PFEntry> TWJournal::shownEntry() const
{
    return m_entryManager ? m_entryManager->currentEntry() : nullptr;
}

bool TWJournal::mayReplaceShownEntry(const std::shared_ptr<PFEntry>& next)
{
    const std::shared_ptr<PFEntry> current = shownEntry();
    if (!current || isSamePackage(current, next) || !isDocumentEdited())
        return true;
    // The main roads asked already, which cleared the mark: this asks only on the others.
    return checkAndSaveIfNeeded();
}

bool TWJournal::displayEntry(const std::shared_ptr<PFEntry>& requested, int sessionIndex,
                             bool numberOfRowsChanged)
{
    if (!requested || !m_entryManager)
        return false;
    const std::shared_ptr<PFEntry> old = m_entryManager->currentEntry();
    // The shown package stays the object the editor holds: a swap would reload every tab from
    // disk and drop what the held object has that the disk has not (an added session).
    const std::shared_ptr<PFEntry> entry = isSamePackage(old, requested) ? old : requested;
    if (!mayReplaceShownEntry(entry))
        return false;
    if (numberOfRowsChanged)
        PlNotificationCenter::defaultCenter().post(TWEditorNotifications::entrySelectionBecameSingle(), this);

    const bool changed = entry != old;
    m_entryManager->setCurrentEntry(entry);
    m_entryManager->displayCurrentEntryWithSelectedSessionAtIndex(sessionIndex, changed);
    // The entry's day (the time of day plays no part).
    setDateOfCurrentEntry(entry->entryDate());
    // No undo reaches back into the entry shown before.
    m_entryManager->removeAllUndoActions();
    if (changed && m_journalNotes)
        m_journalNotes->updateDrawerView();
    // Another session of the same entry keeps the gallery as it is.
    if (m_galleryControl && (changed || m_galleryControl->imageFiles() != entry->galleryInfo()))
        showGalleryList(m_galleryControl, entry->galleryInfo(), 1);
    if (changed)
        m_lastSaveFailed = false;
    updateDocumentEditedMark();
    return true;
}

void TWJournal::displayEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (!entry || !m_entryManager)
        return;
    if (isSamePackage(m_entryManager->currentEntry(), entry))
        return;
    displayEntry(entry, entry->selectedSession(), false);
}

void TWJournal::displayNewSessionInCurrentEntry()
{
    const std::shared_ptr<PFEntry> current = m_entryManager ? m_entryManager->currentEntry() : nullptr;
    if (current)
        displayEntry(current, int(current->sessions().size()) - 1, false);
}

void TWJournal::displaySessionInCurrentEntry(int index)
{
    const std::shared_ptr<PFEntry> current = m_entryManager ? m_entryManager->currentEntry() : nullptr;
    if (current)
        displayEntry(current, index, true);
}

bool TWJournal::displayMultipleEntries(const QList<std::shared_ptr<PFEntry>>& entries,
                                       bool numberOfRowsChanged)
{
    if (!m_entryManager || !mayReplaceShownEntry(nullptr))
        return false;
    if (numberOfRowsChanged)
        PlNotificationCenter::defaultCenter().post(TWEditorNotifications::entrySelectionBecameMultiple(),
                                                   this);

    const bool includeSessions = defaults().boolForKey(TWAppDefaultsKeys::multipleSelectionIncludeSessions);
    const QString separator = QStringLiteral("\n");
    PlAttributedString joined;
    // The notes only while the drawer is there; a note that cannot be read is left out.
    PlAttributedString notes;
    QVariantList imageFiles;
    // One key lookup for the whole display, and none again once it found no key.
    TWCryptoUtil crypto;
    bool keyMissing = false;
    for (const std::shared_ptr<PFEntry>& entry : entries) {
        if (!entry)
            continue;
        // Each entry is read, used and let go before the next: memory holds one entry and the
        // joined text.
        const int sessions =
            includeSessions ? int(entry->sessions().size()) : std::min(1, int(entry->sessions().size()));
        for (int i = 0; i < sessions; ++i) {
            const std::optional<PlAttributedString> text =
                TWJSessionDelegate::readableText(entry->dataForSessionAtIndex(i), crypto, keyMissing);
            if (!text)
                continue; // an unreadable session is left out, with no separator
            joined.append(*text);
            joined.append(separator);
        }
        if (m_journalNotes) {
            if (!entry->isDataLoaded())
                entry->loadNoteData();
            const QByteArray note = entry->noteData();
            if (const std::optional<PlAttributedString> text =
                    note.isNull() ? std::nullopt : PlRichTextCodec::textFromStoredData(note)) {
                notes.append(*text);
                notes.append(separator);
            }
        }
        if (m_galleryControl)
            imageFiles += entry->galleryInfo();
        entry->unloadEntryData();
    }
    m_entryManager->displayMultipleEntriesText(joined);
    if (m_journalNotes)
        m_journalNotes->displayMultipleEntriesText(notes);
    showGalleryList(m_galleryControl, imageFiles, int(entries.size()));
    m_lastSaveFailed = false;
    updateDocumentEditedMark();
    return true;
}

bool TWJournal::clearTextViewForNewSelection()
{
    if (!mayReplaceShownEntry(nullptr))
        return false;
    if (m_entryManager)
        m_entryManager->displayTitlePageForJournalAtPath(m_pathToJournal);
    if (m_journalNotes)
        m_journalNotes->updateDrawerView();
    showGalleryList(m_galleryControl, {}, 0);
    m_lastSaveFailed = false;
    updateDocumentEditedMark();
    return true;
}

void TWJournal::selectRangeAndScrollToVisible(int location, int length)
{
    if (m_entryManager)
        m_entryManager->selectRangeAndScrollToVisible(location, length);
}

QPair<int, int> TWJournal::getRangeForNextEntry(const QString&) const
{
    return {0, 0};
}

// ---- The dirty mark

bool TWJournal::isDocumentEdited() const
{
    return m_mainJournalWindow && m_mainJournalWindow->isWindowModified();
}

void TWJournal::updateDocumentEditedMark()
{
    // The union of every source: a session that turns clean leaves the mark while another session
    // or the note is still edited.
    const bool edited =
        m_lastSaveFailed || m_noteDocumentEdited || (m_entryManager && m_entryManager->isAnySessionEdited());
    if (m_mainJournalWindow)
        m_mainJournalWindow->setWindowModified(edited);
}

void TWJournal::setNoteDocumentEdited(bool edited)
{
    m_noteDocumentEdited = edited;
    updateDocumentEditedMark();
}

// ---- Saving

bool TWJournal::checkAndSaveIfNeeded()
{
    if (!isDocumentEdited())
        return true;
    // After a failed save the user decides, even with autosave on: "Don't Save" stays a way out.
    if (m_lastSaveFailed)
        return promptToSaveChanges();
    if (!defaults().boolForKey(TWDefaultsKeys::autosaveEntries))
        return promptToSaveChanges();
    if (defaults().boolForKey(TWDefaultsKeys::autosaveEntriesConstant)) {
        // Every change was saved as it was made. A text that still differs from what is stored
        // (constant mode switched on while the entry was edited) is saved now, not dropped.
        if (m_entryManager && m_entryManager->hasUnsavedText())
            return autosaveFire(nullptr);
        PlNotificationCenter::defaultCenter().post(TWEditorNotifications::savedEntry(), this);
        updateDocumentEditedMark();
        return true;
    }
    return autosaveFire(nullptr);
}

bool TWJournal::promptToSaveChanges()
{
    // The full-screen window, when there is one, is lowered by the full-screen work around this.
    PlAlert alert = PlAlert::panel(QStringLiteral("Entry has unsaved changes"),
                                   QStringLiteral("Do you want to save the current entry?"),
                                   QStringLiteral("Save"), QStringLiteral("Don't Save"));
    if (alert.runModal() == PlAlert::DefaultReturn)
        return saveEntryPrompted(true, defaults().boolForKey(TWAppDefaultsKeys::syncWhenSaving));
    // "Don't Save": nothing is written, and everything shown counts as saved.
    m_lastSaveFailed = false;
    m_noteDocumentEdited = false;
    PlNotificationCenter::defaultCenter().post(TWEditorNotifications::savedEntry(), this);
    updateDocumentEditedMark();
    return true;
}

void TWJournal::saveEntryAction(QObject*)
{
    saveEntryPrompted(false, defaults().boolForKey(TWAppDefaultsKeys::syncWhenSaving));
}

void TWJournal::saveAndSyncAction(QObject*)
{
    saveEntryPrompted(false, true);
}

bool TWJournal::saveEntryPrompted(bool prompted, bool synchronizeTarget)
{
    if (m_saveInProgress) {
        // A save asked for from inside another (an alert of the first one let events through).
        PlLog::log(QStringLiteral("A save of the entry is already running; this one is not started"));
        return false;
    }
    m_saveInProgress = true;
    const bool saved = m_entryManager && m_entryManager->saveCurrentEntry();
    m_saveInProgress = false;
    // A quit that came during the save goes on now, from the event loop.
    if (std::exchange(m_quitWaitsForSave, false))
        QTimer::singleShot(0, this, [] { PlApplicationLifecycle::shared().terminate(); });

    if (saved) {
        m_lastSaveFailed = false;
        // A copy kept of an earlier text is no longer needed: a later failure keeps another.
        forgetKeptCopyOfEntry();
        PlNotificationCenter::defaultCenter().post(TWEditorNotifications::savedEntry(), this);
        setIsNewSelection(false);
        setIsNewSelection(true);
        updateDocumentEditedMark();
        if (synchronizeTarget && m_backupManager)
            m_backupManager->syncUpdateToTargetQuitting(false, false);
        return true;
    }

    const std::shared_ptr<PFEntry> entry = m_entryManager ? m_entryManager->currentEntry() : nullptr;
    const int selected = m_libraryManager ? m_libraryManager->numberOfSelectedEntries() : 0;
    PlLog::log(
        QStringLiteral("Failed to save entry -saveEntryPrompted:%1 synchronizeTarget:%2 entry path: %3 "
                       "library manager selected entries = %4")
            .arg(prompted ? 1 : 0)
            .arg(synchronizeTarget ? 1 : 0)
            .arg(entry ? entry->packagePath() : QStringLiteral("(null)"))
            .arg(selected));
    if (entry) {
        // The text stays shown and marked, also in constant mode, until it is saved or dropped.
        m_lastSaveFailed = true;
        updateDocumentEditedMark();
    }
    if (selected >= 1) {
        PlAlert alert(QStringLiteral("Could Not Save Entry"), kCouldNotSaveMessage, {QStringLiteral("OK")});
        alert.beginSheetModalForWindow(m_mainJournalWindow, {});
    }
    return false;
}

bool TWJournal::autosaveFire(QTimer* timer)
{
    if (!isDocumentEdited())
        return true;
    bool sync = defaults().boolForKey(TWAppDefaultsKeys::syncWhenSaving);
    // A timer of five seconds or less never synchronises.
    if (sync && timer)
        sync = timer->interval() > 5000;
    return saveEntryPrompted(true, sync);
}

bool TWJournal::isModalRunActive() const
{
    // Qt runs timers inside nested event loops (dialogs, menus, drags) and inside the event
    // processing of library-wide jobs; the original's timer ran in none of these.
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QGuiApplication::mouseButtons() != Qt::NoButton || TWProgressDisplay::isShowingProgress() ||
           m_saveInProgress;
}

void TWJournal::startAutosaveTimer()
{
    if (m_autosaveTimer)
        return;
    double seconds = defaults().doubleForKey(TWDefaultsKeys::autosaveEntriesInterval);
    if (!defaults().boolForKey(TWAppDefaultsKeys::autosaveIntervalSeconds))
        seconds *= 60;
    if (!(seconds > 0) || !std::isfinite(seconds))
        seconds = kFallbackAutosaveSeconds;
    seconds = std::max(seconds, kShortestAutosaveSeconds);

    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setTimerType(Qt::CoarseTimer);
    m_autosaveTimer->setInterval(int(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max()))));
    connect(m_autosaveTimer, &QTimer::timeout, this, [this] {
        if (!isModalRunActive()) {
            autosaveFire(m_autosaveTimer);
            return;
        }
        // Held until the modal run ends, then run once.
        m_autosaveHeld = true;
        if (!m_autosaveHoldTimer) {
            m_autosaveHoldTimer = new QTimer(this);
            m_autosaveHoldTimer->setInterval(kHeldFiringPollMilliseconds);
            connect(m_autosaveHoldTimer, &QTimer::timeout, this, [this] {
                if (isModalRunActive())
                    return;
                m_autosaveHoldTimer->stop();
                if (!std::exchange(m_autosaveHeld, false) || !m_autosaveTimer)
                    return;
                autosaveFire(m_autosaveTimer);
            });
        }
        m_autosaveHoldTimer->start();
    });
    m_autosaveTimer->start();
}

void TWJournal::cancelAutosaving()
{
    if (m_autosaveHoldTimer)
        m_autosaveHoldTimer->stop();
    m_autosaveHeld = false;
    delete m_autosaveTimer;
    m_autosaveTimer = nullptr;
}

// ---- Sending

std::optional<PlAttributedString> TWJournal::textToSendForFunction(const QString& function)
{
    if (!m_entryManager)
        return std::nullopt;
    const auto sessionText = [this](int index) {
        TWEntryView* view = m_entryManager->viewAtIndex(index);
        return view ? view->attributedText() : PlAttributedString();
    };
    const bool hasSelectedText = m_entryManager->selectedSessionHasSelectedText();
    const int selectedEntries = m_libraryManager ? m_libraryManager->numberOfSelectedEntries() : 0;
    const std::shared_ptr<PFEntry> entry = m_entryManager->currentEntry();
    const int sessions = entry ? int(entry->sessions().size()) : 1;
    if (!hasSelectedText && !(selectedEntries == 1 && sessions >= 2))
        return sessionText(0);

    QStringList buttons =
        sessions >= 2 ? QStringList{QStringLiteral("Selected Session"), QStringLiteral("All Sessions")}
                      : QStringList{QStringLiteral("Whole Entry")};
    if (hasSelectedText)
        buttons.append(QStringLiteral("Selected Text"));
    buttons.append(QStringLiteral("Cancel"));
    PlAlert alert(QStringLiteral("How much of the selected entry do you want to %1?")
                      .arg(function.isEmpty() ? QStringLiteral("include") : function),
                  QString(), buttons);
    const int answer = alert.buttonIndexForCode(alert.runModal());
    const QString chosen = buttons.value(answer);
    if (chosen == QLatin1String("Selected Session") || chosen == QLatin1String("Whole Entry"))
        return sessionText(m_entryManager->indexOfSelectedSession());
    if (chosen == QLatin1String("All Sessions")) {
        PlAttributedString all;
        for (int i = 0; i < sessions; ++i) {
            all.append(sessionText(i));
            all.append(QStringLiteral("\n\n"));
        }
        return all;
    }
    if (chosen == QLatin1String("Selected Text"))
        return m_entryManager->textSelectedInSelectedSession();
    return std::nullopt;
}

// ---- Library events

void TWJournal::didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (m_libraryManager)
        m_libraryManager->didAddSessionToCurrentEntry(entry);
}

void TWJournal::didDeleteSessionAtIndex(int index, const std::shared_ptr<PFEntry>& entry)
{
    if (m_libraryManager)
        m_libraryManager->didDeleteSessionAtIndex(index, entry);
}

void TWJournal::deleteSessionAtIndex(int sessionIndex)
{
    if (m_entryManager)
        m_entryManager->deleteSessionAtIndex(sessionIndex);
}

void TWJournal::entryTagsDidChange()
{
    if (m_entryManager)
        m_entryManager->entryTagsDidChange();
}

void TWJournal::toggleTagPanelInView(QWidget* view)
{
    if (m_entryManager)
        m_entryManager->toggleTagPanelInView(view);
}

void TWJournal::mergeMatchingJournalsNow()
{
    if (m_libraryManager)
        m_libraryManager->mergeMatchingJournalsNow();
}

void TWJournal::backupOperationDidFinish()
{
    if (m_applicationIsQuitting) {
        // The quit that waited for the backup or sync goes on (the quit work answers the pending
        // request; here the operation has ended, so nothing of it is still running).
        terminate(0);
        return;
    }
    if (m_libraryManager)
        m_libraryManager->reloadLibraryFromRootPath(m_pathStart);
    TWEntryTemplateManager::sharedManager()->refreshTemplates();
    buildTemplatesMenu();
}

// ---- New entries

namespace {

// A menu item's tag, or the "tag" property of another sender.
int tagOfSender(QObject* sender)
{
    if (auto* item = qobject_cast<QAction*>(sender))
        return PlCommands::tagOf(item);
    return sender ? sender->property("tag").toInt() : 0;
}

} // namespace

TWNewEntry* TWJournal::newEntryController()
{
    if (!m_newEntry) {
        m_newEntry = new TWNewEntry(this);
        m_newEntry->setTWJournal(this);
    }
    return m_newEntry;
}

std::shared_ptr<PFEntry> TWJournal::shownObjectFor(const std::shared_ptr<PFEntry>& entry) const
{
    const std::shared_ptr<PFEntry> shown = m_entryManager ? m_entryManager->currentEntry() : nullptr;
    if (shown && entry && shown != entry &&
        QDir::cleanPath(shown->packagePath()) == QDir::cleanPath(entry->packagePath()))
        return shown;
    return entry;
}

QDate TWJournal::suggestedDateForNewEntry() const
{
    const QDate today = QDate::currentDate();
    if (defaults().boolForKey(TWAppDefaultsKeys::newEntriesUseIncrementedDates)) {
        // Stored as the day at noon; anything else reads as no day.
        const QVariant stored = defaults().objectForKey(TWAppDefaultsKeys::newEntryLastDate);
        const QDate last =
            stored.typeId() == QMetaType::QDateTime ? stored.toDateTime().toLocalTime().date() : QDate();
        if (last.isValid())
            return last.addDays(1);
    }
    if (defaults().boolForKey(TWAppDefaultsKeys::newEntriesUseYesterdaysDate))
        return today.addDays(-1);
    return today;
}

void TWJournal::runNewEntry(QObject* sender)
{
    if (!checkAndSaveIfNeeded())
        return;
    auto* calendar = qobject_cast<TWKCalendarView*>(sender);
    const QDate date =
        calendar && calendar->selectedDay().isValid() ? calendar->selectedDay() : suggestedDateForNewEntry();
    // "New Entry From Selected Text...": the selection of the main window's text view, even an
    // empty one, starts the entry, and the default template is not used.
    std::optional<PlAttributedString> selection;
    if (!calendar && tagOfSender(sender) == 1001) {
        if (auto* view =
                qobject_cast<QTextEdit*>(m_mainJournalWindow ? m_mainJournalWindow->focusWidget() : nullptr))
            selection = PlRichText::fromSelection(view->textCursor());
    }
    const QString templateName = TWEntryTemplateManager::sharedManager()->defaultTemplateName();
    if (selection)
        runNewEntryWindowForDate(date, selection);
    else if (!templateName.isEmpty())
        runNewEntryWindowForEntryTemplate(templateName, date);
    else
        runNewEntryWindowForDate(date, std::nullopt);
    setNewEntryButtonHighlighted(m_newEntry && m_newEntry->isSheetVisible());
}

void TWJournal::runNewEntryWindowForDate(const QDate& date,
                                         const std::optional<PlAttributedString>& textToCopy)
{
    if (m_isFullScreen)
        return;
    if (!m_newEntry) {
        TWNewEntry* sheet = newEntryController();
        sheet->setInitialDate(date.isValid() ? date : suggestedDateForNewEntry());
        sheet->setTextToCopy(textToCopy);
    }
    m_newEntry->beginSheet(m_mainJournalWindow);
}

void TWJournal::runNewEntryWindowForCopyingEntry(const std::shared_ptr<PFEntry>& entry, const QDate& date)
{
    if (!entry)
        return;
    TWNewEntry* sheet = newEntryController();
    sheet->setInitialDate(date.isValid() ? date : suggestedDateForNewEntry());
    sheet->setEntryToCopy(entry);
    sheet->beginSheet(m_mainJournalWindow);
}

void TWJournal::runNewEntryWindowForEntryTemplate(const QString& templateName, const QDate& date)
{
    TWNewEntry* sheet = newEntryController();
    sheet->setInitialDate(date.isValid() ? date : suggestedDateForNewEntry());
    sheet->setEntryTemplateName(templateName);
    sheet->beginSheet(m_mainJournalWindow);
}

void TWJournal::runNewEntryWindowForChangingDateOfEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (!entry)
        return;
    // The object on display is the one that moves, so that the editor never holds the old path.
    const std::shared_ptr<PFEntry> moving = shownObjectFor(entry);
    TWNewEntry* sheet = newEntryController();
    sheet->setInitialDate(moving->entryDate());
    sheet->setEntryToChange(moving);
    sheet->beginSheet(m_mainJournalWindow);
}

void TWJournal::changeDateOfEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (!entry || !checkAndSaveIfNeeded())
        return;
    runNewEntryWindowForChangingDateOfEntry(entry);
}

void TWJournal::newEntryByCopyingEntry(QObject* /*sender*/)
{
    if (!checkAndSaveIfNeeded())
        return;
    if (const std::shared_ptr<PFEntry> entry = m_entryManager ? m_entryManager->currentEntry() : nullptr)
        runNewEntryWindowForCopyingEntry(entry, QDate());
}

void TWJournal::createTemplateFromEntry(QObject* /*sender*/)
{
    if (!checkAndSaveIfNeeded())
        return;
    if (const std::shared_ptr<PFEntry> entry = m_entryManager ? m_entryManager->currentEntry() : nullptr)
        TWEntryTemplateManager::sharedManager()->createTemplateFromEntry(entry, m_pathToJournal,
                                                                         m_mainJournalWindow, this);
}

void TWJournal::newEntryFromTemplate(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    const QString name = item ? item->data().toString() : QString();
    if (name.isEmpty() || !checkAndSaveIfNeeded())
        return;
    runNewEntryWindowForEntryTemplate(name, QDate());
}

void TWJournal::editEntryTemplates(QObject* /*sender*/)
{
    TWEntryTemplateManager::sharedManager()->runEditingPanelAttachedToWindow(m_mainJournalWindow, this);
}

void TWJournal::createNewEntryForTodayAction(QObject* /*sender*/)
{
    if (m_isFullScreen || !checkAndSaveIfNeeded())
        return;
    createNewEntryForTodayWithTextToCopy(std::nullopt);
}

void TWJournal::createNewEntryForTodayWithTextToCopy(const std::optional<PlAttributedString>& textToCopy)
{
    if (m_newEntry && m_newEntry->isSheetVisible())
        return; // the sheet is at work on an entry
    const QDate today = QDate::currentDate();
    QPointer<TWNewEntry> maker = newEntryController();
    maker->setTextToCopy(textToCopy);
    QString existing;
    if (maker->entryAlreadyExistsForDate(today, &existing)) {
        const int answer =
            PlAlert::panel(QStringLiteral("Entry Exists"),
                           QStringLiteral("You already have an entry for today in this journal."),
                           QStringLiteral("Show Me"), QStringLiteral("Cancel"))
                .runModal();
        if (answer == PlAlert::DefaultReturn && m_libraryManager)
            m_libraryManager->selectEntryAtPath(existing);
    } else if (maker->volumeOrMonthIsLocked(today)) {
        TWNewEntry::runItemLockedAlert();
    } else if (const QString name = TWEntryTemplateManager::sharedManager()->defaultTemplateName();
               !name.isEmpty()) {
        // A default template that cannot be read ends the flow.
        if (const std::shared_ptr<PFEntry> entry =
                TWEntryTemplateManager::sharedManager()->entryFromTemplateWithName(name)) {
            maker->setEntryToCopy(entry);
            maker->copyEntryToNewEntryWithDate(today, QString());
        }
    } else {
        maker->goAheadWithNewEntryForDate(today, QString());
    }
    delete maker.data();
}

void TWJournal::endNewEntrySession()
{
    setNewEntryButtonHighlighted(false);
}

// The entry on display was written over by another object of its package ("Replace Existing
// Entry") or moved to another day (the same object, with a new header): its tabs show what is
// stored now. What the editor held of the replaced entry is never saved over the new one.
void TWJournal::showStoredEntryAnew(const std::shared_ptr<PFEntry>& entry)
{
    const std::shared_ptr<PFEntry> shown = m_entryManager ? m_entryManager->currentEntry() : nullptr;
    if (!shown || !entry || shownObjectFor(entry) != shown)
        return;
    const int index = shown == entry ? m_entryManager->indexOfSelectedSession() : 0;
    m_entryManager->setCurrentEntry(entry);
    m_entryManager->displayCurrentEntryWithSelectedSessionAtIndex(index, true);
    m_entryManager->removeAllUndoActions();
    m_lastSaveFailed = false;
    updateDocumentEditedMark();
}

void TWJournal::didCreateNewEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (!entry)
        return;
    showStoredEntryAnew(entry);
    if (m_libraryManager)
        m_libraryManager->addNewEntry(entry);
    // The user goes on by typing, below the lines the sheet wrote: the new entry's text takes the
    // focus from the row or day the library selected (the window gives it to the text view as
    // soon as the sheet is gone).
    TWJEntryManager* editor = m_entryManager;
    const std::shared_ptr<PFEntry> shown = editor ? editor->currentEntry() : nullptr;
    if (shown && shownObjectFor(entry) == shown) {
        if (TWEntryView* view = editor->currentEntryView()) {
            view->moveCursor(QTextCursor::End);
            view->setFocus(Qt::OtherFocusReason);
        }
    }
}

void TWJournal::didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry, const QDate& fromDate,
                                             bool byCopying)
{
    if (!entry)
        return;
    showStoredEntryAnew(entry);
    if (m_libraryManager)
        m_libraryManager->didChangeDateOfSelectedEntry(entry, fromDate, byCopying);
}

// ---- Services

namespace {

const QString kRtfType = QStringLiteral("text/rtf");
const QString kPlainTextType = QStringLiteral("text/plain");

} // namespace

std::optional<PlAttributedString> TWJournal::textFromPasteboard(const QMap<QString, QByteArray>& pasteboard)
{
    // The richest form offered that reads; a form that does not read gives way to the next.
    if (const auto flat = pasteboard.constFind(QString::fromLatin1(PlFlatRtfd::mimeType));
        flat != pasteboard.constEnd())
        if (std::optional<PlAttributedString> text = PlFlatRtfd::read(*flat))
            return text;
    if (const auto rtf = pasteboard.constFind(kRtfType); rtf != pasteboard.constEnd())
        if (std::optional<PlAttributedString> text = PlRtfReader::read(*rtf))
            return text;
    if (const auto plain = pasteboard.constFind(kPlainTextType); plain != pasteboard.constEnd()) {
        QByteArray bytes = *plain;
        // A byte string from gdbus ("b'...'") ends with its terminating zero.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        return PlAttributedString(QString::fromUtf8(bytes));
    }
    return std::nullopt;
}

namespace {

// A refusal told to the user when a Services request cannot go ahead.
struct Refusal
{
    QString title;
    QString message;
};

// The text a Services request brings for the shown entry: `noEntry` is told unless exactly one
// entry is selected, before the text is even read; `unreadable` when no text reads.
std::optional<PlAttributedString> textForShownEntry(const QMap<QString, QByteArray>& pasteboard,
                                                    bool oneEntrySelected, const Refusal& noEntry,
                                                    const Refusal& unreadable)
{
    if (!oneEntrySelected) {
        PlAlert::panel(noEntry.title, noEntry.message, QStringLiteral("OK")).runModal();
        return std::nullopt;
    }
    std::optional<PlAttributedString> text = TWJournal::textFromPasteboard(pasteboard);
    if (!text)
        PlAlert::panel(unreadable.title, unreadable.message, QStringLiteral("OK")).runModal();
    return text;
}

} // namespace

bool TWJournal::servicesRequestRefused() const
{
    // A locked-out Penloft shows nothing to another program's request.
    if (m_lockedOut)
        PlLog::log(QStringLiteral("A Services request arrived while Penloft is locked; it was ignored"));
    return m_lockedOut;
}

void TWJournal::bringToFront()
{
    if (!m_mainJournalWindow)
        return;
    m_mainJournalWindow->show();
    m_mainJournalWindow->raise();
    m_mainJournalWindow->activateWindow();
}

void TWJournal::newEntryFromSelection(const QMap<QString, QByteArray>& pasteboard)
{
    if (servicesRequestRefused())
        return;
    const std::optional<PlAttributedString> text = textFromPasteboard(pasteboard);
    if (!text) {
        PlAlert::panel(QStringLiteral("Cannot Create Entry"),
                       QStringLiteral("Penloft cannot create an entry from the selected data."),
                       QStringLiteral("OK"))
            .runModal();
        return;
    }
    if (!checkAndSaveIfNeeded())
        return;
    bringToFront();
    runNewEntryWindowForDate(suggestedDateForNewEntry(), text);
    setNewEntryButtonHighlighted(m_newEntry && m_newEntry->isSheetVisible());
}

void TWJournal::newSessionFromSelection(const QMap<QString, QByteArray>& pasteboard)
{
    if (servicesRequestRefused())
        return;
    const std::optional<PlAttributedString> text = textForShownEntry(
        pasteboard, m_libraryManager && m_libraryManager->numberOfSelectedEntries() == 1,
        {QStringLiteral("No Entry Selected"),
         QStringLiteral("You have not selected an entry to add the new session to. Please select an "
                        "entry and try again.")},
        {QStringLiteral("Cannot Create Session"),
         QStringLiteral("Penloft cannot create a session from the selected data.")});
    if (!text || !checkAndSaveIfNeeded() || !m_entryManager)
        return;
    bringToFront();
    m_entryManager->setTextToCopy(text);
    m_entryManager->newSessionAction(this);
}

void TWJournal::addSelectionToCurrentSession(const QMap<QString, QByteArray>& pasteboard)
{
    if (servicesRequestRefused())
        return;
    const std::optional<PlAttributedString> text = textForShownEntry(
        pasteboard, m_libraryManager && m_libraryManager->numberOfSelectedEntries() == 1,
        {QStringLiteral("No Session Selected"),
         QStringLiteral("You have not selected a session to add the selected text to. Please select "
                        "a session and try again.")},
        {QStringLiteral("Cannot Read Data"), QStringLiteral("Penloft cannot read the selected data.")});
    if (!text || !checkAndSaveIfNeeded() || !m_entryManager)
        return;
    bringToFront();
    m_entryManager->addTextToCurrentView(*text);
}

bool TWJournal::registerServices()
{
    const QPointer<TWJournal> self(this);
    const auto handler = [self](void (TWJournal::*method)(const QMap<QString, QByteArray>&)) {
        return PlServices::Handler([self, method](const PlServices::Pasteboard& pasteboard) {
            if (self)
                (self.data()->*method)(pasteboard);
        });
    };
    // A request that arrives while Penloft is locked out is dropped, also when it is unlocked
    // before the request's turn comes; the others wait for the main window's sheets and run
    // against what it shows then.
    PlServices::Admission admission;
    admission.accepts = [self] { return self && !self->servicesRequestRefused(); };
    admission.window = m_mainJournalWindow;
    return PlServices::registerProvider(
        TWJournalApplication::servicesObjectPath(), TWJournalApplication::servicesInterface(),
        {{QStringLiteral("NewEntryFromSelection"), handler(&TWJournal::newEntryFromSelection)},
         {QStringLiteral("NewSessionFromSelection"), handler(&TWJournal::newSessionFromSelection)},
         {QStringLiteral("AddSelectionToCurrentSession"), handler(&TWJournal::addSelectionToCurrentSession)}},
        this, admission);
}

// ---- Import and export

namespace {

// The export formats in the order of the accessory's pop-up.
constexpr PlTextFormats::Kind kExportKinds[] = {PlTextFormats::Kind::RichText, PlTextFormats::Kind::Pdf,
                                                PlTextFormats::Kind::Html, PlTextFormats::Kind::Word};
constexpr int kExportFormatCount = int(std::size(kExportKinds));

// A picture (or clip) of an exported text goes into the chosen folder under its own last name
// component, made distinct from every file there: nothing of the user's is replaced, and no
// name from the text reaches outside the folder.
std::optional<QString> saveAttachmentInto(const PlTextAttachment& attachment, const QString& folder)
{
    PlCharAttributes attributes;
    attributes.attachment = std::make_shared<PlTextAttachment>(attachment);
    const PlAttributedString one(QString(QChar(0xFFFC)), attributes);
    const std::optional<QStringList> paths =
        TWKAttributedStringAppKitAdditions::filePathsForImages(one, std::nullopt, folder, {}, true);
    if (!paths || paths->isEmpty())
        return std::nullopt;
    return QFileInfo(paths->first()).fileName();
}

std::unique_ptr<PlTextFormat> exportFormat(int index)
{
    if (index < 0 || index >= kExportFormatCount)
        return nullptr;
    return PlTextFormats::format(kExportKinds[index], saveAttachmentInto);
}

const QString kSaveFailedTitle = QStringLiteral("Save failed.");
const QString kSaveFailedMessage = QStringLiteral("The file or folder might be protected against writing.");

} // namespace

void TWJournal::importFileAction(QObject* sender)
{
    const int tag = tagOfSender(sender);
    // Entries the import writes may be the one on display: it is saved first.
    if (tag == 0 && !checkAndSaveIfNeeded())
        return;
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setTitle(QStringLiteral("Import Files"));
    panel.setPrompt(QStringLiteral("Import"));
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(false);
    panel.setCanCreateDirectories(false);
    panel.setAllowsMultipleSelection(tag == 0);
    // An RTFD document is a folder: the panel opens it as a file.
    panel.setPackageExtensions({QStringLiteral("rtfd")});
    panel.setFilter(
        [](const QString& path) { return QFileInfo(path).isDir() || TWNewEntry::isImportable(path); });
    const QPointer<TWJournal> self(this);
    panel.beginSheetForPaths(nullptr, [self, tag](int returnCode, const QStringList& paths) {
        if (!self || returnCode != PlFilePanel::OKButton || paths.isEmpty())
            return;
        if (tag != 0) {
            QString error;
            const std::optional<PlAttributedString> text =
                PlTextFormats::readOutsideDocument(paths.last(), &error, TWNewEntry::wordConverter());
            if (!text) {
                PlAlert::panel(QStringLiteral("Could Not Read File"),
                               QStringLiteral("Penloft could not read \"%1\": %2")
                                   .arg(QFileInfo(paths.last()).fileName(), error),
                               QStringLiteral("OK"))
                    .runModal();
                return;
            }
            if (self->m_entryManager)
                self->m_entryManager->insertTextInCurrentView(*text);
            return;
        }
        QList<QVariantMap> files;
        for (const QString& path : paths)
            files.append(QVariantMap{{QStringLiteral("file"), path}});
        TWNewEntry* sheet = self->newEntryController();
        sheet->setInitialDate(QDate::currentDate());
        sheet->setFilesArray(files);
        sheet->displayFileTable();
        sheet->beginSheet(self->m_mainJournalWindow);
    });
}

void TWJournal::didImportEntries(const QList<std::shared_ptr<PFEntry>>& entries)
{
    // An entry on display that got a session or was overwritten shows what is stored now.
    for (const std::shared_ptr<PFEntry>& entry : entries)
        showStoredEntryAnew(entry);
    if (m_libraryManager)
        m_libraryManager->addEntries(entries);
}

QWidget* TWJournal::saveCopyAccessoryView() const
{
    return m_saveCopyAccessoryView;
}

QComboBox* TWJournal::saveCopyFormatPopup() const
{
    return m_saveCopyFormatPopup;
}

bool TWJournal::loadSaveAccessory()
{
    if (m_saveCopyAccessoryView && m_saveCopyFormatPopup)
        return true;
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        m_saveCopyAccessoryView = root;
        m_saveCopyFormatPopup =
            PlWindowDescriptionLoader::outlet<QComboBox>(root, QStringLiteral("saveCopyFormatPopup"));
    };
    owner.setIsRunningAccessory = [this](bool running) { setIsRunningAccessory(running); };
    QWidget* root = PlWindowDescriptionLoader::load(QStringLiteral("SaveAccessory"), nullptr, owner);
    if (!root || !m_saveCopyFormatPopup) {
        delete root;
        PlLog::log(QStringLiteral("Failed to load RichTextDocumentFormatAccessory.nib"));
        return false;
    }
    root->hide();
    return true;
}

bool TWJournal::writeExportText(const PlAttributedString& text, const QString& path, int index,
                                PlSyncBatch* batch)
{
    QString error;
    const std::unique_ptr<PlTextFormat> format = exportFormat(index);
    if (format && format->write(text, path, &error, batch))
        return true;
    PlLog::log(QStringLiteral("Export to path:%1 failed: %2").arg(path, error));
    PlAlert::panel(kSaveFailedTitle, kSaveFailedMessage, QStringLiteral("OK")).runModal();
    return false;
}

void TWJournal::rememberSaveCopyDirectory(const QString& folder)
{
    if (!folder.isEmpty())
        defaults().setObject(folder, TWAppDefaultsKeys::lastSaveCopyDirectory);
}

void TWJournal::saveClearCopy(QObject* sender)
{
    if (isDocumentEdited() && !saveEntryPrompted(false, false))
        return;
    m_exportText.reset();
    const QString startFolder = defaults().stringForKey(TWAppDefaultsKeys::lastSaveCopyDirectory);
    const QPointer<TWJournal> self(this);

    if (tagOfSender(sender) == 0) {
        std::optional<PlAttributedString> text = textToSendForFunction(QStringLiteral("export"));
        if (!text || !loadSaveAccessory())
            return;
        m_exportText = std::make_unique<PlAttributedString>(std::move(*text));
        PlFilePanel panel(PlFilePanel::Kind::Save);
        panel.setPrompt(QStringLiteral("Export"));
        panel.setCanCreateDirectories(true);
        panel.setAccessoryView(m_saveCopyAccessoryView);
        panel.setProposedName(QStringLiteral("untitled"));
        panel.setDirectory(startFolder);
        // The name gets the extension of the format chosen when the panel ends.
        panel.setUserEnteredFilename([self](const QString& name) -> QString {
            if (!self || !self->m_exportText || !self->m_saveCopyFormatPopup)
                return name;
            const std::unique_ptr<PlTextFormat> format =
                exportFormat(self->m_saveCopyFormatPopup->currentIndex());
            const QString extension = format ? format->extensionForText(*self->m_exportText) : QString();
            if (extension.isEmpty() || QFileInfo(name).suffix() == extension)
                return name;
            return name + QLatin1Char('.') + extension;
        });
        panel.beginSheetModalForWindow(m_mainJournalWindow, [self, startFolder](int returnCode,
                                                                                const QString& path) {
            if (!self)
                return;
            self->didEndSaveClearConcatenatedSheet(returnCode, path);
            self->rememberSaveCopyDirectory(path.isEmpty() ? startFolder : QFileInfo(path).absolutePath());
        });
        return;
    }

    if (!loadSaveAccessory())
        return;
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setTitle(QStringLiteral("Choose a destination for your exported files"));
    panel.setPrompt(QStringLiteral("Export"));
    panel.setCanChooseFiles(false);
    panel.setCanChooseDirectories(true);
    panel.setCanCreateDirectories(true);
    panel.setAccessoryView(m_saveCopyAccessoryView);
    panel.setDirectory(startFolder);
    panel.beginSheetModalForWindow(
        m_mainJournalWindow, [self, startFolder](int returnCode, const QString& folder) {
            if (!self)
                return;
            self->didEndSaveClearMultiFilesSheet(returnCode, folder);
            self->rememberSaveCopyDirectory(folder.isEmpty() ? startFolder : folder);
        });
}

void TWJournal::didEndSaveClearConcatenatedSheet(int returnCode, const QString& path)
{
    if (returnCode == PlFilePanel::OKButton && m_exportText && m_saveCopyFormatPopup)
        writeExportText(*m_exportText, path, m_saveCopyFormatPopup->currentIndex());
    m_exportText.reset();
}

void TWJournal::didEndSaveClearMultiFilesSheet(int returnCode, const QString& folder)
{
    if (returnCode != PlFilePanel::OKButton || folder.isEmpty() || !m_libraryManager ||
        !m_saveCopyFormatPopup)
        return;
    const int index = m_saveCopyFormatPopup->currentIndex();
    const std::unique_ptr<PlTextFormat> format = exportFormat(index);
    const QString journalFolderName = QFileInfo(m_pathToJournal).fileName();
    QStringList incomplete;
    // The documents are put in place in batches, each paying one sync of the file system.
    PlSyncBatch batch(folder);
    const auto commit = [this, &batch, &folder] {
        QString error;
        if (batch.isEmpty() || batch.commit(&error))
            return;
        PlLog::log(QStringLiteral("Export into path:%1 failed: %2").arg(folder, error));
        PlAlert::panel(kSaveFailedTitle, kSaveFailedMessage, QStringLiteral("OK")).runModal();
    };
    // One key lookup for the whole export, and none again once it found no key: a locked
    // keychain asks once, not once per entry.
    TWCryptoUtil crypto;
    bool keyMissing = false;
    for (const std::shared_ptr<PFEntry>& selected : m_libraryManager->selectedEntries()) {
        // An object of its own, read whole and let go after its document is written, so that any
        // number of entries take the memory of one, and the editor's entry is never unloaded.
        const std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(selected->packagePath());
        if (!entry)
            continue;
        entry->loadEntryData();
        PlAttributedString text;
        bool complete = true;
        for (int i = 0; i < entry->sessions().size(); ++i) {
            const std::optional<PlAttributedString> session =
                TWJSessionDelegate::readableText(entry->dataForSessionAtIndex(i), crypto, keyMissing);
            if (!session) {
                complete = false;
                continue;
            }
            text.append(*session);
            text.append(QStringLiteral("\n\n"));
        }
        if (!complete)
            incomplete.append(QLocale().toString(entry->entryDate(), QLocale::LongFormat));
        const QString name = QStringLiteral("%1 %2").arg(
            journalFolderName, entry->entryDate().toString(QStringLiteral("yyyy-MM-dd")));
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') +
                             (format ? format->extensionForText(text) : QString());
        writeExportText(text, path, index, batch.isOpen() ? &batch : nullptr);
        entry->unloadEntryData();
        if (batch.isDue())
            commit();
    }
    commit();
    if (!incomplete.isEmpty()) {
        PlAlert::panel(QStringLiteral("Some Sessions Were Not Exported"),
                       QStringLiteral("A session of these entries could not be read or decrypted, so their "
                                      "documents lack it:\n\n%1")
                           .arg(incomplete.join(u'\n')),
                       QStringLiteral("OK"))
            .runModal();
    }
}

void TWJournal::exportVideoClips(QObject* /*sender*/)
{
    QWidget* keyWindow = QApplication::activeWindow();
    if (!keyWindow || !qobject_cast<TWEntryView*>(keyWindow->focusWidget()))
        return;
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setTitle(QStringLiteral("Choose a destination for your exported clip files"));
    panel.setPrompt(QStringLiteral("Export"));
    panel.setCanChooseFiles(false);
    panel.setCanChooseDirectories(true);
    panel.setCanCreateDirectories(true);
    const QPointer<TWJournal> self(this);
    panel.beginSheetModalForWindow(m_mainJournalWindow, [self](int returnCode, const QString& folder) {
        if (self)
            self->didEndExportMovieFilesSheet(returnCode, folder);
    });
}

void TWJournal::didEndExportMovieFilesSheet(int returnCode, const QString& folder)
{
    if (returnCode != PlFilePanel::OKButton || folder.isEmpty() || !m_entryManager)
        return;
    const QTextDocument* document =
        m_entryManager->textStorageForSessionAtIndex(m_entryManager->indexOfSelectedSession());
    if (!document)
        return;
    const QStringList& movies = TWClipRecorder::movieFileExtensions();
    for (const PlTextAttachmentPtr& attachment : PlRichText::fromTextDocument(document).allAttachments()) {
        if (attachment && movies.contains(QFileInfo(attachment->fileName).suffix().toLower()))
            saveAttachmentInto(*attachment, folder);
    }
}
