/*
 * Merges received entry dictionaries into day packages and turns packages back into dictionaries
 * for the return trip. Both incoming paths build their text in sessionDataForSession, and the save
 * is their last step, so a session that cannot be stored ends the merge before anything of it is
 * saved. The device name and, with encryption on, the key holder must be set before these calls.
 * Outgoing, deviceFormattedJournalsFromJournals filters the entries and records the path of each
 * one it includes; markFormattedEntriesSent later uses that list, so it must follow the formatting
 * it confirms.
 */
#include "TWDeviceSyncEntryHandler.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlArchive.h"
#include "PlAttributedString.h"
#include "PlCalendarDate.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlSystemDateFormats.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWHeaderUtil.h"
#include "TWJournalFolderNames.h"
#include "TWJournalNode.h"
#include "TWKStringExtensions.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QImage>
#include <QSet>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// A missing key gives an empty string, so an absent title or ID does not fail by itself.
QString str(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

// A missing or non-numeric value gives 0, which the time comparisons below treat as older than any
// real change.
double number(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toDouble();
}

QList<qint64> tagIDs(const QVariantMap& entry)
{
    QList<qint64> tags;
    for (const QVariant& tag : entry.value(QStringLiteral("entryTags")).toList())
        tags.append(tag.toLongLong());
    return tags;
}

// How a conflict of an entry is answered.
enum class Answer
{
    // Also the result when the alert ends with neither the second nor the third button, since it
    // discards no text.
    KeepBoth,
    KeepComputerVersion,
    Replace
};

} // namespace

TWDeviceSyncEntryHandler* TWDeviceSyncEntryHandler::sharedHandler()
{
    static TWDeviceSyncEntryHandler* handler = new TWDeviceSyncEntryHandler;
    return handler;
}

QDate TWDeviceSyncEntryHandler::receivedDay(const QVariantMap& entry)
{
    // The conversion to local time must come before the date is taken: 23:30 UTC on 3 May is
    // already 4 May on a computer two hours ahead. A missing or unreadable date gives an invalid
    // day, which createNewEntryFromDeviceEntryData rejects.
    return entry.value(QStringLiteral("date")).toDateTime().toLocalTime().date();
}

QString TWDeviceSyncEntryHandler::computerName()
{
    return QHostInfo::localHostName();
}

// ---------------------------------------------------------------------------------------------
// Incoming

std::optional<QVariant> TWDeviceSyncEntryHandler::sessionDataForSession(const QVariantMap& session, int index,
                                                                        const QDate& date,
                                                                        const QString& title,
                                                                        bool journalIsNew)
{
    // Index 0 is the day's main session and the one that may carry the date header; the title line
    // has separate settings for the first and for later sessions. Callers adding to an existing
    // entry pass 100, which only means "not the first". With a title line the result is "Title", a
    // blank line, then the text, because the title ends in a line break and the text starts with
    // one.
    const TWHeaderUtil& headers = TWHeaderUtil::sharedUtility();
    const TWTextAttributes body = headers.bodyAttributesForJournal(title);
    const TWTextAttributes subject = headers.subjectAttributesForJournal(title);
    PlAttributedString text;
    bool titleLine = false;
    if (index == 0) {
        if (defaults().boolForKey(TWDefaultsKeys::useHeaders))
            text.append(headers.headerForDate(date, title, true, journalIsNew));
        titleLine = defaults().boolForKey(TWAppDefaultsKeys::insertSubjectsInNewEntries);
    } else {
        titleLine = defaults().boolForKey(TWAppDefaultsKeys::insertSubjectsInNewSessions);
    }
    if (titleLine)
        text.append(str(session, "title") + QLatin1Char('\n'), subject.character, subject.paragraph);
    text.append(QLatin1Char('\n') + str(session, "text"), body.character, body.paragraph);
    // The stored form depends on this setting: an attributed string in the clear, or a dictionary
    // when encrypted. Code reading a session back tells the two apart by the variant's type.
    if (!defaults().boolForKey(TWDefaultsKeys::encryptFiles))
        return QVariant::fromValue(text);
    // The update run fetched the key first; a text that still cannot be encrypted is not stored
    // in the clear.
    if (!m_crypto)
        return std::nullopt;
    const std::optional<QVariantMap> encrypted = m_crypto->encryptedDataFromText(text);
    if (!encrypted)
        return std::nullopt;
    return QVariant(*encrypted);
}

