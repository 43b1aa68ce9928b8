/*
 * Checks a set of free string functions by comparing their results with fixed expected texts,
 * mostly from data tables. The functions cover year ranges, whole-word tests, key symbols, URL
 * prefixes, removing and inserting characters, and shortening with an ellipsis. They keep nothing
 * between calls that a test relies on, so the tests can run in any order. Positions and lengths
 * count UTF-16 units, which is why several rows use characters that take two units.
 */
#include "PenloftTest.h"
#include "TWKStringExtensions.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>

using namespace TWKStringExtensions;

class TestTWKStringExtensions : public QObject
{
    Q_OBJECT
private slots:
    void yearRanges_data();
    void yearRanges();
    void wholeWordTests_data();
    void wholeWordTests();
    void modifierSymbols_data();
    void modifierSymbols();
    void urlPrefixes_data();
    void urlPrefixes();
    void removingCharacters();
    void insertingString_data();
    void insertingString();
    void ellipsisByCharacterWidth_data();
    void ellipsisByCharacterWidth();
    void ellipsisFitsFontWidth();
};

// Neighbouring years join into a range, and two are enough for one: 2001 and 2002 give
// "2001-2002". A gap starts a new part after a comma, so 2004, 2005, 2006 and 2008 give
// "2004-2006, 2008".
void TestTWKStringExtensions::yearRanges_data()
{
    QTest::addColumn<QVariantList>("years");
    QTest::addColumn<QString>("text");
    QTest::newRow("run and single") << QVariantList{2004, 2005, 2006, 2008} << "2004-2006, 2008";
    QTest::newRow("single and run") << QVariantList{1999, 2001, 2002} << "1999, 2001-2002";
    QTest::newRow("one year") << QVariantList{2007} << "2007";
    QTest::newRow("none") << QVariantList{} << "";
    QTest::newRow("two runs") << QVariantList{2001, 2002, 2004, 2005} << "2001-2002, 2004-2005";
    QTest::newRow("no runs") << QVariantList{2001, 2003, 2005} << "2001, 2003, 2005";
    // The list may mix types: text, a date, a floating-point number, and text with more after the
    // year, of which just 2010 is used.
    QTest::newRow("folder names, dates and numbers")
        << QVariantList{QStringLiteral("2004"), QDate(2005, 3, 1), 2006.0, QStringLiteral("2010 old")}
        << "2004-2006, 2010";
    // A repeated year neither breaks the run nor appears twice.
    QTest::newRow("repeated year adds nothing") << QVariantList{2004, 2004, 2005, 2005, 2006} << "2004-2006";
    QTest::newRow("years of other lengths")
        << QVariantList{998, 999, 1000, 10000, 10001} << "998-1000, 10000-10001";
    // The years are taken in the order given and are not sorted; a step downwards begins a new
    // part.
    QTest::newRow("out of order is not a range") << QVariantList{2005, 2003} << "2005, 2003";
}

void TestTWKStringExtensions::yearRanges()
{
    QFETCH(QVariantList, years);
    QFETCH(QString, text);
    QCOMPARE(yearRangeStringFromYears(years), text);
}

