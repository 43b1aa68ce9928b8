// The drop box on the real main window: its settings, the list read from the journals folder's
// "DropBox" folder, drops of files, clippings and pictures, renames, deletes, the preview and the
// floating editor that turns RTF into RTFD and back.
#include "EditorTestSupport.h"
#include "FileDragData.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlAnimation.h"
#include "PlCommands.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlRectString.h"
#include "PlRichTextCodec.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "RealPanelTestSupport.h"
#include "TWAppDefaultsKeys.h"
#include "TWCalendarCloseTab.h"
#include "TWDropBox.h"
#include "TWKSplitView.h"
#include "TWPreview.h"
#include "TWViewSelectorControl.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <sys/stat.h>

using namespace EditorTest;

namespace {

// QVERIFY returns from this helper alone, so after a failure the calling test is marked failed but
// runs on. An existing file is emptied first, a missing parent folder is not made, and the bytes
// are flushed when the QFile goes out of scope.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// QImage picks the format from the file name's extension, so the path needs one that Qt can write.
void writePicture(const QString& path, const QSize& size = {6, 4})
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(path));
}

void writeRtf(const QString& path, const QString& text)
{
    writeBytes(path, PlRtfWriter::write(PlAttributedString(text)));
}

// An unreadable file gives a marker instead of an empty string, so a failed read cannot pass for
// an empty document.
QString readText(const QString& path)
{
    const std::optional<PlAttributedString> text = PlRichTextCodec::readDocument(path);
    return text ? text->text() : QStringLiteral("<unreadable>");
}

// The names come in the order of the drop box's own list, not in the order of the disk, so
// comparisons also check the row positions.
QStringList names(const TWDropBox* box)
{
    QStringList list;
    for (const QString& path : box->fileNames())
        list.append(QFileInfo(path).fileName());
    return list;
}

// A text with a picture first, as an RTFD drag from another application carries it.
QByteArray pictureDrag(const QString& fileName)
{
    // The contents need not be a real picture: the test compares the bytes. The file name goes in
    // unchanged, so that a row can pass a path such as "../../evil.png".
    auto picture = std::make_shared<PlTextAttachment>();
    picture->fileName = fileName;
    picture->contents = QByteArrayLiteral("picture bytes");
    PlAttributedString text;
    text.appendAttachment(picture, {});
    return PlFlatRtfd::data(text);
}

} // namespace

// Each test builds its own Fixture with a main window and a journals folder, usually fills the
// "DropBox" folder first and then opens the drop box, which reads the list as it opens. Files
// written later show up after updateDropBox() or after closing and opening again. Opening and
// closing go through the same call, openDropBox(), so a test has to know which of the two it is
// asking for.
class TestTWDropBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void settingsComeFromTheDefaults_data();
    void settingsComeFromTheDefaults();
    void listShowsTheFolderWithoutHiddenFilesInOrder_data();
    void listShowsTheFolderWithoutHiddenFilesInOrder();
    void clippingNames_data();
    void clippingNames();
    void droppedFilesLandFromTheDropRowOn();
    void replacingAFile_data();
    void replacingAFile();
    void addingThroughThePanelCopiesEachChosenFile();
    void anRtfdIsAddedAsADocumentThroughTheRealPanel();
    void clippingsAndPictures_data();
    void clippingsAndPictures();
    void renames_data();
    void renames();
    void deleting_data();
    void deleting();
    void previewShowsTheSelectedFile();
    void editorTurnsRtfIntoRtfdAndBack();
    void editorNeverLandsOnAnotherFile();
    void anUnreadableFileIsNotOpenedForEditing();
    void editorKeepsTheSelectionAndTogglesCheckboxes();
    void failedEditorWriteKeepsTheEditorAndTheDrawer();
    void closingTheDrawerSavesTheEditor();
    void theListKeepsItsHeightFromOneOpeningToTheNext();
    void ctrlSInTheEditorWritesItsFileNotTheEntry();
    void editorFrame_data();
    void editorFrame();

private:
    // The drop box opened through the main controller, as the View menu opens it.
    TWDropBox* open(Fixture& f);
    QString dropBoxFolder(const Fixture& f) const { return f.root() + QStringLiteral("/DropBox"); }
    // A drag from another application let go between the rows at `row`.
    void dropOnList(TWDropBox* box, QMimeData* data, int row);
    // Types a new name into the selected row's name cell and presses Return.
    void renameSelected(TWDropBox* box, const QString& name);
    void select(TWDropBox* box, const QString& name);
};

void TestTWDropBox::initTestCase()
{
    // The switch is static and so shared by the whole process; cleanupTestCase() puts it back.
    // Without animation a drawer need not be waited for while it slides.
    PlAnimation::setEnabled(false);
}

void TestTWDropBox::cleanupTestCase()
{
    PlAnimation::setEnabled(true);
}

// The call below toggles the drawer, so use this only while the drop box is closed; on an open one
// it would close it. The result can be null and is left to the caller to check.
TWDropBox* TestTWDropBox::open(Fixture& f)
{
    f.twJournal()->openDropBox();
    TWDropBox* box = f.twJournal()->dropBox();
    // A fixed size gives the rows real positions, which dropOnList() needs to work out its points.
    if (box && box->fileTable())
        box->fileTable()->resize(240, 300);
    return box;
}

// Looks the row up by file name, which works because the table's rows follow the order of the
// list. The file must already be in the list; a missing name fails here and leaves the selection
// as it was.
void TestTWDropBox::select(TWDropBox* box, const QString& name)
{
    const int row = int(names(box).indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name));
    box->fileTable()->selectRow(row);
}

// Sends the drag to the table as events, so the row lookup, the acceptance and the delayed
// insertion all run. The caller keeps ownership of the data.
void TestTWDropBox::dropOnList(TWDropBox* box, QMimeData* data, int row)
{
    DropBoxTableView* table = box->fileTable();
    // For two unscrolled rows of 32 points, row 1 gives y = 32 + 2 = 34, and row 2, the end, gives
    // y = 32 + 32 - 2 = 62. An empty list uses y = 5.
    const int count = table->model()->rowCount();
    // The upper part of a row drops above it; below the last row drops at the end.
    const QPoint point =
        row < count ? QPoint(20, table->rowViewportPosition(row) + 2)
                    : QPoint(20, count ? table->rowViewportPosition(count - 1) + table->rowHeight(0) - 2 : 5);
    // Checks the point before it is used, so that a wrong position is reported as such and not as
    // a wrong order later on.
    QCOMPARE(table->dropRowAt(point), row);
    // Both events go to the viewport, where Qt delivers drags over a scrolling view, and the enter
    // event comes first as in a real drag.
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // The drop is put in once the drag has ended.
    QCoreApplication::processEvents();
}

