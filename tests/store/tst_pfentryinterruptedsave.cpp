// A session with pictures is an RTFD folder, saved by building the new folder beside the old one
// and swapping the two. A process killed at any step of that save leaves the old text or the new
// one readable; a version left beside a missing folder is read back; the next save removes what
// the cut-short save left, but never the only copy of a text that could not be read.

#include "PFEntry.h"
#include "PFEntryTestSupport.h"
#include "PenloftTest.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlRtfd.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PFEntryTest;
using Step = PlFileUtil::FolderReplaceStep;

namespace {

const QDate kDay(2008, 3, 5);
const QString kMain = QStringLiteral("05 Wednesday");
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");

// Runs `work` in a child process that is killed (SIGKILL, no clean-up of any kind) when the folder
// swap reaches `step`. True when the child died there.
bool killedAtStep(Step step, bool exchange, const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        PlFileUtil::setFolderReplaceHookForTesting(
            [step](Step reached) {
                if (reached == step)
                    ::raise(SIGKILL);
            },
            exchange);
        work();
        ::_exit(0); // the step was never reached
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The hidden items of a package: what cut-short saves left there.
QStringList hiddenItems(const QString& package)
{
    QStringList names = PlFileUtil::sortedEntryNames(package);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) { return !name.startsWith(QLatin1Char('.')); }),
                names.end());
    return names;
}

