#pragma once

#include <QString>
#include <QVariant>

// Plain-text descriptions of stored values, for showing them to people:
// - a string is itself;
// - a boolean number is "Yes" or "No", any other number its usual text;
// - data is "data length: N";
// - a list is each element's description followed by a line break;
// - a dictionary is one "key: value" line per key, in key order;
// - anything else is its description (see TWKUserReadableDescriptions::description).
namespace TWKUserReadableDescriptions {

QString userReadableDescription(const QVariant& value);

// The developer's description of a value, as used inside lists and dictionaries: strings as
// they are, numbers as numbers (booleans 1 and 0), dates as "yyyy-MM-dd HH:mm:ss +0000", data
// as hexadecimal in "<...>", lists as "(\n    a,\n    b\n)" and dictionaries as
// "{\n    key = value;\n}".
QString description(const QVariant& value);

} // namespace TWKUserReadableDescriptions
