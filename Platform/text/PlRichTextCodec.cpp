#include "PlRichTextCodec.h"

#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlRtfReader.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"

#include <QFileInfo>

namespace {

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Plain RTF has no files beside it: a reference to one comes back as nothing, not as an
// attachment without bytes.
std::optional<PlTextAttachment> noAttachments(const QString&)
{
    return std::nullopt;
}

std::optional<PlAttributedString> readPlainRtf(QByteArray data, QString* error)
{
    return PlRtfReader::read(std::move(data), noAttachments, error);
}

} // namespace

namespace PlRichTextCodec {

QByteArray storedData(const PlAttributedString& text)
{
    if (text.containsListsOrTables()) {
        const QByteArray data = text.hasAttachments()
                                    ? PlFlatRtfd::data(text)
                                    : PlRtfWriter::write(text, PlRtfWriter::Attachments::Omit);
        if (!data.isEmpty())
            return data;
    }
    return PlArchive::archivedData(text);
}

std::optional<PlAttributedString> textFromStoredData(const QByteArray& data, QString* error)
{
    QString rtfError;
    QString flatError;
    QString archiveError;
    if (std::optional<PlAttributedString> text = readPlainRtf(data, &rtfError))
        return text;
    if (std::optional<PlAttributedString> text = PlFlatRtfd::read(data, &flatError))
        return text;
    if (std::optional<PlAttributedString> text = PlArchive::unarchiveAttributedString(data, &archiveError))
        return text;
    // Report the failure of the reader whose form the data claims to be.
    if (PlFlatRtfd::hasMagic(data))
        setError(error, flatError);
    else if (PlArchive::hasArchiveMagic(data))
        setError(error, archiveError);
    else if (data.trimmed().startsWith("{\\rtf"))
        setError(error, rtfError);
    else
        setError(error, QStringLiteral("The data is neither RTF, flat rich text nor a Penloft archive"));
    return std::nullopt;
}

std::optional<PlAttributedString> readDocument(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (info.isDir())
        return PlRtfd::read(path, error);
    // Read as it is parsed: a long session's bytes are never all held beside its text.
    return PlRtfReader::read(PlFileUtil::regularFilePieces(path), noAttachments, error, info.size());
}

} // namespace PlRichTextCodec
