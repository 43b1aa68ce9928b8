#pragma once

#include <QByteArray>
#include <QString>

// The marker files of the journals folder and of the folders inside it, whose names are in
// TWJournalFolderNames. Only their presence is ever tested:
//   dongleMarker  ".Journal_dongle", the main password is asked for at launch;
//   fleagleMarker ".Journal_fleagle", the folder already holds several journals, one each;
//   lockMarker    ".journal_volatile", a journal, year, month or entry is locked.
// Every marker is text in UTF-16 with a byte-order mark, written atomically by writeMarker; the
// journals folder's two hold the same filler, 516 characters of base-64 text.
namespace TWJournalMarkers {

QString fillerText();
// The bytes of a marker file: `text` in UTF-16, little-endian after its byte-order mark.
QByteArray markerFileContents(const QString& text = fillerText());

bool markerExists(const QString& folder, const QString& markerName);
// Writes the marker into the folder; false (and a log line) when that fails.
bool writeMarker(const QString& folder, const QString& markerName, const QString& text = fillerText());
// Removes the marker from the folder; true when none is there afterwards. A folder standing in
// the marker's place is left alone (false, and a log line).
bool removeMarker(const QString& folder, const QString& markerName);

} // namespace TWJournalMarkers
