/*
 * Lays out a document as one column of paragraphs, in pieces, so that a huge text can be shown
 * before all of it is measured. The first m_laidOut paragraphs are done; each has a gap and a
 * height, and top() sums these into positions on demand. A timer works on downwards in short
 * slices, while drawing and hit testing lay out at once as far as they need. Measuring a plain
 * paragraph leaves only the numbers; it gets lines of its own once it is drawn or asked about.
 * After an edit, documentChanged() adjusts these records or starts over.
 */
#include "PlLongTextLayout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTimerEvent>
#include <QtMath>

#include <algorithm>

namespace {

// A text with more paragraphs or characters than these gets the long layout: Qt's own is fine
// below them, and it is the one that lays out tables as tables.
constexpr int kLongBlockCount = 100000;
constexpr int kLongCharacterCount = 4000000;
// How long one slice of the layout in the background may hold the event loop, and how often the
// growing size is reported (each report adjusts the scroll bars).
constexpr int kSliceMilliseconds = 12;
constexpr int kReportMilliseconds = 100;
// A change of more paragraphs than this inside the laid-out part is laid out in the background,
// from the change down, rather than at once.
constexpr int kLargestChangeLaidOutAtOnce = 2000;
// As far as a line reaches when nothing wraps the text.
constexpr qreal kUnwrappedWidth = 1e7;
constexpr qreal kEverywhere = 1e12;

qreal frameSpace(const QTextFrameFormat& format)
{
    return format.border() + format.padding();
}

} // namespace

// Sized for the text and started by restart(): a document that takes a layout reports the whole
// text as changed to it.
PlLongTextLayout::PlLongTextLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}

bool PlLongTextLayout::suits(const QTextDocument* document)
{
    return document->blockCount() > kLongBlockCount || document->characterCount() > kLongCharacterCount;
}

void PlLongTextLayout::restart()
{
    QTextDocument* shown = document();
    m_blockCount = shown->blockCount();
    // hasOwnLayout() takes a paragraph with lines as up to date, so lines made for the old width
    // or text have to go.
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
        block.clearLayout();
    m_gaps.assign(size_t(m_blockCount), 0);
    m_heights.assign(size_t(m_blockCount), 0);
    // One entry more than paragraphs: the last one is the bottom of the text.
    m_tops.assign(size_t(m_blockCount) + 1, 0);
    m_laidOut = 0;
    m_topsKnown = 0;
    m_widest = 0;
    // An interval of 0 runs a slice whenever the event loop has nothing else to do.
    if (!isLaidOut())
        m_slices.start(0, this);
}

qreal PlLongTextLayout::contentLeft() const
{
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    return root.leftMargin() + frameSpace(root);
}

qreal PlLongTextLayout::contentRight() const
{
    const qreal width = document()->pageSize().width();
    // A negative page width means no wrapping, so lines get 1e7 to run in.
    if (width < 0)
        return contentLeft() + kUnwrappedWidth;
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    return width - root.rightMargin() - frameSpace(root);
}

qreal PlLongTextLayout::blockIndent(const QTextBlock& block) const
{
    qreal indent = block.blockFormat().indent();
    if (const QTextList* list = block.textList())
        indent += list->format().indent();
    if (qFuzzyIsNull(indent))
        return 0;
    // Indents are given for 96 dots per inch: 2 steps of 40 are 80 there and 160 on a device with
    // 192.
    const qreal scale = paintDevice() ? paintDevice()->logicalDpiY() / 96.0 : 1.0;
    return indent * scale * document()->indentWidth();
}

qreal PlLongTextLayout::gapAbove(const QTextBlock& block) const
{
    const QTextBlock previous = block.previous();
    if (!previous.isValid())
        return 0;
    // Neighbouring margins overlap instead of adding up: 12 below one and 8 above the next leave
    // 12, or 24 at 192 dots per inch.
    const qreal margin = std::max(block.blockFormat().topMargin(), previous.blockFormat().bottomMargin());
    if (margin > 0 && paintDevice())
        return margin * paintDevice()->logicalDpiY() / 96.0;
    return std::max<qreal>(0, margin);
}

