#include "RolloverImageView.h"

#include "PlFileUtil.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWGalleryGeometry.h"
#include "TWGalleryImageNames.h"
#include "TWKAccessibility.h"
#include "TWKBitmapImageRepExtensions.h"
#include "ThumbGalleryView.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDrag>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <cmath>

// The thumbnail's states, with "Gallery Suppress Mouseover" off:
//   idle (nothing set) -> pointer enters -> showing; -> click -> pinned (the others are barred)
//   showing -> pointer leaves -> idle; -> click -> pinned (the window stays)
//   pinned (pressed, showing) -> click -> idle (the others are free again);
//                             -> another thumbnail is clicked -> barred (window closed)
//   barred -> the other thumbnail is released -> idle; -> click -> pinned (the pin moves here)
// With it on, the pointer opens nothing: clicks open and close the window.

namespace {

RolloverImageView::DragFunction& dragFunction()
{
    static RolloverImageView::DragFunction function;
    return function;
}

bool suppressMouseover()
{
    return PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::gallerySuppressMouseover);
}

// What a dragged thumbnail offers: the file's URL at once, the picture as TIFF only when a
// target asks for it (a drag within the strip never does, and a photo is large).
class GalleryDragData : public QMimeData
{
public:
    explicit GalleryDragData(const QString& path) : m_path(path) { setUrls({QUrl::fromLocalFile(path)}); }

    QStringList formats() const override
    {
        return {QStringLiteral("image/tiff"), QStringLiteral("text/uri-list")};
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferredType) const override
    {
        if (type != QLatin1String("image/tiff"))
            return QMimeData::retrieveData(type, preferredType);
        const QImage image = TWKBitmapImageRepExtensions::scaledImageFromFile(
            m_path, TWKBitmapImageRepExtensions::DecodeSizeChooser());
        if (image.isNull())
            return {};
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        return writer.write(image) ? QVariant(tiff) : QVariant();
    }

private:
    QString m_path;
};

} // namespace

QString RolloverImageView::clickedOnImageNotification()
{
    return QStringLiteral("TW Penloft Clicked On Image Notification");
}

QString RolloverImageView::unclickedOnImageNotification()
{
    return QStringLiteral("TW Penloft Unclicked On Image Notification");
}

RolloverImageView::RolloverImageView(QWidget* parent) : QWidget(parent)
{
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    center.addObserver(this, clickedOnImageNotification(),
                       [this](const PlNotification& notification) { didClickOnImage(notification); });
    center.addObserver(this, unclickedOnImageNotification(),
                       [this](const PlNotification& notification) { didUnClickOnImage(notification); });
    resetTrackingRect();
    setFocusPolicy(Qt::TabFocus);
}

RolloverImageView::~RolloverImageView()
{
    if (!m_imageName.isEmpty())
        TWGalleryImageNames::releaseName(m_imageName);
}

RolloverImageView::DragFunction RolloverImageView::setDragFunction(DragFunction function)
{
    return std::exchange(dragFunction(), std::move(function));
}

ThumbGalleryView* RolloverImageView::strip() const
{
    QWidget* cell = parentWidget();
    return cell ? qobject_cast<ThumbGalleryView*>(cell->parentWidget()) : nullptr;
}

// ---- The picture

QSize RolloverImageView::drawnPixelSize(const QSize& shownSize) const
{
    const QRectF drawn = TWGalleryGeometry::thumbnailImageRect(size(), QSizeF(shownSize));
    const qreal ratio = devicePixelRatioF();
    return QSize(qMax(1, int(std::ceil(drawn.width() * ratio))),
                 qMax(1, int(std::ceil(drawn.height() * ratio))));
}

bool RolloverImageView::loadImageFromFile(const QString& path)
{
    if (!m_imageName.isEmpty()) {
        TWGalleryImageNames::releaseName(m_imageName);
        m_imageName.clear();
    }
    m_filePath = path;
    m_fileName = PlFileUtil::lastPathComponent(path);
    m_image = TWKBitmapImageRepExtensions::scaledImageFromFile(
        path, [this](const QSize& shown) { return drawnPixelSize(shown); }, &m_imageSize);
    if (m_image.isNull()) {
        m_imageSize = QSize();
        update();
        return false;
    }
    m_image.setDevicePixelRatio(devicePixelRatioF());
    m_imageName = TWGalleryImageNames::registerName(path);
    update();
    return true;
}

// A cell that grew (fewer pictures in the strip, a wider pane) would show the picture blurred:
// it is read again once the layout has settled. It is read twice as large as drawn (never beyond
// the whole picture), so that a pane dragged wider reads the file a few times, not at each
// step of the drag.
void RolloverImageView::reloadIfDrawnLarger()
{
    if (m_image.isNull() || m_reloadScheduled)
        return;
    const QSize wanted = drawnPixelSize(m_imageSize);
    if (wanted.width() <= m_image.width() && wanted.height() <= m_image.height())
        return;
    if (m_image.width() >= m_imageSize.width() && m_image.height() >= m_imageSize.height())
        return; // the whole picture already: reading it again gives nothing sharper
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadScheduled = false;
        if (m_image.isNull())
            return;
        const QImage larger =
            TWKBitmapImageRepExtensions::scaledImageFromFile(m_filePath, [this](const QSize& shown) {
                const QSize drawn = drawnPixelSize(shown);
                const QSize ahead = drawn * 2;
                return ahead.width() >= shown.width() || ahead.height() >= shown.height() ? shown : ahead;
            });
        if (larger.isNull())
            return;
        m_image = larger;
        m_image.setDevicePixelRatio(devicePixelRatioF());
        update();
    });
}

void RolloverImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resetTrackingRect();
    reloadIfDrawnLarger();
}

