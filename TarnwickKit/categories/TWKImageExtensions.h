#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Image lookups: images by name in a resource folder, badged images, and file-type and file
// icons from the desktop's icon theme, each kind cached for the life of the process.
//
// Icons come from the freedesktop icon theme through the MIME type of the file or extension. A
// machine without an icon theme (the usual case on a headless machine) has no file icons: the
// lookups then give null images, and remember that.
namespace TWKImageExtensions {

// The image file `name` (with its extension, or without: .png, .tiff, .tif, .jpg, .jpeg, .gif,
// .bmp and .svg are tried in that order) in `resourceFolder` (a Qt resource folder such as
// ":/penloft/images", or a folder on disk), read afresh each time. Null when there is none or
// the name is not a single file name.
QImage imageNamed(const QString& name, const QString& resourceFolder);

// An image shipped with the program: the application's images (":/penloft/images") are looked in
// first, then the kit's own (":/tarnwickkit/images"). The kit's controls find their artwork
// this way, so the application may give them its own under the same names.
QImage imageNamed(const QString& name);

// The named image with the named badge drawn over its lower right quarter: from the base
// image's centre, half its width wide, the badge's proportions kept, at full opacity. Drawn into
// a copy. When the base image is missing the result is null; when the badge is, the base image.
QImage imageNamedBadgedWithImageNamed(const QString& name, const QString& badgeName,
                                      const QString& resourceFolder);

// The icon for a file type: an extension ("txt") or a MIME type name ("text/plain"). Null for
// an empty type or a type that has no icon; cached per type (a miss too).
QIcon imageForFileType(const QString& fileType);
// A 16 x 16 image of the file's icon: the third size the icon has when it has three or more,
// else the first, shown at 16 x 16 (finer pixels kept through the pixel ratio). Null for an
// empty path or when the file has no icon; cached per path.
QPixmap imageForFile(const QString& path);
// The same at `size`, in a cache of its own keyed by path and size.
QPixmap imageOfSizeForFile(const QSize& size, const QString& path);

// The image of a model item's decoration: an image, a pixmap, or an icon drawn at `iconSize`;
// nothing when the decoration is none of these.
std::optional<QImage> imageFromDecoration(const QVariant& decoration, const QSize& iconSize);

// The lookups ask these for the icon of a type and of a file. Tests replace them to count the
// questions; an empty function restores the icon theme lookup. Returns the previous one.
using FileTypeIconLookup = std::function<QIcon(const QString& fileType)>;
using FileIconLookup = std::function<QIcon(const QString& path)>;
FileTypeIconLookup setFileTypeIconLookup(FileTypeIconLookup lookup);
FileIconLookup setFileIconLookup(FileIconLookup lookup);

} // namespace TWKImageExtensions
