/*
 * Finds the hits of one query in the entry packages below a folder, on a background thread that
 * the pass owns. start() launches run(), which first walks the folders for packages, then lets
 * several workers draw package indexes from a shared counter; each worker filters by tags, reads
 * the texts it needs, scans them and appends its hits to a pending list under a mutex. A worker
 * that meets an encrypted text blocks until the pass's own thread has supplied the key. When the
 * workers are done the pending hits are sorted and finished() is emitted on the pass's own thread,
 * unless the pass was cancelled. stop() cancels and joins, so no worker outlives it.
 */
#include "TWSearchPass.h"

#include "PFEntry.h"
#include "PlRegex.h"
#include "PlRichTextCodec.h"
#include "PlSymmetricCipher.h"
#include "TWCryptoUtil.h"
#include "TWJournalFolderNames.h"
#include "TWJournalFolders.h"
#include "TWKStringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace {

// An excerpt starts up to 30 characters before the match and is up to 70 characters longer than
// the match, the leading ones included. A match of 5 characters at 100 in a long text gives
// characters 70 to 144, so 40 follow the match; at 10 the excerpt starts at 0 and 65 - 5 = 60
// follow.
constexpr qsizetype kExcerptBefore = 30;
constexpr qsizetype kExcerptAfter = 70;

// The extension is given without its dot. The size check comes first so that the index of the dot
// cannot be negative: "12.pfentry" has its dot at 10 - 7 - 1 = 2, while a bare "pfentry" is
// refused.
bool hasExtension(const QString& name, QLatin1String extension)
{
    return name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive) &&
           name.at(name.size() - extension.size() - 1) == QLatin1Char('.');
}

bool holdsLockMarker(const QString& folder)
{
    return QFileInfo(folder + QLatin1Char('/') + TWJournalFolderNames::lockMarker).exists();
}