// Sets a folder's modification time, which orders the versions left beside a missing folder.
void touchFolder(const QString& path, qint64 secondsAgo)
{
    const timespec when{::time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

class TestPFEntryInterruptedSave : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aSaveKilledAtAnyStepLeavesOldOrNewText_data();
    void aSaveKilledAtAnyStepLeavesOldOrNewText();
    void aMissingFolderIsReadFromTheNewestWholeVersionBesideIt_data();
    void aMissingFolderIsReadFromTheNewestWholeVersionBesideIt();
    void aSaveRemovesTheLeftoversOfWhatItWroteOnly();

private:
    QString journal() const { return m_dir->path() + QStringLiteral("/My Journal"); }
    QString package() const { return journal() + QStringLiteral("/2008/March/05 Wednesday.pfentry"); }
    QString mainFolder() const { return package() + QLatin1Char('/') + kMain + QStringLiteral(".rtfd"); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPFEntryInterruptedSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    auto entry = PFEntry::entryWithDate(kDay, journal(), QStringLiteral("Morning"));
    entry->setMainEntryData(textWithImage(QStringLiteral("old text")));
    QVERIFY(entry->saveEntryData());
    QVERIFY(QFileInfo(mainFolder()).isDir());
}

void TestPFEntryInterruptedSave::cleanup()
{
    PlFileUtil::setFolderReplaceHookForTesting({});
    m_dir.reset();
}

void TestPFEntryInterruptedSave::aSaveKilledAtAnyStepLeavesOldOrNewText_data()
{
    QTest::addColumn<bool>("exchange"); // false: a file system that cannot exchange two folders
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("recovered"); // read from beside the missing folder

    QTest::newRow("exchange, new folder staged")
        << true << Step::Staged << QStringLiteral("old text") << false;
    QTest::newRow("exchange, swapped") << true << Step::Replaced << QStringLiteral("new text") << false;
    QTest::newRow("renames, new folder staged")
        << false << Step::Staged << QStringLiteral("old text") << false;
    QTest::newRow("renames, old folder aside")
        << false << Step::MovedAside << QStringLiteral("new text") << true;
    QTest::newRow("renames, new folder in") << false << Step::Replaced << QStringLiteral("new text") << false;
}

void TestPFEntryInterruptedSave::aSaveKilledAtAnyStepLeavesOldOrNewText()
{
    QFETCH(bool, exchange);
    QFETCH(Step, step);
    QFETCH(QString, expected);
    QFETCH(bool, recovered);

    QVERIFY(killedAtStep(step, exchange, [this] {
        const auto entry = PFEntry::entryWithContentsOfFile(package());
        entry->setMainEntryData(textWithImage(QStringLiteral("new text")));
        entry->saveEntryData();
    }));
    QVERIFY(!hiddenItems(package()).isEmpty());
    QCOMPARE(QFileInfo(mainFolder()).isDir(), !recovered);

    PlLog::Capture log;
    const auto entry = PFEntry::entryWithContentsOfFile(package());
    QVERIFY(entry);
    QCOMPARE(textOf(entry->dataForMainEntry()), textOf(textWithImage(expected)));
    QVERIFY(sameContent(entry->dataForMainEntry(), textWithImage(expected)));
    QVERIFY(!entry->isSessionUnreadable(0));
    QCOMPARE(log.contains(QStringLiteral("Recovered the session file for path:") + mainFolder()), recovered);

    // The next save puts the text back in place and removes everything the kill left.
    QVERIFY(entry->saveEntryData());
    QCOMPARE(hiddenItems(package()), QStringList());
    QVERIFY(sameContent(PFEntry::entryWithContentsOfFile(package())->dataForMainEntry(),
                        textWithImage(expected)));
}

void TestPFEntryInterruptedSave::aMissingFolderIsReadFromTheNewestWholeVersionBesideIt_data()
{
    QTest::addColumn<QStringList>("versions"); // name suffix and text, newest first; "-" cut short
    QTest::addColumn<QString>("expected");     // empty: the session is unreadable

    const auto list = [](std::initializer_list<const char*> items) {
        QStringList strings;
        for (const char* item : items)
            strings.append(QString::fromUtf8(item));
        return strings;
    };
    const QString oldText = QStringLiteral("old text");
    QTest::newRow("staged, newer than the one aside")
        << list({".saving-", "new text", ".old-", "old text"}) << QStringLiteral("new text");
    QTest::newRow("aside, newer than a staged one")
        << list({".old-", "old text", ".saving-", "new text"}) << oldText;
    QTest::newRow("staged one cut short") << list({".saving-", "-", ".old-", "old text"}) << oldText;
    QTest::newRow("unhidden, of earlier versions") << list({"old-", "old text"}) << oldText;
    QTest::newRow("none whole") << list({".saving-", "-", ".old-", "-"}) << QString();
}

void TestPFEntryInterruptedSave::aMissingFolderIsReadFromTheNewestWholeVersionBesideIt()
{
    QFETCH(QStringList, versions);
    QFETCH(QString, expected);
    QVERIFY(QDir(mainFolder()).removeRecursively());
    for (int i = 0; i < versions.size(); i += 2) {
        const QString& kind = versions.at(i);
        // Hidden versions get identifiers of their own (the last digit is the row's index).
        const QString name = kind.startsWith(QLatin1Char('.'))
                                 ? QString(QLatin1Char('.') + kMain + QStringLiteral(".rtfd") + kind +
                                           kId.left(31) + QString::number(i))
                                 : QString(kMain + QStringLiteral(".rtfd.") + kind + kId);
        const QString folder = package() + QLatin1Char('/') + name;
        if (versions.at(i + 1) == QLatin1String("-")) {
            // Cut short while staging: the text is there, the picture it refers to is not.
            const auto whole =
                PlRtfd::packageFromText(textWithImage(QStringLiteral("partial")).value<PlAttributedString>());
            QVERIFY(whole && QDir().mkpath(folder));
            QVERIFY(writeBytes(folder + QStringLiteral("/TXT.rtf"), whole->textFile()));
        } else {
            QVERIFY(PlRtfd::write(textWithImage(versions.at(i + 1)).value<PlAttributedString>(), folder));
        }
        touchFolder(folder, 100 * i);
    }

    PlLog::Capture log;
    const auto entry = PFEntry::entryWithContentsOfFile(package());
    QVERIFY(entry);
    if (expected.isEmpty()) {
        QVERIFY(entry->isSessionUnreadable(0));
        QVERIFY(log.contains(QStringLiteral("Could not read session file for path:") + mainFolder()));
        // The save keeps the session's record and whatever was left of its text.
        QVERIFY(entry->saveEntryData());
        QVERIFY(!QFileInfo::exists(mainFolder()));
        QCOMPARE(PlFileUtil::leftoverFolderVersions(mainFolder()).size(), versions.size() / 2);
        return;
    }
    QCOMPARE(textOf(entry->dataForMainEntry()), textOf(textWithImage(expected)));
    QVERIFY(sameContent(entry->dataForMainEntry(), textWithImage(expected)));
    QVERIFY(log.contains(QStringLiteral("Recovered the session file for path:") + mainFolder()));
    QVERIFY(entry->saveEntryData());
    QVERIFY(QFileInfo(mainFolder()).isDir());
    QCOMPARE(PlFileUtil::leftoverFolderVersions(mainFolder()), QStringList());
}

void TestPFEntryInterruptedSave::aSaveRemovesTheLeftoversOfWhatItWroteOnly()
{
    // A second session whose folder is gone and whose only version beside it does not read whole.
    auto entry = PFEntry::entryWithContentsOfFile(package());
    entry->addSessionWithTitle(QStringLiteral("Evening"), textWithImage(QStringLiteral("evening")));
    QVERIFY(entry->saveEntryData());
    const QString evening = entry->sessionsInfo().at(1).value(QStringLiteral("filename")).toString();
    const QString eveningFolder = package() + QLatin1Char('/') + evening + QStringLiteral(".rtfd");
    const QString eveningAside =
        package() + QStringLiteral("/.") + evening + QStringLiteral(".rtfd.old-") + kId;
    QVERIFY(QDir().rename(eveningFolder, eveningAside));
    QVERIFY(QFile::remove(eveningAside + QLatin1Char('/') + PlRtfd::textFileName));

    // What cut-short saves of the main session and of the property lists left.
    const QStringList mainLeftovers{
        QLatin1Char('.') + kMain + QStringLiteral(".rtf.k3x9q0.saving"),
        QLatin1Char('.') + kMain + QStringLiteral(".jrnl.z1.saving"),
        QLatin1Char('.') + kMain + QStringLiteral(".rtfd.saving-") + kId,
        QLatin1Char('.') + kMain + QStringLiteral(".rtfd.old-") + kId,
        QLatin1Char('.') + PFEntry::sessionsInfoFileName + QStringLiteral(".a1b2.saving"),
    };
    for (const QString& name : mainLeftovers) {
        const QString path = package() + QLatin1Char('/') + name;
        QVERIFY(name.contains(QLatin1String(".rtfd."))
                    ? PlRtfd::write(textWithImage(name).value<PlAttributedString>(), path)
                    : writeBytes(path, "left"));
    }
    const QString marker = package() + QStringLiteral("/.journal_volatile");
    QVERIFY(writeBytes(marker, "marker"));

    entry = PFEntry::entryWithContentsOfFile(package());
    QVERIFY(entry->isSessionUnreadable(1));
    QVERIFY(entry->saveEntryData());
    QCOMPARE(hiddenItems(package()),
             (QStringList{QLatin1Char('.') + evening + QStringLiteral(".rtfd.old-") + kId,
                          QStringLiteral(".journal_volatile")}));

    // Deleting the session takes what was left of it too, so nothing can bring it back.
    entry->removeSessionAtIndex(1);
    QCOMPARE(hiddenItems(package()), QStringList{QStringLiteral(".journal_volatile")});
}

PENLOFT_TEST_MAIN(TestPFEntryInterruptedSave)
#include "tst_pfentryinterruptedsave.moc"
