/*
 * Exercises the controller of a thumbnail grid, and the desktop entry reader beside it, against
 * real files in a temporary folder. Most tests write pictures, hand their paths to a controller,
 * act as the grid would when it reports a drop, a rename or a drag, and then compare the
 * controller's path list, the grid's cells and the folder on disk. A fill runs in the background
 * and ends on this thread, so its results may be read only after waiting with the event loop
 * running. The trash function, the application launcher, the image allocation limit and the
 * default locale are shared by the whole process, so a test that replaces one puts it back. The
 * program also starts itself a second time with a special argument, to destroy an application in
 * the middle of a fill.
 */
#include "FileDragData.h"
#include "HostileFiles.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlFlatRtfd.h"
#include "PlRtfd.h"
#include "TWKDesktopEntry.h"
#include "TWKThumbCell.h"
#include "TWKThumbControl.h"
#include "TWKThumbMatrix.h"

#include <QAction>
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

// Milliseconds. Waiting ends as soon as the condition holds, so the generous value costs time only
// when something hangs.
constexpr int fillTimeout = 20000;

// Creates the parent folders first, so callers can name files in folders that do not exist yet. A
// failed open or a short write gives false; the file is closed when it goes out of scope.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives a marker text, so that it does not compare equal to an empty
// file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Encodes a picture of one flat colour in memory. The flat colour lets a test recognise the
// picture later from a pixel or a mean, and the same bytes can serve as file contents, as pasted
// data or as the expected result.
QByteArray pictureBytes(const QSize& size, QColor colour, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool writePicture(const QString& path, const QSize& size, QColor colour, const char* format = "PNG")
{
    return writeFile(path, pictureBytes(size, colour, format));
}

// Reduces paths to their file names in the same order, so expected lists need not contain the
// temporary folder.
QStringList names(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths)
        result.append(QFileInfo(path).fileName());
    return result;
}

// Lists folders and hidden files as well, so that a leftover temporary file or a stray directory
// also shows up in a comparison. The result is sorted by name, not by the order of the
// controller's list.
QStringList folderNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The mean colour of an image.
QColor meanColour(const QImage& image)
{
    // Smooth scaling to a single pixel blends the whole image into it, which leaves the averaging
    // to Qt.
    const QImage small = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.pixelColor(0, 0);
}

// How far two images of one size are apart, per pixel and channel on average.
double difference(const QImage& a, const QImage& b)
{
    // Images of different sizes count as further apart than any two of equal size can be, since
    // those differ by 255 at most.
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            sum += qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue());
        }
    }
    // Three channels are summed per pixel, hence the 3. Two images that differ by 30 in red alone
    // on every pixel are 30 / 3 = 10 apart.
    return sum / (3.0 * a.width() * a.height());
}

// A flat RTFD blob written by hand, so that its names can be anything.
QByteArray flatRtfdBlob(const QList<QPair<QByteArray, QByteArray>>& files)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    // Byte order matters for the numbers below: a count of 2 goes out as 00 00 00 02.
    stream.setByteOrder(QDataStream::BigEndian);
    // Raw writing adds no length prefix, which streaming a QByteArray would do. The signature is
    // one byte, six letters and a newline, hence 8.
    stream.writeRawData("\x89PLRTFD\n", 8);
    stream << quint16(1) << quint32(files.size());
    for (const auto& [name, bytes] : files) {
        // Each name and each content is preceded by its length in 32 bits and has no terminator.
        // The name ".." is written as the number 2 followed by two dots, and nothing here checks
        // or cleans it.
        stream << quint32(name.size());
        stream.writeRawData(name.constData(), int(name.size()));
        stream << quint32(bytes.size());
        stream.writeRawData(bytes.constData(), int(bytes.size()));
    }
    return blob;
}

PlAttributedString textWithAttachment(const QString& name, const QByteArray& bytes)
{
    // Some words stand before the attachment, so the text is not made up of the picture alone.
    PlAttributedString text(QStringLiteral("A picture: "));
    text.appendAttachment(std::make_shared<PlTextAttachment>(PlTextAttachment{name, bytes}));
    return text;
}

// The RTF of a text whose one attachment is called `reference`.
QByteArray rtfReferring(const QString& reference)
{
    // Lets the real writer produce the RTF and then swaps the attachment's name in the finished
    // bytes, so the rest of the markup stays as the writer made it. The picture's content "x" is
    // irrelevant because only the RTF is kept. If no package could be made, the result is empty.
    const std::optional<PlRtfd::Package> package =
        PlRtfd::packageFromText(textWithAttachment(QStringLiteral("placeholder.png"), "x"));
    QByteArray rtf = package ? package->textFile() : QByteArray();
    rtf.replace("placeholder.png", reference.toUtf8());
    return rtf;
}

// A grid and its controller over a folder, the grid's viewport `width` wide.
struct Grid
{
    // Members are destroyed in reverse order, so the controller, which was given a plain pointer
    // to the grid, goes before the grid unless a test resets them by hand.
    std::unique_ptr<TWKThumbMatrix> matrix;
    std::unique_ptr<TWKThumbControl> control;

    TWKThumbCell* cell(int position) const { return matrix->cellAtPosition(position); }
    // Reads the names from the cells and not from the controller's list, so a test can tell what
    // the grid shows. Blank cells that fill up the last row appear as empty strings.
    QStringList cellNames() const
    {
        QStringList result;
        for (const TWKThumbCell* cell : matrix->cells())
            result.append(cell->trueStringValue());
        return result;
    }
};

// Returns while the first fill is still running; call waitForFill before looking at cells. Pass
// false for setUp to change settings before the first fill, and then call setUpMatrix yourself.
Grid makeGrid(const QString& folder, const QStringList& paths, int width = 300, bool setUp = true)
{
    Grid grid;
    grid.matrix = std::make_unique<TWKThumbMatrix>();
    // The scroll bar and both frame edges are added on top, so that the viewport keeps the wanted
    // width even with the scroll bar showing. With 300, three columns come out exactly 100 wide.
    grid.matrix->resize(
        width + grid.matrix->verticalScrollBar()->sizeHint().width() + 2 * grid.matrix->frameWidth(), 400);
    grid.matrix->show();
    grid.control = std::make_unique<TWKThumbControl>();
    grid.control->setThumbMatrix(grid.matrix.get());
    grid.control->setParentDirectory(folder);
    grid.control->setThumbPaths(paths);
    // The grid, folder and paths are all set by now, because this call starts a fill from them.
    if (setUp)
        grid.control->setUpMatrix();
    return grid;
}

