/*
 * Writes dates and times as text and reads them back, using percent-code formats and the names of
 * a QLocale. Both directions begin in tokenize, which expands the locale codes and splits the
 * format into literals and codes. Formatting then renders token by token; parsing gives the tokens
 * to Matcher, which searches for a way to split the whole text and has resolveDate and resolveTime
 * check the collected fields. momentOf turns such a reading into a QDateTime, while parseDay stops
 * at the date. parseNatural tries fixed words, then relative phrases, then a list of typed
 * formats. The name cache in localeNames is the mutable state shared between calls, and a mutex
 * guards it.
 */
#include "PlCalendarDate.h"
#include "PlSystemDateFormats.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace PlCalendarDate {

namespace {

// ---------------------------------------------------------------------------------------------
// Format strings as tokens

bool isKnownCode(QChar c)
{
    // Each letter here needs a case in both formatCode and matchCode: without one, formatCode
    // writes the code back as it stands and matchCode refuses the text. x, X and c are absent
    // because expandLocaleCodes has replaced them by the time this is asked.
    static const QString codes = QStringLiteral("YyBbAadeHIMmSFpjwZz");
    return codes.contains(c);
}

// One piece of a format. tokenize builds tokens by position, as in Token{true, next, QString(),
// false}, so the order of the fields matters.
struct Token
{
    // Selects which of the next two fields holds the value: code when true, literal when false.
    bool isCode = false;
    QChar code;
    QString literal;
    // Month and weekday names next to a day of the month are written in their in-context form
    // (Polish "5 marca"); alone (a month folder, a list header) in their standalone form ("marzec").
    bool besideDayOfMonth = false;
};

// Removes `code` from a calendar format together with the separators that tie it to the rest,
// so "%A, %B %e, %Y" without the weekday is "%B %e, %Y" and "%H:%M:%S %Z" without the zone is
// "%H:%M:%S".
QString withoutCode(const QString& format, QChar code)
{
    const QString needle = QLatin1Char('%') + code;
    const int at = format.indexOf(needle);
    // A percent sign just before the match means an escaped "%%" followed by a plain letter, so
    // "%%Z" is returned whole.
    if (at < 0 || (at > 0 && format.at(at - 1) == QLatin1Char('%')))
        return format;
    // U+060C is the Arabic comma.
    auto isSeparator = [](QChar c) { return c.isSpace() || c == QLatin1Char(',') || c == QChar(0x060C); };
    int begin = at;
    int end = at + 2;
    // At the front the separators after the code go with it; elsewhere those before it go and
    // those after it stay. "%B %e %A, %Y" without the weekday loses " %A" and becomes "%B %e, %Y".
    if (at == 0) {
        while (end < format.size() && isSeparator(format.at(end)))
            ++end;
    } else {
        while (begin > 0 && isSeparator(format.at(begin - 1)))
            --begin;
    }
    return format.left(begin) + format.mid(end);
}

QString localeDateFormat(const QLocale& locale)
{
    return PlSystemDateFormats::calendarFormatFromQtFormat(locale.dateFormat(QLocale::LongFormat));
}

QString localeTimeFormat(const QLocale& locale)
{
    // %X carries no zone even when the locale's long time pattern has one; localeDateTimeFormat
    // keeps whatever its pattern holds.
    return withoutCode(
        PlSystemDateFormats::calendarFormatFromQtFormat(locale.timeFormat(QLocale::LongFormat)),
        QLatin1Char('Z'));
}

QString localeDateTimeFormat(const QLocale& locale)
{
    return PlSystemDateFormats::calendarFormatFromQtFormat(locale.dateTimeFormat(QLocale::LongFormat));
}

// %x, %X and %c stand for the locale's own formats; they are replaced before anything else so
// that formatting and parsing see the same codes.
QString expandLocaleCodes(const QString& format, const QLocale& locale)
{
    QString out;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A percent sign that ends the format has no code letter and is copied as plain text.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        // Taking two characters at a time keeps escapes whole: in "%%x" the pair "%%" is copied
        // first and the x that follows is plain text. Inserted locale formats are not scanned
        // again, so an expansion cannot lead to another.
        const QChar next = format.at(++i);
        if (next == QLatin1Char('x'))
            out += localeDateFormat(locale);
        else if (next == QLatin1Char('X'))
            out += localeTimeFormat(locale);
        else if (next == QLatin1Char('c'))
            out += localeDateTimeFormat(locale);
        else
            out += c + QString(next);
    }
    return out;
}

