/*
 * Builds the styled date header of a journal entry, as well as the sample text that shows a
 * journal's styles. The date is first written as plain text with the year in front, then split
 * into words, and each word takes the style at its position in a list. The styles come from the
 * user defaults, where they are kept as archives, and built-in styles stand in when nothing
 * readable is stored. Punctuation is swapped for letter tokens before the words are counted and
 * put back once they are styled, so the order of those steps matters. The utility holds no state
 * of its own and reads the defaults again on each call.
 */
#include "TWHeaderUtil.h"

#include "PlArchive.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"

#include <QChar>
#include <QColor>
#include <QLocale>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace {

// These two keys are part of the stored format. With another character key, styles already saved
// would be refused by fromVariant; with another paragraph key, they would load but lose their
// paragraph settings without a message.
const QString kCharacterKey = QStringLiteral("character");
const QString kParagraphKey = QStringLiteral("paragraph");

// The template's closing sentences: the first-run sample, then the one of the style editor.
const QString kFirstRunTemplateText = QStringLiteral(
    "Above is the style template for entry headers. The text you are reading now shows the default text "
    "style "
    "for your entries. You can edit this template in Preferences, or opt not to use it at all.");
// The leading line end leaves an empty line between this text and the subject and time lines,
// which end in a line end themselves.
const QString kEditorTemplateText = QStringLiteral(
    "\nAbove is the style template for entry headers. The text you are reading now shows the default style "
    "for "
    "your entries' body text. You can change all these fonts by selecting the elements you want to change "
    "and "
    "using the functions in the Font menu. You can also use the font panel to alter the background colour.\n"
    "You can also change the default paragraph style by selecting the elements you want to change and using "
    "the Ruler and Alignment functions in the Text menu.");
const QString kSubjectLine = QStringLiteral("Subject (if used)\n");
const QString kTimeLine = QStringLiteral("Time (if used)\n");

struct TokenPair
{
    QChar mark;
    QString token;
};

// Each token consists of letters only, so wordRanges sees it as part of the word it touches.
// restoreWordTokens spells out the same pairs again, so a pair added here needs its counterpart
// there.
const QList<TokenPair>& tokenPairs()
{
    static const QList<TokenPair> pairs{
        {QLatin1Char(','), QStringLiteral("plap")},
        {QLatin1Char('.'), QStringLiteral("plip")},
        {QLatin1Char('-'), QStringLiteral("plup")},
    };
    return pairs;
}

// Replaces every occurrence of `from` in the text by `to`; the new characters take the
// attributes of the first character they replace, as a text storage does.
void replaceAll(PlAttributedString& text, const QString& from, const QString& to, Qt::CaseSensitivity cs)
{
    // Example with "." and "plip": in "5. March" the mark is at 1, the insertion gives "5plip.
    // March", and the removal at 1 + 4 takes out the old mark, leaving "5plip March". The search
    // goes on at 5, behind the new characters, so a replacement that contained `from` would not be
    // replaced again. `from` must not be empty, since an empty string is found at every position.
    qsizetype at = text.text().indexOf(from, 0, cs);
    while (at >= 0) {
        const int position = int(at);
        // Both sets of attributes are read before the edit, while `position` still points at the
        // first character to be replaced.
        const PlCharAttributes attributes = text.attributesAt(position);
        const PlParagraphAttributes paragraph = text.paragraphAttributes(text.paragraphIndexAt(position));
        text.insert(position, PlAttributedString(to, attributes, paragraph));
        text.remove(position + int(to.size()), int(from.size()));
        at = text.text().indexOf(from, position + to.size(), cs);
    }
}

