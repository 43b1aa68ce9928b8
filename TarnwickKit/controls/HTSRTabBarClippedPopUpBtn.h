#pragma once

#include <QImage>
#include <QPointer>
#include <QPushButton>

class QMenu;

// The tab bar's small overflow button: a pull-down that shows the menu of the tabs that do not
// fit. All instances share one image ("ClipIndicator", among the application's images, else the
// kit's), drawn instead of the button's own look; a press swaps it for the pressed image
// ("ClipIndicatorPressed") until the menu closes. Without an image the platform button is drawn.
//
// The menu is not the button's: its owner (the bar) keeps it alive while it is shown.
class HTSRTabBarClippedPopUpBtn : public QPushButton
{
    Q_OBJECT

public:
    // Always a pull-down, whatever `pullsDown` says.
    explicit HTSRTabBarClippedPopUpBtn(QWidget* parent = nullptr, bool pullsDown = true);

    bool pullsDown() const { return true; }
    QMenu* pullDownMenu() const;
    void setPullDownMenu(QMenu* menu);
    // Shows the menu at the button's right edge (where a pull-down on the maximum-x edge opens).
    void showPullDownMenu();

    // The image every overflow button draws now; null when there is none.
    static QImage sharedImage();
    // Replaces the normal and pressed images (a null image stands for a missing one); the normal
    // one becomes the shared image.
    static void setSharedImages(const QImage& normal, const QImage& pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void menuAboutToHide();
    static void initialize();
    static void showNormalImage();

    QPointer<QMenu> m_menu;
};
