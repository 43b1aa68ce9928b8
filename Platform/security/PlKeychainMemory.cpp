/*
 * Plays a keychain in memory, with flags that make it absent, locked, failing or hanging. The item
 * calls ask blocked() first and touch m_items only when it lets them through, while unlock()
 * judges the same flags itself because a locked keychain is what it has to open.
 */
#include "PlKeychainMemory.h"

#include "PlKeychainDeadline.h"

// A hanging keychain uses up the whole deadline before it counts as blocked, as a call that gets
// no reply would.
bool PlKeychainMemory::blocked(PlKeychainDeadline& deadline) const
{
    if (m_hanging) {
        deadline.waitForExpiry();
        return true;
    }
    return !m_available || m_locked;
}

PlKeychainItem PlKeychainMemory::find(const QString& service, const QString& account,
                                      PlKeychainDeadline& deadline)
{
    // The default item has status Unavailable, so a blocked lookup is not mistaken for a missing
    // item.
    if (blocked(deadline))
        return {};
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return {PlKeychainStatus::NotFound, {}};
    return {PlKeychainStatus::Ok, *it};
}

PlKeychainStatus PlKeychainMemory::store(const QString& service, const QString& account,
                                         const QString& password, PlKeychainDeadline& deadline)
{
    if (blocked(deadline) || m_storeFails)
        return PlKeychainStatus::Unavailable;
    m_items.insert({service, account}, password);
    // Counts changes that took effect: overwriting an item counts, a refused store or the removal
    // of a missing item does not.
    ++m_writes;
    return PlKeychainStatus::Ok;
}

PlKeychainStatus PlKeychainMemory::remove(const QString& service, const QString& account,
                                          PlKeychainDeadline& deadline)
{
    if (blocked(deadline))
        return PlKeychainStatus::Unavailable;
    if (m_items.remove({service, account}) == 0)
        return PlKeychainStatus::NotFound;
    ++m_writes;
    return PlKeychainStatus::Ok;
}

PlKeychainStatus PlKeychainMemory::unlock(PlKeychainDeadline& deadline)
{
    // Counted before the outcome is known, so refused and timed-out requests are included.
    ++m_unlockRequests;
    if (m_hanging) {
        deadline.waitForExpiry();
        return PlKeychainStatus::Unavailable;
    }
    if (!m_available)
        return PlKeychainStatus::Unavailable;
    // The refusal matters only while locked; unlocking an open keychain succeeds.
    if (m_locked && !m_unlockAccepted)
        return PlKeychainStatus::Unavailable;
    m_locked = false;
    return PlKeychainStatus::Ok;
}
