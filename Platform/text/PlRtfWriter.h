#pragma once

#include "PlAttributedString.h"

#include <QByteArray>

// Writes an attributed string as RTF that other word processors open with the same text and
// styles: \ansi\ansicpg1252 with \uN escapes (and a cp1252 or "?" fallback) for everything beyond
// ASCII, a font table, a colour table (with Cocoa's expanded table when a colour has opacity),
// lists as \listtable / \listoverridetable with \ls / \ilvl and \listtext fallbacks, tables as
// \trowd ... \cell ... \row, links as HYPERLINK fields and shadows as \shad.
namespace PlRtfWriter {

enum class Attachments
{
    Omit,       // attachment characters are left out
    ByFileName, // {{\NeXTGraphic name ...}\'ac} references, as in an RTFD's "TXT.rtf"
    Embedded,   // PNG and JPEG pictures embedded as \pict; other attachments are left out
};

QByteArray write(const PlAttributedString& text, Attachments mode = Attachments::Omit);

} // namespace PlRtfWriter
