/*
 * Checks reading and writing of property lists in XML and binary form through round trips, exact
 * expected output and hand-made input. Bytes for parse() come either from the writer, fed with
 * everyType(), or from wrap() lambdas and binaryList(), so a mistake shared by reader and writer
 * can still show up. Most results go through sameTyped(), because integers, reals and booleans
 * must stay distinct types. Data-driven tests come in pairs: Qt Test calls the slot ending in
 * _data to fill the rows, then runs its partner once per row.
 */
#include "PenloftTest.h"
#include "PlPropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <limits>

using PlPropertyList::Format;

// QTest::addColumn and QFETCH carry Format through the meta-type system. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(PlPropertyList::Format)

namespace {

// `value` in `size` bytes, most significant first; bytes above the eighth are zero.
QByteArray bigEndian(quint64 value, int size)
{
    QByteArray out;
    // Shifting a 64-bit value by 64 or more is undefined, hence the test on shift; a size of 9
    // starts at shift 64 and gets a zero byte first. A size of 0 skips the loop and gives no
    // bytes. For example, 767 in 2 bytes is 02 ff.
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        out += shift < 64 ? char((value >> shift) & 0xFF) : '\0';
    return out;
}

// A binary property list from hand-encoded objects (their references already encoded with
// `refSize` bytes), with the offset table written in `offsetSize` bytes.
QByteArray binaryList(const QList<QByteArray>& objects, int offsetSize = 1, int refSize = 1, quint64 top = 0)
{
    // The layout is an 8-byte header, the objects, the offset table and a 32-byte trailer. With
    // the single object 09, the object is at offset 8, the one-byte table at 9 and the trailer
    // from 10, 42 bytes in all. The malformed rows patch bytes by these positions.
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        // Offsets count from the start of the file, so the first object is at 8, not 0. An
        // object's position in the list is the number by which references name it.
        offsets.append(quint64(out.size()));
        out += object;
    }
    const quint64 table = quint64(out.size());
    for (quint64 offset : offsets)
        out += bigEndian(offset, offsetSize);
    // The trailer holds six zero bytes, the two sizes, then object count, top object and table
    // offset in 8 bytes each. Counted from the end, those three fields start at 24, 16 and 8.
    out += QByteArray(6, '\0') + char(offsetSize) + char(refSize);
    out += bigEndian(quint64(objects.size()), 8) + bigEndian(top, 8) + bigEndian(table, 8);
    return out;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// Equal values of equal types, all the way down (QVariant's own == converts between numbers).
bool sameTyped(const QVariant& a, const QVariant& b)
{
    // The type test comes first, so integer 3 and real 3.0 differ here although QVariant would
    // call them equal. It also lets the code below convert b on the strength of a's type.
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!sameTyped(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // QMap returns its keys in sorted order, so comparing the two lists compares the key sets.
        // After that, mb.value() cannot fall back to a default for a missing key.
        if (ma.keys() != mb.keys())
            return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            if (!sameTyped(it.value(), mb.value(it.key())))
                return false;
        }
        return true;
    }
    // NaN is unequal to itself, so the final == would reject a correctly read NaN.
    if (a.typeId() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    return a == b;
}

QVariantMap everyType()
{
    // Holds the edges of the types: both ends of qint64, an unsigned value that does not fit it,
    // the smallest positive double, non-finite reals, and empty strings, data and containers. The
    // keys name the failing entry in test output.
    return QVariantMap{
        {QStringLiteral("bool yes"), true},
        {QStringLiteral("bool no"), false},
        {QStringLiteral("zero"), qint64(0)},
        {QStringLiteral("negative"), qint64(-5)},
        {QStringLiteral("large"), qint64(1) << 40},
        {QStringLiteral("minimum"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("maximum"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("unsigned beyond signed"), qulonglong(std::numeric_limits<quint64>::max())},
        {QStringLiteral("real zero"), 0.0},
        {QStringLiteral("real tenth"), 0.1},
        {QStringLiteral("real tiny"), 5e-324},
        {QStringLiteral("real huge"), -1.7976931348623157e308},
        {QStringLiteral("real inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("real nan"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("string"), QStringLiteral("Dear diary <&> \"quoted\" ünï ✓ 𝄞\r\n\tend ]]>")},
        {QStringLiteral("empty string"), QString()},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff\xfe"
                                            "binary",
                                            10)},
        {QStringLiteral("long data"), QByteArray(1000, '\x7f')},
        {QStringLiteral("empty data"), QByteArray()},
        {QStringLiteral("date"), utc(2025, 12, 17, 19, 33, 20)},
        {QStringLiteral("early date"), utc(1, 1, 1, 0, 0, 0)},
        {QStringLiteral("empty array"), QVariantList()},
        {QStringLiteral("empty dict"), QVariantMap()},
        {QStringLiteral("array"), QVariantList{qint64(1), QStringLiteral("x"), QVariantList{QVariantMap()}}},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("a/b\\c d"), QVariantMap{{QString(), true}}}}},
        {QStringLiteral("many"), QVariantList(40, QStringLiteral("same"))},
    };
}

} // namespace

