/*
 * Runs the file helpers against real files in scratch folders: picking free names, flags kept in
 * an extended attribute, date bumps, folder creation, disk usage and standard folder lookups.
 * Setup fixes the machine-wide XDG folders and probes for attribute support before the tests
 * start. Results are checked through separate system calls such as lstat and getxattr, so a helper
 * isn't judged by its own reading. Most tests share one scratch folder and the process
 * environment, so item names must not clash, and a changed variable, umask or settings file has to
 * be put back.
 */
#include "PenloftTest.h"
#include "TWKFileManagerUtils.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace TWKFileManagerUtils;

namespace {

// Nanoseconds per second, in 64 bits so that products with present-day epoch seconds fit:
// 1797500000 * kSecond is about 1.8e18, below the limit of about 9.2e18.
constexpr qint64 kSecond = 1000000000;

// Opening with WriteOnly truncates, so an existing file loses its old contents. A failed open or a
// short write gives false.
bool writeFile(const QString& path, const QByteArray& data = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// An unreadable file and an empty one both give an empty array, so compare the result only with
// contents that aren't empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The raw flags attribute, or nothing when the item has none.
std::optional<QByteArray> flagsAttribute(const QString& path)
{
    // A value longer than 16 bytes makes getxattr fail, and it would then be reported as absent,
    // just as for a missing item.
    char buffer[16];
    const ssize_t length =
        ::getxattr(QFile::encodeName(path).constData(), TWKFinderFlagsAttributeName, buffer, sizeof buffer);
    if (length < 0)
        return std::nullopt;
    // The explicit length keeps zero bytes, which a plain C string would end at; a flags word of
    // 40 00 must come back as two bytes.
    return QByteArray(buffer, length);
}

// Uses lstat, so a symbolic link is described itself and not its target.
struct stat statOf(const QString& path)
{
    // Zeroed first, so an item that can't be read shows as zero size, blocks and times instead of
    // stack garbage.
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

qint64 modificationNanoseconds(const QString& path)
{
    const struct stat st = statOf(path);
    // The cast comes before the multiplication so that it is done in 64 bits whatever the width of
    // time_t.
    return qint64(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
}

// Expects a time that isn't negative: a negative remainder would be no valid nanosecond field.
bool setModificationNanoseconds(const QString& path, qint64 ns)
{
    // The first entry is the access time, which UTIME_OMIT leaves as it is; only the modification
    // time is written. 1500000000 ns is split into 1 second and 500000000 ns.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / kSecond), long(ns % kSecond)}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Wall clock time on the same scale as modificationNanoseconds, so the two can be compared
// directly.
qint64 nowNanoseconds()
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * kSecond + now.tv_nsec;
}

quint64 allocated(const QString& path)
{
    // On Linux st_blocks counts units of 512 bytes whatever the file system's own block size, so 8
    // blocks are 4096 bytes.
    return quint64(statOf(path).st_blocks) * 512;
}

// Day, hours, minutes, seconds and milliseconds: "17-09-05-03-042".
const QString kStampPattern = QStringLiteral("\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{3}");

} // namespace

// Qt Test runs the private slots in the order of declaration and feeds each slot from the one of
// the same name ending in _data, row by row. A failed check returns from the current function, so
// clean-up that later tests rely on has to come before the checks.
class TestTWKFileManagerUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void freeNameByIndex_data();
    void freeNameByIndex();
    void freeNameByTimestampWaitsForAFreeStamp();
    void timestampNameWithIndex_data();
    void timestampNameWithIndex();
    void timestampIsZeroPaddedDigits();

    void visibilityTogglesThroughTheAttribute();
    void dotNamesAreInvisible();
    void dotNamesStayInvisibleWhateverTheFlags();
    void packageFlagOnlyOnFolders();
    void flagChangesBumpTheParentDate();
    void flagChangesRefusedWhereAttributesAreNot();

    void bumpKeepsSubSecondPrecision();
    void bumpOnAnEqualTimeAddsOneSecond();

    void directoryCreationMakesIntermediateFolders();
    void directoryCreationRefusesWhatIsInTheWay_data();
    void directoryCreationRefusesWhatIsInTheWay();
    void directoryCreationAppliesPermissions();
    void symbolicLinksAreRecognised();

    void sizeIsAllocatedSpaceWithoutEnteringLinkedFolders();
    void sizeOfNothingIsZero();

    void standardFoldersFollowXdg_data();
    void standardFoldersFollowXdg();
    void namedLookupsUseTheirFolders();
    void userDirsFileMovesDocuments();
    void lookupsCreateNothing();
    void appSupportFolderIsCreatedOrNothing();
    void overlongFolderPathGivesEmpty();

private:
    // Lives as long as the test object and is removed with it. Files made by one test are still
    // there for the next, which is why the tests use names of their own.
    QTemporaryDir m_dir;
    // Written once in initTestCase, from an attempt to store a user attribute in m_dir.
    bool m_hasAttributes = false;
    // Only joins the names; nothing is created or checked.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void requireAttributes() const;
};

void TestTWKFileManagerUtils::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Machine-wide XDG folders of our own, so the local domain is predictable.
    qputenv("XDG_DATA_DIRS", "/opt/site-a/share:/opt/site-b/share");
    // The lookups are expected to use the first entry of each list, so site-b should turn up in no
    // result. The folders need not exist.
    qputenv("XDG_CONFIG_DIRS", "/opt/site-a/xdg");
    const QString probe = path(QStringLiteral("xattr-probe"));
    QVERIFY(writeFile(probe));
    m_hasAttributes = ::setxattr(QFile::encodeName(probe).constData(), "user.penloft.probe", "1", 1, 0) == 0;
    // Only a file system without such attributes is acceptable here. Another error fails the
    // setup, and Qt Test then runs none of the tests.
    if (!m_hasAttributes)
        QVERIFY2(errno == ENOTSUP, qPrintable(QString::fromLocal8Bit(strerror(errno))));
}

void TestTWKFileManagerUtils::requireAttributes() const
{
    if (!m_hasAttributes)
        QSKIP("the scratch folder's file system keeps no user extended attributes");
}

void TestTWKFileManagerUtils::freeNameByIndex_data()
{
    // Items named "link:x" are dangling symbolic links, "dir:x" folders, anything else files.
    QTest::addColumn<QStringList>("taken");
    // The index runs from 1 up to, but not including, maxIndex, and the first name not taken wins.
    // A path that is free to begin with comes back unchanged.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxIndex");
    QTest::addColumn<bool>("appendAfterExtension");
    QTest::addColumn<QString>("expected"); // null: no free name

    QTest::newRow("free path is itself") << QStringList() << "notes.txt" << 100 << false << "notes.txt";
    QTest::newRow("number before extension")
        << QStringList{"notes.txt"} << "notes.txt" << 100 << false << "notes_1.txt";
    QTest::newRow("number after extension")
        << QStringList{"notes.txt"} << "notes.txt" << 100 << true << "notes.txt_1";
    QTest::newRow("taken numbers skipped")
        << QStringList{"photo.jpg", "photo_1.jpg"} << "photo.jpg" << 100 << false << "photo_2.jpg";
    QTest::newRow("no extension") << QStringList{"readme"} << "readme" << 100 << false << "readme_1";
    // With a maximum of 3 only _1 and _2 are tried. Both are taken, so there is no result even
    // though _3 would be free.
    QTest::newRow("all below max taken")
        << QStringList{"x.txt", "x_1.txt", "x_2.txt"} << "x.txt" << 3 << false << QString();
    QTest::newRow("last index below max")
        << QStringList{"x.txt", "x_1.txt"} << "x.txt" << 3 << false << "x_2.txt";
    QTest::newRow("max of one gives nothing") << QStringList{"x.txt"} << "x.txt" << 1 << false << QString();
    // Taking ".journal" for an extension would give "_1.journal"; the number has to follow the
    // whole name instead.
    QTest::newRow("leading dot is no extension")
        << QStringList{".journal"} << ".journal" << 100 << false << ".journal_1";
    QTest::newRow("last extension only")
        << QStringList{"archive.tar.gz"} << "archive.tar.gz" << 100 << false << "archive.tar_1.gz";
    // A check that follows links would call a_1.txt free, as its target doesn't exist, yet the
    // name is in use in the folder.
    QTest::newRow("dangling link takes its name")
        << QStringList{"a.txt", "link:a_1.txt"} << "a.txt" << 100 << false << "a_2.txt";
    QTest::newRow("folder") << QStringList{"dir:Pictures"} << "Pictures" << 100 << false << "Pictures_1";
}

void TestTWKFileManagerUtils::freeNameByIndex()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, name);
    QFETCH(int, maxIndex);
    QFETCH(bool, appendAfterExtension);
    QFETCH(QString, expected);

    // A new folder for each row, so that the taken names of one row can't influence the next.
    QTemporaryDir dir;
    for (const QString& item : taken) {
        if (item.startsWith(QLatin1String("link:")))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(item.mid(5))));
        else if (item.startsWith(QLatin1String("dir:")))
            QVERIFY(QDir(dir.path()).mkdir(item.mid(4)));
        else
            QVERIFY(writeFile(dir.filePath(item)));
    }
    const std::optional<QString> result =
        indexAdjustmentForExistingFileAtPath(dir.filePath(name), maxIndex, appendAfterExtension);
    // A null string marks the rows without a result. In the others "(nothing)" stands in for a
    // missing value, so a failure prints readably instead of reading an empty optional.
    if (expected.isNull())
        QCOMPARE(result, std::nullopt);
    else
        QCOMPARE(result.value_or(QStringLiteral("(nothing)")), dir.filePath(expected));
}

