#include "PlTextView.h"

#include "PlLongTextLayout.h"
#include "PlRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCache>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QWheelEvent>
#include <QtMath>

#include <cmath>

// Draws the document's pictures: scaled down to the text width when the view asks for it, and a
// labelled box for an attachment that is not a picture (a movie, a damaged image).
class PlAttachmentImageHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit PlAttachmentImageHandler(QObject* parent) : QObject(parent), m_images(64 * 1024) {}

    bool scalesDown = false;

    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const QImage picture = imageFor(document, image.name());
        QSizeF size = picture.isNull() ? placeholderSize(image) : QSizeF(picture.size());
        if (!picture.isNull()) {
            const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
            const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
            if (hasWidth && hasHeight)
                size = QSizeF(image.width(), image.height());
            else if (hasWidth && size.width() > 0)
                size = QSizeF(image.width(), size.height() * image.width() / size.width());
            else if (hasHeight && size.height() > 0)
                size = QSizeF(size.width() * image.height() / size.height(), image.height());
        }
        const qreal available = document->textWidth() - 2 * document->documentMargin() - 4;
        if (scalesDown && available > 1 && size.width() > available)
            size = QSizeF(available, size.height() * available / size.width());
        return size;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const QImage picture = imageFor(document, image.name());
        if (!picture.isNull()) {
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(rect, picture);
            painter->restore();
            return;
        }
        painter->save();
        painter->setPen(QColor(150, 150, 150));
        painter->setBrush(QColor(240, 240, 240));
        painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->setPen(QColor(80, 80, 80));
        painter->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, label(image));
        painter->restore();
    }

private:
    static QString label(const QTextImageFormat& image)
    {
        const QString name = PlRichText::attachmentFileName(image);
        return name.isEmpty() ? QUrl(image.name()).fileName() : name;
    }

    static QSizeF placeholderSize(const QTextImageFormat& image)
    {
        const QFontMetricsF metrics(QApplication::font());
        return QSizeF(std::min<qreal>(240, metrics.horizontalAdvance(label(image)) + 12),
                      metrics.height() + 8);
    }

    QImage imageFor(QTextDocument* document, const QString& name)
    {
        const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(name));
        if (resource.typeId() == QMetaType::QImage)
            return resource.value<QImage>();
        if (resource.typeId() == QMetaType::QPixmap)
            return resource.value<QPixmap>().toImage();
        if (resource.typeId() != QMetaType::QByteArray)
            return {};
        const QByteArray bytes = resource.toByteArray();
        // The bytes of a resource are shared and never change while it lives: their address
        // names the decoded picture.
        const QString key = name + QLatin1Char('@') + QString::number(quintptr(bytes.constData())) +
                            QLatin1Char('/') + QString::number(bytes.size());
        if (QImage* cached = m_images.object(key))
            return *cached;
        auto* decoded = new QImage(QImage::fromData(bytes));
        const QImage result = *decoded;
        m_images.insert(key, decoded, std::max<qsizetype>(1, decoded->sizeInBytes() / 1024));
        return result;
    }

    QCache<QString, QImage> m_images; // cost in KiB
};

