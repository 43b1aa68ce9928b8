#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class RolloverImageView;

// A cell of the gallery strip: it carries one thumbnail, inset by 4 on every side whatever its
// size, and paints a highlight behind it while the thumbnail is pinned.
class ThumbBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit ThumbBackgroundView(QWidget* parent = nullptr);

    RolloverImageView* imageView() const { return m_imageView; }
    void setImageView(RolloverImageView* imageView);

    // The thumbnail lets go (its window, its name, its tracking), then
    // the cell leaves the strip and is deleted once control returns to the event loop.
    void removeFromSuperviewAndCleanUp();

    // The highlight's outline for the cell's bounds.
    static QPainterPath backgroundHighlightPathInRect(const QRectF& rect);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<RolloverImageView> m_imageView;
};
