/*
 * Turns an attributed text into one HTML string. A Writer collects the lines in its output string:
 * document type, head, then the body with one line per paragraph, each built from the pieces of
 * the runs that overlap it. The nesting level is passed along and changes only when a block
 * element is really written, so leaving an element out also moves its contents one level outwards.
 * The set of excluded names is consulted before each tag, and opening and closing ask the same
 * question, which keeps the tags paired. The output string is never reset, so a Writer serves for
 * one call.
 */
#include "PlHtmlWriter.h"

#include <QSet>
#include <QUrl>

namespace {

class Writer
{
public:
    // A negative number of spaces becomes 0. The excluded names are stored in lower case because
    // the lookups below use lower-case literals.
    explicit Writer(const PlHtmlWriter::Options& options)
        : m_indent(qMax(0, options.prefixSpaces)), m_imageSource(options.imageSource)
    {
        for (const QString& name : options.excludedElements)
            m_excluded.insert(name.toLower());
    }

    QString write(const PlAttributedString& text)
    {
        if (!excluded(QStringLiteral("doctype")) && !excluded(QStringLiteral("xml")))
            m_out += QStringLiteral("<!DOCTYPE html>\n");
        int level = 0;
        // level goes in by reference. With html excluded it stays 0 and head and body start at the
        // left margin.
        openBlock(QStringLiteral("html"), {}, level);
        if (!excluded(QStringLiteral("head"))) {
            line(level, QStringLiteral("<head>"));
            if (!excluded(QStringLiteral("meta")))
                line(level + 1, QStringLiteral("<meta charset=\"utf-8\">"));
            if (!excluded(QStringLiteral("title")))
                line(level + 1, QStringLiteral("<title></title>"));
            if (!excluded(QStringLiteral("style")))
                line(level + 1, QStringLiteral("<style type=\"text/css\">p { margin: 0 0 0 0; }</style>"));
            line(level, QStringLiteral("</head>"));
        }
        openBlock(QStringLiteral("body"), {}, level);
        // Fetched once here and then used by writeParagraph for each paragraph.
        m_runs = text.runs();
        for (int paragraph = 0; paragraph < text.paragraphCount(); ++paragraph)
            writeParagraph(text, paragraph, level);
        closeBlock(QStringLiteral("body"), level);
        closeBlock(QStringLiteral("html"), level);
        return m_out;
    }

private:
    bool excluded(const QString& name) const { return m_excluded.contains(name); }

    void line(int level, const QString& content)
    {
        // With 2 spaces per level, a line at level 2 starts with 4 spaces.
        m_out += QString(level * m_indent, QLatin1Char(' ')) + content + QLatin1Char('\n');
    }

    void openBlock(const QString& name, const QString& attributes, int& level)
    {
        if (excluded(name))
            return;
        line(level, QLatin1Char('<') + name + attributes + QLatin1Char('>'));
        ++level;
    }

    // Must test the same name as openBlock did: lowering the level for an element that was not
    // opened would shift the lines after it and could make the level negative.
    void closeBlock(const QString& name, int& level)
    {
        if (excluded(name))
            return;
        --level;
        line(level, QStringLiteral("</") + name + QLatin1Char('>'));
    }

    QString open(const QString& name, const QString& attributes = {}) const
    {
        return excluded(name) ? QString() : QLatin1Char('<') + name + attributes + QLatin1Char('>');
    }

    QString close(const QString& name) const
    {
        return excluded(name) ? QString() : QStringLiteral("</") + name + QLatin1Char('>');
    }

    // Natural gives no style at all, which leaves the alignment to the browser and the direction
    // of the text.
    static QString alignmentStyle(PlTextAlignment alignment)
    {
        switch (alignment) {
        case PlTextAlignment::Left:
            return QStringLiteral(" style=\"text-align: left\"");
        case PlTextAlignment::Right:
            return QStringLiteral(" style=\"text-align: right\"");
        case PlTextAlignment::Center:
            return QStringLiteral(" style=\"text-align: center\"");
        case PlTextAlignment::Justified:
            return QStringLiteral(" style=\"text-align: justify\"");
        case PlTextAlignment::Natural:
            break;
        }
        return {};
    }

    static QString escapedText(const QString& text)
    {
        // Escaping has to come first, otherwise the angle brackets of the inserted br tags and the
        // ampersand of the tab reference would be escaped as well.
        QString escaped = text.toHtmlEscaped();
        escaped.replace(QChar::LineSeparator, QStringLiteral("<br>"));
        escaped.replace(QLatin1Char('\t'), QStringLiteral("&#9;"));
        return escaped;
    }

