/*
 * Runs the batch jobs on a journals folder: encrypting or decrypting the session texts of its
 * entries, merging one journal into another, and turning old flat files into entry packages.
 * Encryption, decryption and conversion start from walkedItems(), a list of relative paths taken
 * before the job changes anything; merging walks the source journal itself. The two cipher jobs
 * open each package through loadedEntryForItem(), change the session data in memory and queue the
 * saves in one PlSyncBatch, committed in portions and once more at the end. Conversion makes a
 * full safety copy before it touches any old file. Failed saves and a failed safety copy go
 * through runFailureAlert(), which ends the application after the alert if a terminate action is
 * set.
 */
#include "PFEntryConverter.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlApplicationLifecycle.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlRichTextCodec.h"
#include "PlSymmetricCipher.h"
#include "PlSyncBatch.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWJournalFolderNames.h"
#include "TWKFileManagerUtils.h"
#include "TWPFFolderFinder.h"
#include "TWProgressReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTimeZone>

namespace {

constexpr int kProgressStep = 10;
constexpr int kListedFailures = 12;

// A session held in this form is in the clear. Encrypted sessions are dictionaries, and a session
// that could not be read gives an invalid QVariant, which fails both this test and isDictionary().
bool isAttributedString(const QVariant& data)
{
    return data.typeId() == qMetaTypeId<PlAttributedString>();
}

bool isDictionary(const QVariant& data)
{
    return data.typeId() == QMetaType::QVariantMap;
}

// Decrypts without an alert per session: the job reports all failures at once.
std::optional<PlAttributedString> quietlyDecrypted(const QVariantMap& dictionary, const QString& key)
{
    // There are three ways to get nothing: no byte array under the ciphered key, a failed
    // decryption, or decrypted bytes that do not read as a stored text. The caller treats all
    // three alike, as a session it cannot decrypt.
    const QVariant ciphered = dictionary.value(TWCryptoUtil::cipheredKey());
    if (ciphered.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    PlSymmetricCipher cipher(TWCryptoUtil::keyBytes(key));
    cipher.setCipherText(ciphered.toByteArray());
    const std::optional<QByteArray> plain = cipher.decrypt(PlSymmetricCipher::Blowfish);
    if (!plain)
        return std::nullopt;
    return PlRichTextCodec::textFromStoredData(*plain);
}

} // namespace

// Quitting is held as a callable instead of being called directly from the failure path, so
// runFailureAlert() depends only on m_terminate and does nothing more when that is empty.
PFEntryConverter::PFEntryConverter(const QString& path)
    : m_path(path), m_terminate([] { PlApplicationLifecycle::shared().terminate(); })
{
}

QStringList PFEntryConverter::utilityFolders()
{
    // The batch walk skips the drop box, the gallery's pictures and the templates; the scratch
    // files it walks like any folder.
    return {TWJournalFolderNames::dropBox, TWJournalFolderNames::galleryStorage,
            TWJournalFolderNames::entryTemplates};
}

// These are the suffixes convertEntries() takes for old entry files. The comparison is case
// sensitive, and any other item of the walk is passed over. convertOldFile() reads "jrnl" as a
// property list and the other two as rich text documents.
QStringList PFEntryConverter::entryPathExtensions()
{
    return {QStringLiteral("jrnl"), QStringLiteral("rtf"), QStringLiteral("rtfd")};
}

QString PFEntryConverter::undecryptableListFileName()
{
    return QStringLiteral("penloft_undecryptable_entries.txt");
}

// Appends paths relative to `base`, each folder before its contents: "2009", then "2009/March",
// then the packages in it. mergeJournalAtPath() depends on this order, because a folder moved
// whole must come up before its descendants do.
void PFEntryConverter::walkFolder(const QString& base, const QString& relative, bool skipUtilityFolders,
                                  QStringList& items)
{
    const QString folder = relative.isEmpty() ? base : QDir(base).filePath(relative);
    for (const QString& name : PlFileUtil::sortedEntryNames(folder)) {
        const QString item = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        // The link test has to come before isDir(), which follows links and would report a linked
        // folder as an ordinary one.
        const QFileInfo info(QDir(folder).filePath(name));
        // A link leads outside the journals folder: the batch jobs neither convert, merge nor
        // delete anything through one, so the walk does not list it.
        if (info.isSymLink())
            continue;
        // The item is listed before the walk decides whether to go into it, so packages and
        // utility folders appear in the list themselves even when their contents do not.
        items.append(item);
        if (!info.isDir())
            continue;
        // Utility folders are matched by bare name, so a folder with such a name is left unentered
        // at whatever depth it lies. Packages are left unentered even when `skipUtilityFolders` is
        // false.
        if ((skipUtilityFolders && utilityFolders().contains(name)) ||
            info.suffix() == PFEntry::packageExtension || info.suffix() == QLatin1String("rtfd"))
            continue; // packages: an old-format RTFD document is one, like an entry
        walkFolder(base, item, skipUtilityFolders, items);
    }
}

// An entry package of the walk, opened whole with its main session file named after its date;
// nothing for any other item or a package that cannot be opened.
std::shared_ptr<PFEntry> PFEntryConverter::loadedEntryForItem(const QString& item) const
{
    // The suffix is tested on the path alone, so other items cost no disk access here. The callers
    // take nullptr as "skip this item", not as a failure of the job.
    if (QFileInfo(item).suffix() != PFEntry::packageExtension)
        return nullptr;
    std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(QDir(m_path).filePath(item));
    if (!entry)
        return nullptr;
    entry->matchMainEntryFilenameToEntryDate();
    entry->loadEntryData();
    return entry;
}

QStringList PFEntryConverter::walkedItems() const
{
    QStringList items;
    walkFolder(m_path, QString(), true, items);
    return items;
}

void PFEntryConverter::updateProgress(TWProgressReporter& display, int itemNumber)
{
    // The callers pass the index plus one, so the count starts at 1. With 25 items the display and
    // the observer hear of 10 and 20, and the end of the job is shown by closing the window.
    if (itemNumber % kProgressStep != 0)
        return;
    display.updateProgressBarWithNewValue(itemNumber);
    if (m_progressObserver)
        m_progressObserver(itemNumber);
}

// `operation` completes the sentence "The operation to ... has failed", so it must begin with a
// verb. The terminate action may return, which is why the jobs still return false after calling
// this.
void PFEntryConverter::runFailureAlert(const QString& message, const QString& operation)
{
    PlAlert::runAlertPanel(
        QStringLiteral("Operation Failed"),
        QStringLiteral(
            "The operation to %1 has failed. Please check that you have Write permission for the directory "
            "containing your Penloft folder and try again. If this problem persists, contact TarnwickSoft "
            "support for advice, quoting the following error message:\n%2")
            .arg(operation, message),
        QStringLiteral("Quit Penloft"));
    if (m_terminate)
        m_terminate();
}

// True means that every save was committed. False covers a missing key, an encryption that failed
// part way and a failed save; in the last two cases the entries of batches already committed stay
// encrypted.
bool PFEntryConverter::encryptAllEntries()
{
    // The key is fetched before the walk and before any window opens, so without one the job ends
    // with no entry opened or changed.
    TWCryptoUtil crypto;
    crypto.getFlibble();
    if (crypto.flibble().isNull()) {
        PlLog::log(QStringLiteral("PFEntryConverter: no encryption key; no entry was encrypted"));
        PlAlert::runAlertPanel(
            QStringLiteral("Entries Not Encrypted"),
            QStringLiteral("Penloft could not get your encryption key, so none of your entries "
                           "has been encrypted and they stay as they were."),
            QStringLiteral("OK"));
        return false;
    }
    const QStringList items = walkedItems();
    const auto display = TWProgressReporter::create(
        items.size(), QStringLiteral("Encrypting your existing entries..."), false);
    display->setUpWindow();
    // The saves are made durable together, a batch of entries at a time (PlSyncBatch).
    PlSyncBatch batch(m_path);
    // Shared exit for failed saves. The saves still waiting in the batch are dropped, and the
    // progress window is closed before the alert because the alert may end the application. It
    // returns false so that callers can write `return failed()`.
    const auto failed = [&] {
        batch.discard();
        display->finishAndClose();
        runFailureAlert(QStringLiteral("Failed to save entry"),
                        QStringLiteral("encrypt your Penloft entries"));
        return false;
    };
    for (int index = 0; index < items.size(); ++index) {
        updateProgress(*display, index + 1);
        const std::shared_ptr<PFEntry> entry = loadedEntryForItem(items.at(index));
        if (!entry)
            continue;
        bool keyMissing = false;
        for (int session = 0; session < entry->sessions().size(); ++session) {
            // Only clear texts go on to be encrypted. A session that is already a ciphered
            // dictionary is skipped, so running the job again after it stopped half way does not
            // encrypt a text twice; an unreadable session is skipped as well.
            const QVariant data = entry->dataForSessionAtIndex(session);
            if (!isAttributedString(data))
                continue;
            const std::optional<QVariantMap> encrypted =
                crypto.encryptedDataFromText(data.value<PlAttributedString>());
            if (!encrypted) {
                keyMissing = true;
                break;
            }
            // This changes the entry in memory only. The package on disk keeps its clear text
            // until the batch holding this entry's save is committed.
            entry->setData(QVariant(*encrypted), session);
        }
        // The entry at hand never reaches the batch, so its sessions already encrypted in memory
        // are dropped with it. The entries queued before it are committed here, which makes the
        // alert's "Entries encrypted so far stay encrypted" true.
        if (keyMissing) {
            // The entry is left unsaved rather than written in the clear; the application goes on.
            PlLog::log(QStringLiteral("PFEntryConverter: encryption failed at %1; job stopped")
                           .arg(entry->packagePath()));
            if (!commitBatch(batch))
                return failed();
            display->finishAndClose();
            PlAlert::runAlertPanel(
                QStringLiteral("Entries Not Encrypted"),
                QStringLiteral("Penloft could not encrypt \"%1\", so encrypting your entries has "
                               "stopped. Entries encrypted so far stay encrypted; the others are "
                               "unchanged.")
                    .arg(PlPath::abbreviateWithTilde(entry->packagePath())),
                QStringLiteral("OK"));
            return false;
        }
        // The order in the condition matters: the entry is queued first, then the batch is asked
        // whether it is full, and only a full batch is committed. A failure in either step ends
        // the job.
        if (!entry->saveEntryDataInBatch(batch) || (batch.isDue(m_filesPerBatch) && !commitBatch(batch)))
            return failed();
    }
    // The last portion is usually not full, so the loop has not committed it. Without this call
    // the entries queued since the last commit would stay as they were.
    if (!commitBatch(batch))
        return failed();
    // The clear files are gone from the disk too, not only from the folders.
    batch.sync();
    display->finishAndClose();
    return true;
}

// Commits the batch of saves; a failure is logged, and the entries of that batch are as they were.
bool PFEntryConverter::commitBatch(PlSyncBatch& batch)
{
    // The error text goes to the log only; callers get the bare result and show their own alert
    // with a fixed message.
    QString error;
    if (batch.commit(&error))
        return true;
    PlLog::log(QStringLiteral("PFEntryConverter could not commit a batch of entries: %1").arg(error));
    return false;
}

// True means that the job ran to its end, not that every entry is now in the clear. With 3
// undecryptable entries out of 40, the others are decrypted, the 3 are listed for the user and the
// result is still true.
bool PFEntryConverter::decryptAllEntries()
{
    TWCryptoUtil crypto;
    crypto.getFlibble();
    // One key serves the whole job. An entry encrypted with another key is expected here, so it is
    // collected in `failures` and does not stop the loop.
    const QString key = crypto.flibble();
    if (key.isNull()) {
        PlLog::log(QStringLiteral("PFEntryConverter: no encryption key; no entry was decrypted"));
        PlAlert::runAlertPanel(
            QStringLiteral("Entries Not Decrypted"),
            QStringLiteral("Penloft could not get your encryption key, so none of your entries "
                           "has been decrypted and they stay as they were."),
            QStringLiteral("OK"));
        return false;
    }
    const QStringList items = walkedItems();
    const auto display = TWProgressReporter::create(
        items.size(), QStringLiteral("Decrypting your existing entries..."), false);
    display->setUpWindow();
    PlSyncBatch batch(m_path);
    QStringList failures;
    for (int index = 0; index < items.size(); ++index) {
        updateProgress(*display, index + 1);
        const std::shared_ptr<PFEntry> entry = loadedEntryForItem(items.at(index));
        if (!entry)
            continue;
        // `failed` and `changed` apply to one entry and start afresh for each. Together they
        // choose between three outcomes: report the entry, leave it alone, or save it.
        bool failed = false;
        bool changed = false;
        for (int session = 0; session < entry->sessions().size(); ++session) {
            // Only the ciphered form is worked on. Clear texts and unreadable sessions are passed
            // over and count neither as a change nor as a failure.
            const QVariant data = entry->dataForSessionAtIndex(session);
            if (!isDictionary(data))
                continue;
            const std::optional<PlAttributedString> text = quietlyDecrypted(data.toMap(), key);
            if (!text) {
                failed = true;
                break;
            }
            entry->setData(QVariant::fromValue(*text), session);
            changed = true;
        }
        // One undecryptable session rules out the whole entry. Sessions of it decrypted earlier in
        // the loop exist only in this entry object and are dropped with it, so the package is not
        // left half encrypted and half clear.
        if (failed) {
            failures.append(PlPath::abbreviateWithTilde(entry->packagePath()));
            continue;
        }
        // An entry with no ciphered session is not queued, so an entry already in the clear does
        // not get a save from this job.
        if (!changed)
            continue;
        if (!entry->saveEntryDataInBatch(batch) || (batch.isDue(m_filesPerBatch) && !commitBatch(batch))) {
            batch.discard();
            display->finishAndClose();
            runFailureAlert(QStringLiteral("Failed to save entry"),
                            QStringLiteral("decrypt your Penloft entries"));
            return false;
        }
    }
    // Commits the remaining portion, as in encryption. A failure here returns before
    // reportUndecryptable(), so the list of undecryptable entries is shown only after all the
    // saves are in place.
    if (!commitBatch(batch)) {
        display->finishAndClose();
        runFailureAlert(QStringLiteral("Failed to save entry"),
                        QStringLiteral("decrypt your Penloft entries"));
        return false;
    }
    batch.sync();
    display->finishAndClose();
    if (!failures.isEmpty())
        reportUndecryptable(failures);
    return true;
}

// The alert names at most kListedFailures entries but gives the full count: for 15 failures it
// says 15 and shows the first 12. The text file gets all the paths. Closing the alert with the
// other button writes nothing.
void PFEntryConverter::reportUndecryptable(const QStringList& failures)
{
    const QStringList listed = failures.mid(0, kListedFailures);
    PlAlert alert(
        QStringLiteral("Failed to decrypt some entries"),
        QStringLiteral("Some of your entries could not be decrypted. Possibly they were encrypted with a "
                       "different encryption key from the one you currently have in use, or possibly the "
                       "entry files are corrupted.\n\nFailed to decrypt %1 entry files (partial list):\n\n%2")
            .arg(failures.size())
            .arg(listed.join(QLatin1Char('\n'))),
        {QStringLiteral("Save Full List to Text File"), QStringLiteral("Close")}, PlAlert::Style::Critical);
    if (alert.runModal() != PlAlert::FirstButtonReturn)
        return;

    const QString text =
        QStringLiteral("Penloft failed to decrypt the following entries. Possibly they were encrypted "
                       "with a different encryption key from the one currently in use, or possibly "
                       "the entry files are corrupted.\n\n") +
        failures.join(QLatin1Char('\n'));
    // UTF-16 can be stored in either byte order, and the byte order mark at the start tells a text
    // editor which one was used. The encoder yields a lazy result, and assigning it to a
    // QByteArray carries out the conversion.
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(text);
    // Many Linux desktops have no desktop folder: it is made, and the home folder serves when it cannot be.
    const QString desktop = desktopFolderPath();
    // The outcome is kept because it decides two things: the folder the list goes to, and which of
    // the two closing messages tells the user where to look.
    const bool onDesktop = TWKFileManagerUtils::directoryExistsAtPath(desktop, true);
    const QString folder = onDesktop ? desktop : QDir::homePath();
    const QString path = QDir(folder).filePath(undecryptableListFileName());
    QString error;
    if (!PlFileUtil::writeFileAtomically(path, bytes, &error)) {
        PlLog::log(QStringLiteral("PFEntryConverter: could not write %1: %2").arg(path, error));
        PlAlert::runAlertPanel(
            QStringLiteral("List Not Saved"),
            QStringLiteral("The list of undecryptable files could not be saved to \"%1\".").arg(path),
            QStringLiteral("OK"));
        return;
    }
    PlAlert::runAlertPanel(
        QStringLiteral("List Saved"),
        onDesktop ? QStringLiteral("The list of undecryptable files has been saved to the Desktop.")
                  : QStringLiteral("The list of undecryptable files has been saved to your home folder."),
        QStringLiteral("OK"));
}

namespace {

// True when a folder or item on the way from `root` down to `root`/`relative` is a symbolic link.
bool passesThroughLink(const QString& root, const QString& relative)
{
    // Tests each step in turn: for "2009/March" below root it looks at root/2009 and then
    // root/2009/March. The root itself is not tested, so a journal reached through a link is still
    // accepted.
    QString path = root;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        // The link test comes first because exists() follows links and is false for a dangling
        // one, which would then pass for a free path. Once a part is really absent nothing can lie
        // below it, so the search ends.
        const QFileInfo info(path);
        if (info.isSymLink())
            return true;
        if (!info.exists())
            return false;
    }
    return false;
}

// The text of a loaded entry's note (RTF, flat RTFD or the archive): empty when the entry has none
// or an empty one; nothing when it has a note that cannot be read.
std::optional<PlAttributedString> noteTextOf(const PFEntry& entry)
{
    if (!entry.hasNote())
        return PlAttributedString();
    const QByteArray data = entry.noteData();
    // A null QByteArray also counts as empty, so this test must come before isEmpty(). In the
    // other order an unreadable note would pass for an empty one, and the merge would go on
    // without it.
    if (data.isNull())
        return std::nullopt; // the file is there but cannot be opened
    if (data.isEmpty())
        return PlAttributedString();
    return PlRichTextCodec::textFromStoredData(data);
}

} // namespace

