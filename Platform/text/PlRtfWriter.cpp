/*
 * Writes an attributed string as RTF. A first pass over the runs and paragraphs numbers the fonts,
 * colours and lists; the header then writes these as tables, and the body refers to them by
 * number. That order matters, because a font, colour or list first met in the body would have no
 * table entry. Paragraphs are written in text order, except that consecutive paragraphs of one
 * table are gathered into a grid and written row by row. All steps append to one shared buffer.
 */
#include "PlRtfWriter.h"

#include "PlRtfCodePage.h"

#include <QHash>
#include <QSize>

#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int defaultCellWidth = 2160; // twips, for cells of automatic width
const char hexDigits[] = "0123456789abcdef";

// Rounds to the nearest twip: 0.5 points give 10.
int twips(qreal points)
{
    return qRound(points * 20.0);
}

// The caller must have checked that `bytes` bytes, four at most, exist from `at` on. The bytes
// 0x01 0x2C give 300.
quint32 bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
    return v;
}

// The pixel size of a PNG or JPEG from its header, without decoding it (and without the decoder's
// complaints about damaged pictures); invalid for anything else.
QSize pictureSize(const QByteArray& b)
{
    // A PNG has an 8-byte signature, a 4-byte chunk length and the name IHDR at 12, then the width
    // at 16 and the height at 20, hence the minimum of 24 bytes. Capping each side at 1048576
    // keeps the later products with 15 and 20 within int.
    if (b.size() >= 24 && b.startsWith("\x89PNG\r\n\x1a\n") && b.mid(12, 4) == "IHDR")
        return QSize(int(qMin<quint32>(bigEndian(b, 16, 4), 1u << 20)),
                     int(qMin<quint32>(bigEndian(b, 20, 4), 1u << 20)));
    if (!b.startsWith("\xff\xd8"))
        return QSize();
    qsizetype at = 2;
    // Walks the JPEG segments after the two start bytes. Each has 0xFF, a marker and a two-byte
    // length that counts itself but not the marker, so a segment at 2 with length 16 is followed
    // by one at 20. The bound covers the furthest byte read, at + 8, and every step is at least 2,
    // so the loop ends.
    while (at + 9 < b.size() && static_cast<unsigned char>(b.at(at)) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(b.at(at + 1));
        // C4, C8 and CC lie in the same range but do not start a frame, so they carry no picture
        // size.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The height comes before the width in a frame header.
        if (startOfFrame)
            return QSize(int(bigEndian(b, at + 7, 2)), int(bigEndian(b, at + 5, 2)));
        at += 2 + bigEndian(b, at + 2, 2);
    }
    return QSize();
}

// A paragraph and a run of the text, pointing at the string's own attributes (the writer walks a
// long text without copying each paragraph's and run's attributes).
struct ParagraphInfo
{
    int start = 0;
    int length = 0;
    // Belongs to the string being written, which must stay unchanged while the writer runs.
    const PlParagraphAttributes* attributes = nullptr;
};

struct RunInfo
{
    int start = 0;
    int length = 0;
    const PlCharAttributes* attributes = nullptr;
};

// One RTF list: the outermost PlTextList of its paragraphs and the list of each deeper level.
struct ListInfo
{
    int number = 0; // used as \listid and \ls
    // Grows as deeper paragraphs are met, up to nine levels.
    QList<PlTextListPtr> levels;
};

// Good for one run(): the tables and the output are only ever added to, never reset.
class Writer
{
public:
    Writer(const PlAttributedString& text, PlRtfWriter::Attachments mode) : m_text(text), m_mode(mode) {}

    QByteArray run();

private:
    void collect();
    int fontNumber(const QString& family);
    int colorIndex(const QColor& color);
    void noteColor(const QColor& color);

    void writeHeader();
    void writeListTables();
    // `index` counts in m_paragraphs, which leaves out empty paragraphs, so it can differ from the
    // string's own paragraph number.
    void writeParagraph(std::size_t index, bool inTable, bool lastInCell);
    std::size_t writeTable(std::size_t first);
    void writeParagraphFormat(const PlParagraphAttributes& a);
    void writeListLabel(const PlParagraphAttributes& a);
    void writeRuns(int start, int end, const char* endWord);
    void writeCharFormat(const PlCharAttributes& a);
    void writeAttachment(const PlTextAttachmentPtr& attachment);
    void writeText(QStringView s);
    // Adds no delimiter. Whatever is written next must not be able to continue the word or its
    // number, so text after a word needs a space or a line end first.
    void writeWord(const char* word) { m_out += word; }
    void writeWord(const char* word, int param)
    {
        m_out += word;
        m_out += QByteArray::number(param);
    }

