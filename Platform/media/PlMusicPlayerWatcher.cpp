/*
 * Keeps a set of player names by combining one full read of the session bus with the owner changes
 * that follow. The constructor subscribes and then reads; after that the owner-change handler
 * edits a copy of the set, while checkNow() replaces it with a fresh read. Both hand the result to
 * setPlayers(), which signals only when the set becomes empty or stops being empty, so a second
 * player starting emits nothing.
 */
#include "PlMusicPlayerWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

#include <algorithm>

QSet<QString> PlMusicPlayerWatcher::playersOnTheBus()
{
    QSet<QString> players;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return players;
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        if (name.startsWith(PlMusicPlayerWatcher::playerNamePrefix()))
            players.insert(name);
    }
    return players;
}

PlMusicPlayerWatcher::PlMusicPlayerWatcher(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A trailing "*" watches every name in the namespace.
    auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.mpris.MediaPlayer2*"), bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& newOwner) {
                // The watched namespace also covers the bare name without the final dot, which is
                // no player.
                if (!name.startsWith(playerNamePrefix()))
                    return;
                QSet<QString> players = m_players;
                // An empty new owner means the name left the bus; a handover to another owner
                // keeps it in the set.
                if (newOwner.isEmpty())
                    players.remove(name);
                else
                    players.insert(name);
                setPlayers(players);
            });
    // Assigned without a signal, as nothing can be connected during construction.
    m_players = playersOnTheBus();
}

PlMusicPlayerWatcher::~PlMusicPlayerWatcher() = default;

QStringList PlMusicPlayerWatcher::playerNames() const
{
    QStringList names(m_players.begin(), m_players.end());
    std::sort(names.begin(), names.end());
    return names;
}

bool PlMusicPlayerWatcher::checkNow()
{
    setPlayers(playersOnTheBus());
    return isRunning();
}

void PlMusicPlayerWatcher::setPlayers(const QSet<QString>& players)
{
    const bool wasRunning = isRunning();
    m_players = players;
    if (wasRunning != isRunning())
        emit runningChanged(isRunning());
}
