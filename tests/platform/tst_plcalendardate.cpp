/*
 * Checks the reading and writing of dates with percent-code formats, the looser reading of dates
 * as people type them, and the translation of Qt date patterns into such formats. Rows go through
 * format, parse, parseDay or parseNatural with an explicit locale, and the round-trip test feeds
 * the output of format back into parse. Local time matters throughout, so initTestCase must set
 * the zone before the other tests and their row functions run. Reading is expected to be strict:
 * text that contradicts itself or names a moment that does not exist gives nullopt, not a nearby
 * date.
 */
#include "PenloftTest.h"
#include "PlCalendarDate.h"
#include "PlSystemDateFormats.h"

#include <QTimeZone>

#include <ctime>

using namespace PlCalendarDate;

// Local time is a zone with daylight saving here, so zone names and offsets are really exercised.
class TestPlCalendarDate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formatsEveryCode_data();
    void formatsEveryCode();
    void roundTripsInEveryLocale_data();
    void roundTripsInEveryLocale();
    void parsesWhatPeopleAndOldFilesWrite_data();
    void parsesWhatPeopleAndOldFilesWrite();
    void refusesTextThatDoesNotFit_data();
    void refusesTextThatDoesNotFit();
    void missingFieldsTakeDefaults();
    void hostileFormatEndsQuickly();
    void naturalReading_data();
    void naturalReading();
    void qtPatternsBecomeCalendarFormats_data();
    void qtPatternsBecomeCalendarFormats();
};

