/*
 * Checks helper functions for stepping a widget's frame, walking the widget tree, finding and
 * selecting table cells, building rounded paths, converting and scaling pictures, and finding
 * icons. Qt Test runs the private slots one after another, and a slot whose name ends in _data
 * supplies the rows that its namesake reads through QFETCH. Inputs are made on the spot, as solid
 * pictures, small widgets and files in temporary folders, so the expected numbers follow from the
 * values in the test itself. The icon tests swap process-wide state, namely the lookup functions
 * and the Qt icon theme, and put the old values back as their last step.
 */
#include "PenloftTest.h"

#include "HostileFiles.h"

#include "TWKBezierAdditions.h"
#include "TWKBitmapImageRepExtensions.h"
#include "TWKImageExtensions.h"
#include "TWKMatrixExtensions.h"
#include "TWKViewExtensions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

// The class has no fields, so a slot builds its own widgets, pictures and folders and does not
// depend on an earlier slot having run. What does outlast a slot is state held outside the class,
// such as the icon lookups and the icon theme.
class TestViewImageColour : public QObject
{
    Q_OBJECT

private:
    // Asks the JPEG reader for the size instead of decoding the pixels. Because the format is
    // named explicitly, data in another format gives an invalid size, and the comparison in the
    // calling test then fails.
    static QSize jpegSize(const QByteArray& data)
    {
        QBuffer buffer;
        buffer.setData(data);
        // The buffer has to be open before the reader uses it, since the reader takes its bytes
        // from this device.
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        return reader.size();
    }

