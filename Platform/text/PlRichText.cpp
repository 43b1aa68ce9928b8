/*
 * Converts between PlAttributedString and QTextDocument in both directions. DocumentWriter walks
 * the paragraphs in order, moves one cursor in and out of table cells, and writes a block per
 * paragraph; DocumentReader walks the frames, tables and blocks and appends what it finds to a new
 * string. Values that Qt's formats can only approximate are stored twice, as the nearest Qt
 * setting and as an exact user property, and the reader mostly trusts the exact one only while it
 * still agrees with the Qt setting. Inserting and copying parts go through a scratch document,
 * with picture resources copied separately.
 */
#include "PlRichText.h"

#include <QBrush>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariantList>
#include <atomic>
#include <cmath>

namespace {

// What QTextDocument cannot hold itself travels in user properties of the formats.
enum Property
{
    // Only the first value is fixed and the others count up from it. User properties start at
    // QTextFormat::UserProperty, so these do not collide with Qt's own.
    PropShadow = QTextFormat::UserProperty + 0x5000,
    PropUnderlineStyle,
    PropStrikethroughStyle,
    PropSuperscript,
    PropAttachmentName,
    PropNewlineFormat, // block: the character format of the paragraph's closing '\n'
    PropFirstLineHeadIndent,
    PropLineSpacing,
    PropLineHeightMultiple,
    PropStructural, // block: made by the document's structure (before or after a table), no paragraph
    PropListMarkerFormat,
    PropListStart,
    PropListId,
    PropListOuter, // list: the lists it is nested in, outermost first, as [id, marker, start]
    PropTableColumns,
    PropCellWidth,
};

// Prefix of the generated resource names under which insertAttachment stores pictures. The user's
// file name travels in PropAttachmentName instead.
const QString attachmentScheme = QStringLiteral("penloft-attachment");

// ---- character formats ----

QTextCharFormat::UnderlineStyle nearestQtLine(PlLineStyle style)
{
    switch (style) {
    case PlLineStyle::None:
        return QTextCharFormat::NoUnderline;
    case PlLineStyle::Dotted:
        return QTextCharFormat::DotLine;
    case PlLineStyle::Dash:
        return QTextCharFormat::DashUnderline;
    case PlLineStyle::DashDot:
        return QTextCharFormat::DashDotLine;
    case PlLineStyle::DashDotDot:
        return QTextCharFormat::DashDotDotLine;
    case PlLineStyle::Wave:
        return QTextCharFormat::WaveUnderline;
    case PlLineStyle::Single:
    case PlLineStyle::Double:
    case PlLineStyle::Thick:
        return QTextCharFormat::SingleUnderline;
    }
    return QTextCharFormat::SingleUnderline;
}

// The way back from nearestQtLine, as far as Qt's styles allow: Double and Thick went out as a
// single underline and come back as Single. charAttributes repairs that with PropUnderlineStyle.
PlLineStyle lineFromQt(QTextCharFormat::UnderlineStyle style)
{
    switch (style) {
    case QTextCharFormat::NoUnderline:
        return PlLineStyle::None;
    case QTextCharFormat::DotLine:
        return PlLineStyle::Dotted;
    case QTextCharFormat::DashUnderline:
        return PlLineStyle::Dash;
    case QTextCharFormat::DashDotLine:
        return PlLineStyle::DashDot;
    case QTextCharFormat::DashDotDotLine:
        return PlLineStyle::DashDotDot;
    case QTextCharFormat::WaveUnderline:
        return PlLineStyle::Wave;
    default:
        return PlLineStyle::Single;
    }
}

// Guards the cast of a stored integer to PlLineStyle. It relies on None and Wave being the lowest
// and highest values of the enumeration.
bool isLineStyle(int value)
{
    return value >= int(PlLineStyle::None) && value <= int(PlLineStyle::Wave);
}

// Sets a property only where the attribute differs from its default. The reading side takes a
// missing property as the default, so an unset family or size must not be written as an empty or
// zero value.
QTextCharFormat charFormat(const PlCharAttributes& a)
{
    QTextCharFormat f;
    if (!a.family.isEmpty())
        f.setFontFamilies(QStringList{a.family});
    if (a.pointSize > 0)
        f.setFontPointSize(a.pointSize);
    if (a.bold)
        f.setFontWeight(QFont::Bold);
    if (a.italic)
        f.setFontItalic(true);
    if (a.underline != PlLineStyle::None) {
        // The Qt style is what gets drawn, the property what gets read back. Double is drawn as a
        // single line and stored as Double.
        f.setUnderlineStyle(nearestQtLine(a.underline));
        f.setProperty(PropUnderlineStyle, int(a.underline));
    }
    if (a.strikethrough != PlLineStyle::None) {
        f.setFontStrikeOut(true);
        f.setProperty(PropStrikethroughStyle, int(a.strikethrough));
    }
    if (a.foreground.isValid())
        f.setForeground(QBrush(a.foreground));
    if (a.background.isValid())
        f.setBackground(QBrush(a.background));
    if (a.superscript != 0) {
        // Qt knows only raised or lowered, so the number of levels goes into the property. A level
        // of -2 becomes AlignSubScript with -2 stored beside it.
        f.setVerticalAlignment(a.superscript > 0 ? QTextCharFormat::AlignSuperScript
                                                 : QTextCharFormat::AlignSubScript);
        f.setProperty(PropSuperscript, a.superscript);
    }
    if (!a.link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(a.link);
    }
    if (a.shadow) {
        // Four values in a fixed order: x offset, y offset, blur radius, colour. charAttributes
        // reads them back by index.
        f.setProperty(PropShadow, QVariantList{a.shadow->offset.x(), a.shadow->offset.y(),
                                               a.shadow->blurRadius, a.shadow->color});
    }
    return f;
}

// The inverse of charFormat, but it must also cope with formats that came from an editor or from
// Qt itself and carry none of the user properties.
PlCharAttributes charAttributes(const QTextCharFormat& f)
{
    PlCharAttributes a;
    if (f.hasProperty(QTextFormat::FontFamilies))
        a.family = f.fontFamilies().toStringList().value(0);
    if (f.hasProperty(QTextFormat::FontPointSize))
        a.pointSize = f.fontPointSize();
    // Anything heavier than Medium counts as bold. A semi-bold weight therefore reads as bold and
    // is written back as QFont::Bold.
    a.bold = f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() > QFont::Medium;
    a.italic = f.fontItalic();

    // A format may carry just the plain font underline flag without a style; that counts as a
    // single line.
    const QTextCharFormat::UnderlineStyle underline =
        f.underlineStyle() == QTextCharFormat::NoUnderline && f.fontUnderline()
            ? QTextCharFormat::SingleUnderline
            : f.underlineStyle();
    a.underline = lineFromQt(underline);
    // The exact style wins only if it would still be drawn as the Qt style that is set now. If
    // Double was stored and the style has since become a wave, Double maps to a single underline,
    // does not match, and Wave stays.
    const int exactUnderline = f.intProperty(PropUnderlineStyle);
    if (f.hasProperty(PropUnderlineStyle) && isLineStyle(exactUnderline) &&
        nearestQtLine(PlLineStyle(exactUnderline)) == underline)
        a.underline = PlLineStyle(exactUnderline);

    // The Qt flag decides whether there is a line at all; the property only refines its style. A
    // property left behind after the flag was cleared has no effect.
    if (f.fontStrikeOut()) {
        a.strikethrough = PlLineStyle::Single;
        const int exact = f.intProperty(PropStrikethroughStyle);
        if (f.hasProperty(PropStrikethroughStyle) && isLineStyle(exact) && exact != int(PlLineStyle::None))
            a.strikethrough = PlLineStyle(exact);
    }

    // A brush can be present and still paint nothing, so a NoBrush style leaves the colour
    // invalid, meaning unset.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        a.foreground = f.foreground().color();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        a.background = f.background().color();

    // The stored level is used only when its sign agrees with Qt's alignment. A stored 2 under
    // AlignSubScript is out of date and gives -1.
    const int level = f.intProperty(PropSuperscript);
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        a.superscript = level > 0 ? level : 1;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        a.superscript = level < 0 ? level : -1;

    if (f.isAnchor() && !f.anchorHref().isEmpty())
        a.link = f.anchorHref();

    const QVariantList shadow = f.property(PropShadow).toList();
    // Any other size, including the empty list of a missing property, means no shadow.
    if (shadow.size() == 4) {
        PlShadow s;
        s.offset = QPointF(shadow[0].toDouble(), shadow[1].toDouble());
        s.blurRadius = shadow[2].toDouble();
        s.color = shadow[3].value<QColor>();
        a.shadow = s;
    }
    return a;
}

// ---- paragraph formats ----

QTextBlockFormat blockFormat(const PlParagraphAttributes& p)
{
    // Natural leaves the alignment property out altogether, and paragraphAttributes recognises it
    // by that absence.
    QTextBlockFormat f;
    switch (p.alignment) {
    case PlTextAlignment::Natural:
        break;
    case PlTextAlignment::Left:
        // Without AlignAbsolute Qt mirrors left and right in right-to-left paragraphs.
        f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case PlTextAlignment::Right:
        f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case PlTextAlignment::Center:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case PlTextAlignment::Justified:
        f.setAlignment(Qt::AlignJustify);
        break;
    }
    if (p.headIndent != 0)
        f.setLeftMargin(p.headIndent);
    if (p.firstLineHeadIndent != p.headIndent) {
        // Qt counts the first line's indent from the left margin. A head indent of 36 and a first
        // line at 18 give a text indent of -18.
        f.setTextIndent(p.firstLineHeadIndent - p.headIndent);
        // The difference loses the exact value; keep it.
        f.setProperty(PropFirstLineHeadIndent, p.firstLineHeadIndent);
    }
    if (p.tailIndent != 0)
        f.setRightMargin(p.tailIndent);
    if (p.paragraphSpacingBefore != 0)
        f.setTopMargin(p.paragraphSpacingBefore);
    if (p.paragraphSpacing != 0)
        f.setBottomMargin(p.paragraphSpacing);
    // A block format has room for one line height, so the multiple takes it and the spacing is
    // kept as a property beside it. A multiple of 1.5 becomes 150 percent.
    if (p.lineHeightMultiple != 0) {
        f.setLineHeight(p.lineHeightMultiple * 100.0, QTextBlockFormat::ProportionalHeight);
        f.setProperty(PropLineHeightMultiple, p.lineHeightMultiple);
        if (p.lineSpacing != 0)
            f.setProperty(PropLineSpacing, p.lineSpacing);
    } else if (p.lineSpacing != 0) {
        f.setLineHeight(p.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    }
    if (!p.tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        for (const PlTabStop& stop : p.tabStops) {
            switch (stop.type) {
            case PlTabStop::Type::Left:
                tabs.append(QTextOption::Tab(stop.location, QTextOption::LeftTab));
                break;
            case PlTabStop::Type::Right:
                tabs.append(QTextOption::Tab(stop.location, QTextOption::RightTab));
                break;
            case PlTabStop::Type::Center:
                tabs.append(QTextOption::Tab(stop.location, QTextOption::CenterTab));
                break;
            case PlTabStop::Type::Decimal:
                // Qt's delimiter tab aligns on a given character; the reader turns a delimiter tab
                // back into Decimal without looking at that character.
                tabs.append(QTextOption::Tab(stop.location, QTextOption::DelimiterTab, u'.'));
                break;
            }
        }
        f.setTabPositions(tabs);
    }
    return f;
}

// The inverse of blockFormat. textBlocks and textLists are not filled here: they depend on where
// the block stands, and DocumentReader::readBlock adds them.
PlParagraphAttributes paragraphAttributes(const QTextBlockFormat& f)
{
    PlParagraphAttributes p;
    if (f.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment horizontal = f.alignment() & Qt::AlignHorizontal_Mask;
        if (horizontal & Qt::AlignJustify)
            p.alignment = PlTextAlignment::Justified;
        else if (horizontal & Qt::AlignHCenter)
            p.alignment = PlTextAlignment::Center;
        else if (horizontal & Qt::AlignRight)
            p.alignment = PlTextAlignment::Right;
        else if (horizontal & Qt::AlignLeft)
            p.alignment = PlTextAlignment::Left;
    }
    p.headIndent = f.leftMargin();
    p.firstLineHeadIndent = p.headIndent + f.textIndent();
    // The stored value counts only while it still fits the current margin and indent. With margin
    // 36, indent -18 and 18 stored, 18 is used; if the indent is later set to 0, the check fails
    // and the sum 36 stands.
    const qreal exactFirst = f.doubleProperty(PropFirstLineHeadIndent);
    if (f.hasProperty(PropFirstLineHeadIndent) && exactFirst - p.headIndent == f.textIndent())
        p.firstLineHeadIndent = exactFirst;
    p.tailIndent = f.rightMargin();
    p.paragraphSpacingBefore = f.topMargin();
    p.paragraphSpacing = f.bottomMargin();
    if (f.lineHeightType() == QTextBlockFormat::ProportionalHeight) {
        p.lineHeightMultiple = f.lineHeight() / 100.0;
        // Dividing by 100 may not give back exactly the number that was multiplied, so the stored
        // multiple is preferred as long as it still produces this height.
        const qreal exact = f.doubleProperty(PropLineHeightMultiple);
        if (f.hasProperty(PropLineHeightMultiple) && exact * 100.0 == f.lineHeight())
            p.lineHeightMultiple = exact;
        // A proportional height of 100 percent without the property did not come from blockFormat
        // and is Qt's ordinary spacing, so it reads as unset. An explicit multiple of 1.0 has the
        // property and survives.
        if (p.lineHeightMultiple == 1.0 && !f.hasProperty(PropLineHeightMultiple))
            p.lineHeightMultiple = 0;
        p.lineSpacing = f.doubleProperty(PropLineSpacing);
    } else if (f.lineHeightType() == QTextBlockFormat::LineDistanceHeight) {
        p.lineSpacing = f.lineHeight();
    }
    for (const QTextOption::Tab& tab : f.tabPositions()) {
        PlTabStop stop;
        stop.location = tab.position;
        switch (tab.type) {
        case QTextOption::LeftTab:
            stop.type = PlTabStop::Type::Left;
            break;
        case QTextOption::RightTab:
            stop.type = PlTabStop::Type::Right;
            break;
        case QTextOption::CenterTab:
            stop.type = PlTabStop::Type::Center;
            break;
        case QTextOption::DelimiterTab:
            stop.type = PlTabStop::Type::Decimal;
            break;
        }
        p.tabStops.append(stop);
    }
    return p;
}

// ---- lists ----

QTextListFormat::Style listStyle(const QString& token)
{
    // The latin names are aliases of the alpha ones. Token matching is case-sensitive.
    static const QHash<QString, QTextListFormat::Style> styles{
        {QStringLiteral("disc"), QTextListFormat::ListDisc},
        {QStringLiteral("circle"), QTextListFormat::ListCircle},
        {QStringLiteral("square"), QTextListFormat::ListSquare},
        {QStringLiteral("decimal"), QTextListFormat::ListDecimal},
        {QStringLiteral("lower-alpha"), QTextListFormat::ListLowerAlpha},
        {QStringLiteral("lower-latin"), QTextListFormat::ListLowerAlpha},
        {QStringLiteral("upper-alpha"), QTextListFormat::ListUpperAlpha},
        {QStringLiteral("upper-latin"), QTextListFormat::ListUpperAlpha},
        {QStringLiteral("lower-roman"), QTextListFormat::ListLowerRoman},
        {QStringLiteral("upper-roman"), QTextListFormat::ListUpperRoman},
    };
    // An unknown token is drawn as a disc. The marker text itself is not lost, because addToList
    // stores it as a property.
    return styles.value(token, QTextListFormat::ListDisc);
}

// Builds a marker description for a list that has none stored. A decimal list with prefix "(" and
// suffix ")" gives "({decimal})". For bullets the prefix and suffix are dropped.
QString markerFormatFromQt(const QTextListFormat& f)
{
    // Qt draws "." after numbers when a list names no suffix.
    const QString suffix =
        f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral(".");
    switch (f.style()) {
    case QTextListFormat::ListCircle:
        return QStringLiteral("{circle}");
    case QTextListFormat::ListSquare:
        return QStringLiteral("{square}");
    case QTextListFormat::ListDecimal:
        return f.numberPrefix() + QStringLiteral("{decimal}") + suffix;
    case QTextListFormat::ListLowerAlpha:
        return f.numberPrefix() + QStringLiteral("{lower-alpha}") + suffix;
    case QTextListFormat::ListUpperAlpha:
        return f.numberPrefix() + QStringLiteral("{upper-alpha}") + suffix;
    case QTextListFormat::ListLowerRoman:
        return f.numberPrefix() + QStringLiteral("{lower-roman}") + suffix;
    case QTextListFormat::ListUpperRoman:
        return f.numberPrefix() + QStringLiteral("{upper-roman}") + suffix;
    default:
        return QStringLiteral("{disc}");
    }
}

// The order id, marker, start is read back by index in DocumentReader::listsOf.
QVariantList listDescription(int id, const PlTextList& list)
{
    return QVariantList{id, list.markerFormat, list.startingItemNumber};
}

// ---- writing ----

class DocumentWriter
{
public:
    // The text is held by reference and pointers into it are kept, so it must stay alive and
    // unchanged until write() has returned.
    DocumentWriter(const PlAttributedString& text, QTextDocument* document)
        : m_text(text), m_document(document), m_cursor(document)
    {
    }

    // Structural blocks can be marked only after the last paragraph, when it is known which blocks
    // were left without one.
    void write()
    {
        // The string's own attributes, not copies: a long formatted text has millions of runs.
        m_paragraphs = m_text.allParagraphAttributesShared();
        const int count = int(m_paragraphs.size());
        for (int i = 0; i < count; ++i)
            writeParagraph(i);
        markStructuralBlocks();
    }

private:
    struct OpenTable
    {
        PlTextTablePtr table;
        QTextTable* qtTable = nullptr; // null when the table was too large to build
        PlTextTableBlock cell;
    };

    // Writes one paragraph into one block. The order matters: enterCells places the cursor and
    // sets m_fresh, then the block gets its format, then it joins its list, and only then come the
    // characters. The block is recorded as used at the end, which is what later tells moveToCell,
    // closeTablesFrom and markStructuralBlocks that it is taken.
    void writeParagraph(int index)
    {
        const PlParagraphAttributes& p = *m_paragraphs[index];
        enterCells(index, p.textBlocks);

        QTextBlockFormat format = blockFormat(p);
        const int start = m_text.paragraphStart(index);
        const int length = m_text.paragraphLength(index);
        // The closing newline is not inserted as text; the end of the block stands for it.
        const bool endsWithNewline = length > 0 && m_text.text().at(start + length - 1) == u'\n';
        const int contentLength = endsWithNewline ? length - 1 : length;
        if (endsWithNewline) {
            const PlCharAttributes& newline = attributesAt(start + length - 1);
            // The reader gives a newline the attributes of the last character unless told
            // otherwise, so the format is stored only when the two differ. An empty paragraph has
            // no last character and stores it each time. The attachment is dropped before
            // comparing, so a picture at the end does not count as a difference.
            const bool sameAsLast = contentLength > 0 && [&] {
                PlCharAttributes last = attributesAt(start + contentLength - 1);
                last.attachment.reset();
                return last == newline;
            }();
            if (!sameAsLast)
                format.setProperty(PropNewlineFormat, QVariant::fromValue<QTextFormat>(charFormat(newline)));
        }
        // A new document or cell already has one empty block. Filling it instead of inserting
        // another avoids a blank paragraph in front.
        if (m_fresh)
            m_cursor.setBlockFormat(format);
        else
            m_cursor.insertBlock(format, QTextCharFormat());
        m_fresh = false;
        addToList(p);

        writeCharacters(start, contentLength);
        m_usedBlocks.insert(m_cursor.block().fragmentIndex());
    }

    // The attributes at `position` in the paragraph being written, looked up from this
    // paragraph's runs on (a search from the start of the text would make a long text's writing
    // grow with the square of its length).
    const PlCharAttributes& attributesAt(int position) const
    {
        static const PlCharAttributes none;
        // Works on copies of the position, so looking ahead at the paragraph's end does not skip
        // the runs that writeCharacters still has to write.
        qsizetype i = m_nextRun;
        int runStart = m_nextRunStart;
        while (i < m_text.runCount() && runStart + m_text.runLength(i) <= position)
            runStart += m_text.runLength(i++);
        return i < m_text.runCount() ? m_text.runAttributes(i) : none;
    }

    void writeCharacters(int start, int length)
    {
        const QString& text = m_text.text();
        // Paragraphs are written in order, so the runs before this one are never needed again.
        while (m_nextRun < m_text.runCount() && m_nextRunStart + m_text.runLength(m_nextRun) <= start)
            m_nextRunStart += m_text.runLength(m_nextRun++);
        // Local again, because the last run of this paragraph may reach into the next one and must
        // be found there once more.
        int runStart = m_nextRunStart;
        for (qsizetype i = m_nextRun; i < m_text.runCount() && runStart < start + length;
             runStart += m_text.runLength(i++)) {
            const PlCharAttributes& attributes = m_text.runAttributes(i);
            // Cuts the run to the paragraph: a run over 0 to 10 and a paragraph starting at 6 with
            // length 8 give 6 to 10.
            const int from = std::max(runStart, start);
            const int to = std::min(runStart + m_text.runLength(i), start + length);
            if (from >= to)
                continue;
            const QTextCharFormat format = formatOf(attributes);
            // A run with an attachment becomes one picture, and its placeholder character is not
            // inserted as text.
            if (attributes.attachment) {
                insertAttachment(*attributes.attachment, format);
                continue;
            }
            // QTextCursor turns these into block or frame boundaries; inside a paragraph they
            // can only stand for a line break or a damaged character.
            QString piece = text.mid(from, to - from);
            // Each character is replaced by exactly one other, so positions in the document keep
            // step with the text.
            for (QChar& c : piece) {
                if (c == u'\r' || c == QChar::ParagraphSeparator)
                    c = QChar::LineSeparator;
                else if (c == QChar(0xFDD0) || c == QChar(0xFDD1))
                    c = QChar::ReplacementCharacter;
            }
            m_cursor.insertText(piece, format);
        }
    }

    // The format of a run's attributes: the runs of one style share one attribute set, whose
    // format is made once.
    QTextCharFormat formatOf(const PlCharAttributes& attributes)
    {
        // Keyed by the address of the attribute set, not by its value. That works because the text
        // is not changed while the writer lives.
        if (const auto found = m_formats.constFind(&attributes); found != m_formats.constEnd())
            return found.value();
        const QTextCharFormat format = charFormat(attributes);
        // Bounds the memory for texts with very many styles. Dropping the whole cache costs no
        // more than building some formats again.
        if (m_formats.size() >= 1024)
            m_formats.clear();
        m_formats.insert(&attributes, format);
        return format;
    }

    void insertAttachment(const PlTextAttachment& attachment, const QTextCharFormat& format)
    {
        QTextImageFormat image;
        // Merging adds the run's properties, such as a link, while the image object type set by
        // the constructor remains.
        image.merge(format);
        // Names are unique in the whole process, so a text inserted into another document never
        // takes the name of a picture that document already holds.
        static std::atomic<quint64> attachmentCount{0};
        const QString name = attachmentScheme + QStringLiteral(":%1").arg(++attachmentCount);
        // The original bytes are stored, not a decoded picture, so the reader can return them
        // unchanged. They are added before the picture is inserted so that the layout can find
        // them.
        m_document->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(attachment.contents));
        image.setName(name);
        image.setProperty(PropAttachmentName, attachment.fileName);
        m_cursor.insertImage(image);
    }

    // Qt puts a block into one list only, so the innermost list becomes a QTextList and the ones
    // around it are merely described in its PropListOuter property. A paragraph without lists, or
    // with a null innermost one, stays a plain block.
    void addToList(const PlParagraphAttributes& p)
    {
        if (p.textLists.isEmpty() || !p.textLists.back())
            return;
        const PlTextList* inner = p.textLists.back().get();
        // Lists are told apart by the identity of the PlTextList. Paragraphs that share one object
        // join the same QTextList, even with other paragraphs between them, so their numbering
        // goes on.
        if (QTextList* existing = m_lists.value(inner)) {
            existing->add(m_cursor.block());
            return;
        }
        QTextListFormat format;
        format.setStyle(listStyle(inner->markerToken()));
        // The nesting depth serves as the indent: a list inside two others gets 3.
        format.setIndent(int(p.textLists.size()));
        format.setNumberPrefix(inner->markerPrefix());
        format.setNumberSuffix(inner->markerSuffix());
        format.setProperty(PropListMarkerFormat, inner->markerFormat);
        format.setProperty(PropListStart, inner->startingItemNumber);
        format.setProperty(PropListId, listId(inner));
        QVariantList outer;
        // Stops before the last entry, which is the list being made, and so collects the outer
        // lists from the outermost inwards.
        for (qsizetype i = 0; i + 1 < p.textLists.size(); ++i) {
            if (p.textLists[i])
                outer.append(QVariant(listDescription(listId(p.textLists[i].get()), *p.textLists[i])));
        }
        format.setProperty(PropListOuter, outer);
        // createList also puts the cursor's current block into the new list, so no add() is needed
        // for the first item.
        m_lists.insert(inner, m_cursor.createList(format));
    }

    // Numbers the lists from 1 in the order they are first met. Outer lists get ids here as well,
    // so a list that is outer for one paragraph and innermost for another is recognised as the
    // same one when read back.
    int listId(const PlTextList* list)
    {
        auto it = m_listIds.constFind(list);
        if (it != m_listIds.constEnd())
            return it.value();
        const int id = int(m_listIds.size()) + 1;
        m_listIds.insert(list, id);
        return id;
    }

    // Puts the cursor into the innermost cell of `blocks`, closing and opening tables as needed.
    void enterCells(int index, const QList<PlTextTableBlock>& blocks)
    {
        // Counts how many open levels stay as they are. With table A cell (0,0) and table B cell
        // (1,0) open, and the next paragraph in A (0,0) and B (1,1), depth stops at 1.
        qsizetype depth = 0;
        while (depth < m_open.size() && depth < blocks.size() && m_open[depth].table == blocks[depth].table &&
               m_open[depth].cell.isSameCell(blocks[depth]))
            ++depth;
        // The same table but another cell, as with B in the example: whatever is nested deeper is
        // closed, and the cursor moves on within the table instead of a second one being made.
        if (depth < m_open.size() && depth < blocks.size() && m_open[depth].table == blocks[depth].table) {
            closeTablesFrom(depth + 1);
            m_open[depth].cell = blocks[depth];
            moveToCell(m_open[depth]);
            ++depth;
        } else {
            closeTablesFrom(depth);
        }
        for (; depth < blocks.size(); ++depth)
            openTable(index, depth, blocks[depth]);
    }

    // Closes from the innermost outwards until `depth` tables remain open, so the cursor ends
    // behind the outermost table that was closed.
    void closeTablesFrom(qsizetype depth)
    {
        while (m_open.size() > depth) {
            const OpenTable closing = m_open.takeLast();
            if (closing.qtTable) {
                // Qt keeps a block behind every table, and the position after the table's last one
                // lies in it. If no paragraph has used that block, the next one fills it rather
                // than adding another.
                m_cursor.setPosition(closing.qtTable->lastPosition() + 1);
                m_fresh = !m_usedBlocks.contains(m_cursor.block().fragmentIndex());
            }
        }
    }

    // Builds the Qt table for a cell at nesting level `depth`. The size has to be known before the
    // table is inserted, so the paragraphs from `index` on are scanned as long as they belong to
    // the same table at this level.
    void openTable(int index, qsizetype depth, const PlTextTableBlock& first)
    {
        OpenTable open{first.table, nullptr, first};
        // The grid is as large as the cells of this table need.
        int rows = 0;
        int columns = 0;
        QList<PlTextTableBlock> cells;
        for (int i = index; i < m_paragraphs.size(); ++i) {
            const QList<PlTextTableBlock>& blocks = m_paragraphs[i]->textBlocks;
            if (blocks.size() <= depth || blocks[depth].table != first.table)
                break;
            const PlTextTableBlock& cell = blocks[depth];
            // A cell with a negative position or a span below 1 adds nothing to the grid; the scan
            // goes on past it.
            if (cell.startingRow < 0 || cell.startingColumn < 0 || cell.rowSpan < 1 || cell.columnSpan < 1)
                continue;
            // Several paragraphs in a row often lie in one cell, and the cell is then noted once.
            if (cells.isEmpty() || !cells.back().isSameCell(cell))
                cells.append(cell);
            // Adding in 64 bits keeps a huge start or span from overflowing, and the clamp limits
            // each side. A cell at row 2 with a row span of 3 asks for 5 rows.
            rows = std::max<qint64>(rows, std::min<qint64>(qint64(cell.startingRow) + cell.rowSpan, maxGrid));
            columns = std::max<qint64>(
                columns, std::min<qint64>(qint64(cell.startingColumn) + cell.columnSpan, maxGrid));
        }
        // Each side may pass its own limit and the product still be too large: 4096 by 4096 is
        // over 16 million cells. Pushing the entry with a null qtTable keeps the levels in step
        // with the paragraph's blocks, so the next paragraph of this table does not scan it again.
        if (rows == 0 || columns == 0 || qint64(rows) * columns > maxCells || !first.table) {
            // Not a table we can build: its paragraphs go on as plain paragraphs.
            m_open.append(open);
            return;
        }
        QTextTableFormat format;
        format.setBorder(0);
        format.setBorderCollapse(true);
        format.setCellPadding(first.table->cellPadding);
        format.setCellSpacing(first.table->cellSpacing);
        // The declared number of columns can differ from the grid's width, which follows the
        // cells, so it is kept for the reader.
        format.setProperty(PropTableColumns, first.table->numberOfColumns);
        open.qtTable = m_cursor.insertTable(rows, columns, format);
        for (const PlTextTableBlock& cell : std::as_const(cells)) {
            if (cell.startingRow >= rows || cell.startingColumn >= columns)
                continue;
            // The spans are cut at the edge of the grid. In a table of 6 rows, a cell at row 4
            // with a span of 5 merges 2.
            if (cell.rowSpan > 1 || cell.columnSpan > 1)
                open.qtTable->mergeCells(cell.startingRow, cell.startingColumn,
                                         std::min(cell.rowSpan, rows - cell.startingRow),
                                         std::min(cell.columnSpan, columns - cell.startingColumn));
            // Fetched after merging, so that it refers to the merged cell. Starting from the
            // existing format keeps the span that Qt stores there.
            QTextTableCell qtCell = open.qtTable->cellAt(cell.startingRow, cell.startingColumn);
            QTextTableCellFormat cellFormat = qtCell.format().toTableCellFormat();
            if (cell.backgroundColor.isValid())
                cellFormat.setBackground(QBrush(cell.backgroundColor));
            if (cell.borderWidth > 0) {
                cellFormat.setBorder(cell.borderWidth);
                cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            }
            if (cell.borderColor.isValid())
                cellFormat.setBorderBrush(QBrush(cell.borderColor));
            // Kept as a property only; no Qt width is set from it.
            if (cell.width != 0)
                cellFormat.setProperty(PropCellWidth, cell.width);
            qtCell.setFormat(cellFormat);
        }
        m_open.append(open);
        moveToCell(m_open.back());
    }

    // Puts the cursor into the table's current cell and sets m_fresh for it. For a table that was
    // not built it leaves both alone, so its paragraphs continue where the cursor already is.
    void moveToCell(const OpenTable& open)
    {
        if (!open.qtTable)
            return;
        // A cell that begins beyond the clamped grid lands in the last row or column instead of
        // outside the table.
        const QTextTableCell cell =
            open.qtTable->cellAt(std::min(open.cell.startingRow, open.qtTable->rows() - 1),
                                 std::min(open.cell.startingColumn, open.qtTable->columns() - 1));
        m_cursor = cell.firstCursorPosition();
        // The cell may hold text already, when the paragraphs come back to it or when clamping
        // brought two cells together. Then writing goes on at its end with a new block.
        if (m_usedBlocks.contains(m_cursor.block().fragmentIndex())) {
            m_cursor = cell.lastCursorPosition();
            m_fresh = false;
        } else {
            m_fresh = true;
        }
    }

    void markStructuralBlocks()
    {
        QTextBlockFormat structural;
        structural.setProperty(PropStructural, true);
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
            // An empty block has length 1 for its separator alone. A table at the very start of
            // the text, for example, leaves such a block in front of it that stands for no
            // paragraph.
            if (m_usedBlocks.contains(block.fragmentIndex()) || block.length() > 1)
                continue;
            QTextCursor cursor(block);
            cursor.mergeBlockFormat(structural);
        }
    }

