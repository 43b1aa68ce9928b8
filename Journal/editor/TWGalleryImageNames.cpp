/*
 * Hands out unique strings from a set that lives until the process ends; callers must release the
 * returned name, not the path they passed in.
 */
#include "TWGalleryImageNames.h"

#include <QSet>

namespace TWGalleryImageNames {

namespace {

QSet<QString>& registry()
{
    static QSet<QString> names;
    return names;
}

} // namespace

QString registerName(const QString& path)
{
    QString name = path;
    while (registry().contains(name))
        name += QStringLiteral(".duplicate");
    registry().insert(name);
    return name;
}

void releaseName(const QString& name)
{
    registry().remove(name);
}

bool isRegistered(const QString& name)
{
    return registry().contains(name);
}

} // namespace TWGalleryImageNames