// Goes through the cell's own line editor, so the checks on the typed name and the refusals are
// those a user meets. A row must be selected beforehand.
void TestTWDropBox::renameSelected(TWDropBox* box, const QString& name)
{
    box->renameAction();
    auto* editor = box->fileTable()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // The whole name starts out selected, so that typing replaces it.
    QCOMPARE(editor->selectedText(), editor->text());
    editor->setText(name);
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets work that was queued by the Return key finish before the caller looks at the list.
    QCoreApplication::processEvents();
}

// ---- Settings and the list

void TestTWDropBox::settingsComeFromTheDefaults_data()
{
    // An invalid QVariant stands for settings that were never stored. The size items have the tags
    // 1 and 2, the sort items 3 and 4.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("drawerWidth");
    QTest::addColumn<int>("sizeTagOn");
    QTest::addColumn<int>("sortTagOn");
    QTest::newRow("absent: 32-point rows by name, 250 wide") << QVariant() << 32 << 250 << 1 << 3;
    // The size tag is 2 but the height stays at 32: a missing height is not worked out from the
    // tag.
    QTest::newRow("without Row Height")
        << QVariant(QVariantMap{{"Box Width", 300.0}, {"Sort Tag", 4}, {"Size Tag", 2}}) << 32 << 300 << 2
        << 4;
    // Each value is judged by itself: -5 becomes 250, 0 becomes 32 and sort tag 0 becomes 3, while
    // size tag 2 is positive and stays.
    QTest::newRow("non-positive values take their defaults")
        << QVariant(QVariantMap{{"Box Width", -5.0}, {"Row Height", 0.0}, {"Sort Tag", 0}, {"Size Tag", 2}})
        << 32 << 250 << 2 << 3;
    QTest::newRow("small rows") << QVariant(QVariantMap{{"Row Height", 16.0}, {"Size Tag", 2}}) << 16 << 250
                                << 2 << 3;
}

void TestTWDropBox::settingsComeFromTheDefaults()
{
    QFETCH(QVariant, stored);
    QFETCH(int, rowHeight);
    QFETCH(int, drawerWidth);
    QFETCH(int, sizeTagOn);
    QFETCH(int, sortTagOn);
    Fixture f;
    // The settings have to be in place before the drop box opens. For the absent case nothing is
    // written at all.
    if (stored.isValid())
        defaults().setObject(stored, TWAppDefaultsKeys::dropBoxSettings);
    TWDropBox* box = open(f);
    QVERIFY(box && box->dropBoxDrawer());
    QCOMPARE(box->fileTable()->verticalHeader()->defaultSectionSize(), rowHeight);
    QCOMPARE(box->dropBoxDrawer()->contentSize().width(), drawerWidth);
    QVERIFY(box->menuItemWithTag(sizeTagOn)->isChecked());
    // The tags of a pair add up to a constant, so subtracting gives the other item: 3 - 1 = 2 for
    // the sizes, and 7 - 3 = 4 for the sort order below.
    QVERIFY(!box->menuItemWithTag(3 - sizeTagOn)->isChecked());
    QVERIFY(box->menuItemWithTag(sortTagOn)->isChecked());
    QVERIFY(!box->menuItemWithTag(7 - sortTagOn)->isChecked());

    // The small-rows item, then closing: every setting is written back.
    box->resizeRows(box->menuItemWithTag(TWDropBox::SmallRowsTag));
    QCOMPARE(box->fileTable()->verticalHeader()->defaultSectionSize(), 16);
    // The drawer is open, so this call closes it, and closing writes the settings.
    f.twJournal()->openDropBox();
    const QVariantMap written = defaults().dictionaryForKey(TWAppDefaultsKeys::dropBoxSettings);
    QCOMPARE(written.value("Row Height").toDouble(), 16.0);
    // The size tag is 2 whatever the row started with, because the small-rows item was just used.
    // The sort tag and the width were not touched and must come back as they were read.
    QCOMPARE(written.value("Size Tag").toInt(), 2);
    QCOMPARE(written.value("Sort Tag").toInt(), sortTagOn);
    QCOMPARE(written.value("Box Width").toDouble(), double(drawerWidth));
}

void TestTWDropBox::listShowsTheFolderWithoutHiddenFilesInOrder_data()
{
    QTest::addColumn<int>("sortTag");
    QTest::addColumn<QStringList>("expected");
    // Capitals sort before small letters, so "C.png" comes ahead of "a.rtf".
    QTest::newRow("by name") << 3 << QStringList{"C.png", "a.rtf", "b.png", "c.jpg"};
    // The types run jpg, png, rtf, and within png the capital again goes first.
    QTest::newRow("by type, names in order within a type")
        << 4 << QStringList{"c.jpg", "C.png", "b.png", "a.rtf"};
}

void TestTWDropBox::listShowsTheFolderWithoutHiddenFilesInOrder()
{
    QFETCH(int, sortTag);
    QFETCH(QStringList, expected);
    Fixture f;
    defaults().setObject(QVariantMap{{"Sort Tag", sortTag}}, TWAppDefaultsKeys::dropBoxSettings);
    // A missing folder is made, and the list is empty.
    TWDropBox* box = open(f);
    // Nothing has made the folder before this point, so it must come from opening the drop box.
    QVERIFY(QFileInfo(dropBoxFolder(f)).isDir());
    QVERIFY(box->dropFiles().isEmpty());
    // Closes the drawer, so that the files written next are read by a fresh opening.
    f.twJournal()->openDropBox();

    // A single byte is no valid picture or RTF, yet the files are expected in the list. The hidden
    // one is missing from both expected orders.
    for (const char* name : {"b.png", "a.rtf", ".hidden.png", "c.jpg", "C.png"})
        writeBytes(dropBoxFolder(f) + QLatin1Char('/') + QLatin1String(name), "x");
    // The drop box goes away once the event loop has run, not within the closing call. Calling
    // open() too early could still meet the old one.
    QTRY_VERIFY(!f.twJournal()->dropBox());
    box = open(f);
    QCOMPARE(names(box), expected);
    // Column 1 holds the name. This ties the table's model to the list that names() reads.
    QCOMPARE(box->fileTable()->model()->index(1, 1).data().toString(), expected.at(1));
    // The sort items re-sort the list the other way and clear the selection.
    box->fileTable()->selectRow(0);
    box->sortList(box->menuItemWithTag(7 - sortTag));
    // Row 0 was selected just before, so -1 can only come from the sorting. A kept row number
    // would point at another file after the change of order.
    QCOMPARE(box->fileTable()->selectedRow(), -1);
    QCOMPARE(box->dropBoxSettings().value("Sort Tag").toInt(), 7 - sortTag);
    // The two orders of these four names differ, so being unequal is enough to show that the list
    // was sorted again.
    QVERIFY(names(box) != expected);
}

