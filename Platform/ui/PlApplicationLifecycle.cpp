#include "PlApplicationLifecycle.h"

#include "PlLog.h"
#include "PlModal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end is used by the signal handler, which may only make async-signal-safe calls: it
// writes the signal's number as one byte, and the main thread reads it from its event loop.
int g_signalPipe[2] = {-1, -1};

void writeSignalToPipe(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
    errno = savedErrno;
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

// Answers in place of a person while an unattended quit runs: what would have been shown is
// logged, and the alert or panel ends with its neutral answer.
class UnattendedResponder : public PlDefaultResponder
{
public:
    explicit UnattendedResponder(const QString& reason) : m_reason(reason) {}

    void unscriptedModalRun(const QString& description) override
    {
        PlLog::log(QStringLiteral("Not shown while quitting (%1): %2; it got its default answer")
                       .arg(m_reason, description));
    }

private:
    QString m_reason;
};

// The dock icon's stand-in: the application's icon in a small window of its own.
class StandIn : public QWidget
{
public:
    StandIn()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
    {
        setObjectName(QStringLiteral("PlApplicationStandIn"));
        // Showing the dock icon must not activate the application: that would be a dock click.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QGuiApplication::applicationDisplayName());
        m_picture = new QLabel(this);
        m_picture->setObjectName(QStringLiteral("standInPicture"));
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setMinimumSize(128, 128);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(m_picture);
    }

    void setPicture(const QImage& image)
    {
        m_picture->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Closing the dock icon's stand-in is a quit request; the window stays until the quit ends.
        event->ignore();
        QTimer::singleShot(0, &PlApplicationLifecycle::shared(),
                           [] { PlApplicationLifecycle::shared().terminate(); });
    }

    // The dock click: a click into the stand-in, or the stand-in brought back from its minimised
    // state by the user. Its mere activation is not one: some desktops activate a window that
    // has just been shown, which would ask for the password again right after "Cancel".
    void mousePressEvent(QMouseEvent* event) override
    {
        QWidget::mousePressEvent(event);
        reopenLater();
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange)
            return;
        // The window system may report one restore twice: the state seen last decides.
        const bool restored = m_minimized && !isMinimized();
        m_minimized = isMinimized();
        if (restored && isVisible())
            reopenLater();
    }

private:
    // One reopen for one click: the window system may report a restore more than once.
    void reopenLater()
    {
        if (m_reopenPending)
            return;
        m_reopenPending = true;
        QTimer::singleShot(0, this, [this] {
            m_reopenPending = false;
            PlApplicationLifecycle::shared().reopen();
        });
    }

    QLabel* m_picture = nullptr;
    bool m_reopenPending = false;
    bool m_minimized = false;
};

bool countsAsWindow(const QWidget* widget, const QWidget* standIn)
{
    if (!widget || widget == standIn || !widget->isVisible())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

void closePopups()
{
    // A popup that refuses to close must not hold the loop.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    QToolTip::hideText();
}

} // namespace

PlApplicationLifecycle& PlApplicationLifecycle::shared()
{
    // Made once and never destroyed: its stand-in window must not outlive the application object
    // in a destructor that runs after it.
    static PlApplicationLifecycle* lifecycle = new PlApplicationLifecycle;
    return *lifecycle;
}

PlApplicationLifecycle::PlApplicationLifecycle()
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &PlApplicationLifecycle::applicationStateDidChange);
        m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
}

// ---- Quitting

void PlApplicationLifecycle::setExitFunction(ExitFunction function)
{
    m_exit = std::move(function);
}

void PlApplicationLifecycle::terminate()
{
    switch (m_state) {
    case TerminationState::Asking:
        // Asked from inside the running pass (one of its alerts): never nested.
        m_requestedDuringPass = true;
        return;
    case TerminationState::Terminating:
        // The cue that the exit waited for; while applicationWillTerminate() itself runs, the
        // exit is checked when it returns.
        if (!m_inWillTerminate)
            finishTermination();
        return;
    case TerminationState::Terminated:
        return;
    case TerminationState::Running:
    case TerminationState::Waiting:
        runPass();
        return;
    }
}

