#pragma once

#include <QList>

class QWidget;

// Child windows: a window attached to another moves with it and stays above it, as a panel
// fastened to a window's edge does. Removing the child detaches it: from then on it stays where it
// is when its parent moves. A parent or child that is destroyed is removed by itself.
namespace PlChildWindow {

// Attaches `child` to `parent` (both top-level windows); a child has one parent at a time.
void addChildWindow(QWidget* parent, QWidget* child);
void removeChildWindow(QWidget* parent, QWidget* child);
// The window `child` is attached to, or nullptr.
QWidget* parentWindow(const QWidget* child);
QList<QWidget*> childWindows(const QWidget* parent);

} // namespace PlChildWindow