void TestTWDropBox::clippingNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("trimmed") << "  \n Shopping list \t\n"
                             << "Shopping list";
    // The 28 characters end inside a word, after "ov"; the cut does not look for a word's end.
    QTest::newRow("first 28 characters") << "The quick brown fox jumps over the lazy dog"
                                         << "The quick brown fox jumps ov";
    QTest::newRow("a line break inside becomes a blank") << "Dear diary\nToday"
                                                         << "Dear diary Today";
    // A slash separates folders and cannot be part of a file name.
    QTest::newRow("tabs and slashes become blanks") << "1/2\tcup"
                                                    << "1 2 cup";
    // The line break is character 28, so it survives the cut and then turns into a blank. The
    // blank stays at the end, as the text is not trimmed again after the cut.
    QTest::newRow("the cut comes before the blanks") << QString(27, 'a') + "\nbcd" << QString(27, 'a') + " ";
}

void TestTWDropBox::clippingNames()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(TWDropBox::filenameForTextClipping(text), name);
}

// ---- Adding files

void TestTWDropBox::droppedFilesLandFromTheDropRowOn()
{
    Fixture f;
    // The helpers do not make folders, and the drop box, which would, is opened only after the
    // files are written.
    QDir().mkpath(dropBoxFolder(f));
    writeRtf(dropBoxFolder(f) + "/a.rtf", "a");
    writeRtf(dropBoxFolder(f) + "/z.rtf", "z");
    TWDropBox* box = open(f);
    QCOMPARE(names(box), (QStringList{"a.rtf", "z.rtf"}));

    QTemporaryDir outside;
    writePicture(outside.filePath("one.png"));
    writeBytes(outside.filePath("notes.txt"), "plain");
    writeRtf(outside.filePath("two.rtf"), "two");
    // A folder package comes whole; a link inside it is left out, never followed.
    QVERIFY(QDir().mkpath(outside.filePath("three.rtfd")));
    writeRtf(outside.filePath("three.rtfd/TXT.rtf"), "three");
    // The link points at the journals folder, which holds the drop box itself. Following it would
    // copy the folder into its own copy.
    QVERIFY(QFile::link(f.root(), outside.filePath("three.rtfd/root")));
    std::unique_ptr<QMimeData> data(
        FileDragData::filesData({outside.filePath("one.png"), outside.filePath("notes.txt"),
                                 outside.filePath("two.rtf"), outside.filePath("three.rtfd")}));
    // Row 1 lies between "a.rtf" and "z.rtf".
    dropOnList(box, data.get(), 1);

    // The dropped files keep the order of the drag at the place of the drop instead of being
    // sorted in by name. The text file is skipped and leaves no gap.
    QCOMPARE(names(box), (QStringList{"a.rtf", "one.png", "two.rtf", "three.rtfd", "z.rtf"}));
    QCOMPARE(box->fileTable()->model()->rowCount(), 5);
    QVERIFY(!QFileInfo::exists(dropBoxFolder(f) + "/notes.txt"));
    QCOMPARE(fileBytes(dropBoxFolder(f) + "/one.png"), fileBytes(outside.filePath("one.png")));
    QCOMPARE(readText(dropBoxFolder(f) + "/three.rtfd"), QStringLiteral("three"));
    QVERIFY(!QFileInfo(dropBoxFolder(f) + "/three.rtfd/root").exists());
    // exists() follows a link and is false for a broken one, so the link itself has to be ruled
    // out separately.
    QVERIFY(!QFileInfo(dropBoxFolder(f) + "/three.rtfd/root").isSymLink());

    // A drag of the list's own row is not taken back.
    std::unique_ptr<QMimeData> own(box->tableViewWriteRows(box->fileTable(), {1}));
    // The list's own drag carries the path of the file in the drop box folder; the same data
    // offered back to the table must be refused.
    QCOMPARE(own->urls(), QList<QUrl>{QUrl::fromLocalFile(dropBoxFolder(f) + "/one.png")});
    QVERIFY(!box->tableViewValidateDrop(box->fileTable(), own.get(), true, 0));
}

void TestTWDropBox::replacingAFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("sourceIsAPipe");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("Replace overwrites and adds no row") << "Replace" << false << QByteArray("new");
    QTest::newRow("Cancel keeps the old file") << "Cancel" << false << QByteArray("old");
    // Replace is answered, but the source is a pipe, which cannot be copied like a regular file.
    // The old file must still be there, so it may not be given up before the copy has worked.
    QTest::newRow("a failed copy keeps the old file") << "Replace" << true << QByteArray("old");
}

void TestTWDropBox::replacingAFile()
{
    QFETCH(QString, answer);
    QFETCH(bool, sourceIsAPipe);
    QFETCH(QByteArray, kept);
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    writeBytes(dropBoxFolder(f) + "/photo.png", "old");
    TWDropBox* box = open(f);
    QTemporaryDir outside;
    const QString source = outside.filePath("photo.png");
    if (sourceIsAPipe)
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    else
        writeBytes(source, "new");

    PlAlertResponder alerts;
    // The answer is queued before the drop, because the question comes up while the drop is being
    // handled.
    alerts.queueButton(answer);
    std::unique_ptr<QMimeData> data(FileDragData::filesData({source}));
    dropOnList(box, data.get(), 0);
    QCOMPARE(alertTitles(alerts), QStringList{"Filename already exists"});
    QCOMPARE(alerts.last().message,
             QStringLiteral("The Drop Box already contains a file called \"photo.png\". Do "
                            "you want to replace it with the file you are copying?"));
    QCOMPARE(alerts.last().buttons, (QStringList{"Replace", "Cancel"}));
    QCOMPARE(fileBytes(dropBoxFolder(f) + "/photo.png"), kept);
    // The replaced file keeps its one row; a second row would show the same file twice.
    QCOMPARE(names(box), QStringList{"photo.png"});
    // Nothing is left beside it.
    QCOMPARE(PlFileUtil::sortedEntryNames(dropBoxFolder(f)), QStringList{"photo.png"});
}

