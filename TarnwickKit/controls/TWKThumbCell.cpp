/*
 * Draws one slot of a thumbnail grid and places the name editor over it. The picture lives in the
 * item's decoration role and the file name in a locked string; drawing fits the picture above the
 * name strip, paints background, shadow, frame and picture in that order, then the shortened and
 * centred name. Drawing also records where the name went, and editing takes the editor's vertical
 * place from that record, so a cell must have been drawn with its label before it is edited.
 * Without a picture, drawing stops at once.
 */
#include "TWKThumbCell.h"

#include "TWKColorExtensions.h"
#include "TWKStringExtensions.h"
#include "TWKThumbMatrix.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The drop shadow of an opaque rectangle: black at half opacity, blurred over about five
// pixels. Kept per size; thumbnails of one grid mostly share a few sizes.
QImage shadowForSize(const QSize& size)
{
    // The margin on each side of the rectangle. Three passes of radius 1 spread the edge by three
    // pixels, so the blur ends inside it; a 100 x 80 rectangle gives a 110 x 90 image.
    constexpr int blur = 5;
    // The cache is shared by all cells and has no lock, so shadows must be asked for from one
    // thread.
    static QHash<quint64, QImage> cache;
    // Width goes in the upper 32 bits and height in the lower, so 100 x 80 and 80 x 100 get
    // different keys.
    const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const int width = size.width() + 2 * blur;
    const int height = size.height() + 2 * blur;
    std::vector<float> alpha(size_t(width) * size_t(height), 0.0f);
    for (int y = blur; y < blur + size.height(); ++y)
        std::fill_n(alpha.begin() + y * width + blur, size.width(), 0.5f);
    // Three box passes in each direction come close to a Gaussian.
    std::vector<float> line;
    // Averages along `lines` parallel runs of `count` pixels each. `stride` is the step within a
    // run and `lineStride` the step to the next, so the same code blurs rows with (1, width) and
    // columns with (width, 1).
    const auto boxPass = [&](int count, int stride, int lines, int lineStride) {
        constexpr int radius = 1;
        for (int l = 0; l < lines; ++l) {
            // Results are collected here and written back after the run; writing straight into
            // `alpha` would feed blurred values into the next pixel's sum.
            line.assign(size_t(count), 0.0f);
            for (int i = 0; i < count; ++i) {
                float sum = 0;
                for (int d = -radius; d <= radius; ++d) {
                    const int j = std::clamp(i + d, 0, count - 1);
                    sum += alpha[size_t(l * lineStride + j * stride)];
                }
                line[size_t(i)] = sum / (2 * radius + 1);
            }
            for (int i = 0; i < count; ++i)
                alpha[size_t(l * lineStride + i * stride)] = line[size_t(i)];
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(width, 1, height, width);
        boxPass(height, width, width, 1);
    }
    // Black has zero colour channels at any alpha, so the pixels written below are already
    // premultiplied. Full strength is 0.5 * 255 = 127.5, rounded to 128.
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(0, 0, 0, qBound(0, qRound(alpha[size_t(y * width + x)] * 255), 255));
    }
    // Emptying the whole cache keeps it bounded at 65 sizes while a resized grid asks for new
    // ones.
    if (cache.size() > 64)
        cache.clear();
    cache.insert(key, shadow);
    return shadow;
}

} // namespace