namespace {

QPointF scrollOffset(const QAbstractScrollArea* area)
{
    return QPointF(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
}

// The number of the last paragraph laid out so far, or -1. The layout goes from the top down, so
// the paragraphs laid out are the first ones: a binary search finds the last of them. (A hit test
// below what is laid out walks every paragraph not yet laid out.)
int lastLaidOutBlock(const QTextDocument* document)
{
    if (const auto* longLayout = qobject_cast<const PlLongTextLayout*>(document->documentLayout()))
        return longLayout->laidOutBlockCount() - 1;
    const auto laidOut = [document](int number) {
        return document->findBlockByNumber(number).layout()->lineCount() > 0;
    };
    int low = 0;
    int high = document->blockCount() - 1;
    if (high < 0 || !laidOut(low))
        return -1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (laidOut(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// The first paragraph whose bottom is at or below `y`, searched among those laid out (a later one
// when none of them reaches down to `y`).
QTextBlock firstBlockReaching(const QTextDocument* document, qreal y)
{
    // The long layout measures its paragraphs down to `y`, as its drawing does: a walk from the end
    // of the part laid out would give each paragraph on the way a layout of its own, kept for as
    // long as the paragraph lives.
    if (const auto* longLayout = qobject_cast<const PlLongTextLayout*>(document->documentLayout())) {
        const int number = longLayout->blockNumberAt(y);
        return number < 0 ? document->firstBlock() : document->findBlockByNumber(number);
    }
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    int low = 0;
    int high = lastLaidOutBlock(document);
    if (high < 0)
        return document->firstBlock();
    if (layout->blockBoundingRect(document->findBlockByNumber(high)).bottom() < y)
        return document->findBlockByNumber(high).next();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (layout->blockBoundingRect(document->findBlockByNumber(middle)).bottom() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return document->findBlockByNumber(low);
}

// The size the layout last reported, with the part not yet laid out estimated.
QSizeF estimatedDocumentSize(QTextDocument* document, const QSizeF& reported)
{
    // While the layout runs (the last paragraph is laid out last) it reports the height of what
    // it has laid out so far. As QTextEdit does, the rest counts at the same height a character,
    // so a scroll bar shown when needed neither goes nor comes while a long text is laid out:
    // QTextEdit lays the text out again from the top whenever the viewport's width changes.
    QSizeF size = reported;
    const int lastLaidOut = lastLaidOutBlock(document);
    if (size.height() <= 0 || lastLaidOut >= document->blockCount() - 1)
        return size;
    const QTextBlock laidOut = document->findBlockByNumber(lastLaidOut);
    if (const int characters = laidOut.position() + laidOut.length(); laidOut.isValid() && characters > 0)
        size.setHeight(size.height() * document->characterCount() / characters);
    return size;
}

} // namespace

PlTextView::PlTextView(QWidget* parent) : QTextEdit(parent)
{
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_imageHandler = new PlAttachmentImageHandler(this);
    connectDocument();
    connect(this, &QTextEdit::cursorPositionChanged, this, &PlTextView::restartBlinking);
    connect(this, &QTextEdit::selectionChanged, this, &PlTextView::repaintAll);
}

PlTextView::~PlTextView()
{
    if (m_sharesDocument)
        stopSharingDocument();
    else
        emit documentWillGo();
    // The document goes after the view's own parts; it tells the view nothing any more.
    document()->disconnect(this);
    document()->documentLayout()->disconnect(this);
}

void PlTextView::connectDocument()
{
    QTextDocument* shown = document();
    documentLayoutChanged();
    connect(shown, &QTextDocument::documentLayoutChanged, this, &PlTextView::documentLayoutChanged);
    connect(shown, &QTextDocument::contentsChange, this, &PlTextView::repaintAll);
    connect(shown, &QTextDocument::contentsChange, this, &PlTextView::takeLongLayoutIfLong,
            Qt::UniqueConnection);
}

void PlTextView::takeLongLayoutIfLong(int, int, int added)
{
    // A change is reported before the layout hears of it: a text made long by a paste is never
    // laid out by Qt's layout. (Typing never makes a text long enough to matter.)
    QTextDocument* shown = document();
    if (added < 1000 || qobject_cast<PlLongTextLayout*>(shown->documentLayout()) ||
        !PlLongTextLayout::suits(shown))
        return;
    shown->setDocumentLayout(new PlLongTextLayout(shown));
}

void PlTextView::documentLayoutChanged()
{
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    layout->registerHandler(QTextFormat::ImageObject, m_imageHandler);
    // The size arrives with the layout's reports; asking for it now would lay out the whole text.
    m_documentSize = QSizeF();
    // After QTextEdit's own connection, so the scroll bars it sets for an unscaled document are
    // corrected before anything is drawn.
    connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, &PlTextView::documentSizeChanged,
            Qt::UniqueConnection);
}

void PlTextView::documentSizeChanged(const QSizeF& size)
{
    m_documentSize = size;
    adjustScrollBarsAndWrap();
}

void PlTextView::setAttributedText(const PlAttributedString& text)
{
    const QTextDocument* old = document();
    auto* fresh = new QTextDocument;
    fresh->setDefaultFont(old->defaultFont());
    fresh->setDocumentMargin(old->documentMargin());
    fresh->setDefaultTextOption(old->defaultTextOption());
    fresh->setIndentWidth(old->indentWidth());
    fresh->setUseDesignMetrics(old->useDesignMetrics());
    fresh->setDefaultStyleSheet(old->defaultStyleSheet());
    const bool undo = old->isUndoRedoEnabled();
    fresh->setUndoRedoEnabled(false);
    PlRichText::toTextDocument(text, fresh);
    fresh->setUndoRedoEnabled(undo);
    replaceDocument(fresh);
}

void PlTextView::replaceDocument(QTextDocument* replacement)
{
    QPointer<QTextDocument> old = document();
    if (!replacement || replacement == old)
        return;
    if (m_sharesDocument)
        stopSharingDocument();
    else
        emit documentWillGo();
    old = document();
    old->disconnect(this);
    old->documentLayout()->disconnect(this);
    replacement->setParent(this);
    // A text too long for Qt's own layout (a whole book pasted in) gets one that lays it out in
    // slices between events, however tall it is.
    if (PlLongTextLayout::suits(replacement))
        replacement->setDocumentLayout(new PlLongTextLayout(replacement));
    // QTextEdit deletes the document it made itself; one this view owns goes below.
    setDocument(replacement);
    connectDocument();
    // The first part of the text was laid out as the document arrived, before the view's
    // picture handler could size its pictures: those blocks are measured again.
    for (QTextBlock block = replacement->begin(); block.isValid(); block = block.next()) {
        if (!block.layout() || block.layout()->lineCount() == 0)
            break;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                replacement->markContentsDirty(block.position(), block.length());
                break;
            }
        }
    }
    // Gone before anyone lets go of it: detaching from a live document would lay it out again.
    if (old && old->parent() == this)
        delete old;
    documentWasReplaced(replacement);
    adjustScrollBarsAndWrap();
    repaintAll();
}

void PlTextView::shareDocumentOf(PlTextView* owner)
{
    if (!owner || owner == this || owner->document() == document())
        return;
    if (m_sharesDocument)
        stopSharingDocument();
    emit documentWillGo();
    QTextDocument* shared = owner->document();
    QPointer<QTextDocument> old = document();
    old->disconnect(this);
    old->documentLayout()->disconnect(this);
    // QTextEdit deletes a document it made itself; one this view owns goes below.
    setDocument(shared);
    if (old && old->parent() == this)
        delete old;
    m_documentOwner = owner;
    m_sharesDocument = true;
    connect(owner, &PlTextView::documentWillGo, this, &PlTextView::stopSharingDocument);
    connectDocument();
    adjustScrollBarsAndWrap();
    repaintAll();
}

void PlTextView::stopSharingDocument()
{
    if (!m_sharesDocument)
        return;
    QPointer<PlTextView> owner = m_documentOwner;
    m_sharesDocument = false;
    m_documentOwner = nullptr;
    if (owner)
        disconnect(owner, &PlTextView::documentWillGo, this, &PlTextView::stopSharingDocument);
    QTextDocument* shared = document();
    shared->disconnect(this);
    shared->documentLayout()->disconnect(this);
    auto* own = new QTextDocument(this);
    own->setDefaultFont(shared->defaultFont());
    own->setDocumentMargin(shared->documentMargin());
    own->setDefaultTextOption(shared->defaultTextOption());
    setDocument(own);
    connectDocument();
    documentWasReplaced(own);
    adjustScrollBarsAndWrap();
    repaintAll();
    if (owner && owner->document() == shared)
        owner->takeBackDocumentLayout();
}

void PlTextView::takeBackDocumentLayout()
{
    documentLayoutChanged();
    // The setter lays the document out even when the width stays the same.
    setLineWrapColumnOrWidth(wrapWidth());
    adjustScrollBarsAndWrap();
    repaintAll();
}

void PlTextView::setViewScale(qreal scale)
{
    if (!(scale > 0) || !std::isfinite(scale) || scale == m_scale)
        return;
    // The document line at the top of the view stays at the top.
    const qreal topLine = (verticalScrollBar()->value()) / m_scale;
    m_scale = scale;
    adjustScrollBarsAndWrap();
    verticalScrollBar()->setValue(qRound(topLine * m_scale));
    repaintAll();
}

QColor PlTextView::backgroundColor() const
{
    return palette().color(QPalette::Base);
}

void PlTextView::setBackgroundColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, color);
    setPalette(colours);
    viewport()->setPalette(colours);
    repaintAll();
}