void PlApplicationLifecycle::runPass()
{
    m_state = TerminationState::Asking;
    m_requestedDuringPass = false;
    const PlApplicationDelegate::TerminateReply reply =
        m_delegate ? m_delegate->applicationShouldTerminate() : PlApplicationDelegate::TerminateReply::Now;
    if (m_state != TerminationState::Asking)
        return; // reset while the delegate answered
    const bool askAgain = m_requestedDuringPass;
    m_requestedDuringPass = false;
    switch (reply) {
    case PlApplicationDelegate::TerminateReply::Now:
        beginTermination();
        return;
    case PlApplicationDelegate::TerminateReply::Cancel:
        m_state = TerminationState::Running;
        endUnattendedMode();
        return;
    case PlApplicationDelegate::TerminateReply::Later:
        m_state = TerminationState::Waiting;
        if (askAgain) {
            QTimer::singleShot(0, this, [this] {
                if (m_state == TerminationState::Waiting)
                    terminate();
            });
        }
        return;
    }
}

void PlApplicationLifecycle::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (m_state != TerminationState::Waiting) {
        PlLog::log(
            QStringLiteral("PlApplicationLifecycle: a quit reply with no quit waiting for it is ignored"));
        return;
    }
    if (shouldTerminate) {
        beginTermination();
        return;
    }
    m_state = TerminationState::Running;
    endUnattendedMode();
}

void PlApplicationLifecycle::beginTermination()
{
    m_state = TerminationState::Terminating;
    m_inWillTerminate = true;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    m_inWillTerminate = false;
    finishTermination();
}

void PlApplicationLifecycle::finishTermination()
{
    if (m_state != TerminationState::Terminating)
        return;
    if (m_delegate && m_delegate->applicationMustWaitBeforeExit())
        return;
    m_state = TerminationState::Terminated;
    if (m_standIn)
        m_standIn->hide();
    if (m_exit)
        m_exit(0);
    else
        QCoreApplication::exit(0);
}

void PlApplicationLifecycle::reset()
{
    m_state = TerminationState::Running;
    m_requestedDuringPass = false;
    m_inWillTerminate = false;
    m_hidden = false;
    m_hiddenWindows.clear();
    if (m_standIn)
        m_standIn->hide();
    endUnattendedMode();
}

// ---- The session's end

void PlApplicationLifecycle::watchForSessionEnd()
{
    if (m_watchingSessionEnd)
        return;
    m_watchingSessionEnd = true;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        PlLog::log(QStringLiteral("PlApplicationLifecycle: no pipe for the termination signals (%1); they "
                                  "end the process without its quit")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(g_signalPipe[0], &number, 1) == 1)
            terminateUnattended(signalName(number));
    });

    struct sigaction action = {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the starter set to be ignored (nohup, a background job) stays ignored.
        struct sigaction previous = {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    // A quit started by Ctrl-C in a terminal often finds the pipe its log went to closed: a write
    // there must fail, not end the process before the entry is saved.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void PlApplicationLifecycle::terminateUnattended(const QString& reason)
{
    if (m_state == TerminationState::Terminated)
        return;
    if (m_unattendedReason.isEmpty()) {
        m_unattendedReason = reason;
        m_responderBeforeUnattended = PlDefaultResponder::installed();
        m_unattendedResponder = std::make_unique<UnattendedResponder>(reason);
        PlDefaultResponder::install(m_unattendedResponder.get());
    }
    if (m_state != TerminationState::Running) {
        PlLog::log(
            QStringLiteral("%1 while quitting: the quit under way goes on without asking").arg(reason));
        return;
    }
    PlLog::log(QStringLiteral("Quitting without asking: %1").arg(reason));
    closePopups();
    terminate();
}

void PlApplicationLifecycle::endUnattendedMode()
{
    if (m_unattendedReason.isEmpty())
        return;
    m_unattendedReason.clear();
    if (PlDefaultResponder::installed() == m_unattendedResponder.get())
        PlDefaultResponder::install(m_responderBeforeUnattended);
    m_responderBeforeUnattended = nullptr;
    m_unattendedResponder.reset();
}

bool PlApplicationLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    // The session manager's end ("die") reaches the application as QEvent::Quit, whose own handling
    // would end the event loop without the quit sequence.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        terminateUnattended(QStringLiteral("the session's end"));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Hiding

QList<QWidget*> PlApplicationLifecycle::visibleWindows() const
{
    // Qt lists top-level widgets in no particular order; their native windows come in the order
    // they were made.
    QHash<QWindow*, QWidget*> widgetOfWindow;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (QWindow* window = widget->windowHandle())
            widgetOfWindow.insert(window, widget);
    }
    QList<QWidget*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        QWidget* widget = widgetOfWindow.value(window);
        if (countsAsWindow(widget, m_standIn))
            windows.append(widget);
    }
    return windows;
}