void TestPlCalendarDate::initTestCase()
{
    // Qt Test calls initTestCase before everything else, so later local times use this zone. The
    // tzset call makes the C library read the changed variable. The two checks prove that the zone
    // was really found, with +2 hours in summer and +1 in winter; if they fail, Qt Test runs none
    // of the other tests.
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    QCOMPARE(QDateTime(QDate(2008, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200);
    QCOMPARE(QDateTime(QDate(2008, 1, 1), QTime(12, 0)).offsetFromUtc(), 3600);
}

// A function and not a static object, because the value is in local time and must be built after
// initTestCase has set the zone.
static QDateTime sampleMoment()
{
    return QDateTime(QDate(2008, 3, 5), QTime(21, 4, 7, 89)); // a Wednesday, local time
}

void TestPlCalendarDate::formatsEveryCode_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    const QDateTime m = sampleMoment();
    // The day of the year is 31 + 29 + 5 = 65, as 2008 is a leap year, and it is padded to three
    // digits. %d pads the day with a zero while %e leaves it bare.
    QTest::newRow("date codes") << m << "en_US"
                                << "%Y %y %B %b %A %a %d %e %m %j %w"
                                << "2008 08 March Mar Wednesday Wed 05 5 03 065 3";
    // Hour 21 becomes 21 - 12 = 9 for %I, still padded, and 89 milliseconds are padded to 089.
    QTest::newRow("time codes") << m << "en_US"
                                << "%H %I %M %S %F %p"
                                << "21 09 04 07 089 PM";
    // Hour 0 must come out as 12 for %I, so a plain remainder by 12 is not enough.
    QTest::newRow("midnight is 12 AM") << QDateTime(QDate(2008, 3, 5), QTime(0, 0)) << "en_US"
                                       << "%I %p %H"
                                       << "12 AM 00";
    QTest::newRow("zone, winter") << m << "en_US"
                                  << "%Z %z"
                                  << "CET +0100";
    QTest::newRow("zone, summer") << QDateTime(QDate(2008, 7, 5), QTime(9, 0)) << "en_US"
                                  << "%Z %z"
                                  << "CEST +0200";
    // The offset is -(10800 + 1800) = -12600 seconds. The sign belongs to the whole value, so the
    // result is -0330 and not -0430, which rounding the hours down would give.
    QTest::newRow("negative half-hour offset")
        << QDateTime(QDate(2008, 3, 5), QTime(9, 0), QTimeZone(-(3 * 3600 + 1800))) << "en_US"
        << "%H %z"
        << "09 -0330";
    // 21:04 in Warsaw in winter is 20:04 UTC. The moment's own zone decides the output; it is not
    // turned back into local time.
    QTest::newRow("own zone, not local") << m.toUTC() << "en_US"
                                         << "%H:%M %Z"
                                         << "20:04 UTC";
    // Unknown codes and a single percent sign at the end are copied unchanged, so no part of a
    // format is lost without notice.
    QTest::newRow("percent and unknown codes") << m << "en_US"
                                               << "100%% %Q %d%"
                                               << "100% %Q 05%";
    QTest::newRow("locale date and time") << m << "en_US"
                                          << "%x|%X"
                                          << "Wednesday, March 5, 2008|09:04:07 PM";
    QTest::newRow("locale both") << m << "fr_FR"
                                 << "%c"
                                 << "mercredi 5 mars 2008 21:04:07 CET";
    // The year is padded to four digits after the sign.
    QTest::newRow("year before Christ") << QDateTime(QDate(-44, 3, 15), QTime(12, 0)) << "en_US"
                                        << "%Y"
                                        << "-0044";
    QTest::newRow("year 800 padded") << QDateTime(QDate(800, 3, 5), QTime(12, 0)) << "en_US"
                                     << "%Y"
                                     << "0800";
    // Names beside a day of the month take the in-context (genitive) form, alone the standalone one.
    QTest::newRow("polish genitive") << m << "pl_PL"
                                     << "%A %e %B %Y"
                                     << "środa 5 marca 2008";
    QTest::newRow("polish standalone") << m << "pl_PL"
                                       << "%B %Y"
                                       << "marzec 2008";
    // The slash keeps %d from counting as beside %B, so the month takes its standalone form
    // although the format has a day. The row for the genitive above, with only a blank between
    // them, gives marca instead.
    QTest::newRow("path segments") << m << "pl_PL"
                                   << "%Y/%B/%d %A"
                                   << "2008/marzec/05 środa";
    QTest::newRow("russian genitive") << m << "ru_RU"
                                      << "%e %B %Y"
                                      << "5 марта 2008";
    QTest::newRow("russian standalone short") << m << "ru_RU"
                                              << "%b"
                                              << "март";
}

void TestPlCalendarDate::formatsEveryCode()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // The qualified name is needed because the fetched variable called format hides the function.
    QCOMPARE(PlCalendarDate::format(moment, format, QLocale(locale)), expected);
}

void TestPlCalendarDate::roundTripsInEveryLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("wholeDate");   // the text names year, month and day
    QTest::addColumn<bool>("wholeMoment"); // ... and the time to the millisecond

    // The two flags are wholeDate and wholeMoment. Formats with neither are still worth running,
    // since what they write must at least be readable and come out the same when written again.
    // The ones without separators force the parser to try several splits: 5 January 1999 written
    // with %e%m%Y is 5011999, where %e must settle for 5 and not 50.
    const QList<std::pair<const char*, std::pair<bool, bool>>> formats{
        {"%Y %B %d %A", {true, false}},
        {"%Y %B %e %A", {true, false}},
        {"%Y/%B/%d %A", {true, false}},
        {"%Y %B", {false, false}},
        {"%d-%H-%M-%S-%F", {false, false}},
        {"%A, %B %e, %Y", {true, false}},
        {"%Y%m%d", {true, false}},
        {"%e%m%Y", {true, false}},
        {"%a %e %b %y %I:%M:%S.%F %p", {true, true}},
        {"%j %Y %H%M%S%F %Z", {true, true}},
        {"%Y-%m-%dT%H:%M:%S.%F%z", {true, true}},
        {"%c.%F", {true, true}},
        {"%x %X", {true, false}},
    };
    // Seven locales times thirteen formats give 91 rows, and the test walks through twelve months
    // for each.
    for (const char* locale : {"en_US", "fr_FR", "pl_PL", "ru_RU", "fi_FI", "cs_CZ", "ja_JP"})
        for (const auto& [format, whole] : formats)
            QTest::addRow("%s %s", locale, format)
                << QString::fromLatin1(locale) << QString::fromLatin1(format) << whole.first << whole.second;
}

