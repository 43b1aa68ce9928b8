/*
 * Draws one tab of a tab bar: its background, outline, close button and centred label with a
 * blurred shadow. cellClass describes the cell to the tab bar, with a function to measure a label
 * and one to create a cell. drawWithFrame paints the tab's body for the bar's style and passes on
 * to drawInteriorWithFrame, which places the close button and the label through the rectangle
 * functions. Tracking mode, hilite and state choose between normal, pressed and selected looks.
 * Measuring and drawing share labelFont, so widths computed beforehand fit the text drawn.
 */
#include "TWKSRTBISafariStyleCell.h"

#include "PlWindowStyle.h"
#include "TWKGradient.h"
#include "TWKSRTabBarView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

struct TabGradients
{
    TWKGradient normal;
    TWKGradient selected;
    TWKGradient pressed;
};

// Both callers handle LinesStyle before they come here, so the default serves the remaining
// styles.
TabGradients gradientsForStyle(int style)
{
    switch (style) {
    case TWKSRTBISafariStyleCell::BrightAquaStyle:
        return {TWKGradient::brightAquaGradient(), TWKGradient::brightAquaGradientSelected(),
                TWKGradient::brightAquaGradientPressed()};
    case TWKSRTBISafariStyleCell::DarkAquaStyle:
        return {TWKGradient::darkAquaGradient(), TWKGradient::darkAquaGradientSelected(),
                TWKGradient::darkAquaGradientPressed()};
    default:
        return {TWKGradient::grayChalkGradient(), TWKGradient::grayChalkGradientSelected(),
                TWKGradient::grayChalkGradientPressed()};
    }
}

const QColor grey(128, 128, 128); // white 0.5

// The text in `color`, blurred by one pixel: the label's shadow.
// Room around the shadow's text for the blur to spread into.
constexpr int shadowMargin = 2;

// The text in `color`, blurred by one pixel: the label's shadow. The text starts shadowMargin
// pixels in from the image's corner.
QImage blurredText(const QString& text, const QFont& font, const QSizeF& size, const QColor& color)
{
    const int margin = shadowMargin;
    // The margin is added on both sides, so even an empty text gives an image with a valid size.
    // Each pass spreads the text by one pixel, which the margin of 2 covers.
    QImage image(int(std::ceil(size.width())) + 2 * margin, int(std::ceil(size.height())) + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the passes read the image's pixels.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(margin, margin, size.width(), size.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    // A 1-2-1 kernel across and then down: a blur of radius one.
    const auto pass = [](const QImage& source, int dx, int dy) {
        QImage result(source.size(), source.format());
        result.fill(Qt::transparent);
        for (int y = 0; y < source.height(); ++y) {
            auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int k = -1; k <= 1; ++k) {
                    const int sx = x + k * dx;
                    const int sy = y + k * dy;
                    // Neighbours outside the image are left out but the sum is still divided by 4,
                    // so they count as transparent.
                    if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height())
                        continue;
                    const QRgb pixel = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
                    const int weight = k == 0 ? 2 : 1;
                    sum[0] += qRed(pixel) * weight;
                    sum[1] += qGreen(pixel) * weight;
                    sum[2] += qBlue(pixel) * weight;
                    sum[3] += qAlpha(pixel) * weight;
                }
                out[x] = qRgba(sum[0] / 4, sum[1] / 4, sum[2] / 4, sum[3] / 4);
            }
        }
        return result;
    };
    return pass(pass(image, 1, 0), 0, 1);
}

} // namespace

TWKSRTBISafariStyleCell::TWKSRTBISafariStyleCell(TWKSRTabBarView* keeperView, QWidget* contentView)
    : HTSRTabBarItemCell(keeperView, contentView)
{
}

const HTSRTabBarItemCellProtocol& TWKSRTBISafariStyleCell::cellClass()
{
    // Filled in on the first call and shared from then on; callers hold a reference to the one
    // description.
    static const HTSRTabBarItemCellProtocol safari = [] {
        HTSRTabBarItemCellProtocol cellClass;
        cellClass.className = className();
        cellClass.name = name();
        cellClass.cellHeight = cellHeight;
        cellClass.canHaveCloseButton = true;
        cellClass.canHaveIndicator = true;
        cellClass.displayWidthOfString = &TWKSRTBISafariStyleCell::displayWidthOfString;
        // The unique_ptr hands ownership of the new cell to the caller.
        cellClass.create = [](TWKSRTabBarView* keeperView, QWidget* contentView) {
            return std::make_unique<TWKSRTBISafariStyleCell>(keeperView, contentView);
        };
        return cellClass;
    }();
    return safari;
}

QFont TWKSRTBISafariStyleCell::labelFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

qreal TWKSRTBISafariStyleCell::displayWidthOfString(const QString& string)
{
    // This function is static and can be called before there is any cell, so the initialization
    // comes before the close image's width is read.
    initialize();
    // The close button's width is counted whether or not a tab has one. With a 14-point button, a
    // 60-point label asks for 91; labelRectForFrame then leaves 91 - 22 - 4 = 65 for the text.
    return QFontMetricsF(labelFont()).horizontalAdvance(string) + gHTTabBarGeneralCloseBtn.width() + 17;
}