// A slot whose name ends in _data is not a test of its own; it has to keep the name of the test
// that it supplies.
class TestPlPropertyList : public QObject
{
    Q_OBJECT
private slots:
    void everyTypeSurvivesRoundTrip_data();
    void everyTypeSurvivesRoundTrip();
    void xmlLayoutMatchesTheCommonForm();
    void writingAcceptsOtherNumberAndListTypes_data();
    void writingAcceptsOtherNumberAndListTypes();
    void xmlDatesKeepWholeSeconds();
    void readsXmlVariants_data();
    void readsXmlVariants();
    void rejectsMalformedXml_data();
    void rejectsMalformedXml();
    void readsBinaryFromAnotherWriter();
    void readsBinaryVariants_data();
    void readsBinaryVariants();
    void rejectsMalformedBinary_data();
    void rejectsMalformedBinary();
    void sharedReferencesCannotExpandWithoutLimit();
    void truncatedInputIsAnError();
    void valueWithoutPropertyListFormIsRefused_data();
    void valueWithoutPropertyListFormIsRefused();
    void stringsXmlCannotHoldFailOnlyInXml();
    void fileRoundTripAndFailedWriteKeepsOldFile();
};

void TestPlPropertyList::everyTypeSurvivesRoundTrip_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("xml") << Format::Xml;
    QTest::newRow("binary") << Format::Binary;
}

void TestPlPropertyList::everyTypeSurvivesRoundTrip()
{
    QFETCH(Format, format);
    const QVariantMap original = everyType();
    QString error;
    const QByteArray bytes = format == Format::Xml ? PlPropertyList::toXml(original, &error)
                                                   : PlPropertyList::toBinary(original, &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    // Starts as the opposite format, so the comparison below can only pass if parse() has set it.
    Format detected = format == Format::Xml ? Format::Binary : Format::Xml;
    const std::optional<QVariant> read = PlPropertyList::parse(bytes, &error, &detected);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(detected, format);
    const QVariantMap map = read->toMap();
    // Comparing the keys first catches extra entries, which the loop over the original would miss.
    QCOMPARE(map.keys(), original.keys());
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        QVERIFY2(sameTyped(map.value(it.key()), it.value()), qPrintable(it.key()));
    // These two entries are both zero, so their type is all that tells them apart after reading.
    QCOMPARE(map.value(QStringLiteral("zero")).typeId(), int(QMetaType::LongLong));
    QCOMPARE(map.value(QStringLiteral("real zero")).typeId(), int(QMetaType::Double));

    // A scalar can be the root too.
    for (const QVariant& root : {QVariant(QStringLiteral("alone")), QVariant(qint64(7)), QVariant(true)}) {
        const QByteArray one =
            format == Format::Xml ? PlPropertyList::toXml(root) : PlPropertyList::toBinary(root);
        const std::optional<QVariant> back = PlPropertyList::parse(one);
        QVERIFY(back);
        QVERIFY(sameTyped(*back, root));
    }
}

void TestPlPropertyList::xmlLayoutMatchesTheCommonForm()
{
    // Keys are written in QMap order, which is why the expected text below is alphabetical. The
    // real 3.0 is written as "3", and the element name alone keeps it a real.
    const QVariantMap value{
        {QStringLiteral("a"), qint64(1)},
        {QStringLiteral("arr"), QVariantList{qint64(1), QStringLiteral("x"), QVariantList()}},
        {QStringLiteral("big"), qint64(1099511627776)},
        {QStringLiteral("data"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("date"), utc(2025, 12, 17, 19, 33, 20)},
        {QStringLiteral("e"), QVariantMap()},
        {QStringLiteral("neg"), qint64(-5)},
        {QStringLiteral("r"), 0.1},
        {QStringLiteral("s"), QStringLiteral("héllo ✓")},
        {QStringLiteral("t"), true},
        {QStringLiteral("z"), 3.0},
    };
    // Compared character by character, so indentation and line ends count. Data lines sit at the
    // depth of their tag, not one deeper, and empty containers collapse to a single tag. AP8= is
    // the base64 form of the bytes 00 ff.
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                            "<plist version=\"1.0\">\n"
                                            "<dict>\n"
                                            "\t<key>a</key>\n\t<integer>1</integer>\n"
                                            "\t<key>arr</key>\n\t<array>\n\t\t<integer>1</"
                                            "integer>\n\t\t<string>x</string>\n\t\t<array/>\n\t</array>\n"
                                            "\t<key>big</key>\n\t<integer>1099511627776</integer>\n"
                                            "\t<key>data</key>\n\t<data>\n\tAP8=\n\t</data>\n"
                                            "\t<key>date</key>\n\t<date>2025-12-17T19:33:20Z</date>\n"
                                            "\t<key>e</key>\n\t<dict/>\n"
                                            "\t<key>neg</key>\n\t<integer>-5</integer>\n"
                                            "\t<key>r</key>\n\t<real>0.1</real>\n"
                                            "\t<key>s</key>\n\t<string>héllo ✓</string>\n"
                                            "\t<key>t</key>\n\t<true/>\n"
                                            "\t<key>z</key>\n\t<real>3</real>\n"
                                            "</dict>\n"
                                            "</plist>\n");
    QCOMPARE(QString::fromUtf8(PlPropertyList::toXml(value)), expected);

    // Long data wraps at 76 columns, counting a TAB as 8.
    const QByteArray xml = PlPropertyList::toXml(QVariantMap{{QStringLiteral("d"), QByteArray(100, 'x')}});
    const QList<QByteArray> lines = xml.split('\n');
    // One TAB counts as 8 columns, which leaves 76 - 8 = 68 for base64. The 100 bytes become 34
    // groups of 4, so 136 characters or two full lines, and the closing tag comes right after
    // them.
    const qsizetype first = lines.indexOf("\t<data>") + 1;
    QCOMPARE(lines.at(first).size(), 1 + 68);
    QVERIFY(lines.at(first + 1).size() > 1);
    QCOMPARE(lines.at(first + 2), QByteArray("\t</data>"));
}

void TestPlPropertyList::writingAcceptsOtherNumberAndListTypes_data()
{
    // The two columns differ on purpose: the writer takes more types than the reader returns. What
    // was written as int, uint, float or string list comes back as qint64, double or QVariantList.
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("read");
    QTest::newRow("int") << QVariant(int(-3)) << QVariant(qint64(-3));
    // 4000000000 is above the largest int. Passed through a 32-bit signed integer it would turn
    // into -294967296.
    QTest::newRow("uint") << QVariant(uint(4000000000u)) << QVariant(qint64(4000000000LL));
    QTest::newRow("qulonglong small") << QVariant(qulonglong(12)) << QVariant(qint64(12));
    QTest::newRow("float") << QVariant(1.5f) << QVariant(1.5);
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})
                                 << QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    // Noon in a zone 3600 seconds ahead of UTC is 11:00 UTC. The instant is kept, the original
    // offset is not.
    QTest::newRow("local date") << QVariant(QDateTime(QDate(2020, 2, 29), QTime(12, 0), QTimeZone(3600)))
                                << QVariant(utc(2020, 2, 29, 11, 0, 0));
}

