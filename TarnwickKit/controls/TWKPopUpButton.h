#pragma once

#include "TWKControlSize.h"

#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QRectF>

// A pop-up button drawn as a plate (a rounded rectangle in the sunken aqua style) filled with
// the face of its button style, with the selected item's title and a pair of arrows. A title too
// wide for its place is shortened in the middle. The menu is the combo box's own.
class TWKPopUpButton : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int buttonStyle READ buttonStyle WRITE setButtonStyle)

public:
    explicit TWKPopUpButton(QWidget* parent = nullptr);

    int buttonStyle() const { return m_buttonStyle; }
    // Redraws when the style changes.
    void setButtonStyle(int style);

    // The control size of the last drawing (small before the first): mini below 20 points high,
    // small at 20, regular above.
    TWKControlSize controlSize() const { return m_controlSize; }
    static TWKControlSize controlSizeForHeight(qreal height);

    // The title as last drawn, shortened where it had to be; empty with no selected item.
    QString displayedTitle() const { return m_displayedTitle; }

    // Where the parts are drawn inside the frame F: the shape on F less one point all round; in
    // it, after a left margin, the title and then the arrows at the right.
    static QRectF titleAreaForFrame(const QRectF& frame);
    static QRectF arrowAreaForFrame(const QRectF& frame);

    // The title font, made once for the whole process at the control size of the first pop-up
    // button drawn (null before).
    static QFont titleFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_buttonStyle;
    TWKControlSize m_controlSize = TWKControlSize::Small;
    QString m_displayedTitle;
};
