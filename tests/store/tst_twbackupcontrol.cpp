/*
 * Drives TWBackupControl against a small substitute for rsync and checks the argument lists, the
 * number of runs, the outcome and the progress display. A test that needs the tool puts its path
 * in the user defaults before it starts an operation; the tool then records its arguments in a log
 * that the test reads back. The end of an operation reaches ControlDelegate from the event loop,
 * so a test has to wait in runToEnd before it looks at the result. The defaults are shared by the
 * whole process, which is why init and cleanup both clear the tool path.
 */
#include "BackupTestSupport.h"
#include "FakeProgressReporter.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWBackupControl.h"
#include "TWDefaultsKeys.h"

#include <QTemporaryDir>

// Stands in for the backup manager: records the end reports.
class ControlDelegate : public TWBackupControlDelegate
{
public:
    // A list rather than a flag, so that a second report for the same operation shows as a size of
    // 2, and the pointer tells which control sent it.
    QList<TWBackupControl*> finished;
    void backupOperationDidFinish(TWBackupControl* control) override { finished.append(control); }
};

class TestTWBackupControl : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init and cleanup around every test function and, for a test with a _data slot,
    // around each row, so no row sees the log of another.
    void init();
    void cleanup();
    void pathsEndWithOneSlash_data();
    void pathsEndWithOneSlash();
    void argumentListsPerOperation_data();
    void argumentListsPerOperation();
    void exitStatusDecidesSuccess_data();
    void exitStatusDecidesSuccess();
    void failedFirstMergePassStopsTheMerge();
    void missingOrUnstartableToolIsAReportedFailure_data();
    void missingOrUnstartableToolIsAReportedFailure();
    void relativePathsNeverReachTheTool();
    void progressWindowOnlyForLongOperations();
    void standardErrorIsLogged();
    void destroyingWaitsForTheRunningCopy();

private:
    bool runToEnd(TWBackupControl& control, ControlDelegate& delegate);
    // Owned by hand: made in init, deleted in cleanup. Deleting it removes the folder from disk
    // along with the tool and the log in it.
    QTemporaryDir* m_dir = nullptr;
    QString m_log;
};

void TestTWBackupControl::init()
{
    m_dir = new QTemporaryDir;
    m_log = m_dir->filePath(QStringLiteral("runs.log"));
    PlUserDefaults::standard().removeObjectForKey(TWDefaultsKeys::backupToolPath);
}

void TestTWBackupControl::cleanup()
{
    PlUserDefaults::standard().removeObjectForKey(TWDefaultsKeys::backupToolPath);
    delete m_dir;
    m_dir = nullptr;
}

// Turns the event loop until the first report arrives, and returns false after 20 seconds. It only
// asks whether the list is non-empty, so a delegate that already holds a report makes it return at
// once; give each operation a delegate of its own.
bool TestTWBackupControl::runToEnd(TWBackupControl& control, ControlDelegate& delegate)
{
    Q_UNUSED(control);
    return QTest::qWaitFor([&] { return !delegate.finished.isEmpty(); }, 20000);
}

// To rsync, a source that ends in a slash means the contents of the folder, and one without it
// means the folder itself, which would land one level deeper in the destination. Both spellings
// must therefore be stored in the same form, with no second slash added.
void TestTWBackupControl::pathsEndWithOneSlash_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("without") << QStringLiteral("/no-such/a b") << QStringLiteral("/no-such/a b/");
    QTest::newRow("with") << QStringLiteral("/no-such/a b/") << QStringLiteral("/no-such/a b/");
}

void TestTWBackupControl::pathsEndWithOneSlash()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    TWBackupControl control(given, given, nullptr);
    QCOMPARE(control.sourcePath(), stored);
    QCOMPARE(control.destinationPath(), stored);
}

