/*
 * Adds three picture buttons and a border to the month calendar. The constructor makes each button
 * from its index, which also selects its frame, direction, name and entry in m_actions. A click
 * looks the action up by that index and calls it on this calendar. The pictures are drawn once in
 * code and kept by the buttons, which darken a copy while held down.
 */
#include "TWKButtonCalendarView.h"

#include "TWKAccessibility.h"
#include "TWKBottomLeftGeometry.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QColor grey(qreal value, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(value), float(value), float(value), float(alpha));
}

// A borderless button that is only its picture, darkened while held down.
class NavigationButton : public QAbstractButton
{
public:
    explicit NavigationButton(QWidget* parent) : QAbstractButton(parent) {}

    QImage image;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!isDown()) {
            painter.drawImage(rect(), image);
            if (hasFocus())
                TWKAccessibility::drawFocusRing(painter, rect(), this);
            return;
        }
        // The conversion gives a separate image to paint on, so the stored picture stays
        // undarkened for the next normal paint.
        QImage pressed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter darken(&pressed);
        // SourceAtop keeps the picture's own alpha, so only the plate darkens and the transparent
        // corners stay clear.
        darken.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        darken.fillRect(pressed.rect(), grey(0.0, 0.3));
        darken.end();
        painter.drawImage(rect(), pressed);
    }
};

// The buttons' frames in the title band, measured from its bottom left: (x, 4, 14, 14).
constexpr int navButtonX[] = {4, 18, 32};
constexpr int navButtonSide = 14;
constexpr int navButtonBottom = 4;
// Their pictures' directions: previous month, today, next month.
constexpr int navButtonDirection[] = {2, 0, 3};
// What a screen reader calls them: what they do without modifier keys.
const char* const navButtonName[] = {"previous month", "today", "next month"};

QPainterPath plate(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side rounds the ends fully: a 12 by 12 rectangle becomes a circle of radius
    // 6, a wider one a capsule.
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

TWKButtonCalendarView::TWKButtonCalendarView(QWidget* parent) : TWKCalendarView(parent)
{
    // The order must match navButtonX, navButtonDirection and navButtonName, which are read with
    // the same index.
    const QList<NavigationAction> actions = {&TWKCalendarView::previousMonth, &TWKCalendarView::goToToday,
                                             &TWKCalendarView::nextMonth};
    for (int index = 0; index < 3; ++index) {
        m_actions.append(actions.at(index));
        QAbstractButton* button = createButtonWithFrame(navButtonFrame(index));
        // The cast holds because createButtonWithFrame() makes nothing but NavigationButton, a
        // type known only in this source file.
        static_cast<NavigationButton*>(button)->image =
            imageForButtonWithArrowDirection(navButtonDirection[index], QSize(navButtonSide, navButtonSide));
        button->setAccessibleName(QString::fromLatin1(navButtonName[index]));
        // The action is read at click time, not captured, so setNavButtonAction() takes effect
        // without reconnecting, even between the repeats of a held button. A null action does
        // nothing.
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (const NavigationAction action = m_actions.value(index))
                (this->*action)();
        });
    }
    setTitleAlignment(Qt::AlignRight);
}

QAbstractButton* TWKButtonCalendarView::createButtonWithFrame(const QRect& frame)
{
    // The parent owns the button, and the frame is measured in that parent's coordinates.
    auto* button = new NavigationButton(monthAndYearView());
    button->setGeometry(frame);
    button->setAutoRepeat(true);
    // Tab reaches the button; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    addNavButton(button);
    return button;
}

TWKButtonCalendarView::NavigationAction TWKButtonCalendarView::navButtonAction(int index) const
{
    // An index out of range gives a null member pointer, so callers have to test the result before
    // calling it.
    return m_actions.value(index);
}

void TWKButtonCalendarView::setNavButtonAction(int index, NavigationAction action)
{
    if (index >= 0 && index < m_actions.size())
        m_actions[index] = action;
}

QRect TWKButtonCalendarView::navButtonFrame(int index)
{
    if (index < 0 || index > 2)
        return {};
    // In a band 22 high, for example, the top edge would land at 22 - 4 - 14 = 4.
    const QRectF bottomLeft(navButtonX[index], navButtonBottom, navButtonSide, navButtonSide);
    return TWKBottomLeftGeometry::rect(bottomLeft, titleBandHeight).toRect();
}

QImage TWKButtonCalendarView::imageForButtonWithArrowDirection(int direction, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const qreal w = size.width();
    const qreal h = size.height();
    // The picture was laid out from its bottom left: the plate one point higher shows as the dark
    // upper rim, the one a point lower as the light lower rim.
    const auto fromBottomLeft = [h](qreal x, qreal y, qreal width, qreal height) {
        return TWKBottomLeftGeometry::rect(QRectF(x, y, width, height), h);
    };
    // At 14 by 14 all three plates are 12 by 12; measured from the top, the face starts at 1, the
    // lower rim at 2 and the upper rim at 0.
    const QRectF face = fromBottomLeft(1, 1, w - 2, h - 2);
    const QRectF lowerRim = fromBottomLeft(1, 0, w - 2, h - 2);
    const QRectF upperRim = fromBottomLeft(1, 2, w - 2, h - 2);

    QPainterPath glyph;
    if (direction == 0) {
        glyph = plate(fromBottomLeft(4, 5, w - 8, h - 9));
    } else {
        // At 14 by 14 the box is 6 wide and 7 high, from x 3 for the left arrow and x 5 for the
        // right one, so each sits one point off centre towards its tip.
        const QRectF box =
            direction == 2 ? fromBottomLeft(3, 4, w - 8, h - 7) : fromBottomLeft(5, 4, w - 8, h - 7);
        const QPolygonF triangle =
            direction == 2
                ? QPolygonF{QPointF(box.left(), box.center().y()), box.topRight(), box.bottomRight()}
                : QPolygonF{QPointF(box.right(), box.center().y()), box.bottomLeft(), box.topLeft()};
        glyph.addPolygon(triangle);
        glyph.closeSubpath();
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The order matters: the face covers both rims except for the slivers that stick out above and
    // below it, and the glyph goes on last.
    painter.fillPath(plate(upperRim), grey(1.0 / 3));
    painter.fillPath(plate(lowerRim), grey(1.0, 0.8));
    painter.fillPath(plate(face), grey(0.5));
    painter.fillPath(glyph, grey(1.0));
    return image;
}

void TWKButtonCalendarView::paintEvent(QPaintEvent* event)
{
    // The calendar paints first so that the border lies over it.
    TWKCalendarView::paintEvent(event);
    QPainter painter(this);
    const QRect bounds = rect();
    // Left and bottom in grey, right and top in light grey, in that order.
    painter.fillRect(QRect(bounds.left(), bounds.top(), 1, bounds.height()), grey(0.5));
    painter.fillRect(QRect(bounds.left(), bounds.bottom(), bounds.width(), 1), grey(0.5));
    // The later light strips take the corners they share with the grey ones, so of the four
    // corners only the bottom left stays the darker grey.
    painter.fillRect(QRect(bounds.right(), bounds.top(), 1, bounds.height()), grey(2.0 / 3));
    painter.fillRect(QRect(bounds.left(), bounds.top(), bounds.width(), 1), grey(2.0 / 3));
}