bool TWDeviceSyncEntryHandler::addSession(const QVariantMap& session, int index, PFEntry& entry,
                                          const QString& title, bool journalIsNew)
{
    // The data is built before the entry is touched, so a failed encryption leaves the entry as it
    // was.
    const std::optional<QVariant> data =
        sessionDataForSession(session, index, entry.entryDate(), title, journalIsNew);
    if (!data)
        return false;
    // A freshly created entry may already have a main session, which index 0 fills instead of
    // adding a second one. If it has none, or with any other index, the session is added under the
    // phone's ID, which later merges use to find it.
    if (index == 0 && !entry.sessions().isEmpty()) {
        entry.setMainEntryData(*data);
        entry.setID(str(session, "sessionID"), 0);
    } else {
        entry.addSessionWithTitle(str(session, "title"), *data, str(session, "sessionID"));
    }
    return true;
}

// Image problems are logged or skipped and do not fail the entry: its text is still saved. The
// gallery folder sits beside the journal, so a journal at /J/Diary uses the folder in /J, shared
// by the journals there.
void TWDeviceSyncEntryHandler::addImages(const QVariantList& images, PFEntry& entry,
                                         const QString& journalPath)
{
    if (images.isEmpty())
        return;
    QVariantList gallery = entry.galleryInfo();
    const QString root = QFileInfo(journalPath).path();
    const QString folder = QDir(root).filePath(TWJournalFolderNames::galleryStorage);
    if (!QDir().mkpath(folder)) {
        PlLog::log(QStringLiteral("TWDeviceSyncEntryHandler could not create the folder %1").arg(folder));
        return;
    }
    for (const QVariant& item : images) {
        const QVariantMap image = item.toMap();
        // Only the name's last component counts, and only a name that stays inside the folder.
        const QString name = PlFileUtil::lastPathComponent(str(image, "filename"));
        if (!PlFileUtil::isSafePathComponent(name))
            continue;
        const QString path = QDir(folder).filePath(name);
        // A file already there under this name is kept and its bytes are not compared with the
        // received ones. The link test is separate because exists() follows links and reports
        // false for one whose target is gone; without it, such a link would be taken for a free
        // name.
        const QFileInfo existing(path);
        if (!existing.exists() && !existing.isSymLink() &&
            !PlFileUtil::writeFileAtomically(path, image.value(QStringLiteral("imageData")).toByteArray())) {
            PlLog::log(
                QStringLiteral("TWDeviceSyncEntryHandler failed to locate or write image data at path %1")
                    .arg(path));
            continue;
        }
        // The gallery list is checked apart from the file, so receiving the same image again adds
        // no second record, while a file that is present but unlisted still gets one.
        const bool listed = std::any_of(gallery.cbegin(), gallery.cend(), [&name](const QVariant& record) {
            return record.toMap().value(QStringLiteral("filename")).toString() == name;
        });
        if (!listed)
            gallery.append(QVariantMap{{QStringLiteral("filename"), name},
                                       {QStringLiteral("timeAdded"), number(image, "timeUpdated")}});
    }
    entry.setGalleryInfo(gallery);
}