void PlTextView::setInsertionPointColor(const QColor& color)
{
    m_insertionPointColor = color;
    repaintAll();
}

bool PlTextView::scalesAttachmentsDown() const
{
    return m_imageHandler->scalesDown;
}

void PlTextView::setScalesAttachmentsDown(bool scales)
{
    if (m_imageHandler->scalesDown == scales)
        return;
    m_imageHandler->scalesDown = scales;
    // Every picture's size may change: lay the whole document out again.
    document()->markContentsDirty(0, document()->characterCount());
    m_documentSize = document()->documentLayout()->documentSize();
}

void PlTextView::scaleAttachmentsDownInDocument(QTextDocument* document)
{
    auto* handler = new PlAttachmentImageHandler(document);
    handler->scalesDown = true;
    document->documentLayout()->registerHandler(QTextFormat::ImageObject, handler);
}

QPointF PlTextView::documentPointFromViewport(const QPointF& viewportPoint) const
{
    return (viewportPoint + scrollOffset(this)) / m_scale;
}

QPointF PlTextView::viewportPointFromDocument(const QPointF& documentPoint) const
{
    return documentPoint * m_scale - scrollOffset(this);
}

QPoint PlTextView::unscaledViewportPoint(const QPointF& viewportPoint) const
{
    return (documentPointFromViewport(viewportPoint) - scrollOffset(this)).toPoint();
}