// Breaks a paragraph into lines and records its gap, its height and its part in m_widest. With own
// set, or when it holds pictures, the lines stay in the paragraph's layout; otherwise they are
// made in m_measure and dropped. The caller moves m_laidOut and, where a height changes,
// m_topsKnown.
void PlLongTextLayout::layOutBlock(const QTextBlock& block, bool own) const
{
    const int number = block.blockNumber();
    m_gaps[size_t(number)] = gapAbove(block);
    m_heights[size_t(number)] = 0;
    if (!block.isVisible()) {
        if (block.layout())
            block.layout()->clearLayout();
        return;
    }
    // A paragraph that is not drawn is measured in one layout used for all of them: a layout of
    // its own, kept for as long as the paragraph lives, costs about 450 bytes. Pictures are sized
    // only in the paragraph's own layout.
    const QString text = block.text();
    const bool measureOnly = !own && !text.contains(QChar::ObjectReplacementCharacter);
    QTextLayout* layout = measureOnly ? &m_measure : block.layout();
    if (measureOnly) {
        layout->setText(text);
        layout->setFont(document()->defaultFont());
        layout->setFormats(block.textFormats());
    }

    const QTextBlockFormat format = block.blockFormat();
    const Qt::LayoutDirection direction = block.textDirection();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    Qt::Alignment alignment = option.alignment();
    if (format.hasProperty(QTextFormat::BlockAlignment))
        alignment = format.alignment();
    option.setAlignment(QStyle::visualAlignment(direction, alignment));
    if (format.nonBreakableLines() || document()->pageSize().width() < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);

    const bool leftToRight = direction != Qt::RightToLeft;
    const qreal indent = blockIndent(block);
    const qreal origin = contentLeft();
    // The indent is taken from the side where the text begins: the left, or the right in
    // right-to-left text.
    const qreal left = origin + format.leftMargin() + (leftToRight ? indent : 0);
    const qreal right = contentRight() - format.rightMargin() - (leftToRight ? 0 : indent);
    const qreal scaling =
        paintDevice() && paintDevice()->logicalDpiY() != 96 ? paintDevice()->logicalDpiY() / 96.0 : 1.0;
    const QTextBlockFormat::LineHeightTypes heightType =
        QTextBlockFormat::LineHeightTypes(format.lineHeightType());

    qreal y = 0;
    qreal bottom = 0;
    bool firstLine = true;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        qreal lineLeft = left;
        qreal lineRight = right;
        if (firstLine && leftToRight)
            lineLeft += format.textIndent();
        else if (firstLine)
            lineRight -= format.textIndent();
        firstLine = false;
        const qreal width = std::max<qreal>(0, lineRight - lineLeft);
        line.setLineWidth(width);
        // A word longer than the line is broken anywhere rather than left sticking out.
        if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere &&
            line.naturalTextWidth() > width) {
            // Only this line is broken anew with the looser rule; the normal option is put back
            // for the next ones.
            QTextOption anywhere = option;
            anywhere.setWrapMode(QTextOption::WrapAnywhere);
            layout->setTextOption(anywhere);
            line.setLineWidth(width);
            layout->setTextOption(option);
        }

        // Line heights as the rich text asks for them (proportional, fixed, at least, distance).
        const qreal natural = qCeil(line.ascent() + line.descent() + line.leading());
        // The step to the next line: a natural height of 20 at 150 percent gives 30.
        const qreal lineHeight = format.lineHeight(natural, scaling);
        const qreal lineBottom = format.lineHeight(line.height(), scaling);
        qreal adjustment = 0;
        // Puts the baseline four fifths down a fixed height: with an ascent of 16, no leading and
        // a height of 30 the adjustment is 16 - 24 = -8, so the line moves down 8. For an at-least
        // height the spare room goes above the line: 18 in 30 moves it down 12.
        if (heightType == QTextBlockFormat::FixedHeight)
            adjustment = line.ascent() + std::max<qreal>(line.leading(), 0) - lineHeight * 4 / 5;
        else if (heightType == QTextBlockFormat::MinimumHeight)
            adjustment = line.height() - lineHeight;

        line.setPosition(QPointF(lineLeft - origin, y - adjustment));
        bottom = y + lineBottom;
        y += lineHeight;
        m_widest = std::max(m_widest, line.x() + line.naturalTextWidth() + format.rightMargin());
    }
    layout->endLayout();
    // A last line taller than its step still counts in full.
    m_heights[size_t(number)] = std::max(y, bottom);
    if (measureOnly)
        layout->clearLayout();
}

