/*
 * Draws the overflow button from images shared by all instances and opens its menu on a left press
 * or a menu key. A press swaps the shared current image to the pressed one, and the menu's
 * aboutToHide signal swaps it back. Since that state is shared, a press also changes what other
 * instances draw if they repaint meanwhile.
 */
#include "HTSRTabBarClippedPopUpBtn.h"

#include "TWKAccessibility.h"
#include "TWKImageExtensions.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

struct SharedImages
{
    bool loaded = false;
    QImage normal;
    QImage pressed;
    QImage current;
};

SharedImages& shared()
{
    static SharedImages images;
    return images;
}

} // namespace

HTSRTabBarClippedPopUpBtn::HTSRTabBarClippedPopUpBtn(QWidget* parent, bool) : QPushButton(parent)
{
    initialize();
    setFlat(true);
    setText(QString());
    // Tab reaches it and Space, Return or the down arrow opens the menu; a click leaves the focus
    // where it was.
    setFocusPolicy(Qt::TabFocus);
}

QMenu* HTSRTabBarClippedPopUpBtn::pullDownMenu() const
{
    return m_menu;
}

void HTSRTabBarClippedPopUpBtn::setPullDownMenu(QMenu* menu)
{
    m_menu = menu;
}

// The flag is set before loading, so an image that is not found is not looked up again.
void HTSRTabBarClippedPopUpBtn::initialize()
{
    SharedImages& images = shared();
    if (images.loaded)
        return;
    images.loaded = true;
    images.normal = TWKImageExtensions::imageNamed(QStringLiteral("ClipIndicator"));
    images.pressed = TWKImageExtensions::imageNamed(QStringLiteral("ClipIndicatorPressed"));
    images.current = images.normal;
}

QImage HTSRTabBarClippedPopUpBtn::sharedImage()
{
    initialize();
    return shared().current;
}

void HTSRTabBarClippedPopUpBtn::setSharedImages(const QImage& normal, const QImage& pressed)
{
    // Loading first matters: a later first load would otherwise overwrite the images given here.
    initialize();
    shared().normal = normal;
    shared().pressed = pressed;
    shared().current = normal;
}

void HTSRTabBarClippedPopUpBtn::showNormalImage()
{
    shared().current = shared().normal;
}

void HTSRTabBarClippedPopUpBtn::showPullDownMenu()
{
    if (!m_menu)
        return;
    // The pressed image stays until the menu goes away, however it goes.
    connect(m_menu, &QMenu::aboutToHide, this, &HTSRTabBarClippedPopUpBtn::menuAboutToHide,
            Qt::UniqueConnection);
    // popup() returns at once, so the normal image cannot be restored here and is left to
    // menuAboutToHide(). The point is the button's top right corner.
    m_menu->popup(mapToGlobal(QPoint(width(), 0)));
}

void HTSRTabBarClippedPopUpBtn::menuAboutToHide()
{
    showNormalImage();
    update();
}

void HTSRTabBarClippedPopUpBtn::paintEvent(QPaintEvent* event)
{
    const QImage image = sharedImage();
    if (image.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(4, 7), image);
    if (hasFocus())
        TWKAccessibility::drawFocusRing(painter, rect(), this);
}

void HTSRTabBarClippedPopUpBtn::keyPressEvent(QKeyEvent* event)
{
    if (!TWKAccessibility::isMenuOpeningKey(event)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // The keyboard route opens the menu without swapping in the pressed image.
    event->accept();
    showPullDownMenu();
}

void HTSRTabBarClippedPopUpBtn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    shared().current = shared().pressed;
    // Painting happens immediately, so the pressed image is on screen before the menu opens. The
    // base class does not receive a left press.
    repaint();
    event->accept();
    showPullDownMenu();
}

void HTSRTabBarClippedPopUpBtn::mouseReleaseEvent(QMouseEvent* event)
{
    // Without a visible menu no aboutToHide signal will follow, so the image is reset here;
    // otherwise it stays pressed until the menu closes.
    if (!m_menu || !m_menu->isVisible()) {
        showNormalImage();
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}
