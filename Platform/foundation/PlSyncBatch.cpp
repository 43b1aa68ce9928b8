/*
 * Collects file writes, folder swaps and removals, and makes them take effect together. Writers
 * put the new content on disk under names nobody reads yet and queue an entry; the commit syncs,
 * walks the queue in order to move entries into place, syncs again and then runs the removals. The
 * queues, the file count and the held descriptors are guarded by one mutex, which the private
 * helpers expect to be held already, apart from the one that adds an entry. An entry's descriptor
 * stays open through both syncs, because it is what tells whether a reported error concerns the
 * batch's own files.
 */
#include "PlSyncBatch.h"

#include "PlFileUtil.h"
#include "PlLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// Descriptors held for telling whose a sync error is; a batch that writes more syncs the rest
// one by one as it writes them, so that it never runs out of descriptors.
constexpr int kMaxHeldDescriptors = 512;

// One hook serves all batches of the process. It is built on first use, so it does not depend on
// the order in which static objects are set up.
std::function<void(PlSyncBatch::Step)>& commitHook()
{
    static std::function<void(PlSyncBatch::Step)> hook;
    return hook;
}

void reachedStep(PlSyncBatch::Step step)
{
    if (commitHook())
        commitHook()(step);
}

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Takes the code as an argument, so a caller can save errno before cleanup calls such as close()
// overwrite it.
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Whether the regular file at `path` holds exactly `data`.
bool holdsBytes(const QString& path, const QByteArray& data)
{
    // lstat() does not follow links, so a link never counts as holding the bytes, even when its
    // target does. Comparing sizes first spares reading a file that cannot match.
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != data.size())
        return false;
    const std::optional<QByteArray> current = PlFileUtil::readRegularFile(path, nullptr, data.size() + 1);
    return current && *current == data;
}

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link test is needed to remove
    // that too. An item already gone counts as removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder is removed as a link; going on to removeRecursively() could empty the
    // folder it points to.
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

} // namespace

PlSyncBatch::PlSyncBatch(const QString& folder)
{
    // Failure is only logged here. isOpen() then stays false, and writeFile() and the syncs report
    // the error to their callers.
    m_fileSystem = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fileSystem < 0)
        PlLog::log(
            QStringLiteral("Could not open %1 to sync its file system: %2").arg(folder, systemError(errno)));
}

PlSyncBatch::~PlSyncBatch()
{
    discard();
    if (m_fileSystem >= 0)
        ::close(m_fileSystem);
}

void PlSyncBatch::addPending(Pending pending)
{
    QMutexLocker lock(&m_mutex);
    // The age counts from the first file, so a folder swap queued alone neither starts the clock
    // nor makes the batch due.
    if (m_files == 0 && pending.kind != Pending::Folder)
        m_age.start();
    if (pending.kind != Pending::Folder)
        ++m_files;
    if (pending.fd >= 0)
        ++m_heldDescriptors;
    m_pending.append(std::move(pending));
}

bool PlSyncBatch::writeFile(const QString& path, const QByteArray& data, QString* error)
{
    if (!isOpen()) {
        setError(error, QStringLiteral("Could not write %1: its file system cannot be synced").arg(path));
        return false;
    }
    if (holdsBytes(path, data))
        return true;
    struct stat existing = {};
    // Only a regular file passes its permission bits on; when the target is missing or is a link,
    // the temporary keeps the mode it was created with.
    const bool replacesFile =
        ::lstat(QFile::encodeName(path).constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    QByteArray temporary;
    const int fd = PlFileUtil::openTemporaryBeside(path, &temporary, error);
    if (fd < 0)
        return false;
    bool held;
    {
        // The lock covers only the look at the count, so that several threads can write their data
        // at the same time.
        QMutexLocker lock(&m_mutex);
        held = m_heldDescriptors < kMaxHeldDescriptors;
    }
    // The steps stop at the first failure, so errno belongs to that step. A file whose descriptor
    // will not be kept is synced here, since no later check can ask about it. The mask 07777
    // strips the file type from the mode.
    const bool written = PlFileUtil::writeAllToDescriptor(fd, data) &&
                         (!replacesFile || ::fchmod(fd, existing.st_mode & 07777) == 0) &&
                         (held || ::fsync(fd) == 0);
    if (!written) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        setError(error, QStringLiteral("Could not write %1: %2").arg(path, systemError(code)));
        return false;
    }
    if (!held)
        ::close(fd);
    addPending({Pending::File, QFile::decodeName(temporary), path, held ? fd : -1});
    return true;
}

