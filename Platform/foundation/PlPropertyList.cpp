/*
 * Converts QVariant trees to and from property lists in XML and binary form. parse() picks the
 * form from the first bytes; XML goes first to a fast byte reader and, when that gives nothing,
 * again from the start to a reader built on QXmlStreamReader, which supplies the error text. Both
 * XML readers use the same scalar parsers, so they agree on values. Both writers classify values
 * with kindOf() and hold dates to the range the readers accept. Failure shows as an empty optional
 * or an empty byte array, with the message left in the caller's error string.
 */
#include "PlPropertyList.h"

#include "PlFileUtil.h"
#include "PlTimeStamp.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace PlPropertyList {
namespace {

// Deeper nesting than this is refused when reading and writing: no real list comes near it, and
// it keeps the recursive reader far from the end of the stack.
constexpr int kMaxDepth = 512;

// The array holds nine bytes with its terminating null, which is why the size check in
// BinaryReader::read() subtracts one.
constexpr char kBinaryMagic[] = "bplist00";
constexpr int kTrailerSize = 32;

// Callers may pass null when they do not want the message.
void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// The XML date form has four-digit years; binary dates are held to the same range so that a
// value read from either form can be written to both.
const QDateTime& earliestDate()
{
    static const QDateTime date(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

const QDateTime& latestDate()
{
    static const QDateTime date(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc());
    return date;
}

bool dateInRange(const QDateTime& date)
{
    // The comparison is between instants, so a date in any time zone can be checked without
    // converting it first.
    return date.isValid() && date >= earliestDate() && date <= latestDate();
}

// ---------------------------------------------------------------------------------------------
// What a QVariant is as a property-list value.

enum class Kind
{
    None,
    Bool,
    Integer,
    BigUnsigned,
    Real,
    String,
    Data,
    Date,
    Array,
    Dict
};

// Picks the written form from the exact type id, without trying conversions. Types outside the
// list, such as a QVariantHash or an invalid QVariant, give None, and both writers then fail
// instead of dropping the value.
Kind kindOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return Kind::Integer;
    case QMetaType::ULongLong:
        // Only values above the signed range need their own kind: 9223372036854775807 is still an
        // Integer, 9223372036854775808 is a BigUnsigned.
        return value.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? Kind::BigUnsigned
                                                                                 : Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::QByteArray:
        return Kind::Data;
    case QMetaType::QDateTime:
        return Kind::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::Array;
    case QMetaType::QVariantMap:
        return Kind::Dict;
    default:
        return Kind::None;
    }
}

QString noFormMessage(const QVariant& value)
{
    // The name can be null, as for an invalid QVariant, so it is tested before it becomes text.
    const char* name = value.metaType().name();
    return QStringLiteral("a value of type %1 has no property-list form")
        .arg(name ? QString::fromLatin1(name) : QStringLiteral("(invalid)"));
}

// ---------------------------------------------------------------------------------------------
// XML writer. Layout: root at column 0, one TAB per level, keys in QVariantMap (sorted) order.

class XmlWriter
{
public:
    // Appends the value to m_out and calls itself for the members of collections. After a false
    // return m_out holds half a document and must be thrown away; m_error says why.
    bool write(const QVariant& value, int depth);
    QByteArray m_out;
    QString m_error;

private:
    void indent(int depth) { m_out.append(depth, '\t'); }
    void element(int depth, const char* tag, const QByteArray& text);
    // Sets out only on success; on failure it has already called fail().
    bool escaped(const QString& text, QByteArray& out);
    bool fail(const QString& message)
    {
        m_error = message;
        return false;
    }
};

void XmlWriter::element(int depth, const char* tag, const QByteArray& text)
{
    indent(depth);
    m_out += '<';
    m_out += tag;
    m_out += '>';
    m_out += text;
    m_out += "</";
    m_out += tag;
    m_out += ">\n";
}

// Escapes the markup characters, and a carriage return as a character reference because the XML
// reader would otherwise turn it into a line feed. Characters that XML 1.0 cannot carry at all
// (most control characters, lone surrogates, U+FFFE/U+FFFF) make the write fail.
bool XmlWriter::escaped(const QString& text, QByteArray& out)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A complete surrogate pair is one character above U+FFFF and is copied whole. A high or
        // low surrogate standing alone passes this test by and ends in the failing branch below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
            continue;
        }
        if (u == '&')
            result += QLatin1String("&amp;");
        else if (u == '<')
            result += QLatin1String("&lt;");
        else if (u == '>')
            result += QLatin1String("&gt;");
        else if (u == '\r')
            result += QLatin1String("&#13;");
        else if (u == '\t' || u == '\n' || (u >= 0x20 && u < 0xD800) || (u >= 0xE000 && u <= 0xFFFD))
            result += c;
        else
            return fail(QStringLiteral("the string contains the character U+%1, which an XML property "
                                       "list cannot hold")
                            .arg(QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    }
    out = result.toUtf8();
    return true;
}

QByteArray realText(double value)
{
    // NaN and the infinities are spelled out by hand in words that parseReal() recognises, so they
    // survive a round trip.
    if (std::isnan(value))
        return QByteArrayLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("+infinity") : QByteArrayLiteral("-infinity");
    // The shortest text that reads back as exactly the same double.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool XmlWriter::write(const QVariant& value, int depth)
{
    // The check comes before the value is looked at, so the root at depth 0 may have 512 levels
    // below it and the next one fails.
    if (depth > kMaxDepth)
        return fail(QStringLiteral("the value is nested too deeply"));
    switch (kindOf(value)) {
    case Kind::None:
        return fail(noFormMessage(value));
    case Kind::Bool:
        indent(depth);
        m_out += value.toBool() ? "<true/>\n" : "<false/>\n";
        return true;
    case Kind::Integer:
        element(depth, "integer", QByteArray::number(value.toLongLong()));
        return true;
    case Kind::BigUnsigned:
        element(depth, "integer", QByteArray::number(value.toULongLong()));
        return true;
    case Kind::Real:
        element(depth, "real", realText(value.toDouble()));
        return true;
    case Kind::String: {
        QByteArray text;
        if (!escaped(value.toString(), text))
            return false;
        element(depth, "string", text);
        return true;
    }
    case Kind::Data: {
        // Base64 lines that stay within 76 columns with the indentation counted as 8 per TAB.
        const QByteArray base64 = value.toByteArray().toBase64();
        // Multiples of four keep each base64 group on one line. Depth 0 gives 76 characters, depth
        // 2 gives 76 - 16 = 60, and from depth 8 on the floor of 16 applies. Without the floor the
        // length would reach zero or less in deep values and the loop below would not advance.
        const qsizetype lineLength = qMax(16, (76 - 8 * depth)) / 4 * 4;
        indent(depth);
        m_out += "<data>\n";
        for (qsizetype i = 0; i < base64.size(); i += lineLength) {
            indent(depth);
            m_out += base64.mid(i, lineLength);
            m_out += '\n';
        }
        indent(depth);
        m_out += "</data>\n";
        return true;
    }
    case Kind::Date: {
        // The text form ends in "Z", so the date is turned into UTC before it is checked and split
        // into fields. Fractions of a second are not written: 12:00:00.750 becomes 12:00:00.
        const QDateTime date = value.toDateTime().toUTC();
        if (!dateInRange(date))
            return fail(QStringLiteral("the date is invalid or outside the years 1 to 9999"));
        const QDate day = date.date();
        const QTime time = date.time();
        element(depth, "date",
                QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(),
                                  time.hour(), time.minute(), time.second())
                    .toLatin1());
        return true;
    }
    case Kind::Array: {
        // kindOf() also reports a QStringList as an array; toList() turns it into a list of
        // QVariant strings.
        const QVariantList list = value.toList();
        indent(depth);
        if (list.isEmpty()) {
            m_out += "<array/>\n";
            return true;
        }
        m_out += "<array>\n";
        for (const QVariant& item : list) {
            if (!write(item, depth + 1))
                return false;
        }
        indent(depth);
        m_out += "</array>\n";
        return true;
    }
    case Kind::Dict: {
        const QVariantMap map = value.toMap();
        indent(depth);
        if (map.isEmpty()) {
            m_out += "<dict/>\n";
            return true;
        }
        m_out += "<dict>\n";
        // Key and value are siblings one level below the dictionary. A key goes through the same
        // escaping as a string, so a character XML cannot hold makes the whole write fail here
        // too.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QByteArray key;
            if (!escaped(it.key(), key))
                return false;
            element(depth + 1, "key", key);
            if (!write(it.value(), depth + 1))
                return false;
        }
        indent(depth);
        m_out += "</dict>\n";
        return true;
    }
    }
    // Each case above returns; this line serves a Kind value that has no case.
    return fail(noFormMessage(value));
}

