/*
 * Checks how a journal's title page is put together, stored and upgraded, and how the owner's full
 * name is found. The page tests write a file into a shared temporary folder, ask the one
 * TWTitleUtil instance for the text and background colour, and compare both with what the stored
 * values or the fallbacks should give. The upgrade tests start from an older file holding a bare
 * text archive and follow it into the property list format. The instance and the user defaults
 * outlive a single test, so a default set by one test must be cleared before the next.
 */
#include "PenloftTest.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "PlUserName.h"
#include "TWTitleUtil.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariantMap>

namespace {

// Compared character for character. The two leading newlines end the logo's paragraph and leave an
// empty one before the hint.
const QString kHint = QStringLiteral(
    "\n\n(You can create your own custom page to display here. Go to the Journal section of Preferences and "
    "click Edit Page.)");
// An attachment takes up one placeholder character in the plain text, so comparisons of text() can
// cover the logo too.
const QString kLogo = QString(QChar(PlAttributedString::attachmentCharacter));

// Gives the two lines different attributes, so a comparison of whole attributed strings has
// formatting to check as well as words.
PlAttributedString samplePage()
{
    PlCharAttributes big;
    big.pointSize = 30;
    big.foreground = QColor(Qt::darkRed);
    PlAttributedString page(QStringLiteral("Our summer\n"), big);
    page.append(QStringLiteral("by the sea"));
    return page;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data supplies the rows
// for the slot of the same name, which runs once per row, and init() runs before each of those
// runs.
class TestTWTitleUtil : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void defaultPageWithoutFile_data();
    void defaultPageWithoutFile();
    void suppressedPageShowsOnlyTheOwnerLine();
    void pageFromFile();
    void unreadableFilesGiveTheDefaultPage_data();
    void unreadableFilesGiveTheDefaultPage();
    void pageWithoutColourShowsOnWhite_data();
    void pageWithoutColourShowsOnWhite();
    void upgradeOfTheOldFile();
    void failedUpgradeKeepsTheOldFile();
    void journalPathUpgradesFirst();
    void fullNameFromTheAccountDatabase_data();
    void fullNameFromTheAccountDatabase();

private:
    // Lives as long as the test object, so files remain between rows. Tests avoid clashes by using
    // different file or folder names, while the rows of one test overwrite the same file.
    QTemporaryDir m_dir;
};

void TestTWTitleUtil::init()
{
    // Without this, the true value set by suppressedPageShowsOnlyTheOwnerLine() would still hold
    // in pageFromFile(), which expects the whole page.
    PlUserDefaults::standard().removeObjectForKey(QStringLiteral("Suppress Title Page"));
}

// A null name asks for a preview: the owner line shrinks to a bare newline, and the suppress
// setting has no effect. Suppression with a name has its own test.
void TestTWTitleUtil::defaultPageWithoutFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("suppress");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("owner") << "Ada Lovelace" << false << "Ada Lovelace's Penloft\n";
    QTest::newRow("preview (no name)") << QString() << false << "\n";
    QTest::newRow("preview while suppressed") << QString() << true << "\n";
}

void TestTWTitleUtil::defaultPageWithoutFile()
{
    QFETCH(QString, name);
    QFETCH(bool, suppress);
    QFETCH(QString, firstLine);
    PlUserDefaults::standard().setBool(suppress, QStringLiteral("Suppress Title Page"));

    QColor colour;
    const PlAttributedString text =
        TWTitleUtil::sharedInstance().textForTitleWithName(name, QString(), &colour);
    QCOMPARE(text.text(), firstLine + kLogo + kHint);
    QCOMPARE(colour, QColor(Qt::white));

    const PlCharAttributes base = TWTitleUtil::baseAttributes();
    QCOMPARE(base.pointSize, 14.0);
    // QColor stores 16-bit components, so 0.25 becomes 16384. An integer alpha of 64 would become
    // 16448 and not compare equal.
    QCOMPARE(base.foreground, QColor::fromRgbF(0, 0, 0, 0.25f));
    QCOMPARE(text.attributesAt(0), base);
    QCOMPARE(text.attributesAt(text.length() - 1), base);
    // Stops before the last paragraph, so the alignment of the hint's own text is left unchecked.
    for (int p = 0; p < text.paragraphCount() - 1; ++p)
        QCOMPARE(text.paragraphAttributes(p).alignment, PlTextAlignment::Center);

    const QList<PlTextAttachmentPtr> attachments = text.allAttachments();
    // A failed QCOMPARE returns from the test, which keeps first() from being called on an empty
    // list.
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments.first()->fileName, QStringLiteral("PenloftLowAlpha.png"));
    QVERIFY(attachments.first()->contents.startsWith("\x89PNG"));
}

