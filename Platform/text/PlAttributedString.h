#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The attributed-text value type: a QString plus character attributes (kept as runs) and
// paragraph attributes (one set per paragraph, carrying the paragraph's lists and table cells).
//
// Conventions (all lengths in points, all positions in UTF-16 code units of text()):
// - Paragraphs end with '\n'. The paragraph after the last '\n' (empty when the text ends with
//   '\n') has no characters of its own, so it always carries default attributes.
// - A paragraph's attributes are those of its first character: appending "x" to a text whose last
//   paragraph is empty gives that paragraph the attributes of "x"'s paragraph; joining two
//   non-empty paragraphs keeps the first one's.
// - List markers are not part of the text; they are drawn (or written) from the list descriptors.
// - An attachment sits on one U+FFFC character. Every attachment character is its own run, so two
//   identical images side by side stay two attachments.
// - The value copies as a value; attachment, list and table descriptors are shared (immutable in
//   practice) between copies, which is how paragraphs of one list or one table find each other.

// Line styles of underline and strikethrough.
enum class PlLineStyle
{
    None = 0,
    Single,
    Double,
    Thick,
    Dotted,
    Dash,
    DashDot,
    DashDotDot,
    Wave,
};

// A text shadow. QTextDocument has none; the conversion keeps it in a user property.
struct PlShadow
{
    QPointF offset{1.0, -1.0}; // x to the right, y upwards, as text shadows are usually given
    qreal blurRadius = 0.0;
    QColor color; // invalid = the default shadow colour (black at one third)
    bool operator==(const PlShadow& other) const = default;
};

// An attached file: its name (one path component when it came through a checked reader) and bytes.
struct PlTextAttachment
{
    QString fileName;
    QByteArray contents;
    bool operator==(const PlTextAttachment& other) const = default;
};
using PlTextAttachmentPtr = std::shared_ptr<const PlTextAttachment>;

// The character attributes. Default values mean "not set": the document's default font, no colour.
struct PlCharAttributes
{
    QString family;      // empty = default font family
    qreal pointSize = 0; // 0 = default size
    bool bold = false;
    bool italic = false;
    PlLineStyle underline = PlLineStyle::None;
    PlLineStyle strikethrough = PlLineStyle::None;
    QColor foreground;   // invalid = none (the default text colour)
    QColor background;   // invalid = none
    int superscript = 0; // +1 superscript, -1 subscript, 0 baseline
    QString link;        // URL text; empty = no link
    std::optional<PlShadow> shadow;
    PlTextAttachmentPtr attachment; // only on a U+FFFC character

    // Attachments compare by value (file name and bytes), not by identity.
    bool operator==(const PlCharAttributes& other) const;
    bool operator!=(const PlCharAttributes& other) const { return !(*this == other); }
};

enum class PlTextAlignment
{
    Natural = 0, // the writing direction's own (left for left-to-right text)
    Left,
    Right,
    Center,
    Justified,
};

struct PlTabStop
{
    enum class Type
    {
        Left = 0,
        Right,
        Center,
        Decimal
    };
    qreal location = 0;
    Type type = Type::Left;
    bool operator==(const PlTabStop& other) const = default;
};

// One list. Paragraphs of the same list share the same PlTextList object; a nested paragraph
// lists its outer lists first (textLists = {outer, inner}).
struct PlTextList
{
    // The marker as "prefix{token}suffix"; tokens: {disc} {circle} {square} {hyphen} {check}
    // {box} {diamond} {decimal} {lower-alpha} {upper-alpha} {lower-roman} {upper-roman}
    // {lower-latin} {upper-latin} {octal} {lower-hexadecimal} {upper-hexadecimal}.
    QString markerFormat = QStringLiteral("{disc}");
    int startingItemNumber = 1;
    bool operator==(const PlTextList& other) const = default;

    // The marker token without braces ("disc", "decimal"...), and the text around it.
    QString markerToken() const;
    QString markerPrefix() const;
    QString markerSuffix() const;
    // The marker text drawn for the item with this number ("•", "3.", "iv)").
    QString markerForItemNumber(int itemNumber) const;
};
using PlTextListPtr = std::shared_ptr<const PlTextList>;

