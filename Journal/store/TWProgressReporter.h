#pragma once

#include <QString>

#include <functional>
#include <memory>

// How a long job of the store shows its progress: the rsync operations (indeterminate) and the
// library-wide batch jobs (determinate, one step per entry). The application installs, once at
// start-up, a factory that makes its progress window (TWProgressDisplay); without one a job
// reports to nobody. A reporter lives as long as its job holds it.
class TWProgressReporter
{
public:
    using Factory = std::function<std::unique_ptr<TWProgressReporter>(double limit, const QString& task,
                                                                      bool indeterminate)>;
    static void setFactory(Factory factory);
    // A new reporter from the installed factory, or one that shows nothing.
    static std::unique_ptr<TWProgressReporter> create(double limit, const QString& task, bool indeterminate);

    virtual ~TWProgressReporter() = default;
    // Shows the report in its current configuration.
    virtual void setUpWindow() = 0;
    // Moves a determinate bar; values at or above the limit, and every value of an indeterminate
    // report, are ignored.
    virtual void updateProgressBarWithNewValue(double value) = 0;
    // Switches the same report to a new phase of the job.
    virtual void changeLimit(double limit, const QString& task, bool indeterminate) = 0;
    // Stops and closes the report.
    virtual void finishAndClose() = 0;
    // Draws the report again now, for a job that holds the main thread while it waits on
    // another process and lets no event through meanwhile.
    virtual void redraw() {}
};
