/*
 * Saves a QVariant tree, including attributed text, as a compact binary archive and reads it back.
 * The writer and the reader mirror each other field by field: nothing in the stream names a field,
 * so a change on one side needs the same change on the other and a new version number. Both
 * recurse through arrays and dictionaries, and both number shared lists and tables in order of
 * first use. The reader treats its input as possibly damaged: it checks counts, enum values and
 * run lengths before using them, and the first failure ends the whole read with a message.
 */
#include "PlArchive.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QIODevice>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

#include <cmath>

// Layout (big-endian, QDataStream primitives only; details in docs/rich-text.md):
//   magic "\x89PLARCH\n", quint16 version, one value.
// A value is a quint8 tag followed by its body. Strings are quint32 UTF-16 unit counts and the
// units; data is a quint32 byte count and the bytes.

namespace {

// The length is passed explicitly and has to match the literal. With the version the header takes
// 10 bytes, so the smallest archive, a single nil, is 11 bytes long.
const QByteArray magic("\x89PLARCH\n", 8);
constexpr quint16 currentVersion = 1;
// Bounds the recursion in readValue(), so that damaged data cannot exhaust the stack. The
// outermost value has depth 0; a value at depth 64 is still read and one at 65 is refused.
constexpr int maxDepth = 64;

// These numbers are stored in archives, from 0 for nil to 17 for paragraph attributes. Reordering
// or inserting a tag would change the meaning of existing data, so a new one belongs at the end.
enum Tag : quint8
{
    TagNil = 0,
    TagBool,
    TagInt,
    TagUInt,
    TagLongLong,
    TagULongLong,
    TagDouble,
    TagString,
    TagData,
    TagColor,
    TagFont,
    TagDateTime,
    TagDate,
    TagArray,
    TagDictionary,
    TagAttributedString,
    TagCharAttributes,
    TagParagraphAttributes,
};

// ---- writing ----

class Writer
{
public:
    explicit Writer(QByteArray* out) : m_stream(out, QIODevice::WriteOnly)
    {
        // Pins the encoding of the types that Qt streams itself, such as QColor, so that a newer
        // Qt still writes the same bytes. The reader has to set the same version.
        m_stream.setVersion(QDataStream::Qt_6_4);
        m_stream.writeRawData(magic.constData(), int(magic.size()));
        m_stream << currentVersion;
    }

