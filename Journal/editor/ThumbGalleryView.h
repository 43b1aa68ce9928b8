#pragma once

#include "RolloverImageView.h"
#include "ThumbBackgroundView.h"

#include <QColor>
#include <QList>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;
class QVariantAnimation;
class TWGalleryControl;

// The gallery strip: the view of the gallery pane, a row below the entry or a column beside it
// ("Gallery Vertical"). It holds one cell per picture of the gallery list, in list order, laid
// out in equal slots; it paints its background and, when empty, a short text. It takes drops of
// picture files, web pictures and rich text with pictures, reorders thumbnails dragged within it
// (opening a gap where the picture would land), deletes the pinned thumbnail with the Delete key
// and hands modifier-key changes to the viewing windows. Everything that touches the list or the
// store goes to its target, the gallery controller.
class ThumbGalleryView : public QWidget
{
    Q_OBJECT

public:
    explicit ThumbGalleryView(QWidget* parent = nullptr);
    ~ThumbGalleryView() override;

    TWGalleryControl* target() const;
    void setTarget(TWGalleryControl* target);
    RolloverImageView* selectedImage() const { return m_selectedImage; }
    void setSelectedImage(RolloverImageView* image) { m_selectedImage = image; }
    bool canDisplayGallery() const { return m_canDisplayGallery; }
    void setCanDisplayGallery(bool can);
    bool multipleEntries() const { return m_multipleEntries; }
    void setMultipleEntries(bool multiple);
    QMenu* contextMenu() const { return m_contextMenu; }
    void setContextMenu(QMenu* menu) { m_contextMenu = menu; }
    // Where the context menu was last asked for, in the strip's coordinates.
    QPointF contextMenuLocation() const { return m_contextMenuLocation; }
    void setContextMenuLocation(const QPointF& location) { m_contextMenuLocation = location; }

    // The cells in gallery order.
    QList<ThumbBackgroundView*> cells() const;
    bool isVertical() const;
    // The text shown while the strip has no cells.
    QString emptyText() const;

    // A new cell, last in the strip, with frame `frame`, showing the store file at `path`.
    ThumbBackgroundView* appendCell(const QRect& frame, const QString& path);

    // Lays the cells out in the slots of a strip of `rect`'s size.
    void redrawSubviewsInFrame(const QRect& rect);
    // Moves every cell to its slot with slot `gap` left free, in one 0.25 s linear animation.
    void adjustSubviewsForDraggedView(ThumbBackgroundView* cell, int gap);
    // The first cell whose frame holds `point`; its frame is stored in `frame` when asked.
    ThumbBackgroundView* subviewAtPoint(const QPointF& point, QRect* frame = nullptr) const;

    // The strip leaves the split view; it keeps its cells.
    void removeFromSuperviewWithoutNeedingDisplay();

    // Drags: what the strip offers for a drag of `data` from `source` (a thumbnail when the drag
    // started in the strip) with the pointer at `point`, and the drop itself. The drag events
    // come here; tests call them with a source of their choice.
    Qt::DropAction draggingEntered(const QMimeData* data, QObject* source, const QPointF& point);
    void draggingExited();
    bool prepareForDragOperation(const QPointF& point) const;
    bool performDragOperation(const QMimeData* data, QObject* source, const QPointF& point);

    // Adds pictures (paths, or QUrl for a picture without a file of its own) through the
    // target; returns the new cells, which stand at the end.
    QList<ThumbBackgroundView*> addImages(const QVariantList& items);
    // Adds the pictures of flat RTFD data (checkbox pictures left out); nothing when it has none.
    std::optional<QList<ThumbBackgroundView*>> imagesFromRTFDData(const QByteArray& data);

    // Removing cells. The list is told for the first two, not for the third.
    void deleteImage(RolloverImageView* image, bool deleteFile);
    void deleteAllImagesAndFiles(bool deleteFiles);
    void clearGallery();

    // Passed on to the target.
    void viewImageAction(RolloverImageView* image);
    void unviewImageAction(RolloverImageView* image);

    // The beep of a refused key (QApplication::beep when none is set); returns the previous one.
    using BeepFunction = std::function<void()>;
    static BeepFunction setBeepFunction(BeepFunction function);

    // The two colours of the strip's background and of the cells' highlight.
    static QColor darkColour();
    static QColor lightColour();

    // Hands the state of the modifier keys after a change to the viewing windows.
    void flagsChanged(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class ThumbBackgroundView;
    static void beep();
    // The dragged thumbnail's cell when `source` is a thumbnail of this strip.
    ThumbBackgroundView* draggedCell(QObject* source) const;
    int indexOfCell(const ThumbBackgroundView* cell) const;
    // Where the cells rest, without a gap.
    QList<QRect> restingFrames() const;
    void stopGapAnimation();
    void forgetCell(ThumbBackgroundView* cell);
    void removeCell(ThumbBackgroundView* cell);
    // The web address a drag or the clipboard offers (its files: TWEntryView::droppedLocalFiles).
    static std::optional<QUrl> remoteUrl(const QMimeData* data);

    QPointer<TWGalleryControl> m_target;
    QPointer<RolloverImageView> m_selectedImage;
    QPointF m_contextMenuLocation;
    QPointer<QMenu> m_contextMenu;
    bool m_canDisplayGallery = false;
    bool m_multipleEntries = false;
    QList<QPointer<ThumbBackgroundView>> m_cells;
    QVariantAnimation* m_gapAnimation = nullptr;
    std::optional<int> m_gap;
};