bool TWDeviceSyncEntryHandler::createNewEntryFromDeviceEntryData(const QVariantMap& received,
                                                                 const QString& journalPath,
                                                                 const QString& title, bool journalIsNew)
{
    const QVariantList sessions = received.value(QStringLiteral("sessions")).toList();
    // An entry without sessions counts as handled: the result is true, yet no package is created
    // and its images and tags are not taken.
    if (sessions.isEmpty())
        return true;
    const QDate day = receivedDay(received);
    if (!day.isValid())
        return false;
    // A package of that day already there (a second entry of one day from the phone) is merged
    // into, never written over.
    const QString packagePath = QDir(journalPath).filePath(PFEntry::localPathWithFileExtensionFromDate(day));
    if (QFileInfo(packagePath).exists() || QFileInfo(packagePath).isSymLink()) {
        const std::shared_ptr<PFEntry> existing = PFEntry::entryWithContentsOfFile(packagePath);
        if (!existing)
            return false;
        // With 0 as the last import time, any positive time counts as changed. A session whose ID
        // exists on both sides therefore leads to the conflict question instead of being replaced
        // silently, and sessions with unknown IDs are added.
        return updateEntry(*existing, received, journalPath, title, 0);
    }

    const std::shared_ptr<PFEntry> entry =
        PFEntry::entryWithDate(day, journalPath, str(sessions.first().toMap(), "title"));
    if (!entry)
        return false;
    entry->setEntryID(str(received, "entryID"));
    entry->addEntryTags(tagIDs(received));
    // A session that cannot be stored leaves here, before the images are written and the entry is
    // saved, so the caller gets false instead of a partly filled entry.
    for (int index = 0; index < sessions.size(); ++index) {
        if (!addSession(sessions.at(index).toMap(), index, *entry, title, journalIsNew))
            return false;
    }
    addImages(received.value(QStringLiteral("images")).toList(), *entry, journalPath);

    // White stands unless the journal's stored colour unarchives to a valid QColor; missing,
    // damaged or differently typed data falls back to it.
    QColor background(Qt::white);
    const QByteArray archived = defaults().dataForKey(TWDefaultsKeys::backgroundColor(title));
    if (const std::optional<QVariant> value =
            archived.isEmpty() ? std::nullopt : PlArchive::unarchive(archived);
        value && value->metaType().id() == QMetaType::QColor && value->value<QColor>().isValid())
        background = value->value<QColor>();
    entry->setEntryBackgroundColor(background);
    // The contents were built in memory rather than read from the package, so the entry is marked
    // loaded by hand; updateEntry and the outgoing code load an entry whose flag is off.
    entry->setIsDataLoaded(true);
    return entry->saveEntryDataAndRegisterTime(number(received, "timeUpdated"));
}