void TestTWKFileManagerUtils::freeNameByTimestampWaitsForAFreeStamp()
{
    QTemporaryDir dir;
    const QString taken = dir.filePath(QStringLiteral("notes.txt"));
    // No such file exists yet, so the path is returned without a stamp. It is created next, which
    // forces the search for another name.
    QCOMPARE(timestampAdjustmentForExistingFileAtPath(taken), taken);
    QVERIFY(writeFile(taken));

    // The two stamps enclose the call. Every field has a fixed width, so comparing the strings
    // compares the times, as long as the month stays the same.
    const QString before = timestampString(QDateTime::currentDateTime());
    const QString free = timestampAdjustmentForExistingFileAtPath(taken);
    const QString after = timestampString(QDateTime::currentDateTime());
    const QRegularExpression shape(QLatin1Char('^') + QRegularExpression::escape(dir.path()) +
                                   QStringLiteral("/notes (") + kStampPattern + QStringLiteral(")\\.txt$"));
    const QRegularExpressionMatch match = shape.match(free);
    QVERIFY2(match.hasMatch(), qPrintable(free));
    QVERIFY(!QFileInfo::exists(free));
    // The stamp starts with the day and holds no month, so from the 31st to the 1st a later stamp
    // sorts before an earlier one.
    if (before <= after) { // not across the end of a month
        QVERIFY(before <= match.captured(1));
        QVERIFY(match.captured(1) <= after);
    }

    // A stamped name that is taken too makes the search wait for the next millisecond.
    QVERIFY(writeFile(free));
    const QString next = timestampAdjustmentForExistingFileAtPath(taken);
    QVERIFY(shape.match(next).hasMatch());
    // The file just written occupies the first stamp, so the second call must arrive at a
    // different one.
    QVERIFY(next != free);

    const QString appended = timestampAdjustmentForExistingFileAtPath(taken, true);
    QVERIFY2(appended.startsWith(taken + QLatin1Char(' ')), qPrintable(appended));
    // Not anchored at the start, since the check above already covers the path and the space after
    // it.
    QVERIFY(QRegularExpression(QStringLiteral(" ") + kStampPattern + QLatin1Char('$'))
                .match(appended)
                .hasMatch());
}

