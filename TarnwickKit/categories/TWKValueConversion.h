#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>

// How the kit reads a number or a truth value out of a stored value (a property-list value, a
// user default, an element of a list): a number gives its own value, a string its leading
// decimal number ("42 apples" reads 42, "apples" reads 0), and anything else (a list, a date,
// data, nothing) has no such value. Out-of-range numbers saturate instead of wrapping.
namespace TWKValueConversion {

bool isNumber(const QVariant& value);

std::optional<int> intValue(const QVariant& value);
std::optional<double> doubleValue(const QVariant& value);
std::optional<float> floatValue(const QVariant& value);
std::optional<bool> boolValue(const QVariant& value);

// The leading decimal integer of a text after leading white space; 0 when there is none.
int intValueOfString(QStringView text);
// The leading decimal number (with fraction and exponent) after leading white space; 0 when none.
double doubleValueOfString(QStringView text);
// True when, after white space, an optional sign and leading zeros, the text begins with
// "Y", "y", "T", "t" or a digit 1-9.
bool boolValueOfString(QStringView text);

} // namespace TWKValueConversion
