/*
 * Shows one picture in a frameless tool window that does not accept the keyboard focus. The
 * setters store the new state and then schedule a repaint, move the window or rebuild its flags,
 * and paintEvent reads the stored picture and quality at each repaint. drawKeyHelp stands apart:
 * it is static and writes into the pixels of the picture it is given, so the help is scaled along
 * with that picture.
 */
#include "TWGalleryViewingWindow.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

TWGalleryViewingWindow::TWGalleryViewingWindow(const QImage& image, const QRectF& frame)
    : QWidget(nullptr), m_image(image)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    applyFlags();
    setFrame(frame);
}

void TWGalleryViewingWindow::applyFlags()
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (m_level == Level::Floating)
        flags |= Qt::WindowStaysOnTopHint;
    // Read before the flags change. In the constructor it is false, so building a window does not
    // show it.
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    // Changing a window's flags hides it.
    if (wasVisible)
        show();
}

void TWGalleryViewingWindow::setLevel(Level level)
{
    if (m_level == level)
        return;
    m_level = level;
    applyFlags();
}

void TWGalleryViewingWindow::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void TWGalleryViewingWindow::setFrame(const QRectF& frame)
{
    // Only the geometry is rounded: at x 0 a width of 100.4 gives a window 100 wide, while frame()
    // still returns 100.4.
    m_frame = frame;
    setGeometry(frame.toRect());
}

void TWGalleryViewingWindow::setHighQualityInterpolation(bool high)
{
    m_highQuality = high;
    update();
}

void TWGalleryViewingWindow::paintEvent(QPaintEvent* /*event*/)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_highQuality);
    // Scaled proportionally into the window, centred.
    QSizeF drawn = m_image.deviceIndependentSize();
    // A picture of 400 by 200 in a window of 100 by 100 is drawn 100 by 50, with 25 left free
    // above and below.
    drawn.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    painter.drawImage(target, m_image);
}

void TWGalleryViewingWindow::drawKeyHelp(QImage& image, const QString& text)
{
    if (image.isNull() || text.isEmpty())
        return;
    // QPainter cannot paint on indexed pictures, so formats other than these two are converted
    // first.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    const QFontMetricsF metrics(font, &image);
    const QSizeF textSize = metrics.size(0, text);
    // 6 from the left and 4 above the lower edge, in a bubble 4 wider on each side and 2 taller.
    const QRectF textRect(6, image.height() - 4 - textSize.height(), textSize.width(), textSize.height());
    const QRectF bubble = textRect.adjusted(-4, -2, 4, 2);
    // Whole pixels keep the bubble's straight edges sharp: a top of 80.5 becomes 80.
    const QRectF cut(QPointF(std::trunc(bubble.left()), std::trunc(bubble.top())),
                     QPointF(std::trunc(bubble.right()), std::trunc(bubble.bottom())));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(cut, 5.0, 5.0);
    painter.fillPath(path, QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.8f));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
}
