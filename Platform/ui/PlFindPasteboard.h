#pragma once

#include <QString>

// The find string shared by the program's find fields: the last term a search ran with. X11 and
// Wayland have no desktop-wide find clipboard, so it lives once per process (docs/search.md).
namespace PlFindPasteboard {

QString string();
void setString(const QString& string);

} // namespace PlFindPasteboard
