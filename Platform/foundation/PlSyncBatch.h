#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// Many atomic replacements made durable together: a job over thousands of files pays one sync of
// the file system per batch instead of one per file, and stays as safe as one write at a time.
//
// Files are written at once under hidden temporary names beside their targets (the names
// PlFileUtil::removeWriteLeftovers() removes), and folders are built in staging folders
// (PlFileUtil::makeStagingFolder). commit() then syncs the file system, renames every file and
// swaps every folder into place in the order they were given, syncs again, and only then removes
// the old versions of the swapped folders, the leftovers given, and last what was given for
// removal. So a process killed at
// any moment leaves each name with its old content or its new one, and nothing is removed before
// what replaces it is on disk. What a killed batch leaves behind is hidden and is never read; the
// next save of the same names removes it.
//
// The batch keeps the descriptors of the files it wrote until commit(): when the sync of the file
// system reports an error (Linux 5.8 and later; earlier kernels report none), each of them is
// synced to tell whether the error was this batch's or another program's on the same file system.
// The methods may be called from several threads; commit() and discard() not while writes go on.
class PlSyncBatch
{
public:
    // `folder` lies on the file system the batch writes to. Its descriptor is opened now, before
    // any write, so that the sync reports write-back errors of everything written after it.
    explicit PlSyncBatch(const QString& folder);
    ~PlSyncBatch(); // discards what was not committed
    PlSyncBatch(const PlSyncBatch&) = delete;
    PlSyncBatch& operator=(const PlSyncBatch&) = delete;

    bool isOpen() const { return m_fileSystem >= 0; }

    // The new content of the file `path`: written now under a temporary name beside it, renamed
    // over `path` by commit(). A regular file at `path` that already holds exactly these bytes is
    // left as it is (and nothing is pending for it). A file that is replaced keeps its permission
    // bits, as with PlFileUtil::writeFileAtomically.
    bool writeFile(const QString& path, const QByteArray& data, QString* error = nullptr);
    // A file inside a folder made by PlFileUtil::makeStagingFolder(), written in place: nobody
    // reads the staging folder before it is swapped in, after commit()'s first sync.
    bool writeStagedFile(const QString& path, const QByteArray& data, QString* error = nullptr);
    // `staged` replaces the folder `path` at commit(); the old version goes with the removals.
    void replaceFolder(const QString& staged, const QString& path);
    // `path` (a file, a link or a folder with everything in it) is removed once the replacements
    // are on disk.
    void removeAfterCommit(const QString& path);
    // PlFileUtil::removeWriteLeftovers(folder, names) once the replacements are on disk.
    void removeWriteLeftoversAfterCommit(const QString& folder, const QStringList& names);

    // Files written and not yet committed.
    int pendingFiles() const;
    bool isEmpty() const;
    // Whether the batch is big or old enough to be committed: `files` files written, or a second
    // since the first of them.
    bool isDue(int files = 256) const;

    // Syncs, renames and swaps, syncs again, removes. True when everything is in place. False
    // (with `error`): when the first sync failed for one of the batch's files, nothing is in
    // place and the temporaries are gone; when a rename failed, those done stay and nothing is
    // removed; when the second sync failed, everything is in place but nothing is removed.
    bool commit(QString* error = nullptr);
    // Removes the temporaries and staging folders of what was not committed.
    void discard();
    // One more sync of the file system, for the removals of the last commit.
    bool sync(QString* error = nullptr);

    // The steps of commit(), for tests that stop a process between them.
    enum class Step
    {
        Synced,   // every new file is on disk; nothing is renamed yet
        Renamed,  // after each rename or swap
        Resynced, // every rename is on disk; nothing is removed yet
        Removed,  // after each removal
    };
    static void setCommitHookForTesting(std::function<void(Step)> hook);

private:
    struct Pending
    {
        enum Kind
        {
            File,   // `from` (a temporary) is renamed over `to`
            Staged, // a file inside a staging folder: no rename of its own
            Folder, // the folder `from` is swapped in at `to`
        };
        Kind kind = File;
        QString from;
        QString to;
        int fd = -1; // kept open until commit(), to tell whose a sync error is
    };
    struct Removal
    {
        QString folder;    // PlFileUtil::removeWriteLeftovers() of `names` in it, or
        QStringList names; // when `names` is empty:
        QString path;      // the item to remove
    };
    bool fileSystemSync(QString* error);
    bool syncedOneByOne(const QString& what, QString* error);
    void addPending(Pending pending);
    void closeDescriptors();
    void runRemovals(const QStringList& oldFolders);

    int m_fileSystem = -1;
    mutable QMutex m_mutex;
    QList<Pending> m_pending;
    QList<Removal> m_removals;
    QElapsedTimer m_age;
    int m_files = 0;
    int m_heldDescriptors = 0;
};
