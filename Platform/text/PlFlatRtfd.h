#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Flat RTFD: the files of an RTFD folder in one blob of bytes (layout in docs/rich-text.md):
// magic "\x89PLRTFD\n", version, file count, then name and bytes of every file.
namespace PlFlatRtfd {

// The MIME type under which flat RTFD travels through the clipboard and drag and drop.
inline constexpr char mimeType[] = "application/x-penloft-flat-rtfd";

// The blob of `text`; empty (and `error` set) when it cannot be made.
QByteArray data(const PlAttributedString& text, QString* error = nullptr);
// The text in a blob. Anything that is not a whole, well-formed blob of this format is refused.
std::optional<PlAttributedString> read(const QByteArray& data, QString* error = nullptr);

bool hasMagic(const QByteArray& data);

} // namespace PlFlatRtfd
