#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The time limit of one keychain call. A watchdog thread waits for the limit; when the call has
// not finished by then, the deadline counts as expired and its expiry handler runs (on the
// watchdog thread), so a backend can cancel a call that waits for something that never comes,
// such as an unlock prompt without a display.
class PlKeychainDeadline
{
public:
    explicit PlKeychainDeadline(std::chrono::milliseconds limit);
    ~PlKeychainDeadline(); // finishes the deadline
    PlKeychainDeadline(const PlKeychainDeadline&) = delete;
    PlKeychainDeadline& operator=(const PlKeychainDeadline&) = delete;

    // Runs `handler` when the limit passes before finish(), at once when it already has.
    // The handler must stay valid on its own (hold what it needs), since it runs on another thread.
    void setExpiryHandler(std::function<void()> handler);

    bool hasExpired() const;

    // Blocks until the limit has passed (returns at once after finish()).
    void waitForExpiry() const;

    // Ends the watch: no handler runs after this returns.
    void finish();

private:
    void watch(std::chrono::milliseconds limit);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::function<void()> m_handler;
    bool m_finished = false;
    bool m_expired = false;
    std::thread m_watchdog;
};