    const PlAttributedString& m_text;
    const PlRtfWriter::Attachments m_mode;
    QByteArray m_out;
    std::vector<RunInfo> m_runs;
    std::vector<ParagraphInfo> m_paragraphs;
    QStringList m_fonts;
    QHash<QString, int> m_fontNumbers;
    QList<QColor> m_colors;
    // Keyed with the alpha included, so two colours that differ only in opacity get separate
    // entries.
    QHash<QRgb, int> m_colorIndex;
    bool m_needsExpandedColors = false;
    std::vector<ListInfo> m_lists;
    QHash<const PlTextList*, int> m_listByOuter; // index into m_lists
    // How many labels each innermost list has been given so far.
    QHash<const PlTextList*, int> m_itemCount;
    std::size_t m_runIndex = 0;
};

// Numbers families from 0 in the order they are first seen. The body calls this too, but by then
// collect() has met every family, so the call only looks up.
int Writer::fontNumber(const QString& family)
{
    const auto it = m_fontNumbers.constFind(family);
    if (it != m_fontNumbers.constEnd())
        return *it;
    const int number = int(m_fonts.size());
    m_fonts.append(family);
    m_fontNumbers.insert(family, number);
    return number;
}

void Writer::noteColor(const QColor& color)
{
    if (!color.isValid())
        return;
    const QRgb key = color.rgba();
    if (m_colorIndex.contains(key))
        return;
    m_colors.append(color);
    // The size is taken after appending, so the first colour gets 1.
    m_colorIndex.insert(key, int(m_colors.size())); // index 0 is the automatic colour
    if (color.alpha() != 255)
        m_needsExpandedColors = true;
}

// A colour that was never noted gives 0, the automatic one. Every colour the body uses therefore
// has to be noted in collect().
int Writer::colorIndex(const QColor& color)
{
    return m_colorIndex.value(color.rgba(), 0);
}

void Writer::collect()
{
    m_runs.reserve(std::size_t(m_text.runCount()));
    // The comma order matters: `start` must grow by the length of run i before i moves on.
    for (qsizetype i = 0, start = 0; i < m_text.runCount(); start += m_text.runLength(i), ++i)
        m_runs.push_back(RunInfo{int(start), m_text.runLength(i), &m_text.runAttributes(i)});
    fontNumber(QStringLiteral("Helvetica")); // \f0, the default font of text without a family
    for (const RunInfo& run : m_runs) {
        const PlCharAttributes& a = *run.attributes;
        if (!a.family.isEmpty())
            fontNumber(a.family);
        noteColor(a.foreground);
        noteColor(a.background);
        if (a.shadow)
            noteColor(a.shadow->color);
    }
    const QList<const PlParagraphAttributes*> attributes = m_text.allParagraphAttributesShared();
    const int count = int(attributes.size());
    m_paragraphs.reserve(count);
    for (int i = 0; i < count; ++i) {
        ParagraphInfo p;
        p.start = m_text.paragraphStart(i);
        p.length = m_text.paragraphLength(i);
        if (p.length == 0)
            continue; // the empty paragraph after a final '\n'
        p.attributes = attributes.at(i);
        for (const PlTextTableBlock& block : std::as_const(p.attributes->textBlocks)) {
            noteColor(block.backgroundColor);
            noteColor(block.borderColor);
        }
        const QList<PlTextListPtr>& lists = p.attributes->textLists;
        // The outermost list object identifies the RTF list, so nested paragraphs under the same
        // outer list share one number. A null outer list is left out.
        if (!lists.isEmpty() && lists.first()) {
            auto it = m_listByOuter.constFind(lists.first().get());
            if (it == m_listByOuter.constEnd()) {
                m_lists.push_back(ListInfo{int(m_lists.size()) + 1, {}});
                it = m_listByOuter.insert(lists.first().get(), int(m_lists.size()) - 1);
            }
            ListInfo& info = m_lists[*it];
            // Adds only the depths not known yet. If the first paragraph has one list and a later
            // one three, the later one supplies levels 1 and 2, and level 0 stays as it was. The
            // first paragraph to reach a depth decides how that level looks.
            for (qsizetype level = info.levels.size(); level < qMin<qsizetype>(lists.size(), 9); ++level)
                info.levels.append(lists.at(level));
        }
        // Each stored paragraph has at least one character, which writeParagraph() and writeRuns()
        // rely on when they look at the last one.
        m_paragraphs.push_back(std::move(p));
    }
}

