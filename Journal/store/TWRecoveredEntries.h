#pragma once

#include <QString>

class PFEntry;
class PlAttributedString;

// Copies of an entry (or of a drop box file) whose save failed while the application was being ended without
// anyone to ask (a termination signal, the session's end). Each copy is a small journal of its own (the
// entry's year, month and package folders below a folder named after its journal), kept in a
// folder of the user's alone outside the journals folder: moving it into the journals folder
// makes the entry readable in Penloft again.
namespace TWRecoveredEntries {

// "$XDG_STATE_HOME/Penloft/Recovered Entries" ("~/.local/state/..." when the variable is unset).
QString folderPath();

// Writes `entry` (a copy made for this; its package path is changed) below folderPath(). With
// `encryptFiles` only encrypted session texts are written: a session held in the clear and the
// note are left out, so no text is written in the clear. The copy's journal folder, or an empty
// string when nothing could be written (logged).
QString keepCopy(PFEntry& entry, bool encryptFiles);

// Writes a loose text (the drop box editor's) below folderPath() as an RTF file, or an RTFD folder
// when it holds pictures, named after the file it came from. The copy's path, or an empty string
// when it could not be written (logged).
QString keepCopyOfText(const PlAttributedString& text, const QString& originalPath);

} // namespace TWRecoveredEntries