// Makes sure a laid-out paragraph has lines to draw or hit, and returns false only for one below
// the laid-out part. Needs to be called before the paragraph's layout is read, since measuring may
// have left it without lines.
bool PlLongTextLayout::hasOwnLayout(const QTextBlock& block, int number) const
{
    if (number >= m_laidOut)
        return false;
    if (block.layout()->lineCount() > 0 || !block.isVisible())
        return true;
    // Its place was measured; now it is drawn or asked about. Should its own layout come out
    // taller or shorter, the places below it move.
    const qreal measured = m_heights[size_t(number)];
    layOutBlock(block, true);
    if (m_heights[size_t(number)] != measured) {
        // This paragraph's top depends only on those above it and stays; the tops from number + 1
        // on are summed again.
        m_topsKnown = std::min(m_topsKnown, number + 1);
        // The new size is reported from the event loop, not from inside a drawing.
        if (!m_slices.isActive())
            m_slices.start(0, const_cast<PlLongTextLayout*>(this));
    }
    return true;
}

void PlLongTextLayout::layOutNext(int count) const
{
    QTextBlock block = document()->findBlockByNumber(m_laidOut);
    for (; count > 0 && block.isValid() && m_laidOut < m_blockCount; --count, block = block.next()) {
        layOutBlock(block, false);
        ++m_laidOut;
    }
}

// With 10 paragraphs done, number 12 asks for 12 - 10 + 1 = 3 more: 10, 11 and 12. A number past
// the end is cut to the last paragraph.
void PlLongTextLayout::layOutThrough(int blockNumber) const
{
    if (blockNumber >= m_laidOut)
        layOutNext(std::min(blockNumber, m_blockCount - 1) - m_laidOut + 1);
}

void PlLongTextLayout::layOutDownTo(qreal y) const
{
    // Goes on in batches of 64 until the laid-out part reaches below y or the text ends, so it may
    // go somewhat further than asked.
    while (!isLaidOut() && laidOutBottom() <= y)
        layOutNext(64);
}

// Position of a paragraph's upper edge, its gap included. Sums are kept in m_tops, and m_topsKnown
// says how many entries hold; only the missing ones are added. With a root margin of 4, gaps of 0
// and 10 and heights of 20, the tops are 4, 24 and 54. The number may not exceed m_laidOut, as the
// heights from there on are not settled.
qreal PlLongTextLayout::top(int blockNumber) const
{
    if (m_topsKnown == 0) {
        const QTextFrameFormat root = document()->rootFrame()->frameFormat();
        m_tops[0] = root.topMargin() + frameSpace(root);
        m_topsKnown = 1;
    }
    for (; m_topsKnown <= blockNumber; ++m_topsKnown) {
        const size_t before = size_t(m_topsKnown) - 1;
        m_tops[size_t(m_topsKnown)] = m_tops[before] + m_gaps[before] + m_heights[before];
    }
    return m_tops[size_t(blockNumber)];
}

qreal PlLongTextLayout::laidOutBottom() const
{
    return top(m_laidOut);
}

// Finds the last paragraph starting at or above y by binary search: with tops 4, 24 and 54, y = 30
// gives 1. A y above the text gives 0, one below it the last laid-out paragraph, and -1 means
// nothing is laid out yet.
int PlLongTextLayout::blockAt(qreal y) const
{
    if (m_laidOut == 0)
        return -1;
    top(m_laidOut - 1);
    const auto begin = m_tops.begin();
    const auto found = std::upper_bound(begin, begin + m_laidOut, y);
    return std::max(0, int(found - begin) - 1);
}

int PlLongTextLayout::blockNumberAt(qreal y) const
{
    layOutDownTo(y);
    return blockAt(y);
}

void PlLongTextLayout::placeLayout(const QTextBlock& block) const
{
    const int number = block.blockNumber();
    block.layout()->setPosition(QPointF(contentLeft(), top(number) + m_gaps[size_t(number)]));
}