void Writer::writeText(QStringView s)
{
    for (const QChar qc : s) {
        const char16_t c = qc.unicode();
        if (c >= 0x20 && c < 0x80) {
            // These three characters are RTF syntax and need a backslash to stand for themselves.
            if (c == u'\\' || c == u'{' || c == u'}')
                m_out += '\\';
            m_out += char(c);
            continue;
        }
        switch (c) {
        case u'\t':
            m_out += "\\tab ";
            continue;
        case u'\n':
        case 0x2028:
            m_out += "\\line ";
            continue;
        case 0x00A0:
            m_out += "\\~";
            continue;
        case 0x00AD:
            m_out += "\\-";
            continue;
        case 0x2011:
            m_out += "\\_";
            continue;
        // The placeholder has no text form; writeRuns() writes the attachment in its place.
        case PlAttributedString::attachmentCharacter:
            continue;
        default:
            break;
        }
        if (c < 0x20)
            continue;
        m_out += "\\u";
        m_out += QByteArray::number(c > 0x7FFF ? int(c) - 0x10000 : int(c));
        const unsigned char fallback = PlRtfCodePage::toCp1252(c);
        if (fallback >= 0x80) {
            m_out += "\\'";
            m_out += hexDigits[fallback >> 4];
            m_out += hexDigits[fallback & 15];
        } else {
            m_out += '?';
        }
    }
}

void Writer::writeHeader()
{
    m_out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        writeWord("{\\f", i);
        m_out += "\\fnil\\fcharset0 ";
        QString name = m_fonts.at(i);
        // A semicolon ends a font table entry, so it cannot stay in the name.
        writeText(name.remove(u';'));
        m_out += ";}";
    }
    // The lone semicolon is the empty entry 0, automatic, which makes the first listed colour
    // number 1, as noteColor() counts.
    m_out += "}\n{\\colortbl;";
    for (const QColor& c : std::as_const(m_colors)) {
        writeWord("\\red", c.red());
        writeWord("\\green", c.green());
        writeWord("\\blue", c.blue());
        m_out += ';';
    }
    m_out += "}\n";
    if (m_needsExpandedColors) {
        // Cocoa's expanded table carries the opacity that \colortbl cannot.
        m_out += "{\\*\\expandedcolortbl;";
        // Same order and same empty first entry as \colortbl, so one index fits both tables.
        for (const QColor& c : std::as_const(m_colors)) {
            m_out += "\\cssrgb";
            // Scales 0 to 255 up to 0 to 100000: an alpha of 128 becomes 50196.
            for (int v : {c.red(), c.green(), c.blue(), c.alpha()})
                writeWord("\\c", qRound(v * 100000.0 / 255.0));
            m_out += ';';
        }
        m_out += "}\n";
    }
    writeListTables();
}

// Gives the \levelnfc number for a marker token. Octal and hexadecimal are written as decimal, and
// any unknown token as a bullet.
int numberFormat(const QString& token)
{
    if (token == QLatin1String("upper-roman"))
        return 1;
    if (token == QLatin1String("lower-roman"))
        return 2;
    if (token == QLatin1String("upper-alpha") || token == QLatin1String("upper-latin"))
        return 3;
    if (token == QLatin1String("lower-alpha") || token == QLatin1String("lower-latin"))
        return 4;
    if (token == QLatin1String("decimal") || token == QLatin1String("octal") ||
        token.endsWith(QLatin1String("hexadecimal")))
        return 0;
    return 23; // a bullet
}

