#pragma once

#include <QAbstractButton>

// A small close tab that a window description puts into a window: a rounded tab with a cross.
// A click (mouse-up inside it) emits clicked(), which the window's controller takes as its close
// (the drop box's editor saves and closes on it).
class TWCalendarCloseTab : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TWCalendarCloseTab(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
