// The music player over MPRIS, against players this test starts on its own session bus, and the
// music folder as the player's library.
#include "FakeMusicPlayer.h"
#include "MovieClips.h"
#include "PenloftTest.h"
#include "PlMusicPlayer.h"
#include "PlWorkspace.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

// Qt Test runs the slots in the order declared and calls init() before each test function and data
// row. The fake players are locals of their test, so the test that expects no player depends on
// none being left on the bus.
class TestPlMusicPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void thePlayingPlayerIsTheOneAsked();
    void withoutAPlayerTheDesktopPlaysTheFile();
    void theLibraryIsSearchedByFileNameWithoutFollowingLinks();
    void theIconComesFromThePlayersDesktopEntry_data();
    void theIconComesFromThePlayersDesktopEntry();
};

void TestPlMusicPlayer::init()
{
    // A skip in init() keeps the test function from running, so without a bus the library search
    // is skipped too, although it starts no player.
    if (!FakeMusicPlayer::busAvailable())
        QSKIP("No session bus: run the tests through scripts/test-env.sh");
}

// The paused player starts first and its name sorts first, so taking the first name found would
// give alpha and fail. The choice has to come from the playback status.
void TestPlMusicPlayer::thePlayingPlayerIsTheOneAsked()
{
    FakeMusicPlayer paused;
    FakeMusicPlayer playing;
    FakeMusicPlayer::State first;
    first.name = QStringLiteral("alpha");
    first.status = QStringLiteral("Paused");
    first.title = QStringLiteral("Paused Song");
    first.url = QStringLiteral("file:///music/paused.mp3");
    FakeMusicPlayer::State second;
    second.name = QStringLiteral("beta");
    // No status is set here, so beta runs with the default of State, and the choice of beta
    // depends on that default.
    second.title = QStringLiteral("Café Song");
    second.artists = {QStringLiteral("Anna"), QStringLiteral("Bo")};
    second.album = QStringLiteral("Live");
    // %C3%A9 is the UTF-8 form of é and %20 a space. The track must give the decoded path, and
    // playFile() must turn that path back into this same address.
    second.url = QStringLiteral("file:///music/Caf%C3%A9%20Song.mp3");
    QVERIFY(paused.start(first));
    QVERIFY(playing.start(second));

    PlMusicPlayer player;
    QCOMPARE(player.playerName(), QStringLiteral("org.mpris.MediaPlayer2.beta"));
    const std::optional<PlMusicTrack> track = player.currentTrack();
    QVERIFY(track);
    QCOMPARE(track->name, QStringLiteral("Café Song"));
    QCOMPARE(track->artist, QStringLiteral("Anna, Bo"));
    QCOMPARE(track->album, QStringLiteral("Live"));
    QCOMPARE(track->location, QStringLiteral("/music/Café Song.mp3"));

    QVERIFY(player.playFile(QStringLiteral("/music/Café Song.mp3")));
    // The request reaches the fake player over the bus, so the comparison is retried while events
    // run. The paused player is checked afterwards, when the request is known to have arrived.
    QTRY_COMPARE(playing.opened(), QStringList{QStringLiteral("file:///music/Caf%C3%A9%20Song.mp3")});
    QVERIFY(paused.opened().isEmpty());
}

