#pragma once

#include <QDateTime>
#include <QString>

// The current date or time as text for the journal (Insert Date, Insert Time, the time line of
// new entries and sessions): the user's own formats when "TW Use Custom TimeDate Formats" is on,
// the system's otherwise. Both are calendar formats (%-codes); the moment is written in local
// time with the user's locale.
namespace TWExtensions {

QString descriptionAsDateForLocale(const QDateTime& moment);
QString descriptionAsTimeForLocale(const QDateTime& moment);

} // namespace TWExtensions