// A found range starts a word when no letter stands before it and ends one when none follows. In
// "concatenate" the range at 3 has n before it and e after it, so both are false; in "the cats"
// the range at 4 follows a blank but is followed by s.
void TestTWKStringExtensions::wholeWordTests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("location");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("end");
    QTest::newRow("word at the start") << "cat food" << qsizetype(0) << qsizetype(3) << true << true;
    QTest::newRow("inside a word") << "concatenate" << qsizetype(3) << qsizetype(3) << false << false;
    QTest::newRow("start of a word") << "the cats" << qsizetype(4) << qsizetype(3) << true << false;
    QTest::newRow("end of a word") << "a bobcat" << qsizetype(5) << qsizetype(3) << false << true;
    QTest::newRow("punctuation around") << "(cat)." << qsizetype(1) << qsizetype(3) << true << true;
    QTest::newRow("line breaks around") << "a\ncat\tb" << qsizetype(2) << qsizetype(3) << true << true;
    QTest::newRow("guillemets") << QString::fromUtf8("\u00abcat\u00bb") << qsizetype(1) << qsizetype(3)
                                << true << true;
    // The first character takes two UTF-16 units, so "cat" begins at 2. The whole character has to
    // be looked at, not the unit just before the range: this one is punctuation and allows a
    // start, while the letter in the next row does not.
    QTest::newRow("punctuation outside the basic plane")
        << QString::fromUtf8("\U00010100cat") << qsizetype(2) << qsizetype(3) << true << true;
    QTest::newRow("letter outside the basic plane")
        << QString::fromUtf8("\U0001D400cat") << qsizetype(2) << qsizetype(3) << false << true;
    // A range that runs over the end is judged as if it stopped there: nothing follows, so the end
    // is true, while the b at 2 still rules out a start.
    QTest::newRow("range past the end") << "bobcat" << qsizetype(3) << qsizetype(10) << false << true;
    QTest::newRow("range starting past the end") << "cat" << qsizetype(5) << qsizetype(1) << false << true;
    // A negative location is answered with false on both sides.
    QTest::newRow("negative location") << "cat" << qsizetype(-1) << qsizetype(2) << false << false;
}

void TestTWKStringExtensions::wholeWordTests()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, location);
    QFETCH(qsizetype, length);
    QFETCH(bool, start);
    QFETCH(bool, end);
    QCOMPARE(foundStringIsStartOfWholeWord(text, location, length), start);
    QCOMPARE(foundStringIsEndOfWholeWord(text, location, length), end);
    // The combined test must agree with the two halves in every row, including those with ranges
    // outside the text.
    QCOMPARE(foundStringIsWholeWord(text, location, length), start && end);
}

// The words are matched in any case and wherever they occur, but the ending Key is needed: "Press
// Command" stays as it is.
void TestTWKStringExtensions::modifierSymbols_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("symbols");
    QTest::newRow("command") << "Press CommandKey-S" << QString::fromUtf8("Press \u2318-S");
    // ControlKey is the exception: it becomes a word with the symbol in brackets, not the symbol
    // alone.
    QTest::newRow("all, any case") << "commandkey SHIFTKEY altKey ControlKey"
                                   << QString::fromUtf8("\u2318 \u21e7 \u2325 Control (\u2324)");
    QTest::newRow("repeated") << "ShiftKey-ShiftKey" << QString::fromUtf8("\u21e7-\u21e7");
    QTest::newRow("no key words") << "Press Command"
                                  << "Press Command";
}

void TestTWKStringExtensions::modifierSymbols()
{
    QFETCH(QString, text);
    QFETCH(QString, symbols);
    QCOMPARE(stringWithModifierSymbols(text), symbols);
}

// The text must begin with the scheme, in lower case and with nothing before it, not even a blank.
// No slashes are needed after the colon, as "ftp:files" shows, and a scheme such as file is not
// accepted.
void TestTWKStringExtensions::urlPrefixes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isURL");
    QTest::newRow("http") << "http://example.org" << true;
    QTest::newRow("https") << "https://example.org" << true;
    QTest::newRow("ftp") << "ftp:files" << true;
    QTest::newRow("mailto") << "mailto:someone@example.org" << true;
    QTest::newRow("upper case") << "HTTP://example.org" << false;
    QTest::newRow("leading blank") << " http://example.org" << false;
    QTest::newRow("no scheme") << "www.example.org" << false;
    QTest::newRow("file") << "file:///tmp" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTWKStringExtensions::urlPrefixes()
{
    QFETCH(QString, text);
    QFETCH(bool, isURL);
    QCOMPARE(isURLString(text), isURL);
}

void TestTWKStringExtensions::removingCharacters()
{
    // Decimal digits of any script go, including one outside the basic plane (U+1D7CE);
    // other characters outside the basic plane stay whole.
    const QString text = QString::fromUtf8("a1b22c\u0663 \U0001D7CE\U0001F600 9");
    // Both blanks stay, the one before the removed digits and the one after the face, so the
    // result ends in a blank.
    QCOMPARE(stringByRemovingNumbers(text), QString::fromUtf8("abc \U0001F600 "));
    QCOMPARE(stringByRemovingNumbers(QStringLiteral("2004")), QString());
    // The set is a function that gets one full code point and returns true for a character to
    // remove. The y is not in it, so "entry" becomes "ntry".
    const auto vowels = [](char32_t c) { return QStringLiteral("aeiou").contains(QChar(c)); };
    QCOMPARE(stringByRemovingCharactersInSet(QStringLiteral("journal entry"), vowels),
             QStringLiteral("jrnl ntry"));
}

