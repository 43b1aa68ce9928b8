#pragma once

#include "PlDelegatePointer.h"

#include <QMainWindow>

// What the main window asks and tells its delegate, the main controller.
class TWMainWindowDelegate
{
public:
    virtual ~TWMainWindowDelegate() = default;
    // The close button or the close command; false keeps the window (it may order itself out).
    virtual bool windowShouldClose(QWidget* window) = 0;
    // The window really closes.
    virtual void windowWillClose(QWidget* window) = 0;
    virtual void windowDidBecomeKey(QWidget* window) = 0;
};

// The main journal window: the library pane beside the entry area, and the menus. The main
// window description's loader creates it and puts the loaded content and menu bar into it; the
// main controller is its delegate. It has no toolbar and no drawers yet: the main window panes,
// menus and toolbar work adds them.
class TWMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TWMainWindow(QWidget* parent = nullptr);

    TWMainWindowDelegate* delegate() const { return m_delegate; }
    void setDelegate(TWMainWindowDelegate* delegate) { m_delegate = delegate; }

    // The frame is kept in the user defaults under this name (PlWindowFrame).
    bool setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const;

    // Shows the window in front of the others and gives it the keyboard focus.
    void makeKeyAndOrderFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    PlDelegatePointer<TWMainWindowDelegate> m_delegate;
};