int PlTextView::characterIndexForViewportPoint(const QPointF& viewportPoint) const
{
    return document()->documentLayout()->hitTest(documentPointFromViewport(viewportPoint), Qt::FuzzyHit);
}

QString PlTextView::anchorAtViewportPoint(const QPointF& viewportPoint) const
{
    return anchorAt(unscaledViewportPoint(viewportPoint));
}

QRectF PlTextView::insertionPointDocumentRect() const
{
    return insertionPointDocumentRect(textCursor().position());
}

QRectF PlTextView::insertionPointDocumentRect(int position) const
{
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    // QTextEdit measures the insertion point for an unscaled view scrolled by the scroll bars'
    // values; taking the scroll back out gives document coordinates.
    const QRectF base = QRectF(cursorRect(cursor)).translated(scrollOffset(this));
    return QRectF(base.left(), base.top(), std::max(1, cursorWidth()), base.height());
}

bool PlTextView::insertionPointShown() const
{
    return m_insertionPointOn && hasFocus() && !isReadOnly();
}

void PlTextView::scrollRangeToVisible(int position, int length)
{
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    const QRectF start = QRectF(cursorRect(cursor)).translated(scrollOffset(this));
    cursor.setPosition(std::clamp(position + length, 0, document()->characterCount() - 1));
    const QRectF end = QRectF(cursorRect(cursor)).translated(scrollOffset(this));
    const QRectF documentRect = start.united(end);
    const QRectF wanted(documentRect.topLeft() * m_scale, documentRect.size() * m_scale);

    QScrollBar* vertical = verticalScrollBar();
    const int height = viewport()->height();
    if (wanted.top() < vertical->value())
        vertical->setValue(int(std::floor(wanted.top())));
    else if (wanted.bottom() > vertical->value() + height)
        vertical->setValue(int(std::ceil(std::min(wanted.top(), wanted.bottom() - height))));
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    if (wanted.left() < horizontal->value())
        horizontal->setValue(int(std::floor(wanted.left())));
    else if (wanted.right() > horizontal->value() + width)
        horizontal->setValue(int(std::ceil(wanted.right() - width)));
}

void PlTextView::scrollCursorToVisible()
{
    const QTextCursor cursor = textCursor();
    scrollRangeToVisible(cursor.position(), 0);
}

int PlTextView::wrapWidth() const
{
    // A scroll bar shown only when needed keeps its room while it is hidden: the text's width does
    // not follow it, so its coming and going never lays the text out again. (A long text would
    // otherwise start over from the top each time: the layout reports the height of what it has
    // laid out so far, which hides the bar after a restart and shows it again a step later.)
    int width = viewport()->width();
    const QScrollBar* vertical = verticalScrollBar();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !vertical->isVisibleTo(this) &&
        !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, vertical))
        width -= vertical->sizeHint().width();
    return std::max(1, int(width / m_scale));
}

