#include "TWResizingTableViewImageCell.h"

#include "TWKResizingTableCell.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

TWResizingTableViewImageCell::TWResizingTableViewImageCell(QObject* parent) : QStyledItemDelegate(parent) {}

QImage TWResizingTableViewImageCell::imageForIndex(const QModelIndex& index, const QSize& frameSize) const
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    switch (decoration.typeId()) {
    case QMetaType::QImage:
        return decoration.value<QImage>();
    case QMetaType::QPixmap:
        return decoration.value<QPixmap>().toImage();
    case QMetaType::QIcon:
        return decoration.value<QIcon>().pixmap(frameSize).toImage();
    default:
        return {};
    }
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
    painter->setClipRect(option.rect, Qt::IntersectClip);
    TWKResizingTableCell::drawBackground(*painter, option);
    const QImage image = imageForIndex(index, option.rect.size());
    const QRectF place = imageRectInFrame(option.rect, image.deviceIndependentSize());
    if (!place.isEmpty()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(place, image);
    }
    painter->restore();
}
