// Library-wide encryption benchmark: "encrypt all" and then "decrypt all" (PFEntryConverter) over
// a generated journal, with the in-memory keychain and no progress window, against the floor
// measured in the same run over the same session bytes: Blowfish-CBC of each session file's bytes,
// one key set-up per session (the EVP calls of `openssl enc -bf-cbc`, in-process), and, as a
// cross-check, the openssl tool itself (`openssl enc -bf-cbc -provider legacy -provider default`)
// over all of them in one process. The jobs' main measure is against the same-work floor: the
// files each job changed replaced with the same bytes, durable a batch at a time as the jobs make
// them, without the walking, parsing and ciphering. Then the jobs' work is done step by step,
// timed per step, to show where the time of each job goes.
//
// The journal is written by make-journal's generator into a temporary folder.
//   crypt_bench                 2 years (about 730 entries), the size `make bench` runs
//   crypt_bench --years 20      the full-size journal (about 7,300 entries)

#include "BenchSupport.h"
#include "PFEntryConverter.h"
#include "PlDefaultResponder.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlRichTextCodec.h"
#include "PlSymmetricCipher.h"
#include "PlSyncBatch.h"
#include "TWCryptoUtil.h"
#include "TWKeychainUtil.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char kUsage[] = "Usage: crypt_bench [--years N]\n";
// The jobs' batch size (PFEntryConverter's default), which the same-work floor uses too.
constexpr int kFilesPerBatch = 256;

// Nothing may wait for a click: an alert during a run is reported and answered with its default.
class ReportingResponder : public PlDefaultResponder
{
public:
    void unscriptedModalRun(const QString& description) override
    {
        ++runs;
        std::fprintf(stderr, "crypt_bench: unexpected %s\n", qPrintable(description));
    }
    int runs = 0;
};

double seconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// The bytes of every session file (not the note or the property lists) of the packages.
QList<QByteArray> sessionBytes(const QStringList& packages)
{
    QList<QByteArray> sessions;
    const QStringList extensions = PFEntry::sessionFileExtensions();
    for (const QString& package : packages) {
        for (const QString& name : PlFileUtil::sortedEntryNames(package, QDir::Files)) {
            if (!extensions.contains(QFileInfo(name).suffix()))
                continue;
            QFile file(package + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly))
                sessions.append(file.readAll());
        }
    }
    return sessions;
}

struct Floor
{
    double encrypt = 1e300;
    double decrypt = 1e300;
};

// Blowfish-CBC with PKCS#7 padding over each session, a key set-up for each: the best of a few
// rounds (warm caches, as the jobs run after the floor's reads).
Floor inProcessFloor(const QList<QByteArray>& sessions, const QByteArray& key, const QByteArray& iv)
{
    Floor floor;
    QList<QByteArray> ciphered(sessions.size());
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < sessions.size(); ++i)
            ciphered[i] =
                PlSymmetricCipher::blowfishCbc(key, iv, sessions.at(i), true, true).value_or(QByteArray());
        floor.encrypt = std::min(floor.encrypt, seconds(timer));
        timer.restart();
        qsizetype clear = 0;
        for (const QByteArray& data : std::as_const(ciphered))
            clear += PlSymmetricCipher::blowfishCbc(key, iv, data, false, true).value_or(QByteArray()).size();
        floor.decrypt = std::min(floor.decrypt, seconds(timer));
        if (round == 0 && clear == 0)
            std::fprintf(stderr, "crypt_bench: the in-process floor decrypted nothing\n");
    }
    return floor;
}

// What any durable job must at least write: one atomic, synced file per session holding its
// cipher text, in a folder on the journal's file system. Shows how much of the jobs' saving is
// the file system's own price.
double atomicWriteSeconds(const QList<QByteArray>& sessions, const QByteArray& key, const QByteArray& iv,
                          const QString& folder)
{
    QDir().mkpath(folder);
    QList<QByteArray> ciphered;
    for (const QByteArray& session : sessions)
        ciphered.append(PlSymmetricCipher::blowfishCbc(key, iv, session, true, true).value_or(QByteArray()));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ciphered.size(); ++i)
        PlFileUtil::writeFileAtomically(folder + QStringLiteral("/%1").arg(i), ciphered.at(i));
    const double elapsed = seconds(timer);
    QDir(folder).removeRecursively();
    return elapsed;
}

