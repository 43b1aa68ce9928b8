#pragma once

#include <QSyntaxHighlighter>

// What an entry text view draws over its text without changing it: misspelt words underlined
// in red while continuous spell checking is on, and links in the standard link look (blue,
// underlined) unless links are shown in their own colours. Only the view's drawing changes; the
// document, its undo stack and its revision stay as they are.
class TWEntryViewHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit TWEntryViewHighlighter(QObject* parent = nullptr);

    bool marksMisspelledWords() const { return m_spelling; }
    bool drawsStandardLinks() const { return m_standardLinks; }
    // Each setter rehighlights only when its value changes.
    void setMarksMisspelledWords(bool marks);
    void setDrawsStandardLinks(bool draws);
    bool isActive() const { return m_spelling || m_standardLinks; }

protected:
    void highlightBlock(const QString& text) override;

private:
    bool m_spelling = false;
    bool m_standardLinks = false;
};
