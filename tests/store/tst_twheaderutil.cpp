/*
 * Checks the dated header and the text styles that TWHeaderUtil produces for a journal. A test
 * stores settings in the shared PlUserDefaults, asks the one shared utility for a text or a style,
 * and compares the result by wording or by the attributes at a character position. The settings
 * and the default locale are process-wide state, which is why they are reset around each test and
 * why a locale has to be set before the utility is called. Styled headers give each word its own
 * attributes, so several tests are about which characters count as part of a word.
 */
#include "PenloftTest.h"
#include "PlArchive.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWHeaderUtil.h"

#include <QColor>
#include <QDate>
#include <QLocale>
#include <QVariantList>

// QtTest hands table values around as QVariant, so the type has to be known to the meta-type
// system before textStyleFallbackChain() can use it as a column.
Q_DECLARE_METATYPE(TWTextAttributes)

namespace {

// Expected strings throughout the tests spell out this day, so another date means new tables. Its
// one-digit day also shows that headers carry no padding: 5, not 05.
const QDate kDay(2026, 3, 5); // a Thursday

// Empties the whole settings store, whichever keys a test used. The key list is taken as a
// separate copy first, so removing a key does not disturb the loop.
void clearDefaults()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QStringList keys = defaults.dictionaryRepresentation().keys();
    for (const QString& key : keys)
        defaults.removeObjectForKey(key);
}

// Sets size, colour and weight only; paragraph attributes and the other character fields keep
// their defaults. Passing QColor() leaves the foreground invalid, which is how the built-in text
// styles are expected to look.
TWTextAttributes styleOf(qreal size, const QColor& colour, bool bold = false)
{
    TWTextAttributes attributes;
    attributes.character.pointSize = size;
    attributes.character.foreground = colour;
    attributes.character.bold = bold;
    return attributes;
}

// Packs several styles into one archive holding a list, the form in which header styles are
// stored. The subject, time and body styles are stored one at a time through archivedData()
// instead.
QByteArray archivedList(const QList<TWTextAttributes>& styles)
{
    QVariantList list;
    for (const TWTextAttributes& style : styles)
        list.append(style.toVariant());
    return PlArchive::archivedData(QVariant(list));
}

// The attributes of the first character of `fragment` in the text.
PlCharAttributes charAttributesOf(const PlAttributedString& text, const QString& fragment)
{
    const qsizetype at = text.text().indexOf(fragment);
    if (at < 0)
        return PlCharAttributes{};
    return text.attributesAt(int(at));
}

} // namespace

class TestTWHeaderUtil : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void plainHeaderPerLocale_data();
    void plainHeaderPerLocale();
    void oneLineHeaderOnlyForItsJournal();
    void builtInStylesWhenNothingIsStored();
    void punctuationKeepsTheStyleOfItsWord_data();
    void punctuationKeepsTheStyleOfItsWord();
    void realHeaderEndsInBodyStyle();
    void textStyleFallbackChain_data();
    void textStyleFallbackChain();
    void headerStylesFallBackToBuiltInsNotToTheUnsuffixedKey();
    void storedHeaderStylesAndExtraWords();
    void damagedStoredStylesAreIgnored();
    void templatesCarryTheirTexts_data();
    void templatesCarryTheirTexts();
    void wordSplitter_data();
    void wordSplitter();
    void attributesSurviveTheirArchive();
};

