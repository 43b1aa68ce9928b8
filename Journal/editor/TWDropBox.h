#pragma once

#include "PlDrawer.h"

#include <QObject>
#include <QPointer>

#include <memory>

class TWJournal;
class QWidget;

// The drop box's controller. The main controller creates it when the drop box is first toggled
// and loads the window description "DropBox" with it as owner, then gives it its back pointer;
// the controller opens its drawer on the main window, on the edge opposite to the notes drawer's
// ("Notes Drawer Open On Edge" 1: left, else right), as wide as the "Box Width" of "Drop Box
// Settings" (250 when absent), and writes that width back when the drawer closes. When the
// drawer has closed, the main window gets back the room it made and the controller goes away.
//
// The drawer's content (the files of the journals folder's "DropBox" folder, their preview and
// editor) is still empty: the drop box work fills it.
class TWDropBox : public QObject, public PlDrawerDelegate
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("DropBox"); }

    explicit TWDropBox(QObject* parent = nullptr);
    // Clears the main controller's reference.
    ~TWDropBox() override;

    // Loads "DropBox" with this controller as owner; false when it cannot be loaded (the loader
    // logs "Failed to load DropBox.nib").
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    // The drawer while it is open (and closing); nothing before the first opening and after the
    // close.
    PlDrawer* dropBoxDrawer() const;
    QWidget* dropBoxView() const { return m_dropBoxView; }

    void openDrawer();
    void closeDrawer();

    void drawerWillClose(PlDrawer* drawer) override;
    void drawerDidClose(PlDrawer* drawer) override;

private:
    QPointer<TWJournal> m_twJournal;
    QPointer<QWidget> m_dropBoxView; // owned: deleted with the controller
    std::unique_ptr<PlDrawer> m_dropBoxDrawer;
    bool m_closed = false;
};
