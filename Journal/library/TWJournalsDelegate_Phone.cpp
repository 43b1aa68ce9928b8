// The journals list's phone half: the phone journals created and updated from a phone's data.

#include "PFEntry.h"
#include "PFEntryConverter.h"
#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWDeviceSyncEntryHandler.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWJournalsDelegate.h"
#include "TWTagManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// A missing key gives an invalid QVariant, whose toString() is empty, so callers see "" for an
// absent value and need no check of their own.
QString str(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

// The text is logged in either case; the caller's string is set only when a pointer was passed, so
// error may be null throughout this code.
void setError(QString* error, const QString& text)
{
    PlLog::log(QStringLiteral("TWJournalsDelegate: %1").arg(text));
    if (error)
        *error = text;
}

// How an entry that was not stored is named in the error: its day, or its ID when it has no day.
QString nameOfEntry(const QVariantMap& entry)
{
    const QDate day = TWDeviceSyncEntryHandler::receivedDay(entry);
    if (day.isValid())
        return day.toString(Qt::ISODate);
    return QStringLiteral("an entry without a date (ID \"%1\")").arg(str(entry, "entryID"));
}

// False, with the entries named in the error, when an entry received from the phone was not stored.
bool allEntriesSaved(const QStringList& unsaved, const QString& journalTitle, QString* error)
{
    if (unsaved.isEmpty())
        return true;
    // Both values go into one arg() call, which fills the two places in a single pass, so a "%2"
    // inside an entry's name is not taken for the journal title's place.
    setError(error,
             QStringLiteral("The entries from Penloft M for %1 could not be saved in the journal \"%2\".")
                 .arg(unsaved.join(QStringLiteral(", ")), journalTitle));
    return false;
}

// Looks through the whole tree under the folder and stops at the first match. Hidden and system
// items count too, so an unusual package still keeps removeEmptyJournalsMadeByFailedTransfer from
// deleting the folder. A folder that does not exist holds none.
bool holdsEntryPackage(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("*.") + PFEntry::packageExtension},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    return it.hasNext();
}

} // namespace

// Works on a copy of the argument. A name without the prefix comes back unchanged.
// unmergeSelectedJournal uses the result as the folder name of the journal once it belongs to the
// computer.
QString TWJournalsDelegate::folderNameForDeviceJournalWithPrefixedTitle(const QString& title)
{
    return QString(title).remove(TWJournalFolderNames::phoneJournalPrefix);
}

// The list keeps the computer's journals in rows 0 to m_journalCounter - 1 and the phone's after
// them. With 3 computer journals and 2 phone journals, rows 3 and 4 are searched. The result is a
// row of the whole list, or -1 when no phone journal has the ID.
int TWJournalsDelegate::rowOfDeviceJournalWithID(const QString& journalID) const
{
    // Only phone journals: a received ID never reaches a journal of the computer's own.
    for (int row = m_journalCounter; row < m_journalsArray.size(); ++row) {
        if (m_journalsArray.at(row).value(journalIDKey).toString() == journalID)
            return row;
    }
    return -1;
}

