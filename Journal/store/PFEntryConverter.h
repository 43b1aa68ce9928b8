#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class PFEntry;
class PlSyncBatch;

class TWProgressReporter;

// Jobs that touch every entry below a folder, run synchronously on the main thread behind a
// progress report (TWProgressReporter) that is updated every tenth item: encrypting all entries and
// decrypting all entries of the journals folder, and merging one journal folder into another. The walk never
// enters "DropBox", "Gallery Storage" or
// "_entry_templates", nor an entry package, and visits folders in sorted order.
//
// Each job fetches the key once, before touching any file: without a key nothing changes, the
// user is told and the job answers false. Decrypt-all gathers the entries that cannot be
// decrypted into one summary instead of one alert each.
class PFEntryConverter
{
public:
    explicit PFEntryConverter(const QString& path);

    QString path() const { return m_path; }

    bool encryptAllEntries();
    bool decryptAllEntries();
    // Moves what the target lacks and appends the sessions, gallery records and note of every
    // entry present in both to the target's entry, deleting the source's package once the target
    // is saved. Plain files stay in the source; the caller removes what is left of it. False
    // (with log lines) when anything could not be moved or saved.
    bool mergeJournalAtPath(const QString& sourcePath, const QString& targetPath);
    // Converts a journals folder of the old flat format (one text file per entry, its note
    // beside it, titles and gallery names in each folder's "subjects.xml") into entry packages,
    // after copying the whole folder to a free sibling "Penloft (pre-conversion)" (" 2", " 3"
    // ...). An old file is deleted only once its package is saved; one that cannot be read
    // keeps its files. True, stored in "Entries Converted to 1.5 Format", when every old entry
    // was converted; only then are the "subjects.xml" files removed.
    bool convertEntries();
    // Deletes every "subjects.xml" the walk reaches below the folder; false when one stays.
    bool removeSubjectsFiles();
    // The folder the last conversion copied the journals folder to (empty before a copy).
    QString safetyCopyPath() const { return m_safetyCopyPath; }

    // The folders the walk never enters: "DropBox", "Gallery Storage", "_entry_templates".
    static QStringList utilityFolders();
    static QStringList entryPathExtensions();   // "jrnl", "rtf", "rtfd"
    static QString undecryptableListFileName(); // "penloft_undecryptable_entries.txt"
    static QString safetyCopyBaseName();        // "Penloft (pre-conversion)"

    // Seams: every progress value that reaches the window, and what ends the application after
    // "Operation Failed" (the application's quit by default).
    void setProgressObserver(std::function<void(double)> observer)
    {
        m_progressObserver = std::move(observer);
    }
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }
    // How many written files make the encryption jobs commit a batch (PlSyncBatch) before the
    // second it may otherwise gather for: 256 by default.
    void setFilesPerBatch(int files) { m_filesPerBatch = files; }

private:
    QStringList walkedItems() const;
    std::shared_ptr<PFEntry> loadedEntryForItem(const QString& item) const;
    static void walkFolder(const QString& base, const QString& relative, bool skipUtilityFolders,
                           QStringList& items);
    bool mergeEntry(const QString& sourcePackage, const QString& targetPackage);
    void updateProgress(TWProgressReporter& display, int itemNumber);
    static bool commitBatch(PlSyncBatch& batch);
    void runFailureAlert(const QString& message, const QString& operation);
    void reportUndecryptable(const QStringList& failures);
    enum class Conversion
    {
        Converted,
        Kept, // left in the old form, its files untouched
        SaveFailed
    };
    Conversion convertOldFile(const QString& filePath, QHash<QString, QVariantList>& subjectsByFolder);
    bool makeSafetyCopy(QString* error);

    QString m_path;
    QString m_safetyCopyPath;
    std::function<void(double)> m_progressObserver;
    std::function<void()> m_terminate;
    int m_filesPerBatch = 256;
};
