#include "PFEntry.h"

#include "PlArchive.h"
#include "PlAttributedString.h"
#include "PlCalendarDate.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlPropertyList.h"
#include "PlRichTextCodec.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "PlSyncBatch.h"
#include "PlTimeStamp.h"
#include "TWKFileManagerUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QScopedValueRollback>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

const QString PFEntry::pathToJournalDidChangeNotification =
    QStringLiteral("TW Penloft Path To Journal Did Change Notification");
const QString PFEntry::pathToJournalKey = QStringLiteral("pathToJournal");
const QString PFEntry::oldPathToJournalKey = QStringLiteral("oldPathToJournal");
const QString PFEntry::sessionTitleChangedNotification =
    QStringLiteral("TW Penloft Session Title Changed Notification");

const QString PFEntry::packageExtension = QStringLiteral("pfentry");
const QString PFEntry::entryInfoFileName = QStringLiteral("_pf_entry_info.plist");
const QString PFEntry::sessionsInfoFileName = QStringLiteral("_pf_sessions_info.plist");
const QString PFEntry::galleryInfoFileName = QStringLiteral("_pf_gallery_info.plist");
const QString PFEntry::noteFileName = QStringLiteral("_pf_note_data.jnts");

namespace {

const QString kTitle = QStringLiteral("title");
const QString kFilename = QStringLiteral("filename");
const QString kSessionID = QStringLiteral("sessionID");
const QString kLastUpdated = QStringLiteral("lastUpdated");
const QString kData = QStringLiteral("data");

const QString kEntryID = QStringLiteral("entryID");
const QString kSelectedSession = QStringLiteral("selectedSession");
const QString kEntryTags = QStringLiteral("entryTags");
const QString kTimeLastSaved = QStringLiteral("timeLastSaved");
const QString kHasBeenSentToDevice = QStringLiteral("hasBeenSentToDevice");
const QString kEntryBackgroundColor = QStringLiteral("entryBackgroundColor");

const QString kJrnl = QStringLiteral("jrnl");
const QString kRtf = QStringLiteral("rtf");
const QString kRtfd = QStringLiteral("rtfd");

// The path of an entry package below a journal folder: folders per year and month, the package
// named by the two-digit day and the weekday, month and weekday names in the user's locale.
const QString kPackagePathFormat = QStringLiteral("%Y/%B/%d %A");
const QString kPackagePathParseFormat = QStringLiteral("%Y %B %d %A");

// The live entries, which all follow the path-change notification through one observer: one
// registration per entry would make building a tree of thousands of entries quadratic.
struct LiveEntries
{
    QRecursiveMutex mutex;
    QSet<PFEntry*> entries;
    QObject* observer = nullptr; // lives as long as the process
};

LiveEntries& liveEntries()
{
    static LiveEntries live;
    return live;
}

void deliverPathChange(const PlNotification& notification)
{
    LiveEntries& live = liveEntries();
    QMutexLocker lock(&live.mutex);
    const QList<PFEntry*> entries = live.entries.values();
    for (PFEntry* entry : entries) {
        if (live.entries.contains(entry))
            entry->pathToJournalDidChange(notification.userInfo);
    }
}

void registerEntry(PFEntry* entry)
{
    LiveEntries& live = liveEntries();
    QMutexLocker lock(&live.mutex);
    if (!live.observer) {
        live.observer = new QObject;
        PlNotificationCenter::defaultCenter().addObserver(
            live.observer, PFEntry::pathToJournalDidChangeNotification, deliverPathChange);
    }
    live.entries.insert(entry);
}

void unregisterEntry(PFEntry* entry)
{
    LiveEntries& live = liveEntries();
    QMutexLocker lock(&live.mutex);
    live.entries.remove(entry);
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// A symbolic link is removed itself, never followed, so a link planted in a package cannot take
// anything outside with it.
using PlFileUtil::itemExists;
using PlFileUtil::removeItem;

// Copies a file, or a folder with everything in it; symbolic links inside are left out. Only
// regular files are copied: a named pipe or device fails the copy instead of stalling it.
bool copyItem(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    if (info.isSymLink())
        return true;
    if (!info.isDir())
        return PlFileUtil::copyRegularFile(from, to);
    if (!QDir().mkpath(to))
        return false;
    bool all = true;
    for (const QString& name :
         PlFileUtil::sortedEntryNames(from, QDir::AllEntries | QDir::Hidden | QDir::System))
        all = copyItem(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name) && all;
    return all;
}

// Carries a file that could not be read into another package as a second name of the same file
// (a hard link), so that nothing of it is read: a huge damaged file is never copied. Only where
// the file system has no such name (another disk), a file no larger than `maximumSize` is copied;
// a larger one stays where it is and the carry fails. Folders are copied as copyItem() does.
bool carryItem(const QString& from, const QString& to, qint64 maximumSize)
{
    const QFileInfo info(from);
    if (info.isSymLink())
        return true;
    if (info.isDir())
        return copyItem(from, to);
    // A pipe or device with a session's name is no file to carry: it keeps the entry where it is.
    if (!info.isFile())
        return copyItem(from, to);
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (info.size() > maximumSize) {
        PlLog::log(
            QStringLiteral("The unreadable file %1 is larger than such a file can be (%2 bytes); it is "
                           "not copied")
                .arg(from)
                .arg(info.size()));
        return false;
    }
    return copyItem(from, to);
}

// The package folder and the month and year folders above it that are not there yet, the
// package first: what a save of that package would make.
QStringList missingPackageFolders(const QString& packagePath)
{
    QStringList missing;
    if (packagePath.isEmpty())
        return missing;
    QString folder = QDir::cleanPath(packagePath);
    for (int level = 0; level < 3 && !itemExists(folder); ++level) {
        missing.append(folder);
        folder = QFileInfo(folder).path();
    }
    return missing;
}

// Takes away what a save made of them: the package with everything in it, the month and year
// folders only while they are empty (another entry may have arrived in the meantime).
void removeMadeFolders(const QStringList& madeFolders)
{
    for (int i = 0; i < madeFolders.size(); ++i) {
        const QString& folder = madeFolders.at(i);
        if (!itemExists(folder))
            continue;
        const bool removed = i == 0 ? removeItem(folder) : QDir().rmdir(folder);
        if (!removed && i == 0)
            PlLog::log(QStringLiteral("Failed to remove the unfinished package at path:%1").arg(folder));
    }
}

// A property list dictionary of one file; nothing when the file is missing, is not a regular
// file or holds no dictionary.
std::optional<QVariantMap> readDictionary(const QString& path, qint64 maximumSize)
{
    const std::optional<QVariant> value = PlPropertyList::readFile(path, nullptr, maximumSize);
    if (!value || value->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

// One of the package's property lists, which must hold a value of `type`. Nothing when the
// file is missing (not damage: a new package has none yet) or when what is there cannot be read
// as that value, which sets `damaged`. Nothing is logged: it may run on a worker thread.
PFEntry::PackageFiles::Info readInfoFile(const QString& path, int type)
{
    PFEntry::PackageFiles::Info info;
    std::optional<QVariant> value = PlPropertyList::readFile(path, nullptr, PlPropertyList::smallListLimit);
    if (value && value->metaType().id() == type)
        info.value = std::move(value);
    else if (value || itemExists(path)) // there, but not a list of its kind; else simply missing
        info.damaged = true;
    return info;
}

void logDamagedInfoFile(const QString& path)
{
    PlLog::log(QStringLiteral("Could not read property list for path:%1").arg(path));
}

// Where a damaged file of the package is kept: beside it, named after it and the moment.
QString damagedFileAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; itemExists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    return aside;
}

bool isAttributedString(const QVariant& data)
{
    return data.metaType() == QMetaType::fromType<PlAttributedString>();
}

bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QVariantList tagsAsVariants(const QList<qint64>& tags)
{
    QVariantList list;
    list.reserve(tags.size());
    for (qint64 tag : tags)
        list.append(QVariant::fromValue(tag));
    return list;
}

} // namespace

QStringList PFEntry::sessionFileExtensions()
{
    static const QStringList extensions{kJrnl, kRtf, kRtfd};
    return extensions;
}

// ---------------------------------------------------------------------------------------------
// Creation

PFEntry::PFEntry()
{
    registerEntry(this);
}

PFEntry::~PFEntry()
{
    unregisterEntry(this);
}

namespace {

// The first of the session's files that exists, by the order of sessionFileExtensions().
QString existingSessionFileIn(const QString& packagePath, const QString& filename)
{
    const QString base = joinPath(packagePath, filename);
    for (const QString& extension : PFEntry::sessionFileExtensions()) {
        const QString candidate = base + QLatin1Char('.') + extension;
        if (itemExists(candidate))
            return candidate;
    }
    return QString();
}

// A session file's stored data: the encrypted dictionary of a ".jrnl" file, else the text of
// its RTF or RTFD. Invalid when it cannot be read. Logs nothing: it may run on a worker thread.
QVariant readSessionFile(const QString& file)
{
    if (file.endsWith(QLatin1Char('.') + kJrnl)) {
        const std::optional<QVariantMap> encrypted =
            readDictionary(file, PlPropertyList::encryptedSessionLimit);
        return encrypted ? QVariant(*encrypted) : QVariant();
    }
    QString error;
    if (const std::optional<PlAttributedString> text = PlRichTextCodec::readDocument(file, &error))
        return QVariant::fromValue(*text);
    return QVariant();
}

} // namespace

PFEntry::PackageFiles PFEntry::readPackageFiles(const QString& packagePath)
{
    PackageFiles files;
    files.packagePath = packagePath;
    if (packagePath.isEmpty())
        return files;
    files.entryInfo = readInfoFile(joinPath(packagePath, entryInfoFileName), QMetaType::QVariantMap);
    files.sessionsInfo = readInfoFile(joinPath(packagePath, sessionsInfoFileName), QMetaType::QVariantList);
    files.galleryInfo = readInfoFile(joinPath(packagePath, galleryInfoFileName), QMetaType::QVariantList);
    // A list found in the package shows that it is there; only a package without any (a new one,
    // or one removed since its folder was listed) is looked at, and one that is gone gives nothing.
    const auto found = [](const PackageFiles::Info& info) { return info.value || info.damaged; };
    if (!found(files.entryInfo) && !found(files.sessionsInfo) && !found(files.galleryInfo) &&
        !itemExists(packagePath)) {
        PackageFiles gone;
        gone.packagePath = packagePath;
        return gone;
    }
    files.exists = true;
    files.date = dateFromPath(packagePath);
    return files;
}

void PFEntry::readPackageTexts(PackageFiles& files, bool sessionTexts, bool note)
{
    if (!files.exists)
        return;
    const QString& packagePath = files.packagePath;
    if (sessionTexts) {
        files.sessionData.clear();
        for (const QVariant& record : files.sessionsInfo.value.value_or(QVariant()).toList()) {
            if (record.metaType().id() != QMetaType::QVariantMap)
                continue;
            const QVariant filename = record.toMap().value(kFilename);
            const bool safe = filename.metaType().id() == QMetaType::QString &&
                              PlFileUtil::isSafePathComponent(filename.toString());
            const QString file = safe ? existingSessionFileIn(packagePath, filename.toString()) : QString();
            files.sessionData.append(file.isEmpty() ? QVariant() : readSessionFile(file));
        }
    }
    const QString notePath = joinPath(packagePath, noteFileName);
    if (note && itemExists(notePath))
        files.noteData = PlFileUtil::readRegularFile(notePath).value_or(QByteArray());
}

bool PFEntry::readPackage(const QString& packagePath)
{
    return adoptPackageFiles(readPackageFiles(packagePath));
}

bool PFEntry::adoptPackageFiles(const PackageFiles& files)
{
    if (!files.exists)
        return false;
    const QString& packagePath = files.packagePath;
    m_packagePath = packagePath;
    m_entryDate = files.date;
    m_damagedInfoFiles.clear();
    m_damagedInfoPackage = QDir::cleanPath(packagePath);

    m_entryInfo = files.entryInfo.value.value_or(QVariant()).toMap();
    if (files.entryInfo.damaged) {
        logDamagedInfoFile(joinPath(packagePath, entryInfoFileName));
        m_damagedInfoFiles.append(entryInfoFileName);
    }
    if (m_entryInfo.value(kEntryID).toString().isEmpty())
        m_entryInfo.insert(kEntryID, PlIdentifier::makeUnique());

    // Only dictionaries describe sessions; anything else in the list cannot be one.
    m_sessionsInfo.clear();
    if (files.sessionsInfo.damaged) {
        logDamagedInfoFile(joinPath(packagePath, sessionsInfoFileName));
        // Without its list no session file would be named any more: the list is made again from
        // the files, so that every text is still there.
        m_damagedInfoFiles.append(sessionsInfoFileName);
        m_sessionsInfo = sessionRecordsFromFiles();
    }
    for (const QVariant& record : files.sessionsInfo.value.value_or(QVariant()).toList()) {
        if (record.metaType().id() == QMetaType::QVariantMap)
            m_sessionsInfo.append(record.toMap());
        else
            PlLog::log(QStringLiteral("Ignored a session record that is not a dictionary in %1")
                           .arg(joinPath(packagePath, sessionsInfoFileName)));
    }
    m_sessions = m_sessionsInfo;

    m_noteData = QByteArray();
    m_galleryInfo = files.galleryInfo.value.value_or(QVariant()).toList();
    if (files.galleryInfo.damaged) {
        logDamagedInfoFile(joinPath(packagePath, galleryInfoFileName));
        m_damagedInfoFiles.append(galleryInfoFileName);
    }
    m_unreadableSessionFiles.clear();
    m_isDataLoaded = false;
    return true;
}

std::shared_ptr<PFEntry> PFEntry::entryByReferencingFile(const QString& packagePath)
{
    return entryByReferencingFile(readPackageFiles(packagePath));
}

std::shared_ptr<PFEntry> PFEntry::entryByReferencingFile(const PackageFiles& files)
{
    if (!files.exists)
        return nullptr;
    auto entry = std::make_shared<PFEntry>();
    if (!entry->adoptPackageFiles(files))
        return nullptr;
    return entry;
}

std::shared_ptr<PFEntry> PFEntry::entryWithContentsOfFile(const QString& packagePath)
{
    auto entry = entryByReferencingFile(packagePath);
    if (entry)
        entry->loadEntryData();
    return entry;
}

std::shared_ptr<PFEntry> PFEntry::entryWithDate(const QDate& date, const QString& journalPath,
                                                const QString& mainEntryTitle)
{
    auto entry = std::make_shared<PFEntry>();
    entry->m_entryDate = date;
    entry->m_packagePath = QDir::cleanPath(joinPath(journalPath, localPathWithFileExtensionFromDate(date)));
    entry->m_entryInfo = {{kSelectedSession, QVariant::fromValue(qint64(0))},
                          {kEntryID, PlIdentifier::makeUnique()}};
    const QString mainName = QFileInfo(entry->m_packagePath).completeBaseName();
    const QVariantMap record = newSessionWithTitle(mainEntryTitle, mainName);
    entry->m_sessions = {record};
    entry->m_sessionsInfo = {record};
    entry->m_isDataLoaded = true;
    return entry;
}

std::shared_ptr<PFEntry> PFEntry::entryWithPath(const QString& packagePath)
{
    auto entry = std::make_shared<PFEntry>();
    entry->m_packagePath = packagePath;
    entry->m_entryDate = dateFromPath(packagePath);
    entry->m_entryInfo = {{kEntryID, PlIdentifier::makeUnique()}};
    entry->m_isDataLoaded = true;
    return entry;
}

std::shared_ptr<PFEntry> PFEntry::copy() const
{
    // QVariantMap and QList are values: the copy's records are its own, so renaming a session of
    // the copy can never rename it in the entry the copy was made from.
    auto entry = std::make_shared<PFEntry>();
    entry->m_packagePath = m_packagePath;
    entry->m_entryDate = m_entryDate;
    entry->m_entryInfo = m_entryInfo;
    entry->m_sessions = m_sessions;
    entry->m_sessionsInfo = m_sessionsInfo;
    entry->m_galleryInfo = m_galleryInfo;
    entry->m_noteData = m_noteData;
    entry->m_isDataLoaded = m_isDataLoaded;
    entry->m_unreadableSessionFiles = m_unreadableSessionFiles;
    entry->m_damagedInfoFiles = m_damagedInfoFiles;
    entry->m_damagedInfoPackage = m_damagedInfoPackage;
    entry->m_entryInfo.insert(kEntryID, PlIdentifier::makeUnique());
    return entry;
}

// ---------------------------------------------------------------------------------------------
// Paths

QString PFEntry::pathFromDate(const QDate& date)
{
    return PlCalendarDate::format(date, kPackagePathFormat, QLocale());
}

QString PFEntry::localPathWithFileExtensionFromDate(const QDate& date)
{
    return pathFromDate(date) + QLatin1Char('.') + packageExtension;
}

namespace {

// The digits at the start of `text` as a number, with how many there were.
std::pair<int, int> leadingNumber(QStringView text)
{
    int value = 0;
    int digits = 0;
    while (digits < text.size() && digits < 6 && text.at(digits) >= u'0' && text.at(digits) <= u'9')
        value = value * 10 + (text.at(digits++).unicode() - u'0');
    return {value, digits};
}

// The day of "<year>/<month name>/<day> <weekday>" as the store writes it (four-digit year, long
// names of the user's locale, the weekday the date's own): read directly, without the general
// parser, which a large journal would run for every entry. An invalid date for anything else.
QDate writtenDateFromParts(QStringView year, QStringView month, QStringView day)
{
    const auto [yearNumber, yearDigits] = leadingNumber(year);
    const auto [dayNumber, dayDigits] = leadingNumber(day);
    if (yearDigits != 4 || yearDigits != year.size() || dayDigits != 2 || day.size() < dayDigits + 2 ||
        day.at(dayDigits) != u' ')
        return QDate();
    const int monthNumber = PlCalendarDate::monthOfLongName(month);
    const int weekday = PlCalendarDate::weekdayOfLongName(day.sliced(dayDigits + 1));
    const QDate date(yearNumber, monthNumber, dayNumber);
    return monthNumber && weekday && date.isValid() && date.dayOfWeek() == weekday ? date : QDate();
}

} // namespace

QDate PFEntry::dateFromPath(const QString& packagePath)
{
    QString path = QDir::cleanPath(packagePath);
    const QString suffix = QLatin1Char('.') + packageExtension;
    if (path.endsWith(suffix))
        path.chop(suffix.size());
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return QDate();
    const qsizetype n = parts.size();
    if (const QDate written = writtenDateFromParts(parts.at(n - 3), parts.at(n - 2), parts.at(n - 1));
        written.isValid())
        return written;
    // Other spellings the general parser accepts (a year of more digits, say).
    const QString text = parts.mid(parts.size() - 3).join(QLatin1Char(' '));
    return PlCalendarDate::parseDay(text, kPackagePathParseFormat, QLocale()).value_or(QDate());
}

QString PFEntry::linkedPackageFolder() const
{
    // The journal folder and the folders above it may be links; the year, month and package
    // folders inside the journal are never written through one.
    const QString packagePath = QDir::cleanPath(m_packagePath);
    const QString monthPath = QFileInfo(packagePath).path();
    const QString yearPath = QFileInfo(monthPath).path();
    for (const QString& folder : {yearPath, monthPath, packagePath}) {
        if (QFileInfo(folder).isSymLink())
            return folder;
    }
    return QString();
}

bool PFEntry::entryFilePackageExists() const
{
    return !m_packagePath.isEmpty() && QFileInfo(m_packagePath).isDir() && linkedPackageFolder().isEmpty();
}

bool PFEntry::pathToPackageExists()
{
    if (m_packagePath.isEmpty())
        return false;
    if (const QString linked = linkedPackageFolder(); !linked.isEmpty()) {
        PlLog::log(QStringLiteral("Directory for path:%1 is a symbolic link. Could not save.").arg(linked));
        return false;
    }
    const QString packagePath = QDir::cleanPath(m_packagePath);
    const QString monthPath = QFileInfo(packagePath).path();
    const QString yearPath = QFileInfo(monthPath).path();
    if (!TWKFileManagerUtils::directoryExistsAtPath(yearPath, true))
        PlLog::log(
            QStringLiteral("Directory does not exist for year path:%1. Could not create.").arg(yearPath));
    if (!TWKFileManagerUtils::directoryExistsAtPath(monthPath, true))
        PlLog::log(
            QStringLiteral("Directory does not exist for month path:%1. Could not create.").arg(monthPath));
    if (!TWKFileManagerUtils::directoryExistsAtPath(packagePath, true)) {
        PlLog::log(QStringLiteral("Directory does not exist for package path:%1. Could not create.")
                       .arg(packagePath));
        return false;
    }
    return true;
}

void PFEntry::pathToJournalDidChange(const QVariantMap& userInfo)
{
    const QString newJournal = userInfo.value(pathToJournalKey).toString();
    if (newJournal.isEmpty())
        return;
    const QString oldJournal = userInfo.value(oldPathToJournalKey).toString();
    if (!oldJournal.isEmpty()) {
        // Only entries of the journal that moved follow it, keeping their place below it.
        QString prefix = QDir::cleanPath(oldJournal);
        if (!prefix.endsWith(QLatin1Char('/')))
            prefix += QLatin1Char('/');
        const QString current = QDir::cleanPath(m_packagePath);
        if (current.startsWith(prefix))
            m_packagePath = QDir::cleanPath(joinPath(newJournal, current.mid(prefix.size())));
        return;
    }
    if (!m_entryDate.isValid())
        return;
    m_packagePath = QDir::cleanPath(joinPath(newJournal, localPathWithFileExtensionFromDate(m_entryDate)));
}

// ---------------------------------------------------------------------------------------------
// Identity, tags and flags

QString PFEntry::entryID()
{
    const QString current = m_entryInfo.value(kEntryID).toString();
    if (!current.isEmpty())
        return current;
    const QString created = PlIdentifier::makeUnique();
    m_entryInfo.insert(kEntryID, created);
    saveEntryInfo();
    return created;
}

void PFEntry::setEntryID(const QString& entryID)
{
    if (m_entryInfo.value(kEntryID).toString() == entryID && m_entryInfo.contains(kEntryID))
        return;
    m_entryInfo.insert(kEntryID, entryID);
    saveEntryInfo();
}

bool PFEntry::renewIDs(bool save)
{
    m_entryInfo.insert(kEntryID, PlIdentifier::makeUnique());
    for (int i = 0; i < m_sessions.size(); ++i)
        setInBothRecords(i, kSessionID, PlIdentifier::makeUnique());
    return !save || (saveEntryInfo() && saveSessionsInfo());
}

QList<qint64> PFEntry::entryTags() const
{
    return entryTagsFromInfo(m_entryInfo);
}

QList<qint64> PFEntry::entryTagsFromInfo(const QVariantMap& entryInfo)
{
    QList<qint64> tags;
    const QVariantList stored = entryInfo.value(kEntryTags).toList();
    for (const QVariant& tag : stored) {
        if (isNumber(tag))
            tags.append(tag.toLongLong());
    }
    return tags;
}

void PFEntry::stampTimeLastSaved()
{
    m_entryInfo.insert(kTimeLastSaved, PlTimeStamp::nowReferenceSeconds());
}

bool PFEntry::setEntryTagsAndSave(QList<qint64> tags)
{
    std::sort(tags.begin(), tags.end());
    const QVariantMap previous = m_entryInfo;
    m_entryInfo.insert(kEntryTags, tagsAsVariants(tags));
    stampTimeLastSaved();
    // A new entry not saved yet keeps them for its first save.
    if (!QFileInfo::exists(m_packagePath) || saveEntryInfo())
        return true;
    // What is in memory stays what is on disk.
    m_entryInfo = previous;
    return false;
}

bool PFEntry::addEntryTags(const QList<qint64>& tagIDs)
{
    QList<qint64> tags = entryTags();
    for (qint64 tag : tagIDs) {
        if (!tags.contains(tag))
            tags.append(tag);
    }
    return setEntryTagsAndSave(tags);
}

bool PFEntry::removeEntryTags(const QList<qint64>& tagIDs)
{
    QList<qint64> tags = entryTags();
    for (qint64 tag : tagIDs)
        tags.removeAll(tag);
    return setEntryTagsAndSave(tags);
}

bool PFEntry::replaceEntryTagsWithTags(const QList<qint64>& tagIDs)
{
    QList<qint64> tags;
    for (qint64 tag : tagIDs)
        if (!tags.contains(tag))
            tags.append(tag);
    return setEntryTagsAndSave(tags);
}

double PFEntry::timeLastSaved() const
{
    return m_entryInfo.value(kTimeLastSaved).toDouble();
}

bool PFEntry::hasBeenSentToDevice() const
{
    return m_entryInfo.value(kHasBeenSentToDevice).toBool();
}

void PFEntry::setHasBeenSentToDevice(bool sent)
{
    m_entryInfo.insert(kHasBeenSentToDevice, sent);
    saveEntryInfo();
}

int PFEntry::selectedSession() const
{
    return m_entryInfo.value(kSelectedSession).toInt();
}

void PFEntry::setSelectedSession(int index)
{
    if (m_entryInfo.contains(kSelectedSession) && selectedSession() == index)
        return;
    m_entryInfo.insert(kSelectedSession, QVariant::fromValue(qint64(index)));
    saveEntryInfo();
}

QColor PFEntry::entryBackgroundColor() const
{
    const QByteArray archived = m_entryInfo.value(kEntryBackgroundColor).toByteArray();
    if (!archived.isEmpty()) {
        const std::optional<QVariant> value = PlArchive::unarchive(archived);
        if (value && value->metaType().id() == QMetaType::QColor) {
            const QColor color = value->value<QColor>();
            if (color.isValid())
                return color;
        }
    }
    return QColor(Qt::white);
}

void PFEntry::setEntryBackgroundColor(const QColor& color)
{
    m_entryInfo.insert(kEntryBackgroundColor, PlArchive::archivedData(QVariant::fromValue(color)));
}

QVariantList PFEntry::galleryInfo()
{
    // The oldest form lists plain file names; each becomes a record added at time 0.
    if (!m_galleryInfo.isEmpty() && m_galleryInfo.first().metaType().id() == QMetaType::QString) {
        QVariantList records;
        records.reserve(m_galleryInfo.size());
        for (const QVariant& name : std::as_const(m_galleryInfo))
            records.append(QVariantMap{{kFilename, name.toString()}, {QStringLiteral("timeAdded"), 0.0}});
        m_galleryInfo = records;
    }
    return m_galleryInfo;
}

// ---------------------------------------------------------------------------------------------
// Sessions

bool PFEntry::isValidIndex(int index) const
{
    return index >= 0 && index < m_sessions.size();
}

void PFEntry::setInBothRecords(int index, const QString& key, const QVariant& value)
{
    if (index >= 0 && index < m_sessions.size())
        m_sessions[index].insert(key, value);
    if (index >= 0 && index < m_sessionsInfo.size())
        m_sessionsInfo[index].insert(key, value);
}

void PFEntry::setSessions(const QList<QVariantMap>& sessions)
{
    m_sessions = sessions;
}

QVariantMap PFEntry::newSessionWithTitle(const QString& title, const QString& filename)
{
    QString name = filename.isEmpty() ? PlIdentifier::makeUnique() : filename;
    if (filename.isEmpty()) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            name.truncate(dot);
    }
    return {
        {kTitle, title.isNull() ? QString(QLatin1String("")) : title}, {kFilename, name}, {kSessionID, name}};
}

void PFEntry::addSessionWithTitle(const QString& title, const QVariant& data, const QString& sessionID,
                                  const QString& filename)
{
    QVariantMap record = newSessionWithTitle(title, filename);
    if (!sessionID.isNull())
        record.insert(kSessionID, sessionID);
    m_sessionsInfo.append(record);
    if (data.isValid())
        record.insert(kData, data);
    m_sessions.append(record);
}

void PFEntry::setTitle(const QString& title, int index, bool notify)
{
    if (!isValidIndex(index))
        return;
    const QString oldTitle = m_sessions.at(index).value(kTitle).toString();
    PlLog::log(QStringLiteral("oldTitle = %1").arg(oldTitle));
    setInBothRecords(index, kTitle, title);
    if (notify) {
        PlNotificationCenter::defaultCenter().post(
            sessionTitleChangedNotification, this,
            {{QStringLiteral("oldTitle"), oldTitle.isNull() ? QString(QLatin1String("")) : oldTitle},
             {QStringLiteral("title"), title},
             {QStringLiteral("index"), index}});
    }
}

void PFEntry::setData(const QVariant& data, int index)
{
    if (!isValidIndex(index))
        return;
    if (!data.isValid()) {
        m_sessions[index].remove(kData);
        return;
    }
    m_sessions[index].insert(kData, data);
    m_unreadableSessionFiles.remove(m_sessions.at(index).value(kFilename).toString());
}

void PFEntry::setMainEntryData(const QVariant& data)
{
    setData(data, 0);
}

void PFEntry::setID(const QString& sessionID, int index)
{
    if (!isValidIndex(index))
        return;
    setInBothRecords(index, kSessionID, sessionID);
}

void PFEntry::setTimeLastUpdated(double time, int index)
{
    if (!isValidIndex(index))
        return;
    setInBothRecords(index, kLastUpdated, time);
}

QString PFEntry::existingSessionFile(const QString& filename) const
{
    return existingSessionFileIn(m_packagePath, filename);
}

void PFEntry::removeSessionAtIndex(int index)
{
    if (!isValidIndex(index))
        return;
    // A file name that is not one path component names nothing in the package: delete nothing.
    const QString filename = m_sessions.at(index).value(kFilename).toString();
    if (PlFileUtil::isSafePathComponent(filename)) {
        const QString file = existingSessionFile(filename);
        if (!file.isEmpty())
            removeItem(file);
        // Nor may a version left by a cut-short save bring the session's text back later.
        PlFileUtil::removeWriteLeftovers(m_packagePath, sessionFileNames(filename));
    }
    m_unreadableSessionFiles.remove(filename);
    m_sessions.removeAt(index);
    if (index < m_sessionsInfo.size())
        m_sessionsInfo.removeAt(index);
    saveEntryData();
}

QString PFEntry::titleOfSessionAtIndex(int index) const
{
    if (!isValidIndex(index))
        return QString();
    return titleOfSessionRecord(m_sessions.at(index));
}

QString PFEntry::titleOfSessionRecord(const QVariantMap& record)
{
    const QString title = record.value(kTitle).toString();
    return title.isEmpty() ? QStringLiteral("untitled session") : title;
}

QString PFEntry::storedTitleOfSessionAtIndex(int index) const
{
    return isValidIndex(index) ? m_sessions.at(index).value(kTitle).toString() : QString();
}

QString PFEntry::idOfSessionAtIndex(int index)
{
    if (!isValidIndex(index))
        return QString();
    const QString current = m_sessions.at(index).value(kSessionID).toString();
    if (m_sessions.at(index).contains(kSessionID))
        return current;
    const QString created = PlIdentifier::makeUnique();
    setInBothRecords(index, kSessionID, created);
    saveSessionsInfo();
    return created;
}

double PFEntry::timeLastUpdatedOfSessionAtIndex(int index)
{
    if (!isValidIndex(index))
        return 0;
    if (m_sessions.at(index).contains(kLastUpdated))
        return m_sessions.at(index).value(kLastUpdated).toDouble();
    setInBothRecords(index, kLastUpdated, 0.0);
    saveSessionsInfo();
    return 0;
}

QVariant PFEntry::dataForSessionWithTitle(const QString& title)
{
    for (int i = 0; i < m_sessionsInfo.size(); ++i) {
        if (m_sessionsInfo.at(i).value(kTitle).toString() == title)
            return dataForSessionAtIndex(i);
    }
    return QVariant();
}

QVariantMap PFEntry::mainEntry() const
{
    return m_sessions.value(0);
}

QVariant PFEntry::dataForMainEntry()
{
    return dataForSessionAtIndex(0);
}

QVariant PFEntry::dataForSessionAtIndex(int index)
{
    if (!isValidIndex(index))
        return QVariant();
    const QVariantMap& record = m_sessions.at(index);
    const QVariant held = record.value(kData);
    if (held.isValid())
        return held;

    // Packages arrive from other machines (sync, restore): a file name that is not a single
    // path component would read from outside the package, so such a session is unreadable.
    const QString filename = record.value(kFilename).toString();
    if (record.value(kFilename).metaType().id() != QMetaType::QString ||
        !PlFileUtil::isSafePathComponent(filename)) {
        PlLog::log(QStringLiteral("Session file name is not a single path component in package:%1")
                       .arg(m_packagePath));
        m_unreadableSessionFiles.insert(filename);
        return QVariant();
    }

    QString file = existingSessionFile(filename);
    QVariant data;
    if (file.isEmpty()) {
        // Only a save of an RTFD folder cut short between its two renames leaves no file; the
        // text then lies beside the name, in the folder that was being swapped.
        file = joinPath(m_packagePath, filename) + QLatin1Char('.') + kRtfd;
        QString from;
        if (const std::optional<PlAttributedString> text = PlRtfd::readLeftoverVersion(file, &from)) {
            PlLog::log(QStringLiteral("Recovered the session file for path:%1 from %2").arg(file, from));
            data = QVariant::fromValue(*text);
        }
    } else {
        data = readSessionFile(file);
    }
    if (!data.isValid()) {
        PlLog::log(QStringLiteral("Could not read session file for path:%1").arg(file));
        m_unreadableSessionFiles.insert(filename);
        return QVariant();
    }
    m_unreadableSessionFiles.remove(filename);
    m_sessions[index].insert(kData, data);
    return data;
}

bool PFEntry::isSessionUnreadable(int index) const
{
    if (!isValidIndex(index) || m_sessions.at(index).value(kData).isValid())
        return false;
    return m_unreadableSessionFiles.contains(m_sessions.at(index).value(kFilename).toString());
}

// ---------------------------------------------------------------------------------------------
// Loading

bool PFEntry::isEncrypted() const
{
    const QFileInfo package(m_packagePath);
    return itemExists(joinPath(m_packagePath, package.completeBaseName() + QLatin1Char('.') + kJrnl));
}

bool PFEntry::hasNote() const
{
    return !m_noteData.isNull() || itemExists(joinPath(m_packagePath, noteFileName));
}

void PFEntry::unloadEntryData()
{
    m_noteData = QByteArray();
    for (QVariantMap& record : m_sessions)
        record.remove(kData);
    m_unreadableSessionFiles.clear();
    m_isDataLoaded = false;
}

void PFEntry::loadEntryData()
{
    if (m_isDataLoaded)
        return;
    loadNoteData();
    for (int i = 0; i < m_sessions.size(); ++i)
        dataForSessionAtIndex(i);
    m_isDataLoaded = true;
}

bool PFEntry::reloadFromPackage()
{
    const bool wasLoaded = m_isDataLoaded;
    if (!readPackage(m_packagePath))
        return false;
    if (wasLoaded)
        loadEntryData();
    return true;
}

void PFEntry::loadNoteData()
{
    m_noteData = QByteArray();
    const QString path = joinPath(m_packagePath, noteFileName);
    if (!itemExists(path))
        return;
    // An unreadable note stays on disk as it is: no note is held, so no save writes over it.
    const std::optional<QByteArray> data = PlFileUtil::readRegularFile(path);
    if (!data) {
        PlLog::log(QStringLiteral("Could not read note file for path:%1").arg(path));
        return;
    }
    m_noteData = *data;
}

// ---------------------------------------------------------------------------------------------
// Saving

bool PFEntry::saveEntryData()
{
    return saveEntryDataAndRegisterTime(PlTimeStamp::nowReferenceSeconds());
}

bool PFEntry::writeSession(const QVariantMap& record, const QString& basePath)
{
    const QVariant data = record.value(kData);
    QString written;
    if (isAttributedString(data)) {
        const PlAttributedString text = data.value<PlAttributedString>();
        if (text.hasAttachments()) {
            written = basePath + QLatin1Char('.') + kRtfd;
            if (!PlRtfd::write(text, written, nullptr, m_batch)) {
                PlLog::log(QStringLiteral("Failed to write RTFD data to file for path:%1").arg(written));
                return false;
            }
            const QString rtf = basePath + QLatin1Char('.') + kRtf;
            if (itemExists(rtf))
                removeInSave(rtf);
        } else {
            written = basePath + QLatin1Char('.') + kRtf;
            if (!writeFileInSave(written, PlRtfWriter::write(text))) {
                PlLog::log(QStringLiteral("Failed to write RTF data to file for path:%1").arg(written));
                return false;
            }
            const QString rtfd = basePath + QLatin1Char('.') + kRtfd;
            if (itemExists(rtfd))
                removeInSave(rtfd);
        }
    } else {
        written = basePath + QLatin1Char('.') + kJrnl;
        if (!data.isValid() || !writePropertyListInSave(written, data)) {
            PlLog::log(QStringLiteral("Failed to write encrypted data to file for path:%1").arg(written));
            return false;
        }
    }
    deletePreviousOtherFormatVersion(written);
    return true;
}

bool PFEntry::saveEntryDataInBatch(PlSyncBatch& batch)
{
    const QScopedValueRollback<PlSyncBatch*> inBatch(m_batch, &batch);
    return saveEntryData();
}

bool PFEntry::writeFileInSave(const QString& path, const QByteArray& data)
{
    return m_batch ? m_batch->writeFile(path, data) : PlFileUtil::writeFileAtomically(path, data);
}

bool PFEntry::writePropertyListInSave(const QString& path, const QVariant& value)
{
    if (!m_batch)
        return PlPropertyList::writeFile(path, value);
    const QByteArray data = PlPropertyList::toXml(value);
    return !data.isEmpty() && m_batch->writeFile(path, data);
}

void PFEntry::removeInSave(const QString& path)
{
    if (m_batch)
        m_batch->removeAfterCommit(path);
    else
        removeItem(path);
}

bool PFEntry::saveEntryDataAndRegisterTime(double referenceSeconds)
{
    // A save that makes the package and fails takes away what it made: a half-written package
    // would make its day read as taken, and hold a text that was never saved whole.
    const QStringList madeFolders = m_isDataLoaded ? missingPackageFolders(m_packagePath) : QStringList();
    if (writePackage(referenceSeconds))
        return true;
    removeMadeFolders(madeFolders);
    return false;
}

bool PFEntry::writePackage(double referenceSeconds)
{
    if (!m_isDataLoaded || !pathToPackageExists()) {
        PlLog::log(QStringLiteral("Failed to save entry. Data is loaded:%1").arg(m_isDataLoaded ? 1 : 0));
        return false;
    }
    if (!keepDamagedInfoFilesAside())
        return false;
    m_entryInfo.insert(kTimeLastSaved, referenceSeconds);

    // The items written whole by this save, whose leftovers of earlier cut-short saves can go.
    QStringList written;
    for (int i = 0; i < m_sessions.size(); ++i) {
        const QVariantMap& record = m_sessions.at(i);
        QString filename = record.value(kFilename).toString();
        const bool hasData = record.value(kData).isValid();
        if (!hasData && m_unreadableSessionFiles.contains(filename)) {
            // Its text could not be read: the file stays as it is on disk, the record is kept.
            const QString file =
                PlFileUtil::isSafePathComponent(filename) ? existingSessionFile(filename) : QString();
            PlLog::log(QStringLiteral("Skipped unreadable session file for path:%1")
                           .arg(file.isEmpty() ? joinPath(m_packagePath, filename) : file));
            continue;
        }
        if (!PlFileUtil::isSafePathComponent(filename)) {
            if (!hasData) {
                PlLog::log(
                    QStringLiteral("Failed to write encrypted data to file for path:%1").arg(m_packagePath));
                return false;
            }
            // A text for a session whose file name points outside the package gets a file of
            // its own inside it.
            filename = newSessionWithTitle(QString()).value(kFilename).toString();
            setInBothRecords(i, kFilename, filename);
        }
        if (!writeSession(m_sessions.at(i), joinPath(m_packagePath, filename)))
            return false;
        written += sessionFileNames(filename);
    }

    if (!saveEntryInfo() || !saveSessionsInfo() || !saveGalleryInfo())
        return false;
    written << entryInfoFileName << sessionsInfoFileName << galleryInfoFileName;

    if (!m_noteData.isNull()) {
        const QString notePath = joinPath(m_packagePath, noteFileName);
        if (!writeFileInSave(notePath, m_noteData)) {
            PlLog::log(QStringLiteral("Failed to write note data to file for path:%1").arg(notePath));
            return false;
        }
        written << noteFileName;
    }
    // A session that was skipped (its text unreadable) is not in the list: what a cut-short save
    // left of it may be the only copy of its text.
    if (m_batch)
        m_batch->removeWriteLeftoversAfterCommit(m_packagePath, written);
    else
        PlFileUtil::removeWriteLeftovers(m_packagePath, written);
    return true;
}

QStringList PFEntry::sessionFileNames(const QString& filename)
{
    QStringList names;
    for (const QString& extension : sessionFileExtensions())
        names.append(filename + QLatin1Char('.') + extension);
    return names;
}

void PFEntry::deletePreviousOtherFormatVersion(const QString& writtenPath)
{
    const QFileInfo info(writtenPath);
    const QString base = joinPath(info.path(), info.completeBaseName());
    if (info.suffix().startsWith(kRtf)) {
        const QString jrnl = base + QLatin1Char('.') + kJrnl;
        if (itemExists(jrnl))
            removeInSave(jrnl);
        return;
    }
    const QString rtf = base + QLatin1Char('.') + kRtf;
    const QString rtfd = base + QLatin1Char('.') + kRtfd;
    if (itemExists(rtf))
        removeInSave(rtf);
    else if (itemExists(rtfd))
        removeInSave(rtfd);
}

bool PFEntry::saveEntryInfo()
{
    return entryFilePackageExists() && keepDamagedInfoFilesAside() && writeEntryInfoFile();
}

bool PFEntry::saveSessionsInfo()
{
    return entryFilePackageExists() && keepDamagedInfoFilesAside() && writeSessionsInfoFile();
}

bool PFEntry::saveGalleryInfo()
{
    return entryFilePackageExists() && keepDamagedInfoFilesAside() && writeGalleryInfoFile();
}

bool PFEntry::writeEntryInfoFile()
{
    const QString path = joinPath(m_packagePath, entryInfoFileName);
    if (!writePropertyListInSave(path, m_entryInfo)) {
        PlLog::log(QStringLiteral("Failed to write entry info to file for path:%1").arg(path));
        return false;
    }
    return true;
}

bool PFEntry::writeSessionsInfoFile()
{
    QVariantList records;
    records.reserve(m_sessionsInfo.size());
    for (const QVariantMap& record : std::as_const(m_sessionsInfo))
        records.append(record);
    const QString path = joinPath(m_packagePath, sessionsInfoFileName);
    if (!writePropertyListInSave(path, records)) {
        PlLog::log(QStringLiteral("Failed to write sessions info to file for path:%1").arg(path));
        return false;
    }
    return true;
}

bool PFEntry::writeGalleryInfoFile()
{
    const QString path = joinPath(m_packagePath, galleryInfoFileName);
    if (!writePropertyListInSave(path, m_galleryInfo)) {
        PlLog::log(QStringLiteral("Failed to write gallery info to file for path:%1").arg(path));
        return false;
    }
    return true;
}

bool PFEntry::keepDamagedInfoFilesAside()
{
    // Only the package the damaged files were read from; an entry saved elsewhere (a copy, a
    // re-dated entry) leaves them to that package.
    if (m_damagedInfoFiles.isEmpty() || QDir::cleanPath(m_packagePath) != m_damagedInfoPackage)
        return true;
    // A list moved aside is replaced at once, even in a batch: the package never lacks it.
    const QScopedValueRollback<PlSyncBatch*> atOnce(m_batch, nullptr);
    while (!m_damagedInfoFiles.isEmpty()) {
        const QString name = m_damagedInfoFiles.constFirst();
        const QString path = joinPath(m_packagePath, name);
        if (itemExists(path)) {
            const QString aside = damagedFileAside(path);
            if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
                PlLog::log(QStringLiteral("Could not keep the damaged %1 of the entry %2 aside; nothing was "
                                          "written")
                               .arg(name, m_packagePath));
                return false;
            }
            PlLog::log(QStringLiteral("Kept the damaged %1 of the entry %2 aside as %3")
                           .arg(name, m_packagePath, PlFileUtil::lastPathComponent(aside)));
        }
        m_damagedInfoFiles.removeFirst();
        // What was read in its place goes there at once, so the package never lacks the list.
        const bool written = name == entryInfoFileName      ? writeEntryInfoFile()
                             : name == sessionsInfoFileName ? writeSessionsInfoFile()
                                                            : writeGalleryInfoFile();
        if (!written)
            return false;
    }
    return true;
}

