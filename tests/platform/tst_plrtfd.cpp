/*
 * Sends attributed text through an RTFD folder, flat RTFD data, plain RTF and an archive, and
 * checks both what comes back and what is refused. The folder and the flat form share one model: a
 * "TXT.rtf" plus one file per attachment, tied together by file name, which is why names have to
 * be unique and free of paths. Saving must leave either the old folder or the new one, never a
 * mixture. For reading, the helpers build hostile or damaged input by hand, and each refusal must
 * leave the result empty.
 */
#include "PenloftTest.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlRtfReader.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "RichTextSamples.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using RichTextSamples::attachment;

class TestPlRtfd : public QObject
{
    Q_OBJECT
private slots:
    void richTextSurvivesEveryForm();
    void folderHoldsTextAndOneFilePerAttachment();
    void attachmentNames_data();
    void attachmentNames();
    void failedSaveLeavesOldFolderWhole();
    void referencesNeverReachOutside_data();
    void referencesNeverReachOutside();
    void readersRefuseEachOthersForms_data();
    void readersRefuseEachOthersForms();
    void damagedFlatDataIsRefused_data();
    void damagedFlatDataIsRefused();
    void everyFlatTruncationIsRefused();
};

namespace {

QString describe(const PlAttributedString& expected, const PlAttributedString& actual)
{
    return QStringLiteral("expected:\n%1\nactual:\n%2")
        .arg(expected.debugDescription(), actual.debugDescription());
}

// A file that cannot be opened reads as empty bytes, which the comparisons in the tests then
// reject.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A folder whose "TXT.rtf" refers to `reference`.
QByteArray rtfReferringTo(const QString& reference)
{
    PlAttributedString text(QStringLiteral("see "));
    text.appendAttachment(attachment(QStringLiteral("PLACEHOLDER"), "x"));
    QByteArray rtf = PlRtfWriter::write(text, PlRtfWriter::Attachments::ByFileName);
    // The swap happens after writing, so the reference lands in the RTF exactly as given, past any
    // treatment the writer gives to names. It is not escaped, so it must not contain backslashes
    // or braces.
    rtf.replace("PLACEHOLDER", reference.toUtf8());
    return rtf;
}

// Builds the flat layout by hand: 8 bytes of magic, a 16-bit version, a 32-bit file count, then a
// length and the bytes for each name and each content. One file "a.png" holding "x" takes 8 + 2 +
// 4 + 4 + 5 + 4 + 1 = 28 bytes. QDataStream writes the numbers big-endian by default.
QByteArray flatBlob(const QList<QPair<QByteArray, QByteArray>>& files, quint16 version = 1)
{
    QByteArray out("\x89PLRTFD\n", 8);
    // Append puts the stream behind the magic; a plain write mode would start at the first byte
    // and overwrite it.
    QDataStream stream(&out, QIODevice::Append);
    stream << version << quint32(files.size());
    for (const auto& file : files) {
        stream << quint32(file.first.size());
        // Length and bytes are written separately so that the layout does not rest on
        // QDataStream's own QByteArray format, which marks a null array with 0xFFFFFFFF instead of
        // 0.
        stream.writeRawData(file.first.constData(), int(file.first.size()));
        stream << quint32(file.second.size());
        stream.writeRawData(file.second.constData(), int(file.second.size()));
    }
    return out;
}

} // namespace

void TestPlRtfd::richTextSurvivesEveryForm()
{
    // Two identical images with one name: the second is stored (and comes back) as "photo_1.png".
    const PlAttributedString text = RichTextSamples::richText();
    const PlAttributedString renamed = RichTextSamples::richText(true, QStringLiteral("photo_1.png"));
    QString error;

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("05 Wednesday.rtfd"));
    QVERIFY2(PlRtfd::write(text, folder, &error), qPrintable(error));
    const std::optional<PlAttributedString> fromFolder = PlRtfd::read(folder, &error);
    QVERIFY2(fromFolder, qPrintable(error));
    QVERIFY2(*fromFolder == renamed, qPrintable(describe(renamed, *fromFolder)));

    const QByteArray flat = PlFlatRtfd::data(text, &error);
    QVERIFY2(PlFlatRtfd::hasMagic(flat), qPrintable(error));
    const std::optional<PlAttributedString> fromFlat = PlFlatRtfd::read(flat, &error);
    QVERIFY2(fromFlat, qPrintable(error));
    QVERIFY2(*fromFlat == renamed, qPrintable(describe(renamed, *fromFlat)));
    QCOMPARE(fromFlat->allAttachments().size(), 2);

    // Plain RTF has no files beside it to hold pictures, so it is tested with the text that has
    // none.
    const PlAttributedString withoutImages = RichTextSamples::richText(false);
    const std::optional<PlAttributedString> fromRtf =
        PlRtfReader::read(PlRtfWriter::write(withoutImages), &error);
    QVERIFY2(fromRtf, qPrintable(error));
    QVERIFY2(*fromRtf == withoutImages, qPrintable(describe(withoutImages, *fromRtf)));

    const std::optional<PlAttributedString> fromArchive =
        PlArchive::unarchiveAttributedString(PlArchive::archivedData(text), &error);
    QVERIFY2(fromArchive, qPrintable(error));
    // An archive stores no separate files and so has no names to keep apart: the result equals the
    // original, with both pictures still under one name.
    QVERIFY(*fromArchive == text);
}

