/*
 * Turns RTF bytes into an attributed string in two stages: the parser fills a flat document, then
 * a builder walks its paragraphs and runs side by side and gives the assembler run lengths with
 * style numbers, and the text itself last. Styles, lists, tables and attachments are made when
 * first needed and kept in vectors parallel to the document's, so equal indices share one style or
 * object. The builder moves the text and the attachment contents out of the document, so a parsed
 * document serves one build.
 */
#include "PlRtfReader.h"

#include "PlRtfParser.h"

#include <QHash>

#include <memory>
#include <vector>

namespace {

// A twip is a twentieth of a point, so an indent of 720 becomes 36 points.
constexpr qreal twipsPerPoint = 20.0;

// The switch has no default, so a compiler that checks enum switches can report a style added
// later; the return after it covers values outside the enum.
PlLineStyle lineStyle(PlRtf::LineStyle style)
{
    switch (style) {
    case PlRtf::LineStyle::None:
        return PlLineStyle::None;
    case PlRtf::LineStyle::Single:
        return PlLineStyle::Single;
    case PlRtf::LineStyle::Double:
        return PlLineStyle::Double;
    case PlRtf::LineStyle::Thick:
        return PlLineStyle::Thick;
    case PlRtf::LineStyle::Dotted:
        return PlLineStyle::Dotted;
    case PlRtf::LineStyle::Dash:
        return PlLineStyle::Dash;
    case PlRtf::LineStyle::DashDot:
        return PlLineStyle::DashDot;
    case PlRtf::LineStyle::DashDotDot:
        return PlLineStyle::DashDotDot;
    case PlRtf::LineStyle::Wave:
        return PlLineStyle::Wave;
    }
    return PlLineStyle::None;
}

PlTextAlignment alignment(PlRtf::Alignment a)
{
    switch (a) {
    case PlRtf::Alignment::Natural:
        return PlTextAlignment::Natural;
    case PlRtf::Alignment::Left:
        return PlTextAlignment::Left;
    case PlRtf::Alignment::Center:
        return PlTextAlignment::Center;
    case PlRtf::Alignment::Right:
        return PlTextAlignment::Right;
    case PlRtf::Alignment::Justified:
        return PlTextAlignment::Justified;
    }
    return PlTextAlignment::Natural;
}

PlTabStop::Type tabType(PlRtf::TabKind kind)
{
    switch (kind) {
    case PlRtf::TabKind::Left:
        return PlTabStop::Type::Left;
    case PlRtf::TabKind::Center:
        return PlTabStop::Type::Center;
    case PlRtf::TabKind::Right:
        return PlTabStop::Type::Right;
    case PlRtf::TabKind::Decimal:
        return PlTabStop::Type::Decimal;
    }
    return PlTabStop::Type::Left;
}

// Turns the parser's flat document into the attributed string, sharing one object per list and
// per table so that the paragraphs of a list or a table find each other.
class Builder
{
public:
    // Only a reference is kept: the document must outlive the builder, and build() empties parts
    // of it.
    explicit Builder(PlRtf::Document& doc) : m_doc(doc) {}