    // Writes a tag and then the body, calling itself for the elements of containers. It returns
    // false at the first value of an unsupported type; the bytes written so far are then useless,
    // and archivedData() drops them.
    bool writeValue(const QVariant& value, QString* error)
    {
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_stream << quint8(TagNil);
            return true;
        case QMetaType::Bool:
            m_stream << quint8(TagBool) << quint8(value.toBool());
            return true;
        case QMetaType::Int:
            m_stream << quint8(TagInt) << qint32(value.toInt());
            return true;
        case QMetaType::UInt:
            m_stream << quint8(TagUInt) << quint32(value.toUInt());
            return true;
        case QMetaType::LongLong:
        // The size of long depends on the platform, so it is widened to 64 bits and comes back as
        // a long long.
        case QMetaType::Long:
            m_stream << quint8(TagLongLong) << qint64(value.toLongLong());
            return true;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            m_stream << quint8(TagULongLong) << quint64(value.toULongLong());
            return true;
        case QMetaType::Double:
        // A float is stored as a double and comes back as one.
        case QMetaType::Float:
            m_stream << quint8(TagDouble) << value.toDouble();
            return true;
        case QMetaType::QString:
            m_stream << quint8(TagString);
            writeString(value.toString());
            return true;
        case QMetaType::QByteArray:
            m_stream << quint8(TagData);
            writeData(value.toByteArray());
            return true;
        case QMetaType::QColor:
            m_stream << quint8(TagColor);
            writeColor(value.value<QColor>());
            return true;
        case QMetaType::QFont:
            m_stream << quint8(TagFont);
            // The font goes through Qt's own text description, which readValue() hands to
            // QFont::fromString().
            writeString(value.value<QFont>().toString());
            return true;
        case QMetaType::QDateTime: {
            // Only the moment is kept, as milliseconds since the epoch, and not its time zone;
            // reading gives UTC. The separate flag is needed because 0 is itself a valid moment.
            const QDateTime moment = value.toDateTime();
            m_stream << quint8(TagDateTime) << quint8(moment.isValid())
                     << qint64(moment.isValid() ? moment.toMSecsSinceEpoch() : 0);
            return true;
        }
        case QMetaType::QDate: {
            // As with date and time, the flag tells an invalid date from Julian day 0.
            const QDate day = value.toDate();
            m_stream << quint8(TagDate) << quint8(day.isValid())
                     << qint64(day.isValid() ? day.toJulianDay() : 0);
            return true;
        }
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            // A string list takes the same path, so it comes back as a variant list whose elements
            // are strings.
            const QVariantList list = value.toList();
            m_stream << quint8(TagArray) << quint32(list.size());
            for (const QVariant& element : list) {
                if (!writeValue(element, error))
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // A hash is turned into a map first. The map is sorted by key, so equal contents give
            // equal bytes whatever the order of the hash, but a hash comes back as a map.
            const QVariantMap map = value.toMap();
            m_stream << quint8(TagDictionary) << quint32(map.size());
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                writeString(it.key());
                if (!writeValue(it.value(), error))
                    return false;
            }
            return true;
        }
        default:
            break;
        }
        // The types of this program have no constant to switch on, because Qt assigns their ids at
        // run time. They are compared by meta type after the switch instead.
        if (value.metaType() == QMetaType::fromType<PlAttributedString>()) {
            m_stream << quint8(TagAttributedString);
            writeAttributedString(value.value<PlAttributedString>());
            return true;
        }
        if (value.metaType() == QMetaType::fromType<PlCharAttributes>()) {
            m_stream << quint8(TagCharAttributes);
            writeCharAttributes(value.value<PlCharAttributes>());
            return true;
        }
        if (value.metaType() == QMetaType::fromType<PlParagraphAttributes>()) {
            m_stream << quint8(TagParagraphAttributes);
            writeParagraphAttributes(value.value<PlParagraphAttributes>());
            return true;
        }
        if (error)
            *error = QStringLiteral("A value of type %1 cannot be archived")
                         .arg(QString::fromLatin1(value.typeName()));
        return false;
    }

    // Writes the text once, then two independent sets of runs that each cover it completely: one
    // for characters and one for paragraphs. readAttributedString() refuses the archive unless
    // both add up to the length of the text.
    void writeAttributedString(const PlAttributedString& text)
    {
        writeString(text.text());
        const QList<PlAttributedString::Run> runs = text.runs();
        m_stream << quint32(runs.size());
        for (const PlAttributedString::Run& run : runs) {
            m_stream << qint32(run.length);
            writeCharAttributes(run.attributes);
        }
        // Paragraphs in runs of identical attributes; the empty last paragraph has none.
        QList<QPair<int, PlParagraphAttributes>> paragraphRuns;
        const QList<PlParagraphAttributes> all = text.allParagraphAttributes();
        for (int i = 0; i < int(all.size()); ++i) {
            const int length = text.paragraphLength(i);
            // The reader refuses a run of length 0, so the empty last paragraph has to be left
            // out.
            if (length == 0)
                continue;
            const PlParagraphAttributes& attributes = all.at(i);
            // Neighbours with identical attributes become one run. Paragraphs of lengths 4, 3 and
            // 0, the first two identical, give a single run of 7.
            if (!paragraphRuns.isEmpty() && paragraphRuns.back().second.isIdenticalTo(attributes))
                paragraphRuns.back().first += length;
            else
                paragraphRuns.append({length, attributes});
        }
        m_stream << quint32(paragraphRuns.size());
        for (const auto& run : std::as_const(paragraphRuns)) {
            m_stream << qint32(run.first);
            writeParagraphAttributes(run.second);
        }
    }

