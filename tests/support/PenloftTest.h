#pragma once

// Test entry point: every test executable gets its own scratch HOME and XDG folders before the
// application object exists, so no test touches the real home or another test's files.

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
    qputenv("XDG_DESKTOP_DIR", h + "/Desktop");
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace PenloftTest

#define PENLOFT_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        PenloftTest::isolateHome();                                                                          \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