bool TWDeviceSyncEntryHandler::updateEntry(PFEntry& entry, const QVariantMap& received,
                                           const QString& journalPath, const QString& title,
                                           double lastReceived)
{
    if (!entry.isDataLoaded())
        entry.loadEntryData();
    // Read before the merge changes anything, because the conflict test and the tag decision at
    // the end both need the time of the computer's own last save.
    const double entrySaved = entry.timeLastSaved();
    const bool savedSinceImport = entrySaved > lastReceived;
    // A snapshot of the IDs by position. It is not refreshed when the loop renames or adds
    // sessions, so received sessions are matched against the entry as it was before the merge.
    QStringList ids;
    for (int index = 0; index < entry.sessions().size(); ++index)
        ids.append(entry.idOfSessionAtIndex(index));

    // A session whose text cannot be read here is never replaced: the received one comes beside it.
    const auto readable = [&](int i) {
        // Text in the clear is readable as it is; a dictionary has to decrypt first. Without the
        // run's key holder a local one is tried, since an entry can still hold encrypted sessions
        // after encryption was turned off.
        const QVariant current = entry.dataForSessionAtIndex(i);
        if (!current.isValid())
            return false;
        if (current.metaType().id() != QMetaType::QVariantMap)
            return true;
        TWCryptoUtil local;
        return (m_crypto ? *m_crypto : local).decryptedTextFromDictionary(current.toMap()).has_value();
    };
    // Puts the received text in place of session i, building it with i so that the main session
    // gets its header back if headers are on. takeTime copies the phone's change time and is off
    // when the user chose the replacement in a conflict. The title is written only if it differs.
    // False means the text could not be prepared.
    const auto replaceAt = [&](const QVariantMap& session, int i, bool takeTime) {
        if (!readable(i))
            return addSession(session, 100, entry, title, false);
        const std::optional<QVariant> data =
            sessionDataForSession(session, i, entry.entryDate(), title, false);
        if (!data)
            return false;
        entry.setData(*data, i);
        if (takeTime)
            entry.setTimeLastUpdated(number(session, "timeUpdated"), i);
        if (entry.storedTitleOfSessionAtIndex(i) != str(session, "title"))
            entry.setTitle(str(session, "title"), i, false);
        return true;
    };
    // Lives for one entry only, so a choice applied to all its conflicts is not carried over to
    // the next entry.
    std::optional<Answer> appliedToAll;
    for (const QVariant& item : received.value(QStringLiteral("sessions")).toList()) {
        const QVariantMap session = item.toMap();
        const qsizetype index = ids.indexOf(str(session, "sessionID"));
        // An ID unknown to this entry means a session made on the phone, so it is added without a
        // question.
        if (index < 0) {
            if (!addSession(session, 100, entry, title, false))
                return false;
            continue;
        }
        const int i = int(index);
        // A conflict needs all three times to be later than the last import. With an import at
        // 1000, a phone change at 1200, a computer change at 1100 and a save at 1100, the user is
        // asked. With the computer's change at 900 the phone's text is taken, and with the phone's
        // at 900 the computer's stays.
        const bool phoneChanged = number(session, "timeUpdated") > lastReceived;
        const bool computerChanged = entry.timeLastUpdatedOfSessionAtIndex(i) > lastReceived;
        if (savedSinceImport && phoneChanged && computerChanged) {
            Answer answer = appliedToAll.value_or(Answer::KeepBoth);
            if (!appliedToAll) {
                const QString computer = computerName();
                const QString dateFormat = [] {
                    const QString stored = defaults().stringForKey(PlSystemDateFormats::dateFormatKey);
                    return stored.isEmpty() ? PlSystemDateFormats::dateFormat() : stored;
                }();
                PlAlert alert(QStringLiteral("Sessions Edited Independently"),
                              TWKStringExtensions::stringByFillingPlaceholders(
                                  QStringLiteral("The session \"%@\" in the entry for %@ has been edited on "
                                                 "both %@ and %@ since the "
                                                 "last import operation.\n\nDo you want to replace the "
                                                 "session on %@ with the version "
                                                 "from %@, or keep both? If you keep both, the imported "
                                                 "version will be added to the "
                                                 "entry as an all-new session. Whichever you choose, the "
                                                 "version stored on %@ will "
                                                 "not be affected."),
                                  {entry.titleOfSessionAtIndex(i),
                                   PlCalendarDate::format(entry.entryDate(), dateFormat), computer,
                                   m_deviceName, computer, m_deviceName, m_deviceName}),
                              {QStringLiteral("Keep Both"), QStringLiteral("Keep Computer Version"),
                               TWKStringExtensions::stringByFillingPlaceholders(
                                   QStringLiteral("Replace With %@ Version"), {m_deviceName})},
                              PlAlert::Style::Warning);
                alert.setShowsSuppressionButton(true);
                alert.setSuppressionButtonTitle(
                    QStringLiteral("Apply the same choice to all duplicate sessions in this entry"));
                const int code = alert.runModal();
                answer = code == PlAlert::ThirdButtonReturn    ? Answer::Replace
                         : code == PlAlert::SecondButtonReturn ? Answer::KeepComputerVersion
                                                               : Answer::KeepBoth;
                if (alert.suppressionButtonChecked())
                    appliedToAll = answer;
            }
            // The session keeps its ID here, so the two sides stay paired for the next import.
            if (answer == Answer::Replace) {
                if (!replaceAt(session, i, false))
                    return false;
                continue;
            }
            // Both remaining answers give the computer's session a new ID and so part it from the
            // phone's. After Keep Computer Version, a session the phone later sends under the old
            // ID is therefore added as a new one.
            entry.setID(PlIdentifier::makeUnique(), i);
            // The kept phone copy keeps the phone's ID, so the phone's next change of it updates
            // that copy instead of arriving as a session nobody has.
            if (answer == Answer::KeepBoth && !addSession(session, 100, entry, title, false))
                return false;
            continue;
        }
        // Not a conflict: a change made only on the phone since the last import is taken, in
        // either case.
        if (phoneChanged && (!savedSinceImport || !computerChanged) && !replaceAt(session, i, true))
            return false;
    }
    // Tags are replaced as a whole, not merged, and only if the phone's entry is newer than the
    // computer's last save: with a save at 1100, tags from 1200 win and tags from 1000 are
    // ignored.
    if (number(received, "timeUpdated") > entrySaved)
        entry.replaceEntryTagsWithTags(tagIDs(received));
    addImages(received.value(QStringLiteral("images")).toList(), entry, journalPath);
    return entry.saveEntryDataAndRegisterTime(number(received, "timeUpdated"));
}

