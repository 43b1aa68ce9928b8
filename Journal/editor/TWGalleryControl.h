#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVariantList>

class TWJournal;
class QWidget;
struct PlNotification;

// The gallery pane's controller. The main controller creates it when the gallery is shown,
// makes it the target of the View menu's "Gallery Slideshow" item, gives it its back pointer and
// loads the window description "Gallery" with it as owner; it then puts galleryView() into the
// entry split view, hands it the gallery lists of the selected entries (setImageFiles()) and asks
// for buildGallery(). Hiding the gallery deletes the controller.
//
// The pane itself (the strip of pictures, its viewers and the slide show) is still empty: the
// gallery work fills it. Today the controller keeps the list it was given.
class TWGalleryControl : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("Gallery"); }

    explicit TWGalleryControl(QObject* parent = nullptr);
    // Clears the main controller's reference; the pane view goes with the controller.
    ~TWGalleryControl() override;

    // Loads "Gallery" with this controller as owner; false when it cannot be loaded (the loader
    // logs "Failed to load Gallery.nib").
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    // The pane view that the main controller puts into the entry split view, and its size in the
    // window description (the pane's thickness when no divider position is saved).
    QWidget* galleryView() const { return m_galleryView; }
    QSize preferredSize() const { return m_preferredSize; }

    // The gallery records (one list, the selected entries' lists one after the other).
    QVariantList imageFiles() const { return m_imageFiles; }
    void setImageFiles(const QVariantList& imageFiles) { m_imageFiles = imageFiles; }
    void buildGallery();
    int buildCount() const { return m_buildCount; }

    // The "Gallery Slideshow" item's action.
    void runSlideshow(QObject* sender = nullptr);
    // The entry split view was resized.
    void splitViewDidResize(const PlNotification& notification);

private:
    QPointer<TWJournal> m_twJournal;
    QPointer<QWidget> m_galleryView;
    QSize m_preferredSize;
    QVariantList m_imageFiles;
    int m_buildCount = 0;
};