void TestPlPropertyList::writingAcceptsOtherNumberAndListTypes()
{
    QFETCH(QVariant, written);
    QFETCH(QVariant, read);
    // Both forms have to agree on the widened type, so one expected value serves for the two of
    // them.
    for (const QByteArray& bytes : {PlPropertyList::toXml(written), PlPropertyList::toBinary(written)}) {
        const std::optional<QVariant> back = PlPropertyList::parse(bytes);
        QVERIFY(back);
        QVERIFY2(sameTyped(*back, read), qPrintable(back->toString()));
    }
}

void TestPlPropertyList::xmlDatesKeepWholeSeconds()
{
    // The XML form has no fraction of a second; the binary form keeps milliseconds.
    const QDateTime moment = utc(1969, 7, 20, 20, 17, 40, 750);
    const std::optional<QVariant> fromXml = PlPropertyList::parse(PlPropertyList::toXml(moment));
    QVERIFY(fromXml);
    // The date lies before 1970, where a count from the epoch is negative. Cutting such a count
    // towards zero would give second 41; the fraction has to be dropped downwards, to 40.
    QCOMPARE(fromXml->toDateTime(), utc(1969, 7, 20, 20, 17, 40));
    // QDateTime compares instants, so the line above would also accept a local time. This one pins
    // the result to UTC.
    QCOMPARE(fromXml->toDateTime().timeSpec(), Qt::UTC);
    const std::optional<QVariant> fromBinary = PlPropertyList::parse(PlPropertyList::toBinary(moment));
    QVERIFY(fromBinary);
    QCOMPARE(fromBinary->toDateTime(), moment);
}