void TestPlCalendarDate::roundTripsInEveryLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QFETCH(bool, wholeDate);
    QFETCH(bool, wholeMoment);
    const QLocale loc(locale);
    // Every month (each has its own names), both sides of noon and of daylight saving.
    for (int month = 1; month <= 12; ++month) {
        // The arithmetic stays in range for every month: days run from 5 to 27, minutes from 4 to
        // 48 and milliseconds from 77 to 924. Month 12, for example, gives 27 December 2024 at
        // 12:48:36.924. Odd months use a common year and even ones a leap year, and both years can
        // be told from their last two digits. No moment falls in an hour that daylight saving
        // skips or repeats, which would make the comparison ambiguous.
        const QDateTime moment(QDate(month % 2 ? 1999 : 2024, month, 2 * month + 3),
                               QTime((month * 5) % 24, month * 4, month * 3, month * 77));
        const QString text = PlCalendarDate::format(moment, format, loc);
        const std::optional<QDateTime> back = parse(text, format, loc);
        // This must come before the value is used, as a failed parse leaves the optional empty.
        QVERIFY2(back, qPrintable(text));
        // Comparing texts and not moments lets formats with missing fields take part, because the
        // defaults filled in for those fields do not show in the text.
        QCOMPARE(PlCalendarDate::format(*back, format, loc), text);
        if (wholeDate)
            QCOMPARE(parseDay(text, format, loc), moment.date());
        if (wholeMoment)
            QCOMPARE(*back, moment);
    }
}

