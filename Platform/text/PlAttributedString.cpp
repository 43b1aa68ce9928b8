/*
 * Stores text as one string beside two run lists, one for character attributes and one for
 * paragraph attributes, where the run lengths of each list add up to the text length. Runs hold no
 * positions, so readers walk a list from its start and sum lengths. Range edits clamp their range,
 * splice runs through replaceRuns() and then join equal neighbours again. Edits that change the
 * text alter the string first, because normaliseCharRuns() and fixParagraphs() read its
 * characters. Equality has two strengths: operator== compares lists and tables by content, while
 * isIdenticalTo() wants the very same objects, and the latter decides whether paragraph runs join.
 */
#include "PlAttributedString.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace {

// Attachments match when they are the same object or have equal contents; a null one matches only
// another null.
bool sameAttachment(const PlTextAttachmentPtr& a, const PlTextAttachmentPtr& b)
{
    if (a == b)
        return true;
    return a && b && *a == *b;
}

// The same rule for any shared value, such as a list or a table: the pointer test comes first and
// spares the deep comparison.
template <typename T> bool sameValue(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b)
{
    if (a == b)
        return true;
    return a && b && *a == *b;
}

// Run-list helpers. A run list covers a text exactly; each run has a `length`.

// Makes sure a run starts at `position` and returns its index (runs.size() at the end).
template <typename Run> qsizetype splitRunsAt(QList<Run>& runs, int position)
{
    // With runs of 3 and 4, position 5 falls in the second run, which becomes 2 and 2, and the
    // result is index 2. A position already on an edge splits nothing, so asking twice for one
    // position gives the same index.
    int start = 0;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (position == start)
            return i;
        const int end = start + runs[i].length;
        if (position < end) {
            // The tail is copied before the run is shortened, so both halves keep the attributes
            // and their lengths still add up to the old length.
            Run tail = runs[i];
            tail.length = end - position;
            runs[i].length = position - start;
            runs.insert(i + 1, tail);
            return i + 1;
        }
        start = end;
    }
    return runs.size();
}

// Copies the parts of the runs that lie in the range, cutting the outer ones. Runs of 3 and 4
// sliced from 2 for 4 characters give pieces of 1 and 3; a zero length gives an empty list.
template <typename Run> QList<Run> sliceRuns(const QList<Run>& runs, int from, int length)
{
    QList<Run> result;
    int start = 0;
    const int to = from + length;
    for (const Run& run : runs) {
        const int end = start + run.length;
        const int a = std::max(start, from);
        const int b = std::min(end, to);
        if (a < b) {
            Run piece = run;
            piece.length = b - a;
            result.append(piece);
        }
        if (end >= to)
            break;
        start = end;
    }
    return result;
}

// Replaces the runs covering [from, from + length) with `replacement` (of any total length).
template <typename Run>
void replaceRuns(QList<Run>& runs, int from, int length, const QList<Run>& replacement)
{
    // The start is split before the end. Splitting at the later position only inserts behind
    // `first`, so that index stays right; in the other order the split at the start could shift
    // `last`. With length 0 both calls return the same index, nothing is removed and the
    // replacement is purely inserted.
    const qsizetype first = splitRunsAt(runs, from);
    const qsizetype last = splitRunsAt(runs, from + length);
    runs.remove(first, last - first);
    for (qsizetype i = 0; i < replacement.size(); ++i)
        runs.insert(first + i, replacement[i]);
}

// Whether two neighbouring character runs are one run: equal attributes, and no attachment
// (every attachment character is a run of its own).
template <typename Shared> bool joinsCharacters(const Shared& a, const Shared& b)
{
    // The object test is a shortcut: runs that share one attributes object need no field-by-field
    // comparison.
    return !a->attachment && !b->attachment && (a.isSameObject(b) || *a == *b);
}

// Whether two neighbouring paragraph runs are one: the same paragraph style.
template <typename Shared> bool joinsParagraphs(const Shared& a, const Shared& b)
{
    // Identity matters here rather than equality: paragraphs whose lists look alike but are
    // separate objects must stay separate runs, or one of the two lists would be lost in the join.
    return a.isSameObject(b) || a->isIdenticalTo(*b);
}