// ---------------------------------------------------------------------------------------------
// XML reader.

// Integers: optional sign, then decimal digits or "0x" and hex digits; surrounding blanks allowed.
std::optional<QVariant> parseInteger(QStringView text)
{
    // Both XML readers call this. The result is a qint64 where the number fits and a qulonglong
    // above that, matching the split kindOf() makes when writing.
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and fails on its "x" in
    // the loop below.
    if (text.size() > 2 && text.front() == u'0' && (text.at(1) == u'x' || text.at(1) == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Checking each character first leaves nothing for toULongLong() to interpret, so a second
    // sign as in "--5" is refused. isDigit() also accepts digits of other scripts, hence the limit
    // to ASCII.
    for (QChar c : text) {
        const bool digit = c.isDigit() && c.unicode() < 0x80;
        const bool hexLetter = base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!digit && !hexLetter)
            return std::nullopt;
    }
    bool ok = false;
    // The magnitude is read unsigned so that the one negative value without a positive counterpart
    // still fits. More than 64 bits makes ok false.
    const quint64 magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    constexpr quint64 maxSigned = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        // The negative side reaches one further than the positive side: for "-9223372036854775808"
        // the magnitude is maxSigned + 1 and is accepted.
        if (magnitude > maxSigned + 1)
            return std::nullopt;
        // Negating in unsigned arithmetic avoids signed overflow for the lowest value: 0 - 2^63
        // wraps to 2^63, whose bits are the smallest qint64.
        return QVariant(qint64(0ULL - magnitude));
    }
    if (magnitude > maxSigned)
        return QVariant(qulonglong(magnitude));
    return QVariant(qint64(magnitude));
}

