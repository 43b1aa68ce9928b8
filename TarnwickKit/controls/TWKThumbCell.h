#pragma once

#include <QFont>
#include <QImage>
#include <QMutex>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTableWidgetItem>

class QPainter;
class TWKThumbMatrix;

// One slot of a thumbnail grid: a thumbnail (the cell's image), the name of the file it stands
// for, and how it is drawn: the name under the thumbnail or not, with its extension or not, a
// drop shadow or not. The name and the four settings are set under locks of their own (the name
// is also read under its lock); a cell is still changed on the main thread only, as every item of
// a table is.
class TWKThumbCell : public QTableWidgetItem
{
public:
    // The item type of thumbnail cells in their table.
    static constexpr int Type = QTableWidgetItem::UserType + 0x7457;

    TWKThumbCell();
    QTableWidgetItem* clone() const override;

    // The file name (last path component, with extension); empty for an empty slot.
    QString trueStringValue() const;
    void setTrueStringValue(const QString& name);

    bool drawsLabel() const { return m_drawsLabel; }
    // Off also forgets where the name was last drawn.
    void setDrawsLabel(bool draws);
    bool drawsLabelPathExtension() const { return m_drawsLabelPathExtension; }
    void setDrawsLabelPathExtension(bool draws);
    bool imageHasShadow() const { return m_imageHasShadow; }
    void setImageHasShadow(bool hasShadow);
    // The thumbnail area; its height is the part of the cell above the name.
    QSizeF thumbSize() const { return m_thumbSize; }
    void setThumbSize(const QSizeF& size);

    // The thumbnail. A cell without one draws nothing at all.
    QImage image() const;
    void setImage(const QImage& image);

    // Where the name was drawn last, in the grid's viewport coordinates; empty when labels are
    // off or the cell has not been drawn since.
    QRectF titleTextFrame() const { return m_titleTextFrame; }

    // Draws the cell into `frame` (viewport coordinates) of the grid.
    void drawInteriorWithFrame(QPainter& painter, const QRect& frame, const TWKThumbMatrix* controlView);

    // Puts the grid's name editor over the name strip (the cell's width, the name's height),
    // filled with the name without its extension and selected.
    void beginEditingInCellFrame(const QRect& cellFrame, TWKThumbMatrix* controlView);
    // Takes the name editor away.
    void endEditingCellInControlView(TWKThumbMatrix* controlView);

    // The thumbnail's rectangle when an image of `imageSize` is fitted into `area`: the largest
    // size with the image's proportions that fits, centred.
    static QRectF fittedImageRect(const QSizeF& imageSize, const QRectF& area);
    // The extension of a file name: what follows its last ".", unless that "." begins the name
    // or ends it ("photo.JPG" -> "JPG", ".hidden" and "notes" -> "").
    static QString pathExtension(const QString& name);
    // The name as drawn and edited: without its extension unless asked for.
    static QString labelForName(const QString& name, bool withExtension);
    // The font names are drawn with: 9 points, letters 0.5 closer.
    static QFont labelFont();

private:
    mutable QMutex m_trueStringValueLock;
    QMutex m_thumbSizeLock;
    QMutex m_drawsLabelLock;
    QMutex m_drawsLabelPathExtensionLock;
    QMutex m_imageHasShadowLock;
    QString m_trueStringValue;
    bool m_drawsLabel = false;
    bool m_drawsLabelPathExtension = false;
    bool m_imageHasShadow = true;
    QSizeF m_thumbSize;
    QRectF m_titleTextFrame;
};
