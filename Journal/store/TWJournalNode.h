#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class PFEntry;
class QObject;

// One node of a journal's library tree: journal, years, months, entries and, under each entry,
// its sessions. A journal node builds its whole tree from the journal folder on disk when it is
// made; every other node comes from that build or from addNewEntryNodeWithEntry().
//
// Each node carries a date stamp by which the browser finds the node of an entry or a day
// ("20080305" entry, "20080300" month, "20080000" year), a display name in the user's list date
// format and locale, and a lock flag mirrored on disk by the marker file ".journal_volatile".
//
// Ownership: a node owns its children (shared, so that a view may keep a node it shows); the
// parent is a plain back pointer, cleared when the child is removed or the parent goes away.
// Layout, sorting, stray folders and the lock marker are described in docs/library-tree.md.
class TWJournalNode : public std::enable_shared_from_this<TWJournalNode>
{
public:
    enum NodeType
    {
        NoKind = -1,
        Session = 0,
        Entry = 1,
        Month = 2,
        Year = 3,
        Journal = 4
    };
    using Ptr = std::shared_ptr<TWJournalNode>;

    static const QString untitledSessionName; // "untitled session"

    // The bare node (`init`): no kind, path, stamp or children; the tags outline's display root.
    TWJournalNode();
    ~TWJournalNode();
    TWJournalNode(const TWJournalNode&) = delete;
    TWJournalNode& operator=(const TWJournalNode&) = delete;

    // A node of `nodeType` for the folder or package at `path` with its whole subtree read from
    // disk; a node whose folder holds the lock marker is locked (which marks everything below).
    // `parent` is not owned; the caller appends the node to it. nullptr (with a log line) when
    // the name of a year, month or entry folder does not give its day in the user's locale.
    static Ptr initAsType(int nodeType, const QString& path, TWJournalNode* parent = nullptr);
    // A journal node whose months are read when they are first needed: the years and months are
    // listed, the entry packages of a month are read (on the worker threads, with everything
    // else that is pending and needed at that moment) the first time anything asks for the
    // month's children, an entry below it or a collection that includes it. After the event
    // loop starts, the months still unread are read a few at a time, latest first, so that the
    // window's first frame waits only for what it shows. What any accessor returns is what
    // initAsType() gives for the folder as it is when the month is read.
    static Ptr initAsJournalReadingMonthsWhenNeeded(const QString& path);
    // Months of this subtree whose packages are not read yet (0 for a tree read whole).
    int numberOfMonthsNotRead() const;
    // A session node (kind 0, no path, not expandable) showing `name`.
    static Ptr initAsJournalNodeSessionWithName(const QString& name, TWJournalNode* parent = nullptr);

    // Locking. lock() and unlock() return false (after a log line) when a marker file could not
    // be written or removed; the flag in memory is changed all the same.
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    bool lock();
    bool unlock();

    // Lookups. Stamps are compared as strings; a node without a stamp (journal, bare) matches
    // nothing.
    Ptr childWithEntry(const PFEntry& entry) const;
    Ptr childWithEntryDate(const QDate& date) const;
    Ptr childWithDate(const QDate& date) const;
    Ptr childWithDateStamp(const QString& stamp, bool recursive = false) const;
    int indexOfChild(const TWJournalNode* child) const; // -1 when it is not a child
    int numberOfChildren() const { return int(children().size()); }
    Ptr childAtIndex(int index) const; // nullptr out of range
    void refreshChildren();
    bool isChildOfNode(const TWJournalNode& node) const;
    // On a journal node: the entry node of the package path (year, month and day folders as the
    // store lays them out, read in the user's locale); nullptr as soon as a level is missing. The
    // out-parameters receive the month and year nodes found on the way.
    Ptr entryNodeWithPath(const QString& packagePath, Ptr* monthNode = nullptr,
                          Ptr* yearNode = nullptr) const;

    // Collections below month, year and journal nodes, depth first in child order (ascending
    // days). Entry and session nodes give empty lists; the unlocked forms give an empty list for
    // a locked node and skip every locked node with everything below it.
    QList<Ptr> entryNodes() const;
    QList<Ptr> unlockedEntryNodes() const;
    QStringList unlockedEntryNodePaths() const;
    QList<qint64> entryTagIDs() const; // the entry's tags on an entry node, else empty
    QList<std::shared_ptr<PFEntry>> entryObjects() const;
    QList<std::shared_ptr<PFEntry>> unlockedEntryObjects() const;
    // Month, year and journal nodes: the last entry node below (nullptr on entries and sessions).
    Ptr mostRecentEntryNode() const;
    // An entry node gives itself, a session its entry, other nodes the first (last) entry node
    // below them; nullptr when there is none.
    Ptr firstEntryNode() const;
    Ptr lastEntryNode() const;

