#pragma once

// Folders and fake tools for the backup and sync tests.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace BackupTest {

inline bool writeFile(const QString& path, const QByteArray& data, const QDateTime& modified = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    if (modified.isValid()) {
        QFile stamped(path);
        if (!stamped.open(QIODevice::ReadWrite) ||
            !stamped.setFileTime(modified, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QString entryPath(const QString& root, const QString& day)
{
    return root + QStringLiteral("/My First Journal/2026/December/") + day + QStringLiteral(".pfentry/1.rtf");
}

// A journals folder named "Penloft" inside `parent` with the identifier file and two entries.
inline QString makeJournalsFolder(const QString& parent)
{
    const QString root = parent + QStringLiteral("/Penloft");
    writeFile(root + QStringLiteral("/.__penloft_folder_identifier"), "id");
    writeFile(entryPath(root, QStringLiteral("16 Wednesday")), "{\\rtf1 sixteen}");
    writeFile(entryPath(root, QStringLiteral("17 Thursday")), "{\\rtf1 seventeen}");
    return root;
}

// A stand-in for rsync that writes its arguments, one a line, followed by "--", to `log`, waits
// `sleepSeconds` and exits with `status`.
inline QString makeFakeTool(const QString& folder, const QString& log, int status,
                            const QString& sleepSeconds = {})
{
    const QString path = folder + QStringLiteral("/fake-rsync");
    QString script =
        QStringLiteral(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '%1'\necho -- >> '%1'\n")
            .arg(log);
    if (!sleepSeconds.isEmpty())
        script += QStringLiteral("sleep %1\n").arg(sleepSeconds);
    script += QStringLiteral("echo 'fake rsync complaint' >&2\nexit %1\n").arg(status);
    writeFile(path, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The argument lists that a fake tool recorded, one list per run.
inline QList<QStringList> recordedRuns(const QString& log)
{
    QList<QStringList> runs;
    QStringList current;
    const QStringList lines = QString::fromUtf8(readFile(log)).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line == QLatin1String("--")) {
            runs.append(current);
            current.clear();
        } else if (!line.isEmpty() && line != QLatin1String("<missing>")) {
            current.append(line);
        }
    }
    return runs;
}

} // namespace BackupTest
