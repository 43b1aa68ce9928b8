#pragma once

#include "TWBackupControl.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// What the backup manager needs of the main controller: the journals folder, the window its
// sheets hang on, the reload after the journals folder changed on disk, and the repeated quit
// request once an operation started for a quit has ended.
class TWBackupManagerHost
{
public:
    virtual ~TWBackupManagerHost() = default;
    virtual QString pathStart() const = 0;
    virtual QWidget* mainJournalWindow() const = 0;
    // Reloads the library and the templates (after a restore, a sync from the target or a merge).
    virtual void backupOperationDidFinish() = 0;
    // Asks the application to quit again; the quit sequence runs anew and goes on to its next step.
    virtual void terminateApplication() = 0;
};

// The user-facing side of backup, restore and synchronisation with the journals folder of
// another computer: asks for confirmation, chooses and checks folders, runs one TWBackupControl
// at a time and, when it ends, has the main controller reload what changed and lets a pending
// quit go on. The main window description's loader creates it beside the main controller, whose
// backupManager() outlet points to it.
//
// A backup's folder and date are recorded only after the backup has ended well; a backup
// (whose rsync deletes what the journals folder lacks) runs only into an empty folder or a
// journals folder, and otherwise into a new subfolder "Penloft backup". Folders that lie inside
// the journals folder or contain it are refused. Every quit-time path ends by letting the quit
// go on, and a running rsync is never cut off.
class TWBackupManager : public QObject, public TWBackupControlDelegate
{
    Q_OBJECT

public:
    // The folder a backup gets inside an ordinary folder that holds other files.
    static const QString backupSubfolderName; // "Penloft backup"

    explicit TWBackupManager(QObject* parent = nullptr);
    ~TWBackupManager() override;

    TWBackupManagerHost* twJournal() const { return m_twJournal; }
    void setTWJournal(TWBackupManagerHost* journal) { m_twJournal = journal; }

    int backupOpType() const { return m_backupOpType; }
    bool quitAfterOperation() const { return m_quitAfterOperation; }
    bool isOperationRunning() const { return m_control != nullptr; }
    TWBackupControl* runningOperation() const { return m_control; }

    // For the quit sequence: when an operation is running, remembers to send the quit request
    // again once it has ended and answers true (the quit must wait); otherwise false.
    bool terminateWhenIdle();

    // Menu actions (every item is always enabled).
    void backupAction();
    void restoreAction();
    void syncUpdateFromTarget();
    void syncUpdateToTarget();
    void syncMerge();
    void syncChooseTarget();
    bool validateMenuItem() const { return true; }

    // Called by other parts of the application.
    void createBackupAtPath(const QString& path, bool quitting = false);
    void syncUpdateToTargetQuitting(bool quitting, bool askPermission);
    void syncFromTargetAtPath(const QString& path);
    void syncToTargetAtPath(const QString& path, bool quitting);
    void mergeWithTargetAtPath(const QString& path);
    void chooseBackupToRestoreFrom();
    void restoreJournalsFromBackupAtPath(const QString& path);
    // The save panel's filter while its prompt is "Backup": the journals folder itself is hidden.
    static bool panelShouldShowFilename(const QString& prompt, const QString& path);
    // The first of "Penloft backup", "Penloft backup 2", ... that nothing in `folder` holds (a
    // link counts, even one that leads nowhere).
    static QString freeBackupSubfolder(const QString& folder);

    // The engine's delegate message.
    void backupOperationDidFinish(TWBackupControl* control) override;

    // Whether a folder may serve as a backup (forSync false) or a sync target (forSync true).
    bool checkPathIsValidPenloftFolder(const QString& path, bool forSync, bool matchName) const;

    // Seams for tests: the file-system number of a path (st_dev by default), and the progress
    // delay handed to every new operation.
    using FileSystemNumber = std::function<quint64(const QString& path)>;
    void setFileSystemNumberFunction(FileSystemNumber function) { m_fileSystemNumber = std::move(function); }
    void setProgressDelay(int milliseconds) { m_progressDelayMs = milliseconds; }

signals:
    // After every operation, with its code and whether it ended well (for observers and tests).
    void operationFinished(int operationType, bool succeeded);

private:
    QString journalsRoot() const;
    QWidget* sheetWindow() const;
    void letQuitGoOn(bool quitting);
    bool refuseWhileRunning(bool quitting, const std::function<void()>& startLater);
    bool refuseOverlappingFolder(const QString& path, const QString& title);
    QString backupDestinationForPath(const QString& path, QString* error) const;
    void startControl(const QString& source, const QString& destination, int type);
    void syncChooseTargetQuitting(bool quitting);
    bool targetChecksPass(const QString& path, const QString& caller, bool quitting);
    void runFailureAlert(const TWBackupControl& control);
    void runInvalidTargetWarning();
    void runInvalidBackupWarning();
    int runNoTargetWarning();
    void runTargetNotFoundWarning(bool quitting);

    TWBackupManagerHost* m_twJournal = nullptr; // not owned
    int m_backupOpType = 0;
    bool m_quitAfterOperation = false;
    QPointer<TWBackupControl> m_control;
    QString m_backupDestination;
    QDateTime m_backupStartTime;
    bool m_restoreSourceHasDongle = false;
    bool m_terminateWhenIdle = false;
    std::function<void()> m_pendingStart;
    FileSystemNumber m_fileSystemNumber;
    int m_progressDelayMs = -1;
};
