/*
 * Gives library tests their input, their observers and their clicks. Entries are saved to a
 * journal folder on disk, and the recording classes stand in for the editor and the history,
 * turning each call they receive into a short string that a test can compare in order. The click
 * helpers translate a row or a calendar day into a point inside the widget and send mouse events
 * there, so the view's own event handling runs before the helper returns.
 */
#pragma once

// Helpers of the library tests: entries written through PFEntry, a recording editor side, a
// recording history and mouse clicks on list rows.

#include "PFEntry.h"
#include "PlAttributedString.h"
#include "TWKCalendarContainer.h"
#include "TWKOutlineView.h"
#include "TWKOutlineViewExtensions.h"
#include "TWKTableView.h"
#include "TWLibraryDisplayTarget.h"
#include "TWLibraryHistoryManager.h"

#include <QDate>
#include <QDir>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace LibraryTest {

// Writes an entry of the day into the journal with sessions of those titles; its package path.
inline QString writeEntry(const QString& journal, const QDate& day,
                          const QStringList& titles = {QStringLiteral("Main")})
{
    // The first title is used up here; value(0) yields an empty string for an empty list, where
    // at(0) would be out of range.
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(day, journal, titles.value(0));
    if (!entry)
        return {};
    entry->setMainEntryData(QVariant::fromValue(PlAttributedString(QStringLiteral("Text"))));
    // Starts at 1 because title 0 already went into creating the entry. Each further session has
    // its own title as its text, while the first holds "Text".
    for (int i = 1; i < titles.size(); ++i)
        entry->addSessionWithTitle(titles.at(i), QVariant::fromValue(PlAttributedString(titles.at(i))));
    // An empty path means failure, whether the entry could not be created or not saved, so callers
    // should check it before use.
    return entry->saveEntryData() ? entry->packagePath() : QString();
}

inline QString dayText(const std::shared_ptr<PFEntry>& entry)
{
    return entry ? entry->entryDate().toString(Qt::ISODate) : QStringLiteral("none");
}

// The editor side as the hub sees it, writing down every call. The save check answers
// `mayLeave`, after `whileChecking` ran (a test's pending save).
class RecordingDisplay : public TWLibraryDisplayTarget
{
public:
    bool mayLeave = true;
    // Runs after "check" is recorded and before mayLeave is read, so it may still change the
    // answer, and calls it causes are listed after "check".
    std::function<void()> whileChecking;
    QStringList calls;

    // Matches by prefix: "display" counts displays of any day, "session" leaves out "new session",
    // and "new" counts both new sessions and new entries.
    int count(const QString& prefix) const
    {
        int found = 0;
        for (const QString& call : calls)
            found += call.startsWith(prefix) ? 1 : 0;
        return found;
    }

    bool checkAndSaveIfNeeded() override
    {
        calls.append(QStringLiteral("check"));
        if (whileChecking)
            whileChecking();
        return mayLeave;
    }
    bool displayEntry(const std::shared_ptr<PFEntry>& entry, int sessionIndex,
                      bool numberOfRowsChanged) override
    {
        // Reads for example "display 2024-03-15 0 same"; a null entry gives "none" in place of the
        // day.
        calls.append(QStringLiteral("display %1 %2 %3")
                         .arg(dayText(entry))
                         .arg(sessionIndex)
                         .arg(numberOfRowsChanged ? QStringLiteral("changed") : QStringLiteral("same")));
        return true;
    }
    bool displayMultipleEntries(const QList<std::shared_ptr<PFEntry>>& entries,
                                bool numberOfRowsChanged) override
    {
        QStringList days;
        for (const std::shared_ptr<PFEntry>& entry : entries)
            days.append(dayText(entry));
        // Days are joined without spaces, as in "multiple 2024-03-15,2024-03-16 changed", in the
        // order the entries arrive.
        calls.append(QStringLiteral("multiple %1 %2")
                         .arg(days.join(QLatin1Char(',')),
                              numberOfRowsChanged ? QStringLiteral("changed") : QStringLiteral("same")));
        return true;
    }
    bool clearTextViewForNewSelection() override
    {
        calls.append(QStringLiteral("clear"));
        return true;
    }
    void displaySessionInCurrentEntry(int sessionIndex) override
    {
        calls.append(QStringLiteral("session %1").arg(sessionIndex));
    }
    void displayNewSessionInCurrentEntry() override { calls.append(QStringLiteral("new session")); }
    void runNewEntryWindowForDate(const QDate& date, const std::optional<PlAttributedString>&) override
    {
        // Only the date is recorded; the optional text is dropped, so a test cannot check it here.
        calls.append(QStringLiteral("new entry %1").arg(date.toString(Qt::ISODate)));
    }
    void deleteSessionAtIndex(int sessionIndex) override
    {
        calls.append(QStringLiteral("delete session %1").arg(sessionIndex));
    }
};

