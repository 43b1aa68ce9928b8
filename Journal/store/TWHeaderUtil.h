#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// A text-attribute dictionary: the character attributes at one character and the attributes of
// its paragraph. Stored in the user defaults as the archive of a dictionary
// {"character": PlCharAttributes, "paragraph": PlParagraphAttributes}; a bare PlCharAttributes
// reads too (with default paragraph attributes).
struct TWTextAttributes
{
    PlCharAttributes character;
    PlParagraphAttributes paragraph;

    bool operator==(const TWTextAttributes& other) const;
    bool operator!=(const TWTextAttributes& other) const { return !(*this == other); }

    QVariant toVariant() const;
    static std::optional<TWTextAttributes> fromVariant(const QVariant& value);
    QByteArray archivedData() const;
    static std::optional<TWTextAttributes> fromArchivedData(const QByteArray& data);

    // The attributes at a character of a text (0 <= index < text.length()).
    static TWTextAttributes at(const PlAttributedString& text, int index);
    // Gives the characters of the range these character attributes; the paragraph attributes go
    // to the paragraph only when the range begins it, since a paragraph's attributes are those of
    // its first character.
    void applyTo(PlAttributedString& text, int start, int length) const;
};

// One word of a text: its start and length in UTF-16 code units.
struct TWWordRange
{
    int start = 0;
    int length = 0;
    bool operator==(const TWWordRange& other) const = default;
};

// Dated entry headers, the plain header string that finds a header again, and the text
// attributes of a journal's subject line, time line and body. It owns the per-journal style keys
// of the user defaults: the key text followed directly by the journal title ("One Line Header "
// ends in a blank). A null or empty title means no journal: only the unsuffixed keys and the
// built-in styles apply. The style rules are described in docs/headers-and-title-pages.md.
class TWHeaderUtil
{
public:
    // The one instance, made on first use (thread-safe); it lives until the process ends.
    static TWHeaderUtil& sharedUtility();

    TWHeaderUtil(const TWHeaderUtil&) = delete;
    TWHeaderUtil& operator=(const TWHeaderUtil&) = delete;

    // The styled header of a day. realHeader gives the header that opens a new entry (its closing
    // line end carries the body style); otherwise the style template with its explanatory text.
    // firstRun uses the built-in styles only.
    PlAttributedString headerForDate(const QDate& date, const QString& journal, bool realHeader,
                                     bool firstRun) const;
    // The plain header: the year, a line end (a blank for a one-line header), then the date
    // without its year in the locale's long form. Callers search entry texts for it literally.
    QString headerStringForDate(const QDate& date, const QString& journal) const;

    // Finds the plain header of `oldDate` in `oldJournal` literally in the text and puts the styled
    // header of `newDate` in `newJournal` in its place, without the header's closing line end (the
    // text already has one). False, with the text unchanged, when the text has no such header.
    bool replaceHeader(PlAttributedString& text, const QDate& oldDate, const QString& oldJournal,
                       const QDate& newDate, const QString& newJournal) const;

    // The journal's key, else the unsuffixed key, else the built-in value.
    TWTextAttributes subjectAttributesForJournal(const QString& journal) const;
    TWTextAttributes timeAttributesForJournal(const QString& journal) const;
    TWTextAttributes bodyAttributesForJournal(const QString& journal) const;
    // The built-in values: bold system font of 11 pt for subject and time, system font of 11 pt
    // for the body.
    TWTextAttributes subjectAttributesForFirstRun() const;
    TWTextAttributes timeAttributesForFirstRun() const;
    TWTextAttributes bodyAttributesForFirstRun() const;
    // Styles the header's words in place with the built-in header styles (the year blue, 36 pt,
    // with a shadow; every further word grey, 22 pt) and returns each word's attributes.
    QList<TWTextAttributes> headerAttributesForFirstRun(QList<PlAttributedString>& words) const;

    // The stored header style list of a journal; nothing when the key is absent, damaged or empty.
    std::optional<QList<TWTextAttributes>> storedHeaderAttributes(const QString& journal) const;

    // The one word splitter of headers and their style lists: letters, digits and combining marks
    // are word characters, everything else separates words.
    static QList<TWWordRange> wordRanges(const QString& text);
    // "," -> "plap", "." -> "plip", "-" -> "plup", so that these marks stay inside the
    // neighbouring word; the new characters take the attributes of the mark they replace.
    static void substituteWordTokens(PlAttributedString& text);
    static QString substituteWordTokens(const QString& text);
    // The reverse, case-insensitively.
    static void restoreWordTokens(PlAttributedString& text);

private:
    using KeyMaker = QString (*)(const QString& journal);
    TWHeaderUtil() = default;
    // The journal's key, else the unsuffixed key; a value that cannot be read counts as absent.
    std::optional<TWTextAttributes> storedAttributes(KeyMaker keyFor, const QString& journal) const;
};
