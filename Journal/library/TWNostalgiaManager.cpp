/*
 * Finds the entry that lies a week, a month or a year before today or before a given entry.
 * setEntries() pairs each entry with its day; nostalgiaResult() then works out the target day and
 * looks for an entry on it. If there is none, the user is asked whether to search the days around
 * it. The alerts are modal, so the call can block until they are answered.
 */
#include "TWNostalgiaManager.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlLog.h"

namespace {

// One clock shared by all managers. It starts empty, which makes today() use the system date.
TWNostalgiaManager::Clock& installedClock()
{
    static TWNostalgiaManager::Clock current;
    return current;
}

} // namespace

TWNostalgiaManager::TWNostalgiaManager(int nostalgiaType, const QList<std::shared_ptr<PFEntry>>& entries,
                                       const std::shared_ptr<PFEntry>& currentEntry)
    : m_nostalgiaType(nostalgiaType), m_currentEntry(currentEntry)
{
    // Only logged: the object is still made, and nostalgiaResult() returns null for it.
    if (nostalgiaType >= WeekBefore && !currentEntry)
        PlLog::log(
            QStringLiteral("***ERROR: TWNostalgiaManager initialised with nostalgiaType %1 and nil entry")
                .arg(nostalgiaType));
    setEntries(entries);
}

void TWNostalgiaManager::setEntries(const QList<std::shared_ptr<PFEntry>>& entries)
{
    // Days are read once here, so a date changed later is not noticed until the entries are set
    // again.
    m_entries.clear();
    for (const std::shared_ptr<PFEntry>& entry : entries)
        if (entry)
            m_entries.append({entry, entry->entryDateAsRawCalendarDate()});
}

QDate TWNostalgiaManager::today()
{
    return installedClock() ? installedClock()() : QDate::currentDate();
}

TWNostalgiaManager::Clock TWNostalgiaManager::setClock(Clock replacement)
{
    // Handed back so that the caller can restore it; putting back an empty clock returns to the
    // system date.
    Clock previous = installedClock();
    installedClock() = std::move(replacement);
    return previous;
}

QDate TWNostalgiaManager::targetDay(int type, const QDate& reference)
{
    switch (type) {
    case WeekAgo:
    case WeekBefore:
        return reference.addDays(-7);
    case MonthAgo:
    case MonthBefore:
        // Qt moves a day the month lacks to its last day: 31 March 2023 gives 28 February 2023.
        return reference.addMonths(-1);
    case YearAgo:
    case YearBefore:
        return reference.addYears(-1);
    default:
        return {};
    }
}

int TWNostalgiaManager::searchLimitForType(int type)
{
    switch (type) {
    case WeekAgo:
    case WeekBefore:
        return 3;
    case MonthAgo:
    case MonthBefore:
        return 7;
    case YearAgo:
    case YearBefore:
        return 30;
    default:
        return 0;
    }
}

std::shared_ptr<PFEntry> TWNostalgiaManager::entryOfDay(const QDate& day) const
{
    // If several entries share a day, the first in list order is returned.
    for (const DayRecord& record : m_entries)
        if (record.date == day)
            return record.entry;
    return nullptr;
}

std::shared_ptr<PFEntry> TWNostalgiaManager::nostalgiaResult()
{
    // Relies on the types counted from today having values below WeekBefore.
    const bool fromToday = m_nostalgiaType < WeekBefore;
    if (!fromToday && !m_currentEntry)
        return nullptr;
    const QDate reference = fromToday ? today() : m_currentEntry->entryDateAsRawCalendarDate();
    const QDate target = targetDay(m_nostalgiaType, reference);
    if (!target.isValid())
        return nullptr;
    return closestEntryToDate(target, searchLimitForType(m_nostalgiaType));
}

std::shared_ptr<PFEntry> TWNostalgiaManager::closestEntryToDate(const QDate& target, int searchLimit) const
{
    if (m_entries.isEmpty())
        return nullptr;
    if (std::shared_ptr<PFEntry> exact = entryOfDay(target))
        return exact;
    const int answer =
        PlAlert::panel(QStringLiteral("No Exact Match"),
                       QStringLiteral("No entry exists for the requested date. Do you want to go to "
                                      "the entry closest to that date?"),
                       QStringLiteral("Go To Closest Entry"), QStringLiteral("Cancel"))
            .runModal();
    if (answer != PlAlert::DefaultReturn)
        return nullptr;
    // Searches outward, the earlier day first, so it wins a tie. For the 10th and a limit of 3 the
    // order is 9, 11, 8, 12, 7, 13.
    for (int distance = 1; distance <= searchLimit; ++distance) {
        if (std::shared_ptr<PFEntry> before = entryOfDay(target.addDays(-distance)))
            return before;
        if (std::shared_ptr<PFEntry> after = entryOfDay(target.addDays(distance)))
            return after;
    }
    PlAlert::panel(
        QStringLiteral("No Match"),
        QStringLiteral("No entry exists within %1 days before or after the requested date.").arg(searchLimit),
        QStringLiteral("OK"))
        .runModal();
    return nullptr;
}
