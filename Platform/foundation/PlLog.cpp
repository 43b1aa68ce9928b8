/*
 * Sends single lines to Qt's message handler under one logging category per layer, and lets a test
 * record them. log() puts the program's name in front and leaves the bare line in a thread-local
 * pointer; while a Capture exists, the handler set by the outermost one stores that bare line in
 * the newest Capture and passes the full message on to the handler it replaced. Captures form a
 * stack through m_previous, and one mutex guards the stack, the saved handler and the recorded
 * lists.
 */
#include "PlLog.h"

#include "PlApplication.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

Q_LOGGING_CATEGORY(platformLog, "penloft.platform")
Q_LOGGING_CATEGORY(kitLog, "penloft.kit")
Q_LOGGING_CATEGORY(storeLog, "penloft.store")
Q_LOGGING_CATEGORY(appLog, "penloft.app")

bool isLogCategory(const char* name)
{
    if (!name)
        return false;
    for (const auto layer :
         {PlLog::Layer::Platform, PlLog::Layer::Kit, PlLog::Layer::Store, PlLog::Layer::App}) {
        if (qstrcmp(name, PlLog::category(layer).categoryName()) == 0)
            return true;
    }
    return false;
}

// The line being logged by this thread, without the program's name, while its message is handed on.
thread_local const QString* t_lineBeingLogged = nullptr;

} // namespace

namespace PlLog {

struct CaptureAccess
{
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static Capture*& current()
    {
        static Capture* capture = nullptr;
        return capture;
    }
    static QtMessageHandler& previousHandler()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QtMessageHandler next = nullptr;
        {
            // The lock ends before the next handler is called: the mutex is not recursive, so a
            // handler that logs or reads a Capture would otherwise block on it.
            QMutexLocker lock(&mutex());
            next = previousHandler();
            if (Capture* capture = current(); capture && isLogCategory(context.category)) {
                capture->m_lines.append(t_lineBeingLogged ? *t_lineBeingLogged : message);
                capture->m_categories.append(QByteArray(context.category));
            }
        }
        if (next)
            next(type, context, message);
    }
};

const QLoggingCategory& category(Layer layer)
{
    switch (layer) {
    case Layer::Kit:
        return kitLog();
    case Layer::Store:
        return storeLog();
    case Layer::App:
        return appLog();
    case Layer::Platform:
        break;
    }
    return platformLog();
}

void log(Layer layer, const QString& line)
{
    const QLoggingCategory& logCategory = category(layer);
    if (!logCategory.isWarningEnabled())
        return;
    const QString name = PlApplication::name();
    // The message goes out when the temporary stream dies at the end of the next statement, so the
    // pointer must stay set until then.
    t_lineBeingLogged = &line;
    QMessageLogger(nullptr, 0, nullptr, logCategory.categoryName()).warning().noquote()
        << (name.isEmpty() ? line : name + QStringLiteral(": ") + line);
    t_lineBeingLogged = nullptr;
}

Capture::Capture()
{
    QMutexLocker lock(&CaptureAccess::mutex());
    m_previous = CaptureAccess::current();
    CaptureAccess::current() = this;
    // Only the outermost Capture swaps handlers. A nested one would save handler() as its own
    // predecessor, and handler() would then call itself without end.
    if (!m_previous)
        CaptureAccess::previousHandler() = qInstallMessageHandler(&CaptureAccess::handler);
}

Capture::~Capture()
{
    QMutexLocker lock(&CaptureAccess::mutex());
    CaptureAccess::current() = m_previous;
    if (!m_previous)
        qInstallMessageHandler(CaptureAccess::previousHandler());
}

QStringList Capture::lines() const
{
    QMutexLocker lock(&CaptureAccess::mutex());
    return m_lines;
}

QList<QByteArray> Capture::categories() const
{
    QMutexLocker lock(&CaptureAccess::mutex());
    return m_categories;
}

bool Capture::contains(const QString& fragment) const
{
    // lines() locks and returns a copy, so the search runs without the lock.
    const QStringList recorded = lines();
    for (const QString& line : recorded) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

void Capture::clear()
{
    QMutexLocker lock(&CaptureAccess::mutex());
    m_lines.clear();
    m_categories.clear();
}

} // namespace PlLog
