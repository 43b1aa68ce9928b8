#pragma once

#include "PlKeychain.h"

// The real keychain on Linux: the Secret Service (gnome-keyring, KeePassXC, ...) through
// libsecret's synchronous calls, each cancelled when its deadline passes. Items carry the
// attributes "service" and "account"; additions and the unlock go to the default collection.
class PlKeychainSecretService : public PlKeychainBackend
{
public:
    PlKeychainItem find(const QString& service, const QString& account,
                        PlKeychainDeadline& deadline) override;
    PlKeychainStatus store(const QString& service, const QString& account, const QString& password,
                           PlKeychainDeadline& deadline) override;
    PlKeychainStatus remove(const QString& service, const QString& account,
                            PlKeychainDeadline& deadline) override;
    PlKeychainStatus unlock(PlKeychainDeadline& deadline) override;
};
