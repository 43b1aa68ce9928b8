#pragma once

#include <QString>

// The program as the platform layer names it. main sets QCoreApplication's application name
// before anything reads the defaults; the platform layer takes the name from there for the help
// book ("<name>Help" in ":/<name in lower case>/help"), the defaults folder
// ("$XDG_CONFIG_HOME/<name>/") and the front of every log line. Stored constants (the cipher's
// key-derivation labels, the keychain schema, notification names) never follow it.
namespace PlApplication {

// QCoreApplication::applicationName(): the name main set or, when none was set, the executable's
// file name (also before the application object exists).
QString name();

} // namespace PlApplication