// Lower-case roman numeral, built greedily from the largest value down: 1994 takes m, cm, xc and
// iv. Numbers outside 1 to 3999 come back as plain digits.
QString romanNumeral(int number)
{
    if (number <= 0 || number >= 4000)
        return QString::number(number);
    // The two tables run in parallel, and the loop bound of 13 is their length; the subtractive
    // pairs such as 900 and 4 must stand in descending order among the rest for the greedy walk to
    // work.
    static const int values[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
    static const char* const letters[] = {"m",  "cm", "d",  "cd", "c",  "xc", "l",
                                          "xl", "x",  "ix", "v",  "iv", "i"};
    QString result;
    for (int i = 0; i < 13; ++i) {
        while (number >= values[i]) {
            result += QLatin1String(letters[i]);
            number -= values[i];
        }
    }
    return result;
}

// Letters counted as a to z, then aa, ab and so on; zero and negative numbers come back as digits.
QString alphabetic(int number)
{
    if (number <= 0)
        return QString::number(number);
    QString result;
    while (number > 0) {
        // This numbering has no zero digit, so one is taken off before each division. For 28: 27
        // gives 'b' and leaves 1, then 0 gives 'a', which makes "ab"; 26 gives just "z".
        --number;
        result.prepend(QChar(u'a' + number % 26));
        number /= 26;
    }
    return result;
}

// Used for the debug text only; the alpha comes first, as in #aarrggbb.
QString colourText(const QColor& colour)
{
    return colour.isValid() ? colour.name(QColor::HexArgb) : QStringLiteral("none");
}

} // namespace

// ---- attribute values ----

bool PlCharAttributes::operator==(const PlCharAttributes& other) const
{
    // The attachment is compared by content, so two texts holding separate but equal attachment
    // objects can still be equal.
    return family == other.family && pointSize == other.pointSize && bold == other.bold &&
           italic == other.italic && underline == other.underline && strikethrough == other.strikethrough &&
           foreground == other.foreground && background == other.background &&
           superscript == other.superscript && link == other.link && shadow == other.shadow &&
           sameAttachment(attachment, other.attachment);
}

// The name between the braces: "({decimal})" gives "decimal". Without a complete pair of braces
// the token is empty.
QString PlTextList::markerToken() const
{
    const qsizetype open = markerFormat.indexOf(u'{');
    // The search starts behind the opening brace, so a closing brace that stands earlier in the
    // prefix is not taken for the end of the token.
    const qsizetype close = markerFormat.indexOf(u'}', open + 1);
    if (open < 0 || close < 0)
        return {};
    return markerFormat.mid(open + 1, close - open - 1);
}

// A format without an opening brace is all prefix, so markerForItemNumber() shows it literally for
// every item.
QString PlTextList::markerPrefix() const
{
    const qsizetype open = markerFormat.indexOf(u'{');
    return open < 0 ? markerFormat : markerFormat.left(open);
}

QString PlTextList::markerSuffix() const
{
    const qsizetype open = markerFormat.indexOf(u'{');
    const qsizetype close = markerFormat.indexOf(u'}', open + 1);
    return open < 0 || close < 0 ? QString() : markerFormat.mid(close + 1);
}

// Puts the marker between prefix and suffix: "{lower-roman}." with item 4 gives "iv.". The bullet
// tokens ignore the number. Tokens are matched case-sensitively, and an unknown one leaves just
// the prefix and suffix.
QString PlTextList::markerForItemNumber(int itemNumber) const
{
    const QString token = markerToken();
    QString marker;
    if (token == QLatin1String("disc"))
        marker = QStringLiteral("\u2022");
    else if (token == QLatin1String("circle"))
        marker = QStringLiteral("\u25E6");
    else if (token == QLatin1String("square"))
        marker = QStringLiteral("\u25AA");
    else if (token == QLatin1String("hyphen"))
        marker = QStringLiteral("\u2043");
    else if (token == QLatin1String("check"))
        marker = QStringLiteral("\u2713");
    else if (token == QLatin1String("box"))
        marker = QStringLiteral("\u25FB");
    else if (token == QLatin1String("diamond"))
        marker = QStringLiteral("\u25C6");
    else if (token == QLatin1String("decimal"))
        marker = QString::number(itemNumber);
    else if (token == QLatin1String("lower-alpha") || token == QLatin1String("lower-latin"))
        marker = alphabetic(itemNumber);
    else if (token == QLatin1String("upper-alpha") || token == QLatin1String("upper-latin"))
        marker = alphabetic(itemNumber).toUpper();
    else if (token == QLatin1String("lower-roman"))
        marker = romanNumeral(itemNumber);
    else if (token == QLatin1String("upper-roman"))
        marker = romanNumeral(itemNumber).toUpper();
    else if (token == QLatin1String("octal"))
        marker = QString::number(itemNumber, 8);
    else if (token == QLatin1String("lower-hexadecimal"))
        marker = QString::number(itemNumber, 16);
    else if (token == QLatin1String("upper-hexadecimal"))
        marker = QString::number(itemNumber, 16).toUpper();
    return markerPrefix() + marker + markerSuffix();
}

// The table is compared by pointer and the spans and colours are left out, so this tells whether
// two blocks sit at the same starting cell of one table object, not whether they look alike.
bool PlTextTableBlock::isSameCell(const PlTextTableBlock& other) const
{
    return table == other.table && startingRow == other.startingRow && startingColumn == other.startingColumn;
}