private:
    void writeString(const QString& text)
    {
        // The count is in UTF-16 units, not characters: one outside the basic plane counts as 2.
        // Each unit is streamed as a quint16, which QDataStream writes in big-endian order.
        m_stream << quint32(text.size());
        for (QChar c : text)
            m_stream << quint16(c.unicode());
    }

    void writeData(const QByteArray& data)
    {
        m_stream << quint32(data.size());
        m_stream.writeRawData(data.constData(), int(data.size()));
    }

    // Uses QColor's own stream form of 11 bytes, on which readColor() relies.
    void writeColor(const QColor& colour) { m_stream << colour; }

    void writeCharAttributes(const PlCharAttributes& a)
    {
        writeString(a.family);
        // Bit 0 is bold and bit 1 is italic, so text with both has the value 3.
        m_stream << a.pointSize << quint8((a.bold ? 1 : 0) | (a.italic ? 2 : 0)) << quint8(a.underline)
                 << quint8(a.strikethrough);
        writeColor(a.foreground);
        writeColor(a.background);
        m_stream << qint32(a.superscript);
        writeString(a.link);
        // Optional parts are preceded by a byte that says whether they follow; without it the
        // reader could not know where the next field begins.
        m_stream << quint8(a.shadow.has_value());
        if (a.shadow) {
            m_stream << a.shadow->offset.x() << a.shadow->offset.y() << a.shadow->blurRadius;
            writeColor(a.shadow->color);
        }
        m_stream << quint8(bool(a.attachment));
        if (a.attachment) {
            // The name and contents are written in full for each run that carries the attachment.
            // Unlike lists and tables, attachments are not numbered, so sharing one between runs
            // is not kept.
            writeString(a.attachment->fileName);
            writeData(a.attachment->contents);
        }
    }

    // Lists and tables are written once, at their first use, and then referred to by number, so
    // the paragraphs that share one share it again after reading.
    void writeParagraphAttributes(const PlParagraphAttributes& p)
    {
        m_stream << quint8(p.alignment) << p.firstLineHeadIndent << p.headIndent << p.tailIndent
                 << p.paragraphSpacingBefore << p.paragraphSpacing << p.lineSpacing << p.lineHeightMultiple;
        m_stream << quint32(p.tabStops.size());
        for (const PlTabStop& stop : p.tabStops)
            m_stream << stop.location << quint8(stop.type);
        m_stream << quint32(p.textLists.size());
        for (const PlTextListPtr& list : p.textLists) {
            // Stands in for a null pointer, so that the fields below can be read without another
            // test.
            const PlTextList empty;
            const PlTextList& described = list ? *list : empty;
            bool first = false;
            // The number comes first, and the description follows only when the number is new. Two
            // paragraphs in the same list write 0 with its description and then 0 alone.
            m_stream << reference(m_lists, list.get(), &first);
            if (first) {
                writeString(described.markerFormat);
                m_stream << qint32(described.startingItemNumber);
            }
        }
        m_stream << quint32(p.textBlocks.size());
        for (const PlTextTableBlock& block : p.textBlocks) {
            const PlTextTable empty;
            const PlTextTable& table = block.table ? *block.table : empty;
            bool first = false;
            m_stream << reference(m_tables, block.table.get(), &first);
            // Only the table's own properties are written once; the cell's position, spans, size
            // and colours follow for each block.
            if (first)
                m_stream << qint32(table.numberOfColumns) << table.cellPadding << table.cellSpacing;
            m_stream << qint32(block.startingRow) << qint32(block.rowSpan) << qint32(block.startingColumn)
                     << qint32(block.columnSpan) << block.width;
            writeColor(block.backgroundColor);
            m_stream << block.borderWidth;
            writeColor(block.borderColor);
        }
    }

    // Numbers objects by address in order of first use: 0, 1, 2 and so on. It sets *first only for
    // a new object and never clears it, so callers must pass a false. Null is an address like any
    // other and gets one number. The objects must stay alive while writing, or a reused address
    // would be taken for the old object.
    static quint32 reference(QHash<const void*, quint32>& known, const void* object, bool* first)
    {
        const auto it = known.constFind(object);
        if (it != known.constEnd())
            return it.value();
        // The size before the insertion is the next free number. The reader depends on this: it
        // recognises a new object by a number equal to the count it already holds.
        const quint32 number = quint32(known.size());
        known.insert(object, number);
        *first = true;
        return number;
    }

    QDataStream m_stream;
    // Kept for the whole archive and not for one text, so a list used by two texts in the same
    // dictionary is still one list after reading. Lists and tables are counted separately.
    QHash<const void*, quint32> m_lists;
    QHash<const void*, quint32> m_tables;
};

// ---- reading ----

