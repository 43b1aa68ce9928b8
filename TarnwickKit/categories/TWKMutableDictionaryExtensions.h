#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

// Typed setters for dictionaries, and moving or copying a value from one key to another.
// Sizes and rectangles are stored as text ("{w, h}", "{{x, y}, {w, h}}") so that they survive
// any property-list format.
namespace TWKMutableDictionaryExtensions {

void setBool(QVariantMap& dictionary, bool value, const QString& key);
void setInteger(QVariantMap& dictionary, int value, const QString& key);
// Floats are stored as doubles holding the same value (property lists know only one kind of
// real); floatForKey gives back exactly the float that was stored.
void setFloat(QVariantMap& dictionary, float value, const QString& key);
void setDouble(QVariantMap& dictionary, double value, const QString& key);
void setSize(QVariantMap& dictionary, const QSizeF& size, const QString& key);
void setRect(QVariantMap& dictionary, const QRectF& rect, const QString& key);

// Stores the value of `fromKey` under `toKey` and removes `fromKey`. Nothing happens when
// `fromKey` has no value; moving a key onto itself leaves its value in place.
void moveObjectWithKey(QVariantMap& dictionary, const QString& fromKey, const QString& toKey);
// Stores (a copy of) the value of `fromKey` under `toKey`; nothing when `fromKey` has no value.
void copyObjectWithKey(QVariantMap& dictionary, const QString& fromKey, const QString& toKey);

} // namespace TWKMutableDictionaryExtensions
