#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Dates as text in the calendar-format language: %-codes (%Y %y %B %b %A %a %d %e %m %H %I %M %S
// %F %p %j %w %Z %z %x %X %c %%) with month and weekday names from a QLocale. The parser reads
// back what the formatter writes, in any locale; natural reading turns a typed date into a day.
// The codes and the reading rules are described in docs/calendar-dates.md.
namespace PlCalendarDate {

// The moment in its own time zone. An invalid moment gives an empty string; an unknown code is
// kept as written.
QString format(const QDateTime& moment, const QString& calendarFormat, const QLocale& locale = QLocale());

// The day at 12:00 local time.
QString format(const QDate& day, const QString& calendarFormat, const QLocale& locale = QLocale());

// The moment that `text` names, when all of it matches `calendarFormat`; nothing otherwise, and
// nothing when the fields contradict each other (a weekday that is not the date's, a day of the
// year that is not the month and day given, 13 PM). Missing fields: the current year, January,
// the 1st, 00:00:00.000, local time.
std::optional<QDateTime> parse(const QString& text, const QString& calendarFormat,
                               const QLocale& locale = QLocale());

// The calendar day that `text` writes, read like parse() but without a time zone conversion.
std::optional<QDate> parseDay(const QString& text, const QString& calendarFormat,
                              const QLocale& locale = QLocale());

// The month (1-12) whose long name in `locale`, in context or standalone, is exactly `name`; 0
// when none is. The weekday (1 Monday to 7 Sunday) of a long day name likewise. Quick readings of
// names that format() wrote, for callers that read thousands of them.
int monthOfLongName(QStringView name, const QLocale& locale = QLocale());
int weekdayOfLongName(QStringView name, const QLocale& locale = QLocale());

// A date typed by a person: "today", "yesterday", "tomorrow" (English words, any case); a day
// named relative to today: "friday" (the latest not after today), "last friday", "next monday"
// (day names in English or in the locale, long or short), "last week", "next month",
// "3 days ago", "a week ago", "two months before", "in 2 weeks", "3 days from now", "a year
// later" (counts in digits or English words up to twelve); ISO
// yyyy-MM-dd, the locale's short and long date forms (two- or four-digit years, weekday
// optional) and the day-and-month-name forms the journal itself writes. Gives the start of that
// day in local time.
std::optional<QDateTime> parseNatural(const QString& text, const QLocale& locale = QLocale(),
                                      const QDateTime& now = QDateTime::currentDateTime());

} // namespace PlCalendarDate
