#pragma once

#include "TWKSplitView.h"

// A split view with a divider one pixel thick, drawn in a light grey (white 2/3).
class ThinSplitView : public TWKSplitView
{
    Q_OBJECT

public:
    explicit ThinSplitView(QWidget* parent = nullptr);
    int dividerThickness() const override { return 1; }
    static QColor dividerColor() { return QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3); }

protected:
    void drawDividerInRect(QPainter& painter, const QRect& rect) override;
};