// Unlike isSameCell(), this compares the table by content and takes in the spans and the look of
// the cell.
bool PlTextTableBlock::operator==(const PlTextTableBlock& other) const
{
    return sameValue(table, other.table) && startingRow == other.startingRow && rowSpan == other.rowSpan &&
           startingColumn == other.startingColumn && columnSpan == other.columnSpan && width == other.width &&
           backgroundColor == other.backgroundColor && borderWidth == other.borderWidth &&
           borderColor == other.borderColor;
}

namespace {

// The part shared by both comparisons below. It checks the sizes of the list and block arrays but
// not their elements, which lets the callers index both sides with one counter.
bool sameParagraphFields(const PlParagraphAttributes& a, const PlParagraphAttributes& b)
{
    return a.alignment == b.alignment && a.firstLineHeadIndent == b.firstLineHeadIndent &&
           a.headIndent == b.headIndent && a.tailIndent == b.tailIndent &&
           a.paragraphSpacingBefore == b.paragraphSpacingBefore && a.paragraphSpacing == b.paragraphSpacing &&
           a.lineSpacing == b.lineSpacing && a.lineHeightMultiple == b.lineHeightMultiple &&
           a.tabStops == b.tabStops && a.textLists.size() == b.textLists.size() &&
           a.textBlocks.size() == b.textBlocks.size();
}

} // namespace

// Equality by content: lists and tables may be different objects as long as their values agree.
// Whether they are shared in the same pattern across a whole text is checked by
// PlAttributedString::operator==.
bool PlParagraphAttributes::operator==(const PlParagraphAttributes& other) const
{
    if (!sameParagraphFields(*this, other))
        return false;
    for (qsizetype i = 0; i < textLists.size(); ++i) {
        if (!sameValue(textLists[i], other.textLists[i]))
            return false;
    }
    return textBlocks == other.textBlocks;
}

bool PlParagraphAttributes::isIdenticalTo(const PlParagraphAttributes& other) const
{
    // Comparing `textLists` directly compares the shared pointers, so equal lists held in separate
    // objects count as different.
    if (!sameParagraphFields(*this, other) || textLists != other.textLists)
        return false;
    for (qsizetype i = 0; i < textBlocks.size(); ++i) {
        // The table pointers must agree first; the block comparison then covers the remaining cell
        // fields.
        if (textBlocks[i].table != other.textBlocks[i].table || !(textBlocks[i] == other.textBlocks[i]))
            return false;
    }
    return true;
}

// ---- the attributed string ----

PlAttributedString::PlAttributedString() = default;

PlAttributedString::PlAttributedString(const QString& text, const PlCharAttributes& attributes,
                                       const PlParagraphAttributes& paragraph)
{
    append(text, attributes, paragraph);
}

// Adds the start positions that the stored runs lack, by summing lengths in order.
QList<PlAttributedString::Run> PlAttributedString::runs() const
{
    QList<Run> result;
    result.reserve(m_charRuns.size());
    int start = 0;
    for (const CharRun& run : m_charRuns) {
        result.append(Run{start, run.length, run.attributes});
        start += run.length;
    }
    return result;
}

// Walks the runs until one ends behind `index`. At or past the end of the text it returns default
// attributes, with the run start set to the text length and the run length to 0. Either out
// pointer may be null.
PlCharAttributes PlAttributedString::attributesAt(int index, int* runStart, int* runLength) const
{
    int start = 0;
    for (const CharRun& run : m_charRuns) {
        if (index < start + run.length) {
            if (runStart)
                *runStart = start;
            if (runLength)
                *runLength = run.length;
            return run.attributes;
        }
        start += run.length;
    }
    if (runStart)
        *runStart = length();
    if (runLength)
        *runLength = 0;
    return {};
}

void PlAttributedString::setAttributes(int start, int length, const PlCharAttributes& attributes)
{
    // The start is clamped first, since the room left for the length depends on it.
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    if (length == 0)
        return;
    // The old attributes of the range are replaced whole, attachments included; use
    // modifyAttributes() to keep the other fields. The new run has exactly the length it replaces,
    // so the list still covers the text.
    replaceRuns(m_charRuns, start, length, QList<CharRun>{CharRun{length, attributes}});
    normaliseCharRuns();
}

// Calls `change` once for each run piece in the range, not once per character, and works on sliced
// copies. Each piece keeps its own other attributes, so turning on bold across a mixed range
// leaves fonts and links alone.
void PlAttributedString::modifyAttributes(int start, int length,
                                          const std::function<void(PlCharAttributes&)>& change)
{
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    if (length == 0)
        return;
    QList<CharRun> pieces = sliceRuns(m_charRuns, start, length);
    for (CharRun& piece : pieces)
        change(piece.attributes.edit());
    replaceRuns(m_charRuns, start, length, pieces);
    // The change may have made neighbours equal, or set an attachment on several characters, so
    // the runs are brought back into form.
    normaliseCharRuns();
}

int PlAttributedString::paragraphCount() const
{
    return int(paragraphStarts().size());
}