// Adds the source entry to the target in memory, saves the target once, and only then deletes the
// source package. If a note cannot be read or the save fails, the result is false and the source
// package is not removed.
bool PFEntryConverter::mergeEntry(const QString& sourcePackage, const QString& targetPackage)
{
    std::shared_ptr<PFEntry> source = PFEntry::entryWithContentsOfFile(sourcePackage);
    std::shared_ptr<PFEntry> target = PFEntry::entryWithContentsOfFile(targetPackage);
    if (!source || !target) {
        PlLog::log(QStringLiteral("PFEntryConverter failed to save entry at path %1").arg(targetPackage));
        return false;
    }
    // The notes are checked before anything of either entry is written: joining a note that
    // cannot be read would lose it, so such an entry is not merged at all.
    std::optional<QByteArray> joinedNote;
    // Without a source note `joinedNote` stays unset, and the target's note is neither decoded nor
    // replaced. Otherwise the source text is appended after the target's.
    if (source->hasNote()) {
        const std::optional<PlAttributedString> sourceNote = noteTextOf(*source);
        // The target's note is read only when the source's was readable. `sourceNote` therefore
        // also tells which of the two failed, and the log line uses it to name the right package.
        const std::optional<PlAttributedString> targetNote =
            sourceNote ? noteTextOf(*target) : std::optional<PlAttributedString>();
        if (!sourceNote || !targetNote) {
            PlLog::log(QStringLiteral("PFEntryConverter could not read the note of the entry at path %1; the "
                                      "merge of %2 into %3 stopped")
                           .arg(sourceNote ? targetPackage : sourcePackage, sourcePackage, targetPackage));
            return false;
        }
        PlAttributedString joined = *targetNote;
        joined.append(*sourceNote);
        QString error;
        // An empty result is how a failed encoding shows here. It has to stop the merge, because
        // setting it as the note would replace the target's own note with nothing.
        joinedNote = PlFlatRtfd::data(joined, &error);
        if (joinedNote->isEmpty()) {
            PlLog::log(QStringLiteral("PFEntryConverter could not join the notes for path %1: %2")
                           .arg(targetPackage, error));
            return false;
        }
    }
    // The sessions go after the target's own and keep their identifiers. No file name is passed,
    // so each gets a new unique one and cannot collide with a session file the target already has.
    for (int index = 0; index < source->sessions().size(); ++index)
        target->addSessionWithTitle(source->titleOfSessionAtIndex(index),
                                    source->dataForSessionAtIndex(index), source->idOfSessionAtIndex(index));
    // Both lists are read through galleryInfo(), which upgrades the old plain-name form first, so
    // the joined list holds records of one form only.
    target->setGalleryInfo(target->galleryInfo() + source->galleryInfo());
    if (joinedNote)
        target->setNoteData(*joinedNote);
    if (!target->saveEntryData()) {
        PlLog::log(QStringLiteral("PFEntryConverter failed to save entry at path %1").arg(targetPackage));
        return false;
    }
    // Failing to delete the source is logged but does not fail the merge, since the target has
    // already been saved with the added sessions.
    if (!QDir(sourcePackage).removeRecursively())
        PlLog::log(QStringLiteral("PFEntryConverter could not remove the merged entry at path %1")
                       .arg(sourcePackage));
    return true;
}

