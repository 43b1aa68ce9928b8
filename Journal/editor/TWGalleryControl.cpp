#include "TWGalleryControl.h"

#include "PlAlert.h"
#include "PlCommands.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlNotificationCenter.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "RolloverImageView.h"
#include "TWAppDefaultsKeys.h"
#include "TWEditorNotifications.h"
#include "TWEntryView.h"
#include "TWGalleryGeometry.h"
#include "TWGallerySlideshow.h"
#include "TWGalleryViewingWindow.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWKBitmapImageRepExtensions.h"
#include "TWKSplitView.h"
#include "TWLibraryManager.h"
#include "ThumbBackgroundView.h"
#include "ThumbGalleryView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

const QString kFilename = QStringLiteral("filename");
const QString kTimeAdded = QStringLiteral("timeAdded");

// The key help drawn into a viewing window's picture: the file's name, then the keys. The second
// form is for a window that opens while Shift holds every window opaque.
const QString kKeyHelp = QStringLiteral(u"%1\n\u21E7 - Opaque | Alt - Zoom Out | Ctrl - Zoom In");
const QString kReleaseKeyHelp =
    QStringLiteral(u"%1\nRelease \u21E7 - Transparent | Alt - Zoom Out | Ctrl - Zoom In");

constexpr float kTransparentAlpha = 0.5f;
constexpr qreal kZoomIn = 1.25;
constexpr qreal kZoomOut = 0.8;
constexpr float kJpegQuality = 0.9f;

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

int& urlTimeout()
{
    static int milliseconds = 30000;
    return milliseconds;
}

// A new name that no file of the store has: an identifier of the process, with the extension.
QString uniqueName(const QString& extension)
{
    const QString name = PlIdentifier::makeUnique();
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

// The name a web picture is stored under: the last component of its path with the escapes
// removed, so "%2F" is a separator like "/" and cannot climb out of the store. A name that
// cannot be a file name gets a new one.
QString nameOfURL(const QUrl& url)
{
    const QString name = PlFileUtil::lastPathComponent(url.path(QUrl::FullyDecoded));
    if (PlFileUtil::isSafePathComponent(name))
        return name;
    return uniqueName(QStringLiteral("jpg"));
}

QString recordFilename(const QVariant& record)
{
    return record.toMap().value(kFilename).toString();
}

// The commands of the gallery's menu items, by their action.
using Command = void (TWGalleryControl::*)(QObject*);
const QHash<QString, Command>& commands()
{
    static const QHash<QString, Command> table{
        {QStringLiteral("addImagesAction:"), &TWGalleryControl::addImagesAction},
        {QStringLiteral("addImageFromClipboardAction:"), &TWGalleryControl::addImageFromClipboardAction},
        {QStringLiteral("copyImageAction:"), &TWGalleryControl::copyImageAction},
        {QStringLiteral("deleteImageAction:"), &TWGalleryControl::deleteImageAction},
        {QStringLiteral("deleteAllImagesAction:"), &TWGalleryControl::deleteAllImagesAction},
        {QStringLiteral("runSlideshow:"), &TWGalleryControl::runSlideshow},
        {QStringLiteral("setHQScalingAction:"), &TWGalleryControl::setHQScalingAction},
        {QStringLiteral("setMouseoverAction:"), &TWGalleryControl::setMouseoverAction},
    };
    return table;
}

// The local files on the clipboard that are pictures by their name, as the panel and a drop
// take them.
QStringList clipboardPictureFiles(const QMimeData* data)
{
    QStringList pictures;
    for (const QString& file : TWEntryView::droppedLocalFiles(data)) {
        if (TWEntryView::imageFileExtensions().contains(QFileInfo(file).suffix().toLower()))
            pictures.append(file);
    }
    return pictures;
}

bool clipboardOffersImages()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return false;
    return data->hasFormat(QString::fromLatin1(PlFlatRtfd::mimeType)) ||
           !clipboardPictureFiles(data).isEmpty();
}

} // namespace

