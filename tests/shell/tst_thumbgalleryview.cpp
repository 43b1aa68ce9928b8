#include "PenloftTest.h"

#include "FileDragData.h"
#include "GalleryTestSupport.h"
#include "PlAlertResponder.h"
#include "PlAnimation.h"
#include "PlCommands.h"
#include "PlFlatRtfd.h"
#include "PlModal.h"
#include "TWGalleryGeometry.h"
#include "TWGalleryViewingWindow.h"
#include "WidgetPixels.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>

using namespace GalleryTest;

namespace {

const QDate kDayA(2021, 3, 1);
const QDate kDayB(2021, 3, 2);
const QString kHelpKeys = QStringLiteral(u"\u21E7 - Opaque | Alt - Zoom Out | Ctrl - Zoom In");
const QString kReleaseHelpKeys =
    QStringLiteral(u"Release \u21E7 - Transparent | Alt - Zoom Out | Ctrl - Zoom In");

void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &enter);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

void key(QWidget* widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The strip, its cells and thumbnails, and the viewing windows, in the real main window: drops
// and reordering, keys, the pin, the windows' opacity, zoom, level and placement, drawing.
class TestThumbGalleryView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theEntrysTextComesAfterTheThumbnailsOnTab();

    void emptyStripSaysWhyAndTakesDropsOnlyForOneEntry_data();
    void emptyStripSaysWhyAndTakesDropsOnlyForOneEntry();
    void backgroundAndPinnedHighlightAreDrawn();
    void draggingWithinTheRowOpensAGapAndReorders();
    void filesDroppedAfterACellLandInReverseOrder();
    void dropsTakePicturesOnly();
    void deleteKeyAsksForThePinnedThumbnail();
    void pointerOpensWindowsAndShiftMakesThemOpaque();
    void windowsStandOnTheStripAndZoom();
    void highQualityZoomReadsEveryWindowsFileAgain();
    void clickPinsAndTheNextClickElsewhereMovesThePin();
    void withMouseoverOffOnlyClicksOpen();
    void windowsStepDownDuringModalRunsAndWhileInactive();
    void windowsCloseWithTheirThumbnailAndThePane();
    void dragOutOffersThePictureAndTheStoredFile();
    void contextMenuRecordsItsPlace();
    void aGrowingThumbnailReadsItsFileAFewTimes_data();
    void aGrowingThumbnailReadsItsFileAFewTimes();

private:
    // The gallery of one entry with these pictures, shown below (or beside) the entry.
    void showPictures(const QStringList& names, bool vertical = false, const QSize& size = QSize(400, 300));
    std::unique_ptr<GalleryTest::Fixture> m_f;
    std::shared_ptr<PFEntry> m_entry;
    int m_beeps = 0;
};

void TestThumbGalleryView::initTestCase()
{
    PlAnimation::setEnabled(false);
    ThumbGalleryView::setBeepFunction([this] { ++m_beeps; });
}

void TestThumbGalleryView::init()
{
    m_beeps = 0;
    m_f = std::make_unique<GalleryTest::Fixture>();
}

void TestThumbGalleryView::cleanup()
{
    m_entry.reset();
    m_f.reset();
}

void TestThumbGalleryView::showPictures(const QStringList& names, bool vertical, const QSize& size)
{
    EditorTest::defaults().setBool(vertical, TWAppDefaultsKeys::galleryVertical);
    m_f->storePictures(names, Qt::red, size);
    m_entry = m_f->entryWithGallery(kDayA, names);
    m_f->select(m_entry);
    QVERIFY(m_f->showGallery());
    QCOMPARE(m_f->thumbnails().size(), names.size());
}