// Built on first use and kept until an edit clears the flag. There is always a first entry of 0,
// so an empty text has one paragraph, and a final newline opens an empty last one: "a\nb\n" gives
// 0, 2, 4. The reference is to the cache itself, so its contents change with later edits.
const QList<int>& PlAttributedString::paragraphStarts() const
{
    if (!m_paragraphStartsValid) {
        m_paragraphStarts.clear();
        m_paragraphStarts.append(0);
        for (int i = 0; i < m_text.size(); ++i) {
            if (m_text.at(i) == u'\n')
                m_paragraphStarts.append(i + 1);
        }
        m_paragraphStartsValid = true;
    }
    return m_paragraphStarts;
}

// Finds the first start beyond the position and steps back one. With starts 0 and 2, position 1
// gives paragraph 0 and position 2 gives paragraph 1. Negative positions give 0, and positions
// past the end give the last paragraph.
int PlAttributedString::paragraphIndexAt(int position) const
{
    const QList<int>& starts = paragraphStarts();
    const auto it = std::upper_bound(starts.begin(), starts.end(), position);
    return int(std::max<qsizetype>(0, (it - starts.begin()) - 1));
}

int PlAttributedString::paragraphStart(int paragraphIndex) const
{
    // An index out of range gives the text length, which paragraphAttributes() then treats like an
    // empty last paragraph.
    const QList<int>& starts = paragraphStarts();
    if (paragraphIndex < 0 || paragraphIndex >= starts.size())
        return length();
    return starts[paragraphIndex];
}

// The length counts the closing newline, so the lengths of all paragraphs add up to the text
// length.
int PlAttributedString::paragraphLength(int paragraphIndex) const
{
    const QList<int>& starts = paragraphStarts();
    if (paragraphIndex < 0 || paragraphIndex >= starts.size())
        return 0;
    const int end = paragraphIndex + 1 < starts.size() ? starts[paragraphIndex + 1] : length();
    return end - starts[paragraphIndex];
}

PlParagraphAttributes PlAttributedString::paragraphAttributes(int paragraphIndex) const
{
    const int start = paragraphStart(paragraphIndex);
    // An empty last paragraph has no character and hence no run that could hold attributes, so it
    // reports the defaults.
    if (start >= length())
        return {};
    int runStart = 0;
    for (const ParagraphRun& run : m_paragraphRuns) {
        if (start < runStart + run.length)
            return run.attributes;
        runStart += run.length;
    }
    return {};
}

QList<PlParagraphAttributes> PlAttributedString::allParagraphAttributes() const
{
    QList<PlParagraphAttributes> result;
    const QList<const PlParagraphAttributes*> shared = allParagraphAttributesShared();
    result.reserve(shared.size());
    for (const PlParagraphAttributes* attributes : shared)
        result.append(*attributes);
    return result;
}

// One pointer per paragraph, without copying attributes. The pointers lead into this text's runs,
// so use them before the text is changed or destroyed.
QList<const PlParagraphAttributes*> PlAttributedString::allParagraphAttributesShared() const
{
    static const PlParagraphAttributes none;
    const QList<int>& starts = paragraphStarts();
    QList<const PlParagraphAttributes*> result;
    result.reserve(starts.size());
    qsizetype run = 0;
    int runStart = 0;
    for (const int start : starts) {
        // Starts and runs are both in text order, so the run index only moves forward and the
        // whole walk is linear instead of a fresh search for each paragraph.
        while (run < m_paragraphRuns.size() && runStart + m_paragraphRuns[run].length <= start) {
            runStart += m_paragraphRuns[run].length;
            ++run;
        }
        result.append(start < length() && run < m_paragraphRuns.size() ? &*m_paragraphRuns[run].attributes
                                                                       : &none);
    }
    return result;
}

void PlAttributedString::setParagraphAttributes(int paragraphIndex, const PlParagraphAttributes& attributes)
{
    const int start = paragraphStart(paragraphIndex);
    const int length = paragraphLength(paragraphIndex);
    // An empty last paragraph or an index out of range has no characters to carry the attributes,
    // so the call does nothing.
    if (length == 0)
        return;
    replaceRuns(m_paragraphRuns, start, length, QList<ParagraphRun>{ParagraphRun{length, attributes}});
    normaliseParagraphRuns();
}

// Widens the range to whole paragraphs, since the characters of a paragraph must share one set of
// attributes. A zero length still picks the paragraph at `start`.
void PlAttributedString::setParagraphAttributes(int start, int length,
                                                const PlParagraphAttributes& attributes)
{
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    const int first = paragraphIndexAt(start);
    // Looks up the last character in the range, not the position behind it. In "a\nb", a range of
    // 0 to 2 ends just after the newline and so must not reach the second paragraph.
    const int last = paragraphIndexAt(start + std::max(0, length - 1));
    const int from = paragraphStart(first);
    const int to = paragraphStart(last) + paragraphLength(last);
    if (to <= from)
        return;
    replaceRuns(m_paragraphRuns, from, to - from, QList<ParagraphRun>{ParagraphRun{to - from, attributes}});
    normaliseParagraphRuns();
}