void TestPlCalendarDate::parsesWhatPeopleAndOldFilesWrite_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    // Rows without a time expect the start of the day in local time, which is what parse fills in.
    const QDate wednesday(2008, 3, 5);
    const QDate monday(2008, 1, 7);
    QTest::newRow("any case") << "en_US"
                              << "%Y %B %d %A"
                              << "2008 MARCH 05 wednesday" << wednesday.startOfDay();
    // %e writes no zero but must accept one when reading.
    QTest::newRow("unpadded and padded %e") << "en_US"
                                            << "%Y %B %e %A"
                                            << "2008 March 05 Wednesday" << wednesday.startOfDay();
    // Reading takes either form of a month name, whichever one format would write for this
    // pattern. This row and the next read the two Polish forms with the same format.
    QTest::newRow("polish genitive") << "pl_PL"
                                     << "%Y %B %d %A"
                                     << "2008 stycznia 07 poniedziałek" << monday.startOfDay();
    QTest::newRow("polish standalone") << "pl_PL"
                                       << "%Y %B %d %A"
                                       << "2008 styczeń 07 poniedziałek" << monday.startOfDay();
    QTest::newRow("russian genitive") << "ru_RU"
                                      << "%Y %B %d %A"
                                      << "2008 января 07 понедельник" << monday.startOfDay();
    QTest::newRow("russian standalone, upper") << "ru_RU"
                                               << "%Y %B %d %A"
                                               << "2008 ЯНВАРЬ 07 ПОНЕДЕЛЬНИК" << monday.startOfDay();
    QTest::newRow("finnish in-context weekday") << "fi_FI"
                                                << "%A %e %B %Y"
                                                << "maanantaina 7 tammikuuta 2008" << monday.startOfDay();
    // The short names for June and July both begin with "jui", so the reader must compare whole
    // names and include the trailing dot.
    QTest::newRow("french short names that share a start")
        << "fr_FR"
        << "%e %b %Y"
        << "7 juil. 2008" << QDate(2008, 7, 7).startOfDay();
    // Taking two digits for %e gives 51, which is no day and leaves only one digit for the month.
    // The reader must go back and take 5, which leaves 12.
    QTest::newRow("adjacent numbers backtrack") << "en_US"
                                                << "%Y %e%m"
                                                << "2008 512" << QDate(2008, 12, 5).startOfDay();
    // Two-digit years up to 68 belong to the 2000s and those from 69 on to the 1900s. This row and
    // the next pin both sides of that border.
    QTest::newRow("two-digit year 68") << "en_US"
                                       << "%y-%m-%d"
                                       << "68-03-05" << QDate(2068, 3, 5).startOfDay();
    QTest::newRow("two-digit year 69") << "en_US"
                                       << "%y-%m-%d"
                                       << "69-03-05" << QDate(1969, 3, 5).startOfDay();
    QTest::newRow("12 AM is midnight") << "en_US"
                                       << "%Y-%m-%d %I %p"
                                       << "2008-03-05 12 AM" << wednesday.startOfDay();
    QTest::newRow("12 PM is noon") << "en_US"
                                   << "%Y-%m-%d %I %p"
                                   << "2008-03-05 12 pm" << QDateTime(wednesday, QTime(12, 0));
    // 10:30 at five and a half hours ahead of UTC is 05:00 UTC. QDateTime compares moments, so the
    // result may be held in another zone and still match.
    QTest::newRow("offset") << "en_US"
                            << "%Y-%m-%d %H:%M %z"
                            << "2008-03-05 10:30 +0530"
                            << QDateTime(wednesday, QTime(5, 0), QTimeZone::utc());
    QTest::newRow("UTC name") << "en_US"
                              << "%Y-%m-%d %H:%M %Z"
                              << "2008-03-05 10:30 UTC"
                              << QDateTime(wednesday, QTime(10, 30), QTimeZone::utc());
    // New York is still five hours behind UTC on 5 March 2008, as its daylight saving starts later
    // that month, so 10:30 becomes 15:30.
    QTest::newRow("zone identifier") << "en_US"
                                     << "%Y-%m-%d %H:%M %Z"
                                     << "2008-03-05 10:30 America/New_York"
                                     << QDateTime(wednesday, QTime(15, 30), QTimeZone::utc());
    QTest::newRow("day of year") << "en_US"
                                 << "%Y %j"
                                 << "2008 065" << wednesday.startOfDay();
    QTest::newRow("negative year") << "en_US"
                                   << "%Y %m %d"
                                   << "-0044 03 15" << QDate(-44, 3, 15).startOfDay();
}

void TestPlCalendarDate::parsesWhatPeopleAndOldFilesWrite()
{
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> moment = parse(text, format, QLocale(locale));
    QVERIFY(moment);
    QCOMPARE(*moment, expected);
}

