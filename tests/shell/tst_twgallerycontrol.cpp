/*
 * Drives the picture gallery through its strip, its menu items and its controller, and compares
 * three places after each step: the thumbnails shown, the list stored with the entry and the files
 * in the store folder. Pictures come in by path, drop, file panel or clipboard, and leave by
 * deletion or because their file is missing when the entry is shown. Alerts and file panels are
 * answered from queues, so an answer has to be queued before the action that asks for it. A new
 * fixture with its own folders is built for each test and each data row.
 */
#include "PenloftTest.h"

#include "GalleryTestSupport.h"
#include "HostileFiles.h"
#include "PlAlertResponder.h"
#include "PlCommands.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "TWGallerySlideshow.h"
#include "TWGalleryViewingWindow.h"
#include "TWKSplitView.h"
#include "UndeletableFolder.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

using namespace GalleryTest;

namespace {

// Entries are told apart by their day, so tests with two entries use both dates.
const QDate kDayA(2021, 3, 1);
const QDate kDayB(2021, 3, 2);

// Searches the gallery's context menu by the command attached to an item and not by its title, so
// the titles can change freely. Returns null when no item has that command.
QAction* menuItem(TWGalleryControl* gallery, const QString& action)
{
    for (QAction* item : gallery->contextMenu()->actions()) {
        if (PlCommands::actionOf(item) == action)
            return item;
    }
    return nullptr;
}

// This item belongs to the main window's menu, not to the context menu, and is found by its object
// name. It is null if the window has no such action.
QAction* slideshowMenuItem(GalleryTest::Fixture& f)
{
    return f.window()->findChild<QAction*>(QStringLiteral("gallerySlideshowMenuItem"));
}

// The caller owns the result. The clipboard takes it over in setMimeData(), while a drop only
// reads it, so the drop test keeps it in a unique_ptr.
QMimeData* urlData(const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

// The gallery controller over the real main window: the list, the store, the entries' stored
// lists, the arrangement, the menu items and the slide show.
class TestTWGalleryControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondAddOfOneNameAsksWhatToDo_data();
    void secondAddOfOneNameAsksWhatToDo();
    void pictureFromAnotherStoreIsReferred();
    void addingManyPicturesWritesTheListOnce();
    void webPicturesAreStoredAsJpegUnderTheirName_data();
    void webPicturesAreStoredAsJpegUnderTheirName();
    void fullPathListsAreTurnedIntoNamesOnce_data();
    void fullPathListsAreTurnedIntoNamesOnce();
    void missingFilesLeaveTheListInOneChange();
    void aStoreThatIsNotThereKeepsEveryRecord_data();
    void aStoreThatIsNotThereKeepsEveryRecord();
    void hostileRecordNamesReachNothingOutsideTheStore();
    void deleteFileRemovesOnlyAFileOrALinkInTheStore();
    void filesThatCannotBeDeletedAreNamed_data();
    void filesThatCannotBeDeletedAreNamed();
    void pipesAreNeverWaitedOn();
    void storedNameEndingInDuplicateKeepsItsOwnRecordAndFile();
    void deletedFileLeavesTheOtherEntryWhenItIsShown();
    void selectionChangesRebuildTheStrip();
    void arrangementSwitchKeepsEachDividerPosition();
    void menuItemsFollowTheSelection_data();
    void menuItemsFollowTheSelection();
    void panelClipboardAndCopy();
    void slideshowStepsRoundTheCurrentList();

private:
    // Made in init() and destroyed in cleanup(). Qt Test calls these around each data row too, so
    // no row sees the files or records of the one before.
    std::unique_ptr<GalleryTest::Fixture> m_f;
};

void TestTWGalleryControl::init()
{
    m_f = std::make_unique<GalleryTest::Fixture>();
}

void TestTWGalleryControl::cleanup()
{
    m_f.reset();
    // The clipboard belongs to the whole process and outlives the fixture. A picture left on it
    // would make the menu item for adding from the clipboard valid at the start of a later test
    // that expects it not to be.
    QApplication::clipboard()->clear();
}

void TestTWGalleryControl::secondAddOfOneNameAsksWhatToDo_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("storeFiles");
    // The counts are those after adding one file twice. "Add" makes a second copy, so there are
    // two records and two files; "Reference Existing File" makes a second record for the one file;
    // skipping leaves one of each.
    QTest::newRow("add") << QStringLiteral("Add") << 2 << 2;
    QTest::newRow("reference") << QStringLiteral("Reference Existing File") << 2 << 1;
    QTest::newRow("skip") << QStringLiteral("Skip This Image") << 1 << 1;
}

void TestTWGalleryControl::secondAddOfOneNameAsksWhatToDo()
{
    QFETCH(QString, answer);
    QFETCH(int, records);
    QFETCH(int, storeFiles);
    GalleryTest::Fixture& f = *m_f;
    const auto entry = f.entryWithGallery(kDayA, {});
    f.select(entry);
    TWGalleryControl* gallery = f.showGallery();
    QVERIFY(gallery);
    QTemporaryDir outside;
    const QString photo = outside.filePath(QStringLiteral("photo.jpg"));
    // The picture lies outside the store, so adding it means copying it in.
    QVERIFY(writePicture(photo, QSize(300, 200), Qt::blue, "JPEG"));

    PlAlertResponder alerts;
    alerts.queueButton(answer);
    // The answer is already queued, but the first add finds the name free and must not ask. The
    // queued button is used by the second add, which runs the alert to its end before it returns.
    f.strip()->addImages({QVariant(photo)});
    QCOMPARE(alerts.count(), 0);
    f.strip()->addImages({QVariant(photo)});
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Duplicate Image Name.")});
    QVERIFY(alerts.last().message.contains(QStringLiteral("named \"photo.jpg\"")));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());

    const QStringList names = filenames(gallery->imageFiles());
    QCOMPARE(names.size(), records);
    QCOMPARE(names.first(), QStringLiteral("photo.jpg"));
    // The number of files tells a second copy from a mere reference, which the number of records
    // cannot do: both give two.
    QCOMPARE(QDir(f.store()).entryList(QDir::Files).size(), storeFiles);
    QCOMPARE(f.shownFiles(), names);
    // The entry keeps the list at once.
    QCOMPARE(filenames(f.storedGallery(entry)), names);
    if (answer == QLatin1String("Add")) {
        // A new unique name with the source's extension; the file's bytes are the source's.
        QVERIFY(names.at(1) != names.at(0));
        QVERIFY(names.at(1).endsWith(QLatin1String(".jpg")));
        QCOMPARE(EditorTest::fileBytes(f.inStore(names.at(1))), EditorTest::fileBytes(photo));
    } else if (answer.startsWith(QLatin1String("Reference"))) {
        // The second thumbnail of the file is known by the ".duplicate" name.
        QCOMPARE(f.thumbnails().at(0)->imageName(), f.inStore(QStringLiteral("photo.jpg")));
        QCOMPARE(f.thumbnails().at(1)->imageName(), f.inStore(QStringLiteral("photo.jpg.duplicate")));
    }
}