// Starts from an empty store, so built-in styles apply until a test stores its own, and from US
// English, so expected texts do not depend on the machine's language.
void TestTWHeaderUtil::init()
{
    clearDefaults();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

void TestTWHeaderUtil::cleanup()
{
    clearDefaults();
    QLocale::setDefault(QLocale::c());
}

void TestTWHeaderUtil::plainHeaderPerLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en_US") << "en_US"
                           << "2026\nThursday, March 5";
    QTest::newRow("en_GB") << "en_GB"
                           << "2026\nThursday, 5 March";
    QTest::newRow("de") << "de_DE"
                        << "2026\nDonnerstag, 5. März";
    QTest::newRow("fr") << "fr_FR"
                        << "2026\njeudi 5 mars";
    // A Spanish long date reads "jueves, 5 de marzo de 2026". With the year moved to its own line,
    // the second "de" would be left hanging.
    QTest::newRow("es: trailing de removed") << "es_ES"
                                             << "2026\njueves, 5 de marzo";
    QTest::newRow("pt_BR: trailing de, hyphenated weekday") << "pt_BR"
                                                            << "2026\nquinta-feira, 5 de março";
    // A Hungarian date puts the year first, as in "2026. március 5., csütörtök". Cutting the year
    // out leaves a full stop and a blank at the front, while the stop after 5 has to stay.
    QTest::newRow("hu: leading punctuation trimmed") << "hu_HU"
                                                     << "2026\nmárcius 5., csütörtök";
}

void TestTWHeaderUtil::plainHeaderPerLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // Replaces the US English set by init(). The utility is shared between rows, so it must follow
    // the default locale at the time of the call.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(TWHeaderUtil::sharedUtility().headerStringForDate(kDay, QStringLiteral("Travel")), expected);
    // The styled header is the same text with a closing line end.
    QCOMPARE(TWHeaderUtil::sharedUtility().headerForDate(kDay, QStringLiteral("Travel"), true, false).text(),
             expected + QLatin1Char('\n'));
}

void TestTWHeaderUtil::oneLineHeaderOnlyForItsJournal()
{
    // The journal name follows a blank in this key. Style keys join it directly, as in "Text
    // AttributesTravel".
    PlUserDefaults::standard().setBool(true, QStringLiteral("One Line Header Travel"));
    TWHeaderUtil& util = TWHeaderUtil::sharedUtility();
    QCOMPARE(util.headerStringForDate(kDay, QStringLiteral("Travel")),
             QStringLiteral("2026 Thursday, March 5"));
    QCOMPARE(util.headerStringForDate(kDay, QStringLiteral("Work")),
             QStringLiteral("2026\nThursday, March 5"));
    QCOMPARE(util.headerStringForDate(kDay, QString()), QStringLiteral("2026\nThursday, March 5"));
    // The key text ends in a blank: without it nothing changes.
    clearDefaults();
    PlUserDefaults::standard().setBool(true, QStringLiteral("One Line HeaderTravel"));
    QCOMPARE(util.headerStringForDate(kDay, QStringLiteral("Travel")),
             QStringLiteral("2026\nThursday, March 5"));
}

void TestTWHeaderUtil::builtInStylesWhenNothingIsStored()
{
    // With true as third argument the result is the header alone; with false it goes on with the
    // sample text that templatesCarryTheirTexts() checks.
    const PlAttributedString header =
        TWHeaderUtil::sharedUtility().headerForDate(kDay, QStringLiteral("Travel"), true, false);
    QCOMPARE(header.text(), QStringLiteral("2026\nThursday, March 5\n"));

    const PlCharAttributes year = header.attributesAt(0);
    QCOMPARE(year.pointSize, 36.0);
    QVERIFY(year.family.isEmpty()); // the system font
    QVERIFY(!year.bold);
    // QColor holds 16 bits per channel and compares them exactly. Red of 0.35 rounded to 8 bits
    // would be 89 of 255 and no longer equal, so the expected colour is built from floats too.
    QCOMPARE(year.foreground, QColor::fromRgbF(0.35f, 0.6f, 0.8f, 1.0f));
    QVERIFY(year.shadow.has_value());
    QCOMPARE(year.shadow->blurRadius, 3.5);
    QCOMPARE(year.shadow->offset, QPointF(2.0, -2.5));
    QVERIFY(!year.shadow->color.isValid());
    QCOMPARE(header.attributesAt(3), year); // the whole year

    for (const QString& word : {QStringLiteral("Thursday"), QStringLiteral("March"), QStringLiteral("5")}) {
        const PlCharAttributes attributes = charAttributesOf(header, word);
        QCOMPARE(attributes.pointSize, 22.0);
        QCOMPARE(attributes.foreground, QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f));
        QVERIFY(!attributes.shadow.has_value());
    }
    // Between words: the plain defaults.
    QCOMPARE(header.attributesAt(4), PlCharAttributes{});
    // In "2026\nThursday, March 5\n" index 4 is the line end after the year, and this search finds
    // the blank at index 14. Index 13 is the comma, which would carry Thursday's style.
    QCOMPARE(header.attributesAt(int(header.text().indexOf(QLatin1String(" March")))), PlCharAttributes{});

    TWHeaderUtil& util = TWHeaderUtil::sharedUtility();
    QCOMPARE(util.bodyAttributesForJournal(QStringLiteral("Travel")), styleOf(11, QColor()));
    QCOMPARE(util.subjectAttributesForJournal(QStringLiteral("Travel")), styleOf(11, QColor(), true));
    QCOMPARE(util.timeAttributesForJournal(QStringLiteral("Travel")), styleOf(11, QColor(), true));
}