QList<Token> tokenize(const QString& calendarFormat, const QLocale& locale)
{
    const QString format = expandLocaleCodes(calendarFormat, locale);
    QList<Token> tokens;
    // Joins neighbouring literal pieces, so two literal tokens do not stand side by side: "a%%b"
    // becomes the single token "a%b".
    auto appendLiteral = [&tokens](const QString& text) {
        if (tokens.isEmpty() || tokens.last().isCode)
            tokens.append(Token{false, QChar(), text, false});
        else
            tokens.last().literal += text;
    };
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            appendLiteral(QString(c));
            continue;
        }
        const QChar next = format.at(++i);
        if (next == QLatin1Char('%'))
            appendLiteral(QStringLiteral("%"));
        else if (isKnownCode(next))
            tokens.append(Token{true, next, QString(), false});
        else
            appendLiteral(QLatin1Char('%') + next); // unknown codes stay as written
    }

    // A "/" in the literal text ends a segment (the parts of a path); names are in-context when
    // their segment also holds %d or %e.
    int segmentStart = 0;
    // Marks the tokens from `from` up to but not including `to`. The first pass must finish before
    // the second, since the day may stand after the name it affects, as in "%B %e".
    auto closeSegment = [&tokens](int from, int to) {
        bool hasDay = false;
        for (int k = from; k < to; ++k)
            hasDay = hasDay || (tokens[k].isCode &&
                                (tokens[k].code == QLatin1Char('d') || tokens[k].code == QLatin1Char('e')));
        for (int k = from; k < to; ++k)
            tokens[k].besideDayOfMonth = hasDay;
    };
    // "%Y/%B/%e %B" gives the segments "%Y", "%B" and "%e %B": the first %B is standalone, the
    // second in context. The literal that holds the slash belongs to no segment, and its flag is
    // not used.
    for (int k = 0; k < tokens.size(); ++k) {
        if (!tokens[k].isCode && tokens[k].literal.contains(QLatin1Char('/'))) {
            closeSegment(segmentStart, k);
            segmentStart = k + 1;
        }
    }
    // The last segment has no slash after it. Without this call a format with no slash at all
    // would leave every name standalone.
    closeSegment(segmentStart, int(tokens.size()));
    return tokens;
}

QString padded(int value, int width)
{
    // The width is a minimum: 7 in width 2 is "07", while 123 stays "123". "%1" writes ASCII
    // digits whatever the locale, which digitsAt relies on when the text is read back.
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// At least four digits, so "%Y%m%d" stays readable and a two-digit year is never taken for %Y.
QString yearText(int year)
{
    // The sign stays outside the padding so that the width counts digits: year -44 is "-0044", the
    // form matchYear reads.
    return (year < 0 ? QStringLiteral("-") : QString()) + padded(std::abs(year), 4);
}

QString offsetText(int offsetSeconds)
{
    // -19800 seconds is 330 minutes, written "-0530". The sign is taken from the original value,
    // because the division works on the absolute one.
    const int minutes = std::abs(offsetSeconds) / 60;
    return QLatin1Char(offsetSeconds < 0 ? '-' : '+') + padded(minutes / 60, 2) + padded(minutes % 60, 2);
}

// A locale's month and day names, looked up once per process: a large journal formats and reads
// thousands of dates, and each lookup of a name goes through the locale's data. Indexes: [long
// 0 or short 1][in context 0 or standalone 1][month 1-12 or weekday 1-7, less one].
struct LocaleNames
{
    QString months[2][2][12];
    QString days[2][2][7];
};

const LocaleNames& localeNames(const QLocale& locale)
{
    // The key holds names too: the system locale takes its names from the time category of the
    // environment, which its own name need not show.
    const QString key = locale.bcp47Name() + QChar(0) + locale.monthName(1) + QChar(0) + locale.dayName(1);
    // Covers both the lookup and the filling, so two threads that ask for a new locale at once do
    // not change the hash together.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const LocaleNames>> cache;
    const QMutexLocker lock(&mutex);
    // For a new key operator[] inserts an empty pointer, which marks the names as not made yet.
    // The hash holds pointers because it may move its values when it grows; the names themselves
    // stay in place, and format and Matcher keep their address after the lock is gone.
    std::shared_ptr<const LocaleNames>& names = cache[key];
    if (!names) {
        auto made = std::make_shared<LocaleNames>();
        for (int type = 0; type < 2; ++type) {
            const QLocale::FormatType format = type == 0 ? QLocale::LongFormat : QLocale::ShortFormat;
            for (int month = 1; month <= 12; ++month) {
                made->months[type][0][month - 1] = locale.monthName(month, format);
                made->months[type][1][month - 1] = locale.standaloneMonthName(month, format);
            }
            for (int weekday = 1; weekday <= 7; ++weekday) {
                made->days[type][0][weekday - 1] = locale.dayName(weekday, format);
                made->days[type][1][weekday - 1] = locale.standaloneDayName(weekday, format);
            }
        }
        // Stored once it is completely filled, and as const. Callers read the names without the
        // lock, so nothing may change them from here on.
        names = made;
    }
    // Entries are never removed, so the names outlive the lock.
    return *names;
}

QString monthName(const LocaleNames& names, int month, QLocale::FormatType type, bool inContext)
{
    // An empty name for a month out of range, which matchName skips.
    if (month < 1 || month > 12)
        return QString();
    return names.months[type == QLocale::LongFormat ? 0 : 1][inContext ? 0 : 1][month - 1];
}

QString dayName(const LocaleNames& names, int weekday, QLocale::FormatType type, bool inContext)
{
    if (weekday < 1 || weekday > 7)
        return QString();
    return names.days[type == QLocale::LongFormat ? 0 : 1][inContext ? 0 : 1][weekday - 1];
}

QString formatCode(const Token& token, const QDateTime& moment, const QLocale& locale,
                   const LocaleNames& names)
{
    // Date and time are taken in the moment's own zone, without conversion. The caller must have
    // checked that the moment is valid.
    const QDate date = moment.date();
    const QTime time = moment.time();
    switch (token.code.unicode()) {
    case 'Y':
        return yearText(date.year());
    case 'y':
        // 2007 is "07". The absolute value keeps a minus sign out of the two digits for years
        // before 1.
        return padded(std::abs(date.year()) % 100, 2);
    case 'B':
        return monthName(names, date.month(), QLocale::LongFormat, token.besideDayOfMonth);
    case 'b':
        return monthName(names, date.month(), QLocale::ShortFormat, token.besideDayOfMonth);
    case 'A':
        return dayName(names, date.dayOfWeek(), QLocale::LongFormat, token.besideDayOfMonth);
    case 'a':
        return dayName(names, date.dayOfWeek(), QLocale::ShortFormat, token.besideDayOfMonth);
    case 'd':
        return padded(date.day(), 2);
    case 'e':
        // No padding, so the 5th is "5"; the matcher reads both "5" and "05" for %d and %e alike.
        return QString::number(date.day());
    case 'm':
        return padded(date.month(), 2);
    case 'H':
        return padded(time.hour(), 2);
    case 'I':
        // Hours 0 and 12 are both written 12, and 13 is "01".
        return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2);
    case 'M':
        return padded(time.minute(), 2);
    case 'S':
        return padded(time.second(), 2);
    case 'F':
        return padded(time.msec(), 3);
    case 'p':
        return time.hour() < 12 ? locale.amText() : locale.pmText();
    case 'j':
        return padded(date.dayOfYear(), 3);
    case 'w':
        // Qt counts Monday 1 to Sunday 7, while %w counts Sunday as 0; the remainder turns 7 into
        // 0 and leaves the others alone.
        return QString::number(date.dayOfWeek() % 7);
    case 'Z':
        return moment.timeZoneAbbreviation();
    case 'z':
        return offsetText(moment.offsetFromUtc());
    }
    return QLatin1Char('%') + token.code;
}