    QString runHtml(const QString& characters, const PlCharAttributes& attributes) const
    {
        // A picture replaces the characters of its run, and the run's style and link are not
        // written for it.
        if (attributes.attachment) {
            if (excluded(QStringLiteral("img")))
                return {};
            const QString source =
                m_imageSource
                    ? m_imageSource(*attributes.attachment)
                    : QStringLiteral("file:///") +
                          QString::fromUtf8(QUrl::toPercentEncoding(attributes.attachment->fileName));
            // Reached when the imageSource callback declines the picture; the run then adds
            // nothing to the paragraph.
            if (source.isEmpty())
                return {};
            return QStringLiteral("<img src=\"%1\" alt=\"\">").arg(source.toHtmlEscaped());
        }
        QString style;
        if (!attributes.family.isEmpty())
            style += QStringLiteral("font-family: '%1'; ").arg(attributes.family);
        if (attributes.pointSize > 0)
            style += QStringLiteral("font-size: %1pt; ").arg(attributes.pointSize);
        if (attributes.foreground.isValid())
            style += QStringLiteral("color: %1; ").arg(attributes.foreground.name());
        if (attributes.background.isValid())
            style += QStringLiteral("background-color: %1; ").arg(attributes.background.name());
        // Kept in opening order so that the closing tags can be written in reverse. Bold and
        // italic text opens b, then i, and closes i, then b.
        QStringList elements;
        if (attributes.bold)
            elements.append(QStringLiteral("b"));
        if (attributes.italic)
            elements.append(QStringLiteral("i"));
        if (attributes.underline != PlLineStyle::None)
            elements.append(QStringLiteral("u"));
        if (attributes.strikethrough != PlLineStyle::None)
            elements.append(QStringLiteral("s"));
        // Only the sign counts: a level of 2 gives the same sup element as a level of 1.
        if (attributes.superscript > 0)
            elements.append(QStringLiteral("sup"));
        else if (attributes.superscript < 0)
            elements.append(QStringLiteral("sub"));

        QString html;
        if (!attributes.link.isEmpty())
            html += open(QStringLiteral("a"),
                         QStringLiteral(" href=\"%1\"").arg(attributes.link.toHtmlEscaped()));
        // The style pieces each end in a space, so the last one is trimmed. Escaping keeps a
        // double quote in a family name from ending the attribute.
        if (!style.isEmpty())
            html += open(QStringLiteral("span"),
                         QStringLiteral(" style=\"%1\"").arg(style.trimmed().toHtmlEscaped()));
        for (const QString& element : elements)
            html += open(element);
        html += escapedText(characters);
        for (auto it = elements.crbegin(); it != elements.crend(); ++it)
            html += close(*it);
        if (!style.isEmpty())
            html += close(QStringLiteral("span"));
        if (!attributes.link.isEmpty())
            html += close(QStringLiteral("a"));
        return html;
    }

    // Writes one paragraph on one line, since line breaks inside it have become br tags. Closing
    // newlines and paragraph separators are cut off first; a text of "ab" and a newline has length
    // 3 and is written with length 2.
    void writeParagraph(const PlAttributedString& text, int paragraph, int level)
    {
        const int start = text.paragraphStart(paragraph);
        int length = text.paragraphLength(paragraph);
        // The paragraph's own end is the paragraph element's.
        while (length > 0 && (text.text().at(start + length - 1) == QLatin1Char('\n') ||
                              text.text().at(start + length - 1) == QChar::ParagraphSeparator))
            --length;
        QString content;
        for (const PlAttributedString::Run& run : m_runs) {
            // The overlap of run and paragraph. A run over positions 3 to 10 and a paragraph over
            // 5 to 20 give 5 to 10; where they do not meet, from is not below to and the run is
            // passed over.
            const int from = qMax(run.start, start);
            const int to = qMin(run.start + run.length, start + length);
            if (from < to)
                content += runHtml(text.text().mid(from, to - from), run.attributes);
        }
        // Browsers give an empty p element no height, so a br keeps the blank line visible. This
        // also covers a paragraph whose only content was a picture that was left out.
        if (content.isEmpty())
            content = QStringLiteral("<br>");
        line(level, open(QStringLiteral("p"), alignmentStyle(text.paragraphAttributes(paragraph).alignment)) +
                        content + close(QStringLiteral("p")));
    }

    int m_indent;
    std::function<QString(const PlTextAttachment&)> m_imageSource;
    QSet<QString> m_excluded;
    QList<PlAttributedString::Run> m_runs;
    QString m_out;
};

} // namespace

namespace PlHtmlWriter {

QString htmlString(const PlAttributedString& text, const Options& options)
{
    return Writer(options).write(text);
}

} // namespace PlHtmlWriter