void TestTWKFileManagerUtils::timestampNameWithIndex_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("appendAfterExtension");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("before extension") << "/j/notes.txt" << false << "/j/notes "
                                      << "_3.txt";
    QTest::newRow("after extension") << "/j/notes.txt" << true << "/j/notes.txt "
                                     << "_3";
    QTest::newRow("no extension") << "/j/readme" << false << "/j/readme "
                                  << "_3";
}

void TestTWKFileManagerUtils::timestampNameWithIndex()
{
    QFETCH(QString, path);
    QFETCH(bool, appendAfterExtension);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    // This variant stamps the name whether or not the file exists; nothing is created at these
    // paths. The index 3 follows the stamp as _3.
    const QString name = timestampAdjustmentForFileAtPath(path, appendAfterExtension, 3);
    const QRegularExpression shape(QLatin1Char('^') + QRegularExpression::escape(prefix) + kStampPattern +
                                   QRegularExpression::escape(suffix) + QLatin1Char('$'));
    QVERIFY2(shape.match(name).hasMatch(), qPrintable(name));
}

void TestTWKFileManagerUtils::timestampIsZeroPaddedDigits()
{
    const QDateTime moment(QDate(2026, 12, 7), QTime(9, 5, 3, 42), Qt::LocalTime);
    // Day, hour, minute, second and millisecond only: 9:05:03.042 on the 7th is 07-09-05-03-042.
    // Year and month don't appear, so stamps can recur in another month.
    QCOMPARE(timestampString(moment), QStringLiteral("07-09-05-03-042"));
    const QDateTime late(QDate(2026, 12, 31), QTime(23, 59, 58, 999), Qt::LocalTime);
    QCOMPARE(timestampString(late), QStringLiteral("31-23-59-58-999"));
}

