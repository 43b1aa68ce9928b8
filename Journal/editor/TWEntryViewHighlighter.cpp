#include "TWEntryViewHighlighter.h"

#include "TWSpellChecker.h"

#include <QColor>
#include <QTextBlock>
#include <QTextBlockUserData>

#include <algorithm>

namespace {

// A paragraph's misspelt words as of one revision of its text.
struct MisspeltWords : QTextBlockUserData
{
    int revision = -1;
    QList<QPair<int, int>> ranges;
};

const QList<QPair<int, int>>& misspeltWords(const QTextBlock& block)
{
    auto* cached = static_cast<MisspeltWords*>(block.userData());
    if (!cached) {
        cached = new MisspeltWords;
        QTextBlock(block).setUserData(cached); // the paragraph owns it
    }
    if (cached->revision != block.revision()) {
        cached->ranges = TWSpellChecker::sharedSpellChecker().misspelledWordRanges(block.text());
        cached->revision = block.revision();
    }
    return cached->ranges;
}

} // namespace

QList<QTextLayout::FormatRange> TWEntryViewHighlighter::formatsFor(const QTextBlock& block) const
{
    QList<QTextLayout::FormatRange> formats;
    if (!isActive() || !block.isValid())
        return formats;
    QList<QPair<int, int>> links;
    if (m_standardLinks) {
        const int blockStart = block.position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                links.append({fragment.position() - blockStart, fragment.length()});
        }
    }
    const QList<QPair<int, int>> noWords;
    const QList<QPair<int, int>>& words = m_spelling ? misspeltWords(block) : noWords;
    if (links.isEmpty() && words.isEmpty())
        return formats;

    // The pieces between the ends of links and words: each is a link, a misspelt word or both.
    QList<int> bounds;
    for (const auto& [start, length] : links)
        bounds << start << start + length;
    for (const auto& [start, length] : words)
        bounds << start << start + length;
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // Both lists are in text order and their ranges do not overlap: one pass over each.
    qsizetype nextLink = 0;
    qsizetype nextWord = 0;
    const auto covers = [](const QList<QPair<int, int>>& ranges, qsizetype* next, int position) {
        while (*next < ranges.size() && ranges.at(*next).first + ranges.at(*next).second <= position)
            ++*next;
        return *next < ranges.size() && ranges.at(*next).first <= position;
    };
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const bool link = covers(links, &nextLink, bounds.at(i));
        const bool misspelt = covers(words, &nextWord, bounds.at(i));
        if (!link && !misspelt)
            continue;
        QTextCharFormat format;
        if (link) {
            format.setForeground(QColor(0, 0, 255));
            format.setFontUnderline(true);
        }
        // Over a link the mark joins the link look.
        if (misspelt) {
            format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
            format.setUnderlineColor(QColor(220, 0, 0));
        }
        formats.append({bounds.at(i), bounds.at(i + 1) - bounds.at(i), format});
    }
    return formats;
}