void TestPlPropertyList::readsXmlVariants_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QVariant>("expected");
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
        "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";
    // The stated return type forces a finished QByteArray even if Qt is set to build
    // concatenations lazily, when the lambda would otherwise return an expression that refers to
    // temporaries.
    const auto wrap = [&](const char* body) -> QByteArray { return head + body + "</plist>"; };
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" + wrap("<string>a</string>"))
                                     << QVariant(QStringLiteral("a"));
    // Both the sign and the blanks around the digits have to be accepted.
    QTest::newRow("plus sign") << wrap("<integer> +42 </integer>") << QVariant(qint64(42));
    // The digits without the sign are one more than the largest qint64, so reading them as signed
    // and negating afterwards would overflow.
    QTest::newRow("minus sign") << wrap("<integer>-9223372036854775808</integer>")
                                << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("hex") << wrap("<integer>0x1F</integer>") << QVariant(qint64(31));
    // No octal: 010 is ten, not eight, although 0x does switch to hexadecimal in the row above.
    QTest::newRow("leading zero is decimal") << wrap("<integer>010</integer>") << QVariant(qint64(10));
    QTest::newRow("real exponent") << wrap("<real>-1.5e3</real>") << QVariant(-1500.0);
    // The element decides the type, so a real without a decimal point stays a double. The writer
    // produces this form for 3.0.
    QTest::newRow("real integer text") << wrap("<real>3</real>") << QVariant(3.0);
    QTest::newRow("real inf") << wrap("<real>inf</real>")
                              << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("real -infinity") << wrap("<real>-Infinity</real>")
                                    << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("real nan") << wrap("<real>nan</real>")
                              << QVariant(std::numeric_limits<double>::quiet_NaN());
    // Blanks inside the base64 text are skipped: AAH/ gives 00 01 ff and QUI= gives "AB". The
    // expected literal is split because A and B would extend the hex escape before them.
    QTest::newRow("data with whitespace") << wrap("<data>\n\t\tAAH/\n\t\tQUI=\n</data>")
                                          << QVariant(QByteArray("\x00\x01\xff"
                                                                 "AB",
                                                                 5));
    QTest::newRow("comments") << wrap("<!-- a --><dict><!-- b --><key>k</key><!-- c --><true/></dict>")
                              << QVariant(QVariantMap{{QStringLiteral("k"), true}});
    // 0x2713 and 10003 are the same code point, written in both notations.
    QTest::newRow("character references")
        << wrap("<string>&#x2713;&#10003;&lt;&amp;&#13;</string>") << QVariant(QStringLiteral("✓✓<&\r"));
    // Markup characters are literal inside CDATA, and the trailing blank is kept.
    QTest::newRow("cdata") << wrap("<string><![CDATA[<raw> & ]]></string>")
                           << QVariant(QStringLiteral("<raw> & "));
    // The plist wrapper is optional; a bare value element can be the root.
    QTest::newRow("no plist element")
        << QByteArray("<array><false/></array>") << QVariant(QVariantList{false});
    QTest::newRow("later duplicate key wins")
        << wrap("<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>")
        << QVariant(QVariantMap{{QStringLiteral("k"), qint64(2)}});
    // Short and long forms of an empty element are equal, and the value is still of the element's
    // own type, not an invalid QVariant.
    QTest::newRow("empty elements")
        << wrap("<dict><key>s</key><string/><key>d</key><data></data><key>a</key><array></array></dict>")
        << QVariant(QVariantMap{{QStringLiteral("s"), QString()},
                                {QStringLiteral("d"), QByteArray()},
                                {QStringLiteral("a"), QVariantList()}});
    // This is 2^64 - 1. Only integers too large for qint64 come back as qulonglong.
    QTest::newRow("huge unsigned") << wrap("<integer>18446744073709551615</integer>")
                                   << QVariant(qulonglong(std::numeric_limits<quint64>::max()));
    // Line ends inside text are "\n", as XML makes them; a reference to "\r" stays.
    QTest::newRow("line ends") << wrap("<string>a\r\nb\rc&#13;</string>")
                               << QVariant(QStringLiteral("a\nb\nc\r"));
    QTest::newRow("single-quoted attribute, no declaration")
        << QByteArray("<!-- x --><plist version='1.0'>\n<true/>\n</plist>\n") << QVariant(true);
    QTest::newRow("non-ASCII text and keys")
        << wrap("<dict><key>Schl\xc3\xbcssel</key><string>\xe2\x9c\x93 \xf0\x9f\x93\x96</string></dict>")
        << QVariant(QVariantMap{{QStringLiteral("Schlüssel"), QStringLiteral("✓ 📖")}});
    // A zero-width no-break space opening a text is part of it, not a byte order mark.
    QTest::newRow("text opening with U+FEFF")
        << wrap("<dict><key>\xef\xbb\xbfk</key><string>\xef\xbb\xbf\xef\xbb\xbf"
                "a</string></dict>")
        << QVariant(QVariantMap{{QStringLiteral("\uFEFFk"), QStringLiteral("\uFEFF\uFEFFa")}});
    // Text that stands directly inside a container is ignored, so the array holds just the
    // boolean.
    QTest::newRow("text between elements") << wrap("<array>x<true/></array>") << QVariant(QVariantList{true});
}

void TestPlPropertyList::readsXmlVariants()
{
    QFETCH(QByteArray, xml);
    QFETCH(QVariant, expected);
    QString error;
    const std::optional<QVariant> value = PlPropertyList::parse(xml, &error);
    QVERIFY2(value, qPrintable(error));
    // A plain comparison would let an integer pass where a real is expected, so the types are
    // compared as well.
    QVERIFY2(sameTyped(*value, expected), qPrintable(value->toString()));
}