// One table. Cells refer to it through PlTextTableBlock; all cells of a table share the object.
struct PlTextTable
{
    int numberOfColumns = 1;
    qreal cellPadding = 2.0;
    qreal cellSpacing = 0.0;
    bool operator==(const PlTextTable& other) const = default;
};
using PlTextTablePtr = std::shared_ptr<const PlTextTable>;

// One table cell as seen from a paragraph inside it. All paragraphs of one cell carry equal blocks.
struct PlTextTableBlock
{
    PlTextTablePtr table;
    int startingRow = 0;
    int rowSpan = 1;
    int startingColumn = 0;
    int columnSpan = 1;
    qreal width = 0;        // content width in points, 0 = automatic
    QColor backgroundColor; // invalid = none
    qreal borderWidth = 0;  // 0 = no border
    QColor borderColor;     // invalid = black

    // Same cell of the same table (the table compared by identity).
    bool isSameCell(const PlTextTableBlock& other) const;
    // Tables compared by value: used when comparing two texts' paragraphs.
    bool operator==(const PlTextTableBlock& other) const;
};

struct PlParagraphAttributes
{
    PlTextAlignment alignment = PlTextAlignment::Natural;
    qreal firstLineHeadIndent = 0; // left edge of the first line
    qreal headIndent = 0;          // left edge of the other lines
    qreal tailIndent = 0;          // distance of the right edge from the right margin
    qreal paragraphSpacingBefore = 0;
    qreal paragraphSpacing = 0;   // after the paragraph
    qreal lineSpacing = 0;        // points added between lines
    qreal lineHeightMultiple = 0; // 0 = single; 1.5 = one and a half lines
    QList<PlTabStop> tabStops;
    QList<PlTextListPtr> textLists;     // outermost first; empty = not in a list
    QList<PlTextTableBlock> textBlocks; // outermost table first; empty = not in a table

    // Lists and tables compare by value here (PlAttributedString::operator== also checks that the
    // same paragraphs share them).
    bool operator==(const PlParagraphAttributes& other) const;
    bool operator!=(const PlParagraphAttributes& other) const { return !(*this == other); }
    // Equal, with lists and tables compared by identity: the two may be one paragraph style.
    bool isIdenticalTo(const PlParagraphAttributes& other) const;
};

class PlAttributedString
{
public:
    struct Run
    {
        int start = 0;
        int length = 0;
        PlCharAttributes attributes;
    };

    PlAttributedString();
    explicit PlAttributedString(const QString& text, const PlCharAttributes& attributes = {},
                                const PlParagraphAttributes& paragraph = {});

    const QString& text() const { return m_text; }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Character attributes.
    // Longest runs of equal attributes, in text order; each attachment character is a run alone.
    QList<Run> runs() const;
    // The same runs one at a time, without copies of their attributes (a copy is about 180 bytes,
    // and a long formatted text has millions of runs): for writers that go through the text in
    // order. The attributes are the string's own and live as long as it is not changed.
    qsizetype runCount() const { return m_charRuns.size(); }
    int runLength(qsizetype run) const { return m_charRuns[run].length; }
    const PlCharAttributes& runAttributes(qsizetype run) const { return *m_charRuns[run].attributes; }
    // The attributes at `index` (0 <= index < length()), and optionally the run around it.
    PlCharAttributes attributesAt(int index, int* runStart = nullptr, int* runLength = nullptr) const;
    void setAttributes(int start, int length, const PlCharAttributes& attributes);
    // Changes the attributes of every run in the range through `change` (e.g. make it bold).
    void modifyAttributes(int start, int length, const std::function<void(PlCharAttributes&)>& change);

    // Paragraphs: text.count('\n') + 1 of them.
    int paragraphCount() const;
    int paragraphIndexAt(int position) const; // position may be length()
    // Start and length (with its '\n') of a paragraph.
    int paragraphStart(int paragraphIndex) const;
    int paragraphLength(int paragraphIndex) const;
    PlParagraphAttributes paragraphAttributes(int paragraphIndex) const;
    // paragraphAttributes() of every paragraph in order, found in one pass: for writers that go
    // through a long text paragraph by paragraph.
    QList<PlParagraphAttributes> allParagraphAttributes() const;
    // The same as pointers to the string's own attribute sets (8 bytes a paragraph, not a copy of
    // each), valid as long as the string is not changed.
    QList<const PlParagraphAttributes*> allParagraphAttributesShared() const;
    // Sets the attributes of one paragraph; the empty last paragraph has none to set.
    void setParagraphAttributes(int paragraphIndex, const PlParagraphAttributes& attributes);
    // Sets the attributes of every paragraph that the range touches.
    void setParagraphAttributes(int start, int length, const PlParagraphAttributes& attributes);

