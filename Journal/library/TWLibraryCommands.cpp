// The library hub's menu commands: the tag menus and the tag commands, copying and pasting tags,
// the tags and lock columns, the entry's date, the latest, next and previous entries, the jumps
// back in time and the phone journals' commands, with the rules that enable them.

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlCommands.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWJEntryManager.h"
#include "TWJournal.h"
#include "TWKCalendarContainer.h"
#include "TWKOutlineView.h"
#include "TWKSplitView.h"
#include "TWLibraryHistoryManager.h"
#include "TWLibraryManager.h"
#include "TWLibraryViewManager.h"
#include "TWMainWindow.h"
#include "TWNostalgiaManager.h"
#include "TWTagManager.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// A title shown in a menu: an "&" of the user's text is a character, not a mnemonic.
QString menuTitle(const QString& text)
{
    // "R&D" becomes "R&&D", which Qt draws as "R&D". A single "&" would vanish from the title and
    // underline the D.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The journals list unsyncs a selected phone journal.
constexpr bool kJournalsCanBeUnmerged = true;

// These names tie a menu item to its receiver and to its rule: buildTagsMenu puts them on the
// items, installLibraryCommands registers them and validateMenuItem compares them, so the three
// must use the same text.
const QString kEditTagsAction = QStringLiteral("editTags:");
const QString kTagAction = QStringLiteral("tagSelectedEntries:");
const QString kUntagAction = QStringLiteral("untagSelectedEntries:");

// Gives the number the menu item carries, or 0 when the sender is not a QAction. The tag commands
// read 0 differently: tagging ignores it, while removing takes it as all tags.
int senderTag(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    return item ? PlCommands::tagOf(item) : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The tag menus and the rules

void TWLibraryManager::buildTagsMenu()
{
    // Empties and refills both tag menus from the store, one item per tag in the store's order,
    // then a separator and one fixed item. The two menus differ in the action their items carry
    // and in that last item.
    TWTagManager* store = TWTagManager::sharedManager();
    const QVariantList tags = store->tags();
    for (QMenu* menu : {m_tagsMenu.data(), m_untagMenu.data()}) {
        // Either menu may be missing; the other is still built.
        if (!menu)
            continue;
        const bool tagging = menu == m_tagsMenu;
        // actions() returns a list of its own, so items can be taken out of the menu while
        // looping. removeAction() does not delete an item, and deleteLater() puts the deletion off
        // until control is back in the event loop, in case the item is still in use.
        for (QAction* old : menu->actions()) {
            menu->removeAction(old);
            old->deleteLater();
        }
        for (const QVariant& value : tags) {
            const QVariantMap record = value.toMap();
            const qint64 tagID = record.value(QStringLiteral("tagID")).toLongLong();
            QAction* item = menu->addAction(menuTitle(record.value(QStringLiteral("tagName")).toString()));
            item->setIcon(QIcon(QPixmap::fromImage(store->colorDotImageWithSize(QSize(12, 12), tagID))));
            // The same tag gets the tag action in one menu and the untag action in the other; the
            // number set next tells the receiver which tag is meant.
            PlCommands::setAction(item, tagging ? kTagAction : kUntagAction);
            PlCommands::setTag(item, int(tagID));
            // The menu bar installs the items it finds as the menu opens, before these are made.
            PlCommands::install(item);
        }
        menu->addSeparator();
        // In the untag menu this item shares its action with the tags above it and differs only by
        // its number: 0 makes untagSelectedEntries remove all tags. In the other menu it opens the
        // tag editor, which ignores the number.
        QAction* fixed =
            menu->addAction(tagging ? QStringLiteral("Edit Tags...") : QStringLiteral("Remove All Tags"));
        PlCommands::setAction(fixed, tagging ? kEditTagsAction : kUntagAction);
        PlCommands::setTag(fixed, 0);
        PlCommands::install(fixed);
    }
}

// Connects the action names to this object's methods, all with the same rule for enabling them. An
// action that depends on which item was chosen gets its sender and reads the number from it.
void TWLibraryManager::installLibraryCommands()
{
    // The tag menus are made from the store each time they open, so they never lag behind it
    // and nothing reads the tags before they are needed.
    for (QMenu* menu : {m_tagsMenu.data(), m_untagMenu.data()})
        if (menu)
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                // The order matters: building replaces the items, so validating first would set
                // the state of items about to be thrown away and leave the new ones unchecked.
                buildTagsMenu();
                PlCommands::validate(menu);
            });
    // The state is gathered anew each time an item is checked, so it reflects the selection and
    // the clipboard of that moment.
    const auto validate = [this](QAction* item) {
        return validateMenuItem(PlCommands::actionOf(item), PlCommands::tagOf(item), commandState());
    };
    // Registers one action with its method. The rule is added here, so a new command needs just
    // one more line below, and a case in validateMenuItem if it is not to be enabled at all times.
    const auto receive = [this, validate](const QString& action, std::function<void(QObject*)> perform) {
        PlCommands::setReceiver(action, this, std::move(perform), validate);
    };
    receive(QStringLiteral("syncMacToIPhone:"), [this](QObject*) { syncMacToIPhone(); });
    receive(QStringLiteral("unmergeSelectedJournal:"), [this](QObject*) { unmergeSelectedJournal(); });
    receive(QStringLiteral("mergeMatchingJournals:"), [this](QObject*) { mergeMatchingJournals(); });
    receive(QStringLiteral("showHideTags:"), [this](QObject*) { showHideTags(); });
    receive(kEditTagsAction, [this](QObject*) { editTags(); });
    receive(kTagAction, [this](QObject* sender) { tagSelectedEntries(senderTag(sender)); });
    receive(kUntagAction, [this](QObject* sender) { untagSelectedEntries(senderTag(sender)); });
    receive(QStringLiteral("copyTags:"), [this](QObject*) { copyTags(); });
    receive(QStringLiteral("pasteTags:"), [this](QObject*) { pasteTags(); });
    receive(QStringLiteral("changeEntryDate:"), [this](QObject*) { changeEntryDate(); });
    receive(QStringLiteral("showHideLibraryLocks:"), [this](QObject*) { showHideLibraryLocks(); });
    receive(QStringLiteral("selectLatestEntry:"), [this](QObject*) { selectLatestEntry(); });
    receive(QStringLiteral("selectNostalgiaItem:"),
            [this](QObject* sender) { selectNostalgiaItem(senderTag(sender)); });
    receive(QStringLiteral("navigateUpOrDownEntries:"),
            [this](QObject* sender) { navigateUpOrDownEntries(senderTag(sender)); });
}

