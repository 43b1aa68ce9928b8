// Music-track links in the real editor: the link objects and their escaped paths, dropped
// tracks, the link picture, playing through a player on this test's own session bus, and
// finding a track whose file has moved.
#include "EditorTestSupport.h"
#include "FakeMusicPlayer.h"
#include "MovieClips.h"
#include "MusicPlayerBridge.h"
#include "PenloftTest.h"
#include "PlPropertyList.h"
#include "PlWorkspace.h"

#include <QBuffer>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>

using namespace EditorTest;

namespace {

// The start of an MP3 file: enough for its type to be read from its content.
void writeAudio(const QString& path)
{
    QFile file(path);
    // A failing QVERIFY returns from this helper alone: the failure is recorded, but the calling
    // test goes on to its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length 10 is given because the literal holds zero bytes; without it the array would end
    // at the first one, after four bytes.
    file.write(QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + QByteArray(512, '\0'));
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed when it goes out of scope, so the contents are on disk before the caller
    // uses the path.
    file.write(contents);
}

// The link is read from the character's format; a character without a link gives an empty string.
QString linkAt(TWEntryView* view, int index)
{
    return view->characterFormatAt(index).anchorHref();
}

QString pathOfLink(const QString& link)
{
    return QUrl::fromPercentEncoding(link.mid(7).toUtf8());
}

// The indexes of the link pictures in the view's text.
QList<int> linkPictures(TWEntryView* view)
{
    QList<int> found;
    // The plain text has one character for each position of the document, so an index into it
    // serves as a position for linkAt().
    const QString text = view->document()->toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        // A picture in the text stands as U+FFFC; the prefix of its link tells the track links
        // from other pictures.
        if (text.at(i) == QChar(0xFFFC) && linkAt(view, i).startsWith(QLatin1String("itns://")))
            found.append(i);
    }
    return found;
}

