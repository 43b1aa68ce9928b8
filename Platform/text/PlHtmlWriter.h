#pragma once

#include "PlAttributedString.h"

#include <QString>
#include <QStringList>

#include <functional>

// Writes an attributed text as HTML: one <p> per paragraph (its alignment as a style), bold,
// italic, underline, strikethrough, super- and subscript as their elements, links as <a href>,
// the font, size and colours as a <span> style, an attachment as <img src="file:///name"> (its
// file name) and every character escaped. Lists and tables are written as their paragraphs.
namespace PlHtmlWriter {

struct Options
{
    // Element names (any case) that are left out: "DOCTYPE" and "XML" leave out the document
    // type line; "HTML", "BODY", "SPAN", "DIV" and the text elements leave out their tags but
    // keep what they hold; "HEAD", "TITLE", "META" and "STYLE" leave out the head's parts; "IMG"
    // and "OBJECT" leave out the attachments.
    QStringList excludedElements;
    // Spaces of indentation per level of nesting.
    int prefixSpaces = 2;
    // The "src" of an attachment's <img> (an exported document names the files written beside
    // it); an empty answer leaves the picture out. Without it, "file:///" and the file name.
    std::function<QString(const PlTextAttachment& attachment)> imageSource;
};

QString htmlString(const PlAttributedString& text, const Options& options = {});

} // namespace PlHtmlWriter