// Every file below `folder` with its bytes, keyed by its path relative to `folder`.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(base.relativeFilePath(path), PlFileUtil::readRegularFile(path).value_or(QByteArray()));
    }
    return files;
}

void writeFiles(const QString& folder, const QMap<QString, QByteArray>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            std::fprintf(stderr, "crypt_bench: could not write %s\n", qPrintable(path));
    }
}

// The same work as a job's saving, done without the job: the journal `before` laid out in
// `folder`, then, timed, every file of it read, each file the job changed written under a
// temporary name beside it with the job's bytes, one sync of the file system per batch of
// `filesPerBatch` files, the renames, a second sync, and the files the job removed removed. What
// is left is the job's own price: walking, parsing, serializing and ciphering.
double sameWorkFloor(const QString& folder, const QMap<QString, QByteArray>& before,
                     const QMap<QString, QByteArray>& after, int filesPerBatch)
{
    QDir(folder).removeRecursively();
    writeFiles(folder, before);
    ::sync();
    const int fileSystem = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QElapsedTimer timer;
    timer.start();
    QList<std::pair<QByteArray, QByteArray>> renames; // temporary, target
    QStringList removals;
    const auto commit = [&] {
        ::syncfs(fileSystem);
        for (const auto& [temporary, target] : std::as_const(renames))
            ::rename(temporary.constData(), target.constData());
        ::syncfs(fileSystem);
        for (const QString& path : std::as_const(removals))
            QFile::remove(path);
        renames.clear();
        removals.clear();
    };
    qsizetype read = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        read +=
            PlFileUtil::readRegularFile(folder + QLatin1Char('/') + it.key()).value_or(QByteArray()).size();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) == it.value())
            continue;
        const QString target = folder + QLatin1Char('/') + it.key();
        QByteArray temporary;
        const int fd = PlFileUtil::openTemporaryBeside(target, &temporary);
        if (fd < 0 || !PlFileUtil::writeAllToDescriptor(fd, it.value()))
            std::fprintf(stderr, "crypt_bench: the floor could not write %s\n", qPrintable(target));
        if (fd >= 0)
            ::close(fd);
        renames.append({temporary, QFile::encodeName(target)});
        if (renames.size() >= filesPerBatch)
            commit();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            removals.append(folder + QLatin1Char('/') + it.key());
    commit();
    ::syncfs(fileSystem);
    const double elapsed = seconds(timer);
    ::close(fileSystem);
    if (read == 0)
        std::fprintf(stderr, "crypt_bench: the floor read nothing\n");
    QDir(folder).removeRecursively();
    return elapsed;
}

// The openssl tool over all the session bytes in one process; negative when it cannot be run.
double toolSeconds(const QByteArray& input, const QByteArray& key, const QByteArray& iv, bool decrypt,
                   QByteArray* output)
{
    QStringList args{QStringLiteral("enc"),       QStringLiteral("-bf-cbc"),
                     QStringLiteral("-provider"), QStringLiteral("legacy"),
                     QStringLiteral("-provider"), QStringLiteral("default"),
                     QStringLiteral("-K"),        QString::fromLatin1(key.toHex()),
                     QStringLiteral("-iv"),       QString::fromLatin1(iv.toHex())};
    if (decrypt)
        args.append(QStringLiteral("-d"));
    QProcess tool;
    QElapsedTimer timer;
    timer.start();
    tool.start(QStringLiteral("openssl"), args);
    if (!tool.waitForStarted(10000))
        return -1;
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return -1;
    *output = tool.readAllStandardOutput();
    return seconds(timer);
}

// The jobs' work, step by step: seconds per step, summed over all entries.
struct Steps
{
    double open = 0;      // walk, open the package, match the main file name, read texts and note
    double serialize = 0; // text to stored bytes (encrypting) or stored bytes to text (decrypting)
    double cipher = 0;    // key derivation, Blowfish-CBC, HMAC
    double save = 0;      // write the package (session files, property lists, note) as the jobs do
    double total() const { return open + serialize + cipher + save; }
};

