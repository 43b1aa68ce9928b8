#pragma once

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// One journal entry: the in-memory model of an entry package, a dated folder
// "<journal>/%Y/%B/%d %A.pfentry" holding the entry's session texts, its information, note and
// gallery list (the package format is described in docs/entry-package.md).
//
// An entry is either referenced (its three property lists in memory, texts read one by one on
// demand; it cannot be saved) or loaded (the note and every text in memory, or a new entry).
// Session records are QVariantMaps with exactly the keys "title", "filename", "sessionID" and
// "lastUpdated"; the working records also carry "data": a PlAttributedString in a QVariant, or
// the encrypted form {"ciphered": QByteArray}. The persisted records are what
// "_pf_sessions_info.plist" holds; both lists are kept parallel, and a change of title, file
// name, identifier or update time is made in both.
//
// Entries are shared (library tree, editor, calendar) through std::shared_ptr. Every entry
// follows "TW Penloft Path To Journal Did Change Notification" for its whole life. An entry is a
// QObject only so that it can be the sender of the notifications it posts.
class PlSyncBatch;

class PFEntry : public QObject
{
public:
    // Notifications and their user-info keys.
    static const QString
        pathToJournalDidChangeNotification;   // "TW Penloft Path To Journal Did Change Notification"
    static const QString pathToJournalKey;    // "pathToJournal": the journal's new path
    static const QString oldPathToJournalKey; // "oldPathToJournal": the path it had before
    static const QString sessionTitleChangedNotification; // "TW Penloft Session Title Changed Notification"

    // Package contents.
    static const QString packageExtension;     // "pfentry"
    static const QString entryInfoFileName;    // "_pf_entry_info.plist"
    static const QString sessionsInfoFileName; // "_pf_sessions_info.plist"
    static const QString galleryInfoFileName;  // "_pf_gallery_info.plist"
    static const QString noteFileName;         // "_pf_note_data.jnts"
    // The order in which session files are looked for: "jrnl", "rtf", "rtfd".
    static QStringList sessionFileExtensions();

    // The plain entry (`init`): no path, no date, no sessions; it already follows the
    // path-change notification. The other creators start from it.
    PFEntry();
    ~PFEntry() override;
    PFEntry(const PFEntry&) = delete;
    PFEntry& operator=(const PFEntry&) = delete;

    // Creation. Each gives nullptr where nothing can be made.
    // The package with its texts and note loaded; nullptr when nothing exists at the path.
    static std::shared_ptr<PFEntry> entryWithContentsOfFile(const QString& packagePath);
    // The package's information only; texts and note are read on demand.
    static std::shared_ptr<PFEntry> entryByReferencingFile(const QString& packagePath);
    // What referencing a package reads from disk: its day (from the path) and its three property
    // lists. Reading it touches no entry and logs nothing, so packages may be read on worker
    // threads; the entry is then made from it on the main thread, exactly as by its path.
    struct PackageFiles
    {
        struct Info
        {
            std::optional<QVariant> value; // absent: missing or damaged
            bool damaged = false;          // there, but not a property list of the right kind
        };
        QString packagePath;
        bool exists = false;
        QDate date;
        Info entryInfo;
        Info sessionsInfo;
        Info galleryInfo;
        // Read only by readPackageTexts(): the stored data of each session record of the
        // sessions list, in its order (as dataForSessionAtIndex() gives it; invalid where
        // unreadable), and the note's bytes (null when there is none).
        QList<QVariant> sessionData;
        QByteArray noteData;
    };
    static PackageFiles readPackageFiles(const QString& packagePath);
    // Adds the session texts, the note, or both to what readPackageFiles() read; worker-safe too.
    static void readPackageTexts(PackageFiles& files, bool sessionTexts, bool note);
    static std::shared_ptr<PFEntry> entryByReferencingFile(const PackageFiles& files);
    // A new, unsaved entry for the day in the journal, with one main session of that title.
    static std::shared_ptr<PFEntry> entryWithDate(const QDate& date, const QString& journalPath,
                                                  const QString& mainEntryTitle);
    // A new, empty entry (no sessions) at a given package path.
    static std::shared_ptr<PFEntry> entryWithPath(const QString& packagePath);
    // A copy (NSCopying): same path, date, information, records, gallery list, note and loaded
    // flag, but a new entry identifier in memory. The copy's records are its own: changing them
    // leaves the original alone. Nothing is written.
    std::shared_ptr<PFEntry> copy() const;

    // "%Y/%B/%d %A.pfentry" of the day in the user's locale, relative to a journal folder.
    static QString localPathWithFileExtensionFromDate(const QDate& date);

