#pragma once

#include <QAbstractButton>
#include <QImage>

// A borderless image button whose face is the gradient of its button style (the pressed face
// while it is held down) inside a one-point frame: grey for the sunken aqua style, light grey
// for the others. Its image is drawn centred at its own size; its text is never drawn, so a
// screen reader names it by its accessible name or, without one, its tool tip.
class TWKGradientButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(int buttonStyle READ buttonStyle WRITE setButtonStyle)

public:
    explicit TWKGradientButton(QWidget* parent = nullptr);

    int buttonStyle() const { return m_buttonStyle; }
    // Redraws when the style changes.
    void setButtonStyle(int style);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_buttonStyle;
};