// The gallery below the entry: Tab reaches its thumbnails before the entry's text, which keeps
// Tab for itself (after it, they would be reached only by going round backwards).
void TestThumbGalleryView::theEntrysTextComesAfterTheThumbnailsOnTab()
{
    showPictures({QStringLiteral("a.png"), QStringLiteral("b.png")}, false, QSize(40, 30));
    m_f->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_f->window()));
    const QList<QWidget*> order = m_f->window()->tabOrder();
    for (RolloverImageView* thumbnail : m_f->thumbnails())
        QVERIFY(order.contains(thumbnail));
    QCOMPARE(order.last(), m_f->view(0));
}

void TestThumbGalleryView::emptyStripSaysWhyAndTakesDropsOnlyForOneEntry_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("takesDrops");
    QTest::newRow("none") << 0 << QStringLiteral("No entry selected") << false;
    QTest::newRow("one") << 1 << QStringLiteral("Drag images here to add them to today's gallery") << true;
    QTest::newRow("two") << 2 << QStringLiteral("Multiple entries selected") << false;
}

void TestThumbGalleryView::emptyStripSaysWhyAndTakesDropsOnlyForOneEntry()
{
    QFETCH(int, selected);
    QFETCH(QString, text);
    QFETCH(bool, takesDrops);
    GalleryTest::Fixture& f = *m_f;
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    const QList<std::shared_ptr<PFEntry>> entries{f.entryWithGallery(kDayA, {}),
                                                  f.entryWithGallery(kDayB, {})};
    f.selectEntries(entries.mid(0, selected));
    f.showGallery();
    QCOMPARE(f.strip()->emptyText(), text);
    QTemporaryDir outside;
    const QString photo = outside.filePath(QStringLiteral("photo.png"));
    QVERIFY(writePicture(photo));
    std::unique_ptr<QMimeData> drop(FileDragData::filesData({photo}));
    const QPointF middle(f.strip()->width() / 2.0, f.strip()->height() / 2.0);
    QCOMPARE(f.strip()->draggingEntered(drop.get(), nullptr, middle),
             takesDrops ? Qt::CopyAction : Qt::IgnoreAction);
    // Through the drag events, as a drag from another program arrives.
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, drop.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.strip(), &enter);
    QDragMoveEvent move(middle.toPoint(), Qt::CopyAction, drop.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.strip(), &move);
    QCOMPARE(enter.isAccepted() && move.isAccepted(), takesDrops);
    if (!takesDrops)
        return;
    QDropEvent dropEvent(middle, Qt::CopyAction, drop.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.strip(), &dropEvent);
    QVERIFY(dropEvent.isAccepted());
    QCOMPARE(f.shownFiles(), QStringList{QStringLiteral("photo.png")});
    QCOMPARE(filenames(f.storedGallery(entries.first())), QStringList{QStringLiteral("photo.png")});
}

void TestThumbGalleryView::backgroundAndPinnedHighlightAreDrawn()
{
    showPictures({"a.png", "b.png"});
    ThumbGalleryView* strip = m_f->strip();
    const QImage unpinned = WidgetPixels::render(strip, Qt::magenta);
    const QColor dark = ThumbGalleryView::darkColour();
    const QColor light = ThumbGalleryView::lightColour();
    // The background: dark at the top, light at the bottom.
    QVERIFY(WidgetPixels::near(unpinned.pixelColor(0, 0), dark, 6));
    QVERIFY(WidgetPixels::near(unpinned.pixelColor(0, strip->height() - 1), light, 6));

    m_f->thumbnails().first()->mouseUp();
    const QImage pinned = WidgetPixels::render(strip, Qt::magenta);
    const QRect cell = strip->cells().first()->geometry();
    QVERIFY(cell.width() > cell.height() * 3 / 2); // the picture leaves room at its sides
    // Beside the picture the highlight shows: light at its top, dark at its bottom.
    const QPoint nearTop(cell.x() + 10, cell.y() + 8);
    const QPoint nearBottom(cell.x() + 10, cell.bottom() - 8);
    QVERIFY(pinned.pixelColor(nearTop).lightness() > pinned.pixelColor(nearBottom).lightness() + 20);
    QVERIFY(unpinned.pixelColor(nearTop).lightness() < unpinned.pixelColor(nearBottom).lightness());
    // The other cell is not highlighted.
    const QRect other = strip->cells().at(1)->geometry();
    const QPoint otherTop(other.x() + 10, other.y() + 8);
    QCOMPARE(pinned.pixelColor(otherTop), unpinned.pixelColor(otherTop));
}

