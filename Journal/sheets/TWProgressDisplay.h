#pragma once

#include "TWProgressReporter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

// The small window that long journal-store jobs show while they run: the rsync operations
// (indeterminate) and the library-wide batch jobs (determinate, one step per entry). The store
// reaches it as its TWProgressReporter; the main window's loader installs the factory. The batch
// jobs run synchronously on the main thread, so every change repaints the window at once instead
// of waiting for the event loop; nothing here spins an event loop that would let user input in.
class TWProgressDisplay : public QObject, public TWProgressReporter
{
    Q_OBJECT

public:
    TWProgressDisplay(double limit, const QString& task, bool indeterminate, QObject* parent = nullptr);
    ~TWProgressDisplay() override;

    QString task() const { return m_task; }
    void setTask(const QString& task) { m_task = task; }
    bool indeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate) { m_indeterminate = indeterminate; }
    double progressLimit() const { return m_progressLimit; }
    void setProgressLimit(double limit) { m_progressLimit = limit; }

    // Whether a job's progress window is up: the job runs on the main thread and lets the
    // window system's events through, so timers that must not act during it ask this.
    static bool isShowingProgress();

    // The factory the store's jobs get their reporter from.
    static std::unique_ptr<TWProgressReporter> reporter(double limit, const QString& task,
                                                        bool indeterminate);

    // Shows the window in its current configuration: centred, text, bar mode, key, drawn now.
    void setUpWindow() override;
    // Moves a determinate bar; values at or above the limit, and every value for an
    // indeterminate window, are ignored.
    void updateProgressBarWithNewValue(double value) override;
    // Switches the same window to a new phase of a job.
    void changeLimit(double limit, const QString& task, bool indeterminate) override;
    // Stops the bar and closes the window.
    void finishAndClose() override;
    // Repaints the window at once (once it is on screen, without spinning the event loop).
    void redraw() override;

    // The window and its parts, for callers that place it and for tests.
    QWidget* window() const { return m_window; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QLabel* taskText() const { return m_taskText; }
    // The bar's value as the job set it (0 until the first accepted update).
    double currentValue() const { return m_currentValue; }

private:
    QPointer<QWidget> m_window;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_taskText = nullptr;
    double m_progressLimit = 0;
    bool m_indeterminate = false;
    QString m_task;
    double m_currentValue = 0;
};
