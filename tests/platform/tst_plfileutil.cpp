#include "HostileFiles.h"
#include "PenloftTest.h"
#include "PlFileUtil.h"
#include "PlPropertyList.h"
#include "PlRichTextCodec.h"
#include "PlTimeStamp.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// While it lives, no file of this process can grow (every write of data fails with EFBIG), as
// on a full disk; root passes every permission check, so this is how a test makes writes fail.
class FilesCannotGrow
{
public:
    FilesCannotGrow() : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit none = m_previous;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FilesCannotGrow()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};

} // namespace

class TestPlFileUtil : public QObject
{
    Q_OBJECT
private slots:
    void atomicWriteReplacesWholeFile();
    void atomicWriteIntoMissingFolderFailsAndReports();
    void atomicWriteThatCannotBeCompletedKeepsTheOldFile_data();
    void atomicWriteThatCannotBeCompletedKeepsTheOldFile();
    void atomicWriteReplacesALinkAndLeavesItsTarget_data();
    void atomicWriteReplacesALinkAndLeavesItsTarget();
    void atomicWriteKeepsTheModeOfTheFileItReplaces();
    void atomicWriteIntoALinkedFolder();
    void readersTakeOnlyRegularFiles_data();
    void readersTakeOnlyRegularFiles();
    void listingsAreSorted();
    void pathComponentCheck_data();
    void pathComponentCheck();
    void lastPathComponent_data();
    void lastPathComponent();
    void pathInsideFolder();
    void replaceFolderSwapsContents_data();
    void replaceFolderSwapsContents();
    void writeLeftoversAreKnownByName_data();
    void writeLeftoversAreKnownByName();
    void referenceSecondsRoundTrip();
    void identifiersAreUpperCaseAndDistinct();
};

void TestPlFileUtil::atomicWriteReplacesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(PlFileUtil::writeFileAtomically(path, "first version"));
    QVERIFY(PlFileUtil::writeFileAtomically(path, "second"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("second"));
}

void TestPlFileUtil::atomicWriteIntoMissingFolderFailsAndReports()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!PlFileUtil::writeFileAtomically(dir.filePath(QStringLiteral("no/such/a.txt")), "x", &error));
    QVERIFY(!error.isEmpty());
}

void TestPlFileUtil::atomicWriteThatCannotBeCompletedKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("followingLink");
    QTest::newRow("atomic write") << false;
    QTest::newRow("atomic write through a link") << true;
}

void TestPlFileUtil::atomicWriteThatCannotBeCompletedKeepsTheOldFile()
{
    // A disk that fills up during the write: the write reports the failure and the file keeps
    // what it held, never an empty or cut-short file.
    QFETCH(bool, followingLink);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.plist"));
    QVERIFY(PlFileUtil::writeFileAtomically(path, "the old, whole contents"));
    QString error;
    bool written = true;
    {
        FilesCannotGrow full;
        const QByteArray data(4096, 'x');
        written = followingLink ? PlFileUtil::writeFileAtomicallyFollowingLink(path, data, &error)
                                : PlFileUtil::writeFileAtomically(path, data, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QCOMPARE(bytesOf(path), QByteArray("the old, whole contents"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("settings.plist")});
}

void TestPlFileUtil::atomicWriteReplacesALinkAndLeavesItsTarget_data()
{
    QTest::addColumn<QString>("target"); // relative to an outside folder; "" for a dangling link
    QTest::newRow("link to a file") << QStringLiteral("letter.txt");
    QTest::newRow("link to a folder") << QStringLiteral("folder");
    QTest::newRow("dangling link") << QString();
}

void TestPlFileUtil::atomicWriteReplacesALinkAndLeavesItsTarget()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString targetPath = outside.filePath(target.isEmpty() ? QStringLiteral("gone") : target);
    if (target == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(targetPath));
        QVERIFY(PlFileUtil::writeFileAtomically(targetPath + QStringLiteral("/inside.txt"), "inside"));
    } else if (!target.isEmpty()) {
        QVERIFY(PlFileUtil::writeFileAtomically(targetPath, "someone else's letter"));
    }
    const QMap<QString, QByteArray> before = [&] {
        QMap<QString, QByteArray> files;
        for (const QString& name : PlFileUtil::sortedEntryNames(outside.path()))
            files.insert(name, bytesOf(outside.filePath(name)));
        return files;
    }();
    const QString path = dir.filePath(QStringLiteral("name.plist"));
    QVERIFY(QFile::link(targetPath, path));

    QString error;
    QVERIFY2(PlFileUtil::writeFileAtomically(path, "new contents", &error), qPrintable(error));
    const QFileInfo written(path);
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QCOMPARE(bytesOf(path), QByteArray("new contents"));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(bytesOf(outside.filePath(it.key())), it.value());
    if (target == QLatin1String("folder"))
        QCOMPARE(bytesOf(targetPath + QStringLiteral("/inside.txt")), QByteArray("inside"));
    else if (target.isEmpty())
        QVERIFY(!QFileInfo::exists(targetPath));
    // Nothing of the write is left beside the file.
    QCOMPARE(PlFileUtil::sortedEntryNames(dir.path()), QStringList{QStringLiteral("name.plist")});
}