// ---------------------------------------------------------------------------------------------
// Parsing: a backtracking match of the tokens against the text, then a check of the fields

struct Fields
{
    // An empty optional means that the text did not give the field, which is different from zero:
    // resolveDate and resolveTime put defaults in the gaps and cross-check what was given. weekday
    // counts Sunday as 0, also when it comes from a name.
    std::optional<int> year, shortYear, month, day, dayOfYear, weekday;
    std::optional<int> hour24, hour12, minute, second, msec, offsetSeconds;
    std::optional<bool> pm;
    std::optional<QString> zoneName;
};

// Sets a field, or checks that a field written twice says the same both times.
bool assign(std::optional<int>& field, int value)
{
    // A contradiction rejects just the current split of the text; the matcher goes on to try
    // others.
    if (field && *field != value)
        return false;
    field = value;
    return true;
}

// A reading whose fields agree, still as wall-clock values. The offset and zone name are carried
// along uninterpreted until momentOf decides which zone they mean.
struct ResolvedMoment
{
    QDate date;
    QTime time;
    std::optional<int> offsetSeconds;
    std::optional<QString> zoneName;
};

std::optional<int> fullYear(const Fields& f)
{
    if (f.year) {
        // Both forms may stand in one format and must agree: 2007 goes with 07, not with 08.
        if (f.shortYear && std::abs(*f.year) % 100 != *f.shortYear)
            return std::nullopt;
        return f.year;
    }
    if (f.shortYear) // the POSIX window: 69-99 are 1969-1999, 00-68 are 2000-2068
        return *f.shortYear + (*f.shortYear >= 69 ? 1900 : 2000);
    // A text without any year is read in the current year of the system clock.
    return QDate::currentDate().year();
}

std::optional<QDate> resolveDate(const Fields& f)
{
    const std::optional<int> year = fullYear(f);
    // QDate has no year 0: the year before 1 is -1.
    if (!year || *year == 0)
        return std::nullopt;
    // Parts not given default to the first, so "2024 March" read with "%Y %B" is 1 March 2024.
    int month = f.month.value_or(1);
    int day = f.day.value_or(1);
    if (f.dayOfYear) {
        // Counts from 1 January and then checks that the year is still the same. Day 60 of 2024 is
        // 29 February; day 366 of 2023 would be 1 January 2024 and is refused.
        const QDate fromDayOfYear = QDate(*year, 1, 1).addDays(*f.dayOfYear - 1);
        if (*f.dayOfYear < 1 || fromDayOfYear.year() != *year)
            return std::nullopt;
        if ((f.month && *f.month != fromDayOfYear.month()) || (f.day && *f.day != fromDayOfYear.day()))
            return std::nullopt;
        month = fromDayOfYear.month();
        day = fromDayOfYear.day();
    }
    const QDate date(*year, month, day);
    // Refuses days the month does not have, such as 31 February, and so sends the matcher back to
    // try another split.
    if (!date.isValid())
        return std::nullopt;
    // A weekday can only be checked against a date the text gives in full.
    const bool fullDate = (f.year || f.shortYear) && (f.day || f.dayOfYear);
    if (f.weekday && fullDate && date.dayOfWeek() % 7 != *f.weekday)
        return std::nullopt;
    return date;
}

