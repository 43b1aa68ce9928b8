// Encrypting and decrypting every entry make their saves durable a batch at a time. A job killed
// at any instant (SIGKILL: no clean-up of any kind) leaves every package readable in its old form
// or its new one, and a second run finishes the job and leaves nothing of the first behind. A
// batch that cannot be put in place stops the job with the failure alert; batches committed
// before it stay converted.

#include "PFEntry.h"
#include "PFEntryConverter.h"
#include "PFEntryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlSyncBatch.h"
#include "TWCryptoUtil.h"
#include "TWKeychainUtil.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace PFEntryTest;
using Step = PlSyncBatch::Step;

namespace {

const QString kKey = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
constexpr int kEntries = 24;
constexpr int kFilesPerBatch = 12; // a few batches per job

enum class Job
{
    Encrypt,
    Decrypt
};

QString sessionText(int entry, int session)
{
    return QStringLiteral("Entry %1, session %2: ünïcödé").arg(entry).arg(session);
}

// Every third entry's second session holds a picture: an RTFD folder when in the clear.
QVariant sessionData(int entry, int session)
{
    const QString text = sessionText(entry, session);
    return session == 1 && entry % 3 == 0 ? textWithImage(text) : plainText(text);
}

bool runJob(Job job, const QString& root)
{
    PFEntryConverter converter(root);
    converter.setFilesPerBatch(kFilesPerBatch);
    return job == Job::Encrypt ? converter.encryptAllEntries() : converter.decryptAllEntries();
}

// Runs the job in a child process. With a `step`, the child kills itself the `occurrence`-th
// time a batch's commit reaches it; with a `delay` instead, it is killed that long after it
// started. True when the child died of SIGKILL.
bool killedChild(Job job, const QString& root, std::optional<Step> step, int occurrence,
                 std::chrono::microseconds delay = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (step) {
            PlSyncBatch::setCommitHookForTesting([step, occurrence, seen = 0](Step reached) mutable {
                if (reached == *step && ++seen == occurrence)
                    ::raise(SIGKILL);
            });
        }
        runJob(job, root);
        ::_exit(0);
    }
    if (child < 0)
        return false;
    if (!step) {
        QThread::usleep(std::max<qint64>(0, delay.count()));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Hidden items anywhere below `folder`: temporaries and staging folders of cut-short writes.
QStringList hiddenItemsBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QLatin1Char('.')))
            found.append(path);
    }
    return found;
}

} // namespace

class TestPFEntryConverterKill : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aJobKilledAtACommitStepLeavesEveryPackageReadable_data();
    void aJobKilledAtACommitStepLeavesEveryPackageReadable();
    void aJobKilledAtRandomInstantsLeavesEveryPackageReadable_data();
    void aJobKilledAtRandomInstantsLeavesEveryPackageReadable();
    void aBatchThatCannotBePutInPlaceStopsTheJob();

private:
    QString root() const { return m_dir->path() + QStringLiteral("/Penloft"); }
    QString journal() const { return root() + QStringLiteral("/My Journal"); }
    void makeJournal(Job job) { buildJournal(job, root(), m_packages); }
    static void buildJournal(Job job, const QString& root, QStringList& packages);
    // Every package reads whole: both sessions, each with its text in the clear or encrypted.
    // Returns how many sessions are in the job's new form, or -1 with `fault` saying what is wrong.
    int checkEveryPackageReads(Job job, QString* fault);
    // The second run completes the job and removes what the first left.
    void checkSecondRunFinishes(Job job);

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_packages;
};

void TestPFEntryConverterKill::init()
{
    PlKeychain::setBackend(std::make_unique<PlKeychainMemory>());
    QVERIFY(TWKeychainUtil::sharedInstance()->addGenericPassword(
        kKey, TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount()));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_packages.clear();
}

void TestPFEntryConverterKill::cleanup()
{
    PlSyncBatch::setCommitHookForTesting({});
    PlKeychain::setBackend(nullptr);
    m_dir.reset();
}

