#pragma once

#include <QByteArray>
#include <QString>

// The marker files of the journals folder. Only their presence is ever tested:
//   ".Journal_dongle"  the main password is asked for at launch;
//   ".Journal_fleagle" the folder already holds several journals, one folder each.
// Both are written with the same filler: 516 characters of base-64 text in UTF-16 with a
// byte-order mark, written atomically.
namespace TWJournalMarkers {

QString dongleFileName();  // ".Journal_dongle"
QString fleagleFileName(); // ".Journal_fleagle"

QString fillerText();
// The bytes of a marker file: the filler in UTF-16, little-endian after its byte-order mark.
QByteArray markerFileContents();

bool markerExists(const QString& folder, const QString& markerName);
// Writes the marker into the folder; false (and a log line) when that fails.
bool writeMarker(const QString& folder, const QString& markerName);

} // namespace TWJournalMarkers
