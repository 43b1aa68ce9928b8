/*
 * Shows a row or column of thumbnail cells and turns drags, drops, keys and the context menu into
 * layout changes and calls on the target. The order lives in m_cells; cells() gives its live
 * entries, and indexes refer to that list. During a drag draggingEntered() chooses a gap,
 * adjustSubviewsForDraggedView() opens it and redrawSubviewsInFrame() closes it. A drop passes
 * prepareForDragOperation() and then performDragOperation(), which changes the order and reports
 * it to the target. Pictures come in through addImages() and go out through removeCell(), whose
 * cell calls back into forgetCell().
 */
#include "ThumbGalleryView.h"

#include "PlAnimation.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlUserDefaults.h"
#include "RolloverImageView.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntryView.h"
#include "TWGalleryControl.h"
#include "TWGalleryGeometry.h"
#include "TWJournalFolderNames.h"
#include "TWKAttributedStringAppKitAdditions.h"
#include "TWKGradient.h"
#include "ThumbBackgroundView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// One function shared by all strips, created on first use. It is returned by reference so that
// setBeepFunction() can replace it in place.
ThumbGalleryView::BeepFunction& beepFunction()
{
    static ThumbGalleryView::BeepFunction function;
    return function;
}

// The gap opens in a quarter of a second, at an even pace.
constexpr int kGapAnimationMs = 250;

Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    // NoModifier doubles as the answer "not a modifier key", which the key handlers test for.
    default:
        return Qt::NoModifier;
    }
}

// The modifiers held after a modifier key went down or up. Platforms differ in whether the
// event's own state already counts the key, so the key itself decides.
Qt::KeyboardModifiers modifiersAfter(const QKeyEvent* event)
{
    // With Shift going down the event may report no modifiers or Shift; adding the key gives Shift
    // in both cases. With Shift going up, taking the key away gives none in both cases, while a
    // Control still held stays in the result.
    Qt::KeyboardModifiers modifiers = event->modifiers();
    const Qt::KeyboardModifier key = modifierOfKey(event->key());
    if (event->type() == QEvent::KeyPress)
        modifiers |= key;
    else
        modifiers &= ~Qt::KeyboardModifiers(key);
    return modifiers;
}

} // namespace

ThumbGalleryView::ThumbGalleryView(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    // Qt does not erase the widget before painting with this attribute, so paintEvent() must cover
    // the whole rectangle; its gradient does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ThumbGalleryView::~ThumbGalleryView()
{
    stopGapAnimation();
}

TWGalleryControl* ThumbGalleryView::target() const
{
    return m_target;
}

void ThumbGalleryView::setTarget(TWGalleryControl* target)
{
    // The target is held by a QPointer: the strip does not own it, and the pointer turns null when
    // the controller is destroyed. That is why the uses below check it first.
    m_target = target;
}

QColor ThumbGalleryView::darkColour()
{
    return QColor::fromRgbF(0.2f, 0.219608f, 0.25098f);
}

QColor ThumbGalleryView::lightColour()
{
    return QColor::fromRgbF(0.360784f, 0.4f, 0.470588f);
}

ThumbGalleryView::BeepFunction ThumbGalleryView::setBeepFunction(BeepFunction function)
{
    // Returns the function that was set before, so a caller can put it back later. Setting an
    // empty function restores QApplication::beep().
    return std::exchange(beepFunction(), std::move(function));
}

void ThumbGalleryView::beep()
{
    if (beepFunction())
        beepFunction()();
    else
        QApplication::beep();
}

void ThumbGalleryView::setCanDisplayGallery(bool can)
{
    m_canDisplayGallery = can;
    update();
}

void ThumbGalleryView::setMultipleEntries(bool multiple)
{
    m_multipleEntries = multiple;
    update();
}

bool ThumbGalleryView::isVertical() const
{
    // Read from the defaults at each call, so a changed setting shows at the next layout or paint
    // without being told to the strip.
    return PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::galleryVertical);
}

QList<ThumbBackgroundView*> ThumbGalleryView::cells() const
{
    // Entries whose cell has been destroyed are null and are skipped. An index into this list can
    // therefore differ from one into m_cells.
    QList<ThumbBackgroundView*> list;
    for (const QPointer<ThumbBackgroundView>& cell : m_cells) {
        if (cell)
            list.append(cell);
    }
    return list;
}

