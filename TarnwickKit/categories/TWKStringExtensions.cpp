/*
 * Edits and tests strings, and condenses lists of years into ranges. Character removal and the
 * whole-word tests read code points through codePointAt and codePointBefore, which join surrogate
 * pairs, while the positions passed in and out stay UTF-16 indexes. Shortening works on a UTF-32
 * copy instead, where each element is one code point. Edits return a new string and leave the
 * argument as it was.
 */
#include "TWKStringExtensions.h"

#include "TWKValueConversion.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QMetaType>

#include <optional>

namespace TWKStringExtensions {

QString stringByFillingPlaceholders(const QString& format, const QStringList& values)
{
    QString filled;
    filled.reserve(format.size());
    qsizetype position = 0;
    for (const QString& value : values) {
        // The search runs over the format, never over the filled text: "%@ of %@" with the values
        // "%@" and "3" gives "%@ of 3".
        const qsizetype placeholder = format.indexOf(QLatin1String("%@"), position);
        if (placeholder < 0)
            break;
        filled += QStringView(format).mid(position, placeholder - position);
        filled += value;
        position = placeholder + 2;
    }
    filled += QStringView(format).mid(position);
    return filled;
}

namespace {

bool isWordBoundary(char32_t c)
{
    // An underscore is punctuation to Qt and so a boundary, while symbols such as "+" or "$" are
    // not.
    return QChar::isSpace(c) || QChar::isPunct(c);
}

// The code point that ends just before UTF-16 position `end` (which is > 0).
char32_t codePointBefore(const QString& s, qsizetype end)
{
    const QChar last = s.at(end - 1);
    // An unpaired surrogate is passed on as its own value, which is neither space nor punctuation.
    if (last.isLowSurrogate() && end >= 2 && s.at(end - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(end - 2), last);
    return last.unicode();
}

// The code point that starts at UTF-16 position `begin` (which is < size).
char32_t codePointAt(const QString& s, qsizetype begin)
{
    const QChar first = s.at(begin);
    if (first.isHighSurrogate() && begin + 1 < s.size() && s.at(begin + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, s.at(begin + 1));
    return first.unicode();
}

std::optional<int> yearOf(const QVariant& element)
{
    if (element.typeId() == QMetaType::QDate)
        return element.toDate().year();
    // The year is the local one: 23:30 UTC on 31 December 2004 counts as 2005 in a zone one hour
    // ahead.
    if (element.typeId() == QMetaType::QDateTime)
        return element.toDateTime().toLocalTime().date().year();
    return TWKValueConversion::intValue(element);
}

QString yearRun(int first, int last)
{
    return first == last ? QString::number(first) : QString::number(first) % u'-' % QString::number(last);
}

} // namespace

QString stringByRemovingCharactersInSet(const QString& string, const CharacterSet& set)
{
    QString result;
    result.reserve(string.size());
    for (qsizetype i = 0; i < string.size();) {
        const char32_t c = codePointAt(string, i);
        const qsizetype width = QChar::requiresSurrogates(c) ? 2 : 1;
        if (!set(c))
            result.append(QStringView(string).mid(i, width));
        i += width;
    }
    return result;
}

QString stringByRemovingNumbers(const QString& string)
{
    return stringByRemovingCharactersInSet(string, [](char32_t c) { return QChar::isDigit(c); });
}

QString stringByInsertingString(const QString& string, const QString& insert, qsizetype index)
{
    if (insert.isNull() || index < 0)
        return string;
    // QString::insert pads with spaces when the index lies past the end, so such an index goes to
    // the append below instead.
    if (index < string.size())
        return QString(string).insert(index, insert);
    return string + insert;
}

QString stringByEllipsingToFitWidth(const QString& string, qreal width,
                                    const std::function<qreal(const QString&)>& widthOfString)
{
    std::u32string characters = string.toStdU32String();
    QString text = string;
    while (widthOfString(text) > width && characters.size() >= 4) {
        // Each round turns four characters into three, so the loop must end. "abcdefgh" starts at
        // 8 / 2 - 2 = 2 and becomes "ab...gh"; the next round starts at 7 / 2 - 2 = 1, takes
        // "b..." and gives "a...gh".
        characters.replace(characters.size() / 2 - 2, 4, U"...");
        text = QString::fromStdU32String(characters);
    }
    return text;
}

QString stringByEllipsingToFitWidth(const QString& string, qreal width, const QFont& font)
{
    const QFontMetricsF metrics(font);
    return stringByEllipsingToFitWidth(
        string, width, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
}

bool foundStringIsStartOfWholeWord(const QString& string, qsizetype location, qsizetype length)
{
    if (location == 0)
        return true;
    if (location < 0 || length < 0 || location > string.size())
        return false;
    // The tests above leave a location from 1 to the string's size, as codePointBefore requires.
    return isWordBoundary(codePointBefore(string, location));
}

bool foundStringIsEndOfWholeWord(const QString& string, qsizetype location, qsizetype length)
{
    if (location < 0 || length < 0)
        return false;
    if (location >= string.size() - length) // the range reaches the end (written to avoid overflow)
        return true;
    // Past the test above, location + length is below the size, so there is a character to read.
    return isWordBoundary(codePointAt(string, location + length));
}

bool foundStringIsWholeWord(const QString& string, qsizetype location, qsizetype length)
{
    // An apostrophe is punctuation, so "cat" at the start of "cat's" passes as a whole word.
    return foundStringIsStartOfWholeWord(string, location, length) &&
           foundStringIsEndOfWholeWord(string, location, length);
}

QString stringWithModifierSymbols(const QString& string)
{
    QString result = string;
    result.replace(QStringLiteral("CommandKey"), QString(QChar(0x2318)), Qt::CaseInsensitive);
    result.replace(QStringLiteral("ShiftKey"), QString(QChar(0x21E7)), Qt::CaseInsensitive);
    result.replace(QStringLiteral("AltKey"), QString(QChar(0x2325)), Qt::CaseInsensitive);
    result.replace(QStringLiteral("ControlKey"), QStringLiteral("Control (") % QChar(0x2324) % u')',
                   Qt::CaseInsensitive);
    return result;
}

bool isURLString(const QString& string)
{
    for (const char* prefix : {"http:", "https:", "ftp:", "mailto:"}) {
        // Only the beginning is looked at, so "http:" alone passes too.
        if (string.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QString yearRangeStringFromYears(const QVariantList& years)
{
    // Each run of consecutive years becomes "first-last"; a year that does not follow the one
    // before it starts a new run. Years that have no integer value count as 0.
    QStringList runs;
    // Empty until the first year has been read; a plain 0 could not mark that, because 0 is also a
    // possible year here.
    std::optional<int> runStart;
    int previous = 0;
    for (const QVariant& element : years) {
        const int year = yearOf(element).value_or(0);
        if (runStart && year == previous)
            continue;
        // Widened to 64 bits so that the difference of two extreme values cannot overflow. Only a
        // step of exactly +1 extends the run: 2006, 2005 stays "2006, 2005".
        if (runStart && qint64(year) - previous == 1) {
            previous = year;
            continue;
        }
        if (runStart)
            runs.append(yearRun(*runStart, previous));
        runStart = year;
        previous = year;
    }
    // The loop writes a run only when the next one starts, so the last run is still open here; for
    // an empty list there is none.
    if (runStart)
        runs.append(yearRun(*runStart, previous));
    return runs.join(QStringLiteral(", "));
}

} // namespace TWKStringExtensions