std::optional<double> parseReal(QStringView text)
{
    text = text.trimmed();
    // The lower-case copy without its sign serves only to recognise the words, in any letter case.
    // The number itself is read from the original text, sign included.
    QString lower = text.toString().toLower();
    const bool negative = lower.startsWith(u'-');
    if (lower.startsWith(u'-') || lower.startsWith(u'+'))
        lower.remove(0, 1);
    if (lower == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (lower == QLatin1String("inf") || lower == QLatin1String("infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool ok = false;
    // The C locale makes the point the decimal separator whatever the user's settings are.
    // Infinity is accepted only as a word above, so a number too large for a double is refused.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "YYYY-MM-DDTHH:MM:SSZ", the only form property lists write.
std::optional<QDateTime> parseDate(QStringView text)
{
    text = text.trimmed();
    if (text.size() != 20)
        return std::nullopt;
    // Each "d" stands for one ASCII digit; the other characters must match exactly. The fixed
    // length and this pattern make the numeric conversions below sure to succeed.
    static const char pattern[] = "dddd-dd-ddTdd:dd:ddZ";
    for (int i = 0; i < 20; ++i) {
        const QChar c = text.at(i);
        if (pattern[i] == 'd' ? !(c >= u'0' && c <= u'9') : c != QLatin1Char(pattern[i]))
            return std::nullopt;
    }
    const auto number = [&](int from, int length) { return text.mid(from, length).toInt(); };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // The pattern checks only the shape. "2024-02-30T10:00:00Z" passes it and is refused here, as
    // is a time with second 60.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime date = QDateTime(day, time, QTimeZone::utc()).toUTC();
    if (!dateInRange(date))
        return std::nullopt;
    return date;
}

std::optional<QByteArray> parseData(QStringView text)
{
    // Blanks and line breaks are taken out first because the strict decoding below stops at any
    // character outside the base64 alphabet, and the writer breaks its data into lines.
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        // A wider character must be refused before the cast to char, which would cut it down to
        // some other byte that might look like base64.
        if (c.unicode() >= 0x80)
            return std::nullopt;
        compact += char(c.unicode());
    }
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// A dictionary key as one shared string per thread: the same few keys stand in every file of a
// kind (a journal holds thousands of entries whose lists name the same keys), and each key held
// in memory once instead of once per dictionary saves a few hundred bytes per entry. The cache
// keeps short keys only, and only so many.
QString sharedKey(const QString& key)
{
    constexpr qsizetype kLongestKey = 64;
    constexpr qsizetype kMostKeys = 512;
    // Being per thread, the cache needs no lock. It is never emptied; its size is bounded by the
    // two limits above.
    thread_local QSet<QString> keys;
    if (key.size() > kLongestKey)
        return key;
    // Returning the stored QString rather than the argument is what shares the memory, since
    // copies of a QString use one buffer.
    if (const auto found = keys.constFind(key); found != keys.constEnd())
        return *found;
    // Once 512 keys are held, a new key is simply returned unshared; the result is equal either
    // way.
    if (keys.size() < kMostKeys)
        keys.insert(key);
    return key;
}

// A fast reader for the well-formed, plainly written XML that property lists are: it reads the
// bytes directly instead of going through a general XML reader, which costs many times more on
// the thousands of small lists of a journal. It takes only what it fully understands (UTF-8, the
// declaration, a simple DOCTYPE, comments, the predefined entities and character references, the
// plist element's attributes); on anything else, and on every error, it gives nothing, and the
// general reader below reads the document instead, so results and error messages are the
// general reader's.
class FastXmlReader
{
public:
    explicit FastXmlReader(const QByteArray& data)
        : m_p(data.constData()), m_end(data.constData() + data.size())
    {
    }
    std::optional<QVariant> read();

private:
    enum class Tag
    {
        Open,
        Close,
        Empty
    };
    // The name points into the document and has no terminating null, so it is valid only as long
    // as the document and must be used together with nameSize.
    struct Element
    {
        Tag tag = Tag::Open;
        const char* name = nullptr;
        qsizetype nameSize = 0;
        bool is(const char* text) const
        {
            // The lengths are compared first, so "plistx" does not match "plist" and memcmp stays
            // inside the name.
            return qsizetype(std::strlen(text)) == nameSize && std::memcmp(name, text, size_t(nameSize)) == 0;
        }
    };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // A colon is not included, so a tag with a namespace prefix fails in readTag() and the
    // document goes to the general reader.
    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    }
    bool startsWith(const char* text) const
    {
        const size_t length = std::strlen(text);
        // The remaining length is tested before any byte is compared, because the document may end
        // in the middle of the text looked for.
        return size_t(m_end - m_p) >= length && std::memcmp(m_p, text, length) == 0;
    }
    // Whether a start or end tag follows, rather than a declaration or a processing instruction.
    bool atTag() const { return m_p < m_end && *m_p == '<' && !startsWith("<!") && !startsWith("<?"); }
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }
    bool skipComment();
    bool skipMisc(bool allowDoctype);
    bool readTag(Element& element, bool allowAttributes);
    bool readText(const Element& open, QString& text);
    bool nextElement(Element& element);
    // Takes an element whose start tag has been read and leaves m_p just past its end tag. A true
    // readItem must do the same for its item, since readContainer() reads on from there.
    std::optional<QVariant> readValue(const Element& element, int depth);
    // The elements of the dict or array `element` named `name`, up to its closing tag, each read
    // into the container by `readItem` (false when it is malformed); nothing on any error.
    template <typename Container, typename ReadItem>
    std::optional<QVariant> readContainer(const Element& element, const char* name, ReadItem&& readItem);

    const char* m_p;
    const char* m_end;
};

// Run over the whole document before parsing, this lets the later steps scan single bytes: in
// valid UTF-8 the bytes of "<", "&" or a quote never occur inside a longer character.
bool validUtf8XmlChars(const char* p, const char* end)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    while (bytes < stop) {
        const unsigned char c = *bytes;
        if (c < 0x80) {
            // Control characters other than tab and line ends are not XML.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++bytes;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        // The lead byte gives the length and the first bits of the code. A stray continuation
        // byte, such as 0x80 on its own, matches none of the patterns.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data is refused before its missing bytes are read.
        if (stop - bytes < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((bytes[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i] & 0x3F);
        }
        // The smallest code that needs this length. The bytes C0 AF decode to 0x2F, which is below
        // 0x80 and fits in one byte, so this overlong spelling is refused.
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF)
            return false;
        bytes += length;
    }
    return true;
}

bool FastXmlReader::skipComment()
{
    // At "<!--": up to "-->", with no "--" inside.
    m_p += 4;
    while (m_p + 1 < m_end) {
        // Two hyphens may only be the start of the end mark, so a comment closing with "--->" is
        // refused here.
        if (m_p[0] == '-' && m_p[1] == '-') {
            if (m_p + 2 < m_end && m_p[2] == '>') {
                m_p += 3;
                return true;
            }
            return false;
        }
        ++m_p;
    }
    return false;
}

// Whitespace and comments, and where allowed one simple DOCTYPE (no internal subset).
bool FastXmlReader::skipMisc(bool allowDoctype)
{
    // Returns true at the first thing that is neither blank, comment nor permitted DOCTYPE, even
    // at the end of the data. The caller must check what follows.
    for (;;) {
        skipSpace();
        if (startsWith("<!--")) {
            if (!skipComment())
                return false;
            continue;
        }
        if (allowDoctype && startsWith("<!DOCTYPE")) {
            // A second DOCTYPE is no longer skipped: the loop stops in front of it and atTag()
            // then refuses the document.
            allowDoctype = false;
            m_p += 9;
            char quote = 0;
            for (; m_p < m_end; ++m_p) {
                const char c = *m_p;
                // Inside quotes a ">" or "[" is plain text, as in a public identifier; only an
                // unquoted ">" ends the declaration.
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[' || c == '<') {
                    // An opening bracket starts an internal subset, which could define entities
                    // that this reader does not know.
                    return false;
                } else if (c == '>') {
                    break;
                }
            }
            if (m_p >= m_end)
                return false;
            ++m_p;
            continue;
        }
        return true;
    }
}

// At "<": a start, end or empty-element tag. Attributes are read (quoted values, no entities
// beyond the plain characters) only where allowed, and each name only once.
bool FastXmlReader::readTag(Element& element, bool allowAttributes)
{
    // Steps over the "<" that atTag() or the caller has already seen.
    ++m_p;
    element.tag = Tag::Open;
    if (m_p < m_end && *m_p == '/') {
        element.tag = Tag::Close;
        ++m_p;
    }
    // Points at the name in place without copying it; nameSize is filled in once the scan stops.
    element.name = m_p;
    while (m_p < m_end && isNameChar(*m_p))
        ++m_p;
    element.nameSize = m_p - element.name;
    if (element.nameSize == 0 ||
        !((element.name[0] >= 'a' && element.name[0] <= 'z') ||
          (element.name[0] >= 'A' && element.name[0] <= 'Z') || element.name[0] == '_'))
        return false;
    // Attribute names are kept only to find duplicates; the values are checked for form and then
    // dropped.
    QList<QByteArray> attributes;
    for (;;) {
        // Remembering the position shows whether any blank stood before the next attribute;
        // a="1"b="2" is refused because there is none.
        const char* before = m_p;
        skipSpace();
        if (m_p >= m_end)
            return false;
        if (*m_p == '>') {
            ++m_p;
            return true;
        }
        // A slash counts only in a start tag, so "</dict/>" falls through to the refusal below.
        if (*m_p == '/' && element.tag == Tag::Open) {
            if (m_p + 1 >= m_end || m_p[1] != '>')
                return false;
            m_p += 2;
            element.tag = Tag::Empty;
            return true;
        }
        if (element.tag == Tag::Close || !allowAttributes || before == m_p)
            return false;
        const char* name = m_p;
        while (m_p < m_end && isNameChar(*m_p))
            ++m_p;
        const QByteArray attribute(name, m_p - name);
        if (attribute.isEmpty() || attributes.contains(attribute))
            return false;
        attributes.append(attribute);
        skipSpace();
        if (m_p >= m_end || *m_p != '=')
            return false;
        ++m_p;
        skipSpace();
        if (m_p >= m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const char quote = *m_p++;
        while (m_p < m_end && *m_p != quote) {
            // An ampersand would need an entity resolved and "<" is not allowed in a value, so
            // both are left to the general reader.
            if (*m_p == '<' || *m_p == '&')
                return false;
            ++m_p;
        }
        if (m_p >= m_end)
            return false;
        ++m_p;
    }
}

// The text of a value element up to its end tag: entities resolved, line ends made "\n".
bool FastXmlReader::readText(const Element& open, QString& text)
{
    // Cleared first so that an element such as <string/> gives an empty string whatever the
    // variable held before.
    text.clear();
    if (open.tag == Tag::Empty)
        return true;
    QByteArray bytes;
    // run marks the first byte not yet copied. Plain stretches are appended in one piece when a
    // special character turns up, and each branch must then set run past what it consumed, or
    // those bytes would be copied twice.
    const char* run = m_p;
    const auto flush = [&] { bytes.append(run, m_p - run); };
    while (m_p < m_end) {
        const char c = *m_p;
        if (c == '<') {
            flush();
            Element close;
            // Only the matching end tag is accepted. A child element is an open tag, and a comment
            // or CDATA section has no name after "<", so either one makes the fast reader give up.
            if (!readTag(close, false) || close.tag != Tag::Close || close.nameSize != open.nameSize ||
                std::memcmp(close.name, open.name, size_t(open.nameSize)) != 0)
                return false;
            text = QString::fromUtf8(bytes);
            // fromUtf8 takes a leading U+FEFF for a byte order mark and drops it; inside a
            // document it is text.
            if (bytes.startsWith("\xEF\xBB\xBF"))
                text.prepend(QChar(0xFEFF));
            return true;
        }
        if (c == '&') {
            flush();
            const char* semicolon = static_cast<const char*>(std::memchr(m_p, ';', size_t(m_end - m_p)));
            // The longest character reference without leading zeros, "&#x10FFFF;", has its
            // semicolon nine bytes after the "&". The limit leaves a little room and turns away a
            // stray "&" whose semicolon lies far off.
            if (!semicolon || semicolon - m_p > 12)
                return false;
            const QByteArray name(m_p + 1, semicolon - m_p - 1);
            if (name == "lt")
                bytes.append('<');
            else if (name == "gt")
                bytes.append('>');
            else if (name == "amp")
                bytes.append('&');
            else if (name == "quot")
                bytes.append('"');
            else if (name == "apos")
                bytes.append('\'');
            else if (name.startsWith('#')) {
                bool ok = false;
                // The name still holds the "#": "&#x41;" gives "#x41", so two characters are
                // skipped and 41 is read in base 16 as 65, the letter A.
                const uint code =
                    name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
                // A reference must name a character XML permits, so "&#0;" and surrogate codes are
                // refused even though they are plain digits.
                const bool allowed =
                    ok && (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
                if (!allowed || name.size() < 2 || (name.startsWith("#x") && name.size() < 3))
                    return false;
                const char32_t character = code;
                // Goes back to UTF-8 because bytes is decoded as a whole at the end. A carriage
                // return written as "&#13;" arrives here and stays one, unlike a raw one, which is
                // what XmlWriter::escaped() counts on.
                bytes.append(QString::fromUcs4(&character, 1).toUtf8());
            } else {
                return false;
            }
            m_p = semicolon + 1;
            run = m_p;
            continue;
        }
        if (c == '\r') {
            // Line ends: "\r\n" and a lone "\r" are "\n", as every XML reader makes them.
            flush();
            bytes.append('\n');
            ++m_p;
            // A line feed right after the carriage return belongs to the same line end: "a\r\nb"
            // gives "a\nb", not two breaks.
            if (m_p < m_end && *m_p == '\n')
                ++m_p;
            run = m_p;
            continue;
        }
        if (c == '>' && m_p - 2 >= run && m_p[-1] == ']' && m_p[-2] == ']')
            return false; // "]]>" may not stand in text
        ++m_p;
    }
    return false;
}

// The next element of a container: a start tag or the container's end tag; only whitespace and
// comments may stand between elements.
bool FastXmlReader::nextElement(Element& element)
{
    // False stands for malformed input and for the end of the data alike; the caller tells a start
    // tag from an end tag by element.tag.
    return skipMisc(false) && atTag() && readTag(element, false);
}

template <typename Container, typename ReadItem>
std::optional<QVariant> FastXmlReader::readContainer(const Element& element, const char* name,
                                                     ReadItem&& readItem)
{
    Container container;
    // For <dict/> or <array/> there is no end tag to look for, so the empty container is returned
    // at once.
    if (element.tag == Tag::Empty)
        return QVariant(container);
    for (;;) {
        Element item;
        if (!nextElement(item))
            return std::nullopt;
        // Each item consumes its own end tag, so an end tag met here can only be the container's.
        // One with another name means the nesting is broken.
        if (item.tag == Tag::Close)
            return item.is(name) ? std::optional<QVariant>(QVariant(container)) : std::nullopt;
        if (!readItem(item, container))
            return std::nullopt;
    }
}

std::optional<QVariant> FastXmlReader::readValue(const Element& element, int depth)
{
    // An end tag where a value should stand is refused, as is nesting past the limit that guards
    // the stack of this recursion.
    if (depth > kMaxDepth || element.tag == Tag::Close)
        return std::nullopt;
    if (element.is("dict")) {
        // A dictionary item is a <key> followed by one value, so the callback reads both. An end
        // tag in place of the value means that the last key has none.
        return readContainer<QVariantMap>(element, "dict", [&](const Element& key, QVariantMap& map) {
            QString name;
            if (!key.is("key") || !readText(key, name))
                return false;
            name = sharedKey(name);
            Element value;
            if (!nextElement(value) || value.tag == Tag::Close)
                return false;
            std::optional<QVariant> item = readValue(value, depth + 1);
            if (!item)
                return false;
            // insert() replaces an earlier entry, so for a repeated key the last value wins;
            // XmlReader::readValue() behaves the same way.
            map.insert(name, *item);
            return true;
        });
    }
    if (element.is("array")) {
        return readContainer<QVariantList>(element, "array", [&](const Element& item, QVariantList& list) {
            std::optional<QVariant> value = readValue(item, depth + 1);
            if (!value)
                return false;
            list.append(*value);
            return true;
        });
    }
    // Unknown names are refused before their text is read. After this test "data" is the only name
    // left when the chain below reaches its end.
    const bool known = element.is("string") || element.is("integer") || element.is("real") ||
                       element.is("true") || element.is("false") || element.is("date") || element.is("data");
    if (!known)
        return std::nullopt;
    QString text;
    if (!readText(element, text))
        return std::nullopt;
    if (element.is("string"))
        return QVariant(text);
    if (element.is("true") || element.is("false")) {
        // "<true></true>" with nothing or only blanks inside counts the same as "<true/>".
        if (!text.trimmed().isEmpty())
            return std::nullopt;
        return QVariant(element.is("true"));
    }
    if (element.is("integer"))
        return parseInteger(text);
    if (element.is("real")) {
        if (std::optional<double> number = parseReal(text))
            return QVariant(*number);
        return std::nullopt;
    }
    if (element.is("date")) {
        if (std::optional<QDateTime> date = parseDate(text))
            return QVariant(*date);
        return std::nullopt;
    }
    if (std::optional<QByteArray> bytes = parseData(text))
        return QVariant(*bytes);
    return std::nullopt;
}

std::optional<QVariant> FastXmlReader::read()
{
    // This must come first: the scanning and the conversion with fromUtf8() below rely on valid
    // input, and fromUtf8() would replace bad bytes silently instead of failing.
    if (!validUtf8XmlChars(m_p, m_end))
        return std::nullopt;
    if (startsWith("<?xml")) {
        const char* close = static_cast<const char*>(std::memchr(m_p, '>', size_t(m_end - m_p)));
        // The first ">" has to close the declaration with "?>"; close[-1] is within the data
        // because "<?xml" stands before it.
        if (!close || close[-1] != '?')
            return std::nullopt;
        // Lower case lets the tests below accept "UTF-8" and "utf-8" alike. A declaration that
        // names no encoding passes, since XML then defaults to UTF-8.
        const QByteArray declaration = QByteArray(m_p, close - m_p + 1).toLower();
        // Only UTF-8 is read here; a declaration naming another encoding goes to the general reader.
        const qsizetype encoding = declaration.indexOf("encoding");
        if (encoding >= 0 && !declaration.mid(encoding).contains("\"utf-8\"") &&
            !declaration.mid(encoding).contains("'utf-8'"))
            return std::nullopt;
        if (!declaration.contains("version") || declaration.indexOf("<?xml", 1) >= 0)
            return std::nullopt;
        m_p = close + 1;
    } else if (startsWith("<?")) {
        // Any other processing instruction at the start is left to the general reader.
        return std::nullopt;
    }
    if (!skipMisc(true) || !atTag())
        return std::nullopt;
    Element root;
    // The second argument is worked out before readTag() moves m_p, so it still looks at the start
    // of the tag. Only the root may carry attributes, and only when it begins like <plist>.
    if (!readTag(root, startsWith("<plist")))
        return std::nullopt;
    std::optional<QVariant> value;
    if (root.is("plist")) {
        Element inner;
        // <plist/> and <plist></plist> hold no value; giving nothing here lets the general reader
        // word the error.
        if (root.tag != Tag::Open || !nextElement(inner) || inner.tag == Tag::Close)
            return std::nullopt;
        // Below <plist> the value starts at depth 1, a bare root value at depth 0;
        // XmlReader::read() counts the same way, so both readers refuse the same nesting.
        value = readValue(inner, 1);
        Element close;
        if (!value || !nextElement(close) || close.tag != Tag::Close || !close.is("plist"))
            return std::nullopt;
    } else {
        value = readValue(root, 0);
    }
    // After the root only blanks and comments may follow up to the very last byte. Anything left
    // over makes the result void even though a value was read.
    if (!value || !skipMisc(false) || m_p != m_end)
        return std::nullopt;
    return value;
}

// Walks the document with QXmlStreamReader and reports what is wrong and where. Its methods hand
// failure up as an empty optional while m_error keeps the message.
class XmlReader
{
public:
    explicit XmlReader(const QByteArray& data) : m_xml(data) {}
    std::optional<QVariant> read(QString* error);

private:
    std::optional<QVariant> readValue(int depth);
    std::optional<QString> readText();
    std::nullopt_t fail(const QString& message);
    std::nullopt_t failFromReader(const QString& fallback);

    QXmlStreamReader m_xml;
    QString m_error;
};

std::nullopt_t XmlReader::fail(const QString& message)
{
    // Only the first message is kept, with the position at that moment. Callers further up may
    // call fail() again while returning without hiding the cause. The nullopt_t result lets one
    // statement serve functions that return different optionals.
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 (line %2, column %3)")
                      .arg(message)
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.columnNumber());
    return std::nullopt;
}

std::nullopt_t XmlReader::failFromReader(const QString& fallback)
{
    // readNextStartElement() returns false both for malformed XML and for an element that simply
    // ended. The stream's own error is preferred, and the fallback covers the second case.
    return fail(m_xml.hasError() ? m_xml.errorString() : fallback);
}

std::optional<QString> XmlReader::readText()
{
    // A child element inside the text puts the stream into its error state, which the next test
    // picks up.
    const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_xml.hasError())
        return failFromReader(QString());
    return text;
}

std::optional<QVariant> XmlReader::read(QString* error)
{
    std::optional<QVariant> value;
    // False here means that the data ended or broke before any element began.
    if (!m_xml.readNextStartElement()) {
        failFromReader(QStringLiteral("no root element"));
    } else if (m_xml.name() == QLatin1String("plist")) {
        // The start element found becomes the current one for readValue(). A further one found
        // after the value has been read is refused, since a list holds exactly one.
        if (!m_xml.readNextStartElement())
            failFromReader(QStringLiteral("<plist> holds no value"));
        else if ((value = readValue(1)) && m_xml.readNextStartElement())
            value = fail(QStringLiteral("<plist> holds more than one value"));
    } else {
        // A document without <plist> is accepted, with its root element taken as the value.
        value = readValue(0);
    }
    if (value) {
        // The whole document must be well-formed, not just the part that held the value.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            value = failFromReader(QString());
    }
    if (!value)
        setError(error, QStringLiteral("XML property list: ") + m_error);
    return value;
}

// Expects the stream to stand on the value's start element and, on success, leaves it on the
// matching end element, so that the caller's next readNextStartElement() finds the sibling.
std::optional<QVariant> XmlReader::readValue(int depth)
{
    if (depth > kMaxDepth)
        return fail(QStringLiteral("nested too deeply"));
    const QString name = m_xml.name().toString();
    if (name == QLatin1String("dict")) {
        QVariantMap map;
        // The loop ends at </dict> and also on an XML error, which is why hasError() is asked
        // afterwards; without that a truncated dictionary would pass as a complete one.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("expected <key> in <dict>, found <%1>").arg(m_xml.name()));
            const std::optional<QString> key = readText();
            if (!key)
                return std::nullopt;
            // Reaching </dict> right after a key means that the key has no value.
            if (!m_xml.readNextStartElement())
                return failFromReader(QStringLiteral("the key \"%1\" has no value").arg(*key));
            std::optional<QVariant> item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            map.insert(*key, *item);
        }
        if (m_xml.hasError())
            return failFromReader(QString());
        return QVariant(map);
    }
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (m_xml.readNextStartElement()) {
            std::optional<QVariant> item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        if (m_xml.hasError())
            return failFromReader(QString());
        return QVariant(list);
    }

    const bool known = name == QLatin1String("string") || name == QLatin1String("integer") ||
                       name == QLatin1String("real") || name == QLatin1String("true") ||
                       name == QLatin1String("false") || name == QLatin1String("date") ||
                       name == QLatin1String("data");
    // Refusing the name before reading its text makes the message name the unknown element.
    if (!known)
        return fail(QStringLiteral("unexpected element <%1>").arg(name));
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    if (name == QLatin1String("string"))
        return QVariant(*text);
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        if (!text->trimmed().isEmpty())
            return fail(QStringLiteral("<%1/> must be empty").arg(name));
        return QVariant(name == QLatin1String("true"));
    }
    if (name == QLatin1String("integer")) {
        if (std::optional<QVariant> number = parseInteger(*text))
            return number;
        // Quotes at most 40 characters, so a huge element does not end up in the message.
        return fail(QStringLiteral("\"%1\" is not an integer").arg(text->left(40)));
    }
    if (name == QLatin1String("real")) {
        if (std::optional<double> number = parseReal(*text))
            return QVariant(*number);
        return fail(QStringLiteral("\"%1\" is not a real number").arg(text->left(40)));
    }
    if (name == QLatin1String("date")) {
        if (std::optional<QDateTime> date = parseDate(*text))
            return QVariant(*date);
        return fail(
            QStringLiteral("\"%1\" is not a date of the form YYYY-MM-DDTHH:MM:SSZ").arg(text->left(40)));
    }
    if (std::optional<QByteArray> bytes = parseData(*text))
        return QVariant(*bytes);
    return fail(QStringLiteral("<data> is not valid base64"));
}

