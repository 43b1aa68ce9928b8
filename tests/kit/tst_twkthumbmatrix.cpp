/*
 * Drives a thumbnail grid with synthetic mouse, key and drag events and checks what it reports,
 * what it selects and what it draws. Every test gets a freshly built and shown grid: the event
 * helpers send to it synchronously, the grid calls the recording delegate and action target, and
 * the test then reads the lists and counters they filled. Drags and beeps end in overrides that
 * only record them, so a test can deliver the drop itself while the grid is still inside its drag.
 * Positions count cells row by row from 0, and points are in viewport coordinates.
 */
#include "FileDragData.h"
#include "PenloftTest.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "TWKThumbCell.h"
#include "TWKThumbMatrix.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

struct DroppedData
{
    QStringList files;
    // A paste has no place in the grid and arrives here as -1.
    int index = 0;
};

// Records what the grid asks; gives the paths of the cells' files for dragging.
class RecordingDelegate : public TWKThumbMatrixDelegate
{
public:
    // Prefixed to each cell name when drag paths are built, so it has to be set before a drag
    // starts.
    QString folder;
    QList<DroppedData> accepted;
    QList<DroppedData> moved;
    QList<QPair<int, QString>> renames;
    // One entry per request, kept even when no path is returned.
    QList<QList<int>> dragQuestions;
    int trashRequests = 0;
    QList<QAction*> openWithItems;

    // The paths are copied out at once, because the mime data is only lent for the call. A URL
    // that is not a local file would be recorded as an empty string.
    void thumbMatrixAcceptedDataFromPasteboard(TWKThumbMatrix*, const QMimeData* data, int index) override
    {
        QStringList files;
        for (const QUrl& url : data->urls())
            files.append(url.toLocalFile());
        accepted.append({files, index});
    }
    // Cells without a name are skipped, so the result can be shorter than the positions: {4, 5} in
    // the standard grid gives only the path of e.png.
    QStringList filenamesForDraggingFromCellPositions(const QList<int>& positions,
                                                      TWKThumbMatrix* matrix) override
    {
        dragQuestions.append(positions);
        QStringList paths;
        for (int position : positions) {
            const QString name = matrix->cellAtPosition(position)->trueStringValue();
            if (!name.isEmpty())
                paths.append(folder + QLatin1Char('/') + name);
        }
        return paths;
    }
    // Reached when a drag that began in this grid is dropped back on it; files from elsewhere go
    // to the accepted list instead.
    void thumbMatrixDraggedFiles(TWKThumbMatrix*, const QStringList& files, int index) override
    {
        moved.append({files, index});
    }
    void thumbMatrixChangedNameOfImageAtIndex(TWKThumbMatrix*, int index, const QString& name) override
    {
        renames.append({index, name});
    }
    void moveFilesToTrash(QObject*) override { ++trashRequests; }
    // Keeps the action pointer itself, so a test can check that exactly the entry it triggered
    // came through.
    void openFileWithApplication(QAction* sender) override { openWithItems.append(sender); }
    bool opensFilesWithApplications() const override { return true; }
};

class RecordingTarget : public TWKThumbMatrixActionTarget
{
public:
    int selectionChanges = 0;
    QList<QObject*> openRequests;
    void selectionDidChangeInMatrix(TWKThumbMatrix*) override { ++selectionChanges; }
    void openImageInWindow(QObject* sender) override { openRequests.append(sender); }
    // The base versions of these two write a log line, so they are overridden with empty bodies to
    // stay quiet.
    void addImages(QObject*) override {}
    void addImageFromClipboard(QObject*) override {}
};

// Overrides nothing, so calls made on it run the base class's own versions, whose log lines
// missingMethodsLogTheirLines() compares.
class BareDelegate : public TWKThumbMatrixDelegate
{
};
class BareTarget : public TWKThumbMatrixActionTarget
{
};

// A grid whose drags and beeps are recorded instead of run.
class TestMatrix : public TWKThumbMatrix
{
public:
    using TWKThumbMatrix::TWKThumbMatrix;

    // What is left of a drag after it ends. The values are copied because the mime data is
    // destroyed when executeDrag() returns.
    struct Drag
    {
        QList<QUrl> urls;
        QSize pictureSize;
        QPoint hotSpot;
    };
    QList<Drag> drags;
    int beeps = 0;
    // Runs inside the drag, as the drop of a real drag would.
    std::function<void(QMimeData*)> duringDrag;

protected:
    // Takes ownership of the data and frees it on return, so the pointer handed to duringDrag is
    // valid only during that call. The drag is recorded first, so the callback already finds it in
    // the list.
    void executeDrag(std::unique_ptr<QMimeData> data, const QImage& picture, const QPoint& hotSpot) override
    {
        drags.append({data->urls(), picture.size(), hotSpot});
        if (duringDrag)
            duringDrag(data.get());
    }
    void beep() override { ++beeps; }
};