void TestTWDropBox::addingThroughThePanelCopiesEachChosenFile()
{
    Fixture f;
    TWDropBox* box = open(f);
    QTemporaryDir outside;
    writePicture(outside.filePath("b.png"));
    writeRtf(outside.filePath("a.rtf"), "a");
    // The responder has to exist before the action asks for a panel; it answers with the queued
    // paths in place of a user.
    PlFilePanelResponder panels;
    panels.queuePaths({outside.filePath("b.png"), outside.filePath("a.rtf")});
    box->addFileAction();
    // The chosen order is kept, although sorting by name would put "a.rtf" first. The files arrive
    // after the action has returned, hence the waiting check.
    QTRY_COMPARE(names(box), (QStringList{"b.png", "a.rtf"}));
    QCOMPARE(panels.panels().constFirst().panel.title(), QStringLiteral("Add Files to Drop Box"));
    QCOMPARE(panels.panels().constFirst().panel.prompt(), QStringLiteral("Add"));
    // The panel offers rich text, pictures and movies.
    const PlFilePanel::Filter filter = panels.panels().constFirst().panel.filter();
    QVERIFY(filter(outside.filePath("x.jpg")) && filter(outside.filePath("x.rtfd")) &&
            filter(outside.filePath("x.mov")));
    QVERIFY(!filter(outside.filePath("x.txt")));
    QCOMPARE(box->fileTable()->model()->rowCount(), 2);
}

// A double click on an RTFD in the panel adds the whole document; the panel never goes into it.
void TestTWDropBox::anRtfdIsAddedAsADocumentThroughTheRealPanel()
{
    Fixture f;
    TWDropBox* box = open(f);
    QTemporaryDir outside;
    const QString rtfd = outside.filePath("Notes.rtfd");
    QVERIFY(QDir().mkpath(rtfd));
    writeRtf(rtfd + "/TXT.rtf", "kept together");
    writePicture(rtfd + "/picture.png");

    RealPanel::Shown widgets;
    box->addFileAction();
    QFileDialog* panel = RealPanel::waitForShownFileDialog();
    QVERIFY(panel);
    // The panel is pointed at the folder that contains the package, so that the package itself is
    // a row to double-click.
    panel->setDirectory(outside.path());
    RealPanel::clickRow(panel, QStringLiteral("Notes.rtfd"), true);
    QTRY_COMPARE(names(box), QStringList{"Notes.rtfd"});
    QTRY_VERIFY(RealPanel::fileDialogs().isEmpty());
    // The whole content has to arrive, the picture included, and not just the text that makes the
    // document readable.
    QCOMPARE(PlFileUtil::sortedEntryNames(dropBoxFolder(f) + "/Notes.rtfd"),
             (QStringList{"TXT.rtf", "picture.png"}));
    QCOMPARE(readText(dropBoxFolder(f) + "/Notes.rtfd"), QStringLiteral("kept together"));
}

void TestTWDropBox::clippingsAndPictures_data()
{
    // An empty "existing" or "answer" means that no file is in the way and no alert is expected.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind"); // "rtfd", "rtf", "none", "picture"
    QTest::addColumn<QString>("pictureName");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written"); // the name expected in the list, empty: refused
    QTest::newRow("rich clipping") << "Hello world"
                                   << "rtfd"
                                   << ""
                                   << ""
                                   << ""
                                   << "Hello world.rtfd";
    QTest::newRow("RTF clipping") << "Hello world"
                                  << "rtf"
                                  << ""
                                  << ""
                                  << ""
                                  << "Hello world.rtf";
    // The drop carries only plain text, without an RTF or RTFD form, and is turned down.
    QTest::newRow("plain text alone is refused") << "Hello"
                                                 << "none"
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "";
    // The text is trimmed to nothing, which leaves no file name to write under.
    QTest::newRow("blank text has no name") << " \n "
                                            << "rtf"
                                            << ""
                                            << ""
                                            << ""
                                            << "";
    // The list leaves out names with a leading dot, so such a file would be on disk without a row.
    QTest::newRow("a hidden name is refused") << ".profile"
                                              << "rtf"
                                              << ""
                                              << ""
                                              << ""
                                              << "";
    QTest::newRow("an existing clipping asks: Cancel") << "Hello"
                                                       << "rtf"
                                                       << ""
                                                       << "Hello.rtf"
                                                       << "Cancel"
                                                       << "";
    QTest::newRow("an existing clipping asks: Replace") << "Hello"
                                                        << "rtf"
                                                        << ""
                                                        << "Hello.rtf"
                                                        << "Replace"
                                                        << "Hello.rtf";
    QTest::newRow("picture") << ""
                             << "picture"
                             << "pic.png"
                             << ""
                             << ""
                             << "pic.png";
    // Taken as a path, this name would lead two folders up and out of the drop box.
    QTest::newRow("a picture's name is its last component") << ""
                                                            << "picture"
                                                            << "../../evil.png"
                                                            << ""
                                                            << ""
                                                            << "evil.png";
    // Reducing this name to its last component still gives "..", the parent folder, so it has to
    // be refused.
    QTest::newRow("a picture named .. is refused") << ""
                                                   << "picture"
                                                   << ".."
                                                   << ""
                                                   << ""
                                                   << "";
}

void TestTWDropBox::clippingsAndPictures()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QString, pictureName);
    QFETCH(QString, existing);
    QFETCH(QString, answer);
    QFETCH(QString, written);
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    if (!existing.isEmpty())
        writeBytes(dropBoxFolder(f) + QLatin1Char('/') + existing, "old");
    TWDropBox* box = open(f);
    const QStringList before = names(box);

    QMimeData data;
    // For the rtf and rtfd kinds the plain text travels beside the rich form, as it does in a
    // usual text drag. For the kind "none" it is all there is.
    if (!text.isEmpty())
        data.setText(text);
    if (kind == QLatin1String("rtfd"))
        data.setData(PlFlatRtfd::mimeType, PlFlatRtfd::data(PlAttributedString(text)));
    else if (kind == QLatin1String("rtf"))
        data.setData("text/rtf", PlRtfWriter::write(PlAttributedString(text)));
    else if (kind == QLatin1String("picture"))
        data.setData(PlFlatRtfd::mimeType, pictureDrag(pictureName));

    PlAlertResponder alerts;
    if (!answer.isEmpty())
        alerts.queueButton(answer);
    // Calls the deposit method directly, without drag events, so that its return value can be
    // checked. Row 0 puts a new file first in the list.
    const bool taken = box->tableViewDidDepositRowAt(0, &data);
    QCOMPARE(taken, !written.isEmpty());
    QCOMPARE(alerts.count(), answer.isEmpty() ? 0 : 1);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    QStringList expected = before;
    // After Replace the name was already listed and must not appear twice; otherwise the new file
    // goes in front.
    if (!written.isEmpty() && !expected.contains(written))
        expected.prepend(written);
    QCOMPARE(names(box), expected);
    const QStringList onDisk = PlFileUtil::sortedEntryNames(dropBoxFolder(f));
    // Counting the files on disk shows that a refused drop leaves nothing behind in the folder.
    QCOMPARE(onDisk.size(), expected.size());
    if (written.isEmpty())
        return;
    const QString path = dropBoxFolder(f) + QLatin1Char('/') + written;
    // The picture's bytes must arrive as they were, without being decoded and saved again.
    if (kind == QLatin1String("picture"))
        QCOMPARE(fileBytes(path), QByteArray("picture bytes"));
    else
        QCOMPARE(readText(path), text);
    // An RTFD is a folder with the text and its attachments; the other kinds are single files.
    QCOMPARE(QFileInfo(path).isDir(), kind == QLatin1String("rtfd"));
}