// Describes each list with its levels, then adds one override for each list, which is what the \ls
// of a paragraph refers to.
void Writer::writeListTables()
{
    if (m_lists.empty())
        return;
    m_out += "{\\*\\listtable";
    for (const ListInfo& list : m_lists) {
        writeWord("\n{\\list\\listtemplateid", list.number);
        m_out += "\\listhybrid";
        for (int level = 0; level < list.levels.size(); ++level) {
            const PlTextList& l = *list.levels.at(level);
            const int nfc = numberFormat(l.markerToken());
            writeWord("{\\listlevel\\levelnfc", nfc);
            writeWord("\\levelnfcn", nfc);
            writeWord("\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat", l.startingItemNumber);
            // The string's own marker format is kept as well, since \levelnfc cannot tell all of
            // them apart.
            m_out += "{\\*\\levelmarker ";
            writeText(l.markerFormat);
            m_out += "}{\\leveltext";
            const QString prefix = l.markerPrefix();
            const QString suffix = l.markerSuffix();
            // Word's form: a length, then the text with \'0N standing for the number of level N+1.
            const QString bullet = l.markerForItemNumber(1);
            // Counts the characters of the label, with the number as one. The format "({decimal})"
            // has length 3, giving \'03(\'00) on level 0.
            const qsizetype length = nfc == 23 ? bullet.size() : prefix.size() + 1 + suffix.size();
            m_out += "\\'";
            m_out += hexDigits[(length >> 4) & 15];
            m_out += hexDigits[length & 15];
            if (nfc == 23) {
                writeText(bullet);
                m_out += ";}{\\levelnumbers;}";
            } else {
                writeText(prefix);
                m_out += "\\'0";
                // One digit is enough, as there are at most nine levels.
                m_out += hexDigits[level];
                writeText(suffix);
                m_out += ";}{\\levelnumbers\\'";
                // The 1-based place of the number within the label: 2 when the prefix is "(".
                const qsizetype position = prefix.size() + 1;
                m_out += hexDigits[(position >> 4) & 15];
                m_out += hexDigits[position & 15];
                m_out += ";}";
            }
            // Each level is indented 720 twips more, with the label hanging 360 to the left: the
            // third level has \li2160\fi-360.
            writeWord("\\fi-360\\li", 720 * (level + 1));
            m_out += "}";
        }
        writeWord("{\\listname ;}\\listid", list.number);
        m_out += '}';
    }
    m_out += "}\n{\\*\\listoverridetable";
    for (const ListInfo& list : m_lists) {
        // List and override use the same number, so a paragraph's \ls needs no further mapping.
        writeWord("{\\listoverride\\listid", list.number);
        writeWord("\\listoverridecount0\\ls", list.number);
        m_out += '}';
    }
    m_out += "}\n";
}

// Comes straight after \pard, which resets the paragraph format, so values of zero and natural
// alignment need no word.
void Writer::writeParagraphFormat(const PlParagraphAttributes& a)
{
    switch (a.alignment) {
    case PlTextAlignment::Natural:
        break;
    case PlTextAlignment::Left:
        m_out += "\\ql";
        break;
    case PlTextAlignment::Right:
        m_out += "\\qr";
        break;
    case PlTextAlignment::Center:
        m_out += "\\qc";
        break;
    case PlTextAlignment::Justified:
        m_out += "\\qj";
        break;
    }
    const int left = twips(a.headIndent);
    // \fi is relative to \li: a head indent of 36 points with a first line at 18 gives
    // \li720\fi-360. Subtracting after rounding lets a reader that adds the two get the rounded
    // first-line indent back.
    const int first = twips(a.firstLineHeadIndent) - left;
    if (left)
        writeWord("\\li", left);
    if (first)
        writeWord("\\fi", first);
    if (const int right = twips(a.tailIndent))
        writeWord("\\ri", right);
    if (const int before = twips(a.paragraphSpacingBefore))
        writeWord("\\sb", before);
    if (const int after = twips(a.paragraphSpacing))
        writeWord("\\sa", after);
    if (a.lineHeightMultiple > 0) {
        // With \slmult1 the value counts 240ths of a line, so a multiple of 1.5 is \sl360.
        writeWord("\\sl", qRound(a.lineHeightMultiple * 240.0));
        m_out += "\\slmult1";
    }
    if (const int leading = twips(a.lineSpacing))
        writeWord("\\slleading", leading);
    for (const PlTabStop& tab : a.tabStops) {
        // The kind must come before the \tx it applies to; a \tx without one is a left tab.
        switch (tab.type) {
        case PlTabStop::Type::Left:
            break;
        case PlTabStop::Type::Right:
            m_out += "\\tqr";
            break;
        case PlTabStop::Type::Center:
            m_out += "\\tqc";
            break;
        case PlTabStop::Type::Decimal:
            m_out += "\\tqdec";
            break;
        }
        writeWord("\\tx", twips(tab.location));
    }
}

