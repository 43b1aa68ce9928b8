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
// dictionary of the backup at quit, with the two keys below; [the storage preferences]; read by
// the quit, removed by the launch's one-time conversion
inline constexpr QLatin1String backupSettings{"Backup Settings"};
// bool, in "Backup Settings": back up when the application quits
inline constexpr QLatin1String backupOnQuit{"Backup on Quit"};
// integer, in "Backup Settings": 0 back up at quit without asking, any other value asks first
inline constexpr QLatin1String backupAutoOrAsk{"Auto or Ask"};
// bool, copy the journals folder to the sync target when the application quits; [the preferences]
inline constexpr QLatin1String syncOnQuit{"Sync on Quit"};
// integer, 0 syncs at quit without asking, any other value asks first; [the preferences]
inline constexpr QLatin1String syncOnQuitAutoOrAsk{"Sync on Quit Auto or Ask"};
// integer, the version that last ran (250); the quit, read by [what's new]
inline constexpr QLatin1String penloftVersionNumber{"TWPenloftVersionNumber"};
// array of dictionaries {"kind": "entry" or "drop box file", "original": path, "copy": path or
// empty}, texts whose save failed while the application was ended without asking; the quit, read
// and removed by the next launch
inline constexpr QLatin1String textsLeftUnsaved{"Texts Left Unsaved"};
// string each, the hints the password window shows; [the password sheets]
inline constexpr QLatin1String mainPasswordHint{"Main Password Hint"};
inline constexpr QLatin1String lockingPasswordHint{"Locking Password Hint"};
// string, the host name of the web server of the online help (https only); nobody writes it, the
// built-in server is used while it is unset
inline constexpr QLatin1String onlineHelpServer{"Online Help Server"};
// string each, where the problem report and the feedback mail go; nobody writes them, the
// built-in addresses are used while they are unset
inline constexpr QLatin1String supportAddress{"Support Address"};
inline constexpr QLatin1String feedbackAddress{"Feedback Address"};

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
// dictionary, the entry history: "Number of History Items" (a string holding the maximum, 1 to
// 98) and "History Items" (newest first, each {"displayName", "fullPath"}); the history, [the
// preferences] write the maximum
inline constexpr QLatin1String entriesHistory{"Entries History"};
inline constexpr QLatin1String numberOfHistoryItems{"Number of History Items"};
inline constexpr QLatin1String historyItems{"History Items"};
// dictionary, per journal folder name the day the calendar had selected, as "yyyy-MM-dd"; the
// calendar
inline constexpr QLatin1String calendarSelections{"Calendar Selections"};
// integer, the tag filter's mode (1 AND, anything else OR); the tags outline
inline constexpr QLatin1String tagsFilterMode{"tagsFilterMode"};
// arrays of tag IDs (integers), tags an entry must carry and tags it must not; the tags outline
inline constexpr QLatin1String tagsToFilterIn{"tagsToFilterIn"};
inline constexpr QLatin1String tagsToFilterOut{"tagsToFilterOut"};

// ---- the entry editor