void TestTWHeaderUtil::punctuationKeepsTheStyleOfItsWord_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("word"); // the word the mark belongs to
    QTest::newRow("comma after weekday") << "en_US"
                                         << ", "
                                         << "Thursday";
    QTest::newRow("full stop after day") << "de_DE"
                                         << "5."
                                         << "5";
    // The hyphen splits the weekday into the words "quinta" and "feira", and must take the style
    // of the first.
    QTest::newRow("hyphen inside weekday") << "pt_BR"
                                           << "-"
                                           << "quinta";
}

void TestTWHeaderUtil::punctuationKeepsTheStyleOfItsWord()
{
    QFETCH(QString, locale);
    QFETCH(QString, mark);
    QFETCH(QString, word);
    QLocale::setDefault(QLocale(locale));
    // Distinct styles per word show which word a mark was counted with.
    QList<TWTextAttributes> styles;
    // Six styles are enough for the longest header here, whose words are 2026, quinta, feira, 5,
    // de and março. Sizes run from 10 to 15 and hues from 0 to 250, so no two are equal.
    for (int i = 0; i < 6; ++i)
        styles.append(styleOf(10 + i, QColor::fromHsv(i * 50, 200, 200)));
    PlUserDefaults::standard().setObject(archivedList(styles),
                                         TWDefaultsKeys::headerAttributes(QStringLiteral("J")));

    const PlAttributedString header =
        TWHeaderUtil::sharedUtility().headerForDate(kDay, QStringLiteral("J"), true, false);
    QCOMPARE(header.text(),
             TWHeaderUtil::sharedUtility().headerStringForDate(kDay, QStringLiteral("J")) + u'\n');
    // Searching for "5." finds the digit, so one is added to reach the full stop: in the German
    // header 17 becomes 18. A mark that is not found gives -1, or 0 after the addition, and both
    // fail the next check.
    const qsizetype markAt = header.text().indexOf(mark) + (mark == QLatin1String("5.") ? 1 : 0);
    QVERIFY(markAt > 0);
    QCOMPARE(header.attributesAt(int(markAt)), charAttributesOf(header, word));
    // Two unstyled characters would be equal as well, so the shared style must also differ from
    // the defaults.
    QVERIFY(header.attributesAt(int(markAt)) != PlCharAttributes{});
}

// The line end takes the journal's body style, not the header style of the word before it. Size 15
// matches neither the built-in body size of 11 nor the header's 22, so a mix-up would show.
void TestTWHeaderUtil::realHeaderEndsInBodyStyle()
{
    const TWTextAttributes body = styleOf(15, QColor(Qt::darkGreen));
    PlUserDefaults::standard().setObject(body.archivedData(), QStringLiteral("Text AttributesTravel"));
    const PlAttributedString header =
        TWHeaderUtil::sharedUtility().headerForDate(kDay, QStringLiteral("Travel"), true, false);
    QVERIFY(header.text().endsWith(QLatin1Char('\n')));
    // The text has 23 characters: index 22 is the closing line end and 21 the day number, which
    // the last check reads.
    QCOMPARE(header.attributesAt(header.length() - 1), body.character);
    // Only the closing line end: the date keeps its header style.
    QCOMPARE(header.attributesAt(header.length() - 2).pointSize, 22.0);
}