    // Editing. New paragraphs made by '\n' in appended text get `paragraph`.
    void append(const QString& text, const PlCharAttributes& attributes = {},
                const PlParagraphAttributes& paragraph = {});
    void append(const PlAttributedString& other);
    // Appends one U+FFFC character that carries `attachment` (other attributes from `attributes`).
    void appendAttachment(const PlTextAttachmentPtr& attachment, const PlCharAttributes& attributes = {},
                          const PlParagraphAttributes& paragraph = {});
    void insert(int position, const PlAttributedString& other);
    void remove(int start, int length);
    PlAttributedString substring(int start, int length) const;

    // Questions the store asks.
    bool containsListsOrTables() const;
    // Every attachment in text order, one per attachment character.
    QList<PlTextAttachmentPtr> allAttachments() const;
    bool hasAttachments() const;

    // Equal text and attributes (attachments, lists and tables by value), and the same paragraphs
    // share lists and table cells in both.
    bool operator==(const PlAttributedString& other) const;
    bool operator!=(const PlAttributedString& other) const { return !(*this == other); }

    // A short readable dump of text and attributes, for test failure messages.
    QString debugDescription() const;

    static constexpr char16_t attachmentCharacter = u'\uFFFC';

private:
    // An attribute set shared by the runs that carry it, and copied only when one of them is
    // changed: a long text of a few styles holds each style once, not once per run.
    template <typename T> class Shared
    {
    public:
        Shared(const T& value = T()) : m_d(new Node(value)) {}
        const T& operator*() const { return m_d->value; }
        const T* operator->() const { return &m_d->value; }
        operator const T&() const { return m_d->value; }
        // The value for changing, copied first when another run shares it.
        T& edit() { return m_d->value; }
        bool isSameObject(const Shared& other) const { return m_d == other.m_d; }

    private:
        struct Node : QSharedData
        {
            explicit Node(const T& v) : value(v) {}
            T value;
        };
        QSharedDataPointer<Node> m_d;
    };
    struct CharRun
    {
        int length;
        Shared<PlCharAttributes> attributes;
    };
    struct ParagraphRun
    {
        int length;
        Shared<PlParagraphAttributes> attributes;
    };

public:
    // Builds a string from its runs, given in order, and then its whole text, which is taken
    // rather than copied: for readers of long documents, which would otherwise hold the text
    // twice. Each style is given once and then named by the number it was given, so the runs of
    // one style share its attributes. Neighbouring runs are joined as append() joins them, and
    // every paragraph takes the attributes of its first character.
    class Assembler
    {
    public:
        int addCharacterStyle(const PlCharAttributes& attributes);
        int addParagraphStyle(const PlParagraphAttributes& attributes);
        // Room for about this many runs, when the reader knows (a hint).
        void reserveRuns(qsizetype count);
        void addRun(int length, int characterStyle, int paragraphStyle);
        // The string of `text`, as long as the runs together (else `text` alone, plain).
        PlAttributedString take(QString text);

    private:
        QList<Shared<PlCharAttributes>> m_characterStyles;
        QList<Shared<PlParagraphAttributes>> m_paragraphStyles;
        QList<CharRun> m_charRuns;
        QList<ParagraphRun> m_paragraphRuns;
        int m_length = 0;
    };

private:
    const QList<int>& paragraphStarts() const;
    void fixParagraphs();
    void normaliseCharRuns();
    void normaliseParagraphRuns();

    QString m_text;
    // Both lists cover the text exactly. Paragraph runs are kept so that every paragraph lies in
    // one run (the attributes of its first character).
    QList<CharRun> m_charRuns;
    QList<ParagraphRun> m_paragraphRuns;
    mutable QList<int> m_paragraphStarts; // start of every paragraph, built when first asked
    mutable bool m_paragraphStartsValid = false;
};

Q_DECLARE_METATYPE(PlCharAttributes)
Q_DECLARE_METATYPE(PlParagraphAttributes)
Q_DECLARE_METATYPE(PlAttributedString)