void TestPlFileUtil::atomicWriteKeepsTheModeOfTheFileItReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("private.plist"));
    QVERIFY(PlFileUtil::writeFileAtomically(path, "first"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(PlFileUtil::writeFileAtomically(path, "second"));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0600);
    QCOMPARE(bytesOf(path), QByteArray("second"));
}

void TestPlFileUtil::atomicWriteIntoALinkedFolder()
{
    // A folder reached through a link (a journals folder kept on another disk) is written into.
    QTemporaryDir dir;
    QTemporaryDir real;
    const QString linked = dir.filePath(QStringLiteral("linked"));
    QVERIFY(QFile::link(real.path(), linked));
    QVERIFY(PlFileUtil::writeFileAtomically(linked + QStringLiteral("/a.txt"), "inside"));
    QCOMPARE(bytesOf(real.filePath(QStringLiteral("a.txt"))), QByteArray("inside"));
    QVERIFY(QFileInfo(linked).isSymLink());
}

void TestPlFileUtil::readersTakeOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("pipe"); // else a link to /dev/zero
    for (const char* reader : {"property list", "rich text"}) {
        QTest::addRow("%s from a pipe", reader) << QString::fromLatin1(reader) << true;
        QTest::addRow("%s from /dev/zero", reader) << QString::fromLatin1(reader) << false;
    }
}

void TestPlFileUtil::readersTakeOnlyRegularFiles()
{
    QFETCH(QString, reader);
    QFETCH(bool, pipe);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("item"));
    // What a pipe offers is valid, so a reader that took it would succeed.
    const QByteArray fed = reader == QLatin1String("property list")
                               ? PlPropertyList::toXml(QVariantList{QStringLiteral("fed")})
                               : QByteArray("{\\rtf1\\ansi fed\\par}");
    std::unique_ptr<HostileFiles::FedPipe> fifo;
    if (pipe)
        fifo = std::make_unique<HostileFiles::FedPipe>(path, fed);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    QString error;
    const bool read = reader == QLatin1String("property list")
                          ? PlPropertyList::readFile(path, &error).has_value()
                          : PlRichTextCodec::readDocument(path, &error).has_value();
    QVERIFY(!read);
    QVERIFY2(error.contains(QStringLiteral("not a regular file")), qPrintable(error));
}

void TestPlFileUtil::listingsAreSorted()
{
    QTemporaryDir dir;
    for (const char* name : {"zeta", "alpha", ".hidden", "Mid", "beta"})
        QVERIFY(PlFileUtil::writeFileAtomically(dir.filePath(QString::fromLatin1(name)), "x"));
    QCOMPARE(PlFileUtil::sortedEntryNames(dir.path()),
             (QStringList{".hidden", "Mid", "alpha", "beta", "zeta"}));
}