void PlTextView::adjustScrollBarsAndWrap()
{
    if (m_adjusting)
        return;
    m_adjusting = true;
    // A scroll bar that appears or goes narrows or widens the viewport: a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        // A new width lays the whole text out again, from the top.
        if (const int width = wrapWidth(); lineWrapColumnOrWidth() != width)
            setLineWrapColumnOrWidth(width);
        const QSizeF size = estimatedDocumentSize(document(), m_documentSize);
        const int viewportWidth = viewport()->width();
        const int viewportHeight = viewport()->height();
        QScrollBar* vertical = verticalScrollBar();
        vertical->setRange(0, std::max(0, int(std::ceil(size.height() * m_scale)) - viewportHeight));
        vertical->setPageStep(std::max(1, viewportHeight));
        vertical->setSingleStep(20);
        QScrollBar* horizontal = horizontalScrollBar();
        horizontal->setRange(0, std::max(0, int(std::ceil(size.width() * m_scale)) - viewportWidth));
        horizontal->setPageStep(std::max(1, viewportWidth));
        if (viewport()->width() == viewportWidth && viewport()->height() == viewportHeight)
            break;
    }
    m_adjusting = false;
}

void PlTextView::repaintAll()
{
    viewport()->update();
}

void PlTextView::restartBlinking()
{
    m_insertionPointOn = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0 && hasFocus())
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
    repaintAll();
}

void PlTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.translate(-scrollOffset(this));
    painter.scale(m_scale, m_scale);
    const QRectF exposed = painter.transform().inverted().mapRect(QRectF(event->rect()));

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.cursorPosition = -1; // the insertion point is drawn below, in its own colour
    context.clip = exposed;
    addDrawnFormats(exposed, &context.selections);
    for (const ExtraSelection& extra : extraSelections())
        context.selections.append({extra.cursor, extra.format});
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(palette().brush(group, QPalette::Highlight));
        selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    painter.setClipRect(exposed, Qt::IntersectClip);
    document()->documentLayout()->draw(&painter, context);
    if (insertionPointShown() && !cursor.hasSelection())
        painter.fillRect(insertionPointDocumentRect(), m_insertionPointColor);
    if (m_dropPosition >= 0)
        painter.fillRect(insertionPointDocumentRect(m_dropPosition), m_insertionPointColor);
}

void PlTextView::addDrawnFormats(const QRectF& exposed,
                                 QList<QAbstractTextDocumentLayout::Selection>* selections) const
{
    QTextDocument* shown = document();
    QAbstractTextDocumentLayout* layout = shown->documentLayout();
    // The paragraphs from the first that reaches the exposed area down to its bottom, which the
    // drawing lays out in any case. (A hit test walks every paragraph below when the point is in
    // no paragraph: in a margin, or below what is laid out.)
    for (QTextBlock block = firstBlockReaching(shown, exposed.top()); block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.top() > exposed.bottom())
            break;
        if (bounds.bottom() < exposed.top())
            continue; // laid out only now, above the area
        for (const QTextLayout::FormatRange& range : drawnFormats(block)) {
            QAbstractTextDocumentLayout::Selection selection{QTextCursor(shown), range.format};
            selection.cursor.setPosition(block.position() + range.start);
            selection.cursor.setPosition(block.position() + range.start + range.length,
                                         QTextCursor::KeepAnchor);
            selections->append(selection);
        }
    }
}

void PlTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    adjustScrollBarsAndWrap();
}

void PlTextView::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    adjustScrollBarsAndWrap();
}

namespace {

QMouseEvent mappedMouseEvent(const QMouseEvent* event, const QPointF& position)
{
    return QMouseEvent(event->type(), position, event->scenePosition(), event->globalPosition(),
                       event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
}

} // namespace

void PlTextView::mousePressEvent(QMouseEvent* event)
{
    QMouseEvent mapped = mappedMouseEvent(event, unscaledViewportPoint(event->position()));
    QTextEdit::mousePressEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
    restartBlinking();
}

void PlTextView::mouseMoveEvent(QMouseEvent* event)
{
    QMouseEvent mapped = mappedMouseEvent(event, unscaledViewportPoint(event->position()));
    QTextEdit::mouseMoveEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
    if (m_scale != 1.0 && (event->buttons() & Qt::LeftButton))
        scrollCursorToVisible();
}

void PlTextView::mouseReleaseEvent(QMouseEvent* event)
{
    QMouseEvent mapped = mappedMouseEvent(event, unscaledViewportPoint(event->position()));
    QTextEdit::mouseReleaseEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
}

void PlTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QMouseEvent mapped = mappedMouseEvent(event, unscaledViewportPoint(event->position()));
    QTextEdit::mouseDoubleClickEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
}