// ---- Renaming and deleting

void TestTWDropBox::renames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result"); // empty: refused aloud
    QTest::newRow("the type is kept") << "b"
                                      << "b.rtf";
    // Only the row's own type counts as an extension. "txt" is taken as part of the name, and the
    // type is added after it.
    QTest::newRow("another extension stays in front") << "b.txt"
                                                      << "b.txt.rtf";
    // The type is already there and is not added a second time.
    QTest::newRow("same type") << "c.rtf"
                               << "c.rtf";
    QTest::newRow("a slash is refused") << "x/y"
                                        << "";
    QTest::newRow("a leading dot is refused") << ".x"
                                              << "";
    // The name becomes "other.rtf" once the type is added, and that file exists. Comparing the
    // typed text alone would miss the clash.
    QTest::newRow("an existing name is refused") << "other"
                                                 << "";
}

void TestTWDropBox::renames()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    writeRtf(dropBoxFolder(f) + "/a.rtf", "keep me");
    writeRtf(dropBoxFolder(f) + "/other.rtf", "other");
    TWDropBox* box = open(f);
    select(box, "a.rtf");
    PlAlertResponder alerts;
    // Queued for every row, but used up only by the refused names; for the others no alert may
    // come, as the count of 0 below checks.
    alerts.queueButton("OK");
    renameSelected(box, typed);

    if (result.isEmpty()) {
        // The alert comes up after the key press has been handled, so it is waited for.
        QTRY_COMPARE(alerts.count(), 1);
        QCOMPARE(alerts.last().title, QStringLiteral("Could not rename file"));
        QCOMPARE(names(box), (QStringList{"a.rtf", "other.rtf"}));
        QCOMPARE(readText(dropBoxFolder(f) + "/a.rtf"), QStringLiteral("keep me"));
        QCOMPARE(readText(dropBoxFolder(f) + "/other.rtf"), QStringLiteral("other"));
        // A refused name must change neither file and leave no third one behind.
        QCOMPARE(PlFileUtil::sortedEntryNames(dropBoxFolder(f)), (QStringList{"a.rtf", "other.rtf"}));
        return;
    }
    QCOMPARE(alerts.count(), 0);
    QVERIFY(names(box).contains(result));
    QVERIFY(!QFileInfo::exists(dropBoxFolder(f) + "/a.rtf"));
    QCOMPARE(readText(dropBoxFolder(f) + QLatin1Char('/') + result), QStringLiteral("keep me"));
    // The row keeps its type and stays selected.
    QCOMPARE(box->dropFiles().at(box->fileTable()->selectedRow()).value("type").toString(),
             QStringLiteral("rtf"));
    // The selection has to follow the renamed file, since the menu actions work on the selected
    // row.
    QCOMPARE(names(box).at(box->fileTable()->selectedRow()), result);
}

void TestTWDropBox::deleting_data()
{
    QTest::addColumn<QString>("item"); // "file", "package", "link to a folder"
    QTest::addColumn<QString>("answer");
    QTest::newRow("Cancel keeps the file") << "file"
                                           << "Cancel";
    QTest::newRow("a file") << "file"
                            << "Delete";
    QTest::newRow("a package with everything in it") << "package"
                                                     << "Delete";
    QTest::newRow("a link goes, not what it points to") << "link to a folder"
                                                        << "Delete";
}

void TestTWDropBox::deleting()
{
    QFETCH(QString, item);
    QFETCH(QString, answer);
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    QTemporaryDir outside;
    // All three items use the same name, so the list shows them alike and only what lies on disk
    // differs: a file, a folder, or a link to a folder.
    const QString path = dropBoxFolder(f) + "/item.rtfd";
    if (item == QLatin1String("file")) {
        writeBytes(path, "x");
    } else if (item == QLatin1String("package")) {
        QVERIFY(QDir().mkpath(path));
        writeRtf(path + "/TXT.rtf", "inside");
    } else {
        // The text lies outside the drop box and is reachable through the link, so a delete that
        // followed the link would destroy it.
        writeRtf(outside.filePath("TXT.rtf"), "outside");
        QVERIFY(QFile::link(outside.path(), path));
    }
    writeBytes(dropBoxFolder(f) + "/stays.png", "y");
    TWDropBox* box = open(f);
    select(box, "item.rtfd");

    PlAlertResponder alerts;
    alerts.queueButton(answer);
    // The delete starts from the key in the table, and the queued answer is given to its question.
    QTest::keyClick(box->fileTable(), Qt::Key_Backspace);
    QCOMPARE(alertTitles(alerts), QStringList{"Delete Selected File?"});
    QCOMPARE(alerts.last().message, QStringLiteral("You cannot undo this action."));
    QCOMPARE(alerts.last().buttons, (QStringList{"Cancel", "Delete"}));
    const bool deleted = answer == QLatin1String("Delete");
    QCOMPARE(names(box), deleted ? QStringList{"stays.png"} : (QStringList{"item.rtfd", "stays.png"}));
    // exists() looks at a link's target, so a link left behind with its target gone would be
    // missed without the second test.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !deleted);
    // The outside file was written for the link case alone, so its bytes must still be there then.
    // In the other cases it does not exist and reads as empty.
    QCOMPARE(fileBytes(outside.filePath("TXT.rtf")).isEmpty(), item != QLatin1String("link to a folder"));
    QCOMPARE(box->fileTable()->selectedRow(), deleted ? -1 : 0);
}

// ---- The preview

