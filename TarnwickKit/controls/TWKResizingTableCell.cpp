/*
 * Draws a table row's icon, title and comment from the map in the model's DisplayRole. paint reads
 * the record, fetches the icon, asks layoutInFrame for the three rectangles, then draws
 * background, icon and texts in that order. The selected state feeds both the layout and the text
 * attributes. The image folders are shared by all cells of the process, while each cell keeps its
 * own cache of loaded images.
 */
#include "TWKResizingTableCell.h"

#include "TWKImageExtensions.h"
#include "TWKOutlineView.h"
#include "TWKTableView.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {

// A static inside a function is built on first use, so the list is ready even for callers that run
// during static initialization.
QStringList& imageFolderList()
{
    static QStringList folders{QStringLiteral(":/penloft/images")};
    return folders;
}

const QString iconImageKey = QStringLiteral("iconImage");
const QString titleStringValueKey = QStringLiteral("titleStringValue");
const QString commentStringValueKey = QStringLiteral("commentStringValue");

} // namespace

TWKResizingTableCell::TWKResizingTableCell(QObject* parent) : QStyledItemDelegate(parent) {}

QStringList TWKResizingTableCell::imageFolders()
{
    return imageFolderList();
}

void TWKResizingTableCell::setImageFolders(const QStringList& folders)
{
    imageFolderList() = folders;
}

QImage TWKResizingTableCell::iconImage(const QVariantMap& record) const
{
    const QString name = record.value(iconImageKey).toString();
    if (name.isEmpty())
        return {};
    // The folder list is part of the key, so after setImageFolders the same name is looked up
    // afresh; entries for the old list stay in the hash unused until that list returns.
    const QString key = imageFolderList().join(QLatin1Char('\n')) + QLatin1Char('\n') + name;
    auto cached = m_images.constFind(key);
    if (cached != m_images.constEnd())
        return *cached;
    QImage image;
    for (const QString& folder : imageFolderList()) {
        image = TWKImageExtensions::imageNamed(name, folder);
        if (!image.isNull())
            break;
    }
    // A null image is stored too, so a missing icon costs one search of the folders, not one per
    // paint. An image that appears later is not found under the same folder list.
    m_images.insert(key, image);
    return image;
}

QString TWKResizingTableCell::titleStringValue(const QVariantMap& record) const
{
    return record.value(titleStringValueKey).toString();
}

QString TWKResizingTableCell::commentStringValue(const QVariantMap& record) const
{
    return record.value(commentStringValueKey).toString();
}

TWKCellTextAttributes TWKResizingTableCell::attributesForTitleInFrame(const QRect& frame,
                                                                      bool highlighted) const
{
    const int size = frame.height() > 32 ? 12 : 11;
    TWKCellTextAttributes attributes;
    attributes.font = TWKCellTextAttributes::systemFont(highlighted ? size + 1 : size, highlighted);
    attributes.foregroundColor = highlighted ? QColor(Qt::white) : QColor::fromRgbF(0.3, 0.3, 0.3);
    if (highlighted)
        attributes.shadow = PlShadow{QPointF(0, -1), 1.0, QColor::fromRgbF(0, 0, 0, 0.5)};
    return attributes;
}

TWKCellTextAttributes TWKResizingTableCell::attributesForComment(bool highlighted) const
{
    TWKCellTextAttributes attributes;
    attributes.font = TWKCellTextAttributes::systemFont(10);
    attributes.foregroundColor = highlighted ? QColor(Qt::white) : QColor::fromRgbF(0.5, 0.5, 0.5);
    return attributes;
}

// In a 200 x 40 frame at the origin, a 32 x 32 icon is scaled to 24 x 24 at (4, 8). The text then
// starts at x 34 and is 166 wide; the title half covers y 2 to 20, and the comment half is moved
// from 20 down to 22.
TWKResizingTableCell::Layout TWKResizingTableCell::layoutInFrame(const QRect& frame, const QSizeF& iconSize,
                                                                 bool highlighted) const
{
    const qreal x = frame.left();
    const qreal y = frame.top();
    const qreal w = frame.width();
    const qreal h = frame.height();
    Layout layout;
    // The icon: 4 points in, 8 points off the top and bottom, its proportions kept.
    const qreal iconHeight = qMax<qreal>(0, h - 16);
    const qreal iconWidth =
        iconSize.isEmpty() ? 0 : iconSize.width() * iconHeight / qMax<qreal>(1, iconSize.height());
    layout.icon = QRectF(x + 4, y + 8, iconWidth, iconHeight);
    // The text: right of the icon and 10 points, 2 points off the top and bottom, in two halves.
    const qreal textLeft = x + iconWidth + 10;
    const QRectF text(textLeft, y + 2, qMax<qreal>(0, w - iconWidth - 10), qMax<qreal>(0, h - 4));
    const QRectF titlePart(text.left(), text.top(), text.width(), text.height() / 2);
    const QRectF commentPart(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
    // Needs the highlighted state because the selected title's font is bold and larger, which can
    // change its line height and so the centring.
    const qreal titleHeight = attributesForTitleInFrame(frame, highlighted).lineHeight();
    layout.title = titlePart.translated(0, (titlePart.height() - titleHeight) / 2);
    layout.comment = commentPart.translated(0, h > 36 ? 2 : 1);
    return layout;
}

// Subclasses count as well, so a TWKResizingTableView gives true; a null view gives false, since
// qobject_cast passes null through.
bool TWKResizingTableCell::controlViewDrawsSelection(const QWidget* view)
{
    return qobject_cast<const TWKTableView*>(view) || qobject_cast<const TWKOutlineView*>(view);
}

void TWKResizingTableCell::drawBackground(QPainter& painter, const QStyleOptionViewItem& option)
{
    if (controlViewDrawsSelection(option.widget)) {
        QStyleOptionViewItem panel = option;
        // Works on a copy, as the option is const; without the flag the style does not treat the
        // cell as one of an alternate row.
        panel.features &= ~QStyleOptionViewItem::Alternate;
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, &painter, option.widget);
        return;
    }
    if (option.state & QStyle::State_Selected)
        TWKOutlineView::drawSelectionBand(painter, option.rect, option.widget);
}

void TWKResizingTableCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const QVariantMap record = index.data(Qt::DisplayRole).toMap();
    const bool highlighted = option.state & QStyle::State_Selected;
    const QImage icon = iconImage(record);
    const Layout layout =
        layoutInFrame(option.rect, icon.isNull() ? QSizeF() : icon.deviceIndependentSize(), highlighted);

    painter->save();
    // Titles and comments are not shortened here, so the clip keeps them inside the cell. The save
    // and restore around the drawing stop the clip and render hint from reaching the next cell.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    drawBackground(*painter, option);
    if (!icon.isNull() && !layout.icon.isEmpty()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(layout.icon, icon);
    }
    attributesForTitleInFrame(option.rect, highlighted)
        .drawText(*painter, layout.title, titleStringValue(record));
    attributesForComment(highlighted).drawText(*painter, layout.comment, commentStringValue(record));
    painter->restore();
}
