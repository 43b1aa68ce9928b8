/*
 * Turns QVariants into the XML of a method call and reads the XML of a method response back into
 * QVariants. Writing is one recursive pass of writeValue(), called by methodCall() for each
 * parameter. Reading goes forward only: parseResponse() steps a Reader through the envelope and
 * calls value(), which recurses through typed(), array() and structure(). Each reading step relies
 * on where the one before left the reader, so the order of nextStart(), value() and atEndOf()
 * calls matters. A failed step gives an empty optional that its callers pass up, so a partly read
 * response is not returned.
 */
#include "PlXmlRpc.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace {

// The depth up to which value() reads. Every nested array or struct adds several calls to the
// stack, so without a bound the input would decide how deep the recursion goes. The outermost
// value has depth 0 and items of a top-level array have depth 1; depth 64 is still read, 65 is
// refused.
constexpr int kMaximumDepth = 64;

void writeValue(QXmlStreamWriter& xml, const QVariant& value);

void writeTyped(QXmlStreamWriter& xml, const QString& type, const QString& text)
{
    xml.writeTextElement(type, text);
}

// Writes one complete value element, calling itself for list items and map members. Each start
// element opened in a branch must be closed in that same branch, because the last
// writeEndElement() closes whatever is still open and is meant for the value element.
void writeValue(QXmlStreamWriter& xml, const QVariant& value)
{
    xml.writeStartElement(QStringLiteral("value"));
    switch (value.typeId()) {
    case QMetaType::Bool:
        writeTyped(xml, QStringLiteral("boolean"),
                   value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool fits = false;
        const qlonglong number = value.toLongLong(&fits);
        // The range is tested on the 64-bit number, before anything is narrowed. So 2147483647 is
        // written as an int, while 2147483648 goes out as a double with the text "2147483648",
        // format 'f' with no decimals keeping it free of an exponent.
        if (fits && number >= std::numeric_limits<qint32>::min() &&
            number <= std::numeric_limits<qint32>::max())
            writeTyped(xml, QStringLiteral("int"), QString::number(number));
        else
            writeTyped(xml, QStringLiteral("double"), QString::number(value.toDouble(), 'f', 0));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for any finite double to be read back as exactly the
        // same number.
        writeTyped(xml, QStringLiteral("double"), QString::number(value.toDouble(), 'g', 17));
        break;
    case QMetaType::QDateTime:
        // The text carries no zone, so the moment is moved to UTC first: 14:30:05 at two hours
        // ahead of UTC is written as 12:30:05. Reader::dateTime() assumes UTC in turn.
        // Milliseconds are dropped.
        writeTyped(xml, QStringLiteral("dateTime.iso8601"),
                   value.toDateTime().toUTC().toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss")));
        break;
    case QMetaType::QByteArray:
        writeTyped(xml, QStringLiteral("base64"), QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        xml.writeStartElement(QStringLiteral("array"));
        xml.writeStartElement(QStringLiteral("data"));
        // toList() also converts a QStringList, so both list types share this loop and each string
        // comes out as a string value.
        for (const QVariant& item : value.toList())
            writeValue(xml, item);
        xml.writeEndElement();
        xml.writeEndElement();
        break;
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("struct"));
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so members are written sorted by name and not in the
        // order they were inserted.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            xml.writeStartElement(QStringLiteral("member"));
            xml.writeTextElement(QStringLiteral("name"), it.key());
            writeValue(xml, it.value());
            xml.writeEndElement();
        }
        xml.writeEndElement();
        break;
    }
    default:
        // Types without a case of their own are written as their string conversion. An invalid
        // QVariant also ends here and becomes an empty string, although the reader does know nil.
        writeTyped(xml, QStringLiteral("string"), value.toString());
        break;
    }
    xml.writeEndElement();
}

// Reads on from a start element to its matching end; false on malformed input.
class Reader
{
public:
    explicit Reader(const QByteArray& data) : m_xml(data) {}

