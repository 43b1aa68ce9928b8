/*
 * Tests PlArchive in two directions: values must come back from their bytes with type, content and
 * sharing intact, and damaged or foreign bytes must be refused with a message. The round trips go
 * through archivedData and unarchive. The refusals mostly start from header(), a valid beginning,
 * so that the reader gets as far as the broken part behind it. An archive is the header, a tag
 * byte and that tag's data, with nested values following the same pattern. Randomly damaged bytes
 * are the exception: there any result will do as long as the call returns.
 */
#include "PenloftTest.h"
#include "PlArchive.h"
#include "RichTextSamples.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QRandomGenerator>

class TestPlArchive : public QObject
{
    Q_OBJECT
private slots:
    void valuesSurvive_data();
    void valuesSurvive();
    void richTextSurvives();
    void sharedListsAndTablesStayShared();
    void unsupportedValueIsRefused();
    void foreignBytesAreRefused_data();
    void foreignBytesAreRefused();
    void everyTruncationIsRefused();
    void damagedCountsAreRefusedBeforeAllocating();
    void deepNestingIsRefused();
    void colourWithoutFiniteComponentsIsRefused();
    void textThatIsNoAttributedStringIsRefused();
};

namespace {

QByteArray header()
{
    // Eight magic bytes and two version bytes, so the tag of the first value stands at index 10.
    QByteArray data("\x89PLARCH\n", 8);
    data.append('\0').append('\1');
    return data;
}

} // namespace

void TestPlArchive::valuesSurvive_data()
{
    QTest::addColumn<QVariant>("value");

    QFont font(QStringLiteral("DejaVu Sans"), 13);
    font.setItalic(true);
    font.setWeight(QFont::DemiBold);
    PlCharAttributes attributes;
    attributes.family = QStringLiteral("DejaVu Serif");
    attributes.foreground = QColor(10, 20, 30, 40);
    attributes.shadow = PlShadow{};
    PlParagraphAttributes paragraph;
    paragraph.alignment = PlTextAlignment::Justified;
    paragraph.tabStops = {PlTabStop{10, PlTabStop::Type::Decimal}};

    // Unarchiving this gives an optional that holds an invalid QVariant, which is not the empty
    // optional that stands for failure.
    QTest::newRow("nothing") << QVariant();
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("int") << QVariant(-42);
    // Above 2147483647, the largest int, so a signed 32-bit reading would not return it.
    QTest::newRow("unsigned") << QVariant(4000000000u);
    // 2 to the power of 40 does not fit in 32 bits.
    QTest::newRow("long long") << QVariant(qlonglong(1) << 40);
    QTest::newRow("double") << QVariant(0.1);
    // A surrogate without its partner has no valid UTF-8 form, so text stored that way would come
    // back changed.
    QTest::newRow("string with lone surrogate")
        << QVariant(QStringLiteral("Tag \u00FC\u2713 ") + QChar(0xD800));
    QTest::newRow("empty string") << QVariant(QString());
    // The explicit length is needed because the data begins with a zero byte, at which a C string
    // would end.
    QTest::newRow("data") << QVariant(QByteArray("\0\xFF\x01", 3));
    QTest::newRow("colour") << QVariant(QColor(1, 2, 3, 4));
    // QColor equality includes the colour model, so a colour stored as plain RGB would not compare
    // equal.
    QTest::newRow("hsv colour") << QVariant(QColor::fromHsv(120, 200, 100));
    QTest::newRow("no colour") << QVariant(QColor());
    QTest::newRow("font") << QVariant(font);
    QTest::newRow("moment") << QVariant(QDateTime(QDate(2008, 3, 5), QTime(12, 30, 1, 250), Qt::UTC));
    QTest::newRow("day") << QVariant(QDate(2008, 3, 5));
    QTest::newRow("character attributes") << QVariant::fromValue(attributes);
    QTest::newRow("paragraph attributes") << QVariant::fromValue(paragraph);
    QTest::newRow("header style dictionary") << QVariant(
        QVariantMap{{QStringLiteral("font"), font},
                    {QStringLiteral("color"), QColor(Qt::darkRed)},
                    {QStringLiteral("attributes"), QVariant::fromValue(attributes)},
                    {QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), QVariantList{}}}});
}

