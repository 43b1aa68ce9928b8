#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A sandbox for a program that we start on a user's file (a document converter), made with
// bubblewrap ("bwrap"). Inside it the program sees the system's programs and libraries read-only
// (/usr), the few other system paths its caller names, read-only, the folders its caller binds,
// a private, empty /tmp that is also its home, and nothing else: no other file of the user, no
// network (not even loopback), no other process, no D-Bus, no display, none of our environment.
// Whatever it starts stays inside, and all of it dies with the sandbox.
namespace PlConverterSandbox {

// The Debian package that brings bwrap, named where a conversion is refused without a sandbox.
inline constexpr char package[] = "bubblewrap";

// A folder of ours shown inside the sandbox at `inside`.
struct Folder
{
    QString outside;
    QString inside;
    bool writable = false;
};

// What to start: bwrap and its arguments, the sandboxed program's among them.
struct Command
{
    QString program;
    QStringList arguments;
};

// The command that runs `program` (a path the sandbox shows: under /usr, or in one of
// `folders` or `systemPaths`) with `arguments` in a sandbox holding `folders` and the
// `systemPaths` that exist here (files or folders such as "/etc/fonts", shown read-only at their
// own places); nothing when bwrap is not installed.
std::optional<Command> command(const QString& program, const QStringList& arguments,
                               const QList<Folder>& folders = {}, const QStringList& systemPaths = {});

// Whether a sandbox can be made on this machine now: bwrap is installed and a program starts
// inside one (bwrap fails where the system refuses user namespaces).
bool canBeMade();

} // namespace PlConverterSandbox