// Opens of the desktop's application, recorded while the object lives.
class DesktopOpens
{
public:
    // The handler takes the place of a real open, so a test that reaches the desktop's application
    // starts nothing; it keeps the address and reports success.
    DesktopOpens()
    {
        PlWorkspace::setOpenURLHandler([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    // The handler holds a pointer to this object, so it has to be taken out before the list it
    // appends to is gone.
    ~DesktopOpens() { PlWorkspace::setOpenURLHandler({}); }
    QList<QUrl> opened;
};

// An entry whose text links to a track file that is gone, shown in the editor.
struct EntryWithMovedTrack
{
    // Writes the entry straight to disk, reloads the library and selects the entry, so the editor
    // works on what was stored. The music folder is not touched here: a test sets it on the bridge
    // itself before it clicks the link.
    explicit EntryWithMovedTrack(Fixture& f)
    {
        PlAttributedString text(QStringLiteral("Listening:"));
        text.append(MusicPlayerBridge::sharedInstance()->linkForTrackWithEscapedPath(
            MusicPlayerBridge::escapedPath(gone), QStringLiteral("Song"), QStringLiteral("Anna"), {}));
        auto made = PFEntry::entryWithDate(QDate(2016, 6, 1), f.journal(), QStringLiteral("Session 1"));
        made->setData(QVariant::fromValue(text), 0);
        if (!made->saveEntryData())
            qWarning("could not save the test entry");
        // The entry is opened again by its package path, so the tests don't share the object that
        // wrote it.
        entry = PFEntry::entryByReferencingFile(made->packagePath());
        // A second entry gives a test somewhere to go when it has to leave the first one.
        other = f.makeEntry(QDate(2016, 6, 2), {QStringLiteral("elsewhere")});
        f.library()->reloadLibraryFromRootPath(f.root());
        f.select(entry);
        // The index stays usable as a check: it is -1 when the editor shows no track link, so a
        // test can stop before it clicks.
        index = linkPictures(f.view(0)).value(0, -1);
    }

    // Member initialisers run before the constructor's body, so the path is set when the body
    // builds the link from it, although it is declared further down.
    const QString gone = QStringLiteral("/gone/away/Song.mp3");
    std::shared_ptr<PFEntry> entry;
    std::shared_ptr<PFEntry> other;
    int index = -1;
};

// Two tracks of the name "Song" in the music folder, with their tags.
bool fillMusicFolder(const QString& folder)
{
    // The two files share their name and differ in folder and tags, so a search by file name finds
    // both. The tests count on "one" being offered before "two". The chain stops at the first step
    // that fails and returns false.
    const QDir root(folder);
    return root.mkpath(QStringLiteral("one")) && root.mkpath(QStringLiteral("two")) &&
           MovieClips::makeSoundFile(root.filePath(QStringLiteral("one/Song.mp3")), QStringLiteral("First"),
                                     QStringLiteral("Anna"), QStringLiteral("One")) &&
           MovieClips::makeSoundFile(root.filePath(QStringLiteral("two/Song.mp3")), QStringLiteral("Second"),
                                     QStringLiteral("Bo"), QStringLiteral("Two"));
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in "_data" and runs it once for each
// row of that table, with init() before each run. The tests build their own fixture, folders and
// player as locals, so a row starts without those of the row before.
class TestMusicPlayerBridge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void theCurrentTracksLinkHoldsItsEscapedPathAndPlaysIt_data();
    void theCurrentTracksLinkHoldsItsEscapedPathAndPlaysIt();
    void droppedTracksBecomeOneLinkEach();
    void thePictureShowsArtistAndTitleShortenedInTheMiddle_data();
    void thePictureShowsArtistAndTitleShortenedInTheMiddle();
    void onlyAudioFilesArePlayed_data();
    void onlyAudioFilesArePlayed();
    void aMovedTrackIsSearchedForInTheLibrary_data();
    void aMovedTrackIsSearchedForInTheLibrary();
    void aRelocatedLinkIsSavedLikeAnyEdit();
};

void TestMusicPlayerBridge::init()
{
    // The fake player is reached over the session bus, so without one the test is skipped rather
    // than failed.
    if (!FakeMusicPlayer::busAvailable())
        QSKIP("No session bus: run the tests through scripts/test-env.sh");
}

void TestMusicPlayerBridge::theCurrentTracksLinkHoldsItsEscapedPathAndPlaysIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << QStringLiteral("My Song.mp3");
    QTest::newRow("letters beyond ASCII") << QStringLiteral("Café – Ünïcode ♫.mp3");
    // In a URL "#" starts the fragment, "?" the query and "%" an escape, so each of them would cut
    // or change the path if it stood in the link unescaped.
    QTest::newRow("percent, hash and question mark") << QStringLiteral("100% #1?.mp3");
}

// Goes the whole way round: the player reports a track, the editor inserts a link to it, and a
// click on that link must send the same address back to the player.
void TestMusicPlayerBridge::theCurrentTracksLinkHoldsItsEscapedPathAndPlaysIt()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(name);
    writeAudio(path);
    FakeMusicPlayer running;
    FakeMusicPlayer::State state;
    state.url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    state.title = QStringLiteral("Title");
    state.artists = {QStringLiteral("Artist")};
    // The player has to be running with its track before the link is inserted, since the link is
    // made for the track it reports.
    QVERIFY(running.start(state));
    Fixture f;
    f.select(f.makeEntry(QDate(2016, 7, 1), {QStringLiteral("Music:")}));
    // The whole text is made bold first, so that the checks below can tell which inserted
    // characters take over its attributes and which do not.
    QTextCursor all(f.view(0)->document());
    all.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    all.mergeCharFormat(bold);
    f.view(0)->moveCursor(QTextCursor::End);

    f.manager()->mainSessionDelegate()->insertiTunesLink();

    // "Music:" fills indexes 0 to 5, so the inserted blank is at 6, the picture at 7 and the
    // closing blank at 8.
    QCOMPARE(f.shownText(0), QStringLiteral("Music: \uFFFC "));
    const PlAttributedString shown = f.view(0)->attributedText();
    // The blanks take the text's attributes; the picture carries the link and nothing else.
    QVERIFY(shown.attributesAt(6).bold);
    QVERIFY(shown.attributesAt(8).bold);
    PlCharAttributes picture = shown.attributesAt(7);
    const QString link = picture.link;
    QVERIFY(link.startsWith(QStringLiteral("itns:///")));
    // Each character must lie between 33 and 126, which leaves out blanks, control characters and
    // anything beyond ASCII; "é", two bytes in UTF-8, has to come as two percent escapes.
    for (const QChar c : link)
        QVERIFY2(c.unicode() > 32 && c.unicode() < 127, qPrintable(link));
    QCOMPARE(pathOfLink(link), path);
    QCOMPARE(picture.attachment->fileName, QStringLiteral("iTunes Link.tiff"));
    QImage image;
    QVERIFY(image.loadFromData(picture.attachment->contents, "TIFF"));
    QCOMPARE(image.size(), QSize(180, 40));
    // With the link and the attachment taken away, the rest must equal the default attributes,
    // which shows that the picture did not turn bold with the text.
    picture.link.clear();
    picture.attachment.reset();
    QCOMPARE(picture, PlCharAttributes());

    QVERIFY(f.manager()->mainSessionDelegate()->textViewClickedOnLink(f.view(0), link, 7));
    // The request travels over the bus, so the check keeps the event loop running until it
    // arrives.
    QTRY_COMPARE(running.opened(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
}

void TestMusicPlayerBridge::droppedTracksBecomeOneLinkEach()
{
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("a b.mp3"));
    const QString second = folder.filePath(QStringLiteral("ç.mp3"));
    const QString third = folder.filePath(QStringLiteral("c.mp3"));
    const auto track = [](const QString& location, const QString& name) {
        return QVariantMap{{QStringLiteral("Location"), location},
                           {QStringLiteral("Name"), name},
                           {QStringLiteral("Artist"), QStringLiteral("Someone")}};
    };
    // Keys in the order the links come; the one that is no local file is left out.
    const QVariantMap tracks{
        {QStringLiteral("101"),
         track(QStringLiteral("file://localhost") + MusicPlayerBridge::escapedPath(first),
               QStringLiteral("One"))},
        {QStringLiteral("102"),
         track(QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded), QStringLiteral("Two"))},
        {QStringLiteral("103"), track(QStringLiteral("http://example.com/song.mp3"), QStringLiteral("Web"))},
        {QStringLiteral("104"),
         track(QUrl::fromLocalFile(third).toString(QUrl::FullyEncoded), QStringLiteral("Three"))}};
    // The tracks travel as an XML property list under the bridge's own drag type, keyed by track
    // number.
    QMimeData data;
    data.setData(MusicPlayerBridge::trackDragType(),
                 PlPropertyList::toXml(QVariantMap{{QStringLiteral("Tracks"), tracks}}));
    Fixture f;
    f.select(f.makeEntry(QDate(2016, 7, 2), {QStringLiteral("Tracks:")}));
    TWEntryView* view = f.view(0);
    // The count includes the separator that ends the last paragraph: "Tracks:" has 7 characters
    // and a count of 8, so the end of the text is position 7.
    const int end = view->document()->characterCount() - 1;

    // The drop is aimed at the end of the text, in the viewport's coordinates, because the
    // viewport is the widget that gets the events.
    const QPointF point = view->viewportPointFromDocument(view->insertionPointDocumentRect(end).center());
    // The enter event comes before the drop, as in a real drag. Both are sent directly and handled
    // before sendEvent() returns, so the data can live on the stack.
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);

