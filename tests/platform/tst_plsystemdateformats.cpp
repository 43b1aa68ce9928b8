/*
 * Checks how date and time patterns in Qt's letters become formats with percent codes, and how the
 * defaults store answers with them. A table of patterns proves the converter itself. The locale
 * formats are then compared with that same converter run on QLocale's patterns, so they are only
 * as right as the table. Last, the defaults store is asked for the format keys while the
 * process-wide default locale changes under it, so that test sets the locale before it reads and
 * ends by setting the C locale.
 */
#include "PenloftTest.h"
#include "PlSystemDateFormats.h"
#include "PlUserDefaults.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

class TestPlSystemDateFormats : public QObject
{
    Q_OBJECT
private slots:
    void qtLettersBecomeCalendarCodes_data();
    void qtLettersBecomeCalendarCodes();
    void localeFormats_data();
    void localeFormats();
    void defaultsAnswerSystemFormatsUntilSet();
};

void TestPlSystemDateFormats::qtLettersBecomeCalendarCodes_data()
{
    QTest::addColumn<QString>("qt");
    QTest::addColumn<QString>("calendar");
    const auto row = [](const char* name, const char* qt, const char* calendar) {
        QTest::newRow(name) << QString::fromUtf8(qt) << QString::fromUtf8(calendar);
    };
    row("days", "d dd ddd dddd", "%e %d %a %A");
    row("months", "M MM MMM MMMM", "%m %m %b %B");
    row("years", "yy yyyy", "%y %Y");
    row("single y is text", "y", "y");
    // Two letters make %y and the third is read afresh as a single y, which is plain text.
    row("three y", "yyy", "%yy");
    // Four letters make %A, and the fifth starts over as a single d, hence %e.
    row("five d", "ddddd", "%A%e");
    // With no AM/PM mark in the pattern, h counts 24 hours just as H does.
    row("24-hour", "H:mm:ss HH h", "%H:%M:%S %H %H");
    row("12-hour with AP", "h:mm AP", "%I:%M %p");
    // A doubled quote inside quoted text gives one quote mark and does not end the text.
    row("12-hour with ap", "hh 'o''clock' ap", "%I o'clock %p");
    row("single a", "h a", "%I %p");
    row("A and a", "A a", "%p %p");
    row("milliseconds", "ss.zzz s.z", "%S.%F %S.%F");
    row("zone", "HH:mm t", "%H:%M %Z");
    row("quoted letters", "'day' d 'at' H", "day %e at %H");
    row("quote mark alone", "d''M", "%e'%m");
    row("quoted ap does not make 12-hour", "h 'ap'", "%H ap");
    // A literal percent sign, quoted or not, has to be doubled, or it would read as the start of a
    // code.
    row("percent", "d% '%'", "%e%% %%");
    row("unclosed quote", "d 'rest", "%e rest");
    row("other text", "dd.MM.yyyy, HH:mm", "%d.%m.%Y, %H:%M");
    row("unicode literal", "yyyy年M月d日", "%Y年%m月%e日");
}

void TestPlSystemDateFormats::qtLettersBecomeCalendarCodes()
{
    QFETCH(QString, qt);
    QFETCH(QString, calendar);
    QCOMPARE(PlSystemDateFormats::calendarFormatFromQtFormat(qt), calendar);
}

void TestPlSystemDateFormats::localeFormats_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en_US") << QStringLiteral("en_US");
    QTest::newRow("de_DE") << QStringLiteral("de_DE");
    QTest::newRow("ja_JP") << QStringLiteral("ja_JP");
}

void TestPlSystemDateFormats::localeFormats()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    // The expected values come from QLocale at run time, so a Qt with other locale data does not
    // break the test.
    QCOMPARE(PlSystemDateFormats::dateFormat(l),
             PlSystemDateFormats::calendarFormatFromQtFormat(l.dateFormat(QLocale::LongFormat)));
    QCOMPARE(PlSystemDateFormats::shortDateFormat(l),
             PlSystemDateFormats::calendarFormatFromQtFormat(l.dateFormat(QLocale::ShortFormat)));
    QCOMPARE(PlSystemDateFormats::timeFormat(l),
             PlSystemDateFormats::calendarFormatFromQtFormat(l.timeFormat(QLocale::ShortFormat)));
    for (const QString& format : {PlSystemDateFormats::dateFormat(l), PlSystemDateFormats::shortDateFormat(l),
                                  PlSystemDateFormats::timeFormat(l)}) {
        QVERIFY(format.contains(QLatin1Char('%')));
        // No Qt letter is left over outside the codes.
        QString withoutCodes = format;
        // A format like "%e. %B %Y" shrinks to a dot and two spaces. A locale with a quoted word
        // such as 'de' in its pattern would fail the next check, because that d is literal text.
        withoutCodes.remove(QRegularExpression(QStringLiteral("%.")));
        QVERIFY2(!withoutCodes.contains(QRegularExpression(QStringLiteral("[dMyhHmsz]"))),
                 qPrintable(format));
    }
}

void TestPlSystemDateFormats::defaultsAnswerSystemFormatsUntilSet()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    PlUserDefaults& defaults = PlUserDefaults::standard();
    QCOMPARE(defaults.stringForKey(QStringLiteral("NSDateFormatString")), QStringLiteral("%A, %B %e, %Y"));
    QCOMPARE(defaults.objectForKey(QStringLiteral("NSShortDateFormatString")),
             QVariant(QStringLiteral("%m/%e/%y")));
    QCOMPARE(defaults.stringForKey(QStringLiteral("NSTimeFormatString")), QStringLiteral("%I:%M %p"));
    QCOMPARE(defaults.dictionaryRepresentation().value(QStringLiteral("NSTimeFormatString")).toString(),
             QStringLiteral("%I:%M %p"));

    // Only the default locale changes here, so the answer must be worked out at each lookup and
    // not kept from the first one.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QCOMPARE(defaults.stringForKey(QStringLiteral("NSTimeFormatString")), QStringLiteral("%H:%M"));

    defaults.setString(QStringLiteral("%d/%m/%Y"), QStringLiteral("NSDateFormatString"));
    defaults.setBool(true, QStringLiteral("Other"));
    QVERIFY(defaults.synchronize());
    QCOMPARE(defaults.stringForKey(QStringLiteral("NSDateFormatString")), QStringLiteral("%d/%m/%Y"));
    QFile file(defaults.storePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("NSDateFormatString"));
    QVERIFY(!stored.contains("NSTimeFormatString")); // the system's value is answered, never written

    // With the stored value gone, the lookup falls back to the locale again, which is still de_DE.
    defaults.removeObjectForKey(QStringLiteral("NSDateFormatString"));
    QCOMPARE(defaults.stringForKey(QStringLiteral("NSDateFormatString")),
             PlSystemDateFormats::dateFormat(QLocale(QStringLiteral("de_DE"))));
    QLocale::setDefault(QLocale::c());
}

PENLOFT_TEST_MAIN(TestPlSystemDateFormats)
#include "tst_plsystemdateformats.moc"