    // The next start element, skipping white space and comments; false at an end element or on
    // an error (then failed() says so).
    bool nextStart()
    {
        // An end element returns false without marking a failure, since it is how loops over
        // children normally stop. Running out of input inside the document falls through to
        // fail(), so a truncated message is told apart from a finished element.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    return fail();
                break;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                // Entity declarations are refused: a message needs none.
                return fail();
            default:
                break;
            }
        }
        return fail();
    }

    // After nextStart() answered false: true when the end element named `name` was reached.
    bool atEndOf(const QString& name) const
    {
        // Needed after a false from nextStart(), which means either a closing tag or an error. The
        // m_failed test matters because the token alone does not show a refusal made by this
        // class.
        return !m_failed && m_xml.tokenType() == QXmlStreamReader::EndElement && m_xml.name() == name;
    }

    bool fail()
    {
        m_failed = true;
        return false;
    }
    // The counterpart of fail() for functions that return an optional.
    std::nullopt_t refuse()
    {
        m_failed = true;
        return std::nullopt;
    }
    // Combines refusals made here with errors that QXmlStreamReader found itself, such as a nested
    // element in text(), which leaves m_failed unset.
    bool failed() const { return m_failed || m_xml.hasError(); }
    QStringView name() const { return m_xml.name(); }

    // The text of a simple element up to its end; false when it holds an element.
    std::optional<QString> text()
    {
        // Leaves the reader at the element's own end tag, so the next nextStart() goes on with its
        // siblings.
        QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return std::nullopt;
        return text;
    }

    // Positioned at <value>: its value, the reader left at </value>.
    std::optional<QVariant> value(int depth)
    {
        if (depth > kMaximumDepth)
            return refuse();
        // An untyped value is a string: characters directly inside <value>.
        QString untyped;
        // Text can arrive in several pieces, for example around a comment, so it is collected
        // until a tag decides its meaning. An end tag makes it the value: "ab" and "c" around a
        // comment give "abc", and an empty value element gives an empty string. A start tag means
        // a typed value, and the white space gathered before it is dropped.
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::Characters) {
                untyped += m_xml.text();
                continue;
            }
            if (token == QXmlStreamReader::EndElement)
                return QVariant(untyped);
            if (token == QXmlStreamReader::StartElement)
                break;
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                return refuse();
        }
        // The loop also ends when the input runs out or is not well formed, and then there is no
        // type element to read.
        if (m_xml.tokenType() != QXmlStreamReader::StartElement)
            return refuse();
        std::optional<QVariant> result = typed(depth);
        if (!result)
            return refuse();
        // Only white space may follow up to </value>.
        if (nextStart() || !atEndOf(QStringLiteral("value")))
            return refuse();
        return result;
    }

private:
    // Converts the type element the reader stands on. An empty optional from here, or from array()
    // and structure() below, becomes a recorded failure in value(), which is why these three can
    // return it without calling refuse().
    std::optional<QVariant> typed(int depth)
    {
        const QString type = m_xml.name().toString();
        if (type == QLatin1String("array"))
            return array(depth);
        if (type == QLatin1String("struct"))
            return structure(depth);
        const std::optional<QString> content = text();
        if (!content)
            return std::nullopt;
        const QString trimmed = content->trimmed();
        bool ok = false;
        // Strings keep their surrounding white space; the other simple types are parsed from the
        // trimmed text, so " 42 " is a valid int.
        if (type == QLatin1String("string"))
            return QVariant(*content);
        if (type == QLatin1String("int") || type == QLatin1String("i4") || type == QLatin1String("i8")) {
            // All integer types are read as qlonglong, so an int written from a QMetaType::Int
            // comes back as QMetaType::LongLong. Callers should convert with toInt() or
            // toLongLong() and not compare type ids.
            const qlonglong number = trimmed.toLongLong(&ok);
            return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
        }
        if (type == QLatin1String("boolean")) {
            if (trimmed == QLatin1String("1") || trimmed == QLatin1String("0"))
                return QVariant(trimmed == QLatin1String("1"));
            return std::nullopt;
        }
        if (type == QLatin1String("double")) {
            const double number = trimmed.toDouble(&ok);
            return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
        }
        if (type == QLatin1String("dateTime.iso8601"))
            return dateTime(trimmed);
        if (type == QLatin1String("base64")) {
            // Encoders often wrap base64 over several lines. simplified() reduces each run of
            // white space to one space and the replace removes those, so "QU", a line break and
            // "JD" become "QUJD", which decodes to "ABC".
            const auto decoded =
                QByteArray::fromBase64Encoding(trimmed.toLatin1().simplified().replace(' ', ""));
            return decoded ? std::optional<QVariant>(QVariant(*decoded)) : std::nullopt;
        }
        // The optional returned here is filled and holds an invalid QVariant, so a nil is a value
        // that was read and not a failure.
        if (type == QLatin1String("nil"))
            return QVariant();
        return std::nullopt;
    }

    // Accepts the compact form and the one with dashes and a closing Z: "2024-03-05T12:30:00Z" is
    // reduced to "20240305T12:30:00". Text with a zone offset does not match the format and is
    // refused.
    static std::optional<QVariant> dateTime(const QString& text)
    {
        QString compact = text;
        compact.remove(QLatin1Char('-'));
        if (compact.endsWith(QLatin1Char('Z')))
            compact.chop(1);
        QDateTime moment = QDateTime::fromString(compact, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
        if (!moment.isValid())
            return std::nullopt;
        // fromString() gives local time. This relabels the same clock reading as UTC without
        // shifting it, so 12:30 stays 12:30 wherever the program runs.
        moment.setTimeSpec(Qt::UTC);
        return QVariant(moment);
    }

    // Expects one data element inside the array; an empty data element gives an empty list. Items
    // are read one level deeper, and value() leaves the reader at the item's end tag, ready for
    // the next one.
    std::optional<QVariant> array(int depth)
    {
        if (!nextStart() || name() != QLatin1String("data"))
            return std::nullopt;
        QVariantList items;
        while (nextStart()) {
            if (name() != QLatin1String("value"))
                return std::nullopt;
            std::optional<QVariant> item = value(depth + 1);
            if (!item)
                return std::nullopt;
            items.append(*item);
        }
        // The order of these tests moves the reader: the loop must have stopped at the end of
        // data, and only then does nextStart() step on to the end of the array.
        if (!atEndOf(QStringLiteral("data")) || nextStart() || !atEndOf(QStringLiteral("array")))
            return std::nullopt;
        return QVariant(items);
    }

    // A member needs exactly one name and one value, in either order. A repeated or unknown child
    // is refused, as is a member that lacks one of the two.
    std::optional<QVariant> structure(int depth)
    {
        QVariantMap members;
        while (nextStart()) {
            if (name() != QLatin1String("member"))
                return std::nullopt;
            QString memberName;
            bool named = false;
            // The optional records whether a value was seen, so a nil member still counts as
            // present.
            std::optional<QVariant> memberValue;
            while (nextStart()) {
                if (name() == QLatin1String("name") && !named) {
                    const std::optional<QString> content = text();
                    if (!content)
                        return std::nullopt;
                    memberName = *content;
                    named = true;
                } else if (name() == QLatin1String("value") && !memberValue) {
                    memberValue = value(depth + 1);
                    if (!memberValue)
                        return std::nullopt;
                } else {
                    return std::nullopt;
                }
            }
            if (!atEndOf(QStringLiteral("member")) || !named || !memberValue)
                return std::nullopt;
            // When two members share a name, the later one replaces the earlier.
            members.insert(memberName, *memberValue);
        }
        if (!atEndOf(QStringLiteral("struct")))
            return std::nullopt;
        return QVariant(members);
    }

    QXmlStreamReader m_xml;
    // Never reset: after one refusal atEndOf() stays false, so a Reader serves for a single
    // message.
    bool m_failed = false;
};

} // namespace

