/*
 * Paints a table cell in steps: the background, then the index's decoration as an image, placed by
 * the scaling mode. With no usable decoration the image is null and its size empty, which gives an
 * empty rectangle, so only the background is drawn.
 */
#include "TWResizingTableViewImageCell.h"

#include "TWKImageExtensions.h"
#include "TWKResizingTableCell.h"

#include <QPainter>

TWResizingTableViewImageCell::TWResizingTableViewImageCell(QObject* parent) : QStyledItemDelegate(parent) {}

QImage TWResizingTableViewImageCell::imageForIndex(const QModelIndex& index, const QSize& frameSize) const
{
    return TWKImageExtensions::imageFromDecoration(index.data(Qt::DecorationRole), frameSize)
        .value_or(QImage());
}

QRectF TWResizingTableViewImageCell::imageRectInFrame(const QRect& frame, const QSizeF& imageSize) const
{
    if (imageSize.isEmpty() || frame.isEmpty())
        return {};
    QSizeF size = imageSize;
    switch (m_imageScaling) {
    case ImageScaleAxesIndependently:
        return QRectF(frame);
    case ImageScaleNone:
        break;
    case ImageScaleProportionallyDown:
        // In a 16x16 frame a 40x20 image becomes 16x8, centred 4 below the top; a 10x10 one keeps
        // its size.
        if (size.width() > frame.width() || size.height() > frame.height())
            size.scale(frame.size(), Qt::KeepAspectRatio);
        break;
    case ImageScaleProportionallyUpOrDown:
        size.scale(frame.size(), Qt::KeepAspectRatio);
        break;
    }
    const QPointF centre = QRectF(frame).center();
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void TWResizingTableViewImageCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    painter->save();
    // An image at natural size can be larger than the cell; the clip keeps it off the neighbours.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    TWKResizingTableCell::drawBackground(*painter, option);
    const QImage image = imageForIndex(index, option.rect.size());
    // Measured in device-independent units: 32 pixels at a ratio of 2 take up 16.
    const QRectF place = imageRectInFrame(option.rect, image.deviceIndependentSize());
    if (!place.isEmpty()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(place, image);
    }
    painter->restore();
}