// Waiting in the event loop is what lets the fill finish, since its end is handled on this thread;
// a plain sleep would leave it busy. Gives false on timeout, so wrap the call in QVERIFY.
bool waitForFill(const TWKThumbControl& control)
{
    return QTest::qWaitFor([&] { return !control.matrixIsBusy(); }, fillTimeout);
}

using FileDragData::filesData;

} // namespace

// Each test, and each row of a data-driven test, starts with a new empty folder. Functions ending
// in _data supply the rows for the test of the same name.
class TestThumbControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> scratch;
    // Lies one level below the scratch folder, so that tests can look beside it for files that
    // were written outside it.
    QString folder;

    // Writes pictures of 160 x 120 and returns their full paths in the given order. Colours follow
    // the position in this one call, so the first is red, the second green, and the seventh red
    // again. The content is PNG whatever the name says, and an existing file of that name is
    // written over.
    QStringList makePictures(const QStringList& fileNames)
    {
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
        QStringList paths;
        for (qsizetype i = 0; i < fileNames.size(); ++i) {
            const QString path = folder + QLatin1Char('/') + fileNames.at(i);
            writePicture(path, QSize(160, 120), colours.at(i % colours.size()));
            paths.append(path);
        }
        return paths;
    }

private slots:
    void init()
    {
        scratch = std::make_unique<QTemporaryDir>();
        folder = scratch->path() + QStringLiteral("/Pictures");
        QVERIFY(QDir().mkpath(folder));
    }
    // Destroying the QTemporaryDir deletes the whole tree, including what a test put beside the
    // picture folder.
    void cleanup() { scratch.reset(); }

    void layoutFitsColumnsBetweenTheBounds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("side");
        // The expected columns agree with the square root of the count, rounded up, as a starting
        // point: ten pictures give 4, and 500 / 4 = 125 lies between the bounds of 60 and 160.
        QTest::newRow("ten pictures, 500 wide") << 10 << 500.0 << 0.0 << 4 << 125.0;
        // Without pictures there are no columns to divide the width by, and the side is the
        // maximum.
        QTest::newRow("no pictures") << 0 << 500.0 << 0.0 << 0 << 160.0;
        // Four columns would be 200 / 4 = 50 wide, below the minimum of 60. Three give 66.7, which
        // is enough.
        QTest::newRow("narrow: fewer columns until the minimum") << 10 << 200.0 << 0.0 << 3 << 200.0 / 3;
        // At least one column stays, even though its 30 falls short of the minimum.
        QTest::newRow("very narrow: one column narrower than the minimum") << 10 << 30.0 << 0.0 << 1 << 30.0;
        // Two columns could each be 500 wide, but the side stops at 160 and the rest of the width
        // stays empty.
        QTest::newRow("wide: capped at the maximum") << 2 << 1000.0 << 0.0 << 2 << 160.0;
        QTest::newRow("one picture, wide") << 1 << 500.0 << 0.0 << 1 << 160.0;
        // Spacing is charged once per column: (300 - 3 * 10) / 3 = 90.
        QTest::newRow("spacing counts") << 9 << 300.0 << 10.0 << 3 << 90.0;
    }
    void layoutFitsColumnsBetweenTheBounds()
    {
        QFETCH(int, count);
        QFETCH(double, width);
        QFETCH(double, spacing);
        QFETCH(int, columns);
        QFETCH(double, side);
        // The layout is a static calculation, so it needs neither a grid nor files. The last two
        // arguments are the smallest and largest side.
        const TWKThumbControl::Layout layout =
            TWKThumbControl::layoutForWidth(count, width, spacing, 60, 160);
        QCOMPARE(layout.columns, columns);
        // The side can be a fraction such as 200 / 3, so it is compared with a tolerance.
        QVERIFY(qAbs(layout.side - side) < 1e-9);
    }

    void fillOfFivePicturesInThreeColumns()
    {
        const QStringList paths = makePictures({"a.png", "b.png", "c.png", "d.png", "e.png"});
        Grid grid = makeGrid(folder, paths);
        // No events have been processed since the fill began, so it must still count as running
        // here.
        QVERIFY(grid.control->matrixIsBusy());
        QVERIFY(waitForFill(*grid.control));
        QVERIFY(grid.control->matrixIsInitialised());
        QCOMPARE(grid.matrix->columnCount(), 3);
        QCOMPARE(grid.matrix->rowCount(), 2);
        QCOMPARE(grid.matrix->cellSize(), QSize(100, 100));
        // Five pictures in three columns need two rows, which leaves a sixth cell with no name.
        QCOMPARE(grid.cellNames(), (QStringList{"a.png", "b.png", "c.png", "d.png", "e.png", ""}));
        for (int position = 0; position < 5; ++position) {
            const QImage thumbnail = grid.cell(position)->image();
            QVERIFY(!thumbnail.isNull());
            QCOMPARE(thumbnail.size(), QSize(100, 75)); // 160 x 120 fitted into 100 x 100
            QCOMPARE(grid.cell(position)->toolTip(), names(paths).at(position));
            QVERIFY(grid.cell(position)->flags() & Qt::ItemIsEnabled);
        }
        // The point (50, 37) is about the middle of a 100 x 75 thumbnail. The threshold leaves
        // room for small colour changes from scaling and encoding.
        QVERIFY(grid.cell(0)->image().pixelColor(50, 37).red() > 200); // a.png is red
        QVERIFY(grid.cell(5)->image().isNull());
        // A blank cell is disabled, so that the user cannot select a cell that has no file behind
        // it.
        QVERIFY(!(grid.cell(5)->flags() & Qt::ItemIsEnabled));

        // A shorter list removes the rows it no longer needs; an empty one leaves none.
        grid.control->setThumbPaths(paths.mid(0, 2));
        // Setting the paths does not refill the grid by itself; refresh does that.
        grid.control->refresh();
        QVERIFY(waitForFill(*grid.control));
        QCOMPARE(grid.matrix->rowCount(), 1);
        grid.control->setThumbPaths({});
        grid.control->refresh();
        QVERIFY(waitForFill(*grid.control));
        QCOMPARE(grid.matrix->rowCount(), 0);
    }

    void refreshesDuringAFillFoldIntoOneAfterIt()
    {
        const QStringList paths = makePictures({"a.png", "b.png", "c.png", "d.png"});
        Grid grid = makeGrid(folder, paths.mid(0, 2));
        // The grid already has its columns for two pictures before the first fill has ended.
        QCOMPARE(grid.matrix->columnCount(), 2);
        // The fill ends on this thread, so it is still running until events are processed.
        grid.control->setThumbPaths(paths.mid(0, 3));
        grid.control->refresh();
        grid.control->setThumbPaths(paths);
        grid.control->refresh();
        QVERIFY(grid.control->matrixIsBusy());
        QVERIFY(waitForFill(*grid.control));
        // The single wait above has to cover both the running fill and the one that follows it.
        // The result is the list of four that was set last, not the list of three from the first
        // refresh.
        QCOMPARE(grid.cellNames(), (QStringList{"a.png", "b.png", "c.png", "d.png"}));
    }

    void renameOfACellThatShowsAnotherFileIsRefused()
    {
        const QStringList paths = makePictures({"a.png", "b.png"});
        Grid grid = makeGrid(folder, paths);
        QVERIFY(waitForFill(*grid.control));
        // The list gained a file in front; the grid has not been refilled yet.
        grid.control->setThumbPaths(makePictures({"new.png"}) + paths);
        // Cell 1 still shows b.png, while index 1 of the new list (new, a, b) is a.png. Renaming
        // by index alone would change a file the user is not looking at, so nothing may happen.
        grid.control->thumbMatrixChangedNameOfImageAtIndex(grid.matrix.get(), 1, QStringLiteral("renamed"));
        QCOMPARE(folderNames(folder), (QStringList{"a.png", "b.png", "new.png"}));
        grid.control->refresh();
        QVERIFY(waitForFill(*grid.control));
        // After the refill, cell 1 and index 1 both mean a.png, and the same call goes through.
        grid.control->thumbMatrixChangedNameOfImageAtIndex(grid.matrix.get(), 1, QStringLiteral("renamed"));
        QCOMPARE(folderNames(folder), (QStringList{"b.png", "new.png", "renamed.png"}));
    }

    void showingNamesRefreshesOnlyAfterTheFirstFill()
    {
        const QStringList paths = makePictures({"a.png", "b.png"});
        Grid grid = makeGrid(folder, paths, 300, false);
        grid.control->setDisplayFilenames(true);
        // Before setUpMatrix the setting is merely stored. Starting a fill here would run it
        // before the owner asked for one.
        QVERIFY(!grid.control->matrixIsBusy());
        grid.control->setDisplayFilenames(false);
        grid.control->setUpMatrix();
        QVERIFY(waitForFill(*grid.control));
        // Two pictures take two columns, and 300 / 2 = 150.
        QCOMPARE(grid.cell(0)->thumbSize(), QSizeF(150, 150));
        grid.control->setDisplayFilenames(true);
        QVERIFY(grid.control->matrixIsBusy());
        QVERIFY(waitForFill(*grid.control));
        // With names shown, the label takes 21 of the 150 pixels of height and the width stays as
        // it was.
        QCOMPARE(grid.cell(0)->thumbSize(), QSizeF(150, 129));
        QVERIFY(grid.cell(0)->drawsLabel());
    }

    void droppedFilesAreCopiedUnderFreeNames()
    {
        const QStringList paths = makePictures({"a.png", "b.png"});
        const QString elsewhere = scratch->path() + QStringLiteral("/elsewhere");
        QVERIFY(writePicture(elsewhere + "/a.png", QSize(20, 20), Qt::black));
        QVERIFY(writeFile(elsewhere + "/notes.txt", "words"));
        QVERIFY(writePicture(elsewhere + "/SHOUT.JPG", QSize(20, 20), Qt::black, "JPEG"));
        // Kept from before the drops, to show afterwards that the a.png from elsewhere did not
        // replace this one.
        const QByteArray original = readFile(paths.at(0));
        Grid grid = makeGrid(folder, paths);
        QVERIFY(waitForFill(*grid.control));

        std::unique_ptr<QMimeData> drop(filesData({elsewhere + "/a.png", elsewhere + "/notes.txt"}));
        // The name a.png is taken, so the copy becomes a_1.png and goes in at index 1, before
        // b.png. The text file in the same drop is passed over without stopping the picture.
        grid.control->thumbMatrixAcceptedDataFromPasteboard(grid.matrix.get(), drop.get(), 1);
        // An index past the end appends. By now a_1.png is taken too, so this copy becomes
        // a_2.png.
        grid.control->thumbMatrixAcceptedDataFromPasteboard(grid.matrix.get(), drop.get(), 99);
        std::unique_ptr<QMimeData> shout(filesData({elsewhere + "/SHOUT.JPG"}));
        grid.control->thumbMatrixAcceptedDataFromPasteboard(grid.matrix.get(), shout.get(), 0);
        // The list keeps the order of insertion: SHOUT.JPG went to the front last and pushed the
        // others back by one. Its capital extension counts as a picture.
        QCOMPARE(names(grid.control->thumbPaths()),
                 (QStringList{"SHOUT.JPG", "a.png", "a_1.png", "b.png", "a_2.png"}));
        QCOMPARE(readFile(paths.at(0)), original); // nothing written over
        QCOMPARE(readFile(folder + "/a_1.png"), readFile(elsewhere + "/a.png"));
        QVERIFY(!QFile::exists(folder + "/notes.txt"));
        QCOMPARE(folderNames(folder), (QStringList{"SHOUT.JPG", "a.png", "a_1.png", "a_2.png", "b.png"}));
        // A copy should be as readable as an ordinary new file. One made by way of a private
        // temporary file could keep permissions for the owner alone.
        QCOMPARE(QFileInfo(folder + "/a_1.png").permissions() & QFile::ReadOther, QFile::ReadOther);
        QVERIFY(waitForFill(*grid.control));
        // Five pictures in three columns leave a blank sixth cell, which is cut off before
        // comparing.
        QCOMPARE(grid.cellNames().mid(0, 5), names(grid.control->thumbPaths()));
    }

    void droppedPipesAreNotCopied()
    {
        const QString elsewhere = scratch->path() + QStringLiteral("/elsewhere");
        QVERIFY(writePicture(elsewhere + "/real.png", QSize(20, 20), Qt::black));
        // A writer stands behind the pipe: a copy that opened it would get a picture's bytes.
        HostileFiles::FedPipe pipe(elsewhere + "/pipe.png", pictureBytes(QSize(20, 20), Qt::red));
        QVERIFY(pipe.isMade());
        Grid grid = makeGrid(folder, {});
        QVERIFY(waitForFill(*grid.control));
        std::unique_ptr<QMimeData> drop(filesData({elsewhere + "/pipe.png", elsewhere + "/real.png"}));
        // An index of -1 appends. The pipe comes first in the drop, so this also shows that
        // skipping it does not end the loop over the files.
        grid.control->thumbMatrixAcceptedDataFromPasteboard(grid.matrix.get(), drop.get(), -1);
        QCOMPARE(names(grid.control->thumbPaths()), QStringList{"real.png"});
        QCOMPARE(folderNames(folder), QStringList{"real.png"});
        // The name ends in .png, so the extension alone would let the pipe through. A count of
        // zero shows that it was left unread, and not read and then thrown away.
        QCOMPARE(pipe.feeds(), 0);
    }

    void pastedPicturesBecomeNumberedJpegs()
    {
        Grid grid = makeGrid(folder, {});
        QVERIFY(waitForFill(*grid.control));
        QMimeData tiff;
        // Data pasted as TIFF has no file name, so the controller has to choose one, and it stores
        // the picture as JPEG.
        tiff.setData(QStringLiteral("image/tiff"), pictureBytes(QSize(40, 30), Qt::blue, "TIFF"));
        grid.control->thumbMatrixAcceptedDataFromPasteboard(grid.matrix.get(), &tiff, -1);
        QMimeData image;
        // This picture comes as a ready QImage and not as encoded bytes, which is the other form a
        // paste can take.
        image.setImageData(QImage(QSize(10, 10), QImage::Format_RGB32));
        grid.control->thumbMatrixAcceptedDataFromPasteboard(grid.matrix.get(), &image, -1);
        // The second picture finds image.jpg taken and gets the next free number.
        QCOMPARE(names(grid.control->thumbPaths()), (QStringList{"image.jpg", "image_1.jpg"}));
        QImageReader reader(folder + "/image.jpg");
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // The stored file keeps the pasted size of 40 x 30; it is the picture and not a thumbnail
        // of it.
        QCOMPARE(reader.size(), QSize(40, 30));
        QVERIFY(waitForFill(*grid.control));
        QCOMPARE(grid.cellNames(), (QStringList{"image.jpg", "image_1.jpg"}));
    }

    void reorderMovesTheDraggedBlock_data()
    {
        QTest::addColumn<QStringList>("dragged");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("order");
        // The index counts places in the list as it was before the move. Taking a out leaves b c d
        // e, and because a stood before index 3 the target becomes 3 - 1 = 2, between c and d.
        QTest::newRow("first to index 3") << QStringList{"a"} << 3 << QStringList{"b", "c", "a", "d", "e"};
        QTest::newRow("after the last appends")
            << QStringList{"a"} << 5 << QStringList{"b", "c", "d", "e", "a"};
        QTest::newRow("to the front") << QStringList{"d"} << 0 << QStringList{"d", "a", "b", "c", "e"};
        // Nothing dragged stands before index 1, so the index is used unchanged.
        QTest::newRow("backwards") << QStringList{"e"} << 1 << QStringList{"a", "e", "b", "c", "d"};
        // Both b and c stand before index 4, so the block lands at 4 - 2 = 2 in what remains, a d
        // e.
        QTest::newRow("two together") << QStringList{"b", "c"} << 4 << QStringList{"a", "d", "b", "c", "e"};
        // Only b stands before the index: the block goes to 3 - 1, not 3 - 2.
        QTest::newRow("apart, one before and one at the index")
            << QStringList{"b", "d"} << 3 << QStringList{"a", "c", "b", "d", "e"};
        QTest::newRow("apart, both before")
            << QStringList{"a", "c"} << 4 << QStringList{"b", "d", "a", "c", "e"};
    }
    void reorderMovesTheDraggedBlock()
    {
        QFETCH(QStringList, dragged);
        QFETCH(int, index);
        QFETCH(QStringList, order);
        const QStringList paths = makePictures({"a", "b", "c", "d", "e"});
        TWKThumbControl control;
        control.setThumbPaths(paths);
        QStringList draggedPaths;
        for (const QString& name : dragged)
            draggedPaths.append(folder + QLatin1Char('/') + name);
        // No grid is attached and none is passed, so what is tested is the change to the list
        // alone.
        control.thumbMatrixDraggedFiles(nullptr, draggedPaths, index);
        QCOMPARE(names(control.thumbPaths()), order);
    }

    void renameKeepsTheFileInItsFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // The typed text is a name without its extension; the extension comes from the file. Rows
        // that expect a.png again are refusals, where both the file and the list must stay as they
        // were.
        QTest::newRow("new name keeps the extension") << "a.png"
                                                      << "b"
                                                      << "b.png";
        QTest::newRow("no extension stays without") << "plain"
                                                    << "other"
                                                    << "other";
        QTest::newRow("a slash would leave the folder") << "a.png"
                                                        << "x/y"
                                                        << "a.png";
        QTest::newRow("a parent step would leave the folder") << "a.png"
                                                              << "../x"
                                                              << "a.png";
        QTest::newRow("two dots") << "a.png"
                                  << ".."
                                  << "a.png";
        QTest::newRow("one dot") << "a.png"
                                 << "."
                                 << "a.png";
        QTest::newRow("empty") << "a.png"
                               << ""
                               << "a.png";
        // Path calls of the system end at a NUL, so "x" would be used in place of the name that
        // was typed. A string literal would end there as well, hence the joining of pieces.
        QTest::newRow("NUL") << "a.png" << QString(QStringLiteral("x") + QChar(0) + QStringLiteral("y"))
                             << "a.png";
        // The extension is added before the name is looked up, so "taken" meets taken.png, which
        // exists in every row.
        QTest::newRow("onto an existing file") << "a.png"
                                               << "taken"
                                               << "a.png";
    }
    void renameKeepsTheFileInItsFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        const QStringList paths = makePictures({file, "taken.png"});
        // Contents are read before the rename, because afterwards a name alone would not show
        // whether one file had replaced the other.
        const QByteArray takenBytes = readFile(paths.at(1));
        const QByteArray fileBytes = readFile(paths.at(0));
        TWKThumbControl control;
        control.setParentDirectory(folder);
        control.setThumbPaths(paths);
        control.thumbMatrixChangedNameOfImageAtIndex(nullptr, 0, typed);
        QCOMPARE(control.thumbPaths().at(0), folder + QLatin1Char('/') + result);
        QCOMPARE(readFile(folder + QLatin1Char('/') + result), fileBytes);
        QCOMPARE(readFile(paths.at(1)), takenBytes);
        // Still exactly two files: the rename left neither a copy nor an empty file behind.
        QCOMPARE(folderNames(folder).size(), 2);
        // Nothing may have appeared beside the picture folder, which is where "../x" would lead.
        QCOMPARE(folderNames(scratch->path()), QStringList{"Pictures"});
    }

    void pastedRichTextWritesItsPicturesInsideTheFolder()
    {
        QVERIFY(writePicture(folder + "/photo.png", QSize(8, 8), Qt::red));
        // The existing picture is red and the pasted one green, so writing one over the other
        // would change these bytes.
        const QByteArray existing = readFile(folder + "/photo.png");
        Grid grid = makeGrid(folder, {folder + "/photo.png"});
        QVERIFY(waitForFill(*grid.control));
        const QByteArray green = pictureBytes(QSize(8, 8), Qt::green);

        // A well-formed text: its picture takes a free name, its PDF is left out.
        PlAttributedString text = textWithAttachment(QStringLiteral("photo.png"), green);
        // A second attachment of another type shows that attachments are chosen one by one and not
        // accepted as a whole.
        text.appendAttachment(std::make_shared<PlTextAttachment>(PlTextAttachment{"paper.pdf", "%PDF-1.4"}));
        QMimeData rich;
        rich.setData(QLatin1String(PlFlatRtfd::mimeType), PlFlatRtfd::data(text));
        grid.control->thumbMatrixAcceptedDataFromPasteboard(grid.matrix.get(), &rich, 0);
        // The paste was at index 0, so the new picture stands in front of the old one.
        QCOMPARE(names(grid.control->thumbPaths()), (QStringList{"photo_1.png", "photo.png"}));
        QCOMPARE(readFile(folder + "/photo_1.png"), green);
        QCOMPARE(readFile(folder + "/photo.png"), existing);

        // Names that climb out of the folder, whether the blob names its files so or the text
        // refers to them so: nothing is written anywhere.
        const QList<QList<QPair<QByteArray, QByteArray>>> hostile{
            {{"TXT.rtf", rtfReferring("../../escaped.png")}, {"../../escaped.png", green}},
            {{"TXT.rtf", rtfReferring("../../escaped.png")}, {"escaped.png", green}},
            {{"TXT.rtf", rtfReferring("/tmp/escaped.png")}, {"escaped.png", green}},
            {{"TXT.rtf", rtfReferring("..")}, {"..", green}},
        };
        for (const auto& files : hostile) {
            QMimeData blob;
            // The blobs are put together by hand because the normal writer might refuse or alter
            // such names, and the test has to bring them to the reader unchanged.
            blob.setData(QLatin1String(PlFlatRtfd::mimeType), flatRtfdBlob(files));
            grid.control->thumbMatrixAcceptedDataFromPasteboard(grid.matrix.get(), &blob, 0);
        }
        QCOMPARE(folderNames(scratch->path()), QStringList{"Pictures"});
        // Covers the absolute name. When the scratch folder lies directly in /tmp it covers the
        // climbing one too, since two steps up from the picture folder is then /tmp.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.png")));
        // What a reader resolved to its last name component landed inside, under a free name.
        for (const QString& name : folderNames(folder))
            QVERIFY2(name.startsWith("photo") || name.startsWith("escaped"), qPrintable(name));
        QCOMPARE(readFile(folder + "/photo.png"), existing);
    }

    void droppedPackageIsReadOnlyInsideItself()
    {
        // Lies outside both the packages and the picture folder. A copy of it in the picture
        // folder would mean that a package had been followed out of itself.
        const QString outside = scratch->path() + QStringLiteral("/secret.png");
        QVERIFY(writePicture(outside, QSize(8, 8), Qt::black));
        const QString packages = scratch->path() + QStringLiteral("/drops");

        // A package whose text names its own picture: the picture is copied.
        QVERIFY(QDir().mkpath(packages));
        const QString good = packages + "/good.rtfd";
        QVERIFY(PlRtfd::write(textWithAttachment("inside.png", pictureBytes(QSize(8, 8), Qt::green)), good));
        // Packages whose text names a file outside, or a link inside that points outside.
        const QString climbing = packages + "/climbing.rtfd";
        // From drops/climbing.rtfd two steps up is the scratch folder, so this name would reach
        // secret.png if it were joined to the package path as it stands.
        QVERIFY(writeFile(climbing + "/TXT.rtf", rtfReferring("../../secret.png")));
        const QString linked = packages + "/linked.rtfd";
        QVERIFY(writeFile(linked + "/TXT.rtf", rtfReferring("link.png")));
        // The name link.png has no path in it and looks harmless, so checking the text of the name
        // is not enough: where the link leads has to be checked as well.
        QVERIFY(QFile::link(outside, linked + "/link.png"));

        TWKThumbControl control;
        control.setParentDirectory(folder);
        control.setThumbPaths({});
        // The filter looks into packages and gives the pictures inside them. Here neither package
        // has one of its own to offer.
        QCOMPARE(names(control.filteredImageFilesFromFiles({climbing, linked})), QStringList());
        std::unique_ptr<QMimeData> drop(filesData({good, climbing, linked}));
        // The good package travels with the two bad ones, and its picture must still arrive.
        control.insertThumbsFromPasteboard(drop.get(), -1);
        QCOMPARE(names(control.thumbPaths()), QStringList{"inside.png"});
        QCOMPARE(folderNames(folder), QStringList{"inside.png"});
    }

    void picturesFilterByExtensionInAnyCase()
    {
        TWKThumbControl control;
        // None of these paths exists, so the choice rests on the name. The last one has nothing
        // before its dot and does not count as a PNG, and PDF is left out in either case.
        const QStringList files{"/p/a.PNG", "/p/b.jpeg", "/p/c.Tif", "/p/d.pdf",
                                "/p/e.PDF", "/p/f.txt",  "/p/noext", "/p/.png"};
        QCOMPARE(names(control.filteredImageFilesFromFiles(files)),
                 (QStringList{"a.PNG", "b.jpeg", "c.Tif"}));
    }

    void scaledThumbnailsFitTheCell_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("thumbnail");
        // The picture is 4 times too wide and 2 times too high. Dividing by the larger factor, 4,
        // gives 100 x 50.
        QTest::newRow("wide") << QSize(400, 200) << QSize(100, 100) << QSize(100, 50);
        // The height decides: 200 * 79 / 400 = 39.5, which is cut to 39 and not rounded up.
        QTest::newRow("tall") << QSize(200, 400) << QSize(100, 79) << QSize(39, 79);
        // Pictures that already fit are not enlarged.
        QTest::newRow("small stays") << QSize(30, 20) << QSize(100, 100) << QSize(30, 20);
        // The width is 3 times too large and the height 4 times, so 4 applies, and 300 / 4 = 75.
        QTest::newRow("larger excess wins") << QSize(300, 200) << QSize(100, 50) << QSize(75, 50);
    }
    void scaledThumbnailsFitTheCell()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, maximum);
        QFETCH(QSize, thumbnail);
        const QString path = folder + "/p.png";
        QVERIFY(writePicture(path, picture, Qt::red));
        const QByteArray jpeg =
            TWKThumbControl::scaledJPEGBitmapDataFromFile(path, maximum.width(), maximum.height(), 0.7f);
        // The format is given explicitly, so bytes of another kind would decode to a null image
        // and fail the size check.
        const QImage image = QImage::fromData(jpeg, "JPEG");
        QCOMPARE(image.size(), thumbnail);
    }

    void missingDamagedAndHugePicturesNeverFail()
    {
        const QString missing = folder + "/gone.png";
        const QString damaged = folder + "/broken.png";
        // Begins with a correct PNG signature, so the file is recognised as a PNG and fails later,
        // while it is being decoded.
        QVERIFY(writeFile(damaged, "\x89PNG\r\n\x1a\n this is not a picture"));
        const QString document = folder + "/paper.pdf";
        QVERIFY(writeFile(document, "%PDF-1.4 not really"));
        const QString hugeJpeg = folder + "/huge.jpg";
        QVERIFY(writePicture(hugeJpeg, QSize(3200, 2400), Qt::blue, "JPEG"));
        const QString hugePng = folder + "/huge.png";
        QVERIFY(writePicture(hugePng, QSize(3200, 2400), Qt::blue, "PNG"));
        // Read whole, either picture would need 30 MB: more than this limit allows.
        const int oldLimit = QImageReader::allocationLimit();
        // The limit is in megabytes and holds for the whole process, so the old one is put back
        // once the fill has ended. At four bytes a pixel, 3200 x 2400 comes to 30,720,000 bytes.
        QImageReader::setAllocationLimit(16);
        // Confirms that the limit takes effect; without this the thumbnail check further down
        // would prove nothing.
        QVERIFY(QImageReader(hugeJpeg).read().isNull());

        Grid grid = makeGrid(folder, {missing, damaged, document, hugeJpeg, hugePng});
        QVERIFY(waitForFill(*grid.control));
        QImageReader::setAllocationLimit(oldLimit);
        const QSize size(100, 100);
        const QImage notFound =
            TWKThumbControl::badImageWarningOfSize(size, QStringLiteral("file not\nfound"));
        const QImage badFile = TWKThumbControl::badImageWarningOfSize(size, QStringLiteral("bad file!"));
        const QImage missingThumb = grid.cell(0)->image().convertToFormat(QImage::Format_ARGB32);
        const QImage damagedThumb = grid.cell(1)->image().convertToFormat(QImage::Format_ARGB32);
        // Asks which of the two warnings the cell resembles more instead of demanding equal
        // pixels, so small differences in rendering or encoding do no harm.
        QVERIFY(difference(missingThumb, notFound.convertToFormat(QImage::Format_ARGB32)) <
                difference(missingThumb, badFile.convertToFormat(QImage::Format_ARGB32)));
        QVERIFY(difference(damagedThumb, badFile.convertToFormat(QImage::Format_ARGB32)) <
                difference(damagedThumb, notFound.convertToFormat(QImage::Format_ARGB32)));
        QCOMPARE(grid.cell(2)->trueStringValue(), QStringLiteral("paper.pdf")); // the file's icon, if any
        const QImage hugeThumb = grid.cell(3)->image();
        // 3200 x 2400 divided by 32 is 100 x 75. Under the limit this can succeed only if the JPEG
        // is scaled down while it is being decoded.
        QCOMPARE(hugeThumb.size(), QSize(100, 75));
        QVERIFY(meanColour(hugeThumb).blue() > 200); // a real thumbnail, not a warning
        // A PNG is decoded whole before it is scaled: a thumbnail or "bad file!", never a failure.
        QVERIFY(!grid.cell(4)->image().isNull());

        const QImage label =
            TWKThumbControl::badImageWarningOfSize(QSize(30, 30), QStringLiteral("bad file!"));
        // The warning keeps the requested size even for a tiny cell, and its corner shows the
        // plain grey background.
        QCOMPARE(label.size(), QSize(30, 30));
        QCOMPARE(label.pixelColor(0, 0), QColor(85, 85, 85));
    }

    void cacheKeepsEachSpellingOfAName()
    {
        const QString composed = QStringLiteral("caf\u00e9.png");
        const QString decomposed = QStringLiteral("cafe\u0301.png");
        QVERIFY(writePicture(folder + QLatin1Char('/') + composed, QSize(50, 50), Qt::red));
        QVERIFY(writePicture(folder + QLatin1Char('/') + decomposed, QSize(50, 50), Qt::blue));
        // The two names look alike but differ in their code points, é as one character or as e
        // with a combining accent. The file system has to keep them apart for the rest of the test
        // to mean anything.
        QCOMPARE(folderNames(folder).size(), 2);
        Grid grid =
            makeGrid(folder, {folder + QLatin1Char('/') + composed, folder + QLatin1Char('/') + decomposed},
                     300, false);
        // Caching is switched on before the first fill, so that this fill stores its thumbnails.
        grid.control->setCacheThumbs(true);
        grid.control->setUpMatrix();
        QVERIFY(waitForFill(*grid.control));
        // Two entries show that the cache does not merge the two spellings. If it did, one cell
        // would show the other's picture.
        QCOMPARE(grid.control->thumbCache().size(), 2);
        QVERIFY(meanColour(grid.cell(0)->image()).red() > 200);
        QVERIFY(meanColour(grid.cell(1)->image()).blue() > 200);

        // Renewing a cell shows the cached thumbnail again, even when the file changed.
        QVERIFY(writePicture(folder + QLatin1Char('/') + composed, QSize(50, 50), Qt::green));
        grid.matrix->selectCell(grid.cell(0));
        grid.control->renewSelectedThumbs();
        // The file is green by now, so red can only have come from the cache.
        QVERIFY(meanColour(grid.cell(0)->image()).red() > 200);
        // A fill gives a cell its file's name, but a renewed cell is expected to have none.
        QVERIFY(grid.cell(0)->trueStringValue().isEmpty());
    }

    void trashTakesWhatItCanAndSaysSoOnce()
    {
        const QStringList paths = makePictures({"a.png", "b.png", "c.png"});
        Grid grid = makeGrid(folder, paths);
        QVERIFY(waitForFill(*grid.control));
        grid.matrix->selectCell(grid.cell(0));
        // Adds the third cell to the selection and leaves b.png between the two unselected, so the
        // removal has to cope with a gap.
        grid.matrix->selectionModel()->select(grid.matrix->indexFromItem(grid.cell(2)),
                                              QItemSelectionModel::Select);
        QCOMPARE(grid.control->selectedThumbs(), (QStringList{paths.at(0), paths.at(2)}));

        PlAlertResponder responder;
        grid.control->moveFilesToTrash(nullptr);
        // When all files go, the user is not asked or told anything.
        QCOMPARE(responder.count(), 0);
        QCOMPARE(names(grid.control->thumbPaths()), QStringList{"b.png"});
        QCOMPARE(folderNames(folder), QStringList{"b.png"});
        // Trashed files land in the trash under the user's data folder. main sets up an isolated
        // home before the tests run.
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
        QVERIFY(QFile::exists(trash + "/a.png"));
        // The old selection referred to files that are gone, so it is cleared.
        QVERIFY(grid.matrix->selectedCells().isEmpty());
        QVERIFY(waitForFill(*grid.control));

        // One file that will not go: the other leaves, the alert comes once.
        const QStringList more = makePictures({"d.png", "e.png", "f.png"});
        grid.control->setThumbPaths(more);
        grid.control->refresh();
        QVERIFY(waitForFill(*grid.control));
        // Refuses e.png and really moves the others. The setter hands back the earlier function so
        // that it can be restored below.
        const auto previous = TWKThumbControl::setTrashFunction([](const QString& path) {
            return !path.endsWith(QLatin1String("e.png")) && QFile::moveToTrash(path);
        });
        grid.matrix->selectAll();
        // The answer has to be queued beforehand, because the alert comes up inside the next call.
        responder.queueButton(QStringLiteral("OK"));
        grid.control->moveFilesToTrash(nullptr);
        TWKThumbControl::setTrashFunction(previous);
        QCOMPARE(responder.count(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Could Not Move Files to Trash"));
        QCOMPARE(responder.last().message,
                 QStringLiteral("The files could not be put in the Trash. You might not "
                                "have write permission for the chosen directory."));
        QCOMPARE(responder.last().buttons, QStringList{"OK"});
        QCOMPARE(responder.last().style, PlAlert::Style::Warning);
        // The file after the refused one left as well, so one failure does not end the loop, and
        // just the file that stayed remains listed.
        QCOMPARE(names(grid.control->thumbPaths()), QStringList{"e.png"});
        QVERIFY(QFile::exists(folder + "/e.png"));
    }

    void openWithStartsTheChosenApplicationWithTheFile()
    {
        const QStringList paths = makePictures({"a b.png", "c.png"});
        const QString entry = scratch->path() + QStringLiteral("/viewer.desktop");
        // The code %f stands for a single file, so two selected files need two starts of the
        // program.
        QVERIFY(writeFile(entry, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer --new %f\n"));
        Grid grid = makeGrid(folder, paths);
        QVERIFY(waitForFill(*grid.control));
        QList<QStringList> launched;
        // Records the command instead of starting a program. The recorded list is local, so the
        // earlier launcher has to be back before this function ends.
        const auto previous = TWKThumbControl::setApplicationLauncher(
            [&launched](const QString& program, const QStringList& arguments) {
                launched.append(QStringList{program} + arguments);
                return true;
            });
        QAction item(QStringLiteral("Viewer"));
        // The menu item carries the path of the desktop entry as its data; the visible title is
        // not used to find the application.
        item.setData(entry);
        grid.control->openFileWithApplication(&item);
        QVERIFY(launched.isEmpty()); // nothing selected
        grid.matrix->selectAll();
        grid.control->openFileWithApplication(&item);
        // Restored before the comparison, because a failed QCOMPARE leaves the function at once.
        TWKThumbControl::setApplicationLauncher(previous);
        QCOMPARE(launched,
                 (QList<QStringList>{{"viewer", "--new", paths.at(0)}, {"viewer", "--new", paths.at(1)}}));
    }

    void desktopEntryCommands_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("command");
        // The name contains a space and characters that a shell would interpret. The commands are
        // argument lists, so the name has to stay one argument and be passed on unaltered.
        const QString file = QStringLiteral("/pics/a b;$(rm).png");
        QTest::newRow("one file") << "viewer %f" << QStringList{"viewer", file};
        QTest::newRow("as a URL") << "viewer %U" << QStringList{"viewer", "file:///pics/a%20b;$(rm).png"};
        // An entry without a field code for files still has to open the file, so its path is added
        // at the end.
        QTest::newRow("no field code appends") << "viewer --x" << QStringList{"viewer", "--x", file};
        // Quotes hold a program path with a space together and are then dropped, and %% becomes
        // one percent sign.
        QTest::newRow("quoted program and percent") << "\"/opt/My Viewer/run\" --zoom=100%% %f"
                                                    << QStringList{"/opt/My Viewer/run", "--zoom=100%", file};
        QTest::newRow("deprecated codes go") << "viewer %d %f %m" << QStringList{"viewer", file};
        // The icon code turns into two arguments, the option and the icon's name, while %c becomes
        // the entry's name.
        QTest::newRow("name and icon")
            << "viewer %i --title %c %f"
            << QStringList{"viewer", "--icon", "viewer-icon", "--title", "Viewer", file};
        // A line that cannot be split properly gives no command at all, instead of a guess at one.
        QTest::newRow("open quote") << "viewer \"unclosed %f" << QStringList();
    }
    void desktopEntryCommands()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, command);
        TWKDesktopEntry entry;
        entry.name = QStringLiteral("Viewer");
        entry.icon = QStringLiteral("viewer-icon");
        entry.exec = exec;
        // A missing command is turned into an empty list, which is what the row with the open
        // quote expects.
        QCOMPARE(entry.commandForFiles({QStringLiteral("/pics/a b;$(rm).png")}).value_or(QStringList()),
                 command);
    }

    void desktopEntriesAreRead_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("name"); // empty: no entry
        QTest::addColumn<QString>("exec");
        // Being a QByteArray, it makes each sum below one too. A bare literal would enter the row
        // as a QString and not match the column, which is why the rows without it spell out the
        // type.
        const QByteArray exec = "Exec=viewer %f\n";
        QTest::newRow("plain") << "[Desktop Entry]\nName=Viewer\nIcon=viewer\n" + exec << "Viewer"
                               << "viewer %f";
        // The test reads under de_DE, and the most specific name wins although it stands last. The
        // order of the lines does not decide between locales.
        QTest::newRow("locale first")
            << "[Desktop Entry]\nName=Viewer\nName[de]=Betrachter\nName[de_DE]=Bildbetrachter\n" + exec
            << "Bildbetrachter"
            << "viewer %f";
        // There is no de_DE here, so the bare language de applies. The French name is ignored
        // although it comes first.
        QTest::newRow("then language")
            << "[Desktop Entry]\nName[fr]=Visionneuse\nName[de]=Betrachter\nName=Viewer\n" + exec
            << "Betrachter"
            << "viewer %f";
        QTest::newRow("escapes") << QByteArray("[Desktop Entry]\nName=Two\\sWords\nExec=viewer\\s%f\n")
                                 << "Two Words"
                                 << "viewer %f";
        QTest::newRow("first key counts") << "[Desktop Entry]\nName=First\nName=Second\n" + exec << "First"
                                          << "viewer %f";
        // The Exec line belongs to another group and does not count, which leaves the main group
        // without a command and so without an entry.
        QTest::newRow("other groups ignored")
            << QByteArray("[Desktop Action new]\nName=Action\nExec=other\n[Desktop Entry]\nName=Viewer\n")
            << ""
            << "";
        QTest::newRow("no exec") << QByteArray("[Desktop Entry]\nName=Viewer\n") << ""
                                 << "";
    }
    void desktopEntriesAreRead()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, name);
        QFETCH(QString, exec);
        const QString path = scratch->path() + QStringLiteral("/entry.desktop");
        QVERIFY(writeFile(path, contents));
        // A default-constructed QLocale copies the current default, which allows it to be put back
        // later.
        const QLocale previous;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        const std::optional<TWKDesktopEntry> entry = TWKDesktopEntry::read(path);
        // Put back before the checks, since a failing one would return and leave the German locale
        // to later tests.
        QLocale::setDefault(previous);
        // An empty name in the row means that reading must give no entry.
        QCOMPARE(entry.has_value(), !name.isEmpty());
        if (!entry)
            return;
        QCOMPARE(entry->name, name);
        QCOMPARE(entry->exec, exec);
        QCOMPARE(entry->path, path);
        QVERIFY(!TWKDesktopEntry::read(scratch->path() + QStringLiteral("/missing.desktop")));
    }

    void destroyingDuringAFillNeitherCrashesNorHangs()
    {
        QStringList paths;
        // Many pictures make it likely that the fill is still at work when the grid or the
        // controller goes. Each call makes one picture, so all of them are red.
        for (int i = 0; i < 40; ++i)
            paths.append(makePictures({QStringLiteral("p%1.png").arg(i)}));
        paths.append(folder + "/missing.png");
        {
            Grid grid = makeGrid(folder, paths);
            QVERIFY(grid.control->matrixIsBusy());
            grid.control.reset(); // the controller first, mid-fill
        }
        {
            Grid grid = makeGrid(folder, paths);
            // Lets the fill make some progress first, so the grid goes away part of the way
            // through and not before any work was done.
            QTest::qWait(5);
            grid.matrix.reset(); // the grid first: the fill stops with it
            QVERIFY(!grid.control->matrixIsBusy());
            grid.control->refresh(); // no grid: nothing to fill
            QVERIFY(!grid.control->matrixIsBusy());
        }
        // The application itself, in a process of its own.
        QProcess child;
        // An application cannot be destroyed and replaced in the middle of a test run, so the
        // program starts itself again on the same folder of pictures.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--quit-during-fill"), folder});
        QVERIFY(child.waitForFinished(fillTimeout));
        // A crash shows in the exit status and a hang in the timeout above. The exit code tells
        // whether the controller still thought it was filling.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(child.readAllStandardOutput().contains("filling"), "the child never started its fill");
    }
};

