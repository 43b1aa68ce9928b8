#pragma once

#include "TWKButtonCalendarView.h"

#include <QPointer>
#include <QWidget>

// A window whose modifier keys change the steps of its button calendar's outer navigation
// buttons: Ctrl and Shift decades, Ctrl alone years, otherwise months (Ctrl stands for the
// Command key). The keys are read again whenever the window becomes active, since a key released
// while another window had the focus is never reported here.
class TWWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TWWindow(QWidget* parent = nullptr);

    TWKButtonCalendarView* calendarView() const { return m_calendarView; }
    void setCalendarView(TWKButtonCalendarView* calendar) { m_calendarView = calendar; }
    // Sets the buttons' actions for those modifier keys.
    void flagsChanged(Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;

private:
    QPointer<TWKButtonCalendarView> m_calendarView;
};