void TestTWTitleUtil::suppressedPageShowsOnlyTheOwnerLine()
{
    // A readable page with a yellow background is on disk, so the result shows that the setting
    // overrides an existing file, not just a missing one.
    const QString path = m_dir.filePath(QStringLiteral("suppressed.plist"));
    QVERIFY(TWTitleUtil::writeTitlePageFile(path, samplePage(), QColor(Qt::yellow)));
    PlUserDefaults::standard().setBool(true, QStringLiteral("Suppress Title Page"));
    QColor colour;
    const PlAttributedString text =
        TWTitleUtil::sharedInstance().textForTitleWithName(QStringLiteral("Ada"), path, &colour);
    QCOMPARE(text.text(), QStringLiteral("Ada's Penloft\n"));
    // The colour stays invalid here, unlike the default page, which reports white.
    QVERIFY(!colour.isValid());
}

void TestTWTitleUtil::pageFromFile()
{
    const QString path = m_dir.filePath(QStringLiteral("page.plist"));
    // Differs from the white fallback, so a colour that failed to load can't pass the final
    // comparison.
    const QColor sand(240, 220, 180);
    QVERIFY(TWTitleUtil::writeTitlePageFile(path, samplePage(), sand));
    // The format: an XML property list with two archived values.
    const std::optional<QVariant> root = PlPropertyList::readFile(path);
    QVERIFY(root);
    const QVariantMap dictionary = root->toMap();
    // QVariantMap sorts its keys, so this order doesn't depend on the order in the file.
    QCOMPARE(dictionary.keys(), (QStringList{"backgroundColor", "userContent"}));
    const std::optional<PlAttributedString> stored =
        PlArchive::unarchiveAttributedString(dictionary.value("userContent").toByteArray());
    QVERIFY(stored);
    QCOMPARE(*stored, samplePage());

    QColor colour;
    const PlAttributedString text =
        TWTitleUtil::sharedInstance().textForTitleWithName(QStringLiteral("Ada"), path, &colour);
    // Only the owner line gets the base attributes and centring; the stored page must follow with
    // its own formatting unchanged.
    PlAttributedString expected(QStringLiteral("Ada's Penloft\n"), TWTitleUtil::baseAttributes(),
                                TWTitleUtil::centredParagraph());
    expected.append(samplePage());
    QCOMPARE(text, expected);
    QCOMPARE(colour, sand);
}

void TestTWTitleUtil::unreadableFilesGiveTheDefaultPage_data()
{
    QTest::addColumn<QByteArray>("contents");
    QVariantMap badText;
    // The explicit length keeps the bytes from the NUL onwards; without it the array would end
    // after 8 of the 11.
    badText.insert(QStringLiteral("userContent"), QByteArray("\x89PLARCH\n\x00\x01\xff", 11));
    // The colour is readable, so the white expected later shows that it is dropped along with the
    // damaged text.
    badText.insert(QStringLiteral("backgroundColor"), PlArchive::archivedData(QVariant(QColor(Qt::red))));
    QVariantMap wrongType;
    wrongType.insert(QStringLiteral("userContent"), QStringLiteral("text, not data"));
    QVariantMap notText;
    notText.insert(QStringLiteral("userContent"), PlArchive::archivedData(QVariant(QColor(Qt::red))));
    QTest::newRow("not a property list") << QByteArray("\x00\x01garbage", 9);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("array, not dictionary") << PlPropertyList::toXml(QVariantList{1, 2});
    QTest::newRow("no page text") << PlPropertyList::toXml(QVariantMap{});
    QTest::newRow("damaged page text") << PlPropertyList::toXml(badText);
    QTest::newRow("page text of the wrong type") << PlPropertyList::toXml(wrongType);
    QTest::newRow("archive of something else") << PlPropertyList::toXml(notText);
}

