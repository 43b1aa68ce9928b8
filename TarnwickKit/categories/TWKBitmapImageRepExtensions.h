#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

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

// Reading picture files at the size they are shown, for the thumbnails and viewers that show
// camera photos: a JPEG is decoded straight to a fraction of its size, so a 24-megapixel photo
// never exists whole in memory. Only a regular file is read (a named pipe never blocks the
// caller); the picture comes upright as its orientation tag says. Any thread.

// Given the upright size of the whole picture, the pixel size to decode it at.
using DecodeSizeChooser = std::function<QSize(const QSize& shownSize)>;
// The picture of the file at `path` decoded at the size `sizeFor` chooses (the whole size when
// it is empty). Null when the file is not a regular file or cannot be decoded, or when the chosen
// size is empty. `shownSize`, when given, receives the upright size of the whole picture
// (invalid when the file cannot be read as a picture).
QImage scaledImageFromFile(const QString& path, const DecodeSizeChooser& sizeFor, QSize* shownSize = nullptr);
// The same, fitted within `maxSize` with its proportions and never enlarged.
QImage scaledImageFromFile(const QString& path, const QSize& maxSize, QSize* shownSize = nullptr);

} // namespace TWKBitmapImageRepExtensions
