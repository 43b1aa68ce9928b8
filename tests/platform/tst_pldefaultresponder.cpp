#include "PenloftTest.h"
#include "PlAlert.h"
#include "PlAlertResponder.h"
#include "PlDefaultResponder.h"
#include "PlFilePanel.h"

#include <QDialog>
#include <QWidget>

// What happens to an alert or file panel that no responder of its kind answers: with a default
// responder installed it is never shown, the responder hears what it was, and the run ends with
// its neutral answer. The test programs' own default responder fails the test.
class TestPlDefaultResponder : public QObject
{
    Q_OBJECT
private slots:
    void unscriptedRunsEndUnseenWithTheNeutralAnswer_data();
    void unscriptedRunsEndUnseenWithTheNeutralAnswer();
    void scriptedRunsNeverReachTheDefaultResponder();
    void aTestThatForgotItsResponderFails();
};

namespace {

enum class Run
{
    Modal,
    Sheet,
    FilePanel
};

} // namespace

void TestPlDefaultResponder::unscriptedRunsEndUnseenWithTheNeutralAnswer_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("answer");
    // An alert answers its default button (the first, even when another is "Cancel").
    QTest::newRow("modal alert") << Run::Modal << "alert \"Forgotten\"" << int(PlAlert::DefaultReturn);
    QTest::newRow("sheet alert") << Run::Sheet << "alert \"Forgotten\"" << int(PlAlert::DefaultReturn);
    QTest::newRow("file panel") << Run::FilePanel << "file panel \"Choose a Backup Folder\""
                                << int(PlFilePanel::CancelButton);
}

void TestPlDefaultResponder::unscriptedRunsEndUnseenWithTheNeutralAnswer()
{
    QFETCH(Run, run);
    QFETCH(QString, description);
    QFETCH(int, answer);
    PenloftTest::RecordingDefaultResponder responder;
    QWidget window;
    int received = 12345;
    QString path = QStringLiteral("untouched");
    switch (run) {
    case Run::Modal:
        received = PlAlert::runCriticalAlertPanel(QStringLiteral("Forgotten"), QString(),
                                                  QStringLiteral("Delete"), QStringLiteral("Cancel"));
        break;
    case Run::Sheet:
        PlAlert::panel(QStringLiteral("Forgotten"), QString(), QStringLiteral("Delete"),
                       QStringLiteral("Cancel"))
            .beginSheetModalForWindow(&window, [&received](int code) { received = code; });
        break;
    case Run::FilePanel: {
        PlFilePanel panel;
        panel.setTitle(QStringLiteral("Choose a Backup Folder"));
        panel.setCanChooseDirectories(true);
        panel.beginSheetModalForWindow(&window, [&received, &path](int code, const QString& chosen) {
            received = code;
            path = chosen;
        });
        break;
    }
    }
    QTRY_COMPARE(received, answer);
    QCOMPARE(responder.descriptions, QStringList{description});
    QCOMPARE(responder.visibleWindows, 0);
    QVERIFY(window.findChildren<QDialog*>().isEmpty());
    if (run == Run::FilePanel)
        QVERIFY(path.isEmpty());
}

void TestPlDefaultResponder::scriptedRunsNeverReachTheDefaultResponder()
{
    PenloftTest::RecordingDefaultResponder fallback;
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Cancel"));
    QCOMPARE(PlAlert::runAlertPanel(QStringLiteral("Scripted"), QString(), QStringLiteral("Delete"),
                                    QStringLiteral("Cancel")),
             int(PlAlert::AlternateReturn));
    PlFilePanelResponder panels;
    panels.queuePath(QStringLiteral("/tmp/chosen"));
    QString chosen;
    PlFilePanel().beginSheetModalForWindow(nullptr, [&chosen](int, const QString& path) { chosen = path; });
    QTRY_COMPARE(chosen, QStringLiteral("/tmp/chosen"));
    QVERIFY(fallback.descriptions.isEmpty());
}

void TestPlDefaultResponder::aTestThatForgotItsResponderFails()
{
    // The responder every test program installs turns a forgotten script into a failure of the
    // running test (expected here) instead of a dialog nobody clicks.
    QVERIFY(PlDefaultResponder::installed());
    QEXPECT_FAIL("", "no responder scripts this alert", Continue);
    QCOMPARE(PlAlert::runAlertPanel(QStringLiteral("Forgotten"), QString(), QStringLiteral("OK")),
             int(PlAlert::DefaultReturn));
}

PENLOFT_TEST_MAIN(TestPlDefaultResponder)
#include "tst_pldefaultresponder.moc"