bool PlSyncBatch::writeStagedFile(const QString& path, const QByteArray& data, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes a second write of the same name fail instead of overwriting the first, and also
    // means that the unlink() below only ever removes a file created here.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        setError(error, QStringLiteral("Could not write %1: %2").arg(path, systemError(errno)));
        return false;
    }
    bool held;
    {
        QMutexLocker lock(&m_mutex);
        held = m_heldDescriptors < kMaxHeldDescriptors;
    }
    if (!PlFileUtil::writeAllToDescriptor(fd, data) || (!held && ::fsync(fd) != 0)) {
        const int code = errno;
        ::close(fd);
        ::unlink(native.constData());
        setError(error, QStringLiteral("Could not write %1: %2").arg(path, systemError(code)));
        return false;
    }
    if (!held)
        ::close(fd);
    // Both names are the same because commit() moves nothing for this kind; the second still
    // serves error messages and the list of folders to sync.
    addPending({Pending::Staged, path, path, held ? fd : -1});
    return true;
}

void PlSyncBatch::replaceFolder(const QString& staged, const QString& path)
{
    addPending({Pending::Folder, staged, path, -1});
}

void PlSyncBatch::removeAfterCommit(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_removals.append({QString(), QStringList(), path});
}

void PlSyncBatch::removeWriteLeftoversAfterCommit(const QString& folder, const QStringList& names)
{
    // An entry with no names means "remove the item at this path" to runRemovals(), so an empty
    // list must not be queued.
    if (names.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_removals.append({folder, names, QString()});
}

int PlSyncBatch::pendingFiles() const
{
    QMutexLocker lock(&m_mutex);
    return m_files;
}

bool PlSyncBatch::isEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_pending.isEmpty() && m_removals.isEmpty();
}

bool PlSyncBatch::isDue(int files) const
{
    QMutexLocker lock(&m_mutex);
    // With the default of 256, the 256th file makes the batch due at once, while 3 files make it
    // due after 1000 ms. The test for more than zero files keeps the timer from being read before
    // it has started.
    return m_files >= files || (m_files > 0 && m_age.elapsed() >= 1000);
}

// syncfs() reports a write-back error of anything on the file system since the last call on the
// descriptor: the batch's own files, synced one by one, tell whether it was theirs.
bool PlSyncBatch::fileSystemSync(QString* error)
{
    if (!isOpen()) {
        setError(error, QStringLiteral("The file system cannot be synced"));
        return false;
    }
    if (::syncfs(m_fileSystem) == 0)
        return true;
    // Saved before logging, which may change errno.
    const int code = errno;
    PlLog::log(QStringLiteral("Syncing the file system reported: %1; checking the batch's files")
                   .arg(systemError(code)));
    return syncedOneByOne(systemError(code), error);
}

bool PlSyncBatch::syncedOneByOne(const QString& what, QString* error)
{
    for (const Pending& pending : std::as_const(m_pending)) {
        // Entries without a descriptor are folders, or files that were already synced when they
        // were written.
        if (pending.fd >= 0 && ::fsync(pending.fd) != 0) {
            setError(error, QStringLiteral("Could not write %1: %2").arg(pending.to, systemError(errno)));
            return false;
        }
    }
    // Folders hold the new names: their entries are synced too.
    QStringList folders;
    for (const Pending& pending : std::as_const(m_pending)) {
        const QString folder = QFileInfo(pending.to).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString& folder : std::as_const(folders)) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool synced = ::fsync(fd) == 0;
        const int code = errno;
        ::close(fd);
        if (!synced) {
            setError(error, QStringLiteral("Could not write %1: %2").arg(folder, systemError(code)));
            return false;
        }
    }
    PlLog::log(QStringLiteral("The batch's files are on disk; the file system's error (%1) was another's")
                   .arg(what));
    return true;
}