int ThumbGalleryView::indexOfCell(const ThumbBackgroundView* cell) const
{
    const QList<ThumbBackgroundView*> list = cells();
    // The cast only matches the list's element type; the cell is not changed. The result is -1 for
    // a cell that is not in the strip.
    return int(list.indexOf(const_cast<ThumbBackgroundView*>(cell)));
}

void ThumbGalleryView::forgetCell(ThumbBackgroundView* cell)
{
    // Called by the cell while it takes itself down. Null entries left by cells destroyed in
    // another way go at the same time.
    m_cells.removeAll(cell);
    m_cells.removeAll(nullptr);
}

void ThumbGalleryView::removeCell(ThumbBackgroundView* cell)
{
    if (cell)
        cell->removeFromSuperviewAndCleanUp();
}

ThumbBackgroundView* ThumbGalleryView::appendCell(const QRect& frame, const QString& path)
{
    // The strip is the cell's parent and the cell is the thumbnail's parent. draggedCell() and
    // deleteImage() find the cell through that chain, and the cell finds the strip through it.
    auto* cell = new ThumbBackgroundView(this);
    cell->setGeometry(frame);
    auto* thumbnail = new RolloverImageView(cell);
    thumbnail->setGeometry(TWGalleryGeometry::thumbnailFrame(frame.size()));
    thumbnail->setContextMenu(m_contextMenu);
    thumbnail->loadImageFromFile(path);
    cell->setImageView(thumbnail);
    m_cells.append(cell);
    // A child created under a parent that is already visible stays hidden until it is shown.
    cell->show();
    return cell;
}

// ---- Layout

QList<QRect> ThumbGalleryView::restingFrames() const
{
    return TWGalleryGeometry::slotLayout(int(cells().size()), QSizeF(size()), isVertical());
}

void ThumbGalleryView::stopGapAnimation()
{
    // Stopping leaves the cells wherever the last step put them; the caller lays them out
    // afterwards if it needs to.
    if (m_gapAnimation) {
        m_gapAnimation->stop();
        delete m_gapAnimation;
        m_gapAnimation = nullptr;
    }
}

void ThumbGalleryView::redrawSubviewsInFrame(const QRect& rect)
{
    // A running animation would move the cells away again at its next step, so it is stopped
    // before they are placed. Clearing the gap makes the next drag move count as a new place and
    // open a gap again.
    stopGapAnimation();
    m_gap.reset();
    const QList<ThumbBackgroundView*> list = cells();
    // Only the size of the rectangle counts; its position has no effect on the slots.
    const QList<QRect> frames =
        TWGalleryGeometry::slotLayout(int(list.size()), QSizeF(rect.size()), isVertical());
    for (int i = 0; i < list.size(); ++i)
        list.at(i)->setGeometry(frames.at(i));
}

void ThumbGalleryView::adjustSubviewsForDraggedView(ThumbBackgroundView* /*cell*/, int gap)
{
    stopGapAnimation();
    // Noted as the animation begins, not when it ends, so further drag moves over the same place
    // do not start it again.
    m_gap = gap;
    const QList<ThumbBackgroundView*> list = cells();
    const QList<QRect> targets =
        TWGalleryGeometry::gapLayout(int(list.size()), gap, QSizeF(size()), isVertical());
    // The present geometry, not the resting slots: when the gap moves during an animation, the
    // cells go on from where they are instead of jumping.
    QList<QRect> starts;
    for (ThumbBackgroundView* cell : list)
        starts.append(cell->geometry());
    // With animations turned off or the strip hidden, the cells go to their slots at once.
    if (!PlAnimation::isEnabled() || !isVisible()) {
        for (int i = 0; i < list.size(); ++i)
            list.at(i)->setGeometry(targets.at(i));
        return;
    }
    m_gapAnimation = new QVariantAnimation(this);
    m_gapAnimation->setDuration(kGapAnimationMs);
    m_gapAnimation->setEasingCurve(QEasingCurve::Linear);
    m_gapAnimation->setStartValue(0.0);
    m_gapAnimation->setEndValue(1.0);
    // A cell may be deleted while the animation runs. Its pointer then turns null but keeps its
    // position, so the indexes still match those of starts and targets.
    const QList<QPointer<ThumbBackgroundView>> moving(list.cbegin(), list.cend());
    connect(m_gapAnimation, &QVariantAnimation::valueChanged, this,
            [moving, starts, targets](const QVariant& value) {
                const qreal t = value.toReal();
                for (int i = 0; i < moving.size(); ++i) {
                    if (!moving.at(i))
                        continue;
                    const QRect& a = starts.at(i);
                    const QRect& b = targets.at(i);
                    // Straight interpolation, rounded to whole pixels: from x 0 to x 50 at t 0.5
                    // the cell stands at 25. The last step, at t 1, puts it exactly on its target.
                    moving.at(i)->setGeometry(qRound(a.x() + (b.x() - a.x()) * t),
                                              qRound(a.y() + (b.y() - a.y()) * t),
                                              qRound(a.width() + (b.width() - a.width()) * t),
                                              qRound(a.height() + (b.height() - a.height()) * t));
                }
            });
    m_gapAnimation->start();
}

