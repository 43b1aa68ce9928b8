/*
 * Turns images into JPEG bytes and decodes picture files at a reduced size. The encoding functions
 * share one route: choose a pixel size, draw onto an opaque white canvas, then compress. Reading a
 * file goes the other way round: the picture's size is learned from the reader first, the caller's
 * chooser picks a target, and only then are the pixels decoded.
 */
#include "TWKBitmapImageRepExtensions.h"

#include "PlFileUtil.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace TWKBitmapImageRepExtensions {

namespace {

// Draws `image` into a white opaque canvas of `pixelSize` (scaling when the sizes differ).
QImage flattened(const QImage& image, const QSize& pixelSize)
{
    QImage canvas(pixelSize, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), pixelSize), image);
    painter.end();
    return canvas;
}

QByteArray encodeJpeg(const QImage& image, float quality)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Maps 0.85 to 85; factors outside 0.0 to 1.0 are clamped.
    writer.setQuality(qBound(0, qRound(quality * 100.0f), 100));
    if (!writer.write(image))
        return {};
    return data;
}

QSize pixelSizeOf(const QSizeF& size)
{
    // At least one pixel each way, since a side that rounds to 0 would make a null canvas.
    return QSize(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())));
}

} // namespace

QByteArray jpegDataFromImageData(const QByteArray& imageData, float quality)
{
    QBuffer buffer;
    buffer.setData(imageData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // One point per pixel, whatever resolution the file claims.
    return encodeJpeg(flattened(image, image.size()), quality);
}

QByteArray jpegDataFromImage(const QImage& image, float quality)
{
    if (image.isNull())
        return {};
    // An image of 200 x 100 pixels with a pixel ratio of 2 is encoded at 100 x 50.
    return encodeJpeg(flattened(image, pixelSizeOf(image.deviceIndependentSize())), quality);
}

QSizeF scaledSizeFittingMaxSize(const QSizeF& size, const QSizeF& maxSize)
{
    // 4000 x 3000 into 1000 x 500 becomes 1000 x 750, then about 667 x 500. The second step only
    // shrinks the width, so the first limit still holds.
    qreal w = size.width();
    qreal h = size.height();
    if (w > maxSize.width()) {
        h = h * (maxSize.width() / w);
        w = maxSize.width();
    }
    if (h > maxSize.height()) {
        w = w * (maxSize.height() / h);
        h = maxSize.height();
    }
    return QSizeF(w, h);
}

QByteArray scaledJpegDataFromImage(const QImage& image, float quality, const QSizeF& maxSize)
{
    // Written as !(x > 0) so that NaN is refused too.
    if (image.isNull() || !(maxSize.width() > 0) || !(maxSize.height() > 0))
        return {};
    const QSizeF size = scaledSizeFittingMaxSize(image.deviceIndependentSize(), maxSize);
    return encodeJpeg(flattened(image, pixelSizeOf(size)), quality);
}

QImage scaledImageFromFile(const QString& path, const DecodeSizeChooser& sizeFor, QSize* shownSize)
{
    if (shownSize)
        *shownSize = QSize();
    std::optional<QByteArray> bytes = PlFileUtil::readRegularFile(path);
    if (!bytes)
        return {};
    // The buffer works on `bytes` without copying, so `bytes` must outlive the reader.
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    // A picture turned by its orientation tag is measured, and scaled, the way it is shown.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? stored.transposed() : stored;
    // The chooser works in upright sizes, but the reader scales before it rotates. A photo stored
    // as 4000 x 3000 and shown as 3000 x 4000 with target 300 x 400 therefore needs a scaled size
    // of 400 x 300.
    const QSize target = sizeFor ? sizeFor(shown) : shown;
    if (target.isEmpty())
        return {};
    // The reader scales while it decodes (JPEG at a fraction of the work); other formats decode
    // whole and then scale.
    if (target != shown)
        reader.setScaledSize(turned ? target.transposed() : target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Set only after a successful decode; every earlier return leaves it invalid.
    if (shownSize)
        *shownSize = shown;
    // Catches a decoder that did not deliver exactly the requested size.
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage scaledImageFromFile(const QString& path, const QSize& maxSize, QSize* shownSize)
{
    return scaledImageFromFile(
        path,
        [maxSize](const QSize& shown) {
            if (maxSize.isEmpty())
                return QSize();
            const QSizeF fitted = scaledSizeFittingMaxSize(QSizeF(shown), QSizeF(maxSize));
            // A 5000 x 10 strip fitted to 100 x 100 is 0.2 high, which would round to 0 and count
            // as empty.
            return QSize(qMax(1, qRound(fitted.width())), qMax(1, qRound(fitted.height())));
        },
        shownSize);
}

} // namespace TWKBitmapImageRepExtensions
