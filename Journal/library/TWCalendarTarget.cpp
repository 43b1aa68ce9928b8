/*
 * Answers a calendar's questions about which days have an entry and passes day selections to the
 * library hub. Records are read on demand into a cache by month or, for steps and entriesArray(),
 * into a full list that also rebuilds the cache; getEntries() drops both. A selection runs from
 * selectDate() to the container, back through calendarSelectedDate() to askHubToShow(), and the
 * answer waits in m_lastAnswer for selectDate() to return. The hub may have the records read again
 * during a call, so a record is copied before it is handed over.
 */
#include "TWCalendarTarget.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWKOutlineView.h"
#include "TWTagManager.h"

namespace {

// How a day is kept in "Calendar Selections": the day alone, so no zone can move it.
const QString kStoredDayFormat = QStringLiteral("yyyy-MM-dd");

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

} // namespace

TWCalendarTarget::TWCalendarTarget(QObject* parent) : QObject(parent) {}

TWCalendarTarget::~TWCalendarTarget() = default;

void TWCalendarTarget::setParentPath(const QString& path)
{
    // Setting the same path keeps the records already read; call getEntries() to force a new read.
    if (path == m_parentPath)
        return;
    m_parentPath = path;
    getEntries();
}

void TWCalendarTarget::getEntries()
{
    // Nothing is read here. Pointers from recordOfDay() and references from recordsOfMonth() are
    // dead after this.
    m_monthRecords.clear();
    m_entriesArray.clear();
    m_allRead = false;
}

namespace {

// The key of the month cache: 2024-03-17 gives 2024-03-01. An invalid day gives an invalid date.
QDate monthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

QList<TWCalendarTarget::DayRecord> TWCalendarTarget::entriesArray() const
{
    return allRecords();
}

const QList<TWCalendarTarget::DayRecord>& TWCalendarTarget::allRecords() const
{
    if (m_allRead)
        return m_entriesArray;
    // Set before the hub is asked, so a call back into this method during the read returns at once
    // instead of reading again.
    m_allRead = true;
    m_entriesArray.clear();
    // Months read one by one earlier are dropped, or the loop below would append their records a
    // second time.
    m_monthRecords.clear();
    if (!m_libraryManager || m_parentPath.isEmpty())
        return m_entriesArray;
    for (const std::shared_ptr<PFEntry>& entry :
         m_libraryManager->entriesArrayForCalendarTarget(const_cast<TWCalendarTarget*>(this)))
        if (entry)
            m_entriesArray.append({entry, entry->entryDateAsRawCalendarDate()});
    // An entry without a valid date stays in the full list, and so counts as a step, but belongs
    // to no month and is not found by day.
    for (const DayRecord& record : std::as_const(m_entriesArray))
        if (record.date.isValid())
            m_monthRecords[monthOf(record.date)].append(record);
    return m_entriesArray;
}

const QList<TWCalendarTarget::DayRecord>& TWCalendarTarget::recordsOfMonth(const QDate& day) const
{
    static const QList<DayRecord> none;
    const QDate month = monthOf(day);
    if (const auto found = m_monthRecords.find(month); found != m_monthRecords.end())
        return found->second;
    // Once the whole list is read, a month without records has none.
    if (m_allRead || !m_libraryManager || m_parentPath.isEmpty())
        return none;
    // The key is created before the hub answers, so a month without entries is remembered as empty
    // and not asked for at each redraw.
    QList<DayRecord>& records = m_monthRecords[month];
    for (const std::shared_ptr<PFEntry>& entry :
         m_libraryManager->entriesOfMonthForCalendarTarget(const_cast<TWCalendarTarget*>(this), month))
        if (entry) {
            // The day is compared with the month asked for, so a record cannot end up under a key
            // where recordOfDay() would not look for it.
            const QDate date = entry->entryDateAsRawCalendarDate();
            if (monthOf(date) == month)
                records.append({entry, date});
        }
    return records;
}

const TWCalendarTarget::DayRecord* TWCalendarTarget::recordOfDay(const QDate& day) const
{
    // The container's selected day is invalid when nothing is selected; it is answered here
    // without asking the hub for a month.
    if (!day.isValid())
        return nullptr;
    for (const DayRecord& record : recordsOfMonth(day))
        if (record.date == day)
            return &record;
    return nullptr;
}

bool TWCalendarTarget::isOnScreen() const
{
    return m_calendarView && m_calendarView->isVisible();
}

// ---------------------------------------------------------------------------------------------
// The editor's changes

void TWCalendarTarget::addNewEntry(const std::shared_ptr<PFEntry>& entry, bool select)
{
    if (!entry)
        return;
    // Read again from the library, which has taken the entry in: an entry that replaced
    // another of its day stands alone there.
    getEntries();
    if (!select || !isOnScreen())
        return;
    selectDate(entry->entryDateAsRawCalendarDate());
    m_calendarView->setFocus();
}

void TWCalendarTarget::didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& entry,
                                                    const QDate& fromDate)
{
    if (!entry)
        return;
    // Whether the records had the day it left. A month not read yet is read after the library
    // has moved the entry: the day had a record when it still has one or when the entry is in
    // this journal now.
    const auto inJournalNow = [this, &entry] {
        const DayRecord* record = recordOfDay(entry->entryDateAsRawCalendarDate());
        return record && record->entry == entry;
    };
    // Must be taken before recordOfDay(fromDate), which reads that month and would make the count
    // 1.
    const bool monthWasRead = m_allRead || m_monthRecords.count(monthOf(fromDate)) > 0;
    // Example: an entry moves from 5 March to 2 April while March is unread. March, read now, has
    // nothing on the 5th, but inJournalNow() finds the entry on 2 April, so the day counts as
    // known.
    const bool known = recordOfDay(fromDate) != nullptr || (!monthWasRead && inJournalNow());
    // Only now, because the test above needs the records as they were before the move.
    getEntries();
    if (known && m_calendarView)
        selectDate(entry->entryDateAsRawCalendarDate());
}