// ---------------------------------------------------------------------------------------------
// Outgoing

namespace {

// Shrinks to fit the box but does not enlarge: 1000 by 500 pixels in a box of 260 by 180 becomes
// 260 by 130, while a smaller picture is only encoded again. An empty result means the encoding
// failed.
QByteArray jpegFitted(const QImage& image, const QSize& box, int quality)
{
    const QImage fitted = image.width() > box.width() || image.height() > box.height()
                              ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : image;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !fitted.save(&buffer, "JPEG", quality))
        return {};
    return bytes;
}

// The text of a session as the phone shows it: without the day's header, the title line and
// the line breaks before the text.
QString phoneText(const PlAttributedString& text, const QString& header, const QString& title)
{
    // Undoes what sessionDataForSession puts before the text, removing the first match of each
    // part. For a header, a line break, "Title", a blank line and "Body", removing the header
    // leaves the title between two line breaks; that line goes next, and the loop strips the break
    // left before "Body". The header goes first, so the title line is searched for in the text
    // without it.
    QString plain = text.text();
    if (const qsizetype at = plain.indexOf(header); !header.isEmpty() && at >= 0)
        plain.remove(at, header.size());
    const QString titleLine = QLatin1Char('\n') + title + QLatin1Char('\n');
    if (const qsizetype at = plain.indexOf(titleLine); at >= 0)
        plain.remove(at, titleLine.size());
    while (plain.startsWith(QLatin1Char('\n')) || plain.startsWith(QLatin1Char('\r')))
        plain.remove(0, 1);
    return plain;
}

} // namespace

QVariantMap TWDeviceSyncEntryHandler::imageDictionary(const QVariantMap& record, const QString& galleryFolder,
                                                      bool* ok)
{
    *ok = false;
    const QString name = PlFileUtil::lastPathComponent(str(record, "filename"));
    if (!PlFileUtil::isSafePathComponent(name))
        return {};
    // Only a regular file is read: a pipe or device of that name would block the transfer.
    const std::optional<QByteArray> bytes = PlFileUtil::readRegularFile(QDir(galleryFolder).filePath(name));
    if (!bytes)
        return {};
    QImage image;
    if (!image.loadFromData(*bytes))
        return {};
    // A picture within 640 by 480 is sent with its original bytes, avoiding another lossy
    // encoding; a larger one is scaled and sent as JPEG, so 1280 by 960 becomes 640 by 480. Only
    // this main image decides success: a thumbnail that fails to encode is sent empty.
    const QByteArray imageData =
        image.width() > 640 || image.height() > 480 ? jpegFitted(image, {640, 480}, 85) : *bytes;
    if (imageData.isEmpty())
        return {};
    *ok = true;
    const double added = number(record, "timeAdded");
    return {{QStringLiteral("imageData"), imageData},
            {QStringLiteral("filename"), name},
            {QStringLiteral("thumbFilename"), QString(QStringLiteral("tn_") + name)},
            {QStringLiteral("tinyThumbFilename"), QString(QStringLiteral("ttn_") + name)},
            {QStringLiteral("timeCreated"), added},
            {QStringLiteral("timeUpdated"), added},
            {QStringLiteral("thumbImageData"), jpegFitted(image, {260, 180}, 75)},
            {QStringLiteral("tinyThumbImageData"), jpegFitted(image, {46, 32}, 75)}};
}