void TestPlRtfd::folderHoldsTextAndOneFilePerAttachment()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("entry.rtfd"));
    QVERIFY(PlRtfd::write(RichTextSamples::richText(), folder));
    // Capitals sort before small letters here, which puts "TXT.rtf" ahead of the pictures.
    QCOMPARE(
        PlFileUtil::sortedEntryNames(folder),
        (QStringList{QStringLiteral("TXT.rtf"), QStringLiteral("photo.png"), QStringLiteral("photo_1.png")}));
    QVERIFY(readFile(folder + QStringLiteral("/TXT.rtf")).startsWith("{\\rtf"));
    QCOMPARE(readFile(folder + QStringLiteral("/photo_1.png")), RichTextSamples::tinyPng());
    // Nothing is left beside the folder.
    QCOMPARE(PlFileUtil::sortedEntryNames(dir.path()), QStringList{QStringLiteral("entry.rtfd")});
}

void TestPlRtfd::attachmentNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("stored"); // empty: the package is refused

    QTest::newRow("distinct") << QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}
                              << QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")};
    // Names are handed out in order. The first "a.png" keeps its name, the second becomes
    // "a_1.png", and the third, which asked for "a_1.png", finds it taken and becomes "a_1_1.png".
    QTest::newRow("same name twice") << QStringList{QStringLiteral("a.png"), QStringLiteral("a.png"),
                                                    QStringLiteral("a_1.png")}
                                     << QStringList{QStringLiteral("a.png"), QStringLiteral("a_1.png"),
                                                    QStringLiteral("a_1_1.png")};
    // Directories are cut off, so an attachment can never name a place outside the package.
    QTest::newRow("path keeps its last component")
        << QStringList{QStringLiteral("../../etc/passwd"), QStringLiteral("/tmp/x.png")}
        << QStringList{QStringLiteral("passwd"), QStringLiteral("x.png")};
    // "TXT.rtf" is taken by the text itself before any attachment gets a name, so the attachment
    // has to give way.
    QTest::newRow("the text file's own name")
        << QStringList{QStringLiteral("TXT.rtf")} << QStringList{QStringLiteral("TXT_1.rtf")};
    // The number goes before an extension or, without one, at the end. The leading dot of ".x"
    // does not start an extension, so the result is ".x_1" and not "_1.x".
    QTest::newRow("no extension, hidden file")
        << QStringList{QStringLiteral("notes"), QStringLiteral("notes"), QStringLiteral(".x"),
                       QStringLiteral(".x")}
        << QStringList{QStringLiteral("notes"), QStringLiteral("notes_1"), QStringLiteral(".x"),
                       QStringLiteral(".x_1")};
    // In this row and the next two, cutting off the directories leaves an empty name or "..", and
    // such a text is refused rather than given an invented name.
    QTest::newRow("empty") << QStringList{QString()} << QStringList{};
    QTest::newRow("dot dot") << QStringList{QStringLiteral("a/..")} << QStringList{};
    QTest::newRow("trailing slash") << QStringList{QStringLiteral("folder/")} << QStringList{};
    // The first keeps "same.png" and the other 101 would need numbers up to "same_101.png"; the
    // search for a free name gives up before that.
    QStringList many(102, QStringLiteral("same.png"));
    QTest::newRow("more than a hundred of one name") << many << QStringList{};
}