void PlApplicationLifecycle::hide()
{
    if (PlModal::isBlocking()) {
        // Hiding the window of a running modal session would end it: hide once it has ended.
        PlModal::whenNotBlocking(this, [this] { hide(); });
        return;
    }
    closePopups();
    if (!m_hidden) {
        m_hiddenWindows.clear();
        m_hidden = true;
    }
    for (QWidget* window : visibleWindows()) {
        m_hiddenWindows.append(window);
        window->hide();
    }
    showStandIn();
}

void PlApplicationLifecycle::unhide()
{
    if (!m_hidden)
        return;
    m_hidden = false;
    const QList<QPointer<QWidget>> windows = std::exchange(m_hiddenWindows, {});
    for (const QPointer<QWidget>& window : windows) {
        if (window)
            window->show();
    }
    hideStandInIfWindowsShow();
}

QWidget* PlApplicationLifecycle::ensureStandIn()
{
    if (!m_standIn) {
        auto* standIn = new StandIn;
        standIn->setPicture(m_iconImage);
        m_standIn = standIn;
    }
    return m_standIn;
}

void PlApplicationLifecycle::showStandIn()
{
    QWidget* standIn = ensureStandIn();
    standIn->setWindowTitle(QGuiApplication::applicationDisplayName());
    standIn->showMinimized();
}

void PlApplicationLifecycle::hideStandInIfWindowsShow()
{
    if (m_standIn && m_standIn->isVisible() && !m_hidden && hasVisibleWindows())
        m_standIn->hide();
}

// ---- Activation

void PlApplicationLifecycle::reopen()
{
    if (PlModal::isBlocking()) {
        if (QWidget* window =
                PlModal::modalWindow() ? PlModal::modalWindow() : QApplication::activeModalWidget()) {
            window->raise();
            window->activateWindow();
        }
        return;
    }
    unhide();
    if (m_delegate)
        m_delegate->applicationDidBecomeActive();
    if (m_delegate)
        m_delegate->applicationShouldHandleReopen(hasVisibleWindows());
    hideStandInIfWindowsShow();
    const QList<QWidget*> windows = visibleWindows();
    QWidget* front = QApplication::activeWindow();
    if (!front || front == m_standIn)
        front = windows.isEmpty() ? nullptr : windows.constLast();
    if (front) {
        front->raise();
        front->activateWindow();
    }
}

void PlApplicationLifecycle::applicationStateDidChange(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    if (active == m_active)
        return;
    // An activation that arrives for a window hidden meanwhile (the lock-out hid it) is stale.
    const QWindow* focus = QGuiApplication::focusWindow();
    if (active && focus && !focus->isVisible())
        return;
    m_active = active;
    if (!active) {
        if (m_delegate)
            m_delegate->applicationWillResignActive();
        return;
    }
    if (m_standIn && m_standIn->isVisible() && focus && focus == m_standIn->windowHandle()) {
        // The stand-in took the focus: only a click into it, or its restoring, is a dock click.
        return;
    }
    unhide();
    if (m_delegate)
        m_delegate->applicationDidBecomeActive();
    hideStandInIfWindowsShow();
}

// ---- Icon

void PlApplicationLifecycle::setApplicationIconImage(const QImage& image)
{
    m_iconImage = image;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    if (auto* standIn = static_cast<StandIn*>(m_standIn.data()))
        standIn->setPicture(image);
}
