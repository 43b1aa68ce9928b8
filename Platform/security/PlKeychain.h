#pragma once

#include <QString>

#include <chrono>
#include <memory>

class PlKeychainDeadline;

// Every keychain answer is one of these. Only NotFound from an unlocked keychain means that the
// item is missing; a locked or absent keychain, an error or a time-out is Unavailable and says
// nothing about the item.
enum class PlKeychainStatus
{
    Ok,          // found, or done
    NotFound,    // no such item in an unlocked keychain
    Unavailable, // no keychain service, keychain locked, error or time-out
};

struct PlKeychainItem
{
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    QString password; // only with Ok

    bool found() const { return status == PlKeychainStatus::Ok; }
};

// Where the items really live. A backend answers within the deadline it is handed.
class PlKeychainBackend
{
public:
    virtual ~PlKeychainBackend() = default;
    virtual PlKeychainItem find(const QString& service, const QString& account,
                                PlKeychainDeadline& deadline) = 0;
    // Creates the item, or gives an existing one the new password.
    virtual PlKeychainStatus store(const QString& service, const QString& account, const QString& password,
                                   PlKeychainDeadline& deadline) = 0;
    virtual PlKeychainStatus remove(const QString& service, const QString& account,
                                    PlKeychainDeadline& deadline) = 0;
    // Unlocks the default keychain, prompting the user when the backend can.
    virtual PlKeychainStatus unlock(PlKeychainDeadline& deadline) = 0;
};

// The user's keychain: generic passwords by service and account. Finds search every keychain,
// additions go to the default one and the unlock unlocks the default one. Every call is bounded
// in time. Main thread only.
class PlKeychain
{
public:
    PlKeychain() = delete;

    static PlKeychainItem find(const QString& service, const QString& account);
    // Creates the item or overwrites the password of an existing one.
    static PlKeychainStatus add(const QString& service, const QString& account, const QString& password);
    // Gives an existing item a new password; NotFound when there is none.
    static PlKeychainStatus replace(const QString& service, const QString& account, const QString& password);
    static PlKeychainStatus remove(const QString& service, const QString& account);
    static PlKeychainStatus unlock();

    // The backend in use: the Secret Service unless another one was set (unit tests set the
    // in-memory one). Passing nullptr goes back to the Secret Service.
    static PlKeychainBackend& backend();
    static void setBackend(std::unique_ptr<PlKeychainBackend> backend);

    // Time limit of a call (5 s unless set). An unlock that can show a prompt on a display gets
    // the prompt time instead, so that the user can type the password.
    static std::chrono::milliseconds callTimeout();
    static void setCallTimeout(std::chrono::milliseconds limit);
    static std::chrono::milliseconds promptTimeout();
    static void setPromptTimeout(std::chrono::milliseconds limit);
};