void PlTextView::contextMenuEvent(QContextMenuEvent* event)
{
    standardContextMenuEvent(event);
}

void PlTextView::standardContextMenuEvent(QContextMenuEvent* event)
{
    QContextMenuEvent mapped(event->reason(), unscaledViewportPoint(event->pos()), event->globalPos(),
                             event->modifiers());
    QTextEdit::contextMenuEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
}

void PlTextView::dragEnterEvent(QDragEnterEvent* event)
{
    standardDragEnterEvent(event);
}

void PlTextView::dragMoveEvent(QDragMoveEvent* event)
{
    standardDragMoveEvent(event);
}

void PlTextView::dropEvent(QDropEvent* event)
{
    standardDropEvent(event);
}

void PlTextView::standardDragEnterEvent(QDragEnterEvent* event)
{
    QDragEnterEvent mapped(unscaledViewportPoint(event->position()), event->possibleActions(),
                           event->mimeData(), event->buttons(), event->modifiers());
    QTextEdit::dragEnterEvent(&mapped);
    event->setDropAction(mapped.dropAction());
    event->setAccepted(mapped.isAccepted());
}

void PlTextView::standardDragMoveEvent(QDragMoveEvent* event)
{
    QDragMoveEvent mapped(unscaledViewportPoint(event->position()), event->possibleActions(),
                          event->mimeData(), event->buttons(), event->modifiers());
    QTextEdit::dragMoveEvent(&mapped);
    event->setDropAction(mapped.dropAction());
    event->setAccepted(mapped.isAccepted());
    showDropPosition(event->isAccepted() ? characterIndexForViewportPoint(event->position()) : -1);
}

void PlTextView::showDropPosition(int position)
{
    if (m_dropPosition == position)
        return;
    m_dropPosition = position;
    repaintAll();
}

void PlTextView::standardDropEvent(QDropEvent* event)
{
    QDropEvent mapped(unscaledViewportPoint(event->position()), event->possibleActions(), event->mimeData(),
                      event->buttons(), event->modifiers());
    QTextEdit::dropEvent(&mapped);
    event->setDropAction(mapped.dropAction());
    event->setAccepted(mapped.isAccepted());
}

void PlTextView::keyPressEvent(QKeyEvent* event)
{
    QTextEdit::keyPressEvent(event);
    restartBlinking();
    if (m_scale != 1.0)
        scrollCursorToVisible();
}

void PlTextView::inputMethodEvent(QInputMethodEvent* event)
{
    QTextEdit::inputMethodEvent(event);
    if (m_scale != 1.0)
        scrollCursorToVisible();
}

QVariant PlTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    QVariant answer = QTextEdit::inputMethodQuery(query);
    if (m_scale == 1.0 || (query != Qt::ImCursorRectangle && query != Qt::ImAnchorRectangle))
        return answer;
    const QRectF unscaled = answer.toRectF().translated(scrollOffset(this));
    return QRectF(viewportPointFromDocument(unscaled.topLeft()), unscaled.size() * m_scale);
}

void PlTextView::wheelEvent(QWheelEvent* event)
{
    // QTextEdit makes its font bigger or smaller on Ctrl and the wheel, which would change how
    // the text is stored; here the wheel only scrolls.
    if (event->modifiers() & Qt::ControlModifier) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    QTextEdit::wheelEvent(event);
}

void PlTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    restartBlinking();
}

void PlTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    m_blinkTimer.stop();
    repaintAll();
}

void PlTextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_insertionPointOn = !m_insertionPointOn;
        repaintAll();
        return;
    }
    QTextEdit::timerEvent(event);
}

bool PlTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QHelpEvent mapped(QEvent::ToolTip, unscaledViewportPoint(help->pos()), help->globalPos());
        const bool handled = QTextEdit::viewportEvent(&mapped);
        event->setAccepted(mapped.isAccepted());
        return handled;
    }
    if (event->type() == QEvent::Drop || event->type() == QEvent::DragLeave)
        showDropPosition(-1);
    const bool handled = QTextEdit::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        adjustScrollBarsAndWrap();
    return handled;
}

#include "PlTextView.moc"