// ---------------------------------------------------------------------------------------------
// Binary reader. Layout: "bplist00", the objects, the offset table, and a 32-byte trailer
// (6 unused bytes, offset size, reference size, object count, top object, offset table offset).
// Every number is big-endian.

quint64 readBigEndian(const uchar* bytes, int size)
{
    // The caller checks that the bytes exist and that size is at most 8, all that fits in the
    // result. The bytes 01 2C give 0x012C, which is 300.
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

double doubleFromBits(quint64 bits)
{
    double value;
    // Copying the bytes reinterprets the bit pattern without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads objects by number, starting at the top object and following references through the offset
// table. Each object is decoded once and kept in m_visits, while its weight is charged again for
// each reference. The pointer goes into the caller's bytes, which must stay alive during read().
class BinaryReader
{
public:
    explicit BinaryReader(const QByteArray& data)
        : m_bytes(reinterpret_cast<const uchar*>(data.constData())), m_size(quint64(data.size()))
    {
        // A value that is referenced many times is read once but written out every time; this
        // caps how large the expanded value may become, so that shared references cannot blow
        // a small file up into an enormous value.
        m_weightLimit = (quint64(64) << 20) + 32 * m_size;
    }
    std::optional<QVariant> read(QString* error);

private:
    // The state of one object. An entry with done still false belongs to an object whose members
    // are being read right now, so meeting it again means a cycle.
    struct Visit
    {
        QVariant value;
        quint64 weight = 0;
        bool done = false;
    };

    std::optional<QVariant> readObject(quint64 index, int depth, quint64& weight);
    bool readCount(quint64& pos, uchar info, quint64& count);
    bool readRefs(quint64 pos, quint64 count, std::vector<quint64>& refs);
    bool addWeight(quint64& weight, quint64 more);
    std::nullopt_t fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return std::nullopt;
    }

    const uchar* m_bytes;
    quint64 m_size;
    // For a file of 1,000 bytes the limit is 67,108,864 + 32,000 = 67,140,864 units, where an
    // object counts one unit plus one for each byte or UTF-16 unit it holds.
    quint64 m_weightLimit;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_tableOffset = 0; // objects lie in [8, m_tableOffset)
    QHash<quint64, Visit> m_visits;
    QString m_error;
};

bool BinaryReader::addWeight(quint64& weight, quint64 more)
{
    // Both operands stay below the limit, so the sum cannot overflow.
    weight += more;
    if (weight <= m_weightLimit)
        return true;
    fail(QStringLiteral("the shared references expand to a value that is too large"));
    return false;
}

std::optional<QVariant> BinaryReader::read(QString* error)
{
    std::optional<QVariant> value;
    // The smallest possible file has 41 bytes: 8 of header, 1 of objects and 32 of trailer. The
    // test also keeps the trailer pointer below inside the data.
    if (m_size < quint64(sizeof kBinaryMagic - 1 + 1 + kTrailerSize)) {
        fail(QStringLiteral("the data is too short"));
    } else {
        const uchar* trailer = m_bytes + m_size - kTrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objectCount = readBigEndian(trailer + 8, 8);
        const quint64 top = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
        // The tests below depend on their order. Sizes of 1 to 8 are settled first, so the later
        // division cannot be by zero. The object count is compared with a quotient because count
        // times size could overflow 64 bits. Once all pass, each table entry with a number below
        // the count lies within the data.
        const quint64 trailerStart = m_size - kTrailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            fail(QStringLiteral("the trailer gives impossible offset or reference sizes"));
        else if (m_objectCount == 0 || top >= m_objectCount)
            fail(QStringLiteral("the trailer gives an impossible object count or top object"));
        else if (m_tableOffset < 9 || m_tableOffset > trailerStart ||
                 m_objectCount > (trailerStart - m_tableOffset) / quint64(m_offsetSize))
            fail(QStringLiteral("the offset table lies outside the data"));
        else {
            // Collects the weight of the whole tree; the top object has no parent that would use
            // it.
            quint64 weight = 0;
            value = readObject(top, 0, weight);
        }
    }
    if (!value)
        setError(error, QStringLiteral("binary property list: ") + m_error);
    return value;
}

bool BinaryReader::readCount(quint64& pos, uchar info, quint64& count)
{
    // On entry pos is just past the marker; on success it is where the contents start. The bytes
    // 5F 10 14 describe a string of 20 characters: the low half F announces a count object, 10 a
    // one-byte integer and 14 its value, so pos moves on by two.
    if (info != 0xF) {
        count = info;
        return true;
    }
    // A count of 15 or more follows the marker as an integer object.
    if (pos >= m_tableOffset) {
        fail(QStringLiteral("an object runs past the object area"));
        return false;
    }
    const uchar marker = m_bytes[pos];
    // Only integer markers 0x10 to 0x13 are accepted, which gives counts of 1, 2, 4 or 8 bytes.
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) {
        fail(QStringLiteral("an object's count is not an integer"));
        return false;
    }
    const int size = 1 << (marker & 0x0F);
    // pos is below m_tableOffset here, so the subtraction cannot wrap below zero.
    if (quint64(size) > m_tableOffset - pos - 1) {
        fail(QStringLiteral("an object runs past the object area"));
        return false;
    }
    count = readBigEndian(m_bytes + pos + 1, size);
    pos += 1 + size;
    return true;
}

