#include "PenloftTest.h"
#include "PlFileUtil.h"
#include "PlWorkspace.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/types.h>

namespace {

// Puts an `xdg-open` of our own first on the PATH while it lives; with no script, the PATH finds
// none at all.
class FakeOpener
{
public:
    explicit FakeOpener(const QByteArray& script) : m_path(qgetenv("PATH"))
    {
        if (script.isEmpty()) {
            m_made = m_dir.isValid();
            qputenv("PATH", QFile::encodeName(m_dir.path()));
            return;
        }
        const QString program = m_dir.filePath(QStringLiteral("xdg-open"));
        m_made = PlFileUtil::writeFileAtomically(program, "#!/bin/sh\n" + script) &&
                 QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    ~FakeOpener() { qputenv("PATH", m_path); }
    bool made() const { return m_made; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    bool m_made = false;
};

// The state letter of a process in /proc ('Z' for one that has ended and waits to be reaped),
// or 0 when there is no such process.
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

// Run as `tst_plworkspace --open-then-quit ADDRESS PIDFILE`: hands the address to the opener and
// quits as soon as the opener has written PIDFILE, as the program quits with a mail program open.
int openThenQuit(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString pidFile = QString::fromLocal8Bit(argv[3]);
    PlWorkspace::openURL(QUrl::fromEncoded(argv[2]), [](bool opened) {
        std::printf("answered %d\n", int(opened));
        std::fflush(stdout);
    });
    QFileSystemWatcher watcher({QFileInfo(pidFile).absolutePath()});
    const auto quitWhenStarted = [&] {
        if (QFileInfo(pidFile).size() > 0)
            app.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &app, quitWhenStarted);
    QTimer::singleShot(0, &app, quitWhenStarted);
    return app.exec();
}

} // namespace

class TestPlWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void theOpenersAnswerComesLater_data();
    void theOpenersAnswerComesLater();
    void aProgramStillOpenAtQuitIsLeftRunning();
};

void TestPlWorkspace::theOpenersAnswerComesLater_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("opened");
    const QByteArray record = "printf '%s' \"$1\" > \"$(dirname \"$0\")/address\"\n";
    QTest::newRow("taken") << record + "exit 0\n" << 10 << true << true;
    QTest::newRow("no program for the address") << record + "echo \"no handler for $1\" >&2\nexit 3\n"
                                                << 10 << true << false;
    QTest::newRow("no opener installed") << QByteArray() << 10 << false << false;
    QTest::newRow("longer than one argument may be") << record + "exit 0\n"
                                                     << PlWorkspace::maximumURLLength << false << false;
}

void TestPlWorkspace::theOpenersAnswerComesLater()
{
    QFETCH(QByteArray, script);
    QFETCH(int, length);
    QFETCH(bool, runs);
    QFETCH(bool, opened);
    FakeOpener opener(script);
    QVERIFY(opener.made());
    const QUrl url(QStringLiteral("mailto:?body=") + QString(length, QLatin1Char('x')));
    std::optional<bool> answer;
    PlWorkspace::openURL(url, [&answer](bool took) { answer = took; });
    // The window goes on while the opener works; the answer comes from the event loop.
    QVERIFY(!answer);
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, opened);
    const QString address = opener.filePath(QStringLiteral("address"));
    QCOMPARE(QFileInfo::exists(address), runs);
    if (runs)
        QCOMPARE(PlFileUtil::readRegularFile(address).value_or(QByteArray()), url.toEncoded());
}

// Without a desktop, xdg-open runs the mail program in the foreground and ends with it: quitting
// meanwhile leaves the mail program open, with the mail the user is writing.
void TestPlWorkspace::aProgramStillOpenAtQuitIsLeftRunning()
{
    // The pid is written under another name and renamed, so the folder's change that the program
    // waits for comes with the whole number in the file.
    FakeOpener opener(
        "d=$(dirname \"$0\")\necho $$ > \"$d/pid.part\"\nmv \"$d/pid.part\" \"$d/pid\"\nexec sleep 600\n");
    QVERIFY(opener.made());
    const QString pidFile = opener.filePath(QStringLiteral("pid"));
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--open-then-quit"), QStringLiteral("mailto:ann@example.org"), pidFile});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!program.readAllStandardOutput().contains("answered"), "the opener ended with the program");

    const qint64 pid = PlFileUtil::readRegularFile(pidFile).value_or(QByteArray()).trimmed().toLongLong();
    QVERIFY(pid > 0);
    const auto endIt = qScopeGuard([pid] { ::kill(pid_t(pid), SIGTERM); });
    const char state = processState(pid);
    QVERIFY2(state != 0 && state != 'Z', "the mail program was ended with the program");
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--open-then-quit") == 0)
        return openThenQuit(argc, argv);
    PenloftTest::isolateHome();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Penloft"));
    PenloftTest::FailingDefaultResponder failUnscriptedRuns;
    TestPlWorkspace tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_plworkspace.moc"
