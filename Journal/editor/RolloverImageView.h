#pragma once

#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QDrag;

class QMimeData;
class ThumbGalleryView;
struct PlNotification;

// A gallery thumbnail: one picture of the gallery's store, drawn fitted into its cell
// (ThumbBackgroundView). While the pointer rests on it, a viewing window shows the picture
// large; a click pins it (the window stays, the cell is highlighted and the other thumbnails stop
// opening windows) and a second click releases it. It can be dragged out, as the picture and as
// the file, or within the strip to reorder the gallery. Tab reaches it; with the focus it shows a
// ring, and Space or Return does what a click does.
//
// Every thumbnail carries two names: its image name, registered process-wide
// (TWGalleryImageNames: the file's path in the store, with ".duplicate" for a second thumbnail of
// one file), and the store file name it was made from, which picks its record and its file.
class RolloverImageView : public QWidget
{
    Q_OBJECT

public:
    // Posted with the thumbnail as sender when it is pinned, and when it is released; every
    // thumbnail listens to both.
    static QString clickedOnImageNotification();   // "TW Penloft Clicked On Image Notification"
    static QString unclickedOnImageNotification(); // "TW Penloft Unclicked On Image Notification"

    explicit RolloverImageView(QWidget* parent = nullptr);
    ~RolloverImageView() override;

    // Shows the store file at `path`, decoded at the size it is drawn. A file that cannot be
    // read as a picture leaves the thumbnail without image and without an image name; it still
    // stands for its file. False when there is no picture.
    bool loadImageFromFile(const QString& path);
    bool hasImage() const { return !m_image.isNull(); }
    // The decoded picture (at about the size drawn) and the upright size of the whole picture.
    QImage image() const { return m_image; }
    QSize imageSize() const { return m_imageSize; }
    // The registered name; empty without a picture.
    QString imageName() const { return m_imageName; }
    // The store file it stands for: its name and its path.
    QString fileName() const { return m_fileName; }
    QString filePath() const { return m_filePath; }

    QMenu* contextMenu() const { return m_contextMenu; }
    void setContextMenu(QMenu* menu) { m_contextMenu = menu; }

    // The thumbnail leaves its cell: a pinned one is released and any window it has open
    // closes, its name is given up and it stops following the pointer.
    void removeFromSuperviewAndClearTrackingRect();
    // The area in which the pointer opens and closes the viewing window; taking the strip out of
    // its window drops it, and the next drawing sets it again. Empty while there is none.
    void removeTrackingRect();
    void resetTrackingRect();
    QRect trackingRect() const { return m_trackingRect; }

    // The pointer entered or left (`fromPointer`), or another operation asks the thumbnail to
    // open or close its window as if it had. See the state rules in the .cpp.
    void mouseEntered(bool fromPointer);
    void mouseExited(bool fromPointer);
    // A click: pins the thumbnail, or releases it when it is pinned.
    void mouseUp();

    bool isPressed() const { return m_pressed; }
    bool isBarred() const { return m_barred; }
    bool isShowingImage() const { return m_showingImage; }

    // What a drag out carries: the picture as "image/tiff" (made when a target asks for it) and
    // the file's URL. The caller owns it.
    QMimeData* dragData() const;
    // Runs a drag the thumbnail has prepared; QDrag::exec by default, which blocks, so tests put
    // their own in place. Returns the previous function.
    using DragFunction = std::function<void(RolloverImageView* source, QDrag* drag)>;
    static DragFunction setDragFunction(DragFunction function);

    // The strip the thumbnail's cell stands in, or nothing.
    ThumbGalleryView* strip() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void didClickOnImage(const PlNotification& notification);
    void didUnClickOnImage(const PlNotification& notification);
    void startDrag();
    void redisplayStrip();
    // The pixel size the picture is drawn at now.
    QSize drawnPixelSize(const QSize& shownSize) const;
    void reloadIfDrawnLarger();

    QRect m_trackingRect;
    bool m_pressed = false;
    bool m_barred = false;
    bool m_showingImage = false;
    QPointer<QMenu> m_contextMenu;
    QImage m_image;
    QSize m_imageSize;
    QString m_imageName;
    QString m_fileName;
    QString m_filePath;
    QPoint m_pressPosition;
    bool m_mouseDown = false;
    bool m_dragging = false;
    bool m_reloadScheduled = false;
};