void TestTWBackupControl::argumentListsPerOperation_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("firstRun");
    QTest::addColumn<QStringList>("secondRun");
    const QString s = QStringLiteral("/src dir/");
    // The space in one path and the shell characters in the other would be split or expanded if
    // the command passed through a shell. Comparing whole lists shows that each path arrives as
    // one unchanged argument.
    const QString d = QStringLiteral("/dst;$(x)/");
    const QString r = QStringLiteral("-r"), u = QStringLiteral("-u"), t = QStringLiteral("-t"),
                  del = QStringLiteral("--delete");
    QTest::newRow("backup") << 100 << QStringList{r, u, t, del, s, d} << QStringList();
    // With -u rsync skips files that are newer at the destination, so a restore that used it would
    // leave entries edited since the backup as they are.
    QTest::newRow("restore without -u") << 101 << QStringList{r, t, del, s, d} << QStringList();
    // Both sync types copy from the source path to the destination path. The direction comes from
    // which folder the caller passes as the source, not from the number.
    QTest::newRow("sync from target") << 102 << QStringList{r, u, t, del, s, d} << QStringList();
    QTest::newRow("sync to target") << 103 << QStringList{r, u, t, del, s, d} << QStringList();
    // The merge copies destination to source first and then source to destination. Neither pass
    // has --delete, which would remove the files that exist on one side only.
    QTest::newRow("merge: target in, then out")
        << 104 << QStringList{r, u, t, d, s} << QStringList{r, u, t, s, d};
}

void TestTWBackupControl::argumentListsPerOperation()
{
    QFETCH(int, operation);
    QFETCH(QStringList, firstRun);
    QFETCH(QStringList, secondRun);
    PlUserDefaults::standard().setString(BackupTest::makeFakeTool(m_dir->path(), m_log, 0),
                                         TWDefaultsKeys::backupToolPath);
    ControlDelegate delegate;
    TWBackupControl control(QStringLiteral("/src dir"), QStringLiteral("/dst;$(x)"), &delegate);
    switch (operation) {
    case 100:
        control.doBackup();
        break;
    case 101:
        control.doRestore();
        break;
    case 104:
        control.doSyncMerge();
        break;
    // Takes 102 and 103, which share one method and differ in the number passed to it.
    default:
        control.doSyncOfType(operation);
        break;
    }
    QVERIFY(control.isRunning());
    QVERIFY(runToEnd(control, delegate));
    QCOMPARE(delegate.finished, QList<TWBackupControl*>{&control});
    QVERIFY(control.succeeded());
    QCOMPARE(control.operationType(), operation);
    const QList<QStringList> runs = BackupTest::recordedRuns(m_log);
    // An empty second list means that one run is expected, so only 104 gives 2. The count is
    // checked before at(0) and at(1) are read.
    QCOMPARE(runs.size(), secondRun.isEmpty() ? 1 : 2);
    QCOMPARE(runs.at(0), firstRun);
    if (!secondRun.isEmpty())
        QCOMPARE(runs.at(1), secondRun);
}

// Of the nonzero rows only 24 counts as success: rsync returns it when source files vanished
// before they could be copied. With 23 some files were not transferred, so that is a failure.
void TestTWBackupControl::exitStatusDecidesSuccess_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("24 vanished files") << 24 << true;
    QTest::newRow("23 partial transfer") << 23 << false;
    QTest::newRow("1 syntax") << 1 << false;
    QTest::newRow("11 file i/o") << 11 << false;
}

void TestTWBackupControl::exitStatusDecidesSuccess()
{
    QFETCH(int, status);
    QFETCH(bool, succeeded);
    PlUserDefaults::standard().setString(BackupTest::makeFakeTool(m_dir->path(), m_log, status),
                                         TWDefaultsKeys::backupToolPath);
    ControlDelegate delegate;
    TWBackupControl control(QStringLiteral("/a"), QStringLiteral("/b"), &delegate);
    control.doBackup();
    QVERIFY(runToEnd(control, delegate));
    QCOMPARE(delegate.finished.size(), 1);
    QCOMPARE(control.succeeded(), succeeded);
    // The raw status is kept even when it counts as success: the row for 24 ends with succeeded()
    // true, exitStatus() 24 and an empty failure description.
    QCOMPARE(control.exitStatus(), status);
    QCOMPARE(control.failureDescription().isEmpty(), succeeded);
    QVERIFY(!control.isRunning());
}

