#include "PlModal.h"

#include "PlLog.h"
#include "PlNotificationCenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace PlModal {

QString goingModalNotification()
{
    return QStringLiteral("TW Penloft Application Going Modal Notification");
}

QString endingModalNotification()
{
    return QStringLiteral("TW Penloft Application Ending Modal Notification");
}

namespace {

// The one place where modal announcements reach the notification centre.
void post(const QString& name)
{
    PlNotificationCenter::defaultCenter().post(name, QCoreApplication::instance());
}

int g_blockingDepth = 0;

struct Waiter
{
    QPointer<QObject> context;
    std::function<void()> action;
};

QList<Waiter>& waiters()
{
    static QList<Waiter> list;
    return list;
}

void callWhenNotBlocking(const Waiter& waiter)
{
    if (!waiter.context)
        return;
    // From the event loop; a scope that has begun in between defers the call again.
    QTimer::singleShot(0, waiter.context.data(), [waiter] {
        if (isBlocking())
            waiters().append(waiter);
        else
            waiter.action();
    });
}

struct Run
{
    QPointer<QWidget> window;
    QEventLoop* loop = nullptr;
    bool stopped = false; // ended, by a stop or because its window went away
    bool endingPosted = false;
    int code = AbortResponse;
};

QList<Run*>& runs()
{
    static QList<Run*> list;
    return list;
}

void endRun(Run* run, int code)
{
    run->stopped = true;
    run->code = code;
    if (run->loop)
        run->loop->exit(code);
}

// Ends a run whose window is hidden or destroyed without a stop.
class WindowWatcher : public QObject
{
public:
    WindowWatcher(Run* run) : m_run(run)
    {
        run->window->installEventFilter(this);
        connect(run->window, &QObject::destroyed, this, [this] { windowWentAway(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window minimised by the window manager is still there.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            windowWentAway();
        return QObject::eventFilter(watched, event);
    }

private:
    void windowWentAway()
    {
        if (m_run->stopped)
            return;
        PlLog::log(QStringLiteral("PlModal: a modal window went away without ending its run"));
        endRun(m_run, AbortResponse);
    }

    Run* m_run;
};

} // namespace

void postGoingModal()
{
    post(goingModalNotification());
}

void postEndingModal()
{
    post(endingModalNotification());
}

BlockingScope::BlockingScope()
{
    ++g_blockingDepth;
}

BlockingScope::~BlockingScope()
{
    if (--g_blockingDepth > 0)
        return;
    const QList<Waiter> ready = std::exchange(waiters(), {});
    for (const Waiter& waiter : ready)
        callWhenNotBlocking(waiter);
}

bool isBlocking()
{
    return g_blockingDepth > 0;
}

void whenNotBlocking(QObject* context, std::function<void()> action)
{
    if (!context || !action)
        return;
    Waiter waiter{context, std::move(action)};
    if (isBlocking())
        waiters().append(std::move(waiter));
    else
        callWhenNotBlocking(waiter);
}

QList<QWidget*> sheetsOf(const QWidget* window)
{
    QList<QWidget*> sheets;
    if (!window)
        return sheets;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal)
            sheets.append(child);
    }
    return sheets;
}

namespace {

// Waits for a window's sheets to go, then for the end of any blocking scope, and calls its action;
// it deletes itself once the action has run or its context has gone.
class SheetWait : public QObject
{
public:
    SheetWait(QWidget* window, QObject* context, std::function<void()> action)
        : m_window(window), m_context(context), m_action(std::move(action))
    {
        connect(context, &QObject::destroyed, this, &QObject::deleteLater);
    }

    void check()
    {
        whenNotBlocking(this, [this] {
            if (!m_context) {
                deleteLater();
                return;
            }
            const QList<QWidget*> sheets = sheetsOf(m_window);
            if (sheets.isEmpty()) {
                const std::function<void()> action = std::move(m_action);
                deleteLater();
                action();
                return;
            }
            for (QWidget* sheet : sheets) {
                m_watched.append(sheet);
                sheet->installEventFilter(this);
                connect(sheet, &QObject::destroyed, this, &SheetWait::sheetWentAway, Qt::UniqueConnection);
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            sheetWentAway();
        return QObject::eventFilter(watched, event);
    }

private:
    void sheetWentAway()
    {
        if (m_watched.isEmpty())
            return; // already looking again
        for (const QPointer<QWidget>& sheet : std::exchange(m_watched, {})) {
            if (sheet) {
                sheet->removeEventFilter(this);
                disconnect(sheet, nullptr, this, nullptr);
            }
        }
        // The window may put up its next sheet as this one goes: look once the event loop runs.
        check();
    }

    QPointer<QWidget> m_window;
    QPointer<QObject> m_context;
    std::function<void()> m_action;
    QList<QPointer<QWidget>> m_watched;
};

} // namespace

void whenNoSheet(QWidget* window, QObject* context, std::function<void()> action)
{
    if (!context || !action)
        return;
    if (!window) {
        whenNotBlocking(context, std::move(action));
        return;
    }
    (new SheetWait(window, context, std::move(action)))->check();
}

int runModalForWindow(QWidget* window, const std::function<void()>& instead)
{
    postGoingModal();
    if (!window) {
        postEndingModal();
        return AbortResponse;
    }
    BlockingScope blocking;
    Run run;
    run.window = window;
    runs().append(&run);
    {
        WindowWatcher watcher(&run);
        // The modality of a shown window cannot change; a window that is already up keeps its own.
        if (!window->isVisible())
            window->setWindowModality(Qt::ApplicationModal);
        window->show();
        window->raise();
        window->activateWindow();
        if (instead) {
            instead();
        } else if (!run.stopped) {
            QEventLoop loop;
            run.loop = &loop;
            loop.exec(QEventLoop::DialogExec);
            run.loop = nullptr;
        }
    }
    runs().removeOne(&run);
    if (!run.stopped && instead)
        PlLog::log(QStringLiteral("PlModal: a driven modal run was not stopped"));
    if (!run.endingPosted)
        postEndingModal();
    return run.code;
}

void stopModalWithCode(int code)
{
    if (runs().isEmpty())
        return;
    Run* run = runs().constLast();
    postEndingModal();
    run->endingPosted = true;
    endRun(run, code);
}

void stopModal()
{
    stopModalWithCode(StopResponse);
}

QWidget* modalWindow()
{
    return runs().isEmpty() ? nullptr : runs().constLast()->window.data();
}

} // namespace PlModal
