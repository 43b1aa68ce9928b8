/*
 * Gives each usable attachment of a rich text a path under a base folder and, on request, writes
 * its bytes there. The entry points for an RTFD folder and for flat RTFD data first parse their
 * input, then end in filePathsForImages, which does the filtering, naming and saving. An
 * attachment that fails a check is dropped and the loop goes on, so the result can be shorter than
 * the attachment list.
 */
#include "TWKAttributedStringAppKitAdditions.h"

#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "PlRtfd.h"
#include "TWKFileManagerUtils.h"

#include <QFileInfo>
#include <QSet>

namespace TWKAttributedStringAppKitAdditions {

namespace {
constexpr int maxNameIndex = 100;

QString extensionOf(const QString& fileName)
{
    // The last dot counts, and not at position 0: "photo.png" gives "png", while ".png" and
    // "photo" give an empty string.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}
} // namespace

std::optional<QStringList> filePathsForImages(const PlAttributedString& text,
                                              const std::optional<QString>& prefix, const QString& basePath,
                                              const QStringList& excludedExtensions, bool saveWrappers)
{
    if (basePath.isEmpty())
        return std::nullopt;
    QStringList paths;
    QSet<QString> namesGiven; // names used by earlier attachments of this text
    for (const PlTextAttachmentPtr& attachment : text.allAttachments()) {
        if (!attachment)
            continue;
        // Made safe before the filters run, so the extension and prefix tests see the name that
        // will be used in the path.
        const std::optional<QString> safeName = PlRtfd::safeAttachmentName(attachment->fileName);
        if (!safeName) {
            PlLog::log(QStringLiteral("Attachment left out: its name is not a usable file name"));
            continue;
        }
        if (excludedExtensions.contains(extensionOf(*safeName)))
            continue;
        // Every string starts with the empty string, so without the isEmpty test an empty prefix
        // would drop all attachments.
        if (prefix && !prefix->isEmpty() && safeName->startsWith(*prefix))
            continue;
        std::optional<QString> path;
        if (saveWrappers) {
            if (attachment->contents.isEmpty())
                continue;
            // Earlier attachments are on disk by now, so the free name on disk is also distinct
            // from theirs.
            const std::optional<QString> wanted = PlFileUtil::childPath(basePath, *safeName);
            if (wanted)
                path = TWKFileManagerUtils::indexAdjustmentForExistingFileAtPath(*wanted, maxNameIndex);
            // Tested on the final, index-adjusted path and before the write, so nothing is written
            // outside the base folder.
            if (!path || !PlFileUtil::pathIsInside(*path, basePath))
                continue;
            QString error;
            if (!PlFileUtil::writeFileAtomically(*path, attachment->contents, &error)) {
                PlLog::log(QStringLiteral("Could not save an image of the text: ") + error);
                continue;
            }
        } else {
            // Only names given earlier in this text count as taken; the disk is not asked, because
            // the files of an RTFD folder already exist under these names.
            const std::optional<QString> name =
                PlRtfd::uniqueName(*safeName, [&namesGiven](const QString& candidate) {
                    return namesGiven.contains(candidate);
                });
            if (name)
                path = PlFileUtil::childPath(basePath, *name);
            if (!path || !PlFileUtil::pathIsInside(*path, basePath))
                continue;
            // Recorded only once the path is accepted, so a dropped attachment does not use up a
            // name.
            namesGiven.insert(*name);
        }
        paths.append(*path);
    }
    if (paths.isEmpty())
        return std::nullopt;
    return paths;
}

std::optional<QStringList> filePathsForImagesWithBasePath(const PlAttributedString& text,
                                                          const QString& basePath)
{
    return filePathsForImages(text, std::nullopt, basePath, {}, false);
}

std::optional<QStringList> filePathsForImagesInRTFDFileAtPath(const QString& path)
{
    const std::optional<PlAttributedString> text = PlRtfd::read(path);
    if (!text)
        return std::nullopt;
    return filePathsForImagesWithBasePath(*text, path);
}

std::optional<QStringList> filePathsForImagesInRTFDData(const QByteArray& data, const QString& basePath,
                                                        const std::optional<QString>& prefix,
                                                        const QStringList& excludedExtensions,
                                                        bool saveWrappers)
{
    // Tested here as well, since the value_or below would turn this failure into an empty list.
    if (basePath.isEmpty())
        return std::nullopt;
    const std::optional<PlAttributedString> text = PlFlatRtfd::read(data);
    if (!text)
        return std::nullopt;
    // Base path and data are good by now, so no value can only mean that no path resulted.
    return filePathsForImages(*text, prefix, basePath, excludedExtensions, saveWrappers)
        .value_or(QStringList());
}

} // namespace TWKAttributedStringAppKitAdditions
