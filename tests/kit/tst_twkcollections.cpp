/*
 * Checks the collection helpers that the TWK extension headers declare for string lists, variant
 * lists and variant maps. The cases cover number-aware filename ordering, index and insertion
 * bounds, typed reads and writes on maps, geometry stored as text, deep copies and text meant for
 * users. Table-driven tests take their rows from a paired data slot, while the others build a
 * small collection, change it step by step and compare after each step. No state passes from one
 * test to another, but inside a step-by-step test later checks rely on what earlier ones left in
 * the collection.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "TWKArrayExtensions.h"
#include "TWKDictionaryExtensions.h"
#include "TWKMutableArrayExtensions.h"
#include "TWKMutableDictionaryExtensions.h"
#include "TWKUserReadableDescriptions.h"
#include "TarnwickKit.h"

#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <optional>

using namespace TWKArrayExtensions;
using namespace TWKDictionaryExtensions;
using namespace TWKMutableArrayExtensions;
using namespace TWKMutableDictionaryExtensions;

// Qt Test runs each private slot as a test and calls a slot named with the `_data` suffix first to
// fill the table for its partner, whose body then runs once per row. The two names must therefore
// change together, or the test loses its rows.
class TestTWKCollections : public QObject
{
    Q_OBJECT
private slots:
    void filenameComparison_data();
    void filenameComparison();
    void sortingByNumber_data();
    void sortingByNumber();
    void subarrayPicksIndexesInAscendingOrder();
    void subarrayRefusesIndexOutOfRange_data();
    void subarrayRefusesIndexOutOfRange();
    void listEditing();
    void numberGetters_data();
    void numberGetters();
    void listAndStringGettersCheckTheType();
    void typedSettersRoundTrip();
    void sizeAndRectText_data();
    void sizeAndRectText();
    void moveAndCopyBetweenKeys();
    void deepCopyIsIndependent();
    void userReadableDescriptions_data();
    void userReadableDescriptions();
};

// Each row gives two names and the exact result expected: -1, 0 or 1. Only the first order is
// listed, because the test derives the swapped one itself.
void TestTWKCollections::filenameComparison_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("lastComponents");
    QTest::addColumn<int>("order");
    // A plain character comparison would put file10 first, since '1' sorts before '2'; here the
    // digit runs compare as 2 against 10.
    QTest::newRow("numbers by value") << "file2"
                                      << "file10" << false << -1;
    QTest::newRow("equal") << "file10"
                           << "file10" << false << 0;
    QTest::newRow("leading zeros same value") << "file01"
                                              << "file1" << false << 0;
    // Both digit runs are larger than 2^64, about 1.8e19, so parsing them into a 64-bit integer
    // would overflow and could lose the order.
    QTest::newRow("number beyond 64 bits") << "x99999999999999999999"
                                           << "x100000000000000000000" << false << -1;
    QTest::newRow("case-sensitive, upper first") << "B.txt"
                                                 << "a.txt" << false << -1;
    QTest::newRow("not caseless") << "abc"
                                  << "ABC" << false << 1;
    QTest::newRow("prefix shorter first") << "img"
                                          << "img1" << false << -1;
    QTest::newRow("digit run against letter") << "a1"
                                              << "aa" << false << -1;
    // The same two paths appear in this row and the next with opposite results: as whole paths 'z'
    // against 'a' decides, but by last component b2 comes before b10.
    QTest::newRow("whole paths") << "z/b2"
                                 << "a/b10" << false << 1;
    QTest::newRow("last components") << "z/b2"
                                     << "a/b10" << true << -1;
    QTest::newRow("trailing slash ignored") << "/x/b2/"
                                            << "/a/b10" << true << -1;
    // The accented letter is one code point on the left and a plain e plus a combining accent on
    // the right, so comparing raw code units would call these names different.
    QTest::newRow("composed equals decomposed")
        << QString::fromUtf8("caf\u00e9 2") << QString::fromUtf8("cafe\u0301 2") << false << 0;
}

void TestTWKCollections::filenameComparison()
{
    // QFETCH finds a column by the variable's name and checks its type, so these declarations must
    // match the addColumn calls.
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, lastComponents);
    QFETCH(int, order);
    QCOMPARE(compareFilenamesByNumber(first, second, lastComponents), order);
    // Swapping the arguments must flip the sign exactly. Sorting depends on this, because a
    // comparison that disagreed with itself would give no usable order.
    QCOMPARE(compareFilenamesByNumber(second, first, lastComponents), -order);
}

void TestTWKCollections::sortingByNumber_data()
{
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<bool>("lastComponents");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("numbered images") << QStringList{"img10.jpg", "img2.jpg", "img1.jpg"} << false
                                     << QStringList{"img1.jpg", "img2.jpg", "img10.jpg"};
    QTest::newRow("case and numbers")
        << QStringList{"b3", "a10", "B2", "a9"} << false << QStringList{"B2", "a9", "a10", "b3"};
    QTest::newRow("whole paths") << QStringList{"/z/img2.jpg", "/a/img10.jpg", "/m/img1.jpg"} << false
                                 << QStringList{"/a/img10.jpg", "/m/img1.jpg", "/z/img2.jpg"};
    QTest::newRow("by last component") << QStringList{"/z/img2.jpg", "/a/img10.jpg", "/m/img1.jpg"} << true
                                       << QStringList{"/m/img1.jpg", "/z/img2.jpg", "/a/img10.jpg"};
    // x1 and x01 have the same numeric value, so all three entries tie by last component. The
    // expected list equals the input, which only holds if the sort is stable.
    QTest::newRow("equal names keep their order")
        << QStringList{"/b/x1", "/a/x01", "/c/x1"} << true << QStringList{"/b/x1", "/a/x01", "/c/x1"};
}

// Runs every row through both forms, the one that returns a sorted list and the one that sorts in
// place, so the two can't drift apart.
void TestTWKCollections::sortingByNumber()
{
    QFETCH(QStringList, strings);
    QFETCH(bool, lastComponents);
    QFETCH(QStringList, sorted);
    const QStringList copy = lastComponents
                                 ? arrayOfStringsSortedAlphanumericallyUsingLastPathComponents(strings)
                                 : arrayOfStringsSortedAlphanumerically(strings);
    QCOMPARE(copy, sorted);
    // The in-place sort works on its own copy, so it starts from the unsorted input and not from
    // the earlier result.
    QStringList inPlace = strings;
    if (lastComponents)
        sortStringsAlphanumericallyUsingLastPathComponents(inPlace);
    else
        sortStringsAlphanumerically(inPlace);
    QCOMPARE(inPlace, sorted);
}

void TestTWKCollections::subarrayPicksIndexesInAscendingOrder()
{
    const QStringList abc{"a", "b", "c"};
    QCOMPARE(subarrayWithIndexes(abc, {0, 2}), std::optional(QStringList{"a", "c"}));
    // The indexes act as a set: {2, 0, 2} is put in ascending order and the repeat dropped, giving
    // a and c, the same as {0, 2}.
    QCOMPARE(subarrayWithIndexes(abc, {2, 0, 2}), std::optional(QStringList{"a", "c"}));
    // Asking for no indexes succeeds with an empty list. That differs from std::nullopt, which
    // reports a refused request.
    QCOMPARE(subarrayWithIndexes(abc, {}), std::optional(QStringList{}));
    const QVariantList mixed{1, QStringLiteral("two"), 3.0};
    QCOMPARE(subarrayWithIndexes(mixed, {1}), std::optional(QVariantList{QStringLiteral("two")}));
}

void TestTWKCollections::subarrayRefusesIndexOutOfRange_data()
{
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QString>("reason");
    // The explicit qsizetype matters because Qt Test rejects a row value whose type differs from
    // its column's, and a bare 3 would be an int.
    QTest::newRow("at the count") << qsizetype(3)
                                  << "-[NSArray subarrayWithIndexes:] - index (3) out of range (3)";
    QTest::newRow("past the count") << qsizetype(7)
                                    << "-[NSArray subarrayWithIndexes:] - index (7) out of range (3)";
    QTest::newRow("negative") << qsizetype(-1)
                              << "-[NSArray subarrayWithIndexes:] - index (-1) out of range (3)";
}

void TestTWKCollections::subarrayRefusesIndexOutOfRange()
{
    QFETCH(qsizetype, index);
    QFETCH(QString, reason);
    const QStringList abc{"a", "b", "c"};
    // The capture has to exist before the call, so that it sees the message the call logs.
    PlLog::Capture log;
    // Index 0 is valid on purpose: one bad index must refuse the whole request instead of
    // returning the part that could be picked.
    QCOMPARE(subarrayWithIndexes(abc, {0, index}), std::nullopt);
    QCOMPARE(log.lines(), QStringList{reason});
    QCOMPARE(log.categories(), QList<QByteArray>{"penloft.kit"});
}

void TestTWKCollections::listEditing()
{
    QObject a;
    QObject b;
    QObject c;
    const QList<QObject*> objects{&a, &b};
    // Membership is decided by pointer identity, so another QObject that isn't in the list doesn't
    // count as present.
    QVERIFY(containsObjectIdenticalTo(objects, &b));
    QVERIFY(!containsObjectIdenticalTo(objects, &c));

    QStringList list{"a", "b", "a"};
    // Only the first match is replaced: of the two a entries, the one at index 2 stays. A value
    // that isn't found leaves the list as it was, with nothing appended.
    replaceObject(list, QStringLiteral("a"), QStringLiteral("x"));
    QCOMPARE(list, (QStringList{"x", "b", "a"}));
    replaceObject(list, QStringLiteral("absent"), QStringLiteral("y"));
    QCOMPARE(list, (QStringList{"x", "b", "a"}));

    QVERIFY(insertObjectsFromArray(list, QStringList{"1", "2"}, 1));
    QCOMPARE(list, (QStringList{"x", "1", "2", "b", "a"}));
    // An index equal to the size is valid and appends. One past that, or a negative index, returns
    // false and must leave the list untouched.
    QVERIFY(insertObjectsFromArray(list, QStringList{"end"}, list.size()));
    QCOMPARE(list.last(), QStringLiteral("end"));
    const QStringList before = list;
    QVERIFY(!insertObjectsFromArray(list, QStringList{"z"}, list.size() + 1));
    QVERIFY(!insertObjectsFromArray(list, QStringList{"z"}, -1));
    QCOMPARE(list, before);

    QStringList self{"p", "q"};
    // Source and target are the same list, so the insertion must act on the contents as they were
    // before it began: p, then the whole of p q, then the old q.
    QVERIFY(insertObjectsFromArray(self, self, 1));
    QCOMPARE(self, (QStringList{"p", "p", "q", "q"}));
}

// Each row gives one stored value and what the four getters must make of it. The same value can
// read differently through each getter.
void TestTWKCollections::numberGetters_data()
{
    QTest::addColumn<QVariant>("value"); // an invalid QVariant stands for a missing key
    QTest::addColumn<int>("integer");
    QTest::addColumn<float>("floating");
    QTest::addColumn<double>("real");
    QTest::addColumn<bool>("truth");
    // A missing key reads as the largest int, not zero. A float has 24 significant bits and can't
    // hold 2147483647, so its column expects the rounded 2147483648, while the double is exact.
    QTest::newRow("missing") << QVariant() << 2147483647 << 2147483648.0f << 2147483647.0 << false;
    QTest::newRow("list is no number")
        << QVariant(QVariantList{1}) << 2147483647 << 2147483648.0f << 2147483647.0 << false;
    QTest::newRow("int") << QVariant(42) << 42 << 42.0f << 42.0 << true;
    QTest::newRow("zero") << QVariant(0) << 0 << 0.0f << 0.0 << false;
    QTest::newRow("bool") << QVariant(true) << 1 << 1.0f << 1.0 << true;
    QTest::newRow("double truncates") << QVariant(2.75) << 2 << 2.75f << 2.75 << true;
    QTest::newRow("negative double truncates") << QVariant(-2.75) << -2 << -2.75f << -2.75 << true;
    // The value is -2^40, far below the int range, so the integer read clamps to the smallest int
    // instead of keeping the low 32 bits, which are all zero. As a power of two it is exact in
    // float and double.
    QTest::newRow("huge integer saturates")
        << QVariant(qlonglong(-1) << 40) << int(0x80000000) << -1099511627776.0f << -1099511627776.0 << true;
    QTest::newRow("text with leading number")
        << QVariant(QStringLiteral("  17.5 apples")) << 17 << 17.5f << 17.5 << true;
    // The integer read stops at the decimal point and gives -2, while the floating reads take in
    // the exponent and give -250.
    QTest::newRow("text with exponent")
        << QVariant(QStringLiteral("-2.5e2")) << -2 << -250.0f << -250.0 << true;
    QTest::newRow("text without number") << QVariant(QStringLiteral("apples")) << 0 << 0.0f << 0.0 << false;
    // For text, truth isn't derived from the numeric value: YES counts as true though its number
    // is 0, and in a later row 0.5 counts as false though its number isn't 0.
    QTest::newRow("text YES") << QVariant(QStringLiteral("YES")) << 0 << 0.0f << 0.0 << true;
    QTest::newRow("text true") << QVariant(QStringLiteral(" true")) << 0 << 0.0f << 0.0 << true;
    QTest::newRow("text zero fraction") << QVariant(QStringLiteral("0.5")) << 0 << 0.5f << 0.5 << false;
    QTest::newRow("text too large") << QVariant(QStringLiteral("99999999999")) << 2147483647 << 99999999999.0f
                                    << 99999999999.0 << true;
}

void TestTWKCollections::numberGetters()
{
    QFETCH(QVariant, value);
    QFETCH(int, integer);
    QFETCH(float, floating);
    QFETCH(double, real);
    QFETCH(bool, truth);
    // The unrelated entry keeps the map from being empty, so the missing row tests an absent key
    // and not just an empty map.
    QVariantMap dictionary{{QStringLiteral("other"), 5}};
    if (value.isValid())
        dictionary.insert(QStringLiteral("key"), value);
    const QString key = QStringLiteral("key");
    QCOMPARE(integerForKey(dictionary, key), integer);
    QCOMPARE(floatForKey(dictionary, key), floating);
    QCOMPARE(doubleForKey(dictionary, key), real);
    QCOMPARE(boolForKey(dictionary, key), truth);
}

void TestTWKCollections::listAndStringGettersCheckTheType()
{
    const QVariantMap dictionary{{QStringLiteral("list"), QVariantList{1, QStringLiteral("x")}},
                                 {QStringLiteral("strings"), QStringList{"a", "b"}},
                                 {QStringLiteral("text"), QStringLiteral("hello")},
                                 {QStringLiteral("empty text"), QString(QLatin1String(""))},
                                 {QStringLiteral("number"), 12}};
    QCOMPARE(arrayForKey(dictionary, QStringLiteral("list")), (QVariantList{1, QStringLiteral("x")}));
    // A stored QStringList is accepted as a list too, with its strings converted to variants. Text
    // and missing keys give an empty list.
    QCOMPARE(arrayForKey(dictionary, QStringLiteral("strings")),
             (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    QVERIFY(arrayForKey(dictionary, QStringLiteral("text")).isEmpty());
    QVERIFY(arrayForKey(dictionary, QStringLiteral("missing")).isEmpty());

    QCOMPARE(stringForKey(dictionary, QStringLiteral("text")), QStringLiteral("hello"));
    QVERIFY(!stringForKey(dictionary, QStringLiteral("empty text")).isNull());
    // The number isn't converted to the text 12. A null string is the answer for a value of
    // another type as well as for a missing key.
    QVERIFY(stringForKey(dictionary, QStringLiteral("number")).isNull());
    QVERIFY(stringForKey(dictionary, QStringLiteral("list")).isNull());
    QVERIFY(stringForKey(dictionary, QStringLiteral("missing")).isNull());
}

void TestTWKCollections::typedSettersRoundTrip()
{
    QVariantMap d;
    setBool(d, true, QStringLiteral("b"));
    setInteger(d, -7, QStringLiteral("i"));
    setFloat(d, 0.1f, QStringLiteral("f"));
    setDouble(d, 0.1, QStringLiteral("d"));
    // Stored as the kinds a property list keeps: boolean, integer and real.
    QCOMPARE(d.value(QStringLiteral("b")).typeId(), QMetaType::Bool);
    QCOMPARE(d.value(QStringLiteral("i")).typeId(), QMetaType::Int);
    // The float is stored as a double. Widening is exact, so narrowing it again on reading gives
    // back the same 0.1f.
    QCOMPARE(d.value(QStringLiteral("f")).typeId(), QMetaType::Double);
    QCOMPARE(boolForKey(d, QStringLiteral("b")), true);
    QCOMPARE(integerForKey(d, QStringLiteral("i")), -7);
    QCOMPARE(floatForKey(d, QStringLiteral("f")), 0.1f);
    QCOMPARE(doubleForKey(d, QStringLiteral("d")), 0.1);
}

void TestTWKCollections::sizeAndRectText_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("rectText");
    QTest::addColumn<QString>("sizeText");
    QTest::newRow("whole numbers") << QRectF(0, 0, 100, 200) << "{{0, 0}, {100, 200}}"
                                   << "{100, 200}";
    // Fractions print in short decimal form: 1e-3 becomes 0.001, with no exponent, and 0.1 shows
    // no rounding digits.
    QTest::newRow("fractions and negatives") << QRectF(-3.5, 12, 0.1, 1e-3) << "{{-3.5, 12}, {0.1, 0.001}}"
                                             << "{0.1, 0.001}";
}

// Checks the stored text as well as the value read back, since a round trip alone would also pass
// if writer and reader changed format together.
void TestTWKCollections::sizeAndRectText()
{
    QFETCH(QRectF, rect);
    QFETCH(QString, rectText);
    QFETCH(QString, sizeText);
    QVariantMap d;
    setRect(d, rect, QStringLiteral("frame"));
    setSize(d, rect.size(), QStringLiteral("size"));
    QCOMPARE(d.value(QStringLiteral("frame")).toString(), rectText);
    QCOMPARE(d.value(QStringLiteral("size")).toString(), sizeText);
    QCOMPARE(rectForKey(d, QStringLiteral("frame")), rect);
    QCOMPARE(sizeForKey(d, QStringLiteral("size")), rect.size());
}

void TestTWKCollections::moveAndCopyBetweenKeys()
{
    QVariantMap d{{QStringLiteral("a"), QVariantList{1, 2}}, {QStringLiteral("b"), 2}};
    copyObjectWithKey(d, QStringLiteral("a"), QStringLiteral("c"));
    QCOMPARE(d.value(QStringLiteral("c")), d.value(QStringLiteral("a")));

    // The move overwrites the list held under the target key with 2 and removes the source key.
    moveObjectWithKey(d, QStringLiteral("b"), QStringLiteral("a"));
    QCOMPARE(d.value(QStringLiteral("a")), QVariant(2));
    QVERIFY(!d.contains(QStringLiteral("b")));

    const QVariantMap before = d;
    // With a missing source, neither call may touch its target; clearing or removing the existing
    // value would fail the comparison.
    copyObjectWithKey(d, QStringLiteral("missing"), QStringLiteral("a"));
    moveObjectWithKey(d, QStringLiteral("missing"), QStringLiteral("c"));
    QCOMPARE(d, before);

    // Moving a key onto itself must not lose its value.
    moveObjectWithKey(d, QStringLiteral("c"), QStringLiteral("c"));
    QCOMPARE(d, before);

    // Lenient and failed reads give the zero rectangle or the numbers that are there.
    d.insert(QStringLiteral("short"), QStringLiteral("{3,4}"));
    d.insert(QStringLiteral("junk"), QStringLiteral("frame"));
    // A rectangle read from text with only two numbers uses them as the origin and leaves the size
    // zero, giving (3, 4, 0, 0).
    QCOMPARE(rectForKey(d, QStringLiteral("short")), QRectF(3, 4, 0, 0));
    QCOMPARE(rectForKey(d, QStringLiteral("junk")), QRectF());
    // The earlier move left the integer 2 under this key, so this also checks that a value that
    // isn't text reads as a zero size.
    QCOMPARE(sizeForKey(d, QStringLiteral("a")), QSizeF(0, 0));
}

void TestTWKCollections::deepCopyIsIndependent()
{
    const QVariantMap original{
        {QStringLiteral("inner"), QVariantMap{{QStringLiteral("list"), QVariantList{1}}}}};
    QVariantMap copy = TWKDictionaryExtensions::deepMutableCopy(original);
    QVariantMap inner = copy.value(QStringLiteral("inner")).toMap();
    inner.insert(QStringLiteral("list"), QVariantList{1, 2});
    // toMap() returns a separate map, so the edited inner map must be put back before the copy
    // really differs from the original.
    copy.insert(QStringLiteral("inner"), inner);
    QCOMPARE(original.value(QStringLiteral("inner")).toMap().value(QStringLiteral("list")),
             QVariant(QVariantList{1}));

    const QVariantList list{QVariantList{1}};
    QVariantList listCopy = TWKArrayExtensions::deepMutableCopy(list);
    listCopy[0] = QVariantList{2};
    QCOMPARE(list.first(), QVariant(QVariantList{1}));
}

// The same value can be described differently at the top level and inside a container, so several
// kinds appear in both places.
void TestTWKCollections::userReadableDescriptions_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("string") << QVariant(QStringLiteral("plain")) << "plain";
    QTest::newRow("yes") << QVariant(true) << "Yes";
    QTest::newRow("no") << QVariant(false) << "No";
    QTest::newRow("integer") << QVariant(42) << "42";
    QTest::newRow("real") << QVariant(2.5) << "2.5";
    QTest::newRow("data") << QVariant(QByteArray("\x01\x02\x03\x04\x05", 5)) << "data length: 5";
    // A boolean inside a list prints as 1, not as Yes, and each item ends with its own newline.
    QTest::newRow("list") << QVariant(QVariantList{QStringLiteral("a"), 1, true}) << "a\n1\n1\n";
    // An inner list switches to a bracketed layout, with four-space indents and commas between the
    // items.
    QTest::newRow("nested list") << QVariant(QVariantList{QVariantList{QStringLiteral("x"), 2}})
                                 << "(\n    x,\n    2\n)\n";
    QTest::newRow("dictionary in key order")
        << QVariant(QVariantMap{{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x")}})
        << "a: x\nb: 2\n";
    // Inside a dictionary, data is written as hex in groups of four bytes instead of as a length;
    // five bytes are just enough to show the break. The date is built in UTC, so the +0000 text
    // doesn't depend on the machine's time zone.
    QTest::newRow("dictionary with data and date")
        << QVariant(QVariantMap{
               {QStringLiteral("d"), QByteArray("\x0a\x0b\x0c\x0d\x0e", 5)},
               {QStringLiteral("t"), QDateTime(QDate(2004, 5, 6), QTime(7, 8, 9), QTimeZone::utc())}})
        << "d: <0a0b0c0d 0e>\nt: 2004-05-06 07:08:09 +0000\n";
}

void TestTWKCollections::userReadableDescriptions()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(TWKUserReadableDescriptions::userReadableDescription(value), text);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the definition it refers to.
PENLOFT_TEST_MAIN(TestTWKCollections)
#include "tst_twkcollections.moc"
