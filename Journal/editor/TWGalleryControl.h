#pragma once

#include "ThumbGalleryView.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

class QAction;

class QWidget;
class RolloverImageView;
class ThumbBackgroundView;
class TWGalleryViewingWindow;
class TWJournal;
struct PlNotification;

// The gallery pane's controller. An entry's gallery is a list of records {"filename": a file in
// the "Gallery Storage" folder of the journals folder, "timeAdded": seconds since 2001}; the
// files are shared by every entry. The controller holds the list shown, builds the strip's
// thumbnails from it, copies added pictures into the store, removes records (and, when asked,
// files), keeps the list in the strip's order and posts "TW Penloft Gallery Did Change
// Notification" after every change, on which the entry manager stores the list in its entry. It
// switches the pane between beside and below the entry, runs the slide show, validates the
// gallery's menu items and owns the viewing windows.
//
// The main controller creates it when the gallery is shown (TWJournal::showGallery), loads the
// window description "Gallery" with it as owner and deletes it when the gallery is hidden; the
// entry display rebuilds the strip on every selection change.
//
// Nothing from outside names a file outside the store: a record's or a web address's name is used
// as one path component only, and names that cannot be one ("", ".", "..") are dropped.
class TWGalleryControl : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("Gallery"); }

    explicit TWGalleryControl(QObject* parent = nullptr);
    // Closes the viewing windows, clears the main controller's reference; the strip goes with
    // the controller.
    ~TWGalleryControl() override;

    // Loads "Gallery" with this controller as owner; false when it cannot be loaded (the loader
    // logs "Failed to load Gallery.nib").
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    // The strip, which the main controller puts into the entry split view, and its size in the
    // window description (the pane's thickness when no divider position is saved).
    ThumbGalleryView* galleryView() const { return m_galleryView; }
    QMenu* contextMenu() const { return m_contextMenu; }
    QSize preferredSize() const { return m_preferredSize; }

    // "Gallery Storage" in the journals folder.
    QString imageStorePath() const;

    // The gallery records shown, in strip order.
    QVariantList imageFiles() const { return m_imageFiles; }
    // Takes a new list. Records that still hold a full path get their file name (and the change
    // is posted, so that the entry stores them so).
    void setImageFiles(const QVariantList& imageFiles);
    // The entry split view resized: a divider the user moved is saved for the arrangement in force.
    void splitViewDidResize(const PlNotification& notification);
    void clearGallery();
    // Makes a thumbnail for every record whose file is in the store; the others are dropped
    // from the list (posted once). The strip's empty text follows the number of selected entries;
    // the entry display passes the number it is showing, since the library reports a new
    // selection only once the display has taken it.
    void buildGallery();
    void buildGallery(int selectedEntries);
    void postGalleryChangedNotification();

    // The context menu's commands (and the View menu's slide show); each takes its sender.
    void addImagesAction(QObject* sender = nullptr);
    void addImageFromClipboardAction(QObject* sender = nullptr);
    void copyImageAction(QObject* sender = nullptr);
    void deleteImageAction(QObject* sender = nullptr);
    void deleteAllImagesAction(QObject* sender = nullptr);
    void setHQScalingAction(QObject* sender);
    void setMouseoverAction(QObject* sender);
    void runSlideshow(QObject* sender = nullptr);
    bool validateMenuItem(QAction* item);

    // Puts a picture into the store and appends its record: `source` is a path (QString) or a
    // web address (QUrl, whose picture is stored as JPEG). The store path of the picture, or
    // nothing when it was skipped or could not be stored (that is reported).
    std::optional<QString> addImageFile(const QVariant& source);
    // While one lives, changes of the list are told once, when the last one ends: adding many
    // pictures writes the entry's gallery list once, not once per picture.
    class ChangeBatch
    {
    public:
        explicit ChangeBatch(TWGalleryControl* control);
        ~ChangeBatch();
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;

    private:
        QPointer<TWGalleryControl> m_control;
    };
    // Asks whether to delete the thumbnail or the file, and does it.
    void deleteImage(RolloverImageView* image);
    // Removes the first record of the store file `fileName` (a thumbnail's own file name); with
    // `deleteFile` the file (or a link of that name) leaves the store too, never a folder.
    void removeImageFile(const QString& fileName, bool deleteFile);
    // One alert naming every file a delete just left behind.
    void reportFilesNotDeleted();
    // The list in the order of `cells`: each thumbnail stands for the first record of its file.
    void orderImages(const QList<ThumbBackgroundView*>& cells);

    // The viewing windows, in the order they opened, each with the image name of its thumbnail.
    struct PicWindow
    {
        TWGalleryViewingWindow* window = nullptr;
        QString image;
        QString fileName;
    };
    QList<PicWindow> picWindows() const;
    float windowAlpha() const { return m_windowAlpha; }
    void viewImageAction(RolloverImageView* image);
    void unviewImageAction(RolloverImageView* image);
    void closeAllViewingWindows();
    // The modifier keys after a change: Shift makes every viewing window opaque, Ctrl zooms
    // them in, Alt out.
    void setImageWindowAttributesWithEvent(Qt::KeyboardModifiers modifiers);
    void lowerWindowForModalSession();
    void raiseWindowAfterModalSession();
    // The viewing windows go while the application is inactive, and come back.
    void setViewingWindowsHidden(bool hidden);

    // The arrangement: "Gallery Vertical" changed (any defaults change calls this), and the
    // strip put beside (true) or below the entry.
    bool isVertical() const { return m_vertical; }
    void setVerticalAction();
    void setGalleryVertical(bool vertical);

    // The slide show's questions, answered from the list as it is now.
    int numberOfSlideshowItems() const;
    QString slideshowItemAtIndex(int index) const;
    QString nameOfSlideshowItemAtIndex(int index) const;

    // How long a web picture may take to arrive, in milliseconds; returns the previous limit.
    static int setURLTimeout(int milliseconds);

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();
    int numberOfSelectedEntries() const;
    QWidget* alertWindow() const;
    // The picture of a web address (or a file: URL, read as a file), as JPEG data of quality 0.9;
    // nothing on failure.
    std::optional<QByteArray> jpegDataFromURL(const QUrl& url) const;
    // Puts the picture of `source` at `destination`; false after the failure alert.
    bool putImage(const QVariant& source, const QString& destination);
    void reportCopyFailure(const QString& destination);
    RolloverImageView* thumbnailAtContextMenuLocation() const;
    void updateMenuStates();
    void closeViewingWindowAt(int index);

    QPointer<ThumbGalleryView> m_galleryView;
    QPointer<QMenu> m_contextMenu;
    QVariantList m_imageFiles;
    QStringList m_filesNotDeleted; // by the delete under way, quoted
    int m_changeBatches = 0;       // ChangeBatch objects alive
    bool m_changedInBatch = false; // a change waits to be told
    QList<PicWindow> m_picWindows;
    float m_windowAlpha = 0.5f;
    bool m_vertical = false;
    bool m_rearranging = false;
    bool m_viewingWindowsHidden = false;
    bool m_modalRunning = false;
    QPointer<TWJournal> m_twJournal;
    QSize m_preferredSize;
    QSize m_lastSplitViewSize;
};
