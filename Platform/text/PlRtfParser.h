#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The RTF reader's first stage: it walks the token stream with its group stack and builds a flat
// document (text, runs of character formats, paragraphs with their formats, and the tables of
// fonts, colours, links, pictures, lists and table cells that the formats point into). The
// second stage (PlRtfReader) turns that into an attributed string. Units are RTF's own: twips
// and half-points.
namespace PlRtf {

enum class LineStyle : quint8
{
    None,
    Single,
    Double,
    Thick,
    Dotted,
    Dash,
    DashDot,
    DashDotDot,
    Wave
};
enum class Alignment : quint8
{
    Natural,
    Left,
    Center,
    Right,
    Justified
};
enum class TabKind : quint8
{
    Left,
    Center,
    Right,
    Decimal
};

struct CharFormat
{
    int font = -1;           // font number as the document numbers its fonts; -1 = none given
    int sizeHalfPoints = 0;  // 0 = none given
    int sizeMilliPoints = 0; // Cocoa's exact size, when given
    int foreground = -1;     // index into Document::colors; -1 = automatic
    int background = -1;
    int link = -1;       // index into Document::links
    int attachment = -1; // index into Document::attachments (the character is U+FFFC)
    int shadowX = 0;     // twips, x to the right
    int shadowY = 0;     // twips, y upwards
    int shadowBlur = 0;  // twips
    int shadowColor = -1;
    int shadowOpacity = -1; // 0 to 255; -1 = none given
    bool bold = false;
    bool italic = false;
    bool shadow = false;
    LineStyle underline = LineStyle::None;
    LineStyle strike = LineStyle::None;
    qint8 script = 0; // +1 superscript, -1 subscript
    bool operator==(const CharFormat&) const = default;
};

struct TabStop
{
    int position = 0; // twips
    TabKind kind = TabKind::Left;
    bool operator==(const TabStop&) const = default;
};

struct ParagraphFormat
{
    Alignment alignment = Alignment::Natural;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0; // relative to leftIndent
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0; // \sl: >0 at least, <0 exactly, 0 single; in 240ths of a line with lineMultiple
    bool lineMultiple = false;
    int lineLeading = 0; // Cocoa's \slleading: space added between lines
    QList<TabStop> tabs;
    bool operator==(const ParagraphFormat&) const = default;
};

struct Font
{
    int number = 0;
    QString name;
    int codePage = 0; // 0 = the document's
};

struct Attachment
{
    QString fileName;
    QByteArray contents;
};

// One list, or one nested level of a list: the paragraphs that share a descriptor share a list.
struct ListDescriptor
{
    QString markerFormat; // "{disc}", "{decimal}.", "({lower-roman})" ...
    int start = 1;
};

struct Table
{
    int columns = 0;
    int rows = 0;
    int padding = -1; // twips; -1 = none given
    int spacing = 0;
};

struct Border
{
    int width = 0; // twips; 0 = automatic; 0 = no border
    int color = -1;
};

struct Cell
{
    int table = 0;
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    int width = 0; // twips; 0 = automatic
    int background = -1;
    Border top, left, bottom, right;
};

// Runs and paragraphs name their formats by index: a long document of a few styles holds each
// style once.
struct Run
{
    int start = 0;
    int format = 0; // index into Document::charFormats
};

struct ParagraphStyle
{
    ParagraphFormat format;
    QList<int> lists; // indices into Document::lists, outermost first
    int cell = -1;    // index into Document::cells
    bool operator==(const ParagraphStyle&) const = default;
};

struct Paragraph
{
    int end = 0;   // index one past the paragraph's separator (or the end of the text)
    int style = 0; // index into Document::paragraphStyles
};

struct Document
{
    QString text;          // paragraphs end with '\n'; \line is U+2028
    std::vector<Run> runs; // sorted by start; the first starts at 0
    std::vector<Paragraph> paragraphs;
    std::vector<CharFormat> charFormats; // each distinct format once
    std::vector<ParagraphStyle> paragraphStyles;
    std::vector<Font> fonts;    // in table order
    int defaultFont = 0;        // \deff
    std::vector<QColor> colors; // invalid = automatic
    std::vector<QString> links;
    std::vector<Attachment> attachments;
    std::vector<ListDescriptor> lists;
    std::vector<Table> tables;
    std::vector<Cell> cells;

    const Font* font(int number) const;
};

using AttachmentResolver = std::function<std::optional<Attachment>(const QString& fileName)>;

// The next piece of a document's bytes, read as the parser needs them: empty at the end, nothing
// (with `error` set) when they cannot be read.
using ByteSource = std::function<std::optional<QByteArray>(QString* error)>;

// Parses `rtf`; refuses input that does not begin with "{\rtf" (after white space). Without a
// resolver, an RTFD attachment reference becomes an attachment with its file name and no bytes.
std::optional<Document> parse(const QByteArray& rtf, const AttachmentResolver& resolve, QString* error);

// The same, with the bytes read piece by piece from `source` and let go once parsed: a large file
// is not held whole beside its text. The pieces may be cut anywhere; the document is the one
// their joined bytes make. `expectedSize`, the size of the whole when known, gives the text its
// room at once (a text never has more characters than its RTF has bytes, but may have more).
std::optional<Document> parse(const ByteSource& source, const AttachmentResolver& resolve, QString* error,
                              qsizetype expectedSize = 0);

} // namespace PlRtf
