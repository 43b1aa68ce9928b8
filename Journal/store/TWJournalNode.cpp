#include "TWJournalNode.h"

#include "PFEntry.h"
#include "PlCalendarDate.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWKFileManagerUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QObject>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

const QString TWJournalNode::untitledSessionName = QStringLiteral("untitled session");

namespace {

const QString kMonthParseFormat = QStringLiteral("%Y %B");
const QString kYearParseFormat = QStringLiteral("%Y");
const QString kMonthNameFormat = QStringLiteral("%B");
const QString kEntryPathParseFormat = QStringLiteral("%Y %B %e %A");

// The lock marker's text; only the file's presence is ever tested.
const QString kLockMarkerText = QStringLiteral("<Values>\n\t<NULL>");

QString parentFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QString()) : clean.left(slash);
}

QString withoutExtension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString localeName(const QLocale& locale)
{
    return locale.bcp47Name();
}

enum class StrayReason
{
    NotYear,
    NotMonth,
    NotEntry,
    NotFolder,
    Link
};

StrayReason strayReasonForNodeType(int nodeType)
{
    switch (nodeType) {
    case TWJournalNode::Year:
        return StrayReason::NotYear;
    case TWJournalNode::Month:
        return StrayReason::NotMonth;
    default:
        return StrayReason::NotEntry;
    }
}

// Why an item is left out, for one item or for several. After a change of locale every month and
// entry of a journal may stop parsing; the line names the locale so that the cause can be seen.
QString strayReasonText(StrayReason reason, bool several)
{
    const QString locale = localeName(QLocale());
    switch (reason) {
    case StrayReason::NotYear:
        return several ? QStringLiteral("the names are not years") : QStringLiteral("the name is not a year");
    case StrayReason::NotMonth:
        return (several ? QStringLiteral("the names are not months in the locale %1")
                        : QStringLiteral("the name is not a month in the locale %1"))
            .arg(locale);
    case StrayReason::NotEntry:
        return (several ? QStringLiteral("not entry packages of a day in the locale %1")
                        : QStringLiteral("not an entry package of a day in the locale %1"))
            .arg(locale);
    case StrayReason::NotFolder:
        return several ? QStringLiteral("not folders") : QStringLiteral("not a folder");
    case StrayReason::Link:
        return several ? QStringLiteral("symbolic links") : QStringLiteral("a symbolic link");
    }
    return {};
}

void logStray(StrayReason reason, const QString& path)
{
    PlLog::log(QStringLiteral("TWJournalNode skipped \"%1\": %2").arg(path, strayReasonText(reason, false)));
}

// A day in a date-only calendar format. Written from a UTC moment: the codes used here name no
// time or zone, and the local time zone would be looked up for every node of a large journal.
QString formatDay(const QDate& day, const QString& calendarFormat, const QLocale& locale = QLocale())
{
    return PlCalendarDate::format(QDateTime(day, QTime(12, 0), QTimeZone::utc()), calendarFormat, locale);
}

// The day a node stands for, by which siblings are kept in order.
QDate sortDate(const TWJournalNode& node)
{
    if (node.nodeType() == TWJournalNode::Entry)
        return node.representedEntry() ? node.representedEntry()->entryDate() : QDate();
    return node.representedDate();
}

// One item of a folder's listing, in listing (name) order: what the tree asks of it, taken from
// the folder's listing where it is read (a worker thread), so that the thread making the nodes
// neither asks for nor frees the listing's file information.
struct ListedItem
{
    QString name;
    QString path;
    bool isDir = false; // a folder, or a link to one
    bool isSymLink = false;
    bool visible = false;
};

