#pragma once

#include <QRect>
#include <QWidget>

class QMetaObject;

// View-tree lookups and a stepped frame animation for widgets.
namespace TWKViewExtensions {

// The nearest ancestor (starting with the direct parent widget) that is of the class or a
// subclass of it; nullptr when none is.
QWidget* firstSuperviewOfClass(const QWidget* view, const QMetaObject& metaObject);
template <typename T> T* firstSuperviewOfClass(const QWidget* view)
{
    return static_cast<T*>(firstSuperviewOfClass(view, T::staticMetaObject));
}

// Deletes every child widget, the last first. No repaint is asked for.
void removeAllSubviews(QWidget* view);

// Moves and resizes the widget to `frame` (in its parent's coordinates) in steps of at most 8
// points per coordinate, one step every 0.02 s, the first as soon as the event loop runs. A new
// animation of the same widget replaces one that is still running.
void animateToFrame(QWidget* view, const QRect& frame);

// One step of the animation: each of width, height, x and y moves towards the target by at most
// 8 points; the widget gets the new frame and is marked for display. True when it has arrived.
bool animateFrameOneStep(QWidget* view, const QRect& frame);

} // namespace TWKViewExtensions

// One step of one coordinate: current plus (or minus) step when that does not pass the target,
// otherwise the target itself.
float NewDimensionFromCurrentDimension(float current, float target, float step);