ThumbBackgroundView* ThumbGalleryView::subviewAtPoint(const QPointF& point, QRect* frame) const
{
    for (ThumbBackgroundView* cell : cells()) {
        // The edges count as inside, so a point on an edge shared by two cells belongs to the
        // earlier one.
        if (QRectF(cell->geometry()).contains(point)) {
            if (frame)
                *frame = cell->geometry();
            return cell;
        }
    }
    return nullptr;
}

void ThumbGalleryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize during a drag also closes the gap; the next drag move opens it again for the new
    // size.
    redrawSubviewsInFrame(rect());
}

void ThumbGalleryView::removeFromSuperviewWithoutNeedingDisplay()
{
    // Only the tracking ends here. The cells stay children of the strip and stay in m_cells, and
    // the strip itself is not deleted; after setParent(nullptr) no parent widget will delete it.
    for (ThumbBackgroundView* cell : cells()) {
        if (RolloverImageView* thumbnail = cell->imageView())
            thumbnail->removeTrackingRect();
    }
    hide();
    setParent(nullptr);
}

// ---- Drawing

QString ThumbGalleryView::emptyText() const
{
    // This comes first because the text for several entries has to win even when the strip could
    // show a gallery.
    if (m_multipleEntries)
        return QStringLiteral("Multiple entries selected");
    if (m_canDisplayGallery)
        return QStringLiteral("Drag images here to add them to today's gallery");
    return QStringLiteral("No entry selected");
}

void ThumbGalleryView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // The dark colour at the top: on a widget the gradient's first colour lies at the bottom.
    TWKGradient::gradientWithBeginningColor(lightColour(), darkColour())
        .fillRect(painter, QRectF(rect()), true);
    if (!cells().isEmpty())
        return;

    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(isVertical() ? 11 : 13);
    painter.setFont(font);
    const QString text = emptyText();
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The text is placed in two passes. The first rectangle only supplies x and width, and the
    // text is wrapped to that width in a space tall enough not to limit it. The height measured
    // that way then goes into the second call, which gives the final place.
    const QRectF measure = TWGalleryGeometry::emptyTextRect(QRectF(rect()), 0);
    const QRectF needed = painter.boundingRect(QRectF(measure.x(), 0, measure.width(), 1e6), flags, text);
    const QRectF place = TWGalleryGeometry::emptyTextRect(QRectF(rect()), needed.height());
    // White with a black shadow one pixel below.
    painter.setPen(Qt::black);
    // The shadow is drawn first so that the white text lies on top of it.
    painter.drawText(place.translated(0, 1), flags, text);
    painter.setPen(Qt::white);
    painter.drawText(place, flags, text);
}

// ---- Drags

ThumbBackgroundView* ThumbGalleryView::draggedCell(QObject* source) const
{
    auto* thumbnail = qobject_cast<RolloverImageView*>(source);
    if (!thumbnail)
        return nullptr;
    auto* cell = qobject_cast<ThumbBackgroundView*>(thumbnail->parentWidget());
    // A thumbnail whose cell belongs to another strip gives null here, so its drag is treated like
    // one from outside.
    return cell && indexOfCell(cell) >= 0 ? cell : nullptr;
}

std::optional<QUrl> ThumbGalleryView::remoteUrl(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() && url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return std::nullopt;
}

