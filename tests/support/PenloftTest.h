#pragma once

// Test entry point: every test executable gets its own scratch HOME and XDG folders before the
// application object exists, so no test touches the real home or another test's files. It runs
// under the program's name, "Penloft", unless a test names itself otherwise, and an alert, file
// panel or launch prompt that no responder of the test scripts fails the running test.

#include "PlDefaultResponder.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace PenloftTest {

inline QTemporaryDir& scratchHome()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/penloft-test-XXXXXX"));
    return dir;
}

inline void isolateHome()
{
    const QString home = scratchHome().path();
    const QByteArray h = home.toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_STATE_HOME", h + "/.local/state");
    qputenv("XDG_DESKTOP_DIR", h + "/Desktop");
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Fails the running test when an alert, file panel or launch prompt appears that the test has
// not scripted; the run then ends with its neutral answer instead of waiting for a click.
class FailingDefaultResponder : public PlDefaultResponder
{
public:
    FailingDefaultResponder() { install(this); }
    ~FailingDefaultResponder() override { install(nullptr); }

    void unscriptedModalRun(const QString& description) override
    {
        const QByteArray message =
            QStringLiteral("Nobody scripted the %1: install a responder for it in the test")
                .arg(description)
                .toUtf8();
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }
};

// Takes the place of the installed default responder while it lives and records what it is told.
class RecordingDefaultResponder : public PlDefaultResponder
{
public:
    RecordingDefaultResponder() : m_previous(installed()) { install(this); }
    ~RecordingDefaultResponder() override { install(m_previous); }

    void unscriptedModalRun(const QString& description) override
    {
        descriptions.append(description);
        for (QWidget* widget : QApplication::topLevelWidgets())
            visibleWindows += widget->isVisible() ? 1 : 0;
    }

    QStringList descriptions;
    int visibleWindows = 0; // top-level windows up while the runs decided

private:
    PlDefaultResponder* m_previous;
};

} // namespace PenloftTest

#define PENLOFT_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        PenloftTest::isolateHome();                                                                          \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        app.setApplicationName(QStringLiteral("Penloft"));                                                   \
        PenloftTest::FailingDefaultResponder failUnscriptedRuns;                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
