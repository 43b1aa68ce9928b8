#pragma once

#include <QImage>
#include <QStyledItemDelegate>

// An image cell for a column of a resizing table (the lock column of the journals list): the
// row's DecorationRole image drawn with the cell's scaling and centred, over the selection band
// on a selected row of a view that does not draw its own selection.
class TWResizingTableViewImageCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum ImageScaling
    {
        ImageScaleProportionallyDown = 0, // shrunk to fit when too large, proportions kept
        ImageScaleAxesIndependently = 1,  // stretched to the frame
        ImageScaleNone = 2,               // natural size
        ImageScaleProportionallyUpOrDown = 3,
    };

    explicit TWResizingTableViewImageCell(QObject* parent = nullptr);

    ImageScaling imageScaling() const { return m_imageScaling; }
    void setImageScaling(ImageScaling scaling) { m_imageScaling = scaling; }

    // The row's image: its DecorationRole as an image, pixmap or icon.
    QImage imageForIndex(const QModelIndex& index, const QSize& frameSize) const;
    // Where an image of that size goes in the frame.
    QRectF imageRectInFrame(const QRect& frame, const QSizeF& imageSize) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    ImageScaling m_imageScaling = ImageScaleProportionallyDown;
};