void TestTWGalleryControl::pictureFromAnotherStoreIsReferred()
{
    GalleryTest::Fixture& f = *m_f;
    // The store's picture is green and the other one yellow under the same name, so an overwrite
    // would show in the bytes compared below.
    f.storePictures({QStringLiteral("a.png")}, Qt::green);
    const QByteArray before = EditorTest::fileBytes(f.inStore(QStringLiteral("a.png")));
    QTemporaryDir elsewhere;
    // This folder has the same name as the real store but lies elsewhere. A picture from such a
    // folder whose name the store already holds gets a record only: no question is asked and no
    // file is copied.
    const QString otherStore = elsewhere.filePath(QStringLiteral("Gallery Storage"));
    QVERIFY(QDir().mkpath(otherStore));
    QVERIFY(writePicture(otherStore + QStringLiteral("/a.png"), QSize(50, 50), Qt::yellow, "PNG"));
    f.select(f.entryWithGallery(kDayA, {}));
    f.showGallery();

    PlAlertResponder alerts; // none is expected
    f.strip()->addImages({QVariant(otherStore + QStringLiteral("/a.png"))});
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(filenames(f.gallery()->imageFiles()), QStringList{QStringLiteral("a.png")});
    QCOMPARE(EditorTest::fileBytes(f.inStore(QStringLiteral("a.png"))), before);
    QCOMPARE(QDir(f.store()).entryList(QDir::Files).size(), 1);
}

void TestTWGalleryControl::webPicturesAreStoredAsJpegUnderTheirName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<QString>("stored"); // empty: a new unique name; "-": nothing is stored
    // The server sends PNG data in the rows where it answers. The stored name is the last part of
    // the path, and it stays picture.png although the data is stored as JPEG.
    QTest::newRow("picture.png") << QStringLiteral("/img/picture.png") << false
                                 << QStringLiteral("picture.png");
    // %2F is an escaped slash, so the path decodes to /img//../../x.png. What counts is the last
    // part after decoding, x.png; taking the last part first and decoding it later would give a
    // name that leads out of the store.
    QTest::newRow("escaped separators cannot climb out")
        << QStringLiteral("/img/%2F..%2F..%2Fx.png") << false << QStringLiteral("x.png");
    // %2E%2E decodes to "..", which is no file name, so the picture gets a new unique name ending
    // in .jpg.
    QTest::newRow("a name of dots gets a new one") << QStringLiteral("/img/%2E%2E") << false << QString();
    QTest::newRow("no answer in time") << QStringLiteral("/slow.png") << true << QStringLiteral("-");
}

void TestTWGalleryControl::webPicturesAreStoredAsJpegUnderTheirName()
{
    QFETCH(QString, path);
    QFETCH(bool, stall);
    QFETCH(QString, stored);
    GalleryTest::Fixture& f = *m_f;
    f.select(f.entryWithGallery(kDayA, {}));
    f.showGallery();
    // The server runs on this machine, so the test needs no network. With stall set it leaves the
    // request without an answer.
    LoopbackServer server(pngBytes(QSize(64, 48), Qt::magenta), stall);
    QVERIFY(server.isListening());
    // The timeout is static and outlasts the fixture, so the previous value is kept and put back
    // after the drop. The short one keeps the stalled row quick, and the long one leaves a slow
    // machine enough time to answer.
    const int previousTimeout = TWGalleryControl::setURLTimeout(stall ? 300 : 10000);
    // Taken before the drop, while the store has no pictures yet. That is why the store's files
    // are removed only from the later snapshot when the two are compared.
    const QMap<QString, QByteArray> outsideBefore = EditorTest::snapshot(f.root());

    PlAlertResponder alerts;
    if (stall)
        alerts.queueButton(QStringLiteral("OK"));
    // Dropped on the empty strip, as a browser drags a picture.
    std::unique_ptr<QMimeData> drop(
        urlData({QUrl(server.url(path).toString(QUrl::FullyEncoded), QUrl::StrictMode)}));
    // The checks below do not wait, so the drop must return only after the picture is stored or
    // the timeout has passed.
    QVERIFY(f.strip()->performDragOperation(drop.get(), nullptr, QPointF(10, 10)));
    TWGalleryControl::setURLTimeout(previousTimeout);

    const QStringList storeFiles = QDir(f.store()).entryList(QDir::Files);
    if (stored == QLatin1String("-")) {
        // A failed download must leave nothing behind: no part of a file in the store and no
        // record in the list, just the alert that names the picture.
        QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Failed to copy image file.")});
        QCOMPARE(alerts.last().message, QStringLiteral("Could not copy the image file slow.png."));
        QVERIFY(storeFiles.isEmpty());
        QVERIFY(f.gallery()->imageFiles().isEmpty());
        return;
    }
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(storeFiles.size(), 1);
    if (stored.isEmpty())
        QVERIFY(storeFiles.first().endsWith(QLatin1String(".jpg")));
    else
        QCOMPARE(storeFiles.first(), stored);
    // JPEG data whatever the name says, at quality 0.9.
    const QByteArray bytes = EditorTest::fileBytes(f.inStore(storeFiles.first()));
    // FF D8 are the two bytes that begin a JPEG file, so the PNG the server sent was encoded anew
    // and not just saved.
    QVERIFY(bytes.startsWith("\xFF\xD8"));
    QCOMPARE(QImage::fromData(bytes).size(), QSize(64, 48));
    QCOMPARE(filenames(f.gallery()->imageFiles()), storeFiles);
    // Nothing else in the journals folder changed.
    QMap<QString, QByteArray> after = EditorTest::snapshot(f.root());
    // erase() already returns the next position, so the iterator is advanced only when nothing was
    // erased. The .plist files are left out on both sides, as this check is not about them.
    for (auto it = after.begin(); it != after.end();) {
        if (it.key().startsWith(QLatin1String("Gallery Storage/")) ||
            it.key().endsWith(QLatin1String(".plist")))
            it = after.erase(it);
        else
            ++it;
    }
    QMap<QString, QByteArray> before = outsideBefore;
    for (auto it = before.begin(); it != before.end();)
        it = it.key().endsWith(QLatin1String(".plist")) ? before.erase(it) : std::next(it);
    QCOMPARE(after, before);
}

