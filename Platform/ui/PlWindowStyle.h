#pragma once

class QWidget;

// Window looks that controls draw differently in. A window with the textured background (the
// main journal window) gets dark edge lines on some dividers and bars.
namespace PlWindowStyle {

void setTexturedBackground(QWidget* window, bool textured);
// True when the top-level window of `widget` has the textured background.
bool hasTexturedBackground(const QWidget* widget);

} // namespace PlWindowStyle