void TestPFEntryConverterKill::buildJournal(Job job, const QString& root, QStringList& packages)
{
    const QDate first(2024, 12, 20); // across a year and two months
    for (int i = 0; i < kEntries; ++i) {
        auto entry = PFEntry::entryWithDate(first.addDays(i), root + QStringLiteral("/My Journal"),
                                            QStringLiteral("Morning"));
        QVERIFY(entry);
        entry->setMainEntryData(sessionData(i, 0));
        entry->addSessionWithTitle(QStringLiteral("Evening"), sessionData(i, 1));
        QVERIFY(entry->saveEntryData());
        packages.append(entry->packagePath());
    }
    if (job == Job::Decrypt)
        QVERIFY(runJob(Job::Encrypt, root));
}

int TestPFEntryConverterKill::checkEveryPackageReads(Job job, QString* fault)
{
    TWCryptoUtil crypto;
    crypto.setFlibble(kKey);
    const auto failed = [fault](const QString& what) {
        *fault = what;
        return -1;
    };
    int converted = 0;
    for (int i = 0; i < m_packages.size(); ++i) {
        const QString& package = m_packages.at(i);
        for (const QString& list : {PFEntry::entryInfoFileName, PFEntry::sessionsInfoFileName})
            if (!plist(package + QLatin1Char('/') + list).isValid())
                return failed(package + QLatin1Char('/') + list + QStringLiteral(" does not parse"));
        const auto entry = PFEntry::entryWithContentsOfFile(package);
        if (!entry || entry->sessions().size() != 2)
            return failed(package + QStringLiteral(" lost a session"));
        for (int session = 0; session < 2; ++session) {
            const QString where = QStringLiteral("%1, session %2").arg(package).arg(session);
            if (entry->isSessionUnreadable(session))
                return failed(where + QStringLiteral(" is unreadable"));
            QVariant data = entry->dataForSessionAtIndex(session);
            const bool encrypted = data.typeId() == QMetaType::QVariantMap;
            if (encrypted) {
                const std::optional<PlAttributedString> text =
                    crypto.decryptedTextFromDictionary(data.toMap());
                if (!text)
                    return failed(where + QStringLiteral(" does not decrypt"));
                data = QVariant::fromValue(*text);
            }
            if (!sameContent(data, sessionData(i, session)))
                return failed(where + QStringLiteral(" changed"));
            converted += encrypted == (job == Job::Encrypt);
        }
    }
    return converted;
}

