#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class PlRegex;

// One search request: the term and how to match it, which texts to look in, the tag filter.
struct TWSearchQuery
{
    enum Component : unsigned
    {
        SessionTexts = 1,
        Notes = 2,
        SessionTitles = 4
    };
    enum Criterion
    {
        AnyOccurrence = 0,
        WholeWord = 1,
        StartOfWord = 2,
        EndOfWord = 3
    };

    QString term;
    int searchType = 0;   // 1 regular expression, anything else plain text
    unsigned options = 1; // bit 1: case-insensitive
    int matchCriterion = AnyOccurrence;
    unsigned components = SessionTexts;
    QList<qint64> tagsToFilterIn;
    QList<qint64> tagsToFilterOut;
    int tagFilterMode = 0; // 1 all (AND), anything else any (OR)

    bool isRegularExpression() const { return searchType == 1; }
    bool isCaseInsensitive() const { return options & 1; }
    bool filtersTags() const { return !tagsToFilterIn.isEmpty() || !tagsToFilterOut.isEmpty(); }
};

// One match, as a worker finds it: plain values only, no entry object.
struct TWSearchHit
{
    enum Kind
    {
        InSessionText,
        InSessionTitle,
        InNote
    };

    QString packagePath;
    QDate date;
    QString journal;
    QList<qint64> tags;
    Kind kind = InSessionText;
    int sessionIndex = 0; // the session; for a note the number of sessions
    qsizetype location = 0;
    qsizetype length = 0;
    QString excerpt;
    qsizetype boldLocation = 0;
    int order = 0; // the hit's place in its package's scan: texts, titles, note, position
};

// Finds the matches of a query in one text: from p = 0, the first match in [p, n), then on from
// its end; an empty match ends the scan. Compiled once, usable from several threads at once.
class TWSearchMatcher
{
public:
    struct Scan
    {
        QList<std::pair<qsizetype, qsizetype>> matches; // (location, length), ascending
        bool limitHit = false;                          // the pattern gave up on this text
    };

    explicit TWSearchMatcher(const TWSearchQuery& query);
    ~TWSearchMatcher();

    // A regular expression that does not compile: PCRE2's message and offset.
    bool isValid() const { return m_errorString.isEmpty(); }
    QString errorString() const { return m_errorString; }

    Scan scan(const QString& text) const;
    // Whether the query, searching from `location`, finds exactly this range there and the
    // criterion accepts it: the check a replace makes on text that may have changed.
    bool matchesAt(const QString& text, qsizetype location, qsizetype length) const;

private:
    enum class Found
    {
        Match,
        None,
        Limit
    };
    Found firstMatch(const QString& text, qsizetype from, qsizetype* location, qsizetype* length) const;
    bool passesCriterion(const QString& text, qsizetype location, qsizetype length) const;

    TWSearchQuery m_query;
    std::unique_ptr<PlRegex> m_regex;
    QString m_errorString;
};

namespace TWSearchText {

// The excerpt around a match: from 30 characters before it (or the start) for its length plus
// 70 characters (less at the end), line feeds as blanks; boldLocation is the match inside it.
struct Excerpt
{
    QString text;
    qsizetype boldLocation = 0;
};
Excerpt excerptAround(const QString& text, qsizetype location, qsizetype length);

// The tag filter: mode 1 (all) wants every filter-in tag and no filter-out tag, so with no
// filter-in tags untagged entries pass; any other mode wants one filter-in tag and no filter-out
// tag, so untagged entries never pass. An inactive filter passes everything.
bool passesTagFilter(const QList<qint64>& entryTags, const TWSearchQuery& query);

// The journal of a package: the folder three levels up, without the phone-journal prefix.
QString journalNameOfPackage(const QString& packagePath);

// The packages below a folder, in sorted depth-first order. Reserved folders (by their path
// relative to `folder`), RTFD documents and locked folders are not entered, and links are never
// followed. A locked `folder` gives nothing. `lockedFound` tells whether a lock hid anything.
struct Walk
{
    QStringList packages;
    bool lockedFound = false;
};
Walk packagesBelow(const QString& folder, const std::atomic_bool* cancelled = nullptr);

} // namespace TWSearchText