    // The most rows or columns that openTable will ask for, and below it the most cells in all.
    static constexpr int maxGrid = 4096;
    static constexpr qint64 maxCells = 100000;

    const PlAttributedString& m_text;
    QTextDocument* m_document;
    QTextCursor m_cursor;
    bool m_fresh = true; // the cursor's block is empty and belongs to no paragraph yet
    QList<const PlParagraphAttributes*> m_paragraphs;
    qsizetype m_nextRun = 0; // the first run that reaches the paragraph being written
    int m_nextRunStart = 0;  // where it starts
    // Filled by formatOf, which empties it when it reaches 1024 entries.
    QHash<const PlCharAttributes*, QTextCharFormat> m_formats;
    // The tables around the cursor, outermost first; the index is the nesting level in a
    // paragraph's textBlocks.
    QList<OpenTable> m_open;
    QSet<int> m_usedBlocks; // fragment indexes of the blocks that hold a paragraph (stable while writing)
    QHash<const PlTextList*, QTextList*> m_lists;
    QHash<const PlTextList*, int> m_listIds;
};

// ---- reading ----

class DocumentReader
{
public:
    explicit DocumentReader(const QTextDocument* document) : m_document(document) {}

    // Collects into m_result and keeps state between blocks, so a reader is good for one call.
    PlAttributedString read()
    {
        readFrame(m_document->rootFrame(), {});
        return m_result;
    }

private:
    // Visits child frames and blocks in document order. `cells` is the path of table cells around
    // the frame, outermost first, and becomes the textBlocks of the paragraphs inside. A frame
    // that is no table adds nothing to the path.
    void readFrame(QTextFrame* frame, const QList<PlTextTableBlock>& cells)
    {
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (QTextTable* table = qobject_cast<QTextTable*>(child))
                    readTable(table, cells);
                else
                    readFrame(child, cells);
            } else {
                readBlock(it.currentBlock(), cells);
            }
        }
    }

    void readTable(QTextTable* table, const QList<PlTextTableBlock>& outerCells)
    {
        const QTextTableFormat format = table->format();
        // One description is shared by all cells of the table. Cells are matched to tables by this
        // pointer, so making one per cell would split the table when it is written again.
        auto description = std::make_shared<PlTextTable>();
        description->numberOfColumns = format.hasProperty(PropTableColumns)
                                           ? std::max(1, format.intProperty(PropTableColumns))
                                           : table->columns();
        description->cellPadding = format.cellPadding();
        description->cellSpacing = format.cellSpacing();
        const PlTextTablePtr shared = description;
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                // For a covered position cellAt returns the spanning cell with its own origin. If
                // the cell at (0,0) spans two columns, asking for (0,1) gives column 0, and the
                // cell is not read twice.
                if (cell.row() != row || cell.column() != column)
                    continue; // covered by a spanning cell
                const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                PlTextTableBlock block;
                block.table = shared;
                block.startingRow = row;
                block.startingColumn = column;
                block.rowSpan = cell.rowSpan();
                block.columnSpan = cell.columnSpan();
                block.width = cellFormat.doubleProperty(PropCellWidth);
                if (cellFormat.hasProperty(QTextFormat::BackgroundBrush) &&
                    cellFormat.background().style() != Qt::NoBrush)
                    block.backgroundColor = cellFormat.background().color();
                // Only the top edge is looked at; the writer gives the four edges the same border,
                // and a cell whose edges differ is reduced to its top one.
                block.borderWidth = cellFormat.topBorder();
                if (cellFormat.hasProperty(QTextFormat::TableCellTopBorderBrush) &&
                    cellFormat.topBorderBrush().style() != Qt::NoBrush)
                    block.borderColor = cellFormat.topBorderBrush().color();
                // A copy for each cell, so neighbouring cells do not see one another in their
                // paths.
                QList<PlTextTableBlock> cells = outerCells;
                cells.append(block);
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame* child = it.currentFrame()) {
                        if (QTextTable* inner = qobject_cast<QTextTable*>(child))
                            readTable(inner, cells);
                        else
                            readFrame(child, cells);
                    } else {
                        readBlock(it.currentBlock(), cells);
                    }
                }
            }
        }
    }

    void readBlock(const QTextBlock& block, const QList<PlTextTableBlock>& cells)
    {
        const QTextBlockFormat format = block.blockFormat();
        // Both conditions are needed. Text typed into a structural block later leaves the mark in
        // place, but the block is then a real paragraph and must be read.
        if (block.length() <= 1 && format.boolProperty(PropStructural))
            return;

        // The previous paragraph ends here.
        if (m_havePrevious)
            m_result.append(QStringLiteral("\n"), m_previousNewline, m_previousParagraph);

        PlParagraphAttributes paragraph = paragraphAttributes(format);
        paragraph.textBlocks = cells;
        paragraph.textLists = listsOf(block);

        // Stays at the default attributes when the block has no fragments.
        PlCharAttributes last;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat charFormat = fragment.charFormat();
            const PlCharAttributes attributes = charAttributes(charFormat);
            const QString text = fragment.text();
            int pending = 0;
            // Runs one step past the end so that the text after the last picture is written too.
            // For "ab", a picture and "cd" it appends "ab" at i = 2, then the picture, and "cd" at
            // i = 5.
            for (int i = 0; i <= text.size(); ++i) {
                // Neighbouring pictures with equal formats can share one fragment, hence the test
                // for each character. The same character in a format that is not an image format
                // stays ordinary text.
                const bool attachment = i < text.size() && text.at(i) == QChar::ObjectReplacementCharacter &&
                                        charFormat.isImageFormat();
                if (i < text.size() && !attachment)
                    continue;
                if (i > pending)
                    m_result.append(text.mid(pending, i - pending), attributes, paragraph);
                if (attachment)
                    appendAttachment(paragraph, charFormat.toImageFormat(), attributes);
                pending = i + 1;
            }
            last = attributes;
        }
        last.attachment.reset();

        // The newline of this paragraph is not written yet. It follows when the next paragraph
        // begins, with the attributes kept here, so the last paragraph of the document ends
        // without one.
        m_havePrevious = true;
        m_previousParagraph = paragraph;
        m_previousNewline = last;
        // Present only if the writer saw a newline that differs from the last character, and then
        // it overrides the attributes taken from the text.
        if (format.hasProperty(PropNewlineFormat))
            m_previousNewline =
                charAttributes(format.property(PropNewlineFormat).value<QTextFormat>().toCharFormat());
    }

    // Appends a picture as an attachment, taking its contents from the document's resources. Byte
    // arrays, as the writer stores them, pass through unchanged. Decoded images, as an editor may
    // add them, are encoded as PNG. Any other kind of resource, or none, leaves the contents empty
    // while the attachment itself remains.
    void appendAttachment(const PlParagraphAttributes& paragraph, const QTextImageFormat& image,
                          const PlCharAttributes& attributes)
    {
        auto attachment = std::make_shared<PlTextAttachment>();
        const QUrl url(image.name());
        const QVariant resource = m_document->resource(QTextDocument::ImageResource, url);
        if (resource.typeId() == QMetaType::QByteArray) {
            attachment->contents = resource.toByteArray();
        } else if (resource.typeId() == QMetaType::QImage || resource.typeId() == QMetaType::QPixmap) {
            const QImage picture = resource.typeId() == QMetaType::QImage
                                       ? resource.value<QImage>()
                                       : resource.value<QPixmap>().toImage();
            QBuffer buffer(&attachment->contents);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        // The writer's resource name is a generated one, so the stored file name has precedence.
        // Otherwise the last part of the URL serves, and a fixed name if that is empty.
        if (image.hasProperty(PropAttachmentName)) {
            attachment->fileName = image.stringProperty(PropAttachmentName);
        } else {
            attachment->fileName = url.fileName();
            if (attachment->fileName.isEmpty())
                attachment->fileName = QStringLiteral("image.png");
        }
        m_result.appendAttachment(attachment, attributes, paragraph);
    }

    // Finds the lists around a block, outermost first. Each QTextList is turned into a PlTextList
    // once and remembered, so the items of one list share one object and remain one list when the
    // text is written again.
    QList<PlTextListPtr> listsOf(const QTextBlock& block)
    {
        QTextList* list = block.textList();
        if (!list)
            return {};
        const QTextListFormat format = list->format();
        PlTextListPtr inner = m_listsByQtList.value(list);
        if (!inner) {
            if (format.hasProperty(PropListId)) {
                inner =
                    listWithId(format.intProperty(PropListId), format.stringProperty(PropListMarkerFormat),
                               format.intProperty(PropListStart));
            } else {
                auto made = std::make_shared<PlTextList>();
                made->markerFormat = markerFormatFromQt(format);
                inner = made;
            }
            m_listsByQtList.insert(list, inner);
        }
        QList<PlTextListPtr> lists;
        // Lists made by the writer carry the description of their outer lists. Entries without
        // exactly three parts are passed over.
        if (format.hasProperty(PropListId)) {
            for (const QVariant& entry : format.property(PropListOuter).toList()) {
                const QVariantList d = entry.toList();
                if (d.size() == 3)
                    lists.append(listWithId(d[0].toInt(), d[1].toString(), d[2].toInt()));
            }
        } else {
            // Nesting made in the editor: the lists open at the lower indents.
            const int indent = std::max(1, format.indent());
            // Keeps the lists at lower indents and drops the rest. With A, B and C open, a list at
            // indent 2 keeps A, takes the place of B, and gives A and itself. If indents are
            // skipped, resize adds null entries, which the loop leaves out.
            m_openByIndent.resize(indent - 1);
            for (const PlTextListPtr& outer : std::as_const(m_openByIndent)) {
                if (outer)
                    lists.append(outer);
            }
            m_openByIndent.append(inner);
        }
        lists.append(inner);
        return lists;
    }

    // Returns one shared object per id. The first caller's marker and start are kept, and later
    // calls with the same id get that object whatever they pass.
    PlTextListPtr listWithId(int id, const QString& markerFormat, int start)
    {
        PlTextListPtr found = m_listsById.value(id);
        if (!found) {
            auto made = std::make_shared<PlTextList>();
            made->markerFormat = markerFormat;
            made->startingItemNumber = start;
            found = made;
            m_listsById.insert(id, found);
        }
        return found;
    }

    const QTextDocument* m_document;
    PlAttributedString m_result;
    bool m_havePrevious = false;
    PlParagraphAttributes m_previousParagraph;
    PlCharAttributes m_previousNewline;
    QHash<const QTextList*, PlTextListPtr> m_listsByQtList;
    QHash<int, PlTextListPtr> m_listsById;
    QList<PlTextListPtr> m_openByIndent;
};

} // namespace