void TestPFEntryConverterKill::checkSecondRunFinishes(Job job)
{
    PlAlertResponder alerts;
    QVERIFY(runJob(job, root()));
    QCOMPARE(alerts.count(), 0);
    QString fault;
    QCOMPARE(checkEveryPackageReads(job, &fault), 2 * kEntries);
    QCOMPARE(hiddenItemsBelow(root()), QStringList());
    // Nothing of the old form is left beside the new one.
    const QStringList oldForms = job == Job::Encrypt
                                     ? QStringList{QStringLiteral("*.rtf"), QStringLiteral("*.rtfd")}
                                     : QStringList{QStringLiteral("*.jrnl")};
    QDirIterator it(journal(), oldForms, QDir::AllEntries, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

void TestPFEntryConverterKill::aJobKilledAtACommitStepLeavesEveryPackageReadable_data()
{
    QTest::addColumn<Job>("job");
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<bool>("someConverted"); // some packages read in the new form
    QTest::addColumn<bool>("untouched");     // nothing but hidden items changed

    // Decrypted packages read as decrypted once their encrypted files are gone: before that,
    // the reader takes the encrypted form.
    for (const Job job : {Job::Encrypt, Job::Decrypt}) {
        const char* name = job == Job::Encrypt ? "encrypt" : "decrypt";
        const bool encrypting = job == Job::Encrypt;
        QTest::addRow("%s, first batch synced", name) << job << Step::Synced << 1 << false << true;
        QTest::addRow("%s, second batch synced", name) << job << Step::Synced << 2 << true << false;
        QTest::addRow("%s, halfway through the renames", name)
            << job << Step::Renamed << 5 << encrypting << false;
        QTest::addRow("%s, renames synced", name) << job << Step::Resynced << 1 << encrypting << false;
        QTest::addRow("%s, old forms partly removed", name) << job << Step::Removed << 5 << true << false;
    }
}

void TestPFEntryConverterKill::aJobKilledAtACommitStepLeavesEveryPackageReadable()
{
    QFETCH(Job, job);
    QFETCH(Step, step);
    QFETCH(int, occurrence);
    QFETCH(bool, someConverted);
    QFETCH(bool, untouched);
    makeJournal(job);
    const QMap<QString, QByteArray> before = snapshot(journal());

    QVERIFY(killedChild(job, root(), step, occurrence));
    QString fault;
    const int converted = checkEveryPackageReads(job, &fault);
    QVERIFY2(converted >= 0, qPrintable(fault));
    QCOMPARE(converted > 0, someConverted);
    QVERIFY(converted < 2 * kEntries);
    if (untouched) {
        // Nothing visible changed: the batch's new files are all under hidden names.
        QMap<QString, QByteArray> after = snapshot(journal());
        after.removeIf([](const auto& file) { return file.key().contains(QStringLiteral("/.")); });
        QCOMPARE(after, before);
    }
    checkSecondRunFinishes(job);
}

void TestPFEntryConverterKill::aJobKilledAtRandomInstantsLeavesEveryPackageReadable_data()
{
    QTest::addColumn<Job>("job");
    QTest::newRow("encrypt") << Job::Encrypt;
    QTest::newRow("decrypt") << Job::Decrypt;
}

void TestPFEntryConverterKill::aJobKilledAtRandomInstantsLeavesEveryPackageReadable()
{
    QFETCH(Job, job);
    makeJournal(job);
    // How long an uninterrupted run takes here, to spread the kills over it.
    const QTemporaryDir twin;
    QStringList twinPackages;
    buildJournal(job, twin.path(), twinPackages);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(runJob(job, twin.path()));
    const qint64 span = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);

    // Each kill lands somewhere in the job; the next one goes on from what it left.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int kill = 0; kill < 6; ++kill) {
        const auto delay = std::chrono::microseconds(random.bounded(span));
        killedChild(job, root(), std::nullopt, 0, delay);
        QString fault;
        if (checkEveryPackageReads(job, &fault) < 0)
            QFAIL(qPrintable(QStringLiteral("seed %1, kill %2 after %3 µs: %4")
                                 .arg(seed)
                                 .arg(kill)
                                 .arg(delay.count())
                                 .arg(fault)));
    }
    checkSecondRunFinishes(job);
}

void TestPFEntryConverterKill::aBatchThatCannotBePutInPlaceStopsTheJob()
{
    makeJournal(Job::Encrypt);
    // When the second batch is synced, a folder stands where one of its files must go.
    int batches = 0;
    QStringList planted;
    PlSyncBatch::setCommitHookForTesting([&](Step step) {
        if (step != Step::Synced || ++batches != 2)
            return;
        for (const QString& package : std::as_const(m_packages)) {
            const QString target =
                package + QLatin1Char('/') + QFileInfo(package).completeBaseName() + QStringLiteral(".jrnl");
            if (!QFileInfo::exists(target)) {
                QDir().mkpath(target + QStringLiteral("/in the way"));
                planted.append(target);
                return;
            }
        }
    });
    PlAlertResponder alerts;
    bool terminated = false;
    PFEntryConverter converter(root());
    converter.setFilesPerBatch(kFilesPerBatch);
    converter.setTerminateHandler([&terminated] { terminated = true; });
    QVERIFY(!converter.encryptAllEntries());
    PlSyncBatch::setCommitHookForTesting({});
    QCOMPARE(planted.size(), 1);
    QVERIFY(terminated);
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Operation Failed"));

    // The first batch stays encrypted; the rest read as they were.
    QDir(planted.first()).removeRecursively();
    QString fault;
    const int converted = checkEveryPackageReads(Job::Encrypt, &fault);
    QVERIFY2(converted > 0 && converted < 2 * kEntries, qPrintable(fault));
    checkSecondRunFinishes(Job::Encrypt);
}

PENLOFT_TEST_MAIN(TestPFEntryConverterKill)
#include "tst_pfentryconverterkill.moc"