Qt::DropAction ThumbGalleryView::draggingEntered(const QMimeData* data, QObject* source, const QPointF& point)
{
    // Runs at each drag move, not just on entry, and both answers whether the drop would be taken
    // and moves the gap.
    if (!m_canDisplayGallery || m_multipleEntries || !data)
        return Qt::IgnoreAction;
    ThumbBackgroundView* dragged = draggedCell(source);
    const bool internal = dragged != nullptr;
    const Qt::DropAction operation = internal ? Qt::MoveAction : Qt::CopyAction;
    const bool rtfd = data->hasFormat(QString::fromLatin1(PlFlatRtfd::mimeType));
    if (!internal) {
        // Only what a drop can take: files, a web address or rich text.
        if (!rtfd && !data->hasUrls())
            return Qt::IgnoreAction;
        if (!rtfd) {
            // One file that is not a picture refuses the whole drag. The suffix is compared in
            // lower case, so "Photo.JPG" is looked up as "jpg". Rich text skips this check.
            for (const QString& file : TWEntryView::droppedLocalFiles(data)) {
                if (!TWEntryView::imageFileExtensions().contains(QFileInfo(file).suffix().toLower()))
                    return Qt::IgnoreAction;
            }
        }
    }
    // The borders themselves are outside: in a strip 600 wide, x must lie above 0 and below 600.
    if (!(point.x() > 0 && point.x() < width() && point.y() > 0 && point.y() < height())) {
        update();
        return Qt::IgnoreAction;
    }
    const QList<ThumbBackgroundView*> list = cells();
    // With no cell or one cell, a drag from outside gets no gap. performDragOperation() uses the
    // same limit and leaves the new pictures at the end.
    if (!internal && list.size() <= 1)
        return operation;

    // The pointer is compared with the slots as they are without a gap, not with the cells'
    // present geometry. Otherwise cells moving aside under a resting pointer could change the
    // answer and make the gap jump. The -1 says that none of the strip's own cells is being
    // dragged.
    const std::optional<int> gap = TWGalleryGeometry::gapIndex(
        restingFrames(), point, internal ? indexOfCell(dragged) : -1, isVertical());
    // No landing place here: the gap closes, and since m_gap is then empty, returning to the
    // earlier place opens it anew.
    if (!gap) {
        redrawSubviewsInFrame(rect());
        update();
        return Qt::IgnoreAction;
    }
    // The gap moves only when the pointer reaches another place.
    if (m_gap != gap)
        adjustSubviewsForDraggedView(dragged, *gap);
    return operation;
}

void ThumbGalleryView::draggingExited()
{
    redrawSubviewsInFrame(rect());
    update();
}

bool ThumbGalleryView::prepareForDragOperation(const QPointF& point) const
{
    return m_canDisplayGallery && point.x() > 0 && point.x() < width() && point.y() > 0 &&
           point.y() < height();
}

bool ThumbGalleryView::performDragOperation(const QMimeData* data, QObject* source, const QPointF& point)
{
    if (!m_canDisplayGallery || !data)
        return false;
    // The pictures added and their new order are told (and written) once.
    const TWGalleryControl::ChangeBatch batch(m_target);
    ThumbBackgroundView* dragged = draggedCell(source);
    const bool internal = dragged != nullptr;
    const bool rtfd = data->hasFormat(QString::fromLatin1(PlFlatRtfd::mimeType));
    const QStringList files = TWEntryView::droppedLocalFiles(data);
    const std::optional<QUrl> url = remoteUrl(data);

    auto finish = [this] {
        // Ends each accepted drop: the layout closes the gap and puts the cells in their new
        // order, and the target then receives that same order from cells().
        redrawSubviewsInFrame(rect());
        if (m_target)
            m_target->orderImages(cells());
        update();
        return true;
    };

    if (!internal && cells().size() <= 1) {
        if (!files.isEmpty())
            addImages(QVariantList(files.cbegin(), files.cend()));
        else if (url)
            addImages({QVariant(*url)});
        else if (rtfd)
            imagesFromRTFDData(data->data(QString::fromLatin1(PlFlatRtfd::mimeType)));
        return finish();
    }

    const QList<ThumbBackgroundView*> list = cells();
    // Looked up before anything is added, because the place's index refers to the list as it was
    // during the drag.
    const std::optional<TWGalleryGeometry::DropPlace> place = TWGalleryGeometry::dropPlace(
        restingFrames(), point, internal ? indexOfCell(dragged) : -1, isVertical());
    if (!place) {
        redrawSubviewsInFrame(rect());
        update();
        return false;
    }
    // The cell the place is named after; the moves below keep it as their anchor.
    const QPointer<ThumbBackgroundView> anchor = list.value(place->cell);
    auto moveToPlace = [this, &place, &anchor](ThumbBackgroundView* cell) {
        // The cell is taken out before the anchor is looked up, so the index fits the shortened
        // list. In A B C D with A dropped after C, removal leaves B C D, C is at 1, and A goes in
        // at 2: B C A D. A new cell, already appended at the end, is moved the same way.
        m_cells.removeAll(cell);
        using Kind = TWGalleryGeometry::DropPlace::Kind;
        // The end is the default, and it also serves when the anchor cell no longer exists.
        qsizetype at = m_cells.size();
        if (place->kind == Kind::AtBeginning)
            at = 0;
        else if (place->kind != Kind::AtEnd && anchor)
            at = m_cells.indexOf(anchor) + (place->kind == Kind::After ? 1 : 0);
        m_cells.insert(at, cell);
    };

    if (internal) {
        moveToPlace(dragged);
    } else {
        std::optional<QList<ThumbBackgroundView*>> added;
        if (rtfd)
            added = imagesFromRTFDData(data->data(QString::fromLatin1(PlFlatRtfd::mimeType)));
        else if (!files.isEmpty())
            added = addImages(QVariantList(files.cbegin(), files.cend()));
        else if (url)
            added = addImages({QVariant(*url)});
        for (ThumbBackgroundView* cell : added.value_or(QList<ThumbBackgroundView*>()))
            moveToPlace(cell);
    }
    return finish();
}

