#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// Whether a music player is running: a player on the desktop announces itself on the session
// bus under a name beginning "org.mpris.MediaPlayer2." (the MPRIS interface). The watcher reads
// the names on the bus when it starts and then follows the bus's name-owner changes, so it
// notices players that start and quit without any input of ours. Without a session bus no
// player is running.
class PlMusicPlayerWatcher : public QObject
{
    Q_OBJECT

public:
    static QString playerNamePrefix() { return QStringLiteral("org.mpris.MediaPlayer2."); }
    // The players' names on the session bus now (none without a bus).
    static QSet<QString> playersOnTheBus();

    explicit PlMusicPlayerWatcher(QObject* parent = nullptr);
    ~PlMusicPlayerWatcher() override;

    // As last seen from the bus's changes.
    bool isRunning() const { return !m_players.isEmpty(); }
    QStringList playerNames() const;
    // Asks the bus again now (for a command that is about to use the player); updates the state.
    bool checkNow();

signals:
    void runningChanged(bool running);

private:
    void setPlayers(const QSet<QString>& players);

    QSet<QString> m_players;
};