// bool, the session tab strip is hidden; the entry manager's "Hide Session Tabs" item
inline constexpr QLatin1String hideSessionTabs{"Hide Session Tabs"};
// bool each, a new session starts with its title and with the time, each followed by a blank
// line ("Insert Time Before Subject" puts the time first); [the preferences]
inline constexpr QLatin1String insertSubjectsInNewSessions{"Insert Subjects in New Sessions"};
inline constexpr QLatin1String insertTimeInNewSessions{"Insert Time in New Sessions"};
// bool each, the entry text views' writing aids; the views' toggle actions
inline constexpr QLatin1String entryViewContinuousSpellChecking{"EntryView Continuous Spell Checking"};
inline constexpr QLatin1String entryViewContinuousGrammarChecking{"EntryView Continuous Grammar Checking"};
inline constexpr QLatin1String entryViewSmartQuotesEnabled{"TWEntryViewSmartQuotesEnabled"};
inline constexpr QLatin1String entryViewTextReplacementEnabled{"TWEntryViewTextReplacementEnabled"};
inline constexpr QLatin1String entryViewDashSubstitutionEnabled{"TWEntryViewDashSubstitutionEnabled"};
inline constexpr QLatin1String entryViewDataDetectionEnabled{"TWEntryViewDataDetectionEnabled"};
inline constexpr QLatin1String entryViewSpellingCorrectionEnabled{"TWEntryViewSpellingCorrectionEnabled"};
// data, an archived colour, the background of text views made by a window description; [the
// preferences]
inline constexpr QLatin1String entryViewBackgroundColour{"EV Background Colour"};
// real, the zoom of every entry text view (1.0 = 100 %); the text zoom menu
inline constexpr QLatin1String textZoomFactor{"Text Zoom Factor"};
// bool, no warning when several entries are shown; the warning's suppression box
inline constexpr QLatin1String suppressMultiSelectionWarning{"SuppressMultiSelectionWarning"};
// bool, several selected entries show every session, not only the first; [the preferences]
inline constexpr QLatin1String multipleSelectionIncludeSessions{"Multiple Selection Include Sessions"};
// bool, the journals folder is copied to the sync target after a save; [the preferences]
inline constexpr QLatin1String syncWhenSaving{"Sync When Saving"};
// bool, "Autosave Entries Interval" counts seconds, not minutes; [the preferences]
inline constexpr QLatin1String autosaveIntervalSeconds{"Autosave Interval Seconds"};
// string, the picture size of recorded video clips, one of three identifiers (see
// TWVideoEntryController); the recording window's size pop-up
inline constexpr QLatin1String videoClipOutputQuality{"VideoClipOutputQuality"};

// ---- new entries

// bool, the subject is a line under the header of a new entry; [the preferences]
inline constexpr QLatin1String insertSubjectsInNewEntries{"Insert Subjects in New Entries"};
// bool, the time of creation is a line under the header of a new entry; [the preferences]
inline constexpr QLatin1String insertTimeInNewEntries{"Insert Time in New Entries"};
// bool, a new entry is proposed for the day after the last one made; [the preferences]
inline constexpr QLatin1String newEntriesUseIncrementedDates{"New Entries Use Incremented Dates"};
// bool, a new entry is proposed for yesterday; [the preferences]
inline constexpr QLatin1String newEntriesUseYesterdaysDate{"New Entries Use Yesterdays Date"};
// date, the day of the last entry made, copied or moved onto a free day; the new-entry sheet
inline constexpr QLatin1String newEntryLastDate{"New Entry last date"};
// string, the folder of the last export panel (written also when it was cancelled); the export
// panels start there
inline constexpr QLatin1String lastSaveCopyDirectory{"Last Save Copy Directory"};

// ---- the main window's panes and toolbar