std::optional<QTime> resolveTime(const Fields& f)
{
    int hour = 0;
    if (f.hour12 && (*f.hour12 < 1 || *f.hour12 > 12))
        return std::nullopt;
    // The 24-hour value decides when it is there; a day period or a 12-hour value beside it is
    // only checked. 14 with the morning text is refused, and 0 agrees with 12 because both leave
    // remainder 0.
    if (f.hour24) {
        hour = *f.hour24;
        if (f.pm && (hour >= 12) != *f.pm)
            return std::nullopt;
        if (f.hour12 && hour % 12 != *f.hour12 % 12)
            return std::nullopt;
    } else if (f.hour12) {
        // The remainder makes 12 the start of its half: 12 am is 0, 12 pm is 12 and 3 pm is 15.
        // Without a day period the hour counts as morning.
        hour = *f.hour12 % 12 + (f.pm.value_or(false) ? 12 : 0);
    }
    // Missing parts are zero, so a format with no time codes gives midnight. QTime refuses values
    // out of range, such as hour 24 or second 60.
    const QTime time(hour, f.minute.value_or(0), f.second.value_or(0), f.msec.value_or(0));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

using NameList = QList<std::pair<QString, int>>;

// A depth-first search over the ways to divide the text among the tokens. Each code tries its
// candidates in order of preference and the first complete, consistent reading wins. It keeps
// references to the text, tokens and locale, which must outlive it, and its step count is not
// reset, so each reading needs a new object.
class Matcher
{
public:
    Matcher(const QString& text, const QList<Token>& tokens, const QLocale& locale)
        : m_text(text), m_tokens(tokens), m_locale(locale)
    {
    }

    std::optional<ResolvedMoment> run()
    {
        if (!match(0, 0, Fields()))
            return std::nullopt;
        return m_result;
    }

private:
    // Hostile formats ("%e%e%e...") could make the search exponential; a bound keeps it short.
    static constexpr int kStepBudget = 200000;

    // Matches the tokens from tokenIndex on against the text from pos on. `fields` is what the
    // path so far has read; each candidate works on its own copy, so a branch that fails leaves
    // nothing behind for the next.
    bool match(int tokenIndex, int pos, const Fields& fields)
    {
        // The count covers the whole search, not one branch. Once it is passed each further call
        // fails at once, so the search unwinds and the text counts as unreadable.
        if (++m_steps > kStepBudget)
            return false;
        // All of the text must be used up. Text left over, or fields that contradict each other,
        // make this path fail and the callers try their next candidate.
        if (tokenIndex == m_tokens.size())
            return pos == m_text.size() && finish(fields);
        const Token& token = m_tokens[tokenIndex];
        if (!token.isCode) {
            // Case is ignored, but spaces and punctuation must be as in the format.
            if (QStringView(m_text).mid(pos).startsWith(token.literal, Qt::CaseInsensitive))
                return match(tokenIndex + 1, pos + int(token.literal.size()), fields);
            return false;
        }
        return matchCode(token.code.unicode(), tokenIndex, pos, fields);
    }

    int digitsAt(int pos) const
    {
        int n = 0;
        // Compares with ASCII digits, as toInt in numberAt does not read the digits of other
        // scripts. At the end of the text the result is 0.
        while (pos + n < m_text.size() && m_text.at(pos + n) >= QLatin1Char('0') &&
               m_text.at(pos + n) <= QLatin1Char('9'))
            ++n;
        return n;
    }

    // Callers first make sure with digitsAt that the digits are there. They ask for six at most,
    // which fits an int.
    int numberAt(int pos, int length) const { return QStringView(m_text).mid(pos, length).toInt(); }

    // Tries the lengths of a number, the one the formatter writes first, and goes on with the
    // field set by `store`.
    template <typename Store>
    bool matchNumber(int tokenIndex, int pos, const Fields& fields, int preferred, int minLength,
                     int maxLength, Store store)
    {
        const int available = digitsAt(pos);
        // For %Y the order is 4, 6, 5. With "%d%m" the text "312" is first split into 31 and 2;
        // resolveDate refuses 31 February, so the search comes back and reads 3 and 12, the 3rd of
        // December.
        QList<int> lengths{preferred};
        for (int length = maxLength; length >= minLength; --length)
            if (length != preferred)
                lengths.append(length);
        for (int length : lengths) {
            if (length > available)
                continue;
            Fields next = fields;
            if (store(next, numberAt(pos, length)) && match(tokenIndex + 1, pos + length, next))
                return true;
        }
        return false;
    }

    // Tries every name that the text starts with, longest first; `names` pairs each text with
    // its value.
    template <typename Store>
    bool matchName(int tokenIndex, int pos, const Fields& fields, const NameList& names, Store store)
    {
        QList<std::pair<QString, int>> hits;
        const QStringView rest = QStringView(m_text).mid(pos);
        // An empty name would match anywhere without using any text, so it is skipped.
        for (const auto& name : names)
            if (!name.first.isEmpty() && rest.startsWith(name.first, Qt::CaseInsensitive))
                hits.append(name);
        // One name may begin another: Czech "červen" (June) begins "červenec" (July). The longer
        // one gets the first try, and the shorter is still there if the rest does not fit.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        for (const auto& hit : hits) {
            Fields next = fields;
            if (store(next, hit.second) && match(tokenIndex + 1, pos + int(hit.first.size()), next))
                return true;
        }
        return false;
    }

    const LocaleNames& allNames()
    {
        // Looked up on first use, so a format of numbers alone does not touch the shared cache or
        // its lock.
        if (!m_localeNames)
            m_localeNames = &localeNames(m_locale);
        return *m_localeNames;
    }

    // Both forms of every name (in-context and standalone), made once per reading.
    const NameList& monthNames(QLocale::FormatType type)
    {
        std::optional<NameList>& names = type == QLocale::LongFormat ? m_longMonths : m_shortMonths;
        if (!names) {
            names.emplace();
            for (int month = 1; month <= 12; ++month) {
                names->append({monthName(allNames(), month, type, true), month});
                names->append({monthName(allNames(), month, type, false), month});
            }
        }
        return *names;
    }

    const NameList& dayNames(QLocale::FormatType type)
    {
        std::optional<NameList>& names = type == QLocale::LongFormat ? m_longDays : m_shortDays;
        if (!names) {
            names.emplace();
            for (int weekday = 1; weekday <= 7; ++weekday) {
                // Turns Qt's Sunday 7 into 0, so a name and a %w in the same format set the same
                // value and assign can compare them.
                names->append({dayName(allNames(), weekday, type, true), weekday % 7});
                names->append({dayName(allNames(), weekday, type, false), weekday % 7});
            }
        }
        return *names;
    }

    bool matchYear(int tokenIndex, int pos, const Fields& fields)
    {
        // Takes an optional minus sign and then four to six digits. A two-digit year does not
        // match here; that is left to %y.
        const bool negative = pos < m_text.size() && m_text.at(pos) == QLatin1Char('-');
        const int start = pos + (negative ? 1 : 0);
        return matchNumber(tokenIndex, start, fields, 4, 4, 6, [negative](Fields& f, int value) {
            return assign(f.year, negative ? -value : value);
        });
    }

    bool matchOffset(int tokenIndex, int pos, const Fields& fields)
    {
        // The bounds check must come before the sign is read below. Exactly a sign and four digits
        // are used, the form offsetText writes, so "+05:30" does not match.
        if (pos >= m_text.size() || digitsAt(pos + 1) < 4)
            return false;
        const QChar sign = m_text.at(pos);
        if (sign != QLatin1Char('+') && sign != QLatin1Char('-'))
            return false;
        const int hours = numberAt(pos + 1, 2);
        const int minutes = numberAt(pos + 3, 2);
        if (hours > 23 || minutes > 59)
            return false;
        Fields next = fields;
        // "+0530" is 330 minutes, or 19800 seconds.
        const int seconds = (hours * 60 + minutes) * 60 * (sign == QLatin1Char('-') ? -1 : 1);
        return assign(next.offsetSeconds, seconds) && match(tokenIndex + 1, pos + 5, next);
    }

    bool matchZoneName(int tokenIndex, int pos, const Fields& fields)
    {
        // The characters of abbreviations, of offsets such as "UTC+01:00" and of identifiers such
        // as "America/New_York". The ASCII test keeps letters of other scripts out.
        auto isZoneChar = [](QChar c) {
            return (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('+') ||
                   c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char('_') ||
                   c == QLatin1Char('/');
        };
        int run = 0;
        while (pos + run < m_text.size() && isZoneChar(m_text.at(pos + run)))
            ++run;
        // Starts with the whole run and gives back one character at a time, so that a token
        // standing directly after the name can still match. Whether the name is a known zone is
        // not checked here but in momentOf.
        for (int length = run; length >= 1; --length) {
            Fields next = fields;
            const QString name = m_text.mid(pos, length);
            if (next.zoneName && next.zoneName->compare(name, Qt::CaseInsensitive) != 0)
                continue;
            next.zoneName = name;
            if (match(tokenIndex + 1, pos + length, next))
                return true;
        }
        return false;
    }

    bool matchDayPeriod(int tokenIndex, int pos, const Fields& fields)
    {
        const NameList names{{m_locale.amText(), 0}, {m_locale.pmText(), 1}};
        // pm is a bool, which `into` in matchCode does not handle, so the check for a
        // contradiction is repeated here.
        return matchName(tokenIndex, pos, fields, names, [](Fields& f, int value) {
            if (f.pm && *f.pm != (value == 1))
                return false;
            f.pm = value == 1;
            return true;
        });
    }

    bool matchCode(char16_t code, int tokenIndex, int pos, const Fields& fields)
    {
        // Makes the `store` function for one integer field. A false result from assign makes the
        // candidate fail.
        auto into = [](std::optional<int> Fields::*field) {
            return [field](Fields& f, int value) { return assign(f.*field, value); };
        };
        switch (code) {
        case 'Y':
            return matchYear(tokenIndex, pos, fields);
        case 'y':
            return matchNumber(tokenIndex, pos, fields, 2, 2, 2, into(&Fields::shortYear));
        case 'B':
            return matchName(tokenIndex, pos, fields, monthNames(QLocale::LongFormat), into(&Fields::month));
        case 'b':
            return matchName(tokenIndex, pos, fields, monthNames(QLocale::ShortFormat), into(&Fields::month));
        case 'A':
            return matchName(tokenIndex, pos, fields, dayNames(QLocale::LongFormat), into(&Fields::weekday));
        case 'a':
            return matchName(tokenIndex, pos, fields, dayNames(QLocale::ShortFormat), into(&Fields::weekday));
        case 'd':
        case 'e':
            return matchNumber(tokenIndex, pos, fields, 2, 1, 2, into(&Fields::day));
        case 'm':
            return matchNumber(tokenIndex, pos, fields, 2, 1, 2, into(&Fields::month));
        case 'H':
            return matchNumber(tokenIndex, pos, fields, 2, 1, 2, into(&Fields::hour24));
        case 'I':
            return matchNumber(tokenIndex, pos, fields, 2, 1, 2, into(&Fields::hour12));
        case 'M':
            return matchNumber(tokenIndex, pos, fields, 2, 1, 2, into(&Fields::minute));
        case 'S':
            return matchNumber(tokenIndex, pos, fields, 2, 1, 2, into(&Fields::second));
        case 'F':
            return matchNumber(tokenIndex, pos, fields, 3, 1, 3, into(&Fields::msec));
        case 'j':
            return matchNumber(tokenIndex, pos, fields, 3, 1, 3, into(&Fields::dayOfYear));
        case 'w':
            return matchNumber(tokenIndex, pos, fields, 1, 1, 1, into(&Fields::weekday));
        case 'p':
            return matchDayPeriod(tokenIndex, pos, fields);
        case 'z':
            return matchOffset(tokenIndex, pos, fields);
        case 'Z':
            return matchZoneName(tokenIndex, pos, fields);
        }
        return false;
    }

    bool finish(const Fields& fields)
    {
        // Runs at the end of each complete split, not once after the search, so an impossible date
        // or time leads to another split. m_result is written only when both are valid.
        const std::optional<QDate> date = resolveDate(fields);
        const std::optional<QTime> time = resolveTime(fields);
        if (!date || !time)
            return false;
        m_result = ResolvedMoment{*date, *time, fields.offsetSeconds, fields.zoneName};
        return true;
    }

    const QString& m_text;
    const QList<Token>& m_tokens;
    const QLocale& m_locale;
    int m_steps = 0;
    ResolvedMoment m_result;
    const LocaleNames* m_localeNames = nullptr;
    std::optional<NameList> m_longMonths, m_shortMonths, m_longDays, m_shortDays;
};

std::optional<ResolvedMoment> read(const QString& text, const QString& calendarFormat, const QLocale& locale)
{
    // Matcher refers to this list, so it has to live until run has returned; the result itself is
    // a copy.
    const QList<Token> tokens = tokenize(calendarFormat, locale);
    return Matcher(text, tokens, locale).run();
}

// "UTC", "GMT", "UTC+01:00", "GMT-0530" and the like.
std::optional<int> offsetFromUtcName(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("UTC") || upper == QLatin1String("GMT") || upper == QLatin1String("Z"))
        return 0;
    if (!upper.startsWith(QLatin1String("UTC")) && !upper.startsWith(QLatin1String("GMT")))
        return std::nullopt;
    // Without the colon two forms remain: a sign with two digits, or a sign with four.
    const QString rest = upper.mid(3).remove(QLatin1Char(':'));
    if (rest.size() != 3 && rest.size() != 5)
        return std::nullopt;
    if (rest.at(0) != QLatin1Char('+') && rest.at(0) != QLatin1Char('-'))
        return std::nullopt;
    bool ok = false;
    const int digits = rest.mid(1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    // "+05" holds hours alone. "+0530" reads as 530, which splits into 5 hours and 30 minutes.
    const int hours = rest.size() == 3 ? digits : digits / 100;
    const int minutes = rest.size() == 3 ? 0 : digits % 100;
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return (hours * 60 + minutes) * 60 * (rest.at(0) == QLatin1Char('-') ? -1 : 1);
}

// The moment of a reading: an explicit offset wins; a zone name is the local zone's own
// abbreviation at that date, a UTC/GMT offset name, or a zone identifier; else local time.
std::optional<QDateTime> momentOf(const ResolvedMoment& r)
{
    // Stays invalid when none of the zone branches knows the name, and the check at the end then
    // refuses the reading.
    QDateTime moment;
    if (r.offsetSeconds) {
        moment = QDateTime(r.date, r.time, QTimeZone(*r.offsetSeconds));
    } else if (r.zoneName) {
        // The local zone is asked first because abbreviations such as "CST" are shared by several
        // zones. It is asked at the date that was read, since the abbreviation may change with
        // daylight saving.
        const QDateTime local(r.date, r.time);
        if (local.isValid() && local.timeZoneAbbreviation().compare(*r.zoneName, Qt::CaseInsensitive) == 0)
            moment = local;
        else if (const std::optional<int> offset = offsetFromUtcName(*r.zoneName))
            moment = QDateTime(r.date, r.time, QTimeZone(*offset));
        else if (QTimeZone::isTimeZoneIdAvailable(r.zoneName->toLatin1()))
            moment = QDateTime(r.date, r.time, QTimeZone(r.zoneName->toLatin1()));
    } else {
        moment = QDateTime(r.date, r.time);
    }
    // A wall-clock time that the zone skips (the hour lost to daylight saving) names no moment.
    if (!moment.isValid() || moment.time() != r.time || moment.date() != r.date)
        return std::nullopt;
    return moment;
}

// The typed forms natural reading tries, most specific first.
QStringList naturalFormats(const QLocale& locale)
{
    // The order matters, as parseNatural takes the first format that fits. The ISO form comes
    // first, so "2024-03-05" means the same in every locale.
    QStringList formats{QStringLiteral("%Y-%m-%d")};
    auto addWithYearVariants = [&formats](const QString& format) {
        // Accepts either year length whichever the locale writes: from "%m/%d/%y" come forms that
        // read both "3/5/24" and "3/5/2024". One of the variants equals the original and is
        // dropped by removeDuplicates below.
        QString shortYear = format, longYear = format;
        formats << format << longYear.replace(QLatin1String("%y"), QLatin1String("%Y"))
                << shortYear.replace(QLatin1String("%Y"), QLatin1String("%y"));
    };
    addWithYearVariants(
        PlSystemDateFormats::calendarFormatFromQtFormat(locale.dateFormat(QLocale::ShortFormat)));
    const QString longFormat = localeDateFormat(locale);
    addWithYearVariants(longFormat);
    // People often leave the weekday out when they type a long date.
    addWithYearVariants(withoutCode(longFormat, QLatin1Char('A')));
    // The forms the journal writes itself (entry folders, lists), in either name length.
    for (const char* named :
         {"%Y %B %d %A", "%Y %B %e", "%A %e %B %Y", "%e %B %Y", "%A, %B %e, %Y", "%B %e, %Y", "%B %e %Y"}) {
        const QString format = QString::fromLatin1(named);
        QString shortNames = format;
        formats << format << shortNames.replace(QLatin1String("%B"), QLatin1String("%b"));
    }
    // Keeps the first of equal formats, so the order of preference stays as built.
    formats.removeDuplicates();
    return formats;
}

} // namespace

