/*
 * Checks that a PlAttributedString keeps its characters, runs of character attributes, attachments
 * and per-paragraph attributes in agreement while it is built, edited, cut up and compared. The
 * tests build small texts, or take the larger sample from RichTextSamples, and read the result
 * back through runs, attributesAt, paragraphAttributes or the equality operators. Three of them
 * are table-driven: a _data function supplies rows and the test body fetches one row at a time.
 * The class holds no members, so a test depends on nothing an earlier one did. The marker tests
 * exercise PlTextList by itself.
 */
#include "PenloftTest.h"
#include "PlAttributedString.h"
#include "RichTextSamples.h"

using RichTextSamples::attachment;

// Qt Test finds the private slots through moc and runs them in the order declared here. A slot
// whose name ends in _data is not a test: it fills the table for the slot of the same name, which
// then runs once per row.
class TestPlAttributedString : public QObject
{
    Q_OBJECT
private slots:
    void equalAttributesMergeIntoOneRun();
    void identicalAttachmentsStayTwo();
    void attachmentOnlySitsOnObjectCharacter();
    void paragraphTakesAttributesOfFirstCharacter_data();
    void paragraphTakesAttributesOfFirstCharacter();
    void editingKeepsRunsInStep();
    void allParagraphAttributesAreEachParagraphs();
    void containsListsOrTables_data();
    void containsListsOrTables();
    void equalityComparesListStructure();
    void equalityComparesAttachmentsByValue();
    void markerTexts_data();
    void markerTexts();
};

void TestPlAttributedString::equalAttributesMergeIntoOneRun()
{
    PlCharAttributes bold;
    bold.bold = true;
    PlAttributedString text(QStringLiteral("ab"), bold);
    text.append(QStringLiteral("cd"), bold);
    // Appended without attributes, this text gets the default ones and does not inherit bold from
    // its neighbour. So characters 0 to 3 form one bold run and the second run starts at 4.
    text.append(QStringLiteral("ef"));
    const auto runs = text.runs();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].length, 4);
    QVERIFY(runs[0].attributes.bold);
    QCOMPARE(runs[1].start, 4);

    // The range 3 to 5 overlaps the last bold character and covers the two plain ones. Afterwards
    // all six characters are equal, so the boundary at 4 has to disappear instead of leaving two
    // equal neighbouring runs.
    text.modifyAttributes(3, 3, [](PlCharAttributes& a) { a.bold = true; });
    QCOMPARE(text.runs().size(), 1);
    QCOMPARE(text.runs()[0].length, 6);
}

void TestPlAttributedString::identicalAttachmentsStayTwo()
{
    const QByteArray png = RichTextSamples::tinyPng();
    // Attachments are the exception to merging. The same pointer is appended twice and an equal
    // but separately made attachment once, and still each object character keeps a run of its own:
    // x, three attachments and y make five runs.
    const PlTextAttachmentPtr shared = attachment(QStringLiteral("a.png"), png);
    PlAttributedString text(QStringLiteral("x"));
    text.appendAttachment(shared);
    text.appendAttachment(shared);
    text.appendAttachment(attachment(QStringLiteral("a.png"), png));
    text.append(QStringLiteral("y"));

    QCOMPARE(text.text(), QStringLiteral("x\uFFFC\uFFFC\uFFFCy"));
    const QList<PlTextAttachmentPtr> all = text.allAttachments();
    QCOMPARE(all.size(), 3);
    QCOMPARE(text.runs().size(), 5);
    QVERIFY(text.hasAttachments());

    // A copy keeps them, a substring keeps those inside it.
    const PlAttributedString middle = text.substring(2, 2);
    // Characters 2 and 3 are the second use of the shared attachment and the separately made one,
    // so index 1 is the latter.
    QCOMPARE(middle.allAttachments().size(), 2);
    QCOMPARE(middle.allAttachments()[1]->contents, png);
    QVERIFY(!text.substring(0, 1).hasAttachments());
}

