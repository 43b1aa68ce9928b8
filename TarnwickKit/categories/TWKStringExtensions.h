#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// Additions to strings: removing characters, inserting, shortening to a width with "...",
// whole-word tests for search hits, key-symbol text, a web-address test and year ranges.
// "Characters" are Unicode code points throughout, so a character outside the Basic
// Multilingual Plane is never cut in half.
namespace TWKStringExtensions {

// A set of characters, given as its membership test.
using CharacterSet = std::function<bool(char32_t)>;

// The format with each "%@" replaced by the next value, in one pass: a value that holds "%@" or
// "%1" stays as it is. Placeholders left over stay; values left over are dropped.
QString stringByFillingPlaceholders(const QString& format, const QStringList& values);

// The string without every character of the set.
QString stringByRemovingCharactersInSet(const QString& string, const CharacterSet& set);
// The string without its decimal digits (any script's).
QString stringByRemovingNumbers(const QString& string);

// The string with `insert` placed at `index` (a UTF-16 position): the string unchanged for a
// null `insert` or a negative index; any index at or past the end appends.
QString stringByInsertingString(const QString& string, const QString& insert, qsizetype index);

// Shortens the string until it fits `width`: while it is wider and has at least four
// characters, the four characters starting at (length / 2) - 2 become "...". The result may
// still be too wide once fewer than four characters remain.
QString stringByEllipsingToFitWidth(const QString& string, qreal width,
                                    const std::function<qreal(const QString&)>& widthOfString);
// The same, measured with the font the text is drawn with.
QString stringByEllipsingToFitWidth(const QString& string, qreal width, const QFont& font);

// Whole-word tests for a match at [location, location + length) of the string. A boundary is
// the start or end of the string, white space, a line break or punctuation. A range that starts
// outside the string is never the start of a word.
bool foundStringIsStartOfWholeWord(const QString& string, qsizetype location, qsizetype length);
bool foundStringIsEndOfWholeWord(const QString& string, qsizetype location, qsizetype length);
bool foundStringIsWholeWord(const QString& string, qsizetype location, qsizetype length);

// Replaces, ignoring case, "CommandKey" by U+2318, "ShiftKey" by U+21E7, "AltKey" by U+2325 and
// "ControlKey" by "Control (U+2324)".
QString stringWithModifierSymbols(const QString& string);

// True when the string begins with "http:", "https:", "ftp:" or "mailto:" (case-sensitive).
bool isURLString(const QString& string);

// The years, in the given order, with each run of consecutive years written as a range:
// 2004, 2005, 2006, 2008 gives "2004-2006, 2008". An element is a year as a number, as text
// (its leading number) or as a date (its year). A year equal to the one before it adds
// nothing; an empty list gives an empty string.
QString yearRangeStringFromYears(const QVariantList& years);

} // namespace TWKStringExtensions
