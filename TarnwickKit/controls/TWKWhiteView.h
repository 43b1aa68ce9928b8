#pragma once

#include <QWidget>

// A white panel with a sunken edge: dark grey lines along the top and left, grey along the
// bottom and right. The edge is drawn only when the whole view is redrawn.
class TWKWhiteView : public QWidget
{
    Q_OBJECT

public:
    explicit TWKWhiteView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints the white view into `dirty`, for subclasses that draw over it.
    void drawWhiteView(QPainter& painter, const QRect& dirty);
};