void TestPlCalendarDate::refusesTextThatDoesNotFit_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    // 5 March 2008 is a Wednesday. Redundant fields are checked against the date, not ignored, and
    // the rows further down do the same for hours, years and the day of the year.
    QTest::newRow("weekday of another date") << "%Y %B %d %A"
                                             << "2008 March 05 Thursday";
    QTest::newRow("weekday number of another date") << "%w %Y-%m-%d"
                                                    << "4 2008-03-05";
    QTest::newRow("two weekdays disagree") << "%A %a %Y-%m-%d"
                                           << "Wednesday Thu 2008-03-05";
    QTest::newRow("trailing text") << "%Y %B %d %A"
                                   << "2008 March 05 Wednesday!";
    QTest::newRow("text missing") << "%Y %B %d %A"
                                  << "2008 March 05";
    // "Marc" is only the beginning of a month name, and a partial name must not match.
    QTest::newRow("unknown month") << "%Y %B %d"
                                   << "2008 Marc 05";
    QTest::newRow("short name for long code") << "%Y %B %d"
                                              << "2008 Mar 05";
    QTest::newRow("no such day") << "%Y %B %d"
                                 << "2008 February 30";
    QTest::newRow("leap day of a common year") << "%Y-%m-%d"
                                               << "2009-02-29";
    // The calendar used by QDate goes from year -1 straight to year 1.
    QTest::newRow("no year zero") << "%Y-%m-%d"
                                  << "0000-01-01";
    QTest::newRow("hour 24") << "%Y-%m-%d %H:%M"
                             << "2008-03-05 24:00";
    QTest::newRow("minute 60") << "%Y-%m-%d %H:%M"
                               << "2008-03-05 12:60";
    QTest::newRow("13 PM") << "%Y-%m-%d %I %p"
                           << "2008-03-05 13 PM";
    QTest::newRow("24-hour and AM disagree") << "%Y-%m-%d %H %p"
                                             << "2008-03-05 13 AM";
    QTest::newRow("day of year disagrees") << "%j %Y-%m-%d"
                                           << "066 2008-03-05";
    // 2009 is a common year with 365 days, so day 366 must not run over into 2010.
    QTest::newRow("day of year past the end") << "%Y %j"
                                              << "2009 366";
    QTest::newRow("2- and 4-digit years disagree") << "%Y %y"
                                                   << "2008 09";
    QTest::newRow("same field twice, different") << "%d %d %Y-%m"
                                                 << "05 06 2008-03";
    QTest::newRow("unknown zone") << "%Y-%m-%d %H:%M %Z"
                                  << "2008-03-05 10:30 XYZT";
    QTest::newRow("bad offset") << "%Y-%m-%d %H:%M %z"
                                << "2008-03-05 10:30 +2500";
    // On this night the clocks in Warsaw jump from 02:00 to 03:00, so 02:30 never happens. It must
    // be refused, not moved to a neighbouring hour.
    QTest::newRow("hour skipped by daylight saving") << "%Y-%m-%d %H:%M"
                                                     << "2008-03-30 02:30";
    QTest::newRow("letters for digits") << "%Y"
                                        << "abcd";
    // %Y wants a full year; reading 08 as the year 8 or as 2008 would both be guesses.
    QTest::newRow("two digits for a full year") << "%Y-%m-%d"
                                                << "08-03-05";
    QTest::newRow("empty text") << "%Y"
                                << "";
    // Formatting copies an unknown code as it stands, so reading must find the same characters,
    // "%Q", in the text.
    QTest::newRow("unknown code must be literal") << "%Q %Y"
                                                  << "x 2008";
}

void TestPlCalendarDate::refusesTextThatDoesNotFit()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    const QLocale english(QStringLiteral("en_US"));
    QCOMPARE(parse(text, format, english), std::nullopt);
    // In the rows with %H the date itself is valid and only the time or zone is wrong, so parseDay
    // is not required to refuse them. The row with 13 PM has no %H and must fail for both
    // functions.
    if (!format.contains(QLatin1String("%H")))
        QCOMPARE(parseDay(text, format, english), std::nullopt);
}

void TestPlCalendarDate::missingFieldsTakeDefaults()
{
    const QLocale english(QStringLiteral("en_US"));
    // A missing day becomes the first of the month and a missing time the start of the day. In the
    // next check, where the whole date is missing, it becomes 1 January of the current year.
    QCOMPARE(parse(QStringLiteral("2008 March"), QStringLiteral("%Y %B"), english),
             QDate(2008, 3, 1).startOfDay());
    QCOMPARE(parse(QStringLiteral("13:45"), QStringLiteral("%H:%M"), english),
             QDateTime(QDate(QDate::currentDate().year(), 1, 1), QTime(13, 45)));
    // A weekday cannot be checked without a year, so it is not held against the text.
    QCOMPARE(parseDay(QStringLiteral("Friday March 5"), QStringLiteral("%A %B %e"), english),
             QDate(QDate::currentDate().year(), 3, 5));
    // Formatting a bare date takes noon as its time, unlike parsing, which fills in the start of
    // the day.
    QCOMPARE(PlCalendarDate::format(QDate(2008, 3, 5), QStringLiteral("%H:%M"), english),
             QStringLiteral("12:00"));
    // An invalid moment gives an empty string and not the format with gaps in it.
    QCOMPARE(PlCalendarDate::format(QDateTime(), QStringLiteral("%Y"), english), QString());
}