void TestPlAttributedString::attachmentOnlySitsOnObjectCharacter()
{
    PlAttributedString text(QStringLiteral("ab\uFFFC"));
    PlCharAttributes withAttachment;
    withAttachment.attachment = attachment(QStringLiteral("f.txt"), "data");
    // The attachment is offered to all three characters, but only the U+FFFC at index 2 may carry
    // it. The letters drop it and stay one run, which gives two runs in total.
    text.setAttributes(0, 3, withAttachment);
    QCOMPARE(text.allAttachments().size(), 1);
    QVERIFY(!text.attributesAt(0).attachment);
    QVERIFY(text.attributesAt(2).attachment);
    QCOMPARE(text.runs().size(), 2);
}

void TestPlAttributedString::paragraphTakesAttributesOfFirstCharacter_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("expectedText");
    // These are the integer values of PlTextAlignment: the rows rely on 1 for Left, 2 for Right
    // and 0 for a paragraph left at its default. A text ending in a newline has one more, empty
    // paragraph, which is where the final 0 comes from.
    QTest::addColumn<QList<int>>("expectedAlignments"); // per paragraph

    // The last paragraph has no character yet, so the first one appended decides its alignment.
    QTest::newRow("append to an empty last paragraph") << 0 << "left\nright" << QList<int>{1, 2};
    // Here the paragraph already starts with the l of the left-aligned text, so the appended
    // text's alignment is dropped.
    QTest::newRow("append joins a non-empty paragraph") << 1 << "leftright" << QList<int>{1};
    // Removing four characters from index 3 takes "t\nri", newline included. The joined "lefght"
    // still starts with a left-aligned character.
    QTest::newRow("remove joins two paragraphs") << 2 << "lefght\n" << QList<int>{1, 0};
    QTest::newRow("insert at a paragraph start") << 3 << "rightleft\n" << QList<int>{2, 0};
    // The insertion goes in after the l. The first paragraph keeps Left because of that l, and the
    // cut-off "eft" keeps the Left it had before the split.
    QTest::newRow("insert with a newline splits") << 4 << "lright\neft\n" << QList<int>{1, 1, 0};
    QTest::newRow("substring keeps both") << 5 << "ft\nri" << QList<int>{1, 2};
}

void TestPlAttributedString::paragraphTakesAttributesOfFirstCharacter()
{
    QFETCH(int, operation);
    QFETCH(QString, expectedText);
    QFETCH(QList<int>, expectedAlignments);

    PlParagraphAttributes left;
    left.alignment = PlTextAlignment::Left;
    PlParagraphAttributes right;
    right.alignment = PlTextAlignment::Right;
    PlAttributedString text;
    // The case numbers are the operation column of the rows above, so a row and its case have to
    // be changed together.
    switch (operation) {
    case 0:
        text = PlAttributedString(QStringLiteral("left\n"), {}, left);
        text.append(QStringLiteral("right"), {}, right);
        break;
    case 1:
        text = PlAttributedString(QStringLiteral("left"), {}, left);
        text.append(PlAttributedString(QStringLiteral("right"), {}, right));
        break;
    case 2:
        text = PlAttributedString(QStringLiteral("left\n"), {}, left);
        text.append(QStringLiteral("right\n"), {}, right);
        text.remove(3, 4);
        break;
    case 3:
        text = PlAttributedString(QStringLiteral("left\n"), {}, left);
        text.insert(0, PlAttributedString(QStringLiteral("right"), {}, right));
        break;
    case 4:
        text = PlAttributedString(QStringLiteral("left\n"), {}, left);
        text.insert(1, PlAttributedString(QStringLiteral("right\n"), {}, right));
        break;
    case 5:
        text = PlAttributedString(QStringLiteral("left\n"), {}, left);
        text.append(QStringLiteral("right\n"), {}, right);
        text = text.substring(2, 5);
        break;
    }
    QCOMPARE(text.text(), expectedText);
    // A failed QCOMPARE returns from the test, so the loop below cannot index past the end of the
    // expected list.
    QCOMPARE(text.paragraphCount(), expectedAlignments.size());
    for (int i = 0; i < text.paragraphCount(); ++i)
        QCOMPARE(int(text.paragraphAttributes(i).alignment), expectedAlignments[i]);
}

