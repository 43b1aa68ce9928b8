#pragma once

#include <QDateTime>
#include <QString>

// Stored time stamps are doubles of seconds since 2001-01-01 00:00 GMT; this is the one place
// that converts them. Identifiers are upper-case UUID strings without braces.
namespace PlTimeStamp {

constexpr double kReferenceOffsetFromUnixEpoch = 978307200.0;

double toReferenceSeconds(const QDateTime& moment);
QDateTime fromReferenceSeconds(double seconds); // UTC
double nowReferenceSeconds();

} // namespace PlTimeStamp

namespace PlIdentifier {
QString makeUnique();
}