// A folder missing from the target is moved whole, and a package present on both sides is merged
// by mergeEntry(). An ordinary folder present on both sides needs no step of its own, because its
// contents follow in the list. The first failure ends the loop, and what was moved or merged
// before it stays in the target.
bool PFEntryConverter::mergeJournalAtPath(const QString& sourcePath, const QString& targetPath)
{
    QStringList items;
    // Utility folders are entered here, unlike in the other jobs, so that folders inside them can
    // be moved over as well.
    walkFolder(sourcePath, QString(), false, items);
    const auto display =
        TWProgressReporter::create(items.size(),
                                   QStringLiteral("Merging Journal \"%1\"...")
                                       .arg(PlFileUtil::lastPathComponent(QDir::cleanPath(sourcePath))),
                                   false);
    display->setUpWindow();
    bool failed = false;
    QString movedFolder; // descendants of a folder moved whole are not visited
    for (int index = 0; index < items.size() && !failed; ++index) {
        const QString& item = items.at(index);
        updateProgress(*display, index + 1);
        // After the move these source paths no longer exist. The added slash keeps the match to
        // real descendants: with "2009/March" moved, "2009/March/05.pfentry" is skipped but
        // "2009/March 2" is not.
        if (!movedFolder.isEmpty() && item.startsWith(movedFolder + QLatin1Char('/')))
            continue;
        const QString source = QDir(sourcePath).filePath(item);
        const QString target = QDir(targetPath).filePath(item);
        if (passesThroughLink(targetPath, item)) {
            // Whatever went there would land outside the target journal.
            PlLog::log(QStringLiteral("PFEntryConverter did not merge %1: the path %2 passes through a "
                                      "symbolic link")
                           .arg(source, target));
            failed = true;
            break;
        }
        const QFileInfo info(source);
        if (info.isDir() && !QFileInfo(target).isDir()) {
            // rename() does not create missing parent folders. This matters, for example, when the
            // target journal's own folder does not exist yet.
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (QDir().rename(source, target)) {
                movedFolder = item;
                continue;
            }
            PlLog::log(QStringLiteral("PFEntryConverter error occurred moving file at path %1 to path %2")
                           .arg(source, target));
            // Control runs on to the package test below, but that requires a target folder, which
            // is absent here, so no merge is tried and the loop condition then ends the job.
            failed = true;
        }
        if (info.suffix() == PFEntry::packageExtension && info.isDir() && QFileInfo(target).isDir()) {
            if (!mergeEntry(source, target))
                failed = true;
        }
    }
    display->finishAndClose();
    return !failed;
}