    // Each link brings a blank on either side, so two blanks stand between neighbours and the
    // pictures are at 8, 11 and 14.
    QCOMPARE(f.shownText(0), QStringLiteral("Tracks: \uFFFC  \uFFFC  \uFFFC "));
    QStringList paths;
    for (const int index : linkPictures(view))
        paths.append(pathOfLink(linkAt(view, index)));
    QCOMPARE(paths, (QStringList{first, second, third}));
    QVERIFY(f.marked());
}

void TestMusicPlayerBridge::thePictureShowsArtistAndTitleShortenedInTheMiddle_data()
{
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short artist and title") << QStringLiteral("Anna") << QStringLiteral("Song") << false;
    QTest::newRow("a long artist")
        << QStringLiteral("The Extraordinarily Long-Named Philharmonic Orchestra of Somewhere Far Away")
        << QStringLiteral("Song") << true;
    QTest::newRow("artist only") << QStringLiteral("Anna") << QString() << false;
    QTest::newRow("title only") << QString() << QStringLiteral("Song") << false;
}

void TestMusicPlayerBridge::thePictureShowsArtistAndTitleShortenedInTheMiddle()
{
    QFETCH(QString, artist);
    QFETCH(QString, title);
    QFETCH(bool, shortened);
    MusicPlayerBridge bridge;
    const QImage picture = bridge.imageForTrackWithTitle(title, artist);
    // With neither artist nor title the picture is the bare background, and a pixel that differs
    // from it must belong to drawn text.
    const QImage background = bridge.imageForTrackWithTitle(QString(), QString());
    QCOMPARE(picture.size(), QSize(180, 40));

    // The artist in the upper half of the text area, the title in the lower one.
    const auto drawnIn = [&](int top, int bottom) {
        // The bottom row is not included, and the scan starts to the right of the icon strip, so
        // the icon plays no part.
        for (int y = top; y < bottom; ++y) {
            for (int x = MusicPlayerBridge::iconStripWidth; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != background.pixel(x, y))
                    return true;
            }
        }
        return false;
    };
    // Of the 40 rows, 4 to 19 belong to the artist and 20 to 35 to the title; a missing one must
    // leave its band empty instead of the other moving into it.
    QCOMPARE(drawnIn(4, 20), !artist.isEmpty());
    QCOMPARE(drawnIn(20, 36), !title.isEmpty());

    // A text that fits comes back unchanged, so comparing it with the artist tells whether it was
    // shortened.
    const QString fitted = MusicPlayerBridge::fittedText(artist, MusicPlayerBridge::artistFont(), 180);
    QCOMPARE(fitted != artist, shortened);
    if (shortened) {
        const qsizetype dots = fitted.indexOf(QStringLiteral("..."));
        // The dots must begin in the middle half: in a text of 40 characters, at 11 to 29. A text
        // without dots gives -1 and fails here too.
        QVERIFY(dots > fitted.size() / 4 && dots < fitted.size() * 3 / 4);
        QVERIFY(artist.startsWith(fitted.left(dots)));
        // Skipping the three dots leaves the tail, which must be the artist's own ending, as the
        // part before the dots is its beginning.
        QVERIFY(artist.endsWith(fitted.mid(dots + 3)));
        // What is drawn is the shortened text.
        QCOMPARE(picture, bridge.imageForTrackWithTitle(title, fitted));
    }
}