Steps stepByStep(const QString& journal, const QByteArray& key, bool encrypting)
{
    Steps steps;
    QElapsedTimer timer;
    timer.start();
    const QStringList packages = BenchSupport::packagePaths(journal);
    steps.open += seconds(timer);
    PlSyncBatch batch(journal);
    for (const QString& package : packages) {
        timer.restart();
        std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(package);
        entry->matchMainEntryFilenameToEntryDate();
        entry->loadEntryData();
        steps.open += seconds(timer);
        for (int session = 0; session < entry->sessions().size(); ++session) {
            const QVariant data = entry->dataForSessionAtIndex(session);
            PlSymmetricCipher cipher(key);
            if (encrypting) {
                timer.restart();
                cipher.setClearText(PlRichTextCodec::storedData(data.value<PlAttributedString>()));
                steps.serialize += seconds(timer);
                timer.restart();
                const std::optional<QByteArray> ciphered = cipher.encrypt(PlSymmetricCipher::Blowfish);
                steps.cipher += seconds(timer);
                entry->setData(QVariantMap{{TWCryptoUtil::cipheredKey(), ciphered.value_or(QByteArray())}},
                               session);
            } else {
                timer.restart();
                cipher.setCipherText(data.toMap().value(TWCryptoUtil::cipheredKey()).toByteArray());
                const std::optional<QByteArray> plain = cipher.decrypt(PlSymmetricCipher::Blowfish);
                steps.cipher += seconds(timer);
                timer.restart();
                const std::optional<PlAttributedString> text =
                    PlRichTextCodec::textFromStoredData(plain.value_or(QByteArray()));
                steps.serialize += seconds(timer);
                entry->setData(QVariant::fromValue(text.value_or(PlAttributedString())), session);
            }
        }
        timer.restart();
        if (!entry->saveEntryDataInBatch(batch) || (batch.isDue(kFilesPerBatch) && !batch.commit()))
            std::fprintf(stderr, "crypt_bench: could not save %s\n", qPrintable(package));
        steps.save += seconds(timer);
    }
    timer.restart();
    if (!batch.commit())
        std::fprintf(stderr, "crypt_bench: could not save the last batch\n");
    batch.sync();
    steps.save += seconds(timer);
    return steps;
}

void printSteps(const char* job, const Steps& steps, double floor)
{
    std::printf("  %s, step by step: %.2f s = %.1fx the floor\n", job, steps.total(), steps.total() / floor);
    const std::pair<const char*, double> parts[] = {{"open and read the entries", steps.open},
                                                    {"text to and from stored bytes", steps.serialize},
                                                    {"cipher (HKDF, Blowfish-CBC, HMAC)", steps.cipher},
                                                    {"save the packages", steps.save}};
    for (const auto& [name, value] : parts)
        std::printf("    %-36s %7.2f s  %5.1f%%  %6.1fx the floor\n", name, value,
                    100.0 * value / steps.total(), value / floor);
}

