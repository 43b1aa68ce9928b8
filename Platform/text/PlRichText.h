#pragma once

#include "PlAttributedString.h"

class QTextCharFormat;
class QTextCursor;
class QTextDocument;
class QTextFormat;

// Conversion between the attributed-text value and QTextDocument, which the editor shows.
// Lists become QTextLists, tables QTextTables, attachments images whose bytes are document
// resources, links anchors; what QTextDocument cannot hold itself (shadows, exact underline and
// strikethrough styles, list start numbers, marker formats) travels in user properties, so that
// text -> document -> text gives back an equal text.
namespace PlRichText {

// Replaces the document's contents with `text`.
void toTextDocument(const PlAttributedString& text, QTextDocument* document);

// The document's text. Images that are not attachments of ours (a pasted picture) become
// attachments holding the picture as PNG.
PlAttributedString fromTextDocument(const QTextDocument* document);

// Replaces the cursor's selection with `text` (pictures included) as one edit, so as one undo
// step; the cursor ends after the inserted text.
void insertText(const PlAttributedString& text, QTextCursor& cursor);

// The text of the cursor's selection; empty without a selection.
PlAttributedString fromSelection(const QTextCursor& cursor);

// The file name of the attachment that a picture of toTextDocument() carries; empty for any
// other format.
QString attachmentFileName(const QTextFormat& format);

// One run's attributes as a character format of the document, and back (the same mapping as the
// whole-text conversion).
QTextCharFormat characterFormat(const PlCharAttributes& attributes);
PlCharAttributes characterAttributes(const QTextCharFormat& format);

// Sets an exact underline or strikethrough style on a format (None removes it), so that it reads
// back with characterAttributes().
void setUnderlineStyle(QTextCharFormat& format, PlLineStyle style);
void setStrikethroughStyle(QTextCharFormat& format, PlLineStyle style);

} // namespace PlRichText