QSizeF PlLongTextLayout::documentSize() const
{
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    // Until the background work ends this covers only the laid-out part, so the height may still
    // grow.
    const qreal height = laidOutBottom() + root.bottomMargin() + frameSpace(root);
    const qreal wrapWidth = document()->pageSize().width();
    const qreal width = std::max(wrapWidth, contentLeft() + m_widest + root.rightMargin() + frameSpace(root));
    return QSizeF(width, height);
}

QRectF PlLongTextLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF PlLongTextLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid() || block.document() != document())
        return {};
    const int number = block.blockNumber();
    layOutThrough(number);
    if (!hasOwnLayout(block, number))
        return {};
    placeLayout(block);
    const QTextLayout* layout = block.layout();
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return rect;
}

int PlLongTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    layOutDownTo(point.y());
    const int number = blockAt(point.y());
    if (number < 0)
        return -1;
    const QTextBlock block = document()->findBlockByNumber(number);
    hasOwnLayout(block, number);
    const QTextLayout* layout = block.layout();
    // A hidden paragraph has no lines; a fuzzy hit gives its start.
    if (layout->lineCount() == 0)
        return accuracy == Qt::FuzzyHit ? block.position() : -1;
    const QPointF local(point.x() - contentLeft(), point.y() - top(number) - m_gaps[size_t(number)]);
    // Starts with the last line, which stays chosen when the point lies below all of them.
    QTextLine line = layout->lineAt(layout->lineCount() - 1);
    for (int i = 0; i < layout->lineCount(); ++i) {
        if (local.y() < layout->lineAt(i).rect().bottom()) {
            line = layout->lineAt(i);
            break;
        }
    }
    if (accuracy == Qt::ExactHit && !line.naturalTextRect().contains(local))
        return -1;
    return block.position() + line.xToCursor(local.x());
}

void PlLongTextLayout::draw(QPainter* painter, const PaintContext& context)
{
    const QRectF clip = context.clip.isValid()
                            ? context.clip
                            : QRectF(-kEverywhere, -kEverywhere, 2 * kEverywhere, 2 * kEverywhere);
    // With no clip only what is already laid out is drawn, rather than laying out the whole text
    // at once.
    if (context.clip.isValid())
        layOutDownTo(clip.bottom());
    int number = blockAt(clip.top());
    if (number < 0)
        return;
    for (QTextBlock block = document()->findBlockByNumber(number); block.isValid() && number < m_laidOut;
         block = block.next(), ++number) {
        // Asked anew for each paragraph, since the call below may have changed the height of the
        // one before.
        if (top(number) > clip.bottom())
            break;
        hasOwnLayout(block, number);
        drawBlock(painter, context, block);
    }
}

void PlLongTextLayout::drawBlock(QPainter* painter, const PaintContext& context,
                                 const QTextBlock& block) const
{
    placeLayout(block);
    QTextLayout* layout = block.layout();
    const QPointF position = layout->position();
    // The painter carries the paragraph's place, a double; the layout's own drawing only sees
    // places inside the paragraph (it keeps them in fixed point).
    painter->save();
    painter->translate(0, position.y());
    // The layout adds its own position when it draws, and this takes the vertical part back out:
    // at 3000000 the painter moves down by that much and the layout draws at 0.
    const QPointF origin(0, -position.y());
    const QRectF clip = context.clip.isValid() ? context.clip.translated(0, -position.y()) : QRectF();

    if (const QBrush background = block.blockFormat().background(); background.style() != Qt::NoBrush) {
        QRectF area = layout->boundingRect();
        area.moveTopLeft(QPointF(position.x(), 0));
        painter->fillRect(area, background);
    }

    const int start = block.position();
    // Counts the paragraph separator too, so a cursor behind the last character still falls
    // inside.
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection& selection : context.selections) {
        QTextLayout::FormatRange range;
        range.format = selection.format;
        if (selection.format.boolProperty(QTextFormat::FullWidthSelection) &&
            !selection.cursor.hasSelection()) {
            const int at = selection.cursor.position() - start;
            if (at < 0 || at >= length)
                continue;
            const QTextLine line = layout->lineForTextPosition(at);
            if (!line.isValid())
                continue;
            range.start = line.textStart();
            range.length = line.textLength();
            selections.append(range);
            continue;
        }
        // In a paragraph at 100 with length 20, a selection from 90 to 110 gives -10 and 10, cut
        // to start 0 and length 10.
        const int from = selection.cursor.selectionStart() - start;
        const int to = selection.cursor.selectionEnd() - start;
        if (to <= 0 || from >= length || from >= to)
            continue;
        range.start = std::max(0, from);
        range.length = std::min(length, to) - range.start;
        selections.append(range);
    }

    painter->setPen(context.palette.color(QPalette::Text));
    if (block.textList())
        drawListMarker(painter, context, block);
    layout->draw(painter, origin, selections, clip);
    if (const int at = context.cursorPosition - start;
        context.cursorPosition >= 0 && at >= 0 && at < length) {
        bool known = false;
        const int width = property("cursorWidth").toInt(&known);
        layout->drawCursor(painter, origin, at, known ? width : 1);
    }
    painter->restore();
}

