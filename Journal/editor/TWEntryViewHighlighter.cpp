#include "TWEntryViewHighlighter.h"

#include "TWSpellChecker.h"

#include <QColor>
#include <QTextBlock>

TWEntryViewHighlighter::TWEntryViewHighlighter(QObject* parent) : QSyntaxHighlighter(parent) {}

void TWEntryViewHighlighter::setMarksMisspelledWords(bool marks)
{
    if (m_spelling == marks)
        return;
    m_spelling = marks;
    rehighlight();
}

void TWEntryViewHighlighter::setDrawsStandardLinks(bool draws)
{
    if (m_standardLinks == draws)
        return;
    m_standardLinks = draws;
    rehighlight();
}

void TWEntryViewHighlighter::highlightBlock(const QString& text)
{
    if (m_standardLinks) {
        QTextCharFormat link;
        link.setForeground(QColor(0, 0, 255));
        link.setFontUnderline(true);
        const int blockStart = currentBlock().position();
        for (auto it = currentBlock().begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                setFormat(fragment.position() - blockStart, fragment.length(), link);
        }
    }
    if (m_spelling) {
        QTextCharFormat misspelt;
        misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        misspelt.setUnderlineColor(QColor(220, 0, 0));
        for (const auto& [start, length] : TWSpellChecker::sharedSpellChecker().misspelledWordRanges(text)) {
            if (!m_standardLinks) {
                setFormat(start, length, misspelt);
                continue;
            }
            // Over a link the mark joins the link look.
            for (int i = start; i < start + length; ++i) {
                QTextCharFormat marked = format(i);
                marked.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
                marked.setUnderlineColor(misspelt.underlineColor());
                setFormat(i, 1, marked);
            }
        }
    }
}