// ---------------------------------------------------------------------------------------------
// The old flat format

QString PFEntryConverter::safetyCopyBaseName()
{
    return QStringLiteral("Penloft (pre-conversion)");
}

namespace {

const QString kSubjectsFileName = QStringLiteral("subjects.xml");
const QString kOperation = QStringLiteral("reformat your Penloft entries");

// exists() follows links and is false for a dangling one, yet the name is still taken. Testing for
// the link as well keeps such a name from being treated as free.
bool itemExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Copies a folder's contents, links as links; false with a message at the first failure.
bool copyFolderContents(const QString& from, const QString& to, QString* error)
{
    // `to` must already exist, since each level creates only the folders below it. mkdir() fails
    // on a folder that is already there, so the copy expects an empty destination.
    for (const QString& name : PlFileUtil::sortedEntryNames(from)) {
        const QString source = QDir(from).filePath(name);
        const QString target = QDir(to).filePath(name);
        const QFileInfo info(source);
        bool copied = false;
        // Links are tested first because isDir() and isFile() follow them. Otherwise a linked
        // folder would be copied with all its contents, and a link back to a parent folder would
        // make the recursion endless.
        if (info.isSymLink())
            copied = QFile::link(info.symLinkTarget(), target);
        else if (info.isDir())
            copied = QDir().mkdir(target) && copyFolderContents(source, target, error);
        else if (info.isFile())
            copied = PlFileUtil::copyRegularFile(source, target, error);
        else {
            // A named pipe, device or socket holds no data of the journal and is not read.
            PlLog::log(QStringLiteral("PFEntryConverter: %1 is not a regular file; not copied").arg(source));
            // Counted as copied so that one such item does not make the whole safety copy, and
            // with it the conversion, fail.
            copied = true;
        }
        if (!copied) {
            // The general message is used only when no deeper call has left one. The first
            // failure's own text thus survives on the way up through the outer folders; this
            // relies on `error` being empty at the start.
            if (error && error->isEmpty())
                *error = QStringLiteral("Could not copy %1 to %2").arg(source, target);
            return false;
        }
    }
    return true;
}

// The subjects.xml dictionary of the day, when there is one.
QVariantMap subjectForDate(const QVariantList& subjects, const QDate& date)
{
    // The first dictionary that matches the day wins. With no match, or with an invalid date, the
    // result is an empty map, which the caller reads as no title and no images.
    for (const QVariant& item : subjects) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap subject = item.toMap();
        // Example: at two hours ahead of UTC, local midnight of 5 March is read as 4 March 22:00
        // UTC. Taking the date without toLocalTime() would give the 4th and attach the title to
        // the wrong day.
        const QVariant entry = subject.value(QStringLiteral("entry"));
        // The old files hold the local midnight of the day; the reader gives it in UTC.
        if (entry.typeId() == QMetaType::QDateTime && date.isValid() &&
            entry.toDateTime().toLocalTime().date() == date)
            return subject;
    }
    return {};
}

} // namespace