TWGalleryControl::TWGalleryControl(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("galleryControl"));
    m_vertical = defaults().boolForKey(TWAppDefaultsKeys::galleryVertical);
    connect(&defaults(), &PlUserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == TWAppDefaultsKeys::galleryVertical)
            setVerticalAction();
        // The menu's switches show the settings, also when the preferences change them.
        else if (key == TWAppDefaultsKeys::galleryHQZoom ||
                 key == TWAppDefaultsKeys::gallerySuppressMouseover)
            updateMenuStates();
    });
    PlNotificationCenter& center = PlNotificationCenter::defaultCenter();
    center.addObserver(this, PlModal::goingModalNotification(),
                       [this](const PlNotification&) { lowerWindowForModalSession(); });
    center.addObserver(this, PlModal::endingModalNotification(),
                       [this](const PlNotification&) { raiseWindowAfterModalSession(); });
}

TWGalleryControl::~TWGalleryControl()
{
    closeAllViewingWindows();
    if (TWGallerySlideshow* slideshow = TWGallerySlideshow::runningSlideshow();
        slideshow && slideshow->dataSource() == this)
        slideshow->stopSlideshow();
    delete m_galleryView.data();
    if (m_twJournal && m_twJournal->galleryControl() == this)
        m_twJournal->setGalleryControl(nullptr);
}

TWJournal* TWGalleryControl::twJournal() const
{
    return m_twJournal;
}

void TWGalleryControl::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

int TWGalleryControl::setURLTimeout(int milliseconds)
{
    return std::exchange(urlTimeout(), milliseconds);
}

// ---- Loading

bool TWGalleryControl::loadDescription()
{
    // Once for the process: a test may put a failing class in its place.
    static const bool registered = [] {
        PlWindowDescriptionLoader::registerClass<ThumbGalleryView>();
        return true;
    }();
    Q_UNUSED(registered);
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    if (!m_galleryView) {
        delete root;
        return false;
    }
    m_preferredSize = root->size();
    root->hide();
    return true;
}

void TWGalleryControl::connectOutlets(QWidget* root)
{
    using Loader = PlWindowDescriptionLoader;
    m_galleryView = Loader::outlet<ThumbGalleryView>(root, QStringLiteral("galleryView"));
    m_contextMenu = Loader::outlet<QMenu>(root, QStringLiteral("contextMenu"));
}

void TWGalleryControl::awakeFromNib()
{
    if (m_galleryView) {
        m_galleryView->setTarget(this);
        m_galleryView->setContextMenu(m_contextMenu);
    }
    if (!m_contextMenu)
        return;
    for (QAction* item : m_contextMenu->actions()) {
        const Command command = commands().value(PlCommands::actionOf(item));
        if (!command)
            continue;
        PlCommands::setTarget(
            item, this, [this, command](QObject* sender) { (this->*command)(sender); },
            [this](QAction* menuItem) { return validateMenuItem(menuItem); });
    }
    PlCommands::install(m_contextMenu);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &TWGalleryControl::updateMenuStates);
    updateMenuStates();
}

void TWGalleryControl::updateMenuStates()
{
    if (!m_contextMenu)
        return;
    for (QAction* item : m_contextMenu->actions()) {
        const QString action = PlCommands::actionOf(item);
        if (action == QLatin1String("setHQScalingAction:"))
            item->setChecked(defaults().boolForKey(TWAppDefaultsKeys::galleryHQZoom));
        else if (action == QLatin1String("setMouseoverAction:"))
            item->setChecked(!defaults().boolForKey(TWAppDefaultsKeys::gallerySuppressMouseover));
    }
}

// ---- The list

QString TWGalleryControl::imageStorePath() const
{
    if (!m_twJournal || m_twJournal->pathStart().isEmpty())
        return {};
    return QDir(m_twJournal->pathStart()).filePath(TWJournalFolderNames::galleryStorage);
}

int TWGalleryControl::numberOfSelectedEntries() const
{
    TWLibraryManager* library = m_twJournal ? m_twJournal->libraryManager() : nullptr;
    return library ? library->numberOfSelectedEntries() : 0;
}

