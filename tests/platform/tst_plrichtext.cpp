/*
 * Checks that attributed text can pass through a QTextDocument and come back equal, and that the
 * document in between holds real Qt tables, lists, links and images. The round-trip tests fill a
 * fresh document, read it back and compare the two texts. One test stops half-way and inspects the
 * document itself. The last two go the other way: they build a document through a cursor, as an
 * editor would, and check what the reader makes of it.
 */
#include "PenloftTest.h"
#include "PlRichText.h"
#include "RichTextSamples.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

using RichTextSamples::attachment;

class TestPlRichText : public QObject
{
    Q_OBJECT
private slots:
    void richTextSurvivesTheDocument();
    void documentShowsWhatTheTextHolds();
    void shapesSurviveTheDocument_data();
    void shapesSurviveTheDocument();
    void editorListsNestByIndent();
    void pastedPictureBecomesAttachment();
};

namespace {

// The document is destroyed on return, so the result has to own everything it needs, attachment
// bytes included.
PlAttributedString roundTrip(const PlAttributedString& text)
{
    QTextDocument document;
    PlRichText::toTextDocument(text, &document);
    return PlRichText::fromTextDocument(&document);
}

// Places a paragraph in one table cell. Enclosing blocks come first and the cell's own block last,
// so `textBlocks` runs from the outermost table to the innermost. Cells of one table are built by
// passing the same `table` pointer each time.
PlParagraphAttributes cellOf(const PlTextTablePtr& table, int row, int column,
                             const QList<PlTextTableBlock>& outer = {})
{
    PlTextTableBlock block;
    block.table = table;
    block.startingRow = row;
    block.startingColumn = column;
    PlParagraphAttributes p;
    p.textBlocks = outer;
    p.textBlocks.append(block);
    return p;
}

} // namespace

void TestPlRichText::richTextSurvivesTheDocument()
{
    const PlAttributedString text = RichTextSamples::richText();
    const PlAttributedString back = roundTrip(text);
    QVERIFY2(back == text, qPrintable(QStringLiteral("expected:\n%1\nactual:\n%2")
                                          .arg(text.debugDescription(), back.debugDescription())));
    QCOMPARE(back.allAttachments().size(), 2);
    // Both pictures hold the same bytes, so only comparing the pointers shows that they came back
    // as two attachments and were not merged into one.
    QVERIFY(back.allAttachments()[0] != back.allAttachments()[1]);
}

void TestPlRichText::documentShowsWhatTheTextHolds()
{
    QTextDocument document;
    PlRichText::toTextDocument(RichTextSamples::richText(), &document);

    QTextTable* table = nullptr;
    QList<QTextList*> lists;
    QStringList hrefs;
    QList<QByteArray> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        if (!table)
            table = cursor.currentTable();
        // Each item of a list reports the same QTextList, so the contains() test keeps one entry
        // per list, in order of first appearance.
        if (block.textList() && !lists.contains(block.textList()))
            lists.append(block.textList());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                hrefs << format.anchorHref();
            // An image format holds only a name; the picture itself is a document resource stored
            // under that name as a URL.
            if (format.isImageFormat())
                images << document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                              .toByteArray();
        }
    }
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    // The second row is a single cell merged across both columns.
    QCOMPARE(table->cellAt(1, 0).columnSpan(), 2);
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[0]->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(lists[1]->format().style(), QTextListFormat::ListLowerRoman);
    // Qt expresses list nesting through the indent, so 2 marks this list as lying inside the first
    // one.
    QCOMPARE(lists[1]->format().indent(), 2);
    QCOMPARE(hrefs, QStringList{QStringLiteral("https://example.org/a?b=c&d")});
    // The resources must hold the original encoded bytes, not decoded pixels, so that reading back
    // loses nothing.
    QCOMPARE(images, (QList<QByteArray>{RichTextSamples::tinyPng(), RichTextSamples::tinyPng()}));
    QVERIFY(document.toPlainText().startsWith(QStringLiteral("Dear diary\nToday was bright")));
}

