/*
 * Keeps a grid of thumbnails in step with an ordered list of picture paths, and carries drops,
 * pastes, renames, reordering and trashing through to the list and the disk. A change edits the
 * list under its lock and then asks for a fill: startFill takes a snapshot, a worker thread makes
 * the pictures, and queued calls put them into cells on the main thread until finishFill trims the
 * grid. One fill runs at a time; requests meanwhile fold into one that follows. A grid must be set
 * before anything can be filled, and the worker is joined before the grid or controller goes.
 */
#include "TWKThumbControl.h"

#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "TWKAttributedStringAppKitAdditions.h"
#include "TWKBitmapImageRepExtensions.h"
#include "TWKDesktopEntry.h"
#include "TWKFileManagerUtils.h"
#include "TWKImageExtensions.h"
#include "TWKMatrixExtensions.h"
#include "TWKThumbCell.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QMimeData>
#include <QMutexLocker>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

const QString badFileLabel = QStringLiteral("bad file!");
const QString missingFileLabel = QStringLiteral("file not\nfound");
constexpr float thumbnailQuality = 0.7f;
constexpr float pastedPictureQuality = 0.9f;
constexpr int maxPackageDepth = 4;

// Empty until one is set, in which case moveToTrash calls it in place of Qt's own trash. A
// function-local static exists by its first use, whatever the order of static initialisation.
TWKThumbControl::TrashFunction& trashFunction()
{
    static TWKThumbControl::TrashFunction function;
    return function;
}

TWKThumbControl::ApplicationLauncher& applicationLauncher()
{
    static TWKThumbControl::ApplicationLauncher launcher;
    return launcher;
}

// True means the file is gone from its place: moveFilesToTrash then drops the path from the list,
// and on false keeps it.
bool moveToTrash(const QString& path)
{
    if (trashFunction())
        return trashFunction()(path);
    return QFile::moveToTrash(path);
}

