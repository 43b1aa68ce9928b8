#include "PenloftTest.h"
#include "PlApplication.h"
#include "PlHelpViewer.h"
#include "PlLog.h"
#include "PlUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTextBrowser>

// The platform layer names the help book, the defaults folder and the log lines after the
// program's name, which main sets; this test program calls itself "Quillmark" and carries a small
// help book at ":/quillmark/help".
class TestPlApplicationName : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void helpBookDefaultsAndLogLinesFollowTheProgramName();
    void aRenamedProgramIsFollowedByTheBookAndTheLog();
};

namespace {

QString handedMessage;

void recordingHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    handedMessage = message;
}

// The text Qt's message handler is handed for one log line.
QString loggedText(const QString& line)
{
    handedMessage.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordingHandler);
    PlLog::log(PlLog::Layer::Platform, line);
    qInstallMessageHandler(previous);
    return handedMessage;
}

QString configFolder()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
}

} // namespace

void TestPlApplicationName::initTestCase()
{
    // As main does: before anything reads the defaults.
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
}

void TestPlApplicationName::cleanup()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
}

void TestPlApplicationName::helpBookDefaultsAndLogLinesFollowTheProgramName()
{
    QCOMPARE(PlApplication::name(), QStringLiteral("Quillmark"));

    QCOMPARE(PlHelpViewer::helpBookName(), QStringLiteral("QuillmarkHelp"));
    QCOMPARE(PlHelpViewer::helpBookFolder(), QStringLiteral(":/quillmark/help"));
    PlLog::Capture log;
    QVERIFY(PlHelpViewer::openHelpAnchor(QStringLiteral("EncryptionProblemsHelp")));
    PlHelpViewer* viewer = PlHelpViewer::sharedViewer();
    QCOMPARE(viewer->browser()->source(),
             QUrl(QStringLiteral("qrc:/quillmark/help/problems.html#EncryptionProblemsHelp")));
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Quillmark Help"));
    viewer->close();
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n'))); // its own book: nothing to note

    const QString store = configFolder() + QStringLiteral("/Quillmark/defaults.plist");
    QCOMPARE(PlUserDefaults::standardPath(), store);
    QCOMPARE(PlUserDefaults::standard().storePath(), store);
    PlUserDefaults::standard().setString(QStringLiteral("ink"), QStringLiteral("Colour"));
    QVERIFY(PlUserDefaults::standard().synchronize());
    QVERIFY(QFile::exists(store));
    QCOMPARE(QDir(configFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Quillmark")});

    QCOMPARE(loggedText(QStringLiteral("Failed to write")), QStringLiteral("Quillmark: Failed to write"));
}

void TestPlApplicationName::aRenamedProgramIsFollowedByTheBookAndTheLog()
{
    PlUserDefaults::standard(); // opened under the first name
    QCoreApplication::setApplicationName(QStringLiteral("Inkwell"));

    QCOMPARE(PlHelpViewer::helpBookName(), QStringLiteral("InkwellHelp"));
    QCOMPARE(PlHelpViewer::helpBookFolder(), QStringLiteral(":/inkwell/help"));
    // No book is compiled in for that name.
    QVERIFY(PlHelpViewer::anchors().isEmpty());
    QCOMPARE(loggedText(QStringLiteral("Failed to write")), QStringLiteral("Inkwell: Failed to write"));
    // The standard store keeps the file it opened; a store opened now would use the new folder.
    QCOMPARE(PlUserDefaults::standardPath(), configFolder() + QStringLiteral("/Inkwell/defaults.plist"));
    QCOMPARE(PlUserDefaults::standard().storePath(),
             configFolder() + QStringLiteral("/Quillmark/defaults.plist"));

    QCoreApplication::setApplicationName(QStringLiteral("Quillmark"));
    QCOMPARE(PlHelpViewer::anchors(), QStringList{QStringLiteral("EncryptionProblemsHelp")});
}

PENLOFT_TEST_MAIN(TestPlApplicationName)
#include "tst_plapplicationname.moc"