QString format(const QDateTime& moment, const QString& calendarFormat, const QLocale& locale)
{
    // An invalid moment gives an empty text, not the literals of the format.
    if (!moment.isValid())
        return QString();
    QString out;
    const QList<Token> tokens = tokenize(calendarFormat, locale);
    const LocaleNames* names = nullptr;
    for (const Token& token : tokens) {
        if (!token.isCode) {
            out += token.literal;
            continue;
        }
        // Fetched at the first code and reused, so the cache is locked at most once per call.
        if (!names)
            names = &localeNames(locale);
        out += formatCode(token, moment, locale, *names);
    }
    return out;
}

QString format(const QDate& day, const QString& calendarFormat, const QLocale& locale)
{
    if (!day.isValid())
        return QString();
    // Noon rather than midnight, because some zones skip midnight on the day their clocks go
    // forward. Time codes in the format therefore show 12:00.
    return format(QDateTime(day, QTime(12, 0)), calendarFormat, locale);
}

std::optional<QDateTime> parse(const QString& text, const QString& calendarFormat, const QLocale& locale)
{
    const std::optional<ResolvedMoment> reading = read(text, calendarFormat, locale);
    if (!reading)
        return std::nullopt;
    // May still give nothing for a text that matched: an unknown zone name or a skipped hour names
    // no moment.
    return momentOf(*reading);
}