// The folder's items sorted by name (as QDir::Name sorts them), read with one pass over the
// folder: the entry types of the listing tell folders, files and links apart, and only a link
// (whether it leads to a folder) or an item of unknown type is looked at on its own.
QList<ListedItem> listFolder(const QString& path)
{
    QList<ListedItem> items;
    DIR* const folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return items;
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    while (const dirent* entry = ::readdir(folder)) {
        const char* const name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        ListedItem item;
        item.name = QFile::decodeName(name);
        item.path = prefix + item.name;
        unsigned char type = entry->d_type;
        struct stat info = {};
        if (type == DT_UNKNOWN && ::fstatat(dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        item.isSymLink = type == DT_LNK;
        item.isDir = item.isSymLink ? ::fstatat(dirfd(folder), name, &info, 0) == 0 && S_ISDIR(info.st_mode)
                                    : type == DT_DIR;
        item.visible = TWKFileManagerUtils::fileAtPathIsVisible(item.path);
        items.append(std::move(item));
    }
    ::closedir(folder);
    std::sort(items.begin(), items.end(),
              [](const ListedItem& a, const ListedItem& b) { return a.name < b.name; });
    return items;
}

bool isPackageCandidate(const ListedItem& item)
{
    return item.visible && !item.isSymLink && item.isDir &&
           item.name.endsWith(QLatin1Char('.') + PFEntry::packageExtension);
}

bool isFolderCandidate(const ListedItem& item)
{
    return item.visible && !item.isSymLink && item.isDir;
}

// What a journal's tree reads from disk: the listings of its year and month folders and, for every
// package the tree will take, its property lists and whether it holds the lock marker. The month
// folders are read on worker threads (pure reads, nothing logged) while the main thread makes the
// nodes, their entries and every log line, in the same order and with the same results as a build
// that reads as it goes: a node that needs a month waits until that month has been read. Most of a
// large journal's time is reading and parsing the packages' property lists.
class JournalPrefetch
{
public:
    struct Package
    {
        PFEntry::PackageFiles files;
        bool lockMarker = false;
    };
    // The journal's year and month folders are listed here; the months are read by the workers.
    explicit JournalPrefetch(const QString& journal)
    {
        QStringList months;
        const QList<ListedItem> years = listFolder(journal);
        m_listings.insert(journal, years);
        for (const ListedItem& year : years) {
            if (!isFolderCandidate(year))
                continue;
            const QList<ListedItem> monthItems = listFolder(year.path);
            m_listings.insert(year.path, monthItems);
            for (const ListedItem& month : monthItems)
                if (isFolderCandidate(month))
                    months.append(month.path);
        }
        startReading(months);
    }

    // The given month folders only (months read when needed).
    explicit JournalPrefetch(const QStringList& months) { startReading(months); }

    JournalPrefetch(const JournalPrefetch&) = delete;
    JournalPrefetch& operator=(const JournalPrefetch&) = delete;

    ~JournalPrefetch()
    {
        m_stop = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_working == 0; });
    }

    // The listing of a folder read here, or nothing.
    const QList<ListedItem>* listing(const QString& folder) const
    {
        if (const auto found = m_listings.constFind(folder); found != m_listings.constEnd())
            return &*found;
        const MonthResult* month = monthRead(folder);
        return month ? &month->items : nullptr;
    }

    const Package* package(const QString& path) const
    {
        // A package's path is its month's path as listed, a slash and its name.
        const MonthResult* month = monthRead(path.left(path.lastIndexOf(QLatin1Char('/'))));
        if (!month)
            return nullptr;
        const auto found = month->packages.constFind(path);
        return found == month->packages.constEnd() ? nullptr : &*found;
    }

private:
    struct MonthResult
    {
        QList<ListedItem> items;
        QHash<QString, Package> packages;
        bool done = false; // guarded by m_mutex
    };

    void startReading(const QStringList& months)
    {
        m_monthPaths = months;
        m_results = std::vector<MonthResult>(size_t(months.size()));
        for (qsizetype i = 0; i < months.size(); ++i)
            m_monthIndex.insert(months.at(i), i);
        QThreadPool& pool = readerPool();
        const int workers = int(std::min<qsizetype>(months.size(), pool.maxThreadCount()));
        m_working = workers;
        for (int t = 0; t < workers; ++t)
            pool.start([this] {
                work();
                const std::lock_guard<std::mutex> lock(m_mutex);
                --m_working;
                m_ready.notify_all();
            });
    }

    // The threads that read months, kept between reads: the reading after the first frame reads
    // a few months at a time, and starting threads for each step cost more than the step.
    static QThreadPool& readerPool()
    {
        static QThreadPool* const pool = [] {
            auto* made = new QThreadPool;
            made->setMaxThreadCount(std::clamp<int>(int(std::thread::hardware_concurrency()), 1, 8));
            return made;
        }();
        return *pool;
    }

    void work()
    {
        for (qsizetype i = m_next++; i < m_monthPaths.size() && !m_stop; i = m_next++) {
            MonthResult result;
            result.items = listFolder(m_monthPaths.at(i));
            for (const ListedItem& item : std::as_const(result.items)) {
                if (!isPackageCandidate(item))
                    continue;
                const QString& path = item.path;
                result.packages.insert(
                    path, Package{PFEntry::readPackageFiles(path),
                                  TWJournalMarkers::markerExists(path, TWJournalFolderNames::lockMarker)});
            }
            const std::lock_guard<std::mutex> lock(m_mutex);
            MonthResult& slot = m_results[size_t(i)];
            slot.items = std::move(result.items);
            slot.packages = std::move(result.packages);
            slot.done = true;
            m_ready.notify_all();
        }
    }

    // A month of this prefetch once its worker has read it; nothing for another folder.
    const MonthResult* monthRead(const QString& folder) const
    {
        const auto index = m_monthIndex.constFind(folder);
        if (index == m_monthIndex.constEnd())
            return nullptr;
        const MonthResult& result = m_results[size_t(*index)];
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&result] { return result.done; });
        return &result;
    }

    QHash<QString, QList<ListedItem>> m_listings; // the journal and its years, listed at once
    QStringList m_monthPaths;
    QHash<QString, qsizetype> m_monthIndex;
    std::vector<MonthResult> m_results;
    std::atomic<qsizetype> m_next{0};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ready;
    int m_working = 0; // workers not finished yet, guarded by m_mutex
};

