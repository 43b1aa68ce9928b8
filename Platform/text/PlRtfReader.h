#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Reads RTF as other word processors write it (Word, WordPad, LibreOffice, TextEdit, pandoc,
// AbiWord) into an attributed string: text in any of RTF's encodings, fonts, colours, character
// and paragraph formats, lists, tables, links, shadows and PNG or JPEG pictures (which become
// attachments named "image1.png", "image2.jpg" ...). Damaged RTF gives as much text as it holds;
// only input that is not RTF at all is refused.
namespace PlRtfReader {

// Finds the attachment that an RTFD reference ({\NeXTGraphic name ...}) names; nothing drops it.
using AttachmentResolver = std::function<std::optional<PlTextAttachment>(const QString& fileName)>;

// Refuses input that does not begin with "{\rtf" (after white space). RTFD references become
// attachments with the referenced file name and no bytes. The bytes are let go once parsed, before
// the text is built: a caller that moves them in does not hold a long document twice.
std::optional<PlAttributedString> read(QByteArray rtf, QString* error = nullptr);

// The same, with RTFD references resolved through `resolveAttachment`.
std::optional<PlAttributedString> read(QByteArray rtf, const AttachmentResolver& resolveAttachment,
                                       QString* error = nullptr);

// The next piece of a document's bytes: empty at the end, nothing (with `error` set) when they
// cannot be read.
using ByteSource = std::function<std::optional<QByteArray>(QString* error)>;

// The same, with the bytes read piece by piece from `source` as they are parsed, so a large file
// is never held whole beside its text. The pieces may be cut anywhere. `expectedSize` (the file's
// size, when known) lets the text be given its room at once.
std::optional<PlAttributedString> read(const ByteSource& source,
                                       const AttachmentResolver& resolveAttachment = {},
                                       QString* error = nullptr, qsizetype expectedSize = 0);

} // namespace PlRtfReader