void TestTWGalleryControl::fullPathListsAreTurnedIntoNamesOnce_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("changes");
    // Each list is paired with the number of times it may be written. Paths are cut to their last
    // part and the result is saved once; a list that already holds bare names must not be written
    // at all, or just looking at an entry would change it.
    QTest::newRow("full paths") << QStringList{"/Users/x/Journals/Gallery Storage/a.png", "/old/b.png"}
                                << QStringList{"a.png", "b.png"} << 1;
    QTest::newRow("bare names") << QStringList{"a.png", "b.png"} << QStringList{"a.png", "b.png"} << 0;
    // Each record on its own: a bare first record does not hide a full path after it.
    QTest::newRow("mixed") << QStringList{"a.png", "/old/b.png"} << QStringList{"a.png", "b.png"} << 1;
}

void TestTWGalleryControl::fullPathListsAreTurnedIntoNamesOnce()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, shown);
    QFETCH(int, changes);
    GalleryTest::Fixture& f = *m_f;
    // Both files must be in the store, since a record without its file is dropped when the entry
    // is shown and would spoil the count of changes.
    f.storePictures({QStringLiteral("a.png"), QStringLiteral("b.png")});
    const auto entry = f.entryWithGallery(kDayA, given);
    f.showGallery();
    // The counter starts after the entry is made and the gallery is open, so it sees only what
    // selecting the entry does.
    ChangeCounter counter;
    f.select(entry);
    QCOMPARE(counter.count, changes);
    // The list in memory, the list stored with the entry and the strip must agree. A path turned
    // into a name only for display would pass the last check and fail the one on the stored list.
    QCOMPARE(filenames(f.gallery()->imageFiles()), shown);
    QCOMPARE(filenames(f.storedGallery(entry)), shown);
    // The times stay with their records.
    QCOMPARE(f.gallery()->imageFiles().at(1).toMap().value(kTimeAdded),
             records(given).at(1).toMap().value(kTimeAdded));
    QCOMPARE(f.shownFiles(), shown);
}

void TestTWGalleryControl::addingManyPicturesWritesTheListOnce()
{
    GalleryTest::Fixture& f = *m_f;
    const auto entry = f.entryWithGallery(kDayA, {});
    f.select(entry);
    f.showGallery();
    QTemporaryDir outside;
    QVariantList pictures;
    for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}) {
        QVERIFY(writePicture(outside.filePath(name), QSize(40, 30), Qt::red, "PNG"));
        pictures.append(outside.filePath(name));
    }
    // Counting starts here, so the three pictures written to the outside folder and the making of
    // the entry do not count.
    ChangeCounter counter;
    f.strip()->addImages(pictures);
    // Three pictures are added in one call and the list is saved once, after the last. Saving
    // after each would give a count of 3.
    QCOMPARE(counter.count, 1);
    QCOMPARE(filenames(counter.last), (QStringList{"a.png", "b.png", "c.png"}));
    QCOMPARE(filenames(f.storedGallery(entry)), (QStringList{"a.png", "b.png", "c.png"}));
}

void TestTWGalleryControl::missingFilesLeaveTheListInOneChange()
{
    GalleryTest::Fixture& f = *m_f;
    // No file is made for two.png, while the store itself exists and holds other pictures. That
    // difference matters: in a store that is gone or empty the records are kept instead.
    f.storePictures({QStringLiteral("one.png"), QStringLiteral("three.png")});
    const auto entry = f.entryWithGallery(kDayA, {"one.png", "two.png", "three.png"});
    f.showGallery();
    ChangeCounter counter;
    f.select(entry);
    QCOMPARE(f.shownFiles(), (QStringList{"one.png", "three.png"}));
    QCOMPARE(counter.count, 1);
    QCOMPARE(filenames(counter.last), (QStringList{"one.png", "three.png"}));
    QCOMPARE(filenames(f.storedGallery(entry)), (QStringList{"one.png", "three.png"}));
    // The two cells share the strip.
    const QList<ThumbBackgroundView*> cells = f.strip()->cells();
    QCOMPARE(cells.size(), 2);
    // In a strip 300 wide the second of two cells ends near 300, but the second of three would end
    // near 200, short of the 225 asked for here. So the check fails if the missing picture still
    // takes up a place.
    QVERIFY(cells.at(1)->geometry().right() > f.strip()->width() * 3 / 4);
}

