#pragma once

#include <QRect>

#include <functional>

class QWidget;

// The short animations of windows and the panels inside them (a drawer's slide, a window that
// makes room for a pane). One process-wide switch turns them all off; tests do, and then every
// change happens at once, before the call returns.
//
// A window has at most one animation at a time: starting another one on it first finishes the
// running one (its last step and its end run at once), so changes never fight over a window's
// geometry. An animation also runs at once when the window is not visible: a window whose screen
// and frame are not settled yet gets its final geometry straight away.
namespace PlAnimation {

bool isEnabled();
void setEnabled(bool enabled);

// Length of every animation, in milliseconds.
inline constexpr int durationMs = 150;

using Step = std::function<void(qreal progress)>;
using Finished = std::function<void()>;

// Calls `step` with the progress from 0 to 1 (the last call always with exactly 1), then
// `finished`. With `animate` false, animations off or the window hidden, both run before this
// returns.
void run(QWidget* window, Step step, Finished finished = {}, bool animate = true);
// Runs the window's animation to its end at once; nothing when none is running.
void finish(QWidget* window);
bool isRunning(const QWidget* window);

// Moves and resizes a top-level window to `geometry` (client geometry, as QWidget::geometry()).
void setWindowGeometry(QWidget* window, const QRect& geometry, bool animate = true);

} // namespace PlAnimation
