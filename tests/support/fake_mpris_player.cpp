// A music player on the session bus for the tests: it takes the name
// "org.mpris.MediaPlayer2.<name>", serves the MPRIS properties it was given on its command line
// and writes a line "OpenUri <address>" to its standard output for every file it is asked to
// play. It prints "ready" once its name is on the bus.
//
//   fake_mpris_player --name N [--status Playing|Paused|Stopped] [--desktop-entry E]
//                     [--url U] [--title T] [--artist A]... [--album B]
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

struct PlayerState
{
    QString status = QStringLiteral("Stopped");
    QString desktopEntry;
    QVariantMap metadata;
};

} // namespace

class RootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)

public:
    RootAdaptor(QObject* parent, const PlayerState& state) : QDBusAbstractAdaptor(parent), m_state(state) {}
    QString identity() const { return QStringLiteral("Fake Player"); }
    QString desktopEntry() const { return m_state.desktopEntry; }

private:
    const PlayerState& m_state;
};

class PlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)

public:
    PlayerAdaptor(QObject* parent, const PlayerState& state) : QDBusAbstractAdaptor(parent), m_state(state) {}
    QString playbackStatus() const { return m_state.status; }
    QVariantMap metadata() const { return m_state.metadata; }

public slots:
    void OpenUri(const QString& address)
    {
        std::printf("OpenUri %s\n", address.toUtf8().constData());
        std::fflush(stdout);
    }

private:
    const PlayerState& m_state;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PlayerState state;
    QString name;
    QStringList artists;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& option = arguments.at(i);
        const QString& value = arguments.at(i + 1);
        if (option == QLatin1String("--name"))
            name = value;
        else if (option == QLatin1String("--status"))
            state.status = value;
        else if (option == QLatin1String("--desktop-entry"))
            state.desktopEntry = value;
        else if (option == QLatin1String("--url"))
            state.metadata.insert(QStringLiteral("xesam:url"), value);
        else if (option == QLatin1String("--title"))
            state.metadata.insert(QStringLiteral("xesam:title"), value);
        else if (option == QLatin1String("--album"))
            state.metadata.insert(QStringLiteral("xesam:album"), value);
        else if (option == QLatin1String("--artist"))
            artists.append(value);
    }
    if (!artists.isEmpty())
        state.metadata.insert(QStringLiteral("xesam:artist"), artists);

    QObject player;
    new RootAdaptor(&player, state);
    new PlayerAdaptor(&player, state);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (name.isEmpty() || !bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player) ||
        !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + name)) {
        std::fprintf(stderr, "fake_mpris_player: could not take its name on the session bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_mpris_player.moc"