QWidget* TWGalleryControl::alertWindow() const
{
    return m_twJournal ? m_twJournal->mainJournalWindow() : nullptr;
}

void TWGalleryControl::setImageFiles(const QVariantList& imageFiles)
{
    if (imageFiles == m_imageFiles)
        return;
    // A change still to be told belongs to the list that goes now.
    if (m_changedInBatch) {
        const int batches = std::exchange(m_changeBatches, 0);
        postGalleryChangedNotification();
        m_changeBatches = batches;
    }
    // Older lists hold full paths. Each such record is turned into its file name, whatever the
    // others hold (a list may mix both forms after a merge).
    bool upgraded = false;
    QVariantList list;
    list.reserve(imageFiles.size());
    for (const QVariant& record : imageFiles) {
        const QString name = recordFilename(record);
        const QString last = PlFileUtil::lastPathComponent(name);
        if (name.contains(QLatin1Char('/')) && last != name) {
            list.append(QVariantMap{{kFilename, last}, {kTimeAdded, record.toMap().value(kTimeAdded)}});
            upgraded = true;
        } else {
            list.append(record);
        }
    }
    m_imageFiles = list;
    if (upgraded)
        postGalleryChangedNotification();
}

TWGalleryControl::ChangeBatch::ChangeBatch(TWGalleryControl* control) : m_control(control)
{
    if (m_control)
        ++m_control->m_changeBatches;
}

TWGalleryControl::ChangeBatch::~ChangeBatch()
{
    if (!m_control || --m_control->m_changeBatches > 0 || !m_control->m_changedInBatch)
        return;
    m_control->postGalleryChangedNotification();
}

void TWGalleryControl::postGalleryChangedNotification()
{
    if (m_changeBatches > 0) {
        m_changedInBatch = true;
        return;
    }
    m_changedInBatch = false;
    PlNotificationCenter::defaultCenter().post(TWEditorNotifications::galleryDidChange(), this,
                                               {{QStringLiteral("imageFiles"), m_imageFiles}});
}

void TWGalleryControl::clearGallery()
{
    if (m_galleryView)
        m_galleryView->clearGallery();
}

void TWGalleryControl::buildGallery()
{
    buildGallery(numberOfSelectedEntries());
}

void TWGalleryControl::buildGallery(int selected)
{
    if (!m_galleryView)
        return;
    m_galleryView->setCanDisplayGallery(selected > 0);
    m_galleryView->setMultipleEntries(selected > 1);
    const QString store = imageStorePath();
    if (m_imageFiles.isEmpty() || store.isEmpty())
        return;

    // A file missing from a store that is there was deleted (from another entry's gallery, say):
    // its record goes. A store folder that is missing or empty is a disk not mounted, or a link
    // to one, more likely than a store whose every picture was deleted: then the records stay,
    // not shown, and the pictures come back with the disk.
    const bool storeIsThere = QFileInfo(store).isDir() && !PlFileUtil::sortedEntryNames(store).isEmpty();
    QVariantList kept;
    QStringList shown;
    for (const QVariant& record : std::as_const(m_imageFiles)) {
        // A record names one file of the store; a name that cannot be one counts as missing.
        const std::optional<QString> path = PlFileUtil::childPath(store, recordFilename(record));
        const bool there = path && QFileInfo::exists(*path);
        if (!there && (!path || storeIsThere))
            continue;
        kept.append(record);
        if (there)
            shown.append(*path);
    }
    const QList<QRect> frames =
        TWGalleryGeometry::slotLayout(int(shown.size()), QSizeF(m_galleryView->size()), m_vertical);
    for (qsizetype slot = 0; slot < shown.size(); ++slot)
        m_galleryView->appendCell(frames.at(slot), shown.at(slot));
    if (kept.size() != m_imageFiles.size()) {
        // Files deleted from another entry's gallery leave this list now, in one change.
        m_imageFiles = kept;
        postGalleryChangedNotification();
        m_galleryView->redrawSubviewsInFrame(m_galleryView->rect());
    }
}

