/*
 * Checks what PlRegex finds from a given offset, what it reports when a pattern backtracks too
 * long, and how it treats a bad pattern or damaged text. The matching cases are table rows that
 * one test function goes through; the other tests build their own pattern. The result of a match
 * is checked first, and location and length are compared only once it is Found.
 */
#include "PenloftTest.h"
#include "PlRegex.h"

class TestPlRegex : public QObject
{
    Q_OBJECT
private slots:
    void findsFirstMatchFromOffset_data();
    void findsFirstMatchFromOffset();
    void runawayPatternReportsItsLimit();
    void badPatternGivesMessageAndOffset();
    void brokenSurrogatesInSubjectDoNotStopMatching();
};

void TestPlRegex::findsFirstMatchFromOffset_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseless");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("location"); // -1: no match
    // A row that expects no match ends before the length is compared, so its 0 has no effect.
    QTest::addColumn<int>("length");

    QTest::newRow("dot crosses a line feed") << "a.b" << false << "xa\nb" << 0 << 1 << 3;
    QTest::newRow("case on") << "Cat" << false << "cat Cat" << 0 << 4 << 3;
    QTest::newRow("case off") << "Cat" << true << "cat Cat" << 0 << 0 << 3;
    QTest::newRow("caseless beyond ASCII") << "É" << true << "café" << 0 << 3 << 1;
    // Offsets are UTF-16 units: the emoji before the match counts two.
    QTest::newRow("after a surrogate pair") << "x" << false << QStringLiteral("\U0001F600x") << 0 << 2 << 1;
    QTest::newRow("a dot takes a whole surrogate pair")
        << "." << false << QStringLiteral("\U0001F600") << 0 << 0 << 2;
    // The subject is the whole text: look-behind and anchors see what lies before the offset.
    QTest::newRow("look-behind sees before the offset") << "(?<=a)b" << false << "ab" << 1 << 1 << 1;
    QTest::newRow("start anchor does not match at the offset") << "^b" << false << "ab" << 1 << -1 << 0;
    QTest::newRow("no multi-line: $ only at the end") << "a$" << false << "a\nb" << 0 << -1 << 0;
    // The dash and the space take units 0 and 1 and é counts as a word character, so the match
    // starts at 2.
    QTest::newRow("word classes are Unicode") << "\\w+" << false << "— élan" << 0 << 2 << 4;
    QTest::newRow("empty match is reported") << "x*" << false << "abc" << 0 << 0 << 0;
}

void TestPlRegex::findsFirstMatchFromOffset()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseless);
    QFETCH(QString, subject);
    QFETCH(int, from);
    QFETCH(int, location);
    QFETCH(int, length);

    const PlRegex regex(pattern, caseless);
    QVERIFY2(regex.isValid(), qPrintable(regex.errorString()));
    const PlRegex::Match match = regex.match(subject, from);
    if (location < 0) {
        QCOMPARE(match.result, PlRegex::Match::NotFound);
        return;
    }
    QCOMPARE(match.result, PlRegex::Match::Found);
    QCOMPARE(match.location, location);
    QCOMPARE(match.length, length);
}

void TestPlRegex::runawayPatternReportsItsLimit()
{
    // Nested repeats can split the 40 letters in exponentially many ways before the final b rules
    // out a match. The search has to stop at the limit of 100000 and say so, which differs from
    // NotFound.
    const PlRegex regex(QStringLiteral("(a+)+$"), false, 100000);
    QVERIFY(regex.isValid());
    const PlRegex::Match match = regex.match(QString(40, QLatin1Char('a')) + QLatin1Char('b'), 0);
    QCOMPARE(match.result, PlRegex::Match::LimitHit);
}

void TestPlRegex::badPatternGivesMessageAndOffset()
{
    const PlRegex regex(QStringLiteral("ab(c"), false);
    QVERIFY(!regex.isValid());
    QVERIFY(regex.errorString().contains(QStringLiteral("parenthesis")));
    // The group is found unclosed at the end of the pattern, so the offset is 4, the length of the
    // pattern.
    QCOMPARE(regex.errorOffset(), 4);
    // Matching with an invalid pattern gives Failed, so a caller can tell it from a text without a
    // match.
    QCOMPARE(regex.match(QStringLiteral("abc"), 0).result, PlRegex::Match::Failed);
}

void TestPlRegex::brokenSurrogatesInSubjectDoNotStopMatching()
{
    // A lone high surrogate (damaged text) must not make the whole text unmatchable.
    QString subject = QStringLiteral("ab");
    subject.append(QChar(0xD800));
    subject.append(QStringLiteral("cat"));
    const PlRegex regex(QStringLiteral("cat"), false);
    const PlRegex::Match match = regex.match(subject, 0);
    QCOMPARE(match.result, PlRegex::Match::Found);
    // The letters a and b and the lone surrogate take units 0 to 2.
    QCOMPARE(match.location, 3);
}

PENLOFT_TEST_MAIN(TestPlRegex)
#include "tst_plregex.moc"