void TestPlPropertyList::rejectsMalformedXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    const auto wrap = [](const QByteArray& body) -> QByteArray {
        return "<plist version=\"1.0\">" + body + "</plist>";
    };
    // An input with nothing to read is an error, not an empty value.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank") << QByteArray(" \n ");
    QTest::newRow("not xml") << QByteArray("{ a = b; }");
    QTest::newRow("unclosed") << wrap("<dict><key>a</key><string>x</string>");
    QTest::newRow("mismatched") << wrap("<array></dict>");
    QTest::newRow("unknown element") << wrap("<thing/>");
    QTest::newRow("key outside dict") << wrap("<key>a</key>");
    // Inside a dict, keys and values must alternate. This row and the next break that from either
    // side.
    QTest::newRow("value without key") << wrap("<dict><string>x</string></dict>");
    QTest::newRow("key without value") << wrap("<dict><key>a</key></dict>");
    QTest::newRow("element inside string") << wrap("<string>a<b/></string>");
    QTest::newRow("bad integer") << wrap("<integer>12a</integer>");
    QTest::newRow("empty integer") << wrap("<integer></integer>");
    // This is 2^64, one past the largest unsigned value, and the next row is one below the
    // smallest qint64. The accepted limits themselves are in the readable rows.
    QTest::newRow("integer too large") << wrap("<integer>18446744073709551616</integer>");
    QTest::newRow("negative too large") << wrap("<integer>-9223372036854775809</integer>");
    QTest::newRow("bad real") << wrap("<real>one</real>");
    QTest::newRow("bad date") << wrap("<date>2025-13-01T00:00:00Z</date>");
    // Without the closing Z the time would be ambiguous, so it is refused and not taken as UTC.
    QTest::newRow("date without zone") << wrap("<date>2025-12-01T00:00:00</date>");
    QTest::newRow("bad base64") << wrap("<data>!!!!</data>");
    QTest::newRow("text in true") << wrap("<true>yes</true>");
    QTest::newRow("two values") << wrap("<true/><false/>");
    QTest::newRow("empty plist") << wrap("");
    QTest::newRow("trailing garbage") << QByteArray(wrap("<true/>") + "<more/>");
    QTest::newRow("undefined entity") << wrap("<string>&nope;</string>");
    QTest::newRow("control character") << wrap("<string>a\x01</string>");
    QTest::newRow("invalid UTF-8") << wrap("<string>\xff</string>");
    QTest::newRow("]]> in text") << wrap("<string>a]]>b</string>");
    // XML forbids repeated attributes even when their values agree.
    QTest::newRow("attribute given twice")
        << QByteArray("<plist version=\"1.0\" version=\"1.0\"><true/></plist>");
    // The comment has no end, so it swallows the closing plist tag too.
    QTest::newRow("unclosed comment") << wrap("<!-- <true/>");
    QTest::newRow("end tag of another element") << wrap("<string>a</key>");
    // The nesting is balanced and well formed, so what must refuse it is a limit on depth. A
    // reader that recursed per level without one could run out of stack.
    QTest::newRow("deep nesting") << wrap(QByteArray("<array>").repeated(100000) +
                                          QByteArray("</array>").repeated(100000));
    // Each entity from b to g repeats the one before it ten times, so one g is 10^6 copies of a,
    // and the ten in the string make 10^7. The input stays tiny while its expansion does not, so
    // it has to be refused.
    QTest::newRow("entity expansion") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a "
        "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
        "<plist><string>&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;</string></plist>");
}

void TestPlPropertyList::rejectsMalformedXml()
{
    QFETCH(QByteArray, xml);
    QString error;
    QVERIFY(!PlPropertyList::parse(xml, &error));
    // The second alternative allows for input refused as empty, whose message need not carry the
    // XML prefix.
    QVERIFY(error.startsWith(QLatin1String("XML property list: ")) || error.contains(QLatin1String("empty")));
}

