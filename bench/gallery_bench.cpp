// Gallery benchmark, offscreen: a gallery of camera-sized photos (30 JPEGs of 6000 x 4000 by
// default) built into a strip of 800 x 120 (one row of thumbnails), and one viewing window opened
// on the first photo, each against a floor measured in the same run: QImageReader decoding the
// same files straight to the sizes the gallery shows them at (the least a viewer must do). Prints
// the ratios (best of several rounds, warm cache) and how much the process's peak memory and the
// heap grew while the strip was built and the window opened.
//
//   gallery_bench                       30 photos of 6000 x 4000
//   gallery_bench --photos 10 --rounds 3

#include "BenchSupport.h"
#include "PlDefaultResponder.h"
#include "PlUserDefaults.h"
#include "RolloverImageView.h"
#include "TWAppDefaultsKeys.h"
#include "TWGalleryControl.h"
#include "TWGalleryViewingWindow.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"
#include "ThumbBackgroundView.h"
#include "ThumbGalleryView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

const char kUsage[] = "Usage: gallery_bench [--photos N] [--rounds R] [--width W] [--height H]\n";

class SilentResponder : public PlDefaultResponder
{
public:
    void unscriptedModalRun(const QString& description) override
    {
        std::fprintf(stderr, "gallery_bench: unexpected %s\n", qPrintable(description));
    }
};

