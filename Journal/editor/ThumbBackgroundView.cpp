/*
 * Keeps one thumbnail inset in a strip cell through resizes and paints a gradient highlight behind
 * it while it is pressed. Teardown runs from the inside out: the thumbnail lets go first, then the
 * strip drops the cell from its list, and then the widget itself is deleted.
 */
#include "ThumbBackgroundView.h"

#include "RolloverImageView.h"
#include "TWGalleryGeometry.h"
#include "TWKGradient.h"
#include "ThumbGalleryView.h"

#include <QPainter>

ThumbBackgroundView::ThumbBackgroundView(QWidget* parent) : QWidget(parent) {}

void ThumbBackgroundView::setImageView(RolloverImageView* imageView)
{
    m_imageView = imageView;
    // The pointer may be null, which leaves the cell empty; painting and resizing both check for
    // that.
    if (m_imageView)
        m_imageView->setGeometry(TWGalleryGeometry::thumbnailFrame(size()));
}

void ThumbBackgroundView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_imageView)
        m_imageView->setGeometry(TWGalleryGeometry::thumbnailFrame(size()));
}

QPainterPath ThumbBackgroundView::backgroundHighlightPathInRect(const QRectF& rect)
{
    return TWGalleryGeometry::highlightPath(rect);
}

void ThumbBackgroundView::paintEvent(QPaintEvent* /*event*/)
{
    if (!m_imageView || !m_imageView->isPressed())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = backgroundHighlightPathInRect(QRectF(rect()));
    // The dark colour at the bottom, the light one at the top: the strip's background turned over.
    TWKGradient::gradientWithBeginningColor(ThumbGalleryView::darkColour(), ThumbGalleryView::lightColour())
        .fillPath(painter, path, false);
    painter.setPen(QPen(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.8f), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void ThumbBackgroundView::removeFromSuperviewAndCleanUp()
{
    if (m_imageView)
        m_imageView->removeFromSuperviewAndClearTrackingRect();
    // The strip is found through the parent, so this has to come before setParent(nullptr). The
    // object lives on until deleteLater() takes effect, and without this call cells() would go on
    // returning it.
    if (auto* strip = qobject_cast<ThumbGalleryView*>(parentWidget()))
        strip->forgetCell(this);
    hide();
    setParent(nullptr);
    deleteLater();
}
