#pragma once

#include "PlAttributedString.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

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
    // Each display answers whether it now shows what was asked. An edited entry is replaced only
    // after the save check let it go; on its no nothing changes, and the pane that reported the
    // selection puts its previous rows back without asking again.
    virtual bool displayEntry(const std::shared_ptr<PFEntry>& entry, int sessionIndex,
                              bool numberOfRowsChanged) = 0;
    virtual bool displayMultipleEntries(const QList<std::shared_ptr<PFEntry>>& entries,
                                        bool numberOfRowsChanged) = 0;
    // The current journal's title page in place of an entry.
    virtual bool clearTextViewForNewSelection() = 0;
    // The entry the editor holds (none on the title page and for several entries). A tree read
    // again takes this object for its package, so that what the editor holds stays the one entry.
    virtual std::shared_ptr<PFEntry> shownEntry() const { return nullptr; }

    virtual void displaySessionInCurrentEntry(int /*sessionIndex*/) {}
    virtual void displayNewSessionInCurrentEntry() {}
    // The new-entry sheet for a day, with a text to start the entry with or none.
    virtual void runNewEntryWindowForDate(const QDate& /*date*/,
                                          const std::optional<PlAttributedString>& /*textToCopy*/)
    {
    }
    virtual void runNewEntryWindowForEntryTemplate(const QString& /*templateName*/, const QDate& /*date*/) {}
    // The sheet that moves an entry to another day (its save check first).
    virtual void changeDateOfEntry(const std::shared_ptr<PFEntry>& /*entry*/) {}
    // The entry manager's: delete a session of the shown entry (asking the user first), tags of
    // the shown entry changed, show or hide the tag panel in a view.
    virtual void deleteSessionAtIndex(int /*sessionIndex*/) {}
    virtual void entryTagsDidChange() {}
    virtual void toggleTagPanelInView(QWidget* /*view*/) {}
};