void TestTWDropBox::previewShowsTheSelectedFile()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    // Larger than the limit of 2048 checked below, and twice as wide as high, so that the
    // proportions can be checked too.
    writePicture(dropBoxFolder(f) + "/big.png", {3000, 1500});
    writeRtf(dropBoxFolder(f) + "/note.rtf", "Remember the milk");
    TWDropBox* box = open(f);
    select(box, "big.png");
    // A big picture is read scaled down.
    const QImage shown = TWPreview::imageOfView(box->preview()->contentView());
    QVERIFY(!shown.isNull());
    // The lower bound rules out a thumbnail. A width of 2048 with a height of 1024 would meet this
    // and the next check.
    QVERIFY(shown.width() <= 2048 && shown.width() > 100);
    QCOMPARE(shown.width(), shown.height() * 2);
    QCOMPARE(box->preview()->contentView()->geometry(), box->preview()->rect().adjusted(2, 2, -2, -2));

    select(box, "note.rtf");
    auto* text = qobject_cast<QTextEdit*>(box->preview()->contentView());
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), QStringLiteral("Remember the milk"));
    QVERIFY(text->isReadOnly());
    // A read-only text edit can still let text be selected, so the interaction flags are checked
    // as well.
    QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);

    // Plain text and HTML are documents too, read as an import reads them.
    const QList<std::pair<QString, QByteArray>> others{
        {QStringLiteral("list.txt"), QByteArrayLiteral("Eggs and fl\xc3\xbcr\n")},
        {QStringLiteral("page.html"),
         QByteArrayLiteral("<html><body><p>Eggs and fl&uuml;r</p></body></html>")}};
    // The same words come once as UTF-8 bytes and once with an HTML entity. Both must show the
    // same letter, which a wrong encoding would spoil.
    for (const auto& [name, bytes] : others) {
        QFile file(dropBoxFolder(f) + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes to disk before the drop box reads the folder again.
        file.close();
        box->updateDropBox();
        select(box, name);
        // The view is fetched again after each selection, because the preview may hold another
        // widget for another file.
        auto* shownText = qobject_cast<QTextEdit*>(box->preview()->contentView());
        QVERIFY2(shownText, qPrintable(name));
        QCOMPARE(shownText->toPlainText().trimmed(), QStringLiteral("Eggs and flür"));
    }

    // A pipe with a movie's name never goes to the player, which would wait on it for good.
    QCOMPARE(::mkfifo(QFile::encodeName(dropBoxFolder(f) + "/clip.mov").constData(), 0600), 0);
    box->updateDropBox();
    select(box, "clip.mov");
    QVERIFY(box->preview()->contentView());
    // The name of the view tells that the pipe was handed to the text view, which can show it
    // without opening a player.
    QCOMPARE(box->preview()->contentView()->objectName(), QStringLiteral("previewTextView"));

    box->fileTable()->clearSelection();
    QVERIFY(!box->preview()->contentView());
}

// ---- The floating editor

void TestTWDropBox::editorTurnsRtfIntoRtfdAndBack()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    writeRtf(dropBoxFolder(f) + "/a.rtf", "Trip notes");
    QTemporaryDir outside;
    writePicture(outside.filePath("map.png"));
    TWDropBox* box = open(f);
    select(box, "a.rtf");
    QVERIFY(box->editFileMenuItem());
    QCOMPARE(box->editFileMenuItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    // Sends the command through the menu item, as a click or the shortcut would, rather than
    // calling the editing method.
    QVERIFY(PlCommands::send(box->editFileMenuItem()));
    QVERIFY(box->isEditing());
    QVERIFY(box->floatingEditWindow()->isVisible());
    QCOMPARE(box->editView()->toPlainText(), QStringLiteral("Trip notes"));

    // A picture file dropped on the editor goes into the text.
    box->editView()->moveCursor(QTextCursor::End);
    // The cursor was moved to the end, so the picture follows the text; the check that the saved
    // text starts with "Trip notes" depends on it.
    box->insertGraphicFromPath(outside.filePath("map.png"));
    auto* closeTab = box->floatingEditWindow()->findChild<TWCalendarCloseTab*>();
    QVERIFY(closeTab);
    // The tab's click closes the editor and saves. The later part of the test closes through
    // closeEditWindow() instead.
    closeTab->click();
    QVERIFY(!box->isEditing());
    QVERIFY(!box->floatingEditWindow()->isVisible());
    // RTF is kept here for text without attachments, so the picture turns the file into a package.
    // The old file must go, or the note would exist twice.
    QVERIFY(QFileInfo(dropBoxFolder(f) + "/a.rtfd").isDir());
    QVERIFY(!QFileInfo::exists(dropBoxFolder(f) + "/a.rtf"));
    QCOMPARE(names(box), QStringList{"a.rtfd"});
    QCOMPARE(box->dropFiles().constFirst().value("type").toString(), QStringLiteral("rtfd"));
    const std::optional<PlAttributedString> saved =
        PlRichTextCodec::readDocument(dropBoxFolder(f) + "/a.rtfd");
    QVERIFY(saved && saved->hasAttachments());
    QVERIFY(saved->text().startsWith(QStringLiteral("Trip notes")));
    // The frame is kept for the next time.
    QVERIFY(PlRectString::toRect(defaults().stringForKey(TWAppDefaultsKeys::dropBoxEditFrame)).has_value());

    // Without its picture the package becomes RTF again.
    QCOMPARE(box->fileTable()->selectedRow(), 0);
    box->editTextFile();
    QVERIFY(box->isEditing());
    QTextCursor cursor(box->editView()->document());
    // "Trip notes" has 10 characters, so position 10 is just behind it, and the removal takes the
    // picture and whatever came in with it.
    cursor.setPosition(10);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QVERIFY(box->closeEditWindow());
    QVERIFY(QFileInfo(dropBoxFolder(f) + "/a.rtf").isFile());
    QVERIFY(!QFileInfo::exists(dropBoxFolder(f) + "/a.rtfd"));
    QCOMPARE(readText(dropBoxFolder(f) + "/a.rtf"), QStringLiteral("Trip notes"));
    QCOMPARE(names(box), QStringList{"a.rtf"});
}