// Stores the received journals one by one and stops at the first that fails. Returns true only
// when each was handled, and the reason for a failure is in error. Journals stored before the
// failure keep their new entries.
bool TWJournalsDelegate::updateDeviceBasedJournalsWithReceivedData(const QVariantList& journals,
                                                                   const QString& deviceName,
                                                                   double lastReceived, QString* error)
{
    TWDeviceSyncEntryHandler* handler = TWDeviceSyncEntryHandler::sharedHandler();
    handler->setDeviceName(deviceName);
    // With encryption on the key is had before anything is written: without it nothing is.
    std::optional<TWCryptoUtil> crypto;
    // The key is fetched once here and shared by the whole transfer. An empty key ends the
    // transfer before a folder, marker or entry has been touched.
    if (PlUserDefaults::standard().boolForKey(TWDefaultsKeys::encryptFiles)) {
        crypto.emplace();
        crypto->getFlibble();
        if (crypto->flibble().isEmpty()) {
            setError(error, QStringLiteral("The entries from Penloft M were not saved: the encryption key "
                                           "could not be had."));
            return false;
        }
    }
    // The shared handler gets a bare pointer to the local crypto object, or null when encryption
    // is off. The pointer must be cleared before this method returns, which is why the loop below
    // leaves with break and not with return.
    handler->setCrypto(crypto ? &*crypto : nullptr);
    const bool mergeNewJournals =
        PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::devicesMergeMatchingJournals);
    bool ok = true;
    // Remembers that a merge is wanted instead of merging inside the loop, because a merge rescans
    // the library and would change the rows the loop works with.
    bool newJournalMatches = false;
    QStringList madeFolders;
    for (const QVariant& item : journals) {
        const QVariantMap received = item.toMap();
        // This has to come before the row lookup: afterwards no computer journal holds the
        // received ID, so the ID stands for a phone journal alone.
        ok = releaseComputerJournalID(str(received, "journalID"), str(received, "title"), error);
        if (!ok)
            break;
        // A known ID means an update in place; -1 means the journal is new here, or is known by
        // its title under another ID, which the create method sorts out.
        const int row = rowOfDeviceJournalWithID(str(received, "journalID"));
        if (row >= 0) {
            ok = updateDeviceBasedJournal(row, received, lastReceived, error);
        } else {
            ok = createDeviceBasedJournalWithReceivedDeviceJournalData(received, error, &madeFolders);
            // The journal just made is in the list by now and counts itself, so a count of 1 is no
            // match and 2 means another journal has its title. Once true, the flag stays true for
            // the rest of the transfer.
            newJournalMatches = newJournalMatches ||
                                (ok && mergeNewJournals && journalTitles().count(str(received, "title")) > 1);
        }
        if (!ok)
            break;
    }
    // Reached after success and failure alike. Without it the shared handler would keep pointing
    // at a local object that is gone once this method returns.
    handler->setCrypto(nullptr);
    // Done before the merge below, so that the merge and its rescan do not meet the empty folders
    // of the failed transfer.
    if (!ok)
        removeEmptyJournalsMadeByFailedTransfer(madeFolders);
    // One merge run takes in every new phone journal that has a computer journal of its title (and
    // rescans the library once).
    if (newJournalMatches)
        mergeMatchingJournals();
    // The merge above runs even after a failure, for the journals that did arrive; the library
    // manager hears of a finished update only when the whole transfer succeeded.
    if (!ok)
        return false;
    if (m_libraryManager)
        m_libraryManager->journalsDelegateDidFinishUpdatingJournalsFromDeviceData(this);
    return true;
}

