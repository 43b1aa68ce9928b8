#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRect>

// A borderless image button that opens its menu when pressed: just below itself, or above itself
// when the menu would come too near the bottom of its screen's available area. While pressed it
// shows its alternate image, if it has one. Focused, Space, Return or the down arrow opens the
// menu too; a screen reader names it by its accessible name or, without one, its tool tip.
class TWKActionMenuButtonCell : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TWKActionMenuButtonCell(QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QImage alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage& image);

    // The menu is not owned.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu);

    // The height a menu is taken to have when its room is measured: 15 points per item.
    static int menuHeight(const QMenu* menu);
    // True when a menu `menuHeight` high opened below a button at `button` (both in global
    // coordinates) would come within 13 points of the bottom of `availableScreen`. No screen (a
    // null rectangle) leaves room below.
    static bool opensUpward(const QRect& button, int menuHeight, const QRect& availableScreen);
    // Where this button's menu opens (its top left corner, in global coordinates): 5 points below
    // the button, or resting on the button's top edge when there is no room below on the
    // button's screen.
    QPoint menuPosition() const;
    // Opens the menu as a press does (nothing without a menu).
    void showMenu();

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QImage m_alternateImage;
    QPointer<QMenu> m_menu;
};
