#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The images embedded in rich text with attachments: their paths inside a folder, and saving
// them there.
//
// Attachment names come from outside (dropped and pasted files, synced packages), so only the
// last path component of a name is used, "", "." and ".." are refused (that attachment is left
// out), and every path lies inside the base folder. Two attachments of one text with the same
// name get distinct names ("name_1.ext", ...), and, when saving, a name already taken on disk
// gets the first free "name_i.ext" (i below 100): no write replaces a file.
namespace TWKAttributedStringAppKitAdditions {

// For every attachment in text order: skipped when its extension is in `excludedExtensions`
// (exact comparison: list both "pdf" and "PDF") or when `prefix` is given and the file name
// begins with it; the path is the base folder plus the (made safe and distinct) file name.
// With `saveWrappers` each attachment's bytes are written there atomically; an attachment
// without bytes, or whose write fails or finds no free name, is left out. Nothing when the
// base path is empty or no path results.
std::optional<QStringList> filePathsForImages(const PlAttributedString& text,
                                              const std::optional<QString>& prefix, const QString& basePath,
                                              const QStringList& excludedExtensions, bool saveWrappers);
// The same with no prefix, no exclusions and nothing written: the paths the images have inside
// an RTFD folder at `basePath`.
std::optional<QStringList> filePathsForImagesWithBasePath(const PlAttributedString& text,
                                                          const QString& basePath);
// The image paths of the RTFD folder at `path`; nothing when it cannot be read.
std::optional<QStringList> filePathsForImagesInRTFDFileAtPath(const QString& path);
// Reads flat RTFD data and applies filePathsForImages. Nothing when the base path is empty or
// the data does not read; an empty list when it holds no images.
std::optional<QStringList> filePathsForImagesInRTFDData(const QByteArray& data, const QString& basePath,
                                                        const std::optional<QString>& prefix = std::nullopt,
                                                        const QStringList& excludedExtensions = {},
                                                        bool saveWrappers = false);

} // namespace TWKAttributedStringAppKitAdditions