void TestPlAttributedString::editingKeepsRunsInStep()
{
    PlCharAttributes italic;
    italic.italic = true;
    PlAttributedString text(QStringLiteral("one two three"));
    text.setAttributes(4, 3, italic);
    // The inserted italic text touches the italic "two" at 4 to 6, and both must become one run.
    // Asking at index 5 therefore reports the whole run: start 4, length 4 + 3 = 7.
    text.insert(4, PlAttributedString(QStringLiteral("and "), italic));
    QCOMPARE(text.text(), QStringLiteral("one and two three"));
    int start = 0;
    int length = 0;
    QVERIFY(text.attributesAt(5, &start, &length).italic);
    QCOMPARE(start, 4);
    QCOMPARE(length, 7);
    // This cuts through the middle of the italic run, removing "one and ". What is left of the run
    // must move to 0 to 2, with the space at index 3 plain.
    text.remove(0, 8);
    QCOMPARE(text.text(), QStringLiteral("two three"));
    QVERIFY(text.attributesAt(0).italic);
    QVERIFY(!text.attributesAt(3).italic);
    QCOMPARE(text.runs().size(), 2);

    // Splitting the sample and joining it again, or cutting out a piece and putting it back, must
    // give an equal text. Since equality also looks at which paragraphs share a list, the pieces
    // must not end up with separate copies of one list.
    PlAttributedString whole = RichTextSamples::richText();
    PlAttributedString rebuilt = whole.substring(0, 40);
    rebuilt.append(whole.substring(40, whole.length() - 40));
    QVERIFY2(rebuilt == whole, qPrintable(rebuilt.debugDescription()));
    PlAttributedString cutAndPasted = whole;
    const PlAttributedString piece = cutAndPasted.substring(10, 30);
    cutAndPasted.remove(10, 30);
    cutAndPasted.insert(10, piece);
    QVERIFY2(cutAndPasted == whole, qPrintable(cutAndPasted.debugDescription()));
}

void TestPlAttributedString::containsListsOrTables_data()
{
    QTest::addColumn<PlAttributedString>("text");
    QTest::addColumn<bool>("expected");

    PlParagraphAttributes listed;
    // A default-made list is enough, because only its presence counts, not its values. The same
    // goes for the table below.
    listed.textLists = {std::make_shared<PlTextList>()};
    PlParagraphAttributes tabled;
    PlTextTableBlock cell;
    cell.table = std::make_shared<PlTextTable>();
    tabled.textBlocks = {cell};
    PlAttributedString withImage(QStringLiteral("x"));
    withImage.appendAttachment(attachment(QStringLiteral("a.png"), "png"));

    QTest::newRow("empty") << PlAttributedString() << false;
    QTest::newRow("plain") << PlAttributedString(QStringLiteral("a\nb\n")) << false;
    QTest::newRow("attachment only") << withImage << false;
    QTest::newRow("list") << PlAttributedString(QStringLiteral("item"), {}, listed) << true;
    QTest::newRow("table") << PlAttributedString(QStringLiteral("cell\n"), {}, tabled) << true;
    PlAttributedString later(QStringLiteral("plain\n"));
    later.append(QStringLiteral("item\n"), {}, listed);
    // The first paragraph is plain, so looking at that one alone would give the wrong answer.
    QTest::newRow("list in a later paragraph") << later << true;
    QTest::newRow("sample") << RichTextSamples::richText() << true;
}

void TestPlAttributedString::containsListsOrTables()
{
    QFETCH(PlAttributedString, text);
    QFETCH(bool, expected);
    QCOMPARE(text.containsListsOrTables(), expected);
}