void TestTWKFileManagerUtils::visibilityTogglesThroughTheAttribute()
{
    requireAttributes();
    const QString file = path(QStringLiteral("Entry One"));
    QVERIFY(writeFile(file));
    // A file without the attribute counts as visible.
    QVERIFY(fileAtPathIsVisible(file));

    QVERIFY(makeFileInvisibleAtPath(file));
    QVERIFY(!fileAtPathIsVisible(file));
    // The invisible flag is 0x4000 of a 16-bit word. Stored with the high byte first, that is 40
    // 00.
    QCOMPARE(flagsAttribute(file), QByteArray("\x40\x00", 2));

    QVERIFY(toggleVisibilityOfFileAtPath(file));
    QVERIFY(fileAtPathIsVisible(file));
    // Clearing the last flag leaves a zero word behind; the attribute isn't removed.
    QCOMPARE(flagsAttribute(file), QByteArray("\x00\x00", 2));

    QVERIFY(toggleVisibilityOfFileAtPath(file));
    QVERIFY(!fileAtPathIsVisible(file));

    // A word written by someone else is read big-endian and keeps its other bits.
    QVERIFY(::setxattr(QFile::encodeName(file).constData(), TWKFinderFlagsAttributeName, "\x01\x02", 2, 0) ==
            0);
    QVERIFY(fileAtPathIsVisible(file));
    QVERIFY(makeFileInvisibleAtPath(file));
    // 0x0102 with 0x4000 added is 0x4102, stored as 41 02. Had the word been read in little-endian
    // order, the flag would have landed in the second byte, giving 01 42.
    QCOMPARE(flagsAttribute(file), QByteArray("\x41\x02", 2));

    const QString missing = path(QStringLiteral("No Such Entry"));
    QVERIFY(!makeFileInvisibleAtPath(missing));
    QVERIFY(!toggleVisibilityOfFileAtPath(missing));
    QVERIFY(!QFileInfo::exists(missing));
}

void TestTWKFileManagerUtils::dotNamesAreInvisible()
{
    const QString marker = path(QStringLiteral(".journal_volatile"));
    QVERIFY(writeFile(marker));
    QVERIFY(!fileAtPathIsVisible(marker));
    // With a trailing slash the text after the last slash is empty, so the name has to be found in
    // front of it.
    QVERIFY(!fileAtPathIsVisible(marker + QLatin1Char('/')));
    // A dot inside the name doesn't hide an item. This file was not created, so a missing item
    // with an ordinary name counts as visible.
    QVERIFY(fileAtPathIsVisible(path(QStringLiteral("journal.volatile"))));
}

void TestTWKFileManagerUtils::dotNamesStayInvisibleWhateverTheFlags()
{
    requireAttributes();
    const QString marker = path(QStringLiteral(".journal_flagged"));
    QVERIFY(writeFile(marker));
    // The toggle goes by the stored flag, not by the visibility seen from outside. The name alone
    // already hides this file, so going by visibility would make the first toggle clear the flag
    // instead of setting it.
    QVERIFY(toggleVisibilityOfFileAtPath(marker)); // sets the flag
    QVERIFY(!fileAtPathIsVisible(marker));
    QVERIFY(toggleVisibilityOfFileAtPath(marker)); // clears it again
    QCOMPARE(flagsAttribute(marker), QByteArray("\x00\x00", 2));
    QVERIFY(!fileAtPathIsVisible(marker));
}

