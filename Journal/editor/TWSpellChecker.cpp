/*
 * Spell-checks and counts words on top of Hunspell. Constructing the shared checker tries up to
 * three languages until load() finds a dictionary pair that opens; the handle then keeps the
 * Hunspell object together with the encoder for its character set. forEachWord() cuts a text into
 * words for both the range search and the count, and the range search puts each word to
 * isWordMisspelled(). Counting needs neither a dictionary nor an instance.
 */
#include "TWSpellChecker.h"

#include "PlLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBoundaryFinder>

#include <hunspell.h>

struct TWSpellChecker::Handle
{
    Hunhandle* hunspell = nullptr;
    QStringEncoder encoder;
    ~Handle()
    {
        if (hunspell)
            Hunspell_destroy(hunspell);
    }
};

namespace {

const QStringList& dictionaryFolders()
{
    static const QStringList folders{QStringLiteral("/usr/share/hunspell"),
                                     QStringLiteral("/usr/share/myspell/dicts"),
                                     QStringLiteral("/usr/share/myspell")};
    return folders;
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

// Each word of the text: the segments between word boundaries that hold a letter or a digit.
template <typename Visit> void forEachWord(const QString& text, Visit visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    int start = 0;
    while (start < text.size()) {
        const qsizetype next = finder.toNextBoundary();
        const int end = next < 0 ? int(text.size()) : int(next);
        if (end <= start)
            break;
        // One letter, digit or mark makes the segment a word; spaces and punctuation form segments
        // too and are passed over. "It's 5 o'clock." gives three words, as the apostrophes lie
        // inside their segments.
        for (int i = start; i < end; ++i) {
            if (isWordCharacter(text.at(i))) {
                visit(start, end - start);
                break;
            }
        }
        start = end;
    }
}

} // namespace

TWSpellChecker& TWSpellChecker::sharedSpellChecker()
{
    static TWSpellChecker checker;
    return checker;
}

TWSpellChecker::TWSpellChecker()
{
    const QString system = QLocale::system().name();
    // From the exact locale to the bare language to American English, stopping at the first that
    // loads: for de_AT the order is de_AT, de, en_US.
    if (!load(system) && !load(system.section(QLatin1Char('_'), 0, 0)) && !load(QStringLiteral("en_US")))
        PlLog::log(QStringLiteral("No spelling dictionary found for %1").arg(system));
}

TWSpellChecker::~TWSpellChecker() = default;

bool TWSpellChecker::load(const QString& language)
{
    if (language.isEmpty() || language == QLatin1String("C"))
        return false;
    for (const QString& folder : dictionaryFolders()) {
        const QString base = QDir(folder).filePath(language);
        const QString aff = base + QStringLiteral(".aff");
        const QString dic = base + QStringLiteral(".dic");
        if (!QFileInfo(aff).isFile() || !QFileInfo(dic).isFile())
            continue;
        auto handle = std::make_unique<Handle>();
        handle->hunspell =
            Hunspell_create(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
        if (!handle->hunspell)
            continue;
        const char* encoding = Hunspell_get_dic_encoding(handle->hunspell);
        // Hunspell looks words up in the dictionary's own character set, so they have to be
        // encoded in it; a set that Qt cannot encode gives way to UTF-8.
        handle->encoder = QStringEncoder(encoding ? encoding : "UTF-8");
        if (!handle->encoder.isValid())
            handle->encoder = QStringEncoder(QStringEncoder::Utf8);
        m_handle = std::move(handle);
        m_language = language;
        return true;
    }
    return false;
}

bool TWSpellChecker::isWordMisspelled(const QString& word) const
{
    if (!m_handle || word.isEmpty())
        return false;
    // Numbers and words with digits are not checked.
    for (const QChar c : word) {
        if (c.isDigit())
            return false;
    }
    QString plain = word;
    plain.replace(QChar(0x2019), QLatin1Char('\'')); // the typographic apostrophe of smart quotes
    const QByteArray encoded = m_handle->encoder.encode(plain);
    // A word with characters outside the dictionary's set cannot be looked up and counts as right.
    // The error stays in the encoder until it is reset, and would make the words after it count as
    // right too.
    if (m_handle->encoder.hasError()) {
        m_handle->encoder.resetState();
        return false;
    }
    return Hunspell_spell(m_handle->hunspell, encoded.constData()) == 0;
}

QList<QPair<int, int>> TWSpellChecker::misspelledWordRanges(const QString& text) const
{
    QList<QPair<int, int>> ranges;
    if (!m_handle)
        return ranges;
    forEachWord(text, [&](int start, int length) {
        if (isWordMisspelled(text.mid(start, length)))
            ranges.append({start, length});
    });
    return ranges;
}

int TWSpellChecker::countWordsInString(const QString& text)
{
    int count = 0;
    forEachWord(text, [&](int, int) { ++count; });
    return count;
}