bool PlSyncBatch::commit(QString* error)
{
    // Held through all the steps, so the test hook runs under the lock and must not call back into
    // this batch: the mutex is not recursive.
    QMutexLocker lock(&m_mutex);
    if (m_pending.isEmpty() && m_removals.isEmpty())
        return true;
    // A batch with removals only skips this sync, but still goes through the one before the
    // removals.
    if (!m_pending.isEmpty() && !fileSystemSync(error)) {
        // discard() takes the mutex itself, so it has to be released first or this thread would
        // block on itself.
        lock.unlock();
        discard();
        return false;
    }
    reachedStep(Step::Synced);
    QStringList oldFolders;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        Pending& pending = m_pending[i];
        QString failure;
        if (pending.kind == Pending::File) {
            if (::rename(QFile::encodeName(pending.from).constData(),
                         QFile::encodeName(pending.to).constData()) != 0)
                failure =
                    QStringLiteral("Could not move %1 into place: %2").arg(pending.to, systemError(errno));
        } else if (pending.kind == Pending::Folder) {
            QString old;
            if (PlFileUtil::replaceFolder(pending.from, pending.to, &failure, &old)) {
                // The return value decides. Text left behind by a successful swap would otherwise
                // be taken for a failure below.
                failure.clear();
                if (!old.isEmpty())
                    oldFolders.append(old);
            } else if (failure.isEmpty()) {
                failure = QStringLiteral("Could not move %1 into place").arg(pending.to);
            }
        }
        if (!failure.isEmpty()) {
            // What is renamed stays; the rest goes back to nothing, and nothing is removed.
            setError(error, failure);
            // Descriptors are closed while every entry is still listed; dropping the finished
            // entries first would leak theirs. If entry 2 of 5 fails, entries 0 and 1 leave the
            // list and discard() cleans up 2 to 4.
            closeDescriptors();
            m_pending.remove(0, i);
            m_removals.clear();
            lock.unlock();
            discard();
            return false;
        }
        reachedStep(Step::Renamed);
    }
    // The renames must be on disk before anything old is removed. On failure the entries are
    // simply dropped, not discarded, as their temporaries and staging folders have already been
    // moved.
    if (!fileSystemSync(error)) {
        closeDescriptors();
        m_pending.clear();
        m_removals.clear();
        m_files = 0;
        return false;
    }
    reachedStep(Step::Resynced);
    closeDescriptors();
    m_pending.clear();
    m_files = 0;
    runRemovals(oldFolders);
    return true;
}

// What the replacements made obsolete goes in an order that a kill can cut anywhere: first the old
// versions of swapped folders and the leftovers of earlier cut-short writes, last the files of
// the form the job replaces. As long as one of those is still there, the next run of a job
// takes the package for unconverted and saves it again, which removes whatever is left.
void PlSyncBatch::runRemovals(const QStringList& oldFolders)
{
    const QList<Removal> removals = std::exchange(m_removals, {});
    for (const QString& old : oldFolders) {
        // A failed removal is logged and does not fail the commit, since the new content is
        // already in place.
        if (!removeItem(old))
            PlLog::log(QStringLiteral("Could not remove %1").arg(old));
        reachedStep(Step::Removed);
    }
    // Two passes over one list: the first skips entries without names and so handles write
    // leftovers, the second skips those with names and removes single items.
    for (const bool leftovers : {true, false}) {
        for (const Removal& removal : removals) {
            if (removal.names.isEmpty() == leftovers)
                continue;
            if (leftovers)
                PlFileUtil::removeWriteLeftovers(removal.folder, removal.names);
            else if (!removeItem(removal.path))
                PlLog::log(QStringLiteral("Could not remove %1").arg(removal.path));
            reachedStep(Step::Removed);
        }
    }
}

void PlSyncBatch::closeDescriptors()
{
    for (Pending& pending : m_pending) {
        if (pending.fd >= 0)
            ::close(pending.fd);
        // Marking the entry closed makes a second call harmless; otherwise it could close an
        // unrelated file that had been given the same number.
        pending.fd = -1;
    }
    m_heldDescriptors = 0;
}

void PlSyncBatch::discard()
{
    QMutexLocker lock(&m_mutex);
    closeDescriptors();
    // Staged files need no step of their own: they go with their staging folder, provided that
    // folder was queued by replaceFolder().
    for (const Pending& pending : std::as_const(m_pending)) {
        if (pending.kind == Pending::File)
            ::unlink(QFile::encodeName(pending.from).constData());
        else if (pending.kind == Pending::Folder)
            QDir(pending.from).removeRecursively();
    }
    m_pending.clear();
    m_removals.clear();
    m_files = 0;
}

bool PlSyncBatch::sync(QString* error)
{
    QMutexLocker lock(&m_mutex);
    // Entries still pending are not moved by this; they are only checked if the file system
    // reports an error.
    return fileSystemSync(error);
}

void PlSyncBatch::setCommitHookForTesting(std::function<void(Step)> hook)
{
    // Set without a lock, so this belongs before any commit starts. An empty function turns the
    // hook off.
    commitHook() = std::move(hook);
}
