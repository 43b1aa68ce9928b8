#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class TWGalleryControl;

// The gallery's slide show: one window over the whole screen that shows the gallery's pictures
// one at a time, scaled to the screen. The right and down arrows and the space bar go on, the
// left and up arrows go back, past the last picture comes the first again, and Escape ends it.
// At every step it asks the gallery controller for the count, the path and the name of the
// pictures, so it follows the gallery as it is now; it ends when the gallery goes away or has
// no pictures left.
class TWGallerySlideshow : public QWidget
{
    Q_OBJECT

public:
    // The one slide show of the application (made when first asked for).
    static TWGallerySlideshow* sharedSlideshow();
    // The slide show running now, or nothing.
    static TWGallerySlideshow* runningSlideshow();

    // Shows the first picture of `dataSource`'s gallery over the whole screen.
    void runSlideshowWithDataSource(TWGalleryControl* dataSource);
    void showNext();
    void showPrevious();
    void stopSlideshow();

    TWGalleryControl* dataSource() const { return m_dataSource; }
    int currentIndex() const { return m_index; }
    QString currentPath() const { return m_path; }
    QString currentName() const { return m_name; }
    QImage currentImage() const { return m_image; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit TWGallerySlideshow(QWidget* parent = nullptr);
    void showItem(int index);

    QPointer<TWGalleryControl> m_dataSource;
    int m_index = -1;
    QString m_path;
    QString m_name;
    QImage m_image;
};