// The tool exits with 23 on every run, so a second pass would leave a second record in the log.
// One record shows that the merge ended after the first.
void TestTWBackupControl::failedFirstMergePassStopsTheMerge()
{
    PlUserDefaults::standard().setString(BackupTest::makeFakeTool(m_dir->path(), m_log, 23),
                                         TWDefaultsKeys::backupToolPath);
    ControlDelegate delegate;
    TWBackupControl control(QStringLiteral("/a"), QStringLiteral("/b"), &delegate);
    control.doSyncMerge();
    QVERIFY(runToEnd(control, delegate));
    QVERIFY(!control.succeeded());
    QCOMPARE(BackupTest::recordedRuns(m_log).size(), 1);
}

void TestTWBackupControl::missingOrUnstartableToolIsAReportedFailure_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << false;
    QTest::newRow("not executable") << true;
}

// Covers two ways in which the start itself fails: no file at the tool path, and a file that is
// there but cannot be run. Both must still end in exactly one report and one alert, or a caller
// waiting for the end would wait forever.
void TestTWBackupControl::missingOrUnstartableToolIsAReportedFailure()
{
    QFETCH(bool, exists);
    const QString tool = m_dir->filePath(QStringLiteral("rsync"));
    if (exists)
        QVERIFY(BackupTest::writeFile(tool, "not a program"));
    PlUserDefaults::standard().setString(tool, TWDefaultsKeys::backupToolPath);
    PlAlertResponder responder;
    // Queued before the start, so that the answer is ready whenever the alert comes up.
    responder.queueButton(QStringLiteral("OK"));
    ControlDelegate delegate;
    TWBackupControl control(QStringLiteral("/a"), QStringLiteral("/b"), &delegate);
    // Without a delay the progress window is due at once, which gives the later check its weight:
    // a tool that fails to start must not open the window even then.
    control.setProgressDelay(0);
    control.doBackup();
    QVERIFY(delegate.finished.isEmpty()); // told from the event loop, after the start returned
    QVERIFY(runToEnd(control, delegate));
    QVERIFY(!control.succeeded());
    QVERIFY(control.failureAlertShown());
    QCOMPARE(responder.count(), 1);
    QCOMPARE(responder.last().title, QStringLiteral("Cannot perform operation"));
    if (!exists)
        QCOMPARE(responder.last().message,
                 QStringLiteral("You do not appear to have the rsync system tool installed. Please contact "
                                "TarnwickSoft to report this problem."));
    QVERIFY(!control.progressWindowWasShown());
    QVERIFY(responder.unexpectedAlerts().isEmpty());
}

// rsync would read this source path as an option, and that option deletes files from the source
// once they are copied. The tool would exit with 0, so the failure can only come from the control,
// and the empty log shows that nothing was started.
void TestTWBackupControl::relativePathsNeverReachTheTool()
{
    PlUserDefaults::standard().setString(BackupTest::makeFakeTool(m_dir->path(), m_log, 0),
                                         TWDefaultsKeys::backupToolPath);
    ControlDelegate delegate;
    TWBackupControl control(QStringLiteral("--remove-source-files"), QStringLiteral("/b"), &delegate);
    control.doBackup();
    QVERIFY(runToEnd(control, delegate));
    QVERIFY(!control.succeeded());
    QVERIFY(BackupTest::recordedRuns(m_log).isEmpty());
}