void PlAttributedString::append(const QString& text, const PlCharAttributes& attributes,
                                const PlParagraphAttributes& paragraph)
{
    if (text.isEmpty())
        return;
    PlAttributedString piece;
    piece.m_text = text;
    piece.m_charRuns.append(CharRun{int(text.size()), attributes});
    piece.m_paragraphRuns.append(ParagraphRun{int(text.size()), paragraph});
    // Needed when `attributes` carries an attachment: the single run is cut into one run per
    // character, or loses the attachment where the text has other characters.
    piece.normaliseCharRuns();
    append(piece);
}

// Adds one placeholder character that carries the attachment. The caller's attributes are copied,
// so the other formatting is kept.
void PlAttributedString::appendAttachment(const PlTextAttachmentPtr& attachment,
                                          const PlCharAttributes& attributes,
                                          const PlParagraphAttributes& paragraph)
{
    PlCharAttributes withAttachment = attributes;
    withAttachment.attachment = attachment;
    append(QString(QChar(attachmentCharacter)), withAttachment, paragraph);
}

// Joins only at the seam, as both sides are already in normal form; the cost then depends on the
// added text and not on the existing one.
void PlAttributedString::append(const PlAttributedString& other)
{
    if (other.isEmpty())
        return;
    const int oldLength = length();
    // Taken before the text and runs grow, since afterwards the last character and last run would
    // belong to the added text.
    const bool lastParagraphHasText = oldLength > 0 && m_text.back() != u'\n';
    const Shared<PlParagraphAttributes> lastParagraph =
        lastParagraphHasText ? m_paragraphRuns.back().attributes : Shared<PlParagraphAttributes>();

    m_text += other.m_text;
    // A valid cache is extended rather than dropped, so repeated appends do not rescan the text.
    // Adding "b\nc" to "a\n" finds the newline at 1 and records 2 + 1 + 1 = 4, where "c" starts.
    // An invalid cache is left for paragraphStarts() to rebuild.
    if (m_paragraphStartsValid) {
        for (int i = 0; i < other.m_text.size(); ++i) {
            if (other.m_text.at(i) == u'\n')
                m_paragraphStarts.append(oldLength + i + 1);
        }
    }

    // Character runs: join at the seam.
    for (const CharRun& run : other.m_charRuns) {
        if (!m_charRuns.isEmpty() && joinsCharacters(m_charRuns.back().attributes, run.attributes))
            m_charRuns.back().length += run.length;
        else
            m_charRuns.append(run);
    }

    // Paragraph runs: the appended text up to its first paragraph end joins our last paragraph,
    // which keeps its attributes when it already has characters.
    QList<ParagraphRun> incoming = other.m_paragraphRuns;
    if (lastParagraphHasText) {
        const qsizetype newline = other.m_text.indexOf(u'\n');
        // For "ab" plus "c\nd" this is 2: "c" and its newline take the attributes of "ab", while
        // "d" keeps its own. Without a newline the whole added text joins the old paragraph.
        const int joined = newline < 0 ? other.length() : int(newline) + 1;
        replaceRuns(incoming, 0, joined, QList<ParagraphRun>{ParagraphRun{joined, lastParagraph}});
    }
    for (const ParagraphRun& run : incoming) {
        if (!m_paragraphRuns.isEmpty() && joinsParagraphs(m_paragraphRuns.back().attributes, run.attributes))
            m_paragraphRuns.back().length += run.length;
        else
            m_paragraphRuns.append(run);
    }
}

// Returns the index that addRun() expects. Runs added with the same index share one attributes
// object, which makes the join test cheap.
int PlAttributedString::Assembler::addCharacterStyle(const PlCharAttributes& attributes)
{
    m_characterStyles.append(Shared<PlCharAttributes>(attributes));
    return int(m_characterStyles.size()) - 1;
}

int PlAttributedString::Assembler::addParagraphStyle(const PlParagraphAttributes& attributes)
{
    m_paragraphStyles.append(Shared<PlParagraphAttributes>(attributes));
    return int(m_paragraphStyles.size()) - 1;
}

void PlAttributedString::Assembler::reserveRuns(qsizetype count)
{
    m_charRuns.reserve(count);
}

// The indexes must come from the two add-style calls made since the last take(). Lengths of zero
// or less are skipped, and neighbours that match are joined at once, so the lists stay short while
// a long text is built.
void PlAttributedString::Assembler::addRun(int length, int characterStyle, int paragraphStyle)
{
    if (length <= 0)
        return;
    m_length += length;
    const Shared<PlCharAttributes>& attributes = m_characterStyles.at(characterStyle);
    if (!m_charRuns.isEmpty() && joinsCharacters(m_charRuns.back().attributes, attributes))
        m_charRuns.back().length += length;
    else
        m_charRuns.append(CharRun{length, attributes});
    // The paragraph style is recorded as given, even if it changes in the middle of a paragraph;
    // take() evens that out once the text is known.
    const Shared<PlParagraphAttributes>& paragraph = m_paragraphStyles.at(paragraphStyle);
    if (!m_paragraphRuns.isEmpty() && joinsParagraphs(m_paragraphRuns.back().attributes, paragraph))
        m_paragraphRuns.back().length += length;
    else
        m_paragraphRuns.append(ParagraphRun{length, paragraph});
}

