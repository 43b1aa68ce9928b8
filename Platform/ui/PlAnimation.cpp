/*
 * Runs at most one progress animation per window, feeding a step function values up to 1.0 and
 * then calling an end function. A table keyed by window holds the animation and its callbacks. A
 * timed end and an early finish() both go through complete(), while a destroyed window only loses
 * its entry. A new run() first completes the one before it.
 */
#include "PlAnimation.h"

#include <QHash>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace {

bool s_enabled = true;

struct Running
{
    QPointer<QVariantAnimation> animation;
    const QObject* identity = nullptr; // the animation, still comparable once it is gone
    PlAnimation::Step step;
    PlAnimation::Finished finished;
};

QHash<const QWidget*, Running>& runningAnimations()
{
    static QHash<const QWidget*, Running> running;
    return running;
}

// Takes the window's animation out of the table before its end runs, so that the end may start
// another animation on the same window.
void complete(const QWidget* window)
{
    Running running = runningAnimations().take(window);
    if (running.animation) {
        // Disconnecting first keeps the handlers from acting on this animation again once its
        // entry is gone.
        running.animation->disconnect();
        running.animation->stop();
        // Deletion is deferred because this may be running inside the animation's own finished
        // signal.
        running.animation->deleteLater();
    }
    if (running.step)
        running.step(1.0);
    if (running.finished)
        running.finished();
}

} // namespace

namespace PlAnimation {

bool isEnabled()
{
    return s_enabled;
}

void setEnabled(bool enabled)
{
    s_enabled = enabled;
}

bool isRunning(const QWidget* window)
{
    return runningAnimations().contains(window);
}

void finish(QWidget* window)
{
    if (isRunning(window))
        complete(window);
}

void run(QWidget* window, Step step, Finished finished, bool animate)
{
    if (!window)
        return;
    finish(window);
    // Without animation both callbacks run before run() returns, so callers must be ready for
    // either timing.
    if (!animate || !s_enabled || !window->isVisible()) {
        if (step)
            step(1.0);
        if (finished)
            finished();
        return;
    }

    auto* animation = new QVariantAnimation(window);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Must be in place before start(), as the handlers look up their callbacks by window.
    runningAnimations().insert(window, Running{animation, animation, step, finished});
    const QWidget* key = window;
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [key](const QVariant& value) {
        // Works on a copy, since the step may finish or replace the animation and so remove the
        // entry.
        const Running running = runningAnimations().value(key);
        if (running.step && value.toReal() < 1.0)
            running.step(value.toReal());
    });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [key] { complete(key); });
    // The animation is a child of the window: a window destroyed mid-way takes it along, and its
    // end never runs on a dead window.
    QObject::connect(animation, &QObject::destroyed, [key, animation] {
        const auto it = runningAnimations().constFind(key);
        // A newer animation may hold the entry by now; only the one being destroyed may remove it.
        if (it != runningAnimations().constEnd() && it->identity == animation)
            runningAnimations().remove(key);
    });
    animation->start();
}

void setWindowGeometry(QWidget* window, const QRect& geometry, bool animate)
{
    if (!window)
        return;
    // Done before the geometry is read: a move from 100 to 300 interrupted by one to 500 starts at
    // 300, not midway.
    finish(window);
    const QRect start = window->geometry();
    QPointer<QWidget> target(window);
    run(
        window,
        [target, start, geometry](qreal progress) {
            if (!target)
                return;
            // From 100 to 300, a progress of 0.25 gives 150, and 1.0 gives exactly 300.
            auto between = [progress](int from, int to) { return from + qRound((to - from) * progress); };
            target->setGeometry(between(start.x(), geometry.x()), between(start.y(), geometry.y()),
                                between(start.width(), geometry.width()),
                                between(start.height(), geometry.height()));
        },
        {}, animate);
}

} // namespace PlAnimation