void TestTWGalleryControl::aStoreThatIsNotThereKeepsEveryRecord_data()
{
    QTest::addColumn<bool>("emptied"); // the store folder left empty (a mount point), else gone
    QTest::newRow("store folder gone (a link to a disk not mounted)") << false;
    QTest::newRow("store folder empty (a mount point)") << true;
}

void TestTWGalleryControl::aStoreThatIsNotThereKeepsEveryRecord()
{
    QFETCH(bool, emptied);
    GalleryTest::Fixture& f = *m_f;
    f.storePictures({QStringLiteral("one.png"), QStringLiteral("two.png")});
    const auto entry = f.entryWithGallery(kDayA, {"one.png", "two.png"});
    const auto other = f.entryWithGallery(kDayB, {});
    f.showGallery();
    const QString away = f.root() + QStringLiteral("/away");
    // Renaming the folder takes the whole store away with its files intact, as when a disk is
    // unmounted. The emptied row then puts a bare folder in its place.
    QVERIFY(QDir().rename(f.store(), away));
    if (emptied)
        QVERIFY(QDir().mkdir(f.store()));
    ChangeCounter counter;
    f.select(entry);
    QVERIFY(f.shownFiles().isEmpty());
    // No picture can be shown, yet nothing may be written: dropping the records now would lose the
    // gallery for good, although the files still exist elsewhere.
    QCOMPARE(counter.count, 0);
    QCOMPARE(filenames(f.storedGallery(entry)), (QStringList{"one.png", "two.png"}));

    // The disk comes back, and so do the pictures.
    f.select(other);
    // The empty folder has to go first, to free its name for the rename.
    if (emptied)
        QVERIFY(QDir().rmdir(f.store()));
    QVERIFY(QDir().rename(away, f.store()));
    f.select(entry);
    QCOMPARE(f.shownFiles(), (QStringList{"one.png", "two.png"}));
}

// Names in a record come from packages and other computers: each is one name in the store or
// nothing. Deleting every picture with its file leaves everything outside the store as it was.
void TestTWGalleryControl::hostileRecordNamesReachNothingOutsideTheStore()
{
    GalleryTest::Fixture& f = *m_f;
    f.storePictures({QStringLiteral("inside.png")});
    // This file lies one level above the store, exactly where the record "../x.jpg" would lead if
    // its name were simply joined to the store's path.
    QVERIFY(writePicture(f.root() + QStringLiteral("/x.jpg"), QSize(40, 40), Qt::green, "JPEG"));
    // The parent folder, the store itself, an empty name and a path upwards stand beside one good
    // name. Showing the entry drops the four and keeps inside.png.
    const auto entry = f.entryWithGallery(kDayA, {"../x.jpg", "..", "", ".", "inside.png"});
    const QMap<QString, QByteArray> before = EditorTest::snapshot(f.root());
    f.showGallery();
    f.select(entry);
    QCOMPARE(f.shownFiles(), QStringList{QStringLiteral("inside.png")});
    QCOMPARE(filenames(f.storedGallery(entry)), QStringList{QStringLiteral("inside.png")});

    // And if such records reach the removal, they delete nothing either.
    f.gallery()->removeImageFile(QStringLiteral(".."), true);
    f.gallery()->removeImageFile(QString(), true);
    f.gallery()->removeImageFile(QStringLiteral("../x.jpg"), true);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Delete Files"));
    f.strip()->setContextMenuLocation(QPointF(5, 5));
    QVERIFY(PlCommands::send(menuItem(f.gallery(), QStringLiteral("deleteAllImagesAction:"))));
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Delete All Images?")});

    QMap<QString, QByteArray> after = EditorTest::snapshot(f.root());
    QMap<QString, QByteArray> expected = before;
    // Of all the files under the root only this one may be gone. Comparing whole snapshots,
    // contents included, also catches a file changed or added somewhere unexpected.
    expected.remove(QStringLiteral("Gallery Storage/inside.png"));
    // The loop works on pointers so that the .plist files are erased from the two maps themselves
    // and not from copies.
    for (auto* map : {&after, &expected}) {
        for (auto it = map->begin(); it != map->end();)
            it = it.key().endsWith(QLatin1String(".plist")) ? map->erase(it) : std::next(it);
    }
    QCOMPARE(after, expected);
    QVERIFY(QFile::exists(f.root() + QStringLiteral("/x.jpg")));
}

void TestTWGalleryControl::deleteFileRemovesOnlyAFileOrALinkInTheStore()
{
    GalleryTest::Fixture& f = *m_f;
    f.storePictures({QStringLiteral("plain.png")});
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target.png"));
    QVERIFY(writePicture(target, QSize(40, 40), Qt::green, "PNG"));
    // A link in the store to a picture outside it: deleting must take the link and leave its
    // target.
    QVERIFY(QFile::link(target, f.inStore(QStringLiteral("link.png"))));
    // A folder with a picture's name, and a real picture inside. It exists, so its record survives
    // when the entry is shown, but it is neither displayed nor deleted as a file.
    QVERIFY(QDir().mkpath(f.inStore(QStringLiteral("folder.png"))));
    QVERIFY(writePicture(f.inStore(QStringLiteral("folder.png/inner.png")), QSize(10, 10), Qt::red, "PNG"));
    const auto entry = f.entryWithGallery(kDayA, {"link.png", "folder.png", "plain.png"});
    f.showGallery();
    f.select(entry);
    QCOMPARE(f.shownFiles(), (QStringList{"link.png", "folder.png", "plain.png"}));
    // A folder is no picture: its thumbnail has none.
    QVERIFY(f.thumbnails().at(0)->hasImage());
    QVERIFY(!f.thumbnails().at(1)->hasImage());

    PlAlertResponder alerts;
    // One answer for each of the three deletions, the folder's included, as the question comes
    // before anything is deleted.
    for (int i = 0; i < 3; ++i)
        alerts.queueButton(QStringLiteral("Delete File"));
    // The strip is asked again on each pass because deleting an image removes its thumbnail. The
    // loop ends only if the folder's thumbnail goes as well, although the folder stays on disk.
    while (!f.thumbnails().isEmpty())
        f.gallery()->deleteImage(f.thumbnails().first());
    QCOMPARE(alerts.count(), 3);
    // isSymLink() looks at the link itself. QFile::exists() follows links, so it would say nothing
    // certain about whether the link is gone.
    QVERIFY(!QFileInfo(f.inStore(QStringLiteral("link.png"))).isSymLink());
    QVERIFY(QFile::exists(target));
    QVERIFY(QFileInfo(f.inStore(QStringLiteral("folder.png/inner.png"))).isFile());
    QVERIFY(!QFile::exists(f.inStore(QStringLiteral("plain.png"))));
    // Every record left, the folder's too.
    QVERIFY(f.storedGallery(entry).isEmpty());
}