// Hands over the finished text and empties the assembler for another use; style indexes given out
// earlier are then no longer valid.
PlAttributedString PlAttributedString::Assembler::take(QString text)
{
    const int length = std::exchange(m_length, 0);
    QList<CharRun> charRuns = std::exchange(m_charRuns, {});
    QList<ParagraphRun> paragraphRuns = std::exchange(m_paragraphRuns, {});
    m_characterStyles.clear();
    m_paragraphStyles.clear();
    // Runs that do not add up to the text length cannot describe it, so the formatting is dropped
    // and the text is returned with default attributes.
    if (text.size() != length)
        return PlAttributedString(text);
    // A text built by appending has room to spare; giving it back moves no character.
    text.squeeze();
    PlAttributedString result;
    result.m_text = std::move(text);
    result.m_charRuns = std::move(charRuns);
    result.m_paragraphRuns = std::move(paragraphRuns);
    result.normaliseCharRuns();
    // Only now can paragraph ends be found, so runs that change inside a paragraph are made
    // uniform here.
    result.fixParagraphs();
    return result;
}

void PlAttributedString::insert(int position, const PlAttributedString& other)
{
    position = std::clamp(position, 0, length());
    // At the end append() applies instead: it can extend the cached paragraph starts and joins
    // runs only at the seam.
    if (position == length()) {
        append(other);
        return;
    }
    if (other.isEmpty())
        return;
    m_text.insert(position, other.m_text);
    m_paragraphStartsValid = false;
    replaceRuns(m_charRuns, position, 0, other.m_charRuns);
    replaceRuns(m_paragraphRuns, position, 0, other.m_paragraphRuns);
    normaliseCharRuns();
    // An insertion can leave mixed paragraphs. Putting "x\ny" between the letters of "ab" gives
    // "ax\nyb", where the first paragraph keeps the attributes of "a" and the second takes those
    // of "y". Text inserted at the start of a paragraph brings its own attributes to it.
    fixParagraphs();
}

void PlAttributedString::remove(int start, int length)
{
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    if (length == 0)
        return;
    m_text.remove(start, length);
    m_paragraphStartsValid = false;
    replaceRuns(m_charRuns, start, length, {});
    replaceRuns(m_paragraphRuns, start, length, {});
    normaliseCharRuns();
    // Removing a newline merges two paragraphs, and the merged one takes the attributes of its
    // first remaining character: "ab\ncd" without "b\n" becomes "acd" with those of "a".
    fixParagraphs();
}

// Slices text and both run lists alike. Pieces of normal runs need no further joining, and
// paragraph attributes still refer to the same list and table objects as the source.
PlAttributedString PlAttributedString::substring(int start, int length) const
{
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    PlAttributedString result;
    result.m_text = m_text.mid(start, length);
    result.m_charRuns = sliceRuns(m_charRuns, start, length);
    // A slice of uniform paragraphs is uniform again.
    result.m_paragraphRuns = sliceRuns(m_paragraphRuns, start, length);
    return result;
}

bool PlAttributedString::containsListsOrTables() const
{
    for (const ParagraphRun& run : m_paragraphRuns) {
        if (!run.attributes->textLists.isEmpty() || !run.attributes->textBlocks.isEmpty())
            return true;
    }
    return false;
}

// In text order, one entry per attachment character, so an object used twice appears twice.
QList<PlTextAttachmentPtr> PlAttributedString::allAttachments() const
{
    QList<PlTextAttachmentPtr> result;
    for (const CharRun& run : m_charRuns) {
        if (run.attributes->attachment)
            result.append(run.attributes->attachment);
    }
    return result;
}

bool PlAttributedString::hasAttachments() const
{
    return std::any_of(m_charRuns.begin(), m_charRuns.end(),
                       [](const CharRun& run) { return bool(run.attributes->attachment); });
}

