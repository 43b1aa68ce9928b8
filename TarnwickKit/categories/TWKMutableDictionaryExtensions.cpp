/*
 * Writes typed values into a QVariantMap, replacing whatever the key held before; sizes and
 * rectangles first become text through TWKGeometryStrings. Moving a value is a copy followed by
 * removal of the old key, so it also overwrites the target.
 */
#include "TWKMutableDictionaryExtensions.h"

#include "TWKGeometryStrings.h"

namespace TWKMutableDictionaryExtensions {

void setBool(QVariantMap& dictionary, bool value, const QString& key)
{
    dictionary.insert(key, value);
}

void setInteger(QVariantMap& dictionary, int value, const QString& key)
{
    dictionary.insert(key, value);
}

void setFloat(QVariantMap& dictionary, float value, const QString& key)
{
    // Widening is exact, since a double can hold every float value; without the cast the variant
    // would carry the float type.
    dictionary.insert(key, double(value));
}

void setDouble(QVariantMap& dictionary, double value, const QString& key)
{
    dictionary.insert(key, value);
}

void setSize(QVariantMap& dictionary, const QSizeF& size, const QString& key)
{
    dictionary.insert(key, TWKGeometryStrings::stringFromSize(size));
}

void setRect(QVariantMap& dictionary, const QRectF& rect, const QString& key)
{
    dictionary.insert(key, TWKGeometryStrings::stringFromRect(rect));
}

void copyObjectWithKey(QVariantMap& dictionary, const QString& fromKey, const QString& toKey)
{
    const auto found = dictionary.constFind(fromKey);
    if (found == dictionary.constEnd())
        return;
    // Taken out first, so that insert is not handed a reference into the map it is changing.
    const QVariant value = found.value();
    dictionary.insert(toKey, value);
}

void moveObjectWithKey(QVariantMap& dictionary, const QString& fromKey, const QString& toKey)
{
    // Copy-then-remove would lose the value when both keys are the same.
    if (fromKey == toKey || !dictionary.contains(fromKey))
        return;
    copyObjectWithKey(dictionary, fromKey, toKey);
    dictionary.remove(fromKey);
}

} // namespace TWKMutableDictionaryExtensions