void TestPlRichText::shapesSurviveTheDocument_data()
{
    QTest::addColumn<PlAttributedString>("text");

    // A QTextDocument has one block even when nothing was inserted, and that block must not come
    // back as a paragraph.
    QTest::newRow("empty") << PlAttributedString();
    // Splitting at the newlines gives "a", "", "b" and "", so both the inner and the final empty
    // paragraph have to survive.
    QTest::newRow("ends with a newline") << PlAttributedString(QStringLiteral("a\n\nb\n"));
    PlCharAttributes bold;
    bold.bold = true;
    PlAttributedString newline(QStringLiteral("bold"), bold);
    // These newlines are not bold while the words around them are. In a document a newline is a
    // block boundary and belongs to no fragment, so its attributes need a place of their own.
    newline.append(QStringLiteral("\n\n"));
    newline.append(QStringLiteral("next"), bold);
    QTest::newRow("newline attributes differ") << newline;

    auto table = std::make_shared<PlTextTable>(PlTextTable{2, 0, 0});
    // Qt keeps a block in front of a table even when the table opens the document. That block has
    // no counterpart in the text and must be dropped when reading.
    PlAttributedString tableFirst(QStringLiteral("a\n"), {}, cellOf(table, 0, 0));
    tableFirst.append(QStringLiteral("b\n"), {}, cellOf(table, 0, 1));
    tableFirst.append(QStringLiteral("after"));
    QTest::newRow("table first") << tableFirst;

    PlAttributedString tableLast(QStringLiteral("before\n"));
    tableLast.append(QStringLiteral("a\n"), {}, cellOf(table, 0, 0));
    // Only cells (0, 0) and (1, 1) have text. Qt's grid also creates (0, 1) and (1, 0), which must
    // not turn into paragraphs, and the text ends inside the table without a newline.
    tableLast.append(QStringLiteral("b"), {}, cellOf(table, 1, 1));
    QTest::newRow("table last, holes in the grid") << tableLast;

    auto outer = std::make_shared<PlTextTable>(PlTextTable{2, 1, 1});
    auto inner = std::make_shared<PlTextTable>(PlTextTable{1, 0, 0});
    const PlTextTableBlock outerFirst = cellOf(outer, 0, 0).textBlocks[0];
    // Both inner rows and the paragraph below them share cell (0, 0) of the outer table, so the
    // reader has to leave the inner table without leaving the outer cell.
    PlAttributedString nested(QStringLiteral("inner 1\n"), {}, cellOf(inner, 0, 0, {outerFirst}));
    nested.append(QStringLiteral("inner 2\n"), {}, cellOf(inner, 1, 0, {outerFirst}));
    nested.append(QStringLiteral("below inner\n"), {}, cellOf(outer, 0, 0));
    nested.append(QStringLiteral("right\n"), {}, cellOf(outer, 0, 1));
    QTest::newRow("nested tables") << nested;

    auto list = std::make_shared<PlTextList>(PlTextList{QStringLiteral("{decimal}."), 5});
    PlParagraphAttributes listInCell = cellOf(table, 0, 0);
    listInCell.textLists = {list};
    PlAttributedString listInTable(QStringLiteral("one\ntwo\n"), {}, listInCell);
    listInTable.append(QStringLiteral("plain cell\n"), {}, cellOf(table, 0, 1));
    QTest::newRow("list inside a table") << listInTable;

    auto lonelyOuter = std::make_shared<PlTextList>(PlTextList{QStringLiteral("{square}"), 1});
    PlParagraphAttributes innerOnly;
    // The paragraph lies two lists deep, yet no paragraph belongs to the outer list alone, so
    // there is no outer item from which that list could be recovered.
    innerOnly.textLists = {lonelyOuter, list};
    QTest::newRow("nested list without outer items")
        << PlAttributedString(QStringLiteral("deep\n"), {}, innerOnly);

    PlAttributedString images;
    // Neither attachment decodes as a picture, and the second has no name or bytes at all; both
    // must still come back as attachments.
    images.appendAttachment(attachment(QStringLiteral("notes.pdf"), "%PDF-1.4 not an image"));
    images.appendAttachment(attachment(QString(), QByteArray()));
    QTest::newRow("attachments that are no pictures") << images;

    // Qt's character format knows superscript without levels and strike-out only as on or off, so
    // level 2 and the dashed strike-out have no direct counterpart there.
    PlCharAttributes odd;
    odd.superscript = 2;
    odd.strikethrough = PlLineStyle::Dash;
    odd.underline = PlLineStyle::DashDotDot;
    QTest::newRow("deeper superscript, dashed lines") << PlAttributedString(QStringLiteral("x"), odd);
}