void TestTWGalleryControl::filesThatCannotBeDeletedAreNamed_data()
{
    QTest::addColumn<bool>("all"); // "Delete All Images", else one image
    QTest::newRow("one image") << false;
    QTest::newRow("all images") << true;
}

void TestTWGalleryControl::filesThatCannotBeDeletedAreNamed()
{
    QFETCH(bool, all);
    GalleryTest::Fixture& f = *m_f;
    f.storePictures({QStringLiteral("kept.png"), QStringLiteral("also kept.png")});
    const auto entry = f.entryWithGallery(kDayA, {"kept.png", "also kept.png"});
    f.showGallery();
    f.select(entry);
    PlAlertResponder alerts;
    alerts.queueButton(all ? QStringLiteral("Delete Files") : QStringLiteral("Delete File"));
    // The first answer confirms the deletion and the second closes the report of what could not be
    // deleted.
    alerts.queueButton(QStringLiteral("OK"));
    {
        // The guard covers just the deletion and ends with this block, so the folder is back to
        // normal before the fixture clears up. Where it has no effect the files would really be
        // deleted and no report would come, so the test is skipped.
        UndeletableFolder guard(f.store());
        if (!guard.isActive())
            QSKIP("no way to make a folder undeletable here");
        if (all) {
            QVERIFY(PlCommands::send(menuItem(f.gallery(), QStringLiteral("deleteAllImagesAction:"))));
        } else {
            // The action works on the cell under the last context menu position, so the centre of
            // the first cell picks kept.png.
            f.strip()->setContextMenuLocation(f.strip()->cells().first()->geometry().center());
            QVERIFY(PlCommands::send(menuItem(f.gallery(), QStringLiteral("deleteImageAction:"))));
        }
    }
    QCOMPARE(alerts.count(), 2);
    QCOMPARE(alerts.last().title, QStringLiteral("Files Not Deleted"));
    // The quotation marks are part of the search. Without them "also kept.png" would match as
    // well, and the check could not tell the two names apart.
    QVERIFY(alerts.last().message.contains(QStringLiteral("\"kept.png\"")));
    // With one image only its own name may be reported; with all of them, both.
    QCOMPARE(alerts.last().message.contains(QStringLiteral("\"also kept.png\"")), all);
    QVERIFY(QFile::exists(f.inStore(QStringLiteral("kept.png"))));
}

void TestTWGalleryControl::pipesAreNeverWaitedOn()
{
    GalleryTest::Fixture& f = *m_f;
    // The pipes offer proper PNG data under a .png name, so being refused can only come from what
    // they are and not from what they contain.
    const QByteArray picture = pngBytes(QSize(30, 30), Qt::cyan);
    QTemporaryDir outside;
    HostileFiles::FedPipe source(outside.filePath(QStringLiteral("pipe.png")), picture);
    // No picture is stored in this test by the usual helper, so the store folder is made here
    // before the pipe goes into it.
    QVERIFY(QDir().mkpath(f.store()));
    HostileFiles::FedPipe stored(f.inStore(QStringLiteral("stored.png")), picture);
    QVERIFY(source.isMade() && stored.isMade());
    const auto entry = f.entryWithGallery(kDayA, {"stored.png"});
    f.showGallery();
    f.select(entry);
    // A pipe in the store is shown as a thumbnail without picture.
    QCOMPARE(f.shownFiles(), QStringList{QStringLiteral("stored.png")});
    // Opening a pipe for reading can block until something writes to it, so showing the entry must
    // find out that this is no regular file before it tries to load it.
    QVERIFY(!f.thumbnails().first()->hasImage());

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    f.strip()->addImages({QVariant(outside.filePath(QStringLiteral("pipe.png")))});
    // The pipe is turned down as a failed copy with an alert, and the list keeps just the record
    // it had.
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Failed to copy image file.")});
    QCOMPARE(filenames(f.gallery()->imageFiles()), QStringList{QStringLiteral("stored.png")});
    // No feeds on either pipe means that their data was not asked for, neither when the thumbnail
    // was made nor when the picture was added.
    QCOMPARE(source.feeds(), 0);
    QCOMPARE(stored.feeds(), 0);
}

// A stored file may itself end in ".duplicate": its thumbnail stands for that file, not for the
// name without the suffix.
void TestTWGalleryControl::storedNameEndingInDuplicateKeepsItsOwnRecordAndFile()
{
    GalleryTest::Fixture& f = *m_f;
    f.storePictures({QStringLiteral("a.jpg"), QStringLiteral("a.jpg.duplicate")});
    // The longer name comes first, so code that cuts off the suffix would find a.jpg for both
    // thumbnails and mix up their records.
    const auto entry = f.entryWithGallery(kDayA, {"a.jpg.duplicate", "a.jpg"});
    f.showGallery();
    f.select(entry);
    QCOMPARE(f.shownFiles(), (QStringList{"a.jpg.duplicate", "a.jpg"}));

    // A reorder keeps both records, each with its own time.
    const QVariantList before = f.gallery()->imageFiles();
    QList<ThumbBackgroundView*> reversed = f.strip()->cells();
    std::reverse(reversed.begin(), reversed.end());
    f.gallery()->orderImages(reversed);
    // Whole records are compared, not only names, so times swapped between the two would be
    // noticed.
    QCOMPARE(f.gallery()->imageFiles(), (QVariantList{before.at(1), before.at(0)}));

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Delete File"));
    // Only a copy of the cell list was reversed, so the strip's first thumbnail is still
    // a.jpg.duplicate, although that record is now second in the list.
    f.gallery()->deleteImage(f.thumbnails().first());
    QVERIFY(QFile::exists(f.inStore(QStringLiteral("a.jpg"))));
    QVERIFY(!QFile::exists(f.inStore(QStringLiteral("a.jpg.duplicate"))));
    QCOMPARE(filenames(f.storedGallery(entry)), QStringList{QStringLiteral("a.jpg")});
}