void TestPlPropertyList::readsBinaryFromAnotherWriter()
{
    // Written by another implementation: shared strings, a 16-bit offset table, a UTF-16 string,
    // a negative 8-byte integer and a date.
    const QByteArray bytes = hex("62706c6973743030da0102030405060708090a0b0c0f1011121314151651615361727253626"
                                 "967546461746154646174655165536e"
                                 "65675172517351741001a30b0d0e5178a01300000100000000004200ff3341c7799e8000000"
                                 "0d013fffffffffffffffb233fb99999"
                                 "9999999a67006800e9006c006c006f0020271309081d1f23272c313337393b3d3f4345464f5"
                                 "25b5c656e7d00000000000001010000"
                                 "0000000000170000000000000000000000000000007e");
    QString error;
    const std::optional<QVariant> value = PlPropertyList::parse(bytes, &error);
    QVERIFY2(value, qPrintable(error));
    // The same values as in the XML layout test, apart from "z", so the two tests tie both forms
    // to one set of data.
    const QVariantMap expected{
        {QStringLiteral("a"), qint64(1)},
        {QStringLiteral("arr"), QVariantList{qint64(1), QStringLiteral("x"), QVariantList()}},
        {QStringLiteral("big"), qint64(1) << 40},
        {QStringLiteral("data"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("date"), utc(2025, 12, 17, 19, 33, 20)},
        {QStringLiteral("e"), QVariantMap()},
        {QStringLiteral("neg"), qint64(-5)},
        {QStringLiteral("r"), 0.1},
        {QStringLiteral("s"), QStringLiteral("héllo ✓")},
        {QStringLiteral("t"), true},
    };
    QVERIFY(sameTyped(*value, expected));
}

void TestPlPropertyList::readsBinaryVariants_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("expected");
    // Object 0 is an array of three, and its references 01 02 03 name the members that follow it.
    // The members have bodies of 1, 2 and 4 bytes: 02 ff is 2 * 256 + 255 = 767.
    const QByteArray oneTwoThree = hex("a3") + hex("010203");
    const QList<QByteArray> members{hex("1001"), hex("1102ff"), hex("1200010000")};
    const QVariant list = QVariantList{qint64(1), qint64(767), qint64(65536)};
    // The objects stay the same while the table entries widen, so a size mix-up shows as wrong
    // members.
    for (int size : {1, 2, 4, 8})
        QTest::addRow("offsets of %d bytes", size)
            << binaryList(QList<QByteArray>{oneTwoThree} + members, size) << list;
    // References now take two bytes each, so 00010002 names objects 1 and 2. The third member
    // stays in the file without being referred to.
    QTest::newRow("references of 2 bytes")
        << binaryList(QList<QByteArray>{hex("a2") + hex("00010002")} + members, 1, 2)
        << QVariant(QVariantList{qint64(1), qint64(767)});
    // Object 0 is a string and object 1 is true. The trailer names object 1 as the root, so
    // reading must not simply start with the first.
    QTest::newRow("top object not first") << binaryList({hex("5161"), hex("09")}, 1, 1, 1) << QVariant(true);
    // Eight-byte integers are signed: the last byte 85 with all higher bits set is 133 - 256 =
    // -123.
    QTest::newRow("8-byte negative") << binaryList({hex("13ffffffffffffff85")}) << QVariant(qint64(-123));
    // The low half alone is 2^63, too large for qint64, so the result is unsigned.
    QTest::newRow("16-byte unsigned")
        << binaryList({hex("1400000000000000008000000000000000")}) << QVariant(qulonglong(1) << 63);
    // The type follows the value and not the stored width: 255 fits qint64 even when it takes 16
    // bytes.
    QTest::newRow("16-byte small") << binaryList({hex("14000000000000000000000000000000ff")})
                                   << QVariant(qint64(255));
    // The sign is taken over all 16 bytes, so the high half of ones means a negative number, not
    // an overflow.
    QTest::newRow("16-byte negative")
        << binaryList({hex("14fffffffffffffffffffffffffffffffe")}) << QVariant(qint64(-2));
    QTest::newRow("float real") << binaryList({hex("223fc00000")}) << QVariant(1.5);
    // Binary dates are doubles counting seconds from the start of 2001 in UTC. This one is
    // -978310800: 978307200 back to 1970 and another 3600 to 23:00 the day before.
    QTest::newRow("date before reference")
        << binaryList({hex("33c1cd27eb48000000")}) << QVariant(utc(1970, 1, 1, 0, 0, 0).addSecs(-3600));
    // A low half of f in the marker means that the count follows as an integer object; here 10 10
    // is a one-byte integer of 16.
    QTest::newRow("count after marker")
        << binaryList({hex("5f1010") + QByteArray(16, 'q')}) << QVariant(QString(16, QLatin1Char('q')));
    // A count of 3 would fit the marker itself, yet the longer form has to be accepted.
    QTest::newRow("count in 2 bytes")
        << binaryList({hex("4f110003") + QByteArray("abc")}) << QVariant(QByteArray("abc"));
    // The count is in UTF-16 units, not characters: three units give "A" and one surrogate pair.
    QTest::newRow("utf-16 with surrogates")
        << binaryList({hex("630041d834dd1e")}) << QVariant(QStringLiteral("A𝄞"));
    // Both references name object 1. Sharing is legal, and each reference yields its own element.
    QTest::newRow("shared value") << binaryList({hex("a2") + hex("0101"), hex("5178")})
                                  << QVariant(QVariantList{QStringLiteral("x"), QStringLiteral("x")});
}

void TestPlPropertyList::readsBinaryVariants()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, expected);
    QString error;
    const std::optional<QVariant> value = PlPropertyList::parse(bytes, &error);
    QVERIFY2(value, qPrintable(error));
    QVERIFY2(sameTyped(*value, expected), qPrintable(value->toString()));
}

