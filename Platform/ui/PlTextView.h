#pragma once

#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTextEdit>
#include <QTextLayout>

class PlAttributedString;

class PlAttachmentImageHandler;

// A rich-text view whose document can be shown at a scale. The scale is a view transform, as a
// scaled unit square would be: text and pictures are drawn bigger or smaller, the text wraps to
// the visible width divided by the scale, and the document itself is never changed (no font is
// made bigger, nothing goes on the undo stack). Mouse, drag and context-menu positions are mapped
// back before QTextEdit sees them, and the scroll bars count scaled pixels.
//
// The view draws its content itself at every scale, with its own insertion point, so the caret
// has a colour of its own (QTextEdit would draw it in the text colour) and blinks on its own
// timer. Pictures wider than the text width can be drawn scaled down to it, keeping their
// proportions, again without changing the document. Ctrl and the wheel scroll; they do not zoom.
class PlTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit PlTextView(QWidget* parent = nullptr);
    ~PlTextView() override;

    // 1.0 shows the document at its own size; any other positive value scales it.
    qreal viewScale() const { return m_scale; }
    void setViewScale(qreal scale);

    QColor backgroundColor() const;
    virtual void setBackgroundColor(const QColor& color);
    QColor insertionPointColor() const { return m_insertionPointColor; }
    void setInsertionPointColor(const QColor& color);

    // Pictures wider than the text width are drawn at the text width (proportions kept).
    bool scalesAttachmentsDown() const;
    void setScalesAttachmentsDown(bool scales);
    // The same for a document that no view shows (one laid out for printing).
    static void scaleAttachmentsDownInDocument(QTextDocument* document);

    // Coordinates: the viewport's (scaled, scrolled) and the document's own.
    QPointF documentPointFromViewport(const QPointF& viewportPoint) const;
    QPointF viewportPointFromDocument(const QPointF& documentPoint) const;
    // The position QTextEdit would map to the same document point (it knows no scale).
    QPoint unscaledViewportPoint(const QPointF& viewportPoint) const;
    // The insertion point nearest to a viewport position.
    int characterIndexForViewportPoint(const QPointF& viewportPoint) const;
    // The link text at a viewport position, empty when there is none.
    QString anchorAtViewportPoint(const QPointF& viewportPoint) const;

    // Scrolls so that the insertion point, or a document range, is visible at the current scale.
    void scrollCursorToVisible();
    void scrollRangeToVisible(int position, int length);

    // Shows a new text: it is built in a document of its own and then takes the place of the
    // view's document, so the view lays it out once, lazily from the top (building it in the
    // shown document would lay it out after every piece). The settings of the document (font,
    // margin, text options, whether undo is on) carry over; the undo stack starts empty and no
    // change of the old document is reported.
    void setAttributedText(const PlAttributedString& text);
    // Makes `document` the view's document (the view owns it from now on) and deletes the old one.
    void replaceDocument(QTextDocument* document);

    // Shows the document of `owner` here as well, so both views edit the one text (full-screen
    // writing). A document has one layout width: this view lays it out while it shows it. The
    // owner keeps the document; when it is about to replace or destroy it, this view lets go
    // first (documentWillGo). Nothing happens for this view itself or a null owner.
    void shareDocumentOf(PlTextView* owner);
    // Lets go of a shared document: this view shows an empty document of its own again, and the
    // owner lays its document out at its own width once more.
    void stopSharingDocument();
    // The view whose document this one shows, or nullptr.
    PlTextView* documentOwner() const { return m_documentOwner; }

    // The insertion point's rectangle, or that of a position, in document coordinates.
    QRectF insertionPointDocumentRect() const;
    QRectF insertionPointDocumentRect(int position) const;
    // Whether the insertion point is drawn in the next paint (blink phase, focus, editable).
    bool insertionPointShown() const;

signals:
    // The view's document is about to be replaced or destroyed; views sharing it let go now.
    void documentWillGo();

protected:
    // After replaceDocument(): subclasses connect to the new document here.
    virtual void documentWasReplaced(QTextDocument* newDocument) {}
    // Formats drawn over a paragraph without changing the document or its layout (ranges within
    // the paragraph, in order): asked at each drawing for the paragraphs drawn, so a long text
    // costs only what is on screen. None by default.
    virtual QList<QTextLayout::FormatRange> drawnFormats(const QTextBlock& block) const { return {}; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    // The unmapped handlers of QTextEdit, for subclasses that handle an event themselves and
    // pass only some on (the positions are mapped here).
    void standardDragEnterEvent(QDragEnterEvent* event);
    void standardDragMoveEvent(QDragMoveEvent* event);
    void standardDropEvent(QDropEvent* event);
    void standardContextMenuEvent(QContextMenuEvent* event);
    // Draws an insertion point where a drop would go (-1: none); cleared when the drag leaves
    // or drops.
    void showDropPosition(int position);

private:
    // Makes this view lay its document out again at its own width and draw its pictures.
    void takeBackDocumentLayout();
    // The width the text wraps at, in document units.
    int wrapWidth() const;
    void adjustScrollBarsAndWrap();
    // The formats of drawnFormats() for the paragraphs in `exposed` (document coordinates).
    void addDrawnFormats(const QRectF& exposed,
                         QList<QAbstractTextDocumentLayout::Selection>* selections) const;
    void restartBlinking();
    void documentLayoutChanged();
    void connectDocument();
    void takeLongLayoutIfLong(int position, int removed, int added);
    void documentSizeChanged(const QSizeF& size);
    void repaintAll();

    qreal m_scale = 1.0;
    QColor m_insertionPointColor = Qt::black;
    bool m_insertionPointOn = true;
    bool m_adjusting = false;
    int m_dropPosition = -1;
    // The size the layout last reported: asking the layout for it would lay out the whole text.
    QSizeF m_documentSize;
    QBasicTimer m_blinkTimer;
    PlAttachmentImageHandler* m_imageHandler = nullptr;
    QPointer<PlTextView> m_documentOwner;
    bool m_sharesDocument = false;
};
