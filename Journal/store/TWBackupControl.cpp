/*
 * Runs one folder-to-folder copy as an rsync child process and tells a delegate how it ended. A
 * start method records the operation type, syncPaths or mergePaths checks the folders and the tool
 * and builds the arguments, and runProcessWithArguments launches rsync. From then on the process
 * signals drive the work: processFinished judges the exit status, or processFailedToStart takes
 * over, and both lead in the end to finishOperation. These end handlers do nothing while m_running
 * is false. m_operationCounter counts the finished passes of a merge and is not reset, so a merge
 * needs a fresh object.
 */
#include "TWBackupControl.h"

#include "PlAlert.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWKFileManagerUtils.h"
#include "TWProgressReporter.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>

const QString TWBackupControl::defaultToolPath = QStringLiteral("/usr/bin/rsync");

namespace {
// rsync's "partial transfer due to vanished source files": the copy is whole for every file
// that still exists, which is what a backup of a live folder can promise.
constexpr int kRsyncVanishedFiles = 24;
} // namespace

QString TWBackupControl::toolPath()
{
    const QString configured = PlUserDefaults::standard().stringForKey(TWDefaultsKeys::backupToolPath);
    return configured.isEmpty() ? defaultToolPath : configured;
}

TWBackupControl::TWBackupControl(const QString& sourcePath, const QString& destinationPath,
                                 TWBackupControlDelegate* backupDelegate, QObject* parent)
    : QObject(parent)
{
    setSourcePath(sourcePath);
    setDestinationPath(destinationPath);
    // Both folders of every operation, a restore's too, are marked as packages.
    if (!m_destinationPath.isEmpty())
        TWKFileManagerUtils::makeFolderIntoPackageAtPath(m_destinationPath);
    if (!m_sourcePath.isEmpty())
        TWKFileManagerUtils::makeFolderIntoPackageAtPath(m_sourcePath);
    setBackupDelegate(backupDelegate);
}

TWBackupControl::~TWBackupControl()
{
    cancelProgDelayTimer();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Disconnected first, so that rsync ending during the wait cannot call processFinished on
        // an object that is being destroyed. The wait has no time limit, because deleting a
        // QProcess that still runs would kill rsync.
        m_process->disconnect(this);
        m_process->closeWriteChannel();
        m_process->waitForFinished(-1);
    }
    delete m_process;
}

QString TWBackupControl::withTrailingSlash(const QString& path)
{
    // With a trailing slash on the source, rsync copies the folder's contents; without it,
    // "/a/Penloft" would arrive as a folder "Penloft" inside the destination. A null path stays
    // null, which checkTool then refuses as not absolute.
    if (path.isNull() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

void TWBackupControl::setSourcePath(const QString& path)
{
    m_sourcePath = withTrailingSlash(path);
}

void TWBackupControl::setDestinationPath(const QString& path)
{
    m_destinationPath = withTrailingSlash(path);
}

void TWBackupControl::doBackup()
{
    m_operationType = Backup;
    syncPaths();
}

void TWBackupControl::doRestore()
{
    m_operationType = Restore;
    syncPaths();
}

void TWBackupControl::doSyncOfType(int type)
{
    m_operationType = type;
    syncPaths();
}

void TWBackupControl::doSyncMerge()
{
    m_operationType = Merge;
    syncPaths();
}

// On false, fail() has already queued the report, so the callers just return. The flag given to
// fail() says whether an alert was shown here, which spares the user a second one from the backup
// manager.
bool TWBackupControl::checkTool()
{
    if (!QDir::isAbsolutePath(m_sourcePath) || !QDir::isAbsolutePath(m_destinationPath)) {
        // A relative path would depend on the working folder, and one starting with "-" would
        // be read as an option: only full paths reach rsync.
        PlLog::log(
            QStringLiteral(
                "TWBackupControl refused a path that is not absolute: source \"%1\", destination \"%2\"")
                .arg(m_sourcePath, m_destinationPath));
        fail(QStringLiteral("The folders of the operation must be given as full paths."), false);
        return false;
    }
    if (!QFileInfo::exists(toolPath())) {
        PlAlert::runAlertPanel(
            QStringLiteral("Cannot perform operation"),
            QStringLiteral("You do not appear to have the rsync system tool installed. Please "
                           "contact TarnwickSoft to report this problem."),
            QStringLiteral("OK"));
        fail(QStringLiteral("The rsync tool was not found at \"%1\".").arg(toolPath()), true);
        return false;
    }
    return true;
}

void TWBackupControl::syncPaths()
{
    if (m_operationType == Merge) {
        mergePaths();
        return;
    }
    // Set before checkTool, because its failures end in finishOperation, which does nothing unless
    // an operation is running.
    m_running = true;
    if (!checkTool())
        return;
    QStringList arguments{toolPath(), QStringLiteral("-r")};
    // -u leaves files alone that are newer at the destination. A restore goes without it, so a
    // journal edited after the backup is still put back to its saved state.
    if (m_operationType == Backup || m_operationType == SyncFromTarget || m_operationType == SyncToTarget)
        arguments << QStringLiteral("-u");
    // -t carries modification times over, which later runs need to compare files by age. --delete
    // removes what the source lacks, so swapping the last two arguments would wipe the wrong side.
    arguments << QStringLiteral("-t") << QStringLiteral("--delete") << m_sourcePath << m_destinationPath;
    runProcessWithArguments(arguments);
}

void TWBackupControl::mergePaths()
{
    m_running = true;
    if (!checkTool())
        return;
    // No --delete here: a file found on one side alone is copied to the other. Say a file is from
    // 10:00 on the target and from 9:00 here: the first pass brings the 10:00 copy in, and the
    // second finds nothing newer to send.
    QStringList arguments{toolPath(), QStringLiteral("-r"), QStringLiteral("-u"), QStringLiteral("-t")};
    if (m_operationCounter < 1)
        arguments << m_destinationPath << m_sourcePath; // the target's newer files come in first
    else
        arguments << m_sourcePath << m_destinationPath; // then this computer's newer files go out
    runProcessWithArguments(arguments);
}

void TWBackupControl::runProcessWithArguments(const QStringList& arguments)
{
    // The second pass of a merge keeps the timer or window of the first, so the delay counts from
    // the start of the whole merge.
    if (!(m_operationType == Merge && m_operationCounter >= 1))
        startProgDelayTimer();

    delete m_process;
    m_process = new QProcess(this);
    m_process->setProgram(arguments.constFirst());
    m_process->setArguments(arguments.mid(1));
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardError, this,
            [this] { appendError(m_process->readAllStandardError()); });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        processFinished(exitCode, status == QProcess::CrashExit);
    });
    // QProcess emits no finished signal when the program cannot start, so this case needs its own
    // handler. A crash arrives through finished and is left to it.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processFailedToStart(m_process->errorString());
    });
    m_process->start(QIODevice::ReadOnly);
    m_currentTaskID = m_process->processId();
}

