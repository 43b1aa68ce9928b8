#pragma once

#include "PlDelegatePointer.h"
#include "TWKCalendarContainer.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class PFEntry;
class TWCalendarTarget;

// What the calendar target tells the library hub.
class TWCalendarTargetManager
{
public:
    virtual ~TWCalendarTargetManager() = default;

    // A day was selected by the user or a command; the answer says whether its entry is shown.
    virtual bool calendarTargetDidSelectEntry(TWCalendarTarget* target, const std::shared_ptr<PFEntry>& entry,
                                              const QDate& date) = 0;
    virtual void calendarTargetDidDeleteEntry(TWCalendarTarget* target, const std::shared_ptr<PFEntry>& entry,
                                              const QDate& date) = 0;
    // Every entry of the current journal, oldest first.
    virtual QList<std::shared_ptr<PFEntry>> entriesArrayForCalendarTarget(TWCalendarTarget* target) = 0;
};

// The target of the library's calendar container: the current journal's entries by day. The
// library calendar work fills it (days with entries, selection memory, deleting from the
// calendar); today it keeps its journal path, its hub and its calendar, and marks no day.
class TWCalendarTarget : public QObject, public TWKCalendarContainerTarget
{
    Q_OBJECT

public:
    explicit TWCalendarTarget(QObject* parent = nullptr);

    TWCalendarTargetManager* libraryManager() const { return m_libraryManager.get(); }
    void setLibraryManager(TWCalendarTargetManager* manager) { m_libraryManager = manager; }
    QString parentPath() const { return m_parentPath; }
    void setParentPath(const QString& path);
    TWKCalendarContainer* calendarView() const { return m_calendarView; }
    void setCalendarView(TWKCalendarContainer* view) { m_calendarView = view; }

    void getEntries();
    std::shared_ptr<PFEntry> selectedEntry() const;
    void selectDate(const QDate& date);
    void addNewEntry(const std::shared_ptr<PFEntry>& entry, bool select);
    void didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry, const QDate& fromDate);
    void recordSelectionInDefaults();
    bool recoverSelectionFromDefaults();

private:
    PlDelegatePointer<TWCalendarTargetManager> m_libraryManager;
    QPointer<TWKCalendarContainer> m_calendarView;
    QString m_parentPath;
};