void TestTWKFileManagerUtils::packageFlagOnlyOnFolders()
{
    requireAttributes();
    const QString folder = path(QStringLiteral("Library Package"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(makeFolderIntoPackageAtPath(folder));
    // The package flag is 0x2000, so the first byte is 20. Together with the invisible flag it
    // becomes 60, and removing it again leaves 40: each change touches its own bit only.
    QCOMPARE(flagsAttribute(folder), QByteArray("\x20\x00", 2));
    QVERIFY(fileAtPathIsVisible(folder));

    QVERIFY(makeFileInvisibleAtPath(folder));
    QCOMPARE(flagsAttribute(folder), QByteArray("\x60\x00", 2));
    QVERIFY(makePackageIntoFolderAtPath(folder));
    QCOMPARE(flagsAttribute(folder), QByteArray("\x40\x00", 2));

    const QString file = path(QStringLiteral("plain.txt"));
    QVERIFY(writeFile(file));
    QVERIFY(!makeFolderIntoPackageAtPath(file));
    QVERIFY(!makePackageIntoFolderAtPath(file));
    // The refusal comes before any write: the file has no attribute at all, not even a zero word.
    QCOMPARE(flagsAttribute(file), std::nullopt);
    QVERIFY(!makeFolderIntoPackageAtPath(path(QStringLiteral("missing folder"))));
}

void TestTWKFileManagerUtils::flagChangesBumpTheParentDate()
{
    requireAttributes();
    const QString parent = path(QStringLiteral("bumped"));
    const QString item = parent + QStringLiteral("/item");
    QVERIFY(QDir().mkpath(item));
    const qint64 old = 978307200 * kSecond; // 2001-01-01
    // Set only after mkpath, because creating the item inside it updates the parent's date. An old
    // date on both makes a bump easy to tell.
    QVERIFY(setModificationNanoseconds(parent, old));
    QVERIFY(setModificationNanoseconds(item, old));

    const qint64 before = nowNanoseconds();
    QVERIFY(makeFolderIntoPackageAtPath(item));
    QVERIFY(modificationNanoseconds(parent) >= before - kSecond); // coarse file system clocks
    // Only the folder that holds the item gets a new date; the item keeps its own.
    QCOMPARE(modificationNanoseconds(item), old);

    // A refused change leaves the parent alone.
    QVERIFY(setModificationNanoseconds(parent, old));
    QVERIFY(!makeFolderIntoPackageAtPath(parent + QStringLiteral("/missing")));
    QCOMPARE(modificationNanoseconds(parent), old);
}

void TestTWKFileManagerUtils::flagChangesRefusedWhereAttributesAreNot()
{
    // procfs keeps no user attributes: every change is refused and reported as such.
    const QString procItem = QStringLiteral("/proc/self/comm");
    if (!QFileInfo::exists(procItem))
        QSKIP("no /proc on this system");
    QVERIFY(!makeFileInvisibleAtPath(procItem));
    QVERIFY(!toggleVisibilityOfFileAtPath(procItem));
    // Flags that can't be read don't hide an item.
    QVERIFY(fileAtPathIsVisible(procItem));
}

void TestTWKFileManagerUtils::bumpKeepsSubSecondPrecision()
{
    const QString file = path(QStringLiteral("bump-precise"));
    QVERIFY(writeFile(file));
    const qint64 moment = 1797500000 * kSecond + 123456789;
    QVERIFY(bumpDateAtTime(file, moment));
    // An exact comparison, so the scratch file system has to store times to the nanosecond.
    QCOMPARE(modificationNanoseconds(file), moment);

    // Moved back to 2001 so that the date written by FSBumpDate can't be confused with the one
    // left by the steps before.
    QVERIFY(setModificationNanoseconds(file, 978307200 * kSecond));
    const qint64 before = nowNanoseconds();
    QVERIFY(FSBumpDate(file));
    const qint64 after = nowNanoseconds();
    // One second of leeway on either side, as the file system may keep time more coarsely than the
    // clock read here.
    QVERIFY(modificationNanoseconds(file) >= before - kSecond);
    QVERIFY(modificationNanoseconds(file) <= after + kSecond);

    QVERIFY(!FSBumpDate(path(QStringLiteral("bump-missing"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("bump-missing"))));
}

void TestTWKFileManagerUtils::bumpOnAnEqualTimeAddsOneSecond()
{
    const QString folder = path(QStringLiteral("bump-equal"));
    QVERIFY(QDir().mkdir(folder));
    const qint64 stored = 1797500000 * kSecond + 500000000;
    QVERIFY(setModificationNanoseconds(folder, stored));
    QVERIFY(bumpDateAtTime(folder, stored));
    // Writing the same time again would change nothing that others could notice, so the date moves
    // on by a whole second: from 1797500000.5 to 1797500001.5, with the fraction kept.
    QCOMPARE(modificationNanoseconds(folder), stored + kSecond);
}

void TestTWKFileManagerUtils::directoryCreationMakesIntermediateFolders()
{
    const QString deep = path(QStringLiteral("made/year/month/entry"));
    QVERIFY(!directoryExistsAtPath(deep));
    QVERIFY(!directoryExistsAtPath(deep, false));
    // Looks at the topmost missing folder, since a query without the create argument must not
    // leave even part of the path behind.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("made"))));

    QVERIFY(directoryExistsAtPath(deep, true));
    QVERIFY(QFileInfo(deep).isDir());
    QVERIFY(directoryExistsAtPath(deep));
    // An existing folder counts as success when creation is asked for, and a trailing slash makes
    // no difference.
    QVERIFY(directoryExistsAtPath(deep + QLatin1Char('/'), true));
}

void TestTWKFileManagerUtils::directoryCreationRefusesWhatIsInTheWay_data()
{
    QTest::addColumn<QString>("blocker"); // a plain file, or a dangling link when it starts with "link:"
    QTest::addColumn<QString>("folder");
    QTest::newRow("file at the path") << "blocked-a"
                                      << "blocked-a";
    // A folder can't be made below a plain file, so the failure has to be reported although the
    // last path component itself is free.
    QTest::newRow("file as an ancestor") << "blocked-b"
                                         << "blocked-b/sub/leaf";
    QTest::newRow("dangling link at the path") << "link:blocked-c"
                                               << "blocked-c";
}

void TestTWKFileManagerUtils::directoryCreationRefusesWhatIsInTheWay()
{
    QFETCH(QString, blocker);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const bool isLink = blocker.startsWith(QLatin1String("link:"));
    const QString blockerPath = dir.filePath(isLink ? blocker.mid(5) : blocker);
    if (isLink)
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), blockerPath));
    else
        QVERIFY(writeFile(blockerPath, "keep me"));
    // QDir::System is needed for dangling links to be listed; without it the link row would
    // compare listings that lack the very item at stake.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    QVERIFY(!directoryExistsAtPath(dir.filePath(folder), true));
    QVERIFY(!directoryExistsAtPath(dir.filePath(folder)));
    if (!isLink)
        QCOMPARE(readFile(blockerPath), QByteArray("keep me"));
    // The same listing as before means the blocker was neither removed nor renamed, and nothing
    // was put beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
    // Creating the link's target would also have made the path a folder, so that way out is ruled
    // out too.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
}