// Collects what the rules need into one plain value, so that validateMenuItem does not touch views
// or the clipboard itself. A part of the library that is not there counts as having nothing
// selected.
TWLibraryManager::CommandState TWLibraryManager::commandState() const
{
    CommandState state;
    state.mode = currentEntriesViewMode();
    state.calendarHasSelectedEntry = m_calendarTarget && m_calendarTarget->selectedEntry();
    state.entriesOutlineSelection = m_entriesDelegate ? m_entriesDelegate->numberOfSelectedEntries() : 0;
    state.tagsOutlineSelection = m_tagsDelegate ? m_tagsDelegate->numberOfSelectedEntries() : 0;
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    // Only the format is looked at, not the content. Paste Tags can therefore be enabled for a
    // list without usable tags; pasteTags then ends without a change.
    state.clipboardHoldsCopiedTags = clipboard && clipboard->hasFormat(copiedTagsMimeType());
    state.lockingPasswordSet = defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet);
    state.selectedJournalIsDeviceBased =
        m_journalsDelegate && m_journalsDelegate->selectedJournalIsDeviceBased();
    state.journalsCanBeUnmerged = kJournalsCanBeUnmerged;
    return state;
}

// Decides from its arguments alone. An action without a case of its own is enabled, so commands
// that depend on a condition have to be listed here.
bool TWLibraryManager::validateMenuItem(const QString& action, int tag, const CommandState& state)
{
    const bool calendar = state.mode == CalendarMode;
    // With two entries selected in the list this is false, so the date cannot be changed, while
    // the tag commands below stay enabled. The calendar has at most one selected entry.
    const bool oneEntry = calendar ? state.calendarHasSelectedEntry : state.entriesOutlineSelection == 1;
    if (action == QLatin1String("changeEntryDate:"))
        return oneEntry;
    // Item numbers below WeekBefore are open at any time; from WeekBefore on, the item needs
    // exactly one selected entry.
    if (action == QLatin1String("selectNostalgiaItem:"))
        return tag < TWNostalgiaManager::WeekBefore || oneEntry;
    if (action == QLatin1String("unmergeSelectedJournal:"))
        return state.selectedJournalIsDeviceBased && state.journalsCanBeUnmerged;
    // Tagging, untagging and copying also accept a selection in the tags outline. In calendar mode
    // just the calendar's entry counts, even if an outline still has a selection.
    if (action == kTagAction || action == kUntagAction || action == QLatin1String("copyTags:"))
        return calendar ? state.calendarHasSelectedEntry
                        : state.entriesOutlineSelection > 0 || state.tagsOutlineSelection > 0;
    // The tags outline is left out here on purpose of agreement with pasteTags, which takes its
    // entries from the calendar or the entries outline.
    if (action == QLatin1String("pasteTags:"))
        return state.clipboardHoldsCopiedTags &&
               (calendar ? state.calendarHasSelectedEntry : state.entriesOutlineSelection > 0);
    if (action == QLatin1String("showHideLibraryLocks:"))
        return state.lockingPasswordSet;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tags

void TWLibraryManager::redrawAfterTagsChanged(bool tagsOutlineToo)
{
    // The viewport is updated because it is what a Qt scroll area draws its content on; update()
    // on the view itself would not repaint the rows.
    if (m_libraryViewManager && m_libraryViewManager->hasEntriesOutlineView())
        m_libraryViewManager->entriesOutlineView()->viewport()->update();
    // The calendar and the tags outline are redrawn only in their own mode. The entries outline
    // above is redrawn in any mode once it exists.
    const EntriesViewMode mode = currentEntriesViewMode();
    if (mode == CalendarMode && m_calendarTarget && m_calendarTarget->calendarView())
        m_calendarTarget->calendarView()->redrawCalendars();
    // Callers pass false when the tags outline needs no repaint from here, as tagsDidChange does,
    // which tells the tags delegate itself.
    if (tagsOutlineToo && mode == TagsMode && m_tagsDelegate && m_tagsDelegate->tagsOutlineView())
        m_tagsDelegate->tagsOutlineView()->viewport()->update();
    // The open entry shows its tags apart from the lists, so its display is told as well.
    if (TWLibraryDisplayTarget* display = displayTarget())
        display->entryTagsDidChange();
}

void TWLibraryManager::alertEntriesNotTagged(const QList<std::shared_ptr<PFEntry>>& entries)
{
    // Callers hand over their list of failures without looking at it; an empty list shows nothing.
    if (entries.isEmpty())
        return;
    QStringList names;
    for (const std::shared_ptr<PFEntry>& entry : entries)
        names.append(TWLibraryHistoryManager::displayNameForPath(entry->packagePath()));
    // One alert names all the failed entries, so the user does not have to close one for each.
    PlAlert(QStringLiteral("Tags Not Saved"),
            QStringLiteral("The tags of these entries could not be saved, so they keep the tags they had: "
                           "%1. Check that the journal's folders can be changed.")
                .arg(names.join(QStringLiteral(", "))),
            {QStringLiteral("OK")})
        .runModal();
}

// Adds one tag to each selected entry. A number below 1 is no tag and is ignored.
void TWLibraryManager::tagSelectedEntries(qint64 tagID)
{
    if (tagID < 1)
        return;
    QList<std::shared_ptr<PFEntry>> failed;
    // An entry that cannot be saved is remembered and the rest are still tagged.
    for (const std::shared_ptr<PFEntry>& entry : selectedEntries())
        if (!entry->addEntryTags({tagID}))
            failed.append(entry);
    // Redrawn before the alert, because the alert blocks until it is closed and the lists behind
    // it should already show the tags that were saved.
    redrawAfterTagsChanged(true);
    alertEntriesNotTagged(failed);
}

void TWLibraryManager::untagSelectedEntries(qint64 tagID)
{
    // A number below 1 stands for all tags the store knows: with tags 1, 2 and 5 in the store, 0
    // removes these three and 2 removes just the second.
    const QList<qint64> removed = tagID < 1 ? TWTagManager::sharedManager()->tagIDs() : QList<qint64>{tagID};
    QList<std::shared_ptr<PFEntry>> failed;
    for (const std::shared_ptr<PFEntry>& entry : selectedEntries())
        if (!entry->removeEntryTags(removed))
            failed.append(entry);
    redrawAfterTagsChanged(true);
    alertEntriesNotTagged(failed);
}

// Puts the tag numbers of the selected entries on the clipboard as a property list under a format
// of its own, which commandState and pasteTags look for.
void TWLibraryManager::copyTags()
{
    QVariantList ids;
    // Tags shared by several entries are listed more than once: entries with 1, 3 and 3, 5 give 1,
    // 3, 3, 5. tagIDsFromCopiedTags drops the repeats when pasting.
    for (const std::shared_ptr<PFEntry>& entry : selectedEntries())
        for (qint64 tagID : entry->entryTags())
            ids.append(tagID);
    // The clipboard takes ownership of the data object, so it is not deleted here. With no tags
    // found, an empty list still replaces what the clipboard held.
    auto* data = new QMimeData;
    data->setData(copiedTagsMimeType(), PlPropertyList::toXml(ids));
    QGuiApplication::clipboard()->setMimeData(data);
}

// Turns clipboard data into tag numbers that can be used now. Data that is empty, cannot be parsed
// or is not a list gives an empty result and no error.
QList<qint64> TWLibraryManager::tagIDsFromCopiedTags(const QByteArray& data)
{
    QList<qint64> ids;
    const std::optional<QVariant> root = data.isEmpty() ? std::nullopt : PlPropertyList::parse(data);
    if (!root || root->metaType().id() != QMetaType::QVariantList)
        return ids;
    // The store is asked at the time of pasting, since a tag may have been deleted after it was
    // copied.
    const QList<qint64> stored = TWTagManager::sharedManager()->tagIDs();
    for (const QVariant& value : root->toList()) {
        // Only whole numbers are accepted. Without this test toLongLong() would also convert a
        // text such as "3" or a fraction into a tag number.
        const int type = value.metaType().id();
        if (type != QMetaType::LongLong && type != QMetaType::ULongLong)
            continue;
        const qint64 tagID = value.toLongLong();
        // With tags 1, 3 and 5 in the store, the list 5, 3, 3, 9, 0 gives 5 and 3: the repeat, the
        // unknown 9 and the 0 are dropped. Sorting below makes it 3, 5.
        if (tagID > 0 && stored.contains(tagID) && !ids.contains(tagID))
            ids.append(tagID);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void TWLibraryManager::pasteTags()
{
    // Checked again although the menu rule did so already: another program may have changed the
    // clipboard since the menu was opened.
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    if (!clipboard || !clipboard->hasFormat(copiedTagsMimeType()))
        return;
    const QList<qint64> ids = tagIDsFromCopiedTags(clipboard->data(copiedTagsMimeType()));
    if (ids.isEmpty())
        return;
    // The entries are picked by the same split as in the menu rule: the calendar's one entry in
    // calendar mode, otherwise the selection of the entries outline.
    QList<std::shared_ptr<PFEntry>> entries;
    if (currentEntriesViewMode() == CalendarMode) {
        if (const std::shared_ptr<PFEntry> entry = calendarTarget()->selectedEntry())
            entries.append(entry);
    } else if (m_entriesDelegate) {
        entries = m_entriesDelegate->selectedEntries();
    }
    QList<std::shared_ptr<PFEntry>> failed;
    // The pasted tags are added to those an entry has; its own are not removed first.
    for (const std::shared_ptr<PFEntry>& entry : entries)
        if (!entry->addEntryTags(ids))
            failed.append(entry);
    redrawAfterTagsChanged(false);
    alertEntriesNotTagged(failed);
}

// The panel works without a parent window when there is no journal window. This object is passed
// along to be told when editing is done, which leads through
// tagManagerDidFinishMakingChangesToTags to tagsDidChange.
void TWLibraryManager::editTags()
{
    TWTagManager::sharedManager()->runEditingPanelAttachedToWindow(
        m_twJournal ? static_cast<QWidget*>(m_twJournal->mainJournalWindow()) : nullptr, this);
}

void TWLibraryManager::tagManagerDidFinishMakingChangesToTags(TWTagManager* /*manager*/)
{
    tagsDidChange();
}

void TWLibraryManager::tagsDidChange()
{
    // The menus would be rebuilt on opening anyway; doing it now replaces items whose tag may have
    // been renamed or deleted.
    buildTagsMenu();
    redrawAfterTagsChanged(false);
    if (m_tagsDelegate)
        m_tagsDelegate->tagsChanged();
}

// ---------------------------------------------------------------------------------------------
// Columns

void TWLibraryManager::showHideTags()
{
    // The menu item's own text is the state: "Show Tags" means the tags are hidden and this call
    // shows them. Without the item they are shown.
    const bool show = !m_showTagsMenuItem || m_showTagsMenuItem->text().startsWith(QLatin1String("Show"));
    if (m_libraryViewManager) {
        if (show)
            m_libraryViewManager->addTagsColumnToEntriesOutlineView();
        else
            m_libraryViewManager->removeTagsColumnFromEntriesOutlineView();
    }
    // The text changes after it has been read, so the next call does the opposite. Changing the
    // wording's first word would break the test above.
    if (m_showTagsMenuItem)
        m_showTagsMenuItem->setText(show ? QStringLiteral("Hide Tags") : QStringLiteral("Show Tags"));
    TWLibraryDisplayTarget* display = displayTarget();
    if (display && m_twJournal && m_twJournal->entrySplitView())
        display->toggleTagPanelInView(m_twJournal->entrySplitView()->parentWidget());
    // Saved so the choice can outlast this run.
    defaults().setBool(show, TWAppDefaultsKeys::showEntryTags);
    if (m_libraryViewManager && m_libraryViewManager->hasEntriesOutlineView())
        m_libraryViewManager->entriesOutlineView()->viewport()->update();
    if (currentEntriesViewMode() == CalendarMode && m_calendarTarget && m_calendarTarget->calendarView())
        m_calendarTarget->calendarView()->redrawCalendars();
}

void TWLibraryManager::showHideLibraryLocks()
{
    // The menu text holds the state, as for the tags column, and must keep starting with "Show"
    // while the locks are hidden.
    const bool show =
        !m_showLibraryLocksMenuItem || m_showLibraryLocksMenuItem->text().startsWith(QLatin1String("Show"));
    if (m_libraryViewManager) {
        if (show)
            m_libraryViewManager->showLocksColumns();
        else
            m_libraryViewManager->hideLocksColumns();
    }
    if (m_showLibraryLocksMenuItem)
        m_showLibraryLocksMenuItem->setText(show ? QStringLiteral("Hide Library Locks")
                                                 : QStringLiteral("Show Library Locks"));
    // The setting says whether the locks are hidden, so the value is turned round: showing them
    // stores false.
    defaults().setBool(!show, TWDefaultsKeys::hideLibraryLocks);
    if (m_libraryViewManager && m_libraryViewManager->hasEntriesOutlineView())
        m_libraryViewManager->entriesOutlineView()->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Going to entries

void TWLibraryManager::changeEntryDate()
{
    std::shared_ptr<PFEntry> entry;
    if (currentEntriesViewMode() == CalendarMode) {
        entry = calendarTarget()->selectedEntry();
    } else if (m_entriesDelegate) {
        const QList<std::shared_ptr<PFEntry>> selected = m_entriesDelegate->selectedEntries();
        // Takes the first of several selected entries. The menu rule enables the command for
        // exactly one, so this matters just for calls that do not come through the menu.
        entry = selected.isEmpty() ? nullptr : selected.first();
    }
    // Without an entry or a display to carry out the change, nothing happens.
    if (entry && displayTarget())
        displayTarget()->changeDateOfEntry(entry);
}

// The shared last step of the jumps below. A null entry is accepted and changes nothing, so
// callers may pass on a search that found nothing.
void TWLibraryManager::selectEntryInCurrentJournal(const std::shared_ptr<PFEntry>& entry)
{
    if (!entry || !m_entriesDelegate)
        return;
    // The calendar is moved by day, the list by the package's path; both end at the same entry.
    if (currentEntriesViewMode() == CalendarMode)
        calendarTarget()->selectDate(entry->entryDateAsRawCalendarDate());
    else
        m_entriesDelegate->selectEntryAtPath(entry->packagePath(), 0, true);
}

void TWLibraryManager::selectLatestEntry()
{
    // The open entry is dealt with before another is looked for. False means it may not be left,
    // and the selection then stays where it is.
    if (!checkAndSaveIfNeeded())
        return;
    // A missing entries list and a journal without entries both give null and lead to the same
    // message.
    const std::shared_ptr<PFEntry> entry = m_entriesDelegate ? m_entriesDelegate->mostRecentEntry() : nullptr;
    if (!entry) {
        PlAlert::panel(QStringLiteral("No Recent Entry"),
                       QStringLiteral("Penloft could not find a recent entry in the selected journal."),
                       QStringLiteral("Close"))
            .runModal();
        return;
    }
    selectEntryInCurrentJournal(entry);
}

void TWLibraryManager::selectNostalgiaItem(int nostalgiaType)
{
    if (!checkAndSaveIfNeeded() || !m_entriesDelegate)
        return;
    // The entry open in the editor is the one handed over for the jump, and not the list's
    // selection. It is null when there is no editor.
    const TWJEntryManager* editor = m_twJournal ? m_twJournal->entryManager() : nullptr;
    TWNostalgiaManager nostalgia(nostalgiaType, m_entriesDelegate->entriesArray(),
                                 editor ? editor->currentEntry() : nullptr);
    // When no entry fits, the result is passed on as null and the selection does not change;
    // unlike selectLatestEntry, this shows no message.
    selectEntryInCurrentJournal(nostalgia.nostalgiaResult());
}

void TWLibraryManager::navigateUpOrDownEntries(int tag)
{
    if (!checkAndSaveIfNeeded() || !m_entriesDelegate)
        return;
    // The menu item's number gives the direction: 1 goes to the next entry, any other value to the
    // previous one.
    const bool next = tag == 1;
    // The calendar finds and selects the neighboring entry itself, so this branch returns before
    // the list is asked.
    if (currentEntriesViewMode() == CalendarMode) {
        if (next)
            calendarTarget()->selectNextEntry();
        else
            calendarTarget()->selectPreviousEntry();
        return;
    }
    // The outline beeps by itself at either end.
    const std::shared_ptr<PFEntry> entry =
        next ? m_entriesDelegate->nextEntry() : m_entriesDelegate->previousEntry();
    if (entry)
        m_entriesDelegate->selectEntryAtPath(entry->packagePath(), 0, true);
}

// ---------------------------------------------------------------------------------------------
// Phone journals

void TWLibraryManager::syncMacToIPhone()
{
    // This side cannot start a transfer, so the command just explains how to start it on the
    // phone.
    PlAlert::panel(
        QStringLiteral("Penloft Computer-iPhone Sync"),
        QStringLiteral("Synchronization of Penloft and Penloft M needs to be initiated from your "
                       "iPhone. Navigate to the Journals screen in Penloft M and tap the Action button "
                       "(that's the one with the arrow coming out of a box), then tap Sync Penloft."),
        QStringLiteral("Close"))
        .runModal();
}

// Changes nothing itself. The actual merge is done by the journals delegate's method of the same
// name.
void TWLibraryManager::mergeMatchingJournals()
{
    PlAlert::panel(
        QStringLiteral("Merge Matching Journals"),
        QStringLiteral("Matching journals are merged automatically when you switch on the \"Merge "
                       "matching journals\" option in the Devices section of Preferences. If you have "
                       "two matching journals in the Library which haven't merged, try switching the "
                       "option off and then back on again."),
        QStringLiteral("Close"))
        .runModal();
}

void TWLibraryManager::unmergeSelectedJournal()
{
    // The tests run from left to right, so the user is bothered about unsaved text only when a
    // phone journal is selected. Saving has to come first because the delegate moves the journal's
    // folder, and the open entry's old path would no longer exist.
    if (m_journalsDelegate && m_journalsDelegate->selectedJournalIsDeviceBased() && checkAndSaveIfNeeded())
        m_journalsDelegate->unmergeSelectedJournal();
}
