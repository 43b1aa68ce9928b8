#pragma once

#include "TWKCellTextAttributes.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariantMap>

// The cell of a resizing table's row: an icon, a title line and a comment line, read from the
// row's record, a QVariantMap given as the model's DisplayRole:
//   "iconImage"          the name of an image in the application's image folders
//   "titleStringValue"   the title
//   "commentStringValue" the comment
// On a selected row of a view that does not draw its own selection (any view but the kit's
// table and outline views) the selection band goes under the cell.
class TWKResizingTableCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TWKResizingTableCell(QObject* parent = nullptr);

    // Where the icon, title and comment of a cell frame go, for an icon of the given size
    // (empty: no icon, and the text starts 10 points from the left edge).
    struct Layout
    {
        QRectF icon;
        QRectF title;
        QRectF comment;
    };
    Layout layoutInFrame(const QRect& frame, const QSizeF& iconSize, bool highlighted) const;

    QImage iconImage(const QVariantMap& record) const;
    QString titleStringValue(const QVariantMap& record) const;
    QString commentStringValue(const QVariantMap& record) const;
    // The title is 12 points in a frame taller than 32 points, else 11; bold and one point larger
    // with a shadow when highlighted.
    TWKCellTextAttributes attributesForTitleInFrame(const QRect& frame, bool highlighted) const;
    TWKCellTextAttributes attributesForComment(bool highlighted) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The folders "iconImage" names are looked up in, in order: the application's images by
    // default.
    static QStringList imageFolders();
    static void setImageFolders(const QStringList& folders);

    // True for the kit's table and outline views, which show their selected rows themselves.
    static bool controlViewDrawsSelection(const QWidget* view);
    // The background of a cell: the platform's item panel in a view that draws its own
    // selection, else the selection band on a selected row.
    static void drawBackground(QPainter& painter, const QStyleOptionViewItem& option);

private:
    mutable QHash<QString, QImage> m_images; // by name, misses included
};