QList<QVariantMap> PFEntry::sessionRecordsFromFiles() const
{
    QSet<QString> seen;
    QStringList names;
    for (const QString& item : PlFileUtil::sortedEntryNames(m_packagePath)) {
        const qsizetype dot = item.lastIndexOf(QLatin1Char('.'));
        if (item.startsWith(QLatin1Char('.')) || dot <= 0 ||
            !sessionFileExtensions().contains(item.mid(dot + 1)))
            continue;
        const QString name = item.left(dot);
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    std::sort(names.begin(), names.end());
    const QString mainName = QFileInfo(m_packagePath).completeBaseName();
    if (names.removeOne(mainName))
        names.prepend(mainName);
    QList<QVariantMap> records;
    for (const QString& name : std::as_const(names))
        records.append(newSessionWithTitle(name, name));
    return records;
}

// ---------------------------------------------------------------------------------------------
// Re-dating, merging

bool PFEntry::carryUnreadableSessionFiles(const QString& fromPackagePath, bool everySession,
                                          int* failedSession)
{
    // The texts that could not be read were not written anew; their files move with the entry
    // unchanged, so the old package may go without taking them along.
    bool carried = true;
    for (int index = 0; index < m_sessions.size(); ++index) {
        const QVariantMap& record = m_sessions.at(index);
        const QString filename = record.value(kFilename).toString();
        if (record.value(kData).isValid() || !m_unreadableSessionFiles.contains(filename))
            continue;
        bool copied = true;
        bool present = false;
        if (PlFileUtil::isSafePathComponent(filename)) {
            for (const QString& extension : sessionFileExtensions()) {
                const QString name = filename + QLatin1Char('.') + extension;
                const QString from = joinPath(fromPackagePath, name);
                const QString to = joinPath(m_packagePath, name);
                const QFileInfo source(from);
                if (itemExists(to)) {
                    present = true;
                    continue;
                }
                if (!source.exists() || source.isSymLink())
                    continue;
                if (carryItem(from, to, PlPropertyList::encryptedSessionLimit)) {
                    present = true;
                } else {
                    PlLog::log(
                        QStringLiteral("Failed to carry unreadable session file from path:%1").arg(from));
                    copied = false;
                }
            }
        }
        if (!copied || (everySession && !present)) {
            if (failedSession && carried)
                *failedSession = index;
            carried = false;
        }
    }
    return carried;
}

bool PFEntry::carryDamagedInfoFiles(const QString& oldPackagePath)
{
    // Property lists that could not be read come along too, kept aside in the new package, so
    // that removing the old package loses nothing of them.
    if (QDir::cleanPath(oldPackagePath) != m_damagedInfoPackage)
        return true;
    bool carried = true;
    for (const QString& name : std::as_const(m_damagedInfoFiles)) {
        const QString from = joinPath(oldPackagePath, name);
        if (!itemExists(from))
            continue;
        const QString to = damagedFileAside(joinPath(m_packagePath, name));
        if (!carryItem(from, to, PlPropertyList::smallListLimit)) {
            PlLog::log(QStringLiteral("Failed to carry the damaged file from path:%1").arg(from));
            carried = false;
            continue;
        }
        PlLog::log(
            QStringLiteral("Kept the damaged %1 of the entry %2 aside as %3").arg(name, oldPackagePath, to));
    }
    if (carried)
        m_damagedInfoFiles.clear();
    return carried;
}

bool PFEntry::changeEntryDateToDate(const QDate& date, bool removeOldFile, const QString& journalPath)
{
    if (!date.isValid() || m_packagePath.isEmpty())
        return false;
    const QString oldPath = QDir::cleanPath(m_packagePath);
    const QString journal = journalPath.isEmpty() ? QDir::cleanPath(oldPath + QStringLiteral("/../../.."))
                                                  : QDir::cleanPath(journalPath);
    const QString newPath = QDir::cleanPath(joinPath(journal, localPathWithFileExtensionFromDate(date)));
    const bool samePackage = newPath == oldPath;

    // The texts and the note are read from where they are now, before the path changes.
    loadEntryData();

    if (!samePackage && itemExists(newPath)) {
        PlLog::log(QStringLiteral("Refused to move entry to path:%1. Another entry is there.").arg(newPath));
        return false;
    }
    // A move that fails leaves the entry in its old package only: what it was in memory comes
    // back, and what was written of the new package goes.
    const Snapshot before = snapshot();
    const QStringList madeFolders = missingPackageFolders(newPath);
    m_packagePath = newPath;
    m_entryDate = date;
    if (!saveEntryData()) {
        restore(before);
        return false;
    }
    if (samePackage) {
        matchMainEntryFilenameToEntryDate();
        return true;
    }
    const bool sessionsCarried = carryUnreadableSessionFiles(oldPath);
    const bool complete = carryDamagedInfoFiles(oldPath) && sessionsCarried;
    if (!complete) {
        PlLog::log(QStringLiteral("Kept the old package at path:%1").arg(oldPath));
        removeMadeFolders(madeFolders);
        restore(before);
        return false;
    }
    matchMainEntryFilenameToEntryDate();
    if (removeOldFile && itemExists(oldPath) && !removeItem(oldPath))
        PlLog::log(QStringLiteral("Failed to remove the old package at path:%1").arg(oldPath));
    return true;
}

PFEntry::Snapshot PFEntry::snapshot() const
{
    return {m_packagePath,      m_entryDate,         m_entryInfo,
            m_sessions,         m_sessionsInfo,      m_unreadableSessionFiles,
            m_damagedInfoFiles, m_damagedInfoPackage};
}

void PFEntry::restore(const Snapshot& state)
{
    m_packagePath = state.packagePath;
    m_entryDate = state.entryDate;
    m_entryInfo = state.entryInfo;
    m_sessions = state.sessions;
    m_sessionsInfo = state.sessionsInfo;
    m_unreadableSessionFiles = state.unreadableSessionFiles;
    m_damagedInfoFiles = state.damagedInfoFiles;
    m_damagedInfoPackage = state.damagedInfoPackage;
}

void PFEntry::matchMainEntryFilenameToEntryDate()
{
    if (m_sessions.isEmpty())
        return;
    const QString expected = QFileInfo(m_packagePath).completeBaseName();
    const QString current = m_sessions.at(0).value(kFilename).toString();
    if (current == expected || !PlFileUtil::isSafePathComponent(current))
        return;
    const QString file = existingSessionFile(current);
    if (file.isEmpty())
        return;
    const QString target = joinPath(m_packagePath, expected) + QLatin1Char('.') + QFileInfo(file).suffix();
    if (itemExists(target) || !QFile::rename(file, target))
        return;
    if (m_unreadableSessionFiles.remove(current))
        m_unreadableSessionFiles.insert(expected);
    setInBothRecords(0, kFilename, expected);
    saveSessionsInfo();
}

bool PFEntry::incorporateEntry(PFEntry& other)
{
    other.loadEntryData();
    loadEntryData();

    const int count = other.m_sessions.size(); // fixed first: merging an entry into itself ends
    for (int i = 0; i < count; ++i)
        addSessionWithTitle(other.titleOfSessionAtIndex(i), other.dataForSessionAtIndex(i));

    addEntryTags(other.entryTags());
    m_galleryInfo = galleryInfo() + other.galleryInfo();

    bool notesJoined = true;
    if (m_noteData.isNull()) {
        m_noteData = other.m_noteData;
    } else if (!other.m_noteData.isNull()) {
        std::optional<PlAttributedString> mine = PlRichTextCodec::textFromStoredData(m_noteData);
        const std::optional<PlAttributedString> theirs =
            PlRichTextCodec::textFromStoredData(other.m_noteData);
        if (mine && theirs) {
            mine->append(*theirs);
            m_noteData = PlRichTextCodec::storedData(*mine);
        } else {
            // Joining would drop the note that cannot be read: this entry keeps its own.
            PlLog::log(QStringLiteral("Could not join the notes of the entries at paths:%1 and %2")
                           .arg(m_packagePath, other.m_packagePath));
            notesJoined = false;
        }
    }
    return saveEntryData() && notesJoined;
}