// Call it once for each written paragraph, as it also counts the list's items.
void Writer::writeListLabel(const PlParagraphAttributes& a)
{
    const QList<PlTextListPtr>& lists = a.textLists;
    // Only lists with a non-null outermost entry were entered by collect(), and the label needs
    // the innermost one.
    if (lists.isEmpty() || !lists.first() || !lists.last())
        return;
    const ListInfo& info = m_lists[m_listByOuter.value(lists.first().get())];
    writeWord("\\ls", info.number);
    // The level counts from 0 and stops at 8, matching the nine levels collected.
    writeWord("\\ilvl", int(qMin<qsizetype>(lists.size(), 9) - 1));
    // The label for readers that do not know lists.
    const PlTextList* innermost = lists.last().get();
    // The counter starts at 0, so a list that starts at 3 is labelled 3, 4, 5. It belongs to the
    // innermost list object, so the numbering goes on when a nested list comes between two items.
    const int item = innermost->startingItemNumber + m_itemCount[innermost]++;
    // The label and its tab sit in a group of their own, so a reader that builds labels from the
    // list tables can skip them whole.
    m_out += "{\\listtext ";
    writeText(innermost->markerForItemNumber(item));
    m_out += "\\tab}";
}

// Writes only what differs from the defaults. That works because writeRuns() opens a group for
// each run, so nothing carries over from the run before.
void Writer::writeCharFormat(const PlCharAttributes& a)
{
    const qsizetype before = m_out.size();
    if (!a.family.isEmpty())
        writeWord("\\f", fontNumber(a.family));
    if (a.pointSize > 0) {
        const int halfPoints = qRound(a.pointSize * 2);
        writeWord("\\fs", halfPoints);
        // The exact size is added only when half-points cannot hold it: 11.3 points give
        // \fs23\fsmilli11300, while 12.5 points give just \fs25.
        const int milli = qRound(a.pointSize * 1000);
        if (milli != halfPoints * 500)
            writeWord("\\fsmilli", milli); // Cocoa's exact size
    }
    if (a.bold)
        m_out += "\\b";
    if (a.italic)
        m_out += "\\i";
    switch (a.underline) {
    case PlLineStyle::None:
        break;
    case PlLineStyle::Single:
        m_out += "\\ul";
        break;
    case PlLineStyle::Double:
        m_out += "\\uldb";
        break;
    case PlLineStyle::Thick:
        m_out += "\\ulth";
        break;
    case PlLineStyle::Dotted:
        m_out += "\\uld";
        break;
    case PlLineStyle::Dash:
        m_out += "\\uldash";
        break;
    case PlLineStyle::DashDot:
        m_out += "\\uldashd";
        break;
    case PlLineStyle::DashDotDot:
        m_out += "\\uldashdd";
        break;
    case PlLineStyle::Wave:
        m_out += "\\ulwave";
        break;
    }
    // Styles beyond single and double use Cocoa's \strikestyle (thickness | pattern).
    switch (a.strikethrough) {
    case PlLineStyle::None:
        break;
    case PlLineStyle::Single:
    // A wavy strikethrough is written as a plain single one.
    case PlLineStyle::Wave:
        m_out += "\\strike";
        break;
    case PlLineStyle::Double:
        m_out += "\\striked1";
        break;
    case PlLineStyle::Thick:
        m_out += "\\strike\\strikestyle2";
        break;
    // The low part is the thickness and the rest the pattern: 257 is 1 | 256, and 1025 is 1 |
    // 1024. The preceding \strike still gives a line in readers that do not know \strikestyle.
    case PlLineStyle::Dotted:
        m_out += "\\strike\\strikestyle257";
        break;
    case PlLineStyle::Dash:
        m_out += "\\strike\\strikestyle513";
        break;
    case PlLineStyle::DashDot:
        m_out += "\\strike\\strikestyle769";
        break;
    case PlLineStyle::DashDotDot:
        m_out += "\\strike\\strikestyle1025";
        break;
    }
    if (a.foreground.isValid())
        writeWord("\\cf", colorIndex(a.foreground));
    if (a.background.isValid()) {
        const int index = colorIndex(a.background);
        writeWord("\\cb", index);      // Cocoa's
        writeWord("\\chcbpat", index); // Word's and LibreOffice's
    }
    if (a.superscript > 0)
        m_out += "\\super";
    else if (a.superscript < 0)
        m_out += "\\sub";
    if (a.shadow) {
        writeWord("\\shad\\shadx", twips(a.shadow->offset.x()));
        writeWord("\\shady", twips(a.shadow->offset.y()));
        writeWord("\\shadr", twips(a.shadow->blurRadius));
        if (a.shadow->color.isValid()) {
            // The opacity goes out beside the colour number, because \colortbl holds no alpha.
            writeWord("\\shado", a.shadow->color.alpha());
            writeWord("\\shadc", colorIndex(a.shadow->color));
        }
    }
    // Without the space, bold text starting with "1" would read as \b1. When no word was written,
    // a space would turn up in the text, hence the size check.
    if (m_out.size() > before)
        m_out += ' '; // ends the last control word
}

