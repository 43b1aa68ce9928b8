#pragma once

#include <QMainWindow>

// The main journal window: the library pane beside the entry area, and the menus. The main
// window description's loader creates it and puts the loaded content and menu bar into it; the
// main controller is its delegate. It has no toolbar and no drawers yet: the main window panes,
// menus and toolbar work adds them.
class TWMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TWMainWindow(QWidget* parent = nullptr);

    // The frame is kept in the user defaults under this name (PlWindowFrame).
    bool setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const;

    // Shows the window in front of the others and gives it the keyboard focus.
    void makeKeyAndOrderFront();
};