namespace PlRichText {

void toTextDocument(const PlAttributedString& text, QTextDocument* document)
{
    // Drops the old contents first; the writer counts on starting in a single empty block.
    document->clear();
    // One edit: a document that a view lays out is laid out once, lazily from the top, instead
    // of after every inserted piece.
    QTextCursor edit(document);
    edit.beginEditBlock();
    DocumentWriter(text, document).write();
    edit.endEditBlock();
}

PlAttributedString fromTextDocument(const QTextDocument* document)
{
    return DocumentReader(document).read();
}

namespace {

// Copies the image resources that the pictures of `named` name from `source` into `target`.
void copyImageResources(const QTextDocument* named, const QTextDocument* source, QTextDocument* target)
{
    for (QTextBlock block = named->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl url(format.toImageFormat().name());
            const QVariant resource = source->resource(QTextDocument::ImageResource, url);
            // A name that `source` cannot resolve is skipped rather than stored as an empty
            // resource.
            if (resource.isValid())
                target->addResource(QTextDocument::ImageResource, url, resource);
        }
    }
}

} // namespace

void insertText(const PlAttributedString& text, QTextCursor& cursor)
{
    // The writer fills a whole document, so the text is built in a temporary one and then inserted
    // as a fragment at the cursor.
    QTextDocument scratch;
    toTextDocument(text, &scratch);
    // The pictures' bytes travel as resources, which a fragment does not carry; they are in
    // place before the pictures are laid out.
    copyImageResources(&scratch, &scratch, cursor.document());
    // Groups the insertion into one step for undo.
    cursor.beginEditBlock();
    cursor.insertFragment(QTextDocumentFragment(&scratch));
    cursor.endEditBlock();
}