void TestMusicPlayerBridge::onlyAudioFilesArePlayed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents"); // empty: a folder
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("playerRunning");
    QTest::addColumn<QString>("playedBy"); // "player", "desktop" or nothing
    const QByteArray audio = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + QByteArray(512, '\0');
    const QByteArray script("#!/bin/sh\necho hello\n");
    QTest::newRow("an audio file") << QStringLiteral("tune.mp3") << audio << false << true
                                   << QStringLiteral("player");
    QTest::newRow("an audio file, no player: the desktop's application")
        << QStringLiteral("tune.mp3") << audio << false << false << QStringLiteral("desktop");
    QTest::newRow("a script") << QStringLiteral("tune.sh") << script << false << false << QString();
    // The name promises sound but the content is a script: the content decides, so even a running
    // player must not get it.
    QTest::newRow("a script named as sound")
        << QStringLiteral("tune.mp3") << script << false << true << QString();
    QTest::newRow("a relative path") << QStringLiteral("tune.mp3") << audio << true << true << QString();
    QTest::newRow("a folder named as sound")
        << QStringLiteral("tune.mp3") << QByteArray() << false << true << QString();
}

void TestMusicPlayerBridge::onlyAudioFilesArePlayed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(bool, relative);
    QFETCH(bool, playerRunning);
    QFETCH(QString, playedBy);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(name);
    if (contents.isEmpty())
        QVERIFY(QDir().mkpath(path));
    else
        writeFile(path, contents);
    // The working directory belongs to the whole process, so the old one is kept to be put back.
    const QString previous = QDir::currentPath();
    // From here the bare name "tune.mp3" leads to a file that exists, so in the relative row the
    // refusal comes from the form of the path and not from a missing file.
    QDir::setCurrent(folder.path());
    FakeMusicPlayer running;
    if (playerRunning)
        QVERIFY(running.start({}));
    DesktopOpens desktop;
    Fixture f;
    f.select(f.makeEntry(QDate(2016, 7, 3), {QStringLiteral("x")}));
    const QString link =
        MusicPlayerBridge::linkPrefix() + MusicPlayerBridge::escapedPath(relative ? name : path);

    // The click counts as handled in every row, also where nothing may be played.
    QVERIFY(f.manager()->mainSessionDelegate()->textViewClickedOnLink(f.view(0), link, 0));

    // Put back before the checks, since a failing check leaves the function at once.
    QDir::setCurrent(previous);
    const QString address = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (playedBy == QLatin1String("player"))
        QTRY_COMPARE(running.opened(), QStringList{address});
    // Gives an unwanted or second request time to arrive; without the wait, the rows that expect
    // nothing could pass too early.
    QTest::qWait(50);
    QCOMPARE(running.opened().size(), playedBy == QLatin1String("player") ? 1 : 0);
    QCOMPARE(desktop.opened,
             playedBy == QLatin1String("desktop") ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
}