void TWKSRTBISafariStyleCell::setStringValue(const QString& string)
{
    HTSRTabBarItemCell::setStringValue(string);
    // The size is that of the whole label, before any shortening, and must be renewed with each
    // new string because drawLabelInRect derives m_labelRect from it.
    const QFontMetricsF metrics(labelFont());
    m_stringSize = QSizeF(metrics.horizontalAdvance(string), metrics.height());
}

QRectF TWKSRTBISafariStyleCell::closeBtnRectForFrame(const QRectF& frame) const
{
    if (!hasCloseButton())
        return {};
    return QRectF(frame.x() + 5, frame.y() + 4, gHTTabBarGeneralCloseBtn.width(),
                  gHTTabBarGeneralCloseBtn.height());
}

QRectF TWKSRTBISafariStyleCell::indicatorRectForFrame(const QRectF& frame) const
{
    return QRectF(frame.x() + frame.width() - 20, frame.y() + 2, 16, 16);
}

// With a 14-point close button the label starts 5 + 14 + 3 = 22 points in, without one at 5, and 4
// points stay free at the right.
QRectF TWKSRTBISafariStyleCell::labelRectForFrame(const QRectF& frame) const
{
    const qreal closeWidth = hasCloseButton() ? gHTTabBarGeneralCloseBtn.width() : 0;
    qreal x = frame.x() + 5;
    if (closeWidth > 0)
        x += closeWidth + 3;
    qreal width = frame.width() - (x - frame.x()) - 4;
    // Room for the loading indicator is taken only when the label would not fit with more than
    // that to spare. With a 60-point label, a width of 65 drops to 47 and the text is shortened,
    // while 94 stays, since 76 is still wider than 60.
    if (isLoading() && width - 18 <= stringWidth())
        width -= 18;
    return QRectF(x, frame.y() + 4, width, frame.height());
}

QString TWKSRTBISafariStyleCell::displayedLabelForWidth(qreal width) const
{
    // A narrow tab can make the label's width negative, for example 20 - 22 - 4 = -6, so it is
    // raised to 0 before shortening.
    return QFontMetricsF(labelFont()).elidedText(stringValue(), Qt::ElideRight, std::max<qreal>(width, 0));
}

const QImage& TWKSRTBISafariStyleCell::currentCloseImage() const
{
    if (trackingMode() == PointerOverCloseButton)
        return gHTTabBarGeneralCloseROver;
    // While the close button is held but the hilite is off, the normal image is shown.
    if (trackingMode() == CloseButtonPressed && trackingHilite())
        return gHTTabBarGeneralClosePress;
    return gHTTabBarGeneralCloseBtn;
}

void TWKSRTBISafariStyleCell::drawBackgroundRect(QPainter& painter, const QRectF& rect, TWKSRTabBarView* view)
{
    const bool textured = PlWindowStyle::hasTexturedBackground(view);
    painter.save();
    if (view->tabBarStyle() == LinesStyle) {
        painter.fillRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height() - 1.5),
                         QColor::fromRgbF(0, 0, 0, textured ? 0.2 : 0.08));
        HTSRTabBarItemCell::drawBackgroundRect(painter, rect, view);
    } else {
        // The fill comes first, or it would cover the grey bottom line and the black top line.
        gradientsForStyle(view->tabBarStyle()).normal.fillRect(painter, rect, true);
        painter.setPen(QPen(grey, 1.0));
        painter.drawLine(QPointF(rect.x(), rect.bottom()), QPointF(rect.right(), rect.bottom()));
        painter.setPen(QPen(Qt::black, 1.0));
        painter.drawLine(QPointF(rect.x(), rect.top()), QPointF(rect.right(), rect.top()));
    }
    painter.restore();
}