void TWGalleryControl::splitViewDidResize(const PlNotification& notification)
{
    if (m_rearranging || !m_twJournal || notification.sender != m_twJournal->entrySplitView())
        return;
    // Only a divider moved within a split view of the same size is a position the user chose. A
    // split view that grows (the window shown or resized) hands the room out by itself, and before
    // the window shows it has no size of its own: saving then would overwrite the position about
    // to be restored.
    TWKSplitView* split = m_twJournal->entrySplitView();
    const QSize size = split->size();
    const bool sameSize = size == m_lastSplitViewSize;
    m_lastSplitViewSize = size;
    if (!sameSize || !split->isVisible())
        return;
    split->savePositionUsingName(TWAppDefaultsKeys::entrySplitView(m_vertical));
}

// ---- Adding

void TWGalleryControl::reportCopyFailure(const QString& destination)
{
    PlAlert::runAlertPanel(
        QStringLiteral("Failed to copy image file."),
        QStringLiteral("Could not copy the image file %1.").arg(PlFileUtil::lastPathComponent(destination)),
        QStringLiteral("OK"));
}

std::optional<QByteArray> TWGalleryControl::jpegDataFromURL(const QUrl& url) const
{
    QImage image;
    if (url.isLocalFile()) {
        image = TWKBitmapImageRepExtensions::scaledImageFromFile(
            url.toLocalFile(), TWKBitmapImageRepExtensions::DecodeSizeChooser());
    } else {
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
        limit.start(urlTimeout());
        {
            // The window keeps drawing, but nothing the user does runs meanwhile, and the
            // autosave waits.
            PlModal::BlockingScope blocking;
            if (!reply->isFinished())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        const bool ok = reply->error() == QNetworkReply::NoError;
        const QByteArray bytes = ok ? reply->readAll() : QByteArray();
        if (!ok)
            PlLog::log(QStringLiteral("Could not load the picture at %1: %2")
                           .arg(url.toDisplayString(), reply->errorString()));
        reply->deleteLater();
        image = QImage::fromData(bytes);
    }
    if (image.isNull())
        return std::nullopt;
    const QByteArray jpeg = TWKBitmapImageRepExtensions::jpegDataFromImage(image, kJpegQuality);
    if (jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

bool TWGalleryControl::putImage(const QVariant& source, const QString& destination)
{
    bool stored = false;
    if (source.metaType().id() == QMetaType::QUrl) {
        const std::optional<QByteArray> jpeg = jpegDataFromURL(source.toUrl());
        stored = jpeg && PlFileUtil::writeFileAtomically(destination, *jpeg);
    } else {
        QString error;
        stored = PlFileUtil::copyRegularFile(source.toString(), destination, &error);
        if (!stored)
            PlLog::log(error);
    }
    if (!stored)
        reportCopyFailure(destination);
    return stored;
}

std::optional<QString> TWGalleryControl::addImageFile(const QVariant& source)
{
    const QString store = imageStorePath();
    if (store.isEmpty())
        return std::nullopt;
    if (!QFileInfo(store).isDir())
        QDir().mkpath(store);

    const bool isURL = source.metaType().id() == QMetaType::QUrl;
    const QString sourcePath = isURL ? QString() : source.toString();
    const QString name = isURL ? nameOfURL(source.toUrl()) : PlFileUtil::lastPathComponent(sourcePath);
    const std::optional<QString> named = PlFileUtil::childPath(store, name);
    if (!named) {
        reportCopyFailure(name);
        return std::nullopt;
    }
    QString destination = *named;
    // A file from another journals folder's store is the same picture: it is referred to.
    const bool fromAStore =
        !isURL && QFileInfo(sourcePath).dir().dirName() == TWJournalFolderNames::galleryStorage;

    if (!QFileInfo::exists(destination)) {
        if (!putImage(source, destination))
            return std::nullopt;
    } else if (!fromAStore) {
        const int answer = PlAlert::runAlertPanel(
            QStringLiteral("Duplicate Image Name."),
            QStringLiteral(
                "The Gallery storage folder already contains an image file named \"%1\". Do you want "
                "to add the image anyway, or create a reference to the existing image file? The "
                "existing image file will not be affected.")
                .arg(name),
            QStringLiteral("Add"), QStringLiteral("Reference Existing File"),
            QStringLiteral("Skip This Image"));
        if (answer == PlAlert::OtherReturn)
            return std::nullopt;
        if (answer == PlAlert::DefaultReturn) {
            const QString extension = QFileInfo(isURL ? name : sourcePath).suffix();
            destination = QDir(store).filePath(uniqueName(extension));
            if (!putImage(source, destination))
                return std::nullopt;
        }
    }

    m_imageFiles.append(QVariantMap{{kFilename, PlFileUtil::lastPathComponent(destination)},
                                    {kTimeAdded, PlTimeStamp::nowReferenceSeconds()}});
    postGalleryChangedNotification();
    return destination;
}

void TWGalleryControl::addImagesAction(QObject* /*sender*/)
{
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(false);
    panel.setAllowsMultipleSelection(true);
    panel.setCanCreateDirectories(false);
    panel.setPrompt(QStringLiteral("Add"));
    panel.setFilter([](const QString& path) {
        const QFileInfo info(path);
        return info.isDir() || TWEntryView::imageFileExtensions().contains(info.suffix().toLower());
    });
    const QPointer<TWGalleryControl> self(this);
    panel.beginSheetForPaths(alertWindow(), [self](int code, const QStringList& paths) {
        if (!self || !self->m_galleryView || code != PlFilePanel::OKButton || paths.isEmpty())
            return;
        self->m_galleryView->addImages(QVariantList(paths.cbegin(), paths.cend()));
    });
}

void TWGalleryControl::addImageFromClipboardAction(QObject* /*sender*/)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !m_galleryView)
        return;
    const QStringList files = clipboardPictureFiles(data);
    if (!files.isEmpty())
        m_galleryView->addImages(QVariantList(files.cbegin(), files.cend()));
    else if (data->hasFormat(QString::fromLatin1(PlFlatRtfd::mimeType)))
        m_galleryView->imagesFromRTFDData(data->data(QString::fromLatin1(PlFlatRtfd::mimeType)));
}

// ---- Copying and removing

RolloverImageView* TWGalleryControl::thumbnailAtContextMenuLocation() const
{
    if (!m_galleryView)
        return nullptr;
    ThumbBackgroundView* cell = m_galleryView->subviewAtPoint(m_galleryView->contextMenuLocation());
    return cell ? cell->imageView() : nullptr;
}

void TWGalleryControl::copyImageAction(QObject* /*sender*/)
{
    RolloverImageView* thumbnail = thumbnailAtContextMenuLocation();
    if (!thumbnail)
        return;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(thumbnail->filePath())});
    data->setText(thumbnail->filePath());
    QApplication::clipboard()->setMimeData(data);
}