// The process's peak resident memory so far, in megabytes.
double peakResidentMB()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Writes the photos into `store`: each a gradient with a few shapes, so that JPEG has real work.
// Runs in a child process, so that the whole pictures it paints never count in the peak memory
// measured here. True when every photo was written.
bool writePhotos(const QString& store, int count, const QSize& size)
{
    std::fprintf(stderr, "writing %d photos of %dx%d...\n", count, size.width(), size.height());
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        QImage image(size, QImage::Format_RGB32);
        for (int i = 0; i < count; ++i) {
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, size.width(), size.height());
            gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 220));
            gradient.setColorAt(1, QColor::fromHsv((i * 37 + 160) % 360, 200, 90));
            painter.fillRect(image.rect(), gradient);
            for (int shape = 0; shape < 24; ++shape) {
                painter.setBrush(QColor::fromHsv((i * 11 + shape * 29) % 360, 150, 250));
                painter.drawEllipse(
                    QPoint((shape * 977 + i * 131) % size.width(), (shape * 613) % size.height()),
                    size.width() / 12, size.height() / 10);
            }
            painter.end();
            QImageWriter writer(
                QDir(store).filePath(QStringLiteral("photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), "jpeg");
            writer.setQuality(90);
            if (!writer.write(image))
                _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The floor: each file decoded by QImageReader straight to `sizes`' size (upright by its tag).
int decodeAtSizes(const QStringList& paths, const QList<QSize>& sizes)
{
    int pixels = 0;
    for (int i = 0; i < paths.size(); ++i) {
        QImageReader reader(paths.at(i));
        reader.setAutoTransform(true);
        reader.setScaledSize(sizes.at(i));
        pixels += int(reader.read().sizeInBytes() > 0);
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    BenchSupport::isolate(home);

    int photos = 30;
    int rounds = 5;
    int width = 6000;
    int height = 4000;
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<int> exitCode = BenchSupport::readArguments(
            args, kUsage,
            {{"--photos", &photos}, {"--rounds", &rounds}, {"--width", &width}, {"--height", &height}}))
        return *exitCode;
    if (photos < 1 || photos > 200 || rounds < 1 || width < 16 || height < 16 || width > 12000 ||
        height > 12000)
        return BenchSupport::badUsage(kUsage);

    // The photos are written before the application starts, in a process of their own.
    QTemporaryDir scratch;
    const QString root = scratch.path() + QStringLiteral("/Penloft");
    const QString store = root + QLatin1Char('/') + TWJournalFolderNames::galleryStorage;
    QDir().mkpath(store);
    if (!writePhotos(store, photos, QSize(width, height))) {
        std::fprintf(stderr, "gallery_bench: could not write the photos\n");
        return 1;
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Penloft"));
    SilentResponder responder;
    PlDefaultResponder::install(&responder);

    QStringList paths;
    QVariantList records;
    for (const QString& name : QDir(store).entryList(QDir::Files, QDir::Name)) {
        paths.append(QDir(store).filePath(name));
        records.append(
            QVariantMap{{QStringLiteral("filename"), name}, {QStringLiteral("timeAdded"), 700000000.0}});
    }

    PlUserDefaults::standard().setBool(false, TWAppDefaultsKeys::galleryVertical);
    PlUserDefaults::standard().setBool(true, TWAppDefaultsKeys::galleryHideHelpLabel);
    std::unique_ptr<TWMainNib> nib = TWMainNib::load();
    if (!nib)
        return 1;
    TWJournal* twJournal = nib->journal();
    twJournal->setPathStart(root);
    nib->mainWindow()->resize(1000, 700);
    nib->mainWindow()->show();
    app.processEvents();
    twJournal->showGallery();
    TWGalleryControl* gallery = twJournal->galleryControl();
    if (!gallery || !gallery->galleryView()) {
        std::fprintf(stderr, "gallery_bench: the gallery did not open\n");
        return 1;
    }
    ThumbGalleryView* strip = gallery->galleryView();
    // The strip of the measurement, whatever the split view made of it.
    strip->resize(800, 120);
    app.processEvents();

    auto build = [&] {
        gallery->clearGallery();
        gallery->setImageFiles({});
        gallery->setImageFiles(records);
        gallery->buildGallery();
        // A thumbnail read again once the layout settles counts too.
        app.processEvents();
    };
    auto openWindow = [&] {
        RolloverImageView* thumbnail =
            strip->cells().value(0) ? strip->cells().value(0)->imageView() : nullptr;
        gallery->closeAllViewingWindows();
        gallery->viewImageAction(thumbnail);
        app.processEvents();
    };

    // Peak memory: the first build and window, before anything else of the run raised the peak.
    malloc_trim(0);
    const double peakBefore = peakResidentMB();
    const double heapBefore = BenchSupport::heapInUseMB();
    build();
    openWindow();
    const double peakGrowth = peakResidentMB() - peakBefore;
    const double heapGrowth = BenchSupport::heapInUseMB() - heapBefore;

    // The sizes the gallery shows them at, for the floor.
    QList<QSize> thumbnailSizes;
    for (ThumbBackgroundView* cell : strip->cells())
        thumbnailSizes.append(cell->imageView()->image().size());
    if (thumbnailSizes.size() != paths.size() || gallery->picWindows().isEmpty()) {
        std::fprintf(stderr, "gallery_bench: %lld thumbnails, %lld windows\n",
                     static_cast<long long>(thumbnailSizes.size()),
                     static_cast<long long>(gallery->picWindows().size()));
        return 1;
    }
    const QSize windowSize = gallery->picWindows().constFirst().window->image().size();

    const double buildFloor =
        BenchSupport::bestOf(rounds, [&] { return decodeAtSizes(paths, thumbnailSizes); });
    const double building = BenchSupport::bestOf(rounds, build);
    std::printf("strip of %dx%d with %d photos of %dx%d (thumbnails %dx%d): gallery %.1f ms, "
                "QImageReader %.1f ms, ratio %.2fx\n",
                strip->width(), strip->height(), photos, width, height, thumbnailSizes.constFirst().width(),
                thumbnailSizes.constFirst().height(), building, buildFloor, building / buildFloor);

    const double windowFloor =
        BenchSupport::bestOf(rounds, [&] { return decodeAtSizes(paths.mid(0, 1), {windowSize}); });
    const double opening = BenchSupport::bestOf(rounds, openWindow);
    std::printf("one viewing window (%dx%d): gallery %.1f ms, QImageReader %.1f ms, ratio %.2fx\n",
                windowSize.width(), windowSize.height(), opening, windowFloor, opening / windowFloor);
    std::printf("building the strip and opening the window raised the peak memory by %.1f MB "
                "(the heap in use by %.1f MB)\n",
                peakGrowth, heapGrowth);
    gallery->closeAllViewingWindows();
    return 0;
}
