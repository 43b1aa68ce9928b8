/*
 * Checks which stored form PlRichTextCodec picks for a text and that the bytes alone are enough to
 * read it back. In the rows here, lists and tables lead to RTF, or to flat RTFD when there are
 * attachments, and all else goes to an archive, which is also the fallback when an attachment
 * cannot be packaged. Refused data must give an empty optional and a message naming the form that
 * failed. Documents on disk take a separate path through readDocument, which accepts both a folder
 * and a single file.
 */
#include "PenloftTest.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlRichTextCodec.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "RichTextSamples.h"

#include <QTemporaryDir>

using RichTextSamples::attachment;

class TestPlRichTextCodec : public QObject
{
    Q_OBJECT
private slots:
    void storedFormFollowsTheText_data();
    void storedFormFollowsTheText();
    void attachmentThatCannotBeStoredFallsBackToArchive();
    void unreadableDataIsRefused_data();
    void unreadableDataIsRefused();
    void plainRtfDropsFileReferences();
    void documentsAreReadByTheirOwnType();
};

namespace {

// Passed through the data rows as int, so the column needs no meta type for this enum.
enum Form
{
    Rtf,
    FlatRtfd,
    Archive
};

// Each call makes a new list object, so paragraphs meant to share one list must use the result of
// a single call.
PlParagraphAttributes listItem()
{
    PlParagraphAttributes p;
    p.textLists = {std::make_shared<PlTextList>(PlTextList{QStringLiteral("{decimal}."), 1})};
    return p;
}

} // namespace

void TestPlRichTextCodec::storedFormFollowsTheText_data()
{
    QTest::addColumn<PlAttributedString>("text");
    QTest::addColumn<int>("form");

    PlAttributedString plainWithImage(QStringLiteral("look: "));
    plainWithImage.appendAttachment(attachment(QStringLiteral("a.png"), RichTextSamples::tinyPng()));
    PlCharAttributes bold;
    bold.bold = true;

    // The second picture gets a name of its own because packaging renames duplicates, and a
    // renamed attachment would no longer equal the original.
    QTest::newRow("table and images")
        << RichTextSamples::richText(true, QStringLiteral("copy.png")) << int(FlatRtfd);
    QTest::newRow("list, no attachment")
        << PlAttributedString(QStringLiteral("one\ntwo\n"), bold, listItem()) << int(Rtf);
    QTest::newRow("plain") << PlAttributedString(QStringLiteral("Dear diary"), bold) << int(Archive);
    // An attachment alone does not change the form: this text stays an archive, while the list
    // above leaves the archive without having any attachment.
    QTest::newRow("plain with an image") << plainWithImage << int(Archive);
    QTest::newRow("empty") << PlAttributedString() << int(Archive);
}

void TestPlRichTextCodec::storedFormFollowsTheText()
{
    QFETCH(PlAttributedString, text);
    QFETCH(int, form);
    const QByteArray data = PlRichTextCodec::storedData(text);
    switch (form) {
    case Rtf:
        QVERIFY(data.startsWith("{\\rtf"));
        break;
    case FlatRtfd:
        QVERIFY(PlFlatRtfd::hasMagic(data));
        break;
    case Archive:
        QVERIFY(PlArchive::hasArchiveMagic(data));
        break;
    }
    QString error;
    // The reader is not told which form was written; it has to recognise it from the data.
    const std::optional<PlAttributedString> back = PlRichTextCodec::textFromStoredData(data, &error);
    QVERIFY2(back, qPrintable(error));
    QVERIFY2(*back == text, qPrintable(back->debugDescription()));
}

void TestPlRichTextCodec::attachmentThatCannotBeStoredFallsBackToArchive()
{
    PlAttributedString text(QStringLiteral("item "), {}, listItem());
    // The list would normally call for flat RTFD, but ".." cannot serve as a file name in a
    // package. An archive does not depend on file names, so it can hold the text unchanged.
    text.appendAttachment(attachment(QStringLiteral(".."), "bytes"), {}, listItem());
    const QByteArray data = PlRichTextCodec::storedData(text);
    QVERIFY(PlArchive::hasArchiveMagic(data));
    const std::optional<PlAttributedString> back = PlRichTextCodec::textFromStoredData(data);
    QVERIFY(back);
    QVERIFY(*back == text);
}

void TestPlRichTextCodec::unreadableDataIsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("errorPart");
    const QByteArray archive = PlArchive::archivedData(PlAttributedString(QStringLiteral("x")));
    const QByteArray flat = PlFlatRtfd::data(RichTextSamples::richText());
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage", 9) << "neither";
    QTest::newRow("empty") << QByteArray() << "neither";
    // Losing the last byte leaves the leading magic intact, so the matching reader is still chosen
    // and the error has to name that form.
    QTest::newRow("truncated archive") << archive.left(archive.size() - 1) << "archive";
    QTest::newRow("truncated flat") << flat.left(flat.size() - 1) << "flat rich text";
    // The archive is sound but holds a list of values, so the refusal comes from the type found
    // inside it.
    QTest::newRow("archive of a list") << PlArchive::archivedData(QVariantList{1}) << "no attributed text";
}

void TestPlRichTextCodec::unreadableDataIsRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, errorPart);
    QString error;
    QVERIFY(!PlRichTextCodec::textFromStoredData(data, &error));
    QVERIFY2(error.contains(errorPart, Qt::CaseInsensitive), qPrintable(error));
}

void TestPlRichTextCodec::plainRtfDropsFileReferences()
{
    PlAttributedString text(QStringLiteral("a"));
    text.appendAttachment(attachment(QStringLiteral("/etc/hostname"), "x"));
    // ByFileName leaves a reference to a file that travels separately. Bare RTF data has no folder
    // to look in, so the reference must be dropped rather than opened as a path on this machine.
    const QByteArray rtf = PlRtfWriter::write(text, PlRtfWriter::Attachments::ByFileName);
    const std::optional<PlAttributedString> back = PlRichTextCodec::textFromStoredData(rtf);
    QVERIFY(back);
    QVERIFY(!back->hasAttachments());
    // Only the start is compared, which leaves open what stands in the attachment's place.
    QVERIFY(back->text().startsWith(u'a'));
}

void TestPlRichTextCodec::documentsAreReadByTheirOwnType()
{
    QTemporaryDir dir;
    const PlAttributedString withImages = RichTextSamples::richText(true, QStringLiteral("copy.png"));
    const PlAttributedString withoutImages = RichTextSamples::richText(false);
    const QString folder = dir.filePath(QStringLiteral("session.rtfd"));
    const QString file = dir.filePath(QStringLiteral("session.rtf"));
    QVERIFY(PlRtfd::write(withImages, folder));
    // A single file has nowhere to keep attachments, so this half uses the text without images.
    QVERIFY(PlFileUtil::writeFileAtomically(file, PlRtfWriter::write(withoutImages)));

    QString error;
    std::optional<PlAttributedString> back = PlRichTextCodec::readDocument(folder, &error);
    QVERIFY2(back && *back == withImages, qPrintable(error));
    back = PlRichTextCodec::readDocument(file, &error);
    QVERIFY2(back && *back == withoutImages, qPrintable(error));
    QVERIFY(!PlRichTextCodec::readDocument(dir.filePath(QStringLiteral("missing.rtf")), &error));
    QVERIFY(!error.isEmpty());
}

PENLOFT_TEST_MAIN(TestPlRichTextCodec)
#include "tst_plrichtextcodec.moc"