void TestTWKFileManagerUtils::directoryCreationAppliesPermissions()
{
    const QString outer = path(QStringLiteral("private"));
    const QString inner = outer + QStringLiteral("/inner");
    // A mask of 0077 would cut a mode passed to mkdir from 0750 to 0700. The checks for 0750
    // therefore hold only if the permissions are applied regardless of the mask.
    const mode_t oldMask = ::umask(0077);
    // The result is kept until the mask is restored: a QVERIFY failing here would return and leave
    // the strict mask to the tests that follow.
    const bool made = directoryExistsAtPath(inner, true, {{kFilePosixPermissionsKey, 0750}});
    ::umask(oldMask);
    QVERIFY(made);
    // The intermediate folder gets the same permissions as the last one. The mask 07777 drops the
    // file type bits that st_mode also holds.
    QCOMPARE(statOf(outer).st_mode & 07777, mode_t(0750));
    QCOMPARE(statOf(inner).st_mode & 07777, mode_t(0750));

    // Unusable permission values are refused before anything is made.
    const QString refused = path(QStringLiteral("refused/inner"));
    QVERIFY(!directoryExistsAtPath(refused, true, {{kFilePosixPermissionsKey, QStringLiteral("rwx")}}));
    // 0100000 lies outside the permission bits 07777, so it is refused although it is a number.
    QVERIFY(!directoryExistsAtPath(refused, true, {{kFilePosixPermissionsKey, 0100000}}));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("refused"))));
}

void TestTWKFileManagerUtils::symbolicLinksAreRecognised()
{
    const QString folder = path(QStringLiteral("link-target"));
    QVERIFY(QDir().mkdir(folder));
    const QString link = path(QStringLiteral("link-to-folder"));
    QVERIFY(QFile::link(folder, link));
    const QString dangling = path(QStringLiteral("link-dangling"));
    QVERIFY(QFile::link(path(QStringLiteral("nothing")), dangling));

    QVERIFY(isSymbolicLinkAtPath(link));
    // The link itself is examined, so it makes no difference that its target is missing, whereas
    // directoryExistsAtPath follows the link and needs a real folder.
    QVERIFY(isSymbolicLinkAtPath(dangling));
    QVERIFY(!isSymbolicLinkAtPath(folder));
    QVERIFY(!isSymbolicLinkAtPath(path(QStringLiteral("nothing"))));
    QVERIFY(!isSymbolicLinkAtPath(QString()));
    QVERIFY(directoryExistsAtPath(link)); // a link to a folder is taken as the folder
    QVERIFY(!directoryExistsAtPath(dangling));
}