std::optional<QDate> parseDay(const QString& text, const QString& calendarFormat, const QLocale& locale)
{
    const std::optional<ResolvedMoment> reading = read(text, calendarFormat, locale);
    if (!reading)
        return std::nullopt;
    // The date as written, without converting zones: a text for 5 March at +0900 gives 5 March
    // wherever it is read. Offsets and zone names must fit the format but do not change the
    // result.
    return reading->date;
}

int monthOfLongName(QStringView name, const QLocale& locale)
{
    const LocaleNames& names = localeNames(locale);
    // Accepts the in-context and the standalone form. The comparison is exact and case-sensitive,
    // unlike the one in Matcher. 0 means no month has that name.
    for (int month = 0; month < 12; ++month)
        if (name == names.months[0][0][month] || name == names.months[0][1][month])
            return month + 1;
    return 0;
}

int weekdayOfLongName(QStringView name, const QLocale& locale)
{
    const LocaleNames& names = localeNames(locale);
    // Returns Qt's numbering, 1 Monday to 7 Sunday, not the Sunday 0 that Fields uses; 0 here
    // means no match.
    for (int weekday = 0; weekday < 7; ++weekday)
        if (name == names.days[0][0][weekday] || name == names.days[0][1][weekday])
            return weekday + 1;
    return 0;
}