// Depending on the mode, writes nothing, a reference by file name, or the picture's bytes as hex.
void Writer::writeAttachment(const PlTextAttachmentPtr& attachment)
{
    if (!attachment || m_mode == PlRtfWriter::Attachments::Omit)
        return;
    const QByteArray& contents = attachment->contents;
    const QSize size = pictureSize(contents);
    if (m_mode == PlRtfWriter::Attachments::ByFileName) {
        m_out += "{{\\NeXTGraphic ";
        writeText(attachment->fileName);
        if (size.isValid()) {
            // 20 twips for each pixel, that is, one point.
            writeWord(" \\width", size.width() * 20);
            writeWord(" \\height", size.height() * 20);
        }
        m_out += "}\\'ac}";
        return;
    }
    // The leading bytes decide the kind, not the file name.
    const char* kind = nullptr;
    if (contents.startsWith("\x89PNG\r\n\x1a\n"))
        kind = "\\pngblip";
    else if (contents.startsWith("\xff\xd8\xff"))
        kind = "\\jpegblip";
    if (!kind)
        return; // plain RTF has no place for other files
    m_out += "{\\pict";
    m_out += kind;
    if (size.isValid()) {
        writeWord("\\picw", size.width());
        writeWord("\\pich", size.height());
        // An inch has 1440 twips, so at 96 pixels each takes 15: a width of 200 pixels gives
        // \picwgoal3000.
        writeWord("\\picwgoal", size.width() * 15); // at 96 pixels per inch
        writeWord("\\pichgoal", size.height() * 15);
    }
    // Ends the last control word, so that the first hex digits are not read as part of it or its
    // number.
    m_out += '\n';
    // Two digits for each byte plus room for the line ends; a thirty-second is about twice what
    // one line end every 64 bytes takes.
    m_out.reserve(m_out.size() + contents.size() * 2 + contents.size() / 32 + 4);
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const auto b = static_cast<unsigned char>(contents.at(i));
        m_out += hexDigits[b >> 4];
        m_out += hexDigits[b & 15];
        // Breaks the line after every 64 bytes, or 128 digits; readers ignore line ends here.
        if ((i & 63) == 63)
            m_out += '\n';
    }
    m_out += '}';
}

// The characters [start, end) of one paragraph. Each run is a group of its own; runs with one link
// share a HYPERLINK field. The paragraph's final '\n' becomes `endWord` inside its run's group, so
// the separator keeps its formatting.
void Writer::writeRuns(int start, int end, const char* endWord)
{
    const QString& text = m_text.text();
    QString openLink;
    // The run that holds `start` (tables may be written in grid order rather than text order).
    const auto holder = std::upper_bound(m_runs.cbegin(), m_runs.cend(), start,
                                         [](int pos, const RunInfo& r) { return pos < r.start; });
    // The search finds the first run that starts after `start`, and the one before it holds
    // `start`. With runs at 0, 5 and 9 and a start of 7, it finds the third and steps back to the
    // second.
    m_runIndex = holder == m_runs.cbegin() ? 0 : std::size_t(holder - m_runs.cbegin() - 1);
    int pos = start;
    while (pos < end && m_runIndex < std::size_t(m_runs.size())) {
        const RunInfo& run = m_runs[m_runIndex];
        const int pieceEnd = qMin(end, run.start + run.length);
        const PlCharAttributes& a = *run.attributes;
        // A field stays open while neighbouring runs have the same link. Since `openLink` starts
        // empty in each call, a link across two paragraphs becomes two fields.
        if (a.link != openLink) {
            // Closes the result group and the field around it.
            if (!openLink.isEmpty())
                m_out += "}}";
            openLink = a.link;
            if (!openLink.isEmpty()) {
                m_out += "{\\field{\\*\\fldinst{HYPERLINK \"";
                QString escaped = openLink;
                // Backslashes are doubled before quotes are escaped, or the backslashes added for
                // the quotes would be doubled too. writeText() then escapes for RTF as well, so
                // one backslash in the link becomes four in the output.
                escaped.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
                writeText(escaped);
                m_out += "\"}}{\\fldrslt";
            }
        }
        m_out += '{';
        writeCharFormat(a);
        // True only for the piece that reaches `end`, and only if the paragraph has a separator;
        // the last paragraph of the text may have none.
        const bool endsParagraph = pieceEnd == end && text.at(end - 1) == u'\n';
        const int textEnd = endsParagraph ? end - 1 : pieceEnd;
        if (a.attachment) {
            for (int k = pos; k < textEnd; ++k) {
                if (text.at(k) == QChar(PlAttributedString::attachmentCharacter))
                    writeAttachment(a.attachment);
            }
        } else {
            writeText(QStringView(text).mid(pos, textEnd - pos));
        }
        // The closing brace ends the word, so no space is needed.
        if (endsParagraph)
            m_out += endWord;
        m_out += '}';
        pos = pieceEnd;
        // The run may go on in the next paragraph, so the index moves only when the run is used
        // up.
        if (pieceEnd == run.start + run.length)
            ++m_runIndex;
    }
    if (!openLink.isEmpty())
        m_out += "}}";
}

