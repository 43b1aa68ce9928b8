/*
 * Tests the RTF reader and writer on sample files, on short RTF strings made in place, and on each
 * other's results. Helpers load a sample, reduce text to comparable words, or feed the reader in
 * small pieces. Many tests find a known word in the text that was read and check the attributes,
 * lists, table cell or link at that place. A function whose name ends in _data fills the table of
 * rows for the test of the same name. The round trip sends rich text through the writer and back
 * through the reader and expects an equal string.
 */
#include "PenloftTest.h"
#include "PlRtfReader.h"
#include "PlRtfWriter.h"
#include "RichTextSamples.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// A file that cannot be opened gives the same empty array as an empty file. The reader refuses
// empty input, so a missing sample shows up as a failed read and not as an empty document.
QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(PENLOFT_FIXTURES_DIR "/rtf/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The word comparison of the fixtures' README: words in order, list labels that open a paragraph
// dropped, U+2006, U+00A0 and tabs as spaces, pictures (U+FFFC) as nothing.
QStringList comparableWords(QString text)
{
    // Matches a whole word such as "12.", "b)" or "xiv.", but not "1.2", which has characters
    // after its first full stop.
    static const QRegularExpression label(QStringLiteral("^([0-9]+|[A-Za-z]|[ivxlcdmIVXLCDM]+)[.)]$"));
    static const QString bullets =
        QStringLiteral("\u2022\u25E6\u25AA\u25A0\u25CB\u25CF\u2013\u2012-\u00B7\u2043\u25C6\u25A1");
    text.replace(QChar(0x2006), u' ').replace(QChar(0x00A0), u' ').replace(u'\t', u' ');
    // Both separators become line ends, so the word after one is the first of its line and can be
    // dropped as a label. Pictures go without leaving a space, so they do not split a word in two.
    text.replace(QChar(0x2028), u'\n').replace(QChar(0x2029), u'\n').remove(QChar(0xFFFC));
    QStringList words;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        QStringList lineWords = line.split(u' ', Qt::SkipEmptyParts);
        if (!lineWords.isEmpty()) {
            // Only the first word of a line can be a label; a second one, as in "1. a. text",
            // stays as a word. A bullet counts only when it stands alone, so "-5" is kept.
            const QString& first = lineWords.first();
            if ((first.size() == 1 && bullets.contains(first)) || label.match(first).hasMatch())
                lineWords.removeFirst();
        }
        words += lineWords;
    }
    return words;
}

// A failed read only prints a warning here and gives an empty string. The calling test then fails
// at its own checks, and the warning tells why the text was missing.
PlAttributedString readFixture(const QString& name)
{
    QString error;
    const auto text = PlRtfReader::read(fixture(name), &error);
    if (!text)
        qWarning("%s: %s", qPrintable(name), qPrintable(error));
    return text.value_or(PlAttributedString());
}

// Reads `rtf` as a file is read, in pieces of `size` bytes.
std::optional<PlAttributedString> readInPieces(const QByteArray& rtf, qsizetype size,
                                               QString* error = nullptr)
{
    qsizetype at = 0;
    // The source keeps its position in the captured variable and moves on by what it really handed
    // out, as the last piece may be shorter than the rest. Past the end it gives empty pieces, not
    // nullopt, because nullopt stands for a read error.
    const PlRtfReader::ByteSource pieces = [&](QString*) {
        const QByteArray piece = rtf.mid(at, size);
        at += piece.size();
        return std::optional<QByteArray>(piece);
    };
    return PlRtfReader::read(pieces, {}, error, rtf.size());
}

} // namespace

class TestPlRtf : public QObject
{
    Q_OBJECT
private slots:
    void fixturesReadWithTheirText_data();
    void fixturesReadWithTheirText();
    void fontCodePageWinsOverDocumentCodePage();
    void unicodeEscapesAndFallbacks();
    void nestedGroupsKeepTheirFormatting();
    void onlyOnePictureOfEachAlternativeIsRead_data();
    void onlyOnePictureOfEachAlternativeIsRead();
    void listsKeepTheirNestingAndNumbering();
    void linksComeFromHyperlinkFields();
    void tablesKeepTheirGrid();
    void damagedOrForeignInputIsHandled_data();
    void damagedOrForeignInputIsHandled();
    void measuresAtTheIntLimitsStayInOrder_data();
    void measuresAtTheIntLimitsStayInOrder();
    void richTextSurvivesRoundTrip();
    void writerEscapesTextForOtherReaders();
    void attachmentsTravelByFileNameOrEmbedded();
    void readingInPiecesGivesTheWholeDocument_data();
    void readingInPiecesGivesTheWholeDocument();
    void aPieceThatCannotBeReadFailsTheDocument();
    void changingOneRunLeavesTheOthersOfItsStyle();
};

