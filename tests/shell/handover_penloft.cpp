// The program as tst_twjournalinstance starts it first: penloft's start-up exactly as main.cpp
// runs it, then, with "--locked", a lock-out, or with "--closed", the main window closed. It
// prints "ready" once there, and what a later start's hand-over brought up: "password window:
// <heading>" (answered "Cancel" by a script) or "main window shown"; then it quits as the quit
// command does. Any other alert, panel or window is reported on standard error.

#include "PlModal.h"
#include "PlNotificationCenter.h"
#include "ReportingResponder.h"
#include "TWJournal.h"
#include "TWJournalApplication.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"
#include "TWPassProtection.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class ShowWatcher : public QObject
{
public:
    using QObject::QObject;
    std::function<void()> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && shown)
            shown();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const bool locked = argc > 1 && std::strcmp(argv[1], "--locked") == 0;
    TWJournalApplication app(argc, argv);
    ReportingResponder reporter;
    TWPassProtection::Script script;
    script.queueLeftButton();

    QObject observer;
    ShowWatcher watcher;
    QTimer::singleShot(0, &app, [&] {
        TWJournal* journal = app.mainNib()->journal();
        const auto quitSoon = [journal] {
            QTimer::singleShot(200, journal, [journal] { journal->terminate(); });
        };
        PlNotificationCenter::defaultCenter().addObserver(
            &observer, PlModal::goingModalNotification(), [journal, quitSoon](const PlNotification&) {
                if (TWPassProtection* window = journal->passProtection()) {
                    say(QStringLiteral("password window: %1").arg(window->titleField()->text()));
                    quitSoon();
                }
            });
        if (locked) {
            journal->lockoutManual();
        } else {
            journal->mainJournalWindow()->close();
            watcher.shown = [quitSoon] {
                say(QStringLiteral("main window shown"));
                quitSoon();
            };
            journal->mainJournalWindow()->installEventFilter(&watcher);
        }
        say(QStringLiteral("ready"));
    });
    return app.run();
}
