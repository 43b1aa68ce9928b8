/*
 * Builds, writes, tests and removes marker files, each addressed by a folder and a name. Writing
 * encodes the text to bytes first and then hands them to the atomic writer. Failures to write or
 * remove come back as false with a log line.
 */
#include "TWJournalMarkers.h"

#include "PlFileUtil.h"
#include "PlLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TWJournalMarkers {

QString fillerText()
{
    // Nothing reads the content: any fixed base-64 text of this length serves. These 387 bytes
    // encode to exactly 516 characters.
    static const QString text = [] {
        QByteArray bytes;
        bytes.reserve(387);
        for (int i = 0; i < 387; ++i)
            bytes.append(char((i * 37 + 11) & 0xFF));
        // 387 is 3 * 129, so the encoding is 129 groups of 4 characters with no "=" padding.
        return QString::fromLatin1(bytes.toBase64());
    }();
    return text;
}

QByteArray markerFileContents(const QString& text)
{
    QByteArray bytes;
    // Two bytes for the mark and two per code unit: the 516-character filler takes 1034 bytes.
    bytes.reserve(2 + 2 * text.size());
    bytes.append(char(0xFF)).append(char(0xFE));
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

bool markerExists(const QString& folder, const QString& markerName)
{
    return QFileInfo::exists(QDir(folder).filePath(markerName));
}

bool writeMarker(const QString& folder, const QString& markerName, const QString& text)
{
    QString error;
    const QString path = QDir(folder).filePath(markerName);
    if (PlFileUtil::writeFileAtomically(path, markerFileContents(text), &error))
        return true;
    PlLog::log(QStringLiteral("Failed to write %1: %2").arg(path, error));
    return false;
}

bool removeMarker(const QString& folder, const QString& markerName)
{
    const QString path = QDir(folder).filePath(markerName);
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; without isSymLink such a link would
    // stay behind while the call reported success.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A folder in the marker's place is not the marker's to remove.
    if (!info.isDir() || info.isSymLink()) {
        // A link to a folder is also handled here, since remove() deletes the link itself and
        // leaves its target alone.
        QFile file(path);
        if (file.remove())
            return true;
        PlLog::log(QStringLiteral("Failed to remove %1: %2").arg(path, file.errorString()));
        return false;
    }
    PlLog::log(QStringLiteral("Failed to remove %1: it is a folder").arg(path));
    return false;
}

} // namespace TWJournalMarkers
