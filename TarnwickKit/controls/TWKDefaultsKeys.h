#pragma once

#include <QLatin1String>
#include <QString>

// The user-defaults keys the kit's controls read (and the few they keep for themselves). Nothing
// in the application writes them; an absent key gives each control its own fallback.
namespace TWKDefaultsKeys {

// The session tab view: a tab's width when there is room, the narrowest a tab may become, and
// the registered tab cell class to draw with.
inline constexpr QLatin1String tabDefaultWidth("tabDefaultWidth");
inline constexpr QLatin1String tabMinWidth("tabMinWidth");
inline constexpr QLatin1String tabStyleClassName("tabStyleClassName");

// array, the persistent objects of an outline view's expanded items; the outline view itself
// under its autosave name
inline QString outlineViewItems(const QString& autosaveName)
{
    return QLatin1String("TWKOutlineView Items ") + autosaveName;
}

} // namespace TWKDefaultsKeys