void TestPlPropertyList::rejectsMalformedBinary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // mid(8) drops the valid header, so nothing but the version differs from a readable file.
    QTest::newRow("other version") << QByteArray("bplist15") + binaryList({hex("09")}).mid(8);
    QTest::newRow("only the magic") << QByteArray("bplist00");
    QByteArray offsetTooBig = binaryList({hex("09")});
    // Index 9 is the one-byte offset table. 0x40 is 64, beyond the whole 42-byte file.
    offsetTooBig[8 + 1] = char(0x40);
    QTest::newRow("offset past the objects") << offsetTooBig;
    QByteArray offsetInHeader = binaryList({hex("09")});
    // Offset 2 lies within the file but inside the header, so checking against the end alone would
    // not be enough.
    offsetInHeader[8 + 1] = char(0x02);
    QTest::newRow("offset in the header") << offsetInHeader;
    // With one object, 0 is the only valid index.
    QTest::newRow("top past last object") << binaryList({hex("09")}, 1, 1, 1);
    QTest::newRow("no objects") << binaryList({});
    QTest::newRow("offset size 0") << binaryList({hex("09")}, 0);
    // Nine bytes cannot fit a 64-bit offset. bigEndian() fills the extra byte with zero, so the
    // size itself is what is wrong.
    QTest::newRow("offset size 9") << binaryList({hex("09")}, 9);
    QByteArray hugeCount = binaryList({hex("09")});
    // The object count starts 24 bytes before the end. With 2^64 - 1, multiplying by the entry
    // size would wrap around, so a check must not rely on that product.
    hugeCount.replace(hugeCount.size() - 24, 8, bigEndian(~0ULL, 8));
    QTest::newRow("object count beyond the table") << hugeCount;
    QByteArray tableBeyond = binaryList({hex("09")});
    tableBeyond.replace(tableBeyond.size() - 8, 8, bigEndian(1ULL << 62, 8));
    QTest::newRow("table offset beyond the data") << tableBeyond;
    // An array whose only element is itself would be followed forever. The next row does the same
    // by way of a second object, so comparing an object with its direct parent is not enough.
    QTest::newRow("self reference") << binaryList({hex("a100")});
    QTest::newRow("cycle through two") << binaryList({hex("a101"), hex("a100")});
    QTest::newRow("reference past last object") << binaryList({hex("a105")});
    // Both references of the pair name object 1, which is the integer 1 and so cannot be a key.
    QTest::newRow("non-string key") << binaryList({hex("d10101"), hex("1001")});
    QTest::newRow("null") << binaryList({hex("00")});
    QTest::newRow("fill") << binaryList({hex("0f")});
    QTest::newRow("uid") << binaryList({hex("8001")});
    QTest::newRow("set") << binaryList({hex("c0")});
    QTest::newRow("unknown type") << binaryList({hex("f0")});
    // The low half of an integer marker is a power of two: 5 stands for 2^5 = 32 bytes.
    QTest::newRow("integer of 32 bytes") << binaryList({hex("15") + QByteArray(32, 0)});
    // The high half is 1 and the low half 0, which makes 2^64, one more than qulonglong holds.
    QTest::newRow("16-byte too large") << binaryList({hex("1400000000000000010000000000000000")});
    QTest::newRow("real of 2 bytes") << binaryList({hex("210000")});
    QTest::newRow("date of NaN") << binaryList({hex("337ff8000000000000")});
    // The exponent makes this 2^46 seconds, roughly 2.2 million years after 2001.
    QTest::newRow("date too late") << binaryList({hex("3342d0000000000000")});
    // The marker promises five characters but one follows. The table and trailer would supply the
    // other bytes, so the limit has to be the end of the objects, not of the file.
    QTest::newRow("string runs into the table") << binaryList({hex("5561")});
    QTest::newRow("huge data count") << binaryList({hex("4f13") + bigEndian(~0ULL, 8)});
    // 2^63 units of two bytes make 2^64 bytes, which wraps to 0 in 64 bits and would pass a
    // careless length check. The dict row below does the same with its two references per entry.
    QTest::newRow("huge utf-16 count") << binaryList({hex("6f13") + bigEndian(1ULL << 63, 8)});
    QTest::newRow("huge array count") << binaryList({hex("af13") + bigEndian(1ULL << 61, 8)});
    QTest::newRow("huge dict count") << binaryList({hex("df13") + bigEndian(1ULL << 63, 8)});
    // The count is introduced by 23, the marker of an 8-byte real.
    QTest::newRow("count not an integer") << binaryList({hex("4f23") + QByteArray(8, 0)});
    // 600 arrays, each holding the next.
    QList<QByteArray> deep;
    // Indexes go up to 600 and offsets past 1800, so both need two bytes. No object repeats, so
    // this is refused for its depth and not as a cycle.
    for (int i = 0; i < 600; ++i)
        deep.append(hex("a1") + bigEndian(quint64(i + 1), 2));
    deep.append(hex("09"));
    QTest::newRow("deep nesting") << binaryList(deep, 2, 2);
}

void TestPlPropertyList::rejectsMalformedBinary()
{
    QFETCH(QByteArray, bytes);
    QString error;
    QVERIFY(!PlPropertyList::parse(bytes, &error));
    // The prefix shows that the binary reader refused the input, even for another version number,
    // and that it was not handed on to the XML reader.
    QVERIFY2(error.startsWith(QLatin1String("binary property list: ")), qPrintable(error));
}

void TestPlPropertyList::sharedReferencesCannotExpandWithoutLimit()
{
    // Each array holds the next one twice, so n levels expand to 2^n strings.
    const auto doubling = [](int levels) {
        QList<QByteArray> objects;
        // The one-byte offsets of binaryList() bound the number of levels. The last object starts
        // at 8 + 3 * levels, which is 200 for 64 levels and stays below 256 up to 82.
        for (int i = 0; i < levels; ++i)
            objects.append(hex("a2") + bigEndian(quint64(i + 1), 1) + bigEndian(quint64(i + 1), 1));
        objects.append(hex("5f1010") + QByteArray(16, 'z'));
        return binaryList(objects);
    };
    // 30 levels would mean about 10^9 strings. 64 levels would mean 2^64, where a 64-bit count of
    // them wraps to 0, so the limit must act before such a total is formed.
    for (int levels : {30, 64}) {
        QString error;
        QVERIFY(!PlPropertyList::parse(doubling(levels), &error));
        QVERIFY2(error.contains(QLatin1String("too large")), qPrintable(error));
    }
    // A modest amount of sharing is fine.
    const std::optional<QVariant> value = PlPropertyList::parse(doubling(10));
    QVERIFY(value);
    // Ten levels expand to 1024 strings of 16 characters, but the root array itself still has two
    // elements.
    QCOMPARE(value->toList().size(), 2);
}