void TWGalleryControl::deleteImageAction(QObject* /*sender*/)
{
    if (RolloverImageView* thumbnail = thumbnailAtContextMenuLocation())
        deleteImage(thumbnail);
}

void TWGalleryControl::deleteImage(RolloverImageView* image)
{
    if (!image || !m_galleryView)
        return;
    const QPointer<RolloverImageView> thumbnail(image);
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Delete This Image?"),
        QStringLiteral(
            "Do you want to delete the image file, or just remove the thumbnail from this gallery? "
            "Deleting the file will cause it to disappear from any other galleries in which it "
            "appears."),
        QStringLiteral("Delete Thumbnail"), QStringLiteral("Cancel"), QStringLiteral("Delete File"));
    if (answer == PlAlert::AlternateReturn || !thumbnail || !m_galleryView)
        return;
    m_galleryView->deleteImage(thumbnail, answer == PlAlert::OtherReturn);
    reportFilesNotDeleted();
}

void TWGalleryControl::deleteAllImagesAction(QObject* /*sender*/)
{
    if (!m_galleryView)
        return;
    const int answer = PlAlert::runAlertPanel(
        QStringLiteral("Delete All Images?"),
        QStringLiteral(
            "Do you want to delete the image files, or just remove the thumbnails from this gallery? "
            "Deleting the files will cause them to disappear from any other galleries in which they "
            "appear."),
        QStringLiteral("Delete Thumbnails"), QStringLiteral("Cancel"), QStringLiteral("Delete Files"));
    if (answer == PlAlert::AlternateReturn || !m_galleryView)
        return;
    {
        const ChangeBatch batch(this);
        m_galleryView->deleteAllImagesAndFiles(answer == PlAlert::OtherReturn);
    }
    reportFilesNotDeleted();
}

