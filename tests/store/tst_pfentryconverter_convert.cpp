/*
 * Builds a small journal in the old flat-file layout inside a temporary folder, runs the converter
 * over it and checks what is then on disk. The test body runs once for each data row, and the row
 * decides whether a second day's file holds bytes that cannot be parsed. That one flag drives the
 * expected result, the stored defaults flag and which old files remain. The readable day must
 * become a package in both rows, so one bad entry does not hold back the others.
 */
#include "PFEntry.h"
#include "PFEntryConverter.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlPropertyList.h"
#include "PlRtfWriter.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// The old flat file of a day: the package path with the old extension.
QString oldFilePath(const QString& journal, const QDate& day, const QString& extension)
{
    // Only the extension is chopped, so the dot before it stays: "x.pfentry" becomes "x." and then
    // "x.rtf". Callers therefore pass the extension without a dot.
    QString relative = PFEntry::localPathWithFileExtensionFromDate(day);
    relative.chop(PFEntry::packageExtension.size());
    return journal + QLatin1Char('/') + relative + extension;
}

// Creates missing parent folders first; if that fails the write is skipped and the result is
// false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && PlFileUtil::writeFileAtomically(path, bytes);
}

} // namespace

class TestPFEntryConverterConvert : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this with the slot of the same name without "_data", so the two names must
    // change together.
    void convertsOldEntriesIntoPackages_data();
    void convertsOldEntriesIntoPackages();
};

void TestPFEntryConverterConvert::convertsOldEntriesIntoPackages_data()
{
    QTest::addColumn<bool>("withUnreadable");
    QTest::newRow("every entry readable") << false;
    QTest::newRow("one entry unreadable") << true;
}

void TestPFEntryConverterConvert::convertsOldEntriesIntoPackages()
{
    QFETCH(bool, withUnreadable);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Penloft");
    const QString journal = root + QStringLiteral("/My Journal");
    const QDate day(2009, 5, 5);
    const QDate badDay(2009, 5, 6);

    const QString rtfPath = oldFilePath(journal, day, QStringLiteral("rtf"));
    const QString notePath = oldFilePath(journal, day, QStringLiteral("jnts"));
    // Kept in a variable because the converted package must give back exactly these bytes as its
    // note.
    const QByteArray note = PlRtfWriter::write(PlAttributedString(QStringLiteral("A note")));
    QVERIFY(writeFile(rtfPath, PlRtfWriter::write(PlAttributedString(QStringLiteral("Old entry text")))));
    QVERIFY(writeFile(notePath, note));
    // The path is built in both rows because the closing checks use it even when no file was
    // written.
    const QString badPath = oldFilePath(journal, badDay, QStringLiteral("jrnl"));
    if (withUnreadable)
        QVERIFY(writeFile(badPath, QByteArrayLiteral("not a property list")));

    const QString subjectsPath = QFileInfo(rtfPath).dir().filePath(QStringLiteral("subjects.xml"));
    // The other day comes first, so taking a title by position instead of by date would give
    // "Other day" and fail. Two of the image names contain a path separator; only the two plain
    // names are expected in the gallery.
    const QVariantList subjects{
        QVariantMap{{QStringLiteral("entry"), QDateTime(badDay, QTime(0, 0))},
                    {QStringLiteral("subject"), QStringLiteral("Other day")}},
        QVariantMap{{QStringLiteral("entry"), QDateTime(day, QTime(0, 0))},
                    {QStringLiteral("subject"), QStringLiteral("A Day Out")},
                    {QStringLiteral("images"),
                     QVariantList{QStringLiteral("beach.png"), QStringLiteral("../../../evil.png"),
                                  QStringLiteral("sub/x.png"), QStringLiteral("photo 1.jpg")}}}};
    QVERIFY(PlPropertyList::writeFile(subjectsPath, subjects));

    // Earlier safety copies are never touched: the next free name is taken.
    const QString firstCopy = dir.path() + QStringLiteral("/Penloft (pre-conversion)");
    QVERIFY(writeFile(firstCopy + QStringLiteral("/keep.txt"), QByteArrayLiteral("first")));
    // An empty folder also counts as a taken name, which makes 3 the next free number.
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/Penloft (pre-conversion) 2")));

    PlAlertResponder alerts;
    PFEntryConverter converter(root);
    converter.setTerminateHandler([] { QFAIL("the application was ended"); });
    QCOMPARE(converter.convertEntries(), !withUnreadable);
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(PlUserDefaults::standard().boolForKey(TWDefaultsKeys::entriesConvertedTo15Format),
             !withUnreadable);

    const QString copy = dir.path() + QStringLiteral("/Penloft (pre-conversion) 3");
    QCOMPARE(converter.safetyCopyPath(), copy);
    // Cutting off the root's length leaves the leading slash: with root "/t/Penloft",
    // "/t/Penloft/a.rtf" gives "/a.rtf", ready to append to the copy.
    QVERIFY(QFile::exists(copy + rtfPath.mid(root.size())));
    QVERIFY(QFile::exists(copy + subjectsPath.mid(root.size())));
    QCOMPARE(PlFileUtil::sortedEntryNames(firstCopy), QStringList{QStringLiteral("keep.txt")});

    QString packagePath = rtfPath;
    packagePath.chop(3);
    packagePath += PFEntry::packageExtension;
    auto entry = PFEntry::entryWithContentsOfFile(packagePath);
    QVERIFY(entry);
    QCOMPARE(entry->sessions().size(), 1);
    QCOMPARE(entry->titleOfSessionAtIndex(0), QStringLiteral("A Day Out"));
    QCOMPARE(entry->sessionsInfo().at(0).value(QStringLiteral("filename")).toString(),
             QFileInfo(rtfPath).completeBaseName());
    QCOMPARE(entry->dataForSessionAtIndex(0).value<PlAttributedString>().text().trimmed(),
             QStringLiteral("Old entry text"));
    QCOMPARE(entry->noteData(), note);
    QStringList gallery;
    for (const QVariant& record : entry->galleryInfo())
        gallery.append(record.toMap().value(QStringLiteral("filename")).toString());
    // The inner parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(gallery, (QStringList{QStringLiteral("beach.png"), QStringLiteral("photo 1.jpg")}));
    QVERIFY(!QFile::exists(rtfPath));
    QVERIFY(!QFile::exists(notePath));
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/evil.png")));

    // The unreadable entry keeps its file and gets no package; its title survives in subjects.xml.
    QCOMPARE(QFile::exists(badPath), withUnreadable);
    QVERIFY(!QFile::exists(QFileInfo(badPath).dir().filePath(QFileInfo(badPath).completeBaseName() +
                                                             QStringLiteral(".pfentry"))));
    // When every entry converts, the file goes even though it still lists a title for a day that
    // has no entry.
    QCOMPARE(QFile::exists(subjectsPath), withUnreadable);
}

PENLOFT_TEST_MAIN(TestPFEntryConverterConvert)
#include "tst_pfentryconverter_convert.moc"