void Writer::writeParagraph(std::size_t index, bool inTable, bool lastInCell)
{
    const ParagraphInfo& p = m_paragraphs[index];
    // \pard clears the format of the paragraph before, and \intbl must then be set again for each
    // paragraph in a table.
    m_out += inTable ? "\\pard\\intbl" : "\\pard";
    writeParagraphFormat(*p.attributes);
    writeListLabel(*p.attributes);
    const int end = p.start + p.length;
    const bool hasSeparator = m_text.text().at(end - 1) == u'\n';
    writeRuns(p.start, end, lastInCell ? "\\cell" : "\\par");
    // Without a separator writeRuns() has written no end word, but a cell must still be closed.
    // Outside a table nothing is added, so the text gains no separator it did not have.
    if (lastInCell && !hasSeparator)
        m_out += "\\cell";
    m_out += '\n';
}

// Writes the paragraphs of the table that starts at paragraph `first`, row by row; returns the
// index of the first paragraph after it.
std::size_t Writer::writeTable(std::size_t first)
{
    // The shared table object marks which paragraphs belong together. Only the outermost block of
    // a paragraph is looked at.
    const PlTextTablePtr table = m_paragraphs[first].attributes->textBlocks.first().table;
    std::size_t last = first;
    while (last < m_paragraphs.size() && !m_paragraphs[last].attributes->textBlocks.isEmpty() &&
           m_paragraphs[last].attributes->textBlocks.first().table == table)
        ++last;

    // The cells in text order, each with its paragraphs.
    struct CellInfo
    {
        PlTextTableBlock block;
        std::vector<std::size_t> paragraphs;
    };
    std::vector<CellInfo> cells;
    // Finds a cell by its position, so its paragraphs come together even if others lie between
    // them in the text. The first paragraph's block describes the cell.
    std::map<std::pair<int, int>, std::size_t> origin; // (row, column) -> cell
    int rows = 0;
    int columns = table ? table->numberOfColumns : 1;
    for (std::size_t i = first; i < last; ++i) {
        const PlTextTableBlock& b = m_paragraphs[i].attributes->textBlocks.first();
        const auto key = std::make_pair(qMax(0, b.startingRow), qMax(0, b.startingColumn));
        auto it = origin.find(key);
        if (it == origin.end()) {
            it = origin.emplace(key, cells.size()).first;
            cells.push_back(CellInfo{b, {}});
        }
        cells[it->second].paragraphs.push_back(i);
        // Spans count as well: a cell in row 1 with a row span of 2 makes at least three rows.
        rows = qMax(rows, key.first + qMax(1, b.rowSpan));
        columns = qMax(columns, key.second + qMax(1, b.columnSpan));
    }
    // Limits the size of the grid, whatever the positions and spans say.
    rows = qMin(rows, 100000);
    columns = qBound(1, columns, 1000);

    // Which cell covers each grid position.
    std::vector<int> grid(std::size_t(rows) * columns, -1);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const PlTextTableBlock& b = cells[c].block;
        for (int r = b.startingRow; r < qMin(rows, b.startingRow + qMax(1, b.rowSpan)); ++r) {
            for (int k = b.startingColumn; k < qMin(columns, b.startingColumn + qMax(1, b.columnSpan)); ++k) {
                // Rows lie one after another: with three columns, row 2 and column 1 is slot 7.
                int& slot = grid[std::size_t(r) * columns + k];
                // Where cells overlap, the one that comes first in the text keeps the position.
                if (slot < 0)
                    slot = int(c);
            }
        }
    }

    const int padding = table ? twips(table->cellPadding) : 40;
    const int spacing = table ? twips(table->cellSpacing) : 0;
    // Each row is complete in itself: the definition with one \cellx for each column, then the
    // contents with as many \cell words, then \row.
    for (int r = 0; r < rows; ++r) {
        writeWord("\\trowd\\trgaph", padding);
        writeWord("\\trpaddl", padding);
        writeWord("\\trpaddr", padding);
        writeWord("\\trpaddt", 0);
        writeWord("\\trpaddb", 0);
        m_out += "\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3";
        if (spacing > 0) {
            writeWord("\\trspdl", spacing);
            writeWord("\\trspdr", spacing);
            m_out += "\\trspdfl3\\trspdfr3";
        }
        int x = 0;
        for (int k = 0; k < columns; ++k) {
            const int c = grid[std::size_t(r) * columns + k];
            int width = 0;
            if (c >= 0) {
                const PlTextTableBlock& b = cells[c].block;
                // Merged cells are marked at every position they cover. A cell of two rows by two
                // columns gives \clmgf\clvmgf and \clmrg in its first row, then \clvmrg and
                // \clvmrg\clmrg in the second.
                const bool firstRow = r == b.startingRow;
                const bool firstColumn = k == b.startingColumn;
                if (firstRow && b.columnSpan > 1 && firstColumn)
                    m_out += "\\clmgf";
                if (!firstColumn)
                    m_out += firstRow ? "\\clmrg" : "\\clvmrg\\clmrg";
                else if (!firstRow)
                    m_out += "\\clvmrg";
                else if (b.rowSpan > 1)
                    m_out += "\\clvmgf";
                if (b.backgroundColor.isValid())
                    writeWord("\\clcbpat", colorIndex(b.backgroundColor));
                const int bw = twips(b.borderWidth);
                if (bw > 0) {
                    // The block's single border is repeated for all four sides.
                    for (const char* side : {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"}) {
                        m_out += side;
                        writeWord("\\brdrs\\brdrw", bw);
                        if (b.borderColor.isValid())
                            writeWord("\\brdrcf", colorIndex(b.borderColor));
                    }
                }
                // A spanning cell's width is shared out over the columns it covers.
                const int span = qBound(1, b.columnSpan, columns - b.startingColumn);
                // The last covered column takes the remainder: 1000 twips over three columns give
                // 333, 333 and 334.
                const int total = twips(b.width);
                width = total / span + (k == b.startingColumn + span - 1 ? total % span : 0);
            }
            if (width > 0) {
                writeWord("\\clwWidth", width);
                m_out += "\\clftsWidth3";
                // \cellx wants the right edge measured from the row's start, so the widths add up,
                // padding on both sides included. With a padding of 40, a cell of 2000 ends at
                // 2080, and an automatic one after it at 4240.
                x += width + 2 * padding;
            } else {
                m_out += "\\clftsWidth1";
                x += defaultCellWidth;
            }
            writeWord("\\cellx", x);
        }
        m_out += '\n';
        for (int k = 0; k < columns; ++k) {
            const int c = grid[std::size_t(r) * columns + k];
            // Contents are written once, at the cell's top left position.
            const bool isOrigin =
                c >= 0 && cells[c].block.startingRow == r && cells[c].block.startingColumn == k;
            if (!isOrigin) {
                m_out += "\\pard\\intbl\\cell\n"; // covered by a merged cell, or empty
                continue;
            }
            const std::vector<std::size_t>& paragraphs = cells[c].paragraphs;
            // The cell's last paragraph ends with \cell in place of \par.
            for (std::size_t j = 0; j < paragraphs.size(); ++j)
                writeParagraph(paragraphs[j], true, j + 1 == paragraphs.size());
        }
        m_out += "\\row\n";
    }
    return last;
}

QByteArray Writer::run()
{
    // Must come before the header, which writes the tables from what this collects.
    collect();
    // A starting guess; the buffer grows if the formatting needs more.
    m_out.reserve(m_text.length() * 2 + 1024);
    writeHeader();
    m_runIndex = 0;
    std::size_t i = 0;
    while (i < m_paragraphs.size()) {
        if (!m_paragraphs[i].attributes->textBlocks.isEmpty()) {
            // Always moves past at least the paragraph at `i`, as that one belongs to its own
            // table.
            i = writeTable(i);
            continue;
        }
        writeParagraph(i, false, false);
        ++i;
    }
    // Closes the group that writeHeader() opened with {\rtf1.
    m_out += "}\n";
    return m_out;
}

} // namespace

namespace PlRtfWriter {

QByteArray write(const PlAttributedString& text, Attachments mode)
{
    return Writer(text, mode).run();
}

} // namespace PlRtfWriter
