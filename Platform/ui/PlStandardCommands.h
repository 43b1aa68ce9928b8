#pragma once

// The commands every window has, carried out on the key window (QApplication::activeWindow())
// and its focused widget, as the desktop's standard items: "undo:", "redo:", "cut:", "copy:",
// "paste:", "selectAll:" on a focused line edit or text view (enabled when the widget can do it
// now), and "performMiniaturize:" (minimise) and "performZoom:" (maximise or restore) on the key
// window. install() registers their receivers with PlCommands once.
namespace PlStandardCommands {

void install();

} // namespace PlStandardCommands