// Combining marks count as part of a word; otherwise a letter written with a separate accent would
// split its word in two and shift the styles of the words after it.
bool isWordCharacter(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

TWTextAttributes systemFontAttributes(qreal pointSize, bool bold)
{
    // An empty family is the default font, which is the system's.
    TWTextAttributes attributes;
    attributes.character.pointSize = pointSize;
    attributes.character.bold = bold;
    return attributes;
}

TWTextAttributes builtInYearStyle()
{
    TWTextAttributes year = systemFontAttributes(36, false);
    year.character.foreground = QColor::fromRgbF(0.35f, 0.6f, 0.8f, 1.0f);
    PlShadow shadow;
    shadow.blurRadius = 3.5;
    shadow.offset = QPointF(2.0, -2.5);
    year.character.shadow = shadow; // its colour left unset: the default shadow colour
    return year;
}

TWTextAttributes builtInDateWordStyle()
{
    TWTextAttributes word = systemFontAttributes(22, false);
    word.character.foreground = QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f);
    return word;
}

// Trims white space, line ends and punctuation from both ends. They are taken together: removing
// the year can leave punctuation with a blank behind it ("2026. március" gives ". március").
QString trimmedSpaceAndPunctuation(const QString& text)
{
    const auto trimmable = [](QChar c) { return c.isSpace() || c.isPunct(); };
    // The second loop stops at `begin`, so a text of nothing but blanks and punctuation gives an
    // empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmable(text.at(begin)))
        ++begin;
    while (end > begin && trimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// An empty name means that no journal is given: the one-line setting and the stored header styles
// are then not consulted, and storedAttributes looks only under the key made for an empty name.
bool hasJournal(const QString& journal)
{
    return !journal.isEmpty();
}

} // namespace

// --- TWTextAttributes -------------------------------------------------------------------------

bool TWTextAttributes::operator==(const TWTextAttributes& other) const
{
    return character == other.character && paragraph == other.paragraph;
}

QVariant TWTextAttributes::toVariant() const
{
    QVariantMap map;
    map.insert(kCharacterKey, QVariant::fromValue(character));
    map.insert(kParagraphKey, QVariant::fromValue(paragraph));
    return map;
}

// Accepts two shapes: bare character attributes, which leave the paragraph at its defaults, and
// the map written by toVariant. The map must hold character attributes; a missing paragraph is
// allowed, but one of the wrong type refuses the whole value.
std::optional<TWTextAttributes> TWTextAttributes::fromVariant(const QVariant& value)
{
    TWTextAttributes attributes;
    if (value.metaType() == QMetaType::fromType<PlCharAttributes>()) {
        attributes.character = value.value<PlCharAttributes>();
        return attributes;
    }
    if (value.metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant character = map.value(kCharacterKey);
    if (character.metaType() != QMetaType::fromType<PlCharAttributes>())
        return std::nullopt;
    attributes.character = character.value<PlCharAttributes>();
    const QVariant paragraph = map.value(kParagraphKey);
    if (paragraph.isValid()) {
        if (paragraph.metaType() != QMetaType::fromType<PlParagraphAttributes>())
            return std::nullopt;
        attributes.paragraph = paragraph.value<PlParagraphAttributes>();
    }
    return attributes;
}

QByteArray TWTextAttributes::archivedData() const
{
    return PlArchive::archivedData(toVariant());
}

// Data that cannot be unarchived and data that holds something else both give nothing, so callers
// need only one fallback.
std::optional<TWTextAttributes> TWTextAttributes::fromArchivedData(const QByteArray& data)
{
    const std::optional<QVariant> value = PlArchive::unarchive(data);
    if (!value)
        return std::nullopt;
    return fromVariant(*value);
}

// An index outside the text gives default attributes, so an empty text can be asked for index 0.
TWTextAttributes TWTextAttributes::at(const PlAttributedString& text, int index)
{
    TWTextAttributes attributes;
    if (index < 0 || index >= text.length())
        return attributes;
    attributes.character = text.attributesAt(index);
    attributes.paragraph = text.paragraphAttributes(text.paragraphIndexAt(index));
    return attributes;
}

// A range that does not fit is ignored as a whole, not shortened. The paragraph part is set only
// when the range begins a paragraph: in "2026\nMarch 5" the words at 0 and 5 set their line's
// paragraph, while "5" at 11 changes characters only, so a later word cannot override the line's
// layout.
void TWTextAttributes::applyTo(PlAttributedString& text, int start, int length) const
{
    if (start < 0 || length <= 0 || start + length > text.length())
        return;
    text.setAttributes(start, length, character);
    const int paragraphIndex = text.paragraphIndexAt(start);
    if (text.paragraphStart(paragraphIndex) == start)
        text.setParagraphAttributes(paragraphIndex, paragraph);
}

// --- TWHeaderUtil -----------------------------------------------------------------------------

TWHeaderUtil& TWHeaderUtil::sharedUtility()
{
    // A function-local static is created once, under the compiler's own lock.
    static TWHeaderUtil utility;
    return utility;
}

// For 5 March 2026 in American English the long date is "Thursday, March 5, 2026". Taking out the
// year leaves "Thursday, March 5, ", trimming drops the tail, and the result is "2026", a line end
// or a blank, then "Thursday, March 5". There is no line end after it; headerForDate adds one.
QString TWHeaderUtil::headerStringForDate(const QDate& date, const QString& journal) const
{
    const QLocale locale;
    QString text = locale.toString(date, QLocale::LongFormat);
    const QString year = locale.toString(date, QStringLiteral("yyyy"));
    // The year is written by the same locale as the long date, so the digits match. When the long
    // date does not contain it, the date text stays whole behind the year.
    const qsizetype yearAt = year.isEmpty() ? -1 : text.indexOf(year);
    if (yearAt >= 0)
        text.remove(yearAt, year.size());
    text = trimmedSpaceAndPunctuation(text);
    // Languages that join month and year with "de" leave it behind once the year is gone.
    if (text.endsWith(QLatin1String(" de")))
        text.chop(3);
    const bool oneLine =
        hasJournal(journal) && PlUserDefaults::standard().boolForKey(TWDefaultsKeys::oneLineHeader(journal));
    return year + (oneLine ? QLatin1Char(' ') : QLatin1Char('\n')) + text;
}

// The old header is found by writing it again with the present locale and one-line setting and
// searching for that exact text; the first match is replaced. A header that was edited, or written
// under other settings, is not found, and the text stays untouched.
bool TWHeaderUtil::replaceHeader(PlAttributedString& text, const QDate& oldDate, const QString& oldJournal,
                                 const QDate& newDate, const QString& newJournal) const
{
    const QString plain = headerStringForDate(oldDate, oldJournal);
    const qsizetype at = plain.isEmpty() ? -1 : text.text().indexOf(plain);
    if (at < 0)
        return false;
    PlAttributedString header = headerForDate(newDate, newJournal, true, false);
    // The search text has no line end, so the old header's own one stays in the entry. Keeping the
    // new header's as well would add an empty line.
    if (header.text().endsWith(QLatin1Char('\n')))
        header.remove(header.length() - 1, 1);
    text.remove(int(at), int(plain.size()));
    text.insert(int(at), header);
    return true;
}

PlAttributedString TWHeaderUtil::headerForDate(const QDate& date, const QString& journal, bool realHeader,
                                               bool firstRun) const
{
    // "Thursday, March 5" becomes "Thursdayplap March 5", so the comma belongs to the first word
    // and takes its style. The ranges fit only this longer text: the styles must be applied before
    // restoreWordTokens shortens it.
    PlAttributedString text(substituteWordTokens(headerStringForDate(date, journal) + QLatin1Char('\n')));
    const QList<TWWordRange> words = wordRanges(text.text());

    const TWTextAttributes body = firstRun ? bodyAttributesForFirstRun() : bodyAttributesForJournal(journal);
    const TWTextAttributes subject =
        firstRun ? subjectAttributesForFirstRun() : subjectAttributesForJournal(journal);
    const TWTextAttributes time = firstRun ? timeAttributesForFirstRun() : timeAttributesForJournal(journal);

    std::optional<QList<TWTextAttributes>> headerStyles;
    if (!firstRun && hasJournal(journal))
        headerStyles = storedHeaderAttributes(journal);
    if (!headerStyles) {
        // The words are copied out because headerAttributesForFirstRun styles the pieces it is
        // given. It returns one style for each word, so the list fits this header exactly.
        QList<PlAttributedString> wordTexts;
        for (const TWWordRange& word : words)
            wordTexts.append(text.substring(word.start, word.length));
        headerStyles = headerAttributesForFirstRun(wordTexts);
    }

    // A stored list may have fewer entries than this header has words (another language or a
    // longer month name): the extra words take the list's last style.
    for (int i = 0; i < words.size() && !headerStyles->isEmpty(); ++i) {
        // With three stored styles and four words, the indexes used are 0, 1, 2 and 2.
        const TWTextAttributes& style = headerStyles->at(std::min<qsizetype>(i, headerStyles->size() - 1));
        style.applyTo(text, words.at(i).start, words.at(i).length);
    }
    restoreWordTokens(text);

    if (realHeader) {
        // Typing after the header continues in the body style.
        if (!text.isEmpty())
            text.setAttributes(text.length() - 1, 1, body.character);
        return text;
    }
    if (firstRun) {
        text.append(kFirstRunTemplateText, body.character, body.paragraph);
        return text;
    }
    if (PlUserDefaults::standard().boolForKey(TWDefaultsKeys::insertTimeBeforeSubject)) {
        text.append(kTimeLine, time.character, time.paragraph);
        text.append(kSubjectLine, subject.character, subject.paragraph);
    } else {
        text.append(kSubjectLine, subject.character, subject.paragraph);
        text.append(kTimeLine, time.character, time.paragraph);
    }
    text.append(kEditorTemplateText, body.character, body.paragraph);
    return text;
}

// Tries the journal's own key, then the key for an empty journal name. An unreadable value is
// logged and passed over like a missing one, so a damaged journal style falls back to the shared
// style before the caller's built-in one.
std::optional<TWTextAttributes> TWHeaderUtil::storedAttributes(KeyMaker keyFor, const QString& journal) const
{
    const PlUserDefaults& defaults = PlUserDefaults::standard();
    QStringList keys;
    if (hasJournal(journal))
        keys.append(keyFor(journal));
    keys.append(keyFor(QString()));
    for (const QString& key : keys) {
        const QVariant stored = defaults.objectForKey(key);
        if (!stored.isValid())
            continue;
        if (const std::optional<TWTextAttributes> attributes =
                TWTextAttributes::fromArchivedData(stored.toByteArray()))
            return attributes;
        PlLog::log(
            QStringLiteral("The text attributes stored under \"%1\" cannot be read; using the next style")
                .arg(key));
    }
    return std::nullopt;
}

// Unlike storedAttributes, this looks under the given journal's key alone. Styles are matched to
// words by position, so one unreadable item refuses the whole list: skipping it would move the
// later styles to the wrong words. A list that is returned has at least one style, which the
// last-style rule in headerForDate relies on.
std::optional<QList<TWTextAttributes>> TWHeaderUtil::storedHeaderAttributes(const QString& journal) const
{
    const QString key = TWDefaultsKeys::headerAttributes(journal);
    const QVariant stored = PlUserDefaults::standard().objectForKey(key);
    if (!stored.isValid())
        return std::nullopt;
    const std::optional<QVariant> value = PlArchive::unarchive(stored.toByteArray());
    QList<TWTextAttributes> styles;
    bool readable = value && value->metaType() == QMetaType::fromType<QVariantList>();
    if (readable) {
        for (const QVariant& item : value->toList()) {
            const std::optional<TWTextAttributes> attributes = TWTextAttributes::fromVariant(item);
            if (!attributes) {
                readable = false;
                break;
            }
            styles.append(*attributes);
        }
    }
    if (!readable || styles.isEmpty()) {
        PlLog::log(
            QStringLiteral("The header styles stored under \"%1\" cannot be read; using the built-in styles")
                .arg(key));
        return std::nullopt;
    }
    return styles;
}

TWTextAttributes TWHeaderUtil::subjectAttributesForJournal(const QString& journal) const
{
    return storedAttributes(&TWDefaultsKeys::subjectAttributes, journal)
        .value_or(subjectAttributesForFirstRun());
}

TWTextAttributes TWHeaderUtil::timeAttributesForJournal(const QString& journal) const
{
    return storedAttributes(&TWDefaultsKeys::timeAttributes, journal).value_or(timeAttributesForFirstRun());
}

TWTextAttributes TWHeaderUtil::bodyAttributesForJournal(const QString& journal) const
{
    return storedAttributes(&TWDefaultsKeys::textAttributes, journal).value_or(bodyAttributesForFirstRun());
}

TWTextAttributes TWHeaderUtil::subjectAttributesForFirstRun() const
{
    return systemFontAttributes(11, true);
}

TWTextAttributes TWHeaderUtil::timeAttributesForFirstRun() const
{
    return systemFontAttributes(11, true);
}

TWTextAttributes TWHeaderUtil::bodyAttributesForFirstRun() const
{
    return systemFontAttributes(11, false);
}

// Position alone decides: word 0 takes the year style because headerStringForDate puts the year
// first. The caller's words are styled in place, and the returned styles are read back from them.
QList<TWTextAttributes> TWHeaderUtil::headerAttributesForFirstRun(QList<PlAttributedString>& words) const
{
    QList<TWTextAttributes> styles;
    styles.reserve(words.size());
    for (int i = 0; i < words.size(); ++i) {
        const TWTextAttributes style = i == 0 ? builtInYearStyle() : builtInDateWordStyle();
        PlAttributedString& word = words[i];
        style.applyTo(word, 0, word.length());
        styles.append(TWTextAttributes::at(word, 0));
    }
    return styles;
}

// Positions and lengths count UTF-16 units, as the attributed text does, and `start` is -1 while
// between words. "2026\nMarch 5" gives the ranges 0 + 4, 5 + 5 and 11 + 1.
QList<TWWordRange> TWHeaderUtil::wordRanges(const QString& text)
{
    QList<TWWordRange> words;
    int start = -1;
    int i = 0;
    while (i < text.size()) {
        char32_t codePoint = text.at(i).unicode();
        int width = 1;
        // A surrogate pair is judged as one character and stepped over whole, so a letter outside
        // the basic plane does not break its word.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        if (isWordCharacter(codePoint)) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            words.append(TWWordRange{start, i - start});
            start = -1;
        }
        i += width;
    }
    // A word that reaches the end of the text has no character after it to close it in the loop.
    if (start >= 0)
        words.append(TWWordRange{start, int(text.size()) - start});
    return words;
}

QString TWHeaderUtil::substituteWordTokens(const QString& text)
{
    QString result = text;
    for (const TokenPair& pair : tokenPairs())
        result.replace(pair.mark, pair.token);
    return result;
}

// The same exchange for text that is already styled: each token keeps the attributes of the mark
// it replaces.
void TWHeaderUtil::substituteWordTokens(PlAttributedString& text)
{
    for (const TokenPair& pair : tokenPairs())
        replaceAll(text, QString(pair.mark), pair.token, Qt::CaseSensitive);
}

// Each mark takes the attributes of its token's first letter, and so the style given to the word.
// Case is ignored, so a token whose letters were changed to capitals is turned back too.
void TWHeaderUtil::restoreWordTokens(PlAttributedString& text)
{
    replaceAll(text, QStringLiteral("plip"), QStringLiteral("."), Qt::CaseInsensitive);
    replaceAll(text, QStringLiteral("plap"), QStringLiteral(","), Qt::CaseInsensitive);
    replaceAll(text, QStringLiteral("plup"), QStringLiteral("-"), Qt::CaseInsensitive);
}