void TestPlRtf::fixturesReadWithTheirText_data()
{
    QTest::addColumn<QString>("name");
    const QStringList files = QDir(QStringLiteral(PENLOFT_FIXTURES_DIR "/rtf"))
                                  .entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    // A wrong or empty directory would give no rows and so test nothing; the minimum count turns
    // that into a failure.
    QVERIFY(files.size() >= 10);
    for (const QString& file : files) {
        // Cuts off ".rtf", because the test adds this ending for the document and ".txt" for the
        // text expected from it.
        const QString name = file.chopped(4);
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestPlRtf::fixturesReadWithTheirText()
{
    QFETCH(QString, name);
    QString error;
    const auto text = PlRtfReader::read(fixture(name + QStringLiteral(".rtf")), &error);
    QVERIFY2(text, qPrintable(error));
    const QStringList expected = comparableWords(QString::fromUtf8(fixture(name + QStringLiteral(".txt"))));
    const QStringList actual = comparableWords(text->text());
    // Compares the words both lists have before comparing the sizes. One lost word shifts the
    // words after it, so the first difference tells more than two unequal counts, while the size
    // check below still catches a missing or surplus end.
    for (qsizetype i = 0; i < qMin(expected.size(), actual.size()); ++i) {
        if (expected.at(i) != actual.at(i)) {
            QFAIL(qPrintable(QStringLiteral("word %1 differs: expected \"%2\" but read \"%3\" after \"%4\"")
                                 .arg(i)
                                 .arg(expected.at(i), actual.at(i),
                                      expected.mid(qMax<qsizetype>(0, i - 6), 6).join(u' '))));
        }
    }
    QCOMPARE(actual.size(), expected.size());
}

void TestPlRtf::fontCodePageWinsOverDocumentCodePage()
{
    // \ansicpg1252, but the text font is \fcharset238: \'c8 is Č (cp1250), not È (cp1252).
    const QString text = readFixture(QStringLiteral("wordpad_cp1250.rtf")).text();
    QVERIFY(text.startsWith(QStringLiteral("\u010Cl\u00E1nek t\u00FDdne\n")));
    QVERIFY(!text.contains(QChar(0x00C8)));
    // Three of these letters, ř, ě and ů, do not exist in cp1252, so bytes decoded with the
    // document's code page could not give them.
    for (const char16_t c : {u'\u0161', u'\u017E', u'\u0159', u'\u011B', u'\u016F'})
        QVERIFY2(text.contains(QChar(c)), qPrintable(QString(QChar(c))));
    // A cp1251 font inside a cp1252 document.
    QVERIFY(readFixture(QStringLiteral("awkward.rtf"))
                .text()
                .contains(QStringLiteral(
                    "cp1251 font: \u041F\u0440\u0438\u0432\u0435\u0442, back in cp1252: na\u00EFve.")));
}

void TestPlRtf::unicodeEscapesAndFallbacks()
{
    const QString text = readFixture(QStringLiteral("awkward.rtf")).text();
    // \uc2 skips two fallback characters, even after a space delimiter; \uc1 returns after the
    // group; \uc0 skips nothing; negative values and surrogate pairs.
    QVERIFY(text.contains(
        QStringLiteral("Skip two: alpha \u03B1, euro \u20AC!, hangul \uD55C, emoji \U0001F600.\n")));
    QVERIFY(text.contains(QStringLiteral("Skip one again: gamma \u03B3, skip none: \u03B2beta.\n")));
    QVERIFY(text.contains(
        QStringLiteral("Symbols: { } \\ a\u00A0b co\u00ADop x\u2011y\tafter-tab\u2028after-line\n")));
    QVERIFY(text.contains(QStringLiteral("hello world.")));
    // Surrogate pairs written as \u55357\u56832 by LibreOffice, and \'hh fallbacks of AbiWord.
    QVERIFY(readFixture(QStringLiteral("libreoffice_writer.rtf"))
                .text()
                .contains(QStringLiteral("Emoji: \U0001F600 \U0001F389")));
    // The exact count shows a fallback that was read in addition to its Unicode character, which
    // would double the quotation marks.
    QCOMPARE(readFixture(QStringLiteral("abiword_quotes.rtf")).text().count(QChar(0x2018)), 2);
}

void TestPlRtf::nestedGroupsKeepTheirFormatting()
{
    const PlAttributedString text = readFixture(QStringLiteral("awkward.rtf"));
    // The groups open one by one up to the e and close again after it, so offset 4 in the word is
    // the deepest place, and the same distance further on lies the last a, outside the inner
    // groups.
    const int e = int(text.text().indexOf(QStringLiteral("abcdedcba"))) + 4;
    const PlCharAttributes deepest = text.attributesAt(e);
    QVERIFY(deepest.bold && deepest.italic && deepest.underline == PlLineStyle::Single);
    QCOMPARE(deepest.foreground, QColor(192, 0, 0));
    const PlCharAttributes after = text.attributesAt(e + 1); // "d": the colour group has closed
    QVERIFY(after.bold && after.italic && after.underline == PlLineStyle::Single);
    QVERIFY(!after.foreground.isValid());
    QVERIFY(!text.attributesAt(e + 4).bold); // the last "a"
    QCOMPARE(text.attributesAt(e).family, QStringLiteral("Arial"));
    QCOMPARE(text.attributesAt(e).pointSize, 12.0);
}

void TestPlRtf::onlyOnePictureOfEachAlternativeIsRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("fileNames");
    // Size in bytes of the first picture; a negative value leaves it unchecked.
    QTest::addColumn<int>("firstSize");
    // A shape's picture is read once although its fill repeats it; \shppict wins over \nonshppict.
    QTest::newRow("shape") << QStringLiteral("libreoffice_writer.rtf")
                           << QStringList{QStringLiteral("image1.png")} << 119;
    QTest::newRow("shppict") << QStringLiteral("libreoffice_from_docx.rtf")
                             << QStringList{QStringLiteral("image1.png")} << 98;
    QTest::newRow("jpeg") << QStringLiteral("word_picture.rtf")
                          << QStringList{QStringLiteral("image1.jpg"), QStringLiteral("image2.jpg")} << -1;
    QTest::newRow("plain pict") << QStringLiteral("pandoc.rtf") << QStringList{QStringLiteral("image1.png")}
                                << 98;
    QTest::newRow("bin") << QStringLiteral("awkward.rtf") << QStringList{QStringLiteral("image1.png")} << 98;
}

void TestPlRtf::onlyOnePictureOfEachAlternativeIsRead()
{
    QFETCH(QString, name);
    QFETCH(QStringList, fileNames);
    QFETCH(int, firstSize);
    const PlAttributedString text = readFixture(name);
    const QList<PlTextAttachmentPtr> attachments = text.allAttachments();
    QStringList names;
    for (const PlTextAttachmentPtr& a : attachments) {
        names.append(a->fileName);
        // The first bytes must fit the kind that the file name claims. This also shows that the
        // picture data was decoded to bytes and not kept as hex text.
        const bool png = a->contents.startsWith("\x89PNG\r\n\x1a\n");
        const bool jpeg = a->contents.startsWith("\xff\xd8\xff");
        QVERIFY(a->fileName.endsWith(QLatin1String(".png")) ? png : jpeg);
    }
    QCOMPARE(names, fileNames);
    if (firstSize >= 0)
        QCOMPARE(attachments.first()->contents.size(), firstSize);
    // Each picture has one placeholder character in the text, so an alternative that was skipped
    // must not leave a placeholder behind.
    QCOMPARE(text.text().count(QChar(PlAttributedString::attachmentCharacter)), fileNames.size());
    // The picture's file name in Word's picture properties is not document text.
    QVERIFY(!text.text().contains(QChar(26222)));
}

void TestPlRtf::listsKeepTheirNestingAndNumbering()
{
    const PlAttributedString text = readFixture(QStringLiteral("libreoffice_writer.rtf"));
    // Gives the lists of the paragraph that holds the item, from the outermost to the innermost.
    // An item that is not in the text gives an empty result, so the size checks below fail before
    // first() is called on it.
    auto listsOf = [&](const QString& item) {
        const int at = int(text.text().indexOf(item));
        return at < 0 ? QList<PlTextListPtr>()
                      : text.paragraphAttributes(text.paragraphIndexAt(at)).textLists;
    };
    const QList<PlTextListPtr> apples = listsOf(QStringLiteral("Apples"));
    const QList<PlTextListPtr> lemons = listsOf(QStringLiteral("Lemons"));
    const QList<PlTextListPtr> keyLime = listsOf(QStringLiteral("Key lime"));
    const QList<PlTextListPtr> pears = listsOf(QStringLiteral("Pears"));
    const QList<PlTextListPtr> second = listsOf(QStringLiteral("Second step"));
    QCOMPARE(apples.size(), 1);
    QCOMPARE(lemons.size(), 2);
    QCOMPARE(keyLime.size(), 3);
    QCOMPARE(pears.size(), 1);
    QCOMPARE(apples.first()->markerFormat, QStringLiteral("{disc}"));
    // Items of one list share that list, also when a nested list stands between them, and a nested
    // item carries the lists around it first. Key lime has three levels, and its second is the
    // second of Lemons.
    QVERIFY(apples.first() == pears.first() && lemons.first() == apples.first() &&
            keyLime.at(1) == lemons.at(1));
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first()->markerFormat, QStringLiteral("{decimal}."));
    // The numbered list is a list of its own and does not continue the bulleted one.
    QVERIFY(second.first() != apples.first());
    // Headings numbered by an outline list that shows nothing are not list items.
    QVERIFY(listsOf(QStringLiteral("Character formatting")).isEmpty());
    // No list labels in the text: the list draws them.
    QVERIFY(!text.text().contains(QChar(0x2022)));

    const PlAttributedString word = readFixture(QStringLiteral("word_lists.rtf"));
    const int ten = int(word.text().indexOf(QStringLiteral("Ten")));
    const QList<PlTextListPtr> deep = word.paragraphAttributes(word.paragraphIndexAt(ten)).textLists;
    // The paragraph lies five levels deep, so index 1 is its second level and index 4 its
    // innermost. Their markers differ, which shows that each level keeps its own format.
    QCOMPARE(deep.size(), 5);
    QCOMPARE(deep.at(1)->markerFormat, QStringLiteral("{lower-alpha}."));
    QCOMPARE(deep.at(4)->markerFormat, QStringLiteral("{upper-roman}."));
    const int seven = int(word.text().indexOf(QStringLiteral("Seven Start")));
    // The starting number must come from the file, since a list that fell back to 1 would show
    // other numbers than the program that wrote it.
    QCOMPARE(word.paragraphAttributes(word.paragraphIndexAt(seven)).textLists.first()->startingItemNumber, 7);

    // Cocoa's own marker names.
    const PlAttributedString cocoa = readFixture(QStringLiteral("textedit_lists_links.rtf"));
    const int item = int(cocoa.text().indexOf(QStringLiteral("Redistributions of source code")));
    const QList<PlTextListPtr> cocoaLists = cocoa.paragraphAttributes(cocoa.paragraphIndexAt(item)).textLists;
    QCOMPARE(cocoaLists.size(), 1);
    QCOMPARE(cocoaLists.first()->markerFormat, QStringLiteral("{disc}"));
}

