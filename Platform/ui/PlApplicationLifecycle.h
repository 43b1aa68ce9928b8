#pragma once

#include "PlDefaultResponder.h"
#include "PlDelegatePointer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// What the application's delegate answers and hears. Every method has a default body.
class PlApplicationDelegate
{
public:
    enum class TerminateReply
    {
        Cancel, // the quit does not happen
        Now,    // the quit goes on at once
        Later   // the delegate answers later: replyToApplicationShouldTerminate(), or a new
                // terminate() that asks again
    };

    virtual ~PlApplicationDelegate() = default;

    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
    // The last work before the process ends; the event loop still runs.
    virtual void applicationWillTerminate() {}
    // Asked after applicationWillTerminate() and again on every later terminate(): true while
    // something must end before the process may exit; the delegate then calls terminate() again
    // once it has.
    virtual bool applicationMustWaitBeforeExit() { return false; }
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    // The dock click: a later start of the program, or the stand-in activated.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows)
    {
        Q_UNUSED(hasVisibleWindows);
        return true;
    }
};

// The application's life as the desktop sees it: the quit with its deferred answer, hiding and
// unhiding the application, activation and reopen, and the application's icon. One object for
// the whole process (main thread).
//
// The quit is a small state machine. terminate() asks the delegate: Now runs
// applicationWillTerminate() and ends the process (before its event loop ends), Later waits for
// replyToApplicationShouldTerminate() or for a new terminate(), which asks again, Cancel goes back
// to running. A terminate() that arrives while the delegate is answering (from inside one of its
// alerts) is never nested: it is kept and asked after a Later answer, and dropped after Now or
// Cancel. A reply with nothing pending is ignored. After applicationWillTerminate() the process
// exits only once applicationMustWaitBeforeExit() says so.
//
// The session's end reaches the same quit: once watchForSessionEnd() has run, SIGTERM, SIGINT
// and SIGHUP (through a pipe written by the signal handler, read on the main thread) and a
// QEvent::Quit sent to the application (X11 session management's "die") start an unattended quit.
// It asks nothing: alerts and panels opened from then on are not shown but answered as the
// default responder would (logged); the delegate reads quitIsUnattended(). A signal or a second
// end that arrives while a quit is under way starts no new pass; it only makes the rest of that
// quit unattended.
//
// Hiding orders out every visible window (popups are closed) and shows the stand-in for the
// dock icon: a small window titled with the application's name that shows the application's
// icon and nothing else, minimised where the desktop allows. Activating the stand-in (or
// clicking into it) is a reopen; closing it asks to quit.
class PlApplicationLifecycle : public QObject
{
    Q_OBJECT

public:
    enum class TerminationState
    {
        Running,
        Asking,      // the delegate is answering applicationShouldTerminate()
        Waiting,     // the delegate answered Later
        Terminating, // applicationWillTerminate() has run; the exit may wait
        Terminated
    };

    static PlApplicationLifecycle& shared();

    PlApplicationDelegate* delegate() const { return m_delegate; }
    void setDelegate(PlApplicationDelegate* delegate) { m_delegate = delegate; }

    // ---- Quitting
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    TerminationState terminationState() const { return m_state; }
    // How the process ends (QCoreApplication::exit by default). Tests record the exit instead;
    // an empty function restores the default.
    using ExitFunction = std::function<void(int exitCode)>;
    void setExitFunction(ExitFunction function);
    // Back to a running application that is neither hidden nor quitting (tests).
    void reset();

    // ---- The session's end
    // Starts watching the termination signals and QEvent::Quit; called once the launch has
    // finished (before it a signal ends the process as it always does: nothing is open yet).
    void watchForSessionEnd();
    // A quit that nobody answers; `reason` names its cause in the log ("SIGTERM").
    void terminateUnattended(const QString& reason);
    bool quitIsUnattended() const { return !m_unattendedReason.isEmpty(); }
    QString unattendedReason() const { return m_unattendedReason; }

    // ---- Hiding
    void hide();
    void unhide();
    bool isHidden() const { return m_hidden; }
    // Shows the stand-in without hiding anything (the last window was ordered out).
    void showStandIn();
    QWidget* standIn() const { return m_standIn; }

    // ---- Activation
    // The dock click: unhides, runs the activation handler, then the reopen handler, and brings
    // the front window forward. While an application-modal run or a blocking job runs, only its
    // window is brought forward.
    void reopen();
    // Qt's application state, forwarded from QGuiApplication::applicationStateChanged.
    void applicationStateDidChange(Qt::ApplicationState state);
    bool isActive() const { return m_active; }

    // ---- The application's icon (the window icon of every window, and the stand-in's picture)
    QImage applicationIconImage() const { return m_iconImage; }
    void setApplicationIconImage(const QImage& image);

    // The application's visible windows in the order they were made: popups, tool tips and the
    // stand-in do not count; minimised windows do.
    QList<QWidget*> visibleWindows() const;
    bool hasVisibleWindows() const { return !visibleWindows().isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlApplicationLifecycle();
    void runPass();
    void endUnattendedMode();
    void beginTermination();
    void finishTermination();
    void hideStandInIfWindowsShow();
    QWidget* ensureStandIn();

    PlDelegatePointer<PlApplicationDelegate> m_delegate;
    TerminationState m_state = TerminationState::Running;
    bool m_requestedDuringPass = false;
    bool m_inWillTerminate = false;
    ExitFunction m_exit;
    QString m_unattendedReason;
    PlDefaultResponder* m_responderBeforeUnattended = nullptr;
    std::unique_ptr<PlDefaultResponder> m_unattendedResponder;
    bool m_watchingSessionEnd = false;

    bool m_hidden = false;
    QList<QPointer<QWidget>> m_hiddenWindows;
    QPointer<QWidget> m_standIn;
    bool m_active = false;
    QImage m_iconImage;
};