void RolloverImageView::paintEvent(QPaintEvent* /*event*/)
{
    if (!m_image.isNull()) {
        const QRectF target = TWGalleryGeometry::thumbnailImageRect(size(), QSizeF(m_imageSize));
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A soft black shadow 2 to the right and 2 down (about a 3-pixel blur at 0.7).
        const QRectF shadow = target.translated(2, 2);
        for (int spread = 3; spread >= 0; --spread)
            painter.fillRect(shadow.adjusted(-spread, -spread, spread, spread),
                             QColor(0, 0, 0, int(0.7 * 255 / (spread + 2))));
        painter.drawImage(target, m_image);
    }
    if (hasFocus()) {
        QPainter ring(this);
        TWKAccessibility::drawFocusRing(ring, rect(), this);
    }
    resetTrackingRect();
}

void RolloverImageView::keyPressEvent(QKeyEvent* event)
{
    if (TWKAccessibility::isPressKey(event)) {
        mouseUp();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Tracking

void RolloverImageView::removeTrackingRect()
{
    m_trackingRect = QRect();
}

void RolloverImageView::resetTrackingRect()
{
    m_trackingRect = QRect(QPoint(0, 0), size());
}

void RolloverImageView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!m_trackingRect.isEmpty())
        mouseEntered(true);
}

void RolloverImageView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_trackingRect.isEmpty())
        mouseExited(true);
}

void RolloverImageView::mouseEntered(bool fromPointer)
{
    const bool suppress = suppressMouseover();
    const bool open = (!m_barred && !m_pressed && !m_showingImage && !suppress) ||
                      (suppress && !m_showingImage && !fromPointer);
    if (!open)
        return;
    ThumbGalleryView* gallery = strip();
    if (gallery) {
        gallery->viewImageAction(this);
        // The modifier keys act on the windows through the strip.
        gallery->setFocus(Qt::OtherFocusReason);
    }
    m_showingImage = true;
}

void RolloverImageView::mouseExited(bool fromPointer)
{
    const bool suppress = suppressMouseover();
    const bool close = (!m_barred && !m_pressed && m_showingImage && !suppress) ||
                       (suppress && m_showingImage && !fromPointer);
    if (!close)
        return;
    if (ThumbGalleryView* gallery = strip())
        gallery->unviewImageAction(this);
    m_showingImage = false;
}

// ---- Clicks

void RolloverImageView::redisplayStrip()
{
    if (ThumbGalleryView* gallery = strip())
        gallery->update();
    if (parentWidget())
        parentWidget()->update();
}

void RolloverImageView::mouseUp()
{
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    ThumbGalleryView* gallery = strip();
    if (!m_pressed) {
        center.post(clickedOnImageNotification(), this);
        m_barred = false;
        mouseEntered(false);
        m_pressed = true;
        redisplayStrip();
        if (gallery)
            gallery->setSelectedImage(this);
        return;
    }
    center.post(unclickedOnImageNotification(), this);
    m_pressed = false;
    m_barred = false;
    redisplayStrip();
    if (gallery)
        gallery->setSelectedImage(nullptr);
    mouseExited(false);
}

void RolloverImageView::didClickOnImage(const PlNotification& notification)
{
    if (notification.sender == this)
        return;
    m_pressed = false;
    mouseExited(false);
    m_barred = true;
    if (parentWidget())
        parentWidget()->update();
}

void RolloverImageView::didUnClickOnImage(const PlNotification& notification)
{
    if (notification.sender == this)
        return;
    m_pressed = false;
    m_barred = false;
}

void RolloverImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_mouseDown = true;
    m_dragging = false;
    m_pressPosition = event->position().toPoint();
    event->accept();
}

void RolloverImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_mouseDown || m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    startDrag();
}

void RolloverImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool wasDrag = m_dragging;
    m_mouseDown = false;
    m_dragging = false;
    // The click acts when the button comes up, unless the press became a drag.
    if (!wasDrag)
        mouseUp();
}

void RolloverImageView::contextMenuEvent(QContextMenuEvent* event)
{
    if (ThumbGalleryView* gallery = strip())
        gallery->setContextMenuLocation(mapTo(gallery, event->pos()));
    // The menu, and any panel it opens, takes the pointer: no leave comes while they are up, so
    // the mouse-over window goes now (a pinned one stays).
    if (!m_trackingRect.isEmpty())
        mouseExited(true);
    if (m_contextMenu)
        m_contextMenu->popup(event->globalPos());
    event->accept();
}

// ---- Dragging out

QMimeData* RolloverImageView::dragData() const
{
    return new GalleryDragData(m_filePath);
}

void RolloverImageView::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData());
    // The picture of the thumbnail, held where it was pressed, so that it leaves from its place.
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressPosition);
    if (dragFunction())
        dragFunction()(this, drag);
    else
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    drag->deleteLater();
}

// ---- Removal

void RolloverImageView::removeFromSuperviewAndClearTrackingRect()
{
    if (m_pressed) {
        m_pressed = false;
        mouseExited(false);
    } else if (m_showingImage) {
        // A window opened by the pointer alone would otherwise stay without its thumbnail.
        if (ThumbGalleryView* gallery = strip())
            gallery->unviewImageAction(this);
        m_showingImage = false;
    }
    if (ThumbGalleryView* gallery = strip(); gallery && gallery->selectedImage() == this)
        gallery->setSelectedImage(nullptr);
    if (!m_imageName.isEmpty()) {
        TWGalleryImageNames::releaseName(m_imageName);
        m_imageName.clear();
    }
    m_image = QImage();
    PlNotificationCenter::defaultCenter().removeObserver(this);
    removeTrackingRect();
    hide();
}