    // A new QImage has undefined pixels, so the fill is what makes later colour checks dependable.
    // The format has an alpha channel, but the callers here pass opaque colours.
    static QImage solidImage(const QSize& size, const QColor& colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

private slots:
    // With the step of 8 used by the test, 0 towards 20 gives 8, while 10 towards 12 would give 18
    // and is held at 12. Downwards the same rule applies: 100 gives 92, and 52 would give 44 but
    // stops at 50.
    void newDimension_data()
    {
        QTest::addColumn<float>("current");
        QTest::addColumn<float>("target");
        QTest::addColumn<float>("expected");
        QTest::newRow("step does not reach") << 0.0f << 20.0f << 8.0f;
        QTest::newRow("step would pass") << 10.0f << 12.0f << 12.0f;
        QTest::newRow("equal") << 10.0f << 10.0f << 10.0f;
        QTest::newRow("downwards") << 100.0f << 50.0f << 92.0f;
        QTest::newRow("downwards would pass") << 52.0f << 50.0f << 50.0f;
    }
    void newDimension()
    {
        QFETCH(float, current);
        QFETCH(float, target);
        QFETCH(float, expected);
        QCOMPARE(NewDimensionFromCurrentDimension(current, target, 8.0f), expected);
    }

    // x reaches 20 after three steps, the height 50 after seven.
    void animationSteps()
    {
        // The parent makes the view a child widget, so its geometry is relative to the parent and
        // no window manager has a say in it.
        QWidget parent;
        QWidget view(&parent);
        view.setGeometry(0, 0, 100, 100);
        const QRect target(20, 0, 100, 50);
        QList<int> xs, heights;
        int steps = 0;
        bool arrived = false;
        // The limit of 20 steps keeps the loop finite if the target is never reported as reached;
        // the step count below would then fail instead of the test hanging.
        while (!arrived && steps < 20) {
            arrived = TWKViewExtensions::animateFrameOneStep(&view, target);
            xs.append(view.x());
            heights.append(view.height());
            ++steps;
        }
        QCOMPARE(steps, 7);
        // The parts of the frame move independently, each by at most 8. x needs 8, 16 and then a
        // short step of 4, after which it rests at 20 while the height goes on shrinking.
        QCOMPARE(xs.mid(0, 3), (QList<int>{8, 16, 20}));
        // Six full steps take the height from 100 to 52, and the seventh covers the remaining 2.
        // The slowest part therefore decides when the call reports arrival.
        QCOMPARE(heights, (QList<int>{92, 84, 76, 68, 60, 52, 50}));
        QCOMPARE(view.geometry(), target);
    }

    // A second animation replaces the first: the view ends at the newer target and stays there.
    void animationReplacedByNewerOne()
    {
        QWidget parent;
        parent.resize(400, 400);
        QWidget view(&parent);
        view.setGeometry(0, 0, 100, 100);
        TWKViewExtensions::animateToFrame(&view, QRect(200, 0, 100, 100));
        // The second starts once the first is under way.
        QTRY_VERIFY(view.geometry().x() > 0);
        // This target differs from the first in position and size, so a first animation still
        // running would pull x towards 200 and be noticed.
        const QRect second(10, 30, 60, 60);
        TWKViewExtensions::animateToFrame(&view, second);
        QTRY_COMPARE(view.geometry(), second);
        // The timers that drive an animation are looked for among the view's children. None may be
        // left once the view has arrived, or repeated animations would pile them up.
        QTRY_COMPARE(view.findChildren<QTimer*>().size(), 0);
        // Waiting lets the event loop run a little longer, so a leftover timer would have the
        // chance to move the view before the frame is compared again.
        QTest::qWait(60);
        QCOMPARE(view.geometry(), second);
    }

    void viewTree()
    {
        // Parents are declared before their children. Locals are destroyed in reverse order, so a
        // child leaves its parent first and the parent does not try to delete an object on the
        // stack.
        QFrame outer;
        QWidget middle(&outer);
        QLabel inner(&middle);
        // The plain QWidget in between is passed over because it is not a QFrame. Asked for
        // QWidget, the search stops at that nearer parent, and asked for QLabel it finds nothing,
        // since the starting widget does not count.
        QCOMPARE(TWKViewExtensions::firstSuperviewOfClass<QFrame>(&inner), &outer);
        QCOMPARE(TWKViewExtensions::firstSuperviewOfClass<QWidget>(&inner), &middle);
        QCOMPARE(TWKViewExtensions::firstSuperviewOfClass<QLabel>(&inner), nullptr);
        // A QLabel is a QFrame, but the search starts at the parent.
        QCOMPARE(TWKViewExtensions::firstSuperviewOfClass<QFrame>(&outer), nullptr);

        QWidget holder;
        // A QPointer turns null when its object is destroyed, so these can be tested after the
        // removal without touching freed memory.
        QPointer<QWidget> a = new QWidget(&holder);
        QPointer<QWidget> b = new QLabel(&holder);
        QPointer<QWidget> grandchild = new QWidget(b);
        TWKViewExtensions::removeAllSubviews(&holder);
        // No event loop runs between the removal and this check, so the children must be gone when
        // the call returns; a deferred deletion would not pass. The grandchild goes along with its
        // parent b.
        QVERIFY(!a && !b && !grandchild);
        QVERIFY(holder.findChildren<QWidget*>().isEmpty());
    }

    void matrixLookups()
    {
        QTableWidget matrix(2, 3);
        // The texts number the cells row by row, as row * 3 + column. Cell 4 is thus row 1, column
        // 1, and the same numbering is what the position functions use below.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                matrix.setItem(row, column,
                               new QTableWidgetItem(QStringLiteral("Cell %1").arg(row * 3 + column)));
        matrix.resize(400, 200);
        // The odd capitals show that the text is matched without regard to case.
        QCOMPARE(TWKMatrixExtensions::cellWithStringValue(&matrix, QStringLiteral("cELL 4")),
                 matrix.item(1, 1));
        QCOMPARE(TWKMatrixExtensions::cellWithStringValue(&matrix, QStringLiteral("Cell 9")), nullptr);

        QCOMPARE(TWKMatrixExtensions::positionOfSelectedCell(&matrix), -1);
        // Position 5 in three columns is row 1, column 2, as 1 * 3 + 2 = 5. Valid positions run
        // from 0 to 5 for these six cells.
        TWKMatrixExtensions::selectCellAtPosition(&matrix, 5);
        QCOMPARE(TWKMatrixExtensions::positionOfSelectedCell(&matrix), 5);
        QVERIFY(matrix.item(1, 2)->isSelected());
        TWKMatrixExtensions::selectCellAtPosition(&matrix, 6); // the number of cells: ignored
        QCOMPARE(TWKMatrixExtensions::selectedCellPositions(&matrix), QList<int>{5});

        // In this mode selecting an item adds to the selection, so the cell at position 5 stays
        // selected when the one at position 1 joins it.
        matrix.setSelectionMode(QAbstractItemView::MultiSelection);
        matrix.item(0, 1)->setSelected(true);
        QCOMPARE(TWKMatrixExtensions::numberOfSelectedCells(&matrix), 2);
        QCOMPARE(TWKMatrixExtensions::selectedCellPositions(&matrix), (QList<int>{1, 5}));

        // This item is never put into the table, so it has no position there. A single lookup
        // answers -1, and the lookup of several cells leaves it out.
        QTableWidgetItem foreign(QStringLiteral("elsewhere"));
        QCOMPARE(TWKMatrixExtensions::positionOfCell(&matrix, &foreign), -1);
        // The cells are handed over as positions 3 and 2, with the foreign one between them, and
        // come back in ascending order.
        QCOMPARE(
            TWKMatrixExtensions::positionsOfCells(&matrix, {matrix.item(1, 0), &foreign, matrix.item(0, 2)}),
            (QList<int>{2, 3}));

        const QRect frame = matrix.visualItemRect(matrix.item(1, 2));
        // The starting values of -2 are neither a real index nor the -1 used for a miss, so the
        // checks below show that the call itself wrote the results.
        int row = -2, column = -2;
        QCOMPARE(TWKMatrixExtensions::cellAtPoint(&matrix, frame.center(), &row, &column), matrix.item(1, 2));
        QCOMPARE(row, 1);
        QCOMPARE(column, 2);
        // This point lies beyond the cells, so there is no item to return, and the row from the
        // successful call before must not survive.
        QCOMPARE(TWKMatrixExtensions::cellAtPoint(&matrix, QPoint(390, 190), &row, &column), nullptr);
        QCOMPARE(row, -1);
    }

