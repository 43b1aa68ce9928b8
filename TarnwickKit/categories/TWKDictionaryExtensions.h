#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Typed getters for dictionaries (settings, records, property lists). Numbers are read with
// TWKValueConversion: a number gives its value, a string its leading number. A missing key, or
// a value that holds no such value (a list, a date, data), gives the getter's own answer for
// "missing", which for the number getters is deliberately not 0 so that callers can tell
// "absent" from a stored zero.
namespace TWKDictionaryExtensions {

// Copy that can be changed at any depth without touching the original (Qt's containers are
// values, so the copy already is deep).
QVariantMap deepMutableCopy(const QVariantMap& dictionary);

// The value when it is a list (QVariantList or QStringList), else an empty list.
QVariantList arrayForKey(const QVariantMap& dictionary, const QString& key);
// The value when it is a string, else a null QString.
QString stringForKey(const QVariantMap& dictionary, const QString& key);
// The value's truth; false when missing.
bool boolForKey(const QVariantMap& dictionary, const QString& key);
// The value's int value; 2147483647 when missing.
int integerForKey(const QVariantMap& dictionary, const QString& key);
// The value's float value; 2147483648.0 (the largest int as a float) when missing.
float floatForKey(const QVariantMap& dictionary, const QString& key);
// The value's double value; 2147483647.0 when missing.
double doubleForKey(const QVariantMap& dictionary, const QString& key);
// The size or rectangle read from a string value in the "{w, h}" / "{{x, y}, {w, h}}" form;
// the zero size or rectangle when missing or not a string.
QSizeF sizeForKey(const QVariantMap& dictionary, const QString& key);
QRectF rectForKey(const QVariantMap& dictionary, const QString& key);

} // namespace TWKDictionaryExtensions