void TestPlRtfd::attachmentNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, stored);
    PlAttributedString text;
    for (const QString& name : names)
        text.appendAttachment(attachment(name, name.toUtf8()));
    QString error;
    const std::optional<PlRtfd::Package> package = PlRtfd::packageFromText(text, &error);
    if (stored.isEmpty()) {
        QVERIFY(!package);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(package, qPrintable(error));
    QStringList files;
    // Entry 0 is the text file, so attachments start at 1 and stay in the order in which they
    // appear in the text.
    for (qsizetype i = 1; i < package->files.size(); ++i)
        files << package->files[i].first;
    QCOMPARE(package->files[0].first, QStringLiteral("TXT.rtf"));
    QCOMPARE(files, stored);
    // Each file keeps its own attachment's bytes, and the text refers to the stored names.
    const std::optional<PlAttributedString> back = PlRtfd::textFromPackage(*package, &error);
    QVERIFY2(back, qPrintable(error));
    const QList<PlTextAttachmentPtr> attachments = back->allAttachments();
    QCOMPARE(attachments.size(), names.size());
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        QCOMPARE(attachments[i]->fileName, stored[i]);
        QCOMPARE(attachments[i]->contents, names[i].toUtf8());
    }
}

void TestPlRtfd::failedSaveLeavesOldFolderWhole()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("entry.rtfd"));
    const PlAttributedString original = RichTextSamples::richText(true, QStringLiteral("other.png"));
    QVERIFY(PlRtfd::write(original, folder));

    // Refused before anything is written, and refused half-way (a name the file system rejects).
    PlAttributedString refused(QStringLiteral("new"));
    refused.appendAttachment(attachment(QStringLiteral(".."), "x"));
    QString error;
    QVERIFY(!PlRtfd::write(refused, folder, &error));
    QVERIFY(!error.isEmpty());
    PlAttributedString tooLong(QStringLiteral("new"));
    // The name has 304 characters, beyond the 255 that common file systems allow. It is a legal
    // package name, so the failure comes only once files are being created, which is the case that
    // could harm the old folder.
    tooLong.appendAttachment(attachment(QString(300, u'n') + QStringLiteral(".png"), "x"));
    QVERIFY(!PlRtfd::write(tooLong, folder, &error));

    const std::optional<PlAttributedString> back = PlRtfd::read(folder, &error);
    QVERIFY2(back, qPrintable(error));
    QVERIFY(*back == original);
    // The failed saves must also clean up: no half-written folder may remain beside the original.
    QCOMPARE(PlFileUtil::sortedEntryNames(dir.path()), QStringList{QStringLiteral("entry.rtfd")});

    // A good save replaces the folder whole: the old attachments are gone.
    QVERIFY(PlRtfd::write(PlAttributedString(QStringLiteral("plain now")), folder, &error));
    QCOMPARE(PlFileUtil::sortedEntryNames(folder), QStringList{QStringLiteral("TXT.rtf")});
}

void TestPlRtfd::referencesNeverReachOutside_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("insideCopy");     // the folder holds its own "secret.txt"
    QTest::addColumn<bool>("symlinkInside");  // the folder's "secret.txt" links outside
    QTest::addColumn<QByteArray>("expected"); // empty: the read is refused

    QTest::newRow("parent path, nothing inside") << "../secret.txt" << false << false << QByteArray();
    // The reference is cut down to "secret.txt" and looked up in the folder. Here it finds the
    // folder's own copy and yields "inside"; in the row above nothing is there, so the read is
    // refused.
    QTest::newRow("parent path, own copy inside") << "../secret.txt" << true << false << QByteArray("inside");
    QTest::newRow("absolute path") << "/nonexistent/../secret.txt" << false << false << QByteArray();
    QTest::newRow("dot dot") << ".." << false << false << QByteArray();
    // The name is harmless and the file seems present, so checking names is not enough; the reader
    // has to notice that the entry is a link leading outside.
    QTest::newRow("link out of the folder") << "secret.txt" << false << true << QByteArray();
}

