#include "PlKeychainDeadline.h"

PlKeychainDeadline::PlKeychainDeadline(std::chrono::milliseconds limit)
{
    // A limit of zero has passed already: the call is cancelled before it starts.
    if (limit <= std::chrono::milliseconds::zero())
        m_expired = true;
    else
        m_watchdog = std::thread([this, limit] { watch(limit); });
}

PlKeychainDeadline::~PlKeychainDeadline()
{
    finish();
}

void PlKeychainDeadline::watch(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    if (m_changed.wait_for(lock, limit, [this] { return m_finished; }))
        return;
    m_expired = true;
    m_changed.notify_all();
    // The handler runs under the lock so that finish() cannot return while it is still running.
    if (m_handler)
        m_handler();
}

void PlKeychainDeadline::setExpiryHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
    if (m_expired && !m_finished && m_handler)
        m_handler();
}

bool PlKeychainDeadline::hasExpired() const
{
    std::lock_guard lock(m_mutex);
    return m_expired;
}

void PlKeychainDeadline::waitForExpiry() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_expired || m_finished; });
}

void PlKeychainDeadline::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_handler = nullptr;
    }
    m_changed.notify_all();
    if (m_watchdog.joinable() && m_watchdog.get_id() != std::this_thread::get_id())
        m_watchdog.join();
}
