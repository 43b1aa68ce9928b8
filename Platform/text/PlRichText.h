#pragma once

#include "PlAttributedString.h"

class QTextDocument;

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

} // namespace PlRichText