void TestThumbGalleryView::draggingWithinTheRowOpensAGapAndReorders()
{
    showPictures({"1.png", "2.png", "3.png", "4.png"});
    ThumbGalleryView* strip = m_f->strip();
    const QList<ThumbBackgroundView*> cells = strip->cells();
    RolloverImageView* second = cells.at(1)->imageView();
    std::unique_ptr<QMimeData> drag(second->dragData());
    const QRect fourth = cells.at(3)->geometry();
    const QPointF intoFourth(fourth.x() + fourth.width() / 4.0, fourth.center().y());

    // The gap opens before the fourth: the cells stand in five slots, the fourth one empty.
    QCOMPARE(strip->draggingEntered(drag.get(), second, intoFourth), Qt::MoveAction);
    const QList<QRect> gapped = TWGalleryGeometry::gapLayout(4, 3, QSizeF(strip->size()), false);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(cells.at(i)->geometry(), gapped.at(i));
    // Over its own place nothing opens, and the cells are back in their slots.
    const QPointF ownPlace = QPointF(cells.at(1)->geometry().center());
    QCOMPARE(strip->draggingEntered(drag.get(), second, ownPlace), Qt::IgnoreAction);
    QCOMPARE(cells.at(3)->geometry(), TWGalleryGeometry::slotLayout(4, QSizeF(strip->size()), false).at(3));
    QVERIFY(!strip->performDragOperation(drag.get(), second, ownPlace));

    ChangeCounter counter;
    QVERIFY(strip->performDragOperation(drag.get(), second, intoFourth));
    QCOMPARE(m_f->shownFiles(), (QStringList{"1.png", "3.png", "2.png", "4.png"}));
    QCOMPARE(counter.count, 1);
    QCOMPARE(filenames(m_f->storedGallery(m_entry)), (QStringList{"1.png", "3.png", "2.png", "4.png"}));
    QCOMPARE(strip->cells().at(2)->geometry(),
             TWGalleryGeometry::slotLayout(4, QSizeF(strip->size()), false).at(2));
}

void TestThumbGalleryView::filesDroppedAfterACellLandInReverseOrder()
{
    showPictures({"c1.png", "c2.png", "c3.png"}, true);
    ThumbGalleryView* strip = m_f->strip();
    QTemporaryDir outside;
    QStringList files;
    for (const char* name : {"f1.png", "f2.png", "f3.png"}) {
        files.append(outside.filePath(QLatin1String(name)));
        QVERIFY(writePicture(files.last()));
    }
    std::unique_ptr<QMimeData> drop(FileDragData::filesData(files));
    const QRect first = strip->cells().first()->geometry();
    const QPointF lowerHalf(first.center().x(), first.y() + first.height() * 0.75);
    QCOMPARE(strip->draggingEntered(drop.get(), nullptr, lowerHalf), Qt::CopyAction);
    QVERIFY(strip->performDragOperation(drop.get(), nullptr, lowerHalf));
    const QStringList order{"c1.png", "f3.png", "f2.png", "f1.png", "c2.png", "c3.png"};
    QCOMPARE(m_f->shownFiles(), order);
    QCOMPARE(filenames(m_f->storedGallery(m_entry)), order);
}