void TestPlRtf::linksComeFromHyperlinkFields()
{
    const PlAttributedString text = readFixture(QStringLiteral("libreoffice_writer.rtf"));
    const int at = int(text.text().indexOf(QStringLiteral("example site")));
    QCOMPARE(text.attributesAt(at).link, QStringLiteral("https://example.com/docs?page=1&lang=en"));
    // The word lies outside the field, so the link must not spread to the text around it.
    QVERIFY(text.attributesAt(int(text.text().indexOf(QStringLiteral("Visit")))).link.isEmpty());
    QStringList links;
    // A link whose text changes its formatting is split into several runs, so each address is
    // noted once, in the order of its first use.
    for (const PlAttributedString::Run& run :
         readFixture(QStringLiteral("textedit_lists_links.rtf")).runs()) {
        if (!run.attributes.link.isEmpty() && !links.contains(run.attributes.link))
            links.append(run.attributes.link);
    }
    QCOMPARE(links, QStringList({QStringLiteral("https://emey87.deviantart.com"),
                                 QStringLiteral("https://fontawesome.io")}));
}

void TestPlRtf::tablesKeepTheirGrid()
{
    const PlAttributedString text = readFixture(QStringLiteral("cocoa_table.rtf"));
    // Gives the outermost table block of the paragraph that holds the cell's text. Outside a table
    // it gives a default block, whose table the check below would find to be null.
    auto blockOf = [&](const QString& cell) {
        const int at = int(text.text().indexOf(cell));
        const QList<PlTextTableBlock> blocks = text.paragraphAttributes(text.paragraphIndexAt(at)).textBlocks;
        return blocks.isEmpty() ? PlTextTableBlock() : blocks.first();
    };
    const PlTextTableBlock a = blockOf(QStringLiteral("Header A"));
    const PlTextTableBlock c3 = blockOf(QStringLiteral("C3"));
    // Cells of different rows must refer to one table; a table for each row would lose the grid.
    QVERIFY(a.table && a.table == c3.table);
    QCOMPARE(a.table->numberOfColumns, 3);
    QCOMPARE(a.startingRow, 0);
    QCOMPARE(a.startingColumn, 0);
    // Rows and columns count from 0. The header is row 0, so C3 stands in row 3 and column 2.
    QCOMPARE(c3.startingRow, 3);
    QCOMPARE(c3.startingColumn, 2);
    QVERIFY(!a.backgroundColor.isValid());
    QVERIFY(blockOf(QStringLiteral("A1")).backgroundColor.isValid()); // shaded rows
    QCOMPARE(a.borderWidth, 1.0);
    QCOMPARE(a.width, 152.0);
    const int after = int(text.text().indexOf(QStringLiteral("Hier steht wieder")));
    // The paragraph after the last row must have left the table.
    QVERIFY(text.paragraphAttributes(text.paragraphIndexAt(after)).textBlocks.isEmpty());
}

