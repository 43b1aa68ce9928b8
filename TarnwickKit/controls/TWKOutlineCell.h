#pragma once

#include "TWKCellTextAttributes.h"

#include <QImage>
#include <QStyledItemDelegate>

// The icon-and-title cell of an outline column: an 18 x 18 image at the left (the row's
// DecorationRole, else the cell's own image) and the row's DisplayRole as a one-line title in
// the system font of 11 points, bold and white with a shadow on a selected row. Editing in place
// uses the text part of the cell only.
class TWKOutlineCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TWKOutlineCell(QObject* parent = nullptr);

    // The image for rows whose model gives none.
    void setImage(const QImage& image) { m_image = image; }
    QImage image() const { return m_image; }
    bool wraps() const { return false; }
    bool drawsBackground() const { return false; }

    // The image drawn for the row: its DecorationRole (an icon, pixmap or image), else image().
    QImage imageForIndex(const QModelIndex& index) const;
    // Where the parts of a cell frame go. The image strip is the image's width + 3 points; the
    // text part is the rest (3 points are kept at the left when there is no image).
    static QRect imageRectInFrame(const QRect& frame);
    static QRect textPartInFrame(const QRect& frame, const QImage& image);
    // The title's rectangle: 3 points into the text part (12 points into the frame without an
    // image), vertically centred for the title font.
    static QRectF titleRectInFrame(const QRect& frame, const QImage& image,
                                   const TWKCellTextAttributes& attributes);

    TWKCellTextAttributes attributesForTitle(bool highlighted, const QColor& textColor) const;
    // The narrowest cell that shows the whole title beside the image, bold as on a selected row.
    static int widthShowingTitle(const QString& title, const QImage& image);
    // Gives the field editor the title font and an opaque background.
    void setUpFieldEditorAttributes(QWidget* editor) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The standard size of the title with its width increased by the image width + 3 points, or
    // by 3 points without an image. A SizeHintRole of the model is taken as it is.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    // The standard options without the decoration and with the title font, for the standard size.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QImage m_image;
};
