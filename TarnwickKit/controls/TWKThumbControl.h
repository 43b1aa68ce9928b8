#pragma once

#include "TWKThumbMatrix.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QMimeData;

// Feeds a thumbnail grid from a list of picture files in one folder, the parent directory. It
// keeps the list of full paths in grid order, lays the grid out in square cells between a
// minimum and a maximum column width, makes the thumbnails on a worker thread (scaled JPEG
// renderings of each picture, optionally cached), and does what the grid asks of its delegate:
// inserting dropped, pasted or chosen files by copying them into the folder under free names,
// reordering by drag, renaming, moving to the Trash and opening with another application. It does
// not scan folders itself: its owner gives it the folder and the list.
//
// Threads: one worker per fill makes QImages only; every change of the grid and its cells, and
// every file operation, happens on the main thread. Destroying the controller, its grid or the
// application during a fill cancels the worker and joins it; the worker never waits for the main
// thread. Each setting, the path list and the cache have a lock of their own, and no lock is held
// while another is taken.
class TWKThumbControl : public QObject, public TWKThumbMatrixDelegate
{
    Q_OBJECT

public:
    // What moves one file to the Trash (true on success); tests replace it. An empty function
    // restores QFile::moveToTrash. Returns the previous one.
    using TrashFunction = std::function<bool(const QString& path)>;
    static TrashFunction setTrashFunction(TrashFunction function);
    // What starts an application (the program and its arguments, never through a shell); tests
    // replace it. An empty function restores QProcess::startDetached. Returns the previous one.
    using ApplicationLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
    static ApplicationLauncher setApplicationLauncher(ApplicationLauncher launcher);

    // The height of the name strip under a thumbnail when names are shown.
    static constexpr int labelStripHeight = 21;
    // The highest index tried for a free name ("name_1.ext" ... "name_99.ext").
    static constexpr int maxNameIndex = 100;

    explicit TWKThumbControl(QObject* parent = nullptr);
    ~TWKThumbControl() override;

    TWKThumbMatrix* thumbMatrix() const { return m_thumbMatrix; }
    // Becomes the grid's delegate, follows its width and switches its dragging on.
    void setThumbMatrix(TWKThumbMatrix* matrix);
    void setAllowDragging(bool allow);

    // Full paths in grid order. Until a list is set there is none, and insertions add nothing.
    QStringList thumbPaths() const;
    void setThumbPaths(const QStringList& paths);
    QString parentDirectory() const;
    void setParentDirectory(const QString& directory);

    // Cell settings; a change refreshes the grid once a fill has completed.
    bool displayFilenames() const { return m_displayFilenames; }
    void setDisplayFilenames(bool display);
    bool displayFilenameExtensions() const { return m_displayFilenameExtensions; }
    void setDisplayFilenameExtensions(bool display);
    bool displayShadows() const { return m_displayShadows; }
    void setDisplayShadows(bool display);

    // The cache keeps each thumbnail under the file's exact path. Switching it on starts an
    // empty cache; switching it off keeps the cache for later.
    bool cacheThumbs() const { return m_cacheThumbs; }
    void setCacheThumbs(bool cache);
    QHash<QString, QImage> thumbCache() const;
    void setThumbCache(const QHash<QString, QImage>& cache);

    // Bounds of the cell side, in pixels; used at the next layout.
    double minColumnWidth() const { return m_minColumnWidth; }
    void setMinColumnWidth(double width);
    double maxColumnWidth() const { return m_maxColumnWidth; }
    void setMaxColumnWidth(double width);

    // Lays the grid out and starts the first full fill.
    void setUpMatrix();
    // Starts a fill that reloads only cells whose file changed. While a fill runs, requests are
    // not queued: however many come, one more fill runs after it.
    void refresh();
    // A fill is running.
    bool matrixIsBusy() const;
    // A fill has completed at least once.
    bool matrixIsInitialised() const { return m_matrixIsInitialised; }

    // Inserts the files at `index` (appended when outside the list). With copying each is copied
    // into the folder under its own name or, when that is taken, the first free "name_N.ext";
    // without, the file is expected in the folder under its own name already.
    void insertThumbsFromImageFiles(const QStringList& paths, int index, bool copyFiles);
    // The pictures among the paths, matched by extension in any case (PDF excluded), plus the
    // pictures inside rich-text packages (".rtfd" folders).
    QStringList filteredImageFilesFromFiles(const QStringList& paths) const;
    // Inserts what `data` holds at `index`: files (copied), flat RTFD (its pictures written into
    // the folder) or a picture (written as JPEG, "image.jpg" or the next free name).
    void insertThumbsFromPasteboard(const QMimeData* data, int index);
    // The paths of the selected cells, in grid order.
    QStringList selectedThumbs() const;
    // Remakes the selected cells' thumbnails now.
    void renewSelectedThumbs(QObject* sender = nullptr);