// The child of destroyingDuringAFillNeitherCrashesNorHangs: starts a fill over the folder's
// pictures and destroys the application while it runs, leaving the controller alive.
static int quitDuringFill(int argc, char** argv, const QString& folder)
{
    // QApplication keeps a reference to argc, which here is this function's parameter. That holds
    // because the application is deleted before the function returns.
    auto* application = new QApplication(argc, argv);
    auto* matrix = new TWKThumbMatrix;
    matrix->resize(400, 400);
    auto* control = new TWKThumbControl; // deliberately outlives the application
    control->setThumbMatrix(matrix);
    control->setParentDirectory(folder);
    QStringList paths;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        paths.append(folder + QLatin1Char('/') + name);
    control->setThumbPaths(paths);
    control->setUpMatrix();
    printf("filling %d\n", int(control->matrixIsBusy()));
    // Output to a pipe is buffered, so without the flush a crash in the next step would lose the
    // line that the parent looks for.
    fflush(stdout);
    // The event loop has not run since the fill began, so the fill cannot have ended normally
    // before this point.
    delete application;
    // With the application gone nothing could finish the fill any more, so the controller has to
    // have stopped it by itself.
    return control->matrixIsBusy() ? 1 : 0;
}

int main(int argc, char** argv)
{
    // Comes before the branch, so the child process is isolated as well.
    PenloftTest::isolateHome();
    // Caught before the test framework sees the arguments, because it would take the switch for an
    // unknown option.
    if (argc == 3 && qstrcmp(argv[1], "--quit-during-fill") == 0) {
        // A count of 1 passes on the program name alone and hides the switch and the folder from
        // QApplication.
        int childArgc = 1;
        return quitDuringFill(childArgc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    // Font sizes are then worked out at 96 dpi whatever the screen reports, which keeps text
    // measurements the same from one machine to the next.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestThumbControl tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_twkthumbcontrol.moc"
