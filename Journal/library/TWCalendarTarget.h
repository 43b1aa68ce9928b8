#pragma once

#include "PlDelegatePointer.h"
#include "TWKCalendarContainer.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

class PFEntry;
class TWCalendarTarget;

// What the calendar target tells the library hub and asks of it.
class TWCalendarTargetManager
{
public:
    virtual ~TWCalendarTargetManager() = default;

    // A day was selected by the user or a command; the answer says whether its entry is shown.
    // No entry: an empty day was clicked (the hub offers a new entry for it and answers no).
    virtual bool calendarTargetDidSelectEntry(TWCalendarTarget* target, const std::shared_ptr<PFEntry>& entry,
                                              const QDate& date) = 0;
    // Asked before the user is asked whether the day's entry may be deleted: the shown entry is
    // saved or left first, so no pending save can write a deleted package back.
    virtual bool calendarTargetShouldDeleteEntry(TWCalendarTarget* target,
                                                 const std::shared_ptr<PFEntry>& entry,
                                                 const QDate& date) = 0;
    virtual void calendarTargetDidDeleteEntry(TWCalendarTarget* target, const std::shared_ptr<PFEntry>& entry,
                                              const QDate& date) = 0;
    // Every entry of the current journal, oldest first.
    virtual QList<std::shared_ptr<PFEntry>> entriesArrayForCalendarTarget(TWCalendarTarget* target) = 0;
    // The entries of the month of `day` in the current journal, oldest first: only that month of
    // a large journal needs to be read.
    virtual QList<std::shared_ptr<PFEntry>> entriesOfMonthForCalendarTarget(TWCalendarTarget* target,
                                                                            const QDate& day) = 0;
};

// The target of the library's calendar container: which days of the current journal have an
// entry (marked, with the entry's tag colours while "Show Entry Tags" is on), what a click on a
// day does (the day's entry shown, or on an empty day the new-entry sheet), Delete on a day,
// the steps to the previous and next entry, and each journal's selected day, kept in "Calendar
// Selections" across journal switches and restarts.
//
// The records are read from the hub a month at a time, when a day of that month is drawn, selected
// or looked up, so that a calendar over decades of entries reads only the months it shows; the
// whole list is read for a step or for entriesArray().
//
// Every selection of a day goes to the hub once, when the container has selected it (a click, a
// command, a step, an added or re-dated entry); when the hub refuses, it puts the container's
// previous day back. Steps follow the order of the day records (the journal's order when it was
// read, then additions at the end), not the dates.
class TWCalendarTarget : public QObject, public TWKCalendarContainerTarget
{
    Q_OBJECT

public:
    // One record per entry of the journal: the entry and its day.
    struct DayRecord
    {
        std::shared_ptr<PFEntry> entry;
        QDate date;
    };

    explicit TWCalendarTarget(QObject* parent = nullptr);
    ~TWCalendarTarget() override;

    TWCalendarTargetManager* libraryManager() const { return m_libraryManager.get(); }
    void setLibraryManager(TWCalendarTargetManager* manager) { m_libraryManager = manager; }
    TWKCalendarContainer* calendarView() const { return m_calendarView; }
    void setCalendarView(TWKCalendarContainer* view) { m_calendarView = view; }
    // The journal shown: another path reads its entries from the hub; an empty one leaves no days.
    QString parentPath() const { return m_parentPath; }
    void setParentPath(const QString& path);

    // Every record, in the hub's order (reads the whole journal).
    QList<DayRecord> entriesArray() const;
    // Forgets the records: they are read again from the hub, a month at a time, when needed.
    void getEntries();
    // The record of a day (the first one), or nothing; reads the day's month when not read yet.
    // The pointer is valid until the records are read again.
    const DayRecord* recordOfDay(const QDate& day) const;

    // The editor's changes: a record is added at the end (and its day selected when `select` and
    // the calendar is on screen); a re-dated entry's record takes its new day and keeps its place.
    void addNewEntry(const std::shared_ptr<PFEntry>& entry, bool select);
    void didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry, const QDate& fromDate);

    // The entry of the container's selected day, or nothing.
    std::shared_ptr<PFEntry> selectedEntry() const;
    // Selects a day that has a record, as a command does; whether the hub showed its entry.
    bool selectDate(const QDate& day);
    // Steps through the records; a step that cannot be made or that the hub refuses beeps.
    void selectPreviousEntry();
    void selectNextEntry();

    // The journal's stored day, selected when its entry is still there; whether it was shown.
    // Only the first restore of the process (of the entries outline or of the calendar) honours
    // "Show Last Entry At Launch".
    bool recoverSelectionFromDefaults();
    void recordSelectionInDefaults();

    // As the container's target.
    void calendarSelectedDate(TWKCalendarView* calendar) override;
    bool calendarViewShouldSelectDate(TWKCalendarView* calendar, const QDate& date) override;
    bool calendarViewShouldDeleteDate(TWKCalendarView* calendar, const QDate& date) override;
    bool calendarViewShouldMarkDate(TWKCalendarView* calendar, const QDate& date, const QRectF& rect,
                                    QImage& accessoryImage) override;
    // "has entry" and the entry's tag names, for a day that has one.
    QString calendarViewAccessibleDescriptionOfDate(TWKCalendarView* calendar, const QDate& date) override;

    // The height of the tag strip under a marked day.
    static constexpr int tagStripHeight = 6;

private:
    // The records of the month of `day`, read from the hub the first time.
    const QList<DayRecord>& recordsOfMonth(const QDate& day) const;
    const QList<DayRecord>& allRecords() const;
    bool isOnScreen() const;
    bool askHubToShow(const DayRecord& record);
    void step(int direction);

    PlDelegatePointer<TWCalendarTargetManager> m_libraryManager;
    QPointer<TWKCalendarContainer> m_calendarView;
    QString m_parentPath;
    // The records read so far: by month (a month's key is its first day; a month read and found
    // empty is there with no records), and the whole list once something asked for it. A map,
    // so that the records of a month stay where they are while other months are added.
    mutable std::map<QDate, QList<DayRecord>> m_monthRecords;
    mutable QList<DayRecord> m_entriesArray;
    mutable bool m_allRead = false;
    // The hub's answer for the day the container selected last, and how deep the hub's answers
    // are nested (the hub putting a refused day back selects again).
    bool m_lastAnswer = false;
    int m_answerDepth = 0;
    int m_hubAsks = 0; // how often the hub was asked, to tell whether the container asked it
};
