#pragma once

#include <QLatin1String>
#include <QString>

// The names the journals folder reserves, each named once (docs/journals-folder.md has the
// layout). Which of them a walk of the folder skips is decided where the walk is: each such place
// builds its own set from these names and says which rule it follows.
namespace TWJournalFolderNames {

// ---- in the journals folder

// empty file: the folder is a journals folder
inline constexpr QLatin1String identifierFile{".__penloft_folder_identifier"};
// file: the tags of every journal
inline constexpr QLatin1String tagFile{"._pf_entrytags.plist"};
// folder: the entry templates
inline constexpr QLatin1String entryTemplates{"_entry_templates"};
// folder: the drop box's files
inline constexpr QLatin1String dropBox{"DropBox"};
// folder: the pictures of every entry's gallery
inline constexpr QLatin1String galleryStorage{"Gallery Storage"};
// file: the notes drawer's scratch pad, in the stored form of notes
inline constexpr QLatin1String scratchPadFile{"_penloft_scratchpad_text.jnts"};
// folder: scratch files, removed when the application quits
inline constexpr QLatin1String tempFiles{"penloft_temp_files"};
// marker file: the main password is asked for at launch (only its presence counts)
inline constexpr QLatin1String dongleMarker{".Journal_dongle"};
// marker file: the folder holds several journals, one folder each (only its presence counts)
inline constexpr QLatin1String fleagleMarker{".Journal_fleagle"};
// folder: the journal the first run makes, and the one-time conversion moves a lone journal into
inline constexpr QLatin1String firstJournal{"My First Journal"};
// The start of the folder name of a journal received from the phone.
inline constexpr QLatin1String phoneJournalPrefix{"__pfm_"};

// ---- in a journal, its year and month folders and its entry packages

// marker file: the item is locked (only its presence counts)
inline constexpr QLatin1String lockMarker{".journal_volatile"};

} // namespace TWJournalFolderNames