    // Cuts the text wherever a run or a paragraph ends. With runs starting at 0 and 5 and
    // paragraphs ending at 3 and 8, the assembler gets pieces of 3, 2 and 3 characters.
    PlAttributedString build()
    {
        // The style functions index these vectors without a check, so they need their full size
        // before the loop. A null pointer or -1 marks an entry not made yet.
        m_lists.resize(m_doc.lists.size());
        m_tables.resize(m_doc.tables.size());
        m_attachments.resize(m_doc.attachments.size());
        m_characterStyles.assign(m_doc.charFormats.size(), -1);
        m_attachmentStyles.assign(m_doc.charFormats.size(), -1);
        m_paragraphStyles.assign(m_doc.paragraphStyles.size(), -1);
        // The runs first, then the text, which is taken whole: a long document is held once.
        PlAttributedString::Assembler out;
        // A first estimate only: a run that crosses a paragraph end is added in several pieces.
        out.reserveRuns(qsizetype(m_doc.runs.size()));
        const QString& text = m_doc.text;
        std::size_t run = 0;
        int start = 0;
        for (const PlRtf::Paragraph& paragraph : m_doc.paragraphs) {
            const int paragraphStyle = this->paragraphStyle(out, paragraph.style);
            int pos = start;
            while (pos < paragraph.end) {
                // Neither `run` nor `pos` goes back, so one pass over the runs serves the whole
                // text. The loop steps over several runs at once when some are empty; the last one
                // starting at or before `pos` applies.
                while (run + 1 < m_doc.runs.size() && m_doc.runs[run + 1].start <= pos)
                    ++run;
                const int runEnd = run + 1 < m_doc.runs.size() ? m_doc.runs[run + 1].start : int(text.size());
                const int end = qMin(runEnd, paragraph.end);
                const int format = m_doc.runs[run].format;
                if (m_doc.charFormats[format].attachment >= 0) {
                    // A format with an attachment may also cover ordinary characters. Going one by
                    // one gives the attachment to the placeholder characters alone, each as a run
                    // of length 1.
                    for (int k = pos; k < end; ++k) {
                        const bool isAttachment =
                            text.at(k) == QChar(PlAttributedString::attachmentCharacter);
                        out.addRun(1,
                                   isAttachment ? attachmentStyle(out, format) : characterStyle(out, format),
                                   paragraphStyle);
                    }
                } else {
                    out.addRun(end - pos, characterStyle(out, format), paragraphStyle);
                }
                pos = end;
            }
            start = paragraph.end;
        }
        // The move has to wait for the loop, which reads the same string through `text`.
        QString whole = std::move(m_doc.text);
        // `start` is now the end of the last paragraph, so the text keeps exactly the characters
        // that were given runs; without paragraphs it becomes empty.
        whole.truncate(start);
        // The parser's runs and paragraphs are not needed any more: let them go before the
        // string's runs are joined.
        std::vector<PlRtf::Run>().swap(m_doc.runs);
        // Swapping with an empty temporary frees the storage, while clear() would keep the
        // capacity.
        std::vector<PlRtf::Paragraph>().swap(m_doc.paragraphs);
        return out.take(std::move(whole));
    }

private:
    // An index of -1 or one past the table gives an invalid colour, which the document also uses
    // for automatic.
    QColor color(int index) const
    {
        return index >= 0 && index < int(m_doc.colors.size()) ? m_doc.colors[index] : QColor();
    }

    // The assembler's style of a format, added when first used.
    int characterStyle(PlAttributedString::Assembler& out, int format)
    {
        // The reference stays good during the call because the vector is not resized after build()
        // has set it up.
        int& style = m_characterStyles[format];
        if (style < 0)
            style = out.addCharacterStyle(charAttributes(m_doc.charFormats[format]));
        return style;
    }

    // The same, on the attachment character of a format that carries one.
    int attachmentStyle(PlAttributedString::Assembler& out, int format)
    {
        // Cached apart from the plain styles, since one format can be needed both with and without
        // its attachment.
        int& style = m_attachmentStyles[format];
        if (style < 0) {
            const PlRtf::CharFormat& f = m_doc.charFormats[format];
            PlCharAttributes withAttachment = charAttributes(f);
            withAttachment.attachment = attachment(f.attachment);
            style = out.addCharacterStyle(withAttachment);
        }
        return style;
    }

    // Paragraphs with the same style index share one assembler style, so its tabs, lists and table
    // block are built once.
    int paragraphStyle(PlAttributedString::Assembler& out, int index)
    {
        int& style = m_paragraphStyles[index];
        if (style < 0)
            style = out.addParagraphStyle(paragraphAttributes(m_doc.paragraphStyles[index]));
        return style;
    }