void TestPlRtf::damagedOrForeignInputIsHandled_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << false << QString();
    // The signature must come first, apart from white space; RTF later in a plain text does not
    // make it RTF.
    QTest::newRow("plain text") << QByteArray("hello {\\rtf1}") << false << QString();
    QTest::newRow("not quite rtf") << QByteArray("{\\rt hello}") << false << QString();
    QTest::newRow("leading white space") << QByteArray(" \r\n\t{\\rtf1 ok}") << true << QStringLiteral("ok");
    // The end of the data closes the groups that are still open, and the text read so far is kept.
    QTest::newRow("missing closing braces")
        << QByteArray("{\\rtf1 {\\b a{\\i b") << true << QStringLiteral("ab");
    // The brace that closes the first group ends the document, so the b after the surplus braces
    // is not text.
    QTest::newRow("extra closing braces") << QByteArray("{\\rtf1 a}}}b") << true << QStringLiteral("a");
    // The word announces 999 bytes and only a few follow. The reader has to stop at the end of the
    // data and keep the text from before.
    QTest::newRow("bin longer than the data")
        << QByteArray("{\\rtf1 a{\\*\\x\\bin999 xyz") << true << QStringLiteral("a");
    QTest::newRow("lone surrogate") << QByteArray("{\\rtf1\\uc0 \\u55357 x}") << true
                                    << QStringLiteral("\uFFFDx");
    // \u out of range is no character (its fallback is still skipped); \uc is capped at 16.
    QTest::newRow("huge parameters")
        << QByteArray("{\\rtf1\\u99999999999 xa\\fs-5 b\\uc99999999999\\u66 0123456789abcdefgh}") << true
        << QStringLiteral("abBgh");
    // The b in the innermost group is dropped, yet the c after the closing braces is read. Groups
    // beyond the depth limit must therefore still be counted, or the braces would no longer pair
    // up.
    QTest::newRow("deep nesting") << (QByteArray("{\\rtf1 a") + QByteArray(100000, '{') + "b" +
                                      QByteArray(100000, '}') + "c}")
                                  << true << QStringLiteral("ac");
    // The \* tells a reader to skip a destination it does not know, so "skip" goes. Without it
    // only the unknown word is ignored and the text of its group stays. The 9 belongs to the last
    // \zz and is not text.
    QTest::newRow("unknown words and destinations")
        << QByteArray("{\\rtf1 {\\*\\zz skip}{\\zz keep}\\zz9 x}") << true << QStringLiteral("keepx");
}

