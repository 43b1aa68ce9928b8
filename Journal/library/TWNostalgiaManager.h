#pragma once

#include <QDate>
#include <QList>

#include <functional>
#include <memory>

class PFEntry;

// Which entry of the current journal lies a week, a month or a year before today or before the
// entry on display. Without an entry on that day it offers the nearest one within a few days
// (the earlier of two at the same distance). Made for one question and thrown away.
//
// A month or a year back is calendar arithmetic on the day (QDate::addMonths, addYears): 31
// March gives the last day of February. "Today" is the clock's day, which tests set.
class TWNostalgiaManager
{
public:
    enum Type
    {
        WeekAgo = 1001,     // today minus 7 days, 3 days either side
        MonthAgo = 1002,    // today minus a month, 7 days either side
        YearAgo = 1003,     // today minus a year, 30 days either side
        WeekBefore = 1004,  // the current entry's day minus 7 days
        MonthBefore = 1005, // ... minus a month
        YearBefore = 1006,  // ... minus a year
    };

    // One per entry given: the entry and its day.
    struct DayRecord
    {
        std::shared_ptr<PFEntry> entry;
        QDate date;
    };

    TWNostalgiaManager(int nostalgiaType, const QList<std::shared_ptr<PFEntry>>& entries,
                       const std::shared_ptr<PFEntry>& currentEntry);

    int nostalgiaType() const { return m_nostalgiaType; }
    void setNostalgiaType(int type) { m_nostalgiaType = type; }
    std::shared_ptr<PFEntry> currentEntry() const { return m_currentEntry; }
    void setCurrentEntry(const std::shared_ptr<PFEntry>& entry) { m_currentEntry = entry; }
    QList<DayRecord> entries() const { return m_entries; }
    void setEntries(const QList<std::shared_ptr<PFEntry>>& entries);

    // The entry to jump to, or nothing. Asks the user ("No Exact Match") before it looks around
    // the day, and says so ("No Match") when nothing lies within the limit.
    std::shared_ptr<PFEntry> nostalgiaResult();

    // The day a type aims at from `reference`, and how far around it an entry may lie (0 for an
    // unknown type).
    static QDate targetDay(int type, const QDate& reference);
    static int searchLimitForType(int type);

    // Today, from one clock for the whole program; setClock returns the previous one, and an
    // empty function restores the system's.
    using Clock = std::function<QDate()>;
    static QDate today();
    static Clock setClock(Clock clock);

private:
    std::shared_ptr<PFEntry> closestEntryToDate(const QDate& target, int searchLimit) const;
    std::shared_ptr<PFEntry> entryOfDay(const QDate& day) const;

    int m_nostalgiaType = 0;
    std::shared_ptr<PFEntry> m_currentEntry;
    QList<DayRecord> m_entries;
};
