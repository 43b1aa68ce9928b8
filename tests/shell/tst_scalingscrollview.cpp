// The text zoom: one menu for the application, one stored factor, every view at the same
// level, and a view transform that never changes the document.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "ScalingScrollView.h"
#include "TWAppDefaultsKeys.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace EditorTest;

namespace {

// Titles are compared exactly, percent sign included. Callers trigger the result without testing
// it for null, so the title must be one the menu has.
QAction* levelItem(const QString& title)
{
    for (QAction* item : ScalingScrollView::zoomMenu()->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

// Collects every ticked title instead of stopping at the first, so comparing with a one-item list
// also catches a tick left behind on the previous level.
QStringList checkedLevels()
{
    QStringList checked;
    for (QAction* item : ScalingScrollView::zoomMenu()->actions()) {
        if (item->isChecked())
            checked.append(item->text());
    }
    return checked;
}

// The view gets its document view and size before initializeView(), and shows the stored zoom on
// return. When a parent is passed, the returned pointer must be destroyed before that parent, or
// the widget would be deleted twice.
std::unique_ptr<ScalingScrollView> zoomedView(QWidget* parent = nullptr)
{
    auto scrollView = std::make_unique<ScalingScrollView>(parent);
    scrollView->setDocumentView(new TWEntryView);
    scrollView->resize(400, 300);
    scrollView->initializeView();
    return scrollView;
}

// The thresholds accept nearly pure red. Counting is done in image pixels, so the exact numbers
// expected by the callers hold for a device pixel ratio of 1.
int redPixels(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += (c.red() > 200 && c.green() < 60 && c.blue() < 60) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestScalingScrollView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // Has to stay the first slot: Qt Test runs the slots in the order of declaration, and the menu
    // is built only once per process.
    void textZoomIsAddedOnceToTheViewMenu();
    void choosingALevelZoomsEveryViewRelatively();
    void storedFactorThatIsNoZoomReadsAsOne_data();
    void storedFactorThatIsNoZoomReadsAsOne();
    void zoomScalesTextAndPicturesWithoutTouchingTheDocument();
    void clicksLandOnTheCharacterUnderThePointerWhenZoomed();
    void newTabOpensAtTheChosenZoomAndAZoomedSaveWritesTheSameText();
};

void TestScalingScrollView::init()
{
    // Runs before each test and each data row, so no zoom stored by an earlier one carries over.
    // The menu itself is not reset. The loop walks its own list of keys, which removing entries
    // does not disturb.
    for (const QString& key : defaults().dictionaryRepresentation().keys())
        defaults().removeObjectForKey(key);
}

void TestScalingScrollView::textZoomIsAddedOnceToTheViewMenu()
{
    // The first view of the process builds the menu: it must find this window's "View" menu.
    QMainWindow window;
    QMenu* view = window.menuBar()->addMenu(QStringLiteral("View"));
    view->addAction(QStringLiteral("Hide Library"));
    auto first = zoomedView(&window);
    auto second = zoomedView(&window);
    const QList<QAction*> items = view->actions();
    // One existing item plus a separator and the submenu make three; the second view must add
    // nothing.
    QCOMPARE(items.size(), 3);
    QVERIFY(items.at(1)->isSeparator());
    QCOMPARE(items.at(2)->text(), QStringLiteral("Text Zoom"));
    QCOMPARE(items.at(2)->menu(), ScalingScrollView::zoomMenu());
    QStringList titles;
    for (QAction* item : ScalingScrollView::zoomMenu()->actions())
        titles.append(item->text());
    QCOMPARE(titles, (QStringList{"10%", "25%", "50%", "75%", "100%", "125%", "150%", "200%", "400%", "800%",
                                  "1600%"}));
    QCOMPARE(checkedLevels(), QStringList{QStringLiteral("100%")});
    // The items outlive the view that built them.
    first.reset();
    second.reset();
    // Made without a window after both earlier views are gone, so the menu must still reach views
    // that had no part in building it.
    auto third = zoomedView();
    levelItem(QStringLiteral("125%"))->trigger();
    QCOMPARE(third->documentView()->viewScale(), 1.25);
    QCOMPARE(view->actions().size(), 3);
}

void TestScalingScrollView::choosingALevelZoomsEveryViewRelatively()
{
    auto one = zoomedView();
    auto two = zoomedView();
    levelItem(QStringLiteral("100%"))->trigger();
    QCOMPARE(one->documentView()->viewScale(), 1.0);

    levelItem(QStringLiteral("200%"))->trigger();
    for (const auto* view : {one.get(), two.get()}) {
        QCOMPARE(view->scaleFactor(), 2.0);
        QCOMPARE(view->documentView()->viewScale(), 2.0);
    }
    QCOMPARE(defaults().doubleForKey(TWAppDefaultsKeys::textZoomFactor), 2.0);
    QCOMPARE(checkedLevels(), QStringList{QStringLiteral("200%")});

    // Going from 2.0 to 0.5 is a step of 0.25. Multiplying the current scale by the chosen level
    // instead would give 2.0 times 0.5, which is 1.0.
    levelItem(QStringLiteral("50%"))->trigger();
    QCOMPARE(one->documentView()->viewScale(), 0.5); // 2.0 times 0.25
    QCOMPARE(checkedLevels(), QStringList{QStringLiteral("50%")});
    // Triggering a checkable action can toggle it, so choosing the current level again must leave
    // both the scale and the tick as they were.
    levelItem(QStringLiteral("50%"))->trigger();
    QCOMPARE(two->documentView()->viewScale(), 0.5);
    QCOMPARE(checkedLevels(), QStringList{QStringLiteral("50%")});

    // A new view starts at the stored level.
    auto later = zoomedView();
    QCOMPARE(later->documentView()->viewScale(), 0.5);
}

void TestScalingScrollView::storedFactorThatIsNoZoomReadsAsOne_data()
{
    QTest::addColumn<QVariant>("stored");
    // Zero could not be left by relative steps, since any multiple of it is still zero.
    QTest::newRow("zero") << QVariant(0.0);
    QTest::newRow("negative") << QVariant(-2.0);
    QTest::newRow("not a number") << QVariant(QStringLiteral("large"));
}

void TestScalingScrollView::storedFactorThatIsNoZoomReadsAsOne()
{
    QFETCH(QVariant, stored);
    // Stored before the view is made, because the factor is expected to be picked up during its
    // setup.
    defaults().setObject(stored, TWAppDefaultsKeys::textZoomFactor);
    auto view = zoomedView();
    QCOMPARE(view->scaleFactor(), 1.0);
    QCOMPARE(view->documentView()->viewScale(), 1.0);
}

void TestScalingScrollView::zoomScalesTextAndPicturesWithoutTouchingTheDocument()
{
    auto scrollView = zoomedView();
    TWEntryView* view = scrollView->documentView();
    // 20 by 10 pixels give 200 red ones at scale 1. At scale 2 the picture covers 40 by 20, which
    // is the 800 expected below.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    PlAttributedString text(QStringLiteral("words "));
    text.appendAttachment(
        std::make_shared<PlTextAttachment>(PlTextAttachment{QStringLiteral("red.png"), png}));
    PlRichText::toTextDocument(text, view->document());
    // Loading the text may leave undo steps; clearing them means that any step found later came
    // from the zoom.
    view->document()->clearUndoRedoStacks();
    scrollView->show();
    QVERIFY(QTest::qWaitForWindowExposed(scrollView.get()));
    const int unzoomed = redPixels(view->viewport());
    QCOMPARE(unzoomed, 200);
    // The revision of a QTextDocument changes with its contents, so zooming by rewriting fonts or
    // picture sizes would show up here.
    const int revision = view->document()->revision();
    const int wrap = view->lineWrapColumnOrWidth();

    scrollView->setScaleFactor(2.0, false);
    QCOMPARE(redPixels(view->viewport()), 800);
    // At scale 2 the same viewport shows half as many document units across. The division is on
    // integers, so an odd width rounds down.
    QCOMPARE(view->lineWrapColumnOrWidth(), wrap / 2); // the text wraps to the visible width
    QCOMPARE(view->document()->revision(), revision);
    QVERIFY(!view->document()->isUndoAvailable());
    QCOMPARE(view->attributedText(), text);
}

void TestScalingScrollView::clicksLandOnTheCharacterUnderThePointerWhenZoomed()
{
    auto scrollView = zoomedView();
    TWEntryView* view = scrollView->documentView();
    PlRichText::toTextDocument(PlAttributedString(QStringLiteral("first line\nsecond line here")),
                               view->document());
    scrollView->show();
    QVERIFY(QTest::qWaitForWindowExposed(scrollView.get()));
    scrollView->setScaleFactor(2.0, false);
    // "first line" and its line break fill positions 0 to 10, so the second line starts at 11 and
    // 18 lies just before the "l" of its "line".
    const int target = 18; // inside "second line"
    // The caret rectangle is in document coordinates and the mouse event needs viewport ones. A
    // click handled without undoing the scale would land on a different character.
    const QPointF point = view->viewportPointFromDocument(view->insertionPointDocumentRect(target).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QCOMPARE(view->textCursor().position(), target);
}

void TestScalingScrollView::newTabOpensAtTheChosenZoomAndAZoomedSaveWritesTheSameText()
{
    Fixture f;
    PlCharAttributes sized;
    sized.pointSize = 14;
    const auto one = f.makeEntry(QDate(2017, 1, 1), {"only"});
    const auto three = f.makeEntry(QDate(2017, 1, 2), {"a", "b", "c"});
    f.select(one);
    // Chosen while the entry with a single text is selected. The entry selected next has three,
    // and its last tab must show this level too.
    levelItem(QStringLiteral("150%"))->trigger();
    QCOMPARE(f.view(0)->viewScale(), 1.5);
    f.select(three);
    QCOMPARE(f.tabs()->numberOfItems(), 3);
    QCOMPARE(f.view(2)->viewScale(), 1.5);

    QTextCursor all(f.view(1)->document());
    all.select(QTextCursor::Document);
    // Gives the whole text a known size: if the zoom leaked into the formatting, 14 points would
    // be saved as 21.
    all.mergeCharFormat(PlRichText::characterFormat(sized));
    f.type(1, QStringLiteral(" more"));
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    // The entry is looked up by its package path after the save. Index 1 is the text "b" that was
    // edited in the second tab, so the result is compared with that tab's view.
    const auto stored = PFEntry::entryByReferencingFile(three->packagePath());
    const PlAttributedString saved = stored->dataForSessionAtIndex(1).value<PlAttributedString>();
    QCOMPARE(saved.text(), QStringLiteral("b more"));
    QCOMPARE(saved.attributesAt(0).pointSize, 14.0);
    QCOMPARE(saved, f.view(1)->attributedText());
}

PENLOFT_TEST_MAIN(TestScalingScrollView)
#include "tst_scalingscrollview.moc"