void TestMusicPlayerBridge::aMovedTrackIsSearchedForInTheLibrary_data()
{
    QTest::addColumn<bool>("library");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("linkedTo"); // relative to the music folder; empty: unchanged
    const QString notFound = QStringLiteral("File Not Found");
    const QString found = QStringLiteral("Found Track");
    // Here "Search" answers the first alert, "Try Again" declines one/Song.mp3 and "Correct" takes
    // two/Song.mp3: three answers for three alerts.
    QTest::newRow("Try Again, then Correct")
        << true
        << QStringList{QStringLiteral("Search"), QStringLiteral("Try Again"), QStringLiteral("Correct")}
        << QStringList{notFound, found, found} << QStringLiteral("two/Song.mp3");
    QTest::newRow("Cancel at a found track")
        << true << QStringList{QStringLiteral("Search"), QStringLiteral("Cancel")}
        << QStringList{notFound, found} << QString();
    QTest::newRow("Cancel instead of searching")
        << true << QStringList{QStringLiteral("Cancel")} << QStringList{notFound} << QString();
    // Once both tracks are declined the search has nothing left to offer, so a fourth alert
    // follows and the link stays as it was.
    QTest::newRow("every track declined")
        << true
        << QStringList{QStringLiteral("Search"), QStringLiteral("Try Again"), QStringLiteral("Try Again"),
                       QStringLiteral("OK")}
        << QStringList{notFound, found, found, QStringLiteral("Could Not Find File")} << QString();
    // The music folder stays empty in this row, so the search goes straight to its closing alert.
    QTest::newRow("nothing found") << false << QStringList{QStringLiteral("Search"), QStringLiteral("OK")}
                                   << QStringList{notFound, QStringLiteral("Could Not Find File")}
                                   << QString();
}