// Expects the painter already moved to the paragraph, as drawBlock() does, so heights are taken
// from the paragraph's top and only x needs the layout's position.
void PlLongTextLayout::drawListMarker(QPainter* painter, const PaintContext& context,
                                      const QTextBlock& block) const
{
    const QTextList* list = block.textList();
    const QTextLayout* layout = block.layout();
    if (!list || layout->lineCount() == 0)
        return;
    const QTextListFormat::Style style = list->format().style();
    if (style == QTextListFormat::ListStyleUndefined)
        return;
    const QTextCharFormat format = block.charFormat();
    const QFont font = format.font();
    const QFontMetricsF metrics(font);
    const bool leftToRight = block.textDirection() != Qt::RightToLeft;

    // Beside the first line's text, a space away from it.
    const QRectF text = layout->lineAt(0).naturalTextRect();
    QPointF at(layout->position().x() + text.left(), text.top());
    if (!leftToRight)
        at.rx() += text.width();
    const bool shape = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                       style == QTextListFormat::ListSquare;
    const QString label = shape ? QString() : list->itemText(block);
    const QSizeF size = shape ? QSizeF(metrics.lineSpacing() / 3, metrics.lineSpacing() / 3)
                              : QSizeF(metrics.horizontalAdvance(label), metrics.height());
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    QRectF marker(at, size);
    // With text at 40, a space of 4 and a width of 6 the marker covers 30 to 36; in right-to-left
    // text it starts a space after the text.
    marker.translate(leftToRight ? -space - size.width() : space, (metrics.height() - size.height()) / 2);

    const QBrush brush = format.hasProperty(QTextFormat::ForegroundBrush)
                             ? format.foreground()
                             : context.palette.brush(QPalette::Text);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (style) {
    case QTextListFormat::ListDisc:
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush);
        painter->drawEllipse(marker);
        break;
    case QTextListFormat::ListCircle:
        painter->setPen(QPen(brush, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(marker.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case QTextListFormat::ListSquare:
        painter->fillRect(marker, brush);
        break;
    default:
        painter->setFont(font);
        painter->setPen(QPen(brush, 0));
        painter->drawText(marker.topLeft() + QPointF(0, metrics.ascent()), label);
        break;
    }
    painter->restore();
}

// Takes over an edit: works out which paragraphs it touched, shifts the stored gaps and heights to
// the new numbering, then measures the touched ones at once or leaves them to the timer. A change
// of the whole text starts over.
void PlLongTextLayout::documentChanged(int from, int oldLength, int length)
{
    QTextDocument* shown = document();
    const int count = shown->blockCount();
    const QTextBlock firstBlock = shown->findBlock(from);
    // The paragraph holding the first character after the change is the same paragraph before and
    // after it (the one holding the change's last character may be a paragraph it just began).
    const QTextBlock lastBlock = shown->findBlock(from + length);
    const int first = firstBlock.isValid() ? firstBlock.blockNumber() : count - 1;
    const int last = lastBlock.isValid() ? lastBlock.blockNumber() : count - 1;
    // Splitting paragraph 2 of a text with 5 gives count 6 and delta 1; first is 2, last 3 and
    // oldLast 2, so one old paragraph became two.
    const int delta = count - m_blockCount;
    // The paragraphs [first, last - delta] before the change are [first, last] now.
    const int oldLast = last - delta;
    const bool whole =
        (oldLength == 0 && length == shown->characterCount()) || (first == 0 && last >= count - 1);
    if (whole || oldLast < first || oldLast >= m_blockCount) {
        restart();
        reportSize();
        emit update(QRectF(-kEverywhere, -kEverywhere, 2 * kEverywhere, 2 * kEverywhere));
        return;
    }

    // The entry at first is kept and measured again; new ones go in behind it, so that those
    // further down keep their values under their new numbers.
    if (delta > 0) {
        m_gaps.insert(m_gaps.begin() + first + 1, size_t(delta), 0);
        m_heights.insert(m_heights.begin() + first + 1, size_t(delta), 0);
    } else if (delta < 0) {
        m_gaps.erase(m_gaps.begin() + first + 1, m_gaps.begin() + first + 1 - delta);
        m_heights.erase(m_heights.begin() + first + 1, m_heights.begin() + first + 1 - delta);
    }
    m_tops.resize(size_t(count) + 1);
    m_blockCount = count;
    QTextBlock block = firstBlock;
    // Lines of the old text would be taken as current by hasOwnLayout().
    for (int number = first; number <= last && block.isValid(); ++number, block = block.next())
        block.clearLayout();

    bool heightsKept = delta == 0;
    if (first < m_laidOut) {
        // Everything from first down goes back to the timer when the change reaches past the
        // laid-out part or is large.
        if (oldLast >= m_laidOut || last - first >= kLargestChangeLaidOutAtOnce) {
            m_laidOut = first;
            heightsKept = false;
        } else {
            m_laidOut += delta;
            block = firstBlock;
            // Goes one paragraph past the change, because that one's gap depends on the margin of
            // the paragraph above it.
            for (int number = first; number <= last + 1 && number < m_laidOut && block.isValid();
                 ++number, block = block.next()) {
                const qreal before = m_gaps[size_t(number)] + m_heights[size_t(number)];
                layOutBlock(block, false);
                // When gap plus height comes out as before for all of them, the tops further down
                // still hold and need no new summing.
                heightsKept = heightsKept && before == m_gaps[size_t(number)] + m_heights[size_t(number)];
            }
        }
    }
    // The places above the change stay; those below it move only when a height changed.
    if (!heightsKept || first >= m_laidOut)
        m_topsKnown = std::min(m_topsKnown, first + 1);
    if (!isLaidOut() && !m_slices.isActive())
        m_slices.start(0, this);
    // Tops exist only as far as the laid-out part; a change below it repaints from its bottom.
    const qreal changedTop = first <= m_laidOut ? top(first) : laidOutBottom();
    emit update(QRectF(-kEverywhere, changedTop, 2 * kEverywhere, kEverywhere));
    reportSize();
}

void PlLongTextLayout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_slices.timerId()) {
        QAbstractTextDocumentLayout::timerEvent(event);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = document()->findBlockByNumber(m_laidOut);
    while (block.isValid() && !isLaidOut()) {
        layOutBlock(block, false);
        ++m_laidOut;
        block = block.next();
        // The clock is read only when m_laidOut is a multiple of 16, which keeps its cost small.
        if ((m_laidOut & 15) == 0 && clock.elapsed() >= kSliceMilliseconds)
            break;
    }
    // Also the way a changed size is reported when hasOwnLayout() starts the timer with everything
    // laid out: the loop does nothing and this reports.
    if (isLaidOut()) {
        m_slices.stop();
        reportSize();
        return;
    }
    static_assert(kReportMilliseconds > kSliceMilliseconds);
    if (m_reportedSize.isEmpty() || !m_reportClock.isValid() ||
        m_reportClock.elapsed() >= kReportMilliseconds)
        reportSize();
}

void PlLongTextLayout::reportSize()
{
    m_reportClock.start();
    const QSizeF size = documentSize();
    if (size == m_reportedSize)
        return;
    m_reportedSize = size;
    emit documentSizeChanged(size);
}
