#include "PlWorkspace.h"

#include "PlLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

#include <utility>

namespace {

PlWorkspace::OpenURLHandler& handler()
{
    static PlWorkspace::OpenURLHandler current;
    return current;
}

QSet<QProcess*>& runningOpeners()
{
    static QSet<QProcess*> running;
    return running;
}

// At quit, the openers still running are let go of: each is a shell that waits for its opener, so
// ending the shell leaves the opener (and the mail program it may run in the foreground) running.
void letGoOfRunningOpeners()
{
    const QSet<QProcess*> running = std::exchange(runningOpeners(), {});
    for (QProcess* process : running) {
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
}

PlWorkspace::RevealFileHandler& revealHandler()
{
    static PlWorkspace::RevealFileHandler current;
    return current;
}

} // namespace

namespace PlWorkspace {

void openURL(const QUrl& url, OpenURLCompletion completion)
{
    const auto answer = [completion = std::move(completion)](bool opened) {
        if (completion)
            QMetaObject::invokeMethod(
                qApp, [completion, opened] { completion(opened); }, Qt::QueuedConnection);
    };
    if (url.toEncoded().size() > maximumURLLength) {
        answer(false);
        return;
    }
    if (handler()) {
        answer(handler()(url));
        return;
    }
    // The opener runs as the child of a shell that waits for it and ends with its exit status: the
    // shell is what the QProcess holds, so a program still open at quit is left running when the
    // shell is ended (a QProcess that goes kills what it started). It prints into nothing, reads
    // nothing, and leaves our session, so that a signal meant for Penloft's terminal does not
    // reach it either.
    static const bool cleanUpAtQuit = [] {
        qAddPostRoutine(letGoOfRunningOpeners);
        return true;
    }();
    Q_UNUSED(cleanUpAtQuit);
    auto* process = new QProcess;
    runningOpeners().insert(process);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::setsid(); });
    const auto done = [process, answer](bool opened) {
        if (!runningOpeners().remove(process))
            return;
        answer(opened);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, done](int exitCode, QProcess::ExitStatus status) {
                         done(status == QProcess::NormalExit && exitCode == 0);
                     });
    // A program that started and then failed ends with finished(); one that never started does not.
    QObject::connect(process, &QProcess::errorOccurred, process, [done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(false);
    });
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        PlLog::log(
            QStringLiteral("No address can be opened: xdg-open is not installed (the package xdg-utils)"));
        done(false);
        return;
    }
    process->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("\"$1\" \"$2\" & wait \"$!\""),
                    QStringLiteral("penloft-opener"), opener, QString::fromLatin1(url.toEncoded())});
}

QUrl mailURL(const QString& address, const QList<QPair<QString, QString>>& fields)
{
    // Everything but the unreserved characters is escaped ("@" may stay in the recipient).
    QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address, "@");
    char separator = '?';
    for (const auto& [name, value] : fields) {
        QString lines = value;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        encoded += separator + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(lines);
        separator = '&';
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void setOpenURLHandler(OpenURLHandler newHandler)
{
    handler() = std::move(newHandler);
}

bool revealFile(const QString& path)
{
    if (revealHandler())
        return revealHandler()(path);
    const QFileInfo info(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty() && !handler())
        return false;
    openURL(QUrl::fromLocalFile(info.absolutePath()));
    return true;
}

void setRevealFileHandler(RevealFileHandler newHandler)
{
    revealHandler() = std::move(newHandler);
}

} // namespace PlWorkspace
