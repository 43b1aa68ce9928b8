#pragma once

#include "PlAttributedString.h"
#include "PlDrawer.h"
#include "TWEntryView.h"
#include "TWKSegmentedControl.h"

#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>

#include <functional>

#include <memory>
#include <optional>

class PFEntry;
class TWJournal;
class TWLibraryManager;
class QTimer;
class QWidget;

// The notes drawer's controller. The drawer has two pages, switched by a segmented control: the
// note of the shown entry (page 1) and the scratch pad shared by the whole journals folder
// (page 0). The note reaches the entry only through the entry manager's save, which takes
// textData() while this controller exists; the scratch pad is written to its file at every change.
//
// The main controller creates the controller when the drawer is first toggled, gives it its back
// pointer and the library hub, and loads the window description "NoteDrawer" with it as owner;
// the controller then opens its drawer on the main window, on the edge that "Notes Drawer Open On
// Edge" names (1 right, else left), "NotesDrawerWidth" wide (300 when absent or not above 0).
// The user cannot drag the drawer shut; it closes only through the command, which first saves an
// edited note. When it has closed, the main window gets back the room it made and the
// controller goes away, so every opening after a close starts with a new one.
//
// The note page belongs to the entry the editor shows: with one entry it shows and edits that
// entry's note, with none it is empty and read-only, with several it shows their joined notes,
// which are never tracked or saved. A note that cannot be read shows an empty read-only page and
// is never written over. Edits mark the main window like edits of a session: the mark follows
// the note document's modified flag (an undo back to the saved text clears it).
class TWJournalNotes : public QObject, public PlDrawerDelegate, public TWEntryViewDelegate
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("NoteDrawer"); }
    static QString checkboxUndoActionName() { return QStringLiteral("Checkbox Change"); }
    // The segments of the mode control and the pages.
    static constexpr int scratchPadPage = 0;
    static constexpr int notePage = 1;

    explicit TWJournalNotes(QObject* parent = nullptr);
    // Clears the main controller's reference.
    ~TWJournalNotes() override;

    // Loads "NoteDrawer" with this controller as owner and sets it up: the page last shown, the
    // insert menu, the scratch pad; false when it cannot be loaded (the loader logs "Failed to
    // load NoteDrawer.nib").
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);
    TWLibraryManager* libraryManager() const;
    void setLibraryManager(TWLibraryManager* manager);

    // The drawer while it is open (and closing); nothing before the first opening and after the
    // close.
    PlDrawer* notesDrawer() const;
    QWidget* drawerView() const { return m_drawerView; }
    TWEntryView* noteView() const { return m_noteView; }
    TWEntryView* scratchView() const { return m_scratchView; }
    QLabel* titleField() const { return m_titleField; }
    TWKSegmentedControl* modeSelect() const { return m_modeSelect; }
    QStackedWidget* noteScratchTabView() const { return m_noteScratchTabView; }
    QMenu* entryViewMenu() const { return m_entryViewMenu; }

    void openNotesDrawer();
    // Saves an edited note first ("Sync When Saving" decides the sync); when that save fails the
    // drawer stays open with the note marked, and the answer is false.
    bool closeNotesDrawer();

    bool drawerShouldClose(PlDrawer* drawer) override;
    void drawerWillClose(PlDrawer* drawer) override;
    void drawerDidClose(PlDrawer* drawer) override;

    // Edit tracking: on while the note page shows one entry's note, off for the scratch pad and
    // while several entries are shown.
    void entrySelectionBecameMultiple();
    void entrySelectionBecameSingle();
    void registerWithNotificationCenter();
    void resignNotificationObserver();
    bool isTracking() const { return !m_trackingConnections.isEmpty(); }
    void setDocumentEdited(bool edited);
    bool isDocumentEdited() const { return m_isDocumentEdited; }

    // Shows page `segment` (the mode control's action).
    void noteModeSelect(int segment);
    int shownPage() const;

    // Saves the shown entry now, then the note is clean and its undo steps are gone.
    void saveNoteFile();
    // The note's bytes by the note storage rule, for `entry`: nothing unless the note page shows
    // that entry's note and could read it.
    std::optional<QByteArray> textData(const PFEntry* entry) const;
    // The shown entry's stored note as text: nothing without a note or when it cannot be read.
    std::optional<PlAttributedString> noteText() const;
    QString pathForScratchPadFile() const;
    // The stored scratch pad: the settings' copy while a write of the file failed, else the
    // file, else an empty text.
    PlAttributedString scratchPadText() const;
    QString noteTitle() const;
    void clearNoteView();
    // The shown entry changed, or none is shown.
    void updateDrawerView();
    // Several entries: their joined notes.
    void displayMultipleEntriesText(const PlAttributedString& text);
    void setNoteViewBackgroundColor(const QColor& color);
    // Whether the note page holds a stored note that could not be read (shown empty, read-only).
    bool noteIsUnreadable() const { return m_noteUnreadable; }

    // The views' delegate.
    void textDidChange(TWEntryView* view) override;
    bool textViewClickedOnLink(TWEntryView* view, const QString& link, int characterIndex) override;
    void textViewClickedOnCell(TWEntryView* view, int characterIndex) override;
    void insertGraphicFromPath(const QString& path) override;
    void insertCheckbox() override;
    void entryViewColorPanelDidChangeBackgroundColor(TWEntryView* view, const QColor& color) override;
    double hyphenationFactor() override;
    void setHyphenationFactor(double factor) override;
    // The checkbox at `index` shows the named picture; one undo step.
    void changeCheckboxStateInView(TWEntryView* view, const QString& imageName, int index);

private:
    void awakeFromNib();
    std::shared_ptr<PFEntry> shownEntry() const;
    int numberOfSelectedEntries() const;
    void showNoteOfEntry(const std::shared_ptr<PFEntry>& entry);
    // A change of the note view that is not the user's: not tracked, and the note stays clean.
    void withoutTracking(const std::function<void()>& change);
    void attachNoteView();
    void detachNoteView();
    void writeScratchPad();
    // Writes what the scratch pad holds now when a write is still to come.
    void flushScratchPad();
    // The focused one of the two views (the note view when neither has the focus).
    TWEntryView* insertionView() const;
    // The attributes at the insertion point (the character before it at the end), with their
    // paragraph's; the system font of 11 points in an empty text.
    PlCharAttributes insertionAttributes(TWEntryView* view, PlParagraphAttributes* paragraph) const;

    QPointer<TWJournal> m_twJournal;
    QPointer<TWLibraryManager> m_libraryManager;
    QPointer<QWidget> m_drawerView; // owned: deleted with the controller
    QPointer<TWEntryView> m_noteView;
    QPointer<TWEntryView> m_scratchView;
    // Typing writes the scratch pad once it pauses, not at every keystroke.
    QTimer* m_scratchPadWrite = nullptr;
    QPointer<QLabel> m_titleField;
    QPointer<QStackedWidget> m_noteScratchTabView;
    QPointer<TWKSegmentedControl> m_modeSelect;
    QPointer<QMenu> m_entryViewMenu;
    std::unique_ptr<PlDrawer> m_notesDrawer;
    bool m_closed = false;

    // The entry whose note the note page shows; none for no entry and for several.
    std::weak_ptr<PFEntry> m_noteEntry;
    bool m_noteUnreadable = false;
    bool m_multipleSelection = false;
    bool m_isDocumentEdited = false;
    QList<QMetaObject::Connection> m_trackingConnections;
};
