#include "TWExtensions.h"

#include "PlCalendarDate.h"
#include "PlSystemDateFormats.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"

#include <QLocale>

namespace TWExtensions {

namespace {

// The user's format when custom formats are on and one is stored; the system's otherwise. An
// empty custom format would write nothing at all, so it counts as not stored.
QString chosenFormat(const QString& customKey, const QString& systemKey)
{
    const PlUserDefaults& defaults = PlUserDefaults::standard();
    if (defaults.boolForKey(TWDefaultsKeys::useCustomTimeDateFormats)) {
        const QString custom = defaults.stringForKey(customKey);
        if (!custom.isEmpty())
            return custom;
    }
    return defaults.stringForKey(systemKey);
}

QString describe(const QDateTime& moment, const QString& customKey, const QString& systemKey)
{
    // Moments are kept in UTC; people read them in local time.
    return PlCalendarDate::format(moment.toLocalTime(), chosenFormat(customKey, systemKey), QLocale());
}

} // namespace

QString descriptionAsDateForLocale(const QDateTime& moment)
{
    return describe(moment, TWDefaultsKeys::customDateFormat, PlSystemDateFormats::dateFormatKey);
}

QString descriptionAsTimeForLocale(const QDateTime& moment)
{
    return describe(moment, TWDefaultsKeys::customTimeFormat, PlSystemDateFormats::timeFormatKey);
}

} // namespace TWExtensions