void TestTWKFileManagerUtils::sizeIsAllocatedSpaceWithoutEnteringLinkedFolders()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkdir(outside));
    // A file of 1 MiB that can be reached from root only through the link, so entering the link
    // would show clearly in the sum.
    QVERIFY(writeFile(outside + QStringLiteral("/big"), QByteArray(1 << 20, 'b')));

    const QString root = dir.filePath(QStringLiteral("root"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    // Everything below root, including the subfolder, the hidden file and the link itself, but not
    // root: the blocks of the folder asked about are not counted.
    const QStringList items = {QStringLiteral("a"), QStringLiteral("sub"), QStringLiteral("sub/b"),
                               QStringLiteral("sub/.hidden"), QStringLiteral("link")};
    QVERIFY(writeFile(root + QStringLiteral("/a"), QByteArray(10000, 'a')));
    QVERIFY(writeFile(root + QStringLiteral("/sub/b"), QByteArray(5000, 'b')));
    QVERIFY(writeFile(root + QStringLiteral("/sub/.hidden"), QByteArray(3000, 'h')));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/link")));

    quint64 expected = 0;
    for (const QString& item : items)
        expected += allocated(root + QLatin1Char('/') + item);
    // The contents alone are 10000 + 5000 + 3000 = 18000 bytes. statOf gives zeros for an item it
    // can't read, so this keeps two wrong sums from agreeing unnoticed.
    QVERIFY(expected >= 18000);
    QCOMPARE(sizeOfFileAtPath(root), expected);
    QVERIFY(sizeOfFileAtPath(root) < (1u << 20));

    // A file reports what it occupies, not its length: a sparse file takes almost nothing.
    const QString sparse = dir.filePath(QStringLiteral("sparse"));
    {
        // The inner scope closes the file, and so flushes the buffered byte, before its blocks are
        // counted.
        QFile file(sparse);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Seeking to 8 MiB and writing one byte gives a length of 8388609 with a hole in front,
        // which takes up no blocks where sparse files are supported.
        QVERIFY(file.seek(8 << 20));
        QVERIFY(file.write("z", 1) == 1);
    }
    QCOMPARE(TWKFSFileSizeAtPath(sparse), allocated(sparse));
    QVERIFY(TWKFSFileSizeAtPath(sparse) < quint64(8 << 20));
    QCOMPARE(sizeOfFileAtPath(sparse), TWKFSFileSizeAtPath(sparse));
}

void TestTWKFileManagerUtils::sizeOfNothingIsZero()
{
    QCOMPARE(sizeOfFileAtPath(QString()), quint64(0));
    QCOMPARE(sizeOfFileAtPath(QStringLiteral("")), quint64(0));
    QCOMPARE(sizeOfFileAtPath(path(QStringLiteral("no such thing"))), quint64(0));
    QCOMPARE(TWKFSFileSizeAtPath(path(QStringLiteral("no such thing"))), quint64(0));
    const QString empty = path(QStringLiteral("empty folder"));
    QVERIFY(QDir().mkdir(empty));
    // Follows from leaving out the folder's own blocks: with nothing inside there is nothing to
    // add up.
    QCOMPARE(sizeOfFileAtPath(empty), quint64(0));
}

void TestTWKFileManagerUtils::standardFoldersFollowXdg_data()
{
    // "$DATA", "$CONFIG" and "$HOME" stand for the test's scratch folders.
    QTest::addColumn<int>("domain");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QString>("expected");
    // Copied into int variables because Qt Test requires the type streamed into a row to match the
    // column's type exactly.
    const int user = TWKFolderDomain::User, local = TWKFolderDomain::Local, system = TWKFolderDomain::System;
    QTest::newRow("user asup") << user << TWKFolderType::ApplicationSupport << "$DATA";
    QTest::newRow("user dlib") << user << TWKFolderType::Library << "$DATA";
    QTest::newRow("user pref") << user << TWKFolderType::Preferences << "$CONFIG";
    QTest::newRow("user trsh") << user << TWKFolderType::Trash << "$DATA/Trash";
    // These are the defaults that apply while no user-dirs.dirs file names other folders.
    QTest::newRow("user desk") << user << TWKFolderType::Desktop << "$HOME/Desktop";
    QTest::newRow("user docs") << user << TWKFolderType::Documents << "$HOME/Documents";
    QTest::newRow("user apps") << user << TWKFolderType::Applications << "$DATA/applications";
    QTest::newRow("user macs") << user << TWKFolderType::System << "";
    QTest::newRow("user unknown") << user << TWKFourCharCode("zzzz") << "";
    QTest::newRow("local dlib") << local << TWKFolderType::Library << "/opt/site-a/share";
    QTest::newRow("local asup") << local << TWKFolderType::ApplicationSupport << "/opt/site-a/share";
    QTest::newRow("local pref") << local << TWKFolderType::Preferences << "/opt/site-a/xdg";
    QTest::newRow("local apps") << local << TWKFolderType::Applications << "/opt/site-a/share/applications";
    QTest::newRow("local utilities") << local << TWKFolderType::Utilities << "";
    QTest::newRow("local macs") << local << TWKFolderType::System << "";
    QTest::newRow("local trsh") << local << TWKFolderType::Trash << "";
    QTest::newRow("system devf") << system << TWKFolderType::Developer << "";
    QTest::newRow("system dapp") << system << TWKFolderType::DeveloperApplications << "";
    QTest::newRow("system dlib") << system << TWKFolderType::Library << "";
    QTest::newRow("network domain") << -32764 << TWKFolderType::Library << "";
}

void TestTWKFileManagerUtils::standardFoldersFollowXdg()
{
    QFETCH(int, domain);
    QFETCH(quint32, type);
    QFETCH(QString, expected);
    // Filled in when the row runs, from the environment the lookups read themselves, so the table
    // needs no real paths.
    expected.replace(QLatin1String("$DATA"), qEnvironmentVariable("XDG_DATA_HOME"))
        .replace(QLatin1String("$CONFIG"), qEnvironmentVariable("XDG_CONFIG_HOME"))
        .replace(QLatin1String("$HOME"), PenloftTest::scratchHome().path());
    QCOMPARE(TWKPathForFolderInDomain(qint16(domain), type), expected);
    // The shorter call is fixed to the user domain, so the two have to agree for these rows only.
    if (domain == TWKFolderDomain::User)
        QCOMPARE(pathForUserFolderType(type), expected);
}

void TestTWKFileManagerUtils::namedLookupsUseTheirFolders()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Makes sure the environment points into the scratch home before the results are compared, so
    // a lookup can't be matched against the real user's folders.
    QVERIFY(data.startsWith(PenloftTest::scratchHome().path()));
    QCOMPARE(pathForApplicationsFolder(), QStringLiteral("/opt/site-a/share/applications"));
    QCOMPARE(pathForLocalLibraryFolder(), QStringLiteral("/opt/site-a/share"));
    QCOMPARE(pathForUtilitiesFolder(), QString());
    QCOMPARE(pathForDeveloperFolder(), QString());
    QCOMPARE(pathForDeveloperApplicationsFolder(), QString());
    QCOMPARE(pathForSystemFolder(), QString());
    QCOMPARE(pathForUserTrashFolder(), data + QStringLiteral("/Trash"));
    QCOMPARE(pathForUserLibraryFolder(), data);
    QCOMPARE(pathForUserPreferencesFolder(), qEnvironmentVariable("XDG_CONFIG_HOME"));
    QCOMPARE(TWKPathForFolderInUserDomain(TWKFolderType::Trash), data + QStringLiteral("/Trash"));
    QCOMPARE(TWKPathForFolderInLocalDomain(TWKFolderType::Library), QStringLiteral("/opt/site-a/share"));
}