void TestPlAttributedString::equalityComparesListStructure()
{
    const PlAttributedString a = RichTextSamples::richText();
    const PlAttributedString b = RichTextSamples::richText();
    QVERIFY(a == b);

    // One list over two paragraphs is not two equal-looking lists.
    auto list = std::make_shared<PlTextList>();
    // Both texts have the same characters and equal list values; they differ only in whether the
    // second paragraph points to the same list object as the first. The text comparison below
    // rules out the characters as the reason for the inequality.
    PlParagraphAttributes shared;
    shared.textLists = {list};
    PlAttributedString one(QStringLiteral("a\nb\n"), {}, shared);
    PlAttributedString two(QStringLiteral("a\n"), {}, shared);
    PlParagraphAttributes other;
    other.textLists = {std::make_shared<PlTextList>()};
    two.append(QStringLiteral("b\n"), {}, other);
    QCOMPARE(one.text(), two.text());
    QVERIFY(one != two);

    // Values differ.
    PlParagraphAttributes numbered;
    // Both paragraphs share one list here, as in the first text, so the inequality has to come
    // from the list's values.
    numbered.textLists = {std::make_shared<PlTextList>(PlTextList{QStringLiteral("{decimal}."), 1})};
    QVERIFY(PlAttributedString(QStringLiteral("a\nb\n"), {}, numbered) != one);
}

void TestPlAttributedString::equalityComparesAttachmentsByValue()
{
    PlAttributedString a;
    // Equal name and bytes make two attachments equal even when they are separate objects; the
    // later cases change first the bytes and then the name.
    a.appendAttachment(attachment(QStringLiteral("a.png"), "bytes"));
    PlAttributedString b;
    b.appendAttachment(attachment(QStringLiteral("a.png"), "bytes"));
    QVERIFY(a == b);
    PlAttributedString c;
    c.appendAttachment(attachment(QStringLiteral("a.png"), "other"));
    QVERIFY(a != c);
    PlAttributedString d;
    d.appendAttachment(attachment(QStringLiteral("b.png"), "bytes"));
    QVERIFY(a != d);
}

void TestPlAttributedString::markerTexts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("marker");
    QTest::newRow("disc") << "{disc}" << 3 << QStringLiteral("\u2022");
    QTest::newRow("decimal with suffix") << "{decimal}." << 12 << "12.";
    // Only the part in braces is replaced; the text around it is copied as it is.
    QTest::newRow("roman in parentheses") << "({lower-roman})" << 14 << "(xiv)";
    // Letters carry on after Z as in spreadsheet columns: 26 is Z, 27 is AA and 28 is AB.
    QTest::newRow("upper alpha past z") << "{upper-alpha}" << 28 << "AB";
    QTest::newRow("literal") << "*" << 1 << "*";
}

void TestPlAttributedString::markerTexts()
{
    QFETCH(QString, format);
    QFETCH(int, number);
    QFETCH(QString, marker);
    QCOMPARE(PlTextList({format, 1}).markerForItemNumber(number), marker);
}

void TestPlAttributedString::allParagraphAttributesAreEachParagraphs()
{
    // The one-pass list writers use agrees with asking paragraph by paragraph, including the
    // empty paragraph after a final newline.
    PlAttributedString text = RichTextSamples::richText();
    PlParagraphAttributes right;
    right.alignment = PlTextAlignment::Right;
    text.append(QStringLiteral("tail\nlast\n"), {}, right);
    // Three shapes are tried: the full text, a piece that starts at index 5, and an empty text.
    for (const PlAttributedString& sample : {text, text.substring(5, 60), PlAttributedString()}) {
        const QList<PlParagraphAttributes> all = sample.allParagraphAttributes();
        QCOMPARE(all.size(), sample.paragraphCount());
        for (int i = 0; i < sample.paragraphCount(); ++i)
            QVERIFY2(all.at(i).isIdenticalTo(sample.paragraphAttributes(i)), qPrintable(QString::number(i)));
    }
}

// The include below brings in the moc output for the class, needed because a Q_OBJECT class is
// declared in a .cpp file.
PENLOFT_TEST_MAIN(TestPlAttributedString)
#include "tst_plattributedstring.moc"