QImage solidImage(const QSize& size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it must be filled before use.
    image.fill(colour);
    return image;
}

void sendMouse(QWidget* viewport, QEvent::Type type, const QPoint& point,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A mouse event carries the buttons held after it happened: none after a release, the left one
    // for a press, move or double-click.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), viewport->mapToGlobal(QPointF(point)), Qt::LeftButton, buttons,
                      modifiers);
    // sendEvent() delivers before it returns, so callers can check the effect on the next line
    // without running the event loop.
    QApplication::sendEvent(viewport, &event);
}

void click(QWidget* viewport, const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // No time passes between press and release, so a click cannot complete the hold that a drag
    // needs.
    sendMouse(viewport, QEvent::MouseButtonPress, point, modifiers);
    sendMouse(viewport, QEvent::MouseButtonRelease, point, modifiers);
}

void sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Only the press is sent, straight to the given widget, so the result does not depend on which
    // widget has the focus.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

// Sends one stage of a drag and returns whether the grid accepted it. For a drop, the entry and
// the move are sent first through recursion and their answers are discarded, so the result is that
// of the drop alone.
bool dragOver(QWidget* viewport, const QPoint& point, const QMimeData* data, QEvent::Type type)
{
    if (type == QEvent::Drop) {
        // A drop is delivered only to a widget that took the drag's entry.
        dragOver(viewport, point, data, QEvent::DragEnter);
        dragOver(viewport, point, data, QEvent::DragMove);
    }
    if (type == QEvent::DragEnter) {
        QDragEnterEvent event(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    }
    if (type == QEvent::DragMove) {
        QDragMoveEvent event(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    }
    QDropEvent event(QPointF(point), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
    return event.isAccepted();
}

using FileDragData::filesData;

} // namespace

// Qt Test runs the private slots as tests, apart from init() and cleanup(), which surround each of
// them, and the _data slots, which supply rows. The grid is given the addresses of the delegate
// and target members, so those are refreshed by assignment and never moved.
class TestThumbMatrix : public QObject
{
    Q_OBJECT

    // Two rows of three 100-pixel cells: a.png .. e.png and one empty slot, names drawn.
    std::unique_ptr<TestMatrix> matrix;
    RecordingDelegate delegate;
    RecordingTarget target;
    // Created once with the test object and removed with it, so files written by one test are
    // still there for the later ones.
    QTemporaryDir folder;

    // QRect::center() rounds down: a cell spanning x 0 to 99 has its centre at 49, so offsets from
    // -49 to 50 stay inside the cell.
    QPoint cellCentre(int position) const
    {
        return matrix->cellFrame(matrix->cellAtPosition(position)).center();
    }
    // A point 50 across and 30 down lies in the picture part, well above the name strip that
    // starts about 79 pixels down.
    QPoint imagePoint(int position) const
    {
        return matrix->cellFrame(matrix->cellAtPosition(position)).topLeft() + QPoint(50, 30);
    }
    // Valid only once the cell has been drawn with its name, since drawing sets the title frame.
    QPoint labelPoint(int position) const
    {
        return matrix->cellAtPosition(position)->titleTextFrame().center().toPoint();
    }

private slots:
    // Runs before every test function and before every row of the data-driven ones, so nothing
    // recorded carries over.
    void init()
    {
        delegate = RecordingDelegate();
        // The assignment above has just cleared the folder, so it has to be set again each time.
        delegate.folder = folder.path();
        target = RecordingTarget();
        matrix = std::make_unique<TestMatrix>(2, 3);
        matrix->setCellSize(QSize(100, 100));
        matrix->setDelegate(&delegate);
        matrix->setActionTarget(&target);
        matrix->setDraggable(true);
        matrix->setBasePath(folder.path());
        const QStringList names{"a.png", "b.png", "c.png", "d.png", "e.png"};
        for (int position = 0; position < 6; ++position) {
            TWKThumbCell* cell = matrix->cellAtPosition(position);
            cell->setDrawsLabel(true);
            // A thumb height of 79 in a 100-pixel cell leaves 21 pixels below the picture for the
            // name.
            cell->setThumbSize(QSizeF(100, 79));
            if (position < names.size()) {
                cell->setTrueStringValue(names.at(position));
                cell->setImage(solidImage(QSize(80, 60), Qt::darkGreen));
            } else {
                // Without item flags the slot is neither enabled nor selectable, which
                // clickOnAnEmptySlotSelectsNothing() relies on.
                cell->setFlags(Qt::NoItemFlags);
            }
        }
        // Three columns of 100 plus room for the scroll bar and frame, and two rows of 100 plus
        // the frame, keep all six cells in view. A cell scrolled away could not be hit by the
        // synthetic clicks.
        matrix->resize(300 + matrix->verticalScrollBar()->sizeHint().width() + 2 * matrix->frameWidth(),
                       200 + 2 * matrix->frameWidth());
        matrix->show();
        QVERIFY(QTest::qWaitForWindowExposed(matrix.get()));
        matrix->grab(); // draws the cells, which places their names
    }
    // Destroys the grid while the delegate and target members it points to still exist.
    void cleanup() { matrix.reset(); }

    void fittingKeepsProportionsInsideTheArea_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QRectF>("fitted");
        const QRectF square(0, 0, 100, 100);
        // The smaller of the two scales decides: 100/200 = 0.5 against 100/100 = 1 gives 100 x 50,
        // centred at y = (100 - 50) / 2 = 25.
        QTest::newRow("large landscape") << QSizeF(200, 100) << square << QRectF(0, 25, 100, 50);
        QTest::newRow("large portrait") << QSizeF(50, 200) << square << QRectF(37.5, 0, 25, 100);
        QTest::newRow("small landscape grows") << QSizeF(50, 25) << square << QRectF(0, 25, 100, 50);
        QTest::newRow("small portrait grows") << QSizeF(20, 40) << square << QRectF(25, 0, 50, 100);
        QTest::newRow("as wide as the area stays") << QSizeF(100, 50) << square << QRectF(0, 25, 100, 50);
        // The width-first rule would give 109 x 108 here, spilling over the name strip.
        QTest::newRow("nearly square landscape in a wide area")
            << QSizeF(104, 96) << QRectF(8, 4, 109, 96) << QRectF(10.5, 4, 104, 96);
        // Here the height decides: 96/104 = 0.923 makes the width 105 x 0.923 = 96.92, and the
        // rest is split evenly, (109 - 96.92) / 2 = 6.04.
        QTest::newRow("wide area, square picture")
            << QSizeF(105, 104) << QRectF(0, 0, 109, 96) << QRectF(6.03846, 0, 96.9231, 96);
        // A cell too small for its margins can give an area of negative width; the result must
        // then be an empty rectangle, not a mirrored one.
        QTest::newRow("no room") << QSizeF(50, 50) << QRectF(0, 0, -6, 10) << QRectF();
    }
    void fittingKeepsProportionsInsideTheArea()
    {
        QFETCH(QSizeF, image);
        QFETCH(QRectF, area);
        QFETCH(QRectF, fitted);
        const QRectF result = TWKThumbCell::fittedImageRect(image, area);
        // A tolerance of 0.01 is needed because the expected fractions, such as 6.03846, are
        // themselves rounded.
        QVERIFY2(qAbs(result.x() - fitted.x()) < 0.01 && qAbs(result.y() - fitted.y()) < 0.01 &&
                     qAbs(result.width() - fitted.width()) < 0.01 &&
                     qAbs(result.height() - fitted.height()) < 0.01,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(result.x())
                                .arg(result.y())
                                .arg(result.width())
                                .arg(result.height())));
        // With no room there is no area for the result to lie in, so containment is checked only
        // for real areas.
        if (!area.isEmpty())
            QVERIFY(area.adjusted(-0.01, -0.01, 0.01, 0.01).contains(result));
    }

    void cellDrawsItsNameCentredUnderThePicture()
    {
        TWKThumbCell* cell = matrix->cellAtPosition(4);
        const QRect frame = matrix->cellFrame(cell);
        const QRectF title = cell->titleTextFrame();
        // QRect::bottom() is the last row inside the cell, so the true lower edge is one more. The
        // top limit of 78 allows one pixel of rounding against the thumb height of 79.
        QVERIFY(title.top() >= frame.top() + 78 && title.bottom() <= frame.bottom() + 1);
        QVERIFY(qAbs(title.center().x() - frame.center().x()) <= 1.5);
        QVERIFY(title.width() < 40); // narrowed to the name "e"
        cell->setDrawsLabel(false);
        QVERIFY(cell->titleTextFrame().isEmpty());
        // Only the last suffix is hidden, and a leading dot does not start one, so ".hidden" keeps
        // its whole name. The second argument asks for the suffix to be shown.
        QCOMPARE(TWKThumbCell::labelForName(QStringLiteral("photo.tar.JPG"), false),
                 QStringLiteral("photo.tar"));
        QCOMPARE(TWKThumbCell::labelForName(QStringLiteral(".hidden"), false), QStringLiteral(".hidden"));
        QCOMPARE(TWKThumbCell::labelForName(QStringLiteral("a.png"), true), QStringLiteral("a.png"));

        // A selected cell draws its rounded frame; an empty slot draws nothing.
        matrix->selectCell(matrix->cellAtPosition(0));
        const QImage image = matrix->viewport()->grab().toImage();
        const QColor selectedBackground =
            image.pixelColor(matrix->cellFrame(matrix->cellAtPosition(0)).topLeft() + QPoint(4, 50));
        QVERIFY(selectedBackground != QColor(Qt::white));
        QCOMPARE(image.pixelColor(cellCentre(5)), QColor(Qt::white));
    }

    void dragStartsOnlyAfterTheHold()
    {
        QWidget* viewport = matrix->viewport();
        sendMouse(viewport, QEvent::MouseButtonPress, imagePoint(1));
        // The move follows the press at once, before the hold has elapsed, so it must not start a
        // drag.
        sendMouse(viewport, QEvent::MouseMove, imagePoint(1) + QPoint(10, 10));
        QVERIFY(matrix->drags.isEmpty());
        sendMouse(viewport, QEvent::MouseButtonRelease, imagePoint(1) + QPoint(10, 10));

        sendMouse(viewport, QEvent::MouseButtonPress, imagePoint(1));
        QVERIFY(!matrix->canDrag());
        // Polls while running the event loop, which lets the hold elapse without a fixed sleep.
        QTRY_VERIFY(matrix->canDrag());
        sendMouse(viewport, QEvent::MouseMove, imagePoint(1) + QPoint(10, 10));
        QCOMPARE(matrix->drags.size(), 1);
        QCOMPARE(matrix->drags.first().urls, QList<QUrl>{QUrl::fromLocalFile(folder.path() + "/b.png")});
        // The drag picture is as large as the viewport, so the hot spot is simply the point of the
        // press, not the point 10 pixels further on where the drag began.
        QCOMPARE(matrix->drags.first().pictureSize, matrix->viewport()->size());
        QCOMPARE(matrix->drags.first().hotSpot, imagePoint(1));
        QCOMPARE(delegate.dragQuestions.last(), QList<int>{1});
        QVERIFY(!matrix->canDrag()); // the drop ended the gesture

        // Not draggable: no drag however long the hold.
        matrix->setDraggable(false);
        sendMouse(viewport, QEvent::MouseButtonPress, imagePoint(1));
        // That something does not happen cannot be polled for, so this waits the full delay plus
        // 50 ms. The count of 1 below is still the earlier drag.
        QTest::qWait(TWKThumbMatrix::dragDelayMilliseconds + 50);
        sendMouse(viewport, QEvent::MouseMove, imagePoint(1) + QPoint(10, 10));
        QCOMPARE(matrix->drags.size(), 1);
    }

    // Presses a cell inside a larger selection: the press on cell 1 must not reduce the selection
    // of 0 to 2, and the delegate is asked for all three in position order.
    void dragOfAnUnselectedCellTakesThatCellAlone()
    {
        matrix->selectCell(matrix->cellAtPosition(0));
        sendMouse(matrix->viewport(), QEvent::MouseButtonPress, imagePoint(0));
        sendMouse(matrix->viewport(), QEvent::MouseButtonRelease, imagePoint(0));
        sendMouse(matrix->viewport(), QEvent::MouseButtonPress, imagePoint(2), Qt::ShiftModifier);
        sendMouse(matrix->viewport(), QEvent::MouseButtonRelease, imagePoint(2), Qt::ShiftModifier);
        QCOMPARE(matrix->selectedCells().size(), 3); // Shift extends through the table's own handling
        // Two clicks make two reports; the selectCell() call made from code adds none.
        QCOMPARE(target.selectionChanges, 2);        // and still tells the target
        sendMouse(matrix->viewport(), QEvent::MouseButtonPress, imagePoint(1));
        QTRY_VERIFY(matrix->canDrag());
        sendMouse(matrix->viewport(), QEvent::MouseMove, imagePoint(1) + QPoint(5, 0));
        QCOMPARE(delegate.dragQuestions.last(), (QList<int>{0, 1, 2}));
    }

    // A click on a name opens the editor only if the cell was selected before that click, so the
    // first click selects and a later one on the name edits.
    void renameOpensOnlyOnTheSelectedCellsName()
    {
        QWidget* viewport = matrix->viewport();
        click(viewport, labelPoint(0)); // not selected yet: selects it
        QVERIFY(!matrix->isEditingName());
        QCOMPARE(matrix->selectedCell(), matrix->cellAtPosition(0));
        click(viewport, imagePoint(0)); // the picture of the selected cell: no rename
        QVERIFY(!matrix->isEditingName());

        click(viewport, labelPoint(0));
        QVERIFY(matrix->isEditingName());
        QLineEdit* editor = matrix->nameEditor();
        QVERIFY(editor->isVisible());
        // The editor holds the name without its suffix, fully selected so that typing replaces it.
        QCOMPARE(editor->text(), QStringLiteral("a"));
        QCOMPARE(editor->selectedText(), QStringLiteral("a"));
        const QRect cell = matrix->cellFrame(matrix->cellAtPosition(0));
        // The editor takes the full width of the cell, not the narrower frame of the drawn name,
        // so a longer name has room.
        QCOMPARE(editor->geometry().left(), cell.left());
        QCOMPARE(editor->geometry().width(), cell.width());
        QVERIFY(editor->geometry().top() >= cell.top() + 70);

        // A press elsewhere abandons the new name.
        editor->setText(QStringLiteral("never"));
        click(viewport, imagePoint(2));
        QVERIFY(!matrix->isEditingName());
        QVERIFY(!editor->isVisible());
        QVERIFY(delegate.renames.isEmpty());
    }

    void returnCommitsOnlyANonEmptyName()
    {
        QWidget* viewport = matrix->viewport();
        // The first click selects cell 1, the second finds it selected and opens the editor.
        click(viewport, imagePoint(1));
        click(viewport, labelPoint(1));
        QLineEdit* editor = matrix->nameEditor();
        QVERIFY(matrix->isEditingName());
        editor->setText(QString());
        sendKey(editor, Qt::Key_Return);
        QVERIFY(matrix->isEditingName()); // an empty name cannot end the edit
        QVERIFY(editor->isVisible());
        QVERIFY(delegate.renames.isEmpty());

        editor->setText(QStringLiteral("renamed"));
        sendKey(editor, Qt::Key_Return);
        QVERIFY(!matrix->isEditingName());
        QVERIFY(!editor->isVisible());
        // The delegate gets the position and the text just as typed, with no suffix added to it.
        QCOMPARE(delegate.renames, (QList<QPair<int, QString>>{{1, QStringLiteral("renamed")}}));

        // Escape abandons.
        click(viewport, labelPoint(1));
        editor->setText(QStringLiteral("other"));
        sendKey(editor, Qt::Key_Escape);
        QVERIFY(!matrix->isEditingName());
        QCOMPARE(delegate.renames.size(), 1);
    }

    // The edit belongs to the file named when it began, not to the position. Cell 0 stands for
    // z.png by the time Return is pressed, so reporting index 0 would rename the wrong file; the
    // edit ends without a report.
    void renameOfACellRefilledMeanwhileIsDropped()
    {
        click(matrix->viewport(), imagePoint(0));
        click(matrix->viewport(), labelPoint(0));
        matrix->cellAtPosition(0)->setTrueStringValue(QStringLiteral("z.png")); // a refill put z.png here
        matrix->nameEditor()->setText(QStringLiteral("renamed"));
        sendKey(matrix->nameEditor(), Qt::Key_Return);
        QVERIFY(!matrix->isEditingName());
        QVERIFY(delegate.renames.isEmpty());
    }

    void doubleClickOpensOnlyWhenDoubleClickable()
    {
        QWidget* viewport = matrix->viewport();
        sendMouse(viewport, QEvent::MouseButtonPress, imagePoint(0));
        sendMouse(viewport, QEvent::MouseButtonRelease, imagePoint(0));
        // Qt sends a double-click event in place of the second press, so the sequence is press,
        // release, double-click, release.
        sendMouse(viewport, QEvent::MouseButtonDblClick, imagePoint(0));
        sendMouse(viewport, QEvent::MouseButtonRelease, imagePoint(0));
        // The press and the double-click each report a selection change, even though cell 0 stays
        // the selected one, so each round adds two.
        QCOMPARE(target.selectionChanges, 2);
        QVERIFY(target.openRequests.isEmpty());

        matrix->setDoubleClickable(true);
        sendMouse(viewport, QEvent::MouseButtonPress, imagePoint(0));
        sendMouse(viewport, QEvent::MouseButtonRelease, imagePoint(0));
        sendMouse(viewport, QEvent::MouseButtonDblClick, imagePoint(0));
        sendMouse(viewport, QEvent::MouseButtonRelease, imagePoint(0));
        QCOMPARE(target.selectionChanges, 4);
        // One request per double-click, with the grid itself as sender.
        QCOMPARE(target.openRequests, QList<QObject*>{matrix.get()});
    }

    void clickOnAnEmptySlotSelectsNothing()
    {
        click(matrix->viewport(), imagePoint(0));
        QCOMPARE(matrix->selectedCells().size(), 1);
        click(matrix->viewport(), imagePoint(5));
        // The click does more than leave slot 5 unselected: it also clears the earlier selection.
        QVERIFY(matrix->selectedCells().isEmpty());
    }

    void dropIndexFollowsTheCellHalf_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("index");
        QTest::newRow("left half of position 3") << 3 << -20 << 3;
        QTest::newRow("right half of position 3") << 3 << 20 << 4;
        // Position 2 ends the first row, so its right half gives 3, the same index as the left
        // half of the first cell in the next row.
        QTest::newRow("right half of the last cell of a row") << 2 << 30 << 3;
        QTest::newRow("left half of position 0") << 0 << -45 << 0;
        QTest::newRow("the empty slot") << 5 << -10 << 5;
    }
    void dropIndexFollowsTheCellHalf()
    {
        QFETCH(int, position);
        QFETCH(int, dx);
        QFETCH(int, index);
        std::unique_ptr<QMimeData> data(filesData({"/elsewhere/new.png"}));
        const QPoint point = cellCentre(position) + QPoint(dx, 0);
        QVERIFY(dragOver(matrix->viewport(), point, data.get(), QEvent::DragEnter));
        QVERIFY(dragOver(matrix->viewport(), point, data.get(), QEvent::DragMove));
        QCOMPARE(matrix->insertionIndex(), index);
        // This sends the entry and move once more before the drop, yet the delegate must hear of
        // the files exactly once.
        QVERIFY(dragOver(matrix->viewport(), point, data.get(), QEvent::Drop));
        // The insertion mark is cleared by the drop; -1 means that none is shown.
        QCOMPARE(matrix->insertionIndex(), -1);
        QCOMPARE(delegate.accepted.size(), 1);
        QCOMPARE(delegate.accepted.first().index, index);
        QCOMPARE(delegate.accepted.first().files, QStringList{"/elsewhere/new.png"});
        QVERIFY(delegate.moved.isEmpty());
    }

    void ownDragsReorderAndForeignOnesInsert()
    {
        // Runs inside executeDrag(), while the grid still counts the drag as its own; that is what
        // turns this drop into a move. The point lies 20 pixels left of the centre of cell 4, in
        // its left half, so the index is 4.
        matrix->duringDrag = [this](QMimeData* data) {
            const QPoint point = cellCentre(4) - QPoint(20, 0);
            dragOver(matrix->viewport(), point, data, QEvent::Drop);
        };
        sendMouse(matrix->viewport(), QEvent::MouseButtonPress, imagePoint(0));
        QTRY_VERIFY(matrix->canDrag());
        sendMouse(matrix->viewport(), QEvent::MouseMove, imagePoint(0) + QPoint(30, 0));
        QCOMPARE(delegate.moved.size(), 1);
        QCOMPARE(delegate.moved.first().files, QStringList{folder.path() + "/a.png"});
        QCOMPARE(delegate.moved.first().index, 4);
        QVERIFY(delegate.accepted.isEmpty());

        // The same files from outside are an insertion.
        std::unique_ptr<QMimeData> data(filesData({folder.path() + "/a.png"}));
        // The drag has ended by now, so the same path takes the other route: the origin of the
        // drag decides, not where the file lies.
        dragOver(matrix->viewport(), cellCentre(4), data.get(), QEvent::Drop);
        QCOMPARE(delegate.accepted.size(), 1);
        QCOMPARE(delegate.moved.size(), 1);
        QCOMPARE(matrix->draggingSourceOperationMaskForLocal(true), Qt::MoveAction);
        QCOMPARE(matrix->draggingSourceOperationMaskForLocal(false), Qt::CopyAction);
    }

    void acceptsFilesPicturesAndRichTextOnlyWhenDraggable()
    {
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile("/x/y.png")});
        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://example.org/y.png"))});
        QMimeData png;
        // The bytes are no real picture, so acceptance has to rest on the offered format alone.
        png.setData(QStringLiteral("image/png"), QByteArray("x"));
        QMimeData tiff;
        tiff.setData(QStringLiteral("image/tiff"), QByteArray("x"));
        QMimeData rtfd;
        rtfd.setData(QLatin1String(PlFlatRtfd::mimeType), QByteArray("x"));
        QMimeData pict;
        pict.setData(QStringLiteral("image/x-pict"), QByteArray("x"));
        QMimeData text;
        text.setText(QStringLiteral("words"));
        for (QMimeData* data : {&files, &png, &tiff, &rtfd})
            QVERIFY(TWKThumbMatrix::shouldAcceptData(data));
        // A URL counts only if it is a local file, so the remote picture is refused although its
        // name ends in .png.
        for (QMimeData* data : {&remote, &pict, &text})
            QVERIFY(!TWKThumbMatrix::shouldAcceptData(data));

        matrix->setDraggable(false);
        QVERIFY(!dragOver(matrix->viewport(), cellCentre(0), &files, QEvent::DragEnter));
        dragOver(matrix->viewport(), cellCentre(0), &files, QEvent::Drop);
        QVERIFY(delegate.accepted.isEmpty());
        QApplication::clipboard()->setImage(solidImage(QSize(4, 4), Qt::red));
        // Turning dragging off blocks pasting as well as drops. The same clipboard picture is
        // taken below once dragging is on again.
        matrix->paste();
        QVERIFY(delegate.accepted.isEmpty());
        matrix->setDraggable(true);
        matrix->paste();
        QCOMPARE(delegate.accepted.size(), 1);
        QCOMPARE(delegate.accepted.first().index, -1);
    }

    void deleteAndBackspaceTrashTheSelection()
    {
        matrix->setFocus();
        sendKey(matrix.get(), Qt::Key_Delete);
        // With nothing selected the key gives a beep and the delegate is not asked.
        QCOMPARE(matrix->beeps, 1);
        QCOMPARE(delegate.trashRequests, 0);

        matrix->selectCell(matrix->cellAtPosition(1));
        sendKey(matrix.get(), Qt::Key_Delete);
        sendKey(matrix.get(), Qt::Key_Backspace);
        // The recording delegate removes nothing, so cell 1 stays selected and Backspace counts as
        // a second request.
        QCOMPARE(delegate.trashRequests, 2);
        QCOMPARE(matrix->beeps, 1);

        // Any other key beeps, then moves the selection as usual.
        sendKey(matrix.get(), Qt::Key_Right);
        QCOMPARE(matrix->beeps, 2);
        QCOMPARE(matrix->selectedCell(), matrix->cellAtPosition(2));
    }

    void missingMethodsLogTheirLines()
    {
        // The capture has to exist before the first call that logs. The calls below follow the
        // order of the expected list, and the whole list is compared, so an extra or repeated line
        // fails too.
        PlLog::Capture log;
        BareDelegate bare;
        BareTarget bareTarget;
        matrix->setDelegate(&bare);
        matrix->setActionTarget(&bareTarget);
        click(matrix->viewport(), imagePoint(0));
        std::unique_ptr<QMimeData> data(filesData({"/x/new.png"}));
        dragOver(matrix->viewport(), cellCentre(1), data.get(), QEvent::Drop);
        // The remaining base methods are called directly, as no event in this test leads to them.
        bare.filenamesForDraggingFromCellPositions({0}, matrix.get());
        bare.thumbMatrixDraggedFiles(matrix.get(), {}, 0);
        bare.thumbMatrixChangedNameOfImageAtIndex(matrix.get(), 0, QStringLiteral("x"));
        bareTarget.openImageInWindow(nullptr);
        bareTarget.addImages(nullptr);
        bareTarget.addImageFromClipboard(nullptr);
        const QStringList expected{
            "*** TWKThumbMatrix target does not implement -[TWKThumbMatrixActionTarget "
            "selectionDidChangeInMatrix:]",
            "*** TWKThumbMatrix delegate does not implement -[TWKThumbMatrixDelegate "
            "thumbMatrix:acceptedDataFromPasteboard:atIndex:]",
            "*** TWKThumbMatrix delegate does not implement -[TWKThumbMatrixDelegate "
            "filenamesForDraggingFromCellPositions:inThumbMatrix:]",
            "*** TWKThumbMatrix delegate does not implement -[TWKThumbMatrixDelegate "
            "thumbMatrix:draggedFiles:toIndex:]",
            "*** TWKThumbMatrix delegate does not implement -[TWKThumbMatrixDelegate "
            "thumbMatrix:changedNameOfImageAtIndex:to:]",
            "*** TWKThumbMatrix context menu target does not implement -[TWKThumbMatrixActionTarget "
            "openImageInWindow:]",
            "*** TWKThumbMatrix context menu target does not implement -[TWKThumbMatrixActionTarget "
            "addImages:]",
            "*** TWKThumbMatrix context menu target does not implement -[TWKThumbMatrixActionTarget "
            "addImageFromClipboard:]"};
        QCOMPARE(log.lines(), expected);
    }

    void contextMenuOffersApplicationsPerKindOfFile()
    {
        const QString apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(apps));
        // Returns false if the file cannot be opened or the write is short, so a failed setup
        // shows at once.
        const auto writeFile = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(writeFile(apps + "/pictureviewer.desktop",
                          "[Desktop Entry]\nType=Application\nName=Picture Viewer\nExec=viewer %f\n"
                          "MimeType=image/png;\n"));
        QVERIFY(writeFile(apps + "/texteditor.desktop",
                          "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=editor %f\n"
                          "MimeType=text/plain;\n"));
        // Puts files of two different kinds behind cells 0 and 1, so that each should be offered a
        // different application.
        QVERIFY(solidImage(QSize(8, 8), Qt::blue).save(folder.path() + "/a.png"));
        QVERIFY(writeFile(folder.path() + "/notes.txt", "just words\n"));
        matrix->cellAtPosition(1)->setTrueStringValue(QStringLiteral("notes.txt"));

        QVERIFY(!matrix->menuForEvent(cellCentre(0)));
        matrix->setHasContextMenu(true);
        QMenu* menu = matrix->menuForEvent(cellCentre(0));
        QVERIFY(menu);
        QStringList titles;
        for (QAction* action : menu->actions())
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(titles,
                 (QStringList{"Open Images", "Add Images...", "Add From Clipboard", "-", "Open With"}));
        // This pointer is used across later menuForEvent() calls, so the grid must keep the same
        // item and not build a new one each time.
        QAction* openWith = menu->actions().last();
        QVERIFY(!openWith->isEnabled()); // the cell is not selected

        // The item follows the selection, so the cell is selected first and the menu then asked
        // for again to bring the submenu up to date. Without a submenu the list is empty.
        const auto submenuTitles = [&](int position) {
            matrix->selectCell(matrix->cellAtPosition(position));
            matrix->menuForEvent(cellCentre(position));
            QStringList names;
            if (openWith->menu()) {
                for (QAction* action : openWith->menu()->actions())
                    names.append(action->text());
            }
            return names;
        };
        const QStringList forPicture = submenuTitles(0);
        QVERIFY(openWith->isEnabled());
        // Only membership is checked, since the machine may have further applications for the same
        // type.
        QVERIFY(forPicture.contains(QStringLiteral("Picture Viewer")));
        QVERIFY(!forPicture.contains(QStringLiteral("Text Editor")));
        const QStringList forText = submenuTitles(1);
        QVERIFY(forText.contains(QStringLiteral("Text Editor")));
        QVERIFY(!forText.contains(QStringLiteral("Picture Viewer")));

        // Choosing an application tells the delegate with the item, which names the entry.
        submenuTitles(0);
        QAction* viewer = nullptr;
        for (QAction* action : openWith->menu()->actions()) {
            if (action->text() == QStringLiteral("Picture Viewer"))
                viewer = action;
        }
        QVERIFY(viewer);
        viewer->trigger();
        QCOMPARE(delegate.openWithItems, QList<QAction*>{viewer});
        // The action carries the path of its desktop entry, from which the receiver can tell which
        // application was chosen.
        QCOMPARE(viewer->data().toString(), apps + "/pictureviewer.desktop");

        matrix->setHasContextMenu(false);
        QVERIFY(!matrix->menuForEvent(cellCentre(0)));
    }

    void renewingKeepsCellsInPositionOrder()
    {
        QList<TWKThumbCell*> before = matrix->cells();
        // Going from 2 x 3 to 2 x 4 keeps the same cell objects at positions 0 to 5, but their
        // rows shift: position 4, formerly row 1, column 1, is now row 1, column 0.
        matrix->renewRows(2, 4);
        QCOMPARE(matrix->numberOfCells(), 8);
        for (int position = 0; position < 6; ++position)
            QCOMPARE(matrix->cellAtPosition(position), before.at(position));
        QCOMPARE(matrix->cellAt(1, 0)->trueStringValue(), QStringLiteral("e.png"));
        // Shrinking to two cells drops those from position 2 on, so the pointers in before are not
        // used past this point.
        matrix->renewRows(1, 2);
        QCOMPARE(matrix->numberOfCells(), 2);
        QCOMPARE(matrix->cellAtPosition(1)->trueStringValue(), QStringLiteral("b.png"));
        // The new row takes the current width of two columns, so its last cell is at row 1, column
        // 1.
        matrix->addRow();
        QCOMPARE(matrix->rowCount(), 2);
        QVERIFY(matrix->cellAt(1, 1));
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in a source file,
// not in a header.
PENLOFT_TEST_MAIN(TestThumbMatrix)
#include "tst_twkthumbmatrix.moc"