// Takes a newer title first, then stores the entries day by day in the folder the journal has
// after that. A failed entry does not stop the others: the failures are collected and reported
// together at the end. The row must be that of a phone journal.
bool TWJournalsDelegate::updateDeviceBasedJournal(int row, const QVariantMap& received, double lastReceived,
                                                  QString* error)
{
    const QString title = str(received, "title");
    {
        // A copy of the record, so the old path, ID and title stay at hand while the rename works
        // on the list.
        const QVariantMap record = m_journalsArray.at(row);
        const QString oldTitle = record.value(titleStringValueKey).toString();
        QString problem;
        // The phone's title is taken only when its time is later than the one stored here. A
        // journal created with time 0 takes a changed title sent with time 500; one that stores
        // 500 keeps its own title against another 500. A missing time reads as 0.
        if (title != oldTitle && record.value(timeUpdatedKey).toDouble() <
                                     received.value(QStringLiteral("timeUpdated")).toDouble()) {
            // A title that cannot name a folder is not taken; the entries are still updated.
            if (titleProblem(title, &problem) == QLatin1String("Invalid Title"))
                PlLog::log(QStringLiteral("TWJournalsDelegate: the phone's title \"%1\" was not taken: %2")
                               .arg(title, problem));
            else
                renameJournalAtPath(record.value(journalPathKey).toString(),
                                    record.value(journalIDKey).toString(), oldTitle, title);
        }
    }
    // Folder and title are read from the list again because a rename above may have changed both;
    // the old folder path would then lead nowhere.
    const QString folder = m_journalsArray.at(row).value(journalPathKey).toString();
    const QString journalTitle = m_journalsArray.at(row).value(titleStringValueKey).toString();
    TWDeviceSyncEntryHandler* handler = TWDeviceSyncEntryHandler::sharedHandler();
    QStringList unsaved;
    for (const QVariant& item : received.value(QStringLiteral("entries")).toList()) {
        const QVariantMap entry = item.toMap();
        const QDate day = TWDeviceSyncEntryHandler::receivedDay(entry);
        // Without a valid day there is no package path to look at. The entry is reported as not
        // stored and the loop goes on with the next one.
        if (!day.isValid()) {
            unsaved.append(nameOfEntry(entry));
            continue;
        }
        // The path depends on the day alone, so a journal holds one package per day, and an entry
        // for a day already here updates that package whatever its ID.
        const QString packagePath = QDir(folder).filePath(PFEntry::localPathWithFileExtensionFromDate(day));
        bool saved = false;
        // exists() follows links and is false for a link whose target is gone. The second test
        // makes such a link count as an occupied place, so no new entry is created over it.
        if (QFileInfo::exists(packagePath) || QFileInfo(packagePath).isSymLink()) {
            // A package that cannot be read gives null. saved then stays false and the entry is
            // reported, while the package is left as it was and not replaced.
            const std::shared_ptr<PFEntry> existing = PFEntry::entryWithContentsOfFile(packagePath);
            if (existing) {
                // The phone's ID wins for the day: an entry made here under another ID takes the
                // received one before its content is updated.
                if (existing->entryID() != str(entry, "entryID"))
                    existing->setEntryID(str(entry, "entryID"));
                saved = handler->updateEntry(*existing, entry, folder, journalTitle, lastReceived);
            }
        } else {
            saved = handler->createNewEntryFromDeviceEntryData(entry, folder, journalTitle, false);
        }
        if (!saved)
            unsaved.append(nameOfEntry(entry));
    }
    // The row is found again by its folder and not assumed to be the one passed in; -1 means the
    // folder is not in the list and there is no record to refresh.
    const int current = rowOfPath(folder);
    if (current >= 0)
        updateJournalInfoForJournal(m_journalsArray[current]);
    reloadTable();
    // When the updated journal is the selected one, its selection is reported again so the library
    // can take up the changed entries.
    if (current >= 0 && current == selectedRow() && m_libraryManager)
        m_libraryManager->journalsDelegateDidSelectJournalAtPath(this, folder, false, true);
    // The phone keeps what it sent only while it gets no reply: an entry not stored here fails the
    // transfer.
    return allEntriesSaved(unsaved, journalTitle, error);
}