void TestTWDropBox::editorNeverLandsOnAnotherFile()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    writeRtf(dropBoxFolder(f) + "/a.rtf", "mine");
    // A plain file holds the very name that the edited text would get once a picture makes it an
    // RTFD.
    writeBytes(dropBoxFolder(f) + "/a.rtfd", "someone else's");
    QTemporaryDir outside;
    writePicture(outside.filePath("p.png"));
    TWDropBox* box = open(f);
    select(box, "a.rtf");
    box->editTextFile();
    box->insertGraphicFromPath(outside.filePath("p.png"));
    QVERIFY(box->closeEditWindow());
    QCOMPARE(fileBytes(dropBoxFolder(f) + "/a.rtfd"), QByteArray("someone else's"));
    QVERIFY(QFileInfo(dropBoxFolder(f) + "/a_1.rtfd").isDir());
    // The package takes the row of "a.rtf", the first one, under its new name; the list is not
    // sorted again.
    QCOMPARE(names(box), (QStringList{"a_1.rtfd", "a.rtfd"}));
}

void TestTWDropBox::anUnreadableFileIsNotOpenedForEditing()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    // Saving an empty editor over it would lose what it holds.
    writeBytes(dropBoxFolder(f) + "/damaged.rtf", "\x89PNG not rich text");
    TWDropBox* box = open(f);
    select(box, "damaged.rtf");
    box->editTextFile();
    QVERIFY(!box->isEditing());
    // The window may not have been made yet, so a null pointer is as good as a hidden window.
    QVERIFY(!box->floatingEditWindow() || !box->floatingEditWindow()->isVisible());
    // Closing has nothing to save and must succeed; the check after it shows that the file was not
    // written over on the way.
    QVERIFY(box->closeDrawer());
    QCOMPARE(fileBytes(dropBoxFolder(f) + "/damaged.rtf"), QByteArray("\x89PNG not rich text"));
}

void TestTWDropBox::editorKeepsTheSelectionAndTogglesCheckboxes()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    auto box = std::make_shared<PlTextAttachment>();
    // The stored name ends in "tiff" although the bytes come from a PNG. The checkbox has to be
    // recognised by such a name, and gets a "png" name once it is clicked.
    box->fileName = QStringLiteral("chckbx_blue_u.tiff");
    box->contents = fileBytes(":/penloft/images/chckbx_blue_u.png");
    PlAttributedString list;
    list.appendAttachment(box, {});
    list.append(QStringLiteral(" milk"));
    // Written straight to the folder, because the list needs a package with an attachment and
    // writeRtf() takes plain text.
    QVERIFY(PlRtfd::write(list, dropBoxFolder(f) + "/list.rtfd"));
    writePicture(dropBoxFolder(f) + "/z.png");
    TWDropBox* dropBox = open(f);
    select(dropBox, "list.rtfd");
    dropBox->editTextFile();
    QVERIFY(dropBox->isEditing());

    // While the editor is open the list keeps its row, and rename, delete and editing are off.
    const QRect zRow = dropBox->fileTable()->visualRect(dropBox->fileTable()->model()->index(1, 1));
    // The click goes to the row of "z.png". If the selection moved, the open editor and the
    // selected row would belong to different files.
    QTest::mouseClick(dropBox->fileTable()->viewport(), Qt::LeftButton, {}, zRow.center());
    QCOMPARE(dropBox->fileTable()->selectedRow(), 0);
    for (QAction* item : dropBox->popupMenu()->actions()) {
        const QString action = PlCommands::actionOf(item);
        if (action == QLatin1String("deleteAction:") || action == QLatin1String("renameAction:"))
            QVERIFY(!dropBox->validateMenuItem(item));
    }
    QVERIFY(!dropBox->validateMenuItem(dropBox->editFileMenuItem()));

    // A click on the checkbox checks it; another unchecks it.
    dropBox->textViewClickedOnCell(dropBox->editView(), 0);
    // The picture is the first character of the text, so position 0 finds its format. The file
    // name tells the state: "_c" is checked and "_u" is not.
    QCOMPARE(PlRichText::attachmentFileName(dropBox->editView()->characterFormatAt(0)),
             QStringLiteral("chckbx_blue_c.png"));
    dropBox->textViewClickedOnCell(dropBox->editView(), 0);
    QCOMPARE(PlRichText::attachmentFileName(dropBox->editView()->characterFormatAt(0)),
             QStringLiteral("chckbx_blue_u.png"));
    // The editor has to be closed first, as an open one holds the selection and keeps Edit File
    // off for any row.
    QVERIFY(dropBox->closeEditWindow());

    // Edit File is offered for rich text only.
    select(dropBox, "z.png");
    QVERIFY(!dropBox->validateMenuItem(dropBox->editFileMenuItem()));
    select(dropBox, "list.rtfd");
    QVERIFY(dropBox->validateMenuItem(dropBox->editFileMenuItem()));
}

void TestTWDropBox::failedEditorWriteKeepsTheEditorAndTheDrawer()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    const QString path = dropBoxFolder(f) + "/a.rtf";
    writeRtf(path, "draft");
    TWDropBox* box = open(f);
    select(box, "a.rtf");
    box->editTextFile();
    box->editView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(box->editView(), " and more");
    // Something stands where the file must go.
    QVERIFY(QFile::remove(path));
    // A folder under the file's name makes the save fail without touching permissions, so it works
    // for any user who runs the tests.
    QVERIFY(QDir().mkdir(path));

    PlAlertResponder alerts;
    // One answer for each failed save: the first when the editor is closed, the second when the
    // drawer is.
    alerts.queueButton("OK");
    alerts.queueButton("OK");
    QVERIFY(!box->closeEditWindow());
    QTRY_COMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Could not save file"));
    QVERIFY(box->isEditing());
    QVERIFY(box->floatingEditWindow()->isVisible());
    // The typed text must still be in the editor, since the failed save left no copy of it on
    // disk.
    QCOMPARE(box->editView()->toPlainText(), QStringLiteral("draft and more"));

    // Closing the drawer saves first; the failed save keeps the drawer and its segment.
    f.twJournal()->openDropBox();
    QTRY_COMPARE(alerts.count(), 2);
    QCOMPARE(f.twJournal()->dropBox(), box);
    QVERIFY(box->dropBoxDrawer());
    // Segment 0 has to stay on as long as the drawer stays open, or the control would show the
    // opposite of what is on screen.
    QVERIFY(f.twJournal()->viewSelectorControl()->isSelectedForSegment(0));

    // rmdir removes only an empty folder, so this also shows that the failed saves put nothing
    // into it.
    QVERIFY(QDir().rmdir(path));
    f.twJournal()->openDropBox();
    QTRY_VERIFY(!f.twJournal()->dropBox());
    // With the way clear, closing the drawer saves the text that was kept through both failures.
    QCOMPARE(readText(path), QStringLiteral("draft and more"));
}