void TestPlRtf::damagedOrForeignInputIsHandled()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, accepted);
    QFETCH(QString, text);
    QString error;
    const auto result = PlRtfReader::read(input, &error);
    QCOMPARE(bool(result), accepted);
    if (!accepted) {
        // Refused input must come with a message, since the caller gets no text to show.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(result->text(), text);
}

void TestPlRtf::measuresAtTheIntLimitsStayInOrder_data()
{
    // Measures that hostile RTF sets at the ends of the int range must not wrap around when they
    // are added or subtracted: the order they stand for survives.
    QTest::addColumn<QByteArray>("input");
    // This text names the case and also selects the branch of the test, so it has to match there
    // letter by letter.
    QTest::addColumn<QString>("check");
    // The first line starts at \li plus \fi. Here that is 1 + 2147483647, one more than an int
    // holds, and a wrapped sum would put the line far to the left.
    QTest::newRow("first-line indent at the maximum") << QByteArray("{\\rtf1\\li1\\fi2147483647 x\\par}")
                                                      << QStringLiteral("first line right of the others");
    // The opposite end: -2147483648 - 1 would wrap to the largest int and move the first line to
    // the right.
    QTest::newRow("left indent at the minimum") << QByteArray("{\\rtf1\\li-2147483648\\fi-1 x\\par}")
                                                << QStringLiteral("first line left of the others");
    // The width is the right edge minus the left one, 2147483647 + 2147483648 = 4294967295, which
    // wraps to -1 in an int.
    QTest::newRow("cell from the minimum to the maximum")
        << QByteArray("{\\rtf1\\trowd\\trleft-2147483648\\cellx2147483647 a\\cell\\row}")
        << QStringLiteral("cell has a width");
}