// An index past the end appends, so 99 has the same result as 3. A negative index leaves the text
// unchanged and inserts nothing.
void TestTWKStringExtensions::insertingString_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QString>("result");
    QTest::newRow("inside") << "X" << qsizetype(1) << "aXbc";
    QTest::newRow("front") << "X" << qsizetype(0) << "Xabc";
    QTest::newRow("at the end") << "X" << qsizetype(3) << "abcX";
    QTest::newRow("past the end appends") << "X" << qsizetype(99) << "abcX";
    QTest::newRow("negative index") << "X" << qsizetype(-1) << "abc";
    QTest::newRow("nothing to insert") << QString() << qsizetype(1) << "abc";
}

void TestTWKStringExtensions::insertingString()
{
    QFETCH(QString, insert);
    QFETCH(qsizetype, index);
    QFETCH(QString, result);
    QCOMPARE(stringByInsertingString(QStringLiteral("abc"), insert, index), result);
}

// The middle is replaced by three dots, which count towards the width: for 8 the result is 2 + 3 +
// 3 characters, for 7 it is 2 + 3 + 2.
void TestTWKStringExtensions::ellipsisByCharacterWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QString>("result");
    QTest::newRow("fits") << "abcdefghij" << qreal(10) << "abcdefghij";
    QTest::newRow("two steps") << "abcdefghij" << qreal(8) << "ab...hij";
    QTest::newRow("odd length") << "abcdefghi" << qreal(7) << "ab...hi";
    // The dots are the least that is left, even when they are wider than the limit.
    QTest::newRow("too narrow for anything") << "abcdefghij" << qreal(0) << "...";
    // Replacing part of three characters by three dots would gain nothing, so the text comes back
    // whole although it is too wide.
    QTest::newRow("short text stays") << "abc" << qreal(1) << "abc";
    // Each face takes two UTF-16 units but one unit of width, so 1 + 3 + 1 fits 5. A cut between
    // the two units would leave half a character.
    QTest::newRow("characters outside the basic plane stay whole")
        << QString::fromUtf8("\U0001F600\U0001F601\U0001F602\U0001F603\U0001F604\U0001F605") << qreal(5)
        << QString::fromUtf8("\U0001F600...\U0001F605");
}

void TestTWKStringExtensions::ellipsisByCharacterWidth()
{
    QFETCH(QString, text);
    QFETCH(qreal, width);
    QFETCH(QString, result);
    // One unit of width per character makes every step visible.
    const auto characterCount = [](const QString& s) { return qreal(s.toStdU32String().size()); };
    QCOMPARE(stringByEllipsingToFitWidth(text, width, characterCount), result);
}

void TestTWKStringExtensions::ellipsisFitsFontWidth()
{
    QFont font;
    // A size in pixels does not depend on the screen's resolution.
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    const QString name = QStringLiteral("A very long journal entry title that cannot fit");
    // Half of the full width forces a cut with whatever font is installed. Letter widths differ
    // between fonts, so the checks below ask for properties of the result and not for an exact
    // text.
    const qreal width = metrics.horizontalAdvance(name) / 2;
    // Guards the test itself: with a font that measures next to nothing the checks below would say
    // little.
    QVERIFY(width > 20);
    const QString shortened = stringByEllipsingToFitWidth(name, width, font);
    QVERIFY(metrics.horizontalAdvance(shortened) <= width);
    QVERIFY(shortened.contains(QStringLiteral("...")));
    // Both ends of the title must survive, which shows that the cut is made in the middle.
    QVERIFY(shortened.startsWith(QStringLiteral("A very")));
    QVERIFY(shortened.endsWith(QStringLiteral("fit")));
}

PENLOFT_TEST_MAIN(TestTWKStringExtensions)
#include "tst_twkstringextensions.moc"
