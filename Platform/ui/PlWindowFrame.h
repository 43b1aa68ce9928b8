#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Window frames kept under a name in the user defaults, so that a window comes back where the
// user left it. The frame is stored under "NSWindow Frame " followed by the name as the text
// "x y w h sx sy sw sh": the window's geometry and the available area of its screen, in the
// desktop's own coordinates (origin top left). The stored geometry leaves out the window's open
// drawers (PlDrawer), which make their room again when they open.
namespace PlWindowFrame {

// Gives the window the frame stored under the name (when there is one that still lies on a
// screen) and stores its frame there whenever it moves or is resized while shown. An empty name
// stops that. False, with nothing changed, when another live window already uses the name.
bool setFrameAutosaveName(QWidget* window, const QString& name);
QString frameAutosaveName(const QWidget* window);
// Stores the window's frame under its name now: a frame the program gives a window before it is
// shown is otherwise stored only once the window moves or is resized.
void storeFrame(const QWidget* window);

QString defaultsKeyForName(const QString& name);
// The frame text of a geometry on a screen area, and the geometry read back from such a text
// (an invalid rectangle when the text is not a frame).
QString frameDescriptor(const QRect& geometry, const QRect& screenArea);
QRect geometryFromDescriptor(const QString& descriptor);

} // namespace PlWindowFrame