void TWBackupControl::startProgDelayTimer()
{
    cancelProgDelayTimer();
    m_progDelayTimer = new QTimer(this);
    m_progDelayTimer->setSingleShot(true);
    connect(m_progDelayTimer, &QTimer::timeout, this, &TWBackupControl::showProgDisplay);
    m_progDelayTimer->start(m_progressDelayMs);
}

void TWBackupControl::cancelProgDelayTimer()
{
    if (!m_progDelayTimer)
        return;
    m_progDelayTimer->stop();
    m_progDelayTimer->deleteLater();
    m_progDelayTimer = nullptr;
}

void TWBackupControl::showProgDisplay()
{
    if (!m_running || m_progDisplay)
        return;
    QString task;
    switch (m_operationType) {
    case Restore:
        task = QStringLiteral("Restoring journals from backup...");
        break;
    case Backup:
        task = QStringLiteral("Backing up journals...");
        break;
    case Merge:
        task = QStringLiteral("Merging journals...");
        break;
    default:
        task = QStringLiteral("Syncing journals...");
        break;
    }
    m_progDisplay = TWProgressReporter::create(0, task, true);
    m_progDisplay->setUpWindow();
    m_progressWindowWasShown = true;
}

void TWBackupControl::appendError(const QByteArray& text)
{
    if (text.isEmpty())
        return;
    // rsync's text is inserted last, so a percent sign in it is not taken for a place marker.
    // Logging it decides nothing; the exit status does.
    PlLog::log(
        QStringLiteral("\nTWBackupControl ERROR\nsourcePath:%1\ndestinationPath:%2\noperationType:%3\nERROR "
                       "DESCRIPTION:\"%4\"")
            .arg(m_sourcePath, m_destinationPath)
            .arg(m_operationType)
            .arg(QString::fromLocal8Bit(text)));
}

void TWBackupControl::processFinished(int exitCode, bool crashed)
{
    if (!m_running)
        return;
    if (m_process)
        appendError(m_process->readAllStandardError());
    m_exitStatus = crashed ? -1 : exitCode;
    if (crashed || (exitCode != 0 && exitCode != kRsyncVanishedFiles)) {
        PlLog::log(
            QStringLiteral("TWBackupControl: rsync ended with %1 (operation %2)")
                .arg(crashed ? QStringLiteral("a crash") : QStringLiteral("exit status %1").arg(exitCode))
                .arg(m_operationType));
        fail(crashed ? QStringLiteral("The rsync tool stopped unexpectedly.")
                     : QStringLiteral("The rsync tool reported an error (exit status %1).").arg(exitCode),
             false);
        return;
    }
    if (m_operationType == Merge) {
        // After the first pass the counter becomes 1 and mergePaths sends files the other way;
        // after the second it is 2 and the merge is done.
        ++m_operationCounter;
        if (m_operationCounter < 2) {
            mergePaths();
            return;
        }
    }
    m_succeeded = true;
    finishOperation();
}

void TWBackupControl::processFailedToStart(const QString& reason)
{
    if (!m_running)
        return;
    PlLog::log(
        QStringLiteral("TWBackupControl: rsync at \"%1\" could not be started: %2").arg(toolPath(), reason));
    PlAlert::runAlertPanel(QStringLiteral("Cannot perform operation"),
                           QStringLiteral("The rsync system tool could not be started (%1).").arg(reason),
                           QStringLiteral("OK"));
    fail(QStringLiteral("The rsync tool could not be started: %1").arg(reason), true);
}

void TWBackupControl::fail(const QString& description, bool alertShown)
{
    m_succeeded = false;
    // m_running stays true until the queued finishOperation runs, so the operation still counts as
    // running here. The timer stops now so that no progress window opens in between.
    cancelProgDelayTimer();
    m_failureDescription = description;
    m_failureAlertShown = alertShown;
    // Reported from the event loop, so that a start call always returns before its end is told.
    QMetaObject::invokeMethod(this, &TWBackupControl::finishOperation, Qt::QueuedConnection);
}

void TWBackupControl::finishOperation()
{
    if (!m_running)
        return;
    m_running = false;
    cancelProgDelayTimer();
    if (m_progDisplay) {
        m_progDisplay->finishAndClose();
        m_progDisplay.reset();
    }
    // Must stay the last step: the delegate owns this object from here on and may dispose of it.
    if (TWBackupControlDelegate* delegate = m_backupDelegate)
        delegate->backupOperationDidFinish(this);
}
