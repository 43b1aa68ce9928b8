#pragma once

#include "TWKWhiteView.h"

#include <QPointer>
#include <QRect>

// A white view that shows one content view, at its own size, centred across and a little above
// the middle (a third of the free height above it, two thirds below), inside a light grey frame
// with rounded corners that reaches 40 pixels beyond the content on the left and right and 20
// above and below. A content view larger than the container overflows on both sides.
class TWKContainerView : public TWKWhiteView
{
    Q_OBJECT

public:
    explicit TWKContainerView(QWidget* parent = nullptr);
    TWKContainerView(QWidget* contentSubview, QWidget* parent);

    QWidget* contentSubview() const { return m_contentSubview; }
    // The view becomes a child of the container and is laid out. The previous content view, when
    // it is still the container's child, is taken out and deleted (later, as it may be handling
    // an event): a caller who wants to keep it gives it another parent first. Setting the same
    // view again does nothing; nullptr leaves the frame where it was last drawn.
    void setContentSubview(QWidget* view);

    // Where the frame is drawn, in the container's coordinates; empty until a content view is
    // laid out.
    QRect borderRect() const { return m_borderRect; }

    // Where a content view of `contentSize` goes in a container of `containerSize`.
    static QRect contentFrameForSizes(const QSize& containerSize, const QSize& contentSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void calculateLayout();

    QPointer<QWidget> m_contentSubview;
    QRect m_borderRect;
};