// Three keys with three states each give nine rows. With only the last state the built-in style
// shows through: bold for subject and time, plain for body text.
void TestTWHeaderUtil::textStyleFallbackChain_data()
{
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<bool>("journalStored");
    QTest::addColumn<bool>("unsuffixedStored");
    QTest::addColumn<TWTextAttributes>("builtIn");

    const TWTextAttributes bold11 = styleOf(11, QColor(), true);
    const TWTextAttributes plain11 = styleOf(11, QColor());
    for (const auto& [keyText, builtIn] : {std::pair{QStringLiteral("Subject Attributes"), bold11},
                                           std::pair{QStringLiteral("Time Attributes"), bold11},
                                           std::pair{QStringLiteral("Text Attributes"), plain11}}) {
        const QByteArray name = keyText.toUtf8();
        QTest::addRow("%s: journal's", name.constData()) << keyText << true << true << builtIn;
        QTest::addRow("%s: unsuffixed", name.constData()) << keyText << false << true << builtIn;
        QTest::addRow("%s: built-in", name.constData()) << keyText << false << false << builtIn;
    }
}

void TestTWHeaderUtil::textStyleFallbackChain()
{
    QFETCH(QString, keyText);
    QFETCH(bool, journalStored);
    QFETCH(bool, unsuffixedStored);
    QFETCH(TWTextAttributes, builtIn);

    const TWTextAttributes journalStyle = styleOf(18, QColor(Qt::red));
    TWTextAttributes unsuffixedStyle = styleOf(13, QColor(Qt::blue));
    // Right alignment makes sure that paragraph attributes come through the fallback too, not only
    // the character ones.
    unsuffixedStyle.paragraph.alignment = PlTextAlignment::Right;
    PlUserDefaults& defaults = PlUserDefaults::standard();
    if (journalStored)
        defaults.setObject(journalStyle.archivedData(), keyText + QStringLiteral("Travel"));
    if (unsuffixedStored)
        defaults.setObject(unsuffixedStyle.archivedData(), keyText);
    // Another journal's style is never used.
    defaults.setObject(styleOf(40, QColor(Qt::yellow)).archivedData(), keyText + QStringLiteral("Work"));

    // Mirrors the lookup order: the journal's own key, then the same key without a journal name,
    // then the built-in style.
    const TWTextAttributes expected = journalStored      ? journalStyle
                                      : unsuffixedStored ? unsuffixedStyle
                                                         : builtIn;
    TWHeaderUtil& util = TWHeaderUtil::sharedUtility();
    const TWTextAttributes actual = keyText.startsWith(QLatin1String("Subject"))
                                        ? util.subjectAttributesForJournal(QStringLiteral("Travel"))
                                    : keyText.startsWith(QLatin1String("Time"))
                                        ? util.timeAttributesForJournal(QStringLiteral("Travel"))
                                        : util.bodyAttributesForJournal(QStringLiteral("Travel"));
    QCOMPARE(actual, expected);
}

// Unlike the text styles above, header styles skip the key without a journal name. The size-50
// style stored there must have no effect, so the year keeps 36 and the other words 22.
void TestTWHeaderUtil::headerStylesFallBackToBuiltInsNotToTheUnsuffixedKey()
{
    const QList<TWTextAttributes> unsuffixed{styleOf(50, QColor(Qt::red))};
    PlUserDefaults::standard().setObject(archivedList(unsuffixed), QStringLiteral("Header Attributes"));
    const PlAttributedString header =
        TWHeaderUtil::sharedUtility().headerForDate(kDay, QStringLiteral("Travel"), true, false);
    QCOMPARE(header.attributesAt(0).pointSize, 36.0);
    QCOMPARE(charAttributesOf(header, QStringLiteral("March")).pointSize, 22.0);
}