void TestPlArchive::valuesSurvive()
{
    QFETCH(QVariant, value);
    QString error;
    const QByteArray data = PlArchive::archivedData(value, &error);
    // An empty array is how archivedData reports failure; even the value "nothing" has to produce
    // bytes.
    QVERIFY2(!data.isEmpty(), qPrintable(error));
    QVERIFY(PlArchive::hasArchiveMagic(data));
    const std::optional<QVariant> back = PlArchive::unarchive(data, &error);
    QVERIFY2(back, qPrintable(error));
    // QVariant equality converts between number types, so an int that came back as a long long
    // would pass the value check alone.
    QCOMPARE(back->metaType(), value.metaType());
    QCOMPARE(*back, value);
}

void TestPlArchive::richTextSurvives()
{
    const PlAttributedString text = RichTextSamples::richText();
    QString error;
    const std::optional<PlAttributedString> back =
        PlArchive::unarchiveAttributedString(PlArchive::archivedData(text), &error);
    QVERIFY2(back, qPrintable(error));
    QVERIFY2(*back == text, qPrintable(back->debugDescription()));
    QCOMPARE(back->allAttachments().size(), 2);
    // The two attachments must stay two and not be merged into one on reading.
    QVERIFY(back->allAttachments()[0] != back->allAttachments()[1]);

    // Inside a dictionary too, next to other values.
    const QVariantMap map{{QStringLiteral("text"), QVariant::fromValue(text)}, {QStringLiteral("n"), 1}};
    const std::optional<QVariant> value = PlArchive::unarchive(PlArchive::archivedData(map));
    QVERIFY(value);
    QVERIFY(value->toMap().value(QStringLiteral("text")).value<PlAttributedString>() == text);
}

void TestPlArchive::sharedListsAndTablesStayShared()
{
    const PlAttributedString text = RichTextSamples::richText(false);
    const std::optional<PlAttributedString> back =
        PlArchive::unarchiveAttributedString(PlArchive::archivedData(text));
    QVERIFY(back);
    // "First", "Inner one", "Second" and the table cells.
    const int first = back->paragraphIndexAt(int(back->text().indexOf(QStringLiteral("First"))));
    const int inner = back->paragraphIndexAt(int(back->text().indexOf(QStringLiteral("Inner one"))));
    const int second = back->paragraphIndexAt(int(back->text().indexOf(QStringLiteral("Second"))));
    // All three paragraphs, the nested one included, refer to one list as their first entry.
    // Reading a separate list for each paragraph would break these comparisons.
    QCOMPARE(back->paragraphAttributes(first).textLists[0], back->paragraphAttributes(second).textLists[0]);
    QCOMPARE(back->paragraphAttributes(inner).textLists[0], back->paragraphAttributes(first).textLists[0]);
    const int morning = back->paragraphIndexAt(int(back->text().indexOf(QStringLiteral("Morning"))));
    const int wholeDay = back->paragraphIndexAt(int(back->text().indexOf(QStringLiteral("Whole day"))));
    // Two cells of the same table, which must still refer to one table after reading.
    QCOMPARE(back->paragraphAttributes(morning).textBlocks[0].table,
             back->paragraphAttributes(wholeDay).textBlocks[0].table);
}

void TestPlArchive::unsupportedValueIsRefused()
{
    QString error;
    QVERIFY(PlArchive::archivedData(QVariant(QPointF(1, 2)), &error).isEmpty());
    QVERIFY(error.contains(QStringLiteral("QPointF")));
    // One unsupported element fails the whole list; no partial archive is returned.
    QVERIFY(PlArchive::archivedData(QVariantList{1, QVariant(QSizeF(1, 1))}, &error).isEmpty());
}

void TestPlArchive::foreignBytesAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("rtf") << QByteArray("{\\rtf1\\ansi hello}");
    // Begins with the same three bytes as an archive, so a check of the first few bytes would not
    // tell the two apart. The length is given because of the zero bytes inside.
    QTest::newRow("flat rtfd") << QByteArray("\x89PLRTFD\n\0\1\0\0\0\0", 14);
    QTest::newRow("magic only") << QByteArray("\x89PLARCH\n", 8);
    QTest::newRow("future version") << QByteArray("\x89PLARCH\n\0\x09\0", 11);
    QTest::newRow("unknown tag") << header() + QByteArray(1, char(200));
    // The first zero is a complete value by itself, which leaves the second one over.
    QTest::newRow("trailing bytes") << header() + QByteArray("\0\0", 2);
    // Ten bytes follow the spec byte, as many as a colour has, so it is the spec that gets this
    // refused and not a lack of data.
    QTest::newRow("bad colour spec") << header() + QByteArray("\x09\x7F", 2) + QByteArray(10, '\0');
    QTest::newRow("bad line style") << header() + QByteArray("\x10\0\0\0\0", 5) + QByteArray(8, '\0') +
                                           QByteArray("\0\x33", 2);
}

