#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Which folders of the journals root are journals. One rule for every reader: a journal is a
// folder directly in the root whose name the root does not reserve for something else: the
// utility folders ("DropBox", "Gallery Storage", "penloft_temp_files", "_entry_templates"), the
// shared files (".__penloft_folder_identifier", "._pf_entrytags.plist",
// "_penloft_scratchpad_text.jnts") and the markers (".Journal_dongle", ".Journal_fleagle"),
// whether a folder or a file stands there ("My First Journal" and "__pfm_" names are journals).
// A symbolic link there is a journal kept elsewhere only when it leads to a folder outside the
// root: a link to the root itself, to a folder above it or to a folder inside it is none (the
// journals list would write its marker files there and walk it). The journals come in the order of the
// journals list: the computer's own journals, then those received from the phone (names beginning "__pfm_"),
// each group in sorted name order.
namespace TWJournalFolders {

// The reserved names of the root that are never journals, and whether `name` is one of them.
const QSet<QString>& reservedNames();
bool isUtilityFolderName(const QString& name);
bool isPhoneJournalName(const QString& name);
// The journal's title, which its per-journal styles and settings are named after: the folder's
// name without "__pfm_".
QString journalTitle(const QString& journalPath);
// True, with a log line, when `path` in `root` is a symbolic link that cannot be a journal: it
// leads to no folder, or to `root`, a folder above it or a folder inside it.
bool isRefusedJournalLink(const QString& root, const QString& path);
// The journal folders of the root, as absolute paths in list order.
QStringList journalFolderPaths(const QString& root);

// Makes a journals folder that does not exist yet, for the user alone (mode 0700, whatever the
// umask), with any missing folders above it made as usual. True when the folder is there.
bool createPrivateFolder(const QString& path);
// Logs one line when other accounts of the computer can read or enter the journals folder (or
// another folder of the user's journals, named by `what`). Nothing is changed: the user may share
// the folder on purpose.
void logWhenOthersCanRead(const QString& root, const QString& what = QStringLiteral("journals folder"));

} // namespace TWJournalFolders
