/*
 * Tests the file utilities against real temporary folders: atomic writes, reads limited to regular
 * files, path checks, folder replacement, leftover cleanup and folder moves, with short checks of
 * time stamps and identifiers at the end. The move tests share one pattern: build a small tree,
 * describe it as sorted text lines, run the move, and compare descriptions taken afterwards with
 * the first. Failures are provoked through small scope objects that change process-wide state,
 * such as the file size limit or the switch that makes moves copy, and undo it when they go out of
 * scope. Where such an object stands relative to the call and the checks is therefore part of the
 * test.
 */
#include "HostileFiles.h"
#include "PenloftTest.h"
#include "PlFileUtil.h"
#include "PlPropertyList.h"
#include "PlRichTextCodec.h"
#include "PlTimeStamp.h"
#include "UndeletableFolder.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>

#include <csignal>
#include <memory>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// An unreadable path and an empty file both give an empty array, so a comparison with an empty
// result does not prove that the file exists. A folder also gives an empty array, because QFile
// cannot open it for reading.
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
    // The signal has to be ignored before the limit drops: by default SIGXFSZ ends the process,
    // and only when it is ignored does the write return EFBIG to the code being tested.
    FilesCannotGrow() : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit none = m_previous;
        // Only the soft limit goes to 0. The hard limit keeps its old value, so the destructor can
        // raise the soft limit again without privileges.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Undoes the constructor in reverse: the limit is lifted first, so there is no moment when the
    // low limit and the old signal handler are both in force.
    ~FilesCannotGrow()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit and the handler a second time, at a moment nobody expects.
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

private:
    // The whole structure is kept, hard limit included, because setrlimit sets both values at
    // once.
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};

// The "user." prefix is the namespace in which Linux lets an ordinary process set extended
// attributes on its own files and folders.
const char kPackageAttribute[] = "user.penloft.finderflags";

// Every item below a folder as one line: kind, mode, modification time, size, bytes' hash, link
// target and extended attributes. Two folders with the same lines hold the same things.
QStringList describeTree(const QString& root)
{
    // lstat describes the root itself even if it is a link. A missing root gives an empty list, so
    // two missing folders would compare equal; the tests avoid that by taking their first
    // description from a tree they have just built.
    struct stat rootInfo = {};
    if (::lstat(QFile::encodeName(root).constData(), &rootInfo) != 0)
        return {};
    // The root gets its own line, named ".", since the iterator below returns only what is inside
    // it. Callers that count items therefore subtract one from the size of the list.
    QStringList lines{
        QStringLiteral(". mode %1 time %2").arg(rootInfo.st_mode, 0, 8).arg(rootInfo.st_mtim.tv_sec)};
    // Hidden brings in dot files, and System brings in broken links and named pipes, which Qt
    // otherwise leaves out. Links to folders are listed but not entered, because FollowSymlinks is
    // not given.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray native = QFile::encodeName(path);
        struct stat info = {};
        ::lstat(native.constData(), &info);
        // Paths are relative to the root, so a tree gives the same lines at its old and its new
        // place. The access time is left out because reading a file to hash it may change it.
        QString line = QDir(root).relativeFilePath(path) + QStringLiteral(" mode %1 time %2.%3")
                                                               .arg(info.st_mode, 0, 8)
                                                               .arg(info.st_mtim.tv_sec)
                                                               .arg(info.st_mtim.tv_nsec);
        if (S_ISLNK(info.st_mode)) {
            char target[4096] = {};
            const ssize_t length = ::readlink(native.constData(), target, sizeof target);
            // readlink does not end the text with a zero byte and returns -1 on failure, so the
            // length is passed explicitly and clamped to 0. The link text is compared as it
            // stands, which also works for a link that leads nowhere.
            line += QStringLiteral(" -> ") +
                    QFile::decodeName(QByteArray(target, int(std::max<ssize_t>(length, 0))));
        } else if (S_ISREG(info.st_mode)) {
            // Size and hash are given for regular files alone. A folder's size depends on the file
            // system, and opening a named pipe to read it could block.
            line += QStringLiteral(" %1 bytes %2")
                        .arg(info.st_size)
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Sha1).toHex()));
        }
        char value[64] = {};
        // The call looks at a link itself, not at its target. It returns -1 if the attribute is
        // absent or the file system has none, and the line then says nothing of flags. The two
        // bytes 0x20 0x00 set by makeTreeToMove appear as " flags 2000".
        const ssize_t length = ::lgetxattr(native.constData(), kPackageAttribute, value, sizeof value);
        if (length > 0)
            line += QStringLiteral(" flags ") + QString::fromLatin1(QByteArray(value, int(length)).toHex());
        lines.append(line);
    }
    // The iterator promises no order, and a copied folder may list its items differently from the
    // original, so unsorted lists could differ for equal trees.
    lines.sort();
    return lines;
}

