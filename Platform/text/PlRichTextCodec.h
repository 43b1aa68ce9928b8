#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The stored forms of attributed text, chosen and read in one place.
namespace PlRichTextCodec {

// The form of notes, the scratch pad and the plaintext inside encrypted sessions: when the text
// holds lists or tables, flat RTFD (with attachments) or RTF (without); otherwise, or when that
// conversion gives nothing, the archive.
QByteArray storedData(const PlAttributedString& text);

// Reads stored data back: RTF, then flat RTFD, then the archive; the first that succeeds.
// Each reader takes only its own form, so data never comes back as another form's garbage.
std::optional<PlAttributedString> textFromStoredData(const QByteArray& data, QString* error = nullptr);

// A session file by its own type: an RTFD folder, or an RTF file.
std::optional<PlAttributedString> readDocument(const QString& path, QString* error = nullptr);

} // namespace PlRichTextCodec