int countFiles(const QStringList& packages, const QString& suffix)
{
    int count = 0;
    for (const QString& package : packages)
        for (const QString& name : PlFileUtil::sortedEntryNames(package, QDir::Files))
            count += QFileInfo(name).suffix() == suffix ? 1 : 0;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QApplication app(argc, argv);
    int years = 2;
    if (const std::optional<int> exitCode =
            BenchSupport::readArguments(app.arguments().mid(1), kUsage, {{"--years", &years}}))
        return *exitCode;
    if (years < 1 || years > 200)
        return BenchSupport::badUsage(kUsage);

    ReportingResponder responder;
    PlDefaultResponder::install(&responder);
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    const QString userKey = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!TWKeychainUtil::sharedInstance()->addGenericPassword(
            userKey, TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount())) {
        std::fprintf(stderr, "crypt_bench: the in-memory keychain refused the key\n");
        return 1;
    }

    const QString root = scratch.path() + QStringLiteral("/Penloft");
    const QString journal = BenchSupport::writeJournal(root, years);
    if (journal.isEmpty())
        return 1;
    const QStringList packages = BenchSupport::packagePaths(journal);
    const QList<QByteArray> sessions = sessionBytes(packages);
    qsizetype totalBytes = 0;
    for (const QByteArray& session : sessions)
        totalBytes += session.size();
    std::printf("journal: %lld entries, %lld sessions, %.1f MB of session files\n",
                static_cast<long long>(packages.size()), static_cast<long long>(sessions.size()),
                totalBytes / 1e6);

    // The floor, over the session files' bytes as they are before the jobs.
    const QByteArray floorKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray iv = QByteArray::fromHex("0102030405060708");
    const Floor floor = inProcessFloor(sessions, floorKey, iv);
    std::printf("floor, Blowfish-CBC per session in-process: encrypt %.3f s, decrypt %.3f s\n", floor.encrypt,
                floor.decrypt);
    QByteArray all;
    all.reserve(totalBytes);
    for (const QByteArray& session : sessions)
        all += session;
    QByteArray toolCiphered;
    QByteArray toolClear;
    const double toolEncrypt = toolSeconds(all, floorKey, iv, false, &toolCiphered);
    const double toolDecrypt =
        toolEncrypt < 0 ? -1 : toolSeconds(toolCiphered, floorKey, iv, true, &toolClear);
    if (toolEncrypt < 0 || toolDecrypt < 0 || toolClear != all)
        std::printf("openssl tool: could not be run (the in-process floor stands alone)\n");
    else
        std::printf("openssl tool, one process over all sessions: encrypt %.3f s, decrypt %.3f s\n",
                    toolEncrypt, toolDecrypt);

    const double atomicWrites =
        atomicWriteSeconds(sessions, floorKey, iv, scratch.path() + QStringLiteral("/write-floor"));
    std::printf("one synced atomic write per session of its cipher text: %.3f s (%.1fx the floor)\n",
                atomicWrites, atomicWrites / floor.encrypt);

    // The jobs themselves, and the same saving work done without them.
    const QMap<QString, QByteArray> clear = filesBelow(journal);
    PFEntryConverter converter(root);
    QElapsedTimer timer;
    timer.start();
    const bool encrypted = converter.encryptAllEntries();
    const double encryptAll = seconds(timer);
    const int jrnlFiles = countFiles(packages, QStringLiteral("jrnl"));
    const QMap<QString, QByteArray> ciphered = filesBelow(journal);
    timer.restart();
    const bool decrypted = converter.decryptAllEntries();
    const double decryptAll = seconds(timer);
    const int rtfFiles = countFiles(packages, QStringLiteral("rtf"));
    if (!encrypted || !decrypted || jrnlFiles != sessions.size() || rtfFiles != sessions.size() ||
        responder.runs) {
        std::fprintf(stderr,
                     "crypt_bench: the jobs did not run through (encrypted %d, decrypted %d, %d of %lld "
                     "encrypted files, %d of %lld plain files)\n",
                     encrypted, decrypted, jrnlFiles, static_cast<long long>(sessions.size()), rtfFiles,
                     static_cast<long long>(sessions.size()));
        return 1;
    }
    const QMap<QString, QByteArray> decryptedFiles = filesBelow(journal);
    const QString floorFolder = scratch.path() + QStringLiteral("/same-work-floor");
    const double encryptFloor = sameWorkFloor(floorFolder, clear, ciphered, kFilesPerBatch);
    const double decryptFloor = sameWorkFloor(floorFolder, ciphered, decryptedFiles, kFilesPerBatch);
    std::printf("same-work floor (the files the jobs changed replaced with their bytes, one file-system sync "
                "per %d files): encrypt %.2f s, decrypt %.2f s\n",
                kFilesPerBatch, encryptFloor, decryptFloor);

    std::printf("\nencrypt all: %.2f s = %.1fx the cipher floor\n", encryptAll, encryptAll / floor.encrypt);
    std::printf("decrypt all: %.2f s = %.1fx the cipher floor\n", decryptAll, decryptAll / floor.decrypt);
    std::printf("\n%-14s %10s %10s %9s %9s\n", "job", "seconds", "same-work", "ratio", "goal");
    std::printf("%-14s %10.2f %10.2f %8.2fx %9s\n", "encrypt all", encryptAll, encryptFloor,
                encryptAll / encryptFloor, "<= 2x");
    std::printf("%-14s %10.2f %10.2f %8.2fx %9s\n", "decrypt all", decryptAll, decryptFloor,
                decryptAll / decryptFloor, "<= 2x");
    if (toolEncrypt > 0)
        std::printf("(against the openssl tool: encrypt all %.1fx, decrypt all %.1fx)\n",
                    encryptAll / toolEncrypt, decryptAll / toolDecrypt);

    // Where the time goes: the same work, step by step, on the same journal.
    std::printf("\nwhere the time goes:\n");
    const QByteArray key = TWCryptoUtil::keyBytes(userKey);
    printSteps("encrypt all", stepByStep(journal, key, true), floor.encrypt);
    printSteps("decrypt all", stepByStep(journal, key, false), floor.decrypt);

    PlDefaultResponder::install(nullptr);
    PlKeychain::setBackend(nullptr);
    return 0;
}