// A journals folder in small: nested folders, files with their own modes and times, a hidden
// file, an empty folder, a link inside and a dangling link, a package flag where the file system
// keeps it, and enough files for the progress to be reported more than once.
void makeTreeToMove(const QString& root)
{
    // A failed QVERIFY marks the running test as failed but returns only from this helper, so the
    // calling test carries on with an incomplete tree.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/My Journal/2024/03/2024-03-05.pfentry")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/empty")));
    const QString package = root + QStringLiteral("/My Journal/2024/03/2024-03-05.pfentry");
    QVERIFY(PlFileUtil::writeFileAtomically(package + QStringLiteral("/Session.rtf"), "{\\rtf1 Dear diary}"));
    QVERIFY(PlFileUtil::writeFileAtomically(root + QStringLiteral("/.Journal_dongle"), QByteArray(516, 'Q')));
    QVERIFY(QFile::setPermissions(package + QStringLiteral("/Session.rtf"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // With the 150 notes the tree has 159 items below the root: four nested folders, Session.rtf,
    // .Journal_dongle, the empty folder, two links and the notes. Progress is expected every 100
    // items, so fewer than 100 in all would leave no report between the first and the last.
    for (int i = 0; i < 150; ++i)
        QVERIFY(PlFileUtil::writeFileAtomically(root + QStringLiteral("/My Journal/note %1.txt").arg(i),
                                                QByteArray::number(i)));
    QVERIFY(QFile::link(QStringLiteral("My Journal/2024"), root + QStringLiteral("/latest year")));
    QVERIFY(QFile::link(QStringLiteral("/no/such/place"), root + QStringLiteral("/dangling")));
    // The result of setting the attribute is not checked, so the tree can also be built where the
    // file system refuses user attributes; describeTree then leaves the flags out.
    const unsigned char flags[2] = {0x20, 0x00};
    ::setxattr(QFile::encodeName(package).constData(), kPackageAttribute, flags, sizeof flags, 0);
    // Times the copy cannot get by accident: set last, folders after their contents.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    // An item's path is longer than that of the folder holding it, so sorting by falling length
    // puts contents before their folder. The root is appended after the sort and comes last.
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    paths.append(root);
    for (const QString& path : std::as_const(paths)) {
        // The first entry is the access time, the second the modification time, which describeTree
        // compares. Its 123456789 nanoseconds show up a copy that keeps whole seconds only.
        // AT_SYMLINK_NOFOLLOW dates a link itself and not what it points to.
        const struct timespec times[2] = {{1000000000, 0}, {1100000000, 123456789}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// Hidden leftovers of a move (staging or set-aside folders) in a folder.
QStringList hiddenItems(const QString& folder)
{
    // Looks at one level only, so the hidden .Journal_dongle inside a moved tree is not taken for
    // a leftover when the folder around that tree is checked.
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

bool onAnotherFileSystem(const QString& a, const QString& b)
{
    // Two paths are on different file systems when their device numbers differ. If either path
    // cannot be examined the answer is false, and the test that asks is then skipped.
    struct stat first = {};
    struct stat second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev != second.st_dev;
}

// While it lives, moves within one file system take the copying road.
class MovesCopy
{
public:
    // The switch is global to PlFileUtil, so the object must exist before moveFolder is called.
    // Passing false sets the switch off explicitly, which lets a data row choose the road with one
    // line.
    explicit MovesCopy(bool on) { PlFileUtil::setMovesAlwaysCopyForTesting(on); }
    // Sets the switch to false and not to its earlier value, so if two of these were nested, the
    // end of the inner one would also end the effect of the outer one.
    ~MovesCopy() { PlFileUtil::setMovesAlwaysCopyForTesting(false); }
    MovesCopy(const MovesCopy&) = delete;
    MovesCopy& operator=(const MovesCopy&) = delete;
};

} // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills a table
// for the slot of the same name, which then runs once per row and fetches the columns by name, so
// the name and type in QFETCH must match those in addColumn.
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
    void aNamedPipeIsRefusedUnopened();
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
    void moveFolderNeverReplaces_data();
    void moveFolderNeverReplaces();
    void moveFolderKeepsEverything_data();
    void moveFolderKeepsEverything();
    void moveFolderIsUndoneWhenTheNewPlaceIsNotRecorded_data();
    void moveFolderIsUndoneWhenTheNewPlaceIsNotRecorded();
    void copyFailingPartWayLeavesTheSourceWhole();
    void sourceThatCannotBeRemovedIsReportedAsLeftover();
    void referenceSecondsRoundTrip();
    void identifiersAreUpperCaseAndDistinct();
};

void TestPlFileUtil::atomicWriteReplacesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    // The first text is longer than the second on purpose: a write over the old bytes without
    // truncation would leave "secondversion" here.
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
        // The limit covers every file of the process, a test log sent to a file included, so the
        // block ends before the first check can report anything.
        FilesCannotGrow full;
        const QByteArray data(4096, 'x');
        // The row chooses between the two writing functions; both must keep the same promise for
        // the same file.
        written = followingLink ? PlFileUtil::writeFileAtomicallyFollowingLink(path, data, &error)
                                : PlFileUtil::writeFileAtomically(path, data, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QCOMPARE(bytesOf(path), QByteArray("the old, whole contents"));
    // Hidden entries are listed too, so an unfinished temporary file left beside the settings
    // fails the test even if its name starts with a dot.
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
    // For the dangling row the path leads to "gone", which is never created. The later check that
    // it still does not exist would catch a write that went through the link and made its target.
    const QString targetPath = outside.filePath(target.isEmpty() ? QStringLiteral("gone") : target);
    if (target == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(targetPath));
        QVERIFY(PlFileUtil::writeFileAtomically(targetPath + QStringLiteral("/inside.txt"), "inside"));
    } else if (!target.isEmpty()) {
        QVERIFY(PlFileUtil::writeFileAtomically(targetPath, "someone else's letter"));
    }
    // Taken after the target exists and before the write. In the folder row the map holds "folder"
    // with empty bytes, so its inner file needs a check of its own; in the dangling row the map is
    // empty and the comparing loop does nothing.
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
    // Both questions are needed: isFile follows links and would also be true for a link to a
    // regular file, while isSymLink looks at the path itself.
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
    // The mask drops the file type bits, so only the permission bits and the three special bits
    // are compared. Replacing a file puts a new one in its place, which would not have the old
    // mode unless the write carried it over.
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
    // A link in the folder part of the path is followed and stays a link, unlike a link at the
    // last component, which the write replaces.
    QVERIFY(QFileInfo(linked).isSymLink());
}

void TestPlFileUtil::readersTakeOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("pipe"); // else a link to /dev/zero
    // Two readers and two kinds of item give four rows. The device is reached through a link, so a
    // check that stopped at the link without looking at what it leads to would not recognise it.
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
    // Declared after the folder, so the pipe's feeder is destroyed before the folder is removed.
    // It stays null in the /dev/zero rows.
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
    // A failed read alone would prove too little, since it could come from a parse error. The
    // message shows that the item was refused for its kind.
    QVERIFY2(error.contains(QStringLiteral("not a regular file")), qPrintable(error));
}

void TestPlFileUtil::aNamedPipeIsRefusedUnopened()
{
    // An open of a pipe, however short, lets a writer that waits for a reader in and on: the
    // pipe's opens show in inotify, which counts opens of any kind of file.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    // Without IN_NONBLOCK the read at the end would wait for ever in the good case, where no event
    // ever comes.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    // A failing QVERIFY returns at once, so the descriptor is closed by a guard and not at the end
    // of the function.
    const auto closeWatcher = qScopeGuard([watcher] { ::close(watcher); });
    QVERIFY(::inotify_add_watch(watcher, path.constData(), IN_OPEN) >= 0);

    QString error;
    QVERIFY(!PlFileUtil::readRegularFile(QFile::decodeName(path), &error));
    QVERIFY2(error.contains(QStringLiteral("not a regular file")), qPrintable(error));
    char events[4096];
    // With no event queued a non-blocking read returns -1 and sets errno to EAGAIN. Had the pipe
    // been opened even once, the read would return the size of an event instead.
    QCOMPARE(::read(watcher, events, sizeof events), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
}

void TestPlFileUtil::listingsAreSorted()
{
    QTemporaryDir dir;
    for (const char* name : {"zeta", "alpha", ".hidden", "Mid", "beta"})
        QVERIFY(PlFileUtil::writeFileAtomically(dir.filePath(QString::fromLatin1(name)), "x"));
    // The order is by character code, and hidden names are included: "." comes before capitals,
    // and capitals before small letters. An order that ignored case would put "Mid" after "beta".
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
    // System calls end a name at the first zero character, so "a", zero, "b" would reach the file
    // system as plain "a", a different item from the one named.
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
}

void TestPlFileUtil::pathComponentCheck()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(PlFileUtil::isSafePathComponent(name), safe);
    // childPath must agree with the check in every row: it gives a path for an accepted name and
    // no value for a refused one, so a caller cannot get a joined path that leaves the folder.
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
    // The function works on the text alone. Resolving the path would turn "/a/b/.." into "/a" and
    // give "a" instead of "..".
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
    // The last part, "x", does not exist, so the answer cannot depend on the item being there.
    // After resolving, the path is root/inner/x, while "/../other" below leads out of the root.
    QVERIFY(PlFileUtil::pathIsInside(root + QStringLiteral("/inner/../inner/x"), root));
    // "rootless" begins with the same letters as "root" but is a sibling, so a plain comparison of
    // text prefixes would wrongly accept it.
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
    // Runs on every way out, a failed check included, so neither the forced road nor the hook,
    // which refers to the local list of steps, stays set for later tests.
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
    // The recording hook is set only once staging is finished, and the exchange choice has to be
    // passed again because each call sets both.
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
    // True for two of the six rows, "renames, folder" and "renames, link": something stands at the
    // path and has to be moved aside before the new folder can take its place.
    const bool twoRenames = !exchange && before != QLatin1String("nothing");
    QCOMPARE(steps.contains(Step::MovedAside), twoRenames);
}

void TestPlFileUtil::writeLeftoversAreKnownByName_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("leftover"); // of "A.rtf" or "A.rtfd"
    // 32 hexadecimal digits, the length the folder rows count as a real identifier; the row with
    // only "0123" must not match.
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
    // The name decides what is created: rows with "rtfd" get a folder with a file in it, so
    // removal has to cope with a folder that is not empty, and the others get a plain file.
    const bool folder = item.contains(QLatin1String("rtfd"));
    if (folder) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(PlFileUtil::writeFileAtomically(path + QStringLiteral("/TXT.rtf"), "text"));
    } else {
        QVERIFY(PlFileUtil::writeFileAtomically(path, "text"));
    }
    // Asked before the cleanup, which deletes what this call should find. Only folders count as
    // versions, so the ".saving" file of A.rtf is a leftover but not listed here.
    const QStringList versions = PlFileUtil::leftoverFolderVersions(dir.filePath(QStringLiteral("A.rtfd")));
    QCOMPARE(versions.contains(path), leftover && folder);
    // Both names are passed together, although "A.rtf" is the beginning of "A.rtfd". The count
    // must still be 1, so a leftover of one may not be counted for the other as well.
    QCOMPARE(
        PlFileUtil::removeWriteLeftovers(dir.path(), {QStringLiteral("A.rtf"), QStringLiteral("A.rtfd")}),
        leftover ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !leftover);
}

void TestPlFileUtil::referenceSecondsRoundTrip()
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    QCOMPARE(PlTimeStamp::toReferenceSeconds(reference), 0.0);
    // The 250 milliseconds test the fraction. A quarter of a second is exact in binary floating
    // point, so the round trip can be compared for equality.
    const QDateTime later(QDate(2026, 12, 17), QTime(10, 30, 15, 250), QTimeZone::utc());
    QCOMPARE(PlTimeStamp::fromReferenceSeconds(PlTimeStamp::toReferenceSeconds(later)), later);
    // The reference date is the start of 2001 in UTC. The Unix epoch lies 11323 days earlier, and
    // 11323 times 86400 seconds is 978307200, hence the negative value for second 0.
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

void TestPlFileUtil::moveFolderNeverReplaces_data()
{
    QTest::addColumn<bool>("copying");
    QTest::addColumn<QString>("kind"); // what stands at the target
    for (const bool copying : {false, true}) {
        const char* road = copying ? "across file systems" : "one file system";
        QTest::addRow("%s, empty folder", road) << copying << QStringLiteral("empty folder");
        QTest::addRow("%s, file", road) << copying << QStringLiteral("file");
        QTest::addRow("%s, dangling link", road) << copying << QStringLiteral("link");
    }
}

void TestPlFileUtil::moveFolderNeverReplaces()
{
    // A plain rename() replaces an empty folder without a word; nothing at the target may go.
    QFETCH(bool, copying);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Penloft"));
    const QString target = dir.filePath(QStringLiteral("elsewhere/Penloft"));
    QVERIFY(QDir().mkpath(source));
    QVERIFY(PlFileUtil::writeFileAtomically(source + QStringLiteral("/entry.txt"), "words"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    if (kind == QLatin1String("empty folder"))
        QVERIFY(QDir().mkpath(target));
    else if (kind == QLatin1String("file"))
        QVERIFY(PlFileUtil::writeFileAtomically(target, "someone else's"));
    else
        QVERIFY(QFile::link(QStringLiteral("/nowhere"), target));
    const QStringList sourceBefore = describeTree(source);
    // The folder around the target is described, not the target alone, so a staging folder left
    // beside it would show as an extra line.
    const QStringList targetParentBefore = describeTree(dir.filePath(QStringLiteral("elsewhere")));

    MovesCopy road(copying);
    bool placed = false;
    PlFileUtil::MoveOptions options;
    // The assignment also serves as the return value, so the callback would accept the move. It
    // must not be reached at all, since nothing may be recorded for a move that did not happen.
    options.placed = [&] { return placed = true; };
    const PlFileUtil::MoveResult result = PlFileUtil::moveFolder(source, target, options);

    QVERIFY(!result.moved);
    QVERIFY(!placed);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(describeTree(source), sourceBefore);
    QCOMPARE(describeTree(dir.filePath(QStringLiteral("elsewhere"))), targetParentBefore);
}

void TestPlFileUtil::moveFolderKeepsEverything_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("one file system") << QStringLiteral("rename");
    QTest::newRow("across file systems (seam)") << QStringLiteral("seam");
    QTest::newRow("across file systems (/dev/shm)") << QStringLiteral("shm");
}

void TestPlFileUtil::moveFolderKeepsEverything()
{
    QFETCH(QString, road);
    QTemporaryDir dir;
    std::unique_ptr<QTemporaryDir> shm;
    QString targetFolder = dir.filePath(QStringLiteral("new place"));
    if (road == QLatin1String("shm")) {
        shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/penloft-move-XXXXXX"));
        // /dev/shm may be missing or lie on the same file system as the temporary folder. The row
        // would then not cross file systems and prove nothing, so it is skipped.
        if (!shm->isValid() || !onAnotherFileSystem(shm->path(), dir.path()))
            QSKIP("/dev/shm is not a separate file system here");
        targetFolder = shm->filePath(QStringLiteral("new place"));
    }
    QVERIFY(QDir().mkpath(targetFolder));
    const QString source = dir.filePath(QStringLiteral("Penloft"));
    const QString target = targetFolder + QStringLiteral("/Penloft");
    makeTreeToMove(source);
    const QStringList before = describeTree(source);

    MovesCopy copying(road == QLatin1String("seam"));
    QList<QPair<qint64, qint64>> progress;
    bool sourceStillThereWhenPlaced = false;
    bool targetWholeWhenPlaced = false;
    PlFileUtil::MoveOptions options;
    options.progress = [&](qint64 done, qint64 total) { progress.append({done, total}); };
    // Findings are stored and checked later, because QVERIFY returns without a value on failure
    // and cannot be used in a callback that returns a bool. Returning true accepts the new place.
    options.placed = [&] {
        sourceStillThereWhenPlaced = QFileInfo::exists(source);
        targetWholeWhenPlaced = describeTree(target) == before;
        return true;
    };
    const PlFileUtil::MoveResult result = PlFileUtil::moveFolder(source, target, options);

    QVERIFY2(result.moved, qPrintable(result.error));
    QVERIFY(result.leftover.isEmpty());
    QVERIFY(targetWholeWhenPlaced);
    QCOMPARE(describeTree(target), before);
    // exists follows links and is false for a dangling one, so the second question makes sure that
    // no link was left at the old path either.
    QVERIFY(!QFileInfo::exists(source) && !QFileInfo(source).isSymLink());
    QCOMPARE(hiddenItems(dir.path()), QStringList());
    QCOMPARE(hiddenItems(targetFolder), QStringList());
    if (road == QLatin1String("rename")) {
        QVERIFY(progress.isEmpty());
        return;
    }
    // Copying: the source stays until the copy is in place; progress from 0 to all, every 100.
    QVERIFY(sourceStillThereWhenPlaced);
    // For this tree the description has 160 lines, which gives a total of 159. The expected
    // reports include (0, 159), (100, 159) and (159, 159).
    const qint64 total = before.size() - 1; // the folder itself is not counted
    QCOMPARE(progress.constFirst(), qMakePair(qint64(0), total));
    QVERIFY(progress.contains(qMakePair(qint64(100), total)));
    QCOMPARE(progress.constLast(), qMakePair(total, total));
}

void TestPlFileUtil::moveFolderIsUndoneWhenTheNewPlaceIsNotRecorded_data()
{
    QTest::addColumn<bool>("copying");
    QTest::newRow("one file system") << false;
    QTest::newRow("across file systems (seam)") << true;
}

void TestPlFileUtil::moveFolderIsUndoneWhenTheNewPlaceIsNotRecorded()
{
    QFETCH(bool, copying);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Penloft"));
    const QString target = dir.filePath(QStringLiteral("new place/Penloft"));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    makeTreeToMove(source);
    const QStringList before = describeTree(source);

    MovesCopy road(copying);
    PlFileUtil::MoveOptions options;
    // Returning false says that the new place could not be recorded. moveFolder must then report
    // failure and leave the tree at its old path, with the same modes and times, whichever road it
    // took.
    options.placed = [] { return false; };
    const PlFileUtil::MoveResult result = PlFileUtil::moveFolder(source, target, options);

    QVERIFY(!result.moved);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(describeTree(source), before);
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(hiddenItems(dir.path()), QStringList());
    QCOMPARE(hiddenItems(QFileInfo(target).path()), QStringList());
}

void TestPlFileUtil::copyFailingPartWayLeavesTheSourceWhole()
{
    // A named pipe cannot be copied: the copy stops there, after some files went across.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Penloft"));
    const QString targetFolder = dir.filePath(QStringLiteral("new place"));
    makeTreeToMove(source);
    // The name places the pipe late: "." sorts before "0", so it falls between "note 5.txt" and
    // "note 50.txt". In a depth-first walk by name 102 items come first: .Journal_dongle, five
    // from My Journal down to Session.rtf, and 96 notes. That is enough for the report at 100.
    QVERIFY(::mkfifo(QFile::encodeName(source + QStringLiteral("/My Journal/note 5.txt.pipe")).constData(),
                     0600) == 0);
    QVERIFY(QDir().mkpath(targetFolder));
    // Described after the pipe is made, because adding it changes the modification time of My
    // Journal that makeTreeToMove had set.
    const QStringList before = describeTree(source);

    MovesCopy copying(true);
    qint64 copiedBeforeFailure = 0;
    PlFileUtil::MoveOptions options;
    // Each report overwrites the last, so the variable ends with the highest count reached before
    // the failure. It shows that copying had really begun and that there was something to clean
    // up.
    options.progress = [&](qint64 done, qint64) { copiedBeforeFailure = done; };
    const PlFileUtil::MoveResult result =
        PlFileUtil::moveFolder(source, targetFolder + QStringLiteral("/Penloft"), options);

    QVERIFY(!result.moved);
    QVERIFY2(result.error.contains(QStringLiteral("note 5.txt.pipe")), qPrintable(result.error));
    QVERIFY(copiedBeforeFailure >= 100);
    QCOMPARE(describeTree(source), before);
    QCOMPARE(QDir(targetFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestPlFileUtil::sourceThatCannotBeRemovedIsReportedAsLeftover()
{
    QTemporaryDir dir;
    // The source gets a folder of its own around it, so blocking removal there does not touch the
    // temporary folder in which the target has to be created.
    const QString outer = dir.filePath(QStringLiteral("outer"));
    const QString source = outer + QStringLiteral("/Penloft");
    const QString target = dir.filePath(QStringLiteral("Penloft"));
    makeTreeToMove(source);
    const QStringList before = describeTree(source);

    MovesCopy copying(true);
    PlFileUtil::MoveResult result;
    {
        // The block limits the guard to the move itself; the checks and the removal of the
        // temporary folder come after it has ended.
        UndeletableFolder guard(outer);
        if (!guard.isActive())
            QSKIP("no way to make a folder undeletable here");
        result = PlFileUtil::moveFolder(source, target);
    }
    // A move can succeed and still carry an error text: the copy is complete and in use, and only
    // the old folder remains, named in leftover. Callers must therefore judge success by moved and
    // not by an empty error.
    QVERIFY(result.moved);
    QCOMPARE(result.leftover, source);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(describeTree(target), before);
    QCOMPARE(hiddenItems(dir.path()), QStringList());
}

// The .moc file included below holds the meta-object code of the test class. It is needed because
// the class with Q_OBJECT is declared in this source file and not in a header.
PENLOFT_TEST_MAIN(TestPlFileUtil)
#include "tst_plfileutil.moc"