// The prefetch of the journal being built; only the main thread builds trees.
const JournalPrefetch* s_prefetch = nullptr;
// Set while a journal whose months are read when needed is built: month nodes are made without
// their children.
bool s_monthsWhenNeeded = false;
// Months read per step of the reading after the event loop has started: a few milliseconds.
constexpr int kMonthsReadPerStep = 6;

QList<ListedItem> listingOf(const QString& folder)
{
    if (s_prefetch)
        if (const QList<ListedItem>* listing = s_prefetch->listing(folder))
            return *listing;
    return listFolder(folder);
}

const JournalPrefetch::Package* prefetchedPackage(const QString& path)
{
    return s_prefetch ? s_prefetch->package(path) : nullptr;
}

} // namespace

// What one folder's listing leaves out. A folder of 50,000 stray items logs one line per reason
// with the count and the first item, not a line per item; a single item keeps its own line.
class TWJournalNode::Strays
{
public:
    explicit Strays(const QString& folder) : m_folder(folder) {}
    Strays(const Strays&) = delete;
    Strays& operator=(const Strays&) = delete;
    ~Strays()
    {
        for (auto it = m_found.cbegin(); it != m_found.cend(); ++it) {
            if (it->count == 1) {
                logStray(it.key(), it->first);
                continue;
            }
            PlLog::log(
                QStringLiteral("TWJournalNode skipped %1 items in \"%2\", the first \"%3\": %4")
                    .arg(QString::number(it->count), m_folder, it->first, strayReasonText(it.key(), true)));
        }
    }
    void add(StrayReason reason, const QString& path)
    {
        Found& found = m_found[reason];
        if (found.count++ == 0)
            found.first = path;
    }

private:
    struct Found
    {
        int count = 0;
        QString first;
    };
    QString m_folder;
    QMap<StrayReason, Found> m_found;
};

TWJournalNode::TWJournalNode() = default;

TWJournalNode::~TWJournalNode()
{
    for (const Ptr& child : std::as_const(m_children))
        if (child->m_parent == this)
            child->m_parent = nullptr;
}

TWJournalNode::Ptr TWJournalNode::initAsType(int nodeType, const QString& path, TWJournalNode* parent)
{
    if (nodeType == Session)
        return initAsJournalNodeSessionWithName(QString(), parent);
    if (nodeType != Journal || s_prefetch || path.isEmpty())
        return makeNode(nodeType, path, parent, nullptr);
    const JournalPrefetch prefetch(path);
    s_prefetch = &prefetch;
    Ptr node = makeNode(nodeType, path, parent, nullptr);
    s_prefetch = nullptr;
    return node;
}

TWJournalNode::Ptr TWJournalNode::initAsJournalReadingMonthsWhenNeeded(const QString& path)
{
    if (path.isEmpty() || s_prefetch || s_monthsWhenNeeded)
        return initAsType(Journal, path);
    s_monthsWhenNeeded = true;
    Ptr node = makeNode(Journal, path, nullptr, nullptr);
    s_monthsWhenNeeded = false;
    if (node && node->numberOfMonthsNotRead() > 0)
        node->readSomeMonthsLater();
    return node;
}

int TWJournalNode::numberOfMonthsNotRead() const
{
    QList<TWJournalNode*> months;
    collectMonthsNotRead(months, WalkFilter::All);
    return int(months.size());
}

void TWJournalNode::collectMonthsNotRead(QList<TWJournalNode*>& out, WalkFilter filter) const
{
    if (filter == WalkFilter::Unlocked && m_locked)
        return;
    if (m_monthNotRead) {
        out.append(const_cast<TWJournalNode*>(this));
        return;
    }
    if (m_nodeType > Month)
        for (const Ptr& child : m_children)
            child->collectMonthsNotRead(out, filter);
}

// Reads this month, or with `below` every month not read in the subtree, in one pass.
void TWJournalNode::readMonthsNotRead(WalkFilter filter, bool below) const
{
    if (!below && !m_monthNotRead)
        return;
    QList<TWJournalNode*> months;
    collectMonthsNotRead(months, filter);
    if (!months.isEmpty())
        readMonths(months);
}

// The packages of the months are read on the worker threads, then the entry nodes are made as a
// build from scratch makes them; a locked month locks them, which writes their markers.
void TWJournalNode::readMonths(const QList<TWJournalNode*>& months)
{
    QStringList paths;
    for (TWJournalNode* month : months)
        paths.append(month->m_path);
    const JournalPrefetch prefetch(paths);
    const JournalPrefetch* const outer = s_prefetch;
    s_prefetch = &prefetch;
    for (TWJournalNode* month : months) {
        if (!month->m_monthNotRead)
            continue;
        month->m_monthNotRead = false;
        month->makeChildren();
        if (month->m_locked)
            for (const Ptr& child : std::as_const(month->m_children))
                child->lockOrUnlock(true);
    }
    s_prefetch = outer;
}