void TWGalleryControl::reportFilesNotDeleted()
{
    if (m_filesNotDeleted.isEmpty())
        return;
    const QStringList names = std::exchange(m_filesNotDeleted, {});
    PlAlert(QStringLiteral("Files Not Deleted"),
            QStringLiteral("Penloft could not delete %1 from the gallery's folder; only the thumbnails were "
                           "removed. Check that the folder \"%2\" can be changed.")
                .arg(names.join(QStringLiteral(", ")), imageStorePath()),
            {QStringLiteral("OK")}, PlAlert::Style::Warning)
        .runModal();
}

void TWGalleryControl::removeImageFile(const QString& fileName, bool deleteFile)
{
    for (qsizetype i = 0; i < m_imageFiles.size(); ++i) {
        if (recordFilename(m_imageFiles.at(i)) == fileName) {
            m_imageFiles.removeAt(i);
            postGalleryChangedNotification();
            break;
        }
    }
    if (!deleteFile)
        return;
    const std::optional<QString> path = PlFileUtil::childPath(imageStorePath(), fileName);
    if (!path)
        return;
    // The file, or a link of that name itself; never a folder, and nothing a link leads to.
    const QFileInfo info(*path);
    if (!info.isSymLink() && !info.isFile())
        return;
    if (QFile file(*path); !file.remove()) {
        PlLog::log(QStringLiteral("TWGalleryControl could not delete %1: %2").arg(*path, file.errorString()));
        m_filesNotDeleted.append(QStringLiteral("\"%1\"").arg(fileName));
    }
}

void TWGalleryControl::orderImages(const QList<ThumbBackgroundView*>& cells)
{
    QVariantList ordered;
    QVariantList rest = m_imageFiles;
    for (ThumbBackgroundView* cell : cells) {
        const RolloverImageView* thumbnail = cell ? cell->imageView() : nullptr;
        if (!thumbnail)
            continue;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (recordFilename(rest.at(i)) == thumbnail->fileName()) {
                ordered.append(rest.takeAt(i));
                break;
            }
        }
    }
    // Records kept without a cell (their store is not there now) stay, behind the rest.
    ordered.append(rest);
    m_imageFiles = ordered;
    postGalleryChangedNotification();
}

// ---- Menu items

bool TWGalleryControl::validateMenuItem(QAction* item)
{
    if (numberOfSelectedEntries() != 1)
        return false;
    const QString action = PlCommands::actionOf(item);
    if (action == QLatin1String("deleteImageAction:") || action == QLatin1String("deleteAllImagesAction:") ||
        action == QLatin1String("copyImageAction:"))
        return m_galleryView && !m_galleryView->cells().isEmpty();
    if (action == QLatin1String("addImageFromClipboardAction:"))
        return clipboardOffersImages();
    if (action == QLatin1String("runSlideshow:"))
        return !m_imageFiles.isEmpty();
    return true;
}

void TWGalleryControl::setHQScalingAction(QObject* sender)
{
    const auto* item = qobject_cast<QAction*>(sender);
    defaults().setBool(item && item->isChecked(), TWAppDefaultsKeys::galleryHQZoom);
}