class Reader
{
public:
    // The data is held by reference, so it has to outlive the reader.
    explicit Reader(const QByteArray& data) : m_data(data), m_stream(data)
    {
        m_stream.setVersion(QDataStream::Qt_6_4);
    }

    bool readHeader()
    {
        if (!m_data.startsWith(magic))
            return fail(QStringLiteral("The data is not a Penloft archive"));
        m_stream.skipRawData(int(magic.size()));
        quint16 version = 0;
        m_stream >> version;
        // Checked before the version is looked at: a failed read leaves 0 there, which would
        // otherwise be reported as a version problem instead of a truncated archive.
        if (!ok())
            return false;
        if (version == 0 || version > currentVersion)
            return fail(
                QStringLiteral("The archive has version %1, which this version of Penloft cannot read")
                    .arg(version));
        return true;
    }

    bool atEnd() const { return m_stream.atEnd(); }
    QString error() const { return m_error; }

    // Reads one value, the counterpart of writeValue(). On failure *value may already have been
    // changed, so it counts only when the result is true. The depth grows by one for each
    // enclosing array or dictionary.
    bool readValue(QVariant* value, int depth)
    {
        if (depth > maxDepth)
            return fail(QStringLiteral("The archive is nested too deeply"));
        quint8 tag = 0;
        m_stream >> tag;
        if (!ok())
            return false;
        switch (tag) {
        case TagNil:
            *value = QVariant();
            return true;
        case TagBool: {
            quint8 b = 0;
            // Any byte other than 0 reads as true.
            m_stream >> b;
            *value = QVariant(b != 0);
            return ok();
        }
        case TagInt: {
            qint32 i = 0;
            m_stream >> i;
            *value = QVariant(int(i));
            return ok();
        }
        case TagUInt: {
            quint32 i = 0;
            m_stream >> i;
            *value = QVariant(uint(i));
            return ok();
        }
        case TagLongLong: {
            qint64 i = 0;
            m_stream >> i;
            *value = QVariant(qlonglong(i));
            return ok();
        }
        case TagULongLong: {
            quint64 i = 0;
            m_stream >> i;
            *value = QVariant(qulonglong(i));
            return ok();
        }
        case TagDouble: {
            double d = 0;
            m_stream >> d;
            *value = QVariant(d);
            return ok();
        }
        case TagString: {
            QString s;
            if (!readString(&s))
                return false;
            *value = QVariant(s);
            return true;
        }
        case TagData: {
            QByteArray d;
            if (!readData(&d))
                return false;
            *value = QVariant(d);
            return true;
        }
        case TagColor: {
            QColor c;
            if (!readColor(&c))
                return false;
            *value = QVariant(c);
            return true;
        }
        case TagFont: {
            QString description;
            if (!readString(&description))
                return false;
            QFont font;
            // An empty description gives the default font instead of an error, since fromString()
            // is not asked.
            if (!description.isEmpty() && !font.fromString(description))
                return fail(QStringLiteral("The archive holds a damaged font"));
            *value = QVariant(font);
            return true;
        }
        case TagDateTime: {
            quint8 valid = 0;
            qint64 msecs = 0;
            m_stream >> valid >> msecs;
            *value = QVariant(valid ? QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC) : QDateTime());
            return ok();
        }
        case TagDate: {
            quint8 valid = 0;
            qint64 day = 0;
            m_stream >> valid >> day;
            *value = QVariant(valid ? QDate::fromJulianDay(day) : QDate());
            return ok();
        }
        case TagArray: {
            quint32 count = 0;
            // An element takes at least its tag, which is 1 byte. This check also makes the
            // reserve() below reasonable, because a damaged count cannot exceed the bytes that are
            // left.
            if (!readCount(&count, 1))
                return false;
            QVariantList list;
            list.reserve(count);
            for (quint32 i = 0; i < count; ++i) {
                QVariant element;
                if (!readValue(&element, depth + 1))
                    return false;
                list.append(element);
            }
            *value = QVariant(list);
            return true;
        }
        case TagDictionary: {
            quint32 count = 0;
            // The smallest entry is 5 bytes: 4 for the length of an empty key and 1 for the tag of
            // a nil value.
            if (!readCount(&count, 5))
                return false;
            QVariantMap map;
            for (quint32 i = 0; i < count; ++i) {
                QString key;
                QVariant element;
                if (!readString(&key) || !readValue(&element, depth + 1))
                    return false;
                // If a key appears twice the later value wins. The writer works from a map and so
                // writes each key once.
                map.insert(key, element);
            }
            *value = QVariant(map);
            return true;
        }
        case TagAttributedString: {
            PlAttributedString text;
            if (!readAttributedString(&text))
                return false;
            *value = QVariant::fromValue(text);
            return true;
        }
        case TagCharAttributes: {
            PlCharAttributes a;
            if (!readCharAttributes(&a))
                return false;
            *value = QVariant::fromValue(a);
            return true;
        }
        case TagParagraphAttributes: {
            PlParagraphAttributes p;
            if (!readParagraphAttributes(&p))
                return false;
            *value = QVariant::fromValue(p);
            return true;
        }
        default:
            return fail(QStringLiteral("The archive holds an unknown kind of value (%1)").arg(tag));
        }
    }

    // Reads the text and both sets of runs, checks that each set covers the text exactly, and only
    // then builds the result by appending. *result stays untouched when anything fails.
    bool readAttributedString(PlAttributedString* result)
    {
        QString text;
        if (!readString(&text))
            return false;
        quint32 runCount = 0;
        // The 4 bytes are the run's length field alone; the attributes take more. A low bound is
        // enough here, since it only has to stop absurd counts.
        if (!readCount(&runCount, 4))
            return false;
        QList<QPair<int, PlCharAttributes>> charRuns;
        // 64 bits wide, so that adding run lengths of up to 2147483647 cannot overflow before the
        // comparison with the text size.
        qint64 covered = 0;
        for (quint32 i = 0; i < runCount; ++i) {
            qint32 length = 0;
            PlCharAttributes attributes;
            m_stream >> length;
            if (!ok() || !readCharAttributes(&attributes))
                return false;
            covered += length;
            // Zero and negative lengths are refused along with runs past the end. The rebuilding
            // below relies on positive lengths that add up to the text size exactly.
            if (length <= 0 || covered > text.size())
                return fail(QStringLiteral("The archive's text runs do not match its text"));
            charRuns.append({length, attributes});
        }
        if (covered != text.size())
            return fail(QStringLiteral("The archive's text runs do not match its text"));

        quint32 paragraphRunCount = 0;
        if (!readCount(&paragraphRunCount, 4))
            return false;
        QList<QPair<int, PlParagraphAttributes>> paragraphRuns;
        // The count starts again, because the paragraph runs cover the same text independently of
        // the character runs.
        covered = 0;
        for (quint32 i = 0; i < paragraphRunCount; ++i) {
            qint32 length = 0;
            PlParagraphAttributes attributes;
            m_stream >> length;
            if (!ok() || !readParagraphAttributes(&attributes))
                return false;
            covered += length;
            if (length <= 0 || covered > text.size())
                return fail(QStringLiteral("The archive's paragraph runs do not match its text"));
            paragraphRuns.append({length, attributes});
        }
        if (covered != text.size())
            return fail(QStringLiteral("The archive's paragraph runs do not match its text"));

        // Rebuild by appending the pieces on which both kinds of attributes are constant.
        PlAttributedString built;
        // c and p are the current character run and paragraph run; cLeft and pLeft are the units
        // still to be used from each.
        qsizetype c = 0;
        qsizetype p = 0;
        int cLeft = charRuns.isEmpty() ? 0 : charRuns[0].first;
        int pLeft = paragraphRuns.isEmpty() ? 0 : paragraphRuns[0].first;
        int position = 0;
        while (position < text.size()) {
            // The piece ends where the nearer run ends. With 6 units, character runs of 4 and 2
            // and paragraph runs of 3 and 3, the pieces are 3, 1 and 2.
            const int piece = std::min(cLeft, pLeft);
            const PlCharAttributes& attributes = charRuns[c].second;
            if (attributes.attachment) {
                // Attachments are appended one unit at a time, and each unit has to be the
                // attachment character; a run of 3 therefore gives three placeholders with the
                // same attachment.
                for (int k = 0; k < piece; ++k) {
                    if (text.at(position + k) == QChar(PlAttributedString::attachmentCharacter))
                        built.appendAttachment(attributes.attachment, attributes, paragraphRuns[p].second);
                    else
                        return fail(
                            QStringLiteral("The archive holds an attachment on an ordinary character"));
                }
            } else {
                built.append(text.mid(position, piece), attributes, paragraphRuns[p].second);
            }
            position += piece;
            cLeft -= piece;
            pLeft -= piece;
            // A run that is used up moves its index on. After the last piece the index passes the
            // end of the list, which does no harm because position has then reached the text size
            // and the loop stops.
            if (cLeft == 0 && ++c < charRuns.size())
                cLeft = charRuns[c].first;
            if (pLeft == 0 && ++p < paragraphRuns.size())
                pLeft = paragraphRuns[p].first;
        }
        *result = built;
        return true;
    }

