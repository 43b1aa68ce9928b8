/*
 * Sends lines through PlLog::log() and checks what reaches Qt's message handler and what a
 * PlLog::Capture records, with filter rules, nested captures and a second thread in play. A
 * capture works for as long as it lives, and the newest one gets the lines. Qt's handler and
 * filter rules apply to the whole process, so each test must leave them as it found them: the
 * rules are reset in cleanup(), the handler inside the test that swaps it.
 */
#include "PenloftTest.h"
#include "PlLog.h"

#include <QLoggingCategory>

#include <thread>

// The log goes through Qt's message handler, one category per layer, so logging rules silence it
// and a message handler (PlLog::Capture among them) sees it.
class TestPlLog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void eachLayerLogsInItsOwnCategory_data();
    void eachLayerLogsInItsOwnCategory();
    void oneRuleSilencesALayer();
    void theNewestCaptureRecordsAndTheOuterResumes();
    void linesFromOtherThreadsAreCaptured();
};

namespace {

struct Handed
{
    QtMsgType type = QtDebugMsg;
    QByteArray category;
    QString message;
};
// Global because Qt's message handler is a plain function pointer and cannot carry state of its
// own. The test clears it before use.
QList<Handed> g_handed;

void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The context's category is a bare char pointer, so its text is copied to outlast the call.
    g_handed.append({type, QByteArray(context.category), message});
}

} // namespace

void TestPlLog::cleanup()
{
    // Without this, the rule "penloft.*=false" would silence the tests that run afterwards.
    QLoggingCategory::setFilterRules(QString());
}

void TestPlLog::eachLayerLogsInItsOwnCategory_data()
{
    QTest::addColumn<PlLog::Layer>("layer");
    QTest::addColumn<QByteArray>("category");
    QTest::newRow("platform") << PlLog::Layer::Platform << QByteArray("penloft.platform");
    QTest::newRow("kit") << PlLog::Layer::Kit << QByteArray("penloft.kit");
    QTest::newRow("store") << PlLog::Layer::Store << QByteArray("penloft.store");
    QTest::newRow("app") << PlLog::Layer::App << QByteArray("penloft.app");
}

void TestPlLog::eachLayerLogsInItsOwnCategory()
{
    QFETCH(PlLog::Layer, layer);
    QFETCH(QByteArray, category);
    QCOMPARE(QByteArray(PlLog::category(layer).categoryName()), category);

    // What Qt's message handler is handed: a warning in the layer's category, the program's name
    // in front of the line.
    g_handed.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordingHandler);
    PlLog::log(layer, QStringLiteral("Failed to write RTF data to file for path:/x"));
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave the
    // recording handler installed.
    qInstallMessageHandler(previous);
    QCOMPARE(g_handed.size(), 1);
    QCOMPARE(g_handed.constFirst().type, QtWarningMsg);
    QCOMPARE(g_handed.constFirst().category, category);
    QCOMPARE(g_handed.constFirst().message,
             QStringLiteral("Penloft: Failed to write RTF data to file for path:/x"));

    // A capture records the line itself.
    PlLog::Capture capture;
    PlLog::log(layer, QStringLiteral("Failed to write RTF data to file for path:/x"));
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("Failed to write RTF data to file for path:/x")});
    QCOMPARE(capture.categories(), QList<QByteArray>{category});
    QVERIFY(capture.contains(QStringLiteral("RTF data")));
    QVERIFY(!capture.contains(QStringLiteral("Penloft:")));
}

void TestPlLog::oneRuleSilencesALayer()
{
    PlLog::Capture capture;
    // Turning off the warning level is enough, since log() sends its lines as warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("penloft.store.warning=false"));
    PlLog::log(PlLog::Layer::Store, QStringLiteral("silenced"));
    PlLog::log(PlLog::Layer::Kit, QStringLiteral("heard"));
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("heard")});

    QLoggingCategory::setFilterRules(QStringLiteral("penloft.*=false"));
    for (const auto layer :
         {PlLog::Layer::Platform, PlLog::Layer::Kit, PlLog::Layer::Store, PlLog::Layer::App})
        PlLog::log(layer, QStringLiteral("silenced"));
    // Still one line, the "heard" from before: the wildcard covers all four layers.
    QCOMPARE(capture.lines().size(), 1);
}

void TestPlLog::theNewestCaptureRecordsAndTheOuterResumes()
{
    PlLog::Capture outer;
    PlLog::log(PlLog::Layer::Platform, QStringLiteral("one"));
    {
        PlLog::Capture inner;
        // Only the inner capture gets this line, so "two" is missing from the outer list checked
        // below.
        PlLog::log(PlLog::Layer::Platform, QStringLiteral("two"));
        QCOMPARE(inner.lines(), QStringList{QStringLiteral("two")});
        // Messages of other categories are not the log's.
        qWarning("not a log line");
        QCOMPARE(inner.lines().size(), 1);
    }
    // The inner capture ended with its block, so the outer one records again.
    PlLog::log(PlLog::Layer::Platform, QStringLiteral("three"));
    QCOMPARE(outer.lines(), QStringList({QStringLiteral("one"), QStringLiteral("three")}));
    outer.clear();
    QVERIFY(outer.lines().isEmpty());
    QVERIFY(outer.categories().isEmpty());
}

void TestPlLog::linesFromOtherThreadsAreCaptured()
{
    PlLog::Capture capture;
    std::thread worker([] {
        for (int i = 0; i < 10; ++i)
            PlLog::log(PlLog::Layer::Store, QStringLiteral("worker %1").arg(i));
    });
    for (int i = 0; i < 10; ++i)
        PlLog::log(PlLog::Layer::Platform, QStringLiteral("main %1").arg(i));
    // Joining first makes sure that all the worker's lines are in before they are counted.
    worker.join();
    const QStringList lines = capture.lines();
    // The two threads may interleave in any order, so only counts are checked: 10 + 10 lines, none
    // lost.
    QCOMPARE(lines.size(), 20);
    QCOMPARE(lines.filter(QStringLiteral("worker ")).size(), 10);
    // The categories are counted too, to show that each line kept its own layer.
    QCOMPARE(capture.categories().count("penloft.store"), 10);
}

PENLOFT_TEST_MAIN(TestPlLog)
#include "tst_pllog.moc"
