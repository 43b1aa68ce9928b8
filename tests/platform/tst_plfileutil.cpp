#include "PenloftTest.h"
#include "PlFileUtil.h"
#include "PlTimeStamp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

class TestPlFileUtil : public QObject
{
    Q_OBJECT
private slots:
    void atomicWriteReplacesWholeFile();
    void atomicWriteIntoMissingFolderFailsAndReports();
    void listingsAreSorted();
    void pathComponentCheck_data();
    void pathComponentCheck();
    void lastPathComponent_data();
    void lastPathComponent();
    void pathInsideFolder();
    void replaceFolderSwapsContents();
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

void TestPlFileUtil::replaceFolderSwapsContents()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("pkg.rtfd"));
    const QString staged = dir.filePath(QStringLiteral("pkg.rtfd.new"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(PlFileUtil::writeFileAtomically(target + QStringLiteral("/old.txt"), "old"));
    QVERIFY(QDir().mkpath(staged));
    QVERIFY(PlFileUtil::writeFileAtomically(staged + QStringLiteral("/TXT.rtf"), "new"));
    QVERIFY(PlFileUtil::replaceFolder(staged, target));
    QCOMPARE(PlFileUtil::sortedEntryNames(target), QStringList{QStringLiteral("TXT.rtf")});
    QCOMPARE(PlFileUtil::sortedEntryNames(dir.path()), QStringList{QStringLiteral("pkg.rtfd")});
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
