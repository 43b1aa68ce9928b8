#include "TWKViewExtensions.h"

#include <QMetaObject>
#include <QTimer>

float NewDimensionFromCurrentDimension(float current, float target, float step)
{
    if (current < target)
        return current + step <= target ? current + step : target;
    if (current > target)
        return current - step >= target ? current - step : target;
    return current;
}

namespace TWKViewExtensions {

namespace {
// The timer of a running animation is a child of its widget with this name, so a new animation
// finds and stops it, and it goes away with the widget.
const char animationTimerName[] = "TWKViewExtensions.frameAnimation";
constexpr float stepLength = 8.0f;
} // namespace

QWidget* firstSuperviewOfClass(const QWidget* view, const QMetaObject& metaObject)
{
    for (QWidget* ancestor = view ? view->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget()) {
        if (ancestor->metaObject()->inherits(&metaObject))
            return ancestor;
    }
    return nullptr;
}

void removeAllSubviews(QWidget* view)
{
    if (!view)
        return;
    const QList<QWidget*> children = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        delete *it;
}

bool animateFrameOneStep(QWidget* view, const QRect& frame)
{
    const QRect current = view->geometry();
    const auto step = [](int now, int target) {
        return qRound(NewDimensionFromCurrentDimension(float(now), float(target), stepLength));
    };
    const QRect next(step(current.x(), frame.x()), step(current.y(), frame.y()),
                     step(current.width(), frame.width()), step(current.height(), frame.height()));
    view->setGeometry(next);
    view->update();
    return next == frame;
}

void animateToFrame(QWidget* view, const QRect& frame)
{
    if (!view)
        return;
    // Two animations at once would pull the widget towards two targets; the newest one wins.
    const QList<QTimer*> running =
        view->findChildren<QTimer*>(QLatin1String(animationTimerName), Qt::FindDirectChildrenOnly);
    for (QTimer* timer : running) {
        timer->stop();
        timer->deleteLater();
        timer->setObjectName(QString());
    }
    auto* timer = new QTimer(view);
    timer->setObjectName(QLatin1String(animationTimerName));
    timer->setInterval(0); // the first step as soon as the event loop runs, then every 0.02 s
    QObject::connect(timer, &QTimer::timeout, view, [view, timer, frame]() {
        timer->setInterval(20);
        if (animateFrameOneStep(view, frame)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace TWKViewExtensions