void TestTWGalleryControl::deletedFileLeavesTheOtherEntryWhenItIsShown()
{
    GalleryTest::Fixture& f = *m_f;
    f.storePictures({QStringLiteral("shared.png"), QStringLiteral("own.png")});
    const auto a = f.entryWithGallery(kDayA, {"shared.png"});
    // own.png does more than fill the list: after the shared file is deleted it keeps the store
    // from being empty, and in an empty store the records would be kept and not dropped.
    const auto b = f.entryWithGallery(kDayB, {"own.png", "shared.png"});
    f.showGallery();
    f.select(a);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Delete File"));
    f.strip()->setContextMenuLocation(f.strip()->cells().first()->geometry().center());
    QVERIFY(PlCommands::send(menuItem(f.gallery(), QStringLiteral("deleteImageAction:"))));
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Delete This Image?")});
    QVERIFY(!QFile::exists(f.inStore(QStringLiteral("shared.png"))));
    // Deleting changes the list of the entry shown and of no other. The second entry drops its
    // record later, by the same check for missing files that runs whenever an entry is shown.
    QVERIFY(f.storedGallery(a).isEmpty());
    // The other entry keeps its record until it is shown.
    QCOMPARE(filenames(f.storedGallery(b)), (QStringList{"own.png", "shared.png"}));
    f.select(b);
    QCOMPARE(f.shownFiles(), QStringList{QStringLiteral("own.png")});
    QCOMPARE(filenames(f.storedGallery(b)), QStringList{QStringLiteral("own.png")});
}

void TestTWGalleryControl::selectionChangesRebuildTheStrip()
{
    GalleryTest::Fixture& f = *m_f;
    f.storePictures({"a1.png", "a2.png", "b1.png"});
    const auto a = f.entryWithGallery(kDayA, {"a1.png", "a2.png"});
    const auto b = f.entryWithGallery(kDayB, {"b1.png"});
    const auto c = f.entryWithGallery(kDayB.addDays(1), {});
    // The warning about several selected entries is switched off, since this test queues no
    // answers for alerts.
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    f.select(a);
    // Here the entry is selected before the gallery opens, so opening must pick up the current
    // selection and not wait for the next change.
    f.showGallery();
    QCOMPARE(f.shownFiles(), (QStringList{"a1.png", "a2.png"}));
    f.select(b);
    QCOMPARE(f.shownFiles(), QStringList{QStringLiteral("b1.png")});
    // Another session of the same entry keeps the same thumbnails.
    const QList<RolloverImageView*> kept = f.thumbnails();
    f.twJournal()->displaySessionInCurrentEntry(0);
    // The lists hold pointers, so this shows that the very same thumbnails remain and were not
    // built again with equal names.
    QCOMPARE(f.thumbnails(), kept);

    f.selectEntries({a, b});
    QCOMPARE(f.library()->numberOfSelectedEntries(), 2);
    // With two entries selected their pictures stand one after the other in the order of the
    // entries. This joined list is for display and must not be written back to either of them,
    // which the last checks confirm.
    QCOMPARE(f.shownFiles(), (QStringList{"a1.png", "a2.png", "b1.png"}));
    QVERIFY(f.strip()->multipleEntries());

    f.selectEntries({});
    QCOMPARE(f.library()->numberOfSelectedEntries(), 0);
    QVERIFY(f.thumbnails().isEmpty());
    // The text explains why the strip is empty: here there is no entry to add to, whereas the
    // entry selected next exists but has no pictures.
    QCOMPARE(f.strip()->emptyText(), QStringLiteral("No entry selected"));
    // The strip's text follows the selection it shows, not the one the library had before.
    f.select(c);
    QVERIFY(f.thumbnails().isEmpty());
    QCOMPARE(f.strip()->emptyText(), QStringLiteral("Drag images here to add them to today's gallery"));
    // None of this changed a stored list.
    QCOMPARE(filenames(f.storedGallery(a)), (QStringList{"a1.png", "a2.png"}));
    QCOMPARE(filenames(f.storedGallery(b)), QStringList{QStringLiteral("b1.png")});
}