void TWKSRTBISafariStyleCell::drawWithFrame(QPainter& painter, const QRectF& frame, TWKSRTabBarView* view)
{
    const bool textured = PlWindowStyle::hasTexturedBackground(view);
    // The hilite also belongs to the close button's tracking, so only with no tracking mode set
    // does it mean that the tab itself is pressed.
    const bool pressed = trackingMode() == NotTracking && trackingHilite();
    painter.save();
    if (view->tabBarStyle() == LinesStyle) {
        const QPen line(lineColor(view), 1.0);
        if (state() == 1) {
            // The fill ends 3 points above the frame's bottom, where the outline's lowest line
            // begins: in a 22-point frame the fill stops at 19 and the line is centred on 19.5.
            myDrawWindowBackgroundRect(painter,
                                       QRectF(frame.x(), frame.y(), frame.width(), frame.height() - 3), view);
            const qreal h = frame.height() - 2.5;
            const qreal x = frame.x() + 0.5;
            const qreal y = frame.y();
            // The path is left open, so no line is drawn along the selected tab's top. At 100 x 22
            // it goes down from (0.5, 0) to (0.5, 18), cuts the corner to (2, 19.5), runs to (99,
            // 19.5) and rises through (100.5, 18). The half points put a line of width 1 on whole
            // pixels.
            QPainterPath outline(QPointF(x, y));
            outline.lineTo(x, y + h - 1.5);
            outline.lineTo(x + 1.5, y + h);
            outline.lineTo(x + frame.width() - 1.5, y + h);
            outline.lineTo(x + frame.width(), y + h - 1.5);
            outline.lineTo(x + frame.width(), y);
            painter.setPen(line);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(outline);
        } else {
            if (pressed) {
                QRectF fill(frame.x() + 1.5, frame.y() + 0.5, frame.width() - 1, frame.height());
                if (tabState() & FirstTab) {
                    // Takes the fill of the first tab back to x 0, over the bar's left margin.
                    // setLeft keeps the right edge and so changes the width, which is why setWidth
                    // has to follow it.
                    fill.setLeft(0);
                    fill.setWidth(frame.width() - 1 + view->leftMargin());
                }
                painter.fillRect(fill, QColor::fromRgbF(0, 0, 0, textured ? 0.2 : 0.1));
            }
            // An unselected tab draws its top and right sides but not its left one; the line there
            // comes from the tab before it.
            QPainterPath path(QPointF(frame.x() + 0.5, frame.y() + 0.5));
            path.lineTo(frame.x() + frame.width() + 0.5, frame.y() + 0.5);
            // The tab left of the selected one leaves its right side to the selected tab's outline.
            if (!(tabState() & LeftOfSelectedTab))
                path.lineTo(frame.x() + frame.width() + 0.5, frame.y() + frame.height() + 0.5);
            painter.setPen(line);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    } else {
        const TabGradients gradients = gradientsForStyle(view->tabBarStyle());
        // Pressed wins over selected, so a selected tab also shows the pressed gradient while it
        // is held down.
        const TWKGradient& fill = pressed        ? gradients.pressed
                                  : state() == 1 ? gradients.selected
                                                 : gradients.normal;
        fill.fillRect(painter, frame, true);
        painter.setPen(QPen(grey, 1.0));
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.drawLine(frame.topRight(), frame.bottomRight());
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        // Drawn last, so that black covers the upper ends of the grey side lines.
        painter.setPen(QPen(Qt::black, 1.0));
        painter.drawLine(frame.topLeft(), frame.topRight());
    }
    painter.restore();
    // Comes after the restore, so the interior starts with the painter as the caller passed it,
    // without the pens and brushes set above.
    drawInteriorWithFrame(painter, frame, view);
}

void TWKSRTBISafariStyleCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                                                    TWKSRTabBarView* view)
{
    if (hasCloseButton()) {
        const QRectF close = closeBtnRectForFrame(frame);
        const QImage& image = currentCloseImage();
        if (!image.isNull()) {
            painter.save();
            // The restore below ends this opacity before the label is drawn; otherwise the label
            // would fade with the button.
            painter.setOpacity(PlWindowStyle::hasTexturedBackground(view) ? 1.0 : 0.66);
            // The image's top left corner lies at the close rectangle's origin.
            painter.drawImage(close.topLeft(), image);
            painter.restore();
        }
    }
    drawLabelInRect(painter, labelRectForFrame(frame), view);
}

void TWKSRTBISafariStyleCell::drawLabelInRect(QPainter& painter, const QRectF& rect, const QWidget* view)
{
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QString text = displayedLabelForWidth(rect.width());
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    // Centres the shortened text, not the whole label, so a cut label still sits in the middle.
    const QPointF textOrigin(rect.x() + (rect.width() - textSize.width()) / 2, rect.y());

    // The shadow lies one pixel below the text: white, stronger on the selected tab.
    const qreal shadowAlpha = state() == 1 || isHighlighted() ? 0.8 : 0.5;
    const QImage shadow = blurredText(text, font, textSize, QColor::fromRgbF(1, 1, 1, shadowAlpha));
    painter.save();
    // Stepping back by the margin puts the image's text exactly on textOrigin, and the added 1
    // moves it down a pixel. It has to be drawn before the text to lie under it.
    painter.drawImage(textOrigin + QPointF(-shadowMargin, -shadowMargin + 1), shadow);
    painter.setFont(font);
    painter.setPen(view->palette().color(QPalette::WindowText));
    painter.drawText(QRectF(textOrigin, textSize), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    painter.restore();

    // Records where the label lies as of this drawing: a 60-point label in a 65-point rectangle
    // starts 2.5 points in, while one that had to be shortened takes the whole rectangle.
    m_labelRect = stringWidth() <= rect.width() ? QRectF(rect.x() + (rect.width() - stringWidth()) / 2,
                                                         rect.y(), stringWidth(), m_stringSize.height())
                                                : rect;
}