// ("Notes Drawer Open On Edge", which puts the drop box on the other edge, is in TWDefaultsKeys.)
// real, the notes drawer's content width, 300 when absent or not above 0; the notes drawer
inline constexpr QLatin1String notesDrawerWidth{"NotesDrawerWidth"};
// bool, the scratch pad page showed when the notes drawer last closed; the notes drawer
inline constexpr QLatin1String noteViewScratchPad{"Note View Scratch Pad"};
// data, the scratch pad's stored bytes while its file could not be written; the notes drawer,
// which removes it after the next good write
inline constexpr QLatin1String noteViewScratchPadData{"Note View Scratch Pad Data"};
// dictionary, the drop box's settings; its "Box Width" (real, 250 when absent) is the drawer's
// content width; the drop box
inline constexpr QLatin1String dropBoxSettings{"Drop Box Settings"};
inline constexpr QLatin1String dropBoxBoxWidth{"Box Width"};
// in "Drop Box Settings": real, the list's row height (32 or 16); integer, the sort item in the on
// state (3 by name, 4 by type); integer, the size item in the on state (1 large, 2 small rows)
inline constexpr QLatin1String dropBoxRowHeight{"Row Height"};
inline constexpr QLatin1String dropBoxSortTag{"Sort Tag"};
inline constexpr QLatin1String dropBoxSizeTag{"Size Tag"};
// string, the drop box editor window's last frame ("{{x, y}, {w, h}}"); the drop box
inline constexpr QLatin1String dropBoxEditFrame{"DropBox Edit Frame"};
// bool each, full-screen writing's dock switches (absent is off); full-screen writing
inline constexpr QLatin1String fullScreenSizeViewToMainWindow{"FullScreen Size View to Main Window"};
inline constexpr QLatin1String fullScreenFingerSpaceOn{"FullScreen Finger Space On"};
inline constexpr QLatin1String fullScreenViewHasScrollbar{"FullScreen View Has Scrollbar"};
inline constexpr QLatin1String fullScreenBlackBackground{"FullScreen Black Background"};
// bool, the gallery lies beside the entry area rather than below it; [the preferences]
inline constexpr QLatin1String galleryVertical{"Gallery Vertical"};
// bool each, the gallery's viewing windows: a zoom in reads the file again at the new size; the
// pointer alone opens none (only clicks do); no key help in their pictures; the gallery's menu
// ([the preferences] too, the last one only there)
inline constexpr QLatin1String galleryHQZoom{"Gallery HQ Zoom"};
inline constexpr QLatin1String gallerySuppressMouseover{"Gallery Suppress Mouseover"};
inline constexpr QLatin1String galleryHideHelpLabel{"Gallery Hide Help Label"};

// ---- blog posting and the update check

// dictionary, the blog accounts: "Server" (the chosen service's name) and one account dictionary
// per service name with the keys below; [the blog preferences]
inline constexpr QLatin1String blogSettings{"Blog Settings"};
inline constexpr QLatin1String blogServer{"Server"};
inline constexpr QLatin1String blogURL{"URL"};
inline constexpr QLatin1String blogUsername{"Username"};
inline constexpr QLatin1String blogIDs{"Blog IDs"};
inline constexpr QLatin1String blogCurrentBlogID{"Current Blog ID"};
// string, a password that older versions kept in an account dictionary or a post record; read
// when the keychain has none, then moved into the keychain and removed
inline constexpr QLatin1String blogPassword{"Password"};
// bool each, posts are sent as HTML, keeping image and object elements; [the blog preferences]
inline constexpr QLatin1String blogAutotagPosts{"Blog Autotag Posts"};
inline constexpr QLatin1String blogAutotagImagePlaceholders{"Blog Autotag Image Placeholders"};
// bool, the post archive keeps every record; integer, how many it keeps otherwise (20 when the
// field is empty); [the blog preferences]
inline constexpr QLatin1String blogArchiveAll{"Blog Archive All"};
inline constexpr QLatin1String blogArchiveLimit{"Blog Archive Limit"};
// real, the posts drawer's content width (300 when not above 0); the blog window
inline constexpr QLatin1String blogDrawerWidth{"BlogDrawerWidth"};
// string, the application key the old Blogger interface asks for, sent as set; empty (nothing
// sent in its place) until the user sets it; nobody writes it
inline constexpr QLatin1String bloggerApplicationKey{"Blogger Application Key"};
// string, the host name (and port) of the web server that offers new versions (https only);
// nobody writes it, and while it is unset there is no update check
inline constexpr QLatin1String updateServer{"Update Server"};

// ---- the preferences window (written when it closes unless noted)