void TestPlCalendarDate::hostileFormatEndsQuickly()
{
    // Forty codes that each take one or two digits, over text that can never match: without a
    // bound on the search this would try 2^40 splits.
    const QString format = QStringLiteral("%e").repeated(40);
    // Eighty characters are just what forty two-digit codes could take, so the length does not
    // rule a match out early. Only the final x makes every split fail.
    const QString text = QString(79, QLatin1Char('1')) + QLatin1Char('x');
    QCOMPARE(parse(text, format, QLocale(QStringLiteral("en_US"))), std::nullopt);
}

void TestPlCalendarDate::naturalReading_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: nothing

    const QDate march5(2008, 3, 5);
    QTest::newRow("today") << "en_US"
                           << "today" << QDate(2026, 12, 17);
    // The English words are understood in any of the locales tried here, whatever their case and
    // with blanks around them.
    QTest::newRow("yesterday, any case") << "fr_FR"
                                         << "  Yesterday " << QDate(2026, 12, 16);
    QTest::newRow("tomorrow") << "pl_PL"
                              << "TOMORROW" << QDate(2026, 12, 18);
    QTest::newRow("iso") << "ru_RU"
                         << "2008-03-05" << march5;
    // The locale decides the order of day and month: 3/5/08 is March 5 here, while the French rows
    // below write the same day as 05/03/08.
    QTest::newRow("us short") << "en_US"
                              << "3/5/08" << march5;
    QTest::newRow("us short, long year") << "en_US"
                                         << "3/5/2008" << march5;
    QTest::newRow("us long") << "en_US"
                             << "Wednesday, March 5, 2008" << march5;
    QTest::newRow("us long without weekday") << "en_US"
                                             << "March 5, 2008" << march5;
    QTest::newRow("us short month name") << "en_US"
                                         << "Mar 5, 2008" << march5;
    QTest::newRow("french short") << "fr_FR"
                                  << "05/03/2008" << march5;
    QTest::newRow("french short, short year") << "fr_FR"
                                              << "05/03/08" << march5;
    QTest::newRow("french long") << "fr_FR"
                                 << "mercredi 5 mars 2008" << march5;
    QTest::newRow("polish short") << "pl_PL"
                                  << "5.03.2008" << march5;
    QTest::newRow("polish long, extra blanks") << "pl_PL"
                                               << "środa,  5 marca 2008" << march5;
    // The ending after the year is part of the Russian long date, so it must not count as trailing
    // text.
    QTest::newRow("russian long") << "ru_RU"
                                  << "5 марта 2008 г." << march5;
    // This is the order of %Y %B %d %A, which fits none of the locale's usual forms and has to be
    // tried as well.
    QTest::newRow("journal's own form") << "en_US"
                                        << "2008 March 05 Wednesday" << march5;
    QTest::newRow("journal's own form, polish") << "pl_PL"
                                                << "2008 marca 05 środa" << march5;
    QTest::newRow("german long without weekday") << "de_DE"
                                                 << "5. März 2008" << march5;
    QTest::newRow("empty") << "en_US"
                           << "  " << QDate();
    QTest::newRow("words we do not know") << "en_US"
                                          << "some day soon" << QDate();
    // Relative to Thursday 17 December 2026.
    const struct
    {
        const char* locale;
        const char* text;
        QDate expected;
    } relative[] = {
        {"en_US", "last friday", QDate(2026, 12, 11)},
        {"en_US", "next Monday", QDate(2026, 12, 21)},
        {"en_US", "thursday", QDate(2026, 12, 17)},
        {"en_US", "Tuesday", QDate(2026, 12, 15)},
        {"en_US", "last thursday", QDate(2026, 12, 10)},
        {"en_US", "next thu", QDate(2026, 12, 24)},
        {"de_DE", "last Freitag", QDate(2026, 12, 11)},
        {"de_DE", "next sunday", QDate(2026, 12, 20)},
        {"en_US", "3 days ago", QDate(2026, 12, 14)},
        {"en_US", "a week ago", QDate(2026, 12, 10)},
        {"en_US", "two months before", QDate(2026, 10, 17)},
        {"en_US", "in 2 weeks", QDate(2026, 12, 31)},
        {"en_US", "3 days from now", QDate(2026, 12, 20)},
        {"en_US", "a year later", QDate(2027, 12, 17)},
        {"en_US", "next week", QDate(2026, 12, 24)},
        {"en_US", "last month", QDate(2026, 11, 17)},
        {"en_US", "last year", QDate(2025, 12, 17)},
        {"en_US", "5 fortnights ago", QDate()},
        {"en_US", "last someday", QDate()},
        {"en_US", "many days ago", QDate()},
    };
    for (const auto& row : relative)
        QTest::newRow(row.text) << row.locale << row.text << row.expected;
    // The relaxed reader keeps the strict checks: a day that does not exist, or a weekday that
    // contradicts the date as in the next row, is refused and not corrected.
    QTest::newRow("no such day") << "en_US"
                                 << "2008-02-30" << QDate();
    QTest::newRow("wrong weekday") << "en_US"
                                   << "Thursday, March 5, 2008" << QDate();
}