    // Only the given cells of the matrix are drawn, at their places, at 0.4 opacity.
    void matrixDragImage()
    {
        QTableWidget matrix(2, 2);
        // A strong background colour would show up in the picture if the table itself were painted
        // along with the wanted cell.
        matrix.setStyleSheet(QStringLiteral("QTableWidget { background: rgb(255, 0, 0); }"));
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                matrix.setItem(row, column, new QTableWidgetItem());
        matrix.resize(300, 200);
        matrix.show();
        QTableWidgetItem foreign;
        const QImage image = TWKMatrixExtensions::dragImageForCells(&matrix, {matrix.item(0, 1), &foreign});
        // The image covers the whole viewport, so a rectangle from visualItemRect can be used
        // directly as a place in the image.
        QCOMPARE(image.size(), matrix.viewport()->size());
        const QColor drawn = image.pixelColor(matrix.visualItemRect(matrix.item(0, 1)).center());
        // An opacity of 0.4 gives an alpha of 0.4 * 255 = 102; the margin of 2 allows for rounding
        // while painting.
        QVERIFY2(qAbs(drawn.alpha() - 102) <= 2, qPrintable(QString::number(drawn.alpha())));
        QCOMPARE(image.pixelColor(matrix.visualItemRect(matrix.item(0, 0)).center()).alpha(), 0);
        QCOMPARE(image.pixelColor(matrix.visualItemRect(matrix.item(1, 1)).center()).alpha(), 0);
    }

