#pragma once

#include "TWKSplitView.h"

// The split view with a 1-point grey divider that the main window holds its library pane in. In
// a window with the textured background the divider also gets a black line along its top edge.
class TWKThinSplitView : public TWKSplitView
{
    Q_OBJECT

public:
    explicit TWKThinSplitView(QWidget* parent = nullptr);

    int dividerThickness() const override;

protected:
    void drawDividerInRect(QPainter& painter, const QRect& rect) override;
};
