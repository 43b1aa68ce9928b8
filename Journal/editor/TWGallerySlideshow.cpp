/*
 * Shows a gallery's pictures one at a time in a full-screen window, of which one shared instance
 * is kept. A start, a key press or a wrap at either end goes through showItem, which asks the data
 * source for the count, path and name afresh and loads the picture that paintEvent then draws. An
 * empty list ends the show.
 */
#include "TWGallerySlideshow.h"

#include "TWGalleryControl.h"
#include "TWKBitmapImageRepExtensions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {

QPointer<TWGallerySlideshow>& shared()
{
    static QPointer<TWGallerySlideshow> slideshow;
    return slideshow;
}

} // namespace

TWGallerySlideshow::TWGallerySlideshow(QWidget* parent) : QWidget(parent)
{
    // Closing deletes the widget, which clears the QPointer in shared(), so the next request
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Gallery Slideshow"));
    setFocusPolicy(Qt::StrongFocus);
}

TWGallerySlideshow* TWGallerySlideshow::sharedSlideshow()
{
    if (!shared())
        shared() = new TWGallerySlideshow;
    return shared();
}

TWGallerySlideshow* TWGallerySlideshow::runningSlideshow()
{
    return shared() && shared()->isVisible() ? shared().data() : nullptr;
}

void TWGallerySlideshow::runSlideshowWithDataSource(TWGalleryControl* dataSource)
{
    m_dataSource = dataSource;
    if (QScreen* screen = QApplication::primaryScreen())
        setGeometry(screen->geometry());
    showItem(0);
    // showItem found nothing to show and stopped, so the window must not be opened.
    if (m_index < 0)
        return;
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void TWGallerySlideshow::showItem(int index)
{
    const int count = m_dataSource ? m_dataSource->numberOfSlideshowItems() : 0;
    if (count <= 0) {
        stopSlideshow();
        return;
    }
    // Past either end comes the other.
    m_index = ((index % count) + count) % count;
    m_path = m_dataSource->slideshowItemAtIndex(m_index);
    m_name = m_dataSource->nameOfSlideshowItemAtIndex(m_index);
    QSize screenSize = size();
    // Sized in device pixels: a 1440 x 900 screen at ratio 2 asks for 2880 x 1800, and paintEvent
    // divides by the ratio again.
    if (QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen())
        screenSize = screen->size() * screen->devicePixelRatio();
    m_image = TWKBitmapImageRepExtensions::scaledImageFromFile(m_path, screenSize);
    update();
}

void TWGallerySlideshow::showNext()
{
    showItem(m_index + 1);
}

void TWGallerySlideshow::showPrevious()
{
    // From the first of 5 pictures this passes -1, which becomes (-1 + 5) % 5 = 4, the last.
    showItem(m_index - 1);
}

void TWGallerySlideshow::stopSlideshow()
{
    // The negative index tells runSlideshowWithDataSource that the show has ended.
    m_index = -1;
    m_image = QImage();
    m_dataSource = nullptr;
    close();
}

void TWGallerySlideshow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
        showNext();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        showPrevious();
        break;
    case Qt::Key_Escape:
        stopSlideshow();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TWGallerySlideshow::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull()) {
        // As read (fitted to the screen), or smaller when the window is.
        QSizeF drawn = QSizeF(m_image.size()) / devicePixelRatioF();
        // Only shrinks: 1000 x 500 in an 800 x 600 window becomes 800 x 400, while smaller
        // pictures keep their size.
        if (drawn.width() > width() || drawn.height() > height())
            drawn.scale(QSizeF(size()), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2,
                                 drawn.width(), drawn.height()),
                          m_image);
    }
    // The picture's name under it.
    painter.setPen(QColor(220, 220, 220));
    painter.drawText(rect().adjusted(0, 0, 0, -16), Qt::AlignHCenter | Qt::AlignBottom, m_name);
}