    // Sets what the format gives and leaves the rest at the defaults. The attachment is not set
    // here; attachmentStyle() adds it.
    PlCharAttributes charAttributes(const PlRtf::CharFormat& f) const
    {
        PlCharAttributes a;
        // A font number is the document's own label, not a position in the table, so it is looked
        // up. A number without an entry leaves the family unset.
        if (f.font >= 0) {
            if (const PlRtf::Font* font = m_doc.font(f.font))
                a.family = font->name;
        }
        // The exact size wins over the rounded one: 11300 gives 11.3 points even if the
        // half-points say 23, which alone would give 11.5.
        if (f.sizeMilliPoints > 0)
            a.pointSize = f.sizeMilliPoints / 1000.0;
        else if (f.sizeHalfPoints > 0)
            a.pointSize = f.sizeHalfPoints / 2.0;
        a.bold = f.bold;
        a.italic = f.italic;
        a.underline = lineStyle(f.underline);
        a.strikethrough = lineStyle(f.strike);
        a.foreground = color(f.foreground);
        a.background = color(f.background);
        a.superscript = f.script;
        if (f.link >= 0 && f.link < int(m_doc.links.size()))
            a.link = m_doc.links[f.link];
        if (f.shadow) {
            PlShadow shadow;
            shadow.offset = QPointF(f.shadowX / twipsPerPoint, f.shadowY / twipsPerPoint);
            shadow.blurRadius = f.shadowBlur / twipsPerPoint;
            shadow.color = color(f.shadowColor);
            // Setting the alpha does not make an invalid colour valid, so a shadow with an opacity
            // but no usable colour becomes black first: opacity 128 gives half-transparent black.
            if (f.shadowOpacity >= 0) {
                if (!shadow.color.isValid())
                    shadow.color = QColor(0, 0, 0);
                shadow.color.setAlpha(f.shadowOpacity);
            }
            a.shadow = shadow;
        }
        return a;
    }

    // The name and contents are moved out of the document, which works once per index. The slot
    // keeps the object, and later formats with this index get the same one.
    PlTextAttachmentPtr attachment(int index)
    {
        PlTextAttachmentPtr& slot = m_attachments[index];
        if (!slot) {
            PlRtf::Attachment& source = m_doc.attachments[index];
            slot = std::make_shared<PlTextAttachment>(
                PlTextAttachment{std::move(source.fileName), std::move(source.contents)});
        }
        return slot;
    }

    PlParagraphAttributes paragraphAttributes(const PlRtf::ParagraphStyle& p)
    {
        const PlRtf::ParagraphFormat& f = p.format;
        PlParagraphAttributes a;
        a.alignment = alignment(f.alignment);
        a.headIndent = f.leftIndent / twipsPerPoint;
        // The document's first-line indent is relative to the left indent, the attribute is
        // absolute: left 720 and first -360 give a head indent of 36 points and a first line at
        // 18.
        a.firstLineHeadIndent = (f.leftIndent + f.firstIndent) / twipsPerPoint;
        a.tailIndent = f.rightIndent / twipsPerPoint;
        a.paragraphSpacingBefore = f.spaceBefore / twipsPerPoint;
        a.paragraphSpacing = f.spaceAfter / twipsPerPoint;
        a.lineSpacing = f.lineLeading / twipsPerPoint;
        // Only spacing counted in 240ths of a line becomes a multiple: 360 gives 1.5. Spacing in
        // twips leaves the multiple at its default.
        if (f.lineMultiple && f.lineSpacing > 0)
            a.lineHeightMultiple = f.lineSpacing / 240.0;
        a.tabStops.reserve(f.tabs.size());
        for (const PlRtf::TabStop& tab : f.tabs)
            a.tabStops.append(PlTabStop{tab.position / twipsPerPoint, tabType(tab.kind)});
        // The order, outermost first, is kept, because the last entry is the list the paragraph
        // itself belongs to.
        for (int index : p.lists)
            a.textLists.append(list(index));
        if (p.cell >= 0 && p.cell < int(m_doc.cells.size()))
            a.textBlocks.append(block(m_doc.cells[p.cell]));
        return a;
    }

