#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Checks a property list received from the phone before anything of it is used: the top level
// must be a dictionary, and every value that the sync reads must have the type the phone writes
// it with, at every level (journals, entries, sessions, images, tags). A missing key is fine (it
// reads as empty), except an entry's "date", which decides where the entry is stored. A "number"
// is an integer or a real.
namespace TWDeviceSyncMessage {

// What is wrong with the message, naming the first offending value, or nothing when it is sound.
std::optional<QString> problemWith(const QVariant& root);

} // namespace TWDeviceSyncMessage