void TestThumbGalleryView::dropsTakePicturesOnly()
{
    showPictures({"a.png", "b.png"});
    ThumbGalleryView* strip = m_f->strip();
    QTemporaryDir outside;
    const QString notes = outside.filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QPointF end(strip->width() - 5, strip->height() / 2.0);
    std::unique_ptr<QMimeData> text(FileDragData::filesData({notes}));
    QCOMPARE(strip->draggingEntered(text.get(), nullptr, end), Qt::IgnoreAction);

    // Rich text: its photo is added, its checkbox is not.
    auto checkbox = std::make_shared<PlTextAttachment>();
    checkbox->fileName = QStringLiteral("chckbx_blue_c.tiff");
    checkbox->contents = EditorTest::fileBytes(QStringLiteral(":/penloft/images/chckbx_blue_c.png"));
    auto photo = std::make_shared<PlTextAttachment>();
    photo->fileName = QStringLiteral("photo.png");
    QBuffer buffer(&photo->contents);
    buffer.open(QIODevice::WriteOnly);
    QImage(30, 20, QImage::Format_RGB32).save(&buffer, "PNG");
    PlAttributedString rich;
    rich.appendAttachment(checkbox, {});
    rich.append(QStringLiteral(" done "));
    rich.appendAttachment(photo, {});
    auto rtfd = std::make_unique<QMimeData>();
    rtfd->setData(QString::fromLatin1(PlFlatRtfd::mimeType), PlFlatRtfd::data(rich));
    QCOMPARE(strip->draggingEntered(rtfd.get(), nullptr, end), Qt::CopyAction);
    QVERIFY(strip->performDragOperation(rtfd.get(), nullptr, end));
    QCOMPARE(m_f->shownFiles(), (QStringList{"a.png", "b.png", "photo.png"}));

    // A web picture dropped between two cells lands there too.
    LoopbackServer server(pngBytes(QSize(40, 30), Qt::yellow));
    QVERIFY(server.isListening());
    std::unique_ptr<QMimeData> web(new QMimeData);
    web->setUrls({server.url(QStringLiteral("/pictures/web.png"))});
    const QRect second = strip->cells().at(1)->geometry();
    const QPointF beforeSecond(second.x() + 4, second.center().y());
    QVERIFY(strip->performDragOperation(web.get(), nullptr, beforeSecond));
    QCOMPARE(m_f->shownFiles(), (QStringList{"a.png", "web.png", "b.png", "photo.png"}));
}

void TestThumbGalleryView::deleteKeyAsksForThePinnedThumbnail()
{
    showPictures({"a.png", "b.png"});
    ThumbGalleryView* strip = m_f->strip();
    PlAlertResponder alerts;
    QTest::keyClick(strip, Qt::Key_Backspace);
    QCOMPARE(m_beeps, 1);
    QCOMPARE(alerts.count(), 0);

    m_f->thumbnails().at(1)->mouseUp();
    QCOMPARE(strip->selectedImage(), m_f->thumbnails().at(1));
    alerts.queueButton(QStringLiteral("Cancel"));
    alerts.queueButton(QStringLiteral("Delete Thumbnail"));
    QTest::keyClick(strip, Qt::Key_Delete);
    QCOMPARE(m_f->shownFiles(), (QStringList{"a.png", "b.png"}));
    QTest::keyClick(strip, Qt::Key_Backspace);
    QCOMPARE(EditorTest::alertTitles(alerts),
             (QStringList{QStringLiteral("Delete This Image?"), QStringLiteral("Delete This Image?")}));
    QCOMPARE(m_f->shownFiles(), QStringList{QStringLiteral("a.png")});
    QVERIFY(!strip->selectedImage());
    QVERIFY(QFile::exists(m_f->inStore(QStringLiteral("b.png"))));
    QVERIFY(m_f->gallery()->picWindows().isEmpty());
    QCOMPARE(m_beeps, 1);
    // Any other key beeps.
    QTest::keyClick(strip, Qt::Key_A);
    QCOMPARE(m_beeps, 2);
}

