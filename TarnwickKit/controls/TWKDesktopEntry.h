#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the kit needs of an application's desktop entry (a ".desktop" file of the freedesktop
// desktop-entry format): its name and icon for a menu, and the command that opens files with it.
struct TWKDesktopEntry
{
    QString path;
    QString name; // Name=, in the user's language when the entry has one
    QString icon; // Icon=: a theme icon name or an absolute path
    QString exec; // Exec=, unescaped

    // Nothing when the file cannot be read or has no [Desktop Entry] with Exec=.
    static std::optional<TWKDesktopEntry> read(const QString& path);

    // The program and its arguments that open `files` (local paths): Exec= split by its quoting
    // rules, %f and %u replaced by the first file (as a path or a file URL), %F and %U by all of
    // them, %c by the name, %k by the entry's path, %i by "--icon" and the icon, %% by "%"; other
    // field codes are dropped. An Exec= without a file field gets the files appended. Nothing
    // when Exec= is empty or its quoting is broken. The files are separate arguments: no shell
    // ever sees them.
    std::optional<QStringList> commandForFiles(const QStringList& files) const;
};