// Collects packages depth first, in name order within each folder. A package is itself a folder,
// so it is recorded and not descended into. Cancelling leaves the walk with what it has gathered
// so far.
void walkFolder(const QString& root, const QString& folder, const QSet<QString>& reserved,
                TWSearchText::Walk& walk, const std::atomic_bool* cancelled)
{
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& item : items) {
        if (cancelled && *cancelled)
            return;
        // Following links could lead out of the root or round in a circle.
        if (item.isSymLink() || !item.isDir())
            continue;
        const QString path = item.filePath();
        // The root carries no trailing slash, so skipping its length plus one leaves the relative
        // path: "/j/2020" below "/j" gives "2020". Reserved names are compared with this whole
        // path, so a reserved "X" is skipped directly below the root but not as "A/X".
        const QString relative = path.mid(root.size() + 1);
        if (reserved.contains(relative) || hasExtension(item.fileName(), QLatin1String("rtfd")))
            continue;
        // A marked folder is left out with everything in it, and the flag lets the caller know
        // that the results do not cover it. This also applies to a marker inside a package,
        // because the check precedes the extension test.
        if (holdsLockMarker(path)) {
            walk.lockedFound = true;
            continue;
        }
        if (hasExtension(item.fileName(), QLatin1String("pfentry")))
            walk.packages.append(path);
        else
            walkFolder(root, path, reserved, walk, cancelled);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Matching

TWSearchMatcher::TWSearchMatcher(const TWSearchQuery& query) : m_query(query)
{
    // A plain term leaves m_regex null, which is what firstMatch() uses to choose between the two
    // kinds of search.
    if (!query.isRegularExpression())
        return;
    m_regex = std::make_unique<PlRegex>(query.term, query.isCaseInsensitive());
    if (!m_regex->isValid())
        m_errorString =
            QStringLiteral("%1 (at character %2)").arg(m_regex->errorString()).arg(m_regex->errorOffset());
}

TWSearchMatcher::~TWSearchMatcher() = default;

// Looks for the next match at or after `from`, without regard to the word criterion. The outputs
// are written only for Found::Match. A regular expression that gives up at its limit is told apart
// from one that finds nothing, so that the scan can be reported as incomplete.
TWSearchMatcher::Found TWSearchMatcher::firstMatch(const QString& text, qsizetype from, qsizetype* location,
                                                   qsizetype* length) const
{
    if (m_regex) {
        const PlRegex::Match match = m_regex->match(text, from);
        if (match.result == PlRegex::Match::LimitHit)
            return Found::Limit;
        if (match.result != PlRegex::Match::Found)
            return Found::None;
        *location = match.location;
        *length = match.length;
        return Found::Match;
    }
    if (m_query.term.isEmpty())
        return Found::None;
    const qsizetype at = text.indexOf(m_query.term, from,
                                      m_query.isCaseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive);
    if (at < 0)
        return Found::None;
    *location = at;
    *length = m_query.term.size();
    return Found::Match;
}

bool TWSearchMatcher::passesCriterion(const QString& text, qsizetype location, qsizetype length) const
{
    switch (m_query.matchCriterion) {
    case TWSearchQuery::WholeWord:
        return TWKStringExtensions::foundStringIsWholeWord(text, location, length);
    case TWSearchQuery::StartOfWord:
        return TWKStringExtensions::foundStringIsStartOfWholeWord(text, location, length);
    case TWSearchQuery::EndOfWord:
        return TWKStringExtensions::foundStringIsEndOfWholeWord(text, location, length);
    default:
        return true;
    }
}

// Gathers matches from left to right without overlap: "ana" in "banana" is found at 1, the search
// goes on at 4, and the second "ana" at 3 is not reported. After a limit the matches found up to
// then are kept.
TWSearchMatcher::Scan TWSearchMatcher::scan(const QString& text) const
{
    Scan scan;
    if (!isValid())
        return scan;
    qsizetype p = 0;
    const qsizetype n = text.size();
    while (p < n) {
        qsizetype location = 0;
        qsizetype length = 0;
        const Found found = firstMatch(text, p, &location, &length);
        if (found == Found::Limit)
            scan.limitHit = true;
        // An empty match, which a regular expression can give, would leave p where it is and loop
        // forever, so it ends the scan.
        if (found != Found::Match || length == 0)
            break;
        if (passesCriterion(text, location, length))
            scan.matches.append({location, length});
        // A match that fails the word criterion is stepped over as a whole too, so the next search
        // does not start inside it.
        p = location + length;
    }
    return scan;
}

// Tells whether a search started at `location` gives exactly this range again. A match further on,
// or one of another length at the same place, counts as no match, and so does a reached limit.
// Ranges that no longer fit the text are refused before the search.
bool TWSearchMatcher::matchesAt(const QString& text, qsizetype location, qsizetype length) const
{
    if (!isValid() || location < 0 || length <= 0 || location + length > text.size())
        return false;
    qsizetype foundLocation = 0;
    qsizetype foundLength = 0;
    if (firstMatch(text, location, &foundLocation, &foundLength) != Found::Match)
        return false;
    return foundLocation == location && foundLength == length && passesCriterion(text, location, length);
}

// ---------------------------------------------------------------------------------------------
// Excerpts, tags, names, the walk

namespace TWSearchText {

Excerpt excerptAround(const QString& text, qsizetype location, qsizetype length)
{
    const qsizetype start = location < kExcerptBefore ? 0 : location - kExcerptBefore;
    const qsizetype size = std::min(length + kExcerptAfter, text.size() - start);
    Excerpt excerpt;
    excerpt.text = text.mid(start, std::max<qsizetype>(size, 0));
    // One character for one, so boldLocation still points at the match.
    excerpt.text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    excerpt.boldLocation = location - start;
    return excerpt;
}

// A tag to filter out wins over those to filter in. With 1 and 2 to filter in, an entry tagged 2
// and 5 fails in mode 1, which asks for both, and passes in the other modes, which ask for one. An
// untagged entry cannot pass in those other modes.
bool passesTagFilter(const QList<qint64>& entryTags, const TWSearchQuery& query)
{
    if (!query.filtersTags())
        return true;
    for (const qint64 tag : entryTags) {
        if (query.tagsToFilterOut.contains(tag))
            return false;
    }
    if (query.tagFilterMode == 1)
        return std::all_of(query.tagsToFilterIn.begin(), query.tagsToFilterIn.end(),
                           [&](qint64 tag) { return entryTags.contains(tag); });
    return std::any_of(entryTags.begin(), entryTags.end(),
                       [&](qint64 tag) { return query.tagsToFilterIn.contains(tag); });
}

QString journalNameOfPackage(const QString& packagePath)
{
    // package: <journal>/<year>/<month>/<day>.pfentry
    QDir folder = QFileInfo(packagePath).dir();
    folder.cdUp();
    folder.cdUp();
    return folder.dirName().remove(TWJournalFolderNames::phoneJournalPrefix);
}

// A missing folder gives an empty walk, not an error. The root's own lock marker is checked here
// because walkFolder() looks only at the folders below the one it is given.
Walk packagesBelow(const QString& folder, const std::atomic_bool* cancelled)
{
    Walk walk;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return walk;
    if (holdsLockMarker(folder)) {
        walk.lockedFound = true;
        return walk;
    }
    // The names the journals scan never takes for journals.
    const QString root = QDir::cleanPath(folder);
    walkFolder(root, root, TWJournalFolders::reservedNames(), walk, cancelled);
    return walk;
}

} // namespace TWSearchText

// ---------------------------------------------------------------------------------------------
// The pass

namespace {

// A copy that shares no buffer with the GUI thread's strings, whose sharing counts the workers
// would otherwise touch.
QString ownCopy(const QString& text)
{
    return QString(text.constData(), text.size());
}

} // namespace

TWSearchPass::TWSearchPass(const TWSearchQuery& query, const QString& folder, QObject* parent)
    : QObject(parent), m_query(query), m_folder(ownCopy(folder))
{
    m_query.term = ownCopy(query.term);
    // The tag lists too are copied rather than shared.
    m_query.tagsToFilterIn = QList<qint64>(query.tagsToFilterIn.cbegin(), query.tagsToFilterIn.cend());
    m_query.tagsToFilterOut = QList<qint64>(query.tagsToFilterOut.cbegin(), query.tagsToFilterOut.cend());
    // Built after the copies above, so that it starts from the pass's own strings. The workers
    // share this one matcher.
    m_matcher = std::make_unique<TWSearchMatcher>(m_query);
}

// The workers must be joined before the key is overwritten, since waitForKey() copies it from
// their threads.
TWSearchPass::~TWSearchPass()
{
    stop();
    m_key.fill(0);
}

QString TWSearchPass::matcherError() const
{
    return m_matcher->errorString();
}

// Refuses a second start while running, and a pattern that did not compile. The flag is set before
// the thread exists, so a stop() that follows at once already sees a running pass and cancels it.
bool TWSearchPass::start()
{
    if (m_running || !m_matcher->isValid())
        return false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void TWSearchPass::stop()
{
    m_cancelled = m_running.load();
    {
        // Taking the mutex between setting m_cancelled and notifying closes a gap: a worker that
        // has just tested its wait condition is either already waiting and gets woken, or tests
        // again and sees the cancellation. Without it the join below could hang.
        std::lock_guard lock(m_keyMutex);
        m_keyChanged.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

// Hands over the pending hits and leaves the list empty, so each hit is taken once. Hits taken
// before the workers are done come in the order the workers delivered them, unsorted.
QList<TWSearchHit> TWSearchPass::takeHits()
{
    std::lock_guard lock(m_hitsMutex);
    return std::exchange(m_pending, {});
}

// Comparing the path before the order keeps the hits of one package together when several packages
// share a date.
bool TWSearchPass::hitLessThan(const TWSearchHit& a, const TWSearchHit& b)
{
    if (a.date != b.date)
        return a.date < b.date;
    if (a.packagePath != b.packagePath)
        return a.packagePath < b.packagePath;
    return a.order < b.order;
}

void TWSearchPass::run()
{
    const TWSearchText::Walk walk = TWSearchText::packagesBelow(m_folder, &m_cancelled);
    m_lockedFound = walk.lockedFound;

    std::atomic<qsizetype> next{0};
    auto work = [&] {
        QList<TWSearchHit> hits;
        // The atomic increment gives each index to one worker, so a slow package holds up only the
        // worker that drew it.
        for (qsizetype i = next++; i < walk.packages.size() && !m_cancelled; i = next++) {
            searchPackage(walk.packages.at(i), hits);
            if (hits.isEmpty())
                continue;
            m_hitCount += int(hits.size());
            std::lock_guard lock(m_hitsMutex);
            m_pending.append(std::move(hits));
            hits.clear();
        }
    };
    // One core is left to the GUI thread, which keeps drawing while the workers run.
    const int threads = std::max(1, m_threadCount > 0 ? m_threadCount : QThread::idealThreadCount() - 1);
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (!m_cancelled) {
        // Sorted here, off the GUI thread: a term found in every entry makes a long list.
        std::lock_guard lock(m_hitsMutex);
        std::stable_sort(m_pending.begin(), m_pending.end(), hitLessThan);
    }

    // Posted to the pass's own thread as the last act of run(), so the join there has next to
    // nothing to wait for. A stop() may come before the posted call runs, hence the second test of
    // m_cancelled. The running flag is cleared before the signal, so that its receivers find the
    // pass ended.
    if (!m_cancelled)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_cancelled)
                    return;
                if (m_thread.joinable())
                    m_thread.join();
                m_running = false;
                emit finished();
            },
            Qt::QueuedConnection);
}

void TWSearchPass::searchPackage(const QString& packagePath, QList<TWSearchHit>& hits)
{
    const unsigned components = m_query.components;
    PFEntry::PackageFiles files = PFEntry::readPackageFiles(packagePath);
    if (!files.exists)
        return;
    const QVariantMap info = files.entryInfo.value.value_or(QVariant()).toMap();
    const QList<qint64> tags = PFEntry::entryTagsFromInfo(info);
    // The texts of an entry the tag filter leaves out, and those the search does not cover, are
    // never read.
    if (!TWSearchText::passesTagFilter(tags, m_query))
        return;
    PFEntry::readPackageTexts(files, components & TWSearchQuery::SessionTexts,
                              components & TWSearchQuery::Notes);

    QList<QVariantMap> sessions;
    for (const QVariant& record : files.sessionsInfo.value.value_or(QVariant()).toList()) {
        if (record.metaType().id() == QMetaType::QVariantMap)
            sessions.append(record.toMap());
    }

    // Holds what the hits of this package have in common; each text sets the kind and session
    // index before it is scanned.
    TWSearchHit pattern;
    pattern.packagePath = packagePath;
    pattern.date = files.date;
    pattern.journal = TWSearchText::journalNameOfPackage(packagePath);
    pattern.tags = tags;
    const qsizetype before = hits.size();

    if (components & TWSearchQuery::SessionTexts) {
        pattern.kind = TWSearchHit::InSessionText;
        for (int i = 0; i < files.sessionData.size() && !m_cancelled; ++i) {
            const QVariant& data = files.sessionData.at(i);
            std::optional<QString> text;
            if (data.metaType().id() == QMetaType::QVariantMap)
                text = decryptedText(data.toMap());
            else if (data.metaType() == QMetaType::fromType<PlAttributedString>())
                text = data.value<PlAttributedString>().text();
            if (!text)
                continue;
            pattern.sessionIndex = i;
            scanText(*text, pattern, hits);
        }
    }
    if (components & TWSearchQuery::SessionTitles) {
        pattern.kind = TWSearchHit::InSessionTitle;
        for (int i = 0; i < sessions.size(); ++i) {
            pattern.sessionIndex = i;
            scanText(PFEntry::titleOfSessionRecord(sessions.at(i)), pattern, hits);
        }
    }
    if ((components & TWSearchQuery::Notes) && !files.noteData.isEmpty()) {
        if (const std::optional<PlAttributedString> note =
                PlRichTextCodec::textFromStoredData(files.noteData)) {
            pattern.kind = TWSearchHit::InNote;
            // A note belongs to no session and gets the index after the last one: 3 with three
            // sessions.
            pattern.sessionIndex = int(sessions.size());
            scanText(note->text(), pattern, hits);
        }
    }
    // Numbers this package's hits from 0 in the order texts, titles, note, which is the order the
    // sort restores within a package.
    for (qsizetype i = before; i < hits.size(); ++i)
        hits[i].order = int(i - before);
}

void TWSearchPass::scanText(const QString& text, TWSearchHit& pattern, QList<TWSearchHit>& hits)
{
    const TWSearchMatcher::Scan scan = m_matcher->scan(text);
    if (scan.limitHit)
        ++m_limitHits;
    for (const auto& [location, length] : scan.matches) {
        TWSearchHit hit = pattern;
        hit.location = location;
        hit.length = length;
        const TWSearchText::Excerpt excerpt = TWSearchText::excerptAround(text, location, length);
        hit.excerpt = excerpt.text;
        hit.boldLocation = excerpt.boldLocation;
        hits.append(std::move(hit));
    }
}

// Gives nullopt for a text that cannot be read, and the search goes on without it. The counters
// separate the obsolete form from a missing or failing ciphertext; a missing key and plain data
// that does not decode are not counted here.
std::optional<QString> TWSearchPass::decryptedText(const QVariantMap& dictionary)
{
    const QVariant ciphered = dictionary.value(TWCryptoUtil::cipheredKey());
    if (ciphered.typeId() != QMetaType::QByteArray) {
        if (dictionary.contains(TWCryptoUtil::obsoleteCiphertextKey()))
            ++m_obsolete;
        else
            ++m_wrongKey;
        return std::nullopt;
    }
    const std::optional<QByteArray> key = waitForKey();
    if (!key)
        return std::nullopt;
    PlSymmetricCipher cipher(*key);
    cipher.setCipherText(ciphered.toByteArray());
    const std::optional<QByteArray> plain = cipher.decrypt(PlSymmetricCipher::Blowfish);
    if (!plain) {
        ++m_wrongKey;
        return std::nullopt;
    }
    const std::optional<PlAttributedString> text = PlRichTextCodec::textFromStoredData(*plain);
    if (!text)
        return std::nullopt;
    return text->text();
}

// The first worker to need the key posts a single request, and the others wait for the same
// answer. Both outcomes are kept, so after a refusal later calls return nullopt at once and the
// user is not asked again by this pass.
std::optional<QByteArray> TWSearchPass::waitForKey()
{
    std::unique_lock lock(m_keyMutex);
    if (m_keyState == KeyState::Unasked) {
        m_keyState = KeyState::Asked;
        QMetaObject::invokeMethod(
            this, [this] { provideKey(); }, Qt::QueuedConnection);
    }
    // Cancellation has to end the wait: stop() may be blocking the very thread that would run
    // provideKey(), and then no answer could arrive.
    m_keyChanged.wait(
        lock, [this] { return m_cancelled || m_keyState == KeyState::Have || m_keyState == KeyState::None; });
    if (m_keyState != KeyState::Have)
        return std::nullopt;
    return m_key;
}

void TWSearchPass::provideKey()
{
    std::optional<QByteArray> key;
    if (!m_cancelled && m_keyProvider) {
        // The provider may show alerts, whose event loops may stop and discard this pass: see
        // Discard, which leaves the deletion to the end of this function.
        m_askingForKey = true;
        key = m_keyProvider();
        m_askingForKey = false;
    }
    {
        // The provider is called before the mutex is taken. Holding it during an alert would block
        // a stop() made from the alert's event loop, which needs the same mutex.
        std::lock_guard lock(m_keyMutex);
        m_keyState = key ? KeyState::Have : KeyState::None;
        if (key)
            m_key = *key;
        m_keyChanged.notify_all();
    }
    if (m_deleteAfterKeyRequest)
        deleteLater();
}

// Ends the pass in place of a plain delete. While provideKey() is still on the stack, deleting
// would pull the object from under it, so the workers are stopped, the signals disconnected and
// the deletion left to that function.
void TWSearchPass::Discard::operator()(TWSearchPass* pass) const
{
    if (!pass)
        return;
    pass->stop();
    if (pass->m_askingForKey) {
        pass->disconnect();
        pass->m_deleteAfterKeyRequest = true;
        return;
    }
    delete pass;
}
