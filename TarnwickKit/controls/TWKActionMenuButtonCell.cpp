/*
 * Opens a menu from an image button. A left press and a menu-opening key both end in showMenu(),
 * which marks the button down and pops the menu up at menuPosition(). The menu's aboutToHide
 * signal, connected in setMenu(), brings the button back up. paintEvent() picks its picture from
 * the same down state.
 */
#include "TWKActionMenuButtonCell.h"

#include "TWKAccessibility.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

constexpr int pointsPerItem = 15;
constexpr int gapBelowButton = 5;
constexpr int screenBottomMargin = 13;

} // namespace

TWKActionMenuButtonCell::TWKActionMenuButtonCell(QWidget* parent) : QAbstractButton(parent) {}

void TWKActionMenuButtonCell::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void TWKActionMenuButtonCell::setAlternateImage(const QImage& image)
{
    m_alternateImage = image;
    update();
}

void TWKActionMenuButtonCell::setMenu(QMenu* menu)
{
    // The replaced menu is disconnected first; otherwise its hiding would still release the button
    // while the new menu is open.
    if (m_menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    if (menu)
        connect(menu, &QMenu::aboutToHide, this, [this] { setDown(false); });
}

int TWKActionMenuButtonCell::menuHeight(const QMenu* menu)
{
    // Each action counts the same, separators included: 4 actions give 60.
    return menu ? int(menu->actions().size()) * pointsPerItem : 0;
}

bool TWKActionMenuButtonCell::opensUpward(const QRect& button, int menuHeight, const QRect& availableScreen)
{
    if (availableScreen.isNull())
        return false;
    // For a button at y 1000, 20 high, with a menu height of 60, the low edge is 1080. On a screen
    // ending at 1080 the limit is 1067, so the menu goes above. A low edge of exactly 1067 still
    // opens below. The gap under the button is not counted.
    const int lowEdge = button.y() + button.height() + menuHeight;
    const int screenBottom = availableScreen.y() + availableScreen.height();
    return lowEdge > screenBottom - screenBottomMargin;
}

QPoint TWKActionMenuButtonCell::menuPosition() const
{
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    const QScreen* buttonScreen = screen();
    if (!opensUpward(button, menuHeight(m_menu), buttonScreen ? buttonScreen->availableGeometry() : QRect()))
        return QPoint(button.x(), button.y() + button.height() + gapBelowButton);
    // Placed by the menu's real height, so that it ends on the button's top edge.
    const int shownHeight = m_menu ? m_menu->sizeHint().height() : 0;
    return QPoint(button.x(), button.y() - shownHeight);
}

QSize TWKActionMenuButtonCell::sizeHint() const
{
    return m_image.deviceIndependentSize().toSize().expandedTo(QSize(16, 16));
}

void TWKActionMenuButtonCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_menu) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    event->accept();
    showMenu();
}

void TWKActionMenuButtonCell::showMenu()
{
    if (!m_menu)
        return;
    setDown(true);
    // popup() returns at once, so the button has to stay down until aboutToHide.
    m_menu->popup(menuPosition());
}

void TWKActionMenuButtonCell::keyPressEvent(QKeyEvent* event)
{
    if (!m_menu || !TWKAccessibility::isMenuOpeningKey(event)) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
    showMenu();
}

void TWKActionMenuButtonCell::paintEvent(QPaintEvent*)
{
    const QImage& shown = isDown() && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    QPainter painter(this);
    if (!shown.isNull()) {
        const QSizeF size = shown.deviceIndependentSize();
        painter.drawImage(
            QPointF(std::round((width() - size.width()) / 2), std::round((height() - size.height()) / 2)),
            shown);
    }
    if (hasFocus())
        TWKAccessibility::drawFocusRing(painter, rect(), this);
}