void TestTWDropBox::closingTheDrawerSavesTheEditor()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    writeRtf(dropBoxFolder(f) + "/a.rtf", "draft");
    TWDropBox* box = open(f);
    select(box, "a.rtf");
    box->editTextFile();
    // A QPointer turns null when its widget is deleted, which lets the test see that the editor
    // window goes away with the drop box.
    QPointer<QWidget> editor = box->floatingEditWindow();
    box->editView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(box->editView(), " kept");
    f.twJournal()->openDropBox();
    QTRY_VERIFY(!f.twJournal()->dropBox());
    QTRY_VERIFY(!editor);
    // No save was asked for; closing the drawer has to write the typed text by itself.
    QCOMPARE(readText(dropBoxFolder(f) + "/a.rtf"), QStringLiteral("draft kept"));
    // The Edit File item belongs to the open drop box. If it stayed in the menu, it would act on a
    // box that is gone.
    QVERIFY(!f.window()->findChild<QAction*>("editFileMenuItem"));
}

// The split is saved when the drawer closes and put back when it opens: put back before the
// drawer had the window's height, the list came back one row high.
void TestTWDropBox::theListKeepsItsHeightFromOneOpeningToTheNext()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    // The window is shown at a known size, because the heights below depend on a real layout.
    f.window()->resize(900, 700);
    f.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    // Asks for the drop box each time, as closing destroys it and a kept pointer would dangle. The
    // result is -1 without a drop box or a split view; otherwise it is the height of the first
    // pane.
    const auto listHeight = [&f] {
        TWDropBox* box = f.twJournal()->dropBox();
        return box && box->dropBoxSplitView() ? box->dropBoxSplitView()->subviews().value(0)->height() : -1;
    };
    f.twJournal()->openDropBox();
    QVERIFY(f.twJournal()->dropBox());
    const int first = listHeight();
    // A list one row high would be about 32 points, so a height above 100 shows that the starting
    // point is sound.
    QVERIFY2(first > 100, qPrintable(QString::number(first)));
    // Two rounds, each compared with the first height, so that a loss that adds up from one
    // opening to the next shows as well. One point is allowed for rounding.
    for (int opening = 0; opening < 2; ++opening) {
        f.twJournal()->openDropBox();
        QTRY_VERIFY(!f.twJournal()->dropBox());
        f.twJournal()->openDropBox();
        QVERIFY(f.twJournal()->dropBox());
        QVERIFY2(qAbs(listHeight() - first) <= 1,
                 qPrintable(QStringLiteral("%1 then %2").arg(first).arg(listHeight())));
    }
}

void TestTWDropBox::ctrlSInTheEditorWritesItsFileNotTheEntry()
{
    Fixture f;
    QDir().mkpath(dropBoxFolder(f));
    const QString path = dropBoxFolder(f) + "/a.rtf";
    writeRtf(path, "draft");
    // The main window's entry has unsaved typing too.
    const auto entry = f.makeEntry(QDate(2013, 4, 1), {"entry"});
    // Leaves the main window with unsaved changes, so a save that went to the wrong place would be
    // seen in the entry's stored text.
    f.select(entry);
    f.type(0, " edited");
    TWDropBox* box = open(f);
    select(box, "a.rtf");
    box->editTextFile();
    // Keyboard focus depends on an active window; without this wait focusWidget() could be null or
    // still in the main window.
    QVERIFY(QTest::qWaitForWindowActive(box->floatingEditWindow()));
    QWidget* typing = QApplication::focusWidget();
    QCOMPARE(typing, box->editView());
    QAction* save = f.window()->findChild<QAction*>("saveEntryMenuItem");
    QVERIFY(save);
    // Save in the editor is for the editor's text: off until it changes.
    QTRY_VERIFY(!save->isEnabled());
    QTest::keyClick(typing, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(typing, " and more");
    QTRY_VERIFY(save->isEnabled());

    // The key goes to the focused text view, from where Ctrl+S must reach the editor's save and
    // not that of the main window.
    QTest::keyClick(typing, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readText(path), QStringLiteral("draft and more"));
    QVERIFY(box->isEditing());
    QVERIFY(box->floatingEditWindow()->isVisible());
    // The entry on disk still has its old text and the window is still marked as edited, so the
    // save touched the drop box file alone.
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("entry"));
    QVERIFY(f.marked());
    // After saving, the text matches the file again, and Save goes off until the next change.
    QTRY_VERIFY(!save->isEnabled());
    QVERIFY(box->closeEditWindow());
}

void TestTWDropBox::editorFrame_data()
{
    QTest::addColumn<QRect>("current");
    QTest::addColumn<bool>("drawerOnRight");
    QTest::addColumn<QRect>("expected");
    // 200 by 100 becomes 240 by 120. The bottom edge stays at 500, since 400 + 100 = 380 + 120, so
    // the top rises by 20.
    QTest::newRow("grows, moves right and up")
        << QRect(100, 400, 200, 100) << false << QRect(120, 380, 240, 120);
    // Moved to x = 120 more than 1000, the frame would end at 1120 + 240 = 1360, past the screen's
    // 1280. It is set to 1280 - 240 = 1040 instead.
    QTest::newRow("right-hand drawer at the screen's edge ends there")
        << QRect(1100, 400, 200, 100) << true << QRect(1040, 380, 240, 120);
    QTest::newRow("right-hand drawer with room moves right")
        << QRect(100, 400, 200, 100) << true << QRect(120, 380, 240, 120);
    // The top would rise from 40 to 20, above the usable area that starts at 30, so it is held at
    // 30 and the height stays 120.
    QTest::newRow("past the top comes down") << QRect(100, 40, 200, 100) << false << QRect(120, 30, 240, 120);
    // A fifth more than 700 is 840, which is over the 770 points available. The height is cut to
    // 770 and the top put at 30, which fills the area from 30 to 800.
    QTest::newRow("taller than the screen takes its height")
        << QRect(100, 40, 200, 700) << false << QRect(120, 30, 240, 770);
}

void TestTWDropBox::editorFrame()
{
    // A screen whose usable area starts below a 30-pixel panel.
    QFETCH(QRect, current);
    QFETCH(bool, drawerOnRight);
    QFETCH(QRect, expected);
    // The frame is worked out by a static method from the values passed in, so no window is needed
    // and the result does not depend on the real screen.
    QCOMPARE(TWDropBox::floatingEditFrame(current, QRect(0, 30, 1280, 770), drawerOnRight), expected);
}

PENLOFT_TEST_MAIN(TestTWDropBox)
#include "tst_twdropbox.moc"
