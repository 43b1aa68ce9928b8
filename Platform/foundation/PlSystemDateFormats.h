#pragma once

#include <QLatin1String>
#include <QLocale>
#include <QString>

// The system's date and time formats in the calendar-format language (%-codes), made from the
// locale's own patterns. They answer the user-defaults keys "NSDateFormatString",
// "NSShortDateFormatString", "NSTimeFormatString" and "NSShortTimeDateFormatString" while those are not set.
// The letter-by-letter mapping is described in docs/date-formats.md.
namespace PlSystemDateFormats {

// The user-defaults keys of the system's formats.
inline constexpr QLatin1String dateFormatKey{"NSDateFormatString"};
inline constexpr QLatin1String shortDateFormatKey{"NSShortDateFormatString"};
inline constexpr QLatin1String timeFormatKey{"NSTimeFormatString"};
inline constexpr QLatin1String shortTimeDateFormatKey{"NSShortTimeDateFormatString"};

// A Qt date/time pattern ("dddd, MMMM d, yyyy 'at' h:mm AP") in calendar-format codes
// ("%A, %B %e, %Y at %I:%M %p"). Letters are read with Qt's own rules for runs and quotes.
QString calendarFormatFromQtFormat(const QString& qtFormat);

QString dateFormat(const QLocale& locale = QLocale());      // the locale's long date format
QString shortDateFormat(const QLocale& locale = QLocale()); // the locale's short date format
QString timeFormat(const QLocale& locale = QLocale());      // the locale's short time format
// The short date and the short time, in that order.
QString shortTimeDateFormat(const QLocale& locale = QLocale());

// The value for "NSDateFormatString", "NSShortDateFormatString", "NSTimeFormatString" or
// "NSShortTimeDateFormatString"; a null string for any other key.
QString formatForDefaultsKey(const QString& key, const QLocale& locale = QLocale());

} // namespace PlSystemDateFormats
