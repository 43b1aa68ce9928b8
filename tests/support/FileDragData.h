#pragma once

// The data of a drag of files, as a file manager offers it: their local URLs.

#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace FileDragData {

// A new drag payload naming `paths`; the caller owns it.
inline QMimeData* filesData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

} // namespace FileDragData