    // On the journal node, for an entry already saved: finds or makes the year, month and entry
    // nodes of the entry's day (kept sorted by date) and returns them. A new entry node shows
    // the given entry; an existing one is returned unchanged. Returns the entry node, nullptr
    // when this is not a journal node or the entry has no package or date.
    Ptr addNewEntryNodeWithEntry(const std::shared_ptr<PFEntry>& entry, Ptr* yearNode = nullptr,
                                 Ptr* monthNode = nullptr, Ptr* entryNode = nullptr);
    void refreshEntryNodeDisplayNamesFromDefaultFormat();
    void refreshEntryNodeDisplayNamesWithFormat(const QString& calendarFormat);
    // Removes the child (by identity). With removeRepresentedFile the child's folder or package
    // goes from disk first. A session, entry, month or year node left without children then
    // removes itself from its own parent the same way; a journal node never does. False when the
    // child is not a child, or when something on disk could not be deleted: a child whose own
    // folder or package could not be deleted stays in the tree. A month or year folder kept on
    // purpose, because it holds items the tree could not read, counts as removed.
    bool removeChild(TWJournalNode* child, bool removeRepresentedFile = false);

    // Accessors.
    bool isExpandable() const { return m_isExpandable; }
    void setExpandable(bool expandable) { m_isExpandable = expandable; }
    QString dateStamp() const { return m_dateStamp; }
    void setDateStamp(const QString& stamp) { m_dateStamp = stamp; }
    int nodeType() const { return m_nodeType; }
    void setNodeType(int nodeType) { m_nodeType = nodeType; }
    QString displayName() const;
    void setDisplayName(const QString& name) { m_displayName = name; }
    // The represented object: the entry of an entry node (opened by reference), the first day of
    // the month or year of a month or year node.
    std::shared_ptr<PFEntry> representedEntry() const { return m_representedEntry; }
    void setRepresentedEntry(const std::shared_ptr<PFEntry>& entry) { m_representedEntry = entry; }
    // An entry node shows another entry of its day (one that was written in place of its own):
    // name and session nodes are made from it.
    void takeEntry(const std::shared_ptr<PFEntry>& entry);
    QDate representedDate() const { return m_representedDate; }
    void setRepresentedDate(const QDate& date) { m_representedDate = date; }
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    TWJournalNode* parent() const { return m_parent; }
    void setParent(TWJournalNode* parent) { m_parent = parent; }
    const QList<Ptr>& children() const
    {
        readIfNotRead();
        return m_children;
    }
    void setChildren(const QList<Ptr>& children); // the node keeps them and becomes their parent

    // The list date format for a value of "TW Entries List Date Format": 0 or below
    // "%A %e %B %Y", 1 "%e %B %Y (%a)", anything else "%e %b %Y".
    static QString listDateFormat(qint64 choice);
    // An entry's name in the entries list: its day in the list date format the user chose.
    static QString entryNameForDay(const QDate& day);
    static QString entryDateStamp(const QDate& day); // "%Y%m%d"
    static QString monthDateStamp(const QDate& day); // "%.4d%.2d00"
    static QString yearDateStamp(const QDate& day);  // "%.4d0000"

private:
    enum class WalkFilter
    {
        All,
        Unlocked
    };
    void collectEntryNodes(QList<Ptr>& out, WalkFilter filter) const;
    // Months read when needed: this month's packages, or every month not read below this node
    // (only those outside locked nodes with WalkFilter::Unlocked), read in one pass.
    void readIfNotRead() const
    {
        if (m_monthNotRead)
            readMonthsNotRead(WalkFilter::All, false);
    }
    void readMonthsNotRead(WalkFilter filter, bool below) const;
    void collectMonthsNotRead(QList<TWJournalNode*>& out, WalkFilter filter) const;
    static void readMonths(const QList<TWJournalNode*>& months);
    void readSomeMonthsLater();
    void makeChildren();
    int childType() const;
    void initializeNode();
    void initializeEntryNode(const std::shared_ptr<PFEntry>& entry);
    void makeSessionChildren();
    void makeFolderChildren();
    void sortChildrenByDate();
    void appendChild(const Ptr& child);
    bool writeLockMarker() const;
    bool removeLockMarker() const;
    bool deleteRepresentedFile() const;
    bool lockOrUnlock(bool locking);
    // The items of one folder that the tree leaves out, logged together.
    class Strays;
    // `listedAsFolder`: the path was just listed as a folder, not a link.
    static Ptr makeNode(int nodeType, const QString& path, TWJournalNode* parent,
                        const std::shared_ptr<PFEntry>& entry, Strays* strays = nullptr,
                        bool listedAsFolder = false);

    int m_nodeType = NoKind;
    mutable QString m_displayName; // an entry's is made when first asked for
    std::shared_ptr<PFEntry> m_representedEntry;
    QDate m_representedDate;
    QString m_path;
    TWJournalNode* m_parent = nullptr;
    QList<Ptr> m_children;
    bool m_isExpandable = false;
    bool m_locked = false;
    // A month whose packages are not read yet (its children are made when it is read).
    bool m_monthNotRead = false;
    QString m_dateStamp;
    // On a journal node reading its months later: the owner of the timer that reads them.
    std::unique_ptr<QObject> m_laterReader;
};
