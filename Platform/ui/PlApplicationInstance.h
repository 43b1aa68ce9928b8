#pragma once

#include <QString>

#include <functional>

class QDBusConnection;
class QDBusMessage;

// One running copy of the program per user session, and the dock click's Linux form: the first
// start owns a name on the session bus and offers org.freedesktop.Application's Activate there;
// a later start finds the name taken, asks the owner to activate and leaves. The owner answers at
// once and reopens from its event loop (PlApplicationLifecycle::reopen()), so a password window
// that the reopen shows never holds up the later start. Calls from a process of another user are
// refused. Without a session bus every start runs on its own.
namespace PlApplicationInstance {

enum class Claim
{
    First,      // this process owns the name (or there is no session bus to ask)
    HandedOver, // another process owns it and has been asked to activate: leave now
    NotAnswered // another process owns it but did not answer in time
};

// `busName` such as "org.penloft.Penloft", `objectPath` such as "/org/penloft/Penloft".
Claim claimOrHandOver(const QString& busName, const QString& objectPath, int timeoutMs = 5000);

// What the owner does when a later start activates it (by default, from the event loop,
// PlApplicationLifecycle::shared().reopen()). Tests observe the hand-over here; an empty
// function restores the default.
void setActivationHandler(std::function<void()> handler);

// Whether a message that came over the bus was sent by a process of this user (a call made in
// this process counts as this user's).
bool callerIsThisUser(const QDBusConnection& bus, const QDBusMessage& message);

} // namespace PlApplicationInstance