void TestPlPropertyList::truncatedInputIsAnError()
{
    const QByteArray binary = PlPropertyList::toBinary(everyType());
    const QByteArray xml = PlPropertyList::toXml(everyType());
    // The complete bytes must parse first, or the failures below would prove nothing.
    QVERIFY(PlPropertyList::parse(binary));
    // The trailer is found from the end of the data, so any cut makes other bytes stand in its
    // place.
    for (qsizetype length = 0; length < binary.size(); ++length)
        QVERIFY2(!PlPropertyList::parse(binary.left(length)), qPrintable(QString::number(length)));
    // Stops at the closing plist tag, so the root element is still open in each prefix. Beyond it
    // a cut can be harmless, such as one that loses just the final newline. The step of 7 limits
    // the number of parses.
    for (qsizetype length = 0; length < xml.lastIndexOf("</plist>"); length += 7)
        QVERIFY2(!PlPropertyList::parse(xml.left(length)), qPrintable(QString::number(length)));
}

void TestPlPropertyList::valueWithoutPropertyListFormIsRefused_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("point") << QVariant(QPoint(1, 2));
    QTest::newRow("invalid") << QVariant();
    // One bad value deep inside refuses the whole tree; it is not left out silently.
    QTest::newRow("nested in dict") << QVariant(
        QVariantMap{{QStringLiteral("ok"), 1}, {QStringLiteral("bad"), QVariant(QPoint())}});
    // A QDate without a time is not accepted as a date.
    QTest::newRow("nested in array") << QVariant(QVariantList{1, QVariant(QDate(2020, 1, 1))});
    QTest::newRow("invalid date") << QVariant(QDateTime());
    // One second after the last moment of 9999 is the year 10000, which is refused in the binary
    // form as well.
    QTest::newRow("date after 9999") << QVariant(utc(9999, 12, 31, 23, 59, 59).addSecs(1));
    QVariantList deep;
    // Each turn wraps the previous list in a new one, giving 1000 levels around an empty list. The
    // writers need a depth limit just as the reader does.
    for (int i = 0; i < 1000; ++i)
        deep = QVariantList{QVariant(deep)};
    QTest::newRow("nested too deeply") << QVariant(deep);
}

void TestPlPropertyList::valueWithoutPropertyListFormIsRefused()
{
    QFETCH(QVariant, value);
    QString error;
    // An empty result is the sign of failure, as neither form of a real value can be empty.
    QVERIFY(PlPropertyList::toXml(value, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    // Cleared so that the next check sees a message from toBinary() and not the one left by
    // toXml().
    error.clear();
    QVERIFY(PlPropertyList::toBinary(value, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.plist"));
    QVERIFY(!PlPropertyList::writeFile(path, value, Format::Xml, &error));
    // A refused value must not leave an empty or partial file behind.
    QVERIFY(!QFile::exists(path));
}

void TestPlPropertyList::stringsXmlCannotHoldFailOnlyInXml()
{
    // A control character, a zero, half a surrogate pair and a noncharacter: XML 1.0 excludes all
    // four, and a character reference cannot name them either. The zero is appended as a QChar so
    // that it becomes part of the string.
    for (const QString& text : QStringList{QStringLiteral("bell\a"), QStringLiteral("nul") + QChar(0),
                                           QStringLiteral("lone") + QChar(0xD800), QString(QChar(0xFFFF))}) {
        const QVariantMap value{{QStringLiteral("k"), text}};
        QString error;
        QVERIFY(PlPropertyList::toXml(value, &error).isEmpty());
        QVERIFY2(error.contains(QLatin1String("U+")), qPrintable(error));
        // The same limit applies to keys, which the writer has to check separately from values.
        QVERIFY(PlPropertyList::toXml(QVariantMap{{text, true}}).isEmpty());
        const std::optional<QVariant> back = PlPropertyList::parse(PlPropertyList::toBinary(value));
        QVERIFY(back);
        // Binary strings can hold bare UTF-16 units, so even the lone surrogate comes back
        // unchanged.
        QCOMPARE(back->toMap().value(QStringLiteral("k")).toString(), text);
    }
}

void TestPlPropertyList::fileRoundTripAndFailedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub.plist"));
    // Both formats go to one path, so the second turn also covers replacing an existing file.
    // readFile() is not told the format and has to detect it.
    for (Format format : {Format::Binary, Format::Xml}) {
        QString error;
        QVERIFY2(PlPropertyList::writeFile(path, everyType(), format, &error), qPrintable(error));
        const std::optional<QVariant> back = PlPropertyList::readFile(path, &error);
        QVERIFY2(back, qPrintable(error));
        QVERIFY(sameTyped(*back, everyType()));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The loop ended with XML, so this is the XML form of everyType(). The file is closed before
    // the next write because it is opened again afterwards.
    const QByteArray before = file.readAll();
    file.close();
    // QPoint has no property list form, so the write fails and the earlier content has to survive
    // byte for byte.
    QVERIFY(!PlPropertyList::writeFile(path, QVariantMap{{QStringLiteral("p"), QPoint()}}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);

    QString error;
    QVERIFY(!PlPropertyList::readFile(dir.filePath(QStringLiteral("missing.plist")), &error));
    // The message has to name the file, so a caller can show it as it is.
    QVERIFY(error.contains(QLatin1String("missing.plist")));
    // The value is fine here; the missing parent folders make the write fail, as they are not
    // created.
    QVERIFY(!PlPropertyList::writeFile(dir.filePath(QStringLiteral("no/such/folder.plist")), QVariantMap(),
                                       Format::Xml, &error));
}

PENLOFT_TEST_MAIN(TestPlPropertyList)
#include "tst_plpropertylist.moc"