namespace {

// 1 Monday to 7 Sunday for a day name, long or short, in English or in the locale; 0 for none.
int weekdayOfTypedName(const QString& name, const QLocale& locale)
{
    // The locale comes first, so a word that names different days in the two languages is read in
    // the user's.
    for (const QLocale& names : {locale, QLocale(QLocale::English)}) {
        for (int weekday = 1; weekday <= 7; ++weekday) {
            for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
                const QString day = names.dayName(weekday, type);
                if (!day.isEmpty() && name.compare(day, Qt::CaseInsensitive) == 0)
                    return weekday;
                const QString standalone = names.standaloneDayName(weekday, type);
                if (!standalone.isEmpty() && name.compare(standalone, Qt::CaseInsensitive) == 0)
                    return weekday;
            }
        }
    }
    return 0;
}

// A count typed as digits or as an English word ("a", "an", "one" ... "twelve"); -1 for none.
int countOfTypedWord(const QString& word)
{
    bool isNumber = false;
    const int number = word.toInt(&isNumber);
    // The limit keeps the products with the direction, and with 7 for weeks, far from overflow.
    if (isNumber)
        return number >= 0 && number <= 100000 ? number : -1;
    static const QStringList words{QStringLiteral("zero"),  QStringLiteral("one"),   QStringLiteral("two"),
                                   QStringLiteral("three"), QStringLiteral("four"),  QStringLiteral("five"),
                                   QStringLiteral("six"),   QStringLiteral("seven"), QStringLiteral("eight"),
                                   QStringLiteral("nine"),  QStringLiteral("ten"),   QStringLiteral("eleven"),
                                   QStringLiteral("twelve")};
    const QString lower = word.toLower();
    if (lower == QLatin1String("a") || lower == QLatin1String("an"))
        return 1;
    // The position in the list is the value, so "zero" must stay first and the order unbroken.
    // indexOf gives -1 for an unknown word, which is also the result for no count.
    return int(words.indexOf(lower));
}