    // Paragraphs belong to one list by sharing the pointer, not by equal values, so each index
    // must give the same object every time.
    PlTextListPtr list(int index)
    {
        PlTextListPtr& slot = m_lists[index];
        if (!slot) {
            const PlRtf::ListDescriptor& d = m_doc.lists[index];
            slot = std::make_shared<PlTextList>(PlTextList{d.markerFormat, d.start});
        }
        return slot;
    }

    // The table object is made by whichever of its cells comes first; later cells find it in the
    // slot and so belong to the same table.
    PlTextTableBlock block(const PlRtf::Cell& cell)
    {
        PlTextTablePtr& table = m_tables[cell.table];
        if (!table) {
            const PlRtf::Table& t = m_doc.tables[cell.table];
            PlTextTable value;
            value.numberOfColumns = qMax(1, t.columns);
            // -1 leaves the table's own default padding in place, while an explicit 0 is kept.
            if (t.padding >= 0)
                value.cellPadding = t.padding / twipsPerPoint;
            value.cellSpacing = t.spacing / twipsPerPoint;
            table = std::make_shared<PlTextTable>(value);
        }
        PlTextTableBlock b;
        b.table = table;
        b.startingRow = cell.row;
        b.rowSpan = cell.rowSpan;
        b.startingColumn = cell.column;
        b.columnSpan = cell.columnSpan;
        b.width = cell.width / twipsPerPoint;
        b.backgroundColor = color(cell.background);
        // A block has one border for all sides here, so the first side with a width, in the order
        // top, left, bottom, right, supplies both width and colour.
        for (const PlRtf::Border* border : {&cell.top, &cell.left, &cell.bottom, &cell.right}) {
            if (border->width > 0) {
                b.borderWidth = border->width / twipsPerPoint;
                b.borderColor = color(border->color);
                break;
            }
        }
        return b;
    }

    PlRtf::Document& m_doc;
    std::vector<PlTextListPtr> m_lists;
    std::vector<PlTextTablePtr> m_tables;
    std::vector<PlTextAttachmentPtr> m_attachments;
    // Assembler styles by the parser's format and paragraph style numbers; -1 = not added yet.
    std::vector<int> m_characterStyles;
    std::vector<int> m_attachmentStyles;
    std::vector<int> m_paragraphStyles;
};

// The parser's resolver of RTFD references, through the caller's.
PlRtf::AttachmentResolver resolver(const PlRtfReader::AttachmentResolver& resolveAttachment)
{
    // An empty function tells the parser that there is no resolver, so references still become
    // attachments with a name and no bytes.
    if (!resolveAttachment)
        return {};
    // Captured by value, so the returned function does not depend on the caller's reference
    // staying alive.
    return [resolveAttachment](const QString& name) -> std::optional<PlRtf::Attachment> {
        std::optional<PlTextAttachment> found = resolveAttachment(name);
        if (!found)
            return std::nullopt;
        return PlRtf::Attachment{found->fileName, found->contents};
    };
}

} // namespace

namespace PlRtfReader {

std::optional<PlAttributedString> read(QByteArray rtf, QString* error)
{
    return read(std::move(rtf), AttachmentResolver(), error);
}

std::optional<PlAttributedString> read(QByteArray rtf, const AttachmentResolver& resolveAttachment,
                                       QString* error)
{
    // `rtf` is a by-value parameter, so clearing it afterwards frees the bytes only if no other
    // copy shares them.
    std::optional<PlRtf::Document> doc = PlRtf::parse(rtf, resolver(resolveAttachment), error);
    // The bytes go before the text is built: with a caller that handed them over, a large
    // document is not held as bytes and as text at once for longer than the parsing.
    rtf = QByteArray();
    if (!doc)
        return std::nullopt;
    return Builder(*doc).build();
}

// There is no whole byte array to release here; the parser drops each piece as it goes.
std::optional<PlAttributedString> read(const ByteSource& source, const AttachmentResolver& resolveAttachment,
                                       QString* error, qsizetype expectedSize)
{
    std::optional<PlRtf::Document> doc =
        PlRtf::parse(source, resolver(resolveAttachment), error, expectedSize);
    if (!doc)
        return std::nullopt;
    return Builder(*doc).build();
}

} // namespace PlRtfReader