bool BinaryReader::readRefs(quint64 pos, quint64 count, std::vector<quint64>& refs)
{
    // Checked against the bytes that are there before anything is allocated.
    if (count > (m_tableOffset - pos) / quint64(m_refSize)) {
        fail(QStringLiteral("a collection runs past the object area"));
        return false;
    }
    refs.resize(count);
    for (quint64 i = 0; i < count; ++i) {
        refs[i] = readBigEndian(m_bytes + pos + i * m_refSize, m_refSize);
        // With this test, and the one on the top object in read(), readObject() can use its index
        // on the offset table without checking it again.
        if (refs[i] >= m_objectCount) {
            fail(QStringLiteral("a reference points past the last object"));
            return false;
        }
    }
    return true;
}

// Decodes one object and adds its expanded weight to the parent's. An array that names the same
// 1,000-byte string 100 times decodes it once but weighs 1 + 100 * 1,001 = 100,101. The limit is
// thus reached by the size of the full value, not by the size of the file.
std::optional<QVariant> BinaryReader::readObject(quint64 index, int depth, quint64& parentWeight)
{
    if (depth > kMaxDepth)
        return fail(QStringLiteral("nested too deeply"));
    // A finished object is returned from the table, yet its weight still counts for this parent as
    // well.
    if (auto it = m_visits.constFind(index); it != m_visits.cend()) {
        if (!it->done)
            return fail(QStringLiteral("an object contains itself"));
        const QVariant value = it->value;
        if (!addWeight(parentWeight, it->weight))
            return std::nullopt;
        return value;
    }
    // The unfinished entry has to exist before any member is read, since it is what reveals a
    // cycle.
    m_visits.insert(index, Visit());

    const quint64 offset =
        readBigEndian(m_bytes + m_tableOffset + index * quint64(m_offsetSize), m_offsetSize);
    if (offset < 8 || offset >= m_tableOffset)
        return fail(QStringLiteral("an object offset lies outside the object area"));
    const uchar marker = m_bytes[offset];
    const uchar info = marker & 0x0F;
    quint64 pos = offset + 1;
    // offset is below m_tableOffset, so pos is at most equal to it and the subtraction cannot
    // wrap. Comparing lengths instead of adding to pos keeps a huge length from overflowing.
    const auto fits = [&](quint64 length) { return length <= m_tableOffset - pos; };
    const QString pastEnd = QStringLiteral("an object runs past the object area");

    QVariant value;
    // Each object weighs at least one, so empty strings and collections count too when they are
    // referenced over and over.
    quint64 weight = 1;
    switch (marker >> 4) {
    case 0x0:
        if (info == 0x8 || info == 0x9)
            value = QVariant(info == 0x9);
        else if (info == 0x0)
            return fail(QStringLiteral("null objects are not supported"));
        else
            return fail(
                QStringLiteral("unknown object marker 0x%1").arg(uint(marker), 2, 16, QLatin1Char('0')));
        break;
    case 0x1: {
        if (info > 4)
            return fail(QStringLiteral("an integer has an impossible size"));
        // The low half of the marker is a power of two: 0 to 4 stand for 1, 2, 4, 8 and 16 bytes.
        const int size = 1 << info;
        if (!fits(size))
            return fail(pastEnd);
        // Integers shorter than 8 bytes are unsigned: FF is 255, not -1. Only the 8-byte form can
        // turn negative in the cast, which is why appendInteger() writes all negative numbers in 8
        // bytes.
        if (size < 8) {
            value = QVariant(qint64(readBigEndian(m_bytes + pos, size)));
        } else if (size == 8) {
            value = QVariant(qint64(readBigEndian(m_bytes + pos, 8)));
        } else {
            // 16-byte integers: the upper half is only sign or zero extension.
            const quint64 high = readBigEndian(m_bytes + pos, 8);
            const quint64 low = readBigEndian(m_bytes + pos + 8, 8);
            constexpr quint64 signBit = quint64(1) << 63;
            // With a zero upper half the number is positive, and a set top bit in the lower half
            // means that it needs the unsigned type. An upper half of all ones is accepted only
            // when the lower half is negative by itself; anything else does not fit in 64 bits.
            if (high == 0)
                value = low & signBit ? QVariant(qulonglong(low)) : QVariant(qint64(low));
            else if (high == ~quint64(0) && (low & signBit))
                value = QVariant(qint64(low));
            else
                return fail(QStringLiteral("an integer is too large"));
        }
        break;
    }
    case 0x2:
        // A 4-byte real is widened to double, so the reader yields one type for both sizes. The
        // final branch takes wrong sizes as well as truncated data and picks the message
        // accordingly.
        if (info == 2 && fits(4)) {
            const quint32 bits = quint32(readBigEndian(m_bytes + pos, 4));
            float single;
            std::memcpy(&single, &bits, sizeof single);
            value = QVariant(double(single));
        } else if (info == 3 && fits(8)) {
            value = QVariant(doubleFromBits(readBigEndian(m_bytes + pos, 8)));
        } else {
            return fail(info == 2 || info == 3 ? pastEnd : QStringLiteral("a real has an impossible size"));
        }
        break;
    case 0x3: {
        if (info != 3)
            return fail(QStringLiteral("a date has an impossible size"));
        if (!fits(8))
            return fail(pastEnd);
        const double seconds = doubleFromBits(readBigEndian(m_bytes + pos, 8));
        static const double earliest = PlTimeStamp::toReferenceSeconds(earliestDate());
        static const double latest = PlTimeStamp::toReferenceSeconds(latestDate());
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too.
        if (!(seconds >= earliest && seconds <= latest))
            return fail(QStringLiteral("a date lies outside the years 1 to 9999"));
        value = QVariant(PlTimeStamp::fromReferenceSeconds(seconds).toUTC());
        break;
    }
    case 0x4:
    case 0x5:
    case 0x6: {
        // The count is in bytes for data and one-byte strings but in 16-bit units for marker 6, so
        // the latter is compared with half the space. After this test the count is no larger than
        // the input and the casts to qsizetype keep its value.
        quint64 count = 0;
        if (!readCount(pos, info, count))
            return std::nullopt;
        const bool utf16 = (marker >> 4) == 0x6;
        if (utf16 ? count > (m_tableOffset - pos) / 2 : !fits(count))
            return fail(pastEnd);
        const char* start = reinterpret_cast<const char*>(m_bytes + pos);
        if ((marker >> 4) == 0x4) {
            value = QVariant(QByteArray(start, qsizetype(count)));
        } else if (!utf16) {
            // Latin-1 agrees with ASCII for the lower 128 codes and gives each other byte a
            // character of its own, so this conversion cannot fail.
            value = QVariant(QString::fromLatin1(start, qsizetype(count)));
        } else {
            // The contents are left unset because the loop fills every unit. Surrogate pairs need
            // no special care, as QString holds UTF-16 itself.
            QString text(qsizetype(count), Qt::Uninitialized);
            for (quint64 i = 0; i < count; ++i)
                text[qsizetype(i)] = QChar(char16_t(readBigEndian(m_bytes + pos + 2 * i, 2)));
            value = QVariant(text);
        }
        if (!addWeight(weight, count))
            return std::nullopt;
        break;
    }
    case 0x8:
        return fail(QStringLiteral("UID objects are not supported"));
    case 0xA:
    case 0xD: {
        quint64 count = 0;
        if (!readCount(pos, info, count))
            return std::nullopt;
        const bool dict = (marker >> 4) == 0xD;
        // Each entry needs a key and a value reference of at least one byte each. The test also
        // keeps 2 * count below from overflowing.
        if (dict && count > (m_tableOffset - pos) / 2)
            return fail(pastEnd);
        std::vector<quint64> refs;
        if (!readRefs(pos, dict ? 2 * count : count, refs))
            return std::nullopt;
        if (!dict) {
            QVariantList list;
            list.reserve(qsizetype(count));
            for (quint64 ref : refs) {
                std::optional<QVariant> item = readObject(ref, depth + 1, weight);
                if (!item)
                    return std::nullopt;
                list.append(*item);
            }
            value = QVariant(list);
        } else {
            QVariantMap map;
            for (quint64 i = 0; i < count; ++i) {
                // The keys fill the first half of refs and the values the second: with three
                // entries, key 0 is refs[0] and its value refs[3].
                std::optional<QVariant> key = readObject(refs[i], depth + 1, weight);
                if (!key)
                    return std::nullopt;
                // Any object can be referenced as a key, but QVariantMap takes only strings. For a
                // key that occurs twice the later value replaces the earlier one.
                if (key->typeId() != QMetaType::QString)
                    return fail(QStringLiteral("a dictionary key is not a string"));
                std::optional<QVariant> item = readObject(refs[count + i], depth + 1, weight);
                if (!item)
                    return std::nullopt;
                map.insert(key->toString(), *item);
            }
            value = QVariant(map);
        }
        break;
    }
    case 0xC:
        return fail(QStringLiteral("sets are not supported"));
    default:
        return fail(QStringLiteral("unknown object marker 0x%1").arg(uint(marker), 2, 16, QLatin1Char('0')));
    }

    // Members have already been added to this object's own weight, so passing the total up once
    // covers the whole subtree.
    if (!addWeight(parentWeight, weight))
        return std::nullopt;
    // The entry is looked up afresh because reading the members inserted others, and a growing
    // QHash moves its entries.
    Visit& visit = m_visits[index];
    visit.value = value;
    visit.weight = weight;
    visit.done = true;
    return value;
}