// Compares run by run, which works because equal neighbours have been joined and equal formatting
// is therefore cut at the same places.
bool PlAttributedString::operator==(const PlAttributedString& other) const
{
    if (m_text != other.m_text || m_charRuns.size() != other.m_charRuns.size() ||
        m_paragraphRuns.size() != other.m_paragraphRuns.size())
        return false;
    for (qsizetype i = 0; i < m_charRuns.size(); ++i) {
        if (m_charRuns[i].length != other.m_charRuns[i].length ||
            *m_charRuns[i].attributes != *other.m_charRuns[i].attributes)
            return false;
    }
    // Lists and tables must correspond one to one: a list shared by two paragraphs here must be
    // one list there too.
    QHash<const void*, const void*> forward;
    // Both directions are needed: the forward map alone would accept two separate lists here that
    // are a single list there.
    QHash<const void*, const void*> backward;
    auto correspond = [&](const void* a, const void* b) {
        const auto f = forward.constFind(a);
        const auto g = backward.constFind(b);
        // A pair seen for the first time is recorded; later, each side must lead to the other. If
        // A was paired with X, meeting A with Y fails, even when X and Y have equal contents.
        if (f == forward.constEnd() && g == backward.constEnd()) {
            forward.insert(a, b);
            backward.insert(b, a);
            return true;
        }
        return f != forward.constEnd() && g != backward.constEnd() && f.value() == b && g.value() == a;
    };
    for (qsizetype i = 0; i < m_paragraphRuns.size(); ++i) {
        const PlParagraphAttributes& a = m_paragraphRuns[i].attributes;
        const PlParagraphAttributes& b = other.m_paragraphRuns[i].attributes;
        if (m_paragraphRuns[i].length != other.m_paragraphRuns[i].length || a != b)
            return false;
        // The attribute comparison above has already shown the sizes to be equal, so one index
        // serves both sides.
        for (qsizetype k = 0; k < a.textLists.size(); ++k) {
            if (!correspond(a.textLists[k].get(), b.textLists[k].get()))
                return false;
        }
        for (qsizetype k = 0; k < a.textBlocks.size(); ++k) {
            if (!correspond(a.textBlocks[k].table.get(), b.textBlocks[k].table.get()))
                return false;
        }
    }
    return true;
}

// One line per character run, then one per paragraph run, with half-open ranges. Lists and tables
// are printed with their addresses, which shows whether paragraphs share an object but makes the
// output differ between program runs.
QString PlAttributedString::debugDescription() const
{
    QStringList lines;
    for (const Run& run : runs()) {
        const PlCharAttributes& a = run.attributes;
        QStringList parts;
        if (!a.family.isEmpty())
            parts << a.family;
        if (a.pointSize != 0)
            parts << QStringLiteral("%1pt").arg(a.pointSize);
        if (a.bold)
            parts << QStringLiteral("bold");
        if (a.italic)
            parts << QStringLiteral("italic");
        if (a.underline != PlLineStyle::None)
            parts << QStringLiteral("underline=%1").arg(int(a.underline));
        if (a.strikethrough != PlLineStyle::None)
            parts << QStringLiteral("strike=%1").arg(int(a.strikethrough));
        if (a.foreground.isValid())
            parts << QStringLiteral("fg=") + colourText(a.foreground);
        if (a.background.isValid())
            parts << QStringLiteral("bg=") + colourText(a.background);
        if (a.superscript)
            parts << QStringLiteral("super=%1").arg(a.superscript);
        if (!a.link.isEmpty())
            parts << QStringLiteral("link=") + a.link;
        if (a.shadow)
            parts << QStringLiteral("shadow(%1,%2,%3,%4)")
                         .arg(a.shadow->offset.x())
                         .arg(a.shadow->offset.y())
                         .arg(a.shadow->blurRadius)
                         .arg(colourText(a.shadow->color));
        if (a.attachment)
            parts << QStringLiteral("attachment=%1(%2 bytes)")
                         .arg(a.attachment->fileName)
                         .arg(a.attachment->contents.size());
        // The text and the attributes go into one arg() call, which fills both places in a single
        // pass, so a "%4" inside the text is not taken for a placeholder. Newlines are escaped to
        // keep each run on one line.
        lines << QStringLiteral("[%1,%2) \"%3\" %4")
                     .arg(run.start)
                     .arg(run.start + run.length)
                     .arg(m_text.mid(run.start, run.length).replace(u'\n', QStringLiteral("\\n")),
                          parts.join(u' '));
    }
    int start = 0;
    for (const ParagraphRun& run : m_paragraphRuns) {
        const PlParagraphAttributes& p = run.attributes;
        QStringList parts;
        parts << QStringLiteral("align=%1 indents=%2/%3/%4 spacing=%5/%6/%7/%8 tabs=%9")
                     .arg(int(p.alignment))
                     .arg(p.firstLineHeadIndent)
                     .arg(p.headIndent)
                     .arg(p.tailIndent)
                     .arg(p.paragraphSpacingBefore)
                     .arg(p.paragraphSpacing)
                     .arg(p.lineSpacing)
                     .arg(p.lineHeightMultiple)
                     .arg(p.tabStops.size());
        for (const PlTextListPtr& list : p.textLists)
            parts << QStringLiteral("list@%1(%2,%3)")
                         .arg(quintptr(list.get()), 0, 16)
                         .arg(list ? list->markerFormat : QString())
                         .arg(list ? list->startingItemNumber : 0);
        for (const PlTextTableBlock& block : p.textBlocks)
            parts << QStringLiteral("cell@%1(r%2+%3 c%4+%5 w%6 bg=%7 b=%8 %9)")
                         .arg(quintptr(block.table.get()), 0, 16)
                         .arg(block.startingRow)
                         .arg(block.rowSpan)
                         .arg(block.startingColumn)
                         .arg(block.columnSpan)
                         .arg(block.width)
                         .arg(colourText(block.backgroundColor))
                         .arg(block.borderWidth)
                         .arg(colourText(block.borderColor));
        lines << QStringLiteral("para [%1,%2) %3").arg(start).arg(start + run.length).arg(parts.join(u' '));
        start += run.length;
    }
    return lines.join(u'\n');
}

