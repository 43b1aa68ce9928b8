#pragma once

#include "PlDrawer.h"

#include <QObject>
#include <QPointer>

#include <memory>

class TWJournal;
class TWLibraryManager;
class QWidget;

// The notes drawer's controller. The main controller creates it when the drawer is first
// toggled, gives it its back pointer and the library hub, and loads the window description
// "NoteDrawer" with it as owner; the controller then opens its drawer on the main window, on the
// edge that "Notes Drawer Open On Edge" names (1 right, else left), "NotesDrawerWidth" wide (300
// when absent or not above 0). The user cannot drag the drawer shut; it closes only through the
// command. When it has closed, the main window gets back the room it made and the controller
// goes away, so every opening after a close starts with a new one.
//
// The drawer's content (the entry's note and the journals folder's scratch pad) is still empty:
// the notes drawer work fills it.
class TWJournalNotes : public QObject, public PlDrawerDelegate
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("NoteDrawer"); }

    explicit TWJournalNotes(QObject* parent = nullptr);
    // Clears the main controller's reference.
    ~TWJournalNotes() override;

    // Loads "NoteDrawer" with this controller as owner; false when it cannot be loaded (the
    // loader logs "Failed to load NoteDrawer.nib").
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);
    TWLibraryManager* libraryManager() const;
    void setLibraryManager(TWLibraryManager* manager);

    // The drawer while it is open (and closing); nothing before the first opening and after the
    // close.
    PlDrawer* notesDrawer() const;
    QWidget* drawerView() const { return m_drawerView; }

    void openNotesDrawer();
    void closeNotesDrawer();

    bool drawerShouldClose(PlDrawer* drawer) override;
    void drawerWillClose(PlDrawer* drawer) override;
    void drawerDidClose(PlDrawer* drawer) override;

private:
    QPointer<TWJournal> m_twJournal;
    QPointer<TWLibraryManager> m_libraryManager;
    QPointer<QWidget> m_drawerView; // owned: deleted with the controller
    std::unique_ptr<PlDrawer> m_notesDrawer;
    bool m_closed = false;
};
