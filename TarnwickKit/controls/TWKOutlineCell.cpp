/*
 * Draws, measures and edits a cell from one shared set of geometry helpers. paint() does all the
 * drawing itself and leaves the background alone, so a band painted under the row shows through.
 * The base delegate is used for the standard text size and for creating editors; initStyleOption()
 * hides the image from it and sizeHint() adds the image's room back.
 */
#include "TWKOutlineCell.h"

#include "TWKImageExtensions.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

constexpr int imageSide = 18;

int imageWidth(const QImage& image)
{
    return image.isNull() ? 0 : qRound(image.deviceIndependentSize().width());
}

// The model's foreground wins, as a brush or else as a colour; a brush without a style counts as
// none, and the palette's text colour is the last resort.
QColor textColorOf(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush)
        return foreground.value<QBrush>().color();
    if (foreground.canConvert<QColor>() && foreground.value<QColor>().isValid())
        return foreground.value<QColor>();
    return option.palette.color(QPalette::Text);
}

} // namespace

TWKOutlineCell::TWKOutlineCell(QObject* parent) : QStyledItemDelegate(parent) {}

QImage TWKOutlineCell::imageForIndex(const QModelIndex& index) const
{
    return TWKImageExtensions::imageFromDecoration(index.data(Qt::DecorationRole),
                                                   QSize(imageSide, imageSide))
        .value_or(m_image);
}

QRect TWKOutlineCell::imageRectInFrame(const QRect& frame)
{
    // Rounds the gap up: a 21-pixel row leaves 1.5 and the image starts 2 down. In a row lower
    // than 18 it starts above the frame or at its top, and the clip in paint() cuts what sticks
    // out.
    const int top = frame.top() + int(std::ceil((frame.height() - imageSide) / 2.0));
    return QRect(frame.left() + 3, top, imageSide, imageSide);
}

QRect TWKOutlineCell::textPartInFrame(const QRect& frame, const QImage& image)
{
    const int strip = image.isNull() ? 3 : imageWidth(image) + 3;
    // The strip is limited to the frame's width, so a very narrow cell gives an empty rectangle
    // and not a negative width.
    return frame.adjusted(qMin(strip, frame.width()), 0, 0, 0);
}

QRectF TWKOutlineCell::titleRectInFrame(const QRect& frame, const QImage& image,
                                        const TWKCellTextAttributes& attributes)
{
    // In a frame 100 wide with an 18-wide image the text part starts at 21 and the title at 24,
    // leaving it 76. Without an image it starts at 12 and has 88.
    const qreal left = image.isNull() ? frame.left() + 12 : textPartInFrame(frame, image).left() + 3;
    const qreal top = frame.top() + (frame.height() - attributes.lineHeight()) / 2;
    // The text part's width, kept inside the cell.
    const qreal width =
        qMin<qreal>(textPartInFrame(frame, image).width(), frame.left() + frame.width() - left);
    return QRectF(left, top, qMax<qreal>(0, width), frame.height());
}

int TWKOutlineCell::widthShowingTitle(const QString& title, const QImage& image)
{
    const QFontMetricsF metrics(TWKCellTextAttributes::systemFont(11, true));
    // These offsets repeat those of titleRectInFrame() and must change with them. An 18-wide image
    // and a title 50.2 wide give 24 + 51 + 1 = 76.
    const int textLeft = image.isNull() ? 12 : imageWidth(image) + 6;
    return textLeft + int(std::ceil(metrics.horizontalAdvance(title))) + 1;
}

TWKCellTextAttributes TWKOutlineCell::attributesForTitle(bool highlighted, const QColor& textColor) const
{
    TWKCellTextAttributes attributes;
    attributes.font = TWKCellTextAttributes::systemFont(11, highlighted);
    attributes.foregroundColor = highlighted ? QColor(Qt::white) : textColor;
    if (highlighted)
        attributes.shadow = PlShadow{QPointF(0, -1.5), 1.0, QColor::fromRgbF(0, 0, 0, 0.5)};
    return attributes;
}

void TWKOutlineCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    const QRect frame = option.rect;
    const QImage image = imageForIndex(index);
    painter->save();
    painter->setClipRect(frame, Qt::IntersectClip);
    if (!image.isNull())
        painter->drawImage(QRectF(imageRectInFrame(frame)), image);
    const bool highlighted = option.state & QStyle::State_Selected;
    const TWKCellTextAttributes attributes = attributesForTitle(highlighted, textColorOf(option, index));
    attributes.drawText(*painter, titleRectInFrame(frame, image, attributes),
                        index.data(Qt::DisplayRole).toString());
    painter->restore();
}

void TWKOutlineCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call comes first because it may take a font from the model, which the title font
    // then replaces. The metrics are set again too, since the standard size is measured with them.
    QStyledItemDelegate::initStyleOption(option, index);
    option->features &= ~QStyleOptionViewItem::HasDecoration;
    option->icon = QIcon();
    option->decorationSize = QSize();
    option->font = attributesForTitle(false, QColor()).font;
    option->fontMetrics = QFontMetrics(option->font);
}

QSize TWKOutlineCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant explicitSize = index.data(Qt::SizeHintRole);
    // Returned before the image strip is added; the base would return the same size and the strip
    // would widen it.
    if (explicitSize.isValid())
        return explicitSize.toSize();
    const QImage image = imageForIndex(index);
    const QSize standard = QStyledItemDelegate::sizeHint(option, index);
    return standard + QSize(image.isNull() ? 3 : imageWidth(image) + 3, 0);
}

QWidget* TWKOutlineCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor)
        setUpFieldEditorAttributes(editor);
    return editor;
}

void TWKOutlineCell::setUpFieldEditorAttributes(QWidget* editor) const
{
    editor->setFont(attributesForTitle(false, QColor()).font);
    // Without a filled background the title painted in the cell would show through the editor.
    editor->setAutoFillBackground(true);
}

void TWKOutlineCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    // Only the text part is covered, so the image stays visible during editing.
    editor->setGeometry(textPartInFrame(option.rect, imageForIndex(index)));
}
