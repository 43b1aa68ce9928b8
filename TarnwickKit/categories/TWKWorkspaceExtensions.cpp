/*
 * Finds the applications for a file by working out its MIME types and matching them against
 * desktop entries and association lists. readKeyFile() parses both kinds of file; the folder
 * helpers turn the XDG variables into search paths ordered by importance.
 * registeredApplicationsForFile() scans the entries and reads the lists once, then goes through
 * the types from most to least specific and collects paths. Order matters throughout, because the
 * first mention of an application fixes its place in the result. Everything is read afresh on each
 * call.
 */
#include "TWKWorkspaceExtensions.h"

#include "PlFileUtil.h"
#include "TWKFileManagerUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>
#include <QStandardPaths>

#include <sys/xattr.h>

namespace TWKWorkspaceExtensions {

KeyFile readKeyFile(const QString& path)
{
    KeyFile groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    QString group;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A header seen again later continues the same group, so its keys merge with the earlier
        // ones.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // This drops lines without "=", lines with nothing before it, and keys that come before
        // the first header.
        if (equals <= 0 || group.isEmpty())
            continue;
        // Only the first "=" separates, so "Exec=app --mode=x" keeps "app --mode=x" as its value.
        const QString key = line.left(equals).trimmed();
        if (!groups[group].contains(key)) // the first of repeated keys counts
            groups[group].insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

namespace {

// Lists usually end in ";", so empty items are dropped: "a; b;" gives "a" and "b".
QStringList splitList(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

// The fallback applies only when the variable is unset or empty. Relative folders are ignored, and
// a variable holding nothing else gives an empty list.
QStringList environmentFolders(const char* variable, const QString& fallback)
{
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        value = fallback;
    QStringList folders;
    for (const QString& folder : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder) && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// Data folders, most important first: XDG_DATA_HOME, then XDG_DATA_DIRS.
QStringList dataFolders()
{
    // The home variable names a single folder, but the helper splits at ":", so only the first
    // item is kept. An empty list stays empty.
    QStringList folders =
        environmentFolders("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")).mid(0, 1);
    for (const QString& folder :
         environmentFolders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))) {
        // A folder already listed keeps its earlier, more important place.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// Follows the same rule as dataFolders(): the user's own folder comes first, then the system ones
// without repeats.
QStringList configFolders()
{
    QStringList folders =
        environmentFolders("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")).mid(0, 1);
    for (const QString& folder : environmentFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"))) {
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// The association lists in the order they count: for each config folder and then each data
// folder's "applications", the desktop-specific lists before the general one.
QStringList mimeAppsLists()
{
    QStringList desktops;
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The desktop name becomes part of a file name below, so names that are no plain path
        // component are left out. "KDE" leads to "kde-mimeapps.list".
        if (PlFileUtil::isSafePathComponent(desktop))
            desktops.append(desktop.toLower());
    }
    QStringList folders = configFolders();
    for (const QString& data : dataFolders())
        folders.append(data + QStringLiteral("/applications"));
    QStringList lists;
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& desktop : std::as_const(desktops))
            lists.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return lists;
}

// A folder the user sees as one document: the package bit of its flags word is set.
bool folderIsPackage(const QString& path)
{
    unsigned char word[2] = {0, 0};
    const QByteArray native = QFile::encodeName(path);
    // Only an attribute of exactly two bytes counts. A missing or longer one makes the call return
    // -1, and a shorter one returns a smaller size.
    if (::getxattr(native.constData(), TWKFinderFlagsAttributeName, word, sizeof word) !=
        ssize_t(sizeof word))
        return false;
    // The word is stored with its high byte first, whatever the machine's own order: bytes 0x20
    // 0x00 give 0x2000.
    const quint16 flags = quint16((word[0] << 8) | word[1]);
    return flags & TWKFinderFlag::HasBundle;
}

struct DesktopEntry
{
    QString path;
    bool usable = false; // an application that is not hidden
    QStringList mimeTypes;
};

// Every desktop entry by its id ("sub/app.desktop" has the id "sub-app.desktop"); an id found in
// a more important data folder hides the same id further down.
struct DesktopEntries
{
    QHash<QString, DesktopEntry> byId;
    QStringList idsInOrder; // data folders in order, names sorted within each

    void scan(const QString& folder, const QString& idPrefix)
    {
        for (const QString& name :
             PlFileUtil::sortedEntryNames(folder, QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString path = folder + QLatin1Char('/') + name;
            const QFileInfo info(path);
            if (info.isDir()) {
                // The prefix grows with each level, so "a/b/app.desktop" gets the id
                // "a-b-app.desktop".
                scan(path, idPrefix + name + QLatin1Char('-'));
                continue;
            }
            if (!name.endsWith(QLatin1String(".desktop")) || !info.isFile())
                continue;
            const QString id = idPrefix + name;
            // The first entry with an id wins, which is why the caller must scan the data folders
            // from most to least important.
            if (byId.contains(id))
                continue;
            const KeyFile keys = readKeyFile(path);
            const QHash<QString, QString> entry = keys.value(QStringLiteral("Desktop Entry"));
            DesktopEntry desktopEntry;
            desktopEntry.path = path;
            desktopEntry.usable = entry.value(QStringLiteral("Type")) == QLatin1String("Application") &&
                                  entry.value(QStringLiteral("Hidden")) != QLatin1String("true");
            desktopEntry.mimeTypes = splitList(entry.value(QStringLiteral("MimeType")));
            // Unusable entries are stored as well. A user's copy with Hidden=true thus takes the
            // id and keeps the system entry of that name from being offered.
            byId.insert(id, desktopEntry);
            idsInOrder.append(id);
        }
    }
};

} // namespace

std::optional<QStringList> registeredApplicationsForFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QMimeDatabase database;
    QMimeType type;
    if (info.isDir()) {
        // A package is a document to the user; its type comes from its name. A plain folder is
        // no document that an application opens.
        if (!folderIsPackage(path))
            return QStringList();
        // Matching by content would report a folder as a directory, so only the extension is asked
        // for.
        type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    } else {
        type = database.mimeTypeForFile(info);
    }
    if (!type.isValid())
        return QStringList();
    // This order sets the ranking: applications for the exact type come before those that only
    // handle a parent, such as text/plain for a C source file.
    QStringList types{type.name()};
    types += type.aliases();
    types += type.allAncestors();

    DesktopEntries entries;
    for (const QString& data : dataFolders())
        entries.scan(data + QStringLiteral("/applications"), QString());

    QStringList result;
    // Ids in the lists may name applications that are not installed, so unknown ones are passed
    // over, as are unusable entries and paths already taken.
    const auto take = [&](const QString& id) {
        const auto found = entries.byId.constFind(id);
        if (found == entries.byId.constEnd() || !found->usable || result.contains(found->path))
            return;
        result.append(found->path);
    };
    // Every list is read once here, because the loops below go through all of them for each type.
    const QStringList lists = mimeAppsLists();
    QList<KeyFile> listContents;
    for (const QString& list : lists)
        listContents.append(readKeyFile(list));

    for (const QString& mimeType : std::as_const(types)) {
        // The defaults of all lists are taken before any added association is looked at.
        for (const KeyFile& list : std::as_const(listContents)) {
            for (const QString& id :
                 splitList(list.value(QStringLiteral("Default Applications")).value(mimeType)))
                take(id);
        }
        // Removals are gathered per type: an application removed for one type can still be offered
        // through a parent type.
        QSet<QString> removedHere;
        for (const KeyFile& list : std::as_const(listContents)) {
            // A removal counts for the lists below it and for the entries' own types.
            for (const QString& id :
                 splitList(list.value(QStringLiteral("Added Associations")).value(mimeType))) {
                if (!removedHere.contains(id))
                    take(id);
            }
            // A list's removals are recorded after its additions, so they do not cancel additions
            // in that same list.
            for (const QString& id :
                 splitList(list.value(QStringLiteral("Removed Associations")).value(mimeType)))
                removedHere.insert(id);
        }
        // The separate id list is walked because a QHash has no stable order, and the result would
        // otherwise vary between runs.
        for (const QString& id : std::as_const(entries.idsInOrder)) {
            if (!removedHere.contains(id) && entries.byId.value(id).mimeTypes.contains(mimeType))
                take(id);
        }
    }
    return result;
}

} // namespace TWKWorkspaceExtensions
