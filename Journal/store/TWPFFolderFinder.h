#pragma once

#include <QString>
#include <QtGlobal>

// The journals folder: every journal is a folder inside it, and the shared stores (tags,
// templates, gallery images, drop box, scratch pad) sit beside the journals. The layout and the
// owner of every item are described in docs/journals-folder.md.
//
// TWPFFolderFinder recognises such a folder and searches the user's home folder for one whose
// stored path no longer exists (it was moved). Neither walk follows symbolic links, and both
// visit folders in sorted order, so the answer does not depend on the file system's order.
class TWPFFolderFinder
{
public:
    // The journals folder's own name; the names inside it are in TWJournalFolderNames.
    static const QString folderName; // "Penloft"

    // The first folder named "Penloft" in the home folder (walked depth first, in sorted order,
    // skipping folders it cannot read) that is a journals folder; a null string when none is.
    static QString pathToPenloftFolder();
    static QString pathToPenloftFolder(const QString& homeFolder);

    // Whether the folder is a journals folder: with matchName its name must be "Penloft"; then
    // it holds the identifier file, or an entry package four levels down (journal, year,
    // month, package), or a folder "My First Journal".
    static bool isPenloftFolderAtPath(const QString& path, bool matchName);
};

// The standard folder of a type code (TWKFolderType) in the user's domain, not created; an empty
// string when it has no place or its path is too long.
QString userFolderPathForType(quint32 folderType);

// Where the first run puts the journals folder: the application-data folder plus "Penloft"; when
// that folder cannot be found, "Penloft" in the home folder (never a path relative to the working
// folder).
QString defaultJournalsFolderPath();

// The user's desktop folder. It may not exist (many Linux desktops have none): callers create it
// or write to the home folder instead. The home folder when the desktop has no known place.
QString desktopFolderPath();
