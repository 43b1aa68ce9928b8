#pragma once

#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QTextLayout>

#include <vector>

// The layout of a long text (a whole book pasted into a session). Qt's own document layout keeps
// positions as 26.6 fixed-point numbers, which end at about 33.5 million pixels, and in a view it
// lays a text out in steps that grow to 200,000 characters, of which one past 8.4 million pixels
// never ends: a long text froze the program. This layout keeps each paragraph's place as a double,
// lays the paragraphs out from the top in slices of a few milliseconds between events, and lays
// out again only what an edit touched (the places below it are summed up again when asked).
//
// It lays out paragraphs and lists, as the editor's rich text has them: margins, indents, line
// heights, alignment, tabs, pictures (through the handlers registered with it), list markers and
// paragraph backgrounds. A frame inside the text (a table) is not laid out as a frame: its cells
// show as paragraphs one below the other (in so long a text that beats a layout that never ends).
// `suits` tells whether a document should have it.
class PlLongTextLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    explicit PlLongTextLayout(QTextDocument* document);

    // Long enough for Qt's layout to stall on it.
    static bool suits(const QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    // The size of what is laid out so far (the whole text's once `isLaidOut`); never lays out.
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    // Lays out the text down to `block` first, as Qt's layout does.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    bool isLaidOut() const { return m_laidOut >= m_blockCount; }
    int laidOutBlockCount() const { return m_laidOut; }
    // The number of the paragraph whose room above or lines hold `y` (the last one when `y` is
    // below the text). Lays the text out down to `y` first, as a drawing does, only measuring the
    // paragraphs on the way.
    int blockNumberAt(qreal y) const;

protected:
    void documentChanged(int from, int oldLength, int length) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void restart();
    void layOutNext(int count) const;
    void layOutBlock(const QTextBlock& block, bool own) const;
    bool hasOwnLayout(const QTextBlock& block, int number) const;
    void layOutThrough(int blockNumber) const;
    void layOutDownTo(qreal y) const;
    qreal gapAbove(const QTextBlock& block) const;
    qreal top(int blockNumber) const;
    qreal laidOutBottom() const;
    int blockAt(qreal y) const;
    void placeLayout(const QTextBlock& block) const;
    qreal contentLeft() const;
    qreal contentRight() const;
    qreal blockIndent(const QTextBlock& block) const;
    void drawBlock(QPainter* painter, const PaintContext& context, const QTextBlock& block) const;
    void drawListMarker(QPainter* painter, const PaintContext& context, const QTextBlock& block) const;
    void reportSize();

    // Per paragraph, by number: the room above it (the larger of its top margin and the bottom
    // margin of the one before) and the height of its lines. Valid for the first `m_laidOut`.
    mutable std::vector<qreal> m_gaps;
    mutable std::vector<qreal> m_heights;
    // Where each paragraph's room above starts; valid for the first `m_topsKnown`. The top of the
    // empty text until the document reports its text.
    mutable std::vector<qreal> m_tops = std::vector<qreal>(1, 0);
    mutable QTextLayout m_measure;
    mutable int m_laidOut = 0;
    mutable int m_topsKnown = 0;
    // Never narrows before a restart; it counts only where a line outgrows the wrap width.
    mutable qreal m_widest = 0;
    int m_blockCount = 0;
    QSizeF m_reportedSize;
    QElapsedTimer m_reportClock;
    mutable QBasicTimer m_slices;
};
