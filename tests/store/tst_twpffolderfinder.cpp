/*
 * Checks how a journals folder is recognised and how it is found again below a home folder.
 * makeLayout() turns short text entries into real folders, files and links in a temporary folder,
 * the finder runs on them, and the temporary folder is deleted at the end of the test. The
 * recognition table fixes what counts as a journals folder; the search tests then rely on the same
 * marks to build folders that must be found or passed over. The last test covers the default
 * paths.
 */
#include "PenloftTest.h"
#include "PlFileUtil.h"
#include "TWPFFolderFinder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Makes the items of a layout below `base`: "name/" is a folder, "name -> target" a symbolic
// link, anything else an empty file (with its folders).
bool makeLayout(const QString& base, const QStringList& items)
{
    // Entries are made in order and the first failure ends the work with false, leaving what was
    // already made for the temporary folder to remove.
    for (const QString& item : items) {
        const QString arrow = QStringLiteral(" -> ");
        if (item.contains(arrow)) {
            // For "Penloft/Travel -> ../Elsewhere/Travel" the link is Penloft/Travel below base,
            // while the target text is stored as written and so is resolved from the link's own
            // folder.
            const QString link = base + QLatin1Char('/') + item.section(arrow, 0, 0);
            if (!QDir().mkpath(QFileInfo(link).path()) || !QFile::link(item.section(arrow, 1), link))
                return false;
        } else if (item.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(base + QLatin1Char('/') + item))
                return false;
        } else {
            const QString file = base + QLatin1Char('/') + item;
            if (!QDir().mkpath(QFileInfo(file).path()) ||
                !PlFileUtil::writeFileAtomically(file, QByteArray()))
                return false;
        }
    }
    return true;
}

} // namespace

class TestTWPFFolderFinder : public QObject
{
    Q_OBJECT
private slots:
    void recognisesJournalsFolders_data();
    void recognisesJournalsFolders();
    void searchFindsMovedFolder();
    void searchTakesTheFirstInSortedOrderAndPassesOverOthers();
    void searchWithoutJournalsFolderGivesNothing();
    void defaultFolderPaths();
};

void TestTWPFFolderFinder::recognisesJournalsFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("items"); // below the folder's parent
    QTest::addColumn<bool>("withName");     // answer with matchName
    QTest::addColumn<bool>("withoutName");  // answer without

    // Four levels below the journals folder: in Penloft/Travel/2026/March/05 Thursday.pfentry they
    // are Travel, 2026, March and the package. Two rows below shift this by one level, up or down,
    // and neither then counts.
    const QString package = QStringLiteral("Travel/2026/March/05 Thursday.pfentry/");
    QTest::newRow("identifier file") << "Penloft" << QStringList{"Penloft/.__penloft_folder_identifier"}
                                     << true << true;
    QTest::newRow("only an empty first journal")
        << "Penloft" << QStringList{"Penloft/My First Journal/"} << true << true;
    QTest::newRow("first journal, other name")
        << "Journals" << QStringList{"Journals/My First Journal/"} << false << true;
    // The name comparison is case-sensitive: "penloft" does not match, although the identifier
    // file is there.
    QTest::newRow("identifier, other name")
        << "penloft" << QStringList{"penloft/.__penloft_folder_identifier"} << false << true;
    QTest::newRow("package four levels down")
        << "Penloft" << QStringList{"Penloft/" + package} << true << true;
    QTest::newRow("package file four levels down")
        << "Penloft" << QStringList{"Penloft/J/2026/May/01 Friday.pfentry"} << true << true;
    QTest::newRow("package five levels down")
        << "Penloft" << QStringList{"Penloft/Old/" + package} << false << false;
    QTest::newRow("package three levels down")
        << "Penloft" << QStringList{"Penloft/2026/March/05.pfentry/"} << false << false;
    // Read through the link, the package would be exactly four levels down; the check must not
    // follow links to get there.
    QTest::newRow("package reached through a link")
        << "Penloft" << QStringList{"Elsewhere/" + package, "Penloft/Travel -> ../Elsewhere/Travel"} << false
        << false;
    QTest::newRow("first journal is a file")
        << "Penloft" << QStringList{"Penloft/My First Journal"} << false << false;
    QTest::newRow("empty folder") << "Penloft" << QStringList{"Penloft/"} << false << false;
    QTest::newRow("a file named Penloft") << "Penloft" << QStringList{"Penloft"} << false << false;
    QTest::newRow("missing") << "Penloft" << QStringList{} << false << false;
}

void TestTWPFFolderFinder::recognisesJournalsFolders()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, items);
    QFETCH(bool, withName);
    QFETCH(bool, withoutName);
    QTemporaryDir dir;
    QVERIFY(makeLayout(dir.path(), items));
    const QString path = dir.filePath(folder);
    QCOMPARE(TWPFFolderFinder::isPenloftFolderAtPath(path, true), withName);
    QCOMPARE(TWPFFolderFinder::isPenloftFolderAtPath(path, false), withoutName);
}