void TestTWBackupControl::progressWindowOnlyForLongOperations()
{
    PlUserDefaults::standard().setString(BackupTest::makeFakeTool(m_dir->path(), m_log, 0),
                                         TWDefaultsKeys::backupToolPath);
    // Declared outside the block so that it collects the reports of both controls: none from the
    // quick one, one from the slow one.
    FakeProgress::Recorder progress;
    {
        ControlDelegate delegate;
        TWBackupControl quick(QStringLiteral("/a"), QStringLiteral("/b"), &delegate);
        quick.doBackup();
        QVERIFY(runToEnd(quick, delegate));
        QVERIFY(!quick.progressWindowWasShown());
        QVERIFY(progress.reports.empty());
    }
    // A merge whose passes outlast the delay shows one window across both passes and closes it.
    PlUserDefaults::standard().setString(
        BackupTest::makeFakeTool(m_dir->path(), m_log, 0, QStringLiteral("0.4")),
        TWDefaultsKeys::backupToolPath);
    ControlDelegate delegate;
    TWBackupControl slow(QStringLiteral("/a"), QStringLiteral("/b"), &delegate);
    // Each pass pauses for 0.4 seconds, so a delay of 50 milliseconds brings the window up during
    // the first pass.
    slow.setProgressDelay(50);
    slow.doSyncMerge();
    QVERIFY(QTest::qWaitFor([&] { return slow.progressDisplay() != nullptr; }, 20000));
    QCOMPARE(progress.reports.size(), size_t(1));
    // The recorder keeps this report after the control has dropped its display, which lets closed
    // and alive be read at the end.
    const FakeProgress::Report& report = *progress.reports.front();
    QCOMPARE(report.task, QStringLiteral("Merging journals..."));
    QVERIFY(report.indeterminate);
    QCOMPARE(report.setUps, 1);
    QVERIFY(!report.closed);
    QVERIFY(runToEnd(slow, delegate));
    QVERIFY(slow.progressWindowWasShown());
    QVERIFY(slow.progressDisplay() == nullptr);
    QVERIFY(report.closed);
    QVERIFY(!report.alive);
    QCOMPARE(progress.reports.size(), size_t(1)); // one report across both passes
    // Both tools write to the same log: one run from the quick backup and two from the merge.
    QCOMPARE(BackupTest::recordedRuns(m_log).size(), 3);
}

// The tool exits with 0 here, so what it writes to standard error is logged for a successful run
// too. The expected text holds the paths with their added slash and stops inside the quoted
// complaint, because only a part of the log has to match.
void TestTWBackupControl::standardErrorIsLogged()
{
    PlUserDefaults::standard().setString(BackupTest::makeFakeTool(m_dir->path(), m_log, 0),
                                         TWDefaultsKeys::backupToolPath);
    PlLog::Capture capture;
    ControlDelegate delegate;
    TWBackupControl control(QStringLiteral("/a"), QStringLiteral("/b"), &delegate);
    control.doSyncOfType(103);
    QVERIFY(runToEnd(control, delegate));
    QVERIFY(capture.contains(
        QStringLiteral("\nTWBackupControl ERROR\nsourcePath:/a/\ndestinationPath:/b/\noperationType:103\n"
                       "ERROR DESCRIPTION:\"fake rsync complaint")));
}

void TestTWBackupControl::destroyingWaitsForTheRunningCopy()
{
    // The fake tool writes its record only after its pause: if the control killed it, the record
    // of the run's end would be missing.
    const QString marker = m_dir->filePath(QStringLiteral("ended"));
    const QString tool = m_dir->filePath(QStringLiteral("slow-rsync"));
    QVERIFY(BackupTest::writeFile(tool,
                                  QStringLiteral("#!/bin/sh\nsleep 0.5\ntouch '%1'\n").arg(marker).toUtf8()));
    // The control starts the script as a program, which needs the execute permission.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PlUserDefaults::standard().setString(tool, TWDefaultsKeys::backupToolPath);
    // Made on the heap so that the test decides when it is destroyed, while the script is still in
    // its pause.
    auto* control = new TWBackupControl(QStringLiteral("/a"), QStringLiteral("/b"), nullptr);
    control->doBackup();
    QVERIFY(control->isRunning());
    delete control;
    // The event loop does not turn between the delete and this check, so the marker must exist by
    // the time the destructor returns.
    QVERIFY(QFileInfo::exists(marker));
}

PENLOFT_TEST_MAIN(TestTWBackupControl)
#include "tst_twbackupcontrol.moc"