// Has three outcomes. A title that cannot name a folder is skipped and still returns true, so it
// does not stop the other journals. A phone journal already in that folder is updated. Otherwise a
// folder, its entries, its markers and a list row are made, in that order.
bool TWJournalsDelegate::createDeviceBasedJournalWithReceivedDeviceJournalData(const QVariantMap& received,
                                                                               QString* error,
                                                                               QStringList* madeFolders)
{
    const QString title = str(received, "title");
    const QString journalID = str(received, "journalID");
    QString problem;
    if (titleProblem(title, &problem) == QLatin1String("Invalid Title")) {
        // Not a journal of this library: its entries stay on the phone.
        PlLog::log(QStringLiteral("TWJournalsDelegate: the phone journal \"%1\" was not created: %2")
                       .arg(title, problem));
        return true;
    }
    // The prefix keeps the phone's journal apart from a computer journal of the same title in the
    // same library folder, so both can exist until they are merged.
    const QString folder = QDir(m_rootPath).filePath(TWJournalFolderNames::phoneJournalPrefix + title);
    // A phone journal of that title already here under another ID takes the new ID: its folder
    // is updated, not made again.
    const int existing = rowOfPath(folder);
    // The comparison rules out two cases at once: -1, when no row has this folder, and rows below
    // m_journalCounter, which belong to the computer.
    if (existing >= m_journalCounter) {
        // The ID is changed both on disk and in memory: the marker lets later runs know it, the
        // record lets the next lookup in this run find it.
        TWJournalMarkers::writeMarker(folder, journalIDFileName, journalID);
        m_journalsArray[existing].insert(journalIDKey, journalID);
        // The entries go through the same day-by-day update, with 0 as the time of the last
        // transfer in place of the caller's value.
        return updateDeviceBasedJournal(existing, received, 0, error);
    }
    // Only a folder this transfer made may be removed again when the transfer fails.
    const bool folderWasThere = QFileInfo::exists(folder) || QFileInfo(folder).isSymLink();
    // The empty root is tested first because a path built on it would be relative and the folder
    // would be made in the working directory. isDir() then confirms that a real folder is there
    // before anything is written into it.
    if (m_rootPath.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        setError(error,
                 QStringLiteral("The journal \"%1\" from Penloft M was not saved: the folder \"%2\" could "
                                "not be created.")
                     .arg(title, folder));
        return false;
    }
    // Noted right after the folder is made, before any entry is stored, so the caller can clean up
    // however the rest of this method goes.
    if (!folderWasThere && madeFolders)
        madeFolders->append(folder);
    TWDeviceSyncEntryHandler* handler = TWDeviceSyncEntryHandler::sharedHandler();
    QStringList unsaved;
    for (const QVariant& item : received.value(QStringLiteral("entries")).toList()) {
        const QVariantMap entry = item.toMap();
        if (!handler->createNewEntryFromDeviceEntryData(entry, folder, title, true))
            unsaved.append(nameOfEntry(entry));
    }
    // The markers are written even when some entries failed. If the folder is kept for the entries
    // that were stored, the next transfer finds it by its ID and updates it.
    TWJournalMarkers::writeMarker(folder, journalIDFileName, journalID);
    // Time "0": any later title change from the phone wins.
    TWJournalMarkers::writeMarker(folder, journalTimeFileName, QStringLiteral("0"));
    // The first record has just the ID, the path and the unlocked state; the title is not in it
    // yet, so the record is completed by updateJournalInfoForJournal below.
    QVariantMap record{{journalIDKey, journalID}, {journalPathKey, folder}, {lockedKey, false}};
    // A new phone journal goes at the end, so the computer's rows and m_journalCounter stay as
    // they are. The array and the phone counter both change between the begin and end calls, as
    // Qt's models require of row changes.
    const int row = int(m_journalsArray.size());
    beginInsertRows({}, row, row);
    m_journalsArray.append(record);
    ++m_deviceJournalCounter;
    endInsertRows();
    updateJournalInfoForJournal(m_journalsArray[row]);
    reloadTable();
    if (m_libraryManager)
        m_libraryManager->journalsDelegateDidCreateNewJournalAtPath(this, folder, false);
    return allEntriesSaved(unsaved, title, error);
}

// Called for each received journal before its ID is looked up. False means a computer journal
// still holds the ID, and the caller then stops the transfer. An empty ID clashes with nothing.
bool TWJournalsDelegate::releaseComputerJournalID(const QString& journalID, const QString& phoneTitle,
                                                  QString* error)
{
    if (journalID.isEmpty())
        return true;
    // A phone journal keeps the phone's ID (the phone knows no other); a computer journal that has
    // it takes a new one, as an unsynced journal does, so that no two journals share an ID.
    for (int row = 0; row < m_journalCounter && row < m_journalsArray.size(); ++row) {
        // A reference, so the new ID set below lands in the list itself. The loop does not stop at
        // a match: should several computer journals share the ID, each gets its own new one.
        QVariantMap& record = m_journalsArray[row];
        if (record.value(journalIDKey).toString() != journalID)
            continue;
        const QString path = record.value(journalPathKey).toString();
        const QString title = record.value(titleStringValueKey).toString();
        const QString newID = PlIdentifier::makeUnique();
        // The marker is written before the record is changed. If writing fails, disk and memory
        // still agree on the old ID.
        if (!TWJournalMarkers::writeMarker(path, journalIDFileName, newID)) {
            setError(error,
                     QStringLiteral("The journal \"%1\" from Penloft M was not saved: it has the ID of "
                                    "the journal \"%2\", which could not be given a new one.")
                         .arg(phoneTitle, title));
            return false;
        }
        record.insert(journalIDKey, newID);
        PlLog::log(QStringLiteral("TWJournalsDelegate: the journal \"%1\" had the ID %2 of the phone journal "
                                  "\"%3\" and was given the ID %4")
                       .arg(title, journalID, phoneTitle, newID));
    }
    return true;
}