// Reads the selected part by copying it into a temporary document, since the reader works on whole
// documents. The pictures are copied only after the fragment is in place, because the scratch
// document is what names them. Without a selection the result is an empty text.
PlAttributedString fromSelection(const QTextCursor& cursor)
{
    if (!cursor.hasSelection())
        return {};
    QTextDocument scratch;
    QTextCursor(&scratch).insertFragment(cursor.selection());
    copyImageResources(&scratch, cursor.document(), &scratch);
    return fromTextDocument(&scratch);
}

// Gives an empty string for a format without the property, such as plain text or a picture that
// the writer did not insert.
QString attachmentFileName(const QTextFormat& format)
{
    return format.stringProperty(PropAttachmentName);
}

// Lets callers outside use the same conversion as the document writer, user properties included,
// so formats set by hand read back alike.
QTextCharFormat characterFormat(const PlCharAttributes& attributes)
{
    return charFormat(attributes);
}

PlCharAttributes characterAttributes(const QTextCharFormat& format)
{
    return charAttributes(format);
}

// Changes the Qt style and the exact style together. Setting only Qt's style would not be enough:
// Single and Double are drawn alike, so a stored Double would still match after a change to Single
// and be read back.
void setUnderlineStyle(QTextCharFormat& format, PlLineStyle style)
{
    if (style == PlLineStyle::None) {
        format.setUnderlineStyle(QTextCharFormat::NoUnderline);
        format.clearProperty(PropUnderlineStyle);
        return;
    }
    format.setUnderlineStyle(nearestQtLine(style));
    format.setProperty(PropUnderlineStyle, int(style));
}

// The same pairing for strikethrough, where Qt has just an on or off flag. The property has to be
// rewritten or cleared with it, or a former style would return the next time the flag is set.
void setStrikethroughStyle(QTextCharFormat& format, PlLineStyle style)
{
    format.setFontStrikeOut(style != PlLineStyle::None);
    if (style == PlLineStyle::None)
        format.clearProperty(PropStrikethroughStyle);
    else
        format.setProperty(PropStrikethroughStyle, int(style));
}

} // namespace PlRichText
