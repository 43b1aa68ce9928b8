#pragma once

#include "HTSRTabBarItemCell.h"
#include "HTSRTabBarItemCellProtocol.h"

#include <QFont>
#include <QSizeF>

// The kit's tab cell, "Safari Style", the one every tab bar starts with: tabs 22 pixels high with
// the label centred and cut with an ellipsis, a close button at the left, and the bar's
// background. Two looks, chosen by the bar's tabBarStyle: style 101 (the session tab view's)
// draws thin lines on the window's own background, the selected tab in the window background
// with an outline whose lower corners are bevelled; 103, 104 and every other style fill tabs and
// background with the bright aqua, dark aqua and grey chalk gradients.
//
// Geometry is in the bar's coordinates (origin top left, y downwards); one point is one pixel.
class TWKSRTBISafariStyleCell : public HTSRTabBarItemCell
{
public:
    static constexpr int LinesStyle = 101;
    static constexpr int BrightAquaStyle = 103;
    static constexpr int DarkAquaStyle = 104;

    TWKSRTBISafariStyleCell(TWKSRTabBarView* keeperView, QWidget* contentView);

    // The class as the bar sees it: "Safari Style", 22 high, no margins, close buttons and
    // loading indicators allowed.
    static const HTSRTabBarItemCellProtocol& cellClass();
    static QString className() { return QStringLiteral("TWKSRTBISafariStyleCell"); }
    static QString name() { return QStringLiteral("Safari Style"); }
    static constexpr qreal cellHeight = 22.0;

    // The label font: the system font at 11 pixels.
    static QFont labelFont();
    // The width a tab needs for the label: its width in the label font, plus the close image's
    // width, plus 17.
    static qreal displayWidthOfString(const QString& string);

    void setStringValue(const QString& string) override;
    qreal stringWidth() const { return m_stringSize.width(); }
    // Where the label was last drawn: the text's own size centred in the label rectangle, or the
    // whole label rectangle when the text is wider.
    QRectF labelRect() const { return m_labelRect; }
    void setLabelRect(const QRectF& rect) { m_labelRect = rect; }

    // With a close button: 5 in and 4 down from the tab's corner, the close image's size (empty
    // without the image). Without one: the zero rectangle.
    QRectF closeBtnRectForFrame(const QRectF& frame) const override;
    QRectF indicatorRectForFrame(const QRectF& frame) const override;
    // The rectangle the label is drawn in: from 5 in (after the close image and 3 more when there
    // is one) to 4 from the right edge, 4 down; 18 narrower while loading when the label would
    // not fit beside an indicator.
    QRectF labelRectForFrame(const QRectF& frame) const;
    // The label as it is drawn in a rectangle of that width: cut with an ellipsis when too wide.
    QString displayedLabelForWidth(qreal width) const;
    // The close image for the current tracking: rollover, pressed, or normal.
    const QImage& currentCloseImage() const;

    void drawBackgroundRect(QPainter& painter, const QRectF& rect, TWKSRTabBarView* view) override;
    void drawWithFrame(QPainter& painter, const QRectF& frame, TWKSRTabBarView* view) override;
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, TWKSRTabBarView* view);

private:
    void drawLabelInRect(QPainter& painter, const QRectF& rect, const QWidget* view);

    QSizeF m_stringSize;
    QRectF m_labelRect;
};
