/*
 * Translates Qt date and time patterns into %-codes and applies this to the patterns of a locale.
 * The translator first scans the whole pattern for an AM/PM marker, then walks it once, turning
 * each quoted part, field or run of other characters into output. Both passes skip quotes through
 * the same reader, so they agree on what is literal. The remaining functions pick a locale
 * pattern, or choose one of these by its defaults key.
 */
#include "PlSystemDateFormats.h"

namespace PlSystemDateFormats {
namespace {

// Quoted text as Qt reads it: '' outside quotes is one quote mark, '' inside quotes too, and an
// unclosed quote runs to the end. `i` is at the opening quote and ends after the closing one.
QString readQuoted(const QString& format, qsizetype& i)
{
    ++i;
    if (i < format.size() && format.at(i) == QLatin1Char('\'')) {
        ++i;
        return QStringLiteral("'");
    }
    QString text;
    // For 'o''clock' this returns o'clock and leaves the index just after the last quote, where
    // the caller goes on.
    while (i < format.size()) {
        if (format.at(i) != QLatin1Char('\'')) {
            text += format.at(i++);
            continue;
        }
        if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('\'')) {
            text += QLatin1Char('\'');
            i += 2;
            continue;
        }
        ++i;
        break;
    }
    return text;
}

// Qt shows "h" as a 12-hour clock as soon as an "a" or "A" stands anywhere outside quotes.
bool hasAmPm(const QString& format)
{
    for (qsizetype i = 0; i < format.size();) {
        if (format.at(i) == QLatin1Char('\'')) {
            // Skipping quoted text keeps the "a" of a quoted word such as 'at' from switching the
            // clock to 12 hours.
            readQuoted(format, i);
            continue;
        }
        if (format.at(i).toLower() == QLatin1Char('a'))
            return true;
        ++i;
    }
    return false;
}

QString literal(const QString& text)
{
    // A percent sign in plain text would otherwise be read as the start of a code.
    QString escaped = text;
    return escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
}

} // namespace

QString calendarFormatFromQtFormat(const QString& qtFormat)
{
    // Settled before the walk, because the marker usually comes after the hour it affects.
    const bool twelveHour = hasAmPm(qtFormat);
    QString out;
    qsizetype i = 0;
    while (i < qtFormat.size()) {
        const QChar c = qtFormat.at(i);
        if (c == QLatin1Char('\'')) {
            out += literal(readQuoted(qtFormat, i));
            continue;
        }
        qsizetype run = 1;
        while (i + run < qtFormat.size() && qtFormat.at(i + run) == c)
            ++run;
        // How many letters one field takes, as Qt counts them; the rest of a run starts a new field.
        qsizetype used = run;
        QString code;
        switch (c.unicode()) {
        case 'y':
            // A run of five gives "%Y" and then a lone "y", which is copied as text; a run of
            // three gives "%y" and "y".
            used = run >= 4 ? 4 : run >= 2 ? 2 : 1;
            code = used == 4 ? QStringLiteral("%Y") : used == 2 ? QStringLiteral("%y") : QStringLiteral("y");
            break;
        case 'M': {
            used = qMin<qsizetype>(run, 4);
            static const char* const codes[] = {"%m", "%m", "%b", "%B"}; // no unpadded month code
            // Indexed by field length: "MMM" uses three letters and picks "%b".
            code = QString::fromLatin1(codes[used - 1]);
            break;
        }
        case 'd': {
            used = qMin<qsizetype>(run, 4);
            static const char* const codes[] = {"%e", "%d", "%a", "%A"};
            code = QString::fromLatin1(codes[used - 1]);
            break;
        }
        case 'h':
            used = qMin<qsizetype>(run, 2);
            code = twelveHour ? QStringLiteral("%I") : QStringLiteral("%H");
            break;
        case 'H':
            used = qMin<qsizetype>(run, 2);
            code = QStringLiteral("%H");
            break;
        case 'm':
            used = qMin<qsizetype>(run, 2);
            code = QStringLiteral("%M");
            break;
        case 's':
            used = qMin<qsizetype>(run, 2);
            code = QStringLiteral("%S");
            break;
        case 'z':
            used = run >= 3 ? 3 : 1;
            code = QStringLiteral("%F");
            break;
        case 'a':
        case 'A':
            // The marker may be one letter or two, as in "A" or "AP". The "p" is a different
            // letter, so the run length does not include it.
            used = i + 1 < qtFormat.size() && qtFormat.at(i + 1).toLower() == QLatin1Char('p') ? 2 : 1;
            code = QStringLiteral("%p");
            break;
        case 't':
            used = 1;
            code = QStringLiteral("%Z");
            break;
        default:
            // Separators and unknown letters are copied as a whole run, with percent signs
            // doubled.
            code = literal(QString(run, c));
            break;
        }
        out += code;
        // Advances by the letters used, not by the run: "MMMMM" gives "%B", and the fifth letter
        // then starts a new field, "%m".
        i += used;
    }
    return out;
}

QString dateFormat(const QLocale& locale)
{
    return calendarFormatFromQtFormat(locale.dateFormat(QLocale::LongFormat));
}

QString shortDateFormat(const QLocale& locale)
{
    return calendarFormatFromQtFormat(locale.dateFormat(QLocale::ShortFormat));
}

QString timeFormat(const QLocale& locale)
{
    return calendarFormatFromQtFormat(locale.timeFormat(QLocale::ShortFormat));
}

QString shortTimeDateFormat(const QLocale& locale)
{
    return shortDateFormat(locale) + QLatin1Char(' ') + timeFormat(locale);
}

QString formatForDefaultsKey(const QString& key, const QLocale& locale)
{
    if (key == dateFormatKey)
        return dateFormat(locale);
    if (key == shortDateFormatKey)
        return shortDateFormat(locale);
    if (key == timeFormatKey)
        return timeFormat(locale);
    if (key == shortTimeDateFormatKey)
        return shortTimeDateFormat(locale);
    // The null string lets a caller tell an unknown key from a format.
    return QString();
}

} // namespace PlSystemDateFormats