// `error` must not be null, as it is written to without a test. Whenever the copy fails, the
// partly filled staging folder is removed again and m_safetyCopyPath is left unset.
bool PFEntryConverter::makeSafetyCopy(QString* error)
{
    // cleanPath() removes a trailing slash. With "/home/u/Penloft/" QFileInfo would give the
    // journals folder itself as the parent, and the copy would be placed inside the folder being
    // copied.
    const QString source = QDir::cleanPath(m_path);
    const QDir parent = QFileInfo(source).dir();
    // The first free name is taken: the plain name, then the name with " 2", then " 3" and so on.
    // Earlier safety copies are therefore kept and not replaced.
    QString target = parent.filePath(safetyCopyBaseName());
    for (int number = 2; itemExists(target); ++number)
        target = parent.filePath(QStringLiteral("%1 %2").arg(safetyCopyBaseName()).arg(number));
    // Copied under a hidden name and renamed at the end, so that a copy cut short never passes
    // for a complete one.
    const QString staging = parent.filePath(
        QStringLiteral(".%1.partial-%2").arg(safetyCopyBaseName(), PlIdentifier::makeUnique()));
    if (!QDir().mkdir(staging)) {
        *error = QStringLiteral("Could not create %1").arg(staging);
        return false;
    }
    if (!copyFolderContents(source, staging, error)) {
        QDir(staging).removeRecursively();
        return false;
    }
    // The name is tested again because copying a large folder takes time and something may have
    // taken the name meanwhile. Staging and target lie in the same parent folder, so the last step
    // is a rename and not a second copy.
    if (itemExists(target) || !QDir().rename(staging, target)) {
        *error = QStringLiteral("Could not move the copy to %1").arg(target);
        QDir(staging).removeRecursively();
        return false;
    }
    m_safetyCopyPath = target;
    return true;
}