void TestTWGalleryControl::arrangementSwitchKeepsEachDividerPosition()
{
    GalleryTest::Fixture& f = *m_f;
    f.select(f.entryWithGallery(kDayA, {}));
    TWGalleryControl* gallery = f.showGallery();
    TWKSplitView* split = f.twJournal()->entrySplitView();
    ThumbGalleryView* strip = f.strip();
    QVERIFY(!split->isVertical());
    QCOMPARE(split->subviews().indexOf(strip), 1);
    // Below the entry, 100 high.
    const auto setThickness = [&](int thickness) {
        // Stands in for dragging the divider: the strip gets the wanted thickness and the other
        // view what is left. With a total of 500, a divider of 1 and a thickness of 100, that is
        // 399.
        QList<QWidget*> views = split->subviews();
        const bool vertical = split->isVertical();
        const int total = vertical ? split->width() : split->height();
        const int rest = total - thickness - split->dividerThickness();
        for (QWidget* view : views) {
            QRect frame = view->geometry();
            if (vertical)
                frame.setWidth(view == strip ? thickness : rest);
            else
                frame.setHeight(view == strip ? thickness : rest);
            view->setGeometry(frame);
        }
        // Lets the split view take over the new frames as its layout, so that there is a position
        // to remember at the next switch.
        split->adjustSubviews();
    };
    setThickness(100);
    QCOMPARE(strip->height(), 100);

    // Changing the setting is all it takes; the gallery follows the default by itself and has
    // rearranged the views when setBool() returns.
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::galleryVertical);
    QVERIFY(gallery->isVertical());
    QVERIFY(split->isVertical());
    // Side by side the strip comes first, before the entry, while in the stacked arrangement it is
    // second. The switch therefore changes the order of the views as well as the direction.
    QCOMPARE(split->subviews().indexOf(strip), 0);
    QVERIFY(
        EditorTest::defaults().objectForKey(TWKSplitView::defaultsKeyForName("Entry SplitView 0")).isValid());
    setThickness(230);
    QCOMPARE(strip->width(), 230);

    EditorTest::defaults().setBool(false, TWAppDefaultsKeys::galleryVertical);
    QVERIFY(!split->isVertical());
    QCOMPARE(split->subviews().indexOf(strip), 1);
    // The height comes back as 100 and not as 230, because each arrangement has a position of its
    // own and the width set a moment ago belongs to the other one.
    QCOMPARE(strip->height(), 100);

    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::galleryVertical);
    QCOMPARE(strip->width(), 230);
    // Other keys change nothing.
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::galleryHQZoom);
    QCOMPARE(strip->width(), 230);
}

void TestTWGalleryControl::menuItemsFollowTheSelection_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("withPictures");
    QTest::addColumn<bool>("enabled");   // adding, the two switches
    QTest::addColumn<bool>("withCells"); // copy, delete, delete all
    QTest::addColumn<bool>("slideshow"); // both slide show items
    QTest::newRow("no entry") << 0 << false << false << false << false;
    QTest::newRow("one entry, empty gallery") << 1 << false << true << false << false;
    QTest::newRow("one entry with pictures") << 1 << true << true << true << true;
    // Both entries have pictures here, so it is the number of selected entries that disables the
    // items and not an empty strip.
    QTest::newRow("two entries") << 2 << true << false << false << false;
}

void TestTWGalleryControl::menuItemsFollowTheSelection()
{
    QFETCH(int, selected);
    QFETCH(bool, withPictures);
    QFETCH(bool, enabled);
    QFETCH(bool, withCells);
    QFETCH(bool, slideshow);
    GalleryTest::Fixture& f = *m_f;
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    // Stored in all the rows, even where no record names it, because its path goes on the
    // clipboard further down.
    f.storePictures({QStringLiteral("p.png")});
    const QStringList names = withPictures ? QStringList{QStringLiteral("p.png")} : QStringList();
    const auto a = f.entryWithGallery(kDayA, names);
    const auto b = f.entryWithGallery(kDayB, names);
    QList<std::shared_ptr<PFEntry>> selection{a, b};
    // mid(0, selected) takes the first none, one or two entries, so a single selection is always
    // the first day's.
    f.selectEntries(selection.mid(0, selected));
    QCOMPARE(f.library()->numberOfSelectedEntries(), selected);
    TWGalleryControl* gallery = f.showGallery();

    const auto valid = [&](const char* action) { return PlCommands::isValid(menuItem(gallery, action)); };
    QCOMPARE(valid("addImagesAction:"), enabled);
    QCOMPARE(valid("setHQScalingAction:"), enabled);
    QCOMPARE(valid("setMouseoverAction:"), enabled);
    QCOMPARE(valid("copyImageAction:"), withCells);
    QCOMPARE(valid("deleteImageAction:"), withCells);
    QCOMPARE(valid("deleteAllImagesAction:"), withCells);
    QCOMPARE(valid("runSlideshow:"), slideshow);
    // The item in the main window's menu must follow the same rule as the one in the context menu.
    QCOMPARE(PlCommands::isValid(slideshowMenuItem(f)), slideshow);
    // Adding from the clipboard needs files or rich text there too.
    QVERIFY(!valid("addImageFromClipboardAction:"));
    QApplication::clipboard()->setMimeData(urlData({QUrl::fromLocalFile(f.inStore("p.png"))}));
    // A picture on the clipboard is not enough: the item also needs exactly one selected entry, as
    // the other ways of adding do.
    QCOMPARE(valid("addImageFromClipboardAction:"), enabled);
}