// After the event loop has started, a few months per step, latest first: the window stays
// responsive, and whatever asks for a month before its turn reads it at once.
void TWJournalNode::readSomeMonthsLater()
{
    if (!m_laterReader)
        m_laterReader = std::make_unique<QObject>();
    QTimer::singleShot(0, m_laterReader.get(), [this] {
        QList<TWJournalNode*> months;
        collectMonthsNotRead(months, WalkFilter::All);
        if (months.isEmpty())
            return;
        readMonths(months.mid(std::max<qsizetype>(0, months.size() - kMonthsReadPerStep)));
        if (months.size() > kMonthsReadPerStep)
            readSomeMonthsLater();
    });
}

TWJournalNode::Ptr TWJournalNode::initAsJournalNodeSessionWithName(const QString& name, TWJournalNode* parent)
{
    auto node = std::make_shared<TWJournalNode>();
    node->m_nodeType = Session;
    node->m_parent = parent;
    node->m_displayName = name;
    node->m_dateStamp = QStringLiteral("");
    node->m_isExpandable = false;
    return node;
}

// Builds a node and its subtree; nullptr when the folder's name does not give the node's day.
// `entry` is the entry an entry node shows; without it the package is opened by reference.
TWJournalNode::Ptr TWJournalNode::makeNode(int nodeType, const QString& path, TWJournalNode* parent,
                                           const std::shared_ptr<PFEntry>& entry, Strays* strays,
                                           bool listedAsFolder)
{
    // Logged at once, or counted with the rest of the folder's listing that the node is made for.
    const auto skip = [&](StrayReason reason) {
        if (strays)
            strays->add(reason, path);
        else
            logStray(reason, path);
        return Ptr();
    };
    // A prefetched package was listed as a folder, not a link.
    const JournalPrefetch::Package* prefetched =
        nodeType == Entry && !entry ? prefetchedPackage(path) : nullptr;
    if (!prefetched && !listedAsFolder && (nodeType == Year || nodeType == Month || nodeType == Entry) &&
        QFileInfo(path).isSymLink()) {
        return skip(StrayReason::Link);
    }
    auto node = std::make_shared<TWJournalNode>();
    node->m_nodeType = nodeType;
    node->m_path = path;
    node->m_parent = parent;
    node->m_isExpandable = nodeType != Session;
    if (nodeType == Entry)
        node->initializeEntryNode(entry        ? entry
                                  : prefetched ? PFEntry::entryByReferencingFile(prefetched->files)
                                               : PFEntry::entryByReferencingFile(path));
    else
        node->initializeNode();
    const bool dayKnown =
        nodeType == Journal || nodeType == NoKind ||
        (nodeType == Entry ? bool(node->m_representedEntry) : node->m_representedDate.isValid());
    if (!dayKnown) {
        return skip(strayReasonForNodeType(nodeType));
    }
    if (nodeType == Month && s_monthsWhenNeeded)
        node->m_monthNotRead = true;
    else
        node->makeChildren();
    // A marked folder locks its node after the subtree is built, which marks every folder below.
    const bool marked = prefetched ? prefetched->lockMarker
                                   : TWJournalMarkers::markerExists(path, TWJournalFolderNames::lockMarker);
    if (nodeType >= Entry && marked)
        node->lock();
    return node;
}

void TWJournalNode::initializeNode()
{
    const QLocale locale;
    switch (m_nodeType) {
    case Month: {
        const QString text = PlFileUtil::lastPathComponent(parentFolder(m_path)) + QLatin1Char(' ') +
                             PlFileUtil::lastPathComponent(m_path);
        const std::optional<QDate> day = PlCalendarDate::parseDay(text, kMonthParseFormat, locale);
        m_representedDate = day.value_or(QDate());
        if (day) {
            m_dateStamp = monthDateStamp(*day);
            m_displayName = formatDay(*day, kMonthNameFormat, locale);
        }
        break;
    }
    case Year: {
        const QString name = PlFileUtil::lastPathComponent(m_path);
        const std::optional<QDate> day = PlCalendarDate::parseDay(name, kYearParseFormat, locale);
        m_representedDate = day.value_or(QDate());
        if (day)
            m_dateStamp = yearDateStamp(*day);
        m_displayName = name;
        break;
    }
    case Journal:
        m_displayName = PlFileUtil::lastPathComponent(m_path);
        break;
    default:
        break;
    }
}