bool launchApplication(const QString& program, const QStringList& arguments)
{
    if (applicationLauncher())
        return applicationLauncher()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The controllers alive in this process: the application's end cancels their fills.
QSet<TWKThumbControl*>& liveControls()
{
    // There is no lock on this set, so controllers must be created and destroyed on the main
    // thread.
    static QSet<TWKThumbControl*> controls;
    return controls;
}

// Moves `from` to `to` only while nothing is at `to`, atomically: a file that appears there
// meanwhile is never replaced. Falls back to a hard link where the file system has no
// no-replace rename.
bool moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These three errors mean the no-replace rename is not available here. Others, such as EEXIST
    // for a taken name, are real refusals and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A hard link also fails when the target exists, so the rule holds here too. The file has both
    // names until the old one is unlinked.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// Writes a new file at `path` whole or not at all, and never over an existing one: the bytes
// go to a hidden temporary file beside it first, created exclusively (so with the usual
// permissions), which then takes the name only if the name is still free.
bool writeBytesExclusively(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    // The temporary file sits in the target's own folder because neither a rename nor a hard link
    // can cross file systems. For "a.jpg" the name is ".a.jpg.", a random number in base 36, then
    // ".part".
    const QString temporary = info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                              QString::number(QRandomGenerator::global()->generate64(), 36) +
                              QStringLiteral(".part");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Flushing brings out write errors, such as a full disk, before the file gets its final name.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // The checks run left to right, so the final name is taken only after a complete write. If it
    // is taken meanwhile, the temporary file is removed and the caller gets false.
    if (!written || file.error() != QFileDevice::NoError || !moveWithoutReplacing(temporary, path)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Only a regular file is copied: a named pipe or a device given the name of a picture would
// stall or flood the read.
bool copyFileExclusively(const QString& source, const QString& destination)
{
    // The file is read whole into memory; an empty optional means it could not be read as a
    // regular file.
    const std::optional<QByteArray> bytes = PlFileUtil::readRegularFile(source);
    return bytes && writeBytesExclusively(destination, *bytes);
}

// The picture file types, as lower-case extensions.
const QSet<QString>& imageFileTypes()
{
    static const QSet<QString> types = [] {
        QSet<QString> found;
        // Built once, on first use, from the formats the installed Qt image plugins can read.
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            found.insert(QString::fromLatin1(format).toLower());
        // PDF stays out even where a plugin reads it, so filteredImageFilesFromFiles passes no PDF
        // on.
        found.remove(QStringLiteral("pdf"));
        return found;
    }();
    return types;
}

// The size a picture of `size` is scaled to: the side with the larger excess becomes its maximum
// and the other keeps the proportions, cut to whole pixels; a picture that fits stays.
QSize fittedPixelSize(const QSize& size, int maxWidth, int maxHeight)
{
    if (size.width() <= maxWidth && size.height() <= maxHeight)
        return size;
    // For 4000 x 3000 into 200 x 180 the ratios are 20 and 16.7, so width wins and the result is
    // 200 x 150. For 5000 x 10 the height would be cut to 0, which the lower limit raises to 1.
    const double widthRatio = double(size.width()) / maxWidth;
    const double heightRatio = double(size.height()) / maxHeight;
    if (widthRatio > heightRatio)
        return QSize(maxWidth, std::max(1, int(size.height() / widthRatio)));
    return QSize(std::max(1, int(size.width() / heightRatio)), maxHeight);
}

} // namespace

// One fill of the grid: the paths to show, which of them need a new thumbnail, and the
// thumbnail size, all taken when it starts.
struct TWKThumbControl::Fill
{
    // Written by the main thread while the worker reads it, hence atomic. The other fields are
    // filled before the worker starts and only read afterwards, so they need no lock.
    std::atomic<bool> cancelled{false};
    QStringList paths;
    // Has one entry per path, at the same index as in `paths`.
    QList<bool> needsThumbnail;
    QSize maxSize;
    bool renew = false;
};

TWKThumbControl::TrashFunction TWKThumbControl::setTrashFunction(TrashFunction function)
{
    // Hands back the previous function, so a caller can put it back later.
    return std::exchange(trashFunction(), std::move(function));
}

TWKThumbControl::ApplicationLauncher TWKThumbControl::setApplicationLauncher(ApplicationLauncher launcher)
{
    return std::exchange(applicationLauncher(), std::move(launcher));
}

TWKThumbControl::TWKThumbControl(QObject* parent) : QObject(parent)
{
    liveControls().insert(this);
    // The application's destructor runs its post routines before it takes widgets and fonts
    // down: a fill still running then is cancelled while the worker can still finish its step.
    static QPointer<QCoreApplication> registeredWith;
    // The routine is registered once per application object. The guarded pointer turns null when
    // an application is destroyed, so a later one in the same process is registered again.
    if (QCoreApplication* application = QCoreApplication::instance();
        application && registeredWith != application) {
        qAddPostRoutine(&TWKThumbControl::cancelAllFills);
        registeredWith = application;
    }
}

TWKThumbControl::~TWKThumbControl()
{
    liveControls().remove(this);
    // The worker uses this object, so it must have ended before the members go; destroying a
    // thread that is still joinable would also terminate the program.
    cancelFill();
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    if (m_thumbMatrix) {
        // Another controller may have taken over the grid since; its delegate must stay.
        if (m_thumbMatrix->delegate() == this)
            m_thumbMatrix->setDelegate(nullptr);
    }
}

void TWKThumbControl::cancelAllFills()
{
    const QList<TWKThumbControl*> controls = liveControls().values();
    for (TWKThumbControl* control : controls)
        control->cancelFill();
}

// Settings

void TWKThumbControl::setThumbMatrix(TWKThumbMatrix* matrix)
{
    if (matrix == m_thumbMatrix)
        return;
    // A running fill was measured for the old grid and its queued slots would land in the new one,
    // so it ends before the pointer changes.
    cancelFill();
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    if (m_thumbMatrix) {
        disconnect(m_thumbMatrix, nullptr, this, nullptr);
        if (m_thumbMatrix->delegate() == this)
            m_thumbMatrix->setDelegate(nullptr);
    }
    m_thumbMatrix = matrix;
    m_viewport = matrix ? matrix->viewport() : nullptr;
    if (!matrix)
        return;
    matrix->setDelegate(this);
    matrix->setBasePath(parentDirectory());
    // The filter reports width changes to frameDidChange. Setting a grid does not start a fill;
    // setUpMatrix or refresh does that.
    m_viewport->installEventFilter(this);
    // A grid going away during a fill takes the fill with it.
    connect(matrix, &QObject::destroyed, this, [this] { cancelFill(); });
    setAllowDragging(true);
}

void TWKThumbControl::setAllowDragging(bool allow)
{
    if (m_thumbMatrix)
        m_thumbMatrix->setDraggable(allow);
}

QStringList TWKThumbControl::thumbPaths() const
{
    QMutexLocker locker(&m_thumbPathsLock);
    // A list that was never set reads as empty here, but inserting, dropping and renaming tell the
    // two apart and leave an unset list unset.
    return m_thumbPaths.value_or(QStringList());
}

void TWKThumbControl::setThumbPaths(const QStringList& paths)
{
    QMutexLocker locker(&m_thumbPathsLock);
    // Only stores the list; the grid shows it after setUpMatrix or refresh.
    m_thumbPaths = paths;
}

QString TWKThumbControl::parentDirectory() const
{
    QMutexLocker locker(&m_parentDirectoryLock);
    return m_parentDirectory;
}

void TWKThumbControl::setParentDirectory(const QString& directory)
{
    {
        QMutexLocker locker(&m_parentDirectoryLock);
        m_parentDirectory = directory;
    }
    // parentDirectory() takes the same lock, so the block above must have released it; a plain
    // mutex locked twice by one thread would hang.
    if (m_thumbMatrix)
        m_thumbMatrix->setBasePath(parentDirectory());
}

void TWKThumbControl::setDisplayFilenames(bool display)
{
    bool changed = false;
    {
        QMutexLocker locker(&m_displayFilenamesLock);
        changed = display != m_displayFilenames;
        m_displayFilenames = display;
    }
    // Before the first finished fill there is nothing to redraw. A refresh is enough afterwards,
    // because applySlot sets the display options on each slot it visits, even where the picture is
    // kept. The lock is released first, as in the two setters below.
    if (changed && m_matrixIsInitialised)
        refreshMatrix();
}

void TWKThumbControl::setDisplayFilenameExtensions(bool display)
{
    bool changed = false;
    {
        QMutexLocker locker(&m_displayFilenameExtensionsLock);
        changed = display != m_displayFilenameExtensions;
        m_displayFilenameExtensions = display;
    }
    if (changed && m_matrixIsInitialised)
        refreshMatrix();
}

void TWKThumbControl::setDisplayShadows(bool display)
{
    bool changed = false;
    {
        QMutexLocker locker(&m_displayShadowsLock);
        changed = display != m_displayShadows;
        m_displayShadows = display;
    }
    if (changed && m_matrixIsInitialised)
        refreshMatrix();
}

bool TWKThumbControl::cacheThumbsLocked() const
{
    QMutexLocker locker(&m_cacheThumbsLock);
    return m_cacheThumbs;
}

void TWKThumbControl::setCacheThumbs(bool cache)
{
    bool switchedOn = false;
    {
        QMutexLocker locker(&m_cacheThumbsLock);
        // Only the step from off to on empties the cache, so pictures from an earlier caching
        // period do not come back. Switching on twice keeps what has been gathered.
        switchedOn = cache && !m_cacheThumbs;
        m_cacheThumbs = cache;
    }
    if (switchedOn)
        setThumbCache({});
}

QHash<QString, QImage> TWKThumbControl::thumbCache() const
{
    QMutexLocker locker(&m_thumbCacheLock);
    return m_thumbCache;
}

void TWKThumbControl::setThumbCache(const QHash<QString, QImage>& cache)
{
    QMutexLocker locker(&m_thumbCacheLock);
    m_thumbCache = cache;
}

void TWKThumbControl::setMinColumnWidth(double width)
{
    QMutexLocker locker(&m_minColumnWidthLock);
    m_minColumnWidth = width;
}

void TWKThumbControl::setMaxColumnWidth(double width)
{
    QMutexLocker locker(&m_maxColumnWidthLock);
    m_maxColumnWidth = width;
}

bool TWKThumbControl::matrixIsBusy() const
{
    QMutexLocker locker(&m_matrixIsBusyLock);
    return m_matrixIsBusy;
}

void TWKThumbControl::setMatrixIsBusy(bool busy)
{
    QMutexLocker locker(&m_matrixIsBusyLock);
    m_matrixIsBusy = busy;
}

// Layout

TWKThumbControl::Layout TWKThumbControl::layoutForWidth(int count, double width, double spacing,
                                                        double minimum, double maximum)
{
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    const auto sideFor = [&](int columns) { return columns > 0 ? width / columns - spacing : unbounded; };
    // Starts from a roughly square grid and then adjusts the columns. With 10 pictures, spacing 10
    // and sides from 100 to 150: width 500 keeps 4 columns of 115, width 300 goes down to 2 of
    // 140, and width 1000 goes up to 7 of about 132.9.
    int columns = int(std::ceil(std::sqrt(double(std::max(0, count)))));
    double side = sideFor(columns);
    // Zero columns count as an unbounded side, which ends this loop when not even one column
    // reaches the minimum. The loop below then goes back to one column: width 80 with spacing 10
    // gives a single side of 70, below the minimum.
    while (side < minimum) {
        --columns;
        side = sideFor(columns);
    }
    if (side > maximum) {
        for (;;) {
            side = sideFor(columns);
            if (side > maximum && columns <= count)
                ++columns;
            else
                break;
        }
    }
    // The search can stop one column past the count. Two pictures in width 1000 stop at 3 columns
    // with a side of 323.3, which becomes 2 columns with the maximum side. With no pictures the
    // result is 0 columns.
    return {std::min(columns, count), std::min(side, maximum)};
}

QSizeF TWKThumbControl::thumbSizeForCellSize(const QSizeF& cellSize) const
{
    // Cells are square, so with names on, the thumbnail area is lower than it is wide by the name
    // strip.
    return QSizeF(cellSize.width(), cellSize.height() - (m_displayFilenames ? labelStripHeight : 0));
}

QSize TWKThumbControl::maxThumbnailSize(const TWKThumbMatrix* matrix) const
{
    const QSizeF thumbSize = thumbSizeForCellSize(matrix->cellSize());
    // A tiny cell still gives at least one pixel each way, since the scaling divides by these
    // numbers.
    return QSize(std::max(1, int(thumbSize.width())), std::max(1, int(thumbSize.height())));
}

int TWKThumbControl::resizeMatrixWithColumns()
{
    TWKThumbMatrix* matrix = m_thumbMatrix;
    if (!matrix)
        return 0;
    const Layout layout =
        layoutForWidth(int(thumbPaths().size()), matrix->viewport()->width(),
                       matrix->intercellSpacing().width(), m_minColumnWidth, m_maxColumnWidth);
    // Rounding down keeps the columns within the viewport; rounding up could push the last one
    // past its edge.
    const int side = std::max(1, int(std::floor(layout.side)));
    matrix->setCellSize(QSize(side, side));
    return layout.columns;
}

void TWKThumbControl::renewMatrixToColumns(int columns)
{
    TWKThumbMatrix* matrix = m_thumbMatrix;
    if (!matrix)
        return;
    // The cells flow into the new shape in order; none is lost when the rows grow longer.
    const int rows = columns > 0 ? (matrix->numberOfCells() + columns - 1) / columns : 0;
    matrix->renewRows(std::max(rows, matrix->rowCount()), columns);
}

void TWKThumbControl::relayoutAfterChange()
{
    // The grid takes its new shape before the refresh, because startFill compares each position's
    // name with the list to decide which pictures to load again.
    const int columns = resizeMatrixWithColumns();
    renewMatrixToColumns(columns);
    if (m_thumbMatrix)
        m_thumbMatrix->viewport()->update();
    refreshMatrix();
}

bool TWKThumbControl::eventFilter(QObject* watched, QEvent* event)
{
    // Only the viewport's resizes count. Other events reach here while the grid is being
    // destroyed, when it must not be touched as a grid any more.
    if (event->type() == QEvent::Resize && watched == m_viewport && m_thumbMatrix)
        frameDidChange();
    return QObject::eventFilter(watched, event);
}

void TWKThumbControl::frameDidChange()
{
    const int width = m_thumbMatrix->viewport()->width();
    // The layout depends on the width alone, so a change of height starts no new fill.
    if (width != m_lastSeenWidth) {
        m_lastSeenWidth = width;
        relayoutAfterChange();
    }
}

void TWKThumbControl::setUpMatrix()
{
    TWKThumbMatrix* matrix = m_thumbMatrix;
    if (!matrix)
        return;
    // Remembered so that a resize event arriving at this same width does not lay out the grid a
    // second time.
    m_lastSeenWidth = matrix->viewport()->width();
    const int columns = resizeMatrixWithColumns();
    matrix->renewRows(0, columns);
    populateMatrix();
}

void TWKThumbControl::refresh()
{
    refreshMatrix();
}

// Fills

void TWKThumbControl::populateMatrix()
{
    // Unlike refreshMatrix, this is dropped rather than queued while a fill is running.
    if (matrixIsBusy() || !m_thumbMatrix)
        return;
    // With its name cleared, no cell matches its path any more, so startFill marks each path for a
    // new thumbnail.
    for (TWKThumbCell* cell : m_thumbMatrix->cells()) {
        cell->setTrueStringValue(QString());
        cell->setImage(QImage());
    }
    startFill(true);
}

void TWKThumbControl::refreshMatrix()
{
    startFill(false);
}

void TWKThumbControl::startFill(bool renew)
{
    TWKThumbMatrix* matrix = m_thumbMatrix;
    if (!matrix)
        return;
    {
        // Test and set happen under one lock, so two requests cannot both see the grid idle.
        QMutexLocker locker(&m_matrixIsBusyLock);
        if (m_matrixIsBusy) {
            // The list changed under a running fill: the grid would go on showing the old one, so
            // one more fill follows (a grid out of step would hand a rename or a drag the wrong
            // file). Further requests fold into that one.
            m_refreshPending = true;
            return;
        }
        m_matrixIsBusy = true;
    }
    if (m_worker.joinable())
        m_worker.join(); // the last fill's thread, which has ended
    // Shared by the worker, the queued calls and m_fill. Comparing it with m_fill later tells a
    // queued call whether its fill is still the current one.
    auto fill = std::make_shared<Fill>();
    fill->paths = thumbPaths();
    fill->renew = renew;
    fill->maxSize = maxThumbnailSize(matrix);
    for (qsizetype position = 0; position < fill->paths.size(); ++position) {
        const TWKThumbCell* cell = matrix->cellAtPosition(int(position));
        // The comparison goes by position and file name. Putting x before a, b, c shifts them all,
        // so four pictures are asked for; removing the last one asks for none. The cache, if on,
        // saves reading the shifted files again.
        fill->needsThumbnail.append(!cell || cell->trueStringValue() != fileName(fill->paths.at(position)));
    }
    m_fill = fill;
    m_worker = std::thread([this, fill] { runFill(fill); });
}

void TWKThumbControl::runFill(std::shared_ptr<Fill> fill)
{
    // Worker thread: makes pictures only, and hands each slot to the main thread in order
    // without waiting for it.
    for (qsizetype position = 0; position < fill->paths.size(); ++position) {
        // Checked between pictures, so cancelling waits for the one in progress at most.
        if (fill->cancelled)
            return;
        QImage thumbnail;
        bool needsIcon = false;
        if (fill->needsThumbnail.at(position))
            thumbnail = thumbFromImageAtPath(fill->paths.at(position), fill->maxSize, &needsIcon);
        // The call runs in this object's thread and is discarded if the object is destroyed first.
        // The picture and the shared fill are captured by value, so they outlive this loop turn.
        QMetaObject::invokeMethod(
            this,
            [this, fill, position, thumbnail, needsIcon] {
                applySlot(fill, int(position), thumbnail, needsIcon);
            },
            Qt::QueuedConnection);
    }
    // Queued calls to one object run in the order they were posted, so finishFill comes after the
    // last slot.
    if (!fill->cancelled)
        QMetaObject::invokeMethod(
            this, [this, fill] { finishFill(fill); }, Qt::QueuedConnection);
}

void TWKThumbControl::applySlot(const std::shared_ptr<Fill>& fill, int position, const QImage& thumbnail,
                                bool needsIcon)
{
    TWKThumbMatrix* matrix = m_thumbMatrix;
    // Queued slots of a cancelled fill can still arrive after a new one has begun; the pointer
    // comparison drops them. A grid without columns must leave here too, since adding rows would
    // never give it a cell and the loop below would not end.
    if (fill != m_fill || fill->cancelled || !matrix || matrix->columnCount() == 0)
        return;
    while (position >= matrix->numberOfCells())
        matrix->addRow();
    TWKThumbCell* cell = matrix->cellAtPosition(position);
    cell->setImageHasShadow(m_displayShadows);
    cell->setDrawsLabel(m_displayFilenames);
    cell->setDrawsLabelPathExtension(m_displayFilenameExtensions);
    cell->setThumbSize(thumbSizeForCellSize(matrix->cellSize()));
    // Name and picture change together, so a matching name means the slot already has its file's
    // picture.
    if (fill->needsThumbnail.at(position)) {
        const QString path = fill->paths.at(position);
        const QString name = fileName(path);
        cell->setTrueStringValue(name);
        cell->setImage(needsIcon ? iconThumbnailForFile(path) : thumbnail);
        cell->setToolTip(name);
    }
    // The slot may have been a disabled filler at the end of an earlier, shorter list.
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void TWKThumbControl::finishFill(const std::shared_ptr<Fill>& fill)
{
    // A cancelled fill must not clear the busy mark of the fill that came after it.
    if (fill != m_fill)
        return;
    if (m_worker.joinable())
        m_worker.join(); // it has handed over its last slot and is ending
    m_fill.reset();
    if (TWKThumbMatrix* matrix = m_thumbMatrix) {
        const int count = int(fill->paths.size());
        const int columns = matrix->columnCount();
        if (count == 0 || columns == 0) {
            matrix->renewRows(0, columns);
        } else {
            // With 10 files in 4 columns this is 3 rows; positions 10 and 11 are emptied and
            // disabled, and further rows are removed.
            const int rows = (count + columns - 1) / columns;
            // The rest of the last row: empty, disabled slots.
            for (int position = count; position < std::min(rows * columns, matrix->numberOfCells());
                 ++position) {
                TWKThumbCell* cell = matrix->cellAtPosition(position);
                cell->setTrueStringValue(QString());
                cell->setImage(QImage());
                cell->setToolTip(QString());
                cell->setFlags(Qt::NoItemFlags);
            }
            while (matrix->rowCount() > rows)
                matrix->removeRow(matrix->rowCount() - 1);
        }
        matrix->viewport()->update();
    }
    m_matrixIsInitialised = true;
    // The busy mark goes before the pending refresh, or startFill would merely set the pending
    // flag again. The flag is cleared as it is read, so one extra fill follows however many
    // requests came in.
    setMatrixIsBusy(false);
    if (std::exchange(m_refreshPending, false))
        refreshMatrix();
}

void TWKThumbControl::cancelFill()
{
    // The flag is raised before the join, so the worker leaves at its next check and not after the
    // whole list. Slots already filled stay as they are, and a waiting refresh is dropped. Calling
    // this with no fill running is harmless.
    if (m_fill)
        m_fill->cancelled = true;
    if (m_worker.joinable())
        m_worker.join(); // the worker never waits for this thread, so this ends
    if (m_fill) {
        m_fill.reset();
        setMatrixIsBusy(false);
    }
    m_refreshPending = false;
}

// Thumbnails

QImage TWKThumbControl::thumbFromImageAtPath(const QString& path, const QSize& maxSize, bool* needsIcon)
{
    *needsIcon = false;
    // Called on the worker during a fill and on the main thread by renewThumbsInCells, so shared
    // state is reached under locks here.
    if (path.isEmpty())
        return {};
    const bool caching = cacheThumbsLocked();
    if (caching) {
        // The lock covers the lookup only and is taken again for the insert, so the other thread
        // does not wait while a picture is read and scaled.
        QMutexLocker locker(&m_thumbCacheLock);
        if (const auto found = m_thumbCache.constFind(path); found != m_thumbCache.constEnd())
            return *found;
    }
    const QByteArray data =
        scaledJPEGBitmapDataFromFile(path, maxSize.width(), maxSize.height(), thumbnailQuality);
    // A missing or broken picture still comes back as a warning image, so empty data mostly means
    // a PDF that could not be read. The icon is left to the caller, which fetches it on the main
    // thread.
    if (data.isEmpty()) {
        *needsIcon = true;
        return {};
    }
    const QImage thumbnail = QImage::fromData(data, "JPEG");
    if (caching) {
        QMutexLocker locker(&m_thumbCacheLock);
        m_thumbCache.insert(path, thumbnail);
    }
    return thumbnail;
}

QImage TWKThumbControl::iconThumbnailForFile(const QString& path)
{
    const QImage icon = TWKImageExtensions::imageForFile(path).toImage();
    // Stored under the file's path, so the next request gets the icon from the cache without
    // trying the file again.
    if (cacheThumbsLocked()) {
        QMutexLocker locker(&m_thumbCacheLock);
        m_thumbCache.insert(path, icon);
    }
    return icon;
}

QByteArray TWKThumbControl::scaledJPEGBitmapDataFromFile(const QString& path, int maxWidth, int maxHeight,
                                                         float quality)
{
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    // The target size is worked out by the callback, once the picture's own size is known.
    QImage image =
        TWKBitmapImageRepExtensions::scaledImageFromFile(path, [maxWidth, maxHeight](const QSize& shown) {
            return fittedPixelSize(shown, maxWidth, maxHeight);
        });
    if (image.isNull()) {
        // An unreadable PDF returns nothing and so ends up with a file icon; other unreadable
        // files get a labelled grey picture.
        if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            return {};
        image = badImageWarningOfSize(QSize(maxWidth, maxHeight),
                                      QFileInfo::exists(path) ? badFileLabel : missingFileLabel);
    }
    // Zero and negative values become 0.1 and values above 1 become 1, so 0.05 passes unchanged.
    if (quality <= 0)
        quality = 0.1f;
    else if (quality > 1)
        quality = 1.0f;
    return TWKBitmapImageRepExtensions::jpegDataFromImage(image, quality);
}

QImage TWKThumbControl::badImageWarningOfSize(const QSize& size, const QString& label)
{
    // This can run on the worker thread, so it paints on a QImage; a QPixmap belongs to the main
    // thread.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
    QFont font;
    font.setPointSize(16);
    font.setBold(true);
    // Flag 0 lets the line break in the "not found" label count, so it is measured as two lines.
    QSizeF labelSize = QFontMetricsF(font, &image).size(0, label);
    if (labelSize.width() > image.width()) {
        font.setBold(false);
        // Bold 16 points is tried first, then regular type from 15 points down until the label
        // fits the width. The height is not considered, and if nothing fits, 1 point remains.
        for (int points = 15; points >= 1; --points) {
            font.setPointSize(points);
            labelSize = QFontMetricsF(font, &image).size(0, label);
            if (labelSize.width() <= image.width())
                break;
        }
    }
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF place((image.width() - labelSize.width()) / 2, (image.height() - labelSize.height()) / 2,
                       labelSize.width(), labelSize.height());
    painter.drawText(place, Qt::AlignLeft | Qt::AlignTop, label);
    return image;
}

void TWKThumbControl::renewSelectedThumbs(QObject*)
{
    if (m_thumbMatrix)
        renewThumbsInCells(m_thumbMatrix->selectedCells());
}

void TWKThumbControl::renewThumbsInCells(const QList<TWKThumbCell*>& cells)
{
    TWKThumbMatrix* matrix = m_thumbMatrix;
    if (!matrix)
        return;
    const QSize maxSize = maxThumbnailSize(matrix);
    for (TWKThumbCell* cell : cells) {
        if (cell->trueStringValue().isEmpty())
            continue;
        // The path is built from the cell's name, so it must be taken before the name is cleared
        // below.
        const QString path = cellPath(cell);
        // Without a name the next fill loads the cell completely again.
        cell->setTrueStringValue(QString());
        bool needsIcon = false;
        const QImage thumbnail = thumbFromImageAtPath(path, maxSize, &needsIcon);
        cell->setImage(needsIcon ? iconThumbnailForFile(path) : thumbnail);
    }
    matrix->viewport()->update();
}

QString TWKThumbControl::cellPath(const TWKThumbCell* cell) const
{
    // Assumes the listed files lie directly in the parent directory. Trashing relies on it as
    // well, since it removes list entries equal to this path.
    return parentDirectory() + QLatin1Char('/') + cell->trueStringValue();
}

// Content

QStringList TWKThumbControl::filteredImageFilesFromFiles(const QStringList& paths) const
{
    // Rich-text packages are entered a few levels deep at most, so no package can lead the
    // filter round in circles.
    const std::function<QStringList(const QStringList&, int)> filter = [&filter](const QStringList& files,
                                                                                 int depth) {
        QStringList pictures;
        for (const QString& path : files) {
            // Lower case lets "JPG" match "jpg". A file called just ".jpg" has no extension by
            // this rule and is left out.
            const QString extension = TWKThumbCell::pathExtension(fileName(path)).toLower();
            if (imageFileTypes().contains(extension)) {
                pictures.append(path);
                continue;
            }
            // The given files are depth 0, so packages are opened at depths 0 to 3 and skipped at
            // 4.
            if (extension != QLatin1String("rtfd") || depth >= maxPackageDepth)
                continue;
            QStringList inside;
            for (const QString& image :
                 TWKAttributedStringAppKitAdditions::filePathsForImagesInRTFDFileAtPath(path).value_or(
                     QStringList())) {
                // Only files of the package itself: nothing a link inside it points to elsewhere.
                if (PlFileUtil::pathIsInside(image, path) && QFileInfo(image).isFile())
                    inside.append(image);
            }
            // Pictures of a package take the package's place in the order, between the files
            // before and after it.
            pictures += filter(inside, depth + 1);
        }
        return pictures;
    };
    return filter(paths, 0);
}

void TWKThumbControl::insertThumbsFromImageFiles(const QStringList& paths, int index, bool copyFiles)
{
    const QString directory = parentDirectory();
    // Moves on only for files that are really taken, so the new ones stand together: three files
    // at index 2 land at 2, 3 and 4, whatever was skipped between them.
    int runningIndex = index;
    for (const QString& path : paths) {
        // Without copying, the file must already be in the directory under this name; only the
        // last part of the given path is used.
        std::optional<QString> destination = PlFileUtil::childPath(directory, fileName(path));
        if (!destination)
            continue;
        if (copyFiles) {
            // Finds a free name when this one is taken. The copy itself refuses to replace a file,
            // so one appearing after this check makes the copy fail and the file is skipped.
            destination =
                TWKFileManagerUtils::indexAdjustmentForExistingFileAtPath(*destination, maxNameIndex);
            if (!destination || !PlFileUtil::pathIsInside(*destination, directory) ||
                !copyFileExclusively(path, *destination))
                continue;
        }
        // Taken per file and after the copy, so the list is not locked while the disk is busy.
        QMutexLocker locker(&m_thumbPathsLock);
        if (m_thumbPaths) {
            if (runningIndex >= 0 && runningIndex < m_thumbPaths->size())
                m_thumbPaths->insert(runningIndex, *destination);
            else
                m_thumbPaths->append(*destination);
        }
        ++runningIndex;
    }
    relayoutAfterChange();
}

void TWKThumbControl::insertThumbsFromPasteboard(const QMimeData* data, int index)
{
    if (!data)
        return;
    const QString directory = parentDirectory();
    if (data->hasUrls()) {
        QStringList files;
        // The kinds of content are tried in order: local files, flat rich text, then picture data.
        // Addresses that are not local files are passed over, so a drag carrying only those can
        // still deliver its picture data.
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile())
                files.append(url.toLocalFile());
        }
        if (!files.isEmpty()) {
            // Local files settle the matter even when none is a picture; other formats are then
            // not tried.
            insertThumbsFromImageFiles(filteredImageFilesFromFiles(files), index, true);
            return;
        }
    }
    if (data->hasFormat(QLatin1String(PlFlatRtfd::mimeType))) {
        const std::optional<PlAttributedString> text =
            PlFlatRtfd::read(data->data(QLatin1String(PlFlatRtfd::mimeType)));
        if (!text)
            return;
        QStringList written;
        const QStringList excluded{QStringLiteral("pdf"), QStringLiteral("PDF")};
        for (const PlTextAttachmentPtr& attachment : text->allAttachments()) {
            if (!attachment || attachment->contents.isEmpty())
                continue;
            // The name checks (one safe component inside the folder) are the rich-text helper's;
            // the file is then created without ever replacing one.
            PlAttributedString single;
            // One attachment at a time, so the single path that comes back surely belongs to these
            // contents.
            single.appendAttachment(attachment);
            const std::optional<QStringList> wanted = TWKAttributedStringAppKitAdditions::filePathsForImages(
                single, std::nullopt, directory, excluded, false);
            if (!wanted || wanted->size() != 1)
                continue;
            // Files written earlier in this loop count as existing, so two attachments with the
            // same name get different ones.
            const std::optional<QString> path =
                TWKFileManagerUtils::indexAdjustmentForExistingFileAtPath(wanted->first(), maxNameIndex);
            if (path && PlFileUtil::pathIsInside(*path, directory) &&
                writeBytesExclusively(*path, attachment->contents))
                written.append(*path);
        }
        // The files are already in the directory, so they are listed without another copy.
        insertThumbsFromImageFiles(written, index, false);
        return;
    }
    QByteArray jpeg;
    // The first of these types on offer is used and the others are not looked at. If it cannot be
    // converted, the general image data below is still tried.
    for (const char* type : {"image/tiff", "image/png", "image/jpeg"}) {
        if (data->hasFormat(QLatin1String(type))) {
            jpeg = TWKBitmapImageRepExtensions::jpegDataFromImageData(data->data(QLatin1String(type)),
                                                                      pastedPictureQuality);
            break;
        }
    }
    if (jpeg.isEmpty() && data->hasImage())
        jpeg = TWKBitmapImageRepExtensions::jpegDataFromImage(qvariant_cast<QImage>(data->imageData()),
                                                              pastedPictureQuality);
    if (jpeg.isEmpty())
        return;
    const std::optional<QString> path = TWKFileManagerUtils::indexAdjustmentForExistingFileAtPath(
        directory + QStringLiteral("/image.jpg"), maxNameIndex);
    if (!path || !writeBytesExclusively(*path, jpeg))
        return;
    insertThumbsFromImageFiles({*path}, index, false);
}

QStringList TWKThumbControl::selectedThumbs() const
{
    if (!m_thumbMatrix)
        return {};
    QList<QTableWidgetItem*> selected;
    for (TWKThumbCell* cell : m_thumbMatrix->selectedCells())
        selected.append(cell);
    const QStringList paths = thumbPaths();
    QStringList result;
    for (int position : TWKMatrixExtensions::positionsOfCells(m_thumbMatrix, selected)) {
        // A selected position past the end of the list has no path; the grid can briefly hold more
        // cells than the list until a fill trims it.
        if (position < paths.size())
            result.append(paths.at(position));
    }
    return result;
}

// What the grid asks

void TWKThumbControl::thumbMatrixAcceptedDataFromPasteboard(TWKThumbMatrix*, const QMimeData* data, int index)
{
    insertThumbsFromPasteboard(data, index);
}

QStringList TWKThumbControl::filenamesForDraggingFromCellPositions(const QList<int>& positions,
                                                                   TWKThumbMatrix*)
{
    QList<int> sorted = positions;
    // Gives the files in grid order, whatever order they were selected in.
    std::sort(sorted.begin(), sorted.end());
    const QStringList paths = thumbPaths();
    QStringList result;
    for (int position : std::as_const(sorted)) {
        if (position >= 0 && position < paths.size())
            result.append(paths.at(position));
    }
    return result;
}

void TWKThumbControl::thumbMatrixDraggedFiles(TWKThumbMatrix*, const QStringList& files, int index)
{
    {
        QMutexLocker locker(&m_thumbPathsLock);
        if (!m_thumbPaths)
            return;
        QStringList& paths = *m_thumbPaths;
        QStringList moved;
        int before = 0; // dragged paths standing before the drop index
        for (const QString& file : files) {
            // Positions are looked up while the list is still complete, so they compare directly
            // with the drop index. Unknown paths and repeats are skipped.
            const qsizetype at = paths.indexOf(file);
            if (at < 0 || moved.contains(file))
                continue;
            moved.append(file);
            if (at < index)
                ++before;
        }
        const bool inside = index >= 0 && index < paths.size();
        for (const QString& file : std::as_const(moved))
            paths.removeOne(file);
        // Only the dragged paths in front of the drop index shift it; those after it do not.
        const qsizetype insertAt = inside ? std::max(0, index - before) : paths.size();
        for (qsizetype i = 0; i < moved.size(); ++i)
            paths.insert(insertAt + i, moved.at(i));
    }
    // Called after the block has released the list lock, which startFill takes again to copy the
    // paths.
    refreshMatrix();
}

void TWKThumbControl::thumbMatrixChangedNameOfImageAtIndex(TWKThumbMatrix* matrix, int index,
                                                           const QString& name)
{
    QString oldPath;
    {
        QMutexLocker locker(&m_thumbPathsLock);
        if (!m_thumbPaths || index < 0 || index >= m_thumbPaths->size())
            return;
        oldPath = m_thumbPaths->at(index);
    }
    // The cell renamed must show the file the list has there; a grid not yet refilled after a
    // change of the list would otherwise rename another file.
    if (matrix) {
        const TWKThumbCell* cell = matrix->cellAtPosition(index);
        if (!cell || cell->trueStringValue() != fileName(oldPath))
            return;
    }
    // The typed name is one file name in the same folder, or nothing happens.
    if (!PlFileUtil::isSafePathComponent(name))
        return;
    // The old extension is put back: "photo.JPG" renamed to "beach" becomes "beach.JPG", and
    // typing "beach.png" gives "beach.png.JPG".
    const QString extension = TWKThumbCell::pathExtension(fileName(oldPath));
    const QString newName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const QString folder = QFileInfo(oldPath).path();
    const std::optional<QString> newPath = PlFileUtil::childPath(folder, newName);
    // An unchanged name ends here, and so does one already taken, since the move refuses to
    // replace a file. The list is touched only after the file has really moved.
    if (!newPath || *newPath == oldPath || !moveWithoutReplacing(oldPath, *newPath))
        return;
    {
        QMutexLocker locker(&m_thumbPathsLock);
        // The list was unlocked during the move on disk, so the entry is replaced only if it is
        // still the same one.
        if (m_thumbPaths && index < m_thumbPaths->size() && m_thumbPaths->at(index) == oldPath)
            (*m_thumbPaths)[index] = *newPath;
    }
    // The cell still carries the old name, so this fill finds a mismatch and loads that slot under
    // its new name.
    refreshMatrix();
}

void TWKThumbControl::moveFilesToTrash(QObject*)
{
    TWKThumbMatrix* matrix = m_thumbMatrix;
    if (!matrix)
        return;
    QStringList collected;
    for (const TWKThumbCell* cell : matrix->selectedCells()) {
        const QString path = cellPath(cell);
        // Empty slots are passed over, as their path would be the directory itself.
        if (!cell->trueStringValue().isEmpty() && QFileInfo::exists(path))
            collected.append(path);
    }
    if (collected.isEmpty())
        return;
    // File by file: the ones trashed leave the list, the others stay.
    QStringList trashed;
    bool failed = false;
    for (const QString& path : std::as_const(collected)) {
        if (moveToTrash(path))
            trashed.append(path);
        else
            failed = true;
    }
    if (!trashed.isEmpty()) {
        {
            QMutexLocker locker(&m_thumbPathsLock);
            if (m_thumbPaths) {
                for (const QString& path : std::as_const(trashed))
                    m_thumbPaths->removeAll(path);
            }
        }
        // Selection belongs to positions, so after the files move up it would cover others that
        // the user did not choose.
        matrix->clearSelection();
        refreshMatrix();
    }
    // One message covers any number of failures and comes last, when the list already matches what
    // was trashed.
    if (failed) {
        PlAlert alert(
            QStringLiteral("Could Not Move Files to Trash"),
            QStringLiteral("The files could not be put in the Trash. You might not have write permission "
                           "for the chosen directory."),
            {QStringLiteral("OK")}, PlAlert::Style::Warning);
        alert.runModal();
    }
}

void TWKThumbControl::openFileWithApplication(QAction* sender)
{
    if (!sender || !m_thumbMatrix)
        return;
    // The menu action carries the path of a desktop entry as its data; without a readable entry
    // nothing is started.
    const std::optional<TWKDesktopEntry> entry = TWKDesktopEntry::read(sender->data().toString());
    if (!entry)
        return;
    for (const TWKThumbCell* cell : m_thumbMatrix->selectedCells()) {
        if (cell->trueStringValue().isEmpty())
            continue;
        // Each selected file gets a launch of its own. The first part of the command is the
        // program and the rest its arguments; a failure is logged and the loop goes on with the
        // next file.
        const std::optional<QStringList> command = entry->commandForFiles({cellPath(cell)});
        if (!command || command->isEmpty() || !launchApplication(command->first(), command->mid(1)))
            PlLog::log(QStringLiteral("Could not open a picture with ") + entry->name);
    }
}