TWKThumbCell::TWKThumbCell() : QTableWidgetItem(QString(), Type)
{
    // Leaving out the editable flag keeps the table's own item editor away; names are edited in
    // the grid's name editor.
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

QTableWidgetItem* TWKThumbCell::clone() const
{
    // The mutexes cannot be copied, so the copy is built setting by setting and a new setting must
    // be added here too. The drawn name's place is left empty, because the copy has not been
    // drawn.
    auto* cell = new TWKThumbCell;
    cell->setData(Qt::DecorationRole, data(Qt::DecorationRole));
    cell->setData(Qt::ToolTipRole, data(Qt::ToolTipRole));
    cell->setFlags(flags());
    cell->setTrueStringValue(trueStringValue());
    cell->m_drawsLabel = m_drawsLabel;
    cell->m_drawsLabelPathExtension = m_drawsLabelPathExtension;
    cell->m_imageHasShadow = m_imageHasShadow;
    cell->m_thumbSize = m_thumbSize;
    return cell;
}

QString TWKThumbCell::trueStringValue() const
{
    QMutexLocker locker(&m_trueStringValueLock);
    return m_trueStringValue;
}

void TWKThumbCell::setTrueStringValue(const QString& name)
{
    QMutexLocker locker(&m_trueStringValueLock);
    m_trueStringValue = name;
}

void TWKThumbCell::setDrawsLabel(bool draws)
{
    QMutexLocker locker(&m_drawsLabelLock);
    m_drawsLabel = draws;
    if (!draws)
        m_titleTextFrame = QRectF();
}

void TWKThumbCell::setDrawsLabelPathExtension(bool draws)
{
    QMutexLocker locker(&m_drawsLabelPathExtensionLock);
    m_drawsLabelPathExtension = draws;
}

void TWKThumbCell::setImageHasShadow(bool hasShadow)
{
    QMutexLocker locker(&m_imageHasShadowLock);
    m_imageHasShadow = hasShadow;
}

void TWKThumbCell::setThumbSize(const QSizeF& size)
{
    QMutexLocker locker(&m_thumbSizeLock);
    m_thumbSize = size;
}

QImage TWKThumbCell::image() const
{
    return data(Qt::DecorationRole).value<QImage>();
}

void TWKThumbCell::setImage(const QImage& image)
{
    // A null image is stored as an invalid variant, which image() turns back into a null image,
    // and that makes drawing skip the cell.
    setData(Qt::DecorationRole, image.isNull() ? QVariant() : QVariant(image));
}

QString TWKThumbCell::pathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // This covers both no dot at all (-1) and a leading one (0).
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString TWKThumbCell::labelForName(const QString& name, bool withExtension)
{
    const QString extension = pathExtension(name);
    if (withExtension || extension.isEmpty())
        return name;
    // The extra 1 is the dot: "a.tar.gz" has 8 characters, loses 2 + 1 and becomes "a.tar".
    return name.left(name.size() - extension.size() - 1);
}

QFont TWKThumbCell::labelFont()
{
    QFont font;
    font.setPointSizeF(9);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    return font;
}

QRectF TWKThumbCell::fittedImageRect(const QSizeF& imageSize, const QRectF& area)
{
    // Also keeps the divisions below away from a zero width or height.
    if (imageSize.isEmpty() || area.isEmpty())
        return {};
    // Scaling landscape pictures by the width and others by the height would let a nearly square
    // picture in a wide area overflow it; the smaller ratio always fits, and gives the same size
    // whenever that rule's result fits.
    const qreal scale = std::min(area.width() / imageSize.width(), area.height() / imageSize.height());
    // A 400 x 300 picture in a 184 x 120 area has ratios 0.46 and 0.4; 0.4 gives 160 x 120, placed
    // 12 from the left edge.
    const QSizeF size = imageSize * scale;
    return QRectF(area.x() + (area.width() - size.width()) / 2,
                  area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
}

void TWKThumbCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame,
                                         const TWKThumbMatrix* controlView)
{
    const QImage thumbnail = image();
    if (thumbnail.isNull())
        return;
    const QRectF cellFrame(frame);
    QRectF imageArea = cellFrame;
    QRectF title;
    if (m_drawsLabel) {
        // A size that was never set has height -1, which the clamp turns into 0. With a frame of
        // 100 x 100 and a thumbnail height of 85, the name gets the lower 15.
        const qreal thumbHeight = std::clamp(m_thumbSize.height(), 0.0, cellFrame.height());
        imageArea.setHeight(thumbHeight);
        title = QRectF(cellFrame.x(), cellFrame.y() + thumbHeight, cellFrame.width(),
                       cellFrame.height() - thumbHeight);
    }
    const QRectF fitted =
        fittedImageRect(thumbnail.deviceIndependentSize(), imageArea.adjusted(8, 4, -8, -4));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // An unselected cell's picture frame takes the background colour and so does not show;
    // selection replaces it below.
    QColor lineColour = controlView->palette().color(QPalette::Base);
    if (!isSelected()) {
        painter.fillRect(cellFrame, lineColour);
    } else {
        const bool active = controlView->window()->isActiveWindow();
        const QColor fill =
            active ? TWKColorExtensions::mailBlueBackgroundColor() : QColor::fromRgbF(0.85f, 0.85f, 0.85f);
        lineColour = active ? TWKColorExtensions::iTunesSelectionBottomStrokeColor()
                            : QColor::fromRgbF(0.45f, 0.45f, 0.45f);
        // The stroke is 2 wide and centred on the path, so an inset of 1 keeps it inside the cell.
        QPainterPath path;
        path.addRoundedRect(cellFrame.adjusted(1, 1, -1, -1), 5, 5);
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(lineColour, 2));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!fitted.isEmpty()) {
        if (m_imageHasShadow) {
            // Offset three to the right and two down, under the frame and the picture.
            const QRect frameRect = fitted.adjusted(-1, -1, 1, 1).toAlignedRect();
            // The shadow image has a 5 pixel margin, so its corner lies 5 back from the offset
            // rectangle: (-2, -3) from the frame's corner.
            painter.drawImage(frameRect.topLeft() + QPoint(3 - 5, 2 - 5), shadowForSize(frameRect.size()));
            painter.fillRect(frameRect, lineColour);
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted, thumbnail);
    }

    if (m_drawsLabel) {
        title.translate(2, -1);
        title.setWidth(std::max(0.0, title.width() - 4));
        const QFont font = labelFont();
        QString label = labelForName(trueStringValue(), m_drawsLabelPathExtension);
        const qreal measured = QFontMetricsF(font).horizontalAdvance(label);
        if (measured > title.width())
            label = TWKStringExtensions::stringByEllipsingToFitWidth(label, title.width(), font);
        // `measured` is the width before shortening, so a shortened name keeps the full strip. A
        // name 60 wide in a strip of 96 moves 18 to the right.
        if (measured < title.width()) {
            title.moveLeft(title.x() + (title.width() - measured) / 2);
            title.setWidth(measured);
        }
        m_titleTextFrame = title;
        painter.setFont(font);
        painter.setPen(controlView->palette().color(QPalette::Text));
        painter.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
    }
    painter.restore();
}

void TWKThumbCell::beginEditingInCellFrame(const QRect& cellFrame, TWKThumbMatrix* controlView)
{
    QLineEdit* editor = controlView->nameEditor();
    // Horizontal place and width come from the cell, since the recorded frame is only as wide as
    // the drawn name.
    editor->setGeometry(
        QRectF(cellFrame.x(), m_titleTextFrame.y(), cellFrame.width(), m_titleTextFrame.height())
            .toAlignedRect());
    // The extension is held back because renaming appends the old one again.
    editor->setText(labelForName(trueStringValue(), false));
    editor->selectAll();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void TWKThumbCell::endEditingCellInControlView(TWKThumbMatrix* controlView)
{
    // This only hides the editor and repaints; the typed text is not read here.
    QLineEdit* editor = controlView->nameEditor();
    editor->hide();
    controlView->viewport()->update();
}
