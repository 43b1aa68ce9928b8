/*
 * Passes each keychain call to one process-wide backend together with a time limit of its own. The
 * backend and both time limits live in a single state object, and nothing here locks it. Each
 * deadline lives on the stack of its call, so its watchdog has ended by the time the call returns.
 */
#include "PlKeychain.h"

#include "PlKeychainDeadline.h"
#include "PlKeychainSecretService.h"

#include <QtGlobal>

namespace {

struct KeychainState
{
    std::unique_ptr<PlKeychainBackend> backend;
    std::chrono::milliseconds callTimeout{5000};
    std::chrono::milliseconds promptTimeout{120000};
};

KeychainState& state()
{
    static KeychainState s;
    return s;
}

// A system prompt can only appear where there is a display to show it on.
bool canShowPrompt()
{
    // A variable that is set but empty counts as no display.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

PlKeychainBackend& PlKeychain::backend()
{
    auto& s = state();
    // Created on first use, so a backend set before the first call keeps the Secret Service one
    // from being built.
    if (!s.backend)
        s.backend = std::make_unique<PlKeychainSecretService>();
    return *s.backend;
}

void PlKeychain::setBackend(std::unique_ptr<PlKeychainBackend> backend)
{
    // Destroys the previous backend, so a reference obtained earlier from backend() must not be
    // used afterwards.
    state().backend = std::move(backend);
}

std::chrono::milliseconds PlKeychain::callTimeout()
{
    return state().callTimeout;
}

void PlKeychain::setCallTimeout(std::chrono::milliseconds limit)
{
    state().callTimeout = limit;
}

std::chrono::milliseconds PlKeychain::promptTimeout()
{
    return state().promptTimeout;
}

void PlKeychain::setPromptTimeout(std::chrono::milliseconds limit)
{
    state().promptTimeout = limit;
}

PlKeychainItem PlKeychain::find(const QString& service, const QString& account)
{
    PlKeychainDeadline deadline(callTimeout());
    return backend().find(service, account, deadline);
}

PlKeychainStatus PlKeychain::add(const QString& service, const QString& account, const QString& password)
{
    PlKeychainDeadline deadline(callTimeout());
    return backend().store(service, account, password, deadline);
}

PlKeychainStatus PlKeychain::replace(const QString& service, const QString& account, const QString& password)
{
    // store() would create a missing item, so the lookup comes first and its failure is returned
    // unchanged. Lookup and store each get a full limit: with 5000 ms, a replace may take about 10
    // seconds.
    const PlKeychainItem existing = find(service, account);
    if (existing.status != PlKeychainStatus::Ok)
        return existing.status;
    PlKeychainDeadline deadline(callTimeout());
    return backend().store(service, account, password, deadline);
}

PlKeychainStatus PlKeychain::remove(const QString& service, const QString& account)
{
    PlKeychainDeadline deadline(callTimeout());
    return backend().remove(service, account, deadline);
}

PlKeychainStatus PlKeychain::unlock()
{
    // Without a display nobody could answer a prompt, so the short limit applies.
    PlKeychainDeadline deadline(canShowPrompt() ? promptTimeout() : callTimeout());
    return backend().unlock(deadline);
}