// ---------------------------------------------------------------------------------------------
// Selecting days

std::shared_ptr<PFEntry> TWCalendarTarget::selectedEntry() const
{
    const DayRecord* record = m_calendarView ? recordOfDay(m_calendarView->selectedDate()) : nullptr;
    return record ? record->entry : nullptr;
}

bool TWCalendarTarget::selectDate(const QDate& day)
{
    if (!m_calendarView || !recordOfDay(day))
        return false;
    // The container tells calendarSelectedDate, which asks the hub; a refused day is put back.
    const int asksBefore = m_hubAsks;
    // Without this reset, a selection for which no hub is asked would return the answer of the one
    // before.
    m_lastAnswer = false;
    m_calendarView->selectDate(day);
    // Before the pane is first laid out (at launch the journal is chosen before the window
    // shows) the container has no months to tell, so the hub is asked here.
    if (m_hubAsks == asksBefore)
        if (const DayRecord* record = recordOfDay(day)) {
            // A copy, since the hub may call getEntries() while it answers, which frees the record
            // the pointer leads to.
            const DayRecord asked = *record;
            askHubToShow(asked);
        }
    return m_lastAnswer;
}

void TWCalendarTarget::step(int direction)
{
    // Held as a copy, because selectDate() below can have the records read again while this list
    // is still in use.
    const QList<DayRecord> records = allRecords();
    int current = -1;
    if (m_calendarView) {
        const QDate selected = m_calendarView->selectedDate();
        // With no valid selected day the loop does not run, and current stays -1.
        for (int i = 0; i < records.size() && selected.isValid(); ++i)
            if (records.at(i).date == selected) {
                current = i;
                break;
            }
    }
    // With three records and the last one selected, a step forward gives 3, which is past the end,
    // and beeps. current is tested on its own because -1 + 1 would otherwise pass as record 0.
    const int target = current + direction;
    if (current < 0 || target < 0 || target >= records.size()) {
        TWKOutlineView::beep();
        return;
    }
    if (!selectDate(records.at(target).date))
        TWKOutlineView::beep();
}

void TWCalendarTarget::selectPreviousEntry()
{
    step(-1);
}

void TWCalendarTarget::selectNextEntry()
{
    step(1);
}

bool TWCalendarTarget::askHubToShow(const DayRecord& record)
{
    if (!m_libraryManager)
        return false;
    // Counted before the answer is known, so selectDate() sees that the hub was asked even when it
    // refuses.
    ++m_hubAsks;
    // When the hub refuses a day and selects the previous one again, that inner call runs at depth
    // 2 and leaves m_lastAnswer alone. Only the outer call returns to 0 and stores its refusal.
    ++m_answerDepth;
    const bool shown = m_libraryManager->calendarTargetDidSelectEntry(this, record.entry, record.date);
    --m_answerDepth;
    if (m_answerDepth == 0)
        m_lastAnswer = shown;
    return shown;
}

void TWCalendarTarget::calendarSelectedDate(TWKCalendarView* calendar)
{
    if (!calendar)
        return;
    if (const DayRecord* record = recordOfDay(calendar->selectedDay())) {
        const DayRecord asked = *record; // the hub may read the journal again meanwhile
        askHubToShow(asked);
    }
}