    // Identity, tags and flags (kept in "_pf_entry_info.plist").
    QString entryID();                       // creates and saves one when missing
    void setEntryID(const QString& entryID); // saved at once when changed
    // New entry and session identifiers, saved at once (false when a write failed); without
    // `save` only in memory, for an entry about to be written whole.
    bool renewIDs(bool save = true);
    QList<qint64> entryTags() const; // sorted ascending
    // The tags an entry information dictionary holds, as entryTags() reads them.
    static QList<qint64> entryTagsFromInfo(const QVariantMap& entryInfo);
    // Each is saved at once, with "timeLastSaved" now (a new entry not saved yet keeps them for
    // its first save); false, with the entry as it was, when the entry information could not be
    // written.
    bool addEntryTags(const QList<qint64>& tagIDs);
    bool removeEntryTags(const QList<qint64>& tagIDs);
    bool replaceEntryTagsWithTags(const QList<qint64>& tagIDs);
    double timeLastSaved() const; // seconds since 2001-01-01 00:00 GMT; 0 when never saved
    bool hasBeenSentToDevice() const;
    void setHasBeenSentToDevice(bool sent); // saved at once
    int selectedSession() const;
    void setSelectedSession(int index);                // saved at once when changed
    QColor entryBackgroundColor() const;               // white when none is stored
    void setEntryBackgroundColor(const QColor& color); // written by the next save

    // Accessors of the members.
    QString packagePath() const { return m_packagePath; }
    void setPackagePath(const QString& path) { m_packagePath = path; } // memory only
    QDate entryDate() const { return m_entryDate; }
    void setEntryDate(const QDate& date) { m_entryDate = date; }
    QVariantMap entryInfo() const { return m_entryInfo; }
    void setEntryInfo(const QVariantMap& info) { m_entryInfo = info; }
    const QList<QVariantMap>& sessions() const { return m_sessions; }
    void setSessions(const QList<QVariantMap>& sessions);
    const QList<QVariantMap>& sessionsInfo() const { return m_sessionsInfo; }
    void setSessionsInfo(const QList<QVariantMap>& sessionsInfo) { m_sessionsInfo = sessionsInfo; }
    // The note's stored bytes (RTF, flat RTFD or the archive); null when no note is held.
    QByteArray noteData() const { return m_noteData; }
    void setNoteData(const QByteArray& data) { m_noteData = data; }
    // The gallery records {"filename", "timeAdded"}; a list still in the old form (plain file
    // names) is upgraded first.
    QVariantList galleryInfo();
    void setGalleryInfo(const QVariantList& galleryInfo) { m_galleryInfo = galleryInfo; }

    // Dates and paths.
    QDate entryDateAsRawCalendarDate() const { return m_entryDate; }
    // Moves the entry to the day's package below its journal folder (or below `journalPath`),
    // saves it there and, when asked, removes the old package: the one the entry was read from.
    // False when the day's package is taken by another entry or the save fails; the entry then
    // keeps its old path, day and records, and nothing of the new package is left. The old
    // package is never removed unless everything of the entry is in the new one.
    bool changeEntryDateToDate(const QDate& date, bool removeOldFile, const QString& journalPath = QString());
    // Renames the main session's file after the package ("05 Wednesday.rtf").
    void matchMainEntryFilenameToEntryDate();
    // Copies into the package the files of the sessions whose text could not be read (a save
    // leaves them out) from `fromPackagePath`, another package of this entry; a file already in
    // the package is kept. False when such a file is there but cannot be copied, or, with
    // `everySession`, when such a session ends up without any file in the package; the session's
    // index then goes to `failedSession`.
    bool carryUnreadableSessionFiles(const QString& fromPackagePath, bool everySession = false,
                                     int* failedSession = nullptr);
    // The handler of the path-change notification (see docs/entry-package.md).
    void pathToJournalDidChange(const QVariantMap& userInfo);

    // Sessions. Every operation ignores an index out of range.
    // A given file name (one path component, no extension) names the session's file; by default
    // the session gets a new unique one.
    void addSessionWithTitle(const QString& title, const QVariant& data = QVariant(),
                             const QString& sessionID = QString(), const QString& filename = QString());
    void setTitle(const QString& title, int index, bool notify);
    void setData(const QVariant& data, int index);
    void setMainEntryData(const QVariant& data);
    void setID(const QString& sessionID, int index);
    void setTimeLastUpdated(double time, int index);
    // Deletes the session's file and records, then saves the whole entry.
    void removeSessionAtIndex(int index);
    QString titleOfSessionAtIndex(int index) const; // null out of range; "untitled session" when empty
    // The title a session record shows, as titleOfSessionAtIndex() gives it.
    static QString titleOfSessionRecord(const QVariantMap& record);
    QString storedTitleOfSessionAtIndex(int index) const; // as stored: empty for an untitled session
    QString idOfSessionAtIndex(int index);                // creates and saves one when missing
    double timeLastUpdatedOfSessionAtIndex(int index);
    QVariant dataForSessionWithTitle(const QString& title);
    QVariantMap mainEntry() const;
    QVariant dataForMainEntry();
    // The session's text: from memory, else read from its file and kept. Invalid when the index
    // is out of range or the file cannot be read; such a session is then marked unreadable.
    QVariant dataForSessionAtIndex(int index);
    // True when reading the session's text failed: a save leaves its file as it is. Setting a
    // real text for the session clears the mark.
    bool isSessionUnreadable(int index) const;