void TestPlFileUtil::pathComponentCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QStringLiteral("My Journal") << true;
    QTest::newRow("unicode") << QStringLiteral("Tagebuch ✓") << true;
    QTest::newRow("leading dot ok") << QStringLiteral(".hidden") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dotdot") << QStringLiteral("..") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("escape") << QStringLiteral("../etc") << false;
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
}

void TestPlFileUtil::pathComponentCheck()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(PlFileUtil::isSafePathComponent(name), safe);
    QCOMPARE(PlFileUtil::childPath(QStringLiteral("/tmp/x"), name).has_value(), safe);
}

void TestPlFileUtil::lastPathComponent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("last");
    QTest::newRow("folder path") << QStringLiteral("/home/u/Penloft/My Journal")
                                 << QStringLiteral("My Journal");
    QTest::newRow("trailing slashes") << QStringLiteral("/home/u/Penloft//") << QStringLiteral("Penloft");
    QTest::newRow("bare name") << QStringLiteral("Penloft") << QStringLiteral("Penloft");
    QTest::newRow("root stays root") << QStringLiteral("//") << QStringLiteral("/");
    QTest::newRow("dot dot is not resolved") << QStringLiteral("/a/b/..") << QStringLiteral("..");
    QTest::newRow("empty") << QString() << QString();
}

void TestPlFileUtil::lastPathComponent()
{
    QFETCH(QString, path);
    QFETCH(QString, last);
    QCOMPARE(PlFileUtil::lastPathComponent(path), last);
}

void TestPlFileUtil::pathInsideFolder()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/inner")));
    QVERIFY(PlFileUtil::pathIsInside(root + QStringLiteral("/inner"), root));
    QVERIFY(PlFileUtil::pathIsInside(root, root));
    QVERIFY(PlFileUtil::pathIsInside(root + QStringLiteral("/inner/../inner/x"), root));
    QVERIFY(!PlFileUtil::pathIsInside(dir.filePath(QStringLiteral("rootless")), root));
    QVERIFY(!PlFileUtil::pathIsInside(root + QStringLiteral("/../other"), root));
}

void TestPlFileUtil::replaceFolderSwapsContents_data()
{
    QTest::addColumn<bool>("exchange");  // false: a file system without RENAME_EXCHANGE
    QTest::addColumn<QString>("before"); // what is at the path: "folder", "link" or "nothing"
    for (const bool exchange : {true, false}) {
        for (const QString& before :
             {QStringLiteral("folder"), QStringLiteral("link"), QStringLiteral("nothing")})
            QTest::addRow("%s, %s", exchange ? "exchange" : "renames", qPrintable(before))
                << exchange << before;
    }
}

void TestPlFileUtil::replaceFolderSwapsContents()
{
    QFETCH(bool, exchange);
    QFETCH(QString, before);
    PlFileUtil::setFolderReplaceHookForTesting({}, exchange);
    const auto restore = qScopeGuard([] { PlFileUtil::setFolderReplaceHookForTesting({}); });
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString target = dir.filePath(QStringLiteral("pkg.rtfd"));
    const QString linked = outside.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(linked));
    QVERIFY(PlFileUtil::writeFileAtomically(linked + QStringLiteral("/kept.txt"), "kept"));
    if (before == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(PlFileUtil::writeFileAtomically(target + QStringLiteral("/old.txt"), "old"));
    } else if (before == QLatin1String("link")) {
        QVERIFY(QFile::link(linked, target));
    }
    const std::optional<QString> staged = PlFileUtil::makeStagingFolder(target);
    QVERIFY(staged);
    QVERIFY(PlFileUtil::writeFileAtomically(*staged + QStringLiteral("/TXT.rtf"), "new"));

    QVector<PlFileUtil::FolderReplaceStep> steps;
    PlFileUtil::setFolderReplaceHookForTesting(
        [&](PlFileUtil::FolderReplaceStep step) { steps.append(step); }, exchange);
    QVERIFY(PlFileUtil::replaceFolder(*staged, target));
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(PlFileUtil::sortedEntryNames(target), QStringList{QStringLiteral("TXT.rtf")});
    // Nothing is left beside it, and a link's target is never entered.
    QCOMPARE(PlFileUtil::sortedEntryNames(dir.path()), QStringList{QStringLiteral("pkg.rtfd")});
    QCOMPARE(bytesOf(linked + QStringLiteral("/kept.txt")), QByteArray("kept"));
    // Only the road without exchange has a moment with nothing at the path.
    using Step = PlFileUtil::FolderReplaceStep;
    const bool twoRenames = !exchange && before != QLatin1String("nothing");
    QCOMPARE(steps.contains(Step::MovedAside), twoRenames);
}

