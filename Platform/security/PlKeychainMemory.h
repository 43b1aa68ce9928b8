#pragma once

#include "PlKeychain.h"

#include <QMap>
#include <QPair>

// A keychain kept in memory, for unit tests: it can be made locked, unavailable, or as slow as
// an unlock prompt that never appears, and it counts its writes.
class PlKeychainMemory : public PlKeychainBackend
{
public:
    PlKeychainItem find(const QString& service, const QString& account,
                        PlKeychainDeadline& deadline) override;
    PlKeychainStatus store(const QString& service, const QString& account, const QString& password,
                           PlKeychainDeadline& deadline) override;
    PlKeychainStatus remove(const QString& service, const QString& account,
                            PlKeychainDeadline& deadline) override;
    PlKeychainStatus unlock(PlKeychainDeadline& deadline) override;

    // No keychain service at all: every call is unavailable.
    void setAvailable(bool available) { m_available = available; }
    // A locked keychain answers nothing until unlocked.
    void setLocked(bool locked) { m_locked = locked; }
    bool isLocked() const { return m_locked; }
    // Whether an unlock request succeeds (the user gives the right password) or is declined.
    void setUnlockAccepted(bool accepted) { m_unlockAccepted = accepted; }
    // Every call waits for its deadline, like a prompt that cannot be shown.
    void setHanging(bool hanging) { m_hanging = hanging; }
    // Finds and unlocks answer, but every write fails (a keyring that refuses new items).
    void setStoreFails(bool fails) { m_storeFails = fails; }

    int itemCount() const { return int(m_items.size()); }
    int writeCount() const { return m_writes; }
    int unlockRequests() const { return m_unlockRequests; }

private:
    // True when the keychain cannot answer now (waits out the deadline when hanging).
    bool blocked(PlKeychainDeadline& deadline) const;

    QMap<QPair<QString, QString>, QString> m_items;
    bool m_available = true;
    bool m_locked = false;
    bool m_unlockAccepted = true;
    bool m_hanging = false;
    bool m_storeFails = false;
    int m_writes = 0;
    int m_unlockRequests = 0;
};
