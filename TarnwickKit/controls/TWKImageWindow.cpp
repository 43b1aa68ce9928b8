/*
 * Builds a fixed-size window around a single child that paints the image. The factory turns away a
 * null image before anything is built, so the constructor can take its size from the image.
 */
#include "TWKImageWindow.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Shows an image at its own size, or scaled down proportionally (centred) when it does not fit.
class ImageView : public QWidget
{
public:
    ImageView(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QSizeF size = m_image.deviceIndependentSize();
        // Only shrinks: a 400 x 200 image in a 200 x 200 view is drawn at 200 x 100, starting 50
        // pixels down.
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(rect()).center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

std::unique_ptr<TWKImageWindow> TWKImageWindow::initWithImage(const QImage& image, const QString& title)
{
    if (image.isNull())
        return nullptr;
    std::unique_ptr<TWKImageWindow> window(new TWKImageWindow(image));
    if (!title.isNull())
        window->setWindowTitle(title);
    return window;
}

TWKImageWindow::TWKImageWindow(const QImage& image) : QWidget(nullptr), m_image(image)
{
    // With the customize hint just the listed title bar parts are asked for, which leaves out the
    // maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ImageView(image, this));
    // Logical pixels: a 200 x 100 image with a device pixel ratio of 2 gives a 100 x 50 window.
    setFixedSize(image.deviceIndependentSize().toSize());
}