// Keeps just the day of each entry, so two entries of the same day look alike in the list.
class RecordingHistory : public TWLibraryHistoryManager
{
public:
    QStringList entries;
    void updateHistoryWithEntry(const std::shared_ptr<PFEntry>& entry) override
    {
        entries.append(dayText(entry));
    }
};

inline void sendMouse(QWidget* target, QEvent::Type type, const QPoint& point,
                      Qt::KeyboardModifiers modifiers)
{
    // Qt separates the button that caused an event from those held down. A move has no causing
    // button but reports the left one as held, making it a drag; a release names the left button
    // with none held any more.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), target->mapToGlobal(QPointF(point)), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// Two calls in a row stay two single clicks: events sent directly bypass the step where Qt
// recognises double clicks.
inline void click(QWidget* target, const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(target, QEvent::MouseButtonPress, point, modifiers);
    sendMouse(target, QEvent::MouseButtonRelease, point, modifiers);
}

// A click on a row of an outline, in a column.
inline void clickRow(TWKOutlineView* outline, int row, int column = 0,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The point is taken from the cell's rectangle in the viewport, which is also the widget that
    // receives the events. Nothing scrolls the row into view first.
    const QModelIndex item = outline->itemAtRow(row).siblingAtColumn(column);
    click(outline->viewport(), outline->visualRect(item).center(), modifiers);
}

// The text of each row of the outline, in row order.
inline QStringList rowNames(TWKOutlineView* outline)
{
    QStringList names;
    for (const QModelIndex& item : TWKOutlineViewExtensions::itemsArray(outline))
        names.append(item.data().toString());
    return names;
}

// A click on a day of the calendar container: on the calendar that shows its month.
inline void clickDay(TWKCalendarContainer* container, const QDate& day)
{
    for (TWKCalendarView* calendar : container->calendarViews()) {
        if (calendar->visibleMonth().year() != day.year() || calendar->visibleMonth().month() != day.month())
            continue;
        const QDate first(day.year(), day.month(), 1);
        // Sunday is 7 in Qt, so % 7 moves it to column 0. For 15 March 2024 the first is a Friday
        // (5), giving 5 + 15 - 1 = 19: column 19 % 7 = 5, row 19 / 7 = 2. Adding 0.5 to each aims
        // at the middle of the cell.
        const int index = first.dayOfWeek() % 7 + day.day() - 1; // the grid starts on Sunday
        const QRectF body = calendar->gridBodyRect();
        const QPointF centre(body.x() + (index % 7 + 0.5) * calendar->columnWidth(),
                             body.y() + (index / 7 + 0.5) * calendar->rowHeight());
        QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return;
    }
    // Reached only when no calendar matched. QFAIL marks the test as failed but returns from this
    // helper alone, so the calling test goes on unless it checks.
    QFAIL("no calendar shows the month of the day");
}

inline void clickTableRow(TWKTableView* table, int row, int column = 0)
{
    click(table->viewport(), table->visualRect(table->model()->index(row, column)).center());
}

} // namespace LibraryTest
