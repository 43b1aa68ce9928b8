#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QPointF>

// The drag tabs drawn along a detached panel's edge (TWCalendarCloseTab, TWResizeTab,
// TWCalendarTab): a shape with a square left side and rounded right corners, filled in the tab's
// colour, with an icon stroked on it. Each tab's colours follow the mouse (entered, pressed,
// released, left); a click acts even in an inactive panel. A click (press and release inside)
// also emits clicked(), which a window's controller may take as the tab's action. A tab that takes
// the focus shows a ring while it has it.
class TWPanelTab : public QAbstractButton
{
    Q_OBJECT

public:
    // The tab's colour in each state of the mouse.
    struct Colors
    {
        QColor resting;  // created, and after the mouse left
        QColor hover;    // the mouse entered
        QColor pressed;  // a button went down
        QColor released; // it came up again
    };
    // The resize and move tabs' colours.
    static Colors greyColors();

    TWPanelTab(const Colors& colors, QWidget* parent);
    QSize sizeHint() const override { return {18, 18}; }

    QColor tabColor() const { return m_tabColor; }
    QColor iconColor() const { return m_iconColor; }
    // The outline of a tab of that rectangle (Qt's coordinates).
    static QPainterPath tabShape(const QRect& rect);
    // The icon's lines, relative to the tab's centre (Qt's coordinates, y down).
    virtual QList<QLineF> iconLines() const = 0;
    virtual Qt::PenCapStyle iconCap() const { return Qt::FlatCap; }

protected:
    // Each change redraws the whole tab.
    void setColors(const QColor& tab, const QColor& icon);
    void setTabColor(const QColor& tab);
    // Whether the tab draws itself now (the resize tab only while its panel floats free).
    virtual bool drawsTab() const { return true; }

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Colors m_colors;
    QColor m_tabColor;
    QColor m_iconColor;
};

namespace TWPathUtil {

// Appends to `path` a line from its current point towards `corner` and an arc of `radius`
// tangent to the lines current point -> corner and corner -> `towards`; the path ends on the
// second line (the arc-to-point of PostScript and of canvas drawing). Collinear points, or a
// radius of 0, give a line to `corner`.
void appendArcFromPoint(QPainterPath& path, const QPointF& corner, const QPointF& towards, qreal radius);

} // namespace TWPathUtil