void TestPlRtfd::referencesNeverReachOutside()
{
    QFETCH(QString, reference);
    QFETCH(bool, insideCopy);
    QFETCH(bool, symlinkInside);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    // This file really exists beside the folder. In the parent-path and link rows a reader that
    // followed the reference would succeed and return "outside", so a refusal cannot be blamed on
    // a missing file.
    QVERIFY(PlFileUtil::writeFileAtomically(dir.filePath(QStringLiteral("secret.txt")), "outside"));
    const QString folder = dir.filePath(QStringLiteral("hostile.rtfd"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(PlFileUtil::writeFileAtomically(folder + QStringLiteral("/TXT.rtf"), rtfReferringTo(reference)));
    if (insideCopy)
        QVERIFY(PlFileUtil::writeFileAtomically(folder + QStringLiteral("/secret.txt"), "inside"));
    if (symlinkInside)
        QVERIFY(
            QFile::link(dir.filePath(QStringLiteral("secret.txt")), folder + QStringLiteral("/secret.txt")));

    QString error;
    const std::optional<PlAttributedString> text = PlRtfd::read(folder, &error);
    if (expected.isEmpty()) {
        QVERIFY(!text);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(text, qPrintable(error));
    QCOMPARE(text->allAttachments().size(), 1);
    // The attachment carries the shortened name, not the path that was written in the RTF.
    QCOMPARE(text->allAttachments()[0]->fileName, QStringLiteral("secret.txt"));
    QCOMPARE(text->allAttachments()[0]->contents, expected);
}

void TestPlRtfd::readersRefuseEachOthersForms_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("form"); // 0 RTF, 1 flat RTFD, 2 archive, -1 none

    const PlAttributedString text = RichTextSamples::richText();
    QTest::newRow("rtf") << PlRtfWriter::write(text) << 0;
    QTest::newRow("flat rtfd") << PlFlatRtfd::data(text) << 1;
    QTest::newRow("archive") << PlArchive::archivedData(text) << 2;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("plain text") << QByteArray("Dear diary") << -1;
    // This is a valid archive of the wrong type, so the archive reader must look past the magic at
    // what was stored.
    QTest::newRow("archive of a colour") << PlArchive::archivedData(QVariant(QColor(Qt::red))) << -1;
}

void TestPlRtfd::readersRefuseEachOthersForms()
{
    QFETCH(QByteArray, data);
    QFETCH(int, form);
    QString error;
    // Every row goes to all three readers, so each form is accepted by its own reader and by no
    // other. With -1 all three comparisons expect a refusal.
    QCOMPARE(bool(PlRtfReader::read(data, &error)), form == 0);
    QCOMPARE(bool(PlFlatRtfd::read(data, &error)), form == 1);
    QCOMPARE(bool(PlArchive::unarchiveAttributedString(data, &error)), form == 2);
}

void TestPlRtfd::damagedFlatDataIsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    // The text refers to "a.png", so a sound blob needs exactly that file beside "TXT.rtf"; most
    // rows below break one part of this.
    const QByteArray rtf = rtfReferringTo(QStringLiteral("a.png"));
    QTest::newRow("no text file") << flatBlob({{"a.png", "x"}});
    QTest::newRow("missing attachment") << flatBlob({{"TXT.rtf", rtf}});
    // The last component matches the reference, but a stored name with a directory part is not
    // accepted in its place.
    QTest::newRow("path as file name") << flatBlob({{"TXT.rtf", rtf}, {"../a.png", "x"}});
    // Two contents under one name would leave it open which of them the text means.
    QTest::newRow("duplicate file") << flatBlob({{"TXT.rtf", rtf}, {"a.png", "x"}, {"a.png", "y"}});
    QTest::newRow("future version") << flatBlob({{"TXT.rtf", rtf}, {"a.png", "x"}}, 2);
    QTest::newRow("trailing bytes") << flatBlob({{"TXT.rtf", rtf}, {"a.png", "x"}}) + QByteArray("!");
    // The header claims 4294967295 files and nothing follows. The length 14 is given explicitly
    // because the zero byte in the version would otherwise end the string.
    QTest::newRow("huge count") << QByteArray("\x89PLRTFD\n\0\1\xFF\xFF\xFF\xFF", 14);
    QTest::newRow("text file not rtf") << flatBlob({{"TXT.rtf", "hello"}});
}

void TestPlRtfd::damagedFlatDataIsRefused()
{
    QFETCH(QByteArray, data);
    QString error;
    QVERIFY(!PlFlatRtfd::read(data, &error));
    QVERIFY(!error.isEmpty());
}

void TestPlRtfd::everyFlatTruncationIsRefused()
{
    const QByteArray data = PlFlatRtfd::data(RichTextSamples::richText());
    // Lengths run from 0 to one byte short of the whole, so cuts fall in the header, in lengths,
    // in names and in contents. The message reports the length that was wrongly accepted.
    for (int length = 0; length < data.size(); ++length)
        QVERIFY2(!PlFlatRtfd::read(data.left(length)), qPrintable(QString::number(length)));
    // A complete hand-built blob must be readable; otherwise the damaged rows could be refused
    // merely because flatBlob got the layout wrong.
    const QByteArray good = flatBlob({{"TXT.rtf", rtfReferringTo(QStringLiteral("a.png"))}, {"a.png", "x"}});
    QVERIFY(PlFlatRtfd::read(good));
}

PENLOFT_TEST_MAIN(TestPlRtfd)
#include "tst_plrtfd.moc"