// ---------------------------------------------------------------------------------------------
// Binary writer. Scalars are written once and shared (their encoded bytes are their identity);
// collections are laid out in pre-order, so the root is object 0.

void appendBigEndian(QByteArray& out, quint64 value, int size)
{
    // Starts at the highest byte asked for: 0x012C in two bytes gives 01 2C. Bytes above size are
    // dropped, so callers choose a size that holds the value.
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

quint64 doubleBits(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Rounds up to 1, 2, 4 or 8 because integer objects have no sizes in between: 255 takes one byte,
// 256 takes two and 65,536 takes four.
int bytesNeeded(quint64 value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFULL)
        return 4;
    return 8;
}

void appendInteger(QByteArray& out, qint64 value)
{
    // A negative number needs all 8 bytes, since shorter forms are read as unsigned. 300 becomes
    // 11 01 2C: marker with size code 1, then two bytes.
    const int size = value < 0 ? 8 : bytesNeeded(quint64(value));
    const int log2 = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
    out += char(0x10 | log2);
    appendBigEndian(out, quint64(value), size);
}

void appendMarker(QByteArray& out, uchar type, quint64 count)
{
    // The value 15 in the low half is the sign that a count follows, so only 0 to 14 fit directly.
    // A string of 14 characters starts with 5E, one of 15 with 5F 10 0F.
    if (count < 15) {
        out += char((type << 4) | count);
        return;
    }
    out += char((type << 4) | 0xF);
    appendInteger(out, qint64(count));
}

// Works in two passes: add() turns the tree into a numbered list of objects, and write() lays them
// out once their number, and with it the reference size, is known. The lists are not cleared, so
// one writer serves one document.
class BinaryWriter
{
public:
    QByteArray write(const QVariant& root, QString* error);

private:
    // A collectionType of zero marks a scalar, whose bytes are final. A collection keeps object
    // numbers instead, because the width of its references is not known until all objects have
    // been added.
    struct Object
    {
        QByteArray scalar;         // the encoded object, for scalars
        uchar collectionType = 0;  // 0xA array or 0xD dict
        std::vector<quint64> refs; // for dicts: the keys, then the values
    };

    // Returns the number of the object that stands for the value, or nothing after fail().
    std::optional<quint64> add(const QVariant& value, int depth);
    quint64 addScalar(const QByteArray& encoded);
    std::nullopt_t fail(const QString& message)
    {
        m_error = message;
        return std::nullopt;
    }

    std::vector<Object> m_objects;
    // Maps encoded bytes to an object number. The marker byte is part of the key, so true, the
    // integer 1 and the real 1.0 stay three different objects.
    QHash<QByteArray, quint64> m_scalars;
    QString m_error;
};

QByteArray encodeString(const QString& text)
{
    QByteArray out;
    // Pure ASCII takes one byte per character, anything else UTF-16 for the whole string with the
    // count in 16-bit units. "é" becomes 61 00 E9, and an empty string counts as ASCII and becomes
    // the single byte 50.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    appendMarker(out, ascii ? 0x5 : 0x6, quint64(text.size()));
    if (ascii) {
        out += text.toLatin1();
    } else {
        for (QChar c : text)
            appendBigEndian(out, c.unicode(), 2);
    }
    return out;
}

quint64 BinaryWriter::addScalar(const QByteArray& encoded)
{
    if (auto it = m_scalars.constFind(encoded); it != m_scalars.cend())
        return *it;
    // The size before the push is the number of the new object.
    const quint64 index = m_objects.size();
    m_objects.push_back(Object{encoded, 0, {}});
    m_scalars.insert(encoded, index);
    return index;
}

std::optional<quint64> BinaryWriter::add(const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return fail(QStringLiteral("the value is nested too deeply"));
    QByteArray encoded;
    switch (kindOf(value)) {
    case Kind::None:
        return fail(noFormMessage(value));
    case Kind::Bool:
        encoded += char(value.toBool() ? 0x09 : 0x08);
        break;
    case Kind::Integer:
        appendInteger(encoded, value.toLongLong());
        break;
    case Kind::BigUnsigned:
        // Written as a 16-byte integer with a zero upper half. In 8 bytes the set top bit would
        // read back as a negative number.
        encoded += char(0x14);
        appendBigEndian(encoded, 0, 8);
        appendBigEndian(encoded, value.toULongLong(), 8);
        break;
    case Kind::Real:
        encoded += char(0x23);
        appendBigEndian(encoded, doubleBits(value.toDouble()), 8);
        break;
    case Kind::Date: {
        const QDateTime date = value.toDateTime();
        // The range is the one the binary reader enforces, so a date that is written can also be
        // read again.
        if (!dateInRange(date))
            return fail(QStringLiteral("the date is invalid or outside the years 1 to 9999"));
        encoded += char(0x33);
        appendBigEndian(encoded, doubleBits(PlTimeStamp::toReferenceSeconds(date)), 8);
        break;
    }
    case Kind::Data: {
        const QByteArray bytes = value.toByteArray();
        appendMarker(encoded, 0x4, quint64(bytes.size()));
        encoded += bytes;
        break;
    }
    case Kind::String:
        encoded = encodeString(value.toString());
        break;
    case Kind::Array: {
        // The slot is taken before the members are added, which gives the collection a lower
        // number than its members and makes a root collection object 0.
        const quint64 index = m_objects.size();
        m_objects.push_back(Object{{}, 0xA, {}});
        std::vector<quint64> refs;
        for (const QVariant& item : value.toList()) {
            std::optional<quint64> ref = add(item, depth + 1);
            if (!ref)
                return std::nullopt;
            refs.push_back(*ref);
        }
        // The slot is reached by number only now, because adding members can reallocate the vector
        // and would leave a reference or pointer to it dangling.
        m_objects[index].refs = std::move(refs);
        return index;
    }
    case Kind::Dict: {
        const quint64 index = m_objects.size();
        m_objects.push_back(Object{{}, 0xD, {}});
        const QVariantMap map = value.toMap();
        std::vector<quint64> refs;
        // All keys come before all values. Both loops walk the same sorted map, so key i and value
        // i end up at refs[i] and refs[count + i], as the reader expects.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            refs.push_back(addScalar(encodeString(it.key())));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            std::optional<quint64> ref = add(it.value(), depth + 1);
            if (!ref)
                return std::nullopt;
            refs.push_back(*ref);
        }
        m_objects[index].refs = std::move(refs);
        return index;
    }
    }
    // Only scalars get here, each with its encoded bytes; collections have returned their own
    // number above.
    return addScalar(encoded);
}