void TestPlRtf::measuresAtTheIntLimitsStayInOrder()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, check);
    QString error;
    const auto text = PlRtfReader::read(input, &error);
    QVERIFY2(text, qPrintable(error));
    const PlParagraphAttributes paragraph = text->paragraphAttributes(0);
    QVERIFY(qIsFinite(paragraph.firstLineHeadIndent) && qIsFinite(paragraph.headIndent));
    if (check == QLatin1String("first line right of the others")) {
        QVERIFY(paragraph.firstLineHeadIndent > paragraph.headIndent);
    } else if (check == QLatin1String("first line left of the others")) {
        // A check text that equals neither of the two above lands in the cell branch below, so a
        // new row needs its own branch here.
        QVERIFY(paragraph.firstLineHeadIndent < paragraph.headIndent);
    } else {
        QCOMPARE(paragraph.textBlocks.size(), 1);
        QVERIFY(paragraph.textBlocks.first().width > 0);
    }
}

void TestPlRtf::richTextSurvivesRoundTrip()
{
    // The writer leaves attachments out unless told otherwise, so a sample with pictures could not
    // come back equal.
    const PlAttributedString original = RichTextSamples::richText(false);
    const QByteArray rtf = PlRtfWriter::write(original);
    QString error;
    const auto back = PlRtfReader::read(rtf, &error);
    QVERIFY2(back, qPrintable(error));
    // Prints the RTF and both strings first, because the check below would only say that they
    // differ.
    if (*back != original)
        qWarning("%s\n---\n%s\n---\n%s", rtf.constData(), qPrintable(original.debugDescription()),
                 qPrintable(back->debugDescription()));
    QVERIFY(*back == original);
    // Written twice, the same bytes: nothing depends on addresses or hash order.
    QCOMPARE(PlRtfWriter::write(*back), rtf);
}

void TestPlRtf::writerEscapesTextForOtherReaders()
{
    PlAttributedString text(QStringLiteral("{a}\\b caf\u00E9 \u0416 \U0001F600\tx\u00A0y\n"));
    const QByteArray rtf = PlRtfWriter::write(text);
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    QVERIFY(rtf.contains("\\{a\\}\\\\b caf\\u233\\'e9 \\u1046? \\u-10179?\\u-8704?\\tab x\\~y\\par"));
    for (const char c : rtf)
        QVERIFY(static_cast<unsigned char>(c) < 0x80); // plain 7-bit RTF
    QCOMPARE(PlRtfReader::read(rtf)->text(), text.text());
}

