/*
 * Loads named images by trying file names in a folder, and gives files and file types their icons
 * through replaceable lookup functions, with the desktop's icon theme as the fallback. The icon
 * functions look in a static hash of their own first; on a miss they ask the lookup and store its
 * answer, null ones included. Nothing here clears these hashes, so a lookup installed later is
 * asked only about keys not seen before. Hashes and lookups are shared without a lock, so calls
 * belong on the GUI thread, where QPixmap is used.
 */
#include "TWKImageExtensions.h"

#include "PlFileUtil.h"

#include <QAbstractFileIconProvider>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPainter>

#include <utility>

namespace TWKImageExtensions {

namespace {

QIcon themeIconForFileType(const QString& fileType)
{
    const QMimeDatabase database;
    QMimeType type;
    // A slash marks a MIME type name. An extension gets a made-up file name, so "txt" is matched
    // as "file.txt" by its name alone, without a file on disk.
    if (fileType.contains(QLatin1Char('/')))
        type = database.mimeTypeForName(fileType);
    else
        type = database.mimeTypeForFile(QStringLiteral("file.") + fileType, QMimeDatabase::MatchExtension);
    // An unknown extension comes back as the default type, application/octet-stream; it is refused
    // here so that it counts as having no icon.
    if (!type.isValid() || type.isDefault())
        return {};
    const QIcon icon = QIcon::fromTheme(type.iconName());
    if (!icon.isNull())
        return icon;
    return QIcon::fromTheme(type.genericIconName());
}

QIcon themeIconForFile(const QString& path)
{
    static const QAbstractFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

FileTypeIconLookup& fileTypeLookup()
{
    static FileTypeIconLookup lookup;
    return lookup;
}

FileIconLookup& fileLookup()
{
    static FileIconLookup lookup;
    return lookup;
}

QIcon workspaceIconForFile(const QString& path)
{
    return fileLookup() ? fileLookup()(path) : themeIconForFile(path);
}

// One representation of the icon shown at `size`: the third size the icon offers when it has
// at least three, else the first (a scalable icon offers none and is drawn at `size`).
QPixmap representationAtSize(const QIcon& icon, const QSize& size)
{
    if (icon.isNull() || size.isEmpty())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    // With sizes offered as 16, 22, 32 and 48 this picks 32; with only 16 and 22 it picks 16.
    const QSize chosen = sizes.isEmpty() ? size : sizes.at(sizes.size() >= 3 ? 2 : 0);
    QPixmap pixmap = icon.pixmap(chosen, 1.0);
    if (pixmap.isNull())
        return {};
    // QIcon may return fewer pixels than asked for, as it does not enlarge its pixmaps.
    if (pixmap.size() != chosen)
        pixmap = pixmap.scaled(chosen, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A pixmap 32 pixels wide for a size 16 wide gets ratio 2 and so is laid out 16 wide; the
    // height follows from the pixmap's own proportions.
    pixmap.setDevicePixelRatio(qreal(pixmap.width()) / size.width());
    return pixmap;
}

} // namespace

FileTypeIconLookup setFileTypeIconLookup(FileTypeIconLookup lookup)
{
    return std::exchange(fileTypeLookup(), std::move(lookup));
}

FileIconLookup setFileIconLookup(FileIconLookup lookup)
{
    return std::exchange(fileLookup(), std::move(lookup));
}

QImage imageNamed(const QString& name, const QString& resourceFolder)
{
    // An empty folder would turn the path into "/name", at the root of the file system.
    if (!PlFileUtil::isSafePathComponent(name) || resourceFolder.isEmpty())
        return {};
    static const char* const extensions[] = {"png", "tiff", "tif", "jpg", "jpeg", "gif", "bmp", "svg"};
    QStringList candidates{name};
    for (const char* extension : extensions)
        candidates.append(name + QLatin1Char('.') + QLatin1String(extension));
    for (const QString& candidate : std::as_const(candidates)) {
        const QString path = resourceFolder + QLatin1Char('/') + candidate;
        if (!QFileInfo(path).isFile())
            continue;
        // A file that exists but cannot be decoded does not end the search; the next extension is
        // tried.
        QImage image(path);
        if (!image.isNull())
            return image;
    }
    return {};
}

QImage imageNamed(const QString& name)
{
    for (const QString& folder :
         {QStringLiteral(":/penloft/images"), QStringLiteral(":/tarnwickkit/images")}) {
        // One folder is searched through all extensions before the next, so an application's
        // "x.svg" wins over the kit's "x.png".
        QImage image = imageNamed(name, folder);
        if (!image.isNull())
            return image;
    }
    return {};
}

QImage imageNamedBadgedWithImageNamed(const QString& name, const QString& badgeName,
                                      const QString& resourceFolder)
{
    QImage base = imageNamed(name, resourceFolder);
    const QImage badge = imageNamed(badgeName, resourceFolder);
    if (base.isNull() || badge.isNull())
        return base;
    // QPainter cannot paint on an indexed image, which a GIF or PNG may load as.
    base = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSizeF baseSize = base.deviceIndependentSize();
    const QSizeF badgeSize = badge.deviceIndependentSize();
    const qreal width = baseSize.width() / 2;
    // A 32 x 32 base with a 20 x 10 badge gives width 16 and height 16 * 10 / 20 = 8, drawn from
    // (16, 16).
    const qreal height = badgeSize.width() > 0 ? width * badgeSize.height() / badgeSize.width() : 0;
    QPainter painter(&base);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(baseSize.width() / 2, baseSize.height() / 2, width, height), badge);
    painter.end();
    return base;
}

QIcon imageForFileType(const QString& fileType)
{
    if (fileType.isEmpty())
        return {};
    static QHash<QString, QIcon> cache; // a type without an icon is kept as a null icon
    const auto found = cache.constFind(fileType);
    if (found != cache.constEnd())
        return *found;
    const QIcon icon = fileTypeLookup() ? fileTypeLookup()(fileType) : themeIconForFileType(fileType);
    cache.insert(fileType, icon);
    return icon;
}

QPixmap imageForFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    static QHash<QString, QPixmap> cache;
    const auto found = cache.constFind(path);
    if (found != cache.constEnd())
        return *found;
    const QPixmap pixmap = representationAtSize(workspaceIconForFile(path), QSize(16, 16));
    cache.insert(path, pixmap);
    return pixmap;
}

QPixmap imageOfSizeForFile(const QSize& size, const QString& path)
{
    if (path.isEmpty())
        return {};
    static QHash<QPair<QString, QSize>, QPixmap> cache;
    const QPair<QString, QSize> key(path, size);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QPixmap pixmap = representationAtSize(workspaceIconForFile(path), size);
    cache.insert(key, pixmap);
    return pixmap;
}

std::optional<QImage> imageFromDecoration(const QVariant& decoration, const QSize& iconSize)
{
    switch (decoration.typeId()) {
    case QMetaType::QImage:
        return decoration.value<QImage>();
    case QMetaType::QPixmap:
        return decoration.value<QPixmap>().toImage();
    case QMetaType::QIcon:
        return decoration.value<QIcon>().pixmap(iconSize).toImage();
    default:
        return std::nullopt;
    }
}

} // namespace TWKImageExtensions
