#pragma once

#include <QLatin1String>
#include <QString>

// Every user-defaults key the journal store reads or writes, each named once; the application
// layer's other keys are in TWAppDefaultsKeys.h. Each comment gives the stored type and who
// writes the key (writers in brackets are parts not built yet). The texts are stored in the
// user's settings file and never change. A per-journal key is the key text followed directly by
// the journal's title; its function takes the title, and an empty title gives the key text alone.
namespace TWDefaultsKeys {

// ---- the journals folder and the current journal

// string, the journals folder's path in "~/" form; the first run, the launch, [the preferences]
inline constexpr QLatin1String saveDirectory{"Save Directory"};
// string, the current journal's path in "~/" form; the first run, the launch, [the library]
inline constexpr QLatin1String saveDirectoryLastJournal{"Save Directory Last Journal"};
// bool, every old flat-format entry became a package; the old-format conversion
inline constexpr QLatin1String entriesConvertedTo15Format{"Entries Converted to 1.5 Format"};

// ---- passwords and encryption

// bool, session texts are encrypted; the first run, the keychain helper (off when the key is
// missing), [the preferences]
inline constexpr QLatin1String encryptFiles{"Encrypt Files"};
// bool, the main password is asked for at launch; the first run, the launch, a restore (from the
// backup's marker file), [the preferences]
inline constexpr QLatin1String mainPasswordRequired{"Main Password Required"};
// bool, a main password is in the keychain; the first run, the launch, [the preferences]
inline constexpr QLatin1String hasMainPassword{"Has Main Password"};
// bool, a locking password is in the keychain; the first run, the keychain helper, [the preferences]
inline constexpr QLatin1String lockingPasswordSet{"Locking Password Set"};
// bool, the library hides its lock columns; the keychain helper, [the library]
inline constexpr QLatin1String hideLibraryLocks{"Hide Library Locks"};
// bool, the reminder to copy the encryption key is not shown again; the keychain helper's reminder
inline constexpr QLatin1String suppressEncryptionKeyReminder{"Suppress Encryption Key Reminder"};

// ---- first-run values of the editor, the lock-out and the library

// integer 0/1; the first run, [the preferences]
inline constexpr QLatin1String useSmartQuotes{"Use Smart Quotes"};
// integer 0/1; the first run, [the preferences]
inline constexpr QLatin1String notesCarryOverContent{"Notes Carry Over Content"};
// real; the first run, [the preferences]
inline constexpr QLatin1String entryViewHyphenationFactor{"EntryView Hyphenation Factor"};
// bool, new entries start with a header; the first run, [the preferences]
inline constexpr QLatin1String useHeaders{"Use Headers"};
// bool, exports leave out the title page; the first run, [the preferences]
inline constexpr QLatin1String suppressTitlePage{"Suppress Title Page"};
// bool; the first run, [the preferences]
inline constexpr QLatin1String autosaveEntries{"Autosave Entries"};
// integer, minutes; the first run, [the preferences]
inline constexpr QLatin1String autosaveEntriesInterval{"Autosave Entries Interval"};
// bool, save after every change instead of on a timer; the first run, [the preferences]
inline constexpr QLatin1String autosaveEntriesConstant{"Autosave Entries Constant"};
// bool; the first run, [the preferences]
inline constexpr QLatin1String lockoutActive{"Lockout Active"};
// integer, minutes; the first run, the preferences
inline constexpr QLatin1String lockoutInterval{"Lockout Interval"};
// bool; the first run, [the preferences]
inline constexpr QLatin1String lockoutAutosave{"Lockout Autosave"};
// bool; the first run, [the library]
inline constexpr QLatin1String browserEntryTableAscending{"Browser EntryTable ascending"};
// bool; the first run, [the library]
inline constexpr QLatin1String browserEntryTableSubjectsAscending{"Browser EntryTable Subjects ascending"};
// bool; the first run, [the library]
inline constexpr QLatin1String browserEntryTableHideSubjects{"Browser EntryTable hide subjects"};
// integer; the first run, [the search]
inline constexpr QLatin1String lastSearchParameter{"Last Search Parameter"};
// integer, -1 for none; the first run, [the library]
inline constexpr QLatin1String volumeTableLastSelection{"Volume Table last selection"};
// integer, a window edge; the first run, [the notes drawer]
inline constexpr QLatin1String notesDrawerOpenOnEdge{"Notes Drawer Open On Edge"};
// integer; the first run, [the preferences]
inline constexpr QLatin1String navigationButtonBehaviour{"Navigation Button Behaviour"};
// integer 0/1; the first run, [the preferences]
inline constexpr QLatin1String hyperlinksColourCoded{"Hyperlinks Colour Coded"};

// ---- headers, dates and lists

// data, an archived list of text attributes per header word; the first run (no title), [the
// header style editor]
inline QString headerAttributes(const QString& journalTitle = {})
{
    return QLatin1String("Header Attributes") + journalTitle;
}
// data, archived text attributes; [the header style editor]
inline QString subjectAttributes(const QString& journalTitle = {})
{
    return QLatin1String("Subject Attributes") + journalTitle;
}
// data, archived text attributes; [the header style editor]
inline QString timeAttributes(const QString& journalTitle = {})
{
    return QLatin1String("Time Attributes") + journalTitle;
}
// data, archived text attributes of the body; the first run (no title), [the header style editor]
inline QString textAttributes(const QString& journalTitle = {})
{
    return QLatin1String("Text Attributes") + journalTitle;
}
// data, an archived colour, the background of new entries; [the header style editor]
inline QString backgroundColor(const QString& journalTitle = {})
{
    return QLatin1String("Background Color") + journalTitle;
}
// bool, year and date on one header line; [the header style editor]
inline QString oneLineHeader(const QString& journalTitle = {})
{
    return QLatin1String("One Line Header ") + journalTitle;
}
// bool, the time line comes before the subject line in a sample header; [the header style editor]
inline constexpr QLatin1String insertTimeBeforeSubject{"Insert Time Before Subject"};
// bool, the user's own date and time formats replace the system's; [the preferences]
inline constexpr QLatin1String useCustomTimeDateFormats{"TW Use Custom TimeDate Formats"};
// string, the user's date and time formats (calendar-format syntax); [the preferences]
inline constexpr QLatin1String customDateFormat{"TWPFDateFormatString"};
inline constexpr QLatin1String customTimeFormat{"TWPFTimeFormatString"};
// (The system's formats, which the store reads too, are the platform layer's keys:
// PlSystemDateFormats::dateFormatKey and timeFormatKey.)
// integer, how the library lists an entry's date (0, 1 or another value); [the preferences]
inline constexpr QLatin1String entriesListDateFormat{"TW Entries List Date Format"};

// ---- templates

// string, the name of the template every new entry starts from; the template manager sheet
inline constexpr QLatin1String defaultTemplate{"TWPFUseTemplateWithNameForAllEntries"};

// ---- backup and synchronisation

// string, the last good backup's folder in "~/" form; the backup manager (the launch's one-time
// conversion removes it)
inline constexpr QLatin1String backupDirectory{"Backup Directory"};
// data, the archived start time of the last good backup; the backup manager
inline constexpr QLatin1String backupDate{"Backup Date"};
// string, the sync target's full path; the backup manager
inline constexpr QLatin1String syncTarget{"Sync Target"};
// string, the rsync tool's path (default "/usr/bin/rsync"); set by hand, and by tests
inline constexpr QLatin1String backupToolPath{"Backup Tool Path"};

} // namespace TWDefaultsKeys