void TestPlRtf::attachmentsTravelByFileNameOrEmbedded()
{
    const PlAttributedString original = RichTextSamples::richText(true);
    const QList<PlTextAttachmentPtr> attachments = original.allAttachments();
    QCOMPARE(attachments.size(), 2);

    // By file name, as in an RTFD: the reader asks for each name.
    const QByteArray byName = PlRtfWriter::write(original, PlRtfWriter::Attachments::ByFileName);
    // A pixel counts as one point, which is 20 twips, so 3 x 2 pixels become 60 x 40.
    QVERIFY(
        byName.contains("{{\\NeXTGraphic photo.png \\width60 \\height40}\\'ac}")); // 3 x 2 pixels, in twips
    QStringList asked;
    // The resolver hands back the original attachment for its name, so the result can equal the
    // original only if names and places both survived the writing.
    const auto resolved =
        PlRtfReader::read(byName, [&](const QString& name) -> std::optional<PlTextAttachment> {
            asked.append(name);
            for (const PlTextAttachmentPtr& a : attachments) {
                if (a->fileName == name)
                    return *a;
            }
            return std::nullopt;
        });
    QVERIFY(resolved);
    // Two pictures, two questions: a name is not asked for a second time.
    QCOMPARE(asked.size(), 2);
    QVERIFY2(*resolved == original, qPrintable(resolved->debugDescription()));
    // Without a resolver, references come back with their names and no bytes; unresolved ones are dropped.
    const QList<PlTextAttachmentPtr> unresolved = PlRtfReader::read(byName)->allAttachments();
    QCOMPARE(unresolved.size(), 2);
    QCOMPARE(unresolved.first()->fileName, attachments.first()->fileName);
    QVERIFY(unresolved.first()->contents.isEmpty());
    // A resolver that finds nothing is not the same as no resolver: here the reference goes away,
    // placeholder included, while above it stayed as a name without bytes.
    const auto dropped =
        PlRtfReader::read(byName, [](const QString&) { return std::optional<PlTextAttachment>(); });
    QVERIFY(!dropped->hasAttachments());
    QVERIFY(!dropped->text().contains(QChar(0x00AC))); // Cocoa's placeholder character is not text

    // Embedded as pictures: the bytes survive, the names become image1.png, image2.png.
    const auto embedded = PlRtfReader::read(PlRtfWriter::write(original, PlRtfWriter::Attachments::Embedded));
    const QList<PlTextAttachmentPtr> pictures = embedded->allAttachments();
    QCOMPARE(pictures.size(), 2);
    // RTF pictures carry no name, so the reader numbers them in document order; the second is
    // compared to show that the order is kept.
    QCOMPARE(pictures.at(1)->fileName, QStringLiteral("image2.png"));
    QCOMPARE(pictures.at(1)->contents, attachments.at(1)->contents);

    // Left out by default.
    QVERIFY(!PlRtfReader::read(PlRtfWriter::write(original))->hasAttachments());
}

// The test functions defined below are declared in the class above, so they can follow this line.
PENLOFT_TEST_MAIN(TestPlRtf)
#include "tst_plrtf.moc"

