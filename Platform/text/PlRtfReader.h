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

} // namespace PlRtfReader
