#pragma once

#include <QLatin1String>
#include <QString>

// The user-defaults keys that only the application layer reads or writes, each named once; the
// keys the journal store also uses are in TWDefaultsKeys.h. Each comment gives the stored type
// and who writes the key (writers in brackets are parts not built yet). The texts are stored in
// the user's settings file and never change.
namespace TWAppDefaultsKeys {

// bool, no tips window at launch; [the tips window]
inline constexpr QLatin1String hideTipsAtStartup{"Hide Tips at Startup"};
// bool, no silent update check at launch; [the preferences]
inline constexpr QLatin1String suppressAutomaticUpdateChecking{"Suppress Automatic Update Checking"};
// bool, the phone may send journals; [the devices preferences]
inline constexpr QLatin1String devicesAllowIncoming{"TWPFMDevicesAllowIncoming"};
// array, the editor's saved view ranges; [the entry editor]
inline constexpr QLatin1String fileViewRanges{"File View Ranges"};
// array of strings, the search field's recent searches; the search field (this is also its
// autosave name)
inline constexpr QLatin1String recentSearches{"Recent Searches"};
// bool each, the panes as the user left them; [the panes, on quit]
inline constexpr QLatin1String libraryHidden{"Library Hidden"};
inline constexpr QLatin1String galleryOpen{"Gallery Open"};
inline constexpr QLatin1String dropBoxOpen{"Drop Box Open"};
inline constexpr QLatin1String notesDrawerOpen{"Notes Drawer Open"};
// dictionary of an old edition's backup; only removed, by the launch's one-time conversion
inline constexpr QLatin1String backupSettings{"Backup Settings"};

// ---- the library

// integer 0, 1 or 2, the entries pane's view (list, calendar, tags); the library view
inline constexpr QLatin1String libraryViewMode{"TWLibraryViewMode"};
// dictionary, per journal folder name the archived row numbers of the entries outline's
// selection (PlArchive, a list of integers); the entries outline
inline constexpr QLatin1String entrySelections{"Entry Selections"};
// bool, the first journal shown after launch gets its stored selection back; [the preferences]
inline constexpr QLatin1String showLastEntryAtLaunch{"Show Last Entry At Launch"};
// bool, the entries outline has a column of tag colours; [the library's tag commands]
inline constexpr QLatin1String showEntryTags{"Show Entry Tags"};

// Autosave names: the platform layer and the kit build their keys from them.
// The main window's frame (PlWindowFrame).
inline constexpr QLatin1String mainWindowFrame{"Penloft Window Frame"};
// The main split view's divider position (TWKSplitView).
inline constexpr QLatin1String mainSplitView{"Main Split View"};
// The outlines' expanded items (TWKOutlineView); the entries outline's name is given per journal
// folder name.
inline constexpr QLatin1String entriesOutline{"Entries Outline"};
inline QString entriesOutlineOfJournal(const QString& journalFolderName)
{
    return QLatin1String("Entries Outline ") + journalFolderName;
}
inline constexpr QLatin1String tagsOutline{"Tags Outline"};

} // namespace TWAppDefaultsKeys
