#pragma once

#include "PlDelegatePointer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTimer;
class TWBackupControl;
class TWProgressReporter;

// The engine's delegate (the backup manager).
class TWBackupControlDelegate
{
public:
    virtual ~TWBackupControlDelegate() = default;
    // The whole operation has ended, well or not; from then on the delegate owns `control`.
    virtual void backupOperationDidFinish(TWBackupControl* control) = 0;
};

// One copy operation between two folders, carried out by the rsync tool as a child process: a
// backup of the journals folder, a restore from a backup, a one-way synchronisation with a sync
// target in either direction, or a two-way merge. A progress report (TWProgressReporter) appears
// only when the operation lasts longer than the delay. At the end the delegate is told
// (backupOperationDidFinish); from then on the delegate owns this object.
//
// rsync runs from an argument list, never through a shell, and with absolute paths only. Its
// exit status counts: anything but 0 (or 24, "some files vanished before they could be
// transferred") is a failed operation, and a merge whose first pass failed does not run its
// second. A tool that is missing or cannot start is a failure too, reported like any other.
class TWBackupControl : public QObject
{
    Q_OBJECT

public:
    enum OperationType
    {
        Backup = 100,
        Restore = 101,
        SyncFromTarget = 102,
        SyncToTarget = 103,
        Merge = 104
    };

    // The rsync tool: "Backup Tool Path" in the defaults, or this one when that is unset.
    static const QString defaultToolPath; // "/usr/bin/rsync"
    static QString toolPath();
    static constexpr int defaultProgressDelayMs = 2000;

    TWBackupControl(const QString& sourcePath, const QString& destinationPath,
                    TWBackupControlDelegate* backupDelegate, QObject* parent = nullptr);
    // Never kills a running rsync: waits for it to end, so that a copy is never cut off halfway.
    ~TWBackupControl() override;

    QString sourcePath() const { return m_sourcePath; }
    void setSourcePath(const QString& path);
    QString destinationPath() const { return m_destinationPath; }
    void setDestinationPath(const QString& path);
    TWBackupControlDelegate* backupDelegate() const { return m_backupDelegate; }
    void setBackupDelegate(TWBackupControlDelegate* delegate) { m_backupDelegate = delegate; }

    // Each starts the operation and returns at once; the process runs on.
    void doBackup();
    void doRestore();
    void doSyncOfType(int type);
    void doSyncMerge();

    int operationType() const { return m_operationType; }
    bool isRunning() const { return m_running; }
    // After the report: whether every pass ended well, rsync's last exit status (-1 when no
    // process ended normally), and a sentence on what went wrong.
    bool succeeded() const { return m_succeeded; }
    int exitStatus() const { return m_exitStatus; }
    QString failureDescription() const { return m_failureDescription; }
    // Whether the user has already been told of the failure (the missing-tool alert).
    bool failureAlertShown() const { return m_failureAlertShown; }

    // The delay before the progress window; tests shorten it.
    void setProgressDelay(int milliseconds) { m_progressDelayMs = milliseconds; }
    TWProgressReporter* progressDisplay() const { return m_progDisplay.get(); }
    bool progressWindowWasShown() const { return m_progressWindowWasShown; }

private:
    static QString withTrailingSlash(const QString& path);
    void syncPaths();
    void mergePaths();
    bool checkTool();
    void runProcessWithArguments(const QStringList& arguments);
    void startProgDelayTimer();
    void cancelProgDelayTimer();
    void showProgDisplay();
    void appendError(const QByteArray& text);
    void processFinished(int exitCode, bool crashed);
    void processFailedToStart(const QString& reason);
    void fail(const QString& description, bool alertShown);
    void finishOperation();

    QString m_sourcePath;
    QString m_destinationPath;
    PlDelegatePointer<TWBackupControlDelegate> m_backupDelegate;
    qint64 m_currentTaskID = 0;
    int m_operationType = 0;
    int m_operationCounter = 0;
    std::unique_ptr<TWProgressReporter> m_progDisplay;
    QTimer* m_progDelayTimer = nullptr;
    QProcess* m_process = nullptr;
    int m_progressDelayMs = defaultProgressDelayMs;
    bool m_running = false;
    bool m_succeeded = false;
    int m_exitStatus = -1;
    QString m_failureDescription;
    bool m_failureAlertShown = false;
    bool m_progressWindowWasShown = false;
};