// Gets the folders this transfer made and removes those without an entry package. A folder in
// which even one entry was stored stays, with its row, and is updated by the next transfer.
void TWJournalsDelegate::removeEmptyJournalsMadeByFailedTransfer(const QStringList& folders)
{
    // The phone sends the journal again with its next transfer; an empty copy here would only
    // stand in the list meanwhile. A folder that was there before the transfer is never removed.
    bool removed = false;
    for (const QString& folder : folders) {
        if (holdsEntryPackage(folder))
            continue;
        // The row is looked up anew for each folder because an earlier removal shifts the later
        // rows. When the folder has no phone row, the list is left alone and just the folder is
        // deleted.
        if (const int row = rowOfPath(folder); row >= m_journalCounter) {
            beginRemoveRows({}, row, row);
            m_journalsArray.removeAt(row);
            --m_deviceJournalCounter;
            endRemoveRows();
            removed = true;
        }
        // This deletes outright and does not use the Trash, which the package check above allows
        // for. A failure is only logged; the row is already gone from the list by then.
        if (!QDir(folder).removeRecursively())
            PlLog::log(
                QStringLiteral("TWJournalsDelegate error occurred removing journal at path %1").arg(folder));
    }
    if (removed)
        reloadTable();
}

// Builds the answer sent back to the phone: the phone journals in the handler's format, the titles
// of the computer's own journals as excluded, and the tags with their colors as components.
QVariantMap TWJournalsDelegate::journalsFormattedForReturnSync()
{
    QStringList excluded;
    for (int row = 0; row < m_journalCounter && row < m_journalsArray.size(); ++row)
        excluded.append(m_journalsArray.at(row).value(titleStringValueKey).toString());
    // mid() takes everything from the first phone row to the end, and gives an empty list when
    // there are no phone journals.
    const QList<QVariantMap> phoneJournals = m_journalsArray.mid(m_journalCounter);
    return {
        {QStringLiteral("formattedJournals"),
         TWDeviceSyncEntryHandler::sharedHandler()->deviceFormattedJournalsFromJournals(phoneJournals)},
        {QStringLiteral("excludedJournalTitles"), excluded},
        {QStringLiteral("allTags"), TWTagManager::sharedManager()->tagsWithColorsConvertedToComponents()}};
}

// Merges each unlocked computer journal with the first phone journal of exactly the same title.
// The computer's copy is the one that goes afterwards; the phone's folder stays and so keeps the
// ID the phone knows.
void TWJournalsDelegate::mergeMatchingJournals()
{
    // Nothing should stay selected while folders are merged and the rows are read anew.
    if (m_journalsTableView)
        m_journalsTableView->deselectAll();
    QList<int> merged;
    bool failed = false;
    for (int row = 0; row < m_journalCounter && row < m_journalsArray.size(); ++row) {
        // The lock is looked for in two places, the list's state and the marker on disk, and
        // either one is enough to leave the journal out.
        const QString path = m_journalsArray.at(row).value(journalPathKey).toString();
        // A locked journal stays as it is until it is unlocked.
        if (isLocked(row) || TWJournalMarkers::markerExists(path, TWJournalFolderNames::lockMarker))
            continue;
        const QString title = m_journalsArray.at(row).value(titleStringValueKey).toString();
        for (int phone = m_journalCounter; phone < m_journalsArray.size(); ++phone) {
            if (m_journalsArray.at(phone).value(titleStringValueKey).toString() != title)
                continue;
            PFEntryConverter converter(m_rootPath);
            if (converter.mergeJournalAtPath(path,
                                             m_journalsArray.at(phone).value(journalPathKey).toString())) {
                // Just the row is noted. The list is not changed during the loop, so the number is
                // still right when the folders go to the Trash.
                merged.append(row);
            } else {
                PlLog::log(
                    QStringLiteral("TWJournalsDelegate error occurred merging journal at path %1").arg(path));
                failed = true;
            }
            // One phone journal per computer journal, whether the merge worked or not; a second
            // one with the same title is not tried.
            break;
        }
    }
    // After any failure both copies stay. What is left of a merged journal goes to the Trash,
    // from where the user can still take it back.
    if (!failed) {
        // One failure holds back the whole step: if two of three merges succeed, all three
        // computer journals stay where they are.
        for (auto it = merged.crbegin(); it != merged.crend(); ++it) {
            const QString path = m_journalsArray.at(*it).value(journalPathKey).toString();
            if (!QFile::moveToTrash(path))
                PlLog::log(QStringLiteral("TWJournalsDelegate error occurred removing journal at path %1")
                               .arg(path));
        }
    }
    // The rescan runs after a partly failed merge too, since the merged phone journals have
    // changed. With nothing merged the list is still right and is left alone.
    if (!merged.isEmpty())
        retrieveJournalsFromPath(m_rootPath);
    // Told in each case, even when no titles matched or a merge failed, so whoever waits for the
    // end of the run is not left waiting.
    if (m_libraryManager)
        m_libraryManager->journalsDelegateDidFinishMergingJournals(this);
}