void TestTWHeaderUtil::storedHeaderStylesAndExtraWords()
{
    const TWTextAttributes first = styleOf(30, QColor(Qt::red));
    TWTextAttributes second = styleOf(16, QColor(Qt::darkBlue));
    second.character.italic = true;
    PlUserDefaults::standard().setObject(archivedList({first, second}),
                                         TWDefaultsKeys::headerAttributes(QStringLiteral("Travel")));
    const PlAttributedString header =
        TWHeaderUtil::sharedUtility().headerForDate(kDay, QStringLiteral("Travel"), true, false);
    // Four words, two stored styles: the words past the list take its last style.
    QCOMPARE(header.attributesAt(0), first.character);
    QCOMPARE(charAttributesOf(header, QStringLiteral("Thursday")), second.character);
    QCOMPARE(charAttributesOf(header, QStringLiteral("March")), second.character);
    QCOMPARE(charAttributesOf(header, QStringLiteral("5")), second.character);
}

// Two kinds of damage are stored: bytes that are no archive, and a sound archive holding a string
// where a style belongs. Neither may stop the lookup; the header goes to its built-ins and the
// body style to the next key.
void TestTWHeaderUtil::damagedStoredStylesAreIgnored()
{
    PlLog::Capture log;
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setObject(QByteArray("not an archive"),
                       TWDefaultsKeys::headerAttributes(QStringLiteral("Travel")));
    defaults.setObject(PlArchive::archivedData(QVariant(QStringLiteral("a string"))),
                       TWDefaultsKeys::textAttributes(QStringLiteral("Travel")));
    defaults.setObject(styleOf(12, QColor(Qt::gray)).archivedData(), QStringLiteral("Text Attributes"));

    const PlAttributedString header =
        TWHeaderUtil::sharedUtility().headerForDate(kDay, QStringLiteral("Travel"), true, false);
    QCOMPARE(header.attributesAt(0).pointSize, 36.0);
    // A damaged journal key falls through to the next one in the chain.
    QCOMPARE(TWHeaderUtil::sharedUtility().bodyAttributesForJournal(QStringLiteral("Travel")),
             styleOf(12, QColor(Qt::gray)));
    QVERIFY(log.contains(QStringLiteral("Header AttributesTravel")));
}

void TestTWHeaderUtil::templatesCarryTheirTexts_data()
{
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<bool>("timeFirst");
    QTest::addColumn<QString>("tail");
    // The leading line end follows the one that closes the subject or time line, so an empty line
    // separates these samples from the body text.
    const QString editorText = QStringLiteral(
        "\nAbove is the style template for entry headers. The text you are reading now shows the default "
        "style "
        "for your entries' body text. You can change all these fonts by selecting the elements you want to "
        "change and using the functions in the Font menu. You can also use the font panel to alter the "
        "background colour.\nYou can also change the default paragraph style by selecting the elements you "
        "want to change and using the Ruler and Alignment functions in the Text menu.");
    QTest::newRow("first run") << true << false
                               << QStringLiteral(
                                      "Above is the style template for entry headers. The text you are "
                                      "reading now shows the default text style for your entries. You "
                                      "can edit this template in Preferences, or opt not to use it at "
                                      "all.");
    QTest::newRow("editor, subject first")
        << false << false << QStringLiteral("Subject (if used)\nTime (if used)\n") + editorText;
    QTest::newRow("editor, time first")
        << false << true << QStringLiteral("Time (if used)\nSubject (if used)\n") + editorText;
}

