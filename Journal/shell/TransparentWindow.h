#pragma once

#include <QWidget>

// A clear borderless window that floats above the others (a tool window that stays on top) with
// a shadow where the window system draws one; any click in it closes it. Its clear background
// shows through only with a compositing window manager; without one the window system fills it.
class TransparentWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TransparentWindow(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