void TWJournalNode::initializeEntryNode(const std::shared_ptr<PFEntry>& entry)
{
    m_representedEntry.reset();
    if (!entry || !entry->entryDate().isValid())
        return;
    m_representedEntry = entry;
    const QDate day = entry->entryDate();
    m_dateStamp = entryDateStamp(day);
    m_displayName = QString(); // written when first asked for (displayName())
}

// An entry node's name is written in the list date format the first time it is asked for: most
// entries of a large journal are never on screen, and formatting every day took a fifth of the
// tree's build.
QString TWJournalNode::displayName() const
{
    if (m_displayName.isNull() && m_nodeType == Entry && m_representedEntry)
        m_displayName = entryNameForDay(m_representedEntry->entryDate());
    return m_displayName;
}

QString TWJournalNode::entryNameForDay(const QDate& day)
{
    return formatDay(
        day, listDateFormat(PlUserDefaults::standard().integerForKey(TWDefaultsKeys::entriesListDateFormat)));
}

void TWJournalNode::takeEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (m_nodeType != Entry || !entry || entryDateStamp(entry->entryDate()) != m_dateStamp)
        return;
    initializeEntryNode(entry);
    makeChildren();
}

int TWJournalNode::childType() const
{
    switch (m_nodeType) {
    case Entry:
        return Session;
    case Month:
        return Entry;
    case Year:
        return Month;
    case Journal:
        return Year;
    default:
        return NoKind;
    }
}

void TWJournalNode::makeChildren()
{
    m_monthNotRead = false;
    for (const Ptr& child : std::as_const(m_children))
        if (child->m_parent == this)
            child->m_parent = nullptr;
    m_children.clear();
    if (m_nodeType == Entry)
        makeSessionChildren();
    else if (childType() >= Entry)
        makeFolderChildren();
}

void TWJournalNode::makeSessionChildren()
{
    if (!m_representedEntry)
        return;
    for (const QVariantMap& record : m_representedEntry->sessionsInfo()) {
        const QString title = record.value(QStringLiteral("title")).toString();
        m_children.append(
            initAsJournalNodeSessionWithName(title.isEmpty() ? untitledSessionName : title, this));
    }
}

void TWJournalNode::makeFolderChildren()
{
    if (m_path.isEmpty())
        return;
    const int kind = childType();
    const QList<ListedItem> items = listingOf(m_path);
    {
        Strays strays(m_path);
        for (const ListedItem& item : items) {
            const QString& childPath = item.path;
            if (!item.visible)
                continue;
            if (item.isSymLink) {
                // A linked year, month or entry leads outside the journal: the tree neither shows
                // it nor writes lock markers into it.
                if (m_nodeType != Journal || item.isDir)
                    strays.add(StrayReason::Link, childPath);
                continue;
            }
            if (!item.isDir) {
                // A journal folder keeps files of its own (its title page); below it a file is stray.
                if (m_nodeType != Journal)
                    strays.add(StrayReason::NotFolder, childPath);
                continue;
            }
            if (kind == Entry && !item.name.endsWith(QLatin1Char('.') + PFEntry::packageExtension)) {
                strays.add(strayReasonForNodeType(kind), childPath);
                continue;
            }
            if (Ptr child = makeNode(kind, childPath, this, nullptr, &strays, true))
                m_children.append(child);
        }
    }
    sortChildrenByDate();
}

// Years and days by number and months in calendar order: by the day each child stands for,
// never by the listing's order or the names' alphabetical order.
void TWJournalNode::sortChildrenByDate()
{
    std::stable_sort(m_children.begin(), m_children.end(), [](const Ptr& a, const Ptr& b) {
        const QDate da = sortDate(*a);
        const QDate db = sortDate(*b);
        if (da != db)
            return da < db;
        return a->m_path < b->m_path;
    });
}

void TWJournalNode::appendChild(const Ptr& child)
{
    child->m_parent = this;
    m_children.append(child);
    sortChildrenByDate();
}

void TWJournalNode::setChildren(const QList<Ptr>& children)
{
    m_monthNotRead = false;
    for (const Ptr& child : std::as_const(m_children))
        if (child->m_parent == this)
            child->m_parent = nullptr;
    m_children = children;
    for (const Ptr& child : std::as_const(m_children))
        child->m_parent = this;
}

void TWJournalNode::refreshChildren()
{
    makeChildren();
}

// ---------------------------------------------------------------------------------------------
// Locking

bool TWJournalNode::lock()
{
    return lockOrUnlock(true);
}

bool TWJournalNode::unlock()
{
    return lockOrUnlock(false);
}

bool TWJournalNode::lockOrUnlock(bool locking)
{
    // A month not read yet locks its entries when it is read; unlocking reads first, every month
    // below in one pass, so that their entries' markers go.
    if (!locking)
        readMonthsNotRead(WalkFilter::All, true);
    m_locked = locking;
    if (m_nodeType < Entry)
        return true;
    bool ok = locking ? writeLockMarker() : removeLockMarker();
    if (m_nodeType >= Month)
        for (const Ptr& child : std::as_const(m_children))
            ok = child->lockOrUnlock(locking) && ok;
    return ok;
}

