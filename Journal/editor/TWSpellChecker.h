#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// The shared spell checker of the entry text views: Hunspell with the dictionary of the user's
// language from the system's dictionary folders (/usr/share/hunspell, /usr/share/myspell/dicts),
// else the American English one, else none. Without a dictionary every word counts as spelt
// right. Main thread only.
class TWSpellChecker
{
public:
    static TWSpellChecker& sharedSpellChecker();
    ~TWSpellChecker();
    TWSpellChecker(const TWSpellChecker&) = delete;
    TWSpellChecker& operator=(const TWSpellChecker&) = delete;

    bool hasDictionary() const { return m_handle != nullptr; }
    // The dictionary's language ("en_US"), empty without one.
    QString language() const { return m_language; }

    bool isWordMisspelled(const QString& word) const;
    // The (start, length) of each misspelt word of a text, in text order.
    QList<QPair<int, int>> misspelledWordRanges(const QString& text) const;

    // The words of a text, as the word count shows them: runs of letters, digits and joining
    // marks between word boundaries (punctuation and spaces are no words).
    static int countWordsInString(const QString& text);

private:
    TWSpellChecker();
    bool load(const QString& language);

    struct Handle;
    std::unique_ptr<Handle> m_handle;
    QString m_language;
};
