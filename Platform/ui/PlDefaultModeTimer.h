#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// A one-shot timer with a fire date, for work that must only happen in the ordinary run of the
// application: it never fires inside an application-modal run or while a job lets only the
// window system's events through (PlModal::isBlocking()). A fire date that passes then fires as
// soon as the last such run has ended. The fire date is a moment of the wall clock that callers
// (and tests) can read; waits longer than a Qt timer can hold are made in steps.
class PlDefaultModeTimer : public QObject
{
    Q_OBJECT

public:
    explicit PlDefaultModeTimer(std::function<void()> action, QObject* parent = nullptr);

    // Arms the timer for `date` (in the past: as soon as possible), or moves an armed one.
    void setFireDate(const QDateTime& date);
    QDateTime fireDate() const { return m_fireDate; }
    // Armed and not yet fired or invalidated.
    bool isValid() const { return m_fireDate.isValid(); }
    void invalidate();
    // Fires now, whatever runs: the timer is spent and the action runs. The action may destroy
    // the timer.
    void fire();

private:
    void check();
    void waitForDate();

    std::function<void()> m_action;
    QDateTime m_fireDate;
    QTimer m_timer;
    bool m_waitingForUnblock = false;
};