void TWGalleryControl::setMouseoverAction(QObject* sender)
{
    const auto* item = qobject_cast<QAction*>(sender);
    defaults().setBool(!(item && item->isChecked()), TWAppDefaultsKeys::gallerySuppressMouseover);
}

// ---- Arrangement

void TWGalleryControl::setVerticalAction()
{
    const bool vertical = defaults().boolForKey(TWAppDefaultsKeys::galleryVertical);
    if (vertical == m_vertical)
        return;
    const bool previous = m_vertical;
    m_vertical = vertical;
    if (m_twJournal && m_twJournal->entrySplitView())
        m_twJournal->entrySplitView()->savePositionUsingName(TWAppDefaultsKeys::entrySplitView(previous));
    setGalleryVertical(vertical);
}

void TWGalleryControl::setGalleryVertical(bool vertical)
{
    TWKSplitView* split = m_twJournal ? m_twJournal->entrySplitView() : nullptr;
    if (!split || !m_galleryView)
        return;
    // The split view lays itself out while the strip moves: none of that is a position to keep.
    m_rearranging = true;
    m_galleryView->removeFromSuperviewWithoutNeedingDisplay();
    split->setVertical(vertical);
    if (vertical)
        split->insertSubview(m_galleryView, 0);
    else
        split->addSubview(m_galleryView);
    m_galleryView->show();
    m_twJournal->positionGalleryDivider();
    m_rearranging = false;
    m_galleryView->redrawSubviewsInFrame(m_galleryView->rect());
    split->update();
    m_galleryView->update();
}

// ---- Slide show

void TWGalleryControl::runSlideshow(QObject* /*sender*/)
{
    TWGallerySlideshow::sharedSlideshow()->runSlideshowWithDataSource(this);
}

int TWGalleryControl::numberOfSlideshowItems() const
{
    return int(m_imageFiles.size());
}

QString TWGalleryControl::slideshowItemAtIndex(int index) const
{
    if (index < 0 || index >= m_imageFiles.size())
        return {};
    return PlFileUtil::childPath(imageStorePath(), recordFilename(m_imageFiles.at(index)))
        .value_or(QString());
}

QString TWGalleryControl::nameOfSlideshowItemAtIndex(int index) const
{
    return index < 0 || index >= m_imageFiles.size() ? QString() : recordFilename(m_imageFiles.at(index));
}

// ---- Viewing windows

QList<TWGalleryControl::PicWindow> TWGalleryControl::picWindows() const
{
    return m_picWindows;
}

void TWGalleryControl::viewImageAction(RolloverImageView* image)
{
    if (!image || !image->hasImage() || !m_galleryView)
        return;
    const QWidget* reference = alertWindow() ? static_cast<QWidget*>(alertWindow()) : m_galleryView.data();
    QScreen* screen = reference->screen() ? reference->screen() : QApplication::primaryScreen();
    if (!screen)
        return;
    const QRectF strip(QPointF(m_galleryView->mapToGlobal(QPoint(0, 0))), QSizeF(m_galleryView->size()));
    const QRectF frame = TWGalleryGeometry::viewingWindowFrame(
        QSizeF(image->imageSize()), strip, QRectF(screen->availableGeometry()), m_vertical);
    // Read at the window's size: a photo is never decoded whole for its window.
    const qreal ratio = screen->devicePixelRatio();
    QImage picture = TWKBitmapImageRepExtensions::scaledImageFromFile(
        image->filePath(),
        QSize(qMax(1, qRound(frame.width() * ratio)), qMax(1, qRound(frame.height() * ratio))));
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(ratio);

    // The keys as they are held now: a release that went to an alert or another window never
    // reached the strip, which would still take Shift for held.
    const bool shiftHeld = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    if (shiftHeld != (m_windowAlpha >= 1.0f))
        setImageWindowAttributesWithEvent(shiftHeld ? Qt::ShiftModifier : Qt::NoModifier);
    QString help;
    if (!defaults().boolForKey(TWAppDefaultsKeys::galleryHideHelpLabel)) {
        help = (m_windowAlpha < 1.0f ? kKeyHelp : kReleaseKeyHelp).arg(image->fileName());
        TWGalleryViewingWindow::drawKeyHelp(picture, help);
    }
    auto* window = new TWGalleryViewingWindow(picture, frame);
    window->setHelpText(help);
    window->setWindowOpacity(m_windowAlpha);
    window->setLevel(m_modalRunning ? TWGalleryViewingWindow::Level::Normal
                                    : TWGalleryViewingWindow::Level::Floating);
    if (!m_viewingWindowsHidden) {
        window->show();
        window->raise();
    }
    m_picWindows.append({window, image->imageName(), image->fileName()});
}