std::optional<QVariantMap> TWDeviceSyncEntryHandler::entryDictionary(PFEntry& entry, const QString& title,
                                                                     double lastReturn, bool protectAll,
                                                                     TWCryptoUtil& crypto)
{
    const bool sentBefore = entry.hasBeenSentToDevice();
    const bool sendingAll = TWDeviceSync::sharedDeviceManager()->sendingAll();
    const QString header = TWHeaderUtil::sharedUtility().headerStringForDate(entry.entryDate(), title);
    QVariantList sessions;
    for (int index = 0; index < entry.sessions().size(); ++index) {
        const double updated = entry.timeLastUpdatedOfSessionAtIndex(index);
        // A session is left out only if it is unchanged since the last return, its entry was sent
        // before and the phone did not ask for everything. With a return at 1000, a session from
        // 900 is skipped and one from 1100 is sent; an entry not yet sent goes with both.
        if (updated <= lastReturn && sentBefore && !sendingAll)
            continue;
        const QVariant data = entry.dataForSessionAtIndex(index);
        std::optional<PlAttributedString> text;
        // The exact type is compared as well, because canConvert alone also accepts types that
        // merely have a conversion.
        if (data.canConvert<PlAttributedString>() &&
            data.metaType() == QMetaType::fromType<PlAttributedString>())
            text = data.value<PlAttributedString>();
        else if (data.metaType().id() == QMetaType::QVariantMap)
            text = crypto.decryptedTextFromDictionary(data.toMap());
        // A session whose text cannot be had here is not sent: the phone keeps its own copy.
        if (!text)
            continue;
        const QString sessionTitle = entry.storedTitleOfSessionAtIndex(index);
        sessions.append(QVariantMap{
            {QStringLiteral("sessionID"), entry.idOfSessionAtIndex(index)},
            {QStringLiteral("title"), sessionTitle},
            {QStringLiteral("filename"), QString(PlIdentifier::makeUnique() + QStringLiteral(".txt"))},
            {QStringLiteral("timeUpdated"), updated},
            {QStringLiteral("protected"),
             protectAll || text->hasAttachments() || text->containsListsOrTables()},
            {QStringLiteral("text"), phoneText(*text, header, sessionTitle)}});
    }
    QVariantList images;
    // The journal path is set by deviceFormattedJournalsFromJournals before each journal's entries
    // are built; it leads to the same gallery folder that addImages fills.
    const QString root = QFileInfo(m_formattingJournalPath).path();
    const QString gallery = QDir(root).filePath(TWJournalFolderNames::galleryStorage);
    for (const QVariant& record : entry.galleryInfo()) {
        bool ok = false;
        const QVariantMap image = imageDictionary(record.toMap(), gallery, &ok);
        if (ok)
            images.append(image);
    }
    QVariantList tags;
    for (const qint64 tag : entry.entryTags())
        tags.append(tag);
    // Noon keeps the day stable: read in a time zone less than twelve hours away, it still falls
    // on the same date, where midnight could slip to the day before. An entry with no session to
    // send still yields a dictionary, with its tags and images.
    return QVariantMap{{QStringLiteral("date"), QDateTime(entry.entryDate(), QTime(12, 0))},
                       {QStringLiteral("sessions"), sessions},
                       {QStringLiteral("images"), images},
                       {QStringLiteral("entryID"), entry.entryID()},
                       {QStringLiteral("entryTags"), tags},
                       {QStringLiteral("entryType"), 0},
                       {QStringLiteral("timeUpdated"), entry.timeLastSaved()}};
}

