/*
 * Looks up the login name and comment field of the process's real user and derives a display name
 * from them. Each call asks the account database again, except while an override for the full name
 * is set.
 */
#include "PlUserName.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace PlUserName {

namespace {

struct AccountNames
{
    QString login;
    QString gecos;
};

AccountNames accountNames()
{
    AccountNames names;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, so a size is chosen here.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with a null result means that the user has no entry. The entry's strings lie
    // in `buffer`, so they are copied before it goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        if (found->pw_name)
            names.login = QFile::decodeName(QByteArray(found->pw_name));
        if (found->pw_gecos)
            names.gecos = QString::fromUtf8(found->pw_gecos);
    }
    if (names.login.isEmpty())
        names.login = qEnvironmentVariable("USER");
    return names;
}

QString& fullUserNameOverride()
{
    static QString name;
    return name;
}

} // namespace

QString userName()
{
    return accountNames().login;
}

QString fullUserName()
{
    if (!fullUserNameOverride().isEmpty())
        return fullUserNameOverride();
    const AccountNames names = accountNames();
    return fullNameFromGecos(names.gecos, names.login);
}

void setFullUserNameForTesting(const QString& name)
{
    fullUserNameOverride() = name;
}

QString fullNameFromGecos(const QString& gecos, const QString& login)
{
    QString name = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    // With the login "guest", the field "& User,Room 1" gives "Guest User".
    if (name.contains(QLatin1Char('&'))) {
        QString capitalised = login;
        if (!capitalised.isEmpty())
            capitalised[0] = capitalised.at(0).toUpper();
        name.replace(QLatin1Char('&'), capitalised);
    }
    return name.isEmpty() ? login : name;
}

} // namespace PlUserName