bool TWCalendarTarget::calendarViewShouldSelectDate(TWKCalendarView* /*calendar*/, const QDate& date)
{
    // A day with an entry is selected and then shown (the hub is asked once, after the
    // selection); an empty day offers a new entry and stays unselected.
    if (recordOfDay(date))
        return true;
    // A null entry tells the hub that the day is empty. Its answer is not needed, as the day stays
    // unselected either way.
    if (m_libraryManager)
        m_libraryManager->calendarTargetDidSelectEntry(this, nullptr, date);
    return false;
}

bool TWCalendarTarget::calendarViewShouldDeleteDate(TWKCalendarView* /*calendar*/, const QDate& date)
{
    const DayRecord* found = recordOfDay(date);
    if (!found || !m_libraryManager)
        return false;
    // Copied because the hub's answer and the modal dialog both leave time for the records to be
    // read again.
    const DayRecord record = *found;
    if (!m_libraryManager->calendarTargetShouldDeleteEntry(this, record.entry, record.date))
        return false;
    const int answer =
        PlAlert::panel(QStringLiteral("Delete Selected Entry?"),
                       QStringLiteral("Are you sure you want to delete the selected entry? You "
                                      "cannot undo this action."),
                       QStringLiteral("Cancel"), QStringLiteral("Delete"), QString(),
                       PlAlert::Style::Critical)
            .runModal();
    // AlternateReturn is the second button, "Delete". The manager is tested again because other
    // events run while the dialog is open.
    if (answer != PlAlert::AlternateReturn || !m_libraryManager)
        return false;
    m_libraryManager->calendarTargetDidDeleteEntry(this, record.entry, record.date);
    return true;
}

bool TWCalendarTarget::calendarViewShouldMarkDate(TWKCalendarView* /*calendar*/, const QDate& date,
                                                  const QRectF& rect, QImage& accessoryImage)
{
    const DayRecord* record = recordOfDay(date);
    if (!record)
        return false;
    // With the tags switched off the day is still marked, only accessoryImage is left as it came.
    // A cell narrower than one pixel is truncated to 0 and raised to 1, so the image has a width.
    if (defaults().boolForKey(TWAppDefaultsKeys::showEntryTags) && record->entry)
        accessoryImage = TWTagManager::sharedManager()->colorSequenceImageWithSize(
            QSize(qMax(1, int(rect.width())), tagStripHeight), record->entry->entryTags(), true);
    return true;
}

QString TWCalendarTarget::calendarViewAccessibleDescriptionOfDate(TWKCalendarView* /*calendar*/,
                                                                  const QDate& date)
{
    const DayRecord* record = recordOfDay(date);
    if (!record)
        return {};
    const QStringList tagNames =
        record->entry ? TWTagManager::sharedManager()->namesForTagIDs(record->entry->entryTags())
                      : QStringList();
    if (tagNames.isEmpty())
        return QStringLiteral("has entry");
    return QStringLiteral("has entry, tags: %1").arg(tagNames.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------------------------------------
// The stored day

bool TWCalendarTarget::recoverSelectionFromDefaults()
{
    // Read before it is set on the next line. The flag is shared with the entries outline and is
    // used up even when there is no view to restore.
    const bool firstRestore = !TWEntriesDelegate::firstRestoreDone();
    TWEntriesDelegate::setFirstRestoreDone(true);
    if (!m_calendarView)
        return false;
    const QString name = PlFileUtil::lastPathComponent(m_parentPath);
    const QVariant stored = defaults().dictionaryForKey(TWAppDefaultsKeys::calendarSelections).value(name);
    const QDate day = QDate::fromString(stored.toString(), kStoredDayFormat);
    // The setting can hold back only the first restore; at later journal switches the stored day
    // is selected whatever it says.
    const bool honoured = !firstRestore || defaults().boolForKey(TWAppDefaultsKeys::showLastEntryAtLaunch);
    if (name.isEmpty() || !day.isValid() || !honoured || !recordOfDay(day)) {
        // Clears the day that the journal shown before may have left selected.
        m_calendarView->selectDate(QDate());
        return false;
    }
    return selectDate(day);
}

void TWCalendarTarget::recordSelectionInDefaults()
{
    if (m_parentPath.isEmpty())
        return;
    // The whole dictionary is read, changed for this journal's folder name and written back, which
    // keeps the other journals' days.
    QVariantMap selections = defaults().dictionaryForKey(TWAppDefaultsKeys::calendarSelections);
    const QDate day = m_calendarView ? m_calendarView->selectedDate() : QDate();
    // With nothing selected, the day stored earlier stays.
    if (day.isValid())
        selections.insert(PlFileUtil::lastPathComponent(m_parentPath), day.toString(kStoredDayFormat));
    defaults().setObject(selections, TWAppDefaultsKeys::calendarSelections);
}
