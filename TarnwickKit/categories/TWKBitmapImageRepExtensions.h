#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

// JPEG encoding. `quality` is the compression factor from 0.0 (smallest) to 1.0 (best). Each
// returns the JPEG bytes, or empty bytes when the image cannot be read or encoded. JPEG has no
// transparency: transparent parts come out white, as on a page.
namespace TWKBitmapImageRepExtensions {

// Reads image file data of any readable format and encodes it at its pixel size.
QByteArray jpegDataFromImageData(const QByteArray& imageData, float quality);
// Encodes the image at its own size.
QByteArray jpegDataFromImage(const QImage& image, float quality);
// Scales the image down to fit `maxSize` keeping its proportions (never up) and encodes it.
// The size is in device-independent pixels (the image's pixel size over its pixel ratio).
QByteArray scaledJpegDataFromImage(const QImage& image, float quality, const QSizeF& maxSize);

// The size that scaledJpegDataFromImage draws `size` at: first narrowed to the maximum width,
// then lowered to the maximum height, proportions kept.
QSizeF scaledSizeFittingMaxSize(const QSizeF& size, const QSizeF& maxSize);

} // namespace TWKBitmapImageRepExtensions
