#pragma once

#include <QLatin1String>

// The user-defaults keys the kit's controls read. Nothing in the application writes them; an
// absent key gives each control its own fallback.
namespace TWKDefaultsKeys {

// The session tab view: a tab's width when there is room, the narrowest a tab may become, and
// the registered tab cell class to draw with.
inline constexpr QLatin1String tabDefaultWidth("tabDefaultWidth");
inline constexpr QLatin1String tabMinWidth("tabMinWidth");
inline constexpr QLatin1String tabStyleClassName("tabStyleClassName");

} // namespace TWKDefaultsKeys
