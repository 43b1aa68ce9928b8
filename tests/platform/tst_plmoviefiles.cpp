// Joining recorded segments with the real ffmpeg, and the time text of durations.
#include "MovieClips.h"
#include "PenloftTest.h"
#include "PlMovieFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestPlMovieFiles : public QObject
{
    Q_OBJECT

private slots:
    void joinsInOrderWhateverTheFolderIsCalled();
    void joinsWhatThereIsAndRefusesTheRest_data();
    void joinsWhatThereIsAndRefusesTheRest();
    void timeText_data();
    void timeText();
};

void TestPlMovieFiles::joinsInOrderWhateverTheFolderIsCalled()
{
    if (!MovieClips::ffmpegPresent())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir base;
    // The list ffmpeg reads quotes its paths: a quote in a name must not end the path.
    const QDir folder(base.filePath(QStringLiteral("it's a clip")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString red = folder.filePath(QStringLiteral("red.mov"));
    const QString blue = folder.filePath(QStringLiteral("blue.mov"));
    QVERIFY(MovieClips::makeColourClip(red, QStringLiteral("red"), 1.0));
    QVERIFY(MovieClips::makeColourClip(blue, QStringLiteral("blue"), 0.5));
    const QString joined = folder.filePath(QStringLiteral("joined.mov"));

    QString error;
    QVERIFY2(PlMovieFiles::joinMovies({blue, red}, joined, &error), qPrintable(error));

    QVERIFY(qAbs(PlMovieFiles::durationInSeconds(joined).value_or(0) - 1.5) < 0.15);
    QCOMPARE(MovieClips::frameColourAt(joined, 0.2).hue() / 10, QColor(Qt::blue).hue() / 10);
    QCOMPARE(MovieClips::frameColourAt(joined, 1.1).hue() / 10, QColor(Qt::red).hue() / 10);
    // Nothing is left beside the movie.
    QCOMPARE(
        folder.entryList(QDir::Files | QDir::Hidden),
        (QStringList{QStringLiteral("blue.mov"), QStringLiteral("joined.mov"), QStringLiteral("red.mov")}));
}

void TestPlMovieFiles::joinsWhatThereIsAndRefusesTheRest_data()
{
    QTest::addColumn<QStringList>("segments"); // "missing", "empty", "text", "clip"
    QTest::addColumn<bool>("outputExists");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<bool>("copyOfClip"); // the movie is the one clip, byte for byte
    QTest::newRow("one segment is the movie") << QStringList{QStringLiteral("clip")} << false << true << true;
    QTest::newRow("missing and empty segments add nothing")
        << QStringList{QStringLiteral("missing"), QStringLiteral("clip"), QStringLiteral("empty")} << false
        << true << true;
    QTest::newRow("nothing recorded")
        << QStringList{QStringLiteral("missing"), QStringLiteral("empty")} << false << false << false;
    QTest::newRow("segments that are no movies")
        << QStringList{QStringLiteral("text"), QStringLiteral("text")} << false << false << false;
    QTest::newRow("the movie exists already")
        << QStringList{QStringLiteral("clip")} << true << false << false;
}

void TestPlMovieFiles::joinsWhatThereIsAndRefusesTheRest()
{
    QFETCH(QStringList, segments);
    QFETCH(bool, outputExists);
    QFETCH(bool, joined);
    QFETCH(bool, copyOfClip);
    if (!MovieClips::ffmpegPresent())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir folder;
    QStringList paths;
    for (int i = 0; i < segments.size(); ++i) {
        const QString path = folder.filePath(QStringLiteral("%1.mov").arg(i));
        paths.append(path);
        const QString& kind = segments.at(i);
        if (kind == QLatin1String("clip")) {
            QVERIFY(MovieClips::makeColourClip(path, QStringLiteral("red"), 0.5));
        } else if (kind != QLatin1String("missing")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind == QLatin1String("text") ? "not a movie" : "");
        }
    }
    const QString output = folder.filePath(QStringLiteral("movie.mov"));
    if (outputExists) {
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }

    QString error;
    QCOMPARE(PlMovieFiles::joinMovies(paths, output, &error), joined);

    QCOMPARE(error.isEmpty(), joined);
    if (outputExists) {
        QFile kept(output);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
    } else {
        QCOMPARE(QFileInfo::exists(output), joined);
    }
    if (copyOfClip) {
        QFile clip(paths.at(segments.indexOf(QStringLiteral("clip"))));
        QFile movie(output);
        QVERIFY(clip.open(QIODevice::ReadOnly) && movie.open(QIODevice::ReadOnly));
        QCOMPARE(movie.readAll(), clip.readAll());
    }
    // A failed join leaves no half-written movie behind.
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
}

void TestPlMovieFiles::timeText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0.0 << QStringLiteral("0:00:00:00.000");
    QTest::newRow("seconds") << 5.4321 << QStringLiteral("0:00:00:05.432");
    QTest::newRow("rounding into the next second") << 59.9996 << QStringLiteral("0:00:01:00.000");
    QTest::newRow("hours") << 3725.5 << QStringLiteral("0:01:02:05.500");
    QTest::newRow("days") << 90061.25 << QStringLiteral("1:01:01:01.250");
}

void TestPlMovieFiles::timeText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(PlMovieFiles::timeText(seconds), text);
}

PENLOFT_TEST_MAIN(TestPlMovieFiles)
#include "tst_plmoviefiles.moc"
