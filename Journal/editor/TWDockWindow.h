#pragma once

#include <QWidget>

// The dock of full-screen writing: a translucent panel that slides in over an edge of the
// full-screen window. A child of that window rather than a window of its own, so it slides the
// same on X11, Wayland and offscreen. It draws nothing itself: its content view does.
class TWDockWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TWDockWindow(QWidget* parent = nullptr);
};
