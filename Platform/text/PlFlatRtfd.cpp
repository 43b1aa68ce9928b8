/*
 * Packs the files of an RTFD package into one byte array and unpacks them again. Writing asks
 * PlRtfd for the package and streams its files behind a short header. Reading goes the other way:
 * it checks the magic, version and file count, then takes name and contents in turns, and hands
 * the collected package to PlRtfd, which makes the text. Both directions depend on QDataStream's
 * default big-endian order and on the same field order, so a change to one needs the same change
 * to the other.
 */
#include "PlFlatRtfd.h"

#include "PlFileUtil.h"
#include "PlRtfd.h"

#include <QDataStream>
#include <QIODevice>
#include <QSet>

// Layout (big-endian): magic "\x89PLRTFD\n" (8 bytes), quint16 version (1), quint32 file count,
// then per file: quint32 name length, the name in UTF-8, quint32 byte count, the bytes. The
// first file is "TXT.rtf"; nothing may follow the last file.

namespace {

// The length is spelled out as 8 and must be kept in step with the literal.
const QByteArray magic("\x89PLRTFD\n", 8);
constexpr quint16 currentVersion = 1;

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Reads a length and then that many bytes. The length is compared with what is left before the
// block is resized, so a length of 4,000,000,000 in a blob with 20 bytes left returns false
// without allocating anything.
bool readBlock(QDataStream& stream, QByteArray* block)
{
    quint32 size = 0;
    stream >> size;
    if (stream.status() != QDataStream::Ok || qint64(size) > stream.device()->bytesAvailable())
        return false;
    block->resize(qsizetype(size));
    return size == 0 || stream.readRawData(block->data(), int(size)) == int(size);
}

} // namespace

namespace PlFlatRtfd {

QByteArray data(const PlAttributedString& text, QString* error)
{
    const std::optional<PlRtfd::Package> package = PlRtfd::packageFromText(text, error);
    // packageFromText got the same error pointer, so no message is set here.
    if (!package)
        return {};
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.writeRawData(magic.constData(), int(magic.size()));
    stream << currentVersion << quint32(package->files.size());
    for (const auto& entry : package->files) {
        const QByteArray name = entry.first.toUtf8();
        stream << quint32(name.size());
        stream.writeRawData(name.constData(), int(name.size()));
        stream << quint32(entry.second.size());
        stream.writeRawData(entry.second.constData(), int(entry.second.size()));
    }
    return out;
}

std::optional<PlAttributedString> read(const QByteArray& data, QString* error)
{
    if (!hasMagic(data)) {
        setError(error, QStringLiteral("The data is not flat rich text with attachments"));
        return std::nullopt;
    }
    QDataStream stream(data);
    // hasMagic has already compared these bytes, so they can be passed over.
    stream.skipRawData(int(magic.size()));
    quint16 version = 0;
    quint32 count = 0;
    stream >> version >> count;
    if (stream.status() != QDataStream::Ok) {
        setError(error, QStringLiteral("The flat rich text is truncated"));
        return std::nullopt;
    }
    if (version == 0 || version > currentVersion) {
        setError(error, QStringLiteral(
                            "The flat rich text has version %1, which this version of Penloft cannot read")
                            .arg(version));
        return std::nullopt;
    }
    // Every file takes at least its two lengths.
    if (qint64(count) * 8 > stream.device()->bytesAvailable()) {
        setError(error, QStringLiteral("The flat rich text is truncated"));
        return std::nullopt;
    }
    PlRtfd::Package package;
    QSet<QString> names;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray nameBytes;
        QByteArray contents;
        if (!readBlock(stream, &nameBytes) || !readBlock(stream, &contents)) {
            setError(error, QStringLiteral("The flat rich text is truncated"));
            return std::nullopt;
        }
        const QString name = QString::fromUtf8(nameBytes);
        // fromUtf8 puts replacement characters in place of malformed bytes, so encoding the name
        // again and comparing finds names that were not valid UTF-8. A repeated name is refused
        // too.
        if (!PlFileUtil::isSafePathComponent(name) || name.toUtf8() != nameBytes || names.contains(name)) {
            setError(error, QStringLiteral("The flat rich text holds a bad file name"));
            return std::nullopt;
        }
        names.insert(name);
        package.files.append({name, contents});
    }
    // The count decides where the blob ends, so even one further byte refuses it.
    if (!stream.atEnd()) {
        setError(error, QStringLiteral("The flat rich text has data after its end"));
        return std::nullopt;
    }
    return PlRtfd::textFromPackage(package, error);
}

bool hasMagic(const QByteArray& data)
{
    return data.startsWith(magic);
}

} // namespace PlFlatRtfd