void TestTWTitleUtil::unreadableFilesGiveTheDefaultPage()
{
    QFETCH(QByteArray, contents);
    const QString path = m_dir.filePath(QStringLiteral("damaged.plist"));
    QVERIFY(PlFileUtil::writeFileAtomically(path, contents));
    // Must exist before the call, since it is there to collect what the call logs.
    PlLog::Capture log;
    QColor colour;
    const PlAttributedString text =
        TWTitleUtil::sharedInstance().textForTitleWithName(QStringLiteral("Ada"), path, &colour);
    QCOMPARE(text.text(), QStringLiteral("Ada's Penloft\n") + kLogo + kHint);
    QCOMPARE(colour, QColor(Qt::white));
    QVERIFY(log.contains(path));
    QVERIFY(log.categories().contains("penloft.store")); // logged by the store's own code
}

// An unusable colour costs only the colour: the page text is still shown, whereas unusable text
// brings back the whole default page.
void TestTWTitleUtil::pageWithoutColourShowsOnWhite_data()
{
    QTest::addColumn<QVariant>("colourData"); // invalid: the key is absent
    QTest::newRow("missing") << QVariant();
    QTest::newRow("not an archive") << QVariant(QByteArray("no colour"));
    QTest::newRow("archive of something else")
        << QVariant(PlArchive::archivedData(QVariant(QStringLiteral("red"))));
    QTest::newRow("invalid colour") << QVariant(PlArchive::archivedData(QVariant(QColor())));
    // A colour name that QColor could parse still counts as unusable, because the value must be
    // archived data.
    QTest::newRow("not data") << QVariant(QStringLiteral("#ff0000"));
}

void TestTWTitleUtil::pageWithoutColourShowsOnWhite()
{
    QFETCH(QVariant, colourData);
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("userContent"), PlArchive::archivedData(samplePage()));
    if (colourData.isValid())
        dictionary.insert(QStringLiteral("backgroundColor"), colourData);
    const QString path = m_dir.filePath(QStringLiteral("nocolour.plist"));
    QVERIFY(PlPropertyList::writeFile(path, dictionary));
    QColor colour;
    const PlAttributedString text =
        TWTitleUtil::sharedInstance().textForTitleWithName(QString(), path, &colour);
    QCOMPARE(text.text(), QStringLiteral("\n") + samplePage().text());
    QCOMPARE(colour, QColor(Qt::white));
}

void TestTWTitleUtil::upgradeOfTheOldFile()
{
    const QString journal = m_dir.filePath(QStringLiteral("upgrade"));
    QVERIFY(QDir().mkpath(journal));
    const QString oldPath = journal + QStringLiteral("/PenloftTitlePage.jnts");
    const QByteArray oldBytes = PlArchive::archivedData(samplePage());
    QVERIFY(PlFileUtil::writeFileAtomically(oldPath, oldBytes));

    QVERIFY(TWTitleUtil::sharedInstance().updateTitlePageFileAtPath(oldPath));
    QVERIFY(!QFileInfo::exists(oldPath));
    const std::optional<QVariant> root =
        PlPropertyList::readFile(journal + QStringLiteral("/PenloftTitlePage.plist"));
    QVERIFY(root);
    // The upgrade carries the old archive over byte for byte as userContent and adds an archived
    // white background.
    QCOMPARE(root->toMap().value(QStringLiteral("userContent")).toByteArray(), oldBytes);
    const std::optional<QVariant> colour =
        PlArchive::unarchive(root->toMap().value(QStringLiteral("backgroundColor")).toByteArray());
    QVERIFY(colour);
    QCOMPARE(colour->value<QColor>(), QColor(Qt::white));
}