void ThumbGalleryView::dragEnterEvent(QDragEnterEvent* event)
{
    // Whether the drag may land here at all; where it lands is decided as it moves.
    if (m_canDisplayGallery && !m_multipleEntries &&
        (draggedCell(event->source()) || event->mimeData()->hasUrls() ||
         event->mimeData()->hasFormat(QString::fromLatin1(PlFlatRtfd::mimeType))))
        event->accept();
    else
        event->ignore();
}

void ThumbGalleryView::dragMoveEvent(QDragMoveEvent* event)
{
    // The answer is worked out afresh for each move, so a drag accepted on entry can still be
    // refused at one place and taken at another.
    const Qt::DropAction operation = draggingEntered(event->mimeData(), event->source(), event->position());
    if (operation == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(operation);
    event->accept();
}

void ThumbGalleryView::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggingExited();
    event->accept();
}

void ThumbGalleryView::dropEvent(QDropEvent* event)
{
    const QPointF point = event->position();
    // Whichever of the two refuses, draggingExited() closes a gap that the drag left open.
    if (!prepareForDragOperation(point) || !performDragOperation(event->mimeData(), event->source(), point)) {
        draggingExited();
        event->ignore();
        return;
    }
    // The source can still be looked up after the drop, since an internal move changes the cell's
    // position but keeps it in the strip.
    event->setDropAction(draggedCell(event->source()) ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

// ---- Adding

QList<ThumbBackgroundView*> ThumbGalleryView::addImages(const QVariantList& items)
{
    QList<ThumbBackgroundView*> added;
    if (!m_target || items.isEmpty())
        return added;
    const TWGalleryControl::ChangeBatch batch(m_target);
    // Every new cell starts as wide as the strip would share out; the layout below puts it in
    // its slot.
    const int count = int(cells().size() + items.size());
    // There is at least one item here, so the count is never zero. With a strip 600 wide, two
    // cells and one new item, each share is 200, and the cell starts 198 wide after one pixel is
    // taken off each side.
    const QRect provisional = QRect(0, 0, width() / count, height()).adjusted(1, 1, -1, -1);
    for (const QVariant& item : items) {
        // addImageFile() runs code outside this class, during which the strip may be destroyed.
        // The guard is checked before any member is touched again.
        const QPointer<ThumbGalleryView> alive(this);
        const std::optional<QString> path = m_target->addImageFile(item);
        if (!alive)
            return {};
        // An item the target does not take is skipped, and the rest are still added.
        if (!path)
            continue;
        added.append(appendCell(provisional, *path));
    }
    redrawSubviewsInFrame(rect());
    update();
    return added;
}

std::optional<QList<ThumbBackgroundView*>> ThumbGalleryView::imagesFromRTFDData(const QByteArray& data)
{
    // An empty optional means that no pictures were handed to addImages(): there is no target, the
    // folder is a link, or the data gave no picture files.
    if (!m_target)
        return std::nullopt;
    // path() gives the directory that contains the store, so the temporary folder lies beside the
    // store and not in it: for a store at /a/Images it is created in /a.
    const QString root = QFileInfo(m_target->imageStorePath()).path();
    const QString folder = QDir(root).filePath(TWJournalFolderNames::tempFiles);
    const QFileInfo info(folder);
    // A link of that name may lead anywhere: nothing is written through it.
    if (info.isSymLink())
        return std::nullopt;
    if (!info.isDir())
        QDir().mkpath(folder);
    const std::optional<QStringList> paths = TWKAttributedStringAppKitAdditions::filePathsForImagesInRTFDData(
        data, folder, QStringLiteral("chckbx_blue"), {}, true);
    if (!paths || paths->isEmpty())
        return std::nullopt;
    return addImages(QVariantList(paths->cbegin(), paths->cend()));
}

// ---- Removing

void ThumbGalleryView::deleteImage(RolloverImageView* image, bool deleteFile)
{
    if (!image)
        return;
    // The thumbnail is released while its cell still exists; the selected one takes a different
    // route from the others.
    if (image == m_selectedImage)
        image->mouseUp();
    else
        image->mouseExited(false);
    // The file name is read before removeCell(), because the thumbnail gives up its name when the
    // cell is taken down.
    if (m_target)
        m_target->removeImageFile(image->fileName(), deleteFile);
    removeCell(qobject_cast<ThumbBackgroundView*>(image->parentWidget()));
    m_selectedImage = nullptr;
    redrawSubviewsInFrame(rect());
    update();
}

void ThumbGalleryView::deleteAllImagesAndFiles(bool deleteFiles)
{
    m_selectedImage = nullptr;
    // The loop runs over a copy. Each removal shrinks m_cells through forgetCell(), which would
    // upset a loop over the member itself.
    for (ThumbBackgroundView* cell : cells()) {
        if (m_target && cell->imageView())
            m_target->removeImageFile(cell->imageView()->fileName(), deleteFiles);
        removeCell(cell);
    }
    update();
}

void ThumbGalleryView::clearGallery()
{
    m_selectedImage = nullptr;
    // The animation and the gap refer to the cells about to go, so both are dropped before the
    // first removal.
    stopGapAnimation();
    m_gap.reset();
    const QList<ThumbBackgroundView*> list = cells();
    // Goes from the last cell to the first over a copy of the list, since each removal also
    // changes m_cells.
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        removeCell(*it);
    m_cells.clear();
    update();
}

// ---- Keys, menu and the viewing windows

void ThumbGalleryView::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    if (m_target)
        m_target->setImageWindowAttributesWithEvent(modifiers);
}

void ThumbGalleryView::keyPressEvent(QKeyEvent* event)
{
    // Modifier keys are dealt with first, so pressing Shift or Control alone does not beep.
    if (modifierOfKey(event->key()) != Qt::NoModifier) {
        flagsChanged(modifiersAfter(event));
        event->accept();
        return;
    }
    // Backspace is the Delete key of a Linux keyboard; Delete counts too.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // The deletion is handed to the target instead of being done here; with nothing selected
        // the key is refused with a beep.
        if (m_selectedImage && m_target)
            m_target->deleteImage(m_selectedImage);
        else
            beep();
        event->accept();
        return;
    }
    // Ignoring the event after the beep lets Qt offer the key to the parent widget.
    beep();
    event->ignore();
}

void ThumbGalleryView::keyReleaseEvent(QKeyEvent* event)
{
    if (modifierOfKey(event->key()) != Qt::NoModifier) {
        flagsChanged(modifiersAfter(event));
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ThumbGalleryView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once, before an entry is chosen, so the position is stored where an
    // action can still read it later.
    setContextMenuLocation(event->pos());
    if (m_contextMenu)
        m_contextMenu->popup(event->globalPos());
    event->accept();
}

void ThumbGalleryView::viewImageAction(RolloverImageView* image)
{
    if (m_target)
        m_target->viewImageAction(image);
}

void ThumbGalleryView::unviewImageAction(RolloverImageView* image)
{
    // As with viewImageAction(), the request is dropped when the target is gone.
    if (m_target)
        m_target->unviewImageAction(image);
}
