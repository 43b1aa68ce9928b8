/*
 * Builds one attributed text that touches many formatting features at once, for tests that compare
 * a text before and after some processing. It is put together run by run: character attributes
 * start from a plain body style, and paragraph attributes change with each section. List items
 * share their list objects and cells share one table object, so that grouping is part of the
 * sample too. With the same arguments the content is the same each time, though the lists, table
 * and attachments are new objects.
 */
#pragma once

// Sample attributed texts shared by the rich-text tests.

#include "PlAttributedString.h"

#include <QBuffer>
#include <QImage>

namespace RichTextSamples {

// The picture is encoded in memory without a file. Its sides differ, 3 by 2, so a mix-up of width
// and height can show.
inline QByteArray tinyPng(QColor colour = Qt::red)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each call makes a separate attachment, even for equal names and bytes.
inline PlTextAttachmentPtr attachment(const QString& name, const QByteArray& bytes)
{
    return std::make_shared<PlTextAttachment>(PlTextAttachment{name, bytes});
}

// Fonts, colours, every line style in use, a shadow, super- and subscript, a link, a nested
// list, a table with a spanning cell, and (when asked) two identical images side by side.
inline PlAttributedString richText(bool withImages = true,
                                   const QString& secondImageName = QStringLiteral("photo.png"))
{
    PlAttributedString text;

    PlCharAttributes title;
    title.family = QStringLiteral("DejaVu Serif");
    title.pointSize = 18;
    title.bold = true;
    title.foreground = QColor(200, 30, 30);
    PlParagraphAttributes centred;
    centred.alignment = PlTextAlignment::Center;
    centred.paragraphSpacing = 6;
    text.append(QStringLiteral("Dear diary\n"), title, centred);

    PlCharAttributes body;
    body.family = QStringLiteral("DejaVu Sans");
    body.pointSize = 12;
    PlParagraphAttributes indented;
    indented.firstLineHeadIndent = 0.3;
    indented.headIndent = 0.1;
    indented.tailIndent = 12;
    indented.paragraphSpacingBefore = 2.5;
    indented.lineSpacing = 1.5;
    indented.lineHeightMultiple = 1.15;
    indented.tabStops = {PlTabStop{36, PlTabStop::Type::Left}, PlTabStop{72, PlTabStop::Type::Right},
                         PlTabStop{108, PlTabStop::Type::Center}, PlTabStop{144, PlTabStop::Type::Decimal}};
    // This run has no newline, and neither do the following ones up to the link; the lone newline
    // after it ends the paragraph. All of them therefore pass the same paragraph attributes.
    text.append(QStringLiteral("Today was "), body, indented);
    PlCharAttributes styled = body;
    styled.italic = true;
    styled.underline = PlLineStyle::Double;
    styled.background = QColor(255, 255, 0, 128);
    text.append(QStringLiteral("bright"), styled, indented);
    // Copying body again drops the italics and background of the previous run, which would
    // otherwise carry over.
    styled = body;
    styled.strikethrough = PlLineStyle::Thick;
    styled.underline = PlLineStyle::Wave;
    text.append(QStringLiteral(" and warm"), styled, indented);
    styled = body;
    styled.superscript = 1;
    text.append(QStringLiteral("1"), styled, indented);
    // Reuses the run above with only the sign turned, from raised to lowered.
    styled.superscript = -1;
    text.append(QStringLiteral("2"), styled, indented);
    PlCharAttributes shadowed = body;
    shadowed.shadow = PlShadow{QPointF(2, -2), 3, QColor(0, 0, 0, 85)};
    text.append(QStringLiteral("\tshadowed "), shadowed, indented);
    PlCharAttributes link = body;
    // The & must be escaped in HTML or XML, so the address also tests a writer's escaping.
    link.link = QStringLiteral("https://example.org/a?b=c&d");
    link.foreground = QColor(Qt::blue);
    link.underline = PlLineStyle::Single;
    text.append(QStringLiteral("a link"), link, indented);
    text.append(QStringLiteral("\n"), body, indented);

    // Both kinds of item point to this same outer list, so "Second" continues it after the nested
    // items instead of starting another. The order in textLists runs from the outer level to the
    // inner one. The text itself holds no markers.
    auto outer = std::make_shared<PlTextList>(PlTextList{QStringLiteral("{disc}"), 1});
    auto inner = std::make_shared<PlTextList>(PlTextList{QStringLiteral("({lower-roman})"), 3});
    PlParagraphAttributes outerItem;
    outerItem.textLists = {outer};
    outerItem.headIndent = 36;
    outerItem.firstLineHeadIndent = 18;
    PlParagraphAttributes innerItem;
    innerItem.textLists = {outer, inner};
    innerItem.headIndent = 72;
    text.append(QStringLiteral("First\n"), body, outerItem);
    text.append(QStringLiteral("Inner one\nInner two\n"), body, innerItem);
    text.append(QStringLiteral("Second\n"), body, outerItem);

    auto table = std::make_shared<PlTextTable>(PlTextTable{2, 3.0, 1.0});
    // Makes the paragraph attributes for one cell. The shared table pointer ties the cells
    // together; a table made per call would give three separate tables. Width follows the span: 1
    // column gives 100, 2 give 200. Only row 1 gets a background.
    auto cell = [&](int row, int column, int columnSpan) {
        PlParagraphAttributes p;
        PlTextTableBlock block;
        block.table = table;
        block.startingRow = row;
        block.startingColumn = column;
        block.columnSpan = columnSpan;
        block.width = columnSpan * 100;
        block.borderWidth = 0.5;
        block.borderColor = QColor(0, 0, 128);
        if (row == 1)
            block.backgroundColor = QColor(220, 240, 255);
        p.textBlocks = {block};
        return p;
    };
    text.append(QStringLiteral("Morning\n"), body, cell(0, 0, 1));
    // Two paragraphs with the same block, so this cell holds more than one line.
    text.append(QStringLiteral("Evening\nlate\n"), body, cell(0, 1, 1));
    // Starts at column 0 and spans 2, filling the whole second row.
    text.append(QStringLiteral("Whole day\n"), body, cell(1, 0, 2));

    if (withImages) {
        const QByteArray png = tinyPng();
        text.append(QStringLiteral("Photos: "), body);
        text.appendAttachment(attachment(QStringLiteral("photo.png"), png), body);
        // Same bytes as the first image. By default the name is the same too; passing another name
        // gives equal content under two names.
        text.appendAttachment(attachment(secondImageName, png), body);
        text.append(QStringLiteral("\n"), body);
    }
    // The text ends without a newline, so the last paragraph is unterminated. Without images it
    // directly follows the table's last cell.
    text.append(QStringLiteral("The end."), body);
    return text;
}

} // namespace RichTextSamples