    // What the grid asks.
    void thumbMatrixAcceptedDataFromPasteboard(TWKThumbMatrix* matrix, const QMimeData* data,
                                               int index) override;
    QStringList filenamesForDraggingFromCellPositions(const QList<int>& positions,
                                                      TWKThumbMatrix* matrix) override;
    void thumbMatrixDraggedFiles(TWKThumbMatrix* matrix, const QStringList& files, int index) override;
    void thumbMatrixChangedNameOfImageAtIndex(TWKThumbMatrix* matrix, int index,
                                              const QString& name) override;
    void moveFilesToTrash(QObject* sender) override;
    void openFileWithApplication(QAction* sender) override;
    bool opensFilesWithApplications() const override { return true; }

    // The number of columns and the cell side for `count` pictures in a grid `width` wide with
    // `spacing` between cells.
    struct Layout
    {
        int columns = 0;
        double side = 0;
    };
    static Layout layoutForWidth(int count, double width, double spacing, double minimum, double maximum);
    // The thumbnail area of a cell: the cell less the name strip when names are shown.
    QSizeF thumbSizeForCellSize(const QSizeF& cellSize) const;
    // JPEG data of the picture scaled down to fit, or of the warning picture ("bad file!", or
    // "file not\nfound" for a missing file); nothing for an unreadable PDF. Any thread.
    static QByteArray scaledJPEGBitmapDataFromFile(const QString& path, int maxWidth, int maxHeight,
                                                   float quality);
    // A dark grey picture with the label in white, centred, in a font small enough to fit.
    static QImage badImageWarningOfSize(const QSize& size, const QString& label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Fill;

    // The largest thumbnail the grid's cells hold now: the thumbnail area, at least a pixel each way.
    QSize maxThumbnailSize(const TWKThumbMatrix* matrix) const;
    int resizeMatrixWithColumns();
    // Renews the grid to `columns`, with rows enough for every cell it has.
    void renewMatrixToColumns(int columns);
    void relayoutAfterChange();
    void renewThumbsInCells(const QList<TWKThumbCell*>& cells);
    void populateMatrix();
    void refreshMatrix();
    void startFill(bool renew);
    void runFill(std::shared_ptr<Fill> fill);
    void applySlot(const std::shared_ptr<Fill>& fill, int position, const QImage& thumbnail, bool needsIcon);
    void finishFill(const std::shared_ptr<Fill>& fill);
    void cancelFill();
    static void cancelAllFills();
    void frameDidChange();
    // The thumbnail of a file from the cache or made anew; `needsIcon` when the file has no
    // picture (the file's icon then stands for it, fetched on the main thread).
    QImage thumbFromImageAtPath(const QString& path, const QSize& maxSize, bool* needsIcon);
    QImage iconThumbnailForFile(const QString& path);
    // cacheThumbs() read under its lock, for the worker.
    bool cacheThumbsLocked() const;
    void setMatrixIsBusy(bool busy);
    QString cellPath(const TWKThumbCell* cell) const;

    QPointer<TWKThumbMatrix> m_thumbMatrix;
    QPointer<QWidget> m_viewport; // the grid's viewport, whose resizes are followed

    mutable QMutex m_matrixIsBusyLock;
    mutable QMutex m_displayFilenamesLock;
    mutable QMutex m_displayFilenameExtensionsLock;
    mutable QMutex m_displayShadowsLock;
    mutable QMutex m_parentDirectoryLock;
    mutable QMutex m_minColumnWidthLock;
    mutable QMutex m_maxColumnWidthLock;
    mutable QMutex m_thumbPathsLock;
    mutable QMutex m_thumbCacheLock;
    mutable QMutex m_cacheThumbsLock;

    QString m_parentDirectory;
    std::optional<QStringList> m_thumbPaths;
    bool m_displayFilenames = false;
    bool m_displayFilenameExtensions = false;
    bool m_displayShadows = false;
    double m_minColumnWidth = 60;
    double m_maxColumnWidth = 160;
    bool m_cacheThumbs = false;
    QHash<QString, QImage> m_thumbCache;
    bool m_matrixIsBusy = false;
    bool m_matrixIsInitialised = false;
    bool m_refreshPending = false; // a refresh was asked for during the running fill
    int m_lastSeenWidth = -1;

    std::shared_ptr<Fill> m_fill;
    std::thread m_worker;
};