// integer, the index of the pane shown last; also written when the pane changes
inline constexpr QLatin1String tabViewLastSelectedItem{"Tab View Last Selected Item"};
// string "{x, y}", the window's top-left corner in desktop coordinates
inline constexpr QLatin1String preferencesFrameOrigin{"Window - Preferences Frame Origin"};
// bool, pictures in entries at their own pixel size
inline constexpr QLatin1String displayImagesAtPixelRes{"Display Images at Pixel Res"};
// integer 0/1, the state of the box "ask for the main password at launch"
inline constexpr QLatin1String passCheckBoxState{"passCheckBox state"};
// data, an archived fixed text that is not the key (the key lives only in the keychain); the key
// sheet
inline constexpr QLatin1String encryptionKey{"Encryption Key"};
// the phone devices: bool, bool, integer item index, integer item index, array of device names;
// [the devices pane], at once
inline constexpr QLatin1String devicesMergeMatchingJournals{"TWPFMDevicesMergeMatchingJournals"};
inline constexpr QLatin1String devicesTwoWaySync{"TWPFMDevicesTwoWaySync"};
inline constexpr QLatin1String devicesEntriesRange{"TWPFMDevicesEntriesRange"};
inline constexpr QLatin1String devicesProtectionLevel{"TWPFMDevicesProtectionLevel"};
inline constexpr QLatin1String devices{"TWPFMDevices"};
// number, seconds since 2001: when a phone last collected the computer's journals, per device
// name, with the key without a device read when a device has none; the phone sync
inline QString timeLastSentToDevice(const QString& deviceName)
{
    return QStringLiteral("TWPFMTimeLastSentToPFMOnDevice_") + deviceName;
}
inline constexpr QLatin1String timeLastSentToDeviceFallback{"TWPFMTimeLastSentToPFM"};

// Autosave names: the platform layer and the kit build their keys from them.
// The main window's frame (PlWindowFrame).
inline constexpr QLatin1String mainWindowFrame{"Penloft Window Frame"};
// The drop box's split between its list and its preview (TWKSplitView).
inline constexpr QLatin1String dropBoxSplitView{"DropBox SplitView"};
// The main split view's divider position (TWKSplitView).
inline constexpr QLatin1String mainSplitView{"Main Split View"};
// The main split view's divider position while the library pane is hidden (TWKSplitView).
inline constexpr QLatin1String openLibrary{"Open Library"};
// The entry split view's divider position with the gallery beside (1) or below (0) the entries.
inline QString entrySplitView(bool galleryVertical)
{
    return QStringLiteral("Entry SplitView %1").arg(galleryVertical ? 1 : 0);
}
// The main window's toolbar (PlToolbar keeps its items under this identifier).
inline constexpr QLatin1String mainToolbar{"Penloft Main Toolbar"};
// The blog window's frame (PlWindowFrame) and toolbar (PlToolbar).
inline constexpr QLatin1String blogWindowFrame{"Blog Window Frame"};
inline constexpr QLatin1String blogToolbar{"org.penloft.blogwindow.toolbar"};
// The outlines' expanded items (TWKOutlineView); the entries outline's name is given per journal
// folder name.
inline constexpr QLatin1String entriesOutline{"Entries Outline"};
inline QString entriesOutlineOfJournal(const QString& journalFolderName)
{
    return QLatin1String("Entries Outline ") + journalFolderName;
}
inline constexpr QLatin1String tagsOutline{"Tags Outline"};
// The search window's frame (PlWindowFrame) and its results table's columns (header state).
inline constexpr QLatin1String searchWindowFrame{"Search Window Frame"};
inline constexpr QLatin1String searchResultsTable{"Search Results Table 2.1.4"};
// The search window's settings: a binary property list of its settings dictionary.
inline constexpr QLatin1String searchOptionsSerialised{"Search Options Serialised 214"};
// Older forms of the search settings, deleted unread when the search window opens.
inline constexpr QLatin1String searchSettingsOld{"Search Settings"};
inline constexpr QLatin1String searchDefinitionsOld{"Search Definitions"};
inline constexpr QLatin1String searchOptionsOld{"Search Options"};

} // namespace TWAppDefaultsKeys
