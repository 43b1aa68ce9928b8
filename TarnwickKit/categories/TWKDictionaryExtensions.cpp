/*
 * Reads typed values out of a QVariantMap without ever failing: each getter looks the key up,
 * checks or converts the value, and falls back to a fixed answer. Numbers and truth values go
 * through TWKValueConversion, sizes and rectangles through the string getter and then
 * TWKGeometryStrings.
 */
#include "TWKDictionaryExtensions.h"

#include "TWKGeometryStrings.h"
#include "TWKValueConversion.h"

#include <QMetaType>

namespace TWKDictionaryExtensions {

namespace {

constexpr int kMissingInteger = 2147483647;
// A float cannot hold 2147483647; the nearest value is 2147483648. A double holds it exactly.
constexpr float kMissingFloat = 2147483648.0f;
constexpr double kMissingDouble = 2147483647.0;

QString stringValue(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    // The type is tested first because toString would also turn a number such as 5 into "5".
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QVariantMap deepMutableCopy(const QVariantMap& dictionary)
{
    return dictionary;
}

QVariantList arrayForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

QString stringForKey(const QVariantMap& dictionary, const QString& key)
{
    return stringValue(dictionary, key);
}

bool boolForKey(const QVariantMap& dictionary, const QString& key)
{
    return TWKValueConversion::boolValue(dictionary.value(key)).value_or(false);
}

int integerForKey(const QVariantMap& dictionary, const QString& key)
{
    // A stored 2147483647 looks the same to the caller as a missing key.
    return TWKValueConversion::intValue(dictionary.value(key)).value_or(kMissingInteger);
}

float floatForKey(const QVariantMap& dictionary, const QString& key)
{
    return TWKValueConversion::floatValue(dictionary.value(key)).value_or(kMissingFloat);
}

double doubleForKey(const QVariantMap& dictionary, const QString& key)
{
    return TWKValueConversion::doubleValue(dictionary.value(key)).value_or(kMissingDouble);
}

QSizeF sizeForKey(const QVariantMap& dictionary, const QString& key)
{
    const QString text = stringValue(dictionary, key);
    // Tests for null, not empty: a stored string that is empty but not null still goes to the
    // parser.
    return text.isNull() ? QSizeF(0, 0) : TWKGeometryStrings::sizeFromString(text);
}

QRectF rectForKey(const QVariantMap& dictionary, const QString& key)
{
    const QString text = stringValue(dictionary, key);
    return text.isNull() ? QRectF(0, 0, 0, 0) : TWKGeometryStrings::rectFromString(text);
}

} // namespace TWKDictionaryExtensions
