#pragma once

#include <QString>

// The user's names as the account database knows them.
namespace PlUserName {

// The login name of the process's user: the account database's entry, else $USER, else "".
QString userName();

// The user's full name: the first comma-separated field of the account's comment (GECOS) field,
// else the login name. "&" in that field stands for the login name with its first letter
// capitalised, as finger and chfn read it.
QString fullUserName();

// Tests give the process another full name (an empty one restores the account's).
void setFullUserNameForTesting(const QString& name);

// The full name made from a GECOS field and a login name (the rule of fullUserName()).
QString fullNameFromGecos(const QString& gecos, const QString& login);

} // namespace PlUserName
