#pragma once

#include "TWKCalendarView.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

// The month calendar with three small auto-repeating buttons at the left of its title band
// (previous month, today, next month, in that order in navButtons()) and a two-tone border.
// The main window steps years or decades with the outer buttons while modifier keys are held,
// by changing their actions.
class TWKButtonCalendarView : public TWKCalendarView
{
    Q_OBJECT

public:
    using NavigationAction = void (TWKCalendarView::*)();

    explicit TWKButtonCalendarView(QWidget* parent = nullptr);

    // What navigation button `index` does when clicked (and again while held down).
    NavigationAction navButtonAction(int index) const;
    void setNavButtonAction(int index, NavigationAction action);

    // Frame of navigation button `index` in the title band (Qt's coordinates).
    static QRect navButtonFrame(int index);
    // A button picture: a grey plate with a dark upper and a light lower rim, and a white glyph
    // (direction 0 a small plate, 2 a triangle pointing left, any other one pointing right).
    static QImage imageForButtonWithArrowDirection(int direction, const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* createButtonWithFrame(const QRect& frame);

    QList<NavigationAction> m_actions;
};
