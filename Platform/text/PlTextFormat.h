#pragma once

#include "PlAttributedString.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PlSyncBatch;

// A document format that texts are imported from or exported to. Every reader and writer has
// this one shape; PlTextFormats hands out the formats and reads an outside file by what it holds.
//
// Writers replace the document at the path only once the new one is whole (a file through
// PlFileUtil::writeFileAtomically, a folder through PlFileUtil::replaceFolder), so a failed
// export leaves what was there. Readers read through PlFileUtil::readRegularFile: a named pipe
// or device with a document's name is refused, never waited on.
class PlTextFormat
{
public:
    virtual ~PlTextFormat() = default;

    // The extension (without the dot) a document of `text` gets in this format.
    virtual QString extensionForText(const PlAttributedString& text) const = 0;
    // The text of the document at `path`; nothing, with `error` saying why, when it cannot be
    // read. Formats that are only written refuse.
    virtual std::optional<PlAttributedString> read(const QString& path, QString* error = nullptr) const;
    // Writes `text` as the document `path`; false, with `error`, when nothing was written.
    // Formats that are only read refuse. With a `batch`, the document is put in place when the
    // batch is committed, so that many documents pay one sync of the file system (a PDF is
    // written whole at once either way).
    virtual bool write(const PlAttributedString& text, const QString& path, QString* error = nullptr,
                       PlSyncBatch* batch = nullptr) const;
};

namespace PlTextFormats {

enum class Kind
{
    RichText,  // RTF, or an RTFD folder when the text holds attachments
    PlainText, // read only: UTF-16 by its byte-order mark, else UTF-8, else Windows-1252
    Html,
    Pdf, // written only
    Word,
};

// Saves a picture of an HTML export beside the document: the bytes of `attachment` go into
// `folder` under a name that replaces no file there. The name written (one path component), or
// nothing when the picture was left out.
using PictureSaver =
    std::function<std::optional<QString>(const PlTextAttachment& attachment, const QString& folder)>;

// A converter of Word 97 files into RTF, run by the Word format's reader; it answers the RTF
// bytes, or nothing with `error` set.
using WordConverter = std::function<std::optional<QByteArray>(const QString& path, QString* error)>;

// Called again and again while a conversion runs, with the milliseconds it has taken so far, so
// that the caller can keep a progress window drawn.
using ConversionWaiter = std::function<void(int elapsedMilliseconds)>;

// Word 97 files converted by LibreOffice ("soffice --headless --convert-to rtf", with a profile
// of its own and a time limit), when it is installed; nothing when it is not. LibreOffice runs in
// a PlConverterSandbox on a private copy of the document, without the network: pictures and files
// that the document only links to (a "file:" or "http:" address) stay out, pictures it holds come
// in. Where no sandbox can be made, the converter refuses every document, with an error naming
// the package that brings one. `waiting` is called about every tenth of a second until the
// conversion has ended.
WordConverter libreOfficeConverter(ConversionWaiter waiting = {});

// The package that brings LibreOffice's converter, named where Word 97 files are refused.
inline constexpr char libreOfficePackage[] = "libreoffice-writer-nogui";

// The format of a kind. Formats hold no state; the HTML writer saves its pictures with
// `saver` (without one, they are left out), and the Word reader converts Word 97 files with
// `converter` (without one, they are refused).
std::unique_ptr<PlTextFormat> format(Kind kind, PictureSaver saver = {}, WordConverter converter = {});

// Whether a file name is read as HTML: its extension begins with "htm" or "HTM".
bool isHtmlFileName(const QString& path);

// An outside document, read for import: HTML by its extension; everything else by what it
// holds: a folder as RTFD, "{\rtf" as RTF, the OLE2 signature as Word 97 (through
// `converter`), anything else as plain text; a ".doc" file only as RTF or Word 97. A file that
// no format reads (plain text with NUL bytes, a damaged RTF, other data under ".doc") gives
// nothing and `error`.
std::optional<PlAttributedString> readOutsideDocument(const QString& path, QString* error = nullptr,
                                                      WordConverter converter = {});

// Plain text by its bytes: UTF-16 or UTF-8 by a byte-order mark, else UTF-8 when the bytes are
// valid UTF-8, else Windows-1252. NUL bytes outside UTF-16 are no text: nothing comes back.
std::optional<QString> decodePlainText(const QByteArray& data, QString* error = nullptr);

// HTML bytes as a text. The bytes are decoded by their byte-order mark or meta charset, else as
// UTF-8. Pictures come only from "data:" URLs and from regular files that a relative name, without
// "..", finds in `folder` (none when empty); nothing else is loaded, no style sheet either.
PlAttributedString textFromHtml(const QByteArray& html, const QString& folder);

// The largest picture an HTML document brings in from its folder.
inline constexpr qsizetype maximumHtmlPictureBytes = 64 * 1024 * 1024;

} // namespace PlTextFormats