bool TWJournalNode::writeLockMarker() const
{
    if (m_path.isEmpty())
        return false;
    return TWJournalMarkers::writeMarker(m_path, TWJournalFolderNames::lockMarker, kLockMarkerText);
}

bool TWJournalNode::removeLockMarker() const
{
    if (m_path.isEmpty())
        return true;
    const QString marker = m_path + QLatin1Char('/') + TWJournalFolderNames::lockMarker;
    QFile file(marker);
    if (!QFileInfo(marker).isSymLink() && !file.exists())
        return true;
    if (file.remove())
        return true;
    PlLog::log(QStringLiteral("TWJournalNode could not remove the lock marker in %1: %2")
                   .arg(m_path, file.errorString()));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Lookups

TWJournalNode::Ptr TWJournalNode::childWithDateStamp(const QString& stamp, bool recursive) const
{
    if (stamp.isNull())
        return nullptr;
    for (const Ptr& child : children()) {
        if (!child->m_dateStamp.isNull() && child->m_dateStamp == stamp)
            return child;
        if (!recursive)
            continue;
        // Below a year or month lie only the entries of its days (an entry's day is read from its
        // folders), so a search passes by the others: it costs one month, not the whole journal,
        // and a month not read yet is read only for one of its own stamps.
        const bool outside = (child->m_nodeType == Year || child->m_nodeType == Month) &&
                             !child->m_dateStamp.isEmpty() &&
                             !stamp.startsWith(child->m_dateStamp.left(child->m_nodeType == Year ? 4 : 6));
        if (outside && (!stamp.isEmpty() || child->m_monthNotRead))
            continue;
        if (Ptr found = child->childWithDateStamp(stamp, true))
            return found;
    }
    return nullptr;
}

TWJournalNode::Ptr TWJournalNode::childWithEntry(const PFEntry& entry) const
{
    return childWithEntryDate(entry.entryDate());
}

TWJournalNode::Ptr TWJournalNode::childWithEntryDate(const QDate& date) const
{
    if (!date.isValid())
        return nullptr;
    return childWithDateStamp(entryDateStamp(date), true);
}

TWJournalNode::Ptr TWJournalNode::childWithDate(const QDate& date) const
{
    if (!date.isValid())
        return nullptr;
    switch (m_nodeType) {
    case Month:
        return childWithDateStamp(entryDateStamp(date));
    case Year:
        return childWithDateStamp(monthDateStamp(date));
    case Journal:
        return childWithDateStamp(yearDateStamp(date));
    default:
        return nullptr;
    }
}

int TWJournalNode::indexOfChild(const TWJournalNode* child) const
{
    readIfNotRead();
    for (int i = 0; i < m_children.size(); ++i)
        if (m_children.at(i).get() == child)
            return i;
    return -1;
}

TWJournalNode::Ptr TWJournalNode::childAtIndex(int index) const
{
    const QList<Ptr>& all = children();
    return index >= 0 && index < all.size() ? all.at(index) : nullptr;
}

bool TWJournalNode::isChildOfNode(const TWJournalNode& node) const
{
    return node.childWithDateStamp(m_dateStamp, true) != nullptr;
}

TWJournalNode::Ptr TWJournalNode::entryNodeWithPath(const QString& packagePath, Ptr* monthNode,
                                                    Ptr* yearNode) const
{
    if (monthNode)
        *monthNode = nullptr;
    if (yearNode)
        *yearNode = nullptr;
    if (m_nodeType != Journal)
        return nullptr;
    const QString monthPath = parentFolder(packagePath);
    const QString text = PlFileUtil::lastPathComponent(parentFolder(monthPath)) + QLatin1Char(' ') +
                         PlFileUtil::lastPathComponent(monthPath) + QLatin1Char(' ') +
                         withoutExtension(PlFileUtil::lastPathComponent(packagePath));
    const std::optional<QDate> day = PlCalendarDate::parseDay(text, kEntryPathParseFormat, QLocale());
    if (!day)
        return nullptr;
    const Ptr year = childWithDateStamp(yearDateStamp(*day));
    if (!year)
        return nullptr;
    if (yearNode)
        *yearNode = year;
    const Ptr month = year->childWithDateStamp(monthDateStamp(*day));
    if (!month)
        return nullptr;
    if (monthNode)
        *monthNode = month;
    return month->childWithDateStamp(entryDateStamp(*day));
}

// ---------------------------------------------------------------------------------------------
// Collections

void TWJournalNode::collectEntryNodes(QList<Ptr>& out, WalkFilter filter) const
{
    for (const Ptr& child : m_children) {
        if (filter == WalkFilter::Unlocked && child->m_locked)
            continue;
        if (child->m_nodeType == Entry)
            out.append(child);
        else if (child->m_nodeType > Entry)
            child->collectEntryNodes(out, filter);
    }
}

QList<TWJournalNode::Ptr> TWJournalNode::entryNodes() const
{
    QList<Ptr> nodes;
    if (m_nodeType > Entry) {
        readMonthsNotRead(WalkFilter::All, true);
        collectEntryNodes(nodes, WalkFilter::All);
    }
    return nodes;
}

QList<TWJournalNode::Ptr> TWJournalNode::unlockedEntryNodes() const
{
    QList<Ptr> nodes;
    if (m_nodeType > Entry && !m_locked) {
        readMonthsNotRead(WalkFilter::Unlocked, true);
        collectEntryNodes(nodes, WalkFilter::Unlocked);
    }
    return nodes;
}

QStringList TWJournalNode::unlockedEntryNodePaths() const
{
    QStringList paths;
    for (const Ptr& node : unlockedEntryNodes())
        paths.append(node->m_path);
    return paths;
}

QList<qint64> TWJournalNode::entryTagIDs() const
{
    if (m_nodeType != Entry || !m_representedEntry)
        return {};
    return m_representedEntry->entryTags();
}

QList<std::shared_ptr<PFEntry>> TWJournalNode::entryObjects() const
{
    QList<std::shared_ptr<PFEntry>> entries;
    for (const Ptr& node : entryNodes())
        if (node->m_representedEntry)
            entries.append(node->m_representedEntry);
    return entries;
}

QList<std::shared_ptr<PFEntry>> TWJournalNode::unlockedEntryObjects() const
{
    QList<std::shared_ptr<PFEntry>> entries;
    for (const Ptr& node : unlockedEntryNodes())
        if (node->m_representedEntry)
            entries.append(node->m_representedEntry);
    return entries;
}

TWJournalNode::Ptr TWJournalNode::mostRecentEntryNode() const
{
    if (m_nodeType <= Entry)
        return nullptr;
    return lastEntryNode();
}

// An empty month (its folder holds no entry) is passed over: the first or last entry node of a
// year is the first or last one anywhere below it.
TWJournalNode::Ptr TWJournalNode::firstEntryNode() const
{
    if (m_nodeType == Entry)
        return std::const_pointer_cast<TWJournalNode>(weak_from_this().lock());
    if (m_nodeType == Session)
        return m_parent ? std::const_pointer_cast<TWJournalNode>(m_parent->weak_from_this().lock()) : nullptr;
    for (const Ptr& child : children())
        if (child->m_nodeType >= Entry)
            if (Ptr found = child->firstEntryNode())
                return found;
    return nullptr;
}

TWJournalNode::Ptr TWJournalNode::lastEntryNode() const
{
    if (m_nodeType == Entry || m_nodeType == Session)
        return firstEntryNode();
    const QList<Ptr>& all = children();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if ((*it)->m_nodeType >= Entry)
            if (Ptr found = (*it)->lastEntryNode())
                return found;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Changing the tree

TWJournalNode::Ptr TWJournalNode::addNewEntryNodeWithEntry(const std::shared_ptr<PFEntry>& entry,
                                                           Ptr* yearNode, Ptr* monthNode, Ptr* entryNode)
{
    for (Ptr* out : {yearNode, monthNode, entryNode})
        if (out)
            *out = nullptr;
    if (m_nodeType != Journal || !entry || entry->packagePath().isEmpty() || !entry->entryDate().isValid())
        return nullptr;
    const QDate day = entry->entryDate();
    const QString packagePath = QDir::cleanPath(entry->packagePath());
    const QString monthPath = parentFolder(packagePath);
    const QString yearPath = parentFolder(monthPath);

    // A year or month made here is read from disk with everything in it, the entry's package
    // included; the entry node found in it is new, so it shows the given entry.
    bool madeHere = false;
    Ptr year = childWithDateStamp(yearDateStamp(day));
    if (!year) {
        year = makeNode(Year, yearPath, this, nullptr);
        if (!year)
            return nullptr;
        appendChild(year);
        madeHere = true;
    }
    if (yearNode)
        *yearNode = year;

    Ptr month = year->childWithDateStamp(monthDateStamp(day));
    // A month read only now reads the saved package too: its node is new and shows the entry.
    if (month && month->m_monthNotRead) {
        month->readIfNotRead();
        madeHere = true;
    }
    if (!month) {
        month = makeNode(Month, monthPath, year.get(), nullptr);
        if (!month)
            return nullptr;
        year->appendChild(month);
        madeHere = true;
    }
    if (monthNode)
        *monthNode = month;

    Ptr node = month->childWithDateStamp(entryDateStamp(day));
    if (!node) {
        node = makeNode(Entry, packagePath, month.get(), entry);
        if (!node)
            return nullptr;
        month->appendChild(node);
    } else if (madeHere) {
        node->initializeEntryNode(entry);
        node->makeChildren();
    }
    if (entryNode)
        *entryNode = node;
    return node;
}

// The names are written again in the default format when next asked for; a month not read yet
// stays unread.
void TWJournalNode::refreshEntryNodeDisplayNamesFromDefaultFormat()
{
    for (const Ptr& child : std::as_const(m_children)) {
        if (child->m_nodeType == Entry)
            child->m_displayName = QString();
        else if (child->m_nodeType > Entry)
            child->refreshEntryNodeDisplayNamesFromDefaultFormat();
    }
}

void TWJournalNode::refreshEntryNodeDisplayNamesWithFormat(const QString& calendarFormat)
{
    readMonthsNotRead(WalkFilter::All, true);
    const QLocale locale;
    for (const Ptr& child : std::as_const(m_children)) {
        if (child->m_nodeType != Entry) {
            child->refreshEntryNodeDisplayNamesWithFormat(calendarFormat);
            continue;
        }
        if (child->m_representedEntry)
            child->m_displayName = formatDay(child->m_representedEntry->entryDate(), calendarFormat, locale);
    }
}

bool TWJournalNode::removeChild(TWJournalNode* child, bool removeRepresentedFile)
{
    const int index = indexOfChild(child);
    if (index < 0)
        return false;
    const Ptr keep = m_children.at(index); // the child lives until this call ends
    if (removeRepresentedFile && !keep->deleteRepresentedFile())
        return false;
    m_children.removeAt(index);
    if (keep->m_parent == this)
        keep->m_parent = nullptr;
    if (m_nodeType >= Session && m_nodeType <= Year && m_children.isEmpty() && m_parent)
        return m_parent->removeChild(this, removeRepresentedFile); // may end this node's life
    return true;
}

// Deletes what the node stands for on disk; false when something of it could not be deleted. An
// entry package goes whole. A month, year or journal folder loses the folders of its nodes, and
// then goes itself only when nothing visible is left in it: a folder the tree skipped (a stray,
// or a month written in another locale) is never deleted along with the entry that happened to
// be its neighbour, and keeping it is no failure.
bool TWJournalNode::deleteRepresentedFile() const
{
    if (m_path.isEmpty())
        return true;
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return true;
    bool ok = true;
    if (info.isSymLink() || !info.isDir()) {
        ok = QFile::remove(m_path); // the link itself, never what it points to
    } else if (m_nodeType < Month) {
        ok = QDir(m_path).removeRecursively();
    } else {
        readMonthsNotRead(WalkFilter::All, true);
        for (const Ptr& child : m_children)
            ok = child->deleteRepresentedFile() && ok;
        const QStringList left = PlFileUtil::sortedEntryNames(m_path);
        const bool onlyInvisible = std::none_of(left.cbegin(), left.cend(), [this](const QString& name) {
            return TWKFileManagerUtils::fileAtPathIsVisible(m_path + QLatin1Char('/') + name);
        });
        if (ok && !onlyInvisible) {
            PlLog::log(QStringLiteral("TWJournalNode kept \"%1\": it holds items that are not in the journal")
                           .arg(m_path));
            return true;
        }
        if (ok)
            ok = QDir(m_path).removeRecursively();
    }
    if (!ok)
        PlLog::log(QStringLiteral("TWJournalNode failed to remove represented file: %1").arg(m_path));
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Stamps and formats

QString TWJournalNode::listDateFormat(qint64 choice)
{
    if (choice <= 0)
        return QStringLiteral("%A %e %B %Y");
    if (choice == 1)
        return QStringLiteral("%e %B %Y (%a)");
    return QStringLiteral("%e %b %Y");
}

namespace {

// "%.4d%.2d%.2d" of the year, month and day, written digit by digit: a stamp is made for every
// entry of a journal, and the general formatter took a tenth of a large tree's build. Years
// outside 0 to 9999 go through the formatter.
QString stampOfDay(int year, int month, int day)
{
    if (year < 0 || year > 9999)
        return QString::asprintf("%.4d%.2d%.2d", year, month, day);
    const char16_t digits[8] = {char16_t(u'0' + year / 1000),    char16_t(u'0' + year / 100 % 10),
                                char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10),
                                char16_t(u'0' + month / 10),     char16_t(u'0' + month % 10),
                                char16_t(u'0' + day / 10),       char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar*>(digits), 8);
}

} // namespace

QString TWJournalNode::entryDateStamp(const QDate& day)
{
    return stampOfDay(day.year(), day.month(), day.day());
}

QString TWJournalNode::monthDateStamp(const QDate& day)
{
    return stampOfDay(day.year(), day.month(), 0);
}

QString TWJournalNode::yearDateStamp(const QDate& day)
{
    return stampOfDay(day.year(), 0, 0);
}