    // Loading.
    bool isEncrypted() const;
    bool hasNote() const;
    bool isDataLoaded() const { return m_isDataLoaded; }
    void setIsDataLoaded(bool loaded) { m_isDataLoaded = loaded; }
    void unloadEntryData();
    void loadEntryData();
    void loadNoteData();
    // Reads the package again as another writer left it, dropping what is held in memory; a
    // loaded entry loads its texts and note again. False (nothing changed) when it is gone.
    bool reloadFromPackage();

    // Merges another entry's sessions, tags, gallery records and note into this one and saves.
    bool incorporateEntry(PFEntry& other);

    // Saving. Refused (false, with a log line) unless the data is loaded.
    bool saveEntryData();
    // The same save as part of a batch job: the package's files are written into `batch` and are
    // in place once it is committed; what they replace is removed after that. Files whose bytes
    // do not change are not written again.
    bool saveEntryDataInBatch(PlSyncBatch& batch);
    bool saveEntryDataAndRegisterTime(double referenceSeconds);
    bool saveGalleryInfo();
    // Writes the sessions list alone ("_pf_sessions_info.plist": titles, file names,
    // identifiers), for a change that touches no text, such as a session renamed in the library;
    // false, with a log line, when it could not be written.
    bool saveSessionsInfo();

private:
    bool pathToPackageExists();
    bool writePackage(double referenceSeconds);
    // What a move changes in memory, put back when it fails.
    struct Snapshot
    {
        QString packagePath;
        QDate entryDate;
        QVariantMap entryInfo;
        QList<QVariantMap> sessions;
        QList<QVariantMap> sessionsInfo;
        QSet<QString> unreadableSessionFiles;
        QStringList damagedInfoFiles;
        QString damagedInfoPackage;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& state);
    bool entryFilePackageExists() const;
    static QString pathFromDate(const QDate& date);
    static QDate dateFromPath(const QString& packagePath);
    static QVariantMap newSessionWithTitle(const QString& title, const QString& filename = QString());
    void deletePreviousOtherFormatVersion(const QString& writtenPath);
    bool saveEntryInfo();
    // The writes of the three property lists, without the checks before them.
    bool writeEntryInfoFile();
    bool writeSessionsInfoFile();
    bool writeGalleryInfoFile();
    // Moves the property lists that could not be read aside and writes what was read in their
    // place; false (nothing written) when one cannot be moved.
    bool keepDamagedInfoFilesAside();
    // Copies the property lists that could not be read from `oldPackagePath`, the package they
    // were read from, into this one, kept aside under their damaged names.
    bool carryDamagedInfoFiles(const QString& oldPackagePath);
    // Session records for the session files in the package: the main one first, the others by name.
    QList<QVariantMap> sessionRecordsFromFiles() const;
    // The first of the package path's year, month and package folders that is a symbolic link;
    // empty when none is.
    QString linkedPackageFolder() const;

    bool isValidIndex(int index) const;
    void setInBothRecords(int index, const QString& key, const QVariant& value);
    bool readPackage(const QString& packagePath);
    bool adoptPackageFiles(const PackageFiles& files);
    bool writeSession(const QVariantMap& record, const QString& basePath);
    QString existingSessionFile(const QString& filename) const;
    // The names of a session's file in each of its forms ("<filename>.jrnl", ".rtf", ".rtfd").
    static QStringList sessionFileNames(const QString& filename);
    void stampTimeLastSaved();
    // The writes and removals of a save: at once, or into the batch of saveEntryDataInBatch().
    bool writeFileInSave(const QString& path, const QByteArray& data);
    bool writePropertyListInSave(const QString& path, const QVariant& value);
    void removeInSave(const QString& path);
    bool setEntryTagsAndSave(QList<qint64> tags);

    QString m_packagePath;
    QDate m_entryDate;
    QVariantMap m_entryInfo;
    QList<QVariantMap> m_sessions;
    QList<QVariantMap> m_sessionsInfo;
    QByteArray m_noteData;
    QVariantList m_galleryInfo;
    bool m_isDataLoaded = false;
    // File names of sessions whose text could not be read (a flag, not a guess from missing data).
    QSet<QString> m_unreadableSessionFiles;
    // Property lists of the package at m_damagedInfoPackage that exist but could not be read; they
    // are kept aside before the first write to that package.
    QStringList m_damagedInfoFiles;
    QString m_damagedInfoPackage;
    // The batch of the save in progress, if any.
    PlSyncBatch* m_batch = nullptr;
};
