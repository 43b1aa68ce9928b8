#include "PlDefaultModeTimer.h"

#include "PlModal.h"

#include <QPointer>

#include <algorithm>

namespace {

// The longest single wait; a later date is reached in steps (Qt's timers count in int
// milliseconds), and the wall clock is read again at each step.
constexpr qint64 kLongestWaitMs = 60LL * 60 * 1000;

} // namespace

PlDefaultModeTimer::PlDefaultModeTimer(std::function<void()> action, QObject* parent)
    : QObject(parent), m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlDefaultModeTimer::check);
}

void PlDefaultModeTimer::setFireDate(const QDateTime& date)
{
    m_fireDate = date.isValid() ? date.toUTC() : QDateTime::currentDateTimeUtc();
    waitForDate();
}

void PlDefaultModeTimer::invalidate()
{
    m_fireDate = QDateTime();
    m_timer.stop();
}

void PlDefaultModeTimer::waitForDate()
{
    const qint64 remaining = QDateTime::currentDateTimeUtc().msecsTo(m_fireDate);
    m_timer.start(int(std::clamp<qint64>(remaining, 0, kLongestWaitMs)));
}

void PlDefaultModeTimer::check()
{
    if (!isValid())
        return;
    if (QDateTime::currentDateTimeUtc() < m_fireDate) {
        waitForDate();
        return;
    }
    if (PlModal::isBlocking()) {
        if (!m_waitingForUnblock) {
            m_waitingForUnblock = true;
            PlModal::whenNotBlocking(this, [this] {
                m_waitingForUnblock = false;
                check();
            });
        }
        return;
    }
    fire();
}

void PlDefaultModeTimer::fire()
{
    invalidate();
    // A copy: the action may destroy this timer.
    const std::function<void()> action = m_action;
    if (action)
        action();
}