QByteArray BinaryWriter::write(const QVariant& root, QString* error)
{
    // The root is added first and so gets number 0, also when it is a scalar; the trailer relies
    // on that.
    if (!add(root, 0)) {
        setError(error, m_error);
        return {};
    }
    // The largest reference is the object count minus one: 256 objects still fit one byte, 257
    // need two. A successful add() leaves at least one object, so the subtraction does not wrap.
    const int refSize = bytesNeeded(m_objects.size() - 1);
    // The conversion stops at the terminating null, so exactly eight bytes go out.
    QByteArray out(kBinaryMagic);
    std::vector<quint64> offsets;
    offsets.reserve(m_objects.size());
    for (const Object& object : m_objects) {
        // The offset is taken before the object is appended, so it points at its marker byte.
        offsets.push_back(quint64(out.size()));
        if (object.collectionType == 0) {
            out += object.scalar;
            continue;
        }
        // A dictionary states its number of entries, which is half the number of its references.
        const quint64 count = object.collectionType == 0xD ? object.refs.size() / 2 : object.refs.size();
        appendMarker(out, object.collectionType, count);
        for (quint64 ref : object.refs)
            appendBigEndian(out, ref, refSize);
    }
    const quint64 tableOffset = quint64(out.size());
    // Offsets only grow, so the last one decides how wide each table entry has to be.
    const int offsetSize = bytesNeeded(offsets.back());
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // The trailer comes to 6 + 1 + 1 + 8 + 8 + 8 = 32 bytes, with the zero before the table offset
    // naming object 0 as the top. A lone true makes a file of 42 bytes: header, the byte 09, one
    // table entry holding 08, and the trailer.
    out.append(6, '\0');
    out += char(offsetSize);
    out += char(refSize);
    appendBigEndian(out, m_objects.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

} // namespace

// detected is set as soon as the form is recognised, so the caller learns it even when parsing
// then fails. error is written only on failure.
std::optional<QVariant> parse(const QByteArray& data, QString* error, Format* detected)
{
    if (data.startsWith("bplist")) {
        if (detected)
            *detected = Format::Binary;
        // Data that begins with "bplist" but continues with another version is refused outright
        // rather than tried as XML.
        if (!data.startsWith(kBinaryMagic)) {
            setError(error, QStringLiteral("binary property list: unsupported version"));
            return std::nullopt;
        }
        return BinaryReader(data).read(error);
    }
    if (detected)
        *detected = Format::Xml;
    // Tested here so that blank input gets a plain message rather than an XML error.
    if (data.trimmed().isEmpty()) {
        setError(error, QStringLiteral("the property list is empty"));
        return std::nullopt;
    }
    // The byte order mark is removed because FastXmlReader expects the first byte to belong to the
    // markup.
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray text = data.startsWith(bom) ? data.mid(bom.size()) : data;
    // text has to be a named variable, since the fast reader only points into its bytes. A failed
    // attempt leaves no trace: the second reader starts over on the same bytes, and its verdict is
    // the one that counts.
    if (std::optional<QVariant> value = FastXmlReader(text).read())
        return value;
    return XmlReader(text).read(error);
}

QByteArray toXml(const QVariant& root, QString* error)
{
    XmlWriter writer;
    // The header goes in before write() appends to the same buffer. <plist> adds no indentation,
    // so the root value starts at depth 0.
    writer.m_out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                     "<plist version=\"1.0\">\n");
    if (!writer.write(root, 0)) {
        setError(error, writer.m_error);
        // The half-written text is dropped; an empty result is the sign of failure, since a
        // finished document contains at least the header.
        return {};
    }
    writer.m_out += "</plist>\n";
    return writer.m_out;
}