// Everything is read before anything is written, and the old files are deleted only after the
// package is saved. Kept means that the old files stay and the job goes on, SaveFailed stops the
// job, and Converted means that the package is in place.
PFEntryConverter::Conversion PFEntryConverter::convertOldFile(const QString& filePath,
                                                              QHash<QString, QVariantList>& subjectsByFolder)
{
    const QFileInfo info(filePath);
    const QString folder = info.path();
    // Only the last extension is cut off, so "05.old.rtf" gives "05.old". The base name serves
    // three times: for the package, for finding the ".jnts" note beside the file, and as the
    // session's file name inside the package.
    const QString baseName = info.completeBaseName();
    const QString packagePath =
        QDir(folder).filePath(baseName + QLatin1Char('.') + PFEntry::packageExtension);
    if (itemExists(packagePath)) {
        // Never written over: the package may hold entries of its own.
        PlLog::log(QStringLiteral("PFEntryConverter: %1 already exists; %2 left as it is")
                       .arg(packagePath, filePath));
        return Conversion::Kept;
    }
    // The entry exists only in memory until saveEntryData() below, so the returns with Kept before
    // that point leave no package behind. Its day, used later to look up the title, also comes
    // from this call.
    std::shared_ptr<PFEntry> entry = PFEntry::entryWithPath(packagePath);

    const QString notePath = QDir(folder).filePath(baseName + QStringLiteral(".jnts"));
    const bool hasNote = QFileInfo(notePath).isFile();
    if (hasNote) {
        const std::optional<QByteArray> note = PlFileUtil::readRegularFile(notePath);
        if (!note) {
            PlLog::log(QStringLiteral("PFEntryConverter: could not read the note %1; entry left as it is")
                           .arg(notePath));
            return Conversion::Kept;
        }
        entry->setNoteData(*note);
    }

    // Stays invalid unless a text was really read. A "jrnl" file that parses but does not hold a
    // dictionary also ends up invalid and is kept, like a file that cannot be parsed.
    QVariant data;
    QString error;
    if (info.suffix() == QLatin1String("jrnl")) {
        const std::optional<QVariant> dictionary =
            PlPropertyList::readFile(filePath, &error, PlPropertyList::encryptedSessionLimit);
        if (dictionary && dictionary->typeId() == QMetaType::QVariantMap)
            data = *dictionary;
    } else if (const std::optional<PlAttributedString> text =
                   PlRichTextCodec::readDocument(filePath, &error)) {
        data = QVariant::fromValue(*text);
    }
    if (!data.isValid()) {
        // Nothing is saved for it: its files stay for another try or for the user.
        PlLog::log(QStringLiteral("PFEntryConverter: could not read %1 (%2); entry left as it is")
                       .arg(filePath, error));
        return Conversion::Kept;
    }

    // subjects.xml covers a whole folder, so it is read once and remembered. A missing or
    // unreadable file is stored as an empty list, and contains() then finds it, so it is not read
    // or logged again for each entry in the folder.
    if (!subjectsByFolder.contains(folder)) {
        const QString subjectsPath = QDir(folder).filePath(kSubjectsFileName);
        QVariantList subjects;
        if (QFileInfo(subjectsPath).isFile()) {
            const std::optional<QVariant> list =
                PlPropertyList::readFile(subjectsPath, &error, PlPropertyList::smallListLimit);
            if (list && list->typeId() == QMetaType::QVariantList)
                subjects = list->toList();
            else
                PlLog::log(QStringLiteral("PFEntryConverter: could not read %1").arg(subjectsPath));
        }
        subjectsByFolder.insert(folder, subjects);
    }
    const QVariantMap subject = subjectForDate(subjectsByFolder.value(folder), entry->entryDate());
    // Values come from a file on disk, so their types are tested before use. A missing or non-text
    // title becomes an empty one, which is shown as "untitled session".
    const QVariant title = subject.value(QStringLiteral("subject"));
    const QVariant images = subject.value(QStringLiteral("images"));
    if (images.typeId() == QMetaType::QVariantList) {
        // The plain-name form; each name must stay inside the gallery folder.
        QVariantList names;
        for (const QVariant& image : images.toList()) {
            const QString name = image.toString();
            if (image.typeId() == QMetaType::QString && PlFileUtil::isSafePathComponent(name))
                names.append(name);
            else
                PlLog::log(QStringLiteral("PFEntryConverter: gallery image name skipped in %1: not a single "
                                          "path component")
                               .arg(QDir(folder).filePath(kSubjectsFileName)));
        }
        entry->setGalleryInfo(names);
    }
    // The empty identifier means that no old one is carried over. Passing `baseName` keeps the
    // session file named after the old document instead of giving it a new unique name.
    entry->addSessionWithTitle(title.typeId() == QMetaType::QString ? title.toString() : QString(), data,
                               QString(), baseName);

    if (!entry->saveEntryData())
        return Conversion::SaveFailed;
    // An old "rtfd" document is a folder and needs the recursive removal; the other forms are
    // single files.
    const bool removed =
        info.isDir() && !info.isSymLink() ? QDir(filePath).removeRecursively() : QFile::remove(filePath);
    // The note is deleted only if the document was, so a failed removal leaves the two together.
    // Either failure is only logged, because the package already holds both.
    if (!removed || (hasNote && !QFile::remove(notePath)))
        PlLog::log(QStringLiteral("PFEntryConverter: could not remove the old files of %1").arg(filePath));
    return Conversion::Converted;
}