void TestThumbGalleryView::pointerOpensWindowsAndShiftMakesThemOpaque()
{
    showPictures({"a.png", "b.png"});
    TWGalleryControl* gallery = m_f->gallery();
    RolloverImageView* a = m_f->thumbnails().at(0);
    RolloverImageView* b = m_f->thumbnails().at(1);
    hover(a);
    QCOMPARE(gallery->picWindows().size(), 1);
    TWGalleryViewingWindow* window = gallery->picWindows().first().window;
    QVERIFY(window->isVisible());
    // Qt keeps a window's opacity in steps of 1/255.
    QVERIFY(qAbs(window->windowOpacity() - 0.5) < 0.01);
    QCOMPARE(window->helpText(), QStringLiteral("a.png\n") + kHelpKeys);
    // The key help is drawn into the lower left corner, over the red picture.
    const QColor corner = window->image().pixelColor(8, window->image().height() - 8);
    QVERIFY2(!(corner.red() > 200 && corner.green() < 40), qPrintable(corner.name()));

    // Shift held: opaque. A window opened meanwhile says what releasing does. The keys go as a
    // keyboard sends them, so the application knows what is held.
    QTest::keyPress(m_f->strip(), Qt::Key_Shift, Qt::ShiftModifier);
    QCOMPARE(window->windowOpacity(), 1.0);
    leave(a);
    QVERIFY(gallery->picWindows().isEmpty());
    hover(b);
    QCOMPARE(gallery->picWindows().size(), 1);
    window = gallery->picWindows().first().window;
    QCOMPARE(window->helpText(), QStringLiteral("b.png\n") + kReleaseHelpKeys);
    QCOMPARE(window->windowOpacity(), 1.0);
    QTest::keyRelease(m_f->strip(), Qt::Key_Shift, Qt::NoModifier);
    QVERIFY(qAbs(window->windowOpacity() - 0.5) < 0.01);
    leave(b);

    // Shift pressed over the strip and let go over another window (an alert took it): the next
    // window opens for the keys as they are, not as the strip last saw them.
    QTest::keyPress(m_f->strip(), Qt::Key_Shift, Qt::ShiftModifier);
    QWidget alert;
    QTest::keyRelease(&alert, Qt::Key_Shift, Qt::NoModifier);
    hover(b);
    window = gallery->picWindows().first().window;
    QCOMPARE(window->helpText(), QStringLiteral("b.png\n") + kHelpKeys);
    QVERIFY(qAbs(window->windowOpacity() - 0.5) < 0.01);
    leave(b);

    // Without the key help nothing is drawn into the picture.
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::galleryHideHelpLabel);
    hover(a);
    window = gallery->picWindows().first().window;
    QVERIFY(window->helpText().isEmpty());
    const QColor plain = window->image().pixelColor(8, window->image().height() - 8);
    QVERIFY2(plain.red() > 200 && plain.green() < 40, qPrintable(plain.name()));
}