void TWGalleryControl::closeViewingWindowAt(int index)
{
    const PicWindow record = m_picWindows.takeAt(index);
    if (record.window) {
        record.window->hide();
        delete record.window;
    }
}

void TWGalleryControl::unviewImageAction(RolloverImageView* image)
{
    if (!image || image->imageName().isEmpty())
        return;
    for (int i = 0; i < m_picWindows.size(); ++i) {
        if (m_picWindows.at(i).image == image->imageName()) {
            closeViewingWindowAt(i);
            return;
        }
    }
}

void TWGalleryControl::closeAllViewingWindows()
{
    while (!m_picWindows.isEmpty())
        closeViewingWindowAt(0);
}

void TWGalleryControl::setImageWindowAttributesWithEvent(Qt::KeyboardModifiers modifiers)
{
    // Qt reports no Caps Lock state: only Shift counts.
    m_windowAlpha = (modifiers & Qt::ShiftModifier) ? 1.0f : kTransparentAlpha;
    qreal factor = 0;
    if (modifiers & Qt::ControlModifier)
        factor = kZoomIn;
    else if (modifiers & Qt::AltModifier)
        factor = kZoomOut;
    const bool reload = factor > 1 && defaults().boolForKey(TWAppDefaultsKeys::galleryHQZoom);
    for (const PicWindow& record : std::as_const(m_picWindows)) {
        TWGalleryViewingWindow* window = record.window;
        if (!window)
            continue;
        window->setWindowOpacity(m_windowAlpha);
        if (factor == 0)
            continue;
        const QRectF frame = TWGalleryGeometry::zoomedFrame(window->frame(), factor, m_vertical);
        if (reload) {
            // The file again, at the new size; each window knows its own file, so two windows of
            // one picture both get it.
            window->setHighQualityInterpolation(true);
            const qreal ratio = window->devicePixelRatioF();
            const std::optional<QString> path = PlFileUtil::childPath(imageStorePath(), record.fileName);
            QImage fresh = path ? TWKBitmapImageRepExtensions::scaledImageFromFile(
                                      *path, QSize(qMax(1, qRound(frame.width() * ratio)),
                                                   qMax(1, qRound(frame.height() * ratio))))
                                : QImage();
            // A file that cannot be read now (gone, replaced by something that is no picture)
            // leaves the picture the window shows, scaled up.
            if (!fresh.isNull()) {
                fresh.setDevicePixelRatio(ratio);
                window->setImage(fresh);
            }
        }
        window->setFrame(frame);
        window->update();
    }
}

void TWGalleryControl::lowerWindowForModalSession()
{
    m_modalRunning = true;
    for (const PicWindow& record : std::as_const(m_picWindows)) {
        if (record.window)
            record.window->setLevel(TWGalleryViewingWindow::Level::Normal);
    }
}

void TWGalleryControl::raiseWindowAfterModalSession()
{
    m_modalRunning = false;
    for (const PicWindow& record : std::as_const(m_picWindows)) {
        if (record.window)
            record.window->setLevel(TWGalleryViewingWindow::Level::Floating);
    }
}

void TWGalleryControl::setViewingWindowsHidden(bool hidden)
{
    m_viewingWindowsHidden = hidden;
    for (const PicWindow& record : std::as_const(m_picWindows)) {
        if (record.window)
            record.window->setVisible(!hidden);
    }
}