void TestPlFileUtil::writeLeftoversAreKnownByName_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("leftover"); // of "A.rtf" or "A.rtfd"
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("file being written") << QStringLiteral(".A.rtf.k3x9q0.saving") << true;
    QTest::newRow("folder being staged") << QStringLiteral(".A.rtfd.saving-") + id << true;
    QTest::newRow("folder moved aside") << QStringLiteral(".A.rtfd.old-") + id << true;
    QTest::newRow("folder moved aside, unhidden") << QStringLiteral("A.rtfd.old-") + id << true;
    QTest::newRow("the item itself") << QStringLiteral("A.rtfd") << false;
    QTest::newRow("another item's file") << QStringLiteral(".AB.rtf.k3x9q0.saving") << false;
    QTest::newRow("another item's folder") << QStringLiteral(".A.rtfd2.saving-") + id << false;
    QTest::newRow("dots in the random part") << QStringLiteral(".A.rtf.x.y.saving") << false;
    QTest::newRow("short identifier") << QStringLiteral(".A.rtfd.old-0123") << false;
    QTest::newRow("lock marker") << QStringLiteral(".journal_volatile") << false;
}

void TestPlFileUtil::writeLeftoversAreKnownByName()
{
    QFETCH(QString, item);
    QFETCH(bool, leftover);
    QTemporaryDir dir;
    const QString path = dir.filePath(item);
    const bool folder = item.contains(QLatin1String("rtfd"));
    if (folder) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(PlFileUtil::writeFileAtomically(path + QStringLiteral("/TXT.rtf"), "text"));
    } else {
        QVERIFY(PlFileUtil::writeFileAtomically(path, "text"));
    }
    const QStringList versions = PlFileUtil::leftoverFolderVersions(dir.filePath(QStringLiteral("A.rtfd")));
    QCOMPARE(versions.contains(path), leftover && folder);
    QCOMPARE(
        PlFileUtil::removeWriteLeftovers(dir.path(), {QStringLiteral("A.rtf"), QStringLiteral("A.rtfd")}),
        leftover ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !leftover);
}

void TestPlFileUtil::referenceSecondsRoundTrip()
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    QCOMPARE(PlTimeStamp::toReferenceSeconds(reference), 0.0);
    const QDateTime later(QDate(2026, 12, 17), QTime(10, 30, 15, 250), QTimeZone::utc());
    QCOMPARE(PlTimeStamp::fromReferenceSeconds(PlTimeStamp::toReferenceSeconds(later)), later);
    QCOMPARE(PlTimeStamp::fromReferenceSeconds(-978307200.0).toSecsSinceEpoch(), qint64(0));
}

void TestPlFileUtil::identifiersAreUpperCaseAndDistinct()
{
    const QString a = PlIdentifier::makeUnique();
    const QString b = PlIdentifier::makeUnique();
    QCOMPARE(a.size(), 36);
    QCOMPARE(a, a.toUpper());
    QVERIFY(a != b);
}

PENLOFT_TEST_MAIN(TestPlFileUtil)
#include "tst_plfileutil.moc"
