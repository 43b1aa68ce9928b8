/*
 * Reads numbers and truth values out of a QVariant by first sorting its type into integer,
 * floating or string, and returns nullopt for the rest. Numeric variants are narrowed by the
 * saturating helpers, while strings go through hand-written prefix scanners that stop at the first
 * character that does not fit. floatValue() builds on doubleValue(), so both accept the same
 * input. Nothing is kept between calls.
 */
#include "TWKValueConversion.h"

#include <QLocale>
#include <QMetaType>
#include <cmath>
#include <limits>

namespace TWKValueConversion {

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

bool isFloatingType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

int saturatedInt(double value)
{
    // NaN fails both range tests below, and converting it to int is undefined, so it is settled
    // first.
    if (std::isnan(value))
        return 0;
    if (value >= double(kIntMax))
        return kIntMax;
    if (value <= double(kIntMin))
        return kIntMin;
    return int(value); // truncates toward zero
}

int saturatedInt(const QVariant& integer)
{
    // Read as signed, a value above the 64-bit signed maximum would turn negative and saturate at
    // the wrong end.
    if (integer.typeId() == QMetaType::ULongLong || integer.typeId() == QMetaType::ULong) {
        const qulonglong v = integer.toULongLong();
        return v > qulonglong(kIntMax) ? kIntMax : int(v);
    }
    const qlonglong v = integer.toLongLong();
    if (v > kIntMax)
        return kIntMax;
    if (v < kIntMin)
        return kIntMin;
    return int(v);
}

float saturatedFloat(double value)
{
    // Converting a finite double outside float's range is undefined in C++, so infinity is chosen
    // explicitly. NaN fails both tests and passes through the cast as NaN.
    if (value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

qsizetype skipWhiteSpace(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool isNumber(const QVariant& value)
{
    return isIntegerType(value.typeId()) || isFloatingType(value.typeId());
}

int intValueOfString(QStringView text)
{
    qsizetype i = skipWhiteSpace(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qlonglong magnitude = 0;
    for (; i < text.size() && isAsciiDigit(text.at(i)); ++i) {
        magnitude = magnitude * 10 + (text.at(i).unicode() - u'0');
        // Stopping here keeps the 64-bit magnitude from overflowing however many digits follow.
        // The limit is one above kIntMax so that "-2147483648" still reads exactly.
        if (magnitude > qlonglong(kIntMax) + 1)
            return negative ? kIntMin : kIntMax;
    }
    const qlonglong value = negative ? -magnitude : magnitude;
    // Only a positive 2147483648 gets past the loop and still needs clipping; its negative is
    // kIntMin itself.
    return value > kIntMax ? kIntMax : int(value);
}

double doubleValueOfString(QStringView text)
{
    const qsizetype start = skipWhiteSpace(text);
    qsizetype i = start;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    for (; i < text.size() && isAsciiDigit(text.at(i)); ++i)
        ++digits;
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        for (; i < text.size() && isAsciiDigit(text.at(i)); ++i)
            ++digits;
    }
    // Digits are counted on both sides of the point, so ".5" passes while "-" and "." stop here.
    if (digits == 0)
        return 0.0;
    // An exponent counts only when it has digits: "3e" reads as 3.
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        // A second index looks ahead, leaving i in front of the "e" unless digits really follow.
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        if (j < text.size() && isAsciiDigit(text.at(j))) {
            while (j < text.size() && isAsciiDigit(text.at(j)))
                ++j;
            i = j;
        }
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text.mid(start, i - start), &ok);
    // An overflowing number such as "1e999" is reported as not ok but comes back as infinity,
    // which is kept; other failures give 0.
    return ok || std::isinf(value) ? value : 0.0;
}

bool boolValueOfString(QStringView text)
{
    qsizetype i = skipWhiteSpace(text);
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // Only zeros are skipped, not a decimal point: "007" is true, but "0.5" stops at the point and
    // is false.
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

std::optional<int> intValue(const QVariant& value)
{
    if (isIntegerType(value.typeId()))
        return saturatedInt(value);
    if (isFloatingType(value.typeId()))
        return saturatedInt(value.toDouble());
    // Strings are read as integers, not through the double scanner, so "1e3" gives 1 here and 1000
    // from doubleValue().
    if (value.typeId() == QMetaType::QString)
        return intValueOfString(value.toString());
    return std::nullopt;
}

std::optional<double> doubleValue(const QVariant& value)
{
    // This must come before the general integer case, which would read large unsigned values as
    // negative.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
        return double(value.toULongLong());
    if (isIntegerType(value.typeId()))
        return double(value.toLongLong());
    if (isFloatingType(value.typeId()))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString)
        return doubleValueOfString(value.toString());
    return std::nullopt;
}

std::optional<float> floatValue(const QVariant& value)
{
    const std::optional<double> d = doubleValue(value);
    if (!d)
        return std::nullopt;
    return saturatedFloat(*d);
}

std::optional<bool> boolValue(const QVariant& value)
{
    // Negative integers wrap to large unsigned values here, which are still nonzero and so still
    // true.
    if (isIntegerType(value.typeId()))
        return value.toULongLong() != 0;
    if (isFloatingType(value.typeId()))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString)
        return boolValueOfString(value.toString());
    return std::nullopt;
}

} // namespace TWKValueConversion
