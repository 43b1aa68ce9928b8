#pragma once

#include <QList>
#include <QTextLayout>

class QTextBlock;

// What an entry text view draws over its text without changing it: misspelt words underlined
// in red while continuous spell checking is on, and links in the standard link look (blue,
// underlined) unless links are shown in their own colours. Only the view's drawing changes; the
// document, its layout, its undo stack and its revision stay as they are. The view asks for the
// paragraphs it draws, as it draws them, so a long text costs only what is on screen.
class TWEntryViewHighlighter
{
public:
    bool marksMisspelledWords() const { return m_spelling; }
    bool drawsStandardLinks() const { return m_standardLinks; }
    void setMarksMisspelledWords(bool marks) { m_spelling = marks; }
    void setDrawsStandardLinks(bool draws) { m_standardLinks = draws; }
    bool isActive() const { return m_spelling || m_standardLinks; }

    // The formats drawn over a paragraph, in order and not overlapping (starts within the
    // paragraph). A paragraph's misspelt words are looked up once for each revision of it.
    QList<QTextLayout::FormatRange> formatsFor(const QTextBlock& block) const;

private:
    bool m_spelling = false;
    bool m_standardLinks = false;
};