void TestMusicPlayerBridge::aMovedTrackIsSearchedForInTheLibrary()
{
    QFETCH(bool, library);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, titles);
    QFETCH(QString, linkedTo);
    if (!MovieClips::ffmpegPresent())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir music;
    if (library)
        QVERIFY(fillMusicFolder(music.path()));
    Fixture f;
    // The bridge is shared by the whole program, so the folder is set anew in each run and before
    // the click that searches it.
    MusicPlayerBridge::desktopBridge()->player()->setLibraryFolder(music.path());
    EntryWithMovedTrack shown(f);
    QVERIFY(shown.index >= 0);
    const QString before = linkAt(f.view(0), shown.index);
    PlAlertResponder alerts;
    // The answers are queued before the click because the alerts run inside it, one after the
    // other, and take them in this order.
    for (const QString& answer : answers)
        alerts.queueButton(answer);

    QVERIFY(f.manager()->mainSessionDelegate()->textViewClickedOnLink(f.view(0), before, shown.index));

    QCOMPARE(alertTitles(alerts), titles);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    QCOMPARE(alerts.alerts().constFirst().message,
             QStringLiteral("The music file \"Song.mp3\" appears to have been moved. Search for it?"));
    // A second alert with this title comes up only where the search found something; its text must
    // carry the tags of the first track, not just its file name.
    if (titles.size() > 1 && titles.at(1) == QLatin1String("Found Track"))
        QCOMPARE(alerts.alerts().at(1).message,
                 QStringLiteral("Found a track with title \"First\" from the album "
                                "\"One\" by the artist Anna. Is this the correct one?"));
    const QString after = linkAt(f.view(0), shown.index);
    QCOMPARE(after, linkedTo.isEmpty()
                        ? before
                        : MusicPlayerBridge::linkPrefix() +
                              MusicPlayerBridge::escapedPath(QDir(music.path()).filePath(linkedTo)));
    // The entry counts as edited exactly when the link was rewritten; cancelling or finding
    // nothing must leave it unmarked.
    QCOMPARE(f.marked(), !linkedTo.isEmpty());
}

void TestMusicPlayerBridge::aRelocatedLinkIsSavedLikeAnyEdit()
{
    if (!MovieClips::ffmpegPresent())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir music;
    QVERIFY(fillMusicFolder(music.path()));
    Fixture f;
    MusicPlayerBridge::desktopBridge()->player()->setLibraryFolder(music.path());
    EntryWithMovedTrack shown(f);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Search"));
    alerts.queueButton(QStringLiteral("Correct"));
    // "Correct" at the first offer settles on the first track found, so the link must now lead to
    // one/Song.mp3.
    QVERIFY(f.manager()->mainSessionDelegate()->textViewClickedOnLink(
        f.view(0), linkAt(f.view(0), shown.index), shown.index));
    const QString relocated =
        MusicPlayerBridge::linkPrefix() +
        MusicPlayerBridge::escapedPath(QDir(music.path()).filePath(QStringLiteral("one/Song.mp3")));
    QCOMPARE(linkAt(f.view(0), shown.index), relocated);

    // Leaving the entry asks to save the rewritten link, as after any edit.
    alerts.clear();
    alerts.queueButton(QStringLiteral("Save"));
    f.select(shown.other);
    // The one alert after clearing must be the save question, which shows that the rewritten link
    // counted as an unsaved change.
    QCOMPARE(alertTitles(alerts), QStringList{kQuestion});
    // Coming back shows the entry again, so the link checked next is the saved one and not what
    // was left in the view.
    f.select(shown.entry);
    QCOMPARE(linkAt(f.view(0), shown.index), relocated);
    // Reads the package from disk into a fresh entry, apart from the editor, to show that the new
    // link reached the file.
    QCOMPARE(PFEntry::entryByReferencingFile(shown.entry->packagePath())
                 ->dataForSessionAtIndex(0)
                 .value<PlAttributedString>()
                 .attributesAt(shown.index)
                 .link,
             relocated);
}

// The test class is declared in a source file, so the code moc makes for its Q_OBJECT has to be
// included here, after the class.
PENLOFT_TEST_MAIN(TestMusicPlayerBridge)
#include "tst_musicplayerbridge.moc"