// One search over the stored journals, on worker threads: a walk, then the packages read as
// plain values and scanned in parallel. The GUI thread watches hitCount(), is told by finished()
// when the last worker is done and takes the sorted hits (takeHits()). Encrypted texts wait for a key, which
// the key provider fetches once, on the GUI thread, when a worker first needs it.
class TWSearchPass : public QObject
{
    Q_OBJECT

public:
    // The key bytes for the cipher, or nothing (the provider tells the user why).
    using KeyProvider = std::function<std::optional<QByteArray>()>;

    // Stops a pass and deletes it. While the pass is asking for its key, the key request is on
    // the stack below an alert's event loop, and whatever the user does in that loop (Stop, a new
    // search, closing the window) may end up here: the pass is then deleted when the request
    // returns, not under it.
    struct Discard
    {
        void operator()(TWSearchPass* pass) const;
    };
    using Handle = std::unique_ptr<TWSearchPass, Discard>;

    TWSearchPass(const TWSearchQuery& query, const QString& folder, QObject* parent = nullptr);
    // Stops and waits for the workers.
    ~TWSearchPass() override;

    void setKeyProvider(KeyProvider provider) { m_keyProvider = std::move(provider); }
    void setThreadCount(int count) { m_threadCount = count; }

    // A pattern that does not compile starts nothing: see matcherError().
    bool start();
    // Stops the workers and waits for them; hits found so far stay to be taken. No finished().
    void stop();
    bool isRunning() const { return m_running; }
    // The key provider is running (on the GUI thread, perhaps with an alert up).
    bool isAskingForKey() const { return m_askingForKey; }
    bool wasStopped() const { return m_cancelled; }

    QString matcherError() const;
    // The hits found so far, taken away; once finished() came, in the order of hitLessThan().
    QList<TWSearchHit> takeHits();
    // How many hits were found so far (taken or not).
    int hitCount() const { return m_hitCount; }

    // Known once finished.
    bool lockedItemsFound() const { return m_lockedFound; }
    int limitHitCount() const { return m_limitHits; }
    int wrongKeyCount() const { return m_wrongKey; }
    int obsoleteFormatCount() const { return m_obsolete; }

    // Sort order of results: date, then package, then the order of the package's scan.
    static bool hitLessThan(const TWSearchHit& a, const TWSearchHit& b);

signals:
    void finished();

private:
    void run();
    void searchPackage(const QString& packagePath, QList<TWSearchHit>& hits);
    void scanText(const QString& text, TWSearchHit& pattern, QList<TWSearchHit>& hits);
    std::optional<QString> decryptedText(const QVariantMap& dictionary);
    std::optional<QByteArray> waitForKey();
    void provideKey();

    TWSearchQuery m_query;
    QString m_folder;
    std::unique_ptr<TWSearchMatcher> m_matcher;
    KeyProvider m_keyProvider;
    int m_threadCount = 0;

    std::thread m_thread;
    std::atomic_bool m_running{false};
    std::atomic_bool m_cancelled{false};
    std::atomic_bool m_lockedFound{false};
    std::atomic_int m_hitCount{0};
    std::atomic_int m_limitHits{0};
    std::atomic_int m_wrongKey{0};
    std::atomic_int m_obsolete{0};

    std::mutex m_hitsMutex;
    QList<TWSearchHit> m_pending;

    enum class KeyState
    {
        Unasked,
        Asked,
        Have,
        None
    };
    std::mutex m_keyMutex;
    std::condition_variable m_keyChanged;
    KeyState m_keyState = KeyState::Unasked;
    QByteArray m_key;
    // GUI thread only.
    bool m_askingForKey = false;
    bool m_deleteAfterKeyRequest = false;
};
