/*
 * Writes work that could not be saved into a private folder outside the journals, either as a
 * whole entry package or as a loose text file. Both ways pick a free time-stamped name, create the
 * folders, write and log the outcome; an empty string tells the caller that nothing was kept. For
 * an entry, the package path is rebuilt so that its year and month folders reappear below a new
 * journal folder. With file encryption on, the entry is first cut down to its encrypted sessions.
 */
#include "TWRecoveredEntries.h"

#include "PFEntry.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "TWCryptoUtil.h"
#include "TWJournalFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

QString recoveredStamp()
{
    // The time is written with dots, as in "2026-12-17 14.05.09", because some file systems refuse
    // colons in names.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

// A free path below the folder for "<name> (recovered <stamp>)<suffix>".
QString freeRecoveredPath(const QString& folder, const QString& name, const QString& suffix = QString())
{
    const QString base = QStringLiteral("%1 (recovered %2)").arg(name, recoveredStamp());
    QString path = QDir(folder).filePath(base + suffix);
    // QFileInfo::exists follows links and reports a dangling one as missing, so links are tested
    // separately. A second copy within the same second gets " 2" before the suffix.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix));
    return path;
}

bool isEncryptedText(const QVariant& data)
{
    // Data of another type, or a map without the ciphered key, counts as text in the clear.
    return data.metaType() == QMetaType::fromType<QVariantMap>() &&
           data.toMap().contains(TWCryptoUtil::cipheredKey());
}

// Leaves only the encrypted sessions in the entry, and no note.
bool keepEncryptedTextsOnly(PFEntry& entry)
{
    QList<QVariantMap> sessions;
    QList<QVariantMap> sessionsInfo;
    // Sessions and their info belong together by index, so both lists are rebuilt in step; a
    // missing info record becomes an empty map.
    for (int i = 0; i < entry.sessions().size(); ++i) {
        if (!isEncryptedText(entry.sessions().at(i).value(QStringLiteral("data"))))
            continue;
        sessions.append(entry.sessions().at(i));
        sessionsInfo.append(entry.sessionsInfo().value(i));
    }
    entry.setSessions(sessions);
    entry.setSessionsInfo(sessionsInfo);
    entry.setNoteData(QByteArray());
    return !sessions.isEmpty();
}

} // namespace

namespace TWRecoveredEntries {

QString folderPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as an empty string, which is not absolute, so unset and relative
    // values both end up at the default.
    if (!QDir::isAbsolutePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("Penloft/Recovered Entries"));
}

QString keepCopy(PFEntry& entry, bool encryptFiles)
{
    // package, month and year folders below the journal: "<journal>/2026/December/17 Thursday.pfentry"
    const QString package = QDir::cleanPath(entry.packagePath());
    const QString month = QFileInfo(package).path();
    const QString year = QFileInfo(month).path();
    const QString journal = QFileInfo(year).path();
    // At the root, QFileInfo::path returns the same folder again, so equal journal and year paths
    // mean that the package does not lie deep enough to have a journal.
    if (package.isEmpty() || journal == year) {
        PlLog::log(QStringLiteral("No copy of the unsaved entry could be kept: it has no package path"));
        return {};
    }
    // Decided before a folder is made, so a refused entry leaves no empty journal folder behind.
    if (encryptFiles && !keepEncryptedTextsOnly(entry)) {
        PlLog::log(QStringLiteral("No copy of the unsaved entry %1 was kept: none of its texts is encrypted, "
                                  "and with \"Encrypt Files\" on no text is written in the clear")
                       .arg(package));
        return {};
    }

    const QString folder = folderPath();
    const QString copyJournal = freeRecoveredPath(folder, PlFileUtil::lastPathComponent(journal));
    if (!TWJournalFolders::createPrivateFolder(folder) ||
        !TWJournalFolders::createPrivateFolder(copyJournal)) {
        PlLog::log(QStringLiteral("No copy of the unsaved entry %1 was kept: the folder %2 could not be made")
                       .arg(package, copyJournal));
        return {};
    }
    // The part below the journal is kept as it was, for example "2026/December/17
    // Thursday.pfentry", and only the journal folder changes.
    entry.setPackagePath(QDir(copyJournal).filePath(QDir(journal).relativeFilePath(package)));
    if (!entry.saveEntryData()) {
        PlLog::log(QStringLiteral("No copy of the unsaved entry %1 was kept: writing %2 failed")
                       .arg(package, entry.packagePath()));
        return {};
    }
    PlLog::log(QStringLiteral("The unsaved entry %1 was copied to %2").arg(package, entry.packagePath()));
    return copyJournal;
}

QString keepCopyOfText(const PlAttributedString& text, const QString& originalPath)
{
    const QString folder = folderPath();
    const bool pictures = text.hasAttachments();
    // Only the last suffix is dropped: "Plan.v2.rtf" keeps "Plan.v2" as its name.
    const QString path = freeRecoveredPath(folder, QFileInfo(originalPath).completeBaseName(),
                                           pictures ? QStringLiteral(".rtfd") : QStringLiteral(".rtf"));
    QString error;
    // When the folder cannot be made, neither writer runs and the logged error text stays empty.
    const bool written = TWJournalFolders::createPrivateFolder(folder) &&
                         (pictures ? PlRtfd::write(text, path, &error)
                                   : PlFileUtil::writeFileAtomically(path, PlRtfWriter::write(text), &error));
    if (!written) {
        PlLog::log(QStringLiteral("No copy of the unsaved text of %1 was kept: writing %2 failed %3")
                       .arg(originalPath, path, error));
        return {};
    }
    PlLog::log(QStringLiteral("The unsaved text of %1 was copied to %2").arg(originalPath, path));
    return path;
}

} // namespace TWRecoveredEntries