void TestPlArchive::foreignBytesAreRefused()
{
    QFETCH(QByteArray, data);
    QString error;
    QVERIFY(!PlArchive::unarchive(data, &error));
    QVERIFY(!error.isEmpty());
}

void TestPlArchive::everyTruncationIsRefused()
{
    const QByteArray data = PlArchive::archivedData(RichTextSamples::richText());
    // Covers each shorter length from 0 up to one byte less than the whole; the full length is
    // left out because it is valid.
    for (int length = 0; length < data.size(); ++length) {
        QString error;
        QVERIFY2(!PlArchive::unarchive(data.left(length), &error), qPrintable(QString::number(length)));
        QVERIFY(!error.isEmpty());
    }
    // Flipped bytes: any answer is fine, a crash is not.
    QRandomGenerator random(7);
    // The generator has a fixed seed, so each run tries the same 2000 damaged copies and a crash
    // can be repeated.
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = data;
        // The offset of 10 spares the magic and the version, which lets the damage reach the value
        // reader. Each round changes one byte of a fresh copy, at an index from 10 to the last.
        damaged[10 + random.bounded(int(damaged.size()) - 10)] = char(random.bounded(256));
        PlArchive::unarchive(damaged);
    }
}

void TestPlArchive::damagedCountsAreRefusedBeforeAllocating()
{
    QByteArray array = header();
    array.append(char(13)); // array
    // Announces 4294967280 elements with no byte behind them. The count has to be held against the
    // remaining data before any room is reserved for it.
    array.append("\xFF\xFF\xFF\xF0", 4);
    QString error;
    QVERIFY(!PlArchive::unarchive(array, &error));
    QCOMPARE(error, QStringLiteral("The archive is truncated"));

    QByteArray string = header();
    string.append(char(7));
    // The largest signed 32-bit number as a length, with two bytes behind it; adding to it in that
    // type would overflow.
    string.append("\x7F\xFF\xFF\xFF", 4);
    string.append("ab");
    QVERIFY(!PlArchive::unarchive(string, &error));
    QCOMPARE(error, QStringLiteral("The archive is truncated"));
}

void TestPlArchive::deepNestingIsRefused()
{
    QByteArray data = header();
    // Each round opens an array of one element, five bytes per level, so the depth reaches 100000
    // and a zero tag closes the innermost. Tags and counts are valid throughout, which leaves the
    // depth as the reason to refuse; a recursive reader without a limit could run out of stack.
    for (int i = 0; i < 100000; ++i)
        data.append("\x0D\0\0\0\x01", 5);
    data.append('\0');
    QString error;
    QVERIFY(!PlArchive::unarchive(data, &error));
    QVERIFY(error.contains(QStringLiteral("nested")));
}

void TestPlArchive::colourWithoutFiniteComponentsIsRefused()
{
    // An extended colour (components beyond 0..1) keeps them as half floats; its alpha made NaN.
    const QColor wide = QColor::fromRgbF(1.5f, 0.5f, -0.25f);
    // The damage below relies on this layout; a colour within 0..1 would not be kept as half
    // floats.
    QCOMPARE(wide.spec(), QColor::ExtendedRgb);
    QByteArray data = PlArchive::archivedData(QVariant(wide));
    // Reading the undamaged archive first shows that the later refusal comes from the changed
    // alpha alone.
    QCOMPARE(PlArchive::unarchive(data)->value<QColor>(), wide);
    // The colour ends the archive with five components of two bytes, alpha first, so alpha starts
    // ten bytes from the end. 0x7E00 has all exponent bits set and a fraction that is not zero,
    // which is NaN in a half float.
    data[data.size() - 10] = char(0x7E); // alpha, after the spec byte
    data[data.size() - 9] = char(0x00);
    QString error;
    QVERIFY(!PlArchive::unarchive(data, &error));
    QCOMPARE(error, QStringLiteral("The archive holds a damaged colour"));
}

void TestPlArchive::textThatIsNoAttributedStringIsRefused()
{
    QString error;
    // The archive itself is valid and holds a plain string. It must be refused for its type, not
    // turned into text without attributes.
    QVERIFY(!PlArchive::unarchiveAttributedString(PlArchive::archivedData(QVariant(QStringLiteral("plain"))),
                                                  &error));
    QVERIFY(!error.isEmpty());
}

PENLOFT_TEST_MAIN(TestPlArchive)
#include "tst_plarchive.moc"