private:
    bool ok()
    {
        // QDataStream keeps its first error and gives zeros for later reads, so several fields can
        // be read in a row and checked once. The check must come before a value decides anything.
        if (m_stream.status() == QDataStream::Ok)
            return true;
        return fail(QStringLiteral("The archive is truncated"));
    }

    bool fail(const QString& message)
    {
        // Keeps the first message, which is nearest to the cause; callers further up only pass the
        // false on.
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    qint64 bytesLeft() const { return m_stream.device()->bytesAvailable(); }

    // A count of items that take at least `minimumSize` bytes each: more than the bytes left can
    // hold means damage, found before anything is allocated.
    bool readCount(quint32* count, qint64 minimumSize)
    {
        m_stream >> *count;
        if (!ok())
            return false;
        // Multiplied in 64 bits, so the product of a 32-bit count and a small size cannot wrap.
        // With 10 bytes left, a string of 5 units passes and one of 6 fails.
        if (qint64(*count) * minimumSize > bytesLeft())
            return fail(QStringLiteral("The archive is truncated"));
        return true;
    }

    bool readString(QString* text)
    {
        quint32 units = 0;
        if (!readCount(&units, 2))
            return false;
        text->resize(qsizetype(units));
        if (units == 0)
            return true;
        // Reads the units straight into the string's buffer and then converts each from big-endian
        // in place, which spares a stream call for each unit. On a big-endian machine the
        // conversion changes nothing.
        char16_t* out = reinterpret_cast<char16_t*>(text->data());
        if (m_stream.readRawData(reinterpret_cast<char*>(out), int(units) * 2) != int(units) * 2)
            return fail(QStringLiteral("The archive is truncated"));
        for (quint32 i = 0; i < units; ++i)
            out[i] = qFromBigEndian(out[i]);
        return true;
    }

    bool readData(QByteArray* data)
    {
        quint32 size = 0;
        if (!readCount(&size, 1))
            return false;
        data->resize(qsizetype(size));
        // The read is skipped for size 0, so empty data is valid and gives an empty array.
        if (size > 0 && m_stream.readRawData(data->data(), int(size)) != int(size))
            return fail(QStringLiteral("The archive is truncated"));
        return true;
    }

    bool readColor(QColor* colour)
    {
        // QColor's own stream form, checked before QColor sees it: a spec byte and five numbers.
        if (bytesLeft() < 11)
            return fail(QStringLiteral("The archive is truncated"));
        // The position is remembered because the first byte is only inspected here: the stream
        // goes back to it and QColor reads the complete form itself.
        const qint64 position = m_stream.device()->pos();
        qint8 spec = 0;
        m_stream >> spec;
        if (spec < qint8(QColor::Invalid) || spec > qint8(QColor::ExtendedRgb))
            return fail(QStringLiteral("The archive holds a damaged colour"));
        m_stream.device()->seek(position);
        m_stream >> *colour;
        if (!ok())
            return false;
        // An extended colour carries its components as half floats: NaN or infinity is no colour
        // (nothing could compare with it or paint it).
        if (colour->spec() == QColor::ExtendedRgb) {
            for (const float component :
                 {colour->redF(), colour->greenF(), colour->blueF(), colour->alphaF()}) {
                if (!std::isfinite(component))
                    return fail(QStringLiteral("The archive holds a damaged colour"));
            }
        }
        return true;
    }

    bool readLineStyle(PlLineStyle* style)
    {
        quint8 value = 0;
        m_stream >> value;
        if (!ok())
            return false;
        // The byte is checked before the cast, so that no enum value without a meaning gets into
        // the attributes. A style added after Wave would need this limit raised.
        if (value > quint8(PlLineStyle::Wave))
            return fail(QStringLiteral("The archive holds an unknown line style"));
        *style = PlLineStyle(value);
        return true;
    }

    // Reads the fields in exactly the order of writeCharAttributes(). The stream is checked before
    // each byte that decides what follows is used.
    bool readCharAttributes(PlCharAttributes* a)
    {
        if (!readString(&a->family))
            return false;
        quint8 flags = 0;
        m_stream >> a->pointSize >> flags;
        // Only the two lowest bits are used; any others are ignored.
        a->bold = flags & 1;
        a->italic = flags & 2;
        if (!ok() || !readLineStyle(&a->underline) || !readLineStyle(&a->strikethrough) ||
            !readColor(&a->foreground) || !readColor(&a->background))
            return false;
        qint32 superscript = 0;
        m_stream >> superscript;
        // Passes through a qint32 because the format fixes the width, whatever type the field has.
        a->superscript = superscript;
        if (!ok() || !readString(&a->link))
            return false;
        quint8 hasShadow = 0;
        m_stream >> hasShadow;
        if (!ok())
            return false;
        if (hasShadow) {
            PlShadow shadow;
            double x = 0;
            double y = 0;
            // Read through plain doubles, because QPointF gives its coordinates as values that the
            // stream cannot write into.
            m_stream >> x >> y >> shadow.blurRadius;
            shadow.offset = QPointF(x, y);
            if (!ok() || !readColor(&shadow.color))
                return false;
            a->shadow = shadow;
        }
        quint8 hasAttachment = 0;
        m_stream >> hasAttachment;
        if (!ok())
            return false;
        if (hasAttachment) {
            // Each run gets an attachment object of its own, as its contents are stored with the
            // run.
            auto attachment = std::make_shared<PlTextAttachment>();
            if (!readString(&attachment->fileName) || !readData(&attachment->contents))
                return false;
            a->attachment = attachment;
        }
        return true;
    }

    // Reads the fields in the order of writeParagraphAttributes() and appends to the lists in *p,
    // so *p must start out empty. Lists and tables seen earlier in the archive are taken from
    // m_lists and m_tables.
    bool readParagraphAttributes(PlParagraphAttributes* p)
    {
        quint8 alignment = 0;
        m_stream >> alignment >> p->firstLineHeadIndent >> p->headIndent >> p->tailIndent >>
            p->paragraphSpacingBefore >> p->paragraphSpacing >> p->lineSpacing >> p->lineHeightMultiple;
        if (!ok())
            return false;
        if (alignment > quint8(PlTextAlignment::Justified))
            return fail(QStringLiteral("The archive holds an unknown alignment"));
        p->alignment = PlTextAlignment(alignment);

        quint32 count = 0;
        // A tab stop takes 9 bytes: 8 for the location and 1 for the type.
        if (!readCount(&count, 9))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            PlTabStop stop;
            quint8 type = 0;
            m_stream >> stop.location >> type;
            if (!ok())
                return false;
            if (type > quint8(PlTabStop::Type::Decimal))
                return fail(QStringLiteral("The archive holds an unknown tab stop"));
            stop.type = PlTabStop::Type(type);
            p->tabStops.append(stop);
        }

        if (!readCount(&count, 4))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            quint32 number = 0;
            m_stream >> number;
            if (!ok())
                return false;
            // Three cases: a number below the count is a list already read, a number equal to it
            // announces a new one whose description follows, and a larger one cannot come from the
            // writer. With 2 lists known, 0 and 1 are old, 2 is new and 5 is an error.
            if (number < quint32(m_lists.size())) {
                p->textLists.append(m_lists[number]);
                continue;
            }
            if (number != quint32(m_lists.size()))
                return fail(QStringLiteral("The archive refers to a list it does not hold"));
            auto list = std::make_shared<PlTextList>();
            qint32 start = 0;
            if (!readString(&list->markerFormat))
                return false;
            m_stream >> start;
            list->startingItemNumber = start;
            if (!ok())
                return false;
            // Registered in order of arrival, so that its index equals the number the writer gave
            // it. Appending the same pointer to the paragraph is what restores the sharing.
            m_lists.append(list);
            p->textLists.append(list);
        }

        if (!readCount(&count, 4))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            quint32 number = 0;
            m_stream >> number;
            if (!ok())
                return false;
            PlTextTableBlock block;
            if (number < quint32(m_tables.size())) {
                // No table description follows a known number, so the next bytes are already those
                // of the cell.
                block.table = m_tables[number];
            } else if (number == quint32(m_tables.size())) {
                auto table = std::make_shared<PlTextTable>();
                qint32 columns = 0;
                m_stream >> columns >> table->cellPadding >> table->cellSpacing;
                if (!ok())
                    return false;
                // A table needs at least one column, and this is checked before it is registered,
                // so later blocks cannot refer to a refused one.
                if (columns < 1)
                    return fail(QStringLiteral("The archive holds a table without columns"));
                table->numberOfColumns = columns;
                m_tables.append(table);
                block.table = table;
            } else {
                return fail(QStringLiteral("The archive refers to a table it does not hold"));
            }
            qint32 row = 0;
            qint32 rowSpan = 0;
            qint32 column = 0;
            qint32 columnSpan = 0;
            m_stream >> row >> rowSpan >> column >> columnSpan >> block.width;
            if (!ok() || !readColor(&block.backgroundColor))
                return false;
            m_stream >> block.borderWidth;
            if (!ok() || !readColor(&block.borderColor))
                return false;
            // Rows and columns count from 0 and a cell spans at least one of each. The test comes
            // after the colours because the fields have to be read in order anyway.
            if (row < 0 || column < 0 || rowSpan < 1 || columnSpan < 1)
                return fail(QStringLiteral("The archive holds a damaged table cell"));
            block.startingRow = row;
            block.rowSpan = rowSpan;
            block.startingColumn = column;
            block.columnSpan = columnSpan;
            p->textBlocks.append(block);
        }
        return true;
    }

    const QByteArray& m_data;
    QDataStream m_stream;
    QString m_error;
    // The index of an entry is its number in the archive, so entries may only be appended. Both
    // lists live as long as the reader and serve all texts in the archive.
    QList<PlTextListPtr> m_lists;
    QList<PlTextTablePtr> m_tables;
};

} // namespace