    void plateShapes()
    {
        // The end of a plate is a half circle, so its radius is half the height, here 10. The
        // right-hand arc has its centre at (100, 30) and starts at the bottom, at (100, 40).
        const QRectF rect(10, 20, 100, 20);
        const QPainterPath right =
            TWKBezierAdditions::bezierPathWithPlateOnEdge(TWKBezierAdditions::MaxXEdge, rect);
        QCOMPARE(right.boundingRect(), rect);
        QCOMPARE(QPointF(right.elementAt(0)), rect.topLeft()); // starts at the top-left corner
        QCOMPARE(QPointF(right.elementAt(1)), rect.bottomLeft());
        QCOMPARE(QPointF(right.elementAt(2)), QPointF(100, 40)); // the arc's start
        QVERIFY(right.contains(QPointF(11, 21)));                // square left corners
        // The point lies 9 across and 9 up from the arc's centre, about 12.7 away and so outside
        // the radius of 10. The point (109, 30) is only 9 away and lies inside.
        QVERIFY(!right.contains(QPointF(109, 21)));              // round right end
        QVERIFY(right.contains(QPointF(109, 30)));

        const QPainterPath left =
            TWKBezierAdditions::bezierPathWithPlateOnEdge(TWKBezierAdditions::MinXEdge, rect);
        QCOMPARE(left.boundingRect(), rect);
        // The left-hand plate starts at the opposite corner, so it runs as the right-hand one
        // turned by half a circle, with its square corners on the right.
        QCOMPARE(QPointF(left.elementAt(0)), rect.bottomRight());
        QVERIFY(!left.contains(QPointF(11, 39)));
        QVERIFY(left.contains(QPointF(109, 39)));

        // A rectangle without height gives an empty path, and appending one with a negative height
        // leaves the existing path untouched, element for element.
        QVERIFY(TWKBezierAdditions::bezierPathWithPlateOnEdge(0, QRectF(0, 0, 50, 0)).isEmpty());
        QPainterPath appended = right;
        TWKBezierAdditions::appendBezierPathWithRoundedRectOnEdge(appended, 2, QRectF(0, 0, 10, -5), 3);
        QCOMPARE(appended, right);
    }

    void roundedRectShapes()
    {
        const QRectF rect(0, 0, 100, 40);
        // With a radius of 10 on a height of 40, the rounded side keeps a straight stretch from y
        // = 10 to y = 30. The corner points tested are about 12.7 from the arc centres and fall
        // outside.
        const qreal r = 10;
        const QPainterPath right =
            TWKBezierAdditions::bezierPathWithRoundedRectOnEdge(TWKBezierAdditions::MaxXEdge, rect, r);
        QCOMPARE(right.boundingRect(), rect);
        QVERIFY(right.contains(QPointF(1, 1)));
        QVERIFY(right.contains(QPointF(1, 39)));
        QVERIFY(!right.contains(QPointF(99, 1)));
        QVERIFY(!right.contains(QPointF(99, 39)));
        QVERIFY(right.contains(QPointF(99, 20))); // the straight part of the right side

        const QPainterPath left =
            TWKBezierAdditions::bezierPathWithRoundedRectOnEdge(TWKBezierAdditions::MinXEdge, rect, r);
        QCOMPARE(left.boundingRect(), rect);
        QVERIFY(!left.contains(QPointF(1, 1)));
        QVERIFY(!left.contains(QPointF(1, 39)));
        QVERIFY(left.contains(QPointF(99, 1)));
        QVERIFY(left.contains(QPointF(99, 39)));
    }