void TestThumbGalleryView::windowsStandOnTheStripAndZoom()
{
    showPictures({"a.png"});
    ThumbGalleryView* strip = m_f->strip();
    hover(m_f->thumbnails().first());
    TWGalleryViewingWindow* window = m_f->gallery()->picWindows().first().window;
    const QRect stripOnScreen(strip->mapToGlobal(QPoint(0, 0)), strip->size());
    const QRect available = strip->screen()->availableGeometry();
    // Below the entry, the window stands on the strip's upper edge, centred on it, as large as
    // the picture when the room above allows.
    const QRectF expected = TWGalleryGeometry::viewingWindowFrame(QSizeF(400, 300), QRectF(stripOnScreen),
                                                                  QRectF(available), false);
    QCOMPARE(window->frame(), expected);
    QCOMPARE(window->frame().bottom(), qreal(stripOnScreen.top()));
    QCOMPARE(window->geometry(), expected.toRect());
    const QSize shown = window->image().size();

    key(strip, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QCOMPARE(window->frame(), TWGalleryGeometry::zoomedFrame(expected, 1.25, false));
    // Without "Gallery HQ Zoom" the picture is only drawn larger.
    QCOMPARE(window->image().size(), shown);
    // Shift pressed while Ctrl is held zooms once more; releasing Ctrl zooms no further.
    key(strip, QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
    const QRectF twice =
        TWGalleryGeometry::zoomedFrame(TWGalleryGeometry::zoomedFrame(expected, 1.25, false), 1.25, false);
    QCOMPARE(window->frame(), twice);
    key(strip, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window->frame(), twice);
    key(strip, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    key(strip, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QCOMPARE(window->frame(), TWGalleryGeometry::zoomedFrame(twice, 0.8, false));
}

void TestThumbGalleryView::highQualityZoomReadsEveryWindowsFileAgain()
{
    // One file shown twice (the second thumbnail known by the ".duplicate" name), and another;
    // the pictures are larger than their windows.
    showPictures({"a.png", "a.png", "b.png"}, false, QSize(2400, 1800));
    TWGalleryControl* gallery = m_f->gallery();
    const QList<RolloverImageView*> thumbnails = m_f->thumbnails();
    QVERIFY(thumbnails.at(1)->imageName().endsWith(QLatin1String(".duplicate")));
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::galleryHQZoom);
    for (RolloverImageView* thumbnail : thumbnails)
        gallery->viewImageAction(thumbnail);
    QCOMPARE(gallery->picWindows().size(), 3);
    gallery->setImageWindowAttributesWithEvent(Qt::ControlModifier);
    for (const TWGalleryControl::PicWindow& record : gallery->picWindows()) {
        TWGalleryViewingWindow* window = record.window;
        // Read again at the new size, without the key help, and scaled smoothly.
        QVERIFY(qAbs(window->image().width() - window->frame().width()) <= 1);
        QVERIFY(qAbs(window->image().height() - window->frame().height()) <= 1);
        QVERIFY(window->highQualityInterpolation());
        const QColor corner = window->image().pixelColor(8, window->image().height() - 8);
        QVERIFY2(corner.red() > 200 && corner.green() < 40, qPrintable(corner.name()));
    }
    // Zooming out never reads the file.
    QFile::remove(m_f->inStore(QStringLiteral("b.png")));
    gallery->setImageWindowAttributesWithEvent(Qt::AltModifier);
    QVERIFY(!gallery->picWindows().at(2).window->image().isNull());
    // A file that is gone keeps the picture its window shows, scaled up with the window.
    const QImage before = gallery->picWindows().at(2).window->image();
    gallery->setImageWindowAttributesWithEvent(Qt::ControlModifier);
    QCOMPARE(gallery->picWindows().at(2).window->image(), before);
    QVERIFY(!gallery->picWindows().at(1).window->image().isNull());
}

void TestThumbGalleryView::clickPinsAndTheNextClickElsewhereMovesThePin()
{
    showPictures({"a.png", "b.png"});
    TWGalleryControl* gallery = m_f->gallery();
    RolloverImageView* a = m_f->thumbnails().at(0);
    RolloverImageView* b = m_f->thumbnails().at(1);
    QTest::mouseClick(a, Qt::LeftButton);
    QVERIFY(a->isPressed());
    QCOMPARE(m_f->strip()->selectedImage(), a);
    QCOMPARE(gallery->picWindows().size(), 1);
    QCOMPARE(gallery->picWindows().first().image, a->imageName());
    // The pointer leaving keeps the pinned window.
    leave(a);
    QCOMPARE(gallery->picWindows().size(), 1);

    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(!a->isPressed());
    QVERIFY(a->isBarred());
    QVERIFY(b->isPressed());
    QCOMPARE(m_f->strip()->selectedImage(), b);
    QCOMPARE(gallery->picWindows().size(), 1);
    QCOMPARE(gallery->picWindows().first().image, b->imageName());
    // A is barred: passing over it opens nothing until B is released.
    hover(a);
    leave(a);
    QCOMPARE(gallery->picWindows().size(), 1);
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(!b->isPressed());
    QVERIFY(!a->isBarred());
    QVERIFY(gallery->picWindows().isEmpty());
    QVERIFY(!m_f->strip()->selectedImage());
    hover(a);
    QCOMPARE(gallery->picWindows().size(), 1);
}

void TestThumbGalleryView::withMouseoverOffOnlyClicksOpen()
{
    showPictures({"a.png"});
    EditorTest::defaults().setBool(true, TWAppDefaultsKeys::gallerySuppressMouseover);
    RolloverImageView* a = m_f->thumbnails().first();
    hover(a);
    QVERIFY(m_f->gallery()->picWindows().isEmpty());
    QTest::mouseClick(a, Qt::LeftButton);
    QCOMPARE(m_f->gallery()->picWindows().size(), 1);
    leave(a);
    QCOMPARE(m_f->gallery()->picWindows().size(), 1);
    QTest::mouseClick(a, Qt::LeftButton);
    QVERIFY(m_f->gallery()->picWindows().isEmpty());
    // The menu's switch is the same setting, the other way round.
    QAction* item = nullptr;
    for (QAction* action : m_f->gallery()->contextMenu()->actions())
        item = PlCommands::actionOf(action) == QLatin1String("setMouseoverAction:") ? action : item;
    QVERIFY(item);
    item->trigger();
    QVERIFY(!EditorTest::defaults().boolForKey(TWAppDefaultsKeys::gallerySuppressMouseover));
    hover(a);
    QCOMPARE(m_f->gallery()->picWindows().size(), 1);
}

void TestThumbGalleryView::windowsStepDownDuringModalRunsAndWhileInactive()
{
    showPictures({"a.png"});
    hover(m_f->thumbnails().first());
    TWGalleryViewingWindow* window = m_f->gallery()->picWindows().first().window;
    QCOMPARE(window->level(), TWGalleryViewingWindow::Level::Floating);
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    PlModal::postGoingModal();
    QCOMPARE(window->level(), TWGalleryViewingWindow::Level::Normal);
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(window->isVisible());
    PlModal::postEndingModal();
    QCOMPARE(window->level(), TWGalleryViewingWindow::Level::Floating);
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window->isVisible());

    m_f->twJournal()->applicationWillResignActive();
    QVERIFY(!window->isVisible());
    m_f->twJournal()->applicationDidBecomeActive();
    QVERIFY(window->isVisible());
}

void TestThumbGalleryView::windowsCloseWithTheirThumbnailAndThePane()
{
    const auto other = m_f->entryWithGallery(kDayB, {"a.png"});
    showPictures({"a.png"});
    // A window opened by the pointer alone closes when a new selection takes its thumbnail.
    hover(m_f->thumbnails().first());
    QPointer<TWGalleryViewingWindow> window = m_f->gallery()->picWindows().first().window;
    m_f->select(other);
    QVERIFY(!window);
    QVERIFY(m_f->gallery()->picWindows().isEmpty());
    // The name of the thumbnail that went is free again: the new one has the plain name.
    QCOMPARE(m_f->thumbnails().first()->imageName(), m_f->inStore(QStringLiteral("a.png")));

    QTest::mouseClick(m_f->thumbnails().first(), Qt::LeftButton);
    window = m_f->gallery()->picWindows().first().window;
    m_f->twJournal()->showGallery();
    QVERIFY(!m_f->gallery());
    QVERIFY(!window);
}

void TestThumbGalleryView::dragOutOffersThePictureAndTheStoredFile()
{
    showPictures({"a.png", "a.png"});
    const QList<RolloverImageView*> thumbnails = m_f->thumbnails();
    QObject* source = nullptr;
    QStringList formats;
    QList<QUrl> urls;
    QByteArray tiff;
    RolloverImageView::setDragFunction([&](RolloverImageView*, QDrag* drag) {
        source = drag->source();
        formats = drag->mimeData()->formats();
        urls = drag->mimeData()->urls();
        tiff = drag->mimeData()->data(QStringLiteral("image/tiff"));
    });
    QTest::mousePress(thumbnails.at(1), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(thumbnails.at(1), QPoint(40, 30));
    QTest::mouseRelease(thumbnails.at(1), Qt::LeftButton, {}, QPoint(40, 30));
    RolloverImageView::setDragFunction({});
    QCOMPARE(source, thumbnails.at(1));
    // A drag is no click: nothing was pinned.
    QVERIFY(!thumbnails.at(1)->isPressed());
    QVERIFY(formats.contains(QStringLiteral("image/tiff")));
    // The second thumbnail of the file offers the same stored file, and the whole picture.
    QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(m_f->inStore(QStringLiteral("a.png")))});
    QCOMPARE(QImage::fromData(tiff, "TIFF").size(), QSize(400, 300));
}

void TestThumbGalleryView::contextMenuRecordsItsPlace()
{
    showPictures({"a.png", "b.png"});
    RolloverImageView* b = m_f->thumbnails().at(1);
    hover(b);
    QCOMPARE(m_f->gallery()->picWindows().size(), 1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(7, 9), b->mapToGlobal(QPoint(7, 9)),
                            Qt::ControlModifier);
    QApplication::sendEvent(b, &event);
    QCOMPARE(m_f->strip()->contextMenuLocation(), QPointF(b->mapTo(m_f->strip(), QPoint(7, 9))));
    QVERIFY(m_f->gallery()->contextMenu()->isVisible());
    // The menu took the pointer, and no leave comes while it (or a panel it opens) is up: the
    // mouse-over window is gone.
    QVERIFY(m_f->gallery()->picWindows().isEmpty());
    m_f->gallery()->contextMenu()->hide();

    // A window pinned by a click stays, with its opacity.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(m_f->gallery()->picWindows().size(), 1);
    TWGalleryViewingWindow* pinned = m_f->gallery()->picWindows().first().window;
    QApplication::sendEvent(b, &event);
    QCOMPARE(m_f->gallery()->picWindows().size(), 1);
    QVERIFY(qAbs(pinned->windowOpacity() - 0.5) < 0.01);
    m_f->gallery()->contextMenu()->hide();
}

void TestThumbGalleryView::aGrowingThumbnailReadsItsFileAFewTimes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("mostReads");
    QTest::newRow("a large photo: read ahead of the drawn size") << QSize(1600, 1200) << 5;
    QTest::newRow("smaller than the grown cell: read whole at last") << QSize(200, 150) << 3;
}

