/*
 * Builds a bwrap command line that shows a program a small, chosen part of the system, and can
 * test whether such a sandbox starts here. The arguments go in an order that matters, since bwrap
 * carries out its mounts one after another: system paths first, then the private /tmp, then the
 * caller's paths, so a folder bound below /tmp is not hidden by it. Building starts nothing; the
 * probe runs a built command and waits for it.
 */
#include "PlConverterSandbox.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace PlConverterSandbox {

namespace {

constexpr int kProbeMilliseconds = 10000;

// The top-level names that merged-/usr systems keep as links into /usr (older ones as folders).
const char* const kSystemRoots[] = {"bin", "sbin", "lib", "lib32", "lib64", "libx32"};

} // namespace

std::optional<Command> command(const QString& program, const QStringList& arguments,
                               const QList<Folder>& folders, const QStringList& systemPaths)
{
    const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    if (bwrap.isEmpty())
        return std::nullopt;
    QStringList sandbox{QStringLiteral("--unshare-all"), QStringLiteral("--die-with-parent"),
                        QStringLiteral("--new-session"), QStringLiteral("--cap-drop"),
                        QStringLiteral("ALL"),           QStringLiteral("--ro-bind"),
                        QStringLiteral("/usr"),          QStringLiteral("/usr")};
    for (const char* name : kSystemRoots) {
        const QString root = QLatin1Char('/') + QLatin1String(name);
        const QFileInfo info(root);
        // The link test comes first because isDir() follows links. Where /bin links to /usr/bin,
        // this adds "--symlink /usr/bin /bin"; a name that is absent adds nothing.
        if (info.isSymLink())
            sandbox << QStringLiteral("--symlink") << info.symLinkTarget() << root;
        else if (info.isDir())
            sandbox << QStringLiteral("--ro-bind") << root << root;
    }
    sandbox << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev")
            << QStringLiteral("/dev") << QStringLiteral("--tmpfs") << QStringLiteral("/tmp")
            << QStringLiteral("--dir") << QStringLiteral("/tmp/home");
    // bwrap fails when the source of a bind is missing, so absent system paths are left out. The
    // caller's `folders` are not checked and must exist.
    for (const QString& path : systemPaths) {
        if (QFileInfo::exists(path))
            sandbox << QStringLiteral("--ro-bind") << path << path;
    }
    for (const Folder& folder : folders) {
        sandbox << (folder.writable ? QStringLiteral("--bind") : QStringLiteral("--ro-bind"))
                << folder.outside << folder.inside;
    }
    sandbox << QStringLiteral("--clearenv") << QStringLiteral("--setenv") << QStringLiteral("HOME")
            << QStringLiteral("/tmp/home") << QStringLiteral("--setenv") << QStringLiteral("PATH")
            << QStringLiteral("/usr/bin:/bin") << QStringLiteral("--setenv") << QStringLiteral("TMPDIR")
            << QStringLiteral("/tmp");
    // The language the converter names things in (fonts, styles) is the user's, as outside.
    const QString language = qEnvironmentVariable("LANG");
    if (!language.isEmpty())
        sandbox << QStringLiteral("--setenv") << QStringLiteral("LANG") << language;
    // "--" ends bwrap's own options, so a program or argument that begins with a dash is not taken
    // for one.
    sandbox << QStringLiteral("--chdir") << QStringLiteral("/tmp/home") << QStringLiteral("--") << program
            << arguments;
    return Command{bwrap, sandbox};
}

bool canBeMade()
{
    const std::optional<Command> probe = command(QStringLiteral("/usr/bin/true"), {});
    if (!probe)
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(probe->program, probe->arguments);
    // False also when bwrap never started. After a timeout the process is killed and given a
    // second to end, so the call can block for about 11 seconds.
    if (!process.waitForFinished(kProbeMilliseconds)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace PlConverterSandbox
