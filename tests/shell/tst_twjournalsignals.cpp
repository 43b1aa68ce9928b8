#include "PFEntry.h"
#include "PenloftTest.h"
#include "PlAttributedString.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The real program, started in a process of its own with an entry shown and edited (autosave is
// off), ended by a termination signal as a logout, a shutdown or `kill` ends it: the text is on
// disk and the process exits with 0, also when the signal comes while rsync runs, or while a long
// session is still being laid out (the program answers the signal between steps of the layout,
// and leaves the session's file as it was).
class TestTWJournalSignals : public QObject
{
    Q_OBJECT

private slots:
    void aSignalSavesTheTypedTextAndEndsWithZero_data();
    void aSignalSavesTheTypedTextAndEndsWithZero();
};

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("could not write %s", qPrintable(path));
}

QByteArray plistString(const QString& key, const QString& value)
{
    return QStringLiteral("\t<key>%1</key>\n\t<string>%2</string>\n")
        .arg(key, value.toHtmlEscaped())
        .toUtf8();
}

QString storedText(const QString& packagePath)
{
    std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(packagePath);
    return entry ? entry->dataForSessionAtIndex(0).value<PlAttributedString>().text() : QString();
}

} // namespace

void TestTWJournalSignals::aSignalSavesTheTypedTextAndEndsWithZero_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringBackup");
    QTest::addColumn<bool>("logPipeClosed");
    QTest::addColumn<bool>("largeSession");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false << false << false;
    QTest::newRow("SIGINT, the pipe of the log closed as Ctrl-C in a pipeline leaves it")
        << int(SIGINT) << false << true << false;
    QTest::newRow("SIGTERM twice while a backup's rsync runs") << int(SIGTERM) << true << false << false;
    QTest::newRow("SIGTERM while a long session is laid out") << int(SIGTERM) << false << false << true;
}

void TestTWJournalSignals::aSignalSavesTheTypedTextAndEndsWithZero()
{
    QFETCH(int, signal);
    QFETCH(bool, duringBackup);
    QFETCH(bool, logPipeClosed);
    QFETCH(bool, largeSession);
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("edited_penloft"));
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    // A home whose first run has been done, with one entry.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/penloft-signals-XXXXXX"));
    const QString root = home.filePath(QStringLiteral("Penloft"));
    const QString journal = root + QStringLiteral("/My First Journal");
    QVERIFY(QDir().mkpath(journal));
    writeFile(root + QStringLiteral("/.__penloft_folder_identifier"), {});
    std::shared_ptr<PFEntry> made =
        PFEntry::entryWithDate(QDate(2016, 3, 1), journal, QStringLiteral("Session 1"));
    made->setData(QVariant::fromValue(PlAttributedString(QStringLiteral("before"))), 0);
    QVERIFY(made->saveEntryData());
    const QString package = made->packagePath();
    // A long session, nothing typed into it: its file stays as it was.
    const QString typed = largeSession ? QString() : QStringLiteral(" after");
    QByteArray largeRtf;
    const QString sessionFile = QDir(package).filePath(
        QDir(package).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name).value(0));
    if (largeSession) {
        largeRtf = "{\\rtf1\\ansi\\deff0{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 before\\par\n";
        const QByteArray paragraph =
            "The water moved slowly past the old mill where we stopped for {\\b coffee}, "
            "and we talked of {\\i other rivers} and of the year before.\\par\n";
        while (largeRtf.size() < 8 * 1024 * 1024)
            largeRtf += paragraph;
        largeRtf += "}";
        writeFile(sessionFile, largeRtf);
    }

    // rsync waits behind a gate that the test opens once both signals have been seen.
    const QString gate = home.filePath(QStringLiteral("gate"));
    const QString tool = home.filePath(QStringLiteral("gated-rsync"));
    writeFile(tool, QStringLiteral(
                        "#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\nexec /usr/bin/rsync \"$@\"\n")
                        .arg(gate)
                        .toUtf8());
    QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString backup = home.filePath(QStringLiteral("backup"));

    QByteArray settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    settings += plistString(QStringLiteral("Save Directory"), QStringLiteral("~/Penloft"));
    settings += plistString(QStringLiteral("Backup Tool Path"), tool);
    settings += "\t<key>Hide Tips at Startup</key>\n\t<true/>\n"
                "\t<key>Suppress Automatic Update Checking</key>\n\t<true/>\n"
                "\t<key>TWPenloftVersionNumber</key>\n\t<integer>250</integer>\n</dict>\n</plist>\n";
    writeFile(home.filePath(QStringLiteral(".config/Penloft/defaults.plist")), settings);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No session bus: a copy of the program that another test runs must not take the hand-over.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QProcess penloft;
    penloft.setProcessEnvironment(environment);
    // The log goes into a pipe whose reader the test closes before the signal, as Ctrl-C leaves
    // `penloft | tee log` once tee has ended.
    int logReader = -1;
    if (logPipeClosed) {
        const QString fifo = home.filePath(QStringLiteral("log-pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        logReader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(logReader >= 0);
        penloft.setStandardErrorFile(fifo);
    }
    QStringList arguments{package, typed};
    if (duringBackup)
        arguments << QStringLiteral("--backup") << backup;
    penloft.start(program, arguments);
    QVERIFY(penloft.waitForStarted());
    QByteArray said;
    const QByteArray ready = duringBackup ? "ready\nbackup running\n" : "ready\n";
    QTRY_VERIFY_WITH_TIMEOUT((said += penloft.readAllStandardOutput()).contains(ready), 60000);
    if (!largeSession)
        QCOMPARE(storedText(package), QStringLiteral("before"));

    if (logPipeClosed)
        ::close(logReader);
    QByteArray logged;
    QCOMPARE(::kill(pid_t(penloft.processId()), signal), 0);
    if (duringBackup) {
        // The quit saves and waits for rsync; a second signal meanwhile starts nothing new.
        QTRY_VERIFY_WITH_TIMEOUT(
            (logged += penloft.readAllStandardError()).contains("Quitting without asking: SIGTERM"), 20000);
        QCOMPARE(::kill(pid_t(penloft.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            (logged += penloft.readAllStandardError()).contains("SIGTERM while quitting"), 20000);
        QCOMPARE(penloft.state(), QProcess::Running);
        QTRY_COMPARE_WITH_TIMEOUT(storedText(package), QStringLiteral("before after"), 20000);
        writeFile(gate, {});
    }
    QVERIFY(penloft.waitForFinished(60000));
    said += penloft.readAllStandardOutput();
    if (!logPipeClosed)
        logged += penloft.readAllStandardError();
    QCOMPARE(penloft.exitStatus(), QProcess::NormalExit);
    QCOMPARE(penloft.exitCode(), 0);
    QVERIFY2(said.contains("rsync running at exit: no\n"), said.constData());
    QVERIFY2(!logged.contains("unscripted"), logged.constData());
    if (largeSession) {
        // The signal came while the text was still being laid out, and nothing was written.
        QVERIFY2(said.contains("laid out: no\n"), said.constData());
        QFile stored(sessionFile);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll() == largeRtf);
    } else {
        QCOMPARE(storedText(package), QStringLiteral("before after"));
    }
    if (duringBackup) {
        // The backup ran to its end: it holds the entry as it was when rsync started.
        QVERIFY(QFileInfo(QDir(backup).filePath(QDir(root).relativeFilePath(package))).isDir());
        QCOMPARE(logged.count("Quitting without asking"), 1);
    }
}

PENLOFT_TEST_MAIN(TestTWJournalSignals)
#include "tst_twjournalsignals.moc"
