#include "PlFileUtil.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

namespace PlFileUtil {

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool replaceFolder(const QString& staged, const QString& path, QString* error)
{
    QDir dir;
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        if (dir.rename(staged, path))
            return true;
        if (error)
            *error = QStringLiteral("Could not move %1 into place").arg(path);
        return false;
    }
    const QString aside = path + QStringLiteral(".old-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!dir.rename(path, aside)) {
        if (error)
            *error = QStringLiteral("Could not move %1 aside").arg(path);
        return false;
    }
    if (!dir.rename(staged, path)) {
        dir.rename(aside, path);
        if (error)
            *error = QStringLiteral("Could not move %1 into place").arg(path);
        return false;
    }
    QFileInfo oldInfo(aside);
    if (oldInfo.isDir() && !oldInfo.isSymLink())
        QDir(aside).removeRecursively();
    else
        QFile::remove(aside);
    return true;
}

QStringList sortedEntryNames(const QString& folder, QDir::Filters filters)
{
    QStringList names = QDir(folder).entryList(filters | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end());
    return names;
}

bool isSafePathComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString lastPathComponent(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.at(0) == u'/')
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

std::optional<QString> childPath(const QString& folder, const QString& name)
{
    if (!isSafePathComponent(name))
        return std::nullopt;
    return QDir(folder).filePath(name);
}

static QString canonicalOrClean(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? absolute : canonical);
}

bool pathIsInside(const QString& path, const QString& folder)
{
    const QString p = canonicalOrClean(path);
    const QString f = canonicalOrClean(folder);
    if (p == f)
        return true;
    const QString prefix = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    return p.startsWith(prefix);
}

} // namespace PlFileUtil