void TestPlMusicPlayer::withoutAPlayerTheDesktopPlaysTheFile()
{
    QList<QUrl> opened;
    // Records the address and answers true, as a desktop that accepted it would; playFile() is
    // expected to return true as well.
    PlWorkspace::setOpenURLHandler([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    PlMusicPlayer player;
    QVERIFY(!player.isRunning());
    QVERIFY(!player.currentTrack());
    QVERIFY(player.icon(30).isNull());
    QVERIFY(player.playFile(QStringLiteral("/music/song.mp3")));
    // The handler refers to the local list, so it is replaced before the comparison below, which
    // returns early on failure.
    PlWorkspace::setOpenURLHandler({});
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/music/song.mp3"))});
}

void TestPlMusicPlayer::theLibraryIsSearchedByFileNameWithoutFollowingLinks()
{
    if (!MovieClips::ffmpegPresent())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir music;
    const QDir root(music.path());
    // F is left out because it is created below as a link to A; a real folder of that name would
    // make the link fail.
    for (const char* folder : {"A", "B", "C", "D", "E", "G"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    QVERIFY(MovieClips::makeSoundFile(root.filePath(QStringLiteral("A/Song.mp3")), QStringLiteral("First"),
                                      QStringLiteral("Anna"), QStringLiteral("One")));
    // The lower-case name and the other extension must still match a search for "Song".
    QVERIFY(MovieClips::makeSoundFile(root.filePath(QStringLiteral("B/song.flac")), QStringLiteral("Second"),
                                      QStringLiteral("Bo"), QStringLiteral("Two")));
    // Begins with the searched name but is not equal to it, so a prefix match would wrongly add a
    // fourth result.
    QVERIFY(MovieClips::makeSoundFile(root.filePath(QStringLiteral("D/Song Remix.mp3")),
                                      QStringLiteral("Remix"), QStringLiteral("Anna"),
                                      QStringLiteral("One")));
    QVERIFY(MovieClips::makeSoundFile(root.filePath(QStringLiteral("G/Song.wav")), {}, {}, {}));
    // The base name matches, but a text file is not music and must stay out of the result.
    QFile text(root.filePath(QStringLiteral("C/Song.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.close();
    // This link to a file and the link to a folder below both lead back to A/Song.mp3. Following
    // either would list that song twice.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("A/Song.mp3")),
                        root.filePath(QStringLiteral("E/Song.mp3"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("A")), root.filePath(QStringLiteral("F"))));

    PlMusicPlayer player;
    player.setLibraryFolder(music.path());
    const QList<PlMusicTrack> found = player.searchLibrary(QStringLiteral("Song"));

    QStringList locations;
    for (const PlMusicTrack& track : found)
        locations.append(root.relativeFilePath(track.location));
    // The order is checked too: A, B, G.
    QCOMPARE(locations, (QStringList{QStringLiteral("A/Song.mp3"), QStringLiteral("B/song.flac"),
                                     QStringLiteral("G/Song.wav")}));
    QCOMPARE(found.at(0).name, QStringLiteral("First"));
    QCOMPARE(found.at(0).artist, QStringLiteral("Anna"));
    QCOMPARE(found.at(0).album, QStringLiteral("One"));
    QCOMPARE(found.at(1).name, QStringLiteral("Second"));
    // A file without tags is named after itself.
    QCOMPARE(found.at(2).name, QStringLiteral("Song"));
    QVERIFY(player.searchLibrary(QStringLiteral("Nothing")).isEmpty());
}

void TestPlMusicPlayer::theIconComesFromThePlayersDesktopEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("icon");
    QTest::newRow("the player's own entry") << QStringLiteral("fakeplayer") << true;
    // The test writes a valid entry at that place as well, so a missing file cannot be the reason
    // for the empty icon.
    QTest::newRow("an entry that names a path is not read") << QStringLiteral("../../fakeplayer") << false;
    QTest::newRow("no entry") << QString() << false;
}

void TestPlMusicPlayer::theIconComesFromThePlayersDesktopEntry()
{
    QFETCH(QString, entry);
    QFETCH(bool, icon);
    // The two steps up in "../../" lead from here to the parent of the user's data folder, so the
    // test writes outside the applications folder too.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QVERIFY(QDir().mkpath(applications));
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString picturePath = QDir(applications).filePath(QStringLiteral("fakeplayer.png"));
    QVERIFY(picture.save(picturePath));
    // The same entry where a name with ".." would lead.
    for (const QString& name :
         {QStringLiteral("fakeplayer.desktop"), QStringLiteral("../../fakeplayer.desktop")}) {
        QFile desktop(QDir(applications).filePath(name));
        QVERIFY(desktop.open(QIODevice::WriteOnly));
        // An absolute icon path needs no icon theme. The QFile goes out of scope on each pass,
        // which flushes and closes the entry before the player is asked.
        desktop.write("[Desktop Entry]\nType=Application\nName=Fake\nIcon=" + picturePath.toUtf8() + "\n");
    }

    FakeMusicPlayer running;
    FakeMusicPlayer::State state;
    state.desktopEntry = entry;
    QVERIFY(running.start(state));
    const QImage shown = PlMusicPlayer().icon(30);
    QCOMPARE(!shown.isNull(), icon);
    if (icon) {
        // The 64 pixel picture has to be scaled to the size asked for. It is one solid colour, so
        // the middle pixel stays red whatever the scaling method.
        QCOMPARE(shown.size(), QSize(30, 30));
        QCOMPARE(shown.pixelColor(15, 15), QColor(Qt::red));
    }
}

PENLOFT_TEST_MAIN(TestPlMusicPlayer)
#include "tst_plmusicplayer.moc"