void TestTWHeaderUtil::templatesCarryTheirTexts()
{
    QFETCH(bool, firstRun);
    QFETCH(bool, timeFirst);
    QFETCH(QString, tail);
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setBool(timeFirst, QStringLiteral("Insert Time Before Subject"));
    const TWTextAttributes subject = styleOf(14, QColor(Qt::red), true);
    const TWTextAttributes time = styleOf(9, QColor(Qt::blue));
    const TWTextAttributes body = styleOf(12, QColor(Qt::darkGray));
    defaults.setObject(subject.archivedData(), QStringLiteral("Subject AttributesTravel"));
    defaults.setObject(time.archivedData(), QStringLiteral("Time AttributesTravel"));
    defaults.setObject(body.archivedData(), QStringLiteral("Text AttributesTravel"));

    const PlAttributedString text =
        TWHeaderUtil::sharedUtility().headerForDate(kDay, QStringLiteral("Travel"), false, firstRun);
    QCOMPARE(text.text(), QStringLiteral("2026\nThursday, March 5\n") + tail);
    // The first-run template ignores the journal's stored body style and uses
    // bodyAttributesForFirstRun(); the editor template shows the stored one.
    const PlCharAttributes expectedBody =
        firstRun ? TWHeaderUtil::sharedUtility().bodyAttributesForFirstRun().character : body.character;
    QCOMPARE(charAttributesOf(text, QStringLiteral("Above")), expectedBody);
    if (!firstRun) {
        QCOMPARE(charAttributesOf(text, QStringLiteral("Subject (")), subject.character);
        QCOMPARE(charAttributesOf(text, QStringLiteral("Time (")), time.character);
    }
}

void TestTWHeaderUtil::wordSplitter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    // Letters directly after a word or number belong to it, so "5plip" is one word although it
    // mixes a digit with letters.
    QTest::newRow("tokens stay inside words") << "2026\nDonnerstagplap 5plip März\n"
                                              << QStringList{"2026", "Donnerstagplap", "5plip", "März"};
    QTest::newRow("marks split") << "a,b c.d-e" << QStringList{"a", "b", "c", "d", "e"};
    // The second é is written as e followed by the combining accent U+0301. The accent must not
    // end the word.
    QTest::newRow("accents and combining marks")
        << QStringLiteral("déce\u0301mbre jeudi") << QStringList{QStringLiteral("déce\u0301mbre"), "jeudi"};
    // Each of these letters takes two UTF-16 units, so the middle word starts at index 2 and is 4
    // units long. Treating the units one by one would find no letters in it.
    QTest::newRow("outside the basic plane") << QStringLiteral("x \U0001D400\U0001D401 y")
                                             << QStringList{"x", QStringLiteral("\U0001D400\U0001D401"), "y"};
    QTest::newRow("no words") << " ,.-\n" << QStringList{};
}

void TestTWHeaderUtil::wordSplitter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QStringList found;
    for (const TWWordRange& range : TWHeaderUtil::wordRanges(text))
        found.append(text.mid(range.start, range.length));
    QCOMPARE(found, words);
}

void TestTWHeaderUtil::attributesSurviveTheirArchive()
{
    TWTextAttributes attributes = styleOf(20, QColor(10, 20, 30));
    attributes.character.shadow = PlShadow{QPointF(1, -2), 3, QColor(Qt::black)};
    attributes.paragraph.alignment = PlTextAlignment::Center;
    const std::optional<TWTextAttributes> back =
        TWTextAttributes::fromArchivedData(attributes.archivedData());
    QVERIFY(back);
    QCOMPARE(*back, attributes);
    // A bare character-attribute archive reads with default paragraph attributes.
    const std::optional<TWTextAttributes> bare = TWTextAttributes::fromArchivedData(
        PlArchive::archivedData(QVariant::fromValue(attributes.character)));
    QVERIFY(bare);
    QCOMPARE(bare->character, attributes.character);
    QCOMPARE(bare->paragraph, PlParagraphAttributes{});
    // Unreadable bytes give an empty optional, not default attributes, so a caller can tell damage
    // from a plain style.
    QVERIFY(!TWTextAttributes::fromArchivedData(QByteArray("garbage")));
}

PENLOFT_TEST_MAIN(TestTWHeaderUtil)
#include "tst_twheaderutil.moc"