void TestPlRichText::shapesSurviveTheDocument()
{
    QFETCH(PlAttributedString, text);
    const PlAttributedString back = roundTrip(text);
    QVERIFY2(back == text, qPrintable(QStringLiteral("expected:\n%1\nactual:\n%2")
                                          .arg(text.debugDescription(), back.debugDescription())));
}

// An editor makes a separate QTextList for each level, related only by indent. The reader has to
// turn indents 1 and 2 into paragraphs that name one list and two lists.
void TestPlRichText::editorListsNestByIndent()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextListFormat outerFormat;
    outerFormat.setStyle(QTextListFormat::ListDecimal);
    outerFormat.setIndent(1);
    cursor.insertText(QStringLiteral("one"));
    cursor.createList(outerFormat);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("one.a"));
    QTextListFormat innerFormat;
    innerFormat.setStyle(QTextListFormat::ListCircle);
    innerFormat.setIndent(2);
    // insertBlock() copies the block format, so the new block starts out in the outer list;
    // createList() then moves it into a list of its own.
    cursor.createList(innerFormat);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("two"));
    // The third block inherited the inner list, so it is moved back to the first block's list to
    // continue it after the nested item.
    document.begin().textList()->add(cursor.block());

    const PlAttributedString text = PlRichText::fromTextDocument(&document);
    QCOMPARE(text.text(), QStringLiteral("one\none.a\ntwo"));
    const PlParagraphAttributes first = text.paragraphAttributes(0);
    const PlParagraphAttributes second = text.paragraphAttributes(1);
    const PlParagraphAttributes third = text.paragraphAttributes(2);
    QCOMPARE(first.textLists.size(), 1);
    QCOMPARE(first.textLists[0]->markerFormat, QStringLiteral("{decimal}."));
    QCOMPARE(second.textLists.size(), 2);
    // The pointers must match: the nested item refers to the very list that "one" belongs to, not
    // to an equal copy.
    QCOMPARE(second.textLists[0], first.textLists[0]);
    QCOMPARE(second.textLists[1]->markerFormat, QStringLiteral("{circle}"));
    QCOMPARE(third.textLists, first.textLists);
}

void TestPlRichText::pastedPictureBecomesAttachment()
{
    QTextDocument document;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The resource is a QImage and not encoded bytes, so the reader has to encode it before it can
    // become attachment contents.
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("dropped/holiday.png")), picture);
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("look "));
    QTextImageFormat image;
    image.setName(QStringLiteral("dropped/holiday.png"));
    cursor.insertImage(image);
    cursor.insertImage(image);

    const PlAttributedString text = PlRichText::fromTextDocument(&document);
    const QList<PlTextAttachmentPtr> attachments = text.allAttachments();
    QCOMPARE(attachments.size(), 2);
    // Only the last part of the resource name becomes the file name; the directory part is
    // dropped.
    QCOMPARE(attachments[0]->fileName, QStringLiteral("holiday.png"));
    QImage decoded;
    // The second attachment is decoded because it comes from the repeated image, which needs full
    // contents of its own.
    QVERIFY(decoded.loadFromData(attachments[1]->contents, "PNG"));
    QCOMPARE(decoded.pixelColor(1, 1), QColor(Qt::green));
}

PENLOFT_TEST_MAIN(TestPlRichText)
#include "tst_plrichtext.moc"