void TestTWGalleryControl::panelClipboardAndCopy()
{
    GalleryTest::Fixture& f = *m_f;
    const auto entry = f.entryWithGallery(kDayA, {});
    f.select(entry);
    TWGalleryControl* gallery = f.showGallery();
    QTemporaryDir outside;
    const QString one = outside.filePath(QStringLiteral("one.png"));
    const QString two = outside.filePath(QStringLiteral("two.jpg"));
    QVERIFY(writePicture(one, QSize(60, 40), Qt::red, "PNG"));
    QVERIFY(writePicture(two, QSize(60, 40), Qt::blue, "JPEG"));

    // The panel chooses several picture files; folders can be opened but not chosen.
    PlFilePanelResponder panels;
    // The paths are queued before the command is sent, since the panel takes its answer from this
    // queue.
    panels.queuePaths({one, two});
    QVERIFY(PlCommands::send(menuItem(gallery, QStringLiteral("addImagesAction:"))));
    // The panel's answer may arrive after the command has returned, so the strip is polled. Adding
    // from the clipboard further down is done at once and needs no waiting.
    QTRY_COMPARE(f.shownFiles(), (QStringList{"one.png", "two.jpg"}));
    const PlFilePanel panel = panels.panels().first().panel;
    QCOMPARE(panel.prompt(), QStringLiteral("Add"));
    QVERIFY(panel.allowsMultipleSelection() && panel.canChooseFiles() && !panel.canChooseDirectories());
    QVERIFY(!panel.canCreateDirectories());
    // The filter is called directly with a name for which no file exists yet; the text file is
    // written only later in this test.
    QVERIFY(!panel.filter()(outside.filePath(QStringLiteral("notes.txt"))));
    QVERIFY(panel.filter()(one));

    // Copy puts the stored file on the clipboard as a URL and as its path.
    f.strip()->setContextMenuLocation(f.strip()->cells().at(1)->geometry().center());
    QVERIFY(PlCommands::send(menuItem(gallery, QStringLiteral("copyImageAction:"))));
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(f.inStore(QStringLiteral("two.jpg")))});
    QCOMPARE(copied->text(), f.inStore(QStringLiteral("two.jpg")));

    // Adding from the clipboard: rich text with a checkbox and a photo adds the photo.
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QByteArray photoBytes;
    QBuffer buffer(&photoBytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    // The checkbox is an image attachment like the photo, but it belongs to the text as a control.
    // It is put in so that the test fails if adding simply takes all the images it finds.
    auto checkbox = std::make_shared<PlTextAttachment>();
    checkbox->fileName = QStringLiteral("chckbx_blue_u.tiff");
    checkbox->contents = EditorTest::fileBytes(QStringLiteral(":/penloft/images/chckbx_blue_u.png"));
    auto picture = std::make_shared<PlTextAttachment>();
    picture->fileName = QStringLiteral("photo.png");
    picture->contents = photoBytes;
    PlAttributedString text;
    text.appendAttachment(checkbox, {});
    text.append(QStringLiteral(" milk "));
    text.appendAttachment(picture, {});
    // The clipboard becomes the owner of this object, so it is not deleted here.
    auto* rich = new QMimeData;
    rich->setData(QString::fromLatin1(PlFlatRtfd::mimeType), PlFlatRtfd::data(text));
    QApplication::clipboard()->setMimeData(rich);
    QVERIFY(PlCommands::send(menuItem(gallery, QStringLiteral("addImageFromClipboardAction:"))));
    QCOMPARE(f.shownFiles(), (QStringList{"one.png", "two.jpg", "photo.png"}));
    QCOMPARE(filenames(f.storedGallery(entry)), (QStringList{"one.png", "two.jpg", "photo.png"}));
    // The photo exists only as bytes inside the rich text, so it is written to a temporary folder
    // under the root first and then added like a file with a path.
    QVERIFY(QFile::exists(f.root() + QStringLiteral("/penloft_temp_files/photo.png")));

    // Files on the clipboard: only pictures are taken; nothing but other files, no item.
    const QString notes = outside.filePath(QStringLiteral("notes.txt"));
    const QString three = outside.filePath(QStringLiteral("three.png"));
    QVERIFY(PlFileUtil::writeFileAtomically(notes, "not a picture"));
    QVERIFY(writePicture(three, QSize(60, 40), Qt::yellow, "PNG"));
    QApplication::clipboard()->setMimeData(urlData({QUrl::fromLocalFile(notes)}));
    QVERIFY(!PlCommands::isValid(menuItem(gallery, QStringLiteral("addImageFromClipboardAction:"))));
    // One picture among the files is enough to make the item valid, and the text file beside it is
    // passed over without an alert and without being copied.
    QApplication::clipboard()->setMimeData(urlData({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(three)}));
    QVERIFY(PlCommands::send(menuItem(gallery, QStringLiteral("addImageFromClipboardAction:"))));
    QCOMPARE(f.shownFiles(), (QStringList{"one.png", "two.jpg", "photo.png", "three.png"}));
    QVERIFY(!QFile::exists(f.inStore(QStringLiteral("notes.txt"))));
}

void TestTWGalleryControl::slideshowStepsRoundTheCurrentList()
{
    GalleryTest::Fixture& f = *m_f;
    f.storePictures({"s1.png", "s2.png", "s3.png"});
    const auto entry = f.entryWithGallery(kDayA, {"s1.png", "s2.png", "s3.png"});
    f.select(entry);
    TWGalleryControl* gallery = f.showGallery();
    QVERIFY(PlCommands::send(slideshowMenuItem(f)));
    // Null when no slide show is running, which is how the end of one is checked further down.
    TWGallerySlideshow* slideshow = TWGallerySlideshow::runningSlideshow();
    QVERIFY(slideshow);
    QCOMPARE(slideshow->currentName(), QStringLiteral("s1.png"));
    QCOMPARE(slideshow->currentPath(), f.inStore(QStringLiteral("s1.png")));
    QVERIFY(!slideshow->currentImage().isNull());
    // Left on the first picture goes round to the last, and Right on the last goes back to the
    // first.
    QTest::keyClick(slideshow, Qt::Key_Left);
    QCOMPARE(slideshow->currentName(), QStringLiteral("s3.png"));
    QTest::keyClick(slideshow, Qt::Key_Right);
    QCOMPARE(slideshow->currentName(), QStringLiteral("s1.png"));
    // It asks at every step: a picture removed meanwhile is not shown.
    gallery->removeImageFile(QStringLiteral("s2.png"), false);
    QTest::keyClick(slideshow, Qt::Key_Right);
    QCOMPARE(slideshow->currentName(), QStringLiteral("s3.png"));
    QTest::keyClick(slideshow, Qt::Key_Escape);
    QVERIFY(!TWGallerySlideshow::runningSlideshow());
    // Hiding the gallery ends a running slide show.
    QVERIFY(PlCommands::send(slideshowMenuItem(f)));
    QVERIFY(TWGallerySlideshow::runningSlideshow());
    // The same call shows and hides the gallery. It is open at this point, so this one hides it.
    f.twJournal()->showGallery();
    QVERIFY(!TWGallerySlideshow::runningSlideshow());
}

PENLOFT_TEST_MAIN(TestTWGalleryControl)
#include "tst_twgallerycontrol.moc"