QVariantList TWDeviceSyncEntryHandler::deviceFormattedJournalsFromJournals(const QList<QVariantMap>& records)
{
    // Starts the list afresh, so a return that was never collected leaves no paths to be marked by
    // a later one.
    m_formatted.clear();
    PlUserDefaults& settings = defaults();
    const bool protectAll = settings.integerForKey(TWAppDefaultsKeys::devicesProtectionLevel) == 0;
    const qint64 rangeIndex = settings.integerForKey(TWAppDefaultsKeys::devicesEntriesRange);
    // The limits are in seconds: 7776000 is 90 days and 31536000 is 365 days. Any higher index
    // gives -1, which turns the age test off.
    const double range = rangeIndex <= 0 ? 7776000.0 : rangeIndex == 1 ? 31536000.0 : -1.0;
    // The time stored for this device is preferred, then the general one, then 0, with which any
    // entry that has a positive save time counts as changed.
    QVariant last = settings.objectForKey(TWAppDefaultsKeys::timeLastSentToDevice(m_deviceName));
    if (!last.isValid())
        last = settings.objectForKey(TWAppDefaultsKeys::timeLastSentToDeviceFallback);
    const double lastReturn = last.isValid() ? last.toDouble() : 0.0;
    const double now = PlTimeStamp::nowReferenceSeconds();
    TWCryptoUtil crypto;

    QVariantList journals;
    for (const QVariantMap& record : records) {
        const QString path = record.value(QStringLiteral("journalPath")).toString();
        const QString title = record.value(QStringLiteral("titleStringValue")).toString();
        m_formattingJournalPath = path;
        QVariantList entries;
        // Locked journals, years and months are left out, as the library's own walk leaves them.
        const TWJournalNode::Ptr journal = TWJournalNode::initAsType(TWJournalNode::Journal, path);
        for (const TWJournalNode::Ptr& node :
             journal ? journal->unlockedEntryNodes() : QList<TWJournalNode::Ptr>()) {
            const std::shared_ptr<PFEntry> entry = node->representedEntry();
            if (!entry)
                continue;
            const QString packagePath = node->path();
            // Age is counted from the start of the entry's day. At noon with the 90-day limit, an
            // entry dated 89 days back is 89.5 days old and is kept, while one dated 90 days back
            // is left out. This test comes first, so the range also holds when the phone asks for
            // everything.
            const double entryTime =
                PlTimeStamp::toReferenceSeconds(QDateTime(entry->entryDate(), QTime(0, 0)));
            if (range > 0 && now - entryTime >= range)
                continue;
            // One reason is enough: a save after the last return, a request for everything, or an
            // entry not yet sent.
            if (!(entry->timeLastSaved() > lastReturn || TWDeviceSync::sharedDeviceManager()->sendingAll() ||
                  !entry->hasBeenSentToDevice()))
                continue;
            // Only entries loaded here are unloaded again; one that was already loaded may be in
            // use elsewhere and keeps its data.
            const bool wasLoaded = entry->isDataLoaded();
            if (!wasLoaded)
                entry->loadEntryData();
            const std::optional<QVariantMap> dictionary =
                entryDictionary(*entry, title, lastReturn, protectAll, crypto);
            // The texts live on in the dictionary only: a long journal is not held twice.
            if (!wasLoaded)
                entry->unloadEntryData();
            if (!dictionary)
                continue;
            entries.append(*dictionary);
            // Recorded together with the dictionary, so entries that were filtered out are not
            // later marked as sent.
            m_formatted.append(packagePath);
        }
        // A journal is reported even if it could not be opened or had nothing to send; its entry
        // list is then empty.
        journals.append(QVariantMap{
            {QStringLiteral("journalID"), record.value(QStringLiteral("journalID"))},
            {QStringLiteral("timeUpdated"), record.value(QStringLiteral("timeUpdated")).toDouble()},
            {QStringLiteral("title"), title},
            {QStringLiteral("entries"), entries}});
    }
    m_formattingJournalPath.clear();
    return journals;
}

void TWDeviceSyncEntryHandler::markFormattedEntriesSent()
{
    // Call this only once the phone has the return, because the flag lets later returns skip
    // unchanged sessions. A package that no longer opens is passed over, and clearing the list
    // makes a repeated call do nothing.
    for (const QString& packagePath : std::as_const(m_formatted)) {
        if (const std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(packagePath))
            entry->setHasBeenSentToDevice(true);
    }
    m_formatted.clear();
}
