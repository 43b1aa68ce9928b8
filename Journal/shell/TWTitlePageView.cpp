/*
 * Lets a rich text view accept pictures from a paste or a drop by turning them into attachments at
 * the cursor. Picture files are tried first, then raw image data, and whatever yields no picture
 * goes to the base class. canInsertFromMimeData accepts the same three sources, so what it admits
 * has a branch in insertFromMimeData.
 */
#include "TWTitlePageView.h"

#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlRichText.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTextCursor>
#include <QUrl>

namespace {

// The picture files among the data's local files.
QStringList pictureFiles(const QMimeData* source)
{
    QStringList files;
    // Files are judged by suffix alone, in lower case, so "photo.JPG" counts as "jpg"; the
    // contents are not examined. Folders are left out even when their name has such a suffix.
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QUrl& url : source->urls()) {
        const QFileInfo info(url.toLocalFile());
        if (url.isLocalFile() && info.isFile() && formats.contains(info.suffix().toLower().toLatin1()))
            files.append(info.absoluteFilePath());
    }
    return files;
}

} // namespace

TWTitlePageView::TWTitlePageView(QWidget* parent) : PlTextView(parent)
{
    setScalesAttachmentsDown(true);
}

bool TWTitlePageView::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasImage() || !pictureFiles(source).isEmpty() || PlTextView::canInsertFromMimeData(source);
}

void TWTitlePageView::insertFromMimeData(const QMimeData* source)
{
    PlAttributedString pictures;
    for (const QString& path : pictureFiles(source)) {
        const std::optional<QByteArray> bytes = PlFileUtil::readRegularFile(path);
        // An unreadable file is skipped and the others are still inserted.
        if (!bytes)
            continue;
        auto attachment = std::make_shared<PlTextAttachment>();
        attachment->fileName = QFileInfo(path).fileName();
        attachment->contents = *bytes;
        pictures.appendAttachment(attachment);
    }
    // Image data is used only when no file gave a picture, so data carrying both is not inserted
    // twice.
    if (pictures.isEmpty() && source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            auto attachment = std::make_shared<PlTextAttachment>();
            attachment->fileName = QStringLiteral("Picture.png");
            attachment->contents = png;
            pictures.appendAttachment(attachment);
        }
    }
    if (pictures.isEmpty()) {
        PlTextView::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    PlRichText::insertText(pictures, cursor);
    // textCursor() returns a copy, so the view's own cursor follows the insertion only when it is
    // set back.
    setTextCursor(cursor);
}