void TestTWTitleUtil::failedUpgradeKeepsTheOldFile()
{
    const QString journal = m_dir.filePath(QStringLiteral("blocked"));
    // A folder where the new file should go makes the write fail.
    QVERIFY(QDir().mkpath(journal + QStringLiteral("/PenloftTitlePage.plist")));
    const QString oldPath = journal + QStringLiteral("/PenloftTitlePage.jnts");
    QVERIFY(PlFileUtil::writeFileAtomically(oldPath, PlArchive::archivedData(samplePage())));
    PlLog::Capture log;
    QVERIFY(!TWTitleUtil::sharedInstance().updateTitlePageFileAtPath(oldPath));
    // The old file still holds the page, so it may go only once the new one has been written.
    QVERIFY(QFileInfo::exists(oldPath));
    QVERIFY(!log.lines().isEmpty());
    // A missing old file changes nothing either.
    QVERIFY(!TWTitleUtil::sharedInstance().updateTitlePageFileAtPath(journal + QStringLiteral("/none.jnts")));
}

void TestTWTitleUtil::journalPathUpgradesFirst()
{
    TWTitleUtil& util = TWTitleUtil::sharedInstance();
    const QString journal = m_dir.filePath(QStringLiteral("journal"));
    QVERIFY(QDir().mkpath(journal));
    // Has to run before the old file is created: a journal with neither file gives an empty path.
    QVERIFY(util.titlePagePathForJournal(journal).isEmpty());

    QVERIFY(PlFileUtil::writeFileAtomically(journal + QStringLiteral("/PenloftTitlePage.jnts"),
                                            PlArchive::archivedData(samplePage())));
    // Looking up the path performs the upgrade itself, so callers only ever receive the new file's
    // name here.
    const QString path = util.titlePagePathForJournal(journal);
    QCOMPARE(path, journal + QStringLiteral("/PenloftTitlePage.plist"));
    QColor colour;
    const PlAttributedString text = util.textForTitleWithName(QStringLiteral("Ada"), path, &colour);
    QVERIFY(text.text().endsWith(samplePage().text()));
    QCOMPARE(colour, QColor(Qt::white));
}

// The name is the text before the first comma. If that is empty, the login is used as it stands,
// "alan"; an ampersand is replaced by the login with a capital, so "& Turing,," gives "Alan
// Turing".
void TestTWTitleUtil::fullNameFromTheAccountDatabase_data()
{
    QTest::addColumn<QString>("gecos");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first comma field") << "Ada Lovelace,Room 12,555-1234,,"
                                       << "ada"
                                       << "Ada Lovelace";
    QTest::newRow("no commas") << "Grace Hopper"
                               << "grace"
                               << "Grace Hopper";
    QTest::newRow("empty comment") << ""
                                   << "alan"
                                   << "alan";
    QTest::newRow("empty first field") << ",,,"
                                       << "alan"
                                       << "alan";
    QTest::newRow("ampersand is the login name") << "& Turing,,"
                                                 << "alan"
                                                 << "Alan Turing";
}

void TestTWTitleUtil::fullNameFromTheAccountDatabase()
{
    QFETCH(QString, gecos);
    QFETCH(QString, login);
    QFETCH(QString, expected);
    // Both inputs are passed in, so the rows don't depend on the accounts of the machine running
    // the test.
    QCOMPARE(PlUserName::fullNameFromGecos(gecos, login), expected);
    // This process's own account always has a name to show.
    QVERIFY(!PlUserName::fullUserName().isEmpty());
    QVERIFY(!PlUserName::userName().isEmpty());
}

// A Q_OBJECT class declared in a .cpp file needs its moc output included in that same file, after
// the class.
PENLOFT_TEST_MAIN(TestTWTitleUtil)
#include "tst_twtitleutil.moc"
