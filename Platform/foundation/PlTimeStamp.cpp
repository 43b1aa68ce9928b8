/*
 * Turns date-times into double seconds from a fixed reference moment and back, by way of Unix
 * milliseconds, and makes unique identifier strings.
 */
#include "PlTimeStamp.h"

#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace PlTimeStamp {

double toReferenceSeconds(const QDateTime& moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0 - kReferenceOffsetFromUnixEpoch;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Doubles hold most fractions inexactly, so without rounding the cast could cut 1.9999 ms to
    // 1.
    const double msecs = std::round((seconds + kReferenceOffsetFromUnixEpoch) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc());
}

double nowReferenceSeconds()
{
    return toReferenceSeconds(QDateTime::currentDateTimeUtc());
}

} // namespace PlTimeStamp

namespace PlIdentifier {

QString makeUnique()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace PlIdentifier