void TestThumbGalleryView::aGrowingThumbnailReadsItsFileAFewTimes()
{
    QFETCH(QSize, picture);
    QFETCH(int, mostReads);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    QVERIFY(writePicture(path, picture));
    RolloverImageView thumbnail;
    thumbnail.resize(80, 60);
    thumbnail.show();
    QVERIFY(thumbnail.loadImageFromFile(path));

    // The pane is dragged wider, a few pixels at a time, the layout settling after each step.
    QSet<qint64> images{thumbnail.image().cacheKey()};
    for (int width = 84; width <= 400; width += 4) {
        thumbnail.resize(width, width * 3 / 4);
        QCoreApplication::processEvents();
        images.insert(thumbnail.image().cacheKey());
    }
    QVERIFY2(images.size() <= mostReads, qPrintable(QString::number(images.size())));
    // Drawn sharp at the end: the picture read is at least as large as drawn, or whole.
    const QRectF drawn =
        TWGalleryGeometry::thumbnailImageRect(thumbnail.size(), QSizeF(thumbnail.imageSize()));
    const QImage image = thumbnail.image();
    QVERIFY(image.size() == picture ||
            (image.width() >= std::floor(drawn.width()) && image.height() >= std::floor(drawn.height())));
}

PENLOFT_TEST_MAIN(TestThumbGalleryView)
#include "tst_thumbgalleryview.moc"
