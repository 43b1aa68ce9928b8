/*
 * Paints gradients onto images, pixmaps and widgets and compares single pixels with colours
 * computed from a table of stops. Images that must show untouched pixels start out filled with a
 * marker colour, so a gap or an overrun stands out. The data functions pass presets as function
 * pointers together with the expected stops, and the test bodies turn pixel rows into gradient
 * locations measured from the bottom edge. Separate tests look at the flipped flag on different
 * surfaces, the hard edge at the midpoint, clipping to a path, and input that paints nothing.
 */
#include "PenloftTest.h"
#include "TWKGradient.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cmath>

namespace {

using Components = std::array<double, 3>;

// A gradient as the table of named gradients gives it: four colours with a midpoint, or two
// colours (midPoint < 0).
struct Expected
{
    Components beginning;
    Components mid1;
    Components mid2;
    Components ending;
    // Negative means a two-colour gradient: at() then blends straight from beginning to ending and
    // does not read the middle colours. A midpoint given in the table must lie strictly between 0
    // and 1, because at() divides by both midPoint and 1 - midPoint.
    double midPoint = -1;

    // The colour at a location, blended linearly between neighbouring stops.
    Components at(double location) const
    {
        const auto mix = [](const Components& a, const Components& b, double t) {
            return Components{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
        };
        if (midPoint < 0)
            return mix(beginning, ending, location);
        // Each half runs over its own range from 0 to 1. With a midpoint of 0.6, location 0.3 lies
        // halfway from beginning to mid1, and 0.8 gives (0.8 - 0.6) / 0.4 = 0.5, halfway from mid2
        // to ending. The midpoint itself belongs to the upper half, so it gives mid2.
        if (location < midPoint)
            return mix(beginning, mid1, location / midPoint);
        return mix(mid2, ending, (location - midPoint) / (1 - midPoint));
    }
};

Components grey(double v)
{
    return {v, v, v};
}

// Pixel colour within one step of 8-bit rounding.
bool near(QRgb pixel, const Components& c)
{
    // For 0.855 the target is 218.025, so 218 and 219 pass and 217 does not. Alpha must be exactly
    // 255, so a translucent pixel fails even if its colour is close.
    return std::abs(qRed(pixel) - c[0] * 255) <= 1.0 && std::abs(qGreen(pixel) - c[1] * 255) <= 1.0 &&
           std::abs(qBlue(pixel) - c[2] * 255) <= 1.0 && qAlpha(pixel) == 255;
}

QString describe(QRgb pixel, const Components& c)
{
    return QStringLiteral("pixel (%1, %2, %3) expected (%4, %5, %6)")
        .arg(qRed(pixel))
        .arg(qGreen(pixel))
        .arg(qBlue(pixel))
        .arg(c[0] * 255, 0, 'f', 1)
        .arg(c[1] * 255, 0, 'f', 1)
        .arg(c[2] * 255, 0, 'f', 1);
}

// Full red and blue without green, which no stop in the preset table comes near.
const QColor kMarker(255, 0, 255);

QImage paintedImage(const TWKGradient& gradient, QSize size, const QRectF& rect, bool flipped)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(kMarker);
    QPainter painter(&image);
    gradient.fillRect(painter, rect, flipped);
    return image;
}

// Gives the fill a widget's painter, the surface on which the tests expect the flipped flag to
// make no visible difference. Its size matches the image and pixmap cases, so one set of pixel
// positions serves them all.
class GradientView : public QWidget
{
public:
    GradientView(TWKGradient gradient, bool flipped) : m_gradient(std::move(gradient)), m_flipped(flipped)
    {
        resize(30, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_gradient.fillRect(painter, QRectF(rect()), m_flipped);
    }

private:
    TWKGradient m_gradient;
    bool m_flipped;
};

} // namespace

// Lets a test data column hold the type. The macro specialises a Qt template, so it has to stand
// at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Expected)
using Preset = TWKGradient (*)();
Q_DECLARE_METATYPE(Preset)

class TestTWKGradient : public QObject
{
    Q_OBJECT
private slots:
    void presetColours_data();
    void presetColours();
    void beginningColourPlacement_data();
    void beginningColourPlacement();
    void flippedAndUnflippedViewsLookTheSame();
    void hardEdgeInsidePixelRowLeavesNoGap();
    void fillPathClipsToThePath();
    void emptyGradientAndRectPaintNothing();
};

void TestTWKGradient::presetColours_data()
{
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<Expected>("expected");
    const auto row = [](const char* name, Preset preset, Expected expected) {
        QTest::newRow(name) << preset << expected;
    };
    row("brightAqua", &TWKGradient::brightAquaGradient,
        {grey(1.000), grey(0.855), grey(0.929), grey(0.976), 0.6});
    row("brightAquaSelected", &TWKGradient::brightAquaGradientSelected,
        {{0.757, 0.996, 1.000}, {0.439, 0.678, 0.937}, {0.620, 0.780, 0.941}, {0.914, 0.929, 0.973}, 0.6});
    row("brightAquaPressed", &TWKGradient::brightAquaGradientPressed,
        {{0.655, 1.000, 1.000}, {0.235, 0.545, 0.922}, {0.467, 0.686, 0.925}, {0.886, 0.910, 0.976}, 0.6});
    row("sunkenAqua", &TWKGradient::sunkenAquaGradient,
        {grey(0.949), {0.859, 0.855, 0.859}, grey(0.953), grey(0.918), 0.5});
    row("sunkenAquaSelected", &TWKGradient::sunkenAquaGradientSelected,
        {{0.576, 0.863, 0.980}, {0.443, 0.706, 0.918}, {0.651, 0.808, 0.945}, {0.561, 0.698, 0.902}, 0.5});
    row("sunkenAquaPressed", &TWKGradient::sunkenAquaGradientPressed,
        {{0.482, 0.800, 0.933}, {0.337, 0.627, 0.863}, {0.518, 0.718, 0.898}, {0.404, 0.580, 0.843}, 0.5});
    row("darkAqua", &TWKGradient::darkAquaGradient,
        {grey(0.933), grey(0.859), grey(0.886), grey(0.945), 0.5});
    row("darkAquaSelected", &TWKGradient::darkAquaGradientSelected,
        {{0.757, 0.792, 0.839}, {0.655, 0.702, 0.773}, {0.725, 0.765, 0.820}, {0.875, 0.890, 0.918}, 0.5});
    row("darkAquaPressed", &TWKGradient::darkAquaGradientPressed,
        {{0.635, 0.722, 0.788}, {0.537, 0.616, 0.710}, {0.635, 0.694, 0.769}, {0.835, 0.859, 0.894}, 0.5});
    // Two-colour rows leave out the last value, so midPoint keeps its default of -1; the empty
    // braces just fill the places of the middle colours.
    row("chalk", &TWKGradient::chalkGradient, {grey(0.843), {}, {}, grey(0.996)});
    row("chalkSelected", &TWKGradient::chalkGradientSelected, {grey(0.725), {}, {}, grey(0.859)});
    row("chalkPressed", &TWKGradient::chalkGradientPressed, {grey(0.576), {}, {}, grey(0.682)});
    row("grayChalk", &TWKGradient::grayChalkGradient, {grey(0.563), {}, {}, grey(0.843)});
    row("grayChalkSelected", &TWKGradient::grayChalkGradientSelected, {grey(0.368), {}, {}, grey(0.769)});
    row("grayChalkPressed", &TWKGradient::grayChalkGradientPressed, {grey(0.368), {}, {}, grey(0.569)});
    row("iTunesSelection", &TWKGradient::iTunesSelectionGradient,
        {{0.098, 0.337, 0.678}, {}, {}, {0.357, 0.573, 0.835}});
    row("iTunesSelectionInactive", &TWKGradient::iTunesSelectionGradientInactive,
        {{0.451, 0.525, 0.678}, {}, {}, {0.627, 0.682, 0.808}});
    row("metal", &TWKGradient::metalGradient, {{0.541, 0.537, 0.537}, {}, {}, {0.863, 0.859, 0.859}});
}

void TestTWKGradient::presetColours()
{
    QFETCH(Preset, preset);
    QFETCH(Expected, expected);
    // A 200-pixel band inside a larger image, so that both edges of every span fall on pixel
    // boundaries and the pixels around the band show that nothing outside it is touched.
    const QRectF band(10, 20, 40, 200);
    const QImage image = paintedImage(preset(), QSize(60, 240), band, false);

    // A failed check returns from this lambda and not from the test, so the remaining rows are
    // still probed and one run can report several wrong rows.
    const auto probe = [&](int y, double location) {
        const QRgb pixel = image.pixel(30, y);
        const Components colour = expected.at(location);
        QVERIFY2(near(pixel, colour),
                 qPrintable(QStringLiteral("row %1: ").arg(y) + describe(pixel, colour)));
    };
    // Row y of the image covers locations measured from the band's bottom edge (y = 220).
    const auto locationOfRow = [&](int y) { return (band.bottom() - (y + 0.5)) / band.height(); };
    // Locations are taken at pixel centres: row 219 is 0.0025, row 120 is 0.4975 and row 20 is
    // 0.9975. For a midpoint of 0.5, row 120 is thus the last one below the edge.
    for (int y : {219, 170, 120, 70, 20})
        probe(y, locationOfRow(y));
    if (expected.midPoint > 0) {
        // The edge lies between rows edgeRow - 1 (above it) and edgeRow (below it).
        const int edgeRow = int(band.bottom() - expected.midPoint * band.height());
        // For a midpoint of 0.6 the edge is at y = 220 - 120 = 100. The centre of row 100 is
        // location 0.5975, in the lower half, and that of row 99 is 0.6025, in the upper half.
        probe(edgeRow, locationOfRow(edgeRow));
        probe(edgeRow - 1, locationOfRow(edgeRow - 1));
        // One row from the edge each side is still within a step of the middle colours.
        QVERIFY(near(image.pixel(30, edgeRow), expected.mid1));
        QVERIFY(near(image.pixel(30, edgeRow - 1), expected.mid2));
    }
    // The band fills columns 10 to 49 and rows 20 to 219; these four pixels touch it from outside,
    // one on each side.
    QCOMPARE(image.pixelColor(30, 19), kMarker);
    QCOMPARE(image.pixelColor(30, 220), kMarker);
    QCOMPARE(image.pixelColor(9, 100), kMarker);
    QCOMPARE(image.pixelColor(50, 100), kMarker);
}

// On a widget the beginning colour is expected at the bottom whatever the flag says; on an image
// or pixmap, setting the flag moves it to the top.
void TestTWKGradient::beginningColourPlacement_data()
{
    QTest::addColumn<QString>("surface");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<bool>("beginningAtBottom");
    QTest::newRow("widget, unflipped") << "widget" << false << true;
    QTest::newRow("widget, flipped") << "widget" << true << true;
    QTest::newRow("image, unflipped") << "image" << false << true;
    QTest::newRow("image, flipped (tag images)") << "image" << true << false;
    QTest::newRow("pixmap, unflipped") << "pixmap" << false << true;
    QTest::newRow("pixmap, flipped") << "pixmap" << true << false;
}

void TestTWKGradient::beginningColourPlacement()
{
    QFETCH(QString, surface);
    QFETCH(bool, flipped);
    QFETCH(bool, beginningAtBottom);
    const TWKGradient gradient = TWKGradient::iTunesSelectionGradient();
    QImage image;
    if (surface == QLatin1String("widget")) {
        GradientView view(gradient, flipped);
        image = view.grab().toImage();
    } else if (surface == QLatin1String("pixmap")) {
        QPixmap pixmap(30, 100);
        QPainter painter(&pixmap);
        gradient.fillRect(painter, QRectF(0, 0, 30, 100), flipped);
        // Painting has to end before the pixmap is read; otherwise the painter would stay active
        // on it until the end of this block.
        painter.end();
        image = pixmap.toImage();
    } else {
        image = paintedImage(gradient, QSize(30, 100), QRectF(0, 0, 30, 100), flipped);
    }
    const Components beginning{0.098, 0.337, 0.678};
    const Components ending{0.357, 0.573, 0.835};
    const QRgb bottom = image.pixel(15, 99);
    const QRgb top = image.pixel(15, 0);
    // Within a pixel row of the edges the colour is still within a step of the stop colour.
    QVERIFY2(near(bottom, beginningAtBottom ? beginning : ending), qPrintable(describe(bottom, beginning)));
    QVERIFY2(near(top, beginningAtBottom ? ending : beginning), qPrintable(describe(top, ending)));
}

void TestTWKGradient::flippedAndUnflippedViewsLookTheSame()
{
    GradientView unflipped(TWKGradient::darkAquaGradient(), false);
    GradientView flipped(TWKGradient::darkAquaGradient(), true);
    const QImage a = unflipped.grab().toImage();
    const QImage b = flipped.grab().toImage();
    // Equality alone would also hold for two pictures that are both upside down, which is why the
    // probes below check the stops by position.
    QCOMPARE(a, b);
    // Dark aqua: 0.933 at the bottom, a hard edge at half height from 0.859 below to 0.886
    // above, 0.945 at the top.
    QVERIFY(near(a.pixel(15, 99), grey(0.933)));
    QVERIFY(near(a.pixel(15, 50), grey(0.859)));
    QVERIFY(near(a.pixel(15, 49), grey(0.886)));
    QVERIFY(near(a.pixel(15, 0), grey(0.945)));
}

void TestTWKGradient::hardEdgeInsidePixelRowLeavesNoGap()
{
    // A band of odd height at a fractional offset: the midpoint falls inside a pixel row.
    // Every row is painted (no marker shows through, with or without antialiasing), and the
    // colours step from the first middle colour straight to the second, with no row in between.
    for (const bool antialiased : {false, true}) {
        QImage image(20, 40, QImage::Format_ARGB32);
        image.fill(kMarker);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        // The band spans y = 3 to 36, so the midpoint lies at 36 - 16.5 = 19.5, in the middle of
        // row 19.
        TWKGradient::darkAquaGradient().fillRect(painter, QRectF(0, 3, 20, 33), false);
        painter.end();
        for (int y = 3; y < 36; ++y) {
            const QColor c = image.pixelColor(10, y);
            // The preset is pure grey, so marker showing through makes green fall behind red and
            // blue.
            QVERIFY2(c.red() == c.green() && c.green() == c.blue(),
                     qPrintable(QStringLiteral("row %1").arg(y)));
        }
        int steps = 0;
        for (int y = 4; y < 36; ++y) {
            const int above = qRed(image.pixel(10, y - 1));
            const int below = qRed(image.pixel(10, y));
            // Within a half the grey changes by at most about 1.1 levels a row (0.074 * 255 /
            // 16.5), while the hard edge jumps by about 6.9, so a threshold of 3 counts the edge
            // alone. A blended row in between would fail the colour checks or add a second step.
            if (std::abs(above - below) > 3) {
                ++steps;
                QVERIFY(near(image.pixel(10, y), grey(0.859)));
                QVERIFY(near(image.pixel(10, y - 1), grey(0.886)));
            }
        }
        QCOMPARE(steps, 1);
    }
}

void TestTWKGradient::fillPathClipsToThePath()
{
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(20, 20, 60, 60));
    const TWKGradient gradient = TWKGradient::chalkGradient();