namespace PlArchive {

// An empty result means failure, since a successful archive has at least its header. The reason
// goes to `error` when one is given.
QByteArray archivedData(const QVariant& value, QString* error)
{
    QByteArray out;
    Writer writer(&out);
    if (!writer.writeValue(value, error))
        return {};
    return out;
}

// An archive of nil gives an optional that holds an invalid QVariant, while a failure gives an
// empty optional; callers must test the optional and not the variant.
std::optional<QVariant> unarchive(const QByteArray& data, QString* error)
{
    Reader reader(data);
    QVariant value;
    if (!reader.readHeader() || !reader.readValue(&value, 0)) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    // One archive holds one value, so leftover bytes mean damage or foreign data, and the value is
    // refused although it was read without error.
    if (!reader.atEnd()) {
        if (error)
            *error = QStringLiteral("The archive has data after its end");
        return std::nullopt;
    }
    return value;
}

QByteArray archivedData(const PlAttributedString& text)
{
    // No error is passed on, because writeValue() supports this type and writing the text has no
    // failing branch.
    return archivedData(QVariant::fromValue(text));
}

std::optional<PlAttributedString> unarchiveAttributedString(const QByteArray& data, QString* error)
{
    const std::optional<QVariant> value = unarchive(data, error);
    if (!value)
        return std::nullopt;
    // Tested by exact type, since a valid archive can hold something else, such as a plain string,
    // which is reported and not converted.
    if (value->metaType() != QMetaType::fromType<PlAttributedString>()) {
        if (error)
            *error = QStringLiteral("The archive holds no attributed text");
        return std::nullopt;
    }
    return value->value<PlAttributedString>();
}

// Looks only at the first 8 bytes. A true result does not promise a readable version or intact
// contents, which unarchive() finds out.
bool hasArchiveMagic(const QByteArray& data)
{
    return data.startsWith(magic);
}

} // namespace PlArchive