    void scaledJpeg_data()
    {
        // One factor serves both sides, so the proportions stay: 1600 x 1200 in a box of 640 x 640
        // is scaled by 0.4 to 640 x 480, and 1000 x 2000 by 0.32 to 320 x 640. A picture that
        // already fits is not enlarged.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("landscape scaled down") << QSize(1600, 1200) << QSize(640, 480);
        QTest::newRow("small stays") << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("portrait scaled down") << QSize(1000, 2000) << QSize(320, 640);
        QTest::newRow("wide then tall") << QSize(1280, 960) << QSize(640, 480);
    }
    void scaledJpeg()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        const QImage image = solidImage(size, QColor(30, 120, 200));
        const QByteArray data =
            TWKBitmapImageRepExtensions::scaledJpegDataFromImage(image, 0.8f, QSizeF(640, 640));
        // A JPEG stream begins with these two bytes, so this shows the output format without
        // relying on a decoder.
        QVERIFY(data.startsWith("\xFF\xD8"));
        QCOMPARE(jpegSize(data), expected);
        const QImage back = QImage::fromData(data, "jpeg");
        // JPEG is lossy, so the blue value of 200 may come back slightly changed, even from a
        // picture of one colour.
        QVERIFY(qAbs(back.pixelColor(expected.width() / 2, expected.height() / 2).blue() - 200) <= 6);
    }

    // Any readable format comes back as JPEG of the same pixel size and colours; transparency
    // becomes white; quality changes the size; unreadable bytes give nothing.
    void jpegRoundTrip()
    {
        QImage picture(120, 80, QImage::Format_ARGB32);
        // The fill leaves the right half, from x = 60, fully transparent; only the left half is
        // painted red afterwards.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.fillRect(0, 0, 60, 80, QColor(200, 40, 40));
        // Painting has to be finished before the picture is changed and saved while the painter
        // still exists.
        painter.end();
        picture.setDotsPerMeterX(300 * 39); // a claimed resolution does not change the pixel size
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));

        const QByteArray jpeg = TWKBitmapImageRepExtensions::jpegDataFromImageData(png, 0.9f);
        QCOMPARE(jpegSize(jpeg), QSize(120, 80));
        const QImage back = QImage::fromData(jpeg, "jpeg");
        // Both samples lie 40 pixels from the border between the halves at x = 60, well clear of
        // the blurring that JPEG causes along a sharp edge.
        const QColor red = back.pixelColor(20, 40);
        const QColor white = back.pixelColor(100, 40);
        QVERIFY(red.red() > 180 && red.green() < 70);
        QVERIFY(white.red() > 245 && white.green() > 245 && white.blue() > 245);

        // Neighbouring pixels differ strongly here, which leaves much detail for a low quality to
        // discard. A plain picture would compress well at either setting and show less difference.
        QImage noisy(200, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
        const QByteArray small = TWKBitmapImageRepExtensions::jpegDataFromImage(noisy, 0.1f);
        const QByteArray large = TWKBitmapImageRepExtensions::jpegDataFromImage(noisy, 1.0f);
        QCOMPARE(jpegSize(small), QSize(200, 200));
        QVERIFY(small.size() < large.size());

        QVERIFY(
            TWKBitmapImageRepExtensions::jpegDataFromImageData(QByteArray("not an image"), 0.5f).isEmpty());
        // A PNG has an 8-byte signature and a 25-byte header chunk, so 40 bytes still tell the
        // picture's size but hold no complete pixel data. A readable header alone must not yield a
        // JPEG.
        QVERIFY(TWKBitmapImageRepExtensions::jpegDataFromImageData(png.left(40), 0.5f).isEmpty());
        QVERIFY(TWKBitmapImageRepExtensions::jpegDataFromImage(QImage(), 0.5f).isEmpty());
    }

    // Files are read at the size asked for, upright by their orientation tag; the shown size of
    // the whole picture comes back too.
    void scaledReadOfFiles_data()
    {
        // The decoded size is worked out from the upright picture. 1200 x 800 turned by a quarter
        // is shown as 800 x 1200, and the factor 0.25 that fits it into 300 x 300 gives 200 x 300.
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // QImageIOHandler::Transformation written as a tag
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("landscape fitted")
            << QSize(1200, 800) << 0 << QSize(300, 300) << QSize(300, 200) << QSize(1200, 800);
        QTest::newRow("small stays") << QSize(120, 80) << 0 << QSize(300, 300) << QSize(120, 80)
                                     << QSize(120, 80);
        QTest::newRow("turned by its tag") << QSize(1200, 800) << int(QImageIOHandler::TransformationRotate90)
                                           << QSize(300, 300) << QSize(200, 300) << QSize(800, 1200);
    }
    void scaledReadOfFiles()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, maximum);
        QFETCH(QSize, decoded);
        QFETCH(QSize, shown);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        // Left half red, right half blue: the orientation shows in where the colours land.
        QImage picture(stored, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The painter is a temporary that is destroyed at the end of this statement, so painting
        // is over before the writer reads the picture.
        QPainter(&picture).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::red);
        QImageWriter writer(path, "jpeg");
        // The picture is handed over unturned and the orientation is passed along separately,
        // which is how the stored size and the shown size come to differ.
        writer.setTransformation(QImageIOHandler::Transformations(orientation));
        QVERIFY(writer.write(picture));

        QSize measured;
        const QImage image = TWKBitmapImageRepExtensions::scaledImageFromFile(path, maximum, &measured);
        QCOMPARE(image.size(), decoded);
        QCOMPARE(measured, shown);
        // Turned a quarter clockwise, the red half is on top.
        const QColor firstQuarter = orientation ? image.pixelColor(decoded.width() / 2, decoded.height() / 4)
                                                : image.pixelColor(decoded.width() / 4, decoded.height() / 2);
        QVERIFY2(firstQuarter.red() > 200 && firstQuarter.blue() < 60, qPrintable(firstQuarter.name()));
    }

    // Only pictures in regular files come back: a pipe is not waited on, and a damaged or
    // missing file gives nothing.
    void scaledReadRefusesWhatIsNoPicture()
    {
        QTemporaryDir folder;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(solidImage(QSize(40, 40), Qt::green).save(&buffer, "PNG"));
        const QString pipe = folder.filePath(QStringLiteral("pipe.png"));
        // The pipe offers a complete PNG, so its contents would be a valid picture; it has to be
        // turned down for not being a regular file.
        HostileFiles::FedPipe fed(pipe, png);
        QVERIFY(fed.isMade());
        const QString damaged = folder.filePath(QStringLiteral("damaged.png"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Thirty bytes end inside the PNG header chunk, which is complete only at byte 33.
        file.write(png.left(30));
        file.close();

        // The folder itself is tried as well, since a path can exist and still not be a file.
        for (const QString& path :
             {pipe, damaged, folder.filePath(QStringLiteral("missing.png")), folder.path()}) {
            // The size starts out valid, so finding it invalid afterwards proves that a failed
            // read resets it and does not leave an old value with the caller.
            QSize shown(1, 1);
            QVERIFY2(TWKBitmapImageRepExtensions::scaledImageFromFile(path, QSize(100, 100), &shown).isNull(),
                     qPrintable(path));
            QVERIFY(!shown.isValid());
        }
        // The count is read after all the paths have been tried, and zero means that the pipe's
        // picture was never handed out.
        QCOMPARE(fed.feeds(), 0);
    }

    void namedAndBadgedImages()
    {
        QTemporaryDir folder;
        QVERIFY(solidImage(QSize(64, 64), Qt::blue).save(folder.filePath(QStringLiteral("base.png"))));
        QVERIFY(solidImage(QSize(20, 10), Qt::yellow).save(folder.filePath(QStringLiteral("badge.png"))));

        // The name works with or without its suffix, and in both cases the picture is looked for
        // in the given folder.
        const QImage base = TWKImageExtensions::imageNamed(QStringLiteral("base"), folder.path());
        QCOMPARE(base.size(), QSize(64, 64));
        QCOMPARE(TWKImageExtensions::imageNamed(QStringLiteral("base.png"), folder.path()).size(),
                 QSize(64, 64));
        QVERIFY(TWKImageExtensions::imageNamed(QStringLiteral("missing"), folder.path()).isNull());
        QVERIFY(TWKImageExtensions::imageNamed(QStringLiteral("../base"), folder.path()).isNull());

        // The badge, 32 wide and 16 high, from the centre into the lower right quarter.
        const QImage badged = TWKImageExtensions::imageNamedBadgedWithImageNamed(
            QStringLiteral("base"), QStringLiteral("badge"), folder.path());
        QCOMPARE(badged.size(), QSize(64, 64));
        QCOMPARE(badged.pixelColor(40, 40), QColor(Qt::yellow));
        QCOMPARE(badged.pixelColor(62, 46), QColor(Qt::yellow));
        QCOMPARE(badged.pixelColor(40, 50), QColor(Qt::blue));
        QCOMPARE(badged.pixelColor(40, 20), QColor(Qt::blue));
        QCOMPARE(badged.pixelColor(20, 40), QColor(Qt::blue));
        // The shared image stays as it was.
        QCOMPARE(TWKImageExtensions::imageNamed(QStringLiteral("base"), folder.path()).pixelColor(40, 40),
                 QColor(Qt::blue));

        // A missing badge still gives the plain base picture, but a missing base gives a null
        // image, as there is nothing to put the badge on.
        QCOMPARE(TWKImageExtensions::imageNamedBadgedWithImageNamed(QStringLiteral("base"),
                                                                    QStringLiteral("none"), folder.path()),
                 base);
        QVERIFY(TWKImageExtensions::imageNamedBadgedWithImageNamed(QStringLiteral("none"),
                                                                   QStringLiteral("badge"), folder.path())
                    .isNull());
    }

    // A type without an icon is looked up once and gives nothing both times.
    void fileTypeIconCache()
    {
        QStringList asked;
        QIcon known(QPixmap::fromImage(solidImage(QSize(32, 32), Qt::green)));
        // The setter hands back the lookup it replaces. The new one refers to local variables of
        // this slot, so it must not stay installed after the slot returns.
        const auto previous = TWKImageExtensions::setFileTypeIconLookup([&](const QString& type) {
            asked.append(type);
            return type == QLatin1String("png") ? known : QIcon();
        });
        QVERIFY(TWKImageExtensions::imageForFileType(QStringLiteral("zzq")).isNull());
        QVERIFY(TWKImageExtensions::imageForFileType(QStringLiteral("zzq")).isNull());
        QVERIFY(!TWKImageExtensions::imageForFileType(QStringLiteral("png")).isNull());
        QVERIFY(!TWKImageExtensions::imageForFileType(QStringLiteral("png")).isNull());
        QVERIFY(TWKImageExtensions::imageForFileType(QString()).isNull());
        // Five calls lead to two lookups: the repeated types are answered from the cache,
        // including the one without an icon, and an empty type is turned away before the lookup is
        // asked.
        QCOMPARE(asked, (QStringList{QStringLiteral("zzq"), QStringLiteral("png")}));
        TWKImageExtensions::setFileTypeIconLookup(previous);
    }

    // The third size of an icon with three or more, at 16 x 16 points; cached per path.
    void fileIcons()
    {
        QIcon icon;
        // In ascending order the third of these sizes is 128, which is why the result below has
        // 128 pixels a side.
        for (const int side : {16, 32, 128, 256})
            icon.addPixmap(QPixmap::fromImage(solidImage(QSize(side, side), Qt::red)));
        QIcon single(QPixmap::fromImage(solidImage(QSize(48, 48), Qt::red)));
        int asked = 0;
        // The path's ending picks the kind of icon: one size, none, or four sizes. The counter
        // shows whether a call reached the lookup or was answered from the cache.
        const auto previous = TWKImageExtensions::setFileIconLookup([&](const QString& path) {
            ++asked;
            return path.endsWith(QLatin1String(".one"))    ? single
                   : path.endsWith(QLatin1String(".none")) ? QIcon()
                                                           : icon;
        });
        const QPixmap small = TWKImageExtensions::imageForFile(QStringLiteral("/some/file.txt"));
        QCOMPARE(small.size(), QSize(128, 128));
        // 128 pixels shown at 16 points means a device pixel ratio of 8, so the image takes little
        // room on screen but keeps its detail.
        QCOMPARE(small.deviceIndependentSize(), QSizeF(16, 16));
        TWKImageExtensions::imageForFile(QStringLiteral("/some/file.txt"));
        QCOMPARE(asked, 1);
        // An icon with fewer than three sizes has no third one to take, so its only size, 48, is
        // used.
        QCOMPARE(TWKImageExtensions::imageForFile(QStringLiteral("/some/file.one")).size(), QSize(48, 48));
        QVERIFY(TWKImageExtensions::imageForFile(QStringLiteral("/some/file.none")).isNull());
        QVERIFY(TWKImageExtensions::imageForFile(QString()).isNull());
        const QPixmap large =
            TWKImageExtensions::imageOfSizeForFile(QSize(64, 64), QStringLiteral("/some/file.txt"));
        QCOMPARE(large.deviceIndependentSize(), QSizeF(64, 64));
        // The lookup above captures the counter and the icons by reference, so it is taken out
        // again before they go out of scope.
        TWKImageExtensions::setFileIconLookup(previous);
    }

    // With an icon theme, the lookups find the icon of the file's MIME type; without one (the
    // usual case on a headless machine) they find nothing and do not fail.
    void themeIcons()
    {
        QTemporaryDir themes;
        const QString theme = themes.filePath(QStringLiteral("scratch"));
        // The folder has to match the Directories entry written into index.theme below, because Qt
        // looks for theme icons only in the folders listed there.
        QVERIFY(QDir().mkpath(theme + QStringLiteral("/16x16/mimetypes")));
        QFile index(theme + QStringLiteral("/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=scratch\nDirectories=16x16/mimetypes\n\n"
                    "[16x16/mimetypes]\nSize=16\nType=Fixed\nContext=MimeTypes\n");
        // Closing writes out the buffered text, so the theme description is complete on disk
        // before Qt is told to use the theme.
        index.close();
        QVERIFY(solidImage(QSize(16, 16), Qt::magenta)
                    .save(theme + QStringLiteral("/16x16/mimetypes/text-plain.png")));
        // Search paths and theme name belong to the whole process, so both are saved here and
        // restored at the end for whatever runs next.
        const QStringList oldPaths = QIcon::themeSearchPaths();
        const QString oldName = QIcon::themeName();
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("scratch"));

        // The suffix txt leads to the MIME type text/plain, whose icon name has a hyphen in place
        // of the slash and so matches the file saved above. The MIME type itself is accepted as
        // well.
        const QIcon text = TWKImageExtensions::imageForFileType(QStringLiteral("txt"));
        QVERIFY(!text.isNull());
        QCOMPARE(text.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::magenta));
        QVERIFY(!TWKImageExtensions::imageForFileType(QStringLiteral("text/plain")).isNull());

        QTemporaryDir files;
        const QString note = files.filePath(QStringLiteral("note.txt"));
        QFile file(note);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain words\n");
        file.close();
        const QPixmap fileIcon = TWKImageExtensions::imageForFile(note);
        QVERIFY(!fileIcon.isNull());
        QCOMPARE(fileIcon.deviceIndependentSize(), QSizeF(16, 16));

        // This folder holds only the note and no theme, so the name set next cannot be found in
        // it. html has not been asked for before, so an icon cached earlier cannot answer for it.
        QIcon::setThemeSearchPaths({files.path()});
        QIcon::setThemeName(QStringLiteral("nothing-here"));
        QVERIFY(TWKImageExtensions::imageForFileType(QStringLiteral("html")).isNull());
        QIcon::setThemeSearchPaths(oldPaths);
        QIcon::setThemeName(oldName);
    }
};

// The class is declared in a source file, so the moc output is included at the end, where the full
// class is known. Without it the functions that Q_OBJECT declares would have no definitions and
// the program would not link.
PENLOFT_TEST_MAIN(TestViewImageColour)
#include "tst_twkviewimagecolour.moc"
