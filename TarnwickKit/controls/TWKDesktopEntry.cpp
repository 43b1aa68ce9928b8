/*
 * Reads a desktop entry and turns its Exec= line into a program with arguments. Two decoding steps
 * follow each other: read() undoes the key file's string escapes and stores the result, and
 * commandForFiles() later splits that text by the quoting rules and fills in the field codes.
 * Splitting comes before filling in, so a blank or quote in a file name cannot break an argument
 * apart.
 */
#include "TWKDesktopEntry.h"

#include "TWKWorkspaceExtensions.h"

#include <QLocale>
#include <QUrl>

namespace {

// The escapes of a key file's string values: \s \n \t \r \\.
QString unescapeValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            result.append(QLatin1Char(' '));
            break;
        case 'n':
            result.append(QLatin1Char('\n'));
            break;
        case 't':
            result.append(QLatin1Char('\t'));
            break;
        case 'r':
            result.append(QLatin1Char('\r'));
            break;
        default:
            result.append(next); // "\\" and anything else stand for the character itself
        }
    }
    return result;
}

// Splits Exec= into arguments: blanks separate them; inside double quotes a backslash escapes
// '"', '`', '$' and '\'. Nothing when a quote is left open.
std::optional<QStringList> splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    // Tells an empty argument from no argument: a pair of quotes with nothing inside sets it and
    // gives an empty string, while a run of blanks leaves it false and gives nothing.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Closing a quote does not end the argument: "a b"c gives the single argument a
                // bc.
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current.append(exec.at(++i));
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else
            current.append(c);
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace

std::optional<TWKDesktopEntry> TWKDesktopEntry::read(const QString& path)
{
    // An unreadable file or a missing group leaves this hash empty, so the lookups below give
    // empty strings and the Exec= check returns nothing.
    const QHash<QString, QString> keys =
        TWKWorkspaceExtensions::readKeyFile(path).value(QStringLiteral("Desktop Entry"));
    const QString locale = QLocale().name(); // "de_DE"
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    TWKDesktopEntry entry;
    entry.path = path;
    // The name in the user's locale, else in the language, else the plain one.
    const QStringList nameKeys{QStringLiteral("Name[%1]").arg(locale),
                               QStringLiteral("Name[%1]").arg(language), QStringLiteral("Name")};
    // For de_DE the order is Name[de_DE], Name[de], Name. An entry without any of them is still
    // returned, with an empty name.
    for (const QString& key : nameKeys) {
        entry.name = unescapeValue(keys.value(key));
        if (!entry.name.isEmpty())
            break;
    }
    entry.icon = unescapeValue(keys.value(QStringLiteral("Icon")));
    entry.exec = unescapeValue(keys.value(QStringLiteral("Exec")));
    if (entry.exec.isEmpty())
        return std::nullopt;
    return entry;
}

std::optional<QStringList> TWKDesktopEntry::commandForFiles(const QStringList& files) const
{
    const std::optional<QStringList> split = splitExec(exec);
    if (!split || split->isEmpty())
        return std::nullopt;
    QStringList urls;
    for (const QString& file : files)
        urls.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    QStringList command;
    // Set once a file field is met, even when `files` is empty. It decides whether the files are
    // appended at the end.
    bool gaveFiles = false;
    for (const QString& argument : *split) {
        // A field code standing alone may become several arguments, or none.
        if (argument == QLatin1String("%F") || argument == QLatin1String("%U")) {
            command += argument == QLatin1String("%F") ? files : urls;
            gaveFiles = true;
            continue;
        }
        if (argument == QLatin1String("%i")) {
            if (!icon.isEmpty())
                command << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        bool dropped = false;
        // Codes inside a longer argument are replaced in place: with /a/b as the first file,
        // --open=%f becomes --open=/a/b. Only the first file is used here, since one argument
        // cannot turn into several.
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument.at(i) != QLatin1Char('%') || i + 1 == argument.size()) {
                expanded.append(argument.at(i));
                continue;
            }
            const QChar code = argument.at(++i);
            switch (code.unicode()) {
            case '%':
                expanded.append(QLatin1Char('%'));
                break;
            case 'f':
            case 'u':
                gaveFiles = true;
                if (files.isEmpty())
                    dropped = expanded.isEmpty() && i + 1 == argument.size();
                else
                    expanded.append(code == QLatin1Char('f') ? files.first() : urls.first());
                break;
            case 'c':
                expanded.append(name);
                break;
            case 'k':
                expanded.append(path);
                break;
            default:
                break; // deprecated and unknown codes go
            }
        }
        // An argument that starts with a code and comes to nothing is left out, so the program
        // does not get an empty string for it. An empty argument written with quotes in Exec= is
        // kept.
        if (!dropped && !(expanded.isEmpty() && argument.startsWith(QLatin1Char('%'))))
            command.append(expanded);
    }
    if (!gaveFiles)
        command += files;
    return command;
}