// Turns the selected phone journal into one of the computer's own by moving its folder to the name
// without the prefix. Nothing changes on disk until the user has agreed and the new name is known
// to be free.
void TWJournalsDelegate::unmergeSelectedJournal()
{
    const int row = selectedRow();
    // Exactly one phone journal must be selected. The view is tested before its selection is read,
    // as it may not exist.
    if (row < 0 || !selectedJournalIsDeviceBased() || !m_journalsTableView ||
        m_journalsTableView->selectionModel()->selectedRows().size() > 1)
        return;
    const QString title = m_journalsArray.at(row).value(titleStringValueKey).toString();
    const int answer =
        PlAlert::panel(
            QStringLiteral("Unsync \"%1\"?").arg(title),
            QStringLiteral(
                "Unsyncing this journal will take it out of the list of \"Device\" journals.\n\nNote: If "
                "you want to prevent the journal being re-merged, you will either need to rename it OR "
                "rename or delete the matching journal on your mobile device, OR uncheck the \"Merge "
                "matching journals\" option in Preferences."),
            QStringLiteral("Unsync \"%1\"").arg(title), QStringLiteral("Cancel"))
            .runModal();
    // Any answer but the default button leaves the journal as it is.
    if (answer != PlAlert::DefaultReturn)
        return;
    // The new folder lies beside the old one: a folder named by the prefix and "Diary" becomes
    // "Diary" in the same parent folder.
    const QString path = m_journalsArray.at(row).value(journalPathKey).toString();
    const QString newPath =
        QDir(QFileInfo(path).path())
            .filePath(folderNameForDeviceJournalWithPrefixedTitle(PlFileUtil::lastPathComponent(path)));
    // The place must be free before the move, or two journals would meet in one folder. A link
    // whose target is gone counts as taken too.
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()) {
        PlAlert::panel(QStringLiteral("Cannot Unsync Journal"),
                       QStringLiteral("An unmerged journal with the title %1 already exists.").arg(title),
                       QStringLiteral("Close"))
            .runModal();
        return;
    }
    const PlFileUtil::MoveResult moved = PlFileUtil::moveFolder(path, newPath);
    // After a failed move the method ends before the ID is changed or the list is read, so the
    // journal stays a phone journal under its old ID.
    if (!moved.moved) {
        PlLog::log(QStringLiteral("TWJournalsDelegate failed to move path:%1 to path:%2").arg(path, newPath));
        PlAlert::panel(QStringLiteral("Cannot Unsync Journal"),
                       QStringLiteral("Penloft could not move the folder \"%1\" to \"%2\": %3.")
                           .arg(path, newPath, moved.error),
                       QStringLiteral("Close"))
            .runModal();
        return;
    }
    // A new ID: the phone's journal no longer finds this one.
    TWJournalMarkers::writeMarker(newPath, journalIDFileName, PlIdentifier::makeUnique());
    // The selected row still stands for the old path, so it is dropped before the rescan. The
    // rescan reads the moved folder from disk, which saves adjusting rows and counters by hand.
    m_journalsTableView->deselectAll();
    retrieveJournalsFromPath(m_rootPath);
    if (m_libraryManager)
        m_libraryManager->journalsDelegateDidFinishMergingJournals(this);
}