void TestTWPFFolderFinder::searchFindsMovedFolder()
{
    QTemporaryDir home;
    // A home of a few thousand folders, with a loop of symbolic links, an unreadable folder, a
    // link named "Penloft" to the journals folder and a "Penloft" folder that is not one.
    QStringList items;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            items.append(QStringLiteral("Projects/p%1/src%2/module/").arg(i).arg(j));
    // The linked "A link/Penloft" sorts before "Documents", so a search that followed links would
    // return that path instead of the real one. "Loop/self" and "Loop/a/b/back" would keep such a
    // search running in circles.
    items << QStringLiteral("Loop/a/b/") << QStringLiteral("Loop/a/b/back -> ../..")
          << QStringLiteral("Loop/self -> .") << QStringLiteral(".config/Penloft/defaults.plist")
          << QStringLiteral("Locked/inside/") << QStringLiteral("A link/Penloft -> ../Documents/Old/Penloft")
          << QStringLiteral("Documents/Old/Penloft/.__penloft_folder_identifier")
          << QStringLiteral("Documents/Old/Penloft/Travel/");
    QVERIFY(makeLayout(home.path(), items));
    // Only after makeLayout(), which still has to create the folder inside.
    QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("Locked")), QFileDevice::Permissions()));

    const QString found = TWPFFolderFinder::pathToPenloftFolder(home.path());
    // Restored before the comparison, because a failing QCOMPARE leaves the function and the
    // temporary folder might then not be removed completely.
    QFile::setPermissions(home.filePath(QStringLiteral("Locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(found, home.filePath(QStringLiteral("Documents/Old/Penloft")));
}

void TestTWPFFolderFinder::searchTakesTheFirstInSortedOrderAndPassesOverOthers()
{
    QTemporaryDir home;
    QVERIFY(makeLayout(home.path(), {QStringLiteral("b/Penloft/My First Journal/"),
                                     QStringLiteral("a/deep/er/Penloft/.__penloft_folder_identifier"),
                                     QStringLiteral("a/Penloft/not a journals folder/"),
                                     QStringLiteral("Z/Penloft/Journal/2026/May/01 Friday.pfentry/")}));
    // Depth first in sorted order: "Z" sorts before "a", and "a/Penloft" is passed over.
    QCOMPARE(TWPFFolderFinder::pathToPenloftFolder(home.path()), home.filePath(QStringLiteral("Z/Penloft")));
    // With "Z" gone, "a" is next. "a/Penloft" carries no mark, so the search goes on within "a"
    // and takes "a/deep/er/Penloft" before it looks at "b".
    QVERIFY(QDir(home.filePath(QStringLiteral("Z"))).removeRecursively());
    QCOMPARE(TWPFFolderFinder::pathToPenloftFolder(home.path()),
             home.filePath(QStringLiteral("a/deep/er/Penloft")));
    QVERIFY(QDir(home.filePath(QStringLiteral("a/deep"))).removeRecursively());
    QCOMPARE(TWPFFolderFinder::pathToPenloftFolder(home.path()), home.filePath(QStringLiteral("b/Penloft")));
}

void TestTWPFFolderFinder::searchWithoutJournalsFolderGivesNothing()
{
    QTemporaryDir home;
    // Three near misses: an empty folder with the right name, one with only an unrelated file, and
    // a link back to the starting folder, which must not keep the search from ending.
    QVERIFY(makeLayout(home.path(), {QStringLiteral("Penloft/"), QStringLiteral("x/Penloft/notes.txt"),
                                     QStringLiteral("loop -> .")}));
    QVERIFY(TWPFFolderFinder::pathToPenloftFolder(home.path()).isNull());
    QVERIFY(TWPFFolderFinder::pathToPenloftFolder(QString()).isNull());
}

void TestTWPFFolderFinder::defaultFolderPaths()
{
    const QString home = QDir::homePath();
    QCOMPARE(defaultJournalsFolderPath(), home + QStringLiteral("/.local/share/Penloft"));
    QCOMPARE(desktopFolderPath(), home + QStringLiteral("/Desktop"));

    // A data folder that cannot be handed out (its path is too long) gives a folder in the home
    // folder, never a path relative to the working folder.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.toUtf8() + '/' + QByteArray(1100, 'd'));
    const QString fallback = defaultJournalsFolderPath();
    // Put back before the comparison, which returns on failure. A variable that was not set ends
    // up empty, and the XDG rules treat an empty value like an unset one.
    qputenv("XDG_DATA_HOME", saved);
    QCOMPARE(fallback, home + QStringLiteral("/Penloft"));
}

PENLOFT_TEST_MAIN(TestTWPFFolderFinder)
#include "tst_twpffolderfinder.moc"
