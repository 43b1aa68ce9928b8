#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

// A view that shows one image as a faint watermark (opacity 0.2) stretched over the whole view.
// setIcon() does not redraw; the owner asks for that.
class TWKBigIconView : public QWidget
{
    Q_OBJECT

public:
    explicit TWKBigIconView(QWidget* parent = nullptr);

    QImage icon() const { return m_icon; }
    void setIcon(const QImage& icon) { m_icon = icon; }

    // The part of an icon of `iconSize` (in pixels) that is drawn into `dirty` (in the view's coordinates) of
    // a view whose whole area is `viewRect`: the icon is stretched over the whole view, so a
    // partial redraw takes the matching part of it, and a view partly pushed out of its parent
    // (where the redrawn part starts away from the view's origin) shows the matching part too.
    static QRectF sourceRectForDirtyRect(const QRectF& dirty, const QSizeF& viewSize, const QSizeF& iconSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_icon;
};