// True only when every old file was converted and every subjects.xml removed; the same value is
// stored in the user defaults. Entries that were kept make it false without an alert, while a
// failed copy or save shows the alert and stops at once.
bool PFEntryConverter::convertEntries()
{
    // Cleared first so that, after a failed copy, the path of an earlier run is not taken for this
    // one's.
    m_safetyCopyPath.clear();
    const auto display = TWProgressReporter::create(0, QStringLiteral("Copying Penloft folder..."), true);
    display->setUpWindow();
    QString error;
    if (!makeSafetyCopy(&error)) {
        PlLog::log(QStringLiteral("PFEntryConverter: %1").arg(error));
        display->finishAndClose();
        PlUserDefaults::standard().setBool(false, TWDefaultsKeys::entriesConvertedTo15Format);
        runFailureAlert(QStringLiteral("Failed to copy folder"), kOperation);
        return false;
    }

    // The copy goes beside the journals folder, so the folder is walked once, after it.
    const QStringList items = walkedItems();
    display->changeLimit(items.size(), QStringLiteral("Converting entries to new format..."), false);
    // Lives for the whole loop and is filled by convertOldFile() as it meets new folders.
    QHash<QString, QVariantList> subjectsByFolder;
    bool allConverted = true;
    for (int index = 0; index < items.size(); ++index) {
        updateProgress(*display, index + 1);
        const QString filePath = QDir(m_path).filePath(items.at(index));
        if (!entryPathExtensions().contains(QFileInfo(filePath).suffix()))
            continue;
        // After a failed save the entries converted earlier stay converted; nothing is rolled
        // back. The subjects.xml files are then still in place, since they are removed only after
        // a complete run.
        const Conversion conversion = convertOldFile(filePath, subjectsByFolder);
        if (conversion == Conversion::Kept) {
            allConverted = false;
        } else if (conversion == Conversion::SaveFailed) {
            display->finishAndClose();
            PlUserDefaults::standard().setBool(false, TWDefaultsKeys::entriesConvertedTo15Format);
            runFailureAlert(QStringLiteral("Failed to save entry"), kOperation);
            return false;
        }
    }
    // The titles and gallery names of entries left in the old form live only in these files.
    if (allConverted)
        allConverted = removeSubjectsFiles();
    PlUserDefaults::standard().setBool(allConverted, TWDefaultsKeys::entriesConvertedTo15Format);
    display->finishAndClose();
    return allConverted;
}

// Walks the folder afresh, because the conversion has replaced old files with packages since the
// first walk. One failure does not stop the others from being removed, but the false result makes
// convertEntries() record the conversion as not finished.
bool PFEntryConverter::removeSubjectsFiles()
{
    bool removed = true;
    for (const QString& item : walkedItems()) {
        const QString path = QDir(m_path).filePath(item);
        const QFileInfo info(path);
        if (info.fileName() != kSubjectsFileName || info.isDir())
            continue;
        if (!QFile::remove(path)) {
            PlLog::log(QStringLiteral("PFEntryConverter: could not remove %1").arg(path));
            removed = false;
        }
    }
    return removed;
}
