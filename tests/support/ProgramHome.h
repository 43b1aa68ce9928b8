#pragma once

// A new, empty home for the tests that run the program's launch, quit or lock-out. The defaults
// store itself stays where the test main put it.

#include "PlUserDefaults.h"

#include <QFile>
#include <QString>

namespace ProgramHome {

// Points HOME and the data folder into `home` and removes every default; nothing then runs
// beside the launch itself: no tips, no update check.
inline void useEmptyHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    PlUserDefaults& defaults = PlUserDefaults::standard();
    for (const QString& key : defaults.dictionaryRepresentation().keys())
        defaults.removeObjectForKey(key);
    defaults.setBool(true, QStringLiteral("Hide Tips at Startup"));
    defaults.setBool(true, QStringLiteral("Suppress Automatic Update Checking"));
    // This version ran here before: what's new stays away.
    defaults.setInteger(250, QStringLiteral("TWPenloftVersionNumber"));
}

} // namespace ProgramHome
