#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

// A window that shows just one image: titled, closable and minimisable, not resizable, its
// content exactly the image's size. Where the window manager makes it smaller than the image,
// the image is scaled down keeping its proportions.
class TWKImageWindow : public QWidget
{
    Q_OBJECT

public:
    // No image, no window: nullptr for a null image. The title is set when one is given.
    static std::unique_ptr<TWKImageWindow> initWithImage(const QImage& image, const QString& title = {});

    QImage image() const { return m_image; }

private:
    explicit TWKImageWindow(const QImage& image);

    QImage m_image;
};