void TestTWKFileManagerUtils::userDirsFileMovesDocuments()
{
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    // $HOME stands in the file literally and has to be expanded by the lookup; the folder names
    // differ from the defaults to show that the file was read.
    QVERIFY(writeFile(userDirs, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DESKTOP_DIR=\"$HOME/Werkbank\"\n"));
    const QString documents = pathForUserFolderType(TWKFolderType::Documents);
    const QString desktop = pathForUserFolderType(TWKFolderType::Desktop);
    // Removed between the lookups and the checks: a failed comparison returns at once and would
    // leave the file to redirect Documents and Desktop in later tests.
    QFile::remove(userDirs);
    QCOMPARE(documents, PenloftTest::scratchHome().path() + QStringLiteral("/Papers"));
    QCOMPARE(desktop, PenloftTest::scratchHome().path() + QStringLiteral("/Werkbank"));
}

void TestTWKFileManagerUtils::lookupsCreateNothing()
{
    for (quint32 type : {TWKFolderType::Trash, TWKFolderType::Desktop, TWKFolderType::Documents,
                         TWKFolderType::Applications}) {
        const QString folder = pathForUserFolderType(type);
        QVERIFY(!folder.isEmpty());
        // A path is returned although the folder doesn't exist, so callers can't take a result as
        // proof that the folder is there. Earlier tests must not create these folders either.
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    }
}

void TestTWKFileManagerUtils::appSupportFolderIsCreatedOrNothing()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString expected = data + QStringLiteral("/Penloft Support/Nested");
    // Unlike the plain lookups this call creates what is missing, here two levels at once; the
    // repeated call below finds the folder in place and returns the same path.
    QCOMPARE(pathForAppSupportFolder(QStringLiteral("Penloft Support/Nested")), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(pathForAppSupportFolder(QStringLiteral("Penloft Support/Nested")), expected);

    const QString blocked = data + QStringLiteral("/Blocked");
    QVERIFY(writeFile(blocked, "keep me"));
    // A plain file where the folder should be gives no path at all, and the file keeps its
    // contents.
    QCOMPARE(pathForAppSupportFolder(QStringLiteral("Blocked")), std::nullopt);
    QCOMPARE(readFile(blocked), QByteArray("keep me"));
}

void TestTWKFileManagerUtils::overlongFolderPathGivesEmpty()
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // A single component of 1100 letters, far beyond the 255 bytes that common file systems allow
    // for a name.
    const QString longHome = m_dir.path() + QLatin1Char('/') + QString(1100, QLatin1Char('d'));
    qputenv("XDG_DATA_HOME", QFile::encodeName(longHome));
    const QString library = pathForUserLibraryFolder();
    const std::optional<QString> support = pathForAppSupportFolder(QStringLiteral("Penloft"));
    // Put back before the first check, since a failure would otherwise leave the overlong path to
    // whatever runs next.
    qputenv("XDG_DATA_HOME", saved);
    QCOMPARE(library, QString());
    QCOMPARE(support, std::nullopt);
    // This prefix ends after the slash and 199 letters, short enough to be a valid name, so a
    // folder made from the path cut at that length would be noticed.
    QVERIFY(!QFileInfo::exists(longHome.left(m_dir.path().size() + 200)));
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file:
// without it the class's meta-object code would be missing at link time.
PENLOFT_TEST_MAIN(TestTWKFileManagerUtils)
#include "tst_twkfilemanagerutils.moc"
