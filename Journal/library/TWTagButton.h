#pragma once

#include "TWTagButtonCell.h"

#include <QWidget>

class TWTagContainerView;

// One round button of the tag strip: a TWTagButtonCell that draws it and a three-way state (1 on,
// 0 off, -1 mixed). Its tag is the tag ID it stands for. It does not track a press: a click that
// ends on it changes the state (without the off state, mixed gives on and anything else mixed;
// with it, the cell's next state) and then reports to its strip. Entering and leaving it
// highlight it and tell the strip, which names the tag under the pointer. Tab reaches it (a click
// leaves the focus where it was); with the focus it shows a ring and Space clicks it.
class TWTagButton : public QWidget
{
    Q_OBJECT

public:
    // A new button is mixed, allows the off state and tracks the pointer.
    explicit TWTagButton(QWidget* parent = nullptr);

    TWTagButtonCell& cell() { return m_cell; }
    const TWTagButtonCell& cell() const { return m_cell; }
    int state() const { return m_cell.state(); }
    void setState(int state);
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    bool tracksMouse() const { return m_tracksMouse; }
    void setTracksMouse(bool tracks);
    bool allowsOffState() const { return m_allowsOffState; }
    void setAllowsOffState(bool allows) { m_allowsOffState = allows; }

    // The state a click gives now.
    int stateAfterClick() const;
    // What a click does: the next state, then the report to the strip.
    void performClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TWTagContainerView* strip() const;

    TWTagButtonCell m_cell;
    qint64 m_tag = 0;
    bool m_tracksMouse = true;
    bool m_allowsOffState = true;
};
