/*
 * Checks which format TWExtensions uses to write a moment as a date or a time: the user's own, the
 * system's or that of the locale. Each data row describes one state of the user defaults;
 * choosesTheFormat() puts it in place and compares both texts for one fixed moment. Time zone and
 * locale hold for the whole process, so initTestCase() sets them before the first row.
 */
#include "PenloftTest.h"
#include "PlUserDefaults.h"
#include "TWExtensions.h"

#include <QLocale>
#include <QTimeZone>

#include <ctime>

class TestTWExtensions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void choosesTheFormat_data();
    void choosesTheFormat();
};

void TestTWExtensions::initTestCase()
{
    qputenv("TZ", "Europe/Warsaw");
    // Makes the C library read TZ again; a zone it had read earlier could stay in use without
    // this.
    tzset();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

void TestTWExtensions::choosesTheFormat_data()
{
    QTest::addColumn<QVariant>("custom");    // invalid: the key is absent
    QTest::addColumn<QString>("dateFormat"); // null: absent
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("systemDateFormat");
    QTest::addColumn<QString>("systemTimeFormat");
    QTest::addColumn<QString>("expectedDate");
    QTest::addColumn<QString>("expectedTime");

    // Null, which put() takes as "remove the key". An empty string is another case and has its own
    // row.
    const QString none;
    const QString systemDate = QStringLiteral("%d.%m.%Y");
    const QString systemTime = QStringLiteral("%I:%M %p");
    QTest::newRow("custom time format")
        << QVariant(true) << QStringLiteral("%e %b %Y (%a)") << QStringLiteral("%H:%M") << systemDate
        << systemTime << "21 Feb 2005 (Mon)"
        << "09:05";
    QTest::newRow("custom on, none stored")
        << QVariant(true) << none << none << systemDate << systemTime << "21.02.2005"
        << "09:05 AM";
    // Date and time fall back separately: the missing date format gives the system's "21.02.2005",
    // while the stored "%H.%M.%S" gives "09.05.17".
    QTest::newRow("custom on, only time stored")
        << QVariant(true) << none << QStringLiteral("%H.%M.%S") << systemDate << systemTime << "21.02.2005"
        << "09.05.17";
    // Empty but not null, so the keys are really stored. The result is the same as with no keys.
    QTest::newRow("custom on, empty stored")
        << QVariant(true) << QString(QStringLiteral("")) << QString(QStringLiteral("")) << systemDate
        << systemTime << "21.02.2005"
        << "09:05 AM";
    QTest::newRow("custom off") << QVariant(false) << QStringLiteral("%Y") << QStringLiteral("%H")
                                << systemDate << systemTime << "21.02.2005"
                                << "09:05 AM";
    // Formats are stored, but with no choice recorded they stay unused, just as when the choice is
    // off.
    QTest::newRow("choice never made") << QVariant() << QStringLiteral("%Y") << QStringLiteral("%H")
                                       << systemDate << systemTime << "21.02.2005"
                                       << "09:05 AM";
    QTest::newRow("system formats from the locale")
        << QVariant(false) << none << none << none << none << "Monday, February 21, 2005"
        << "09:05 AM";
}

void TestTWExtensions::choosesTheFormat()
{
    QFETCH(QVariant, custom);
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QString, systemDateFormat);
    QFETCH(QString, systemTimeFormat);
    QFETCH(QString, expectedDate);
    QFETCH(QString, expectedTime);

    PlUserDefaults& defaults = PlUserDefaults::standard();
    // The rows share one store, so an absent value has to be removed; otherwise the format of an
    // earlier row would still be found.
    auto put = [&defaults](const QString& value, const char* key) {
        if (value.isNull())
            defaults.removeObjectForKey(QString::fromLatin1(key));
        else
            defaults.setString(value, QString::fromLatin1(key));
    };
    if (custom.isValid())
        defaults.setBool(custom.toBool(), QStringLiteral("TW Use Custom TimeDate Formats"));
    else
        defaults.removeObjectForKey(QStringLiteral("TW Use Custom TimeDate Formats"));
    put(dateFormat, "TWPFDateFormatString");
    put(timeFormat, "TWPFTimeFormatString");
    put(systemDateFormat, "NSDateFormatString");
    put(systemTimeFormat, "NSTimeFormatString");

    // Kept in UTC, written in local time (Warsaw, UTC+1 in February).
    const QDateTime moment(QDate(2005, 2, 21), QTime(8, 5, 17), QTimeZone::utc());
    QCOMPARE(TWExtensions::descriptionAsDateForLocale(moment), expectedDate);
    QCOMPARE(TWExtensions::descriptionAsTimeForLocale(moment), expectedTime);
}

PENLOFT_TEST_MAIN(TestTWExtensions)
#include "tst_twextensions.moc"