// `day` moved by `count` days, weeks, months or years; nothing for another unit.
std::optional<QDate> dayMovedBy(const QDate& day, int count, const QString& unit)
{
    QString singular = unit.toLower();
    if (singular.endsWith(QLatin1Char('s')))
        singular.chop(1);
    if (singular == QLatin1String("day"))
        return day.addDays(count);
    if (singular == QLatin1String("week"))
        return day.addDays(7 * qint64(count));
    // Qt moves to the last day of the month when the target month is too short: 31 March 2024 less
    // one month is 29 February.
    if (singular == QLatin1String("month"))
        return day.addMonths(count);
    if (singular == QLatin1String("year"))
        return day.addYears(count);
    return std::nullopt;
}

// "last friday", "next monday", "friday" (the latest one not after today), "last week",
// "next month", "3 days ago", "a week ago", "in 2 weeks", "2 weeks from now", "two years later".
std::optional<QDate> relativeDay(const QString& typed, const QDate& today, const QLocale& locale)
{
    // Relies on the caller having reduced all white space to single spaces; otherwise empty words
    // would upset the counts below.
    const QStringList words = typed.split(QLatin1Char(' '));
    const auto is = [&](int index, const char* word) {
        return index < words.size() && words.at(index).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (words.size() == 1) {
        // Adding 7 keeps the remainder from being negative. On a Wednesday (3) "friday" (5) gives
        // (3 - 5 + 7) % 7 = 5 days back; on a Friday it gives 0, today itself.
        if (const int weekday = weekdayOfTypedName(words.first(), locale))
            return today.addDays(-((today.dayOfWeek() - weekday + 7) % 7));
        return std::nullopt;
    }
    if (words.size() == 2 && (is(0, "last") || is(0, "next"))) {
        const int direction = is(0, "last") ? -1 : 1;
        if (const int weekday = weekdayOfTypedName(words.at(1), locale)) {
            const int back = (today.dayOfWeek() - weekday + 7) % 7;
            const int ahead = (weekday - today.dayOfWeek() + 7) % 7;
            // Unlike the bare name, "last" and "next" exclude today: on a Friday, "last friday"
            // and "next friday" are 7 days away. On a Wednesday "next friday" is 2 days ahead.
            return direction < 0 ? today.addDays(-(back == 0 ? 7 : back))
                                 : today.addDays(ahead == 0 ? 7 : ahead);
        }
        // Not a weekday, so the second word is tried as a unit: "last week" is 7 days back, and an
        // unknown word gives nothing.
        return dayMovedBy(today, direction, words.at(1));
    }
    // A count, a unit and a direction: "3 days ago", "in 3 days", "3 days from now".
    int count = -1;
    QString unit;
    int direction = 0;
    if (words.size() == 3 && (is(2, "ago") || is(2, "before") || is(2, "earlier"))) {
        count = countOfTypedWord(words.at(0));
        unit = words.at(1);
        direction = -1;
    } else if (words.size() == 3 && (is(2, "later") || is(2, "after") || is(2, "hence"))) {
        count = countOfTypedWord(words.at(0));
        unit = words.at(1);
        direction = 1;
    } else if (words.size() == 3 && is(0, "in")) {
        count = countOfTypedWord(words.at(1));
        unit = words.at(2);
        direction = 1;
    } else if (words.size() == 4 && is(2, "from") && is(3, "now")) {
        count = countOfTypedWord(words.at(0));
        unit = words.at(1);
        direction = 1;
    }
    // Reached with -1 when the words have none of the shapes above or the count is not readable.
    // Zero is a count, so "0 days ago" is today.
    if (count < 0 || direction == 0)
        return std::nullopt;
    return dayMovedBy(today, direction * count, unit);
}

} // namespace

std::optional<QDateTime> parseNatural(const QString& text, const QLocale& locale, const QDateTime& now)
{
    // Trims the ends and turns each run of white space into one space, which both relativeDay and
    // the spaces in the typed formats depend on.
    const QString typed = text.simplified();
    if (typed.isEmpty())
        return std::nullopt;
    // "Today" is the local date of `now`, whatever zone it was given in.
    const QDate today = now.toLocalTime().date();
    const QList<std::pair<const char*, int>> words{{"today", 0}, {"yesterday", -1}, {"tomorrow", 1}};
    for (const auto& [word, offset] : words)
        if (typed.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return today.addDays(offset).startOfDay();
    // A move beyond the range of QDate gives an invalid date, which falls through to the typed
    // formats.
    if (const std::optional<QDate> day = relativeDay(typed, today, locale); day && day->isValid())
        return day->startOfDay();
    // The first format that reads the whole text wins, so an ambiguous day and month follow the
    // order of the locale's short date.
    for (const QString& format : naturalFormats(locale))
        if (const std::optional<QDate> day = parseDay(typed, format, locale))
            return day->startOfDay();
    return std::nullopt;
}

} // namespace PlCalendarDate
