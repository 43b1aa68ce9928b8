#pragma once

// A music player for the tests: the program fake_mpris_player on the session bus of
// scripts/test-env.sh, started with the state a test needs and stopped when the object goes.

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <memory>

class FakeMusicPlayer
{
public:
    struct State
    {
        QString name = QStringLiteral("fakeplayer");
        QString status = QStringLiteral("Playing");
        QString desktopEntry;
        QString url;
        QString title;
        QStringList artists;
        QString album;
    };

    static bool busAvailable() { return QDBusConnection::sessionBus().isConnected(); }

    // Starts the player; false when it did not come up on the bus.
    bool start(const State& state)
    {
        QStringList arguments{QStringLiteral("--name"), state.name, QStringLiteral("--status"), state.status};
        const auto add = [&arguments](const char* option, const QString& value) {
            if (!value.isEmpty())
                arguments << QString::fromLatin1(option) << value;
        };
        add("--desktop-entry", state.desktopEntry);
        add("--url", state.url);
        add("--title", state.title);
        add("--album", state.album);
        for (const QString& artist : state.artists)
            add("--artist", artist);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral(PENLOFT_FAKE_MPRIS_PLAYER), arguments);
        if (!m_process->waitForStarted())
            return false;
        return QTest::qWaitFor([this] {
                   m_output += m_process->readAllStandardOutput();
                   return m_output.startsWith("ready\n") || m_process->state() == QProcess::NotRunning;
               }) &&
               m_output.startsWith("ready\n");
    }

    // The addresses the player was asked to play, in order.
    QStringList opened()
    {
        if (m_process)
            m_output += m_process->readAllStandardOutput();
        QStringList addresses;
        for (const QByteArray& line : m_output.split('\n')) {
            if (line.startsWith("OpenUri "))
                addresses.append(QString::fromUtf8(line.mid(8)));
        }
        return addresses;
    }

    ~FakeMusicPlayer()
    {
        if (m_process) {
            m_process->kill();
            m_process->waitForFinished();
        }
    }

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};