namespace PlXmlRpc {

QByteArray methodCall(const QString& methodName, const QVariantList& parameters)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("methodCall"));
    xml.writeTextElement(QStringLiteral("methodName"), methodName);
    // Written even without parameters, as an empty params element.
    xml.writeStartElement(QStringLiteral("params"));
    for (const QVariant& parameter : parameters) {
        xml.writeStartElement(QStringLiteral("param"));
        writeValue(xml, parameter);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

// Walks the response from the outside in, checking every closing tag on the way out. Either a
// fault or a params element is accepted, not both, since the next tag after it must close
// methodResponse.
std::optional<Response> parseResponse(const QByteArray& data)
{
    Reader reader(data);
    if (!reader.nextStart() || reader.name() != QLatin1String("methodResponse"))
        return std::nullopt;
    if (!reader.nextStart())
        return std::nullopt;
    Response response;
    if (reader.name() == QLatin1String("fault")) {
        if (!reader.nextStart() || reader.name() != QLatin1String("value"))
            return std::nullopt;
        const std::optional<QVariant> fault = reader.value(0);
        // The fault has to be a struct. A missing faultCode then reads as 0 and a missing
        // faultString as empty, while isFault still marks the answer as a fault.
        if (!fault || fault->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap members = fault->toMap();
        response.isFault = true;
        response.faultCode = members.value(QStringLiteral("faultCode")).toInt();
        response.faultString = members.value(QStringLiteral("faultString")).toString();
        if (reader.nextStart() || !reader.atEndOf(QStringLiteral("fault")))
            return std::nullopt;
    } else if (reader.name() == QLatin1String("params")) {
        // Exactly one parameter is required: an empty params element stops here, and a second
        // param is refused below, where params must close.
        if (!reader.nextStart() || reader.name() != QLatin1String("param"))
            return std::nullopt;
        if (!reader.nextStart() || reader.name() != QLatin1String("value"))
            return std::nullopt;
        const std::optional<QVariant> value = reader.value(0);
        if (!value)
            return std::nullopt;
        response.value = *value;
        if (reader.nextStart() || !reader.atEndOf(QStringLiteral("param")))
            return std::nullopt;
        if (reader.nextStart() || !reader.atEndOf(QStringLiteral("params")))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (reader.nextStart() || !reader.atEndOf(QStringLiteral("methodResponse")) || reader.failed())
        return std::nullopt;
    return response;
}

} // namespace PlXmlRpc