QByteArray toBinary(const QVariant& root, QString* error)
{
    return BinaryWriter().write(root, error);
}

std::optional<QVariant> readFile(const QString& path, QString* error, qint64 maximumSize)
{
    QString readError;
    // A failure to read is passed on with the message as it comes, whereas a parse error below
    // gets the path put in front.
    const std::optional<QByteArray> data = PlFileUtil::readRegularFileWithin(path, maximumSize, &readError);
    if (!data) {
        setError(error, readError);
        return std::nullopt;
    }
    QString message;
    std::optional<QVariant> value = parse(*data, &message);
    if (!value)
        setError(error, QStringLiteral("%1: %2").arg(path, message));
    return value;
}

bool writeFile(const QString& path, const QVariant& root, Format format, QString* error)
{
    QString message;
    // The whole document is built in memory first, so a value that cannot be written returns
    // before the file is touched.
    const QByteArray data = format == Format::Xml ? toXml(root, &message) : toBinary(root, &message);
    // Neither form is ever empty on success, so an empty array reliably means that message holds
    // the reason.
    if (data.isEmpty()) {
        setError(error, QStringLiteral("Could not write %1: %2").arg(path, message));
        return false;
    }
    return PlFileUtil::writeFileAtomically(path, data, error);
}

} // namespace PlPropertyList