    QImage clipped(100, 100, QImage::Format_ARGB32);
    clipped.fill(kMarker);
    QPainter painter(&clipped);
    gradient.fillPath(painter, ellipse, false);
    QVERIFY(!painter.hasClipping()); // the caller's painter is left as it was
    painter.end();

    // The reference fills the ellipse's bounding rectangle, so the path's colours have to spread
    // over the path's own bounds and not over the 100-pixel image.
    const QImage whole = paintedImage(gradient, QSize(100, 100), ellipse.boundingRect(), false);
    QCOMPARE(clipped.pixelColor(22, 22), kMarker); // inside the bounds, outside the ellipse
    QCOMPARE(clipped.pixelColor(50, 10), kMarker);
    // Column 50 runs through the centre, where the ellipse reaches from y = 20 to 80; the first
    // and last probes lie close inside its ends.
    for (int y : {22, 35, 50, 65, 77})
        QCOMPARE(clipped.pixel(50, y), whole.pixel(50, y));
}

void TestTWKGradient::emptyGradientAndRectPaintNothing()
{
    const QImage none = paintedImage(TWKGradient(), QSize(10, 10), QRectF(0, 0, 10, 10), false);
    // The case above has a default-constructed gradient on a real rectangle; this one has a real
    // gradient on a rectangle of height 0.
    const QImage flat = paintedImage(TWKGradient::metalGradient(), QSize(10, 10), QRectF(2, 2, 6, 0), false);
    for (const QImage& image : {none, flat}) {
        for (int y = 0; y < 10; ++y)
            QCOMPARE(image.pixelColor(5, y), kMarker);
    }
}

PENLOFT_TEST_MAIN(TestTWKGradient)
#include "tst_twkgradient.moc"
