#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <memory>

class PFEntry;
class QWidget;

// The entry editor as the library hub sees it: what the hub asks before the shown entry is
// replaced and what it shows after a selection moved. The main controller implements it; tests
// record it. The last group reaches editor work that comes later: each does nothing until then.
class TWLibraryDisplayTarget
{
public:
    virtual ~TWLibraryDisplayTarget() = default;

    // Whether the shown entry may be left: nothing unsaved, saved, or "Don't Save".
    virtual bool checkAndSaveIfNeeded() = 0;
    virtual void displayEntry(const std::shared_ptr<PFEntry>& entry, int sessionIndex,
                              bool numberOfRowsChanged) = 0;
    virtual void displayMultipleEntries(const QList<std::shared_ptr<PFEntry>>& entries,
                                        bool numberOfRowsChanged) = 0;
    // The current journal's title page in place of an entry.
    virtual void clearTextViewForNewSelection() = 0;

    virtual void displaySessionInCurrentEntry(int /*sessionIndex*/) {}
    virtual void displayNewSessionInCurrentEntry() {}
    virtual void runNewEntryWindowForDate(const QDate& /*date*/, const QString& /*textToCopy*/) {}
    virtual void runNewEntryWindowForEntryTemplate(const QString& /*templateName*/, const QDate& /*date*/) {}
    // The entry manager's: delete a session of the shown entry (asking the user first), tags of
    // the shown entry changed, show or hide the tag panel in a view.
    virtual void deleteSessionAtIndex(int /*sessionIndex*/) {}
    virtual void entryTagsDidChange() {}
    virtual void toggleTagPanelInView(QWidget* /*view*/) {}
};