// Restores the rules for character runs: no empty runs, one run per attachment character, no
// attachment on other characters, and no equal neighbours. The text must already match the runs,
// since characters are looked up by run position.
void PlAttributedString::normaliseCharRuns()
{
    // One run per attachment character: a longer run that carries one is cut into single
    // characters first (rare: only a caller's setAttributes() makes such a run).
    if (std::any_of(m_charRuns.cbegin(), m_charRuns.cend(),
                    [](const CharRun& run) { return run.attributes->attachment && run.length > 1; })) {
        QList<CharRun> single;
        single.reserve(m_charRuns.size());
        for (const CharRun& run : std::as_const(m_charRuns)) {
            if (!run.attributes->attachment) {
                single.append(run);
                continue;
            }
            for (int i = 0; i < run.length; ++i)
                single.append(CharRun{1, run.attributes});
        }
        m_charRuns = std::move(single);
    }
    // Then joined in place: a long text's runs are not held twice.
    qsizetype kept = 0;
    // Position of the current run in the text. As attachment runs are one character long by now,
    // looking at the character here decides for the whole run.
    int start = 0;
    for (qsizetype i = 0; i < m_charRuns.size(); ++i) {
        CharRun& run = m_charRuns[i];
        if (run.length <= 0)
            continue;
        // The attribute means nothing on other characters.
        if (run.attributes->attachment && m_text.at(start) != QChar(attachmentCharacter))
            run.attributes.edit().attachment.reset();
        start += run.length;
        // `kept` counts the finished runs at the front of the list. With lengths 2, 3 and 4, where
        // the first two match, the second is added to slot 0, which becomes 5, and the third moves
        // to slot 1. The attachment is cleared before this test, so a run that lost it can still
        // join.
        if (kept > 0 && joinsCharacters(m_charRuns[kept - 1].attributes, run.attributes))
            m_charRuns[kept - 1].length += run.length;
        else if (kept++ != i)
            m_charRuns[kept - 1] = std::move(run);
    }
    // Cuts off the slots whose runs were joined, moved forward or empty.
    m_charRuns.resize(kept);
}

// Joins identical neighbours and drops empty runs without looking at the text. That is enough
// after a change covering whole paragraphs; when run edges may fall inside a paragraph,
// fixParagraphs() is needed.
void PlAttributedString::normaliseParagraphRuns()
{
    QList<ParagraphRun> result;
    result.reserve(m_paragraphRuns.size());
    for (const ParagraphRun& run : std::as_const(m_paragraphRuns)) {
        if (run.length <= 0)
            continue;
        if (!result.isEmpty() && joinsParagraphs(result.back().attributes, run.attributes))
            result.back().length += run.length;
        else
            result.append(run);
    }
    m_paragraphRuns = result;
}

// Rebuilds the paragraph runs from the newlines in the text, so that run edges fall only on
// paragraph starts.
void PlAttributedString::fixParagraphs()
{
    // Every paragraph takes the attributes of its first character.
    QList<ParagraphRun> result;
    qsizetype runIndex = 0;
    int runStart = 0;
    int start = 0;
    const int total = length();
    while (start < total) {
        const qsizetype newline = m_text.indexOf(u'\n', start);
        const int end = newline < 0 ? total : int(newline) + 1;
        // Moves on to the run that holds the paragraph's first character. For "ab\ncd" with runs
        // of 1 and 4, the first paragraph takes the first run for 3 characters, and the second,
        // starting at 3, takes the second run for 2.
        while (runIndex < m_paragraphRuns.size() && runStart + m_paragraphRuns[runIndex].length <= start) {
            runStart += m_paragraphRuns[runIndex].length;
            ++runIndex;
        }
        // If the runs end before the text does, the remaining paragraphs get default attributes.
        const Shared<PlParagraphAttributes> attributes = runIndex < m_paragraphRuns.size()
                                                             ? m_paragraphRuns[runIndex].attributes
                                                             : Shared<PlParagraphAttributes>();
        if (!result.isEmpty() && joinsParagraphs(result.back().attributes, attributes))
            result.back().length += end - start;
        else
            result.append(ParagraphRun{end - start, attributes});
        start = end;
    }
    m_paragraphRuns = result;
}
