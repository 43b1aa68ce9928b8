#pragma once

#include <QWidget>

// A transparent view that washes its area with white at a set opacity and can draw a dark grey
// border. The border is drawn only when the whole view is redrawn. The setters only store; the
// owner asks for the redraw.
class TWKBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit TWKBackgroundView(QWidget* parent = nullptr);

    float backgroundFillAlpha() const { return m_backgroundFillAlpha; }
    void setBackgroundFillAlpha(float alpha) { m_backgroundFillAlpha = alpha; }
    bool fillBackground() const { return m_fillBackground; }
    void setFillBackground(bool fill) { m_fillBackground = fill; }
    bool drawBezel() const { return m_drawBezel; }
    void setDrawBezel(bool draw) { m_drawBezel = draw; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_backgroundFillAlpha = 0.5f;
    bool m_fillBackground = true;
    bool m_drawBezel = false;
};