void TestPlRtf::readingInPiecesGivesTheWholeDocument_data()
{
    // Pieces cut inside control words, \'hh, \uN, \bin data and pictures' hex, and before the
    // first brace.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("pieceSize");
    const QStringList files = QDir(QStringLiteral(PENLOFT_FIXTURES_DIR "/rtf"))
                                  .entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // With one byte at a time a cut falls between any two bytes of the file; 7 moves the cuts
        // through the tokens, and 4096 leaves long stretches whole.
        for (const int size : {1, 7, 4096})
            QTest::addRow("%s by %d", qPrintable(file), size) << fixture(file) << size;
    }
    const QByteArray written =
        PlRtfWriter::write(RichTextSamples::richText(), PlRtfWriter::Attachments::Embedded);
    for (const int size : {1, 2, 3, 5})
        QTest::addRow("written sample by %d", size) << written << size;
    // The five bytes after \bin5 are two braces, two backslashes and an x. They are data, so a
    // reader that lost count at a cut would take the braces for groups and the rest for text.
    const QByteArray awkward(
        "  \r\n{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 \\b bold\\b0  "
        "\\'e9t\\'e9 \\u8364? \\uc2\\u8364\\'80\\'80 x{\\*\\x\\bin5 {}\\\\x}y\\par\\pard\\qc "
        "z\\line w\\tab v\\par}");
    for (const int size : {1, 2, 3, 4, 6})
        QTest::addRow("awkward by %d", size) << awkward << size;
    // Tokens many pieces long.
    const QByteArray longTokens = "{\\rtf1 a{\\*\\x\\bin3000 " + QByteArray(3000, '}') + "}b\\" +
                                  QByteArray(5000, 'q') + " c\\fs" + QByteArray(40, '9') + " d}";
    // In pieces of 7 bytes the word of 5000 letters runs through more than 700 of them, and in
    // pieces of 1000 through at least five, so the reader has to carry an unfinished token across
    // many reads. The 3000 closing braces are \bin data and must not close a group.
    for (const int size : {7, 1000})
        QTest::addRow("long tokens by %d", size) << longTokens << size;
}

void TestPlRtf::readingInPiecesGivesTheWholeDocument()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, pieceSize);
    QString error;
    // Reading in one go is the reference, so this test shows that both ways agree, while the other
    // tests show that the text is right.
    const auto whole = PlRtfReader::read(rtf, &error);
    QVERIFY2(whole, qPrintable(error));
    const auto pieces = readInPieces(rtf, pieceSize, &error);
    QVERIFY2(pieces, qPrintable(error));
    QVERIFY2(*pieces == *whole,
             qPrintable(pieces->debugDescription() + QStringLiteral("\n---\n") + whole->debugDescription()));
    // Two empty results would be equal as well and prove nothing.
    QVERIFY(!whole->text().isEmpty());
}

void TestPlRtf::aPieceThatCannotBeReadFailsTheDocument()
{
    // A file that stops being readable half way gives nothing, not the half it read.
    int calls = 0;
    // The first two calls give good RTF and the third fails, so the reader already holds text when
    // the error comes.
    const PlRtfReader::ByteSource failing = [&](QString* error) -> std::optional<QByteArray> {
        if (++calls <= 2)
            return QByteArray(calls == 1 ? "{\\rtf1 first " : "half\\par ");
        *error = QStringLiteral("Could not read the session: I/O error");
        return std::nullopt;
    };
    QString error;
    QVERIFY(!PlRtfReader::read(failing, {}, &error));
    // The source's own message reaches the caller unchanged, so the cause of the failure is not
    // lost.
    QCOMPARE(error, QStringLiteral("Could not read the session: I/O error"));

    // This source has no end: it gives "hello" at each call. The reader must refuse it by its
    // first bytes, as waiting for the end of the data would not finish.
    const PlRtfReader::ByteSource notRtf = [](QString*) {
        return std::optional<QByteArray>(QByteArray("hello"));
    };
    QVERIFY(!PlRtfReader::read(notRtf, {}, &error));
    QVERIFY(error.contains(QStringLiteral("not RTF")));
}

void TestPlRtf::changingOneRunLeavesTheOthersOfItsStyle()
{
    // Runs of one style share their attributes: changing one run, or a copy, changes only that.
    PlAttributedString text = *PlRtfReader::read(QByteArray("{\\rtf1 {\\b one} two {\\b three}\\par}"));
    // Copied before the change, so that the copy can show whether the change reached attributes it
    // shares with the text.
    const PlAttributedString before = text;
    text.modifyAttributes(0, 3, [](PlCharAttributes& a) { a.italic = true; });
    QVERIFY(text.attributesAt(0).italic);
    // The text is "one two three", so offset 8 is the t of "three", the other bold run.
    QVERIFY(text.attributesAt(8).bold);
    QVERIFY(!text.attributesAt(8).italic);
    QVERIFY(!before.attributesAt(0).italic);
    // The runs are "one", " two ", "three" and the line end. The change covers exactly the first
    // of them, so it splits none and the count stays 4.
    QCOMPARE(before.runs().size(), 4);
    QCOMPARE(text.runs().size(), 4);
}