void TestPlCalendarDate::naturalReading()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    // A fixed present keeps the expected dates independent of the day the test runs. Its time is
    // not midnight, so a result that kept the time of day would fail the last comparison.
    const QDateTime now(QDate(2026, 12, 17), QTime(10, 15));
    const std::optional<QDateTime> day = parseNatural(text, QLocale(locale), now);
    // An invalid expected date stands for no result; returning here avoids reading an empty
    // optional.
    if (!expected.isValid()) {
        QCOMPARE(day, std::nullopt);
        return;
    }
    QVERIFY(day);
    QCOMPARE(*day, expected.startOfDay());
}

void TestPlCalendarDate::qtPatternsBecomeCalendarFormats_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("us long date") << "dddd, MMMM d, yyyy"
                                  << "%A, %B %e, %Y";
    QTest::newRow("short date") << "dd.MM.yy"
                                << "%d.%m.%y";
    // A single M has no unpadded counterpart among the codes and becomes %m, while d becomes %e. 5
    // March 2008 is then written 03/5/08.
    QTest::newRow("unpadded month") << "M/d/yy"
                                    << "%m/%e/%y";
    // The AP marker turns h into a 12-hour code; the 24-hour row below uses HH and gets %H.
    QTest::newRow("12-hour time") << "h:mm:ss AP t"
                                  << "%I:%M:%S %p %Z";
    QTest::newRow("24-hour time") << "HH:mm:ss.zzz"
                                  << "%H:%M:%S.%F";
    // Quoted text loses its quotes and is copied without being read as pattern letters.
    QTest::newRow("quoted text") << "d MMMM yyyy 'г'."
                                 << "%e %B %Y г.";
    // Two quotes in a row stand for one apostrophe, even inside quoted text. The percent sign is
    // doubled so that format later writes a single one instead of looking for a code after it.
    QTest::newRow("quotes and percent") << "'o''clock' h a, 100%"
                                        << "o'clock %I %p, 100%%";
    QTest::newRow("short names") << "ddd MMM"
                                 << "%a %b";
}

void TestPlCalendarDate::qtPatternsBecomeCalendarFormats()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(PlSystemDateFormats::calendarFormatFromQtFormat(pattern), expected);
}

PENLOFT_TEST_MAIN(TestPlCalendarDate)
#include "tst_plcalendardate.moc"
